// Floppy drives in a running test machine: loading, creating and writing back, the lines, the
// motor and the index, the flux under the head, writes and save states.
#include "devices/imagedev/floppy.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"
#include "tests/support/fataltext.h"

#include "lib/util/corefile.h"
#include "emu/emuopts.h"
#include "formats/dfi_dsk.h"
#include "formats/fs_unformatted.h"
#include "formats/qdx_dsk.h"
#include "lib/util/ioprocs.h"
#include "emu/output.h"
#include "emu/schedule.h"
#include "lib/util/hashing.h"
#include "lib/util/strformat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace zelk::test;

namespace
{

// Positions on a track count from 0 up to REV - 1. At 300 rpm a revolution lasts 200 ms, and 5,000
// positions last 5 us, so one position is one nanosecond and the last one on a track is
// 199,999,999. The cell tables below can therefore be read as nanoseconds after the index.
constexpr u32 REV = floppy_image::REVOLUTION;

// A transition every 5 us (at 300 rpm) from `first` on, so that no interval reads as noise.
std::vector<u32> dense_cells(u32 first = 3000)
{
    std::vector<u32> cells;
    // From the default start of 3,000 this gives 40,000 cells, the last at 199,998,000. The next
    // would be 200,003,000, which is position 3,000 of the following revolution, so the 5 us
    // spacing carries on across the index without a gap.
    for (u32 p = first; p < REV; p += 5000)
        cells.push_back(p);
    return cells;
}

// A 3.5-inch drive that counts its track changes.
class counting_drive : public floppy_35_hd
{
public:
    using floppy_35_hd::floppy_35_hd;
    // This replaces the base class's hook and does nothing but count, so a test can tell a step
    // that moved the head from one that was refused at either end of the travel.
    void track_changed() override { ++changes; }
    int changes = 0;
};

} // namespace

DEFINE_DEVICE_TYPE(COUNTING_FLOPPY, counting_drive, "counting_floppy", "Counting Floppy Drive")

namespace
{

// Built with `true`, this tfa format fails when it is asked to save; CommitWritesNoHalfFile
// depends on that. The formats in this file are namespace-scope objects because registrations hold
// their addresses and the tests compare those addresses, so they have to outlive each machine.
tfa_format const FAILING_TFA_FORMAT(true);

// A file system that formats by writing its name at the start of every 512-byte sector, offered
// as a high-density 3.5-inch sector dump through tfb.
class marking_fs : public fs::filesystem_t
{
public:
    using filesystem_t::filesystem_t;
    fs::err_t format(fs::meta_data const &) override
    {
        // The block size must be set before block_count() is used as the loop bound. For the
        // 1,474,560-byte image offered below, 512-byte blocks make 2,880 blocks, each of which
        // gets its own mark.
        m_blockdev.set_block_size(512);
        for (u32 b = 0; b < m_blockdev.block_count(); ++b)
            m_blockdev.get(b).wstr(0, "MARK");
        return fs::ERR_OK;
    }
};

// Offers marking_fs to the drives' lists of blank disks. Its capabilities say that it can format
// but not read or write, which is all init_fs needs in order to lay the file system on a new disk.
class marking_manager : public fs::manager_t
{
public:
    char const *name() const override { return "marking"; }
    char const *description() const override { return "Marking file system"; }
    void enumerate_f(floppy_enumerator &fe) const override
    {
        // The two entries differ in form factor. A 3.5-inch drive lists the first and leaves out
        // the second, so RegistrationAndBlankDisks finds three entries there: two unformatted ones
        // and this one.
        fe.add(FLOPPY_TFB_FORMAT, floppy_image::FORM_3_5IN, floppy_image::DSHD, 1474560, "marking_hd", "Marked HD");
        fe.add(FLOPPY_TFB_FORMAT, floppy_image::FORM_5_25IN, floppy_image::DSHD, 1474560, "marking_525", "Not here");
    }
    bool can_format() const override { return true; }
    bool can_read() const override { return false; }
    bool can_write() const override { return false; }
    bool has_rsrc() const override { return false; }
    std::unique_ptr<fs::filesystem_t> mount(fs::fsblk_t &blockdev) const override
    {
        // The file system keeps working on the block device it is handed, so the device must
        // outlive the returned object, which belongs to the caller.
        return std::make_unique<marking_fs>(blockdev);
    }
};

marking_manager const MARKING_FS;
// A second tfb under another name and extension. It accepts the same dumps by size as
// FLOPPY_TFB_FORMAT, which lets a test set up a tie between two formats and then break it by the
// extension alone.
tfb_format const OTHER_TFB_FORMAT("tfx", "tfx");

// Fixture that owns one machine at a time, built either from the floptest system or from a rig
// with a single connector. Tests take the drive from it, load files made in the temporary folder
// and work out flux times with time_at. A reference obtained from drive() is good until the next
// start, start_rig or reset of the machine.
class FloppyDrive : public TempDirTest
{
protected:
    // The controller's mode is a static, shared by each machine in the process. It is set before a
    // machine exists so that the controller leaves the drive to the test, and TearDown puts SWEEP
    // back for whatever runs afterwards. Tests that want the controller to work set STILL before
    // they call start().
    void SetUp() override { floppy_test_controller::s_mode = floppy_test_controller::head_mode::IDLE; }
    void TearDown() override
    {
        // The machine goes before the rig, because it was built from the rig's configuration.
        m_machine.reset();
        m_rig.reset();
        floppy_test_controller::s_mode = floppy_test_controller::head_mode::SWEEP;
    }

    void start(game_driver const &system = driver_floptest)
    {
        // The new machine is built completely before the assignment destroys an old one. Tests
        // that start a second machine therefore reset m_machine first, so that two of them do not
        // exist side by side.
        m_machine = std::make_unique<test_machine>(system, [](emu_options &o)
                                                   { o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE); });
        m_machine->start_and_reset();
    }
    // A rig system with one connector "0" holding a drive of `type`, given `formats`.
    void start_rig(device_type type, floppy_formats_function formats, bool empty_slot = false, char const *tag = "0")
    {
        m_machine.reset();
        m_rig.reset();
        m_connector = tag;
        // The lambda holds `type` by reference to start_rig's own parameter, so it may run only
        // while start_rig is still active. The call to start() at the end builds the machine
        // within that time.
        m_rig = std::make_unique<rig_configuration>(
            [&type, formats, empty_slot, tag](machine_config &config, rig_state &)
            {
                // The cast to a reference throws if the device is no connector, so a wrong type
                // ends the test here. The formats have to be set at configuration time, before the
                // drive in the slot starts and builds its registration from them.
                auto &connector = dynamic_cast<floppy_connector &>(*config.device_add(tag, FLOPPY_CONNECTOR, 0));
                connector.option_add("d", type);
                if (!empty_slot)
                    connector.set_default_option("d");
                connector.set_formats(formats);
            });
        start(driver_rigplain);
    }

    // Any nonzero `n` means connector "1"; zero means the connector named by the last start_rig,
    // or "0" if there was none. The result of get_device() is dereferenced, so the slot must hold
    // a drive. The test of the empty slot asks the connector directly for that reason.
    floppy_image_device &drive(int n = 0)
    {
        return *m_machine->device<floppy_connector>(n ? "1" : m_connector.c_str()).get_device();
    }
    running_machine &machine() { return m_machine->machine(); }
    attotime now() { return machine().time(); }
    void run_for(attotime const &span) { m_machine->run_until(now() + span); }
    void run_until(attotime const &t) { m_machine->run_until(t); }

    // The time of a position in the revolution `turn` after the current one.
    static attotime time_at(floppy_image_device &d, u32 position, u32 turn = 0)
    {
        // The next index less one revolution is the start of the current revolution, so the answer
        // depends on when time_at is called, and the disk must be turning. With turn 1 and
        // position 3,000 at 300 rpm it is 3 us after the next index. Tests mostly use turn 1,
        // since that keeps the whole track ahead of the present.
        attotime const start = d.time_next_index() - d.rev_time();
        return start + d.rev_time() * turn + attotime::from_double(double(position) / d.angular_speed());
    }

    // A tfa file of an image built by `fill`.
    std::string tfa_file(char const *name, int tracks, int heads, std::function<void(floppy_image &)> const &fill)
    {
        // The form factor is fixed at 3.5 inches, so these files suit the 3.5-inch drives. The
        // test with a 5.25-inch drive builds its image by hand.
        floppy_image image(tracks, heads, floppy_image::FORM_3_5IN);
        fill(image);
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        std::string const path = tmp(name);
        // The view is given its length explicitly, because the image bytes contain zeros and a
        // plain C string would end at the first of them.
        write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        return path;
    }
    std::string tfa_track(char const *name, std::vector<u32> const &cells, int tracks = 84)
    {
        // The cells go on cylinder 0, head 0, where a newly started drive has its head, so a test
        // can read them without stepping. They are stored as given, unsorted or out of range, and
        // the hostile-track test makes use of that.
        return tfa_file(name, tracks, 2, [&](floppy_image &image) { image.get_buffer(0, 0) = cells; });
    }

    // The next `count` transitions after `from`.
    static std::vector<attotime> transitions(floppy_image_device &d, attotime from, int count)
    {
        // Each answer becomes the starting point of the next question, so the chain advances only
        // if get_next_transition returns a time later than the one it was given.
        // HostileTracksStillReadForward checks exactly that.
        std::vector<attotime> out;
        for (int i = 0; i < count; ++i)
            out.push_back(from = d.get_next_transition(from));
        return out;
    }

    // Members are destroyed in reverse order of declaration. With the rig declared before the
    // machine, the machine is gone first even if TearDown did not run.
    std::unique_ptr<rig_configuration> m_rig;
    std::unique_ptr<test_machine> m_machine;
    std::string m_connector = "0";
};

// The three standard lists after the two entries every registration starts with: FM containers,
// those and the MFM ones, those and the PC dump and IPF.
TEST(FloppyFormatLists, EachListExtendsTheLast)
{
    struct row
    {
        floppy_formats_function fill;
        std::vector<std::string> names;
    };
    std::vector<std::string> const fm = {"qdx", "dfi", "hfe", "mfm", "td0", "imd"};
    // Each expected list starts as a copy of the one before it, so the comparison at the end
    // checks order as well as content. A format added in the middle of a shorter list would fail
    // for the longer ones too.
    std::vector<std::string> mfm = fm;
    mfm.insert(mfm.end(), {"d88", "cqm", "dsk"});
    std::vector<std::string> pc = mfm;
    pc.insert(pc.end(), {"pc", "ipf"});
    for (row const &r : {row{&floppy_image_device::default_fm_floppy_formats, fm},
                         row{&floppy_image_device::default_mfm_floppy_formats, mfm},
                         row{&floppy_image_device::default_pc_floppy_formats, pc}})
    {
        format_registration registration;
        r.fill(registration);
        std::vector<std::string> names;
        for (floppy_image_format_t const *f : registration.formats)
            names.push_back(f->name());
        EXPECT_EQ(r.names, names);
    }
}

// Covers ties, the extension and the score. A later format replaces an earlier one only with a
// strictly higher score: for dump.img both tfb formats score the same and the first added wins,
// while for dump.tfx the extension lifts the second above the first.
TEST_F(FloppyDrive, LoadPicksTheStrictlyHighestScore)
{
    struct row
    {
        char const *what;
        floppy_formats_function formats;
        char const *file;
        floppy_image_format_t const *chosen;
    };
    tfb_format const *const tfb = &FLOPPY_TFB_FORMAT;
    std::vector<row> const rows = {
        {"equal scores: the earlier format",
         [](format_registration &f)
         {
             f.add(FLOPPY_TFB_FORMAT);
             f.add(OTHER_TFB_FORMAT);
         },
         "dump.img", tfb},
        {"the extension bit decides",
         [](format_registration &f)
         {
             f.add(FLOPPY_TFB_FORMAT);
             f.add(OTHER_TFB_FORMAT);
         },
         "dump.tfx", &OTHER_TFB_FORMAT},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        start_rig(FLOPPY_35_HD, r.formats);
        std::string const path = tmp(r.file);
        // All zeros, so the content says nothing and the formats have only the size and the
        // extension to judge by.
        write_file(path, std::string(737280, '\0'));
        ASSERT_EQ(image_init_result::PASS, drive().load(path));
        EXPECT_EQ(r.chosen, drive().output_format());
        m_machine.reset();
    }

    // tfb's 4 by size loses to tfa's 24, though tfb also claims the extension.
    start();
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    std::vector<u8> bytes = tfa_format::image_bytes(image);
    // Guards the subtraction below. The sizes are unsigned, so a file already larger than 737,280
    // bytes would wrap round to an enormous cell count instead of a negative one.
    ASSERT_LT(bytes.size(), 737280u);
    std::string const path = tmp("sized.tfa");
    // Padding inside the last list keeps the file tfa's and gives it tfb's size.
    floppy_image padded(84, 2, floppy_image::FORM_3_5IN);
    // A cell takes four bytes in the file, so the missing bytes divided by four give the number of
    // cells to add. If the shortfall were not a multiple of four, the division would round down
    // and the size check that follows would fail.
    padded.get_buffer(84, 1).assign((737280 - bytes.size()) / 4, 5);
    bytes = tfa_format::image_bytes(padded);
    ASSERT_EQ(737280u, bytes.size());
    write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
    EXPECT_EQ(24, FLOPPY_TFA_FORMAT.identify(*util::ram_read(bytes.data(), bytes.size()), 0, {}));
    ASSERT_EQ(image_init_result::PASS, drive().load(path));
    EXPECT_EQ(&FLOPPY_TFA_FORMAT, drive().output_format());
    // identify() is asked as well as load(), so both ways of choosing a format have to agree on
    // the same file.
    EXPECT_EQ(&FLOPPY_TFA_FORMAT, drive().identify(path));
    // Connector "0" has the PC list before the test formats, in the registration's order.
    char const *const all = "qdx,dfi,hfe,mfm,td0,imd,d77,d88,1dd,cqm,cqi,dsk,ima,img,ufi,360,ipf,tfa,tfb";
    // The extensions follow the order of registration: qdx and dfi, the rest of the PC list, then
    // the two test formats. A format with several extensions contributes them all in its place,
    // which is why the string has more entries than the list of names below.
    EXPECT_STREQ(all, drive().extension_list());
    EXPECT_STREQ(all, drive().file_extensions());
    std::vector<std::string> names;
    for (floppy_image_format_t const *f : drive().get_formats())
        names.push_back(f->name());
    EXPECT_EQ((std::vector<std::string>{"qdx", "dfi", "hfe", "mfm", "td0", "imd", "d88", "cqm", "dsk", "pc", "ipf",
                                        "tfa", "tfb"}),
              names);
    EXPECT_STREQ("qdx,dfi,tfa,tfb", drive(1).extension_list()) << "connector 1: the test formats only";
}

// Separates two failures: no format recognises the file, or one recognises it and then cannot load
// it. Each has its own text, and after either of them the drive must hold no disk.
TEST_F(FloppyDrive, LoadFailuresAndTheirTexts)
{
    start();
    floppy_image_device &d = drive();
    std::string const junk = tmp("junk.tfa");
    write_file(junk, "not a floppy");
    EXPECT_EQ(image_init_result::FAIL, d.load(junk));
    EXPECT_EQ("Unable to identify the image format", std::string(d.error()));
    EXPECT_EQ(nullptr, d.disk());

    // A tfa header for more heads than the drive has: identified, but the load fails.
    std::string const wide = tfa_file("wide.tfa", 84, 2, [](floppy_image &) {});
    std::string bytes = read_file(wide);
    // The track count in the header goes from 84 to 90 and the file grows to match: 6 more tracks
    // times 4 times 2 times 8 bytes is 384 zero bytes. With the size in step, the file is still
    // identified as tfa, so the error comes from loading and not from identifying.
    bytes[8] = 90;
    std::vector<u8> grown(bytes.begin(), bytes.end());
    grown.resize(grown.size() + (90 - 84) * 4 * 2 * 8, 0);
    write_file(wide, std::string_view(reinterpret_cast<char const *>(grown.data()), grown.size()));
    EXPECT_EQ(image_init_result::FAIL, d.load(wide));
    EXPECT_EQ("Incompatible image format or corrupted data", std::string(d.error()));
    EXPECT_EQ(nullptr, d.disk());

    // Teledisk sectors that do not fit their track: the toolbox's layout error is a failed load.
    std::string const packed = tmp("crowded.td0");
    // The drive gets a copy in the temporary folder, so loading does not work on the corpus file
    // in the source tree.
    std::filesystem::copy_file(
        std::string(ZELK_SOURCE_DIR) + "/fuzz/corpus/fuzz_floppy_formats/crash-td0-sectors-beyond-the-track", packed);
    EXPECT_EQ(image_init_result::FAIL, d.load(packed));
    EXPECT_EQ("Incompatible image format or corrupted data", std::string(d.error()));
    EXPECT_EQ(nullptr, d.disk());

    // Without a formats function only qdx and dfi: the identify text.
    m_machine.reset();
    start_rig(FLOPPY_35_HD, {});
    EXPECT_EQ(2u, drive().get_formats().size());
    // The same file that was identified above is now unknown, because tfa is not registered in
    // this rig. The failed load also leaves nothing mounted, which the fatal call_load below
    // relies on.
    EXPECT_EQ(image_init_result::FAIL, drive().load(wide));
    EXPECT_EQ("Unable to identify the image format", std::string(drive().error()));
    EXPECT_EQ("floppy_35_hd(:0:d): Illegal operation on unmounted image", fatal_text([&] { drive().call_load(); }));
}

// Loads an image from inside a zip archive and goes through a full write cycle on it: motor on, a
// splice, a flux write, motor off and unload. The motor stop and the unload are the moments at
// which a changed disk is written back, so both are exercised.
TEST_F(FloppyDrive, ReadOnlyImagesAreNeverWritten)
{
    ZELK_REQUIRE_TOOL("zip");
    start();
    std::string const path = tfa_track("ro.tfa", {1000, 90'000'000});
    std::string const archive = tmp("ro.zip");
    ASSERT_EQ(0, run_command("cd " + shell_quote(m_tmp.str()) + " && zip -q ro.zip ro.tfa").status);
    std::string const before = read_file(archive);
    // The time stamp is compared besides the content, since a rewrite with identical bytes would
    // pass the content check.
    auto const mtime = std::filesystem::last_write_time(archive);

    floppy_image_device &d = drive();
    ASSERT_EQ(image_init_result::PASS, d.load(archive + "/ro.tfa"));
    EXPECT_TRUE(d.is_readonly());
    // No output format is chosen for a read-only image, so a commit has nothing to save with. The
    // drive also reports the disk as write protected.
    EXPECT_EQ(nullptr, d.output_format());
    EXPECT_EQ(1, d.wpt_r());
    d.mon_w(0);
    // The motor line is active low. The 250 ms are longer than the 200 ms revolution after which a
    // restarted drive becomes ready.
    run_for(attotime::from_msec(250));
    // set_write_splice counts as a change to the disk even without a flux write;
    // CommitWritesNoHalfFile uses it alone to cause a save. The write that follows passes no
    // transitions, so it would erase 10 ms of the track.
    d.set_write_splice(now());
    d.write_flux(now(), now() + attotime::from_msec(10), 0, nullptr);
    d.mon_w(1);
    d.unload();
    EXPECT_EQ(before, read_file(archive));
    EXPECT_EQ(mtime, std::filesystem::last_write_time(archive));
}

TEST_F(FloppyDrive, CreatePicksTheExtensionsFormat)
{
    start();
    floppy_image_device &d = drive();
    ASSERT_EQ(image_init_result::PASS, d.create(tmp("x.tfa")));
    EXPECT_EQ(&FLOPPY_TFA_FORMAT, d.output_format());
    ASSERT_NE(nullptr, d.disk());
    d.unload();
    EXPECT_EQ("", read_file(tmp("x.tfa"))) << "a blank disk is written only by a commit";
    ASSERT_EQ(image_init_result::PASS, d.create(tmp("x.tfa")));
    // setup_write saves the blank disk at once. The file is read before the unload, so what it
    // holds comes from this call and not from the unload.
    d.setup_write(&FLOPPY_TFA_FORMAT);
    std::string const written = read_file(tmp("x.tfa"));
    EXPECT_EQ(24, FLOPPY_TFA_FORMAT.identify(*util::ram_read(written.data(), written.size()), 0, {}));
    d.unload();

    // A PC dump's extension: pc saves it.
    ASSERT_EQ(image_init_result::PASS, d.create(tmp("p.img")));
    EXPECT_STREQ("pc", d.output_format()->name());
    d.unload();

    // No save-capable format lists the extension: qdx, which every registration starts with.
    ASSERT_EQ(image_init_result::PASS, d.create(tmp("y.zzz")));
    EXPECT_EQ(&FLOPPY_QDX_FORMAT, d.output_format());
    d.setup_write(d.output_format());
    std::string const qdx = read_file(tmp("y.zzz"));
    EXPECT_EQ(24, FLOPPY_QDX_FORMAT.identify(*util::ram_read(qdx.data(), qdx.size()), 0, {}));
    d.unload();
}

// A new blank PC image has its drive's usual format: mtools formats it as it stands (no
// geometry given) and reads it back, and the drive loads the result.
TEST_F(FloppyDrive, BlankPcImagesHaveTheirDrivesUsualFormat)
{
    if (!require_tool("mformat") || !require_tool("mdir") || !require_tool("minfo"))
        return;
    struct row
    {
        device_type type;
        char const *kind;
        std::size_t size;
        int sectors, cylinders;
    };
    // The sizes are cylinders times two heads times sectors times 512 bytes. For the first row 80
    // * 2 * 18 * 512 is 1,474,560, and for the 360 KB disk 40 * 2 * 9 * 512 is 368,640.
    for (row const &r :
         {row{FLOPPY_35_HD, "u35dshd", 1474560, 18, 80}, row{FLOPPY_35_DD, "u35dsdd", 737280, 9, 80},
          row{FLOPPY_525_DD, "u525dsdd", 368640, 9, 40}, row{FLOPPY_525_HD, "u525dshd", 1228800, 15, 80}})
    {
        start_rig(r.type, &floppy_image_device::default_pc_floppy_formats);
        floppy_image_device &d = drive();
        std::string const path = tmp(std::string(r.kind) + ".img");
        ASSERT_EQ(image_init_result::PASS, d.create(path)) << r.kind;
        auto const &list = d.get_fs_list();
        auto const kind =
            std::find_if(list.begin(), list.end(), [&r](auto const &fs) { return fs.m_name == std::string(r.kind); });
        ASSERT_NE(list.end(), kind) << r.kind;
        // init_fs is given a pointer to the drive's own list entry, so the list must not be
        // rebuilt in between. The new disk counts as changed, and the unload on the next line
        // therefore writes a file of the full size.
        d.init_fs(&*kind, fs::meta_data());
        d.unload();
        EXPECT_EQ(r.size, read_file(path).size()) << r.kind;

        std::string const image = shell_quote(path);
        command_result const formatted =
            run_command("mformat -i " + image + " :: 2>&1 && mdir -i " + image + " :: 2>&1");
        EXPECT_EQ(0, formatted.status) << r.kind << ": " << formatted.out;
        command_result const info = run_command("minfo -i " + image + " :: 2>&1");
        EXPECT_NE(std::string::npos, info.out.find("sectors per track: " + std::to_string(r.sectors))) << info.out;
        EXPECT_NE(std::string::npos, info.out.find("cylinders: " + std::to_string(r.cylinders))) << info.out;
        // Checked a second time because mformat has written to the file since; it must have kept
        // to the size it found.
        EXPECT_EQ(r.size, read_file(path).size()) << r.kind;
        ASSERT_EQ(image_init_result::PASS, d.load(path)) << r.kind;
        EXPECT_STREQ("pc", d.output_format()->name()) << r.kind;
        d.unload();
    }
}

// Writes to a disk whose format cannot save are dropped (at each motor stop), and the user is told
// once at unload; a format that saves keeps them without a word.
TEST_F(FloppyDrive, ChangesAFormatCannotWriteAreTold)
{
    write_file(tmp("one.dsk"), one_sector_cpc_dsk('\x5a'));
    write_file(tmp("dump.img"), std::string(737280, '\0'));

    struct row
    {
        char const *file;
        bool write;
        char const *format;
        bool keeps;
        std::string warning;
    };
    std::vector<row> const rows = {
        {"one.dsk", true, "dsk", false,
         "Changes to '" + tmp("one.dsk") + "' are not saved: format dsk cannot be written\n"},
        {"one.dsk", false, "dsk", false, ""},
        {"dump.img", true, "pc", true, ""},
    };
    start_rig(FLOPPY_35_HD, &floppy_image_device::default_pc_floppy_formats);
    floppy_image_device &d = drive();
    for (row const &r : rows)
    {
        std::string const before = read_file(tmp(r.file));
        ASSERT_EQ(image_init_result::PASS, d.load(tmp(r.file))) << r.file;
        EXPECT_STREQ(r.format, d.output_format()->name());
        EXPECT_EQ(r.keeps, d.keeps_changes()) << r.file;
        // Two writes, each committed when the motor stops.
        for (int turn = 0; r.write && turn < 2; ++turn)
        {
            d.mon_w(0);
            run_for(attotime::from_msec(250));
            d.set_write_splice(now());
            d.write_flux(now(), now() + attotime::from_msec(10), 0, nullptr);
            d.mon_w(1);
        }
        // The capture starts just before the unload, so it holds what the unload says and nothing
        // from the load or the motor stops.
        output_capture capture;
        d.unload();
        EXPECT_EQ(r.warning, capture.warnings()) << r.file;
        if (!r.keeps)
        {
            EXPECT_TRUE(before == read_file(tmp(r.file))) << r.file;
        }
    }
}

// A series of separate rigs, each with its own formats: the built-in ones alone, a manager with a
// file system, a format added twice, a connector with an odd tag and an empty slot. start_rig
// drops the previous machine, so references into a drive's lists are fetched anew for each.
TEST_F(FloppyDrive, RegistrationAndBlankDisks)
{
    // No formats function: qdx and dfi, and the blank disks of the unformatted manager.
    start_rig(FLOPPY_35_HD, {});
    floppy_image_device &d = drive();
    EXPECT_EQ((std::vector<floppy_image_format_t const *>{&FLOPPY_QDX_FORMAT, &FLOPPY_DFI_FORMAT}), d.get_formats());
    floppy_image saved(84, 2, floppy_image::FORM_3_5IN);
    // A track away from cylinder 0 and on the second head is used, so a save or load that mixed up
    // the order of the tracks would leave the cells in the wrong place.
    saved.get_buffer(3, 1) = {100, 90'000'000};
    std::vector<u8> qdx;
    ASSERT_TRUE(FLOPPY_QDX_FORMAT.save(*util::vector_read_write(qdx), {}, &saved));
    write_file(tmp("saved.qdx"), std::string_view(reinterpret_cast<char const *>(qdx.data()), qdx.size()));
    ASSERT_EQ(image_init_result::PASS, d.load(tmp("saved.qdx")));
    EXPECT_EQ(saved.get_buffer(3, 1), d.disk()->get_buffer(3, 1));
    d.unload();
    std::vector<std::string> names;
    for (auto const &fs : d.get_fs_list())
        names.push_back(fs.m_name);
    EXPECT_EQ(std::vector<std::string>({"u35dshd", "u35dsdd"}), names);
    for (auto const &fs : d.get_fs_list())
    {
        // An unformatted entry has neither a manager nor an image type. That tells it apart from
        // an entry such as marking_hd below, which needs both to build a byte image and load it.
        EXPECT_EQ(nullptr, fs.m_manager);
        EXPECT_EQ(nullptr, fs.m_type);
    }

    ASSERT_EQ(image_init_result::PASS, d.create(tmp("blank.img")));
    // The first entry is u35dshd, so the disk must come out as high density. It is marked as
    // changed although nothing has been written to it by a head, because its file does not hold
    // the new disk yet.
    d.init_fs(&d.get_fs_list()[0], fs::meta_data());
    EXPECT_EQ(floppy_image::DSHD, d.get_variant());
    EXPECT_EQ(floppy_image::FORM_3_5IN, d.disk()->get_form_factor());
    EXPECT_TRUE(d.image_dirty());
    d.unload();

    // A manager that lays a file system: its entry formats a byte image and loads it back.
    m_machine.reset();
    start_rig(FLOPPY_35_HD,
              [](format_registration &f)
              {
                  f.add(FLOPPY_TFB_FORMAT);
                  f.add(MARKING_FS);
              });
    floppy_image_device &m = drive();
    ASSERT_EQ(3u, m.get_fs_list().size());
    // Entries 0 and 1 are the unformatted disks, so the manager's first disk has index 2. The
    // reference points into the drive's list and is used until the unload below.
    auto const &marked = m.get_fs_list()[2];
    EXPECT_STREQ("marking_hd", marked.m_name);
    EXPECT_EQ(&MARKING_FS, marked.m_manager);
    EXPECT_EQ(&FLOPPY_TFB_FORMAT, marked.m_type);
    EXPECT_EQ(1474560u, marked.m_image_size);
    ASSERT_EQ(image_init_result::PASS, m.create(tmp("marked.img")));
    m.init_fs(&marked, fs::meta_data());
    std::vector<u8> sector(512);
    // Decodes the sector from the flux rather than from the file, so the byte image must have been
    // converted into tracks. Each block carries the same mark; one on track 40, head 1 shows that
    // more than the start of the disk was laid down.
    floppy_image_format_t::get_track_data_mfm_pc(40, 1, m.disk(), 1000, 512, 1, sector.data());
    EXPECT_EQ("MARK", std::string(sector.begin(), sector.begin() + 4)) << "sector 1 of track 40, head 1";
    EXPECT_EQ(floppy_image::DSHD, m.get_variant());
    m.unload();

    // A format added twice: listed twice, its extensions once.
    m_machine.reset();
    start_rig(FLOPPY_35_HD,
              [](format_registration &f)
              {
                  f.add(FLOPPY_TFA_FORMAT);
                  f.add(FLOPPY_TFB_FORMAT);
                  f.add(FLOPPY_TFA_FORMAT);
              });
    // Two built-in formats and three additions make five. Repeats count here, while the extension
    // list drops them.
    EXPECT_EQ(5u, drive().get_formats().size());
    EXPECT_STREQ("qdx,dfi,tfa,tfb", drive().extension_list());
    EXPECT_EQ(5u, drive().formatlist().size());

    // A connector whose tag is not a number: drive 0, and a line in the log.
    start_rig(FLOPPY_35_HD, {}, false, "drive");
    EXPECT_EQ(0, drive().drive_number());
    EXPECT_NE(m_machine->log().end(),
              std::find(m_machine->log().begin(), m_machine->log().end(),
                        std::string("[:drive:d] The tag 'drive' of the drive's connector is not "
                                    "a decimal number: drive number 0\n")));

    // An empty slot: no drive.
    m_machine.reset();
    start_rig(FLOPPY_35_HD, {}, true);
    EXPECT_EQ(nullptr, m_machine->device<floppy_connector>("0").get_device());
}

// Follows the head through step pulses and then through the four-phase stepper. Positions are
// written as cylinder * 4 + quarter, so position 9 is cylinder 2, quarter 1. The parts build on
// each other: each check depends on where the one before left the head.
TEST_F(FloppyDrive, SteppingAndThePhases)
{
    start_rig(COUNTING_FLOPPY, &floppy_test_state::test_formats);
    auto &d = dynamic_cast<counting_drive &>(drive());
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("s.tfa", {1000})));
    EXPECT_EQ(0, d.get_cyl());
    EXPECT_EQ(0, d.dskchg_r()) << "changed until a step";

    // Outwards at cylinder 0: no move, no track change, but the disk-change line clears.
    d.dir_w(1);
    d.stp_w(0);
    d.stp_w(1);
    EXPECT_EQ(0, d.get_cyl());
    EXPECT_EQ(0, d.changes);
    EXPECT_EQ(1, d.dskchg_r());

    d.dir_w(0);
    d.stp_w(0);
    EXPECT_EQ(1, d.get_cyl());
    EXPECT_EQ(1, d.changes);
    d.stp_w(0);
    EXPECT_EQ(1, d.get_cyl()) << "only the falling edge steps";
    d.stp_w(1);
    // From cylinder 1, 82 of these 100 pulses reach cylinder 83, the last of 84, and the remaining
    // 18 must have no effect.
    for (int i = 0; i < 100; ++i)
    {
        d.stp_w(0);
        d.stp_w(1);
    }
    EXPECT_EQ(83, d.get_cyl()) << "clamped at the last cylinder";

    // The phase stepper: opposite phases and no phase hold; adjacent ones move a quarter.
    d.dir_w(1);
    for (int i = 0; i < 83; ++i)
    {
        d.stp_w(0);
        d.stp_w(1);
    }
    int const changes = d.changes;
    // None of these may move the head from position 0: 5 and 10 energise opposite phases, 0 none,
    // 7 and 15 three and four at once, and 16 and -1 lie outside the four-bit range.
    for (int pattern : {5, 10, 0, 7, 15, 16, -1})
    {
        d.seek_phase_w(pattern);
        EXPECT_EQ(0, d.get_cyl() * 4 + d.get_subcyl()) << pattern;
    }
    // The patterns 1, 3, 2, 6, 4, 12, 8 and 9 stand for positions 0 to 7 and repeat every eight
    // quarters, that is every two cylinders. A pattern pulls the head to the nearest position it
    // fits, and one exactly four quarters away pulls equally both ways and moves nothing.
    d.seek_phase_w(1);
    EXPECT_EQ(0, d.get_cyl() * 4 + d.get_subcyl());
    d.seek_phase_w(3);
    EXPECT_EQ(1, d.get_subcyl());
    d.seek_phase_w(2);
    EXPECT_EQ(2, d.get_subcyl());
    // From quarter 2 the pattern of position 6 is 4 away: opposite, nothing.
    d.seek_phase_w(8);
    EXPECT_EQ(2, d.get_subcyl());
    // Walks from quarter 2 through positions 3, 4, 5, 6 and 7. The last pattern, 1, fits both 0
    // and 8; from 7 the nearer is 8, so the head goes on inwards instead of jumping back.
    for (int pattern : {6, 4, 12, 8, 9, 1})
        d.seek_phase_w(pattern);
    EXPECT_EQ(8, d.get_cyl() * 4 + d.get_subcyl()) << "the nearest equivalent position";
    d.seek_phase_w(9);
    EXPECT_EQ(7, d.get_cyl() * 4 + d.get_subcyl());
    EXPECT_EQ(changes, d.changes) << "phase steps do not call track_changed";
    EXPECT_EQ(0, d.wpt_r());
    // Pattern 3 fits positions 1 and 9. From 7, position 9 is two away and 1 is six away, so the
    // head goes to 9. Pattern 9 before it left phase 1 off and read as unprotected, so the reading
    // of 1 comes from the phase and not from the disk.
    d.seek_phase_w(3);
    EXPECT_EQ(1, d.wpt_r()) << "phase 1 energised reads as protected";
    EXPECT_EQ(9, d.get_cyl() * 4 + d.get_subcyl());

    // Below position 0 the head stays at 0.
    for (int i = 0; i < 3; ++i)
    {
        d.stp_w(0);
        d.stp_w(1);
    }
    EXPECT_EQ(0, d.get_cyl() * 4 + d.get_subcyl());
    // From position 0 the nearest match of pattern 8 is -2 and that of 12 is -3. Both lie outside
    // the travel, so the head has to stay instead of taking the match further in.
    for (int pattern : {8, 12})
    {
        d.seek_phase_w(pattern);
        EXPECT_EQ(0, d.get_cyl() * 4 + d.get_subcyl()) << pattern;
    }
}

// Measures ready and index times against the emulated clock. Ready is active low, so ready_r()
// being true means not ready. The checks sit 1 us either side of the expected moment, which pins
// the change down to 2 us.
TEST_F(FloppyDrive, MotorReadinessAndTheIndex)
{
    start();
    floppy_image_device &d = drive();
    std::vector<std::pair<attotime, int>> index;
    std::vector<int> ready_changes;
    d.setup_index_pulse_cb(floppy_image_device::index_pulse_cb([&](floppy_image_device *, int state)
                                                               { index.emplace_back(now(), state); }));
    d.setup_ready_cb(
        floppy_image_device::ready_cb([&](floppy_image_device *, int state) { ready_changes.push_back(state); }));

    d.mon_w(0);
    run_for(attotime::from_msec(500));
    EXPECT_TRUE(d.ready_r()) << "nothing spins without a disk";
    EXPECT_TRUE(index.empty());

    // A load while the motor turns: ready two revolutions later.
    attotime const loaded = now();
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("m.tfa", {1000})));
    // About 0.2 s as a single-precision float, some 3 ns longer than 200 ms. The expected times
    // are therefore built from rev_time(): over 50 revolutions the difference adds up to about 149
    // ns, far more than the 1 ns tolerance used below.
    EXPECT_EQ(attotime(0, 200'000'002'980'232'224), d.rev_time());
    run_until(loaded + d.rev_time() * 2 - attotime::from_usec(1));
    EXPECT_TRUE(d.ready_r());
    run_until(loaded + d.rev_time() * 2 + attotime::from_usec(1));
    EXPECT_FALSE(d.ready_r());
    EXPECT_EQ(std::vector<int>({0}), ready_changes);

    // Motor off and on again: ready one revolution later.
    d.mon_w(1);
    EXPECT_TRUE(d.ready_r());
    // The index pulse lasts 2 ms, so 3 ms after the motor stop a pulse that was under way would
    // have ended.
    run_for(attotime::from_msec(3));
    EXPECT_EQ(0, d.idx_r());
    // Cleared before the motor starts, because the first pulse begins at the start itself and must
    // be recorded as entry 0.
    index.clear();
    attotime const started = now();
    d.mon_w(0);
    run_until(started + d.rev_time() - attotime::from_usec(1));
    EXPECT_TRUE(d.ready_r());
    run_until(started + d.rev_time() + attotime::from_usec(1));
    EXPECT_FALSE(d.ready_r());

    // 50 revolutions: one rise and one fall each, the pulse 2 ms long.
    run_until(started + d.rev_time() * 51 - attotime::from_msec(1));
    // Pulses 0 to 50 make 51 rises and 51 falls, the first rise coming at the motor start. The run
    // stops 1 ms short of revolution 51, so the rise of the next pulse is not among them.
    ASSERT_EQ(102u, index.size());
    for (std::size_t i = 0; i < index.size(); i += 2)
    {
        EXPECT_EQ(1, index[i].second);
        EXPECT_EQ(0, index[i + 1].second);
        // Entries come in pairs, a rise at an even index and its fall right after, so i / 2 is the
        // number of the revolution. Each rise is measured from the start, so errors that add up
        // from turn to turn would show.
        attotime const rise = started + d.rev_time() * u32(i / 2);
        EXPECT_NEAR(0.0, (index[i].first - rise).as_double(), 1e-9) << i;
        EXPECT_NEAR(2e-3, (index[i + 1].first - index[i].first).as_double(), 1e-9) << i;
    }
    EXPECT_NEAR(d.time_next_index().as_double(), (started + d.rev_time() * 51).as_double(), 1e-9);
}

TEST_F(FloppyDrive, NoiseWhereTheTrackIsSilent)
{
    start();
    floppy_image_device &d = drive();
    // 15.9 us between the first two transitions, then 100 us to the third.
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("n.tfa", {10'000'000, 10'015'900, 10'115'900})));
    d.mon_w(0);
    run_for(attotime::from_msec(5));

    // The times lie in the next revolution, so the whole stretch is still ahead of the head when
    // it is asked about.
    attotime const first = time_at(d, 10'000'000, 1);
    attotime const second = d.get_next_transition(first);
    EXPECT_NEAR(time_at(d, 10'015'900, 1).as_double(), second.as_double(), 1e-9) << "15.9 us: quiet";

    // The long gap: candidates on a 4 us grid from 16 + 2 us after its first transition.
    std::vector<attotime> noise;
    attotime const third = time_at(d, 10'115'900, 1);
    // Real transitions also come out of get_next_transition, so the loop ends 2 ns before the
    // third one. Without that margin, rounding could let the real transition be collected as
    // noise.
    for (attotime t = d.get_next_transition(second); t < third - attotime::from_nsec(2); t = d.get_next_transition(t))
        noise.push_back(t);
    ASSERT_FALSE(noise.empty());
    for (attotime const &t : noise)
    {
        double const offset = (t - second).as_double() * 1e6;
        EXPECT_GE(offset, 18.0 - 1e-3);
        // The small addition keeps rounding from spoiling the remainder. An offset of 21.99995 us
        // less 18 is 3.99995, whose remainder by 4 is close to 4 and not 0; with 0.0001 added it
        // becomes 4.00005, and the remainder is 0.00005. Before the third transition the grid has
        // 21 candidates, from 18 to 98 us.
        EXPECT_NEAR(0.0, std::fmod(offset - 18.0 + 1e-4, 4.0), 2e-3) << offset;
    }
    std::vector<attotime> again;
    for (attotime t = d.get_next_transition(second); t < third - attotime::from_nsec(2); t = d.get_next_transition(t))
        again.push_back(t);
    EXPECT_EQ(noise, again) << "the same revolution reads the same noise";

    // The next revolution draws other noise.
    run_until(first + d.rev_time());
    attotime const second_next = second + d.rev_time();
    std::vector<double> offsets_now, offsets_next;
    for (attotime const &t : noise)
        offsets_now.push_back((t - second).as_double());
    for (attotime t = d.get_next_transition(second_next); t < third + d.rev_time() - attotime::from_nsec(2);
         t = d.get_next_transition(t))
        offsets_next.push_back((t - second_next).as_double());
    // The sizes are compared first, because std::equal takes the length of the first list for both
    // and would otherwise run past the end of a shorter second one. Times count as equal within 1
    // ns.
    bool const same = offsets_now.size() == offsets_next.size() &&
                      std::equal(offsets_now.begin(), offsets_now.end(), offsets_next.begin(),
                                 [](double a, double b) { return std::abs(a - b) < 1e-9; });
    EXPECT_FALSE(same);
}

TEST_F(FloppyDrive, AReadBeforeTheFirstCellFindsIt)
{
    start();
    floppy_image_device &d = drive();
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("first.tfa", dense_cells())));
    d.mon_w(0);
    run_for(attotime::from_msec(50));
    // The cache is empty after a step: the refill lands before cell 0 at position 3,000.
    d.stp_w(0);
    d.stp_w(1);
    // The direction is turned between the two pulses, so the head ends on cylinder 0, the track
    // that holds the cells.
    d.dir_w(1);
    d.stp_w(0);
    d.stp_w(1);
    EXPECT_NEAR(time_at(d, 3000, 1).as_double(), d.get_next_transition(time_at(d, 1000, 1)).as_double(), 1e-9);
    // From just before position 3,000, the 40,000th transition is the last cell of the track, at
    // 199,998,000. A single skipped cell would push the last answer past the index, into the
    // following revolution.
    std::vector<attotime> const got = transitions(d, time_at(d, 1000, 1), 40000);
    EXPECT_NEAR(time_at(d, 199'998'000, 1).as_double(), got.back().as_double(), 1e-9)
        << "a whole revolution, none skipped";
}

TEST(FloppyFindIndex, TheHalvingSearchAnswersTheLastCellAtOrBefore)
{
    // Sizes from 1 to 70 take the search past the powers of two up to 64, where halving is most
    // likely to go wrong by one. The positions move in steps of 250 and the cells sit at multiples
    // of 500, so each cell is hit exactly as well as from both sides.
    for (int n = 1; n <= 70; ++n)
    {
        std::vector<u32> cells;
        for (int i = 0; i < n; ++i)
            cells.push_back(u32(1000 + 3000 * i + (i % 3) * 500));
        for (u32 position = 0; position < cells.back() + 5000; position += 250)
        {
            // The reference answer is a plain scan. It starts at 0, so a position before the first
            // cell also gives 0; -1 is kept for an empty track.
            int expected = 0;
            for (int i = 1; i < n; ++i)
                if (cells[i] <= position)
                    expected = i;
            ASSERT_EQ(expected, floppy_image_device::find_index(position, cells)) << n << " cells at " << position;
        }
    }
    EXPECT_EQ(-1, floppy_image_device::find_index(5, {}));
    // Halving has no meaningful answer in an unsorted list. What is asked for is that the search
    // ends and gives an index inside the list, since callers use it to reach a cell.
    std::vector<u32> const unsorted = {900, 5, 0x0fffffff, 40, 7, 300'000'000, 2, 1};
    for (u32 position : {0u, 3u, 50u, 1000u, 199'999'999u})
    {
        int const index = floppy_image_device::find_index(position, unsorted);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, int(unsorted.size()));
    }
}

// Feeds the drive a track that breaks the usual rules: unsorted, with positions beyond the
// revolution, and with zone marks that do not pair up. Reading must still advance, and writing
// must bring the track back into order.
TEST_F(FloppyDrive, HostileTracksStillReadForward)
{
    start();
    floppy_image_device &d = drive();
    std::vector<u32> cells = {150'000'000,
                              5'000,
                              0x0fffffff,
                              20'000,
                              floppy_image::CELL_DAMAGED | 7,
                              3'000,
                              floppy_image::CELL_ZONE_END | 250'000'000,
                              199'999'999};
    // About 1,400 cells in falling order, between 60,000,000 and 50,000,000, on top of the handful
    // of bad ones.
    for (u32 p = 60'000'000; p > 50'000'000; p -= 7'000)
        cells.push_back(p);
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("hostile.tfa", cells)));
    d.mon_w(0);
    run_for(attotime::from_msec(20));
    attotime t = now();
    for (int i = 0; i < 5000; ++i)
    {
        attotime const next = d.get_next_transition(t);
        // Strictly later, because a caller that reads flux in a loop would stay at the same moment
        // for good if the time stood still.
        ASSERT_GT(next, t) << i;
        t = next;
    }
    // A write over it leaves a sorted track inside the revolution.
    attotime const w = d.time_next_index() + attotime::from_msec(30);
    // The list is out of order, and its last entry lies 3 us before the write begins. The write
    // runs from position 30,000,000 to 70,000,000, so it passes over the falling run of cells.
    std::vector<attotime> const marks = {w + attotime::from_usec(10), w + attotime::from_usec(4),
                                         w - attotime::from_usec(3)};
    d.write_flux(w, w + attotime::from_msec(40), int(marks.size()), marks.data());
    std::vector<u32> const &after = d.disk()->get_buffer(0, 0);
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        // The mask removes the cell's type bits. A zone mark compared with them still in place
        // would look far beyond the end of the track.
        EXPECT_LT(after[i] & floppy_image::CELL_TIME_MASK, REV);
        if (i)
        {
            EXPECT_LE(after[i - 1] & floppy_image::CELL_TIME_MASK, after[i] & floppy_image::CELL_TIME_MASK) << i;
        }
    }
}

TEST_F(FloppyDrive, TracksOfAtMostOneCellAreAllNoise)
{
    for (std::vector<u32> cells :
         {std::vector<u32>{}, std::vector<u32>{50'000'000}, std::vector<u32>{floppy_image::CELL_DAMAGED | 7}})
    {
        SCOPED_TRACE(cells.size());
        start();
        floppy_image_device &d = drive();
        ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("one.tfa", cells)));
        d.mon_w(0);
        run_for(attotime::from_msec(30));
        // The grid starts at time zero, 16 us later for a single flux cell.
        double const start = (cells.size() == 1 && cells[0] == 50'000'000) ? 16e-6 : 0.0;
        std::vector<attotime> const got = transitions(d, now(), 200);
        for (attotime const &t : got)
        {
            // A candidate lies 2 us into each 4 us step of the grid. Taking away the nearest
            // multiple of 4 leaves the error with its sign, so a time slightly early is treated
            // like one slightly late.
            double const us = (t.as_double() - start) * 1e6 - 2.0;
            EXPECT_NEAR(0.0, us - 4.0 * std::round(us / 4.0), 1e-3) << t.as_double();
        }
        // If each candidate became a transition, 200 of them would span exactly 199 steps of 4 us.
        // A longer span shows that some were passed over.
        EXPECT_GT(got.back() - got.front(), attotime::from_usec(4 * 199)) << "not every candidate is drawn";
        m_machine.reset();
    }
}

// Each row gives a track, a span to write and the track expected afterwards. The span first loses
// its old flux and then takes the new transitions, while damaged zones keep their place and
// unmagnetised ones are cut back to the part outside the span.
TEST_F(FloppyDrive, WritesSpliceIntoTheTrack)
{
    using fi = floppy_image;
    struct row
    {
        char const *what;
        std::vector<u32> before;
        u32 start, end;
        std::vector<u32> written; // positions; the end may be in the next revolution
        std::vector<u32> after;
    };
    std::vector<row> const rows = {
        {"across the index: two spans",
         {1'000'000, 5'000'000, 150'000'000, 199'500'000},
         199'000'000,
         2'000'000,
         {199'200'000, 199'800'000, 500'000, 1'500'000},
         {500'000, 1'500'000, 5'000'000, 150'000'000, 199'200'000, 199'800'000}},
        {"over a damaged zone: the zone and its boundaries stay",
         {10'000'000, fi::CELL_DAMAGED | 50'000'000, fi::CELL_ZONE_END | 60'000'000, 100'000'000},
         40'000'000,
         70'000'000,
         {45'000'000, 55'000'000, 65'000'000},
         {10'000'000, 45'000'000, fi::CELL_DAMAGED | 50'000'000, fi::CELL_ZONE_END | 60'000'000, 65'000'000,
          100'000'000}},
        {"into an empty track: unformatted first",
         {},
         10'000'000,
         20'000'000,
         {15'000'000},
         {fi::CELL_NOMAG | 0, fi::CELL_ZONE_END | 9'999'999, 15'000'000, fi::CELL_NOMAG | 20'000'000,
          fi::CELL_ZONE_END | 199'999'999}},
        {"transitions outside the span are dropped",
         {30'000'000},
         10'000'000,
         20'000'000,
         {5'000'000, 12'000'000, 25'000'000},
         {12'000'000, 30'000'000}},
        {"a whole revolution from inside the track: the written cells replace it",
         {30'000'000, 100'000'000, 199'000'000},
         10'000'000,
         10'000'000,
         {12'000'000, 150'000'000, 5'000'000},
         {5'000'000, 12'000'000, 150'000'000}},
        {"a zone wrapping past the index, written from position 0",
         {fi::CELL_ZONE_END | 1'000'000, 50'000'000, fi::CELL_NOMAG | 190'000'000},
         0,
         500'000,
         {100'000},
         {100'000, fi::CELL_NOMAG | 500'000, fi::CELL_ZONE_END | 1'000'000, 50'000'000, fi::CELL_NOMAG | 190'000'000}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        start();
        floppy_image_device &d = drive();
        ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("w.tfa", r.before)));
        d.mon_w(0);
        run_for(attotime::from_msec(50));
        // An end at or before the start belongs to the following revolution. Equal values
        // therefore mean a full turn and not an empty span, as in the row that replaces the whole
        // track.
        u32 const turn_end = r.end <= r.start ? 2 : 1;
        std::vector<attotime> times;
        for (u32 p : r.written)
            times.push_back(time_at(d, p, p < r.start ? 2 : 1));
        d.write_flux(time_at(d, r.start, 1), time_at(d, r.end, turn_end), int(times.size()), times.data());
        std::vector<u32> const &cells = d.disk()->get_buffer(0, 0);
        ASSERT_EQ(r.after.size(), cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i)
        {
            EXPECT_EQ(r.after[i] & fi::CELL_TYPE_MASK, cells[i] & fi::CELL_TYPE_MASK) << i;
            // Positions have gone through times and back, so two positions of rounding are
            // allowed. The type bits above must match exactly.
            EXPECT_NEAR(double(r.after[i] & fi::CELL_TIME_MASK), double(cells[i] & fi::CELL_TIME_MASK), 2) << i;
        }
        EXPECT_TRUE(d.image_dirty());
        m_machine.reset();
    }
}

// A track written by the head, saved as QDX and loaded back into the drive: the same flux
// from the index on, cell for cell.
TEST_F(FloppyDrive, AWrittenTrackSurvivesQdx)
{
    floppy_test_controller::s_mode = floppy_test_controller::head_mode::STILL;
    start();
    floppy_image_device &d = drive();
    std::vector<u32> cells;
    // Spacings vary between 3,000 and 4,999, so a shifted cell cannot pass for its neighbour, and
    // they stay well below the 16 us at which a gap starts to read as noise.
    for (u32 p = 2'000; p < 150'000'000; p += 3'000 + (p / 11) % 2'000)
        cells.push_back(p);
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("flux.tfa", cells)));
    run_for(attotime::from_msec(333));
    std::vector<attotime> written;
    for (u32 p = 1'500'000; p < 3'000'000; p += 7'919)
        written.push_back(time_at(d, p, 1));
    // The span is wider than the transitions in it: from 1,400,000 to 1,500,000 it leaves 100 us
    // without flux, which lies among the 1,000 transitions compared below and reads as noise.
    d.write_flux(time_at(d, 1'400'000, 1), time_at(d, 3'100'000, 1), int(written.size()), written.data());

    // The positions of the next 1,000 transitions after an index.
    auto const positions = [this](floppy_image_device &drive)
    {
        run_for(attotime::from_msec(10));
        attotime const index = drive.time_next_index();
        std::vector<long long> out;
        for (attotime const &t : transitions(drive, index, 1000))
            out.push_back(std::llround((t - index).as_double() * drive.angular_speed()));
        return out;
    };
    std::vector<long long> const before = positions(d);
    ASSERT_EQ(1'000u, before.size());
    EXPECT_EQ(before[0], 2'000) << "no noise: the track has no silent stretch there";
    EXPECT_TRUE(std::find(before.begin(), before.end(), 1'500'000 + 7'919) != before.end()) << "the write is in it";

    std::string const path = tmp("flux.qdx");
    {
        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_TRUE(FLOPPY_QDX_FORMAT.save(*file, d.variants(), d.disk()));
    }
    d.unload();
    ASSERT_EQ(image_init_result::PASS, d.load(path));
    EXPECT_EQ(&FLOPPY_QDX_FORMAT, d.output_format());
    // As long a wait as before the first reading. Noise differs from one revolution to another and
    // the compared stretch contains some, so both readings are taken equally long after their
    // load.
    run_for(attotime::from_msec(333));
    EXPECT_EQ(before, positions(d));
}

TEST_F(FloppyDrive, HeadsOutsideTheDiskReadNoiseAndWriteNothing)
{
    start_rig(FLOPPY_525_SSSD, &floppy_test_state::test_formats);
    floppy_image_device &d = drive();
    std::string const path = tmp("one.tfa");
    floppy_image image(42, 1, floppy_image::FORM_5_25IN);
    image.get_buffer(0, 0) = dense_cells();
    std::vector<u8> const bytes = tfa_format::image_bytes(image);
    write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
    ASSERT_EQ(image_init_result::PASS, d.load(path));
    d.mon_w(0);
    run_for(attotime::from_msec(30));
    // The image was made with one head, so head 1 has no track behind it. Reads there must give
    // noise on the 4 us grid, and the write below must not land on head 0 instead.
    d.ss_w(1);
    std::vector<attotime> const got = transitions(d, now(), 50);
    for (attotime const &t : got)
    {
        double const us = t.as_double() * 1e6 - 2.0;
        EXPECT_NEAR(0.0, us - 4.0 * std::round(us / 4.0), 1e-3) << "noise from time zero";
    }
    attotime const t = now() + attotime::from_msec(1);
    d.set_write_splice(t);
    d.write_flux(t, t + attotime::from_msec(5), 1, &t);
    EXPECT_EQ(dense_cells(), d.disk()->get_buffer(0, 0));
    EXPECT_EQ(1, d.twosid_r()) << "a one-headed disk";
    d.ss_w(0);
    // Back on head 0 the real flux is there again: the cells lie at 3,000 plus multiples of 5,000,
    // so the first after 1,000,000 is 1,003,000.
    EXPECT_NEAR(time_at(d, 1'003'000, 1).as_double(), d.get_next_transition(time_at(d, 1'000'000, 1)).as_double(),
                1e-9);
}

// Fails a save in two ways: the format reports an error, and the file system refuses the write. In
// both the user gets a message, and in the first the old file is compared to show that it was not
// touched.
TEST_F(FloppyDrive, CommitWritesNoHalfFile)
{
    start_rig(FLOPPY_35_HD, [](format_registration &f) { f.add(FAILING_TFA_FORMAT); });
    floppy_image_device &d = drive();
    std::string const path = tfa_track("keep.tfa", {1000, 70'000'000});
    std::string const before = read_file(path);
    ASSERT_EQ(image_init_result::PASS, d.load(path));
    d.mon_w(0);
    run_for(attotime::from_msec(10));
    d.set_write_splice(now());
    // The splice has marked the disk as changed, so stopping the motor commits it. Here the format
    // fails before there is anything to write.
    d.mon_w(1);
    EXPECT_EQ("Error, unable to save image in format tfa", m_machine->popup_text());
    write_file(tmp("copy.tfa"), before);
    EXPECT_EQ(0, run_command("cmp " + shell_quote(path) + " " + shell_quote(tmp("copy.tfa"))).status);
    d.unload();

    // A write that fails: the text with the error's message.
    m_machine.reset();
    start();
    floppy_image_device &e = drive();
    // 50,000 cells of four bytes are about 200,000 bytes, far over the limit of 4,096 set below.
    // The cells' positions do not matter here.
    std::string const big = tfa_track("big.tfa", std::vector<u32>(50000, 1000));
    ASSERT_EQ(image_init_result::PASS, e.load(big));
    e.mon_w(0);
    run_for(attotime::from_msec(10));
    e.set_write_splice(now());
    {
        // The limit holds for the whole process while this object lives, so its block contains
        // nothing but the motor stop that commits the disk.
        file_size_limit const limit(4096);
        e.mon_w(1);
    }
    EXPECT_EQ("Error, unable to write image: " + std::make_error_condition(std::errc::file_too_large).message(),
              m_machine->popup_text());
    e.unload();
}

// The offset of a device's state entry in a state that write_buffer writes.
std::size_t entry_offset(save_manager const &save, device_t const &device, std::string_view item)
{
    std::size_t offset = STATE_HEADER_SIZE;
    for (auto const &entry : save.entries())
    {
        std::string_view const name = entry->name();
        // The character before the match must be the separator, so that asking for "cyl" does not
        // find "subcyl". The offset is the sum of the sizes of the entries passed so far, which is
        // right as long as the state is written in the order of this list.
        if (entry->device() == &device && name.ends_with(item) && name[name.size() - item.size() - 1] == '/')
            return offset;
        offset += entry->statesize();
    }
    return std::string_view::npos;
}

TEST_F(FloppyDrive, SaveStatesGiveTheSameFlux)
{
    floppy_test_controller::s_mode = floppy_test_controller::head_mode::STILL;
    start();
    floppy_image_device &d = drive();
    std::vector<u32> cells;
    // Irregular spacings of 4,000 to 6,999, so that a state restored at the wrong angle could not
    // give the same times by chance.
    for (u32 p = 1'000'000; p < 150'000'000; p += 4'000 + (p / 7) % 3'000)
        cells.push_back(p);
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("state.tfa", cells)));
    run_for(attotime::from_msec(333));

    save_manager &save = machine().save();
    std::vector<u8> const state = saved_state(save);
    ASSERT_FALSE(state.empty());
    attotime const from = now();
    std::vector<attotime> const first = transitions(d, from, 1000);
    // More than two revolutions pass, so the drive's idea of the current revolution has moved on
    // and has to come back from the state. The second reading starts from the saved moment `from`,
    // not from the present.
    run_for(attotime::from_msec(420));
    ASSERT_EQ(STATERR_NONE, save.read_buffer(state.data(), state.size()));
    EXPECT_EQ(first, transitions(d, from, 1000));

    // Hostile states: refused, and the drive goes on as it was.
    struct hostile
    {
        char const *item;
        s32 value;
    };
    floppy_sound_device &sound =
        *m_machine->device<floppy_connector>("0").get_device()->subdevice<floppy_sound_device>("floppysound");
    // Each value is just outside or far outside its range: the disk has 84 cylinders, a head
    // number cannot be negative, and quarters run from 0 to 3.
    for (hostile h : {hostile{"cyl", 500}, hostile{"ss", -1}, hostile{"subcyl", 4}})
    {
        std::vector<u8> bad = state;
        std::size_t const at = entry_offset(save, d, h.item);
        ASSERT_NE(std::string_view::npos, at) << h.item;
        // Copied byte by byte, since an entry can start at any offset in the buffer and need not
        // be aligned for an s32.
        std::memcpy(bad.data() + at, &h.value, 4);
        int const cyl = d.get_cyl();
        // After the refusal the cylinder and the head must be those from before the attempt, so a
        // bad value is not left behind in the running drive.
        EXPECT_NE(STATERR_NONE, save.read_buffer(bad.data(), bad.size())) << h.item;
        EXPECT_EQ(cyl, d.get_cyl());
        EXPECT_EQ(0, d.ss_r());
    }
    std::vector<u8> bad = state;
    std::size_t const at = entry_offset(save, sound, "m_spin_playback_sample");
    ASSERT_NE(std::string_view::npos, at);
    s32 const nine = 9;
    std::memcpy(bad.data() + at, &nine, 4);
    EXPECT_NE(STATERR_NONE, save.read_buffer(bad.data(), bad.size()));
    EXPECT_EQ(-1, sound.spin_playback_sample());
    run_for(attotime::from_msec(300));
    EXPECT_FALSE(d.ready_r()) << "still running";

    // A start of the revolution 60 years back costs one division, not 10^10 steps.
    saved<s32>(machine(), d, "revolution_start_time.seconds") = -1'900'000'000;
    run_for(d.rev_time() * 2);
    EXPECT_NE(attotime::never, d.time_next_index());
    EXPECT_GT(d.time_next_index(), now() - d.rev_time());
}

TEST_F(FloppyDrive, TheControllerCountsAndWritesRevolutions)
{
    floppy_test_controller::s_mode = floppy_test_controller::head_mode::STILL;
    start();
    floppy_image_device &d = drive();
    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("count.tfa", dense_cells())));
    auto &ctrl = m_machine->device<floppy_test_controller>("ctrl");
    run_for(d.rev_time() * 3);
    ASSERT_GE(ctrl.counts().size(), 3u);
    // dense_cells() has the same spacing across the index, so a full revolution holds 40,000
    // transitions with no noise among them. One missed or counted twice at the index would show.
    EXPECT_EQ(int(dense_cells().size()), ctrl.counts().back()) << "every transition of a revolution";
    EXPECT_EQ(int(dense_cells().size()), machine().output().get_value("flux0_count"));

    // One revolution of 4 us transitions, written from an index to the next.
    ctrl.write_pattern();
    // Three revolutions leave room for the wait until the next index, the write itself and one
    // complete revolution to count. 200 ms divided by 4 us is 50,000 transitions, with two allowed
    // for the seam at the index.
    run_for(d.rev_time() * 3);
    EXPECT_TRUE(ctrl.pattern_written());
    EXPECT_NEAR(50000, ctrl.counts().back(), 2);
    EXPECT_NEAR(50000.0, double(d.disk()->get_buffer(0, 0).size()), 2);
}

// Watches the callbacks through one insertion and removal. The lists keep growing from check to
// check, so each comparison also proves that no extra call came in between.
TEST_F(FloppyDrive, LinesCallbacksAndNumbers)
{
    start();
    floppy_image_device &d = drive();
    floppy_image_device &e = drive(1);
    EXPECT_EQ(0, d.drive_number());
    EXPECT_EQ(1, e.drive_number());
    std::vector<int> leds, wpts;
    d.setup_led_cb(floppy_image_device::led_cb([&](floppy_image_device *, int led) { leds.push_back(led); }));
    d.setup_wpt_cb(floppy_image_device::wpt_cb([&](floppy_image_device *, int wpt) { wpts.push_back(wpt); }));
    int unloads = 0;
    d.setup_unload_cb(floppy_image_device::unload_cb([&](floppy_image_device *) { ++unloads; }));

    ASSERT_EQ(image_init_result::PASS, d.load(tfa_track("l.tfa", {1000})));
    EXPECT_EQ(std::vector<int>({1, 0}), wpts) << "a write-protect pulse at insertion";
    d.ds_w(-1);
    d.mon_w(0);
    run_for(d.rev_time() * 2);
    EXPECT_EQ(std::vector<int>({0}), leds) << "no drive selected: no light";
    d.ds_w(0);
    // Selecting a drive and checking its light are separate calls. The light needs both the
    // selection and the running disk, so it is on now and goes off when the disk is unloaded.
    d.check_led();
    EXPECT_EQ(std::vector<int>({0, 1}), leds);
    d.unload();
    EXPECT_EQ(std::vector<int>({1, 0, 1, 0}), wpts);
    EXPECT_EQ(1, unloads);
    EXPECT_EQ(std::vector<int>({0, 1, 0}), leds);
    EXPECT_EQ(0, d.twosid_r());
    // With no disk there is no flux at all, not even noise, so the answer is the time that does
    // not come.
    EXPECT_EQ(attotime::never, d.get_next_transition(now()));
}

} // namespace

namespace
{

// A controller formats track 40, head 0 of a real FAT floppy through the drive's flux writes; the
// unload writes the disk back through the PC format, which mtools and dosfstools then judge. A
// write-back that fails keeps the image.
TEST(FloppyControllerWrite, FormatsATrackOfAnMtoolsFloppy)
{
    if (!require_tool("mformat") || !require_tool("mcopy") || !require_tool("fsck.fat") || !require_tool("zip"))
        return;
    temp_folder tmp;
    // A fresh disk holds the file in one run from the first data sector (33): track 40, head 0
    // (sectors 1,440 to 1,457) lies inside it at byte 720,384 of the file.
    std::string payload(1'300'000, '\0');
    // A multiplicative pattern, so that neighbouring sectors differ and a sector written to the
    // wrong place changes the file. With a constant filling such an error could go unseen.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 2654435761u) >> 11);
    write_file(tmp / "big.bin", payload);
    std::string const img = shell_quote(tmp / "a.img");
    ASSERT_EQ(0, run_command("mformat -C -f 1440 -i " + img + " :: 2>&1 && mcopy -i " + img + " " +
                             shell_quote(tmp / "big.bin") + " ::BIG.BIN 2>&1")
                     .status);
    std::string const original = read_file(tmp / "a.img");

    // The run's own folder: its configuration and snapshot folders land there.
    std::string const in_tmp = "cd " + shell_quote(tmp.str()) + " && ";
    command_result const run = run_command(in_tmp + shell_quote(FLOPPY_PROBE) + " floptest -writetrack -flop1 " + img +
                                           " -video none -sound none -nothrottle -seconds_to_run 3 2>&1");
    ASSERT_EQ(0, run.status) << run.out;
    ASSERT_EQ(0, run_command("mcopy -n -i " + img + " ::BIG.BIN " + shell_quote(tmp / "out.bin")).status);
    std::string expected = payload;
    // Track 40, head 0 starts at sector 40 * 2 * 18 = 1,440. The data area starts at sector 33, so
    // its offset in the file is 1,407 * 512 = 720,384, and the track covers 18 * 512 = 9,216 bytes
    // from there.
    std::fill(expected.begin() + 720384, expected.begin() + 720384 + 18 * 512, char(0xa5));
    EXPECT_TRUE(expected == read_file(tmp / "out.bin")) << "the file with exactly track 40's bytes changed";
    command_result const fsck = run_command("fsck.fat -n " + img + " 2>&1");
    EXPECT_EQ(0, fsck.status) << fsck.out;
    std::string written = read_file(tmp / "a.img");
    std::string image_expected = original;
    std::fill(image_expected.begin() + 1440 * 512, image_expected.begin() + 1458 * 512, char(0xa5));
    EXPECT_TRUE(image_expected == written) << "nothing else of the image changed";

    // Where the file cannot grow (a file size limit standing in for a full disk): the write-back
    // fails, says so, and the image stays as it was.
    write_file(tmp / "a.img", original);
    // The empty trap makes the shell and the program it starts ignore the signal for an exceeded
    // file size, so the write returns an error instead of killing the process. Whether the shell
    // counts 1,000 blocks of 512 or of 1,024 bytes, the limit is below the image's 1,474,560.
    command_result const full = run_command(in_tmp + "trap '' XFSZ; ulimit -f 1000; " + shell_quote(FLOPPY_PROBE) +
                                            " floptest -writetrack -flop1 " + img +
                                            " -video none -sound none -nothrottle -seconds_to_run 3 2>&1");
    EXPECT_NE(std::string::npos,
              full.out.find("Error, unable to write image '" + (tmp / "a.img") + "': File too large"))
        << full.out;
    EXPECT_TRUE(original == read_file(tmp / "a.img"));
    int left = 0;
    // The comparison adds one for each name that begins with "a.img.". The image itself has no
    // second dot there and is not counted.
    for (auto const &entry : std::filesystem::directory_iterator(tmp.path()))
        left += entry.path().filename().string().rfind("a.img.", 0) == 0;
    EXPECT_EQ(0, left) << "no temporary file stays";

    // Read-only (a member of an archive): the same run writes nothing.
    write_file(tmp / "a.img", original);
    ASSERT_EQ(0, run_command("cd " + shell_quote(tmp.str()) + " && zip -q ro.zip a.img").status);
    std::string const archive = read_file(tmp / "ro.zip");
    command_result const ro =
        run_command(in_tmp + shell_quote(FLOPPY_PROBE) + " floptest -writetrack -flop1 " +
                    shell_quote(tmp / "ro.zip/a.img") + " -video none -sound none -nothrottle -seconds_to_run 3 2>&1");
    ASSERT_EQ(0, ro.status) << ro.out;
    EXPECT_TRUE(archive == read_file(tmp / "ro.zip"));
}

// Images made by libdsk's dsktrans mount in a real run and read through the drive's flux as a
// controller reads them: a 1.44 MB mtools floppy as an extended DSK and as a CopyQM image, and
// an extended DSK of 40 tracks cut in track 20.
TEST(FloppyControllerRead, LibdskImagesThroughTheDrive)
{
    if (!require_tool("mformat") || !require_tool("mcopy") || !require_tool("dsktrans"))
        return;
    temp_folder tmp;
    std::string payload(600'000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 2654435761u) >> 13);
    write_file(tmp / "big.bin", payload);
    std::string const pc = shell_quote(tmp / "pc.img");
    ASSERT_EQ(0, run_command("mformat -C -f 1440 -i " + pc + " :: 2>&1 && mcopy -i " + pc + " " +
                             shell_quote(tmp / "big.bin") + " ::BIG.BIN 2>&1")
                     .status);
    std::string const dump = read_file(tmp / "pc.img");
    std::string raw(40 * 9 * 512, '\0');
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = char((i * 2246822519u) >> 19);
    write_file(tmp / "r.raw", raw);
    // Converts one raw file with dsktrans. An ASSERT inside a lambda leaves the lambda and not the
    // test, so a failed conversion is recorded and the code after the call still runs.
    auto const trans = [&](char const *type, char const *format, char const *in, std::string const &out)
    {
        command_result const r = run_command(std::string("dsktrans -itype raw -otype ") + type + " -format " + format +
                                             " " + shell_quote(tmp / in) + " " + shell_quote(tmp / out) + " 2>&1");
        ASSERT_EQ(0, r.status) << r.out;
    };
    trans("edsk", "ibm1440", "pc.img", "hd.dsk");
    trans("copyqm", "ibm1440", "pc.img", "hd.cqm");
    trans("edsk", "pcw180", "r.raw", "full.dsk");
    std::string const full = read_file(tmp / "full.dsk");
    // An extended DSK starts with a 256-byte header that holds, from byte 52, the length of each
    // track in units of 256 bytes. Adding up the first 20 finds where track 20 begins. The cast to
    // u8 matters, as a plain char may be negative.
    std::size_t block = 256;
    for (int t = 0; t < 20; ++t)
        block += std::size_t(u8(full[52 + t])) * 256;
    // Multiplying by 128 instead of 256 keeps half of track 20. Tracks 0 to 19 are whole, so 20 of
    // the 40 should be readable.
    write_file(tmp / "cut.dsk", full.substr(0, block + std::size_t(u8(full[52 + 20])) * 128));

    auto const crc_of = [](std::string const &bytes, std::size_t at, std::size_t length)
    {
        util::crc32_creator crc;
        crc.append(bytes.data() + at, u32(length));
        // The checksum is made signed to match the value printed by the probe, which is read back
        // as a signed number. One with its top bit set would otherwise differ from its own printed
        // form.
        return s32(u32(crc.finish()));
    };
    struct row
    {
        char const *file;
        // A reference, so the large dumps are not copied into each row. They are locals declared
        // before the loop and outlive it.
        std::string const &sectors;
        int tracks, heads, per_track, readable;
    };
    for (row const &r :
         {row{"hd.dsk", dump, 80, 2, 18, 80}, row{"hd.cqm", dump, 80, 2, 18, 80}, row{"cut.dsk", raw, 40, 1, 9, 20}})
    {
        std::string const before = read_file(tmp / r.file);
        command_result const run = run_command(
            "cd " + shell_quote(tmp.str()) + " && " + shell_quote(FLOPPY_PROBE) + " floptest -readtracks -flop1 " +
            shell_quote(tmp / r.file) + " -video none -sound none -nothrottle -seconds_to_run 5 -output console 2>&1");
        ASSERT_EQ(0, run.status) << r.file << ": " << run.out;
        auto const last = [&run](std::string const &name)
        {
            std::string const key = name + " = ";
            // Searches from the end, because an output can be printed more than once in a run and
            // its final value is the one that counts. A name that was not printed gives an empty
            // optional, which differs from any number and is counted as wrong.
            std::size_t const at = run.out.rfind(key);
            return at == std::string::npos ? std::optional<long>() : std::atol(run.out.c_str() + at + key.size());
        };
        int wrong = 0;
        for (int t = 0; t < r.tracks; ++t)
            for (int h = 0; h < r.heads; ++h)
            {
                std::string const name = util::string_format("read_t%02d_h%d_", t, h);
                std::size_t const length = std::size_t(r.per_track) * 512;
                bool const readable = t < r.readable;
                // Unreadable tracks must report zero sectors and their checksum is ignored. For
                // readable ones the data lies at (t * heads + h) * length: track 40, head 1 of the
                // 1.44 MB dump is at 81 * 9,216 = 746,496.
                wrong += last(name + "sectors") != (readable ? r.per_track : 0) ||
                         (readable && last(name + "crc") != crc_of(r.sectors, (t * r.heads + h) * length, length));
            }
        EXPECT_EQ(0, wrong) << r.file << ": tracks not read as the file holds them\n" << run.out;
        if (std::string(r.file) == "cut.dsk")
        {
            EXPECT_NE(std::string::npos, run.out.find("dsk: image is truncated after track 19")) << run.out;
        }
        EXPECT_TRUE(before == read_file(tmp / r.file)) << r.file << ": a format that cannot save leaves the file alone";
    }
}

} // namespace
