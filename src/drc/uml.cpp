/*
 * Builds, describes, reduces and prints single instructions of an intermediate language whose
 * opcodes come in 4-byte and 8-byte forms. configure() fills an instruction, and one static table,
 * indexed by opcode, supplies the mnemonic, the flag behaviour and the operand kinds that the flag
 * queries and disasm() read. simplify() rewrites an instruction in place into a cheaper one, but
 * only while m_flags is zero, so wanted flags must be recorded in m_flags after configure(), which
 * clears it, and before simplify(). The code handle constructor reserves a pointer slot in the
 * cache and leaves it null.
 */
#include "uml.h"

#include "drccache.h"
#include "drcuml.h"
#include "emu/emucore.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <new>

namespace uml
{

namespace
{

// One bit for each operand type, so a table row can accept several kinds with a single mask. The
// masks are u16, so a type numbered 16 or higher would be silently cut to zero.
constexpr u16 PT_IMM = 1 << parameter::PTYPE_IMMEDIATE;
constexpr u16 PT_IREG = 1 << parameter::PTYPE_INT_REGISTER;
constexpr u16 PT_FREG = 1 << parameter::PTYPE_FLOAT_REGISTER;
constexpr u16 PT_MVAR = 1 << parameter::PTYPE_MAPVAR;
constexpr u16 PT_MEM = 1 << parameter::PTYPE_MEMORY;
constexpr u16 PT_SIZE = 1 << parameter::PTYPE_SIZE;
constexpr u16 PT_SCSIZE = 1 << parameter::PTYPE_SIZE_SCALE;
constexpr u16 PT_SPSIZE = 1 << parameter::PTYPE_SIZE_SPACE;
constexpr u16 PT_HANDLE = 1 << parameter::PTYPE_CODE_HANDLE;
constexpr u16 PT_LABEL = 1 << parameter::PTYPE_CODE_LABEL;
constexpr u16 PT_CFUNC = 1 << parameter::PTYPE_C_FUNCTION;
constexpr u16 PT_ROUND = 1 << parameter::PTYPE_ROUNDING;
constexpr u16 PT_STR = 1 << parameter::PTYPE_STRING;
// Integer sources may be any of these four kinds, whereas PT_D leaves out immediates and map
// variables because a result cannot be written to them. PT_F has no immediate either, so a
// floating-point constant has to come from a register or from memory.
constexpr u16 PT_I = PT_IMM | PT_IREG | PT_MVAR | PT_MEM;
constexpr u16 PT_D = PT_IREG | PT_MEM;
constexpr u16 PT_F = PT_FREG | PT_MEM;
// Used where a row takes no register or memory operand: the hash and mapvar values and the flag
// mask of getflgs.
constexpr u16 PT_IMV = PT_IMM | PT_MVAR;

// An all-zero entry, the same value that aggregate initialisation gives to operand slots a table
// row leaves out.
constexpr parameter_info P_NONE{0, 0, 0};
// The size argument says how wide the operand is. PSIZE_OP follows the instruction size, PSIZE_4
// fixes four bytes, and PSIZE_P3 takes the width from the size code held in the third operand,
// m_param[2].
constexpr parameter_info in(u16 mask, u8 size = PSIZE_OP)
{
    return {PIO_IN, size, mask};
}
constexpr parameter_info out(u16 mask, u8 size = PSIZE_OP)
{
    return {PIO_OUT, size, mask};
}
constexpr parameter_info inout(u16 mask, u8 size = PSIZE_OP)
{
    return {PIO_INOUT, size, mask};
}

// Flag sets shared by the table rows. A row that lists fewer output flags than modified flags,
// such as AND with SZ against ALL, gives a meaningful S and Z but does not preserve the others.
constexpr u8 NONE = 0;
constexpr u8 ALL = FLAGS_ALL;
constexpr u8 SZ = FLAG_S | FLAG_Z;
constexpr u8 SZV = FLAG_S | FLAG_Z | FLAG_V;
constexpr u8 SZC = FLAG_S | FLAG_Z | FLAG_C;
constexpr u8 SZVC = FLAG_S | FLAG_Z | FLAG_V | FLAG_C;
constexpr u8 UZC = FLAG_U | FLAG_Z | FLAG_C;

// Flags read by each condition, by its low four bits.
constexpr u8 s_condition_flags[16] = {FLAG_Z, FLAG_Z, FLAG_S,          FLAG_S,         FLAG_C,          FLAG_C,
                                      FLAG_V, FLAG_V, FLAG_U,          FLAG_U,         FLAG_C | FLAG_Z, FLAG_C | FLAG_Z,
                                      SZV,    SZV,    FLAG_V | FLAG_S, FLAG_V | FLAG_S};

// Indexed by size code, not by byte count: code 0 is one byte and code 3 is eight, so the byte
// count is 1 << code.
char const *const s_size_names[4] = {"byte", "word", "dword", "qword"};
char const *const s_space_names[8] = {"program", "data", "io", "3", "4", "5", "6", "7"};
// The last entry also serves disasm() as the fallback for a rounding value of 5 or more.
char const *const s_round_names[5] = {"trunc", "round", "ceil", "floor", "default"};
// Same order as s_condition_flags. Each odd entry is the negation of the even one before it, which
// is why both members of a pair read the same flags.
char const *const s_condition_names[16] = {"z", "nz", "s", "ns", "c", "nc", "v", "nv",
                                           "u", "nu", "a", "be", "g", "le", "l", "ge"};

// Full-width masks indexed by size code 0 to 3. simplify() compares access masks with them to spot
// masked reads and writes that mask nothing.
constexpr u64 s_param_size_mask[4] = {0xFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF};

// Takes the instruction size in bytes, unlike the table above, which takes a size code. Any size
// other than 4 yields the full 64-bit mask.
constexpr u64 size_mask(u8 size) noexcept
{
    return (size == 4) ? 0xFFFFFFFFULL : ~0ULL;
}

// A flag column holds either a plain flag mask or one of the markers FLAGS_P1 to FLAGS_P4, meaning
// that the mask is the value of that operand.
u8 resolve_flags(u8 column, parameter const *params) noexcept
{
    // FLAGS_P1 maps to params[0], so the FLAGS_P2 in the getflgs row selects params[1]. If that
    // operand holds FLAG_Z | FLAG_C, exactly those two flags count as read. Masking with FLAGS_ALL
    // drops any other bits.
    if (column >= FLAGS_P1 && column <= FLAGS_P4)
        return u8(params[column - FLAGS_P1].value() & FLAGS_ALL);
    return column;
}

} // anonymous namespace

// Wraps the trailing operand entries in their own braces so that rows can list from one to four of
// them. In a mnemonic, '!' and '#' are placeholders that disasm() replaces with an integer or
// floating-point size suffix. The sizes column is a bit set of byte counts, so 4 | 8 means both
// forms exist.
#define ROW(op, mn, sizes, cond, fin, fout, fmod, ...)                                                                 \
    {                                                                                                                  \
        op, mn, sizes, cond, fin, fout, fmod,                                                                          \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }

// Looked up directly with m_opcode, so the rows must stay in the order of the opcode_t values:
// inserting an opcode in one place only would shift the names, flags and operand kinds of those
// after it. The array has OP_MAX elements, so rows missing at the end would be zero-filled and
// leave disasm() a null mnemonic to walk.
opcode_info const instruction::s_opcode_info_table[OP_MAX] = {
    ROW(OP_INVALID, "invalid", 4, false, NONE, NONE, NONE, P_NONE),
    ROW(OP_HANDLE, "handle", 4, false, NONE, NONE, NONE, in(PT_HANDLE)),
    ROW(OP_HASH, "hash", 4, false, NONE, NONE, NONE, in(PT_IMV), in(PT_IMV)),
    ROW(OP_LABEL, "label", 4, false, NONE, NONE, NONE, in(PT_LABEL)),
    ROW(OP_COMMENT, "comment", 4, false, NONE, NONE, NONE, in(PT_STR)),
    ROW(OP_MAPVAR, "mapvar", 4, false, NONE, NONE, NONE, out(PT_MVAR), in(PT_IMV)),
    ROW(OP_NOP, "nop", 4, false, NONE, NONE, NONE, P_NONE),
    ROW(OP_DEBUG, "debug", 4, false, NONE, NONE, ALL, in(PT_I)),
    ROW(OP_EXIT, "exit", 4, true, NONE, NONE, ALL, in(PT_I)),
    ROW(OP_HASHJMP, "hashjmp", 4, false, NONE, NONE, ALL, in(PT_I), in(PT_I), in(PT_HANDLE)),
    ROW(OP_JMP, "jmp", 4, true, NONE, NONE, NONE, in(PT_LABEL)),
    ROW(OP_EXH, "exh", 4, true, NONE, NONE, ALL, in(PT_HANDLE), in(PT_I)),
    ROW(OP_CALLH, "callh", 4, true, NONE, NONE, ALL, in(PT_HANDLE)),
    ROW(OP_RET, "ret", 4, true, NONE, NONE, ALL, P_NONE),
    ROW(OP_CALLC, "callc", 4, true, NONE, NONE, ALL, in(PT_CFUNC), in(PT_MEM | PT_CFUNC)),
    ROW(OP_RECOVER, "recover", 4, false, NONE, NONE, ALL, out(PT_D), in(PT_MVAR)),
    ROW(OP_SETFMOD, "setfmod", 4, false, NONE, NONE, ALL, in(PT_I)),
    ROW(OP_GETFMOD, "getfmod", 4, false, NONE, NONE, ALL, out(PT_D)),
    ROW(OP_GETEXP, "getexp", 4, false, NONE, NONE, ALL, out(PT_D)),
    ROW(OP_GETFLGS, "getflgs", 4, false, FLAGS_P2, NONE, ALL, out(PT_D), in(PT_IMV)),
    ROW(OP_SAVE, "save", 4, false, ALL, NONE, ALL, out(PT_MEM)),
    ROW(OP_RESTORE, "restore", 4, false, NONE, ALL, ALL, in(PT_MEM)),
    ROW(OP_LOAD, "!load", 4 | 8, false, NONE, NONE, ALL, out(PT_D), in(PT_MEM | PT_CFUNC), in(PT_I, PSIZE_4),
        in(PT_SCSIZE)),
    ROW(OP_LOADS, "!loads", 4 | 8, false, NONE, NONE, ALL, out(PT_D), in(PT_MEM | PT_CFUNC), in(PT_I, PSIZE_4),
        in(PT_SCSIZE)),
    ROW(OP_STORE, "!store", 4 | 8, false, NONE, NONE, ALL, in(PT_MEM | PT_CFUNC), in(PT_I, PSIZE_4), in(PT_I),
        in(PT_SCSIZE)),
    ROW(OP_READ, "!read", 4 | 8, false, NONE, NONE, ALL, out(PT_D), in(PT_I, PSIZE_4), in(PT_SPSIZE)),
    ROW(OP_READM, "!readm", 4 | 8, false, NONE, NONE, ALL, out(PT_D), in(PT_I, PSIZE_4), in(PT_I), in(PT_SPSIZE)),
    ROW(OP_WRITE, "!write", 4 | 8, false, NONE, NONE, ALL, in(PT_I, PSIZE_4), in(PT_I), in(PT_SPSIZE)),
    ROW(OP_WRITEM, "!writem", 4 | 8, false, NONE, NONE, ALL, in(PT_I, PSIZE_4), in(PT_I), in(PT_I), in(PT_SPSIZE)),
    ROW(OP_CARRY, "!carry", 4 | 8, false, NONE, FLAG_C, ALL, in(PT_I), in(PT_I)),
    ROW(OP_SET, "!set", 4 | 8, true, NONE, NONE, ALL, out(PT_D)),
    ROW(OP_MOV, "!mov", 4 | 8, true, NONE, NONE, NONE, out(PT_D), in(PT_I)),
    ROW(OP_SEXT, "!sext", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I, PSIZE_P3), in(PT_SIZE)),
    ROW(OP_ROLAND, "!roland", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I), in(PT_I), in(PT_I)),
    ROW(OP_ROLINS, "!rolins", 4 | 8, false, NONE, SZ, ALL, inout(PT_D), in(PT_I), in(PT_I), in(PT_I)),
    ROW(OP_ADD, "!add", 4 | 8, false, NONE, SZVC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_ADDC, "!addc", 4 | 8, false, FLAG_C, SZVC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_SUB, "!sub", 4 | 8, false, NONE, SZVC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_SUBB, "!subb", 4 | 8, false, FLAG_C, SZVC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_CMP, "!cmp", 4 | 8, false, NONE, SZVC, ALL, in(PT_I), in(PT_I)),
    ROW(OP_MULU, "!mulu", 4 | 8, false, NONE, SZV, ALL, out(PT_D), out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_MULS, "!muls", 4 | 8, false, NONE, SZV, ALL, out(PT_D), out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_DIVU, "!divu", 4 | 8, false, NONE, SZV, ALL, out(PT_D), out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_DIVS, "!divs", 4 | 8, false, NONE, SZV, ALL, out(PT_D), out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_AND, "!and", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_TEST, "!test", 4 | 8, false, NONE, SZ, ALL, in(PT_I), in(PT_I)),
    ROW(OP_OR, "!or", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_XOR, "!xor", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_LZCNT, "!lzcnt", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I)),
    ROW(OP_TZCNT, "!tzcnt", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I)),
    ROW(OP_BSWAP, "!bswap", 4 | 8, false, NONE, SZ, ALL, out(PT_D), in(PT_I)),
    ROW(OP_SHL, "!shl", 4 | 8, false, NONE, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_SHR, "!shr", 4 | 8, false, NONE, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_SAR, "!sar", 4 | 8, false, NONE, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_ROL, "!rol", 4 | 8, false, NONE, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_ROLC, "!rolc", 4 | 8, false, FLAG_C, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_ROR, "!ror", 4 | 8, false, NONE, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_RORC, "!rorc", 4 | 8, false, FLAG_C, SZC, ALL, out(PT_D), in(PT_I), in(PT_I)),
    ROW(OP_FLOAD, "f#load", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_MEM | PT_CFUNC), in(PT_I, PSIZE_4)),
    ROW(OP_FSTORE, "f#store", 4 | 8, false, NONE, NONE, ALL, in(PT_MEM | PT_CFUNC), in(PT_I, PSIZE_4), in(PT_F)),
    ROW(OP_FREAD, "f#read", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_I, PSIZE_4), in(PT_SPSIZE)),
    ROW(OP_FWRITE, "f#write", 4 | 8, false, NONE, NONE, ALL, in(PT_I, PSIZE_4), in(PT_F), in(PT_SPSIZE)),
    ROW(OP_FMOV, "f#mov", 4 | 8, true, NONE, NONE, NONE, out(PT_F), in(PT_F)),
    ROW(OP_FTOINT, "f#toint", 4 | 8, false, NONE, NONE, ALL, out(PT_D, PSIZE_P3), in(PT_F), in(PT_SIZE), in(PT_ROUND)),
    ROW(OP_FFRINT, "f#frint", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_I, PSIZE_P3), in(PT_SIZE)),
    ROW(OP_FFRFLT, "f#frflt", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F, PSIZE_P3), in(PT_SIZE)),
    ROW(OP_FRNDS, "f#rnds", 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FADD, "f#add", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F), in(PT_F)),
    ROW(OP_FSUB, "f#sub", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F), in(PT_F)),
    ROW(OP_FCMP, "f#cmp", 4 | 8, false, NONE, UZC, ALL, in(PT_F), in(PT_F)),
    ROW(OP_FMUL, "f#mul", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F), in(PT_F)),
    ROW(OP_FDIV, "f#div", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F), in(PT_F)),
    ROW(OP_FNEG, "f#neg", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FABS, "f#abs", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FSQRT, "f#sqrt", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FRECIP, "f#recip", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FRSQRT, "f#rsqrt", 4 | 8, false, NONE, NONE, ALL, out(PT_F), in(PT_F)),
    ROW(OP_FCOPYI, "f#copyi", 4 | 8, false, NONE, NONE, NONE, out(PT_F), in(PT_D)),
    ROW(OP_ICOPYF, "icopyf#", 4 | 8, false, NONE, NONE, NONE, out(PT_D), in(PT_F)),
};

#undef ROW

// COND_ALWAYS has to be tested first, because masking it with 15 would otherwise pick the flags of
// some real condition. For the "a" condition, index 10, the result is FLAG_C | FLAG_Z.
u8 condition_flags(condition_t condition) noexcept
{
    return (condition == COND_ALWAYS) ? 0 : s_condition_flags[condition & 15];
}

//-------------------------------------------------
//  code handles
//-------------------------------------------------

code_handle::code_handle(drcuml_state &drcuml, char const *name)
    : m_code(static_cast<void **>(drcuml.cache().alloc_near(sizeof(void *)))), m_string(name), m_drcuml(drcuml)
{
    // m_code points to a pointer-sized slot inside the cache, not to code. The allocation result
    // is checked before the slot is written, and the slot then starts as null, so a handle can
    // exist and be referred to before it has a code address.
    if (!m_code)
        throw std::bad_alloc();
    *m_code = nullptr;
}

//-------------------------------------------------
//  building and flag queries
//-------------------------------------------------

void instruction::configure(opcode_t op, u8 size, condition_t cond) noexcept
{
    // The overloads with operands call this one first and then set their own count, since it
    // resets m_numparams to zero. Operand slots beyond the count keep whatever they held, so
    // readers must stop at m_numparams.
    m_opcode = op;
    m_size = size;
    m_condition = cond;
    m_flags = 0;
    m_numparams = 0;
}

void instruction::configure(opcode_t op, u8 size, parameter p0, condition_t cond) noexcept
{
    // Must precede the count assignment below, which it would otherwise wipe out.
    configure(op, size, cond);
    m_numparams = 1;
    m_param[0] = p0;
}

void instruction::configure(opcode_t op, u8 size, parameter p0, parameter p1, condition_t cond) noexcept
{
    configure(op, size, cond);
    m_numparams = 2;
    m_param[0] = p0;
    m_param[1] = p1;
}

void instruction::configure(opcode_t op, u8 size, parameter p0, parameter p1, parameter p2, condition_t cond) noexcept
{
    configure(op, size, cond);
    m_numparams = 3;
    m_param[0] = p0;
    m_param[1] = p1;
    m_param[2] = p2;
}

void instruction::configure(opcode_t op, u8 size, parameter p0, parameter p1, parameter p2, parameter p3,
                            condition_t cond) noexcept
{
    configure(op, size, cond);
    m_numparams = 4;
    m_param[0] = p0;
    m_param[1] = p1;
    m_param[2] = p2;
    m_param[3] = p3;
}

u8 instruction::input_flags() const noexcept
{
    // Joins what the operation itself reads with what its condition reads. A jmp on "be" has no
    // input flags in its row, yet reports C and Z because the condition tests them.
    return resolve_flags(s_opcode_info_table[m_opcode].inflags, m_param) | condition_flags(m_condition);
}

u8 instruction::output_flags() const noexcept
{
    // Lists the flags the operation gives a defined result. The condition plays no part here, so a
    // conditional instruction reports the same flags as an unconditional one.
    return resolve_flags(s_opcode_info_table[m_opcode].outflags, m_param);
}

u8 instruction::modified_flags() const noexcept
{
    // Covers flags whose old value may be lost as well as those with a defined result. MOV and
    // FMOV report none, so flags survive across them.
    return s_opcode_info_table[m_opcode].modflags;
}

//-------------------------------------------------
//  simplification
//-------------------------------------------------

void instruction::convert_to_mov_immediate(u64 immediate) noexcept
{
    // Relies on m_param[0] already being the destination, and leaves the size and condition as
    // they were. Operands after the second stay in the array but fall outside the count.
    m_opcode = OP_MOV;
    m_numparams = 2;
    m_param[1] = parameter(immediate);
}

void instruction::convert_to_mov_param(int pnum) noexcept
{
    // m_param[pnum] is read before anything overwrites it, and passing 1 merely copies the operand
    // onto itself while dropping the ones after it.
    m_opcode = OP_MOV;
    m_numparams = 2;
    m_param[1] = m_param[pnum];
}

void instruction::nop() noexcept
{
    // The size and condition are reset too, because the nop row lists only size 4 and no
    // condition.
    m_opcode = OP_NOP;
    m_condition = COND_ALWAYS;
    m_flags = 0;
    m_size = 4;
    m_numparams = 0;
}

void instruction::simplify()
{
    // The replacements below do not reproduce flag results: a MOV sets no flags and a nop computes
    // nothing. An instruction with any flag requested in m_flags is therefore left exactly as it
    // is.
    if (m_flags != 0)
        return;

    // All bits of the operation size, used below to recognise masks that keep everything:
    // 0xFFFFFFFF for a 4-byte operation.
    u64 const ones = size_mask(m_size);
    parameter *const p = m_param;
    opcode_t prev;
    // Repeats until the opcode stops changing, since one rewrite can expose another. A ROLINS with
    // shift 0 and a full mask becomes ROLAND, then AND, then MOV, and finally NOP if source and
    // destination are the same. No rewrite leads back to an earlier opcode, so the loop ends.
    do
    {
        prev = m_opcode;
        switch (m_opcode)
        {
        case OP_READM:
            // A mask that covers the whole access makes the masked form pointless, for example
            // 0xFFFF with size code 1. The & 3 keeps the table index in range, and the separate
            // check for a size below 4 rejects larger codes that the masking would fold onto a
            // smaller size.
            if (p[2].is_immediate() && p[2].value() == s_param_size_mask[p[3].size() & 3] && p[3].size() < 4)
            {
                m_opcode = OP_READ;
                m_numparams = 3;
                // The size-and-space operand moves down into the slot the mask held, since the
                // unmasked form expects it third.
                p[2] = p[3];
            }
            break;

        case OP_WRITEM:
            // Same test as for READM. The mask is the third operand here as well, after the
            // address and the data.
            if (p[2].is_immediate() && p[2].value() == s_param_size_mask[p[3].size() & 3] && p[3].size() < 4)
            {
                m_opcode = OP_WRITE;
                m_numparams = 3;
                p[2] = p[3];
            }
            break;

        case OP_SET:
            // With a real condition the result depends on the flags at run time, so only the
            // unconditional form is the constant 1.
            if (m_condition == COND_ALWAYS)
                convert_to_mov_immediate(1);
            break;

        case OP_MOV:
        case OP_FMOV:
            // Copying an operand onto itself changes nothing whether or not the condition holds,
            // so the condition need not be checked.
            if (p[1] == p[0])
                nop();
            break;

        case OP_SEXT:
            if (p[1].is_immediate())
            {
                // The third operand gives the width of the source. The value is cut to that width
                // and then widened as signed: 0x1280 as a byte becomes 0x80 and then
                // 0xFFFFFFFFFFFFFF80.
                switch (u32(p[2].value() & 15))
                {
                case SIZE_BYTE:
                    convert_to_mov_immediate(u64(s64(s8(u8(p[1].value())))));
                    break;
                case SIZE_WORD:
                    convert_to_mov_immediate(u64(s64(s16(u16(p[1].value())))));
                    break;
                case SIZE_DWORD:
                    convert_to_mov_immediate(u64(s64(s32(u32(p[1].value())))));
                    break;
                case SIZE_QWORD:
                    convert_to_mov_immediate(p[1].value());
                    break;
                // Size code 4 raises a fatal error, so simplify() can throw, unlike the noexcept
                // helpers it calls. This happens only for an immediate source; a register source
                // never reaches this switch.
                case 4:
                    throw emu_fatalerror("Invalid SEXT target size\n");
                default:
                    break;
                }
            }
            break;

        case OP_ROLAND:
            if (p[1].is_immediate() && p[2].is_immediate() && p[3].is_immediate())
            {
                // The rotation must run at the operation width. With size 4, 0x80000001 rotated
                // left by 4 gives 0x18, while a 64-bit rotation would carry the top bit into bit
                // 35.
                u64 const value = (m_size == 4) ? std::rotl(u32(p[1].value()), int(p[2].value() & 31))
                                                : std::rotl(p[1].value(), int(p[2].value() & 63));
                convert_to_mov_immediate(value & p[3].value() & ones);
            }
            else if (p[2].is_immediate_value(0))
            {
                // Without a rotation only the mask is left, so the mask operand moves into the
                // second source slot of AND.
                m_opcode = OP_AND;
                m_numparams = 3;
                p[2] = p[3];
            }
            else if (p[3].is_immediate_value(ones))
            {
                // A full mask keeps every rotated bit. The shift operand is already where ROL
                // expects it, so dropping the mask from the count is enough.
                m_opcode = OP_ROL;
                m_numparams = 3;
            }
            else if (p[2].is_immediate() && p[3].is_immediate())
            {
                // A rotation whose mask clears exactly the bits that wrapped around is a plain
                // shift. With size 4 and shift 8, mask 0xFFFFFF00 gives SHL by 8, and mask
                // 0x000000FF gives SHR by 24. A shift of 0 was taken by an earlier branch, so ones
                // >> (bits - shift) never shifts by the full width.
                u64 const shift = p[2].value();
                u64 const bits = 8 * m_size;
                // shifts at or past the width would run modulo the width, unlike the rotation
                if (shift < bits && p[3].value() == ((ones << shift) & ones))
                {
                    m_opcode = OP_SHL;
                    m_numparams = 3;
                }
                else if (shift < bits && p[3].value() == (ones >> (bits - shift)))
                {
                    m_opcode = OP_SHR;
                    m_numparams = 3;
                    // A left rotation by shift brings the top bits down, which equals a right
                    // shift by the remainder of the width, hence the new count.
                    p[2] = parameter(bits - shift);
                }
            }
            break;

        case OP_ROLINS:
            // With a full mask no bit of the old destination survives, so the insert becomes
            // ROLAND, whose destination is only written. The operands already line up, and the
            // next pass reduces it further.
            if (p[3].is_immediate_value(ones))
                m_opcode = OP_ROLAND;
            break;

        case OP_ADD:
            // Constants are folded first; after that a zero on either side leaves a copy of the
            // other operand.
            if (p[1].is_immediate() && p[2].is_immediate())
                convert_to_mov_immediate(p[1].value() + p[2].value());
            else if (p[1].is_immediate_value(0))
                convert_to_mov_param(2);
            else if (p[2].is_immediate_value(0))
                convert_to_mov_param(1);
            break;

        case OP_SUB:
            // Only a zero on the right gives a copy, because 0 - x is a negation and not a move.
            if (p[1].is_immediate() && p[2].is_immediate())
                convert_to_mov_immediate(p[1].value() - p[2].value());
            else if (p[2].is_immediate_value(0))
                convert_to_mov_param(1);
            break;

        case OP_CMP:
        case OP_TEST:
            // These two have no destination and exist only for their flags, and the check at the
            // top has established that none are wanted.
            nop();
            break;

        case OP_MULU:
        case OP_MULS:
            // There are two destinations, and a single MOV can write only one, so folding is
            // limited to the case where both name the same operand. The value kept is then the low
            // half of the product.
            if (p[1] == p[0])
            {
                if (p[2].is_immediate_value(0) || p[3].is_immediate_value(0))
                    convert_to_mov_immediate(0);
                else if (p[2].is_immediate() && p[3].is_immediate())
                {
                    // The low half is the same for signed and unsigned factors, so one unsigned
                    // multiplication serves both. At size 4 only the widening differs: 0xFFFFFFFF
                    // times 2 has the low half 0xFFFFFFFE, which MULU extends with zeros and MULS
                    // with ones. The opcode is tested while the argument is evaluated, before the
                    // conversion overwrites it.
                    u64 const product = p[2].value() * p[3].value();
                    if (m_size == 4)
                        convert_to_mov_immediate((m_opcode == OP_MULU) ? u64(u32(product))
                                                                       : u64(s64(s32(u32(product)))));
                    else
                        convert_to_mov_immediate(product);
                }
            }
            break;

        case OP_DIVU:
        case OP_DIVS:
            // As with multiplication, both destinations must be the same operand. A constant zero
            // divisor is never folded, so the instruction stays in place for run time.
            if (p[1] == p[0] && !p[3].is_immediate_value(0))
            {
                if (p[2].is_immediate_value(0))
                    convert_to_mov_immediate(0);
                else if (p[2].is_immediate() && p[3].is_immediate())
                {
                    u64 const a = p[2].value();
                    u64 const b = p[3].value();
                    if (m_opcode == OP_DIVU)
                    {
                        if (m_size == 4)
                        {
                            // Checked again after truncation, because a 64-bit constant such as
                            // 0x100000000 is not zero but has a low half that is.
                            if (u32(b) != 0)
                                convert_to_mov_immediate(u32(a) / u32(b));
                        }
                        else
                            convert_to_mov_immediate(a / b);
                    }
                    else if (m_size == 4)
                    {
                        s32 const sa = s32(u32(a));
                        s32 const sb = s32(u32(b));
                        // MIN / -1 overflows and is left to run time
                        if (sb != 0 && !(sa == INT32_MIN && sb == -1))
                            convert_to_mov_immediate(u64(s64(sa / sb)));
                    }
                    else
                    {
                        s64 const sa = s64(a);
                        s64 const sb = s64(b);
                        // The divisor is already known to be nonzero at full width, so only the
                        // overflowing quotient has to be excluded; evaluating it here would be
                        // undefined behaviour in C++.
                        if (!(sa == INT64_MIN && sb == -1))
                            convert_to_mov_immediate(u64(sa / sb));
                    }
                }
            }
            break;

        case OP_AND:
            // The zero test comes first because it settles the result even when the other operand
            // is unknown. A full mask on either side then leaves a copy of the other.
            if (p[1].is_immediate_value(0) || p[2].is_immediate_value(0))
                convert_to_mov_immediate(0);
            else if (p[1].is_immediate() && p[2].is_immediate())
                convert_to_mov_immediate(p[1].value() & p[2].value());
            else if (p[1].is_immediate_value(ones))
                convert_to_mov_param(2);
            else if (p[2].is_immediate_value(ones))
                convert_to_mov_param(1);
            break;

        case OP_OR:
            // Mirrors AND: all ones decides the result whatever the other operand is, and zero is
            // the value that leaves a copy.
            if (p[1].is_immediate_value(ones) || p[2].is_immediate_value(ones))
                convert_to_mov_immediate(ones);
            else if (p[1].is_immediate() && p[2].is_immediate())
                convert_to_mov_immediate(p[1].value() | p[2].value());
            else if (p[1].is_immediate_value(0))
                convert_to_mov_param(2);
            else if (p[2].is_immediate_value(0))
                convert_to_mov_param(1);
            break;

        case OP_XOR:
            // Zero is the only constant that passes the other operand through; no constant fixes
            // the result alone, so there is no shortcut like those for AND and OR.
            if (p[1].is_immediate() && p[2].is_immediate())
                convert_to_mov_immediate(p[1].value() ^ p[2].value());
            else if (p[1].is_immediate_value(0))
                convert_to_mov_param(2);
            else if (p[2].is_immediate_value(0))
                convert_to_mov_param(1);
            break;

        case OP_LZCNT:
            // The count depends on the width: 1 gives 31 at size 4 and 63 at size 8. Zero is well
            // defined for std::countl_zero and gives the full width, 32 or 64.
            if (p[1].is_immediate())
                convert_to_mov_immediate((m_size == 4) ? std::countl_zero(u32(p[1].value()))
                                                       : std::countl_zero(p[1].value()));
            break;

        case OP_BSWAP:
            if (p[1].is_immediate())
            {
                u64 const v = p[1].value();
                // At size 4 only the low four bytes are reversed, so 0x11223344 becomes 0x44332211
                // with the upper half zero.
                convert_to_mov_immediate((m_size == 4) ? u64(__builtin_bswap32(u32(v))) : __builtin_bswap64(v));
            }
            break;

        case OP_SHL:
        case OP_SHR:
        case OP_SAR:
        case OP_ROL:
        case OP_ROR:
            if (p[1].is_immediate() && p[2].is_immediate())
            {
                u64 const a = p[1].value();
                u64 const count = p[2].value();
                u64 result = 0;
                if (m_size == 4)
                {
                    u32 const a32 = u32(a);
                    // Counts wrap at the operation width, so a 4-byte shift by 33 shifts by 1.
                    // Without the mask, a C++ shift by 32 or more on a 32-bit value would be
                    // undefined.
                    int const n = int(count & 31);
                    switch (m_opcode)
                    {
                    case OP_SHL:
                        result = u32(a32 << n);
                        break;
                    case OP_SHR:
                        result = a32 >> n;
                        break;
                    case OP_SAR:
                        // The shift is done on the signed 32-bit value and the result is then
                        // sign-extended: 0x80000000 shifted by 4 becomes 0xFFFFFFFFF8000000.
                        result = u64(s64(s32(a32) >> n));
                        break;
                    case OP_ROL:
                        result = std::rotl(a32, int(u8(count) & 31));
                        break;
                    // Only ROR can arrive here, since the enclosing case labels admit just five
                    // opcodes and the other four are handled above.
                    default:
                        result = std::rotr(a32, int(u8(count) & 31));
                        break;
                    }
                }
                else
                {
                    int const n = int(count & 63);
                    switch (m_opcode)
                    {
                    case OP_SHL:
                        result = a << n;
                        break;
                    case OP_SHR:
                        result = a >> n;
                        break;
                    case OP_SAR:
                        result = u64(s64(a) >> n);
                        break;
                    case OP_ROL:
                        result = std::rotl(a, int(u8(count) & 63));
                        break;
                    default:
                        result = std::rotr(a, int(u8(count) & 63));
                        break;
                    }
                }
                convert_to_mov_immediate(result);
            }
            else if (!p[1].is_immediate() && p[2].is_immediate_value(0))
                convert_to_mov_param(1);
            break;

        // Opcodes without a case, including ADDC, SUBB, ROLC and RORC, whose results depend on the
        // incoming carry, keep their opcode, and so the loop ends.
        default:
            break;
        }
    } while (m_opcode != prev);
}

//-------------------------------------------------
//  text
//-------------------------------------------------

namespace
{

// Formats into a fixed buffer and appends the text. The arguments go straight to snprintf, so they
// must match the format and be plain values or pointers.
template <typename... Params> void append_format(std::string &dest, char const *format, Params... args)
{
    char buffer[256];
    // snprintf returns the length the full text would have had, which can exceed the buffer.
    // Clamping to 255 keeps the append inside the buffer, so longer text is cut short, and a
    // negative error result appends nothing.
    int const length = std::snprintf(buffer, sizeof(buffer), format, args...);
    if (length > 0)
        dest.append(buffer, std::min<std::size_t>(std::size_t(length), sizeof(buffer) - 1));
}

} // anonymous namespace

std::string instruction::disasm(drcuml_state const *drcuml) const
{
    // Both tables are indexed by the instruction size in bytes. The 4-byte integer form has an
    // empty suffix, so "!add" prints as "add" at size 4 and "dadd" at size 8, while "f#add" prints
    // as "fsadd" and "fdadd".
    static char const *const s_int_suffix[9] = {"?", "b", "h", "?", "", "?", "?", "?", "d"};
    static char const *const s_float_suffix[9] = {"?", "?", "?", "?", "s", "?", "?", "?", "d"};
    opcode_info const &info = s_opcode_info_table[m_opcode];

    std::string result;
    for (char const *c = info.mnemonic; *c; ++c)
    {
        // Sizes of 9 and above are outside the suffix tables and print a question mark instead of
        // reading past the end.
        if (*c == '!')
            result += (m_size < 9) ? s_int_suffix[m_size] : "?";
        else if (*c == '#')
            result += (m_size < 9) ? s_float_suffix[m_size] : "?";
        else
            result += *c;
    }
    // Pads the name so that operands start in column 8. The longest expanded names in the table
    // have seven characters, which leaves at least one space; a name of eight or more would run
    // straight into its first operand.
    if (result.size() < 8)
        result.append(8 - result.size(), ' ');

    for (int pnum = 0; pnum < m_numparams; ++pnum)
    {
        parameter const &param = m_param[pnum];
        if (pnum != 0)
            result += ',';

        switch (param.type())
        {
        case parameter::PTYPE_IMMEDIATE:
        {
            // An immediate is stored in 64 bits, so it is trimmed to the operand's real width for
            // printing. A 4-byte MOV of 0xFFFFFFFFFFFFFFFF shows as $FFFFFFFF.
            u8 const psize = info.param[pnum].size;
            unsigned bytes = m_size;
            if (psize == PSIZE_4)
                bytes = 4;
            else if (psize == PSIZE_8)
                bytes = 8;
            else if (psize >= PSIZE_P1 && psize <= PSIZE_P4)
                bytes = 1U << (m_param[psize - PSIZE_P1].value() & 3);
            u64 value = param.value();
            if (bytes == 1)
                value &= 0xFF;
            else if (bytes == 2)
                value &= 0xFFFF;
            else if (bytes == 4)
                value &= 0xFFFFFFFF;
            append_format(result, "$%" PRIX64, value);
            break;
        }
        case parameter::PTYPE_INT_REGISTER:
            append_format(result, "i%d", param.ireg());
            break;
        case parameter::PTYPE_FLOAT_REGISTER:
            append_format(result, "f%d", param.freg());
            break;
        case parameter::PTYPE_MAPVAR:
            append_format(result, "m%d", param.mapvar());
            break;
        case parameter::PTYPE_MEMORY:
        {
            void const *const address = param.memory();
            u32 offset = 0;
            // Tries the most readable form first: a symbol name, a symbol plus offset, an offset
            // into the cache, and finally the raw address. Without a drcuml only the raw address
            // is possible, so the null test guards both lookups.
            char const *const symbol = drcuml ? drcuml->symbol_find(address, &offset) : nullptr;
            if (symbol && offset == 0)
                append_format(result, "[%s]", symbol);
            else if (symbol)
                append_format(result, "[%s+$%X]", symbol, offset);
            else if (drcuml && drcuml->cache().contains_pointer(address))
                append_format(result, "[+$%X]", unsigned(static_cast<u8 const *>(address) - drcuml->cache().cache()));
            else
                append_format(result, "[[$%p]]", address);
            break;
        }
        case parameter::PTYPE_SIZE:
            result += s_size_names[param.value() & 3];
            break;
        case parameter::PTYPE_SIZE_SCALE:
            // The scale is printed only when it differs from the access size. A dword access with
            // scale code 0 reads "dword_x1", while one with scale code 2 reads just "dword".
            if (u64(param.scale()) == u64(param.size()))
                result += s_size_names[param.size() & 3];
            else
                append_format(result, "%s_x%d", s_size_names[param.size() & 3], 1 << (param.scale() & 3));
            if (param.index_small())
                result += "_small";
            break;
        case parameter::PTYPE_SIZE_SPACE:
            // Joins the space and the size, as in "program_dword". The masks keep both indexes
            // inside their tables.
            append_format(result, "%s_%s", s_space_names[param.space() & 7], s_size_names[param.size() & 3]);
            break;
        case parameter::PTYPE_CODE_HANDLE:
            // Appended directly, not through append_format, so a long handle name is not cut at
            // 255 characters; the same holds for comment strings below.
            result += param.handle().string();
            break;
        case parameter::PTYPE_CODE_LABEL:
            // The width pads with spaces, not zeros, so label 0x1F prints as a dollar sign, six
            // spaces and 1F.
            append_format(result, "$%8X", unsigned(param.label()));
            break;
        case parameter::PTYPE_ROUNDING:
            result += s_round_names[param.value() < 5 ? param.value() : 4];
            break;
        case parameter::PTYPE_STRING:
            result += param.string();
            break;
        default:
            result += "???";
            break;
        }
    }

    // The condition follows the operands as one more comma-separated item, and unconditional
    // instructions show nothing.
    if (m_condition != COND_ALWAYS)
        append_format(result, ",%s", s_condition_names[m_condition & 15]);

    // Shows the flags requested in m_flags, not those the table says the opcode can produce. They
    // appear in the fixed order U, S, Z, V, C, so Z and C together print as ",ZC". An instruction
    // printed with this suffix is also one that simplify() leaves untouched.
    if (m_flags != 0)
    {
        result += ',';
        if (m_flags & FLAG_U)
            result += 'U';
        if (m_flags & FLAG_S)
            result += 'S';
        if (m_flags & FLAG_Z)
            result += 'Z';
        if (m_flags & FLAG_V)
            result += 'V';
        if (m_flags & FLAG_C)
            result += 'C';
    }
    return result;
}

} // namespace uml
