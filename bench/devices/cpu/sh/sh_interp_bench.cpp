// The SH interpreter (SH3BE at 102.4 MHz, "drc" off) against qemu-sh4eb on the same loops, qemu
// timed as shbenchcases.h says; the ratio lines compare times for the same instruction count, and
// this program's rows measure what bench_sh_drc's BM_ShInterp_* and BM_ShQemu_* rows measure. Each case also shows
// whether the interpreter reaches 140 M instructions/s (the board's 102.4 MHz with headroom).
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "shbenchcases.h"
#include "tests/support/sh/shrig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{

using namespace zelk::bench::sh;

// The guest image is read once, then each measured run executes it on a newly built rig, so no CPU
// or memory state carries over from one run to the next. Only run_to_exit lies between the two
// clock reads; building the rig and loading the image stay outside. The fastest of LOOP_RUNS
// becomes the iteration's manual time, and the instruction rate is worked out from that same time.
// The BM_* wrappers merely pair a guest loop with this function or with run_qemu, and the ratio
// lines at the end join their rows by name.
void run_interpreter(benchmark::State &state, bench_case const &c)
{
    std::ifstream file(program(c.name, c.iterations, ".bin"), std::ios::binary);
    std::vector<u8> const image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing file also ends up here, since a stream that failed to open yields no bytes.
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    double instructions_per_second = 0;
    for (auto _ : state)
    {
        double seconds = 0;
        for (int run = 0; run < LOOP_RUNS; ++run)
        {
            zelk::test::sh_rig rig(SH3BE, [](emu_options &options) { options.set_value("drc", 0, 151); });
            rig.load(zelk::test::SH_RIG_RAM, image);
            rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
            auto const start = clock_type::now();
            // The cap gives 40 for each loop iteration, so a guest that hangs ends in an error
            // instead of blocking the program.
            bool const exited = rig.run_to_exit(u64(c.iterations) * 40);
            double const took = std::chrono::duration<double>(clock_type::now() - start).count();
            if (!exited)
            {
                state.SkipWithError("the guest loop did not exit");
                return;
            }
            // The first run seeds the minimum; taking std::min against the initial 0 would leave
            // the result at 0.
            seconds = run == 0 ? took : std::min(seconds, took);
        }
        state.SetIterationTime(seconds);
        // For branchy, 14.5 instructions over 1,000,000 iterations in 0.1 s would give 145 M/s,
        // which counts as reaching the mark.
        instructions_per_second = double(c.iterations) * c.instructions_per_iteration / seconds;
    }
    state.counters["instructions_per_s"] = instructions_per_second;
    std::printf("%s: %.1f M instructions/s, %s 140 M/s\n", c.name, instructions_per_second / 1e6,
                instructions_per_second >= 140e6 ? "reaches" : "below");
}

void BM_sh_alu(benchmark::State &state)
{
    run_interpreter(state, alu);
}
void BM_qemu_alu(benchmark::State &state)
{
    run_qemu(state, alu);
}
void BM_sh_crc(benchmark::State &state)
{
    run_interpreter(state, crc);
}
void BM_qemu_crc(benchmark::State &state)
{
    run_qemu(state, crc);
}
void BM_sh_branchy(benchmark::State &state)
{
    run_interpreter(state, branchy);
}
void BM_qemu_branchy(benchmark::State &state)
{
    run_qemu(state, branchy);
}

} // anonymous namespace

// Iterations(1) and UseManualTime() add "/iterations:1/manual_time" to the row's name, which the
// ratio lines spell out; change one and the other must follow.
BENCHMARK(BM_sh_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_sh_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_sh_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

ZELK_BENCH_RATIO("BM_sh_alu/iterations:1/manual_time", "BM_qemu_alu/iterations:1/manual_time", 20);
ZELK_BENCH_RATIO("BM_sh_crc/iterations:1/manual_time", "BM_qemu_crc/iterations:1/manual_time", 20);
ZELK_BENCH_RATIO("BM_sh_branchy/iterations:1/manual_time", "BM_qemu_branchy/iterations:1/manual_time", 20);
