// The driver device: search paths through the parent chain, starting last, and its hooks.
#include "emu/driver.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/gamedrv.h"

#include "tests/support/testdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testrig.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using paths = std::vector<std::string>;

// The path begins with the system itself and goes on to its nearest parent, then that one's
// parent. rigclone2 is a clone of a clone, so its path has three names.
TEST(DriverDevice, SearchPathsFollowTheParentChain)
{
    struct
    {
        game_driver const *system;
        paths expected;
    } const cases[] = {
        {&driver_rigplain, {"rigplain"}},
        {&driver_rigclone1, {"rigclone1", "rigplain"}},
        {&driver_rigclone2, {"rigclone2", "rigclone1", "rigplain"}},
        // Not in this executable's list: no chain to follow.
        {&driver_rigabsent, {"rigabsent"}},
    };
    for (auto const &c : cases)
    {
        // The machine is built from scratch for each system, as the root device belongs to one
        // system for its whole life.
        test_machine machine(*c.system);
        EXPECT_EQ(machine.root().searchpath(), c.expected) << c.system->name;
    }
}

TEST(DriverDevice, ParentLoopIsRefused)
{
    // The loop is entered from both of its members, since the message names the system that was
    // started and not a fixed one.
    for (game_driver const *system : {&driver_rigloopa, &driver_rigloopb})
    {
        try
        {
            // The error comes out of the constructor while the configuration is built, so the
            // failure below it is reached only if the loop goes unnoticed.
            test_machine machine(*system);
            ADD_FAILURE() << "no error for " << system->name;
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(std::string(error.what()),
                      std::string("driver_device(") + system->name + "): parent/clone relationships form a loop");
        }
    }
}

TEST(DriverDevice, DevicesSearchTheirOwnNameThenTheSystems)
{
    // The callback runs while the machine is constructed, so the rig configuration has to exist
    // before test_machine does.
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("parent", RIG_PARENT, 0); });
    test_machine machine(driver_rigclone1);
    EXPECT_EQ(machine.config().device("parent")->searchpath(), (paths{"rig_parent", "rigclone1", "rigplain"}));
    // The child is created by the parent device, yet its path doesn't include "rig_parent": a
    // device lists its own short name and then the system's chain, not its owners.
    EXPECT_EQ(machine.config().device("parent:child")->searchpath(), (paths{"rig_leaf", "rigclone1", "rigplain"}));
}

// A device whose ROMs may also be found in the set of another type.
class rom_sharing_device : public device_t
{
public:
    rom_sharing_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

// The last argument names RIG_LEAF as the type whose ROM set is shared. That is where "rig_leaf"
// in the second place of the expected paths comes from.
emu::detail::device_type_impl_base const ROM_SHARING(std::type_identity<rom_sharing_device>(), "rom_sharing",
                                                     "ROM Sharing Device", __FILE__, device_feature::NONE,
                                                     device_feature::NONE, &RIG_LEAF);

// Passing ROM_SHARING to the base gives the device its short name and its link to the other type's
// ROM set.
rom_sharing_device::rom_sharing_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, ROM_SHARING, tag, owner, clock)
{
}

TEST(DriverDevice, ParentRomTypeComesBetweenTheDeviceAndTheSystem)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("shared", ROM_SHARING, 0);
            config.device_add("parent", RIG_PARENT, 0);
            // The tag leads through "parent", so that device has to be added first.
            config.device_add("parent:deep", ROM_SHARING, 0);
        });
    test_machine machine(driver_rigclone1);
    EXPECT_EQ(machine.config().device("shared")->searchpath(),
              (paths{"rom_sharing", "rig_leaf", "rigclone1", "rigplain"}));
    // Below a device that is not the system, the system's list is still the tail.
    EXPECT_EQ(machine.config().device("parent:deep")->searchpath(),
              (paths{"rom_sharing", "rig_leaf", "rigclone1", "rigplain"}));

    // Outside a system there is no system list to end with.
    test_config bare(TEST_DEVICE);
    // The root here is an ordinary test device with no system behind it, so the path stops after
    // the two device names.
    EXPECT_EQ(bare.add("shared", ROM_SHARING, 0).searchpath(), (paths{"rom_sharing", "rig_leaf"}));
}

TEST(DriverDevice, StartsLastAndRunsTheSystemHooks)
{
    // The driver is first in tree order, and a device that waits makes it wait longer.
    rig_deferring_device::s_defer_count = 1;
    // The driver's start depends on the other devices. The one that defers is given a turn later,
    // and the driver must still come after it.
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("late", RIG_DEFERRING, 0);
            config.device_add("leaf", RIG_LEAF, 0);
        });
    test_machine machine(driver_rigplain);
    auto &root = dynamic_cast<rig_state &>(machine.root());
    machine.start_all_devices();
    // The count is static and shared by all devices of that type, so it goes back to 0 for the
    // tests that follow.
    rig_deferring_device::s_defer_count = 0;
    EXPECT_TRUE(root.started());
    // The general driver hooks run first, then machine, sound and video. The order matters to
    // systems whose later hooks use what earlier ones set up.
    EXPECT_EQ(root.m_hooks,
              (std::vector<std::string>{"driver_init", "driver_start", "machine_start", "sound_start", "video_start"}));
    bool flip_x = false, flip_y = false;
    // A save entry's name is made of the system's full name, the device tag, an index and the
    // member. The flags are combined with "or" because the position of the two entries in the list
    // doesn't matter. A size of 1 means that each flip state is stored as a byte.
    for (auto const &entry : machine.machine().save().entries())
    {
        flip_x = flip_x || (entry->name() == "Rig Plain System/:/0/m_flip_screen_x" && entry->typesize() == 1);
        flip_y = flip_y || (entry->name() == "Rig Plain System/:/0/m_flip_screen_y" && entry->typesize() == 1);
    }
    EXPECT_TRUE(flip_x);
    EXPECT_TRUE(flip_y);

    // Clearing the record leaves only the hooks that the reset runs, with no start hooks mixed in.
    root.m_hooks.clear();
    root.reset();
    EXPECT_EQ(root.m_hooks, (std::vector<std::string>{"driver_reset", "machine_reset", "sound_reset", "video_reset"}));
}

TEST(DriverDevice, CallbacksReplaceTheirHooks)
{
    // The callbacks hold this vector by reference. Declared first, it is destroyed last, after the
    // machine that can call them.
    std::vector<std::string> calls;
    rig_configuration const rig(
        [&calls](machine_config &, rig_state &root)
        {
            driver_device::static_set_callback(root, driver_device::START_MACHINE,
                                               driver_callback_delegate([&calls] { calls.emplace_back("start"); }));
            driver_device::static_set_callback(root, driver_device::START_VIDEO,
                                               driver_callback_delegate([&calls] { calls.emplace_back("video"); }));
            driver_device::static_set_callback(root, driver_device::RESET_MACHINE,
                                               driver_callback_delegate([&calls] { calls.emplace_back("reset"); }));
        });
    test_machine machine(driver_rigplain);
    auto &root = dynamic_cast<rig_state &>(machine.root());
    machine.start_all_devices();
    // machine_start and video_start are missing because callbacks took their places. Sound had no
    // callback, so its hook still runs.
    EXPECT_EQ(root.m_hooks, (std::vector<std::string>{"driver_init", "driver_start", "sound_start"}));
    root.m_hooks.clear();
    root.reset();
    // Only the machine reset was replaced. A callback for starting video leaves the video reset
    // hook alone.
    EXPECT_EQ(root.m_hooks, (std::vector<std::string>{"driver_reset", "sound_reset", "video_reset"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "video", "reset"}));

    // A callback can be set only on a driver device. A leaf is refused with an exception even
    // though the delegate passed is empty.
    device_t &leaf = *machine.config().device_add("x", RIG_LEAF, 0);
    EXPECT_THROW(driver_device::static_set_callback(leaf, driver_device::START_MACHINE, driver_callback_delegate()),
                 emu_fatalerror);
}

TEST(DriverDevice, FlipBytes)
{
    test_machine machine(driver_rigplain);
    auto &root = dynamic_cast<driver_device &>(machine.root());
    EXPECT_EQ(root.flip_screen_x(), 0);
    root.flip_screen_x_set(1);
    // Setting the same value twice must leave the screen flipped; a setter that toggled would be
    // back at 0 here.
    root.flip_screen_x_set(1);
    EXPECT_EQ(root.flip_screen_x(), 0xff);
    EXPECT_EQ(root.flip_screen_y(), 0);
    // Nonzero values are stored as 0xff, not as given: 1 and 5 both read back as 255. Setting one
    // axis leaves the other as it was, while flip_screen_set below writes both.
    root.flip_screen_y_set(5);
    EXPECT_EQ(root.flip_screen_y(), 0xff);
    root.flip_screen_set(0);
    EXPECT_EQ(root.flip_screen_x(), 0);
    EXPECT_EQ(root.flip_screen_y(), 0);
    root.flip_screen_set(1);
    EXPECT_EQ(root.flip_screen_x(), 0xff);
    EXPECT_EQ(root.flip_screen_y(), 0xff);
}

TEST(DriverList, TableIsSortedAndFoundWithoutCase)
{
    // With fewer than two systems the order check below would compare nothing.
    ASSERT_GT(driver_list::total(), 1u);
    for (std::size_t i = 1; i < driver_list::total(); ++i)
        EXPECT_LT(::strcasecmp(driver_list::driver(i - 1).name, driver_list::driver(i).name), 0) << i;
    // Finding each name must lead back to its own index, which also rules out two systems sharing
    // a name.
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        EXPECT_EQ(driver_list::find(driver_list::driver(i).name), int(i));
    int const plain = driver_list::find("rigplain");
    ASSERT_GE(plain, 0);
    // Comparing addresses shows that the table refers to the record itself and not to a copy of
    // it.
    EXPECT_EQ(&driver_list::driver(plain), &driver_rigplain);
    EXPECT_EQ(driver_list::find("RIGPLAIN"), plain);
    EXPECT_EQ(driver_list::find("rigplai"), -1);
    EXPECT_EQ(driver_list::find("rigabsent"), -1);
    EXPECT_EQ(driver_list::find(nullptr), -1);
    // "0" is the mark for having no parent, so it must not be found as if it were a system.
    EXPECT_EQ(driver_list::find("0"), -1);
}

} // namespace
