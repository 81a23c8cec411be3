// Tile drawing of graphics elements: the shortcuts of every mode, then one frame that places,
// clips, mirrors and (for the zoom_ forms) scales the tile, with the pixel rule of the mode.
//
// Geometry is computed in 64 bits, so no position, scale or tile size can overflow or read
// outside the tile; where 32-bit arithmetic would not overflow the results are the same.
// The mode, the destination type, the flip and the priority form are fixed per draw, so each
// row is one straight loop; nothing is allocated.
#include "drawgfx.h"

#include "dipalette.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

// Selects the shortcut and the pixel rule in draw(). The shortcuts may replace the mode of a
// request, for example transpen by opaque when a tile has no transparent pixel, so the mode that
// is finally drawn can differ from the one requested.
enum class gfx_element::draw_mode : u8
{
    opaque,
    transpen,
    // Adds the colour argument directly to the pixel value, so neither the element's colour
    // settings nor its palette take part.
    transpen_raw,
    transmask,
    transtable,
    // This mode and the three after it combine or store RGB values, and their rules are compiled
    // only for 32-bit destinations.
    alpha,
    additive,
    alphastore,
    alphatable
};

// Carries the arguments of one draw. The entry points fill the members from clip to mode by
// position, so those must keep their order; the rest have defaults and are set by name. The clip
// is held by reference, so a request must not outlive the caller's rectangle.
struct gfx_element::draw_request
{
    rectangle const &clip;
    u32 code;
    // A colour number, wrapped to the element's colour count, except in raw mode, where it is the
    // value added to each pixel.
    u32 color;
    int flipx;
    int flipy;
    s32 x;
    s32 y;
    draw_mode mode;
    bool zoom = false;
    // Scales are 16.16 fixed point: 0x10000 is 1.0 and 0x8000 draws at half size.
    u32 scalex = 0x10000;
    u32 scaley = 0x10000;
    // Null means a draw without priority; the pointer itself chooses between the two forms of the
    // row loops.
    bitmap_ind8 *priority = nullptr;
    u32 pmask = 0;
    u32 pen = 0;               // transparent pen
    u32 mask = 0;              // transparent mask
    u8 const *table = nullptr; // mode table or alpha table
    // Source weight out of 256, used by the alpha mode. 0xff is treated as fully opaque and never
    // reaches the blend.
    u8 weight = 0;
    // Used by alphastore and alphatable. A negative value means that the alpha comes from the
    // table, one entry per pixel value; otherwise one alpha serves the whole tile.
    s32 fixed_alpha = 0;
};

namespace
{

// The clipped destination area and where in the tile it starts, in 16.16 for zoomed draws.
struct placement
{
    // All four edges are inclusive, so a row has x1 - x0 + 1 pixels.
    s32 x0, x1, y0, y1;
    s64 col, row;   // first source column and row (16.16 when zoomed)
    s64 dcol, drow; // their steps
};

// Places an unscaled tile. A false result means that nothing is visible, and the placement may
// then be unset or only describe an empty area, so it must not be used.
bool place(placement &out, rectangle const &clip, s32 x, s32 y, u32 width, u32 height, int flipx, int flipy)
{
    if (clip.max_x < clip.min_x || clip.max_y < clip.min_y)
        return false;
    s64 const right = s64(x) + width - 1;
    s64 const bottom = s64(y) + height - 1;
    // Beyond this test the hidden part is smaller than a non-empty tile, which keeps the first
    // column and row inside it.
    if (x > clip.max_x || right < clip.min_x || y > clip.max_y || bottom < clip.min_y)
        return false;
    s64 const skipx = x < clip.min_x ? s64(clip.min_x) - x : 0;
    s64 const skipy = y < clip.min_y ? s64(clip.min_y) - y : 0;
    out.x0 = std::max(x, clip.min_x);
    out.y0 = std::max(y, clip.min_y);
    out.x1 = s32(std::min<s64>(right, clip.max_x));
    out.y1 = s32(std::min<s64>(bottom, clip.max_y));
    // A mirrored tile starts at its last column less the skip. With x = -3, width 16 and a clip
    // starting at 0, skipx is 3 and the columns run from 12 down to 0 instead of from 3 up to 15.
    out.col = flipx ? s64(width) - 1 - skipx : skipx;
    out.dcol = flipx ? -1 : 1;
    out.row = flipy ? s64(height) - 1 - skipy : skipy;
    out.drow = flipy ? -1 : 1;
    // This catches a tile of zero size, which can pass the overlap test. Width 0 at x = 5 in a
    // clip from 0 to 9 gives right = 4, and then x0 = 5 lies beyond x1 = 4.
    return out.x0 <= out.x1 && out.y0 <= out.y1;
}

bool place_zoomed(placement &out, rectangle const &clip, s32 x, s32 y, u32 width, u32 height, int flipx, int flipy,
                  u32 scalex, u32 scaley)
{
    if (clip.max_x < clip.min_x || clip.max_y < clip.min_y)
        return false;
    // The drawn size is the scaled size rounded to the nearest pixel: width 16 at 0x18000 gives
    // 24. The product of two 32-bit values plus the rounding term fits in 64 bits.
    u64 const dw = (u64(scalex) * width + 0x8000) >> 16;
    u64 const dh = (u64(scaley) * height + 0x8000) >> 16;
    // A scale small enough to round to nothing draws nothing: width 8 at 0x800 gives (0x4000 +
    // 0x8000) >> 16 = 0. The test also protects the divisions below from a zero divisor.
    if (dw == 0 || dh == 0)
        return false;
    s64 const right = s64(x) + s64(dw) - 1;
    s64 const bottom = s64(y) + s64(dh) - 1;
    if (x > clip.max_x || right < clip.min_x || y > clip.max_y || bottom < clip.min_y)
        return false;
    // The skipped part is below the drawn size, so the products stay below the tile size << 16.
    s64 const dx = s64((u64(width) << 16) / dw);
    // The step comes from the rounded size, not from the scale, and is rounded down, so the last
    // sample stays inside the tile. Width 16 drawn as 24 gives a step of 43690; the last column is
    // 23 * 43690 = 1004870, which is 15 after the shift by 16.
    s64 const dy = s64((u64(height) << 16) / dh);
    // Each hidden destination pixel skips one source step. Width 8 drawn as 16 has a step of
    // 0x8000, so three hidden pixels start the row at 0x18000, which reads column 1.
    out.col = x < clip.min_x ? (s64(clip.min_x) - x) * dx : 0;
    out.row = y < clip.min_y ? (s64(clip.min_y) - y) * dy : 0;
    out.x0 = std::max(x, clip.min_x);
    out.y0 = std::max(y, clip.min_y);
    out.x1 = s32(std::min<s64>(right, clip.max_x));
    out.y1 = s32(std::min<s64>(bottom, clip.max_y));
    out.dcol = dx;
    out.drow = dy;
    if (flipx)
    {
        // Mirroring reverses the sampled positions, starting from the last one: with 16 drawn
        // pixels and a step of 0x8000 that is 15 * 0x8000 = 0x78000, column 7. Three hidden pixels
        // move the start to 0x60000, column 6. A mirrored tile therefore shows the same source
        // columns in reverse order.
        out.col = s64(dw - 1) * dx - out.col;
        out.dcol = -dx;
    }
    if (flipy)
    {
        out.row = s64(dh - 1) * dy - out.row;
        out.drow = -dy;
    }
    // No final check is needed as in place(): both drawn sizes are at least 1 here, and the
    // overlap test has passed.
    return true;
}

// Rules take the destination pixel, the priority byte (a scratch byte without priority) and
// the source pixel.
template <bool Prio, int Step, typename BitmapT, typename Rule>
void run_rows(BitmapT &dest, bitmap_ind8 *priority, placement const &at, u8 const *pixels, u32 row_stride,
              Rule const &rule)
{
    std::size_t const count = std::size_t(at.x1 - at.x0) + 1;
    s64 row = at.row;
    // The destination is always walked downwards; a vertical flip shows only in the sign of drow.
    // After the last row of a flipped tile, row may be -1, but the loop ends before it is used.
    for (s32 y = at.y0; y <= at.y1; ++y, row += at.drow)
    {
        // The tile, the destination and the priority bitmap never overlap.
        auto *__restrict const d = dest.pix(y, at.x0);
        // The null pointer is never read, since each use of p depends on the same template flag.
        u8 *__restrict const p = Prio ? priority->pix(y, at.x0) : nullptr;
        // Forwards from the first column, or backwards from it.
        u8 const *__restrict const s = pixels + std::size_t(row) * row_stride + at.col;
        u8 scratch = 0;
        // Both arms of the conditional are u8 lvalues, so the rule receives a reference to the
        // priority byte itself and can update the bitmap. The scratch byte only gives the rules
        // without priority something to bind to.
        for (std::size_t n = 0; n < count; ++n)
            rule(d[n], Prio ? p[n] : scratch, Step > 0 ? s[n] : *(s - n));
    }
}

template <bool Prio, typename BitmapT, typename Rule>
void run_frame(BitmapT &dest, bitmap_ind8 *priority, placement const &at, u8 const *pixels, u32 row_stride,
               Rule const &rule)
{
    // place() sets dcol to 1 or -1, so its sign alone says which loop to run, and the pixel loop
    // carries no direction test.
    if (at.dcol > 0)
        run_rows<Prio, 1>(dest, priority, at, pixels, row_stride, rule);
    else
        run_rows<Prio, -1>(dest, priority, at, pixels, row_stride, rule);
}

// The scaled counterpart of run_rows. The step is an arbitrary signed 16.16 value here, so both
// mirror directions share one loop and no separate template is needed.
template <bool Prio, typename BitmapT, typename Rule>
void run_zoom_frame(BitmapT &dest, bitmap_ind8 *priority, placement const &at, u8 const *pixels, u32 row_stride,
                    Rule const &rule)
{
    s32 const count = at.x1 - at.x0 + 1;
    s64 row = at.row;
    for (s32 y = at.y0; y <= at.y1; ++y, row += at.drow)
    {
        auto *const d = dest.pix(y, at.x0);
        u8 *const p = Prio ? priority->pix(y, at.x0) : nullptr;
        // Dropping the fraction selects the source row, so an enlarged tile reads the same row
        // several times: with a step of 0x8000, rows 0 and 0x8000 both read row 0.
        u8 const *const s = pixels + std::size_t(row >> 16) * row_stride;
        u8 scratch = 0;
        // The column restarts from the clipped position for each row. It may run past the tile
        // after the last pixel, but it is not used to read there.
        s64 col = at.col;
        for (s32 n = 0; n < count; ++n, col += at.dcol)
            rule(d[n], Prio ? p[n] : scratch, s[col >> 16]);
    }
}

// A skip test and a store become a rule; with priority, a pixel that is not skipped is stored
// only where its priority value is not masked, and gets 31 either way.
template <bool Prio, typename Skip, typename Put> auto priority_rule(Skip skip, Put put, u32 pmask)
{
    // Bit 31 is always masked because a drawn pixel is marked 31, so a later priority draw cannot
    // paint over it. With a pmask of 0x02, pixels of priority 1 and 31 are kept.
    u32 const mask = pmask | 0x80000000;
    // The captures are copies, because the rule is returned and outlives the parameters of this
    // function.
    return [=](auto &d, u8 &p, u8 s)
    {
        if (skip(s))
            return;
        if constexpr (Prio)
        {
            // Only the low five bits choose the mask bit, so the 0x80 mark that transtable leaves
            // on shadowed pixels does not change the result: 0x81 is tested as 1.
            if (!((mask >> (p & 31)) & 1))
                put(d, s);
            // Outside the test on purpose of the order of draws: a pixel hidden behind a masked
            // layer still claims its place, so whichever priority draw covers a pixel first also
            // blocks those after it. Writing 31 clears the 0x80 shadow mark as well.
            p = 31;
        }
        else
        {
            (void)mask;
            put(d, s);
        }
    };
}

// Per channel on masked words: no channel carries into another; bits 24-31 become 0.
inline u32 blend(u32 s, u32 d, u32 a) noexcept
{
    // The weights add up to 256, so the shift by 8 is the exact divisor and a = 0 returns the
    // colour bits of d unchanged. At a = 255 the source is still not fully opaque: 0xff over 0
    // gives 65025 >> 8 = 254.
    u32 const b = 256 - a;
    // Red and blue share one word with eight free bits above each; the largest weighted sum is
    // 0xff00ff * 256 = 0xff00ff00, which still fits in 32 bits.
    return ((((s & 0xff00ff) * a + (d & 0xff00ff) * b) >> 8) & 0xff00ff) |
           ((((s & 0x00ff00) * a + (d & 0x00ff00) * b) >> 8) & 0x00ff00);
}

// Adds each channel separately and clamps it, since a plain sum would carry into the next channel:
// 0xc0 + 0x80 is 0x140 and becomes 0xff. Bits 24 to 31 of the result are 0.
inline u32 add_saturate(u32 s, u32 d) noexcept
{
    u32 const r = std::min<u32>(((s >> 16) & 0xff) + ((d >> 16) & 0xff), 0xff);
    u32 const g = std::min<u32>(((s >> 8) & 0xff) + ((d >> 8) & 0xff), 0xff);
    u32 const b = std::min<u32>((s & 0xff) + (d & 0xff), 0xff);
    return (r << 16) | (g << 8) | b;
}

// An indexed pixel is its own position in the shadow table, so the table must reach the highest
// index present in the destination.
inline u16 shadowed(u16 d, pen_t const *shadow) noexcept
{
    return u16(shadow[d]);
}
inline u32 shadowed(u32 d, pen_t const *shadow) noexcept
{
    // Keeps the top five bits of each channel to form a 15-bit index: 0xff8040 becomes 0x7c00 |
    // 0x200 | 0x08 = 0x7e08. The table therefore needs 0x8000 entries, and the low three bits of
    // each channel do not affect the shadow.
    return shadow[((d >> 9) & 0x7c00) | ((d >> 6) & 0x03e0) | ((d >> 3) & 0x1f)];
}

} // namespace

// All operations end here. The request is taken by value because the steps below rewrite it: they
// wrap the code, drop a needless zoom and simplify the mode before placing the tile and choosing
// the loop. Returning early leaves both the destination and the priority bitmap unchanged.
template <typename BitmapT> void gfx_element::draw(BitmapT &dest, draw_request r)
{
    using pixel = typename BitmapT::pixel_t;
    constexpr bool rgb = std::is_same_v<pixel, u32>;

    // Without this test the modulo on the code below would divide by zero.
    if (m_element_count == 0)
        return;
    bool const raw = r.mode == draw_mode::transpen_raw;
    // The same protection for the modulo on the colour. Raw draws never use the colour count, so
    // they may go on when it is zero.
    if (!raw && m_color_count == 0)
        return;
    // At a scale of 1.0 the zoomed placement would step exactly one source pixel at a time, so the
    // simpler unscaled loops draw the same pixels.
    if (r.zoom && r.scalex == 0x10000 && r.scaley == 0x10000)
        r.zoom = false;
    // The wrap comes before the pen mask and pixel lookups, which both use the code as an index:
    // with 128 elements, code 130 draws element 2.
    if (r.code >= m_element_count) // a division only where one is needed
        r.code %= m_element_count;

    // Shortcuts; a mask test decodes the tile even when nothing is drawn.
    bool const masks = r.code < m_used_pens.size();
    // The pen masks are optional: when the table has no entry for this code, the mask shortcuts
    // are skipped and the rules test each pixel instead. A mask has 32 bits, hence the checks for
    // a pen below 32 before each shift by r.pen.
    switch (r.mode)
    {
    case draw_mode::opaque:
    case draw_mode::transtable:
        break;
    case draw_mode::transpen:
        // Source pixels are 8 bits wide, so a larger pen can match none of them.
        if (r.pen > 0xff)
            r.mode = draw_mode::opaque;
        else if (masks && r.pen < 32)
        {
            u32 const used = used_pens_of(r.code);
            u32 const t = 1u << r.pen;
            // With pen 0, a mask of 0x1 means that the tile is wholly transparent and nothing is
            // drawn; 0x6 has no transparent pixel and becomes opaque; 0x7 has both and keeps the
            // test per pixel.
            if (!(used & ~t))
                return;
            if (!(used & t))
                r.mode = draw_mode::opaque;
        }
        break;
    case draw_mode::transpen_raw:
    case draw_mode::additive:
        // Only the empty case is a shortcut here. Switching to opaque would be wrong for these
        // modes, since it stores palette colours instead of the raw sum or the saturated addition.
        if (masks && r.pen < 32 && !(used_pens_of(r.code) & ~(1u << r.pen)))
            return;
        break;
    case draw_mode::transmask:
        if (r.mask == 0)
            r.mode = draw_mode::opaque;
        else if (masks)
        {
            // The same three outcomes as for a single pen. With a mask of 0x3, a tile using 0x1 is
            // invisible, one using 0xc is drawn opaque, and one using 0x6 keeps the test per
            // pixel.
            u32 const used = used_pens_of(r.code);
            if (!(used & ~r.mask))
                return;
            if (!(used & r.mask))
                r.mode = draw_mode::opaque;
        }
        break;
    case draw_mode::alpha:
        if (r.weight == 0xff)
        {
            // Full weight goes through transpen because the blend would leave a trace of the
            // destination. Entering draw() again also gives the tile the transpen shortcuts.
            r.mode = draw_mode::transpen;
            return draw(dest, r);
        }
        if (masks && r.pen < 32 && !(used_pens_of(r.code) & ~(1u << r.pen)))
            return;
        break;
    case draw_mode::alphastore:
        if (r.fixed_alpha == 0xff)
        {
            r.mode = draw_mode::transpen;
            // This mode always treats pen 0 as transparent, so that pen must be set for transpen
            // to skip the same pixels.
            r.pen = 0;
            return draw(dest, r);
        }
        if (masks && !(used_pens_of(r.code) & ~1u))
            return;
        break;
    case draw_mode::alphatable:
        // A fixed alpha turns this into an ordinary alpha draw that skips pen 0. A value of 0xff
        // then passes on from alpha to transpen, so the nesting is at most two calls deep, and
        // only negative values reach the table rule below.
        if (r.fixed_alpha >= 0)
        {
            r.mode = draw_mode::alpha;
            r.pen = 0;
            r.weight = u8(r.fixed_alpha);
            return draw(dest, r);
        }
        if (masks && !(used_pens_of(r.code) & ~1u))
            return;
        break;
    }

    // Left unset until one of the place functions returns true; nothing below reads it otherwise.
    placement at;
    if (r.zoom ? !place_zoomed(at, r.clip, r.x, r.y, m_draw_width, m_draw_height, r.flipx, r.flipy, r.scalex, r.scaley)
               : !place(at, r.clip, r.x, r.y, m_draw_width, m_draw_height, r.flipx, r.flipy))
        return;
    // The visible area is never larger than the clip, so a clip inside both bitmaps satisfies
    // these checks. They are absent under NDEBUG, and the row loops do not test bounds.
    assert(dest.area_in_memory(rectangle(at.x0, at.x1, at.y0, at.y1)));
    assert(!r.priority || r.priority->area_in_memory(rectangle(at.x0, at.x1, at.y0, at.y1)));
    u8 const *const pixels = pixel_data(r.code);

    // A first pen of 0x100, a stride of 16 and colour 3 give 0x130; with 32 colours, colour 35
    // wraps to 3 and gives the same base.
    u32 const color_base =
        raw ? 0 : m_first_pen + u32(m_color_stride) * (r.color < m_color_count ? r.color : r.color % m_color_count);
    pen_t const *pens = nullptr;
    // Only a 32-bit destination needs palette entries. Indexed draws store pen numbers, and raw
    // draws store the sum itself, so they work without a palette here.
    if (rgb && !raw)
    {
        assert(m_owner_palette);
        pens = m_owner_palette->pens() + color_base;
    }

    // Turns the run-time choices of zoom and priority into one of four compiled loops. The
    // argument is a factory, not a finished rule: it is called with true_type or false_type so
    // that each loop gets a rule built for its own priority form.
    auto frame = [&](auto const &rule)
    {
        if (r.zoom)
            r.priority ? run_zoom_frame<true>(dest, r.priority, at, pixels, m_row_stride, rule(std::true_type()))
                       : run_zoom_frame<false>(dest, r.priority, at, pixels, m_row_stride, rule(std::false_type()));
        else
            r.priority ? run_frame<true>(dest, r.priority, at, pixels, m_row_stride, rule(std::true_type()))
                       : run_frame<false>(dest, r.priority, at, pixels, m_row_stride, rule(std::false_type()));
    };
    // Builds the usual rule from a skip test and a store. The transtable mode calls frame
    // directly, because its shadow pixels treat the priority byte differently.
    auto with = [&](auto skip, auto put)
    { frame([&](auto prio) { return priority_rule<decltype(prio)::value>(skip, put, r.pmask); }); };
    // The skip test of the opaque mode: all source values are drawn, pen 0 included.
    auto never = [](u8) { return false; };
    // The two destination types apply the colour base in different places. An RGB draw finds it
    // already included in pens, so adding it again would read the wrong entries; an indexed draw
    // adds it to the pixel value.
    auto put_color = [color_base, pens](pixel &d, u8 s)
    {
        if constexpr (rgb)
        {
            (void)color_base; // each form uses one of the two
            d = pens[s];
        }
        else
        {
            (void)pens;
            d = pixel(color_base + s);
        }
    };

    // This works on the mode left by the shortcuts, so a request that started as transpen or
    // transmask may arrive here as opaque.
    switch (r.mode)
    {
    case draw_mode::opaque:
        with(never, put_color);
        break;
    case draw_mode::transpen:
        // The full pen value is compared, so pens from 32 to 255, which the mask shortcuts leave
        // out, are still transparent here.
        with([pen = r.pen](u8 s) { return s == pen; }, put_color);
        break;
    case draw_mode::transpen_raw:
        // The colour is used as given, without wrapping. The cast keeps the low 16 bits of the sum
        // for an indexed destination.
        with([pen = r.pen](u8 s) { return s == pen; }, [color = r.color](pixel &d, u8 s) { d = pixel(color + s); });
        break;
    case draw_mode::transmask:
        // Only the low five bits of a pixel choose its mask bit, so values 32 apart are treated
        // alike: 33 follows bit 1.
        with([mask = r.mask](u8 s) { return ((mask >> (s & 31)) & 1) != 0; }, put_color);
        break;
    case draw_mode::transtable:
    {
        assert(m_owner_palette && m_owner_palette->shadow_table());
        pen_t const *const shadow = m_owner_palette->shadow_table();
        // The table is indexed with the raw 8-bit pixel, so it needs an entry for each value that
        // the tile contains.
        u8 const *const table = r.table;
        // This rule bypasses priority_rule, so it has to force bit 31 into the mask itself.
        u32 const mask = r.pmask | 0x80000000;
        frame(
            [&](auto prio)
            {
                return [=](pixel &d, u8 &p, u8 s)
                {
                    u8 const t = table[s];
                    // A skipped pixel leaves the priority byte alone too, so later draws still
                    // find that place free.
                    if (t == PEN_SKIP)
                        return;
                    if constexpr (decltype(prio)::value)
                    {
                        bool const open = !((mask >> (p & 31)) & 1);
                        if (t == PEN_SOURCE)
                        {
                            // A source pixel behaves as in priority_rule: it is stored only where
                            // the mask allows, but takes priority 31 either way.
                            if (open)
                                put_color(d, s);
                            p = 31;
                        }
                        else if (open && !(p & 0x80))
                        {
                            // Any table value other than skip and source is a shadow. The 0x80
                            // mark makes a shadow apply only once per pixel: priority 2 becomes
                            // 0x82, a second shadow is refused, and a later source pixel is still
                            // tested as priority 2.
                            d = shadowed(d, shadow);
                            p |= 0x80;
                        }
                    }
                    else
                    {
                        (void)mask;
                        // There is no priority byte to hold the mark here, so shadows that overlap
                        // are applied again each time.
                        if (t == PEN_SOURCE)
                            put_color(d, s);
                        else
                            d = shadowed(d, shadow);
                    }
                };
            });
        break;
    }
    case draw_mode::alpha:
        // In the 16-bit instantiation this body is discarded and the case does nothing; the public
        // alpha operations take only 32-bit destinations. The weight is below 0xff here.
        if constexpr (rgb)
            with([pen = r.pen](u8 s) { return s == pen; },
                 [pens, a = r.weight](u32 &d, u8 s) { d = blend(pens[s], d, a); });
        break;
    case draw_mode::additive:
        // Pixels of the transparent pen add nothing and leave their priority byte as it was; the
        // others saturate per channel.
        if constexpr (rgb)
            with([pen = r.pen](u8 s) { return s == pen; }, [pens](u32 &d, u8 s) { d = add_saturate(pens[s], d); });
        break;
    case draw_mode::alphastore:
        if constexpr (rgb)
        {
            auto skip0 = [](u8 s) { return s == 0; };
            // The destination is replaced, not blended: the colour goes into the low 24 bits and
            // the alpha into the top byte. A table value of 0x40 with the colour 0x123456 stores
            // 0x40123456.
            if (r.fixed_alpha < 0)
                with(skip0, [pens, table = r.table](u32 &d, u8 s) { d = (pens[s] & 0xffffff) | u32(table[s]) << 24; });
            else
                with(skip0,
                     [pens, a = u32(r.fixed_alpha & 0xff) << 24](u32 &d, u8 s) { d = (pens[s] & 0xffffff) | a; });
        }
        break;
    case draw_mode::alphatable:
        if constexpr (rgb)
            with([](u8 s) { return s == 0; },
                 [pens, table = r.table](u32 &d, u8 s) { d = blend(pens[s], d, table[s]); });
        break;
    }
}

// The operations: each fills a request for the one drawing routine.
void gfx_element::opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty)
{
    // The members that are not named here keep their defaults, so the draw is unscaled and has no
    // priority bitmap.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    draw(dest, q);
}

void gfx_element::opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    draw(dest, q);
}

void gfx_element::zoom_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, u32 scalex, u32 scaley)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    // The flag is needed as well as the scales, since draw() ignores them while zoom is false.
    // Setting it with both scales at 0x10000 still ends in the unscaled path.
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    draw(dest, q);
}

void gfx_element::zoom_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, u32 scalex, u32 scaley)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    draw(dest, q);
}

void gfx_element::transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    // A pen above 0xff is a valid way to ask for no transparency at all.
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::zoom_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::zoom_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.pen = transpen;
    draw(dest, q);
}

// Writes the sum of colour and pixel, so the caller supplies the complete base value and no
// palette colour is looked up.
void gfx_element::transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                               s32 destx, s32 desty, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                               s32 destx, s32 desty, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::zoom_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                    int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::zoom_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                    int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                            s32 destx, s32 desty, u32 transmask)
{
    // The parameter hides the member function of the same name inside this body, so it is the mask
    // value that is stored in the request.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                            s32 destx, s32 desty, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::zoom_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                 int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::zoom_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                 int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.mask = transmask;
    draw(dest, q);
}

// The table is used during the call and not kept. Besides it, the element's palette must have a
// shadow table, even when no pixel of the tile is a shadow.
void gfx_element::transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::zoom_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                  int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::zoom_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                  int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.table = pentable;
    draw(dest, q);
}

// The weight is the share of the source out of 256: 0x80 mixes both halves equally, and 0xff takes
// the transpen path.
void gfx_element::alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                        s32 destx, s32 desty, u32 transpen, u8 alpha)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alpha};
    q.pen = transpen;
    q.weight = alpha;
    draw(dest, q);
}

void gfx_element::zoom_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen, u8 alpha)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alpha};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.pen = transpen;
    q.weight = alpha;
    draw(dest, q);
}

void gfx_element::prio_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    // Storing the address is what selects the priority loops. The bitmap must cover the visible
    // area just as the destination does, and it is both read and written.
    q.priority = &priority;
    q.pmask = pmask;
    draw(dest, q);
}

void gfx_element::prio_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    q.priority = &priority;
    q.pmask = pmask;
    draw(dest, q);
}

void gfx_element::prio_zoom_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                   int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                   u32 pmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    draw(dest, q);
}

void gfx_element::prio_zoom_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                   int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                   u32 pmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::opaque};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    draw(dest, q);
}

void gfx_element::prio_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    // Pixels of the transparent pen leave the priority bitmap unchanged, so a tile only claims the
    // places where it has visible pixels.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_zoom_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                     int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                     u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_zoom_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                     int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                     u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                    int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    // Raw mode changes only the stored value; the priority test and the mark of 31 are the same as
    // for the palette draws.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                    int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_zoom_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                         int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                         u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_zoom_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                         int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                         u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transpen_raw};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                 int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transmask)
{
    // Two different masks meet here: transmask is tested against the source pixel, pmask against
    // the priority byte of the destination.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.priority = &priority;
    q.pmask = pmask;
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::prio_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                 int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.priority = &priority;
    q.pmask = pmask;
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::prio_zoom_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                      int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                      u32 pmask, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::prio_zoom_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                      int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                      u32 pmask, u32 transmask)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transmask};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.mask = transmask;
    draw(dest, q);
}

void gfx_element::prio_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                  int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u8 const *pentable)
{
    // The priority form is the one that keeps overlapping shadows from darkening a pixel twice,
    // through the mark in the priority byte.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.priority = &priority;
    q.pmask = pmask;
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::prio_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                  int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.priority = &priority;
    q.pmask = pmask;
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::prio_zoom_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                       int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                       u32 pmask, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.table = pentable;
    draw(dest, q);
}

void gfx_element::prio_zoom_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                       int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                       u32 pmask, u8 const *pentable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::transtable};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.table = pentable;
    draw(dest, q);
}

// The blend reads what the destination holds at that moment, and the first draw to cover a pixel
// blocks later priority draws, so layers meant to show through must be drawn beforehand.
void gfx_element::prio_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen, u8 alpha)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alpha};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    q.weight = alpha;
    draw(dest, q);
}

void gfx_element::prio_zoom_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                  int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                  u32 pmask, u32 transpen, u8 alpha)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alpha};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    q.weight = alpha;
    draw(dest, q);
}

void gfx_element::prio_transpen_additive(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                         int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask,
                                         u32 transpen)
{
    // Unlike transpen, this mode has no opaque shortcut, and a pen above 0xff makes every pixel of
    // the tile additive.
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::additive};
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::prio_zoom_transpen_additive(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color,
                                              int flipx, int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley,
                                              bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::additive};
    q.zoom = true;
    q.scalex = scalex;
    q.scaley = scaley;
    q.priority = &priority;
    q.pmask = pmask;
    q.pen = transpen;
    draw(dest, q);
}

void gfx_element::alphastore(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, int fixalpha, u8 const *alphatable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alphastore};
    // A negative fixalpha selects the table, which must then be valid; with zero or more the table
    // is never read.
    q.fixed_alpha = fixalpha;
    q.table = alphatable;
    draw(dest, q);
}

void gfx_element::alphatable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, int fixalpha, u8 const *alphatable)
{
    draw_request q{cliprect, code, color, flipx, flipy, destx, desty, draw_mode::alphatable};
    // The alpha is a blend weight here, whereas alphastore writes it into the pixel. Of a value
    // that is not negative, draw() keeps the low eight bits.
    q.fixed_alpha = fixalpha;
    q.table = alphatable;
    draw(dest, q);
}
