// The flux screen: the drawing of a disk in a running machine, and the probe's window under
// Xvfb, captured by ImageMagick and judged by PIL after the head moves by xdotool's keys.
#include "devices/imagedev/floppy.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "lib/util/bitmap.h"
#include "emu/emuopts.h"
#include "emu/screen.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelk::test;

namespace
{

// The ring of combined track t of 84 on `head`: a pixel on its middle radius at 3 o'clock.
std::pair<int, int> ring_pixel(int t, int head)
{
    double const radius = 250.0 - 200.0 * (t + 0.5) / 84;
    return {int(std::lround(250 + radius)), 250 + 501 * head};
}

class FloppyScreen : public TempDirTest
{
protected:
    void SetUp() override { floppy_test_controller::s_mode = floppy_test_controller::head_mode::IDLE; }
    void TearDown() override
    {
        m_machine.reset();
        floppy_test_controller::s_mode = floppy_test_controller::head_mode::SWEEP;
    }
    u32 pixel(int x, int y) { return m_bitmap.pix(y)[x]; }
    void draw(floppy_image_device &d)
    {
        screen_device &screen = *d.subdevice<screen_device>("flux");
        d.flux_screen_update(screen, m_bitmap, rectangle(0, 500, 0, 1001));
    }

    std::unique_ptr<test_machine> m_machine;
    bitmap_rgb32 m_bitmap{501, 1002};
};

TEST_F(FloppyScreen, DrawsTheDiskAndTheHeadsTrack)
{
    m_machine = std::make_unique<test_machine>(driver_floptest, [](emu_options &o)
                                               { o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE); });
    m_machine->start_and_reset();
    floppy_image_device &d = *m_machine->device<floppy_connector>("0").get_device();
    ASSERT_NE(nullptr, d.subdevice<screen_device>("flux"));
    EXPECT_EQ(nullptr, m_machine->device<floppy_connector>("1").get_device()->subdevice("flux"))
        << "only the drive configured with it";

    draw(d);
    EXPECT_EQ(0u, pixel(0, 0));
    EXPECT_EQ(0x404040u, pixel(ring_pixel(3, 0).first, ring_pixel(3, 0).second)) << "no disk";
    EXPECT_EQ(0u, pixel(250, 250)) << "the hub";

    // Every track formatted with a transition each 2,000 positions, but track 5 of head 0.
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    for (int t = 0; t < 80; ++t)
        for (int h = 0; h < 2; ++h)
            if (t != 5 || h != 0)
                for (u32 p = 1000; p < floppy_image::REVOLUTION; p += 2000)
                    image.get_buffer(t, h).push_back(p);
    std::vector<u8> const bytes = tfa_format::image_bytes(image);
    write_file(tmp("s.tfa"), std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
    ASSERT_EQ(image_init_result::PASS, d.load(tmp("s.tfa")));
    for (int i = 0; i < 10; ++i)
    {
        d.stp_w(0);
        d.stp_w(1);
    }
    d.mon_w(0);
    draw(d);

    // 20 transitions in a 40,000-position window: shade 155.
    auto const [x10, y10] = ring_pixel(10, 0);
    EXPECT_EQ(155u, pixel(x10, y10)) << "the head's track on head 0: blue";
    auto const [x10b, y10b] = ring_pixel(10, 1);
    EXPECT_EQ(155u * 0x010101u, pixel(x10b, y10b)) << "head 1: grey";
    auto const [x5, y5] = ring_pixel(5, 0);
    EXPECT_EQ(0xffffffu, pixel(x5, y5)) << "an unformatted track: white";
    auto const [x82, y82] = ring_pixel(82, 0);
    EXPECT_EQ(0xffffffu, pixel(x82, y82)) << "beyond the disk's tracks";
    EXPECT_EQ(0u, pixel(250, 751));
    EXPECT_EQ(0u, pixel(500, 1001));

    // The motor off: no blue. A write recomputes its track: no transitions, white.
    d.mon_w(1);
    draw(d);
    EXPECT_EQ(155u * 0x010101u, pixel(x10, y10));
    d.mon_w(0);
    m_machine->run_until(m_machine->machine().time() + attotime::from_msec(10));
    attotime const start = d.time_next_index();
    d.write_flux(start, start + d.rev_time() - attotime::from_usec(1), 0, nullptr);
    draw(d);
    EXPECT_EQ(255u, pixel(x10, y10));
    EXPECT_EQ(155u * 0x010101u, pixel(x10b, y10b));
}

// The two captures of the window: the disc, its rings and the blue ring of the head's track.
constexpr char WINDOW_SCRIPT[] = R"sh(
probe=$1 work=$2 video=$3 disk=${4:-d.tfa} presses=${5:-10} seconds=${6:-12}
cd "$work"
export SDL_VIDEODRIVER=x11
# Leaks of the host libraries are not this test's.
export ASAN_OPTIONS=detect_leaks=0
"$probe" floptest -headkeys -flop1 "$disk" -video $video -window -seconds_to_run $seconds -nosamples -sound none -output console > out.txt 2>&1 &
p=$!
# By the process: xdotool cannot read this host's WM_NAME (typed "UTF-8"), so --name finds nothing.
W=$(timeout 20 xdotool search --sync --pid $p | head -1)
[ -n "$W" ] || { echo "no window"; cat out.txt; exit 1; }
# The first capture once the screen shows the head's blue ring, some pixel's blue 40 over its red
# (a loaded machine takes a while to read the disk, and draws the disc before its rings).
for i in $(seq 40); do
    sleep 0.5
    timeout 30 import -window "$W" first.png
    [ "$(convert first.png -separate -delete 1 -compose Minus_Dst -composite -threshold 15.7% -format '%[fx:maxima]' info:)" = 1 ] && break
done
xdotool windowfocus --sync "$W"
# Each key held until the machine has stepped the head, and let go until it has seen the release:
# a loaded host draws few frames a second, and a press between two of them would be lost.
seen() {
    for j in $(seq 400); do
        [ "$(grep -cx "$1" out.txt)" -ge "$2" ] && return 0
        kill -0 $p 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
for i in $(seq $presses); do
    xdotool keydown --window "$W" Right
    seen "head_steps = $i" 1 || echo "step $i not seen"
    sleep 0.1
    xdotool keyup --window "$W" Right
    seen "head_keys = 0" $i || echo "release $i not seen"
done
sleep 1
timeout 30 import -window "$W" second.png
kill $p 2>/dev/null; wait $p
echo captured
)sh";

class FloppyScreenWindow : public TempDirTest
{
protected:
    // The mtools floppy goes in as tfa by default, or as the PC dump itself, or a blank tfa disk;
    // the head moves `presses` cylinders between the captures.
    void run_window(char const *video, bool pc_dump = false, int presses = 10, bool blank = false)
    {
        for (char const *tool : {"xvfb-run", "xdotool", "import", "mformat", "mcopy"})
            if (!require_tool(tool))
                return;
        // The mtools floppy of the format tests, written through tfa.
        std::string const img = tmp("a.img");
        ASSERT_EQ(0, run_command("mformat -C -f 1440 -i " + shell_quote(img) + " :: 2>&1").status);
        std::string random(100 * 1024, '\0');
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = char((i * 2654435761u) >> 13);
        write_file(tmp("r.bin"), random);
        ASSERT_EQ(0, run_command("mcopy -i " + shell_quote(img) + " " + shell_quote(tmp("r.bin")) + " ::R.BIN").status);
        std::string const disk = read_file(img);
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        if (!blank)
        {
            ASSERT_TRUE(tfb_format::build_image(std::vector<u8>(disk.begin(), disk.end()), image));
        }
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        write_file(tmp("d.tfa"), std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));

        std::string const script = tmp("window.sh");
        write_file(script, WINDOW_SCRIPT);
        command_result const r =
            run_command("timeout 120 xvfb-run -a -s '-screen 0 1280x1100x24' sh " + shell_quote(script) + " " +
                        shell_quote(FLOPPY_PROBE) + " " + shell_quote(m_tmp.str()) + " " + video + " " +
                        (pc_dump ? "a.img" : "d.tfa") + " " + std::to_string(presses) + " " +
                        std::to_string(4 + presses / 2) + " 2>&1");
        ASSERT_NE(std::string::npos, r.out.find("captured")) << r.out;
        run_numpy_judge("floppy_screen_judge.py", shell_quote(tmp("first.png")) + " " + shell_quote(tmp("second.png")) +
                                                      " 84 " + std::to_string(presses) + (blank ? " blank" : ""));
    }
};

TEST_F(FloppyScreenWindow, GdiWindowShowsTheHeadMoving)
{
    run_window("gdi");
}

// As a new user would: the PC dump itself, read through the PC format, and the head stepped to
// cylinder 40.
TEST_F(FloppyScreenWindow, GdiWindowShowsAPcDumpWithTheHeadAtCylinder40)
{
    run_window("gdi", true, 40);
}

// An unformatted disk: no transitions anywhere, every ring at shade 255.
TEST_F(FloppyScreenWindow, GdiWindowShowsABlankDiskWhite)
{
    run_window("gdi", false, 10, true);
}

TEST_F(FloppyScreenWindow, OpenGlWindowShowsTheHeadMoving)
{
    run_window("opengl");
}

} // namespace
