// Rewind captures and steps against copying the same bytes with memcpy.
#include "emu/rewind.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Measures saving and restoring a machine's registered memory through the rewinder, and the same
// traffic done by plain memcpy. One rig, built on first use, serves all four benchmarks: it
// registers its blocks with the save manager and closes registration before anything is captured.
// Captures read those blocks and steps write them back, while the memcpy pair moves the same
// blocks to and from one flat buffer.
constexpr std::size_t ENTRIES = 1000;
constexpr std::size_t TOTAL = std::size_t(16) << 20;

// A registry of 16 MiB in 1,000 entries, rewind on with room for two states.
struct rewind_rig
{
    zelk::test::test_machine rig{driver_rigplain, [](emu_options &options)
                                 {
                                     options.set_value("rewind", "1", 151);
                                     options.set_value("rewind_capacity", "40", 151);
                                 }};
    std::vector<std::vector<u8>> blocks;

    rewind_rig()
    {
        save_manager &save = rig.machine().save();
        for (std::size_t i = 0; i < ENTRIES; ++i)
        {
            // Integer division gives 16,777 bytes a block, so the blocks hold 16,777,000 bytes
            // together, 216 short of TOTAL.
            blocks.emplace_back(TOTAL / ENTRIES);
            for (std::size_t b = 0; b < blocks.back().size(); ++b)
                blocks.back()[b] = u8(b * 7 + i);
            char name[16];
            std::snprintf(name, sizeof(name), "e%05zu", i);
            // The registry is given the address of the block's bytes. Later growth of the outer
            // vector moves the inner vectors but not their storage, so the address holds as long
            // as no block is resized.
            save.save_memory(nullptr, "bench", nullptr, 0, name, blocks.back().data(), 1, u32(blocks.back().size()));
        }
        save.allow_registration(false);
    }

    rewinder &rewind() { return rig.machine().save().rewind(); }
    std::size_t state_size() { return ram_state::get_size(rig.machine().save()); }
};

rewind_rig &rig()
{
    static rewind_rig instance;
    return instance;
}

void BM_rewind_capture(benchmark::State &state)
{
    // The four untimed captures exceed the two states there is room for, so the timed ones begin
    // with a full list.
    rewind_rig &r = rig();
    // Until the list is at capacity the captures allocate; after that they recycle.
    for (int i = 0; i < 4; ++i)
        r.rewind().capture();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.rewind().capture());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.state_size()));
}

void BM_rewind_capture_memcpy(benchmark::State &state)
{
    rewind_rig &r = rig();
    // Filled with zeros before timing, so the first touch of its memory is not charged to the
    // copy.
    std::vector<u8> target(r.state_size());
    for (auto _ : state)
    {
        std::size_t offset = 32;
        for (auto const &block : r.blocks)
        {
            std::memcpy(target.data() + offset, block.data(), block.size());
            offset += block.size();
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.state_size()));
}

void BM_rewind_step(benchmark::State &state)
{
    rewind_rig &r = rig();
    r.rewind().capture();
    r.rewind().capture();
    for (auto _ : state)
    {
        // A capture before each step gives it a state to load; only the step is timed.
        state.PauseTiming();
        r.rewind().capture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(r.rewind().step());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.state_size()));
}

void BM_rewind_step_memcpy(benchmark::State &state)
{
    rewind_rig &r = rig();
    // Copying this back replaces the pattern in the shared blocks with 0x5a. Their sizes stay the
    // same, so the byte counts of the other benchmarks are unaffected.
    std::vector<u8> source(r.state_size(), 0x5a);
    for (auto _ : state)
    {
        std::size_t offset = 32;
        for (auto &block : r.blocks)
        {
            std::memcpy(block.data(), source.data() + offset, block.size());
            offset += block.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.state_size()));
}

} // anonymous namespace

BENCHMARK(BM_rewind_capture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rewind_capture_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rewind_step)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rewind_step_memcpy)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_rewind_capture", "BM_rewind_capture_memcpy", 1.3);
ZELK_BENCH_RATIO("BM_rewind_step", "BM_rewind_step_memcpy", 1.3);
