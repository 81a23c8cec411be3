// The scheduler and its timers, on a real machine and the rig's executing devices.
#include "emu/schedule.h"

#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/diexec.h"
#include "emu/machine.h"

#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_exec_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

constexpr attotime msec(s64 ms)
{
    return attotime::from_msec(ms);
}

// A machine of the rig system with what the configuration function adds.
struct scheduler_machine
{
    explicit scheduler_machine(rig_state::configure_function configure = {},
                               std::function<void(emu_options &)> const &setup = {})
        : config(configure ? std::move(configure) : [](machine_config &, rig_state &) {}),
          machine(driver_rigplain, setup, test_machine::sound::WITHOUT)
    {
        machine.start_and_reset();
    }

    device_scheduler &scheduler() { return machine.machine().scheduler(); }

    // A permanent timer whose firings land in fired, with their times.
    emu_timer *logging_timer(std::string name)
    {
        return scheduler().timer_alloc(timer_expired_delegate(
            [this, name](s32 param)
            {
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
    scheduler_machine m(
        [](machine_config &config, rig_state &)
        {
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
        [&](s32)
        {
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

    // A one-shot of period zero that fired ends disabled with its old expiry; enabled again it
    // fires once more at the end of the next slice, at that past time.
    emu_timer *const once = m.logging_timer("once");
    once->adjust(msec(5), 6, attotime::zero);
    m.machine.run_until(msec(50));
    EXPECT_EQ(m.fired.back(), "once:6");
    EXPECT_FALSE(once->enabled());
    EXPECT_EQ(once->expire(), msec(45));
    m.machine.run_until(msec(60));
    EXPECT_EQ(m.fired.back(), "once:6");
    EXPECT_EQ(m.fired.size(), 3u) << "a fired one-shot stays quiet";
    EXPECT_FALSE(once->enable(true));
    EXPECT_EQ(m.scheduler().first_timer(), once);
    m.scheduler().timeslice();
    EXPECT_EQ(m.fired, (std::vector<std::string>{"neg:0", "moved:4", "once:6", "once:6"}));
    EXPECT_EQ(m.times.back(), msec(45));
    EXPECT_FALSE(once->enabled());
}

TEST(DeviceScheduler, SynchronizeStopsTheExecutingDeviceAndHoldsBackTheOnesAfterIt)
{
    rig_cpu_device *first = nullptr;
    rig_exec_device *second = nullptr;
    scheduler_machine m(
        [](machine_config &config, rig_state &)
        {
            config.device_add("before", RIG_EXEC, 1'000'000);
            config.device_add("first", RIG_CPU, 1'000'000);
            config.device_add("second", RIG_EXEC, 1'000'000);
        });
    rig_exec_device &before = m.machine.device<rig_exec_device>("before");
    first = &m.machine.device<rig_cpu_device>("first");
    second = &m.machine.device<rig_exec_device>("second");

    std::vector<attotime> sync_times;
    // After 100 cycles of its first run, the first device asks for a synchronisation.
    first->m_script = {100};
    bool synchronized = false;
    first->m_step_hook = [&]
    {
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
    // The device before it had already run the whole quantum, and keeps that later time.
    EXPECT_EQ(before.local_time(), attotime::from_usec(16'666));
    EXPECT_EQ(before.total_cycles(), 16'666u);

    // The next slice, up to a quantum after the new base time, gives it only the difference.
    m.scheduler().timeslice();
    EXPECT_EQ(m.scheduler().basetime(), attotime::from_usec(100 + 16'666));
    EXPECT_EQ(before.total_cycles(), 16'766u);
    EXPECT_EQ(second->local_time(), attotime::from_usec(100 + 16'666));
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
        scheduler_machine m(
            [c](machine_config &config, rig_state &)
            {
                config.device_add("first", RIG_CPU, c.first_clock);
                config.device_add("second", RIG_EXEC, c.second_clock);
            });
        m.scheduler().compute_perfect_interleave();
        EXPECT_EQ(m.scheduler().quantum_minimum(), c.expected) << c.first_clock << " " << c.second_clock;
    }
}

TEST(DeviceScheduler, QuantumIsTheConfiguredMaximumBoundedByThePerfectQuantumDevice)
{
    auto two_devices = [](machine_config &config, rig_state &)
    {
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

    scheduler_machine perfect(
        [two_devices](machine_config &config, rig_state &root)
        {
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

// The registered state entry of that name, or null.
save_manager::state_entry const *find_entry(running_machine &machine, std::string const &name)
{
    for (auto const &entry : machine.save().entries())
        if (entry->name() == name)
            return entry.get();
    return nullptr;
}

void two_clocked_devices(machine_config &config, rig_state &)
{
    config.device_add("cpu", RIG_CPU, 1'000'000);
    config.device_add("exec", RIG_EXEC, 1'000'000);
}

TEST(DeviceScheduler, QuantumSlotsMergeEqualRequestsAndLapseOnlyAtTheStartOfASlice)
{
    scheduler_machine m(two_clocked_devices);
    device_scheduler &sched = m.scheduler();
    ASSERT_EQ(sched.quantum_minimum(), ATTOSECONDS_PER_MICROSECOND);
    ASSERT_EQ(sched.quantum_slots(), 1u);
    ASSERT_EQ(sched.quantum(), 16'666'666'666'666'666);

    // The finest interleave, asked for twice: one slot, lasting to the later end.
    sched.perfect_quantum(msec(2));
    sched.perfect_quantum(msec(5));
    EXPECT_EQ(sched.quantum_slots(), 2u);
    EXPECT_EQ(sched.quantum(), ATTOSECONDS_PER_MICROSECOND);
    m.machine.run_until(msec(3));
    rig_cpu_device const &cpu = m.machine.device<rig_cpu_device>("cpu");
    EXPECT_EQ(cpu.m_runs_count, 3000) << "one cycle per slice";

    // Slots stay ordered by the quantum they ask for; the finest is in force.
    sched.add_quantum(attotime::from_usec(100), msec(1));
    sched.add_quantum(attotime::from_usec(50), msec(1));
    EXPECT_EQ(sched.quantum_slots(), 4u);
    EXPECT_EQ(sched.quantum(), ATTOSECONDS_PER_MICROSECOND);

    // At its end the perfect slot is still listed; the next slice prunes it and the two short
    // ones, which lapsed at 4 ms.
    m.machine.run_until(msec(5));
    EXPECT_EQ(sched.quantum_slots(), 4u);
    sched.timeslice();
    EXPECT_EQ(sched.quantum_slots(), 1u);
    EXPECT_EQ(sched.quantum(), 16'666'666'666'666'666);

    // Lapsed slots are reused, not made anew.
    std::size_t const made = sched.quantum_slots_allocated();
    sched.perfect_quantum(msec(1));
    sched.add_quantum(attotime::from_usec(7), msec(1));
    EXPECT_EQ(sched.quantum_slots_allocated(), made);
    EXPECT_EQ(sched.quantum(), ATTOSECONDS_PER_MICROSECOND);
}

TEST(DeviceScheduler, CanSaveRefusesPendingAnonymousTimersAndDumpsTheLists)
{
    scheduler_machine m;
    device_scheduler &sched = m.scheduler();
    m.machine.clear_log();
    EXPECT_TRUE(sched.can_save());
    EXPECT_TRUE(m.machine.log().empty());

    sched.timer_set(msec(10), timer_expired_delegate([](s32) {}, "anon"), 5);
    EXPECT_FALSE(sched.can_save());

    // The anonymous timer, then the list's own never timer; nothing else exists yet.
    std::vector<std::string> const &log = m.machine.log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Failed save state attempt due to anonymous timers:\n");
    EXPECT_EQ(log[1], "=============================================\n");
    EXPECT_EQ(log[2], "Timer Dump: Time =     0.000000000\n");
    char address[32];
    void const *anon = nullptr;
    std::sscanf(log[3].c_str(), "%p:", &anon);
    std::snprintf(address, sizeof(address), "%p", anon);
    EXPECT_EQ(log[3],
              std::string(address) +
                  ": en=1 temp=1 exp=    0.010000000 start=    0.000000000 per=      (never)   param=5 cb=anon\n");
    EXPECT_NE(
        log[4].find(": en=0 temp=1 exp=      (never)   start=    0.000000000 per=      (never)   param=0 cb=NULL\n"),
        std::string::npos)
        << log[4];
    EXPECT_EQ(log[5], log[1]);

    m.machine.run_until(msec(10));
    m.machine.clear_log();
    EXPECT_TRUE(sched.can_save()) << "fired and gone";
    EXPECT_TRUE(m.machine.log().empty());
}

TEST(DeviceScheduler, TimersRegisterTheirStateUnderTheirCallbackNames)
{
    scheduler_machine m;
    running_machine &machine = m.machine.machine();

    // The base time: a machine-level item.
    save_manager::state_entry const *const basetime = find_entry(machine, "global/0/m_basetime.attoseconds");
    ASSERT_NE(basetime, nullptr);
    EXPECT_EQ(basetime->device(), nullptr);
    EXPECT_EQ(basetime->tag(), "");
    EXPECT_EQ(basetime->data(), &m.scheduler().basetime().m_attoseconds);
    EXPECT_NE(find_entry(machine, "global/0/m_basetime.seconds"), nullptr);

    // Twelve of one name, some armed between allocations: indices 0 to B in order.
    std::vector<emu_timer *> same;
    for (int i = 0; i < 12; ++i)
    {
        same.push_back(m.scheduler().timer_alloc(timer_expired_delegate([](s32) {}, "same")));
        if (i % 3 == 0)
            same.back()->adjust(msec(10 + i));
    }
    for (int i = 0; i < 12; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "timer/same/%X/m_param", i);
        save_manager::state_entry const *const entry = find_entry(machine, name);
        ASSERT_NE(entry, nullptr) << name;
        s32 const value = 7 * i + 1;
        std::memcpy(entry->data(), &value, sizeof(value));
        EXPECT_EQ(same[std::size_t(i)]->param(), value) << name;
    }

    // Every item of one timer, with its layout; an unnamed one and a temporary one.
    struct item
    {
        char const *name;
        u8 size;
    };
    for (item const &it : {item{"m_param", 4}, item{"m_enabled", 1}, item{"m_period.attoseconds", 8},
                           item{"m_period.seconds", 4}, item{"m_start.attoseconds", 8}, item{"m_start.seconds", 4},
                           item{"m_expire.attoseconds", 8}, item{"m_expire.seconds", 4}})
    {
        save_manager::state_entry const *const entry = find_entry(machine, std::string("timer/same/0/") + it.name);
        ASSERT_NE(entry, nullptr) << it.name;
        EXPECT_EQ(entry->typesize(), it.size) << it.name;
        EXPECT_EQ(entry->module(), "timer");
    }
    int const before = machine.save().registration_count();
    m.scheduler().timer_alloc(timer_expired_delegate());
    EXPECT_NE(find_entry(machine, "timer/unnamed/0/m_param"), nullptr);
    m.scheduler().timer_alloc(timer_expired_delegate([](s32) {}, "unnamed"));
    EXPECT_NE(find_entry(machine, "timer/unnamed/1/m_param"), nullptr) << "no duplicate of the unnamed one";
    m.scheduler().timer_set(msec(1), timer_expired_delegate([](s32) {}, "anon"));
    EXPECT_EQ(machine.save().registration_count(), before + 16);
}

TEST(DeviceScheduler, PostloadDropsAnonymousTimersAndSortsTheLoadedOnes)
{
    scheduler_machine m;
    running_machine &machine = m.machine.machine();
    emu_timer *const a = m.logging_timer("a");
    emu_timer *const b = m.logging_timer("b");
    emu_timer *const c = m.logging_timer("c");
    a->adjust(msec(10), 1);
    b->adjust(msec(20), 2);
    c->enable(false);
    bool anonymous_ran = false;
    m.scheduler().timer_set(msec(5), timer_expired_delegate([&](s32) { anonymous_ran = true; }, "anon"));
    std::size_t const made = m.scheduler().timers_allocated();

    // A load writes every saved field, as the state had them: a late, b early, c enabled
    // (from a byte that is not a valid flag) with a time out of range.
    auto load = [&](char const *name, auto value)
    {
        save_manager::state_entry const *const entry = find_entry(machine, name);
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_EQ(entry->typesize(), sizeof(value)) << name;
        std::memcpy(entry->data(), &value, sizeof(value));
    };
    load("timer/test_timer/0/m_expire.attoseconds", s64(0));
    load("timer/test_timer/0/m_expire.seconds", s32(3));
    load("timer/test_timer/1/m_expire.attoseconds", s64(30 * ATTOSECONDS_PER_MILLISECOND));
    load("timer/test_timer/2/m_enabled", u8(2));
    load("timer/test_timer/2/m_expire.attoseconds", s64(-5));
    machine.save().dispatch_postload();

    EXPECT_EQ(m.scheduler().first_timer(), b);
    EXPECT_TRUE(c->enabled());
    EXPECT_TRUE(c->expire().is_never());
    m.machine.run_until(attotime::from_seconds(4));
    EXPECT_FALSE(anonymous_ran);
    EXPECT_EQ(m.fired, (std::vector<std::string>{"b:2", "a:1"}));
    EXPECT_EQ(m.times, (std::vector<attotime>{msec(30), attotime::from_seconds(3)}));

    // The dropped timer went back to the pool.
    m.scheduler().timer_set(msec(1), timer_expired_delegate([](s32) {}, "again"));
    EXPECT_EQ(m.scheduler().timers_allocated(), made + 1) << "the run_until timer is the only new one";
}

// A device left far behind is given the whole distance, in grants of at most INT32_MAX cycles.
TEST(DeviceScheduler, DeviceFarBehindCatchesUpItsWholeSeconds)
{
    scheduler_machine m(
        [](machine_config &config, rig_state &)
        {
            config.device_add("cpu", RIG_CPU, 1'000'000);
            config.device_add("fast", RIG_EXEC, 100'000'000);
        });
    rig_cpu_device &cpu = m.machine.device<rig_cpu_device>("cpu");
    rig_exec_device &fast = m.machine.device<rig_exec_device>("fast");

    cpu.suspend(SUSPEND_REASON_HALT, false);
    fast.suspend(SUSPEND_REASON_HALT, false);
    m.machine.run_until(attotime(1, ATTOSECONDS_PER_SECOND / 2));
    m.machine.run_until(attotime::from_seconds(30));
    EXPECT_EQ(cpu.total_cycles(), 0u);
    cpu.resume(SUSPEND_REASON_HALT);
    fast.resume(SUSPEND_REASON_HALT);

    // 30 s and a quantum at 1 MHz in one grant. At 100 MHz the grant is capped, and the base
    // time waits for the device still catching up.
    m.scheduler().timeslice();
    attotime const thirty = attotime::from_seconds(30);
    EXPECT_EQ(m.scheduler().basetime(), thirty);
    EXPECT_EQ(cpu.local_time(), thirty + attotime::from_usec(16'666));
    EXPECT_EQ(cpu.total_cycles(), 30'016'666u);
    EXPECT_EQ(fast.total_cycles(), u64(INT32_MAX));
    EXPECT_LT(fast.local_time(), thirty);

    // The following slice gives it the rest: no second of the lag is lost.
    m.scheduler().timeslice();
    attotime const base = m.scheduler().basetime();
    EXPECT_GT(base, thirty);
    EXPECT_EQ(fast.local_time(), base);
    EXPECT_EQ(fast.total_cycles(),
              u64(base.seconds()) * 100'000'000 + u64(base.attoseconds() / (10 * ATTOSECONDS_PER_NANOSECOND)));
}

TEST(DeviceScheduler, EatAllCyclesSpendsTheRestOfTheGrantAsRun)
{
    struct eat_case
    {
        u32 clock;
        bool two_devices;
    };
    // 1 MHz beside another device: a grant of 16,666 cycles. 2 GHz alone: about 2 * 10^9.
    for (eat_case const &c : {eat_case{1'000'000, true}, eat_case{2'000'000'000, false}})
    {
        scheduler_machine m(
            [c](machine_config &config, rig_state &)
            {
                config.device_add("cpu", RIG_CPU, c.clock);
                if (c.two_devices)
                    config.device_add("exec", RIG_EXEC, 1'000'000);
            });
        rig_cpu_device &cpu = m.machine.device<rig_cpu_device>("cpu");
        int before = -1;
        int after = -1;
        cpu.m_script = {100, 100};
        cpu.m_step_hook = [&]
        {
            if (before >= 0)
                return;
            before = cpu.cycles_remaining();
            m.scheduler().eat_all_cycles();
            after = cpu.cycles_remaining();
        };
        m.scheduler().timeslice();
        if (before <= 999'999'999)
            EXPECT_EQ(after, 0) << c.clock;
        else
            EXPECT_EQ(after, before - 1'000'000'000) << c.clock;
        // Eaten cycles count as run: the whole grant is spent either way.
        EXPECT_EQ(cpu.total_cycles(), u64(before) + 100) << c.clock;
    }
    // Outside a run there is nothing to eat.
    scheduler_machine idle;
    idle.scheduler().eat_all_cycles();
}

TEST(DeviceScheduler, DebuggerHooksSurroundEachRunWhileTheDebuggerIsOn)
{
    scheduler_machine m(two_clocked_devices, [](emu_options &options) { options.set_value("debug", 1, 151); });
    rig_cpu_device &cpu = m.machine.device<rig_cpu_device>("cpu");
    ASSERT_NE(cpu.debug(), nullptr);
    debugger_cpu &debugger = m.machine.machine().debugger().cpu();
    std::vector<attotime> ends;
    cpu.m_step_hook = [&]
    {
        EXPECT_EQ(debugger.live_cpu(), &cpu);
        ends.push_back(cpu.debug()->slice_end());
    };
    m.scheduler().timeslice();
    EXPECT_EQ(debugger.live_cpu(), nullptr);
    EXPECT_EQ(ends, (std::vector<attotime>{attotime(0, 16'666'666'666'666'666)}));

    // Switched off during a run: no stop hook for that run, no hooks after it.
    cpu.m_step_hook = [&] { m.machine.machine().debug_flags &= ~DEBUG_FLAG_ENABLED; };
    attotime const second_end = m.scheduler().basetime() + attotime(0, 16'666'666'666'666'666);
    m.scheduler().timeslice();
    EXPECT_EQ(debugger.live_cpu(), &cpu);
    EXPECT_EQ(cpu.debug()->slice_end(), second_end);
}

} // namespace
