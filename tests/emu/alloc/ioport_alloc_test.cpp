// After start, reading, writing and the frame update of ports allocate nothing: digital fields
// with toggles, impulses and joysticks, read and output callbacks, and interpolating analog fields.
#include "ioport.h"

#include "input.h"
#include "inputdev.h"
#include "machine.h"

#include "../memrig.h"
#include "allocation_count.h"
#include "inputtestmodule.h"
#include "memtestdevice.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::memory_test_device;

constexpr input_code key(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

void ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_A))
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_B))
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_COIN1, 0x00, 0x04)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_C))
        .field_set_impulse(3)
        .field_alloc(IPT_JOYSTICK_UP, 0, 0x10)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_UP))
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_LEFT, 0, 0x20)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_LEFT))
        .field_set_way(4)
        .field_alloc(IPT_CUSTOM, 0, 0xf00)
        .field_set_dynamic_read(ioport_field_read_delegate(owner, DEVICE_SELF, &memory_test_device::read_value,
                                                           "memory_test_device::read_value"))
        .port_alloc("an")
        .field_alloc(IPT_AD_STICK_X, 0x80, 0xff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(100)
        .field_set_delta(10)
        .field_set_centerdelta(10)
        .field_alloc(IPT_DIAL, 0, 0xff00)
        .field_set_sensitivity(50)
        .port_alloc("out")
        .field_alloc(IPT_OUTPUT, 0, 0x04)
        .field_set_dynamic_write(ioport_field_write_delegate(owner, DEVICE_SELF, &memory_test_device::output_changed,
                                                             "memory_test_device::output_changed"));
}

TEST(IoportAllocations, ReadWriteAndFrameAllocateNothingAfterStart)
{
    zelk::test::mem_rig rig;
    auto &device = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev");
    device.m_ports = ports;
    device.m_output_calls.reserve(1000);
    rig.bind_devices();
    zelk::test::input_test_module module;
    input_manager &input = rig.machine().input();
    input.device_class(DEVICE_CLASS_MOUSE).enable();
    module.add_standard_items(module.add_device(input, DEVICE_CLASS_KEYBOARD, "Keys"));
    module.add_standard_items(module.add_device(input, DEVICE_CLASS_MOUSE, "Mouse"));
    module.add_standard_items(module.add_device(input, DEVICE_CLASS_JOYSTICK, "Stick"));
    ioport_manager &manager = rig.machine().ioport();
    manager.initialize();
    manager.load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    ioport_port &in = *manager.port(":dev:in");
    ioport_port &an = *manager.port(":dev:an");
    ioport_port &out = *manager.port(":dev:out");
    rig.test().set_phase(machine_phase::RUNNING);

    allocation_counter count;
    ioport_value sum = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        for (input_item_id id : {ITEM_ID_A, ITEM_ID_B, ITEM_ID_C, ITEM_ID_UP, ITEM_ID_LEFT})
            module.value(DEVICE_CLASS_KEYBOARD, 0, id) = (frame / (id - ITEM_ID_A + 1)) & 1;
        module.value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = (frame * 997) % 131073 - 65536;
        module.value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = frame * 37 - 3000;
        device.m_read_value = frame;
        manager.frame_update();
        for (int readno = 0; readno < 4; ++readno)
            sum += in.read() + an.read() + out.read();
        out.write(frame & 4 ? 0xff : 0x00, 0x04);
    }
    EXPECT_EQ(0u, count.value());
    EXPECT_NE(0u, sum);
    EXPECT_FALSE(device.m_output_calls.empty());
}

} // namespace
