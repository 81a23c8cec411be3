// The C back end judged from outside: integer results and flags against the host CPU's own
// instructions, floating point against glibc, and seeded random blocks run with and without
// block optimisation.
#include "drc/drcbec.h"

#include "drcfixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

using namespace uml;
using namespace zelk::test;

namespace
{

//-------------------------------------------------
//  the host CPU
//-------------------------------------------------

template <typename T> struct host_result
{
    // The destination operand after the instruction. For cmp and test that is still a, which is
    // why those operations do not compare it.
    T r;
    // The upper half of a product; the other wrappers set it to 0.
    T hi;
    u8 flags; // UML bits of the host's CF, OF, ZF and SF
};

// Picks CF from bit 0, ZF from bit 6, SF from bit 7 and OF from bit 11, and drops the rest: 0x891
// gives C, S and V, while its bit 4 has no counterpart here.
u8 uml_flags(u64 eflags)
{
    return ((eflags & 0x001) ? FLAG_C : 0) | ((eflags & 0x800) ? FLAG_V : 0) | ((eflags & 0x040) ? FLAG_Z : 0) |
           ((eflags & 0x080) ? FLAG_S : 0);
}

// The flags are read below the red zone, so nothing the compiler keeps there is overwritten.
#define READ_FLAGS "lea -128(%%rsp), %%rsp\n\tpushfq\n\tpopq %[fl]\n\tlea 128(%%rsp), %%rsp"

// Defines a 32-bit and a 64-bit overload around one instruction. The bt copies c into the carry
// flag right before the instruction runs, which adc and sbb need as input; the others overwrite
// it. The flags are read straight afterwards, in the same asm statement, so no compiler-made
// instruction can change them in between. The lea pair in READ_FLAGS moves the stack pointer
// without touching flags, which add or sub would not do.
#define HOST_BINARY(name, insn)                                                                                        \
    host_result<u32> name(u32 a, u32 b, bool c)                                                                        \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        asm("bt $0, %[c]\n\t" insn "l %[b], %[a]\n\t" READ_FLAGS                                                       \
            : [a] "+r"(a), [fl] "=r"(fl)                                                                               \
            : [b] "r"(b), [c] "r"(u64(c))                                                                              \
            : "cc");                                                                                                   \
        return {a, 0, uml_flags(fl)};                                                                                  \
    }                                                                                                                  \
    host_result<u64> name(u64 a, u64 b, bool c)                                                                        \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        asm("bt $0, %[c]\n\t" insn "q %[b], %[a]\n\t" READ_FLAGS                                                       \
            : [a] "+r"(a), [fl] "=r"(fl)                                                                               \
            : [b] "r"(b), [c] "r"(u64(c))                                                                              \
            : "cc");                                                                                                   \
        return {a, 0, uml_flags(fl)};                                                                                  \
    }

// As HOST_BINARY, but the count goes in cl, the only register these instructions take it from. The
// host masks the count to 5 bits, or 6 for 64-bit operands, and a masked count of 0 leaves the
// flags alone, so the caller passes counts from 1 to the width less one. rcl and rcr rotate
// through the carry that bt has loaded.
#define HOST_SHIFT(name, insn)                                                                                         \
    host_result<u32> name(u32 a, u32 n, bool c)                                                                        \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        asm("bt $0, %[c]\n\t" insn "l %%cl, %[a]\n\t" READ_FLAGS                                                       \
            : [a] "+r"(a), [fl] "=r"(fl)                                                                               \
            : "c"(u64(n)), [c] "r"(u64(c))                                                                             \
            : "cc");                                                                                                   \
        return {a, 0, uml_flags(fl)};                                                                                  \
    }                                                                                                                  \
    host_result<u64> name(u64 a, u64 n, bool c)                                                                        \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        asm("bt $0, %[c]\n\t" insn "q %%cl, %[a]\n\t" READ_FLAGS                                                       \
            : [a] "+r"(a), [fl] "=r"(fl)                                                                               \
            : "c"(n), [c] "r"(u64(c))                                                                                  \
            : "cc");                                                                                                   \
        return {a, 0, uml_flags(fl)};                                                                                  \
    }

// The one-operand form multiplies the accumulator by b and leaves the low half there and the high
// half in the d register, hence the fixed "a" and "d" constraints. The carry parameter is unnamed
// because the instruction does not read it; it stays so that the signature fits the function
// pointers in judged_op.
#define HOST_MUL(name, insn)                                                                                           \
    host_result<u32> name(u32 a, u32 b, bool)                                                                          \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        u32 hi;                                                                                                        \
        asm(insn "l %[b]\n\t" READ_FLAGS : "+a"(a), "=d"(hi), [fl] "=r"(fl) : [b] "r"(b) : "cc");                      \
        return {a, hi, uml_flags(fl)};                                                                                 \
    }                                                                                                                  \
    host_result<u64> name(u64 a, u64 b, bool)                                                                          \
    {                                                                                                                  \
        u64 fl;                                                                                                        \
        u64 hi;                                                                                                        \
        asm(insn "q %[b]\n\t" READ_FLAGS : "+a"(a), "=d"(hi), [fl] "=r"(fl) : [b] "r"(b) : "cc");                      \
        return {a, hi, uml_flags(fl)};                                                                                 \
    }

// A name stands for two overloads from here on. The operation table gives the same name twice, and
// the pointer type of host32 or host64 picks the right one.
HOST_BINARY(host_add, "add")
HOST_BINARY(host_adc, "adc")
HOST_BINARY(host_sub, "sub")
HOST_BINARY(host_sbb, "sbb")
HOST_BINARY(host_cmp, "cmp")
HOST_BINARY(host_and, "and")
HOST_BINARY(host_or, "or")
HOST_BINARY(host_xor, "xor")
HOST_BINARY(host_test, "test")
HOST_SHIFT(host_shl, "shl")
HOST_SHIFT(host_shr, "shr")
HOST_SHIFT(host_sar, "sar")
HOST_SHIFT(host_rol, "rol")
HOST_SHIFT(host_ror, "ror")
HOST_SHIFT(host_rcl, "rcl")
HOST_SHIFT(host_rcr, "rcr")
HOST_MUL(host_mul, "mul")
HOST_MUL(host_imul, "imul")

#undef HOST_BINARY
#undef HOST_SHIFT
#undef HOST_MUL
#undef READ_FLAGS

enum class shape
{
    RESULT,     // op I2, I0, I1
    FLAGS_ONLY, // op I0, I1
    SHIFT,      // op I2, I0, I1 with a count
    MULTIPLY    // op I2, I3, I0, I1
};

// One row of the integer test: the UML operation, the operand form it takes, and the host
// functions that give the expected outcome in both widths.
struct judged_op
{
    char const *name;
    opcode_t op;
    shape form;
    // Flags outside this mask are left out of the comparison, for operations where the host does
    // not define them or does not set them.
    u8 compared; // flags compared
    // False for operations that only set flags: no instruction in their block writes I2, so there
    // is nothing to compare.
    bool compare_result;
    host_result<u32> (*host32)(u32, u32, bool);
    host_result<u64> (*host64)(u64, u64, bool);
};

// Compiles one block per operation and size, then runs it over many operands, on the C back end
// and on the native one (true).
class DrcBeCJudge : public ::testing::TestWithParam<bool>
{
protected:
    DrcBeCJudge() : m_f({}, drc_state_fixture::CACHE_BYTES, false, GetParam()) {}

    // The block loads the whole machine state from m_in, runs the one operation and stores the
    // state to m_out. The addresses of the two members are built into the code, so the block is
    // compiled once and judge only has to refill m_in before it executes the handle again.
    code_handle &compile(judged_op const &op, u8 size)
    {
        code_handle &handle = *m_f.drcuml().handle_alloc(op.name);
        drcuml_block &block = m_f.drcuml().begin_block(8);
        block.append().configure(OP_HANDLE, 4, handle);
        block.append().configure(OP_RESTORE, 4, parameter::make_memory(&m_in));
        switch (op.form)
        {
        // A shift is compiled like an ordinary result; the two forms differ only in the operands
        // that judge_all feeds them.
        case shape::RESULT:
        case shape::SHIFT:
            block.append().configure(op.op, size, I2, I0, I1);
            break;
        case shape::FLAGS_ONLY:
            block.append().configure(op.op, size, I0, I1);
            break;
        case shape::MULTIPLY:
            block.append().configure(op.op, size, I2, I3, I0, I1);
            break;
        }
        block.append().configure(OP_SAVE, 4, parameter::make_memory(&m_out));
        block.append().configure(OP_EXIT, 4, 0);
        block.end();
        return handle;
    }

    // Runs the compiled block and the host function on the same operands and compares the result,
    // for multiplies also the high half, and then the chosen flags. The registers are cut to T
    // first, so what a 4-byte operation leaves in the upper half of a register is not judged.
    template <typename T> void judge(judged_op const &op, code_handle &handle, T a, T b, bool carry)
    {
        // Starts from an all-zero state, so nothing from the run before can pass for a result of
        // this one.
        m_in = drcbe_machine_state{};
        m_in.r[0] = a;
        m_in.r[1] = b;
        m_in.flags = carry ? FLAG_C : 0;
        m_f.drcuml().execute(handle);
        host_result<T> expected;
        // This has to be if constexpr: host32 and host64 return different types, and the branch
        // for the other width would not compile.
        if constexpr (sizeof(T) == 4)
            expected = op.host32(a, b, carry);
        else
            expected = op.host64(a, b, carry);
        T const result = T(m_out.r[2]);
        bool const ok = (!op.compare_result || result == expected.r) &&
                        (op.form != shape::MULTIPLY || T(m_out.r[3]) == expected.hi) &&
                        (m_out.flags & op.compared) == (expected.flags & op.compared);
        // The count goes up for every mismatch, but only the first ten are printed, so a broken
        // operation does not flood the log. The test checks the count itself at the end.
        if (!ok && ++m_failures <= 10)
            ADD_FAILURE() << op.name << (sizeof(T) == 8 ? " 64" : " 32") << " of " << std::hex << a << ", " << b
                          << " carry " << carry << ": result " << result << " high " << T(m_out.r[3]) << " flags "
                          << int(m_out.flags) << ", host " << expected.r << " high " << expected.hi << " flags "
                          << int(expected.flags);
    }

    // Tries each pair from 47 values with the carry clear and set: 47 * 47 * 2 = 4418 runs for one
    // operation and size. Seven values are edges, where carry and overflow change, and 40 come
    // from a generator with a fixed seed, so a failure comes back on the next run.
    template <typename T> void judge_all(judged_op const &op, code_handle &handle)
    {
        // Only the sign bit: 0x80000000 for 32 bits. TOP - 1 and TOP are then the largest and the
        // most negative signed values, and adding 1 to the first overflows.
        constexpr T TOP = T(1) << (sizeof(T) * 8 - 1);
        std::vector<T> values = {0, 1, T(TOP - 1), TOP, T(~T(0)), 2, T(TOP + 1)};
        std::mt19937_64 rng(0x35 + sizeof(T));
        for (int i = 0; i < 40; ++i)
            values.push_back(T(rng()));
        for (T const a : values)
            for (T const b : values)
                for (bool const carry : {false, true})
                {
                    T count = b;
                    if (op.form == shape::SHIFT)
                    {
                        // Brings the count into 1 to width - 1. If the masked count is 0, a
                        // supplies another: with 32 bits, b = 0x80000000 masks to 0 and a = 2
                        // gives 1 + 2 % 31 = 3. A count of 0 would leave the host's flags
                        // unchanged, with no flag result to compare.
                        count = b & T(sizeof(T) * 8 - 1);
                        if (count == 0)
                            count = 1 + T(a % (sizeof(T) * 8 - 1));
                    }
                    judge<T>(op, handle, a, count, carry);
                }
    }

    drc_state_fixture m_f;
    // Compiled blocks hold the addresses of m_in and m_out, so both must stay where they are for
    // as long as a handle may be executed.
    drcbe_machine_state m_in{};
    drcbe_machine_state m_out{};
    int m_failures = 0;
};

TEST_P(DrcBeCJudge, IntegerOperationsAgainstTheHostCpu)
{
    constexpr u8 CVZS = FLAG_C | FLAG_V | FLAG_Z | FLAG_S;
    // Shifts are compared without V, because x86 defines the overflow flag only for shifts by one.
    constexpr u8 CZS = FLAG_C | FLAG_Z | FLAG_S;
    // The rotates compare the carry alone, as the host's rotates leave the zero and sign flags
    // untouched. The multiplies compare V alone: x86 sets OF when the product does not fit the low
    // half and leaves ZF and SF undefined.
    judged_op const ops[] = {
        {"add", OP_ADD, shape::RESULT, CVZS, true, host_add, host_add},
        {"addc", OP_ADDC, shape::RESULT, CVZS, true, host_adc, host_adc},
        {"sub", OP_SUB, shape::RESULT, CVZS, true, host_sub, host_sub},
        {"subb", OP_SUBB, shape::RESULT, CVZS, true, host_sbb, host_sbb},
        {"cmp", OP_CMP, shape::FLAGS_ONLY, CVZS, false, host_cmp, host_cmp},
        {"and", OP_AND, shape::RESULT, CVZS, true, host_and, host_and},
        {"or", OP_OR, shape::RESULT, CVZS, true, host_or, host_or},
        {"xor", OP_XOR, shape::RESULT, CVZS, true, host_xor, host_xor},
        {"test", OP_TEST, shape::FLAGS_ONLY, CVZS, false, host_test, host_test},
        {"shl", OP_SHL, shape::SHIFT, CZS, true, host_shl, host_shl},
        {"shr", OP_SHR, shape::SHIFT, CZS, true, host_shr, host_shr},
        {"sar", OP_SAR, shape::SHIFT, CZS, true, host_sar, host_sar},
        {"rol", OP_ROL, shape::SHIFT, FLAG_C, true, host_rol, host_rol},
        {"ror", OP_ROR, shape::SHIFT, FLAG_C, true, host_ror, host_ror},
        {"rolc", OP_ROLC, shape::SHIFT, FLAG_C, true, host_rcl, host_rcl},
        {"rorc", OP_RORC, shape::SHIFT, FLAG_C, true, host_rcr, host_rcr},
        {"mulu", OP_MULU, shape::MULTIPLY, FLAG_V, true, host_mul, host_mul},
        {"muls", OP_MULS, shape::MULTIPLY, FLAG_V, true, host_imul, host_imul},
    };
    m_f.drcuml().reset();
    for (judged_op const &op : ops)
    {
        // Both widths are compiled from the same row. Each gets a handle of its own, although the
        // two handles share a name.
        code_handle &h32 = compile(op, 4);
        code_handle &h64 = compile(op, 8);
        judge_all<u32>(op, h32);
        judge_all<u64>(op, h64);
    }
    EXPECT_EQ(m_failures, 0);
}

//-------------------------------------------------
//  glibc
//-------------------------------------------------

std::vector<double> double_values()
{
    // The finite values sit where rounding and conversion go wrong. 0.49999999999999994 is the
    // largest double below one half, and adding 0.5 to it and flooring would give 1.
    // 4503599627370495.5 is the largest double with a fraction. The values around 2^31 lie just
    // inside and just outside the 32-bit range, and 9223372036854775807.0 is stored as 2^63, one
    // past the largest signed 64-bit integer.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  2.2250738585072009e-308,
                                  4503599627370495.5,
                                  4503599627370496.5,
                                  -4503599627370495.5,
                                  2147483647.0,
                                  2147483648.0,
                                  2147483649.0,
                                  -2147483648.0,
                                  -2147483649.0,
                                  2147483647.5,
                                  -2147483648.5,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -0.5,
                                  -1.5,
                                  -2.5,
                                  0.49999999999999994,
                                  9223372036854775807.0,
                                  -9223372036854775808.0,
                                  1e300,
                                  -1e300,
                                  3.0,
                                  0.1};
    // Random bit patterns reach subnormals, NaNs and extreme exponents, but seldom a moderate
    // number with a fraction. The second batch supplies those, and its range of 1e10 goes past 32
    // bits on both sides.
    std::mt19937_64 rng(35);
    for (int i = 0; i < 200; ++i)
        values.push_back(std::bit_cast<double>(rng()));
    std::uniform_real_distribution<double> range(-1e10, 1e10);
    for (int i = 0; i < 200; ++i)
        values.push_back(range(rng));
    return values;
}

std::vector<float> float_values()
{
    // The same edges in single precision: 0.49999997f is the largest float below one half, and
    // 8388607.5f the largest with a fraction. 16777217.0f cannot be held and is stored as
    // 16777216.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 1.17549421e-38f,
                                 0.49999997f,
                                 8388609.0f,
                                 8388607.5f,
                                 16777217.0f,
                                 2147483648.0f,
                                 -2147483648.0f,
                                 0.5f,
                                 1.5f,
                                 2.5f,
                                 -0.5f,
                                 -1.5f,
                                 -2.5f,
                                 3.0f,
                                 0.1f};
    std::mt19937 rng(35);
    for (int i = 0; i < 200; ++i)
        values.push_back(std::bit_cast<float>(u32(rng())));
    // This range stays well inside 32 bits, so these values test rounding; infinities, 2^31 and
    // the random patterns test the range rule.
    std::uniform_real_distribution<float> range(-1e6f, 1e6f);
    for (int i = 0; i < 200; ++i)
        values.push_back(range(rng));
    return values;
}

// The range rule: NaN and values the width cannot hold give its most negative value.
template <typename I> I to_integer(double rounded)
{
    using S = std::make_signed_t<I>;
    // 2^31 or 2^63. As powers of two both are exact in a double, which the largest signed 64-bit
    // value would not be.
    constexpr double limit = double(u64(1) << (sizeof(I) * 8 - 1));
    // The condition is written as a negation so that NaN, which fails both comparisons, ends up
    // here. The upper bound is exclusive: 2147483648.0 as 32 bits gives 0x80000000, while
    // 2147483647.0 converts normally.
    if (!(rounded >= -limit && rounded < limit))
        return I(std::numeric_limits<S>::min());
    // Goes through the signed type, since converting a negative double straight to an unsigned one
    // is undefined. -1.0 becomes 0xFFFFFFFF for 32 bits.
    return I(S(rounded));
}

// Adds floating-point helpers to the integer fixture and shares its m_in and m_out. A test
// compiles an instruction once with compile_float and then calls run_compiled for one value after
// another.
class DrcBeCGlibc : public DrcBeCJudge
{
protected:
    // Runs one float instruction on F0 (and I0) in, returning the state out.
    drcbe_machine_state run(instruction const &inst, u64 f0, u64 i0 = 0)
    {
        drcbe_machine_state in{};
        in.f[0] = f0;
        in.r[0] = i0;
        return m_f.run_one(in, [&](drcuml_block &block) { block.append() = inst; });
    }
    // The instruction must read F0 or I0, the registers run_compiled fills, and it is copied as
    // given between the restore and the save. The caller has to look for the result in the
    // register it named itself.
    code_handle &compile_float(instruction const &inst)
    {
        code_handle &handle = *m_f.drcuml().handle_alloc("op");
        drcuml_block &block = m_f.drcuml().begin_block(8);
        block.append().configure(OP_HANDLE, 4, handle);
        block.append().configure(OP_RESTORE, 4, parameter::make_memory(&m_in));
        block.append() = inst;
        block.append().configure(OP_SAVE, 4, parameter::make_memory(&m_out));
        block.append().configure(OP_EXIT, 4, 0);
        block.end();
        return handle;
    }
    // Takes raw register bits; a single goes in the low 32 bits of f0. The reference returned is
    // m_out, which the next call overwrites, so callers take the one register they need at once.
    drcbe_machine_state const &run_compiled(code_handle &handle, u64 f0, u64 i0 = 0)
    {
        m_in = drcbe_machine_state{};
        m_in.f[0] = f0;
        m_in.r[0] = i0;
        m_f.drcuml().execute(handle);
        return m_out;
    }
};

// Judges FTOINT over the rounding modes, both integer widths and both float widths, against the C
// library's rounding function followed by to_integer.
TEST_P(DrcBeCGlibc, RoundingToIntegers)
{
    // Indexed by the numeric value of float_rounding_mode, so the order must match that enum.
    // std::round takes ties away from zero, 2.5 to 3 and -2.5 to -3. The fifth entry makes the
    // default mode truncate.
    double (*const modes[5])(double) = {[](double v) { return std::trunc(v); }, [](double v) { return std::round(v); },
                                        [](double v) { return std::ceil(v); }, [](double v) { return std::floor(v); },
                                        [](double v) { return std::trunc(v); }};
    m_f.drcuml().reset();
    int failures = 0;
    for (int mode = 0; mode < 5; ++mode)
        for (operand_size const dest : {SIZE_DWORD, SIZE_QWORD})
        {
            // "round" ties to even and "default" follows MXCSR on the native back end: named differences
            if (GetParam() && (mode == ROUND_ROUND || mode == ROUND_DEFAULT))
                continue;
            // The size here is that of the float source; dest is the integer's width, and the two
            // vary independently.
            for (u8 const size : {4, 8})
            {
                instruction inst;
                inst.configure(OP_FTOINT, size, I1, F0, dest, float_rounding_mode(mode));
                code_handle &handle = compile_float(inst);
                // value feeds the reference and bits the register, and both stand for the same
                // number. Widening a float to double is exact, so a single can be rounded as a
                // double without changing the answer.
                auto check = [&](double value, u64 bits)
                {
                    u64 const got = run_compiled(handle, bits).r[1];
                    u64 const want = (dest == SIZE_DWORD) ? u64(to_integer<u32>(modes[mode](value)))
                                                          : to_integer<u64>(modes[mode](value));
                    // For a 32-bit destination only the low half counts. want is already
                    // zero-extended there, so only got needs the mask.
                    u64 const mask = (dest == SIZE_DWORD) ? 0xFFFFFFFF : ~u64(0);
                    if ((got & mask) != want && ++failures <= 10)
                        ADD_FAILURE() << "mode " << mode << " size " << int(size) << " dest " << int(dest) << " of "
                                      << value << ": " << std::hex << got << " want " << want;
                };
                if (size == 4)
                    for (float const value : float_values())
                        check(value, std::bit_cast<u32>(value));
                else
                    for (double const value : double_values())
                        check(value, std::bit_cast<u64>(value));
            }
        }
    EXPECT_EQ(failures, 0);
}

// Results are compared as bit patterns, not as numbers: by value a NaN would differ from itself,
// and 0.0 would equal -0.0 and hide a lost sign.
TEST_P(DrcBeCGlibc, ArithmeticAndConversions)
{
    m_f.drcuml().reset();
    int failures = 0;
    // ref works in float throughout, so it rounds to single precision after each step. A reference
    // worked out in double and narrowed at the end could differ in the last bit.
    auto judge_float = [&](opcode_t op, float (*ref)(float))
    {
        instruction inst;
        inst.configure(op, 4, F1, F0);
        code_handle &handle = compile_float(inst);
        for (float const value : float_values())
        {
            // A single is taken from the low 32 bits of the register; the upper half is not
            // judged.
            u32 const got = u32(run_compiled(handle, std::bit_cast<u32>(value)).f[1]);
            u32 const want = std::bit_cast<u32>(ref(value));
            if (got != want && ++failures <= 10)
                ADD_FAILURE() << "op " << op << " single of " << value << ": " << std::hex << got << " want " << want;
        }
    };
    auto judge_double = [&](opcode_t op, double (*ref)(double))
    {
        instruction inst;
        inst.configure(op, 8, F1, F0);
        code_handle &handle = compile_float(inst);
        for (double const value : double_values())
        {
            u64 const got = run_compiled(handle, std::bit_cast<u64>(value)).f[1];
            u64 const want = std::bit_cast<u64>(ref(value));
            if (got != want && ++failures <= 10)
                ADD_FAILURE() << "op " << op << " double of " << value << ": " << std::hex << got << " want " << want;
        }
    };
    judge_float(OP_FSQRT, [](float v) { return sqrtf(v); });
    judge_double(OP_FSQRT, [](double v) { return sqrt(v); });
    judge_float(OP_FRECIP, [](float v) { return 1.0f / v; });
    judge_double(OP_FRECIP, [](double v) { return 1.0 / v; });
    // Two rounded steps, the root and then the division. A reciprocal root rounded once from the
    // exact value would not match in every case.
    judge_float(OP_FRSQRT, [](float v) { return 1.0f / sqrtf(v); });
    judge_double(OP_FRSQRT, [](double v) { return 1.0 / sqrt(v); });
    // Rounds to single precision but keeps the double format, so the reference narrows and widens
    // again.
    judge_double(OP_FRNDS, [](double v) { return double(float(v)); });

    // conversions between the precisions and from integers
    instruction to_double, to_single, from32, from64, from32s, from64s;
    // The size argument is that of the result and the last operand that of the source, so this one
    // widens a single to a double and the next narrows.
    to_double.configure(OP_FFRFLT, 8, F1, F0, SIZE_DWORD);
    to_single.configure(OP_FFRFLT, 4, F1, F0, SIZE_QWORD);
    from32.configure(OP_FFRINT, 8, F1, I0, SIZE_DWORD);
    from64.configure(OP_FFRINT, 8, F1, I0, SIZE_QWORD);
    from32s.configure(OP_FFRINT, 4, F1, I0, SIZE_DWORD);
    from64s.configure(OP_FFRINT, 4, F1, I0, SIZE_QWORD);
    code_handle &h_double = compile_float(to_double);
    code_handle &h_single = compile_float(to_single);
    code_handle &h_from32 = compile_float(from32);
    code_handle &h_from64 = compile_float(from64);
    code_handle &h_from32s = compile_float(from32s);
    code_handle &h_from64s = compile_float(from64s);
    for (float const value : float_values())
        EXPECT_EQ(run_compiled(h_double, std::bit_cast<u32>(value)).f[1], std::bit_cast<u64>(double(value)));
    for (double const value : double_values())
        EXPECT_EQ(u32(run_compiled(h_single, std::bit_cast<u64>(value)).f[1]), std::bit_cast<u32>(float(value)));
    std::mt19937_64 rng(3);
    // (1 << 53) + 1 and 16777217 are the first positive integers that a double and a float cannot
    // hold, so they show how the conversion rounds. The others sit at the signed limits of both
    // widths.
    std::vector<u64> ints = {
        0, 1, ~u64(0), 0x7FFFFFFF, 0x80000000, 0x8000000000000000, 0x7FFFFFFFFFFFFFFF, (u64(1) << 53) + 1, 16777217};
    // The random shift spreads the values over magnitudes. Without it, nearly all of them would
    // use close to the full 64 bits.
    for (int i = 0; i < 200; ++i)
        ints.push_back(rng() >> (rng() % 64));
    for (u64 const value : ints)
    {
        // The 32-bit forms must take the low half as signed and ignore the rest: ~0 gives -1.0 and
        // 0x80000000 gives -2147483648.0.
        EXPECT_EQ(run_compiled(h_from32, 0, value).f[1], std::bit_cast<u64>(double(s32(u32(value)))));
        EXPECT_EQ(run_compiled(h_from64, 0, value).f[1], std::bit_cast<u64>(double(s64(value))));
        EXPECT_EQ(u32(run_compiled(h_from32s, 0, value).f[1]), std::bit_cast<u32>(float(s32(u32(value)))));
        // Converts straight from the integer to float. Going through double would round twice and
        // could end one step off.
        EXPECT_EQ(u32(run_compiled(h_from64s, 0, value).f[1]), std::bit_cast<u32>(float(s64(value))));
    }
    EXPECT_EQ(failures, 0);
}

// The parameter becomes the test's suffix: c for the C back end, x64 for the native one.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DrcBeCJudge, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const &info) { return info.param ? "x64" : "c"; });
INSTANTIATE_TEST_SUITE_P(BothBackEnds, DrcBeCGlibc, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const &info) { return info.param ? "x64" : "c"; });

//-------------------------------------------------
//  seeded random blocks
//-------------------------------------------------

// Random blocks run twice: through block end (flags only where read, simplified) and generated
// as written with every flag computed. The registers and memory must agree.
class DrcBeCRandomBlocks : public ::testing::Test
{
protected:
    static constexpr int MEMORY_BYTES = 256;

    // m_memory is taken from m_f's cache in the initialiser list, which relies on m_f being
    // declared before it.
    DrcBeCRandomBlocks() : m_memory(static_cast<u8 *>(m_f.cache().alloc_near(MEMORY_BYTES)))
    {
        m_saved = static_cast<drcbe_machine_state *>(m_f.cache().alloc_near(sizeof(drcbe_machine_state)));
    }

    // With sized registers (the differential against the native back end), even registers take
    // 8-byte instructions and odd ones 4-byte ones, so no 4-byte result feeds an 8-byte read.
    parameter int_register(std::mt19937 &rng, u8 size)
    {
        // n is 0 to 7. When sized, its lowest bit is replaced: 6 becomes register 7 for a 4-byte
        // instruction and stays 6 for an 8-byte one.
        int const n = int(rng() % 8);
        return parameter::make_ireg(m_sized ? ((n & ~1) | ((size == 4) ? 1 : 0)) : n);
    }
    // Half the operands are registers, a quarter come from the list of edge values, and a quarter
    // are random 32-bit numbers shifted left by 0 to 32, which reach the upper half too. The
    // register is chosen by m_size, so random_block has to set that first.
    parameter int_source(std::mt19937 &rng)
    {
        static u64 const specials[] = {
            0, 1, 2, 31, 32, 63, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, ~u64(0), 0x8000000000000000};
        switch (rng() % 4)
        {
        case 0:
            return parameter(specials[rng() % std::size(specials)]);
        case 1:
            return parameter(u64(rng()) << (rng() % 33));
        default:
            return int_register(rng, m_size);
        }
    }
    parameter int_dest(std::mt19937 &rng) { return int_register(rng, m_size); }
    parameter float_reg(std::mt19937 &rng) { return parameter::make_freg(int(rng() % 4)); }

    // Makes 8 to 31 random steps, puts a flag producer before those that read flags, closes an
    // open jump and ends with an exit. The choices come from rng, so a seed fixes the sequence.
    // Jumps only go forward, so a block cannot loop and its run always comes to an end.
    std::vector<instruction> random_block(std::mt19937 &rng)
    {
        static opcode_t const alu[] = {OP_ADD, OP_ADDC, OP_SUB, OP_SUBB, OP_AND, OP_OR,   OP_XOR,
                                       OP_SHL, OP_SHR,  OP_SAR, OP_ROL,  OP_ROR, OP_ROLC, OP_RORC};
        static opcode_t const unary[] = {OP_LZCNT, OP_TZCNT, OP_BSWAP};
        static opcode_t const muldiv[] = {OP_MULU, OP_MULS, OP_DIVU, OP_DIVS};
        static opcode_t const fbinary[] = {OP_FADD, OP_FSUB, OP_FMUL, OP_FDIV};
        static opcode_t const funary[] = {OP_FNEG, OP_FABS, OP_FSQRT, OP_FRECIP, OP_FRSQRT};
        static condition_t const conds[] = {COND_Z, COND_NZ, COND_S, COND_NS, COND_C, COND_NC, COND_V, COND_NV,
                                            COND_U, COND_NU, COND_A, COND_BE, COND_G, COND_LE, COND_L, COND_GE};
        std::vector<instruction> list;
        // The label of a jump that still lacks its target; 0 means that none is open.
        u32 pending_label = 0;
        int const count = 8 + int(rng() % 24);
        for (int i = 0; i < count; ++i)
        {
            instruction inst;
            u8 const size = (rng() & 1) ? 8 : 4;
            // Must come before the operands are picked, as int_source and int_dest read it.
            m_size = size;
            // Three of the twelve numbers lead to the ALU group, so it comes up three times as
            // often as the other groups.
            switch (rng() % 12)
            {
            case 0:
            case 1:
            case 2:
            {
                opcode_t const op = alu[rng() % std::size(alu)];
                // The range test relies on the shift and rotate opcodes standing next to each
                // other in the enum.
                bool const shift = op >= OP_SHL && op <= OP_RORC;
                // a shift by a count of 0 keeps the flags, which block optimisation does not model
                parameter const count = shift ? parameter(1 + rng() % (8 * size - 1)) : int_source(rng);
                inst.configure(op, size, int_dest(rng), int_source(rng), count);
                break;
            }
            case 3:
                inst.configure(unary[rng() % std::size(unary)], size, int_dest(rng), int_source(rng));
                break;
            case 4:
            {
                opcode_t const op = muldiv[rng() % std::size(muldiv)];
                parameter const low = int_dest(rng);
                parameter high = int_dest(rng);
                parameter dividend = int_source(rng);
                // DIVU/DIVS of an immediate 0 into one register folds to 0 even for a divisor
                // register that holds 0, which writes nothing when run
                if ((op == OP_DIVU || op == OP_DIVS) && high == low && dividend.is_immediate_value(0))
                    dividend = parameter(1);
                inst.configure(op, size, low, high, dividend, int_source(rng));
                break;
            }
            case 5:
                if (rng() & 1)
                    inst.configure(OP_CMP, size, int_source(rng), int_source(rng));
                else
                    inst.configure(OP_ROLAND, size, int_dest(rng), int_source(rng), int_source(rng), int_source(rng));
                break;
            case 6:
                if (rng() & 1)
                    inst.configure(OP_MOV, size, int_dest(rng), int_source(rng), conds[rng() % 16]);
                else
                    inst.configure(OP_SET, size, int_dest(rng), conds[rng() % 16]);
                break;
            case 7:
            {
                // The number serves both as the item size and as the base-2 logarithm of its
                // bytes. A 4-byte instruction stops at dwords, an 8-byte one may use qwords.
                operand_size const item = operand_size(rng() % ((size == 8) ? 4 : 3));
                memory_scale const scale = memory_scale(item);
                // The index is scaled by the item size, and this bound keeps the access inside the
                // 256 bytes: a dword gets an index from 0 to 63, so the last one covers bytes 252
                // to 255.
                u64 const index = rng() % (MEMORY_BYTES >> item);
                if (rng() & 1)
                    inst.configure((rng() & 1) ? OP_LOAD : OP_LOADS, size, int_dest(rng),
                                   parameter::make_memory(m_memory), index, parameter(item, scale));
                else
                    inst.store(m_memory, index, int_source(rng), item, scale);
                // store takes no instruction size, so a qword store is built again with an
                // explicit size of 8. Its source is drawn anew.
                if (inst.opcode() == OP_STORE && size == 8 && item == SIZE_QWORD)
                    inst.configure(OP_STORE, 8, parameter::make_memory(m_memory), index, int_source(rng),
                                   parameter(item, scale));
                break;
            }
            case 8:
                // The first visit emits a conditional jump and the next one the label it goes to,
                // so the steps in between may be skipped at run time.
                if (pending_label == 0)
                {
                    // The list's length plus one is never 0, the mark for no open jump, and
                    // differs from earlier labels because the list has grown since.
                    pending_label = 1 + u32(list.size());
                    inst.configure(OP_JMP, 4, code_label(pending_label), conds[rng() % 16]);
                }
                else
                {
                    inst.configure(OP_LABEL, 4, code_label(pending_label));
                    pending_label = 0;
                }
                break;
            case 9:
                inst.configure(fbinary[rng() % std::size(fbinary)], size, float_reg(rng), float_reg(rng),
                               float_reg(rng));
                break;
            case 10:
                switch (rng() % 4)
                {
                case 0:
                    inst.configure(funary[rng() % std::size(funary)], size, float_reg(rng), float_reg(rng));
                    break;
                case 1:
                    inst.configure(OP_FCMP, size, float_reg(rng), float_reg(rng));
                    break;
                case 2:
                {
                    // The integer's width is drawn apart from the float's, and the register is
                    // picked by that width instead of m_size. Otherwise a sized run could read 8
                    // bytes from a register written by a 4-byte instruction.
                    operand_size const isize = (rng() & 1) ? SIZE_QWORD : SIZE_DWORD;
                    parameter const dst = float_reg(rng);
                    inst.configure(OP_FFRINT, size, dst, int_register(rng, (isize == SIZE_QWORD) ? 8 : 4), isize);
                    break;
                }
                default:
                {
                    operand_size const isize = (rng() & 1) ? SIZE_QWORD : SIZE_DWORD;
                    parameter const dst = int_register(rng, (isize == SIZE_QWORD) ? 8 : 4);
                    parameter const src = float_reg(rng);
                    float_rounding_mode mode = float_rounding_mode(rng() % 5);
                    // "round" and "default" are named differences of the native back end
                    if (m_sized && (mode == ROUND_ROUND || mode == ROUND_DEFAULT))
                        mode = ROUND_FLOOR;
                    inst.configure(OP_FTOINT, size, dst, src, isize, mode);
                    break;
                }
                }
                break;
            default:
                if (m_sized && rng() % 3 == 0)
                    inst.configure(OP_CALLH, 4, *m_sub); // the subroutine of the state that runs it
                else
                    inst.configure((rng() & 1) ? OP_SAVE : OP_RESTORE, 4, parameter::make_memory(m_saved));
                break;
            }
            // a flag that is read is always defined: the instruction right before sets it
            if (inst.input_flags() & FLAG_U)
            {
                instruction producer;
                producer.configure(OP_FCMP, size, float_reg(rng), float_reg(rng));
                list.push_back(producer);
            }
            else if (inst.input_flags() != 0 && inst.opcode() != OP_SAVE)
            {
                // SAVE gets no producer: the flags it stores go to m_saved, which run does not
                // compare, and a later instruction that reads flags gets a producer of its own.
                instruction producer;
                producer.configure(OP_CMP, size, int_source(rng), int_source(rng));
                list.push_back(producer);
            }
            list.push_back(inst);
        }
        // A jump left open at the end gets its label here, in front of the exit, so that it has a
        // target.
        if (pending_label != 0)
        {
            instruction label;
            label.configure(OP_LABEL, 4, code_label(pending_label));
            list.push_back(label);
        }
        instruction exit;
        exit.configure(OP_EXIT, 4, 0);
        list.push_back(exit);
        return list;
    }

    // The registers and memory after running the block one way.
    std::vector<u64> run(std::vector<instruction> const &list, bool optimised, drcbe_machine_state const &start)
    {
        return run(m_f, list, optimised, start);
    }
    // Compiles the list for f in one of two ways, sets registers, memory and the save area to
    // known contents, runs it and returns the outcome as one flat vector. Two calls with the same
    // list and start must therefore return equal vectors, whichever back end or form was used.
    std::vector<u64> run(drc_state_fixture &f, std::vector<instruction> const &source, bool optimised,
                         drcbe_machine_state const &start)
    {
        // CALLH goes to this state's own subroutine: I6 += 0x12345, I1 ^= I3, return
        std::vector<instruction> list = source;
        code_handle *sub = nullptr;
        if (m_sized)
        {
            // One subroutine handle for each state, made on first use and kept in the map for the
            // blocks that follow.
            code_handle *&own = m_subs[&f.drcuml()];
            if (!own)
                own = f.drcuml().handle_alloc("sub");
            sub = own;
            // The generator put its own handle in the calls, and that belongs to one state only,
            // so this works on a copy of the list and points the calls at f's subroutine.
            for (instruction &inst : list)
                if (inst.opcode() == OP_CALLH)
                    inst.configure(OP_CALLH, 4, *sub);
        }
        // Compiling may throw abort_compilation. The handler resets the state and the loop starts
        // over with the same list, until a pass gets through.
        for (;;)
        {
            try
            {
                // Tested again on each pass, because the reset in the handler below may have
                // thrown the subroutine's code away.
                if (sub && !sub->codeptr())
                {
                    drcuml_block &block = f.drcuml().begin_block(4);
                    block.append().configure(OP_HANDLE, 4, *sub);
                    // The subroutine keeps to the sized register rule: 8 bytes on the even I6, 4
                    // bytes on the odd I1 and I3.
                    block.append().configure(OP_ADD, 8, I6, I6, 0x12345);
                    block.append().configure(OP_XOR, 4, I1, I1, I3);
                    block.append().configure(OP_RET, 4);
                    block.end();
                }
                if (optimised)
                {
                    // One more than the list, for the handle in front. Ending the block is what
                    // optimises and generates it, so this path takes the usual way through the
                    // compiler.
                    drcuml_block &block = f.drcuml().begin_block(u32(list.size()) + 1);
                    block.append().configure(OP_HANDLE, 4, f.entry());
                    for (instruction const &inst : list)
                        block.append() = inst;
                    block.end();
                }
                else
                {
                    std::vector<instruction> full(1);
                    full[0].configure(OP_HANDLE, 4, f.entry());
                    for (instruction inst : list)
                    {
                        // Marks every flag the instruction can set as wanted, so that the back end
                        // computes them all. inst is a copy, so the caller's list stays as it was
                        // for the other run.
                        inst.set_flags(inst.output_flags());
                        full.push_back(inst);
                    }
                    // a block of its own, outside the state's pool, so it needs no end
                    drcuml_block plain(f.drcuml(), u32(full.size()));
                    plain.begin();
                    // Nothing calls end for this block, so the preparation of the cache for code
                    // generation and the call of the back end are done here by hand.
                    f.cache().codegen_init();
                    f.drcuml().backend().generate(plain, full.data(), u32(full.size()));
                }
                break;
            }
            catch (drcuml_block::abort_compilation const &)
            {
                f.drcuml().reset();
            }
        }
        // Set after compiling and right before the run. The block may write all three areas, and
        // both back ends share m_memory and m_saved, so leftovers from an earlier run would show
        // up as false differences.
        f.state() = start;
        std::memset(m_memory, 0x3C, MEMORY_BYTES);
        *m_saved = start;
        f.run();
        // The order is integer registers, float registers, then the 256 bytes as 32 words. The
        // failure text numbers words in this order, and the native comparison counts on the
        // integer registers coming first. The flags are not included.
        std::vector<u64> result(std::begin(f.state().r), std::end(f.state().r));
        result.insert(result.end(), std::begin(f.state().f), std::end(f.state().f));
        for (int i = 0; i < MEMORY_BYTES; i += 8)
        {
            u64 word;
            std::memcpy(&word, m_memory + i, 8);
            result.push_back(word);
        }
        return result;
    }

    drc_state_fixture m_f;
    u8 *m_memory;
    drcbe_machine_state *m_saved;
    bool m_sized = false;
    // Size of the instruction being generated, left here by random_block for int_source and
    // int_dest.
    u8 m_size = 4;
    // the generator's CALLH target; run swaps in the running state's own
    code_handle *m_sub = nullptr;
    std::map<drcuml_state const *, code_handle *> m_subs;
};

// Runs 10000 blocks from one seed on the C back end in both forms. A difference means that the
// optimiser dropped a flag that was needed or simplified an instruction wrongly.
TEST_F(DrcBeCRandomBlocks, OptimisedAndPlainAgree)
{
    std::mt19937 rng(35);
    int failures = 0;
    for (int n = 0; n < 10000; ++n)
    {
        std::vector<instruction> const list = random_block(rng);
        drcbe_machine_state start{};
        for (u64 &reg : start.r)
            reg = u64(rng()) << 32 | rng();
        // Finite doubles with a fraction and either sign, so the arithmetic starts from ordinary
        // numbers. Single-precision instructions take the low half of the same bits, which gives
        // them arbitrary patterns.
        for (u64 &reg : start.f)
            reg = std::bit_cast<u64>(double(s32(rng())) / 7.0);
        start.flags = u8(rng() & 0x1F);
        std::vector<u64> const optimised = run(list, true, start);
        std::vector<u64> const plain = run(list, false, start);
        // Up to five blocks are printed in full, as a disassembly followed by the words that
        // differ; later ones only count.
        if (optimised != plain && ++failures <= 5)
        {
            std::string text;
            for (instruction const &inst : list)
                text += inst.disasm(nullptr) + "\n";
            for (std::size_t i = 0; i < optimised.size(); ++i)
                if (optimised[i] != plain[i])
                    text += "word " + std::to_string(i) + ": " + std::to_string(optimised[i]) + " against " +
                            std::to_string(plain[i]) + "\n";
            ADD_FAILURE() << "block " << n << " differs:\n" << text;
        }
    }
    EXPECT_EQ(failures, 0);
}

// The native back end against the C one on the same seeded blocks; only the named differences
// are kept out (4-byte registers compared by their low halves, no zero counts, no "round" or
// "default" FTOINT, no SETFMOD, indices below 2^31).
u64 bits_of(double value)
{
    return std::bit_cast<u64>(value);
}

class DrcX64Differential : public DrcBeCRandomBlocks
{
protected:
    DrcX64Differential()
    {
        // Turns on the register rule and the subroutine calls before a block is generated. The
        // handle made here only marks the calls; run replaces it by the handle of the state that
        // executes the block.
        m_sized = true;
        m_sub = m_f.drcuml().handle_alloc("generator");
    }

    // A second state with its own cache and handles, on the native back end. Its blocks still work
    // on m_memory and m_saved, which come from m_f's cache.
    drc_state_fixture m_native{{}, drc_state_fixture::CACHE_BYTES, false, true};
};

TEST_F(DrcX64Differential, NativeComputesWhatTheCBackEndComputes)
{
    for (u32 const seed : {35u, 36u})
    {
        std::mt19937 rng(seed);
        int failures = 0;
        for (int n = 0; n < 3000; ++n)
        {
            std::vector<instruction> const list = random_block(rng);
            drcbe_machine_state start{};
            for (u64 &reg : start.r)
                reg = u64(rng()) << 32 | rng();
            // zeros of both signs and NaNs of both signs, as doubles and as singles, for FCMP and FNEG
            static u64 const fspecials[] = {bits_of(0.0),
                                            bits_of(-0.0),
                                            bits_of(std::nan("")),
                                            bits_of(-std::nan("")),
                                            std::bit_cast<u32>(0.0f),
                                            std::bit_cast<u32>(-0.0f),
                                            std::bit_cast<u32>(std::nanf("")),
                                            0x7FF8000000001234};
            // About one register in four gets a special value. A single held in the low half is a
            // tiny positive double when read as 8 bytes, so the same entry tests both widths in
            // different ways.
            for (u64 &reg : start.f)
                reg = (rng() % 4 == 0) ? fspecials[rng() % std::size(fspecials)]
                                       : std::bit_cast<u64>(double(s32(rng())) / 7.0);
            start.flags = u8(rng() & 0x1F);
            // Odd blocks go through the optimiser and even ones are generated as written. Both
            // back ends get the same form, so a difference comes from the back end and not from
            // the optimiser's choice.
            bool const optimised = (n & 1) != 0;
            std::vector<u64> reference = run(m_f, list, optimised, start);
            std::vector<u64> native = run(m_native, list, optimised, start);
            // Odd registers take 4-byte results, and the back ends may leave different upper
            // halves, so only the low 32 bits are compared. The float registers and memory are
            // compared whole.
            for (int r = 1; r < REG_COUNT; r += 2)
            {
                reference[r] &= 0xFFFFFFFF;
                native[r] &= 0xFFFFFFFF;
            }
            if (native != reference && ++failures <= 3)
            {
                std::string text;
                for (instruction const &inst : list)
                    text += inst.disasm(nullptr) + "\n";
                for (std::size_t i = 0; i < native.size(); ++i)
                    if (native[i] != reference[i])
                    {
                        char line[96];
                        std::snprintf(line, sizeof(line), "word %zu: native %016llX, C %016llX\n", i,
                                      static_cast<unsigned long long>(native[i]),
                                      static_cast<unsigned long long>(reference[i]));
                        text += line;
                    }
                ADD_FAILURE() << "seed " << seed << " block " << n << (optimised ? " optimised" : " plain")
                              << " differs:\n"
                              << text;
            }
        }
        // The count starts afresh for each seed, so this names the seed that failed and the other
        // one is still run.
        EXPECT_EQ(failures, 0) << "seed " << seed;
    }
}

} // namespace
