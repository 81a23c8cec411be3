// The browsers' General Settings menus: their rows, the system filter's arrows, chooser and
// write-back, the filter's adjuster, saving the settings and ui.ini written as they close.
#include "frontend/ui/optsmenu.h"
#include "frontend/ui/selector.h"
#include "frontend/ui/uiglobals.h"

#include "menutest.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "emu/emuopts.h"
#include "emu/render/rendfont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Rows with a subtext come back as "text | subtext", so one comparison covers both, as in "System
// Filter | Unfiltered".
std::vector<std::string> rows(ui::menu const &menu)
{
    return menu_rows(menu);
}

// The menu stack takes ownership, and the returned reference holds only until the menu is popped
// or close runs. Two frames have passed by then, so the rows are listed and the next key counts as
// a new press.
template <typename Menu> Menu &show(ui_machine &m, std::unique_ptr<Menu> &&menu)
{
    return show_menu(m, std::move(menu));
}

// Destroys the menus on the stack and then runs a frame, so what a menu does as it goes can be
// checked straight after. References from show are dead from here on.
void close(ui_machine &m)
{
    close_menus(m);
}

TEST(GeneralSettings, SimpleRowsFollowThePluginsOptionAndClosingWritesUiIni)
{
    for (bool plugins : {true, false})
    {
        ui_machine::settings how;
        how.options = [plugins](emu_options &o) { o.set_value("plugins", plugins ? 1 : 0, OPTION_PRIORITY_CMDLINE); };
        ui_machine m(how);
        // The menu's handler captures this by reference. It is declared after the machine and so
        // goes out of scope first, which is why close(m) has to destroy the menu inside the loop
        // body.
        int handled = 0;
        auto &menu =
            show(m, std::make_unique<ui::menu_simple_game_options>(m.ui(), m.container(), [&handled]() { ++handled; }));
        EXPECT_EQ(*menu.title(), "General Settings");
        EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
        std::vector<std::string> expected{"Video Options",
                                          "Sound Options",
                                          "Miscellaneous Options",
                                          "Input Device Options",
                                          "Input Assignments",
                                          "Advanced Options",
                                          "---",
                                          "Input Devices",
                                          "---",
                                          "Save Settings",
                                          "Return to Previous Menu"};
        // Index 6 is the first separator, so the row lands right after "Advanced Options" at index
        // 5.
        if (plugins)
            expected.insert(expected.begin() + 6, "Plugins");
        EXPECT_EQ(rows(menu), expected);
        // Checked while the menu is still open, so that finding the file after close(m) shows that
        // closing wrote it.
        EXPECT_FALSE(std::filesystem::exists(m.folder() / "ui.ini"));
        close(m);
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(std::filesystem::exists(m.folder() / "ui.ini"));
    }
}

// Opens each submenu in turn and reads the flag while that submenu is still on top, before Escape
// returns to the settings menu.
TEST(GeneralSettings, TheBrowsersResetFlagIsSetByTheMenusThatNeedIt)
{
    ui_machine m;
    auto &menu = show(m, std::make_unique<ui::menu_simple_game_options>(m.ui(), m.container(), nullptr));
    struct flag_case
    {
        char const *row;
        bool resets;
    };
    flag_case const cases[] = {{"Video Options", true},         {"Sound Options", true},
                               {"Miscellaneous Options", true}, {"Input Device Options", false},
                               {"Input Assignments", false},    {"Advanced Options", true},
                               {"Input Devices", false}};
    for (flag_case const &c : cases)
    {
        // The flag is global and would carry over: "Miscellaneous Options" leaves it true, and
        // "Input Device Options" right after it expects false.
        ui_globals::reset = false;
        // The cases stand in row order, so Down alone reaches the next one. The loop ends only on
        // an exact match, so each name has to equal its row's text.
        while (menu.items()[menu.selected_index()].text() != c.row)
            m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_ENTER);
        EXPECT_NE(ui::menu::get_global_state(m.ui()).top(), &menu) << c.row;
        EXPECT_EQ(ui_globals::reset, c.resets) << c.row;
        m.press(ITEM_ID_ESC);
        // Fatal, because the next pass sends its keys to whichever menu is on top while it watches
        // the selection of this one.
        ASSERT_EQ(ui::menu::get_global_state(m.ui()).top(), &menu) << c.row;
    }
    // Leaves the global false for tests that run later in the same process.
    ui_globals::reset = false;
}

TEST(GeneralSettings, SaveSettingsWritesTheProgramsIni)
{
    ui_machine m;
    // The text is static and outlives a machine, so a message left by an earlier test could
    // otherwise satisfy the check below.
    zelk_ui_manager::messagebox_poptext.clear();
    auto &menu = show(m, std::make_unique<ui::menu_simple_game_options>(m.ui(), m.container(), nullptr));
    while (menu.items()[menu.selected_index()].text() != "Save Settings")
        m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(std::filesystem::exists(m.folder() / "zelk.ini"));
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "\n    Settings saved    \n\n");
}

TEST(GeneralSettings, SystemFilterArrowsChooserAndWriteBack)
{
    ui_machine m;
    ui::machine_filter_data data;
    data.set_current_filter_type(ui::machine_filter::ALL);
    auto &menu = show(m, std::make_unique<ui::menu_game_options>(m.ui(), m.container(), data, nullptr));
    // Unfiltered has no adjuster: the separator follows at once.
    EXPECT_EQ(rows(menu)[0], "System Filter | Unfiltered");
    EXPECT_EQ(rows(menu)[1], "---");
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_RIGHT_ARROW);
    // Unfiltered is the first choice and Left does not wrap round to the last, so the row stays as
    // it was.
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(rows(menu)[0], "System Filter | Unfiltered");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(rows(menu)[0],
              std::string("System Filter | ") + ui::machine_filter::display_name(ui::machine_filter::AVAILABLE));
    EXPECT_EQ(data.get_current_filter_type(), ui::machine_filter::ALL) << "written back only as the menu goes";

    // The chooser lists the 22 names and starts on the current one; picking the last gives
    // only a left arrow.
    m.press(ITEM_ID_ENTER);
    auto *const chooser = dynamic_cast<ui::menu_selector *>(ui::menu::get_global_state(m.ui()).top());
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> const listed = rows(*chooser);
    // The chooser's rows also include those after the names, such as the separator, so the size is
    // only bounded from below.
    ASSERT_GE(listed.size(), 22u);
    for (int type = 0; type < 22; ++type)
        EXPECT_EQ(listed[type], ui::machine_filter::display_name(ui::machine_filter::type(type)));
    // One Right press moved the filter from Unfiltered at index 0 to the next type, so the chooser
    // opens on index 1.
    EXPECT_EQ(chooser->selected_index(), 1);
    // End can land on a row below the names, so Up then walks back to the last name.
    m.press(ITEM_ID_END);
    while (chooser->items()[chooser->selected_index()].text() !=
           ui::machine_filter::display_name(ui::machine_filter::CUSTOM))
        m.press(ITEM_ID_UP);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(ui::menu::get_global_state(m.ui()).top(), &menu);
    m.frame();
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_LEFT_ARROW);
    // The last choice does not wrap either: Right changes nothing and only the left arrow remains.
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_LEFT_ARROW);
    close(m);
    EXPECT_EQ(data.get_current_filter_type(), ui::machine_filter::CUSTOM);
}

TEST(GeneralSettings, AFilterWithAnAdjusterShowsTheGlyphRow)
{
    ui_machine m;
    ui::machine_filter_data data;
    data.add_manufacturer("Alpha");
    data.add_manufacturer("Beta");
    data.finalise();
    data.set_current_filter_type(ui::machine_filter::MANUFACTURER);
    auto &menu = show(m, std::make_unique<ui::menu_game_options>(m.ui(), m.container(), data, nullptr));
    // This is the filter held by data, which the menu adjusts too, so its text and arrows can be
    // compared with the row after each key.
    ui::machine_filter *const filter = data.get_filter(ui::machine_filter::MANUFACTURER);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->wants_adjuster());
    ASSERT_GE(menu.items().size(), 2u);
    EXPECT_EQ(menu.items()[1].text(), convert_command_glyph("^!"));
    // Spelled out in bytes so that the check does not rest on convert_command_glyph alone: EE 81
    // 9B gives E000 + 40 + 1B = E05B.
    EXPECT_EQ(menu.items()[1].text(), "\xee\x81\x9b") << "U+E05B";
    EXPECT_EQ(menu.items()[1].subtext(), filter->adjust_text());
    EXPECT_EQ(menu.items()[1].flags(), filter->arrow_flags());
    // A copy, since the filter's own text changes with the Right press below.
    std::string const before = filter->adjust_text();
    m.press(ITEM_ID_DOWN);
    ASSERT_TRUE(filter->arrow_flags() & ui::menu::ITEM_RIGHT_ARROW) << "two manufacturers to step through";
    m.press(ITEM_ID_RIGHT);
    EXPECT_NE(menu.items()[1].subtext(), before);
    EXPECT_EQ(menu.items()[1].subtext(), filter->adjust_text());
}

TEST(GeneralSettings, OnlyTheCustomFilterWritesItsFileWhenItsMenuCloses)
{
    ui_machine m;
    temp_folder ui_folder;
    // Sends the filter's file to a temporary folder, so the existence check sees only what this
    // test wrote.
    m.ui().options().set_value("ui_path", ui_folder.str(), OPTION_PRIORITY_CMDLINE);
    std::string const file = ui_folder / "custom_zelk_filter.ini";
    struct filter_case
    {
        ui::machine_filter::type type;
        bool writes;
    };
    // Both passes share one folder, so the order matters: after a CUSTOM pass the file would
    // already exist when MANUFACTURER expects none.
    for (filter_case const c :
         {filter_case{ui::machine_filter::MANUFACTURER, false}, filter_case{ui::machine_filter::CUSTOM, true}})
    {
        ui::machine_filter_data data;
        // Without any choices a manufacturer filter calls its handler at once and opens no menu,
        // and the check after Enter would fail.
        data.add_manufacturer("Alpha");
        data.finalise();
        data.set_current_filter_type(c.type);
        auto &menu = show(m, std::make_unique<ui::menu_game_options>(m.ui(), m.container(), data, nullptr));
        ASSERT_GE(menu.items().size(), 2u);
        // Row 1 has to be the adjuster, because Down from the top row followed by Enter is what
        // opens the filter's own menu.
        ASSERT_EQ(menu.items()[1].text(), convert_command_glyph("^!")) << int(c.type);
        m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_ENTER);
        ASSERT_NE(ui::menu::get_global_state(m.ui()).top(), &menu) << "the filter's own menu";
        // Leaving it calls the handler, which rebuilds General Settings.
        for (int i = 0; i < 4 && ui::menu::get_global_state(m.ui()).top() != &menu; ++i)
            m.press(ITEM_ID_ESC);
        // The Escapes above stop after four, so a menu that stays open fails here instead of
        // looping forever.
        ASSERT_EQ(ui::menu::get_global_state(m.ui()).top(), &menu);
        EXPECT_EQ(std::filesystem::exists(file), c.writes) << int(c.type);
        if (c.writes)
        {
            ui::machine_filter *const filter = data.get_filter(ui::machine_filter::CUSTOM);
            ASSERT_NE(filter, nullptr);
            EXPECT_FALSE(read_file(file).empty());
        }
        // The machine outlives each pass but data does not. The menu writes its filter type back
        // to data as it is destroyed, so it has to go first.
        close(m);
    }
}

} // namespace
