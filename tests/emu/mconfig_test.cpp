/*
 * Checks how a machine configuration builds and changes its tree of devices. A device is added
 * below the root or a given owner, and its own configuration then runs with it as the current
 * device. A token from begin_configuration() marks that span, and replacing, removing and setting
 * quanta work relative to the device it names. Errors arrive as emu_fatalerror with an exact text,
 * while a removal that finds nothing gives a captured warning. The last tests build whole machines
 * from devices that a rig adds.
 */
#include "emu/mconfig.h"

#include "emu/emucore.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testrig.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace zelk::test;

TEST(MachineConfig, InstallsTheRootDevice)
{
    test_config const config(DERIVED_TEST_DEVICE);
    device_t &root = config.root_device();
    EXPECT_NE(dynamic_cast<derived_test_device *>(&root), nullptr);
    EXPECT_TRUE(root.type() == DERIVED_TEST_DEVICE);
    EXPECT_STREQ(root.tag(), ":");
    EXPECT_STREQ(root.basetag(), "root");
    EXPECT_EQ(root.owner(), nullptr);
    EXPECT_EQ(&root.mconfig(), &config);
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST(MachineConfig, RefusesTheRecordOfNoType)
{
    emu::detail::device_type_impl_base const none(nullptr);
    EXPECT_THROW(test_config{none}, emu_fatalerror);
}

TEST(MachineConfig, TokenHoldsTheCurrentDevice)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = add_test_device(config.root_device(), TEST_DEVICE, "cpu");
    {
        // The token sets the current device when made and clears it when destroyed, so the
        // variable has to live as long as the configuring.
        auto const token = config.begin_configuration(cpu);
        EXPECT_EQ(config.current_device(), &cpu);
    }
    EXPECT_EQ(config.current_device(), nullptr);

    // One after another, as each device's configuration runs in turn.
    {
        auto const token = config.begin_configuration(config.root_device());
        EXPECT_EQ(config.current_device(), &config.root_device());
    }
    {
        auto const token = config.begin_configuration(cpu);
        EXPECT_EQ(config.current_device(), &cpu);
    }
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST(MachineConfig, MovedTokenEndsConfigurationOnce)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = add_test_device(config.root_device(), TEST_DEVICE, "cpu");
    std::optional<machine_config::token> outer;
    {
        auto inner = config.begin_configuration(cpu);
        // The move hands the duty of ending the configuration to outer. Otherwise the end of this
        // block would clear the current device while outer still stood for it.
        outer.emplace(std::move(inner));
    }
    // The moved-from token ended without touching the configuration.
    EXPECT_EQ(config.current_device(), &cpu);
    outer.reset();
    EXPECT_EQ(config.current_device(), nullptr);
}

namespace
{

std::string error_of(std::function<void()> const &action)
{
    // Only emu_fatalerror is turned into text; another exception goes on and fails the test. The
    // closing text matches no expected message, so a missing throw shows up as a difference.
    try
    {
        action();
    }
    catch (emu_fatalerror const &error)
    {
        return error.what();
    }
    return "(no error)";
}

std::vector<std::string> child_tags(device_t const &device)
{
    std::vector<std::string> result;
    for (device_t *child = device.subdevices().first(); child; child = child->next())
        result.emplace_back(child->tag());
    return result;
}

} // namespace

TEST(MachineConfig, AddsRelativeToTheCurrentDevice)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = config.add("cpu", TEST_DEVICE, 0);
    EXPECT_STREQ(cpu.tag(), ":cpu");
    // With an owner given, the tag is relative to it; without one, it is relative to the root
    // while nothing is being configured. A path such as cpu:sub:deep is walked element by element
    // and needs all but the last to exist.
    device_t &sub = config.add("sub", TEST_DEVICE, 0, &cpu);
    EXPECT_STREQ(sub.tag(), ":cpu:sub");
    device_t &deep = config.add("cpu:sub:deep", TEST_DEVICE, 0);
    EXPECT_STREQ(deep.tag(), ":cpu:sub:deep");
    EXPECT_EQ(config.device("cpu:sub:deep"), &deep);
    // The added device's own configuration ran with it current, and nothing is current after.
    device_t &parent = config.add("parent", RIG_PARENT, 100);
    EXPECT_EQ(child_tags(parent), (std::vector<std::string>{":parent:child", ":parent:half"}));
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST(MachineConfig, TagErrorsNameTheTagAndTheMissingElement)
{
    test_config config(TEST_DEVICE);
    config.add("cpu", TEST_DEVICE, 0);
    struct
    {
        char const *tag;
        char const *text;
    } const cases[] = {
        {":abs", "Attempting to add device with tag containing parent references ':abs'\n"},
        {"^up", "Attempting to add device with tag containing parent references '^up'\n"},
        {"", "Attempting to add device with tag containing parent references ''\n"},
        {"cpu:^x", "Attempting to add device with tag containing parent references 'cpu:^x'\n"},
        {"nosuch:x", "Could not find 'nosuch' when looking up path for device 'nosuch:x'\n"},
        {"cpu:nosuch:x", "Could not find 'nosuch' when looking up path for device 'cpu:nosuch:x'\n"},
    };
    for (auto const &c : cases)
    {
        // A caret is refused even after an existing first element, as in cpu:^x. Otherwise the
        // walk stops at the first element it cannot find and names it: cpu:nosuch:x reports
        // nosuch, though x is missing too. A failed add leaves the tree and the current device
        // untouched.
        EXPECT_EQ(error_of([&] { config.add(c.tag, TEST_DEVICE, 0); }), c.text) << c.tag;
        EXPECT_EQ(config.current_device(), nullptr);
    }
    EXPECT_EQ(child_tags(config.root_device()), std::vector<std::string>{":cpu"});
}

TEST(MachineConfig, ReplaceKeepsThePositionAndRemoveWarns)
{
    test_config config(TEST_DEVICE);
    config.add("a", TEST_DEVICE, 0);
    config.add("b", TEST_DEVICE, 0);
    config.add("b:inner", TEST_DEVICE, 0);
    config.add("c", TEST_DEVICE, 0);
    {
        auto const token = config.begin_configuration(config.root_device());
        // The new b takes the old one's place in the list, between a and c. The old device's
        // children go with it, so b:inner is no longer found.
        device_t *const replaced = config.device_replace("b", OTHER_TEST_DEVICE, 7);
        EXPECT_TRUE(replaced->type() == OTHER_TEST_DEVICE);
        EXPECT_EQ(replaced->clock(), 7u);
        EXPECT_EQ(config.device("b"), replaced);
        EXPECT_EQ(config.device("b:inner"), nullptr);
        EXPECT_EQ(error_of([&] { config.device_replace("nosuch", TEST_DEVICE, 0); }),
                  "Attempting to replace non-existent device 'nosuch'\n");

        output_capture capture;
        // Both calls return null, so the result cannot tell a removal from a miss; the warning
        // does. The first call removes a silently and the second finds nothing.
        EXPECT_EQ(config.device_remove("a"), nullptr);
        EXPECT_EQ(config.device_remove("a"), nullptr);
        EXPECT_EQ(capture.warnings(), "Warning: attempting to remove non-existent device 'a'\n");
    }
    EXPECT_EQ(child_tags(config.root_device()), (std::vector<std::string>{":b", ":c"}));
    EXPECT_EQ(config.root_device().subdevices().count(), 2);
    EXPECT_EQ(config.root_device().subdevices().last(), config.device("c"));
}

TEST(MachineConfig, RemovalByToolTagsNeverLeavesTheTree)
{
    test_config config(TEST_DEVICE);
    config.add("cpu", TEST_DEVICE, 0);
    config.add("cpu:sub", TEST_DEVICE, 0);
    config.add("cpu2", TEST_DEVICE, 0);
    // Each round of the loop must leave this list as it is. It includes the root, so it would also
    // show a removal at the top of the tree.
    std::vector<std::string> const before{":", ":cpu", ":cpu:sub", ":cpu2"};
    auto const all_tags = [&config]
    {
        std::vector<std::string> result;
        for (device_t &device : device_enumerator(config.root_device()))
            result.emplace_back(device.tag());
        return result;
    };

    // With nothing being configured there is nothing to remove relative to.
    {
        output_capture capture;
        EXPECT_EQ(config.device_remove("cpu"), nullptr);
        EXPECT_EQ(capture.warnings(), "Warning: attempting to remove non-existent device 'cpu'\n");
    }
    // A path that meets a missing device or climbs past the root finds nothing and earns a
    // warning, as cpu:^^^x does with one caret to reach the root and two more beyond it.
    struct
    {
        char const *tag;
        bool warned; // otherwise the tag names the root, which has no owner to leave
    } const cases[] = {
        {"nosuch", true},      {"cpu:nosuch", true}, {"cpu:sub:deep:x", true},
        {":nosuch:cpu", true}, {"^^^^nosuch", true}, {"cpu:^^^x", true},
        {":", false},          {"^", false},         {"::", false},
        {"", false},
    };
    auto const token = config.begin_configuration(config.root_device());
    for (auto const &c : cases)
    {
        output_capture capture;
        EXPECT_EQ(config.device_remove(c.tag), nullptr) << c.tag;
        EXPECT_EQ(capture.warnings(),
                  c.warned ? "Warning: attempting to remove non-existent device '" + std::string(c.tag) + "'\n" : "")
            << c.tag;
        EXPECT_EQ(all_tags(), before) << c.tag;
    }
    // A path through the tree reaches the device it names, and only that one.
    EXPECT_EQ(config.device_remove("cpu2:^cpu:sub"), nullptr);
    // The path goes into cpu2, up to the root, down into cpu and then to its child, so cpu:sub
    // disappears and cpu stays.
    EXPECT_EQ(all_tags(), (std::vector<std::string>{":", ":cpu", ":cpu2"}));
}

TEST(MachineConfig, ChildListReplacementAndRemoval)
{
    test_config config(TEST_DEVICE);
    device_t &root = config.root_device();
    device_t &first = config.add("twin", TEST_DEVICE, 0);
    // The child list accepts a second device with the same tag and keeps both, in the order they
    // were added.
    device_t &second = config.add("twin", OTHER_TEST_DEVICE, 0);
    config.add("last", TEST_DEVICE, 0);

    // A device that is not a child is not replaced: the new one is appended.
    test_config elsewhere(TEST_DEVICE);
    device_t &stranger = elsewhere.add("stranger", TEST_DEVICE, 0);
    device_t &appended = root.subdevices().replace_and_remove(TEST_DEVICE.create(config, "new", &root, 0), stranger);
    EXPECT_EQ(child_tags(root), (std::vector<std::string>{":twin", ":twin", ":last", ":new"}));
    EXPECT_EQ(root.subdevices().last(), &appended);
    EXPECT_EQ(elsewhere.device("stranger"), &stranger);

    // Removing the first of two twins makes the second one found.
    root.subdevices().remove(first);
    EXPECT_EQ(root.subdevice("twin"), &second);
    EXPECT_EQ(root.subdevices().count(), 3);
}

TEST(MachineConfig, QuantaAndLayoutsFollowTheirDevices)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = config.add("cpu", TEST_DEVICE, 0);
    device_t &sub = config.add("cpu:sub", TEST_DEVICE, 0);
    device_t &cpu2 = config.add("cpu2", TEST_DEVICE, 0);
    attotime const sixtieth = attotime::from_hz(60);
    EXPECT_EQ(config.maximum_quantum(sixtieth), sixtieth);
    for (device_t *device : {&cpu, &sub, &cpu2})
    {
        auto const token = config.begin_configuration(*device);
        // Here cpu and cpu2 ask for 2 ms and cpu:sub for 1 ms. maximum_quantum() returns the
        // smallest of these and its own argument: against a sixtieth of a second (about 16.7 ms) 1
        // ms wins, while an argument of 10 microseconds is less than all of them and comes back as
        // it is.
        config.set_maximum_quantum(attotime::from_msec(device == &sub ? 1 : 2));
    }
    EXPECT_EQ(config.maximum_quantum(sixtieth), attotime::from_msec(1));
    EXPECT_EQ(config.maximum_quantum(attotime::from_usec(10)), attotime::from_usec(10));

    {
        auto const token = config.begin_configuration(config.root_device());
        // Removing cpu takes its child along, and their quanta go with them. The 1 ms of cpu:sub
        // no longer counts, and the 2 ms of cpu2 remains.
        config.device_remove("cpu");
    }
    ASSERT_EQ(config.maximum_quantums().size(), 1u);
    EXPECT_EQ(config.maximum_quantums().begin()->first, ":cpu2");
    EXPECT_EQ(config.maximum_quantum(sixtieth), attotime::from_msec(2));
}

TEST(MachineConfig, PerfectQuantumRules)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = config.add("cpu", TEST_DEVICE, 0);
    // The call has two conditions: a configuration must be running, and it must be the root's.
    // Failing either one leaves no target set.
    EXPECT_EQ(error_of([&] { config.set_perfect_quantum(cpu, "x"); }),
              "Perfect quantum device can only be set during configuration (set to x relative to :cpu)\n");
    {
        auto const token = config.begin_configuration(cpu);
        EXPECT_EQ(error_of([&] { config.set_perfect_quantum(cpu, "x"); }),
                  "Perfect quantum device can only be set by the root device (set to x relative to :cpu while "
                  "configuring test_device device :cpu)\n");
    }
    EXPECT_EQ(config.perfect_quantum_device(), nullptr);
    {
        auto const token = config.begin_configuration(config.root_device());
        // The target is stored unchecked, and the lookup happens in perfect_quantum_device(). A
        // wrong tag therefore shows up at the query and not at this call.
        config.set_perfect_quantum(cpu, "nosuch");
        EXPECT_EQ(error_of([&] { config.perfect_quantum_device(); }),
                  "Device nosuch relative to :cpu specified for perfect interleave is not present!\n");
        // A second call replaces the target. This one resolves to :cpu, a test_device that does
        // not implement device_execute_interface, so the query fails. It still counts as the
        // target, though, and removing the device is refused.
        config.set_perfect_quantum(cpu, "");
        EXPECT_EQ(error_of([&] { config.perfect_quantum_device(); }),
                  "Device :cpu (test_device) specified for perfect interleave does not implement "
                  "device_execute_interface!\n");
        EXPECT_EQ(error_of([&] { config.device_remove("cpu"); }),
                  "Removing test_device device :cpu would make the perfect quantum device target invalid\n");
    }
    EXPECT_EQ(config.device("cpu"), &cpu);
}

TEST(MachineConfig, ReplacingTheRootForgetsTheOldTreesSettings)
{
    test_config config(TEST_DEVICE);
    device_t &cpu = config.add("cpu", TEST_DEVICE, 0);
    {
        auto const token = config.begin_configuration(cpu);
        config.set_maximum_quantum(attotime::from_msec(1));
    }
    {
        auto const token = config.begin_configuration(config.root_device());
        config.set_perfect_quantum(cpu, "");
    }
    // A device added as "root" with a null owner takes the place of the old root. The old tree's
    // quantum and perfect quantum target go too, which is why the query below returns null rather
    // than reporting a device that is gone.
    device_t &root = config.add_device(OTHER_TEST_DEVICE.create(config, "root", nullptr, 0), nullptr);
    EXPECT_EQ(&config.root_device(), &root);
    EXPECT_TRUE(config.maximum_quantums().empty());
    EXPECT_EQ(config.perfect_quantum_device(), nullptr);
    EXPECT_EQ(config.device("cpu"), nullptr);
}

TEST(MachineConfig, CompletesEveryDeviceOfTheSystem)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("parent", RIG_PARENT, 10);
            config.device_add("trace", RIG_TRACE, 0);
        });
    // The trace is shared between tests and outlives a machine, so it is emptied before this one
    // fills it and again at the end.
    rig_trace().clear();
    test_machine machine(driver_rigplain);
    for (device_t &device : device_enumerator(machine.root()))
        EXPECT_TRUE(device.configured()) << device.tag();
    // The interface's completion comes before that of the device it belongs to, and each runs
    // once.
    EXPECT_EQ(rig_trace(),
              (std::vector<std::string>{":trace interface_config_complete", ":trace device_config_complete"}));
    EXPECT_EQ(&machine.config().gamedrv(), &driver_rigplain);
    EXPECT_EQ(&machine.config().options(), &machine.options());
    rig_trace().clear();
}

TEST(MachineConfig, FailedConfigurationLeavesNothingBehind)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("parent", RIG_PARENT, 10);
            // The configuration of parent itself adds :parent:child, so the walk gets that far and
            // stops at x, the first missing element. The error leaves through the constructor of
            // test_machine.
            config.device_add("parent:child:x:y", RIG_LEAF, 0);
        });
    EXPECT_EQ(error_of([] { test_machine machine(driver_rigplain); }),
              "Could not find 'x' when looking up path for device 'parent:child:x:y'\n");
}
