// The SH recompiler on the guest loops at 102.4 MHz (the SH3BE loops and compiled-C programs, the
// SH4BE FPU loop): "drc" on with the x86-64 back end (BM_ShDrcX64), with the C back end
// (BM_ShDrcC) and off (BM_ShInterp), and qemu-sh4eb on the same loop, both timed as
// shbenchcases.h says. Machine start-up is left out; translation is in. BM_ShDrcCompile
// translates 10^5 instructions of the C programs' code, block by block from every address,
// against interpreting 10^5 cycles of the same programs. The crc kernel also runs with the
// board's fast-RAM range over the RAM instead of the map's ranges, and with neither (every access
// a call into the space). Code that runs once (8 MiB of zeros, of NOPs), code over 100 regions
// and a routine rewritten before every call run on both engines; the SH probe runs a guest of
// 4 KiB of zeros for one emulated second with "drc" on and off.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "bench/devices/cpu/sh/shbenchcases.h"
#include "tests/support/sh/shguests.h"
#include "tests/support/sh/shrig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

namespace
{

using namespace zelk::bench::sh;

// The three ways to run the guest. engine_options turns the choice into the "drc" and "drc_use_c"
// options, which have to be known when the rig is built.
enum engine
{
    INTERP,
    DRC_C,
    DRC_X64
};

// Where recompiled code finds fast RAM: the map's ranges (the default), the board's range over
// the RAM alone, or nowhere.
enum ranges
{
    // DERIVED leaves the derived ranges on; the other two values switch them off.
    DERIVED,
    // BOARD registers one range by hand, from SH_RIG_RAM to SH_RIG_RAM_END, backed by the host
    // pointer to that RAM.
    BOARD,
    // CALLS has no branch of its own in run_engine: derived ranges are off and nothing is added in
    // their place.
    CALLS
};

// Returns a callback for the rig's constructor. It captures e by value, so it stays valid after
// this function returns. INTERP gives drc 0 and drc_use_c 0, DRC_C gives 1 and 1, DRC_X64 gives 1
// and 0.
std::function<void(emu_options &)> engine_options(engine e)
{
    return [e](emu_options &options)
    {
        options.set_value("drc", e == INTERP ? 0 : 1, 151);
        options.set_value("drc_use_c", e == DRC_C ? 1 : 0, 151);
    };
}

// Times one kernel on one engine. Each benchmark iteration makes LOOP_RUNS runs, each on a newly
// built rig, and reports the shortest, which filters out runs slowed by other work on the host. A
// kernel that needs another CPU has to pass its type, since the default is SH3BE.
void run_engine(benchmark::State &state, bench_case const &c, engine e, ranges fast = DERIVED, device_type type = SH3BE)
{
    std::ifstream file(program(c.name, c.iterations, ".bin"), std::ios::binary);
    std::vector<u8> const image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as no bytes, so an unbuilt guest ends here as a skipped
    // benchmark with a message instead of running on empty RAM.
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    // The results live outside the loops because each rig is destroyed at the end of its run,
    // while the counters are set after the last one.
    double instructions_per_second = 0;
    u64 blocks = 0, flushes = 0;
    for (auto _ : state)
    {
        double seconds = 0;
        for (int run = 0; run < LOOP_RUNS; ++run)
        {
            // A new rig for each run means no translated block carries over from the run before,
            // so every recompiler run pays for its own translation.
            zelk::test::sh_rig rig(type, engine_options(e));
            // The fast ranges are settled before the guest is started, so the first block
            // translated already uses them.
            rig.cpu().set_drc_derived_fastram(fast == DERIVED);
            if (fast == BOARD)
                rig.cpu().sh2drc_add_fastram(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                             rig.program().get_write_ptr(zelk::test::SH_RIG_RAM));
            rig.load(zelk::test::SH_RIG_RAM, image);
            rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
            auto const start = clock_type::now();
            // The limit scales with the iteration count. Both factors are widened before the
            // product, as 32 bits would not hold, for example, 10,000,000 iterations of 1,000
            // cycles, which is 10,000,000,000.
            bool const exited = rig.run_to_exit(u64(c.iterations) * u64(c.cycle_cap_per_iteration));
            double const took = std::chrono::duration<double>(clock_type::now() - start).count();
            // Reaching the limit without the exit call means the program did not finish, so its
            // time would not be comparable. The whole benchmark is abandoned, even if earlier runs
            // succeeded.
            if (!exited)
            {
                state.SkipWithError("the guest loop did not exit");
                return;
            }
            // The first run sets the value outright: seconds starts at 0, and a minimum taken
            // against 0 would stay 0.
            seconds = run == 0 ? took : std::min(seconds, took);
            // These are overwritten on each run, so the counters describe the last run, which need
            // not be the fastest one.
            blocks = rig.cpu().drc_blocks_translated();
            flushes = rig.cpu().drc_cache_flushes();
        }
        state.SetIterationTime(seconds);
        // The rate uses the shortest time. A kernel of 1,000,000 iterations of 10 instructions
        // that finishes in 0.05 s gives 200,000,000 per second.
        instructions_per_second = double(c.iterations) * c.instructions_per_iteration / seconds;
    }
    // A case whose instruction count per iteration is not given as a positive number gets no rate,
    // which avoids showing a misleading 0.
    if (c.instructions_per_iteration > 0)
        state.counters["instructions_per_s"] = instructions_per_second;
    state.counters["blocks_translated"] = double(blocks);
    state.counters["cache_flushes"] = double(flushes);
}

// Defines four benchmark functions for one kernel. The kernel argument is used twice, pasted into
// the function names and passed as the bench_case object, so it must be the exact name of such an
// object. The type reaches only the three rig engines; run_qemu takes the kernel alone.
#define ZELK_SH_DRC_CASES(kernel, type)                                                                                \
    void BM_ShDrcX64_##kernel(benchmark::State &state)                                                                 \
    {                                                                                                                  \
        run_engine(state, kernel, DRC_X64, DERIVED, type);                                                             \
    }                                                                                                                  \
    void BM_ShDrcC_##kernel(benchmark::State &state)                                                                   \
    {                                                                                                                  \
        run_engine(state, kernel, DRC_C, DERIVED, type);                                                               \
    }                                                                                                                  \
    void BM_ShInterp_##kernel(benchmark::State &state)                                                                 \
    {                                                                                                                  \
        run_engine(state, kernel, INTERP, DERIVED, type);                                                              \
    }                                                                                                                  \
    void BM_ShQemu_##kernel(benchmark::State &state)                                                                   \
    {                                                                                                                  \
        run_qemu(state, kernel);                                                                                       \
    }
// These lines only define functions. A kernel added here runs once it also has its four BENCHMARK
// lines at the end of the file, and is compared once it has its ratio lines.
ZELK_SH_DRC_CASES(alu, SH3BE)
ZELK_SH_DRC_CASES(crc, SH3BE)
ZELK_SH_DRC_CASES(branchy, SH3BE)
ZELK_SH_DRC_CASES(fpu, SH4BE)
ZELK_SH_DRC_CASES(ccrc, SH3BE)
ZELK_SH_DRC_CASES(csort, SH3BE)
ZELK_SH_DRC_CASES(cmix, SH3BE)
#undef ZELK_SH_DRC_CASES
void BM_ShDrcX64_crc_fastram(benchmark::State &state)
{
    // The type is left at its default, SH3BE, the same as for the plain crc kernel, so the two
    // differ only in how RAM is reached.
    run_engine(state, crc, DRC_X64, BOARD);
}
void BM_ShDrcX64_crc_calls(benchmark::State &state)
{
    run_engine(state, crc, DRC_X64, CALLS);
}

// A guest placed by `load` from the start of RAM, from load to exit.
void run_guest(benchmark::State &state, engine e, std::function<void(zelk::test::sh_rig &)> const &load, u64 cap)
{
    // Kept outside the loop because the rig that supplies them is gone when the counters are set.
    // Each iteration replaces them, so they are not sums.
    u64 blocks = 0, flushes = 0, tables = 0, retranslations = 0;
    for (auto _ : state)
    {
        // The rig is SH3BE and has no program yet. The load callback must place the code and also
        // set the start address, since nothing else here does so.
        zelk::test::sh_rig rig(SH3BE, engine_options(e));
        load(rig);
        // The clock starts after the callback, so filling RAM and writing opcodes are not part of
        // the time.
        auto const start = clock_type::now();
        std::string failure;
        bool const exited = rig.run_to_exit(cap, &failure);
        double const seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        // The text that run_to_exit left in failure becomes the skip message. The return ends the
        // benchmark before any time or counter is recorded for this run.
        if (!exited)
        {
            state.SkipWithError(failure.c_str());
            return;
        }
        // There is one run per iteration here, with no shortest-of-several as in run_engine.
        state.SetIterationTime(seconds);
        blocks = rig.cpu().drc_blocks_translated();
        flushes = rig.cpu().drc_cache_flushes();
        tables = rig.cpu().drc_hash_tables();
        retranslations = rig.cpu().drc_retranslations();
    }
    state.counters["blocks_translated"] = double(blocks);
    state.counters["cache_flushes"] = double(flushes);
    state.counters["hash_tables"] = double(tables);
    state.counters["retranslations"] = double(retranslations);
}

// 8 << 20 is 8,388,608 bytes, or 4,194,304 two-byte opcodes. The same constant is the limit passed
// to run_guest, which leaves two cycles for each opcode, the exit words included. It must stay a
// multiple of 8 for the lane swap in run_once to fill exactly this range.
constexpr u32 RUN_ONCE_BYTES = 8 << 20;

// 8 MiB of one word from the start of RAM, then the exit.
void run_once(benchmark::State &state, engine e, u16 word)
{
    run_guest(
        state, e,
        [word](zelk::test::sh_rig &rig)
        {
            // For a zero word nothing is written, and the guest runs over the RAM as the new rig
            // provides it.
            if (word)
            {
                u8 *const ram = static_cast<u8 *>(rig.program().get_write_ptr(zelk::test::SH_RIG_RAM));
                // The XOR reverses the halfwords inside each group of eight bytes: offsets 0, 2,
                // 4, 6 go to 6, 4, 2, 0. Each offset is still written exactly once. The loop
                // writes through the host pointer, which avoids a trip through the address space
                // for each of the four million words.
                for (u32 a = 0; a < RUN_ONCE_BYTES; a += 2)
                    std::memcpy(ram + (a ^ 6), &word, 2); // the big-endian device's lanes
            }
            // The exit words go directly after the filled area, so execution that runs straight
            // through the fill arrives at them and the run ends.
            rig.load_opcodes(zelk::test::SH_RIG_RAM + RUN_ONCE_BYTES, zelk::test::sh_exit_words());
            rig.start_at(zelk::test::SH_RIG_RAM);
        },
        RUN_ONCE_BYTES);
}

void BM_ShDrcX64_zeros(benchmark::State &state)
{
    run_once(state, DRC_X64, 0x0000);
}
void BM_ShInterp_zeros(benchmark::State &state)
{
    run_once(state, INTERP, 0x0000);
}
void BM_ShDrcX64_nops(benchmark::State &state)
{
    // 0x0009 is the SH's encoding of NOP. Unlike the zero case, this one makes run_once fill the
    // RAM.
    run_once(state, DRC_X64, 0x0009);
}
void BM_ShInterp_nops(benchmark::State &state)
{
    run_once(state, INTERP, 0x0009);
}

// A main program from the start of RAM, the exit after it, and the PC there.
void load_main(zelk::test::sh_rig &rig, std::vector<u16> main)
{
    // The vector is taken by value because it is extended here. With the exit words straight after
    // the last opcode, a main program that runs off its end goes into them without needing a
    // branch.
    for (u16 word : zelk::test::sh_exit_words())
        main.push_back(word);
    rig.load_opcodes(zelk::test::SH_RIG_RAM, main);
    rig.start_at(zelk::test::SH_RIG_RAM);
}

// Used for both the pass count in r13 and the cycle limit, so that changing it keeps the two in
// step.
constexpr u32 REGION_PASSES = 2000;

// Builds a main program and a set of separate functions, then runs them through run_guest. The
// limit allows 40 cycles per function per pass: with 100 functions that is 2,000 x 100 x 40, or
// 8,000,000.
void run_regions(benchmark::State &state, engine e)
{
    run_guest(
        state, e,
        [](zelk::test::sh_rig &rig)
        {
            load_main(rig, zelk::test::sh_regions_main());
            // Functions are numbered from 1, so the loop includes SH_REGION_FUNCTIONS itself. Each
            // is written at the address computed for its number, the same computation that
            // supplies r14 below.
            for (u32 k = 1; k <= zelk::test::SH_REGION_FUNCTIONS; ++k)
                rig.load_opcodes(zelk::test::sh_region_function_address(k), zelk::test::sh_region_function(k));
            // The registers are written after load_main, so the start_at call inside it cannot
            // overwrite them. They are the main program's inputs and must match what its code
            // expects.
            sh_state_record &s = rig.state();
            s.r[14] = zelk::test::sh_region_function_address(1);
            s.r[5] = 0x20000;
            s.r[13] = REGION_PASSES;
            // This address is 64 KiB above the start of RAM.
            s.r[9] = zelk::test::SH_RIG_RAM + 0x10000;
        },
        u64(REGION_PASSES) * zelk::test::SH_REGION_FUNCTIONS * 40);
}

void BM_ShDrcX64_regions(benchmark::State &state)
{
    run_regions(state, DRC_X64);
}
void BM_ShInterp_regions(benchmark::State &state)
{
    run_regions(state, INTERP);
}

// Like REGION_PASSES, this feeds both r13 and the limit: 20,000 calls at 100 cycles each allow
// 2,000,000.
constexpr u32 PATCHED_CALLS = 20000;

// Runs the self-modifying guest on one engine. The retranslations counter that run_guest reports
// is the one to look at here, as the code changes while it runs.
void run_patched(benchmark::State &state, engine e)
{
    run_guest(
        state, e,
        [](zelk::test::sh_rig &rig)
        {
            load_main(rig, zelk::test::sh_patched_routine());
            sh_state_record &s = rig.state();
            s.r[3] = 0x7100;
            // 0x40 bytes is 32 opcodes past the start of main, so this address depends on the
            // layout of the routine; changing that layout means changing this offset too.
            s.r[4] = zelk::test::SH_RIG_RAM + 0x40;
            s.r[13] = PATCHED_CALLS;
        },
        u64(PATCHED_CALLS) * 100);
}

void BM_ShDrcX64_patched(benchmark::State &state)
{
    run_patched(state, DRC_X64);
}
void BM_ShInterp_patched(benchmark::State &state)
{
    run_patched(state, INTERP);
}

// The SH probe (zelk's own run of a system) on 4 KiB of zeros for one emulated second, from
// spawn to exit.
void run_probe(benchmark::State &state, bool drc)
{
    // The process id in the name keeps two bench processes running at the same time from sharing,
    // or deleting, each other's folder.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("zelk_sh_probe_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string const image = (folder / "zeros.bin").string();
    zelk::bench::write_bytes(image, std::vector<std::uint8_t>(4096, 0));
    for (auto _ : state)
    {
        // The clock starts before the process is created, so program start-up and shutdown count
        // here, unlike in the rig benchmarks.
        auto const start = clock_type::now();
        // The configuration and NVRAM directories are placed under the temporary folder, so the
        // probe's saved files go away with it and do not mix with the user's own.
        int const status =
            zelk::bench::run_program({ZELK_SH_PROBE, image, "-video", "none", "-sound", "none", "-nothrottle",
                                      "-seconds_to_run", "1", drc ? "-drc" : "-nodrc", "-cfg_directory",
                                      (folder / "cfg").string(), "-nvram_directory", (folder / "nvram").string()},
                                     true, folder.string().c_str());
        double const seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        // zeros never make the exit call: the probe runs its second and says so with code 1
        if (status != 1)
        {
            state.SkipWithError("the SH probe did not run its emulated second");
            // A break rather than a return, so that the folder is still removed below.
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(folder);
}

void BM_ShProbeZeros_drc(benchmark::State &state)
{
    run_probe(state, true);
}
void BM_ShProbeZeros_nodrc(benchmark::State &state)
{
    run_probe(state, false);
}

// Shared by the translation benchmark and its interpreter reference, so both times stand for the
// same nominal amount of work and their ratio is meaningful.
constexpr u32 COMPILE_INSTRUCTIONS = 100000;

// Returns the program's bytes, or an empty vector if the file cannot be opened. Both callers test
// for that before building a rig.
std::vector<u8> image_of(bench_case const &c)
{
    std::ifstream file(program(c.name, c.iterations, ".bin"), std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Translation: a block from every halfword of the C programs' images in turn, the cache flushed
// before each program's pass, until 10^5 instructions are described.
void BM_ShDrcCompile(benchmark::State &state)
{
    std::vector<std::vector<u8>> const images = {image_of(ccrc), image_of(csort)};
    // Both images are required: the work is split between the two, and one alone would give a
    // different mix of code.
    if (images[0].empty() || images[1].empty())
    {
        state.SkipWithError("the C programs are built by the SH cross tools");
        return;
    }
    u64 blocks = 0, flushes = 0;
    for (auto _ : state)
    {
        zelk::test::sh_rig rig(SH3BE,
                               [](emu_options &options)
                               {
                                   options.set_value("drc", 1, 151);
                                   options.set_value("drc_use_c", 0, 151);
                               });
        // Here the clock starts before the images are loaded, so the load and the flush at the
        // head of each pass are inside the time.
        auto const start = clock_type::now();
        u32 described = 0;
        // The counts are read before the work and subtracted afterwards, so anything counted while
        // the rig was built is left out.
        u64 const blocks_before = rig.cpu().drc_blocks_translated();
        u64 const flushes_before = rig.cpu().drc_cache_flushes();
        // p alternates 0, 1, 0, 1 until enough instructions are described, so a pair of small
        // images is gone through as often as needed.
        for (std::size_t p = 0; described < COMPILE_INSTRUCTIONS; p = (p + 1) % images.size())
        {
            rig.load(zelk::test::SH_RIG_RAM, images[p]);
            // Both programs load at the same address. Without the flush, blocks translated from
            // the previous program could still stand for addresses that now hold other code.
            rig.cpu().drc_invalidate();
            // The offset + 2 test keeps a trailing odd byte out: with 5 bytes only offsets 0 and 2
            // are used. Blocks may overlap, so one instruction can be described more than once,
            // and the last block may take the total past the target.
            for (u32 offset = 0; offset + 2 <= images[p].size() && described < COMPILE_INSTRUCTIONS; offset += 2)
                described += rig.cpu().drc_translate(zelk::test::SH_RIG_RAM + offset);
        }
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
        blocks = rig.cpu().drc_blocks_translated() - blocks_before;
        flushes = rig.cpu().drc_cache_flushes() - flushes_before;
    }
    state.counters["blocks_translated"] = double(blocks);
    state.counters["cache_flushes"] = double(flushes);
}

// The reference: the interpreter runs the same programs for 10^5 cycles (one or two per
// instruction), the time scaled to 10^5.
void BM_ShInterpCompileReference(benchmark::State &state)
{
    std::vector<std::vector<u8>> const images = {image_of(ccrc), image_of(csort)};
    if (images[0].empty() || images[1].empty())
    {
        state.SkipWithError("the C programs are built by the SH cross tools");
        return;
    }
    for (auto _ : state)
    {
        double seconds = 0;
        // Each program gets its own rig and an equal share of the cycles, 50,000 of the 100,000,
        // and the two times are added.
        for (std::vector<u8> const &image : images)
        {
            zelk::test::sh_rig rig(SH3BE, [](emu_options &options) { options.set_value("drc", 0, 151); });
            rig.load(zelk::test::SH_RIG_RAM, image);
            rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
            u64 const before = rig.cpu().total_cycles();
            auto const start = clock_type::now();
            // The limit is counted from the cycles already on the clock. The result is ignored
            // because stopping at the limit before the exit is an acceptable end here.
            rig.run_to_exit(before + COMPILE_INSTRUCTIONS / images.size());
            double const elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
            // At least 1, so that a run that advanced no cycles does not divide by zero below.
            u64 const ran = std::max<u64>(rig.cpu().total_cycles() - before, 1);
            // Scales to the exact share, since a run can stop a little off the limit: 50,010
            // cycles in 1 ms count as 50,000 / 50,010, or 0.9998 ms.
            seconds += elapsed * double(COMPILE_INSTRUCTIONS / images.size()) / double(ran);
        }
        state.SetIterationTime(seconds);
    }
}

} // anonymous namespace

// UseManualTime makes the library report what SetIterationTime was given. One iteration is enough
// for the kernels, as run_engine repeats internally. Both settings become part of the reported
// name, as "/iterations:1/manual_time", so changing either means changing the ratio strings below.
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
BENCHMARK(BM_ShDrcX64_fpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_fpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_fpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_fpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_ccrc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_ccrc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_ccrc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_ccrc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_csort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_csort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_csort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_csort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_cmix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcC_cmix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_cmix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShQemu_cmix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_crc_fastram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_crc_calls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_zeros)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_zeros)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_nops)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_nops)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_regions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_regions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShDrcX64_patched)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShInterp_patched)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShProbeZeros_drc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShProbeZeros_nodrc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Three iterations here, so the names end in "/iterations:3/manual_time", unlike those above.
BENCHMARK(BM_ShDrcCompile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShInterpCompileReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Each line compares the first benchmark's time with the second's against the given target, so a
// smaller ratio means a faster first entry. The names are plain strings and have to match the
// reported ones exactly.
ZELK_BENCH_RATIO("BM_ShDrcX64_alu/iterations:1/manual_time", "BM_ShQemu_alu/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_alu/iterations:1/manual_time", "BM_ShQemu_alu/iterations:1/manual_time", 20.0);
// 0.1 means a tenth of the interpreter's time: 100 ms interpreted leaves 10 ms for the recompiler.
ZELK_BENCH_RATIO("BM_ShDrcX64_alu/iterations:1/manual_time", "BM_ShInterp_alu/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_alu/iterations:1/manual_time", "BM_ShInterp_alu/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc/iterations:1/manual_time", "BM_ShQemu_crc/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_crc/iterations:1/manual_time", "BM_ShQemu_crc/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc/iterations:1/manual_time", "BM_ShInterp_crc/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_crc/iterations:1/manual_time", "BM_ShInterp_crc/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_branchy/iterations:1/manual_time", "BM_ShQemu_branchy/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_branchy/iterations:1/manual_time", "BM_ShQemu_branchy/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_branchy/iterations:1/manual_time", "BM_ShInterp_branchy/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_branchy/iterations:1/manual_time", "BM_ShInterp_branchy/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_fpu/iterations:1/manual_time", "BM_ShQemu_fpu/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_fpu/iterations:1/manual_time", "BM_ShQemu_fpu/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_fpu/iterations:1/manual_time", "BM_ShInterp_fpu/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_fpu/iterations:1/manual_time", "BM_ShInterp_fpu/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_ccrc/iterations:1/manual_time", "BM_ShQemu_ccrc/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_ccrc/iterations:1/manual_time", "BM_ShQemu_ccrc/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_ccrc/iterations:1/manual_time", "BM_ShInterp_ccrc/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_ccrc/iterations:1/manual_time", "BM_ShInterp_ccrc/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_csort/iterations:1/manual_time", "BM_ShQemu_csort/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShInterp_csort/iterations:1/manual_time", "BM_ShQemu_csort/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_csort/iterations:1/manual_time", "BM_ShInterp_csort/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_csort/iterations:1/manual_time", "BM_ShInterp_csort/iterations:1/manual_time", 3.0);
// cmix is the one kernel with a looser target against qemu, 1.5 where the others have 1.0.
ZELK_BENCH_RATIO("BM_ShDrcX64_cmix/iterations:1/manual_time", "BM_ShQemu_cmix/iterations:1/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_ShInterp_cmix/iterations:1/manual_time", "BM_ShQemu_cmix/iterations:1/manual_time", 20.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_cmix/iterations:1/manual_time", "BM_ShInterp_cmix/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_ShDrcC_cmix/iterations:1/manual_time", "BM_ShInterp_cmix/iterations:1/manual_time", 3.0);
ZELK_BENCH_RATIO("BM_ShDrcX64_crc/iterations:1/manual_time", "BM_ShDrcX64_crc_fastram/iterations:1/manual_time", 1.05);
// every access of translated code a call into the space, against the map's fast ranges: no target
ZELK_BENCH_RATIO("BM_ShDrcX64_crc_calls/iterations:1/manual_time", "BM_ShDrcX64_crc/iterations:1/manual_time", 0);
// Code that runs once never earns back its translation by repetition, so the target allows the
// recompiler 20 percent more time than the interpreter.
ZELK_BENCH_RATIO("BM_ShDrcX64_zeros/iterations:1/manual_time", "BM_ShInterp_zeros/iterations:1/manual_time", 1.2);
ZELK_BENCH_RATIO("BM_ShDrcX64_nops/iterations:1/manual_time", "BM_ShInterp_nops/iterations:1/manual_time", 1.2);
// The target is looser than the 0.1 of the small loops, but still asks for half the interpreter's
// time.
ZELK_BENCH_RATIO("BM_ShDrcX64_regions/iterations:1/manual_time", "BM_ShInterp_regions/iterations:1/manual_time", 0.5);
ZELK_BENCH_RATIO("BM_ShDrcX64_patched/iterations:1/manual_time", "BM_ShInterp_patched/iterations:1/manual_time", 1.0);
ZELK_BENCH_RATIO("BM_ShProbeZeros_drc/iterations:1/manual_time", "BM_ShProbeZeros_nodrc/iterations:1/manual_time", 1.2);
ZELK_BENCH_RATIO("BM_ShDrcCompile/iterations:3/manual_time", "BM_ShInterpCompileReference/iterations:3/manual_time",
                 300.0);
