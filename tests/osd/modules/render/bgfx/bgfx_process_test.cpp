// The bgfx renderer as a user meets it: zelk and zelk_window_probe on a private X server
// (xvfb-run, 1024 x 768 x 24 unless a test needs more) with Mesa's llvmpipe, judged by xdotool, wmctrl, ImageMagick,
// numpy models of the shipped chains and xmllint. Every picture run sets MESA_DEBUG=1, and
// Mesa must report no user error.
#include "tests/support/testsupport.h"
#include "tests/support/windowprobescript.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

// Beyond the window probe's helpers: shot, near (numpy's largest channel difference), within
// (a difference at most the given one), settle and approach (for pictures not drawn yet), model
// (chain_models.py), mesa (Mesa's user errors). "$bgfx" is the built data folder; every run
// starts from an empty cfg folder unless it writes its own. The display is held throughout.
char const s_bgfx_prelude[] = R"sh(
data=$3 python=$4 bgfx=$5 models=$6 zelk=$7
hold
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe MESA_DEBUG=1
glxinfo -B | grep -q 'renderer string: llvmpipe' || echo "not llvmpipe"
shot() { grab "$W" shot.png; }
near() { shot; "$python" "$data/maxdiff.py" shot.png "$1" ${2:-0}; }
within() { d=$1; [ "$d" -le "$2" ] 2>/dev/null && echo "within $2" || echo "off by $d"; }
# On a loaded host a window may not have drawn its picture yet when first shot: settle takes
# shots 0.3 s apart until two agree; approach retries near for up to 5 s until within the bound.
settle() {
    shot; mv shot.png settled.png
    for i in $(seq 20); do
        sleep 0.3; shot
        [ "$("$python" "$data/maxdiff.py" shot.png settled.png 0)" = 0 ] && break
        mv shot.png settled.png
    done
    [ -f shot.png ] && mv shot.png settled.png
}
approach() { for i in $(seq 10); do d=$(near "$1"); [ "$d" -le "$2" ] 2>/dev/null && break; sleep 0.5; done; echo "$d"; }
# The share of pixels (per mille) more than 10 % apart from the picture, retried as approach is.
apart() {
    for i in $(seq 10); do
        shot
        n=$(compare-im6.q16 -metric AE -fuzz 10% shot.png "$1" null: 2>&1)
        d=$(identify-im6.q16 -format '%w %h' shot.png | awk -v n="$n" '{ printf "%d", n * 1000 / ($1 * $2) }')
        [ "$d" -le "$2" ] 2>/dev/null && break
        sleep 0.5
    done
    echo "$d"
}
model() { "$python" "$models/chain_models.py" "$@"; }
mesa() { echo "mesa $(cat out.txt err.txt | grep -c 'Mesa: User error')"; }
fresh() { rm -rf cfg; }
)sh";

class BgfxProcess : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (char const *tool :
             {"xvfb-run", "xdotool", "glxinfo", "import-im6.q16", "convert-im6.q16", "compare-im6.q16"})
        {
            if (!require_tool(tool))
                return;
        }
        auto const made = run_command("cd " + shell_quote(tmp("")) + " && " + window_probe_pictures + " && echo made");
        ASSERT_EQ(made.out, "made\n");
        m_ready = true;
    }

    std::string run(std::string const &body, char const *screen = "1024x768x24")
    {
        std::string const script = tmp("case.sh");
        write_file(script, std::string(window_probe_prelude) + s_bgfx_prelude + body);
        auto const r = run_command("timeout 240 xvfb-run -a -s '-screen 0 " + std::string(screen) + "' sh " +
                                   shell_quote(script) + " " + shell_quote(ZELK_WINDOW_PROBE) + " " +
                                   shell_quote(tmp("")) + " " + shell_quote(ZELK_RENDER_TEST_DATA) + " " +
                                   shell_quote(ZELK_PYTHON3) + " " + shell_quote(ZELK_BGFX_BUILT) + " " +
                                   shell_quote(ZELK_BGFX_TEST_DATA) + " " + shell_quote(ZELK_PROGRAM));
        return r.out;
    }

    bool m_ready = false;
};

// A new user's first run: the empty system opens its window with the system browser, drawn by
// bgfx as gdi draws it (all but the outlines of the browser's many boxes, which bgfx and OpenGL
// smooth: at most 6 % of the pixels apart), and the window manager's close ends the program with
// status 0. A bgfx_path without the effects, or one that does not exist, gives its message and
// the window is drawn by OpenGL instead.
TEST_F(BgfxProcess, NewUserGetsAWindowAndFallsBackWithoutTheData)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    ZELK_REQUIRE_TOOL("wmctrl");
    EXPECT_EQ(run(R"sh(
export ASAN_OPTIONS=detect_leaks=0
wm
probe=$zelk
# The window of the zelk just started (not the hidden one its OpenGL check makes), once the
# previous one has gone.
gone() { for i in $(seq 100); do [ -z "$(xdotool search --classname zelk 2>/dev/null)" ] && break; sleep 0.1; done; }
window() { for i in $(seq 50); do W=$(xdotool search --onlyvisible --classname zelk 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.2; done; sleep 2; }
finish() { kill $p 2>/dev/null; wait $p; gone; }
run_zelk() { "$zelk" ___empty -window -nomaximize -sound none "$@" > out.txt 2> err.txt & p=$!; window; }
run_zelk -video gdi
settle; mv settled.png gdi.png
finish
run_zelk -video bgfx -verbose -bgfx_path "$bgfx"
within $(apart gdi.png 60) 60
closed
gone
grep -c 'BGFX\|Unable' err.txt
grep -c 'Using Windows OpenGL driver' out.txt
mkdir -p nothing
run_zelk -video bgfx -verbose -bgfx_path nothing
finish
grep -x 'BGFX: Unable to load required shaders. Please update the nothing folder or adjust your bgfx_path setting.' err.txt
grep -c 'Using Windows OpenGL driver' out.txt
run_zelk -video bgfx -verbose -bgfx_path nowhere
within $(apart gdi.png 60) 60
finish
grep -x 'Unable to find the BGFX path nowhere, please install it or fix the bgfx_path setting to use the BGFX renderer.' err.txt
grep -c 'Using Windows OpenGL driver' out.txt
kill $o
mesa
)sh"),
              "within 60\nstatus 0\n0\n0\n"
              "BGFX: Unable to load required shaders. Please update the nothing folder or adjust your bgfx_path "
              "setting.\n1\n"
              "within 60\n"
              "Unable to find the BGFX path nowhere, please install it or fix the bgfx_path setting to use the BGFX "
              "renderer.\n1\n"
              "mesa 0\n");
}

// A system without a screen: its window shows the render target's "No screens attached" view,
// which bgfx draws as gdi does (within 2 per channel) and tesseract reads; the window manager's
// close ends the program with status 0.
TEST_F(BgfxProcess, AScreenlessSystemShowsNoScreensAttached)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    ZELK_REQUIRE_TOOL("wmctrl");
    ZELK_REQUIRE_TOOL("tesseract");
    EXPECT_EQ(run(R"sh(
wm
# Mesa keeps allocations of its own in a driver it unloads before exit, where a leak check can
# no longer tell whose they are: this normal exit is not leak-checked.
export ASAN_OPTIONS=detect_leaks=0
start -window -resolution 640x480 -video gdi winnoscreen
settle; mv settled.png gdi.png
finish
start -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" winnoscreen
within $(approach gdi.png 2) 2
convert-im6.q16 shot.png -scale 200% -negate -threshold 60% text.png
tesseract text.png - 2>/dev/null | grep -x 'No screens attached to the system'
closed
kill $o
mesa
)sh"),
              "within 2\nNo screens attached to the system\nstatus 0\nmesa 0\n");
}

// The 320 x 240 picture doubled into 640 x 480 through each shipped chain: "none" without
// filtering and "unfiltered" are the software renderer's nearest drawing of the same list,
// "default" is a numpy model of bilinear filtering between pixel centres, "scanlines" at
// strength 1 is that picture with odd guest rows black, and at strength 0 its scanline pass is
// suppressed for the plain bilinear one: it equals "default", and both draw their one pass in
// the window's view (two views a frame with the conversion pass).
TEST_F(BgfxProcess, ScreensThroughTheShippedChains)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
model bilinear pic.png 640 480 bilinear.png
model scanlines pic.png 640 480 1 scanlines.png
bgfx_run() { fresh; start --soft-png 3 soft.png nearest -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" "$@" winpic; }
bgfx_run -nofilter -bgfx_screen_chains none
within $(near soft.png) 2
finish
bgfx_run -bgfx_screen_chains unfiltered
near soft.png
finish
bgfx_run -bgfx_screen_chains default
within $(near bilinear.png) 3
finish
strength() {
    fresh; mkdir cfg
    printf '<?xml version="1.0"?>\n<zelkconfig version="10"><system name="winpic"><bgfx><window index="0"><screen index="0" chain="scanlines"><slider name="strength0" value="%s"/></screen></window></bgfx></system></zelkconfig>\n' "$1" > cfg/winpic.cfg
    start -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_debug -verbose winpic
}
# The views a frame over the last whole second the running program has written (the first
# statistics lines count frames from before the screen's chain was built). Read before the
# program is ended: a second that closes while it shuts down counts frames without the screen.
views() { grep -ao 'BGFX: [0-9]* views' out.txt | tail -n 1 | cut -d' ' -f2; }
strength 1
within $(near scanlines.png) 3
sleep 4
v1=$(views)
finish
strength 0
within $(near bilinear.png) 3
sleep 4
v0=$(views)
finish
echo "views $v1 then $v0"
mesa
)sh"),
              "within 2\n0\nwithin 3\nwithin 3\nwithin 3\nviews 2 then 2\nmesa 0\n");
}

// The shipped "scanlines" chain draws its one pass straight into the window; a chain file of the
// same picture made the other way (bilinear from four reads of texel centres into "output", then
// a pass multiplying the scanline factor into that target, which the renderer copies into the
// window; the shipped pass takes one linearly filtered read) draws the same picture:
// ImageMagick finds no pixel more than 1 % apart at strengths 1 and 0.5. The blended chain takes
// a view for each of its passes and one for the window, the shipped one its conversion pass and
// the window's.
TEST_F(BgfxProcess, ScanlinesDrawnIntoTheWindowEqualTheBlendedChain)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
cp -r "$bgfx" pack
cp -r "$models/blendscanlines/." pack/
strength() {
    fresh; mkdir cfg
    printf '<?xml version="1.0"?>\n<zelkconfig version="10"><system name="winpic"><bgfx><window index="0"><screen index="0" chain="%s"><slider name="strength0" value="%s"/></screen></window></bgfx></system></zelkconfig>\n' "$1" "$2" > cfg/winpic.cfg
    start -window -resolution 640x480 -video bgfx -bgfx_path pack -bgfx_debug -verbose winpic
}
# Read before the program is ended, as above.
views() { grep -ao 'BGFX: [0-9]* views' out.txt | tail -n 1 | cut -d' ' -f2; }
for s in 1 0.5; do
    strength scanlines_blend $s
    settle; mv settled.png blended.png
    sleep 3
    vb=$(views)
    finish
    strength scanlines $s
    settle; mv settled.png direct.png
    sleep 3
    vd=$(views)
    finish
    echo "strength $s: $(compare-im6.q16 -metric AE -fuzz 1% direct.png blended.png null: 2>&1) apart, views $vb and $vd"
done
mesa
)sh"),
              "strength 1: 0 apart, views 4 and 2\nstrength 0.5: 0 apart, views 4 and 2\nmesa 0\n");
}

// The scanline pass is suppressed at strength 0: in the last frame apitrace records, the program
// whose shader reads "u_strength" draws once at strength 1 and not at all at strength 0, the
// frame's draws otherwise the same (the conversion pass and the screen's one pass).
TEST_F(BgfxProcess, TheScanlinePassIsSuppressedAtStrengthZero)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("apitrace");
    EXPECT_EQ(run(R"sh(
for s in 1 0; do
    fresh; mkdir cfg; rm -f t.trace
    printf '<?xml version="1.0"?>\n<zelkconfig version="10"><system name="winpic"><bgfx><window index="0"><screen index="0" chain="scanlines"><slider name="strength0" value="%s"/></screen></window></bgfx></system></zelkconfig>\n' $s > cfg/winpic.cfg
    ZELK_PICTURE="$work/pic.rgb" TRACE_FILE=$work/t.trace LD_PRELOAD=$(ls /usr/lib/*/apitrace/wrappers/glxtrace.so | head -1) \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        "$probe" -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -seconds_to_run 1 winpic > out.txt 2> err.txt
    apitrace dump --color=never t.trace > dump.txt
    echo "strength $s: $("$python" "$models/bgfx_gltrace.py" dump.txt u_strength | grep -E '^(last|uses)' | tr '\n' ' ')"
done
mesa
)sh"),
              "strength 1: last 6 6 uses u_strength 1 \nstrength 0: last 6 6 uses u_strength 0 \nmesa 0\n");
}

// The chain and its slider values kept per system: a slider changed through the host's slider
// list, as the slider menu changes it, is saved at the end of the run in a cfg that xmllint
// accepts and drawn again by the next run; a value edited above the maximum is clamped on load
// (the picture is strength 1's) and saved back clamped; an unknown chain is ignored for the
// default one, and -bgfx_screen_chains on the command line wins over the cfg's chain.
TEST_F(BgfxProcess, ChainsAndSlidersKeptPerSystem)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(run(R"sh(
model bilinear pic.png 640 480 bilinear.png
model scanlines pic.png 640 480 1 scanlines.png
model scanlines pic.png 640 480 0.8 strong.png
fresh
export ZELK_PROBE_SLIDER='10:Window 0, Screen 0, Scanline strength:16'
start -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains scanlines winpic
unset ZELK_PROBE_SLIDER
for i in $(seq 100); do grep -aq '^slider:' out.txt && break; sleep 0.1; done
grep -a '^slider:' out.txt
within $(approach strong.png 3) 3
finish
xmllint --noout cfg/winpic.cfg && echo "xml accepted"
xmllint --xpath 'string(//system[@name="winpic"]/bgfx/window[@index="0"]/screen[@index="0"]/@chain)' cfg/winpic.cfg
xmllint --xpath 'string(//screen/slider[@name="strength0"]/@value)' cfg/winpic.cfg
start -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" winpic
within $(approach strong.png 3) 3
finish
cfg_run() {
    fresh; mkdir cfg
    printf '<?xml version="1.0"?>\n<zelkconfig version="10"><system name="winpic"><bgfx><window index="0"><screen index="0" chain="%s"><slider name="strength0" value="%s"/></screen></window></bgfx></system></zelkconfig>\n' "$1" "$2" > cfg/winpic.cfg
    shift 2
    start --soft-png 3 soft.png nearest -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" "$@" winpic
}
cfg_run scanlines 9
within $(near scanlines.png) 3
finish
xmllint --noout cfg/winpic.cfg && echo "xml accepted"
xmllint --xpath 'string(//system[@name="winpic"]/bgfx/window[@index="0"]/screen[@index="0"]/@chain)' cfg/winpic.cfg
xmllint --xpath 'string(//screen/slider[@name="strength0"]/@value)' cfg/winpic.cfg
cfg_run nosuch 1
within $(near bilinear.png) 3
finish
cfg_run scanlines 1 -bgfx_screen_chains unfiltered
near soft.png
finish
mesa
)sh"),
              "slider: Window 0, Screen 0, Scanline strength 0.80\nwithin 3\nxml accepted\nscanlines\n0.800000\n"
              "within 3\n"
              "within 3\nxml accepted\nscanlines\n1.000000\nwithin 3\n0\nmesa 0\n");
}

// Screens of other formats and turns through chains, against the software renderer's nearest
// drawing of the same list: a palette16 screen (converted, not adjusted), an rgb32 one under a
// changed brightness (converted, then adjusted), UI quads of every format, and swapped and
// turned screens.
TEST_F(BgfxProcess, FormatsAndTurnsKeepTheirColoursAndOrientation)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
check() { fresh; start --soft-png 3 soft.png nearest -window "$@"; within $(near soft.png) 2; finish; }
check -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered winind16
check -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered -brightness 1.2 winpic
# The 63-pixel YUY16 quad's last, unpaired pixel (column 142) takes neutral red chroma here,
# where the software renderer reads a neighbour's: that column is left out.
unpaired() {
    fresh; start --soft-png 3 soft.png nearest -window -resolution 640x480 "$@" winformats
    shot
    for f in shot.png soft.png; do convert-im6.q16 $f -fill black -draw 'line 142,0 142,479' $f; done
    within $("$python" "$data/maxdiff.py" shot.png soft.png) 2
    finish
}
unpaired -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered
unpaired -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains none -nofilter
check -nomaximize -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered winswap
check -nomaximize -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered winrot270
convert-im6.q16 pic.png -rotate 270 turned.png
fresh; start -window -nomaximize -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered winrot270
near turned.png
finish
mesa
)sh"),
              "within 2\nwithin 2\nwithin 2\nwithin 2\nwithin 2\nwithin 2\n0\nmesa 0\n");
}

// Alt+Shift+F12 twice around two seconds of the picture records window 0: ffprobe reads the
// AVI at the screen's 60 Hz with its sound, and a frame ffmpeg extracts is the window's
// picture, upright.
TEST_F(BgfxProcess, AltShiftF12RecordsTheWindow)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("ffprobe");
    ZELK_REQUIRE_TOOL("ffmpeg");
    EXPECT_EQ(run(R"sh(
fresh; rm -rf snap
start -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered winpic
xdotool windowfocus --sync $W
record() { xdotool keydown alt+shift+F12; sleep 0.3; xdotool keyup alt+shift+F12; }
record; sleep 2; record; sleep 0.5
shot
finish
ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate -of compact snap/winpic/0000.avi
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 snap/winpic/0000.avi)
[ "$frames" -ge 10 ] && echo "frames recorded" || echo "$frames frames"
ffmpeg -v error -y -i snap/winpic/0000.avi -vf 'select=eq(n\,5)' -vframes 1 frame.png
# above the interface's "REC STOP" message, which is in the window and not in the recording
for f in frame shot; do convert-im6.q16 $f.png -crop 640x400+0+0 +repage $f-top.png; done
within $("$python" "$data/maxdiff.py" frame-top.png shot-top.png) 2
mesa
)sh"),
              "stream|codec_type=video|width=640|height=480|r_frame_rate=60/1\n"
              "stream|codec_type=audio|r_frame_rate=0/0\n"
              "frames recorded\nwithin 2\nmesa 0\n");
}

// Two screens, one chain each: in one window the left screen's picture with "default,unfiltered"
// is the right one's with "unfiltered,default" (the same chain at the same size) and differs
// from the left one's there; with a window per screen, "unfiltered:default" draws window 0
// nearest and window 1 filtered. The graphics interface's record of a frame shows the views
// screen by screen, and window 1's after window 0's in the same frame.
TEST_F(BgfxProcess, EveryScreenRunsItsOwnChain)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
model bilinear pic.png 640 480 bilinear.png
# Every 20 frames the probe reports the graphics frame that ran last; a run waits for the picture
# it judges to settle, and then takes the first report after it.
export ZELK_PROBE_VIEWS=$(seq -s, 20 20 20000)
views() {
    n=$(grep -ac '^views' out.txt)
    for i in $(seq 100); do [ "$(grep -ac '^views' out.txt)" -gt $n ] && break; sleep 0.1; done
    grep -a '^views' out.txt | sed -n "$((n + 1))p" | awk '{ r = "rising"; t = ""; for (i = 2; i < NF - 1; i++) { split($i, v, ":"); if (i > 2 && v[1] + 0 <= last) r = "not rising"; last = v[1] + 0; t = t v[2] } print t, r, $NF }'
}
halves() {
    fresh; start -window -resolution 960x360 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains $1 windual
    settle; finish
    w=$(identify-im6.q16 -format %w settled.png); h=$(identify-im6.q16 -format %h settled.png)
    convert-im6.q16 settled.png -crop $((w / 2 - 2))x$h+0+0 +repage $2-left.png
    convert-im6.q16 settled.png -crop $((w / 2 - 2))x$h+$((w - w / 2 + 2))+0 +repage $2-right.png
}
halves default,unfiltered a
halves unfiltered,default b
within $("$python" "$data/maxdiff.py" a-left.png b-right.png) 2
d=$("$python" "$data/maxdiff.py" a-left.png b-left.png); [ "$d" -gt 8 ] && echo "chains differ" || echo "chains alike: $d"
# The targets of a frame's views in the order run, whether their ids rise in that order, and
# the windows shown: each screen's inserted pass, screen 0 first, then the window, whose view
# draws both chains' last passes.
for c in scanlines,default default,scanlines; do
    fresh; start -window -resolution 960x360 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains $c windual
    settle; views; finish
done
fresh; start --soft-png 3 soft.png nearest -window -resolution 640x480 -numscreens 2 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered:default windual
# Both windows shown, then side by side, so that neither covers the other.
for i in $(seq 100); do [ "$(xdotool search --onlyvisible --pid $p 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done
x=0
for w in $(xdotool search --onlyvisible --pid $p); do xdotool windowmove $w $x 0; x=$((x + 660)); done
for w in $(xdotool search --onlyvisible --pid $p); do
    W=$w
    settle
    mv settled.png $(xprop -id $w _NET_WM_NAME | grep -o 'screen [0-9]' | tr -d ' ').png
done
# One graphics frame draws window 0's views, then window 1's into its own back buffer.
views
finish
"$python" "$data/maxdiff.py" screen0.png soft.png
within $("$python" "$data/maxdiff.py" screen1.png bilinear.png) 3
mesa
)sh",
                  "1400x768x24"),
              "within 2\nchains differ\n"
              "abw rising 1\n"
              "abw rising 1\n"
              "awbc rising 2\n"
              "0\nwithin 3\nmesa 0\n");
}

// Two windows, the second minimized by the window manager: the first goes on drawing. Every
// second the probe reports the last graphics frame; the reports after the minimize show window 0's
// views alone, one window swapped, and the frame count still rising.
TEST_F(BgfxProcess, AMinimizedWindowHoldsBackNoOther)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    EXPECT_EQ(run(R"sh(
wm
export ZELK_PROBE_VIEWS=$(seq -s, 60 60 6000)
fresh; start -window -nomaximize -resolution 320x240 -numscreens 2 -video bgfx -bgfx_path "$bgfx" windual
for i in $(seq 100); do [ "$(xdotool search --onlyvisible --pid $p 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done
for w in $(xdotool search --onlyvisible --pid $p); do
    case "$(xprop -id $w _NET_WM_NAME)" in *"screen 1"*) one=$w ;; esac
done
managed $one
xdotool windowminimize $one
for i in $(seq 100); do xwininfo -id $one | grep -q IsUnMapped && break; sleep 0.1; done
# The report after the next one is the first sure to follow the minimize; then one more.
n=$(grep -ac '^bgfx frames' out.txt)
for i in $(seq 300); do [ "$(grep -ac '^bgfx frames' out.txt)" -ge $((n + 3)) ] && break; sleep 0.1; done
grep -a '^views' out.txt | sed -n "$((n + 2)),$((n + 3))p"
grep -a '^bgfx frames' out.txt | sed -n "$((n + 2)),$((n + 3))p" | awk '{ f[NR] = $3 } END { print (f[2] > f[1] ? "advancing" : "stopped at " f[1]) }'
finish
kill $o
mesa
)sh"),
              "views 0:a 1:w swapped 1\nviews 0:a 1:w swapped 1\nadvancing\nmesa 0\n");
}

// Two full-screen windows on one monitor without a window manager: the second stays unmapped,
// and window 0 is drawn as gdi draws it (unfiltered against gdi's nearest), not left black.
TEST_F(BgfxProcess, TwoFullScreenWindowsOnOneMonitorDrawTheFirst)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
convert-im6.q16 -size 1024x768 xc:black full-black.png
fresh; start -numscreens 2 -video gdi -nofilter windual
visible; settle; mv settled.png gdi.png
finish
fresh; start -numscreens 2 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered windual
visible
within $(approach gdi.png 2) 2
finish
[ "$("$python" "$data/maxdiff.py" gdi.png full-black.png)" -gt 100 ] && echo "a picture" || echo "gdi drew black"
mesa
)sh"),
              "within 2\na picture\nmesa 0\n");
}

// Chain and effect files that name things outside their folders are refused before any path is
// built: strace sees no open of those names, the messages say why, and the screen is drawn
// without post-processing.
TEST_F(BgfxProcess, NamesOutsideTheFoldersAreNeverOpened)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("strace");
    EXPECT_EQ(run(R"sh(
cp -r "$bgfx" mine
mkdir art
pass() { printf '{"name": "h", "author": "a", "passes": [{"effect": "%s", "name": "x", "input": [{"sampler": "s_tex", "texture": "%s"}], "output": "output"}]}' "$1" "$2"; }
pass bilinear ../outside.png > mine/chains/texture.json
pass bilinear /tmp/outside.png > mine/chains/absolute.json
pass ../../outside bilinear > mine/chains/effect.json
sed 's|"vs_[a-z]*"|"../../../outside"|' mine/effects/bilinear.json > mine/effects/shader.json
pass shader screen > mine/chains/shader.json
winprobe=$probe
for chain in texture absolute effect shader; do
    fresh
    probe=strace
    start -f -e trace=openat,open,stat,newfstatat,access -qq -o trace.txt "$winprobe" -window -resolution 640x480 -video bgfx -bgfx_path mine -artpath art -bgfx_screen_chains $chain -nofilter winpic
    probe=$winprobe
    W=$(xdotool search --classname zelk_window_probe | head -1)
    within $(near pic2.png) 2
    kill $(xdotool getwindowpid $W)
    wait $p
    grep -q "openat(.*\"mine/chains//$chain.json\"" trace.txt || echo "strace saw no chain opened"
    grep -c outside trace.txt
    grep -h 'outside' err.txt out.txt
done
mesa
)sh"),
              "within 2\n0\n"
              "Error: /texture.json: passes[0]: input[0]: Texture name '../outside.png' must be relative to the art "
              "path\n"
              "within 2\n0\n"
              "Error: /absolute.json: passes[0]: input[0]: Texture name '/tmp/outside.png' must be relative to the "
              "art path\n"
              "within 2\n0\nBGFX: effect name '../../outside' leaves the effects folder\n"
              "within 2\n0\nBGFX: shader name '../../../outside' leaves the shaders folder\n"
              "mesa 0\n");
}

// The interface's GL as apitrace records a second of the line system: 3.3 core contexts only,
// no immediate-mode or fixed-function call, every frame the palette conversion, the chain's
// pass drawn as the screen quad in the window, and one draw per blend run of the user interface (alpha point and
// line, additive line, the alpha quad, the two lines of blend mode 5, the alpha line); two
// uploads in the first frame (the atlas with its white texture, the screen), then one a frame
// (the screen's texture; the atlas is not rebuilt).
TEST_F(BgfxProcess, GlCallsAsApitraceRecordsThem)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("apitrace");
    EXPECT_EQ(run(R"sh(
fresh; rm -f t.trace
TRACE_FILE=$work/t.trace LD_PRELOAD=$(ls /usr/lib/*/apitrace/wrappers/glxtrace.so | head -1) \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$probe" -window -resolution 640x480 -video bgfx -bgfx_path "$bgfx" -bgfx_screen_chains unfiltered \
    -seconds_to_run 1 winlines > out.txt 2> err.txt
apitrace dump --color=never t.trace > dump.txt
"$python" "$models/bgfx_gltrace.py" dump.txt
mesa
)sh"),
              "contexts 3.3 core\nlegacy 0\ndraws [7]\nlast 6 6 60 30 6 60 30\nuploads 2 [1]\nmesa 0\n");
}

} // namespace
