// Rotated and zoomed copies: one stepping walk in wrapping 32-bit arithmetic, with the pixel
// operation inlined; zoom without rotation looks each source row up once.
#include "drawgfx.h"
#include "drawgfx_pixel.h"

#include <cassert>

namespace
{

using namespace drawgfx_pixel;

// An operation that does not use priority is handed a literal null pointer, whatever p holds, so p
// only matters when Op::uses_priority is set. The choice is made at compile time and costs nothing
// per pixel.
template <typename Op, typename Pixel> inline void roz_pixel(Op const &op, Pixel &d, Pixel s, u8 *p) noexcept
{
    if constexpr (Op::uses_priority)
        op(d, s, p);
    else
        op(d, s, nullptr);
}

// Shared body of the public roz copies in this unit. Positions are 16.16 fixed point: the high
// half selects the source pixel, the low half is the fraction. incxx and incxy move the source x
// and y for one destination column; incyx and incyy move them for one destination row. src and
// dest share one bitmap type, so pixels pass to the operation unconverted.
template <typename BitmapT, typename Op>
void copyrozbitmap_core(BitmapT &dest, rectangle const &cliprect, BitmapT const &src, s32 startx, s32 starty, s32 incxx,
                        s32 incxy, s32 incyx, s32 incyy, bool wraparound, bitmap_ind8 *priority, Op const &op) noexcept
{
    // An empty clip has to leave here, because the row pointers and the pixel count below assume
    // at least one column.
    if (cliprect.min_x > cliprect.max_x || cliprect.min_y > cliprect.max_y)
        return;
    // the masks and the shifts need 1 to 32767 pixels on each axis
    s32 const width = src.width(), height = src.height();
    // 32767 << 16 is 0x7fff0000, so the limits computed below fit in 32 bits and a small negative
    // position, read as unsigned, lies above them.
    if (width <= 0 || height <= 0 || width >= 32768 || height >= 32768)
        return;

    // the caller keeps the clip inside the destination and priority bitmaps
    assert(dest.area_in_memory(cliprect));
    // priority may be null only for operations that never look at it.
    assert(!Op::uses_priority || (priority != nullptr && priority->area_in_memory(cliprect)));

    // A limit is the first position past the source edge: a width of 256 gives 0x01000000, and the
    // wrapping mask is then 0x00ffffff.
    u32 const xlimit = u32(width) << 16, ylimit = u32(height) << 16;
    // A masked value cannot exceed its mask, so with wraparound a position stays below the limit
    // for any permitted size. The mask equals a true remainder only when the size is a power of
    // two. Without wraparound the all-ones mask changes nothing, and the limit tests in the loops
    // reject outside positions instead.
    u32 const xmask = wraparound ? xlimit - 1 : ~u32(0);
    u32 const ymask = wraparound ? ylimit - 1 : ~u32(0);
    // Unsigned steps make overflow well defined and still move backwards: -0x10000 becomes
    // 0xffff0000, and adding it takes one source pixel off the position.
    u32 const pdx = u32(incxx), pdy = u32(incxy), rdx = u32(incyx), rdy = u32(incyy);

    // the start belongs to destination (0, 0): move it to the clip's corner
    u32 rowx = u32(startx) + u32(cliprect.min_x) * pdx + u32(cliprect.min_y) * rdx;
    // For example, min_x 10 with incxx 0x8000 adds 0x50000 to rowx, so the clip's first column
    // starts five source pixels further on.
    u32 rowy = u32(starty) + u32(cliprect.min_x) * pdy + u32(cliprect.min_y) * rdy;
    // The loops rely on positions being masked before their first use, since with wraparound they
    // index the source without a limit test.
    rowx &= xmask;
    rowy &= ymask;
    s32 const count = cliprect.max_x - cliprect.min_x + 1;

    for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
    {
        // Both pointers start at the clip's left column, so k runs from 0 to count - 1 in either
        // bitmap.
        auto *const d = dest.pix(y, cliprect.min_x);
        u8 *const p = Op::uses_priority ? priority->pix(y, cliprect.min_x) : nullptr;
        u32 cx = rowx, cy = rowy;

        // A zero pdy keeps cy constant along the row, which is what allows a single row lookup. A
        // zero rdx means that successive rows also start at the same source x.
        if (pdy == 0 && rdx == 0)
        {
            // zoom only: one source row for the whole destination row
            if (wraparound || cy < ylimit)
            {
                // cy is below ylimit at this point, by the mask or by the test above, so the row
                // number lies within the source.
                auto const *const srow = src.pix(s32(cy >> 16));
                auto const one = [&](s32 k)
                {
                    // One unsigned comparison rejects both sides: a position left of the source
                    // has wrapped to a huge value and fails in the same way as one past the right
                    // edge. Rejected pixels leave the destination as it was.
                    if (wraparound || cx < xlimit)
                        roz_pixel(op, d[k], srow[cx >> 16], p ? p + k : nullptr);
                    // The step is outside the test, because skipped pixels must advance the
                    // position too, or a row that begins outside the source would never enter it.
                    cx = (cx + pdx) & xmask;
                };
                s32 i = 0;
                // Four pixels per turn, the rest below: a count of 10 gives two groups and a tail
                // of 2. The calls must stay in ascending order, because cx is carried from one to
                // the next.
                for (; count - i >= 4; i += 4)
                {
                    one(i);
                    one(i + 1);
                    one(i + 2);
                    one(i + 3);
                }
                for (; i < count; ++i)
                    one(i);
            }
        }
        else
        {
            // With rotation or shear the source row can change from pixel to pixel, so the source
            // address is looked up for each drawn pixel and both coordinates are checked.
            auto const one = [&](s32 k)
            {
                // Both limits must hold before src.pix is evaluated; otherwise the address would
                // lie outside the source.
                if (wraparound || (cx < xlimit && cy < ylimit))
                    roz_pixel(op, d[k], *src.pix(s32(cy >> 16), s32(cx >> 16)), p ? p + k : nullptr);
                // Both coordinates move together, drawn or not, to keep the walk on its line
                // through the source.
                cx = (cx + pdx) & xmask;
                cy = (cy + pdy) & ymask;
            };
            s32 i = 0;
            for (; count - i >= 4; i += 4)
            {
                one(i);
                one(i + 1);
                one(i + 2);
                one(i + 3);
            }
            for (; i < count; ++i)
                one(i);
        }
        // The next row starts from the saved row start and not from where cx and cy ended, so the
        // clip's width does not influence it.
        rowx = (rowx + rdx) & xmask;
        rowy = (rowy + rdy) & ymask;
    }
}

} // namespace

void copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                   s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound)
{
    // The null priority goes with an operation that does not use it.
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                       op_plain<rule_opaque>{});
}

void copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                         s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen)
{
    // The outer braces build the operation and the inner ones its rule, which carries transpen.
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                       op_plain<rule_pen>{{transpen}});
}

void prio_copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                        s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, bitmap_ind8 &priority, u32 pmask)
{
    // Bit 31 is set whatever the caller passes: a pmask of 0x00000002 reaches the operation as
    // 0x80000002.
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                       op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void prio_copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                              s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                              bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    // Combines the pen rule with the forced bit 31 of the mask.
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                       op_prio<rule_pen>{{transpen}, pmask | 0x80000000u});
}

void primask_copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                           s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                           bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // This pair of values takes the plain path, which receives no priority bitmap at all. On this
    // path priority is neither read nor written, and the core's check that it covers the clip does
    // not apply.
    if (pcode == 0 && pmask == 0xff)
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                           op_plain<rule_opaque>{});
    else
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                           op_primask<rule_opaque>{{}, pcode, pmask});
}

void primask_copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                                 s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen,
                                 bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // Same shortcut as the opaque form, with the pen rule kept on both paths so that transpen acts
    // alike.
    if (pcode == 0 && pmask == 0xff)
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                           op_plain<rule_pen>{{transpen}});
    else
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                           op_primask<rule_pen>{{transpen}, pcode, pmask});
}

// The 32-bit overloads differ from the 16-bit ones only in the bitmap type, from which the core is
// instantiated; a change to one set usually belongs in the other.
void copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                   s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound)
{
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                       op_plain<rule_opaque>{});
}

void copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                         s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen)
{
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                       op_plain<rule_pen>{{transpen}});
}

void prio_copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                        s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, bitmap_ind8 &priority, u32 pmask)
{
    // The forced bit 31 must match the 16-bit overload, or the same pmask would behave differently
    // by bitmap depth.
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                       op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void prio_copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                              s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                              bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                       op_prio<rule_pen>{{transpen}, pmask | 0x80000000u});
}

void primask_copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                           s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                           bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    if (pcode == 0 && pmask == 0xff)
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                           op_plain<rule_opaque>{});
    else
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                           op_primask<rule_opaque>{{}, pcode, pmask});
}

void primask_copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                                 s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen,
                                 bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // The test comes before the core is entered, so the choice costs one comparison per copy and
    // not one per pixel.
    if (pcode == 0 && pmask == 0xff)
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, nullptr,
                           op_plain<rule_pen>{{transpen}});
    else
        copyrozbitmap_core(dest, cliprect, src, startx, starty, incxx, incxy, incyx, incyy, wraparound, &priority,
                           op_primask<rule_pen>{{transpen}, pcode, pmask});
}
