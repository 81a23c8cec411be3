// The running machine's first members: notifiers, log receivers, pause and the exit request.
#include "emu/machine.h"

#include "emu/device.h"
#include "emu/main.h"
#include "emu/mconfig.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "lib/osdcore/osdinterface.h"
#include "emu/output.h"
#include "emu/video.h"

#include "tests/support/testosd.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The fixture builds a machine straight from options and an OSD, with no system configuration.
// Such a machine begins in the INIT phase, where log receivers can be registered at once.
class RunningMachine : public ::testing::Test
{
protected:
    emu_options m_options;
    zelk::test::test_osd_interface m_osd;
    // Declared last: members are built in order of declaration, and the constructor is given the
    // two above. It is also destroyed first, before what it refers to.
    running_machine m_machine{m_options, m_osd};
};

TEST_F(RunningMachine, StartsInitialisingUnpausedAndThrottled)
{
    EXPECT_EQ(m_machine.phase(), machine_phase::INIT);
    EXPECT_EQ(&m_machine.options(), &m_options);
    EXPECT_EQ(&m_machine.osd(), &m_osd);
    EXPECT_EQ(m_machine.debug_flags, 0u);
    EXPECT_FALSE(m_machine.exit_pending());
    // Not running yet, so it counts as paused all the same.
    EXPECT_TRUE(m_machine.paused());
    EXPECT_TRUE(m_machine.video().throttled());
    m_machine.video().set_throttled(false);
    EXPECT_FALSE(m_machine.video().throttled());
    m_machine.schedule_exit();
    EXPECT_TRUE(m_machine.exit_pending());
}

TEST_F(RunningMachine, ExitNotifiersRunLastRegisteredFirstOthersInOrder)
{
    std::vector<std::string> calls;
    // The name is captured by value because the parameter is gone once record returns, while the
    // shared list is captured by reference.
    auto record = [&calls](std::string name)
    { return machine_notify_delegate([&calls, name] { calls.push_back(name); }); };
    m_machine.add_notifier(MACHINE_NOTIFY_EXIT, record("exit a"));
    m_machine.add_notifier(MACHINE_NOTIFY_EXIT, record("exit b"));
    m_machine.add_notifier(MACHINE_NOTIFY_PAUSE, record("pause a"));
    m_machine.add_notifier(MACHINE_NOTIFY_PAUSE, record("pause b"));
    // The last argument puts this one at the head of its list, so it runs before "pause a"
    // although it was added after "pause b".
    m_machine.add_notifier(MACHINE_NOTIFY_PAUSE, record("pause first"), true);
    m_machine.add_notifier(MACHINE_NOTIFY_RESUME, record("resume"));
    m_machine.add_notifier(MACHINE_NOTIFY_RESET, record("reset a"));
    m_machine.add_notifier(MACHINE_NOTIFY_RESET, record("reset b"));

    m_machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    EXPECT_EQ(calls, (std::vector<std::string>{"exit b", "exit a"}));
    calls.clear();
    m_machine.call_notifiers(MACHINE_NOTIFY_RESET);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset a", "reset b"}));

    calls.clear();
    m_machine.pause();
    m_machine.pause(); // already paused: nothing
    m_machine.resume();
    m_machine.resume(); // not paused: nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"pause first", "pause a", "pause b", "resume"}));

    calls.clear();
    m_machine.call_notifiers(MACHINE_NOTIFY_FRAME);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RunningMachine, LogLinesReachEveryReceiverInOrder)
{
    EXPECT_FALSE(m_machine.allow_logging());
    m_machine.strlog("nobody hears this\n");

    // Nothing is kept for receivers that come later: the line logged above does not show up in
    // heard. The prefixes 1: and 2: make the order of the calls visible.
    std::string heard;
    m_machine.add_logerror_callback([&heard](char const *text) { heard += std::string("1:") + text; });
    m_machine.add_logerror_callback([&heard](char const *text) { heard += std::string("2:") + text; });
    EXPECT_TRUE(m_machine.allow_logging());
    m_machine.strlog("line\n");
    EXPECT_EQ(heard, "1:line\n2:line\n");
}

struct notification
{
    std::string name;
    s32 value;
    void *param;
};

void record_output(char const *name, s32 value, void *param)
{
    // The notifier is a plain function with no captures, so the list to fill arrives through
    // param, the same pointer that was given to set_global_notifier. Storing param lets the test
    // check that.
    static_cast<std::vector<notification> *>(param)->push_back({name, value, param});
}

TEST_F(RunningMachine, OutputsNotifyOnFirstWriteAndOnChange)
{
    output_manager &outputs = m_machine.output();
    std::vector<notification> heard;
    outputs.set_global_notifier(record_output, &heard);

    // Created silently, with ids counting up in creation order.
    output_manager::output_item &lamp = outputs.find_or_create_item("lamp0", 7);
    EXPECT_EQ(lamp.get(), 7);
    EXPECT_EQ(&outputs.find_or_create_item("lamp0", 99), &lamp);
    EXPECT_EQ(lamp.get(), 7);
    EXPECT_EQ(outputs.create_new_item("lamp1", 0).id(), lamp.id() + 1);
    EXPECT_EQ(&outputs.create_new_item("lamp0", 5), &lamp);
    // Say lamp0 has id n; lamp1 then has n + 1. Asking create_new_item for lamp0 again hands back
    // the old item but still uses up n + 2, so lamp2 gets n + 3. The earlier find_or_create_item
    // call for the existing name used up none.
    EXPECT_EQ(outputs.create_new_item("lamp2", 0).id(), lamp.id() + 3);
    EXPECT_EQ(outputs.find_item("nothing"), nullptr);
    EXPECT_TRUE(heard.empty());

    outputs.set_value("digit", 0); // the first write notifies, though 0 is no change
    outputs.set_value("digit", 0);
    outputs.set_value("digit", 3);
    outputs.set_value("lamp0", 7); // created with 7 before: no change, no word
    outputs.set_value("lamp0", -1);
    // Five writes make three notices: digit=0, digit=3 and lamp0=-1.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].name, "digit");
    EXPECT_EQ(heard[0].value, 0);
    EXPECT_EQ(heard[0].param, &heard);
    EXPECT_EQ(heard[1].value, 3);
    EXPECT_EQ(heard[2].name, "lamp0");
    EXPECT_EQ(heard[2].value, -1);
    EXPECT_EQ(lamp.get(), -1);
}

} // namespace

namespace
{

TEST(RunningMachineOfAConfiguration, StartsPreInitialisingWithEveryDeviceBound)
{
    emu_options options;
    zelk::test::test_osd_interface osd;
    machine_manager manager(options, osd);
    machine_config const config(driver_rigplain, options);
    running_machine machine(config, manager);
    // A machine built from a configuration starts in PREINIT, not in INIT like the fixture's.
    // Adding a log receiver in this phase throws instead of being accepted.
    EXPECT_EQ(machine.phase(), machine_phase::PREINIT);
    EXPECT_EQ(&machine.config(), &config);
    EXPECT_EQ(&machine.system(), &driver_rigplain);
    EXPECT_EQ(&machine.root_device(), &config.root_device());
    EXPECT_EQ(&machine.options(), &options);
    EXPECT_EQ(&machine.osd(), &osd);
    EXPECT_EQ(machine.manager(), &manager);
    EXPECT_EQ(machine.ui(), nullptr);
    EXPECT_EQ(machine.debug_flags, 0u);
    EXPECT_EQ(machine.describe_context(), "(no context)");
    for (device_t &device : device_enumerator(config.root_device()))
    {
        // The constructor alone has bound the devices, since no start or run has been called. A
        // failure must stop the test here, because machine() is asked for next.
        ASSERT_TRUE(device.has_running_machine()) << device.tag();
        EXPECT_EQ(&device.machine(), &machine);
    }
    // Registration of receivers waits for the initialisation phase.
    EXPECT_THROW(machine.add_logerror_callback([](char const *) {}), emu_fatalerror);
}

} // namespace
