// The integer helpers: their contract's edge rows, and seeded operands judged by Python's big
// integers (tests/tools/intmath_judge.py).
#include "intmath.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace
{

TEST(IntMath, EdgeRows)
{
    EXPECT_EQ(mul_32x32_hi(0x7fffffff, 0x7fffffff), 0x3fffffff);
    EXPECT_EQ(mulu_32x32_hi(0xffffffffu, 0xffffffffu), 0xfffffffeu);
    EXPECT_EQ(mul_32x32(-0x80000000, -0x80000000), s64(1) << 62);
    EXPECT_EQ(mul_32x32_shift(-1, 1, 4), -1);

    s32 remainder = 0;
    EXPECT_EQ(div_64x32_rem(7, 2, remainder), 3);
    EXPECT_EQ(remainder, 1);
    EXPECT_EQ(div_64x32_rem(-7, 2, remainder), -3);
    EXPECT_EQ(remainder, -1);
    EXPECT_EQ(mod_64x32(-7, 2), -1);
    u32 uremainder = 0;
    EXPECT_EQ(divu_64x32_rem(0xffffffffull * 7 + 5, 7, uremainder), 0xffffffffu);
    EXPECT_EQ(uremainder, 5u);

    // Widened before the shift; the low 32 bits of a quotient that does not fit, without a fault.
    EXPECT_EQ(div_32x32_shift(0x40000000, 8, 3), 0x40000000);
    EXPECT_EQ(u32(div_32x32_shift(0x7fffffff, 1, 3)), 0xfffffff8u);
    EXPECT_EQ(div_32x32_shift(std::numeric_limits<s32>::min(), -1, 0), std::numeric_limits<s32>::min());
    EXPECT_EQ(divu_32x32_shift(0xffffffffu, 1, 4), 0xfffffff0u);

    struct count_row
    {
        u32 value;
        unsigned zeros, ones;
    };
    for (count_row const &row : {count_row{0, 32, 0}, count_row{0x80000000u, 0, 1}, count_row{0x7fffffffu, 1, 0},
                                 count_row{0xffffffffu, 0, 32}})
    {
        EXPECT_EQ(count_leading_zeros_32(row.value), row.zeros) << row.value;
        EXPECT_EQ(count_leading_ones_32(row.value), row.ones) << row.value;
    }

    u32 const x = 0x12345679;
    EXPECT_EQ(rotr_32(x, -33), rotl_32(x, 1));
    EXPECT_EQ(rotr_32(x, 33), rotr_32(x, 1));
    EXPECT_EQ(rotr_32(x, 32), x);
    EXPECT_EQ(rotr_32(x, -32), x);
    EXPECT_EQ(rotl_32(x, 1), 0x2468acf2u);
    EXPECT_EQ(rotr_32(x, 1), 0x891a2b3cu);
    u64 const y = 0x8123456789abcdefull;
    EXPECT_EQ(rotl_64(y, 65), rotl_64(y, 1));
    EXPECT_EQ(rotl_64(y, 1), 0x02468acf13579bdfull);
    EXPECT_EQ(rotr_64(y, -65), rotl_64(y, 1));
    EXPECT_EQ(rotr_64(y, 64), y);

    EXPECT_LE(std::fabs(recip_approx(100.0f) - 0.01f), 0.0001f);
}

class IntMathJudge : public zelk::test::TempDirTest
{
};

TEST_F(IntMathJudge, SeededOperandsAgreeWithPython)
{
    std::mt19937_64 random(20240863);
    auto const draw = [&random] { return random(); };
    // Some operands at the ends of their range, most anywhere.
    auto const s32_operand = [&]() -> s32 {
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
    for (int set = 0; set < 100'000; ++set)
    {
        s32 const a = s32_operand(), b = s32_operand();
        u32 const ua = u32(s32_operand()), ub = u32(s32_operand());
        u8 const sh = u8(draw() % 64);
        // Divisions whose quotients fit, as the helpers ask of their callers.
        s32 sv;
        s64 sd;
        do
        {
            sv = s32_operand();
            sd = s64(draw()) >> (draw() % 64);
        } while (sv == 0 || (__int128(sd) / sv) > std::numeric_limits<s32>::max() ||
                 (__int128(sd) / sv) < std::numeric_limits<s32>::min());
        u32 uv;
        u64 ud;
        do
        {
            uv = u32(s32_operand());
            ud = draw() >> (draw() % 64);
        } while (uv == 0 || ud / uv > 0xffffffffu);
        s32 const da = s32_operand();
        s32 db;
        do
            db = s32_operand();
        while (db == 0);
        u8 const ds = u8(draw() % 32);
        // Any number of leading zeros, or of leading ones.
        u32 x = u32(draw()) >> (draw() % 32);
        if (draw() & 1)
            x = ~x;
        int const r = int(draw() % 301) - 150;
        u64 const x64 = draw();

        s32 q, rem;
        q = div_64x32_rem(sd, sv, rem);
        u32 uq, urem;
        uq = divu_64x32_rem(ud, uv, urem);
        out << a << ' ' << b << ' ' << ua << ' ' << ub << ' ' << unsigned(sh) << ' ' << sd << ' ' << sv << ' ' << ud
            << ' ' << uv << ' ' << da << ' ' << db << ' ' << unsigned(ds) << ' ' << x << ' ' << r << ' ' << x64 << ' '
            << mul_32x32(a, b) << ' ' << mulu_32x32(ua, ub) << ' ' << mul_32x32_hi(a, b) << ' '
            << mulu_32x32_hi(ua, ub) << ' ' << mul_32x32_shift(a, b, sh) << ' ' << mulu_32x32_shift(ua, ub, sh) << ' '
            << div_64x32(sd, sv) << ' ' << divu_64x32(ud, uv) << ' ' << q << ' ' << rem << ' ' << uq << ' ' << urem
            << ' ' << mod_64x32(sd, sv) << ' ' << modu_64x32(ud, uv) << ' ' << div_32x32_shift(da, db, ds) << ' '
            << divu_32x32_shift(u32(da), u32(db), ds) << ' ' << unsigned(count_leading_zeros_32(x)) << ' '
            << unsigned(count_leading_ones_32(x)) << ' ' << rotr_32(x, r) << ' ' << rotl_32(x, r) << ' '
            << rotr_64(x64, r) << ' ' << rotl_64(x64, r) << '\n';
    }
    out.close();
    zelk::test::run_numpy_judge("intmath_judge.py", zelk::test::shell_quote(tmp("sets.txt")));
}

} // namespace
