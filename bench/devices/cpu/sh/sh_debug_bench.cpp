// The debugger's cost on the SH: the instruction hook's common path, 1,000 breakpoints never
// reached, the recompiler under the debugger, a breakpoint-style condition against Lua 5.3, and
// the disassembly buffer against the disassembler over a plain array.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "shbenchcases.h"
#include "tests/support/sh/shrig.h"

#include "emu/debug/debugbuf.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/express.h"
#include "emu/machine.h"
#include "devices/cpu/sh/sh_dasm.h"

#include <lua.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;

// Despite the name, run_loop uses this as a number of clock ticks, not as a count of instructions.
constexpr u64 INSTRUCTIONS = 10'000'000;

// Gives an empty vector if the file cannot be opened. run_loop then skips, while disassembly_image
// falls back to a made-up pattern.
std::vector<u8> alu_image()
{
    std::ifstream file(zelk::bench::sh::program("alu", ZELK_SH_ITERATIONS_ALU, ".bin"), std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// OFF is the only mode without the debugger and DRC the only one with the recompiler. ON is the
// baseline that POINTS and DRC are compared with.
enum class mode
{
    OFF,
    ON,
    POINTS,
    DRC
};

// 10,000,000 cycles of the ALU loop (its integer instructions, one cycle each but MUL.L's) on the
// scheduler, with the debugger off, on and running, on with 1,000 breakpoints it never reaches,
// or on with the recompiler (which hands each slice under the debugger to the interpreter).
void run_loop(benchmark::State &state, mode m)
{
    std::vector<u8> const image = alu_image();
    if (image.empty())
    {
        state.SkipWithError("the guest loop is built by the SH cross tools");
        return;
    }
    for (auto _ : state)
    {
        sh_rig rig(
            SH3BE,
            [m](emu_options &options)
            {
                options.set_value("debug", m == mode::OFF ? 0 : 1, 151);
                options.set_value("drc", m == mode::DRC ? 1 : 0, 151);
            },
            false);
        rig.start();
        rig.load(SH_RIG_RAM, image);
        rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
        // The debugger is only fetched in the modes that switched "debug" on.
        if (m != mode::OFF)
        {
            rig.machine().machine().debugger().cpu().set_execution_running();
            // The addresses run from 0x00100000 to 0x001007ce, one per halfword, well away from
            // the loop in RAM at 0x0c000000.
            if (m == mode::POINTS)
                for (int i = 0; i < 1000; ++i)
                    rig.cpu().debug()->breakpoint_set(0x00100000 + 2 * i);
        }
        // The end is an absolute time, so it is built from the machine's current time, not from
        // zero.
        attotime const end = rig.machine().machine().time() + attotime::from_ticks(INSTRUCTIONS, SH_RIG_CLOCK);
        double const seconds = zelk::bench::timed([&] { rig.machine().run_until(end); });
        state.SetIterationTime(seconds);
    }
}

void BM_sh_loop_debugger_off(benchmark::State &state)
{
    run_loop(state, mode::OFF);
}
void BM_sh_loop_debugger_on(benchmark::State &state)
{
    run_loop(state, mode::ON);
}
void BM_sh_loop_debugger_points(benchmark::State &state)
{
    run_loop(state, mode::POINTS);
}
void BM_sh_loop_debugger_drc(benchmark::State &state)
{
    run_loop(state, mode::DRC);
}

// The condition of a breakpoint over the SH's symbols.
void BM_expression_condition(benchmark::State &state)
{
    sh_rig rig(
        SH3BE, [](emu_options &options) { options.set_value("debug", 1, 151); }, false);
    rig.start();
    // The byte, r0 and temp1 are chosen so that the condition holds: (3 + 4) * 2 is 14 and the
    // byte is 1. Both halves of the && are therefore evaluated on each pass.
    rig.program().write_byte(SH_RIG_RAM + 0x100, 1);
    rig.state().r[0] = 3;
    symbol_table &symbols = rig.cpu().debug()->symtable();
    symbols.set_value("temp1", 14);
    // The 16 is the default base, so c000100 is read as hexadecimal, the byte written above. The
    // expression is parsed once, leaving only execute in the timed loop.
    parsed_expression condition(symbols, "(r0 + 4) * 2 == temp1 && b@c000100 != 0", 16);
    u64 result = 0;
    for (auto _ : state)
    {
        result += condition.execute();
        benchmark::DoNotOptimize(result);
    }
    // A sum of 0 means the condition was never true, so the time would be that of a different
    // path.
    if (result == 0)
        state.SkipWithError("the condition did not hold");
}

// The same in Lua 5.3: globals and a memory-read function into the same space.
int lua_read_byte(lua_State *lua)
{
    // The space travels as the closure's first upvalue, so the script passes only an address.
    auto *const space = static_cast<address_space *>(lua_touserdata(lua, lua_upvalueindex(1)));
    lua_pushinteger(lua, space->read_byte(offs_t(luaL_checkinteger(lua, 1))));
    return 1;
}

void BM_lua_condition(benchmark::State &state)
{
    sh_rig rig(SH3BE);
    rig.program().write_byte(SH_RIG_RAM + 0x100, 1);
    lua_State *const lua = luaL_newstate();
    luaL_openlibs(lua);
    // A light userdata is a bare pointer that Lua does not own, so the rig has to outlive the Lua
    // state.
    lua_pushlightuserdata(lua, &rig.program());
    lua_pushcclosure(lua, &lua_read_byte, 1);
    lua_setglobal(lua, "mem");
    lua_pushinteger(lua, 3);
    lua_setglobal(lua, "r0");
    lua_pushinteger(lua, 14);
    lua_setglobal(lua, "temp1");
    luaL_loadstring(lua, "return (r0 + 4) * 2 == temp1 and mem(0x0c000100) ~= 0");
    // luaL_ref pops the compiled chunk and keeps it in the registry, so the loop runs it without
    // compiling it again.
    int const chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    long result = 0;
    for (auto _ : state)
    {
        // lua_pcall consumes the function it calls, so the chunk is pushed again each time; the
        // pop below removes the result and keeps the stack level.
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pcall(lua, 0, 1, 0);
        result += lua_toboolean(lua, -1);
        lua_pop(lua, 1);
        benchmark::DoNotOptimize(result);
    }
    lua_close(lua);
    if (result == 0)
        state.SkipWithError("the condition did not hold");
}

// 10,000 instructions of the guest's code through the disassembly buffer.
class array_buffer : public util::disasm_interface::data_buffer
{
public:
    // Keeps a reference to the bytes, so the vector must outlive this object. Reads are not
    // range-checked: pc must lie between base and the end of the data.
    explicit array_buffer(std::vector<u8> const &bytes, offs_t base) : m_bytes(bytes), m_base(base) {}
    u8 r8(offs_t pc) const override { return m_bytes[pc - m_base]; }
    // Big-endian: bytes 0x12, 0x34 read as 0x1234. The wider reads are built from this one and
    // keep the same order.
    u16 r16(offs_t pc) const override { return u16(r8(pc) << 8 | r8(pc + 1)); }
    u32 r32(offs_t pc) const override { return u32(r16(pc)) << 16 | r16(pc + 2); }
    u64 r64(offs_t pc) const override { return u64(r32(pc)) << 32 | r32(pc + 4); }

private:
    std::vector<u8> const &m_bytes;
    offs_t m_base;
};

std::vector<u8> disassembly_image()
{
    std::vector<u8> image = alu_image();
    // 10,000 instructions: the loop's code repeated, with every opcode's low byte varied.
    std::vector<u8> code(20'000);
    // Odd offsets hold the low byte of a big-endian opcode. 128 bytes of code repeat, and i >> 1
    // changes that byte from copy to copy: offset 1 is XORed with 0, offset 129 with 64. Without
    // an image, a byte pattern stands in.
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = image.empty() ? u8(i * 37) : u8(image[0x10000 + (i % 128)] ^ ((i & 1) ? u8(i >> 1) : 0));
    return code;
}

void BM_disasm_buffer(benchmark::State &state)
{
    sh_rig rig(SH3BE);
    std::vector<u8> const code = disassembly_image();
    rig.load(SH_RIG_RAM, code);
    std::string text;
    for (auto _ : state)
    {
        // Built anew in each iteration, so nothing it has buffered carries over and its
        // construction is part of the cost.
        debug_disasm_buffer const buffer(rig.cpu());
        offs_t pc = SH_RIG_RAM, next, size;
        u32 info;
        for (int i = 0; i < 10'000; ++i)
        {
            buffer.disassemble(pc, text, next, size, info);
            pc = next;
        }
        benchmark::DoNotOptimize(text);
    }
}

void BM_disasm_plain(benchmark::State &state)
{
    std::vector<u8> const code = disassembly_image();
    sh_disassembler dasm(true);
    array_buffer const buffer(code, SH_RIG_RAM);
    std::string text;
    for (auto _ : state)
    {
        offs_t pc = SH_RIG_RAM;
        for (int i = 0; i < 10'000; ++i)
        {
            std::ostringstream stream;
            u32 const info = dasm.disassemble(stream, pc, buffer, buffer);
            text = std::move(stream).str();
            // The low 16 bits of the result are the instruction's length in bytes.
            pc += info & 0xffff;
        }
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(BM_sh_loop_debugger_off)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sh_loop_debugger_on)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sh_loop_debugger_points)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sh_loop_debugger_drc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// These four use the library's own timing and iteration count, so their names carry no suffix in
// the ratios below.
BENCHMARK(BM_expression_condition);
BENCHMARK(BM_lua_condition);
BENCHMARK(BM_disasm_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_disasm_plain)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_sh_loop_debugger_on/iterations:3/manual_time", "BM_sh_loop_debugger_off/iterations:3/manual_time",
                 1.4);
// Measured against the debugger being on, not off, so it isolates the cost of the breakpoints
// themselves.
ZELK_BENCH_RATIO("BM_sh_loop_debugger_points/iterations:3/manual_time",
                 "BM_sh_loop_debugger_on/iterations:3/manual_time", 1.25);
ZELK_BENCH_RATIO("BM_sh_loop_debugger_drc/iterations:3/manual_time", "BM_sh_loop_debugger_on/iterations:3/manual_time",
                 1.1);
ZELK_BENCH_RATIO("BM_expression_condition", "BM_lua_condition", 1.0);
ZELK_BENCH_RATIO("BM_disasm_buffer", "BM_disasm_plain", 1.3);
