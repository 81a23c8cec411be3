// The graphics-decode interface: turns a device's table of decode entries over regions and
// shares into graphics elements once the device has started, and binds their palette.
#ifndef ZELK_EMU_DIGFX_H
#define ZELK_EMU_DIGFX_H

#include "devfind.h"
#include "device.h"
#include "drawgfx.h"

#include <array>
#include <memory>

class device_palette_interface;

constexpr int MAX_GFX_ELEMENTS = 32;

// Decode entry flags: the scales less one, where the data lives and how its bits are numbered.
constexpr u32 GFXENTRY_XSCALEMASK = 0x000000ff;
constexpr u32 GFXENTRY_YSCALEMASK = 0x0000ff00;
constexpr u32 GFXENTRY_XSCALESHIFT = 0;
constexpr u32 GFXENTRY_YSCALESHIFT = 8;
constexpr u32 GFXENTRY_RAM = 0x00010000;     // a memory share rather than a region
constexpr u32 GFXENTRY_DEVICE = 0x00020000;  // the tag is relative to the device, not its owner
constexpr u32 GFXENTRY_REVERSE = 0x00040000; // bits within bytes numbered the other way

constexpr u32 GFXENTRY_XSCALE(u32 scale) noexcept
{
    return ((scale - 1) << GFXENTRY_XSCALESHIFT) & GFXENTRY_XSCALEMASK;
}
constexpr u32 GFXENTRY_YSCALE(u32 scale) noexcept
{
    return ((scale - 1) << GFXENTRY_YSCALESHIFT) & GFXENTRY_YSCALEMASK;
}

// One entry of a decode table; a table ends with an entry whose layout is null.
struct gfx_decode_entry
{
    char const *memory_region; // a region or share; null for an entry without data
    u32 start;                 // byte offset of the first tile
    gfx_layout const *gfxlayout;
    u16 color_codes_offset;
    u16 total_color_codes;
    u32 flags;
};

constexpr gfx_decode_entry GFXDECODE_END{nullptr, 0, nullptr, 0, 0, 0};

class device_gfx_interface : public device_interface
{
public:
    device_gfx_interface(machine_config const &mconfig, device_t &device, gfx_decode_entry const *gfxinfo = nullptr,
                         char const *palette_tag = finder_base::DUMMY_TAG);
    ~device_gfx_interface() override;

    // Configuration.
    void set_info(gfx_decode_entry const *gfxinfo) noexcept { m_decode_table = gfxinfo; }
    // Relative to the device being configured.
    void set_palette(char const *tag) noexcept { m_palette.set_tag(tag); }
    void set_palette_disable(bool disable) noexcept { m_palette_disabled = disable; }

    device_palette_interface *palette() const noexcept { return m_palette.target(); }
    gfx_element *gfx(int index) const noexcept
    {
        return index >= 0 && index < MAX_GFX_ELEMENTS ? m_gfx[index].get() : nullptr;
    }
    bool decoded() const noexcept { return m_decoded; }

    // Entry i fills slot i, replacing what it held; a null table does nothing.
    void decode_gfx(gfx_decode_entry const *gfxdecodeinfo);

protected:
    void interface_validity_check(validity_checker &valid) const override;
    void interface_pre_start() override;
    void interface_post_start() override;

private:
    optional_device<device_palette_interface> m_palette;
    gfx_decode_entry const *m_decode_table;
    bool m_palette_disabled = false;
    bool m_decoded = false;
    // Declared after the finder, so the elements go first and the last slot before the others.
    std::array<std::unique_ptr<gfx_element>, MAX_GFX_ELEMENTS> m_gfx;
};

// A device that only carries a graphics-decode interface (type record in drawgfx.cpp).
class gfxdecode_device : public device_t, public device_gfx_interface
{
public:
    gfxdecode_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);
    ~gfxdecode_device() override;

protected:
    void device_start() override;
};

DECLARE_DEVICE_TYPE(GFXDECODE, gfxdecode_device)

#endif
