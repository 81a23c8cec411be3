// Reassigning a button as a new user would, in a real window: zelk_window_probe runs the input
// test system under Xvfb, xdotool types Tab, Return and the keys, and the system's .cfg written
// at exit is read with xmllint. The poller's one-second wait is real time here.
#include "tests/support/testsupport.h"
#include "tests/support/windowprobescript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// The text uses find_window, $probe and $work without defining them, so it needs
// window_probe_prelude in front of it. Its three sessions share one cfg directory, and each starts
// from what the one before wrote at exit: K recorded, then cleared, then back at the default. A
// session prints two lines, the exit status from ended and one xmllint answer, so the order of the
// calls fixes the order of the lines the test compares.
constexpr char road_script[] = R"sh(
export ASAN_OPTIONS=detect_leaks=0
# The UI systems report no frames: the probe is found by its window.
# Under load the first window found can be one that goes again: settle on one still there a
# second later.
launch() {
    rm -f trigger
    ZELK_PROBE_SHOT_FILE="$work/trigger" ZELK_PROBE_SHOT_PNG="$work/soft.png" "$probe" "$@" > out.txt 2> err.txt &
    p=$!
    for n in 1 2 3 4 5; do
        find_window
        sleep 1
        [ -n "$W" ] && xwininfo -id "$W" > /dev/null 2>&1 && break
    done
}
# A probe that missed its keys is stopped after 20 s rather than holding the run to its end.
ended() {
    for i in $(seq 200); do kill -0 $p 2>/dev/null || break; sleep 0.1; done
    kill -9 $p 2>/dev/null
    wait $p
    echo "exit $?"
}
# frames N: N frames of the interface have run. Each frame that finds the trigger file answers
# "shot"; a probe that has ended answers no more.
frames() {
    for f in $(seq $1); do
        n=$(grep -c shot out.txt)
        touch trigger
        for i in $(seq 400); do
            [ "$(grep -c shot out.txt)" -gt "$n" ] && break
            kill -0 $p 2>/dev/null || return 0
            sleep 0.05
        done
    done
}
# Held for a tenth of a second and until the interface has sampled it, then released and left
# until the menu has acted on it.
key() { xdotool keydown --window $W "$1"; sleep 0.1; frames 2; xdotool keyup "$1" 2>/dev/null; frames 2; }
cfgfile="$work/cfg/inpmap.cfg"
fire() { xmllint --xpath "normalize-space(//port[@tag=':ctrl']/newseq[@type='standard'])" "$cfgfile" 2>/dev/null; }
ports() { xmllint --xpath "count(//port[@tag=':ctrl'])" "$cfgfile" 2>/dev/null; }
# The system has a keyboard, so the UI keys need -ui_active. Tab, then the first row twice: Input
# Settings, then this system's assignments; the first assignable row is the button.
open_fire() {
    launch inpmap $video -window -resolution 640x480 -skip_gameinfo -ui_active -sound none -inipath "$work" \
        -cfg_directory "$work/cfg" -nvram_directory "$work/nv"
    key Tab
    key Return
    key Return
}
quit() { key Escape; key Escape; key Escape; key Escape; ended; }

open_fire
key Return
key k
# The sequence is complete a second of real time after its last change, at the next frame.
sleep 1.1
frames 2
quit
fire

open_fire
# Recording, then cancelled before anything is recorded.
key Return
key Escape
quit
fire

open_fire
# Recording, then cancelled before anything is recorded.
key Return
key Escape
quit
ports
)sh";

TEST(InputRoad, ARecordedKeyThenClearedThenRestoredReachesTheCfgFile)
{
    // A tool that is not there ends the test here, before a folder is made or a display started.
    for (char const *tool : {"xvfb-run", "xdotool", "xmllint"})
        if (!require_tool(tool))
            return;
    temp_folder work;
    std::string const script = (work.path() / "road.sh").string();
    // $video stands unquoted in launch, so the shell splits this value into two arguments, -video
    // and gdi.
    write_file(script, std::string(window_probe_prelude) + "video='-video gdi'\n" + road_script);
    // The 170 second limit covers the three sessions together, while ended bounds a single stuck
    // probe to about 20 seconds. The -a option lets xvfb-run pick a free display number, so runs
    // side by side do not collide.
    auto const r = run_command("timeout 170 xvfb-run -a -s '-screen 0 1024x768x24' sh " + shell_quote(script) + " " +
                               shell_quote(ZELK_WINDOW_PROBE) + " " + shell_quote(work.str()));
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Three sessions of two lines give six. This has to be an ASSERT, because the checks below
    // index the vector by fixed positions.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "exit 0");
    EXPECT_EQ(lines[1], "KEYCODE_K") << "the recorded key";
    EXPECT_EQ(lines[2], "exit 0");
    EXPECT_EQ(lines[3], "NONE") << "Return then Escape at once clears it";
    EXPECT_EQ(lines[4], "exit 0");
    // The last session counts port elements instead of reading the sequence, since a missing port
    // would give fire an empty string and not a clear zero.
    EXPECT_EQ(lines[5], "0") << "the same again restores the default, which is not written";
}

} // namespace
