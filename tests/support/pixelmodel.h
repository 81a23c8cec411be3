// A plain reference model of the drawing library's whole-bitmap operations, written pixel by
// pixel from their closed forms: which source pixel lands on each destination pixel, and what
// the pixel and priority rules do with it. Slow and obvious on purpose; the differential tests
// run it beside the real operations on identical bitmaps and compare every byte.
#ifndef ZELK_TESTS_SUPPORT_PIXELMODEL_H
#define ZELK_TESTS_SUPPORT_PIXELMODEL_H

#include "lib/util/bitmap.h"

namespace zelk::test::pixel_model
{

enum class pixel_rule
{
    opaque,
    pen,  // skip pixels equal to the pen, when the pen is in range for the pixel type
    alpha // skip pixels of alpha 0
};

enum class priority_form
{
    none,
    prio,   // write where mask bit (p & 31) is clear, bit 31 forced; p becomes 31
    primask // always write; p becomes (p & keep) | code
};

struct draw_rule
{
    pixel_rule rule = pixel_rule::opaque;
    priority_form form = priority_form::none;
    u32 pen = 0;
    u32 pmask = 0;
    u8 pcode = 0;
    u8 pkeep = 0xff;
    bitmap_ind8 *priority = nullptr;
};

// Destination pixel (x, y) inside the clip and the placed rectangle takes source column x - dx,
// or W - 1 - (x - dx) mirrored; likewise rows. Visited top to bottom, left to right, each source
// pixel read just before its destination pixel is written.
template <typename BitmapT>
void copy(BitmapT &dest, BitmapT const &src, int flipx, int flipy, s32 destx, s32 desty, rectangle const &clip,
          draw_rule const &rule);

// The scrolled picture: tiles of the source from (scroll - size) while they start inside the
// destination; bands of source rows or columns of size / count lines, each with its own value.
template <typename BitmapT>
void scroll(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll, u32 numcols, s32 const *colscroll,
            rectangle const &clip, draw_rule const &rule);

// A run of length pixels from row desty, column destx: table[e] or e itself, narrowed to the
// pixel type. Only the priority form of the rule applies (scanlines have no transparency).
template <typename BitmapT, typename Source>
void scanline(BitmapT &dest, s32 destx, s32 desty, s32 length, Source const *src, u32 const *table,
              draw_rule const &rule);

// Destination (x, y) in the clip samples source (cx >> 16, cy >> 16) with cx = startx + x * incxx
// + y * incyx and cy = starty + x * incxy + y * incyy in 32-bit arithmetic; with wrap the
// coordinates are masked by the 16.16 size (for sizes that are not powers of two the masks do
// not commute with the additions, so there the walk's own order is followed), without wrap a
// sample outside the source is skipped. The pen is compared literally.
template <typename BitmapT>
void roz(BitmapT &dest, rectangle const &clip, BitmapT const &src, s32 startx, s32 starty, s32 incxx, s32 incxy,
         s32 incyx, s32 incyy, bool wrap, draw_rule const &rule);

// One pixel through the rule; p is the priority byte or null.
template <typename Pixel> void apply(Pixel &d, Pixel s, u8 *p, draw_rule const &rule);

} // namespace zelk::test::pixel_model

#endif
