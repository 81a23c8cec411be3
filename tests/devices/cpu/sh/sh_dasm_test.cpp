// The SH disassembler: exact texts and result words, every opcode in both modes, the data-buffer
// entry, and a comparison with binutils' objdump over all 65,536 opcodes.
#include "devices/cpu/sh/sh_dasm.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

// Checks the SH disassembler's text and result word in its two modes, base and SH-4. A table of
// rows fixes exact answers for chosen opcodes, and a sweep over the 65,536 opcodes checks the form
// of the answer. A small data buffer shows that disassemble() fetches in the buffer's byte order
// and then agrees with dasm_one(). Last, the full listing is written to a file and a script
// compares it with objdump's, where the number of differences in each class must match exactly.
struct dasm_row
{
    bool sh34;
    u32 pc;
    u16 opcode;
    char const *text;
    u32 result;
};

// Builds a new disassembler for each call, so no answer can depend on an earlier opcode. The
// result word is handed back only when the caller asks for it.
std::string text_of(bool sh34, u32 pc, u16 opcode, u32 *result = nullptr)
{
    sh_disassembler d(sh34);
    std::ostringstream s;
    u32 const r = d.dasm_one(s, pc, opcode);
    if (result)
        *result = r;
    return s.str();
}

// The low half is the length, two bytes. In the rows below, further bits mark the kind of
// instruction: 0x40000000 on returns, 0x20000000 on calls and TRAPA, 0x10000000 on conditional
// branches, and 0x04000000 on those of them that have a delay slot. BRA, BRAF and JMP stay plain.
constexpr u32 PLAIN = 0x80000002;

// Branch targets count from pc + 4 and wrap at 32 bits: BFS at 0x100 with displacement -128 gives
// 0x104 - 0x100 = 4, and BSR at 0xfffffffe gives 2. MOV.L and MOVA first round pc + 4 down to a
// multiple of four, so 0x1002 gives 0x1004 and a displacement of 4 reaches 0x1008; MOV.W does not
// round.
dasm_row const ROWS[] = {
    {true, 0, 0x0009, "NOP", PLAIN},
    {true, 0, 0x000b, "RTS", 0xc4000002},
    {false, 0, 0x002b, "RTE", 0xc4000002},
    {true, 0, 0x4f0b, "JSR     R15", 0xa4000002},
    {false, 0, 0x4f0b, "JSR     R15", 0xa4000002},
    {true, 0, 0xc3ff, "TRAPA   #$FF", 0xa0000002},
    {true, 0x100, 0x8f80, "BFS     $00000004", 0x94000002},
    {true, 0x100, 0x8d01, "BTS     $00000106", 0x94000002},
    {true, 0, 0xa800, "BRA     $FFFFF004", PLAIN},
    {true, 0x2000, 0x8bfe, "BF      $00002000", 0x90000002},
    {true, 0x2000, 0x8901, "BT      $00002006", 0x90000002},
    {true, 0xfffffffe, 0xb000, "BSR     $00000002", 0xa4000002},
    {true, 0, 0x0103, "BSRF    R1", 0xa4000002},
    {false, 0, 0x0103, "BSRF    R1", 0xa4000002},
    {true, 0, 0x0123, "BRAF    R1", PLAIN},
    {true, 0, 0x412b, "JMP     R1", PLAIN},
    {true, 0x1002, 0xd101, "MOV.L   @($0004,PC),R1 [00001008]", PLAIN},
    {true, 0x1002, 0x9001, "MOV.W   @($0002,PC),R0 [00001008]", PLAIN},
    {true, 0x1002, 0xc700, "MOVA    @($0000,PC),R0 [00001004]", PLAIN},
    {true, 0, 0xe1ff, "MOV     #$FF,R1", PLAIN},
    {true, 0, 0x1234, "MOV.L   R3,@($10,R2)", PLAIN},
    {true, 0, 0x012f, "MAC.L   @R2+,@R1+", PLAIN},
    {true, 0, 0x402f, "MAC.W   @R2+,@R0+", PLAIN},
    {false, 0, 0x0543, "BSRF    R5", 0xa4000002},
    {true, 0, 0x0543, "??????  $0543", PLAIN},
    {true, 0, 0x0583, "PREF    @R5", PLAIN},
    {true, 0, 0x05a2, "STC     R2_BANK,R5", PLAIN},
    {true, 0, 0x0012, "STC     GBR,R0", PLAIN},
    {false, 0, 0x0012, "STC     GBR,R0", PLAIN},
    {false, 0, 0xf00c, "unknown $F00C", PLAIN},
    {true, 0, 0xf00c, "FMOV.S  FR0, FR0", PLAIN},
    {true, 0, 0xf6ed, "FIPR    FV8, FV4", PLAIN},
    {true, 0, 0xf5fd, "FTRV    XMTRX, FV4", PLAIN},
    {true, 0, 0xf2fd, "FSCA   FPUL, FR2", PLAIN},
    {true, 0, 0xf3fd, "FSCHG", PLAIN},
    {true, 0, 0xfbfd, "FRCHG", PLAIN},
    {true, 0, 0xf7fd, "Funknown $F7FD", PLAIN},
    {true, 0, 0xf12e, "FMAC    FR0, FR2,FR1", PLAIN},
    {true, 0, 0xf104, "FCMP/EQ    FR0, FR1", PLAIN},
    {true, 0, 0xf1ad, "FCNVSD  FPUL, DR1", PLAIN},
    {true, 0, 0x8200, "invalid $8200", PLAIN},
    {true, 0, 0x3551, "??????  R5,R5", PLAIN},
    {true, 0, 0x2123, "??????  $2123", PLAIN},
    {true, 0, 0x40a0, "SHAL    R0", PLAIN},
    {true, 0, 0x00c8, "CLRS", PLAIN},
    {true, 0, 0x007a, "STC     DBR,R0", PLAIN},
    {true, 0, 0x4fb7, "LDC.L   @R15+,R3_BANK", PLAIN},
    {true, 0, 0x4e3a, "??????  $4E3A", PLAIN},
    {true, 0, 0x0fc3, "MOVCA.L R0,@R15", PLAIN},
    {true, 0, 0xc5ff, "MOV.W   @($01FE,GBR),R0", PLAIN},
    // the FPU's system registers: by name on the SH-4, never as the PR or MACL form in base mode
    {true, 0, 0x436a, "LDS     R3,FPSCR", PLAIN},
    {false, 0, 0x436a, "??????  $436A", PLAIN},
    {false, 0, 0x435a, "??????  $435A", PLAIN},
    {false, 0, 0x4366, "??????  $4366", PLAIN},
    {false, 0, 0x4352, "??????  $4352", PLAIN},
    {false, 0, 0x036a, "??????  $036A", PLAIN},
    {false, 0, 0x432a, "LDS     R3,PR", PLAIN},
};

TEST(ShDasm, TableOfTextsAndResultWords)
{
    for (auto const &row : ROWS)
    {
        u32 result = 0;
        EXPECT_EQ(text_of(row.sh34, row.pc, row.opcode, &result), row.text)
            << std::hex << row.opcode << (row.sh34 ? " sh34" : " base");
        EXPECT_EQ(result, row.result) << std::hex << row.opcode;
    }
}

TEST(ShDasm, EveryOpcodeGivesOneLineInBothModes)
{
    for (bool sh34 : {false, true})
        for (u32 op = 0; op < 0x10000; ++op)
        {
            u32 result = 0;
            // A pc this close to the top of the address space makes forward branch targets wrap.
            std::string const t = text_of(sh34, 0xfffffff0, u16(op), &result);
            ASSERT_FALSE(t.empty()) << std::hex << op;
            ASSERT_EQ(t.find('\n'), std::string::npos) << std::hex << op;
            // Bits 16 to 30 differ with the kind of instruction, so the mask leaves them out; bit
            // 31 and the length of two are the same for each opcode.
            ASSERT_EQ(result & 0x8000ffff, 0x80000002u) << std::hex << op;
        }
}

// Holds two opcodes as raw bytes and repeats them each four bytes. r16() puts the bytes together
// in the chosen order; the wider reads return 0 because an SH opcode needs only 16 bits.
struct bytes_buffer : util::disasm_interface::data_buffer
{
    u8 bytes[4];
    bool big;
    u8 r8(offs_t pc) const override { return bytes[pc & 3]; }
    u16 r16(offs_t pc) const override
    {
        u16 const a = bytes[pc & 3], b = bytes[(pc + 1) & 3];
        return big ? u16(a << 8 | b) : u16(b << 8 | a);
    }
    u32 r32(offs_t) const override { return 0; }
    u64 r64(offs_t) const override { return 0; }
};

TEST(ShDasm, DisassembleReadsTheOpcodeInTheBuffersByteOrder)
{
    sh_disassembler d(true);
    for (bool big : {true, false})
    {
        bytes_buffer buf;
        buf.big = big;
        // 0x4F0B then 0xD101, stored in the buffer's order.
        u16 const ops[2] = {0x4f0b, 0xd101};
        for (int i = 0; i < 2; ++i)
        {
            // The high byte goes first in a big-endian buffer and second in a little-endian one:
            // 0x4F0B is stored as 4F 0B or as 0B 4F.
            buf.bytes[2 * i + (big ? 0 : 1)] = u8(ops[i] >> 8);
            buf.bytes[2 * i + (big ? 1 : 0)] = u8(ops[i]);
        }
        for (u32 pc : {0u, 2u})
        {
            std::ostringstream a, b;
            u32 const ra = d.disassemble(a, pc, buf, buf);
            u32 const rb = d.dasm_one(b, pc, ops[pc / 2]);
            EXPECT_EQ(a.str(), b.str());
            EXPECT_EQ(ra, rb);
        }
    }
    EXPECT_EQ(d.opcode_alignment(), 2u);
}

// objdump judges every opcode; the differences left are the reviewed classes, counted exactly:
// (a) encodings differing from a defined one only in ignored bits, (b) LDC/LDC.L to SGR, which
// these tables leave undefined, (c) FCNVSD/FCNVDS with an odd register.
class ShDasmObjdump : public zelk::test::TempDirTest
{
};

TEST_F(ShDasmObjdump, AllOpcodesAgreeWithBinutilsButTheReviewedClasses)
{
    ZELK_REQUIRE_TOOL("sh4-linux-gnu-objdump");
    ZELK_REQUIRE_TOOL("python3");
    std::string bin(0x20000, '\0');
    for (u32 op = 0; op < 0x10000; ++op)
    {
        // High byte first, to match the -EB given to objdump.
        bin[2 * op] = char(op >> 8);
        bin[2 * op + 1] = char(op);
    }
    zelk::test::write_file(tmp("ops.bin"), bin);
    struct mode
    {
        bool sh34;
        char const *machine;
        char const *expected;
    };
    // The counts are exact, so a change that removes a difference fails here just as one that adds
    // one does. In SH-4 mode b is 32, two forms for each of 16 registers, and c is 16, two
    // instructions for each of eight odd registers. "other 0" means that nothing falls outside the
    // three classes.
    for (mode const &m :
         {mode{false, "sh2", "a 2632\nb 0\nc 0\nother 0\n"}, mode{true, "sh4", "a 1621\nb 32\nc 16\nother 0\n"}})
    {
        std::string ours;
        // Line n belongs to opcode n, which holds only while no text contains a line break. The pc
        // starts at the address given to objdump as --adjust-vma, so that PC-relative targets
        // agree.
        for (u32 op = 0; op < 0x10000; ++op)
            ours += text_of(m.sh34, 0x0c000000 + 2 * op, u16(op)) + "\n";
        zelk::test::write_file(tmp("ours.txt"), ours);
        auto const dump = zelk::test::run_command(
            std::string("sh4-linux-gnu-objdump -D -b binary -EB -m ") + m.machine + " --adjust-vma=0x0C000000 " +
            zelk::test::shell_quote(tmp("ops.bin")) + " > " + zelk::test::shell_quote(tmp("theirs.txt")));
        ASSERT_EQ(dump.status, 0);
        auto const verdict = zelk::test::run_command(
            std::string(ZELK_PYTHON3) + " " +
            zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/devices/cpu/sh/dasm_judge.py") + " " +
            zelk::test::shell_quote(tmp("ours.txt")) + " " + zelk::test::shell_quote(tmp("theirs.txt")));
        // A script that failed to run is caught here, before its output is taken as a verdict.
        ASSERT_EQ(verdict.status, 0);
        EXPECT_EQ(verdict.out, m.expected) << m.machine;
    }
}

} // namespace
