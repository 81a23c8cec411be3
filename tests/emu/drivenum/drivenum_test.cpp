// The generated system table and its lookups: letter case, prefixes, wildcards and the rule that
// keeps internal names out of listings.
#include "emu/drivenum.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

#include "lib/util/corestr.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using zelk::test::rig_state;

// Each type pairs a short name with the full name that write_table later hands to the suggestion
// script.
DEFINE_DRIVER_TYPE(MUSHISAM_TYPE, rig_state, "mushisam", "Listing Test A");
DEFINE_DRIVER_TYPE(MUSHITAM_TYPE, rig_state, "mushitam", "Listing Test B");
DEFINE_DRIVER_TYPE(ESPGAL2_TYPE, rig_state, "espgal2", "Listing Test C");
DEFINE_DRIVER_TYPE(ESPGAL2A_TYPE, rig_state, "espgal2a", "Listing Test C, set 2");
DEFINE_DRIVER_TYPE(ESPGAL2B_TYPE, rig_state, "espgal2b", "Listing Test C, set 3");
// The accented letters here and in the makers below put text outside ASCII into the table that the
// script reads.
DEFINE_DRIVER_TYPE(CAFENOIR_TYPE, rig_state, "cafenoir", "Café Noir");
DEFINE_DRIVER_TYPE(UBERDRV_TYPE, rig_state, "uberdrv", "Überdrive");

namespace
{
tiny_rom_entry const no_roms[] = {rom_end()};
// One creator serves all the systems here: they share rig_state and its configuration method, and
// differ only in type, parent, maker and name.
constexpr auto creator = &emu::detail::driver_machine_creator<rig_state, &rig_state::rig_config>;
} // namespace

// A const object at namespace scope has internal linkage unless declared extern first, so the
// declaration is what lets the system table in another source refer to the record. #Name turns the
// identifier into the short name, so driver_espgal2 is always called "espgal2". The closing
// semicolon is left to the place of use.
#define MADE_SYSTEM(Name, Type, Parent, Maker)                                                                         \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, Parent, "2024", Maker, creator, nullptr, nullptr, no_roms, nullptr, nullptr, machine_flags::TYPE_OTHER,  \
            #Name                                                                                                      \
    }
#define LISTING_SYSTEM(Name, Type, Parent) MADE_SYSTEM(Name, Type, Parent, "Rig")

LISTING_SYSTEM(mushisam, MUSHISAM_TYPE, "0");
LISTING_SYSTEM(mushitam, MUSHITAM_TYPE, "0");
LISTING_SYSTEM(espgal2, ESPGAL2_TYPE, "0");
// A parent is given by short name, not by pointer. "0" marks a system without one, for which
// driver_list::clone answers -1.
LISTING_SYSTEM(espgal2a, ESPGAL2A_TYPE, "espgal2");
LISTING_SYSTEM(espgal2b, ESPGAL2B_TYPE, "espgal2");
MADE_SYSTEM(cafenoir, CAFENOIR_TYPE, "0", "Société Zelk");
MADE_SYSTEM(uberdrv, UBERDRV_TYPE, "0", "Größe");

namespace
{

TEST(DriverList, TableIsSortedWithoutRegardToCase)
{
    // Seven systems are defined above; the placeholder and rigplain bring the table to nine.
    // Adding a system changes this number, the list of names below and the counts in the
    // enumerator tests.
    ASSERT_EQ(driver_list::total(), 9u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        names.push_back(driver_list::driver(i).name);
    // Underscore sorts first only when letters are compared in lower case: '_' is 0x5f, below 'c'
    // at 0x63 but above 'C' at 0x43. The placeholder therefore has index 0.
    EXPECT_EQ(names, (std::vector<std::string>{"___empty", "cafenoir", "espgal2", "espgal2a", "espgal2b", "mushisam",
                                               "mushitam", "rigplain", "uberdrv"}));
    // The comparison is strict, so two names that differ only in case would fail here as well as a
    // wrong order.
    for (std::size_t i = 1; i < driver_list::total(); ++i)
        EXPECT_LT(core_stricmp(driver_list::driver(i - 1).name, driver_list::driver(i).name), 0) << names[i];
}

// A find must match the whole name: "mushi" is too short, "mushisamx" too long, and both give -1.
// The placeholder can be found by name although listings leave it out.
TEST(DriverList, FindsWholeNamesInAnyCase)
{
    struct
    {
        char const *name;
        char const *found; // null: not found
    } const cases[] = {
        {"mushisam", "mushisam"}, {"MUSHISAM", "mushisam"}, {"MushiTam", "mushitam"},
        {"espgal2", "espgal2"},   {"ESPGAL2B", "espgal2b"}, {"mushi", nullptr},
        {"espgal", nullptr},      {"mushisamx", nullptr},   {"", nullptr},
        {"zzz", nullptr},         {"___EMPTY", "___empty"},
    };
    for (auto const &c : cases)
    {
        int const index = driver_list::find(c.name);
        if (!c.found)
            EXPECT_EQ(index, -1) << c.name;
        else
        {
            // This has to stop the test on failure, since the next line uses the index to read the
            // table.
            ASSERT_GE(index, 0) << c.name;
            EXPECT_STREQ(driver_list::driver(index).name, c.found) << c.name;
        }
    }
    EXPECT_EQ(driver_list::find(static_cast<char const *>(nullptr)), -1);
    // Looking up by record gives the same index as by name. A clone lookup gives the parent's
    // index, so espgal2a leads to espgal2.
    EXPECT_EQ(driver_list::find(driver_espgal2a), driver_list::find("espgal2a"));
    EXPECT_EQ(driver_list::clone(driver_espgal2a), driver_list::find("espgal2"));
    EXPECT_EQ(driver_list::clone(driver_espgal2), -1);
}

// A name that begins with an underscore matches only a pattern that begins with one too: "_*"
// finds "___empty", while "*" and a null pattern don't. For other names a null pattern matches
// like "*". A pattern must cover the whole name, so "espgal2" doesn't take in "espgal2a".
TEST(DriverList, WildcardsAndInternalNames)
{
    struct
    {
        char const *wildcard;
        char const *name;
        bool matches;
    } const cases[] = {
        {"mushi*", "mushisam", true},  {"mushi*", "mushitam", true},   {"MUSHI*", "mushisam", true},
        {"mushi*", "espgal2", false},  {"mushi?am", "mushitam", true}, {"espgal2", "espgal2a", false},
        {"espgal2*", "espgal2", true}, {"*", "___empty", false},       {"___empty", "___empty", true},
        {"_*", "___empty", true},      {"_*", "mushisam", false},      {nullptr, "___empty", false},
        {nullptr, "mushisam", true},
    };
    for (auto const &c : cases)
        EXPECT_EQ(driver_list::matches(c.wildcard, c.name), c.matches)
            << (c.wildcard ? c.wildcard : "(null)") << " " << c.name;

    // Each match adds 1 as a bool turned into an int. The star may stand for nothing, so espgal2
    // counts along with its two clones.
    int fits = 0;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        fits += driver_list::matches("espgal2*", driver_list::driver(i).name);
    EXPECT_EQ(fits, 3);
}

// Collects names from the enumerator's present position to the end and leaves it past the end. A
// second walk over the same enumerator needs a reset first. The current system is read only after
// a step has succeeded.
std::vector<std::string> visited(driver_enumerator &drivlist, bool excluded)
{
    std::vector<std::string> names;
    while (excluded ? drivlist.next_excluded() : drivlist.next())
        names.push_back(drivlist.driver().name);
    return names;
}

TEST(DriverEnumerator, FiltersAndWalks)
{
    emu_options options;
    driver_enumerator all(options);
    // The placeholder is left out when no pattern is given, so 8 of the 9 systems are included.
    EXPECT_EQ(all.count(), driver_list::total() - 1);
    // No system is current until the first step, and -1 stands for that state.
    EXPECT_EQ(all.current(), -1);
    std::vector<std::string> const every{"cafenoir", "espgal2",  "espgal2a", "espgal2b",
                                         "mushisam", "mushitam", "rigplain", "uberdrv"};
    EXPECT_EQ(visited(all, false), every);
    EXPECT_FALSE(all.next()); // stays past the end
    // Puts the position back before index 0, which is where the only excluded system sits.
    all.reset();
    EXPECT_EQ(visited(all, true), std::vector<std::string>{"___empty"});

    driver_enumerator espgal(options, "espgal2*");
    EXPECT_EQ(espgal.count(), 3u);
    EXPECT_EQ(visited(espgal, false), (std::vector<std::string>{"espgal2", "espgal2a", "espgal2b"}));

    // A new filter replaces the old one instead of narrowing it: after "espgal2*" left three
    // systems, null brings the count back to 8. The returned value is the new count.
    EXPECT_EQ(espgal.filter(nullptr), driver_list::total() - 1); // every name not starting with "_"
    EXPECT_EQ(espgal.filter("_*"), 1u);
    EXPECT_EQ(espgal.filter("nomatch"), 0u);

    // By record: the very record, not one of the same name.
    driver_enumerator one(options, driver_espgal2a);
    EXPECT_EQ(one.count(), 1u);
    EXPECT_EQ(visited(one, false), std::vector<std::string>{"espgal2a"});
    game_driver copy = driver_espgal2a;
    EXPECT_EQ(one.filter(copy), 0u);
}

TEST(DriverEnumerator, ReleasingTheCurrentSystemResetsItsSoftwareLists)
{
    // The callback adds a software list to rig systems configured while this object lives, so it
    // comes before the enumerator builds anything.
    zelk::test::rig_configuration const scope(
        [](machine_config &config, rig_state &) {
            dynamic_cast<software_list_device &>(*config.device_add("swlist", SOFTWARE_LIST, 0))
                .set_original("rigsoft");
        });
    emu_options options;
    driver_enumerator drivlist(options, "mushi*");
    ASSERT_TRUE(drivlist.next());
    zelk::test::output_capture capture;
    drivlist.release_current(); // nothing cached yet: nothing to release
    EXPECT_EQ(capture.verbose(), "");
    // This builds and caches the configuration of mushisam. Without it the step below would have
    // no software list to reset and the expected line would not appear.
    ASSERT_NE(drivlist.config(), nullptr);
    // The pattern also matches mushitam, so the step succeeds. Exactly one line is expected, as
    // only mushisam was configured.
    ASSERT_TRUE(drivlist.next()); // leaves mushisam, releasing its lists
    EXPECT_EQ(capture.verbose(), ":swlist: Resetting rigsoft\n");
}

// The table as the suggestion script reads it: every included system.
std::string write_table(zelk::test::temp_folder const &folder)
{
    std::string const path = folder / "systems.tsv";
    std::ostringstream text;
    emu_options options;
    driver_enumerator drivlist(options);
    while (drivlist.next())
    {
        game_driver const &drv = drivlist.driver();
        // The first field is the index in the whole table, not a position among the included
        // systems, so the script's rankings can be compared directly with what the enumerator
        // returns. The placeholder is skipped and the rows run from 1 to 8.
        text << drivlist.current() << '\t' << drv.name << '\t' << drv.type.fullname() << '\t' << drv.manufacturer
             << '\n';
    }
    zelk::test::write_file(path, text.str());
    return path;
}

// Turns "3,1,2" into {3, 1, 2}. An empty text gives an empty list, because the first getline
// already fails, and a piece that doesn't start with a number makes stoi throw.
std::vector<int> split_indices(std::string const &text)
{
    std::vector<int> indices;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, ',');)
        indices.push_back(std::stoi(piece));
    return indices;
}

TEST(DriverEnumerator, SuggestionsFollowTheReferenceRanking)
{
    ZELK_REQUIRE_TOOL("python3");
    zelk::test::temp_folder folder;
    std::string const table = write_table(folder);
    // Each path is quoted by itself so that one with spaces stays a single argument.
    auto const result =
        zelk::test::run_command(zelk::test::shell_quote(ZELK_PYTHON3) + " " +
                                zelk::test::shell_quote(ZELK_SOURCE_DIR "/tests/tools/approx_matches.py") + " " +
                                zelk::test::shell_quote(table));
    ASSERT_EQ(result.status, 0) << result.out;

    emu_options options;
    driver_enumerator drivlist(options);
    std::istringstream lines(result.out);
    int cases = 0;
    for (std::string line; std::getline(lines, line);)
    {
        // A line of the script's output is the text searched for, a tab, then the indices from
        // best to worst.
        std::size_t const tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string const name = line.substr(0, tab);
        std::vector<int> const expected = split_indices(line.substr(tab + 1));
        // The script must rank all included systems. This also guarantees the three entries that
        // the iterators below take from the front.
        ASSERT_EQ(expected.size(), drivlist.count());
        // The suggestions a user sees: the three best. Further down, among texts that share
        // little, the reference rounds half the out-of-order matches down where the ranking
        // here keeps the half, so far candidates may order differently.
        std::vector<int> top(3);
        drivlist.find_approximate_matches(name, top.size(), top.data());
        EXPECT_EQ(top, std::vector<int>(expected.begin(), expected.begin() + 3)) << name;

        // A longer list starts with the shorter one.
        std::vector<int> results(expected.size());
        drivlist.find_approximate_matches(name, results.size(), results.data());
        EXPECT_EQ(std::vector<int>(results.begin(), results.begin() + 3), top) << name;
        ++cases;
    }
    // Without this count, a script that printed nothing would pass, since the loop would never
    // run.
    EXPECT_EQ(cases, 20);
}

TEST(DriverEnumerator, SuggestionEdgeCases)
{
    emu_options options;
    driver_enumerator drivlist(options);

    // An exact short name comes first; more places than candidates are filled with -1.
    std::vector<int> results(12, 0);
    // There are 12 places for 8 included systems, so places 0 to 7 hold indices and 8 to 11 hold
    // -1. The vector starts with zeros, so each -1 must have been written by the call.
    drivlist.find_approximate_matches("mushitam", results.size(), results.data());
    EXPECT_EQ(results[0], driver_list::find("mushitam"));
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i] == -1, i >= drivlist.count()) << i;

    // The placeholder is never suggested, nor excluded systems.
    drivlist.filter("espgal2*");
    std::vector<int> few(5, 0);
    // The text is the exact name of an excluded system, the strongest pull there could be towards
    // a wrong answer. Three systems are included, which leaves the last two of the five places at
    // -1.
    drivlist.find_approximate_matches("___empty", few.size(), few.data());
    EXPECT_EQ(std::vector<int>(few.begin() + 3, few.end()), (std::vector<int>{-1, -1}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(drivlist.included(few[i])) << few[i];

    // An empty text: included systems in some order, repeating; all -1 with none included.
    std::vector<int> random(7, -2);
    drivlist.find_approximate_matches("", random.size(), random.data());
    for (std::size_t i = 0; i < random.size(); ++i)
    {
        EXPECT_TRUE(random[i] >= 0 && drivlist.included(random[i])) << i;
        // With three systems in seven places, the order drawn for the first three repeats as a b c
        // a b c a.
        EXPECT_EQ(random[i], random[i % 3]) << i;
    }
    // The order is random, so it is sorted before comparing. The expected indices are already
    // ascending because the table is sorted by name.
    std::vector<int> firsts(random.begin(), random.begin() + 3);
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(firsts, (std::vector<int>{driver_list::find("espgal2"), driver_list::find("espgal2a"),
                                        driver_list::find("espgal2b")}));
    drivlist.filter("nomatch");
    // The vector still holds valid indices from the call above, so seven -1 values show that all
    // places were overwritten.
    drivlist.find_approximate_matches("", random.size(), random.data());
    EXPECT_EQ(random, std::vector<int>(7, -1));
}

} // namespace
