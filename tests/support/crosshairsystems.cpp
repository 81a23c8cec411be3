/*
 * Builds light-gun ports and a screen machine around them in the order the crosshair manager
 * depends on. The configuration callback adds the port device and sets its two flags, which the
 * port constructor reads later to decide what fields exist. The screen machine is kept from
 * starting by itself, so that the ports can be initialised and the crosshairs rebuilt from them
 * first.
 */
#include "crosshairsystems.h"

#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/screen.h"

#include <stdexcept>

namespace zelk::test
{

namespace
{

void crosshair_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("MODE")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x01, "Mode")
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x01, "On");
    auto const &device = dynamic_cast<crosshair_ports_device const &>(owner);
    // A machine without guns still gets an ordinary button, so it has input but no crosshair axis.
    if (!device.with_guns)
    {
        cfg.port_alloc("BUTTONS").field_alloc(IPT_BUTTON1, 0x00, 0x01);
        return;
    }
    int shift = 0;
    // Each call takes the next byte of the current port: at shift 0 the mask is 0xff and the
    // default 0x80, at shift 8 they are 0xff00 and 0x8000. The shift is captured by reference and
    // has to go back to 0 for each new port.
    auto const gun = [&cfg, &shift](ioport_type type, u8 player, crosshair_axis_t axis, float altaxis, float offset)
    {
        cfg.field_alloc(type, 0x80u << shift, 0xffu << shift).field_set_min_max(0, 0xff).field_set_sensitivity(100);
        cfg.field_set_player(player);
        shift += 8;
        cfg.field_set_crosshair(axis, altaxis, 0.0f, offset);
    };
    cfg.port_alloc("GUN0");
    gun(IPT_LIGHTGUN_Y, 0, CROSSHAIR_AXIS_Y, 0.0f, 0.25f);
    gun(IPT_LIGHTGUN_X, 0, CROSSHAIR_AXIS_X, 0.0f, 0.9f);
    // The condition applies to the field added last, the X field at 0.9, and not to the plain X
    // field that follows.
    cfg.set_condition(ioport_condition::EQUALS, "MODE", 0x01, 0x01);
    gun(IPT_LIGHTGUN_X, 0, CROSSHAIR_AXIS_X, 0.0f, 0.5f);
    cfg.port_alloc("GUN2");
    shift = 0;
    gun(IPT_LIGHTGUN_X, 2, CROSSHAIR_AXIS_X, 0.5f, 0.75f);
    if (device.with_player12)
    {
        cfg.port_alloc("GUN12");
        shift = 0;
        gun(IPT_LIGHTGUN_X, 12, CROSSHAIR_AXIS_X, 0.0f, 0.1f);
    }
}

} // anonymous namespace

crosshair_ports_device::crosshair_ports_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                               u32 clock)
    : device_t(mconfig, CROSSHAIR_PORTS, tag, owner, clock)
{
}

ioport_constructor crosshair_ports_device::device_input_ports() const
{
    return &crosshair_ports;
}

crosshair_machine::crosshair_machine(settings const &how)
{
    screen_machine::settings rig;
    // No settings but the test's own.
    auto const options = how.options;
    rig.options = [options](emu_options &o)
    {
        o.set_value("cfg_directory", "/nonexistent/zelk-test-cfg", OPTION_PRIORITY_CMDLINE);
        if (options)
            options(o);
    };
    rig.start = false;
    bool const guns = how.guns, player12 = how.player12;
    rig.configure = [guns, player12](machine_config &config, device_t &owner)
    {
        // The token has to stay alive while the device is added, since it makes owner the device
        // being configured.
        auto const token = config.begin_configuration(owner);
        auto &device = dynamic_cast<crosshair_ports_device &>(*config.device_add("guns", CROSSHAIR_PORTS, 0));
        // These flags must be set before the ports are initialised, when crosshair_ports reads
        // them.
        device.with_guns = guns;
        device.with_player12 = player12;
    };
    m_machine.emplace(how.screens, rig);
    // The machine's start: ports, then the crosshairs, then the host and the devices.
    machine().ioport().initialize();
    m_machine->rig().rebuild_crosshairs();
    m_machine->start();
    // The settings, whose final pass lets the ports be read.
    machine().configuration().load_settings();
    machine().ioport().frame_update();
}

crosshair_machine::~crosshair_machine()
{
    m_machine.reset();
}

ioport_field &crosshair_machine::field(char const *port, int index)
{
    ioport_port *const found = machine().ioport().port(std::string(":guns:") + port);
    if (!found)
        throw std::invalid_argument(port);
    // Index counts from 0 in field order, so in "GUN0" index 0 is Y, 1 the conditional X and 2 the
    // plain X. An unknown port or an index past the last field throws.
    ioport_field *result = found->first_field();
    for (int i = 0; result && i < index; ++i)
        result = result->next();
    if (!result)
        throw std::invalid_argument(port);
    return *result;
}

void crosshair_machine::set_position(char const *port, int index, float position)
{
    field(port, index).set_crosshair_offset(position);
}

void crosshair_machine::set_mode_switch(bool on)
{
    field("MODE", 0).live().value = on ? 1 : 0;
    // The update makes the new switch value count at once, without running a frame.
    machine().ioport().frame_update();
}

} // namespace zelk::test

DEFINE_DEVICE_TYPE(CROSSHAIR_PORTS, zelk::test::crosshair_ports_device, "crosshair_ports", "Crosshair Ports")
