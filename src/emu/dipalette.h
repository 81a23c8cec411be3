// The palette interface: a device that gives others a palette. It owns a palette_t sized by
// the device, turns its entries into pens for the pen format (RGB32: the adjusted colours
// themselves; IND16: indexes into the adjusted table), keeps optional indirect colours, builds
// the shadow and highlight groups with their lookup tables, and saves the raw colours and
// contrasts with the machine's states.
//
// Groups: 0 holds the device's entries; with shadows group 1 is the shadow group (contrast
// 0.6), with highlights the next group is the highlight group (contrast 1/0.6). Entry i of
// group g is adjusted index g * C + i; the palette's fixed black and white follow them.
#ifndef ZELK_EMU_DIPALETTE_H
#define ZELK_EMU_DIPALETTE_H

#include "device.h"
#include "save.h"

#include "lib/util/bitmap.h"
#include "lib/util/palette.h"

#include <string>
#include <vector>

class gfx_element;

class device_palette_interface : public device_interface
{
public:
    device_palette_interface(machine_config const &mconfig, device_t &device);
    ~device_palette_interface() override;

    u32 entries() const { return palette_entries(); }
    u32 indirect_entries() const { return palette_indirect_entries(); }
    bool shadows_enabled() const { return palette_shadows_enabled(); }
    bool hilights_enabled() const { return palette_hilights_enabled(); }

    // The pen format; the screen that uses the palette sets it before the palette starts.
    bitmap_format format() const noexcept { return m_format; }
    void set_format(bitmap_format format) noexcept { m_format = format; }

    palette_t *palette() const noexcept { return m_palette; }
    pen_t const *pens() const noexcept { return m_pens; }
    pen_t pen(u32 index) const noexcept { return m_pens[index]; }
    // The entry's contrast; 1.0 past the entry count.
    double pen_contrast(pen_t pen) const noexcept;
    pen_t black_pen() const noexcept { return m_black_pen; }
    pen_t white_pen() const noexcept { return m_white_pen; }
    u32 shadow_group() const noexcept { return m_shadow_group; }
    u32 hilight_group() const noexcept { return m_hilight_group; }
    // The table that set_shadow_mode selected; null without shadows.
    pen_t const *shadow_table() const noexcept { return m_shadow_table; }
    // Tables 0 and 2 shadow, 1 and 3 highlight; null where the group is off.
    pen_t const *shadow_table(int mode) const noexcept;
    rgb_t pen_color(pen_t pen) const noexcept { return m_palette->entry_color(pen); }
    rgb_t indirect_color(u32 index) const noexcept { return m_indirect_colors[index]; }
    u16 pen_indirect(u32 pen) const noexcept { return m_indirect_pens[pen]; }
    std::vector<rgb_t> const &indirect_colors() const noexcept { return m_indirect_colors; }
    std::vector<u16> const &indirect_pens() const noexcept { return m_indirect_pens; }

    void set_pen_color(pen_t pen, u8 r, u8 g, u8 b) { m_palette->entry_set_color(pen, rgb_t(r, g, b)); }
    void set_pen_color(pen_t pen, rgb_t rgb) { m_palette->entry_set_color(pen, rgb); }
    void set_pen_red_level(pen_t pen, u8 level) { m_palette->entry_set_red_level(pen, level); }
    void set_pen_green_level(pen_t pen, u8 level) { m_palette->entry_set_green_level(pen, level); }
    void set_pen_blue_level(pen_t pen, u8 level) { m_palette->entry_set_blue_level(pen, level); }
    void set_pen_contrast(pen_t pen, double contrast) { m_palette->entry_set_contrast(pen, float(contrast)); }

    // Stores the colour (alpha forced to 0xff) and recolours every pen that uses it, in order.
    void set_indirect_color(u32 index, rgb_t rgb);
    void set_pen_indirect(pen_t pen, u16 index);

    // The contrast of the shadow or highlight group; of group 0 when that group is off.
    void set_shadow_factor(double factor);
    void set_highlight_factor(double factor);
    void set_shadow_mode(int mode);
    // Rebuilds table mode as every 15-bit colour plus the deltas (limited to +-255), each sum
    // limited to 0..255 or, with noclip, wrapped to 8 bits.
    void set_shadow_dRGB32(int mode, int dr, int dg, int db, bool noclip);

    // Bit n for each of the colour's pens whose indirect index equals transcolor.
    u32 transpen_mask(gfx_element const &gfx, u32 color, u32 transcolor) const;

protected:
    void interface_validity_check(validity_checker &valid) const override;
    void interface_pre_start() override;
    void interface_post_start() override;
    void interface_post_stop() override;
    void interface_pre_save() override;
    void interface_post_load() override;

    virtual u32 palette_entries() const noexcept = 0;
    virtual u32 palette_indirect_entries() const noexcept { return 0; }
    virtual bool palette_shadows_enabled() const noexcept { return false; }
    virtual bool palette_hilights_enabled() const noexcept { return false; }

private:
    struct shadow_table_data
    {
        pen_t *base = nullptr;
        s16 dr = 0;
        s16 dg = 0;
        s16 db = 0;
        bool noclip = false;
    };

    void configure_rgb_shadows(int mode, float factor);
    shadow_table_data &existing_table(int mode);
    void release_palette() noexcept;
    std::string check_incoming(save_manager::incoming_state const &state) const;

    palette_t *m_palette = nullptr; // one counted reference, from pre-start to post-stop
    pen_t const *m_pens = nullptr;
    bitmap_format m_format = BITMAP_FORMAT_RGB32;
    pen_t *m_shadow_table = nullptr;
    u32 m_shadow_group = 0;
    u32 m_hilight_group = 0;
    pen_t m_white_pen = 0;
    pen_t m_black_pen = 0;
    std::vector<rgb_t> m_indirect_colors;
    std::vector<u16> m_indirect_pens;
    shadow_table_data m_shadow_tables[4];
    std::vector<u32> m_save_pen;
    std::vector<float> m_save_contrast;
    std::vector<pen_t> m_pen_array;
    std::vector<pen_t> m_shadow_array;
    std::vector<pen_t> m_hilight_array;
};

#endif
