// The hot paths of executing devices: suspend and resume, local time while running, a state
// entry's text and an interrupt through the input-line queue, each beside plain code doing the
// same work.
#include "emu/diexec.h"
#include "emu/distate.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "bench/support/benchsupport.h"
#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstdio>
#include <string>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_exec_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// A started machine with a 1 MHz processor and a 1 MHz executing device.
struct bench_machine
{
    bench_machine()
        : config(
              [](machine_config &config, rig_state &)
              {
                  config.device_add("cpu", RIG_CPU, 1'000'000);
                  config.device_add("exec", RIG_EXEC, 1'000'000);
              }),
          machine(driver_rigplain)
    {
        machine.start_and_reset();
    }

    rig_cpu_device &cpu() { return machine.device<rig_cpu_device>("cpu"); }
    rig_exec_device &exec() { return machine.device<rig_exec_device>("exec"); }

    rig_configuration config;
    test_machine machine;
};

// Suspend and resume of a device that is not running: the pending reasons, the eat-cycles flag,
// the scheduler's pending flag and the check for a running device.
void BM_suspend_resume(benchmark::State &state)
{
    bench_machine m;
    device_execute_interface &exec = m.exec();
    for (auto _ : state)
    {
        exec.suspend(SUSPEND_REASON_HALT, true);
        exec.resume(SUSPEND_REASON_HALT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_suspend_resume);

struct plain_scheduler
{
    bool changes_pending = false;
    void const *executing = nullptr;
};

struct plain_execute
{
    u32 nextsuspend = 0;
    bool nexteatcycles = false;
    plain_scheduler *scheduler = nullptr;
};

void BM_plain_suspend_resume(benchmark::State &state)
{
    plain_scheduler scheduler;
    plain_execute exec;
    exec.scheduler = &scheduler;
    plain_execute *const p = &exec;
    benchmark::DoNotOptimize(p);
    for (auto _ : state)
    {
        p->nextsuspend |= SUSPEND_REASON_HALT;
        p->nexteatcycles = true;
        p->scheduler->changes_pending = true;
        if (p->scheduler->executing == p)
            benchmark::DoNotOptimize(p);
        p->nextsuspend &= ~SUSPEND_REASON_HALT;
        p->scheduler->changes_pending = true;
        if (p->scheduler->executing == p)
            benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plain_suspend_resume);

ZELK_BENCH_RATIO("BM_suspend_resume", "BM_plain_suspend_resume", 2.0);

// local_time() asked from inside the device's own run, as an instruction loop would.
void BM_local_time(benchmark::State &state)
{
    bench_machine m;
    rig_cpu_device &cpu = m.cpu();
    cpu.m_script = {1};
    bool measured = false;
    cpu.m_step_hook = [&]
    {
        if (measured)
            return;
        measured = true;
        for (auto _ : state)
        {
            attotime const now = cpu.local_time();
            benchmark::DoNotOptimize(now);
        }
    };
    m.machine.run_until(attotime::from_usec(10));
    if (!measured)
        state.SkipWithError("the device never ran");
}
BENCHMARK(BM_local_time);

// The same arithmetic inline: local time plus the time of the cycles run so far, converted to
// clocks as the rig processor does.
void BM_inline_local_time(benchmark::State &state)
{
    struct plain_device
    {
        s32 seconds = 0;
        s64 attoseconds = 123'456'789;
        int cycles_running = 16'666;
        int icount = 16'000;
        int *icountptr = &icount;
        u64 clock = 1'000'000;
        u64 clocks_per_cycle = 1;
        s64 attoseconds_per_clock = ATTOSECONDS_PER_SECOND / 1'000'000;
    } device;
    plain_device *const d = &device;
    benchmark::DoNotOptimize(d);
    for (auto _ : state)
    {
        u64 const clocks = u64(s64(d->cycles_running) - *d->icountptr) * d->clocks_per_cycle;
        s64 secs = d->seconds;
        s64 attos = d->attoseconds;
        if (clocks < d->clock)
            attos += s64(clocks) * d->attoseconds_per_clock;
        else
        {
            secs += s64(clocks / d->clock);
            attos += s64(clocks % d->clock) * d->attoseconds_per_clock;
        }
        if (attos >= ATTOSECONDS_PER_SECOND)
        {
            attos -= ATTOSECONDS_PER_SECOND;
            ++secs;
        }
        attotime const now = (secs >= ATTOTIME_MAX_SECONDS) ? attotime::never : attotime(seconds_t(secs), attos);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_inline_local_time);

ZELK_BENCH_RATIO("BM_local_time", "BM_inline_local_time", 1.5);

void BM_state_entry_to_string(benchmark::State &state)
{
    u32 value = 0x1234abcd;
    device_state_register<u32> entry(1, "R", value, nullptr);
    entry.formatstr("%08X");
    for (auto _ : state)
    {
        ++value;
        std::string const text = entry.to_string();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_state_entry_to_string);

void BM_snprintf_to_string(benchmark::State &state)
{
    u32 value = 0x1234abcd;
    for (auto _ : state)
    {
        ++value;
        char buffer[16];
        int const length = std::snprintf(buffer, sizeof(buffer), "%08X", value);
        std::string const text(buffer, std::size_t(length));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_snprintf_to_string);

ZELK_BENCH_RATIO("BM_state_entry_to_string", "BM_snprintf_to_string", 2.0);

// An interrupt asserted and cleared, and the scheduler's slice that applies both. Reported only.
void BM_input_line_assert_clear_and_emptying(benchmark::State &state)
{
    bench_machine m;
    rig_cpu_device &cpu = m.cpu();
    device_scheduler &scheduler = m.machine.machine().scheduler();
    for (auto _ : state)
    {
        cpu.set_input_line(3, LINE_ASSERT);
        cpu.set_input_line(3, LINE_CLEAR);
        scheduler.timeslice();
        state.PauseTiming();
        cpu.m_inputs.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_input_line_assert_clear_and_emptying);

} // namespace
