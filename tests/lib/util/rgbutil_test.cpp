// The colour vector: the rows its contract fixes, and seeded channel sets judged by numpy's
// int32 and uint32 arithmetic (tests/tools/rgbutil_judge.py).
#include "lib/util/rgbutil.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <limits>
#include <random>

namespace
{

// The two ends of a 32-bit channel: adding 1 to MAX wraps to MIN, and a clamp to a byte has the
// farthest to go from either.
constexpr s32 MIN = std::numeric_limits<s32>::min();
constexpr s32 MAX = std::numeric_limits<s32>::max();

TEST(Rgbaint, ContractRows)
{
    // Sums and products keep their low 32 bits: MAX + 1 becomes MIN, and 0x10000 * 0x10001 =
    // 0x100010000 is cut to 0x10000.
    rgbaint_t wraps(MAX, 0, 0, 0);
    wraps.add_imm(1);
    EXPECT_EQ(wraps.get_a32(), MIN);
    rgbaint_t product(0x10000, 3, 0, 0);
    product.mul_imm(0x10001);
    EXPECT_EQ(product.get_a32(), 0x10000);

    // Starting from -1 tells the two shifts apart: the logical one brings in four zero bits, the
    // arithmetic one repeats the sign bit.
    rgbaint_t logical(-1, -1, -1, -1), arithmetic(-1, -1, -1, -1);
    logical.shr_imm(4);
    arithmetic.sra_imm(4);
    EXPECT_EQ(logical.get_a32(), 0x0fffffff);
    EXPECT_EQ(arithmetic.get_a32(), -1);

    // The packed word holds a, r, g and b from the top byte down, so {254, 255, 256, MAX} clamps
    // to fe, ff, ff, ff.
    struct clamp_row
    {
        rgbaint_t colour;
        u32 packed;
    };
    for (clamp_row const &row : {clamp_row{{MIN, -1, 0, 1}, 0x00000001u}, clamp_row{{254, 255, 256, MAX}, 0xfeffffffu},
                                 clamp_row{{MAX, MIN, 256, -1}, 0xff00ff00u}, clamp_row{{0, 255, 1, 254}, 0x00ff01feu}})
    {
        EXPECT_EQ(row.colour.to_rgba_clamp(), row.packed);
        // Outside 0..255 the packing clamps as well; inside it is exact.
        EXPECT_EQ(row.colour.to_rgba(), row.packed);
        // The clamp works in place and the row is const, hence the copy. Clamped channels must
        // equal the packed word taken apart again.
        rgbaint_t clamped = row.colour;
        clamped.clamp_to_uint8();
        EXPECT_EQ(clamped, rgbaint_t(row.packed));
    }

    // A comparison that holds gives -1, never 1.
    rgbaint_t compared(5, 5, 5, 5);
    // 5 > 4 and 5 > MIN hold; the 5 against 5 shows that the comparison is strict.
    compared.cmpgt_imm_rgba(4, 5, 6, MIN);
    EXPECT_EQ(compared, rgbaint_t(-1, 0, 0, -1));

    // The byte getters give the low eight bits; one channel set leaves the others.
    rgbaint_t channels(0x1ff, -1, 0x100, 7);
    EXPECT_EQ(channels.get_a(), 0xff);
    EXPECT_EQ(channels.get_r(), 0xff);
    EXPECT_EQ(channels.get_g(), 0);
    channels.set_g(9);
    channels.merge_alpha(rgbaint_t(1, 2, 3, 4));
    EXPECT_EQ(channels, rgbaint_t(1, -1, 9, 7));

    u32 const t0 = 0x12345678, t1 = 0x9abcdef0;
    // At u = v = 0 the first texel comes back exactly, and four equal texels survive uneven
    // weights without a rounding loss.
    EXPECT_EQ(rgbaint_t::bilinear_filter(t0, t1, 0xffffffff, 0, 0, 0), t0);
    EXPECT_EQ(rgbaint_t::bilinear_filter(t1, t1, t1, t1, 77, 201), t1);
    // u = 255 gives the second texel 255 parts of 256, so a byte becomes 255 * 255 / 256 = 254
    // (0xfe), not 0xff.
    EXPECT_EQ(rgbaint_t::bilinear_filter(0, 0xffffffff, 0, 0, 255, 0), 0xfefefefeu);
}

class RgbaintJudge : public zelk::test::TempDirTest
{
};

TEST_F(RgbaintJudge, SeededChannelsAgreeWithNumpy)
{
    // The fixed seed repeats the same number sequence on each run, so a failing set can be
    // produced again.
    std::mt19937 random(1106);
    // Channels at the ends of the range and around the bytes, most anywhere.
    auto const channel = [&random]() -> s32
    {
        switch (random() % 8)
        {
        case 0:
            return (random() & 1) ? MIN : MAX;
        case 1:
            // Gives -4 to 515, which covers both edges of the byte range, 0 and 255, from either
            // side.
            return s32(random() % 520) - 4;
        default:
            return s32(random());
        }
    };
    std::ofstream out(tmp("sets.txt"));
    auto const put = [&out](rgbaint_t const &c)
    { out << ' ' << c.get_a32() << ' ' << c.get_r32() << ' ' << c.get_g32() << ' ' << c.get_b32(); };
    auto const write_set = [&](rgbaint_t const &a, rgbaint_t const &b, s32 imm, rgbaint_t const &counts,
                               std::array<u32, 4> const &texel, u8 u, u8 v)
    {
        put(a);
        put(b);
        out << ' ' << imm;
        put(counts);
        // u and v are widened because a u8 would go into the file as a character instead of a
        // number.
        out << ' ' << texel[0] << ' ' << texel[1] << ' ' << texel[2] << ' ' << texel[3] << ' ' << unsigned(u) << ' '
            << unsigned(v);

        auto const result = [&](auto operation)
        {
            // Each operation starts from a fresh copy of a, so results do not build on one
            // another. Their order here fixes the column order in the file.
            rgbaint_t c = a;
            operation(c);
            put(c);
        };
        result([&](rgbaint_t &c) { c.add(b); });
        result([&](rgbaint_t &c) { c.sub(b); });
        result([&](rgbaint_t &c) { c.subr(b); });
        result([&](rgbaint_t &c) { c.mul(b); });
        result([&](rgbaint_t &c) { c.andnot_reg(b); });
        result([&](rgbaint_t &c) { c.or_reg(b); });
        result([&](rgbaint_t &c) { c.and_reg(b); });
        result([&](rgbaint_t &c) { c.xor_reg(b); });
        result([&](rgbaint_t &c) { c.shl(counts); });
        result([&](rgbaint_t &c) { c.shr(counts); });
        result([&](rgbaint_t &c) { c.sra(counts); });
        result([&](rgbaint_t &c) { c.cmpeq(b); });
        result([&](rgbaint_t &c) { c.cmpgt(b); });
        result([&](rgbaint_t &c) { c.cmplt(b); });
        result([&](rgbaint_t &c) { c.add_imm(imm); });
        result([&](rgbaint_t &c) { c.mul_imm(imm); });
        result([&](rgbaint_t &c) { c.clamp_to_uint8(); });
        out << ' ' << a.to_rgba_clamp() << ' '
            << rgbaint_t::bilinear_filter(texel[0], texel[1], texel[2], texel[3], u, v);
        rgbaint_t filtered;
        filtered.bilinear_filter_rgbaint(texel[0], texel[1], texel[2], texel[3], u, v);
        put(filtered);
        out << '\n';
    };

    // The contract's rows first: MAX + 1, -1 shifted right by 4 both ways, the four clamp rows,
    // and the filter at u = v = 0 and at u = 255 between 0 and 255.
    rgbaint_t const fours(4, 4, 4, 4);
    write_set({MAX, -1, MIN, 1}, {1, 0, -1, 1}, 1, fours, {0x12345678, 0x9abcdef0, 0xffffffff, 0}, 0, 0);
    write_set({MIN, -1, 0, 1}, {-1, -1, 0, 1}, -1, fours, {0, 0xffffffff, 0, 0}, 255, 0);
    write_set({254, 255, 256, MAX}, {MAX, MIN, 256, -1}, MAX, fours, {0xffffffff, 0, 0xffffffff, 0}, 255, 255);
    write_set({MAX, MIN, 256, -1}, {0, 255, 1, 254}, MIN, {31, 0, 1, 30}, {0x01020304, 0x05060708, 0, 0}, 128, 128);
    write_set({0, 255, 1, 254}, {0, 255, 1, 254}, 0, {0, 0, 0, 0}, {0x80808080, 0x80808080, 0x80808080, 0x80808080}, 63,
              32);

    for (int set = 0; set < 10'000; ++set)
    {
        // The order in which these four calls run is left to the compiler. The operands are
        // written next to the results, so the comparison does not depend on it.
        rgbaint_t const a(channel(), channel(), channel(), channel());
        rgbaint_t const b(channel(), channel(), channel(), channel());
        s32 const imm = channel();
        // Counts stay within 0 to 31, below the width of a channel.
        rgbaint_t const counts(s32(random() % 32), s32(random() % 32), s32(random() % 32), s32(random() % 32));
        std::array<u32, 4> const texel = {u32(random()), u32(random()), u32(random()), u32(random())};
        u8 const u = u8(random()), v = u8(random());
        write_set(a, b, imm, counts, texel, u, v);
    }
    // Closing flushes the last rows; the judge opens the file by name and would otherwise find it
    // cut short.
    out.close();
    zelk::test::run_numpy_judge("rgbutil_judge.py", zelk::test::shell_quote(tmp("sets.txt")));
}

} // namespace
