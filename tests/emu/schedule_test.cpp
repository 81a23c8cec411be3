// The scheduler and its timers, on a real machine and the rig's executing devices.
#include "schedule.h"

#include "diexec.h"
#include "machine.h"

#include "rigcpu.h"
#include "testmachine.h"
#include "testsystems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_exec_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace {

constexpr attotime msec(s64 ms)
{
    return attotime::from_msec(ms);
}

// A machine of the rig system with what the configuration function adds.
struct scheduler_machine
{
    explicit scheduler_machine(rig_state::configure_function configure = {})
        : config(configure ? std::move(configure) : [](machine_config &, rig_state &) {}), machine(driver_rigplain)
    {
        machine.start_and_reset();
    }

    device_scheduler &scheduler() { return machine.machine().scheduler(); }

    // A permanent timer whose firings land in fired, with their times.
    emu_timer *logging_timer(std::string name)
    {
        return scheduler().timer_alloc(timer_expired_delegate(
                [this, name](s32 param) {
                    fired.push_back(name + ":" + std::to_string(param));
                    times.push_back(scheduler().time());
                },
                "test_timer"));
    }

    rig_configuration config;
    test_machine machine;
    std::vector<std::string> fired;
    std::vector<attotime> times;
};

TEST(DeviceScheduler, WithoutExecutingDevicesTimeStillAdvancesAndTimersFireInTimeOrder)
{
    scheduler_machine m;
    emu_timer *const late = m.logging_timer("late");
    emu_timer *const early = m.logging_timer("early");
    emu_timer *const tie = m.logging_timer("tie");
    EXPECT_FALSE(late->enabled());
    EXPECT_TRUE(late->expire().is_never());

    late->adjust(msec(30), 1);
    early->adjust(msec(10), 2);
    tie->adjust(msec(30), 3); // same expiry as late: fires after it
    EXPECT_EQ(m.scheduler().first_timer(), early);

    m.machine.run_until(msec(50));
    EXPECT_EQ(m.fired, (std::vector<std::string>{"early:2", "late:1", "tie:3"}));
    EXPECT_EQ(m.times, (std::vector<attotime>{msec(10), msec(30), msec(30)}));
    EXPECT_EQ(m.scheduler().basetime(), msec(50));
    // One-shots end disabled, and off the active list.
    EXPECT_FALSE(late->enabled());
    EXPECT_TRUE(late->expire().is_never());
}

// Nothing armed: each call runs the devices one quantum and returns, instead of running forever.
TEST(DeviceScheduler, TimesliceWithoutTimersReturnsAfterOneQuantum)
{
    // Two devices, so that the finest interleave does not stretch the quantum to a second.
    scheduler_machine m([](machine_config &config, rig_state &) {
        config.device_add("cpu", RIG_CPU, 1'000'000);
        config.device_add("exec", RIG_EXEC, 1'000'000);
    });
    rig_cpu_device &cpu = m.machine.device<rig_cpu_device>("cpu");
    ASSERT_TRUE(m.scheduler().first_timer()->expire().is_never());
    // A quantum of 1/60 s holds 16,666 whole cycles; the slice ends where they end.
    m.scheduler().timeslice();
    EXPECT_EQ(m.scheduler().basetime(), attotime::from_usec(16'666));
    EXPECT_EQ(cpu.total_cycles(), 16'666u);
    m.scheduler().timeslice();
    EXPECT_EQ(m.scheduler().basetime(), attotime::from_usec(33'332));
    EXPECT_EQ(cpu.total_cycles(), 33'332u);
}

TEST(DeviceScheduler, PeriodicTimerFiresEveryPeriodFromItsFirstExpiry)
{
    scheduler_machine m;
    emu_timer *const timer = m.logging_timer("p");
    timer->adjust(msec(250), 7, msec(100));
    m.machine.run_until(msec(460));
    EXPECT_EQ(m.times, (std::vector<attotime>{msec(250), msec(350), msec(450)}));
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(timer->start(), msec(450));
    EXPECT_EQ(timer->expire(), msec(550));
    EXPECT_EQ(timer->elapsed(), msec(10));
    EXPECT_EQ(timer->remaining(), msec(90));
}

TEST(DeviceScheduler, OneShotReArmedInItsCallbackStaysArmed)
{
    scheduler_machine m;
    emu_timer *timer = nullptr;
    int calls = 0;
    timer = m.scheduler().timer_alloc(timer_expired_delegate(
            [&](s32) {
                if (++calls == 1)
                    timer->adjust(msec(5));
            },
            "rearm"));
    timer->adjust(msec(10));
    m.machine.run_until(msec(12));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(timer->expire(), msec(15));
    m.machine.run_until(msec(40));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(timer->enabled());
}

TEST(DeviceScheduler, AdjustEdgeCases)
{
    scheduler_machine m;
    m.machine.run_until(msec(20));

    // A negative delay counts as zero: the timer fires at the current time.
    emu_timer *const negative = m.logging_timer("neg");
    negative->adjust(attotime(-1, 0));
    EXPECT_EQ(negative->expire(), msec(20));
    m.scheduler().timeslice();
    EXPECT_EQ(m.times, (std::vector<attotime>{msec(20)}));

    // A delay that passes the largest time saturates to "never": armed, but never due.
    emu_timer *const far = m.logging_timer("far");
    far->adjust(attotime(ATTOTIME_MAX_SECONDS - 1, ATTOSECONDS_PER_SECOND - 1));
    EXPECT_TRUE(far->enabled());
    EXPECT_TRUE(far->expire().is_never());
    EXPECT_TRUE(far->remaining().is_never());
    EXPECT_NE(m.scheduler().first_timer(), far);

    // Re-adjusting replaces the schedule; enable(false) keeps the expiry but takes it off the list.
    emu_timer *const moved = m.logging_timer("moved");
    moved->adjust(msec(5), 0, msec(1));
    moved->adjust(msec(8), 4);
    EXPECT_TRUE(moved->period().is_never());
    EXPECT_TRUE(moved->enable(false));
    EXPECT_EQ(moved->expire(), msec(28));
    m.machine.run_until(msec(40));
    EXPECT_EQ(m.fired, (std::vector<std::string>{"neg:0"}));

    // Enabled again after it would have fired: due at once, with its old expiry.
    EXPECT_FALSE(moved->enable(true));
    m.scheduler().timeslice();
    EXPECT_EQ(m.fired, (std::vector<std::string>{"neg:0", "moved:4"}));
    EXPECT_EQ(m.times.back(), msec(28));
}

TEST(DeviceScheduler, SynchronizeStopsTheExecutingDeviceAndHoldsBackTheOnesAfterIt)
{
    rig_cpu_device *first = nullptr;
    rig_exec_device *second = nullptr;
    scheduler_machine m([](machine_config &config, rig_state &) {
        config.device_add("first", RIG_CPU, 1'000'000);
        config.device_add("second", RIG_EXEC, 1'000'000);
    });
    first = &m.machine.device<rig_cpu_device>("first");
    second = &m.machine.device<rig_exec_device>("second");

    std::vector<attotime> sync_times;
    // After 100 cycles of its first run, the first device asks for a synchronisation.
    first->m_script = {100};
    bool synchronized = false;
    first->m_step_hook = [&] {
        if (synchronized)
            return;
        synchronized = true;
        m.scheduler().synchronize(
                timer_expired_delegate([&](s32) { sync_times.push_back(m.scheduler().time()); }, "sync"));
    };
    m.scheduler().timeslice();
    EXPECT_EQ(first->total_cycles(), 100u);
    EXPECT_EQ(first->local_time(), attotime::from_usec(100));
    // The second device ran only to the synchronisation time, and the callback ran there.
    EXPECT_EQ(second->local_time(), attotime::from_usec(100));
    EXPECT_EQ(sync_times, (std::vector<attotime>{attotime::from_usec(100)}));
    EXPECT_EQ(m.scheduler().basetime(), attotime::from_usec(100));
}

TEST(DeviceScheduler, PerfectInterleaveIsTheSecondSmallestMinimumQuantum)
{
    struct quantum_case
    {
        u32 first_clock;
        u32 second_clock;
        attoseconds_t expected;
    };
    for (quantum_case const &c : {quantum_case{100'000'000, 50'000'000, 20 * ATTOSECONDS_PER_NANOSECOND},
                                  quantum_case{100'000'000, 100'000'000, 10 * ATTOSECONDS_PER_NANOSECOND},
                                  quantum_case{100'000'000, 0, ATTOSECONDS_PER_SECOND - 1}})
    {
        scheduler_machine m([c](machine_config &config, rig_state &) {
            config.device_add("first", RIG_CPU, c.first_clock);
            config.device_add("second", RIG_EXEC, c.second_clock);
        });
        m.scheduler().compute_perfect_interleave();
        EXPECT_EQ(m.scheduler().quantum_minimum(), c.expected) << c.first_clock << " " << c.second_clock;
    }
}

TEST(DeviceScheduler, QuantumIsTheConfiguredMaximumBoundedByThePerfectQuantumDevice)
{
    auto two_devices = [](machine_config &config, rig_state &) {
        config.device_add("cpu", RIG_CPU, 1'000'000);
        config.device_add("other", RIG_EXEC, 1'000'000);
    };
    scheduler_machine plain(two_devices);
    EXPECT_EQ(plain.scheduler().quantum(), 16'666'666'666'666'666);
    // The first run ends at the last whole cycle of the first quantum.
    plain.machine.run_until(msec(50));
    rig_cpu_device const &cpu = plain.machine.device<rig_cpu_device>("cpu");
    EXPECT_EQ(cpu.total_cycles(), 50'000u);
    ASSERT_GE(cpu.m_runs.size(), 3u);
    EXPECT_EQ(cpu.m_runs[1], attotime::from_usec(16'666));

    scheduler_machine perfect([two_devices](machine_config &config, rig_state &root) {
        two_devices(config, root);
        config.set_perfect_quantum(root, "cpu");
    });
    EXPECT_EQ(perfect.scheduler().quantum(), ATTOSECONDS_PER_MICROSECOND);
    perfect.machine.run_until(attotime::from_usec(5));
    EXPECT_EQ(perfect.machine.device<rig_cpu_device>("cpu").total_cycles(), 5u);
    EXPECT_EQ(perfect.machine.device<rig_cpu_device>("cpu").m_runs_count, 5);

    // A device alone has nobody to interleave with: the quantum is as long as can be.
    scheduler_machine alone([](machine_config &config, rig_state &) { config.device_add("cpu", RIG_CPU, 1'000'000); });
    EXPECT_EQ(alone.scheduler().quantum(), ATTOSECONDS_PER_SECOND - 1);
}

} // namespace
