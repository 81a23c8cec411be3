// The SH guest loops shared by the interpreter and recompiler benchmarks, and qemu-sh4eb timed on
// them: N and 2N iterations (median of three each), the difference taken so its start-up drops out.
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
};

inline std::string program(char const *name, long iterations, char const *ext)
{
    return std::string(ZELK_SH_BENCH_DIR) + "/" + name + "_" + std::to_string(iterations) + ext;
}

inline double median_qemu_seconds(std::string const &elf)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
    {
        auto const start = clock_type::now();
        run_program({"qemu-sh4eb", elf}, true);
        times.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

inline void run_qemu(benchmark::State &state, bench_case const &c)
{
    if (run_program({"qemu-sh4eb", program(c.name, c.iterations, ".elf")}, true) < 0)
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
            difference = median_qemu_seconds(program(c.name, 2 * c.iterations, ".elf")) -
                         median_qemu_seconds(program(c.name, c.iterations, ".elf"));
        if (difference <= 0)
        {
            state.SkipWithError("qemu-sh4eb's runs at N and 2N iterations took no different times");
            return;
        }
        state.SetIterationTime(difference);
    }
}

inline bench_case const alu{"alu", 17, ZELK_SH_ITERATIONS_ALU};
inline bench_case const crc{"crc", 12, ZELK_SH_ITERATIONS_CRC};
inline bench_case const branchy{"branchy", 14.5, ZELK_SH_ITERATIONS_BRANCHY};
#ifdef ZELK_SH_ITERATIONS_FPU
// the SH-4 programs and the compiled-C ones (their instruction counts are not known here: 0)
inline bench_case const fpu{"fpu", 16, ZELK_SH_ITERATIONS_FPU};
inline bench_case const ccrc{"ccrc", 0, ZELK_SH_ITERATIONS_CCRC, 1000000};
inline bench_case const csort{"csort", 0, ZELK_SH_ITERATIONS_CSORT, 2000000};
#endif

} // namespace zelk::bench::sh

#endif
