// The OpenGL renderer of real windows on a private X server with Mesa's llvmpipe: the texture
// cache's slots, overflow and full-table rule, the id that keeps two textures over one buffer
// apart, and shader sets that belong to one window's context.
#include "osd/modules/render/drawogl.h"
#include "osd/modules/opengl/gl_shader_tool.h"
#include "osd/modules/render/imguibgfx.h"
#include "osd/modules/opengl/gl_win_context.h"
#include "osd/sdl/winwindow.h"

#include "emu/render/render.h"
#include "emu/render/renderprim.h"

#include "llvmpipetest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zelk::test;

namespace
{

class OpenGlRenderer : public LlvmpipeTest
{
protected:
    void TearDown() override
    {
        m_rig.reset();
        LlvmpipeTest::TearDown();
    }

    void start(screen_system which, std::function<void(emu_options &)> extra = {}, int screens = 1)
    {
        screen_machine::settings how;
        how.options = [extra, screens](emu_options &options)
        {
            options.set_value("video", "opengl", OPTION_PRIORITY_CMDLINE);
            options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
            options.set_value("numscreens", screens, OPTION_PRIORITY_CMDLINE);
            if (extra)
                extra(options);
        };
        m_rig = std::make_unique<screen_machine>(which, how);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    }

    win_window_info &window(int index = 0)
    {
        auto it = osd_window_list().begin();
        std::advance(it, index);
        return dynamic_cast<win_window_info &>(**it);
    }
    renderer_ogl &renderer(int index = 0) { return dynamic_cast<renderer_ogl &>(window(index).renderer()); }

    // Draws the list as the window's current one.
    void draw(render_primitive_list &list, int index = 0)
    {
        render_primitive_list *const previous = window(index).primitives();
        window(index).set_primitives(&list);
        renderer(index).draw(0);
        window(index).set_primitives(previous);
    }

    int records(int index = 0)
    {
        int count = 0;
        for (int slot = 0; slot < renderer_ogl::TABLE_SIZE; ++slot)
            count += renderer(index).table_entry(slot) != nullptr;
        return count;
    }

    std::unique_ptr<screen_machine> m_rig;
};

render_primitive *add_quad(render_primitive_list &list, void *base, std::uint32_t width, std::uint64_t id,
                           std::uint32_t seqid = 1)
{
    render_primitive *const prim = list.alloc(render_primitive::QUAD);
    prim->bounds = {0.0f, 0.0f, 16.0f, 16.0f};
    prim->color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim->flags = PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
    prim->texture.base = base;
    prim->texture.width = width;
    prim->texture.height = 1;
    prim->texture.rowpixels = width;
    prim->texture.seqid = seqid;
    prim->texture.unique_id = id;
    prim->texcoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    list.append_or_return(prim, false);
    return prim;
}

// 256-byte aligned texels, so that neighbours differ only in their low 8 address bits.
struct aligned_texels
{
    explicit aligned_texels(std::size_t count) : storage(count + 64, 0xff00ff00u)
    {
        auto const address = reinterpret_cast<std::uintptr_t>(storage.data());
        first = storage.data() + ((256 - address % 256) % 256) / 4;
    }
    std::vector<std::uint32_t> storage;
    std::uint32_t *first;
};

TEST_F(OpenGlRenderer, NeighboursShareASlotAndTheSecondIsFoundInTheOverflow)
{
    start(screen_system::EMPTY);
    m_rig->run_frames(2);
    aligned_texels texels(64);
    render_primitive_list list;
    render_primitive *const first = add_quad(list, texels.first, 4, 1);
    render_primitive *const second = add_quad(list, texels.first + 16, 4, 2);
    // An untextured quad is looked up like any other and makes nothing.
    render_primitive *const plain = list.alloc(render_primitive::QUAD);
    plain->bounds = {0.0f, 0.0f, 8.0f, 8.0f};
    list.append_or_return(plain, false);
    int const before = records();
    draw(list);
    std::uintptr_t const slot = ogl_texture_compute_hash(first->texture, first->flags);
    ASSERT_EQ(slot, ogl_texture_compute_hash(second->texture, second->flags));
    EXPECT_EQ(renderer().texture_find(*first), renderer().table_entry(int(slot)));
    ogl_texture_info const *const overflow = renderer().texture_find(*second);
    ASSERT_NE(overflow, nullptr);
    bool in_overflow = false;
    for (int at = renderer_ogl::HASH_SIZE; at < renderer_ogl::TABLE_SIZE; ++at)
        in_overflow = in_overflow || renderer().table_entry(at) == overflow;
    EXPECT_TRUE(in_overflow);
    EXPECT_EQ(renderer().texture_find(*plain), nullptr);
    EXPECT_EQ(records(), before + 2);
    list.release_all();
}

TEST_F(OpenGlRenderer, AFullTableDropsEverythingAndTheNextFrameIsComplete)
{
    start(screen_system::EMPTY);
    m_rig->run_frames(2);
    output_capture output;
    // One address, 1100 widths: one hashed slot, then the whole overflow, then no room.
    aligned_texels texels(1100);
    render_primitive_list crowded;
    for (std::uint32_t width = 1; width <= 1100; ++width)
        add_quad(crowded, texels.first, width, width);
    draw(crowded);
    EXPECT_NE(output.verbose().find("OpenGL: texture cache full, all textures dropped\n"), std::string::npos);
    EXPECT_TRUE(renderer().has_flags(osd_renderer::FI_CHANGED));
    crowded.release_all();

    render_primitive_list small;
    render_primitive *const a = add_quad(small, texels.first, 3, 1);
    render_primitive *const b = add_quad(small, texels.first + 64, 3, 2);
    draw(small);
    EXPECT_FALSE(renderer().has_flags(osd_renderer::FI_CHANGED));
    EXPECT_EQ(records(), 2);
    EXPECT_NE(renderer().texture_find(*a), nullptr);
    EXPECT_NE(renderer().texture_find(*b), nullptr);
    small.release_all();
}

TEST_F(OpenGlRenderer, ATextureMadeOverAFreedOnesBufferShowsItsOwnPicture)
{
    start(screen_system::EMPTY);
    m_rig->run_frames(2);
    aligned_texels texels(4);
    std::fill_n(texels.first, 4, 0xffff0000u);
    render_primitive_list list;
    add_quad(list, texels.first, 4, 7, 5);
    draw(list);
    list.release_all();

    // The same buffer, size and sequence number under a new id, with new texels.
    std::fill_n(texels.first, 4, 0xff00ff00u);
    render_primitive *const second = add_quad(list, texels.first, 4, 8, 5);
    draw(list);
    ogl_texture_info const *const record = renderer().texture_find(*second);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->texinfo.unique_id, 8u);
    renderer().context()->MakeCurrent();
    glBindTexture(record->gl_target, record->texture_name);
    std::vector<std::uint32_t> read(4);
    glGetTexImage(record->gl_target, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read.data());
    EXPECT_EQ(read, std::vector<std::uint32_t>(4, 0xff00ff00u));
    list.release_all();
}

// A context SDL cannot make: its reason, printed by create, which fails.
TEST_F(OpenGlRenderer, CreatePrintsTheContextErrorAndFails)
{
    start(screen_system::EMPTY);
    SDL_Window *const plain = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    renderer_ogl::context_maker const previous =
        renderer_ogl::set_context_maker([plain](SDL_Window *) { return std::make_unique<win_gl_context>(plain); });
    output_capture output;
    {
        renderer_ogl renderer(osd_window_list().front());
        EXPECT_EQ(renderer.create(), 1);
    }
    renderer_ogl::set_context_maker(previous);
    SDL_DestroyWindow(plain);
    EXPECT_EQ(output.errors(), "The specified window isn't an OpenGL window\n");
}

// GL names belong to one context: resizing window 1 rebuilds its own set only.
TEST_F(OpenGlRenderer, ShaderSetsBelongToTheirWindow)
{
    start(
        screen_system::DUAL,
        [](emu_options &options)
        {
            options.set_value("gl_glsl", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("gl_glsl_filter", 2, OPTION_PRIORITY_CMDLINE);
        },
        2);
    m_rig->run_frames(3);
    ASSERT_EQ(osd_window_list().size(), 2u);
    ASSERT_TRUE(renderer(0).uses_glsl());
    ASSERT_EQ(renderer(0).pass_count(), 1);
    GLhandleARB const program = renderer(0).pass_program(0);
    ASSERT_NE(program, 0u);

    SDL_SetWindowSize(window(1).platform_window(), 400, 300);
    for (int i = 0; i < 50 && window(1).get_size().width != 400; ++i)
    {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    ASSERT_EQ(window(1).get_size().width, 400);
    m_rig->run_frames(3);

    EXPECT_EQ(renderer(0).pass_program(0), program);
    renderer(0).context()->MakeCurrent();
    GLint type = 0;
    pfn_glGetObjectParameterivARB(program, GL_OBJECT_TYPE_ARB, &type);
    EXPECT_EQ(type, GL_PROGRAM_OBJECT_ARB);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The debugger's ImGui frame as the renderer of the window showing the UI target draws it, after
// its primitives and before the swap: cells in the debugger's current-row and cursor-row colours
// (alpha 204 over a white cell) read back from the frame buffer at their pixels, in the very
// first frame the layer draws (made before its font texture existed).
TEST_F(OpenGlRenderer, ImGuiFrameReadsBackFromTheFrameBuffer)
{
    start(screen_system::EMPTY);
    m_rig->run_frames(2);
    ASSERT_EQ(window().target(), window().machine().render().ui_target());
    renderer().context()->MakeCurrent();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    int const width = viewport[2], height = viewport[3];
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 40);

    imguiCreate(18.0f, nullptr);
    imguiBeginFrame(0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height), 0, 255);
    ImDrawList &cells = *ImGui::GetForegroundDrawList();
    // Two cells of 8 x 13 pixels, as the built-in font's are, at columns 2 and 5 of row 1.
    ImVec2 const size(8, 13), current(2 * size.x, size.y), selected(5 * size.x, size.y);
    for (ImVec2 const at : {current, selected})
        cells.AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), IM_COL32(255, 255, 255, 255));
    cells.AddRectFilled(current, ImVec2(current.x + size.x, current.y + size.y), IM_COL32(255, 255, 0, 204));
    cells.AddRectFilled(selected, ImVec2(selected.x + size.x, selected.y + size.y), IM_COL32(255, 128, 128, 204));
    imguiEndFrame();
    ASSERT_TRUE(imguiFramePending());
    render_primitive_list empty;
    draw(empty);
    EXPECT_FALSE(imguiFramePending()) << "drawn once";
    // The frame as swapped: llvmpipe (the fixture's) keeps the back buffer's contents over the
    // swap. GL's rows count from the bottom.
    renderer().context()->MakeCurrent();
    glReadBuffer(GL_BACK);
    auto const pixel = [height](ImVec2 at)
    {
        std::array<std::uint8_t, 4> rgba{};
        glReadPixels(GLint(at.x + 4), GLint(height - 1 - int(at.y + 6)), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    auto const near = [](std::array<int, 3> const &got, std::array<int, 3> const &want)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 2)
                return false;
        return true;
    };
    // 255 * 0.8 + 255 * 0.2 and 0 * 0.8 + 255 * 0.2; 128 * 0.8 + 255 * 0.2.
    std::array<int, 3> const yellow = pixel(current), light_red = pixel(selected), outside = pixel({0, 60});
    EXPECT_TRUE(near(yellow, {255, 255, 51})) << yellow[0] << "," << yellow[1] << "," << yellow[2];
    EXPECT_TRUE(near(light_red, {255, 153, 153})) << light_red[0] << "," << light_red[1] << "," << light_red[2];
    EXPECT_FALSE(near(outside, {255, 255, 51})) << "only the cells";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    imguiDestroy();
}

} // namespace
