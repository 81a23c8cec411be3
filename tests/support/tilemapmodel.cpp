/*
 * A tilemap is drawn here one pixel at a time, straight from the rules, with nothing cached
 * between pixels. For each point of the clip, tilemap undoes the scroll to find a map position,
 * asks the source function for its pen and flags, tests the flags, then writes the destination and
 * the priority bitmap. map_at computes such a pixel from tile data and can serve as the source.
 * The scroll helpers work in wrapping 32-bit arithmetic and bring the result back into range
 * through normalise.
 */
#include "tilemapmodel.h"

#include <type_traits>

namespace zelk::test::pixel_model
{

namespace
{

constexpr u32 FLIP_X = 1, FLIP_Y = 2;
constexpr u32 OPAQUE = 0x80, ALPHA = 0x100, ANY_CATEGORY = 0x200;

// The % operator keeps the sign of the value, so -3 with size 8 first gives -3 and then 5.
s64 positive_mod(s64 value, s64 size)
{
    return ((value % size) + size) % size;
}

// A 32-bit value read as signed: non-negative values modulo the size, negative ones give
// size - (-value mod size).
u32 normalise(u32 value, u32 size)
{
    // Minus 3 with size 8 gives 5, but minus 8 gives 8 and not 0; the positive_mod in tilemap
    // folds that last case.
    s64 const v = s32(value);
    return v >= 0 ? u32(v % size) : u32(size - (-v) % size);
}

u32 channel(u32 value, int shift)
{
    return (value >> shift) & 0xff;
}

} // namespace

map_pixel map_at(tilemap_view const &map, u32 mx, u32 my)
{
    // A flipped map mirrors the cell here and the pixel inside the tile below; both are needed to
    // mirror the whole picture.
    u32 col = mx / map.tile_w, row = my / map.tile_h;
    if (map.flip & FLIP_X)
        col = map.cols - 1 - col;
    if (map.flip & FLIP_Y)
        row = map.rows - 1 - row;
    tile_view const tile = map.tile(map.mapper(col, row));
    // The exclusive or lets a flipped tile in a flipped map come out unflipped.
    u8 const flags = u8(tile.flags ^ (map.flip & 3));
    u32 tx = mx % map.tile_w, ty = my % map.tile_h;
    if (flags & 0x01)
        tx = map.tile_w - 1 - tx;
    if (flags & 0x02)
        ty = map.tile_h - 1 - ty;
    // Taken after the flips, so the index follows the tile's stored order. It also selects the
    // opacity bit: index 10 reads byte 1, bit 5.
    u32 const index = ty * map.tile_w + tx; // the tile's own pixel order
    u8 const pen = tile.pixels[index] & tile.pen_and_mask;
    map_pixel out{u16(tile.pen_base + pen), u8(map.layer(tile.group, pen) | tile.category | (flags & 0x70))};
    // Opacity bits, most significant first, only where no layer is forced: a 0 leaves the
    // category alone.
    if (tile.opacity_bits && !(tile.flags & 0x70) && !((tile.opacity_bits[index / 8] >> (7 - index % 8)) & 1))
        out.flags = tile.category;
    return out;
}

u32 effective_rowscroll(tilemap_scroll const &scroll, u32 index, u32 screen_width)
{
    // Under a flip the lines run the other way, so the scroll entries are taken from the far end.
    if (scroll.flip & FLIP_Y)
        index = scroll.scroll_rows - 1 - index;
    u32 const entry = u32(scroll.rowscroll[index]);
    // With width 512, screen 320, entry 10 and zero offsets, the plain case gives -10, normalised
    // to 502, and the flipped one -182, normalised to 330.
    u32 const v =
        (scroll.flip & FLIP_X) ? screen_width + entry - scroll.width - u32(scroll.dx_flipped) : u32(scroll.dx) - entry;
    return normalise(v, scroll.width);
}

u32 effective_colscroll(tilemap_scroll const &scroll, u32 index, u32 screen_height)
{
    if (scroll.flip & FLIP_X)
        index = scroll.scroll_cols - 1 - index;
    u32 const entry = u32(scroll.colscroll[index]);
    u32 const v = (scroll.flip & FLIP_Y) ? screen_height + entry - scroll.height - u32(scroll.dy_flipped)
                                         : u32(scroll.dy) - entry;
    return normalise(v, scroll.height);
}

flag_test draw_flag_test(u32 flags)
{
    u32 layers = flags & 0x70;
    if (!layers)
        layers = 0x10;
    // Flags of 0 select layer 0x10 and category 0: mask 0x1f, value 0x10. Flags of 0x22 give mask
    // 0x2f, value 0x22. With both OPAQUE and ANY_CATEGORY the mask ends at 0, and every pixel
    // passes.
    u32 mask = 0x0f | layers, value = (flags & 0x0f) | layers;
    if (flags & OPAQUE)
    {
        mask &= 0x0f;
        value &= 0x0f;
    }
    if (flags & ANY_CATEGORY)
    {
        mask &= 0x70;
        value &= 0x70;
    }
    return {u8(mask), u8(value)};
}

template <typename BitmapT>
void tilemap(BitmapT &dest, bitmap_ind8 &priority, rectangle const &visarea, rectangle const &clip,
             tilemap_scroll const &scroll, std::function<map_pixel(u32, u32)> const &source, tilemap_draw const &draw)
{
    using pixel = typename BitmapT::pixel_t;
    constexpr bool rgb = std::is_same_v<pixel, u32>;
    u32 const R = scroll.scroll_rows, C = scroll.scroll_cols;
    // Row and column scroll together draw nothing.
    if (R > 1 && C > 1)
        return;
    bool const has_dest = dest.valid();
    u32 const offset = draw.palette_offset & 0xffff;
    // Priority 0 with mask 0xff would write each priority byte back unchanged.
    bool const noop = draw.priority == 0 && draw.priority_mask == 0xff && (has_dest || offset == 0);
    bool const prio = priority.valid() && !noop;
    if (!has_dest && !prio)
        return;
    if (rgb && has_dest && !draw.pens)
        return;
    flag_test const test = draw_flag_test(draw.flags);
    u32 const alpha = (draw.flags & ALPHA) ? draw.flags >> 24 : 0xff;
    s64 const W = scroll.width, H = scroll.height;
    // The sum of both edges, not the width, mirrors around the centre of the visible area: 0 to
    // 319 gives 320, 8 to 327 gives 336.
    u32 const wx = u32(visarea.right() + visarea.left() + 1), wy = u32(visarea.bottom() + visarea.top() + 1);

    for (s64 y = clip.top(); y <= clip.bottom(); y++)
        for (s64 x = clip.left(); x <= clip.right(); x++)
        {
            s64 mx, my;
            if (R > 1)
            {
                my = positive_mod(y - s64(effective_colscroll(scroll, 0, wy)), H);
                s64 const band = my / (H / R);
                if (band >= R)
                    continue;
                mx = positive_mod(x - s64(effective_rowscroll(scroll, u32(band), wx)), W);
            }
            else
            {
                // Also covers the case of a single row and a single column, where the only band is
                // 0.
                mx = positive_mod(x - s64(effective_rowscroll(scroll, 0, wx)), W);
                s64 const band = mx / (W / C);
                if (band >= C)
                    continue;
                my = positive_mod(y - s64(effective_colscroll(scroll, u32(band), wy)), H);
            }
            map_pixel const m = source(u32(mx), u32(my));
            if ((m.flags & test.mask) != test.value)
                continue;
            if (has_dest)
            {
                pixel &d = dest.pix(s32(y))[x];
                if constexpr (rgb)
                {
                    u32 const s = draw.pens[m.pen + offset];
                    if (alpha == 0xff)
                        d = s;
                    else
                    {
                        // Each channel is weighted out of 256: alpha 128 with source 200 and
                        // destination 100 gives 150. The top byte of the result is 0, whereas the
                        // full-alpha path copies the pen entry whole.
                        u32 out = 0;
                        for (int shift : {0, 8, 16})
                            out |= (((channel(s, shift) * alpha + channel(d, shift) * (256 - alpha)) >> 8) & 0xff)
                                   << shift;
                        d = out;
                    }
                }
                else
                    d = u16(m.pen + offset);
            }
            if (prio)
            {
                u8 &p = priority.pix(s32(y))[x];
                p = u8((p & draw.priority_mask) | draw.priority);
            }
        }
}

// The template body is visible only here, so these two bitmap types are the ones other sources can
// link against.
template void tilemap(bitmap_ind16 &, bitmap_ind8 &, rectangle const &, rectangle const &, tilemap_scroll const &,
                      std::function<map_pixel(u32, u32)> const &, tilemap_draw const &);
template void tilemap(bitmap_rgb32 &, bitmap_ind8 &, rectangle const &, rectangle const &, tilemap_scroll const &,
                      std::function<map_pixel(u32, u32)> const &, tilemap_draw const &);

} // namespace zelk::test::pixel_model
