#include "drawgfx.h"

#include <algorithm>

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
        m_row_stride = layout.first_row_bits() >> 3;
        m_element_stride = layout.tile_bits >> 3;
        // Drawing reads the source in place and never writes through a raw element.
        m_pixel_base = const_cast<u8 *>(source);
    }
    else
    {
        m_plane_bits.assign(m_plane_count, 0);
        std::copy_n(layout.plane_bits, std::min<int>(m_plane_count, MAX_GFX_PLANES), m_plane_bits.begin());
        m_row_bits.resize(m_tile_height);
        // Without a wide table only the layout's own 32 offsets exist; beyond them reads 0.
        for (int y = 0; y < m_tile_height; ++y)
            m_row_bits[y] = layout.wide_row_bits ? layout.wide_row_bits[y] : y < MAX_GFX_SIZE ? layout.row_bits[y] : 0;
        m_column_bits.resize(m_tile_width);
        for (int x = 0; x < m_tile_width; ++x)
            m_column_bits[x] = layout.wide_column_bits ? layout.wide_column_bits[x]
                               : x < MAX_GFX_SIZE         ? layout.column_bits[x]
                                                          : 0;

        m_row_stride = m_tile_width;
        m_element_stride = u32(m_tile_height) * m_tile_width;
        m_pixel_storage.resize(std::size_t(m_element_count) * m_element_stride);
        m_pixel_base = m_pixel_storage.data();
    }

    m_needs_decode.assign(m_element_count, 1);
    if (m_pens_per_color <= 32)
        m_used_pens.resize(m_element_count);
    else
        m_used_pens.clear();
}
