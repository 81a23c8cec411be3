// The SH-3 register windows through the program space, so the lane masks are the bus's: effects,
// every log line exact, and the fatal texts of unused lanes raised after the valid lanes; the
// debugger's accesses of those lanes logged instead.
#include "tests/support/sh/shrig.h"

#include "emu/debug/express.h"
#include "emu/machine.h"

#include "tests/support/fataltext.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <functional>

using zelk::test::fatal_text;
using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

constexpr u32 CODE = SH_RIG_RAM + 0x1000;
// Start of the log lines that name the program counter. It holds only while the processor stays at
// CODE; lines logged without the counter are spelled out in full.
std::string const P = "[:maincpu] ':maincpu' (0c001000): ";

// Each test gets its own rig with the processor parked at CODE, so registers and log lines do not
// carry over from one test to the next.
struct ShSh3Registers : ::testing::Test
{
    ShSh3Registers()
    {
        // 0xaffe is a branch to itself and 0x0009 a no-op in its delay slot, so the program never
        // leaves CODE and touches no register under test.
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        // Drops whatever the set-up logged, because the tests compare the whole log.
        rig.machine().clear_log();
    }
    // Has to be declared before cpu, whose initializer calls rig.cpu(): members are initialised in
    // the order of their declaration.
    sh_rig rig{SH3BE};
    sh34_base_device &cpu = rig.cpu();
    address_space &space() { return rig.program(); }
    // The far side of the parallel ports. In the tests port A is at 0x80, B at 0x88, C at 0x90, D
    // at 0x98 and J at 0xc0.
    address_space &io() { return *cpu.space_ptr(2); }

    // One access and all it must cause: the exact log in order, the fatal text, the value read
    // and, where given, a condition on the device afterwards.
    struct row
    {
        char const *what;
        std::function<u32(address_space &)> access;
        std::vector<std::string> log;
        char const *fatal; // nullptr: none
        u32 result = 0;    // reads
        std::function<bool(sh34_base_device &)> effect = {};
    };
    // Runs one row and compares everything even after a fatal error. The effect is what proves
    // that the valid lanes were handled before the error was raised.
    void check(row const &r)
    {
        rig.machine().clear_log();
        std::string fatal;
        // Stays 0 when the access throws, so a row that expects a fatal text leaves its result at
        // 0.
        u32 result = 0;
        try
        {
            result = r.access(space());
        }
        catch (emu_fatalerror const &e)
        {
            fatal = e.what();
        }
        EXPECT_EQ(fatal, r.fatal ? r.fatal : "") << r.what;
        EXPECT_EQ(rig.machine().log(), r.log) << r.what;
        EXPECT_EQ(result, r.result) << r.what;
        if (r.effect)
        {
            EXPECT_TRUE(r.effect(cpu)) << r.what;
        }
    }
};

// Takes bits 15 to 8 of the packed priority word: 0x000d04d8 gives level 4.
u32 level(sh34_base_device &cpu, int i)
{
    return (cpu.exception_priority(i) >> 8) & 0xff;
}

// The rows run in order on one machine, so what a row writes is still there for the rows after it.
// Adding or moving a row can change what later ones read.
TEST_F(ShSh3Registers, TableOfAccesses)
{
    // Gives ports A and B distinct values for the port rows to find in their lanes.
    io().write_qword(0x80, 0x5a);
    io().write_qword(0x88, 0x77);
    std::vector<row> const rows = {
        {"32-bit write of TOCR/TSTR",
         [](address_space &s)
         {
             // TOCR is the top byte and TSTR bits 15 to 8, so both receive 1. The full mask also
             // covers the two unused lanes, which raises the error after both are stored.
             s.write_dword(0xfffffe90, 0x01000100);
             return 0u;
         },
         {P + "TMU internal write to fffffe90 = 01000100 & ffffffff (SH3_TOCR_TSTR_ADDR)\n"},
         "SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n",
         0,
         [](sh34_base_device &c) { return c.sh4_handle_tocr_addr_r(0) == 1 && c.sh4_handle_tstr_addr_r(0) == 1; }},
        {"byte TOCR",
         [](address_space &s)
         {
             // On this big-endian bus the byte at the word's own address travels in bits 31 to 24,
             // hence the logged 02000000 and mask ff000000.
             s.write_byte(0xfffffe90, 0x02);
             return 0u;
         },
         {P + "TMU internal write to fffffe90 = 02000000 & ff000000 (SH3_TOCR_TSTR_ADDR)\n"},
         nullptr,
         0,
         [](sh34_base_device &c) { return c.sh4_handle_tocr_addr_r(0) == 2; }},
        {"byte TSTR",
         [](address_space &s)
         {
             // Two bytes further on the lane is bits 15 to 8, so TOCR is outside the mask and
             // keeps its value.
             s.write_byte(0xfffffe92, 0x00);
             return 0u;
         },
         {P + "TMU internal write to fffffe90 = 00000000 & 0000ff00 (SH3_TOCR_TSTR_ADDR)\n"},
         nullptr,
         0,
         [](sh34_base_device &c) { return c.sh4_handle_tstr_addr_r(0) == 0; }},
        {"read of TOCR/TSTR's unused lanes",
         [](address_space &s) { return u32(s.read_byte(0xfffffe91)); },
         {},
         "SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n"},
        {"TCR0 in the high half",
         [](address_space &s)
         {
             // Offset 0x9c is the upper half of its word; the 16-bit read uses the same lanes and
             // gets 0x0025 back.
             s.write_word(0xfffffe9c, 0x0025);
             return u32(s.read_word(0xfffffe9c));
         },
         {},
         nullptr,
         0x0025,
         [](sh34_base_device &c) { return c.sh4_handle_tcr0_addr_r(0) == 0x25; }},
        {"32-bit IRR write",
         [](address_space &s)
         {
             // Both registers lie in the mask, so each logs its line before the unused lanes end
             // the access.
             s.write_dword(0x04000004, 0xff00ff00);
             return 0u;
         },
         {P + "unmapped internal write to 04000004 = ff00ff00 & ffffffff (IRR0)\n",
          P + "unmapped internal write to 04000004 = ff00ff00 & ffffffff (IRR1)\n"},
         "':maincpu' (0c001000): unmapped internal write to 04000004 = ff00ff00 & ffffffff (IRR0/1 unused bits)\n"},
        {"16-bit IRR write",
         [](address_space &s)
         {
             // Only IRR0 is logged, since the mask stops at bit 16; the second byte of the
             // halfword is an unused lane and still raises the error.
             s.write_word(0x04000004, 0xff00);
             return 0u;
         },
         {P + "unmapped internal write to 04000004 = ff000000 & ffff0000 (IRR0)\n"},
         "':maincpu' (0c001000): unmapped internal write to 04000004 = ff000000 & ffff0000 (IRR0/1 unused bits)\n"},
        {"32-bit IRR read",
         [](address_space &s) { return s.read_dword(0x04000004); },
         {P + "unmapped internal read from 04000004 mask ffffffff (IRR0)\n"},
         nullptr,
         0xff00ff00},
        {"IRR read of an unused lane",
         [](address_space &s) { return u32(s.read_byte(0x04000005)); },
         {},
         "':maincpu' (0c001000): unmapped internal read from 04000004 mask 00ff0000 (IRR0/1 unused bits)\n"},
        {"IPRC",
         [](address_space &s)
         {
             // The halfword sits in the low lanes of the word at 04000014, which is the address
             // the log shows.
             s.write_word(0x04000016, 0x1234);
             return 0u;
         },
         {P + "INTC internal write to 04000014 = 00001234 & 0000ffff (IPRC)\n"},
         nullptr,
         0,
         [](sh34_base_device &c)
         {
             // The digits of 0x1234 are handed out from the low end: pin 0 gets 4 and pin 3 gets
             // 1. The mask ffff00ff then checks that the rest of the priority word was left alone.
             return level(c, EXC_IRL_PIN_0) == 4 && level(c, EXC_IRL_PIN_1) == 3 && level(c, EXC_IRL_PIN_2) == 2 &&
                    level(c, EXC_IRL_PIN_3) == 1 && (c.exception_priority(EXC_IRL_PIN_0) & 0xffff00ff) == 0x000d00d8;
         }},
        {"IPRC reads as unmapped",
         [](address_space &s) { return s.read_dword(0x04000014); },
         {P + "unmapped internal read from 04000014 mask ffffffff\n"},
         nullptr,
         0},
        {"ICR0 and IPRA",
         [](address_space &s)
         {
             // The upper half goes to ICR0 and the lower to IPRA, each with a log line. IPRA's
             // lowest digit is the RTC level, so 0005 sets that to 5 and the three timers to 0.
             s.write_dword(0xfffffee0, 0xabcd0005);
             return s.read_dword(0xfffffee0);
         },
         {P + "INTC internal write to fffffee0 = abcd0005 & ffffffff (SH3_ICR0_IPRA_ADDR - ICR0)\n",
          P + "INTC internal write to fffffee0 = abcd0005 & ffffffff (SH3_ICR0_IPRA_ADDR - IPRA)\n",
          "[:maincpu] setting priorities TMU0 0 TMU1 0 TMU2 0 RTC 5\n",
          P + "INTC internal read from fffffee0 mask ffffffff (SH3_ICR0_IPRA_ADDR - abcd0005)\n"},
         nullptr,
         0xabcd0005,
         [](sh34_base_device &c) { return level(c, EXC_RTC_ALARM) == 5; }},
        {"port A alone on a 32-bit read",
         [](address_space &s) { return s.read_dword(0x04000120); },
         {},
         nullptr,
         0x5a000000},
        {"port B on the low lanes", [](address_space &s) { return u32(s.read_word(0x04000122)); }, {}, nullptr, 0x7700},
        {"SCPDR",
         [](address_space &s) { return u32(s.read_word(0x04000136)); },
         {P + "unmapped internal read from 04000134 mask 0000ffff (SCPDR)\n"},
         nullptr,
         0},
        {"above the lower store",
         [](address_space &s)
         {
             // Nothing is kept at this address: the write is only logged and the read gives 0.
             s.write_dword(0x04004000, 1);
             return s.read_dword(0x04004000);
         },
         {P + "unmapped internal write to 04004000 = 00000001 & ffffffff\n",
          P + "unmapped internal read from 04004000 mask ffffffff\n"},
         nullptr,
         0},
        {"unlisted upper word",
         [](address_space &s)
         {
             // An unlisted upper word does keep its value, unlike the lower one in the next row,
             // so the read returns 0x1234.
             s.write_dword(0xffffff00, 0x1234);
             return s.read_dword(0xffffff00);
         },
         {P + "unmapped internal write to ffffff00 = 00001234 & ffffffff (unk)\n",
          P + "unmapped internal read from ffffff00 mask ffffffff\n"},
         nullptr,
         0x1234},
        {"unlisted lower word",
         [](address_space &s)
         {
             // The word is stored but reads as 0, so the effect looks into the store itself:
             // offset 0x200 divided by 4 is index 0x80.
             s.write_dword(0x04000200, 0x1234);
             return s.read_dword(0x04000200);
         },
         {P + "unmapped internal write to 04000200 = 00001234 & ffffffff\n",
          P + "unmapped internal read from 04000200 mask ffffffff\n"},
         nullptr,
         0,
         [](sh34_base_device &c) { return c.sh3_lower()[0x80] == 0x1234; }},
        {"0xFFFFFE88", [](address_space &s) { return s.read_dword(0xfffffe88); }, {}, nullptr, 0x84000000},
        {"TRA",
         [](address_space &s) { return s.read_dword(0xffffffd0); },
         {P + "unmapped internal read from ffffffd0 mask ffffffff (SH3 TRA - 00000000)\n"},
         nullptr,
         0},
        {"INTEVT", [](address_space &s) { return s.read_dword(0xffffffd8); }, {}, nullptr, 0},
        {"port control",
         [](address_space &s)
         {
             // Two control registers share this word, so a full-width write logs one line for
             // each.
             s.write_dword(0x04000114, 0);
             return 0u;
         },
         {P + "unmapped internal write to 04000114 = 00000000 & ffffffff (PLCR)\n",
          P + "unmapped internal write to 04000114 = 00000000 & ffffffff (SCPCR)\n"},
         nullptr},
        {"SCIF",
         [](address_space &s)
         {
             // The byte address ends in 2, so the value travels in bits 15 to 8: 0x12 is logged as
             // 00001200 and comes back as 0x12.
             s.write_byte(0x04000152, 0x12);
             return u32(s.read_byte(0x04000152));
         },
         {P + "SCIF internal write to 04000150 = 00001200 & 0000ff00 (SCBRR2 - Bit Rate Register 2)\n",
          P + "SCIF internal read from 04000150 mask 0000ff00 (SCBRR2 - Bit Rate Register 2)\n"},
         nullptr,
         0x12},
        {"SCIF lane without a register", [](address_space &s) { return u32(s.read_byte(0x04000151)); }, {}, nullptr, 0},
    };
    for (row const &r : rows)
        check(r);
}

// The debugger's peeks and pokes ("@", side effects disabled) of every refused lane are logged
// with the fatal text and return, the valid lanes handled; the same access with side effects
// ("!") still stops; and the machine runs on.
TEST_F(ShSh3Registers, DebuggerAccessesOfUnusedLanesGoOn)
{
    symbol_table table(rig.machine().machine(), nullptr, &cpu);
    // Swaps the first "@" for "!". Each expression must contain an "@", as replace() throws when
    // find() comes back empty-handed.
    auto bang = [](std::string text) { return text.replace(text.find('@'), 1, "!"); };
    // The last entry of log must be the refusal itself, because the loop cuts the expected warning
    // out of it.
    struct access
    {
        char const *expression;
        u64 result;
        std::vector<std::string> log;
        std::function<bool(sh34_base_device &)> effect = {};
    };
    std::string const tocr_read = "SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n";
    std::string const irr_read =
        "':maincpu' (0c001000): unmapped internal read from 04000004 mask 00ff0000 (IRR0/1 unused bits)\n";
    // The order matters here too: the plain reads expect the values that the writes before them
    // left. Digits in the expressions are hexadecimal, so 12 means 0x12.
    std::vector<access> const accesses = {
        {"d@fffffe90 = 02000100",
         0x02000100,
         {P + "TMU internal write to fffffe90 = 02000100 & ffffffff (SH3_TOCR_TSTR_ADDR)\n",
          "[:maincpu] SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n"},
         [](sh34_base_device &c) { return c.sh4_handle_tocr_addr_r(0) == 2 && c.sh4_handle_tstr_addr_r(0) == 1; }},
        {"d@fffffe90", 0x02000100, {"[:maincpu] " + tocr_read}},
        {"b@fffffe91", 0, {"[:maincpu] " + tocr_read}},
        {"b@4000005 = 12",
         0x12,
         {"[:maincpu] ':maincpu' (0c001000): unmapped internal write to 04000004 = 00120000 & 00ff0000 (IRR0/1 "
          "unused bits)\n"},
         [](sh34_base_device &c) { return c.sh3_lower()[1] == 0x00120000; }},
        {"b@4000005", 0x12, {"[:maincpu] " + irr_read}},
    };
    for (access const &a : accesses)
    {
        SCOPED_TRACE(a.expression);
        rig.machine().clear_log();
        u64 result = 0;
        // An empty text means that the access returned instead of stopping the machine.
        EXPECT_EQ(fatal_text([&] { result = parsed_expression(table, a.expression).execute(); }), "");
        EXPECT_EQ(result, a.result);
        EXPECT_EQ(rig.machine().log(), a.log);
        if (a.effect)
        {
            EXPECT_TRUE(a.effect(cpu));
        }
        // The flag must be back off after the peek, or later accesses would still be treated as
        // free of side effects.
        EXPECT_FALSE(rig.machine().machine().side_effects_disabled());
        // With side effects the access is still the debugger's: refused with the device's reason.
        std::string const reason = a.log.back().substr(std::string("[:maincpu] ").size());
        // Created only now, so it collects the warnings of the "!" access alone.
        zelk::test::output_capture capture;
        EXPECT_EQ(fatal_text([&] { parsed_expression(table, bang(a.expression)).execute(); }), "");
        EXPECT_EQ(capture.warnings(), "Memory access refused: " + reason);
    }
    // The processor's own accesses of those lanes still stop the machine.
    EXPECT_EQ(fatal_text([&] { space().read_byte(0x04000005); }),
              "':maincpu' (0c001000): unmapped internal read from 04000004 mask 00ff0000 (IRR0/1 unused bits)\n");
    EXPECT_EQ(fatal_text([&] { space().write_byte(0xfffffe91, 1); }),
              "SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n");
    // The processor's loop goes on.
    u64 const before = cpu.total_cycles();
    // Runs about 1000 processor cycles further. The check below asks for just over 500, so the
    // exact point where the run stops does not matter.
    attotime const t = rig.machine().machine().time() + cpu.clocks_to_attotime(cpu.cycles_to_clocks(1000));
    rig.machine().run_until(t);
    EXPECT_GT(cpu.total_cycles(), before + 500);
    // The mask drops the top three address bits, leaving the part to compare with CODE.
    EXPECT_EQ(cpu.pcbase() & 0x1fffffff, CODE);
}

// A 0 bit written to IRR0 withdraws the request of its line and a 1 bit leaves it as it is, so the
// writes go from keeping all four to keeping none.
TEST_F(ShSh3Registers, IrrZeroBitsLowerTheExternalLines)
{
    for (int n = 0; n < 4; ++n)
        rig.set_input(n, ASSERT_LINE);
    space().write_byte(0x04000004, 0x0f);
    for (int n = 0; n < 4; ++n)
        EXPECT_NE(cpu.exception_requesting(EXC_IRL_PIN_0 + n), 0u) << n;
    space().write_byte(0x04000004, 0x0a);
    EXPECT_EQ(cpu.exception_requesting(EXC_IRL_PIN_0), 0u);
    EXPECT_NE(cpu.exception_requesting(EXC_IRL_PIN_1), 0u);
    EXPECT_EQ(cpu.exception_requesting(EXC_IRL_PIN_2), 0u);
    space().write_byte(0x04000004, 0x00);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(cpu.exception_requesting(EXC_IRL_PIN_0 + n), 0u) << n;
}

// Programs channel 0 by its registers, then follows the copied data, the end flag, the interrupt
// request and the cancelling of another channel.
TEST_F(ShSh3Registers, DmaThroughTheLowerWindow)
{
    // Byte i holds i + 1, so the block runs from 01 to 40 and a misplaced or swapped byte would
    // show.
    for (u32 i = 0; i < 64; ++i)
        space().write_byte(SH_RIG_RAM + 0x10000 + i, u8(i + 1));
    space().write_dword(0x04000020, SH_RIG_RAM + 0x10000);
    space().write_dword(0x04000024, SH_RIG_RAM + 0x20000);
    // The count is in units of four bytes here: 16 units cover the 64 bytes.
    space().write_dword(0x04000028, 16);
    // The master enable is set before the channel is started. It occupies the upper half of its
    // word, so 1 reads back as 00010000.
    space().write_word(0x04000060, 1);
    EXPECT_EQ(space().read_dword(0x04000060), 0x00010000u);
    space().write_dword(0x0400002c, 0x5411);
    // The last word is already in place before any machine time has passed: bytes 60 to 63 hold 61
    // to 64, which is 3d3e3f40. Only the completion has to be waited for.
    EXPECT_EQ(space().read_dword(SH_RIG_RAM + 0x2003c), 0x3d3e3f40u);
    attotime t = rig.machine().machine().time();
    // The waits in this test fit 2n + 1 cycles for n units: 33 for the 16 here and 3 for the
    // single one below.
    t += cpu.clocks_to_attotime(cpu.cycles_to_clocks(33));
    rig.machine().run_until(t);
    // Completion adds bit 1 to 0x5411, which gives 0x5413. The count has run down to 0, while both
    // address registers keep their starting values.
    EXPECT_EQ(space().read_dword(0x0400002c), 0x5413u);
    EXPECT_EQ(space().read_dword(0x04000028), 0u);
    EXPECT_EQ(space().read_dword(0x04000020), SH_RIG_RAM + 0x10000);
    EXPECT_EQ(space().read_dword(0x04000024), SH_RIG_RAM + 0x20000);
    // With the interrupt enable the completion is requested; on the SH-3 its level stays 0.
    space().write_dword(0x04000028, 1);
    // 0x5415 is 0x5411 with the interrupt enable, bit 2, and with the end flag from the first
    // transfer written back to 0.
    space().write_dword(0x0400002c, 0x5415);
    t += cpu.clocks_to_attotime(cpu.cycles_to_clocks(3));
    rig.machine().run_until(t);
    EXPECT_NE(cpu.exception_requesting(EXC_DMTE0), 0u);
    EXPECT_EQ(level(cpu, EXC_DMTE0), 0u);

    // A write of only the low lanes of the DMAOR word changes nothing but checks every channel:
    // the active channel 1, not enabled, is cancelled.
    u32 sar = SH_RIG_RAM, dar = SH_RIG_RAM + 0x30000, count = 1;
    // The direct call makes channel 1 active without going through its control register, which
    // this test never writes.
    cpu.sh4_dma_transfer(1, 1, 0x5411, &sar, &dar, &count);
    // The transfers above may have logged lines, and the comparison below expects the cancel
    // message alone.
    rig.machine().clear_log();
    space().write_word(0x04000062, 0xffff);
    EXPECT_EQ(space().read_dword(0x04000060), 0x00010000u);
    EXPECT_EQ(cpu.dma_active(1), 0);
    EXPECT_EQ(rig.machine().log(),
              std::vector<std::string>{"[:maincpu] SH4: DMA 1 cancelled in-flight but all data transferred"});
}

// The reverse of the port reads in the table: a byte written to a port's lane must turn up at that
// port's place in the I/O space.
TEST_F(ShSh3Registers, PortWritesReachTheIoSpace)
{
    space().write_dword(0x04000124, 0x12345678); // C from bits 31-24, D from bits 15-8
    EXPECT_EQ(io().read_qword(0x90), 0x12u);
    EXPECT_EQ(io().read_qword(0x98), 0x56u);
    space().write_byte(0x04000130, 0xab); // J alone
    EXPECT_EQ(io().read_qword(0xc0), 0xabu);
    // The port in the neighbouring lane must stay at 0, since a byte write may not spill into it.
    EXPECT_EQ(io().read_qword(0xc8), 0u);
}

} // namespace
