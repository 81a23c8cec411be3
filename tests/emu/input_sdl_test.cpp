// Host input from a real outside peer: SDL's virtual joysticks, moved through SDL's own
// interface and read through the input manager.
#include "emu/input.h"

#include "emu/config.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/outputcapture.h"
#include "tests/support/sdljoystick.h"
#include "tests/support/testmachine.h"

#include "lib/util/xmlfile.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using zelk::test::sdl_virtual_joystick_module;
using zelk::test::test_machine;

// The id comes first and the rest default, so joycode(ITEM_ID_BUTTON3) is the plain switch on
// joystick index 0. Indexes count from zero while tokens count from one: index 0 prints as
// JOYCODE_1.
input_code joycode(input_item_id id, input_item_class itemclass = ITEM_CLASS_SWITCH,
                   input_item_modifier modifier = ITEM_MODIFIER_NONE, int index = 0)
{
    return input_code(DEVICE_CLASS_JOYSTICK, index, itemclass, modifier, id);
}

// Joins one virtual stick to the input manager of a test machine: a test moves the stick through
// m_sdl and reads the outcome through input().
class SdlJoystickTest : public ::testing::Test
{
protected:
    // The options are set while the machine is being built, so a derived fixture picks its axis
    // limits here and not in SetUp. The lambda copies the two pointers, not the text behind them.
    explicit SdlJoystickTest(char const *deadzone = "0.3", char const *saturation = "0.85")
        : m_machine(zelk::test::mem_rig_system,
                    [=](emu_options &options)
                    {
                        options.set_value("joystick_deadzone", deadzone, 151);
                        options.set_value("joystick_saturation", saturation, 151);
                    })
    {
    }

    // A failed ASSERT here keeps the test body from running. The stick is attached before
    // input_init, so it exists when the module meets the input manager.
    void SetUp() override
    {
        ASSERT_TRUE(m_sdl.ok()) << m_sdl.error();
        ASSERT_TRUE(m_sdl.attach(0x1234, 0x0001)) << m_sdl.error();
        m_sdl.input_init(input());
    }

    input_manager &input() { return m_machine.machine().input(); }
    s32 x_value() { return input().code_value(joycode(ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE)); }

    test_machine m_machine;
    sdl_virtual_joystick_module m_sdl;
};

// The dead-zone rule with 0.3 and 0.85 of the axis, on the value the host reports.
s32 expected_axis(s32 raw)
{
    // The fractions of 65536, cut to integers: 0.3 gives 19660.8 and 0.85 gives 55705.6.
    s64 const d = 19660, s = 55705;
    s64 const magnitude = std::llabs(raw);
    // Between the limits the value is stretched linearly: 20000 gives 340 * 65536 / 36045 = 618.
    // Near saturation the product passes 2^31, hence s64. The strict comparisons leave both limits
    // to the formula, which yields 0 and 65536 there.
    s64 const result = magnitude < d ? 0 : magnitude > s ? 65536 : (magnitude - d) * 65536 / (s - d);
    return s32(raw < 0 ? -result : result);
}

TEST_F(SdlJoystickTest, DeadZoneAndSaturationOfTheMappedAxis)
{
    // Inside the dead zone, just past it, at the saturation and beyond, both ways.
    for (int sign : {1, -1})
        for (int sdl : {0, 5000, 9830, 9831, 9840, 20000, 27852, 27853, 30000, 32767})
        {
            std::int16_t const position = std::int16_t(sign * sdl);
            m_sdl.set_axis(0, 0, position);
            // The expectation starts from the module's own conversion of the SDL position, so the
            // test checks the dead-zone rule and not the host scaling.
            s32 const raw = sdl_virtual_joystick_module::axis_value(position);
            EXPECT_EQ(expected_axis(raw), x_value()) << position << " raw " << raw;
        }
    // The loop stops at -32767, so the one extra negative position of a 16-bit axis is tried by
    // itself.
    m_sdl.set_axis(0, 0, -32768);
    EXPECT_EQ(-65536, x_value());
}

// SDL buttons count from zero, so button 2 is BUTTON3. A diagonal hat position must set two
// switches at once and leave the opposite two clear.
TEST_F(SdlJoystickTest, HatAndButtonsReadAsSwitches)
{
    EXPECT_FALSE(input().code_pressed(joycode(ITEM_ID_BUTTON3)));
    m_sdl.set_button(0, 2, true);
    EXPECT_TRUE(input().code_pressed(joycode(ITEM_ID_BUTTON3)));
    EXPECT_FALSE(input().code_pressed(joycode(ITEM_ID_BUTTON1)));
    m_sdl.set_hat(0, SDL_HAT_LEFTUP);
    EXPECT_TRUE(input().code_pressed(joycode(ITEM_ID_HAT1UP)));
    EXPECT_TRUE(input().code_pressed(joycode(ITEM_ID_HAT1LEFT)));
    EXPECT_FALSE(input().code_pressed(joycode(ITEM_ID_HAT1DOWN)));
    EXPECT_FALSE(input().code_pressed(joycode(ITEM_ID_HAT1RIGHT)));
    m_sdl.set_button(0, 2, false);
    EXPECT_FALSE(input().code_pressed(joycode(ITEM_ID_BUTTON3)));
    EXPECT_EQ("JOYCODE_1_HAT1UP", input().code_to_token(joycode(ITEM_ID_HAT1UP)));
    EXPECT_EQ("USB#VID_1234&PID_0001", input().device_class(DEVICE_CLASS_JOYSTICK).device(0)->id());
}

// Bits of a keypad digit: 7 up-left, 8 up, 9 up-right, 4 left, 5 centre, 6 right, 1, 2, 3 down.
int direction_of(char cell)
{
    // The bits are 1 left, 2 right, 4 up and 8 down, the same ones EveryMapCellThroughTheStick
    // builds from the four switches. The centre falls to the default and gives 0.
    switch (cell)
    {
    case '7':
        return 1 | 4;
    case '8':
        return 4;
    case '9':
        return 2 | 4;
    case '4':
        return 1;
    case '6':
        return 2;
    case '1':
        return 1 | 8;
    case '2':
        return 8;
    case '3':
        return 2 | 8;
    default:
        return 0;
    }
}

// An SDL position whose reported value lies in the middle of band k of nine.
std::int16_t band_centre(int band)
{
    // The axis spans 2 * 65536, so a band is about 14564 wide and band 4 is centred on 0. Band 0
    // has its centre at -58254, which scales to SDL position -29126.
    double const centre = (band - 4) * 65536.0 * 2.0 / 9.0;
    return std::int16_t(centre * 32767.0 / 65536.0);
}

// Holds each map written out as nine rows of nine cells, top row first, and visits all the cells
// with the stick. The first pass uses the map the joystick starts with, the second installs the
// diagonal four-way map.
TEST_F(SdlJoystickTest, EveryMapCellThroughTheStick)
{
    char const *const maps[][9] = {
        {"777888999", "777888999", "777888999", "444555666", "444555666", "444555666", "111222333", "111222333",
         "111222333"},
        {"4444s8888", "4444s8888", "444458888", "444555888", "ss55555ss", "222555666", "222256666", "2222s6666",
         "2222s6666"},
    };
    auto &joysticks = static_cast<input_class_joystick &>(input().device_class(DEVICE_CLASS_JOYSTICK));
    input_code const left = joycode(ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT);
    input_code const right = joycode(ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_RIGHT);
    input_code const up = joycode(ITEM_ID_YAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_UP);
    input_code const down = joycode(ITEM_ID_YAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_DOWN);
    for (int which = 0; which < 2; ++which)
    {
        if (which == 1)
        {
            ASSERT_TRUE(joysticks.set_global_joystick_map(input_class_joystick::map_4way_diagonal));
        }
        // A sticky cell repeats the direction before it, so the scan order is part of the
        // expectation. In row 4 of the second map the first two cells still read up, carried over
        // from the 8 that ends row 3.
        int last = 0;
        for (int row = 0; row < 9; ++row)
            for (int column = 0; column < 9; ++column)
            {
                std::int16_t const x = band_centre(column);
                std::int16_t const y = band_centre(row);
                // Confirms that the position lands in the intended band: 589824 is 9 * 65536 and
                // 131073 is the count of values from -65536 to 65536. A value of 0 gives 4, and
                // 65536 gives 8, not 9.
                ASSERT_EQ(column, (9 * sdl_virtual_joystick_module::axis_value(x) + 589824) / 131073);
                // Both axes move before any switch is read, because a read updates the direction
                // that sticky cells repeat.
                m_sdl.set_axis(0, 0, x);
                m_sdl.set_axis(0, 1, y);
                char const cell = maps[which][row][column];
                int const expected = cell == 's' ? last : direction_of(cell);
                last = expected;
                int const seen = (input().code_pressed(left) ? 1 : 0) | (input().code_pressed(right) ? 2 : 0) |
                                 (input().code_pressed(up) ? 4 : 0) | (input().code_pressed(down) ? 8 : 0);
                EXPECT_EQ(expected, seen) << "map " << which << " row " << row << " column " << column;
            }
    }
}

// Both limits at half the axis leave no range to stretch between them.
class SdlJoystickFlat : public SdlJoystickTest
{
protected:
    SdlJoystickFlat() : SdlJoystickTest("0.5", "0.5") {}
};

TEST_F(SdlJoystickFlat, DeadZoneEqualToSaturationReadsAStep)
{
    for (int sdl : {-32768, -20000, -16384, -16383, 0, 16383, 16384, 20000, 32767})
    {
        m_sdl.set_axis(0, 0, std::int16_t(sdl));
        s32 const raw = sdl_virtual_joystick_module::axis_value(std::int16_t(sdl));
        // expected_axis cannot serve here, since its divisor s - d would be zero. The rule is a
        // plain step at 32768, half of 65536, and the step itself already counts as full
        // deflection.
        s32 const expected = std::abs(raw) < 32768 ? 0 : raw < 0 ? -65536 : 65536;
        EXPECT_EQ(expected, x_value()) << sdl;
    }
}

// Two virtual SDL sticks, the second with product id 2.
class SdlJoystickMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sdl.ok()) << sdl.error();
        ASSERT_TRUE(sdl.attach(0x1234, 0x0001, "Stick One")) << sdl.error();
        ASSERT_TRUE(sdl.attach(0x1234, 0x0002, "Stick Two")) << sdl.error();
        sdl.input_init(input);
    }

    // The order of these members matters: input is bound to the manager inside machine, so machine
    // has to be built first.
    test_machine machine{zelk::test::mem_rig_system};
    sdl_virtual_joystick_module sdl;
    input_manager &input = machine.machine().input();
};

// The table key is matched against part of the device id. The move changes only the index in the
// input manager; the SDL module keeps addressing the sticks in the order they were attached.
TEST_F(SdlJoystickMapping, ControllerTableMovesTheSecondStickFirst)
{
    zelk::test::output_capture capture;
    ASSERT_TRUE(input.map_device_to_controller({{"PID_0002", "JOYCODE_1"}}));
    EXPECT_EQ("Input: Remapped joystick #1: Stick Two (device id: USB#VID_1234&PID_0002)\n", capture.verbose());
    input_class &joysticks = input.device_class(DEVICE_CLASS_JOYSTICK);
    EXPECT_EQ("Stick Two", joysticks.device(0)->name());
    EXPECT_EQ("Stick One", joysticks.device(1)->name());
    sdl.set_button(1, 0, true); // the second SDL stick now answers as joystick 1
    EXPECT_TRUE(input.code_pressed(joycode(ITEM_ID_BUTTON1)));
    EXPECT_FALSE(input.code_pressed(joycode(ITEM_ID_BUTTON1, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, 1)));
}

// Sends the same remap through a controller configuration. The second element asks for JOYCODE_2;
// if it were applied too, a second line would appear and Stick Two would leave index 0.
TEST_F(SdlJoystickMapping, ControllerFileMapdeviceGivesTheRemapLine)
{
    machine.machine().ioport().initialize();
    util::xml::file::ptr const doc =
        util::xml::file::string_read("<input><mapdevice device=\"PID_0002\" controller=\"JOYCODE_1\"/>"
                                     "<mapdevice device=\"PID_0002\" controller=\"JOYCODE_2\"/></input>",
                                     nullptr);
    ASSERT_TRUE(doc);
    zelk::test::output_capture capture;
    machine.machine().ioport().load_config(config_type::CONTROLLER, config_level::DEFAULT, doc->get_child("input"));
    EXPECT_EQ("Input: Remapped joystick #1: Stick Two (device id: USB#VID_1234&PID_0002)\n", capture.verbose())
        << "the first element for the device wins";
    EXPECT_EQ("Stick Two", input.device_class(DEVICE_CLASS_JOYSTICK).device(0)->name());
}

} // namespace
