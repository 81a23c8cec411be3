// Ports and fields on a started machine: sequences, classes, names, settings navigation,
// conditions, user settings, keyboard characters and the digital joystick filter.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "memrig.h"
#include "ioportports.h"
#include "tests/support/memtestdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::key;
using zelk::test::memory_test_device;

// "dsw": a 2-bit switch whose second setting exists only while "cfg" bit 0 is set, and a
// 32-bit-high config bit; "cfg": one DIP bit; "in": buttons, keys and conditional buttons.
void field_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // Order matters in this chain: a call acts on the port, field or setting allocated last. The
    // same set_condition() therefore limits only the setting "Two" in "dsw", but the whole of
    // BUTTON2 and BUTTON3 in "in". Those two share mask 0x30 under opposite conditions, so one of
    // them is enabled at a time: BUTTON3 while "cfg" bit 0 is clear, as it is by default.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x03, "Mode")
        .setting_alloc(0x00, "Zero")
        .setting_alloc(0x01, "One")
        .setting_alloc(0x02, "Two")
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x01)
        .setting_alloc(0x03, "Three")
        .field_alloc(IPT_DIPSWITCH, 0x80000000u, 0x80000000u, "High")
        .port_alloc("cfg")
        .onoff_alloc("Switch", 0x00, 0x01, "SW1:1")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x02, "Twice")
        .setting_alloc(0x00, "A")
        .setting_alloc(0x00, "B")
        .setting_alloc(0x02, "C")
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_alloc(IPT_KEYBOARD, 0, 0x02)
        .field_add_char({'a', 'x'})
        .field_add_char({'A'})
        .field_alloc(IPT_KEYBOARD, 0, 0x04)
        .field_alloc(IPT_KEYBOARD, 0, 0x08, "Named")
        .field_add_char({'q'})
        .field_alloc(IPT_BUTTON2, 0, 0x30)
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x01)
        .field_alloc(IPT_BUTTON3, 0, 0x30)
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x00)
        .field_alloc(IPT_BUTTON4, 0, 0x40, "%p Fire")
        .field_set_player(1)
        .field_alloc(IPT_DIPSWITCH, 0, 0x80, "Not a player's %p");
}

// Googletest builds a new fixture for each test, so a type sequence, player number or live value
// changed in one test does not reach the next.
class IoportFieldTest : public ::testing::Test
{
protected:
    IoportFieldTest() : m_device(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        // The port function has to be in place before initialize() asks the device for its ports.
        // The final configuration pass then gets a null node, so the tests start from the defaults
        // in field_ports.
        m_device.m_ports = field_ports;
        m_machine.bind_devices();
        manager().initialize();
        manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    }

    ioport_manager &manager() { return m_machine.machine().ioport(); }
    // The tag is made absolute, so "dsw" becomes ":dev:dsw". The result is dereferenced without a
    // check, so the tag must be one that field_ports allocates.
    ioport_port &port(char const *tag) { return *manager().port(std::string(":dev:") + tag); }
    // The whole mask must match, unlike ioport_port::field(), which accepts an overlap: 0x10 finds
    // the 0x30 button there but nothing here. Asking enabled() as well settles which of the two
    // fields with mask 0x30 is returned.
    ioport_field &field(char const *tag, ioport_value mask)
    {
        for (ioport_field *f = port(tag).first_field(); f; f = f->next())
            if (f->mask() == mask && f->enabled())
                return *f;
        // Throwing makes a mistyped mask fail the calling test; the reference return type leaves
        // no null to hand back.
        throw std::runtime_error("no field");
    }

    // This must stay declared before m_device: members are initialised in declaration order, and
    // the constructor gets the device from this machine.
    zelk::test::mem_rig m_machine;
    memory_test_device &m_device;
};

TEST_F(IoportFieldTest, DefaultSequenceFollowsTheTypeRow)
{
    ioport_field &button = field("in", 0x01);
    EXPECT_EQ(manager().type_seq(IPT_BUTTON1, 0), button.seq());
    osd::input_seq const changed(key(ITEM_ID_Z));
    // This changes the row in the manager and not the field. The field shows the new sequence only
    // because it looks the row up when asked.
    manager().set_type_seq(IPT_BUTTON1, 0, SEQ_TYPE_STANDARD, changed);
    EXPECT_EQ(changed, button.seq()) << "the row's current sequence, not its default";
    EXPECT_EQ(changed, button.defseq());

    ioport_field::user_settings settings;
    button.get_user_settings(settings);
    // The settings hold the resolved sequence, Z, and not the default marker. Writing them back
    // unchanged would therefore give the field a sequence of its own.
    EXPECT_EQ(changed, settings.seq[SEQ_TYPE_STANDARD]);
    osd::input_seq const own(key(ITEM_ID_Q));
    settings.seq[SEQ_TYPE_STANDARD] = own;
    settings.cfg[SEQ_TYPE_STANDARD] = "KEYCODE_Q";
    button.set_user_settings(settings);
    // The row moves on to X after the field was given Q, so a field that still followed the row
    // would show X here.
    manager().set_type_seq(IPT_BUTTON1, 0, SEQ_TYPE_STANDARD, osd::input_seq(key(ITEM_ID_X)));
    EXPECT_EQ(own, button.seq()) << "an explicit sequence stops following";
    EXPECT_EQ("KEYCODE_Q", button.live().cfg[SEQ_TYPE_STANDARD]);

    osd::input_seq defaulted;
    defaulted.set_default();
    settings.seq[SEQ_TYPE_STANDARD] = defaulted;
    button.set_user_settings(settings);
    // The live state keeps the marker itself, and seq() resolves it on the call. That is why the
    // last check sees X, the row's present sequence, and not the Z it had when the settings were
    // read.
    EXPECT_TRUE(button.live().seq[SEQ_TYPE_STANDARD].is_default());
    EXPECT_EQ(defaulted, button.live().seq[SEQ_TYPE_STANDARD]) << "the marker and 15 end codes";
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_X)), button.seq()) << "the default sequence follows the row again";
}

TEST_F(IoportFieldTest, ClassesAndNames)
{
    ioport_field &button = field("in", 0x01);
    EXPECT_EQ(INPUT_CLASS_CONTROLLER, button.type_class());
    EXPECT_EQ(manager().type_name(IPT_BUTTON1, 0), button.name());
    EXPECT_EQ(INPUT_CLASS_DIPSWITCH, field("dsw", 0x03).type_class());
    EXPECT_EQ(INPUT_CLASS_KEYBOARD, field("in", 0x02).type_class());
    // Players count from zero, so field_set_player(1) is shown as "P2".
    EXPECT_EQ("P2 Fire", field("in", 0x40).name()) << "player groups substitute the player";
    EXPECT_EQ("Not a player's %p", field("in", 0x80).name()) << "other groups leave the name alone";

    // A player beyond the table has no row: the empty sequence, and a class by its name.
    button.set_player(12);
    // With no row to consult, the class depends on the field's own name. This button has none and
    // becomes INTERNAL, while the fire button below has one and becomes MISC, although both are
    // button types.
    EXPECT_TRUE(button.seq().empty());
    EXPECT_EQ(INPUT_CLASS_INTERNAL, button.type_class());
    EXPECT_EQ("???", button.name());
    ioport_field &fire = field("in", 0x40);
    fire.set_player(255);
    EXPECT_EQ(INPUT_CLASS_MISC, fire.type_class());
    // Without a row there is no player group either, so the "%p" is left as it stands.
    EXPECT_EQ("%p Fire", fire.name());
}

TEST_F(IoportFieldTest, GeneratedKeyNames)
{
    // Only the first character of each shift state is shown: 'a' from {'a', 'x'}, then 'A'. The
    // 'x' does not appear, and the padding after the last name is gone.
    EXPECT_EQ("a  A", field("in", 0x02).name()) << "each key name padded to two, then a blank";
    EXPECT_EQ("Unnamed Key", field("in", 0x04).name());
    EXPECT_EQ("Named", field("in", 0x08).name());
    // The name given to field_alloc() wins over the character 'q', and since no name had to be
    // generated the live one stays empty.
    EXPECT_TRUE(field("in", 0x08).live().name.empty());
}

TEST_F(IoportFieldTest, SettingsNavigation)
{
    ioport_field &mode = field("dsw", 0x03);
    ioport_field &onoff = field("cfg", 0x01);
    // The table below depends on this. With the bit set, "Two" would be enabled, and stepping on
    // from "One" would stop at it instead of reaching "Three".
    ASSERT_EQ(0u, onoff.live().value) << "cfg bit 0 clear: setting Two is disabled";

    // Stepping wraps at both ends even where has_previous or has_next is false: back from "Zero"
    // gives "Three", and on from "Three" gives "Zero". A value that no enabled setting carries,
    // such as 0x02 or 0x1234, goes to "Zero" in both directions.
    struct step
    {
        ioport_value value;
        char const *name;
        bool has_previous;
        bool has_next;
        ioport_value after_previous;
        ioport_value after_next;
    };
    // Two (0x02) is disabled throughout, even when it carries the value.
    step const steps[] = {
        {0x00, "Zero", false, true, 0x03, 0x01},      {0x01, "One", true, true, 0x00, 0x03},
        {0x03, "Three", true, false, 0x01, 0x00},     {0x02, "INVALID", true, false, 0x00, 0x00},
        {0x1234, "INVALID", true, false, 0x00, 0x00},
    };
    for (step const &s : steps)
    {
        SCOPED_TRACE(s.value);
        // The live value is written directly, which is the way to plant a value that stepping
        // would not produce. It is planted again before the forward step because the backward step
        // has moved it.
        mode.live().value = s.value;
        EXPECT_STREQ(s.name, mode.setting_name());
        EXPECT_EQ(s.has_previous, mode.has_previous_setting());
        EXPECT_EQ(s.has_next, mode.has_next_setting());
        mode.select_previous_setting();
        EXPECT_EQ(s.after_previous, mode.live().value);
        mode.live().value = s.value;
        mode.select_next_setting();
        EXPECT_EQ(s.after_next, mode.live().value);
    }

    // Off/On both ways.
    EXPECT_FALSE(onoff.has_previous_setting());
    // "Off" is the first of the two settings, so stepping back wraps to "On". Stepping on from
    // "On", the last, wraps to "Off" again.
    onoff.select_previous_setting();
    EXPECT_STREQ("On", onoff.setting_name());
    EXPECT_FALSE(onoff.has_next_setting());
    onoff.select_next_setting();
    EXPECT_STREQ("Off", onoff.setting_name());

    // Duplicate values: stepping back from the second "0" goes to the first and on to the last.
    ioport_field &twice = field("cfg", 0x02);
    twice.live().value = 0;
    twice.select_previous_setting();
    EXPECT_EQ(0x00u, twice.live().value) << "the walk's rule: the setting just before the second match";
    // Going on from "A" lands on "B", which carries the same 0, so the value does not change.
    twice.select_next_setting();
    EXPECT_EQ(0x00u, twice.live().value);
    twice.live().value = 0x02;
    // From "C" the setting before is "B", which again gives 0.
    twice.select_previous_setting();
    EXPECT_EQ(0x00u, twice.live().value);

    // A field without settings, or with every setting disabled, stays as it is.
    ioport_field &button = field("in", 0x01);
    button.select_next_setting();
    button.select_previous_setting();
    // The value is still the default 0x01 from field_alloc(), so neither step wrote anything.
    EXPECT_EQ(0x01u, button.live().value);
    EXPECT_STREQ("INVALID", button.setting_name());
    EXPECT_FALSE(button.has_next_setting());
    EXPECT_FALSE(button.has_previous_setting());
}

TEST_F(IoportFieldTest, ConditionsReadTheirPortUnsigned)
{
    ioport_port &dsw = port("dsw");
    struct condition_case
    {
        ioport_condition::condition_t kind;
        ioport_value mask;
        ioport_value value;
        bool expected;
    };
    // dsw reads 0x80000001.
    ASSERT_EQ(0x80000001u, dsw.read());
    // The port value is masked and then compared with the given value. The first two rows tell
    // unsigned from signed: 0x80000000 is above 0 and not below 0x7fffffff, whereas a signed
    // comparison would treat it as negative and turn both answers round. In the other rows the
    // mask 0x03 leaves 1, so NOTLESSTHAN 2 is false. The last row shows that an unknown kind
    // evaluates to true.
    condition_case const cases[] = {
        {ioport_condition::GREATERTHAN, 0x80000000u, 0, true},
        {ioport_condition::LESSTHAN, 0x80000000u, 0x7fffffff, false},
        {ioport_condition::EQUALS, 0x03, 1, true},
        {ioport_condition::NOTEQUALS, 0x03, 1, false},
        {ioport_condition::NOTGREATERTHAN, 0x03, 1, true},
        {ioport_condition::NOTLESSTHAN, 0x03, 2, false},
        {ioport_condition::condition_t(7), 0x03, 9, true},
    };
    for (condition_case const &c : cases)
    {
        ioport_condition condition(c.kind, "dsw", c.mask, c.value);
        // The tag is relative to the device passed here. initialize() resolves it to the port that
        // eval() reads, so it has to come first.
        condition.initialize(m_device);
        EXPECT_EQ(&dsw, condition.port());
        EXPECT_EQ(c.expected, condition.eval()) << int(c.kind);
    }
    // The default condition needs no initialize(), since there is no tag to resolve.
    EXPECT_TRUE(ioport_condition().eval()) << "ALWAYS reads nothing";

    ioport_condition missing(ioport_condition::EQUALS, "nowhere", 1, 1);
    try
    {
        missing.initialize(m_device);
        FAIL();
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ("Condition referencing non-existent ioport tag 'nowhere'\n", err.what());
    }

    // None of these conditions has been initialised, so equality has to work on the given tag,
    // mask and value without a resolved port.
    EXPECT_EQ(ioport_condition(ioport_condition::EQUALS, "a", 1, 1),
              ioport_condition(ioport_condition::EQUALS, "a", 1, 1));
    EXPECT_FALSE(ioport_condition(ioport_condition::EQUALS, "a", 1, 1) ==
                 ioport_condition(ioport_condition::EQUALS, "b", 1, 1));
    EXPECT_FALSE(ioport_condition(ioport_condition::EQUALS, "a", 1, 1) ==
                 ioport_condition(ioport_condition::EQUALS, "a", 1, 0));
}

TEST_F(IoportFieldTest, FieldByMaskSkipsDisabledFields)
{
    ioport_port &in = port("in");
    // Bit 0x10 is only part of the button's mask 0x30: one shared bit is enough for a match. Mask
    // 0 shares no bit with a field, and 0xff00 lies above the highest one used here, 0x80.
    ioport_field *const found = in.field(0x10);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(IPT_BUTTON3, found->type()) << "BUTTON2 overlaps first but its condition fails";
    EXPECT_EQ(nullptr, in.field(0));
    EXPECT_EQ(nullptr, in.field(0xff00));
}

TEST_F(IoportFieldTest, KeyboardCodesAndKeyNames)
{
    ioport_field &keys = field("in", 0x02);
    EXPECT_EQ((std::vector<char32_t>{'a', 'x'}), keys.keyboard_codes(0));
    EXPECT_EQ((std::vector<char32_t>{'A'}), keys.keyboard_codes(1));
    EXPECT_TRUE(keys.keyboard_codes(2).empty());
    // Shift states run from 0 to 3, and these are the nearest values outside. State 2 above is in
    // range but has no characters, so it gives an empty list and no error.
    for (int bad : {-1, 4})
    {
        try
        {
            keys.key_name(bad);
            ADD_FAILURE() << bad;
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_EQ("Tried to access keyboard_code with out-of-range index " + std::to_string(bad) + "\n",
                      err.what());
        }
        EXPECT_THROW(keys.keyboard_codes(bad), emu_fatalerror);
    }
    EXPECT_EQ("a", keys.key_name(0));
    EXPECT_EQ("???", keys.key_name(3)) << "no character";

    struct name_case
    {
        char32_t ch;
        char const *name;
    };
    // Control codes 0, 1 and 0x7f have no name, while 8, 27 and 32 do. "Esc" is reached both from
    // character 27 and from the key's item ID added to UCHAR_ZELKKEY_BEGIN. Other characters come
    // out as UTF-8, so U+00E9 gives the two bytes C3 A9 and U+20AC gives three.
    name_case const cases[] = {
        {'a', "a"},
        {0, "???"},
        {1, "???"},
        {0x7f, "???"},
        {UCHAR_SHIFT_1, "Shift"},
        {UCHAR_SHIFT_2, "Ctrl"},
        {8, "Backspace"},
        {27, "Esc"},
        {32, "Space"},
        {0x100027, "F1"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_F12)), "F12"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_F20)), "F20"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_5_PAD)), "Keypad 5"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_ESC)), "Esc"},
        {0x10007a, "Break"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_PGDN)), "Page Down"},
        {char32_t(UCHAR_ZELKKEY_BEGIN + u32(ITEM_ID_ENTER_PAD)), "Keypad Enter"},
        {U'\u00e9', "\xc3\xa9"},
        {U'\u20ac', "\xe2\x82\xac"},
    };
    for (name_case const &c : cases)
        EXPECT_EQ(c.name, ioport_field::key_name(c.ch)) << u32(c.ch);
}

TEST_F(IoportFieldTest, ForcedDigitalValue)
{
    ioport_field &button = field("in", 0x01);
    // The forced value makes the button read as pressed with no key held, and it lasts until
    // clear_value().
    button.set_value(0xffffffffu);
    EXPECT_TRUE(button.digital_value());
    button.clear_value();
    EXPECT_FALSE(button.digital_value());
    // A negative scale is kept as given. Both numbers are exact in binary, so they can be compared
    // without a tolerance.
    button.set_crosshair_scale(-2.0f);
    button.set_crosshair_offset(0.5f);
    EXPECT_EQ(-2.0f, button.crosshair_scale());
    EXPECT_EQ(0.5f, button.crosshair_offset());
}

TEST(DigitalJoystickTest, Filter)
{
    using dj = digital_joystick;
    // The first member is the input and the other two are the expected results. Frames in one case
    // build on each other, so their order is part of the case.
    struct frame
    {
        u8 pressed;
        u8 current;
        u8 current4way;
    };
    struct joystick_case
    {
        char const *what;
        std::vector<frame> frames;
    };
    // Opposite directions cancel in both results. When two axes remain, the 4-way result keeps the
    // newly pressed one: Left and then Left with Up gives Up. If both are new, the horizontal one
    // wins. In the last case Down was already held and only Right is new, so Right remains.
    joystick_case const cases[] = {
        {"up with down cancels", {{dj::UP_BIT | dj::DOWN_BIT, 0, 0}}},
        {"all four cancel", {{dj::UP_BIT | dj::DOWN_BIT | dj::LEFT_BIT | dj::RIGHT_BIT, 0, 0}}},
        {"left then up: the new direction wins",
         {{dj::LEFT_BIT, dj::LEFT_BIT, dj::LEFT_BIT},
          {dj::LEFT_BIT | dj::UP_BIT, dj::LEFT_BIT | dj::UP_BIT, dj::UP_BIT}}},
        {"up-left from the centre is horizontal",
         {{dj::LEFT_BIT | dj::UP_BIT, dj::LEFT_BIT | dj::UP_BIT, dj::LEFT_BIT}}},
        {"an unchanged frame keeps the 4-way bits",
         {{dj::LEFT_BIT, dj::LEFT_BIT, dj::LEFT_BIT},
          {dj::LEFT_BIT | dj::UP_BIT, dj::LEFT_BIT | dj::UP_BIT, dj::UP_BIT},
          {dj::LEFT_BIT | dj::UP_BIT, dj::LEFT_BIT | dj::UP_BIT, dj::UP_BIT},
          {dj::UP_BIT, dj::UP_BIT, dj::UP_BIT},
          {0, 0, 0}}},
        {"down-right after down-left keeps the horizontal new bit",
         {{dj::DOWN_BIT | dj::LEFT_BIT, dj::DOWN_BIT | dj::LEFT_BIT, dj::LEFT_BIT},
          {dj::DOWN_BIT | dj::RIGHT_BIT, dj::DOWN_BIT | dj::RIGHT_BIT, dj::RIGHT_BIT}}},
    };
    for (joystick_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new joystick starts from the centre with no earlier frame, which the up-left case
        // needs.
        digital_joystick joystick(0, 0);
        for (frame const &f : c.frames)
        {
            joystick.apply(f.pressed);
            EXPECT_EQ(f.current, joystick.current());
            EXPECT_EQ(f.current4way, joystick.current4way());
        }
    }
}

TEST_F(IoportFieldTest, JoystickAxesAndTheirSequences)
{
    // Declared before the joystick, so the fields are destroyed after the joystick that was given
    // them.
    ioport_list ports;
    std::string errors;
    ioport_configurer(m_device, ports, errors)
        .port_alloc("joy")
        .field_alloc(IPT_JOYSTICK_UP, 0, 0x01)
        .field_alloc(IPT_JOYSTICKRIGHT_LEFT, 0, 0x02)
        .field_alloc(IPT_JOYSTICKLEFT_RIGHT, 0, 0x04)
        .field_alloc(IPT_JOYSTICK_UP, 0, 0x08);
    digital_joystick joystick(0, 0);
    ioport_field &up = *ports.begin()->second->first_field();
    // The direction comes from the end of the type's name and not from the stick:
    // IPT_JOYSTICKRIGHT_LEFT is the right stick pushed left, and so JOYDIR_LEFT. Two fields may
    // share a direction, as the second Up shows.
    EXPECT_EQ(digital_joystick::JOYDIR_UP, joystick.add_axis(up));
    EXPECT_EQ(digital_joystick::JOYDIR_LEFT, joystick.add_axis(*up.next()));
    EXPECT_EQ(digital_joystick::JOYDIR_RIGHT, joystick.add_axis(*up.next()->next()));
    EXPECT_EQ(digital_joystick::JOYDIR_UP, joystick.add_axis(*up.next()->next()->next()));
    EXPECT_EQ(0, joystick.player());
    // Without host devices nothing is pressed.
    joystick.frame_update(m_machine.machine().input());
    EXPECT_EQ(0, joystick.current());
}

} // namespace
