// UML, the recompiler's intermediate instruction set: operands, instructions, the opcode table
// with each opcode's static properties, and the named entry points and labels of generated code.
#ifndef ZELK_DRC_UML_H
#define ZELK_DRC_UML_H

#include "lib/util/coretypes.h"

#include <string>

class drcuml_state;

namespace uml
{

// Integer, float and map-variable numbers as operand values.
constexpr int REG_COUNT = 10;
// Integer, float and map-variable numbers occupy separate ranges, so a raw number also tells its
// kind. The END values are one past the last: I9 is 0x409 and REG_I_END is 0x40A.
constexpr u32 REG_I0 = 0x400;
constexpr u32 REG_I_END = REG_I0 + REG_COUNT;
constexpr u32 REG_F0 = 0x800;
constexpr u32 REG_F_END = REG_F0 + REG_COUNT;
constexpr u32 MAPVAR_M0 = 0x1000;
constexpr u32 MAPVAR_END = MAPVAR_M0 + REG_COUNT;

// Condition flags, as bits of one byte.
constexpr u8 FLAG_C = 0x01;
constexpr u8 FLAG_V = 0x02;
constexpr u8 FLAG_Z = 0x04;
constexpr u8 FLAG_S = 0x08;
constexpr u8 FLAG_U = 0x10;
constexpr u8 FLAGS_ALL = 0x1F;

// From 0x80 on, each condition sits beside its opposite, so flipping the lowest bit inverts a
// test: COND_Z is 0x80 and COND_NZ 0x81, COND_L is 0x8E and COND_GE 0x8F. A new condition has to
// go in as such a pair to keep this. COND_ALWAYS lies outside the scheme and has no opposite.
enum condition_t : u32
{
    COND_ALWAYS = 0,
    COND_Z = 0x80,
    COND_NZ,
    COND_S,
    COND_NS,
    COND_C,
    COND_NC,
    COND_V,
    COND_NV,
    COND_U,
    COND_NU,
    COND_A,
    COND_BE,
    COND_G,
    COND_LE,
    COND_L,
    COND_GE,
    COND_MAX,
    // These are second names for values above, placed after COND_MAX so that they don't move it.
    // An unsigned "below" is the carry left by a compare, hence COND_B equals COND_C.
    COND_E = COND_Z,
    COND_NE = COND_NZ,
    COND_B = COND_C,
    COND_AE = COND_NC
};

enum float_rounding_mode : u32
{
    ROUND_TRUNC = 0,
    ROUND_ROUND,
    ROUND_CEIL,
    ROUND_FLOOR,
    ROUND_DEFAULT
};

// The value is the base-2 logarithm of the byte count, so 1 << size gives the bytes: SIZE_QWORD is
// 3, for 8 bytes. The float names share the integer values, and only the opcode tells the two uses
// apart.
enum operand_size : u32
{
    SIZE_BYTE = 0,
    SIZE_WORD,
    SIZE_DWORD,
    SIZE_QWORD,
    SIZE_SHORT = SIZE_DWORD,
    SIZE_DOUBLE = SIZE_QWORD
};

// SCALE_x1 to SCALE_x8 are shift counts for the index, 0 to 3. SCALE_DEFAULT is 4 but does not
// mean a shift by 4, so it must be told apart before the value is used as one.
enum memory_scale : u32
{
    SCALE_x1 = 0,
    SCALE_x2,
    SCALE_x4,
    SCALE_x8,
    SCALE_DEFAULT
};

enum memory_space : u32
{
    SPACE_PROGRAM = 0,
    SPACE_DATA,
    SPACE_IO
};

// The numbering runs without gaps from 0, and OP_MAX gives the length of
// instruction::s_opcode_info_table. Inserting an opcode renumbers the ones after it.
enum opcode_t : u32
{
    OP_INVALID,
    OP_HANDLE,
    OP_HASH,
    OP_LABEL,
    OP_COMMENT,
    OP_MAPVAR,
    OP_NOP,
    OP_DEBUG,
    OP_EXIT,
    OP_HASHJMP,
    OP_JMP,
    OP_EXH,
    OP_CALLH,
    OP_RET,
    OP_CALLC,
    OP_RECOVER,
    OP_SETFMOD,
    OP_GETFMOD,
    OP_GETEXP,
    OP_GETFLGS,
    OP_SAVE,
    OP_RESTORE,
    OP_LOAD,
    OP_LOADS,
    OP_STORE,
    OP_READ,
    OP_READM,
    OP_WRITE,
    OP_WRITEM,
    OP_CARRY,
    OP_SET,
    OP_MOV,
    OP_SEXT,
    OP_ROLAND,
    OP_ROLINS,
    OP_ADD,
    OP_ADDC,
    OP_SUB,
    OP_SUBB,
    OP_CMP,
    OP_MULU,
    OP_MULS,
    OP_DIVU,
    OP_DIVS,
    OP_AND,
    OP_TEST,
    OP_OR,
    OP_XOR,
    OP_LZCNT,
    OP_TZCNT,
    OP_BSWAP,
    OP_SHL,
    OP_SHR,
    OP_SAR,
    OP_ROL,
    OP_ROLC,
    OP_ROR,
    OP_RORC,
    OP_FLOAD,
    OP_FSTORE,
    OP_FREAD,
    OP_FWRITE,
    OP_FMOV,
    OP_FTOINT,
    OP_FFRINT,
    OP_FFRFLT,
    OP_FRNDS,
    OP_FADD,
    OP_FSUB,
    OP_FCMP,
    OP_FMUL,
    OP_FDIV,
    OP_FNEG,
    OP_FABS,
    OP_FSQRT,
    OP_FRECIP,
    OP_FRSQRT,
    OP_FCOPYI,
    OP_ICOPYF,
    OP_MAX
};
// Adding or removing an opcode stops the build here, a reminder that the opcode table has to
// change with the enumeration.
static_assert(OP_MAX == 79);

// A host function that generated code calls with one untyped pointer.
using c_function = void (*)(void *);

// A named entry point into generated code, reached through an 8-byte cell in the near area.
class code_handle
{
public:
    // The cell comes from the state's cache; no room there throws std::bad_alloc.
    code_handle(drcuml_state &drcuml, char const *name);
    // Operands refer to a handle by its address, and a copy would share the same cell, so a handle
    // keeps one identity for its whole life.
    code_handle(code_handle const &) = delete;
    code_handle &operator=(code_handle const &) = delete;

    // This reads the cell's present content, while codeptr_addr() gives the cell itself, which
    // stays the same when the entry point is set again.
    void *codeptr() const noexcept { return *m_code; }
    void **codeptr_addr() const noexcept { return m_code; }
    char const *string() const noexcept { return m_string.c_str(); }
    drcuml_state &drcuml() const noexcept { return m_drcuml; }

    void set_codeptr(void *code) noexcept { *m_code = code; }

private:
    // Points at the cell holding the entry address. The class has no destructor of its own, so
    // destroying a handle does not give the cell back.
    void **m_code;
    std::string m_string;
    drcuml_state &m_drcuml;
};

// A label local to one block.
class code_label
{
public:
    // Only the low 32 bits are kept: 0x100000005 becomes label 5. Both conversions are implicit,
    // so labels and plain integers mix without a cast.
    constexpr code_label(u64 label = 0) noexcept : m_label(u32(label)) {}
    constexpr operator u32() const noexcept { return m_label; }

private:
    u32 m_label;
};

// One operand: a type tag and a 64-bit value whose meaning depends on the tag. Handles, memory,
// functions and strings are held as bare addresses, so what they point to must outlive the
// operand. The accessors do not test the tag; the caller checks type() or an is_ method first.
class parameter
{
public:
    enum parameter_type : u32
    {
        PTYPE_NONE = 0,
        PTYPE_IMMEDIATE,
        PTYPE_INT_REGISTER,
        PTYPE_FLOAT_REGISTER,
        PTYPE_VECTOR_REGISTER,
        PTYPE_MAPVAR,
        PTYPE_MEMORY,
        PTYPE_SIZE,
        PTYPE_SIZE_SCALE,
        PTYPE_SIZE_SPACE,
        PTYPE_CODE_HANDLE,
        PTYPE_CODE_LABEL,
        PTYPE_C_FUNCTION,
        PTYPE_ROUNDING,
        PTYPE_STRING,
        PTYPE_MAX
    };

    constexpr parameter() noexcept = default;
    // Nothing checks that the value suits the type. A register given here must already include its
    // base, as make_ireg does.
    constexpr parameter(parameter_type type, u64 value) noexcept : m_type(type), m_value(value) {}
    // An immediate.
    constexpr parameter(u64 value) noexcept : m_type(PTYPE_IMMEDIATE), m_value(value) {}
    constexpr parameter(operand_size size) noexcept : m_type(PTYPE_SIZE), m_value(size) {}
    // The size takes bits 0 to 3 and the scale bits 4 to 7: SIZE_DWORD with SCALE_x4 gives 0x22.
    constexpr parameter(operand_size size, memory_scale scale) noexcept
        : m_type(PTYPE_SIZE_SCALE), m_value(u64(scale) << 4 | size)
    {
    }
    // A load's or store's size and scale where the front end knows its index below 2^31 (its
    // sign and zero extensions agree): a back end may index by the whole host register.
    static constexpr parameter small_index(operand_size size, memory_scale scale) noexcept
    {
        // Bit 8 carries the promise about the index. SIZE_DWORD with SCALE_x4 gives 0x122, from
        // which size() and scale() still return 2 and 2, but operator== finds it different from
        // the plain 0x22.
        return parameter(PTYPE_SIZE_SCALE, u64(1) << 8 | u64(scale) << 4 | size);
    }
    // The same layout with the space above the size: SIZE_WORD in SPACE_IO gives 0x21. The tag
    // alone tells this from a size and scale.
    constexpr parameter(operand_size size, memory_space space) noexcept
        : m_type(PTYPE_SIZE_SPACE), m_value(u64(space) << 4 | size)
    {
    }
    // Takes the address of the handle itself, not of its code, so the operand follows a later
    // set_codeptr().
    parameter(code_handle &handle) noexcept
        : m_type(PTYPE_CODE_HANDLE), m_value(u64(reinterpret_cast<uintptr_t>(&handle)))
    {
    }
    constexpr parameter(code_label label) noexcept : m_type(PTYPE_CODE_LABEL), m_value(u32(label)) {}
    constexpr parameter(float_rounding_mode mode) noexcept : m_type(PTYPE_ROUNDING), m_value(mode) {}

    // The number is not range-checked. make_ireg(3) stores 0x403, and ireg() subtracts the base
    // again to return 3.
    static constexpr parameter make_ireg(int regnum) noexcept { return {PTYPE_INT_REGISTER, u64(REG_I0 + regnum)}; }
    static constexpr parameter make_freg(int regnum) noexcept { return {PTYPE_FLOAT_REGISTER, u64(REG_F0 + regnum)}; }
    static constexpr parameter make_mapvar(int mvnum) noexcept { return {PTYPE_MAPVAR, u64(MAPVAR_M0 + mvnum)}; }
    // The const is dropped here and memory() returns a writable pointer, so one kind of operand
    // serves loads and stores.
    static parameter make_memory(void const *base) noexcept
    {
        return {PTYPE_MEMORY, u64(reinterpret_cast<uintptr_t>(base))};
    }
    static parameter make_cfunc(c_function func) noexcept
    {
        return {PTYPE_C_FUNCTION, u64(reinterpret_cast<uintptr_t>(func))};
    }
    // Only the pointer is kept, not the text, so the characters must stay in place as long as the
    // operand may be read.
    static parameter make_string(char const *string) noexcept
    {
        return {PTYPE_STRING, u64(reinterpret_cast<uintptr_t>(string))};
    }

    // Compares tag and value together, so the immediate 0x400 is not equal to I0, although both
    // hold 0x400. Strings are equal only when their addresses are.
    constexpr bool operator==(parameter const &rhs) const noexcept = default;

    constexpr parameter_type type() const noexcept { return m_type; }
    constexpr u64 value() const noexcept { return m_value; }
    // Meaningful only for an integer register; for another type the subtraction gives an unrelated
    // number. The same goes for freg() and mapvar() with their own types.
    constexpr int ireg() const noexcept { return int(m_value - REG_I0); }
    constexpr int freg() const noexcept { return int(m_value - REG_F0); }
    constexpr int mapvar() const noexcept { return int(m_value - MAPVAR_M0); }
    constexpr u64 immediate() const noexcept { return m_value; }
    // The size lies in the low four bits of all three size types, so this works with or without a
    // scale or space.
    constexpr operand_size size() const noexcept { return operand_size(m_value & 15); }
    // The mask keeps the small-index bit out: 0x122 shifted right by 4 is 0x12, and masking leaves
    // scale 2.
    constexpr memory_scale scale() const noexcept { return memory_scale((m_value >> 4) & 15); }
    constexpr bool index_small() const noexcept { return ((m_value >> 8) & 1) != 0; }
    constexpr memory_space space() const noexcept { return memory_space(u32(m_value >> 4)); }
    constexpr float_rounding_mode rounding() const noexcept { return float_rounding_mode(m_value); }
    code_handle &handle() const noexcept { return *reinterpret_cast<code_handle *>(uintptr_t(m_value)); }
    void *memory() const noexcept { return reinterpret_cast<void *>(uintptr_t(m_value)); }
    c_function cfunc() const noexcept { return reinterpret_cast<c_function>(uintptr_t(m_value)); }
    char const *string() const noexcept { return reinterpret_cast<char const *>(uintptr_t(m_value)); }
    constexpr code_label label() const noexcept { return code_label(m_value); }

    constexpr bool is_immediate() const noexcept { return m_type == PTYPE_IMMEDIATE; }
    constexpr bool is_int_register() const noexcept { return m_type == PTYPE_INT_REGISTER; }
    constexpr bool is_float_register() const noexcept { return m_type == PTYPE_FLOAT_REGISTER; }
    constexpr bool is_mapvar() const noexcept { return m_type == PTYPE_MAPVAR; }
    constexpr bool is_memory() const noexcept { return m_type == PTYPE_MEMORY; }
    // Testing the tag as well stops a register number or an address that happens to equal the
    // value from matching.
    constexpr bool is_immediate_value(u64 value) const noexcept
    {
        return m_type == PTYPE_IMMEDIATE && m_value == value;
    }

private:
    // The default tag marks an operand slot as empty, which differs from an immediate 0.
    parameter_type m_type = PTYPE_NONE;
    u64 m_value = 0;
};

inline constexpr parameter I0 = parameter::make_ireg(0);
inline constexpr parameter I1 = parameter::make_ireg(1);
inline constexpr parameter I2 = parameter::make_ireg(2);
inline constexpr parameter I3 = parameter::make_ireg(3);
inline constexpr parameter I4 = parameter::make_ireg(4);
inline constexpr parameter I5 = parameter::make_ireg(5);
inline constexpr parameter I6 = parameter::make_ireg(6);
inline constexpr parameter I7 = parameter::make_ireg(7);
inline constexpr parameter I8 = parameter::make_ireg(8);
inline constexpr parameter I9 = parameter::make_ireg(9);
inline constexpr parameter F0 = parameter::make_freg(0);
inline constexpr parameter F1 = parameter::make_freg(1);
inline constexpr parameter F2 = parameter::make_freg(2);
inline constexpr parameter F3 = parameter::make_freg(3);
inline constexpr parameter F4 = parameter::make_freg(4);
inline constexpr parameter F5 = parameter::make_freg(5);
inline constexpr parameter F6 = parameter::make_freg(6);
inline constexpr parameter F7 = parameter::make_freg(7);
inline constexpr parameter F8 = parameter::make_freg(8);
inline constexpr parameter F9 = parameter::make_freg(9);
inline constexpr parameter M0 = parameter::make_mapvar(0);
inline constexpr parameter M1 = parameter::make_mapvar(1);
inline constexpr parameter M2 = parameter::make_mapvar(2);
inline constexpr parameter M3 = parameter::make_mapvar(3);
inline constexpr parameter M4 = parameter::make_mapvar(4);
inline constexpr parameter M5 = parameter::make_mapvar(5);
inline constexpr parameter M6 = parameter::make_mapvar(6);
inline constexpr parameter M7 = parameter::make_mapvar(7);
inline constexpr parameter M8 = parameter::make_mapvar(8);
inline constexpr parameter M9 = parameter::make_mapvar(9);

// Parameter directions and sizes of the opcode table.
constexpr u8 PIO_IN = 0x01;
// The directions are bits, and PIO_INOUT is both together, so testing one bit also catches
// operands that are read and written.
constexpr u8 PIO_OUT = 0x02;
constexpr u8 PIO_INOUT = 0x03;
// Sizes below 0x80 are operand_size codes, not byte counts: PSIZE_4 is 2. Values with bit 7 set
// name where the size comes from instead.
constexpr u8 PSIZE_4 = SIZE_DWORD;
constexpr u8 PSIZE_8 = SIZE_QWORD;
constexpr u8 PSIZE_OP = 0x80;
constexpr u8 PSIZE_P1 = 0x81;
constexpr u8 PSIZE_P2 = 0x82;
constexpr u8 PSIZE_P3 = 0x83;
constexpr u8 PSIZE_P4 = 0x84;
// Flags read or set that the immediate in parameter n names.
constexpr u8 FLAGS_P1 = 0x81;
// Bit 7 lies outside FLAGS_ALL (0x1F), so these markers cannot be mistaken for a real set of
// flags.
constexpr u8 FLAGS_P2 = 0x82;
constexpr u8 FLAGS_P3 = 0x83;
constexpr u8 FLAGS_P4 = 0x84;

// The type mask has 16 bits and PTYPE_MAX is 15, so one bit per parameter type still fits, with a
// single bit to spare.
struct parameter_info
{
    u8 output;
    u8 size;
    u16 typemask;
};

struct opcode_info
{
    opcode_t opcode;
    char const *mnemonic;
    u8 sizes;
    u8 condition;
    u8 inflags;
    u8 outflags;
    u8 modflags;
    parameter_info param[4];
};

// One instruction with its operands stored in place, so copying it copies everything but the
// objects its operands point to. A default one is OP_INVALID with no operands, until a configure()
// overload fills it in.
class instruction
{
public:
    instruction() noexcept = default;

    opcode_t opcode() const noexcept { return m_opcode; }
    condition_t condition() const noexcept { return m_condition; }
    u8 flags() const noexcept { return m_flags; }
    u8 size() const noexcept { return m_size; }
    u8 numparams() const noexcept { return m_numparams; }
    // The index is not checked; it must be 0 to 3, and numparams() tells how many operands are in
    // use.
    parameter const &param(int index) const noexcept { return m_param[index]; }

    u8 input_flags() const noexcept;
    u8 output_flags() const noexcept;
    u8 modified_flags() const noexcept;
    // Operands are not checked against the table.
    void validate() const noexcept {}
    // Rewrites the instruction into a cheaper equivalent while its flags are unused.
    void simplify();
    std::string disasm(drcuml_state const *drcuml = nullptr) const;

    // Replaces the whole flag set; to add a flag, pass it combined with flags().
    void set_flags(u8 flags) noexcept { m_flags = flags; }
    // Overwrites the operand with an immediate holding the value, so is_mapvar() is false for it
    // afterwards and the map-variable number is gone.
    void set_mapvar(int paramnum, u32 value) noexcept { m_param[paramnum] = parameter(u64(value)); }

    // A condition passed last matches cond exactly, while making it a parameter would need a
    // conversion, so configure(op, 4, COND_Z) picks this overload and not the one-operand form.
    void configure(opcode_t op, u8 size, condition_t cond = COND_ALWAYS) noexcept;
    void configure(opcode_t op, u8 size, parameter p0, condition_t cond = COND_ALWAYS) noexcept;
    void configure(opcode_t op, u8 size, parameter p0, parameter p1, condition_t cond = COND_ALWAYS) noexcept;
    void configure(opcode_t op, u8 size, parameter p0, parameter p1, parameter p2,
                   condition_t cond = COND_ALWAYS) noexcept;
    void configure(opcode_t op, u8 size, parameter p0, parameter p1, parameter p2, parameter p3,
                   condition_t cond = COND_ALWAYS) noexcept;

    // Size and scale share the last operand, which lets the store fit in four. The instruction
    // size of 4 is a byte count, unlike operand_size, and the width of the stored data is in that
    // last operand.
    void store(void *base, parameter index, parameter src1, operand_size size, memory_scale scale) noexcept
    {
        configure(OP_STORE, 4, parameter::make_memory(base), index, src1, parameter(size, scale));
    }
    // This and _xor() build unconditional 4-byte forms; other sizes or conditions go through
    // configure().
    void mov(parameter dst, parameter src1) noexcept { configure(OP_MOV, 4, dst, src1); }
    void _xor(parameter dst, parameter src1, parameter src2) noexcept { configure(OP_XOR, 4, dst, src1, src2); }

    static opcode_info const s_opcode_info_table[OP_MAX];

private:
    void convert_to_mov_immediate(u64 immediate) noexcept;
    void convert_to_mov_param(int pnum) noexcept;
    void nop() noexcept;

    opcode_t m_opcode = OP_INVALID;
    condition_t m_condition = COND_ALWAYS;
    u8 m_flags = 0;
    u8 m_size = 4;
    u8 m_numparams = 0;
    parameter m_param[4];
};

// The flags a condition reads.
u8 condition_flags(condition_t condition) noexcept;

} // namespace uml

#endif
