// The common instruction set on the interpreter: edge cases of the arithmetic, the addressing
// forms, the multiply-accumulate saturation, the division step and the cycle counts.
#include "tests/support/sh/shrig.h"

#include <gtest/gtest.h>

#include <random>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Runs short hand-assembled opcode sequences on an emulated SH-3 and compares registers, memory
// and cycle counts with values worked out beforehand. A test writes its opcodes to RAM, restarts
// the CPU at them, pokes the inputs straight into the CPU state, and then steps one or more
// instructions. Opcodes and operands sit in separate RAM areas, so data writes do not touch the
// program. Register inputs are set after the restart and before the step that uses them.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 DATA = SH_RIG_RAM + 0x8000;

// A started SH-3 (big-endian) with code at CODE, SR = 0 and VBR = RAM.
struct ops : ::testing::Test
{
    sh_rig rig{SH3BE};
    // Bound to the state inside rig, so rig has to stay declared above it: members are initialised
    // in declaration order.
    sh_state_record &s = rig.state();

    // Puts the opcodes at the given address and starts there again, so one test can run many small
    // programs in turn at the same place.
    void code(std::vector<u16> const &opcodes, u32 at = CODE)
    {
        rig.load_opcodes(at, opcodes);
        rig.start_at(at);
    }
    u32 t() const { return s.sr & sh_sr::T; }
};

struct alu_case
{
    char const *what;
    u16 opcode;
    // Inputs for R1, R2 and the T bit; the result below is read back from R1.
    u32 rn, rm, t;
    u32 result, result_t;
};

// ADDC and SUBC can carry in either of two additions, and each has its own case: 0xffffffff + 0
// gives no carry until T = 1 is added, while 0xffffffff + 1 wraps before T counts. Several cases
// start with T opposite to the expected value, so an instruction that forgets to write T fails.
// SUB starts and ends with T = 1 because it must leave T alone, even though 3 - 5 borrows.
TEST_F(ops, CarryBorrowOverflowAndCompareEdges)
{
    // R1 is Rn and R2 is Rm: opcodes with n = 1, m = 2.
    static alu_case const cases[] = {
        {"ADDC carry from the T step", 0x312e, 0xffffffff, 0, 1, 0, 1},
        {"ADDC carry from the first step", 0x312e, 0xffffffff, 1, 0, 0, 1},
        {"ADDC no carry", 0x312e, 1, 2, 1, 4, 0},
        {"SUBC borrow from the T step", 0x312a, 0, 0, 1, 0xffffffff, 1},
        {"SUBC borrow from the first step", 0x312a, 0, 1, 0, 0xffffffff, 1},
        {"SUBC no borrow", 0x312a, 5, 2, 1, 2, 0},
        {"NEGC of 0, T = 0", 0x612a, 0x1234, 0, 0, 0, 0},
        {"NEGC of 0, T = 1", 0x612a, 0x1234, 0, 1, 0xffffffff, 1},
        {"NEGC of 1", 0x612a, 0, 1, 0, 0xffffffff, 1},
        {"ADDV overflow", 0x312f, 0x7fffffff, 1, 0, 0x80000000, 1},
        {"ADDV no overflow", 0x312f, 0x7ffffffe, 1, 1, 0x7fffffff, 0},
        {"SUBV overflow", 0x312b, 0x80000000, 1, 0, 0x7fffffff, 1},
        {"SUBV no overflow", 0x312b, 0, 1, 1, 0xffffffff, 0},
        {"CMP/STR one byte matches", 0x212c, 0x12345678, 0xab34cdef, 0, 0x12345678, 1},
        {"CMP/STR none matches", 0x212c, 0x12345678, 0x21436587, 1, 0x12345678, 0},
        {"CMP/GE signed", 0x3123, 0xffffffff, 1, 1, 0xffffffff, 0},
        {"CMP/HS unsigned", 0x3122, 0xffffffff, 1, 0, 0xffffffff, 1},
        {"CMP/HI equal", 0x3126, 7, 7, 1, 7, 0},
        {"CMP/GT", 0x3127, 1, 0xffffffff, 0, 1, 1},
        {"TST zero", 0x2128, 0xf0, 0x0f, 0, 0xf0, 1},
        {"SUB", 0x3128, 3, 5, 1, 0xfffffffe, 1},
        {"XTRCT", 0x212d, 0x12345678, 0xabcdef01, 0, 0xef011234, 0},
        {"SWAP.B", 0x6128, 0, 0x11223344, 0, 0x11224433, 0},
        {"SWAP.W", 0x6129, 0, 0x11223344, 0, 0x33441122, 0},
        {"EXTS.B", 0x612e, 0, 0x1280, 0, 0xffffff80, 0},
        {"EXTS.W", 0x612f, 0, 0x18000, 0, 0xffff8000, 0},
        {"EXTU.B", 0x612c, 0, 0xffffff80, 0, 0x80, 0},
        {"EXTU.W", 0x612d, 0, 0xffff8000, 0, 0x8000, 0},
        {"NEG", 0x612b, 0, 1, 0, 0xffffffff, 0},
        {"NOT", 0x6127, 0, 0x0f0f0f0f, 0, 0xf0f0f0f0, 0},
        {"DIV0S", 0x2127, 0x80000000, 1, 0, 0x80000000, 1},
    };
    for (alu_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        code({c.opcode});
        s.r[1] = c.rn;
        s.r[2] = c.rm;
        // Writes the whole register, so S, Q and M are clear and T alone comes from the case.
        s.sr = c.t;
        rig.step();
        EXPECT_EQ(s.r[1], c.result);
        EXPECT_EQ(t(), c.result_t);
    }
}

TEST_F(ops, Div0sSetsQAndM)
{
    code({0x2127}); // DIV0S R2,R1
    s.r[1] = 0x80000000;
    s.r[2] = 1;
    rig.step();
    // Q takes the sign of R1 (1), M the sign of R2 (0), and T is their exclusive or (1). M is in
    // the mask so that a wrongly set M fails.
    EXPECT_EQ(s.sr & (sh_sr::Q | sh_sr::M | sh_sr::T), sh_sr::Q | sh_sr::T);
}

// 32 steps of ROTCL/DIV1 after DIV0U give the unsigned quotient in R0; the remainder follows.
TEST_F(ops, Div1DivisionTableMatchesIntegerDivision)
{
    // The program is 1 + 2 * 32 + 1 = 66 opcodes. Each ROTCL moves the top dividend bit into T and
    // the previous quotient bit into R0; DIV1 then takes T into the partial remainder in R2 and
    // leaves the next quotient bit in T.
    std::vector<u16> program = {0x0019}; // DIV0U
    for (int i = 0; i < 32; ++i)
    {
        program.push_back(0x4024); // ROTCL R0
        program.push_back(0x3214); // DIV1 R1,R2
    }
    // The last DIV1 leaves its quotient bit in T, so one more rotation is needed to bring it into
    // R0.
    program.push_back(0x4024); // ROTCL R0
    // The fixed seed repeats the same pairs on each run, so a failure can be reproduced.
    std::mt19937 random(20);
    std::vector<std::pair<u32, u32>> cases = {{100, 7}, {0xffffffff, 1}, {0xffffffff, 0xffffffff},
                                              {0, 3},   {0x80000000, 3}, {12345678, 0x10000}};
    // The shift of 0 to 30 bits varies the size of the divisors, so that large quotients occur
    // too. It can also produce 0, which the loop below skips.
    for (int i = 0; i < 60; ++i)
        cases.emplace_back(u32(random()), u32(random()) >> (random() % 31));
    for (auto const &[dividend, divisor] : cases)
    {
        if (divisor == 0)
            continue;
        SCOPED_TRACE(testing::Message() << dividend << " / " << divisor);
        code(program);
        s.r[0] = dividend; // the dividend is shifted out of R0 as the quotient comes in
        s.r[1] = divisor;
        s.r[2] = 0; // the high word of the 64-bit dividend
        rig.step(int(program.size()));
        EXPECT_EQ(s.r[0], dividend / divisor);
    }
}

TEST_F(ops, PostIncrementAndPreDecrementOnTheSameRegister)
{
    rig.program().write_dword(DATA, 0xcafef00d);
    code({0x6336, 0x2336}); // MOV.L @R3+,R3; MOV.L R3,@-R3
    s.r[3] = DATA;
    // A marker value: if it is still there after both moves, neither of them wrote ea.
    s.ea = 0x5555;
    rig.step();
    EXPECT_EQ(s.r[3], 0xcafef00du) << "loaded and not incremented";
    EXPECT_EQ(s.ea, 0x5555u) << "post-increment writes no ea";
    // Replaces the loaded value with a valid address; the pc already stands at the second opcode.
    s.r[3] = DATA + 8;
    rig.step();
    EXPECT_EQ(s.r[3], DATA + 4);
    EXPECT_EQ(rig.program().read_dword(DATA + 4), DATA + 8) << "the value before the decrement";
    EXPECT_EQ(s.ea, 0x5555u);
}

// For the long forms, offset 2 gives (CODE + 6) & ~3 = CODE + 4, plus 4 is CODE + 8, the same
// address as for offset 0. The word form gives CODE + 20 and CODE + 22.
TEST_F(ops, PcRelativeLoadsAlignOnlyTheLongForms)
{
    // Both slots of a 4-byte pair load the same long; MOV.W adds pc + 2 unaligned.
    for (u32 offset : {0u, 2u})
    {
        SCOPED_TRACE(offset);
        u32 const at = CODE + offset;
        rig.program().write_dword(CODE + 8, 0x11223344);
        rig.program().write_word(at + 20, 0x8765);
        code({0xd101}, at); // MOV.L @(1,PC),R1: ((at + 4) & ~3) + 4
        rig.step();
        EXPECT_EQ(s.r[1], 0x11223344u);
        code({0xc701}, at); // MOVA @(1,PC),R0
        rig.step();
        EXPECT_EQ(s.r[0], CODE + 8);
        code({0x9208}, at); // MOV.W @(8,PC),R2: at + 4 + 16, unaligned
        rig.step();
        EXPECT_EQ(s.r[2], 0xffff8765u);
        EXPECT_EQ(s.ea, at + 20);
    }
}

TEST_F(ops, DisplacementsAndImmediatesExtendAsTheirForms)
{
    // The five opcodes run in order, one per step, and R0 carries over from the compare to the
    // AND.
    code({0x71ff, 0xe2ff, 0x88ff, 0xc9ff, 0x8521});
    s.r[1] = 1;
    s.r[0] = 0xffffffff;
    rig.step(); // ADD #-1,R1
    EXPECT_EQ(s.r[1], 0u);
    rig.step(); // MOV #-1,R2
    EXPECT_EQ(s.r[2], 0xffffffffu);
    rig.step(); // CMP/EQ #-1,R0
    EXPECT_EQ(t(), 1u);
    rig.step(); // AND #0xff,R0: zero-extended
    EXPECT_EQ(s.r[0], 0xffu);
    // R2 has been checked as the target of MOV and now becomes the base address. The displacement
    // of 1 counts words, hence DATA + 2.
    s.r[2] = DATA;
    rig.program().write_word(DATA + 2, 0x8001);
    rig.step(); // MOV.W @(1,R2),R0: unsigned 4-bit displacement, sign-extended word
    EXPECT_EQ(s.r[0], 0xffff8001u);
    EXPECT_EQ(s.ea, DATA + 2);
}

TEST_F(ops, TasSetsTOnlyForZero)
{
    for (u8 before : {u8(0), u8(0x80)})
    {
        rig.program().write_byte(DATA, before);
        code({0x431b}); // TAS.B @R3
        s.r[3] = DATA;
        // The slice asks for one cycle, yet the instruction runs whole and the return value is the
        // 4 cycles it used.
        EXPECT_EQ(rig.run_slice(1), 4);
        EXPECT_EQ(rig.program().read_byte(DATA), 0x80);
        EXPECT_EQ(t(), before == 0 ? 1u : 0u);
    }
}

TEST_F(ops, MacWSaturatesOnlyOnOverflowUnderS)
{
    rig.program().write_word(DATA, 1);
    rig.program().write_word(DATA + 2, 1);
    code({0x421f}); // MAC.W @R1+,@R2+
    s.r[1] = DATA;
    s.r[2] = DATA + 2;
    s.sr = sh_sr::S;
    s.mach = 0x1234;
    // The largest positive value: adding 1 * 1 overflows, so MACL stays at the limit, and MACH
    // must keep its marker.
    s.macl = 0x7fffffff;
    rig.step();
    EXPECT_EQ(s.macl, 0x7fffffffu);
    EXPECT_EQ(s.mach, 0x1234u);
    EXPECT_EQ(s.r[1], DATA + 2);
    EXPECT_EQ(s.r[2], DATA + 4);

    // S = 0: the 64-bit accumulator; n = m reads consecutive words.
    rig.program().write_word(DATA, 0xffff); // -1
    // -1 * 2 + 1 = -1, which is all ones across MACH and MACL. R1 advances twice, by 2 for each
    // operand.
    rig.program().write_word(DATA + 2, 2);
    code({0x411f}); // MAC.W @R1+,@R1+
    s.r[1] = DATA;
    s.sr = 0;
    s.mach = 0;
    s.macl = 1;
    rig.step();
    EXPECT_EQ(s.mach, 0xffffffffu);
    EXPECT_EQ(s.macl, 0xffffffffu);
    EXPECT_EQ(s.r[1], DATA + 4);
}

// With S set the sum is clamped to 48 signed bits: the lower limit reads 0xffff8000:00000000 and
// the upper 0x00007fff:ffffffff. In the third case 0x10000 * 0x10000 = 2^32 adds just 1 to MACH,
// so 0x1234 becomes 0x1235 and MACL stays 5.
TEST_F(ops, MacLSaturationAsRuled)
{
    struct mac_case
    {
        char const *what;
        u32 a, b, mach, macl, sr;
        u32 result_mach, result_macl;
    };
    static mac_case const cases[] = {
        {"negative saturation", 0x80000000, 0x7fffffff, 0, 0, sh_sr::S, 0xffff8000, 0},
        {"positive saturation", 0x7fffffff, 0x7fffffff, 0, 0, sh_sr::S, 0x00007fff, 0xffffffff},
        {"no saturation keeps the high sum", 0x00010000, 0x00010000, 0x00001234, 5, sh_sr::S, 0x00001235, 5},
        {"S = 0 adds 64 bits", 0xffffffff, 2, 0, 1, 0, 0xffffffff, 0xffffffff},
    };
    for (mac_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.program().write_dword(DATA, c.a);
        rig.program().write_dword(DATA + 4, c.b);
        code({0x021f}); // MAC.L @R1+,@R2+
        s.r[2] = DATA;
        s.r[1] = DATA + 4;
        s.mach = c.mach;
        s.macl = c.macl;
        s.sr = c.sr;
        rig.step();
        EXPECT_EQ(s.mach, c.result_mach);
        EXPECT_EQ(s.macl, c.result_macl);
    }
}

TEST_F(ops, CyclesPerInstruction)
{
    struct cycle_case
    {
        char const *what;
        u16 opcode;
        u32 sr;
        int cycles;
    };
    static cycle_case const cases[] = {
        {"BT not taken", 0x8900, 0, 1},
        {"BT taken", 0x8900, 1, 3},
        {"BF taken", 0x8b00, 0, 3},
        {"BT/S taken", 0x8d00, 1, 2},
        {"BF/S not taken", 0x8f00, 1, 1},
        {"OR #imm", 0xcb01, 0, 3},
        {"OR.B", 0xcf01, 0, 1},
        {"AND.B", 0xcd01, 0, 3},
        {"XOR.B", 0xce01, 0, 3},
        {"TST.B", 0xcc01, 0, 3},
        {"AND #imm", 0xc901, 0, 1},
        {"JMP", 0x412b, 0, 1},
        {"JSR", 0x410b, 0, 2},
        {"BRAF", 0x0123, 0, 2},
        {"BSRF", 0x0103, 0, 2},
        {"RTS", 0x000b, 0, 2},
        {"BRA", 0xa000, 0, 2},
        {"BSR", 0xb000, 0, 2},
        {"MUL.L", 0x0127, 0, 2},
        {"DMULS.L", 0x312d, 0, 2},
        {"DMULU.L", 0x3125, 0, 2},
        {"STC.L SR", 0x4103, 0, 2},
        {"LDC.L GBR", 0x4117, 0, 3},
        {"STS.L PR", 0x4122, 0, 1},
        {"LDC.L @Rm+,SR", 0x4107, 0, 3},
        {"TRAPA", 0xc320, 0, 8},
        {"NOP", 0x0009, 0, 1},
    };
    for (cycle_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The NOP stands where the delayed branches have their delay slot.
        code({c.opcode, 0x0009});
        // R1 serves as the memory address or jump operand of the cases that use it; GBR with R0 =
        // 0 makes the byte forms work on DATA, and PR gives RTS a target in RAM.
        s.r[1] = DATA;
        s.gbr = DATA;
        s.r[0] = 0;
        s.pr = CODE;
        s.sr = c.sr;
        EXPECT_EQ(rig.run_slice(1), c.cycles);
    }
}

TEST_F(ops, ShiftsRotatesAndTheirT)
{
    // Each step works on the result of the one before, except SHAR, which gets a fresh value.
    code({0x4124, 0x4125, 0x4100, 0x4121, 0x4105, 0x4104});
    s.r[1] = 0x80000001;
    s.sr = 0;
    rig.step(); // ROTCL
    EXPECT_EQ(s.r[1], 2u);
    EXPECT_EQ(t(), 1u);
    rig.step(); // ROTCR
    EXPECT_EQ(s.r[1], 0x80000001u);
    EXPECT_EQ(t(), 0u);
    rig.step(); // SHLL
    EXPECT_EQ(s.r[1], 2u);
    EXPECT_EQ(t(), 1u);
    // SHLL left 2, which has neither a sign bit to copy nor a low bit to shift into T; 0x80000003
    // has both.
    s.r[1] = 0x80000003;
    rig.step(); // SHAR
    EXPECT_EQ(s.r[1], 0xc0000001u);
    EXPECT_EQ(t(), 1u);
    rig.step(); // ROTR
    EXPECT_EQ(s.r[1], 0xe0000000u);
    rig.step(); // ROTL
    EXPECT_EQ(s.r[1], 0xc0000001u);
    EXPECT_EQ(t(), 1u);
}

// A delayed branch does not reach its target in the same step: the target waits in m_delay. BSR's
// displacement of 4 counts words, so it lands at CODE + 4 + 8, and PR points past the delay slot.
// BT has no slot, so its target shows in pc at once: CODE + 4 - 4 = CODE.
TEST_F(ops, BranchesWriteTheirTargetsAndReturnAddresses)
{
    code({0xb004}); // BSR +4: target CODE + 4 + 8
    rig.step();
    EXPECT_EQ(s.pr, CODE + 4);
    EXPECT_EQ(s.m_delay, CODE + 12);
    EXPECT_EQ(s.ea, CODE + 12);

    code({0x0123}); // BRAF R1 writes no ea
    s.r[1] = 0x10;
    s.ea = 0x77;
    rig.step();
    EXPECT_EQ(s.m_delay, CODE + 4 + 0x10);
    EXPECT_EQ(s.ea, 0x77u);

    code({0x89fe}); // BT -2: to itself - 0
    s.sr = 1;
    rig.step();
    EXPECT_EQ(s.pc, CODE);
}

} // anonymous namespace
