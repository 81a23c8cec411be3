// Devices through their lifecycle: configuration completion with the default BIOS, start with
// its save-state registration, reset order, stop, and clocks.
#include "emu/debug/debugcpu.h"
#include "emu/device.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/devfind.h"
#include "emu/save.h"
#include "emu/speaker.h"
#include "emu/validity.h"
#include "emu/xtal.h"

#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testdevice.h"
#include "tests/support/testsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testrig.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Keeps the lines that begin with the prefix, in their original order. Callers end a tag with a
// space, as in ':trace ', so that a longer tag starting the same way does not match. A line
// shorter than the prefix simply fails the comparison.
std::vector<std::string> trace_of(std::vector<std::string> const &trace, std::string const &prefix)
{
    std::vector<std::string> result;
    for (auto const &line : trace)
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            result.push_back(line);
    }
    return result;
}

// Names of the items registered for saving. Devices register at start, so callers start the
// machine first.
std::vector<std::string> entry_names(running_machine const &machine)
{
    std::vector<std::string> result;
    for (auto const &entry : machine.save().entries())
        result.push_back(entry->name());
    return result;
}

// The trace and the rig devices' switches are static and outlive a test, so they are put back
// around each one. Without that, a result would depend on which test ran before.
class DeviceLifecycle : public ::testing::Test
{
protected:
    void SetUp() override { rig_trace().clear(); }
    void TearDown() override
    {
        // TearDown runs even when a fatal assertion ended the test early, which a reset at the end
        // of the test body would not.
        rig_trace().clear();
        rig_bios_device::s_variant = rig_bios_device::variant::DEFAULT_AFTER;
        rig_deferring_device::s_defer_count = 0;
    }
};

} // namespace

// A BIOS is chosen by number, counting from 1 for 'a' and 2 for 'b'. A wanted tag that exists wins
// over the default row; one that does not exist falls back to number 1, even where the default row
// would give 2.
TEST_F(DeviceLifecycle, DefaultBiosWhereverTheDefaultRowStands)
{
    struct
    {
        rig_bios_device::variant variant;
        char const *wanted_tag;
        u8 bios;
    } const cases[] = {
        {rig_bios_device::variant::DEFAULT_AFTER, "", 2},
        {rig_bios_device::variant::DEFAULT_BEFORE, "", 2},
        {rig_bios_device::variant::NONE, "", 1},
        {rig_bios_device::variant::DEFAULT_AFTER, "a", 1},
        {rig_bios_device::variant::DEFAULT_BEFORE, "a", 1},
        // A wanted name that no row has: the first system BIOS.
        {rig_bios_device::variant::DEFAULT_AFTER, "c", 1},
        {rig_bios_device::variant::NONE, "b", 2},
    };
    for (auto const &c : cases)
    {
        // Set before the machine is built, because the choice is made while the device is
        // configured.
        rig_bios_device::s_variant = c.variant;
        // The callback refers to the loop's row, which outlives both the rig and the machine of
        // this iteration.
        rig_configuration const rig([&c](machine_config &config, rig_state &)
                                    { config.device_add("bios", RIG_BIOS, 0)->set_default_bios_tag(c.wanted_tag); });
        test_machine machine(driver_rigplain);
        device_t &bios = *machine.config().device("bios");
        EXPECT_EQ(bios.default_bios(), c.bios) << int(c.variant) << " " << c.wanted_tag;
        // No BIOS was selected separately, so the one in use equals the default.
        EXPECT_EQ(bios.system_bios(), c.bios) << int(c.variant) << " " << c.wanted_tag;
        EXPECT_TRUE(bios.configured());
    }

    // No ROM rows at all: nothing is chosen.
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("leaf", RIG_LEAF, 0); });
    test_machine machine(driver_rigplain);
    // 0 lies outside the numbering from 1, so it cannot be confused with a real choice.
    EXPECT_EQ(machine.config().device("leaf")->system_bios(), 0);
    EXPECT_EQ(machine.config().device("leaf")->rom_region_vector().size(), 1u);
}

// The opening hooks run on the way down and the closing hooks on the way up. A device's
// reset_after_children may therefore rely on its whole subtree: :a:a1 has finished before :a
// closes, and :b opens only after that.
TEST_F(DeviceLifecycle, ResetRunsDepthFirstWithAfterChildrenHooks)
{
    test_config config(RIG_TRACE);
    device_t &root = config.root_device();
    device_t &a = config.add("a", RIG_TRACE, 0);
    config.add("a1", RIG_TRACE, 0, &a);
    config.add("b", RIG_TRACE, 0);
    // Drops whatever building the tree traced, so that only the reset is compared.
    rig_trace().clear();

    // Called on the root alone; the children are reached through it.
    root.reset();
    std::vector<std::string> const expected{
        ": interface_pre_reset",
        ": device_reset",
        ":a interface_pre_reset",
        ":a device_reset",
        ":a:a1 interface_pre_reset",
        ":a:a1 device_reset",
        ":a:a1 device_reset_after_children",
        ":a:a1 interface_post_reset",
        ":a device_reset_after_children",
        ":a interface_post_reset",
        ":b interface_pre_reset",
        ":b device_reset",
        ":b device_reset_after_children",
        ":b interface_post_reset",
        ": device_reset_after_children",
        ": interface_post_reset",
    };
    EXPECT_EQ(rig_trace(), expected);
}

TEST_F(DeviceLifecycle, StartRunsTheHooksInOrderAndRegistersTheClock)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("trace", RIG_TRACE, 1000); });
    // Opened before the machine exists, because the start message checked near the end is verbose
    // output.
    output_capture capture;
    // The option goes in during construction, and the debug flags are already set before any
    // device starts.
    test_machine machine(driver_rigplain, [](emu_options &options) { options.set_value("debug", 1, 151); });
    auto &traced = machine.device<rig_trace_device>("trace");
    EXPECT_EQ(machine.machine().debug_flags, DEBUG_FLAG_ENABLED | DEBUG_FLAG_CALL_HOOK | DEBUG_FLAG_OSD_ENABLED);
    // Configuration may have traced hooks as well; the comparison below is about the start alone.
    rig_trace().clear();

    machine.start_all_devices();
    // The clock notice comes after the start hooks, so a device hears of its clock only once it is
    // set up. The debug hooks come last.
    EXPECT_EQ(
        trace_of(rig_trace(), ":trace "),
        (std::vector<std::string>{":trace interface_pre_start", ":trace device_start", ":trace interface_post_start",
                                  ":trace interface_clock_changed", ":trace device_clock_changed",
                                  ":trace interface_debug_setup", ":trace device_debug_setup"}));
    EXPECT_TRUE(traced.started());
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(traced.debug(), nullptr);
    EXPECT_EQ(&traced.debug()->device(), &traced);
    EXPECT_EQ(traced.m_clock_notices, 1);

    // Each device registers its clock after its own items.
    auto const names = entry_names(machine.machine());
    EXPECT_NE(std::find(names.begin(), names.end(), "Rig Trace/:trace/0/m_unscaled_clock"), names.end());
    // This loop checks sizes only and passes silently over a missing name; the two searches around
    // it prove that the items exist. The clock is a 32-bit integer and the scale a double, hence 4
    // and 8 bytes.
    for (auto const &entry : machine.machine().save().entries())
    {
        if (entry->name() == "Rig Trace/:trace/0/m_unscaled_clock")
        {
            EXPECT_EQ(entry->typesize(), 4);
        }
        if (entry->name() == "Rig Trace/:trace/0/m_clock_scale")
        {
            EXPECT_EQ(entry->typesize(), 8);
        }
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Rig Trace/:trace/0/m_clock_scale"), names.end());
    EXPECT_EQ(capture.verbose().find("Starting Rig Trace ':trace'\n") != std::string::npos, true);

    // Stopping releases the debugger state and the machine.
    rig_trace().clear();
    // Stops this one device directly. The machine's own way of stopping the whole tree has its own
    // test below.
    traced.stop();
    EXPECT_EQ(rig_trace(), (std::vector<std::string>{":trace interface_pre_stop", ":trace device_stop",
                                                     ":trace interface_post_stop"}));
    EXPECT_FALSE(traced.started());
    EXPECT_FALSE(traced.has_running_machine());
    EXPECT_EQ(traced.debug(), nullptr);
}

TEST_F(DeviceLifecycle, NoDebuggerStateWithoutTheDebugger)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("trace", RIG_TRACE, 0); });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    EXPECT_EQ(machine.device<rig_trace_device>("trace").debug(), nullptr);
    // The prefix ends inside the hook's name and so catches any interface hook that begins with
    // 'interface_debug'.
    EXPECT_EQ(trace_of(rig_trace(), ":trace interface_debug"), std::vector<std::string>{});
}

// The test machine listens to the log, so the buffer is expected to reach 1024 characters by the
// end of the start, having been smaller before it.
TEST_F(DeviceLifecycle, LogBufferGrowsAtStartOnlyWithListeners)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("leaf", RIG_LEAF, 0); });
    test_machine machine(driver_rigplain);
    device_t &leaf = *machine.config().device("leaf");
    EXPECT_LT(leaf.log_buffer_capacity(), 1024u);
    machine.start_all_devices();
    EXPECT_GE(leaf.log_buffer_capacity(), 1024u);

    leaf.logerror("value %d\n", 42);
    // Compares the entire log, so this also shows that the start logged nothing.
    EXPECT_EQ(machine.log(), std::vector<std::string>{"[:leaf] value 42\n"});
    leaf.logerror("x\n");
    // A shorter line after a longer one carries nothing of it.
    EXPECT_EQ(machine.log().back(), "[:leaf] x\n");
}

// A start that gives up is tried again in a later pass. The second attempt must not leave the
// device's items registered twice.
TEST_F(DeviceLifecycle, DeferringDeviceRegistersItsStateOnce)
{
    // Deferring once more would make the second pass defer as many devices as the first (this
    // one and the driver), which is the circular case.
    rig_deferring_device::s_defer_count = 1;
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("late", RIG_DEFERRING, 0); });
    output_capture capture;
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    auto &late = machine.device<rig_deferring_device>("late");
    // The first attempt defers and the second completes.
    EXPECT_EQ(late.m_attempts, 2);
    EXPECT_TRUE(late.started());
    auto const names = entry_names(machine.machine());
    // Counted rather than searched for, since a duplicate is the failure that a repeated start
    // could cause.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Rig Deferring/:late/0/m_value"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Rig Deferring/:late/0/m_unscaled_clock"), 1);

    std::string const start = "Starting Rig Deferring ':late'\n";
    std::string const deferred = start + "  (missing dependencies; rescheduling)\n";
    // The driver's start follows directly on the rescheduling message, so the deferred device has
    // moved behind it in the order.
    EXPECT_NE(capture.verbose().find(deferred + "Starting Rig Plain System ':'\n"), std::string::npos);
}

TEST_F(DeviceLifecycle, AlwaysDeferringDeviceIsACircularDependency)
{
    // A negative count never runs out, so the device defers in each pass and the start cannot make
    // progress.
    rig_deferring_device::s_defer_count = -1;
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("never", RIG_DEFERRING, 0); });
    test_machine machine(driver_rigplain);
    try
    {
        machine.start_all_devices();
        // Leaves the test at once if the start returns normally, which would otherwise pass
        // unnoticed.
        FAIL() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "Circular dependency in device startup!");
    }
}

TEST_F(DeviceLifecycle, StopAllClearsTheMachine)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("leaf", RIG_LEAF, 0); });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    machine.stop_all_devices();
    // Walks from the root, so the driver's own device is checked along with the leaf.
    for (device_t &device : device_enumerator(machine.root()))
    {
        EXPECT_FALSE(device.started()) << device.tag();
        EXPECT_FALSE(device.has_running_machine()) << device.tag();
    }
}

//-------------------------------------------------
// clocks
//-------------------------------------------------

TEST_F(DeviceLifecycle, ClocksToTimeAndBack)
{
    // Results are rounded down to whole attoseconds: 4 clocks at 3 Hz are 1 and 1/3 seconds, which
    // gives 333'333'333'333'333'333 after the whole second. A clock of 0 never gets anywhere, so
    // its answer is the never time and not a division by zero.
    struct
    {
        u32 clock;
        u64 clocks;
        attotime time;
    } const cases[] = {
        {1'000'000, 1'500'000, attotime(1, 500'000'000'000'000'000)},
        {1'000'000, 999'999, attotime(0, 999'999'000'000'000'000)},
        {3, 4, attotime(1, 333'333'333'333'333'333)},
        {0, 10, attotime::never},
        // Whole seconds reaching the never time.
        {1, 1'000'000'000, attotime::never},
        {1, 999'999'999, attotime(999'999'999, 0)},
    };
    for (auto const &c : cases)
    {
        // A new tree for each row, so the tag 'd' can be used again.
        test_config config(TEST_DEVICE);
        device_t &device = config.add("d", TEST_DEVICE, c.clock);
        EXPECT_EQ(device.clocks_to_attotime(c.clocks), c.time) << c.clock << " " << c.clocks;
    }
    test_config config(TEST_DEVICE);
    device_t &device = config.add("d", TEST_DEVICE, 1'000'000);
    EXPECT_EQ(device.attotime_to_clocks(attotime(1, 500'000'000'000'000'000)), 1'500'000u);
    // One second is 10^18 attoseconds, so a 1 MHz clock takes 10^12 of them.
    EXPECT_EQ(device.attoseconds_per_clock(), 1'000'000'000'000);
    // A stopped clock counts nothing, however long the time, and has no period; both answers are
    // 0.
    device_t &stopped = config.add("z", TEST_DEVICE, 0);
    EXPECT_EQ(stopped.attotime_to_clocks(attotime(5, 0)), 0u);
    EXPECT_EQ(stopped.attoseconds_per_clock(), 0);
}

TEST_F(DeviceLifecycle, ClockNoticesOnlyAfterStartAndOnlyOnChange)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("trace", RIG_TRACE, 1000); });
    test_machine machine(driver_rigplain);
    auto &traced = machine.device<rig_trace_device>("trace");
    // Before the start, changes take effect at once, 2000 x 2.0 giving 4000, but no hook is
    // called.
    traced.set_unscaled_clock(2000);
    traced.set_clock_scale(2.0);
    EXPECT_EQ(traced.clock(), 4000u);
    EXPECT_EQ(traced.m_clock_notices, 0);
    machine.start_all_devices();
    // The start itself sends one notice, whatever was changed before it.
    EXPECT_EQ(traced.m_clock_notices, 1);

    // Setting the values already in force must stay silent.
    traced.set_unscaled_clock(2000);
    traced.set_clock_scale(2.0);
    EXPECT_EQ(traced.m_clock_notices, 1);
    rig_trace().clear();
    // The second argument reaches the interface hook, which marks its trace line with 'sync'. The
    // scale of 2.0 still applies, hence 6000.
    traced.set_unscaled_clock(3000, true);
    EXPECT_EQ(traced.clock(), 6000u);
    EXPECT_EQ(rig_trace(),
              (std::vector<std::string>{":trace interface_clock_changed sync", ":trace device_clock_changed"}));
    traced.set_clock_scale(0.5);
    EXPECT_EQ(traced.clock(), 1500u);
    // One notice from the start, one from the new clock and one from the new scale.
    EXPECT_EQ(traced.m_clock_notices, 3);
}

// A derived clock is a ratio of the owner's clock and is worked out again when the owner changes.
// A plain clock stays what it was.
TEST_F(DeviceLifecycle, DerivedClocksFollowTheirOwner)
{
    test_config config(TEST_DEVICE);
    device_t &parent = config.add("parent", RIG_PARENT, 8'000'000);
    device_t &half = *parent.subdevice("half");
    // The configured value keeps the encoded ratio, while clock gives the rate it resolves to,
    // 8'000'000 / 2.
    EXPECT_EQ(half.configured_clock(), 0xff001002u);
    EXPECT_EQ(half.clock(), 4'000'000u);
    EXPECT_EQ(parent.subdevice("child")->clock(), 8'000'000u);

    parent.set_clock(10'000'000);
    EXPECT_EQ(half.clock(), 5'000'000u);
    // Only derived children follow.
    EXPECT_EQ(parent.subdevice("child")->clock(), 8'000'000u);

    parent.set_clock(0xf0000000u);
    EXPECT_EQ(half.clock(), 0x78000000u);
    // A product beyond 32 bits that fits again after the division, at construction and when
    // the owner changes (32-bit arithmetic would give 0x34000000 and 0x10000000).
    device_t &three_quarters = config.add("parent:tq", TEST_DEVICE, DERIVED_CLOCK(3, 4));
    // 0xf0000000 x 3 is 0x2d0000000, which needs 34 bits; divided by 4 it is 0xb4000000 and fits.
    // Multiplying first in 64 bits also avoids the loss from dividing first.
    EXPECT_EQ(three_quarters.clock(), 0xb4000000u);
    parent.set_clock(0xc0000000u);
    EXPECT_EQ(three_quarters.clock(), 0x90000000u);
    EXPECT_EQ(half.clock(), 0x60000000u);
    parent.set_clock(1000);
    EXPECT_EQ(three_quarters.clock(), 750u);
    // A ratio can replace an earlier one at run time and resolves against the owner's present
    // clock: 1000 x 3 / 1.
    half.set_clock(DERIVED_CLOCK(3, 1));
    EXPECT_EQ(half.clock(), 3000u);
}

// A refused change must leave clock, scale and configured value untouched, so each check of a
// message is followed by checks of the old values.
TEST_F(DeviceLifecycle, RefusedClocksLeaveTheDeviceAsItWas)
{
    test_config config(TEST_DEVICE);
    device_t &parent = config.add("parent", TEST_DEVICE, 0x80000000u);
    // Turns the fatal error into its text, so that one comparison covers both that an error came
    // and what it said. Other exceptions pass through and fail the test.
    auto const message = [](auto &&action) -> std::string
    {
        try
        {
            action();
        }
        catch (emu_fatalerror const &error)
        {
            return error.what();
        }
        return "(no error)";
    };

    {
        // Makes the parent the current device, so the devices added here belong to it and derive
        // from its clock.
        auto const token = config.begin_configuration(parent);
        EXPECT_EQ(message([&config] { config.device_add("zero", TEST_DEVICE, DERIVED_CLOCK(1, 0)); }),
                  "Derived clock of device ':parent:zero' has a divider of 0\n");
        // 2147483648 x 3 is 6442450944, above the 32-bit limit of 4294967295.
        EXPECT_EQ(message([&config] { config.device_add("big", TEST_DEVICE, DERIVED_CLOCK(3, 1)); }),
                  "Derived clock of device ':parent:big' is out of range (2147483648 x 3 / 1)\n");
    }
    device_t &child = config.add("parent:child", TEST_DEVICE, 100);
    EXPECT_EQ(message([&child] { child.set_clock(DERIVED_CLOCK(2, 0)); }),
              "Derived clock of device ':parent:child' has a divider of 0\n");
    EXPECT_EQ(child.configured_clock(), 100u);
    EXPECT_EQ(child.clock(), 100u);

    // NaN needs a check that it cannot slip past, since comparing it with a limit is false either
    // way. The last row is finite but too large: 100 x 5e7 is 5e9.
    struct
    {
        double scale;
        char const *text;
    } const scales[] = {
        {std::numeric_limits<double>::quiet_NaN(), "Device ':parent:child': clock 100 x nan is out of range\n"},
        {std::numeric_limits<double>::infinity(), "Device ':parent:child': clock 100 x inf is out of range\n"},
        {-1.0, "Device ':parent:child': clock 100 x -1 is out of range\n"},
        {5e7, "Device ':parent:child': clock 100 x 5e+07 is out of range\n"},
    };
    for (auto const &s : scales)
    {
        EXPECT_EQ(message([&child, &s] { child.set_clock_scale(s.scale); }), s.text);
        // Because nothing changed, the next row starts from the same clock and scale.
        EXPECT_EQ(child.clock_scale(), 1.0);
        EXPECT_EQ(child.clock(), 100u);
    }
    child.set_clock_scale(4.0);
    // 1073741824 x 4 is 4294967296, exactly one more than 32 bits can hold. The scale of 4 was
    // accepted before, so the check must use the scale in force.
    EXPECT_EQ(message([&child] { child.set_unscaled_clock(0x40000000u); }),
              "Device ':parent:child': clock 1073741824 x 4 is out of range\n");
    EXPECT_EQ(child.unscaled_clock(), 100u);
    EXPECT_EQ(child.clock(), 400u);
}

// Loading a state writes the clock fields directly, past the checks of the setters. post_load
// therefore has to check the pair itself, then recompute the device's clock and those derived from
// it.
TEST_F(DeviceLifecycle, PostLoadRecomputesAndRefusesHostileClocks)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("parent", RIG_PARENT, 8'000'000);
            config.device_add("parent:triple", TEST_DEVICE, DERIVED_CLOCK(3, 1));
        });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    device_t &parent = *machine.config().device("parent");
    device_t &half = *machine.config().device("parent:half");
    device_t &triple = *machine.config().device("parent:triple");

    // What a state load writes into the registered fields.
    auto const restore = [&machine](char const *name, auto value)
    {
        // Writes through the item's raw pointer, with the type taken from the argument and not
        // checked. Callers must pass a u32 for the clock and a double for the scale. A name that
        // matches nothing writes nothing.
        for (auto const &entry : machine.machine().save().entries())
        {
            if (entry->name() == name)
                *static_cast<decltype(value) *>(entry->data()) = value;
        }
    };

    // The explicit u32 matters, because a bare literal would be written as an int.
    restore("Rig Parent/:parent/0/m_unscaled_clock", u32(10'000'000));
    // Called directly; no state file is involved.
    parent.post_load();
    EXPECT_EQ(parent.clock(), 10'000'000u);
    EXPECT_EQ(half.clock(), 5'000'000u);
    EXPECT_EQ(triple.clock(), 30'000'000u);

    struct
    {
        // The rows from NaN to -2.0 fail on the scale alone. 0x80000000 x 2.0 is 2^32, one past
        // the limit, although each factor is acceptable by itself.
        u32 unscaled;
        double scale;
    } const hostile[] = {
        {10, std::numeric_limits<double>::quiet_NaN()},
        {10, std::numeric_limits<double>::infinity()},
        {10, -2.0},
        {0x80000000u, 2.0},
        // Sound for the device itself, but its three-times child would leave 32 bits.
        {0x60000000u, 1.0},
    };
    for (auto const &h : hostile)
    {
        // A capture for each row, so that exactly one warning is expected from each load.
        output_capture capture;
        // Both fields are written before post_load runs, since they are judged together.
        restore("Rig Parent/:parent/0/m_unscaled_clock", h.unscaled);
        restore("Rig Parent/:parent/0/m_clock_scale", h.scale);
        parent.post_load();
        EXPECT_EQ(capture.warnings(), "Device ':parent': invalid clock in saved state ignored\n");
        // Falls back to the last accepted values, the 10'000'000 loaded above and not the
        // 8'000'000 of the configuration. The saved fields are put back too, so one row leaves no
        // trace in the next.
        EXPECT_EQ(parent.unscaled_clock(), 10'000'000u);
        EXPECT_EQ(parent.clock_scale(), 1.0);
        EXPECT_EQ(parent.clock(), 10'000'000u);
        EXPECT_EQ(half.clock(), 5'000'000u);
        EXPECT_EQ(triple.clock(), 30'000'000u);
    }
}

//-------------------------------------------------
// finders, views and crystals seen from the device
//-------------------------------------------------

namespace
{

// Two finders whose tags the check refuses before asking them, and one it asks.
class finder_tag_device : public device_t
{
public:
    finder_tag_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, FINDER_TAG_DEVICE, tag, owner, clock)
    {
        // Runs after the member initialisers and so replaces the 'x' given below.
        m_null.set_tag(*this, nullptr);
    }

    // Declared here and defined after the class, because the definition names the finished class
    // as its template argument.
    static emu::detail::device_type_impl_base const FINDER_TAG_DEVICE;

    // No such device exists, but the tag is well formed and the finder optional, so it adds no
    // error.
    optional_device<device_t> m_good{*this, "^good"};
    // Malformed because a colon follows the caret.
    optional_device<device_t> m_malformed{*this, "^:odd"};
    optional_device<device_t> m_null{*this, "x"};

protected:
    void device_start() override {}
};

emu::detail::device_type_impl_base const finder_tag_device::FINDER_TAG_DEVICE(std::type_identity<finder_tag_device>(),
                                                                              "finder_tag_device", "Finder Tag Device",
                                                                              __FILE__);

} // namespace

TEST_F(DeviceLifecycle, FinderCheckRefusesNullAndMalformedTags)
{
    test_config config(TEST_DEVICE);
    device_t &device = config.add("dev", finder_tag_device::FINDER_TAG_DEVICE, 0);
    validity_checker checker;
    {
        // Open while the device is checked and closed before the errors are read.
        validity_checker::item_scope const scope(checker, "");
        EXPECT_FALSE(device.findit(&checker));
    }
    // The refused tags belong to optional finders and still count as errors: being optional
    // excuses a missing target, not a bad tag.
    EXPECT_EQ(checker.errors(), 2);
    // Newest first: the null tag, then the malformed one.
    EXPECT_EQ(checker.error_text(), "Finder tag is null!\nMalformed finder tag: ^:odd\n");
}

TEST_F(DeviceLifecycle, ViewsRegisterTheirStateAtStart)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("views", VIEW_TEST_DEVICE, 0); });
    output_capture capture;
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    // The message carries the device's tag and the number of its views, so this ties the
    // registration to this device.
    EXPECT_NE(capture.verbose().find(":views: Registering 2 views\n"), std::string::npos);
}

// A token nested in another gives the outer device back when it ends, so tags given after a
// helper that configured under its own token still resolve under the outer device.
TEST_F(DeviceLifecycle, NestedTokensRestoreTheOuterDevice)
{
    test_config config(TEST_DEVICE);
    device_t &root = config.root_device();
    EXPECT_EQ(config.current_device(), nullptr);
    {
        // The token must be held in a variable. As a temporary it would end with the statement,
        // and the device would no longer be current.
        auto const outer = config.begin_configuration(root);
        device_t &child = *config.device_add("child", TEST_DEVICE, 0);
        {
            auto const inner = config.begin_configuration(child);
            EXPECT_EQ(config.current_device(), &child);
        }
        EXPECT_EQ(config.current_device(), &root);
        // The owner shows which device the tag was resolved under; with the inner device still
        // current it would be the child.
        EXPECT_EQ(config.device_add("sibling", TEST_DEVICE, 0)->owner(), &root);
    }
    // The outermost token gives back the state before it, in which no device is current.
    EXPECT_EQ(config.current_device(), nullptr);
}

TEST_F(DeviceLifecycle, CrystalsAreCheckedWithTheirContext)
{
    test_config config(TEST_DEVICE);
    // device_add needs a current device, so the token is held for the whole test.
    auto const token = config.begin_configuration(config.root_device());
    EXPECT_EQ(config.device_add("good", TEST_DEVICE, XTAL(14'318'181))->clock(), 14'318'181u);
    // Half of 14'318'181 is 7'159'090.5, and the fraction is dropped.
    EXPECT_EQ(config.device_add("half", TEST_DEVICE, XTAL(14'318'181) / 2)->clock(), 7'159'090u);
    auto const text_of = [](auto &&action) -> std::string
    {
        try
        {
            action();
        }
        catch (emu_fatalerror const &error)
        {
            return error.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(
        text_of([&config] { config.device_add("bad", TEST_DEVICE, XTAL(14'318'180)); }),
        "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: Instantiating device bad\n\n");
    // The refused value leaves no half-made device in the tree.
    EXPECT_EQ(config.device("bad"), nullptr);
    EXPECT_EQ(text_of([&config] { config.device_replace("good", TEST_DEVICE, XTAL(14'318'180)); }),
              "Unknown crystal value 14318180.  Did you mean 14314000 or 14318181? Context: Replacing device good\n\n");
    // A refused replacement keeps the old device with its old clock.
    EXPECT_EQ(config.device("good")->clock(), 14'318'181u);
}

//-------------------------------------------------
// devices that must save something
//-------------------------------------------------

TEST_F(DeviceLifecycle, SoundDeviceThatSavesNothingIsLoggedAndRefusedWithSaveSupport)
{
    // The same devices run under a system without save support and one with it. The first only
    // logs the complaint; the second also stops the start with an error.
    for (game_driver const *system : {&driver_rigplain, &driver_rigsave})
    {
        bool const supports_save = system->flags & machine_flags::SUPPORTS_SAVE;
        rig_configuration const rig(
            [](machine_config &config, rig_state &)
            {
                // The flag belongs to the test's sound class, hence the cast, which throws if the
                // device is of another class. This device is the only one set to register nothing.
                dynamic_cast<test_sound_device &>(*config.device_add("quiet", TEST_SOUND, 0)).m_register_state = false;
                config.device_add("saver", TEST_SOUND, 0);
                config.device_add("mono", SPEAKER, 0);
                config.device_add("leaf", TEST_DEVICE, 0);
            });
        test_machine machine(*system);
        std::string error;
        try
        {
            machine.start_all_devices();
        }
        catch (emu_fatalerror const &e)
        {
            error = e.what();
        }
        // An empty text means that the start ran through.
        EXPECT_EQ(error, supports_save ? "Device ':quiet' did not register any state to save!\n" : "") << system->name;
        // Without save support the start goes on to the speaker, which nothing routes to.
        std::vector<std::string> expected{"[:quiet] Device did not register any state to save!\n"};
        if (!supports_save)
            expected.emplace_back("[:mono] Warning: mixer \":mono\" has no inputs\n");
        // The whole log is compared, which also shows that neither the saving sound device nor the
        // plain one draws a complaint.
        EXPECT_EQ(machine.log(), expected) << system->name;
        // A device refused during its start does not count as started.
        EXPECT_EQ(machine.config().device("quiet")->started(), !supports_save);
    }
}

// Compares both conversions with a table computed by a Python script, whose integers do not
// overflow. A row starts with its kind and clock. Kind 'c' goes on with a count and the expected
// time; the other kind with a time and the expected count.
TEST_F(DeviceLifecycle, ClockConversionsMatchExactArithmetic)
{
    ZELK_REQUIRE_TOOL("python3");
    auto const table = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                   shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/emu/clock_cases.py"));
    ASSERT_EQ(table.status, 0);
    test_config config(TEST_DEVICE);
    device_t &device = config.add("d", TEST_DEVICE, 1);
    std::istringstream lines(table.out);
    std::string kind;
    int cases = 0, mismatches = 0;
    while (lines >> kind)
    {
        u32 clock;
        lines >> clock;
        device.set_clock(clock);
        // set_clock also accepts encoded ratios, so this makes sure the value was taken as a plain
        // rate before anything is computed from it.
        ASSERT_EQ(device.clock(), clock);
        if (kind == "c")
        {
            u64 count;
            s64 seconds, attos;
            lines >> count >> seconds >> attos;
            attotime const result = device.clocks_to_attotime(count);
            if (result.seconds() != seconds || result.attoseconds() != attos)
            {
                // Both kinds share the counter, and only the first nine mismatches are printed.
                // The total is still checked at the end.
                if (++mismatches < 10)
                    ADD_FAILURE() << "clock " << clock << " count " << count << ": " << result.seconds() << " s "
                                  << result.attoseconds() << " as, expected " << seconds << " s " << attos << " as";
            }
        }
        else
        {
            s64 seconds, attos;
            u64 clocks;
            lines >> seconds >> attos >> clocks;
            u64 const result = device.attotime_to_clocks(attotime(seconds_t(seconds), attos));
            if (result != clocks)
            {
                if (++mismatches < 10)
                    ADD_FAILURE() << "clock " << clock << " time " << seconds << " s " << attos << " as: " << result
                                  << ", expected " << clocks;
            }
        }
        ++cases;
    }
    // A short or malformed table would end the loop early without any mismatch, so the number of
    // rows is checked too.
    EXPECT_EQ(cases, 10000);
    EXPECT_EQ(mismatches, 0);
}

namespace
{

// A finder that records what its device asks of it and answers as told.
class recording_finder : public finder_base
{
public:
    // Keeps a reference to the call list, which must outlive the finder.
    recording_finder(device_t &base, char const *tag, std::vector<std::string> &calls, bool found)
        : finder_base(base, tag), m_calls(calls), m_found(found)
    {
    }

    bool findit(validity_checker *valid) override
    {
        // The first word records how the finder was asked: 'check' with a validity checker, 'find'
        // without one.
        m_calls.push_back(std::string(valid ? "check " : "find ") + finder_tag());
        return m_found;
    }
    void end_configuration() override { m_calls.push_back(std::string("end ") + finder_tag()); }

private:
    std::vector<std::string> &m_calls;
    bool const m_found;
};

class recording_finder_device : public device_t
{
public:
    recording_finder_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, RECORDING_FINDER_DEVICE, tag, owner, clock)
    {
    }

    static emu::detail::device_type_impl_base const RECORDING_FINDER_DEVICE;
    static inline std::vector<std::string> s_calls;
    // Read once, when a device constructs its second finder, so it has to be set before the device
    // is added. Changing it later has no effect on existing devices.
    static inline bool s_second_found = true;

    // The declaration order of these three decides the order in which they are asked, which is the
    // reverse.
    recording_finder m_first{*this, "first", s_calls, true};
    recording_finder m_second{*this, "second", s_calls, s_second_found};
    recording_finder m_third{*this, "third", s_calls, true};
    // Shows whether the resolve hook was reached after the finders had run.
    int m_resolved = 0;

protected:
    void device_resolve_objects() override { ++m_resolved; }
    void device_start() override {}
};

emu::detail::device_type_impl_base const
    recording_finder_device::RECORDING_FINDER_DEVICE(std::type_identity<recording_finder_device>(),
                                                     "recording_finder_device", "Recording Finder Device", __FILE__);

} // namespace

// The middle finder is the one that fails, so the run shows both that the finders after it are
// still asked and that the resolve hook is then skipped.
TEST_F(DeviceLifecycle, FindersEndConfigurationAndResolveNewestFirst)
{
    using device = recording_finder_device;
    for (bool const found : {true, false})
    {
        device::s_calls.clear();
        device::s_second_found = found;
        test_config config(TEST_DEVICE);
        // Adding the device already completes its configuration, which ends the finders'
        // configuration as well; the next line reads those calls.
        auto &finders = dynamic_cast<device &>(config.add("finders", device::RECORDING_FINDER_DEVICE, 0));
        EXPECT_EQ(device::s_calls, (std::vector<std::string>{"end third", "end second", "end first"}));
        device::s_calls.clear();
        if (found)
        {
            finders.resolve_post_map();
            EXPECT_EQ(finders.m_resolved, 1);
        }
        else
        {
            try
            {
                finders.resolve_post_map();
                // Not fatal, unlike FAIL, so the checks below and the reset of the static flag
                // still run.
                ADD_FAILURE() << "no error";
            }
            catch (emu_fatalerror const &error)
            {
                EXPECT_STREQ(error.what(), "Missing some required objects, unable to proceed");
            }
            // With a required object missing, the device must not go on to use what it resolved.
            EXPECT_EQ(finders.m_resolved, 0);
        }
        // Every finder runs, even after one failed.
        EXPECT_EQ(device::s_calls, (std::vector<std::string>{"find third", "find second", "find first"}));
    }
    // The last pass left the flag false, and a static keeps its value for later tests.
    device::s_second_found = true;
}
