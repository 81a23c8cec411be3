// Warm frames of input recording and playback allocate nothing: values pass through the zlib
// streams' buffers, never a file access or allocation of their own.
#include "emu/ioport.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/machine.h"

#include "tests/emu/memrig.h"
#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using zelk::test::memory_test_device;

// Gives the test device one port of two digital bits and one of two analog fields in separate
// bytes, so the counted frames carry both kinds of value.
void ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("a")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01)
        .field_alloc(IPT_COIN1, 0x00, 0x02)
        .port_alloc("b")
        .field_alloc(IPT_PADDLE, 0x80, 0x00ff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_alloc(IPT_DIAL, 0x00, 0xff00)
        .field_set_sensitivity(25);
}

// Runs frames on a machine whose INP options are set, counting the allocations of the frames
// after the first ten.
std::size_t run(std::string const &folder, char const *record, char const *playback)
{
    zelk::test::test_machine machine(
        zelk::test::mem_rig_system,
        [&](emu_options &options)
        {
            options.set_value("input_directory", folder.c_str(), OPTION_PRIORITY_CMDLINE);
            options.set_value("record", record, OPTION_PRIORITY_CMDLINE);
            options.set_value("playback", playback, OPTION_PRIORITY_CMDLINE);
        },
        zelk::test::test_machine::sound::WITH);
    // The lambda bounds the life of the configuration token: it is held across device_add and
    // released on return, before config_complete().
    device_t *const device = [&]
    {
        auto const token = machine.config().begin_configuration(machine.config().root_device());
        return machine.config().device_add("dev", zelk::test::MEMORY_TEST_DEVICE, 0);
    }();
    device->config_complete();
    // The port constructor has to be in place before manager.initialize() below, as the device is
    // added by hand to a machine that already exists.
    dynamic_cast<memory_test_device &>(*device).m_ports = ports;
    device->set_machine(machine.machine());
    zelk::test::input_test_module module;
    module.add_standard_items(module.add_device(machine.machine().input(), DEVICE_CLASS_KEYBOARD, "Keys"));
    ioport_manager &manager = machine.machine().ioport();
    manager.initialize();
    manager.load_config(config_type::FINAL, config_level::DEFAULT, nullptr);

    std::size_t counted = 0;
    for (int frame = 1; frame <= 1010; ++frame)
    {
        // The key changes state every seven frames (up for 1 to 6, down for 7 to 13), so the input
        // varies during the count.
        module.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_RIGHT) = (frame / 7) & 1;
        // Whole seconds are split off because 1010 sixtieths in attoseconds would overflow 64
        // signed bits; frame 90 becomes 1 s plus 30/60 s.
        machine.run_until(attotime(frame / 60, (frame % 60) * (ATTOSECONDS_PER_SECOND / 60)));
        // Made after run_until(), so only frame_update() is measured and not the machine's own
        // run.
        allocation_counter count;
        manager.frame_update();
        if (frame > 10)
            counted += count.value();
    }
    // Still being active after the last frame shows that the zero count covers real playback and
    // recording, not streams that stopped early.
    EXPECT_EQ(*playback != 0, manager.playback_active());
    EXPECT_EQ(*record != 0, manager.record_active());
    manager.record_end();
    return counted;
}

TEST(InpAllocations, WarmFramesOfRecordingAndPlaybackAllocateNothing)
{
    zelk::test::temp_folder folder;
    // The order matters: this run records the file that the next one plays back from the same
    // folder.
    EXPECT_EQ(0u, run(folder.str(), "a.inp", ""));
    EXPECT_EQ(0u, run(folder.str(), "b.inp", "a.inp")) << "playing back one file while recording another";
}

} // namespace
