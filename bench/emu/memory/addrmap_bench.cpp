// Building and importing address maps: the start-up cost of a machine's memory maps.
#include "emu/memory/addrmap.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <functional>
#include <memory>

using zelk::test::rig_configuration;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// A 32-bit space whose map the benchmark chooses; also the target of the submap entries.
class bench_map_device : public device_t, public device_memory_interface
{
public:
    // Defined further down because it passes BENCH_MAP_DEVICE to device_t, and that object can
    // only be declared once the class exists.
    bench_map_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    address_space_config m_program{"program", endianness_t::little, 32, 32, 0};
    // May be empty, and is then skipped. It is consulted each time a map is built for the device,
    // so a benchmark can set it after the machine exists.
    std::function<void(address_map &)> m_internal;
    // Must be set before map() runs, since calling an empty std::function throws.
    std::function<void(address_map &)> m_submap;

    void map(address_map &map) { m_submap(map); }
    // The handler pair exists so that map entries have something to bind to; the benchmarks build
    // and import maps but make no accesses through them.
    u32 read32(offs_t) { return 0; }
    void write32(offs_t, u32) {}

protected:
    space_config_vector memory_space_config() const override { return {{0, &m_program}}; }
    void device_start() override {}
};

emu::detail::device_type_impl_base const BENCH_MAP_DEVICE(std::type_identity<bench_map_device>(), "bench_map_device",
                                                          "Bench Map Device", __FILE__);

bench_map_device::bench_map_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, BENCH_MAP_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
{
    // The lambda captures this, tying the configuration to this device object. It defers to
    // m_internal at call time, not to whatever was set during construction.
    m_program.m_internal_map = address_map_constructor(
        [this](address_map &map)
        {
            // m_internal is still empty while the machine is being constructed, and "sub" never
            // gets one, so the check is needed.
            if (m_internal)
                m_internal(map);
        },
        "bench_map_device::internal");
}

struct bench_machine
{
    bench_machine()
        : config(
              [](machine_config &config, rig_state &)
              {
                  // Both devices sit directly under the root, which is why the submap entries can
                  // name the second one as ":sub".
                  config.device_add("dev", BENCH_MAP_DEVICE, 0);
                  config.device_add("sub", BENCH_MAP_DEVICE, 0);
              }),
          machine(driver_rigplain)
    {
        // Set in the constructor body because the device exists only once the machine member has
        // been built. Its single entry fills the 256-byte window that each submap entry provides.
        sub().m_submap = [](address_map &map) { map(0, 0xff).ram(); };
    }

    bench_map_device &dev() { return machine.device<bench_map_device>("dev"); }
    bench_map_device &sub() { return machine.device<bench_map_device>("sub"); }

    // Declared ahead of machine, so the configuration is in place before the machine is
    // constructed and outlives it.
    rig_configuration config;
    test_machine machine;
};

// A map of every common kind: RAM, ROM over a region, shares, banks and delegates.
void mixed_entries(address_map &map, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Each entry covers its own 256 bytes, so entries never overlap. For i = 7 the range is
        // 0x700 to 0x7ff and 7 % 5 = 2 selects shared RAM; 10000 entries end at 0x270fff.
        offs_t const start = offs_t(i) << 8;
        switch (i % 5)
        {
        case 0:
            map(start, start + 0xff).ram();
            break;
        case 1:
            // The region offset equals the start address, so each ROM entry refers to a different
            // part of "rom".
            map(start, start + 0xff).rom().region("rom", start);
            break;
        case 2:
            map(start, start + 0xff).ram().share("share");
            break;
        case 3:
            map(start, start + 0xff).bank_rw("bank");
            break;
        case 4:
            map(start, start + 0xff).rw(FUNC(bench_map_device::read32), FUNC(bench_map_device::write32));
            break;
        }
    }
}

// The map constructor alone over the mixed entries.
void BM_MapBuild(benchmark::State &state)
{
    bench_machine m;
    int const count = int(state.range(0));
    // count is captured by value, as the function is stored in the device and called later.
    m.dev().m_internal = [count](address_map &map) { mixed_entries(map, count); };
    for (auto _ : state)
    {
        // Constructing the map calls the device's internal map and so mixed_entries. The map is
        // local to the iteration, so freeing its entries is timed too.
        address_map map(m.dev(), 0);
        benchmark::DoNotOptimize(map.m_entry_list.count());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MapBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

// Importing a map whose every other entry is a one-entry submap; linear in the entry count.
void BM_ImportSubmaps(benchmark::State &state)
{
    bench_machine m;
    int const count = int(state.range(0));
    m.dev().m_internal = [count](address_map &map)
    {
        for (int i = 0; i < count; ++i)
        {
            offs_t const start = offs_t(i) << 8;
            // Odd entries are submaps and even ones plain RAM, so half of count goes through
            // bench_map_device::map.
            if (i & 1)
                map(start, start + 0xff).m(":sub", FUNC(bench_map_device::map));
            else
                map(start, start + 0xff).ram();
        }
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        // Importing works on the map's own entries, so each iteration needs a fresh one. Building
        // it is kept out of the timing.
        auto map = std::make_unique<address_map>(m.dev(), 0);
        state.ResumeTiming();
        // The width and endianness repeat those of m_program.
        map->import_submaps(m.machine.machine(), m.machine.root(), 32, endianness_t::little, 0);
        state.PauseTiming();
        // Destroyed while the clock is stopped, so that freeing the entries does not blur the
        // import time.
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ImportSubmaps)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_ImportSubmaps/100000", "BM_ImportSubmaps/10000", 12.0);
