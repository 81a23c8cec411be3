/*
 * Exercises the shared base of the input modules without real input devices, by way of a recording
 * module whose clock and init result the tests set. The window layer is replaced by hooks that
 * answer from static flags; the fixture installs them before each of its tests and clears them
 * afterwards, since they are shared state. The tests set options and flags, call init, poll, pause
 * or resume, and then read the enabled flags, the hide-mouse answer and the counts of polls and
 * resets. A final test ties two families of event names to the same numbers.
 */
#include "osd/modules/input_common.h"

#include "osd/modules/osdopts.h"
#include "tests/support/recordinginput.h"
#include "tests/support/screensystems.h"
#include "osd/sdl/winopts.h"

#include "emu/input.h"
#include "emu/inputdev.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{

using zelk::test::recording_wininput_module;
using namespace std::chrono_literals;

// A window layer whose answers the test sets.
struct fake_layer
{
    // Static, because the captureless lambdas in hooks() have no object to reach. The values
    // outlive a test, so SetUp() resets all four.
    static inline bool focus = false;
    static inline bool windowed = false;
    static inline bool menu = false;
    static inline int pumps = 0;

    // The lambdas read the flags when they are called, not when hooks() runs, so a test can change
    // focus or menu after installing the layer and the next question sees it.
    static input_window_hooks hooks()
    {
        input_window_hooks h;
        h.has_focus = [] { return focus; };
        h.process_events_periodic = [](running_machine &) { ++pumps; };
        h.first_window_has_menu = [] { return menu; };
        h.is_windowed = [] { return windowed; };
        return h;
    }
};

// GoogleTest builds a new fixture object for each test, so options set in one test do not carry
// over to another.
class InputModuleBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake_layer::focus = true;
        fake_layer::windowed = false;
        fake_layer::menu = false;
        fake_layer::pumps = 0;
        set_input_window_layer(fake_layer::hooks());
    }
    void TearDown() override { clear_input_window_layer(); }

    windows_options options;
};

// The mouse and light gun flags are taken over even when init fails: the last row returns 7 and
// expects input off with both flags true.
TEST_F(InputModuleBase, InitReadsTheFlagsAndAFailureLeavesInputOff)
{
    struct row
    {
        int mouse, lightgun, init_result;
        bool enabled, mouse_enabled, lightgun_enabled;
    };
    row const rows[] = {
        {0, 0, 0, true, false, false},
        {1, 0, 0, true, true, false},
        {0, 1, 0, true, false, true},
        {1, 1, 7, false, true, true},
    };
    for (row const &r : rows)
    {
        options.set_value("mouse", r.mouse, OPTION_PRIORITY_CMDLINE);
        options.set_value("lightgun", r.lightgun, OPTION_PRIORITY_CMDLINE);
        // A new module for each row, so a state left by an earlier init cannot satisfy the checks.
        recording_wininput_module module;
        module.init_result = r.init_result;
        EXPECT_EQ(r.init_result, module.init(options));
        EXPECT_EQ(r.enabled, module.input_enabled());
        EXPECT_EQ(r.mouse_enabled, module.mouse_enabled());
        EXPECT_EQ(r.lightgun_enabled, module.lightgun_enabled());
        // The addresses are compared: the module refers to the caller's options and holds no copy,
        // so they must stay alive while it uses them.
        EXPECT_EQ(&options, module.options());
        EXPECT_FALSE(module.input_paused());
    }
}

// One condition is changed at a time and put back before the next, so each false answer from the
// first module has a single cause.
TEST_F(InputModuleBase, ShouldHideMouseNeedsFocusNoMenuInputAndAFlag)
{
    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    recording_wininput_module module;
    EXPECT_FALSE(module.should_hide_mouse()) << "not initialised";
    module.init(options);
    EXPECT_TRUE(module.should_hide_mouse());

    fake_layer::focus = false;
    EXPECT_FALSE(module.should_hide_mouse());
    fake_layer::focus = true;
    fake_layer::menu = true;
    EXPECT_TRUE(module.should_hide_mouse()) << "a menu counts only on a windowed first window";
    fake_layer::windowed = true;
    EXPECT_FALSE(module.should_hide_mouse());
    fake_layer::menu = false;
    EXPECT_TRUE(module.should_hide_mouse());
    module.pause();
    EXPECT_FALSE(module.should_hide_mouse());
    module.resume();
    EXPECT_TRUE(module.should_hide_mouse());

    // The light gun alone also hides it; neither flag does not.
    options.set_value("mouse", 0, OPTION_PRIORITY_CMDLINE);
    // init() is what takes the flags from the options, so a changed option is tried on a newly
    // initialised module.
    recording_wininput_module neither;
    neither.init(options);
    EXPECT_FALSE(neither.should_hide_mouse());
    options.set_value("lightgun", 1, OPTION_PRIORITY_CMDLINE);
    recording_wininput_module gun;
    gun.init(options);
    EXPECT_TRUE(gun.should_hide_mouse());

    // Without the window layer there is no focus.
    clear_input_window_layer();
    // The same module answered true just before, so the cleared layer is the only difference.
    EXPECT_FALSE(gun.should_hide_mouse());
}

// The module's clock is its time field, which the test moves by exact amounts instead of sleeping.
// The device counters are running totals, so every expected value includes the earlier calls.
TEST_F(InputModuleBase, PollsAfterTenMillisecondsOnlyAndResetsWithoutFocus)
{
    zelk::test::screen_machine rig(zelk::test::screen_system::EMPTY);
    running_machine &machine = rig.machine();
    // The rig's windows installed the real window layer; this test answers for it.
    set_input_window_layer(fake_layer::hooks());
    recording_wininput_module module;
    auto &device = module.add_counting_device();

    // Not initialised: no poll time is taken and the devices are reset.
    module.time = recording_wininput_module::clock::time_point(1s);
    module.poll_if_necessary(machine);
    EXPECT_EQ(0, device.polls);
    EXPECT_EQ(1, device.resets);
    EXPECT_EQ(0, module.before_polls);

    module.init(options);
    // The clock still stands at 1 s, as in the call before init(). Had that call recorded a poll
    // time, no time would have passed and this poll would be refused.
    module.poll_if_necessary(machine);
    EXPECT_EQ(1, device.polls);
    EXPECT_EQ(1, module.before_polls);
    EXPECT_EQ(1, fake_layer::pumps) << "before_poll lets the window layer pump";

    // Tests the limit from both sides: exactly 10 ms is enough. The refused call must also leave
    // the last poll time alone, or the single nanosecond added next would not make up the
    // interval.
    module.time += 9'999'999ns;
    module.poll_if_necessary(machine);
    EXPECT_EQ(1, device.polls) << "9,999,999 ns is not enough";
    module.time += 1ns;
    module.poll_if_necessary(machine);
    EXPECT_EQ(2, device.polls);

    // Focus lost: the devices are reset instead, unless global inputs are on.
    fake_layer::focus = false;
    // The full interval has passed, so the missing poll can only come from the lost focus.
    module.time += 10ms;
    module.poll_if_necessary(machine);
    EXPECT_EQ(2, device.polls);
    EXPECT_EQ(2, device.resets);
    // Focus is still off here, so global inputs alone let the third poll through.
    module.set_global_inputs(true);
    module.time += 10ms;
    module.poll_if_necessary(machine);
    EXPECT_EQ(3, device.polls);

    // The flags follow the core's device classes at every poll, once input_init gave the core.
    module.input_init(machine.input());
    // The two classes get opposite values, so flags that were swapped would show. The poll below,
    // not enable(), brings them into the module.
    machine.input().device_class(DEVICE_CLASS_MOUSE).enable(true);
    machine.input().device_class(DEVICE_CLASS_LIGHTGUN).enable(false);
    module.time += 10ms;
    module.poll_if_necessary(machine);
    EXPECT_TRUE(module.mouse_enabled());
    EXPECT_FALSE(module.lightgun_enabled());

    // exit() empties the device list, so the device reference is not used after this.
    module.exit();
    EXPECT_TRUE(module.devices().empty());
}

TEST(InputEvents, TheNamesOfBothFamiliesAgree)
{
    // The numbers are fixed as well as the pairing, so renumbering both families in the same way
    // would still stop the build.
    static_assert(IEV_KEY_DOWN == 0 && IEV_KEY_UP == 1 && IEV_RAW_INPUT == 2 && IEV_DEVICE_ADDED == 3 &&
                  IEV_DEVICE_REMOVED == 4 && IEV_MOUSE_BUTTON == 5);
    static_assert(KEYDOWN == IEV_KEY_DOWN && KEYUP == IEV_KEY_UP && RAWINPUT == IEV_RAW_INPUT &&
                  ARRIVAL == IEV_DEVICE_ADDED && REMOVAL == IEV_DEVICE_REMOVED && MOUSE_BUTTON == IEV_MOUSE_BUTTON);
    // The base consumes nothing.
    struct plain : wininput_module
    {
        // handle_input_event() is not overridden, so the call below reaches the base's version.
        plain() : wininput_module("mouseprovider", "plain") {}
        void input_init(osd::input_manager &) override {}
    } module;
    key_message_args args;
    EXPECT_FALSE(module.handle_input_event(IEV_KEY_DOWN, &args));
}

} // namespace
