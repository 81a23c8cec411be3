// Systems for the input menus' tests. inpmap: a root keyboard of four keys (the characters b, a
// and c, and one without a character), a key "Spare" without a character in two ports, an
// optional button and a paddle beside a DIP switch, and
// a child device "pad" ("Input Pad") with a button and a toggling button; inpdips: only a DIP
// switch and a configuration setting; inpnochar: keyboard keys without characters (the natural
// keyboard cannot post).
#ifndef ZELK_TESTS_SUPPORT_INPUTSYSTEMS_H
#define ZELK_TESTS_SUPPORT_INPUTSYSTEMS_H

#include "uisystems.h"

namespace zelk::test
{

// A device with its own ports: "Pad Button" (player 1 button 2) and "Turbo" (button 3, toggling).
class input_pad_device : public device_t
{
public:
    input_pad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override {}
};

class input_state : public ui_state
{
public:
    using ui_state::ui_state;

    void pads(machine_config &config);        // one screen and the pad
    void screen_only(machine_config &config); // one screen
};

void map_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void dip_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void nochar_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf);

} // namespace zelk::test

DECLARE_DEVICE_TYPE(INPUT_PAD, zelk::test::input_pad_device)

extern game_driver const driver_inpmap;
extern game_driver const driver_inpdips;
extern game_driver const driver_inpnochar;

#endif
