#include "bitmap.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{

// Bytes of a width x height area with its slop border, or -1 when the geometry is unusable:
// a negative border, or a size beyond what the byte count of a bitmap can hold. Counting in
// 64 bits keeps a huge request from wrapping into a small allocation that drawing overruns.
std::int64_t allocation_bytes(s32 width, s32 height, s32 xslop, s32 yslop, u8 bpp) noexcept
{
    if (xslop < 0 || yslop < 0)
        return -1;
    std::int64_t const pixels =
        (std::int64_t(width) + 2 * std::int64_t(xslop)) * (std::int64_t(height) + 2 * std::int64_t(yslop));
    std::int64_t const bytes = pixels * bpp / 8;
    if (bytes > std::numeric_limits<s32>::max())
        return -1;
    return bytes;
}

} // namespace

bitmap_t::bitmap_t(bitmap_format format, u8 bpp, s32 width, s32 height, s32 xslop, s32 yslop)
    : m_format(format), m_bpp(bpp)
{
    allocate(width, height, xslop, yslop);
}

bitmap_t::bitmap_t(bitmap_format format, u8 bpp, void *base, s32 width, s32 height, s32 rowpixels) noexcept
    : m_base(base), m_rowpixels(rowpixels), m_width(width), m_height(height), m_format(format), m_bpp(bpp),
      m_cliprect(0, width - 1, 0, height - 1)
{
}

bitmap_t::bitmap_t(bitmap_format format, u8 bpp, bitmap_t &source, rectangle const &subrect) noexcept
    : m_base(source.raw_pixptr(subrect.min_y, subrect.min_x)), m_rowpixels(source.m_rowpixels),
      m_width(subrect.width()), m_height(subrect.height()), m_format(format), m_bpp(bpp),
      m_cliprect(0, subrect.width() - 1, 0, subrect.height() - 1)
{
}

bitmap_t::bitmap_t(bitmap_t &&that) noexcept
    : m_alloc(std::move(that.m_alloc)), m_allocbytes(that.m_allocbytes), m_base(that.m_base),
      m_rowpixels(that.m_rowpixels), m_width(that.m_width), m_height(that.m_height), m_format(that.m_format),
      m_bpp(that.m_bpp), m_palette(that.m_palette), m_cliprect(that.m_cliprect)
{
    // the reference changes hands: the total count stays the same
    that.m_palette = nullptr;
    that.reset();
}

bitmap_t &bitmap_t::operator=(bitmap_t &&that) noexcept
{
    if (this != &that)
    {
        m_alloc.reset();
        palette_t *const old_palette = m_palette;
        m_alloc = std::move(that.m_alloc);
        m_allocbytes = that.m_allocbytes;
        m_base = that.m_base;
        m_rowpixels = that.m_rowpixels;
        m_width = that.m_width;
        m_height = that.m_height;
        m_format = that.m_format;
        m_bpp = that.m_bpp;
        m_palette = that.m_palette;
        m_cliprect = that.m_cliprect;
        that.m_palette = nullptr;
        that.reset();
        if (old_palette != nullptr)
            old_palette->deref();
    }
    return *this;
}

bitmap_t::~bitmap_t()
{
    release_palette();
}

void bitmap_t::release_palette() noexcept
{
    if (m_palette != nullptr)
    {
        palette_t *const palette = m_palette;
        m_palette = nullptr;
        palette->deref();
    }
}

void bitmap_t::set_palette(palette_t *palette) noexcept
{
    if (palette != nullptr)
        palette->ref();
    release_palette();
    m_palette = palette;
}

void bitmap_t::reset() noexcept
{
    release_palette();
    m_alloc.reset();
    m_allocbytes = 0;
    m_base = nullptr;
    m_rowpixels = 0;
    m_width = 0;
    m_height = 0;
    m_cliprect.set(0, -1, 0, -1);
}

void bitmap_t::set_geometry(s32 width, s32 height, s32 xslop, s32 yslop) noexcept
{
    m_rowpixels = width + 2 * xslop;
    m_width = width;
    m_height = height;
    m_cliprect.set(0, width - 1, 0, height - 1);
    m_base = m_alloc.get() + (std::ptrdiff_t(xslop) + std::ptrdiff_t(yslop) * m_rowpixels) * (m_bpp / 8);
}

void bitmap_t::allocate(s32 width, s32 height, s32 xslop, s32 yslop)
{
    reset();
    if (width < 1 || height < 1)
        return;

    std::int64_t const bytes = allocation_bytes(width, height, xslop, yslop, m_bpp);
    if (bytes <= 0)
        return;
    m_alloc.reset(new (std::nothrow) u8[std::size_t(bytes)]);
    if (!m_alloc)
        return;
    std::memset(m_alloc.get(), 0, std::size_t(bytes));
    m_allocbytes = u32(bytes);
    set_geometry(width, height, xslop, yslop);
}

void bitmap_t::resize(s32 width, s32 height, s32 xslop, s32 yslop)
{
    if (width < 1 || height < 1)
        width = height = 0;

    std::int64_t const bytes = allocation_bytes(width, height, xslop, yslop, m_bpp);
    if (bytes < 0)
    {
        reset();
        return;
    }
    if (m_alloc && m_allocbytes >= bytes)
    {
        set_geometry(width, height, xslop, yslop);
        return;
    }

    // hold the palette over the reallocation, even when this bitmap holds its only reference
    palette_t *const palette = m_palette;
    m_palette = nullptr;
    allocate(width, height, xslop, yslop);
    m_palette = palette;
}

bool bitmap_t::area_in_memory(rectangle const &area) const noexcept
{
    if (area.empty())
        return true;
    if (m_base == nullptr)
        return false;
    if (!m_alloc)
        return true;
    // the border is as wide on both sides; rows are checked against the whole block
    s64 const xslop = (s64(m_rowpixels) - m_width) / 2;
    if (area.min_x < -xslop || area.max_x >= m_width + xslop)
        return false;
    s64 const bytes = m_bpp / 8;
    s64 const origin = static_cast<u8 const *>(m_base) - m_alloc.get();
    s64 const first = origin + (s64(area.min_y) * m_rowpixels + area.min_x) * bytes;
    s64 const last = origin + (s64(area.max_y) * m_rowpixels + area.max_x) * bytes;
    return first >= 0 && last + bytes <= s64(m_allocbytes);
}

void bitmap_t::wrap(void *base, s32 width, s32 height, s32 rowpixels) noexcept
{
    reset();
    m_base = base;
    m_rowpixels = rowpixels;
    m_width = width;
    m_height = height;
    m_cliprect.set(0, width - 1, 0, height - 1);
}

void bitmap_t::wrap(bitmap_t const &source, rectangle const &subrect) noexcept
{
    void *const base = source.raw_pixptr(subrect.min_y, subrect.min_x);
    s32 const rowpixels = source.m_rowpixels;
    // referenced first: wrapping a part of itself must not drop the last reference
    palette_t *const palette = source.m_palette;
    if (palette != nullptr)
        palette->ref();
    reset();
    m_base = base;
    m_rowpixels = rowpixels;
    m_width = subrect.width();
    m_height = subrect.height();
    m_cliprect.set(0, m_width - 1, 0, m_height - 1);
    m_palette = palette;
}

namespace
{

// One span per row from a single address computation; the spans are plain loops that the
// compiler turns into wide stores (this file is built with the vectoriser's full cost model).
template <typename T> void fill_rows(void *first, std::ptrdiff_t rowbytes, s32 rows, std::size_t count, T value)
{
    u8 *row = static_cast<u8 *>(first);
    for (s32 y = 0; y < rows; ++y, row += rowbytes)
    {
        T *const span = reinterpret_cast<T *>(row);
#pragma GCC unroll 4
        for (std::size_t x = 0; x < count; ++x)
            span[x] = value;
    }
}

} // namespace

void bitmap_t::fill(u64 value, rectangle const &bounds)
{
    rectangle const area = bounds & m_cliprect;
    if (area.empty())
        return;

    std::size_t const count = std::size_t(area.width());
    s32 const rows = area.height();
    void *const first = raw_pixptr(area.min_y, area.min_x);
    std::ptrdiff_t const pitch = std::ptrdiff_t(rowbytes());
    switch (m_bpp)
    {
    case 8:
    {
        u8 *row = static_cast<u8 *>(first);
        for (s32 y = 0; y < rows; ++y, row += pitch)
            std::memset(row, u8(value), count);
        break;
    }
    case 16:
        fill_rows<u16>(first, pitch, rows, count, u16(value));
        break;
    case 32:
        fill_rows<u32>(first, pitch, rows, count, u32(value));
        break;
    case 64:
        fill_rows<u64>(first, pitch, rows, count, value);
        break;
    default:
        break;
    }
}
