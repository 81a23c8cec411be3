/*
 * Turns one 16-bit SH instruction word into a line of text and a word of step flags for the
 * debugger. disassemble fetches the word, and dasm_one picks a handler by its top four bits,
 * swapping in SH-3/SH-4 handlers for three groups when the mode flag is set. A handler takes a
 * format string from a constant table or a switch, fills in register names and displacements, and
 * returns step flags, to which dasm_one adds the valid bit and the length. Handlers are static and
 * keep nothing between calls, so the text depends just on the word, its address and the mode.
 */
#include "sh_dasm.h"

#include "lib/util/strformat.h"

#include <cstring>

namespace
{

// The delay slot a handler's step flags carry; dasm_one adds the valid bit and the length.
constexpr u32 DELAY1 = util::disasm_interface::step_over_extra(1);

inline char const *rn(u16 op)
{
    return sh_disassembler::regname[(op >> 8) & 15];
}
// Name from bits 4-7. In 0x6123 this is R2 and rn is R1, so op0110 prints MOV R2,R1.
inline char const *rm(u16 op)
{
    return sh_disassembler::regname[(op >> 4) & 15];
}
// Banked register number, cut to three bits because bit 7 marks the banked form: 1010 in bits 4-7
// gives R2, which callers print as R2_BANK.
inline char const *rb(u16 op)
{
    return sh_disassembler::regname[(op >> 4) & 7];
}

// The zero carries no step flags, yet dasm_one still ORs in the valid bit and length 2, so a
// listing moves past an undefined word as past any other.
u32 undefined(std::ostream &s, u16 op)
{
    util::stream_format(s, "??????  $%04X", op);
    return 0;
}

// Writes a single-register text, or the undefined line when the table cell is empty.
u32 reg_form(std::ostream &s, char const *text, u16 op)
{
    if (!text)
        return undefined(s, op);
    // Texts without an operand, such as RTS, hold no % and go out as they are. The others must
    // hold exactly one %s, filled from bits 8-11.
    if (std::strchr(text, '%'))
        util::stream_format(s, text, rn(op));
    else
        s << text;
    return 0;
}

// pc is the address of the following instruction; targets are pc + 2 + sd * 2 from it.
inline u32 branch_target(u32 pc, s32 sd)
{
    // The unsigned sum wraps, so a negative sd goes backwards. For a word at 0x1000 pc is 0x1002,
    // and sd = -2 gives 0x1004 - 4 = 0x1000, a branch to itself.
    return pc + 2 + u32(sd) * 2;
}

// Rows of group 0000 and 0100 a 4x4 cell table, chosen by bits 0-3 and bits 4-5.
using cell_row = char const *const[4];

// The FPU's system-register forms (FPUL in bits 4-7 = 5, FPSCR = 6) of the STS, LDS and
// their memory rows: never the MACL or PR form their bits 4-5 alias.
bool fpu_register_form(u16 op) noexcept
{
    // Four bits are compared, not two: 0x405A has sel 5, whose low two bits are 1, so a lookup by
    // column alone would print LDS R0,MACL.
    unsigned const sel = (op >> 4) & 15;
    // Group 0000 has such forms at low nibble A, group 0100 at 2 (STS.L), 6 (LDS.L) and A (LDS).
    // Any top nibble but 0 is treated as 0100, so callers must pass words of these two groups.
    bool const row = (op >> 12) == 0x0 ? (op & 15) == 0xa : ((op & 15) == 0x2 || (op & 15) == 0x6 || (op & 15) == 0xa);
    return row && (sel == 5 || sel == 6);
}

} // namespace

// The FPU texts reuse these names behind a letter: F%s with R5 prints FR5 and D%s prints DR5. A
// change of spelling here changes those too.
char const *const sh_disassembler::regname[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                                  "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};

// The second buffer goes unused: an SH word carries its operands in its own 16 bits, so one r16
// read gives the handlers all they need.
u32 sh_disassembler::disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &)
{
    return dasm_one(stream, pc, opcodes.r16(pc));
}

u32 sh_disassembler::dasm_one(std::ostream &stream, offs_t pc, u16 opcode) const
{
    using handler = u32 (*)(std::ostream &, u32, u16);
    static constexpr handler base[16] = {op0000, op0001, op0010, op0011, op0100, op0101, op0110, op0111,
                                         op1000, op1001, op1010, op1011, op1100, op1101, op1110, op1111};
    handler h = base[opcode >> 12];
    if (m_sh34_mode)
    {
        if ((opcode >> 12) == 0x0)
            h = op0000_sh34;
        else if ((opcode >> 12) == 0x4)
            h = op0100_sh34;
        else if ((opcode >> 12) == 0xf)
            h = op1111_sh34;
    }
    // Adding 2 gives handlers the address they count displacements from. The OR puts the valid bit
    // and length 2 over the returned flags, so handlers must leave the low bits 0 or the length
    // would be corrupted.
    return h(stream, u32(pc) + 2, opcode) | 0x80000002;
}

// Forms of group 0000 both modes share: bits 0-3 of 4-7 and 12-15.
static bool op0000_common(std::ostream &s, u16 op)
{
    // A null cell sends the caller on to its own table. The filled forms use bits 4-7 as a whole
    // register number, so they must be taken out before the callers cut those bits down to a
    // column.
    static char const *const texts[16] = {nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "MOV.B   %s,@(R0,%s)",
                                          "MOV.W   %s,@(R0,%s)",
                                          "MOV.L   %s,@(R0,%s)",
                                          "MUL.L   %s,%s",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "MOV.B   @(R0,%s),%s",
                                          "MOV.W   @(R0,%s),%s",
                                          "MOV.L   @(R0,%s),%s",
                                          "MAC.L   @%s+,@%s+"};
    char const *text = texts[op & 15];
    if (!text)
        return false;
    // One argument order serves loads and stores, since bits 4-7 name the source side in both:
    // 0x0126 prints MOV.L R2,@(R0,R1) and 0x012E prints MOV.L @(R0,R2),R1.
    util::stream_format(s, text, rm(op), rn(op));
    return true;
}

// Takes the shared two-register forms first, then a cell by low nibble and bits 4-5. Bits 6-7 play
// no part in that lookup, so 0x0049 prints NOP just as 0x0009 does.
u32 sh_disassembler::op0000(std::ostream &s, u32, u16 op)
{
    if (op0000_common(s, op))
        return 0;
    static cell_row rows[16] = {{},
                                {},
                                {"STC     SR,%s", "STC     GBR,%s", "STC     VBR,%s", nullptr},
                                {"BSRF    %s", nullptr, "BRAF    %s", nullptr},
                                {},
                                {},
                                {},
                                {},
                                {"CLRT", "SETT", "CLRMAC", nullptr},
                                {"NOP", "DIV0U", "MOVT    %s", nullptr},
                                {"STS     MACH,%s", "STS     MACL,%s", "STS     PR,%s", nullptr},
                                {"RTS", "SLEEP", "RTE", nullptr},
                                {},
                                {},
                                {},
                                {}};
    unsigned const row = op & 15, col = (op >> 4) & 3;
    // Has to precede the lookup, which would take 0x006A for column 2 and print STS PR,R0.
    if (fpu_register_form(op))
        return undefined(s, op);
    u32 flags = 0;
    // Columns 0 and 2 are RTS and RTE, which leave the routine after their delay slot; SLEEP in
    // column 1 does not, and column 3 is empty. BRAF in row 3 gets no flags, like BRA and JMP.
    if (row == 0xb && col != 1 && col != 3)
        flags = STEP_OUT | DELAY1;
    else if (row == 0x3 && col == 0)
        flags = STEP_OVER | DELAY1; // BSRF steps over like BSR and JSR
    return reg_form(s, rows[row][col], op) | (rows[row][col] ? flags : 0);
}

// How many of bits 4-7 choose the text depends on the low nibble: two where SH-3/SH-4 adds
// nothing, three or four where its registers and cache instructions need the room.
u32 sh_disassembler::op0000_sh34(std::ostream &s, u32, u16 op)
{
    if (op0000_common(s, op))
        return 0;
    unsigned const sel7 = (op >> 4) & 7, sel15 = (op >> 4) & 15, sel3 = (op >> 4) & 3;
    char const *text = nullptr;
    u32 flags = 0;
    switch (op & 15)
    {
    case 0x2:
        // Bit 7 marks the banked store, leaving bits 4-6 for the register number: 0x03A2 prints
        // STC R2_BANK,R3. With bit 7 clear, the three-bit index below still sees the whole field.
        if (op & 0x80)
        {
            util::stream_format(s, "STC     %s_BANK,%s", rb(op), rn(op));
            return 0;
        }
        {
            static char const *const t[8] = {"STC     SR,%s",  "STC     GBR,%s", "STC     VBR,%s", "STC     SSR,%s",
                                             "STC     SPC,%s", nullptr,          nullptr,          nullptr};
            text = t[sel7];
        }
        break;
    case 0x3:
    {
        // All four bits are needed: cut to three, PREF at 8 would land on BSRF at 0. The R0 of
        // MOVCA.L is fixed text, so reg_form fills in just the address register.
        static char const *const t[16] = {
            "BSRF    %s",  nullptr,       "BRAF    %s",  nullptr,       nullptr,          nullptr, nullptr, nullptr,
            "PREF    @%s", "OCBI    @%s", "OCBP    @%s", "OCBWB   @%s", "MOVCA.L R0,@%s", nullptr, nullptr, nullptr};
        text = t[sel15];
        if (sel15 == 0)
            flags = STEP_OVER | DELAY1;
        break;
    }
    case 0x8:
    {
        static char const *const t[8] = {"CLRT", "SETT", "CLRMAC", "LDTLB", "CLRS", "SETS", nullptr, nullptr};
        text = t[sel7];
        break;
    }
    case 0x9:
    {
        static char const *const t[4] = {"NOP", "DIV0U", "MOVT    %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0xa:
    {
        // Three bits tell these apart, and DBR is reached by the cut: 0x03FA has 15 in bits 4-7,
        // 15 & 7 is 7, and the line is STC DBR,R3.
        static char const *const t[8] = {"STS     MACH,%s", "STS     MACL,%s", "STS     PR,%s",    "STC     SGR,%s",
                                         nullptr,           "STS     FPUL,%s", "STS     FPSCR,%s", "STC     DBR,%s"};
        text = t[sel7];
        break;
    }
    case 0xb:
    {
        static char const *const t[4] = {"RTS", "SLEEP", "RTE", nullptr};
        text = t[sel3];
        if (sel3 == 0 || sel3 == 2)
            flags = STEP_OUT | DELAY1;
        break;
    }
    // Low nibbles 0 and 1 end here with a null text, which reg_form prints as undefined;
    // op0000_common has already dealt with the other unlisted ones.
    default:
        break;
    }
    return reg_form(s, text, op) | (text ? flags : 0);
}

// The four-bit displacement counts longwords, so it is scaled by 4 to a byte offset: 0x1234 prints
// MOV.L R3,@($10,R2).
u32 sh_disassembler::op0001(std::ostream &s, u32, u16 op)
{
    util::stream_format(s, "MOV.L   %s,@($%02X,%s)", rm(op), (op & 15) * 4, rn(op));
    return 0;
}

u32 sh_disassembler::op0010(std::ostream &s, u32, u16 op)
{
    static char const *const t[16] = {"MOV.B   %s,@%s",  "MOV.W   %s,@%s",  "MOV.L   %s,@%s",  nullptr,
                                      "MOV.B   %s,@-%s", "MOV.W   %s,@-%s", "MOV.L   %s,@-%s", "DIV0S   %s,%s",
                                      "TST     %s,%s",   "AND     %s,%s",   "XOR     %s,%s",   "OR      %s,%s",
                                      "CMP/STR %s,%s",   "XTRCT   %s,%s",   "MULU.W  %s,%s",   "MULS.W  %s,%s"};
    char const *text = t[op & 15];
    // Cell 3 is the one empty cell and must be caught before stream_format, which needs a text.
    if (!text)
        return undefined(s, op);
    util::stream_format(s, text, rm(op), rn(op));
    return 0;
}

u32 sh_disassembler::op0011(std::ostream &s, u32, u16 op)
{
    // The two cells without an instruction hold a text of their own, so the table has no null and
    // needs no test. Those words show their registers instead of the raw value that undefined
    // prints.
    static char const *const t[16] = {"CMP/EQ  %s,%s", "??????  %s,%s", "CMP/HS  %s,%s", "CMP/GE  %s,%s",
                                      "DIV1    %s,%s", "DMULU.L %s,%s", "CMP/HI  %s,%s", "CMP/GT  %s,%s",
                                      "SUB     %s,%s", "??????  %s,%s", "SUBC    %s,%s", "SUBV    %s,%s",
                                      "ADD     %s,%s", "DMULS.L %s,%s", "ADDC    %s,%s", "ADDV    %s,%s"};
    util::stream_format(s, t[op & 15], rm(op), rn(op));
    return 0;
}

u32 sh_disassembler::op0100(std::ostream &s, u32, u16 op)
{
    // MAC.W goes first for two reasons: its bits 4-7 are a whole register number, not a column,
    // and rows has 15 entries, so low nibble F would read past its end.
    if ((op & 15) == 0xf)
    {
        util::stream_format(s, "MAC.W   @%s+,@%s+", rm(op), rn(op));
        return 0;
    }
    static cell_row rows[15] = {{"SHLL    %s", "DT      %s", "SHAL    %s", nullptr},
                                {"SHLR    %s", "CMP/PZ  %s", "SHAR    %s", nullptr},
                                {"STS.L   MACH,@-%s", "STS.L   MACL,@-%s", "STS.L   PR,@-%s", nullptr},
                                {"STC.L   SR,@-%s", "STC.L   GBR,@-%s", "STC.L   VBR,@-%s", nullptr},
                                {"ROTL    %s", nullptr, "ROTCL   %s", nullptr},
                                {"ROTR    %s", "CMP/PL  %s", "ROTCR   %s", nullptr},
                                {"LDS.L   @%s+,MACH", "LDS.L   @%s+,MACL", "LDS.L   @%s+,PR", nullptr},
                                {"LDC.L   @%s+,SR", "LDC.L   @%s+,GBR", "LDC.L   @%s+,VBR", nullptr},
                                {"SHLL2   %s", "SHLL8   %s", "SHLL16  %s", nullptr},
                                {"SHLR2   %s", "SHLR8   %s", "SHLR16  %s", nullptr},
                                {"LDS     %s,MACH", "LDS     %s,MACL", "LDS     %s,PR", nullptr},
                                {"JSR     %s", "TAS     %s", "JMP     %s", nullptr},
                                {},
                                {},
                                {"LDC     %s,SR", "LDC     %s,GBR", "LDC     %s,VBR", nullptr}};
    unsigned const row = op & 15, col = (op >> 4) & 3;
    // An FPU system-register word is turned into an empty cell, so that 0x4066 prints as undefined
    // and not as LDS.L @R0+,PR.
    char const *text = fpu_register_form(op) ? nullptr : rows[row][col];
    u32 const flags = (row == 0xb && col == 0) ? STEP_OVER | DELAY1 : 0;
    return reg_form(s, text, op) | (text ? flags : 0);
}

// Works like op0000_sh34: the low nibble decides how many of bits 4-7 pick the text. Cases that
// print two operands return at once, because reg_form can fill in only one.
u32 sh_disassembler::op0100_sh34(std::ostream &s, u32, u16 op)
{
    unsigned const sel3 = (op >> 4) & 3, sel7 = (op >> 4) & 7, sel15 = (op >> 4) & 15;
    char const *text = nullptr;
    u32 flags = 0;
    switch (op & 15)
    {
    case 0x0:
    {
        static char const *const t[4] = {"SHLL    %s", "DT      %s", "SHAL    %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0x1:
    {
        static char const *const t[4] = {"SHLR    %s", "CMP/PZ  %s", "SHAR    %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0x2:
    {
        // Sixteen cells, because DBR sits at 15. A three-bit index, as in the STS row of
        // op0000_sh34, would merge it with the empty cell 7.
        static char const *const t[16] = {"STS.L   MACH,@-%s",
                                          "STS.L   MACL,@-%s",
                                          "STS.L   PR,@-%s",
                                          "STC.L   SGR,@-%s",
                                          nullptr,
                                          "STS.L   FPUL,@-%s",
                                          "STS.L   FPSCR,@-%s",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "STC.L   DBR,@-%s"};
        text = t[sel15];
        break;
    }
    case 0x3:
        if (op & 0x80)
        {
            util::stream_format(s, "STC.L   %s_BANK,@-%s", rb(op), rn(op));
            return 0;
        }
        {
            static char const *const t[8] = {"STC.L   SR,@-%s",
                                             "STC.L   GBR,@-%s",
                                             "STC.L   VBR,@-%s",
                                             "STC.L   SSR,@-%s",
                                             "STC.L   SPC,@-%s",
                                             nullptr,
                                             nullptr,
                                             nullptr};
            text = t[sel7];
        }
        break;
    case 0x4:
    {
        static char const *const t[4] = {"ROTL    %s", nullptr, "ROTCL   %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0x5:
    {
        static char const *const t[4] = {"ROTR    %s", "CMP/PL  %s", "ROTCR   %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0x6:
    {
        static char const *const t[16] = {"LDS.L   @%s+,MACH",
                                          "LDS.L   @%s+,MACL",
                                          "LDS.L   @%s+,PR",
                                          nullptr,
                                          nullptr,
                                          "LDS.L   @%s+,FPUL",
                                          "LDS.L   @%s+,FPSCR",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "LDC.L   @%s+,DBR"};
        text = t[sel15];
        break;
    }
    case 0x7:
        // In a load the address register comes first, so rn precedes rb, the reverse of the banked
        // store: 0x42B7 prints LDC.L @R2+,R3_BANK and 0x42B3 prints STC.L R3_BANK,@-R2.
        if (op & 0x80)
        {
            util::stream_format(s, "LDC.L   @%s+,%s_BANK", rn(op), rb(op));
            return 0;
        }
        {
            static char const *const t[8] = {"LDC.L   @%s+,SR",
                                             "LDC.L   @%s+,GBR",
                                             "LDC.L   @%s+,VBR",
                                             "LDC.L   @%s+,SSR",
                                             "LDC.L   @%s+,SPC",
                                             nullptr,
                                             nullptr,
                                             nullptr};
            text = t[sel7];
        }
        break;
    case 0x8:
    {
        static char const *const t[4] = {"SHLL2   %s", "SHLL8   %s", "SHLL16  %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0x9:
    {
        static char const *const t[4] = {"SHLR2   %s", "SHLR8   %s", "SHLR16  %s", nullptr};
        text = t[sel3];
        break;
    }
    case 0xa:
    {
        static char const *const t[16] = {"LDS     %s,MACH",
                                          "LDS     %s,MACL",
                                          "LDS     %s,PR",
                                          nullptr,
                                          nullptr,
                                          "LDS     %s,FPUL",
                                          "LDS     %s,FPSCR",
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          "LDC     %s,DBR"};
        text = t[sel15];
        break;
    }
    case 0xb:
    {
        static char const *const t[4] = {"JSR     %s", "TAS     %s", "JMP     %s", nullptr};
        text = t[sel3];
        if (sel3 == 0)
            flags = STEP_OVER | DELAY1;
        break;
    }
    // The two shifts take a second register from bits 4-7, so there is no column to look up:
    // 0x412C prints SHAD R2,R1.
    case 0xc:
        util::stream_format(s, "SHAD    %s,%s", rm(op), rn(op));
        return 0;
    case 0xd:
        util::stream_format(s, "SHLD    %s,%s", rm(op), rn(op));
        return 0;
    case 0xe:
        // Bit 7 splits this row as in the other banked ones: 0x41AE prints LDC R1,R2_BANK, while
        // 0x412E has it clear and prints LDC R1,VBR.
        if (op & 0x80)
        {
            util::stream_format(s, "LDC     %s,%s_BANK", rn(op), rb(op));
            return 0;
        }
        {
            static char const *const t[8] = {"LDC     %s,SR",  "LDC     %s,GBR", "LDC     %s,VBR", "LDC     %s,SSR",
                                             "LDC     %s,SPC", nullptr,          nullptr,          nullptr};
            text = t[sel7];
        }
        break;
    case 0xf:
        util::stream_format(s, "MAC.W   @%s+,@%s+", rm(op), rn(op));
        return 0;
    }
    return reg_form(s, text, op) | (text ? flags : 0);
}

u32 sh_disassembler::op0101(std::ostream &s, u32, u16 op)
{
    util::stream_format(s, "MOV.L   @($%02X,%s),%s", (op & 15) * 4, rm(op), rn(op));
    return 0;
}

u32 sh_disassembler::op0110(std::ostream &s, u32, u16 op)
{
    static char const *const t[16] = {"MOV.B   @%s,%s",  "MOV.W   @%s,%s",  "MOV.L   @%s,%s",  "MOV     %s,%s",
                                      "MOV.B   @%s+,%s", "MOV.W   @%s+,%s", "MOV.L   @%s+,%s", "NOT     %s,%s",
                                      "SWAP.B  %s,%s",   "SWAP.W  %s,%s",   "NEGC    %s,%s",   "NEG     %s,%s",
                                      "EXTU.B  %s,%s",   "EXTU.W  %s,%s",   "EXTS.B  %s,%s",   "EXTS.W  %s,%s"};
    util::stream_format(s, t[op & 15], rm(op), rn(op));
    return 0;
}

u32 sh_disassembler::op0111(std::ostream &s, u32, u16 op)
{
    // The byte is printed as it stands, without a sign: 0x71FF, which adds -1, shows as ADD
    // #$FF,R1.
    util::stream_format(s, "ADD     #$%02X,%s", op & 0xff, rn(op));
    return 0;
}

u32 sh_disassembler::op1000(std::ostream &s, u32 pc, u16 op)
{
    // Worked out ahead of the switch, though just the four branches print it. The s8 cast supplies
    // the sign; 0x8B05 at 0x1000 gives 0x1002 + 2 + 10, printed as BF $0000100E.
    u32 const target = branch_target(pc, s8(op & 0xff));
    // Bits 8-11 choose the operation here, so the moves have their register in bits 4-7 and R0 as
    // fixed partner. Word forms scale by 2: 0x8123 prints MOV.W R0,@($06,R2).
    switch ((op >> 8) & 15)
    {
    case 0x0:
        util::stream_format(s, "MOV.B   R0,@($%02X,%s)", op & 15, rm(op));
        return 0;
    case 0x1:
        util::stream_format(s, "MOV.W   R0,@($%02X,%s)", (op & 15) * 2, rm(op));
        return 0;
    case 0x4:
        util::stream_format(s, "MOV.B   @($%02X,%s),R0", op & 15, rm(op));
        return 0;
    case 0x5:
        util::stream_format(s, "MOV.W   @($%02X,%s),R0", (op & 15) * 2, rm(op));
        return 0;
    case 0x8:
        util::stream_format(s, "CMP/EQ  #$%02X,R0", op & 0xff);
        return 0;
    // BT and BF have no delay slot, so STEP_COND stands alone; BTS and BFS add DELAY1 for the
    // instruction that runs after them.
    case 0x9:
        util::stream_format(s, "BT      $%08X", target);
        return STEP_COND;
    case 0xb:
        util::stream_format(s, "BF      $%08X", target);
        return STEP_COND;
    case 0xd:
        util::stream_format(s, "BTS     $%08X", target);
        return STEP_COND | DELAY1;
    case 0xf:
        util::stream_format(s, "BFS     $%08X", target);
        return STEP_COND | DELAY1;
    default:
        util::stream_format(s, "invalid $%04X", op);
        return 0;
    }
}

u32 sh_disassembler::op1001(std::ostream &s, u32 pc, u16 op)
{
    // d is unsigned, so the literal lies ahead of the code. At 0x1000, 0x9105 gives 5 * 2 = 0xA
    // and the address 0x1002 + 2 + 0xA = 0x100E; the base is not rounded, unlike that of the
    // longword loads.
    u32 const d = op & 0xff;
    util::stream_format(s, "MOV.W   @($%04X,PC),%s [%08X]", d * 2, rn(op), pc + 2 + d * 2);
    return 0;
}

static s32 disp12(u16 op)
{
    // Sign-extends 12 bits without a branch: flipping bit 11 and subtracting 0x800 maps 0xFFF to
    // 0x7FF - 0x800 = -1, 0x800 to -2048 and 0x7FF to 2047.
    return s32(u32(op & 0xfff) ^ 0x800) - 0x800;
}

// Returns no step flags, since a plain jump is neither a call to step over nor a return to step
// out of.
u32 sh_disassembler::op1010(std::ostream &s, u32 pc, u16 op)
{
    util::stream_format(s, "BRA     $%08X", branch_target(pc, disp12(op)));
    return 0;
}

u32 sh_disassembler::op1011(std::ostream &s, u32 pc, u16 op)
{
    util::stream_format(s, "BSR     $%08X", branch_target(pc, disp12(op)));
    return STEP_OVER | DELAY1;
}

u32 sh_disassembler::op1100(std::ostream &s, u32 pc, u16 op)
{
    // Unsigned, so offsets run upwards from GBR, to 255 for bytes, 510 for words and 1020 for
    // longwords; the scaled forms print four digits to hold them.
    u32 const i = op & 0xff;
    switch ((op >> 8) & 15)
    {
    case 0x0:
        util::stream_format(s, "MOV.B   R0,@($%02X,GBR)", i);
        return 0;
    case 0x1:
        util::stream_format(s, "MOV.W   R0,@($%04X,GBR)", i * 2);
        return 0;
    case 0x2:
        util::stream_format(s, "MOV.L   R0,@($%04X,GBR)", i * 4);
        return 0;
    // Stepped over like a call, but a trap has no delay slot, so DELAY1 is left out.
    case 0x3:
        util::stream_format(s, "TRAPA   #$%02X", i);
        return STEP_OVER;
    case 0x4:
        util::stream_format(s, "MOV.B   @($%02X,GBR),R0", i);
        return 0;
    case 0x5:
        util::stream_format(s, "MOV.W   @($%04X,GBR),R0", i * 2);
        return 0;
    case 0x6:
        util::stream_format(s, "MOV.L   @($%04X,GBR),R0", i * 4);
        return 0;
    // The base is rounded down to a longword before the offset is added. For 0xC701 at 0x1002, pc
    // + 2 is 0x1006, the base 0x1004 and the address 0x1008; without the mask it would be 0x100A.
    case 0x7:
        util::stream_format(s, "MOVA    @($%04X,PC),R0 [%08X]", i * 4, ((pc + 2) & ~3u) + i * 4);
        return 0;
    case 0x8:
        util::stream_format(s, "TST     #$%02X,R0", i);
        return 0;
    case 0x9:
        util::stream_format(s, "AND     #$%02X,R0", i);
        return 0;
    case 0xa:
        util::stream_format(s, "XOR     #$%02X,R0", i);
        return 0;
    case 0xb:
        util::stream_format(s, "OR      #$%02X,R0", i);
        return 0;
    case 0xc:
        util::stream_format(s, "TST.B   #$%02X,@(R0,GBR)", i);
        return 0;
    case 0xd:
        util::stream_format(s, "AND.B   #$%02X,@(R0,GBR)", i);
        return 0;
    case 0xe:
        util::stream_format(s, "XOR.B   #$%02X,@(R0,GBR)", i);
        return 0;
    // Reached by F alone, as the cases above take the other 15 values, so this is a real
    // instruction and not a fallback.
    default:
        util::stream_format(s, "OR.B    #$%02X,@(R0,GBR)", i);
        return 0;
    }
}

u32 sh_disassembler::op1101(std::ostream &s, u32 pc, u16 op)
{
    // Shares MOVA's rounded base, so instructions at 0x1000 and 0x1002 both count from 0x1004, and
    // 0xD102 shows [0000100C] at either address.
    u32 const d = op & 0xff;
    util::stream_format(s, "MOV.L   @($%04X,PC),%s [%08X]", d * 4, rn(op), ((pc + 2) & ~3u) + d * 4);
    return 0;
}

u32 sh_disassembler::op1110(std::ostream &s, u32, u16 op)
{
    util::stream_format(s, "MOV     #$%02X,%s", op & 0xff, rn(op));
    return 0;
}

u32 sh_disassembler::op1111(std::ostream &s, u32, u16 op)
{
    util::stream_format(s, "unknown $%04X", op);
    return 0;
}

u32 sh_disassembler::op1111_sh34(std::ostream &s, u32, u16 op)
{
    // Cells D and F are null, and both nibbles are dealt with before the table is read, so
    // stream_format gets a text each time.
    static char const *const two[16] = {"FADD    F%s, F%s",     "FSUB    F%s, F%s",
                                        "FMUL    F%s, F%s",     "FDIV    F%s, F%s",
                                        "FCMP/EQ    F%s, F%s",  "FCMP/GT    F%s, F%s",
                                        "FMOV.S  @(R0,%s),F%s", "FMOV.S  F%s, @(R0,%s)",
                                        "FMOV.S  @%s, F%s",     "FMOV.S  @%s+, F%s",
                                        "FMOV.S  F%s, @%s",     "FMOV.S  F%s, @-%s",
                                        "FMOV.S  F%s, F%s",     nullptr,
                                        "FMAC    FR0, F%s,F%s", nullptr};
    unsigned const low = op & 15;
    if (low == 0xf)
    {
        util::stream_format(s, "Funknown $%04X", op);
        return 0;
    }
    if (low != 0xd)
    {
        util::stream_format(s, two[low], rm(op), rn(op));
        return 0;
    }
    // Under low nibble D, bits 4-7 pick the operation. Null cells do not all mean undefined: E and
    // F are decoded by the tests below, C and D are not instructions.
    static char const *const one[16] = {"FSTS    FPUL, F%s",
                                        "FLDS    F%s, FPUL",
                                        "FLOAT   FPUL, F%s",
                                        "FTRC    F%s, FPUL",
                                        "FNEG    F%s",
                                        "FABS    F%s",
                                        "FSQRT   F%s",
                                        "FSRRA   F%s",
                                        "FLDI0   F%s",
                                        "FLDI1   F%s",
                                        "FCNVSD  FPUL, D%s",
                                        "FCNVDS  D%s, FPUL",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    unsigned const sel = (op >> 4) & 15;
    // FIPR packs two vector numbers into bits 8-11: in 0xF6ED they are 0110, so the low pair 2
    // gives FV8 and the high pair 1 gives FV4. C and D must be turned away before the tests for F,
    // which no longer look at sel. There an even field is FSCA and one ending in 01 is FTRV, which
    // leaves 3 for FSCHG, B for FRCHG, and 7 and F as unknown.
    if (one[sel])
        util::stream_format(s, one[sel], rn(op));
    else if (sel == 0xe)
        util::stream_format(s, "FIPR    FV%d, FV%d", ((op >> 8) & 3) * 4, ((op >> 10) & 3) * 4);
    else if (sel != 0xf)
        util::stream_format(s, "Funknown $%04X", op);
    else if (!(op & 0x100))
        util::stream_format(s, "FSCA   FPUL, F%s", rn(op));
    else if ((op & 0x300) == 0x100)
        util::stream_format(s, "FTRV    XMTRX, FV%d", ((op >> 10) & 3) * 4);
    else if ((op & 0xf00) == 0x300)
        s << "FSCHG";
    else if ((op & 0xf00) == 0xb00)
        s << "FRCHG";
    else
        util::stream_format(s, "Funknown $%04X", op);
    return 0;
}
