// Cards for the device information view and devices for the pseudo-terminal menu: a card that
// brings processors, screens, sound chips, BIOS choices, switches, inputs and a slot; one that
// brings nothing; one whose constructor throws; and two ports with a pseudo terminal each.
// Include from test programs that link the emulation core.
#ifndef ZELK_TESTS_SUPPORT_INFOCARDS_H
#define ZELK_TESTS_SUPPORT_INFOCARDS_H

#include "emu/device.h"
#include "emu/disound.h"

#include <stdexcept>

class machine_config;

namespace zelk::test
{

class test_slot_device;

DECLARE_DEVICE_TYPE(INFO_CARD, info_card_device)
DECLARE_DEVICE_TYPE(INFO_THROWING_CARD, info_throwing_card_device)
DECLARE_DEVICE_TYPE(INFO_SILENT, info_silent_device)

// ":cpu1" and ":cpu2" alike at 16 MHz, ":cpu3" of that type at 8 MHz, ":idle" at clock 0; the
// screens ":screen" (320 x 240 at 59.922743 Hz), ":vector" and ":slow" (turned, one frame in
// two seconds); ":fm1" and ":fm2" alike at 3.579545 MHz and ":beeper", which makes no sound;
// two BIOS choices, the second the default; DIP switches "Lives" (default matched) and "Odd"
// (default matched by none), the setting "Monitor", three user inputs and a keyboard key; the
// slot ":sub" without a default.
class info_card_device : public device_t
{
public:
    info_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_add_mconfig(machine_config &config) override;
    ioport_constructor device_input_ports() const override;
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override {}
};

class info_throwing_card_device : public device_t
{
public:
    info_throwing_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

class info_silent_device : public device_t, public device_sound_interface
{
public:
    info_silent_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    bool issound() override { return false; }

protected:
    void device_start() override {}
};

// Adds "info", "throws" and "slot" (a card named like the top-level slot ":slot" itself) to the
// slot's options.
void add_info_options(test_slot_device &slot);

// ":port1:pty" and ":port2:pty" below two plain devices.
void add_pty_ports(machine_config &config, device_t &owner);

} // namespace zelk::test

#endif
