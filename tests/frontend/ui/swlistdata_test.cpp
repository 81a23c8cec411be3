// The software browser's data of one system: the records of its lists with their parents' names
// resolved, availability from the list folders, browser order, the filter data, the saved custom
// filter and the search keys made on the search thread.
#include "frontend/ui/selsoft.h"
#include "frontend/ui/uiopts.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/swlistsystems.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// A browser with nothing of its own to show: the data is what is tested.
class test_browser : public ui::menu_select_software
{
public:
    test_browser(zelk_ui_manager &ui, render_container &container, ui_system_info const &system)
        : menu_select_software(ui, container, system)
    {
    }

    bool has_icons() const noexcept { return m_has_icons; }
    // Must run before a machine_data is built from the browser, because the data takes both values
    // over during construction: the first test sets 1 and 3 here and expects 1 and 3 in the data.
    void set_right_panel(std::uint8_t panel, std::uint8_t image)
    {
        m_right_panel = panel;
        m_image_view = image;
    }

protected:
    void populate() override {}
    void handle(event const *) override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }
};

// Builds one item with a single part p1. The extra text goes unchanged into the opening tag, so it
// must bring its own leading space, as the cloneof arguments below do. Nothing is escaped here, so
// the arguments must already be valid XML text.
std::string software(char const *name, char const *description, char const *interface, char const *extra = "",
                     char const *year = "1990")
{
    return std::string("<software name=\"") + name + "\"" + extra + "><description>" + description +
           "</description><year>" + year + "</year><publisher>Pub (Licensee)</publisher>" +
           "<part name=\"p1\" interface=\"" + interface + "\"/></software>\n";
}

// Lays out lists, media, icons and a ui folder before each test. A test then makes a ui_machine
// with settings(), calls set_ui_paths(), and builds a browser and its machine_data, in that order,
// since the data reads files through the options set before it.
class SoftwareData : public ::testing::Test
{
protected:
    SoftwareData()
    {
        std::filesystem::create_directories(folder / "hash");
        // Item order and interfaces are the test cases here. clonefirst stands before its parent,
        // grandclone's parent is itself a clone, otherlist names a parent from the other list, and
        // yclone asks for another interface than yparent. The first part of unfit fits no device
        // although its second would; its year 1850, region and publisher would show up in the
        // filter data if the item were not dropped.
        write_file(folder / "hash/uilista.xml",
                   "<softwarelist name=\"uilista\" description=\"List A\">\n" +
                       software("clonefirst", "Alpha Clone", "swa", " cloneof=\"parenta\"", "1991") +
                       software("parenta", "Zeta Parent", "swa") + software("bitem", "Beta (USA)", "swb") +
                       "<software name=\"unfit\"><description>Unfit (Jpn)</description><year>1850</year>"
                       "<publisher>Nobody</publisher><part name=\"p1\" interface=\"none\"/>"
                       "<part name=\"p2\" interface=\"swa\"/></software>\n" +
                       software("grandclone", "Gamma Grand", "swa", " cloneof=\"clonefirst\"") +
                       software("otherlist", "Other List Clone", "swa", " cloneof=\"parentb\"") +
                       software("yclone", "Yankee Clone", "swb", " cloneof=\"yparent\"") +
                       software("yparent", "Yankee Parent", "swa") +
                       "<software name=\"caps\"><description>Caps Item</description><year>1990</year>"
                       "<publisher>Pub</publisher><info name=\"alt_title\" value=\"\xC3\x85lpha\"/>"
                       "<info name=\"developer\" value=\"Dev\"/><part name=\"p1\" interface=\"swa\"/></software>\n"
                       "</softwarelist>\n");
        write_file(folder / "hash/uilistb.xml", "<softwarelist name=\"uilistb\" description=\"List B\">\n" +
                                                    software("parentb", "Omega B", "swc") + "</softwarelist>\n");
        // Three forms of media: a folder, an archive named in capitals, which must still match the
        // item caps, and an archive for unfit, which has no record to mark.
        std::filesystem::create_directories(folder / "roms/uilista/bitem");
        write_file(folder / "roms/uilista/CAPS.ZIP", "");
        write_file(folder / "roms/uilista/unfit.zip", "");
        std::filesystem::create_directories(folder / "ui");
        std::filesystem::create_directories(folder / "icons/uilistb");
        write_file(folder / "icons/uilistb/parentb.ico", "");
    }

    ui_machine::settings settings() const
    {
        ui_machine::settings how;
        how.options = [this](emu_options &options)
        {
            options.set_value("hashpath", folder / "hash", OPTION_PRIORITY_CMDLINE);
            // The first folder of the path is never created, so the scan has to pass over it and
            // go on to the second.
            options.set_value("rompath", folder / "missing" + ";" + folder / "roms", OPTION_PRIORITY_CMDLINE);
        };
        return how;
    }

    // The tests keep the returned record in a local declared before the browser, so it outlives
    // both the browser and the data built from it.
    static ui_system_info record_of(game_driver const &driver)
    {
        return ui_system_info(driver, driver_list::find(driver.name), false);
    }

    // These options belong to the machine's ui manager, so the machine must exist first; the
    // browser and the data come after, because the data looks for the filter file and the icons
    // while it is built.
    void set_ui_paths(ui_machine &m)
    {
        m.ui().options().set_value("ui_path", folder / "ui", OPTION_PRIORITY_CMDLINE);
        m.ui().options().set_value("icons_directory", folder / "icons", OPTION_PRIORITY_CMDLINE);
    }

    // Writes each record as list:item, with a plus sign when it is available. The system's own
    // record has no list name, which is why it reads ":uiswlist+".
    static std::vector<std::string> listing(ui::menu_select_software::machine_data const &data)
    {
        std::vector<std::string> result;
        for (ui_software_info const &info : data.m_entries)
            result.push_back(info.listname + ":" + info.shortname + (info.available ? "+" : ""));
        return result;
    }

    temp_folder folder;
};

TEST_F(SoftwareData, RecordsInBrowserOrderWithParentsAndAvailability)
{
    ui_machine m(settings());
    set_ui_paths(m);
    ui_system_info const system = record_of(driver_uiswlist);
    test_browser browser(m.ui(), m.container(), system);
    browser.set_right_panel(1, 3);
    // The entries and the filter data are complete when the constructor returns; the search items
    // are still being made on the thread. Eighteen entries are expected: the system, eight fitting
    // items of the first list twice, and one item of the second list.
    ui::menu_select_software::machine_data data(browser);

    // The list attached twice is listed twice; each scan of its folder marks only the first
    // matching record. Families sort under the parent's name, the parent first; a clone on
    // another device than its parent ties with it and keeps the order of the lists.
    EXPECT_EQ(listing(data),
              (std::vector<std::string>{":uiswlist+", "uilista:bitem+", "uilista:bitem", "uilista:caps+",
                                        "uilista:caps", "uilista:grandclone", "uilista:grandclone", "uilistb:parentb",
                                        "uilista:otherlist", "uilista:otherlist", "uilista:yclone", "uilista:yparent",
                                        "uilista:yclone", "uilista:yparent", "uilista:parenta", "uilista:parenta",
                                        "uilista:clonefirst", "uilista:clonefirst"}));
    EXPECT_EQ(data.m_entries[0].startempty, 1);
    EXPECT_TRUE(data.m_has_empty_start);
    EXPECT_EQ(data.m_right_panel, 1);
    EXPECT_EQ(data.m_right_image, 3);
    EXPECT_EQ(data.m_filter_type, ui::software_filter::ALL);
    EXPECT_EQ(data.m_icon_cache.capacity(), 128u);
    EXPECT_TRUE(browser.has_icons()) << "the second list's icon folder holds an icon";

    // Returns the first record of that name, which is enough for the items listed twice. It throws
    // when there is none, as there would be no record to return a reference to.
    auto const find = [&data](char const *name) -> ui_software_info const &
    {
        for (ui_software_info const &info : data.m_entries)
            if (info.shortname == name)
                return info;
        throw std::runtime_error(name);
    };
    EXPECT_EQ(find("clonefirst").parentlongname, "Zeta Parent") << "its parent came later in the list";
    // Without a parent's name the item sorts under its own, so "Gamma Grand" stands among the G's
    // in the listing, while "Alpha Clone" went to the end with "Zeta Parent".
    EXPECT_EQ(find("grandclone").parentlongname, "") << "a clone's clone";
    EXPECT_EQ(find("otherlist").parentlongname, "") << "a parent in another list";
    // On another device than its parent: under the parent's name, but not after it.
    EXPECT_EQ(find("yclone").parentlongname, "Yankee Parent");
    EXPECT_NE(find("yclone").instance, find("yparent").instance);
    // The device that takes the first part: the cartridge slot, or the drive for its interfaces.
    EXPECT_EQ(find("parenta").devicetype, "cartridge");
    EXPECT_EQ(find("bitem").devicetype, "floppydisk");
    EXPECT_EQ(find("parentb").devicetype, "floppydisk");
    EXPECT_EQ(find("parentb").listname, "uilistb");

    // The filter data: lists in configuration order, and nothing of the item no device takes.
    ui::software_filter_data const &filters = data.m_filter_data;
    // A list attached twice keeps both its places here, whereas the values gathered from the items
    // below appear once each.
    EXPECT_EQ(filters.list_names(), (std::vector<std::string>{"uilista", "uilistb", "uilista"}));
    EXPECT_EQ(filters.list_descriptions(), (std::vector<std::string>{"List A", "List B", "List A"}));
    EXPECT_EQ(filters.years(), (std::vector<std::string>{"1990", "1991"}));
    EXPECT_EQ(filters.regions(), (std::vector<std::string>{"<none>", "USA"}));
    // Both "Pub (Licensee)" and plain "Pub" come down to the one name before the bracket.
    EXPECT_EQ(filters.publishers(), std::vector<std::string>{"Pub"});
    EXPECT_EQ(filters.developers(), std::vector<std::string>{"Dev"});
    EXPECT_EQ(filters.device_types(), (std::vector<std::string>{"cartridge", "floppydisk"}));
    EXPECT_TRUE(data.m_filters.empty()) << "no custom filter file";

    // The search items, once the thread is joined: every record but the system's, in order.
    data.m_search_thread->join();
    // The items refer to the entries by address, so the entries must stay where they are while the
    // items are in use. Item i belongs to entry i + 1, because entry 0 is the system; item 2 is
    // therefore entry 3, the first caps.
    ASSERT_EQ(data.m_search_items.size(), data.m_entries.size() - 1);
    for (std::size_t i = 0; i < data.m_search_items.size(); ++i)
        EXPECT_EQ(&data.m_search_items[i].entry.get(), &data.m_entries[i + 1]);
    ui::menu_select_software::search_item const &caps = data.m_search_items[2];
    EXPECT_EQ(caps.search_shortname, U"caps");
    EXPECT_EQ(caps.search_longname, U"caps item");
    // The title begins with U+00C5, which decomposes into A and U+030A and is then folded to a
    // small a. The escape takes exactly four digits, so the "lpha" after it is plain text.
    EXPECT_EQ(caps.search_alttitles, std::vector<std::u32string>{U"a\u030alpha"});
    EXPECT_EQ(caps.penalty, 1.0);
}

TEST_F(SoftwareData, SystemsWithoutListsOrWithMediaThatMustBeLoaded)
{
    ui_machine m(settings());
    set_ui_paths(m);
    {
        // A system without lists still gets its own record and a search thread; the thread just
        // has nothing to add.
        ui_system_info const plain = record_of(driver_uiplain);
        test_browser browser(m.ui(), m.container(), plain);
        ui::menu_select_software::machine_data data(browser);
        EXPECT_EQ(data.m_entries.size(), 1u);
        EXPECT_TRUE(data.m_has_empty_start);
        data.m_search_thread->join();
        EXPECT_TRUE(data.m_search_items.empty());
        EXPECT_FALSE(browser.has_icons());
    }
    ui_system_info const must = record_of(driver_uiswmust);
    test_browser browser(m.ui(), m.container(), must);
    ui::menu_select_software::machine_data data(browser);
    EXPECT_FALSE(data.m_has_empty_start);
    // Six items of the first list ask for swa: clonefirst, parenta, grandclone, otherlist, yparent
    // and caps. The system's own record makes seven, so it is kept even though the system cannot
    // start empty.
    EXPECT_EQ(data.m_entries.size(), 7u) << "the floppy items have no drive here";
    // Destroyed with the thread perhaps still running: the destructor joins it.
}

TEST_F(SoftwareData, TheSavedCustomFilterIsReadBack)
{
    // The file name carries the system's short name. The file must be there before the
    // machine_data is built, since that is when it is read.
    write_file(folder / "ui/custom_uiswlist_filter.ini",
               "Custom Filter = 2\n  Year = 1991\n  Device Type = cartridge\n");
    ui_machine m(settings());
    set_ui_paths(m);
    ui_system_info const system = record_of(driver_uiswlist);
    test_browser browser(m.ui(), m.container(), system);
    ui::menu_select_software::machine_data data(browser);
    ASSERT_EQ(data.m_filters.size(), 1u);
    ui::software_filter const &custom = *data.m_filters.at(ui::software_filter::CUSTOM);
    std::vector<std::string> passing;
    // Both conditions must hold. Only clonefirst has the year 1991, and it goes into the cartridge
    // slot; it passes twice because its list is attached twice.
    for (ui_software_info const &info : data.m_entries)
        if (custom.apply(info))
            passing.push_back(info.shortname);
    EXPECT_EQ(passing, (std::vector<std::string>{"clonefirst", "clonefirst"}));

    // A file that yields no filter adds none.
    write_file(folder / "ui/custom_uiswmust_filter.ini", "Year=1991\n");
    // The same machine serves a second system: its filter file was written after the machine was
    // made and is looked up only when the data below is built. It has a condition but no "Custom
    // Filter" line to open it.
    ui_system_info const must = record_of(driver_uiswmust);
    test_browser other(m.ui(), m.container(), must);
    ui::menu_select_software::machine_data none(other);
    EXPECT_TRUE(none.m_filters.empty());
}

} // namespace
