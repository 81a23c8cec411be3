// The window layer as a user meets it: zelk_window_probe on a private X server
// (xvfb-run, 1024 x 768 x 24), judged by tools nobody here wrote: xwininfo, xprop and xdpyinfo,
// xdotool, and ImageMagick's import, convert and compare.
#include "tests/support/testsupport.h"
#include "tests/support/windowprobescript.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

// Beyond the window probe's helpers, with the display held (a window manager started as a tool
// leaves would meet the reset): await SECONDS WHAT COMMAND... (COMMAND tried every tenth of a
// second until it succeeds; after SECONDS "gave up waiting for WHAT"), wm_state WINDOW [STATE]
// (the window manager has set its WM_STATE, to STATE when given), framed (the manager reports the
// frame of W).
char const s_wait_prelude[] = R"sh(
hold
await() {
    _end=$(( $(date +%s) + $1 )) _what=$2
    shift 2
    until "$@"; do
        [ "$(date +%s)" -lt $_end ] || { echo "gave up waiting for $_what"; return 1; }
        sleep 0.1
    done
}
wm_state() { hint $1 WM_STATE 2>/dev/null | grep -q "window state: ${2:-}"; }
framed() { hint $W _NET_FRAME_EXTENTS 2>/dev/null | grep -q =; }
)sh";

class WindowProcess : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_ready = require_tools();
        if (!m_ready)
            return;
        auto const made = run_command("cd " + shell_quote(tmp("")) + " && " + window_probe_pictures + " && echo made");
        ASSERT_EQ(made.out, "made\n");
    }

    static bool require_tools()
    {
        for (char const *tool :
             {"xvfb-run", "xdotool", "xwininfo", "xprop", "import-im6.q16", "convert-im6.q16", "compare-im6.q16"})
        {
            if (!require_tool(tool))
                return false;
        }
        return true;
    }

    // Runs the body after the prelude under its own X server; its standard output.
    std::string run(std::string const &body)
    {
        std::string const script = tmp("case.sh");
        write_file(script, std::string(window_probe_prelude) + s_wait_prelude + body);
        auto const r = run_command("timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' sh " + shell_quote(script) +
                                   " " + shell_quote(ZELK_WINDOW_PROBE) + " " + shell_quote(tmp("")));
        return r.out;
    }

    bool m_ready = false;
};

TEST_F(WindowProcess, NewUserSeesATitledBlackWindow)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
start -window -nomaximize ___empty
hint $W _NET_WM_NAME
geom $W
hint $W WM_NORMAL_HINTS | grep minimum
same $W black.png
finish
)sh"),
              "_NET_WM_NAME(UTF8_STRING) = \"No Driver Loaded [___empty] - ZELK 0.1 (LP64)\"\n"
              "640x480+20+20 IsViewable\n"
              "\t\tprogram specified minimum size: 200 by 50\n"
              "0\n");
}

TEST_F(WindowProcess, PictureIsShownPixelForPixel)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
start -window -resolution 640x480 -video gdi winpic
geom $W
same $W pic2.png
finish
start -window -nomaximize -video gdi winpic
geom $W
same $W pic.png
finish
)sh"),
              "640x480+192+144 IsViewable\n0\n"
              "320x240+20+20 IsViewable\n0\n");
}

// A user's resize snaps to the picture's 4:3 inside the asked size, keeping the top-left; with
// Ctrl held it is left as asked; a size below the picture's ends at the picture's own.
TEST_F(WindowProcess, UserResizesKeepTheAspectUnlessCtrlIsHeld)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
settle() { for i in $(seq 40); do sleep 0.1; done; geom $W; }
start -window -nomaximize winpic
geom $W
xdotool windowsize $W 800 400
settle | awk -F'[x+ ]' '{ d = $1 * 3 - $2 * 4; if (d < 0) d = -d;
    print ($1 <= 800 && $2 <= 400 && d <= 4 ? "4:3 within" : "not 4:3 within: " $0), "+" $3 "+" $4 }'
xdotool windowfocus --sync $W keydown ctrl
sleep 0.5
xdotool windowsize $W 800 400
settle
xdotool keyup ctrl
xdotool windowsize $W 100 30
settle
finish
)sh"),
              "320x240+20+20 IsViewable\n"
              "4:3 within +20+20\n"
              "800x400+20+20 IsViewable\n"
              "320x240+20+20 IsViewable\n");
}

TEST_F(WindowProcess, FullScreenIsBorderlessOnTopAndTogglesBack)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
start -resolution 640x480 -video gdi winpic
geom $W
hint $W _NET_WM_STATE
hint $W _MOTIF_WM_HINTS
toggle
geom $W
toggle
geom $W
toggle
geom $W
same $W pic2.png
finish
)sh"),
              "1024x768+0+0 IsViewable\n"
              "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE\n"
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n"
              "640x480+192+144 IsViewable\n"
              "1024x768+0+0 IsViewable\n"
              "640x480+192+144 IsViewable\n"
              "0\n");
}

TEST_F(WindowProcess, SecondFullScreenWindowStaysUnmapped)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
start -numscreens 2 windual
for w in $(xdotool search --pid $p); do
    case "$(hint $w _NET_WM_NAME)" in
    *"screen 1 - ZELK 0.1 (LP64)\"") echo "second $(geom $w | cut -d' ' -f2)" ;;
    *"screen 0 - ZELK 0.1 (LP64)\"") echo "first $(geom $w)" ;;
    esac
done | sort
finish
)sh"),
              "first 1024x768+0+0 IsViewable\n"
              "second IsUnMapped\n");
}

TEST_F(WindowProcess, NoVideoMakesNoWindowAndNoWarning)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
"$probe" -video none -seconds_to_run 1 winpic > out.txt 2> err.txt &
p=$!
sleep 0.5
xwininfo -root -children | grep -c '^     0x'
wait $p; echo "status $?"
grep -ci warning err.txt out.txt | sed 's/.*://'
)sh"),
              "0\nstatus 0\n0\n0\n");
}

// Under a window manager (openbox): the verbose physical size is the client's plus the frame
// the manager reports; the manager's close ends the program normally; in full screen another
// program's activation iconifies the window and activating it again restores it.
// Under openbox a start also meets requests on windows the manager has just destroyed.
TEST_F(WindowProcess, UnderAWindowManager)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    ZELK_REQUIRE_TOOL("wmctrl");
    ZELK_REQUIRE_TOOL("xlogo");
    EXPECT_EQ(run(R"sh(
wm --sm-disable
start -window -nomaximize -verbose winpic
await 30 "the window's frame" framed
grep 'Physical width' out.txt | tail -1 | tr -d ','
xwininfo -id $W | awk '/  Width/{w=$2}/  Height/{h=$2}END{print w, h}' > client.txt
xprop -id $W _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}' > frame.txt
paste -d' ' client.txt frame.txt | awk '{print "Physical width", $1 + $3 + $4, "height", $2 + $5 + $6}'
finish

# Mesa keeps allocations of its own in a driver it unloads before exit, where a leak check can
# no longer tell whose they are: this normal exit is not leak-checked.
export ASAN_OPTIONS=detect_leaks=0
start -window ___empty
closed

xlogo -geometry 320x240+50+50 &
x=$!
shown() { L=$(timeout 2 xdotool search --onlyvisible --class xlogo 2>/dev/null | head -1); [ -n "$L" ]; }
await 30 "xlogo's window" shown
await 30 "xlogo managed" wm_state $L
start -resolution 640x480 winpic
await 30 "the window managed" wm_state $W
hint $W WM_STATE | grep 'window state'
wmctrl -i -a $L
await 30 "the window iconified" wm_state $W Iconic
hint $W WM_STATE | grep 'window state'
wmctrl -i -a $W
await 30 "the window restored" wm_state $W Normal
hint $W WM_STATE | grep 'window state'
finish
kill $x $o 2>/dev/null
)sh"),
              "Physical width 322 height 265\n"
              "Physical width 322 height 265\n"
              "status 0\n"
              "\t\twindow state: Normal\n"
              "\t\twindow state: Iconic\n"
              "\t\twindow state: Normal\n");
}

// Under openbox, as a user sizes the window: the manager's maximize (wmctrl) from 480 x 360
// gives the 4:3 maximum in the work area, centred, and a second one the minimum; an Alt+right
// drag of the bottom-right corner 200 px to the left ends at 440 x 330 and stays there once the
// button is released.
TEST_F(WindowProcess, SizedUnderAWindowManager)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    ZELK_REQUIRE_TOOL("wmctrl");
    EXPECT_EQ(run(R"sh(
wm --sm-disable
# Until the geometry has changed from $1 and then held for 0.3 s; held N: for N seconds.
changed() { [ "$(geom $W)" != "$1" ]; }
held() { g=$(geom $W); sleep $1; [ "$(geom $W)" = "$g" ]; }
settle() { await 30 "a new geometry" changed "$1" && await 30 "a steady geometry" held 0.3; }
start -window -nomaximize winpic
await 30 "the window managed" wm_state $W
before=$(geom $W)
xdotool windowsize $W 480 360
settle "$before"
geom $W
set -- $(xprop -id $W _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
fl=$1 fr=$2 ft=$3 fb=$4
before=$(geom $W)
wmctrl -i -r $W -b add,maximized_vert,maximized_horz
settle "$before"
# The frame of the largest 4:3 client fills the work area (1024 x 768) on one axis and is
# centred on both.
geom $W | tr 'x+' '  ' | awk -v l=$fl -v r=$fr -v t=$ft -v b=$fb '{
    w = $1 + l + r; h = $2 + t + b; x = $3 - l; y = $4 - t
    d = $1 * 3 - $2 * 4; if (d < 0) d = -d
    print "4:3", d <= 4, "fills", w == 1024 || h == 768, "inside", w <= 1024 && h <= 768,
          "centred", x == int((1024 - w) / 2) && y == int((768 - h) / 2) }'
before=$(geom $W)
wmctrl -i -r $W -b add,maximized_vert,maximized_horz
settle "$before"
geom $W | cut -d+ -f1
before=$(geom $W)
xdotool windowsize $W 640 480
settle "$before"
set -- $(geom $W | tr 'x+' '  ')
x=$(( $3 + 630 )) y=$(( $4 + 470 ))
xdotool mousemove --sync $x $y
xdotool keydown alt mousedown 3
for i in $(seq 20); do xdotool mousemove --sync $(( x - 10 * i )) $y; done
# A busy manager may still be answering an earlier motion: the last one again, until it has.
dragged() { xdotool mousemove $(( x - 200 )) $y; [ "$(geom $W | cut -d+ -f1)" = 440x330 ]; }
await 30 "the drag's size" dragged
geom $W | cut -d+ -f1
xdotool mouseup 3 keyup alt
await 30 "the size held a second after the release" held 1
geom $W | cut -d+ -f1
finish
kill $o
)sh"),
              "480x360+21+40 IsViewable\n"
              "4:3 1 fills 1 inside 1 centred 1\n"
              "320x240\n"
              "440x330\n"
              "440x330\n");
}

// A vector screen's strokes, as line primitives of its container, are drawn by the software
// (gdi) and the OpenGL windows: the white stroke across the middle and the green one above it
// are lit in the window's pixels, a corner stays black.
TEST_F(WindowProcess, VectorStrokesAreDrawn)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
band() { # x y w h (fractions of the client, in hundredths), then an fx expression
    set -- $(geom $W | tr 'x+' '  ' | awk -v a=$1 -v b=$2 -v c=$3 -v d=$4 '{
        printf "%dx%d+%d+%d", $1 * c / 100, $2 * d / 100, $1 * a / 100, $2 * b / 100 }') "$5"
    convert-im6.q16 shot.png -crop $1 -format "%[fx:$2]" info:
}
for video in gdi opengl; do
    start -window -nomaximize -video $video winvector
    grab $W shot.png
    # A one-pixel stroke lands half on each of two rows or columns.
    white=$(band 20 48 60 4 'maxima.r > 0.3 && maxima.g > 0.3 && maxima.b > 0.3')
    green=$(band 48 20 4 20 'maxima.g > 0.3 && maxima.r < 0.1 && maxima.b < 0.1')
    dark=$(band 0 0 15 15 'maxima < 0.05')
    echo "$video white $white green $green dark $dark"
    finish
done
)sh"),
              "gdi white 1 green 1 dark 1\n"
              "opengl white 1 green 1 dark 1\n");
}

// Beside xlogo's window, attached by its id and by its title: the picture shows 1:1 in it and
// its geometry stays. An id of no window and a title nobody has end with the creation error,
// never Xlib's own.
TEST_F(WindowProcess, AttachingToAnotherProgramsWindow)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("xlogo");
    EXPECT_EQ(run(R"sh(
xlogo -geometry 320x240+50+50 &
x=$!
# xlogo sets no _NET_WM_PID: found by its class.
L=$(timeout 10 xdotool search --sync --onlyvisible --class xlogo | head -1)
sleep 0.5
geom $L
start -window -video gdi -attach_window $(printf %d $L) winpic
same $L pic.png
geom $L
finish
start -window -video gdi -attach_window xlogo winpic
same $L pic.png
geom $L
finish
for name in 123456789 nosuch; do
    "$probe" -window -video gdi -attach_window $name winpic > out.txt 2> err.txt
    echo "status $?"
    cat err.txt out.txt | grep -c "Unable to complete window creation"
    cat err.txt out.txt | grep -c "X Error"
done
kill $x
)sh"),
              "320x240+50+50 IsViewable\n0\n320x240+50+50 IsViewable\n"
              "0\n320x240+50+50 IsViewable\n"
              "status 3\n1\n0\n"
              "status 3\n1\n0\n");
}

// On the dummy driver, no X server: one gdi frame at 640 x 480 is the picture doubled, as
// ImageMagick's point filter doubles it, byte for byte.
TEST_F(WindowProcess, DummySurfaceHoldsThePictureDoubled)
{
    if (!m_ready)
        return;
    auto const r = run_command(
        "cd " + shell_quote(tmp("")) + " && SDL_VIDEODRIVER=dummy ZELK_PICTURE=pic.rgb ZELK_PROBE_DUMP=frame.rgb " +
        shell_quote(ZELK_WINDOW_PROBE) +
        " -window -resolution 640x480 -video gdi -seconds_to_run 1 -nothrottle winpic > /dev/null 2>&1; echo status $?;"
        " convert-im6.q16 pic.png -filter point -resize 200% rgb:- > doubled.rgb;"
        " wc -c < frame.rgb; cmp frame.rgb doubled.rgb && echo same");
    EXPECT_EQ(r.out, "status 0\n921600\nsame\n");
}

// The probe's own systems and the device types it registers pass the full validity check, and
// the check before a start prints nothing about the systems its source file shares.
TEST(WindowProbeSystems, PassTheValidityCheck)
{
    temp_folder const folder;
    std::string const probe = shell_quote(ZELK_WINDOW_PROBE);
    auto const r = run_command("cd " + shell_quote(folder.str()) + " && " + probe +
                               " -validate 2>&1; echo status $?; for s in uigfx uidipsw winpic; do "
                               "SDL_VIDEODRIVER=dummy " +
                               probe +
                               " $s -video none -sound none -seconds_to_run 1 -skip_gameinfo 2>&1 >/dev/null; "
                               "echo $s $?; done");
    EXPECT_EQ(r.out, "status 0\nuigfx 0\nuidipsw 0\nwinpic 0\n");
}

} // namespace
