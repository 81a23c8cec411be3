// The debugger's views and commands against the plain work they stand on: a memory view against
// reading and formatting the same bytes, a disassembly view against disassembling its lines, a
// console command against parsing and printing its expressions, find against std::search,
// mini_printf against the formatter, and a point list against sorting and printing its rows.
#include "emu/memory/addrmap.h"
#include "emu/debug/debugbuf.h"
#include "emu/debug/debugcmd.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/memory/emumem.h"
#include "emu/debug/express.h"
#include "emu/machine.h"
#include "emu/debug/points.h"

#include "bench/support/benchsupport.h"
#include "tests/support/debugrig.h"

#include "lib/util/strformat.h"
#include "lib/util/vecstream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

using namespace zelk::test;

// ":maincpu" with 1 MiB of RAM (20 address bits), ":subcpu" with 64 KiB.
debug_rig::configure_function two_cpus()
{
    // Both processors are added here, but only the main one has its space set, to 20 address bits.
    // The other keeps what its device type gives it. The casts are to references, so a device of
    // the wrong type throws instead of yielding null.
    return [](machine_config &config)
    {
        auto &main = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
        main.set_spaces({{0, "program", endianness_t::little, 16, 20}});
        main.m_internal = [](address_map &map, int) { map(0, 0xfffff).ram(); };
        auto &sub = dynamic_cast<debug_cpu_device &>(*config.device_add("subcpu", DEBUG_CPU, 1'000'000));
        sub.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
    };
}

void BM_memory_view_update(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    debug_view &view = *rig.running().debug_view().alloc_view(VIEW_TYPE_MEMORY, nullptr, nullptr);
    // 80 columns by 50 rows, the same size as the character grid that the reference fills.
    view.set_visible_size({80, 50});
    for (auto _ : state)
    {
        rig.running().debug_view().update_all(VIEW_TYPE_MEMORY);
        benchmark::DoNotOptimize(view.cells().data());
    }
}

void BM_memory_reference(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    address_space &space = *rig.cpu().space_ptr(0);
    // 4,000 characters, allocated once. The rows are not separate strings: each starts at row *
    // 80, and the terminators written by snprintf land in gaps between the columns or are
    // overwritten.
    std::vector<char> grid(80 * 50);
    for (auto _ : state)
    {
        // Lives for one iteration, so the reads below run with side effects disabled and the
        // setting is released before the next pass.
        running_machine::side_effects_disabler const disabler(&rig.running(), true);
        for (int row = 0; row < 50; ++row)
        {
            char *line = &grid[std::size_t(row) * 80];
            // Eight digits and two spaces fill columns 0 to 9, and the terminator takes column 10.
            // That is why the size is 11. Row 3 prints address 30.
            std::snprintf(line, 11, "%8X  ", unsigned(row * 16));
            for (int i = 0; i < 16; ++i)
            {
                offs_t address = offs_t(row * 16 + i);
                // Translation is tested first. An address that fails it is not read and shows as
                // 0xff.
                u8 const value = rig.cpu().memory_translate(0, 8, address) ? space.read_byte(address) : 0xff;
                // Byte i starts at column 11 + 3i, and its terminator is overwritten by the next
                // byte. The last one, i = 15, fills columns 56 to 58 with the terminator at 59,
                // clear of the text that starts at 61.
                std::snprintf(line + 11 + i * 3, 4, "%02X ", value);
                // Printable ASCII, 0x20 to 0x7e, is shown as it is and the rest as a dot. The
                // sixteen characters take columns 61 to 76, inside the 80 of the row.
                line[61 + i] = char(value >= 0x20 && value < 0x7f ? value : '.');
            }
        }
        benchmark::DoNotOptimize(grid.data());
    }
}

void BM_disasm_view_update(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    // The view is allocated by type and returned as the general class, so it is cast to reach the
    // disassembly view's own interface.
    auto &view = dynamic_cast<debug_view_disasm &>(
        *rig.running().debug_view().alloc_view(VIEW_TYPE_DISASSEMBLY, nullptr, nullptr));
    view.set_expression("curpc");
    view.set_visible_size({80, 50});
    for (auto _ : state)
    {
        rig.running().debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
        benchmark::DoNotOptimize(view.cells().data());
    }
}

void BM_disasm_reference(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    // Built once and reused, so its construction stays out of the measured time.
    debug_disasm_buffer const buffer(rig.cpu());
    std::string text;
    for (auto _ : state)
    {
        // Every iteration walks the same 1,000 instructions. The address of one comes from the end
        // of the one before, so the walk cannot be split up or reordered.
        offs_t pc = 0;
        for (int i = 0; i < 1000; ++i)
        {
            offs_t next, size;
            u32 info;
            // Empties the string but in practice keeps its capacity, so the loop does not pay for
            // a new allocation with each instruction.
            text.clear();
            buffer.disassemble(pc, text, next, size, info);
            benchmark::DoNotOptimize(buffer.pc_to_string(pc));
            pc = next;
        }
    }
}

void BM_print_command(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    debugger_console &console = rig.console();
    for (auto _ : state)
        console.execute_command("print pc+1,2", false);
}

void BM_print_reference(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    debugger_console &console = rig.console();
    for (auto _ : state)
    {
        // Both expressions are parsed again in each iteration, because the command too starts from
        // text each time. Moving the parsing out of the loop would make the comparison unfair.
        u64 const a = parsed_expression(console.visible_symtable(), "pc+1", 16).execute();
        u64 const b = parsed_expression(console.visible_symtable(), "2", 16).execute();
        console.printf("%X%X\n", a, b);
    }
}

void BM_find_command(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    debugger_console &console = rig.console();
    // The length is hexadecimal: 100000 is 1 MiB, the whole of the main processor's RAM and the
    // size of the reference's vector. The d. prefix makes the value a dword, which the reference
    // spells out as four bytes.
    for (auto _ : state)
        console.execute_command("find 0,100000,d.12345678", false);
}

void BM_find_reference(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    address_space &space = *rig.cpu().space_ptr(0);
    std::vector<u8> bytes(0x100000);
    // 0x12345678 in little-endian order, lowest byte first, to match the space that two_cpus()
    // configures.
    u8 const pattern[] = {0x78, 0x56, 0x34, 0x12};
    for (auto _ : state)
    {
        running_machine::side_effects_disabler const disabler(&rig.running(), true);
        // The bytes are fetched one at a time through the address space, so the reference carries
        // the cost of memory access as well as that of the search.
        for (offs_t a = 0; a < 0x100000; ++a)
            bytes[a] = space.read_byte(a);
        benchmark::DoNotOptimize(std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern)));
    }
}

void BM_mini_printf(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    debugger_commands &commands = rig.debugger().commands();
    // mini_printf takes its arguments as an array of 64-bit values. The reference passes the
    // second as s32(0xfffffff0), which is -16.
    u64 const values[] = {0x1234, 0xfffffff0, 8};
    util::ovectorstream stream;
    for (auto _ : state)
    {
        // Clears the stream's state first, since seekp does nothing on a failed stream. Going back
        // to position 0 lets each pass write over the last one's text instead of growing the
        // vector.
        stream.clear();
        stream.seekp(0);
        commands.mini_printf(stream, "%08X %d %o\n", 3, values);
        benchmark::DoNotOptimize(stream.vec().data());
    }
}

void BM_mini_printf_reference(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(util::string_format("%08X %d %o\n", 0x1234, s32(0xfffffff0), 8));
}

void BM_breakpoint_view_update(benchmark::State &state)
{
    debug_rig rig(two_cpus());
    // Even numbers go to the main processor and odd ones to the other, 500 each. The multiplier is
    // odd, so the 1,000 addresses are all different, yet out of order: i = 8 gives 0xf778 and i =
    // 9 wraps to 0x1667.
    for (int i = 0; i < 1000; ++i)
        rig.debug(i & 1 ? "subcpu" : "maincpu").breakpoint_set(offs_t((i * 7919) & 0xffff));
    debug_view &view = *rig.running().debug_view().alloc_view(VIEW_TYPE_BREAKPOINTS, nullptr, nullptr);
    view.set_visible_size({80, 50});
    // Row 0 is the heading. Column 31 is where the address starts in the reference's row format
    // too: 2 + 3 + 1 + 3 characters and a tag padded to 22.
    view.view_click(VIEW_CLICK_LEFT, {31, 0}); // by address
    for (auto _ : state)
    {
        rig.running().debug_view().update_all(VIEW_TYPE_BREAKPOINTS);
        benchmark::DoNotOptimize(view.cells().data());
    }
}

void BM_breakpoint_reference(benchmark::State &state)
{
    struct record
    {
        int index;
        offs_t address;
        char const *tag;
    };
    std::vector<record> records;
    // The same address formula and the same alternation of processors as in the view's case, so
    // both sort equal keys. The two must be changed together.
    for (int i = 0; i < 1000; ++i)
        records.push_back({i + 1, offs_t((i * 7919) & 0xffff), i & 1 ? ":subcpu" : ":maincpu"});
    char line[100];
    for (auto _ : state)
    {
        // The pointers are gathered afresh in each iteration, so every sort starts from the
        // unsorted order. Sorting pointers leaves the records in place.
        std::vector<record const *> sorted;
        for (record const &r : records)
            sorted.push_back(&r);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](record const *a, record const *b) { return a->address < b->address; });
        // One row fewer than the view's 50, as the view spends one on its heading. With 1,000
        // records the index stays in range.
        for (int row = 0; row < 49; ++row)
            std::snprintf(line, sizeof(line), "%2X   X   %-22s%04X", sorted[std::size_t(row)]->index,
                          sorted[std::size_t(row)]->tag, sorted[std::size_t(row)]->address);
        benchmark::DoNotOptimize(line);
    }
}

} // namespace

BENCHMARK(BM_memory_view_update);
BENCHMARK(BM_memory_reference);
BENCHMARK(BM_disasm_view_update);
BENCHMARK(BM_disasm_reference);
BENCHMARK(BM_print_command);
BENCHMARK(BM_print_reference);
BENCHMARK(BM_find_command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mini_printf);
BENCHMARK(BM_mini_printf_reference);
BENCHMARK(BM_breakpoint_view_update);
BENCHMARK(BM_breakpoint_reference);

ZELK_BENCH_RATIO("BM_memory_view_update", "BM_memory_reference", 1.5);
ZELK_BENCH_RATIO("BM_disasm_view_update", "BM_disasm_reference", 1.3);
ZELK_BENCH_RATIO("BM_print_command", "BM_print_reference", 1.5);
ZELK_BENCH_RATIO("BM_find_command", "BM_find_reference", 1.5);
// The strictest limit here: mini_printf is given no allowance over the formatter.
ZELK_BENCH_RATIO("BM_mini_printf", "BM_mini_printf_reference", 1.0);
// The allowance covers what the view does beyond sorting and printing, such as gathering the
// points and filling its cells.
ZELK_BENCH_RATIO("BM_breakpoint_view_update", "BM_breakpoint_reference", 1.5);
