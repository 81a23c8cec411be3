// The constant record of one emulated system.
#ifndef ZELK_EMU_GAMEDRV_H
#define ZELK_EMU_GAMEDRV_H

#include "device.h"

class internal_layout;
struct tiny_rom_entry;

struct machine_flags
{
    enum type : u32
    {
        MASK_ORIENTATION = 0x00000007,
        MASK_TYPE = 0x00000038,

        FLIP_X = 0x00000001,
        FLIP_Y = 0x00000002,
        SWAP_XY = 0x00000004,
        ROT0 = 0x00000000,
        ROT90 = FLIP_X | SWAP_XY,
        ROT180 = FLIP_X | FLIP_Y,
        ROT270 = FLIP_Y | SWAP_XY,

        TYPE_ARCADE = 0x00000008,
        TYPE_CONSOLE = 0x00000010,
        TYPE_COMPUTER = 0x00000018,
        TYPE_OTHER = 0x00000038,

        NOT_WORKING = 0x00000040,
        SUPPORTS_SAVE = 0x00000080,
        NO_COCKTAIL = 0x00000100,
        IS_BIOS_ROOT = 0x00000200,
        REQUIRES_ARTWORK = 0x00000400,
        CLICKABLE_ARTWORK = 0x00000800,
        UNOFFICIAL = 0x00001000,
        NO_SOUND_HW = 0x00002000,
        MECHANICAL = 0x00004000,
        IS_INCOMPLETE = 0x00008000
    };
};

constexpr machine_flags::type operator|(machine_flags::type a, machine_flags::type b) noexcept
{
    return machine_flags::type(u32(a) | u32(b));
}

constexpr machine_flags::type operator&(machine_flags::type a, machine_flags::type b) noexcept
{
    return machine_flags::type(u32(a) & u32(b));
}

class game_driver
{
public:
    using machine_creator_wrapper = void (*)(machine_config &, device_t &);
    using driver_init_wrapper = void (*)(device_t &);

    device_type type;   // the driver class's record; not in the type registry
    char const *parent; // short name of the parent system, "0" for none
    char const *year;
    char const *manufacturer;
    machine_creator_wrapper machine_creator; // adds the system's devices
    ioport_constructor ipt;                  // may be null
    driver_init_wrapper driver_init;
    tiny_rom_entry const *rom;
    char const *compatible_with;           // may be null
    internal_layout const *default_layout; // may be null
    machine_flags::type flags;
    char name[17]; // short name
};

namespace emu::detail
{

// The wrappers that let a system record call members of its driver class.
template <class DriverClass, void (DriverClass::*Config)(machine_config &)>
void driver_machine_creator(machine_config &config, device_t &owner)
{
    (static_cast<DriverClass &>(owner).*Config)(config);
}

template <class DriverClass, void (DriverClass::*Init)()> void driver_init_function(device_t &owner)
{
    (static_cast<DriverClass &>(owner).*Init)();
}

} // namespace emu::detail

#endif
