// The enumerator keeps the 100 configurations used last: a hit builds nothing, an evicted one is
// built again.
#include "emu/drivenum.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"

#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Configurations of the cache systems built so far.
int s_builds = 0;

class cache_state : public zelk::test::rig_state
{
public:
    using rig_state::rig_state;
    void config(machine_config &) { ++s_builds; }
};

tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto creator = &emu::detail::driver_machine_creator<cache_state, &cache_state::config>;

} // namespace

DEFINE_DRIVER_TYPE(CACHE_SYSTEM_TYPE, cache_state, "cachesys", "Cache Test System");

#define CACHE_SYSTEM(Name)                                                                                             \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{                                                                                   \
        CACHE_SYSTEM_TYPE,         "0",  "2024", "Rig", creator, nullptr, nullptr, no_roms, nullptr, nullptr,          \
        machine_flags::TYPE_OTHER, #Name};
#include "cache_systems.inc"

namespace
{

TEST(DriverEnumeratorCache, KeepsTheHundredUsedLast)
{
    ASSERT_EQ(driver_list::total(), 102u); // the placeholder and 101 systems
    emu_options options;
    driver_enumerator drivlist(options);
    ASSERT_EQ(drivlist.count(), 101u);

    // Index 0 is the placeholder; 1 to 100 fill the cache.
    s_builds = 0;
    std::shared_ptr<machine_config> const first = drivlist.config(1, options);
    for (std::size_t index = 2; index <= 100; ++index)
        drivlist.config(index, options);
    EXPECT_EQ(s_builds, 100);

    // A hit builds nothing and hands out the same configuration.
    EXPECT_EQ(drivlist.config(1, options), first);
    EXPECT_EQ(s_builds, 100);

    // The 101st evicts the least recently used, now index 2, not the refreshed 1.
    drivlist.config(101, options);
    EXPECT_EQ(s_builds, 101);
    EXPECT_EQ(drivlist.config(1, options), first);
    EXPECT_EQ(s_builds, 101);
    drivlist.config(2, options); // built again, evicting 3
    EXPECT_EQ(s_builds, 102);
    drivlist.config(4, options);
    EXPECT_EQ(s_builds, 102);
    drivlist.config(3, options);
    EXPECT_EQ(s_builds, 103);

    // A configuration a caller keeps outlives its eviction.
    for (std::size_t index = 5; index <= 101; ++index)
        drivlist.config(index, options);
    EXPECT_EQ(&first->gamedrv(), &driver_list::driver(1));
    EXPECT_NE(drivlist.config(1, options), first);
}

} // namespace
