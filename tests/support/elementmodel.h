// The reference model of graphics-element drawing, pixel by pixel from the closed forms: which
// tile pixel lands on each destination pixel of the placed (and scaled) rectangle, and what the
// mode's rule and the priority rule make of it. It takes the tile's pixels as plain bytes and
// knows nothing of used-pen masks or shortcuts, which must not change any result; only the
// redirections that do change results (alpha at weight 255, alpha-store at 255, alpha-table
// with a fixed alpha) are applied.
#ifndef ZELK_TESTS_SUPPORT_ELEMENTMODEL_H
#define ZELK_TESTS_SUPPORT_ELEMENTMODEL_H

#include "lib/util/bitmap.h"

namespace zelk::test::pixel_model
{

enum class element_mode
{
    opaque,
    transpen,
    transpen_raw,
    transmask,
    transtable,
    alpha,
    additive,
    alphastore,
    alphatable
};

// The element's fields that drawing reads, and the tile's drawn part.
struct element_view
{
    u32 element_count = 1;
    u32 color_count = 1;
    u32 first_pen = 0;
    u32 color_stride = 16;
    u32 width = 8; // drawn width and height
    u32 height = 8;
    u8 const *pixels = nullptr; // the drawn part of the reduced code
    u32 row_stride = 8;
    u32 const *pens = nullptr;   // palette pens
    u32 const *shadow = nullptr; // current shadow table
};

struct element_draw
{
    element_mode mode = element_mode::opaque;
    u32 color = 0;
    int flipx = 0, flipy = 0;
    s32 x = 0, y = 0;
    bool zoom = false;
    u32 scalex = 0x10000, scaley = 0x10000;
    bitmap_ind8 *priority = nullptr;
    u32 pmask = 0;
    u32 pen = 0;
    u32 mask = 0;
    u8 const *table = nullptr;
    u8 weight = 0;
    s32 fixed_alpha = 0;
};

template <typename BitmapT>
void element(BitmapT &dest, rectangle const &clip, element_view const &gfx, element_draw draw);

} // namespace zelk::test::pixel_model

#endif
