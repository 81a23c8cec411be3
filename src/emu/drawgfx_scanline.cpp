// Scanlines: one run of pixels from a buffer, raw or through a pen table, in groups of four.
#include "drawgfx.h"
#include "drawgfx_pixel.h"

#include <cassert>

namespace
{

using namespace drawgfx_pixel;

// The stored value of one source element: the table entry, or the element itself, narrowed to
// the destination's pixel type (16 bits keep the low half; 32 bits zero-extend).
template <typename Pixel, typename Source> struct through_table
{
    // Borrowed for the length of the run and indexed without a bounds check: it needs an entry for
    // the largest element in the source, so up to 256 entries for 8-bit sources and up to 65536
    // for 16-bit ones.
    pen_t const *table;
    Pixel operator()(Source e) const noexcept { return Pixel(table[e]); }
};
// Has the same call form as through_table, so scanline_run is compiled once for either and the
// choice between them is made per run, not per pixel.
template <typename Pixel, typename Source> struct raw_value
{
    Pixel operator()(Source e) const noexcept { return Pixel(e); }
};

// Writes length pixels to the right from (destx, desty). The source is read from its element 0
// whatever destx is, so a caller that trims the left end has to advance src itself. length must be
// at least 1, which scanline ensures.
template <typename BitmapT, typename Source, typename Value, typename Op>
inline void scanline_run(BitmapT &bitmap, s32 destx, s32 desty, s32 length, Source const *src, bitmap_ind8 *priority,
                         Value const &value, Op const &op) noexcept
{
    // no clipping: the caller keeps the run inside the bitmaps
    assert(bitmap.area_in_memory(rectangle(destx, destx + length - 1, desty, desty)));
    // priority is dereferenced without a null test, so an operation that uses priority must come
    // with a bitmap. It has to cover the same run as the destination.
    assert(!Op::uses_priority || priority->area_in_memory(rectangle(destx, destx + length - 1, desty, desty)));
    // One index serves three arrays: element k of the source goes to column destx + k, with the
    // priority byte of that same column.
    auto *const d = bitmap.pix(desty, destx);
    u8 *const p = Op::uses_priority ? priority->pix(desty, destx) : nullptr;
    s32 i = 0;
    // The conversion comes first, so the operation sees the value that would be stored, already
    // looked up and narrowed, and not the raw source element.
    auto const one = [&](s32 k)
    {
        // The branch is settled at compile time and avoids computing p + k when p is null, since
        // offsetting a null pointer is undefined.
        if constexpr (Op::uses_priority)
            op(d[k], value(src[k]), p + k);
        else
            op(d[k], value(src[k]), nullptr);
    };
    // A length of 7 gives one group of four and a tail of three. Comparing length - i, and not i +
    // 4 with length, cannot overflow near the largest length.
    for (; length - i >= 4; i += 4)
    {
        one(i);
        one(i + 1);
        one(i + 2);
        one(i + 3);
    }
    // Handles the zero to three pixels left over, and runs shorter than four entirely.
    for (; i < length; ++i)
        one(i);
}

// Common entry of the public functions below: it drops empty runs, then turns the optional table
// into a type, so that the pixel loop holds no test for it.
template <typename BitmapT, typename Source, typename Op>
void scanline(BitmapT &bitmap, s32 destx, s32 desty, s32 length, Source const *src, pen_t const *paldata,
              bitmap_ind8 *priority, Op const &op) noexcept
{
    // Has to come before the run is described as a rectangle: a length of 0 would put its right
    // edge at destx - 1.
    if (length <= 0)
        return;
    using pixel_t = typename BitmapT::pixel_t;
    // A null paldata means that the source elements are stored as they are, without a lookup.
    if (paldata != nullptr)
        scanline_run(bitmap, destx, desty, length, src, priority, through_table<pixel_t, Source>{paldata}, op);
    else
        scanline_run(bitmap, destx, desty, length, src, priority, raw_value<pixel_t, Source>{}, op);
}

} // namespace

void draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata)
{
    // No priority bitmap is passed, since the plain operation does not use one. The element type
    // is deduced from srcptr.
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata,
                         bitmap_ind8 &priority, u32 pmask)
{
    // Bit 31 of the mask is set regardless of the caller's value, as in the roz copies: a pmask of
    // 0 arrives as 0x80000000.
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr,
                            pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // For this pair the priority bitmap is left untouched and the run is drawn by the plain
    // function, which also handles an empty run and a null table.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline8(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}

// With a null paldata the 32-bit destination receives the bare values 0 to 255; colours appear
// only when a table supplies them.
void draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata,
                         bitmap_ind8 &priority, u32 pmask)
{
    // Must use the same forced bit as the 16-bit overload, so that a pmask means the same for
    // either bitmap type.
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr,
                            pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // The overload is picked by the bitmap type, so this reaches the 32-bit draw_scanline8.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline8(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}

// Without a table, 16-bit elements fit the destination pixel exactly and are stored unchanged.
void draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr, pen_t const *paldata)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask)
{
    // The table lookup and the priority decision are independent: paldata may be null here too,
    // and the priority bitmap is still required.
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // Testing both values matters: with only one of them at this setting, the run still goes
    // through the priority operation.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline16(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}

// A raw 16-bit element is zero-extended, so 0xffff is stored as 0x0000ffff.
void draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr, pen_t const *paldata)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // Same shortcut as the 8-bit forms; it must call the function for 16-bit sources, whose
    // elements have another width.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline16(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}

// The whole 32-bit element is the table index and narrowing happens afterwards. Element 0x00010005
// reads entry 65541 when there is a table, but is stored as 0x0005 without one. A table therefore
// has to be large enough for the full element values, not only their low halves.
void draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr, pen_t const *paldata)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // Skips the priority bitmap as above, so it need not cover the run in this case.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline32(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}

// Element and pixel have the same width here, so a null paldata makes this a straight copy of the
// source values.
void draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr, pen_t const *paldata)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, nullptr, op_plain<rule_opaque>{});
}

void prio_draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask)
{
    scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_prio<rule_opaque>{{}, pmask | 0x80000000u});
}

void primask_draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // The last of the shortcuts. They share one condition, and a change to it has to be made in
    // the primask functions of the roz and scroll copies as well.
    if (pcode == 0 && pmask == 0xff)
        draw_scanline32(bitmap, destx, desty, length, srcptr, paldata);
    else
        scanline(bitmap, destx, desty, length, srcptr, paldata, &priority, op_primask<rule_opaque>{{}, pcode, pmask});
}
