// The main menu's rows for systems with and without what each machine menu looks at, the
// chooser its Select New System row opens, and the favourites row, which writes the favourites
// file at once.
#include "frontend/ui/mainmenu.h"
#include "frontend/ui/selgame.h"
#include "frontend/ui/simpleselgame.h"
#include "frontend/ui/systemlist.h"

#include "tests/support/crosshairsystems.h"
#include "tests/support/periphdevices.h"
#include "tests/support/settingsdevices.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "frontend/zelkmgr.h"

#include "emu/diimage.h"
#include "emu/emuopts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Separators are kept and read as "---", so a comparison with this list also checks how the rows
// are grouped.
std::vector<std::string> rows(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        result.push_back(item.text());
    return result;
}

// Shows the menu, runs two frames and takes whatever is then on top of the menu stack. A wrong or
// absent menu throws, since gtest's ASSERT macros cannot be used in a function that returns a
// value. The reference is good only while that menu stays on the stack.
ui::menu_main &open_main(ui_machine &m)
{
    m.ui().show_menu();
    m.frame();
    m.frame();
    auto *const main = dynamic_cast<ui::menu_main *>(ui::menu::get_global_state(m.ui()).top());
    if (!main)
        throw std::logic_error("no main menu");
    return *main;
}

using configure_func = std::function<void(machine_config &, device_t &)>;

TEST(MainMenu, RowsFollowTheMachine)
{
    struct main_case
    {
        char const *what;
        game_driver const *system;
        configure_func configure;
        std::vector<std::string> rows;
    };
    // The rows of a machine with nothing special in it. The other cases are this list plus their
    // own rows, so a new row common to all machines is added here and in the lists written out in
    // full.
    std::vector<std::string> const bare{"Input Settings",     "Bookkeeping Info",
                                        "System Information", "Slider Controls",
                                        "Video Options",      "---",
                                        "About ZELK",         "---",
                                        "Select New System",  "Close Menu"};
    // Inserts before the row that bare has at index at, working on a copy. with(1, ...) puts rows
    // between Input Settings and Bookkeeping Info, with(3, ...) between System Information and
    // Slider Controls.
    auto const with = [&bare](std::size_t at, std::initializer_list<char const *> added)
    {
        std::vector<std::string> result = bare;
        result.insert(result.begin() + std::ptrdiff_t(at), added.begin(), added.end());
        return result;
    };
    main_case const cases[] = {
        {"bare", &driver_uiplain, nullptr, bare},
        {"DIP switches", &driver_uidips, nullptr, with(1, {"DIP Switches"})},
        {"DIP switches and configuration", &driver_uiplain,
         [](machine_config &config, device_t &owner)
         { add_settings_ports(config, owner, "alpha", settings_ports_device::kind::dips); },
         with(1, {"DIP Switches", "Machine Configuration"})},
        {"an image device the user may not load", &driver_uiplain,
         [](machine_config &config, device_t &owner)
         {
             // The token has a name so that it lives to the end of the function; an unnamed one
             // would be destroyed before device_add runs.
             auto const token = config.begin_configuration(owner);
             // Filled in by the interface() call, which takes it by reference, so it can be used
             // only after that.
             device_image_interface *image = nullptr;
             config.device_add("img", UI_IMAGE, 0)->interface(image);
             image->set_user_loadable(false);
         },
         bare},
        {"slots", &driver_uiplain,
         [](machine_config &config, device_t &owner)
         {
             // Two slots, yet one row is expected: the row stands for the kind of device, not for
             // each one.
             auto const token = config.begin_configuration(owner);
             test_slot_device::add(config, "slot", "card");
             test_slot_device::add(config, "slot2", "card");
         },
         with(3, {"Slot Devices"})},
        {"a network device", &driver_uiplain,
         [](machine_config &config, device_t &owner)
         { config.add_device(TEST_NETWORK.create(config, "net", &owner, 0), &owner); },
         with(3, {"Network Devices"})},
        {"light guns",
         &driver_uiplain,
         [](machine_config &config, device_t &owner)
         {
             // Rows appear in two places here, DIP Switches at the top and Crosshair Options after
             // Video Options. with() inserts at a single point, so the list is written out.
             auto const token = config.begin_configuration(owner);
             config.device_add("guns", CROSSHAIR_PORTS, 0);
         },
         // The guns' mode switch is a DIP switch too.
         {"Input Settings", "DIP Switches", "Bookkeeping Info", "System Information", "Slider Controls",
          "Video Options", "Crosshair Options", "---", "About ZELK", "---", "Select New System", "Close Menu"}},
    };
    for (main_case const &c : cases)
    {
        ui_machine::settings how;
        how.system = c.system;
        how.configure = c.configure;
        ui_machine m(how);
        EXPECT_EQ(rows(open_main(m)), c.rows) << c.what;
    }
}

TEST(MainMenu, EachRowOpensItsMenu)
{
    ui_machine::settings how;
    // One machine gets everything the cases below look for. The settings ports are added before
    // the token is taken, as they need none in the test above.
    how.configure = [](machine_config &config, device_t &owner)
    {
        add_settings_ports(config, owner, "alpha", settings_ports_device::kind::dips);
        auto const token = config.begin_configuration(owner);
        test_slot_device::add(config, "slot", "card");
        config.device_add("guns", CROSSHAIR_PORTS, 0);
    };
    how.options = [](emu_options &options) { options.set_system_name("uiplain"); };
    ui_machine m(how);
    ui::menu_main &main = open_main(m);
    struct open_case
    {
        char const *row;
        char const *title;
    };
    // Listed in the order the rows have in the menu, so pressing Down is enough to get from one
    // case to the next.
    open_case const cases[] = {{"DIP Switches", "DIP Switches"},
                               {"Machine Configuration", "Machine Configuration"},
                               {"Slot Devices", "Slot Devices"},
                               {"Crosshair Options", "Crosshair Options"}};
    for (open_case const &c : cases)
    {
        auto const &items = main.items();
        // Stays -1 when the text is not found. The assertion has to come before the key loop,
        // which ends only when the selection equals row.
        int row = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text() == c.row)
                row = int(i);
        ASSERT_GE(row, 0) << c.row;
        while (main.selected_index() != row)
            m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_ENTER);
        ui::menu *const top = ui::menu::get_global_state(m.ui()).top();
        ASSERT_NE(top, &main) << c.row;
        // The title is optional, so it is checked before it is dereferenced.
        ASSERT_TRUE(top->title());
        EXPECT_EQ(*top->title(), c.title);
        // Escape must uncover the same main menu object, not a new one; main is used again in the
        // next round.
        m.press(ITEM_ID_ESC);
        EXPECT_EQ(ui::menu::get_global_state(m.ui()).top(), &main) << c.row;
    }
}

// Select New System opens the chooser the "ui" option names, as an ordinary menu over the main
// menu; a system chosen there is scheduled and the machine reset into it.
TEST(MainMenu, SelectNewSystemOpensTheChooserOfTheUiOption)
{
    struct chooser_case
    {
        char const *ui;
        bool simple;
    };
    // A single instance shared by the whole process, so it outlives each machine. The cache is
    // reset before each round and after the last, so that what was found with one temporary ROM
    // folder is not carried into another round or test.
    ui::system_list &list = ui::system_list::instance();
    for (chooser_case const c : {chooser_case{"simple", true}, chooser_case{"cabinet", false}})
    {
        SCOPED_TRACE(c.ui);
        list.reset_cache();
        // Declared before the machine, so the folders are destroyed after it.
        temp_folder roms, ui_files;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the machine is built. Its content is no real archive.
        std::ofstream(roms.path() / "uiplain.zip") << "x";
        ui_machine::settings how;
        std::string const rompath = roms.str();
        std::string const mode = c.ui;
        how.options = [rompath, mode](emu_options &options)
        {
            options.set_value("rompath", rompath, OPTION_PRIORITY_CMDLINE);
            options.set_value("ui", mode, OPTION_PRIORITY_CMDLINE);
        };
        ui_machine m(how);
        m.ui().options().set_value("ui_path", ui_files.str(), OPTION_PRIORITY_CMDLINE);
        ui::menu_main &main = open_main(m);
        // The row before Close Menu, which is last: in a list of ten rows, index 8. The next line
        // confirms the text.
        int const row = int(main.items().size()) - 2;
        ASSERT_EQ(main.items()[std::size_t(row)].text(), "Select New System");
        while (main.selected_index() != row)
            m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_ENTER);
        ui::menu *const chooser = ui::menu::get_global_state(m.ui()).top();
        ASSERT_NE(chooser, &main);
        // Both casts are checked, so each mode must give its own chooser and not the other one.
        EXPECT_EQ(dynamic_cast<ui::simple_menu_select_game *>(chooser) != nullptr, c.simple);
        EXPECT_EQ(dynamic_cast<ui::menu_select_game *>(chooser) != nullptr, !c.simple);
        EXPECT_FALSE(chooser->is_special_main_menu());
        EXPECT_FALSE(m.machine().paused()) << "the machine runs on behind the menu";

        // All seven characters are queued at once, and the eight frames after that let the chooser
        // take them in before its selection is read. The short name is typed, but the row is
        // recognised by the full name.
        for (char ch : std::string("uiplain"))
            m.machine().ui_input().push_char_event(m.machine().render().ui_target(), char32_t(ch));
        for (int i = 0; i < 8; ++i)
            m.frame();
        ASSERT_NE(chooser->selected_item(), nullptr);
        EXPECT_NE(chooser->selected_item()->text().find("UI Plain"), std::string::npos);
        m.press(ITEM_ID_ENTER);
        // The reset is only pending at this point, while the menu stack is already empty.
        EXPECT_TRUE(m.machine().hard_reset_pending());
        EXPECT_EQ(ui::menu::get_global_state(m.ui()).top(), nullptr);
    }
    list.reset_cache();
}

// Creates the machine manager for each test and destroys it afterwards. Both calls sit in the
// constructor and destructor bodies, where m_options and m_osd, handed to the manager, are alive.
class MainMenuFavourites : public ::testing::Test
{
protected:
    MainMenuFavourites() { zelk_machine_manager::instance(m_options, m_osd); }
    ~MainMenuFavourites() override { zelk_machine_manager::destroy(); }

    void use_favorites(ui_machine &m)
    {
        // The path is set first, so that the favourites are taken from the temporary folder. Tests
        // call this before opening the main menu.
        m.ui().options().set_value("ui_path", m_folder.str(), OPTION_PRIORITY_CMDLINE);
        zelk_machine_manager::instance()->use_favorites(m.ui().options());
    }
    std::string file() const { return m_folder / "favorites.ini"; }

    temp_folder m_folder;
    emu_options m_options;
    test_osd_interface m_osd;
};

TEST_F(MainMenuFavourites, AddAndRemoveSwapTheRowAndTheFileAtOnce)
{
    ui_machine m;
    use_favorites(m);
    ui::menu_main &main = open_main(m);
    std::vector<std::string> const added{"Input Settings",     "Bookkeeping Info",
                                         "System Information", "Slider Controls",
                                         "Video Options",      "---",
                                         "Add To Favorites",   "---",
                                         "About ZELK",         "---",
                                         "Select New System",  "Close Menu"};
    ASSERT_EQ(rows(main), added);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The separator at index 5 cannot be selected, so Down is expected to go from Video Options at
    // 4 straight to 6. The assertion after the loop confirms the landing.
    while (main.selected_index() < 5)
        m.press(ITEM_ID_DOWN);
    ASSERT_EQ(main.items()[main.selected_index()].text(), "Add To Favorites");
    m.press(ITEM_ID_ENTER);
    // The text changes in place: index 6 is where Add To Favorites stood.
    EXPECT_EQ(rows(main)[6], "Remove From Favorites");
    ASSERT_TRUE(std::filesystem::exists(file()));
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("uiplain"), std::string::npos) << text.str();

    // Looked up by text, so the loop below does not depend on where the selection was left after
    // the rows changed.
    int const at = [&main]()
    {
        for (std::size_t i = 0; i < main.items().size(); ++i)
            if (main.items()[i].text() == "Remove From Favorites")
                return int(i);
        return -1;
    }();
    while (main.selected_index() != at)
        m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(rows(main), added);
    EXPECT_FALSE(std::filesystem::exists(file())) << "the last favourite removed takes the file with it";
}

} // namespace
