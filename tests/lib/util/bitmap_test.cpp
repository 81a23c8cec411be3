/*
 * Checks the inclusive rectangle arithmetic and the bitmaps built on it: how an allocation is laid
 * out, how fills are clipped, and when memory or a palette changes hands. Pixels are read back
 * through pix, which takes the row first and the column second. A bitmap either allocates its
 * pixels or wraps memory owned elsewhere, which must then outlive it. A refused geometry throws
 * nothing and leaves an empty bitmap. The palette test counts references as it goes, so its
 * statements depend on their order.
 */
#include "lib/util/bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(RectangleTest, IntersectionUnionAndContainment)
{
    // The arguments are left, right, top and bottom, both ends included: 0 to 9 is ten wide, and x
    // = 10 is already outside.
    rectangle const a(0, 9, 0, 9);
    rectangle const b(5, 14, -3, 4);
    EXPECT_EQ((a & b), rectangle(5, 9, 0, 4));
    EXPECT_EQ((a | b), rectangle(0, 14, -3, 9));
    EXPECT_TRUE((a & rectangle(20, 30, 0, 9)).empty());
    EXPECT_EQ(a.width(), 10);
    EXPECT_EQ(b.height(), 8);
    EXPECT_TRUE(a.contains(9, 0));
    EXPECT_FALSE(a.contains(10, 0));
    EXPECT_TRUE(a.contains(rectangle(2, 9, 0, 3)));
    EXPECT_FALSE(a.contains(b));

    rectangle r(3, 0, 4, 0);
    r.set_size(5, 2);
    // set_size keeps the top left corner: 3 + 5 - 1 = 7 and 4 + 2 - 1 = 5.
    EXPECT_EQ(r, rectangle(3, 7, 4, 5));
    r.offset(-3, 1);
    EXPECT_EQ(r, rectangle(0, 4, 5, 6));
    EXPECT_NE(r, a);
}

TEST(BitmapTest, AllocationGeometryAndZeroedMemory)
{
    // The slop is added on both sides, 8 columns and 4 rows each, so a row takes 320 + 2 * 8 = 336
    // pixels.
    bitmap_rgb32 bitmap(320, 240, 8, 4);
    ASSERT_TRUE(bitmap.valid());
    EXPECT_EQ(bitmap.rowpixels(), 336);
    EXPECT_EQ(bitmap.rowbytes(), 336 * 4);
    EXPECT_EQ(bitmap.bpp(), 32);
    EXPECT_EQ(bitmap.format(), BITMAP_FORMAT_RGB32);
    EXPECT_EQ(bitmap.cliprect(), rectangle(0, 319, 0, 239));
    // The slop border is addressable memory of the same allocation.
    EXPECT_EQ(bitmap.pix(-4, -8) + (4 * 336 + 8), bitmap.pix(0, 0));
    EXPECT_EQ(bitmap.pix(1, 0) - bitmap.pix(0, 0), 336);
    for (s32 y = -4; y < 244; ++y)
        for (s32 x = -8; x < 328; ++x)
            ASSERT_EQ(*bitmap.pix(y, x), 0u) << y << "," << x;

    // An odd width is not padded.
    bitmap_rgb32 narrow(3, 2);
    EXPECT_EQ(narrow.rowpixels(), 3);
}

TEST(BitmapTest, EmptyAndRefusedGeometries)
{
    struct geometry
    {
        // 65536 x 65536 pixels of 4 bytes are 2^34 bytes, which a 32-bit product would wrap to 0.
        s32 width, height, xslop, yslop;
    };
    // Non-positive sizes, a negative border, and sizes whose byte count does not fit.
    for (auto const &g : std::vector<geometry>{
             {0, 10, 0, 0}, {10, -1, 0, 0}, {10, 10, -1, 0}, {65536, 65536, 0, 0}, {0x7fffffff, 2, 0, 0}})
    {
        bitmap_rgb32 bitmap(g.width, g.height, g.xslop, g.yslop);
        EXPECT_FALSE(bitmap.valid()) << g.width << "x" << g.height;
        EXPECT_EQ(bitmap.width(), 0);
        EXPECT_EQ(bitmap.cliprect(), rectangle(0, -1, 0, -1));
        bitmap.fill(0x12345678); // must not touch memory
    }
}

TEST(BitmapTest, FillWritesOnlyTheClipIntersection)
{
    struct fill_case
    {
        char const *name;
        rectangle area;
        rectangle written; // empty for nothing
    };
    // The 10 x 8 bitmap cuts "partly outside" from x -5..2, y 6..20 down to x 0..2, y 6..7.
    for (auto const &c : std::vector<fill_case>{{"inside", {2, 4, 1, 3}, {2, 4, 1, 3}},
                                                {"partly outside", {-5, 2, 6, 20}, {0, 2, 6, 7}},
                                                {"wholly outside", {10, 20, 0, 7}, {0, -1, 0, -1}},
                                                {"whole", {-100, 100, -100, 100}, {0, 9, 0, 7}}})
    {
        // A new, zeroed bitmap per case, and loops that run through the two-pixel slop, so a write
        // that strays into the border is seen as well. Note that contains takes x first, pix takes
        // y first.
        bitmap_rgb32 bitmap(10, 8, 2, 2);
        bitmap.fill(0xdeadbeef, c.area);
        for (s32 y = -2; y < 10; ++y)
            for (s32 x = -2; x < 12; ++x)
                ASSERT_EQ(*bitmap.pix(y, x), c.written.contains(x, y) && !c.written.empty() ? 0xdeadbeef : 0u)
                    << c.name << " at " << x << "," << y;
    }
}

TEST(BitmapTest, PlotBoxAndUntypedFillTruncateToPixelWidth)
{
    bitmap_rgb32 bitmap(10, 10);
    // The box is x, y, width, height: ten pixels from -5 end at 4, which leaves a 5 x 5 corner
    // after clipping.
    bitmap.plot_box(-5, -5, 10, 10, 7);
    for (s32 y = 0; y < 10; ++y)
        for (s32 x = 0; x < 10; ++x)
            ASSERT_EQ(*bitmap.pix(y, x), (x < 5 && y < 5) ? 7u : 0u);
    // A zero width draws nothing, so the 7 stays.
    bitmap.plot_box(0, 0, 0, 10, 9);
    EXPECT_EQ(*bitmap.pix(0, 0), 7u);

    bitmap_t &untyped = bitmap;
    // The call through the base type takes a 64-bit value; the 33-bit constant loses its top bit
    // in a 32-bit pixel.
    untyped.fill(0x1'2345'6789ull);
    EXPECT_EQ(*bitmap.pix(9, 9), 0x23456789u);
}

TEST(BitmapTest, ResizeReusesOrReallocates)
{
    bitmap_rgb32 bitmap(8, 8);
    bitmap.fill(0x55);
    u32 const *const before = bitmap.pix(0, 0);
    bitmap.resize(4, 4);
    // 4 x 4 fits the 8 x 8 allocation, so the address stays and nothing is cleared. Pixel (3, 3)
    // is now the 16th of the block, where the earlier fill left 0x55.
    EXPECT_EQ(bitmap.pix(0, 0), before);
    EXPECT_EQ(bitmap.rowpixels(), 4);
    EXPECT_EQ(*bitmap.pix(3, 3), 0x55u); // old bytes, new geometry
    bitmap.resize(0, 5);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_TRUE(bitmap.cliprect().empty());

    bitmap.resize(16, 16);
    ASSERT_TRUE(bitmap.valid());
    // 256 pixels outgrow the first 64, so this is new memory, and it has to arrive zeroed.
    EXPECT_EQ(bitmap.cliprect(), rectangle(0, 15, 0, 15));
    for (s32 y = 0; y < 16; ++y)
        for (s32 x = 0; x < 16; ++x)
            ASSERT_EQ(*bitmap.pix(y, x), 0u);
}

TEST(BitmapTest, WrapAndMove)
{
    std::vector<u32> memory(6 * 4, 0);
    // Width 5, height 4, pitch 6: memory[5] is the unused end of row 0 and memory[6] the start of
    // row 1.
    bitmap_rgb32 wrapped(memory.data(), 5, 4, 6);
    EXPECT_EQ(wrapped.cliprect(), rectangle(0, 4, 0, 3));
    wrapped.fill(1);
    EXPECT_EQ(memory[5], 0u); // the pitch column beyond the width
    EXPECT_EQ(memory[6], 1u);

    bitmap_rgb32 sub(wrapped, rectangle(1, 3, 2, 3));
    // The sub-bitmap keeps the parent's pitch and writes into the same memory. Its corners are row
    // 2, column 1 and row 3, column 3; the pixel right of the last one keeps the parent's 1.
    EXPECT_EQ(sub.width(), 3);
    EXPECT_EQ(sub.rowpixels(), 6);
    sub.fill(2);
    EXPECT_EQ(memory[2 * 6 + 1], 2u);
    EXPECT_EQ(memory[3 * 6 + 3], 2u);
    EXPECT_EQ(memory[3 * 6 + 4], 1u);

    bitmap_rgb32 owned(4, 4);
    *owned.pix(1, 1) = 42;
    bitmap_rgb32 taken(std::move(owned));
    EXPECT_FALSE(owned.valid());
    EXPECT_EQ(owned.cliprect(), rectangle(0, -1, 0, -1));
    EXPECT_EQ(*taken.pix(1, 1), 42u);
    wrapped = std::move(taken);
    // Assignment replaces the wrapped memory with the allocation of taken; the vector keeps its
    // values, as the next wrap shows.
    EXPECT_EQ(*wrapped.pix(1, 1), 42u);
    EXPECT_EQ(wrapped.width(), 4);

    // Wrapping drops the allocation; the wrapped memory is never freed by the bitmap.
    wrapped.wrap(memory.data(), 2, 2, 6);
    // This is memory[7], filled with 1 earlier and outside the sub-bitmap.
    EXPECT_EQ(*wrapped.pix(1, 1), 1u);
}

} // namespace

namespace
{

TEST(RectangleTest, EmptyDefaultCentresOriginAndOrdering)
{
    EXPECT_EQ(rectangle(), rectangle(0, -1, 0, -1));
    EXPECT_TRUE(rectangle().empty());
    rectangle r(10, 19, 5, 14);
    // (10 + 19 + 1) / 2 = 15: the added one rounds a positive centre up.
    EXPECT_EQ(r.xcenter(), 15);
    EXPECT_EQ(rectangle(0, 2, -3, -1).ycenter(), -1); // (-3 - 1 + 1) / 2 truncates toward zero
    r.set_origin(-2, 3);
    // set_origin moves the rectangle and keeps its 10 x 10 size.
    EXPECT_EQ(r, rectangle(-2, 7, 3, 12));
    rectangle const outer(-5, 20, 0, 20);
    // The comparisons mean containment, not size: <= allows equal rectangles, < does not.
    EXPECT_TRUE(r <= outer);
    EXPECT_TRUE(r < outer);
    EXPECT_TRUE(outer >= r && outer > r);
    EXPECT_TRUE(r <= r);
    EXPECT_FALSE(r < r);
    EXPECT_FALSE(outer <= r);
}

TEST(BitmapTest, GeometryOfEveryFormat)
{
    // 320 x 240 x 16 with slop 8/4: 336 x 248 pixels of 2 bytes, base 4 rows and 8 pixels in
    bitmap_ind16 b16(320, 240, 8, 4);
    EXPECT_EQ(b16.rowpixels(), 336);
    EXPECT_EQ(b16.rowbytes(), 672);
    // (4 * 336 + 8) * 2 = 2704 bytes.
    EXPECT_EQ(reinterpret_cast<u8 *>(b16.pix(0, 0)) - reinterpret_cast<u8 *>(b16.pix(-4, -8)), 2704);
    EXPECT_EQ(reinterpret_cast<u8 *>(b16.pix(243, 327)) + 2 - reinterpret_cast<u8 *>(b16.pix(-4, -8)), 166656);

    EXPECT_EQ(bitmap_ind8(3, 1).rowpixels(), 3);
    struct format_case
    {
        // The cases only refer to their bitmaps, so the bitmaps are declared first and outlive the
        // list.
        bitmap_t const &bitmap;
        bitmap_format format;
        int bpp;
    };
    bitmap_ind8 i8(2, 2);
    bitmap_ind32 i32(2, 2);
    bitmap_ind64 i64(2, 2);
    bitmap_rgb32 rgb(2, 2);
    bitmap_argb32 argb(2, 2);
    bitmap_yuy16 yuy(2, 2);
    for (auto const &c : std::vector<format_case>{{i8, BITMAP_FORMAT_IND8, 8},
                                                  {b16, BITMAP_FORMAT_IND16, 16},
                                                  {i32, BITMAP_FORMAT_IND32, 32},
                                                  {i64, BITMAP_FORMAT_IND64, 64},
                                                  {rgb, BITMAP_FORMAT_RGB32, 32},
                                                  {argb, BITMAP_FORMAT_ARGB32, 32},
                                                  {yuy, BITMAP_FORMAT_YUY16, 16}})
    {
        EXPECT_EQ(c.bitmap.format(), c.format);
        EXPECT_EQ(c.bitmap.bpp(), c.bpp);
    }
    EXPECT_EQ(bitmap_yuy16::k_bitmap_format, BITMAP_FORMAT_YUY16);
    EXPECT_EQ(bitmap_ind64::PIXEL_BITS, 64);

    // a long row of 64-bit pixels has more bytes than 32 bits hold, without overflow
    bitmap_ind64 wide(nullptr, 40'000'000, 1, 40'000'000);
    EXPECT_EQ(wide.rowbytes(), 320'000'000);
    bitmap_ind64 wider(nullptr, 0x7fffffff, 1, 0x7fffffff);
    EXPECT_EQ(wider.rowbytes(), s64(0x7fffffff) * 8);
}

TEST(BitmapTest, FillStoresTheLowBitsOfEachWidth)
{
    bitmap_ind16 b16(4, 4);
    static_cast<bitmap_t &>(b16).fill(0x12345);
    EXPECT_EQ(*b16.pix(3, 3), 0x2345);
    bitmap_ind8 b8(4, 4, 2, 2);
    static_cast<bitmap_t &>(b8).fill(0x1ff);
    EXPECT_EQ(*b8.pix(0, 0), 0xff);
    EXPECT_EQ(*b8.pix(-1, -1), 0); // slop untouched
    bitmap_ind64 b64(2, 2);
    static_cast<bitmap_t &>(b64).fill(0x123456789abcdef0ull);
    EXPECT_EQ(*b64.pix(1, 1), 0x123456789abcdef0ull);
}

TEST(BitmapTest, RefusedAllocationsLeaveAnEmptyBitmap)
{
    // The 1.6 billion pixels fit a signed 32-bit int, but their 6.4 billion bytes do not fit 32
    // bits.
    bitmap_rgb32 huge(40000, 40000);
    EXPECT_FALSE(huge.valid());
    EXPECT_EQ(huge.width(), 0);
    EXPECT_EQ(huge.height(), 0);
    bitmap_ind16 negative(10, 10, -1, 2);
    EXPECT_FALSE(negative.valid());
    bitmap_ind16 grown(4, 4);
    // A refused resize gives up the valid 4 x 4 bitmap too.
    grown.resize(100, 100, 0, -3);
    EXPECT_FALSE(grown.valid());
    EXPECT_TRUE(grown.cliprect().empty());
}

TEST(BitmapTest, PaletteReferences)
{
    palette_t *palette = palette_t::alloc(4, 1);
    palette->entry_set_color(1, rgb_t(1, 2, 3));
    {
        bitmap_ind16 bitmap(8, 8);
        bitmap.set_palette(palette);
        bitmap.set_palette(palette); // attaching the attached palette is safe
        // One reference from alloc and one from the bitmap; the second set_palette adds none.
        EXPECT_EQ(palette->refcount(), 2);
        palette->deref();    // the bitmap's is now the only reference
        bitmap.resize(4, 4); // reuse
        EXPECT_EQ(bitmap.palette(), palette);
        bitmap.resize(64, 64); // growth keeps it even though it is the only reference
        ASSERT_EQ(bitmap.palette(), palette);
        EXPECT_EQ(palette->refcount(), 1);
        EXPECT_EQ(bitmap.palette()->entry_color(1), rgb_t(1, 2, 3));
        EXPECT_EQ(*bitmap.pix(63, 63), 0); // growth zeroes

        // the sub-rectangle wrap shares it, the sub-rectangle constructor does not
        bitmap_ind16 sub;
        // The rectangle starts at x 10, y 5, hence pix(5, 10).
        sub.wrap(bitmap, rectangle(10, 19, 5, 14));
        EXPECT_EQ(sub.width(), 10);
        EXPECT_EQ(sub.height(), 10);
        EXPECT_EQ(sub.pix(0, 0), bitmap.pix(5, 10));
        EXPECT_EQ(sub.rowpixels(), bitmap.rowpixels());
        EXPECT_EQ(sub.palette(), palette);
        EXPECT_EQ(palette->refcount(), 2);
        bitmap_ind16 constructed(bitmap, rectangle(10, 19, 5, 14));
        EXPECT_EQ(constructed.palette(), nullptr);
        EXPECT_EQ(constructed.pix(0, 0), bitmap.pix(5, 10));

        // moves hand the reference over; the moved-from bitmap keeps its format
        bitmap_ind16 moved(std::move(bitmap));
        EXPECT_EQ(moved.palette(), palette);
        EXPECT_EQ(bitmap.palette(), nullptr);
        EXPECT_FALSE(bitmap.valid());
        EXPECT_EQ(bitmap.format(), BITMAP_FORMAT_IND16);
        // The two holders are moved and sub; the move itself adds no reference.
        EXPECT_EQ(palette->refcount(), 2);

        palette_client client(*palette); // outlives every bitmap below
        bitmap_ind16 other(2, 2);
        other = std::move(moved);
        // The holders are now sub, other and the client, so the two resets below leave one.
        EXPECT_EQ(palette->refcount(), 3);
        sub.reset();
        other.reset();
        EXPECT_EQ(palette->refcount(), 1);
        // only the client's reference remains; its destructor frees the palette (ASan checks)
        u32 lo, hi;
        EXPECT_NE(client.dirty_list(lo, hi), nullptr);
        EXPECT_EQ(client.palette().entry_color(1), rgb_t(1, 2, 3));
    }
}

} // namespace
