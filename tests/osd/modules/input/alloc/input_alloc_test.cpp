// Warm polls of every input module allocate nothing: this program replaces operator new with
// a counting one, so it runs apart from the other input tests.
#include "tests/osd/modules/input/inputrig.h"

#include "osd/modules/input_common.h"
#include "osd/modules/moduledefs.h"
#include "osd/sdl/winopts.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/screensystems.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace zelk::test;

// Each module is created, initialised and polled until warm, then polled a thousand times under
// the counter. The setup before the loop gives every module at least one device, since an empty
// module would pass without proving anything.
TEST(InputAllocations, WarmPollsOfEveryModuleAllocateNothing)
{
    screen_machine rig(screen_system::EMPTY);
    fake_window_layer::focus = true;
    fake_window_layer::window = true;
    fake_window_layer::install();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    // The button enum starts at 0, so the last value plus 1 is the count.
    pad.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    pad.name = "Pad";
    int const index = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(index, 0);

    windows_options options;
    // Without this option the mouse module lists no device, and the check for an empty device list
    // would stop the test.
    options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
    options.set_value("dual_lightgun", 1, OPTION_PRIORITY_CMDLINE);
    // A shown cursor leaves the mouse axes alone; hiding it makes the poll do its motion work too.
    SDL_ShowCursor(SDL_DISABLE);
    for (module_type creator :
         {KEYBOARDINPUT_SDL, MOUSEINPUT_SDL, LIGHTGUN_X11, JOYSTICKINPUT_SDLGAME, JOYSTICKINPUT_SDLJOY})
    {
        recording_input_manager core;
        std::unique_ptr<osd_module> module = creator();
        auto *const input = dynamic_cast<wininput_module *>(module.get());
        ASSERT_NE(nullptr, input);
        ASSERT_EQ(0, input->init(options));
        input->input_init(core);
        SCOPED_TRACE(module->name());
        ASSERT_FALSE(core.devices.empty());
        // Early polls may set up storage that later ones reuse, so they run before the counter
        // exists.
        for (int i = 0; i < 10; ++i)
            input->poll(rig.machine());
        allocation_counter const counter;
        for (int i = 0; i < 1000; ++i)
        {
            input->poll(rig.machine());
            // A getter polls by itself when a poll is due, so reads are measured along with
            // explicit polls.
            for (std::size_t item = 0; item < core.devices[0].items.size(); ++item)
                core.devices[0].read(item);
        }
        EXPECT_EQ(0u, counter.value());
        input->exit();
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    fake_window_layer::remove();
}

} // namespace
