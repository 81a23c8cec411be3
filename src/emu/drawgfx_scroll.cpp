// Scrolled copies: the scroll layer only chooses tile positions and band clips; every pixel is
// drawn by the bitmap copies, one call per tile and band.
#include "drawgfx.h"

#include <algorithm>

namespace
{

// v mod size into 1..size for negative v (a negative multiple gives size, which places the
// same tiles as 0). In 64 bits, so INT32_MIN negates without overflow.
s32 normalize_scroll(s32 value, s32 size) noexcept
{
    // size must be positive, as it is the divisor. The result lies in 0..size, so subtracting size
    // from it gives a first tile at or before position 0, which leaves no gap at the left or top
    // edge.
    s64 const v = value;
    if (v >= 0)
        return s32(v % size);
    // For size 256, -10 gives 256 - 10 = 246. -256 gives 256 - 0 = 256, so the tiles start at 0
    // where a scroll of 0 would start them at -256; that additional tile lies wholly outside the
    // destination.
    return s32(size - (-v) % size);
}

// Calls draw(x, y, clip) for every tile of the picture; tiles start one source size before the
// scroll position and run while they start within the destination.
template <typename BitmapT, typename Draw>
void scroll_tiles(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                  s32 const *colscroll, rectangle const &cliprect, Draw const &draw)
{
    // With no scroll lists the source is drawn once at the origin and is not repeated. This comes
    // before the size checks and reads neither list, so both pointers may be null.
    if (numrows == 0 && numcols == 0)
    {
        draw(0, 0, cliprect);
        return;
    }
    s32 const width = src.width();
    s32 const height = src.height();
    // A zero size would divide by zero in normalize_scroll, and the tile loops would never
    // advance. Row bands and column bands cannot be combined: two or more of each draws nothing.
    if (width <= 0 || height <= 0 || (numrows >= 2 && numcols >= 2))
        return;
    s32 const dwidth = dest.width();
    s32 const dheight = dest.height();

    // At most one value per axis: the picture moves as a whole, and each tile uses the caller's
    // clip unchanged.
    if (numrows <= 1 && numcols <= 1)
    {
        // A list with a count of 0 is not read, and its axis stays unscrolled but still repeats.
        s32 const xscroll = numrows == 0 ? 0 : normalize_scroll(rowscroll[0], width);
        s32 const yscroll = numcols == 0 ? 0 : normalize_scroll(colscroll[0], height);
        // With a width of 256, a scroll of 300 normalizes to 44 and a 320-pixel destination gets
        // tiles at -212, 44 and 300. Tiles adjoin without overlapping, so no destination pixel is
        // covered twice.
        for (s32 xpos = xscroll - width; xpos < dwidth; xpos += width)
            for (s32 ypos = yscroll - height; ypos < dheight; ypos += height)
                draw(xpos, ypos, cliprect);
    }
    else if (numrows <= 1)
    {
        // bands of source columns, each with its own vertical scroll
        s32 const xscroll = numrows == 0 ? 0 : normalize_scroll(rowscroll[0], width);
        // numcols is at least 2 here, so the division is defined. It rounds down: 256 pixels in 32
        // columns gives bands of 8. The signed 64-bit type matters below, where it is multiplied
        // by an unsigned column number and added to an xpos that may be negative; 32-bit unsigned
        // arithmetic would wrap.
        s64 const colwidth = u32(width) / numcols;
        // Only the left and right edges are rewritten for each band; the top and bottom stay those
        // of the caller's clip.
        rectangle subclip = cliprect;
        for (u32 col = 0; col < numcols;)
        {
            // Neighbouring columns with equal scroll are drawn as one wider band to save calls:
            // scrolls 5, 5, 7 give one band for columns 0 and 1 and another for column 2. The raw
            // values are compared, so scrolls that differ by a whole height stay separate bands,
            // though they place the same tiles.
            u32 next = col + 1;
            while (next < numcols && colscroll[next] == colscroll[col])
                ++next;
            s32 const yscroll = normalize_scroll(colscroll[col], height);
            // The horizontal loop is the outer one, because the band's edges move with xpos and
            // are the same for the whole stack of tiles beneath it.
            for (s32 xpos = xscroll - width; xpos < dwidth; xpos += width)
            {
                // The band's place within the tile, cut to the clip. With xpos 44, colwidth 8, col
                // 2 and next 4, it covers destination columns 60 to 75.
                subclip.min_x = s32(std::max<s64>(cliprect.min_x, xpos + col * colwidth));
                // The clip's edges are inclusive, hence the - 1. A band outside the clip ends up
                // with min_x above max_x, and that empty clip is still passed to draw.
                subclip.max_x = s32(std::min<s64>(cliprect.max_x, xpos + next * colwidth - 1));
                // The full tile position is passed, not the band's: the copy lines up the whole
                // source and the clip alone selects the band.
                for (s32 ypos = yscroll - height; ypos < dheight; ypos += height)
                    draw(xpos, ypos, subclip);
            }
            // Continues after the merged columns; next is at least col + 1, so the loop always
            // ends.
            col = next;
        }
    }
    else
    {
        // bands of source rows, each with its own horizontal scroll
        s32 const yscroll = numcols == 0 ? 0 : normalize_scroll(colscroll[0], height);
        // The mirror image of the column case: numrows is at least 2 here, and the signed 64-bit
        // type serves the same purpose with a negative ypos.
        s64 const rowheight = u32(height) / numrows;
        rectangle subclip = cliprect;
        for (u32 row = 0; row < numrows;)
        {
            // Merging matters most here, as line scrolling can supply one value per source row:
            // 256 equal values then cost one band and not 256.
            u32 next = row + 1;
            while (next < numrows && rowscroll[next] == rowscroll[row])
                ++next;
            s32 const xscroll = normalize_scroll(rowscroll[row], width);
            // Vertical loop outside this time, because the band's top and bottom depend on ypos.
            for (s32 ypos = yscroll - height; ypos < dheight; ypos += height)
            {
                // With ypos -16, rowheight 1, row 20 and next 21, both edges come to 4, a single
                // destination line.
                subclip.min_y = s32(std::max<s64>(cliprect.min_y, ypos + row * rowheight));
                subclip.max_y = s32(std::min<s64>(cliprect.max_y, ypos + next * rowheight - 1));
                for (s32 xpos = xscroll - width; xpos < dwidth; xpos += width)
                    draw(xpos, ypos, subclip);
            }
            // Resumes at the first row whose scroll differs from the band just drawn.
            row = next;
        }
    }
}

} // namespace

// The lambda captures by reference, which is sound because scroll_tiles calls it before returning
// and does not keep it.
template <typename BitmapT>
void copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                                   s32 const *colscroll, rectangle const &cliprect, u32 transpen)
{
    scroll_tiles(dest, src, numrows, rowscroll, numcols, colscroll, cliprect,
                 [&](s32 x, s32 y, rectangle const &clip) { copybitmap_trans(dest, src, 0, 0, x, y, clip, transpen); });
}

// Tiles and bands do not overlap, so within one scrolled copy no tile is drawn over another at the
// same pixel. pmask and transpen are both u32 and adjacent, so swapping them would compile
// unnoticed.
template <typename BitmapT>
void prio_copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll,
                                        u32 numcols, s32 const *colscroll, rectangle const &cliprect,
                                        bitmap_ind8 &priority, u32 pmask, u32 transpen)
{
    scroll_tiles(dest, src, numrows, rowscroll, numcols, colscroll, cliprect,
                 [&](s32 x, s32 y, rectangle const &clip)
                 { prio_copybitmap_trans(dest, src, 0, 0, x, y, clip, priority, pmask, transpen); });
}

// Here transpen comes before the priority bitmap, unlike in the prio form, where it is last.
template <typename BitmapT>
void primask_copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll,
                                           u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                           bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    scroll_tiles(dest, src, numrows, rowscroll, numcols, colscroll, cliprect,
                 [&](s32 x, s32 y, rectangle const &clip)
                 { primask_copybitmap_trans(dest, src, 0, 0, x, y, clip, transpen, priority, pcode, pmask); });
}

// The template bodies are in this source file, so these instantiations are what makes the
// functions available to other units. Only the two bitmap types named can be linked against;
// another type needs its own lines here.
template void copyscrollbitmap_trans_common(bitmap_ind16 &, bitmap_ind16 const &, u32, s32 const *, u32, s32 const *,
                                            rectangle const &, u32);
template void copyscrollbitmap_trans_common(bitmap_rgb32 &, bitmap_rgb32 const &, u32, s32 const *, u32, s32 const *,
                                            rectangle const &, u32);
template void prio_copyscrollbitmap_trans_common(bitmap_ind16 &, bitmap_ind16 const &, u32, s32 const *, u32,
                                                 s32 const *, rectangle const &, bitmap_ind8 &, u32, u32);
template void prio_copyscrollbitmap_trans_common(bitmap_rgb32 &, bitmap_rgb32 const &, u32, s32 const *, u32,
                                                 s32 const *, rectangle const &, bitmap_ind8 &, u32, u32);
template void primask_copyscrollbitmap_trans_common(bitmap_ind16 &, bitmap_ind16 const &, u32, s32 const *, u32,
                                                    s32 const *, rectangle const &, u32, bitmap_ind8 &, u8, u8);
template void primask_copyscrollbitmap_trans_common(bitmap_rgb32 &, bitmap_rgb32 const &, u32, s32 const *, u32,
                                                    s32 const *, rectangle const &, u32, bitmap_ind8 &, u8, u8);

void copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                      s32 const *colscroll, rectangle const &cliprect)
{
    // The opaque copy is the transparent one with a pen that no 16-bit pixel value can equal.
    copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff);
}

void copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                      s32 const *colscroll, rectangle const &cliprect)
{
    copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff);
}

void copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                            s32 const *colscroll, rectangle const &cliprect, u32 transpen)
{
    copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, transpen);
}

void copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                            s32 const *colscroll, rectangle const &cliprect, u32 transpen)
{
    copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, transpen);
}

void prio_copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                           s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask)
{
    // pmask is passed on unaltered; unlike the roz and scanline functions, this layer does not set
    // bit 31 itself.
    prio_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, priority, pmask,
                                       0xffffffff);
}

void prio_copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                           s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask)
{
    prio_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, priority, pmask,
                                       0xffffffff);
}

void prio_copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                                 u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                                 u32 pmask, u32 transpen)
{
    prio_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, priority, pmask,
                                       transpen);
}

void prio_copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                                 u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                                 u32 pmask, u32 transpen)
{
    prio_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, priority, pmask,
                                       transpen);
}

void primask_copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                              u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                              u8 pcode, u8 pmask)
{
    // For this pair the scrolled copy runs without the priority bitmap. The test is made once,
    // before any tile is placed.
    if (pcode == 0 && pmask == 0xff)
        copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff);
    else
        primask_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff,
                                              priority, pcode, pmask);
}

void primask_copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                              u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                              u8 pcode, u8 pmask)
{
    // Must stay the same as in the 16-bit overload, so that both bitmap types leave priority alone
    // in the same case.
    if (pcode == 0 && pmask == 0xff)
        copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff);
    else
        primask_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, 0xffffffff,
                                              priority, pcode, pmask);
}

void primask_copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                                    u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                    bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    // No shortcut at this level: pcode 0 with pmask 0xff is passed to primask_copybitmap_trans for
    // each tile like any other pair.
    primask_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, transpen,
                                          priority, pcode, pmask);
}

void primask_copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                                    u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                    bitmap_ind8 &priority, u8 pcode, u8 pmask)
{
    primask_copyscrollbitmap_trans_common(dest, src, numrows, rowscroll, numcols, colscroll, cliprect, transpen,
                                          priority, pcode, pmask);
}
