// Ports while the machine runs: host keys through the frame update into port bits, toggles,
// impulses, conditions, joystick filtering and read callbacks.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/bookkeeping.h"
#include "emu/input.h"
#include "tests/support/inputtestmodule.h"
#include "emu/machine.h"
#include "memrig.h"
#include "ioportports.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"

#include "lib/util/xmlfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::key;
using zelk::test::live_ports;
using zelk::test::memory_test_device;

// Fixture with one test device that carries the shared live_ports and a module that supplies a
// simulated keyboard. A test sets key states with press(), runs frame_update() to carry them into
// port bits, and looks at the result with read(). The constructor stops short of the final
// configuration pass, so a test has to call start() before ports can be read.
class IoportLiveTest : public ::testing::Test
{
protected:
    IoportLiveTest() : m_device(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        // Has to be set before initialize(), the call that builds the ports. Binding the devices
        // does not need it: IoportFaultTest assigns m_ports after bind_devices().
        m_device.m_ports = live_ports;
        m_machine.bind_devices();
        m_keyboard = &m_module.add_device(m_machine.machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_module.add_standard_items(*m_keyboard);
        manager().initialize();
    }

    // The last argument is null, so there are no saved settings to apply. The pass is still
    // needed, because it makes the ports readable and runs the first frame.
    void start() { manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr); }
    ioport_manager &manager() { return m_machine.machine().ioport(); }
    // The tag is completed to an absolute one, "in" becoming ":dev:in". It must name a port in
    // live_ports, as the result is dereferenced unchecked.
    ioport_value read(char const *tag) { return manager().port(std::string(":dev:") + tag)->read(); }
    // Stores the state in the module only. A port bit changes when a later frame update polls the
    // key.
    void press(input_item_id id, bool down) { m_module.value(DEVICE_CLASS_KEYBOARD, 0, id) = down ? 1 : 0; }
    // Options such as coin_impulse, joystick_contradictory and coin_lockout are changed in the
    // middle of tests and hold from the next frame_update(), with no second start().
    void option(char const *name, char const *value)
    {
        m_machine.machine().options().set_value(name, value, OPTION_PRIORITY_CMDLINE);
    }

    // Declared first because m_device refers to a device inside it, and members are initialised in
    // the order of declaration.
    zelk::test::mem_rig m_machine;
    memory_test_device &m_device;
    zelk::test::input_test_module m_module;
    zelk::test::input_test_module::device_state *m_keyboard = nullptr;
};

TEST_F(IoportLiveTest, ReadsAreRefusedBeforeTheFinalPass)
{
    // The ports are built but start() has not run, so the read has to throw. FAIL() catches a read
    // that returns quietly.
    try
    {
        read("in");
        FAIL();
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ("Input ports cannot be read at init time!", err.what());
    }
    // The refused read does no lasting harm, as the same manager starts normally afterwards. With
    // no key held the five bits read 0x01, because the active-low button rests at 1.
    start();
    EXPECT_EQ(0x01u, read("in") & 0x1f) << "the final pass runs the first frame";
}

TEST_F(IoportLiveTest, ButtonsAndToggle)
{
    start();
    struct frame
    {
        std::vector<input_item_id> held;
        ioport_value expected; // bits 0-2
    };
    // The rows are successive frames and not separate cases, since the toggle carries its state
    // from one to the next. With A and B together, A clears bit 0 from its resting 1 and B sets
    // bit 1, which gives 0x02.
    frame const frames[] = {
        {{}, 0x01},
        {{ITEM_ID_A}, 0x00}, // active low
        {{ITEM_ID_B}, 0x03}, // active high
        {{ITEM_ID_A, ITEM_ID_B}, 0x02},
        {{ITEM_ID_C}, 0x01}, // a press flips the toggle's value,
        {{ITEM_ID_C}, 0x05}, // which reaches the port with the next frame's defaults
        {{}, 0x05},          // holding or letting go does nothing more
        {{ITEM_ID_C}, 0x05}, // the next press flips it back
        {{}, 0x01},
    };
    for (std::size_t i = 0; i < std::size(frames); ++i)
    {
        // Releasing and pressing both happen before the single update of the row, so a key named
        // in two rows running counts as held, without a release between them. A second update per
        // row would hide the frame's delay of the toggle.
        for (input_item_id id : {ITEM_ID_A, ITEM_ID_B, ITEM_ID_C})
            press(id, false);
        for (input_item_id id : frames[i].held)
            press(id, true);
        manager().frame_update();
        EXPECT_EQ(frames[i].expected, read("in") & 0x07) << "frame " << i;
    }
}

TEST_F(IoportLiveTest, ImpulsesAndTheCoinImpulseOption)
{
    // The three vectors run in step. The loop goes by the length of pressed and indexes the other
    // two unchecked, so they must be at least as long.
    struct impulse_case
    {
        char const *option;
        std::vector<bool> pressed; // key D each frame
        std::vector<bool> coin1;   // bit 0x08
        std::vector<bool> coin2;   // bit 0x10, key E held as D
    };
    // In the first case coin 1 is on for frames 0 to 2 and then off, though D stays down to frame
    // 9. The press at frame 11 runs to frame 13, and the new press at 13 does not extend it, so
    // frame 14 is off. Coin 2 has no impulse of its own and follows E. With "5" both coins get
    // five frames, replacing coin 1's three.
    impulse_case const cases[] = {
        // Own impulse 3, held 10 frames, a second press during the impulse and one after it.
        {"0",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1},
         {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1}},
        {"-1", {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"5", {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 0, 0}},
        // Clamped to 255 frames, never wrapped to none.
        {"256", {1, 1}, {1, 1}, {1, 1}},
    };
    start();
    for (impulse_case const &c : cases)
    {
        SCOPED_TRACE(c.option);
        option("coin_impulse", c.option);
        // The option itself keeps 256 as given, so the limit of 255 frames is applied later, where
        // the impulse is used.
        ASSERT_EQ(std::stoi(c.option), m_machine.machine().options().coin_impulse());
        // Clear any impulse in progress.
        press(ITEM_ID_D, false);
        press(ITEM_ID_E, false);
        // 300 frames outlast the longest impulse of 255, so nothing from the previous case can set
        // bits in the first frames of this one.
        for (int i = 0; i < 300; ++i)
            manager().frame_update();
        for (std::size_t i = 0; i < c.pressed.size(); ++i)
        {
            press(ITEM_ID_D, c.pressed[i]);
            press(ITEM_ID_E, c.pressed[i]);
            manager().frame_update();
            ioport_value const value = read("in");
            EXPECT_EQ(c.coin1[i], bool(value & 0x08)) << "frame " << i;
            EXPECT_EQ(c.coin2[i], bool(value & 0x10)) << "frame " << i;
        }
    }
}

TEST_F(IoportLiveTest, DipSettingsFollowTheirConditions)
{
    start();
    EXPECT_EQ(0x0cu, read("dsw"));
    ioport_port &cfg = *manager().port(":dev:cfg");
    ioport_port &dsw = *manager().port(":dev:dsw");
    // Looking a field up by mask gives the one whose condition holds at the moment. Two fields
    // share 0x0c here, so the lookup is repeated after the cfg port changes.
    ASSERT_NE(nullptr, dsw.field(0x0c));
    ioport_field &level = *dsw.field(0x0c);
    EXPECT_STREQ("Level", level.specific_name());
    // Moves the live value from 0x0c to 0x00 at once, while the port takes it up in the following
    // frame.
    level.select_next_setting();
    EXPECT_EQ(0x00u, level.live().value);
    manager().frame_update();
    EXPECT_EQ(0x00u, read("dsw")) << "the selected setting arrives with the next frame";

    // The other field takes the bits once the switch is on.
    cfg.first_field()->live().value = 0x01;
    // The new cfg value has to reach its port first, because the conditions of the dsw fields look
    // at that port.
    manager().frame_update();
    EXPECT_EQ(0x01u, read("cfg"));
    // Level was left at 0, yet the bits read 0x0c again: each of the two fields keeps a value of
    // its own, and the active one supplies the bits.
    EXPECT_EQ(0x0cu, read("dsw"));
    ASSERT_NE(nullptr, dsw.field(0x0c));
    ioport_field &other = *dsw.field(0x0c);
    EXPECT_STREQ("Other", other.specific_name());
    other.live().value = 0;
    ioport_field::user_settings settings;
    other.get_user_settings(settings);
    EXPECT_TRUE(settings.toggle) << "DIP switches toggle";
    manager().frame_update();
    EXPECT_EQ(0x00u, read("dsw"));
}

TEST_F(IoportLiveTest, FourAndEightWayJoysticks)
{
    start();
    struct frame
    {
        std::vector<input_item_id> held;
        ioport_value expected;
    };
    // The low nibble is the 4-way stick and the high nibble the 8-way one, with up 1, left 4 and
    // right 8. Adding UP to a held LEFT gives 1 in the low nibble and 1 + 4 = 5 in the high one,
    // so 0x51. The same two keys pressed together from the centre give 0x54, so the order of the
    // rows matters.
    frame const frames[] = {
        {{ITEM_ID_LEFT}, 0x44},
        {{ITEM_ID_LEFT, ITEM_ID_UP}, 0x51},    // 4-way: the new direction; 8-way: both
        {{ITEM_ID_LEFT, ITEM_ID_RIGHT}, 0x00}, // opposites cancel
        {{}, 0x00},
        {{ITEM_ID_LEFT, ITEM_ID_UP}, 0x54}, // from the centre: horizontal
    };
    for (std::size_t i = 0; i < std::size(frames); ++i)
    {
        for (input_item_id id : {ITEM_ID_LEFT, ITEM_ID_RIGHT, ITEM_ID_UP})
            press(id, false);
        for (input_item_id id : frames[i].held)
            press(id, true);
        manager().frame_update();
        EXPECT_EQ(frames[i].expected, read("joy")) << "frame " << i;
    }

    // With contradictory input allowed, both horizontal directions pass.
    option("joystick_contradictory", "1");
    // The last row of the table left UP held, which would add a vertical direction to the result.
    press(ITEM_ID_UP, false);
    press(ITEM_ID_LEFT, true);
    press(ITEM_ID_RIGHT, true);
    manager().frame_update();
    // Left 4 and right 8 make 0xc in each nibble, where the same keys gave 0x00 in the table.
    EXPECT_EQ(0xccu, read("joy"));
}

TEST_F(IoportLiveTest, ReadCallbacksAreMaskedAndXored)
{
    start();
    // The callback value is shifted up to the field's lowest bit, bit 4. Of 0x1ff the low four
    // bits fit, giving 0xf0, and with bit 0 of the port reading 1 the result is 0xf1.
    m_device.m_read_value = 0x1ff;
    EXPECT_EQ(0xf1u, read("cb")) << "callback bits outside the mask are dropped";
    // No frame runs between the two reads, so the callback is asked anew at each read: 0x3 becomes
    // 0x30, and bit 0 makes it 0x31.
    m_device.m_read_value = 0x3;
    EXPECT_EQ(0x31u, read("cb"));
}

TEST_F(IoportLiveTest, CountsPlayersAndClasses)
{
    start();
    EXPECT_EQ(1, manager().count_players());
    EXPECT_TRUE(manager().type_class_present(INPUT_CLASS_DIPSWITCH));
    // The classes are those of the emulated fields and not of host devices. A host keyboard is
    // attached here, yet the keyboard class is absent.
    EXPECT_FALSE(manager().type_class_present(INPUT_CLASS_KEYBOARD));
    EXPECT_EQ(IPG_INVALID, manager().type_group(IPT_OUTPUT, 0));
}

// Definitions that would misbehave at run time end in their errors.
// Coin 2 locked out: with "coin_lockout" the press is refused, without it the press breaks
// through; under "verbose" either says so for 3 s in every frame the coin is held.
TEST_F(IoportLiveTest, CoinLockoutPopups)
{
    start();
    zelk::test::test_machine &test = m_machine.test();
    // Coins count from 0 here and from 1 in the message, so index 1 is the "Coin 2" that key E
    // drives.
    m_machine.machine().bookkeeping().coin_lockout_w(1, 1);
    option("verbose", "1");
    press(ITEM_ID_E, true);
    struct lockout_case
    {
        char const *coin_lockout;
        ioport_value bit;
        char const *popup;
    } const cases[] = {
        {"1", 0x00, "Coinlock disabled Coin 2."},
        {"0", 0x10, "Coinlock disabled, but broken through Coin 2."},
    };
    // E was pressed once before the loop and stays down. The second case therefore shows that
    // changing the option alone lets a held coin through in the next frame.
    for (lockout_case const &c : cases)
    {
        option("coin_lockout", c.coin_lockout);
        for (int frame = 0; frame < 3; ++frame)
        {
            int const before = test.popup_count();
            manager().frame_update();
            EXPECT_EQ(c.bit, read("in") & 0x10);
            EXPECT_EQ(before + 1, test.popup_count()) << "every active frame, frame " << frame;
            EXPECT_EQ(c.popup, test.popup_text());
            EXPECT_EQ(3, test.popup_seconds());
        }
    }
    // coin_lockout is still "0", so the coin keeps breaking through and only the message goes
    // away.
    option("verbose", "0");
    int const before = test.popup_count();
    manager().frame_update();
    EXPECT_EQ(0x10u, read("in") & 0x10);
    EXPECT_EQ(before, test.popup_count()) << "silent without verbose";
    // Verbose is turned on again, so the silence that follows can come only from the lifted
    // lock-out.
    m_machine.machine().bookkeeping().coin_lockout_w(1, 0);
    option("verbose", "1");
    manager().frame_update();
    EXPECT_EQ(before, test.popup_count()) << "no pop-up without a lock-out";
}

// While a menu is shown no digital field is active: a press made and released inside it is
// never seen, and a toggle does not flip.
TEST_F(IoportLiveTest, ShownMenuHidesDigitalInput)
{
    start();
    // The flag is static and so shared by all test machines. Resetting it in the destructor keeps
    // it from hiding digital input in later tests, even when the block is left by an exception.
    struct menu_guard
    {
        menu_guard() { zelk::test::test_machine::s_menu_active = true; }
        ~menu_guard() { zelk::test::test_machine::s_menu_active = false; }
    };
    {
        menu_guard const menu;
        press(ITEM_ID_B, true);
        press(ITEM_ID_C, true);
        // A flipped toggle reaches the port one frame late, so a single frame could miss a wrong
        // flip. The same holds for the two frames after the menu closes.
        manager().frame_update();
        manager().frame_update();
        EXPECT_EQ(0x01u, read("in") & 0x07) << "nothing active";
        press(ITEM_ID_B, false);
        press(ITEM_ID_C, false);
        // This frame sees the keys released while the menu is still shown. If they were still down
        // when it closed, the next frame would take them for a press.
        manager().frame_update();
    }
    manager().frame_update();
    manager().frame_update();
    EXPECT_EQ(0x01u, read("in") & 0x07) << "the toggle did not flip";
}

// Under a lock-out only the forced value reaches the port.
TEST_F(IoportLiveTest, LockoutTakesOnlyTheForcedValue)
{
    start();
    ioport_field &button = *manager().port(":dev:in")->field(0x02);
    button.live().lockout = true;
    press(ITEM_ID_B, true);
    manager().frame_update();
    EXPECT_EQ(0x00u, read("in") & 0x02) << "the host key is ignored";
    // The forced value goes through the lock-out and lasts until clear_value(), each change
    // showing in the port after the next frame.
    button.set_value(1);
    manager().frame_update();
    EXPECT_EQ(0x02u, read("in") & 0x02);
    // B is still held here, so the 0 that follows shows that the host key stays shut out once the
    // forced value is gone.
    button.clear_value();
    manager().frame_update();
    EXPECT_EQ(0x00u, read("in") & 0x02);
}

TEST_F(IoportLiveTest, PausedFramesUpdateNothing)
{
    start();
    // The frame notifier does nothing outside RUNNING. Without this line the paused check would
    // pass for the wrong reason and the one after resume() would fail.
    m_machine.test().set_phase(machine_phase::RUNNING);
    m_machine.machine().pause();
    press(ITEM_ID_B, true);
    m_machine.machine().call_notifiers(MACHINE_NOTIFY_FRAME);
    EXPECT_EQ(0x00u, read("in") & 0x02) << "paused";
    m_machine.machine().resume();
    // B was pressed during the pause and is still down, so the first frame after it picks the key
    // up.
    m_machine.machine().call_notifiers(MACHINE_NOTIFY_FRAME);
    EXPECT_EQ(0x02u, read("in") & 0x02);
}

// Fixture for port definitions that each test supplies itself. Its constructor does not initialise
// the port manager, because an error thrown there could not be checked by the test.
class IoportFaultTest : public ::testing::Test
{
protected:
    IoportFaultTest() : m_device(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        m_machine.bind_devices();
    }

    // Installs the definitions, runs both stages of the start and returns the error text, or an
    // empty string if the start succeeds. The manager stays in place after an error, so a test can
    // go on to use its ports. Exceptions of other types pass through.
    std::string start_error(ioport_constructor constructor)
    {
        m_device.m_ports = constructor;
        try
        {
            manager().initialize();
            // Included because this pass runs the first frame, whose reads bring out errors that
            // the definitions alone do not show.
            manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        }
        catch (emu_fatalerror const &err)
        {
            return err.what();
        }
        return std::string();
    }

    ioport_manager &manager() { return m_machine.machine().ioport(); }

    zelk::test::mem_rig m_machine;
    memory_test_device &m_device;
};

// DEVICE_SELF binds the delegate to the owner itself, so such a field takes its bits from the
// m_read_value of the device under test.
#define READ_CALLBACK(owner)                                                                                           \
    ioport_field_read_delegate(owner, DEVICE_SELF, &memory_test_device::read_value, "memory_test_device::read_value")

TEST_F(IoportFaultTest, OwnPortCondition)
{
    // The value of port "a" would depend on itself. The error gives the full tag and the field's
    // mask in hexadecimal to identify the field.
    EXPECT_EQ("Condition of field reads its own port (port=:dev:a mask=F0)\n",
              start_error(
                  [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
                  {
                      ioport_configurer(owner, portlist, errorbuf)
                          .port_alloc("a")
                          .field_alloc(IPT_CUSTOM, 0, 0xf0)
                          .field_set_dynamic_read(READ_CALLBACK(owner))
                          .set_condition(ioport_condition::EQUALS, "a", 0x01, 0x01);
                  }));
}

TEST_F(IoportFaultTest, MissingConditionTag)
{
    // The tag is quoted as the definition wrote it, without the ":dev:" prefix that resolved tags
    // carry.
    EXPECT_EQ("Condition referencing non-existent ioport tag 'gone'\n",
              start_error(
                  [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
                  {
                      ioport_configurer(owner, portlist, errorbuf)
                          .port_alloc("a")
                          .field_alloc(IPT_DIPSWITCH, 0, 0x01)
                          .setting_alloc(0, "Off")
                          .set_condition(ioport_condition::EQUALS, "gone", 0x01, 0x01);
                  }));
}

TEST_F(IoportFaultTest, TwoPortCycle)
{
    // The error names the port at which the loop closes: reading b tests its condition on a, and
    // reading a tests its condition on b, which is still being read.
    EXPECT_EQ("Input port ':dev:b' read again while it is being read\n",
              start_error(
                  [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
                  {
                      // The calls act on what was allocated last, so the second port_alloc() ends
                      // the work on "a" and the calls after it belong to "b".
                      ioport_configurer(owner, portlist, errorbuf)
                          .port_alloc("a")
                          .field_alloc(IPT_CUSTOM, 0, 0xf0)
                          .field_set_dynamic_read(READ_CALLBACK(owner))
                          .set_condition(ioport_condition::EQUALS, "b", 0x01, 0x01)
                          .port_alloc("b")
                          .field_alloc(IPT_CUSTOM, 0, 0xf0)
                          .field_set_dynamic_read(READ_CALLBACK(owner))
                          .set_condition(ioport_condition::EQUALS, "a", 0x01, 0x01);
                  }))
        << "a cycle across ports passes the definitions and is found by the first frame's reads";
}

TEST_F(IoportFaultTest, MaskZeroWithCallbacks)
{
    EXPECT_EQ("", start_error(
                      [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
                      {
                          ioport_configurer(owner, portlist, errorbuf)
                              .port_alloc("a")
                              .field_alloc(IPT_CUSTOM, 0, 0)
                              .field_set_dynamic_read(READ_CALLBACK(owner))
                              .field_alloc(IPT_OUTPUT, 0, 0)
                              .field_set_dynamic_write(
                                  ioport_field_write_delegate(owner, DEVICE_SELF, &memory_test_device::output_changed,
                                                              "memory_test_device::output_changed"));
                      }));
    // The callback returns all ones and the write below sends all ones, so a stray bit through
    // either zero-mask field would show as a nonzero read or a recorded output call.
    m_device.m_read_value = 0xffffffffu;
    ioport_port &port = *manager().port(":dev:a");
    EXPECT_EQ(0u, port.read()) << "no bits, nothing read";
    port.write(0xffffffffu);
    manager().frame_update();
    EXPECT_TRUE(m_device.m_output_calls.empty()) << "no bits, no calls";
}

TEST_F(IoportFaultTest, CycleErrorAtReadTime)
{
    // The returned text is dropped on purpose. The start fails on the same cycle as in
    // TwoPortCycle, and what counts here is how the ports behave afterwards.
    start_error(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("a")
                .field_alloc(IPT_CUSTOM, 0, 0xf0)
                .field_set_dynamic_read(READ_CALLBACK(owner))
                .set_condition(ioport_condition::EQUALS, "b", 0x01, 0x01)
                .port_alloc("b")
                .field_alloc(IPT_CUSTOM, 0, 0xf0)
                .field_set_dynamic_read(READ_CALLBACK(owner))
                .set_condition(ioport_condition::EQUALS, "a", 0x01, 0x01)
                .port_alloc("c")
                .field_alloc(IPT_CUSTOM, 0, 0xf0)
                .field_set_dynamic_read(READ_CALLBACK(owner));
        });
    ioport_port &a = *manager().port(":dev:a");
    // Reading a second time shows that the first error does not change the outcome: the cycle is
    // found again and the same port is named.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            a.read();
            // ADD_FAILURE() does not leave the function as FAIL() would, so the second attempt and
            // the check of port "c" still run.
            ADD_FAILURE() << "the cycle was not found";
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_STREQ("Input port ':dev:a' read again while it is being read\n", err.what());
        }
    }
    // Port "c" has no condition and stays outside the cycle. Its 0x5 is shifted into mask 0xf0 and
    // reads 0x50.
    m_device.m_read_value = 0x5;
    EXPECT_EQ(0x50u, manager().port(":dev:c")->read()) << "other ports read on";
}

// Uses a rig of its own in place of a fixture, because both devices must be added before
// bind_devices().
TEST(IoportPlayersTest, EachDeviceFollowsThePlayersBeforeIt)
{
    zelk::test::mem_rig rig;
    auto &first = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "first");
    auto &second = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "second");
    // Both devices share this constructor and so ask for the same players, 0 and 1. The DIP switch
    // gets the far-off player 7 to show whether it is renumbered or counted.
    ioport_constructor const two_players = [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
    {
        ioport_configurer(owner, portlist, errorbuf)
            .port_alloc("p")
            .field_alloc(IPT_BUTTON1, 0, 0x01)
            .field_alloc(IPT_BUTTON1, 0, 0x02)
            .field_set_player(1)
            .field_alloc(IPT_DIPSWITCH, 0, 0x04)
            .field_set_player(7);
    };
    first.m_ports = two_players;
    second.m_ports = two_players;
    rig.bind_devices();
    ioport_manager &manager = rig.machine().ioport();
    EXPECT_EQ(0, manager.count_players()) << "no ports yet";
    manager.initialize();
    // The first device uses players 0 and 1, so the second one's are moved up by two, to 2 and 3.
    // Both DIP switches keep 7, and the count is 4 and not 8, so they play no part in it.
    std::vector<int> players;
    for (char const *tag : {":first:p", ":second:p"})
        for (ioport_field *field = manager.port(tag)->first_field(); field; field = field->next())
            players.push_back(field->player());
    EXPECT_EQ((std::vector<int>{0, 1, 7, 2, 3, 7}), players) << "only controller fields are renumbered";
    EXPECT_EQ(4, manager.count_players());
}

TEST_F(IoportLiveTest, FrameNotifierActsOnlyWhileRunning)
{
    start();
    // Checks the premise that start() leaves the machine short of RUNNING. The phase is tested on
    // the notifier's way in, as the direct frame_update() below still works.
    ASSERT_NE(machine_phase::RUNNING, m_machine.machine().phase());
    press(ITEM_ID_B, true);
    m_machine.machine().call_notifiers(MACHINE_NOTIFY_FRAME);
    EXPECT_EQ(0x00u, read("in") & 0x02) << "no frame outside RUNNING";
    manager().frame_update();
    EXPECT_EQ(0x02u, read("in") & 0x02);
}

} // namespace
