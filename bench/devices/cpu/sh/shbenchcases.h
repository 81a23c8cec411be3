// The SH guest loops shared by the interpreter and recompiler benchmarks, and qemu-sh4eb timed on
// them: S*N and 2S*N iterations (the fastest of five runs each), the difference taken so its
// start-up drops out and divided by S, for the time of the N iterations the emulator runs.
#ifndef ZELK_BENCH_DEVICES_CPU_SH_SHBENCHCASES_H
#define ZELK_BENCH_DEVICES_CPU_SH_SHBENCHCASES_H

#include "bench/support/benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace zelk::bench::sh
{

using clock_type = std::chrono::steady_clock;

struct bench_case
{
    char const *name;
    double instructions_per_iteration; // the loop's instructions, averaged over its paths
    long iterations;
    long cycle_cap_per_iteration = 40; // the run's cap, far above the loop's cycles
    long qemu_scale = 1;               // S: qemu's runs are S times as long
};

// The emulator's runs of a loop: the fastest of three is its time, as the fastest of qemu's runs
// is qemu's.
constexpr int LOOP_RUNS = 3;

inline std::string program(char const *name, long iterations, char const *ext)
{
    return std::string(ZELK_SH_BENCH_DIR) + "/" + name + "_" + std::to_string(iterations) + ext;
}

inline double qemu_run_seconds(std::string const &elf)
{
    auto const start = clock_type::now();
    run_program({"qemu-sh4eb", elf}, true);
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The fastest of five runs of each program less the fastest of five of the other: a loaded host
// only ever adds time to a run. The runs take turns, so that a spell of load falls on both
// lengths alike instead of on all five runs of one.
inline double qemu_difference_seconds(std::string const &longer, std::string const &shorter)
{
    double best_longer = 0;
    double best_shorter = 0;
    for (int i = 0; i < 5; ++i)
    {
        double const l = qemu_run_seconds(longer);
        double const s = qemu_run_seconds(shorter);
        best_longer = i == 0 ? l : std::min(best_longer, l);
        best_shorter = i == 0 ? s : std::min(best_shorter, s);
    }
    return best_longer - best_shorter;
}

inline void run_qemu(benchmark::State &state, bench_case const &c)
{
    long const single = c.iterations * c.qemu_scale;
    if (run_program({"qemu-sh4eb", program(c.name, single, ".elf")}, true) < 0)
    {
        state.SkipWithError("qemu-sh4eb did not run");
        return;
    }
    for (auto _ : state)
    {
        // A busy host can make the longer run the quicker: that pair measured nothing, so it is
        // taken again, and a run that never separates them is an error, not a time.
        double difference = 0;
        for (int attempt = 0; attempt < 5 && difference <= 0; ++attempt)
            difference = qemu_difference_seconds(program(c.name, 2 * single, ".elf"), program(c.name, single, ".elf"));
        if (difference <= 0)
        {
            state.SkipWithError("qemu-sh4eb's runs at N and 2N iterations took no different times");
            return;
        }
        state.SetIterationTime(difference / double(c.qemu_scale));
    }
}

inline bench_case const alu{"alu", 17, ZELK_SH_ITERATIONS_ALU, 40, ZELK_SH_QEMU_SCALE_ALU};
inline bench_case const crc{"crc", 12, ZELK_SH_ITERATIONS_CRC, 40, ZELK_SH_QEMU_SCALE_CRC};
inline bench_case const branchy{"branchy", 14.5, ZELK_SH_ITERATIONS_BRANCHY, 40, ZELK_SH_QEMU_SCALE_BRANCHY};
#ifdef ZELK_SH_ITERATIONS_FPU
// the SH-4 programs and the compiled-C ones (their instruction counts are not known here: 0)
inline bench_case const fpu{"fpu", 16, ZELK_SH_ITERATIONS_FPU, 40, ZELK_SH_QEMU_SCALE_FPU};
inline bench_case const ccrc{"ccrc", 0, ZELK_SH_ITERATIONS_CCRC, 1000000, ZELK_SH_QEMU_SCALE_CCRC};
inline bench_case const csort{"csort", 0, ZELK_SH_ITERATIONS_CSORT, 2000000, ZELK_SH_QEMU_SCALE_CSORT};
inline bench_case const cmix{"cmix", 0, ZELK_SH_ITERATIONS_CMIX, 1000000, ZELK_SH_QEMU_SCALE_CMIX};
#endif

} // namespace zelk::bench::sh

#endif
