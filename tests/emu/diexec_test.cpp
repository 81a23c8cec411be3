// The execution interface and its input lines, on the rig's scripted CPU under the real scheduler.
#include "tests/support/screensystems.h"
#include "emu/diexec.h"

#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/driver.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "emu/schedule.h"
#include "emu/screen.h"
#include "emu/validity.h"

#include "tests/support/debugrig.h"
#include "tests/support/outputcapture.h"
#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_exec_device;
using zelk::test::rig_input_event;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

attotime usec(s64 us)
{
    return attotime::from_usec(us);
}

// A rig machine with a 1 MHz CPU "cpu" and a 1 MHz executing device "exec", started and reset.
struct exec_machine
{
    explicit exec_machine(std::function<void(machine_config &, rig_state &)> extra = {}, bool start = true,
                          std::function<void(emu_options &)> const &setup = {})
        : config(
              [extra](machine_config &config, rig_state &root)
              {
                  config.device_add("cpu", RIG_CPU, 1'000'000);
                  config.device_add("exec", RIG_EXEC, 1'000'000);
                  if (extra)
                      extra(config, root);
              }),
          machine(driver_rigplain, setup, test_machine::sound::WITHOUT)
    {
        if (start)
            machine.start_and_reset();
    }

    rig_cpu_device &cpu() { return machine.device<rig_cpu_device>("cpu"); }
    rig_exec_device &exec() { return machine.device<rig_exec_device>("exec"); }
    device_scheduler &scheduler() { return machine.machine().scheduler(); }

    rig_configuration config;
    test_machine machine;
};

TEST(ExecuteInterface, RatesOfAOneMegahertzClock)
{
    exec_machine m;
    EXPECT_EQ(m.cpu().cycles_per_second(), 1'000'000u);
    EXPECT_EQ(m.cpu().attoseconds_per_cycle(), 1'000'000'000'000);
    EXPECT_EQ(m.cpu().divshift(), 9);
    EXPECT_EQ(m.cpu().divisor(), 1'953'125'000u);
    EXPECT_EQ(m.cpu().minimum_quantum(), ATTOSECONDS_PER_MICROSECOND);
    EXPECT_STREQ(static_cast<device_execute_interface &>(m.cpu()).interface_type(), "execute");
    EXPECT_EQ(m.cpu().interfaces().execute(), static_cast<device_execute_interface *>(&m.cpu()));
}

TEST(ExecuteInterface, ClockZeroSuspendsAcrossResetsAndAClockResumes)
{
    exec_machine m;
    m.cpu().set_clock(0);
    EXPECT_TRUE(m.cpu().suspended(SUSPEND_REASON_CLOCK));
    EXPECT_EQ(m.cpu().minimum_quantum(), 999'999'999'999'999'999);
    m.machine.root().reset();
    m.machine.run_until(usec(100));
    EXPECT_TRUE(m.cpu().suspended(SUSPEND_REASON_CLOCK));
    // Suspended, it only eats its time.
    EXPECT_EQ(m.cpu().m_runs_count, 0);
    EXPECT_EQ(m.cpu().local_time(), usec(100));

    m.cpu().set_clock(2'000'000);
    EXPECT_FALSE(m.cpu().suspended());
    EXPECT_EQ(m.cpu().cycles_per_second(), 2'000'000u);
    EXPECT_EQ(m.cpu().attoseconds_per_cycle(), 500'000'000'000);
    u64 const before = m.cpu().total_cycles();
    m.machine.run_until(usec(200));
    EXPECT_EQ(m.cpu().total_cycles() - before, 200u);
    EXPECT_EQ(m.cpu().m_runs, (std::vector<attotime>{usec(100)}));
}

TEST(ExecuteInterface, SpinsUseConsecutiveTriggersThatRepeatAfter256)
{
    exec_machine m;
    m.cpu().spin_until_time(usec(10));
    int const first = m.cpu().waiting_trigger();
    m.exec().spin_until_time(usec(10));
    int const second = m.exec().waiting_trigger();
    EXPECT_GE(first, SPIN_TRIGGER_BASE);
    EXPECT_LT(first, SPIN_TRIGGER_BASE + 256);
    EXPECT_EQ(second, (first + 1 - SPIN_TRIGGER_BASE) % 256 + SPIN_TRIGGER_BASE);
    for (int i = 0; i < 255; ++i)
        m.exec().spin_until_time(usec(10));
    EXPECT_EQ(m.exec().waiting_trigger(), first);

    // The spin timer delivers the trigger: both run again after 10 us.
    m.machine.run_until(usec(30));
    EXPECT_FALSE(m.cpu().suspended());
    EXPECT_FALSE(m.exec().suspended());
    EXPECT_EQ(m.cpu().waiting_trigger(), 0);
    EXPECT_EQ(m.cpu().m_runs, (std::vector<attotime>{usec(10)}));
}

TEST(ExecuteInterface, TriggerNobodyWaitsForStillAbortsTheExecutingDevice)
{
    exec_machine m;
    m.exec().suspend_until_trigger(55, true);
    m.cpu().m_script = {10};
    bool triggered = false;
    m.cpu().m_step_hook = [&]
    {
        if (!triggered)
        {
            triggered = true;
            m.cpu().trigger(56);
            m.exec().trigger(56);
        }
    };
    m.machine.run_until(usec(1000));
    // Aborted after its first 10 cycles, the CPU ran again from there.
    EXPECT_EQ(m.cpu().m_runs, (std::vector<attotime>{attotime::zero, usec(10)}));
    EXPECT_EQ(m.cpu().total_cycles(), 1000u);
    EXPECT_TRUE(m.exec().suspended(SUSPEND_REASON_TRIGGER));
    EXPECT_EQ(m.exec().waiting_trigger(), 55);

    m.scheduler().trigger(55);
    m.machine.run_until(usec(1100));
    EXPECT_FALSE(m.exec().suspended());
}

TEST(ExecuteInterface, DisabledDeviceStaysSuspendedWithoutInterrupts)
{
    int vblanks = 0;
    int periodics = 0;
    exec_machine m(
        [&](machine_config &config, rig_state &root)
        {
            zelk::test::add_plain_screen(config, "screen");
            rig_cpu_device &cpu = *root.subdevice<rig_cpu_device>("cpu");
            cpu.set_disable();
            cpu.set_vblank_int(device_interrupt_delegate(
                                   root, [&](device_t &) { ++vblanks; }, "vblank"),
                               "screen");
            cpu.set_periodic_int(device_interrupt_delegate(
                                     root, [&](device_t &) { ++periodics; }, "periodic"),
                                 usec(100));
            rig_exec_device &exec = *root.subdevice<rig_exec_device>("exec");
            exec.set_vblank_int(device_interrupt_delegate(
                                    root, [&](device_t &) { vblanks += 100; }, "vblank"),
                                "screen");
            exec.set_periodic_int(device_interrupt_delegate(
                                      root, [&](device_t &) { periodics += 100; }, "periodic"),
                                  usec(100));
        });
    screen_device &screen = m.machine.device<screen_device>("screen");
    m.machine.root().reset();
    m.machine.root().reset();
    m.machine.run_until(usec(350));
    screen.call_vblank_callbacks(true);
    screen.call_vblank_callbacks(false);

    EXPECT_TRUE(m.cpu().suspended(SUSPEND_REASON_DISABLE));
    EXPECT_EQ(m.cpu().total_cycles(), 350u); // a disabled device eats its cycles
    EXPECT_EQ(m.cpu().m_runs_count, 0);
    // Only the enabled device's callbacks ran: three periods, one VBLANK despite three resets.
    EXPECT_EQ(periodics, 300);
    EXPECT_EQ(vblanks, 100);
}

TEST(ExecuteInterface, ValidityTexts)
{
    struct validity_case
    {
        bool screen;
        char const *screen_tag;
        bool periodic_callback;
        attotime period;
        char const *expected;
    };
    validity_case const cases[] = {
        {false, "screen", false, attotime::zero, "VBLANK interrupt specified, but the driver is screenless\n"},
        {true, "nothere", false, attotime::zero, "VBLANK interrupt references a nonexistent screen tag 'nothere'\n"},
        {true, "exec", false, attotime::zero, "VBLANK interrupt references a nonexistent screen tag 'exec'\n"},
        {true, "screen", true, attotime::zero, "Timed interrupt handler specified with 0 period\n"},
        {true, "screen", false, usec(5), "No timer interrupt handler specified, but has a non-0 period given\n"},
        {true, "screen", true, usec(5), ""},
    };
    for (validity_case const &c : cases)
    {
        exec_machine m(
            [&c](machine_config &config, rig_state &root)
            {
                if (c.screen)
                    zelk::test::add_plain_screen(config, "screen");
                rig_cpu_device &cpu = *root.subdevice<rig_cpu_device>("cpu");
                cpu.set_vblank_int(device_interrupt_delegate(
                                       root, [](device_t &) {}, "vblank"),
                                   c.screen_tag);
                if (c.periodic_callback)
                    cpu.set_periodic_int(device_interrupt_delegate(
                                             root, [](device_t &) {}, "periodic"),
                                         c.period);
                else
                    cpu.set_periodic_int(device_interrupt_delegate(root), c.period);
            },
            false);
        validity_checker checker;
        zelk::test::output_capture capture;
        m.cpu().validity_check(checker);
        EXPECT_EQ(capture.errors(), c.expected);
    }
}

TEST(ExecuteInterface, VblankScreenThatIsNoScreenIsFatalAtReset)
{
    for (char const *tag : {"nothere", "exec"})
    {
        exec_machine m(
            [tag](machine_config &config, rig_state &root)
            {
                zelk::test::add_plain_screen(config, "screen");
                root.subdevice<rig_cpu_device>("cpu")->set_vblank_int(device_interrupt_delegate(
                                                                          root, [](device_t &) {}, "vblank"),
                                                                      tag);
            },
            false);
        m.machine.start_all_devices();
        try
        {
            m.machine.root().reset();
            ADD_FAILURE() << "no error for " << tag;
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(std::string(error.what()),
                      std::string("VBLANK interrupt references a nonexistent screen tag '") + tag + "'\n");
        }
    }
}

TEST(ExecuteInterface, StartRetriesDoNotAddTimersAndPostStartRegistersItsState)
{
    exec_machine m(
        [](machine_config &, rig_state &root) { root.subdevice<rig_exec_device>("exec")->m_defer_starts = 1; }, false);
    save_manager &save = m.machine.machine().save();
    m.machine.start_all_devices();
    // Two executing devices: a spin timer and 67 pulse timers each.
    EXPECT_EQ(m.scheduler().timers_allocated(), 1u + 2u * 68u);

    struct expected_item
    {
        char const *name;
        u32 size;
        u32 blocks;
        u32 stride;
    };
    expected_item const expected[] = {
        {"m_suspend", 4, 1, 0},
        {"m_nextsuspend", 4, 1, 0},
        {"m_eatcycles", 1, 1, 0},
        {"m_nexteatcycles", 1, 1, 0},
        {"m_trigger", 4, 1, 0},
        {"m_totalcycles", 8, 1, 0},
        {"m_localtime.attoseconds", 8, 1, 16},
        {"m_localtime.seconds", 4, 1, 16},
        {"m_input.m_stored_vector", 4, 67, u32(sizeof(device_execute_interface::device_input))},
        {"m_input.m_curvector", 4, 67, u32(sizeof(device_execute_interface::device_input))},
        {"m_input.m_curstate", 1, 67, u32(sizeof(device_execute_interface::device_input))},
    };
    std::vector<save_manager::state_entry const *> items;
    for (auto const &entry : save.entries())
    {
        if (entry->device() == &m.exec() && std::string(entry->name()).find("m_icount") == std::string::npos &&
            std::string(entry->name()).find("clock") == std::string::npos)
            items.push_back(entry.get());
    }
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        std::string const name = items[i]->name();
        EXPECT_NE(name.find(expected[i].name), std::string::npos) << name;
        EXPECT_EQ(items[i]->typesize(), expected[i].size) << name;
        EXPECT_EQ(items[i]->typecount(), 1u) << name;
        EXPECT_EQ(items[i]->blockcount(), expected[i].blocks) << name;
        EXPECT_EQ(items[i]->stride(), expected[i].stride) << name;
    }
    // The vectors of every line start from the device's defaults.
    m.exec().m_vector_base = 0x40;
    EXPECT_EQ(m.exec().input(3).m_stored_vector, 3);
    m.machine.root().reset();
    EXPECT_EQ(m.exec().input(3).m_stored_vector, 0x43);
    EXPECT_EQ(m.exec().input(3).m_curvector, 0x43);
}

TEST(ExecuteInterface, CounterNeverSetIsFatal)
{
    exec_machine m([](machine_config &, rig_state &root)
                   { root.subdevice<rig_cpu_device>("cpu")->set_without_counter(true); },
                   false);
    try
    {
        m.machine.start_all_devices();
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "m_icountptr never initialized!");
    }
}

TEST(ExecuteInterface, LocalTimeOfNeverAndARestoredBadLocalTime)
{
    exec_machine m;
    save_manager &save = m.machine.machine().save();
    s32 *seconds = nullptr;
    s64 *attoseconds = nullptr;
    for (auto const &entry : save.entries())
    {
        if (entry->device() != &m.cpu())
            continue;
        std::string const name = entry->name();
        if (name.find("m_localtime.seconds") != std::string::npos)
            seconds = static_cast<s32 *>(entry->data());
        if (name.find("m_localtime.attoseconds") != std::string::npos)
            attoseconds = static_cast<s64 *>(entry->data());
    }
    ASSERT_TRUE(seconds && attoseconds);

    attotime seen;
    bool once = false;
    m.cpu().m_script = {5};
    m.cpu().m_step_hook = [&]
    {
        if (!once)
        {
            once = true;
            *seconds = ATTOTIME_MAX_SECONDS;
            seen = m.cpu().local_time();
            *seconds = 0;
        }
    };
    m.machine.run_until(usec(10));
    EXPECT_TRUE(seen.is_never());

    zelk::test::output_capture capture;
    *attoseconds = -5;
    m.cpu().post_load();
    EXPECT_EQ(capture.warnings(), "Device ':cpu': invalid local time in saved state replaced\n");
    EXPECT_EQ(m.cpu().local_time(), usec(10));
}

TEST(ExecuteInterface, TotalCyclesAndLocalTimeAdvanceDuringARun)
{
    exec_machine m;
    m.cpu().m_script = {10, 20, 30};
    struct seen_step
    {
        u64 cycles;
        attotime local;
        attotime now;
    };
    std::vector<seen_step> seen;
    m.cpu().m_step_hook = [&]
    {
        if (seen.size() < 3)
            seen.push_back({m.cpu().total_cycles(), m.cpu().local_time(), m.scheduler().time()});
    };
    m.machine.run_until(usec(100));
    ASSERT_EQ(seen.size(), 3u);
    u64 const cycles[] = {10, 30, 60};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(seen[i].cycles, cycles[i]) << i;
        EXPECT_EQ(seen[i].local, usec(s64(cycles[i]))) << i;
        EXPECT_EQ(seen[i].now, seen[i].local) << i; // the scheduler's time is the running device's
    }
    EXPECT_EQ(m.cpu().total_cycles(), 100u);
}

// A timer of the running machine changes the clock; the device then runs from its realigned time.
TEST(ExecuteInterface, ClockChangeInARunningMachineRealignsToTheNextEdge)
{
    struct realign_case
    {
        bool sync;
        attotime next_run;
    };
    // 10 us at 3 MHz is 30 ticks: the next edge is tick 31, at 31 x (10^18 / 3,000,000) as.
    realign_case const cases[] = {{true, attotime(0, 31 * (ATTOSECONDS_PER_SECOND / 3'000'000))}, {false, usec(10)}};
    for (realign_case const &c : cases)
    {
        exec_machine m;
        emu_timer *const change = m.scheduler().timer_alloc(timer_expired_delegate(
            [&](s32)
            {
                EXPECT_EQ(m.exec().local_time(), usec(10));
                m.exec().set_unscaled_clock(3'000'000, c.sync);
                m.exec().m_runs.clear();
            },
            "clock_change"));
        change->adjust(attotime(0, 10'500'000'000'000));
        m.machine.run_until(usec(20));
        ASSERT_EQ(m.exec().cycles_per_second(), 3'000'000u);
        ASSERT_FALSE(m.exec().m_runs.empty());
        EXPECT_EQ(m.exec().m_runs.front(), c.next_run) << c.sync;
        // The other device kept its clock.
        EXPECT_EQ(m.cpu().total_cycles(), 20u);
    }
}

TEST(ExecuteInterface, InterruptHookRunsOnlyWithTheDebuggerEnabled)
{
    exec_machine m({}, true, [](emu_options &options) { options.set_value("debug", 1, 151); });
    ASSERT_NE(m.cpu().debug(), nullptr);
    m.cpu().debug()->go_interrupt(3);
    m.cpu().set_input_line(2, LINE_HOLD);
    m.cpu().set_input_line(3, LINE_HOLD);
    m.scheduler().timeslice();

    running_machine &machine = m.machine.machine();
    std::size_t const before = zelk::test::console_lines(machine).size();
    EXPECT_EQ(m.cpu().take_interrupt(2), 2);
    EXPECT_EQ(zelk::test::console_lines_since(machine, before), std::vector<std::string>{});
    EXPECT_EQ(m.cpu().take_interrupt(3), 3);
    EXPECT_EQ(zelk::test::console_lines_since(machine, before),
              std::vector<std::string>{"Stopped on interrupt (CPU ':cpu', IRQ 3)"});
    EXPECT_TRUE(machine.debugger().cpu().is_stopped());

    machine.debug_flags &= ~DEBUG_FLAG_ENABLED;
    m.cpu().take_interrupt(3);
    EXPECT_EQ(zelk::test::console_lines_since(machine, before).size(), 1u);
}

//-------------------------------------------------
// input lines
//-------------------------------------------------

TEST(InputLines, AssertThenClearReachTheCoreInOrderAtTheSynchronisationTime)
{
    exec_machine m;
    m.cpu().m_script = {100};
    bool once = false;
    m.cpu().m_step_hook = [&]
    {
        if (!once)
        {
            once = true;
            m.exec().set_input_line(3, LINE_ASSERT);
            m.exec().set_input_line(3, LINE_CLEAR);
            EXPECT_EQ(m.exec().input(3).queue_count(), 2);
        }
    };
    m.machine.run_until(usec(1000));
    EXPECT_EQ(m.exec().m_inputs,
              (std::vector<rig_input_event>{{3, LINE_ASSERT, usec(100)}, {3, LINE_CLEAR, usec(100)}}));
    EXPECT_EQ(m.exec().input(3).queue_count(), 0);
    EXPECT_EQ(m.exec().input(3).m_curstate, LINE_CLEAR);
}

TEST(InputLines, HeldLineStaysUntilAcknowledged)
{
    exec_machine m;
    m.cpu().set_input_line_and_vector(2, LINE_HOLD, 0x77);
    m.machine.run_until(usec(10));
    EXPECT_EQ(m.cpu().m_inputs, (std::vector<rig_input_event>{{2, LINE_ASSERT, attotime::zero}}));
    EXPECT_EQ(m.cpu().input_line_state(2), LINE_HOLD);
    m.machine.run_until(usec(20));
    EXPECT_EQ(m.cpu().m_inputs.size(), 1u);

    EXPECT_EQ(m.cpu().take_interrupt(2), 0x77);
    EXPECT_EQ(m.cpu().input_line_state(2), LINE_CLEAR);
    ASSERT_EQ(m.cpu().m_inputs.size(), 2u);
    EXPECT_EQ(m.cpu().m_inputs[1].state, LINE_CLEAR);
    EXPECT_EQ(m.cpu().input(2).queue_count(), 0);
    // An asserted line is not dropped by the acknowledge.
    m.cpu().set_input_line(2, LINE_ASSERT);
    m.machine.run_until(usec(30));
    EXPECT_EQ(m.cpu().take_interrupt(2), 2); // the stored vector: the line's default
    EXPECT_EQ(m.cpu().input_line_state(2), LINE_ASSERT);
}

TEST(InputLines, EventEncodingKeepsTwentyFourSignedVectorBits)
{
    exec_machine m;
    m.cpu().set_input_line_and_vector(4, LINE_ASSERT, 0x12345);
    EXPECT_EQ(u32(m.cpu().input(4).queued_event(0)), 0x01234501u);
    m.cpu().set_input_line_and_vector(5, LINE_ASSERT, -1);
    m.scheduler().timeslice();
    EXPECT_EQ(m.cpu().input_line_vector(4), 0x12345);
    EXPECT_EQ(m.cpu().input_line_vector(5), -1);
}

TEST(InputLines, ResetAndHaltLines)
{
    exec_machine m;
    ASSERT_EQ(m.cpu().m_resets.size(), 1u);
    m.cpu().set_input_line(LINE_RESET, LINE_ASSERT);
    m.machine.run_until(usec(10));
    EXPECT_TRUE(m.cpu().suspended(SUSPEND_REASON_RESET));
    EXPECT_EQ(m.cpu().total_cycles(), 10u); // eats cycles while held in reset
    m.cpu().set_input_line(LINE_RESET, LINE_CLEAR);
    m.machine.run_until(usec(20));
    EXPECT_FALSE(m.cpu().suspended());
    EXPECT_EQ(m.cpu().m_resets, (std::vector<attotime>{attotime::zero, usec(10)}));
    m.cpu().set_input_line(LINE_RESET, LINE_CLEAR);
    m.machine.run_until(usec(30));
    EXPECT_EQ(m.cpu().m_resets.size(), 2u);

    m.cpu().set_input_line(LINE_HALT, LINE_ASSERT);
    m.cpu().set_input_line(LINE_HALT, LINE_ASSERT);
    m.machine.run_until(usec(40));
    EXPECT_TRUE(m.cpu().suspended(SUSPEND_REASON_HALT));
    m.cpu().set_input_line(LINE_HALT, LINE_CLEAR);
    m.machine.run_until(usec(50));
    EXPECT_FALSE(m.cpu().suspended());
    EXPECT_TRUE(m.cpu().m_inputs.empty()); // neither line reaches the core
}

TEST(InputLines, ZeroWidthPulses)
{
    exec_machine m;
    m.cpu().m_script = {25};
    bool once = false;
    m.cpu().m_step_hook = [&]
    {
        if (!once)
        {
            once = true;
            m.exec().pulse_input_line(LINE_RESET, attotime::zero);
        }
    };
    m.machine.run_until(usec(100));
    EXPECT_EQ(m.exec().m_resets, (std::vector<attotime>{attotime::zero, usec(25)}));
    EXPECT_FALSE(m.exec().suspended());

    try
    {
        m.cpu().pulse_input_line(LINE_NMI, attotime::zero);
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "device ':cpu': zero-width pulse is not allowed for input line 64\n");
    }

    m.cpu().m_edge_triggered.set(1);
    m.cpu().pulse_input_line(1, attotime::zero);
    m.machine.run_until(usec(110));
    EXPECT_EQ(m.cpu().m_inputs,
              (std::vector<rig_input_event>{{1, LINE_ASSERT, usec(100)}, {1, LINE_CLEAR, usec(100)}}));

    // A pulse with a width ends that long after it started.
    m.cpu().m_inputs.clear();
    m.cpu().pulse_input_line(0, usec(7));
    m.machine.run_until(usec(130));
    EXPECT_EQ(m.cpu().m_inputs,
              (std::vector<rig_input_event>{{0, LINE_ASSERT, usec(110)}, {0, LINE_CLEAR, usec(117)}}));
}

TEST(InputLines, OverflowAndUnknownStateAreLogged)
{
    exec_machine m;
    for (int i = 0; i < 33; ++i)
        m.cpu().set_input_line(6, (i & 1) ? LINE_CLEAR : LINE_ASSERT);
    EXPECT_EQ(m.machine.log(),
              (std::vector<std::string>{"[:cpu] Exceeded pending input line event queue on device ':cpu'!\n"}));
    EXPECT_EQ(m.cpu().input(6).queue_count(), 1);
    EXPECT_EQ(m.cpu().m_inputs.size(), 32u);
    m.scheduler().timeslice();
    EXPECT_EQ(m.cpu().m_inputs.size(), 33u);

    m.machine.clear_log();
    m.cpu().set_input_line(6, 9);
    m.scheduler().timeslice();
    EXPECT_EQ(m.machine.log(),
              (std::vector<std::string>{"[:cpu] empty_event_queue device ':cpu', line 6, unknown state 9\n"}));
    EXPECT_EQ(m.cpu().m_inputs.size(), 33u);
}

// A core that queues on the line it is being told about, past a full queue: the forced emptying
// applies only what is still pending, so every event reaches the core once and in order.
TEST(InputLines, CoreQueueingPastAFullQueueDuringTheEmptyingSeesEachEventOnce)
{
    exec_machine m;
    std::vector<int> vectors;
    bool queued = false;
    m.cpu().m_input_hook = [&](int line, int)
    {
        vectors.push_back(m.cpu().input_line_vector(line));
        if (!queued)
        {
            queued = true;
            for (int i = 0; i < 40; ++i)
                m.cpu().set_input_line_and_vector(6, (i & 1) ? LINE_CLEAR : LINE_ASSERT, 100 + i);
        }
    };
    m.cpu().set_input_line_and_vector(6, LINE_ASSERT, 50);
    m.machine.run_until(usec(10));

    std::vector<int> expected = {50};
    for (int i = 0; i < 40; ++i)
        expected.push_back(100 + i);
    EXPECT_EQ(vectors, expected);
    EXPECT_EQ(m.machine.log(),
              (std::vector<std::string>{"[:cpu] Exceeded pending input line event queue on device ':cpu'!\n"}));
    EXPECT_EQ(m.cpu().input(6).queue_count(), 0);
    EXPECT_EQ(m.cpu().input_line_state(6), LINE_CLEAR);
    for (rig_input_event const &event : m.cpu().m_inputs)
        EXPECT_EQ(event.time, attotime::zero);
}

TEST(InputLines, NewPulseMovesThePendingEnd)
{
    exec_machine m;
    m.exec().pulse_input_line(0, usec(10));
    m.machine.run_until(usec(5));
    m.exec().pulse_input_line(0, usec(10));
    m.machine.run_until(usec(30));
    EXPECT_EQ(m.exec().m_inputs,
              (std::vector<rig_input_event>{
                  {0, LINE_ASSERT, attotime::zero}, {0, LINE_ASSERT, usec(5)}, {0, LINE_CLEAR, usec(15)}}));
}

TEST(InputLines, AcknowledgeCallbackSuppliesTheVector)
{
    std::vector<int> asked;
    exec_machine m(
        [&](machine_config &, rig_state &root)
        {
            root.subdevice<rig_cpu_device>("cpu")->set_irq_acknowledge_callback(device_irq_acknowledge_delegate(
                root,
                [&](device_t &device, int line)
                {
                    asked.push_back(line);
                    return device.tag()[1] == 'c' ? 0x1000 + line : -1;
                },
                "ack"));
        });
    m.cpu().set_input_line(5, LINE_HOLD);
    m.scheduler().timeslice();
    EXPECT_EQ(m.cpu().take_interrupt(5), 0x1005);
    EXPECT_EQ(asked, (std::vector<int>{5}));
    EXPECT_EQ(m.cpu().input_line_state(5), LINE_CLEAR);
    EXPECT_EQ(device_execute_interface::standard_irq_callback_member(m.cpu(), 7), 0x1007);
}

TEST(InputLines, LinesOutsideTheRangeAreFatalOnEveryEntryPoint)
{
    exec_machine m;
    std::vector<std::function<void()>> const calls = {
        [&] { m.cpu().set_input_line(67, LINE_ASSERT); },
        [&] { m.cpu().set_input_line(-1, LINE_ASSERT); },
        [&] { m.cpu().set_input_line_and_vector(100, LINE_ASSERT, 0); },
        [&] { m.cpu().pulse_input_line(67, usec(1)); },
        [&] { m.cpu().standard_irq_callback(-3); },
    };
    char const *const texts[] = {
        "device ':cpu': input line 67 does not exist\n", "device ':cpu': input line -1 does not exist\n",
        "device ':cpu': input line 100 does not exist\n", "device ':cpu': input line 67 does not exist\n",
        "device ':cpu': input line -3 does not exist\n"};
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        try
        {
            calls[i]();
            ADD_FAILURE() << "no error for call " << i;
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_STREQ(error.what(), texts[i]);
        }
    }
}

TEST(InputLines, DriverInterruptFunctions)
{
    exec_machine m;
    driver_device &driver = dynamic_cast<driver_device &>(m.machine.root());
    driver.irq2_line_hold(m.cpu());
    driver.irq7_line_assert(m.cpu());
    m.scheduler().timeslice();
    EXPECT_EQ(m.cpu().input_line_state(2), LINE_HOLD);
    EXPECT_EQ(m.cpu().input_line_state(7), LINE_ASSERT);
    EXPECT_EQ(m.cpu().take_interrupt(2), 2);
    EXPECT_EQ(m.cpu().input_line_state(2), LINE_CLEAR);

    EXPECT_THROW(driver.nmi_line_pulse(m.cpu()), emu_fatalerror);
    // On a core whose NMI is edge-triggered, the pulse is an assert and a clear at one time.
    m.cpu().m_edge_triggered.set(LINE_NMI);
    m.cpu().m_inputs.clear();
    m.machine.run_until(usec(3));
    driver.nmi_line_pulse(m.cpu());
    m.machine.run_until(usec(6));
    EXPECT_EQ(m.cpu().m_inputs,
              (std::vector<rig_input_event>{{LINE_NMI, LINE_ASSERT, usec(3)}, {LINE_NMI, LINE_CLEAR, usec(3)}}));
    m.cpu().m_inputs.clear();
    driver.nmi_line_assert(m.cpu());
    m.scheduler().timeslice();
    EXPECT_EQ(m.cpu().m_inputs.back().line, LINE_NMI);
    EXPECT_THROW(driver.irq0_line_hold(m.machine.root()), emu_fatalerror);
}

} // namespace

namespace
{

// Python's exact integers judge the divisor, its shift and the realigned local time.
TEST(ExecuteInterface, RatesAndRealignmentAgreeWithExactArithmetic)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    exec_machine m;
    s32 *seconds = nullptr;
    s64 *attoseconds = nullptr;
    for (auto const &entry : m.machine.machine().save().entries())
    {
        if (entry->device() != &m.exec())
            continue;
        std::string const name = entry->name();
        if (name.find("m_localtime.seconds") != std::string::npos)
            seconds = static_cast<s32 *>(entry->data());
        if (name.find("m_localtime.attoseconds") != std::string::npos)
            attoseconds = static_cast<s64 *>(entry->data());
    }
    ASSERT_TRUE(seconds && attoseconds);

    std::mt19937_64 random(7);
    std::string lines;
    for (int i = 0; i < 10'000; ++i)
    {
        u32 const clock = u32(random() % ((i % 2) ? 100'000'000 : 50'000)) + 1;
        s32 const secs = s32(random() % 100'000);
        s64 const attos = s64(random() % u64(ATTOSECONDS_PER_SECOND));
        *seconds = secs;
        *attoseconds = attos;
        m.exec().set_unscaled_clock(clock, true);
        attotime const local = m.exec().local_time();
        lines += std::to_string(clock) + " " + std::to_string(secs) + " " + std::to_string(attos) + " " +
                 std::to_string(m.exec().divshift()) + " " + std::to_string(m.exec().divisor()) + " " +
                 std::to_string(local.seconds()) + " " + std::to_string(local.attoseconds()) + "\n";
    }
    zelk::test::temp_folder folder;
    std::string const data = (folder.path() / "rates.txt").string();
    std::string const script = (folder.path() / "judge.py").string();
    zelk::test::write_file(data, lines);
    zelk::test::write_file(script, R"(import sys
E = 10**18
bad = 0
for line in open(sys.argv[1]):
    c, s, a, shift, div, ls, la = map(int, line.split())
    per = E // c
    sh = 0
    while (per >> sh) >= 2**31:
        sh += 1
    ticks = s * c + (a * c) // E + 1
    want = (ticks // c, (ticks % c) * (E // c))
    if (sh, per >> sh) != (shift, div) or want != (ls, la):
        bad += 1
        if bad < 5:
            print(line.strip(), sh, per >> sh, want)
print("bad", bad)
)");
    zelk::test::command_result const result =
        zelk::test::run_command(std::string(ZELK_PYTHON3) + " " + script + " " + data);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "bad 0\n");
}

} // namespace
