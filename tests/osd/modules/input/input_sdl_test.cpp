// The SDL keyboard and mouse and the pointer light gun on the window layer's events, with the
// window layer's answers set by the test. SDL runs on its dummy video driver here: the pointer
// rests at 0, 0 and warping does not move it.
#include "osd/modules/input/input_sdl.h"

#include "inputrig.h"

#include "osd/modules/input_common.h"
#include "osd/modules/keytrans.h"
#include "osd/modules/moduledefs.h"
#include "osd/sdl/winopts.h"

#include "tests/support/screensystems.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace zelk::test;

// Fixture that runs one input module against a recording core. A test sets its options, calls
// start(), feeds events through key() or button() and then polls. Events only reach the device
// state at a poll, so a value read straight after an event may still be the old one.
class SdlInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_rig = std::make_unique<screen_machine>(screen_system::EMPTY);
        fake_window_layer::focus = true;
        fake_window_layer::window = true;
        fake_window_layer::outer = {100, 50, 640, 480};
        fake_window_layer::client = {100, 50, 640, 480};
        fake_window_layer::install();
    }
    void TearDown() override
    {
        // The pointer stays null in tests that never call start(). The exit comes first, while the
        // window layer and the machine that the module works with are still in place.
        if (input)
            input->exit();
        fake_window_layer::remove();
        SDL_ShowCursor(SDL_ENABLE);
        m_rig.reset();
    }

    running_machine &machine() { return m_rig->machine(); }

    // Options have to be set before this call. Assigning the new module destroys the previous one,
    // so a test that starts twice calls exit() on the old module first. A failed ASSERT returns
    // only from this helper and the test body goes on, with the failure recorded.
    void start(module_type creator)
    {
        module = creator();
        input = dynamic_cast<wininput_module *>(module.get());
        ASSERT_NE(nullptr, input);
        ASSERT_EQ(0, input->init(options));
        input->set_machine(machine());
        input->input_init(core);
    }
    void poll() { input->poll(machine()); }

    // Returns whether the module took the event. The first argument field is 0 for a press and 1
    // for a release, the reverse of the flag that button() passes.
    bool key(bool down, int scancode)
    {
        key_message_args args{down ? 0 : 1, 0, scancode, 0};
        return input->handle_input_event(down ? KEYDOWN : KEYUP, &args);
    }
    // The position matters only to modules that take it from the press, as the dual light guns do;
    // other tests leave it at 0, 0.
    bool button(int index, bool down, int x = 0, int y = 0)
    {
        mouse_button_args args{index, down ? 1 : 0, x, y};
        return input->handle_input_event(MOUSE_BUTTON, &args);
    }
    // The keyboard has one item for each of its 256 codes, in order, so a key code doubles as the
    // item index. Code 0x1d is item 29.
    std::int32_t keycode(int code) { return core.devices.at(0).read(std::size_t(code)); }

    std::unique_ptr<screen_machine> m_rig;
    windows_options options;
    // Declared before the module and so destroyed after it. Its device records stay over a second
    // start(), which is why tests clear them in between.
    recording_input_manager core;
    std::unique_ptr<osd_module> module;
    // Borrowed from the module above, which owns the object; it dangles once that module is
    // replaced or reset.
    wininput_module *input = nullptr;
};

// The mapping functions are free functions that need no machine or window, so this test does
// without the fixture. A result of 0 means that the scancode has no key.
TEST(SdlScancodeMap, RuledCodesAndRefusedScancodes)
{
    struct
    {
        int scancode;
        int keycode;
    } const cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_LCTRL, 0x1d},
        {SDL_SCANCODE_RCTRL, 0x9d},
        {SDL_SCANCODE_KP_ENTER, 0x9c},
        {SDL_SCANCODE_UP, 0xc8},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_PRINTSCREEN, 0xb7},
        {SDL_SCANCODE_PAUSE, 0xc5},
        {SDL_SCANCODE_LGUI, 0xdb},
        {SDL_SCANCODE_APPLICATION, 0xdd},
        {SDL_SCANCODE_KP_EQUALS, 0x8d},
        {SDL_SCANCODE_KP_COMMA, 0xb3},
        {0, 0},
        {511, 0},
        {512, 0},
        {-1, 0},
        {INT_MIN, 0},
        {INT_MAX, 0},
    };
    // The refused values sit at the edges: 511 is the last index of SDL's 512 scancodes, 512 the
    // first past it, and the negative and extreme values would reach outside a table if the range
    // were not checked first.
    for (auto const &c : cases)
        EXPECT_EQ(c.keycode, osd::sdl_scancode_to_keycode(c.scancode)) << c.scancode;
    // Every key of the table that a PC keyboard has is reachable from some scancode.
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    for (unsigned int i = 0; i < table.size(); ++i)
    {
        key_trans_entry const &row = table[i];
        // Rows without an item id of their own or without a scan code have nothing to map, so they
        // are left out of the round trip.
        if (row.zelk_key == ITEM_ID_OTHER_SWITCH || row.zelk_key == ITEM_ID_INVALID || row.scan_code == 0)
            continue;
        // The trip goes from key code to SDL scancode and back. Getting the starting code again
        // shows that the two directions agree, which a nonzero scancode alone would not.
        int const scancode = osd::keycode_to_sdl_scancode(row.scan_code);
        EXPECT_NE(0, scancode) << row.zelk_token;
        EXPECT_EQ(row.scan_code, osd::sdl_scancode_to_keycode(scancode)) << row.zelk_token;
    }
}

TEST_F(SdlInput, KeyboardHasOneDeviceOf256Keys)
{
    start(KEYBOARDINPUT_SDL);
    ASSERT_EQ(1u, core.devices.size());
    auto const &device = core.devices[0];
    EXPECT_EQ(DEVICE_CLASS_KEYBOARD, device.devclass);
    EXPECT_EQ("SDL Keyboard 1", device.name);
    EXPECT_EQ("SDL Keyboard 1", device.id);
    ASSERT_EQ(256u, device.items.size());
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    // The position in the item list is the scan code itself, and keycode() relies on that. An item
    // left out or added in the middle would shift all the later keys.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table.map_di_scancode_to_itemid(i), device.items[std::size_t(i)].id) << i;
    EXPECT_EQ("Escape", device.items[0x01].name);
    // Codes without a key name still get an item, named after the code in decimal with three
    // digits: 84 gives Scan084 and 0 gives Scan000.
    EXPECT_EQ("Scan084", device.items[84].name);
    EXPECT_EQ("Scan000", device.items[0].name);
}

TEST_F(SdlInput, KeyboardTakesOnlyMappedKeyEventsWhileEnabled)
{
    // Created by hand and not through start(), because the point is a module that has not been
    // initialised: it refuses events, and exit() may be called on it.
    module = KEYBOARDINPUT_SDL();
    input = dynamic_cast<wininput_module *>(module.get());
    EXPECT_FALSE(key(true, SDL_SCANCODE_ESCAPE)) << "before init";
    input->exit();
    // Cleared because start() is about to destroy the module that this pointer refers to.
    input = nullptr;
    start(KEYBOARDINPUT_SDL);
    EXPECT_TRUE(key(true, SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(key(false, SDL_SCANCODE_ESCAPE));
    // Both directions are refused for a scancode without a key, so a release cannot be queued
    // where its press was turned away.
    for (int scancode : {0, 511, 512, -1})
    {
        EXPECT_FALSE(key(true, scancode)) << scancode;
        EXPECT_FALSE(key(false, scancode)) << scancode;
    }
    // A mouse event, an event without arguments and a device arrival are all turned down by the
    // keyboard.
    EXPECT_FALSE(button(0, true));
    EXPECT_FALSE(input->handle_input_event(KEYDOWN, nullptr));
    EXPECT_FALSE(input->handle_input_event(ARRIVAL, nullptr));
}

TEST_F(SdlInput, KeyEventsApplyInOrderAtThePoll)
{
    start(KEYBOARDINPUT_SDL);
    key(true, SDL_SCANCODE_RCTRL);
    poll();
    EXPECT_EQ(1, keycode(0x9d));
    EXPECT_EQ(ITEM_ID_RCONTROL, core.devices[0].items[0x9d].id);
    // The right control key sets only its own code, 0x9d; the left one at 0x1d must stay up.
    EXPECT_EQ(0, keycode(0x1d));

    // Both events wait for the same poll and are applied one after the other, so the key ends up
    // released. The press still counts, as the list at the end shows.
    key(true, SDL_SCANCODE_LCTRL);
    key(false, SDL_SCANCODE_LCTRL);
    poll();
    EXPECT_EQ(0, keycode(0x1d)) << "pressed and released between polls";

    // The order decides the outcome: each key is released and then pressed, so both end down.
    // Applying the presses before the releases would leave both up.
    key(false, SDL_SCANCODE_RCTRL);
    key(true, SDL_SCANCODE_RCTRL);
    key(false, SDL_SCANCODE_LCTRL);
    key(true, SDL_SCANCODE_LCTRL);
    poll();
    EXPECT_EQ(1, keycode(0x9d));
    EXPECT_EQ(1, keycode(0x1d));

    // Every press is told as the poll applies it, the short one too; a down for a key already
    // down is none.
    key(true, SDL_SCANCODE_LCTRL);
    poll();
    // Traced through the test: right control at the first poll, the short left press at the
    // second, then right and left again at the third. The last down finds the key already down and
    // adds no fifth entry.
    EXPECT_EQ(core.devices[0].presses,
              (std::vector<input_item_id>{ITEM_ID_RCONTROL, ITEM_ID_LCONTROL, ITEM_ID_RCONTROL, ITEM_ID_LCONTROL}));
}

TEST_F(SdlInput, OnlyTheLastTwentyEventsWait)
{
    start(KEYBOARDINPUT_SDL);
    std::vector<int> codes;
    // Letters A to Y, whose SDL scancodes follow one another. Every event is accepted, including
    // those that push an older one out of the queue.
    for (int i = 0; i < 25; ++i)
    {
        int const scancode = SDL_SCANCODE_A + i;
        ASSERT_TRUE(key(true, scancode));
        codes.push_back(osd::sdl_scancode_to_keycode(scancode));
    }
    poll();
    // With 25 events and room for 20, the first five are dropped: indices 0 to 4 read 0, and 5 to
    // 24 read 1.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(i < 5 ? 0 : 1, keycode(codes[std::size_t(i)])) << i;
}

TEST_F(SdlInput, WithoutFocusEveryPollResetsAndEventsWait)
{
    start(KEYBOARDINPUT_SDL);
    key(true, SDL_SCANCODE_ESCAPE);
    poll();
    EXPECT_EQ(1, keycode(0x01));
    fake_window_layer::focus = false;
    // Taken while the window has no focus. The poll that follows resets the keys without draining
    // the queue, so this press is kept for later.
    key(true, SDL_SCANCODE_TAB);
    poll();
    EXPECT_EQ(0, keycode(0x01)) << "reset";
    EXPECT_EQ(0, keycode(0x0f));
    fake_window_layer::focus = true;
    poll();
    EXPECT_EQ(1, keycode(0x0f)) << "the waiting event is applied by the next draining poll";
    // The reset removed Escape for good: its press had already been applied, so nothing in the
    // queue brings it back.
    EXPECT_EQ(0, keycode(0x01));
}

TEST_F(SdlInput, EveryGetterPollsWhenDue)
{
    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    start(MOUSEINPUT_SDL);
    ASSERT_EQ(1u, core.devices.size());
    poll();
    button(0, true);
    // Long enough for the next poll to be due. No explicit poll follows, so the new value can only
    // come from a poll made by the getter.
    std::this_thread::sleep_for(std::chrono::milliseconds(11));
    EXPECT_EQ(1, core.devices[0].read("Button 1")) << "the button getter polled";
    button(0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(11));
    // The value of X is not of interest; the read is made for the poll it sets off, after which
    // the button shows its release.
    core.devices[0].read("X");
    EXPECT_EQ(0, core.devices[0].read("Button 1")) << "the axis getter polled";
}

TEST_F(SdlInput, MouseExistsOnlyWithTheMouseOption)
{
    options.set_value("mouse", 0, OPTION_PRIORITY_CMDLINE);
    start(MOUSEINPUT_SDL);
    EXPECT_TRUE(core.devices.empty());
    EXPECT_FALSE(button(0, true)) << "no mouse: events are not taken";
    input->exit();

    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    // The core keeps its records between starts, so they are cleared to make the count below that
    // of the second start alone.
    core.devices.clear();
    start(MOUSEINPUT_SDL);
    ASSERT_EQ(1u, core.devices.size());
    EXPECT_EQ(DEVICE_CLASS_MOUSE, core.devices[0].devclass);
    EXPECT_EQ("SDL Mouse 1", core.devices[0].name);
    EXPECT_EQ((std::vector<std::string>{"X", "Y", "Button 1", "Button 2"}), core.devices[0].names());
    EXPECT_EQ((std::vector<input_item_id>{ITEM_ID_XAXIS, ITEM_ID_YAXIS, ITEM_ID_BUTTON1, ITEM_ID_BUTTON2}),
              core.devices[0].ids());
}

TEST_F(SdlInput, MouseButtonsAndOutOfRangeIndices)
{
    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    start(MOUSEINPUT_SDL);
    // An index without an item is still taken, so the return value says that the event belongs to
    // the mouse and not that a button changed. The two real buttons must work normally afterwards.
    for (int index : {-1, 4, 7, 8, 255, INT_MAX})
        EXPECT_TRUE(button(index, true)) << index;
    EXPECT_TRUE(button(0, true));
    EXPECT_TRUE(button(1, true));
    poll();
    EXPECT_EQ(1, core.devices[0].read("Button 1"));
    EXPECT_EQ(1, core.devices[0].read("Button 2"));
    button(1, false);
    poll();
    EXPECT_EQ(0, core.devices[0].read("Button 2"));

    // The class flag follows the core at each poll; without it no event is taken.
    core.mouse = false;
    poll();
    EXPECT_FALSE(input->mouse_enabled());
    EXPECT_FALSE(button(0, false));
}

// While the cursor is hidden, each poll measures how far the pointer is from the window's centre,
// where the previous poll placed it, and reports 512 units per pixel. The dummy driver never moves
// the pointer, so every measured poll sees the full distance from the centre to 0, 0.
TEST_F(SdlInput, HiddenPointerMovesBy512PerPixelAndIsCentred)
{
    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    start(MOUSEINPUT_SDL);
    auto const &mouse = core.devices[0];
    // Shown: the axes keep their values.
    SDL_ShowCursor(SDL_ENABLE);
    poll();
    EXPECT_EQ(0, mouse.read("X"));

    SDL_ShowCursor(SDL_DISABLE);
    poll(); // placed at the centre; no motion before it was placed
    EXPECT_EQ(0, mouse.read("X"));
    poll(); // the pointer stayed at 0, 0: back by the centre's distance
    // The window starts at 100, 50 and measures 640 by 480, so its centre is 420, 290. The motion
    // is -420 * 512 = -215040 across and -290 * 512 = -148480 down.
    EXPECT_EQ(-(100 + 320) * 512, mouse.read("X"));
    EXPECT_EQ(-(50 + 240) * 512, mouse.read("Y"));
    SDL_ShowCursor(SDL_ENABLE);
    poll();
    EXPECT_EQ(-(100 + 320) * 512, mouse.read("X")) << "shown again: unchanged";

    // Jumps beyond the 32-bit range saturate; odd sizes halve toward zero.
    SDL_ShowCursor(SDL_DISABLE);
    // Half of 101 is 50 and half of 7 is 3, so the centre is INT_MAX - 51, INT_MIN + 13. The way
    // back to 0, 0 times 512 exceeds 32 bits in both directions and is held at INT_MIN for X and
    // INT_MAX for Y.
    fake_window_layer::outer = {INT_MAX - 101, INT_MIN + 10, 101, 7};
    // The first poll lets the pointer be placed at the new centre and the second measures from
    // there.
    poll();
    poll();
    EXPECT_EQ(INT_MIN, mouse.read("X"));
    EXPECT_EQ(INT_MAX, mouse.read("Y"));

    // Focus lost and back: the reset forgets where the pointer was placed, so the first poll
    // after it reports no jump from the desktop's corner.
    fake_window_layer::outer = {100, 50, 640, 480};
    fake_window_layer::focus = false;
    poll();
    fake_window_layer::focus = true;
    poll();
    EXPECT_EQ(0, mouse.read("X"));
    EXPECT_EQ(0, mouse.read("Y"));
    poll();
    EXPECT_EQ(-(100 + 320) * 512, mouse.read("X"));

    // Losing the window resets the axes, unlike showing the cursor, which keeps them.
    fake_window_layer::window = false;
    poll();
    EXPECT_EQ(0, mouse.read("X")) << "no window";
    EXPECT_EQ(0, mouse.read("Y"));
}

// The position is the pointer's place within the client area, scaled so that the area's width and
// height each run from -65536 to 65536.
TEST_F(SdlInput, LightGunReadsThePointerInTheClientArea)
{
    start(LIGHTGUN_X11);
    ASSERT_EQ(1u, core.devices.size());
    auto const &gun = core.devices[0];
    EXPECT_EQ(DEVICE_CLASS_LIGHTGUN, gun.devclass);
    EXPECT_EQ("X11 Gun 1", gun.name);
    EXPECT_EQ((std::vector<std::string>{"X", "Y", "Button 1", "Button 2"}), gun.names());

    // The pointer rests at 0, 0; the client area moves around it.
    struct
    {
        osd_rect client;
        bool window;
        int x, y;
    } const cases[] = {
        {{0, 0, 200, 100}, true, -65536, -65536},     // left and top edges
        {{-200, -100, 200, 100}, true, 65536, 65536}, // right and bottom edges
        {{-100, -50, 200, 100}, true, 0, 0},          // centre
        {{-50, -25, 200, 100}, true, -32768, -32768},
        {{400, 300, 200, 100}, true, -65536, -65536}, // outside: held to the range
        {{-5, -7, 0, 0}, true, 5, 7},                 // an empty area leaves the position alone
        {{-100, -50, 200, 100}, false, 0, 0},         // no window
    };
    for (auto const &c : cases)
    {
        fake_window_layer::client = c.client;
        fake_window_layer::window = c.window;
        // Rows share one device and run in order, so each expected value also shows that the
        // previous row's position was replaced.
        poll();
        EXPECT_EQ(c.x, gun.read("X")) << c.client.left;
        EXPECT_EQ(c.y, gun.read("Y")) << c.client.left;
    }
    fake_window_layer::window = true;
    button(0, true);
    button(2, true); // no item reads the middle button
    poll();
    EXPECT_EQ(1, gun.read("Button 1"));
    EXPECT_EQ(0, gun.read("Button 2"));
}

// With two guns the position comes from the button event and not from the pointer, and only the
// gun that the button belongs to moves.
TEST_F(SdlInput, DualLightGunsShareThePointerByButton)
{
    options.set_value("dual_lightgun", 1, OPTION_PRIORITY_CMDLINE);
    options.set_value("lightgun", 1, OPTION_PRIORITY_CMDLINE);
    start(LIGHTGUN_X11);
    ASSERT_EQ(2u, core.devices.size());
    auto const &one = core.devices[0];
    auto const &two = core.devices[1];
    EXPECT_EQ("X11 Gun 1", one.name);
    EXPECT_EQ("X11 Gun 2", two.id);
    // The area lies far from the resting pointer, so a pointer reading would be held at -65536.
    // Gun 1 reading 0 below therefore shows that the event's own coordinates were used.
    fake_window_layer::client = {500, 500, 200, 100};

    // Left at the centre: gun 1 only.
    button(0, true, 100, 50);
    poll();
    EXPECT_EQ(1, one.read("Button 1"));
    EXPECT_EQ(0, one.read("X"));
    EXPECT_EQ(0, one.read("Y"));
    EXPECT_EQ(0, two.read("Button 1"));

    // Middle at the top-left corner: gun 2's first button and position only.
    button(2, true, 0, 0);
    poll();
    EXPECT_EQ(1, two.read("Button 1"));
    EXPECT_EQ(-65536, two.read("X"));
    EXPECT_EQ(-65536, two.read("Y"));
    EXPECT_EQ(0, one.read("X"));

    // Right: gun 1's second button, ignored by gun 2; X button: gun 2's second.
    button(1, true, 200, 100);
    poll();
    EXPECT_EQ(1, one.read("Button 2"));
    EXPECT_EQ(65536, one.read("X"));
    EXPECT_EQ(0, two.read("Button 2"));
    button(3, true, 200, 0);
    button(4, true, 100, 50); // above 3: ignored by both
    poll();
    EXPECT_EQ(1, two.read("Button 2"));
    EXPECT_EQ(65536, two.read("X"));
    // Gun 1 still has its position from the right button; neither the X button nor the ignored
    // button 4 moved it.
    EXPECT_EQ(65536, one.read("X"));

    // A release takes no position; without a window a press takes none either.
    button(0, false, 0, 0);
    fake_window_layer::window = false;
    button(0, true, 0, 0);
    poll();
    EXPECT_EQ(65536, one.read("X"));
    EXPECT_EQ(1, one.read("Button 1"));

    // With the light-gun class off in the core, no event is taken after the next poll.
    core.lightgun = false;
    poll();
    EXPECT_FALSE(button(0, false));
}

// These modules are driven directly, so the fixture's own pointer stays null and the teardown has
// nothing to exit. Initialising, listing, polling and leaving must all work with no device
// present.
TEST_F(SdlInput, NoneModulesGiveNoDevice)
{
    for (module_type creator : {KEYBOARD_NONE, MOUSE_NONE, LIGHTGUN_NONE, JOYSTICK_NONE})
    {
        auto none = creator();
        auto *const none_input = dynamic_cast<input_module *>(none.get());
        ASSERT_NE(nullptr, none_input);
        EXPECT_EQ(0, none->init(options));
        none_input->input_init(core);
        none_input->poll_if_necessary(machine());
        none->exit();
    }
    EXPECT_TRUE(core.devices.empty());
}

// The module's list empties from the back.
TEST_F(SdlInput, ExitDestroysDevicesLastFirst)
{
    // Static because a local class cannot use an automatic variable of the function around it. It
    // outlives the test, so it is cleared in case the test runs again in the same process.
    static std::vector<int> destroyed;
    destroyed.clear();
    // A device that does nothing but record its number when it is destroyed.
    struct logged : device_info
    {
        logged(input_module_base &module, int n) : device_info(module, DEVICE_CLASS_JOYSTICK, "", ""), number(n) {}
        ~logged() override { destroyed.push_back(number); }
        void reset() override {}
        int number;
    };
    // A minimal module whose listing adds devices 1, 2 and 3. The object hides the fixture's
    // member of the same name, so the calls below go to this one.
    struct listing : wininput_module
    {
        listing() : wininput_module("joystickprovider", "listing") {}
        void input_init(osd::input_manager &) override
        {
            for (int i = 1; i <= 3; ++i)
                add_device(std::make_unique<logged>(*this, i));
        }
    } module;
    module.input_init(core);
    module.exit();
    // Added as 1, 2, 3 and destroyed as 3, 2, 1. A plain clear of a vector would not promise this
    // order.
    EXPECT_EQ((std::vector<int>{3, 2, 1}), destroyed);
    EXPECT_TRUE(module.devices().empty());
}

} // namespace
