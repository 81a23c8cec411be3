#include "bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(RectangleTest, IntersectionUnionAndContainment)
{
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
    EXPECT_EQ(r, rectangle(3, 7, 4, 5));
    r.offset(-3, 1);
    EXPECT_EQ(r, rectangle(0, 4, 5, 6));
    EXPECT_NE(r, a);
}

TEST(BitmapTest, AllocationGeometryAndZeroedMemory)
{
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
    for (auto const &c : std::vector<fill_case>{
             {"inside", {2, 4, 1, 3}, {2, 4, 1, 3}},
             {"partly outside", {-5, 2, 6, 20}, {0, 2, 6, 7}},
             {"wholly outside", {10, 20, 0, 7}, {0, -1, 0, -1}},
             {"whole", {-100, 100, -100, 100}, {0, 9, 0, 7}}})
    {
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
    bitmap.plot_box(-5, -5, 10, 10, 7);
    for (s32 y = 0; y < 10; ++y)
        for (s32 x = 0; x < 10; ++x)
            ASSERT_EQ(*bitmap.pix(y, x), (x < 5 && y < 5) ? 7u : 0u);
    bitmap.plot_box(0, 0, 0, 10, 9);
    EXPECT_EQ(*bitmap.pix(0, 0), 7u);

    bitmap_t &untyped = bitmap;
    untyped.fill(0x1'2345'6789ull);
    EXPECT_EQ(*bitmap.pix(9, 9), 0x23456789u);
}

TEST(BitmapTest, ResizeReusesOrReallocates)
{
    bitmap_rgb32 bitmap(8, 8);
    bitmap.fill(0x55);
    u32 const *const before = bitmap.pix(0, 0);
    bitmap.resize(4, 4);
    EXPECT_EQ(bitmap.pix(0, 0), before);
    EXPECT_EQ(bitmap.rowpixels(), 4);
    EXPECT_EQ(*bitmap.pix(3, 3), 0x55u); // old bytes, new geometry
    bitmap.resize(0, 5);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_TRUE(bitmap.cliprect().empty());

    bitmap.resize(16, 16);
    ASSERT_TRUE(bitmap.valid());
    EXPECT_EQ(bitmap.cliprect(), rectangle(0, 15, 0, 15));
    for (s32 y = 0; y < 16; ++y)
        for (s32 x = 0; x < 16; ++x)
            ASSERT_EQ(*bitmap.pix(y, x), 0u);
}

TEST(BitmapTest, WrapAndMove)
{
    std::vector<u32> memory(6 * 4, 0);
    bitmap_rgb32 wrapped(memory.data(), 5, 4, 6);
    EXPECT_EQ(wrapped.cliprect(), rectangle(0, 4, 0, 3));
    wrapped.fill(1);
    EXPECT_EQ(memory[5], 0u); // the pitch column beyond the width
    EXPECT_EQ(memory[6], 1u);

    bitmap_rgb32 sub(wrapped, rectangle(1, 3, 2, 3));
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
    EXPECT_EQ(*wrapped.pix(1, 1), 42u);
    EXPECT_EQ(wrapped.width(), 4);

    // Wrapping drops the allocation; the wrapped memory is never freed by the bitmap.
    wrapped.wrap(memory.data(), 2, 2, 6);
    EXPECT_EQ(*wrapped.pix(1, 1), 1u);
}

} // namespace
