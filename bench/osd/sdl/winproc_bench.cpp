// The event pump on SDL's dummy driver against a bare SDL_PollEvent loop over the same queue:
// an empty queue, and 1,000 motion events through the procedure into the real UI queue.
#include "bench/support/benchsupport.h"

#include "osd/sdl/winproc.h"
#include "osd/sdl/winwindow.h"

#include "tests/support/screensystems.h"
#include "osd/modules/render/window.h"

#include "emu/machine.h"
#include "emu/uiinput.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// A started machine with one windowed gdi window. Each case holds its own, so that every
// machine is gone before the program ends.
std::unique_ptr<zelk::test::screen_machine> make_rig()
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Set before the machine starts, because SDL reads this hint when it initialises; with it SDL
    // leaves SIGINT and SIGTERM alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    zelk::test::screen_machine::settings how;
    how.test_monitors = true;
    how.options = [](emu_options &options)
    {
        options.set_value("video", "gdi", OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
    };
    return std::make_unique<zelk::test::screen_machine>(zelk::test::screen_system::EMPTY, how);
}

// Needs a live rig: front() on an empty window list is undefined.
Uint32 window_id()
{
    return SDL_GetWindowID(osd_window_list().front()->platform_window());
}

// Queues count motion events addressed to the first window. Positions wrap at 640 and 480, so
// event 700 lands at (60, 220) and neighbouring events always differ. SDL_PushEvent copies the
// event, which lets one variable serve the whole loop.
void push_motions(int count)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    for (int i = 0; i < count; ++i)
    {
        e.motion.x = i % 640;
        e.motion.y = i % 480;
        SDL_PushEvent(&e);
    }
}

// Pops until the UI queue reports nothing left, so events delivered by one iteration don't
// accumulate into the next.
void drain_ui(running_machine &machine)
{
    ui_event event;
    while (machine.ui_input().pop_event(&event))
        benchmark::DoNotOptimize(event);
}

void BM_pump_empty(benchmark::State &state)
{
    auto const rig = make_rig();
    running_machine &machine = rig->machine();
    // An untimed pump first takes whatever startup left queued, so that the loop measures an empty
    // queue.
    winwindow_process_events(machine, true, false);
    for (auto _ : state)
        winwindow_process_events(machine, true, false);
}
BENCHMARK(BM_pump_empty);

void BM_poll_empty(benchmark::State &state)
{
    auto const rig = make_rig();
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
    }
    for (auto _ : state)
    {
        // With nothing queued this is a single SDL_PollEvent call per iteration.
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_poll_empty);

void BM_pump_motion_1000(benchmark::State &state)
{
    auto const rig = make_rig();
    running_machine &machine = rig->machine();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Emptying the UI queue and refilling SDL's both happen with the clock stopped; only the
        // pump is timed.
        drain_ui(machine);
        push_motions(1000);
        state.ResumeTiming();
        winwindow_process_events(machine, true, false);
    }
}
BENCHMARK(BM_pump_motion_1000);

void BM_poll_motion_1000(benchmark::State &state)
{
    auto const rig = make_rig();
    SDL_Event e;
    for (auto _ : state)
    {
        state.PauseTiming();
        push_motions(1000);
        state.ResumeTiming();
        // Runs until SDL's queue is empty, so each iteration starts from its own 1,000 events.
        // Nothing reaches the UI queue here, hence no drain_ui.
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_poll_motion_1000);

} // namespace

ZELK_BENCH_RATIO("BM_pump_empty", "BM_poll_empty", 1.5);
ZELK_BENCH_RATIO("BM_pump_motion_1000", "BM_poll_motion_1000", 3.0);
