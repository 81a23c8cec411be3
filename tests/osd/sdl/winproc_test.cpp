// The event pump and window procedure on SDL's dummy driver: events pushed with SDL_PushEvent
// come out of the machine's UI queue and the input modules; the UI pause, the periodic pump,
// the window-wide commands and the host keys.
#include "osd/sdl/winproc.h"

#include "osd/sdl/winmain.h"
#include "osd/sdl/winuierror.h"
#include "osd/sdl/winwindow.h"

#include "osd/modules/render/renderer.h"
#include "osd/modules/render/videoconfig.h"
#include "osd/modules/render/window.h"

#include "allocationcount.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/outputcapture.h"
#include "tests/support/recordinginput.h"
#include "tests/support/screensystems.h"
#include "tests/support/testmonitor.h"
#include "tests/support/testsupport.h"

#include "emu/input.h"
#include "emu/machine.h"
#include "emu/uiinput.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zelk::test;

namespace
{

// The extra function runs after the common values and at the same priority, so a test can override
// them. The full-screen tests do this by setting window back to 0.
screen_machine::settings window_settings(std::function<void(emu_options &)> extra = {}, int screens = 1)
{
    screen_machine::settings how;
    how.test_monitors = true;
    // Captures by value, because the function is stored in the returned settings and runs after
    // this call has ended.
    how.options = [extra, screens](emu_options &options)
    {
        options.set_value("video", "gdi", OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("numscreens", screens, OPTION_PRIORITY_CMDLINE);
        if (extra)
            extra(options);
    };
    return how;
}

// Builds a new vector of owning pointers at each call, in the order of the window list. The call
// allocates, which matters to the test that counts allocations.
std::vector<std::shared_ptr<win_window_info>> windows()
{
    std::vector<std::shared_ptr<win_window_info>> result;
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
        result.push_back(std::dynamic_pointer_cast<win_window_info>(window));
    return result;
}

// Like the other event builders below, it clears the whole SDL_Event union first, so fields the
// test does not set are zero and not stack contents.
SDL_Event window_event(Uint32 id, Uint8 what, Sint32 data1 = 0, Sint32 data2 = 0)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// Derives the scan code from the key through SDL's current layout. Left Shift is put into each
// event so that a test can see the modifiers arrive from the event itself, since SDL's global
// modifier state is not touched.
SDL_Event key_event(Uint32 id, bool down, SDL_Keycode key, bool repeat = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = KMOD_LSHIFT;
    return e;
}

SDL_Event button_event(Uint32 id, bool down, Uint8 button, Sint32 x, Sint32 y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion_event(Uint32 id, Sint32 x, Sint32 y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event text_event(Uint32 id, char const *text)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    // The buffer is already zero and its last byte is never written, so the text stays terminated
    // even if it is cut. The longest text used here is 10 bytes.
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

// Takes a copy since SDL_PushEvent wants a pointer to a non-const event and copies it into the
// queue. The assertion leaves just this helper, so a test whose push failed goes on, already
// marked as failed.
void push(SDL_Event e)
{
    ASSERT_EQ(1, SDL_PushEvent(&e));
}

// The program's host with the test's input modules in two of its slots.
struct module_host : windows_osd_interface
{
    using windows_osd_interface::windows_osd_interface;
    // Stores the pointers in the host's own slots, so that its real handle_input_event and
    // should_hide_mouse work on the recording modules. A null slot is allowed for: the X11 fixture
    // has no keyboard module.
    void attach(input_module *keyboard, input_module *mouse)
    {
        m_keyboard_input = keyboard;
        m_mouse_input = mouse;
    }
};

// A started machine with one window (or more), its queues drained; the input modules are
// recording ones that the host's own glue combines.
class Pump : public ::testing::Test
{
protected:
    // Builds the machine first, then points the window layer's input sink and clock at this
    // fixture. The pump and drain at the end discard what creating the window queued, so a test
    // sees its own events alone. Events recorded by the modules and the clock survive a second
    // start; a test that restarts the machine has to clear the recordings itself.
    void start(std::function<void(emu_options &)> extra = {}, int screens = 1,
               screen_system which = screen_system::EMPTY)
    {
        m_rig = std::make_unique<screen_machine>(which, window_settings(std::move(extra), screens));
        m_glue.attach(&keyboard, &mouse);
        winwindow_set_input_sink({[this](input_event event, void *data)
                                  { return m_glue.handle_input_event(event, data); },
                                  [this] { return m_glue.should_hide_mouse(); }});
        winwindow_set_clock([this] { return m_now; });
        pump();
        drain_ui();
    }

    // The machine goes first, while the sink and clock that its closing pump may call are still
    // set. Both capture this fixture and are held by the window layer, so they have to be emptied
    // before the fixture is destroyed. The aggressive focus flag is global too and would otherwise
    // carry over into the next test.
    void TearDown() override
    {
        m_rig.reset();
        winwindow_set_input_sink({});
        winwindow_set_clock({});
        winwindow_set_foreign_handler({});
        osd_set_aggressive_input_focus(false);
    }

    running_machine &machine() { return m_rig->machine(); }
    // The vector is temporary, but the window list keeps the window alive, so the reference holds
    // until that window leaves the list. An index past the end throws from at().
    win_window_info &window(std::size_t i = 0) { return *windows().at(i); }
    Uint32 id(std::size_t i = 0) { return SDL_GetWindowID(window(i).platform_window()); }
    void pump(bool drop_foreign = false) { winwindow_process_events(machine(), true, drop_foreign); }

    // Takes the events out in the order they were queued and leaves the queue empty, so successive
    // calls report separate batches.
    std::vector<ui_event> drain_ui()
    {
        std::vector<ui_event> events;
        ui_event event;
        while (machine().ui_input().pop_event(&event))
            events.push_back(event);
        return events;
    }

    std::vector<input_event> kinds(recording_wininput_module const &module)
    {
        std::vector<input_event> result;
        for (auto const &r : module.events)
            result.push_back(r.event);
        return result;
    }

    // Declared before m_glue, which is constructed from it.
    windows_options m_glue_options;
    module_host m_glue{m_glue_options};
    recording_wininput_module keyboard{"keyboardprovider", "recording"};
    recording_wininput_module mouse{"mouseprovider", "recording"};
    // Nanoseconds. The clock stands still until a test adds to it, so double clicks and the
    // periodic pump do not depend on how fast the test runs.
    std::int64_t m_now = 1'000'000'000'000;
    std::unique_ptr<screen_machine> m_rig;
};

TEST_F(Pump, FocusCloseAndQuit)
{
    start();
    // The three events go through a single pump, which must keep their order and translate each
    // into one UI event for the window's target.
    push(window_event(id(), SDL_WINDOWEVENT_FOCUS_GAINED));
    push(window_event(id(), SDL_WINDOWEVENT_FOCUS_LOST));
    push(window_event(id(), SDL_WINDOWEVENT_LEAVE));
    pump();
    std::vector<ui_event> const events = drain_ui();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(ui_event::type::WINDOW_FOCUS, events[0].event_type);
    EXPECT_EQ(window().target(), events[0].target);
    EXPECT_EQ(ui_event::type::WINDOW_DEFOCUS, events[1].event_type);
    EXPECT_EQ(ui_event::type::MOUSE_LEAVE, events[2].event_type);
    EXPECT_FALSE(machine().exit_pending());
    push(window_event(id(), SDL_WINDOWEVENT_CLOSE));
    pump();
    EXPECT_TRUE(machine().exit_pending()) << "the close button";
    EXPECT_EQ(1u, windows().size()) << "the window stays until the machine ends";

    // The first machine already has an exit pending, so a fresh one is needed to show that
    // SDL_QUIT asks for the exit by itself.
    m_rig.reset();
    start();
    SDL_Event quit;
    std::memset(&quit, 0, sizeof(quit));
    quit.type = SDL_QUIT;
    push(quit);
    pump();
    EXPECT_TRUE(machine().exit_pending());
}

TEST_F(Pump, MouseReachesTheUiAndTheModules)
{
    start();
    push(motion_event(id(), 10, 20));
    push(button_event(id(), true, SDL_BUTTON_LEFT, 11, 21));
    push(button_event(id(), false, SDL_BUTTON_LEFT, 12, 22));
    push(button_event(id(), true, SDL_BUTTON_RIGHT, 13, 23));
    push(button_event(id(), false, SDL_BUTTON_RIGHT, 14, 24));
    // Each press and release carries the same position, so the checks on the modules at the end
    // can use fixed numbers.
    for (Uint8 button : {SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2})
    {
        push(button_event(id(), true, button, 30, 40));
        push(button_event(id(), false, button, 30, 40));
    }
    pump();
    std::vector<ui_event> const events = drain_ui();
    using t = ui_event::type;
    struct row
    {
        t type;
        s32 x, y;
    } const expected[] = {{t::MOUSE_MOVE, 10, 20},
                          {t::MOUSE_DOWN, 11, 21},
                          {t::MOUSE_UP, 12, 22},
                          {t::MOUSE_RDOWN, 13, 23},
                          {t::MOUSE_RUP, 14, 24}};
    ASSERT_EQ(std::size(expected), events.size()) << "middle and X buttons reach only the modules";
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(expected[i].type, events[i].event_type) << i;
        EXPECT_EQ(expected[i].x, events[i].mouse_x) << i;
        EXPECT_EQ(expected[i].y, events[i].mouse_y) << i;
    }
    // Both modules see every button, in order, with its index and position.
    int const indexes[] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
    // Ten records for eleven pushed events: the motion is not handed to the modules. Left is index
    // 0, right 1 and middle 2, and both X buttons arrive as 3. Even positions are presses, odd
    // ones releases.
    for (recording_wininput_module const *module : {&keyboard, &mouse})
    {
        ASSERT_EQ(std::size(indexes), module->events.size());
        for (std::size_t i = 0; i < std::size(indexes); ++i)
        {
            EXPECT_EQ(IEV_MOUSE_BUTTON, module->events[i].event);
            EXPECT_EQ(indexes[i], module->events[i].button.button_index) << i;
            EXPECT_EQ(i % 2 == 0 ? 1 : 0, module->events[i].button.is_down) << i;
        }
    }
    // Record 4 is the middle press, following the left and right pairs.
    EXPECT_EQ(30, keyboard.events[4].button.x);
    EXPECT_EQ(40, keyboard.events[4].button.y);
}

TEST_F(Pump, ConsumedButtonsReachTheUiOnlyWithMouseOrLightgun)
{
    // With a consuming module, the UI gets the button if either option is on. The module must see
    // the press in all four cases.
    struct row
    {
        int mouse, lightgun;
        bool reaches_ui;
    } const rows[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
    for (row const &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "mouse " << r.mouse << " lightgun " << r.lightgun);
        // Ends the previous row's machine before the next is built, since the options are given at
        // start. The recordings are cleared because they belong to the fixture and would add up
        // across rows.
        m_rig.reset();
        keyboard.events.clear();
        start(
            [&r](emu_options &options)
            {
                options.set_value("mouse", r.mouse, OPTION_PRIORITY_CMDLINE);
                options.set_value("lightgun", r.lightgun, OPTION_PRIORITY_CMDLINE);
            });
        keyboard.consume = {IEV_MOUSE_BUTTON};
        push(button_event(id(), true, SDL_BUTTON_LEFT, 5, 5));
        pump();
        EXPECT_EQ(r.reaches_ui ? 1u : 0u, drain_ui().size());
        EXPECT_EQ(1u, keyboard.events.size());
        keyboard.consume.clear();
    }
}

TEST_F(Pump, WheelInNotchesOfOneHundredTwentySaturated)
{
    start();
    // The delta is the notches times 120, clamped to a short. 300 notches make 36000, which
    // becomes 32767, and -300 becomes -32768. A flipped wheel has its sign turned. The last row's
    // product does not fit in 32 bits and must saturate instead of wrapping.
    struct row
    {
        Sint32 notches;
        Uint32 direction;
        short delta;
    } const rows[] = {{1, SDL_MOUSEWHEEL_NORMAL, 120},     {-1, SDL_MOUSEWHEEL_NORMAL, -120},
                      {300, SDL_MOUSEWHEEL_NORMAL, 32767}, {-300, SDL_MOUSEWHEEL_NORMAL, -32768},
                      {1, SDL_MOUSEWHEEL_FLIPPED, -120},   {2147483647, SDL_MOUSEWHEEL_FLIPPED, -32768}};
    for (row const &r : rows)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id();
        e.wheel.y = r.notches;
        e.wheel.direction = r.direction;
        e.wheel.mouseX = 70;
        e.wheel.mouseY = -5; // outside the window is passed as it is
        push(e);
    }
    pump();
    std::vector<ui_event> const events = drain_ui();
    ASSERT_EQ(std::size(rows), events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(ui_event::type::MOUSE_WHEEL, events[i].event_type);
        EXPECT_EQ(rows[i].delta, events[i].zdelta) << i;
        EXPECT_EQ(3, events[i].num_lines);
        EXPECT_EQ(70, events[i].mouse_x);
        EXPECT_EQ(-5, events[i].mouse_y);
    }
}

TEST_F(Pump, TextAndControlCharacters)
{
    start();
    // One character each of one, two, three and four UTF-8 bytes, so a single text event must
    // yield four characters.
    push(text_event(id(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    // Only b and c survive; the stray byte, the encoded surrogate and the overlong zero vanish.
    // The literal is split because b and c are hex digits and would otherwise be read as part of
    // the escape before them.
    push(text_event(id(), "\xFF"
                          "b"
                          "\xED\xA0\x80"
                          "c"
                          "\xC0\x80"));
    // Key-down and its repeat give a character each and the release gives none, hence the doubled
    // control codes in the expected string.
    for (SDL_Keycode key : {SDLK_BACKSPACE, SDLK_TAB, SDLK_RETURN, SDLK_ESCAPE})
    {
        push(key_event(id(), true, key));
        push(key_event(id(), true, key, true));
        push(key_event(id(), false, key));
    }
    push(key_event(id(), true, SDLK_a)); // no character from a plain key: that is text input's
    pump();
    std::u32string typed;
    for (ui_event const &event : drain_ui())
    {
        EXPECT_EQ(ui_event::type::IME_CHAR, event.event_type);
        typed += event.ch;
    }
    EXPECT_EQ(U"a\u00e9\u20ac\U0001F600bc\x08\x08\x09\x09\x0d\x0d\x1b\x1b", typed);

    // A key-down the keyboard module takes still gives the UI its character (text fields get
    // Backspace, Tab, Return and Escape in a real window, where the module takes every key), and
    // so does its repeat.
    keyboard.consume = {IEV_KEY_DOWN};
    push(key_event(id(), true, SDLK_TAB));
    push(key_event(id(), true, SDLK_TAB, true));
    pump();
    // Two characters, one for the press and one for the repeat, although the module consumed the
    // key.
    std::vector<ui_event> const consumed = drain_ui();
    ASSERT_EQ(2u, consumed.size());
    for (ui_event const &event : consumed)
        EXPECT_EQ(U'\x09', event.ch);
}

TEST_F(Pump, KeyEventsForTheModules)
{
    start();
    push(key_event(id(), true, SDLK_F5));
    // Repeats have to be filtered before the modules: four key-downs and one release arrive as one
    // press and one release.
    for (int i = 0; i < 3; ++i)
        push(key_event(id(), true, SDLK_F5, true));
    push(key_event(id(), false, SDLK_F5));
    pump();
    ASSERT_EQ((std::vector<input_event>{IEV_KEY_DOWN, IEV_KEY_UP}), kinds(keyboard)) << "one press, one release";
    EXPECT_EQ(SDLK_F5, keyboard.events[0].key.virtual_key);
    EXPECT_EQ(SDL_SCANCODE_F5, keyboard.events[0].key.scan_code);
    EXPECT_EQ(KMOD_LSHIFT, keyboard.events[0].key.modifiers);
    // The field is 0 for a press and 1 for a release.
    EXPECT_EQ(0, keyboard.events[0].key.key_event);
    EXPECT_EQ(1, keyboard.events[1].key.key_event);

    // Two modules consuming: consumed once, seen by both.
    keyboard.consume = {IEV_KEY_DOWN};
    mouse.consume = {IEV_KEY_DOWN};
    key_message_args args;
    // Calls the glue directly, past the pump. Each module already holds two records, so a count of
    // three in both shows that the first module's consuming does not stop the event from reaching
    // the second.
    EXPECT_TRUE(m_glue.handle_input_event(IEV_KEY_DOWN, &args));
    EXPECT_EQ(3u, keyboard.events.size());
    EXPECT_EQ(3u, mouse.events.size());
    keyboard.consume.clear();
    EXPECT_TRUE(m_glue.handle_input_event(IEV_KEY_DOWN, &args)) << "the second module alone";
    mouse.consume.clear();
    EXPECT_FALSE(m_glue.handle_input_event(IEV_KEY_DOWN, &args));

    // Device changes carry the SDL event, with no window.
    SDL_Event added;
    std::memset(&added, 0, sizeof(added));
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = 7;
    push(added);
    // The same struct can be changed and pushed again because the queue holds a copy of the first
    // event.
    added.type = SDL_JOYDEVICEREMOVED;
    push(added);
    // Clearing after the pushes loses nothing, as the modules see an event when it is pumped and
    // not when it is pushed.
    keyboard.events.clear();
    pump();
    EXPECT_EQ((std::vector<input_event>{IEV_DEVICE_ADDED, IEV_DEVICE_REMOVED}), kinds(keyboard));
    EXPECT_TRUE(keyboard.events[0].had_data);
}

TEST_F(Pump, ForeignAndDestroyedWindows)
{
    start();
    // Made through SDL directly, so it is not in the window list and its events belong to no
    // window of the machine.
    SDL_Window *const other = SDL_CreateWindow("other", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
    ASSERT_NE(nullptr, other);
    Uint32 const other_id = SDL_GetWindowID(other);
    std::vector<Uint32> seen;
    winwindow_set_foreign_handler([&seen](SDL_Event const &e) { seen.push_back(e.type); });
    push(motion_event(other_id, 1, 1));
    pump();
    EXPECT_EQ((std::vector<Uint32>{SDL_MOUSEMOTION}), seen);
    push(motion_event(other_id, 1, 1));
    // The flag takes precedence over the handler, which is still set here and must not be called.
    pump(true);
    EXPECT_EQ(1u, seen.size()) << "dropped";
    EXPECT_TRUE(drain_ui().empty());
    winwindow_set_foreign_handler({});
    push(motion_event(other_id, 1, 1));
    pump();
    EXPECT_TRUE(drain_ui().empty()) << "no handler: dropped";
    SDL_DestroyWindow(other);

    // A destroyed window's events, still queued, count as foreign.
    Uint32 const ours = id();
    // Queued while the window exists and pumped after it is destroyed, so the id no longer matches
    // a listed window. The pump has to look the window up anew for each event and must not act on
    // the close.
    push(motion_event(ours, 2, 2));
    push(window_event(ours, SDL_WINDOWEVENT_CLOSE));
    winwindow_set_foreign_handler([&seen](SDL_Event const &e) { seen.push_back(e.type); });
    osd_window_list().front()->destroy();
    pump();
    ASSERT_GE(seen.size(), 3u) << "SDL may add its own for the destroyed window";
    // Entry 0 is the motion of the other window from the first part, so our two events follow at 1
    // and 2.
    EXPECT_EQ(SDL_MOUSEMOTION, seen[1]);
    EXPECT_EQ(SDL_WINDOWEVENT, seen[2]);
    EXPECT_FALSE(machine().exit_pending()) << "a destroyed window's close is not ours";
}

// A display event makes each window's monitor read its display again; nothing else does.
TEST_F(Pump, ADisplayEventRefreshesTheMonitor)
{
    start();
    std::shared_ptr<osd_monitor_info> const monitor = window().monitor();
    ASSERT_NE(nullptr, monitor);
    auto &module = dynamic_cast<test_monitor_module &>(monitor->owner());
    // The test module's handles count from 100, so this gives the index of the monitor's spec. A
    // handle below 100 would wrap to a huge index and stop at the assertion.
    std::size_t const index = std::size_t(monitor->handle() - 100);
    ASSERT_LT(index, module.specs.size());
    // Holds the old values by copy, since the monitor's own rectangle is rewritten by the refresh.
    osd_rect const before = monitor->bounds();
    module.specs[index].bounds = {before.left, before.top, 800, 600};
    module.specs[index].work_area = {before.left, before.top, 800, 560};
    // The spec has changed under the monitor, yet an ordinary event must leave the old bounds in
    // place: they are cached until a display event arrives.
    push(motion_event(id(), 1, 1));
    pump();
    EXPECT_EQ(before.width, monitor->bounds().width) << "no display event yet";

    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    push(e);
    pump();
    EXPECT_EQ(800, monitor->bounds().width);
    EXPECT_EQ(600, monitor->bounds().height);
    EXPECT_EQ(560, monitor->work_area().height);
}

// osd_exit ends with a pump after the windows are gone: a queued event of our window reaches
// the foreign handler then.
TEST_F(Pump, OsdExitEndsWithAFinalPump)
{
    start();
    // Keeps the queue alive past the window layer's own hold on SDL.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_EVENTS));
    std::vector<Uint32> seen;
    winwindow_set_foreign_handler([&seen](SDL_Event const &e) { seen.push_back(e.type); });
    // Left in the queue on purpose. Nothing pumps before the machine is released, so the handler
    // can get it from the closing pump alone.
    push(motion_event(id(), 3, 3));
    m_rig.reset();
    // The handler refers to the local vector and has to be removed before the test returns.
    winwindow_set_foreign_handler({});
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(SDL_MOUSEMOTION, seen.front());
}

// A machine that the exit handlers release, after what the window layer made on the way
// (in a process of its own, for the first time) has been through static destruction.
TEST(WindowLayerLifetime, AMachineReleasedAfterMainEndsCleanly)
{
    // The block runs in a child process. The static pointer is set up empty before the machine is
    // made, and statics are destroyed in reverse order, so those the window layer creates along
    // the way are gone when the pointer releases the machine. std::exit runs these destructors,
    // and exit code 0 shows that the release did not crash.
    EXPECT_EXIT(
        {
            static std::unique_ptr<screen_machine> s_rig;
            s_rig = std::make_unique<screen_machine>(screen_system::EMPTY, window_settings());
            SDL_Window *const handle = osd_window_list().front()->platform_window();
            push(window_event(SDL_GetWindowID(handle), SDL_WINDOWEVENT_EXPOSED));
            winwindow_process_events(s_rig->machine(), true, false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Pump, TenThousandMotionsAndACloseInOneCall)
{
    start();
    // One pump must empty the whole queue, however long, because the close comes last. The UI ring
    // overflows, but the pointer position is updated for events that found no room too: 9999
    // leaves 399 both by 640 and by 480.
    for (int i = 0; i < 10'000; ++i)
        push(motion_event(id(), i % 640, i % 480));
    push(window_event(id(), SDL_WINDOWEVENT_CLOSE));
    pump();
    EXPECT_TRUE(machine().exit_pending());
    EXPECT_EQ(127u, drain_ui().size()) << "the ring keeps 127";
    s32 x = 0, y = 0;
    EXPECT_EQ(window().target(), machine().ui_input().find_mouse(&x, &y, nullptr));
    EXPECT_EQ(9'999 % 640, x) << "the pointer follows every move";
    EXPECT_EQ(9'999 % 480, y);
}

TEST_F(Pump, DoubleClickByTheReplaceableClock)
{
    start();
    constexpr std::int64_t ms = 1'000'000;
    // A press gives one MOUSE_DOWN, and a double click adds a second event after it, hence the
    // check for exactly two events.
    auto press = [this](int x, int y)
    {
        push(button_event(id(), true, SDL_BUTTON_LEFT, x, y));
        pump();
        std::vector<ui_event> const events = drain_ui();
        return events.size() == 2 && events[1].event_type == ui_event::type::MOUSE_DOUBLE_CLICK;
    };
    // Two presses pair up when less than 500 ms and at most 4 pixels apart on each axis. A press
    // that completes a pair does not begin another, while a plain one becomes the reference for
    // the next. At the end, (109, 96) is 5 pixels from (104, 96) and so plain, but (109, 100) is 4
    // pixels from it and makes a double click.
    EXPECT_FALSE(press(100, 100));
    m_now += 499 * ms;
    EXPECT_TRUE(press(104, 96)) << "499 ms, 4 px: double";
    m_now += 1 * ms;
    EXPECT_FALSE(press(104, 96)) << "the third press starts afresh";
    m_now += 500 * ms;
    EXPECT_FALSE(press(104, 96)) << "500 ms: plain";
    m_now += 10 * ms;
    EXPECT_FALSE(press(109, 96)) << "5 px: plain";
    m_now += 10 * ms;
    EXPECT_TRUE(press(109, 100));
}

TEST_F(Pump, UserResizesSnapToTheAspectByTheDraggedEdge)
{
    start([](emu_options &options) { options.set_value("keepaspect", 1, OPTION_PRIORITY_CMDLINE); });
    win_window_info &w = window();
    osd_rect const start_rect = w.window_rect();
    // No event names the dragged edge, so the procedure has to work it out from the move and the
    // size change. A move of -100 with 100 more width leaves the right side where it was, which
    // means the left edge. Each row names the edge expected to come out.
    struct row
    {
        char const *what;
        int dx, dy, dw, dh; // the move, then the size change
        int edge;
        bool ctrl;
    } const rows[] = {
        {"right", 0, 0, 100, 0, WMSZ_RIGHT, false},
        {"bottom", 0, 0, 0, 90, WMSZ_BOTTOM, false},
        {"both", 0, 0, 100, 30, WMSZ_BOTTOMRIGHT, false},
        {"left after a move", -100, 0, 100, 0, WMSZ_LEFT, false},
        {"top-left after a move", -50, -50, 50, 50, WMSZ_TOPLEFT, false},
        {"right with Ctrl", 0, 0, 100, 0, WMSZ_RIGHT, true},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        w.set_window_rect(start_rect);
        pump();
        // Resetting the window queues or handles events of our own, so the state is cleared after
        // that pump. The pending state checked below then comes from the pushed resize.
        w.set_sizing_state(osd_window::RESIZE_NONE);
        osd_rect const proposed{start_rect.left + r.dx, start_rect.top + r.dy, start_rect.width + r.dw,
                                start_rect.height + r.dh};
        SDL_SetModState(r.ctrl ? KMOD_LCTRL : KMOD_NONE);
        // The move is queued ahead of the resize, because the position is needed when the resize
        // is judged. Both go through the same pump.
        if (r.dx || r.dy)
            push(window_event(id(), SDL_WINDOWEVENT_MOVED, proposed.left, proposed.top));
        push(window_event(id(), SDL_WINDOWEVENT_RESIZED, proposed.width, proposed.height));
        pump();
        SDL_SetModState(KMOD_NONE);
        EXPECT_EQ(osd_window::RESIZE_PENDING, w.sizing_state());
        // Pushed events do not change SDL's real window. With Ctrl held no constraint is applied
        // and nothing sets a rectangle, so the window is still at the start; otherwise it is
        // placed at the constrained one.
        osd_rect const expected = r.ctrl ? start_rect : w.constrain_to_aspect_ratio(proposed, r.edge);
        EXPECT_EQ(expected, w.window_rect()) << w.window_rect().left << "," << w.window_rect().top << " "
                                             << w.window_rect().width << "x" << w.window_rect().height;
        EXPECT_NE(expected, proposed) << "the case must show the constraint";
    }
    // A resize to the size we set last is our own.
    w.set_window_rect(start_rect);
    pump();
    w.set_sizing_state(osd_window::RESIZE_NONE);
    // Repeats the last client size that the program set itself. It must be recognised as an echo
    // and must not start a sizing state.
    push(window_event(id(), SDL_WINDOWEVENT_RESIZED, w.last_set_client_size().width, w.last_set_client_size().height));
    pump();
    EXPECT_EQ(osd_window::RESIZE_NONE, w.sizing_state());
}

// A window manager's drag: it keeps a rectangle of its own, moves the dragged sides of it at
// each motion (the other axis stays at its own value, whatever the constraint made of it) and
// proposes its last one again when the button is released. The window ends at the constraint of
// the last proposal, for every edge and corner.
TEST_F(Pump, AWindowManagersDragEndsAtTheLastConstrainedRectangle)
{
    start([](emu_options &options) { options.set_value("keepaspect", 1, OPTION_PRIORITY_CMDLINE); });
    win_window_info &w = window();
    osd_rect const start_rect{300, 200, 800, 600};
    struct row
    {
        int edge;
        int left, top, right, bottom; // each motion moves the sides by these
    } const rows[] = {
        {WMSZ_RIGHT, 0, 0, -20, 0},       {WMSZ_BOTTOM, 0, 0, 0, -20},        {WMSZ_LEFT, 20, 0, 0, 0},
        {WMSZ_TOP, 0, 20, 0, 0},          {WMSZ_TOPLEFT, 20, 10, 0, 0},       {WMSZ_TOPRIGHT, 0, 10, -20, 0},
        {WMSZ_BOTTOMLEFT, 20, 0, 0, -10}, {WMSZ_BOTTOMRIGHT, 0, 0, -20, -10}, {WMSZ_BOTTOMRIGHT, 0, 0, 20, 5},
    };
    // Sends a move with each resize, even when the position is unchanged, so the edge must come
    // from comparing rectangles and not from the mere presence of a move.
    auto propose = [this](osd_rect const &r)
    {
        push(window_event(id(), SDL_WINDOWEVENT_MOVED, r.left, r.top));
        push(window_event(id(), SDL_WINDOWEVENT_RESIZED, r.width, r.height));
        pump();
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "edge " << r.edge << " by " << r.left << "," << r.top << "," << r.right
                                        << "," << r.bottom);
        w.set_window_rect(start_rect);
        pump();
        osd_rect proposal = start_rect;
        for (int motion = 1; motion <= 10; ++motion)
        {
            // Computed from the start rectangle and not from the window, as the manager ignores
            // our corrections. For the top-left row at motion 3 the left side is 300 + 60 = 360
            // and the top 200 + 30 = 230, with size 740 x 570, so the right and bottom sides stay
            // at 1100 and 800.
            proposal = {start_rect.left + motion * r.left, start_rect.top + motion * r.top,
                        start_rect.width + motion * (r.right - r.left),
                        start_rect.height + motion * (r.bottom - r.top)};
            propose(proposal);
        }
        // The window after the tenth motion. Repeating the same proposal on release must not shift
        // it, even though the window now differs from what is proposed.
        osd_rect const last = w.window_rect();
        EXPECT_EQ(last, w.constrain_to_aspect_ratio(proposal, r.edge));
        EXPECT_NE(last, proposal) << "the case must show the constraint";
        // The button is released.
        propose(proposal);
        EXPECT_EQ(last, w.window_rect()) << w.window_rect().left << "," << w.window_rect().top << " "
                                         << w.window_rect().width << "x" << w.window_rect().height;
    }
}

// A window manager maximizes the window before the event says so; the rectangle before decides:
// a window below its maximum goes there, centred in the work area; one at its maximum goes back
// to its minimum.
TEST_F(Pump, AManagersMaximizeFollowsTheRectangleBefore)
{
    start([](emu_options &options) { options.set_value("keepaspect", 1, OPTION_PRIORITY_CMDLINE); });
    win_window_info &w = window();
    osd_dim const minimum = w.get_min_bounds(1);
    osd_dim const maximum = w.get_max_bounds(1);
    osd_rect const work = w.monitor()->work_area();
    // Half of the space left over goes on each side: a maximum 960 wide in a work area 1024 wide
    // would start 32 from its left.
    osd_rect const centred{work.left + (work.width - maximum.width) / 2, work.top + (work.height - maximum.height) / 2,
                           maximum.width, maximum.height};
    struct row
    {
        char const *what;
        osd_dim size;
        osd_dim expected;
    } const rows[] = {
        {"minimum", minimum, maximum},
        {"between", {(minimum.width + maximum.width) / 2, (minimum.height + maximum.height) / 2}, maximum},
        {"maximum", maximum, minimum},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        // Placed off the corner by 40 and 30, so that ending at the centre cannot be a leftover of
        // the starting position.
        w.set_window_rect({work.left + 40, work.top + 30, r.size.width, r.size.height});
        pump();
        // The manager's maximized rectangle, the whole work area.
        SDL_SetWindowPosition(w.platform_window(), work.left, work.top);
        // The real window is already the size of the work area when the event is handled. The
        // decision between maximum and minimum therefore needs the rectangle remembered from
        // before, as the current one is the same for all rows.
        SDL_SetWindowSize(w.platform_window(), work.width, work.height);
        push(window_event(id(), SDL_WINDOWEVENT_MAXIMIZED));
        pump();
        EXPECT_EQ(w.window_rect().dim(), r.expected);
        // The position is checked for growth to the maximum. For the return to the minimum just
        // the size is compared.
        if (r.expected == maximum)
        {
            EXPECT_EQ(w.window_rect(), centred);
        }
    }
}

TEST(WindowText, DecoderSkipsBadBytesOneAtATime)
{
    struct row
    {
        char const *text;
        std::u32string expected;
    } const rows[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00e9\u20ac\U0001F600"},
        {"\xFF", U""},
        {"\xED\xA0\x80", U""},     // an encoded surrogate
        {"\xC0\x80", U""},         // overlong
        {"\xF4\x90\x80\x80", U""}, // beyond U+10FFFF
        {"x\xE2\x82", U"x"},       // truncated
        {"\xE2\x82"
         "b",
         U"b"}, // cut short by a plain byte, which is kept
        {"\x80\x80z", U"z"},
    };
    // None of the texts contains a zero byte, so strlen gives the full length, including that of
    // the truncated sequence at the end.
    for (row const &r : rows)
        EXPECT_EQ(r.expected, winwindow_decode_text(r.text, std::strlen(r.text))) << r.text;
    EXPECT_EQ(short(120), winwindow_wheel_delta(1, false));
    // The smallest int, written as a subtraction because 2147483648 does not fit in an int
    // literal. Turning its sign for the flipped wheel would overflow an int, yet the result must
    // be the largest short.
    EXPECT_EQ(short(-32768), winwindow_wheel_delta(-2147483647 - 1, false));
    EXPECT_EQ(short(32767), winwindow_wheel_delta(-2147483647 - 1, true));
}

// A renderer that records the window-wide commands.
class command_renderer : public osd_renderer
{
public:
    // Reads the index once, so log lines keep naming the same window. The log is held by reference
    // and has to outlive the renderer; the fixture that owns it releases the machine in TearDown.
    command_renderer(std::shared_ptr<osd_window> window, std::vector<std::string> &log)
        : osd_renderer(window, 0), m_log(log), m_index(window->index())
    {
    }
    int create() override { return 0; }
    render_primitive_list *get_primitives() override { return nullptr; }
    int draw(int) override { return 0; }
    void save() override { m_log.push_back("save " + std::to_string(m_index)); }
    void record() override { m_log.push_back("record " + std::to_string(m_index)); }
    void toggle_fsfx() override { m_log.push_back("fsfx " + std::to_string(m_index)); }
    void add_audio_to_recording(std::int16_t const *, int count) override
    {
        m_log.push_back("audio " + std::to_string(m_index) + " " + std::to_string(count));
    }
    // Logs the call as well as returning one item, so a test can tell both how often a renderer
    // was asked and whose item ended up in the list.
    std::vector<ui::menu_item> get_slider_list() override
    {
        m_log.push_back("sliders " + std::to_string(m_index));
        return {ui::menu_item("slider " + std::to_string(m_index), "", 0, nullptr, ui::menu_item_type::slider)};
    }
    // Opens the base class's flag to the tests, which use it to ask for a rebuild of the slider
    // list.
    void set_dirty(bool dirty) { m_sliders_dirty = dirty; }

private:
    std::vector<std::string> &m_log;
    int m_index;
};

class PauseAndCommands : public Pump
{
protected:
    void TearDown() override
    {
        // The base releases the machine, and with it the renderers, before the global creator is
        // emptied.
        Pump::TearDown();
        osd_renderer::set_creator({});
    }
    // Has to be called before start, since the windows get their renderers while the machine is
    // being started. The creator stays in force for renderers made again later, as after a switch
    // to full screen.
    void use_command_renderers()
    {
        osd_renderer::set_creator([this](int, std::shared_ptr<osd_window> window, int)
                                  { return std::make_unique<command_renderer>(window, log); });
    }
    std::vector<std::string> log;
};

TEST_F(PauseAndCommands, OnlyTheOutermostPairPausesAndItResumesOnlyARunningMachine)
{
    start();
    ASSERT_FALSE(machine().paused());
    winwindow_ui_pause(machine(), 1);
    EXPECT_TRUE(machine().paused());
    EXPECT_TRUE(winwindow_ui_pause_signalled());
    // Pauses nest by count. The second request raises the count to 2 and the machine stays paused
    // until both are released.
    winwindow_ui_pause(machine(), 1);
    EXPECT_EQ(2, winwindow_ui_pause_count());
    winwindow_ui_pause(machine(), 0);
    EXPECT_TRUE(machine().paused()) << "the inner release";
    EXPECT_FALSE(winwindow_ui_is_paused(machine())) << "it was running before";
    winwindow_ui_pause(machine(), 0);
    EXPECT_FALSE(machine().paused());
    EXPECT_FALSE(winwindow_ui_pause_signalled());
    // The count must stop at zero. If it fell to -1, the next request would bring it to 0 and no
    // longer count as the outermost.
    winwindow_ui_pause(machine(), 0);
    EXPECT_EQ(0, winwindow_ui_pause_count()) << "a stray release does nothing";
    EXPECT_FALSE(machine().paused());

    // Paused before the UI asks. The layer has to remember this at the first request, or the last
    // release would resume a machine that someone else had paused.
    machine().pause();
    winwindow_ui_pause(machine(), 1);
    EXPECT_TRUE(winwindow_ui_is_paused(machine()));
    winwindow_ui_pause(machine(), 0);
    EXPECT_TRUE(machine().paused()) << "already paused: not resumed";
    machine().resume();
}

TEST_F(PauseAndCommands, AHeldPauseReturnsOnACloseOrAnExitRequest)
{
    start();
    std::atomic<bool> done{false};
    // While the pause is held the pump waits instead of returning, so a failure here would hang
    // the whole run. The guard checks a flag 1000 times at 10 ms intervals, about 10 s, and then
    // aborts with a message. The flag is atomic because both threads use it.
    std::thread guard(
        [&done]
        {
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done)
            {
                std::fprintf(stderr, "the pump did not return within 10 s\n");
                std::abort();
            }
        });
    winwindow_ui_pause(machine(), 1);
    push(window_event(id(), SDL_WINDOWEVENT_CLOSE));
    pump();
    EXPECT_TRUE(machine().exit_pending());
    winwindow_ui_pause(machine(), 0);

    m_rig.reset();
    start();
    winwindow_ui_pause(machine(), 1);
    // The request may come before the pump begins to wait or during the wait. In either case the
    // pump has to notice it and return.
    std::thread requester([] { osd_request_exit(); });
    pump();
    requester.join();
    EXPECT_TRUE(machine().exit_pending()) << "the request went to the machine";
    winwindow_ui_pause(machine(), 0);
    // Lets the guard leave its loop early; it has to be joined before its thread object is
    // destroyed.
    done = true;
    guard.join();
}

TEST_F(PauseAndCommands, PeriodicPumpAfterMoreThan124999999Nanoseconds)
{
    start();
    // Marks the moment of the last pump, from which the interval is measured.
    pump();
    std::int64_t const pumped = m_now;
    push(motion_event(id(), 3, 3));
    // One nanosecond short of the interval, so the event must stay queued. At exactly 125 ms it is
    // delivered.
    m_now = pumped + 124'999'999;
    winwindow_process_events_periodic(machine());
    EXPECT_TRUE(drain_ui().empty());
    m_now = pumped + 125'000'000;
    winwindow_process_events_periodic(machine());
    EXPECT_EQ(1u, drain_ui().size());
}

TEST_F(PauseAndCommands, FullScreenToggle)
{
    start();
    EXPECT_TRUE(video_config.is_windowed);
    // With this flag set the toggle must change neither the shared setting nor the window. It is
    // cleared again so that the next toggle shows the normal path.
    machine().debug_flags |= DEBUG_FLAG_OSD_ENABLED;
    winwindow_toggle_full_screen();
    EXPECT_TRUE(video_config.is_windowed) << "the host debugger keeps windows";
    EXPECT_FALSE(window().fullscreen());
    machine().debug_flags &= ~DEBUG_FLAG_OSD_ENABLED;
    winwindow_toggle_full_screen();
    EXPECT_FALSE(video_config.is_windowed);
    EXPECT_TRUE(window().fullscreen());
    winwindow_toggle_full_screen();
    EXPECT_TRUE(window().fullscreen() == false);

    m_rig.reset();
    ASSERT_TRUE(osd_window_list().empty());
    int const before = video_config.is_windowed;
    winwindow_toggle_full_screen();
    EXPECT_NE(before, video_config.is_windowed) << "no window: only the flag";
    // The setting is global and outlives the machine, so it is put back for the tests that follow.
    video_config.is_windowed = before;
}

TEST_F(PauseAndCommands, EachRendererCommandReachesEachRendererOnce)
{
    use_command_renderers();
    start({}, 2, screen_system::DUAL);
    ASSERT_EQ(2u, windows().size());
    winwindow_take_snap();
    winwindow_take_video();
    winwindow_toggle_fsfx();
    // Commands go to the windows in list order, and one command finishes with all of them before
    // the next begins.
    EXPECT_EQ((std::vector<std::string>{"save 0", "save 1", "record 0", "record 1", "fsfx 0", "fsfx 1"}), log);

    // Two dirty renderers: one rebuild, which asks every renderer.
    windows_osd_interface &host = m_rig->host();
    log.clear();
    host.update_slider_list();
    EXPECT_TRUE(log.empty()) << "nothing dirty";
    // The cast holds because the creator set above makes no other kind of renderer.
    for (std::size_t i = 0; i < 2; ++i)
        static_cast<command_renderer &>(window(i).renderer()).set_dirty(true);
    host.update_slider_list();
    EXPECT_EQ((std::vector<std::string>{"sliders 0", "sliders 1"}), log);
    // The rebuild joins the renderers' items in window order, so the second window's item is at
    // index 1.
    ASSERT_EQ(2u, host.get_slider_list().size());
    EXPECT_EQ("slider 1", host.get_slider_list()[1].text());

    // Audio goes to the first window only.
    log.clear();
    std::int16_t samples[8] = {};
    host.add_audio_to_recording(samples, 4);
    EXPECT_EQ((std::vector<std::string>{"audio 0 4"}), log);

    // The window stays in the list but has no renderer now. The command must pass over it and
    // still reach the first window.
    window(1).renderer_reset();
    log.clear();
    winwindow_take_snap();
    EXPECT_EQ((std::vector<std::string>{"save 0"}), log) << "a window without a renderer is skipped";
}

TEST_F(PauseAndCommands, HostKeys)
{
    use_command_renderers();
    start();
    input_test_module keys;
    m_rig->rig().set_phase(machine_phase::INIT);
    auto &device = keys.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
    keys.add_standard_items(device);
    m_rig->rig().set_phase(machine_phase::RUNNING);
    // The type table as the host customises it (the rig's start leaves it unbuilt).
    machine().ioport().init_port_types();
    // Sets the state that the test keyboard, device 0, reports from then on. Keys stay down until
    // released by another call, which is what the held-key checks depend on.
    auto hold = [&keys](std::initializer_list<input_item_id> ids, bool down)
    {
        for (input_item_id id : ids)
            keys.value(DEVICE_CLASS_KEYBOARD, 0, id) = down ? 1 : 0;
    };
    windows_osd_interface &host = m_rig->host();
    ui_input_manager &ui = machine().ui_input();
    // Follows the order of a frame: the UI input manager takes in the key states first, then the
    // host asks it which commands were pressed.
    auto frame = [&]
    {
        ui.frame_update();
        host.check_osd_inputs();
    };

    int const windowed = video_config.is_windowed;
    hold({ITEM_ID_ENTER, ITEM_ID_LALT}, true);
    frame();
    frame(); // held: still one toggle
    EXPECT_NE(windowed, video_config.is_windowed);
    // Releasing the keys must not toggle either, so the setting stays as the press left it.
    hold({ITEM_ID_ENTER, ITEM_ID_LALT}, false);
    frame();
    EXPECT_NE(windowed, video_config.is_windowed);

    log.clear(); // the switch made the renderer again
    hold({ITEM_ID_F12, ITEM_ID_LALT}, true);
    frame();
    EXPECT_EQ((std::vector<std::string>{"save 0"}), log);
    // Shift joins F12 and Alt, which are still down. The combination now means record, and the
    // held keys must not save a second time.
    hold({ITEM_ID_LSHIFT}, true);
    frame();
    hold({ITEM_ID_F12, ITEM_ID_LALT, ITEM_ID_LSHIFT}, false);
    frame();
    EXPECT_EQ((std::vector<std::string>{"save 0", "record 0"}), log);
    hold({ITEM_ID_F5, ITEM_ID_LALT, ITEM_ID_LCONTROL}, true);
    frame();
    EXPECT_EQ((std::vector<std::string>{"save 0", "record 0", "fsfx 0"}), log);
}

TEST_F(PauseAndCommands, AnErrorFromAnotherThreadLeavesFullScreenAtTheNextPump)
{
    start([](emu_options &options) { options.set_value("window", 0, OPTION_PRIORITY_CMDLINE); });
    ASSERT_TRUE(window().fullscreen());
    // Each thread is joined at once, so both requests have been made before the window is checked.
    std::thread([] { winwindow_error_leaves_full_screen(); }).join();
    std::thread([] { winwindow_error_leaves_full_screen(); }).join();
    EXPECT_TRUE(window().fullscreen()) << "another thread touches no window";
    pump();
    EXPECT_FALSE(window().fullscreen());
    EXPECT_TRUE(video_config.is_windowed);
    // Requests from other threads are remembered as a wish to leave full screen and not as
    // toggles. Two toggles would have cancelled out, and a leftover one would switch at this pump.
    pump();
    EXPECT_FALSE(window().fullscreen()) << "two requests, one switch";

    winwindow_toggle_full_screen();
    ASSERT_TRUE(window().fullscreen());
    winwindow_error_leaves_full_screen();
    EXPECT_FALSE(window().fullscreen()) << "on the machine's thread at once";
}

// An error box, through the real listener with the box replaced: on the machine's thread the
// window is windowed before the box shows; from another thread it stays full screen until the
// next pump. The window starts full screen; after is called at each step with the expected state.
void check_error_boxes(std::function<win_window_info &()> const &window, std::function<void()> const &pump,
                       std::function<void(bool fullscreen)> const &after = {})
{
    ASSERT_TRUE(window().fullscreen());
    // Guards the vector, since the box function may be called on a thread other than this one.
    std::mutex mutex;
    std::vector<bool> fullscreen_at_box;
    winui_output_error::set_message_box_function(
        [&](std::string const &, char const *)
        {
            std::lock_guard const lock(mutex);
            // Notes the shared setting and not the window, which belongs to the machine's thread.
            fullscreen_at_box.push_back(video_config.is_windowed == 0);
        });
    winui_output_error listener;
    osd_output::push(&listener);
    osd_printf_error("on the machine's thread\n");
    EXPECT_FALSE(window().fullscreen()) << "already windowed";
    // Waits until the box has been handled, so its record is in the vector and later steps do not
    // overlap with it.
    winui_output_error::wait_until_idle();
    if (after)
        after(false);

    winwindow_toggle_full_screen();
    ASSERT_TRUE(window().fullscreen());
    // The listener runs on the calling thread, so here it may only leave a request. The join and
    // the wait make sure that request exists before the window is checked.
    std::thread([] { osd_printf_error("from another thread\n"); }).join();
    winui_output_error::wait_until_idle();
    EXPECT_TRUE(window().fullscreen()) << "until the next pump";
    if (after)
        after(true);
    pump();
    EXPECT_FALSE(window().fullscreen());
    if (after)
        after(false);
    // Taken off the output chain before the local listener is destroyed. The replaced box function
    // refers to locals as well and is removed next.
    osd_output::pop(&listener);
    winui_output_error::set_message_box_function(nullptr);
    std::lock_guard const lock(mutex);
    ASSERT_EQ(2u, fullscreen_at_box.size());
    // The setting was already windowed when the first box appeared, which proves that the switch
    // comes before the box.
    EXPECT_FALSE(fullscreen_at_box[0]);
}

TEST_F(PauseAndCommands, ErrorBoxesLeaveFullScreen)
{
    start([](emu_options &options) { options.set_value("window", 0, OPTION_PRIORITY_CMDLINE); });
    check_error_boxes([this]() -> win_window_info & { return window(); }, [this] { pump(); });
}

// Warm frames of pump and procedure (motions, buttons, keys, a wheel) and the windows' updates
// make no heap allocation.
TEST_F(Pump, WarmFramesAllocateNothing)
{
    start();
    bool with_update = false;
    Uint32 const w = id(); // the test's own look-up allocates
    auto frame = [this, &with_update, w](int i)
    {
        SDL_Event events[] = {motion_event(w, i % 600, i % 400), button_event(w, true, SDL_BUTTON_LEFT, 5, 5),
                              button_event(w, false, SDL_BUTTON_LEFT, 5, 5), key_event(w, true, SDLK_LEFT),
                              key_event(w, false, SDLK_LEFT)};
        for (SDL_Event &e : events)
            SDL_PushEvent(&e);
        pump();
        if (with_update)
        {
            for (std::shared_ptr<osd_window> const &window : osd_window_list())
                window->update();
        }
        ui_event event;
        // Pops by hand because drain_ui collects into a vector, whose growth would be counted. The
        // queue still has to be emptied so that it does not fill up over the frames.
        while (machine().ui_input().pop_event(&event))
        {
        }
    };
    // Ten frames let buffers that grow on first use reach their size before anything is counted.
    for (int i = 0; i < 10; ++i)
        frame(i);
    // The recording modules would allocate as they grow. A frame adds four records to each, two
    // buttons and two keys, so the 210 frames still to come add 840, which fits within the 1000
    // reserved.
    keyboard.events.reserve(keyboard.events.size() + 1000);
    mouse.events.reserve(mouse.events.size() + 1000);
    std::size_t before = allocations_on_this_thread();
    for (int i = 0; i < 100; ++i)
        frame(i);
    EXPECT_EQ(before, allocations_on_this_thread()) << "pump and procedure";
    // The updates have first-use allocations of their own, so there is a second warm-up before the
    // counter is read again.
    with_update = true;
    for (int i = 0; i < 10; ++i)
        frame(i);
    before = allocations_on_this_thread();
    for (int i = 0; i < 100; ++i)
        frame(i);
    EXPECT_EQ(before, allocations_on_this_thread()) << "with the windows' gdi updates";
}

// On a private X server with the x11 driver: focus as X reports it, and the pointer hidden and
// grabbed while we have it.
class PumpX11 : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // The base may have failed or skipped the test, for example for want of an X server.
        // TearDown runs all the same, so it must cope with members that were never set.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Keeps SDL from installing its own handlers for interrupt and terminate signals. It has
        // to be set before SDL is initialised.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // SDL's X11 driver leaks from libraries it unloads again: no suppression can name them.
        zelk::test::leak_checks(false);
        // Remembers that the checks were turned off, so that TearDown turns them on again just
        // when this point was reached.
        m_leak_checks_off = true;
        // Set before the machine is made, because SDL picks its video driver when its video part
        // starts. The assertion on the driver's name below keeps the tests from running on a
        // different one.
        m_driver.set("SDL_VIDEODRIVER", "x11");
        options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
        ASSERT_EQ(0, mouse.init(options));
        screen_machine::settings how = window_settings();
        // Uses the monitors that the X server reports in place of the test's own.
        how.test_monitors = false;
        m_rig = std::make_unique<screen_machine>(screen_system::EMPTY, how);
        ASSERT_STREQ("x11", SDL_GetCurrentVideoDriver());
        m_glue.attach(nullptr, &mouse);
        winwindow_set_input_sink({[this](input_event event, void *data)
                                  { return m_glue.handle_input_event(event, data); },
                                  [this] { return m_glue.should_hide_mouse(); }});
    }

    void TearDown() override
    {
        // The extra window goes first, while SDL's video part is still running; releasing the
        // machine may shut it down.
        if (m_other)
            SDL_DestroyWindow(m_other);
        m_rig.reset();
        winwindow_set_input_sink({});
        osd_set_aggressive_input_focus(false);
        if (m_leak_checks_off)
            zelk::test::leak_checks(true);
        XvfbTest::TearDown();
    }

    win_window_info &window() { return *std::dynamic_pointer_cast<win_window_info>(osd_window_list().front()); }
    void pump() { winwindow_process_events(m_rig->machine(), true, false); }

    // Pumps until the condition holds, for at most about 5 s; nothing is timed.
    bool settle(std::function<bool()> const &condition)
    {
        // Focus and window changes come back from the X server with a delay. The condition is
        // tested after each pump, so the wait ends as soon as it holds.
        for (int i = 0; i < 500; ++i)
        {
            pump();
            if (condition())
                return true;
            SDL_Delay(10);
        }
        return false;
    }

    // Made on first use and given the focus then; later calls return the same window. It is not in
    // the window list, so it counts as one of SDL's windows that is not ours.
    SDL_Window *other()
    {
        if (!m_other)
        {
            m_other = SDL_CreateWindow("other", 700, 500, 100, 100, 0);
            SDL_SetWindowInputFocus(m_other);
        }
        return m_other;
    }

    std::pair<int, int> pointer()
    {
        command_result const where = run_command("xdotool getmouselocation");
        // Stay at -1 if the tool's output cannot be read, which does not match a position on the
        // screen.
        int x = -1, y = -1;
        std::sscanf(where.out.c_str(), "x:%d y:%d", &x, &y);
        return {x, y};
    }

    scoped_env m_driver;
    windows_options options;
    windows_options m_glue_options;
    module_host m_glue{m_glue_options};
    recording_wininput_module mouse{"mouseprovider", "recording"};
    std::unique_ptr<screen_machine> m_rig;
    SDL_Window *m_other = nullptr;
    bool m_leak_checks_off = false;
};

// The same with SDL's X11 driver on a real server: the X window itself leaves the whole screen
// (1024 x 768) when the fixture says it does.
TEST_F(PumpX11, ErrorBoxesLeaveFullScreen)
{
    ZELK_REQUIRE_TOOL("xwininfo");
    // The fixture starts windowed, while check_error_boxes asks for a full-screen window at the
    // outset.
    winwindow_toggle_full_screen();
    // Asks the X server for the width, not SDL, whose own idea may run ahead of the real window. A
    // failed look-up gives -1 and unreadable output 0, neither of which equals 1024.
    auto const width = [this]
    {
        SDL_SysWMinfo info;
        // SDL reads this version to know the layout of the struct, so it has to be filled in
        // before the call.
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window().platform_window(), &info))
            return -1;
        command_result const r =
            run_command("xwininfo -id " + std::to_string(info.info.x11.window) + " | awk '/  Width/{print $2}'");
        return std::atoi(r.out.c_str());
    };
    check_error_boxes([this]() -> win_window_info & { return window(); }, [this] { pump(); },
                      [&](bool fullscreen)
                      {
                          // Our pump would carry out a pending switch: while full screen is
                          // expected only SDL's own is run.
                          if (fullscreen)
                              for (int i = 0; i < 200 && width() != 1024; ++i)
                              {
                                  SDL_PumpEvents();
                                  SDL_Delay(10);
                              }
                          else
                              settle([&] { return width() != 1024; });
                          // Both waits end quietly when they run out, so this check is what fails
                          // if the width never arrived.
                          EXPECT_EQ(fullscreen, width() == 1024);
                      });
}

TEST_F(PumpX11, FocusThisAndOther)
{
    SDL_SetWindowInputFocus(window().platform_window());
    ASSERT_TRUE(settle([this] { return window().focus() == FOCUS_THIS; }));
    EXPECT_TRUE(winwindow_has_focus());

    // The focus goes to a window of the same program, which must be told apart from having it
    // ourselves.
    SDL_SetWindowInputFocus(other());
    ASSERT_TRUE(settle([this] { return window().focus() == FOCUS_OTHER; }));
    EXPECT_FALSE(winwindow_has_focus()) << "another SDL window outside the list";
    osd_set_aggressive_input_focus(true);
    EXPECT_TRUE(winwindow_has_focus()) << "counts with aggressive focus";
}

TEST_F(PumpX11, PointerHiddenAndGrabbedWhileFocused)
{
    ZELK_REQUIRE_TOOL("xdotool");
    osd_rect const rect = window().window_rect();
    int const x = rect.left + 30, y = rect.top + 40;
    // The pointer is put at a known place inside the window before the focus arrives, since the
    // position saved is the one at the moment of hiding.
    run_command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    SDL_SetWindowInputFocus(window().platform_window());
    ASSERT_TRUE(settle([] { return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE; }));
    EXPECT_EQ(SDL_TRUE, SDL_GetWindowMouseGrab(window().platform_window()));
    // The saved position is kept in a dimension type, with x in width and y in height.
    EXPECT_EQ(x, win_window_info::saved_cursor_pos().width);
    EXPECT_EQ(y, win_window_info::saved_cursor_pos().height);

    SDL_SetWindowInputFocus(other());
    ASSERT_TRUE(settle([] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }));
    EXPECT_EQ(SDL_FALSE, SDL_GetWindowMouseGrab(window().platform_window()));
    EXPECT_EQ((std::pair<int, int>{x, y}), pointer()) << "back where it was hidden";
    // Showing the pointer uses up the saved position; -1 means that none is held.
    EXPECT_EQ(-1, win_window_info::saved_cursor_pos().width);
}

} // namespace
