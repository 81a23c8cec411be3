// The memory system's run-time hot path (bank switching) and its start-up cost (preparing and
// populating a large map).
#include "emu/memory/addrmap.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "bench/support/benchsupport.h"
#include "tests/support/recordingspace.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <functional>
#include <memory>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// A device with a single address space whose internal map is supplied from outside. The
// constructor registers a map function that looks at m_internal only when it runs, so a benchmark
// can set m_internal after the machine has been built, as long as that happens before the map is
// prepared.
class bench_memory_device : public device_t, public device_memory_interface
{
public:
    bench_memory_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, BENCH_MEMORY_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
    {
        m_program.m_internal_map = address_map_constructor(
            [this](address_map &map)
            {
                // Calling an empty std::function throws, so a device whose m_internal was never
                // set, as in BM_BankSetEntry, simply adds no entries.
                if (m_internal)
                    m_internal(map);
            },
            "bench_memory_device::internal");
    }

    static emu::detail::device_type_impl_base const BENCH_MEMORY_DEVICE;

    address_space_config m_program{"program", endianness_t::little, 32, 32, 0};
    std::function<void(address_map &)> m_internal;
    u32 read32(offs_t) { return 0; }
    void write32(offs_t, u32) {}

protected:
    // The vector holds a pointer to m_program, not a copy, and registers it as space 0, the index
    // that BM_MapStartup hands to its recording space.
    space_config_vector memory_space_config() const override { return {{0, &m_program}}; }
    void device_start() override {}
};

emu::detail::device_type_impl_base const
    bench_memory_device::BENCH_MEMORY_DEVICE(std::type_identity<bench_memory_device>(), "bench_memory_device",
                                             "Bench Memory Device", __FILE__);

struct bench_machine
{
    bench_machine()
        : config([](machine_config &config, rig_state &)
                 { config.device_add("dev", bench_memory_device::BENCH_MEMORY_DEVICE, 0); }),
          machine(driver_rigplain)
    {
    }

    bench_memory_device &dev() { return machine.device<bench_memory_device>("dev"); }

    // config is not passed to machine, so the declaration order matters: the configuration is
    // constructed before the machine and destroyed after it.
    rig_configuration config;
    test_machine machine;
};

// Lays out count adjacent 256-byte entries and cycles through five kinds of handler. Entry 7, for
// example, covers 0x700 to 0x7ff and, as 7 % 5 is 2, becomes shared RAM.
void mixed_entries(address_map &map, int count)
{
    for (int i = 0; i < count; ++i)
    {
        offs_t const start = offs_t(i) << 8;
        switch (i % 5)
        {
        case 0:
            map(start, start + 0xff).ram();
            break;
        case 1:
            // The offset into the region equals the map address, so the region needs at least
            // count << 8 bytes.
            map(start, start + 0xff).rom().region("rom", start);
            break;
        case 2:
            map(start, start + 0xff).ram().share("share");
            break;
        case 3:
            map(start, start + 0xff).bank_rw("bank");
            break;
        case 4:
            map(start, start + 0xff).rw(FUNC(bench_memory_device::read32), FUNC(bench_memory_device::write32));
            break;
        }
    }
}

void BM_BankSetEntry(benchmark::State &state)
{
    bench_machine m;
    memory_bank &bank = *m.machine.machine().memory().bank_alloc(m.dev(), ":bank");
    static u8 memory[8][16];
    for (int i = 0; i < 8; i++)
        bank.configure_entry(i, memory[i]);
    int entry = 0;
    for (auto _ : state)
    {
        bank.set_entry(entry);
        // The mask wraps 7 back to 0, so from the second call on each call selects a different
        // entry from the one before.
        entry = (entry + 1) & 7;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BankSetEntry);

// The reference for a bank switch: a bounds-checked lookup of one of eight pointers, followed by a
// store.
void BM_VectorAtStore(benchmark::State &state)
{
    static u8 memory[8][16];
    std::vector<u8 *> entries;
    for (auto &block : memory)
        entries.push_back(block);
    int entry = 0;
    u8 *current = nullptr;
    for (auto _ : state)
    {
        current = entries.at(entry);
        benchmark::DoNotOptimize(current);
        entry = (entry + 1) & 7;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VectorAtStore);

// The reference, BM_MapBuild, is the map constructor alone over the same entries (addrmap_bench).

// Build, import, prepare and populate into the recording space.
void BM_MapStartup(benchmark::State &state)
{
    bench_machine m;
    int const count = int(state.range(0));
    m.dev().m_internal = [count](address_map &map) { mixed_entries(map, count); };
    memory_manager &manager = m.machine.machine().memory();
    // Allocated once, before the timed loop, with 256 bytes for each entry: 10000 << 8 is
    // 2,560,000 bytes.
    manager.region_alloc(":dev:rom", u32(count) << 8, 4, endianness_t::little);
    for (auto _ : state)
    {
        // A new space for each iteration, so its construction and destruction are timed along with
        // the two map steps.
        zelk::test::recording_space space(manager, m.dev(), 0, 32);
        space.prepare_map();
        space.populate_from_map();
        benchmark::DoNotOptimize(space.records().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MapStartup)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_BankSetEntry", "BM_VectorAtStore", 1.5);
// The argument given to Arg is part of the benchmark's name, hence the /10000 suffix.
ZELK_BENCH_RATIO("BM_MapStartup/10000", "BM_MapBuild/10000", 3.0);
