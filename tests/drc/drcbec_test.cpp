// The C back end: the stream it writes, bit for bit, and what each stream instruction does.
#include "drc/drcbec.h"

#include "emu/debug/debugcpu.h"
#include "drcfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace uml;
using namespace zelk::test;

namespace
{

// Reads the 8-byte slot at the given index, counted in slots and not in bytes, so index 0 of a
// record is its header and index 1 its first operand. The copy through memcpy needs no alignment
// or type from the pointer, which lets the same helper read records and inline values alike.
u64 slot(void const *record, int index)
{
    u64 value;
    std::memcpy(&value, static_cast<u8 const *>(record) + 8 * index, 8);
    return value;
}

// Operand slots hold host addresses widened to 64 bits. This brings an expected pointer to the
// same form, so that it compares directly with what slot() returns.
u64 address_of(void const *p)
{
    return u64(reinterpret_cast<std::uintptr_t>(p));
}

class DrcBeCStream : public ::testing::Test
{
protected:
    // Generates the instructions as given (no optimisation) after HANDLE entry; the first record.
    u8 const *generate(std::vector<instruction> insts)
    {
        // HANDLE emits no record of its own. It only binds the entry handle to the current
        // position, so the handle's code pointer is also the address of the first real record,
        // which is what the function returns.
        instruction handle;
        handle.configure(OP_HANDLE, 4, m_f.entry());
        insts.insert(insts.begin(), handle);
        // a block of its own, outside the state's pool, so it needs no end
        drcuml_block block(m_f.drcuml(), u32(insts.size()));
        block.begin();
        // Code generation has to be opened on the cache before the back end is called directly,
        // since the back end is driven here without the usual end of a block. The block must have
        // room for the added HANDLE too, hence the size taken after the insert.
        m_f.cache().codegen_init();
        m_f.backend().generate(block, insts.data(), u32(insts.size()));
        return static_cast<u8 const *>(m_f.entry().codeptr());
    }

    // Builds a three-operand instruction with an explicit set of flags. Since generate() runs no
    // optimisation, the flags given here are the ones the header is built from.
    static instruction inst(opcode_t op, u8 size, parameter p0, parameter p1, parameter p2, u8 flags = 0)
    {
        instruction i;
        i.configure(op, size, p0, p1, p2);
        i.set_flags(flags);
        return i;
    }

    drc_state_fixture m_f;
};

TEST_F(DrcBeCStream, RecordWords)
{
    u32 buffer[4] = {};
    instruction load;
    load.configure(OP_LOAD, 4, I0, parameter::make_memory(buffer), I1, parameter(SIZE_DWORD, SCALE_x4));
    instruction wide;
    // The value is 2^32, so its low half is zero while the whole is not. A 4-byte MOV of it shows
    // that the choice of the shared zero depends on the full 64-bit value: this one still gets an
    // inline slot, whose contents then read as zero.
    wide.configure(OP_MOV, 4, I0, 0x100000000);
    u8 const *const first = generate({inst(OP_ADD, 4, I0, I1, 0), inst(OP_ADD, 8, I0, I1, 5, 0x0F), load, wide});

    // a record is its header and a slot for each operand; the inline values follow the records
    drcbe_machine_state &state = m_f.state();
    // The low 32 bits are the instruction word and the top 16 repeat its key. ADD is 0x23, shifted
    // left by two to give 0x8C; the two lowest bits are 0 for this 4-byte add without flags and 3
    // for the 8-byte add with flags below, hence 0x8F.
    EXPECT_EQ(slot(first, 0), 0x008C'0000'0000008Cu);
    EXPECT_EQ(slot(first, 1), address_of(&state.r[0]));
    EXPECT_EQ(slot(first, 2), address_of(&state.r[1]));
    EXPECT_EQ(slot(first, 3), address_of(&drcbe_c::s_immediate_zero));

    // An ADD has three operands, so its record is 8 + 3 * 8 = 32 bytes. By the same rule the LOAD
    // with four operands takes 40 bytes and the MOV with two takes 24, which gives the steps to
    // the later records and to the inline values.
    u8 const *const second = first + 32;
    EXPECT_EQ(slot(second, 0), 0x008F'0000'0000008Fu);

    u8 const *const third = second + 32;
    EXPECT_EQ(u32(slot(third, 0)), 0x164u);
    EXPECT_EQ(slot(third, 2), address_of(buffer));
    // The size and scale operand of the LOAD keeps its slot, although the slot only points at the
    // shared zero. The record's length therefore still follows from the number of operands.
    EXPECT_EQ(slot(third, 4), address_of(&drcbe_c::s_immediate_zero));

    u8 const *const fourth = third + 40;
    u8 const *const pool = fourth + 24;
    EXPECT_EQ(slot(second, 3), address_of(pool));
    EXPECT_EQ(slot(pool, 0), 5u);
    EXPECT_EQ(slot(fourth, 2), address_of(pool + 8)) << "a non-zero value takes an inline slot";
    EXPECT_EQ(slot(pool, 1), 0u) << "the value's low half, zero beyond it";
    // Only two inline values exist, the 5 and the low half of 2^32, at 8 bytes each. The zero
    // operands add nothing, so the cache ends 16 bytes after the start of the pool.
    EXPECT_EQ(m_f.cache().top(), pool + 16);
}

TEST_F(DrcBeCStream, JumpsAndBindings)
{
    // The two jumps cover both directions: label 1 is already bound when its jump is written,
    // whereas label 2 is unknown until the back end gets to it and has to be filled in afterwards.
    instruction label1, label2, jmp_back, jmp_ahead, hash, recover1, recover0, exit;
    label1.configure(OP_LABEL, 4, code_label(1));
    hash.configure(OP_HASH, 4, 0, 0x1000);
    jmp_back.configure(OP_JMP, 4, code_label(1), COND_NZ);
    jmp_ahead.configure(OP_JMP, 4, code_label(2), COND_NZ);
    label2.configure(OP_LABEL, 4, code_label(2));
    recover1.configure(OP_RECOVER, 4, I0, M1);
    recover0.configure(OP_RECOVER, 4, I0, M0);
    exit.configure(OP_EXIT, 4, 0);
    u8 const *const first = generate({label1, hash, jmp_back, jmp_ahead, label2, recover1, recover0, exit});
    // HANDLE, LABEL and HASH all bind the first record
    EXPECT_TRUE(m_f.backend().hash_exists(0, 0x1000));
    EXPECT_EQ(m_f.backend().hash().get_codeptr(0, 0x1000), first);
    // A neighbouring PC must stay unbound: HASH enters just the one address it names.
    EXPECT_FALSE(m_f.backend().hash_exists(0, 0x1002));
    EXPECT_EQ(u32(slot(first, 0)), 0x202Au);
    EXPECT_EQ(slot(first, 1), address_of(first));
    // A jump record is 16 bytes, a header and one slot for the target. The condition takes no
    // slot, because it is part of the instruction word, which is why both jumps have the word
    // 0x202A whatever their targets are.
    u8 const *const second = first + 16;
    EXPECT_EQ(u32(slot(second, 0)), 0x202Au);
    u8 const *const third = second + 16;
    EXPECT_EQ(slot(second, 1), address_of(third)) << "the later label was fixed up";
    u8 const *const fourth = third + 24;
    // The second RECOVER takes 24 bytes and the EXIT 16, and the inline values come after them. A
    // map variable is passed by its index as an immediate: M1 becomes an inline 1, while M0 has
    // index 0 and uses the shared zero like any other zero operand.
    u8 const *const pool = fourth + 24 + 16;
    EXPECT_EQ(slot(third, 2), address_of(pool));
    EXPECT_EQ(u32(slot(pool, 0)), 1u);
    EXPECT_EQ(slot(fourth, 2), address_of(&drcbe_c::s_immediate_zero));

    // The fields start at 9 so that the zeros expected below must have been written by get_info
    // and can't be left over from the initialisation.
    drcbe_info info{9, 9};
    m_f.backend().get_info(info);
    EXPECT_EQ(info.direct_iregs, 0);
    EXPECT_EQ(info.direct_fregs, 0);
}

TEST_F(DrcBeCStream, OperandsWithoutAStreamForm)
{
    instruction bad;
    // A default-constructed parameter has no type, and it sits between two valid operands, so the
    // refusal has to come from looking at each operand's type and not from the operand count.
    bad.configure(OP_ADD, 4, I0, parameter(), I1);
    drcuml_block &block = m_f.drcuml().begin_block(4);
    EXPECT_EQ(fatal_text([&] { m_f.backend().generate(block, &bad, 1); }), "Unexpected param->type\n");
    // a record's size follows from its form: an operand past them is refused, missing ones read zero
    instruction extra;
    extra.configure(OP_EXIT, 4, 1, 2);
    drcuml_block &second = m_f.drcuml().begin_block(4);
    EXPECT_EQ(fatal_text([&] { m_f.backend().generate(second, &extra, 1); }),
              "drcbe_c: exit    $1,$2 has no form of its operands\n");
    instruction bare;
    // EXIT without its operand still gets a record with one operand slot. The slot points at the
    // shared zero, so the routine that runs it can read its operand without checking whether one
    // was given.
    bare.configure(OP_EXIT, 4);
    u8 const *const record = generate({bare});
    EXPECT_EQ(slot(record, 1), address_of(&drcbe_c::s_immediate_zero));
}

TEST(DrcBeCOverrun, ARecordOrItsInlineValuesPastTheLimitAbortTheBlock)
{
    // a jump and 39 records of 40 bytes with 24 bytes of inline values each: the space left runs
    // out among the records, or only where their inline values go
    constexpr u32 COUNT = 40;
    // The records need 16 + 39 * 40 = 1576 bytes and their inline values another 39 * 24 = 936.
    // With 40 * 32 + 64 = 1344 bytes left, the space ends after about 33 of the long records. With
    // 1640 left, all the records fit and 64 bytes remain, far too few for the values.
    for (std::size_t const spare : {std::size_t(COUNT * 32 + 64), std::size_t(16 + (COUNT - 1) * 40 + 64)})
    {
        SCOPED_TRACE(spare);
        drc_state_fixture f;
        // The order of the next steps matters. The permanent allocation moves the limit, so the
        // room is measured after it; the temporary allocation then uses up all but the spare
        // bytes, leaving the block to start just below the limit.
        drc_cache &cache = f.cache();
        // permanent data with a pattern just above the limit
        auto *const permanent = static_cast<u8 *>(cache.alloc(4096));
        ASSERT_NE(permanent, nullptr);
        std::memset(permanent, 0xA5, 4096);
        std::size_t const room = std::size_t(cache.limit() - cache.top());
        ASSERT_NE(cache.alloc_temporary(room - spare), nullptr);
        std::vector<instruction> insts(COUNT);
        for (instruction &inst : insts)
            inst.configure(OP_ROLINS, 8, I0, 0x1111111111111111, 0x2222222222222222, 0x3333333333333333);
        // a jump to a label the block never reaches: its fix-up is pending when the block aborts
        insts[0].configure(OP_JMP, 4, code_label(9));
        // Taken before generating, while the top of the cache is where the first record will go.
        // That record is the jump, so its target slot lies 8 bytes in, behind the header.
        u8 *const jump_slot = cache.top() + 8;
        drcuml_block &block = f.drcuml().begin_block(COUNT);
        // Running out of space is reported by an exception and not by a fatal error. The checks
        // after it require that the block was given back, that the top did not pass the limit, and
        // that no byte of the permanent data was overwritten.
        EXPECT_THROW(f.backend().generate(block, insts.data(), COUNT), drcuml_block::abort_compilation);
        EXPECT_FALSE(block.inuse());
        EXPECT_LE(cache.top(), cache.limit());
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(permanent[i], 0xA5) << "byte " << i;
        // nothing runs until a reset, after which compiling works again
        EXPECT_EQ(fatal_text([&] { f.run(); }), "drcuml_state::execute: code cache not reset after an aborted block\n");
        // The slot is remembered before the reset. It lies close to the limit, well away from the
        // start of the cache, so a change seen after the next small block is compiled would mean
        // that the old jump's pending fix-up had been carried out late.
        u64 jump_target;
        std::memcpy(&jump_target, jump_slot, 8);
        f.drcuml().reset();
        f.compile(
            [](drcuml_block &b)
            {
                // The new block has a forward jump of its own, which makes the back end work
                // through its list of fix-ups again. An entry left from the aborted block would
                // come up at this point.
                b.append().configure(OP_JMP, 4, code_label(1));
                b.append().configure(OP_LABEL, 4, code_label(1));
                b.append().configure(OP_EXIT, 4, 3);
            });
        EXPECT_EQ(f.run(), 3);
        // the aborted block's fix-up went with the flush
        EXPECT_EQ(std::memcmp(&jump_target, jump_slot, 8), 0);
    }
}

// One instruction between RESTORE and SAVE, on the C back end and on the native one (true).
class DrcBeCExec : public ::testing::TestWithParam<bool>
{
protected:
    // The third argument leaves the debugger off, and the last one selects the back end: the test
    // parameter is true for the native one. Each test in this suite therefore runs the same
    // instructions twice, once per back end.
    DrcBeCExec() : m_f({}, drc_state_fixture::CACHE_BYTES, false, GetParam()) {}

    bool native() const { return GetParam(); }
    // The native back end leaves flags outside an instruction's flags-set column undefined.
    static u8 defined(opcode_t op) { return instruction::s_opcode_info_table[op].outflags; }

    // Loads the listed values into the integer registers in order, starting with I0, and leaves
    // all other state zero. The list must not be longer than the register array. The returned
    // state is what the SAVE after the body stored, so the flags in it are those in force at the
    // end of the body.
    drcbe_machine_state run(std::function<void(drcuml_block &)> const &body, std::initializer_list<u64> regs = {},
                            u8 flags = 0)
    {
        drcbe_machine_state in{};
        int n = 0;
        for (u64 value : regs)
            in.r[n++] = value;
        in.flags = flags;
        return m_f.run_one(in, body);
    }

    drc_state_fixture m_f;
};

// One case of an operation with two sources. For a 4-byte operation the result gives only the low
// half; what the upper half must hold is worked out in the loop. One-operand operations ignore b.
// In the flags, 0x01 is carry, 0x02 overflow, 0x04 zero and 0x08 sign.
struct exec_row
{
    char const *what;
    opcode_t op;
    u8 size;
    u64 a, b;
    u8 flags_in;
    u64 result;
    u8 flags_out;
};

TEST_P(DrcBeCExec, EdgeCases)
{
    // The carry rows catch sums built in two steps. For 0 + 0x7FFFFFFF + 1, adding the carry to
    // the second operand first gives 0x80000000, and the overflow is missed; for 5 + 0xFFFFFFFF +
    // 1 the same shortcut wraps to 0 and loses the carry. LZCNT sets zero from its result, TZCNT
    // from its source, so a source of 0 gives 32 from both but the zero flag only from TZCNT.
    exec_row const rows[] = {
        {"add carry", OP_ADD, 4, 0xFFFFFFFF, 1, 0, 0, 0x05},
        {"add overflow", OP_ADD, 4, 0x7FFFFFFF, 1, 0, 0x80000000, 0x0A},
        {"sub borrow", OP_SUB, 4, 0, 1, 0, 0xFFFFFFFF, 0x09},
        {"addc all ones", OP_ADDC, 4, 5, 0xFFFFFFFF, FLAG_C, 5, 0x01},
        {"addc misses no overflow", OP_ADDC, 4, 0, 0x7FFFFFFF, FLAG_C, 0x80000000, 0x0A},
        {"addc invents no overflow", OP_ADDC, 4, 0x7FFFFFFF, 0xFFFFFFFF, FLAG_C, 0x7FFFFFFF, 0x01},
        {"subb invents no overflow", OP_SUBB, 4, 0, 0x7FFFFFFF, FLAG_C, 0x80000000, 0x09},
        {"subb equal with borrow", OP_SUBB, 8, 5, 5, FLAG_C, ~u64(0), 0x09},
        {"shl 32 by 32 keeps flags", OP_SHL, 4, 0x80000001, 32, 0x1B, 0x80000001, 0x1B},
        {"shl 64 by 0", OP_SHL, 8, 0x8000000000000000, 0, 0x13, 0x8000000000000000, 0x08},
        {"shl 32 carry", OP_SHL, 4, 0xC0000000, 1, 0, 0x80000000, 0x09},
        {"shr 32 carry", OP_SHR, 4, 3, 1, 0, 1, 0x01},
        {"sar 32", OP_SAR, 4, 0x80000000, 31, 0, 0xFFFFFFFF, 0x08},
        {"ror 32 by 0", OP_ROR, 4, 0, 0, 0x13, 0, 0x04},
        {"rol 32", OP_ROL, 4, 0x80000001, 1, 0, 3, 0x01},
        {"rolc 32 by 1", OP_ROLC, 4, 0x80000001, 1, FLAG_C, 3, 0x01},
        {"rolc 32 by 0", OP_ROLC, 4, 0x80000001, 0, FLAG_C, 0x80000001, 0x08},
        {"rorc 32 by 2", OP_RORC, 4, 2, 2, FLAG_C, 0x40000000, 0x01},
        {"rorc 64 by 1", OP_RORC, 8, 1, 1, FLAG_C, 0x8000000000000000, 0x09},
        {"lzcnt 0", OP_LZCNT, 4, 0, 0, 0, 32, 0},
        {"lzcnt top", OP_LZCNT, 4, 0x80000000, 0, 0, 0, 0x04},
        {"tzcnt 0", OP_TZCNT, 4, 0, 0, 0, 32, 0x04},
        {"tzcnt 64", OP_TZCNT, 8, 0x100, 0, 0, 8, 0},
        {"bswap sign of the result", OP_BSWAP, 4, 0x80, 0, 0, 0x80000000, 0x08},
        {"and", OP_AND, 8, 0xF0, 0x0F, 0, 0, 0x04},
        {"xor", OP_XOR, 4, 0x80000000, 1, 0, 0x80000001, 0x08},
    };
    for (exec_row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        // This range test relies on the shift and rotate opcodes being numbered without a gap from
        // OP_SHL to OP_RORC.
        bool const shift = r.op >= OP_SHL && r.op <= OP_RORC;
        u32 const bits = r.size * 8;
        // The count is reduced by the operand width first, so a 4-byte shift by 32 counts as zero
        // as well as a shift by 0. For example 32 & 31 is 0, while an 8-byte shift would see 32 &
        // 63 = 32.
        if (native() && shift && (r.b & (bits - 1)) == 0)
            continue; // zero counts with flags are a named difference
        bool const unary = r.op == OP_LZCNT || r.op == OP_TZCNT || r.op == OP_BSWAP;
        // I2 starts with a pattern in its upper half, so a 4-byte result shows whether that half
        // was kept or cleared. Without the pattern both outcomes would read as zero.
        drcbe_machine_state const out = run(
            [&](drcuml_block &block)
            {
                if (unary)
                    block.append().configure(r.op, r.size, I2, I0);
                else
                    block.append().configure(r.op, r.size, I2, I0, I1);
            },
            {r.a, r.b, 0xDEADBEEF00000000}, r.flags_in);
        // the native back end clears the upper half of a 4-byte result in a host register
        u64 const expected = (r.size == 4) ? ((native() ? 0 : 0xDEADBEEF00000000) | r.result) : r.result;
        EXPECT_EQ(out.r[2], expected);
        // The C back end is held to every flag bit, including those an operation must clear or
        // leave alone. The native one is compared only in the bits the opcode table lists as
        // outputs.
        u8 const mask = native() ? defined(r.op) : 0xFF;
        EXPECT_EQ(out.flags & mask, r.flags_out & mask);
    }
}

TEST_P(DrcBeCExec, FourByteWritesKeepTheUpperHalf)
{
    // A 4-byte operation on the C back end stores four bytes into the register's memory. On x64 a
    // write to the 32-bit form of a host register zeroes its upper half, so 0x1122334455667788
    // becomes plain 0x99 there. Generated code must not depend on either outcome.
    drcbe_machine_state const out = run(
        [](drcuml_block &block)
        {
            block.append().configure(OP_MOV, 4, I0, 0x99);
            block.append().configure(OP_MOV, 4, I7, 0x99);
        },
        {0x1122334455667788, 0, 0, 0, 0, 0, 0, 0x1122334455667788});
    // the C back end keeps it; a host register (every one on the native back end) is cleared
    EXPECT_EQ(out.r[0], native() ? 0x99u : 0x1122334400000099u);
    EXPECT_EQ(out.r[7], native() ? 0x99u : 0x1122334400000099u);
}

TEST_P(DrcBeCExec, MultiplyAndDivide)
{
    struct row
    {
        char const *what;
        opcode_t op;
        u8 size;
        bool same; // both results to one register
        u64 a, b;
        u64 lo, hi;
        u8 flags;
    };
    // With separate registers the zero flag covers the whole product: 0x10000 * 0x10000 has low
    // half 0 and high half 1, so it is not zero. With one register for both, only the low half is
    // kept and judged, and the same product gives zero and overflow, 0x06. Dividing by zero sets
    // overflow and leaves both registers alone. The smallest value divided by -1 has a quotient
    // that doesn't fit, and must not reach the host's own division.
    row const rows[] = {
        {"mulu 32 overflow", OP_MULU, 4, false, 0x10000, 0x10000, 0, 1, 0x02},
        {"mulu 32 same, small", OP_MULU, 4, true, 2, 3, 6, 6, 0},
        {"mulu 32 same, low zero", OP_MULU, 4, true, 0x10000, 0x10000, 0, 0, 0x06},
        {"muls 32 negative", OP_MULS, 4, false, 0xFFFFFFFF, 2, 0xFFFFFFFE, 0xFFFFFFFF, 0x08},
        {"muls 32 overflow", OP_MULS, 4, false, 0x40000000, 2, 0x80000000, 0, 0x02},
        {"mulu 64 same, small", OP_MULU, 8, true, 2, 3, 6, 6, 0},
        {"mulu 64 wide", OP_MULU, 8, false, ~u64(0), ~u64(0), 1, ~u64(1), 0x0A},
        {"mulu 64 zero", OP_MULU, 8, false, 0, 5, 0, 0, 0x04},
        {"muls 64 min", OP_MULS, 8, false, 0x8000000000000000, ~u64(0), 0x8000000000000000, 0, 0x02},
        {"muls 64 negative", OP_MULS, 8, false, ~u64(0), 3, ~u64(2), ~u64(0), 0x08},
        {"muls 64 same, negative", OP_MULS, 8, true, ~u64(0), 3, ~u64(2), ~u64(2), 0x08},
        {"divu by 0", OP_DIVU, 4, false, 10, 0, 0x77, 0x88, 0x02},
        {"divu", OP_DIVU, 4, false, 10, 3, 3, 1, 0},
        {"divu to 0", OP_DIVU, 8, false, 2, 3, 0, 2, 0x04},
        {"divs", OP_DIVS, 4, false, u64(u32(-7)), 2, u32(-3), u32(-1), 0x08},
        {"divs min by -1", OP_DIVS, 4, false, 0x80000000, 0xFFFFFFFF, 0x80000000, 0, 0x0A},
        {"divs 64 min by -1", OP_DIVS, 8, false, 0x8000000000000000, ~u64(0), 0x8000000000000000, 0, 0x0A},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        // The preloaded 0x77 and 0x88 show whether a division by zero left its destinations
        // untouched. Their upper halves are zero, so 4-byte results can be compared as full 64-bit
        // values on both back ends.
        drcbe_machine_state const out =
            run([&](drcuml_block &block) { block.append().configure(r.op, r.size, I2, r.same ? I2 : I3, I0, I1); },
                {r.a, r.b, 0x77, 0x88});
        EXPECT_EQ(out.r[2], r.lo);
        EXPECT_EQ(r.same ? out.r[2] : out.r[3], r.hi);
        u8 const mask = native() ? defined(r.op) : 0xFF;
        EXPECT_EQ(out.flags & mask, r.flags & mask);
    }
}

// A register's add of a value and a later add of a constant to it may trade places, so that the
// sum waits on the value through one add; never where anything between names the register or
// the value, the register adds itself, or either add's flags are read.
TEST_P(DrcBeCExec, AConstantAddGoesFirstOnlyWhereNothingSeesTheOrder)
{
    // The values make the order visible through the carry. a + b is 0x110000000, so the value's
    // add carries, while a + 5 is 0x80000004 and does not. If the adds were swapped around the
    // ADDC between them, I3 would get 0 where 1 is expected.
    u64 const a = 0x7FFFFFFF, b = 0x90000001, c = 0x10;
    u32 const sum = u32(a + b + 5);
    struct row
    {
        char const *what;
        std::function<void(drcuml_block &)> body; // I0 += I1 ... I0 += 5, the rest in I2 and I3
        u64 i0, i2, i3;
    };
    // In the self-add row a swap would give 2 * (a + 5) in place of 2 * a + 5. In the last row the
    // right order ends with 0x10000000 + 0x80000000, which has no carry; swapped, it would end
    // with 0xFFFFFFFF + 0x90000001, which has one, and I3 would become 1.
    std::vector<row> const rows = {
        {"arithmetic between on other registers",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I1);
             block.append().configure(OP_XOR, 4, I2, I2, 3);
             block.append().configure(OP_ADD, 4, I0, I0, 5);
         },
         sum, c ^ 3, 0},
        {"the register added to itself",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I0);
             block.append().configure(OP_ADD, 4, I0, I0, 5);
         },
         u32(2 * a + 5), c, 0},
        {"the sum read between",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I1);
             block.append().configure(OP_MOV, 4, I2, I0);
             block.append().configure(OP_ADD, 4, I0, I0, 5);
         },
         sum, u32(a + b), 0},
        {"the value changed between",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I1);
             block.append().configure(OP_ADD, 4, I1, I1, 1);
             block.append().configure(OP_MOV, 4, I2, I1);
             block.append().configure(OP_ADD, 4, I0, I0, 5);
         },
         sum, u32(b + 1), 0},
        {"the first add's carry read between",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I1);
             block.append().configure(OP_ADDC, 4, I3, I3, 0);
             block.append().configure(OP_ADD, 4, I0, I0, 5);
         },
         sum, c, 1},
        {"the second add's carry read after",
         [](drcuml_block &block)
         {
             block.append().configure(OP_ADD, 4, I0, I0, I1);
             block.append().configure(OP_ADD, 4, I0, I0, 0x80000000);
             block.append().configure(OP_ADDC, 4, I3, I3, 0);
         },
         u32(a + b + 0x80000000), c, 0},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        // The compare appended after each body replaces the flags before the final SAVE stores
        // them. Without it the SAVE would count as a reader of the last add's flags, and the rows
        // meant to allow the swap would never exercise it.
        drcbe_machine_state const out = run(
            [&](drcuml_block &block)
            {
                r.body(block);
                block.append().configure(OP_CMP, 4, I4, I4); // the SAVE reads the flags of this one
            },
            {a, b, c, 0});
        EXPECT_EQ(u32(out.r[0]), r.i0);
        EXPECT_EQ(u32(out.r[2]), r.i2);
        EXPECT_EQ(u32(out.r[3]), r.i3);
    }
}

TEST_P(DrcBeCExec, ConditionMap)
{
    EXPECT_EQ(drcbe_c::s_condition_map[0], 0x096AA000u);
    EXPECT_EQ(drcbe_c::s_condition_map[4], 0x0AAA9000u);
    // conditional MOV and SET after a CMP
    struct row
    {
        u64 a, b;
        condition_t cond;
        u64 taken;
    };
    // The rows with u64(-1) separate signed from unsigned conditions: against 1 it is less when
    // signed, although it would be above when unsigned. Equal operands must satisfy both GE and
    // LE.
    row const rows[] = {
        {1, 2, COND_B, 1},       {2, 1, COND_B, 0},       {2, 2, COND_Z, 1},  {2, 1, COND_A, 1},
        {u64(-1), 1, COND_L, 1}, {u64(-1), 1, COND_G, 0}, {5, 5, COND_GE, 1}, {5, 5, COND_LE, 1},
    };
    for (row const &r : rows)
    {
        drcbe_machine_state const out = run(
            [&](drcuml_block &block)
            {
                // Both instructions after the CMP test the same flags, so the SET must leave them
                // as they are for the conditional MOV. The two differ when the condition fails:
                // SET writes 0, whereas MOV writes nothing and I3 keeps its 9.
                block.append().configure(OP_CMP, 8, I0, I1);
                block.append().configure(OP_SET, 4, I2, r.cond);
                block.append().configure(OP_MOV, 4, I3, 7, r.cond);
            },
            {r.a, r.b, 9, 9});
        EXPECT_EQ(out.r[2], r.taken) << "condition " << std::hex << r.cond;
        EXPECT_EQ(out.r[3], r.taken ? 7u : 9u);
    }
}

u64 bits_of(double value)
{
    return std::bit_cast<u64>(value);
}

// A single occupies the low 32 bits of a floating-point register here. Its bit pattern is widened
// with zeros, so the register's upper half starts out clear.
u64 bits_of(float value)
{
    return std::bit_cast<u32>(value);
}

TEST_P(DrcBeCExec, FloatingPoint)
{
    // FCMP with a NaN gives U alone, which "u" and "nu" test
    drcbe_machine_state in{};
    in.f[0] = bits_of(std::numeric_limits<double>::quiet_NaN());
    in.f[1] = bits_of(1.0);
    drcbe_machine_state out = m_f.run_one(in,
                                          [](drcuml_block &block)
                                          {
                                              block.append().configure(OP_FCMP, 8, F0, F1);
                                              block.append().configure(OP_SET, 4, I0, COND_U);
                                              block.append().configure(OP_SET, 4, I1, COND_NU);
                                          });
    EXPECT_EQ(out.r[0], 1u);
    EXPECT_EQ(out.r[1], 0u);
    // F1 still holds 1.0 from the case above. Comparing 0.5 with it must report "less" through the
    // carry flag, in the manner of an unsigned integer compare.
    in.f[0] = bits_of(0.5);
    out = m_f.run_one(in, [](drcuml_block &block) { block.append().configure(OP_FCMP, 8, F0, F1); });
    EXPECT_EQ(out.flags & defined(OP_FCMP), FLAG_C);

    struct row
    {
        double value;
        float_rounding_mode mode;
        s64 result;
    };
    // ROUND_ROUND takes halves away from zero, so -2.5 becomes -3, where ties to even would give
    // -2. Values that don't fit the result, such as 3e9 in 32 bits, and NaN all give the smallest
    // integer.
    row const rows[] = {
        {-2.5, ROUND_ROUND, -3},
        {-2.7, ROUND_TRUNC, -2},
        {2.7, ROUND_DEFAULT, 2},
        {2.5, ROUND_FLOOR, 2},
        {-2.5, ROUND_CEIL, -2},
        {3e9, ROUND_TRUNC, INT32_MIN},
        {std::nan(""), ROUND_ROUND, INT32_MIN},
    };
    for (row const &r : rows)
    {
        if (native() && ((r.mode == ROUND_ROUND && r.value == -2.5) || r.mode == ROUND_DEFAULT))
            continue; // ties to even and the current MXCSR here: named differences
        in.f[0] = bits_of(r.value);
        out = m_f.run_one(in, [&](drcuml_block &block)
                          { block.append().configure(OP_FTOINT, 8, I0, F0, SIZE_DWORD, r.mode); });
        // The low half is taken first and then read as signed, so the check does not depend on
        // what a 4-byte result leaves in the upper half of the register.
        EXPECT_EQ(s32(u32(out.r[0])), r.result) << r.value << " mode " << int(r.mode);
    }
    // "round" of a single is exact: no 0.5 added in single precision
    for (float const value : {0.49999997f, 8388609.0f})
    {
        in.f[0] = bits_of(value);
        out = m_f.run_one(in, [&](drcuml_block &block)
                          { block.append().configure(OP_FTOINT, 4, I0, F0, SIZE_QWORD, ROUND_ROUND); });
        EXPECT_EQ(s64(out.r[0]), s64(std::round(value))) << value;
    }
}

TEST_P(DrcBeCExec, HostMemoryAndSpaces)
{
    u8 buffer[32] = {};
    for (int i = 0; i < 32; ++i)
        buffer[i] = u8(0x80 + i);
    // Index 1 with scale x4 reads the word at byte 4, 0x84 and 0x85, while with scale x1 it reads
    // the byte 0x81 and extends its sign. The store uses index 3 with scale x4 and so lands at
    // byte 12. The 8-byte READ must come before the masked write to 0x104, because it covers that
    // address and expects it still zero.
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_LOAD, 4, I2, parameter::make_memory(buffer), I0,
                                     parameter(SIZE_WORD, SCALE_x4));
            block.append().configure(OP_LOADS, 8, I3, parameter::make_memory(buffer), I0,
                                     parameter(SIZE_BYTE, SCALE_x1));
            block.append().store(buffer, I1, 0x11223344, SIZE_DWORD, SCALE_x4);
            block.append().configure(OP_WRITE, 4, 0x100, 0xCAFEF00D, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_READ, 8, I4, 0x100, parameter(SIZE_QWORD, SPACE_PROGRAM));
            block.append().configure(OP_WRITEM, 4, 0x104, 0xAABBCCDD, 0x00FF00FF, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_READM, 4, I5, 0x104, 0xFFFF0000, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_WRITE, 4, 0x10, 0x5A, parameter(SIZE_BYTE, SPACE_IO));
            block.append().configure(OP_READ, 4, I6, 0x10, parameter(SIZE_BYTE, SPACE_IO));
        },
        {1, 3});
    EXPECT_EQ(out.r[2], 0x8584u) << "word at 4, little-endian host memory";
    EXPECT_EQ(out.r[3], 0xFFFFFFFFFFFFFF81u);
    u32 stored;
    std::memcpy(&stored, buffer + 12, 4);
    EXPECT_EQ(stored, 0x11223344u);
    EXPECT_EQ(out.r[4], 0xCAFEF00D00000000u) << "a big-endian space";
    // Only the bytes selected by 0x00FF00FF are written, so 0xAABBCCDD leaves 0x00BB00DD in memory
    // that was zero before.
    EXPECT_EQ(m_f.rig().program().read_dword(0x104), 0x00BB00DDu);
    EXPECT_EQ(out.r[5] & 0xFFFF0000, 0x00BB0000u) << "lanes outside the mask are the handler's";
    EXPECT_EQ(out.r[6], 0x5Au);
}

TEST_P(DrcBeCExec, ExceptionsAndRecovery)
{
    drcuml_state &drcuml = m_f.drcuml();
    // The handles are allocated once and outlive the resets in this test; a reset drops only the
    // code behind them. That is why the helper below has to compile both handlers again before
    // each scenario.
    code_handle &handler = *drcuml.handle_alloc("handler");
    code_handle &nocode = *drcuml.handle_alloc("nocode");
    // both handlers report the exception parameter and M1 as the recorded position had it
    auto const handlers = [&]
    {
        drcuml.reset();
        for (code_handle *h : {&handler, &nocode})
        {
            drcuml_block &block = drcuml.begin_block(8);
            block.append().configure(OP_HANDLE, 4, *h);
            block.append().configure(OP_GETEXP, 4, I0);
            block.append().configure(OP_RECOVER, 4, I1, M1);
            // The exit value tells which handler was reached, 1 for the exception and 2 for the
            // missing code, so a jump to the wrong one can't pass unnoticed.
            block.append().configure(OP_EXIT, 4, (h == &handler) ? 1 : 2);
            block.end();
        }
    };
    handlers();
    // a MAPVAR right behind the EXH does not reach the handler
    m_f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_MAPVAR, 4, M1, 0x42);
            block.append().configure(OP_EXH, 4, handler, 0x1234);
            block.append().configure(OP_MAPVAR, 4, M1, 0x43);
            block.append().configure(OP_EXIT, 4, 0);
        });
    EXPECT_EQ(m_f.run(), 1);
    EXPECT_EQ(m_f.state().r[0], 0x1234u);
    EXPECT_EQ(m_f.state().r[1], 0x42u);

    // a HASHJMP without code goes to its handle with the PC
    handlers();
    m_f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_MAPVAR, 4, M1, 0x77);
            block.append().configure(OP_HASHJMP, 4, 0, 0x8000, nocode);
        });
    EXPECT_EQ(m_f.run(), 2);
    EXPECT_EQ(m_f.state().r[0], 0x8000u);
    EXPECT_EQ(m_f.state().r[1], 0x77u);

    // with code there it jumps
    {
        // No reset happens here: the entry block compiled above still holds its HASHJMP, and now
        // finds code for 0x8000. The jump must therefore not be tied for good to the missing-code
        // path chosen when it was compiled.
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HASH, 4, 0, 0x8000);
        block.append().configure(OP_EXIT, 4, 5);
        block.end();
    }
    EXPECT_EQ(m_f.run(), 5);
    // and a block that takes the entry over later is the one it reaches
    {
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HASH, 4, 0, 0x8000);
        block.append().configure(OP_EXIT, 4, 6);
        block.end();
    }
    EXPECT_EQ(m_f.run(), 6);
}

// A HASHJMP to a known PC reaches its target however the two were compiled: the target in a
// block before it, later in its own block, or taken over by a block after both.
TEST_P(DrcBeCExec, HashJumpsReachTheirTargetsInAnyOrder)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &nocode = *drcuml.handle_alloc("nocode");
    // Starts each scenario with an empty cache and a missing-code handler that exits with 2. None
    // of the targets use that value, so a jump that fails to find its target shows up as a 2.
    auto const reset = [&]
    {
        drcuml.reset();
        drcuml_block &block = drcuml.begin_block(4);
        block.append().configure(OP_HANDLE, 4, nocode);
        block.append().configure(OP_EXIT, 4, 2);
        block.end();
    };
    auto const target = [&](u32 pc, u32 result)
    {
        drcuml_block &block = drcuml.begin_block(4);
        block.append().configure(OP_HASH, 4, 0, pc);
        block.append().configure(OP_EXIT, 4, result);
        block.end();
    };

    reset();
    target(0x400, 4);
    m_f.compile([&](drcuml_block &block) { block.append().configure(OP_HASHJMP, 4, 0, 0x400, nocode); });
    EXPECT_EQ(m_f.run(), 4) << "target compiled first";
    // Binds the same PC a second time while the jumping block stays as it was. The jump has to
    // move on to the newer code, even if it had been linked straight to the older one.
    target(0x400, 5);
    EXPECT_EQ(m_f.run(), 5) << "target taken over";

    reset();
    m_f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_HASHJMP, 4, 0, 0x300, nocode);
            block.append().configure(OP_HASH, 4, 0, 0x300);
            block.append().configure(OP_EXIT, 4, 3);
        });
    EXPECT_EQ(m_f.run(), 3) << "target later in the same block";

    // a block that loops through its own entry
    reset();
    m_f.compile(
        [&](drcuml_block &block)
        {
            // The block is entered at its own HASH, and the jump at the end returns there. The SUB
            // must come right before the EXIT, whose condition tests its zero flag. Starting from
            // I0 = 3, the loop runs three times and counts I1 up to 3.
            block.append().configure(OP_HASH, 4, 0, 0x100);
            block.append().configure(OP_ADD, 4, I1, I1, 1);
            block.append().configure(OP_SUB, 4, I0, I0, 1);
            block.append().configure(OP_EXIT, 4, 1, COND_Z);
            block.append().configure(OP_HASHJMP, 4, 0, 0x100, nocode);
        });
    m_f.state().r[0] = 3;
    m_f.state().r[1] = 0;
    EXPECT_EQ(m_f.run(), 1);
    EXPECT_EQ(m_f.state().r[1], 3u);
}

TEST_P(DrcBeCExec, RecoveryIsNotFooledByImmediatesThatLookLikeTheTag)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &handler = *drcuml.handle_alloc("handler");
    drcuml.reset();
    drcuml_block &block = drcuml.begin_block(8);
    block.append().configure(OP_HANDLE, 4, handler);
    block.append().configure(OP_RECOVER, 4, I2, M0);
    block.append().configure(OP_EXIT, 4, 1);
    block.end();
    m_f.compile(
        [&](drcuml_block &b)
        {
            b.append().configure(OP_MAPVAR, 4, M0, 5);
            b.append().configure(OP_EXH, 4, handler, 0);
            // two 4-byte inline immediates that read as the table's tag
            b.append().configure(OP_ADD, 4, I0, 0x55555555, 0xAAAAAAAA);
            b.append().configure(OP_GETFLGS, 4, I1, 0x1F);
            b.append().configure(OP_EXIT, 4, 0);
        });
    if (!native())
    {
        // MAPVAR writes no record, so the stream begins with the EXH, whose header and two
        // operands take 24 bytes. The ADD follows, and its slot 2 points at the first of the two
        // immediates.
        u8 const *const add = static_cast<u8 const *>(m_f.entry().codeptr()) + 24;
        u64 inline_pair;
        std::memcpy(&inline_pair, reinterpret_cast<void const *>(uintptr_t(slot(add, 2))), 8);
        // Confirms that the immediates really lie side by side and read as one 64-bit pattern. If
        // their layout changed, the recovery check below would still pass without testing
        // anything, so the test stops here instead.
        ASSERT_EQ(inline_pair, 0xAAAAAAAA55555555u);
    }
    EXPECT_EQ(m_f.run(), 1);
    EXPECT_EQ(m_f.state().r[2], 5u);
}

TEST_P(DrcBeCExec, CallStack)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &sub = *drcuml.handle_alloc("sub");
    code_handle &nocode = *drcuml.handle_alloc("nocode");
    // sub: I5 -= 1; exit when zero; else call itself
    auto build = [&]
    {
        drcuml.reset();
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HANDLE, 4, sub);
        // Each level of the recursion takes one off I5 and goes one call deeper, so the value in
        // I5 on entry is the number of calls made before the exit.
        block.append().configure(OP_SUB, 4, I5, I5, 1);
        block.append().configure(OP_EXIT, 4, 5, COND_Z);
        block.append().configure(OP_CALLH, 4, sub);
        block.end();
        drcuml_block &handler = drcuml.begin_block(8);
        handler.append().configure(OP_HANDLE, 4, nocode);
        handler.append().configure(OP_CALLH, 4, sub);
        handler.end();
    };
    struct row
    {
        bool through_hashjmp; // enter with one entry left by a HASHJMP without code
        u64 count;
        char const *fatal;
    };
    // The stack holds 32 entries. Called directly, a count of 32 just fits and 33 overflows. A
    // HASHJMP without code leaves one entry of its own, and its handler then calls the subroutine,
    // so one call fewer fits: 1 + 31 = 32.
    row const rows[] = {
        {false, 32, ""},
        {false, 33, "drcbe_c: call stack overflow\n"},
        {true, 31, ""},
        {true, 32, "drcbe_c: call stack overflow\n"},
    };
    for (row const &r : rows)
    {
        if (native() && *r.fatal)
            continue; // the native call stack is the host's
        build();
        m_f.compile(
            [&](drcuml_block &block)
            {
                block.append().configure(OP_MOV, 4, I5, r.count);
                if (r.through_hashjmp)
                    block.append().configure(OP_HASHJMP, 4, 0, 0x4000, nocode);
                else
                    block.append().configure(OP_CALLH, 4, sub);
            });
        // The result starts at -1, a value the block never exits with, so the check below can pass
        // only if the run returned normally. For the overflow rows just the fatal text is
        // compared.
        int result = -1;
        EXPECT_EQ(fatal_text([&] { result = m_f.run(); }), r.fatal) << r.count;
        if (!*r.fatal)
        {
            EXPECT_EQ(result, 5);
        }
    }
    // The exits and overflows above left calls without a return. The RET must still find an empty
    // stack, so nothing from an earlier run may be carried into a new one.
    build();
    m_f.compile([](drcuml_block &block) { block.append().configure(OP_RET, 4); });
    EXPECT_EQ(fatal_text([&] { m_f.run(); }),
              native() ? "drcbe_x64: RET with an empty call stack\n" : "drcbe_c: RET with an empty call stack\n");
}

// GoogleTest pairs the parameters with the tests of the suite when it starts, so the parameterised
// test defined after this line is included as well. The names returned here become the suffix of
// each test's name.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DrcBeCExec, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const &info) { return info.param ? "x64" : "c"; });

TEST_P(DrcBeCExec, CallsStateAndModes)
{
    // The callback has to be a plain function pointer, so its lambda can't capture anything. The
    // counter is static for that reason, and it is set back to zero because the test body runs
    // once for each back end.
    static u32 calls;
    calls = 0;
    u32 argument = 41;
    drcbe_machine_state saved{};
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_CALLC, 4,
                                     parameter::make_cfunc(
                                         [](void *p)
                                         {
                                             ++calls;
                                             ++*static_cast<u32 *>(p);
                                         }),
                                     parameter::make_memory(&argument));
            // The order of the following instructions matters. CARRY copies bit 4 of I0 = 0x10
            // into the carry flag, and GETFLGS and SAVE have to see that flag before any later
            // instruction can change it. The SAVE in the middle also records the rounding mode
            // just set.
            block.append().configure(OP_SETFMOD, 4, 3);
            block.append().configure(OP_GETFMOD, 4, I2);
            block.append().configure(OP_CARRY, 4, I0, 4);
            block.append().configure(OP_GETFLGS, 4, I3, 0x1F);
            block.append().configure(OP_SAVE, 4, parameter::make_memory(&saved));
            block.append().configure(OP_SEXT, 8, I4, I1, SIZE_WORD);
            block.append().configure(OP_ROLINS, 4, I6, I0, 4, 0xF00);
            block.append().configure(OP_ROLAND, 8, I7, I1, 60, 0xF00);
        },
        {0x10, 0x8001});
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(argument, 42u);
    EXPECT_EQ(out.r[2], 3u);
    u8 const mask = native() ? defined(OP_CARRY) : 0xFF;
    EXPECT_EQ(out.r[3] & mask, FLAG_C);
    EXPECT_EQ(saved.flags & mask, FLAG_C);
    EXPECT_EQ(saved.fmod, 3);
    EXPECT_EQ(out.r[4], 0xFFFFFFFFFFFF8001u);
    // ROLINS rotates 0x10 left by 4 to 0x100 and inserts the bits under 0xF00 into I6, which was
    // zero.
    EXPECT_EQ(out.r[6], 0x100u);
    // Rotating 64 bits left by 60 is the same as rotating right by 4: 0x8001 gives 0x800 with its
    // lowest bit moved to bit 60, and the mask 0xF00 leaves 0x800.
    EXPECT_EQ(out.r[7], 0x800u);
}

TEST(DrcBeCDebug, DebugFillsThePcHistoryOnlyWithTheHook)
{
    for (bool const native : {false, true})
    {
        SCOPED_TRACE(native ? "x64" : "c");
        // The third argument turns the debugger on for the fixture, which gives the CPU the debug
        // object the test reads.
        drc_state_fixture f({}, drc_state_fixture::CACHE_BYTES, true, native);
        device_debug *const debug = f.rig().cpu().debug();
        ASSERT_NE(debug, nullptr);
        f.compile(
            [](drcuml_block &block)
            {
                block.append().configure(OP_DEBUG, 4, 0x1230);
                block.append().configure(OP_DEBUG, 4, 0x1232);
                block.append().configure(OP_EXIT, 4, 0);
            });
        // The same compiled block is run with the hook flag off and then on, so the flag has to be
        // tested when DEBUG executes and not when it is compiled. Index 0 is the latest PC and
        // negative indexes go back in time; the missing entry at -2 shows that the first run
        // recorded nothing.
        f.rig().machine().debug_flags &= ~DEBUG_FLAG_CALL_HOOK;
        f.run();
        EXPECT_FALSE(debug->history_pc(0).second);
        f.rig().machine().debug_flags |= DEBUG_FLAG_CALL_HOOK;
        f.run();
        EXPECT_EQ(debug->history_pc(0), std::make_pair(offs_t(0x1232), true));
        EXPECT_EQ(debug->history_pc(-1), std::make_pair(offs_t(0x1230), true));
        EXPECT_FALSE(debug->history_pc(-2).second);
    }
}

TEST(DrcBeCDebug, PcHistoryRing)
{
    drc_rig rig({}, true);
    device_debug &debug = *rig.cpu().debug();
    EXPECT_EQ(debug.history_pc(0), std::make_pair(offs_t(0), false));
    // 300 PCs go through a history of 256 entries, so the oldest 44 are overwritten. The latest is
    // 299 and the oldest left is 299 - 255 = 44. One step further back, or any step forward, must
    // be reported as not valid.
    for (offs_t pc = 0; pc < 300; ++pc)
        debug.instruction_hook(pc);
    EXPECT_EQ(debug.history_pc(0), std::make_pair(offs_t(299), true));
    EXPECT_EQ(debug.history_pc(-255), std::make_pair(offs_t(44), true));
    EXPECT_FALSE(debug.history_pc(-256).second);
    EXPECT_FALSE(debug.history_pc(1).second);
}

TEST(DrcBeCErrors, KeysWithoutRoutines)
{
    drc_state_fixture f;
    struct row
    {
        u32 word;
        char const *text;
    };
    // Opcodes start at bit 2 of the word. These keys are ones the back end never writes, so they
    // have to be forced into the stream. HANDLE and COMMENT are refused with a slightly different
    // text from the rest, which lacks the exclamation mark.
    row const rows[] = {
        {OP_HANDLE << 2, "Unexpected opcode\n"},       {OP_COMMENT << 2, "Unexpected opcode\n"},
        {OP_NOP << 2, "Unexpected opcode!\n"},         {(OP_CMP << 2) | 0, "Unexpected opcode!\n"},
        {(OP_DEBUG << 2) | 1, "Unexpected opcode!\n"}, {(79 + 4 * 3) << 2, "Unexpected opcode!\n"},
    };
    for (row const &r : rows)
    {
        // Each case destroys the header of the compiled EXIT, so the next one starts again from a
        // reset and a new block.
        f.drcuml().reset();
        f.compile([](drcuml_block &block) { block.append().configure(OP_EXIT, 4, 0); });
        // overwrite the record's header: its word, then the slot count and key again for the dispatch
        auto *const record = static_cast<u8 *>(f.entry().codeptr());
        // The slot count of 1 matches the EXIT being overwritten, which has one operand.
        u32 const word = r.word | (1U << 28);
        // The count goes to bit 40 and the low 12 bits of the word to bit 48. For the last row,
        // (79 + 12) << 2 is 0x16C, the word is 0x1000016C and the header becomes
        // 0x016C01001000016C. The parts must agree with the word, since the dispatch reads the
        // copies.
        u64 const header = u64(word) | (u64(word >> 28) << 40) | (u64(word & 0xFFF) << 48);
        std::memcpy(record, &header, 8);
        EXPECT_EQ(fatal_text([&] { f.run(); }), r.text) << std::hex << r.word;
    }
}

} // namespace
