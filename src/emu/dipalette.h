// The palette interface: a device that gives others a palette. Its tables and pens come with
// the palette itself; a device declares its sizes and capabilities here.
#ifndef ZELK_EMU_DIPALETTE_H
#define ZELK_EMU_DIPALETTE_H

#include "device.h"

#include "bitmap.h"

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

protected:
    void interface_validity_check(validity_checker &valid) const override;

    virtual u32 palette_entries() const noexcept = 0;
    virtual u32 palette_indirect_entries() const noexcept { return 0; }
    virtual bool palette_shadows_enabled() const noexcept { return false; }
    virtual bool palette_hilights_enabled() const noexcept { return false; }

private:
    bitmap_format m_format = BITMAP_FORMAT_RGB32;
};

#endif
