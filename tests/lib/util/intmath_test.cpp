// The integer helpers: their contract's edge rows, and seeded operands judged by Python's big
// integers (tests/tools/intmath_judge.py).
#include "lib/util/intmath.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace
{

// Each row pins one edge of a helper with literal operands, so a failure names the case directly.
TEST(IntMath, EdgeRows)
{
    // 0x7fffffff squared is 0x3fffffff00000001, and the helper returns its upper half.
    EXPECT_EQ(mul_32x32_hi(0x7fffffff, 0x7fffffff), 0x3fffffff);
    EXPECT_EQ(mulu_32x32_hi(0xffffffffu, 0xffffffffu), 0xfffffffeu);
    // The literal 0x80000000 is unsigned, so its negation is the same bit pattern, which becomes
    // the smallest s32; squaring that gives 2^62.
    EXPECT_EQ(mul_32x32(-0x80000000, -0x80000000), s64(1) << 62);
    // The signed product is shifted arithmetically, so -1 >> 4 stays -1 and does not become 0.
    EXPECT_EQ(mul_32x32_shift(-1, 1, 4), -1);

    s32 remainder = 0;
    EXPECT_EQ(div_64x32_rem(7, 2, remainder), 3);
    EXPECT_EQ(remainder, 1);
    // Division truncates toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2
    // - 1.
    EXPECT_EQ(div_64x32_rem(-7, 2, remainder), -3);
    EXPECT_EQ(remainder, -1);
    EXPECT_EQ(mod_64x32(-7, 2), -1);
    u32 uremainder = 0;
    // The largest quotient that fits in 32 bits, together with a remainder that is not zero.
    EXPECT_EQ(divu_64x32_rem(0xffffffffull * 7 + 5, 7, uremainder), 0xffffffffu);
    EXPECT_EQ(uremainder, 5u);

    // Widened before the shift; the low 32 bits of a quotient that does not fit, without a fault.
    EXPECT_EQ(div_32x32_shift(0x40000000, 8, 3), 0x40000000);
    // 0x7fffffff << 3 is 0x3fffffff8, of which the low 32 bits remain.
    EXPECT_EQ(u32(div_32x32_shift(0x7fffffff, 1, 3)), 0xfffffff8u);
    // The true quotient is 2^31, one more than s32 holds; its low 32 bits read as the minimum
    // again.
    EXPECT_EQ(div_32x32_shift(std::numeric_limits<s32>::min(), -1, 0), std::numeric_limits<s32>::min());
    EXPECT_EQ(divu_32x32_shift(0xffffffffu, 1, 4), 0xfffffff0u);

    struct count_row
    {
        u32 value;
        unsigned zeros, ones;
    };
    // Zero has 32 leading zeros and all ones has 32 leading ones, so both ends of the result range
    // are covered.
    for (count_row const &row : {count_row{0, 32, 0}, count_row{0x80000000u, 0, 1}, count_row{0x7fffffffu, 1, 0},
                                 count_row{0xffffffffu, 0, 32}})
    {
        EXPECT_EQ(count_leading_zeros_32(row.value), row.zeros) << row.value;
        EXPECT_EQ(count_leading_ones_32(row.value), row.ones) << row.value;
    }

    // Rotation counts are taken modulo the width and may be negative: -33 to the right is 1 to the
    // left, and 32 leaves the value alone.
    u32 const x = 0x12345679;
    EXPECT_EQ(rotr_32(x, -33), rotl_32(x, 1));
    EXPECT_EQ(rotr_32(x, 33), rotr_32(x, 1));
    EXPECT_EQ(rotr_32(x, 32), x);
    EXPECT_EQ(rotr_32(x, -32), x);
    EXPECT_EQ(rotl_32(x, 1), 0x2468acf2u);
    // The low bit of x is set, so it has to reappear as bit 31 here.
    EXPECT_EQ(rotr_32(x, 1), 0x891a2b3cu);
    u64 const y = 0x8123456789abcdefull;
    EXPECT_EQ(rotl_64(y, 65), rotl_64(y, 1));
    EXPECT_EQ(rotl_64(y, 1), 0x02468acf13579bdfull);
    EXPECT_EQ(rotr_64(y, -65), rotl_64(y, 1));
    EXPECT_EQ(rotr_64(y, 64), y);

    EXPECT_LE(std::fabs(recip_approx(100.0f) - 0.01f), 0.0001f);
}

// Derives from TempDirTest for tmp(), which supplies the path of the operand file.
class IntMathJudge : public zelk::test::TempDirTest
{
};

// Writes one line per operand set, 15 operands followed by 22 results, and leaves the verdict to
// the Python script. The column order is an agreement with that script.
TEST_F(IntMathJudge, SeededOperandsAgreeWithPython)
{
    // The seed is constant and the standard fixes this engine's output, so each run draws the same
    // sequence.
    std::mt19937_64 random(20240863);
    auto const draw = [&random] { return random(); };
    // Some operands at the ends of their range, most anywhere.
    auto const s32_operand = [&]() -> s32
    {
        // Three of the eight cases land within two of the minimum, the maximum or zero; the other
        // five take any 32 bits.
        switch (draw() % 8)
        {
        case 0:
            return std::numeric_limits<s32>::min() + s32(draw() % 3);
        case 1:
            return std::numeric_limits<s32>::max() - s32(draw() % 3);
        case 2:
            return s32(draw() % 5) - 2;
        default:
            return s32(u32(draw()));
        }
    };
    std::ofstream out(tmp("sets.txt"));
    // The edge rows below initialise these fields by position, and write_set prints them in the
    // same order.
    struct operands
    {
        s32 a, b;
        u32 ua, ub;
        u8 sh;
        s64 sd;
        s32 sv;
        u64 ud;
        u32 uv;
        s32 da, db;
        u8 ds;
        u32 x;
        int r;
        u64 x64;
    };
    auto const write_set = [&out](operands const &o)
    {
        s32 rem;
        s32 const q = div_64x32_rem(o.sd, o.sv, rem);
        u32 urem;
        u32 const uq = divu_64x32_rem(o.ud, o.uv, urem);
        // The u8 shifts are widened to unsigned because a stream would print them as characters.
        out << o.a << ' ' << o.b << ' ' << o.ua << ' ' << o.ub << ' ' << unsigned(o.sh) << ' ' << o.sd << ' ' << o.sv
            << ' ' << o.ud << ' ' << o.uv << ' ' << o.da << ' ' << o.db << ' ' << unsigned(o.ds) << ' ' << o.x << ' '
            << o.r << ' ' << o.x64 << ' ' << mul_32x32(o.a, o.b) << ' ' << mulu_32x32(o.ua, o.ub) << ' '
            << mul_32x32_hi(o.a, o.b) << ' ' << mulu_32x32_hi(o.ua, o.ub) << ' ' << mul_32x32_shift(o.a, o.b, o.sh)
            << ' ' << mulu_32x32_shift(o.ua, o.ub, o.sh) << ' ' << div_64x32(o.sd, o.sv) << ' '
            << divu_64x32(o.ud, o.uv) << ' ' << q << ' ' << rem << ' ' << uq << ' ' << urem << ' '
            << mod_64x32(o.sd, o.sv) << ' ' << modu_64x32(o.ud, o.uv) << ' ' << div_32x32_shift(o.da, o.db, o.ds) << ' '
            << divu_32x32_shift(u32(o.da), u32(o.db), o.ds) << ' ' << unsigned(count_leading_zeros_32(o.x)) << ' '
            << unsigned(count_leading_ones_32(o.x)) << ' ' << rotr_32(o.x, o.r) << ' ' << rotl_32(o.x, o.r) << ' '
            << rotr_64(o.x64, o.r) << ' ' << rotl_64(o.x64, o.r) << '\n';
    };

    // The contract's rows first: the extreme products, -7 / 2, the shifted divisions, the counts
    // of 0, 0x80000000, 0x7fffffff and 0xffffffff, and rotations by -33, 33, -32, 32 and 65.
    constexpr s32 S32_MAX = std::numeric_limits<s32>::max();
    // Fields are in declaration order. In the third row da / db is the s32 minimum over -1, whose
    // quotient does not fit.
    operands const edges[] = {
        {S32_MAX, S32_MAX, 0xffffffffu, 0xffffffffu, 7, -7, 2, 7, 2, 0x7fffffff, 1, 3, 0, -33, 1},
        {-S32_MAX - 1, S32_MAX, 0x80000000u, 2, 32, 7, -2, 0xffffffffull * 7, 7, 0x40000000, 8, 3, 0x80000000u, 33,
         0x8000000000000000ull},
        {-1, -1, 1, 1, 63, -7, -2, 0, 1, -S32_MAX - 1, -1, 0, 0x7fffffffu, -32, 0x0123456789abcdefull},
        {0, -1, 0, 0xffffffffu, 0, 0, 1, 1, 0xffffffffu, 0x7fffffff, -1, 31, 0xffffffffu, 32, ~0ull},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x12345678u, 65, 0x8123456789abcdefull},
    };
    for (operands const &edge : edges)
        write_set(edge);

    for (int set = 0; set < 100'000; ++set)
    {
        operands o;
        o.a = s32_operand();
        o.b = s32_operand();
        // Reusing the signed draw puts unsigned operands near 0, 0x7fffffff, 0x80000000 and
        // 0xffffffff.
        o.ua = u32(s32_operand());
        o.ub = u32(s32_operand());
        o.sh = u8(draw() % 64);
        // Divisions whose quotients fit, as the helpers ask of their callers.
        do
        {
            o.sv = s32_operand();
            // The random arithmetic shift spreads dividends over all magnitudes. The loop
            // condition tests for a zero divisor before dividing, and divides in 128 bits because
            // the s64 minimum over -1 does not fit in 64.
            o.sd = s64(draw()) >> (draw() % 64);
        } while (o.sv == 0 || (__int128(o.sd) / o.sv) > std::numeric_limits<s32>::max() ||
                 (__int128(o.sd) / o.sv) < std::numeric_limits<s32>::min());
        do
        {
            o.uv = u32(s32_operand());
            o.ud = draw() >> (draw() % 64);
        } while (o.uv == 0 || o.ud / o.uv > 0xffffffffu);
        // Here the quotient may overflow, since the shifted divisions return its low 32 bits; just
        // a zero divisor is drawn again.
        o.da = s32_operand();
        do
            o.db = s32_operand();
        while (o.db == 0);
        o.ds = u8(draw() % 32);
        // Any number of leading zeros, or of leading ones.
        o.x = u32(draw()) >> (draw() % 32);
        // Inverting turns leading zeros into leading ones: 0x0000ffff becomes 0xffff0000.
        if (draw() & 1)
            o.x = ~o.x;
        // Gives -150 to 150, which passes twice the 64-bit width in both directions.
        o.r = int(draw() % 301) - 150;
        o.x64 = draw();
        write_set(o);
    }
    // Closing writes out what the stream still buffers, so the judge finds complete lines when it
    // opens the file.
    out.close();
    zelk::test::run_numpy_judge("intmath_judge.py", zelk::test::shell_quote(tmp("sets.txt")));
}

} // namespace
