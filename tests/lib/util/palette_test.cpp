/*
 * Exercises colour packing, palette adjustment, change reporting and fixed-point colour arithmetic
 * through GoogleTest. Palette tests get a reference-counted table from make_palette, write raw
 * colours or change settings, then read back the adjusted colours. Change reports are read through
 * drain, which turns a client's bitmap into a list of indexes. The tests share no state, but steps
 * within one build on each other, so moving a setter changes what later expectations mean.
 */
#include "lib/util/palette.h"
#include "lib/util/rgbutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// Lets unique_ptr give up its reference through deref() instead of deleting the palette. The
// deleter isn't run for a null pointer.
struct palette_deref
{
    void operator()(palette_t *palette) const { palette->deref(); }
};
using palette_ptr = std::unique_ptr<palette_t, palette_deref>;

palette_ptr make_palette(u32 colors, u32 groups)
{
    return palette_ptr(palette_t::alloc(colors, groups));
}

// The indexes a client reports, emptied.
std::vector<u32> drain(palette_client &client)
{
    std::vector<u32> result;
    // Left unset because they are read only after dirty_list returns a non-null bitmap.
    u32 lo, hi;
    u32 const *words = client.dirty_list(lo, hi);
    if (words == nullptr)
        return result;
    // Both bounds are inclusive. Index 40, for example, is bit 8 of word 1.
    for (u32 i = lo; i <= hi; ++i)
        if (words[i / 32] & (1u << (i % 32)))
            result.push_back(i);
    return result;
}

TEST(RgbTest, ComponentsAndWidening)
{
    rgb_t const c(0x80, 0x10, 0x20, 0x30);
    EXPECT_EQ(u32(c), 0x80102030u);
    EXPECT_EQ(c.a(), 0x80);
    EXPECT_EQ(u32(rgb_t(1, 2, 3)), 0xff010203u);
    EXPECT_EQ(rgb_t(0xff, 0xff, 0xff).as_rgb15(), 0x7fff);
    // Each component drops its low three bits: 0x08 gives 1, 0x10 gives 2 and 0xf8 gives 31, with
    // red in the top field.
    EXPECT_EQ(rgb_t(0x08, 0x10, 0xf8).as_rgb15(), (1 << 10) | (2 << 5) | 31);

    struct widening
    {
        unsigned bits;
        u32 value;
        u8 expect;
    };
    // Widening repeats the bit pattern from the top down, so zero stays 0 and all ones reach 0xff.
    // Three bits 101 become 10110110, or 0xb6; five bits 10000 become 10000100, or 0x84.
    for (auto const &w : std::vector<widening>{{1, 1, 0xff},
                                               {2, 2, 0xaa},
                                               {3, 5, 0xb6},
                                               {4, 0xa, 0xaa},
                                               {5, 0x1f, 0xff},
                                               {5, 0x10, 0x84},
                                               {6, 0x21, 0x86},
                                               {7, 0x41, 0x83},
                                               {8, 0x5a, 0x5a},
                                               {3, 0, 0}})
        EXPECT_EQ(pal_bits(w.bits, w.value), w.expect) << w.bits << " bits of " << w.value;
}

TEST(PaletteTest, NewTablesAndFixedEntries)
{
    auto palette = make_palette(4, 2);
    // 4 colours times 2 groups make 8 adjusted entries, followed by fixed black at 8 and fixed
    // white at 9.
    EXPECT_EQ(palette->max_index(), 10u);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(u32(palette->entry_adjusted_color(i)), 0xff000000u) << i;
    EXPECT_EQ(u32(palette->entry_adjusted_color(9)), 0xffffffffu);
    EXPECT_EQ(palette->adjusted_rgb15()[8], 0u);
    EXPECT_EQ(palette->adjusted_rgb15()[9], 0x7fffu);
    EXPECT_EQ(palette->black_entry(), 8u);
    EXPECT_EQ(palette->white_entry(), 9u);
    // past the count: opaque black and 1.0
    EXPECT_EQ(u32(palette->entry_color(4)), 0xff000000u);
    EXPECT_EQ(palette->entry_contrast(100), 1.0f);

    // global settings never touch the fixed entries
    palette->set_brightness(0.0f);
    EXPECT_EQ(u32(palette->entry_adjusted_color(9)), 0xffffffffu);
}

TEST(PaletteTest, AdjustmentArithmetic)
{
    auto palette = make_palette(4, 2);
    palette->entry_set_color(0, rgb_t(0x80, 0x10, 0x20, 0x30));
    EXPECT_EQ(u32(palette->entry_adjusted_color(0)), 0x80102030u);
    // Adjusted entries are laid out group by group, so colour 0 of group 1 is at 1 * 4 + 0. One
    // raw write updates both groups, and alpha passes through.
    EXPECT_EQ(u32(palette->entry_adjusted_color(4)), 0x80102030u);

    palette->entry_set_color(1, rgb_t(200, 100, 50));
    palette->group_set_contrast(1, 0.6f);
    // 200 * 0.6 = 120 in group 1 only; entry 1, the same colour in group 0, keeps 200.
    EXPECT_EQ(palette->entry_adjusted_color(5).r(), 120);
    EXPECT_EQ(palette->entry_adjusted_color(1).r(), 200);

    palette->set_brightness(0.5f);
    // The factor is stored as an offset, (0.5 - 1) * 256 = -128, which is added to each component.
    EXPECT_EQ(palette->brightness(), -128.0f);
    EXPECT_EQ(palette->entry_adjusted_color(1).g(), 0); // 100 - 128, limited
    palette->set_brightness(1.5f);
    EXPECT_EQ(palette->entry_adjusted_color(1).r(), 255);
    palette->set_brightness(1.0f);
    palette->group_set_contrast(1, 1.0f);

    palette->set_gamma(2.0f);
    // The exponent is 1 / gamma: 255 * sqrt(128 / 255) is about 180.7, cut to 180. Gamma 0.5
    // squares instead, giving about 64.3, cut to 64.
    EXPECT_EQ(palette->gamma_map()[128], 180);
    EXPECT_EQ(palette->gamma_map()[0], 0);
    EXPECT_EQ(palette->gamma_map()[255], 255);
    palette->set_gamma(0.5f);
    EXPECT_EQ(palette->gamma_map()[128], 64);
    EXPECT_EQ(palette->gamma_map()[1], 0);
    palette->set_gamma(1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(palette->gamma_map()[i], i);

    // NaN and infinite factors give limited components, never an undefined conversion
    float const nan = std::numeric_limits<float>::quiet_NaN();
    palette->set_contrast(nan);
    EXPECT_EQ(u32(palette->entry_adjusted_color(1)), 0xff000000u);
    palette->set_contrast(nan); // NaN never equals itself: recomputed, same result
    EXPECT_EQ(u32(palette->entry_adjusted_color(1)), 0xff000000u);
    palette->set_contrast(std::numeric_limits<float>::infinity());
    EXPECT_EQ(u32(palette->entry_adjusted_color(1)), 0xffffffffu);
    palette->set_gamma(nan);
    EXPECT_EQ(palette->gamma_map()[200], 0);
}

TEST(PaletteTest, ClientsSeeOnlyRealChanges)
{
    auto palette = make_palette(64, 1);
    // Declared after the palette so that it is destroyed first, while the list it unlinks itself
    // from still exists.
    palette_client client(*palette);
    u32 lo = 99, hi = 99;
    u32 const *words = client.dirty_list(lo, hi);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(lo, 0u);
    // A new client starts with every colour dirty, but the two fixed entries after them are not
    // reported.
    EXPECT_EQ(hi, 63u);
    EXPECT_EQ(words[0], 0xffffffffu);
    EXPECT_EQ(words[1], 0xffffffffu);
    // Reading a client's list also consumes it, so a second call with no change between returns
    // null.
    EXPECT_EQ(client.dirty_list(lo, hi), nullptr);

    palette->entry_set_color(3, rgb_t(0xff000000u)); // unchanged raw colour
    EXPECT_TRUE(drain(client).empty());
    palette->entry_set_color(40, rgb_t(1, 2, 3));
    palette->entry_set_color(7, rgb_t(1, 2, 3));
    EXPECT_EQ(drain(client), (std::vector<u32>{7, 40}));
    palette->set_contrast(0.0f);
    EXPECT_EQ(drain(client), (std::vector<u32>{7, 40})); // the only entries that were not black
    palette->entry_set_color(9, rgb_t(9, 9, 9));         // under contrast 0 it stays black
    EXPECT_TRUE(drain(client).empty());

    // a second client goes to the head of the list and sees its own first report
    {
        palette_client second(*palette);
        EXPECT_EQ(palette->first_client(), &second);
        EXPECT_EQ(drain(second).size(), 64u);
    }
    EXPECT_EQ(palette->first_client(), &client);

    palette_client::dirty_state none;
    none.resize(0);
    EXPECT_EQ(none.dirty_list(lo, hi), nullptr);
    palette_client::dirty_state odd;
    odd.resize(33);
    EXPECT_NE(odd.dirty_list(lo, hi), nullptr);
    EXPECT_EQ(hi, 32u);
    // Unlike the client's call, dirty_list on a bare dirty_state leaves the bits set until
    // reset(). With 33 entries, word 1 holds only bit 0, for index 32.
    EXPECT_EQ(odd.dirty_list(lo, hi)[1], 1u);
    odd.reset();
    EXPECT_EQ(odd.dirty_list(lo, hi), nullptr);
    odd.mark_dirty(5);
    EXPECT_EQ(odd.dirty_list(lo, hi)[0], 1u << 5);
    EXPECT_EQ(lo, 5u);
    EXPECT_EQ(hi, 5u);
}

TEST(PaletteTest, NormalizeRange)
{
    auto palette = make_palette(4, 1);
    palette->entry_set_color(0, rgb_t(0, 0, 0));
    palette->entry_set_color(1, rgb_t(0x80, 128, 128, 128));
    palette->entry_set_color(2, rgb_t(255, 255, 255));
    palette->normalize_range(0, 2, 0, 255);
    EXPECT_EQ(u32(palette->entry_color(0)), 0xff000000u);
    // Luminance already spans 0 to 255, so the grey keeps its value, but its alpha of 0x80 becomes
    // opaque.
    EXPECT_EQ(u32(palette->entry_color(1)), 0xff808080u);
    EXPECT_EQ(u32(palette->entry_color(2)), 0xffffffffu);

    // one luminance (one entry, or equal entries): unchanged
    palette->entry_set_color(3, rgb_t(0x40, 10, 20, 30));
    palette->normalize_range(3, 3, 0, 255);
    EXPECT_EQ(u32(palette->entry_color(3)), 0x400a141eu);
    palette->normalize_range(3, 100, -1, -1); // the end is limited to the count
    EXPECT_EQ(u32(palette->entry_color(3)), 0x400a141eu);
}

TEST(RgbaintTest, BlendAndScale)
{
    rgbaint_t a(rgb_t(0x40, 0x80, 0xc0, 0xff));
    rgbaint_t const b(0x10, 0x20, 0x30, 0x00);
    rgbaint_t x = a;
    x.blend(b, 0);
    EXPECT_EQ(x, b);
    x = a;
    x.blend(b, 255);
    // The weights are 255 and 256 - 255 = 1, so a factor of 255 still falls just short of the
    // first colour: (32640 + 32) >> 8 = 127.
    EXPECT_EQ(x.get_r32(), (0x80 * 255 + 0x20) >> 8);
    EXPECT_EQ(x.get_b32(), (0xff * 255) >> 8);

    rgbaint_t y(0, -100, 300, 128);
    // The scale has 8 fraction bits, so 512 doubles: -200 is limited to 0, while 600 and 256 are
    // limited to 255.
    y.scale_and_clamp(512);
    EXPECT_EQ(y, rgbaint_t(0, 0, 255, 255));
    EXPECT_EQ(u32(rgbaint_t(0x7f, 1, 2, 300).to_rgba_clamp()), 0x7f0102ffu);
    // products wrap in 32 bits instead of overflowing
    rgbaint_t z(0x40000000, 0, 0, 0);
    // The product is 0x400000000, whose low 32 bits are zero, so the limit is applied to 0 and not
    // to a huge value.
    z.scale_and_clamp(0x10);
    EXPECT_EQ(z.get_a32(), 0);
}

} // namespace
