// The SH recompiler on the SH3BE guest loops at 102.4 MHz: "drc" on with the x86-64 back end
// (BM_ShDrcX64), with the C back end (BM_ShDrcC) and off (BM_ShInterp), and qemu-sh4eb on the same
// ELF, timed at N and 2N iterations (median of three each) with the difference used. Machine
// start-up is left out; translation is in.
#include "benchfiles.h"
#include "benchsupport.h"

#include "shbenchcases.h"
#include "shrig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{

using namespace zelk::bench::sh;

enum engine
{
    INTERP,
    DRC_C,
    DRC_X64
};

void run_engine(benchmark::State &state, bench_case const &c, engine e, bool fast_ram = false)
{
    std::ifstream file(program(c.name, c.iterations, ".bin"), std::ios::binary);
    std::vector<u8> const image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    double instructions_per_second = 0;
    u64 blocks = 0, flushes = 0;
    for (auto _ : state)
    {
        zelk::test::sh_rig rig(SH3BE,
                               [e](emu_options &options)
                               {
                                   options.set_value("drc", e == INTERP ? 0 : 1, 151);
                                   options.set_value("drc_use_c", e == DRC_C ? 1 : 0, 151);
                               });
        if (fast_ram)
            rig.cpu().sh2drc_add_fastram(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                         rig.program().get_write_ptr(zelk::test::SH_RIG_RAM));
        rig.load(zelk::test::SH_RIG_RAM, image);
        rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
        auto const start = clock_type::now();
        bool const exited = rig.run_to_exit(u64(c.iterations) * 40);
        double const seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        if (!exited)
        {
            state.SkipWithError("the guest loop did not exit");
            return;
        }
        state.SetIterationTime(seconds);
        instructions_per_second = double(c.iterations) * c.instructions_per_iteration / seconds;
        blocks = rig.cpu().drc_blocks_translated();
        flushes = rig.cpu().drc_cache_flushes();
    }
    state.counters["instructions_per_s"] = instructions_per_second;
    state.counters["blocks_translated"] = double(blocks);
    state.counters["cache_flushes"] = double(flushes);
}

#define ZELK_SH_DRC_CASES(kernel)                                                                                      \
    void BM_ShDrcX64_##kernel(benchmark::State &state)                                                                 \
    {                                                                                                                  \
        run_engine(state, kernel, DRC_X64);                                                                            \
    }                                                                                                                  \
    void BM_ShDrcC_##kernel(benchmark::State &state)                                                                   \
    {                                                                                                                  \
        run_engine(state, kernel, DRC_C);                                                                              \
    }                                                                                                                  \
    void BM_ShInterp_##kernel(benchmark::State &state)                                                                 \
    {                                                                                                                  \
        run_engine(state, kernel, INTERP);                                                                             \
    }                                                                                                                  \
    void BM_ShQemu_##kernel(benchmark::State &state)                                                                   \
    {                                                                                                                  \
        run_qemu(state, kernel);                                                                                       \
    }
ZELK_SH_DRC_CASES(alu)
ZELK_SH_DRC_CASES(crc)
ZELK_SH_DRC_CASES(branchy)
#undef ZELK_SH_DRC_CASES
void BM_ShDrcX64_crc_fastram(benchmark::State &state)
{
    run_engine(state, crc, DRC_X64, true);
}

} // anonymous namespace

BENCHMARK(BM_ShDrcX64_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_crc_fastram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc_fastram/iterations:1/manual_time", "BM_ShDrcX64_crc/iterations:1/manual_time", 0.67);
ZELK_BENCH_RATIO("BM_ShDrcX64_alu/iterations:1/manual_time", "BM_ShQemu_alu/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_alu/iterations:1/manual_time", "BM_ShInterp_alu/iterations:1/manual_time", 0.2);
ZELK_BENCH_RATIO("BM_ShDrcC_alu/iterations:1/manual_time", "BM_ShInterp_alu/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc/iterations:1/manual_time", "BM_ShQemu_crc/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc/iterations:1/manual_time", "BM_ShInterp_crc/iterations:1/manual_time", 0.2);
ZELK_BENCH_RATIO("BM_ShDrcC_crc/iterations:1/manual_time", "BM_ShInterp_crc/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_branchy/iterations:1/manual_time", "BM_ShQemu_branchy/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_branchy/iterations:1/manual_time", "BM_ShInterp_branchy/iterations:1/manual_time", 0.2);
ZELK_BENCH_RATIO("BM_ShDrcC_branchy/iterations:1/manual_time", "BM_ShInterp_branchy/iterations:1/manual_time", 3.0);
