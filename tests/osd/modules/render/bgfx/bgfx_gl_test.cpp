// The bgfx renderer of a real window on a private X server with Mesa's llvmpipe, drawing lists
// made here: the atlas after a texture is freed or its key comes back with new texels (run under
// ASan, a read of the freed texels fails the test), a list whose lines overflow the frame's
// vertex memory, a chain's last pass drawn into the window or, for a blended screen, into its
// target, a window's depth clear kept for the next depth test, a colour clear left out only under
// a draw that sets every pixel, and a yuy16 screen converted by the GPU pass, also after another
// format. Every shipped effect links on the context; shaders that do not compile or link leave
// their effect unloaded with GL's reason.
#include "osd/modules/render/drawbgfx.h"
#include "osd/modules/render/bgfx/effect.h"
#include "osd/modules/render/bgfx/effectmanager.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/target.h"
#include "osd/modules/render/bgfx/targetmanager.h"
#include "osd/modules/render/bgfx/texture.h"
#include "osd/modules/render/bgfx/texturemanager.h"
#include "osd/modules/render/bgfx/vertex.h"
#include "osd/sdl/winwindow.h"

#include "osd/modules/render/bgfxgl/bgfx.h"
#include "osd/modules/render/bgfxgl/bgfxgl.h"
#include "osd/modules/render/bgfxgl/bx.h"

#include "emu/render/render.h"
#include "emu/render/renderprim.h"

#include "tests/osd/modules/render/llvmpipetest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include "lib/osdcore/osdcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace zelk::test;

namespace
{

class BgfxGlRenderer : public LlvmpipeTest
{
protected:
    void TearDown() override
    {
        m_rig.reset();
        LlvmpipeTest::TearDown();
    }

    // frames: how many of the machine's own frames are drawn first.
    void start(char const *chains = "default", int frames = 2)
    {
        screen_machine::settings how;
        how.options = [chains](emu_options &options)
        {
            options.set_value("video", "bgfx", OPTION_PRIORITY_CMDLINE);
            options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
            options.set_value("bgfx_path", ZELK_BGFX_BUILT, OPTION_PRIORITY_CMDLINE);
            options.set_value("bgfx_screen_chains", chains, OPTION_PRIORITY_CMDLINE);
        };
        m_rig = std::make_unique<screen_machine>(screen_system::EMPTY, how);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        m_rig->run_frames(frames);
        ASSERT_TRUE(bgfxgl::has_context());
    }

    win_window_info &window() { return dynamic_cast<win_window_info &>(*osd_window_list().front()); }
    renderer_bgfx &renderer() { return dynamic_cast<renderer_bgfx &>(window().renderer()); }

    // Draws the list as the window's current one (one graphics frame).
    void draw(render_primitive_list &list)
    {
        render_primitive_list *const previous = window().primitives();
        window().set_primitives(&list);
        renderer().draw(0);
        window().set_primitives(previous);
    }

    // The view that drew into the window's back buffer in the last frame.
    static bgfxgl::view_record window_view()
    {
        for (bgfxgl::view_record const &view : bgfxgl::last_frame().views)
            if (view.framebuffer == bgfx::kInvalidHandle)
                return view;
        ADD_FAILURE() << "no view drew into the window";
        return {};
    }

    std::unique_ptr<screen_machine> m_rig;
};

render_primitive *add_quad(render_primitive_list &list, std::uint32_t flags, void const *base, std::uint32_t width,
                           std::uint32_t height, std::uint64_t id, float right = 16.0f, float bottom = 16.0f)
{
    render_primitive *const prim = list.alloc(render_primitive::QUAD);
    prim->bounds = {0.0f, 0.0f, right, bottom};
    prim->full_bounds = prim->bounds;
    prim->color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim->flags = flags;
    prim->texture.base = const_cast<void *>(base);
    prim->texture.width = width;
    prim->texture.height = height;
    prim->texture.rowpixels = width;
    prim->texture.seqid = 1;
    prim->texture.unique_id = id;
    prim->texcoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    list.append_or_return(prim, false);
    return prim;
}

constexpr std::uint32_t PACKABLE_ARGB =
    PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA) | PRIMFLAG_PACKABLE;

std::set<std::uint64_t> candidate_ids(renderer_bgfx &renderer)
{
    std::set<std::uint64_t> ids;
    for (auto const &candidate : renderer.atlas_candidates())
        ids.insert(candidate.m_unique_id);
    return ids;
}

// A texture freed between frames leaves the candidates at the next rebuild (nothing reads its
// texels again); a key that comes back with another id is a new candidate and is uploaded.
TEST_F(BgfxGlRenderer, TheAtlasNeverReadsAFreedTextureAndTakesNewTexelsUnderAnOldKey)
{
    start();
    auto first = std::make_unique<std::uint32_t[]>(16 * 16);
    auto second = std::make_unique<std::uint32_t[]>(16 * 16);
    auto third = std::make_unique<std::uint32_t[]>(16 * 16);
    std::fill_n(first.get(), 16 * 16, 0xffff0000u);
    std::fill_n(second.get(), 16 * 16, 0xff00ff00u);
    std::fill_n(third.get(), 16 * 16, 0xff0000ffu);
    bgfx::TextureHandle const atlas = renderer().atlas_texture()->texture();

    render_primitive_list list;
    add_quad(list, PACKABLE_ARGB, first.get(), 16, 16, 1);
    add_quad(list, PACKABLE_ARGB, second.get(), 16, 16, 2);
    draw(list);
    list.release_all();
    std::set<std::uint64_t> const both = candidate_ids(renderer());
    EXPECT_TRUE(both.count(1) && both.count(2));
    std::uint32_t const uploads = bgfxgl::texture_uploads(atlas);

    // The first texture is gone; a new one makes the atlas dirty.
    first.reset();
    add_quad(list, PACKABLE_ARGB, second.get(), 16, 16, 2);
    add_quad(list, PACKABLE_ARGB, third.get(), 16, 16, 3);
    draw(list);
    list.release_all();
    std::set<std::uint64_t> const rebuilt = candidate_ids(renderer());
    EXPECT_FALSE(rebuilt.count(1));
    EXPECT_TRUE(rebuilt.count(2) && rebuilt.count(3));
    EXPECT_GT(bgfxgl::texture_uploads(atlas), uploads);

    // Unchanged: no upload.
    std::uint32_t const steady = bgfxgl::texture_uploads(atlas);
    add_quad(list, PACKABLE_ARGB, second.get(), 16, 16, 2);
    add_quad(list, PACKABLE_ARGB, third.get(), 16, 16, 3);
    draw(list);
    list.release_all();
    EXPECT_EQ(bgfxgl::texture_uploads(atlas), steady);

    // The third buffer holds new texels under a new id: uploaded again.
    std::fill_n(third.get(), 16 * 16, 0xffffffffu);
    add_quad(list, PACKABLE_ARGB, second.get(), 16, 16, 2);
    add_quad(list, PACKABLE_ARGB, third.get(), 16, 16, 4);
    draw(list);
    list.release_all();
    EXPECT_GT(bgfxgl::texture_uploads(atlas), steady);
    EXPECT_TRUE(candidate_ids(renderer()).count(4));
}

render_primitive *add_line(render_primitive_list &list, float x, float y)
{
    render_primitive *const prim = list.alloc(render_primitive::LINE);
    prim->bounds = {x, y, x + 20.0f, y + 10.0f};
    prim->color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim->width = 1.0f;
    prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
    list.append_or_return(prim, false);
    return prim;
}

// 300,000 lines need more than a frame's vertex memory: their batch is left out and the quad
// after them, a batch of its own, is still drawn; a list that fits draws everything (a line is
// a polygon of four points with its fringe, 30 vertices).
TEST_F(BgfxGlRenderer, LinesBeyondTheVertexMemoryLeaveOutTheirBatchOnly)
{
    start("none");
    std::vector<std::uint32_t> const texels(16 * 16, 0xffff00ffu);
    struct
    {
        int lines;
        std::uint32_t vertices; // of the window's view
    } const rows[] = {{300000, 6}, {1000, 30000 + 6}};
    for (auto const &row : rows)
    {
        render_primitive_list list;
        for (int i = 0; i < row.lines; ++i)
            add_line(list, float(i % 600), float(i % 400));
        add_quad(list, PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_NONE), texels.data(), 16, 16,
                 9);
        draw(list);
        list.release_all();
        EXPECT_EQ(window_view().vertices, row.vertices) << row.lines;
    }
}

// A chain's last pass draws the screen straight into the window's view and leaves its "output"
// target alone, unless the screen blends with what lies under it: then the pass draws into
// "output" as before and the window's view copies that. One draw in the window either way.
TEST_F(BgfxGlRenderer, TheLastPassDrawsIntoTheWindowUnlessTheScreenBlends)
{
    start("unfiltered");
    std::vector<std::uint32_t> const texels(8 * 8, 0xff336699u);
    struct
    {
        std::uint32_t blend;
        bool output_drawn;
    } const rows[] = {{BLENDMODE_NONE, false}, {BLENDMODE_ALPHA, true}, {BLENDMODE_NONE, false}};
    for (auto const &row : rows)
    {
        render_primitive_list list;
        add_quad(list, PRIMFLAG_SCREENTEX | PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_BLENDMODE(row.blend),
                 texels.data(), 8, 8, 7, 64.0f, 64.0f);
        draw(list);
        draw(list);
        list.release_all();
        bgfx_target *const output = renderer().targets()->target(0, "output");
        ASSERT_NE(output, nullptr);
        bool drawn = false;
        for (bgfxgl::view_record const &view : bgfxgl::last_frame().views)
            drawn = drawn || (view.framebuffer == output->target().idx && view.draws > 0);
        EXPECT_EQ(drawn, row.output_drawn) << row.blend;
        EXPECT_EQ(window_view().draws, 1u) << row.blend;
    }
}

// An exit asked for, waiting for the main loop or scheduled by the machine, ends a graphics frame
// between its views: none runs; without one the screen's chain and the window's view run again.
TEST_F(BgfxGlRenderer, AnExitAskedForEndsTheFrameBetweenItsViews)
{
    start("scanlines");
    std::vector<std::uint32_t> const texels(8 * 8, 0xff336699u);
    render_primitive_list list;
    add_quad(list, PRIMFLAG_SCREENTEX | PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32), texels.data(), 8, 8, 7, 64.0f, 64.0f);
    draw(list);
    std::size_t const views = bgfxgl::last_frame().views.size();
    EXPECT_GE(views, 2u);
    osd_request_exit();
    draw(list);
    EXPECT_EQ(bgfxgl::last_frame().views.size(), 0u);
    EXPECT_TRUE(osd_take_exit_request()) << "the request is left for the main loop";
    draw(list);
    EXPECT_EQ(bgfxgl::last_frame().views.size(), views);
    m_rig->machine().schedule_exit();
    draw(list);
    EXPECT_EQ(bgfxgl::last_frame().views.size(), 0u);
    list.release_all();
}

// The vertex stage of the interface's own draws here: the view's projection of the position.
constexpr char PROJECTED_VERTEX[] = "#version 330 core\nin vec3 a_position;\nuniform mat4 u_modelViewProj;\n"
                                    "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n";

bgfx::ProgramHandle program_of(std::string_view vertex, std::string_view fragment)
{
    return bgfx::createProgram(bgfx::createShader(bgfx::copy(vertex.data(), std::uint32_t(vertex.size()))),
                               bgfx::createShader(bgfx::copy(fragment.data(), std::uint32_t(fragment.size()))), true);
}

// The interface keeps a window's depth clear until a draw there tests depth (the user interface
// never does): a quad at depth 0.5 behind a "less" test is hidden after a clear to 0, shown after
// a clear to 1 and hidden again, so each frame's clear reaches its draw, none lost or late.
TEST_F(BgfxGlRenderer, AWindowsDepthClearReachesTheNextDepthTest)
{
    start("none");
    bgfx::ProgramHandle const program =
        program_of(PROJECTED_VERTEX, "#version 330 core\nout vec4 o_color;\n"
                                     "void main() { o_color = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(bgfx::isValid(program));
    bgfx::TextureHandle const picture = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::BGRA8,
                                                              BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
    constexpr bgfx::ViewId view = 60, copy = 61;
    constexpr std::uint64_t depth_less = 0x10;
    float projection[16];
    bx::mtxOrtho(projection, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f, 0.0f, bgfx::getCaps()->homogeneousDepth,
                 bx::Handedness::Left);
    std::vector<std::uint32_t> seen;
    for (float const depth : {0.0f, 1.0f, 0.0f})
    {
        bgfx::setViewFrameBuffer(view, BGFX_INVALID_HANDLE);
        bgfx::setViewRect(view, 0, 0, 8, 8);
        bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x000000ff, depth, 0);
        bgfx::setViewTransform(view, nullptr, projection);
        bgfx::TransientVertexBuffer buffer;
        bgfx::allocTransientVertexBuffer(&buffer, 6, ScreenVertex::ms_decl);
        ScreenVertex const corners[6] = {{0, 0, 0.5f, 0, 0, 0}, {8, 0, 0.5f, 0, 0, 0}, {8, 8, 0.5f, 0, 0, 0},
                                         {8, 8, 0.5f, 0, 0, 0}, {0, 8, 0.5f, 0, 0, 0}, {0, 0, 0.5f, 0, 0, 0}};
        std::copy(std::begin(corners), std::end(corners), reinterpret_cast<ScreenVertex *>(buffer.data));
        bgfx::setVertexBuffer(0, &buffer);
        bgfx::setState(BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B | BGFX_STATE_WRITE_A | depth_less);
        bgfx::submit(view, program);
        bgfx::blit(copy, picture, bgfx::FrameBufferHandle{bgfx::kInvalidHandle});
        std::vector<std::uint32_t> texels(64);
        bgfx::readTexture(picture, texels.data());
        bgfx::frame(false);
        seen.push_back(texels[4 * 8 + 4]);
    }
    bgfx::destroy(picture);
    bgfx::destroy(program);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xff000000u, 0xffff0000u, 0xff000000u}));
}

// A view's colour clear is left out only under a first draw that sets every pixel of the view.
// The window is green from an earlier view; this view clears it to red and draws blue: wherever
// the draw leaves a pixel (short of an edge, three quarters, culled, hidden by the depth test,
// discarded, moved by its vertex stage) or mixes with what is there (added, alpha not written),
// no green may show through and alpha stays set. The draws that set every pixel give plain blue.
TEST_F(BgfxGlRenderer, AColourClearIsLeftOutOnlyUnderADrawThatSetsEveryPixel)
{
    start("none");
    constexpr char blue[] = "#version 330 core\nout vec4 o_color;\n"
                            "void main() { o_color = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    bgfx::ProgramHandle const plain = program_of(PROJECTED_VERTEX, blue);
    bgfx::ProgramHandle const moved =
        program_of("#version 330 core\nin vec3 a_position;\nuniform mat4 u_modelViewProj;\n"
                   "void main() { gl_Position = u_modelViewProj * vec4(a_position * 0.5, 1.0); }\n",
                   blue);
    bgfx::ProgramHandle const discarding =
        program_of(PROJECTED_VERTEX, "#version 330 core\nout vec4 o_color;\nvoid main() { if (gl_FragCoord.x < 4.0) "
                                     "discard; o_color = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    ASSERT_TRUE(bgfx::isValid(plain) && bgfx::isValid(moved) && bgfx::isValid(discarding));
    bgfx::TextureHandle const picture = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::BGRA8,
                                                              BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
    constexpr std::uint64_t rgb = BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B;
    constexpr std::uint64_t rgba = rgb | BGFX_STATE_WRITE_A;
    constexpr std::uint64_t one_zero = 0x1212000, one_one = 0x2222000, depth_less = 0x10;
    struct row
    {
        char const *name;
        float corners[6][2];
        std::uint64_t state;
        bgfx::ProgramHandle program;
        bool all_blue;
    };
    constexpr float whole[6][2] = {{0, 0}, {8, 0}, {8, 8}, {8, 8}, {0, 8}, {0, 0}};
    row const rows[] = {
        {"opaque", {{0, 0}, {8, 0}, {8, 8}, {8, 8}, {0, 8}, {0, 0}}, rgba, plain, true},
        {"one and zero, larger than the view",
         {{-2, -1}, {9, -1}, {9, 8}, {9, 8}, {-2, 8}, {-2, -1}},
         rgba | one_zero,
         plain,
         true},
        {"a pixel short", {{0, 0}, {7, 0}, {7, 8}, {7, 8}, {0, 8}, {0, 0}}, rgba, plain, false},
        {"three quarters", {{0, 0}, {8, 0}, {8, 8}, {0, 0}, {8, 0}, {0, 8}}, rgba, plain, false},
        {"added", {}, rgba | one_one, plain, false},
        {"alpha not written", {}, rgb, plain, true},
        {"culled", {}, rgba | BGFX_STATE_CULL_CW, plain, false},
        {"behind the depth test", {}, rgba | depth_less, plain, false},
        {"discarding", {}, rgba, discarding, false},
        {"moved by its vertex stage", {}, rgba, moved, false},
    };
    constexpr bgfx::ViewId before = 60, view = 61, copy = 62;
    float projection[16];
    bx::mtxOrtho(projection, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f, 0.0f, bgfx::getCaps()->homogeneousDepth,
                 bx::Handedness::Left);
    for (row const &r : rows)
    {
        bool const given = r.corners[1][0] != 0.0f;
        bgfx::setViewFrameBuffer(before, BGFX_INVALID_HANDLE);
        bgfx::setViewRect(before, 0, 0, 8, 8);
        bgfx::setViewClear(before, BGFX_CLEAR_COLOR, 0x00ff0000, 1.0f, 0);
        bgfx::touch(before);
        bgfx::setViewFrameBuffer(view, BGFX_INVALID_HANDLE);
        bgfx::setViewRect(view, 0, 0, 8, 8);
        bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0xff0000ff, 0.0f, 0);
        bgfx::setViewTransform(view, nullptr, projection);
        bgfx::TransientVertexBuffer buffer;
        bgfx::allocTransientVertexBuffer(&buffer, 6, ScreenVertex::ms_decl);
        auto *const vertices = reinterpret_cast<ScreenVertex *>(buffer.data);
        for (int i = 0; i < 6; ++i)
            vertices[i] = {given ? r.corners[i][0] : whole[i][0], given ? r.corners[i][1] : whole[i][1], 0.5f, 0, 0, 0};
        bgfx::setVertexBuffer(0, &buffer);
        bgfx::setState(r.state);
        bgfx::submit(view, r.program);
        bgfx::blit(copy, picture, bgfx::FrameBufferHandle{bgfx::kInvalidHandle});
        std::vector<std::uint32_t> texels(64);
        bgfx::readTexture(picture, texels.data());
        bgfx::frame(false);
        int through = 0, plain_blue = 0;
        for (std::uint32_t const texel : texels)
        {
            through += ((texel >> 8) & 0xff) != 0 || (texel >> 24) != 0xff;
            plain_blue += texel == 0xff0000ffu;
        }
        EXPECT_EQ(through, 0) << r.name;
        if (r.all_blue)
            EXPECT_EQ(plain_blue, 64) << r.name;
        else
            EXPECT_LT(plain_blue, 64) << r.name;
    }
    bgfx::destroy(picture);
    for (bgfx::ProgramHandle const handle : {plain, moved, discarding})
        bgfx::destroy(handle);
}

// A 6 x 1 yuy16 screen (Y 16, 235 and 255, chroma 128) through the GPU conversion pass and the
// nearest chain: black, white and white clamped, in the converted target read back. Drawn first,
// and after frames of the machine's own RGB32 screen (whose chain had the RGB32 conversion).
class BgfxGlYuy16 : public BgfxGlRenderer, public ::testing::WithParamInterface<int>
{
};

TEST_P(BgfxGlYuy16, AScreenIsConvertedOnTheGpu)
{
    start("unfiltered", GetParam());
    std::uint16_t const words[6] = {0x1080, 0x1080, 0xeb80, 0xeb80, 0xff80, 0xff80};
    render_primitive_list list;
    auto const screen_flags =
        PRIMFLAG_SCREENTEX | PRIMFLAG_TEXFORMAT(TEXFORMAT_YUY16) | PRIMFLAG_BLENDMODE(BLENDMODE_NONE);
    add_quad(list, screen_flags, words, 6, 1, 5, 600.0f, 100.0f);
    draw(list);
    draw(list);
    // The conversion pass's target, at the screen's size (the chain's one pass draws into the
    // window).
    bgfx_target *const converted = renderer().targets()->target(0, "screen");
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->width(), 6);
    ASSERT_EQ(converted->height(), 1);
    std::vector<std::uint32_t> read(6);
    bgfx::readTexture(converted->texture(), read.data(), 0);
    draw(list);
    list.release_all();
    std::vector<std::uint32_t> const seen = {read[1], read[3], read[5]};
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xff000000u, 0xffffffffu, 0xffffffffu}));
}

INSTANTIATE_TEST_SUITE_P(BgfxGl, BgfxGlYuy16, ::testing::Values(0, 2));

// Every shipped effect, support ones included, compiles and links on the context (glslangValidator
// judges each stage alone; only a link sees the two together). A fragment stage that does not
// compile, or reads a value of another type than its vertex stage writes, prints GL's reason and
// leaves its effect unloaded, tried again at the next request.
TEST_F(BgfxGlRenderer, EveryShippedEffectLinksAndBrokenShadersStayUnloaded)
{
    start("none");
    temp_folder folder;
    std::filesystem::path const pack = folder / "bgfx";
    std::filesystem::copy(ZELK_BGFX_BUILT, pack, std::filesystem::copy_options::recursive);
    auto &options = static_cast<osd_options &>(m_rig->machine().options());
    options.set_value("bgfx_path", pack.string(), OPTION_PRIORITY_CMDLINE);
    shader_manager shaders;
    effect_manager effects(shaders);
    output_capture output;
    std::filesystem::path const folder_of_effects = pack / "effects";
    int loaded = 0;
    for (auto const &entry : std::filesystem::recursive_directory_iterator(folder_of_effects))
    {
        if (entry.path().extension() != ".json")
            continue;
        std::string const name = entry.path().lexically_relative(folder_of_effects).replace_extension().string();
        EXPECT_TRUE(effect_manager::validate_effect(options, name)) << name;
        bgfx_effect *const effect = effects.get_or_load_effect(options, name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_TRUE(effect->is_valid()) << name;
        ++loaded;
    }
    EXPECT_GE(loaded, 15);
    EXPECT_EQ(output.errors(), "");

    std::string const effect = read_file((folder_of_effects / "nearest.json").string());
    struct
    {
        char const *name;
        char const *fragment;
        char const *reason; // in GL's log
    } const rows[] = {
        {"unterminated", "#version 330 core\nout vec4 o_color;\nvoid main() { o_color = vec4(1.0) }\n", "error"},
        {"mistyped",
         "#version 330 core\nin vec3 v_texcoord0;\nout vec4 o_color;\n"
         "void main() { o_color = vec4(v_texcoord0, 1.0); }\n",
         "v_texcoord0"},
    };
    for (auto const &row : rows)
    {
        output.clear();
        std::string const shader = std::string("fs_") + row.name;
        write_file((pack / "shaders/glsl" / (shader + ".bin")).string(), row.fragment);
        std::string text = effect;
        text.replace(text.find("fs_nearest"), 10, shader);
        write_file((folder_of_effects / (std::string(row.name) + ".json")).string(), text);
        EXPECT_EQ(effects.get_or_load_effect(options, row.name), nullptr) << row.name;
        std::string const errors = output.errors();
        EXPECT_EQ(errors.rfind("BGFX: shader failed to compile:\n", 0), 0u) << errors;
        EXPECT_NE(errors.find(row.reason), std::string::npos) << errors;
        EXPECT_TRUE(errors.ends_with(std::string("\nUnable to load effect ") + row.name + "\n")) << errors;
        EXPECT_EQ(effects.get_or_load_effect(options, row.name), nullptr) << row.name;
        EXPECT_EQ(output.errors().size(), 2 * errors.size()) << row.name;
    }
}

} // namespace
