// x86 disassembler: the opcode maps and the rendering of operands.
#include "i386dasm.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

namespace
{

// Values for the flags field of an opcode row. The low byte holds a single kind, which
// decode_opcode switches on: a prefix, an escape into another table, a group, an x87 escape or an
// instruction with a ModRM byte; 0 means an instruction without one. The bits from 0x100 up are
// modifiers that may be combined with a kind, and the top byte is an index into x64_opcode_alt. A
// new kind must fit the 0xff mask and must not reach 0x100.
enum : u32
{
    MODRM = 1,
    GROUP = 2,
    FPU = 3,
    OP_SIZE = 4,
    ADDR_SIZE = 5,
    TWO_BYTE = 6,
    PREFIX = 7,
    // The six segment kinds must stay consecutive and in this order. handle_modrm and handle_param
    // subtract SEG_CS from m_segment to index their lists of "cs:", "ds:", "es:", "fs:", "gs:",
    // "ss:".
    SEG_CS = 8,
    SEG_DS = 9,
    SEG_ES = 10,
    SEG_FS = 11,
    SEG_GS = 12,
    SEG_SS = 13,
    ISREX = 14,
    THREE_BYTE = 15,

    // The mnemonic is three names separated by NULs, for 16, 32 and 64-bit operands. name_of uses
    // m_operand_size (0, 1 or 2) as the number of names to skip.
    VAR_NAME = 0x100,
    // The mnemonic is four names separated by NULs, for no prefix, 66, F2 and F3 in that order.
    // name_of picks one from m_pre0f.
    VAR_NAME4 = 0x200,
    // In 64-bit mode the operand size becomes 64 bits without a REX.W, as for push, pop and near
    // returns. In the other modes the bit has no effect.
    ALWAYS64 = 0x400,
    // In 64-bit mode the row is replaced by the entry of x64_opcode_alt that the top byte of the
    // flags names.
    SPECIAL64 = 0x800,
    // Has two uses in decode_opcode. On a table row it makes the mod field, not the reg field, the
    // index into the group. On a group member it means two names, the first for the register form
    // and the second for the memory form.
    GROUP_MOD = 0x1000,
};

// Puts the x64_opcode_alt index into bits 24 to 31, where decode_opcode gets it back with flags >>
// 24. Entry 0 therefore adds no bits, and SPECIAL64 itself is what marks the row.
constexpr u32 SPECIAL64_ENT(u32 x)
{
    return x << 24;
}

// Operand kinds for the three param fields of a row, rendered by handle_param. Numbering starts at
// 1 because 0 in a param field means that there is no operand and ends the list.
enum : u32
{
    PARAM_REG = 1,
    PARAM_REG8,
    PARAM_REG16,
    PARAM_REG32,
    PARAM_REG3264,
    PARAM_REG2_32,
    PARAM_MMX,
    PARAM_MMX2,
    PARAM_XMM,
    PARAM_RM,
    PARAM_RM8,
    PARAM_RM16,
    PARAM_RM32,
    // The PTR kinds differ from the plain RM kinds only for memory: they put "byte ptr", "word
    // ptr" and so on before the address. Rows use them where no other operand shows the width,
    // such as an immediate or a lone operand.
    PARAM_RMPTR,
    PARAM_RMPTR8,
    PARAM_RMPTR16,
    PARAM_RMPTR32,
    PARAM_RMXMM,
    PARAM_REGORXMM,
    PARAM_M64,
    PARAM_M64PTR,
    PARAM_MMXM,
    PARAM_XMMM,
    PARAM_I4,
    PARAM_I8,
    PARAM_I16,
    PARAM_UI8,
    PARAM_UI16,
    PARAM_IMM,
    PARAM_IMM64,
    PARAM_ADDR,
    PARAM_REL,
    PARAM_REL8,
    PARAM_MEM_OFFS,
    PARAM_PREIMP,
    PARAM_SREG,
    PARAM_CREG,
    PARAM_DREG,
    PARAM_TREG,
    PARAM_1,
    // PARAM_AL to PARAM_BH must follow the hardware register numbers 0 to 7, since handle_param
    // computes the table index as param - PARAM_AL.
    PARAM_AL,
    PARAM_CL,
    PARAM_DL,
    PARAM_BL,
    PARAM_AH,
    PARAM_CH,
    PARAM_DH,
    PARAM_BH,
    PARAM_DX,
    // PARAM_EAX to PARAM_EDI are also a run in hardware order, indexed as param - PARAM_EAX. The
    // printed name follows the operand size, so PARAM_EAX can come out as ax, eax or rax.
    PARAM_EAX,
    PARAM_ECX,
    PARAM_EDX,
    PARAM_EBX,
    PARAM_ESP,
    PARAM_EBP,
    PARAM_ESI,
    PARAM_EDI,
    PARAM_XMM0,
};

// packed SSE arithmetic: ps, pd, sd, ss
#define SSE4(n) n "ps\0" n "pd\0" n "sd\0" n "ss"

} // namespace

using op = i386_disassembler::I386_OPCODE;

// First index is the operand or address size (0 for 16, 1 for 32, 2 for 64 bits), second is the
// register number. Numbers 8 to 15 are reached only when a REX bit has added 8 to the three
// encoded bits.
char const *const i386_disassembler::i386_reg[3][16] = {
    {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di", "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"},
    {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d",
     "r15d"},
    {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"}};
// Byte registers of an instruction without a REX prefix, where numbers 4 to 7 are the high halves
// ah, ch, dh and bh.
char const *const i386_disassembler::i386_reg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// Byte registers once a REX prefix is present, even one with no bits set: numbers 4 to 7 turn into
// spl, bpl, sil and dil. So 40 B4 names spl, while a plain B4 names ah.
char const *const i386_disassembler::i386_reg8rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                                         "r8l", "r9l", "r10l", "r11l", "r12l", "r13l", "r14l", "r15l"};
// Indexed by the three-bit reg field; 6 and 7 name no segment register, and the filler entries
// keep the lookup inside the array.
char const *const i386_disassembler::i386_sreg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "???", "???"};

// The six encodings shared by the eight classic arithmetic operations, in opcode order: r/m8,r8;
// r/m,r; r8,r/m8; r,r/m; al,imm8; eax,imm. With "add" they fill 00 to 05, with "or" 08 to 0D.
#define ALU(name)                                                                                                      \
    {name, MODRM, PARAM_RM8, PARAM_REG8, 0, 0}, {name, MODRM, PARAM_RM, PARAM_REG, 0, 0},                              \
        {name, MODRM, PARAM_REG8, PARAM_RM8, 0, 0}, {name, MODRM, PARAM_REG, PARAM_RM, 0, 0},                          \
        {name, 0, PARAM_AL, PARAM_UI8, 0, 0},                                                                          \
    {                                                                                                                  \
        name, 0, PARAM_EAX, PARAM_IMM, 0, 0                                                                            \
    }
// Eight rows for an opcode whose low three bits name the register, in hardware order.
// decode_opcode later adds REX.B to that register, so these rows only ever need the first eight.
#define R8(name, flags, p2, f)                                                                                         \
    {name, flags, PARAM_EAX, p2, 0, f}, {name, flags, PARAM_ECX, p2, 0, f}, {name, flags, PARAM_EDX, p2, 0, f},        \
        {name, flags, PARAM_EBX, p2, 0, f}, {name, flags, PARAM_ESP, p2, 0, f}, {name, flags, PARAM_EBP, p2, 0, f},    \
        {name, flags, PARAM_ESI, p2, 0, f},                                                                            \
    {                                                                                                                  \
        name, flags, PARAM_EDI, p2, 0, f                                                                               \
    }
// Sixteen conditional jumps in condition code order. Both 70 to 7F (8-bit displacement) and 0F 80
// to 0F 8F (full displacement) use it, with p choosing the displacement kind.
#define JCC(p, f)                                                                                                      \
    {"jo", 0, p, 0, 0, f}, {"jno", 0, p, 0, 0, f}, {"jb", 0, p, 0, 0, f}, {"jae", 0, p, 0, 0, f},                      \
        {"je", 0, p, 0, 0, f}, {"jne", 0, p, 0, 0, f}, {"jbe", 0, p, 0, 0, f}, {"ja", 0, p, 0, 0, f},                  \
        {"js", 0, p, 0, 0, f}, {"jns", 0, p, 0, 0, f}, {"jp", 0, p, 0, 0, f}, {"jnp", 0, p, 0, 0, f},                  \
        {"jl", 0, p, 0, 0, f}, {"jge", 0, p, 0, 0, f}, {"jle", 0, p, 0, 0, f},                                         \
    {                                                                                                                  \
        "jg", 0, p, 0, 0, f                                                                                            \
    }
// The same sixteen condition codes as JCC, glued to a prefix by string literal concatenation:
// "cmov" and "ae" make "cmovae". Used for cmovcc and setcc.
#define CC16(pre, fl, a, b)                                                                                            \
    {pre "o", fl, a, b, 0, 0}, {pre "no", fl, a, b, 0, 0}, {pre "b", fl, a, b, 0, 0}, {pre "ae", fl, a, b, 0, 0},      \
        {pre "e", fl, a, b, 0, 0}, {pre "ne", fl, a, b, 0, 0}, {pre "be", fl, a, b, 0, 0}, {pre "a", fl, a, b, 0, 0},  \
        {pre "s", fl, a, b, 0, 0}, {pre "ns", fl, a, b, 0, 0}, {pre "p", fl, a, b, 0, 0}, {pre "np", fl, a, b, 0, 0},  \
        {pre "l", fl, a, b, 0, 0}, {pre "ge", fl, a, b, 0, 0}, {pre "le", fl, a, b, 0, 0},                             \
    {                                                                                                                  \
        pre "g", fl, a, b, 0, 0                                                                                        \
    }
#define BAD                                                                                                            \
    {                                                                                                                  \
        "???", 0, 0, 0, 0, 0                                                                                           \
    }
#define BAD4 BAD, BAD, BAD, BAD
#define BAD16 BAD4, BAD4, BAD4, BAD4
// An operation on mm registers that turns into its xmm form when a prefix is present: handle_param
// chooses the register file from m_pre0f, while the name stays the same.
#define MMXOP(name)                                                                                                    \
    {                                                                                                                  \
        name, MODRM, PARAM_MMX, PARAM_MMXM, 0, 0                                                                       \
    }
#define SSEOP(names)                                                                                                   \
    {                                                                                                                  \
        names, MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0                                                          \
    }

// Indexed by the first opcode byte, or by the byte after a prefix. Position is the opcode, so a
// row added or dropped would shift every row behind it; too few rows would still compile and leave
// null mnemonics at the end. Rows such as "two_byte", "seg_es" or "op_size" are steps in the
// decoding and their names are not printed, but the "group.." names are keys that must match
// group_op_table.
op const i386_disassembler::i386_opcode_table1[256] = {
    // 00
    ALU("add"),
    {"push    es", 0, 0, 0, 0, 0},
    {"pop     es", 0, 0, 0, 0, 0},
    ALU("or"),
    {"push    cs", 0, 0, 0, 0, 0},
    {"two_byte", TWO_BYTE, 0, 0, 0, 0},
    // 10
    ALU("adc"),
    {"push    ss", 0, 0, 0, 0, 0},
    {"pop     ss", 0, 0, 0, 0, 0},
    ALU("sbb"),
    {"push    ds", 0, 0, 0, 0, 0},
    {"pop     ds", 0, 0, 0, 0, 0},
    // 20
    ALU("and"),
    {"seg_es", SEG_ES, 0, 0, 0, 0},
    {"daa", 0, 0, 0, 0, 0},
    ALU("sub"),
    {"seg_cs", SEG_CS, 0, 0, 0, 0},
    {"das", 0, 0, 0, 0, 0},
    // 30
    ALU("xor"),
    {"seg_ss", SEG_SS, 0, 0, 0, 0},
    {"aaa", 0, 0, 0, 0, 0},
    ALU("cmp"),
    {"seg_ds", SEG_DS, 0, 0, 0, 0},
    {"aas", 0, 0, 0, 0, 0},
    // 40
    R8("inc", ISREX, 0, 0),
    R8("dec", ISREX, 0, 0),
    // 50
    R8("push", ALWAYS64, 0, 0),
    R8("pop", ALWAYS64, 0, 0),
    // 60
    {"pusha\0pushad\0<invalid>", VAR_NAME, 0, 0, 0, 0},
    {"popa\0popad\0<invalid>", VAR_NAME, 0, 0, 0, 0},
    {"bound", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"arpl", MODRM | SPECIAL64 | SPECIAL64_ENT(0), PARAM_RM16, PARAM_REG16, 0, 0},
    {"seg_fs", SEG_FS, 0, 0, 0, 0},
    {"seg_gs", SEG_GS, 0, 0, 0, 0},
    {"op_size", OP_SIZE, 0, 0, 0, 0},
    {"addr_size", ADDR_SIZE, 0, 0, 0, 0},
    {"push", ALWAYS64, PARAM_IMM, 0, 0, 0},
    {"imul", MODRM, PARAM_REG, PARAM_RM, PARAM_IMM, 0},
    {"push", ALWAYS64, PARAM_I8, 0, 0, 0},
    {"imul", MODRM, PARAM_REG, PARAM_RM, PARAM_I8, 0},
    {"insb", 0, 0, 0, 0, 0},
    {"insw\0insd\0insd", VAR_NAME, 0, 0, 0, 0},
    {"outsb", 0, PARAM_PREIMP, 0, 0, 0},
    {"outsw\0outsd\0outsd", VAR_NAME, PARAM_PREIMP, 0, 0, 0},
    // 70
    JCC(PARAM_REL8, STEP_COND),
    // 80
    {"group80", GROUP, 0, 0, 0, 0},
    {"group81", GROUP, 0, 0, 0, 0},
    {"group80", GROUP, 0, 0, 0, 0},
    {"group83", GROUP, 0, 0, 0, 0},
    {"test", MODRM, PARAM_RM8, PARAM_REG8, 0, 0},
    {"test", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"xchg", MODRM, PARAM_RM8, PARAM_REG8, 0, 0},
    {"xchg", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"mov", MODRM, PARAM_RM8, PARAM_REG8, 0, 0},
    {"mov", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"mov", MODRM, PARAM_REG8, PARAM_RM8, 0, 0},
    {"mov", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"mov", MODRM, PARAM_RM, PARAM_SREG, 0, 0},
    {"lea", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"mov", MODRM, PARAM_SREG, PARAM_RM, 0, 0},
    {"pop", MODRM | ALWAYS64, PARAM_RMPTR, 0, 0, 0},
    // 90
    {"nop\0???\0???\0pause", VAR_NAME4, 0, 0, 0, 0},
    {"xchg", 0, PARAM_ECX, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_EDX, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_EBX, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_ESP, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_EBP, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_ESI, PARAM_EAX, 0, 0},
    {"xchg", 0, PARAM_EDI, PARAM_EAX, 0, 0},
    {"cbw\0cwde\0cdqe", VAR_NAME, 0, 0, 0, 0},
    {"cwd\0cdq\0cqo", VAR_NAME, 0, 0, 0, 0},
    {"call", 0, PARAM_ADDR, 0, 0, STEP_OVER},
    {"wait", 0, 0, 0, 0, 0},
    {"pushf\0pushfd\0pushfq", VAR_NAME | ALWAYS64, 0, 0, 0, 0},
    {"popf\0popfd\0popfq", VAR_NAME | ALWAYS64, 0, 0, 0, 0},
    {"sahf", 0, 0, 0, 0, 0},
    {"lahf", 0, 0, 0, 0, 0},
    // A0
    {"mov", 0, PARAM_AL, PARAM_MEM_OFFS, 0, 0},
    {"mov", 0, PARAM_EAX, PARAM_MEM_OFFS, 0, 0},
    {"mov", 0, PARAM_MEM_OFFS, PARAM_AL, 0, 0},
    {"mov", 0, PARAM_MEM_OFFS, PARAM_EAX, 0, 0},
    {"movsb", 0, PARAM_PREIMP, 0, 0, 0},
    {"movsw\0movsd\0movsq", VAR_NAME, PARAM_PREIMP, 0, 0, 0},
    {"cmpsb", 0, PARAM_PREIMP, 0, 0, 0},
    {"cmpsw\0cmpsd\0cmpsq", VAR_NAME, PARAM_PREIMP, 0, 0, 0},
    {"test", 0, PARAM_AL, PARAM_UI8, 0, 0},
    {"test", 0, PARAM_EAX, PARAM_IMM, 0, 0},
    {"stosb", 0, 0, 0, 0, 0},
    {"stosw\0stosd\0stosq", VAR_NAME, 0, 0, 0, 0},
    {"lodsb", 0, PARAM_PREIMP, 0, 0, 0},
    {"lodsw\0lodsd\0lodsq", VAR_NAME, PARAM_PREIMP, 0, 0, 0},
    {"scasb", 0, 0, 0, 0, 0},
    {"scasw\0scasd\0scasq", VAR_NAME, 0, 0, 0, 0},
    // B0
    {"mov", 0, PARAM_AL, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_CL, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_DL, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_BL, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_AH, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_CH, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_DH, PARAM_UI8, 0, 0},
    {"mov", 0, PARAM_BH, PARAM_UI8, 0, 0},
    R8("mov", 0, PARAM_IMM64, 0),
    // C0
    {"groupC0", GROUP, 0, 0, 0, 0},
    {"groupC1", GROUP, 0, 0, 0, 0},
    {"ret", ALWAYS64, PARAM_UI16, 0, 0, STEP_OUT},
    {"ret", ALWAYS64, 0, 0, 0, STEP_OUT},
    {"les", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"lds", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"mov", MODRM, PARAM_RMPTR8, PARAM_UI8, 0, 0},
    {"mov", MODRM, PARAM_RMPTR, PARAM_IMM, 0, 0},
    {"enter", 0, PARAM_UI16, PARAM_UI8, 0, 0},
    {"leave", 0, 0, 0, 0, 0},
    {"retf", 0, PARAM_UI16, 0, 0, STEP_OUT},
    {"retf", 0, 0, 0, 0, STEP_OUT},
    {"int 3", 0, 0, 0, 0, STEP_OVER},
    {"int", 0, PARAM_UI8, 0, 0, STEP_OVER},
    {"into", 0, 0, 0, 0, STEP_OVER | STEP_COND},
    {"iret", 0, 0, 0, 0, STEP_OUT},
    // D0
    {"groupD0", GROUP, 0, 0, 0, 0},
    {"groupD1", GROUP, 0, 0, 0, 0},
    {"groupD2", GROUP, 0, 0, 0, 0},
    {"groupD3", GROUP, 0, 0, 0, 0},
    {"aam", 0, PARAM_UI8, 0, 0, 0},
    {"aad", 0, PARAM_UI8, 0, 0, 0},
    {"salc", 0, 0, 0, 0, 0},
    {"xlat", 0, PARAM_PREIMP, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    {"escape", FPU, 0, 0, 0, 0},
    // E0
    {"loopne", 0, PARAM_REL8, 0, 0, STEP_COND},
    {"loopz", 0, PARAM_REL8, 0, 0, STEP_COND},
    {"loop", 0, PARAM_REL8, 0, 0, STEP_COND},
    {"jcxz\0jecxz\0jrcxz", 0, PARAM_REL8, 0, 0, STEP_COND},
    {"in", 0, PARAM_AL, PARAM_UI8, 0, 0},
    {"in", 0, PARAM_EAX, PARAM_UI8, 0, 0},
    {"out", 0, PARAM_UI8, PARAM_AL, 0, 0},
    {"out", 0, PARAM_UI8, PARAM_EAX, 0, 0},
    {"call", 0, PARAM_REL, 0, 0, STEP_OVER},
    {"jmp", 0, PARAM_REL, 0, 0, 0},
    {"jmp", 0, PARAM_ADDR, 0, 0, 0},
    {"jmp", 0, PARAM_REL8, 0, 0, 0},
    {"in", 0, PARAM_AL, PARAM_DX, 0, 0},
    {"in", 0, PARAM_EAX, PARAM_DX, 0, 0},
    {"out", 0, PARAM_DX, PARAM_AL, 0, 0},
    {"out", 0, PARAM_DX, PARAM_EAX, 0, 0},
    // F0
    {"lock", 0, 0, 0, 0, 0},
    {"???", 0, 0, 0, 0, 0},
    {"repne", PREFIX, 0, 0, 0, STEP_OVER},
    {"rep", PREFIX, 0, 0, 0, STEP_OVER},
    {"hlt", 0, 0, 0, 0, 0},
    {"cmc", 0, 0, 0, 0, 0},
    {"groupF6", GROUP, 0, 0, 0, 0},
    {"groupF7", GROUP, 0, 0, 0, 0},
    {"clc", 0, 0, 0, 0, 0},
    {"stc", 0, 0, 0, 0, 0},
    {"cli", 0, 0, 0, 0, 0},
    {"sti", 0, 0, 0, 0, 0},
    {"cld", 0, 0, 0, 0, 0},
    {"std", 0, 0, 0, 0, 0},
    {"groupFE", GROUP, 0, 0, 0, 0},
    {"groupFF", GROUP, 0, 0, 0, 0},
};

// Replacements for rows marked SPECIAL64. The entry does not carry SPECIAL64 itself, so it is not
// replaced again. ALWAYS64 makes the destination 64 bits wide while PARAM_RMPTR32 keeps the source
// at 32: 63 C8 in 64-bit mode gives "movsxd  rcx,eax".
op const i386_disassembler::x64_opcode_alt[1] = {
    {"movsxd", MODRM | ALWAYS64, PARAM_REG, PARAM_RMPTR32, 0, 0},
};

// Indexed by the byte after 0F. Many rows hold four instructions in one mnemonic, told apart by
// the 66, F2 or F3 seen before the 0F: 0F 58 is addps, and with F3 in front it is addss. Rows 20
// to 27, 38, 3A and 7E are also singled out by position or opcode value in decode_opcode, so they
// can't be moved.
op const i386_disassembler::i386_opcode_table2[256] = {
    // 0F 00
    {"group0F00", GROUP, 0, 0, 0, 0},
    {"group0F01", GROUP, 0, 0, 0, 0},
    {"lar", MODRM, PARAM_REG, PARAM_RM16, 0, 0},
    {"lsl", MODRM, PARAM_REG, PARAM_RM16, 0, 0},
    BAD,
    {"syscall", 0, 0, 0, 0, 0},
    {"clts", 0, 0, 0, 0, 0},
    {"sysret", 0, 0, 0, 0, 0},
    {"invd", 0, 0, 0, 0, 0},
    {"wbinvd", 0, 0, 0, 0, 0},
    BAD,
    {"ud2", 0, 0, 0, 0, 0},
    BAD,
    {"group0F0D", GROUP, 0, 0, 0, 0},
    {"femms", 0, 0, 0, 0, 0},
    BAD,
    // 0F 10
    {"movups\0movupd\0movsd\0movss", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
    {"movups\0movupd\0movsd\0movss", MODRM | VAR_NAME4, PARAM_XMMM, PARAM_XMM, 0, 0},
    {"group0F12", GROUP | GROUP_MOD, 0, 0, 0, 0},
    {"movlps\0movlpd\0???\0???", MODRM | VAR_NAME4, PARAM_XMMM, PARAM_XMM, 0, 0},
    SSEOP("unpcklps\0unpcklpd\0???\0???"),
    SSEOP("unpckhps\0unpckhpd\0???\0???"),
    {"group0F16", GROUP | GROUP_MOD, 0, 0, 0, 0},
    {"movhps\0movhpd\0???\0???", MODRM | VAR_NAME4, PARAM_XMMM, PARAM_XMM, 0, 0},
    {"group0F18", GROUP, 0, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    {"nop_hint", MODRM, PARAM_RM8, 0, 0, 0},
    // 0F 20
    {"mov", MODRM, PARAM_REG2_32, PARAM_CREG, 0, 0},
    {"mov", MODRM, PARAM_REG2_32, PARAM_DREG, 0, 0},
    {"mov", MODRM, PARAM_CREG, PARAM_REG2_32, 0, 0},
    {"mov", MODRM, PARAM_DREG, PARAM_REG2_32, 0, 0},
    {"mov", MODRM, PARAM_REG2_32, PARAM_TREG, 0, 0},
    BAD,
    {"mov", MODRM, PARAM_TREG, PARAM_REG2_32, 0, 0},
    BAD,
    SSEOP("movaps\0movapd\0???\0???"),
    {"movaps\0movapd\0???\0???", MODRM | VAR_NAME4, PARAM_XMMM, PARAM_XMM, 0, 0},
    {"cvtpi2ps\0cvtpi2pd\0cvtsi2sd\0cvtsi2ss", MODRM | VAR_NAME4, PARAM_XMM, PARAM_RMXMM, 0, 0},
    {"movntps\0movntpd\0???\0???", MODRM | VAR_NAME4, PARAM_XMMM, PARAM_XMM, 0, 0},
    {"cvttps2pi\0cvttpd2pi\0cvttsd2si\0cvttss2si", MODRM | VAR_NAME4, PARAM_REGORXMM, PARAM_XMMM, 0, 0},
    {"cvtps2pi\0cvtpd2pi\0cvtsd2si\0cvtss2si", MODRM | VAR_NAME4, PARAM_REGORXMM, PARAM_XMMM, 0, 0},
    SSEOP("ucomiss\0ucomisd\0???\0???"),
    SSEOP("comiss\0comisd\0???\0???"),
    // 0F 30
    {"wrmsr", 0, 0, 0, 0, 0},
    {"rdtsc", 0, 0, 0, 0, 0},
    {"rdmsr", 0, 0, 0, 0, 0},
    {"rdpmc", 0, 0, 0, 0, 0},
    {"sysenter", 0, 0, 0, 0, 0},
    {"sysexit", 0, 0, 0, 0, 0},
    BAD,
    {"getsec", 0, 0, 0, 0, 0},
    {"three_byte", THREE_BYTE, 0, 0, 0, 0},
    BAD,
    {"three_byte", THREE_BYTE, 0, 0, 0, 0},
    BAD,
    BAD4,
    // 0F 40
    CC16("cmov", MODRM, PARAM_REG, PARAM_RM),
    // 0F 50
    {"movmskps\0movmskpd\0???\0???", MODRM | VAR_NAME4, PARAM_REG3264, PARAM_XMMM, 0, 0},
    SSEOP(SSE4("sqrt")),
    SSEOP("rsqrtps\0???\0???\0rsqrtss"),
    SSEOP("rcpps\0???\0???\0rcpss"),
    SSEOP("andps\0andpd\0???\0???"),
    SSEOP("andnps\0andnpd\0???\0???"),
    SSEOP("orps\0orpd\0???\0???"),
    SSEOP("xorps\0xorpd\0???\0???"),
    SSEOP(SSE4("add")),
    SSEOP(SSE4("mul")),
    SSEOP("cvtps2pd\0cvtpd2ps\0cvtsd2ss\0cvtss2sd"),
    SSEOP("cvtdq2ps\0cvtps2dq\0???\0cvttps2dq"),
    SSEOP(SSE4("sub")),
    SSEOP(SSE4("min")),
    SSEOP(SSE4("div")),
    SSEOP(SSE4("max")),
    // 0F 60
    MMXOP("punpcklbw"),
    MMXOP("punpcklwd"),
    MMXOP("punpckldq"),
    MMXOP("packsswb"),
    MMXOP("pcmpgtb"),
    MMXOP("pcmpgtw"),
    MMXOP("pcmpgtd"),
    MMXOP("packuswb"),
    MMXOP("punpckhbw"),
    MMXOP("punpckhwd"),
    MMXOP("punpckhdq"),
    MMXOP("packssdw"),
    SSEOP("???\0punpcklqdq\0???\0???"),
    SSEOP("???\0punpckhqdq\0???\0???"),
    {"movd\0movd\0movq", MODRM | VAR_NAME, PARAM_MMX, PARAM_RM, 0, 0},
    {"movq\0movdqa\0???\0movdqu", MODRM | VAR_NAME4, PARAM_MMX, PARAM_MMXM, 0, 0},
    // 0F 70
    {"pshufw\0pshufd\0pshuflw\0pshufhw", MODRM | VAR_NAME4, PARAM_MMX, PARAM_MMXM, PARAM_UI8, 0},
    {"group0F71", GROUP, 0, 0, 0, 0},
    {"group0F72", GROUP, 0, 0, 0, 0},
    {"group0F73", GROUP, 0, 0, 0, 0},
    MMXOP("pcmpeqb"),
    MMXOP("pcmpeqw"),
    MMXOP("pcmpeqd"),
    {"emms", 0, 0, 0, 0, 0},
    BAD4,
    SSEOP("???\0haddpd\0haddps\0???"),
    SSEOP("???\0hsubpd\0hsubps\0???"),
    {"movd\0movd\0movq", MODRM | VAR_NAME, PARAM_RM, PARAM_MMX, 0, 0},
    {"movq\0movdqa\0???\0movdqu", MODRM | VAR_NAME4, PARAM_MMXM, PARAM_MMX, 0, 0},
    // 0F 80
    JCC(PARAM_REL, STEP_COND),
    // 0F 90
    CC16("set", MODRM, PARAM_RM8, 0),
    // 0F A0
    {"push    fs", 0, 0, 0, 0, 0},
    {"pop     fs", 0, 0, 0, 0, 0},
    {"cpuid", 0, 0, 0, 0, 0},
    {"bt", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"shld", MODRM, PARAM_RM, PARAM_REG, PARAM_UI8, 0},
    {"shld", MODRM, PARAM_RM, PARAM_REG, PARAM_CL, 0},
    BAD,
    BAD,
    {"push    gs", 0, 0, 0, 0, 0},
    {"pop     gs", 0, 0, 0, 0, 0},
    {"rsm", 0, 0, 0, 0, 0},
    {"bts", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"shrd", MODRM, PARAM_RM, PARAM_REG, PARAM_UI8, 0},
    {"shrd", MODRM, PARAM_RM, PARAM_REG, PARAM_CL, 0},
    {"group0FAE", GROUP, 0, 0, 0, 0},
    {"imul", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    // 0F B0
    {"cmpxchg", MODRM, PARAM_RM8, PARAM_REG8, 0, 0},
    {"cmpxchg", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"lss", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"btr", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"lfs", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"lgs", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"movzx", MODRM, PARAM_REG, PARAM_RMPTR8, 0, 0},
    {"movzx", MODRM, PARAM_REG, PARAM_RMPTR16, 0, 0},
    {"???\0???\0???\0popcnt", MODRM | VAR_NAME4, PARAM_REG, PARAM_RM, 0, 0},
    {"ud1", MODRM, PARAM_REG, PARAM_RM, 0, 0},
    {"group0FBA", GROUP, 0, 0, 0, 0},
    {"btc", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {"bsf\0bsf\0???\0tzcnt", MODRM | VAR_NAME4, PARAM_REG, PARAM_RM, 0, 0},
    {"bsr\0bsr\0???\0lzcnt", MODRM | VAR_NAME4, PARAM_REG, PARAM_RM, 0, 0},
    {"movsx", MODRM, PARAM_REG, PARAM_RMPTR8, 0, 0},
    {"movsx", MODRM, PARAM_REG, PARAM_RMPTR16, 0, 0},
    // 0F C0
    {"xadd", MODRM, PARAM_RM8, PARAM_REG8, 0, 0},
    {"xadd", MODRM, PARAM_RM, PARAM_REG, 0, 0},
    {SSE4("cmp"), MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_UI8, 0},
    {"movnti", MODRM, PARAM_RM, PARAM_REG3264, 0, 0},
    {"pinsrw", MODRM, PARAM_MMX, PARAM_RM, PARAM_UI8, 0},
    {"pextrw", MODRM, PARAM_REG3264, PARAM_MMXM, PARAM_UI8, 0},
    {"shufps\0shufpd\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_UI8, 0},
    {"group0FC7", GROUP, 0, 0, 0, 0},
    R8("bswap", 0, 0, 0),
    // 0F D0
    SSEOP("???\0addsubpd\0addsubps\0???"),
    MMXOP("psrlw"),
    MMXOP("psrld"),
    MMXOP("psrlq"),
    MMXOP("paddq"),
    MMXOP("pmullw"),
    {"???\0movq\0movdq2q\0movq2dq", MODRM | VAR_NAME4, PARAM_MMXM, PARAM_MMX, 0, 0},
    {"pmovmskb", MODRM, PARAM_REG3264, PARAM_MMXM, 0, 0},
    MMXOP("psubusb"),
    MMXOP("psubusw"),
    MMXOP("pminub"),
    MMXOP("pand"),
    MMXOP("paddusb"),
    MMXOP("paddusw"),
    MMXOP("pmaxub"),
    MMXOP("pandn"),
    // 0F E0
    MMXOP("pavgb"),
    MMXOP("psraw"),
    MMXOP("psrad"),
    MMXOP("pavgw"),
    MMXOP("pmulhuw"),
    MMXOP("pmulhw"),
    SSEOP("???\0cvttpd2dq\0cvtpd2dq\0cvtdq2pd"),
    {"movntq\0movntdq\0???\0???", MODRM | VAR_NAME4, PARAM_MMXM, PARAM_MMX, 0, 0},
    MMXOP("psubsb"),
    MMXOP("psubsw"),
    MMXOP("pminsw"),
    MMXOP("por"),
    MMXOP("paddsb"),
    MMXOP("paddsw"),
    MMXOP("pmaxsw"),
    MMXOP("pxor"),
    // 0F F0
    SSEOP("???\0???\0lddqu\0???"),
    MMXOP("psllw"),
    MMXOP("pslld"),
    MMXOP("psllq"),
    MMXOP("pmuludq"),
    MMXOP("pmaddwd"),
    MMXOP("psadbw"),
    {"maskmovq\0maskmovdqu\0???\0???", MODRM | VAR_NAME4, PARAM_MMX, PARAM_MMXM, 0, 0},
    MMXOP("psubb"),
    MMXOP("psubw"),
    MMXOP("psubd"),
    MMXOP("psubq"),
    MMXOP("paddb"),
    MMXOP("paddw"),
    MMXOP("paddd"),
    BAD,
};

// These instructions exist for mm registers without a prefix and for xmm registers with 66, which
// is just what MMXOP renders.
#define SSSE3(name) MMXOP(name)
#define SSE41(name) SSEOP("???\0" name "\0???\0???")

// Indexed by the byte after 0F 38. The ten BAD16 lines cover the 160 opcodes 50 to EF. In the rows
// F0 and F1 the prefix switches the instruction itself: F2 selects crc32, otherwise the name is
// movbe.
op const i386_disassembler::i386_opcode_table0F38[256] = {
    // 0F 38 00
    SSSE3("pshufb"),
    SSSE3("phaddw"),
    SSSE3("phaddd"),
    SSSE3("phaddsw"),
    SSSE3("pmaddubsw"),
    SSSE3("phsubw"),
    SSSE3("phsubd"),
    SSSE3("phsubsw"),
    SSSE3("psignb"),
    SSSE3("psignw"),
    SSSE3("psignd"),
    SSSE3("pmulhrsw"),
    BAD4,
    // 10
    {"???\0pblendvb\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_XMM0, 0},
    BAD,
    BAD,
    BAD,
    {"???\0blendvps\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_XMM0, 0},
    {"???\0blendvpd\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_XMM0, 0},
    BAD,
    SSE41("ptest"),
    BAD4,
    SSSE3("pabsb"),
    SSSE3("pabsw"),
    SSSE3("pabsd"),
    BAD,
    // 20
    SSE41("pmovsxbw"),
    SSE41("pmovsxbd"),
    SSE41("pmovsxbq"),
    SSE41("pmovsxwd"),
    SSE41("pmovsxwq"),
    SSE41("pmovsxdq"),
    BAD,
    BAD,
    SSE41("pmuldq"),
    SSE41("pcmpeqq"),
    SSE41("movntdqa"),
    SSE41("packusdw"),
    BAD4,
    // 30
    SSE41("pmovzxbw"),
    SSE41("pmovzxbd"),
    SSE41("pmovzxbq"),
    SSE41("pmovzxwd"),
    SSE41("pmovzxwq"),
    SSE41("pmovzxdq"),
    BAD,
    SSE41("pcmpgtq"),
    SSE41("pminsb"),
    SSE41("pminsd"),
    SSE41("pminuw"),
    SSE41("pminud"),
    SSE41("pmaxsb"),
    SSE41("pmaxsd"),
    SSE41("pmaxuw"),
    SSE41("pmaxud"),
    // 40
    SSE41("pmulld"),
    SSE41("phminposuw"),
    BAD,
    BAD,
    BAD4,
    BAD4,
    BAD4,
    // 50-EF
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    // F0
    {"movbe\0movbe\0crc32\0???", MODRM | VAR_NAME4, PARAM_REG, PARAM_RMPTR8, 0, 0},
    {"movbe\0movbe\0crc32\0???", MODRM | VAR_NAME4, PARAM_REG, PARAM_RM, 0, 0},
    BAD,
    BAD,
    BAD4,
    BAD4,
    BAD4};

#define SSE41I(name)                                                                                                   \
    {                                                                                                                  \
        "???\0" name "\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_XMMM, PARAM_UI8, 0                              \
    }

// Indexed by the byte after 0F 3A. Rows 14 to 17 extract from an xmm register, so their r/m
// operand comes first, and rows 20 and 22 insert, so it comes second. Operand order in a row is
// print order, not encoding order.
op const i386_disassembler::i386_opcode_table0F3A[256] = {
    // 0F 3A 00
    BAD4,
    BAD4,
    SSE41I("roundps"),
    SSE41I("roundpd"),
    SSE41I("roundss"),
    SSE41I("roundsd"),
    SSE41I("blendps"),
    SSE41I("blendpd"),
    SSE41I("pblendw"),
    {"palignr", MODRM, PARAM_MMX, PARAM_MMXM, PARAM_UI8, 0},
    // 10
    BAD4,
    {"???\0pextrb\0???\0???", MODRM | VAR_NAME4, PARAM_RM8, PARAM_XMM, PARAM_UI8, 0},
    {"???\0pextrw\0???\0???", MODRM | VAR_NAME4, PARAM_RM16, PARAM_XMM, PARAM_UI8, 0},
    {"???\0pextrd\0???\0???", MODRM | VAR_NAME4, PARAM_RM, PARAM_XMM, PARAM_UI8, 0},
    {"???\0extractps\0???\0???", MODRM | VAR_NAME4, PARAM_RM32, PARAM_XMM, PARAM_UI8, 0},
    BAD4,
    BAD4,
    // 20
    {"???\0pinsrb\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_RM8, PARAM_UI8, 0},
    SSE41I("insertps"),
    {"???\0pinsrd\0???\0???", MODRM | VAR_NAME4, PARAM_XMM, PARAM_RM, PARAM_UI8, 0},
    BAD,
    BAD4,
    BAD4,
    BAD4,
    // 30
    BAD16,
    // 40
    SSE41I("dpps"),
    SSE41I("dppd"),
    SSE41I("mpsadbw"),
    BAD,
    SSE41I("pclmulqdq"),
    BAD,
    BAD,
    BAD,
    BAD4,
    BAD4,
    // 50
    BAD16,
    // 60
    SSE41I("pcmpestrm"),
    SSE41I("pcmpestri"),
    SSE41I("pcmpistrm"),
    SSE41I("pcmpistri"),
    BAD4,
    BAD4,
    BAD4,
    // 70-FF
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16,
    BAD16};

namespace
{

// Eight group members that share their operands, in the order of the ModRM reg field. Their kind
// is 0 because decode_opcode has already read the ModRM byte when it gets to them.
#define GRP8(n0, n1, n2, n3, n4, n5, n6, n7, p1, p2)                                                                   \
    {n0, 0, p1, p2, 0, 0}, {n1, 0, p1, p2, 0, 0}, {n2, 0, p1, p2, 0, 0}, {n3, 0, p1, p2, 0, 0}, {n4, 0, p1, p2, 0, 0}, \
        {n5, 0, p1, p2, 0, 0}, {n6, 0, p1, p2, 0, 0},                                                                  \
    {                                                                                                                  \
        n7, 0, p1, p2, 0, 0                                                                                            \
    }
// The order is that of the reg field and equals the order of the ALU blocks in the one-byte table:
// add is 0, cmp is 7. For 83 F8 05 the reg field is 7, which gives "cmp     eax,5h" with 32-bit
// operands.
#define ALUG(p1, p2) GRP8("add", "or", "adc", "sbb", "and", "sub", "xor", "cmp", p1, p2)
// Slots 4 and 6 are the same left shift under two names, so a text of "sal" tells that the reg
// field was 6.
#define SHG(p1, p2) GRP8("rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar", p1, p2)

// Serves both 80 and 82, whose rows in the one-byte table carry the same group name.
op const group80_table[8] = {ALUG(PARAM_RMPTR8, PARAM_UI8)};
op const group81_table[8] = {ALUG(PARAM_RMPTR, PARAM_IMM)};
// Here the immediate is a sign-extended byte, so it prints with a sign: an FF byte shows as -1h,
// where the group 81 immediate shows as an unsigned number.
op const group83_table[8] = {ALUG(PARAM_RMPTR, PARAM_I8)};
op const groupC0_table[8] = {SHG(PARAM_RMPTR8, PARAM_UI8)};
op const groupC1_table[8] = {SHG(PARAM_RMPTR, PARAM_UI8)};
op const groupD0_table[8] = {SHG(PARAM_RMPTR8, PARAM_1)};
op const groupD1_table[8] = {SHG(PARAM_RMPTR, PARAM_1)};
op const groupD2_table[8] = {SHG(PARAM_RMPTR8, PARAM_CL)};
op const groupD3_table[8] = {SHG(PARAM_RMPTR, PARAM_CL)};
// Only slots 0 and 1 have an immediate. The reg field thus decides the length of the instruction
// as well as its name. groupF7_table follows the same pattern with a full-size immediate.
op const groupF6_table[8] = {{"test", 0, PARAM_RMPTR8, PARAM_UI8, 0, 0}, {"test", 0, PARAM_RMPTR8, PARAM_UI8, 0, 0},
                             {"not", 0, PARAM_RMPTR8, 0, 0, 0},          {"neg", 0, PARAM_RMPTR8, 0, 0, 0},
                             {"mul", 0, PARAM_RMPTR8, 0, 0, 0},          {"imul", 0, PARAM_RMPTR8, 0, 0, 0},
                             {"div", 0, PARAM_RMPTR8, 0, 0, 0},          {"idiv", 0, PARAM_RMPTR8, 0, 0, 0}};
op const groupF7_table[8] = {{"test", 0, PARAM_RMPTR, PARAM_IMM, 0, 0}, {"test", 0, PARAM_RMPTR, PARAM_IMM, 0, 0},
                             {"not", 0, PARAM_RMPTR, 0, 0, 0},          {"neg", 0, PARAM_RMPTR, 0, 0, 0},
                             {"mul", 0, PARAM_RMPTR, 0, 0, 0},          {"imul", 0, PARAM_RMPTR, 0, 0, 0},
                             {"div", 0, PARAM_RMPTR, 0, 0, 0},          {"idiv", 0, PARAM_RMPTR, 0, 0, 0}};
op const groupFE_table[8] = {{"inc", 0, PARAM_RMPTR8, 0, 0, 0}, {"dec", 0, PARAM_RMPTR8, 0, 0, 0}, BAD, BAD, BAD4};
// Near call, near jmp and push are ALWAYS64, so their memory operand shows as "qword ptr" in
// 64-bit mode. The far forms carry "far ptr" inside the mnemonic and take PARAM_RM, which adds no
// size text of its own. The step flags need their full name here, since this table is not a member
// of the class.
op const groupFF_table[8] = {{"inc", 0, PARAM_RMPTR, 0, 0, 0},
                             {"dec", 0, PARAM_RMPTR, 0, 0, 0},
                             {"call", ALWAYS64, PARAM_RMPTR, 0, 0, util::disasm_interface::STEP_OVER},
                             {"call    far ptr ", 0, PARAM_RM, 0, 0, util::disasm_interface::STEP_OVER},
                             {"jmp", ALWAYS64, PARAM_RMPTR, 0, 0, 0},
                             {"jmp     far ptr ", 0, PARAM_RM, 0, 0, 0},
                             {"push", ALWAYS64, PARAM_RMPTR, 0, 0, 0},
                             BAD};
op const group0F00_table[8] = {{"sldt", 0, PARAM_RM16, 0, 0, 0},
                               {"str", 0, PARAM_RM16, 0, 0, 0},
                               {"lldt", 0, PARAM_RM16, 0, 0, 0},
                               {"ltr", 0, PARAM_RM16, 0, 0, 0},
                               {"verr", 0, PARAM_RM16, 0, 0, 0},
                               {"verw", 0, PARAM_RM16, 0, 0, 0},
                               BAD,
                               BAD};
// Used for memory operands. When the mod field is 3, decode_opcode looks up the whole ModRM byte
// in a list of its own instead.
op const group0F01_table[8] = {{"sgdt", 0, PARAM_RM, 0, 0, 0},   {"sidt", 0, PARAM_RM, 0, 0, 0},
                               {"lgdt", 0, PARAM_RM, 0, 0, 0},   {"lidt", 0, PARAM_RM, 0, 0, 0},
                               {"smsw", 0, PARAM_RM16, 0, 0, 0}, BAD,
                               {"lmsw", 0, PARAM_RM16, 0, 0, 0}, {"invlpg", 0, PARAM_RM, 0, 0, 0}};
op const group0F0D_table[8] = {
    {"prefetch", 0, PARAM_RM8, 0, 0, 0}, {"prefetchw", 0, PARAM_RM8, 0, 0, 0}, BAD, BAD, BAD4};
// Four entries, not eight: the row is marked GROUP_MOD, so the index is the mod field. Entries 0
// to 2 are memory forms and agree; entry 3 is the register form, where the unprefixed name becomes
// movhlps.
op const group0F12_table[4] = {{"movlps\0movlpd\0movddup\0movsldup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movlps\0movlpd\0movddup\0movsldup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movlps\0movlpd\0movddup\0movsldup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movhlps\0???\0movddup\0movsldup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0}};
// Indexed by the mod field like group0F12_table; the register form without a prefix is movlhps.
op const group0F16_table[4] = {{"movhps\0movhpd\0???\0movshdup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movhps\0movhpd\0???\0movshdup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movhps\0movhpd\0???\0movshdup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0},
                               {"movlhps\0???\0???\0movshdup", VAR_NAME4, PARAM_XMM, PARAM_XMMM, 0, 0}};
op const group0F18_table[8] = {{"prefetchnta", 0, PARAM_RM8, 0, 0, 0}, {"prefetcht0", 0, PARAM_RM8, 0, 0, 0},
                               {"prefetcht1", 0, PARAM_RM8, 0, 0, 0},  {"prefetcht2", 0, PARAM_RM8, 0, 0, 0},
                               {"nop_hint", 0, PARAM_RM8, 0, 0, 0},    {"nop_hint", 0, PARAM_RM8, 0, 0, 0},
                               {"nop_hint", 0, PARAM_RM8, 0, 0, 0},    {"nop_hint", 0, PARAM_RM8, 0, 0, 0}};
// Shifts by an immediate count. The reg field is taken up by the operation, so the register
// operand comes from the rm field, which is why these rows use PARAM_MMX2 and not PARAM_MMX.
op const group0F71_table[8] = {BAD,
                               BAD,
                               {"psrlw", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD,
                               {"psraw", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD,
                               {"psllw", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD};
op const group0F72_table[8] = {BAD,
                               BAD,
                               {"psrld", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD,
                               {"psrad", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD,
                               {"pslld", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD};
// Slots 3 and 7 shift a whole xmm register by bytes and exist only with 66, so they need the
// four-name form while the others have one name for mm and xmm.
op const group0F73_table[8] = {BAD,
                               BAD,
                               {"psrlq", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               {"???\0psrldq\0???\0???", VAR_NAME4, PARAM_MMX2, PARAM_UI8, 0, 0},
                               BAD,
                               BAD,
                               {"psllq", 0, PARAM_MMX2, PARAM_UI8, 0, 0},
                               {"???\0pslldq\0???\0???", VAR_NAME4, PARAM_MMX2, PARAM_UI8, 0, 0}};
// The last three members are marked GROUP_MOD: 0F AE E8 has mod 3 and reg 5 and prints lfence,
// while the same reg field with a memory operand prints xrstor and the address.
op const group0FAE_table[8] = {{"fxsave", 0, PARAM_RM, 0, 0, 0},
                               {"fxrstor", 0, PARAM_RM, 0, 0, 0},
                               {"ldmxcsr", 0, PARAM_RMPTR32, 0, 0, 0},
                               {"stmxcsr", 0, PARAM_RMPTR32, 0, 0, 0},
                               {"xsave", 0, PARAM_RM, 0, 0, 0},
                               {"lfence\0xrstor", GROUP_MOD, 0, 0, 0, 0},
                               {"mfence\0xsaveopt", GROUP_MOD, 0, 0, 0, 0},
                               {"sfence\0clflush", GROUP_MOD, 0, 0, 0, 0}};
// Bit tests with an immediate bit number. The first four reg values are undefined.
op const group0FBA_table[8] = {BAD,
                               BAD,
                               BAD,
                               BAD,
                               {"bt", 0, PARAM_RMPTR, PARAM_UI8, 0, 0},
                               {"bts", 0, PARAM_RMPTR, PARAM_UI8, 0, 0},
                               {"btr", 0, PARAM_RMPTR, PARAM_UI8, 0, 0},
                               {"btc", 0, PARAM_RMPTR, PARAM_UI8, 0, 0}};
op const group0FC7_table[8] = {BAD,
                               {"cmpxchg8b", 0, PARAM_M64PTR, 0, 0, 0},
                               BAD,
                               BAD,
                               BAD,
                               BAD,
                               {"rdrand", 0, PARAM_RM, 0, 0, 0},
                               {"rdseed", 0, PARAM_RM, 0, 0, 0}};

} // namespace

i386_disassembler::GROUP_OP const i386_disassembler::group_op_table[25] = {
    {"group80", group80_table},     {"group81", group81_table},     {"group83", group83_table},
    {"groupC0", groupC0_table},     {"groupC1", groupC1_table},     {"groupD0", groupD0_table},
    {"groupD1", groupD1_table},     {"groupD2", groupD2_table},     {"groupD3", groupD3_table},
    {"groupF6", groupF6_table},     {"groupF7", groupF7_table},     {"groupFE", groupFE_table},
    {"groupFF", groupFF_table},     {"group0F00", group0F00_table}, {"group0F01", group0F01_table},
    {"group0F0D", group0F0D_table}, {"group0F12", group0F12_table}, {"group0F16", group0F16_table},
    {"group0F18", group0F18_table}, {"group0F71", group0F71_table}, {"group0F72", group0F72_table},
    {"group0F73", group0F73_table}, {"group0FAE", group0FAE_table}, {"group0FBA", group0FBA_table},
    {"group0FC7", group0FC7_table}};

//-------------------------------------------------
//  reading
//-------------------------------------------------

// A byte past the maximum length reads as 0xFF and consumes nothing.
u8 i386_disassembler::fetch()
{
    // The left side is the number of bytes the instruction would have after this read. With a
    // limit of 15, fifteen reads succeed and the sixteenth returns the filler without moving m_pc,
    // so the reported length can't pass the limit.
    if (m_pc - m_base_pc + 1 > m_max_length)
        return 0xff;
    return m_opcodes->r8(m_pc++);
}

u8 i386_disassembler::peek() const
{
    // Same test as in fetch, so that peek returns the byte the next fetch will return, filler
    // included.
    if (m_pc - m_base_pc + 1 > m_max_length)
        return 0xff;
    return m_opcodes->r8(m_pc);
}

u16 i386_disassembler::fetch16()
{
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the two sides of | are evaluated. With both calls in one expression the bytes could be
    // swapped. fetch32 and fetch64 split their reads for the same reason.
    u16 const lo = fetch();
    return u16(lo | (u16(fetch()) << 8));
}

// Little-endian, built from two 16-bit reads. Each byte past the length limit counts as 0xFF on
// its own, so a value that is cut off keeps its real low bytes and has ones above them.
u32 i386_disassembler::fetch32()
{
    u32 const lo = fetch16();
    return lo | (u32(fetch16()) << 16);
}

u64 i386_disassembler::fetch64()
{
    u64 const lo = fetch32();
    return lo | (u64(fetch32()) << 32);
}

//-------------------------------------------------
//  numbers
//-------------------------------------------------

std::string i386_disassembler::hexstring(u32 value, int digits) const
{
    char buffer[24];
    // Zero digits means no padding; otherwise the number is filled with leading zeros to that
    // width, as for a selector with four digits.
    if (digits)
        std::snprintf(buffer, sizeof(buffer), "%0*Xh", digits, value);
    else
        std::snprintf(buffer, sizeof(buffer), "%Xh", value);
    // A number that starts with a letter gets a 0 in front so that it can't be read as a symbol:
    // 255 becomes 0FFh, while 1Ah stays as it is. The 0 comes on top of the requested digits.
    if (buffer[0] >= 'A' && buffer[0] <= 'F')
        return std::string("0") + buffer;
    return buffer;
}

std::string i386_disassembler::hexstring64(u32 lo, u32 hi) const
{
    char buffer[40];
    // The low half needs all of its eight digits once there is a high half: hi 1 and lo 2 must
    // give 100000002h, not 12h.
    if (hi != 0)
        std::snprintf(buffer, sizeof(buffer), "%X%08Xh", hi, lo);
    else
        std::snprintf(buffer, sizeof(buffer), "%Xh", lo);
    if (buffer[0] >= 'A' && buffer[0] <= 'F')
        return std::string("0") + buffer;
    return buffer;
}

// Formats a branch target. Outside 64-bit mode only the low 32 bits are shown.
std::string i386_disassembler::hexstringpc(u64 pc) const
{
    if (m_mode == 64)
        return hexstring64(u32(pc), u32(pc >> 32));
    return hexstring(u32(pc), 0);
}

std::string i386_disassembler::shexstring(u32 value, int digits, bool sign) const
{
    // Values with the top bit set are taken as negative. Negating in unsigned arithmetic is well
    // defined for all of them: FFFFFFF6h gives -0Ah, and 80000000h, which has no positive
    // counterpart in 32 signed bits, gives -80000000h.
    if (value >= 0x80000000)
        return "-" + hexstring(u32(-value), digits);
    // The explicit plus is for displacements that are appended to a register name; plain
    // immediates leave it out.
    if (sign)
        return "+" + hexstring(value, digits);
    return hexstring(value, digits);
}

//-------------------------------------------------
//  operands
//-------------------------------------------------

std::string i386_disassembler::handle_sib_byte(u8 mod)
{
    u8 sib;
    if (m_pc - m_base_pc + 1 > m_max_length)
        sib = 0xff; // cut off: base 7, index 7, scale 3
    else
        sib = fetch();
    u8 const scale = (sib >> 6) & 3;
    // REX.X supplies the fourth bit of the index register and REX.B that of the base, so both run
    // from 0 to 15.
    u8 const index = ((sib >> 3) & 7) | m_sibex;
    u8 const base = (sib & 7) | m_rmex;
    // Selects 64-bit or 32-bit register names. 16-bit addressing has no SIB byte, and handle_modrm
    // does not call here for it.
    u32 const size = m_address_size == 2 ? 2 : 1;

    std::string text;
    // Base 5 with mod 0 means a 32-bit displacement in place of a base register. The test masks
    // off the REX bit, so r13 is caught as well as rbp. The displacement has to be read here,
    // because handle_modrm reads one after the SIB byte only for mod 1 and 2.
    if ((base & 7) == 5 && mod == 0)
        text = hexstring(fetch32(), 0);
    else
        text = i386_reg[size][base];
    // Index 4 means that there is no index. The comparison takes in the REX bit, so 12 is a real
    // index, r12. For example, SIB byte 88h has scale 2, index 1 and base 0 and gives eax+ecx*4
    // with 32-bit addresses.
    if (index != 4)
    {
        text += "+";
        text += i386_reg[size][index];
        if (scale)
        {
            text += "*";
            // Scale codes 1, 2 and 3 give the factors 2, 4 and 8, so a single digit is always
            // enough.
            text += char('0' + (1 << scale));
        }
    }
    return text;
}

// Reads the ModRM byte with any SIB byte and displacement, and keeps the byte in m_modrm and the
// finished address text in m_modrm_string for handle_param. It has to run before any operand is
// rendered, because an immediate lies behind the displacement in the code. For a register operand
// (mod 3) the text stays empty.
void i386_disassembler::handle_modrm()
{
    m_modrm_string.clear();
    m_modrm = fetch();
    u8 const mod = (m_modrm >> 6) & 3;
    u8 const rm = (m_modrm & 7) | m_rmex;
    if (mod == 3)
        return;

    static char const *const seg[] = {"cs:", "ds:", "es:", "fs:", "gs:", "ss:"};
    // An override is printed before the bracket, as in fs:[eax]. m_segment is 0 when no segment
    // prefix was seen.
    if (m_segment >= SEG_CS && m_segment <= SEG_SS)
        m_modrm_string = seg[m_segment - SEG_CS];
    m_modrm_string += "[";

    if (m_address_size == 0)
    {
        // The eight fixed base and index pairs of 16-bit addressing, in the order of the rm field.
        static char const *const base16[] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
        // With mod 0, rm 6 is a plain 16-bit address and not bp. To address [bp] the code has to
        // use mod 1 or 2 with a zero displacement, which the lines below leave out of the text.
        if (mod == 0 && (rm & 7) == 6)
            m_modrm_string += hexstring(fetch16(), 0);
        else
        {
            m_modrm_string += base16[rm & 7];
            if (mod == 1)
            {
                // The displacement is sign-extended before printing. With 16-bit addresses, ModRM
                // 46h followed by FE has mod 1 and rm 6 and gives [bp-2h].
                s8 const disp = s8(fetch());
                if (disp)
                    m_modrm_string += shexstring(u32(s32(disp)), 0, true);
            }
            else if (mod == 2)
            {
                s16 const disp = s16(fetch16());
                if (disp)
                    m_modrm_string += shexstring(u32(s32(disp)), 0, true);
            }
        }
    }
    else
    {
        u32 const size = m_address_size == 2 ? 2 : 1;
        // The escape to a SIB byte is decided on the three encoded bits alone. With REX.B set, rm
        // is 12, and it still means a SIB byte, not r12.
        if ((rm & 7) == 4)
            m_modrm_string += handle_sib_byte(mod);
        else if (mod == 0 && (rm & 7) == 5)
        {
            // mod 0 with rm 5 is an absolute address in 32-bit mode but relative to the
            // instruction pointer in 64-bit mode. The text keeps the displacement as encoded, such
            // as [rip+10h], and does not work out the target. A zero displacement is printed here
            // too.
            if (m_mode == 64)
            {
                m_modrm_string += size == 2 ? "rip" : "eip";
                m_modrm_string += shexstring(fetch32(), 0, true);
            }
            else
                m_modrm_string += hexstring(fetch32(), 0);
        }
        else
            m_modrm_string += i386_reg[size][rm];
        // Comes after the SIB handling because the displacement follows the SIB byte in the code.
        if (mod == 1)
        {
            s8 const disp = s8(fetch());
            if (disp)
                m_modrm_string += shexstring(u32(s32(disp)), 0, true);
        }
        else if (mod == 2)
        {
            u32 const disp = fetch32();
            if (disp)
                m_modrm_string += shexstring(disp, 0, true);
        }
    }
    m_modrm_string += "]";
}

// Turns one operand kind into text. The register and memory kinds only use what handle_modrm has
// stored, but the immediate, displacement and address kinds fetch their bytes here. The calls must
// therefore follow the byte order of the instruction, each made once, and come after name_of,
// which may still change m_operand_size.
std::string i386_disassembler::handle_param(u32 param)
{
    u8 const mod = (m_modrm >> 6) & 3;
    u8 const reg = ((m_modrm >> 3) & 7) | m_regex;
    u8 const rm = (m_modrm & 7) | m_rmex;
    // True if a 66, F2 or F3 came before the opcode. The MMX kinds use it to choose between the mm
    // and xmm registers.
    bool const sse = m_pre0f == 0x66 || m_pre0f == 0xf2 || m_pre0f == 0xf3;
    // Only F2 and F3, the scalar forms, pair an xmm register with a general register: F3 0F 2A C1
    // in 32-bit mode is "cvtsi2ss xmm0,ecx".
    bool const gpsse = m_pre0f == 0xf2 || m_pre0f == 0xf3;
    char buffer[32];
    // Any REX prefix switches the byte register table, so the test is on the whole prefix byte and
    // not on one of its bits.
    auto reg8 = [&](u8 r) -> std::string { return m_rex ? i386_reg8rex[r & 15] : i386_reg8[r & 7]; };
    // Adds the size text to the address. The cases that use it return the register name for mod 3
    // before they get here.
    auto ptr = [&](char const *size) { return mod == 3 ? std::string() : std::string(size) + m_modrm_string; };

    switch (param)
    {
    case PARAM_REG:
        return i386_reg[m_operand_size][reg];
    case PARAM_REG8:
        return reg8(reg);
    case PARAM_REG16:
        return i386_reg[0][reg];
    case PARAM_REG32:
        return i386_reg[1][reg];
    case PARAM_REG3264:
        // Never narrower than 32 bits: a 66 prefix that selects the xmm form of pmovmskb must not
        // turn eax into ax.
        return i386_reg[m_operand_size == 2 ? 2 : 1][reg];
    case PARAM_REG2_32:
        // Moves to and from control, debug and test registers take their width from the mode
        // alone, so operand size prefixes are ignored. The general register is in the rm field.
        return i386_reg[m_mode == 64 ? 2 : 1][rm];
    case PARAM_MMX:
        // There are only eight mm registers, so the REX bit is masked off for them and kept for
        // xmm.
        std::snprintf(buffer, sizeof(buffer), sse ? "xmm%d" : "mm%d", sse ? reg : reg & 7);
        return buffer;
    case PARAM_MMX2:
        std::snprintf(buffer, sizeof(buffer), sse ? "xmm%d" : "mm%d", sse ? rm : rm & 7);
        return buffer;
    case PARAM_XMM:
        std::snprintf(buffer, sizeof(buffer), "xmm%d", reg);
        return buffer;
    case PARAM_RM:
    case PARAM_RMPTR:
        if (mod == 3)
            return i386_reg[m_operand_size][rm];
        // The bare address is enough when a register operand beside it already shows the width.
        if (param == PARAM_RM)
            return m_modrm_string;
        return std::string(m_operand_size == 2   ? "qword ptr "
                           : m_operand_size == 1 ? "dword ptr "
                                                 : "word ptr ") +
               m_modrm_string;
    case PARAM_RM8:
    case PARAM_RMPTR8:
        if (mod == 3)
            return reg8(rm);
        return param == PARAM_RM8 ? m_modrm_string : ptr("byte ptr ");
    case PARAM_RM16:
    case PARAM_RMPTR16:
        if (mod == 3)
            return i386_reg[0][rm];
        return param == PARAM_RM16 ? m_modrm_string : ptr("word ptr ");
    case PARAM_RM32:
    case PARAM_RMPTR32:
        if (mod == 3)
            return i386_reg[1][rm];
        return param == PARAM_RM32 ? m_modrm_string : ptr("dword ptr ");
    case PARAM_RMXMM:
        if (mod != 3)
            return m_modrm_string;
        if (gpsse)
            return i386_reg[m_operand_size == 2 ? 2 : 1][rm];
        std::snprintf(buffer, sizeof(buffer), "xmm%d", rm);
        return buffer;
    case PARAM_REGORXMM:
        if (gpsse)
            return i386_reg[m_operand_size == 2 ? 2 : 1][reg];
        std::snprintf(buffer, sizeof(buffer), "xmm%d", reg);
        return buffer;
    case PARAM_M64:
    case PARAM_M64PTR:
        // These kinds describe memory, so a register form has no meaning.
        if (mod == 3)
            return "???";
        return param == PARAM_M64 ? m_modrm_string : "qword ptr " + m_modrm_string;
    case PARAM_MMXM:
        if (mod != 3)
            return m_modrm_string;
        std::snprintf(buffer, sizeof(buffer), sse ? "xmm%d" : "mm%d", sse ? rm : rm & 7);
        return buffer;
    case PARAM_XMMM:
        if (mod != 3)
            return m_modrm_string;
        std::snprintf(buffer, sizeof(buffer), "xmm%d", rm);
        return buffer;
    case PARAM_I4:
        std::snprintf(buffer, sizeof(buffer), "%d", fetch() & 15);
        return buffer;
    case PARAM_I8:
        // The byte is sign-extended to 32 bits, so FF prints as -1h. No plus sign is written for
        // positive values.
        return shexstring(u32(s32(s8(fetch()))), 0, false);
    case PARAM_I16:
        return shexstring(u32(s32(s16(fetch16()))), 0, false);
    case PARAM_UI8:
        return hexstring(fetch(), 0);
    case PARAM_UI16:
        return hexstring(fetch16(), 0);
    case PARAM_IMM:
        // A 64-bit instruction also carries a four-byte immediate, so sizes 1 and 2 read the same
        // number of bytes. The exception is mov to a register by B8 to BF, which uses PARAM_IMM64.
        if (m_operand_size)
            return hexstring(fetch32(), 0);
        return hexstring(fetch16(), 0);
    case PARAM_IMM64:
        // With REX.W the immediate really is eight bytes long; reading only four would leave the
        // rest to be decoded as the next instruction.
        if (m_operand_size == 2)
        {
            u64 const value = fetch64();
            return hexstring64(u32(value), u32(value >> 32));
        }
        if (m_operand_size == 1)
            return hexstring(fetch32(), 0);
        return hexstring(fetch16(), 0);
    case PARAM_ADDR:
    {
        u32 offset;
        std::string offtext;
        // The offset comes first in the code but second in the text, so it is rendered into
        // offtext before the selector is fetched. With 16-bit operands, 9A 00 01 00 F0 gives
        // 0F000h:100h.
        if (m_operand_size)
            offtext = hexstring(offset = fetch32(), 0);
        else
            offtext = hexstring(offset = fetch16(), 0);
        u16 const selector = fetch16();
        return hexstring(selector, 4) + ":" + offtext;
    }
    case PARAM_REL:
        if (m_operand_size)
        {
            // The displacement counts from the end of the instruction. It is fetched in a
            // statement of its own so that m_pc is already past it when the sum is made.
            s32 const disp = s32(fetch32());
            return hexstringpc(u64(s64(m_pc) + disp) & (m_mode == 64 ? 0xffffffffu : ~0u));
        }
        else
        {
            s16 const disp = s16(fetch16());
            // A 16-bit target wraps within 64K. E9 FD FF at 100h leaves m_pc at 103h, adds -3 and
            // shows 100h.
            return hexstringpc(u16(m_pc + disp));
        }
    case PARAM_REL8:
    {
        s8 const disp = s8(fetch());
        u32 target = u32(m_pc + disp);
        // With 16-bit operands the target stays within 64K, as for the 16-bit case of PARAM_REL.
        // EB FE at 100h leaves m_pc at 102h, adds -2 and shows 100h, a jump to itself.
        if (m_operand_size == 0 && m_mode != 64)
            target &= 0xffff;
        return hexstringpc(target);
    }
    case PARAM_MEM_OFFS:
    {
        static char const *const seg[] = {"cs:", "ds:", "es:", "fs:", "gs:", "ss:"};
        std::string text;
        if (m_segment >= SEG_CS && m_segment <= SEG_SS)
            text = seg[m_segment - SEG_CS];
        // The width of this offset follows the address size, not the operand size: with 64-bit
        // addresses it is eight bytes long, whatever is moved.
        if (m_address_size == 2)
        {
            u64 const value = fetch64();
            return text + "[" + hexstring64(u32(value), u32(value >> 32)) + "]";
        }
        if (m_address_size == 1)
            return text + "[" + hexstring(fetch32(), 0) + "]";
        return text + "[" + hexstring(fetch16(), 0) + "]";
    }
    case PARAM_PREIMP:
    {
        static char const *const seg[] = {"cs:", "ds:", "es:", "fs:", "gs:", "ss:"};
        // String instructions and xlat address memory without naming it, so only a segment
        // override needs to be shown. Without one the operand is empty.
        if (m_segment >= SEG_CS && m_segment <= SEG_SS)
            return seg[m_segment - SEG_CS];
        return "";
    }
    case PARAM_SREG:
        // REX.R is masked off here, since i386_sreg has eight entries. The control and debug
        // registers below keep it, so 44 0F 20 C0 shows cr8.
        return i386_sreg[reg & 7];
    case PARAM_CREG:
        std::snprintf(buffer, sizeof(buffer), "cr%d", reg);
        return buffer;
    case PARAM_DREG:
        std::snprintf(buffer, sizeof(buffer), "dr%d", reg);
        return buffer;
    case PARAM_TREG:
        std::snprintf(buffer, sizeof(buffer), "tr%d", reg);
        return buffer;
    case PARAM_1:
        return "1";
    case PARAM_DX:
        return "dx";
    case PARAM_XMM0:
        return "xmm0";
    default:
        // REX.B extends only a register named by the opcode's low bits
        if (param >= PARAM_AL && param <= PARAM_BH)
            return m_reg_in_opcode && m_rex ? i386_reg8rex[(param - PARAM_AL) | m_rmex] : i386_reg8[param - PARAM_AL];
        if (param >= PARAM_EAX && param <= PARAM_EDI)
            return i386_reg[m_operand_size][(param - PARAM_EAX) | (m_reg_in_opcode ? m_rmex : 0)];
        return "";
    }
}

//-------------------------------------------------
//  x87
//-------------------------------------------------

void i386_disassembler::handle_fpu(std::ostream &stream, u8 op1, u8 op2)
{
    // memory forms: mnemonic and the operand's size text
    struct mem
    {
        char const *name;
        char const *size;
    };
    // Indexed by the low three bits of the escape byte (D8 to DF) and by the reg field. A null
    // name marks an undefined slot. An empty size text means that the operand prints as a bare
    // address.
    static mem const memforms[8][8] = {{{"fadd", "dword ptr "},
                                        {"fmul", "dword ptr "},
                                        {"fcom", "dword ptr "},
                                        {"fcomp", "dword ptr "},
                                        {"fsub", "dword ptr "},
                                        {"fsubr", "dword ptr "},
                                        {"fdiv", "dword ptr "},
                                        {"fdivr", "dword ptr "}},
                                       {{"fld", "dword ptr "},
                                        {nullptr, nullptr},
                                        {"fst", "dword ptr "},
                                        {"fstp", "dword ptr "},
                                        {"fldenv", "word ptr "},
                                        {"fldcw", "word ptr "},
                                        {"fnstenv", "word ptr "},
                                        {"fnstcw", "word ptr "}},
                                       {{"fiadd", "dword ptr "},
                                        {"fimul", "dword ptr "},
                                        {"ficom", "dword ptr "},
                                        {"ficomp", "dword ptr "},
                                        {"fisub", "dword ptr "},
                                        {"fisubr", "dword ptr "},
                                        {"fidiv", "dword ptr "},
                                        {"fidivr", "dword ptr "}},
                                       {{"fild", "dword ptr "},
                                        {"fisttp", "dword ptr "},
                                        {"fist", "dword ptr "},
                                        {"fistp", "dword ptr "},
                                        {nullptr, nullptr},
                                        {"fld", "tword ptr "},
                                        {nullptr, nullptr},
                                        {"fstp", "tword ptr "}},
                                       {{"fadd", "qword ptr "},
                                        {"fmul", "qword ptr "},
                                        {"fcom", "qword ptr "},
                                        {"fcomp", "qword ptr "},
                                        {"fsub", "qword ptr "},
                                        {"fsubr", "qword ptr "},
                                        {"fdiv", "qword ptr "},
                                        {"fdivr", "qword ptr "}},
                                       {{"fld", "qword ptr "},
                                        {"fisttp", "qword ptr "},
                                        {"fst", "qword ptr "},
                                        {"fstp", "qword ptr "},
                                        {"frstor", ""},
                                        {nullptr, nullptr},
                                        {"fnsave", ""},
                                        {"fnstsw", "word ptr "}},
                                       {{"fiadd", "word ptr "},
                                        {"fimul", "word ptr "},
                                        {"ficom", "word ptr "},
                                        {"ficomp", "word ptr "},
                                        {"fisub", "word ptr "},
                                        {"fisubr", "word ptr "},
                                        {"fidiv", "word ptr "},
                                        {"fidivr", "word ptr "}},
                                       {{"fild", "word ptr "},
                                        {"fisttp", "word ptr "},
                                        {"fist", "word ptr "},
                                        {"fistp", "word ptr "},
                                        {"fbld", ""},
                                        {"fild", "qword ptr "},
                                        {"fbstp", ""},
                                        {"fistp", "qword ptr "}}};
    // register forms by reg field: a format with one st(%d), or null for the special rows
    static char const *const regforms[8][8] = {
        {"fadd    st(0),st(%d)", "fmul    st(0),st(%d)", "fcom    st(0),st(%d)", "fcomp   st(0),st(%d)",
         "fsub    st(0),st(%d)", "fsubr   st(0),st(%d)", "fdiv    st(0),st(%d)", "fdivr   st(0),st(%d)"},
        {"fld     st(0),st(%d)", "fxch    st(0),st(%d)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"fcmovb  st(0),st(%d)", "fcmove  st(0),st(%d)", "fcmovbe st(0),st(%d)", "fcmovu  st(0),st(%d)", nullptr,
         nullptr, nullptr, nullptr},
        {"fcmovnb st(0),st(%d)", "fcmovne st(0),st(%d)", "fcmovnbe st(0),st(%d)", "fcmovnu st(0),st(%d)", nullptr,
         "fucomi  st(0),st(%d)", "fcomi   st(0),st(%d)", nullptr},
        {"fadd    st(%d),st(0)", "fmul    st(%d),st(0)", "fcom    st(%d),st(0)", "fcomp   st(%d),st(0)",
         "fsubr   st(%d),st(0)", "fsub    st(%d),st(0)", "fdivr   st(%d),st(0)", "fdiv    st(%d),st(0)"},
        {"ffree   st(%d)", nullptr, "fst     st(%d)", "fstp    st(%d)", "fucom   st(%d), st(0)", "fucomp  st(%d)",
         nullptr, nullptr},
        {"faddp   st(%d),st(0)", "fmulp   st(%d),st(0)", nullptr, nullptr, "fsubrp  st(%d),st(0)",
         "fsubp   st(%d),st(0)", "fdivrp  st(%d), st(0)", "fdivp   st(%d),st(0)"},
        {"ffreep  st(%d)", nullptr, nullptr, nullptr, nullptr, "fucomip st(%d)", "fcomip  st(%d),st(0)", nullptr}};
    // Instructions without an operand, for D9 E0 to D9 FF, indexed by the second byte minus E0h.
    // The 32 entries cover that range completely.
    static char const *const d9ops[32] = {"fchs",    "fabs",    "???",     "???",    "ftst",    "fxam",   "???",
                                          "???",     "fld1",    "fldl2t",  "fldl2e", "fldpi",   "fldlg2", "fldln2",
                                          "fldz",    "???",     "f2xm1",   "fyl2x",  "fptan",   "fpatan", "fxtract",
                                          "fprem1",  "fdecstp", "fincstp", "fprem",  "fyl2xp1", "fsqrt",  "fsincos",
                                          "frndint", "fscale",  "fsin",    "fcos"};

    u32 const esc = op1 & 7;
    u32 const reg = (op2 >> 3) & 7;
    u32 const rm = op2 & 7;
    char buffer[64];

    // Below C0h the mod field is 0 to 2, so the operand is in memory.
    if (op2 < 0xc0)
    {
        // Stepping back is right only if the caller's fetch consumed a byte. It did: past the
        // length limit fetch returns 0xFF, which is a register form and doesn't get here.
        --m_pc; // the ModRM byte is read again with its displacement
        handle_modrm();
        mem const &form = memforms[esc][reg];
        // Tested after handle_modrm, so an undefined instruction still has its address bytes
        // counted in the length.
        if (!form.name)
        {
            stream << "???";
            return;
        }
        std::snprintf(buffer, sizeof(buffer), "%-7s %s", form.name, form.size);
        stream << buffer << m_modrm_string;
        return;
    }

    // The entry itself is the printf format, so each one must hold exactly one %d. In the DC and
    // DE rows the result goes to st(i), and there the subtract and divide pairs stand the other
    // way round than in the D8 row.
    if (char const *format = regforms[esc][reg])
    {
        std::snprintf(buffer, sizeof(buffer), format, rm);
        stream << buffer;
        return;
    }
    // What is left are null entries in regforms: instructions named by the full second byte, and
    // undefined codes, which keep this text.
    char const *text = "???";
    switch (esc)
    {
    case 1:
        if (op2 == 0xd0)
            text = "fnop";
        else if (op2 >= 0xe0)
            text = d9ops[op2 - 0xe0];
        break;
    case 2:
        if (op2 == 0xe9)
            text = "fucompp";
        break;
    case 3:
        if (op2 == 0xe2)
            text = "fnclex";
        else if (op2 == 0xe3)
            text = "fninit";
        break;
    case 6:
        if (op2 == 0xd9)
            text = "fcompp";
        break;
    case 7:
        if (op2 == 0xe0)
            text = "fnstsw  ax";
        break;
    default:
        break;
    }
    stream << text;
}

//-------------------------------------------------
//  decoding
//-------------------------------------------------

char const *i386_disassembler::name_of(I386_OPCODE const &row)
{
    // Besides picking the name, this method sets the final operand size, so decode_opcode has to
    // call it before handle_param. In 64-bit mode a plain 50 becomes "push    rax" and 9C becomes
    // pushfq only because of the change made here.
    int index = 0;
    if ((row.flags & ALWAYS64) && m_mode == 64)
    {
        m_operand_size = 2;
        if (row.flags & VAR_NAME)
            index = 2;
    }
    else if (row.flags & VAR_NAME)
        index = int(m_operand_size);
    else if (row.flags & VAR_NAME4)
        index = m_pre0f == 0x66 ? 1 : m_pre0f == 0xf2 ? 2 : m_pre0f == 0xf3 ? 3 : 0;
    char const *name = row.mnemonic;
    // Steps over one NUL-terminated name at a time. A row must hold at least index + 1 names, or
    // the walk leaves the string.
    for (int n = 0; n < index; ++n)
        name += std::strlen(name) + 1;
    return name;
}

void i386_disassembler::print_rep(std::ostream &stream)
{
    // Clearing m_rep at the end makes a second call harmless, so the prefix appears once. The
    // field width matches the mnemonic column: F3 A4 gives "rep" and "movsb" each padded to eight
    // characters.
    if (m_rep)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%-7s ", m_rep == 0xf2 ? "repne" : "rep");
        stream << buffer;
        m_dasm_flags |= STEP_OVER;
        m_rep = 0;
    }
}

// Follows the instruction byte by byte. Prefix cases change the decoding state, fetch the next
// byte and restart the loop with the row it selects; escape cases move row to another table; a
// group, an x87 escape or a plain instruction prints its text and returns. op1 is always the byte
// that selected the current row, which the REX, repeat, three-byte and x87 cases need.
void i386_disassembler::decode_opcode(std::ostream &stream, I386_OPCODE const *row, u8 op1)
{
    // each iteration follows one prefix or escape; an instruction has at most 15 bytes
    for (;;)
    {
        // movsxd replaces arpl in 64-bit mode whatever the address size
        if ((row->flags & SPECIAL64) && m_mode == 64)
            row = &x64_opcode_alt[row->flags >> 24];

        switch (row->flags & 0xff)
        {
        case OP_SIZE:
            // A REX prefix counts only directly before the opcode, so a legacy prefix after it
            // cancels the register bits.
            m_rex = m_regex = m_sibex = m_rmex = 0;
            // The flag makes a repeated 66 harmless: without it a second one would flip the size
            // back. XOR with 1 swaps 16 and 32 bits, and size 2 is left alone.
            if (m_operand_size < 2 && !m_operand_prefix)
            {
                m_operand_size ^= 1;
                m_operand_prefix = true;
            }
            if (m_pre0f != 0xf2 && m_pre0f != 0xf3)
                m_pre0f = 0x66;
            op1 = fetch();
            row = &i386_opcode_table1[op1];
            continue;

        case ADDR_SIZE:
            m_rex = m_regex = m_sibex = m_rmex = 0;
            // In 64-bit mode the prefix goes from 64 to 32-bit addresses; otherwise it swaps 16
            // and 32. As with 66, only the first one counts.
            if (!m_address_prefix)
            {
                if (m_mode == 64)
                    m_address_size = m_address_size == 2 ? 1 : 2;
                else
                    m_address_size ^= 1;
                m_address_prefix = true;
            }
            op1 = fetch();
            row = &i386_opcode_table1[op1];
            continue;

        case SEG_CS:
        case SEG_DS:
        case SEG_ES:
        case SEG_FS:
        case SEG_GS:
        case SEG_SS:
            m_rex = m_regex = m_sibex = m_rmex = 0;
            // A later segment prefix replaces an earlier one.
            m_segment = row->flags & 0xff;
            op1 = fetch();
            row = &i386_opcode_table1[op1];
            continue;

        case ISREX:
            // Outside 64-bit mode 40 to 4F are inc and dec, so the case breaks out of the switch
            // and the row is handled as an instruction.
            if (m_mode == 64)
            {
                m_rex = op1;
                // REX.W wins over a 66 prefix, which in turn wins over the 32-bit default. The
                // other three bits each become 8, ready to be ORed into a register number. 4D 89
                // C8 has W, R and B set, so reg 1 becomes r9 and rm 0 becomes r8: mov r8,r9.
                m_operand_size = (op1 & 8) ? 2 : (m_operand_prefix ? 0 : 1);
                m_regex = (op1 & 4) ? 8 : 0;
                m_sibex = (op1 & 2) ? 8 : 0;
                m_rmex = (op1 & 1) ? 8 : 0;
                op1 = fetch();
                row = &i386_opcode_table1[op1];
                continue;
            }
            break;

        case PREFIX:
        {
            // a REP in front of an escape or a nop selects the SSE form; else it is printed with
            // the instruction it repeats
            m_pre0f = op1;
            m_rep = op1;
            op1 = fetch();
            row = &i386_opcode_table1[op1];
            continue;
        }

        case TWO_BYTE:
        {
            // Before 0F the F2 or F3 is taken as part of the opcode, so it is not printed as a
            // repeat: F3 0F 10 is just movss.
            m_rep = 0;
            // a 66 that selects an SSE form does not change the operand size
            op1 = fetch();
            row = &i386_opcode_table2[op1];
            bool xmm = false;
            // Looks for an mm or xmm operand in the row, to tell whether a 66 chooses the register
            // file or the operand size. For bt or cmovcc it still means 16-bit operands.
            for (u32 p : {row->param1, row->param2, row->param3})
                xmm |= p == PARAM_MMX || p == PARAM_MMX2 || p == PARAM_XMM || p == PARAM_MMXM || p == PARAM_XMMM ||
                       p == PARAM_RMXMM || p == PARAM_REGORXMM;
            // Takes back the effect of the 66. 66 0F 6E C0 must read "movd    xmm0,eax"; with the
            // size left at 0 it would name ax.
            if (xmm && m_operand_prefix && m_pre0f == 0x66)
                m_operand_size = (m_rex & 8) ? 2 : 1;
            // Under F3, 7E loads an xmm register, with the operands the other way round than in
            // the table row, which stores to r/m. One row can't hold both, hence the separate one.
            if (op1 == 0x7e && m_pre0f == 0xf3)
            {
                static I386_OPCODE const movq = {"movq", MODRM, PARAM_XMM, PARAM_XMMM, 0, 0};
                row = &movq;
            }
            continue;
        }

        case THREE_BYTE:
        {
            // op1 is still the 38 or 3A that led here and picks the table; it is set to the new
            // byte only after that choice.
            u8 const op2 = fetch();
            bool xmm = m_pre0f == 0x66 && m_operand_prefix;
            if (op1 == 0x38)
                row = &i386_opcode_table0F38[op2];
            else
                row = &i386_opcode_table0F3A[op2];
            // crc32 and movbe keep their operand size
            if (xmm && !(op1 == 0x38 && op2 >= 0xf0))
                m_operand_size = (m_rex & 8) ? 2 : 1;
            op1 = op2;
            continue;
        }

        case GROUP:
        {
            // The ModRM byte must be read first, since its reg or mod field selects the member.
            // Its displacement is consumed too, so a member's immediate is next in line.
            handle_modrm();
            I386_OPCODE const *group = nullptr;
            for (GROUP_OP const &g : group_op_table)
                if (std::strcmp(row->mnemonic, g.mnemonic) == 0)
                    group = g.opcode;
            if (!group)
            {
                stream << "???";
                return;
            }
            // With mod 3 the reg field alone is not enough, as one reg value covers several
            // instructions: C1 is vmcall and C2 is vmlaunch, both with reg 0. So the complete byte
            // is compared.
            if (group == group0F01_table && (m_modrm >> 6) == 3)
            {
                // the register forms of 0F 01 are instructions of their own
                static std::pair<u8, char const *> const forms[] = {
                    {0xc1, "vmcall"}, {0xc2, "vmlaunch"}, {0xc3, "vmresume"}, {0xc4, "vmxoff"}, {0xc8, "monitor"},
                    {0xc9, "mwait"},  {0xca, "clac"},     {0xcb, "stac"},     {0xd0, "xgetbv"}, {0xd1, "xsetbv"},
                    {0xd5, "xend"},   {0xd6, "xtest"},    {0xf8, "swapgs"},   {0xf9, "rdtscp"}};
                char const *name = "???";
                for (auto const &[byte, text] : forms)
                    if (byte == m_modrm)
                        name = text;
                char buffer[32];
                std::snprintf(buffer, sizeof(buffer), "%-7s ", name);
                stream << buffer;
                return;
            }
            // For 0F 12 and 0F 16 the mod field is used, and the reg field stays free to name the
            // xmm register.
            u8 const index = (row->flags & GROUP_MOD) ? (m_modrm >> 6) & 3 : (m_modrm >> 3) & 7;
            I386_OPCODE const &member = group[index];
            if (member.flags & GROUP_MOD)
            {
                // fences with a register form, memory operations otherwise
                bool const regform = (m_modrm >> 6) == 3;
                char const *name = member.mnemonic;
                // The mnemonic holds the register name first and the memory name second, so a
                // memory form skips the first string.
                if (!regform)
                    name += std::strlen(name) + 1;
                char buffer[32];
                std::snprintf(buffer, sizeof(buffer), "%-7s ", name);
                stream << buffer;
                if (!regform)
                    stream << m_modrm_string;
                return;
            }
            // Called before any output and any operand, as it may raise the operand size to 64
            // bits: FF 10 in 64-bit mode must read "call    qword ptr [rax]".
            char const *name = name_of(member);
            print_rep(stream);
            char buffer[48];
            std::snprintf(buffer, sizeof(buffer), "%-7s ", name);
            stream << buffer;
            m_dasm_flags |= member.dasm_flags;
            // The nesting means that operands fill a row from the left: an operand after an empty
            // slot would not be printed, and its bytes would not be fetched.
            if (member.param1)
            {
                stream << handle_param(member.param1);
                if (member.param2)
                {
                    stream << "," << handle_param(member.param2);
                    if (member.param3)
                        stream << "," << handle_param(member.param3);
                }
            }
            return;
        }

        case FPU:
        {
            // handle_fpu gets the byte itself and, for a memory form, has it read again by
            // handle_modrm.
            u8 const op2 = fetch();
            print_rep(stream);
            handle_fpu(stream, op1, op2);
            return;
        }

        default:
            break;
        }

        // an instruction
        if (row >= &i386_opcode_table2[0x20] && row <= &i386_opcode_table2[0x27])
        {
            // moves to and from control, debug and test registers take registers only
            m_modrm = u8(fetch() | 0xc0);
        }
        else if ((row->flags & 0xff) == MODRM)
            handle_modrm();
        // Has to come before handle_param because of the operand size it may set.
        char const *name = name_of(*row);
        if (row == &i386_opcode_table1[0x90])
        {
            // only a REP selects "pause"; REX.B makes it an exchange with r8
            name = m_pre0f == 0xf3 && m_rep == 0xf3 ? "pause" : "nop";
            // The operands print differently although both are PARAM_EAX: the first is rendered
            // with REX.B applied and the second without, so 41 90 gives r8d,eax.
            if (m_rmex)
            {
                static I386_OPCODE const xchg = {"xchg", 0, PARAM_EAX, PARAM_EAX, 0, 0};
                row = &xchg;
                name = "xchg";
            }
        }
        // The name depends on the address size and not on the operand size, so VAR_NAME doesn't
        // fit: sizes 0, 1 and 2 give jcxz, jecxz and jrcxz.
        if (row == &i386_opcode_table1[0xe3])
        {
            name = row->mnemonic;
            for (u32 n = 0; n < m_address_size; ++n)
                name += std::strlen(name) + 1;
        }
        // For pause the F3 is already part of the name, so it is not printed as a repeat as well.
        // An F2 before a nop still is.
        if (row != &i386_opcode_table1[0x90] || m_rep != 0xf3)
            print_rep(stream);
        m_rep = 0;
        char buffer[48];
        std::snprintf(buffer, sizeof(buffer), "%-7s ", name);
        stream << buffer;
        m_dasm_flags |= row->dasm_flags;
        // Covers the rows whose opcode names a register in its low three bits, and through the
        // last test the substituted xchg, which lies outside the tables.
        bool const in_opcode = (row >= &i386_opcode_table1[0x40] && row <= &i386_opcode_table1[0x5f]) ||
                               (row >= &i386_opcode_table1[0x91] && row <= &i386_opcode_table1[0x97]) ||
                               (row >= &i386_opcode_table1[0xb0] && row <= &i386_opcode_table1[0xbf]) ||
                               (row >= &i386_opcode_table2[0xc8] && row <= &i386_opcode_table2[0xcf]) ||
                               row->param2 == PARAM_EAX;
        if (row->param1)
        {
            // Set for the first operand only. The second is an implied register, such as the eax
            // of an xchg, or no register from the opcode at all, and REX.B must not change it.
            m_reg_in_opcode = in_opcode;
            stream << handle_param(row->param1);
            m_reg_in_opcode = false;
            if (row->param2)
            {
                stream << "," << handle_param(row->param2);
                if (row->param3)
                    stream << "," << handle_param(row->param3);
            }
        }
        return;
    }
}

// Entry point: takes the mode from the configuration, resets the decoding state, prints one
// instruction and returns its length combined with the step flags and SUPPORTED. The state lives
// in members, so an object can decode only one instruction at a time.
u32 i386_disassembler::disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes,
                                   data_buffer const &params)
{
    (void)params;
    int const mode = m_config->get_mode();
    switch (mode)
    {
    case 1:
    case 2:
        m_address_size = m_operand_size = 0;
        // The length limit depends on the processor mode: 8 bytes for mode 1, 10 for mode 2 and 15
        // for the others. Both small modes decode as 16-bit code.
        m_max_length = mode == 1 ? 8 : 10;
        m_mode = 16;
        break;
    case 16:
        m_address_size = m_operand_size = 0;
        m_max_length = 15;
        m_mode = 16;
        break;
    case 32:
        m_address_size = m_operand_size = 1;
        m_max_length = 15;
        m_mode = 32;
        break;
    case 64:
        m_address_size = 2;
        // 64-bit mode starts with 64-bit addresses but 32-bit operands; REX.W or an ALWAYS64 row
        // widens the operands.
        m_operand_size = 1;
        m_max_length = 15;
        m_mode = 64;
        break;
    default:
        // an unknown mode keeps the previous settings
        m_address_size = m_default_address;
        m_operand_size = m_default_operand;
        break;
    }
    m_default_address = m_address_size;
    m_default_operand = m_operand_size;

    // Everything a prefix can change is cleared, so that nothing carries over from the instruction
    // decoded before.
    m_address_prefix = m_operand_prefix = false;
    m_segment = 0;
    m_dasm_flags = 0;
    m_rex = m_regex = m_sibex = m_rmex = 0;
    m_pre0f = 0;
    m_rep = 0;
    m_modrm = 0;
    // Only the address of the buffer is kept, so it must not be used after this call returns.
    m_opcodes = &opcodes;
    m_base_pc = m_pc = pc;

    u8 const op1 = fetch();
    decode_opcode(stream, &i386_opcode_table1[op1], op1);
    u32 length = m_pc - m_base_pc;
    // A caller that adds the length to its address must always move on, so zero is never returned.
    // It would arise only if the limit let no byte be read.
    if (length == 0)
        length = 1;
    return length | m_dasm_flags | SUPPORTED;
}
