// After start, reading, writing and the frame update of ports allocate nothing: digital fields
// with toggles, impulses, coins and joysticks, read and output callbacks, and interpolating
// analog fields.
#include "emu/ioport.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/machine.h"

#include "tests/emu/memrig.h"
#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/inputtestmodule.h"
#include "tests/emu/ioportports.h"
#include "tests/support/memtestdevice.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::memory_test_device;

// Beside the live-state set: an interpolating stick, a wrapping dial and an output field.
void more_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // Each field_set call applies to the field allocated last, and each field to the port
    // allocated last, so the order of this chain decides what is configured. The stick takes bits
    // 0x00ff and the dial 0xff00 of the same port, so one read of "an" covers both.
    ioport_configurer(owner, portlist, errorbuf)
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
    device.m_ports = more_ports;
    auto &live = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "live");
    live.m_ports = zelk::test::live_ports;
    // The loop below writes the output port 200 times, so room for 1000 entries keeps the device's
    // own record of calls from growing while allocations are counted.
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
    ioport_port &in = *manager.port(":live:in");
    ioport_port &callback = *manager.port(":live:cb");
    ioport_port &an = *manager.port(":dev:an");
    ioport_port &out = *manager.port(":dev:out");
    rig.test().set_phase(machine_phase::RUNNING);

    // Counting starts only here, after the ports are built and the host devices added, because all
    // of that set-up may allocate.
    allocation_counter count;
    ioport_value sum = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        // The divisor grows with the distance from A, so the keys flip at different rates: A every
        // frame, the item one past it every second frame, the next every third. Toggles, impulses
        // and coins thus meet many combinations of edges.
        for (input_item_id id : {ITEM_ID_A, ITEM_ID_B, ITEM_ID_C, ITEM_ID_D, ITEM_ID_UP, ITEM_ID_LEFT})
            module.value(DEVICE_CLASS_KEYBOARD, 0, id) = (frame / (id - ITEM_ID_A + 1)) & 1;
        // Sweeps the range -65536 to 65536 in steps of 997 and wraps: frame 131 gives 65071, frame
        // 132 gives -65005.
        module.value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = (frame * 997) % 131073 - 65536;
        // Runs from -3000 at frame 0 to 4363 at frame 199, crossing zero after frame 81, so both
        // signs are read.
        module.value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = frame * 37 - 3000;
        live.m_read_value = ioport_value(frame);
        manager.frame_update();
        for (int readno = 0; readno < 4; ++readno)
            sum += in.read() + callback.read() + an.read() + out.read();
        // Bit 2 of the frame number changes every fourth frame, so the output is written both with
        // a changed value and with the same one.
        out.write(frame & 4 ? 0xff : 0x00, 0x04);
    }
    EXPECT_EQ(0u, count.value());
    // The sum and the recorded calls show that the reads and the output callback really ran;
    // without them a count of zero would prove little.
    EXPECT_NE(0u, sum);
    EXPECT_FALSE(device.m_output_calls.empty());
}

} // namespace
