// Ports driven by a real outside peer: SDL's virtual joystick, moved through SDL's interface and
// read frame by frame through the ports, on the fields' default sequences.
#include "emu/ioport.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/machine.h"

#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/sdljoystick.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using zelk::test::memory_test_device;
using zelk::test::sdl_virtual_joystick_module;

// No input codes are added, so each field answers to whatever its type maps to by default. STICK
// rests at 0x80 in a range of 0 to 0xff, which leaves 127 steps above the centre and 128 below.
// The JOY directions are each marked 4-way, which the second test depends on.
void sdl_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("STICK")
        .field_alloc(IPT_AD_STICK_X, 0x80, 0xff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(100)
        .port_alloc("JOY")
        .field_alloc(IPT_JOYSTICK_UP, 0, 0x01)
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_DOWN, 0, 0x02)
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_LEFT, 0, 0x04)
        .field_set_way(4)
        .field_alloc(IPT_JOYSTICK_RIGHT, 0, 0x08)
        .field_set_way(4);
}

class IoportSdlTest : public ::testing::Test
{
protected:
    IoportSdlTest() : m_device(m_rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        m_device.m_ports = sdl_ports;
        m_rig.bind_devices();
        // The axis as SDL reports it: no dead zone, no saturation.
        m_rig.machine().options().set_value("joystick_deadzone", "0", OPTION_PRIORITY_CMDLINE);
        m_rig.machine().options().set_value("joystick_saturation", "1", OPTION_PRIORITY_CMDLINE);
    }

    void SetUp() override
    {
        // A failed ASSERT ends SetUp, and the test body is then not run. The stick is attached
        // before input_init hands the module the machine's input manager.
        ASSERT_TRUE(m_sdl.ok()) << m_sdl.error();
        ASSERT_TRUE(m_sdl.attach(0x1234, 0x0001)) << m_sdl.error();
        m_sdl.input_init(m_rig.machine().input());
        manager().initialize();
        // No settings file takes part: the final pass gets a null node.
        manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        m_rig.test().set_phase(machine_phase::RUNNING);
    }

    ioport_manager &manager() { return m_rig.machine().ioport(); }
    // One frame through the frame notifiers, then the port's value.
    ioport_value frame_and_read(char const *tag)
    {
        m_rig.machine().call_notifiers(MACHINE_NOTIFY_FRAME);
        return manager().port(std::string(":dev:") + tag)->read();
    }

    // m_device refers to a device added to m_rig, so m_rig has to stay declared first. m_sdl comes
    // last and is destroyed while the machine still exists.
    zelk::test::mem_rig m_rig;
    memory_test_device &m_device;
    sdl_virtual_joystick_module m_sdl;
};

TEST_F(IoportSdlTest, AnalogStickReadsTheStickFigures)
{
    // Half deflection is uneven around 128: 16384 adds half of 127, cut to 63, giving 191, while
    // -16384 takes away half of 128, giving 64.
    struct position
    {
        std::int16_t sdl;
        ioport_value expected;
    } const positions[] = {
        {32767, 255}, {-32768, 0}, {0, 128}, {16384, 191}, {-16384, 64},
    };
    for (position const &p : positions)
    {
        m_sdl.set_axis(0, 0, p.sdl);
        EXPECT_EQ(p.expected, frame_and_read("STICK") & 0xff)
            << p.sdl << " reports " << sdl_virtual_joystick_module::axis_value(p.sdl);
    }
}

// Left, then up-left: on a 4-way stick the newly added direction wins.
TEST_F(IoportSdlTest, FourWayStickFollowsTheNewestDirection)
{
    EXPECT_EQ(0x00u, frame_and_read("JOY") & 0x0f);
    m_sdl.set_axis(0, 0, -32768);
    EXPECT_EQ(0x04u, frame_and_read("JOY") & 0x0f) << "left";
    m_sdl.set_axis(0, 1, -32768);
    // Both axes are now fully deflected; without the 4-way rule LEFT 0x04 and UP 0x01 would read
    // 0x05.
    EXPECT_EQ(0x01u, frame_and_read("JOY") & 0x0f) << "up-left: up wins";
    // A frame with no new direction must keep up and not fall back to left.
    EXPECT_EQ(0x01u, frame_and_read("JOY") & 0x0f) << "held";
    m_sdl.set_axis(0, 0, 0);
    m_sdl.set_axis(0, 1, 0);
    EXPECT_EQ(0x00u, frame_and_read("JOY") & 0x0f);
}

} // namespace
