/*
 * Works out, one destination pixel at a time, what copying, scrolling, scanline drawing and
 * rotating or zooming a bitmap should produce. Each drawing function maps a destination pixel to a
 * source pixel, finds its priority byte if the rule carries a priority bitmap, and leaves the
 * decision to apply, which handles transparency first and priority second. The scanline and roz
 * paths turn the rule opaque before that call, roz after its own pen test. Callers must keep the
 * clip, or the scanline's span, inside the destination and priority bitmaps.
 */
#include "pixelmodel.h"

#include <optional>

namespace zelk::test::pixel_model
{

namespace
{

// The unnamed first argument only selects the overload by pixel type. A 16-bit pixel can never
// equal a pen above 0xffff, so such a pen makes nothing transparent.
bool pen_in_range(u16, u32 pen)
{
    return pen <= 0xffff;
}
bool pen_in_range(u32, u32 pen)
{
    // For 32-bit pixels the all-ones pen means no transparent pen, so apply draws every value.
    return pen != 0xffffffff;
}

s64 positive_mod(s64 value, s64 size)
{
    // The remainder takes the dividend's sign, hence the second step: for -3 and size 8, -3
    // becomes 5, and 5 % 8 stays 5.
    return ((value % size) + size) % size;
}

// The tile start covering destination coordinate v, for tiles at start0, start0 + size, ...
// while below limit; none when v lies outside every tile.
std::optional<s64> tile_start(s64 v, s64 start0, s64 size, s64 limit)
{
    if (v < start0)
        return std::nullopt;
    // The check above keeps the dividend non-negative, so the division rounds down. With start0 -6
    // and size 16, v = 25 gives 31 / 16 = 1 and a start of 10.
    s64 const start = start0 + (v - start0) / size * size;
    if (start >= limit)
        return std::nullopt;
    return start;
}

// The first tile start of a scroll value: (value normalised into 1..size for negatives) - size.
s64 first_tile(s32 value, s64 size)
{
    s64 const v = value;
    // With size 16, scroll 5 starts at -11, -5 at -5, 0 at -16 and -16 at 0. The start is never
    // positive, so tiling covers coordinate 0. Size must not be zero.
    s64 const norm = v >= 0 ? v % size : size - (-v) % size;
    return norm - size;
}

} // namespace

// Draws s over d if the rule lets it through. A transparent pixel returns early and leaves the
// priority byte as it was; p must be non-null for the prio and primask forms.
template <typename Pixel> void apply(Pixel &d, Pixel s, u8 *p, draw_rule const &rule)
{
    bool drawn = true;
    if (rule.rule == pixel_rule::pen && pen_in_range(Pixel(), rule.pen))
        drawn = u32(s) != rule.pen;
    else if (rule.rule == pixel_rule::alpha)
        drawn = (u32(s) >> 24) != 0;
    if (!drawn)
        return;
    switch (rule.form)
    {
    case priority_form::none:
        d = s;
        break;
    case priority_form::prio:
        // The low five bits of the priority byte pick a bit of pmask, and a set bit blocks the
        // pixel. Bit 31 is forced on, and the byte becomes 31 even when blocked, so a later prio
        // draw cannot touch this pixel: with pmask 2 and byte 1, d stays and the byte turns 31.
        if (((rule.pmask | 0x80000000u) & (1u << (*p % 32))) == 0)
            d = s;
        *p = 31;
        break;
    case priority_form::primask:
        // Bits in pkeep survive and pcode is merged in: 0x35 with pkeep 0xf0 and pcode 0x02
        // becomes 0x32.
        d = s;
        *p = u8((*p & rule.pkeep) | rule.pcode);
        break;
    }
}

template <typename BitmapT>
void copy(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty, rectangle const &clip,
          draw_rule const &rule)
{
    s64 const width = src.width(), height = src.height();
    for (s64 y = clip.min_y; y <= clip.max_y; ++y)
    {
        for (s64 x = clip.min_x; x <= clip.max_x; ++x)
        {
            if (x < destx || x > destx + width - 1 || y < desty || y > desty + height - 1)
                continue;
            // Mirrors within the source: for width 8 and destx 10, x = 12 reads column 2, or
            // column 5 when flipped.
            s64 const sx = flipx ? width - 1 - (x - destx) : x - destx;
            s64 const sy = flipy ? height - 1 - (y - desty) : y - desty;
            auto const s = *src.pix(s32(sy), s32(sx));
            u8 *const p = rule.priority ? rule.priority->pix(s32(y), s32(x)) : nullptr;
            apply(*dest.pix(s32(y), s32(x)), s, p, rule);
        }
    }
}

template <typename BitmapT>
void scroll(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll, u32 numcols, s32 const *colscroll,
            rectangle const &clip, draw_rule const &rule)
{
    s64 const width = src.width(), height = src.height();
    if (numrows == 0 && numcols == 0)
    {
        // With no scroll values at all this is a single copy at the origin, without repetition.
        copy(dest, src, 0, 0, 0, 0, clip, rule);
        return;
    }
    // Empty sources would divide by zero below, and scrolling by several rows and several columns
    // at once draws nothing.
    if (width <= 0 || height <= 0 || (numrows >= 2 && numcols >= 2))
        return;
    s64 const dwidth = dest.width(), dheight = dest.height();

    for (s64 y = clip.min_y; y <= clip.max_y; ++y)
    {
        for (s64 x = clip.min_x; x <= clip.max_x; ++x)
        {
            std::optional<s64> xpos, ypos;
            if (numcols >= 2)
            {
                // the column of the source decides the vertical scroll
                xpos = tile_start(x, first_tile(numrows ? rowscroll[0] : 0, width), width, dwidth);
                if (!xpos)
                    continue;
                s64 const colwidth = width / numcols;
                s64 const sx = x - *xpos;
                // Columns left over by the division are not drawn: width 10 with 3 columns gives a
                // colwidth of 3, so source column 9 is skipped. More columns than pixels gives 0
                // and draws nothing.
                if (colwidth == 0 || sx / colwidth >= numcols)
                    continue;
                ypos = tile_start(y, first_tile(colscroll[sx / colwidth], height), height, dheight);
            }
            else if (numrows >= 2)
            {
                // Mirrors the column case: the vertical tile comes first, because the source row
                // selects which horizontal scroll applies.
                ypos = tile_start(y, first_tile(numcols ? colscroll[0] : 0, height), height, dheight);
                if (!ypos)
                    continue;
                s64 const rowheight = height / numrows;
                s64 const sy = y - *ypos;
                if (rowheight == 0 || sy / rowheight >= numrows)
                    continue;
                xpos = tile_start(x, first_tile(rowscroll[sy / rowheight], width), width, dwidth);
            }
            else
            {
                xpos = tile_start(x, first_tile(numrows ? rowscroll[0] : 0, width), width, dwidth);
                ypos = tile_start(y, first_tile(numcols ? colscroll[0] : 0, height), height, dheight);
            }
            if (!xpos || !ypos)
                continue;
            auto const s = *src.pix(s32(positive_mod(y - *ypos, height)), s32(positive_mod(x - *xpos, width)));
            u8 *const p = rule.priority ? rule.priority->pix(s32(y), s32(x)) : nullptr;
            apply(*dest.pix(s32(y), s32(x)), s, p, rule);
        }
    }
}

template <typename BitmapT, typename Source>
void scanline(BitmapT &dest, s32 destx, s32 desty, s32 length, Source const *src, u32 const *table,
              draw_rule const &rule)
{
    using pixel_t = typename BitmapT::pixel_t;
    draw_rule opaque = rule;
    // Pen and alpha tests are switched off while the priority settings in the copy stay in force.
    opaque.rule = pixel_rule::opaque;
    for (s32 i = 0; i < length; ++i)
    {
        // A table is indexed by the source value, so it must cover every value in src.
        pixel_t const v = table ? pixel_t(table[src[i]]) : pixel_t(src[i]);
        u8 *const p = rule.priority ? rule.priority->pix(desty, destx + i) : nullptr;
        apply(*dest.pix(desty, destx + i), v, p, opaque);
    }
}

namespace
{

bool power_of_two(s32 v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The pen taken literally: a pen rule that compares every value, even the out-of-range ones.
template <typename Pixel> void apply_literal(Pixel &d, Pixel s, u8 *p, draw_rule const &rule)
{
    // Bypasses pen_in_range, so a 32-bit pen of 0xffffffff is transparent here although apply
    // would draw it.
    if (rule.rule == pixel_rule::pen && u32(s) == rule.pen)
        return;
    draw_rule opaque = rule;
    opaque.rule = pixel_rule::opaque;
    apply(d, s, p, opaque);
}

} // namespace

template <typename BitmapT>
void roz(BitmapT &dest, rectangle const &clip, BitmapT const &src, s32 startx, s32 starty, s32 incxx, s32 incxy,
         s32 incyx, s32 incyy, bool wrap, draw_rule const &rule)
{
    s32 const width = src.width(), height = src.height();
    if (width <= 0 || height <= 0 || width >= 32768 || height >= 32768)
        return;
    // Coordinates are 16.16 fixed point, so a width of 256 becomes 0x1000000 and cx >> 16 is the
    // source column.
    u32 const xsize = u32(width) << 16, ysize = u32(height) << 16;
    auto const sample = [&](s32 x, s32 y, u32 cx, u32 cy)
    {
        // Negative coordinates wrap to large unsigned values, so this one comparison rejects both
        // sides.
        if (!wrap && (cx >= xsize || cy >= ysize))
            return;
        u8 *const p = rule.priority ? rule.priority->pix(y, x) : nullptr;
        apply_literal(*dest.pix(y, x), *src.pix(s32(cy >> 16), s32(cx >> 16)), p, rule);
    };

    if (!wrap || (power_of_two(width) && power_of_two(height)))
    {
        // For power-of-two sizes the mask is an unbroken run of ones, so masking the final sum
        // equals masking every step and each pixel can be computed directly.
        u32 const xmask = wrap ? xsize - 1 : ~0u, ymask = wrap ? ysize - 1 : ~0u;
        for (s32 y = clip.min_y; y <= clip.max_y; ++y)
            for (s32 x = clip.min_x; x <= clip.max_x; ++x)
                sample(x, y, (u32(startx) + u32(x) * u32(incxx) + u32(y) * u32(incyx)) & xmask,
                       (u32(starty) + u32(x) * u32(incxy) + u32(y) * u32(incyy)) & ymask);
        return;
    }

    // masks that do not commute with addition: every step is masked as the walk does it
    u32 const xmask = xsize - 1, ymask = ysize - 1;
    if (clip.min_x > clip.max_x || clip.min_y > clip.max_y)
        return;
    // Width 3 gives the mask 0x2ffff, which clears bit 16, so column 1 is never sampled. Results
    // thus depend on where masking happens: once at the clip corner, then after each step.
    u32 rowx = (u32(startx) + u32(clip.min_x) * u32(incxx) + u32(clip.min_y) * u32(incyx)) & xmask;
    u32 rowy = (u32(starty) + u32(clip.min_x) * u32(incxy) + u32(clip.min_y) * u32(incyy)) & ymask;
    for (s32 y = clip.min_y; y <= clip.max_y; ++y)
    {
        u32 cx = rowx, cy = rowy;
        for (s32 x = clip.min_x; x <= clip.max_x; ++x)
        {
            sample(x, y, cx, cy);
            cx = (cx + u32(incxx)) & xmask;
            cy = (cy + u32(incxy)) & ymask;
        }
        // Advances from the row's own start, not from where cx ended.
        rowx = (rowx + u32(incyx)) & xmask;
        rowy = (rowy + u32(incyy)) & ymask;
    }
}

// The templates are defined in this source file, so other files can link only to the combinations
// instantiated here; a new pixel or source type needs its own line.
template void scanline(bitmap_ind16 &, s32, s32, s32, u8 const *, u32 const *, draw_rule const &);
template void scanline(bitmap_ind16 &, s32, s32, s32, u16 const *, u32 const *, draw_rule const &);
template void scanline(bitmap_ind16 &, s32, s32, s32, u32 const *, u32 const *, draw_rule const &);
template void scanline(bitmap_rgb32 &, s32, s32, s32, u8 const *, u32 const *, draw_rule const &);
template void scanline(bitmap_rgb32 &, s32, s32, s32, u16 const *, u32 const *, draw_rule const &);
template void scanline(bitmap_rgb32 &, s32, s32, s32, u32 const *, u32 const *, draw_rule const &);
template void roz(bitmap_ind16 &, rectangle const &, bitmap_ind16 const &, s32, s32, s32, s32, s32, s32, bool,
                  draw_rule const &);
template void roz(bitmap_rgb32 &, rectangle const &, bitmap_rgb32 const &, s32, s32, s32, s32, s32, s32, bool,
                  draw_rule const &);
template void apply(u16 &, u16, u8 *, draw_rule const &);
template void apply(u32 &, u32, u8 *, draw_rule const &);
template void copy(bitmap_ind16 &, bitmap_ind16 const &, int, int, s32, s32, rectangle const &, draw_rule const &);
template void copy(bitmap_rgb32 &, bitmap_rgb32 const &, int, int, s32, s32, rectangle const &, draw_rule const &);
template void scroll(bitmap_ind16 &, bitmap_ind16 const &, u32, s32 const *, u32, s32 const *, rectangle const &,
                     draw_rule const &);
template void scroll(bitmap_rgb32 &, bitmap_rgb32 const &, u32, s32 const *, u32, s32 const *, rectangle const &,
                     draw_rule const &);

} // namespace zelk::test::pixel_model
