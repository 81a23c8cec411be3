// The drawing library's whole-bitmap operations against the per-pixel model, over seeded random
// cases, plus the edge cases that random cases are unlikely to hit. Destination and priority
// bitmaps start from a canary pattern and are compared whole, slop borders included, so a write
// outside the clip fails.
#include "emu/drawgfx.h"

#include "tests/support/pixelmodel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace model = zelk::test::pixel_model;
using model::draw_rule;
using model::pixel_rule;
using model::priority_form;

// Border width in pixels on each side of the rig bitmaps. Canary filling, comparison, random clips
// and random scanlines rely on it, so a bitmap handed to fill_canary needs at least this much slop
// in both directions.
constexpr s32 SLOP = 4;

// Runs one generator over the bitmap row by row, borders included, and cuts each value to the
// pixel type. Two bitmaps of the same type and size filled with the same seed therefore start out
// identical, which the comparisons between real and model output depend on.
template <typename BitmapT> void fill_canary(BitmapT &bitmap, u32 seed)
{
    std::mt19937 rng(seed);
    for (s32 y = -SLOP; y < bitmap.height() + SLOP; ++y)
        for (s32 x = -SLOP; x < bitmap.width() + SLOP; ++x)
            *bitmap.pix(y, x) = typename BitmapT::pixel_t(rng());
}

// Every pixel, slop included; the first difference, or empty.
template <typename BitmapT> std::string first_difference(BitmapT const &a, BitmapT const &b, s32 slop = SLOP)
{
    // The loops take their bounds from a, so b must be at least as large. Bitmaps made without
    // borders have to be compared with slop 0, or the loops would read outside them.
    for (s32 y = -slop; y < a.height() + slop; ++y)
        for (s32 x = -slop; x < a.width() + slop; ++x)
            if (*a.pix(y, x) != *b.pix(y, x))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(u64(*a.pix(y, x))) + " expected " + std::to_string(u64(*b.pix(y, x)));
    return {};
}

// A source of pixels that hit the interesting values often.
template <typename BitmapT> void fill_source(BitmapT &bitmap, std::mt19937 &rng, u32 pen)
{
    for (s32 y = 0; y < bitmap.height(); ++y)
        for (s32 x = 0; x < bitmap.width(); ++x)
        {
            // Drawn before the switch so that case 3 and the default case have a random value to
            // work on. The final cast cuts it to the pixel type: in a 16-bit source 0xffffffff
            // becomes 0xffff, and a pen of 0x10000 is stored as 0.
            u32 v = rng();
            switch (rng() % 6)
            {
            case 0:
                v = pen;
                break;
            case 1:
                v = 0;
                break;
            case 2:
                v = 0xffffffff;
                break;
            case 3:
                v &= 0x00ffffff;
                break; // alpha 0
            default:
                break;
            }
            *bitmap.pix(y, x) = typename BitmapT::pixel_t(v);
        }
}

// Returns a raw random pen one time in seven and otherwise a boundary value. 0xffff is the largest
// 16-bit pixel and 0x10000 the first pen that no 16-bit pixel can equal, while 0xff000000 and
// 0xffffffff probe the 32-bit comparison.
u32 pick_pen(std::mt19937 &rng)
{
    static u32 const pens[] = {0, 0xffff, 0x10000, 0xff000000, 0xffffffff, 0x12345678};
    return rng() % 7 == 6 ? rng() : pens[rng() % 6];
}

// Picks the full bitmap, the full bitmap with its borders, an empty rectangle, or, two times in
// five, random edges. The results stay within SLOP pixels of the bitmap, because a clip beyond the
// allocated border breaks the library's precondition.
rectangle pick_clip(std::mt19937 &rng, s32 width, s32 height)
{
    switch (rng() % 5)
    {
    case 0:
        return rectangle(0, width - 1, 0, height - 1);
    case 1:
        return rectangle(-SLOP, width + SLOP - 1, -SLOP, height + SLOP - 1);
    case 2:
        return rectangle(5, 4, 0, height - 1); // empty
    default:
    {
        // Gives an inclusive, ordered pair of coordinates from -SLOP to size + SLOP - 1. For size
        // 10 the draw is 0..17, which becomes -4..13. Swapping when a > b keeps this case from
        // yielding an empty clip; case 2 covers that one.
        auto const range = [&](s32 size)
        {
            s32 a = s32(rng() % u32(size + 2 * SLOP)) - SLOP;
            s32 b = s32(rng() % u32(size + 2 * SLOP)) - SLOP;
            return a <= b ? std::pair(a, b) : std::pair(b, a);
        };
        auto const [x0, x1] = range(width);
        auto const [y0, y1] = range(height);
        return rectangle(x0, x1, y0, y1);
    }
    }
}

// One kind of call: the real entry point for a rule, by pixel type.
template <typename BitmapT>
void real_copy(BitmapT &dest, BitmapT const &src, int fx, int fy, s32 dx, s32 dy, rectangle const &clip,
               draw_rule const &r)
{
    // Bound before the form is looked at, so the rule must carry a priority bitmap even when the
    // form is none.
    bitmap_ind8 &pri = *r.priority;
    switch (r.form)
    {
    case priority_form::none:
        // A rule that is neither opaque nor pen means alpha, which has an entry point for 32-bit
        // bitmaps only. For 16-bit bitmaps the last branch is discarded at compile time and
        // nothing would be drawn, so random_copies lets pick_rule choose alpha for bitmap_rgb32
        // alone.
        if (r.rule == pixel_rule::opaque)
            copybitmap(dest, src, fx, fy, dx, dy, clip);
        else if (r.rule == pixel_rule::pen)
            copybitmap_trans(dest, src, fx, fy, dx, dy, clip, r.pen);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            copybitmap_transalpha(dest, src, fx, fy, dx, dy, clip);
        break;
    case priority_form::prio:
        if (r.rule == pixel_rule::opaque)
            prio_copybitmap(dest, src, fx, fy, dx, dy, clip, pri, r.pmask);
        else if (r.rule == pixel_rule::pen)
            prio_copybitmap_trans(dest, src, fx, fy, dx, dy, clip, pri, r.pmask, r.pen);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            prio_copybitmap_transalpha(dest, src, fx, fy, dx, dy, clip, pri, r.pmask);
        break;
    case priority_form::primask:
        // The pen changes place between the families: here it comes before the priority bitmap, in
        // the prio calls it comes last, after the mask. Both are integers, so check the order when
        // editing these calls.
        if (r.rule == pixel_rule::opaque)
            primask_copybitmap(dest, src, fx, fy, dx, dy, clip, pri, r.pcode, r.pkeep);
        else if (r.rule == pixel_rule::pen)
            primask_copybitmap_trans(dest, src, fx, fy, dx, dy, clip, r.pen, pri, r.pcode, r.pkeep);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            primask_copybitmap_transalpha(dest, src, fx, fy, dx, dy, clip, pri, r.pcode, r.pkeep);
        break;
    }
}

template <typename BitmapT>
void real_scroll(BitmapT &dest, BitmapT const &src, u32 nr, s32 const *rs, u32 nc, s32 const *cs, rectangle const &clip,
                 draw_rule const &r)
{
    bitmap_ind8 &pri = *r.priority;
    // The scroll calls used here come in opaque and pen variants. An alpha rule would be drawn as
    // opaque, so callers must ask pick_rule for rules without alpha.
    bool const pen = r.rule == pixel_rule::pen;
    switch (r.form)
    {
    case priority_form::none:
        if (pen)
            copyscrollbitmap_trans(dest, src, nr, rs, nc, cs, clip, r.pen);
        else
            copyscrollbitmap(dest, src, nr, rs, nc, cs, clip);
        break;
    case priority_form::prio:
        if (pen)
            prio_copyscrollbitmap_trans(dest, src, nr, rs, nc, cs, clip, pri, r.pmask, r.pen);
        else
            prio_copyscrollbitmap(dest, src, nr, rs, nc, cs, clip, pri, r.pmask);
        break;
    case priority_form::primask:
        if (pen)
            primask_copyscrollbitmap_trans(dest, src, nr, rs, nc, cs, clip, r.pen, pri, r.pcode, r.pkeep);
        else
            primask_copyscrollbitmap(dest, src, nr, rs, nc, cs, clip, pri, r.pcode, r.pkeep);
        break;
    }
}

// Draws a rule for one random case and points it at the given priority bitmap, which must outlive
// the rule. The pen, mask, code and keep values are filled in even when the chosen form ignores
// them, so each can be printed by describe.
draw_rule pick_rule(std::mt19937 &rng, bool alpha_allowed, bitmap_ind8 *priority)
{
    draw_rule r;
    // The cast needs opaque and pen to be the enumerators 0 and 1, since callers that pass
    // alpha_allowed false draw only from those two.
    r.rule = pixel_rule(rng() % (alpha_allowed ? 3 : 2));
    r.form = priority_form(rng() % 3);
    r.pen = pick_pen(rng);
    // 0x20 blocks priority byte 5 alone among the small ones, and 0x7fffffff leaves just bit 31
    // clear. Byte 31 has to block even then, as the mask 0 case in EdgeCasesOfTheRules shows.
    static u32 const pmasks[] = {0, 0x20, 0xaaaaaaaa, 0x7fffffff};
    r.pmask = rng() % 5 == 4 ? rng() : pmasks[rng() % 4];
    // Pairs of code and keep, applied as (byte & keep) | code. The first pair changes nothing, the
    // second clears bit 0, the third turns 0x13 into 0x14, and the last sets bit 7, turning 0x13
    // into 0x93.
    static u8 const primasks[][2] = {{0, 0xff}, {0, 0xfe}, {0x04, 0xf0}, {0x80, 0x7f}};
    auto const &pm = primasks[rng() % 4];
    r.pcode = pm[0];
    r.pkeep = pm[1];
    r.priority = priority;
    return r;
}

std::string describe(draw_rule const &r)
{
    return "rule " + std::to_string(int(r.rule)) + " form " + std::to_string(int(r.form)) + " pen " +
           std::to_string(r.pen) + " pmask " + std::to_string(r.pmask) + " code " + std::to_string(r.pcode) + " keep " +
           std::to_string(r.pkeep);
}

// Two identical destinations and priority bitmaps: one for the real call, one for the model.
template <typename BitmapT> struct rig
{
    // Both destinations are filled from one seed, so a pixel that neither side writes compares
    // equal. The priority bitmap uses seed + 1 and its special bytes seed + 2, which keeps the
    // three patterns from following one another.
    rig(s32 width, s32 height, u32 seed)
        : dest(width, height, SLOP, SLOP), expect(width, height, SLOP, SLOP), pri(width, height, SLOP, SLOP),
          pri_expect(width, height, SLOP, SLOP)
    {
        fill_canary(dest, seed);
        fill_canary(expect, seed);
        fill_canary(pri, seed + 1);
        // priority bytes that matter: 0, 5, 31, 63, 255 often
        static u8 const special[] = {0, 5, 31, 63, 255, 0x13};
        std::mt19937 rng(seed + 2);
        for (s32 y = -SLOP; y < height + SLOP; ++y)
            for (s32 x = -SLOP; x < width + SLOP; ++x)
                if (rng() % 2)
                    *pri.pix(y, x) = special[rng() % 6];
        // The expected priority bytes are copied instead of generated again, so they include the
        // special values scattered above. The length is in pixels, which equals bytes for this
        // 8-bit bitmap, and starting at the top left border pixel takes the borders along.
        std::memcpy(pri_expect.pix(-SLOP, -SLOP), pri.pix(-SLOP, -SLOP),
                    std::size_t(pri.rowpixels()) * (height + 2 * SLOP));
    }

    std::string compare() const
    {
        // The priority bitmaps are looked at only once the destinations agree, so a drawing error
        // is reported ahead of a stamping error.
        std::string diff = first_difference(dest, expect);
        if (diff.empty())
            diff = first_difference(pri, pri_expect);
        return diff;
    }

    BitmapT dest, expect;
    bitmap_ind8 pri, pri_expect;
};

// Each case builds a fresh rig, runs the real copy on one half and the model on the other, and
// compares everything. The seed is base_seed plus the case number and is printed on failure, so a
// single case can be rerun. Inserting or reordering draws from rng changes what a given seed
// produces.
template <typename BitmapT> void random_copies(u32 base_seed, int cases)
{
    for (int c = 0; c < cases; ++c)
    {
        u32 const seed = base_seed + u32(c);
        std::mt19937 rng(seed);
        s32 const dw = 1 + s32(rng() % 40), dh = 1 + s32(rng() % 24);
        // Both sizes can be 0, so empty sources are part of the random set.
        s32 const sw = s32(rng() % 71), sh = s32(rng() % 12);
        rig<BitmapT> r(dw, dh, seed);
        BitmapT src(sw, sh);
        // The rule has to be picked before the source is filled, because fill_source plants the
        // rule's pen among the pixels so that transparent hits are frequent.
        draw_rule rule = pick_rule(rng, std::is_same_v<BitmapT, bitmap_rgb32>, &r.pri);
        fill_source(src, rng, rule.pen);
        int const fx = rng() % 2, fy = rng() % 2;
        // Ranges from -sw - 2 to dw + 2, so the source can miss the bitmap on either side. With dw
        // 40 and sw 10 that is -12..42: at -12 the last source column lands on -3 and at 42 the
        // first lands on 42, both in the border, where a wide clip still lets them show.
        s32 const dx = s32(rng() % u32(dw + sw + 5)) - sw - 2;
        s32 const dy = s32(rng() % u32(dh + sh + 5)) - sh - 2;
        rectangle const clip = pick_clip(rng, dw, dh);

        real_copy(r.dest, src, fx, fy, dx, dy, clip, rule);
        // Same rule, but stamping the model's own priority bitmap. With the shared pointer the
        // model would start from bytes the real call had already stamped.
        draw_rule expect_rule = rule;
        expect_rule.priority = &r.pri_expect;
        model::copy(r.expect, src, fx, fy, dx, dy, clip, expect_rule);
        std::string const diff = r.compare();
        ASSERT_TRUE(diff.empty()) << "seed " << seed << ": " << describe(rule) << " src " << sw << "x" << sh << " at "
                                  << dx << "," << dy << " flip " << fx << fy << " clip " << clip.min_x << ".."
                                  << clip.max_x << "," << clip.min_y << ".." << clip.max_y << ": " << diff;
    }
}

TEST(DrawgfxCopy, MatchesModelInd16)
{
    random_copies<bitmap_ind16>(1000, 3000);
}
TEST(DrawgfxCopy, MatchesModelRgb32)
{
    random_copies<bitmap_rgb32>(50000, 3000);
}

template <typename BitmapT> void random_scrolls(u32 base_seed, int cases)
{
    // The extreme values catch arithmetic that negates a scroll value or adds to it before
    // reducing it by the source size, which would overflow.
    static s32 const specials[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    for (int c = 0; c < cases; ++c)
    {
        u32 const seed = base_seed + u32(c);
        std::mt19937 rng(seed);
        s32 const dw = 1 + s32(rng() % 48), dh = 1 + s32(rng() % 24);
        // At least 1 in each direction, unlike random_copies, because the band counts and wrapped
        // values below are chosen relative to the source size.
        s32 const sw = 1 + s32(rng() % 20), sh = 1 + s32(rng() % 12);
        rig<BitmapT> r(dw, dh, seed);
        BitmapT src(sw, sh);
        draw_rule rule = pick_rule(rng, false, &r.pri);
        // Raises the share of opaque cases from one half to about three quarters.
        if (rng() % 2)
            rule.rule = pixel_rule::opaque;
        fill_source(src, rng, rule.pen);

        // Favours values around the wrap points: the extremes, -2, -1, 0 or 1 times the source
        // size, and otherwise anything from -100 to 99, which passes several widths of these small
        // sources.
        auto const pick_value = [&](s32 size) -> s32
        {
            switch (rng() % 5)
            {
            case 0:
                return specials[rng() % 5];
            case 1:
                return size * (s32(rng() % 3) - 2); // -2S, -S, 0
            case 2:
                return size;
            default:
                return s32(rng() % 200) - 100;
            }
        };
        // One time in six there are more bands than source lines, which must draw nothing.
        // Otherwise the count is 0 to 3, where 0 means no scrolling on that axis.
        auto const pick_count = [&](s32 lines) -> u32
        {
            switch (rng() % 6)
            {
            case 0:
                return u32(lines + 1 + rng() % 3); // more bands than lines
            default:
                return rng() % 4;
            }
        };
        u32 nr = pick_count(sh), nc = pick_count(sw);
        // Without this, many cases would have both counts at 2 or more, which draws nothing. One
        // count is forced to 0 or 1 a third of the time. The right side of the assignment is
        // evaluated first, so the new count is drawn before the choice between nr and nc.
        if (rng() % 3 == 0)
            (rng() % 2 ? nr : nc) = rng() % 2; // single scroll often
        // With a count of 0 the vector is empty and data() may be null, so the call must not read
        // the values in that case.
        std::vector<s32> rows(nr), cols(nc);
        s32 const shared_x = pick_value(sw), shared_y = pick_value(sh);
        // runs of equal neighbours, so that bands merge
        for (auto &v : rows)
            v = rng() % 2 ? shared_x : pick_value(sw);
        for (auto &v : cols)
            v = rng() % 2 ? shared_y : pick_value(sh);
        rectangle const clip = pick_clip(rng, dw, dh);

        real_scroll(r.dest, src, nr, rows.data(), nc, cols.data(), clip, rule);
        draw_rule expect_rule = rule;
        expect_rule.priority = &r.pri_expect;
        model::scroll(r.expect, src, nr, rows.data(), nc, cols.data(), clip, expect_rule);
        std::string const diff = r.compare();
        ASSERT_TRUE(diff.empty()) << "seed " << seed << ": " << describe(rule) << " src " << sw << "x" << sh << " rows "
                                  << nr << " cols " << nc << ": " << diff;
    }
}

TEST(DrawgfxScroll, MatchesModelInd16)
{
    random_scrolls<bitmap_ind16>(7000, 3000);
}
TEST(DrawgfxScroll, MatchesModelRgb32)
{
    random_scrolls<bitmap_rgb32>(90000, 3000);
}

TEST(DrawgfxCopy, EdgeCasesOfTheRules)
{
    bitmap_rgb32 src(4, 1), dest(4, 1);
    bitmap_ind8 pri(4, 1);
    rectangle const all(0, 3, 0, 0);
    // One pixel for each rule under test: all bits set, opaque black, zero with alpha 0, and zero
    // colour with the smallest nonzero alpha.
    u32 const pixels[] = {0xffffffff, 0xff000000, 0x00000000, 0x01000000};
    std::memcpy(src.pix(0), pixels, sizeof(pixels));

    // 0xffffffff is never a transparent colour; 0xff000000 is one like any other
    copybitmap_trans(dest, src, 0, 0, 0, 0, all, 0xffffffff);
    EXPECT_EQ(std::memcmp(dest.pix(0), pixels, sizeof(pixels)), 0);
    dest.fill(7);
    copybitmap_trans(dest, src, 0, 0, 0, 0, all, 0xff000000);
    EXPECT_EQ(*dest.pix(0, 1), 7u);
    EXPECT_EQ(*dest.pix(0, 2), 0u);
    dest.fill(7);
    // Only alpha 0 is transparent: pixel 2 keeps the fill value 7, while pixel 3 with alpha 1 is
    // copied unblended as 0x01000000.
    copybitmap_transalpha(dest, src, 0, 0, 0, 0, all);
    EXPECT_EQ(*dest.pix(0, 2), 7u);
    EXPECT_EQ(*dest.pix(0, 3), 0x01000000u);

    // priority bytes 0, 5, 31, 63 under mask 0: written at the first two, all become 31
    u8 const bytes[] = {0, 5, 31, 63};
    std::memcpy(pri.pix(0), bytes, 4);
    dest.fill(7);
    // Only the low five bits of a priority byte select the mask bit, so 63 acts like 31, and that
    // level blocks even though the mask is 0.
    prio_copybitmap(dest, src, 0, 0, 0, 0, all, pri, 0);
    EXPECT_EQ(*dest.pix(0, 0), pixels[0]);
    EXPECT_EQ(*dest.pix(0, 1), pixels[1]);
    EXPECT_EQ(*dest.pix(0, 2), 7u);
    EXPECT_EQ(*dest.pix(0, 3), 7u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*pri.pix(0, i), 31);
    // mask bit 5 over byte 5: not written, stamped all the same
    *pri.pix(0, 0) = 5;
    dest.fill(7);
    prio_copybitmap(dest, src, 0, 0, 0, 0, rectangle(0, 0, 0, 0), pri, 0x20);
    EXPECT_EQ(*dest.pix(0, 0), 7u);
    EXPECT_EQ(*pri.pix(0, 0), 31);

    *pri.pix(0, 0) = 0x13;
    // (0x13 & 0xf0) | 0x04 is 0x10 | 0x04, which gives 0x14.
    primask_copybitmap(dest, src, 0, 0, 0, 0, rectangle(0, 0, 0, 0), pri, 0x04, 0xf0);
    EXPECT_EQ(*pri.pix(0, 0), 0x14);

    // mirrored and clipped: the first column inside receives source column W - 4
    bitmap_ind16 wide(10, 1), out(10, 1);
    for (int i = 0; i < 10; ++i)
        *wide.pix(0, i) = u16(i);
    // The source is placed at -1 and mirrored, so destination x reads column 9 - (x + 1) = 8 - x.
    // Column 2 gets 6 and column 8 gets 0. Column 9 lies past the source although it is inside the
    // clip.
    copybitmap(out, wide, 1, 0, 2 - 3, 0, rectangle(2, 9, 0, 0));
    EXPECT_EQ(*out.pix(0, 2), 10 - 4);
    EXPECT_EQ(*out.pix(0, 8), 0);
    // a 16-bit pen above 0xffff copies every pixel, 0 included
    out.fill(9);
    copybitmap_trans(out, wide, 0, 0, 0, 0, rectangle(0, 9, 0, 0), 0x10000);
    EXPECT_EQ(*out.pix(0, 0), 0);
    out.fill(9);
    copybitmap_trans(out, wide, 0, 0, 0, 0, rectangle(0, 9, 0, 0), 0);
    EXPECT_EQ(*out.pix(0, 0), 9);
    EXPECT_EQ(*out.pix(0, 1), 1);
}

TEST(DrawgfxCopy, OverlappingCopiesReadBeforeWrite)
{
    // shifted one pixel right onto itself: each pixel reads the one just written
    for (int flipx = 0; flipx < 2; ++flipx)
    {
        bitmap_ind16 real(9, 3, SLOP, SLOP), expect(9, 3, SLOP, SLOP);
        fill_canary(real, 5);
        fill_canary(expect, 5);
        rectangle const clip(0, 8, 0, 2);
        // Source and destination are the same bitmap, so the result depends on the walk order.
        // Going left to right unflipped, the value in column 0 spreads over columns 1 to 8; a
        // block move would shift the row instead. Flipped, column 1 takes column 8, and column 8
        // later reads column 1, which was already replaced.
        copybitmap(real, real, flipx, 0, 1, 0, clip);
        // A default rule has to mean a plain opaque copy without priority, or the model would not
        // correspond to copybitmap.
        model::copy(expect, expect, flipx, 0, 1, 0, clip, draw_rule{});
        EXPECT_EQ(first_difference(real, expect), "") << flipx;
    }
    {
        bitmap_rgb32 real(9, 6, SLOP, SLOP), expect(9, 6, SLOP, SLOP);
        fill_canary(real, 6);
        fill_canary(expect, 6);
        // The same dependence between rows: flipped and moved down by one, row y reads row 6 - y.
        // Row 1 takes row 5, and row 5 then reads row 1 after it has been overwritten.
        copybitmap(real, real, 0, 1, 0, 1, rectangle(0, 8, 0, 5));
        model::copy(expect, expect, 0, 1, 0, 1, rectangle(0, 8, 0, 5), draw_rule{});
        EXPECT_EQ(first_difference(real, expect), "");
    }
}

TEST(DrawgfxScroll, TableOfTheRules)
{
    // Each pixel holds its own position, row in the high byte and column in the low byte, so an
    // expected value tells exactly which source pixel was shown.
    bitmap_ind16 src(256, 256);
    for (s32 y = 0; y < 256; ++y)
        for (s32 x = 0; x < 256; ++x)
            *src.pix(y, x) = u16(y << 8 | x);
    bitmap_ind16 a(256, 256), b(256, 256);
    rectangle const all(0, 255, 0, 255);

    // -10 draws as +246, -256 as 0
    for (auto const &[value, same] : std::vector<std::pair<s32, s32>>{{-10, 246}, {-256, 0}, {INT32_MIN, 0}})
    {
        // Values are reduced modulo the source width to a non-negative offset: -10 + 256 is 246,
        // and INT32_MIN is a multiple of 256, so it becomes 0.
        copyscrollbitmap(a, src, 1, &value, 0, nullptr, all);
        copyscrollbitmap(b, src, 1, &same, 0, nullptr, all);
        EXPECT_EQ(first_difference(a, b, 0), "") << value;
    }

    // 3 rows on 256 lines: 85 lines each, so the line showing source line 255 stays undrawn
    a.fill(0xbeef);
    s32 const rows3[] = {0, 0, 1};
    copyscrollbitmap(a, src, 3, rows3, 0, nullptr, all);
    EXPECT_EQ(*a.pix(254, 0), (254 << 8) | 255); // band 2 scrolled by 1
    EXPECT_EQ(*a.pix(255, 7), 0xbeef);
    // more bands than lines, and both counts of 2 or more, draw nothing
    std::vector<s32> many(300, 0);
    a.fill(0xbeef);
    // 256 / 300 rounds down to bands of 0 lines.
    copyscrollbitmap(a, src, 300, many.data(), 0, nullptr, all);
    copyscrollbitmap(a, src, 2, many.data(), 2, many.data(), all);
    EXPECT_EQ(*a.pix(0, 0), 0xbeef);
    EXPECT_EQ(*a.pix(128, 128), 0xbeef);

    // no values: one copy at (0, 0) into a larger destination
    bitmap_ind16 big(300, 300);
    big.fill(1);
    // With both counts 0 there is no wrapping, so row 256 and beyond keep the fill value 1.
    copyscrollbitmap(big, src, 0, nullptr, 0, nullptr, big.cliprect());
    EXPECT_EQ(*big.pix(255, 255), 0xffff);
    EXPECT_EQ(*big.pix(256, 0), 1);
    // one value of 0 each tiles it over the whole destination
    s32 const zero = 0;
    // Now both axes wrap: row 257 shows source row 1 and column 299 shows source column 43.
    copyscrollbitmap(big, src, 1, &zero, 1, &zero, big.cliprect());
    EXPECT_EQ(*big.pix(257, 299), (1 << 8) | 43);

    // primask (0, 0xfe) clears bit 0 of every covered priority byte; (0, 0xff) touches none
    bitmap_ind8 pri(256, 256);
    pri.fill(0x33);
    // 0x33 & 0xfe is 0x32 inside the clip. The pixel at (10, 10) is just outside and keeps 0x33.
    primask_copyscrollbitmap(a, src, 1, &zero, 0, nullptr, rectangle(0, 9, 0, 9), pri, 0, 0xfe);
    EXPECT_EQ(*pri.pix(9, 9), 0x32);
    EXPECT_EQ(*pri.pix(10, 10), 0x33);
}

TEST(DrawgfxScroll, Cv1000ScreenShape)
{
    // an 8192 x 4096 frame buffer shown through a 512 x 512 screen with both scroll offsets
    bitmap_rgb32 frame(8192, 4096);
    // The column takes the low 13 bits, enough for 0..8191, and the row sits above them, so no two
    // frame pixels share a value and a wrong sample can't go unnoticed.
    for (s32 y = 0; y < 4096; ++y)
        for (s32 x = 0; x < 8192; ++x)
            *frame.pix(y, x) = u32(y) << 13 | u32(x);
    bitmap_rgb32 screen(512, 512);
    // The third pair makes the view cross both edges of the frame: column 8000 + 319 wraps to 127
    // and row 4000 + 239 wraps to 143. The last pair starts left of and above the frame.
    for (auto const &[sx, sy] : std::vector<std::pair<s32, s32>>{{0, 0}, {100, 50}, {8000, 4000}, {-3, -7}})
    {
        // A positive scroll value moves the picture right or down, so showing frame column sx at
        // screen column 0 takes -sx.
        s32 const rowvalue = -sx, colvalue = -sy;
        screen.fill(0);
        rectangle const clip(0, 319, 0, 239);
        copyscrollbitmap(screen, frame, 1, &rowvalue, 1, &colvalue, clip);
        for (s32 y = 0; y < 512; ++y)
            for (s32 x = 0; x < 512; ++x)
            {
                // The remainder of a negative number is negative in C++, so the size is added and
                // the remainder taken again: -3 becomes 8189. Pixels outside the clip must still
                // hold the 0 from the fill.
                u32 const expect = clip.contains(x, y) ? u32(((y + sy) % 4096 + 4096) % 4096) << 13 |
                                                             u32(((x + sx) % 8192 + 8192) % 8192)
                                                       : 0u;
                ASSERT_EQ(*screen.pix(y, x), expect) << sx << "," << sy << " at " << x << "," << y;
            }
    }
}

// A priority bitmap over a page that faults on any access.
class guarded_priority
{
public:
    // Rounds up to whole pages by adding one to the quotient, so the mapping is larger than width
    // * height bytes. With 4096-byte pages, 32 x 16 takes one page.
    guarded_priority(s32 width, s32 height)
        : m_size(std::size_t(sysconf(_SC_PAGESIZE)) * (1 + std::size_t(width) * height / sysconf(_SC_PAGESIZE)))
    {
        // PROT_NONE makes reads fault as well as writes, so a call that loads a priority byte and
        // stores it back unchanged is caught too.
        m_page = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // If the mapping fails the bitmap stays unwrapped, so a test must check ok() before it
        // uses bitmap().
        if (m_page != MAP_FAILED)
            m_bitmap.wrap(static_cast<u8 *>(m_page), width, height, width);
    }
    ~guarded_priority()
    {
        // The body runs before m_bitmap is destroyed, so the wrapped bitmap still points at the
        // page after it is unmapped and must not access it while being destroyed.
        if (m_page != MAP_FAILED)
            munmap(m_page, m_size);
    }
    bool ok() const { return m_page != MAP_FAILED; }
    bitmap_ind8 &bitmap() { return m_bitmap; }

private:
    std::size_t m_size;
    void *m_page;
    bitmap_ind8 m_bitmap;
};

// With code 0 and keep 0xff, (byte & 0xff) | 0 is the byte itself, so the library is expected to
// skip the priority bitmap entirely. The drawn pixels are not checked here; the model comparisons
// cover them.
TEST(DrawgfxCopy, PrimaskShortcutsNeverTouchPriority)
{
    guarded_priority guard(32, 16);
    ASSERT_TRUE(guard.ok());
    bitmap_ind8 &pri = guard.bitmap();
    bitmap_rgb32 src(20, 10), dest(32, 16);
    bitmap_ind16 src16(20, 10), dest16(32, 16);
    rectangle const clip(0, 31, 0, 15);
    s32 const value = 3;
    primask_copybitmap(dest, src, 0, 0, 2, 2, clip, pri, 0, 0xff);
    primask_copybitmap_trans(dest, src, 1, 0, 2, 2, clip, 5, pri, 0, 0xff);
    // No 16-bit pixel equals pen 0x10000, so this combines an unmatchable pen with the unchanged
    // priority bytes.
    primask_copybitmap_trans(dest16, src16, 1, 0, 2, 2, clip, 0x10000, pri, 0, 0xff);
    primask_copybitmap_transalpha(dest, src, 0, 1, 2, 2, clip, pri, 0, 0xff);
    primask_copyscrollbitmap(dest, src, 1, &value, 1, &value, clip, pri, 0, 0xff);
    primask_copyscrollbitmap(dest16, src16, 1, &value, 0, nullptr, clip, pri, 0, 0xff);
    primask_copyscrollbitmap_trans(dest, src, 1, &value, 0, nullptr, clip, 4, pri, 0, 0xff);
    SUCCEED(); // any access to the priority page would have faulted
}

} // namespace

namespace
{

// Picks the entry point from the source element type and the priority form. The rule's pixel rule
// and pen are not used, so scanlines are drawn without transparency. A null table means that
// source values are used directly as pixels.
template <typename BitmapT, typename Source>
void real_scanline(BitmapT &dest, s32 x, s32 y, s32 length, Source const *src, u32 const *table, draw_rule const &r)
{
    // These are const and initialised from constant expressions, which lets if constexpr use them.
    // The untaken branches must be discarded at compile time, because a source pointer of one
    // width does not convert to another.
    bool const narrow8 = std::is_same_v<Source, u8>, narrow16 = std::is_same_v<Source, u16>;
    switch (r.form)
    {
    case priority_form::none:
        if constexpr (narrow8)
            draw_scanline8(dest, x, y, length, src, table);
        else if constexpr (narrow16)
            draw_scanline16(dest, x, y, length, src, table);
        else
            draw_scanline32(dest, x, y, length, src, table);
        break;
    case priority_form::prio:
        if constexpr (narrow8)
            prio_draw_scanline8(dest, x, y, length, src, table, *r.priority, r.pmask);
        else if constexpr (narrow16)
            prio_draw_scanline16(dest, x, y, length, src, table, *r.priority, r.pmask);
        else
            prio_draw_scanline32(dest, x, y, length, src, table, *r.priority, r.pmask);
        break;
    case priority_form::primask:
        if constexpr (narrow8)
            primask_draw_scanline8(dest, x, y, length, src, table, *r.priority, r.pcode, r.pkeep);
        else if constexpr (narrow16)
            primask_draw_scanline16(dest, x, y, length, src, table, *r.priority, r.pcode, r.pkeep);
        else
            primask_draw_scanline32(dest, x, y, length, src, table, *r.priority, r.pcode, r.pkeep);
        break;
    }
}

template <typename BitmapT, typename Source> void random_scanlines(u32 base_seed, int cases)
{
    // table entries for every 16-bit value; 32-bit sources without a table only
    std::vector<u32> table(65536);
    // The table is filled once per pixel type and source type, from its own generator, so the
    // draws of each case depend on the case seed alone.
    std::mt19937 table_rng(base_seed);
    for (auto &e : table)
        e = table_rng();
    for (int c = 0; c < cases; ++c)
    {
        u32 const seed = base_seed + u32(c);
        std::mt19937 rng(seed);
        s32 const dw = 71, dh = 3;
        rig<BitmapT> r(dw, dh, seed);
        draw_rule rule = pick_rule(rng, false, &r.pri);
        // Gives -5 to 74. A length of 0 or less must draw nothing and leave the priority bytes
        // alone.
        s32 const length = s32(rng() % 80) - 5; // negative and zero included
        // Keeps the whole line within the bitmap and its borders, as the library requires. At
        // length 74 there are 6 positions, -4 to 1, and 1 + 74 ends exactly at the right border's
        // edge, 75.
        s32 const x = length > 0 ? s32(rng() % u32(dw + 2 * SLOP - length + 1)) - SLOP : s32(rng() % 10);
        s32 const y = s32(rng() % u32(dh + 2 * SLOP)) - SLOP;
        // The extra element keeps the vector non-empty when the length is zero or negative.
        std::vector<Source> src(std::max(length, 0) + 1);
        // A third of the values have all bits set, which for 16-bit sources selects the last table
        // entry.
        for (auto &v : src)
            v = Source(rng() % 3 ? rng() : 0xffffffff);
        // A 32-bit value could index past the 65536 entries, so those sources go without a table.
        bool const with_table = !std::is_same_v<Source, u32> && rng() % 2;
        u32 const *const t = with_table ? table.data() : nullptr;

        real_scanline(r.dest, x, y, length, src.data(), t, rule);
        draw_rule expect_rule = rule;
        expect_rule.priority = &r.pri_expect;
        model::scanline(r.expect, x, y, length, src.data(), t, expect_rule);
        std::string const diff = r.compare();
        ASSERT_TRUE(diff.empty()) << "seed " << seed << ": " << describe(rule) << " length " << length << " at " << x
                                  << "," << y << " table " << with_table << ": " << diff;
    }
}

TEST(DrawgfxScanline, MatchesModel)
{
    random_scanlines<bitmap_ind16, u8>(100, 500);
    random_scanlines<bitmap_ind16, u16>(200, 500);
    random_scanlines<bitmap_ind16, u32>(300, 500);
    random_scanlines<bitmap_rgb32, u8>(400, 500);
    random_scanlines<bitmap_rgb32, u16>(500, 500);
    random_scanlines<bitmap_rgb32, u32>(600, 500);
}

TEST(DrawgfxScanline, WideningAndCutting)
{
    bitmap_ind16 b16(8, 1);
    bitmap_rgb32 b32(8, 1);
    std::vector<u32> table(65536, 0);
    table[3] = 0x12345678;
    table[65535] = 0xabcdef01;
    u8 const three = 3, high = 0x80;
    u16 const top = 0xffff;
    u32 const wide = 0x0001ffff;
    // The table entry 0x12345678 is cut to its low 16 bits for the 16-bit destination.
    draw_scanline8(b16, 0, 0, 1, &three, table.data());
    EXPECT_EQ(*b16.pix(0, 0), 0x5678);
    // An 8-bit source is widened without sign: 0x80 becomes 0x00000080 and not 0xffffff80.
    draw_scanline8(b32, 0, 0, 1, &high, nullptr);
    EXPECT_EQ(*b32.pix(0, 0), 0x00000080u);
    draw_scanline32(b16, 1, 0, 1, &wide, nullptr);
    EXPECT_EQ(*b16.pix(0, 1), 0xffff);
    draw_scanline16(b32, 1, 0, 1, &top, table.data());
    EXPECT_EQ(*b32.pix(0, 1), 0xabcdef01u);

    // prio with mask 0 over 0, 5, 31, 63; primask 0x04/0xf0 over 0x13
    bitmap_ind8 pri(8, 1);
    u8 const bytes[] = {0, 5, 31, 63};
    std::memcpy(pri.pix(0), bytes, 4);
    u8 const src[] = {1, 2, 3, 4};
    b16.fill(9);
    // Levels 0 and 5 let the pixel through under mask 0. Levels 31 and 63 do not, but their bytes
    // are stamped 31 as well.
    prio_draw_scanline8(b16, 0, 0, 4, src, nullptr, pri, 0);
    EXPECT_EQ(*b16.pix(0, 0), 1);
    EXPECT_EQ(*b16.pix(0, 1), 2);
    EXPECT_EQ(*b16.pix(0, 2), 9);
    EXPECT_EQ(*b16.pix(0, 3), 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*pri.pix(0, i), 31);
    *pri.pix(0, 5) = 0x13;
    primask_draw_scanline32(b32, 5, 0, 1, &wide, nullptr, pri, 0x04, 0xf0);
    EXPECT_EQ(*pri.pix(0, 5), 0x14);
    EXPECT_EQ(*b32.pix(0, 5), wide);
}

// The four step arguments are forwarded in the order random_rozs gives them: incxx, incxy, incyx,
// incyy. As with scrolling, there are opaque and pen variants only, so an alpha rule must not
// reach this point.
template <typename BitmapT>
void real_roz(BitmapT &dest, rectangle const &clip, BitmapT const &src, s32 sx, s32 sy, s32 a, s32 b, s32 c, s32 d,
              bool wrap, draw_rule const &r)
{
    bool const pen = r.rule == pixel_rule::pen;
    switch (r.form)
    {
    case priority_form::none:
        if (pen)
            copyrozbitmap_trans(dest, clip, src, sx, sy, a, b, c, d, wrap, r.pen);
        else
            copyrozbitmap(dest, clip, src, sx, sy, a, b, c, d, wrap);
        break;
    case priority_form::prio:
        if (pen)
            prio_copyrozbitmap_trans(dest, clip, src, sx, sy, a, b, c, d, wrap, *r.priority, r.pmask, r.pen);
        else
            prio_copyrozbitmap(dest, clip, src, sx, sy, a, b, c, d, wrap, *r.priority, r.pmask);
        break;
    case priority_form::primask:
        if (pen)
            primask_copyrozbitmap_trans(dest, clip, src, sx, sy, a, b, c, d, wrap, r.pen, *r.priority, r.pcode,
                                        r.pkeep);
        else
            primask_copyrozbitmap(dest, clip, src, sx, sy, a, b, c, d, wrap, *r.priority, r.pcode, r.pkeep);
        break;
    }
}

template <typename BitmapT> void random_rozs(u32 base_seed, int cases)
{
    // Powers of two and other sizes are mixed because wrapping uses a bit mask, which is a true
    // modulo only for powers of two. The test with the 320-wide source below shows the difference.
    static s32 const sizes[] = {1, 2, 16, 32, 5, 20, 33};
    for (int c = 0; c < cases; ++c)
    {
        u32 const seed = base_seed + u32(c);
        std::mt19937 rng(seed);
        s32 const dw = 1 + s32(rng() % 40), dh = 1 + s32(rng() % 20);
        s32 const sw = sizes[rng() % 7], sh = sizes[rng() % 7];
        rig<BitmapT> r(dw, dh, seed);
        BitmapT src(sw, sh);
        draw_rule rule = pick_rule(rng, false, &r.pri);
        fill_source(src, rng, rule.pen);
        bool const wrap = rng() % 2;
        // Steps are 16.16 fixed point, so 0x10000 is one source pixel per step. The random range
        // runs from -2 pixels to just under +2, and 0 samples the same coordinate repeatedly.
        auto const step = [&]() -> s32
        {
            switch (rng() % 5)
            {
            case 0:
                return 0;
            case 1:
                return 0x10000;
            case 2:
                return -0x10000;
            default:
                return s32(rng() % 0x40000) - 0x20000;
            }
        };
        s32 const incxx = step(), incyy = step();
        // A third of the cases have no cross steps, so the source axes stay parallel to the
        // destination's and the picture is only scaled or mirrored.
        bool const zoom_only = rng() % 3 == 0;
        s32 const incxy = zoom_only ? 0 : step(), incyx = zoom_only ? 0 : step();
        // Starts from half a source width before the left edge to half a width past the right one;
        // for sw 32 that is -16 to just under 48 pixels. One time in four the start is -1, the
        // closest coordinate outside column 0.
        s32 const startx = rng() % 4 == 0 ? -1 : s32(rng() % (u32(sw) << 17)) - (sw << 16) / 2;
        s32 const starty = s32(rng() % (u32(sh) << 17)) - (sh << 16) / 2;
        rectangle const clip = pick_clip(rng, dw, dh);

        real_roz(r.dest, clip, src, startx, starty, incxx, incxy, incyx, incyy, wrap, rule);
        draw_rule expect_rule = rule;
        expect_rule.priority = &r.pri_expect;
        model::roz(r.expect, clip, src, startx, starty, incxx, incxy, incyx, incyy, wrap, expect_rule);
        std::string const diff = r.compare();
        ASSERT_TRUE(diff.empty()) << "seed " << seed << ": " << describe(rule) << " src " << sw << "x" << sh
                                  << " start " << startx << "," << starty << " steps " << incxx << "," << incxy << ","
                                  << incyx << "," << incyy << " wrap " << wrap << ": " << diff;
    }
}

TEST(DrawgfxRoz, MatchesModelInd16)
{
    random_rozs<bitmap_ind16>(3000, 2000);
}
TEST(DrawgfxRoz, MatchesModelRgb32)
{
    random_rozs<bitmap_rgb32>(80000, 2000);
}

TEST(DrawgfxRoz, MasksBoundsAndPens)
{
    // wrap on a 320-wide source is a bit mask: x 320 reads column 256, x 100 column 36
    bitmap_ind16 src(320, 1), dest(2, 1);
    for (s32 x = 0; x < 320; ++x)
        *src.pix(0, x) = u16(x);
    // The mask is 319, or 0x13f. 320 is 0x140, and masked it gives 0x100 = 256; 100 is 0x64 and
    // gives 0x24 = 36. Zero steps and a one-pixel clip make the start the only thing that matters.
    copyrozbitmap(dest, rectangle(0, 0, 0, 0), src, 320 << 16, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(*dest.pix(0, 0), 256);
    copyrozbitmap(dest, rectangle(0, 0, 0, 0), src, 100 << 16, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(*dest.pix(0, 0), 36);

    // without wrap -1/65536 is outside, 0xffff inside
    bitmap_ind16 out(4, 1);
    out.fill(7);
    // Pixel 0 samples at -1 and is skipped. Adding one step gives 0xffff, still below one pixel,
    // so pixel 1 reads source column 0.
    copyrozbitmap(out, rectangle(0, 3, 0, 0), src, -1, 0, 0x10000, 0, 0, 0x10000, false);
    EXPECT_EQ(*out.pix(0, 0), 7);
    EXPECT_EQ(*out.pix(0, 1), 0);

    // 0xffffffff is an ordinary 32-bit pen here
    bitmap_rgb32 white(2, 1), target(2, 1);
    white.fill(0xffffffff);
    *white.pix(0, 1) = 5;
    // Unlike copybitmap_trans, which copies every pixel with this pen, the call skips white
    // pixels. The check on column 0 relies on a new bitmap starting out as zeros.
    copyrozbitmap_trans(target, rectangle(0, 1, 0, 0), white, 0, 0, 0x10000, 0, 0, 0x10000, false, 0xffffffff);
    EXPECT_EQ(*target.pix(0, 0), 0u);
    EXPECT_EQ(*target.pix(0, 1), 5u);

    // zero-size and oversized sources draw nothing, wrap or not
    bitmap_ind16 none, huge(32768, 1);
    for (bool wrap : {false, true})
    {
        // 32768 columns would span 2^31 in 16.16 coordinates, one more than the largest s32. The 7
        // left by the earlier fill must survive all four calls.
        copyrozbitmap(out, rectangle(0, 3, 0, 0), none, 0, 0, 0x10000, 0, 0, 0x10000, wrap);
        copyrozbitmap(out, rectangle(0, 3, 0, 0), huge, 0, 0, 0x10000, 0, 0, 0x10000, wrap);
    }
    EXPECT_EQ(*out.pix(0, 0), 7);
}

TEST(DrawgfxRoz, OntoItself)
{
    bitmap_rgb32 real(16, 16, SLOP, SLOP), expect(16, 16, SLOP, SLOP);
    fill_canary(real, 11);
    fill_canary(expect, 11);
    // each sample reads a pixel the walk may already have written
    copyrozbitmap(real, rectangle(0, 15, 0, 15), real, 0x8000, 0x10000, 0x8000, 0x2000, 0x1000, 0x8000, true);
    // The model also uses one bitmap as source and destination, so both sides must visit pixels in
    // the same order for the results to match. Buffering the source or changing the walk in either
    // one would break this.
    model::roz(expect, rectangle(0, 15, 0, 15), expect, 0x8000, 0x10000, 0x8000, 0x2000, 0x1000, 0x8000, true,
               draw_rule{});
    EXPECT_EQ(first_difference(real, expect, 0), "");
}

TEST(DrawgfxScanline, PrimaskShortcutNeverTouchesPriority)
{
    guarded_priority guard(64, 4);
    ASSERT_TRUE(guard.ok());
    bitmap_ind16 b16(64, 4);
    bitmap_rgb32 b32(64, 4);
    u8 const src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    primask_draw_scanline8(b16, 0, 1, 8, src, nullptr, guard.bitmap(), 0, 0xff);
    primask_draw_scanline8(b32, 3, 2, 5, src, nullptr, guard.bitmap(), 0, 0xff);
    bitmap_rgb32 rsrc(16, 16);
    primask_copyrozbitmap(b32, rectangle(0, 63, 0, 3), rsrc, 0, 0, 0x10000, 0, 0, 0x10000, true, guard.bitmap(), 0,
                          0xff);
    primask_copyrozbitmap_trans(b32, rectangle(0, 63, 0, 3), rsrc, 0, 0, 0x8000, 0x100, 0, 0x10000, false, 3,
                                guard.bitmap(), 0, 0xff);
    // The shortcut must skip only the priority work: the eighth source value still has to arrive
    // at row 1, column 7.
    EXPECT_EQ(*b16.pix(1, 7), 8);
}

} // namespace
