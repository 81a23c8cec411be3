// Integer rectangles and two-dimensional pixel buffers: what every drawing operation writes
// into and reads from.
//
// A bitmap owns its pixels or wraps memory that somebody else owns. An owned allocation may
// carry a border of slop pixels around the visible area, which drawing code may touch freely;
// pixel (0, 0) is the first visible one and negative coordinates reach into the border.
#ifndef ZELK_LIB_UTIL_BITMAP_H
#define ZELK_LIB_UTIL_BITMAP_H

#include "coretypes.h"

#include <algorithm>
#include <memory>

// An area with inclusive bounds on both axes.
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
    s32 max_x = 0;
    s32 min_y = 0;
    s32 max_y = 0;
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
    s32 rowbytes() const noexcept { return m_rowpixels * m_bpp / 8; }
    u8 bpp() const noexcept { return m_bpp; }
    bitmap_format format() const noexcept { return m_format; }
    bool valid() const noexcept { return m_base != nullptr; }
    rectangle const &cliprect() const noexcept { return m_cliprect; }
    void *raw_pixptr(s32 y, s32 x = 0) const noexcept
    {
        return static_cast<u8 *>(m_base) + (std::ptrdiff_t(y) * m_rowpixels + x) * m_bpp / 8;
    }

    // A failed allocation leaves the bitmap empty; callers check valid().
    void allocate(s32 width, s32 height, s32 xslop = 0, s32 yslop = 0);
    // Reuses the allocation when it is large enough, without clearing or moving the pixels.
    void resize(s32 width, s32 height, s32 xslop = 0, s32 yslop = 0);
    void reset() noexcept;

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
    std::unique_ptr<u8[]> m_alloc; // null when wrapping memory of somebody else
    u32 m_allocbytes = 0;
    void *m_base = nullptr; // pixel (0, 0)
    s32 m_rowpixels = 0;
    s32 m_width = 0;
    s32 m_height = 0;
    bitmap_format m_format;
    u8 m_bpp;
    rectangle m_cliprect{0, -1, 0, -1};
};

// A bitmap of one pixel type.
template <typename PixelType>
class bitmap_specific : public bitmap_t
{
public:
    using pixel_t = PixelType;
    static constexpr int PIXEL_BITS = 8 * sizeof(PixelType);

    u8 bpp() const noexcept { return PIXEL_BITS; }

    // No bounds or clip check: slop coordinates are legal.
    PixelType *pix(s32 y, s32 x = 0) noexcept { return static_cast<PixelType *>(raw_pixptr(y, x)); }
    PixelType const *pix(s32 y, s32 x = 0) const noexcept
    {
        return static_cast<PixelType const *>(raw_pixptr(y, x));
    }

    void fill(PixelType value) { fill(value, cliprect()); }
    void fill(PixelType value, rectangle const &bounds)
    {
        rectangle const area = bounds & cliprect();
        if (area.empty())
            return;
        for (s32 y = area.min_y; y <= area.max_y; ++y)
            std::fill_n(pix(y, area.min_x), area.width(), value);
    }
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

// 32-bit colour pixels.
class bitmap_rgb32 : public bitmap_specific<u32>
{
public:
    static constexpr bitmap_format k_bitmap_format = BITMAP_FORMAT_RGB32;

    explicit bitmap_rgb32(s32 width = 0, s32 height = 0, s32 xslop = 0, s32 yslop = 0)
        : bitmap_specific(k_bitmap_format, width, height, xslop, yslop)
    {
    }
    bitmap_rgb32(u32 *base, s32 width, s32 height, s32 rowpixels) noexcept
        : bitmap_specific(k_bitmap_format, base, width, height, rowpixels)
    {
    }
    bitmap_rgb32(bitmap_rgb32 &source, rectangle const &subrect) noexcept
        : bitmap_specific(k_bitmap_format, source, subrect)
    {
    }
    bitmap_rgb32(bitmap_rgb32 &&) noexcept = default;
    bitmap_rgb32 &operator=(bitmap_rgb32 &&) noexcept = default;

    void wrap(u32 *base, s32 width, s32 height, s32 rowpixels) noexcept
    {
        bitmap_t::wrap(base, width, height, rowpixels);
    }
    void wrap(bitmap_rgb32 const &source, rectangle const &subrect) noexcept { bitmap_t::wrap(source, subrect); }

    bitmap_format format() const noexcept { return k_bitmap_format; }
};

#endif
