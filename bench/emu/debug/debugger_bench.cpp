// The debugger's console buffer against a bounded deque of strings, and a watchpoint's cost to
// reads outside its range.
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/debug/textbuf.h"

#include "bench/support/benchsupport.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <deque>
#include <string>

namespace
{

using namespace zelk::test;

// Sixty bytes: 59 characters and the newline. The print case hands over the newline as part of the
// text, while the deque case leaves it off because each element there is a line of its own.
std::string const LINE = std::string(59, 'x') + "\n";

void BM_text_buffer_print(benchmark::State &state)
{
    // Allocated once, outside the timed loop, so later iterations print into a buffer that earlier
    // ones have already filled. 52'428 is also the number of lines the deque below is held to.
    text_buffer_ptr text = text_buffer_alloc(1024 * 1024, 52'428);
    for (auto _ : state)
    {
        for (int i = 0; i < 1'000'000; ++i)
            text_buffer_print(*text, LINE);
        benchmark::ClobberMemory();
    }
}

void BM_deque_lines(benchmark::State &state)
{
    std::deque<std::string> lines;
    for (auto _ : state)
    {
        for (int i = 0; i < 1'000'000; ++i)
        {
            // Drops the newline and copies 59 characters, too many for the small-string storage of
            // the common standard libraries, so a new line costs a heap allocation.
            lines.emplace_back(LINE.data(), LINE.size() - 1);
            // The check follows the append, so the deque briefly holds 52'429 lines and then
            // settles at 52'428.
            if (lines.size() > 52'428)
                lines.pop_front();
        }
        benchmark::ClobberMemory();
    }
}

// A RAM device of 64 KiB with the debugger on; a watchpoint over 16 bytes beyond the loop's.
struct watched_machine
{
    explicit watched_machine(bool watch)
        : rig(
              [](machine_config &config, rig_state &)
              {
                  auto &ram = dynamic_cast<test_memory_device &>(*config.device_add("ram", TEST_MEMORY_DEVICE, 0));
                  ram.set_spaces({{0, "program", endianness_t::little, 32, 20, 0}});
                  // The RAM reaches past 0x18000, so the watchpoint lies over mapped memory just
                  // as the loop's addresses do.
                  ram.m_internal = [](address_map &map, int) { map(0, 0x1ffff).ram(); };
              }),
          machine(driver_rigplain, [](emu_options &options) { options.set_value("debug", 1, 151); })
    {
        machine.machine().memory().initialize();
        machine.start_and_reset();
        machine.machine().debugger().cpu().set_execution_running();
        // Covers 0x18000 to 0x1800f. The read loop ends below 0x10000, so no read hits it and only
        // the cost of its presence is measured.
        if (watch)
            machine.device<device_t>("ram").debug()->watchpoint_set(space(), read_or_write::READ, 0x18000, 16);
    }
    address_space &space() { return *machine.device<test_memory_device>("ram").space_ptr(0); }

    // Members are built in the order of declaration. The rig has to come before the machine, whose
    // "ram" device is added by the rig's function.
    rig_configuration rig;
    test_machine machine;
};

void read_loop(benchmark::State &state, bool watch)
{
    watched_machine m(watch);
    address_space &space = m.space();
    u32 sum = 0;
    for (auto _ : state)
    {
        // 16,384 aligned dword reads an iteration, from 0 to 0xfffc. The running sum may wrap,
        // which is harmless because it only keeps the reads from being optimized away.
        for (offs_t a = 0; a < 0x10000; a += 4)
            sum += space.read_dword(a);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_reads_with_watchpoint(benchmark::State &state)
{
    read_loop(state, true);
}
void BM_reads_without_watchpoint(benchmark::State &state)
{
    read_loop(state, false);
}

} // namespace

BENCHMARK(BM_text_buffer_print)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deque_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reads_with_watchpoint);
BENCHMARK(BM_reads_without_watchpoint);

ZELK_BENCH_RATIO("BM_text_buffer_print", "BM_deque_lines", 1.0);
// Allows the reads a tenth more time when a watchpoint exists elsewhere in the same space.
ZELK_BENCH_RATIO("BM_reads_with_watchpoint", "BM_reads_without_watchpoint", 1.1);
