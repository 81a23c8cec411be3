// The per-system configuration menu's actions: favourites changed once as it closes, the BIOS
// arrows, and saving every option of the system's set into its INI file whole; and the plug-in
// menu writing plugin.ini as it goes.
#include "frontend/ui/confmachine.h"
#include "frontend/ui/inifile.h"
#include "frontend/ui/miscmenus.h"

#include "frontend/zelkmgr.h"

#include "menutest.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "emu/emuopts.h"
#include "frontend/pluginopts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace zelk::test;

namespace
{

class MachineConfigure : public ::testing::Test
{
protected:
    // The system under test is bios3, a record over driver_uibios3, and not the system that the
    // rig in m is running. The BIOS test depends on the two having separate options.
    MachineConfigure() : bios3(driver_uibios3, 0, false)
    {
        // The text is static and outlives a test, so a message left by an earlier one would fail
        // the check for an empty string.
        zelk_ui_manager::messagebox_poptext.clear();
        zelk_machine_manager::instance(m_options, m_osd);
        bios3.description = "UI Three BIOS Sets";
        // The path goes in before use_favorites receives these options, which puts favorites.ini
        // in this test's own folder.
        m.ui().options().set_value("ui_path", m_ui_folder.str(), OPTION_PRIORITY_CMDLINE);
        zelk_machine_manager::instance()->use_favorites(m.ui().options());
    }
    ~MachineConfigure() override
    {
        // Menus act on the favourites as they close, so those still open are dropped and given a
        // frame while the manager exists. Destroying the manager comes last, and m_options and
        // m_osd, being members, are still alive then.
        ui::menu::get_global_state(m.ui()).stack_reset();
        m.frame();
        zelk_machine_manager::destroy();
    }

    // The menu is moved into show_menu, so the returned reference is for use only until close().
    ui::menu_machine_configure &open(std::function<void(bool, bool)> handler = nullptr)
    {
        return show_menu(
            m, std::make_unique<ui::menu_machine_configure>(m.ui(), m.container(), bios3, std::move(handler)));
    }
    void close() { close_menus(m); }
    void select(ui::menu const &menu, char const *text)
    {
        // The limit of 32 presses keeps a missing row from looping for ever. The ASSERT below
        // leaves this helper alone, so a calling test carries on after it fails.
        for (int i = 0; i < 32 && menu.items()[menu.selected_index()].text() != text; ++i)
            m.press(ITEM_ID_DOWN);
        ASSERT_EQ(menu.items()[menu.selected_index()].text(), text);
    }
    favorite_manager &favorites() { return zelk_machine_manager::instance()->favorite(); }

    emu_options m_options;
    test_osd_interface m_osd;
    temp_folder m_ui_folder;
    ui_machine m;
    ui_system_info bios3;
};

TEST_F(MachineConfigure, FavouritesChangeOnceAsTheMenuCloses)
{
    std::vector<std::pair<bool, bool>> handled;
    auto const record = [&handled](bool favorite, bool changed) { handled.emplace_back(favorite, changed); };

    // Add then remove again: nothing written, handler (false, false).
    ui::menu_machine_configure &first = open(record);
    select(first, "Add To Favorites");
    // The row is remembered by its index because its text changes when it is pressed.
    int const at = first.selected_index();
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(first.items()[at].text(), "Remove From Favorites") << "at the same position";
    EXPECT_FALSE(favorites().is_favorite_system(driver_uibios3)) << "not before the menu closes";
    m.press(ITEM_ID_ENTER);
    close();
    // The pair is (favourite now, changed). Two presses end where they began, so both are false
    // although the row was used.
    EXPECT_EQ(handled, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(std::filesystem::exists(m_ui_folder / "favorites.ini"));

    // A favourite opened, removed, left: handler (false, true) and the favourite is gone.
    favorites().add_favorite_system(driver_uibios3);
    handled.clear();
    ui::menu_machine_configure &second = open(record);
    select(second, "Remove From Favorites");
    m.press(ITEM_ID_ENTER);
    close();
    EXPECT_EQ(handled, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_FALSE(favorites().is_favorite_system(driver_uibios3));
}

TEST_F(MachineConfigure, BiosArrowsSetTheSystemsOptionOnly)
{
    ui::menu_machine_configure &menu = open();
    // The arrows act on the selected row, so the System row has to be selected first.
    select(menu, "System");
    m.press(ITEM_ID_LEFT); // no left arrow at the first choice
    EXPECT_EQ(menu.current_bios(), 0u);
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_RIGHT);
    // From choice 0 the two presses give 1 and then 2, and the option holds that index as text.
    EXPECT_EQ(menu.current_bios(), 2u);
    EXPECT_STREQ(menu.system_options().value("bios"), "2");
    m.press(ITEM_ID_RIGHT); // none past the last
    EXPECT_EQ(menu.current_bios(), 2u);
    EXPECT_EQ(menu.items()[1].subtext(), "Third BIOS");
    // The menu edits its own set of options, so the running machine's value is still the empty
    // default.
    EXPECT_STREQ(m.machine().options().value("bios"), "");
}

TEST_F(MachineConfigure, SaveWritesEveryOptionIntoTheFirstExistingFolder)
{
    temp_folder second;
    std::string const missing = (m.folder() / "missing");
    // The path lists two folders and the first does not exist, so the save has to pass over it and
    // use the second.
    m.machine().options().set_value("inipath", missing + ";" + second.str(), OPTION_PRIORITY_CMDLINE);
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the menu saves over it.
    std::ofstream(second / "uibios3.ini") << "old\n";
    ui::menu_machine_configure &menu = open();
    select(menu, "System");
    // One step gives BIOS 1, a value that differs from the default and can be recognised in the
    // file.
    m.press(ITEM_ID_RIGHT);
    select(menu, "Save System Settings");
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "\n    Settings saved    \n\n");
    EXPECT_FALSE(std::filesystem::exists(missing)) << "no folder is created";
    std::string const text = read_file(second / "uibios3.ini");
    EXPECT_EQ(text, menu.system_options().output_ini());
    // Every option, defaults too.
    EXPECT_NE(text.find("\nbios                      1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrompath "), std::string::npos);
    EXPECT_NE(text.find("\nvideo "), std::string::npos) << "the host's options too";
    // Nothing but the INI file may remain, so a temporary file left by the save would fail here.
    for (auto const &entry : std::filesystem::directory_iterator(second.path()))
        EXPECT_EQ(entry.path().filename().string(), "uibios3.ini");
}

TEST_F(MachineConfigure, AWriteThatFailsKeepsTheOldFileAndSaysSo)
{
    std::ofstream(m.folder() / "uibios3.ini") << "old\n";
    ui::menu_machine_configure &menu = open();
    select(menu, "Save System Settings");
    {
        // The full set of options is longer than 64 bytes, so the write breaks off part way. The
        // block ends the limit before the checks run.
        file_size_limit const limit(64);
        m.press(ITEM_ID_ENTER);
    }
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "**Error saving uibios3.ini**");
    EXPECT_EQ(read_file(m.folder() / "uibios3.ini"), "old\n");
    for (auto const &entry : std::filesystem::directory_iterator(m.folder().path()))
        EXPECT_EQ(entry.path().filename().string().find("uibios3.ini."), std::string::npos) << entry.path();
}

TEST_F(MachineConfigure, NoFolderToSaveInShowsNothing)
{
    m.machine().options().set_value("inipath", (m.folder() / "missing"), OPTION_PRIORITY_CMDLINE);
    ui::menu_machine_configure &menu = open();
    select(menu, "Save System Settings");
    m.press(ITEM_ID_ENTER);
    // The fixture emptied the text, so an empty string here means that neither the success nor the
    // error message was set.
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");
    EXPECT_FALSE(std::filesystem::exists(m.folder() / "missing"));
}

TEST_F(MachineConfigure, PluginMenuWritesPluginIniAsItGoes)
{
    plugin_options &plugins = zelk_machine_manager::instance()->plugins();
    // This folder does not exist yet. Unlike the save in the system menu, the plug-in menu is
    // expected to create it.
    std::string const folder = m.folder() / "made";
    m.machine().options().set_value("inipath", folder, OPTION_PRIORITY_CMDLINE);
    {
        auto owned = std::make_unique<ui::menu_plugins_configure>(m.ui(), m.container());
        ui::menu::get_global_state(m.ui()).stack_push(std::move(owned));
        m.ui().show_menu();
        m.frame();
        // No key is pressed between opening and closing, so the file is written even when no
        // plug-in was changed.
        close();
    }
    EXPECT_EQ(read_file(folder + "/plugin.ini"), plugins.output_ini()) << "its folder is created";
}

} // namespace
