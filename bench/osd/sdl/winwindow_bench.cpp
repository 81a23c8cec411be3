// The window layer's frame costs on SDL's dummy driver: a -video none window's update against
// its target's own sizing and list building, and a software (gdi) frame at 1280 x 960 against
// the software renderer drawing the same list into a plain buffer plus one copy of the frame.
#include "bench/support/benchsupport.h"

#include "osd/modules/render/drawgdi.h"
#include "osd/sdl/winwindow.h"

#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/render/rendersw.h"

#include "tests/support/screensystems.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace zelk::test;

namespace
{

// SDL picks its video driver from this variable when its video side starts, so it is set before
// the machine is built; the final 1 replaces a value already in the environment.
std::unique_ptr<screen_machine> make_rig(char const *video)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    screen_machine::settings how;
    how.test_monitors = true;
    how.options = [video](emu_options &options)
    {
        options.set_value("video", video, OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("seconds_to_run", 1000, OPTION_PRIORITY_CMDLINE);
    };
    auto rig = std::make_unique<screen_machine>(screen_system::EMPTY, how);
    rig->run_frames(2);
    return rig;
}

// Needs a rig that is still alive and a list with a window in it, since front() does not check for
// an empty one; a window of another type makes the reference cast throw std::bad_cast.
win_window_info &first_window()
{
    return dynamic_cast<win_window_info &>(*osd_window_list().front());
}

void BM_update_none_window(benchmark::State &state)
{
    auto const rig = make_rig("none");
    win_window_info &window = first_window();
    for (auto _ : state)
    {
        window.update();
        benchmark::DoNotOptimize(window.primitives());
    }
}
BENCHMARK(BM_update_none_window);

void BM_update_none_reference(benchmark::State &state)
{
    auto const rig = make_rig("none");
    win_window_info &window = first_window();
    render_target &target = *window.target();
    // Size and aspect are read once, ahead of the loop, so the reference pays only for set_bounds
    // and the list building.
    osd_dim const size = window.get_size();
    float const aspect = window.pixel_aspect();
    for (auto _ : state)
    {
        target.set_bounds(size.width, size.height, aspect);
        benchmark::DoNotOptimize(&target.get_primitives());
    }
}
BENCHMARK(BM_update_none_reference);

constexpr int FRAME_WIDTH = 1280;
constexpr int FRAME_HEIGHT = 960;

void BM_gdi_frame(benchmark::State &state)
{
    auto const rig = make_rig("gdi");
    win_window_info &window = first_window();
    window.set_window_rect({20, 20, FRAME_WIDTH, FRAME_HEIGHT});
    // The list is fetched and handed over once, after the resize, which keeps list building out of
    // the timed loop.
    window.set_primitives(window.renderer().get_primitives());
    for (auto _ : state)
        benchmark::DoNotOptimize(window.renderer().draw(0));
}
BENCHMARK(BM_gdi_frame);

void BM_gdi_frame_reference(benchmark::State &state)
{
    auto const rig = make_rig("gdi");
    win_window_info &window = first_window();
    window.set_window_rect({20, 20, FRAME_WIDTH, FRAME_HEIGHT});
    render_primitive_list &list = *window.renderer().get_primitives();
    // 1280 x 960 is 1,228,800 pixels, or 4,915,200 bytes at four bytes each; widening the first
    // factor makes the whole product a std::size_t.
    std::vector<u32> buffer(std::size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    std::vector<u32> frame(buffer.size());
    using software = software_renderer<u32, 0, 0, 0, 16, 8, 0>;
    for (auto _ : state)
    {
        // The list stays locked only while it is drawn; the copy below reads the plain buffer and
        // needs no lock.
        list.acquire_lock();
        software::draw_primitive_list(list, buffer.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH);
        list.release_lock();
        std::memcpy(frame.data(), buffer.data(), buffer.size() * sizeof(u32));
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_gdi_frame_reference);

} // namespace

// The names must match the BENCHMARK functions exactly, or the pair prints as not measured; 105 ns
// against 100 ns would print 1.050, inside the 1.10 target.
ZELK_BENCH_RATIO("BM_update_none_window", "BM_update_none_reference", 1.10);
ZELK_BENCH_RATIO("BM_gdi_frame", "BM_gdi_frame_reference", 1.20);
