// The user interface as a new user meets it, in a real window: zelk_window_probe on a private X
// server running a system with imperfect graphics, a palette and graphics sets. Each picture is
// judged against the software renderer's drawing of the same primitive list, taken by the probe
// at the frame after a trigger file appears (ImageMagick's import and compare); keys are typed
// with xdotool.
#include "tests/support/testsupport.h"
#include "tests/support/windowprobescript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// After the prelude: launch (the probe in the background, found by its window), shot (the
// probe's drawing and the window's picture, with ImageMagick's count of differing pixels under
// the fuzz), pixel (one pixel of the last picture), key (typed into the window).
constexpr char ui_script[] = R"sh(
fuzz=$3
# Mesa keeps allocations of its own in a driver it unloads before exit, where a leak check can
# no longer tell whose they are: these runs end normally and are not leak-checked.
export ASAN_OPTIONS=detect_leaks=0
launch() {
    : > out.txt
    ZELK_PROBE_SHOT_FILE="$work/trigger" ZELK_PROBE_SHOT_PNG="$work/soft.png" "$probe" "$@" \
        -window -resolution 640x480 -noskip_gameinfo -sound none \
        -inipath "$work" -cfg_directory "$work/cfg" -nvram_directory "$work/nv" > out.txt 2> err.txt &
    p=$!
    find_window
    sleep 1
}
# The probe's drawing is taken between two grabs of the window, again while they differ: a menu
# still opening or a pop-up ending on a slow host would otherwise be judged half-drawn.
shot() {
    for try in 1 2 3 4 5; do
        visible
        grab $W shot0.png
        n=$(grep -c shot out.txt)
        touch trigger
        for i in $(seq 100); do [ "$(grep -c shot out.txt)" -gt "$n" ] && break; sleep 0.05; done
        grab $W shot.png
        [ "$(compare-im6.q16 -metric AE shot0.png shot.png null: 2>&1)" = 0 ] && break
    done
    echo "$1 $(compare-im6.q16 -metric AE -fuzz $fuzz shot.png soft.png null: 2>&1)"
}
pixel() { convert-im6.q16 shot.png -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; echo; }
# Held for a tenth of a second: the interface samples its keys once a frame. Released without
# naming the window, which a quitting key has closed by then: a key left down in the server
# would be held at the next start.
key() { visible; xdotool keydown --window $W "$1"; sleep 0.1; xdotool keyup "$1" 2>/dev/null; sleep 0.7; }
)sh";

class UiWindow : public TempDirTest
{
protected:
    // The lines the body printed under its own X server.
    std::vector<std::string> run(char const *fuzz, std::string const &body)
    {
        for (char const *tool : {"xvfb-run", "xdotool", "import-im6.q16", "convert-im6.q16", "compare-im6.q16"})
            if (!require_tool(tool))
                return {};
        std::string const script = tmp("case.sh");
        write_file(script, std::string(window_probe_prelude) + ui_script + body);
        auto const r = run_command("timeout 170 xvfb-run -a -s '-screen 0 1024x768x24' sh " + shell_quote(script) +
                                   " " + shell_quote(ZELK_WINDOW_PROBE) + " " + shell_quote(tmp("")) + " " + fuzz);
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Red, green and blue of a "pixel" line.
    static std::vector<int> rgb(std::string const &line)
    {
        std::istringstream in(line);
        std::vector<int> result(3, -1);
        in >> result[0] >> result[1] >> result[2];
        return result;
    }

    // limit: the differing pixels allowed in each comparison.
    void check(char const *video, char const *fuzz, int limit)
    {
        std::vector<std::string> const lines = run(fuzz, std::string("video='") + video + "'" + R"sh(
launch $video uigfx
shot information
key space
shot warnings
pixel 320 240
key space
sleep 1
shot running
pixel 100 100
key p
shot paused
pixel 100 100
key F11
shot counter
key F11
key p
key F4
shot viewer
key Escape
shot resumed
pixel 100 100
key Escape
wait $p
echo "exit $?"
printf 'skip_warnings 1\n' > ui.ini
launch $video uigfx
shot information
key space
sleep 1
shot again
pixel 320 240
key Escape
wait $p
echo "exit $?"
)sh");
        if (lines.empty())
            return; // skipped: a tool is missing
        ASSERT_EQ(lines.size(), 16u) << ::testing::PrintToString(lines);
        for (std::size_t i : {0u, 1u, 3u, 5u, 7u, 8u, 9u, 12u, 13u})
            EXPECT_LE(std::stoi(lines[i].substr(lines[i].find(' ') + 1)), limit) << lines[i];
        // The warnings box is amber.
        std::vector<int> const box = rgb(lines[2]);
        EXPECT_GT(box[0], 150);
        EXPECT_GT(box[0], box[1]);
        EXPECT_GT(box[1], box[2]);
        // Paused: the picture at (1 - 89/255) of its brightness; running again: as it was.
        std::vector<int> const before = rgb(lines[4]);
        std::vector<int> const dimmed = rgb(lines[6]);
        std::vector<int> const resumed = rgb(lines[10]);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(dimmed[c], before[c] * (1.0 - 89.0 / 255.0), 1.0) << c;
            EXPECT_EQ(resumed[c], before[c]) << c;
        }
        EXPECT_EQ(lines[11], "exit 0");
        // Warned within the week, skip_warnings on: the picture itself, no amber box.
        std::vector<int> const centre = rgb(lines[14]);
        EXPECT_FALSE(centre[0] > 150 && centre[0] > centre[1] && centre[1] > centre[2]) << lines[14];
        EXPECT_EQ(lines[15], "exit 0");
    }
};

TEST_F(UiWindow, StartupScreensCounterPauseAndViewerUnderGdi)
{
    check("-video gdi", "0", 0);
}

TEST_F(UiWindow, StartupScreensCounterPauseAndViewerUnderOpenGl)
{
    // Unfiltered, as the software renderer's nearest-pixel drawing it is judged against. OpenGL
    // rasterises the boxes' 0.002-wide outlines its own way (the text and fills match): at most
    // 1.5% of the window's pixels differ, all of them on the outlines.
    check("-video opengl -nofilter", "1%", 640 * 480 * 15 / 1000);
}

// The menus as a user meets them: Tab opens the main menu, System Information opens from it,
// Escape twice returns to the game, Shift+F7 then B saves slot b, F7 lists it and Return loads
// it; with "confirm_quit" Escape asks first and Return ends the run.
void check_menus(int limit, std::vector<std::string> const &lines)
{
    if (lines.empty())
        return; // skipped: a tool is missing
    ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
    for (std::size_t i : {0u, 1u, 2u, 3u, 6u})
        EXPECT_LE(std::stoi(lines[i].substr(lines[i].find(' ') + 1)), limit) << lines[i];
    EXPECT_EQ(lines[4], "saved");
    EXPECT_EQ(lines[5], "exit 0");
    EXPECT_EQ(lines[7], "exit 0");
}

constexpr char menu_script[] = R"sh(
launch $video uigfx -state_directory "$work/sta"
key space
key space
sleep 1
key Tab
shot menu
key Down
key Down
key Return
shot information
key Escape
key Escape
xdotool keydown --window $W Shift_L; key F7; xdotool keyup Shift_L
shot save
key b
sleep 1
key F7
shot load
[ -f "$work/sta/uigfx/b.sta" ] && echo saved
key Return
sleep 1
key Escape
wait $p
echo "exit $?"
launch $video uigfx -confirm_quit
key space
key space
sleep 1
key Escape
shot quit
key Return
wait $p
echo "exit $?"
)sh";

TEST_F(UiWindow, MenusUnderGdi)
{
    check_menus(0, run("0", std::string("video='-video gdi'") + menu_script));
}

TEST_F(UiWindow, MenusUnderOpenGl)
{
    // As above, the boxes' outlines are OpenGL's own and the rest matches; the load menu's title,
    // list, footer and pop-up boxes give up to 2% of the window's pixels on outlines.
    check_menus(640 * 480 * 2 / 100, run("1%", std::string("video='-video opengl -nofilter'") + menu_script));
}

// Cheats through the real window: "Red" paints the screen red from its run script and prints the
// frame, its off script paints it black; the probe turns it on at frame 30 as the cheat menu
// would, and F6 switches all cheats off and on again.
TEST_F(UiWindow, ACheatPaintsTheScreenShowsItsTextAndF6SwitchesIt)
{
    std::vector<std::string> const lines = run("1%", R"sh(
mkdir -p cheats
cat > cheats/cheatsys.xml <<'END'
<zelkcheat version="1">
<cheat desc="Red">
<script state="run"><action>maincpu.pb@0 = ff</action><action>maincpu.pb@1 = 0</action><action>maincpu.pb@2 = 0</action>
<output format="Frame %d"><argument>frame</argument></output></script>
<script state="off"><action>maincpu.pb@0 = 0</action><action>maincpu.pb@1 = 0</action><action>maincpu.pb@2 = 0</action></script>
</cheat>
</zelkcheat>
END
export ZELK_PROBE_CHEAT=30:Red:next
launch -video opengl -nofilter cheatsys -cheat -cheatpath "$work/cheats" -verbose
shot information
key space
shot warnings
key space
sleep 1.5
shot running
pixel 320 240
convert-im6.q16 shot.png -crop 48x12+0+0 -format "%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)]" info:; echo
key F6
shot disabled
pixel 320 240
key F6
shot enabled
pixel 320 240
key Escape
wait $p
echo "exit $?"
grep '^popup: ' out.txt
grep -c "^Loading cheats file from $work/cheats/cheatsys.xml" out.txt
xmllint --noout cheats/output.xml && echo "output valid"
)sh");
    if (lines.empty())
        return; // skipped: a tool is missing
    ASSERT_EQ(lines.size(), 14u) << ::testing::PrintToString(lines);
    // The window against the software renderer's drawing of the same list, the text included.
    int const limit = 640 * 480 * 15 / 1000;
    for (std::size_t i : {0u, 1u, 2u, 5u, 7u})
        EXPECT_LE(std::stoi(lines[i].substr(lines[i].find(' ') + 1)), limit) << lines[i];
    auto near = [](std::vector<int> const &got, std::vector<int> const &want)
    {
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(near(rgb(lines[3]), {255, 0, 0})) << "red while the cheat runs: " << lines[3];
    // The top left holds the text, white on black: grey on average, no red left.
    std::vector<int> const text = rgb(lines[4]);
    EXPECT_TRUE(near(text, {text[0], text[0], text[0]}) && text[0] > 10 && text[0] < 160) << lines[4];
    EXPECT_TRUE(near(rgb(lines[6]), {0, 0, 0})) << "black once switched off: " << lines[6];
    EXPECT_TRUE(near(rgb(lines[8]), {255, 0, 0})) << "red again: " << lines[8];
    EXPECT_EQ(lines[9], "exit 0");
    EXPECT_EQ(lines[10], "popup: Cheats Disabled");
    EXPECT_EQ(lines[11], "popup: Cheats Enabled");
    EXPECT_EQ(lines[12], "1");
    EXPECT_EQ(lines[13], "output valid");
}

// DIP switches as a new user meets them: Tab opens the main menu, Down to "DIP Switches" opens
// the switches, Right steps the first field; the window matches the software drawing, the
// nub and the setting change, Escape twice returns to the system, and its cfg file written at
// exit holds the new value (judged by xmllint).
std::string const dip_script = R"sh(
launch $video uidipsw
key space
sleep 1
key Tab
key Down
key Return
shot before
cp shot.png before.png
key Right
shot after
compare-im6.q16 -metric AE before.png shot.png null: 2>&1; echo
key Escape
key Escape
shot running
key Escape
wait $p
echo "exit $?"
xmllint --xpath 'string(//port[@tag=":dsw"]/@value)' cfg/uidipsw.cfg
xmllint --xpath 'string(//port[@tag=":dsw"]/@defvalue)' cfg/uidipsw.cfg
)sh";

void check_dips(int limit, std::vector<std::string> const &lines)
{
    if (lines.empty())
        return; // skipped: a tool is missing
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    for (std::size_t i : {0u, 1u, 3u})
        EXPECT_LE(std::stoi(lines[i].substr(lines[i].find(' ') + 1)), limit) << lines[i];
    // The nub and the sub-text moved: the pictures before and after differ.
    EXPECT_GT(std::stoi(lines[2]), 20) << lines[2];
    EXPECT_EQ(lines[4], "exit 0");
    // "Lives" went from "2" (1) to "3" (2) in the low two bits.
    EXPECT_EQ(lines[5], "2");
    EXPECT_EQ(lines[6], "1");
}

TEST_F(UiWindow, DipSwitchesUnderGdi)
{
    ZELK_REQUIRE_TOOL("xmllint");
    check_dips(0, run("0", std::string("video='-video gdi'") + dip_script));
}

TEST_F(UiWindow, DipSwitchesUnderOpenGl)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The outlines of the boxes and banks are OpenGL's own, the rest matches.
    check_dips(640 * 480 * 2 / 100, run("1%", std::string("video='-video opengl -nofilter'") + dip_script));
}

} // namespace

// A catalogue built by msgfmt for a test language, chosen with -language: the main menu's
// "Slider Controls" and a submenu's "Return to Previous Menu" read as their translations in the
// window (tesseract's reading of the enlarged capture), System Information reads as the
// system's own lines, and the window still matches the software renderer's drawing.
TEST_F(UiWindow, ATranslatedCatalogueNamesTheRows)
{
    for (char const *tool : {"msgfmt", "tesseract"})
        if (!require_tool(tool))
            return;
    std::vector<std::string> const lines = run("0", R"sh(
mkdir -p "$work/lang/Test_Lang"
printf '%s\n' 'msgid ""' 'msgstr "Content-Type: text/plain; charset=UTF-8\n"' '' \
    'msgctxt "menu-main"' 'msgid "Slider Controls"' 'msgstr "Level Faders"' '' \
    'msgid "Return to Previous Menu"' 'msgstr "Leave This Menu"' > "$work/test.po"
msgfmt -o "$work/lang/Test_Lang/strings.mo" "$work/test.po" || echo "msgfmt failed"
read_text() {
    convert-im6.q16 shot.png -colorspace Gray -resize 300% big.png
    echo "$1 $(tesseract big.png - --psm 11 2>/dev/null | tr -s '\n ' '  ')"
}
launch -video gdi uigfx -language "Test (Lang)" -languagepath "$work/lang"
# The pointer, drawn by the interface, kept off the text being read.
xdotool mousemove --window $W 630 470
key space
key space
sleep 1
key Tab
shot menu
read_text menu
key Return
shot submenu
read_text submenu
key Escape
key Down
key Down
key Return
shot information
read_text information
key Escape
key Escape
key Escape
wait $p
echo "exit $?"
)sh");
    if (lines.empty())
        return; // skipped: a tool is missing
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "menu 0") << "the window matches the software renderer";
    EXPECT_NE(lines[1].find("Level Faders"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("Slider"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "submenu 0");
    EXPECT_NE(lines[3].find("Leave This Menu"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find("Previous"), std::string::npos) << lines[3];
    // System Information: the system's own lines (year and maker, its source file, its screen);
    // tesseract reads the description's "UI" as "Ul".
    EXPECT_EQ(lines[4], "information 0");
    for (char const *text : {"2024 Test", "Driver: tests/support/uisystems.cpp", "320 x 240 (H) 60 Hz"})
        EXPECT_NE(lines[5].find(text), std::string::npos) << text << " in " << lines[5];
    EXPECT_EQ(lines[6], "exit 0");
}
