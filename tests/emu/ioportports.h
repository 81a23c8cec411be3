// Port definitions that several test programs share: the live-state set of digital fields
// with toggles, impulses, coins, conditional switches, joysticks and a read callback.
#ifndef ZELK_TESTS_EMU_IOPORTPORTS_H
#define ZELK_TESTS_EMU_IOPORTPORTS_H

#include "emu/ioport.h"
#include "tests/support/memtestdevice.h"

#include <string>

namespace zelk::test
{

constexpr input_code key(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

// "in": A active low, B active high, C toggles, D a coin with impulse 3, E a plain coin;
// "dsw": a 2-bit switch at 0x0c under "cfg" bit 0; "cfg": that bit; "joy": a 4-way and an
// 8-way stick on the arrow keys; "cb": a read callback on 0xf0.
inline void live_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_A))
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_B))
        .field_alloc(IPT_BUTTON3, 0x00, 0x04)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_C))
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_COIN1, 0x00, 0x08)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_D))
        .field_set_impulse(3)
        .field_alloc(IPT_COIN2, 0x00, 0x10)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_E))
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x0c, 0x0c, "Level")
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x00)
        .setting_alloc(0x00, "Low")
        .setting_alloc(0x0c, "High")
        .field_alloc(IPT_DIPSWITCH, 0x0c, 0x0c, "Other")
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x01)
        .port_alloc("cfg")
        .onoff_alloc("Switch", 0x00, 0x01, "SW1:1")
        .port_alloc("joy")
        .field_alloc(IPT_JOYSTICK_UP, 0, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_UP))
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_LEFT, 0, 0x04)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_LEFT))
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_RIGHT, 0, 0x08)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_RIGHT))
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICKRIGHT_UP, 0, 0x10)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_UP))
        .field_set_way(8)
        .field_alloc(IPT_JOYSTICKRIGHT_LEFT, 0, 0x40)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_LEFT))
        .field_set_way(8)
        .field_alloc(IPT_JOYSTICKRIGHT_RIGHT, 0, 0x80)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_RIGHT))
        .field_set_way(8)
        .port_alloc("cb")
        .field_alloc(IPT_CUSTOM, 0x00, 0xf0)
        .field_set_dynamic_read(ioport_field_read_delegate(owner, DEVICE_SELF, &memory_test_device::read_value,
                                                           "memory_test_device::read_value"))
        .field_alloc(IPT_BUTTON4, 0x01, 0x01);
}

} // namespace zelk::test

#endif
