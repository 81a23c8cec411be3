// The scheduler's timeslice over idle devices and periodic timers, beside the same work done
// plainly: the timers in a priority queue and the devices called directly.
#include "emu/diexec.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "bench/support/benchsupport.h"
#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <functional>
#include <queue>
#include <string>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// Spends its whole grant at once and does nothing else.
class idle_exec_device : public device_t, public device_execute_interface
{
public:
    idle_exec_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    // The scheduler gets the address of the counter, so grants and spent cycles pass through
    // m_icount.
    void device_start() override { set_icountptr(m_icount); }
    // Cycles used are the grant minus what is left in the counter, so zero reports the whole grant
    // as spent.
    void execute_run() override { m_icount = 0; }

private:
    int m_icount = 0;
};

} // namespace

DECLARE_DEVICE_TYPE(BENCH_IDLE_EXEC, idle_exec_device)
DEFINE_DEVICE_TYPE(BENCH_IDLE_EXEC, idle_exec_device, "bench_idle_exec", "Idle Executing Device")

namespace
{

// Defined down here because it needs BENCH_IDLE_EXEC, while the definition of that type needs the
// class to be declared first.
idle_exec_device::idle_exec_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, BENCH_IDLE_EXEC, tag, owner, clock), device_execute_interface(mconfig, *this)
{
}

constexpr attotime SPAN = attotime(0, 10 * ATTOSECONDS_PER_MILLISECOND);
// One sixtieth of a second in attoseconds, rounded down. Only the plain loop below uses it.
constexpr attoseconds_t QUANTUM = 16'666'666'666'666'666;

// Distinct periods, all shorter than the quantum.
attotime timer_period(int index)
{
    // Index 0 gives 100 us and index 63 gives 13393 us, against a quantum of about 16667 us. From
    // index 79 on, the period would exceed the quantum.
    return attotime::from_usec(100 + 211 * index);
}

// N idle devices at distinct clocks (each spends its whole grant at once) and M periodic timers.
struct slice_machine
{
    slice_machine(int devices, int timers)
        : config(
              [devices](machine_config &config, rig_state &)
              {
                  for (int i = 0; i < devices; ++i)
                      config.device_add(("exec" + std::to_string(i)).c_str(), BENCH_IDLE_EXEC,
                                        1'000'000 + 12'345 * u32(i));
              }),
          machine(driver_rigplain)
    {
        machine.start_and_reset();
        device_scheduler &scheduler = machine.machine().scheduler();
        // Each timer first fires one full period from now and then repeats. The callback holds
        // `this`, so a slice_machine must not be copied or moved while its timers live.
        for (int i = 0; i < timers; ++i)
            scheduler.timer_alloc(timer_expired_delegate([this](s32) { ++fired; }, "bench"))
                ->adjust(timer_period(i), i, timer_period(i));
    }

    // Declared before `machine` so that it is set up first and destroyed last; swapping the two
    // members would reverse that.
    rig_configuration config;
    test_machine machine;
    u64 fired = 0;
};

void BM_timeslice(benchmark::State &state)
{
    slice_machine m(int(state.range(0)), int(state.range(1)));
    device_scheduler &scheduler = m.machine.machine().scheduler();
    for (auto _ : state)
    {
        // The end is measured from where the last pass really stopped, so a slice that overshoots
        // does not shorten the time covered by the next pass.
        attotime const end = scheduler.basetime() + SPAN;
        while (scheduler.basetime() < end)
            scheduler.timeslice();
    }
    benchmark::DoNotOptimize(m.fired);
}

// The unavoidable work: earliest timer first from a heap, and per slice each device given
// its cycles (one shift, one division), run, and its time advanced.
struct plain_device
{
    // Virtual so that running a device costs an indirect call here too.
    virtual ~plain_device() = default;
    virtual void run() { icount = 0; }

    int icount = 0;
    u8 divshift = 0;
    u32 divisor = 1;
    attoseconds_t attoseconds_per_cycle = 0;
    attotime local;
    u64 total = 0;
};

struct plain_timer
{
    attotime expire;
    int index;
    // std::priority_queue keeps its greatest element on top; ordering by `>` through std::greater
    // turns that round, so the earliest expiry is on top.
    bool operator>(plain_timer const &other) const noexcept { return other.expire < expire; }
};

void BM_timeslice_reference(benchmark::State &state)
{
    // The devices' own conversion factors, from a machine built as above.
    slice_machine m(int(state.range(0)), 0);
    std::vector<std::unique_ptr<plain_device>> devices;
    for (device_execute_interface &exec : device_interface_enumerator<device_execute_interface>(m.machine.root()))
    {
        auto device = std::make_unique<plain_device>();
        device->divshift = exec.divshift();
        device->divisor = exec.divisor();
        device->attoseconds_per_cycle = exec.attoseconds_per_cycle();
        devices.push_back(std::move(device));
    }
    int const timers = int(state.range(1));
    std::vector<attotime> periods;
    std::priority_queue<plain_timer, std::vector<plain_timer>, std::greater<>> queue;
    for (int i = 0; i < timers; ++i)
    {
        periods.push_back(timer_period(i));
        // First expiry after one period, matching how slice_machine sets its timers.
        queue.push({periods.back(), i});
    }
    u64 fired = 0;
    std::function<void(int)> const callback = [&fired](int) { ++fired; };
    attotime base;

    for (auto _ : state)
    {
        attotime const end = base + SPAN;
        while (base < end)
        {
            // A slice ends at the next expiry or one quantum ahead, whichever comes first. With
            // timer 0 at 100 us, the first target is 100 us.
            attotime target = base + attotime(0, QUANTUM);
            if (!queue.empty() && queue.top().expire < target)
                target = queue.top().expire;
            for (auto &device : devices)
            {
                // The sub-second part is enough because a slice is at most one quantum long. A
                // device already at the target, or less than one cycle short of it, sits the slice
                // out.
                attoseconds_t const delta = (target - device->local).attoseconds();
                if (target <= device->local || delta < device->attoseconds_per_cycle)
                    continue;
                // Rounds down to whole cycles: at 10^12 attoseconds per cycle, a gap of 100 us
                // (10^14) gives 100.
                int const cycles = int((u64(delta) >> device->divshift) / device->divisor);
                device->icount = cycles;
                device->run();
                u64 const ran = u64(cycles - device->icount);
                device->total += ran;
                device->local += attotime(0, attoseconds_t(ran) * device->attoseconds_per_cycle);
                // A device that stops short pulls the target back for those after it, though never
                // before `base`. A lone device at 1,012,345 Hz fits 101 cycles into 100 us and
                // stops near 99.77 us, so the slice ends there. In the next one the remaining gap
                // is under a cycle, the device is skipped, and time reaches 100 us, where the
                // timer fires.
                if (device->local < target)
                    target = std::max(device->local, base);
            }
            base = target;
            while (!queue.empty() && queue.top().expire <= base)
            {
                // Copied because pop destroys the top element.
                plain_timer timer = queue.top();
                queue.pop();
                callback(timer.index);
                // Adds the period to the old expiry, not to `base`, so timers do not drift.
                // Pushing the timer back lets the loop fire it again if it is still due.
                timer.expire += periods[std::size_t(timer.index)];
                queue.push(timer);
            }
        }
    }
    benchmark::DoNotOptimize(fired);
}

void slice_args(benchmark::internal::Benchmark *bench)
{
    // Six pairs, devices first: range(0) and range(1) above rely on this order, and so do the
    // names in the ratios below, such as "/32/64".
    for (int devices : {0, 4, 32})
        for (int timers : {4, 64})
            bench->Args({devices, timers});
}

BENCHMARK(BM_timeslice)->Apply(slice_args);
BENCHMARK(BM_timeslice_reference)->Apply(slice_args);

ZELK_BENCH_RATIO("BM_timeslice/0/4", "BM_timeslice_reference/0/4", 2.0);
ZELK_BENCH_RATIO("BM_timeslice/0/64", "BM_timeslice_reference/0/64", 2.0);
ZELK_BENCH_RATIO("BM_timeslice/4/4", "BM_timeslice_reference/4/4", 2.0);
ZELK_BENCH_RATIO("BM_timeslice/4/64", "BM_timeslice_reference/4/64", 2.0);
ZELK_BENCH_RATIO("BM_timeslice/32/4", "BM_timeslice_reference/32/4", 2.0);
ZELK_BENCH_RATIO("BM_timeslice/32/64", "BM_timeslice_reference/32/64", 2.0);

} // namespace
