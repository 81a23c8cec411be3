// SH-3/SH-4 system and FPU instruction bodies: shifts, banked forms, RTE and TRAPA, SR masking,
// the FPU's edge cases, the FMOV rules, FSCA and FTRV, PREF and the accessors' address rules.
#include "tests/support/sh/shrig.h"

#include <gtest/gtest.h>

#include <cmath>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Runs short opcode sequences on a rig and compares registers, memory and cycle results with
// values worked out by hand or recomputed in the test. A test calls code() to load opcodes and
// point the CPU at them, sets registers directly in the state record, then steps. Since the record
// is shared with the CPU, writes take effect at the next instruction. FPSCR mode changes go
// through fpscr(), and floating-point values are set afterwards, because the word order of the
// registers depends on the PR bit. Results are mostly compared as bit patterns, so rounding and
// evaluation order count.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 DATA = SH_RIG_RAM + 0x8000;

struct ops4 : ::testing::Test
{
    explicit ops4(device_type type = SH4BE) : rig(type) {}
    sh_rig rig;
    sh_state_record &s = rig.state();
    sh34_base_device &cpu = rig.cpu();

    // Goes back to CODE each time. The tests rely on FPSCR and the floating-point registers
    // surviving this call, as they often set the mode before loading opcodes. The default SR is
    // privileged with register bank 0 selected.
    void code(std::vector<u16> const &opcodes, u32 sr = sh_sr::MD)
    {
        rig.load_opcodes(CODE, opcodes);
        rig.start_at(CODE, SH_RIG_RAM, sr);
    }
    // FPSCR through LDS, so that the layout follows.
    void fpscr(u32 value)
    {
        // The LDS runs from a scratch address and borrows R0, so both PC and R0 are saved and put
        // back. That lets a test change modes without losing its place.
        u32 const pc = s.pc;
        u32 const r0 = s.r[0];
        rig.load_opcodes(DATA - 0x100, {0x406a}); // LDS R0,FPSCR
        s.pc = DATA - 0x100;
        s.r[0] = value;
        rig.step();
        s.r[0] = r0;
        s.pc = pc;
    }
    // Under PR = 1 the two words of each pair are swapped, so FR3 is found in word 3 ^ 1 = 2.
    // Under PR = 0 the index is unchanged.
    float fr(int n) { return std::bit_cast<float>(s.m_fr[n ^ s.m_fpu_pr]); }
    void set_fr(int n, float v) { s.m_fr[n ^ s.m_fpu_pr] = std::bit_cast<u32>(v); }
    // Takes both words as one host double, so n must be even and PR should already be 1.
    double dr(int n)
    {
        double d;
        std::memcpy(&d, &s.m_fr[n], 8);
        return d;
    }
    void set_dr(int n, double v) { std::memcpy(&s.m_fr[n], &v, 8); }
};

TEST_F(ops4, ShadAndShldForEveryEdgeCount)
{
    struct shift_case
    {
        u16 opcode;
        u32 rn, rm, result;
    };
    // A negative count whose low five bits are zero, such as -32, shifts everything out: SHAD
    // leaves copies of the sign, SHLD leaves 0. A count of +32 shifts by nothing. For -4 the shift
    // is 4 to the right, so 0x80000010 becomes 0xf8000001 or 0x08000001.
    static shift_case const cases[] = {
        {0x412c, 0x80000010, u32(-32), 0xffffffff}, {0x412c, 0x40000010, u32(-32), 0},
        {0x412d, 0x80000010, u32(-32), 0},          {0x412c, 0x80000010, 32, 0x80000010},
        {0x412d, 0x80000010, 32, 0x80000010},       {0x412c, 0x80000010, u32(-4), 0xf8000001},
        {0x412d, 0x80000010, u32(-4), 0x08000001},  {0x412c, 1, 31, 0x80000000},
        {0x412d, 0x80000000, u32(-31), 1},          {0x412c, 0x80000000, u32(-31), 0xffffffff},
    };
    for (shift_case const &c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " " << c.rn << " " << c.rm);
        code({c.opcode});
        s.r[1] = c.rn;
        s.r[2] = c.rm;
        rig.step();
        EXPECT_EQ(s.r[1], c.result);
    }
}

TEST_F(ops4, RteSwitchesBanksBeforeItsSlot)
{
    // RTE; slot STC SR,R1 sees the restored SR, and R1 is bank 0's.
    code({0x002b, 0x0102}, sh_sr::MD | sh_sr::RB | sh_sr::BL);
    // SSR has RB clear, so RTE has to move from bank 1 to bank 0. The active registers start as
    // 0x10 + i and the stored bank 0 as 0xa0 + i, which tells the two apart after the exchange.
    s.m_ssr = sh_sr::MD | 0x30;
    s.m_spc = CODE + 0x40;
    for (int i = 0; i < 8; ++i)
    {
        s.r[i] = 0x10 + i;
        s.m_rbnk[0][i] = 0xa0 + i;
    }
    EXPECT_EQ(rig.run_slice(1), 2);
    EXPECT_EQ(s.r[0], 0xa0u);
    EXPECT_EQ(s.m_rbnk[1][0], 0x10u);
    EXPECT_EQ(s.sr, sh_sr::MD | 0x30);
    // The branch target waits in ea until the slot has run; only then does pc take it.
    EXPECT_EQ(s.ea, CODE + 0x40);
    rig.step();
    EXPECT_EQ(s.r[1], sh_sr::MD | 0x30);
    EXPECT_EQ(s.pc, CODE + 0x40);
}

TEST_F(ops4, TrapaSavesAndEntersFromBankZero)
{
    // The SR of 0 starts in user mode with bank 0 active, so the entry has to change mode, bank
    // and block bit together.
    code({0xc320}, 0); // TRAPA #0x20
    for (int i = 0; i < 8; ++i)
        s.r[i] = 0x10 + i;
    s.r[15] = 0x1234;
    EXPECT_EQ(rig.run_slice(1), 8);
    // TRA holds the immediate times four: 0x20 << 2 = 0x80. The next register, EXPEVT, gets the
    // TRAPA code 0x160.
    EXPECT_EQ(cpu.onchip()[sh4_register_index(0xff000020)], 0x80u);
    EXPECT_EQ(cpu.onchip()[sh4_register_index(0xff000024)], 0x160u);
    // The handler is at VBR + 0x100, VBR being SH_RIG_RAM here, and SPC points past the two-byte
    // TRAPA.
    EXPECT_EQ(s.pc, SH_RIG_RAM + 0x100);
    EXPECT_EQ(s.m_spc, CODE + 2);
    EXPECT_EQ(s.m_ssr, 0u);
    EXPECT_EQ(s.m_sgr, 0x1234u);
    // Setting RB on entry parks the old R0-R7 in m_rbnk[0].
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.m_rbnk[0][i], 0x10u + i);
    EXPECT_EQ(s.sr & (sh_sr::MD | sh_sr::RB | sh_sr::BL), sh_sr::MD | sh_sr::RB | sh_sr::BL);
}

TEST_F(ops4, SrWritesKeepOnlyItsBitsAndBankedReadsTakeTheOtherBank)
{
    code({0x410e, 0x01b2, 0x4107}); // LDC R1,SR; STC R3_BANK,R1; LDC.L @R1+,SR
    s.r[1] = 0xffffffff;
    s.r[3] = 0x3333; // bank 0 is selected: it moves to m_rbnk[0] with the switch
    rig.step();
    // Of all ones only MD, RB, BL, FD, M, Q, the four mask bits, S and T survive.
    EXPECT_EQ(s.sr, 0x700083f3u);
    rig.step(); // RB = 1 now: R3_BANK is bank 0's R3
    EXPECT_EQ(s.r[1], 0x3333u);
    rig.program().write_dword(DATA, 0xffffffff);
    // Bank 1 is active by now, so this sets bank 1's R1. The load keeps RB at 1, and the
    // incremented pointer is therefore still visible in s.r[1].
    s.r[1] = DATA;
    EXPECT_EQ(rig.run_slice(1), 3);
    EXPECT_EQ(s.sr, 0x700083f3u);
    EXPECT_EQ(s.r[1], DATA + 4);
    EXPECT_EQ(s.ea, DATA);
}

TEST_F(ops4, FpscrStoresAreMasked)
{
    code({0x006a, 0x4162}); // STS FPSCR,R0; STS.L FPSCR,@-R1
    // Writes the field directly rather than through LDS, so the mask seen below is the one applied
    // by the stores.
    s.m_fpscr = 0xffffffff;
    s.r[1] = DATA + 8;
    rig.step(2);
    EXPECT_EQ(s.r[0], 0x003fffffu);
    EXPECT_EQ(rig.program().read_dword(DATA + 4), 0x003fffffu);
}

TEST_F(ops4, FdivByZeroLeavesTheDestination)
{
    code({0xf123, 0xf123, 0xf123});
    set_fr(1, 3.0f);
    set_fr(2, 0.0f);
    rig.step();
    EXPECT_EQ(fr(1), 3.0f);
    set_fr(2, -0.0f);
    rig.step();
    EXPECT_EQ(fr(1), 3.0f);
    // A NaN does not compare equal to zero, so the division goes ahead and the NaN reaches FR1.
    set_fr(2, std::nanf(""));
    rig.step();
    EXPECT_TRUE(std::isnan(fr(1))) << "NaN divides";

    fpscr(0x00080000);
    code({0xf203}); // FDIV DR0,DR2
    set_dr(2, 5.0);
    set_dr(0, -0.0);
    rig.step();
    EXPECT_EQ(dr(2), 5.0);
}

TEST_F(ops4, ConversionsAndRoundingRules)
{
    code({0xf13d, 0xf13d, 0xf13d, 0xf13d}); // FTRC FR1,FPUL
    float const values[] = {std::nanf(""), 3.0e9f, -3.0e9f, -7.9f};
    // NaN and values out of range on either side give 0x80000000, including the positive 3.0e9,
    // which is above 2147483647. In range the fraction is dropped: -7.9 gives -7.
    u32 const expected[] = {0x80000000, 0x80000000, 0x80000000, u32(-7)};
    for (int i = 0; i < 4; ++i)
    {
        set_fr(1, values[i]);
        rig.step();
        EXPECT_EQ(s.m_fpul, expected[i]) << i;
    }

    // FCNVDS with RM = 1: FPUL truncated, DRm unchanged.
    fpscr(0x00080001);
    code({0xf2bd}); // FCNVDS DR2,FPUL
    double const pi = 3.14159265358979323846;
    set_dr(2, pi);
    u32 const before[2] = {s.m_fr[2], s.m_fr[3]};
    rig.step();
    // Pi lies between the floats 0x40490fda and 0x40490fdb and is closer to the upper one, so the
    // two rounding modes differ in the last bit.
    EXPECT_EQ(s.m_fpul, 0x40490fdau) << "toward zero";
    EXPECT_EQ(s.m_fr[2], before[0]);
    EXPECT_EQ(s.m_fr[3], before[1]);
    fpscr(0x00080000);
    // DR2 still holds pi from above, since PR stays 1 and FCNVDS does not alter its source.
    code({0xf2bd});
    rig.step();
    EXPECT_EQ(s.m_fpul, 0x40490fdbu) << "to nearest";

    // FSQRT under PR = 1 takes a double root; a negative stays.
    code({0xf26d, 0xf46d});
    set_dr(2, 2.0);
    set_dr(4, -4.0);
    rig.step(2);
    EXPECT_EQ(dr(2), std::sqrt(2.0));
    EXPECT_EQ(dr(4), -4.0);
}

TEST_F(ops4, OddRegistersInDoubleModeStopTheMachine)
{
    fpscr(0x00080000);
    struct text_case
    {
        u16 opcode;
        char const *text;
    };
    // The register field is 3 in 0xf32d and 5 in 0xf53d, and a double needs an even one.
    static text_case const cases[] = {{0xf32d, "SH-4: FLOAT opcode used with n 3"},
                                      {0xf53d, "SH-4: FTRC opcode used with n 5"}};
    for (text_case const &c : cases)
    {
        code({c.opcode});
        try
        {
            rig.step();
            ADD_FAILURE() << c.text;
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
}

TEST_F(ops4, FmovFollowsSzAndPr)
{
    rig.program().write_dword(DATA, 0x11111111);
    rig.program().write_dword(DATA + 4, 0x22222222);
    // FLDI1 FR3 under PR = 1 writes word 2.
    fpscr(0x00080000);
    code({0xf39d, 0xf048, 0xf3fd, 0xf149, 0xf1fa});
    rig.step();
    EXPECT_EQ(s.m_fr[2], 0x3f800000u);
    s.r[4] = DATA;
    rig.step(); // FMOV.S @R4,FR0 under PR = 1: word 1
    EXPECT_EQ(s.m_fr[1], 0x11111111u);
    fpscr(0x00100000); // SZ = 1, PR = 0
    // With SZ = 1 an odd register field selects the other bank, so field 1 in 0xf149 means XD0,
    // words 0 and 1 of m_xf.
    code({0xf149, 0xf01a});
    s.r[4] = DATA;
    rig.step(); // FMOV @R4+,XD0
    EXPECT_EQ(s.r[4], DATA + 8);
    // Under PR = 0 the word at the lower address goes to the lower index.
    EXPECT_EQ(s.m_xf[0], 0x11111111u);
    EXPECT_EQ(s.m_xf[1], 0x22222222u);
    s.r[0] = DATA + 0x10;
    rig.step(); // FMOV XD0,@R0
    EXPECT_EQ(rig.program().read_dword(DATA + 0x10), 0x11111111u);
    EXPECT_EQ(rig.program().read_dword(DATA + 0x14), 0x22222222u);
    // ea is left at the start of the pair, not at its second word.
    EXPECT_EQ(s.ea, DATA + 0x10);
}

TEST_F(ops4, FscaUsesTheLowSixteenBits)
{
    // 0x10000 is a full turn, so 0x4000 is a quarter turn and 0x14000 must give the same result.
    for (u32 angle : {0x4000u, 0x14000u})
    {
        code({0xf2fd}); // FSCA FPUL,DR2
        s.m_fpul = angle;
        rig.step();
        // The angle is worked out in single precision, as 2 * 0.25 times the float nearest pi. The
        // cosine of that is tiny but not zero, so a different calculation could fail the bit
        // comparison.
        float const a = std::bit_cast<float>(u32(0x40490fdb)) * (2.0f * (16384.0f / 65536.0f));
        EXPECT_EQ(s.m_fr[2], std::bit_cast<u32>(std::sin(a)));
        EXPECT_EQ(s.m_fr[3], std::bit_cast<u32>(std::cos(a)));
    }
}

TEST_F(ops4, FtrvAndFiprInTheirOrder)
{
    code({0xf1fd, 0xf0ed}); // FTRV XMTRX,FV0; FIPR FV0,FV0
    for (int i = 0; i < 16; ++i)
        s.m_xf[i] = std::bit_cast<u32>(float(i + 1) * 0.5f);
    for (int i = 0; i < 4; ++i)
        s.m_fr[i] = std::bit_cast<u32>(float(i) + 0.25f);
    // FTRV overwrites FV0, so its inputs are kept for the expected values.
    float x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = std::bit_cast<float>(s.m_fr[i]);
    rig.step();
    for (int i = 0; i < 4; ++i)
    {
        auto xf = [this](int k) { return std::bit_cast<float>(s.m_xf[k]); };
        // The matrix is stored by columns. For i = 0 the sum is 0.25 * 0.5 + 1.25 * 2.5 + 2.25 *
        // 4.5 + 3.25 * 6.5 = 34.5.
        float const r = (((+0.0f + x[0] * xf(i)) + x[1] * xf(i + 4)) + x[2] * xf(i + 8)) + x[3] * xf(i + 12);
        EXPECT_EQ(s.m_fr[i], std::bit_cast<u32>(r)) << i;
    }
    float p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = std::bit_cast<float>(s.m_fr[i]) * std::bit_cast<float>(s.m_fr[i]);
    rig.step();
    // FIPR writes its result to the last element of FV0. The grouping matters because float
    // addition rounds at each step.
    EXPECT_EQ(s.m_fr[3], std::bit_cast<u32>(p[3] + ((p[1] + p[0]) + p[2])));
}

TEST_F(ops4, FrchgTwiceRestores)
{
    // Each FRCHG exchanges the two register banks and flips bit 21 of FPSCR.
    code({0xfbfd, 0xfbfd});
    s.m_fr[5] = 5;
    s.m_xf[5] = 6;
    rig.step();
    EXPECT_EQ(s.m_fr[5], 6u);
    EXPECT_EQ(s.m_fpscr & 0x00200000, 0x00200000u);
    rig.step();
    EXPECT_EQ(s.m_fr[5], 5u);
    EXPECT_EQ(s.m_fpscr & 0x00200000, 0u);
}

TEST_F(ops4, PrefCopiesAStoreQueue)
{
    code({0x0183, 0x0283}); // PREF @R1; PREF @R2
    s.r[1] = 0x10000000;
    rig.step(); // an ordinary prefetch
    for (u32 i = 0; i < 8; ++i)
        rig.program().write_dword(0xe0000020 + 4 * i, 0xa0 + i);
    cpu.onchip()[sh4_register_index(0xff00003c)] = 0x0c; // QACR1
    // Bit 5 of the address picks the second queue, and the low five bits are dropped, leaving
    // offset 0x20. QACR1 supplies the upper part, 0x0c << 24, so the 32 bytes land at 0x0c000020.
    s.r[2] = 0xe0000024;
    rig.step();
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(rig.program().read_dword(0x0c000020 + 4 * i), 0xa0 + i) << i;
}

TEST_F(ops4, AccessorsMaskAllButTheTopArea)
{
    rig.program().write_dword(0xe0000000, 0x5a5a5a5a);
    rig.program().write_dword(0x0c000100, 0x12345678);
    code({0x6012, 0x6022}); // MOV.L @R1,R0; MOV.L @R2,R0
    s.r[1] = 0xe0000000;
    rig.step();
    EXPECT_EQ(s.r[0], 0x5a5a5a5au) << "above 0xDFFFFFFF unmasked";
    // Dropping the top three bits turns 0xac000100 into 0x0c000100, where the value was stored.
    s.r[2] = 0xac000100;
    rig.step();
    EXPECT_EQ(s.r[0], 0x12345678u) << "0xA0000000 + a reaches a";
}

// Reuses the whole fixture with an SH-3 CPU, for behaviour that depends on the device type.
struct ops3 : ops4
{
    ops3() : ops4(SH3BE) {}
};

TEST_F(ops3, PrefIntoTheStoreQueuesStopsTheSh3)
{
    code({0x0183});
    s.r[1] = 0xe0000000;
    try
    {
        rig.step();
        // Reached only if PREF returns normally; the expected outcome is the fatal error caught
        // below.
        ADD_FAILURE() << "PREF ran";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_EQ(std::string(error.what()), "m_cpu_type != CPU_TYPE_SH4 but access internal regs\n");
    }
}

} // anonymous namespace
