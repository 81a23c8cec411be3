/*
 * Turns tiles described by bit offsets into one byte per pixel, on demand. Setting a layout or
 * source only records geometry and pointers and marks the tiles; the bits are read when a marked
 * tile is first asked for. Planar tiles are unpacked into storage the element owns, while raw ones
 * are read where they lie, so for them decoding at most gathers the used-pen mask. The base
 * pointer, strides, marks and masks depend on each other and have to change together.
 */
#include "drawgfx.h"

#include "digfx.h"

#include <algorithm>

// The type's source text is fixed, as the palette's is.
emu::detail::device_type_impl<gfxdecode_device> const GFXDECODE_device_type_record("gfxdecode", "gfxdecode",
                                                                                   "emu/drawgfx");
emu::detail::device_type_impl_base const &GFXDECODE = GFXDECODE_device_type_record;

gfxdecode_device::gfxdecode_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, GFXDECODE, tag, owner, clock), device_gfx_interface(mconfig, *this)
{
}

gfxdecode_device::~gfxdecode_device() = default;

// The interface decodes its table once the device has started.
void gfxdecode_device::device_start() {}

gfx_element::gfx_element(device_palette_interface *palette, gfx_layout const &layout, u8 const *source, u32 bit_xor,
                         u32 color_count, u32 first_pen)
    : m_owner_palette(palette), m_first_pen(first_pen), m_color_count(color_count), m_bit_xor(bit_xor)
{
    set_layout(layout, source);
}

void gfx_element::set_layout(gfx_layout const &layout, u8 const *source)
{
    m_draw_width = m_tile_width = layout.tile_width;
    m_draw_height = m_tile_height = layout.tile_height;
    // A new layout drops any source clip, since the old offsets belonged to the former tile size.
    m_clip_x = m_clip_y = 0;
    m_element_count = layout.tile_count;
    m_source_data = source;

    // Kept in 16 bits; shifts of 16 and more give 0 without overflowing.
    m_pens_per_color = m_color_stride = layout.plane_count < 16 ? u16(1u << layout.plane_count) : u16(0);
    m_is_raw = !layout.planar();
    m_plane_count = u8(layout.plane_count);
    m_tile_bits = layout.tile_bits;

    if (m_is_raw)
    {
        m_plane_bits.clear();
        m_column_bits.clear();
        m_row_bits.clear();
        m_pixel_storage.clear();
        // Offsets are in bits and strides in bytes: a first row offset of 2048 gives rows 256
        // bytes apart.
        m_row_stride = layout.first_row_bits() >> 3;
        m_element_stride = layout.tile_bits >> 3;
        // Drawing reads the source in place and never writes through a raw element.
        m_pixel_base = const_cast<u8 *>(source);
    }
    else
    {
        m_plane_bits.assign(m_plane_count, 0);
        // The copy stops at the eight offsets the layout holds, whatever its plane count.
        std::copy_n(layout.plane_bits, std::min<int>(m_plane_count, MAX_GFX_PLANES), m_plane_bits.begin());
        m_row_bits.resize(m_tile_height);
        // Without a wide table only the layout's own 32 offsets exist; beyond them reads 0.
        for (int y = 0; y < m_tile_height; ++y)
            m_row_bits[y] = layout.wide_row_bits ? layout.wide_row_bits[y] : y < MAX_GFX_SIZE ? layout.row_bits[y] : 0;
        m_column_bits.resize(m_tile_width);
        for (int x = 0; x < m_tile_width; ++x)
            m_column_bits[x] = layout.wide_column_bits ? layout.wide_column_bits[x]
                               : x < MAX_GFX_SIZE      ? layout.column_bits[x]
                                                       : 0;

        m_row_stride = m_tile_width;
        // Decoded tiles are packed without gaps: a 16 by 16 tile takes 256 bytes, and 1024 of them
        // 262144.
        m_element_stride = u32(m_tile_height) * m_tile_width;
        m_pixel_storage.resize(std::size_t(m_element_count) * m_element_stride);
        m_pixel_base = m_pixel_storage.data();
    }

    // Masks from an earlier layout may survive the resize below, so they count only once a tile's
    // mark is cleared. A mask has one bit per pen, hence the limit of 32.
    m_needs_decode.assign(m_element_count, 1);
    if (m_pens_per_color <= 32)
        m_used_pens.resize(m_element_count);
    else
        m_used_pens.clear();
}

// The vector of marks stays empty, so fetching pixels never triggers a decode, and the element
// stride of 0 makes every code lead to the same tile. With 256 pens in total, a first pen of 16
// and a stride of 16, there are (256 - 16) / 16 = 15 colours.
gfx_element::gfx_element(device_palette_interface *palette, u8 *pixels, u16 width, u16 height, u32 row_stride,
                         u32 total_pens, u32 first_pen, u32 color_stride)
    : m_owner_palette(palette), m_draw_width(width), m_draw_height(height), m_tile_width(width), m_tile_height(height),
      m_element_count(1), m_first_pen(first_pen), m_pens_per_color(u16(color_stride)),
      m_color_stride(u16(color_stride)), m_color_count(color_stride ? (total_pens - first_pen) / color_stride : 0),
      m_row_stride(row_stride), m_element_stride(0), m_source_data(pixels), m_pixel_base(pixels), m_is_raw(true),
      m_plane_count(0), m_bit_xor(0), m_tile_bits(0)
{
}

void gfx_element::set_raw_layout(u8 const *source, u32 width, u32 height, u32 total, u32 row_step_bits,
                                 u32 tile_step_bits)
{
    m_draw_width = m_tile_width = u16(width);
    m_draw_height = m_tile_height = u16(height);
    m_clip_x = m_clip_y = 0;
    m_element_count = total;
    m_is_raw = true;
    m_plane_count = 8;
    // A whole byte per pixel allows 256 pens, too many for a 32-bit mask, so the masks are dropped
    // below.
    m_pens_per_color = m_color_stride = 256;
    m_tile_bits = tile_step_bits;
    m_plane_bits.clear();
    m_column_bits.clear();
    m_row_bits.clear();
    m_pixel_storage.clear();
    m_source_data = source;
    m_pixel_base = const_cast<u8 *>(source);
    m_element_stride = tile_step_bits >> 3;
    m_row_stride = row_step_bits >> 3;
    m_needs_decode.assign(total, 1);
    m_used_pens.clear();
}

void gfx_element::set_source(u8 const *source)
{
    m_source_data = source;
    // Passing the same pointer again is therefore enough to have changed source memory decoded
    // afresh. Old pixels stay in storage until each tile is next fetched.
    std::fill(m_needs_decode.begin(), m_needs_decode.end(), u8(1));
    if (m_is_raw)
        m_pixel_base = const_cast<u8 *>(source);
}

void gfx_element::set_source_clip(u32 xoffs, u32 width, u32 yoffs, u32 height) noexcept
{
    // The offsets are added when pixels are fetched, and nothing here compares them with the tile
    // size: offset plus width or height must stay within the tile.
    m_clip_x = u16(xoffs);
    m_draw_width = u16(width);
    m_clip_y = u16(yoffs);
    m_draw_height = u16(height);
}

void gfx_element::set_source_and_total(u8 const *source, u32 total)
{
    m_element_count = total;
    m_source_data = source;
    m_needs_decode.assign(total, 1);
    if (m_pens_per_color <= 32)
        m_used_pens.resize(total);
    if (m_is_raw)
        m_pixel_base = const_cast<u8 *>(source);
    else
    {
        // Resizing may move the storage, so the base pointer is taken again afterwards. The
        // element stride still comes from the last layout.
        m_pixel_storage.resize(std::size_t(total) * m_element_stride);
        m_pixel_base = m_pixel_storage.data();
    }
}

// Unpacks one tile if it is planar, then records which pens it uses if masks are kept, and finally
// clears its mark. The code is not checked against the element count before pixels are accessed.
void gfx_element::decode(u32 code)
{
    std::size_t const tile = std::size_t(code) * m_element_stride;
    if (!m_is_raw)
    {
        u8 *const pixels = m_pixel_base + tile;
        // The planes are ORed in one after another, so bits left from an earlier decode would
        // otherwise show through.
        std::fill_n(pixels, m_element_stride, u8(0));
        // Plane 0 gives the most significant bit; bit addresses count from each byte's top bit
        // and wrap in 32 bits.
        u8 value_bit = m_plane_count ? u8(1u << (m_plane_count - 1)) : 0;
        // With four planes the bit values run 8, 4, 2, 1, so a pixel set only in planes 0 and 3
        // becomes 9.
        for (u32 plane = 0; plane < m_plane_count; ++plane, value_bit >>= 1)
        {
            u32 const plane_start = code * m_tile_bits + m_plane_bits[plane];
            for (u32 y = 0; y < m_tile_height; ++y)
            {
                u32 const row_start = plane_start + m_row_bits[y];
                u8 *const row = pixels + std::size_t(y) * m_row_stride;
                for (u32 x = 0; x < m_tile_width; ++x)
                {
                    // Bit address 10 means byte 1, mask 0x20. An XOR value of 8 would turn it into
                    // address 2, the same bit of the neighbouring byte.
                    u32 const bit = (row_start + m_column_bits[x]) ^ m_bit_xor;
                    if (m_source_data[bit >> 3] & (0x80 >> (bit & 7)))
                        row[x] |= value_bit;
                }
            }
        }
    }

    if (code < m_used_pens.size())
    {
        u8 const *const pixels = m_pixel_base + tile;
        // Pixels of values 0 and 3 alone give the mask 9. Reducing the value to 0-31 keeps the
        // shift defined even if a raw source holds larger bytes.
        u32 used = 0;
        for (u32 y = 0; y < m_tile_height; ++y)
        {
            u8 const *const row = pixels + std::size_t(y) * m_row_stride;
            for (u32 x = 0; x < m_tile_width; ++x)
                used |= 1u << (row[x] & 31);
        }
        m_used_pens[code] = used;
    }
    // An element built over existing pixels has no marks, which this test allows for.
    if (code < m_needs_decode.size())
        m_needs_decode[code] = 0;
}
