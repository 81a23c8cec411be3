// The software filters: each type's test, regions and publishers taken out of the texts, the
// choice lists, saved lines read back, and the custom software filter's own rules.
#include "frontend/ui/inifile.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"

#include "lib/util/corefile.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;
using ui::software_filter;
using ui::software_filter_data;

namespace
{

// The driver that the items below are built on, looked up by name. The find result goes straight
// in as an index, so "uiplain" has to be among the drivers linked into the test program.
game_driver const &plain()
{
    return driver_list::driver(std::size_t(driver_list::find("uiplain")));
}

// Defaults for one software item, so that a test names just the fields it cares about, as in
// {.shortname = "b", .parent = "a"}. Designated initialisers must follow the order of declaration,
// so moving a member here breaks the calls that set it together with its neighbours.
struct item_texts
{
    char const *shortname = "item";
    char const *longname = "Item";
    char const *parent = "";
    char const *year = "1990";
    char const *publisher = "Pub";
    char const *list = "lista";
    char const *devicetype = "cartridge";
    software_support supported = software_support::YES;
    bool available = false;
    std::vector<software_info_item> info = {};
};

// Copies the texts into a full software entry on the plain driver. Two items made with the same
// texts are equal in these fields, which the favourites tests use to build a second copy of a
// stored item.
ui_software_info item(item_texts const &t)
{
    ui_software_info info(plain());
    info.startempty = 0;
    info.shortname = t.shortname;
    info.longname = t.longname;
    info.parentname = t.parent;
    info.year = t.year;
    info.publisher = t.publisher;
    info.listname = t.list;
    info.devicetype = t.devicetype;
    info.supported = t.supported;
    info.available = t.available;
    info.info = t.info;
    return info;
}

// The data as the software list data feeds it.
software_filter_data data_of(std::vector<ui_software_info> const &items,
                             std::vector<std::pair<char const *, char const *>> const &lists = {})
{
    // Lists go in first and in the caller's order. That order matters, because two lists can share
    // a description and are then told apart by position.
    software_filter_data data;
    for (auto const &[name, description] : lists)
        data.add_list(name, description);
    for (ui_software_info const &i : items)
    {
        // The whole long name and publisher text are handed over; the region and the publisher's
        // name are cut out on the other side, so "B Game (USA)" ends up as the region "USA".
        data.add_region(i.longname);
        data.add_publisher(i.publisher);
        data.add_year(i.year);
        // The entries go in unfiltered, whatever their name. An entry such as "usage" turns up in
        // none of the lists that the choice test reads.
        for (software_info_item const &entry : i.info)
            data.add_info(entry);
        data.add_device_type(i.devicetype);
    }
    // Comes after the last addition and before a list is read or a filter is built from the data.
    data.finalise();
    return data;
}

// Which of the items pass, by short name.
std::vector<std::string> passing(software_filter const &filter, std::vector<ui_software_info> const &items)
{
    // The result keeps the order of the items, so the expected lists in the tests must be written
    // in that order too.
    std::vector<std::string> result;
    for (ui_software_info const &i : items)
        if (filter.apply(i))
            result.push_back(i.shortname);
    return result;
}

software_filter::ptr read_text(std::string const &text, software_filter_data const &data, unsigned indent = 0)
{
    util::core_file::ptr file;
    // The call returns an error condition, which is true on failure. Null then means the same to
    // the caller as text that create() refuses, so tests expecting a filter check for null before
    // using it.
    if (util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file))
        return nullptr;
    return software_filter::create(*file, data, indent);
}

// Gives the exact bytes that a filter writes, through a real file, so that byte order mark, indent
// and line ends can be compared as well as the text.
std::string saved(software_filter const &filter, unsigned indent = 0)
{
    temp_folder folder;
    {
        // The inner block destroys the file pointer, and so closes the file, before it is read
        // back below; without it the read could miss data still held in a buffer.
        util::core_file::ptr file;
        // False is success here, as the call returns an error condition. An ASSERT cannot stand in
        // its place, since those return without a value and this function returns a string.
        EXPECT_FALSE(util::core_file::open(folder / "f.ini", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        filter.save_ini(*file, indent);
    }
    return read_file(folder / "f.ini");
}

TEST(SoftwareFilter, NamesOfTheTypes)
{
    std::vector<std::string> names;
    // Walks the enumeration in its own order, so a type added or moved has to be added or moved in
    // the expected names too.
    for (unsigned t = software_filter::FIRST; t <= software_filter::LAST; ++t)
        names.emplace_back(software_filter::config_name(software_filter::type(t)));
    // These names also begin the lines in saved files, and reading compares them exactly. A
    // renamed type would no longer match the lines already saved under the old name.
    EXPECT_EQ(names, (std::vector<std::string>{"Unfiltered", "Available", "Unavailable", "Favorites", "Parents",
                                               "Clones", "Year", "Publisher", "Developer", "Distributor", "Author",
                                               "Programmer", "Supported", "Partially Supported", "Unsupported",
                                               "Release Region", "Device Type", "Software List", "Custom Filter"}));
    // No lists, years or favourites are fed in: a filter of every type has to be constructible
    // from empty data.
    software_filter_data const data;
    for (unsigned t = software_filter::FIRST; t <= software_filter::LAST; ++t)
    {
        software_filter::ptr const filter = software_filter::create(software_filter::type(t), data);
        ASSERT_NE(filter, nullptr) << t;
        EXPECT_EQ(filter->get_type(), software_filter::type(t));
        // Indexing the names by the type's value works because the loop above filled them from
        // FIRST, which has to be 0 for the two to line up.
        EXPECT_STREQ(filter->config_name(), names[t].c_str());
    }
    // COUNT lies just past LAST, and a type out of range gives null instead of a filter.
    EXPECT_EQ(software_filter::create(software_filter::COUNT, data), nullptr);
}

TEST(SoftwareFilter, RegionsAndPublishersTakenOutOfTheTexts)
{
    // Matching ignores case but the result keeps the text's own spelling, so "(usa)" gives "usa"
    // and not "USA". A whole run of letters is compared: the comma ends "USA" in "(USA, Europe)"
    // and the hyphen ends "uk" in "(uk-v2)", while "Europe" does not count as "Euro" with letters
    // left over.
    for (auto const &[text, region] : std::vector<std::pair<char const *, char const *>>{
             {"Game (USA, Europe)", "USA"},
             {"Game (usa)", "usa"},
             {"Game (Europe)", "<none>"}, // "euro" is a code, "europe" is not
             {"Game (Euro)", "Euro"},
             {"Game (1995)", "<none>"},
             {"Game", "<none>"},
             {"Game (Jpn) (USA)", "Jpn"},
             {"Game (Proto) (USA)", "<none>"}, // only the first group counts
             {"Game (Tw", "Tw"},               // to the end of the text
             {"Game (uk-v2)", "uk"},
             {"Game ()", "<none>"}})
        EXPECT_EQ(software_filter_data::extract_region(text), region) << text;

    // The character before the parenthesis is dropped with it, whatever it is. In "Name
    // (Licensee)" the parenthesis is at index 5 and four characters stay, which removes the space;
    // "Close(Lic)" also has it at index 5 and so loses its "e". A parenthesis at index 0 leaves an
    // empty name.
    for (auto const &[text, publisher] : std::vector<std::pair<char const *, char const *>>{
             {"Name (Licensee)", "Name"}, {"(Licensee)", ""}, {"Close(Lic)", "Clos"}, {"Plain", "Plain"}, {"", ""}})
        EXPECT_EQ(software_filter_data::extract_publisher(text), publisher) << text;
}

TEST(SoftwareFilter, PlainTypesTestOneField)
{
    // The items differ in availability, parent and support, so that each pair or triple of
    // opposite filters splits them: only "a" is available, only "b" has a parent, and the three
    // support levels occur once each.
    std::vector<ui_software_info> const items{
        item({.shortname = "a", .supported = software_support::YES, .available = true}),
        item({.shortname = "b", .parent = "a", .supported = software_support::PARTIAL}),
        item({.shortname = "c", .supported = software_support::NO})};
    software_filter_data const data = data_of(items);
    struct row
    {
        software_filter::type type;
        std::vector<std::string> pass;
    };
    for (row const &r : {row{software_filter::ALL, {"a", "b", "c"}}, row{software_filter::AVAILABLE, {"a"}},
                         row{software_filter::UNAVAILABLE, {"b", "c"}}, row{software_filter::PARENTS, {"a", "c"}},
                         row{software_filter::CLONES, {"b"}}, row{software_filter::SUPPORTED, {"a"}},
                         row{software_filter::PARTIAL_SUPPORTED, {"b"}}, row{software_filter::UNSUPPORTED, {"c"}}})
    {
        software_filter::ptr const filter = software_filter::create(r.type, data);
        EXPECT_EQ(passing(*filter, items), r.pass) << filter->config_name();
        // These types carry no value, so there is no text to show beside their name.
        EXPECT_EQ(filter->filter_text(), nullptr);
        // An indent of 1 is written as two spaces after the byte order mark, and a filter without
        // a value is saved as "= 1". Lines end in a carriage return and a line feed.
        EXPECT_EQ(saved(*filter, 1), "\xEF\xBB\xBF  " + std::string(filter->config_name()) + " = 1\r\n");
    }
}

TEST(SoftwareFilter, ChoiceTypesAndTheirLists)
{
    std::vector<ui_software_info> const items{
        item({.shortname = "noyear", .longname = "A Game", .year = "", .publisher = "(Licensee)"}),
        item({.shortname = "usa",
              .longname = "B Game (USA)",
              .year = "1991",
              .publisher = "Pub (Licensee)",
              .list = "listb",
              .devicetype = "floppydisk",
              .info = {{"developer", "One"}, {"developer", "Two"}, {"author", "Au"}}}),
        item({.shortname = "lower",
              .longname = "C Game (usa)",
              .year = "1991",
              .publisher = "Other",
              .info = {{"developer", "Three"}, {"usage", "ignored"}, {"programmer", "Pr"}, {"distributor", "Di"}}})};
    software_filter_data const data =
        data_of(items, {{"lista", "The List"}, {"listb", "Second List"}, {"listc", "The List"}});

    EXPECT_EQ(data.years(), (std::vector<std::string>{"", "1991"}));
    // Regions that differ in case stay separate choices. In character order "<" comes before the
    // capitals and those before the small letters.
    EXPECT_EQ(data.regions(), (std::vector<std::string>{"<none>", "USA", "usa"}));
    EXPECT_EQ(data.publishers(), (std::vector<std::string>{"", "Other", "Pub"}));
    // One item can add several developers, and the choices come out sorted, not in the order One,
    // Two, Three in which they were added.
    EXPECT_EQ(data.developers(), (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_EQ(data.authors(), std::vector<std::string>{"Au"});
    EXPECT_EQ(data.programmers(), std::vector<std::string>{"Pr"});
    EXPECT_EQ(data.distributors(), std::vector<std::string>{"Di"});
    EXPECT_EQ(data.device_types(), (std::vector<std::string>{"cartridge", "floppydisk"}));
    // Unlike the other lists this one keeps the order of addition and its duplicates, so that a
    // position here still identifies one list.
    EXPECT_EQ(data.list_descriptions(), (std::vector<std::string>{"The List", "Second List", "The List"}));

    struct row
    {
        software_filter::type type;
        char const *value;
        std::vector<std::string> pass;
    };
    for (row const &r : {
             row{software_filter::YEAR, "", {"noyear"}}, row{software_filter::YEAR, "1991", {"usa", "lower"}},
             row{software_filter::PUBLISHERS, "", {}}, // a parenthesis alone matches nothing
             row{software_filter::PUBLISHERS, "Pub", {"usa"}}, row{software_filter::DEVELOPERS, "Two", {"usa"}},
             row{software_filter::DEVELOPERS, "Three", {"lower"}}, row{software_filter::AUTHORS, "Au", {"usa"}},
             row{software_filter::PROGRAMMERS, "Pr", {"lower"}}, row{software_filter::DISTRIBUTORS, "Di", {"lower"}},
             row{software_filter::REGION, "<none>", {"noyear"}}, row{software_filter::REGION, "USA", {"usa"}},
             row{software_filter::REGION, "usa", {"lower"}}, row{software_filter::DEVICE_TYPE, "floppydisk", {"usa"}},
             row{software_filter::LIST, "Second List", {"usa"}},
             row{software_filter::LIST, "The List", {"noyear", "lower"}},  // the first of two equal descriptions
             row{software_filter::LIST, "Gone List", {"noyear", "lower"}}, // a stale description: the first list
             row{software_filter::YEAR, "1850", {"noyear"}},               // not a choice: the first
         })
    {
        // The value is matched against the choices in the data, and a value that is not among them
        // selects the first choice. So "1850" selects the empty year, the first of "" and "1991",
        // and passes "noyear".
        software_filter::ptr const filter = software_filter::create(r.type, data, r.value);
        EXPECT_EQ(passing(*filter, items), r.pass) << filter->config_name() << " " << r.value;
        // One choice is enough to want the adjuster: authors, programmers and distributors have a
        // single entry each here.
        EXPECT_TRUE(filter->wants_adjuster());
    }

    // The second "The List" selects its own list by position, and saves its description.
    software_filter::ptr const list = software_filter::create(software_filter::LIST, data, "Second List");
    // Steps from position 1, "Second List", to position 2, the second "The List".
    ASSERT_TRUE(list->adjust_right());
    EXPECT_STREQ(list->filter_text(), "The List");
    EXPECT_TRUE(passing(*list, items).empty()) << "listc holds nothing";
    // Only the description reaches the file, not the position. A filter created from that text
    // selects lista, the first list so described, as the table above shows.
    EXPECT_EQ(saved(*list), "\xEF\xBB\xBFSoftware List = The List\r\n");
    // Position 2 is the last, and stepping right stops there instead of wrapping round.
    EXPECT_FALSE(list->adjust_right());
}

TEST(SoftwareFilter, ChoiceFiltersWithoutChoicesOrPastThem)
{
    std::vector<ui_software_info> const items{item({.shortname = "a"}), item({.shortname = "b"})};
    software_filter_data const empty;
    for (software_filter::type type :
         {software_filter::PUBLISHERS, software_filter::DEVELOPERS, software_filter::REGION, software_filter::LIST})
    {
        // Without choices there is nothing to compare with, so the filter passes the items instead
        // of rejecting them. It is still saved, with an empty value after the equals sign.
        software_filter::ptr const filter = software_filter::create(type, empty);
        EXPECT_EQ(passing(*filter, items), (std::vector<std::string>{"a", "b"})) << filter->config_name();
        EXPECT_FALSE(filter->wants_adjuster());
        EXPECT_EQ(filter->filter_text(), nullptr);
        EXPECT_EQ(saved(*filter), "\xEF\xBB\xBF" + std::string(filter->config_name()) + " = \r\n");
    }
    // Read back at indent 1; the value keeps its trailing spaces, so it is no choice.
    software_filter_data const data = data_of(items, {});
    software_filter::ptr const year = read_text("  Year = 1990  \r\n", data, 1);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->get_type(), software_filter::YEAR);
    // Both items take the default year, so "1990" is the one choice there is, and falling back to
    // the first choice gives the same year that the line names.
    EXPECT_EQ(year->filter_text(), std::string("1990")) << "the first choice";
    // The type's name is compared with its case, so "year" is not "Year".
    EXPECT_EQ(read_text("year = 1990\n", data), nullptr);
    // The line is indented by two spaces but is read at indent 0. The depth has to match exactly.
    EXPECT_EQ(read_text("  Year = 1990\n", data), nullptr);
}

TEST(SoftwareFilter, FavoritesAskTheFavouritesForTheItem)
{
    // The folder is declared before the options and the manager, so it is destroyed after them.
    temp_folder folder;
    ui_options options;
    // Set before the manager is built from these options, so that the favourites start out from an
    // empty folder of the test's own.
    options.set_value("ui_path", folder.str(), OPTION_PRIORITY_CMDLINE);
    favorite_manager favorites(options);
    favorites.add_favorite_software(item({.shortname = "fav"}));
    software_filter_data data;
    // The data takes a pointer, so the manager has to outlive the data and the filters that ask
    // it.
    data.set_favorites(&favorites);
    software_filter::ptr const filter = software_filter::create(software_filter::FAVORITE, data);
    // The third item shares the short name but sits in another list, and is not a favourite: the
    // list counts in the match as well as the name.
    EXPECT_EQ(passing(*filter, {item({.shortname = "fav"}), item({.shortname = "other"}),
                                item({.shortname = "fav", .list = "listz"})}),
              std::vector<std::string>{"fav"});
}

TEST(SoftwareFilter, CustomFiltersFollowTheSoftwareRules)
{
    temp_folder folder;
    ui_options options;
    options.set_value("ui_path", folder.str(), OPTION_PRIORITY_CMDLINE);
    favorite_manager favorites(options);
    favorites.add_favorite_software(item({.shortname = "b90"}));

    // Few items share a combination of year, publisher, availability and support, so the list that
    // passes shows which of the inner filters were kept.
    std::vector<ui_software_info> const items{
        item({.shortname = "a90", .year = "1990", .publisher = "A", .available = true}),
        item({.shortname = "b90", .year = "1990", .publisher = "B"}),
        item({.shortname = "a91", .year = "1991", .publisher = "A", .supported = software_support::NO}),
        item({.shortname = "a92", .year = "1992", .publisher = "A", .supported = software_support::PARTIAL})};
    software_filter_data data = data_of(items);
    data.set_favorites(&favorites);

    struct row
    {
        char const *text;
        std::vector<std::string> types;
        std::vector<std::string> pass;
    };
    // Filters of the same type widen the choice and different types narrow it: years 1990 and 1991
    // pass three items, while 1990 with publisher A passes just "a90". A filter that contradicts
    // an earlier one is left out, and in the Unsupported row the year after it is gone too, or
    // "a91" could not pass. When nothing usable is read, because the count is 0 or the entry is
    // Unfiltered or another custom filter, Available stands in.
    for (row const &r : {
             row{"Custom Filter = 2\n  Available = 1\n  Unavailable = 1\n", {"Available"}, {"a90"}},
             row{"Custom Filter = 2\n  Year = 1990\n  Year = 1991\n", {"Year", "Year"}, {"a90", "b90", "a91"}},
             row{"Custom Filter = 2\n  Year = 1990\n  Publisher = A\n", {"Year", "Publisher"}, {"a90"}},
             row{"Custom Filter = 1\n  Favorites = 1\n", {"Favorites"}, {"b90"}},
             row{"Custom Filter = 3\n  Unsupported = 1\n  Supported = 1\n  Year = 1990\n", {"Unsupported"}, {"a91"}},
             row{"Custom Filter = 2\n  Partially Supported = 1\n  Unsupported = 1\n", {"Partially Supported"}, {"a92"}},
             row{"Custom Filter = 2\n  Clones = 1\n  Parents = 1\n", {"Clones"}, {}},
             row{"Custom Filter = 0\n  Year = 1990\n", {"Available"}, {"a90"}},
             row{"Custom Filter = 1\n  Unfiltered = 1\n", {"Available"}, {"a90"}},
             row{"Custom Filter = 1\n  Custom Filter = 1\n", {"Available"}, {"a90"}},
         })
    {
        software_filter::ptr const filter = read_text(r.text, data);
        ASSERT_NE(filter, nullptr) << r.text;
        EXPECT_EQ(filter->get_type(), software_filter::CUSTOM);
        std::string const bytes = saved(*filter);
        for (std::string const &type : r.types)
            EXPECT_NE(bytes.find("  " + type + " = "), std::string::npos) << r.text << bytes;
        // The rfind from position 0 tests that the text starts this way. The count is what proves
        // that no extra filter was kept, and that there are two Year lines, since the search above
        // finds the same line twice. The literal is split before "Custom" because "C" is a
        // hexadecimal digit and would otherwise be read as part of the last escape.
        EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF"
                              "Custom Filter = " +
                                  std::to_string(r.types.size()) + "\r\n",
                              0),
                  0u)
            << bytes;
        EXPECT_EQ(passing(*filter, items), r.pass) << r.text;
    }
}

} // namespace
