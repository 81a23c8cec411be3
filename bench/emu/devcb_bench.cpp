// Device callback calls against direct std::function calls of the same work. Every case
// also reports the allocations it made per call, counted through the global operator new.
#include "tests/support/alloccount/allocation_count.h"
#include "bench/support/benchsupport.h"

#include "emu/devcb.h"
#include "tests/support/devcbmachine.h"

#include <functional>
#include <memory>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::devcb_target_device;

// A device whose member does a little real work and cannot be inlined into its caller.
class sink_device : public device_t
{
public:
    // Only declared here. The definition has to wait until BENCH_SINK exists, which in turn needs
    // this class.
    sink_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The mask applies to the sum, not just to the data: offset 1 with data 0xff and mask 0xff
    // adds 0, while data 5 adds 6.
    [[gnu::noinline]] void write(offs_t offset, u8 data, u8 mem_mask) { m_total += (offset + data) & mem_mask; }
    u64 m_total = 0;

protected:
    void device_start() override {}
};

} // namespace

DEFINE_DEVICE_TYPE(BENCH_SINK, sink_device, "bench_sink", "Benchmark Sink")

namespace
{

sink_device::sink_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, BENCH_SINK, tag, owner, clock)
{
}

// Reports allocations through its lifetime: the count is taken on construction and the difference
// is published on destruction. Declare it after all setup and directly before the timed loop.
// Being the last local, it is destroyed first, so the teardown of the rig is not counted either.
struct allocation_counter
{
    explicit allocation_counter(benchmark::State &state) : m_state(state), m_start(allocation_count()) {}
    ~allocation_counter()
    {
        // kAvgIterations divides the total by the number of iterations, so one allocation in each
        // call reads as 1 and none as 0.
        m_state.counters["allocs_per_call"] =
            benchmark::Counter(double(allocation_count() - m_start), benchmark::Counter::kAvgIterations);
    }
    benchmark::State &m_state;
    std::size_t m_start;
};

// The rig's target records every call; the sink only adds up what it receives.
void BM_devcb_write8_delegate(benchmark::State &state)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &config)
        {
            config.device_add("sink", BENCH_SINK, 0);
            // The target is bound by tag. The same "sink" must match the device added above and
            // the lookup after the start.
            h.m_write8.bind().set("sink", &sink_device::write, "sink_device::write");
        });
    rig.start();
    auto &target = rig.machine().device<sink_device>("sink");
    auto &cb = rig.holder().m_write8;
    // Done once before the counter is created, so neither the time nor the allocations of
    // resolving are charged to the calls.
    cb.resolve();
    u8 data = 0;
    allocation_counter counter(state);
    for (auto _ : state)
    {
        // The data changes with each call and wraps from 255 to 0, so the compiler cannot treat
        // the argument as a constant.
        cb(1, ++data, 0xff);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(target.m_total);
}
BENCHMARK(BM_devcb_write8_delegate);

void BM_std_function_write8(benchmark::State &state)
{
    // Adds the same sink but binds nothing to the holder, so the machine is alike and only the way
    // of calling differs.
    devcb_rig rig([](devcb_holder_device &, machine_config &config) { config.device_add("sink", BENCH_SINK, 0); });
    rig.start();
    auto &target = rig.machine().device<sink_device>("sink");
    // Captures a single reference, so the function must not outlive the rig that owns the device.
    std::function<void(offs_t, u8, u8)> const function = [&target](offs_t offset, u8 data, u8 mem_mask)
    { target.write(offset, data, mem_mask); };
    u8 data = 0;
    allocation_counter counter(state);
    for (auto _ : state)
    {
        function(1, ++data, 0xff);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(target.m_total);
}
BENCHMARK(BM_std_function_write8);
ZELK_BENCH_RATIO("BM_devcb_write8_delegate", "BM_std_function_write8", 1.5);

void BM_devcb_read32_ioport(benchmark::State &state)
{
    devcb_rig rig([](devcb_holder_device &h, machine_config &) { h.m_read32.bind().set_ioport("IN32"); });
    rig.start();
    auto &cb = rig.holder().m_read32;
    cb.resolve();
    allocation_counter counter(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(cb());
}
BENCHMARK(BM_devcb_read32_ioport);

void BM_std_function_ioport_read(benchmark::State &state)
{
    devcb_rig rig;
    rig.start();
    // The port is looked up once by its full tag from the root, outside the loop. The lambda then
    // reads through the pointer, just as the resolved callback needs no further search.
    ioport_port *const port = rig.machine().machine().ioport().port(":IN32");
    std::function<u32(offs_t, u32)> const function = [port](offs_t, u32) { return port->read(); };
    allocation_counter counter(state);
    // Passes offset 0 and a full mask explicitly, where the callback above is called without
    // arguments.
    for (auto _ : state)
        benchmark::DoNotOptimize(function(0, 0xffffffff));
}
BENCHMARK(BM_std_function_ioport_read);
ZELK_BENCH_RATIO("BM_devcb_read32_ioport", "BM_std_function_ioport_read", 1.3);

// Two targets ORed: reported only.
void BM_devcb_read8_two_targets(benchmark::State &state)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // Each bind() adds a further target to the same callback instead of replacing the
            // first, so one call gathers the port's value and the constant.
            h.m_read8.bind().set_ioport("IN3C");
            h.m_read8.bind().append_constant(0x40);
        });
    rig.start();
    auto &cb = rig.holder().m_read8;
    cb.resolve();
    allocation_counter counter(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(cb());
}
BENCHMARK(BM_devcb_read8_two_targets);

} // namespace
