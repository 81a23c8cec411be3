// Snapshots, the snapname search, movie recordings, burn-in images and effect overlays, judged
// by outside tools: pngcheck, PIL, ImageMagick, ffprobe and ffmpeg, sha256sum.
#include "emu/video.h"

#include "emu/dipalette.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/recording.h"
#include "emu/render/render.h"
#include "emu/render/rendersw.h"
#include "emu/screen.h"

#include "lib/util/corestr.h"
#include "lib/osdcore/osdfile.h"

#include "tests/support/imagedevices.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using zelk::test::configured;
using zelk::test::output_capture;
using zelk::test::pinned_timezone;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_recorder_device;
using zelk::test::screen_system;
using zelk::test::shell_quote;
using zelk::test::temp_folder;
using zelk::test::video_access;

// A decoded picture: its size, PIL's mode and its pixels as RGB bytes.
struct picture
{
    // A failed decode leaves both sizes at 0 and the pixels empty.
    int width = 0;
    int height = 0;
    std::string mode;
    std::string rgb;
};

// Runs a Python script that prints one line with width, height and mode and then the raw RGB
// bytes. The mode is read before the transform, so it is the file's own even when the transform
// converts the image. The transform is inserted as Python source working on "im" and must end with
// a line break.
picture decode(std::string const &path, std::string const &transform = "")
{
    std::string const script = "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nmode=im.mode\n" +
                               transform +
                               "sys.stdout.write('%d %d %s\\n'%(im.size[0],im.size[1],mode))\nsys.stdout.flush()\n"
                               "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n";
    auto const r = run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " + shell_quote(path));
    picture result;
    // Only the first line break ends the header. Pixel bytes can have the same value, so the rest
    // is taken as it is.
    std::size_t const eol = r.out.find('\n');
    if (r.status != 0 || eol == std::string::npos)
        return result;
    char mode[16] = "";
    // The width of 15 leaves room for the terminator in the 16-byte buffer.
    std::sscanf(r.out.c_str(), "%d %d %15s", &result.width, &result.height, mode);
    result.mode = mode;
    result.rgb = r.out.substr(eol + 1);
    return result;
}

// Drops the top byte and gives red, green and blue in the order that PIL's RGB mode uses, so the
// strings can be compared directly.
std::string rgb_of(u32 pixel)
{
    return {char((pixel >> 16) & 0xff), char((pixel >> 8) & 0xff), char(pixel & 0xff)};
}

// Stops at the first tool that is not there. Callers return at once on false, before they build a
// machine.
bool tools_present()
{
    for (char const *tool : {"pngcheck", "identify-im6.q16", "convert-im6.q16", "ffprobe", "ffmpeg", "sha256sum"})
    {
        if (!zelk::test::require_tool(tool))
            return false;
    }
    return true;
}

std::function<void(emu_options &)> options_with(std::vector<std::pair<char const *, std::string>> values)
{
    // The values are copied into the function because it runs later, when the machine's options
    // are set up. The names are kept as bare pointers and have to outlive it, as string literals
    // do.
    return [values](emu_options &o)
    {
        for (auto const &[name, value] : values)
            o.set_value(name, value, OPTION_PRIORITY_CMDLINE);
    };
}

screen_machine::settings settings_with(std::vector<std::pair<char const *, std::string>> values,
                                       std::function<void(machine_config &, device_t &)> configure = nullptr)
{
    screen_machine::settings how;
    how.options = options_with(std::move(values));
    how.configure = std::move(configure);
    return how;
}

std::vector<std::string> files_in(fs::path const &folder)
{
    std::vector<std::string> names;
    // A folder that was never created gives an empty list, so a test for "nothing written" needs
    // no special case.
    if (fs::exists(folder))
    {
        for (auto const &entry : fs::recursive_directory_iterator(folder))
        {
            if (entry.is_regular_file())
                names.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    // Directory iteration has no fixed order; sorting makes the list comparable and lets tests
    // pick entries by position.
    std::sort(names.begin(), names.end());
    return names;
}

//-------------------------------------------------------------------------------------------------
// Snapshots
//-------------------------------------------------------------------------------------------------

TEST(Snapshot, NativeScreenPicturePassesPngcheckAndMatchesTheScreen)
{
    if (!tools_present())
        return;
    // At one picture pixel per screen pixel there is nothing to interpolate, so both settings must
    // give the same bytes.
    for (char const *bilinear : {"0", "1"})
    {
        temp_folder snaps;
        screen_machine rig(
            screen_system::RASTER384,
            settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}, {"snapbilinear", bilinear}}));
        rig.run_frames(2);
        // Created after the frames have run, so it collects only what the snapshots report.
        output_capture capture;
        rig.video().save_active_screen_snapshots();
        // The second call must move on to 0001.png and leave the first picture alone.
        rig.video().save_active_screen_snapshots();
        EXPECT_EQ(capture.errors(), "");
        std::string const system = rig.machine().basename();
        ASSERT_EQ(files_in(snaps.path()), (std::vector<std::string>{system + "/0000.png", system + "/0001.png"}));

        std::string const png = snaps / (system + "/0000.png");
        auto const check = run_command("pngcheck -vt " + shell_quote(png));
        EXPECT_EQ(check.status, 0) << check.out;
        // With -t, pngcheck prints each text entry as a keyword line followed by the text indented
        // by four spaces, and the search string copies that layout.
        EXPECT_NE(check.out.find("keyword: Software\n    " + video_manager::software_text() + "\n"), std::string::npos)
            << check.out;
        EXPECT_NE(video_manager::software_text().find("ZELK "), std::string::npos);
        EXPECT_NE(check.out.find("keyword: System\n    " + rig.video().system_text() + "\n"), std::string::npos)
            << check.out;

        // The visible area (384 x 224 from line 16) at one pixel per screen pixel.
        picture const shot = decode(png);
        ASSERT_EQ(shot.width, 384);
        ASSERT_EQ(shot.height, 224);
        EXPECT_EQ(shot.mode, "RGB");
        std::string expected;
        for (int y = 16; y < 240; ++y)
            for (int x = 0; x < 384; ++x)
                expected += rgb_of(screen_recorder_device::rgb_pattern(x, y));
        // Compared inside EXPECT_TRUE so that a failure does not print the 384 x 224 x 3 = 258048
        // bytes of each string.
        EXPECT_TRUE(shot.rgb == expected) << "bilinear " << bilinear;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve far more address space than any limit here would leave.
TEST(Snapshot, AllocationRefusedUnderAnAddressSpaceLimit)
{
    temp_folder snaps;
    screen_machine rig(screen_system::RASTER384,
                       settings_with({{"snapshot_directory", snaps.str()}, {"snapsize", "60000x60000"}}));
    rig.run_frames(1);
    // What the process maps now, and 1 GiB more: far below the 14.4 GB bitmap.
    std::ifstream status("/proc/self/status");
    // The VmSize line counts in kB. substr(7) cuts off the label, and stoull skips the blanks and
    // stops before the unit, so "VmSize: 204800 kB" becomes 209715200 bytes.
    std::string line;
    unsigned long long mapped = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            mapped = std::stoull(line.substr(7)) * 1024;
    ASSERT_NE(mapped, 0u);
    // Keeps the limit that the process started with; it is put back at the end of the block,
    // before the expectations run and other tests follow.
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    output_capture capture;
    std::vector<u32> buffer(1);
    // Starts as true so that the test also fails when the pixels() call below is skipped.
    bool answered = true;
    {
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without privileges.
        rlimit limited = old;
        limited.rlim_cur = rlim_t(mapped + (1ull << 30));
        ::setrlimit(RLIMIT_AS, &limited);
        rig.video().save_active_screen_snapshots();
        // Only once the bitmap is known to be refused: the buffer is a token one.
        if (capture.errors().find("generic:12 ") != std::string::npos)
            answered = rig.video().pixels(buffer.data(), std::size_t(60000) * 60000);
        ::setrlimit(RLIMIT_AS, &old);
    }
    // 12 is ENOMEM in the generic category, and the message text is taken from the library because
    // its wording depends on the platform.
    EXPECT_EQ(capture.errors(), "Error generating PNG for snapshot (generic:12 " +
                                    std::make_error_condition(std::errc::not_enough_memory).message() + ")\n");
    EXPECT_FALSE(answered) << "nothing drawn into an empty bitmap";
}
#endif

TEST(Snapshot, ScaledPictureEqualsNearestResizeAndSmallerKeepsNoStalePixel)
{
    if (!tools_present())
        return;
    temp_folder snaps;
    // The text after the second number is ignored, so this size is read as 640 x 480.
    screen_machine rig(screen_system::RASTER384, settings_with({{"snapshot_directory", snaps.str()},
                                                                {"snapview", "native"},
                                                                {"snapsize", "640x480junk"},
                                                                {"snapbilinear", "0"}}));
    rig.run_frames(1);
    s32 width, height;
    rig.video().compute_snapshot_size(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    rig.video().save_active_screen_snapshots();

    // The native picture, resized by PIL.
    temp_folder native_snaps;
    // A second machine without a snapsize gives the 384 x 224 picture, which PIL then enlarges as
    // the reference. With snapbilinear off, the scaled snapshot has to pick the same nearest
    // pixels.
    screen_machine native(screen_system::RASTER384,
                          settings_with({{"snapshot_directory", native_snaps.str()}, {"snapview", "native"}}));
    native.run_frames(1);
    native.video().save_active_screen_snapshots();
    std::string const system = rig.machine().basename();
    picture const scaled = decode(snaps / (system + "/0000.png"));
    picture const reference =
        decode(native_snaps / (system + "/0000.png"), "im=im.resize((640, 480), Image.NEAREST)\n");
    ASSERT_EQ(scaled.width, 640);
    ASSERT_EQ(scaled.height, 480);
    EXPECT_TRUE(scaled.rgb == reference.rgb);

    // A smaller picture after a larger one, in the same bitmap: every pixel is the new one's.
    {
        screen_machine shrinking(screen_system::RASTER384, settings_with({{"snapbilinear", "0"}}));
        shrinking.run_frames(1);
        // The first call needs 384 x 224 pixels and leaves a full picture behind in the shared
        // bitmap, which the smaller one must not let through.
        std::vector<u32> big(384 * 224);
        ASSERT_TRUE(shrinking.video().pixels(big.data(), big.size()));
        shrinking.screen().set_visible_area(0, 99, 16, 115);
        shrinking.run_frames(2);
        s32 w, h;
        shrinking.video().compute_snapshot_size(w, h);
        ASSERT_EQ(w, 100);
        ASSERT_EQ(h, 100);
        std::vector<u32> small(100 * 100);
        ASSERT_TRUE(shrinking.video().pixels(small.data(), small.size()));
        // Counting the differences gives one failure with a number in place of up to 10000
        // messages.
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                wrong += (small[std::size_t(y * 100 + x)] & 0xffffff) !=
                         (screen_recorder_device::rgb_pattern(x, y + 16) & 0xffffff);
        EXPECT_EQ(wrong, 0);
    }
    // A negative or zero size, a lone width and text without numbers all fall back to the screen's
    // own 384 x 224.
    for (char const *size : {"-5x10", "0x480", "640", "x", "auto"})
    {
        temp_folder other;
        screen_machine automatic(screen_system::RASTER384,
                                 settings_with({{"snapshot_directory", other.str()}, {"snapsize", size}}));
        s32 w, h;
        automatic.video().compute_snapshot_size(w, h);
        EXPECT_EQ(w, 384) << size;
        EXPECT_EQ(h, 224) << size;
    }
}

TEST(Snapshot, IndexedScreenWritesTheAdjustedColours)
{
    if (!tools_present())
        return;
    temp_folder snaps;
    screen_machine rig(screen_system::IND16, settings_with({{"snapshot_directory", snaps.str()}}));
    auto &palette = rig.rig().device<device_palette_interface>("palette");
    // The blue part wraps at 256: pen 100 becomes red 100, green 155 and blue 300 - 256 = 44.
    for (int pen = 0; pen < 256; ++pen)
        palette.set_pen_color(pen, rgb_t(u8(pen), u8(255 - pen), u8(pen * 3)));
    rig.run_frames(2);
    rig.video().save_active_screen_snapshots();
    std::string const png = snaps / (rig.machine().basename() + "/0000.png");
    auto const check = run_command("pngcheck -v " + shell_quote(png));
    // The file must hold true colour rather than palette indexes, although the screen itself is
    // indexed.
    EXPECT_NE(check.out.find("24-bit RGB"), std::string::npos) << check.out;

    picture const shot = decode(png);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    // The expected colours come from the palette's adjusted table and not from the values set
    // above, so a snapshot that skipped the adjustment would differ as soon as there is one.
    rgb_t const *const adjusted = palette.palette()->adjusted_colors();
    std::string expected;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            expected += rgb_of(adjusted[screen_recorder_device::pen_pattern(x, y)]);
    EXPECT_TRUE(shot.rgb == expected);
}

TEST(Snapshot, RotatedSystemMatchesImageMagicksRotation)
{
    if (!tools_present())
        return;
    temp_folder snaps;
    // The DUAL screens are 320 x 240; a ROT270 system record turns them.
    screen_machine::settings how = settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}});
    // A copy, so the added rotation flag does not reach other tests. The settings keep only a
    // pointer to it; it is declared before the machine and therefore outlives it.
    game_driver rotated = driver_rigplain;
    rotated.flags = machine_flags::type(u32(rotated.flags) | ROT270);
    how.system = &rotated;
    screen_machine rig(screen_system::DUAL, how);
    rig.run_frames(1);
    rig.video().save_active_screen_snapshots();
    std::string const dir = snaps / rig.machine().basename();
    ASSERT_TRUE(fs::exists(dir + "/0000.png"));

    // The unturned picture, as the pattern gives it.
    std::string raw;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            raw += rgb_of(screen_recorder_device::rgb_pattern(x, y));
    zelk::test::write_file(dir + "/pic.rgb", raw);
    // Raw RGB data has no header, so size and depth are given on the command line. ImageMagick
    // turns clockwise, and 270 degrees make a 240 x 320 picture.
    ASSERT_EQ(run_command("convert-im6.q16 -size 320x240 -depth 8 rgb:" + shell_quote(dir + "/pic.rgb") +
                          " -rotate 270 " + shell_quote(dir + "/turned.png"))
                  .status,
              0);
    picture const shot = decode(dir + "/0000.png");
    EXPECT_EQ(shot.width, 240);
    EXPECT_EQ(shot.height, 320);
    // The AE metric is the number of differing pixels. The tool prints it on the error stream,
    // which is why that is redirected, and "null:" discards the difference image.
    auto const compare = run_command("compare-im6.q16 -metric AE " + shell_quote(dir + "/0000.png") + " " +
                                     shell_quote(dir + "/turned.png") + " null: 2>&1");
    EXPECT_EQ(compare.out, "0");
}

TEST(Snapshot, NativeDualScreensWriteOnlyShownScreensButTheFinalSnapshotWritesBoth)
{
    temp_folder snaps;
    // seconds_to_run makes the machine end by itself after one emulated second, and the final
    // snapshot is taken at that point.
    screen_machine rig(
        screen_system::DUAL,
        settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}, {"seconds_to_run", "1"}}));
    std::string const system = rig.machine().basename();
    rig.run_frames(1);
    rig.video().save_active_screen_snapshots();
    EXPECT_EQ(files_in(snaps.path()), (std::vector<std::string>{system + "/0000.png", system + "/0001.png"}));

    // Every host target shows the first screen alone.
    for (render_target *target : rig.host().targets())
        target->set_view(0);
    // Without this the file count below could be right for the wrong reason: the second screen
    // must really be out of sight.
    ASSERT_FALSE(rig.render().is_live(rig.screen("screen2")));
    rig.video().save_active_screen_snapshots();
    // The two files from before and one for the screen still shown.
    EXPECT_EQ(files_in(snaps.path()).size(), 3u);

    while (!rig.machine().exit_pending())
        rig.run_frames(1);
    // The final snapshot adds both screens, hidden or not: 3 + 2 = 5.
    EXPECT_EQ(files_in(snaps.path()).size(), 5u);
}

TEST(Snapshot, NativeWithoutScreensTakesTheViewFormAndPixelsCheckTheCount)
{
    temp_folder snaps;
    screen_machine rig(screen_system::NONE,
                       settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}}));
    // The option asks for native snapshots, but without a screen the view is drawn instead, at 640
    // x 480.
    EXPECT_FALSE(rig.video().snap_native());
    // With no screen to set the pace of frame updates, this timer has to exist.
    EXPECT_NE(rig.video_state().screenless_timer(), nullptr);
    s32 width, height;
    rig.video().compute_snapshot_size(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // A marker value: a refused call must leave it untouched, and a successful one must replace it
    // with black.
    std::vector<u32> buffer(640 * 480, 0x12345678u);
    // One pixel short of 640 x 480, which must be refused before anything is drawn.
    EXPECT_FALSE(rig.video().pixels(buffer.data(), buffer.size() - 1));
    EXPECT_EQ(buffer[0], 0x12345678u);
    EXPECT_TRUE(rig.video().pixels(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer[0] & 0xffffffu, 0u);
}

//-------------------------------------------------------------------------------------------------
// open_next
//-------------------------------------------------------------------------------------------------

std::time_t fixed_clock()
{
    return 1676468701; // 2023-02-15 13:45:01 UTC
}

std::time_t far_clock()
{
    // The first number is the start of the year 10000 in UTC. Forty days later January's 31 days
    // are over and 9 more have passed since February 1.
    return 253402300800 + 86400 * 40; // 10000-02-10
}

// The path that create_in_hook() creates at its next call. It is a global because the hook is a
// plain function and has no other way to learn it.
std::string s_hooked_file;
void create_in_hook(std::string const &name)
{
    (void)name;
    if (!s_hooked_file.empty())
        zelk::test::write_file(s_hooked_file, "someone else's");
    // Cleared so that only the first probe meets a sudden file; the search's next attempt goes
    // undisturbed.
    s_hooked_file.clear();
}

// Puts the clock and the hook back to their defaults on scope exit, which also covers a test that
// an ASSERT ends early.
struct clock_guard
{
    explicit clock_guard(video_manager::wall_clock clock) { video_manager::set_wall_clock(clock); }
    ~clock_guard()
    {
        video_manager::set_wall_clock(nullptr);
        video_manager::set_open_next_hook(nullptr);
    }
};

TEST(OpenNext, NamesFromThePattern)
{
    if (!tools_present())
        return;
    // %t is written in local time, so the zone is pinned to make the fixed clock read 13:45:01 on
    // any host.
    pinned_timezone const utc("UTC");
    clock_guard const clock(&fixed_clock);
    struct name_case
    {
        char const *snapname;
        std::vector<char const *> existing;
        char const *expected; // "%g" stands for the system's name
    };
    // With 0000 and 0002 present the search takes the first gap, 0001. Both %i in one name get the
    // same number. A name with only %t cannot move on, so an existing file of that second is
    // replaced. No image is mounted here, so the patterns with %d fall back to the system folder
    // with a number.
    name_case const cases[] = {
        {"%g/%i.png", {}, "%g/0000.png"},
        {"%g/%i.PNG", {}, "%g/0000.PNG"},
        {"", {}, "%g/0000.png"},
        {"%d_cart/%i", {}, "%g/0000.png"},
        {"%d_a%d_b", {}, "%g/0000.png"},
        {"shots/%t", {}, "shots/20230215_134501.png"},
        {"shots/%t", {"shots/20230215_134501.png"}, "shots/20230215_134501.png"},
        {"%g/%i", {"%g/0000.png", "%g/0001.png", "%g/0002.png"}, "%g/0003.png"},
        {"%g/%i", {"%g/0000.png", "%g/0002.png"}, "%g/0001.png"},
        {"x/%i_%i", {"x/0000_0000.png"}, "x/0001_0001.png"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.snapname);
        temp_folder snaps;
        screen_machine rig(screen_system::RASTER384,
                           settings_with({{"snapshot_directory", snaps.str()}, {"snapname", c.snapname}}));
        std::string const system = rig.machine().basename();
        auto const expand = [&system](std::string name)
        {
            strreplace(name, "%g", system);
            return name;
        };
        std::vector<std::string> sums;
        // Each existing file gets contents of its own, and its checksum is taken before the
        // search, so any change to it can be seen afterwards.
        for (char const *name : c.existing)
        {
            fs::create_directories(fs::path(snaps / expand(name)).parent_path());
            zelk::test::write_file(snaps / expand(name), std::string("old ") + name);
            sums.push_back(run_command("sha256sum " + shell_quote(snaps / expand(name))).out);
        }
        emu_file file(snaps.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        std::error_condition const err = rig.video().open_next(file, "png");
        ASSERT_FALSE(err) << err.message();
        EXPECT_EQ(std::string(file.fullpath()), snaps / expand(c.expected));
        // The search must hand the file object back with the flags it was created with, whatever
        // it used for probing.
        EXPECT_EQ(file.openflags(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        file.close();
        // Probes never touch an existing file; a fixed name is replaced (the same second).
        for (std::size_t i = 0; i < c.existing.size(); ++i)
        {
            // The expected name is left out because, where it existed before, it has just been
            // replaced.
            if (expand(c.existing[i]) != expand(c.expected))
            {
                EXPECT_EQ(run_command("sha256sum " + shell_quote(snaps / expand(c.existing[i]))).out, sums[i]);
            }
        }
    }
}

// The base name of the mounted image names the folder, taken literally.
TEST(OpenNext, ImageBaseNames)
{
    // The second name contains a placeholder. Its folder must be called "100%i" and not "1000000",
    // so the image name has to be inserted without being expanded again.
    for (char const *image : {"game.bin", "100%i.bin"})
    {
        SCOPED_TRACE(image);
        temp_folder snaps;
        zelk::test::write_file(snaps / image, "cartridge");
        screen_machine rig(screen_system::RASTER384,
                           settings_with({{"snapshot_directory", snaps.str()}, {"snapname", "%d_cart/%i"}},
                                         [](machine_config &config, device_t &)
                                         {
                                             // The brief name "cart" is what the "cart" in %d_cart
                                             // refers to, and the check before loading makes sure
                                             // that the device answers to it.
                                             dynamic_cast<zelk::test::test_image_device &>(
                                                 *config.device_add("cart", TEST_IMAGE_DEVICE, 0))
                                                 .set_names("cartridge", "cart");
                                         }));
        device_interface_enumerator<device_image_interface> images(rig.machine().root_device());
        ASSERT_EQ(images.count(), 1);
        device_image_interface &cart = *images.first();
        ASSERT_EQ(cart.brief_instance_name(), "cart");
        ASSERT_EQ(cart.load(snaps / image), image_init_result::PASS);
        emu_file file(snaps.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        ASSERT_FALSE(rig.video().open_next(file, "png"));
        // The folder is the file name up to its last dot: "game.bin" gives "game".
        std::string const folder = std::string(image).substr(0, std::string(image).rfind('.'));
        EXPECT_EQ(std::string(file.fullpath()), snaps / (folder + "/0000.png"));
    }
}

TEST(OpenNext, RulingsOfTheSearch)
{
    pinned_timezone const utc("UTC");
    clock_guard const clock(&far_clock);
    temp_folder snaps;
    screen_machine rig(screen_system::RASTER384,
                       settings_with({{"snapshot_directory", snaps.str()}, {"snapname", "%t"}}));
    std::string const system = rig.machine().basename();
    {
        emu_file file(snaps.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        ASSERT_FALSE(rig.video().open_next(file, "png"));
        // A year of five digits must come out whole: 10000, 02, 10.
        EXPECT_EQ(fs::path(file.fullpath()).filename().string(), "100000210_000000.png");
    }

    // A file created between the probe and the open is left alone; the next index is taken.
    rig.machine().options().set_value("snapname", "%g/%i", OPTION_PRIORITY_CMDLINE);
    fs::create_directories(snaps / system);
    // Set before the hook is installed, as the hook does nothing without a path. The folder has to
    // exist already, because the hook only writes the file.
    s_hooked_file = snaps / (system + "/0000.png");
    video_manager::set_open_next_hook(&create_in_hook);
    {
        emu_file file(snaps.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        ASSERT_FALSE(rig.video().open_next(file, "png"));
        EXPECT_EQ(std::string(file.fullpath()), snaps / (system + "/0001.png"));
    }
    video_manager::set_open_next_hook(nullptr);
    EXPECT_EQ(zelk::test::read_file(snaps / (system + "/0000.png")), "someone else's");

    // A file where the system's folder belongs ends the search at once.
    temp_folder blocked;
    // A plain file under the system's name makes every numbered path below it impossible, so
    // trying further numbers could go on without end.
    zelk::test::write_file(blocked / system, "not a folder");
    rig.machine().options().set_value("snapshot_directory", blocked.str(), OPTION_PRIORITY_CMDLINE);
    {
        emu_file file(blocked.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        EXPECT_EQ(rig.video().open_next(file, "png"), std::errc::not_a_directory);
    }
    output_capture capture;
    rig.video().save_active_screen_snapshots();
    // rfind() with position 0 tests for a prefix. 20 is ENOTDIR in the generic category, and the
    // message after it is left open.
    EXPECT_EQ(capture.errors().rfind("Error creating snapshot, generic:20 ", 0), 0u) << capture.errors();
}

//-------------------------------------------------------------------------------------------------
// Movies
//-------------------------------------------------------------------------------------------------

struct stream_info
{
    // The compact output of ffprobe, one line per stream with its fields joined by bars. A search
    // for several fields must therefore keep the order in which ffprobe prints them.
    std::string text;
    bool has(std::string const &field) const { return text.find(field) != std::string::npos; }
};

// With -count_frames the tool reads the whole stream, so nb_read_frames is the number of frames
// really present and not a claim in the file's header.
stream_info probe(std::string const &path)
{
    auto const r = run_command("ffprobe -v error -count_frames -show_entries "
                               "stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels "
                               "-of compact " +
                               shell_quote(path));
    return {r.out};
}

TEST(Movie, AviOnTheMovieClockWithTheSoundMix)
{
    if (!tools_present())
        return;
    temp_folder snaps;
    screen_machine rig(screen_system::RASTER384,
                       settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}}));
    rig.run_frames(1);
    video_access video(rig.video());
    output_capture capture;
    rig.video().begin_recording("movie", movie_recording::format::AVI);
    ASSERT_TRUE(rig.video().is_recording());
    movie_recording &recording = *video.recordings().front();
    // A thousand seconds over 60000 is 1/60 second: this movie keeps its own clock instead of
    // following the screen's refresh.
    EXPECT_EQ(recording.frame_period(), attotime(1000, 0) / 60000);

    // The movie clock's frames, from the machine times of the frame updates.
    attotime next = rig.machine().time();
    int predicted = 0;
    // 800 stereo frames are one movie frame's worth of sound, 48000 / 60. The step of 37 wraps
    // within 16 bits and gives a sequence that can be recognised in the finished file.
    std::vector<s16> sound(800 * 2);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = s16(i * 37);
    for (int frame = 0; frame < 120; ++frame)
    {
        rig.run_frames(1);
        // Counts the movie frames that fell due during this screen frame, which can be none or
        // several because the two clocks differ.
        for (attotime const now = rig.machine().time(); next <= now; next += recording.frame_period())
            ++predicted;
        if (frame == 10)
            rig.video().add_sound_to_recording(sound.data(), 800);
    }
    EXPECT_EQ(recording.frame(), predicted);
    rig.video().end_recording();
    EXPECT_EQ(capture.errors(), "");

    std::string const avi = snaps / "movie.avi";
    stream_info const info = probe(avi);
    // The predicted count must match the file's own, so no frame was lost or doubled on the way to
    // disk.
    EXPECT_TRUE(info.has("codec_name=rawvideo|width=384|height=224|r_frame_rate=60/1|nb_read_frames=" +
                         std::to_string(predicted)))
        << info.text;
    EXPECT_TRUE(info.has("codec_name=pcm_s16le|sample_rate=48000|channels=2")) << info.text;
    auto const decoded = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -f null - 2>&1");
    EXPECT_EQ(decoded.status, 0);
    // With only errors enabled, a file that decodes cleanly prints nothing at all.
    EXPECT_EQ(decoded.out, "");

    // The block handed over, left and right interleaved, within the machine's own mix.
    auto const pcm = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -map 0:a -f s16le -");
    std::string const block(reinterpret_cast<char const *>(sound.data()), sound.size() * sizeof(s16));
    std::size_t blocks = 0;
    // Each search resumes behind the last match, so the loop counts separate copies. Exactly one
    // shows that the block was neither dropped, changed nor written twice.
    for (std::size_t at = pcm.out.find(block); at != std::string::npos; at = pcm.out.find(block, at + block.size()))
        ++blocks;
    EXPECT_EQ(blocks, 1u);
    // The machine's own mix fills the rest: 800 stereo frames a movie frame.
    EXPECT_NEAR(double(pcm.out.size()), double(predicted) * 3200.0 + 3200.0, 3200.0);

    // A movie frame is the screen's picture.
    auto const frame = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -vf " +
                                   shell_quote("select=eq(n\\,30)") + " -vframes 1 -f rawvideo -pix_fmt rgb24 -");
    // rgb_pattern() depends on the position alone, so the expected picture is the same whichever
    // frame is extracted.
    std::string picture_rgb;
    for (int y = 16; y < 240; ++y)
        for (int x = 0; x < 384; ++x)
            picture_rgb += rgb_of(screen_recorder_device::rgb_pattern(x, y));
    EXPECT_TRUE(frame.out == picture_rgb);
}

TEST(Movie, AviTimescaleOfTheCv1000ScreenKeepsOneFramePerFrame)
{
    if (!tools_present())
        return;
    // The timescale is the frame rate times 1000: a period of 0.016660002... seconds is 60.024 Hz
    // and gives 60024.
    EXPECT_EQ(movie_recording::avi_timescale(16'660'002'665'600'426), 60024u);
    EXPECT_EQ(movie_recording::avi_timescale(16'666'666'666'666'666), 60000u);
    // A period of 0 has no rate and falls back to 60 Hz. A period of one attosecond would go far
    // beyond 32 bits and is held at the largest value.
    EXPECT_EQ(movie_recording::avi_timescale(0), 60000u);
    EXPECT_EQ(movie_recording::avi_timescale(1), 0xffffffffu);
    // MNG rates are whole numbers and at least 1: a period of two seconds would be half a frame
    // per second, and a rate a little over 59 Hz becomes 59.
    EXPECT_EQ(movie_recording::mng_rate(ATTOSECONDS_PER_SECOND * 2), 1u);
    EXPECT_EQ(movie_recording::mng_rate(16'896'341'725'099'265), 59u);

    temp_folder snaps;
    // Tiny pictures keep a movie of 3000 frames small.
    screen_machine rig(screen_system::CV1000,
                       settings_with({{"snapshot_directory", snaps.str()}, {"snapsize", "32x24"}}));
    rig.run_frames(1);
    rig.video().begin_recording("cv.avi", movie_recording::format::AVI);
    movie_recording &recording = *video_access(rig.video()).recordings().front();
    // Begun at a frame's own time: the first update also writes the frame due then.
    rig.run_frames(1);
    EXPECT_EQ(recording.frame(), 2);
    for (int frame = 1; frame < 3000; ++frame)
    {
        s32 const before = recording.frame();
        rig.run_frames(1);
        // The movie runs at the screen's own rate, so each update adds exactly one frame; rounding
        // that built up over the run would show as a skipped or doubled one.
        ASSERT_EQ(recording.frame(), before + 1) << "frame " << frame;
    }
    rig.video().end_recording();
    stream_info const info = probe(snaps / "cv.avi");
    // 7503/125 is 60.024 Hz in lowest terms. The first update wrote 2 frames and the other 2999
    // one each, which makes 3001.
    EXPECT_TRUE(info.has("width=32|height=24|r_frame_rate=7503/125|nb_read_frames=3001")) << info.text;
}

TEST(Movie, MngFramesTextAndRate)
{
    if (!tools_present())
        return;
    temp_folder snaps;
    // 59.185 Hz: the movie runs at 59 frames a second and skips a picture now and then.
    screen_machine rig(
        screen_system::RASTER384,
        settings_with({{"snapshot_directory", snaps.str()}, {"snapsize", "64x48"}},
                      [](machine_config &config, device_t &) {
                          dynamic_cast<screen_device &>(*config.device("screen")).set_refresh(16'896'341'725'099'265);
                      }));
    rig.run_frames(1);
    rig.video().begin_recording("movie.MNG", movie_recording::format::MNG);
    attotime next = rig.machine().time();
    int predicted = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        rig.run_frames(1);
        // The same prediction as for AVI, but with the period of the rounded rate, 1/59 second.
        for (attotime const now = rig.machine().time(); next <= now; next += attotime::from_hz(59))
            ++predicted;
    }
    // 400 screen frames at about 59.18 Hz last about 6.76 seconds, and 59 frames a second fill
    // that time with about 399. At least one picture must have been skipped, or the test would not
    // exercise skipping.
    EXPECT_LT(predicted, 400);
    rig.video().end_recording();
    std::string const mng = snaps / "movie.MNG";
    auto const check = run_command("pngcheck -v " + shell_quote(mng));
    EXPECT_EQ(check.status, 0) << check.out;
    // identify prints one line for each frame of the movie, so the line count is the frame count.
    auto const frames = run_command("identify-im6.q16 " + shell_quote(mng) + " | wc -l");
    EXPECT_EQ(std::atoi(frames.out.c_str()), predicted);

    // The text entries belong to the first frame alone: none after the second frame's header.
    std::string const data = zelk::test::read_file(mng);
    // Each frame opens with an IHDR chunk of its own. The inner search finds the first, and the 4
    // steps over its name so that the outer one finds the second.
    std::size_t const second_frame = data.find("IHDR", data.find("IHDR") + 4);
    ASSERT_NE(second_frame, std::string::npos);
    EXPECT_LT(data.find("tEXtSoftware"), data.find("tEXtSystem"));
    EXPECT_LT(data.find("tEXtSystem"), second_frame);
    EXPECT_EQ(data.find("tEXt", second_frame), std::string::npos);
}

TEST(Movie, NamesFormatsAndControl)
{
    temp_folder snaps;
    screen_machine rig(
        screen_system::DUAL,
        settings_with({{"snapshot_directory", snaps.str()}, {"snapview", "native"}, {"snapname", "rec/%i"}}));
    rig.run_frames(1);
    output_capture capture;
    rig.video().begin_recording("movie.MNG", movie_recording::format::MNG);
    // Native recording makes one movie per screen, and this system has two.
    EXPECT_EQ(video_access(rig.video()).recordings().size(), 2u);
    rig.video().end_recording();
    // The screen's number goes in front of the extension, whose capitals are kept.
    EXPECT_TRUE(fs::exists(snaps / "movie0.MNG"));
    EXPECT_TRUE(fs::exists(snaps / "movie1.MNG"));

    // An absolute name bypasses the snapshot folder.
    temp_folder elsewhere;
    rig.video().begin_recording((elsewhere / "abs").c_str(), movie_recording::format::AVI);
    rig.video().end_recording();
    // A name without an extension gets the one that belongs to the format.
    EXPECT_TRUE(fs::exists(elsewhere / "abs0.avi"));
    EXPECT_TRUE(fs::exists(elsewhere / "abs1.avi"));

    // The toggle names by "snapname".
    rig.video().toggle_record_movie(movie_recording::format::AVI);
    EXPECT_TRUE(rig.video().is_recording());
    EXPECT_EQ(rig.rig().popup_text(), "REC START (AVI)");
    rig.video().toggle_record_movie(movie_recording::format::AVI);
    EXPECT_FALSE(rig.video().is_recording());
    EXPECT_EQ(rig.rig().popup_text(), "REC STOP");
    rig.video().toggle_record_movie(movie_recording::format::MNG);
    EXPECT_EQ(rig.rig().popup_text(), "REC START (MNG)");
    rig.video().toggle_record_movie(movie_recording::format::MNG);
    EXPECT_EQ(rig.rig().popup_text(), "REC STOP");
    // Numbers are searched per extension: the two AVI files already there do not keep the MNG
    // movies from starting at 0000.
    EXPECT_TRUE(fs::exists(snaps / "rec/0000.mng"));
    EXPECT_TRUE(fs::exists(snaps / "rec/0000.avi"));
    EXPECT_TRUE(fs::exists(snaps / "rec/0001.avi"));
    EXPECT_EQ(capture.errors(), "");

    // A folder that cannot be written: the error, and no recording.
    if (geteuid() != 0)
    {
        temp_folder locked;
        ::chmod(locked.str().c_str(), 0555);
        rig.machine().options().set_value("snapshot_directory", locked.str(), OPTION_PRIORITY_CMDLINE);
        rig.video().toggle_record_movie(movie_recording::format::AVI);
        EXPECT_FALSE(rig.video().is_recording());
        // 13 is EACCES in the generic category. Nothing had been reported until now, so the
        // message must stand at the very start.
        EXPECT_EQ(capture.errors().find("Error creating movie, generic:13 "), 0u) << capture.errors();
        EXPECT_EQ(rig.rig().popup_text(), "REC STOP") << "no start pop-up without a recording";
        ::chmod(locked.str().c_str(), 0755);
    }

    // A state load moves the movie clock.
    rig.video().begin_recording("clock.avi", movie_recording::format::AVI);
    movie_recording &recording = *video_access(rig.video()).recordings().front();
    // Moves the clock far ahead, as if a state from an earlier time were about to be loaded. If
    // the postload did not reset it, no frame would be due before the machine reached 100 seconds.
    recording.set_next_frame_time(attotime::from_seconds(100));
    rig.machine().save().dispatch_postload();
    EXPECT_EQ(recording.next_frame_time(), rig.machine().time());
    rig.video().end_recording();
}

TEST(Movie, FailuresLeaveNoFileAndAreReported)
{
    temp_folder snaps;
    screen_machine rig(screen_system::RASTER384, settings_with({{"snapshot_directory", snaps.str()}}));
    rig.run_frames(1);
    output_capture capture;
    // A folder where the file should be: the AVI writer cannot create it.
    fs::create_directories(snaps / "taken.avi");
    rig.video().begin_recording("taken.avi", movie_recording::format::AVI);
    EXPECT_FALSE(rig.video().is_recording());
    // Only the beginning is compared, since the reason that follows comes from the AVI writer.
    EXPECT_EQ(capture.errors().rfind("Error creating movie, ", 0), 0u) << capture.errors();

    // Too much sound between two frames: reported once, and the movie goes on.
    capture.clear();
    rig.video().begin_recording("sound.avi", movie_recording::format::AVI);
    // Three seconds of stereo sound. The calls below pass the count in stereo frames, half the
    // number of values in the vector.
    std::vector<s16> const flood(3 * 48000 * 2, 100);
    rig.video().add_sound_to_recording(flood.data(), 3 * 48000);
    rig.video().add_sound_to_recording(flood.data(), 3 * 48000);
    // Frames must still run after the overflow, and the single expected line shows that the second
    // block was not reported again.
    rig.run_frames(2);
    EXPECT_TRUE(rig.video().is_recording());
    EXPECT_EQ(capture.errors(), std::string("Error adding sound to AVI: ") +
                                    avi_file::error_string(avi_file::error::SOUND_BUFFER_OVERFLOW) + "\n");
    rig.video().end_recording();

    // A file size limit, with SIGXFSZ ignored, as a full disk would do.
    capture.clear();
    {
        // Twenty bytes are too few for even the start of a movie, so the failure comes inside
        // begin_recording(). The limit ends with the block, and nothing after it is affected.
        zelk::test::file_size_limit const limit(20);
        rig.video().begin_recording("short.mng", movie_recording::format::MNG);
    }
    EXPECT_FALSE(rig.video().is_recording());
    // 27 is EFBIG, the error of a write beyond the file size limit.
    EXPECT_EQ(capture.errors().rfind("Error capturing MNG (generic:27 ", 0), 0u) << capture.errors();
    EXPECT_FALSE(fs::exists(snaps / "short.mng"));

    capture.clear();
    {
        // Enough for the movie to start, but not for the 30 frames that the loop would record, so
        // this time the failure comes from a running recording.
        zelk::test::file_size_limit const limit(1'000'000);
        rig.machine().options().set_value("snapname", "long", OPTION_PRIORITY_CMDLINE);
        rig.video().toggle_record_movie(movie_recording::format::AVI);
        ASSERT_TRUE(rig.video().is_recording());
        EXPECT_EQ(rig.rig().popup_text(), "REC START (AVI)");
        // Ends as soon as the recording has stopped itself; the expectation below fails if it is
        // still running after 30 frames.
        for (int frame = 0; frame < 30 && rig.video().is_recording(); ++frame)
            rig.run_frames(1);
    }
    EXPECT_FALSE(rig.video().is_recording());
    EXPECT_EQ(rig.rig().popup_text(), "REC STOP") << "a dead recording says so";
    std::string const errors = capture.errors();
    std::size_t const adding = errors.find("Error adding frame to AVI: ");
    // The failure to add a frame must be the first thing reported, ahead of any trouble in closing
    // the file.
    EXPECT_EQ(adding, 0u) << errors;
    // The failed frame is cut off; what was written before it is finished into a movie that
    // decodes, or the finishing error says that it is not.
    if (errors.find("Error finishing AVI: ") == std::string::npos && zelk::test::require_tool("ffmpeg"))
    {
        auto const decoded = run_command("ffmpeg -v error -i " + shell_quote(snaps / "long.avi") + " -f null - 2>&1");
        EXPECT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.out, "");
    }
    // The emulation goes on.
    u64 const before = rig.screen().frame_number();
    rig.run_frames(2);
    EXPECT_EQ(rig.screen().frame_number(), before + 2);
}

//-------------------------------------------------------------------------------------------------
// Burn-in and overlay
//-------------------------------------------------------------------------------------------------

TEST(Burnin, AccumulatorSizesAndTheGreyImage)
{
    if (!tools_present())
        return;
    struct size_case
    {
        char const *snapsize;
        int width, height;
    };
    // The accumulator takes the snapshot size only when both numbers are usable and is 300 x 300
    // otherwise; 640x0 does not keep its valid width.
    for (size_case const &c : {size_case{"640x480", 640, 480}, size_case{"640x0", 300, 300}, size_case{"abc", 300, 300},
                               size_case{"", 300, 300}, size_case{"-5x10", 300, 300}})
    {
        screen_machine rig(screen_system::DUAL, settings_with({{"burnin", "1"}, {"snapsize", c.snapsize}}));
        EXPECT_EQ(rig.screen().burnin_sums().width(), c.width) << c.snapsize;
        EXPECT_EQ(rig.screen().burnin_sums().height(), c.height) << c.snapsize;
    }

    temp_folder snaps;
    {
        screen_machine rig(screen_system::DUAL, settings_with({{"burnin", "1"}, {"snapshot_directory", snaps.str()}}));
        rig.run_frames(30);
        // The images are written when the screens stop, so the devices are stopped explicitly
        // before the folder is looked at.
        rig.rig().stop_all_devices();
    }
    auto const names = files_in(snaps.path());
    ASSERT_EQ(names.size(), 2u);
    // One image per screen, and in sorted order the first screen's comes first.
    std::string const png = snaps / names[0];
    EXPECT_EQ(fs::path(png).filename().string(), "burnin-screen.png");
    EXPECT_EQ(run_command("pngcheck " + shell_quote(png) + " >/dev/null").status, 0);
    picture const image = decode(png);
    EXPECT_EQ(image.width, 300);
    // The image has one row fewer than the 300 rows of the accumulator.
    EXPECT_EQ(image.height, 299);
    // Start at the opposite ends of the range so that the first pixel replaces both. The image
    // must use the full range from 0 to 255, which shows that the sums were stretched.
    u8 low = 255, high = 0;
    bool grey = true;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    {
        u8 const r = u8(image.rgb[i]);
        grey = grey && r == u8(image.rgb[i + 1]) && r == u8(image.rgb[i + 2]);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_TRUE(grey);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);

    // A constant picture writes nothing.
    temp_folder dark;
    {
        screen_machine rig(screen_system::DUAL, settings_with({{"burnin", "1"}, {"snapshot_directory", dark.str()}}));
        // Without drawing the picture stays the same everywhere, so the sums have no spread that
        // could be stretched into an image.
        rig.recorder().draw = false;
        rig.run_frames(5);
        rig.rig().stop_all_devices();
    }
    EXPECT_TRUE(files_in(dark.path()).empty());
}

TEST(Burnin, ImageEqualsTheNumpyModel)
{
    if (!tools_present())
        return;
    temp_folder snaps, model;
    constexpr int FRAMES = 24;
    std::string pictures;
    {
        screen_machine rig(screen_system::DUAL, settings_with({{"burnin", "1"}, {"snapshot_directory", snaps.str()}}));
        screen_device &screen = rig.screen();
        // A fixed seed lets the model repeat the same sequence; the identical number is written to
        // burnin.txt below and has to be changed along with this one.
        screen.set_burnin_seed(12345);
        int sw = 0, sh = 0;
        for (int frame = 0; frame < FRAMES; ++frame)
        {
            // Forgets the updates of earlier frames, so the search below sees only the frame that
            // is about to run.
            rig.recorder().calls.clear();
            rig.run_frames(1);
            // The bitmap the screen's update drew in this frame: the picture handed over at its end.
            bitmap_rgb32 const *drawn = nullptr;
            // There is no break, so the last matching update of the frame is the one that is kept.
            // Updates of the other screen are passed over.
            for (zelk::test::screen_update_record const &call : rig.recorder().calls)
                if (call.screen == screen.tag())
                    drawn = static_cast<bitmap_rgb32 const *>(call.bitmap); // an RGB32 screen
            ASSERT_TRUE(drawn) << "frame " << frame;
            sw = drawn->width();
            sh = drawn->height();
            // Copied row by row, since a bitmap's rows may be further apart in memory than their
            // width.
            for (int y = 0; y < sh; ++y)
                pictures.append(reinterpret_cast<char const *>(drawn->pix(y)), std::size_t(sw) * sizeof(u32));
        }
        zelk::test::write_file(model / "frames.u32", pictures);
        // Read while the devices still run; stopping them comes only after both model files are
        // written.
        bitmap_ind64 const &sums = screen.burnin_sums();
        rectangle const &visible = screen.visible_area();
        // In order: the picture's size, the accumulator's size, the screen's size, the visible
        // area, the seed and the number of frames. The script takes these fields by position.
        zelk::test::write_file(model / "burnin.txt",
                               util::string_format("%d %d %d %d %d %d %d %d %d %d 12345 %d\n", sw, sh, sums.width(),
                                                   sums.height(), screen.width(), screen.height(), visible.min_x,
                                                   visible.max_x, visible.min_y, visible.max_y, FRAMES));
        // Makes the screens write their burn-in images, which the script then compares with its
        // own result.
        rig.rig().stop_all_devices();
    }
    auto const names = files_in(snaps.path());
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(fs::path(names[0]).filename(), "burnin-screen.png");
    zelk::test::run_numpy_judge("burnin_model.py", shell_quote(model.str()) + " " + shell_quote(snaps / names[0]));
}

// The rig's host runs with -video none and says so.
std::string without_video_note(std::string text)
{
    strreplace(text, "Warning: -video none doesn't make much sense without -seconds_to_run\n", "");
    return text;
}

TEST(Overlay, EffectPngFromTheArtPath)
{
    if (!tools_present())
        return;
    temp_folder art;
    // One white pixel above one black pixel. Repeated over a picture, it keeps every first line
    // and blacks out every second.
    ASSERT_EQ(run_command("convert-im6.q16 -size 1x2 xc:white -fill black -draw 'point 0,1' " +
                          shell_quote(art / "scanlines.png"))
                  .status,
              0);
    // The first 20 bytes hold the PNG signature and the beginning of the header chunk, so the file
    // is found and opened but cannot be decoded.
    zelk::test::write_file(art / "broken.png", zelk::test::read_file(art / "scanlines.png").substr(0, 20));
    struct effect_case
    {
        char const *effect;
        bool loaded;
        char const *warning;
    };
    // The extension is replaced by .png, so scanlines.foo finds scanlines.png and "x" is reported
    // as x.png. The name "none" asks for no effect and gives no warning.
    effect_case const cases[] = {
        {"scanlines.foo", true, ""},
        {"none", false, ""},
        {"x", false, "Unable to load effect PNG file 'x.png'\n"},
    };
    auto const unstarted = [&art](char const *effect)
    {
        screen_machine::settings how = settings_with({{"effect", effect}, {"artpath", art.str()}});
        // The machine is left unstarted so that the output capture can be in place first: the
        // effect file is loaded, and warned about, during the start.
        how.start = false;
        return how;
    };
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::RASTER384, unstarted(c.effect));
        output_capture capture;
        rig.start();
        EXPECT_EQ(rig.screen().overlay().valid(), c.loaded) << c.effect;
        EXPECT_EQ(without_video_note(capture.warnings()), c.warning) << c.effect;
        // Frames must run whether or not the effect was loaded.
        rig.run_frames(2);
    }
    // A shown target multiplies the overlay over the picture, a texel a screen pixel; the
    // snapshot target turns the screen overlay off, so snapshots show the bare picture.
    {
        temp_folder snaps;
        screen_machine::settings how = settings_with({{"effect", "scanlines.foo"},
                                                      {"artpath", art.str()},
                                                      {"snapshot_directory", snaps.str()},
                                                      {"snapview", "native"},
                                                      {"snapbilinear", "0"}});
        screen_machine rig(screen_system::RASTER384, how);
        rig.run_frames(2);
        rig.video().save_active_screen_snapshots();
        std::string const dir = snaps / rig.machine().basename();
        std::string raw;
        for (int y = 16; y < 240; ++y)
            for (int x = 0; x < 384; ++x)
                raw += rgb_of(screen_recorder_device::rgb_pattern(x, y));
        // The snapshot is compared with the plain pattern, which shows that the overlay stayed out
        // of it.
        EXPECT_TRUE(decode(dir + "/0000.png").rgb == raw);

        // The ratio passed below is (4/3) / (384/224), about 0.778: each pixel is narrower than it
        // is tall.
        render_target &shown = *rig.host().targets()[0];
        // Pixels as tall as the 4:3 screen makes them, so the screen fills the surface.
        shown.set_bounds(384, 224, (4.0f / 3.0f) / (384.0f / 224.0f));
        bitmap_rgb32 drawn(384, 224);
        drawn.fill(0);
        // The list stays locked from here until drawing has finished, so it cannot change under
        // the renderer.
        render_primitive_list &list = shown.get_primitives();
        list.acquire_lock();
        // The renderer writes red at bit 16, green at bit 8 and blue at bit 0, the layout that
        // rgb_of() takes apart.
        software_renderer<u32, 0, 0, 0, 16, 8, 0>::draw_primitive_list(list, drawn.pix(0), 384, 224,
                                                                       u32(drawn.rowpixels()));
        list.release_lock();
        std::string shown_rgb;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 384; ++x)
                shown_rgb += rgb_of(*drawn.pix(y, x));

        zelk::test::write_file(dir + "/pic.rgb", raw);
        // ImageMagick tiles the two-pixel effect over 384 x 224 and multiplies it with the plain
        // picture, which gives the reference without using the renderer.
        ASSERT_EQ(run_command("convert-im6.q16 -size 384x224 -depth 8 rgb:" + shell_quote(dir + "/pic.rgb") +
                              " \\( -size 384x224 tile:" + shell_quote(art / "scanlines.png") +
                              " \\) -compose Multiply -composite " + shell_quote(dir + "/expected.png"))
                      .status,
                  0);
        picture const expected = decode(dir + "/expected.png");
        // Both strings are read with one index below, so unequal lengths have to end the test
        // here.
        ASSERT_EQ(shown_rgb.size(), expected.rgb.size());
        int worst = 0;
        for (std::size_t i = 0; i < shown_rgb.size(); ++i)
            worst = std::max(worst, std::abs(int(u8(shown_rgb[i])) - int(u8(expected.rgb[i]))));
        // A difference of 2 steps out of 255 per colour is allowed, because the two
        // multiplications may round differently.
        EXPECT_LE(worst, 2);
    }

    screen_machine rig(screen_system::RASTER384, unstarted("broken"));
    output_capture capture;
    rig.start();
    EXPECT_FALSE(rig.screen().overlay().valid());
    // Searched for within the text rather than compared with it, as a damaged file may cause
    // further messages beside this one.
    EXPECT_NE(capture.warnings().find("Unable to load effect PNG file 'broken.png'\n"), std::string::npos)
        << capture.warnings();
    rig.run_frames(2);
}

} // namespace
