// The bgfx renderer's frames in a 1280 x 960 window against the OpenGL renderer drawing the same
// list in the same run, each iteration a draw ending with glFinish:
// - 5,000 user-interface quads of 50 small textures (atlas candidates) and 2,000 lines, batched
//   from the atlas against the OpenGL renderer's quads and lines one at a time;
// - a 320 x 240 RGB32 screen filling the window through the "scanlines" chain, against the
//   OpenGL renderer's GLSL bilinear filter of the same screen; the screen's sequence number
//   moves every frame, so both upload it every frame.
// Run under xvfb-run with llvmpipe.
#include "bench/support/benchsupport.h"

#include "osd/modules/render/drawbgfx.h"
#include "osd/modules/render/drawogl.h"
#include "osd/sdl/winwindow.h"

#include "emu/render/render.h"
#include "emu/render/renderprim.h"

#include "tests/support/screensystems.h"

#include <SDL.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Four times the 320 x 240 screen in each direction. The window is resized to this, and the frame
// cases refuse to run at another size.
constexpr int FRAME_WIDTH = 1280;
constexpr int FRAME_HEIGHT = 960;
constexpr int UI_QUADS = 5000;
constexpr int UI_TEXTURES = 50;
constexpr int UI_LINES = 2000;

// Valid only while a machine from start() is alive, since front() needs a non-empty list. The
// reference cast throws if the window is of another type.
win_window_info &window()
{
    return dynamic_cast<win_window_info &>(*osd_window_list().front());
}

// A started machine with one 1280 x 960 window drawn by the given video mode.
std::unique_ptr<screen_machine> start(char const *video, bool glsl_filter)
{
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    screen_machine::settings how;
    how.options = [video, glsl_filter](emu_options &options)
    {
        options.set_value("video", video, OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("seconds_to_run", 1000, OPTION_PRIORITY_CMDLINE);
        options.set_value("bgfx_path", ZELK_BGFX_BUILT, OPTION_PRIORITY_CMDLINE);
        options.set_value("bgfx_screen_chains", "scanlines", OPTION_PRIORITY_CMDLINE);
        // Set just for the GLSL reference; the other three cases pass false and leave these
        // options at their defaults.
        if (glsl_filter)
        {
            options.set_value("gl_glsl", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("gl_glsl_filter", 1, OPTION_PRIORITY_CMDLINE);
        }
    };
    auto machine = std::make_unique<screen_machine>(screen_system::EMPTY, how);
    machine->run_frames(2);
    window().set_window_rect({0, 0, FRAME_WIDTH, FRAME_HEIGHT});
    // The window system applies a resize asynchronously, so events are pumped until the size
    // arrives, for 200 tries of 5 ms, about a second. Running out of tries is not reported here:
    // frames() checks the size again and skips the case.
    for (int tries = 0; tries < 200 && window().get_size() != osd_dim{FRAME_WIDTH, FRAME_HEIGHT}; ++tries)
    {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    return machine;
}

// The quad stores the pixel pointer without copying, so the caller must keep the pixels alive and
// in place as long as the list is drawn. The returned pointer belongs to the list and ends with
// release_all().
render_primitive *add_quad(render_primitive_list &list, float x, float y, float width, float height,
                           std::uint32_t flags, void const *base, std::uint32_t texture_width,
                           std::uint32_t texture_height, std::uint64_t id)
{
    render_primitive *const prim = list.alloc(render_primitive::QUAD);
    prim->bounds = {x, y, x + width, y + height};
    prim->full_bounds = prim->bounds;
    prim->color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim->flags = flags;
    prim->texture.base = const_cast<void *>(base);
    prim->texture.width = texture_width;
    prim->texture.height = texture_height;
    // Rows are tightly packed, so the row length equals the width.
    prim->texture.rowpixels = texture_width;
    prim->texture.seqid = 1;
    prim->texture.unique_id = id;
    // Corners in the order top left, top right, bottom left, bottom right, covering the whole
    // texture once.
    prim->texcoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    list.append_or_return(prim, false);
    return prim;
}

// The quads point into the texture vectors, which are filled first and not resized afterwards.
struct ui_scene
{
    std::vector<std::vector<std::uint32_t>> textures;
    render_primitive_list list;

    ui_scene() : textures(UI_TEXTURES)
    {
        // One opaque colour per texture. The factor adds 5, 3 and 1 to the three colour bytes per
        // step, so texture 49 is 0xfff59331; no byte overflows into the next up to index 51.
        for (int t = 0; t < UI_TEXTURES; ++t)
            textures[t].assign(16 * 16, 0xff000000u | std::uint32_t(t * 0x050301));
        // The modulus leaves room for the 16-pixel side, so every quad lies inside the window:
        // quad 100 is at x = 3700 % 1264 = 1172 and y = 5300 % 944 = 580. Neighbours in the list
        // use different textures, and each texture with its id, 1 to 50, serves 100 quads.
        for (int i = 0; i < UI_QUADS; ++i)
            add_quad(list, float(i * 37 % (FRAME_WIDTH - 16)), float(i * 53 % (FRAME_HEIGHT - 16)), 16.0f, 16.0f,
                     PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA) | PRIMFLAG_PACKABLE,
                     textures[i % UI_TEXTURES].data(), 16, 16, std::uint64_t(i % UI_TEXTURES + 1));
        // Lines follow all the quads, so the list has one run of each kind. A line starts inside
        // the window but may run up to 40 pixels past the right edge and 25 past the bottom.
        for (int i = 0; i < UI_LINES; ++i)
        {
            render_primitive *const prim = list.alloc(render_primitive::LINE);
            float const x = float(i * 29 % FRAME_WIDTH), y = float(i * 31 % FRAME_HEIGHT);
            prim->bounds = {x, y, x + 40.0f, y + 25.0f};
            prim->full_bounds = prim->bounds;
            prim->color = {0.5f, 1.0f, 0.5f, 1.0f};
            prim->width = 1.0f;
            prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
            list.append_or_return(prim, false);
        }
    }
    ~ui_scene() { list.release_all(); }
};

struct screen_scene
{
    std::vector<std::uint32_t> texels;
    render_primitive_list list;
    render_primitive *screen;

    screen_scene() : texels(320 * 240)
    {
        // Scatters the index into varied colours: texel 1 is 0x9e3779b1 shifted right by 8, giving
        // 0xff9e3779 once the alpha is forced to opaque.
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xff000000u | std::uint32_t(i * 2654435761u >> 8);
        // Kept so that frames() can raise the sequence number; the list still owns it.
        screen = add_quad(list, 0.0f, 0.0f, float(FRAME_WIDTH), float(FRAME_HEIGHT),
                          PRIMFLAG_SCREENTEX | PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_NONE),
                          texels.data(), 320, 240, 1000);
    }
    ~screen_scene() { list.release_all(); }
};

// Draws the list as the window's own, first a few frames past the size change, then timed.
void frames(benchmark::State &state, render_primitive_list &list, render_primitive *screen, bool bgfx)
{
    if (window().get_size() != osd_dim{FRAME_WIDTH, FRAME_HEIGHT})
    {
        state.SkipWithError("the window did not take its 1280 x 960 size");
        return;
    }
    // Works both ways: it stops a bgfx case drawn by another renderer, and a reference case drawn
    // by bgfx.
    if (bgfx != (dynamic_cast<renderer_bgfx *>(&window().renderer()) != nullptr))
    {
        state.SkipWithError("the window is not drawn by the renderer this case times");
        return;
    }
    // The scene is destroyed before the machine, so the window must get its own list back on each
    // way out from here; otherwise it would keep a pointer to a dead list.
    render_primitive_list *const previous = window().primitives();
    window().set_primitives(&list);
    for (int warm = 0; warm < 4; ++warm)
    {
        if (screen)
            ++screen->texture.seqid;
        window().renderer().draw(0);
    }
    // Finishes the warm-up drawing so that none of it is charged to the first timed frame.
    glFinish();
    // Done after the warm-up because the lookup finds a texture that drawing has already created.
    // A missing texture fails like one of the wrong kind; the user-interface scenes pass no screen
    // and skip this.
    if (auto *const ogl = dynamic_cast<renderer_ogl *>(&window().renderer()); ogl && screen)
        if (ogl_texture_info const *const texture = ogl->texture_find(*screen);
            !texture || texture->kind != TEXTURE_TYPE_SHADER)
        {
            state.SkipWithError("the OpenGL renderer does not draw the screen through its GLSL filter");
            window().set_primitives(previous);
            return;
        }
    for (auto _ : state)
    {
        if (screen)
            ++screen->texture.seqid;
        window().renderer().draw(0);
        // Waits until the frame is really drawn; without it the loop could time little more than
        // the queuing of commands.
        glFinish();
    }
    window().set_primitives(previous);
}

void BM_bgfx_ui_frame(benchmark::State &state)
{
    // Declared before the scene so that it outlives it; the window used by frames() belongs to
    // this machine.
    auto const machine = start("bgfx", false);
    ui_scene scene;
    frames(state, scene.list, nullptr, true);
}
BENCHMARK(BM_bgfx_ui_frame)->Unit(benchmark::kMillisecond);

void BM_reference_opengl_ui_frame(benchmark::State &state)
{
    auto const machine = start("opengl", false);
    ui_scene scene;
    frames(state, scene.list, nullptr, false);
}
BENCHMARK(BM_reference_opengl_ui_frame)->Unit(benchmark::kMillisecond);

void BM_bgfx_scanlines_frame(benchmark::State &state)
{
    auto const machine = start("bgfx", false);
    screen_scene scene;
    frames(state, scene.list, scene.screen, true);
}
BENCHMARK(BM_bgfx_scanlines_frame)->Unit(benchmark::kMillisecond);

void BM_reference_opengl_glsl_frame(benchmark::State &state)
{
    auto const machine = start("opengl", true);
    screen_scene scene;
    frames(state, scene.list, scene.screen, false);
}
BENCHMARK(BM_reference_opengl_glsl_frame)->Unit(benchmark::kMillisecond);

} // namespace

// Each pair draws the same scene type through the same frames() loop, so the two differ in the
// renderer and its options alone.
ZELK_BENCH_RATIO("BM_bgfx_ui_frame", "BM_reference_opengl_ui_frame", 0.8);
ZELK_BENCH_RATIO("BM_bgfx_scanlines_frame", "BM_reference_opengl_glsl_frame", 1.2);
