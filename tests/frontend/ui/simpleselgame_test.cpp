// The one-page chooser: the systems found in the ROM folders, the random and the matched
// selection, typing, pasting, the ROM check's error box, the clone colour and the boxes' lines.
#include "frontend/ui/simpleselgame.h"

#include "frontend/ui/optsmenu.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"

#include "menurig.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;
using ui::simple_menu_select_game;

class SimpleChooser : public ::testing::Test
{
protected:
    SimpleChooser() { fs::create_directories(m_roms.path()); }

    std::unique_ptr<ui_machine> machine()
    {
        ui_machine::settings how;
        std::string const roms = m_roms.str();
        how.options = [roms](emu_options &options) { options.set_value("rompath", roms, OPTION_PRIORITY_CMDLINE); };
        return std::make_unique<ui_machine>(how);
    }
    void touch(std::string const &name) { std::ofstream(m_roms.path() / name) << "x"; }
    simple_menu_select_game &show(ui_machine &m, char const *name = nullptr)
    {
        auto chooser = std::make_unique<simple_menu_select_game>(m.ui(), m.container(), name);
        chooser->set_special_main_menu(true);
        return show_menu(m, std::move(chooser));
    }
    static std::set<std::string> found(simple_menu_select_game const &chooser)
    {
        std::set<std::string> names;
        for (game_driver const *driver : chooser.found())
            if (driver)
                names.insert(driver->name);
        return names;
    }
    static std::vector<std::string> systems(simple_menu_select_game const &chooser)
    {
        std::vector<std::string> names;
        for (ui::menu_item const &item : chooser.items())
            if (std::uintptr_t(item.ref()) > 1)
                names.push_back(static_cast<game_driver const *>(item.ref())->name);
        return names;
    }
    void type(ui_machine &m, std::u32string const &text)
    {
        for (char32_t ch : text)
        {
            m.machine().ui_input().push_char_event(m.machine().render().ui_target(), ch);
            m.frame();
        }
        m.frame();
    }

    temp_folder m_roms;
};

// Archives and folders count alike, by their lowered base name; other names add nothing.
TEST_F(SimpleChooser, SystemsFromTheRomFolders)
{
    touch("uiplain.zip");
    fs::create_directories(m_roms.path() / "UIKBD");
    touch("notasystem.zip");
    touch(".uidips");
    touch("uiclone.7z");
    auto m = machine();
    simple_menu_select_game &chooser = show(*m);
    EXPECT_EQ(found(chooser), (std::set<std::string>{"uiplain", "uikbd", "uiclone"}));
    EXPECT_EQ(chooser.found().back(), nullptr);
    std::vector<std::string> listed = systems(chooser);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), found(chooser)) << "each found system once";
    EXPECT_EQ(chooser.top_line(), "Type name or select: (random)");
    std::vector<std::string> const rows = menu_rows(chooser);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"---", "Configure Options", "Exit"}));
    // A clone of a BIOS root is not drawn as a clone.
    for (ui::menu_item const &item : chooser.items())
    {
        if (item.text() == "UI Clone")
        {
            EXPECT_EQ(item.flags() & ui::menu::ITEM_INVERT, 0u);
        }
    }
}

// At most 15 systems; typing lists the closest first; erasing draws a new selection; backspace
// on an empty search repopulates nothing.
TEST_F(SimpleChooser, FifteenAtMostAndTypingNarrows)
{
    for (char const *name : {"uiplain", "uikbd",    "uidips",   "uiadjust",  "uiinfo",  "uicpus",    "uinosnd",
                             "uiart",   "uifeat",   "uisevere", "uinotwork", "uidual",  "uisliders", "uigfx",
                             "uitmap",  "uibigmap", "uiimage",  "uibios",    "uiclone", "uiclonek"})
        touch(std::string(name) + ".zip");
    auto m = machine();
    simple_menu_select_game &chooser = show(*m);
    EXPECT_EQ(found(chooser).size(), 20u);
    EXPECT_EQ(systems(chooser).size(), 15u);

    type(*m, U"uiclonek");
    EXPECT_EQ(chooser.top_line(), "Type name or select: uiclonek_");
    ASSERT_FALSE(systems(chooser).empty());
    EXPECT_EQ(systems(chooser).front(), "uiclonek");
    for (ui::menu_item const &item : chooser.items())
    {
        if (item.text() == "UI Working Clone")
        {
            EXPECT_NE(item.flags() & ui::menu::ITEM_INVERT, 0u) << "a clone of a system";
        }
    }

    m->press(ITEM_ID_ESC);
    EXPECT_EQ(chooser.search_text(), "") << "cancel clears the text first";
    EXPECT_EQ(menu_state(*m).top(), &chooser);
    EXPECT_EQ(systems(chooser).size(), 15u);
    ui::menu_item const *const first = &chooser.items().front();
    type(*m, U"\b");
    EXPECT_EQ(&chooser.items().front(), first) << "nothing to erase, nothing rebuilt";
}

// A system whose ROMs are missing is not launched: the error box takes the next key; one whose
// check passes is scheduled with a hard reset.
TEST_F(SimpleChooser, RomCheckErrorAndLaunch)
{
    fs::create_directories(m_roms.path() / "uiroms"); // a folder without its ROM
    touch("uiplain.zip");
    auto m = machine();
    simple_menu_select_game &chooser = show(*m, "uiroms");
    ASSERT_EQ(systems(chooser).front(), "uiroms");
    m->press(ITEM_ID_ENTER);
    EXPECT_TRUE(chooser.showing_error());
    EXPECT_FALSE(m->machine().hard_reset_pending());
    type(*m, U"x");
    EXPECT_FALSE(chooser.showing_error());
    EXPECT_EQ(chooser.search_text(), "uiroms") << "the dismissing character is not typed";

    type(*m, std::u32string(6, U'\b') + U"uiplain");
    ASSERT_EQ(systems(chooser).front(), "uiplain");
    m->press(ITEM_ID_ENTER);
    EXPECT_TRUE(m->machine().hard_reset_pending());
    EXPECT_EQ(menu_state(*m).top(), nullptr);
}

// The bottom box: the system's name, year and maker, its source and status; the program's name
// and copyright without a system; no systems found gives only the settings entries.
TEST_F(SimpleChooser, BoxLinesAndNoSystems)
{
    touch("uinotwork.zip");
    auto m = machine();
    simple_menu_select_game &chooser = show(*m);
    std::string lines[4];
    rgb_t color;
    chooser.bottom_lines(lines, color);
    EXPECT_EQ(lines[0], "UI Not Working");
    EXPECT_EQ(lines[1], "2024, Test");
    EXPECT_EQ(lines[2], std::string("Driver: ") + driver_uinotwork.type.source());
    EXPECT_EQ(lines[3], "Overall: NOT WORKING");

    m->press(ITEM_ID_END);
    chooser.bottom_lines(lines, color);
    EXPECT_EQ(lines[0], std::string(emulator_info::get_appname()) + " " + emulator_info::get_build_version());
    EXPECT_EQ(lines[1] + "\n" + lines[2],
              std::string(emulator_info::get_copyright()).substr(0, lines[1].size() + 1 + lines[2].size()));
    EXPECT_EQ(color, m->ui().colors().background_color());

    fs::remove(m_roms.path() / "uinotwork.zip");
    menu_state(*m).stack_reset();
    simple_menu_select_game &empty = show(*m);
    EXPECT_TRUE(empty.no_systems());
    EXPECT_EQ(menu_rows(empty), (std::vector<std::string>{"Configure Options", "Exit"}));
    m->press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_simple_game_options *>(menu_state(*m).top()), nullptr);
}

// The chooser as the program's chooser: the named system is its first search.
TEST_F(SimpleChooser, ForcedWithTheSystemNameAsSearch)
{
    touch("uiplain.zip");
    auto m = machine();
    simple_menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    auto *chooser = dynamic_cast<simple_menu_select_game *>(menu_state(*m).top());
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->is_special_main_menu());
    EXPECT_TRUE(m->machine().paused());
    EXPECT_EQ(chooser->search_text(), m->machine().options().system_name());
}

} // namespace
