/*
 * Times one osd_ticks() call against one steady_clock::now() call, passing each result to
 * DoNotOptimize so the compiler cannot drop the call.
 */
#include "bench/support/benchsupport.h"
#include "lib/osdcore/osdcore.h"

#include <chrono>

static void BM_osd_ticks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(osd_ticks());
}
BENCHMARK(BM_osd_ticks);

static void BM_steady_clock_now(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_steady_clock_now);

ZELK_BENCH_RATIO("BM_osd_ticks", "BM_steady_clock_now", 1.2);
