/*
 * Supplies the input ports of two devices that exist only to own them. Each device_input_ports
 * hands back a pointer to a local function, which receives the owning device, the port list to
 * fill and a string for errors. That function describes the ports in one chain of configurer
 * calls, where a call acts on what the calls before it opened.
 */
#include "fielddevices.h"

#include "emu/ioport.h"

DEFINE_DEVICE_TYPE(TEST_INPUT_DEVICE, zelk::test::test_input_device, "test_input", "Test Input Device")
DEFINE_DEVICE_TYPE(TEST_KEYPAD_DEVICE, zelk::test::test_keypad_device, "test_keypad", "Test Keypad")

namespace zelk::test
{

namespace
{

void test_input_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // Order carries meaning here: a setter touches the field or setting allocated last, so the
    // toggle flag belongs to Turbo and the range 0x10 to 0xf0 to the paddle, whose default 0x80
    // lies in its middle. The masks within one port are kept apart so that each field has its own
    // bits. Of the Lives settings, 2 depends on the Mode bits reading 0x00 (A) and 3 on their
    // reading 0x01 (B); with Mode C just 1 remains.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0, 0x01)
        .field_alloc(IPT_BUTTON2, 0, 0x02, "Turbo")
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_BUTTON3, 0, 0x04, "Fire")
        .field_alloc(IPT_BUTTON4, 0, 0x08, "Fire")
        .field_alloc(IPT_OUTPUT, 0, 0x100, "Lamp")
        .field_alloc(IPT_UNUSED, 0, 0x200)
        .port_alloc("ana")
        .field_alloc(IPT_PADDLE, 0x80, 0xff)
        .field_set_min_max(0x10, 0xf0)
        .field_set_sensitivity(50)
        .field_set_delta(10)
        .field_alloc(IPT_DIAL, 0, 0xff00)
        .field_set_sensitivity(25)
        .field_set_delta(5)
        .field_alloc(IPT_POSITIONAL, 0, 0x70000)
        .field_set_min_max(0, 4)
        .field_set_sensitivity(100)
        .field_set_delta(1)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0, 0x03, "Mode")
        .setting_alloc(0x00, "A")
        .setting_alloc(0x01, "B")
        .setting_alloc(0x02, "C")
        .field_alloc(IPT_DIPSWITCH, 0, 0x0c, "Lives")
        .setting_alloc(0x00, "1")
        .setting_alloc(0x04, "2")
        .set_condition(ioport_condition::EQUALS, "dsw", 0x03, 0x00)
        .setting_alloc(0x08, "3")
        .set_condition(ioport_condition::EQUALS, "dsw", 0x03, 0x01)
        .port_alloc("adj")
        .field_alloc(IPT_ADJUSTER, 50, 0xff, "Volume")
        .port_alloc("keys")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "A")
        .field_add_char({'a'})
        .field_alloc(IPT_KEYBOARD, 0, 0x02, "B")
        .field_add_char({'b'})
        .field_alloc(IPT_KEYBOARD, 0, 0x04, "C")
        .field_add_char({'c'})
        .field_alloc(IPT_KEYBOARD, 0, 0x08, "Return")
        .field_add_char({13});
}

void keypad_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("pad")
        .field_alloc(IPT_KEYPAD, 0, 0x01, "1")
        .field_add_char({'1'})
        .field_alloc(IPT_KEYPAD, 0, 0x02, "2")
        .field_add_char({'2'});
}

} // namespace

test_input_device::test_input_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_INPUT_DEVICE, tag, owner, clock)
{
}

ioport_constructor test_input_device::device_input_ports() const
{
    return test_input_ports;
}

test_keypad_device::test_keypad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_KEYPAD_DEVICE, tag, owner, clock)
{
}

ioport_constructor test_keypad_device::device_input_ports() const
{
    return keypad_ports;
}

} // namespace zelk::test
