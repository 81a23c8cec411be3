// Whole-bitmap copies: placement and clipping once per call, then rows walked forwards or
// mirrored, four pixels at a time and a tail, through a pixel rule that the compiler inlines.
#include "drawgfx.h"
#include "drawgfx_pixel.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace
{

using namespace drawgfx_pixel;

// One row of n pixels; the source steps by Step (1, or -1 when mirrored).
template <int Step, typename Op, typename P> inline void copy_row(P *d, P const *s, u8 *p, s32 n, Op const &op) noexcept
{
    // Only an unmirrored row under a plain opaque rule can move as one block. Other rules have to
    // see each pixel, and a mirrored row reads the source backwards.
    if constexpr (Step == 1 && is_plain_opaque<Op>)
    {
        // Without overlap a block copy gives the same result as the pixel walk.
        auto const da = reinterpret_cast<std::uintptr_t>(d);
        auto const sa = reinterpret_cast<std::uintptr_t>(s);
        std::size_t const bytes = std::size_t(n) * sizeof(P);
        // The byte ranges are half-open, so rows that merely touch count as separate: 8 bytes at
        // 100 and a source at 108 give 108 <= 108 and take the block copy. Overlapping rows fall
        // through to the ascending walk, where a source pixel that was already overwritten is read
        // with its new value; memcpy has no defined result for that case.
        if (da + bytes <= sa || sa + bytes <= da)
        {
            std::memcpy(d, s, bytes);
            return;
        }
    }
    s32 i = 0;
    // Comparing n - i with 4, instead of i + 4 with n, cannot overflow for a large n. With n = 10
    // the blocks start at 0 and 4, and the tail loop takes pixels 8 and 9.
    for (; n - i >= 4; i += 4)
    {
        // Decided at compile time. Without priority p is null, so no offset is computed from it
        // and the rule simply receives nullptr.
        if constexpr (Op::uses_priority)
        {
            op(d[i + 0], s[(i + 0) * Step], p + i + 0);
            op(d[i + 1], s[(i + 1) * Step], p + i + 1);
            op(d[i + 2], s[(i + 2) * Step], p + i + 2);
            op(d[i + 3], s[(i + 3) * Step], p + i + 3);
        }
        else
        {
            op(d[i + 0], s[(i + 0) * Step], nullptr);
            op(d[i + 1], s[(i + 1) * Step], nullptr);
            op(d[i + 2], s[(i + 2) * Step], nullptr);
            op(d[i + 3], s[(i + 3) * Step], nullptr);
        }
    }
    for (; i < n; ++i)
    {
        if constexpr (Op::uses_priority)
            op(d[i], s[i * Step], p + i);
        else
            op(d[i], s[i * Step], nullptr);
    }
}

// Walks the destination rows downwards while srcy moves by srcystep, so a vertical flip costs one
// signed addition per row and needs no template of its own. In both directions srcx is the source
// column that lands on x0, the leftmost destination pixel.
template <int Step, typename BitmapT, typename Op>
inline void copy_rows(BitmapT &dest, BitmapT const &src, bitmap_ind8 *priority, s32 x0, s32 y0, s32 y1, s32 srcx,
                      s32 srcy, s32 srcystep, s32 n, Op const &op) noexcept
{
    for (s32 y = y0; y <= y1; ++y, srcy += srcystep)
    {
        // The priority bitmap is dereferenced only for an Op that uses it, because the plain
        // copies pass a null pointer down to here.
        u8 *const p = Op::uses_priority ? priority->pix(y, x0) : nullptr;
        copy_row<Step>(dest.pix(y, x0), src.pix(srcy, srcx), p, n, op);
    }
}

template <typename BitmapT, typename Op>
void copy_core(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty, rectangle const &cliprect,
               bitmap_ind8 *priority, Op const &op) noexcept
{
    // Rectangle edges are inclusive: a clip with min_x 5 and max_x 5 is one pixel wide, and only a
    // max below its min is empty.
    if (cliprect.max_x < cliprect.min_x || cliprect.max_y < cliprect.min_y)
        return;
    s32 const width = src.width();
    s32 const height = src.height();
    if (width <= 0 || height <= 0)
        return;

    // 64 bits: positions near the ends of the 32-bit range place nothing instead of wrapping
    s64 const right = s64(destx) + width - 1;
    s64 const bottom = s64(desty) + height - 1;
    // Once this test is passed at least one pixel is visible in each direction. The code below
    // relies on that for n >= 1, for y0 <= y1 and for skips smaller than the source size.
    if (right < cliprect.min_x || destx > cliprect.max_x || bottom < cliprect.min_y || desty > cliprect.max_y)
        return;

    // The skip is the number of source columns hidden left of the clip. With destx = -5, width 16
    // and a clip from 0 to 9, right is 10, skipx is 5, x0 is 0, x1 is 9 and n is 10.
    s32 const skipx = destx < cliprect.min_x ? s32(s64(cliprect.min_x) - destx) : 0;
    s32 const skipy = desty < cliprect.min_y ? s32(s64(cliprect.min_y) - desty) : 0;
    s32 const x0 = destx < cliprect.min_x ? cliprect.min_x : destx;
    s32 const y0 = desty < cliprect.min_y ? cliprect.min_y : desty;
    // The 64-bit edge is narrowed only when it lies below a 32-bit clip edge, so the cast loses
    // nothing.
    s32 const x1 = right < cliprect.max_x ? s32(right) : cliprect.max_x;
    s32 const y1 = bottom < cliprect.max_y ? s32(bottom) : cliprect.max_y;
    s32 const n = x1 - x0 + 1;

    // the caller keeps the clip inside the destination and priority bitmaps
    assert(dest.area_in_memory(rectangle(x0, x1, y0, y1)));
    // Assertions vanish under NDEBUG, so meeting this condition stays the caller's duty; the row
    // walk makes no bounds test of its own.
    assert(!Op::uses_priority || (priority != nullptr && priority->area_in_memory(rectangle(x0, x1, y0, y1))));

    // A mirrored copy starts at the far edge, moved inwards by the skip. Width 16 and skipx 5 give
    // srcx 10 and, for n = 10, columns 10 down to 1; the unmirrored copy reads columns 5 to 14.
    s32 const srcx = flipx ? width - 1 - skipx : skipx;
    s32 const srcy = flipy ? height - 1 - skipy : skipy;
    s32 const srcystep = flipy ? -1 : 1;
    // The horizontal direction becomes a template argument once per call, which keeps a flip test
    // out of the pixel loops.
    if (flipx)
        copy_rows<-1>(dest, src, priority, x0, y0, y1, srcx, srcy, srcystep, n, op);
    else
        copy_rows<1>(dest, src, priority, x0, y0, y1, srcx, srcy, srcystep, n, op);
}

// The bitmap argument only selects the overload. A 16-bit pixel cannot equal a pen above 0xffff,
// so with such a pen nothing is transparent and the callers switch to the opaque copy.
constexpr bool pen_in_range(bitmap_ind16 const &, u32 pen) noexcept
{
    return pen <= 0xffff;
}
// A 32-bit pixel can hold any value, so 0xffffffff is set aside to mean that there is no
// transparent pen. Source pixels with that value are then copied like the rest.
constexpr bool pen_in_range(bitmap_rgb32 const &, u32 pen) noexcept
{
    return pen != 0xffffffff;
}
// Recognises the pair for which the callers leave the priority bitmap alone and use the form
// without priority.
constexpr bool primask_untouched(u8 pcode, u8 pmask) noexcept
{
    return pcode == 0 && pmask == 0xff;
}

template <typename BitmapT>
void copy_opaque(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty,
                 rectangle const &cliprect)
{
    // The null priority is acceptable only because this Op does not use priority; an Op that does
    // would fail the assertion in copy_core.
    copy_core(dest, src, flipx, flipy, destx, desty, cliprect, nullptr, op_plain<rule_opaque>{});
}

template <typename BitmapT>
void copy_trans(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty,
                rectangle const &cliprect, u32 transpen)
{
    if (!pen_in_range(dest, transpen))
        copy_opaque(dest, src, flipx, flipy, destx, desty, cliprect);
    else
        copy_core(dest, src, flipx, flipy, destx, desty, cliprect, nullptr, op_plain<rule_pen>{{transpen}});
}

template <typename BitmapT>
void prio_copy(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty, rectangle const &cliprect,
               bitmap_ind8 &priority, u32 pmask)
{
    // Bit 31 is added whatever the caller passes, so a pmask of 0x02 reaches the rule as
    // 0x80000002.
    copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority,
              op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

template <typename BitmapT>
void prio_copy_trans(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty,
                     rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    if (!pen_in_range(dest, transpen))
        prio_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pmask);
    else
        copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority,
                  op_prio<rule_pen>{{transpen}, pmask | 0x80000000u});
}

template <typename BitmapT>
void primask_copy(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty,
                  rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    if (primask_untouched(pcode, pmask))
        copy_opaque(dest, src, flipx, flipy, destx, desty, cliprect);
    else
        copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority,
                  op_primask<rule_opaque>{{}, pcode, pmask});
}

template <typename BitmapT>
void primask_copy_trans(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty,
                        rectangle const &cliprect, u32 transpen, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // The order lets the two shortcuts combine. An out-of-range pen is dropped first, and
    // primask_copy then makes the priority test itself, so such a pen with pcode 0 and pmask 0xff
    // ends in copy_opaque.
    if (!pen_in_range(dest, transpen))
        primask_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pcode, pmask);
    else if (primask_untouched(pcode, pmask))
        copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, transpen);
    else
        copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority,
                  op_primask<rule_pen>{{transpen}, pcode, pmask});
}

} // namespace

void copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                rectangle const &cliprect)
{
    copy_opaque(dest, src, flipx, flipy, destx, desty, cliprect);
}

void copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                rectangle const &cliprect)
{
    copy_opaque(dest, src, flipx, flipy, destx, desty, cliprect);
}

void copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                      rectangle const &cliprect, u32 transpen)
{
    copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, transpen);
}

void copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                      rectangle const &cliprect, u32 transpen)
{
    copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, transpen);
}

void copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect)
{
    copy_core(dest, src, flipx, flipy, destx, desty, cliprect, nullptr, op_plain<rule_alpha>{});
}

void prio_copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                     rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask)
{
    prio_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pmask);
}

void prio_copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                     rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask)
{
    prio_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pmask);
}

// pmask and transpen are neighbours of the same type, so exchanging them at a call compiles
// without complaint.
void prio_copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    prio_copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, priority, pmask, transpen);
}

void prio_copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    prio_copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, priority, pmask, transpen);
}

// There is no pen argument and therefore no opaque shortcut; the alpha rule runs for each visible
// pixel, with bit 31 forced into the mask as in the other prio_ copies.
void prio_copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                                rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask)
{
    copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority, op_prio<rule_alpha>{{}, pmask | 0x80000000u});
}

void primask_copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                        rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    primask_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pcode, pmask);
}

void primask_copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                        rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    primask_copy(dest, src, flipx, flipy, destx, desty, cliprect, priority, pcode, pmask);
}

// transpen stands before priority here, whereas prio_copybitmap_trans takes it last.
void primask_copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                              rectangle const &cliprect, u32 transpen, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    primask_copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, transpen, priority, pcode, pmask);
}

void primask_copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                              rectangle const &cliprect, u32 transpen, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    primask_copy_trans(dest, src, flipx, flipy, destx, desty, cliprect, transpen, priority, pcode, pmask);
}

void primask_copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx,
                                   s32 desty, rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    if (primask_untouched(pcode, pmask))
        copybitmap_transalpha(dest, src, flipx, flipy, destx, desty, cliprect);
    else
        copy_core(dest, src, flipx, flipy, destx, desty, cliprect, &priority, op_primask<rule_alpha>{{}, pcode, pmask});
}
