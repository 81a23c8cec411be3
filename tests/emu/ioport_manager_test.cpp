// The port manager's start-up: host device classes enabled for analog controls, the joystick
// map for rotated 4-way sticks, the frame time, and the type queries it answers.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/inputdev.h"
#include "tests/support/inputtestmodule.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "emu/config.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

using zelk::test::memory_test_device;

// A paddle that rests at 0x80, in the middle of its limits 0 and 0xff.
void paddle_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("p")
        .field_alloc(IPT_PADDLE, 0x80, 0xff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(100);
}

// Unlike the paddle, the dial is given no limits, and it rests at 0, the value that
// ExitWithoutRecordingIsQuiet reads back.
void dial_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("d")
        .field_alloc(IPT_DIAL, 0, 0xff)
        .field_set_sensitivity(100);
}

// Two ports with two axes each make four analog fields, so a message printed per port can be told
// from one printed per field.
void trackball_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    for (char const *tag : {"t1", "t2"})
        cfg.port_alloc(tag)
            .field_alloc(IPT_TRACKBALL_X, 0, 0xff)
            .field_set_sensitivity(100)
            .field_alloc(IPT_TRACKBALL_Y, 0, 0xff00);
}

void rotated_joystick_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("j");
    // Shifted once per direction, so up, down, left and right take bits 1, 2, 4 and 8 without
    // overlapping.
    ioport_value bit = 1;
    for (ioport_type type : {IPT_JOYSTICK_UP, IPT_JOYSTICK_DOWN, IPT_JOYSTICK_LEFT, IPT_JOYSTICK_RIGHT})
    {
        cfg.field_alloc(type, 0, bit).field_set_way(4).field_set_flags(ioport_field::FIELD_FLAG_ROTATED);
        bit <<= 1;
    }
}

// Fixture that leaves the manager uninitialised until start(). A test can therefore set options
// and switch device classes first, which matters because the manager acts on them while starting.
class IoportManagerTest : public ::testing::Test
{
protected:
    IoportManagerTest() : m_device(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        m_machine.bind_devices();
    }

    running_machine &machine() { return m_machine.machine(); }
    ioport_manager &manager() { return machine().ioport(); }
    input_class &devclass(input_device_class which) { return machine().input().device_class(which); }
    void option(char const *name, char const *value)
    {
        machine().options().set_value(name, value, OPTION_PRIORITY_CMDLINE);
    }
    // Keyboard, mouse, light gun, joystick.
    std::array<bool, 4> enabled()
    {
        return {devclass(DEVICE_CLASS_KEYBOARD).enabled(), devclass(DEVICE_CLASS_MOUSE).enabled(),
                devclass(DEVICE_CLASS_LIGHTGUN).enabled(), devclass(DEVICE_CLASS_JOYSTICK).enabled()};
    }
    // A null constructor gives the device no ports. The final pass also runs the first frame, so
    // ports can be read and frame times measured on return.
    void start(ioport_constructor ports)
    {
        m_device.m_ports = ports;
        manager().initialize();
        manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    }

    zelk::test::mem_rig m_machine;
    memory_test_device &m_device;
};

TEST_F(IoportManagerTest, NoPortsChangeNothingAndKeepTheFrameTime)
{
    // Taken before the start and compared as a whole afterwards, so a change to any of the four
    // classes shows without assuming their defaults.
    std::array<bool, 4> const before = enabled();
    zelk::test::output_capture out;
    start(nullptr);
    EXPECT_TRUE(manager().ports().empty());
    EXPECT_EQ(before, enabled());
    EXPECT_EQ(0, manager().count_players());
    EXPECT_EQ("", out.errors());
    EXPECT_EQ("", out.verbose());
    // start() ran the first frame at time 0, so there is no frame length to scale by and the
    // second value comes back as it is.
    EXPECT_EQ(200, manager().frame_interpolate(100, 200)) << "the first frame at time 0 measures nothing";
    // 20,000,000 ns is 20 ms. The update at that time makes the last frame 20 ms long.
    m_machine.test().run_until(attotime(0, 20'000'000 * ATTOSECONDS_PER_NANOSECOND));
    manager().frame_update();
    // 10 ms have passed since that frame, so the result is 100 + (200 - 100) * 10 / 20 = 150.
    m_machine.test().run_until(attotime(0, 30'000'000 * ATTOSECONDS_PER_NANOSECOND));
    EXPECT_EQ(150, manager().frame_interpolate(100, 200)) << "half of a 20 ms frame";
}

TEST_F(IoportManagerTest, NoneOrEmptyDeviceOptionEnablesNothing)
{
    for (char const *value : {"none", ""})
    {
        // Each value gets a fresh rig, so a class enabled by the first could not be mistaken for
        // the normal state in the second.
        zelk::test::mem_rig rig;
        auto &device = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev");
        rig.bind_devices();
        device.m_ports = paddle_ports;
        rig.machine().options().set_value("paddle_device", value, OPTION_PRIORITY_CMDLINE);
        input_manager &input = rig.machine().input();
        // The state before is recorded and not taken to be off, so the test holds whichever
        // classes are enabled by default.
        bool const mouse = input.device_class(DEVICE_CLASS_MOUSE).enabled();
        bool const gun = input.device_class(DEVICE_CLASS_LIGHTGUN).enabled();
        bool const stick = input.device_class(DEVICE_CLASS_JOYSTICK).enabled();
        zelk::test::output_capture out;
        rig.machine().ioport().initialize();
        EXPECT_EQ(mouse, input.device_class(DEVICE_CLASS_MOUSE).enabled()) << '"' << value << '"';
        EXPECT_EQ(gun, input.device_class(DEVICE_CLASS_LIGHTGUN).enabled());
        EXPECT_EQ(stick, input.device_class(DEVICE_CLASS_JOYSTICK).enabled());
        EXPECT_EQ("", out.errors());
        EXPECT_EQ("", out.verbose());
    }
}

TEST_F(IoportManagerTest, UnknownDeviceOptionRevertsToTheKeyboard)
{
    // Option values are matched by exact spelling, so the upper-case word counts as unknown
    // although it differs from the fallback only in case.
    option("dial_device", "KEYBOARD");
    std::array<bool, 4> const before = enabled();
    zelk::test::output_capture out;
    start(dial_ports);
    EXPECT_EQ("Invalid dial_device value KEYBOARD; reverting to keyboard\n", out.errors());
    EXPECT_EQ(before, enabled()) << "the keyboard is enabled already";
    EXPECT_EQ("", out.verbose());
}

TEST_F(IoportManagerTest, TrackballsEnableTheMouseOncePerPort)
{
    option("trackball_device", "mouse");
    // Turned off first, because a mouse that is already enabled is not reported.
    devclass(DEVICE_CLASS_MOUSE).enable(false);
    zelk::test::output_capture out;
    start(trackball_ports);
    // Two lines for four fields: the X and Y axes of one port share a line, and the line for the
    // first port does not suppress the one for the second.
    EXPECT_EQ("Input: Autoenabling mouse due to presence of a trackball\n"
              "Input: Autoenabling mouse due to presence of a trackball\n",
              out.verbose());
    EXPECT_TRUE(devclass(DEVICE_CLASS_MOUSE).enabled());
    EXPECT_TRUE(manager().type_class_present(INPUT_CLASS_CONTROLLER));
}

TEST_F(IoportManagerTest, AlreadyEnabledClassSaysNothing)
{
    option("trackball_device", "mouse");
    devclass(DEVICE_CLASS_MOUSE).enable(true);
    zelk::test::output_capture out;
    start(trackball_ports);
    EXPECT_EQ("", out.verbose());
}

// A rotated 4-way stick with "joystick_map" at "auto" gives every joystick the 4-way diagonal
// map; an explicit map stays as each joystick took it.
TEST_F(IoportManagerTest, RotatedFourWayJoystickChoosesTheDiagonalMap)
{
    // The expected maps go through parse() and to_string() like those of the sticks, so both sides
    // are compared in the same written form.
    joystick_map diagonal;
    ASSERT_TRUE(diagonal.parse(input_class_joystick::map_4way_diagonal));
    joystick_map explicit_map;
    ASSERT_TRUE(explicit_map.parse(input_class_joystick::map_8way));

    // An empty option behaves like "auto". The third case spells out the 8-way map and expects
    // just that, which shows that the rotated ports did not replace it.
    struct map_case
    {
        char const *option;
        std::string expected;
    } const cases[] = {
        {"auto", diagonal.to_string()},
        {"", diagonal.to_string()},
        {"7778...4445", explicit_map.to_string()},
    };
    for (map_case const &c : cases)
    {
        zelk::test::mem_rig rig;
        auto &device = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev");
        rig.bind_devices();
        device.m_ports = rotated_joystick_ports;
        // Has to come before the sticks are added, because each takes an explicit map at that
        // point. The choice for "auto" is made in initialize(), so the sticks must exist by then.
        rig.machine().options().set_value("joystick_map", c.option, OPTION_PRIORITY_CMDLINE);
        zelk::test::input_test_module module;
        input_manager &input = rig.machine().input();
        for (char const *name : {"Stick 1", "Stick 2"})
            module.add_standard_items(module.add_device(input, DEVICE_CLASS_JOYSTICK, name));
        rig.machine().ioport().initialize();
        // Both sticks are checked, since a map given to the first one alone would pass with a
        // single stick.
        for (int index = 0; index < 2; ++index)
        {
            auto *const stick =
                dynamic_cast<input_device_joystick *>(input.device_class(DEVICE_CLASS_JOYSTICK).device(index));
            // The cast gives null for a device that is not a joystick, and the assertion stops the
            // test before the pointer is used.
            ASSERT_NE(nullptr, stick);
            EXPECT_EQ(c.expected, stick->stick_map().to_string()) << '"' << c.option << "\" stick " << index;
        }
    }
}

TEST_F(IoportManagerTest, TypeQueriesAndSavedTypes)
{
    start(nullptr);
    EXPECT_EQ(IPG_INVALID, manager().type_group(IPT_OUTPUT, 0));
    for (ioport_type type : {IPT_UNUSED, IPT_END, IPT_UNKNOWN, IPT_PORT})
        EXPECT_FALSE(ioport_manager::save_this_input_field_type(type)) << type;
    // IPT_INVALID is among the saved types, while IPT_UNKNOWN above is not.
    for (ioport_type type : {IPT_INVALID, IPT_DIPSWITCH, IPT_BUTTON1, IPT_DIAL, IPT_OUTPUT})
        EXPECT_TRUE(ioport_manager::save_this_input_field_type(type)) << type;
}

// The exit notification ends playback and recording, which with no file open does nothing;
// the machine's later notifications still find the manager whole.
TEST_F(IoportManagerTest, ExitWithoutRecordingIsQuiet)
{
    start(dial_ports);
    zelk::test::output_capture out;
    // The ports outlive this notification: the dial can still be read afterwards and gives its
    // resting value of 0.
    machine().call_notifiers(MACHINE_NOTIFY_EXIT);
    EXPECT_TRUE(out.messages().empty());
    EXPECT_EQ(0u, manager().port(":dev:d")->read());
}

// Compares configuration files by their "input" element alone, so other changes made while saving
// do not matter.
class IoportConfigFile : public zelk::test::TempDirTest
{
protected:
    // The "input" element canonically, as xmllint writes it.
    std::string canonical_input(std::string const &file)
    {
        // Error output is discarded, so a file without the element yields an empty string and not
        // a failure. The caller has to make sure that it found something.
        zelk::test::command_result const element = zelk::test::run_command(
            "xmllint --xpath '/zelkconfig/system/input' " + zelk::test::shell_quote(file) + " 2>/dev/null");
        std::string const fragment = tmp("fragment.xml");
        zelk::test::write_file(fragment, element.out);
        // The canonical form evens out quoting and the order of attributes but keeps white space
        // in text, so the indentation still counts in the comparison.
        return zelk::test::run_command("xmllint --c14n " + zelk::test::shell_quote(fragment)).out;
    }
};

// Until the settings are read, the "input" element goes back out as it came in (written here in
// the form the program writes, whose text lines the writer indents).
TEST_F(IoportConfigFile, InputElementSurvivesARunUnchanged)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::filesystem::create_directories(tmp("cfg"));
    std::string const file = tmp("cfg/default.cfg");
    zelk::test::write_file(file, "<?xml version=\"1.0\"?>\n"
                                 "<zelkconfig version=\"10\">\n"
                                 "    <system name=\"default\">\n"
                                 "        <input>\n"
                                 "            <port type=\"P1_BUTTON1\">\n"
                                 "                <newseq type=\"standard\">\n"
                                 "                    KEYCODE_Q OR JOYCODE_1_BUTTON2\n"
                                 "                </newseq>\n"
                                 "            </port>\n"
                                 "            <port type=\"UI_PAUSE\">\n"
                                 "                <newseq type=\"standard\">\n"
                                 "                    NONE\n"
                                 "                </newseq>\n"
                                 "            </port>\n"
                                 "        </input>\n"
                                 "    </system>\n"
                                 "</zelkconfig>\n");
    std::string const before = canonical_input(file);
    // Guards the comparison at the end, which two empty results would otherwise satisfy.
    ASSERT_NE(std::string::npos, before.find("KEYCODE_Q OR JOYCODE_1_BUTTON2")) << before;
    {
        // The directory is set by the callback while the machine is being built, so it is in place
        // before any settings are loaded. The enclosing block destroys the machine before the file
        // is read again.
        zelk::test::test_machine machine(
            zelk::test::mem_rig_system, [&](emu_options &options)
            { options.set_value("cfg_directory", tmp("cfg").c_str(), OPTION_PRIORITY_CMDLINE); });
        machine.machine().ioport().initialize();
        // The result is false because only default.cfg exists, yet the load still completes and
        // leaves the ports readable, as start() does in the other tests.
        EXPECT_FALSE(machine.machine().configuration().load_settings()) << "no file of the system's own";
        EXPECT_TRUE(machine.machine().ioport().safe_to_read());
        // Writes default.cfg anew in the same place, so the comparison below looks at what the
        // program wrote and not at the text from above.
        machine.machine().configuration().save_settings();
    }
    EXPECT_EQ(before, canonical_input(file));
}

} // namespace
