/*
 * Supplies one device class whose input ports depend on its kind, so that a machine can be given
 * the DIP switches, analog controls or toggles a settings test needs. add_settings_ports adds the
 * device below an owner and stores the kind. When the ports are built, device_input_ports hands
 * out settings_ports, which reads the kind back from the device and calls the matching function.
 * The kind must therefore be set before the ports are built.
 */
#include "settingsdevices.h"

#include "emu/mconfig.h"

#include <array>
#include <string>

namespace zelk::test
{

namespace
{

// Each setting and location call applies to the field allocated just before it, so the order of
// the chain matters. The fields use separate bits of one port, and their defaults add up to 0x21:
// "Lives" at "2" and "Invert" at "Off". "Hidden" depends on bit 0x02 of the same port, so it
// applies while "Lives" is "3" (0x02) or "5" (0x03), but not at the default 0x01.
void dip_ports(ioport_configurer &cfg)
{
    cfg.port_alloc("DSW1")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x03, "Lives")
        .setting_alloc(0x00, "1")
        .setting_alloc(0x01, "2")
        .setting_alloc(0x02, "3")
        .setting_alloc(0x03, "5")
        .field_set_diplocation("SW1:1,2")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x10, "Bonus")
        .setting_alloc(0x00, "None")
        .setting_alloc(0x10, "Extra")
        .field_set_diplocation("SW1:5")
        .field_alloc(IPT_DIPSWITCH, 0x20, 0x20, "Invert")
        .setting_alloc(0x20, "Off")
        .setting_alloc(0x00, "On")
        .field_set_diplocation("SW2:!1")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x40, "Hidden")
        .set_condition(ioport_condition::EQUALS, "DSW1", 0x02, 0x02)
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x40, "On")
        .field_set_diplocation("SW2:2")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x80, "Far")
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x80, "On")
        .field_set_diplocation("SW3:40")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x100, "Short")
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x100, "On")
        .field_set_diplocation("SW3:1,2")
        .field_alloc(IPT_CONFIG, 0x00, 0x200, "Monitor")
        .setting_alloc(0x00, "Color")
        .setting_alloc(0x200, "Mono");
}

void many_bank_ports(ioport_configurer &cfg)
{
    static char const *const names[16] = {"B1", "B2",  "B3",  "B4",  "B5",  "B6",  "B7",  "B8",
                                          "B9", "B10", "B11", "B12", "B13", "B14", "B15", "B16"};
    static char const *const locations[16] = {"B1:1", "B2:1",  "B3:1",  "B4:1",  "B5:1",  "B6:1",  "B7:1",  "B8:1",
                                              "B9:1", "B10:1", "B11:1", "B12:1", "B13:1", "B14:1", "B15:1", "B16:1"};
    cfg.port_alloc("BANKS");
    // One bit and one bank per field: i = 0 gives "B1" with mask 0x0001, and i = 15 gives "B16"
    // with mask 0x8000. The two tables must stay in step, as both are indexed by i.
    for (int i = 0; i < 16; ++i)
        cfg.field_alloc(IPT_DIPSWITCH, 0, ioport_value(1) << i, names[i])
            .setting_alloc(0, "Off")
            .setting_alloc(ioport_value(1) << i, "On")
            .field_set_diplocation(locations[i]);
}

void analog_ports(ioport_configurer &cfg)
{
    // Returns a pointer because a lambda's deduced return type drops the reference, and the later
    // calls would then work on a copy of the configurer.
    auto const analog = [&cfg](char const *port, ioport_type type, ioport_value def, ioport_value mask,
                               ioport_value minval, ioport_value maxval, char const *name)
    { return &cfg.port_alloc(port).field_alloc(type, def, mask, name).field_set_min_max(minval, maxval); };
    analog("AN0", IPT_PADDLE, 0x80, 0xff, 0, 0xff, "Paddle")
        ->field_set_sensitivity(50)
        .field_set_delta(10)
        .field_set_centerdelta(20);
    analog("AN1", IPT_PEDAL, 0x00, 0xff, 0, 0xff, "Pedal")->field_set_sensitivity(100).field_set_delta(70);
    analog("AN2", IPT_DIAL, 0x00, 0xff, 0, 0xff, "Dial")->field_set_sensitivity(5).field_set_delta(20);
    analog("AN3", IPT_LIGHTGUN_X, 0x80, 0xff, 0, 0xff, "Gun")->field_set_sensitivity(100).field_set_delta(20);
    // Eight positions, 0 to 7, starting at 4; with the wrap flag, a step up from 7 leads to 0.
    analog("AN4", IPT_POSITIONAL, 0x04, 0x07, 0, 7, "Wheel")
        ->field_set_sensitivity(100)
        .field_set_delta(1)
        .field_set_flags(ioport_field::ANALOG_FLAG_WRAPS);
    // Minimum, maximum and default are all 0x40, so the range has no width although the mask would
    // allow 0 to 0x7f.
    analog("AN5", IPT_AD_STICK_X, 0x40, 0x7f, 0x40, 0x40, "Flat")->field_set_sensitivity(100).field_set_delta(10);
}

void many_analog_ports(ioport_configurer &cfg)
{
    // The names outlive the ports: the fields keep the pointers.
    static std::array<std::string, 48> const names = []
    {
        // Runs once, on the first call, and gives "P1" to "P48"; later calls reuse the same
        // strings. Each one serves as both port tag and field name.
        std::array<std::string, 48> result;
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = "P" + std::to_string(i + 1);
        return result;
    }();
    for (std::string const &name : names)
        cfg.port_alloc(name.c_str())
            .field_alloc(IPT_PADDLE, 0x80, 0xff, name.c_str())
            .field_set_min_max(0, 0xff)
            .field_set_sensitivity(50)
            .field_set_delta(10);
}

void toggle_ports(ioport_configurer &cfg)
{
    // "Latch" and "Plain" differ in the toggle flag. "Mode" toggles through settings instead of a
    // single bit: its mask 0x0c has room for four values, but only 0x00, 0x04 and 0x08 are named.
    // "Gated" needs bit 0x20, which no field of this port covers.
    cfg.port_alloc("TOG")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01, "Latch")
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_BUTTON2, 0x00, 0x02, "Plain")
        .field_alloc(IPT_OTHER, 0x00, 0x0c, "Mode")
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .setting_alloc(0x00, "A")
        .setting_alloc(0x04, "B")
        .setting_alloc(0x08, "C")
        .field_alloc(IPT_BUTTON3, 0x00, 0x10, "Gated")
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .set_condition(ioport_condition::EQUALS, "TOG", 0x20, 0x20);
}

void settings_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    // The owner is the device whose ports are being built; the cast throws std::bad_cast if it is
    // of another class. A kind without a case adds no ports.
    switch (dynamic_cast<settings_ports_device const &>(owner).ports)
    {
    case settings_ports_device::kind::dips:
        dip_ports(cfg);
        break;
    case settings_ports_device::kind::other_dips:
        // The port tag differs from the "DSW1" of dip_ports, but the switch location "SW1:1"
        // occurs in both.
        cfg.port_alloc("DSW")
            .field_alloc(IPT_DIPSWITCH, 0x00, 0x01, "Sound")
            .setting_alloc(0x00, "Off")
            .setting_alloc(0x01, "On")
            .field_set_diplocation("SW1:1");
        break;
    case settings_ports_device::kind::many_banks:
        many_bank_ports(cfg);
        break;
    case settings_ports_device::kind::analog:
        analog_ports(cfg);
        break;
    case settings_ports_device::kind::many_analog:
        many_analog_ports(cfg);
        break;
    case settings_ports_device::kind::toggles:
        toggle_ports(cfg);
        break;
    }
}

} // anonymous namespace

settings_ports_device::settings_ports_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SETTINGS_PORTS, tag, owner, clock)
{
}

ioport_constructor settings_ports_device::device_input_ports() const
{
    // Only the function's address is returned, so the kind is not looked at until the ports are
    // built.
    return &settings_ports;
}

void add_settings_ports(machine_config &config, device_t &owner, char const *tag, settings_ports_device::kind kind)
{
    // Makes owner the device that device_add works under. The token is kept in a variable so that
    // it lasts until the new device is added and its kind is set.
    auto const token = config.begin_configuration(owner);
    dynamic_cast<settings_ports_device &>(*config.device_add(tag, SETTINGS_PORTS, 0)).ports = kind;
}

} // namespace zelk::test

DEFINE_DEVICE_TYPE(SETTINGS_PORTS, zelk::test::settings_ports_device, "settings_ports", "Settings Ports")
