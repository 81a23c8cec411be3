// The reference model of tilemaps, pixel by pixel from the closed forms: what the tile cache
// holds at each map pixel (the tile the mapper and the flips pick, the tile's mirror, its pen
// through the mask and the group's layer table, its category and forced layers, its opacity
// bits), and what a scrolled draw makes of the map at each destination pixel (the effective
// scroll of each band, the band a pixel falls in, the flag test, the colour and the priority
// rule). It never looks at the tilemap's caches, runs or tile states.
#ifndef ZELK_TESTS_SUPPORT_TILEMAPMODEL_H
#define ZELK_TESTS_SUPPORT_TILEMAPMODEL_H

#include "lib/util/bitmap.h"

#include <functional>

namespace zelk::test::pixel_model
{

// One tile as the tile-info callback describes it.
struct tile_view
{
    u8 const *pixels = nullptr; // tile_h rows of tile_w pens; must be set
    u8 const *opacity_bits = nullptr;
    u32 pen_base = 0;
    u8 pen_and_mask = 0xff;
    u8 category = 0;
    u8 group = 0;
    u8 flags = 0;
};

struct map_pixel
{
    u16 pen;
    u8 flags;
};

struct tilemap_view
{
    u32 cols = 1, rows = 1;
    u16 tile_w = 8, tile_h = 8;
    u32 flip = 0;                                // TMAP_FLIP_X, TMAP_FLIP_Y
    std::function<u32(u32 col, u32 row)> mapper; // memory index of an unflipped position
    std::function<tile_view(u32 memory_index)> tile;
    std::function<u8(u8 group, u8 pen)> layer; // the pen-to-layer table
};

// The cached pen and flags of map pixel (mx, my).
map_pixel map_at(tilemap_view const &map, u32 mx, u32 my);

// Scroll state of a map of width x height pixels.
struct tilemap_scroll
{
    u32 width = 0, height = 0;
    u32 flip = 0;
    u32 scroll_rows = 1, scroll_cols = 1;
    s32 const *rowscroll = nullptr; // scroll_rows values
    s32 const *colscroll = nullptr; // scroll_cols values
    s32 dx = 0, dx_flipped = 0, dy = 0, dy_flipped = 0;
};

// The effective horizontal scroll of scroll row index (vertical of scroll column index), in
// 1 ... size for negative values: a negative multiple of the size gives the size.
u32 effective_rowscroll(tilemap_scroll const &scroll, u32 index, u32 screen_width);
u32 effective_colscroll(tilemap_scroll const &scroll, u32 index, u32 screen_height);

// The flag test a draw's flags give: a pixel is drawn when (flags & mask) == value.
struct flag_test
{
    u8 mask, value;
};
flag_test draw_flag_test(u32 draw_flags);

struct tilemap_draw
{
    u32 flags = 0; // DRAWF_ flags, the alpha in bits 24-31 with DRAWF_ALPHA
    u8 priority = 0, priority_mask = 0xff;
    u32 palette_offset = 0;
    u32 const *pens = nullptr; // the palette's adjusted pens, for RGB32
};

// A scrolled draw: destination pixel (x, y) in the clip shows map pixel ((x - sx) mod W,
// (y - sy) mod H), the band's scroll taken from the map row (or column) the other scroll
// reaches; a pixel in the band remainder past count x (size / count), and every pixel when both
// counts exceed 1, is not drawn. The colour is the pen plus the palette offset's low 16 bits
// (IND16), or the pen table there, blended below alpha 255 (RGB32). An invalid destination
// writes priority only, an invalid priority bitmap takes none; the no-op priority code (0, 0xff)
// leaves the priority alone, and without a destination only with offset 0 in those 16 bits.
template <typename BitmapT>
void tilemap(BitmapT &dest, bitmap_ind8 &priority, rectangle const &visarea, rectangle const &clip,
             tilemap_scroll const &scroll, std::function<map_pixel(u32, u32)> const &source, tilemap_draw const &draw);

} // namespace zelk::test::pixel_model

#endif
