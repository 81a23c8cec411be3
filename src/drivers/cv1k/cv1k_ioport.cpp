/*
 * Builds the field lists through which the machine reads its controls and switches. One shared
 * builder adds every port; the two set-specific builders run it first, then reopen a single port
 * to change a few bits. The output port works the other way round: a write goes through a delegate
 * to a small handler, which passes one bit to the RTC9701 under the owner.
 */
#include "cv1k_ioport.h"

#include "devices/machine/rtc9701/rtc9701.h"

#include <cstdint>

namespace
{

// Names from the input system's table of built-in strings.
char const *builtin_string(std::uintptr_t id) noexcept
{
    // The result is a small number in the form of a pointer, not the place of a text, so code here
    // must not read through it.
    return reinterpret_cast<char const *>(id);
}
char const *const STR_OFF = builtin_string(1);
char const *const STR_ON = builtin_string(2);
char const *const STR_SERVICE_MODE = builtin_string(53);
char const *const STR_UNUSED = builtin_string(116);

constexpr char EEPROM_TAG[] = "eeprom";

// Each output line passes only its new value on.
void eeprom_data(rtc9701_device &rtc, ioport_field &, u32, ioport_value, ioport_value newval)
{
    rtc.write_bit(int(newval));
}

void eeprom_clock(rtc9701_device &rtc, ioport_field &, u32, ioport_value, ioport_value newval)
{
    rtc.set_clock_line(int(newval));
}

void eeprom_cs(rtc9701_device &rtc, ioport_field &, u32, ioport_value, ioport_value newval)
{
    rtc.set_cs_line(int(newval));
}

// Adds eight fields to the port opened last, so port_alloc has to come just before. Players count
// from 0. The mask runs from 0x01 for up to 0x80 for the fourth button; as it is also the default,
// an idle bit reads 1 and a pressed one 0.
void player_controls(ioport_configurer &configurer, u8 player)
{
    static constexpr ioport_type CONTROLS[] = {IPT_JOYSTICK_UP,    IPT_JOYSTICK_DOWN, IPT_JOYSTICK_LEFT,
                                               IPT_JOYSTICK_RIGHT, IPT_BUTTON1,       IPT_BUTTON2,
                                               IPT_BUTTON3,        IPT_BUTTON4};
    ioport_value mask = 0x01;
    for (ioport_type const type : CONTROLS)
    {
        configurer.field_alloc(type, mask, mask).field_set_player(player);
        mask <<= 1;
    }
}

} // namespace

void construct_ioport_cv1k_base(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer configurer(owner, portlist, errorbuf);

    configurer.port_alloc("DSW")
        .onoff_alloc(STR_UNUSED, 0x00, 0x01, "S2:1")
        .onoff_alloc(STR_UNUSED, 0x00, 0x02, "S2:2")
        .onoff_alloc(STR_UNUSED, 0x00, 0x04, "S2:3")
        .onoff_alloc(STR_UNUSED, 0x00, 0x08, "S2:4")
        .field_alloc(IPT_UNKNOWN, 0x00000000, 0xfffffff0);

    // The masks join to 0xff: 0x3f for the six inputs and 0xc0 for the rest, which idles at 1.
    configurer.port_alloc("PORT_C")
        .field_alloc(IPT_SERVICE1, 0x01, 0x01)
        .field_alloc(IPT_SERVICE2, 0x02, 0x02)
        .field_alloc(IPT_COIN1, 0x04, 0x04)
        .field_alloc(IPT_COIN2, 0x08, 0x08)
        .field_alloc(IPT_START1, 0x10, 0x10)
        .field_alloc(IPT_START2, 0x20, 0x20)
        .field_alloc(IPT_UNKNOWN, 0xc0, 0xc0);

    configurer.port_alloc("PORT_D");
    player_controls(configurer, 0);

    configurer.port_alloc("PORT_F").field_alloc(IPT_SERVICE3, 0x02, 0x02).field_alloc(IPT_UNKNOWN, 0xfd, 0xfd);

    configurer.port_alloc("PORT_L");
    player_controls(configurer, 1);

    // The chip select's default equals its mask, 0x04, which is what marks it active low; data and
    // clock default to 0.
    configurer.port_alloc("EEPROMOUT")
        .field_alloc(IPT_OUTPUT, 0x00, 0x01)
        .field_set_dynamic_write(
            ioport_field_write_delegate(owner, EEPROM_TAG, &eeprom_data, "rtc9701_device::write_bit"), 0)
        .field_alloc(IPT_OUTPUT, 0x00, 0x02)
        .field_set_dynamic_write(
            ioport_field_write_delegate(owner, EEPROM_TAG, &eeprom_clock, "rtc9701_device::set_clock_line"), 0)
        .field_alloc(IPT_OUTPUT, 0x04, 0x04)
        .field_set_dynamic_write(
            ioport_field_write_delegate(owner, EEPROM_TAG, &eeprom_cs, "rtc9701_device::set_cs_line"), 0);
}

void construct_ioport_cv1k(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer configurer(owner, portlist, errorbuf);
    // This must run before port_modify, which needs PORT_F to be in the list already.
    construct_ioport_cv1k_base(owner, portlist, errorbuf);
    configurer.port_modify("PORT_F").field_alloc(IPT_SERVICE, 0x02, 0x02, STR_SERVICE_MODE);
}

void construct_ioport_cv1ks(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer configurer(owner, portlist, errorbuf);
    construct_ioport_cv1k_base(owner, portlist, errorbuf);
    // Masks 0x01 and 0x02 take the place of the first two unused switches, and both new fields
    // start as off.
    configurer.port_modify("DSW")
        .onoff_alloc(STR_SERVICE_MODE, 0x00, 0x01, "S2:1")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x02, "Special Mode")
        .setting_alloc(0x00, STR_OFF)
        .setting_alloc(0x02, STR_ON)
        .field_set_diplocation("S2:2");
}
