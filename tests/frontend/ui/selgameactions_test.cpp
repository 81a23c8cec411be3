// The system browser's actions: favourites mode, the cache reset after settings changes, export,
// the software browser reopened after a favourite's part menu, right-click configuration, and
// a typed character followed by a pointer event in one frame.
#include "frontend/ui/confmachine.h"
#include "frontend/ui/inifile.h"
#include "frontend/ui/miscmenus.h"
#include "frontend/ui/selgame.h"
#include "frontend/ui/selsoft.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiglobals.h"
#include "frontend/ui/uiopts.h"
#include "frontend/zelkmgr.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/softlist.h"

#include "menutest.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"
#include "tests/support/uisystems.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern game_driver const driver_uiswlist;

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;
using ui::machine_filter;
using ui::system_list;
using reselect = ui::menu_select_launch::reselect_last;

// The items of the list "uilista" that uiswlist takes; "two" has two parts for the cartridge.
constexpr char ITEMS[] = "<software name=\"item\"><description>Item</description><part name=\"c1\" interface=\"swa\"/>"
                         "</software>\n"
                         "<software name=\"two\"><description>Two</description>"
                         "<part name=\"p1\" interface=\"swa\"/><part name=\"p2\" interface=\"swa\"/></software>\n";

class BrowserActions : public ::testing::Test
{
protected:
    BrowserActions() : m_list(system_list::instance())
    {
        m_list.reset_cache();
        reselect::reset();
        ui_globals::reset = false;
        fs::create_directories(m_folder.path() / "hash");
        fs::create_directories(m_folder.path() / "ui");
        fs::create_directories(m_folder.path() / "icons" / "uilista");
        std::ofstream(m_folder.path() / "hash" / "uilista.xml")
            << "<softwarelist name=\"uilista\" description=\"List A\">\n"
            << ITEMS << "</softwarelist>\n";
        zelk_machine_manager::instance(m_options, m_osd);
    }
    ~BrowserActions() override
    {
        if (m)
            close_menus(*m);
        m.reset();
        zelk_machine_manager::destroy();
        m_list.reset_cache();
        reselect::reset();
        ui_globals::reset = false;
    }

    // A machine whose favourites live in this test's folder, with the browser as the special
    // main menu after one frame.
    ui::menu_select_game &browser(machine_filter::type filter = machine_filter::ALL)
    {
        ui_machine::settings how;
        std::string const hash = (m_folder.path() / "hash").string();
        how.options = [hash](emu_options &options) { options.set_value("hashpath", hash, OPTION_PRIORITY_CMDLINE); };
        m.reset();
        m = std::make_unique<ui_machine>(how);
        m->ui().options().set_value("ui_path", (m_folder.path() / "ui").string(), OPTION_PRIORITY_CMDLINE);
        m->ui().options().set_value("icons_directory", (m_folder.path() / "icons").string(), OPTION_PRIORITY_CMDLINE);
        zelk_machine_manager::instance()->use_favorites(m->ui().options());
        m_list.cache_data(m->ui().options());
        m_list.wait_available(system_list::AVAIL_FILTER_DATA);
        m_list.filter_data().set_current_filter_type(filter);
        ui::menu_select_game::force_game_select(m->ui(), m->container());
        m->frame();
        m->frame();
        auto *const found = dynamic_cast<ui::menu_select_game *>(top());
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // A modifier and a key held together for one frame, then both released.
    void chord(input_item_id modifier, input_item_id id)
    {
        m->key(modifier, true);
        m->key(id, true);
        m->frame();
        m->key(id, false);
        m->key(modifier, false);
        m->frame();
    }

    ui::menu *top() { return ui::menu::get_global_state(m->ui()).top(); }
    favorite_manager &favorites() { return zelk_machine_manager::instance()->favorite(); }

    // The list's texts with their sub-texts and clone flags, the extra entries left out.
    static std::vector<std::string> rows(ui::menu const &menu, int extras = 3)
    {
        std::vector<std::string> result;
        for (std::size_t i = 0; i + std::size_t(extras) < menu.items().size(); ++i)
        {
            ui::menu_item const &item = menu.items()[i];
            result.push_back(item.text() + (item.subtext().empty() ? "" : "|" + item.subtext()) +
                             ((item.flags() & ui::menu::ITEM_INVERT) ? " (clone)" : ""));
        }
        return result;
    }

    void select_text(ui::menu &menu, std::string const &text)
    {
        for (int i = 0; i < 64 && menu.selected_item() && menu.selected_item()->text() != text; ++i)
            m->press(ITEM_ID_DOWN);
        ASSERT_NE(menu.selected_item(), nullptr);
        ASSERT_EQ(menu.selected_item()->text(), text);
    }

    // The target pixel of a row's middle, found by moving the pointer down the list's column.
    std::pair<int, int> row_position(ui::menu &menu, int index)
    {
        render_target *const target = m->machine().render().ui_target();
        int const x = target->width() / 2;
        for (int y = 0; y < target->height(); ++y)
        {
            m->machine().ui_input().push_mouse_move_event(target, x, y);
            m->frame();
            if (menu.hover_index() == index)
                return {x, y + 2};
        }
        return {-1, -1};
    }

    // The favourite record of the list item "two".
    ui_software_info software_favorite()
    {
        std::string const text =
            "<softwarelist name=\"uilista\" description=\"List A\">\n" + std::string(ITEMS) + "</softwarelist>\n";
        util::core_file::ptr file;
        EXPECT_FALSE(util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file));
        std::ostringstream errors;
        std::string name, description;
        m_parsed.clear();
        parse_software_list(*file, "uilista.xml", name, description, m_parsed, errors);
        software_info const &two = m_parsed.back();
        return ui_software_info(two, two.parts().front(), driver_uiswlist, "uilista", "cart", "cartridge");
    }

    emu_options m_options;
    test_osd_interface m_osd;
    system_list &m_list;
    temp_folder m_folder;
    std::unique_ptr<ui_machine> m;
    std::list<software_info> m_parsed;
};

// A browser pushed as an ordinary menu, its icons open to the test.
template <typename Browser> class icon_browser : public Browser
{
public:
    using Browser::Browser;
    using Browser::get_icon_texture;
    using Browser::m_icon_cache;
};

template <> class icon_browser<ui::menu_select_software> : public ui::menu_select_software
{
public:
    using menu_select_software::get_icon_texture;
    using menu_select_software::menu_select_software;
    auto &icon_cache() { return m_data->m_icon_cache; }
    std::vector<ui_software_info> const &entries() const { return m_data->m_entries; }
};

// A 16 x 16 icon of one colour, made by ImageMagick.
void make_icon(fs::path const &path, char const *colour)
{
    command_result const made =
        run_command("convert -size 16x16 xc:" + std::string(colour) + " " + shell_quote(path.string()));
    ASSERT_EQ(made.status, 0) << made.out;
}

// The Favorites filter lists the favourites in the manager's display order: system favourites
// by their description, clone-coloured unless the parent is a BIOS root, software favourites
// with their device type; typing is refused there and the header shows no filter line.
TEST_F(BrowserActions, FavouritesModeListsTheFavourites)
{
    ui::menu_select_game &first = browser();
    for (char ch : std::string("ui"))
        m->machine().ui_input().push_char_event(m->machine().render().ui_target(), char32_t(ch));
    m->frame();
    m->frame();
    ASSERT_EQ(first.search_text(), "ui");
    for (game_driver const *driver : {&driver_uiplain, &driver_uiclone, &driver_uiclonek, &driver_uiorphan})
        favorites().add_favorite_system(*driver);
    favorites().add_favorite_software(software_favorite());
    close_menus(*m);

    ui::menu_select_game &game = browser(machine_filter::FAVORITE);
    EXPECT_TRUE(game.search_text().empty());
    std::vector<std::string> expected;
    favorites().for_each_sorted(
        [&expected](ui_software_info const &entry)
        {
            static std::map<std::string, std::string> const rows = {
                {"uiplain", "UI Plain"},
                {"uiclone", "UI Clone"},                  // the parent is a BIOS root
                {"uiclonek", "UI Working Clone (clone)"}, // the parent is a clone itself
                {"uiorphan", "UI Orphan (clone)"},        // the parent is not in the build
                {"two", "Two|cartridge"}};
            expected.push_back(rows.at(entry.shortname));
        });
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(rows(game), expected);

    std::string line0, line1, line2;
    game.make_topbox_text(line0, line1, line2);
    EXPECT_NE(line0.find("( 5 / "), std::string::npos) << line0;
    EXPECT_EQ(line1, "");
    EXPECT_EQ(line2, "");
    m->machine().ui_input().push_char_event(m->machine().render().ui_target(), U'x');
    m->frame();
    m->frame();
    EXPECT_EQ(game.search_text(), "") << "typed characters are refused";
    EXPECT_EQ(rows(game), expected);
}

// In favourites mode the favourite key takes the entry out and selects the first; the
// selection left is written as the last system, a software favourite by its short name.
TEST_F(BrowserActions, FavouriteKeyRemovesAndTheLastSelectionIsWritten)
{
    browser();
    favorites().add_favorite_system(driver_uiplain);
    favorites().add_favorite_system(driver_uidips);
    favorites().add_favorite_software(software_favorite());
    close_menus(*m);

    ui::menu_select_game &game = browser(machine_filter::FAVORITE);
    select_text(game, "UI Plain");
    zelk_ui_manager::messagebox_poptext.clear();
    chord(ITEM_ID_LALT, ITEM_ID_F);
    m->frame();
    EXPECT_FALSE(favorites().is_favorite_system(driver_uiplain));
    EXPECT_EQ(game.selected_index(), 0) << "the first item is selected";
    EXPECT_EQ(rows(game).size(), 2u);

    select_text(game, "Two");
    close_menus(*m);
    EXPECT_EQ(std::string(m->ui().options().value("last_used_machine")), "two");
    EXPECT_EQ(std::string(m->ui().options().value("last_used_filter")), "Favorites");
}

// A settings change seen at activation discards the system list cache once this machine's UI
// ends: a hard reset is scheduled, the stack emptied and the flag cleared.
TEST_F(BrowserActions, ResetFlagDiscardsTheCacheWithTheMachine)
{
    browser();
    EXPECT_FALSE(m->machine().hard_reset_pending());
    ui_globals::reset = true;
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    EXPECT_FALSE(ui_globals::reset);
    EXPECT_TRUE(m->machine().hard_reset_pending());
    EXPECT_EQ(top(), nullptr) << "the stack is emptied";
    EXPECT_TRUE(m_list.is_available(system_list::AVAIL_SORTED)) << "kept while the machine runs";
    m.reset();
    EXPECT_FALSE(m_list.is_available(system_list::AVAIL_NAMES)) << "discarded with the UI manager";
}

// Export lists the systems shown (only the results after a search), or in favourites mode the
// system favourites in the set's order, software favourites left out.
TEST_F(BrowserActions, ExportTakesTheListedSystems)
{
    ui::menu_select_game &game = browser();
    for (char ch : std::string("uiclone"))
        m->machine().ui_input().push_char_event(m->machine().render().ui_target(), char32_t(ch));
    m->frame();
    m->frame();
    std::vector<std::string> shown;
    for (std::size_t i = 0; i + 3 < game.items().size(); ++i)
        shown.push_back(static_cast<ui_system_info const *>(game.items()[i].ref())->driver->name);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.front(), "uiclone");
    chord(ITEM_ID_LALT, ITEM_ID_E);
    auto *exported = dynamic_cast<ui::menu_export *>(top());
    ASSERT_NE(exported, nullptr);
    std::vector<std::string> names;
    for (game_driver const *driver : exported->drivers())
        names.push_back(driver->name);
    EXPECT_EQ(names, shown);

    favorites().add_favorite_system(driver_uiplain);
    favorites().add_favorite_software(software_favorite());
    favorites().add_favorite_system(driver_uiclone);
    close_menus(*m);
    browser(machine_filter::FAVORITE);
    chord(ITEM_ID_LALT, ITEM_ID_E);
    exported = dynamic_cast<ui::menu_export *>(top());
    ASSERT_NE(exported, nullptr);
    std::vector<std::string> set_order;
    favorites().for_each_favorite(
        [&set_order](ui_software_info const &entry)
        {
            if (entry.startempty == 1)
                set_order.push_back(entry.driver->name);
        });
    names.clear();
    for (game_driver const *driver : exported->drivers())
        names.push_back(driver->name);
    EXPECT_EQ(names, set_order);
    EXPECT_EQ(names.size(), 2u);
}

// Choosing a software favourite audits its system and item, then offers the part; leaving the
// part menu without launching reopens the software browser of the favourite's system on the
// next frame. With nothing to reopen for, the flag is simply cleared.
TEST_F(BrowserActions, SoftwareFavouriteReopensTheSoftwareBrowser)
{
    browser();
    favorites().add_favorite_software(software_favorite());
    close_menus(*m);
    ui::menu_select_game &game = browser(machine_filter::FAVORITE);
    ASSERT_EQ(rows(game), (std::vector<std::string>{"Two|cartridge"}));
    m->press(ITEM_ID_ENTER);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title().value_or(""), "Select Software Package Part");
    EXPECT_TRUE(reselect::s_reselect);
    m->press(ITEM_ID_ESC);
    m->frame();
    auto *const software = dynamic_cast<ui::menu_select_software *>(top());
    ASSERT_NE(software, nullptr) << "the software browser opened at once";
    EXPECT_EQ(software->system_info().driver, &driver_uiswlist);
    EXPECT_FALSE(reselect::s_reselect);
    EXPECT_FALSE(m->machine().hard_reset_pending());

    close_menus(*m);
    favorites().remove_favorite_software(*[this]
                                         {
                                             ui_software_info const *first = nullptr;
                                             favorites().for_each_favorite([&first](ui_software_info const &entry)
                                                                           { first = &entry; });
                                             return first;
                                         }());
    ui::menu_select_game &empty = browser(machine_filter::FAVORITE);
    ASSERT_TRUE(rows(empty).empty());
    reselect::s_reselect = true;
    m->frame();
    m->frame();
    EXPECT_FALSE(reselect::s_reselect);
    EXPECT_EQ(top(), &empty);
}

// A right click on a row selects it and opens its system's configuration; in favourites mode
// the favourite's system, and taking the favourite away there resets the list to its first
// item. A right click off the list does nothing.
TEST_F(BrowserActions, RightClickOpensTheConfiguration)
{
    ui::menu_select_game &game = browser();
    render_target *const target = m->machine().render().ui_target();
    std::pair<int, int> const at = row_position(game, 2);
    ASSERT_GE(at.first, 0);
    std::string const chosen = game.items()[2].text();
    m->machine().ui_input().push_mouse_rdown_event(target, at.first, at.second);
    m->frame();
    auto *configure = dynamic_cast<ui::menu_machine_configure *>(top());
    ASSERT_NE(configure, nullptr);
    EXPECT_EQ(game.selected_index(), 2);
    ui::menu::get_global_state(m->ui()).stack_pop();
    m->frame();
    ASSERT_EQ(top(), &game);

    m->machine().ui_input().push_mouse_move_event(target, 1, 1);
    m->frame();
    m->machine().ui_input().push_mouse_rdown_event(target, 1, 1);
    m->frame();
    EXPECT_EQ(top(), &game) << "nothing under the pointer";

    favorites().add_favorite_system(driver_uidips);
    favorites().add_favorite_system(driver_uiplain);
    close_menus(*m);
    ui::menu_select_game &favourites = browser(machine_filter::FAVORITE);
    std::pair<int, int> const second = row_position(favourites, 1);
    ASSERT_GE(second.first, 0);
    std::string const name = favourites.items()[1].text();
    m->machine().ui_input().push_mouse_rdown_event(m->machine().render().ui_target(), second.first, second.second);
    m->frame();
    configure = dynamic_cast<ui::menu_machine_configure *>(top());
    ASSERT_NE(configure, nullptr);
    game_driver const &driver = (name == "UI Plain") ? driver_uiplain : driver_uidips;
    EXPECT_TRUE(favorites().is_favorite_system(driver));
    // The configuration's own favourite row takes it away as the menu closes.
    for (int i = 0; i < 16; ++i)
    {
        if (configure->selected_item() && configure->selected_item()->text() == "Remove From Favorites")
            break;
        m->press(ITEM_ID_DOWN);
    }
    ASSERT_EQ(configure->selected_item()->text(), "Remove From Favorites");
    m->press(ITEM_ID_ENTER);
    ui::menu::get_global_state(m->ui()).stack_pop();
    m->frame();
    m->frame();
    ASSERT_EQ(top(), &favourites);
    EXPECT_FALSE(favorites().is_favorite_system(driver));
    EXPECT_EQ(rows(favourites).size(), 1u);
    EXPECT_EQ(favourites.selected_index(), 0);
}

// A character and a click queued in one frame: the list is rebuilt for the new text first and
// the click waits, so that it lands on the new list's row under the pointer. Several typed
// characters in one frame all count; backspace on an empty text resets nothing.
TEST_F(BrowserActions, TypedTextBeforeAClickRebuildsTheListFirst)
{
    ui::menu_select_game &game = browser();
    render_target *const target = m->machine().render().ui_target();
    std::pair<int, int> const at = row_position(game, 1);
    ASSERT_GE(at.first, 0);
    ui_input_manager &input = m->machine().ui_input();
    for (char32_t ch : std::u32string(U"uidips"))
        input.push_char_event(target, ch);
    input.push_mouse_down_event(target, at.first, at.second);
    m->frame();
    EXPECT_EQ(game.search_text(), "uidips") << "every character of the frame";
    EXPECT_EQ(input.peek_event_type(), ui_event::type::MOUSE_DOWN) << "the click waits for the new list";
    m->frame();
    ASSERT_NE(game.selected_item(), nullptr);
    std::string const second = game.items()[1].text();
    EXPECT_EQ(game.items()[0].text(), "UI DIP Switches");
    EXPECT_EQ(game.selected_index(), 1) << "the click took the new list's row";
    EXPECT_EQ(game.selected_item()->text(), second);

    input.push_char_event(target, U'\b');
    m->frame();
    m->frame();
    EXPECT_EQ(game.search_text(), "uidip");
    for (int i = 0; i < 5; ++i)
        input.push_char_event(target, U'\b');
    m->frame();
    m->frame();
    ASSERT_EQ(game.search_text(), "");
    m->press(ITEM_ID_DOWN);
    int const selected = game.selected_index();
    input.push_char_event(target, U'\b');
    m->frame();
    EXPECT_EQ(game.selected_index(), selected) << "nothing changed, nothing reset";
}

// The wheel moves the selection by the lines each notch carries, and stops at the list's ends.
TEST_F(BrowserActions, WheelMovesByItsLines)
{
    ui::menu_select_game &game = browser();
    render_target *const target = m->machine().render().ui_target();
    std::pair<int, int> const at = row_position(game, 0);
    ASSERT_GE(at.first, 0);
    ui_input_manager &input = m->machine().ui_input();
    int const main = int(game.items().size()) - 3;
    input.push_mouse_wheel_event(target, at.first, at.second, -120, 3);
    m->frame();
    EXPECT_EQ(game.selected_index(), 3);
    input.push_mouse_wheel_event(target, at.first, at.second, 120, 2);
    m->frame();
    EXPECT_EQ(game.selected_index(), 1);
    input.push_mouse_wheel_event(target, at.first, at.second, -120, 1000);
    m->frame();
    EXPECT_EQ(game.selected_index(), main - 1) << "the last main item, not the settings entries";
}

// System icons: the system's own, else a clone's parent's unless the parent is a BIOS root; a
// software favourite shows its system's icon, the same as the system favourite's.
TEST_F(BrowserActions, SystemIconsAndTheirParents)
{
    fs::path const icons = m_folder.path() / "icons";
    make_icon(icons / "uiplain.ico", "red");
    make_icon(icons / "uiclone.ico", "lime");
    make_icon(icons / "uibios.ico", "blue");
    make_icon(icons / "uiswlist.ico", "yellow");
    browser();
    close_menus(*m);
    auto &game = show_menu(*m, std::make_unique<icon_browser<ui::menu_select_game>>(m->ui(), m->container()));
    auto const colour = [&](game_driver const &driver) -> std::uint32_t
    {
        ui_system_info &record = m_list.systems()[std::size_t(driver_list::find(driver))];
        if (!game.get_icon_texture(0, &record))
            return 0;
        return game.m_icon_cache.find(&driver)->second.bitmap.pix(0, 0)[0];
    };
    EXPECT_EQ(colour(driver_uiplain), 0xffff0000u);
    EXPECT_EQ(colour(driver_uiclonek), 0xff00ff00u) << "the parent's icon";
    EXPECT_EQ(colour(driver_uisibling), 0u) << "the parent is a BIOS root";
    EXPECT_EQ(colour(driver_uidips), 0u) << "no icon at all";
    EXPECT_NE(game.get_icon_texture(0, &m_list.systems()[std::size_t(driver_list::find(driver_uiplain))]), nullptr)
        << "a cached icon";

    favorites().add_favorite_system(driver_uiswlist);
    favorites().add_favorite_software(software_favorite());
    close_menus(*m);
    m->ui().options().set_value("last_used_filter", "Favorites", OPTION_PRIORITY_CMDLINE);
    auto &favourites = show_menu(*m, std::make_unique<icon_browser<ui::menu_select_game>>(m->ui(), m->container()));
    ASSERT_EQ(favourites.items().size(), 2u);
    render_texture *const first = favourites.get_icon_texture(0, favourites.items()[0].ref());
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(favourites.get_icon_texture(1, favourites.items()[1].ref()), first);
    EXPECT_EQ(favourites.m_icon_cache.find(&driver_uiswlist)->second.bitmap.pix(0, 0)[0], 0xffffff00u);
}

// Software icons from the list's own folder: the item's, else its parent's; none for the
// system entry, nor for a list whose name would leave the icon folders.
TEST_F(BrowserActions, SoftwareIconsFromTheListFolder)
{
    fs::path const icons = m_folder.path() / "icons" / "uilista";
    make_icon(icons / "item.ico", "red");
    browser();
    close_menus(*m);
    ui_system_info const &system = m_list.systems()[std::size_t(driver_list::find(driver_uiswlist))];
    auto &software =
        show_menu(*m, std::make_unique<icon_browser<ui::menu_select_software>>(m->ui(), m->container(), system));
    std::vector<ui_software_info> const &entries = software.entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(software.get_icon_texture(0, const_cast<ui_software_info *>(&entries[0])), nullptr) << "the system entry";
    for (ui_software_info const &entry : entries)
    {
        if (entry.shortname == "item")
        {
            ASSERT_NE(software.get_icon_texture(0, const_cast<ui_software_info *>(&entry)), nullptr);
            EXPECT_EQ(software.icon_cache().find(&entry)->second.bitmap.pix(0, 0)[0], 0xffff0000u);
        }
        if (entry.shortname == "two")
        {
            EXPECT_EQ(software.get_icon_texture(0, const_cast<ui_software_info *>(&entry)), nullptr) << "no icon";
            // A clone of "item" shows the parent's; a hostile list name finds nothing.
            ui_software_info clone = entry;
            clone.parentname = "item";
            EXPECT_NE(software.get_icon_texture(0, &clone), nullptr);
            ui_software_info hostile = entry;
            hostile.shortname = "item";
            hostile.listname = "../uilista";
            EXPECT_EQ(software.get_icon_texture(0, &hostile), nullptr);
        }
    }
}

} // namespace
