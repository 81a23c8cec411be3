#include "dipalette.h"

#include "osdoutput.h"

device_palette_interface::device_palette_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "palette")
{
    (void)mconfig;
}

device_palette_interface::~device_palette_interface() = default;

void device_palette_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;
    if (palette_entries() == 0)
        osd_printf_error("Palette has no entries specified\n");
}
