// Integer rectangles and two-dimensional pixel buffers: what every drawing operation writes
// into and reads from.
//
// A bitmap owns its pixels or wraps memory that somebody else owns. An owned allocation may
// carry a border of slop pixels around the visible area, which drawing code may touch freely;
// pixel (0, 0) is the first visible one and negative coordinates reach into the border. A
// bitmap may carry a counted reference to the palette its pixels index.
#ifndef ZELK_LIB_UTIL_BITMAP_H
#define ZELK_LIB_UTIL_BITMAP_H

#include "coretypes.h"
#include "palette.h"

#include <algorithm>
#include <memory>

// An area with inclusive bounds on both axes. The default rectangle is empty, so a default
// clip draws nothing.
class rectangle
{
public:
    constexpr rectangle() noexcept = default;
    constexpr rectangle(s32 minx, s32 maxx, s32 miny, s32 maxy) noexcept
        : min_x(minx), max_x(maxx), min_y(miny), max_y(maxy)
    {
    }

    constexpr s32 left() const noexcept { return min_x; }
    constexpr s32 right() const noexcept { return max_x; }
    constexpr s32 top() const noexcept { return min_y; }
    constexpr s32 bottom() const noexcept { return max_y; }

    constexpr rectangle &operator&=(rectangle const &src) noexcept
    {
        min_x = std::max(min_x, src.min_x);
        max_x = std::min(max_x, src.max_x);
        min_y = std::max(min_y, src.min_y);
        max_y = std::min(max_y, src.max_y);
        return *this;
    }
    constexpr rectangle &operator|=(rectangle const &src) noexcept
    {
        min_x = std::min(min_x, src.min_x);
        max_x = std::max(max_x, src.max_x);
        min_y = std::min(min_y, src.min_y);
        max_y = std::max(max_y, src.max_y);
        return *this;
    }
    constexpr rectangle operator&(rectangle const &b) const noexcept { return rectangle(*this) &= b; }
    constexpr rectangle operator|(rectangle const &b) const noexcept { return rectangle(*this) |= b; }

    constexpr bool operator==(rectangle const &) const noexcept = default;

    // Ordering is containment: a <= b when a lies within b, a < b when it also differs.
    constexpr bool operator<=(rectangle const &b) const noexcept { return b.contains(*this); }
    constexpr bool operator<(rectangle const &b) const noexcept { return b.contains(*this) && *this != b; }
    constexpr bool operator>=(rectangle const &b) const noexcept { return contains(b); }
    constexpr bool operator>(rectangle const &b) const noexcept { return contains(b) && *this != b; }

    constexpr bool empty() const noexcept { return min_x > max_x || min_y > max_y; }
    constexpr bool contains(s32 x, s32 y) const noexcept
    {
        return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
    }
    constexpr bool contains(rectangle const &rect) const noexcept
    {
        return min_x <= rect.min_x && max_x >= rect.max_x && min_y <= rect.min_y && max_y >= rect.max_y;
    }

    constexpr s32 width() const noexcept { return max_x + 1 - min_x; }
    constexpr s32 height() const noexcept { return max_y + 1 - min_y; }
    constexpr s32 xcenter() const noexcept { return (min_x + max_x + 1) / 2; }
    constexpr s32 ycenter() const noexcept { return (min_y + max_y + 1) / 2; }

    constexpr void set(s32 minx, s32 maxx, s32 miny, s32 maxy) noexcept
    {
        min_x = minx;
        max_x = maxx;
        min_y = miny;
        max_y = maxy;
    }
    constexpr void setx(s32 minx, s32 maxx) noexcept
    {
        min_x = minx;
        max_x = maxx;
    }
    constexpr void sety(s32 miny, s32 maxy) noexcept
    {
        min_y = miny;
        max_y = maxy;
    }
    constexpr void set_width(s32 width) noexcept { max_x = min_x + width - 1; }
    constexpr void set_height(s32 height) noexcept { max_y = min_y + height - 1; }
    constexpr void set_size(s32 width, s32 height) noexcept
    {
        set_width(width);
        set_height(height);
    }

    // Moves the rectangle so that it starts at (x, y), keeping its size.
    constexpr void set_origin(s32 x, s32 y) noexcept
    {
        max_x += x - min_x;
        max_y += y - min_y;
        min_x = x;
        min_y = y;
    }

    constexpr void offset(s32 dx, s32 dy) noexcept
    {
        offsetx(dx);
        offsety(dy);
    }
    constexpr void offsetx(s32 dx) noexcept
    {
        min_x += dx;
        max_x += dx;
    }
    constexpr void offsety(s32 dy) noexcept
    {
        min_y += dy;
        max_y += dy;
    }

    s32 min_x = 0;
    s32 max_x = -1;
    s32 min_y = 0;
    s32 max_y = -1;
};

enum bitmap_format : u32
{
    BITMAP_FORMAT_INVALID = 0,
    BITMAP_FORMAT_IND8,
    BITMAP_FORMAT_IND16,
    BITMAP_FORMAT_IND32,
    BITMAP_FORMAT_IND64,
    BITMAP_FORMAT_RGB32,
    BITMAP_FORMAT_ARGB32,
    BITMAP_FORMAT_YUY16
};

// The untyped part of every bitmap: memory, geometry and clip rectangle.
class bitmap_t
{
public:
    virtual ~bitmap_t();

    bitmap_t(bitmap_t const &) = delete;
    bitmap_t &operator=(bitmap_t const &) = delete;

    s32 width() const noexcept { return m_width; }
    s32 height() const noexcept { return m_height; }
    s32 rowpixels() const noexcept { return m_rowpixels; }
    // In 64 bits: a long row of 64-bit pixels can exceed the 32-bit range.
    s64 rowbytes() const noexcept { return s64(m_rowpixels) * m_bpp / 8; }
    u8 bpp() const noexcept { return m_bpp; }
    bitmap_format format() const noexcept { return m_format; }
    bool valid() const noexcept { return m_base != nullptr; }
    rectangle const &cliprect() const noexcept { return m_cliprect; }
    palette_t *palette() const noexcept { return m_palette; }
    void *raw_base() const noexcept { return m_base; }
    void *raw_pixptr(s32 y, s32 x = 0) const noexcept
    {
        return static_cast<u8 *>(m_base) + (std::ptrdiff_t(y) * m_rowpixels + x) * m_bpp / 8;
    }

    // For debug assertions of drawing code: whether every pixel of the area lies in this
    // bitmap's own allocation (visible area or slop border). Wrapped memory is taken on trust.
    bool area_in_memory(rectangle const &area) const noexcept;

    // A failed allocation leaves the bitmap empty; callers check valid().
    void allocate(s32 width, s32 height, s32 xslop = 0, s32 yslop = 0);
    // Reuses the allocation when it is large enough, without clearing or moving the pixels.
    void resize(s32 width, s32 height, s32 xslop = 0, s32 yslop = 0);
    void reset() noexcept;

    // Takes a reference on the new palette before releasing the old one; null detaches.
    void set_palette(palette_t *palette) noexcept;

    // Fills the clip rectangle, or the given rectangle within it, with the low bits of value.
    void fill(u64 value) { fill(value, m_cliprect); }
    void fill(u64 value, rectangle const &bounds);
    void plot_box(s32 x, s32 y, s32 width, s32 height, u64 value)
    {
        fill(value, rectangle(x, x + width - 1, y, y + height - 1));
    }

protected:
    bitmap_t(bitmap_format format, u8 bpp, s32 width, s32 height, s32 xslop, s32 yslop);
    bitmap_t(bitmap_format format, u8 bpp, void *base, s32 width, s32 height, s32 rowpixels) noexcept;
    bitmap_t(bitmap_format format, u8 bpp, bitmap_t &source, rectangle const &subrect) noexcept;
    bitmap_t(bitmap_t &&that) noexcept;
    bitmap_t &operator=(bitmap_t &&that) noexcept;

    void *base() const noexcept { return m_base; }

    void wrap(void *base, s32 width, s32 height, s32 rowpixels) noexcept;
    void wrap(bitmap_t const &source, rectangle const &subrect) noexcept;

private:
    void release_palette() noexcept;
    void set_geometry(s32 width, s32 height, s32 xslop, s32 yslop) noexcept;

    std::unique_ptr<u8[]> m_alloc; // null when wrapping memory of somebody else
    u32 m_allocbytes = 0;
    void *m_base = nullptr; // pixel (0, 0)
    s32 m_rowpixels = 0;
    s32 m_width = 0;
    s32 m_height = 0;
    bitmap_format m_format;
    u8 m_bpp;
    palette_t *m_palette = nullptr; // counted reference
    rectangle m_cliprect;
};

// A bitmap of one pixel type.
template <typename PixelType> class bitmap_specific : public bitmap_t
{
public:
    using pixel_t = PixelType;
    static constexpr int PIXEL_BITS = 8 * sizeof(PixelType);

    u8 bpp() const noexcept { return PIXEL_BITS; }

    // No bounds or clip check: slop coordinates are legal.
    PixelType *pix(s32 y, s32 x = 0) noexcept { return static_cast<PixelType *>(raw_pixptr(y, x)); }
    PixelType const *pix(s32 y, s32 x = 0) const noexcept { return static_cast<PixelType const *>(raw_pixptr(y, x)); }

    void fill(PixelType value) { fill(value, cliprect()); }
    void fill(PixelType value, rectangle const &bounds) { bitmap_t::fill(u64(value), bounds); }
    void plot_box(s32 x, s32 y, s32 width, s32 height, PixelType value)
    {
        fill(value, rectangle(x, x + width - 1, y, y + height - 1));
    }

protected:
    bitmap_specific(bitmap_format format, s32 width, s32 height, s32 xslop, s32 yslop)
        : bitmap_t(format, PIXEL_BITS, width, height, xslop, yslop)
    {
    }
    bitmap_specific(bitmap_format format, PixelType *base, s32 width, s32 height, s32 rowpixels) noexcept
        : bitmap_t(format, PIXEL_BITS, base, width, height, rowpixels)
    {
    }
    bitmap_specific(bitmap_format format, bitmap_specific &source, rectangle const &subrect) noexcept
        : bitmap_t(format, PIXEL_BITS, source, subrect)
    {
    }
    bitmap_specific(bitmap_specific &&) noexcept = default;
    bitmap_specific &operator=(bitmap_specific &&) noexcept = default;
};

// The concrete bitmaps: one class per format, adding only construction, wrapping and the
// format of its pixels.
#define ZELK_BITMAP_CLASS(name, pixel, fmt)                                                                            \
    class name : public bitmap_specific<pixel>                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr bitmap_format k_bitmap_format = fmt;                                                          \
                                                                                                                       \
        explicit name(s32 width = 0, s32 height = 0, s32 xslop = 0, s32 yslop = 0)                                     \
            : bitmap_specific(k_bitmap_format, width, height, xslop, yslop)                                            \
        {                                                                                                              \
        }                                                                                                              \
        name(pixel *base, s32 width, s32 height, s32 rowpixels) noexcept                                               \
            : bitmap_specific(k_bitmap_format, base, width, height, rowpixels)                                         \
        {                                                                                                              \
        }                                                                                                              \
        /* No palette reference, unlike wrap() of a sub-rectangle. */                                                  \
        name(name &source, rectangle const &subrect) noexcept : bitmap_specific(k_bitmap_format, source, subrect) {}   \
        name(name &&) noexcept = default;                                                                              \
        name &operator=(name &&) noexcept = default;                                                                   \
                                                                                                                       \
        void wrap(pixel *base, s32 width, s32 height, s32 rowpixels) noexcept                                          \
        {                                                                                                              \
            bitmap_t::wrap(base, width, height, rowpixels);                                                            \
        }                                                                                                              \
        /* Shares the source's palette. */                                                                             \
        void wrap(name const &source, rectangle const &subrect) noexcept { bitmap_t::wrap(source, subrect); }          \
                                                                                                                       \
        bitmap_format format() const noexcept { return k_bitmap_format; }                                              \
    }

// Palette indexes; bitmap_ind8 is also every priority bitmap.
ZELK_BITMAP_CLASS(bitmap_ind8, u8, BITMAP_FORMAT_IND8);
ZELK_BITMAP_CLASS(bitmap_ind16, u16, BITMAP_FORMAT_IND16);
ZELK_BITMAP_CLASS(bitmap_ind32, u32, BITMAP_FORMAT_IND32);
ZELK_BITMAP_CLASS(bitmap_ind64, u64, BITMAP_FORMAT_IND64);
// rgb_t colours, alpha ignored and used.
ZELK_BITMAP_CLASS(bitmap_rgb32, u32, BITMAP_FORMAT_RGB32);
ZELK_BITMAP_CLASS(bitmap_argb32, u32, BITMAP_FORMAT_ARGB32);
// Packed luma and chroma.
ZELK_BITMAP_CLASS(bitmap_yuy16, u16, BITMAP_FORMAT_YUY16);

#undef ZELK_BITMAP_CLASS

#endif
