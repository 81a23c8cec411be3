// The generated system table and its lookups: letter case, prefixes, wildcards and the rule that
// keeps internal names out of listings.
#include "drivenum.h"

#include "gamedrv.h"

#include "corestr.h"

#include "testsystems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zelk::test::rig_state;

DEFINE_DRIVER_TYPE(MUSHISAM_TYPE, rig_state, "mushisam", "Listing Test A");
DEFINE_DRIVER_TYPE(MUSHITAM_TYPE, rig_state, "mushitam", "Listing Test B");
DEFINE_DRIVER_TYPE(ESPGAL2_TYPE, rig_state, "espgal2", "Listing Test C");
DEFINE_DRIVER_TYPE(ESPGAL2A_TYPE, rig_state, "espgal2a", "Listing Test C, set 2");
DEFINE_DRIVER_TYPE(ESPGAL2B_TYPE, rig_state, "espgal2b", "Listing Test C, set 3");

namespace
{
tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto creator = &emu::detail::driver_machine_creator<rig_state, &rig_state::rig_config>;
} // namespace

#define LISTING_SYSTEM(Name, Type, Parent)                                                                             \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{Type,    Parent,  "2024", "Rig", creator, nullptr, nullptr, no_roms,               \
                                    nullptr, nullptr, machine_flags::TYPE_OTHER, #Name}

LISTING_SYSTEM(mushisam, MUSHISAM_TYPE, "0");
LISTING_SYSTEM(mushitam, MUSHITAM_TYPE, "0");
LISTING_SYSTEM(espgal2, ESPGAL2_TYPE, "0");
LISTING_SYSTEM(espgal2a, ESPGAL2A_TYPE, "espgal2");
LISTING_SYSTEM(espgal2b, ESPGAL2B_TYPE, "espgal2");

namespace
{

TEST(DriverList, TableIsSortedWithoutRegardToCase)
{
    ASSERT_EQ(driver_list::total(), 7u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        names.push_back(driver_list::driver(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{"___empty", "espgal2", "espgal2a", "espgal2b", "mushisam", "mushitam",
                                               "rigplain"}));
    for (std::size_t i = 1; i < driver_list::total(); ++i)
        EXPECT_LT(core_stricmp(driver_list::driver(i - 1).name, driver_list::driver(i).name), 0) << names[i];
}

TEST(DriverList, FindsWholeNamesInAnyCase)
{
    struct
    {
        char const *name;
        char const *found; // null: not found
    } const cases[] = {
        {"mushisam", "mushisam"}, {"MUSHISAM", "mushisam"}, {"MushiTam", "mushitam"}, {"espgal2", "espgal2"},
        {"ESPGAL2B", "espgal2b"}, {"mushi", nullptr},       {"espgal", nullptr},      {"mushisamx", nullptr},
        {"", nullptr},            {"zzz", nullptr},         {"___EMPTY", "___empty"},
    };
    for (auto const &c : cases)
    {
        int const index = driver_list::find(c.name);
        if (!c.found)
            EXPECT_EQ(index, -1) << c.name;
        else
        {
            ASSERT_GE(index, 0) << c.name;
            EXPECT_STREQ(driver_list::driver(index).name, c.found) << c.name;
        }
    }
    EXPECT_EQ(driver_list::find(static_cast<char const *>(nullptr)), -1);
    EXPECT_EQ(driver_list::find(driver_espgal2a), driver_list::find("espgal2a"));
    EXPECT_EQ(driver_list::clone(driver_espgal2a), driver_list::find("espgal2"));
    EXPECT_EQ(driver_list::clone(driver_espgal2), -1);
}

TEST(DriverList, WildcardsAndInternalNames)
{
    struct
    {
        char const *wildcard;
        char const *name;
        bool matches;
    } const cases[] = {
        {"mushi*", "mushisam", true},   {"mushi*", "mushitam", true},  {"MUSHI*", "mushisam", true},
        {"mushi*", "espgal2", false},   {"mushi?am", "mushitam", true}, {"espgal2", "espgal2a", false},
        {"espgal2*", "espgal2", true},  {"*", "___empty", false},      {"___empty", "___empty", true},
        {"_*", "___empty", true},       {"_*", "mushisam", false},     {nullptr, "___empty", false},
        {nullptr, "mushisam", true},
    };
    for (auto const &c : cases)
        EXPECT_EQ(driver_list::matches(c.wildcard, c.name), c.matches)
                << (c.wildcard ? c.wildcard : "(null)") << " " << c.name;

    int fits = 0;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        fits += driver_list::matches("espgal2*", driver_list::driver(i).name);
    EXPECT_EQ(fits, 3);
}

} // namespace
