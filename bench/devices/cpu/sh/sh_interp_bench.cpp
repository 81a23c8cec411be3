// The SH interpreter (SH3BE at 102.4 MHz, "drc" off) against qemu-sh4eb on the same loops. qemu is
// timed at N and 2N iterations (median of three each) and the difference taken, so its start-up
// drops out; the ratio lines compare times for the same instruction count. Each case also shows
// whether the interpreter reaches 140 M instructions/s (the board's 102.4 MHz with headroom).
#include "benchfiles.h"
#include "benchsupport.h"

#include "shrig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{

using clock_type = std::chrono::steady_clock;

struct bench_case
{
    char const *name;
    double instructions_per_iteration; // the loop's instructions, averaged over its paths
    long iterations;
};

std::string program(char const *name, long iterations, char const *ext)
{
    return std::string(ZELK_SH_BENCH_DIR) + "/" + name + "_" + std::to_string(iterations) + ext;
}

void run_interpreter(benchmark::State &state, bench_case const &c)
{
    std::ifstream file(program(c.name, c.iterations, ".bin"), std::ios::binary);
    std::vector<u8> const image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    double instructions_per_second = 0;
    for (auto _ : state)
    {
        zelk::test::sh_rig rig(SH3BE, [](emu_options &options) { options.set_value("drc", 0, 151); });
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
    }
    state.counters["instructions_per_s"] = instructions_per_second;
    std::printf("%s: %.1f M instructions/s, %s 140 M/s\n", c.name, instructions_per_second / 1e6,
                instructions_per_second >= 140e6 ? "reaches" : "below");
}

double median_qemu_seconds(std::string const &elf)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
    {
        auto const start = clock_type::now();
        zelk::bench::run_program({"qemu-sh4eb", elf}, true);
        times.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

void run_qemu(benchmark::State &state, bench_case const &c)
{
    if (zelk::bench::run_program({"qemu-sh4eb", program(c.name, c.iterations, ".elf")}, true) < 0)
    {
        state.SkipWithError("qemu-sh4eb did not run");
        return;
    }
    for (auto _ : state)
    {
        double const once = median_qemu_seconds(program(c.name, c.iterations, ".elf"));
        double const twice = median_qemu_seconds(program(c.name, 2 * c.iterations, ".elf"));
        state.SetIterationTime(std::max(twice - once, 1e-6));
    }
}

bench_case const alu{"alu", 17, ZELK_SH_ITERATIONS_ALU};
bench_case const crc{"crc", 12, ZELK_SH_ITERATIONS_CRC};
bench_case const branchy{"branchy", 14.5, ZELK_SH_ITERATIONS_BRANCHY};

void BM_sh_alu(benchmark::State &state) { run_interpreter(state, alu); }
void BM_qemu_alu(benchmark::State &state) { run_qemu(state, alu); }
void BM_sh_crc(benchmark::State &state) { run_interpreter(state, crc); }
void BM_qemu_crc(benchmark::State &state) { run_qemu(state, crc); }
void BM_sh_branchy(benchmark::State &state) { run_interpreter(state, branchy); }
void BM_qemu_branchy(benchmark::State &state) { run_qemu(state, branchy); }

} // anonymous namespace

BENCHMARK(BM_sh_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_alu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_sh_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_crc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_sh_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_qemu_branchy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

ZELK_BENCH_RATIO("BM_sh_alu/iterations:1/manual_time", "BM_qemu_alu/iterations:1/manual_time", 20);
ZELK_BENCH_RATIO("BM_sh_crc/iterations:1/manual_time", "BM_qemu_crc/iterations:1/manual_time", 20);
ZELK_BENCH_RATIO("BM_sh_branchy/iterations:1/manual_time", "BM_qemu_branchy/iterations:1/manual_time", 20);
