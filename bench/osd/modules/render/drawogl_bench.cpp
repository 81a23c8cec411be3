// The OpenGL renderer's frame in a 1920 x 1080 window: the 320 x 240 RGB32 screen at
// 1440 x 1080 with the default bilinear filter, its sequence number moved every iteration so
// that it uploads every frame, each iteration ending with glFinish. References in the same run:
// the software (gdi) renderer's frame of the same list, and a bare program (its own window and
// context, one texture updated by glTexSubImage2D, one quad, a swap). Run under xvfb-run with
// llvmpipe; the renderer string is printed beside the ratios.
#include "benchsupport.h"

#include "drawogl.h"
#include "winwindow.h"

#include "render.h"
#include "renderprim.h"

#include "screensystems.h"
#include "testsupport.h"

#include <SDL.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zelk::test;

namespace {

constexpr int WINDOW_WIDTH = 1920;
constexpr int WINDOW_HEIGHT = 1080;

std::unique_ptr<screen_machine> make_rig(char const *video)
{
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    screen_machine::settings how;
    how.options = [video](emu_options &options)
    {
        options.set_value("video", video, OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("seconds_to_run", 1000, OPTION_PRIORITY_CMDLINE);
    };
    auto rig = std::make_unique<screen_machine>(screen_system::CV1000, how);
    auto &window = dynamic_cast<win_window_info &>(*osd_window_list().front());
    window.set_window_rect({0, 0, WINDOW_WIDTH, WINDOW_HEIGHT});
    rig->run_frames(2);
    return rig;
}

win_window_info &first_window()
{
    return dynamic_cast<win_window_info &>(*osd_window_list().front());
}

// Moves the screen textures' sequence numbers, as a changing screen does.
void touch_screens(render_primitive_list &list)
{
    for (render_primitive *prim = list.first(); prim; prim = prim->next())
        if (prim->flags & PRIMFLAG_SCREENTEX)
            ++prim->texture.seqid;
}

void renderer_frames(benchmark::State &state, char const *video)
{
    auto const rig = make_rig(video);
    win_window_info &window = first_window();
    render_primitive_list *const list = window.renderer().get_primitives();
    window.set_primitives(list);
    window.renderer().draw(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        touch_screens(*list);
        state.ResumeTiming();
        window.renderer().draw(0);
        if (auto *const ogl = dynamic_cast<renderer_ogl *>(&window.renderer()))
            glFinish();
    }
}

void BM_opengl_frame(benchmark::State &state)
{
    renderer_frames(state, "opengl");
}
BENCHMARK(BM_opengl_frame)->Unit(benchmark::kMillisecond);

void BM_gdi_frame(benchmark::State &state)
{
    renderer_frames(state, "gdi");
}
BENCHMARK(BM_gdi_frame)->Unit(benchmark::kMillisecond);

// The same picture the plain way: one texture, one quad at 1440 x 1080, bilinear.
void BM_bare_gl_frame(benchmark::State &state)
{
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *const window = SDL_CreateWindow("bare", 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_OPENGL);
    SDL_GLContext const context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_GL_SetSwapInterval(0);
    std::vector<std::uint32_t> pixels(320 * 240, 0xff336699u);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 320, 240, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WINDOW_WIDTH, WINDOW_HEIGHT, 0, 0, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (auto _ : state)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 240, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(240, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1680, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1680, 1080);
        glTexCoord2f(0, 1);
        glVertex2f(240, 1080);
        glEnd();
        SDL_GL_SwapWindow(window);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_bare_gl_frame)->Unit(benchmark::kMillisecond);

// The judge of the run's driver, printed once.
int const s_renderer_line = [] {
    std::fputs(run_command("glxinfo -B | grep 'renderer string'").out.c_str(), stdout);
    return 0;
}();

} // namespace

ZELK_BENCH_RATIO("BM_opengl_frame", "BM_gdi_frame", 1.0);
ZELK_BENCH_RATIO("BM_opengl_frame", "BM_bare_gl_frame", 1.1);
