// The device tree of every test system, printed and compared with the checked-in listing.
#include "emu/device.h"
#include "emu/drivenum.h"
#include "emu/gamedrv.h"

#include "tests/support/slotdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"
#include "tests/support/treelisting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

TEST(DeviceTreeListing, EverySystemMatchesItsGoldenFile)
{
    std::string const golden = std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/";
    std::vector<game_driver const *> systems{&zelk::test::test_slot_system, &driver_rigabsent};
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        systems.push_back(&driver_list::driver(i));
    // ZELK_WRITE_GOLDEN=1 rewrites the listings after a deliberate change of a rig tree.
    bool const rewrite = std::getenv("ZELK_WRITE_GOLDEN") != nullptr;
    for (game_driver const *system : systems)
    {
        // The two systems that name each other as parent cannot be built.
        if (!std::strncmp(system->name, "rigloop", 7))
            continue;
        zelk::test::test_machine machine(*system);
        std::string const actual = zelk::test::tree_listing(machine.root());
        std::string const path = golden + system->name + ".txt";
        if (rewrite)
            zelk::test::write_file(path, actual);
        EXPECT_EQ(actual, zelk::test::read_file(path)) << path;
    }
}

} // namespace
