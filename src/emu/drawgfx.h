// Graphics layouts and elements: the bit layout of a set of tiles in ROM or RAM, and the
// element that holds those tiles with their colour mapping. Then the drawing library's whole
// bitmap operations: copies, scrolled copies, rotated copies and scanlines.
//
// The drawing operations keep no state and report nothing. An empty clip, or an area wholly
// outside it, ends a call before any pixel or priority byte is touched. The caller keeps the
// clip within the destination and priority bitmaps (visible area or slop border): nothing
// intersects it with the bitmaps' bounds, so the pixel loops carry no checks.
//
// Priority forms: a prio_ operation writes a drawn pixel only where bit (priority byte & 31) of
// its mask is clear (bit 31 is always set), and stamps 31 into the priority byte either way; a
// primask_ operation always writes and sets the byte to (byte & keep mask) | code, and with
// code 0 and keep mask 0xff touches no priority byte at all.
#ifndef ZELK_EMU_DRAWGFX_H
#define ZELK_EMU_DRAWGFX_H

#include "lib/util/bitmap.h"
#include "lib/util/coretypes.h"

#include <vector>

class device_palette_interface;

constexpr int MAX_GFX_PLANES = 8;
constexpr int MAX_GFX_SIZE = 32;

// A first plane offset of this value: the source already holds one byte per pixel.
constexpr u32 RAW_LAYOUT_MARK = 0x12345678;

// A count or offset with bit 31 set is a fraction of the source region: numerator in bits
// 27-30, denominator in bits 23-26, and for offsets an addend in bits 0-22.
constexpr u32 RGN_FRAC(u32 num, u32 den) noexcept
{
    return 0x80000000 | ((num & 0x0f) << 27) | ((den & 0x0f) << 23);
}
constexpr bool IS_FRAC(u32 value) noexcept
{
    return (value & 0x80000000) != 0;
}
constexpr u32 FRAC_NUM(u32 value) noexcept
{
    return (value >> 27) & 0x0f;
}
constexpr u32 FRAC_DEN(u32 value) noexcept
{
    return (value >> 23) & 0x0f;
}
constexpr u32 FRAC_OFFSET(u32 value) noexcept
{
    return value & 0x007fffff;
}

struct gfx_layout
{
    // The layout is raw when its first plane offset is the mark.
    constexpr bool planar() const noexcept { return plane_bits[0] != RAW_LAYOUT_MARK; }
    // Row offset of row 0: the line modulo of a raw layout.
    constexpr u32 first_row_bits() const noexcept { return wide_row_bits ? wide_row_bits[0] : row_bits[0]; }

    u16 tile_width;
    u16 tile_height;
    u32 tile_count;
    u16 plane_count;
    u32 plane_bits[MAX_GFX_PLANES];
    u32 column_bits[MAX_GFX_SIZE];
    u32 row_bits[MAX_GFX_SIZE];
    u32 tile_bits;                         // from one tile to the next
    u32 const *wide_column_bits = nullptr; // tile_width entries, for tiles wider than 32
    u32 const *wide_row_bits = nullptr;    // tile_height entries, for tiles taller than 32
};

// Entries of a transtable mode table; every value other than the first two shadows.
constexpr u8 PEN_SKIP = 0;
constexpr u8 PEN_SOURCE = 1;
constexpr u8 PEN_SHADOW = 2;

// A set of equally sized tiles over source memory that it does not own. Tiles decode one at a
// time, when first used, into one byte per pixel.
//
// Drawing (drawgfx_element.cpp) places one tile, mirrored and optionally scaled (16.16, nearest
// neighbour), into a bitmap clipped to the clip. Pixel p of colour c stands for pen first_pen +
// color_stride * (c mod color_count) + p; the raw modes write c + p instead. Shortcuts read the
// tile's used-pen mask (decoding it) to skip wholly transparent tiles and to draw tiles with no
// transparent pixel by the opaque loop. An element of no tiles draws nothing, and one of no
// colours draws nothing outside the raw modes. The caller keeps the clip inside the bitmaps,
// and gives the element a palette (pens and shadow table) for the modes that read it.
class gfx_element
{
public:
    // The source may be null until the owner sets one; nothing is decoded here.
    gfx_element(device_palette_interface *palette, gfx_layout const &layout, u8 const *source, u32 bit_xor,
                u32 color_count, u32 first_pen);
    // One tile over existing pixels; a colour stride of 0 gives no colours.
    gfx_element(device_palette_interface *palette, u8 *pixels, u16 width, u16 height, u32 row_stride, u32 total_pens,
                u32 first_pen, u32 color_stride);

    // Keeps the palette, first pen, colour count and XOR mask.
    void set_layout(gfx_layout const &layout, u8 const *source);
    // One byte per pixel over the source; the steps are in bits and truncate to bytes.
    void set_raw_layout(u8 const *source, u32 width, u32 height, u32 total, u32 row_step_bits, u32 tile_step_bits);
    // Marks every tile for decoding.
    void set_source(u8 const *source);
    // Draws only part of each tile; decoding and used-pen masks keep covering whole tiles.
    void set_source_clip(u32 xoffs, u32 width, u32 yoffs, u32 height) noexcept;
    void set_source_and_total(u8 const *source, u32 total);

    // Decodes tile code (below element_count).
    void decode(u32 code);
    // The first drawn pixel of a tile, decoding it when marked; the code is not reduced.
    u8 const *pixel_data(u32 code)
    {
        if (code < m_needs_decode.size() && m_needs_decode[code])
            decode(code);
        return m_pixel_base + std::size_t(code) * m_element_stride + std::size_t(m_clip_y) * m_row_stride + m_clip_x;
    }

    // Tile drawing, 1:1.
    void opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                s32 desty);
    void opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                s32 desty);
    void transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                  s32 desty, u32 transpen);
    void transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                  s32 desty, u32 transpen);
    void transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                      s32 destx, s32 desty, u32 transpen);
    void transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                      s32 destx, s32 desty, u32 transpen);
    void transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                   s32 desty, u32 transmask);
    void transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                   s32 desty, u32 transmask);
    void transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, u8 const *pentable);
    void transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, u8 const *pentable);
    void alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
               s32 desty, u32 transpen, u8 alpha);

    // Tile drawing, scaled.
    void zoom_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                     s32 destx, s32 desty, u32 scalex, u32 scaley);
    void zoom_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                     s32 destx, s32 desty, u32 scalex, u32 scaley);
    void zoom_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                       s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen);
    void zoom_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                       s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen);
    void zoom_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen);
    void zoom_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transpen);
    void zoom_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                        s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transmask);
    void zoom_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                        s32 destx, s32 desty, u32 scalex, u32 scaley, u32 transmask);
    void zoom_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty, u32 scalex, u32 scaley, u8 const *pentable);
    void zoom_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty, u32 scalex, u32 scaley, u8 const *pentable);
    void zoom_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, u32 scalex, u32 scaley, u32 transpen, u8 alpha);

    // Priority drawing: a pixel that is drawn or hidden by pmask (bit 31 always set) gets priority 31.
    void prio_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                     s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask);
    void prio_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                     s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask);
    void prio_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                       s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen);
    void prio_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                       s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen);
    void prio_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen);
    void prio_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                           s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen);
    void prio_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                        s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transmask);
    void prio_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                        s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transmask);
    void prio_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u8 const *pentable);
    void prio_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u8 const *pentable);
    void prio_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen, u8 alpha);
    void prio_transpen_additive(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, bitmap_ind8 &priority, u32 pmask, u32 transpen);

    void prio_zoom_opaque(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                          s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask);
    void prio_zoom_opaque(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                          s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask);
    void prio_zoom_transpen(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                            s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                            u32 transpen);
    void prio_zoom_transpen(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                            s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                            u32 transpen);
    void prio_zoom_transpen_raw(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                u32 pmask, u32 transpen);
    void prio_zoom_transpen_raw(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                u32 pmask, u32 transpen);
    void prio_zoom_transmask(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                             u32 transmask);
    void prio_zoom_transmask(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                             s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                             u32 transmask);
    void prio_zoom_transtable(bitmap_ind16 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                              u8 const *pentable);
    void prio_zoom_transtable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                              s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask,
                              u8 const *pentable);
    void prio_zoom_alpha(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy,
                         s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority, u32 pmask, u32 transpen,
                         u8 alpha);
    void prio_zoom_transpen_additive(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx,
                                     int flipy, s32 destx, s32 desty, u32 scalex, u32 scaley, bitmap_ind8 &priority,
                                     u32 pmask, u32 transpen);

    // Per-pen alpha, pen 0 transparent: alphastore writes the pen with the alpha in bits 24-31,
    // alphatable blends by it. A negative fixed_alpha takes each pen's alpha from the table.
    void alphastore(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, int fixalpha, u8 const *alphatable);
    void alphatable(bitmap_rgb32 &dest, rectangle const &cliprect, u32 code, u32 color, int flipx, int flipy, s32 destx,
                    s32 desty, int fixalpha, u8 const *alphatable);

    device_palette_interface *owner_palette() const noexcept { return m_owner_palette; }
    u16 draw_width() const noexcept { return m_draw_width; }
    u16 draw_height() const noexcept { return m_draw_height; }
    u16 clip_x() const noexcept { return m_clip_x; }
    u16 clip_y() const noexcept { return m_clip_y; }
    u16 tile_width() const noexcept { return m_tile_width; }
    u16 tile_height() const noexcept { return m_tile_height; }
    u32 element_count() const noexcept { return m_element_count; }
    u32 first_pen() const noexcept { return m_first_pen; }
    u16 pens_per_color() const noexcept { return m_pens_per_color; }
    u16 color_stride() const noexcept { return m_color_stride; }
    u32 color_count() const noexcept { return m_color_count; }
    u32 row_stride() const noexcept { return m_row_stride; }
    u32 element_stride() const noexcept { return m_element_stride; }
    u8 const *source_data() const noexcept { return m_source_data; }
    u32 change_serial() const noexcept { return m_change_serial; }
    u8 const *pixel_base() const noexcept { return m_pixel_base; }
    std::vector<u8> const &pixel_storage() const noexcept { return m_pixel_storage; }
    std::vector<u8> const &needs_decode() const noexcept { return m_needs_decode; }
    std::vector<u32> const &used_pens() const noexcept { return m_used_pens; }
    bool is_raw() const noexcept { return m_is_raw; }
    u8 plane_count() const noexcept { return m_plane_count; }
    u32 bit_xor() const noexcept { return m_bit_xor; }
    u32 tile_bits() const noexcept { return m_tile_bits; }
    std::vector<u32> const &plane_bits() const noexcept { return m_plane_bits; }
    std::vector<u32> const &column_bits() const noexcept { return m_column_bits; }
    std::vector<u32> const &row_bits() const noexcept { return m_row_bits; }

private:
    enum class draw_mode : u8;
    struct draw_request;

    // The shortcuts, then the frame: one entry for every drawing operation (drawgfx_element.cpp).
    template <typename BitmapT> void draw(BitmapT &dest, draw_request request);
    // The used-pen mask of a reduced code, decoding the tile; only while masks are kept.
    u32 used_pens_of(u32 code)
    {
        if (m_needs_decode[code])
            decode(code);
        return m_used_pens[code];
    }

    device_palette_interface *m_owner_palette; // not owned
    u16 m_draw_width = 0;
    u16 m_draw_height = 0;
    u16 m_clip_x = 0;
    u16 m_clip_y = 0;
    u16 m_tile_width = 0;
    u16 m_tile_height = 0;
    u32 m_element_count = 0;
    u32 m_first_pen;
    u16 m_pens_per_color = 0;
    u16 m_color_stride = 0;
    u32 m_color_count;
    u32 m_row_stride = 0;
    u32 m_element_stride = 0;
    u8 const *m_source_data = nullptr; // not owned
    u32 m_change_serial = 1;
    u8 *m_pixel_base = nullptr; // the storage, or the source itself when raw
    std::vector<u8> m_pixel_storage;
    std::vector<u8> m_needs_decode;
    std::vector<u32> m_used_pens; // kept only while a colour covers 32 pens or fewer
    bool m_is_raw = false;
    u8 m_plane_count = 0;
    u32 m_bit_xor;
    u32 m_tile_bits = 0;
    std::vector<u32> m_plane_bits;
    std::vector<u32> m_column_bits;
    std::vector<u32> m_row_bits;
};

// Whole-bitmap copies (drawgfx_copy.cpp). The whole source is placed with its top-left corner,
// after mirroring, at (destx, desty). A transparent pen above 0xffff (16-bit) or of 0xffffffff
// (32-bit) makes no pixel transparent. Each source pixel is read just before its destination
// pixel is written, which defines copies between overlapping areas of one bitmap.
void copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                rectangle const &cliprect);
void copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                rectangle const &cliprect);
void copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                      rectangle const &cliprect, u32 transpen);
void copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                      rectangle const &cliprect, u32 transpen);
// Skips pixels of alpha 0 and stores the others unchanged, alpha included.
void copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect);

void prio_copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                     rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask);
void prio_copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                     rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask);
void prio_copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask, u32 transpen);
void prio_copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                           rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask, u32 transpen);
void prio_copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                                rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask);

void primask_copybitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                        rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copybitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                        rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copybitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, int flipx, int flipy, s32 destx, s32 desty,
                              rectangle const &cliprect, u32 transpen, bitmap_ind8 &priority, u8 pcode = 0,
                              u8 pmask = 0xff);
void primask_copybitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx, s32 desty,
                              rectangle const &cliprect, u32 transpen, bitmap_ind8 &priority, u8 pcode = 0,
                              u8 pmask = 0xff);
void primask_copybitmap_transalpha(bitmap_rgb32 &dest, bitmap_rgb32 const &src, int flipx, int flipy, s32 destx,
                                   s32 desty, rectangle const &cliprect, bitmap_ind8 &priority, u8 pcode = 0,
                                   u8 pmask = 0xff);

// Scrolled copies (drawgfx_scroll.cpp): the source repeats endlessly, shifted by one value for
// the whole image, one per band of source rows (numrows >= 2) or one per band of source columns
// (numcols >= 2); both counts of 2 or more draw nothing. Neighbouring equal values form one band.
// A positive value moves the image right or down. Tiles cover the destination's size; the clip
// limits what is written.
template <typename BitmapT>
void copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                                   s32 const *colscroll, rectangle const &cliprect, u32 transpen);
template <typename BitmapT>
void prio_copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll,
                                        u32 numcols, s32 const *colscroll, rectangle const &cliprect,
                                        bitmap_ind8 &priority, u32 pmask, u32 transpen);
template <typename BitmapT>
void primask_copyscrollbitmap_trans_common(BitmapT &dest, BitmapT const &src, u32 numrows, s32 const *rowscroll,
                                           u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                           bitmap_ind8 &priority, u8 pcode, u8 pmask);

void copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                      s32 const *colscroll, rectangle const &cliprect);
void copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                      s32 const *colscroll, rectangle const &cliprect);
void copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                            s32 const *colscroll, rectangle const &cliprect, u32 transpen);
void copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                            s32 const *colscroll, rectangle const &cliprect, u32 transpen);
void prio_copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                           s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask);
void prio_copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll, u32 numcols,
                           s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority, u32 pmask);
void prio_copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                                 u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                                 u32 pmask, u32 transpen);
void prio_copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                                 u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                                 u32 pmask, u32 transpen);
void primask_copyscrollbitmap(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                              u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                              u8 pcode = 0, u8 pmask = 0xff);
void primask_copyscrollbitmap(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                              u32 numcols, s32 const *colscroll, rectangle const &cliprect, bitmap_ind8 &priority,
                              u8 pcode = 0, u8 pmask = 0xff);
void primask_copyscrollbitmap_trans(bitmap_ind16 &dest, bitmap_ind16 const &src, u32 numrows, s32 const *rowscroll,
                                    u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                    bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copyscrollbitmap_trans(bitmap_rgb32 &dest, bitmap_rgb32 const &src, u32 numrows, s32 const *rowscroll,
                                    u32 numcols, s32 const *colscroll, rectangle const &cliprect, u32 transpen,
                                    bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);

// Scanlines (drawgfx_scanline.cpp): length pixels from the source buffer into row desty from
// destx, through the pen table when there is one (16-bit destinations keep its low 16 bits),
// else raw: cut to 16 bits or zero-extended to 32. No clipping and no transparency.
void draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata);
void draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata);
void draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr, pen_t const *paldata);
void draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr, pen_t const *paldata);
void draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr, pen_t const *paldata);
void draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr, pen_t const *paldata);
void prio_draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata,
                         bitmap_ind8 &priority, u32 pmask);
void prio_draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr, pen_t const *paldata,
                         bitmap_ind8 &priority, u32 pmask);
void prio_draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask);
void prio_draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask);
void prio_draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask);
void prio_draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                          pen_t const *paldata, bitmap_ind8 &priority, u32 pmask);
void primask_draw_scanline8(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr,
                            pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_draw_scanline8(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u8 const *srcptr,
                            pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_draw_scanline16(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_draw_scanline16(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u16 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_draw_scanline32(bitmap_ind16 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_draw_scanline32(bitmap_rgb32 &bitmap, s32 destx, s32 desty, s32 length, u32 const *srcptr,
                             pen_t const *paldata, bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);

// Rotated and zoomed copies (drawgfx_roz.cpp): destination (x, y) samples the source at 16.16
// position (startx + x * incxx + y * incyx, starty + x * incxy + y * incyy), all in wrapping
// 32-bit arithmetic. With wrap the coordinates are masked by the source size in 16.16 (a bit
// mask, not a modulo, for sizes that are not powers of two); without, samples outside the
// source (negative ones included) leave their pixel alone. The pen is compared literally, so
// 0xffffffff is an ordinary 32-bit pen here. A source of no pixels, or of 32768 or more in
// either dimension, draws nothing.
void copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                   s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound);
void copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                   s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound);
void copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                         s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen);
void copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                         s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen);
void prio_copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx, s32 starty,
                        s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, bitmap_ind8 &priority, u32 pmask);
void prio_copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx, s32 starty,
                        s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, bitmap_ind8 &priority, u32 pmask);
void prio_copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                              s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                              bitmap_ind8 &priority, u32 pmask, u32 transpen);
void prio_copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                              s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                              bitmap_ind8 &priority, u32 pmask, u32 transpen);
void primask_copyrozbitmap(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                           s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                           bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copyrozbitmap(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                           s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound,
                           bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copyrozbitmap_trans(bitmap_ind16 &dest, rectangle const &cliprect, bitmap_ind16 const &src, s32 startx,
                                 s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen,
                                 bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);
void primask_copyrozbitmap_trans(bitmap_rgb32 &dest, rectangle const &cliprect, bitmap_rgb32 const &src, s32 startx,
                                 s32 starty, s32 incxx, s32 incxy, s32 incyx, s32 incyy, bool wraparound, u32 transpen,
                                 bitmap_ind8 &priority, u8 pcode = 0, u8 pmask = 0xff);

#endif
