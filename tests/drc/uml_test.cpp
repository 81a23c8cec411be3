// UML: the opcode table's flag columns, configure, simplification and the text of one
// instruction.
#include "drc/uml.h"

#include "drcfixture.h"

#include <gtest/gtest.h>

using namespace uml;
using namespace zelk::test;

namespace
{

// Checks the instruction vocabulary without running generated code: flag masks, parameter slots,
// simplification and the printed form. make builds the instructions for the tables and picks the
// configure overload by the number of parameters; callers give the count themselves when a
// condition has to follow. In the simplification table the expected side is built by make too, so
// both sides are compared field by field as ordinary instructions.
instruction make(opcode_t op, u8 size, parameter p0 = {}, parameter p1 = {}, parameter p2 = {}, parameter p3 = {},
                 int count = -1, condition_t cond = COND_ALWAYS)
{
    instruction inst;
    parameter const params[4] = {p0, p1, p2, p3};
    // Counting stops at the first empty parameter. A literal 0 is an immediate and not an empty
    // slot, so make(OP_ADD, 4, I0, I1, 0) counts 3.
    if (count < 0)
    {
        count = 0;
        while (count < 4 && params[count].type() != parameter::PTYPE_NONE)
            ++count;
    }
    switch (count)
    {
    case 0:
        inst.configure(op, size, cond);
        break;
    case 1:
        inst.configure(op, size, p0, cond);
        break;
    case 2:
        inst.configure(op, size, p0, p1, cond);
        break;
    case 3:
        inst.configure(op, size, p0, p1, p2, cond);
        break;
    default:
        inst.configure(op, size, p0, p1, p2, p3, cond);
        break;
    }
    return inst;
}

TEST(UmlVocabulary, TheTableAndTheRegisterConstants)
{
    // The table is indexed by opcode, so a row inserted out of order would give each opcode after
    // it the properties of another.
    for (u32 op = 0; op < OP_MAX; ++op)
        EXPECT_EQ(u32(instruction::s_opcode_info_table[op].opcode), op);
    // Register values are a base plus an index: F9 is 0x800 + 9 and M3 is 0x1000 + 3. Being static
    // assertions, these fail the build and not the run.
    static_assert(I0.type() == parameter::PTYPE_INT_REGISTER && I0.value() == 0x400);
    static_assert(F9.type() == parameter::PTYPE_FLOAT_REGISTER && F9.value() == 0x809);
    static_assert(M3.type() == parameter::PTYPE_MAPVAR && M3.value() == 0x1003);
    instruction const fresh;
    EXPECT_EQ(fresh.opcode(), OP_INVALID);
    EXPECT_EQ(fresh.size(), 4);
    EXPECT_EQ(fresh.flags(), 0);
    EXPECT_EQ(fresh.numparams(), 0);
    EXPECT_EQ(fresh.param(3).type(), parameter::PTYPE_NONE);
}

TEST(UmlVocabulary, FlagQueries)
{
    struct row
    {
        char const *what;
        instruction inst;
        u8 input, output;
    };
    // Input flags come from three sources: the opcode itself, as for addc; the condition, where a
    // signed greater-than needs V, Z and S; and an immediate mask, of which getflgs keeps the five
    // flag bits, so that 0x25 becomes 0x05.
    row const rows[] = {
        {"addc", make(OP_ADDC, 4, I0, I1, I2), FLAG_C, 0x0F},
        {"mov g", make(OP_MOV, 4, I0, I1, {}, {}, 2, COND_G), FLAG_V | FLAG_Z | FLAG_S, 0},
        {"getflgs 0x25", make(OP_GETFLGS, 4, I0, 0x25), 0x05, 0},
        {"fcmp", make(OP_FCMP, 4, F0, F1), 0, 0x15},
        {"sext", make(OP_SEXT, 4, I0, I1, SIZE_BYTE), 0, 0x0C},
        {"jmp nz", make(OP_JMP, 4, code_label(1), {}, {}, {}, 1, COND_NZ), FLAG_Z, 0},
        {"save", make(OP_SAVE, 4, parameter::make_memory(nullptr)), 0x1F, 0},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.inst.input_flags(), r.input);
        EXPECT_EQ(r.inst.output_flags(), r.output);
    }
    EXPECT_EQ(make(OP_MOV, 4, I0, I1).modified_flags(), 0);
    // 0x1F is all five flags, one more than the 0x0F that addc reports as its output above.
    EXPECT_EQ(make(OP_ADD, 4, I0, I1, I2).modified_flags(), 0x1F);
}

TEST(UmlVocabulary, ConfigureLeavesTheSlotsBeyondTheCount)
{
    // Four slots are filled and flags set first, so that the two-parameter configure has something
    // to leave behind. It clears the flags and lowers the count, but 3 and 0xFF remain in slots 2
    // and 3; only slots below numparams belong to the instruction.
    instruction inst = make(OP_ROLAND, 8, I0, I1, 3, 0xFF);
    inst.set_flags(0x0C);
    inst.configure(OP_MOV, 4, I2, I3, COND_Z);
    EXPECT_EQ(inst.opcode(), OP_MOV);
    EXPECT_EQ(inst.size(), 4);
    EXPECT_EQ(inst.condition(), COND_Z);
    EXPECT_EQ(inst.flags(), 0);
    EXPECT_EQ(inst.numparams(), 2);
    EXPECT_EQ(inst.param(0), I2);
    EXPECT_EQ(inst.param(2), parameter(3));
    EXPECT_EQ(inst.param(3), parameter(0xFF));

    u32 value = 0;
    // Size and scale share the fourth parameter, so SIZE_WORD with SCALE_x2 reads back as the
    // single value 0x11.
    inst.store(&value, I1, 7, SIZE_WORD, SCALE_x2);
    EXPECT_EQ(inst.opcode(), OP_STORE);
    EXPECT_EQ(inst.param(3).type(), parameter::PTYPE_SIZE_SCALE);
    EXPECT_EQ(inst.param(3).value(), 0x11u);
    inst._xor(I0, I1, I2);
    EXPECT_EQ(inst.opcode(), OP_XOR);
    EXPECT_EQ(inst.numparams(), 3);
}

TEST(UmlVocabulary, CodeHandles)
{
    drc_state_fixture f;
    code_handle &handle = *f.drcuml().handle_alloc("h");
    EXPECT_EQ(handle.codeptr(), nullptr);
    EXPECT_STREQ(handle.string(), "h");
    // The slot that holds the code pointer lies inside the cache itself, not only the code it will
    // point to. a and b below merely lend their addresses; nothing is called through them.
    EXPECT_TRUE(f.cache().contains_pointer(handle.codeptr_addr()));
    int a = 0, b = 0;
    handle.set_codeptr(&a);
    EXPECT_EQ(handle.codeptr(), &a);
    handle.set_codeptr(&b);
    EXPECT_EQ(handle.codeptr(), &b);
}

// Each row: the instruction before and after simplification.
struct simplify_row
{
    char const *what;
    instruction before;
    instruction after;
};

TEST(UmlSimplify, Rules)
{
    // The size here is a word, so 0xFFFF covers the whole access and READM can become READ, while
    // 0xFF00 must stay masked.
    parameter const dword_program(SIZE_WORD, SPACE_PROGRAM);
    // Some results need working out. 0x80000001 rotated left by 4 is 0x18, and rotating left by 24
    // under 0x00FFFFFF is a right shift by 8. A shift of 33 at size 4 counts as 1. 0xFFFFFFF9 is
    // -7, and -7 / 2 truncates to -3, stored sign-extended to 64 bits. Products and quotients name
    // I0 twice, so a single MOV can replace both results. Division by zero, the minimum divided by
    // -1, and addc, which needs the incoming carry, stay as they are.
    simplify_row const rows[] = {
        {"add of 0", make(OP_ADD, 4, I0, I1, 0), make(OP_MOV, 4, I0, I1)},
        {"add of 0 first", make(OP_ADD, 4, I0, 0, I2), make(OP_MOV, 4, I0, I2)},
        {"add folds in 64 bits", make(OP_ADD, 4, I0, 0xFFFFFFFF, 1), make(OP_MOV, 4, I0, 0x100000000)},
        {"sub folds", make(OP_SUB, 8, I0, 1, 2), make(OP_MOV, 8, I0, ~u64(0))},
        {"roland imm", make(OP_ROLAND, 4, I0, 0x80000001, 4, 0xFF), make(OP_MOV, 4, I0, 0x18)},
        {"roland shl", make(OP_ROLAND, 4, I0, I1, 8, 0xFFFFFF00), make(OP_SHL, 4, I0, I1, 8)},
        {"roland shr", make(OP_ROLAND, 4, I0, I1, 24, 0x00FFFFFF), make(OP_SHR, 4, I0, I1, 8)},
        {"roland and", make(OP_ROLAND, 4, I0, I1, 0, 0xFF), make(OP_AND, 4, I0, I1, 0xFF)},
        {"roland rol", make(OP_ROLAND, 4, I0, I1, I2, 0xFFFFFFFF), make(OP_ROL, 4, I0, I1, I2)},
        {"rolins to rol", make(OP_ROLINS, 4, I0, I1, 4, 0xFFFFFFFF), make(OP_ROL, 4, I0, I1, 4)},
        {"readm full mask", make(OP_READM, 4, I0, I1, 0xFFFF, dword_program), make(OP_READ, 4, I0, I1, dword_program)},
        {"readm partial", make(OP_READM, 4, I0, I1, 0xFF00, dword_program),
         make(OP_READM, 4, I0, I1, 0xFF00, dword_program)},
        {"set", make(OP_SET, 4, I0), make(OP_MOV, 4, I0, 1)},
        {"set with condition", make(OP_SET, 4, I0, {}, {}, {}, 1, COND_Z), make(OP_SET, 4, I0, {}, {}, {}, 1, COND_Z)},
        {"mov to itself", make(OP_MOV, 4, I0, I0, {}, {}, 2, COND_C), make(OP_NOP, 4)},
        {"sext byte", make(OP_SEXT, 4, I0, 0x80, SIZE_BYTE), make(OP_MOV, 4, I0, 0xFFFFFFFFFFFFFF80)},
        {"sext above 4 stays", make(OP_SEXT, 4, I0, 0x80, parameter(parameter::PTYPE_SIZE, 5)),
         make(OP_SEXT, 4, I0, 0x80, parameter(parameter::PTYPE_SIZE, 5))},
        {"cmp", make(OP_CMP, 4, I0, I1), make(OP_NOP, 4)},
        {"mulu fold", make(OP_MULU, 4, I0, I0, 0x10000, 0x10001), make(OP_MOV, 4, I0, 0x10000)},
        {"muls fold sign-extends", make(OP_MULS, 4, I0, I0, 0xFFFFFFFF, 2), make(OP_MOV, 4, I0, 0xFFFFFFFFFFFFFFFE)},
        {"mulu of 0", make(OP_MULU, 4, I0, I0, I2, 0), make(OP_MOV, 4, I0, 0)},
        {"divu fold", make(OP_DIVU, 4, I0, I0, 10, 3), make(OP_MOV, 4, I0, 3)},
        {"divu by 0 stays", make(OP_DIVU, 4, I0, I0, 10, 0), make(OP_DIVU, 4, I0, I0, 10, 0)},
        {"divu of 0", make(OP_DIVU, 4, I0, I0, 0, I2), make(OP_MOV, 4, I0, 0)},
        {"divs min by -1 stays", make(OP_DIVS, 4, I0, I0, 0x80000000, 0xFFFFFFFF),
         make(OP_DIVS, 4, I0, I0, 0x80000000, 0xFFFFFFFF)},
        {"divs 64 min by -1 stays", make(OP_DIVS, 8, I0, I0, 0x8000000000000000, ~u64(0)),
         make(OP_DIVS, 8, I0, I0, 0x8000000000000000, ~u64(0))},
        {"divs fold", make(OP_DIVS, 4, I0, I0, 0xFFFFFFF9, 2), make(OP_MOV, 4, I0, 0xFFFFFFFFFFFFFFFD)},
        {"and of 0", make(OP_AND, 4, I0, I1, 0), make(OP_MOV, 4, I0, 0)},
        {"and all ones", make(OP_AND, 4, I0, 0xFFFFFFFF, I1), make(OP_MOV, 4, I0, I1)},
        {"or all ones", make(OP_OR, 8, I0, I1, ~u64(0)), make(OP_MOV, 8, I0, ~u64(0))},
        {"xor of 0", make(OP_XOR, 4, I0, I1, 0), make(OP_MOV, 4, I0, I1)},
        {"lzcnt 0", make(OP_LZCNT, 4, I0, 0), make(OP_MOV, 4, I0, 32)},
        {"bswap", make(OP_BSWAP, 4, I0, 0x11223344), make(OP_MOV, 4, I0, 0x44332211)},
        {"shl 33 at size 4", make(OP_SHL, 4, I0, 1, 33), make(OP_MOV, 4, I0, 2)},
        {"sar", make(OP_SAR, 4, I0, 0x80000000, 4), make(OP_MOV, 4, I0, 0xFFFFFFFFF8000000)},
        {"ror", make(OP_ROR, 4, I0, 1, 1), make(OP_MOV, 4, I0, 0x80000000)},
        {"shift by 0", make(OP_SHR, 8, I0, I1, 0), make(OP_MOV, 8, I0, I1)},
        {"addc stays", make(OP_ADDC, 4, I0, 1, 2), make(OP_ADDC, 4, I0, 1, 2)},
    };
    for (simplify_row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        instruction inst = r.before;
        inst.simplify();
        EXPECT_EQ(inst.opcode(), r.after.opcode());
        EXPECT_EQ(inst.size(), r.after.size());
        EXPECT_EQ(inst.condition(), r.after.condition());
        // A count mismatch ends the test here, since comparing parameters would mean little. The
        // loop stops at numparams because slots beyond it may hold leftovers from the instruction
        // before simplification.
        ASSERT_EQ(inst.numparams(), r.after.numparams());
        for (int p = 0; p < inst.numparams(); ++p)
            EXPECT_EQ(inst.param(p), r.after.param(p)) << "parameter " << p;
    }
}

TEST(UmlSimplify, FlagsInUseAndTheSextFatal)
{
    // Without flags this same instruction becomes a MOV, as the first row above shows. MOV
    // modifies no flags, so once Z is wanted the ADD has to stay.
    instruction add = make(OP_ADD, 4, I0, I1, 0);
    add.set_flags(FLAG_Z);
    add.simplify();
    EXPECT_EQ(add.opcode(), OP_ADD);

    // Size value 4 ends in the fatal error, while the table above shows that 5 leaves the
    // instruction unchanged.
    instruction sext = make(OP_SEXT, 4, I0, 5, parameter(parameter::PTYPE_SIZE, 4));
    EXPECT_EQ(fatal_text([&] { sext.simplify(); }), "Invalid SEXT target size\n");
}

TEST(UmlText, Instructions)
{
    struct row
    {
        instruction inst;
        u8 flags;
        std::string text;
    };
    u32 const buffer = 0;
    // The address differs from run to run, so the expected text is formatted here from the same
    // buffer the rows point to.
    std::string const pointer = [&]
    {
        char text[64];
        std::snprintf(text, sizeof(text), "[[$%p]]", static_cast<void const *>(&buffer));
        return std::string(text);
    }();
    // Immediates are cut to the size in use: 0x100000001 prints as $1 at size 4, and a byte SEXT
    // shows 0x1FF as $FF. The scale is left out when it matches the access size, so dword with x4
    // is just dword, but with x1 it is dword_x1. Space 5 prints as its number, and label numbers
    // are padded to eight columns.
    row const rows[] = {
        {make(OP_ADD, 4, I0, I1, 1), 0, "add     i0,i1,$1"},
        {make(OP_ADD, 8, I0, I1, 1), 0, "dadd    i0,i1,$1"},
        {make(OP_FADD, 4, F0, F1, F2), 0, "fsadd   f0,f1,f2"},
        {make(OP_ICOPYF, 8, I0, F1), 0, "icopyfd i0,f1"},
        {make(OP_MOV, 4, I0, I1, {}, {}, 2, COND_NZ), 0, "mov     i0,i1,nz"},
        {make(OP_SUB, 4, I0, I1, I2), 0x0C, "sub     i0,i1,i2,SZ"},
        {make(OP_SUB, 4, I0, I1, I2), 0x1F, "sub     i0,i1,i2,USZVC"},
        {make(OP_LOAD, 4, I0, parameter::make_memory(&buffer), I1, parameter(SIZE_DWORD, SCALE_x4)), 0,
         "load    i0," + pointer + ",i1,dword"},
        {make(OP_LOAD, 4, I0, parameter::make_memory(&buffer), I1, parameter(SIZE_DWORD, SCALE_x1)), 0,
         "load    i0," + pointer + ",i1,dword_x1"},
        {make(OP_MOV, 4, I0, 0x100000001), 0, "mov     i0,$1"},
        {make(OP_MOV, 8, I0, 0x100000001), 0, "dmov    i0,$100000001"},
        {make(OP_SEXT, 8, I0, 0x1FF, SIZE_BYTE), 0, "dsext   i0,$FF,byte"},
        {make(OP_READ, 4, I0, 0x100000004, parameter(SIZE_DWORD, SPACE_PROGRAM)), 0, "read    i0,$4,program_dword"},
        {make(OP_WRITE, 8, I1, I2, parameter(SIZE_QWORD, memory_space(5))), 0, "dwrite  i1,i2,5_qword"},
        {make(OP_FTOINT, 4, I0, F0, SIZE_QWORD, ROUND_FLOOR), 0, "fstoint i0,f0,qword,floor"},
        {make(OP_JMP, 4, code_label(0x12)), 0, "jmp     $      12"},
        {make(OP_MAPVAR, 4, M2, 0x10), 0, "mapvar  m2,$10"},
        {make(OP_RESTORE, 4, parameter::make_memory(&buffer)), 0, "restore " + pointer},
        {make(OP_RECOVER, 4, I3, M1), 0, "recover i3,m1"},
        {make(OP_NOP, 4), 0, "nop     "},
    };
    for (row const &r : rows)
    {
        instruction inst = r.inst;
        // Flags are set after make, because configure resets them to 0.
        inst.set_flags(r.flags);
        EXPECT_EQ(inst.disasm(nullptr), r.text);
    }
}

} // namespace
