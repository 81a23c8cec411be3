// Suspend, resume, trigger and abort_timeslice allocate nothing, as counted by the operator new
// linked into this program.
#include "emu/diexec.h"

#include "emu/machine.h"
#include "emu/schedule.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_exec_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

TEST(ExecuteAllocations, CounterSeesAnAllocation)
{
    allocation_counter count;
    // Through a volatile pointer: the compiler may drop a new/delete pair it can see whole.
    int *volatile block = new int(5);
    long const seen = long(count.value());
    delete block;
    EXPECT_EQ(seen, 1);
}

TEST(ExecuteAllocations, SuspendResumeTriggerAndAbortAllocateNothing)
{
    rig_configuration config(
        [](machine_config &config, rig_state &)
        {
            config.device_add("cpu", RIG_CPU, 1'000'000);
            config.device_add("exec", RIG_EXEC, 1'000'000);
        });
    test_machine m(driver_rigplain);
    m.start_and_reset();
    rig_cpu_device &cpu = m.device<rig_cpu_device>("cpu");
    rig_exec_device &exec = m.device<rig_exec_device>("exec");
    m.run_until(attotime::from_usec(10));

    // On devices that are not running.
    long idle = -1;
    {
        allocation_counter count;
        for (int i = 0; i < 100; ++i)
        {
            exec.suspend(SUSPEND_REASON_HALT, true);
            exec.resume(SUSPEND_REASON_HALT);
            exec.suspend_until_trigger(77, true);
            exec.trigger(77);
            cpu.trigger(78);
            exec.abort_timeslice();
        }
        idle = count.value();
    }
    EXPECT_EQ(idle, 0);

    // From inside the processor's own run, where each call stops the run.
    long running = -1;
    bool ran = false;
    cpu.m_script = {1};
    cpu.m_step_hook = [&]
    {
        if (ran)
            return;
        ran = true;
        allocation_counter count;
        cpu.trigger(79);
        exec.suspend(SUSPEND_REASON_HALT, true);
        exec.resume(SUSPEND_REASON_HALT);
        cpu.suspend(SUSPEND_REASON_SPIN, true);
        cpu.resume(SUSPEND_REASON_SPIN);
        cpu.abort_timeslice();
        running = count.value();
    };
    m.run_until(attotime::from_usec(20));
    ASSERT_TRUE(ran);
    EXPECT_EQ(running, 0);
}

} // namespace
