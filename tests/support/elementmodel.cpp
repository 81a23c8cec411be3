/*
 * Draws one graphics element the slow way, visiting each pixel of the clip rectangle and working
 * backwards to the tile pixel that covers it. element first reduces special alpha cases to simpler
 * modes, then computes the drawn size and the source steps. For each covered pixel the mode yields
 * a value or a skip, and the priority byte decides whether that value is stored. blend and add do
 * the channel arithmetic, leaving the top byte zero.
 */
#include "elementmodel.h"

#include <type_traits>

namespace zelk::test::pixel_model
{

namespace
{

u32 channel(u32 value, int shift)
{
    return (value >> shift) & 0xff;
}

// The weight is out of 256: s = 200, d = 100, a = 128 gives (25600 + 12800) >> 8 = 150.
u32 blend(u32 s, u32 d, u32 a)
{
    u32 out = 0;
    for (int shift : {0, 8, 16})
        out |= ((channel(s, shift) * a + channel(d, shift) * (256 - a)) >> 8) << shift;
    return out;
}

// Each channel saturates on its own, so 200 + 100 gives 255 and doesn't carry into its neighbour.
u32 add(u32 s, u32 d)
{
    u32 out = 0;
    for (int shift : {0, 8, 16})
    {
        u32 const sum = channel(s, shift) + channel(d, shift);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

} // namespace

template <typename BitmapT>
void element(BitmapT &dest, rectangle const &clip, element_view const &gfx, element_draw draw)
{
    using pixel = typename BitmapT::pixel_t;
    constexpr bool rgb = std::is_same_v<pixel, u32>;
    // Runs before the weight test below, so a fixed alpha of 255 goes on to become transpen.
    if (draw.mode == element_mode::alphatable && draw.fixed_alpha >= 0)
    {
        draw.mode = element_mode::alpha;
        draw.pen = 0;
        draw.weight = u8(draw.fixed_alpha);
    }
    // Not a mere shortcut: blending at 255 would turn 200 over 0 into (200 * 255) >> 8 = 199,
    // whereas transpen stores 200 exactly.
    if (draw.mode == element_mode::alpha && draw.weight == 255)
        draw.mode = element_mode::transpen;
    // From here the pen's own top byte is stored rather than being replaced by 255.
    if (draw.mode == element_mode::alphastore && draw.fixed_alpha == 255)
    {
        draw.mode = element_mode::transpen;
        draw.pen = 0;
    }
    bool const raw = draw.mode == element_mode::transpen_raw;
    // Raw mode uses no palette, so it can do without colours; for the other modes this keeps the
    // modulo below from dividing by zero.
    if (gfx.element_count == 0 || (!raw && gfx.color_count == 0))
        return;
    u32 const base = raw ? 0 : gfx.first_pen + gfx.color_stride * (draw.color % gfx.color_count);
    bool const zoom = draw.zoom && !(draw.scalex == 0x10000 && draw.scaley == 0x10000);
    // Scales are 16.16 fixed point, rounded to nearest: width 8 at 0x18000 gives 12. A tiny scale
    // can round to 0, which returns before the divisions below.
    u64 const dw = zoom ? (u64(draw.scalex) * gfx.width + 0x8000) >> 16 : gfx.width;
    u64 const dh = zoom ? (u64(draw.scaley) * gfx.height + 0x8000) >> 16 : gfx.height;
    if (dw == 0 || dh == 0)
        return;
    // Source step per drawn pixel, rounded down so the last one stays inside the tile: 8 to 12
    // pixels gives 43690, and 11 * 43690 >> 16 = 7.
    u64 const dx = (u64(gfx.width) << 16) / dw;
    u64 const dy = (u64(gfx.height) << 16) / dh;
    // Bit 31 is always set, so a pixel marked 31 by an earlier element is closed to later ones.
    u32 const pmask = draw.pmask | 0x80000000;

    for (s64 y = clip.min_y; y <= clip.max_y; ++y)
        for (s64 x = clip.min_x; x <= clip.max_x; ++x)
        {
            s64 const i = x - draw.x, j = y - draw.y;
            if (i < 0 || j < 0 || u64(i) >= dw || u64(j) >= dh)
                continue;
            // Flipping mirrors the drawn position before scaling, so a flipped zoom samples the
            // same columns in reverse.
            u64 const fi = draw.flipx ? dw - 1 - u64(i) : u64(i);
            u64 const fj = draw.flipy ? dh - 1 - u64(j) : u64(j);
            u64 const col = zoom ? (fi * dx) >> 16 : fi;
            u64 const row = zoom ? (fj * dy) >> 16 : fj;
            u8 const s = gfx.pixels[row * gfx.row_stride + col];
            pixel &d = *dest.pix(s32(y), s32(x));
            u8 *const p = draw.priority ? draw.priority->pix(s32(y), s32(x)) : nullptr;
            bool const open = !p || !((pmask >> (*p & 31)) & 1);

            pixel const colour = rgb ? pixel(gfx.pens[base + s]) : pixel(base + s);
            bool skip = false;
            pixel value = colour;
            switch (draw.mode)
            {
            case element_mode::opaque:
                break;
            case element_mode::transpen:
                skip = s == draw.pen;
                break;
            case element_mode::transpen_raw:
                skip = s == draw.pen;
                value = pixel(draw.color + s);
                break;
            case element_mode::transmask:
                skip = (draw.mask >> (s % 32)) & 1;
                break;
            case element_mode::transtable:
            {
                // Table entries choose per pen: 0 draws nothing, 1 draws the colour normally, and
                // other values darken or remap the destination through the shadow table.
                u8 const t = draw.table[s];
                if (t == 0)
                    continue;
                if (t != 1)
                {
                    // A shadow: once per priority byte, bits 0-6 kept.
                    if (p && ((*p & 0x80) || !open))
                        continue;
                    // The shadow table is indexed by 15 bits, the top five of each channel; an
                    // indexed bitmap uses the pen number already in the destination.
                    if constexpr (rgb)
                        d = gfx.shadow[(channel(d, 16) >> 3) << 10 | (channel(d, 8) >> 3) << 5 | channel(d, 0) >> 3];
                    else
                        d = pixel(gfx.shadow[d]);
                    if (p)
                        *p |= 0x80;
                    continue;
                }
                break;
            }
            case element_mode::alpha:
                skip = s == draw.pen;
                value = pixel(blend(colour, d, draw.weight));
                break;
            case element_mode::additive:
                skip = s == draw.pen;
                value = pixel(add(colour, d));
                break;
            case element_mode::alphastore:
                skip = s == 0;
                value = pixel((colour & 0xffffff) | u32(draw.fixed_alpha < 0 ? draw.table[s] : draw.fixed_alpha) << 24);
                break;
            case element_mode::alphatable:
                skip = s == 0;
                value = pixel(blend(colour, d, draw.table[s]));
                break;
            }
            if (skip)
                continue;
            if (open)
                d = value;
            // Marked even when the pixel was closed, so a later element can't show where this one
            // was hidden. A skipped pixel keeps its byte.
            if (p)
                *p = 31;
        }
}

// The template's body lives in this source file, so the two bitmap types that callers can link
// against are instantiated here.
template void element(bitmap_ind16 &, rectangle const &, element_view const &, element_draw);
template void element(bitmap_rgb32 &, rectangle const &, element_view const &, element_draw);

} // namespace zelk::test::pixel_model
