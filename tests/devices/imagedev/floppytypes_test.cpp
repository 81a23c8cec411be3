// The 36 drive types in one table, the registry against a hand-written golden file, and the
// Macintosh drive's register interface.
#include "devices/imagedev/floppy.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include "emu/emuopts.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zelk::test;

namespace
{

using fi = floppy_image;

// What one drive type must report. type is a reference to the global type object, so taking its
// address identifies the type itself; variants is compared in order with what the drive lists.
struct type_row
{
    device_type type;
    u32 form_factor;
    int tracks;
    int sides;
    attoseconds_t rev_attos;
    std::vector<u32> variants;
    char const *interface;
    bool always_on;
    bool dskchg_cleared;
};

// Revolution times in attoseconds, 60 / rpm after rounding to single precision: 300 rpm gives
// 200'000'002'980'232'224, the float nearest to 0.2, and not an even 200'000'000'000'000'000. The
// tests compare them for equality, so every digit counts.
constexpr attoseconds_t RPM85 = 705'882'370'471'954'304;
constexpr attoseconds_t RPM300 = 200'000'002'980'232'224;
constexpr attoseconds_t RPM360 = 166'666'671'633'720'384;
constexpr attoseconds_t RPM394 = 152'284'264'564'514'176;
constexpr attoseconds_t RPM600 = 100'000'001'490'116'112;

// A row's index is also its connector tag and expected drive number, and the tests address some
// rows by number: 8 is FLOPPY_525_VTECH, and 33 to 35 are OAD34V, MFD51W and MFD75W. A row
// inserted before them shifts those numbers.
std::vector<type_row> const TYPES = {
    {FLOPPY_3_SSDD, fi::FORM_3IN, 42, 1, RPM300, {fi::SSDD}, "floppy_3", false, false},
    {FLOPPY_3_DSDD, fi::FORM_3IN, 42, 2, RPM300, {fi::SSDD, fi::DSDD}, "floppy_3", false, false},
    {FLOPPY_35_SSDD, fi::FORM_3_5IN, 84, 1, RPM300, {fi::SSSD, fi::SSDD}, "floppy_3_5", false, false},
    {FLOPPY_35_DD, fi::FORM_3_5IN, 84, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_3_5", false, false},
    {FLOPPY_35_HD, fi::FORM_3_5IN, 84, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD, fi::DSHD}, "floppy_3_5", false, false},
    {FLOPPY_35_ED,
     fi::FORM_3_5IN,
     84,
     2,
     RPM300,
     {fi::SSSD, fi::SSDD, fi::DSDD, fi::DSHD, fi::DSED},
     "floppy_3_5",
     false,
     false},
    {FLOPPY_525_SSSD_35T, fi::FORM_5_25IN, 35, 1, RPM300, {fi::SSSD}, "floppy_5_25", false, false},
    {FLOPPY_525_SD_35T, fi::FORM_5_25IN, 35, 2, RPM300, {fi::SSSD, fi::DSSD}, "floppy_5_25", false, false},
    {FLOPPY_525_VTECH, fi::FORM_5_25IN, 40, 1, RPM85, {fi::SSSD}, "floppy_5_25", false, false},
    {FLOPPY_525_SSSD, fi::FORM_5_25IN, 42, 1, RPM300, {fi::SSSD}, "floppy_5_25", false, false},
    {FLOPPY_525_SD, fi::FORM_5_25IN, 42, 2, RPM300, {fi::SSSD}, "floppy_5_25", false, false},
    {FLOPPY_525_SSDD, fi::FORM_5_25IN, 42, 1, RPM300, {fi::SSSD, fi::SSDD}, "floppy_5_25", false, false},
    {FLOPPY_525_DD, fi::FORM_5_25IN, 42, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_5_25", false, false},
    {FLOPPY_525_SSQD, fi::FORM_5_25IN, 84, 1, RPM300, {fi::SSSD, fi::SSDD, fi::SSQD}, "floppy_5_25", false, false},
    {FLOPPY_525_QD,
     fi::FORM_5_25IN,
     84,
     2,
     RPM300,
     {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSSD, fi::DSDD, fi::DSQD},
     "floppy_5_25",
     false,
     false},
    {FLOPPY_525_HD,
     fi::FORM_5_25IN,
     84,
     2,
     RPM360,
     {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSDD, fi::DSQD, fi::DSHD},
     "floppy_5_25",
     false,
     false},
    {FLOPPY_8_SSSD, fi::FORM_8IN, 77, 1, RPM360, {fi::SSSD}, "floppy_8", true, false},
    {FLOPPY_8_DSSD, fi::FORM_8IN, 77, 2, RPM360, {fi::SSSD, fi::DSSD}, "floppy_8", true, false},
    {FLOPPY_8_SSDD, fi::FORM_8IN, 77, 1, RPM360, {fi::SSSD, fi::SSDD}, "floppy_8", true, false},
    {FLOPPY_8_DSDD, fi::FORM_8IN, 77, 2, RPM360, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_8", true, false},
    {EPSON_SMD_165, fi::FORM_3_5IN, 40, 2, RPM300, {fi::SSSD, fi::DSSD}, "floppy_3_5", false, false},
    {EPSON_SD_320, fi::FORM_5_25IN, 40, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_5_25", false, false},
    {EPSON_SD_321, fi::FORM_5_25IN, 40, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_5_25", false, false},
    {PANA_JU_363, fi::FORM_3_5IN, 84, 2, RPM300, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_3_5", false, true},
    {SONY_OA_D31V, fi::FORM_3_5IN, 70, 1, RPM600, {fi::SSSD, fi::SSDD}, "floppy_3_5", false, true},
    {SONY_OA_D32W, fi::FORM_3_5IN, 80, 2, RPM600, {fi::SSSD, fi::SSDD, fi::DSDD}, "floppy_3_5", false, true},
    {SONY_OA_D32V, fi::FORM_3_5IN, 80, 1, RPM600, {fi::SSSD, fi::SSDD}, "floppy_3_5", false, true},
    {TEAC_FD_30A, fi::FORM_3IN, 40, 1, RPM300, {fi::SSDD}, "floppy_3", false, false},
    {TEAC_FD_55E, fi::FORM_5_25IN, 80, 1, RPM300, {fi::SSSD, fi::SSDD, fi::SSQD}, "floppy_5_25", false, false},
    {TEAC_FD_55F,
     fi::FORM_5_25IN,
     80,
     2,
     RPM300,
     {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSSD, fi::DSDD, fi::DSQD},
     "floppy_5_25",
     false,
     false},
    {TEAC_FD_55G,
     fi::FORM_5_25IN,
     77,
     2,
     RPM360,
     {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSDD, fi::DSQD, fi::DSHD},
     "floppy_5_25",
     false,
     false},
    {ALPS_3255190X, fi::FORM_5_25IN, 84, 1, RPM300, {fi::SSSD}, "floppy_5_25", false, false},
    {IBM_6360, fi::FORM_8IN, 77, 1, RPM360, {fi::SSSD}, "floppy_8", true, false},
    {OAD34V, fi::FORM_3_5IN, 80, 1, RPM394, {fi::SSDD}, "floppy_3_5", false, false},
    {MFD51W, fi::FORM_3_5IN, 80, 2, RPM394, {fi::SSDD, fi::DSDD}, "floppy_3_5", false, false},
    {MFD75W, fi::FORM_3_5IN, 80, 2, RPM300, {fi::SSDD, fi::DSDD, fi::DSHD}, "floppy_3_5", false, false},
};

std::string connector_tag(std::size_t i)
{
    return std::to_string(i);
}

// Puts every row of TYPES into one machine, so that each drive can be compared with its row.
// start_all() has to run before drive(), which looks the device up by the tag that connector_tag()
// gives for the row.
class FloppyTypes : public TempDirTest
{
protected:
    void TearDown() override
    {
        m_machine.reset();
        m_rig.reset();
    }
    // One machine with every type, each on its own connector "0" to "35".
    void start_all()
    {
        floppy_test_controller::s_mode = floppy_test_controller::head_mode::IDLE;
        // The rig exists before the machine is made, since its callback adds the connectors while
        // the machine's configuration is built.
        m_rig = std::make_unique<rig_configuration>(
            [this](machine_config &config, rig_state &)
            {
                for (std::size_t i = 0; i < TYPES.size(); ++i)
                {
                    m_tags.push_back(connector_tag(i));
                    auto &c = dynamic_cast<floppy_connector &>(
                        *config.device_add(m_tags.back().c_str(), FLOPPY_CONNECTOR, 0));
                    // The single option d is also the default, so every connector has its drive
                    // fitted without a slot option being given.
                    c.option_add("d", TYPES[i].type);
                    c.set_default_option("d");
                    c.set_formats(&floppy_test_state::test_formats);
                }
            });
        m_machine = std::make_unique<test_machine>(driver_rigplain, [](emu_options &o)
                                                   { o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE); });
        m_machine->start_and_reset();
    }
    floppy_image_device &drive(std::size_t i)
    {
        return *m_machine->device<floppy_connector>(connector_tag(i).c_str()).get_device();
    }
    // Writes an image that has only its variant set and returns its path. One side and 80 tracks
    // fit all three Macintosh rows, OAD34V having a single side. The variant is part of the file
    // name, so a repeated call rewrites the same file.
    std::string disk_of_variant(u32 variant)
    {
        floppy_image image(80, 1, fi::FORM_3_5IN);
        image.set_variant(variant);
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        std::string const path = tmp("v" + std::to_string(variant) + ".tfa");
        write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        return path;
    }

    std::vector<std::string> m_tags;
    std::unique_ptr<rig_configuration> m_rig;
    std::unique_ptr<test_machine> m_machine;
};

TEST_F(FloppyTypes, EveryTypeAndItsCharacteristics)
{
    start_all();
    for (std::size_t i = 0; i < TYPES.size(); ++i)
    {
        type_row const &r = TYPES[i];
        floppy_image_device &d = drive(i);
        SCOPED_TRACE(d.shortname());
        EXPECT_EQ(&r.type, &d.type());
        EXPECT_EQ(r.form_factor, d.get_form_factor());
        EXPECT_EQ(r.tracks, d.get_tracks());
        EXPECT_EQ(r.sides, d.get_sides());
        EXPECT_EQ(attotime(0, r.rev_attos), d.rev_time());
        EXPECT_EQ(r.variants, d.variants());
        EXPECT_STREQ(r.interface, d.image_interface());
        EXPECT_EQ(r.always_on, d.motor_always_on());
        EXPECT_EQ(r.dskchg_cleared, d.dskchg_cleared_at_insertion());
        bool const vtech = &r.type == &FLOPPY_525_VTECH;
        // 16 microseconds for all rows but FLOPPY_525_VTECH, the 85 rpm drive, which gets four
        // times as long.
        EXPECT_EQ(attotime(0, (vtech ? 64 : 16) * ATTOSECONDS_PER_MICROSECOND), d.silence_limit());
        EXPECT_EQ(&r.type == &ALPS_3255190X ? 34 : 0, d.get_cyl());
        EXPECT_STREQ("floppydisk", d.image_type_name());
        EXPECT_STREQ("flop", d.image_brief_type_name());
        EXPECT_TRUE(d.is_readable() && d.is_writeable() && d.is_creatable());
        EXPECT_FALSE(d.is_reset_on_load());
        EXPECT_EQ(int(i), d.drive_number());
    }
    // A turn is 200,000,000 positions: 85 / 60 of a turn per second gives 283,333,333.33. The
    // speed has to come from the rpm itself, as dividing by the rounded RPM85 would give about
    // 283,333,326, far outside the tolerance.
    EXPECT_NEAR(283'333'333.33, drive(8).angular_speed(), 0.01);
    EXPECT_NEAR(1'313'333'333.33, drive(33).angular_speed(), 0.01);

    // is_2m: oa_d34v never, mfd51w always, mfd75w only with a double-density disk.
    struct disk_row
    {
        u32 variant; // 0: no disk
        bool oad34v, mfd51w, mfd75w;
    };
    for (disk_row r : {disk_row{0, false, true, false}, disk_row{fi::DSHD, false, true, false},
                       disk_row{fi::DSDD, false, true, true}, disk_row{fi::SSDD, false, true, true},
                       disk_row{fi::SSSD, false, true, false}})
    {
        bool got[3];
        for (int k = 0; k < 3; ++k)
        {
            auto &mac = dynamic_cast<mac_floppy_device &>(drive(33 + k));
            if (r.variant)
            {
                ASSERT_EQ(image_init_result::PASS, mac.load(disk_of_variant(r.variant)));
            }
            got[k] = mac.is_2m();
            // Empties the drive for the next row; it also runs when the row has no disk.
            mac.unload();
        }
        EXPECT_EQ(r.oad34v, got[0]) << r.variant;
        EXPECT_EQ(r.mfd51w, got[1]) << r.variant;
        EXPECT_EQ(r.mfd75w, got[2]) << r.variant;
    }
}

// Each golden line is a short name, a tab and a full name, in the order of registration. The list
// holds 38 entries, two more than TYPES, as it takes everything registered from that source.
TEST_F(FloppyTypes, RegistryOrderAndNamesMatchTheGoldenFile)
{
    std::ifstream golden(std::string(ZELK_SOURCE_DIR) + "/tests/devices/imagedev/floppy_types.golden");
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        expected.push_back(line);
    // A file that cannot be opened yields no lines and stops the test here, before the comparison.
    ASSERT_EQ(38u, expected.size());
    std::vector<std::string> got;
    for (auto const &type : registered_device_types)
        if (std::string_view(type.source()) == "src/devices/imagedev/floppy")
            got.push_back(std::string(type.shortname()) + "\t" + type.fullname());
    EXPECT_EQ(expected, got);
    EXPECT_STREQ("src/devices/imagedev/floppy", FLOPPY_35_HD.source());
}

// One mfd75w drive on connector 0, operated through its register interface: command() strobes a
// register and status() reads one. Both leave their selection on the lines, and command() leaves
// the strobe high, which matters to tests that write the lines directly.
class FloppyMac : public TempDirTest
{
protected:
    void SetUp() override
    {
        m_machine = std::make_unique<test_machine>(driver_flopmac, [](emu_options &o)
                                                   { o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE); });
        m_machine->start_and_reset();
    }
    mac_floppy_device &mac()
    {
        return dynamic_cast<mac_floppy_device &>(*m_machine->device<floppy_connector>("0").get_device());
    }
    // A command: select the register with the strobe low, then raise it.
    void command(int reg)
    {
        // A register number has four bits: bit 3 goes out on the head-select line and bits 0 to 2
        // on the phases, whose own value 8 is the strobe. For 13 that is head select 1, phases 5,
        // then phases 13; the last write raises the strobe and runs the command.
        mac().actual_ss_w(reg >> 3);
        mac().seek_phase_w(reg & 7);
        mac().seek_phase_w((reg & 7) | 8);
    }
    int status(int reg)
    {
        mac().actual_ss_w(reg >> 3);
        mac().seek_phase_w(reg & 7);
        // The strobe stays low, so selecting runs nothing; the status bit comes back on the
        // write-protect line.
        return mac().wpt_r();
    }
    std::string load_disk()
    {
        floppy_image image(80, 2, fi::FORM_3_5IN);
        image.set_variant(fi::DSDD);
        image.get_buffer(0, 0) = {1000};
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        std::string const path = tmp("mac.tfa");
        write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        // EXPECT rather than ASSERT, since an ASSERT can only be used in a function that returns
        // void.
        EXPECT_EQ(image_init_result::PASS, mac().load(path));
        return path;
    }
    attotime now() { return m_machine->machine().time(); }
    std::unique_ptr<test_machine> m_machine;
};

TEST_F(FloppyMac, CommandsOnTheRisingStrobe)
{
    mac_floppy_device &m = mac();
    load_disk();
    EXPECT_TRUE(m.mfm_mode()) << "MFM after reset on a drive that has it";
    command(13);
    EXPECT_FALSE(m.mfm_mode());
    EXPECT_EQ(attotime(0, 152'284'264'564'514'176), m.rev_time()) << "GCR speed of cylinder 0";

    // Register 1 with the strobe already high: nothing; low then high: one step.
    m.actual_ss_w(0);
    // The strobe is still high from command(13), so neither write is a rising edge and the
    // cylinder stays 0.
    m.seek_phase_w(8);
    m.seek_phase_w(1 | 8);
    EXPECT_EQ(0, m.get_cyl());
    m.seek_phase_w(1);
    m.seek_phase_w(1 | 8);
    EXPECT_EQ(1, m.get_cyl());
    EXPECT_EQ(1, m.reg());

    // From cylinder 15 to 16 in GCR mode: 394 to 429 rpm.
    for (int i = 1; i < 15; ++i)
        command(1);
    EXPECT_EQ(15, m.get_cyl());
    EXPECT_EQ(attotime(0, 152'284'264'564'514'176), m.rev_time());
    command(1);
    EXPECT_EQ(16, m.get_cyl());
    EXPECT_EQ(attotime(0, 139'860'138'297'080'992), m.rev_time());
    EXPECT_NEAR(1'430'000'000.0, m.angular_speed(), 1e-3);
    for (int i = 16; i < 64; ++i)
        command(1);
    EXPECT_EQ(attotime(0, 101'694'911'718'368'528), m.rev_time()) << "590 rpm from cylinder 64";
    // Register 4 turns the direction round, so the step goes from 64 back to 63, where the time is
    // that of 525 rpm.
    command(4);
    command(1);
    EXPECT_EQ(63, m.get_cyl());
    EXPECT_EQ(attotime(0, 114'285'714'924'335'472), m.rev_time());

    // Phases value 9 with the head-select line high: register 9 strobed, MFM on, one line.
    m.seek_phase_w(1);
    m_machine->clear_log();
    // The two eights differ: here head select adds 8 to the 1 on the phases and makes register 9,
    // while the 8 in the phases value 9 below is the strobe.
    m.actual_ss_w(1);
    m.seek_phase_w(9);
    EXPECT_EQ(9, m.reg());
    EXPECT_TRUE(m.mfm_mode());
    ASSERT_EQ(1u, m_machine->log().size());
    EXPECT_EQ("[:0:mfd75w] cmd mfm on\n", m_machine->log()[0]);
    EXPECT_EQ(attotime(0, 100'000'001'490'116'112), m.rev_time()) << "600 rpm with a double-density disk";

    m_machine->clear_log();
    command(5);
    command(10 | 0);
    ASSERT_EQ(2u, m_machine->log().size());
    EXPECT_EQ("[:0:mfd75w] cmd reg 5 StepOff\n", m_machine->log()[0]);
    EXPECT_EQ("[:0:mfd75w] cmd reg a -\n", m_machine->log()[1]);
}

TEST_F(FloppyMac, SavesItsRegisterAfterTheDrive)
{
    std::vector<saved_layout> const items = device_saved_layout(m_machine->machine(), mac());
    ASSERT_GE(items.size(), 2u);
    // phases is the last item of the base drive's list, as ListsStreamsAndState shows; the two
    // after it are the ones this drive adds.
    EXPECT_EQ("phases", items[items.size() - 3].name);
    EXPECT_EQ((saved_layout{"m_reg", 1, 1}), items[items.size() - 2]);
    EXPECT_EQ("m_strb", items.back().name);
}

TEST_F(FloppyMac, MotorAndStatus)
{
    mac_floppy_device &m = mac();
    load_disk();
    // The motor line is active low, so 0 would start an ordinary drive; here command(2) does it.
    m.mon_w(0);
    EXPECT_EQ(1, m.mon_r()) << "the generic motor line is ignored";
    EXPECT_EQ(1, status(2)) << "motor off";
    command(2);
    EXPECT_EQ(0, m.mon_r());
    EXPECT_EQ(0, status(2));
    m_machine->run_until(now() + attotime::from_msec(50));

    // The tachometer: 1 for the first 20,000 positions of each 3,333,334.
    // Sampled every 5,000 positions over a revolution: 4 samples in each of 60 pulses.
    int ones = 0, rises = 0, previous = 0;
    // One step is 5,000 of the 200,000,000 positions in a turn, so a turn gives 40,000 readings at
    // any speed.
    attotime const step = attotime::from_double(5000.0 / m.angular_speed());
    attotime const end = now() + m.rev_time();
    // Time has to move before each reading, as the pulse depends on the disk's angle. ones counts
    // the readings of 1, rises the changes from 0 to 1, which are the pulses.
    for (attotime t = now(); t < end; t += step)
    {
        m_machine->run_until(t);
        int const v = status(11);
        ones += v;
        rises += v && !previous;
        previous = v;
    }
    // The turn need not begin at the edge of a pulse, so a pulse may be split or partly missed at
    // the ends.
    EXPECT_NEAR(60, rises, 1);
    EXPECT_NEAR(240, ones, 8);

    // The sense differs by register: 5, 6 and 15 read 1 when the condition holds, 8 and 10 read 0.
    EXPECT_EQ(1, status(5)) << "MFM capable";
    EXPECT_EQ(1, status(6)) << "two sides";
    EXPECT_EQ(0, status(8)) << "a disk";
    EXPECT_EQ(1, status(9)) << "not protected";
    EXPECT_EQ(0, status(10)) << "cylinder 0";
    EXPECT_EQ(1, status(15)) << "2M with a double-density disk";

    // tfsel 0 stops the motor as the base drive's motor-off does.
    m.tfsel_w(1);
    EXPECT_EQ(0, m.mon_r());
    m.tfsel_w(0);
    EXPECT_EQ(1, m.mon_r());
    EXPECT_TRUE(m.ready_r());
    EXPECT_EQ(0, status(11));

    command(12);
    EXPECT_EQ(1, m.dskchg_r());
    // Eject comes last, since checks above need the disk; register 8 then changes from 0 to 1.
    command(7);
    EXPECT_EQ(nullptr, m.disk()) << "eject";
    EXPECT_EQ(1, status(8));
}

} // namespace
