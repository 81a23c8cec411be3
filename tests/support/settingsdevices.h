// A device whose ports hold what the machine settings menus look at; which ports it has is
// chosen before the machine starts. Added below a UI test system's root by the test.
//
// dips: port "DSW1" with "Lives" (mask 0x03, default 0x01, settings "1" "2" "3" "5", at SW1:1,2),
//   "Bonus" (0x10 at SW1:5), "Invert" (0x20, default 0x20, at SW2:!1), "Hidden" (0x40 at SW2:2,
//   enabled only while bit 1 of DSW1 is set), "Far" (0x80 at SW3:40, outside the bank), "Short"
//   (0x100 with two locations SW3:1,2 for its one bit) and the configuration field "Monitor"
//   (0x200: "Color", "Mono").
// other_dips: port "DSW" with "Sound" (0x01 at SW1:1), the bank name of dips on another device.
// many_banks: sixteen one-switch fields "B1" .. "B16", each in a bank of its own name.
// analog: "Paddle" (default 0x80 of 0..255, delta 10, centre 20), "Pedal" (delta 70), "Dial"
//   (sensitivity 5), "Gun" (a light gun), "Wheel" (a wrapping positional 0..7, default 4) and
//   "Flat" (a stick whose minimum equals its maximum), each in a port of its own.
// many_analog: 48 paddles "P1" .. "P48", one port each.
// toggles: port "TOG" with "Latch" (button 1, toggle), "Plain" (button 2), "Mode" (a toggle
//   with settings "A" "B" "C", mask 0x0c) and "Gated" (button 3, toggle, whose condition on
//   bit 0x20 of "TOG" never passes).
#ifndef ZELK_TESTS_SUPPORT_SETTINGSDEVICES_H
#define ZELK_TESTS_SUPPORT_SETTINGSDEVICES_H

#include "emu/device.h"
#include "emu/ioport.h"

namespace zelk::test
{

class settings_ports_device : public device_t
{
public:
    enum class kind
    {
        dips,
        other_dips,
        many_banks,
        analog,
        many_analog,
        toggles
    };

    settings_ports_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    kind ports = kind::dips;

protected:
    void device_start() override {}
    ioport_constructor device_input_ports() const override;
};

// Adds a ports device of the kind under the tag below the owner, for ui_machine's configure.
void add_settings_ports(machine_config &config, device_t &owner, char const *tag, settings_ports_device::kind kind);

} // namespace zelk::test

DECLARE_DEVICE_TYPE(SETTINGS_PORTS, zelk::test::settings_ports_device)

#endif
