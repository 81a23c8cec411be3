// Register banks, the FPU layout swaps, the interrupt controller and the exception entry.
#include "tests/support/sh/shrig.h"

#include "emu/machine.h"

#include <gtest/gtest.h>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Checks how register banks, floating-point words and interrupts change the processor's state. The
// fixture owns a rig, and its code() helper loads a program at CODE, puts an endless loop at
// HANDLER, and sets PC, vector base and SR. Tests then request exceptions or write control
// registers, step, and look at PC, the saved registers and the event code. Requests and on-chip
// registers outlive a call to code(), so tests that restart clear what they left pending. The SH-3
// tests reuse the fixture with another device type.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 DATA = SH_RIG_RAM + 0x8000;
// Interrupts enter at the vector base plus 0x600, and code() passes SH_RIG_RAM as that base.
constexpr u32 HANDLER = SH_RIG_RAM + 0x600;
constexpr u32 ICR = 0xffd00000;
constexpr u32 INTEVT = 0xff000028;
constexpr u16 LOOP[] = {0xaffe, 0x0009}; // BRA to itself; NOP

// Members are built in the order written, so rig must stay first: the two references below it
// point into the rig.
struct sh4 : ::testing::Test
{
    explicit sh4(device_type type = SH4BE) : rig(type) {}
    sh_rig rig;
    sh_state_record &s = rig.state();
    sh34_base_device &cpu = rig.cpu();

    // With the default SR of 0 nothing is masked, BL is clear and bank 0 is selected. The general
    // registers keep their values, so a test may fill them before or after this call.
    void code(std::vector<u16> const &opcodes, u32 sr = 0)
    {
        rig.load_opcodes(CODE, opcodes);
        rig.load_opcodes(HANDLER, {LOOP[0], LOOP[1]});
        rig.start_at(CODE, SH_RIG_RAM, sr);
    }
    u32 &onchip(u32 address) { return cpu.onchip()[sh4_register_index(address)]; }
    // The level is the second byte of the priority word.
    u32 level(int i) { return (cpu.exception_priority(i) >> 8) & 0xff; }
};

// --- banks and the FPU layout ---

TEST_F(sh4, APrOnePairReadsAsANativeDouble)
{
    rig.program().write_dword(DATA, 0x3ff00000);
    rig.program().write_dword(DATA + 4, 0);
    s.r[1] = 0x00080000; // PR
    s.r[2] = DATA;
    s.r[3] = DATA + 4;
    // LDS R1,FPSCR; FMOV.S @R2,FR0; FMOV.S @R3,FR1; LDS R4,FPSCR (PR = 0)
    code({0x416a, 0xf028, 0xf138, 0x446a});
    s.r[4] = 0;
    // After three steps PR is 1 and both words are loaded. FR0's word, the high half of 1.0, sits
    // in m_fr[1], so on a little-endian host the pair can be read as a double without rearranging.
    rig.step(3);
    EXPECT_EQ(s.m_fr[0], 0u);
    EXPECT_EQ(s.m_fr[1], 0x3ff00000u);
    double d;
    std::memcpy(&d, s.m_fr, sizeof(d));
    EXPECT_EQ(d, 1.0);
    // Clearing PR swaps the pair back, so single-precision code finds FR0 in m_fr[0] again.
    rig.step();
    EXPECT_EQ(s.m_fr[0], 0x3ff00000u);
    EXPECT_EQ(s.m_fr[1], 0u);
    EXPECT_EQ(s.m_fpu_pr, 0);
}

TEST_F(sh4, FrAndPrTogetherSwapBanksThenPairs)
{
    code({0x416a, 0xfbfd, 0xfbfd}); // LDS R1,FPSCR; FRCHG; FRCHG
    for (int i = 0; i < 16; ++i)
    {
        s.m_fr[i] = 0x100 + i;
        s.m_xf[i] = 0x200 + i;
    }
    s.r[1] = 0x00280000; // FR and PR
    rig.step();
    for (int i = 0; i < 16; ++i)
    {
        // The banks change places first and the words of each pair second: slot 0 first gets 0x200
        // from XF0, then trades with slot 1 and ends as 0x201.
        EXPECT_EQ(s.m_fr[i], 0x200u + (i ^ 1)) << i;
        EXPECT_EQ(s.m_xf[i], 0x100u + (i ^ 1)) << i;
    }
    EXPECT_EQ(s.m_fpu_pr, 1);
    rig.step(); // FRCHG under PR = 1 moves whole pairs, still swapped
    EXPECT_EQ(s.m_fr[0], 0x101u);
    EXPECT_EQ(s.m_xf[0], 0x201u);
    EXPECT_EQ(s.m_fpscr & 0x00200000, 0u);
    rig.step();
    EXPECT_EQ(s.m_fr[0], 0x201u);
    EXPECT_EQ(s.m_fpscr & 0x00200000, 0x00200000u);
}

TEST_F(sh4, SrWithTheSameBankMovesNothing)
{
    // With the debugger flag on, an SR write also copies the live R0 to R7 into the selected
    // bank's slots, which the loop below checks.
    rig.machine().machine().debug_flags |= DEBUG_FLAG_ENABLED;
    code({0x410e, 0x420e}); // LDC R1,SR; LDC R2,SR
    for (int i = 0; i < 8; ++i)
    {
        s.r[i] = 0x10 + i;
        s.m_rbnk[0][i] = 0xa0 + i;
        s.m_rbnk[1][i] = 0xb0 + i;
    }
    s.r[1] = 0x000000f0; // RB 0, as now
    s.r[2] = 0x200000f0; // RB 1
    rig.step();
    EXPECT_EQ(s.r[0], 0x10u);
    EXPECT_EQ(s.m_rbnk[1][0], 0xb0u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.m_rbnk[0][i], s.r[i]) << "the debugger's copy of the selected bank";
    rig.step();
    // Now RB changes, so bank 1 becomes live and R0 reads 0xb0. The old registers go to bank 0,
    // where slot 2 holds R2's value, 0x200000f0.
    EXPECT_EQ(s.r[0], 0xb0u);
    EXPECT_EQ(s.m_rbnk[0][2], 0x200000f0u);
    rig.machine().machine().debug_flags &= ~DEBUG_FLAG_ENABLED;
}

TEST_F(sh4, EntryFromBankOneLeavesRegisters)
{
    code({0x0009});
    for (int i = 0; i < 8; ++i)
    {
        s.r[i] = 0x10 + i;
        s.m_rbnk[0][i] = 0xa0 + i;
    }
    // SR is assigned directly, which selects bank 1 without moving registers. Entry sets RB again,
    // finds it unchanged, and so must not exchange anything.
    s.sr = sh_sr::RB | sh_sr::MD;
    cpu.sh4_exception_request(EXC_IRL_LEVEL_0);
    rig.step();
    EXPECT_EQ(s.pc, HANDLER);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(s.r[i], 0x10u + i);
        EXPECT_EQ(s.m_rbnk[0][i], 0xa0u + i);
    }
}

// --- the interrupt controller ---

TEST_F(sh4, ALevelEqualToImaskWaitsAndOneAboveIsTaken)
{
    code({0x0009, 0x0009});
    s.sr = 13 << 4;
    // Encoded level n has priority 15 - n, so offset 2 gives 13, equal to the mask. A request
    // needs a strictly higher level to be taken.
    cpu.sh4_exception_request(EXC_IRL_LEVEL_0 + 2); // level 13
    EXPECT_EQ(s.m_test_irq, 0u);
    rig.step();
    EXPECT_EQ(s.pc, CODE + 2);
    // This goes through the debugger's SR entry rather than the field, so the mask is
    // re-evaluated. Level 13 now beats 12, and the event code is 0x200 + 2 * 0x20 = 0x240.
    rig.cpu().set_state_int(2, 12 << 4);
    EXPECT_EQ(s.pc, HANDLER) << "the SR write takes the request at once";
    EXPECT_EQ(onchip(INTEVT), 0x240u);
    EXPECT_EQ(s.m_ssr, 12u << 4);
    EXPECT_EQ(s.sr & (sh_sr::MD | sh_sr::RB | sh_sr::BL), sh_sr::MD | sh_sr::RB | sh_sr::BL);
}

TEST_F(sh4, ARequestUnderBlIsTakenAfterRte)
{
    // RTE with SSR = 0 returns to SPC; its slot runs first.
    code({0x002b, 0xe105, 0x0009});
    s.sr = sh_sr::BL | sh_sr::MD;
    s.m_ssr = 0;
    s.m_spc = CODE + 4;
    cpu.sh4_exception_request(EXC_IRL_LEVEL_0);
    EXPECT_EQ(s.m_test_irq, 0u);
    rig.step(); // RTE
    EXPECT_EQ(s.m_test_irq, 1u);
    EXPECT_EQ(s.pc, CODE + 2);
    // The interrupt waits for the delay slot, so SPC holds the branch target CODE + 4. Taken one
    // step earlier it would have lost the pending return.
    rig.step(); // slot, then the interrupt
    EXPECT_EQ(s.m_spc, CODE + 4);
    EXPECT_EQ(s.pc, HANDLER);
}

TEST_F(sh4, NmiUnderBlOnlyWithIcrBit9)
{
    for (u32 nmib : {0u, 1u})
    {
        SCOPED_TRACE(nmib);
        // The mask is 15 in both passes, so only BL and ICR bit 9 decide whether the NMI gets
        // through.
        code({0x0009, 0x0009}, sh_sr::BL | sh_sr::MD | 0xf0);
        onchip(ICR) = nmib << 9;
        cpu.sh4_exception_request(EXC_NMI);
        rig.step();
        EXPECT_EQ(s.pc, nmib ? HANDLER : CODE + 2);
        if (nmib)
        {
            EXPECT_EQ(onchip(ICR) & 0x200, 0u);
            EXPECT_EQ(onchip(INTEVT), 0x1c0u);
            EXPECT_EQ(cpu.exception_requesting(EXC_NMI), 0u);
        }
        // In the first pass the NMI was not taken and is still pending, so it is withdrawn before
        // the second.
        cpu.sh4_exception_unrequest(EXC_NMI);
    }
}

TEST_F(sh4, EqualLevelsGoToTheLowerIndexAndTheNmiOutranksAll)
{
    code({0x0009, 0x0009, 0x0009});
    cpu.sh4_handler_ipra_w(0x5500, 0xffff); // TMU0 and TMU1 at level 5
    EXPECT_EQ(level(EXC_TMU0_UNDERFLOW), 5u);
    EXPECT_EQ(level(EXC_TMU1_UNDERFLOW), 5u);
    // TMU1 is requested first, so the result below can't come from order of arrival.
    cpu.sh4_exception_request(EXC_TMU1_UNDERFLOW);
    cpu.sh4_exception_request(EXC_TMU0_UNDERFLOW);
    rig.step();
    EXPECT_EQ(onchip(INTEVT), 0x400u);
    EXPECT_EQ(cpu.exception_requesting(EXC_TMU0_UNDERFLOW), 1u) << "a timer request stays until its flag clears";

    cpu.sh4_exception_unrequest(EXC_TMU0_UNDERFLOW);
    cpu.sh4_exception_unrequest(EXC_TMU1_UNDERFLOW);
    // The entry above left BL set; starting again with SR = 0 lets the next request be taken.
    code({0x0009});
    cpu.sh4_exception_request(EXC_IRL_LEVEL_0); // level 15
    cpu.sh4_exception_request(EXC_NMI);
    rig.step();
    EXPECT_EQ(onchip(INTEVT), 0x1c0u);
    EXPECT_EQ(cpu.exception_requesting(EXC_NMI), 0u);
}

TEST_F(sh4, DmaEndRequestsClearWhenTaken)
{
    code({0x0009});
    // Only the level byte is replaced, so the rest of the priority word keeps its default.
    cpu.set_exception_priority(EXC_DMTE0, (cpu.exception_priority(EXC_DMTE0) & ~0xff00u) | (9 << 8));
    cpu.sh4_exception_request(EXC_DMTE0);
    rig.step();
    EXPECT_EQ(onchip(INTEVT), 0x640u);
    EXPECT_EQ(cpu.exception_requesting(EXC_DMTE0), 0u);
    EXPECT_EQ(s.m_pending_irq, 0u);
}

TEST_F(sh4, NmiEdgesAndTheLevelBit)
{
    struct edge
    {
        int state;
        bool requests;
        u32 icr15;
    };
    // ICR bit 8 clear: 0 -> 1 requests, 1 -> 0 does not, 0 -> 2 only shows in bit 15.
    static edge const edges[] = {{1, true, 0x8000}, {0, false, 0}, {2, false, 0x8000}};
    // BL holds the requests back, so the flag can be read before anything takes it. The passes
    // share one line, so each edge starts from the state the one before left.
    code({0x0009}, sh_sr::BL | 0xf0);
    for (edge const &e : edges)
    {
        SCOPED_TRACE(e.state);
        rig.set_input(INPUT_LINE_NMI, e.state);
        EXPECT_EQ(cpu.exception_requesting(EXC_NMI), e.requests ? 1u : 0u);
        EXPECT_EQ(onchip(ICR) & 0x8000, e.icr15);
        cpu.sh4_exception_unrequest(EXC_NMI);
    }
}

TEST_F(sh4, EncodedIrlLevels)
{
    struct encoded
    {
        int irln;
        int index;
        u32 intevt;
    };
    static encoded const levels[] = {{0, EXC_IRL_LEVEL_0, 0x200}, {14, EXC_IRL_LEVEL_14, 0x3c0}, {15, -1, 0}};
    for (encoded const &e : levels)
    {
        SCOPED_TRACE(e.irln);
        code({LOOP[0], LOOP[1]});
        // The event code of an earlier pass would still be there, and for input 15, which requests
        // nothing, the word must stay 0.
        onchip(INTEVT) = 0;
        cpu.sh4_set_irln_input(e.irln);
        rig.machine().run_until(rig.machine().machine().scheduler().time() + attotime::from_usec(20));
        for (int i = EXC_IRL_LEVEL_0; i <= EXC_IRL_LEVEL_14; ++i)
            EXPECT_EQ(cpu.exception_requesting(i), i == e.index ? 1u : 0u) << i;
        EXPECT_EQ(onchip(INTEVT), e.intevt);
        if (e.index >= 0)
        {
            // The handler is a two-instruction loop, so PC may stand at HANDLER or HANDLER + 2
            // when the run ends; the mask accepts both.
            EXPECT_EQ(s.pc & ~3u, HANDLER);
        }
        cpu.sh4_set_irln_input(15);
        rig.machine().run_until(rig.machine().machine().scheduler().time() + attotime::from_usec(20));
    }
}

TEST_F(sh4, IpraWriteSetsLevelsAndLogs)
{
    rig.machine().clear_log();
    // The mask admits only the low half, 0x5678, whose four digits become levels 5, 6, 7 and 8.
    // The third digit serves both TMU2 sources.
    cpu.sh4_handler_ipra_w(0x12345678, 0x0000ffff);
    EXPECT_EQ(level(EXC_TMU0_UNDERFLOW), 5u);
    EXPECT_EQ(level(EXC_TMU1_UNDERFLOW), 6u);
    EXPECT_EQ(level(EXC_TMU2_UNDERFLOW), 7u);
    EXPECT_EQ(level(EXC_TMU2_INPUT_CAPTURE), 7u);
    EXPECT_EQ(level(EXC_RTC_CARRY), 8u);
    ASSERT_FALSE(rig.machine().log().empty());
    EXPECT_EQ(rig.machine().log().back(), "[:maincpu] setting priorities TMU0 5 TMU1 6 TMU2 7 RTC 8\n");
}

TEST(Sh4Priorities, DefaultWordsAndCodes)
{
    sh_rig rig(SH4BE);
    sh34_base_device &cpu = rig.cpu();
    EXPECT_EQ(cpu.exception_priority(EXC_NMI), 0x010f10e8u);
    EXPECT_EQ(cpu.exception_priority(EXC_POWER_ON_RESET), 0x030e00ffu);
    for (int i = EXC_IRL_LEVEL_0; i <= EXC_IRL_LEVEL_14; ++i)
        EXPECT_EQ(cpu.exception_priority(i), (13u << 16) | (u32(15 - (i - 24)) << 8) | u32(255 - i));
    static u32 const pin_levels[] = {13, 10, 7, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cpu.exception_priority(EXC_IRL_PIN_0 + i), (13u << 16) | (pin_levels[i] << 8) | u32(255 - 39 - i));
    // The level byte is 0 by default, so this source can't pass even a mask of 0 until a level is
    // set.
    EXPECT_EQ(cpu.exception_priority(EXC_REFRESH_OVERFLOW), (13u << 16) | u32(255 - 73));
    EXPECT_EQ(sh3_intevt2_exception_codes[EXC_HUDI], -1);
    EXPECT_EQ(sh3_intevt2_exception_codes[EXC_DMTE3], 0x860);
    EXPECT_EQ(exception_codes[EXC_SCIF_TRANSMIT], 0x760u);
}

// --- the SH-3 ---

struct sh3 : sh4
{
    sh3() : sh4(SH3BE) {}
    u32 upper(u32 address) { return cpu.sh3_upper()[(address - 0xffffd000) / 4]; }
};

TEST_F(sh3, AHeldLineIsTakenWithTheSh3EventCodes)
{
    code({LOOP[0], LOOP[1]});
    // HOLD_LINE means the line drops by itself when the interrupt is taken, so both the line and
    // its request must be clear afterwards. Pin 2 has level 7, which gives INTEVT (31 - 7) * 0x20
    // = 0x300.
    cpu.set_input_line(2, HOLD_LINE);
    rig.machine().run_until(rig.machine().machine().scheduler().time() + attotime::from_usec(20));
    EXPECT_EQ(cpu.sh3_lower()[0], 0x640u);          // INTEVT2
    EXPECT_EQ(upper(0xffffffd4), 0x300u);           // EXPEVT
    EXPECT_EQ(upper(0xffffffd8), (31u - 7) * 0x20); // INTEVT by the level
    EXPECT_EQ(cpu.input_line_state(2), CLEAR_LINE);
    EXPECT_EQ(cpu.exception_requesting(EXC_IRL_PIN_2), 0u);
    EXPECT_EQ(s.pc & ~3u, HANDLER);
    EXPECT_EQ(s.sr & (sh_sr::MD | sh_sr::RB | sh_sr::BL), sh_sr::MD | sh_sr::RB | sh_sr::BL);
}

TEST_F(sh3, LineFourIsNeverTaken)
{
    code({0x0009, 0x0009});
    // The line raises the request flag, but its source has level 0, which is not above a mask of
    // 0. Both NOPs therefore run.
    rig.set_input(4, ASSERT_LINE);
    EXPECT_EQ(cpu.exception_requesting(EXC_HUDI), 1u);
    EXPECT_EQ(s.m_test_irq, 0u);
    rig.step(2);
    EXPECT_EQ(s.pc, CODE + 4);
}

struct clock_case
{
    int mode;
    int bus, peripheral;
};

TEST(Sh4Clocks, ModeTable)
{
    // The clock is 102.4 MHz. Mode 1 divides it by 6 for both buses, and 17,066,666.67 is cut to
    // 17,066,666; mode 4 divides by 2 and by 4.
    static clock_case const cases[] = {{0, 25'600'000, 25'600'000}, {1, 17'066'666, 17'066'666},
                                       {2, 34'133'333, 17'066'666}, {3, 34'133'333, 17'066'666},
                                       {4, 51'200'000, 25'600'000}, {5, 51'200'000, 25'600'000}};
    for (clock_case const &c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The hook is static and is used while a rig is being built, so it must be set before the
        // constructor and cleared after it, or the next rig would get the same settings.
        zelk::test::sh_rig_state::s_configure_cpu = [&c](sh34_base_device &cpu)
        {
            cpu.set_mode_pins({c.mode & 1, (c.mode >> 1) & 1, (c.mode >> 2) & 1, 0, 0, 0, 0, 0, 0});
            cpu.set_clock_setting(102'400'000);
        };
        sh_rig rig(SH3BE);
        zelk::test::sh_rig_state::s_configure_cpu = nullptr;
        EXPECT_EQ(rig.cpu().bus_clock_hz(), c.bus);
        EXPECT_EQ(rig.cpu().peripheral_clock_hz(), c.peripheral);
    }
    sh_rig rig(SH4BE);
    EXPECT_EQ(rig.cpu().bus_clock_hz(), 100'000'000);
    EXPECT_EQ(rig.cpu().peripheral_clock_hz(), 50'000'000);
    for (int mode : {6, 7})
    {
        zelk::test::sh_rig_state::s_configure_cpu = [mode](sh34_base_device &cpu)
        {
            cpu.set_mode_pins({mode & 1, (mode >> 1) & 1, (mode >> 2) & 1, 0, 0, 0, 0, 0, 0});
            cpu.set_clock_setting(102'400'000);
        };
        // Start is held back so that the error comes from start() inside the try block, not from
        // the constructor outside it.
        sh_rig unstarted(SH3BE, {}, false);
        zelk::test::sh_rig_state::s_configure_cpu = nullptr;
        try
        {
            unstarted.start();
            ADD_FAILURE() << "mode " << mode << " started";
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(std::string(error.what()),
                      "sh4_parse_configuration: mode " + std::to_string(mode) + " has no clock dividers\n");
        }
    }
}

} // anonymous namespace
