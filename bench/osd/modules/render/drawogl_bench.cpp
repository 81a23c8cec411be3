// The OpenGL renderer's frames in a 1920 x 1080 window, each iteration ending with glFinish,
// the screen's sequence number moved every iteration so that it uploads every frame. Cases:
// - the 320 x 240 RGB32 screen at 1440 x 1080 with the default bilinear filter plus a line of
//   40 UI glyph quads (the "default" UI font through the UI container, as the interface draws
//   text), against the software (gdi) renderer's frame of the same list and a bare program
//   drawing the same quads;
// - the same screen through the GLSL bicubic pass, against a bare program drawing through the
//   same fragment text;
// - a 640 x 480 IND16 screen (palette conversion into the mapped pixel buffer, upload), against
//   a bare program uploading the same pixels, already BGRA, from client memory.
// A bare program has its own window and context with the renderer's pixel format, one 2D
// texture per textured quad, one glTexSubImage2D of the screen per frame, the quads in
// immediate mode, a swap. Its quads are the renderer's list copied (the letterbox clears, the
// screen, the glyphs: bounds, texture coordinates, colours, blend modes, texels), so both draw
// the same pixels. Run under xvfb-run with llvmpipe; the renderer string is printed beside the
// ratios.
#include "bench/support/benchsupport.h"

#include "osd/modules/render/drawogl.h"
#include "osd/modules/opengl/gl_shader_mgr.h"
#include "osd/modules/opengl/gl_win_context.h"
#include "osd/sdl/winwindow.h"

#include "emu/emupal.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/render/rendfont.h"

#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

constexpr int WINDOW_WIDTH = 1920;
constexpr int WINDOW_HEIGHT = 1080;
constexpr int GLYPH_QUADS = 40;
// Forty printable characters, none a space (a space's glyph has no texels).
constexpr char GLYPH_TEXT[] = "Zelk:UI-glyphs/0123456789+ABCDEFGHIJKLMN";
static_assert(sizeof(GLYPH_TEXT) - 1 == GLYPH_QUADS);

enum class scene
{
    PICTURE,      // CV1000: 320 x 240 RGB32
    PICTURE_TEXT, // the same plus the line of UI glyphs
    IND16_640X480 // a 640 x 480 palettized screen
};

win_window_info &first_window()
{
    return dynamic_cast<win_window_info &>(*osd_window_list().front());
}

// A started machine with one 1920 x 1080 window, and with PICTURE_TEXT the UI font.
struct rig
{
    std::unique_ptr<screen_machine> machine;
    std::unique_ptr<render_font> font;

    rig() = default;
    rig(rig &&) = default;
    ~rig()
    {
        font.reset();
        machine.reset();
    }
};

rig make_rig(scene what, char const *video, bool glsl_bicubic = false)
{
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    screen_machine::settings how;
    how.options = [video, glsl_bicubic](emu_options &options)
    {
        options.set_value("video", video, OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("seconds_to_run", 1000, OPTION_PRIORITY_CMDLINE);
        if (glsl_bicubic)
        {
            options.set_value("gl_glsl", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("gl_glsl_filter", 2, OPTION_PRIORITY_CMDLINE);
        }
    };
    screen_system system = screen_system::CV1000;
    if (what == scene::IND16_640X480)
    {
        system = screen_system::IND16;
        how.configure = [](machine_config &config, device_t &)
        {
            auto &screen = dynamic_cast<screen_device &>(*config.device("screen"));
            screen.set_size(640, 480).set_visarea(0, 639, 0, 479);
        };
    }
    rig result;
    result.machine = std::make_unique<screen_machine>(system, how);
    first_window().set_window_rect({0, 0, WINDOW_WIDTH, WINDOW_HEIGHT});
    if (what == scene::IND16_640X480)
    {
        // A picture of every pen, so that the conversion reads a real palette.
        palette_device &palette = result.machine->rig().device<palette_device>("palette");
        for (int pen = 0; pen < 256; ++pen)
            palette.set_pen_color(pen, rgb_t(u8(pen), u8(255 - pen), u8(pen * 7)));
    }
    result.machine->run_frames(2);
    // The window layer fits the window to the picture's aspect while frames run; the cases
    // draw into the full 1920 x 1080 window, the picture centred in it.
    win_window_info &window = first_window();
    window.set_window_rect({0, 0, WINDOW_WIDTH, WINDOW_HEIGHT});
    for (int tries = 0; tries < 200 && window.get_size() != osd_dim{WINDOW_WIDTH, WINDOW_HEIGHT}; ++tries)
    {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    if (what == scene::PICTURE_TEXT)
    {
        // As the interface draws a line of text: the UI font at its line height, left to right.
        render_manager &render = result.machine->render();
        result.font = render.font_alloc("default");
        render_container &ui = render.ui_container();
        float const height = 1.0f / 25.0f;
        float const aspect = render.ui_aspect(&ui);
        float x = 0.2f;
        for (char const ch : std::string(GLYPH_TEXT))
        {
            ui.add_char(x, 0.9f, height, aspect, rgb_t(0xff, 0xff, 0xff, 0xff), *result.font, char32_t(ch));
            x += result.font->char_width(height, aspect, char32_t(ch));
        }
    }
    return result;
}

// The window's list for the current frame, checked to be drawn at the full window size and to
// hold the scene's quads.
render_primitive_list *prepared_list(benchmark::State &state, scene what)
{
    win_window_info &window = first_window();
    if (window.get_size() != osd_dim{WINDOW_WIDTH, WINDOW_HEIGHT})
    {
        state.SkipWithError("the window did not take its 1920 x 1080 size");
        return nullptr;
    }
    render_primitive_list *const list = window.renderer().get_primitives();
    if (!list)
    {
        state.SkipWithError("no primitive list");
        return nullptr;
    }
    int screens = 0, glyphs = 0;
    for (render_primitive const *prim = list->first(); prim; prim = prim->next())
        if (prim->type == render_primitive::QUAD && prim->texture.base)
            ++((prim->flags & PRIMFLAG_SCREENTEX) ? screens : glyphs);
    if (screens != 1 || glyphs != (what == scene::PICTURE_TEXT ? GLYPH_QUADS : 0))
    {
        state.SkipWithError(("unexpected list: " + std::to_string(screens) + " screen quads, " +
                             std::to_string(glyphs) + " other textured quads")
                                .c_str());
        return nullptr;
    }
    window.set_primitives(list);
    return list;
}

// Moves the screen textures' sequence numbers, as a changing screen does.
void touch_screens(render_primitive_list &list)
{
    for (render_primitive *prim = list.first(); prim; prim = prim->next())
        if (prim->flags & PRIMFLAG_SCREENTEX)
            ++prim->texture.seqid;
}

// The window's draw of the prepared list, after checking that the screen texture is of the kind
// the case means to time (surface, pixel buffer or shader).
void renderer_frames(benchmark::State &state, scene what, char const *video, bool glsl_bicubic = false)
{
    rig const machine = make_rig(what, video, glsl_bicubic);
    win_window_info &window = first_window();
    render_primitive_list *const list = prepared_list(state, what);
    if (!list)
        return;
    auto *const ogl = dynamic_cast<renderer_ogl *>(&window.renderer());
    // Past the clearing frames that follow a size change.
    for (int warm = 0; warm < 4; ++warm)
    {
        touch_screens(*list);
        window.renderer().draw(0);
    }
    if (ogl)
    {
        glFinish();
        int const expected = glsl_bicubic                   ? TEXTURE_TYPE_SHADER
                             : what == scene::IND16_640X480 ? TEXTURE_TYPE_DYNAMIC
                                                            : TEXTURE_TYPE_SURFACE;
        for (render_primitive const *prim = list->first(); prim; prim = prim->next())
            if (prim->flags & PRIMFLAG_SCREENTEX)
                if (ogl_texture_info const *const texture = ogl->texture_find(*prim);
                    !texture || texture->kind != expected)
                {
                    state.SkipWithError("the screen texture is not of the kind this case times");
                    return;
                }
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        touch_screens(*list);
        state.ResumeTiming();
        window.renderer().draw(0);
        if (ogl)
            glFinish();
    }
}

void BM_opengl_frame(benchmark::State &state)
{
    renderer_frames(state, scene::PICTURE_TEXT, "opengl");
}
BENCHMARK(BM_opengl_frame)->Unit(benchmark::kMillisecond);

void BM_gdi_frame(benchmark::State &state)
{
    renderer_frames(state, scene::PICTURE_TEXT, "gdi");
}
BENCHMARK(BM_gdi_frame)->Unit(benchmark::kMillisecond);

void BM_opengl_bicubic_frame(benchmark::State &state)
{
    renderer_frames(state, scene::PICTURE, "opengl", true);
}
BENCHMARK(BM_opengl_bicubic_frame)->Unit(benchmark::kMillisecond);

void BM_opengl_ind16_frame(benchmark::State &state)
{
    renderer_frames(state, scene::IND16_640X480, "opengl");
}
BENCHMARK(BM_opengl_ind16_frame)->Unit(benchmark::kMillisecond);

// What a bare program needs of a list's quad, copied out of it.
struct bare_quad
{
    render_bounds bounds;
    render_quad_texuv uv;
    float r, g, b, a;
    bool blend = false;
    bool screen = false;
    bool opaque = false;               // RGB32: the renderer stores it as GL_RGB8
    int width = 0, height = 0;         // 0: untextured
    std::vector<std::uint32_t> texels; // BGRA, tightly packed
    GLuint texture = 0;
};

// Every quad of the list in order: the letterbox clears, the screen, the glyphs.
using bare_scene = std::vector<bare_quad>;

bare_quad copy_quad(render_primitive const &prim)
{
    render_texinfo const &info = prim.texture;
    bare_quad quad{prim.bounds,
                   prim.texcoords,
                   prim.color.r,
                   prim.color.g,
                   prim.color.b,
                   prim.color.a,
                   PRIMFLAG_GET_BLENDMODE(prim.flags) != BLENDMODE_NONE,
                   (prim.flags & PRIMFLAG_SCREENTEX) != 0,
                   PRIMFLAG_GET_TEXFORMAT(prim.flags) == TEXFORMAT_RGB32,
                   info.base ? int(info.width) : 0,
                   info.base ? int(info.height) : 0,
                   {},
                   0};
    quad.texels.resize(std::size_t(quad.width) * quad.height);
    for (int y = 0; y < quad.height; ++y)
        for (int x = 0; x < quad.width; ++x)
        {
            std::size_t const at = std::size_t(y) * info.rowpixels + x;
            std::uint32_t pixel;
            if (PRIMFLAG_GET_TEXFORMAT(prim.flags) == TEXFORMAT_PALETTE16)
            {
                u16 const index = static_cast<u16 const *>(info.base)[at];
                pixel = 0xff000000u | (index < info.palette_length ? u32(info.palette[index]) : 0u);
            }
            else
                pixel = static_cast<u32 const *>(info.base)[at];
            quad.texels[std::size_t(y) * quad.width + x] = pixel;
        }
    return quad;
}

// The scene the renderer cases draw, taken from a software-renderer machine's list.
bool capture_scene(benchmark::State &state, scene what, bare_scene &result)
{
    rig const machine = make_rig(what, "gdi");
    render_primitive_list *const list = prepared_list(state, what);
    if (!list)
        return false;
    for (render_primitive const *prim = list->first(); prim; prim = prim->next())
        if (prim->type == render_primitive::QUAD)
            result.push_back(copy_quad(*prim));
    return true;
}

// A window and legacy context of its own, projected as the renderer projects.
class bare_program
{
public:
    bare_program()
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        // the pixel format the renderer asks for
        gl_set_context_attributes();
        m_window = SDL_CreateWindow("bare", 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_OPENGL);
        m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
        if (!m_context)
        {
            m_error = SDL_GetError();
            return;
        }
        SDL_GL_SetSwapInterval(0);
        glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WINDOW_WIDTH, WINDOW_HEIGHT, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~bare_program()
    {
        if (!m_textures.empty())
            glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bare_program(bare_program const &) = delete;
    bare_program &operator=(bare_program const &) = delete;

    // The error text, empty when the context stands.
    std::string const &error() const noexcept { return m_error; }

    template <typename T> T function(char const *name) const
    {
        return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    }

    // A 2D texture of the quad's size holding its texels: linear for the screen unless told
    // otherwise, nearest for the rest, as the renderer filters them.
    void make_textures(bare_scene &quads, GLint screen_filter)
    {
        for (bare_quad &quad : quads)
        {
            if (!quad.width)
                continue;
            glGenTextures(1, &quad.texture);
            m_textures.push_back(quad.texture);
            glBindTexture(GL_TEXTURE_2D, quad.texture);
            GLint const internal = quad.opaque ? GL_RGB8 : GL_RGBA8;
            glTexImage2D(GL_TEXTURE_2D, 0, internal, quad.width, quad.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         quad.texels.data());
            GLint const filter = quad.screen ? screen_filter : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    // One frame of the scene: the screen's texels uploaded from client memory, each quad in
    // its blend mode and colour, the screen through `use_screen` when given.
    template <typename UseProgram> void draw(bare_scene const &quads, UseProgram &&use_screen) const
    {
        for (bare_quad const &quad : quads)
        {
            if (quad.blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            if (quad.texture)
            {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, quad.texture);
            }
            else
                glDisable(GL_TEXTURE_2D);
            if (quad.screen)
            {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, quad.width, quad.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                                quad.texels.data());
                use_screen(true);
            }
            glColor4f(quad.r, quad.g, quad.b, quad.a);
            glBegin(GL_QUADS);
            glTexCoord2f(quad.uv.tl.u, quad.uv.tl.v);
            glVertex2f(quad.bounds.x0, quad.bounds.y0);
            glTexCoord2f(quad.uv.tr.u, quad.uv.tr.v);
            glVertex2f(quad.bounds.x1, quad.bounds.y0);
            glTexCoord2f(quad.uv.br.u, quad.uv.br.v);
            glVertex2f(quad.bounds.x1, quad.bounds.y1);
            glTexCoord2f(quad.uv.bl.u, quad.uv.bl.v);
            glVertex2f(quad.bounds.x0, quad.bounds.y1);
            glEnd();
            if (quad.screen)
                use_screen(false);
        }
    }

    void finish_frame() const
    {
        SDL_GL_SwapWindow(m_window);
        glFinish();
    }

private:
    SDL_Window *m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    std::vector<GLuint> m_textures;
    std::string m_error;
};

void bare_frames(benchmark::State &state, scene what)
{
    bare_scene quads;
    if (!capture_scene(state, what, quads))
        return;
    bare_program bare;
    if (!bare.error().empty())
    {
        state.SkipWithError(bare.error().c_str());
        return;
    }
    bare.make_textures(quads, GL_LINEAR);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state)
    {
        bare.draw(quads, [](bool) {});
        bare.finish_frame();
    }
}

void BM_bare_gl_frame(benchmark::State &state)
{
    bare_frames(state, scene::PICTURE_TEXT);
}
BENCHMARK(BM_bare_gl_frame)->Unit(benchmark::kMillisecond);

void BM_bare_gl_bgra_640x480_frame(benchmark::State &state)
{
    bare_frames(state, scene::IND16_640X480);
}
BENCHMARK(BM_bare_gl_bgra_640x480_frame)->Unit(benchmark::kMillisecond);

// The picture through the renderer's bicubic fragment text and general vertex shader, with the
// uniforms the renderer gives it.
void BM_bare_gl_bicubic_frame(benchmark::State &state)
{
    bare_scene quads;
    if (!capture_scene(state, scene::PICTURE, quads))
        return;
    bare_program bare;
    if (!bare.error().empty())
    {
        state.SkipWithError(bare.error().c_str());
        return;
    }
    auto const create_shader = bare.function<PFNGLCREATESHADERPROC>("glCreateShader");
    auto const shader_source = bare.function<PFNGLSHADERSOURCEPROC>("glShaderSource");
    auto const compile_shader = bare.function<PFNGLCOMPILESHADERPROC>("glCompileShader");
    auto const get_shader = bare.function<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    auto const create_program = bare.function<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    auto const attach_shader = bare.function<PFNGLATTACHSHADERPROC>("glAttachShader");
    auto const link_program = bare.function<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    auto const get_program = bare.function<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto const use_program = bare.function<PFNGLUSEPROGRAMPROC>("glUseProgram");
    auto const uniform_location = bare.function<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    auto const uniform1i = bare.function<PFNGLUNIFORM1IPROC>("glUniform1i");
    auto const uniform2f = bare.function<PFNGLUNIFORM2FPROC>("glUniform2f");
    auto const uniform4f = bare.function<PFNGLUNIFORM4FPROC>("glUniform4f");
    auto const delete_shader = bare.function<PFNGLDELETESHADERPROC>("glDeleteShader");
    auto const delete_program = bare.function<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    if (!create_shader || !shader_source || !compile_shader || !get_shader || !create_program || !attach_shader ||
        !link_program || !get_program || !use_program || !uniform_location || !uniform1i || !uniform2f || !uniform4f ||
        !delete_shader || !delete_program)
    {
        state.SkipWithError("GL 2.0 shader entry points missing");
        return;
    }
    GLuint const program = create_program();
    GLint built = 1;
    for (auto const &[stage, text] : {std::pair{GLenum(GL_VERTEX_SHADER), glsl_general_vsh_src},
                                      std::pair{GLenum(GL_FRAGMENT_SHADER), glsl_zelkbm_fsh_sources[2]}})
    {
        GLuint const shader = create_shader(stage);
        shader_source(shader, 1, &text, nullptr);
        compile_shader(shader);
        GLint compiled = 0;
        get_shader(shader, GL_COMPILE_STATUS, &compiled);
        built &= compiled;
        attach_shader(program, shader);
        delete_shader(shader);
    }
    link_program(program);
    GLint linked = 0;
    get_program(program, GL_LINK_STATUS, &linked);
    if (!built || !linked)
    {
        delete_program(program);
        state.SkipWithError("the bicubic shader did not build");
        return;
    }
    // With GLSL the renderer turns the fixed filter off: the shader samples texel centres.
    bare.make_textures(quads, GL_NEAREST);
    use_program(program);
    uniform1i(uniform_location(program, "color_texture"), 0);
    for (bare_quad const &quad : quads)
        if (quad.screen)
            uniform2f(uniform_location(program, "color_texture_pow2_sz"), float(quad.width), float(quad.height));
    uniform4f(uniform_location(program, "vid_attributes"), 1.0f, 1.0f, 1.0f, 0.0f);
    use_program(0);
    for (auto _ : state)
    {
        bare.draw(quads, [&](bool screen) { use_program(screen ? program : 0); });
        bare.finish_frame();
    }
    delete_program(program);
}
BENCHMARK(BM_bare_gl_bicubic_frame)->Unit(benchmark::kMillisecond);

// The judge of the run's driver, printed once.
int const s_renderer_line = []
{
    std::fputs(run_command("glxinfo -B | grep 'renderer string'").out.c_str(), stdout);
    return 0;
}();

} // namespace

ZELK_BENCH_RATIO("BM_opengl_frame", "BM_gdi_frame", 1.0);
ZELK_BENCH_RATIO("BM_opengl_frame", "BM_bare_gl_frame", 1.1);
ZELK_BENCH_RATIO("BM_opengl_bicubic_frame", "BM_bare_gl_bicubic_frame", 1.15);
ZELK_BENCH_RATIO("BM_opengl_ind16_frame", "BM_bare_gl_bgra_640x480_frame", 1.5);
