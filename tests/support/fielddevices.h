// Devices whose input ports hold one of each kind of field, for the script and menu tests: a
// button, a toggle, two fields of one name, an output, an unused field, analog fields of the absolute, relative
// and positional kinds, DIP switches whose settings depend on another switch, an adjuster and
// the keys of a keyboard; and a keypad-only device.
#ifndef ZELK_TESTS_SUPPORT_FIELDDEVICES_H
#define ZELK_TESTS_SUPPORT_FIELDDEVICES_H

#include "emu/device.h"

namespace zelk::test
{

// Ports "in", "ana", "dsw", "adj" and "keys" (keys a, b, c and Return with their characters).
class test_input_device : public device_t
{
public:
    test_input_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override {}
};

// Port "pad": the keypad keys 1 and 2.
class test_keypad_device : public device_t
{
public:
    test_keypad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override {}
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(TEST_INPUT_DEVICE, zelk::test::test_input_device)
DECLARE_DEVICE_TYPE(TEST_KEYPAD_DEVICE, zelk::test::test_keypad_device)

#endif
