// The settings menus over a started UI machine, driven through the real keys: sound options,
// Customize UI with its font and colour menus, video options, pseudo terminals, folder setup,
// the device information view and the about view.
#include "frontend/ui/about.h"
#include "frontend/ui/cheatopt.h"
#include "frontend/ui/custui.h"
#include "frontend/ui/devopt.h"
#include "frontend/ui/dirmenu.h"
#include "frontend/ui/optsmenu.h"
#include "frontend/ui/ptyinfo.h"
#include "frontend/ui/slotopt.h"
#include "frontend/ui/sndmenu.h"
#include "frontend/ui/uiglobals.h"
#include "frontend/ui/videoopt.h"

#include "tests/support/cheatrig.h"
#include "tests/support/infocards.h"
#include "menutest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/slotdevices.h"
#include "tests/support/uirig.h"
#include "tests/support/xvfbclipboard.h"

#include "emu/config.h"
#include "emu/dipty.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"
#include "emu/video.h"
#include "lib/util/xmlfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using strings = std::vector<std::string>;

// The top of the menu stack is dereferenced without a check, so at least one menu has to be open.
// A test that expects an empty stack compares menu_state(m).top() with nullptr instead, as the
// sound options test does after Esc.
ui::menu &top(ui_machine &m)
{
    return *menu_state(m).top();
}

// Reads the text of the row under the selection. An index outside the rows gives "(none)" instead
// of reading past the end, so go_to can go on comparing and pressing until a real row is selected.
std::string selected_text(ui_machine &m)
{
    ui::menu &menu = top(m);
    // A menu that has just been opened may have no rows yet; one frame gives it the chance to fill
    // them before the index is read.
    if (menu.items().empty())
        m.frame();
    if (menu.selected_index() < 0 || std::size_t(menu.selected_index()) >= menu.items().size())
        return "(none)";
    return menu.items()[std::size_t(menu.selected_index())].text();
}

// Moves the selection of the top menu onto the row by pressing down.
void go_to(ui_machine &m, std::string const &text)
{
    // The limit of 80 presses turns a missing row into a failed assertion instead of an endless
    // loop. Where two rows share a text, the walk stops on the first one it reaches.
    for (int i = 0; i < 80 && selected_text(m) != text; ++i)
        m.press(ITEM_ID_DOWN);
    // A failed ASSERT returns from this helper but not from the test that called it, so the test
    // carries on with whatever row is selected then.
    ASSERT_EQ(selected_text(m), text);
}

// Queues the character as a window event for the UI target, without touching any key state;
// m.press and m.key are the way to work keys. The two frames run here, so callers can read the
// menu directly afterwards.
void type(ui_machine &m, char32_t ch)
{
    m.machine().ui_input().push_char_event(m.machine().render().ui_target(), ch);
    m.frame();
    m.frame();
}

// For rows that have to exist: a missing one throws, which ends the test as a failure that names
// the row. Use find_row where absence is a valid result. Callers look the row up again after each
// key instead of keeping the reference, since a key can rebuild the menu.
ui::menu_item const &row(ui::menu const &menu, std::string const &text)
{
    ui::menu_item const *const found = find_row(menu, text);
    if (!found)
        throw std::invalid_argument(text);
    return *found;
}

// Arrow flags tell where a value stands in its range. LEFT alone means it is at the upper end,
// RIGHT alone at the lower end, both together somewhere between, and 0 that the row offers no step
// at all.
constexpr u32 LEFT = ui::menu::ITEM_LEFT_ARROW;
constexpr u32 RIGHT = ui::menu::ITEM_RIGHT_ARROW;

// Runs a shell command and returns what it writes to standard output. A failed popen gives an
// empty string, just like a command that prints nothing, and the exit status is dropped, so
// callers have to judge by the text. Standard error is not captured unless the command redirects
// it itself.
std::string run(std::string const &command)
{
    std::string out;
    if (FILE *const pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        // The buffer is appended by the count read and not as a C string, so it needs no
        // terminator and a short last block is taken at its true length.
        for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

//-------------------------------------------------
//  Sound options
//-------------------------------------------------

struct sound_case
{
    char const *name;
    char const *sound;
    int rate;
    std::vector<std::pair<char const *, input_item_id>> keys; // row, key
    // What the menu shows before any key is pressed. It differs from the option when that rate is
    // not one of those offered: 96000 is shown as 44100.
    char const *shown_rate;
    u32 rate_arrows;
    // This and the next two fields are the option values after leaving the menu. They differ from
    // the starting values just where one of the keys changed the row.
    char const *sound_after;
    int rate_after;
    // The cases set no compressor value at the start, so a 1 here is the value the machine started
    // with.
    int compressor_after;
};

// Each case runs on a machine of its own: set the options, open the menu, compare the rows, press
// the keys, leave, then read the options back. An unlisted 96000 survives an untouched visit
// although 44100 is shown, while one step right moves from the shown 44100 to 48000. Sound that
// was "none" comes back as "auto", but "sdl" switched off and on again stays "sdl".
TEST(SoundOptions, WritesOnlyWhatTheUserChanged)
{
    sound_case const cases[] = {
        {"named module and odd rate untouched", "sdl", 96000, {}, "44100", LEFT | RIGHT, "sdl", 96000, 1},
        {"0 stays 0", "0", 48000, {}, "48000", LEFT, "0", 48000, 1},
        {"none turned on", "none", 48000, {{"Sound", ITEM_ID_RIGHT}}, "48000", LEFT, "auto", 48000, 1},
        {"on turned off", "auto", 48000, {{"Sound", ITEM_ID_LEFT}}, "48000", LEFT, "none", 48000, 1},
        {"odd rate stepped up",
         "auto",
         96000,
         {{"Sample Rate", ITEM_ID_RIGHT}},
         "44100",
         LEFT | RIGHT,
         "auto",
         48000,
         1},
        {"lowest rate stepped", "auto", 11025, {{"Sample Rate", ITEM_ID_RIGHT}}, "11025", RIGHT, "auto", 22050, 1},
        {"compressor off", "auto", 44100, {{"Compressor", ITEM_ID_LEFT}}, "44100", LEFT | RIGHT, "auto", 44100, 0},
        {"toggled twice",
         "sdl",
         22050,
         {{"Sound", ITEM_ID_LEFT}, {"Sound", ITEM_ID_RIGHT}},
         "22050",
         LEFT | RIGHT,
         "sdl",
         22050,
         1},
    };
    for (sound_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        ui_machine_settings how;
        // Holding c by reference is enough, because both the settings and the machine end within
        // the same pass of the loop.
        how.options = [&c](emu_options &options)
        {
            options.set_value("sound", c.sound, OPTION_PRIORITY_CMDLINE);
            options.set_value("samplerate", c.rate, OPTION_PRIORITY_CMDLINE);
        };
        ui_machine m(how);
        auto &menu = show_menu(m, std::make_unique<ui::menu_sound_options>(m.ui(), m.container()));
        EXPECT_EQ(*menu.title(), "Sound Options");
        EXPECT_EQ(row(menu, "Sample Rate").subtext(), c.shown_rate);
        EXPECT_EQ(row(menu, "Sample Rate").flags(), c.rate_arrows);
        // Two spellings count as off, "none" and "0"; a named module such as "sdl" counts as on
        // just as "auto" does.
        bool const on = std::string(c.sound) != "none" && std::string(c.sound) != "0";
        EXPECT_EQ(row(menu, "Sound").subtext(), on ? "On" : "Off");
        for (auto const &[text, key] : c.keys)
        {
            go_to(m, text);
            m.press(key);
        }
        m.press(ITEM_ID_ESC);
        // An empty stack proves that Esc really closed the menu; the options are read after that,
        // since leaving is what writes them.
        ASSERT_EQ(menu_state(m).top(), nullptr);
        EXPECT_STREQ(m.machine().options().value("sound"), c.sound_after);
        EXPECT_EQ(m.machine().options().int_value("samplerate"), c.rate_after);
        EXPECT_EQ(m.machine().options().int_value("compressor"), c.compressor_after);
    }
}

TEST(SoundOptions, RateChooserListsTheFourRates)
{
    ui_machine m;
    // The rate is set before the menu is created, so that the chooser has a listed value to start
    // on.
    m.machine().options().set_value("samplerate", 22050, OPTION_PRIORITY_CMDLINE);
    show_menu(m, std::make_unique<ui::menu_sound_options>(m.ui(), m.container()));
    go_to(m, "Sample Rate");
    m.press(ITEM_ID_ENTER);
    ui::menu &chooser = top(m);
    EXPECT_EQ(menu_rows(chooser), (strings{"11025", "22050", "44100", "48000", "---", "Return to Previous Menu"}));
    EXPECT_EQ(selected_text(m), "22050");
    // From 22050 two steps down pass 44100 and reach 48000, the last rate.
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    // Enter has closed the chooser, so top(m) is the sound menu again and the chooser reference
    // must not be used from here on.
    EXPECT_EQ(row(top(m), "Sample Rate").subtext(), "48000");
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(m.machine().options().int_value("samplerate"), 48000);
}

//-------------------------------------------------
//  Colours
//-------------------------------------------------

class Colors : public ::testing::Test
{
protected:
    // Members are built before the constructor's body runs, so the machine is already up when the
    // menu is opened on it. Each test gets its own fixture and with it fresh options.
    Colors() { show_menu(m, std::make_unique<ui::menu_colors_ui>(m.ui(), m.container())); }

    // Opens the ARGB editor of a colour row.
    void edit(std::string const &label)
    {
        go_to(m, label);
        m.press(ITEM_ID_ENTER);
    }
    // Reads one channel of the ARGB editor, which has to be the top menu. The value is decimal and
    // padded to three places, so 5 reads "  5"; while a number is being typed it is the digits so
    // far followed by "_".
    std::string channel(std::string const &name) { return row(top(m), name).subtext(); }

    ui_machine m;
};

TEST_F(Colors, RowsInTheirOrder)
{
    EXPECT_EQ(
        menu_rows(top(m)),
        (strings{"Normal text", "Selected color", "Normal text background", "Selected background color",
                 "Subitem color", "Clone", "Border", "Background", "DIP switch", "Unavailable color", "Slider color",
                 "Graphics viewer background", "Mouse over color", "Mouse over background color", "Mouse down color",
                 "Mouse down background color", "---", "Restore default colors", "Return to Previous Menu"}));
    // The hint names the key of UI Select.
    EXPECT_NE(drawn_text(m).find("Double-click or press ENTER"), std::string::npos) << drawn_text(m);
    EXPECT_NE(drawn_text(m).find("Menu Preview"), std::string::npos);
}

TEST_F(Colors, RestoreDefaultsWritesEveryDefault)
{
    // The fixture has already opened the menu, so these two values go into the options behind its
    // back. Restoring has to overwrite both, including the one that is no colour at all.
    m.ui().options().set_value("ui_bg_color", "ff123456", OPTION_PRIORITY_CMDLINE);
    m.ui().options().set_value("ui_text_color", "nonsense", OPTION_PRIORITY_CMDLINE);
    go_to(m, "Restore default colors");
    m.press(ITEM_ID_ENTER);
    EXPECT_STREQ(m.ui().options().value("ui_bg_color"), "ff123456") << "nothing written before leaving";
    m.press(ITEM_ID_ESC);
    // A newly made options object supplies the expected defaults, so the loop needs no list of
    // values. The literal comparison after it pins one of them down independently.
    ui_options const defaults;
    for (char const *name : {"ui_bg_color", "ui_border_color", "ui_text_color", "ui_mousedown_bg_color",
                             "ui_unavail_color", "ui_gfxviewer_color"})
        EXPECT_STREQ(m.ui().options().value(name), defaults.value(name)) << name;
    EXPECT_STREQ(m.ui().options().value("ui_bg_color"), "ef101030");
    // The colours are held apart from the option strings, so a correct option alone would not show
    // that drawing uses the new value.
    EXPECT_EQ(m.ui().colors().background_color(), rgb_t(0xef101030)) << "the cached colours follow at once";
}

// Border starts as opaque white. With alpha typed as 5 the option has to read "05ffffff": without
// the leading zero only seven digits would be left and the channels could no longer be told apart
// by position.
TEST_F(Colors, ChannelsStepWithinTheirRangeAndLowAlphaKeepsItsZeros)
{
    edit("Border");
    EXPECT_EQ(*top(m).title(), "Border");
    EXPECT_EQ(menu_rows(top(m)), (strings{"ARGB Settings", "Alpha | 255", "Red | 255", "Green | 255", "Blue | 255",
                                          "---", "Choose from palette", "---", "Return to Previous Menu"}));
    // At 255 there is nothing above to step to, so only the left arrow is offered.
    EXPECT_EQ(row(top(m), "Alpha").flags(), LEFT);
    go_to(m, "Alpha");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(channel("Alpha"), "255") << "no step past 255";
    // Type 5 into alpha: 0x05.
    m.press(ITEM_ID_ENTER);
    type(m, U'5');
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(channel("Alpha"), "  5");
    EXPECT_EQ(row(top(m), "Alpha").flags(), LEFT | RIGHT);
    // The first Esc closes the editor and the second the list of colours below it; the option is
    // read after both.
    m.press(ITEM_ID_ESC);
    m.press(ITEM_ID_ESC);
    EXPECT_STREQ(m.ui().options().value("ui_border_color"), "05ffffff");
    EXPECT_EQ(m.ui().options().rgb_value("ui_border_color"), rgb_t(0x05ffffff)) << "read back unchanged";
}

// Enter starts typing with an empty number, shown as "_" and without arrows. Digits collect until
// a second Enter stores them, which is where the range is applied.
TEST_F(Colors, TypingAChannel)
{
    edit("Normal text");
    go_to(m, "Red");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(channel("Red"), "_");
    EXPECT_EQ(row(top(m), "Red").flags(), 0u);
    // The 3 is taken, the x dropped, both zeros taken, and the 7 dropped because three digits are
    // already there.
    for (char32_t ch : {U'3', U'x', U'0', U'0', U'7'})
        type(m, ch);
    EXPECT_EQ(channel("Red"), "300_") << "letters and a fourth digit are ignored";
    m.press(ITEM_ID_ENTER);
    // 300 can be typed but not stored: it is cut to the upper limit of 255.
    EXPECT_EQ(channel("Red"), "255");
    // Nothing typed stores 0; backspace on nothing leaves nothing.
    go_to(m, "Green");
    m.press(ITEM_ID_ENTER);
    type(m, U'\b');
    EXPECT_EQ(channel("Green"), "_");
    // The 9 is typed and erased again, so Enter finds an empty number and stores 0. That is the
    // lower limit, which leaves just the right arrow.
    type(m, U'9');
    type(m, U'\b');
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(channel("Green"), "  0");
    EXPECT_EQ(row(top(m), "Green").flags(), RIGHT);
}

// Follows one colour all the way: FFFFA500 in the palette becomes alpha 255, red 255, green 165
// (hex A5) and blue 0 in the editor, then the option string, then the cached text colour.
TEST_F(Colors, PaletteOrangeReachesTheOptionAndTheScreen)
{
    edit("Normal text");
    go_to(m, "Choose from palette");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(row(top(m), "Orange").subtext(), "FFFFA500");
    EXPECT_EQ(row(top(m), "Orange").flags(), ui::menu::ITEM_COLOR_BOX);
    go_to(m, "Orange");
    m.press(ITEM_ID_ENTER);
    // Row 0 is the heading of the editor, so finding alpha in row 1 shows that choosing a colour
    // closed the palette and brought the editor back.
    EXPECT_EQ(menu_rows(top(m))[1], "Alpha | 255");
    EXPECT_EQ(channel("Red"), "255");
    EXPECT_EQ(channel("Green"), "165");
    EXPECT_EQ(channel("Blue"), "  0");
    m.press(ITEM_ID_ESC);
    m.press(ITEM_ID_ESC);
    // The palette shows its hex digits in upper case, but the option is written in lower case.
    EXPECT_STREQ(m.ui().options().value("ui_text_color"), "ffffa500");
    EXPECT_EQ(m.ui().colors().text_color(), rgb_t(0xffffa500));
}

//-------------------------------------------------
//  Fonts
//-------------------------------------------------

// The families of the scalable fonts as fontconfig lists them: split at commas, once each, in
// byte order.
strings fc_families()
{
    // The set does two jobs: it drops a family that several font files share, and it orders the
    // names by byte value, whatever the locale.
    std::set<std::string> names;
    std::istringstream lines(run("fc-list ':scalable=true' family"));
    for (std::string line; std::getline(lines, line);)
    {
        // One line can name a family several times over, separated by commas; "A,B" counts as the
        // two names A and B. Blank names are dropped.
        std::istringstream parts(line);
        for (std::string name; std::getline(parts, name, ',');)
            if (!name.empty())
                names.insert(name);
    }
    return strings(names.begin(), names.end());
}

// Builds settings that start a machine with the given font and the "sdl" font provider. The string
// is captured by value because the lambda leaves this function inside the returned settings; a
// reference would dangle by the time it is called.
ui_machine_settings font_system(std::string const &uifont)
{
    ui_machine_settings how;
    how.options = [uifont](emu_options &options)
    {
        options.set_value("uifontprovider", "sdl", OPTION_PRIORITY_CMDLINE);
        options.set_value("uifont", uifont, OPTION_PRIORITY_CMDLINE);
    };
    return how;
}

TEST(FontMenu, ListsDefaultThenTheHostsFamilies)
{
    strings const families = fc_families();
    // Without this check a host with no fonts, or one where fc-list cannot run, would give an
    // empty list and a misleading comparison further down.
    ASSERT_FALSE(families.empty()) << "fc-list lists no scalable fonts";
    ui_machine m(font_system("default"));
    show_menu(m, std::make_unique<ui::menu_font_ui>(m.ui(), m.container(), nullptr));
    // The default font has no Bold and Italic rows; they appear in the tests that start with a
    // named font.
    EXPECT_EQ(menu_rows(top(m)), (strings{"UI Font | default", "Lines | 30", "---", "Infos text size | 0.75", "---",
                                          "Return to Previous Menu"}));
    go_to(m, "UI Font");
    m.press(ITEM_ID_ENTER);
    // "default" stands first whatever its place in the alphabet would be; the families follow in
    // the order fc_families gives them.
    strings expected{"default"};
    expected.insert(expected.end(), families.begin(), families.end());
    expected.push_back("---");
    expected.push_back("Return to Previous Menu");
    EXPECT_EQ(menu_rows(top(m)), expected);
}

// Tags count in either case, at any position and more than once, and are cut out of the shown
// name: "DejaVu[b] Sans" shows as "DejaVu Sans" with Bold on.
TEST(FontMenu, StyleTagsWhereverTheyStand)
{
    struct
    {
        char const *uifont;
        char const *bold;
        char const *italic;
    } const cases[] = {
        {"[B][I]DejaVu Sans", "On", "On"}, {"DejaVu[b] Sans", "On", "Off"}, {"[i]DejaVu Sans[I]", "Off", "On"}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.uifont);
        ui_machine m(font_system(c.uifont));
        // Both start at the opposite of what is expected, so a callback that is not called, or is
        // called with true, fails the checks below.
        bool called = false, changed = true;
        show_menu(m, std::make_unique<ui::menu_font_ui>(m.ui(), m.container(),
                                                        [&](bool ch) { called = true, changed = ch; }));
        EXPECT_EQ(row(top(m), "UI Font").subtext(), "DejaVu Sans");
        EXPECT_EQ(row(top(m), "Bold").subtext(), c.bold);
        EXPECT_EQ(row(top(m), "Italic").subtext(), c.italic);
        m.press(ITEM_ID_ESC);
        EXPECT_TRUE(called);
        EXPECT_FALSE(changed);
        // Writing the font back in the menu's own form would turn "[i]DejaVu Sans[I]" into a
        // different string, so the untouched spelling shows that nothing was written.
        EXPECT_STREQ(m.machine().options().value("uifont"), c.uifont) << "no change writes nothing";
    }
}

// Italic is already on and Bold is added later, yet [B] is written first: the order in the option
// is fixed and does not follow the order of the key presses.
TEST(FontMenu, StyleTagsWrittenBoldFirstAndNeverOnDefault)
{
    ui_machine m(font_system("[I]DejaVu Sans"));
    show_menu(m, std::make_unique<ui::menu_font_ui>(m.ui(), m.container(), nullptr));
    go_to(m, "Bold");
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_ESC);
    EXPECT_STREQ(m.machine().options().value("uifont"), "[B][I]DejaVu Sans");

    // The second menu starts from the option just written, so both styles are on when Del puts the
    // font back to the default. Neither tag may then end up in front of "default".
    show_menu(m, std::make_unique<ui::menu_font_ui>(m.ui(), m.container(), nullptr));
    go_to(m, "UI Font");
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(find_row(top(m), "Bold"), nullptr) << "no style for the default font";
    m.press(ITEM_ID_ESC);
    EXPECT_STREQ(m.machine().options().value("uifont"), "default");
}

TEST(FontMenu, SizeStepsLandOnTheBounds)
{
    ui_machine m;
    m.ui().options().set_value("font_rows", 25, OPTION_PRIORITY_CMDLINE);
    show_menu(m, std::make_unique<ui::menu_font_ui>(m.ui(), m.container(), nullptr));
    EXPECT_EQ(row(top(m), "Lines").subtext(), "25");
    // 25 is the lowest number of lines, so there is only an arrow to the right. Del below goes to
    // the default of 30, not to a bound.
    EXPECT_EQ(row(top(m), "Lines").flags(), RIGHT);
    go_to(m, "Lines");
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(row(top(m), "Lines").subtext(), "30");

    go_to(m, "Infos text size");
    // Each step is 0.05, so ten of them lead from 0.75 down to 0.25. The next one reaches 0.20,
    // the lower bound, where the left arrow goes.
    for (int i = 0; i < 10; ++i)
        m.press(ITEM_ID_LEFT);
    EXPECT_EQ(row(top(m), "Infos text size").subtext(), "0.25");
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(row(top(m), "Infos text size").subtext(), "0.20");
    EXPECT_EQ(row(top(m), "Infos text size").flags(), RIGHT);
    // Del returns to 0.75, and five steps of 0.05 then reach the upper bound of 1.00. Since 0.05
    // has no exact binary form, repeated steps can drift, which is why the value has to be checked
    // at the bounds.
    m.press(ITEM_ID_DEL);
    for (int i = 0; i < 5; ++i)
        m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(row(top(m), "Infos text size").subtext(), "1.00");
    EXPECT_EQ(row(top(m), "Infos text size").flags(), LEFT);
    // The sample shows only while the size is selected.
    EXPECT_NE(drawn_text(m).find("Sample text"), std::string::npos);
    go_to(m, "Lines");
    EXPECT_EQ(drawn_text(m).find("Sample text"), std::string::npos);
    m.press(ITEM_ID_ESC);
    // EXPECT_FLOAT_EQ allows a few units in the last place, which covers the way through text and
    // back.
    EXPECT_FLOAT_EQ(m.ui().options().float_value("infos_text_size"), 1.0f);
    EXPECT_EQ(m.ui().options().int_value("font_rows"), 30);
}

//-------------------------------------------------
//  Customize UI
//-------------------------------------------------

class CustomUI : public ::testing::Test
{
protected:
    void make_dirs(temp_folder const &folder, strings const &names)
    {
        for (std::string const &name : names)
            std::filesystem::create_directories(folder / name);
    }
    // The content is filler, because the tests look at nothing but the names. Each stream is a
    // temporary, so the file is closed before the next one is made.
    void make_files(temp_folder const &folder, strings const &names)
    {
        for (std::string const &name : names)
            std::ofstream(folder / name) << "x\n";
    }
    // Points the two search paths at the fixture's folders and then opens the menu. The paths have
    // to be set first, and folders or files a test wants listed have to exist before this call.
    // Using both test folders also keeps whatever the host has installed out of the lists.
    ui::menu_custom_ui &open(ui_machine &m, std::function<void()> callback = nullptr)
    {
        m.machine().options().set_value("languagepath", languages.str(), OPTION_PRIORITY_CMDLINE);
        m.ui().options().set_value("historypath", history.str(), OPTION_PRIORITY_CMDLINE);
        return show_menu(m, std::make_unique<ui::menu_custom_ui>(m.ui(), m.container(), std::move(callback)));
    }

    // Both folders belong to the fixture while the machines are local to the tests, so the folders
    // outlast each machine that reads them.
    temp_folder languages;
    temp_folder history;
};

TEST_F(CustomUI, ListsAndTheirSelection)
{
    // A folder name turns into a label by changing each underscore to " (" and closing once at the
    // end: "pt_BR" gives "pt (BR)", "a_b_c" gives "a (b (c)". The list ignores case when sorting,
    // which puts De between a and fr.
    make_dirs(languages, {"fr", "pt_BR", "De", "a_b_c"});
    // A plain file among the languages, which must not be listed. In the other folder the ending
    // decides: .LST counts like .lst, and c.txt is left out.
    make_files(languages, {"zz"});
    make_files(history, {"b.LST", "a.lst", "c.txt"});
    // The language option is matched against the labels without regard to case, so "de" finds
    // "De", but the folder name "pt_BR" finds nothing and falls back to the built-in one. A names
    // file that does not exist is treated differently: it is added to the list in its sorted
    // place, as "aa.lst" between "a.lst" and "b.LST", and stays selected.
    struct
    {
        char const *language;
        char const *system_names;
        char const *shown_language;
        char const *shown_names;
        strings names;
    } const cases[] = {
        {"pt (BR)", "", "pt (BR)", "[built-in]", {"[built-in]", "a.lst", "b.LST"}},
        {"pt_BR", "a.lst", "[built-in]", "a.lst", {"[built-in]", "a.lst", "b.LST"}},
        {"de", "zz.lst", "De", "zz.lst", {"[built-in]", "a.lst", "b.LST", "zz.lst"}},
        {"xx", "aa.lst", "[built-in]", "aa.lst", {"[built-in]", "a.lst", "aa.lst", "b.LST"}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.language);
        ui_machine m;
        m.machine().options().set_value("language", c.language, OPTION_PRIORITY_CMDLINE);
        m.ui().options().set_value("system_names", c.system_names, OPTION_PRIORITY_CMDLINE);
        auto &menu = open(m);
        EXPECT_EQ(menu.languages(), (strings{"[built-in]", "a (b (c)", "De", "fr", "pt (BR)"}));
        EXPECT_EQ(menu.system_names(), c.names);
        EXPECT_EQ(row(menu, "Language").subtext(), c.shown_language);
        EXPECT_EQ(row(menu, "System Names").subtext(), c.shown_names);
    }
}

// With nothing found in either folder both lists hold just the built-in entry. The row then has no
// arrows, but Enter still opens its chooser.
TEST_F(CustomUI, NoFoldersAndClearedPanels)
{
    ui_machine m;
    m.ui().options().set_value("hide_main_panel", 2, OPTION_PRIORITY_CMDLINE);
    auto &menu = open(m);
    EXPECT_EQ(menu_rows(menu), (strings{"Fonts", "Colors", "Language | [built-in]", "System Names | [built-in]",
                                        "Show Side Panels | Hide Info/Image", "---", "Return to Previous Menu"}));
    EXPECT_EQ(row(menu, "Language").flags(), 0u);
    go_to(m, "Language");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(menu_rows(top(m)), (strings{"[built-in]", "---", "Return to Previous Menu"}));
    m.press(ITEM_ID_ESC);
    go_to(m, "Show Side Panels");
    // Del goes back to the first setting of the panels, so only the right arrow is left.
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(row(menu, "Show Side Panels").subtext(), "Show All");
    EXPECT_EQ(row(menu, "Show Side Panels").flags(), RIGHT);
}

// Nothing is changed in the first visit, yet leaving still sets the reset flag and calls back
// once. The values have to come through unharmed, including the name of a file that does not
// exist.
TEST_F(CustomUI, LeavingWritesAllThreeAndCallsBack)
{
    make_dirs(languages, {"pt_BR"});
    ui_machine m;
    m.ui().options().set_value("hide_main_panel", 3, OPTION_PRIORITY_CMDLINE);
    m.ui().options().set_value("system_names", "gone.lst", OPTION_PRIORITY_CMDLINE);
    int calls = 0;
    // The flag is global and outlives the machine. It is cleared here so that the check below sees
    // what this visit does, and again at the end so that no later test inherits it.
    ui_globals::reset = false;
    open(m, [&calls] { ++calls; });
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ui_globals::reset);
    EXPECT_EQ(m.ui().options().int_value("hide_main_panel"), 3);
    EXPECT_STREQ(m.ui().options().value("system_names"), "gone.lst");
    EXPECT_STREQ(m.machine().options().value("language"), "");

    // Opened without a callback this time; leaving has to cope with an empty one.
    open(m);
    go_to(m, "Language");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(row(top(m), "Language").subtext(), "pt (BR)");
    m.press(ITEM_ID_ESC);
    // The label is what gets stored, not the folder name "pt_BR". That is the form the menu
    // recognises when it is opened again.
    EXPECT_STREQ(m.machine().options().value("language"), "pt (BR)");
    ui_globals::reset = false;
}

// Takes a real catalogue from source text to the screen: msgfmt compiles it into the language's
// folder, the menu selects it, and the menu opened next shows the translated row. It needs msgfmt
// on the host.
TEST_F(CustomUI, ChosenCatalogueLoadsOnLeaving)
{
    make_dirs(languages, {"pt_BR"});
    std::string const po = languages / "strings.po";
    // The temporary stream closes the file at the end of the statement, so msgfmt reads it
    // complete.
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"Fonts\"\nmsgstr \"Fontes\"\n";
    ASSERT_EQ(std::system(("msgfmt -o '" + (languages / "pt_BR/strings.mo") + "' '" + po + "'").c_str()), 0);
    ui_machine m;
    auto &menu = open(m);
    // strings.po lies right beside the language folder but is no folder itself, so it does not
    // become a language.
    EXPECT_EQ(menu.languages(), (strings{"[built-in]", "pt (BR)"}));
    go_to(m, "Language");
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_ESC);
    EXPECT_STREQ(m.machine().options().value("language"), "pt (BR)");
    open(m);
    EXPECT_EQ(top(m).items()[0].text(), "Fontes") << "the catalogue is in force at once";
    // The catalogue translates "Fonts" and nothing else on this page, so the row can still be
    // found by its English name.
    go_to(m, "Language");
    m.press(ITEM_ID_DEL);
    m.press(ITEM_ID_ESC);
    open(m);
    EXPECT_EQ(top(m).items()[0].text(), "Fonts") << "the built-in language unloads it";
    close_menus(m);
}

//-------------------------------------------------
//  Video options
//-------------------------------------------------

class Video : public ::testing::Test
{
protected:
    Video() { show_menu(m, std::make_unique<ui::menu_video_targets>(m.ui(), m.container())); }

    // The first render target, which the menu lists as "Screen #0". It is looked up on each call,
    // and index 0 has to exist.
    render_target &target() { return *m.machine().render().target_by_index(0); }
    void open(std::string const &text)
    {
        go_to(m, text);
        m.press(ITEM_ID_ENTER);
    }

    ui_machine m;
};

TEST_F(Video, TargetsThenTheFirstTargetsOptions)
{
    strings shown = menu_rows(top(m));
    // The list ends with Snapshot, a separator and the return row, so Snapshot is third from the
    // end. The size is checked first because the subtraction is unsigned and would wrap on a
    // shorter list.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Screen #0");
    EXPECT_EQ(shown[shown.size() - 3], "Snapshot");
    open("Screen #0");
    EXPECT_EQ(*top(m).title(), "Video Options: Screen #0");
    EXPECT_EQ(selected_text(m), target().view_name(target().view())) << "the current view is selected";
    EXPECT_NE(find_row(top(m), "Non-Integer Scaling"), nullptr);
    EXPECT_NE(find_row(top(m), "Maintain Aspect Ratio"), nullptr);
}

// Four steps make a full round in either direction: to the right 90, 180, 270 and back to none, to
// the left the same in reverse.
TEST_F(Video, RotationCyclesBothWaysAndAFlipShowsNothing)
{
    open("Screen #0");
    go_to(m, "Rotate");
    // Kept to check that the menus' own orientation is the same after a full round each way.
    int const ui_orientation = m.container().get_user_settings().orientation;
    strings seen;
    for (int i = 0; i < 4; ++i)
    {
        m.press(ITEM_ID_RIGHT);
        seen.push_back(row(top(m), "Rotate").subtext());
    }
    EXPECT_EQ(seen, (strings{"CW 90°", "180°", "CCW 90°", "None"}));
    seen.clear();
    for (int i = 0; i < 4; ++i)
    {
        m.press(ITEM_ID_LEFT);
        seen.push_back(row(top(m), "Rotate").subtext());
    }
    EXPECT_EQ(seen, (strings{"CCW 90°", "180°", "CW 90°", "None"}));
    EXPECT_EQ(m.container().get_user_settings().orientation, ui_orientation);

    // Orientation 1 is a flip and none of the four turns Rotate has names for. A step to the right
    // still applies and gives 4, which is no named turn either, so the row shows an empty value.
    target().set_orientation(1);
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(target().orientation(), 4);
    EXPECT_EQ(row(top(m), "Rotate").subtext(), "");
}

TEST_F(Video, ChoicesReachTheSystemsConfigurationFile)
{
    open("Screen #0");
    ASSERT_GE(target().view_count(), 2u);
    // Takes a view other than the current one, so that choosing it is a real change; this is why
    // at least two views are required above.
    unsigned const other = target().view() == 0 ? 1 : 0;
    std::string const name = target().view_name(other);
    go_to(m, name);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(target().view(), other);
    EXPECT_EQ(selected_text(m), name);
    go_to(m, "Rotate");
    m.press(ITEM_ID_RIGHT);
    // The settings are saved on request, so the file can be read while the machine is still
    // running.
    m.machine().configuration().save_settings();
    std::string const cfg = m.folder() / "uiplain.cfg";
    ASSERT_TRUE(std::filesystem::exists(cfg));
    // Evaluates an XPath query with xmllint. Error output is merged in, so a missing tool or a
    // broken file appears in the failed comparison instead of as an unexplained empty string. The
    // query stands in double quotes in the shell, so its own literals have to use single quotes.
    auto const xpath = [&cfg](std::string const &query)
    {
        std::string out = run("xmllint --xpath \"" + query + "\" '" + cfg + "' 2>&1");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    };
    // string() of a missing attribute is empty, so this check fails when the rotation is not
    // written at all.
    EXPECT_EQ(xpath("string(//system/video/target[@index='0']/@rotate)"), "90");
    EXPECT_EQ(xpath("string(//system/video/target[@index='0']/@view)"), name);
}

TEST_F(Video, UiTargetTurnsTheMenusTheOtherWay)
{
    render_target *const ui_target = m.machine().render().ui_target();
    int index = -1;
    // The lookup returns null past the last target, which ends the loop. The index stays -1 if the
    // UI target is not among the listed ones, and the assertion catches that.
    for (int i = 0; m.machine().render().target_by_index(i); ++i)
        if (m.machine().render().target_by_index(i) == ui_target)
            index = i;
    ASSERT_GE(index, 0);
    open("Screen #" + std::to_string(index));
    go_to(m, "Rotate");
    m.press(ITEM_ID_RIGHT);
    // The target turns one way and the container that holds the menus the other way, so the two
    // values differ: 5 for the target and 6 for the menus. Stepping back has to undo both.
    EXPECT_EQ(ui_target->orientation(), 5);
    EXPECT_EQ(m.container().get_user_settings().orientation, 6) << "a quarter turn back keeps the menus upright";
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(m.container().get_user_settings().orientation, 0);
}

// Left from the first mode wraps to the last, which shows as Off, and Right wraps back to On. One
// more step to the right shows that the value is a list of modes and not a plain switch: it leads
// to mode 1.
TEST_F(Video, ScalingWrapsAndAspectFollows)
{
    open("Screen #0");
    go_to(m, "Non-Integer Scaling");
    EXPECT_EQ(row(top(m), "Non-Integer Scaling").subtext(), "On");
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(row(top(m), "Non-Integer Scaling").subtext(), "Off");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(row(top(m), "Non-Integer Scaling").subtext(), "On");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(target().scale_mode(), 1);
    go_to(m, "Maintain Aspect Ratio");
    bool const before = target().keepaspect();
    // The key depends on the current state, so the setting changes whatever its default is.
    m.press(before ? ITEM_ID_LEFT : ITEM_ID_RIGHT);
    EXPECT_EQ(target().keepaspect(), !before);
}

TEST_F(Video, SnapshotTargetOffersLessAndAViewWithoutArtCannotZoom)
{
    open("Snapshot");
    EXPECT_EQ(find_row(top(m), "Non-Integer Scaling"), nullptr);
    EXPECT_EQ(find_row(top(m), "Maintain Aspect Ratio"), nullptr);
    ASSERT_NE(find_row(top(m), "Rotate"), nullptr);
    // Whether snapshots are native depends on the machine's options, so the check on the missing
    // views applies in that case only.
    if (m.machine().video().snap_native())
    {
        EXPECT_EQ(menu_rows(top(m))[0], "Rotate") << "native snapshots list no views";
    }
    EXPECT_EQ(row(top(m), "Zoom to Screen Area").flags() & ui::menu::ITEM_DISABLED, ui::menu::ITEM_DISABLED)
        << "a view without artwork cannot zoom";
}

// A target of the test's own over a view whose collections nest: "Inner" lies inside
// "Outer", "Apart" beside them.
TEST_F(Video, ANestedToggleIsEclipsedWhileItsOuterToggleIsOff)
{
    // Three small elements on one screen, each in a collection of its own, so that each gets a
    // toggle. Only Inner is written inside another collection.
    std::string const text =
        "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
        "<view name=\"Nest\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>"
        "<collection name=\"Outer\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></element>"
        "<collection name=\"Inner\"><element ref=\"e\"><bounds x=\"1\" y=\"0\" width=\"1\" height=\"1\"/></element>"
        "</collection></collection>"
        "<collection name=\"Apart\"><element ref=\"e\"><bounds x=\"2\" y=\"0\" width=\"1\" height=\"1\"/></element>"
        "</collection></view></zelklayout>";
    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
    ASSERT_TRUE(doc);
    // The render manager owns this target, and it goes back through target_free at the end of the
    // test.
    render_target *const nest = m.machine().render().target_alloc(*doc);
    ASSERT_NE(nest, nullptr);
    // view_name returns null past the last view. The view is picked by name because the target may
    // offer others besides the one in the text.
    for (unsigned i = 0; char const *name = nest->view_name(i); ++i)
        if (std::string_view(name) == "Nest")
            nest->set_view(i);
    ASSERT_EQ(std::string(nest->view_name(nest->view())), "Nest");
    show_menu(m, std::make_unique<ui::menu_video_options>(m.ui(), m.container(), "Nest", *nest, false));

    // A usable toggle row lacks the disabled flag and also carries a reference. Both are checked,
    // because an eclipsed row is to look inactive and to have nothing for a key to act on.
    auto const enabled = [this](std::string const &name)
    {
        ui::menu_item const &item = row(top(m), name);
        return !(item.flags() & ui::menu::ITEM_DISABLED) && item.ref();
    };
    EXPECT_TRUE(enabled("Outer"));
    EXPECT_TRUE(enabled("Inner"));
    EXPECT_TRUE(enabled("Apart"));
    go_to(m, "Outer");
    // Turning Outer off leaves Inner's own setting alone: its row is greyed and inverted but still
    // reads On. That is why Inner is usable again, with no key of its own, as soon as Outer is
    // back on.
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(row(top(m), "Outer").subtext(), "Off");
    EXPECT_FALSE(enabled("Inner")) << "hidden with its outer collection";
    EXPECT_EQ(row(top(m), "Inner").flags() & ui::menu::ITEM_INVERT, ui::menu::ITEM_INVERT);
    EXPECT_EQ(row(top(m), "Inner").subtext(), "On") << "its own state is kept";
    EXPECT_TRUE(enabled("Apart")) << "a collection beside it is not eclipsed";
    EXPECT_EQ(selected_text(m), "Outer") << "the row is kept";
    m.press(ITEM_ID_RIGHT);
    EXPECT_TRUE(enabled("Inner"));

    // Turning the inner one off eclipses nothing.
    go_to(m, "Inner");
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(row(top(m), "Inner").subtext(), "Off");
    EXPECT_TRUE(enabled("Outer"));
    EXPECT_TRUE(enabled("Apart"));
    // The menu works on this target, so it has to be closed before the target is freed.
    close_menus(m);
    m.machine().render().target_free(nest);
}

TEST_F(Video, OnlyTheSnapshotTargetRefusesChangesWhileAMovieRecords)
{
    m.machine().video().begin_recording((m.folder() / "movie").c_str(), movie_recording::format::AVI);
    // If recording had not started, the refusal below would have no cause, so the test stops here
    // in that case.
    ASSERT_TRUE(m.machine().video().is_recording());
    render_target &snapshot = *m.machine().video().snapshot_target();
    int const before = snapshot.orientation();
    // The pop-up text is static and keeps the last message shown. It is emptied before each part
    // so that an older message cannot satisfy or spoil the check.
    zelk_ui_manager::messagebox_poptext.clear();
    open("Snapshot");
    go_to(m, "Rotate");
    std::string const shown = row(top(m), "Rotate").subtext();
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(snapshot.orientation(), before);
    EXPECT_EQ(row(top(m), "Rotate").subtext(), shown);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Cannot change options while recording!");
    m.press(ITEM_ID_ESC);

    zelk_ui_manager::messagebox_poptext.clear();
    open("Screen #0");
    go_to(m, "Rotate");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(row(top(m), "Rotate").subtext(), "CW 90°") << "a screen's target still changes";
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");
    m.press(ITEM_ID_ESC);

    m.machine().video().end_recording();
    // The same steps as in the first part, now with recording ended. This shows that the refusal
    // came from the recording and not from the snapshot target itself.
    open("Snapshot");
    go_to(m, "Rotate");
    m.press(ITEM_ID_RIGHT);
    EXPECT_NE(snapshot.orientation(), before) << "after the recording the snapshot target turns";
}

//-------------------------------------------------
//  Cheats
//-------------------------------------------------

TEST(CheatMenu, NoCheatsShowOnlyTheReturnRow)
{
    ui_machine m;
    // The menu accepts a null cheat manager and then leaves out the reset and reload rows too.
    auto &menu = show_menu(m, std::make_unique<ui::menu_cheat>(m.ui(), m.container(), nullptr));
    EXPECT_EQ(menu_rows(menu), (strings{"Return to Previous Menu"}));
}

TEST(CheatMenu, StepsResetsCommentsAndReloads)
{
    temp_folder folder;
    // The file is named after the system, and the temporary stream closes it before the cheats are
    // loaded. "Lives" has scripts for on and off and becomes a switch, the blank description
    // without scripts becomes a separator, and "Plain" with an on script alone becomes a row that
    // reads "Set".
    std::ofstream(folder / "uiplain.xml")
        << "<zelkcheat version=\"1\">\n"
           "<cheat desc=\"Lives\"><comment>Keeps three</comment>"
           "<script state=\"on\"><action>maincpu.pb@0 = 3</action></script>"
           "<script state=\"off\"><action>maincpu.pb@0 = 0</action></script></cheat>\n"
           "<cheat desc=\" \" />\n"
           "<cheat desc=\"Plain\"><script state=\"on\"><action>maincpu.pb@1 = 1</action></script></cheat>\n"
           "</zelkcheat>\n";
    // Declared before the cheat manager so that it is destroyed after it; the manager works on the
    // rig's machine.
    cheat_machine rig(folder.str());
    std::unique_ptr<cheat_manager> cheats = rig.make_cheats();
    cheats->reload();
    ui_machine &m = rig.ui();
    auto &menu = show_menu(m, std::make_unique<ui::menu_cheat>(m.ui(), m.container(), cheats.get()));
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
    EXPECT_EQ(menu_rows(menu), (strings{"Lives | Off", "---", "Plain | Set", "---", "Reset All", "Reload All",
                                        "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[1].type(), ui::menu_item_type::separator);

    // Reset with nothing to reset rebuilds nothing and shows nothing.
    zelk_ui_manager::messagebox_poptext.clear();
    go_to(m, "Reset All");
    ui::menu_item const *const before = &menu.items()[0];
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(&menu.items()[0], before);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, " ") << "only the clearing blank";

    // Moving onto a cheat with a comment shows it; off it, it goes.
    m.press(ITEM_ID_HOME);
    go_to(m, "Lives");
    // Going down and up again makes the last key one that lands on "Lives", since arriving on the
    // row is what shows the comment. The separator between the two cheats is skipped.
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_UP);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Cheat Comment:\nKeeps three");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(row(menu, "Lives").subtext(), "On");
    EXPECT_EQ(selected_text(m), "Lives");
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, " ") << "a cheat without a comment clears the pop-up";

    go_to(m, "Reset All");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(row(menu, "Lives").subtext(), "Off");
    go_to(m, "Reload All");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "All cheats reloaded");
    EXPECT_EQ(selected_text(m), "Reload All");
    // Seven rows as before: reloading replaces the cheats and does not append them a second time.
    EXPECT_EQ(menu_rows(menu).size(), 7u);
}

//-------------------------------------------------
//  Pseudo terminals
//-------------------------------------------------

TEST(PtyInfo, TwoPortsFourRows)
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner) { add_pty_ports(config, owner); };
    ui_machine m(how);
    // The loop keeps the first terminal the enumeration yields, which is port1. The second one
    // stays closed on purpose and supplies the "[failed]" row.
    device_pty_interface *first = nullptr;
    for (device_pty_interface &pty : device_interface_enumerator<device_pty_interface>(m.machine().root_device()))
        if (!first)
            first = &pty;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->open());
    auto &menu = show_menu(m, std::make_unique<ui::menu_pty_info>(m.ui(), m.container()));
    std::string const slave = first->slave_name();
    EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
    EXPECT_EQ(menu_rows(menu), (strings{"port1 | " + slave, "", "port2 | [failed]", "", "Return to Previous Menu"}));
    // Each port is followed by a blank row, which makes four. All of them are disabled, so the
    // selection falls through to the return row.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(menu.items()[i].flags(), ui::menu::ITEM_DISABLED);
    EXPECT_EQ(selected_text(m), "Return to Previous Menu");
    first->close();
}

TEST(PtyInfo, NoTerminalsShowOnlyTheReturnRow)
{
    ui_machine m;
    auto &menu = show_menu(m, std::make_unique<ui::menu_pty_info>(m.ui(), m.container()));
    EXPECT_EQ(menu_rows(menu), (strings{"Return to Previous Menu"}));
}

//-------------------------------------------------
//  Device information
//-------------------------------------------------

TEST(DeviceInfoTexts, ClocksAndRefreshRates)
{
    // The unit changes at each factor of 1000, with 999 still in Hz and 1000 already "1" kHz.
    // Trailing zeros are cut, so 102400000 reads "102.4", and no digit is rounded away: the
    // largest 32-bit value keeps all nine decimals.
    struct
    {
        u32 clock;
        char const *text;
        char const *unit;
    } const clocks[] = {{999, "999", "Hz"},       {1000, "1", "kHz"},
                        {32768, "32.768", "kHz"}, {102400000, "102.4", "MHz"},
                        {16000000, "16", "MHz"},  {1234567890, "1.23456789", "GHz"},
                        {0, "0", "Hz"},           {4294967295u, "4.294967295", "GHz"}};
    for (auto const &c : clocks)
    {
        auto const [text, unit] = ui::menu_device_config::clock_text(c.clock);
        EXPECT_EQ(text, c.text) << c.clock;
        EXPECT_STREQ(unit, c.unit) << c.clock;
    }
    // The argument is the length of a frame in attoseconds, so the text depends on turning it back
    // into a frequency without losing the six decimals of a rate such as 59.922743.
    EXPECT_EQ(ui::menu_device_config::refresh_text(HZ_TO_ATTOSECONDS(60.0)), "60");
    EXPECT_EQ(ui::menu_device_config::refresh_text(HZ_TO_ATTOSECONDS(59.922743)), "59.922743");
    EXPECT_EQ(ui::menu_device_config::refresh_text(HZ_TO_ATTOSECONDS(57.5)), "57.5");
    // Counted in millionths of a hertz, 32 bits end at 4294.967295 Hz; 15625 Hz lies beyond that
    // and must not wrap.
    EXPECT_EQ(ui::menu_device_config::refresh_text(HZ_TO_ATTOSECONDS(15625.0)), "15625") << "past 4294 Hz";
    // A frame of two seconds, which is half a hertz, gives "?". So does a length of 0, which has
    // no frequency and could not be divided by.
    EXPECT_EQ(ui::menu_device_config::refresh_text(ATTOSECONDS_PER_SECOND * 2), "?");
    EXPECT_EQ(ui::menu_device_config::refresh_text(0), "?");
}

class DeviceInfo : public ::testing::Test
{
protected:
    // Static because it runs in the constructor's initialiser list, before the machine exists. The
    // system gets one slot named "slot" with "card" mounted, plus the further options the tests
    // ask for by name.
    static ui_machine_settings info_system()
    {
        ui_machine_settings how;
        how.configure = [](machine_config &config, device_t &owner)
        {
            // The token needs a name to last until the slot and its options are added; an unnamed
            // one would be destroyed at the end of its own statement.
            auto const token = config.begin_configuration(owner);
            add_info_options(test_slot_device::add(config, "slot", "card"));
        };
        return how;
    }

    DeviceInfo() : m(info_system())
    {
        // The cast gives null if the tag is missing or the device is no slot. EverySection asserts
        // that it is set.
        slot = dynamic_cast<device_slot_interface *>(m.machine().root_device().subdevice("slot"));
    }

    // Lists the tags of the whole device tree in enumeration order. Compared before and after a
    // view, it shows whether a device was left behind or taken away.
    strings device_tags()
    {
        strings tags;
        for (device_t &device : device_enumerator(m.machine().root_device()))
            tags.emplace_back(device.tag());
        return tags;
    }

    // Creates the view without putting it on the menu stack and returns its text. The view is gone
    // when this returns, so a device_tags call afterwards sees the tree without it; an exception
    // from the card passes through to the caller.
    std::string text_of(char const *option)
    {
        ui::menu_device_config view(m.ui(), m.container(), slot, slot->option(option));
        return view.text();
    }

    ui_machine m;
    device_slot_interface *slot = nullptr;
};

TEST_F(DeviceInfo, EverySection)
{
    ASSERT_NE(slot, nullptr);
    strings const before = device_tags();
    std::string const text = text_of("info");
    EXPECT_EQ(device_tags(), before);
    // Describing an unmounted card must also leave the configuration with no current device, or
    // later additions would go to the wrong owner.
    EXPECT_EQ(m.machine().config().current_device(), nullptr);
    // Equal devices are joined with a count, but only when the clock matches too: two at 16 MHz
    // become "2×" while those at 8 MHz and without a clock keep lines of their own. A no-break
    // space holds each number to its unit. The slow screen's rate reads "?", and a switch with no
    // matching default has no bracket.
    std::string const expected =
        "[This option is NOT currently mounted in the running system]\n\nOption: info\nDevice: Information Card\n\n"
        "If you select this option, the following items will be enabled:\n"
        "* CPU:\n"
        "  2\u00d7Rig Executing Device 16\u00a0MHz\n"
        "  Rig Executing Device 8\u00a0MHz\n"
        "  Rig Executing Device\n"
        "* Video:\n"
        "  Screen ':info:screen': 320 \u00d7 240 (H) 59.922743\u00a0Hz\n"
        "  Screen ':info:vector': Vector\n"
        "  Screen ':info:slow': 64 \u00d7 32 (V) ?\u00a0Hz\n"
        "* Sound:\n"
        "  2\u00d7Test Sound 3.579545\u00a0MHz\n"
        "* BIOS settings:\n  2 options    [default: Version 2]\n"
        "* DIP switch settings:\n  Lives    [default: 5]\n  Odd\n"
        "* Configuration settings:\n  Monitor    [default: Color]\n"
        "* Input device(s):\n  User inputs    [3 inputs]\n  Keyboard inputs    [1 inputs]\n"
        "* Slot Options:\n  :info:sub    [default: ----]\n";
    EXPECT_EQ(text, expected);
}

TEST_F(DeviceInfo, MountedCardAndANoneCard)
{
    // This card is the one the machine is running, so the heading and the sentence before the list
    // are worded differently. It adds nothing of its own, which gives "[None]" instead of empty
    // sections.
    ui::menu_device_config mounted(m.ui(), m.container(), slot, slot->option("card"));
    EXPECT_TRUE(mounted.mounted());
    EXPECT_EQ(mounted.text(), "[This option is currently mounted in the running system]\n\nOption: card\nDevice: "
                              "Test Card\n\nThe selected option enables the following items:\n[None]\n");
}

// The option has the same name as the slot device directly below the root. Clearing up by that tag
// could remove the real slot instead of the trial card, which the comparison of the tags would
// reveal.
TEST_F(DeviceInfo, CollidingTagLeavesTheRealDevice)
{
    strings const before = device_tags();
    std::string const text = text_of("slot");
    EXPECT_NE(text.find("Option: slot\nDevice: Test Card"), std::string::npos) << text;
    EXPECT_EQ(device_tags(), before) << "the top-level slot is still there";
    EXPECT_NE(m.machine().root_device().subdevice("slot"), nullptr);
}

// The exception has to reach the caller, and on its way the half-built card has to be removed and
// the current device cleared. The two checks after the throw cover one of these each.
TEST_F(DeviceInfo, ThrowingCardLeavesNoCard)
{
    strings const before = device_tags();
    EXPECT_THROW(text_of("throws"), std::runtime_error);
    EXPECT_EQ(device_tags(), before);
    EXPECT_EQ(m.machine().config().current_device(), nullptr);
}

TEST_F(DeviceInfo, SlotMenuSelectOpensTheView)
{
    show_menu(m, std::make_unique<ui::menu_slot_devices>(m.ui(), m.container()));
    go_to(m, "slot");
    m.press(ITEM_ID_ENTER);
    // The cast identifies the menu by its type: Enter on a slot's row has to open the information
    // view, here for the mounted card.
    auto *const view = dynamic_cast<ui::menu_device_config *>(&top(m));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->mounted());
    EXPECT_NE(drawn_text(m).find("Option:"), std::string::npos);
}

//-------------------------------------------------
//  Folders
//-------------------------------------------------

class Folders : public ::testing::Test
{
protected:
    Folders() { show_menu(m, std::make_unique<ui::menu_directory>(m.ui(), m.container())); }

    void open(std::string const &label)
    {
        go_to(m, label);
        m.press(ITEM_ID_ENTER);
    }
    // Browses from the working folder into the test folder, typing its first letters.
    void browse_to(temp_folder const &where)
    {
        // The browser opens in the working folder, so the process is moved there for just the one
        // Enter and moved back at once. The menu for a single folder option has to be on top; its
        // first row is the one that opens the browser, whichever label it has.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(where.path());
        go_to(m, top(m).items()[0].text()); // "Add Folder" or "Change Folder"
        m.press(ITEM_ID_ENTER);
        std::filesystem::current_path(m_previous);
    }

    ui_machine m;
    std::filesystem::path m_previous;
};

TEST_F(Folders, TheTableAndASinglePathOption)
{
    // The folders take indexes 0 to 31, with "Covers" last; the separator and the return row make
    // it 34.
    EXPECT_EQ(top(m).items().size(), 34u);
    EXPECT_EQ(top(m).items()[0].text(), "ROMs");
    EXPECT_EQ(top(m).items()[31].text(), "Covers");
    temp_folder where;
    std::filesystem::create_directories(where / "alpha");
    // An old value makes the difference visible: a single path is replaced, whereas a list would
    // become "/old;" followed by the new folder.
    m.machine().options().set_value("homepath", "/old", OPTION_PRIORITY_CMDLINE);
    open("Plugin Data");
    EXPECT_EQ(menu_rows(top(m)), (strings{"Change Folder", "---", "Return to Previous Menu"}));
    EXPECT_NE(drawn_text(m).find("Plugin Data Folder"), std::string::npos);
    browse_to(where);
    EXPECT_NE(drawn_text(m).find("Press TAB to set"), std::string::npos);
    go_to(m, "alpha");
    // Enter goes into the folder and does not choose it. The Tab character afterwards takes the
    // folder the browser is in.
    m.press(ITEM_ID_ENTER);
    type(m, U'\t');
    std::string const stored = m.machine().options().value("homepath");
    EXPECT_EQ(stored, (where.path() / "alpha").string()) << "Tab replaces a single path";
    EXPECT_EQ(menu_rows(top(m))[0], "Change Folder");
}

TEST_F(Folders, TabKeyBeforeItsCharacterStoresAndHidesNothing)
{
    temp_folder where;
    open("ROMs");
    browse_to(where);
    // Copied into a string, because the option is about to change and the pointer returned by
    // value() may not survive that.
    std::string const before = m.machine().options().value("rompath");
    // The key's state is seen a frame before the window posts its character.
    m.key(ITEM_ID_TAB, true);
    m.frame();
    EXPECT_TRUE(m.ui().is_menu_active());
    type(m, U'\t');
    m.key(ITEM_ID_TAB, false);
    m.frame();
    EXPECT_TRUE(m.ui().is_menu_active()) << "the menus stay shown";
    // A list option keeps its old content and gets the new folder after a semicolon.
    EXPECT_EQ(std::string(m.machine().options().value("rompath")), before + ";" + where.str());
    EXPECT_EQ(menu_rows(top(m))[0], "Add Folder");
}

TEST_F(Folders, BrowserOrderIsPythonsCollation)
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    strings const names = {"b", "B", "a", "\u00e9t\u00e9", "ete", "10", "9", "_x", "-y", "Zed", "z.z", "\u00c5se"};
    temp_folder where;
    for (std::string const &name : names)
        std::filesystem::create_directories(where / name);
    open("ROMs");
    browse_to(where);
    strings shown;
    // Keeps just the folders made above: the root row is marked as a drive, and ".." is not part
    // of the sorting.
    for (ui::menu_item const &item : top(m).items())
        if (item.subtext() == "[DIR]" && item.text() != "..")
            shown.push_back(item.text());
    // Python sorts the same names with strxfrm in the same locale, which gives an expected order
    // that does not come from the browser's own code. The script uses single quotes inside because
    // the shell gets it in double quotes.
    std::string script = "import locale, sys; locale.setlocale(locale.LC_ALL, 'C.UTF-8'); "
                         "print('\\n'.join(sorted(sys.argv[1:], key=locale.strxfrm)))";
    std::string command = std::string(ZELK_PYTHON3) + " -c \"" + script + "\"";
    // The names follow the -c script, so Python passes "-y" on to it and does not take it for an
    // option of its own.
    for (std::string const &name : names)
        command += " '" + name + "'";
    strings expected;
    std::istringstream lines(run(command));
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    // Put back before the assertion, which would leave the test early and let the changed locale
    // reach the tests after it.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(expected.size(), names.size()) << command;
    EXPECT_EQ(shown, expected);
}

TEST_F(Folders, AddToAnEmptyListAndRemove)
{
    m.ui().options().set_value("icons_directory", "", OPTION_PRIORITY_CMDLINE);
    open("Icons");
    EXPECT_EQ(menu_rows(top(m)), (strings{"Add Folder", "---", "Return to Previous Menu"}));
    temp_folder where;
    browse_to(where);
    type(m, U'\t');
    // The semicolon is added even when the list was empty, so the value starts with an empty
    // element. That element gets a blank row of its own in the removal list further down.
    EXPECT_EQ(std::string(m.ui().options().value("icons_directory")), ";" + where.str());
    EXPECT_EQ(menu_rows(top(m)), (strings{"Add Folder", "Remove Folder", "---", "Return to Previous Menu"}));
    // The same folder again: no check for duplicates.
    browse_to(where);
    type(m, U'\t');
    EXPECT_EQ(std::string(m.ui().options().value("icons_directory")), ";" + where.str() + ";" + where.str());
    go_to(m, "Remove Folder");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(menu_rows(top(m)), (strings{"", where.str(), where.str(), "---", "Return to Previous Menu"}));
    m.press(ITEM_ID_ENTER); // the empty element
    // Only the selected element goes, and the rest are joined again, so the two equal folders
    // remain with one semicolon between them.
    EXPECT_EQ(std::string(m.ui().options().value("icons_directory")), where.str() + ";" + where.str());
    EXPECT_EQ(selected_text(m), "Remove Folder") << "reselected while still offered";
}

TEST_F(Folders, UnchangedCoreOptionKeepsItsPriority)
{
    temp_folder where;
    // The option already holds the folder the browser is about to choose, at a lower priority than
    // a change by the user would get. Setting it again would raise the priority although the value
    // is the same.
    m.machine().options().set_value("snapshot_directory", where.str(), OPTION_PRIORITY_MAIN_INI);
    open("Snapshots");
    browse_to(where);
    type(m, U'\t');
    EXPECT_EQ(m.machine().options().get_entry("snapshot_directory")->priority(), OPTION_PRIORITY_MAIN_INI);
}

TEST_F(Folders, GoingUpAppendingAndTypeAhead)
{
    temp_folder where;
    for (char const *name : {"bravo", "Alpha", "charlie", "alps"})
        std::filesystem::create_directories(where / name);
    open("ROMs");
    browse_to(where);
    strings shown = menu_rows(top(m));
    // "/" then "..", then the folders in collation order.
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], "/ | [DRIVE]");
    // Cuts off the root row at the front and the separator and return row at the end. In this
    // order the upper-case "Alpha" still comes before "alps".
    auto const dirs = strings(shown.begin() + 1, shown.end() - 2);
    EXPECT_EQ(dirs, (strings{".. | [DIR]", "Alpha | [DIR]", "alps | [DIR]", "bravo | [DIR]", "charlie | [DIR]"}));
    type(m, U'c');
    EXPECT_EQ(selected_text(m), "charlie");
    type(m, U'Z');
    EXPECT_EQ(selected_text(m), "charlie") << "no better match keeps the selection";
    // The search holds "cZ" even though Z found nothing, so two backspaces are needed to empty it.
    type(m, U'\b');
    type(m, U'\b');
    type(m, U'a');
    type(m, U'l');
    type(m, U'p');
    type(m, U's');
    EXPECT_EQ(selected_text(m), "alps") << "the search wraps from the selection";
    // The address is kept to show that Esc left the same browser open, and not a new one that
    // happens to look alike.
    ui::menu *const browser = &top(m);
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(&top(m), browser) << "cancel with a search clears it and keeps the browser";
    EXPECT_NE(drawn_text(m).find("Search: _"), std::string::npos) << drawn_text(m);
    go_to(m, "..");
    m.press(ITEM_ID_ENTER);
    EXPECT_NE(drawn_text(m).find(where.path().parent_path().string()), std::string::npos);
    go_to(m, "/");
    m.press(ITEM_ID_ENTER);
    // Going up from the root has nowhere to lead, so the browser stays there and Tab then stores
    // "/".
    go_to(m, "..");
    m.press(ITEM_ID_ENTER);
    type(m, U'\t');
    std::string const value = m.machine().options().value("rompath");
    // Takes the last element of the list. Without a semicolon rfind gives npos, and adding 1 wraps
    // to 0, so the whole value would be compared.
    EXPECT_EQ(value.substr(value.rfind(';') + 1), "/") << "the root stays the root";
}

// Pasting into the folder browser's search from a real clipboard that xclip owns.
class FolderPaste : public XvfbClipboardTest
{
};

TEST_F(FolderPaste, ThePastedTextSearchesWithoutItsControlCharacters)
{
    // The machine is created in the test's body, after the base class has been set up. The folder
    // steps are repeated here because this test needs the clipboard fixture and cannot use Folders
    // as well.
    ui_machine m;
    show_menu(m, std::make_unique<ui::menu_directory>(m.ui(), m.container()));
    temp_folder where;
    for (char const *name : {"alpha", "alps", "bravo", "charlie"})
        std::filesystem::create_directories(where / name);
    go_to(m, "ROMs");
    m.press(ITEM_ID_ENTER);
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(where.path());
    go_to(m, "Add Folder");
    m.press(ITEM_ID_ENTER);
    std::filesystem::current_path(previous);
    // Starting below both "a" folders shows that the search wraps to the top: the typed letter
    // finds "alpha".
    go_to(m, "bravo");
    type(m, U'a');
    EXPECT_EQ(selected_text(m), "alpha");
    // The paste adds to what was typed; the tab is no search character.
    own_clipboard("L\tps");
    press_paste(m);
    EXPECT_EQ(selected_text(m), "alps");
    EXPECT_NE(drawn_text(m).find("Search: aLps_"), std::string::npos) << drawn_text(m);
    ui::menu *const browser = &top(m);
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(&top(m), browser) << "cancel clears the pasted search first";
    EXPECT_NE(drawn_text(m).find("Search: _"), std::string::npos);
}

//-------------------------------------------------
//  The browser's settings lead here
//-------------------------------------------------

TEST(BrowserSettings, CustomizeUiAndFoldersOpenTheirMenus)
{
    ui_machine m;
    ui::machine_filter_data data;
    auto &menu = show_menu(m, std::make_unique<ui::menu_game_options>(m.ui(), m.container(), data, nullptr));
    strings const shown = menu_rows(menu);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(strings(shown.begin() + 1, shown.begin() + 5),
              (strings{"---", "Customize UI", "Configure Folders", "Video Options"}));
    EXPECT_EQ(shown[5], "Sound Options");
    go_to(m, "Customize UI");
    m.press(ITEM_ID_ENTER);
    ASSERT_NE(dynamic_cast<ui::menu_custom_ui *>(&top(m)), nullptr);
    m.press(ITEM_ID_ESC);
    // The same object has to be on top again: the callback refills the menu and does not open a
    // second one.
    ASSERT_EQ(&top(m), &menu);
    EXPECT_EQ(selected_text(m), "Customize UI") << "the callback rebuilt the menu keeping the row";
    go_to(m, "Configure Folders");
    m.press(ITEM_ID_ENTER);
    ASSERT_NE(dynamic_cast<ui::menu_directory *>(&top(m)), nullptr);
    // The file is deleted while the folder menu is open, so finding it after Esc proves that
    // leaving wrote it.
    std::filesystem::remove(m.folder() / "ui.ini");
    ui_globals::reset = false;
    m.press(ITEM_ID_ESC);
    EXPECT_TRUE(std::filesystem::exists(m.folder() / "ui.ini")) << "leaving the folders saves ui.ini";
    EXPECT_TRUE(ui_globals::reset);
    // Cleared between the two steps so that the second check shows the sound entry setting the
    // flag by itself, already on opening.
    ui_globals::reset = false;
    go_to(m, "Sound Options");
    m.press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_sound_options *>(&top(m)), nullptr);
    EXPECT_TRUE(ui_globals::reset);
    ui_globals::reset = false;
}

//-------------------------------------------------
//  About
//-------------------------------------------------

TEST(About, HeaderAndANoticeForEveryLinkedLibrary)
{
    ui_machine m;
    auto &about = show_menu(m, std::make_unique<ui::menu_about>(m.ui(), m.container()));
    ASSERT_EQ(about.header().size(), 2u);
    EXPECT_EQ(about.header()[0], std::string("ZELK ") + emulator_info::get_bare_build_version() + " (LP64)");
    EXPECT_EQ(about.header()[1].rfind("Revision: ", 0), 0u);
    // The line has to hold something after the label; the prefix check alone would accept an empty
    // revision.
    EXPECT_NE(about.header()[1], "Revision: ");
    std::string const drawn = drawn_text(m);
    EXPECT_NE(drawn.find("ZELK"), std::string::npos);

    std::string notices;
    // The notices are an array of lines that ends with a null pointer. Joined into one string they
    // can be searched for each library's name.
    for (char const *const *line = ui::menu_about::notices(); *line; ++line)
        notices += std::string(*line) + "\n";
    EXPECT_NE(notices.find("Copyright (C) the zelk developers"), std::string::npos);
    EXPECT_NE(notices.find("GNU General Public License"), std::string::npos);

    std::string const program = std::string(ZELK_BINARY_DIR) + "/zelk";
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
    // Asks the built program itself which libraries it loads, so a newly linked library without a
    // notice fails here with no list to keep up to date. A line such as "libx.so.1 =>
    // /usr/lib/libx.so.1" splits into name, arrow and path.
    std::istringstream ldd(run("ldd '" + program + "'"));
    int checked = 0;
    for (std::string line; std::getline(ldd, line);)
    {
        std::istringstream words(line);
        std::string soname, arrow, path;
        words >> soname >> arrow >> path;
        // The loader is listed by its full path instead of a bare name, so the folder is cut off
        // before the names are compared.
        soname = std::filesystem::path(soname).filename().string();
        if (soname.empty() || soname.rfind("linux-vdso", 0) == 0 || soname.rfind("ld-linux", 0) == 0)
            continue;
        // The program's own libraries, where a test build makes them shared: the zelk notice
        // covers them.
        if (arrow == "=>" && path.rfind(std::string(ZELK_BINARY_DIR) + "/lib/", 0) == 0)
            continue;
        // The C and C++ runtime and the sanitizer libraries are passed over; they need no notice
        // here.
        bool const runtime = soname.rfind("libc.so", 0) == 0 || soname.rfind("libm.so", 0) == 0 ||
                             soname.rfind("libstdc++", 0) == 0 || soname.rfind("libgcc_s", 0) == 0 ||
                             soname.rfind("libpthread", 0) == 0 || soname.rfind("libasan", 0) == 0 ||
                             soname.rfind("libubsan", 0) == 0 || soname.rfind("libtsan", 0) == 0;
        if (runtime)
            continue;
        // Counted so that a failed or empty ldd run cannot pass as a program without libraries.
        ++checked;
        EXPECT_NE(notices.find(soname), std::string::npos)
            << soname << " has no notice: run scripts/make-about-notices.py";
    }
    EXPECT_GT(checked, 0) << "ldd listed nothing";
}

// A window a quarter as wide lays the notices out again in more lines, every glyph inside it.
TEST(About, ANarrowWindowWrapsTheNoticesInsideTheWindow)
{
    ui_machine m;
    render_target &target = *m.machine().render().ui_target();
    struct shown
    {
        int lines;
        float right;
    };
    // Opens a new view for each measurement, so the text is laid out for the window as it is at
    // that moment, and closes it again so that the next call starts clean.
    auto const show = [&m]()
    {
        auto &about = show_menu(m, std::make_unique<ui::menu_about>(m.ui(), m.container()));
        m.frame();
        m.press(ITEM_ID_END);
        // After End the last page is showing, so the first visible line plus the number of visible
        // lines is the length of the whole text.
        shown result{about.first_line() + about.visible_lines(), 0.0f};
        // Goes through what was really drawn and keeps the rightmost edge among the glyphs.
        // Positions run from 0 to 1 across the window, so a value above 1 would be text outside
        // it.
        for (render_container::item const *item = m.container().items().first(); item; item = item->next())
            if (item->internal() & render_container::INTERNAL_FLAG_CHAR)
                result.right = std::max(result.right, item->bounds().x1);
        close_menus(m);
        return result;
    };
    shown const wide = show();
    target.set_bounds(target.width() / 4, target.height());
    shown const narrow = show();
    // Integer arithmetic: 100 lines in the wide window call for more than 150 in the narrow one.
    // The margin rules out a change of just a line or two.
    EXPECT_GT(narrow.lines, wide.lines * 3 / 2) << wide.lines << " lines wide";
    EXPECT_LE(wide.right, 1.0f);
    EXPECT_LE(narrow.right, 1.0f);
}

} // namespace
