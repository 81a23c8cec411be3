// ROM loading: fills the machine's regions from its ROM sets. Nothing is loaded yet.
#ifndef ZELK_EMU_ROMLOAD_H
#define ZELK_EMU_ROMLOAD_H

#include "coretypes.h"

#include <string_view>

class device_t;
class rom_entry;
class running_machine;
class software_list_device;

class rom_load_manager
{
public:
    explicit rom_load_manager(running_machine &machine) noexcept : m_machine(machine) {}
    rom_load_manager(rom_load_manager const &) = delete;
    rom_load_manager &operator=(rom_load_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    void load_software_part_region(device_t &device, software_list_device &swlist, std::string_view swname,
                                   rom_entry const *start_region);

private:
    running_machine &m_machine;
};

#endif
