// The C back end's interpreter, the native back end and block end against plain C++ doing the same work.
#include "drc/drcbec.h"
#include "drc/drccache.h"
#include "drc/drcuml.h"

#include "bench/support/benchsupport.h"
#include "tests/support/drcrig.h"

#include "emu/memory/emumem.h"

#include <memory>
#include <unordered_map>
#include <vector>

using namespace uml;

namespace
{

// The ALU, memory and dispatch programs and their C++ counterparts count down from this same
// number, so the ratios compare equal work.
constexpr u32 LOOPS = 1000000;

// The C back end, or the native one.
struct drc_bench_state
{
    // The members build in declaration order: the rig with its option, then the cache, then drcuml
    // on both, then entry, whose initialiser calls drcuml. Moving one up would use an object not
    // yet built.
    explicit drc_bench_state(bool native)
        : rig([native](emu_options &options) { options.set_value("drc_use_c", native ? "0" : "1", 100); })
    {
        drcuml.reset();
    }

    zelk::test::drc_rig rig;
    drc_cache cache{32 << 20};
    drcuml_state drcuml{rig.cpu(), cache, 0, 1, 32, 1};
    code_handle &entry = *drcuml.handle_alloc("entry");

    // Registers are preset and read back through this: r[n] is the register the programs call In,
    // so r[5] is I5.
    drcbe_machine_state &state() { return drcuml.backend().machine_state(); }
};

//-------------------------------------------------
//  ALU loop
//-------------------------------------------------

void run_alu(benchmark::State &state, bool native)
{
    // Building happens once, ahead of the timed loop, so only execute is measured.
    drc_bench_state b(native);
    drcuml_block &block = b.drcuml.begin_block(32);
    block.append().configure(OP_HANDLE, 4, b.entry);
    block.append().configure(OP_MOV, 4, I5, LOOPS);
    block.append().configure(OP_LABEL, 4, code_label(1));
    block.append().configure(OP_ADD, 4, I0, I0, I1);
    block.append().configure(OP_SUB, 4, I2, I2, I0);
    block.append().configure(OP_XOR, 4, I3, I3, I2);
    block.append().configure(OP_SHL, 4, I4, I3, 3);
    block.append().configure(OP_ROLAND, 4, I1, I4, 5, 0x00FF00FF);
    // Both result operands name I4, which matches the counterpart's 32-bit product i4 * i1.
    block.append().configure(OP_MULU, 4, I4, I4, I4, I1);
    block.append().configure(OP_AND, 4, I3, I3, I1);
    // It has to stay ahead of the SUB, which sets flags of its own.
    block.append().configure(OP_GETFLGS, 4, I6, FLAG_Z); // the AND's flags are read
    // Kept right before the jump, which tests this result: I5 going from 1 to 0 falls through to
    // the exit, after LOOPS passes.
    block.append().configure(OP_SUB, 4, I5, I5, 1);
    block.append().configure(OP_JMP, 4, code_label(1), COND_NZ);
    block.append().configure(OP_EXIT, 4, 0);
    block.end();
    for (auto _ : state)
    {
        // ROLAND overwrites I1 on each pass, so the seed is put back before each run. I5 needs no
        // such care, as the block loads it itself.
        b.state().r[1] = 7;
        b.drcuml.execute(b.entry);
    }
    benchmark::DoNotOptimize(b.state().r[3]);
}
void BM_DrcC_Alu(benchmark::State &state)
{
    run_alu(state, false);
}
BENCHMARK(BM_DrcC_Alu);

void BM_X64_Alu(benchmark::State &state)
{
    run_alu(state, true);
}
BENCHMARK(BM_X64_Alu);

void BM_DrcC_Alu_Native(benchmark::State &state)
{
    for (auto _ : state)
    {
        u32 i0 = 0, i1 = 7, i2 = 0, i3 = 0, i4 = 0, i6 = 0;
        for (u32 n = LOOPS; n != 0; --n)
        {
            // First pass, from i1 = 7: i0 = 7, i2 = i3 = 0xFFFFFFF9, i4 = 0xFFFFFFC8, i1 =
            // 0xFFFFF91F & 0x00FF00FF = 0x00FF001F, then i4 = 0xC837F938, i3 = 0x00FF0019 and i6 =
            // 0.
            i0 += i1;
            i2 -= i0;
            i3 ^= i2;
            i4 = i3 << 3;
            i1 = std::rotl(i4, 5) & 0x00FF00FF;
            i4 = i4 * i1;
            i3 &= i1;
            i6 = (i3 == 0) ? FLAG_Z : 0;
            // Forcing out each value on each pass keeps the compiler from dropping results such as
            // i6, or folding passes together, which the generated code's counterpart has to work
            // through.
            benchmark::DoNotOptimize(i0);
            benchmark::DoNotOptimize(i1);
            benchmark::DoNotOptimize(i2);
            benchmark::DoNotOptimize(i3);
            benchmark::DoNotOptimize(i4);
            benchmark::DoNotOptimize(i6);
        }
    }
}
BENCHMARK(BM_DrcC_Alu_Native);
// The number is the largest accepted time of the first benchmark divided by that of the second.
// Here the interpreter may take 30 times as long as plain C++, native code twice as long, and
// native code a tenth of the interpreter's time.
ZELK_BENCH_RATIO("BM_DrcC_Alu", "BM_DrcC_Alu_Native", 30);
ZELK_BENCH_RATIO("BM_X64_Alu", "BM_DrcC_Alu_Native", 2.0);
ZELK_BENCH_RATIO("BM_X64_Alu", "BM_DrcC_Alu", 0.1);

//-------------------------------------------------
//  memory and calls
//-------------------------------------------------

void run_memory(benchmark::State &state, bool native)
{
    drc_bench_state b(native);
    code_handle &sub = *b.drcuml.handle_alloc("sub");
    // The subroutine is a bare return, so CALLH measures the cost of call and return alone. Its
    // block is finished before the one that calls it is built.
    drcuml_block &subblock = b.drcuml.begin_block(4);
    subblock.append().configure(OP_HANDLE, 4, sub);
    subblock.append().configure(OP_RET, 4);
    subblock.end();
    drcuml_block &block = b.drcuml.begin_block(16);
    block.append().configure(OP_HANDLE, 4, b.entry);
    block.append().configure(OP_MOV, 4, I5, LOOPS);
    block.append().configure(OP_LABEL, 4, code_label(1));
    // The write goes to 0x100 and the read to 0x104, so the read does not simply fetch the dword
    // just written.
    block.append().configure(OP_WRITE, 4, 0x100, I5, parameter(SIZE_DWORD, SPACE_PROGRAM));
    block.append().configure(OP_READ, 4, I1, 0x104, parameter(SIZE_DWORD, SPACE_PROGRAM));
    block.append().configure(OP_CALLH, 4, sub);
    block.append().configure(OP_SUB, 4, I5, I5, 1);
    block.append().configure(OP_JMP, 4, code_label(1), COND_NZ);
    block.append().configure(OP_EXIT, 4, 0);
    block.end();
    for (auto _ : state)
        b.drcuml.execute(b.entry);
    benchmark::DoNotOptimize(b.state().r[1]);
}
void BM_DrcC_Memory(benchmark::State &state)
{
    run_memory(state, false);
}
BENCHMARK(BM_DrcC_Memory);

void BM_X64_Memory(benchmark::State &state)
{
    run_memory(state, true);
}
BENCHMARK(BM_X64_Memory);

// Being kept out of line, with a memory clobber inside, makes each pass pay for a real call, as
// CALLH and RET do.
[[gnu::noinline]] void native_sub(u32 &calls)
{
    ++calls;
    benchmark::ClobberMemory();
}

void BM_DrcC_Memory_Native(benchmark::State &state)
{
    zelk::test::drc_rig rig;
    address_space &space = rig.program();
    data_accessors accessors{};
    // The accessors are fetched once, outside the timing, so the loop pays only for the accesses
    // themselves.
    space.accessors(accessors);
    u32 calls = 0;
    for (auto _ : state)
        for (u32 n = LOOPS; n != 0; --n)
        {
            accessors.write_dword(space, 0x100, n);
            u32 value = accessors.read_dword(space, 0x104);
            benchmark::DoNotOptimize(value);
            native_sub(calls);
        }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_DrcC_Memory_Native);
ZELK_BENCH_RATIO("BM_DrcC_Memory", "BM_DrcC_Memory_Native", 4);
ZELK_BENCH_RATIO("BM_X64_Memory", "BM_DrcC_Memory_Native", 1.5);

//-------------------------------------------------
//  dispatch between blocks
//-------------------------------------------------

void run_dispatch(benchmark::State &state, bool native)
{
    // Two blocks bounce between hash entries 0x1000 and 0x2000. With I5 = 2, first leaves 1 and
    // jumps to second, second jumps back, and first reaches 0 and exits with 0.
    drc_bench_state b(native);
    code_handle &nocode = *b.drcuml.handle_alloc("nocode");
    drcuml_block &missing = b.drcuml.begin_block(4);
    missing.append().configure(OP_HANDLE, 4, nocode);
    // A hash jump that finds no code lands here and ends the run with 1, where a normal finish
    // gives 0.
    missing.append().configure(OP_EXIT, 4, 1);
    missing.end();
    drcuml_block &first = b.drcuml.begin_block(8);
    first.append().configure(OP_HANDLE, 4, b.entry);
    // The same code is reached in two ways: by handle when execute starts it, and by hash when
    // second jumps back.
    first.append().configure(OP_HASH, 4, 0, 0x1000);
    first.append().configure(OP_SUB, 4, I5, I5, 1);
    first.append().configure(OP_EXIT, 4, 0, COND_Z);
    first.append().configure(OP_HASHJMP, 4, 0, 0x2000, nocode);
    first.end();
    drcuml_block &second = b.drcuml.begin_block(8);
    second.append().configure(OP_HASH, 4, 0, 0x2000);
    second.append().configure(OP_HASHJMP, 4, 0, 0x1000, nocode);
    second.end();
    for (auto _ : state)
    {
        // Each run leaves I5 at 0 and the blocks never load it. Starting from 0, the SUB would
        // wrap to 0xFFFFFFFF and the exit would be about four billion passes away.
        b.state().r[5] = LOOPS;
        benchmark::DoNotOptimize(b.drcuml.execute(b.entry));
    }
    // two hops per loop
    state.SetItemsProcessed(state.iterations() * LOOPS * 2);
}
void BM_DrcC_Dispatch(benchmark::State &state)
{
    run_dispatch(state, false);
}
BENCHMARK(BM_DrcC_Dispatch);

void BM_X64_Dispatch(benchmark::State &state)
{
    run_dispatch(state, true);
}
BENCHMARK(BM_X64_Dispatch);

using native_block = u32 (*)(u32 &);

[[gnu::noinline]] u32 native_first(u32 &count)
{
    // Zero is not a key in the map: it is the value that ends the caller's loop.
    return (--count == 0) ? 0 : 0x2000;
}

[[gnu::noinline]] u32 native_second(u32 &)
{
    return 0x1000;
}

void BM_DrcC_Dispatch_Native(benchmark::State &state)
{
    std::unordered_map<u32, void const *> map;
    map[0x1000] = reinterpret_cast<void const *>(&native_first);
    map[0x2000] = reinterpret_cast<void const *>(&native_second);
    for (auto _ : state)
    {
        u32 count = LOOPS;
        u32 pc = 0x1000;
        while (pc != 0)
        {
            // The result needs no check against end(), because the two functions return only 0,
            // 0x1000 or 0x2000, and 0 stops the loop before a lookup.
            auto const found = map.find(pc);
            benchmark::DoNotOptimize(found);
            pc = reinterpret_cast<native_block>(const_cast<void *>(found->second))(count);
        }
    }
    state.SetItemsProcessed(state.iterations() * LOOPS * 2);
}
BENCHMARK(BM_DrcC_Dispatch_Native);
ZELK_BENCH_RATIO("BM_DrcC_Dispatch", "BM_DrcC_Dispatch_Native", 1.0);
ZELK_BENCH_RATIO("BM_X64_Dispatch", "BM_DrcC_Dispatch_Native", 0.5);

//-------------------------------------------------
//  block end
//-------------------------------------------------

// 200 instructions shaped like front-end output: register loads and stores around ALU work,
// map variables, a hash entry, labels and a conditional exit.
std::vector<instruction> front_end_block(drc_bench_state &b)
{
    // Static because the instructions hold its address after this function has returned.
    static u32 guest_regs[16];
    std::vector<instruction> list;
    auto add = [&](auto &&...args) { list.emplace_back().configure(args...); };
    add(OP_HASH, 4, 0, 0x1000);
    // A pass adds 8 instructions, or 10 on every eighth, and the size is tested only between
    // passes. The last pass (i = 23) starts at 189 and ends at 199.
    for (int i = 0; list.size() < 196; ++i)
    {
        int const r = i & 15;
        add(OP_MAPVAR, 4, M0, u64(i));
        add(OP_LOAD, 4, I0, parameter::make_memory(guest_regs), r, parameter(SIZE_DWORD, SCALE_x4));
        add(OP_ADD, 4, I0, I0, u64(i + 1));
        add(OP_AND, 4, I1, I0, 0xFF);
        add(OP_SHL, 4, I2, I1, 2);
        add(OP_CMP, 4, I2, 0x40);
        // I3 takes I2 only when it is above 0x40, unsigned: a masked value of 0x11 gives 0x44 and
        // moves, 0x10 gives 0x40 and leaves I3 as it was.
        add(OP_MOV, 4, I3, I2, COND_A);
        add(OP_STORE, 4, parameter::make_memory(guest_regs), r, I3, parameter(SIZE_DWORD, SCALE_x4));
        if ((i & 7) == 7)
        {
            add(OP_LABEL, 4, code_label(u64(i)));
            add(OP_SUB, 4, I5, I5, M0);
        }
    }
    // Trims the 199 to 196, cutting the last pass's store, label and subtraction, so the four
    // instructions below bring the list to exactly 200.
    list.resize(196);
    add(OP_SUB, 4, I5, I5, 1);
    add(OP_EXIT, 4, 0, COND_S);
    add(OP_HASHJMP, 4, 0, 0x1002, b.entry);
    add(OP_EXIT, 4, 1);
    return list;
}

void run_blockend(benchmark::State &state, bool native)
{
    drc_bench_state b(native);
    std::vector<instruction> const list = front_end_block(b);
    for (auto _ : state)
    {
        // Each pass leaves another block's code in the cache, so it is emptied, with the clock
        // stopped, once less than 1 MiB (1 << 20) is left.
        if (std::size_t(b.cache.limit() - b.cache.top()) < (1 << 20))
        {
            state.PauseTiming();
            b.drcuml.reset();
            state.ResumeTiming();
        }
        // The 200 matches the length of the list from front_end_block, so the two must change
        // together.
        drcuml_block &block = b.drcuml.begin_block(200);
        for (instruction const &inst : list)
            block.append() = inst;
        block.end();
    }
}
void BM_DrcC_BlockEnd(benchmark::State &state)
{
    run_blockend(state, false);
}
BENCHMARK(BM_DrcC_BlockEnd);

void BM_X64_BlockEnd(benchmark::State &state)
{
    run_blockend(state, true);
}
BENCHMARK(BM_X64_BlockEnd);

void BM_DrcC_BlockEnd_Copy(benchmark::State &state)
{
    drc_bench_state b(false);
    std::vector<instruction> const list = front_end_block(b);
    // Sized in advance so that the timed loop copies instructions and never allocates.
    std::vector<instruction> copy(list.size());
    for (auto _ : state)
    {
        std::copy(list.begin(), list.end(), copy.begin());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrcC_BlockEnd_Copy);
ZELK_BENCH_RATIO("BM_DrcC_BlockEnd", "BM_DrcC_BlockEnd_Copy", 40);
ZELK_BENCH_RATIO("BM_X64_BlockEnd", "BM_DrcC_BlockEnd", 3.0);

} // namespace
