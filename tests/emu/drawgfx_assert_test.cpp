// The drawing library's caller preconditions are debug assertions: a program built with them
// stops at a clip outside the destination instead of writing past the bitmap.
#include "emu/drawgfx.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST(DrawgfxAssertions, ClipsOutsideTheBitmapsStopTheProgram)
{
#ifdef NDEBUG
    GTEST_SKIP() << "built without assertions";
#else
    bitmap_rgb32 src(8, 8), dest(16, 16, 2, 2);
    bitmap_ind8 pri(16, 16);
    s32 const value = 7; // the last tile row starts at 15 and reaches 22
    u16 const line[4] = {};
    // inside the slop border is allowed
    copybitmap(dest, src, 0, 0, -2, -2, rectangle(-2, 17, -2, 17));
    EXPECT_DEATH(copybitmap(dest, src, 0, 0, 12, 10, rectangle(0, 20, 0, 15)), "area_in_memory");
    EXPECT_DEATH(prio_copybitmap(dest, src, 0, 0, -2, 0, rectangle(-2, 15, 0, 15), pri, 0), "area_in_memory");
    EXPECT_DEATH(copyscrollbitmap(dest, src, 1, &value, 1, &value, rectangle(0, 15, 0, 40)), "area_in_memory");
    EXPECT_DEATH(copyrozbitmap(dest, rectangle(-3, 3, 0, 3), src, 0, 0, 0x10000, 0, 0, 0x10000, true),
                 "area_in_memory");
    EXPECT_DEATH(draw_scanline16(dest, 15, 3, 4, line, nullptr), "area_in_memory");

    // Elements: the part of the tile inside the clip must lie in the bitmaps.
    u8 tile[64] = {};
    gfx_element element(nullptr, tile, 8, 8, 8, 256, 0, 16);
    bitmap_ind16 ind(16, 16);
    element.opaque(ind, rectangle(0, 15, 0, 15), 0, 0, 0, 0, 12, 12);
    EXPECT_DEATH(element.opaque(ind, rectangle(0, 20, 0, 15), 0, 0, 0, 0, 12, 4), "area_in_memory");
    EXPECT_DEATH(element.prio_zoom_opaque(ind, rectangle(0, 15, 0, 15), 0, 0, 0, 0, 4, 4, 0x20000, 0x20000,
                                          *std::make_unique<bitmap_ind8>(8, 8), 0),
                 "area_in_memory");
#endif
}

} // namespace
