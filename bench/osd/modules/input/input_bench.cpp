/*
 * Times a keyboard item's getter and a game controller's poll, each against a bare loop doing
 * similar work by hand. The started helper creates a module and initialises it against item_store,
 * which stands in for the core and records the getters and pointers the module registers. The
 * keyboard benchmark then calls a recorded getter directly, while the controller benchmark polls
 * the module's first device. A virtual SDL pad supplies the controller and has to be attached
 * before the module starts.
 */
#include "osd/modules/input_common.h"
#include "osd/modules/moduledefs.h"
#include "osd/sdl/winopts.h"

#include "bench/support/benchsupport.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The core as the modules see it: the items' getters and pointers, kept.
struct item_store : osd::input_manager
{
    struct item
    {
        item_get_state_func getter;
        void *data;
    };
    struct device : osd::input_device
    {
        // Handed back to the getter as its first argument, next to the item's own data pointer.
        void *host = nullptr;
        std::vector<item> items;
        // Drops the name and returns the id as given. Items stay in registration order, so an
        // index into them depends on the order in which the module adds them.
        input_item_id add_item(std::string_view, input_item_id id, item_get_state_func getter, void *data) override
        {
            items.push_back({getter, data});
            return id;
        }
    };
    osd::input_device &add_device(input_device_class, std::string_view, std::string_view, void *host) override
    {
        // A deque keeps references to its elements valid when it grows at the end, so the device
        // returned here survives later additions.
        devices.emplace_back();
        devices.back().host = host;
        return devices.back();
    }
    bool class_enabled(input_device_class) const override { return true; }
    std::deque<device> devices;
};

struct started
{
    // Options and core come before the module so that they outlive it: members are destroyed in
    // reverse order.
    windows_options options;
    item_store core;
    std::unique_ptr<osd_module> module;
    wininput_module *input = nullptr;

    explicit started(module_type creator)
    {
        // Set before init, which is given these options.
        options.set_value("background_input", 1, OPTION_PRIORITY_CMDLINE);
        module = creator();
        input = dynamic_cast<wininput_module *>(module.get());
        input->init(options);
        input->input_init(core);
    }
    // Shuts the module down while the core and options are still alive; the members are destroyed
    // after this body.
    ~started() { module->exit(); }
};

// A key read a moment after the last poll: the clock and the key's byte.
void BM_keyboard_button_get_state(benchmark::State &state)
{
    started keyboard(KEYBOARDINPUT_SDL);
    item_store::device &device = keyboard.core.devices.front();
    // Copied out so that the loop holds just the indirect call, with no lookup.
    item_store::item const key = device.items[0x1e];
    for (auto _ : state)
        benchmark::DoNotOptimize(key.getter(device.host, key.data));
}
BENCHMARK(BM_keyboard_button_get_state);

void BM_clock_and_bit_test(benchmark::State &state)
{
    std::array<unsigned char, 256> keys{};
    keys[0x1e] = 0x80;
    auto const last = std::chrono::system_clock::now();
    for (auto _ : state)
    {
        // Compares strictly, so on a nanosecond clock it turns true at 10 ms. The start time is
        // not renewed; the result is computed for its cost and not acted on.
        bool const due = std::chrono::system_clock::now() - last > std::chrono::nanoseconds(9'999'999);
        benchmark::DoNotOptimize(due);
        benchmark::DoNotOptimize((keys[0x1e] & 0x80) ? 1 : 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_clock_and_bit_test);

struct virtual_pad
{
    int index = -1;
    virtual_pad()
    {
        // Has to precede the initialisation, otherwise SDL may install its own handlers for
        // interrupt and terminate signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        // Button numbers start at zero, so the last one used plus one gives 15 buttons, including
        // the guide button.
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.name = "Bench Pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
    }
    ~virtual_pad()
    {
        SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
};

// One poll of a full pad: SDL's update, then the device's 14 buttons and 6 axes converted.
void BM_sdlgame_poll(benchmark::State &state)
{
    // Attached before the module starts so that it can be found, and, as the earlier local,
    // detached after the module has exited.
    virtual_pad pad;
    started module(JOYSTICKINPUT_SDLGAME);
    if (module.input->devices().empty())
    {
        state.SkipWithError("no controller");
        return;
    }
    device_info &device = *module.input->devices().front();
    for (auto _ : state)
    {
        SDL_GameControllerUpdate();
        device.poll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sdlgame_poll);

void BM_sdl_reads_into_array(benchmark::State &state)
{
    virtual_pad pad;
    SDL_GameController *const controller = SDL_GameControllerOpen(pad.index);
    std::array<int, 20> values{};
    for (auto _ : state)
    {
        SDL_GameControllerUpdate();
        // Skips the guide button, number 5: b = 4 reads button 4, b = 5 reads 6, and b = 13 reads
        // 14. That leaves 14 buttons, and the six axes fill places 14 to 19.
        for (int b = 0; b < 14; ++b)
            values[std::size_t(b)] =
                SDL_GameControllerGetButton(controller, SDL_GameControllerButton(b < 5 ? b : b + 1));
        for (int a = 0; a < 6; ++a)
            values[std::size_t(14 + a)] = SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(a));
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    SDL_GameControllerClose(controller);
}
BENCHMARK(BM_sdl_reads_into_array);

} // namespace

ZELK_BENCH_RATIO("BM_keyboard_button_get_state", "BM_clock_and_bit_test", 1.5);
ZELK_BENCH_RATIO("BM_sdlgame_poll", "BM_sdl_reads_into_array", 1.3);
