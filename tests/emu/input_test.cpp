/*
 * Checks how the input manager turns host values into codes, sequences, names and tokens, with a
 * test module standing where the host would be. A test adds devices and items while the machine is
 * still in its init phase, writes raw values through the references that value() returns, and
 * reads them back through the manager. Changes of phase and frame notifications are triggered by
 * hand where behaviour depends on them. Messages are compared through an output_capture, which has
 * to exist before the call that prints. The joystick map tests near the end use joystick_map
 * alone, without a machine.
 */
#include "emu/input.h"

#include "emu/emucore.h"
#include "tests/support/inputtestmodule.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>

namespace
{

using osd::input_seq;
using zelk::test::input_test_module;
using zelk::test::output_capture;
using zelk::test::test_machine;

// These are input_code values themselves, so they take up places in a sequence just as a key does
// and count towards its length.
constexpr input_code OR = input_seq::or_code;
constexpr input_code NOT = input_seq::not_code;

// The index counts from zero; a test passes 1 to address a second keyboard.
input_code key(input_item_id id, int index = 0)
{
    return input_code(DEVICE_CLASS_KEYBOARD, index, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

// The index counts from zero, so joy(0, ...) is JOYCODE_1 in tokens and "Joy 1" in names.
input_code joy(int index, input_item_id id, input_item_class itemclass = ITEM_CLASS_SWITCH,
               input_item_modifier modifier = ITEM_MODIFIER_NONE)
{
    return input_code(DEVICE_CLASS_JOYSTICK, index, itemclass, modifier, id);
}

// Defaults to the relative class, in which mouse axes report movement and not a position.
input_code mouse(int index, input_item_id id, input_item_class itemclass = ITEM_CLASS_RELATIVE)
{
    return input_code(DEVICE_CLASS_MOUSE, index, itemclass, ITEM_MODIFIER_NONE, id);
}

// A machine in INIT with the input manager made, and a test module to fill it.
class InputTest : public ::testing::Test
{
protected:
    // The options have to be in place before the machine is built, so a derived fixture passes its
    // own through setup. An empty std::function throws when called, hence the test before the
    // call.
    explicit InputTest(std::function<void(emu_options &)> setup = {})
        : m_machine(zelk::test::mem_rig_system,
                    [setup](emu_options &options)
                    {
                        options.set_value("mouse", 1, 151);
                        options.set_value("lightgun", 1, 151);
                        if (setup)
                            setup(options);
                    })
    {
    }

    input_manager &input() { return m_machine.machine().input(); }
    // Tests keep the returned reference while adding further devices, as MatchDeviceId does with
    // pad and bare, so it must stay valid across later calls.
    input_test_module::device_state &add(input_device_class devclass, char const *name, char const *id = "")
    {
        return m_module.add_device(input(), devclass, name, id);
    }
    // Returns a reference to the raw host value, so an assignment through it is what the next read
    // sees. InputSteadykey is the exception: there keys change only at a frame.
    std::int32_t &value(input_device_class devclass, int order, input_item_id id)
    {
        return m_module.value(devclass, order, id);
    }

    test_machine m_machine;
    input_test_module m_module;
};

using InputDevices = InputTest;

// Indexes 0 to 254 are handed out in order and the 256th device is refused with a fatal error.
// FAIL returns from the test and throws nothing, so the catch block sees only the manager's own
// exception.
TEST_F(InputDevices, TwoHundredFiftyFiveDevicesAndNoMore)
{
    output_capture capture;
    input_class &joysticks = input().device_class(DEVICE_CLASS_JOYSTICK);
    for (int n = 0; n < 255; ++n)
        m_module.add_device(input(), DEVICE_CLASS_JOYSTICK, "Pad");
    EXPECT_EQ(254, joysticks.device(254)->devindex());
    EXPECT_EQ(254, joysticks.highest_index());
    try
    {
        m_module.add_device(input(), DEVICE_CLASS_JOYSTICK, "Pad");
        FAIL() << "no exception";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ("Input: Too many joystick devices\n", error.what());
    }
}

// Follows one keyboard from slot to slot to show what an index means once devices have moved.
TEST_F(InputDevices, VerboseLinesHighestIndexAndRemap)
{
    output_capture capture;
    input_class &keyboards = input().device_class(DEVICE_CLASS_KEYBOARD);
    // An empty class also answers 0, so this value does not tell whether slot 0 is in use.
    EXPECT_EQ(0, keyboards.highest_index());
    add(DEVICE_CLASS_KEYBOARD, "Main", "kbd0");
    EXPECT_EQ(0, keyboards.highest_index()); // one device in slot 0
    add(DEVICE_CLASS_KEYBOARD, "Second");
    EXPECT_EQ("Input: Adding keyboard #1: Main (device id: kbd0)\nInput: Adding keyboard #2: Second\n",
              capture.verbose());
    // Moving to an unused slot leaves a hole behind: slot 1 is null afterwards, and a walk up to
    // highest_index() can meet such holes.
    keyboards.remap_device_index(1, 3);
    EXPECT_EQ(3, keyboards.highest_index());
    EXPECT_EQ("Second", keyboards.device(3)->name());
    EXPECT_EQ(3, keyboards.device(3)->devindex());
    EXPECT_EQ(nullptr, keyboards.device(1));
    keyboards.remap_device_index(3, 1);
    EXPECT_EQ(3, keyboards.highest_index()); // never falls
    // Slots 0 and 1 are taken and 3 is free again, so the new device goes to 2 and not behind the
    // highest index.
    add(DEVICE_CLASS_KEYBOARD, "Third");
    EXPECT_EQ(2, keyboards.device(2)->devindex()); // the first empty slot
}

TEST_F(InputDevices, MatchDeviceId)
{
    auto &pad = add(DEVICE_CLASS_JOYSTICK, "Pad", "USB#VID_045E&PID_028E");
    auto &bare = add(DEVICE_CLASS_JOYSTICK, "Bare");
    auto &device = static_cast<input_device &>(*pad.device);
    // Part of the id is enough, and letter case is ignored.
    EXPECT_TRUE(device.match_device_id("vid_045e"));
    EXPECT_TRUE(device.match_device_id(""));
    EXPECT_FALSE(device.match_device_id("VID_046D"));
    EXPECT_TRUE(static_cast<input_device &>(*bare.device).match_device_id(""));
    EXPECT_FALSE(static_cast<input_device &>(*bare.device).match_device_id("x"));
}

// Items asked for with an ITEM_ID_OTHER_ value get the next free id, starting at 231, and take
// their class from the kind requested. The test then uses up the whole id range and tries ids
// outside it.
TEST_F(InputDevices, OtherIdsTokensExhaustionAndBadIds)
{
    output_capture capture;
    auto &pad = add(DEVICE_CLASS_JOYSTICK, "Pad");
    auto &device = static_cast<input_device &>(*pad.device);
    EXPECT_EQ(input_item_id(231), m_module.add_item(pad, "Dial_2 Left", ITEM_ID_OTHER_SWITCH));
    EXPECT_EQ(input_item_id(232), m_module.add_item(pad, "Mode switch", ITEM_ID_OTHER_SWITCH));
    // The token is the name in capitals with underscores and spaces removed, so "Dial_2 Left"
    // becomes DIAL2LEFT.
    EXPECT_EQ("DIAL2LEFT", device.item(input_item_id(231))->token());
    EXPECT_EQ("MODESWITCH", device.item(input_item_id(232))->token());
    EXPECT_EQ(ITEM_CLASS_SWITCH, device.item(input_item_id(231))->item_class());
    EXPECT_EQ(input_item_id(233), m_module.add_item(pad, "Wheel", ITEM_ID_OTHER_AXIS_RELATIVE));
    EXPECT_EQ(ITEM_CLASS_RELATIVE, device.item(input_item_id(233))->item_class());
    EXPECT_EQ(ITEM_ID_XAXIS, m_module.add_item(pad, "X Axis", ITEM_ID_XAXIS));
    EXPECT_EQ("XAXIS", device.item(ITEM_ID_XAXIS)->token());
    EXPECT_EQ(ITEM_CLASS_ABSOLUTE, device.item(ITEM_ID_XAXIS)->item_class());

    // Fills the remaining 3862 ids, all with the same name, so duplicate names are accepted.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    for (int n = 234; n <= 4095; ++n)
        ASSERT_EQ(input_item_id(n), m_module.add_item(pad, "Extra", ITEM_ID_OTHER_AXIS_ABSOLUTE));
    EXPECT_EQ(ITEM_ID_ABSOLUTE_MAXIMUM, device.highest_item());
    capture.clear();
    // Running out of ids gives a warning and ITEM_ID_INVALID, unlike running out of device slots,
    // which is fatal.
    EXPECT_EQ(ITEM_ID_INVALID, m_module.add_item(pad, "Spare", ITEM_ID_OTHER_SWITCH));
    EXPECT_EQ("Input: Too many items on joystick #1: Pad; item Spare not added\n", capture.warnings());

    // Valid ids run from 1 to 4095. The 70000 does not fit in 16 bits and must still appear in
    // full in the warning.
    for (unsigned id : {0u, 4096u, 70000u})
    {
        // Captured text accumulates, so it is cleared to compare one warning at a time.
        capture.clear();
        EXPECT_EQ(ITEM_ID_INVALID, m_module.add_item(pad, "Bad", input_item_id(id)));
        EXPECT_EQ("Input: Invalid item id " + std::to_string(id) + " on joystick #1: Pad; item Bad not added\n",
                  capture.warnings());
    }
}

// The pad is added before the phase changes, because the second half needs an existing device to
// show that add_item is refused on its own account.
TEST_F(InputDevices, AddingOutsideInitIsFatal)
{
    auto &pad = add(DEVICE_CLASS_JOYSTICK, "Pad");
    m_machine.set_phase(machine_phase::RUNNING);
    try
    {
        add(DEVICE_CLASS_JOYSTICK, "Late");
        FAIL() << "no exception";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ("Can only call input_class::add_device at init time!", error.what());
    }
    try
    {
        m_module.add_item(pad, "Late", ITEM_ID_BUTTON1);
        FAIL() << "no exception";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ("Can only call input_device::add_item at init time!", error.what());
    }
}

using InputReads = InputTest;

// With two devices in each class, joysticks stay separate by index, while mice and keyboards are
// merged into index 0.
TEST_F(InputReads, ClassesReadSeparatelyOrMerged)
{
    for (int n = 0; n < 2; ++n)
    {
        m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad"));
        m_module.add_standard_items(add(DEVICE_CLASS_MOUSE, "Mouse"));
        m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    }
    value(DEVICE_CLASS_JOYSTICK, 1, ITEM_ID_BUTTON1) = 1;
    EXPECT_FALSE(input().code_pressed(joy(0, ITEM_ID_BUTTON1)));
    EXPECT_TRUE(input().code_pressed(joy(1, ITEM_ID_BUTTON1)));

    value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = 300;
    value(DEVICE_CLASS_MOUSE, 1, ITEM_ID_XAXIS) = -1000;
    // Index 0 carries the sum of both mice, 300 - 1000 = -700, and index 1 reads 0.
    EXPECT_EQ(-700, input().code_value(mouse(0, ITEM_ID_XAXIS)));
    EXPECT_EQ(0, input().code_value(mouse(1, ITEM_ID_XAXIS)));
    // Cleaning drops the code of the second mouse, which serves nothing while mice are merged, and
    // the OR beside it.
    EXPECT_EQ(input_seq(mouse(0, ITEM_ID_XAXIS)),
              input().seq_clean(input_seq(mouse(1, ITEM_ID_XAXIS), OR, mouse(0, ITEM_ID_XAXIS))));

    value(DEVICE_CLASS_KEYBOARD, 1, ITEM_ID_A) = 1;
    EXPECT_TRUE(input().code_pressed(key(ITEM_ID_A)));
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_A, 1))); // merged: only index 0 serves

    // Relative sums saturate.
    value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = INT_MIN;
    // The sum is -2^32 and is held at INT_MIN. Reversing that would need 2^31, one more than an
    // int can hold, so the reversed code stops at INT_MAX.
    value(DEVICE_CLASS_MOUSE, 1, ITEM_ID_XAXIS) = INT_MIN;
    EXPECT_EQ(INT_MIN, input().code_value(mouse(0, ITEM_ID_XAXIS)));
    EXPECT_EQ(INT_MAX, input().code_value(input_code(DEVICE_CLASS_MOUSE, 0, ITEM_CLASS_RELATIVE, ITEM_MODIFIER_REVERSE,
                                                     ITEM_ID_XAXIS)));
}

// code_pressed_once is true for the first read of a press and false while the key stays down,
// which needs a memory of the codes already reported.
TEST_F(InputReads, PressedOnceAndItsMemory)
{
    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 1;
    EXPECT_TRUE(input().code_pressed_once(key(ITEM_ID_A)));
    EXPECT_FALSE(input().code_pressed_once(key(ITEM_ID_A)));
    EXPECT_FALSE(input().code_pressed_once(key(ITEM_ID_A)));
    value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 0;
    // This read while the key is up is what arms the code again; the next press is then reported
    // as new.
    EXPECT_FALSE(input().code_pressed_once(key(ITEM_ID_A)));
    value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 1;
    EXPECT_TRUE(input().code_pressed_once(key(ITEM_ID_A)));

    // Key A is still down here. Emptying the memory lets it count as a new press in the first turn
    // of the loop, and the 64 codes then fill the memory.
    input().reset_memory();
    for (int n = 0; n < 64; ++n)
    {
        value(DEVICE_CLASS_KEYBOARD, 0, input_item_id(ITEM_ID_A + n)) = 1;
        EXPECT_TRUE(input().code_pressed_once(key(input_item_id(ITEM_ID_A + n))));
    }
    // A full memory answers true every time and remembers nothing.
    value(DEVICE_CLASS_KEYBOARD, 0, input_item_id(ITEM_ID_A + 64)) = 1;
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(input().code_pressed_once(key(input_item_id(ITEM_ID_A + 64))));
}

// Covers the two ways to read a sequence: as a switch, where OR separates groups and one satisfied
// group is enough, and as an axis, where the class of the chosen item comes back too.
TEST_F(InputReads, SequencesAndAxisValues)
{
    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad"));
    m_module.add_standard_items(add(DEVICE_CLASS_MOUSE, "Mouse"));
    // Reads as (A and not B) or C, since NOT applies just to the code after it. With all three
    // keys down the first group fails and C alone makes it true.
    input_seq const seq(key(ITEM_ID_A), NOT, key(ITEM_ID_B), OR, key(ITEM_ID_C));
    struct
    {
        int a, b, c;
        bool pressed;
    } const cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {1, 1, 0, false}, {0, 0, 1, true}, {1, 1, 1, true}};
    for (auto const &entry : cases)
    {
        value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = entry.a;
        value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_B) = entry.b;
        value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_C) = entry.c;
        EXPECT_EQ(entry.pressed, input().seq_pressed(seq)) << entry.a << entry.b << entry.c;
    }
    EXPECT_FALSE(input().seq_pressed(input_seq(input_seq::default_code)));

    // The dead zone of 0.3 and saturation of 0.85 apply to the stick.
    input_seq const axis(joy(0, ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE), OR, mouse(0, ITEM_ID_XAXIS));
    input_item_class itemclass;
    value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = 65536;
    value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = 40;
    EXPECT_EQ(65536, input().seq_axis_value(axis, itemclass));
    EXPECT_EQ(ITEM_CLASS_ABSOLUTE, itemclass);
    value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = 0;
    EXPECT_EQ(40, input().seq_axis_value(axis, itemclass));
    EXPECT_EQ(ITEM_CLASS_RELATIVE, itemclass);
    value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = 0;
    EXPECT_EQ(0, input().seq_axis_value(axis, itemclass));
    EXPECT_EQ(ITEM_CLASS_ABSOLUTE, itemclass); // the first zero axis

    value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = 65536;
    // A switch in the same group as an axis acts as a gate: the axis gives 0 until the key is
    // held, although the stick is at full deflection.
    input_seq const shifted(key(ITEM_ID_LSHIFT), joy(0, ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE));
    EXPECT_EQ(0, input().seq_axis_value(shifted, itemclass));
    value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_LSHIFT) = 1;
    EXPECT_EQ(65536, input().seq_axis_value(shifted, itemclass));
}

// Names depend on the devices present as well as on the code, so the same key is named twice here,
// with one keyboard and with two.
TEST_F(InputReads, NamesOfCodesAndSequences)
{
    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad"));
    m_module.add_standard_items(add(DEVICE_CLASS_MOUSE, "Mouse"));
    EXPECT_EQ("A", input().code_name(key(ITEM_ID_A)));
    EXPECT_EQ("Joy 1 BUTTON1", input().code_name(joy(0, ITEM_ID_BUTTON1)));
    // A direction modifier takes the place of the axis name, while the plus sign below is added
    // after it.
    EXPECT_EQ("Joy 1 Left", input().code_name(joy(0, ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT)));
    EXPECT_EQ("Mouse XAXIS +", input().code_name(input_code(DEVICE_CLASS_MOUSE, 0, ITEM_CLASS_RELATIVE,
                                                            ITEM_MODIFIER_POS, ITEM_ID_XAXIS)));
    EXPECT_EQ("", input().code_name(joy(1, ITEM_ID_BUTTON1)));
    EXPECT_EQ("None", input().seq_name(input_seq()));
    // A sequence that has codes but no existing item reads "n/a", which keeps it apart from an
    // empty one, "None".
    EXPECT_EQ("n/a", input().seq_name(input_seq(joy(5, ITEM_ID_BUTTON1))));
    input_seq def;
    def.set_default();
    EXPECT_EQ("n/a", input().seq_name(def));
    // The last group names a joystick that does not exist. It is dropped together with its OR and
    // NOT, so no operator is left hanging at the end.
    EXPECT_EQ("A or not B or Joy 1 BUTTON1",
              input().seq_name(input_seq(key(ITEM_ID_A), OR, NOT, key(ITEM_ID_B), OR, joy(0, ITEM_ID_BUTTON1), OR, NOT,
                                         joy(7, ITEM_ID_BUTTON1))));

    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys 2"));
    EXPECT_EQ("Kbd A", input().code_name(key(ITEM_ID_A))); // multikeyboard is off: no number
}

// Fixes the token grammar in both directions: class, optional device number, item, then modifier
// before item class. The anchors run before a device is added, so standard item names must be
// understood without one.
TEST_F(InputReads, TokenAnchorsAndGrammar)
{
    output_capture capture;
    // A word of 0 marks a token that has to be refused. The first three words are written out in
    // full, so a change in how a code is packed shows up here.
    struct
    {
        char const *token;
        u32 word;
    } const anchors[] = {
        {"MOUSECODE_1_YAXIS", 0x2003007a},
        {"JOYCODE_1_ZAXIS_NEG", 0x4002307b},
        {"KEYCODE_LCONTROL", 0x1001006e},
        {"KEYCODE_1", key(ITEM_ID_1).word()},
        {"JOYCODE_1_BUTTON1", joy(0, ITEM_ID_BUTTON1).word()},
        {"KEYCODE_0_A", key(ITEM_ID_A, 255).word()}, // the index wraps
        {"JOYCODE_99999_BUTTON1", joy(99998 & 0xff, ITEM_ID_BUTTON1).word()},
        {"JOYCODE_1_XAXIS_SWITCH_LEFT", 0},
        {"KEYCODE", 0},
        {"KEYCODE_A_B", 0},
        {"keycode_a", 0},
        {"KEYCODE_99999999999_A", 0},
        {"KEYCODE_1_2_3_4_5_6_7", 0},
        {"KEYCODE_1_REVERSE", 0}, // the digit is read as a device number
        {"JOYCODE_1_XAXIS_LEFT_SWITCH", joy(0, ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT).word()},
    };
    // Device numbers lose one and keep eight bits: number 0 becomes index 255, and 99999 becomes
    // 99998 & 0xff = 158. Reading a single token is case-sensitive, unlike seq_from_tokens below.
    for (auto const &entry : anchors)
        EXPECT_EQ(entry.word, input().code_from_token(entry.token).word()) << entry.token;

    // Writing a token needs the item itself, so the devices are added now. A code whose device is
    // absent keeps its number and class but gets UNKNOWN for the item.
    m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad"));
    m_module.add_standard_items(add(DEVICE_CLASS_MOUSE, "Mouse"));
    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    EXPECT_EQ("MOUSECODE_1_YAXIS", input().code_to_token(mouse(0, ITEM_ID_YAXIS)));
    EXPECT_EQ("JOYCODE_1_ZAXIS_NEG",
              input().code_to_token(joy(0, ITEM_ID_ZAXIS, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_NEG)));
    EXPECT_EQ("KEYCODE_LCONTROL", input().code_to_token(key(ITEM_ID_LCONTROL)));
    EXPECT_EQ("JOYCODE_3_UNKNOWN_SWITCH", input().code_to_token(joy(2, ITEM_ID_BUTTON1)));
    EXPECT_EQ("INVALID", input().code_to_token(input_code()));
    EXPECT_EQ("INVALID", input().code_to_token(input_seq::or_code));

    input_seq seq;
    // The text is read without regard to case, and a bad token is dropped along with the OR before
    // it, leaving just key A. Each call replaces the previous contents of seq.
    input().seq_from_tokens(seq, "keycode_a or joycode_9_nonsense");
    EXPECT_EQ(input_seq(key(ITEM_ID_A)), seq);
    EXPECT_EQ("Input: Dropping invalid input token JOYCODE_9_NONSENSE\n", capture.warnings());
    input().seq_from_tokens(seq, "KEYCODE_A NOT KEYCODE_B OR DEFAULT");
    EXPECT_EQ("KEYCODE_A NOT KEYCODE_B OR DEFAULT", input().seq_to_tokens(seq));

    capture.clear();
    // Parsing does not judge the order of operators: all three codes are stored, and is_valid() is
    // what rejects them.
    input().seq_from_tokens(seq, "OR OR NOT");
    EXPECT_EQ(3, seq.length());
    EXPECT_FALSE(seq.is_valid());
    std::string many;
    for (int n = 0; n < 20; ++n)
        many += "KEYCODE_A ";
    // A sequence holds 16 codes; the other four of the twenty are dropped.
    input().seq_from_tokens(seq, many);
    EXPECT_EQ(16, seq.length());
    // One enormous unknown token must not disturb the reading of the token after it.
    std::string const huge(65536, 'Q');
    input().seq_from_tokens(seq, huge + " KEYCODE_B");
    EXPECT_EQ(input_seq(key(ITEM_ID_B)), seq);
}

// Every code of the full house writes and reads back as itself.
TEST_F(InputReads, TokenRoundTripOverTheFullHouse)
{
    // Extra items go on the tenth joystick and the first mouse, so tokens made from names and not
    // from standard ids take part in the round trip as well.
    m_module.full_house(input());
    auto &pad = m_module.device(DEVICE_CLASS_JOYSTICK, 9);
    m_module.add_item(pad, "Dial_2 Left", ITEM_ID_OTHER_SWITCH);
    m_module.add_item(pad, "Throttle", ITEM_ID_OTHER_AXIS_ABSOLUTE);
    auto &mouse0 = m_module.device(DEVICE_CLASS_MOUSE, 0);
    m_module.add_item(mouse0, "Wheel", ITEM_ID_OTHER_AXIS_RELATIVE);

    int checked = 0;
    std::map<std::string, int> ambiguous;
    for (u32 devclass = DEVICE_CLASS_FIRST_VALID; devclass <= DEVICE_CLASS_LAST_VALID; ++devclass)
    {
        input_class &classobj = input().device_class(input_device_class(devclass));
        for (int index = 0; index <= classobj.highest_index(); ++index)
        {
            input_device *const device = classobj.device(index);
            // Id 0 is invalid, so the walk starts at 1; ids without an item are gaps and are
            // skipped.
            for (u32 id = 1; id <= device->highest_item(); ++id)
            {
                input_device_item *const item = device->item(input_item_id(id));
                if (!item)
                    continue;
                for (u32 itemclass = ITEM_CLASS_SWITCH; itemclass < ITEM_CLASS_MAXIMUM; ++itemclass)
                    for (u32 modifier = ITEM_MODIFIER_NONE; modifier < ITEM_MODIFIER_MAXIMUM; ++modifier)
                    {
                        input_code const code(input_device_class(devclass), index, input_item_class(itemclass),
                                              input_item_modifier(modifier), input_item_id(id));
                        std::string const token = input().code_to_token(code);
                        input_code const back = input().code_from_token(token);
                        // On the first keyboard the token has no device number, so a key such as 1
                        // with a suffix gives KEYCODE_1_REVERSE, where the 1 reads as a number. A
                        // bare KEYCODE_1 has no suffix and stays clear, as do other keyboards,
                        // whose number comes first. The cast is needed because isdigit is
                        // undefined for negative char values.
                        bool const digit_key = devclass == DEVICE_CLASS_KEYBOARD && index == 0 &&
                                               std::isdigit(static_cast<unsigned char>(item->token()[0])) &&
                                               (modifier != ITEM_MODIFIER_NONE || itemclass != item->item_class());
                        if (digit_key)
                        {
                            // The grammar takes the leading digit for a device number.
                            ++ambiguous[item->token()];
                            EXPECT_NE(code, back) << token;
                        }
                        else
                        {
                            ASSERT_EQ(code, back) << token;
                        }
                        ++checked;
                    }
            }
        }
    }
    // Each item is tried with 3 classes and 8 modifiers, 24 codes. The full house has 34 * 224 =
    // 7616 items and the test adds 3, which makes 182856 codes.
    EXPECT_EQ((4 + 30) * 224 * 24 + 3 * 24, checked);
    EXPECT_EQ(22u, ambiguous.size()); // 0..9, 0PAD..9PAD, 00PAD and 000PAD: every digit-led token
    EXPECT_EQ(
        "JOYCODE_10_DIAL2LEFT",
        input().code_to_token(input().device_class(DEVICE_CLASS_JOYSTICK).device(9)->item(input_item_id(231))->code()));
}

// Host values far outside the axis range are clamped to 65536 either way when read through
// code_value, including through the POS and NEG modifiers.
TEST_F(InputReads, HostValuesOutOfRangeStayDefined)
{
    auto &gun = add(DEVICE_CLASS_LIGHTGUN, "Gun");
    m_module.add_standard_items(gun);
    value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_XAXIS) = INT_MAX;
    EXPECT_EQ(65536, input().code_value(
                         input_code(DEVICE_CLASS_LIGHTGUN, 0, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_NONE, ITEM_ID_XAXIS)));
    EXPECT_EQ(65536, input().code_value(
                         input_code(DEVICE_CLASS_LIGHTGUN, 0, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_POS, ITEM_ID_XAXIS)));
    value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_XAXIS) = -INT_MAX;
    EXPECT_EQ(65536, input().code_value(
                         input_code(DEVICE_CLASS_LIGHTGUN, 0, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_NEG, ITEM_ID_XAXIS)));
    // Only the interpreted value is clamped; current() still returns what the host delivered.
    EXPECT_EQ(-INT_MAX, static_cast<input_device &>(*gun.device).item(ITEM_ID_XAXIS)->current()); // raw kept
    // Y reads 0, far from the memory: compared in 64 bits, without overflow.
    EXPECT_TRUE(
        static_cast<input_device &>(*gun.device).item(ITEM_ID_YAXIS)->check_axis(ITEM_MODIFIER_NONE, INT_MIN + 1));
}

// Turns on the lightgun reload option, which has to be set before the machine is built.
class InputReload : public InputTest
{
protected:
    InputReload() : InputTest([](emu_options &options) { options.set_value("offscreen_reload", 1, 151); }) {}
};

// While button 2 is held, the gun reports button 1 instead and a fixed corner position, x -65536
// and y 65536, whatever the host gives for the axes. Button 2 itself then reads as up.
TEST_F(InputReload, ButtonTwoReloadsOffScreen)
{
    m_module.add_standard_items(add(DEVICE_CLASS_LIGHTGUN, "Gun"));
    auto gun = [](input_item_class itemclass, input_item_id id)
    { return input_code(DEVICE_CLASS_LIGHTGUN, 0, itemclass, ITEM_MODIFIER_NONE, id); };
    value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_XAXIS) = 1000;
    value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_YAXIS) = -2000;
    EXPECT_EQ(1000, input().code_value(gun(ITEM_CLASS_ABSOLUTE, ITEM_ID_XAXIS)));
    value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_BUTTON2) = 1;
    EXPECT_TRUE(input().code_pressed(gun(ITEM_CLASS_SWITCH, ITEM_ID_BUTTON1)));
    EXPECT_FALSE(input().code_pressed(gun(ITEM_CLASS_SWITCH, ITEM_ID_BUTTON2)));
    EXPECT_EQ(-65536, input().code_value(gun(ITEM_CLASS_ABSOLUTE, ITEM_ID_XAXIS)));
    EXPECT_EQ(65536, input().code_value(gun(ITEM_CLASS_ABSOLUTE, ITEM_ID_YAXIS)));
    auto &device = *input().device_class(DEVICE_CLASS_LIGHTGUN).device(0);
    EXPECT_FALSE(device.item(ITEM_ID_XAXIS)->check_axis(ITEM_MODIFIER_NONE, 0)); // off screen never counts
}

// With steadykey on, a key's reported state changes at a frame notification and not when the host
// value changes.
class InputSteadykey : public InputTest
{
protected:
    InputSteadykey() : InputTest([](emu_options &options) { options.set_value("steadykey", 1, 151); }) {}
    // Stands in for the end of a frame; host values written since the last call have no effect on
    // keys until it runs.
    void frame() { m_machine.machine().call_notifiers(MACHINE_NOTIFY_FRAME); }
};

// A change is held back until a frame passes in which no key of the keyboard changes, so keys
// pressed on neighbouring frames appear together. A press released before it was reported is the
// exception and is shown for one frame, so that it is not lost.
TEST_F(InputSteadykey, ShortPressLastsOneFrameAndKeysWaitForAStableKeyboard)
{
    m_module.add_standard_items(add(DEVICE_CLASS_KEYBOARD, "Keys"));
    std::int32_t &a = value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A);
    std::int32_t &b = value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_B);
    // One frame with all keys up gives the later frames a settled state to compare with.
    frame();
    a = 1; // a short press: down at one frame, up at the next
    frame();
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_A)));
    a = 0;
    frame(); // a release with the press never reported: the press shows for this one frame
    EXPECT_TRUE(input().code_pressed(key(ITEM_ID_A)));
    frame(); // stable: follows the host
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_A)));

    a = 1;
    frame(); // A changed this frame: not yet reported
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_A)));
    b = 1;
    frame(); // B changed: still nothing
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_A)));
    EXPECT_FALSE(input().code_pressed(key(ITEM_ID_B)));
    frame(); // stable: both at once
    EXPECT_TRUE(input().code_pressed(key(ITEM_ID_A)));
    EXPECT_TRUE(input().code_pressed(key(ITEM_ID_B)));
}

// Looks for the first item with a given id. The joystick is added first and also has BUTTON1, yet
// the mouse is found, so the order is that of the classes and not of adding.
TEST_F(InputReads, CodeFromItemIdWalksTheClassesInOrder)
{
    auto &pad = add(DEVICE_CLASS_JOYSTICK, "Pad");
    m_module.add_item(pad, "Button 1", ITEM_ID_BUTTON1);
    m_module.add_item(pad, "X", ITEM_ID_XAXIS);
    auto &mouse0 = add(DEVICE_CLASS_MOUSE, "Mouse");
    m_module.add_item(mouse0, "Left", ITEM_ID_BUTTON1);
    auto &keys = add(DEVICE_CLASS_KEYBOARD, "Keys");
    m_module.add_item(keys, "A", ITEM_ID_A);

    EXPECT_EQ(input_code(DEVICE_CLASS_MOUSE, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_BUTTON1),
              input().code_from_itemid(ITEM_ID_BUTTON1));
    EXPECT_EQ(joy(0, ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE), input().code_from_itemid(ITEM_ID_XAXIS));
    EXPECT_EQ(key(ITEM_ID_A), input().code_from_itemid(ITEM_ID_A));
    EXPECT_EQ(input_code(), input().code_from_itemid(ITEM_ID_B));
    // The three lookups fail for different reasons: no such device, a device without that item,
    // and a code that names no device at all.
    EXPECT_EQ(nullptr, input().device_from_code(joy(1, ITEM_ID_BUTTON1)));
    EXPECT_EQ(nullptr, input().item_from_code(joy(0, ITEM_ID_BUTTON2)));
    EXPECT_EQ(nullptr, input().device_from_code(input_seq::or_code));
    ASSERT_NE(nullptr, input().item_from_code(joy(0, ITEM_ID_BUTTON1)));
    EXPECT_EQ("Button 1", input().item_from_code(joy(0, ITEM_ID_BUTTON1))->name());
}

using InputControllers = InputTest;

// Each table entry pairs part of a device id with a controller token, and the matching device is
// moved to that token's index.
TEST_F(InputControllers, MapDeviceToController)
{
    output_capture capture;
    add(DEVICE_CLASS_JOYSTICK, "First", "USB#VID_0001&PID_0001");
    add(DEVICE_CLASS_JOYSTICK, "Second", "USB#VID_0001&PID_0002");
    input_class &joysticks = input().device_class(DEVICE_CLASS_JOYSTICK);
    // Removes the lines printed while adding the two sticks, so only the remap line is left to
    // compare.
    capture.clear();
    EXPECT_TRUE(input().map_device_to_controller({}));
    // The token may be in lower case, and an entry that matches no device is not an error. Moving
    // Second to index 0 pushes First into the slot Second left.
    EXPECT_TRUE(input().map_device_to_controller({{"PID_0002", "joycode_1"}, {"NOSUCH", "JOYCODE_4"}}));
    EXPECT_EQ("Second", joysticks.device(0)->name());
    EXPECT_EQ("First", joysticks.device(1)->name());
    EXPECT_EQ("Input: Remapped joystick #1: Second (device id: USB#VID_0001&PID_0002)\n", capture.verbose());

    // The token needs a known class and a number from 1 to 255; a missing number and one too large
    // for 32 bits are refused as well.
    for (char const *bad : {"JOYCODE", "JOYCODE_0", "JOYCODE_256", "NOSUCH_1", "JOYCODE_99999999999"})
        EXPECT_FALSE(input().map_device_to_controller({{"PID", bad}})) << bad;
    // A bad entry ends the call; the ones before it stay applied.
    EXPECT_FALSE(
        input().map_device_to_controller({{"A_PID_0001", "JOYCODE_1"}, {"PID_0001", "JOYCODE_3"}, {"Z", "JOYCODE"}}));
    // The first entry matches neither id and is passed over, the second moves First to index 2,
    // and the third has no number and makes the call fail. The keys are in alphabetical order, so
    // the bad entry is last even in a table sorted by key.
    EXPECT_EQ("First", joysticks.device(2)->name());
}

// Gives the axis limits and the map as option text, so that the derived fixtures differ only in
// their constructor arguments.
class InputJoystick : public InputTest
{
protected:
    explicit InputJoystick(char const *deadzone = "0.3", char const *saturation = "0.85", char const *map = "auto")
        : InputTest(
              [=](emu_options &options)
              {
                  options.set_value("joystick_deadzone", deadzone, 151);
                  options.set_value("joystick_saturation", saturation, 151);
                  options.set_value("joystick_map", map, 151);
              })
    {
    }
};

// Calls the adjustment directly, without a host value or a code. With limits 19660 and 55705, an
// input of 37682 gives 18022 * 65536 / 36045 = 32767. Fractions are cut towards zero, so 19661
// gives 1 and -19661 gives -1.
TEST_F(InputJoystick, DeadZoneAndSaturation)
{
    add(DEVICE_CLASS_JOYSTICK, "Pad");
    auto &pad = static_cast<input_device_joystick &>(*input().device_class(DEVICE_CLASS_JOYSTICK).device(0));
    EXPECT_EQ(19660, pad.dead_zone());
    EXPECT_EQ(55705, pad.saturation());
    struct
    {
        s32 raw, adjusted;
    } const cases[] = {{0, 0},         {19660, 0},       {19661, 1},       {-19661, -1},
                       {55705, 65536}, {-55705, -65536}, {-60000, -65536}, {37682, 32767}};
    for (auto const &entry : cases)
        EXPECT_EQ(entry.adjusted, pad.adjust_absolute_value(entry.raw)) << entry.raw;
}

class InputJoystickFlat : public InputJoystick
{
protected:
    InputJoystickFlat() : InputJoystick("0.5", "0.5") {}
};

// With no range between the limits there is nothing to interpolate: 32767 still reads 0, and 32768
// reads full deflection.
TEST_F(InputJoystickFlat, DeadZoneEqualToSaturationIsAStep)
{
    add(DEVICE_CLASS_JOYSTICK, "Pad");
    auto &pad = static_cast<input_device_joystick &>(*input().device_class(DEVICE_CLASS_JOYSTICK).device(0));
    for (s32 raw : {0, 32767, -32767})
        EXPECT_EQ(0, pad.adjust_absolute_value(raw)) << raw;
    EXPECT_EQ(65536, pad.adjust_absolute_value(32768));
    EXPECT_EQ(-65536, pad.adjust_absolute_value(-32768));
    EXPECT_EQ(65536, pad.adjust_absolute_value(65536));
}

class InputJoystickBadMap : public InputJoystick
{
protected:
    InputJoystickBadMap() : InputJoystick("0.3", "0.85", "7z") {}
};

TEST_F(InputJoystickBadMap, FallsBackToEightWay)
{
    // The capture starts before the joystick is added, because adding it is what reports the bad
    // map.
    output_capture capture;
    add(DEVICE_CLASS_JOYSTICK, "Pad");
    auto &pad = static_cast<input_device_joystick &>(*input().device_class(DEVICE_CLASS_JOYSTICK).device(0));
    EXPECT_EQ("Invalid joystick map: 7z\n", capture.errors());
    // After a failed parse the joystick carries the eight-way map, and its source text says so
    // instead of keeping the rejected option.
    EXPECT_EQ(input_class_joystick::map_8way, pad.stick_map().source_text());
}

class InputJoystickFourWay : public InputJoystick
{
protected:
    InputJoystickFourWay() : InputJoystick("0.3", "0.85", input_class_joystick::map_4way_diagonal) {}
};

TEST_F(InputJoystickFourWay, AGoodMapIsReported)
{
    output_capture capture;
    add(DEVICE_CLASS_JOYSTICK, "Pad");
    joystick_map expected;
    ASSERT_TRUE(expected.parse(input_class_joystick::map_4way_diagonal));
    // A search is used because the verbose text may hold other lines, such as the one for adding
    // the device.
    EXPECT_NE(std::string::npos, capture.verbose().find("Input: Default joystick map = " + expected.to_string()));
}

// Cuts off the first line of to_string(), which shows the source text, so that maps written
// differently can be compared by their cells. Without a line break npos + 1 wraps to 0 and the
// whole text is returned.
std::string rows(joystick_map const &map)
{
    std::string const text = map.to_string();
    return text.substr(text.find('\n') + 1);
}

// Shows how short text grows to nine rows of nine cells, with rows separated by dots.
TEST(JoystickMap, ParseTable)
{
    joystick_map map;
    // In "7778" the last cell is repeated into the middle column, giving 77788, and the right side
    // is the left one mirrored: 8999. Empty rows copy the row above. Row 4 is absent and copies
    // row 3, and rows 5 to 8 mirror the upper ones, turning 7 into 1.
    EXPECT_EQ("7778...4445\n"
              "  777888999\n  777888999\n  777888999\n"
              "  444555666\n  444555666\n  444555666\n"
              "  111222333\n  111222333\n  111222333\n",
              map.to_string());

    ASSERT_TRUE(map.parse(input_class_joystick::map_4way_diagonal));
    EXPECT_EQ("  4444s8888\n  4444s8888\n  444458888\n  444555888\n  ss55555ss\n"
              "  222555666\n  222256666\n  2222s6666\n  2222s6666\n",
              rows(map));

    // A single cell fills its whole row by repetition and then all the other rows.
    ASSERT_TRUE(map.parse("s"));
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column)
            EXPECT_EQ(joystick_map::JOYSTICK_MAP_STICKY, map.cell(row, column));

    // Mirroring and row copies; text after nine rows is ignored.
    ASSERT_TRUE(map.parse("7778.1.2.3.4.5.6.7.8.9xyz"));
    // The second row, "1", becomes five 1s and four 3s, since mirroring swaps left and right. With
    // all nine rows given, no row is mirrored from above.
    EXPECT_EQ("  777888999\n  111113333\n  222222222\n  333331111\n  444446666\n"
              "  555555555\n  666664444\n  777779999\n  888888888\n",
              rows(map));

    for (char const *bad : {"", ".", ".x", "7z", "x"})
    {
        // A fresh map for each text keeps an earlier result from influencing the next.
        joystick_map failed;
        EXPECT_FALSE(failed.parse(bad)) << bad;
    }
}

// update() picks a cell from an x and y position and returns its direction. Negative x is left and
// negative y is up.
TEST(JoystickMap, BandsAndStickyCells)
{
    joystick_map map;
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_NEUTRAL, map.update(0, 0));
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_LEFT, map.update(-65536, 0));
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_RIGHT | joystick_map::JOYSTICK_MAP_DOWN, map.update(65536, 65536));
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_LEFT, map.update(INT_MIN, INT_MIN)); // clamped
    ASSERT_TRUE(map.parse("s"));
    // Parsing a new map does not clear the remembered direction, so the sticky map returns the
    // up-left of the previous update even with the stick centred.
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_LEFT, map.update(0, 0)); // the last direction
}

// Each joystick has a map of its own, and setting the global map has to reach all of them.
TEST_F(InputJoystick, GlobalMapReachesEveryJoystick)
{
    output_capture capture;
    m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad"));
    m_module.add_standard_items(add(DEVICE_CLASS_JOYSTICK, "Pad 2"));
    auto &joysticks = static_cast<input_class_joystick &>(input().device_class(DEVICE_CLASS_JOYSTICK));
    auto &second = static_cast<input_device_joystick &>(*joysticks.device(1));
    value(DEVICE_CLASS_JOYSTICK, 1, ITEM_ID_XAXIS) = -65536;
    // Reading a direction switch is what runs the map, so last_direction() is meaningful only
    // after this call.
    EXPECT_TRUE(input().code_pressed(joy(1, ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT)));
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_LEFT, second.stick_map().last_direction());

    std::string const before = rows(second.stick_map());
    // A map that does not parse must leave the joysticks as they were, both the cells and the
    // remembered direction.
    EXPECT_FALSE(joysticks.set_global_joystick_map("7z"));
    EXPECT_EQ(before, rows(second.stick_map()));
    EXPECT_EQ(joystick_map::JOYSTICK_MAP_LEFT, second.stick_map().last_direction());

    ASSERT_TRUE(joysticks.set_global_joystick_map(input_class_joystick::map_4way_diagonal));
    // A successful change also clears the remembered direction, which joystick_map::parse alone
    // does not do. Otherwise a sticky cell could repeat a direction from the old map.
    EXPECT_EQ(0, second.stick_map().last_direction());
    EXPECT_EQ(input_class_joystick::map_4way_diagonal, second.stick_map().source_text());
    auto &first = static_cast<input_device_joystick &>(*joysticks.device(0));
    EXPECT_EQ(input_class_joystick::map_4way_diagonal, first.stick_map().source_text());
    EXPECT_NE(std::string::npos, capture.verbose().find("Input: Changing default joystick map = "));
}

} // namespace
