// Tilemap drawing: scrolled copies cut into bands, the run-based copy out of the caches with lazy
// tile rendering, and the rotate-and-zoom copy. Positions are computed in 64 bits and roz
// coordinates in wrapping unsigned 32 bits, so no scroll or start value can overflow.
#include "tilemap.h"

#include "dipalette.h"
#include "screen.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{

// Mask 0xff with priority 0: apply_priority then gives back the old byte unchanged, so a draw with
// this code can skip the priority bitmap.
constexpr u32 PRIORITY_NOOP = 0xff00;

// One pixel of each destination type, from the cached pen.
struct ind16_pixel
{
    // Bits 16-31 of the blit code, that is the low 16 bits of the palette offset. The sum with the
    // pen wraps at 16 bits.
    u16 offset;
    void operator()(u16 &dest, u16 pen) const noexcept { dest = u16(pen + offset); }
};

struct rgb32_pixel
{
    pen_t const *clut; // the adjusted table at the palette offset
    u8 alpha;
    // Alpha weighs the source by alpha/256 and the destination by the rest, so 0xff would still
    // leave 1/256 of the old pixel; it is therefore handled as a plain copy. With alpha 0x80, a
    // source channel of 0xff over 0 gives 255 * 128 >> 8 = 127. A blended pixel has its top byte
    // cleared, while a copied one keeps the whole table entry.
    void operator()(u32 &dest, u16 pen) const noexcept
    {
        u32 const src = clut[pen];
        if (alpha == 0xff)
            dest = src;
        else
        {
            u32 const a = alpha;
            u32 const d = dest;
            u32 const b = (((src & 0xff) * a + (d & 0xff) * (256 - a)) >> 8) & 0xff;
            u32 const g = ((((src >> 8) & 0xff) * a + ((d >> 8) & 0xff) * (256 - a)) >> 8) & 0xff;
            u32 const r = ((((src >> 16) & 0xff) * a + ((d >> 16) & 0xff) * (256 - a)) >> 8) & 0xff;
            dest = b | (g << 8) | (r << 16);
        }
    }
};

// Bits 8-15 of the code choose which old bits survive, then bits 0-7 are ORed in. Old 0x13 with
// code 0xf002 gives 0x10 | 0x02 = 0x12. The palette offset higher up in the code drops out,
// because old has 8 bits and the result is cut to a byte.
inline u8 apply_priority(u8 old, u32 code) noexcept
{
    return u8((old & (code >> 8)) | code);
}

// Builds the pixel writer for the destination type. The RGB writer comes back with a null table,
// so the caller must set clut before the first pixel is written.
template <class BitmapClass> auto make_pixel(tilemap_t const &, u32 code, device_palette_interface *, u8 alpha)
{
    if constexpr (std::is_same_v<BitmapClass, bitmap_ind16>)
    {
        (void)alpha;
        return ind16_pixel{u16(code >> 16)};
    }
    else
        return rgb32_pixel{nullptr, alpha};
}

} // namespace

// Packs one draw request into a form the inner loops can test cheaply: a cached pixel is drawn
// when (flags & mask) == value. Category 3 with no layer named becomes mask 0x1f and value 0x13,
// so the pixel must be in category 3 and have the layer 0 bit.
void tilemap_t::configure_blit_parameters(blit_parameters &blit, bitmap_ind8 &priority_bitmap,
                                          rectangle const &cliprect, u32 flags, u8 priority, u8 priority_mask)
{
    blit.priority = &priority_bitmap;
    blit.cliprect = cliprect;
    // Priority in bits 0-7, its mask in bits 8-15 and the palette offset from bit 16 up; offset
    // bits above the low 16 are shifted out.
    blit.tilemap_priority_code = priority | (u32(priority_mask) << 8) | (m_palette_offset << 16);
    // The alpha level travels in the top byte of the draw flags and counts only when DRAWF_ALPHA
    // is set.
    blit.alpha = (flags & DRAWF_ALPHA) ? u8(flags >> 24) : 0xff;
    if (!(flags & (DRAWF_LAYER0 | DRAWF_LAYER1 | DRAWF_LAYER2)))
        flags |= DRAWF_LAYER0;
    // Naming two layers puts both bits in the mask and in the value, so a pixel must belong to
    // both of them to pass.
    u32 mask = 0x0f | (flags & 0x70);
    u32 value = (flags & 0x0f) | (flags & 0x70);
    // Opaque drawing stops testing layers but still filters by category. Together with
    // DRAWF_ANY_CATEGORY, mask and value both become 0 and every pixel passes.
    if (flags & DRAWF_OPAQUE)
    {
        mask &= ~0x70u;
        value &= ~0x70u;
    }
    if (flags & DRAWF_ANY_CATEGORY)
    {
        mask &= ~0x0fu;
        value &= ~0x0fu;
    }
    blit.mask = u8(mask);
    blit.value = u8(value);
}

namespace
{

// Reduces a wrapped 32-bit scroll to a position from 0 to size; size must not be 0. Non-negative
// input gives 0 to size - 1 and negative input gives 1 to size: for size 256, -1 gives 255 and
// -256 gives 256. Both ends suit the callers, which begin drawing one size earlier.
inline u32 normalise_scroll(u32 raw, u32 size) noexcept
{
    s32 const v = s32(raw);
    if (v >= 0)
        return u32(v) % size;
    // The negation is done in unsigned arithmetic, so even the most negative value has a defined
    // result.
    return size - ((u32(0) - raw) % size);
}

} // namespace

// The index must be below the scroll row count. Unflipped, a row scroll of 16 on a 512-wide map
// gives -16, normalised to 496; the first copy then starts at 496 - 512 = -16 and map column 16
// lands on screen column 0.
u32 tilemap_t::effective_rowscroll(u32 index, u32 screen_width) const noexcept
{
    // A vertical flip turns the order of the bands round, so the first band takes the last scroll
    // entry.
    if (m_attributes & TMAP_FLIP_Y)
        index = m_scrollrows - 1 - index;
    u32 const entry = u32(m_rowscroll[index]);
    // Flipped, the map's right edge is lined up with the screen's and the scroll moves it the
    // other way. Screen width 320, map width 512 and zero scroll give -192, normalised to 320, so
    // one copy ends exactly at column 320.
    u32 const v =
        (m_attributes & TMAP_FLIP_X) ? screen_width + entry - m_pixel_w - u32(m_dx_flipped) : u32(m_dx) - entry;
    return normalise_scroll(v, m_pixel_w);
}

// The vertical twin of effective_rowscroll: here the X flip reverses the order of the entries and
// the Y flip selects the formula.
u32 tilemap_t::effective_colscroll(u32 index, u32 screen_height) const noexcept
{
    if (m_attributes & TMAP_FLIP_X)
        index = m_scrollcols - 1 - index;
    u32 const entry = u32(m_colscroll[index]);
    u32 const v =
        (m_attributes & TMAP_FLIP_Y) ? screen_height + entry - m_pixel_h - u32(m_dy_flipped) : u32(m_dy) - entry;
    return normalise_scroll(v, m_pixel_h);
}

void tilemap_t::draw(screen_device &screen, bitmap_ind16 &dest, rectangle const &cliprect, u32 flags, u8 priority,
                     u8 priority_mask)
{
    draw_common(dest, screen.priority(), screen.visible_area(), cliprect, flags, priority, priority_mask);
}

void tilemap_t::draw(screen_device &screen, bitmap_rgb32 &dest, rectangle const &cliprect, u32 flags, u8 priority,
                     u8 priority_mask)
{
    draw_common(dest, screen.priority(), screen.visible_area(), cliprect, flags, priority, priority_mask);
}

void tilemap_t::draw(bitmap_ind16 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                     rectangle const &cliprect, u32 flags, u8 priority, u8 priority_mask)
{
    draw_common(dest, priority_bitmap, visarea, cliprect, flags, priority, priority_mask);
}

void tilemap_t::draw(bitmap_rgb32 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                     rectangle const &cliprect, u32 flags, u8 priority, u8 priority_mask)
{
    draw_common(dest, priority_bitmap, visarea, cliprect, flags, priority, priority_mask);
}

// Covers the clip area with repeated copies of the map. When rows or columns scroll separately,
// the clip is narrowed to one band at a time and draw_instance is called with that band's scroll.
template <class BitmapClass>
void tilemap_t::draw_common(BitmapClass &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                            rectangle const &cliprect, u32 flags, u8 priority, u8 priority_mask)
{
    if (!m_enable)
        return;
    blit_parameters blit;
    configure_blit_parameters(blit, priority_bitmap, cliprect, flags, priority, priority_mask);
    // draw_instance looks at the per-tile state bytes and not at the flag mark_all_dirty sets, so
    // that flag has to be dealt with before the first copy.
    realize_all_dirty_tiles();

    // Left plus right plus one makes a flip mirror about the middle of the visible area. For 0-319
    // this is the width, 320; for 8-247 it is 256, which exchanges columns 8 and 247.
    u32 const wx = u32(visarea.right() + visarea.left() + 1);
    u32 const wy = u32(visarea.bottom() + visarea.top() + 1);
    s64 const W = m_pixel_w;
    s64 const H = m_pixel_h;

    if (m_scrollrows == 1 && m_scrollcols == 1)
    {
        s64 const sx = effective_rowscroll(0, wx);
        s64 const sy = effective_colscroll(0, wy);
        // The scroll lies between 0 and the map size, so starting one size back puts the first
        // copy at or before 0 and leaves no gap at the top or left.
        for (s64 ypos = sy - H; ypos <= cliprect.bottom(); ypos += H)
            for (s64 xpos = sx - W; xpos <= cliprect.right(); xpos += W)
                draw_instance(dest, blit, xpos, ypos);
    }
    else if (m_scrollcols == 1)
    {
        // The bands overwrite the clip in blit, so the caller's rectangle is kept to restart from.
        rectangle const original = cliprect;
        s64 const h = H / m_scrollrows;
        s64 const sy = effective_colscroll(0, wy);
        for (s64 ypos = sy - H; ypos <= original.bottom(); ypos += H)
        {
            // Limits the work to bands that meet the clip. For a copy wholly above it, first
            // exceeds last and the loop below does nothing.
            s64 const first = std::max<s64>((original.top() - ypos) / h, 0);
            s64 const last = std::min<s64>((original.bottom() - ypos) / h, s64(m_scrollrows) - 1);
            for (s64 row = first; row <= last;)
            {
                u32 const sx = effective_rowscroll(u32(row), wx);
                s64 next = row + 1;
                while (next <= last && effective_rowscroll(u32(next), wx) == sx)
                    next++;
                blit.cliprect = original;
                s64 const top = std::max<s64>(row * h + ypos, original.top());
                s64 const bottom = std::min<s64>(next * h - 1 + ypos, original.bottom());
                if (top <= bottom)
                {
                    blit.cliprect.sety(s32(top), s32(bottom));
                    for (s64 xpos = s64(sx) - W; xpos <= original.right(); xpos += W)
                        draw_instance(dest, blit, xpos, ypos);
                }
                row = next;
            }
        }
    }
    else if (m_scrollrows == 1)
    {
        rectangle const original = cliprect;
        s64 const w = W / m_scrollcols;
        s64 const sx = effective_rowscroll(0, wx);
        // Columns are the outer loop here, so each merged group works out its scroll once and then
        // visits every horizontal copy of the map.
        for (u32 col = 0; col < m_scrollcols;)
        {
            u32 const sy = effective_colscroll(col, wy);
            u32 next = col + 1;
            while (next < m_scrollcols && effective_colscroll(next, wy) == sy)
                next++;
            for (s64 xpos = sx - W; xpos <= original.right(); xpos += W)
            {
                // The band's edges move with the copy being drawn, so they are cut to the clip
                // anew for each xpos.
                s64 const left = std::max<s64>(s64(col) * w + xpos, original.left());
                s64 const right = std::min<s64>(s64(next) * w - 1 + xpos, original.right());
                if (left > right)
                    continue;
                blit.cliprect = original;
                blit.cliprect.setx(s32(left), s32(right));
                for (s64 ypos = s64(sy) - H; ypos <= original.bottom(); ypos += H)
                    draw_instance(dest, blit, xpos, ypos);
            }
            col = next;
        }
    }
}

// Draws the part of one map copy at (xpos, ypos) that lies inside the clip. Each tile row is
// scanned for neighbouring tiles of the same kind, and each such run is copied in one go: clear
// runs are skipped, solid runs copied without a test, masked runs tested pixel by pixel.
template <class BitmapClass>
void tilemap_t::draw_instance(BitmapClass &dest, blit_parameters const &blit, s64 xpos, s64 ypos)
{
    using pixel_t = typename BitmapClass::pixel_t;
    rectangle const &clip = blit.cliprect;
    // The bounds are half-open from here on, hence the + 1 on the clip's inclusive right and
    // bottom.
    s64 x1 = std::max<s64>(xpos, clip.left());
    s64 x2 = std::min<s64>(xpos + m_pixel_w, s64(clip.right()) + 1);
    s64 y1 = std::max<s64>(ypos, clip.top());
    s64 y2 = std::min<s64>(ypos + m_pixel_h, s64(clip.bottom()) + 1);
    if (x1 >= x2 || y1 >= y2)
        return;

    u32 const code = blit.tilemap_priority_code;
    bool const has_dest = dest.valid();
    // With a destination the priority bitmap is left alone for the no-op code; without one
    // only the whole code (palette offset included) counts as no-op.
    bool const prio_used = blit.priority && blit.priority->valid() &&
                           (has_dest ? (code & 0xffff) != PRIORITY_NOOP : code != PRIORITY_NOOP);
    if (!has_dest && !prio_used)
        return;

    auto pixel = make_pixel<BitmapClass>(*this, code, m_palette_if, blit.alpha);
    if constexpr (std::is_same_v<BitmapClass, bitmap_rgb32>)
    {
        if (has_dest)
        {
            // Without a palette table nothing is drawn, and the priority bitmap is not touched
            // either.
            if (!m_palette_if || !m_palette_if->pens())
                return;
            // The palette offset goes into the pointer once, so cached pens index the table
            // directly.
            pixel.clut = m_palette_if->pens() + (code >> 16);
        }
    }
    // With a 16-bit destination and offset 0 the cached pens are already the final values and can
    // be copied as bytes.
    bool const straight = std::is_same_v<BitmapClass, bitmap_ind16> && (code >> 16) == 0;

    s64 const destx = xpos;
    // From here x and y are map coordinates, used to index the caches; xpos and ypos are added
    // back only to address the destination and the priority bitmap.
    x1 -= xpos;
    x2 -= xpos;
    y1 -= ypos;
    y2 -= ypos;

    // First column rounded down, end column rounded up and exclusive. With 8-pixel tiles and x
    // from 5 to 17, these are columns 0 to 2 with maxcol 3.
    u32 const mincol = u32(x1 / m_tile_w);
    u32 const maxcol = u32((x2 + m_tile_w - 1) / m_tile_w);
    s64 y = y1;
    // Strips end on tile boundaries or at y2. With 8-line tiles and y from 5 to 20 they are 5-7,
    // 8-15 and 16-19, so a strip never spans two tile rows.
    s64 nexty = std::min<s64>(s64(m_tile_h) * (y1 / m_tile_h + 1), y2);
    u8 const mask = blit.mask;
    u8 const value = blit.value;

    // Copies columns xstart up to xend of the current strip. y and nexty are captured by
    // reference, so the same lambda serves each strip as the loop below advances.
    auto copy = [&](s64 xstart, s64 xend, bool masked)
    {
        if (!masked && has_dest && straight && !prio_used)
        {
            // The straight block copy: rows of the pen cache as they are.
            u16 const *src = m_pen_cache.pix(s32(y), s32(xstart));
            pixel_t *d = &dest.pix(s32(y + ypos), s32(destx + xstart))[0];
            std::size_t const bytes = std::size_t(xend - xstart) * sizeof(u16);
            s32 const srcstep = m_pen_cache.rowpixels(), deststep = dest.rowpixels();
            for (s64 row = y; row < nexty; row++, src += srcstep, d += deststep)
                std::memcpy(d, src, bytes);
            return;
        }
        // Mode fixed per run, each row one straight loop.
        auto rows = [&]<bool Masked, bool Dest, bool Prio>()
        {
            s32 const count = s32(xend - xstart);
            for (s64 row = y; row < nexty; row++)
            {
                u16 const *const pens = m_pen_cache.pix(s32(row), s32(xstart));
                u8 const *const flags = m_flag_cache.pix(s32(row), s32(xstart));
                s32 const drow = s32(row + ypos);
                s32 const dcol = s32(destx + xstart);
                pixel_t *const d = Dest ? &dest.pix(drow, dcol)[0] : nullptr;
                u8 *const p = Prio ? blit.priority->pix(drow, dcol) : nullptr;
                for (s32 x = 0; x < count; x++)
                {
                    if (Masked && (flags[x] & mask) != value)
                        continue;
                    if constexpr (Dest)
                        pixel(d[x], pens[x]);
                    if constexpr (Prio)
                        p[x] = apply_priority(p[x], code);
                }
            }
        };
        if (masked)
        {
            if (has_dest && prio_used)
                rows.template operator()<true, true, true>();
            else if (has_dest)
                rows.template operator()<true, true, false>();
            else
                rows.template operator()<true, false, true>();
        }
        else
        {
            // The last branch needs no check: without a destination the early return above has
            // already made sure that priority is in use.
            if (has_dest && prio_used)
                rows.template operator()<false, true, true>();
            else if (has_dest)
                rows.template operator()<false, true, false>();
            else
                rows.template operator()<false, false, true>();
        }
    };

    for (;;)
    {
        u32 const row = u32(y / m_tile_h);
        // When no tested bit varies within a tile, one pixel speaks for all of it. The tile's
        // first pixel on this line is used, even if it lies left of the clip.
        u8 const *const firstflags = m_flag_cache.pix(s32(y));
        u8 *const states = &m_tile_state[std::size_t(row) * m_tile_cols];
        int prev = RUN_CLEAR;
        s64 xstart = x1;
        // The pass at column == maxcol reads no tile; its clear state differs from an open run and
        // so flushes the last one.
        for (u32 column = mincol; column <= maxcol; column++)
        {
            int state = RUN_CLEAR;
            if (column < maxcol)
            {
                // Must come before the state is tested: TILE_NEEDS_RENDER has all bits set and
                // would pass for a tile with varying layers.
                if (states[column] == TILE_NEEDS_RENDER)
                    tile_update(row * m_tile_cols + column, column, row);
                // A layer bit that is both tested and varying forces the per-pixel test. Opaque
                // draws have no layer bits in the mask, so their tiles come out solid or clear.
                if (states[column] & mask)
                    state = RUN_MASKED;
                else
                    state = ((firstflags[std::size_t(column) * m_tile_w] & mask) == value) ? RUN_SOLID : RUN_CLEAR;
            }
            if (state != prev)
            {
                // Column edges can fall outside the clipped span at either end. With x from 5 to
                // 17 and 8-pixel tiles, column 0 is moved to 5 and the closing edge 24 to 17.
                s64 const xend = std::clamp<s64>(s64(column) * m_tile_w, x1, x2);
                if (prev == RUN_SOLID)
                    copy(xstart, xend, false);
                else if (prev == RUN_MASKED)
                    copy(xstart, xend, true);
                xstart = xend;
                prev = state;
            }
        }
        if (nexty == y2)
            break;
        y = nexty;
        nexty = std::min<s64>(nexty + m_tile_h, y2);
    }
}

void tilemap_t::draw_roz(screen_device &screen, bitmap_ind16 &dest, rectangle const &cliprect, u32 startx, u32 starty,
                         int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags, u8 priority,
                         u8 priority_mask)
{
    draw_roz_common(dest, screen.priority(), screen.visible_area(), cliprect, startx, starty, incxx, incxy, incyx,
                    incyy, wraparound, flags, priority, priority_mask);
}

void tilemap_t::draw_roz(screen_device &screen, bitmap_rgb32 &dest, rectangle const &cliprect, u32 startx, u32 starty,
                         int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags, u8 priority,
                         u8 priority_mask)
{
    draw_roz_common(dest, screen.priority(), screen.visible_area(), cliprect, startx, starty, incxx, incxy, incyx,
                    incyy, wraparound, flags, priority, priority_mask);
}

void tilemap_t::draw_roz(bitmap_ind16 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                         rectangle const &cliprect, u32 startx, u32 starty, int incxx, int incxy, int incyx, int incyy,
                         bool wraparound, u32 flags, u8 priority, u8 priority_mask)
{
    draw_roz_common(dest, priority_bitmap, visarea, cliprect, startx, starty, incxx, incxy, incyx, incyy, wraparound,
                    flags, priority, priority_mask);
}

void tilemap_t::draw_roz(bitmap_rgb32 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                         rectangle const &cliprect, u32 startx, u32 starty, int incxx, int incxy, int incyx, int incyy,
                         bool wraparound, u32 flags, u8 priority, u8 priority_mask)
{
    draw_roz_common(dest, priority_bitmap, visarea, cliprect, startx, starty, incxx, incxy, incyx, incyy, wraparound,
                    flags, priority, priority_mask);
}

template <class BitmapClass>
void tilemap_t::draw_roz_common(BitmapClass &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                                rectangle const &cliprect, u32 startx, u32 starty, int incxx, int incxy, int incyx,
                                int incyy, bool wraparound, u32 flags, u8 priority, u8 priority_mask)
{
    if (!m_enable)
        return;
    // 0x10000 is 1.0 in 16.16 fixed point, so with no rotation this is an ordinary scrolled draw
    // and can use the faster run copy.
    if (incxx == 0x10000 && incxy == 0 && incyx == 0 && incyy == 0x10000 && wraparound)
    {
        // The start position is stored in scroll entry 0 of each direction, without its fraction,
        // and stays there after the call.
        set_row_scroll(0, s32(startx >> 16));
        set_col_scroll(0, s32(starty >> 16));
        draw_common(dest, priority_bitmap, visarea, cliprect, flags, priority, priority_mask);
        return;
    }
    blit_parameters blit;
    configure_blit_parameters(blit, priority_bitmap, cliprect, flags, priority, priority_mask);
    // draw_roz_core reads the caches at arbitrary points and never looks at the tile states, so
    // rendering has to be complete first.
    pixmap_update();
    draw_roz_core(dest, blit, startx, starty, incxx, incxy, incyx, incyy, wraparound);
}

// Walks the clip area pixel by pixel while a 16.16 source position steps through the map: incxx
// and incxy per destination column, incyx and incyy per destination row.
template <class BitmapClass>
void tilemap_t::draw_roz_core(BitmapClass &destbitmap, blit_parameters const &blit, u32 startx, u32 starty, int incxx,
                              int incxy, int incyx, int incyy, bool wraparound)
{
    u32 const code = blit.tilemap_priority_code;
    bool const has_dest = destbitmap.valid();
    bool const prio_used = blit.priority && blit.priority->valid() && code != PRIORITY_NOOP;
    if (!has_dest && !prio_used)
        return;
    auto pixel = make_pixel<BitmapClass>(*this, code, m_palette_if, blit.alpha);
    if constexpr (std::is_same_v<BitmapClass, bitmap_rgb32>)
    {
        if (has_dest)
        {
            if (!m_palette_if || !m_palette_if->pens())
                return;
            pixel.clut = m_palette_if->pens() + (code >> 16);
        }
    }

    // For a power-of-two size the mask equals a remainder, such as 0x1ff for 512. For other sizes
    // the result still stays inside the map.
    u32 const xmask = m_pixel_w - 1;
    u32 const ymask = m_pixel_h - 1;
    u32 const wlimit = m_pixel_w << 16;
    u32 const hlimit = m_pixel_h << 16;
    u8 const mask = blit.mask;
    u8 const value = blit.value;
    rectangle const &clip = blit.cliprect;

    // Moves the start from destination (0, 0) to the clip's top left corner. Unsigned products
    // wrap, so negative edges and increments still add up correctly.
    startx += u32(clip.left()) * u32(incxx) + u32(clip.top()) * u32(incyx);
    starty += u32(clip.left()) * u32(incxy) + u32(clip.top()) * u32(incyy);
    s32 sx = clip.left();
    s32 const sy = clip.top();
    s32 const ex = clip.right();
    s32 const ey = clip.bottom();

    // The test and the write for one pixel; the caller must already have brought srcx and srcy
    // inside the map.
    auto plot = [&](s32 dy, s32 dx, u32 srcy, u32 srcx)
    {
        if ((m_flag_cache.pix(s32(srcy))[srcx] & mask) != value)
            return;
        if (has_dest)
            pixel(destbitmap.pix(dy)[dx], m_pen_cache.pix(s32(srcy))[srcx]);
        if (prio_used)
        {
            u8 &p = blit.priority->pix(dy)[dx];
            p = apply_priority(p, code);
        }
    };

    // Without rotation the source line is fixed along a row, so the row is accepted or refused
    // once and a left margin outside the map is skipped once for all rows.
    if (incxy == 0 && incyx == 0 && !wraparound)
    {
        // Wide maps can make the limits wrap to 0; the unsigned tests then refuse every pixel.
        while (startx >= wlimit && sx <= ex)
        {
            // A start left of the map is a huge unsigned number and counts as outside. From
            // 0xffff0000, one step of 0x10000 wraps to 0, the map's first column.
            startx += u32(incxx);
            sx++;
        }
        if (sx > ex)
            return;
        for (s32 y = sy; y <= ey; y++, starty += u32(incyy))
        {
            if (starty >= hlimit)
                continue;
            u32 const cy = starty >> 16;
            u32 cx = startx;
            for (s32 x = sx; x <= ex && cx < wlimit; x++, cx += u32(incxx))
                plot(y, x, cy, cx >> 16);
        }
    }
    else if (wraparound)
    {
        for (s32 y = sy; y <= ey; y++, startx += u32(incyx), starty += u32(incyy))
        {
            u32 cx = startx;
            u32 cy = starty;
            for (s32 x = sx; x <= ex; x++, cx += u32(incxx), cy += u32(incxy))
                plot(y, x, (cy >> 16) & ymask, (cx >> 16) & xmask);
        }
    }
    else
    {
        // A rotated row can begin outside the map and enter it later, so each pixel is tested
        // instead of stopping at the first miss.
        for (s32 y = sy; y <= ey; y++, startx += u32(incyx), starty += u32(incyy))
        {
            u32 cx = startx;
            u32 cy = starty;
            for (s32 x = sx; x <= ex; x++, cx += u32(incxx), cy += u32(incxy))
                if (cx < wlimit && cy < hlimit)
                    plot(y, x, cy >> 16, cx >> 16);
        }
    }
}

void tilemap_t::draw_debug(screen_device &, bitmap_rgb32 &dest, u32 scrollx, u32 scrolly, u32 flags)
{
    draw_debug(dest, scrollx, scrolly, flags);
}

// Draws the map at the given scroll, ignoring the tilemap's own scroll values and its enable flag.
// Priority 0 with mask 0xff is the no-op code, so the empty priority bitmap is not written.
void tilemap_t::draw_debug(bitmap_rgb32 &dest, u32 scrollx, u32 scrolly, u32 flags)
{
    bitmap_ind8 no_priority;
    blit_parameters blit;
    configure_blit_parameters(blit, no_priority, dest.cliprect(), flags | DRAWF_OPAQUE, 0, 0xff);
    realize_all_dirty_tiles();
    rectangle const &clip = dest.cliprect();
    // The remainder is widened before it is negated, since a negated u32 would wrap to a large
    // positive start. Scroll 520 on a 512-pixel map starts the first copy at -8.
    for (s64 ypos = -s64(scrolly % m_pixel_h); ypos <= clip.bottom(); ypos += m_pixel_h)
        for (s64 xpos = -s64(scrollx % m_pixel_w); xpos <= clip.right(); xpos += m_pixel_w)
            draw_instance(dest, blit, xpos, ypos);
}
