// The SH on-chip peripherals and the disassembler, each against its reference in the same run:
// a running channel's TCNT read against emu_timer::remaining() alone, a DMATCR = 0 auto-request
// copy against the same 16 M bus pairs, the disassembler over every opcode against objdump over
// the same bytes, and the ALU loop with channel 0 underflowing every 100 us against the plain loop.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "emu/machine.h"
#include "devices/cpu/sh/sh_dasm.h"
#include "tests/support/sh/shrig.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

using clock_type = std::chrono::steady_clock;

// Four pairs of benchmarks run here, each pair doing the same amount of work by two routes so that
// a ratio line can compare them. The register and DMA cases call the CPU device's handlers
// directly, without running guest code, while the ALU cases execute a guest program on a fresh rig
// for every iteration. Cases that start another program or need untimed set-up in the loop report
// manual time; the others use the library's own clock.
void BM_sh_tcnt_read(benchmark::State &state)
{
    zelk::test::sh_rig rig(SH3BE);
    sh34_base_device &cpu = rig.cpu();
    // The largest count puts the underflow as far off as possible, and it is loaded before the
    // next line starts channel 0 through bit 0 of TSTR.
    cpu.sh4_handle_tcnt0_addr_w(0xffffffff, ~0u);
    cpu.sh4_handle_tstr_addr_w(1, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(cpu.sh4_handle_tcnt0_addr_r(~0u));
}

void BM_timer_remaining(benchmark::State &state)
{
    zelk::test::sh_rig rig(SH3BE);
    emu_timer *const timer =
        rig.machine().machine().scheduler().timer_alloc(timer_expired_delegate([](s32) {}, "bench::idle"));
    // The timer has to be pending for remaining() to have something to work out. Nothing in the
    // loop runs the machine, so the ten seconds do not elapse.
    timer->adjust(attotime::from_seconds(10));
    for (auto _ : state)
        benchmark::DoNotOptimize(timer->remaining());
}

// 16 M 4-byte units between fixed addresses (the rig's RAM is 16 MiB, a quarter of the span an
// incrementing source would cover).
void BM_sh_dma_16m(benchmark::State &state)
{
    zelk::test::sh_rig rig(SH3BE);
    sh34_base_device &cpu = rig.cpu();
    for (auto _ : state)
    {
        // The transfer takes these by pointer, so they are set afresh on each pass. A count of 0
        // stands for the full 0x1000000 units, the number the bus loop below performs.
        u32 sar = zelk::test::SH_RIG_RAM, dar = zelk::test::SH_RIG_RAM + 0x100, count = 0;
        cpu.sh4_dma_transfer(0, 0, 0x0010, &sar, &dar, &count);
        benchmark::DoNotOptimize(count);
    }
}

void BM_bus_pairs_16m(benchmark::State &state)
{
    zelk::test::sh_rig rig(SH3BE);
    address_space &space = rig.program();
    // 0x1000000 is 16,777,216 read and write pairs, between the same two addresses as the DMA case
    // uses.
    for (auto _ : state)
        for (u32 i = 0; i < 0x1000000; ++i)
            space.write_dword(zelk::test::SH_RIG_RAM + 0x100, space.read_dword(zelk::test::SH_RIG_RAM));
}

void BM_sh_dasm_all(benchmark::State &state)
{
    sh_disassembler dasm(true);
    for (auto _ : state)
    {
        // A new stream for each pass keeps the text from piling up across iterations; growing its
        // buffer is therefore part of the time.
        std::ostringstream out;
        for (u32 op = 0; op < 0x10000; ++op)
        {
            // Each opcode gets the address it would have in a contiguous block, two bytes apart:
            // opcode 3 is shown at 0x0c000006. PC-relative operands thus vary as they do in the
            // file given to objdump.
            dasm.dasm_one(out, 0x0c000000 + 2 * op, u16(op));
            out << '\n';
        }
        benchmark::DoNotOptimize(out.str().size());
    }
}

void BM_objdump_all(benchmark::State &state)
{
    zelk::bench::scratch_folder dir("zelk_sh_dasm");
    std::string const file = (dir.path / "ops.bin").string();
    {
        std::ofstream out(file, std::ios::binary);
        for (u32 op = 0; op < 0x10000; ++op)
        {
            // High byte first, to match the -EB argument: opcode 0x1234 is stored as 12 34. The
            // whole file is 131,072 bytes.
            out.put(char(op >> 8));
            out.put(char(op));
        }
    }
    std::vector<std::string> const args = {"sh4-linux-gnu-objdump", "-D", "-b", "binary", "-EB", "-m", "sh4", file};
    // An untimed trial run finds out whether the tool works before any time is recorded.
    if (zelk::bench::run_program(args, true) != 0)
    {
        state.SkipWithError("sh4-linux-gnu-objdump did not run");
        return;
    }
    for (auto _ : state)
    {
        auto const start = clock_type::now();
        zelk::bench::run_program(args, true);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
    }
}

// Both ALU rows come through here and differ only in with_timer, so their ratio is the cost of
// servicing the timer while the guest runs.
void run_alu(benchmark::State &state, bool with_timer)
{
    std::string const path = std::string(ZELK_SH_BENCH_DIR) + "/alu_" + std::to_string(ZELK_SH_ITERATIONS_ALU) + ".bin";
    std::ifstream file(path, std::ios::binary);
    std::vector<u8> const image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    for (auto _ : state)
    {
        zelk::test::sh_rig rig(SH3BE, [](emu_options &options) { options.set_value("drc", 0, 151); });
        rig.load(zelk::test::SH_RIG_RAM, image);
        rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
        if (with_timer)
        {
            // 1250 ticks of 80 ns: an underflow every 100 us, no interrupt.
            sh34_base_device &cpu = rig.cpu();
            // Counting from 1249 down through 0 takes 1250 ticks. TCOR supplies the value reloaded
            // at each underflow and TCNT the first one, so setting both alike makes the first
            // period as long as the rest. The channel is started last, once its registers are in
            // place.
            cpu.sh4_handle_tcor0_addr_w(1249, ~0u);
            cpu.sh4_handle_tcnt0_addr_w(1249, ~0u);
            cpu.sh4_handle_tcr0_addr_w(0, ~0u);
            cpu.sh4_handle_tstr_addr_w(1, 1);
        }
        // The clock starts after the rig is built, loaded and set up, so only guest execution is
        // timed.
        auto const start = clock_type::now();
        bool const exited = rig.run_to_exit(u64(ZELK_SH_ITERATIONS_ALU) * 40);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
        if (!exited)
        {
            state.SkipWithError("the guest loop did not exit");
            return;
        }
    }
}

void BM_sh_alu_with_tmu(benchmark::State &state)
{
    run_alu(state, true);
}
void BM_sh_alu_plain(benchmark::State &state)
{
    run_alu(state, false);
}

} // anonymous namespace

BENCHMARK(BM_sh_tcnt_read);
BENCHMARK(BM_timer_remaining);
BENCHMARK(BM_sh_dma_16m)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_bus_pairs_16m)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sh_dasm_all)->Unit(benchmark::kMillisecond)->Iterations(5);
// The work happens in a child process, whose CPU time the library would not count for this one;
// hence the wall-clock time taken by hand.
BENCHMARK(BM_objdump_all)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_sh_alu_with_tmu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sh_alu_plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

ZELK_BENCH_RATIO("BM_sh_tcnt_read", "BM_timer_remaining", 2);
ZELK_BENCH_RATIO("BM_sh_dma_16m/iterations:3", "BM_bus_pairs_16m/iterations:3", 1.2);
ZELK_BENCH_RATIO("BM_sh_dasm_all/iterations:5", "BM_objdump_all/iterations:5/manual_time", 1);
// The tightest limit here: the timer may add at most 3.1 % to the loop's time.
ZELK_BENCH_RATIO("BM_sh_alu_with_tmu/iterations:3/manual_time", "BM_sh_alu_plain/iterations:3/manual_time", 1.031);
