#include "bench/support/benchsupport.h"
#include "osd/sdl/profiler.h"

#include "lib/osdcore/osdthread.h"

namespace
{

// CPU-bound work with no memory traffic, so that only the sampling itself can slow it down.
__attribute__((noinline)) unsigned long spin(unsigned long seed)
{
    for (int i = 0; i < 100000; ++i)
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed;
}

void BM_cpu_loop(benchmark::State &state)
{
    unsigned long seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(seed = spin(seed));
}
BENCHMARK(BM_cpu_loop);

void BM_cpu_loop_profiled(benchmark::State &state)
{
    // The samples arrive on the signal stack, as on the program's main thread, which its entry
    // gives one.
    osd::thread_signal_stack const signal_stack;
    sampling_profiler profiler(60, 16);
    profiler.start();
    unsigned long seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(seed = spin(seed));
    profiler.stop();
    state.counters["samples"] = double(profiler.sample_count());
}
BENCHMARK(BM_cpu_loop_profiled);

} // namespace

ZELK_BENCH_RATIO("BM_cpu_loop_profiled", "BM_cpu_loop", 1.10);
