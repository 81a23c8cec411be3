/*
 * Defines three small driver records for the input menus and the port lists behind them. Each
 * record joins a machine configuration from input_state with a constructor for the root ports; one
 * configuration also adds a pad device that brings ports of its own. The local macro writes the
 * driver type and the record together, so a further system takes one more use of it and an extern
 * declaration in the header.
 */
#include "inputsystems.h"

#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"

namespace zelk::test
{

namespace
{

// Both buttons rest at their mask value, so a press clears the bit. The toggle flag goes to the
// field allocated last, here Turbo.
void pad_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("buttons")
        .field_alloc(IPT_BUTTON2, 0x01, 0x01, "Pad Button")
        .field_alloc(IPT_BUTTON3, 0x02, 0x02, "Turbo")
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE);
}

} // namespace

// The keys rest at 0 and a press sets the bit; Fire rests at 1 and works the other way round. B
// comes before A, so port order and alphabetical order differ. Two keys are named "Spare", one in
// each of two ports, so a name alone does not identify a field. The paddle fills all eight bits
// and rests at 0x80, the middle of its range.
void map_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("keys")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "B")
        .field_add_char({'b'})
        .field_alloc(IPT_KEYBOARD, 0, 0x02, "A")
        .field_add_char({'a'})
        .field_alloc(IPT_KEYBOARD, 0, 0x04, "Shift")
        .field_alloc(IPT_KEYBOARD, 0, 0x08, "C")
        .field_add_char({'c'})
        .field_alloc(IPT_KEYBOARD, 0, 0x10, "Spare")
        .port_alloc("ctrl")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01, "Fire")
        .field_set_flags(ioport_field::FIELD_FLAG_OPTIONAL)
        .field_alloc(IPT_KEYBOARD, 0, 0x04, "Spare")
        .field_alloc(IPT_DIPSWITCH, 0x02, 0x02, "Flip")
        // The built-in "Off" and "On": a literal of the same text is another string, which only
        // the linker's merging of constants (absent under the sanitizers) made the same.
        .setting_alloc(0x02, reinterpret_cast<char const *>(1))
        .setting_alloc(0x00, reinterpret_cast<char const *>(2))
        .port_alloc("paddle")
        .field_alloc(IPT_PADDLE, 0x80, 0xff, "Paddle")
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_set_delta(10);
}

// Both fields default to the setting listed first: Flip at 0x01 is "Off" and Colour at 0x02 is
// "Mono".
void dip_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x01, "Flip")
        .setting_alloc(0x01, "Off")
        .setting_alloc(0x00, "On")
        .field_alloc(IPT_CONFIG, 0x02, 0x02, "Colour")
        .setting_alloc(0x02, "Mono")
        .setting_alloc(0x00, "Colour");
}

// No field gets a character here, which is what leaves the natural keyboard nothing to post.
void nochar_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("keys")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "Left Key")
        .field_alloc(IPT_KEYBOARD, 0, 0x02, "Right Key");
}

input_pad_device::input_pad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, INPUT_PAD, tag, owner, clock)
{
}

ioport_constructor input_pad_device::device_input_ports() const
{
    return &pad_ports;
}

void input_state::pads(machine_config &config)
{
    // The pad is created with this state as its owner, so its ports come on top of the root ports
    // named in the driver record.
    config.add_device(INPUT_PAD.create(config, "pad", this, 0), this);
    plain(config);
}

void input_state::screen_only(machine_config &config)
{
    plain(config);
}

} // namespace zelk::test

DEFINE_DEVICE_TYPE(INPUT_PAD, zelk::test::input_pad_device, "inputpad", "Input Pad")

namespace
{

using zelk::test::dip_ports;
using zelk::test::input_state;
using zelk::test::map_ports;
using zelk::test::nochar_ports;

// A system without ROMs still needs a list that can be walked, hence the end entry alone.
tiny_rom_entry const no_roms[] = {rom_end()};

// Turns a member function of input_state into the plain function that a driver record stores. The
// member is a template argument, so each configuration gets a function of its own.
template <void (input_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<input_state, Config>;

// No sound hardware: the program's own start checks the records as it would a real system's.
constexpr auto ARCADE = machine_flags::type(machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW);

} // namespace

// Config is looked up in input_state and must be public there. A const object at namespace scope
// is local to its file unless an extern declaration comes first, so the header must declare each
// driver_ name before other files can link to it.
#define INPUT_SYSTEM(Name, FullName, Config, Ports)                                                                    \
    DEFINE_DRIVER_TYPE(INPUT_##Name##_TYPE, input_state, #Name, FullName);                                             \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        INPUT_##Name##_TYPE, "0", "2024", "Test", creator<&input_state::Config>, Ports, nullptr, no_roms, nullptr,     \
            nullptr, ARCADE, #Name                                                                                     \
    }

INPUT_SYSTEM(inpmap, "Input Map", pads, map_ports);
INPUT_SYSTEM(inpdips, "Input DIP Switches", screen_only, dip_ports);
INPUT_SYSTEM(inpnochar, "Input Keys Without Characters", screen_only, nochar_ports);
