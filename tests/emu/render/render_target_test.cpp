// A render target's primitive lists: the view's items and the interface placed on the target,
// the picture before the machine resets, the clear pass and its bands, pointer positions mapped
// back into containers and clickable items, and the pixels the software renderer draws from a
// list, judged by ImageMagick.
#include "emu/render/render.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/render/rendersw.h"
#include "emu/render/rendutil.h"
#include "emu/screen.h"

#include "tests/support/layoutsystems.h"
#include "tests/support/renderaccess.h"
#include "tests/support/screensystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include "lib/util/corefile.h"
#include "lib/util/ioprocs.h"
#include "lib/util/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

using zelk::test::layout_machine;
using zelk::test::layout_text;
using zelk::test::render_target_access;
using zelk::test::screen_machine;
using zelk::test::screen_system;

using transform = render_target_access::object_transform;

u32 blend_of(render_primitive const &prim)
{
    return PRIMFLAG_GET_BLENDMODE(prim.flags);
}

std::vector<render_primitive const *> primitives(render_primitive_list const &list)
{
    std::vector<render_primitive const *> result;
    for (render_primitive const *prim = list.first(); prim; prim = prim->next())
        result.push_back(prim);
    return result;
}

std::vector<float> corners(render_bounds const &b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

std::vector<float> channels(render_color const &c)
{
    return {c.a, c.r, c.g, c.b};
}

// The list drawn by the software renderer (nearest texels) into a black picture.
bitmap_rgb32 draw(render_primitive_list &list, s32 width, s32 height)
{
    bitmap_rgb32 picture(width, height);
    picture.fill(0);
    list.acquire_lock();
    software_renderer_nearest::draw_primitive_list(list, &picture.pix(0)[0], width, height, u32(picture.rowpixels()));
    list.release_lock();
    return picture;
}

screen_machine::settings unstarted()
{
    screen_machine::settings how;
    how.start = false;
    return how;
}

// A container of the manager's, not a screen's, for the builder's own cases.
class RenderBuild : public ::testing::Test
{
protected:
    RenderBuild()
        : m_rig(screen_system::CV1000), m_target(*m_rig.render().target_alloc(nullptr, RENDER_CREATE_HIDDEN)),
          m_access(m_target), m_container(m_rig.render())
    {
        m_target.set_bounds(1000, 600);
    }
    ~RenderBuild() override
    {
        m_container.empty();
        m_list.acquire_lock();
        m_list.release_all();
        m_list.release_lock();
        for (render_texture *texture : m_textures)
            m_rig.render().texture_free(texture);
        m_rig.render().target_free(&m_target);
    }

    render_texture *texture(bitmap_t &bitmap, texture_format format)
    {
        m_textures.push_back(m_rig.render().texture_alloc());
        m_textures.back()->set_bitmap(bitmap, bitmap.cliprect(), format);
        return m_textures.back();
    }

    // The container's items through one item transform, with the root transform of a
    // 100-pixel-wide pillarbox.
    std::vector<render_primitive const *> build(transform const &xform, int blendmode = -1)
    {
        m_list.release_all();
        m_access.add_container_primitives(m_list, render_target_access::transform(100, 0, 800, 600), xform, m_container,
                                          blendmode);
        return primitives(m_list);
    }

    screen_machine m_rig;
    render_target &m_target;
    render_target_access m_access;
    render_container m_container;
    render_primitive_list m_list;
    std::vector<render_texture *> m_textures;
};

// Untextured quads always alpha-blend; a textured one takes the item's blend mode, its own
// when asked for with -1.
TEST_F(RenderBuild, BlendModesOfQuads)
{
    bitmap_rgb32 bitmap(8, 8);
    bitmap.fill(0xff112233);
    render_texture *const tex = texture(bitmap, TEXFORMAT_RGB32);
    m_container.add_quad(0, 0, 1, 1, rgb_t(0xffffffff), nullptr, PRIMFLAG_BLENDMODE(BLENDMODE_NONE));
    m_container.add_quad(0, 0, 1, 1, rgb_t(0xffffffff), tex, PRIMFLAG_BLENDMODE(BLENDMODE_RGB_MULTIPLY));
    struct
    {
        int blendmode;
        u32 textured;
    } const cases[] = {{-1, BLENDMODE_RGB_MULTIPLY}, {BLENDMODE_NONE, BLENDMODE_NONE}, {BLENDMODE_ADD, BLENDMODE_ADD}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.blendmode);
        auto const prims = build(render_target_access::transform(200, 100, 400, 300), c.blendmode);
        ASSERT_EQ(prims.size(), 2u);
        EXPECT_EQ(blend_of(*prims[0]), BLENDMODE_ALPHA);
        EXPECT_EQ(prims[0]->flags & PRIMFLAG_TYPE_QUAD, PRIMFLAG_TYPE_QUAD);
        EXPECT_EQ(prims[0]->texture.base, nullptr);
        EXPECT_EQ(blend_of(*prims[1]), c.textured);
        EXPECT_EQ(PRIMFLAG_GET_TEXFORMAT(prims[1]->flags), u32(TEXFORMAT_RGB32));
        EXPECT_EQ(corners(prims[1]->bounds), (std::vector<float>{200, 100, 600, 400}));
        // The texels asked for are the quad's pixels.
        EXPECT_EQ(prims[1]->texture.width, 8u); // no scaler: the source itself
        EXPECT_NE(prims[1]->texture.base, nullptr);
    }
}

// Lines go through brightness, contrast and gamma in all four channels, alpha included; quads
// in red, green and blue only.
TEST_F(RenderBuild, ColourAdjustments)
{
    render_container::user_settings settings = m_container.get_user_settings();
    settings.brightness = 1.25f;
    settings.gamma = 0.8f;
    m_container.set_user_settings(settings);
    m_container.add_line(0, 0, 1, 1, 2.0f, rgb_t(0x80, 0x40, 0x60, 0x20), 0);
    m_container.add_quad(0, 0, 1, 1, rgb_t(0x80, 0x40, 0x60, 0x20), nullptr, 0);
    auto const prims = build(render_target_access::transform(200, 100, 400, 300));
    ASSERT_EQ(prims.size(), 2u);
    render_color const raw = render_color::from_rgb(rgb_t(0x80, 0x40, 0x60, 0x20));
    auto const adjust = [&](float v) { return m_container.apply_brightness_contrast_gamma_fp(v); };
    EXPECT_EQ(prims[0]->type, render_primitive::LINE);
    EXPECT_EQ(channels(prims[0]->color),
              (std::vector<float>{adjust(raw.a), adjust(raw.r), adjust(raw.g), adjust(raw.b)}));
    EXPECT_NE(prims[0]->color.a, raw.a);
    // The line's width scales with the smaller side of the item.
    EXPECT_FLOAT_EQ(prims[0]->width, 600.0f);
    EXPECT_EQ(channels(prims[1]->color), (std::vector<float>{raw.a, adjust(raw.r), adjust(raw.g), adjust(raw.b)}));
}

// Without the core's container transform the user's offsets and scales are ignored, and
// vector lines start from the centred root rectangle and are clipped to it, not to the item.
TEST_F(RenderBuild, UntransformedContainersAndVectorLines)
{
    render_container::user_settings settings = m_container.get_user_settings();
    settings.xoffset = 0.25f;
    settings.xscale = 0.5f;
    m_container.set_user_settings(settings);
    m_container.add_line(0, 0, 2, 2, 1.0f, rgb_t(0xffffffff), PRIMFLAG_VECTOR);
    m_container.add_quad(0, 0, 1, 1, rgb_t(0xffffffff), nullptr, 0);
    transform const item = render_target_access::transform(300, 100, 400, 400);

    m_target.set_transform_container(false);
    auto prims = build(item);
    ASSERT_EQ(prims.size(), 2u);
    // (rx, ry) = (300, 100); root_cliprect (300, 100)-(1100, 700) cut to the 1000 x 600 target.
    EXPECT_EQ(corners(prims[0]->full_bounds), (std::vector<float>{300, 100, 1100, 900}));
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{300, 100, 800, 600}));
    EXPECT_EQ(corners(prims[1]->bounds), (std::vector<float>{300, 100, 700, 500}));

    // With it, the half-width scale centred and the quarter offset move the quad; the line
    // clips to the item.
    m_target.set_transform_container(true);
    prims = build(item);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(corners(prims[1]->bounds), (std::vector<float>{500, 100, 700, 500}));
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{500, 100, 700, 500}));
}

// The overlay multiplies over the whole, unrounded item rectangle, and only while the target
// shows overlays.
TEST_F(RenderBuild, TheOverlay)
{
    bitmap_argb32 overlay(4, 4);
    overlay.fill(0xff808080);
    m_container.set_overlay(&overlay);
    auto const prims = build(render_target_access::transform(10.25f, 20.5f, 100.5f, 50.25f, ROT90));
    ASSERT_EQ(prims.size(), 1u);
    render_primitive const &prim = *prims[0];
    EXPECT_EQ(corners(prim.bounds), (std::vector<float>{10.25f, 20.5f, 110.75f, 70.75f}));
    EXPECT_EQ(prim.flags, u32(ROT90) | (u32(m_container.overlay_texture()->format()) << 4) | 0x8200u);
    EXPECT_EQ(prim.flags & PRIMFLAG_TYPE_QUAD, 0u);
    // The texture is asked for at the item's rounded size, turned: 50 x 101.
    EXPECT_EQ(prim.texture.width, 50u);
    EXPECT_EQ(prim.texture.height, 101u);
    m_container.set_overlay(nullptr);

    m_target.set_screen_overlay_enabled(false);
    m_container.set_overlay(&overlay);
    EXPECT_TRUE(build(render_target_access::transform(0, 0, 10, 10)).empty());
    m_container.set_overlay(nullptr);
}

// The clear bands: a covered span splits its band; a rectangle across a covered span's edge is
// refused, the splits made so far kept; sub-pixel edges cover only whole pixels.
TEST_F(RenderBuild, ClearExtentBands)
{
    m_target.set_bounds(100, 100);
    using extents = std::vector<s32>;
    struct step
    {
        render_bounds bounds;
        bool removed;
        extents after;
    };
    struct
    {
        char const *name;
        std::vector<step> steps;
    } const cases[] = {
        {"one rectangle", {{{10, 20, 30, 40}, true, {-20, 1, 100, -20, 3, 10, 20, 70, -60, 1, 100}}}},
        {"beside it in the band",
         {{{10, 20, 30, 40}, true, {-20, 1, 100, -20, 3, 10, 20, 70, -60, 1, 100}},
          {{40, 20, 60, 40}, true, {-20, 1, 100, -20, 5, 10, 20, 10, 20, 40, -60, 1, 100}}}},
        {"across the covered span",
         {{{10, 20, 30, 40}, true, {-20, 1, 100, -20, 3, 10, 20, 70, -60, 1, 100}},
          {{20, 30, 50, 50}, false, {-20, 1, 100, -10, 3, 10, 20, 70, -10, 3, 10, 20, 70, -60, 1, 100}}}},
        {"inside the covered span",
         {{{0, 0, 100, 100}, true, {-100, 3, 0, 100, 0}},
          {{10, 10, 20, 20}, false, {-10, 3, 0, 100, 0, -10, 3, 0, 100, 0, -80, 3, 0, 100, 0}}}},
        {"fractional edges", {{{10.5f, 0, 20.5f, 99.9f}, true, {-99, 3, 11, 9, 80, -1, 1, 100}}}},
        {"no whole pixel", {{{10.2f, 10.2f, 10.8f, 50}, false, {-100, 1, 100}}}},
        {"not finite", {{{std::numeric_limits<float>::quiet_NaN(), 0, 10, 10}, false, {-100, 1, 100}}}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_access.init_clear_extents();
        for (auto const &s : c.steps)
        {
            EXPECT_EQ(m_access.remove_clear_extent(s.bounds), s.removed);
            EXPECT_EQ(m_access.clear_extents(), s.after);
        }
    }
}

// Opaque quads from the head are drawn without blending, premultiplied (a multiply becomes
// black); the first quad that cannot be taken out ends the pass, and the clear quads come first,
// top band first, left to right.
TEST_F(RenderBuild, TheClearPass)
{
    m_target.set_bounds(100, 100);
    auto const quad = [&](render_bounds b, render_color c, u32 blend)
    {
        render_primitive *const prim = m_list.alloc(render_primitive::QUAD);
        prim->bounds = prim->full_bounds = b;
        prim->color = c;
        prim->flags = PRIMFLAG_BLENDMODE(blend);
        m_list.append_or_return(prim, false);
        return prim;
    };
    render_primitive *const a = quad({0, 0, 50, 50}, {0.5f, 1.0f, 0.5f, 0.25f}, BLENDMODE_ALPHA);
    render_primitive *const m = quad({50, 0, 100, 50}, {1, 1, 1, 1}, BLENDMODE_RGB_MULTIPLY);
    render_primitive *const b = quad({25, 25, 75, 75}, {0.5f, 1, 1, 1}, BLENDMODE_ALPHA);
    render_primitive *const c = quad({80, 80, 90, 90}, {1, 1, 1, 1}, BLENDMODE_ALPHA);
    m_access.add_clear_and_optimize_primitive_list(m_list);
    EXPECT_EQ(blend_of(*a), BLENDMODE_NONE);
    EXPECT_EQ(channels(a->color), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(blend_of(*m), BLENDMODE_NONE);
    EXPECT_EQ(channels(m->color), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(blend_of(*b), BLENDMODE_ALPHA);
    EXPECT_EQ(channels(b->color), (std::vector<float>{0.5f, 1, 1, 1}));
    EXPECT_EQ(blend_of(*c), BLENDMODE_ALPHA);
    auto const prims = primitives(m_list);
    ASSERT_EQ(prims.size(), 5u);
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{0, 50, 100, 100}));
    EXPECT_EQ(channels(prims[0]->color), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(prims[0]->flags, 0x100u);
    EXPECT_EQ(prims[1], a);

    // A primitive of no known type stops the machine.
    m_list.release_all();
    m_list.append_or_return(m_list.alloc(render_primitive::INVALID), false);
    EXPECT_THROW(m_access.add_clear_and_optimize_primitive_list(m_list), emu_fatalerror);
}

// 600 opaque squares need more than the 1,000 integers of bands: the pass stops where they run
// out, and the picture is the one the list gives drawn over a plain clear.
TEST_F(RenderBuild, ABusyPictureDrawsTheSame)
{
    m_target.set_bounds(640, 480);
    render_primitive_list plain;
    auto const square = [](render_primitive_list &list, int col, int row)
    {
        render_primitive *const prim = list.alloc(render_primitive::QUAD);
        prim->bounds =
            prim->full_bounds = {float(col * 16), float(row * 16), float(col * 16 + 16), float(row * 16 + 16)};
        prim->color = {1.0f, float(col) / 40.0f, float(row) / 30.0f, 0.5f};
        prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
        list.append_or_return(prim, false);
    };
    render_primitive *const clear = plain.alloc(render_primitive::QUAD);
    clear->bounds = clear->full_bounds = {0, 0, 640, 480};
    clear->color = {1, 0, 0, 0};
    clear->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
    plain.append_or_return(clear, false);
    int squares = 0;
    for (int row = 0; row < 30; ++row)
        for (int col = row & 1; col < 40; col += 2, ++squares)
        {
            square(m_list, col, row);
            square(plain, col, row);
        }
    ASSERT_EQ(squares, 600);
    m_access.add_clear_and_optimize_primitive_list(m_list);
    int opaque = 0, blended = 0;
    for (render_primitive const *prim : primitives(m_list))
        (blend_of(*prim) == BLENDMODE_NONE ? opaque : blended)++;
    EXPECT_GT(opaque, 300);
    EXPECT_GT(blended, 100); // the squares after the bands ran out, and the clear quads
    EXPECT_LE(m_access.clear_extents().size(), std::size_t(render_target::MAX_CLEAR_EXTENTS));
    bitmap_rgb32 const ours = draw(m_list, 640, 480);
    bitmap_rgb32 const theirs = draw(plain, 640, 480);
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differ += ours.pix(y)[x] != theirs.pix(y)[x];
    EXPECT_EQ(differ, 0);
    EXPECT_NE(ours.pix(8)[8], 0u);
    plain.acquire_lock();
    plain.release_all();
    plain.release_lock();
}

// Before the machine resets: a black picture in a dark grey frame, and nothing to clear.
TEST(RenderPrimitives, BeforeResetABlackPictureInAGreyFrame)
{
    screen_machine rig(screen_system::CV1000, unstarted());
    rig.rig().set_phase(machine_phase::INIT);
    render_target &target = *rig.render().target_alloc(nullptr, RENDER_CREATE_HIDDEN);
    target.set_bounds(640, 480);
    auto prims = primitives(target.get_primitives());
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{0, 0, 640, 480}));
    EXPECT_EQ(channels(prims[0]->color), (std::vector<float>{1.0f, 0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(prims[0]->flags, 0u);
    EXPECT_EQ(corners(prims[1]->bounds), (std::vector<float>{1, 1, 639, 479}));
    EXPECT_EQ(channels(prims[1]->color), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(prims[1]->flags, 0x100u);
    target.set_bounds(1, 1);
    prims = primitives(target.get_primitives());
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{0, 0, 1, 1}));
    rig.render().target_free(&target);
}

// The three lists take turns.
TEST(RenderPrimitives, ListsRotate)
{
    screen_machine rig(screen_system::CV1000);
    render_target &target = *rig.host().targets()[0];
    unsigned const first = target.list_index();
    render_primitive_list *seen[4];
    for (auto &list : seen)
        list = &target.get_primitives();
    EXPECT_EQ(seen[0], &target.primitive_list(first));
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
    EXPECT_EQ(seen[3], seen[0]);
}

class RenderScreenQuad : public ::testing::Test
{
protected:
    RenderScreenQuad() : m_rig(screen_system::CV1000), m_target(*m_rig.host().targets()[0])
    {
        m_rig.run_frames(1);
        m_bitmap.fill(0xff204060);
    }
    ~RenderScreenQuad() override
    {
        container().empty();
        m_target.invalidate_all(&m_bitmap);
        m_rig.render().texture_free(m_texture);
    }
    render_container &container() { return m_rig.screen().container(); }

    // The screen's own quad replaced by one of a 320 x 240 picture of that format.
    void show(texture_format format, rgb_t colour, u32 blend = BLENDMODE_NONE)
    {
        if (!m_texture)
            m_texture = m_rig.render().texture_alloc();
        m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), format);
        container().empty();
        container().add_quad(0, 0, 1, 1, colour, m_texture, PRIMFLAG_BLENDMODE(blend) | PRIMFLAG_SCREENTEX);
    }

    screen_machine m_rig;
    render_target &m_target;
    bitmap_rgb32 m_bitmap{320, 240};
    render_texture *m_texture = nullptr;
};

// An opaque screen in a wider target: one clear quad on each side, first in the list, and the
// screen drawn without blending, premultiplied.
TEST_F(RenderScreenQuad, OpaqueScreenBetweenTwoClears)
{
    show(TEXFORMAT_RGB32, rgb_t(0x80, 0xff, 0xff, 0xff));
    m_target.set_bounds(1000, 480);
    auto const prims = primitives(m_target.get_primitives());
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{0, 0, 180, 480}));
    EXPECT_EQ(corners(prims[1]->bounds), (std::vector<float>{820, 0, 1000, 480}));
    EXPECT_EQ(prims[0]->flags, 0x100u);
    EXPECT_EQ(prims[1]->flags, 0x100u);
    render_primitive const &screen = *prims[2];
    EXPECT_EQ(corners(screen.bounds), (std::vector<float>{180, 0, 820, 480}));
    EXPECT_EQ(blend_of(screen), BLENDMODE_NONE);
    float const a = 128.0f / 255.0f;
    EXPECT_EQ(channels(screen.color), (std::vector<float>{1.0f, a, a, a}));
    EXPECT_EQ(screen.container, &container());
}

// An alpha texture at the head ends the pass at once: one quad clears the whole target and the
// screen keeps its blending.
TEST_F(RenderScreenQuad, AlphaTextureAtTheHead)
{
    show(TEXFORMAT_ARGB32, rgb_t(0x80, 0xff, 0xff, 0xff), BLENDMODE_ALPHA);
    m_target.set_bounds(1000, 480);
    // The screen item keeps the quad's own blend mode.
    ASSERT_EQ(m_target.current_view()->visible_screen_items()[0].get().blend_mode(), -1);
    auto const prims = primitives(m_target.get_primitives());
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{0, 0, 1000, 480}));
    EXPECT_EQ(PRIMFLAG_GET_TEXFORMAT(prims[1]->flags), u32(TEXFORMAT_ARGB32));
    EXPECT_EQ(blend_of(*prims[1]), BLENDMODE_ALPHA);
    EXPECT_FLOAT_EQ(prims[1]->color.a, 128.0f / 255.0f);
}

// Without views there is nothing to draw: the fatal text, the list's lock released, and no
// pointer lands anywhere.
TEST_F(RenderScreenQuad, TargetWithoutViews)
{
    render_target_access(m_target).drop_views();
    unsigned const index = m_target.list_index();
    try
    {
        m_target.get_primitives();
        ADD_FAILURE() << "no throw";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "Mandatory artwork is missing");
    }
    bool locked = false;
    std::thread other(
        [&]
        {
            m_target.primitive_list(index).acquire_lock();
            locked = true;
            m_target.primitive_list(index).release_lock();
        });
    other.join();
    EXPECT_TRUE(locked);
    ioport_port *port = reinterpret_cast<ioport_port *>(1);
    u32 mask = 7;
    float x = 0, y = 0;
    EXPECT_FALSE(m_target.map_point_input(10, 10, port, mask, x, y));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_FALSE(m_target.map_point_container(10, 10, container(), x, y));
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
}

// A layout on the host's target of the layout machine (4:3 views on a keep-aspect target).
class RenderHitTest : public ::testing::Test
{
protected:
    RenderHitTest() : m_target(*m_rig.rig().host().targets()[0]), m_access(m_target) {}
    ~RenderHitTest() override { zelk::test::test_machine::s_menu_active = false; }

    void load(std::string const &views)
    {
        m_access.add_layout(m_rig.root(), m_rig.document(layout_text("<element name=\"e\"><rect/></element>" + views)));
    }

    struct hit
    {
        bool found;
        ioport_port *port;
        u32 mask;
        float x, y;
    };
    hit input(s32 x, s32 y)
    {
        hit h{};
        h.found = m_target.map_point_input(x, y, h.port, h.mask, h.x, h.y);
        return h;
    }

    layout_machine m_rig;
    render_target &m_target;
    render_target_access m_access;
};

constexpr char CLICKABLE[] =
    "<view name=\"click\">"
    "<element ref=\"e\" inputtag=\"dev:in\" inputmask=\"0x01\"><bounds x=\"0\" y=\"0\" width=\"2\" "
    "height=\"3\"/></element>"
    "<element ref=\"e\" inputtag=\"dev:in\" inputmask=\"0x02\"><bounds x=\"2\" y=\"0\" width=\"1\" "
    "height=\"3\"/></element>"
    "<element ref=\"e\" clickthrough=\"no\"><bounds x=\"3\" y=\"0\" width=\"1\" height=\"3\"/></element>"
    "<element ref=\"e\" inputtag=\"dev:in\" inputmask=\"0x01\"><bounds x=\"3\" y=\"0\" width=\"1\" "
    "height=\"3\"/></element>"
    "</view>";

TEST_F(RenderHitTest, ClickableItems)
{
    load(CLICKABLE);
    ioport_port *const in = m_rig.root().ioport("dev:in");
    ASSERT_NE(in, nullptr);
    m_target.set_bounds(800, 600);
    struct
    {
        s32 x, y;
        bool found;
        ioport_port *port;
        u32 mask;
        float ix, iy;
    } const cases[] = {
        {100, 300, true, in, 0x01, 0.25f, 0.5f},
        {400, 150, true, in, 0x01, 1.0f, 0.25f}, // the first item's right edge still hits it
        {401, 150, true, in, 0x02, 0.005f, 0.25f},
        {700, 300, false, nullptr, 0, -1.0f, -1.0f}, // the port-less item above ends the search
        {-1, 300, false, nullptr, 0, -1.0f, -1.0f},
        {100, 601, false, nullptr, 0, -1.0f, -1.0f},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        hit const h = input(c.x, c.y);
        EXPECT_EQ(h.found, c.found);
        EXPECT_EQ(h.port, c.port);
        EXPECT_EQ(h.mask, c.mask);
        EXPECT_NEAR(h.x, c.ix, 1e-5);
        EXPECT_NEAR(h.y, c.iy, 1e-5);
    }

    // Pillarboxed on a wider surface: the bars hit nothing, the picture shifts by 100.
    m_target.set_bounds(1000, 600);
    EXPECT_FALSE(input(50, 300).found);
    EXPECT_FLOAT_EQ(input(200, 300).x, 0.25f);
    // While a menu is up, whole-surface coordinates: 200 is a fifth of the way across.
    zelk::test::test_machine::s_menu_active = true;
    EXPECT_FLOAT_EQ(input(200, 300).x, 0.4f);
}

// Hundreds of overlapping items, some without a port, answered like a scan of the items in order
// for the first whose bounds hold the point: over every pixel column and row, edges included.
TEST_F(RenderHitTest, ManyOverlappingItemsAnswerAsAnOrderedScan)
{
    std::string view =
        "<view name=\"many\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"40\" height=\"30\"/></element>";
    u32 seed = 12345;
    auto const next = [&seed](u32 range)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int i = 0; i < 700; ++i)
    {
        std::string const port = (i % 7 == 3)
                                     ? " clickthrough=\"no\""
                                     : " inputtag=\"dev:in\" inputmask=\"" + std::to_string(1u << (i % 31)) + "\"";
        view += "<element ref=\"e\"" + port + "><bounds x=\"" + std::to_string(next(34)) + "\" y=\"" +
                std::to_string(next(25)) + "\" width=\"" + std::to_string(1 + next(6)) + "\" height=\"" +
                std::to_string(1 + next(5)) + "\"/></element>";
    }
    load(view + "</view>");
    m_target.set_bounds(800, 600);
    auto const &items = m_target.current_view()->clickable_items();
    ASSERT_EQ(items.size(), 700u);
    int hits = 0;
    for (s32 y = 0; y <= 600; y += 7)
        for (s32 x = 0; x <= 800; x += 3)
        {
            float const px = float(x) / 800.0f, py = float(y) / 600.0f;
            layout_view_item const *first = nullptr;
            for (layout_view_item const &item : items)
            {
                render_bounds const b = item.bounds();
                if (b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1)
                {
                    first = &item;
                    break;
                }
            }
            hit const h = input(x, y);
            bool const expected = first && first->input_port_and_mask().first;
            ASSERT_EQ(h.found, expected) << x << "," << y;
            if (expected)
            {
                ASSERT_EQ(h.mask, first->input_port_and_mask().second) << x << "," << y;
                ++hits;
            }
        }
    EXPECT_GT(hits, 1000);
}

// The interface counts only inside the picture (unless a menu is up) but answers in whole-surface
// units; a screen's container answers within the first visible item showing it.
TEST_F(RenderHitTest, Containers)
{
    load("<view name=\"scr\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></element>"
         "<screen index=\"0\"><bounds x=\"2\" y=\"0\" width=\"2\" height=\"1.5\"/></screen>"
         "<screen index=\"0\"><bounds x=\"0\" y=\"1.5\" width=\"2\" height=\"1.5\"/></screen></view>");
    render_container &ui = m_rig.machine().render().ui_container();
    render_container &screen = m_rig.screen().container();
    m_target.set_bounds(1000, 600);
    struct
    {
        render_container *container;
        s32 x, y;
        bool menu;
        bool found;
        float cx, cy;
    } const cases[] = {
        {&ui, 50, 300, false, false, -1.0f, -1.0f}, // the bar beside the picture
        {&ui, 500, 300, false, true, 0.5f, 0.5f},
        {&ui, 50, 300, true, true, 0.05f, 0.5f},
        {&screen, 700, 150, false, true, 0.5f, 0.5f},
        {&screen, 300, 450, false, false, -1.0f, -1.0f}, // only the first item is tried
        {&screen, 50, 150, false, false, -1.0f, -1.0f},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " menu " << c.menu);
        zelk::test::test_machine::s_menu_active = c.menu;
        float cx = 0, cy = 0;
        EXPECT_EQ(m_target.map_point_container(c.x, c.y, *c.container, cx, cy), c.found);
        EXPECT_FLOAT_EQ(cx, c.cx);
        EXPECT_FLOAT_EQ(cy, c.cy);
    }
    // Turned a quarter, the target's orientation is undone first.
    zelk::test::test_machine::s_menu_active = false;
    m_target.set_orientation(ROT90);
    m_target.set_bounds(600, 800);
    float cx = 0, cy = 0;
    // ROT90 puts the view's top-right quarter at the bottom right.
    EXPECT_TRUE(m_target.map_point_container(450, 600, screen, cx, cy));
    EXPECT_FLOAT_EQ(cx, 0.5f);
    EXPECT_FLOAT_EQ(cy, 0.5f);
}

// An element scrolled to the end of a view twice its width: a texture twice the item's width and
// its right half shown. Callbacks' values are limited.
TEST_F(RenderHitTest, ScrolledElements)
{
    load("<view name=\"scroll\"><element id=\"s\" ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"4\" "
         "height=\"3\"/></element></view>");
    layout_view_item &item = *m_target.current_view()->get_item("s");
    render_primitive_list list;
    transform const xform = render_target_access::transform(10, 20, 100, 50);
    struct
    {
        char const *name;
        float size, pos;
        bool callbacks;
        u32 width;
        float ul, ur;
    } const cases[] = {
        {"half, at the end", 0.5f, 1.0f, false, 200, 0.5f, 1.0f},
        {"half, at the start", 0.5f, 0.0f, false, 200, 0.0f, 0.5f},
        {"NaN size", std::numeric_limits<float>::quiet_NaN(), 1.0f, true, 100, 0.0f, 1.0f},
        {"tiny size", 1e-9f, 0.0f, true, 10000, 0.0f, 0.01f},
        {"infinite position", 0.5f, std::numeric_limits<float>::infinity(), true, 200, 0.0f, 0.5f},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.callbacks)
        {
            float const size = c.size, pos = c.pos;
            item.set_scroll_size_x_callback(delegate<float()>([size] { return size; }));
            item.set_scroll_pos_x_callback(delegate<float()>([pos] { return pos; }));
        }
        else
        {
            item.set_scroll_size_x_callback(delegate<float()>());
            item.set_scroll_pos_x_callback(delegate<float()>());
            item.set_scroll_size_x(c.size);
            item.set_scroll_pos_x(c.pos);
        }
        list.acquire_lock();
        list.release_all();
        m_access.add_element_primitives(list, xform, item);
        auto const prims = primitives(list);
        list.release_lock();
        ASSERT_EQ(prims.size(), 1u);
        EXPECT_EQ(prims[0]->texture.width, c.width);
        EXPECT_EQ(prims[0]->texture.height, 50u);
        EXPECT_FLOAT_EQ(prims[0]->texcoords.tl.u, c.ul);
        EXPECT_FLOAT_EQ(prims[0]->texcoords.tr.u, c.ur);
        EXPECT_EQ(corners(prims[0]->bounds), (std::vector<float>{10, 20, 110, 70}));
        EXPECT_EQ(prims[0]->flags & PRIMFLAG_TEXWRAP, 0u);
    }
    // Moved with nothing else changed, the quad follows the item.
    list.acquire_lock();
    list.release_all();
    m_access.add_element_primitives(list, render_target_access::transform(30, 40, 100, 50), item);
    auto const moved = primitives(list);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(corners(moved[0]->bounds), (std::vector<float>{30, 40, 130, 90}));
    EXPECT_FLOAT_EQ(moved[0]->texcoords.tl.u, 0.0f);
    list.release_all();
    list.release_lock();
}

//**************************************************************************
//  Pixels judged by ImageMagick
//**************************************************************************

class RenderPixels : public zelk::test::TempDirTest
{
protected:
    // rose: at 320 x 240, as a PNG and as RGB32 pixels.
    bool make_rose()
    {
        if (!zelk::test::require_tool("convert-im6.q16") || !zelk::test::require_tool("compare-im6.q16"))
            return false;
        m_rose = tmp("rose320x240.png");
        run("convert-im6.q16 rose: -resize 320x240! -alpha off PNG24:" + zelk::test::shell_quote(m_rose));
        std::string const data = zelk::test::read_file(m_rose);
        bitmap_argb32 picture;
        render_load_png(picture, *util::ram_read(data.data(), data.size()));
        EXPECT_EQ(picture.width(), 320);
        m_pixels.allocate(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                m_pixels.pix(y)[x] = picture.pix(y)[x] | 0xff000000u;
        return picture.width() == 320;
    }

    static void run(std::string const &command)
    {
        auto const result = zelk::test::run_command(command);
        ASSERT_EQ(result.status, 0) << command;
    }

    // The target's list for a surface of that size, drawn, written as a PNG.
    std::string draw_target(screen_machine &rig, s32 width, s32 height, render_texture *&texture)
    {
        texture = rig.render().texture_alloc();
        texture->set_bitmap(m_pixels, m_pixels.cliprect(), TEXFORMAT_RGB32);
        render_container &container = rig.screen().container();
        container.empty();
        container.add_quad(0, 0, 1, 1, rgb_t(0xffffffff), texture,
                           PRIMFLAG_BLENDMODE(BLENDMODE_NONE) | PRIMFLAG_SCREENTEX);
        render_target &target = *rig.host().targets()[0];
        target.set_bounds(width, height);
        render_primitive_list &list = target.get_primitives();
        m_picture = draw(list, width, height);
        bitmap_argb32 out(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.pix(y)[x] = m_picture.pix(y)[x] | 0xff000000u;
        std::string const path = tmp("ours.png");
        util::core_file::ptr file;
        EXPECT_FALSE(util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        util::png_info info;
        EXPECT_FALSE(util::png_write_bitmap(*file, &info, out, 0, nullptr));
        container.empty();
        target.invalidate_all(&m_pixels);
        return path;
    }

    // compare's absolute error count of two pictures (printed as a float, 1.2e+06 for large ones).
    static double absolute_error(std::string const &ours, std::string const &theirs, char const *fuzz = nullptr)
    {
        std::string command = "compare-im6.q16 -metric AE ";
        if (fuzz)
            command += std::string("-fuzz ") + fuzz + " ";
        command += zelk::test::shell_quote(ours) + " " + zelk::test::shell_quote(theirs) + " null: 2>&1";
        auto const result = zelk::test::run_command(command);
        char *end = nullptr;
        double const count = std::strtod(result.out.c_str(), &end);
        EXPECT_NE(end, result.out.c_str()) << result.out;
        return count;
    }

    std::string m_rose;
    bitmap_rgb32 m_pixels;
    bitmap_rgb32 m_picture;
};

TEST_F(RenderPixels, ScreenAtFourTimesItsSize)
{
    if (!make_rose())
        return;
    screen_machine rig(screen_system::CV1000);
    rig.run_frames(1);
    render_texture *texture = nullptr;
    std::string const ours = draw_target(rig, 1280, 960, texture);
    std::string const theirs = tmp("theirs.png");
    run("convert-im6.q16 " + zelk::test::shell_quote(m_rose) +
        " -filter point -resize 400% PNG24:" + zelk::test::shell_quote(theirs));
    EXPECT_EQ(absolute_error(ours, theirs), 0);
    rig.render().texture_free(texture);
}

TEST_F(RenderPixels, TurnedScreen)
{
    if (!make_rose())
        return;
    screen_machine::settings how;
    how.system = &driver_rigrot270;
    screen_machine rig(screen_system::CV1000, how);
    rig.run_frames(1);
    render_target &target = *rig.host().targets()[0];
    s32 w = 0, h = 0;
    target.compute_minimum_size(w, h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    render_texture *texture = nullptr;
    std::string const ours = draw_target(rig, 960, 1280, texture);
    std::string const theirs = tmp("theirs.png");
    run("convert-im6.q16 " + zelk::test::shell_quote(m_rose) +
        " -rotate 270 -filter point -resize 400% PNG24:" + zelk::test::shell_quote(theirs));
    EXPECT_EQ(absolute_error(ours, theirs), 0);
    rig.render().texture_free(texture);
}

TEST_F(RenderPixels, LetterboxedScreen)
{
    if (!make_rose())
        return;
    screen_machine rig(screen_system::CV1000);
    rig.run_frames(1);
    render_texture *texture = nullptr;
    std::string const ours = draw_target(rig, 1920, 1080, texture);
    std::string const theirs = tmp("theirs.png");
    run("convert-im6.q16 " + zelk::test::shell_quote(m_rose) +
        " -filter point -resize 1440x1080 -gravity center -background black -extent 1920x1080 PNG24:" +
        zelk::test::shell_quote(theirs));
    EXPECT_EQ(absolute_error(ours, theirs, "1%"), 0);
    int lit = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x : {0, 100, 239, 1680, 1800, 1919})
            lit += (m_picture.pix(y)[x] & 0xffffff) != 0;
    EXPECT_EQ(lit, 0);
    EXPECT_NE(m_picture.pix(540)[960] & 0xffffff, 0u);
    rig.render().texture_free(texture);
}

// A bezel with translucent and opaque parts from the artwork folder over the screen: the drawn
// picture is ImageMagick's composite of the two within 1 per channel.
TEST_F(RenderPixels, BezelOverTheScreen)
{
    if (!make_rose())
        return;
    std::string const art = tmp("art");
    std::filesystem::create_directories(art + "/rigplain");
    std::string const bezel = art + "/rigplain/bezel.png";
    run("convert-im6.q16 -size 320x240 xc:none -fill 'rgba(255,0,0,0.5)' -draw 'rectangle 0,0 319,59' "
        "-fill 'rgba(0,0,255,1)' -draw 'rectangle 0,200 319,239' PNG32:" +
        zelk::test::shell_quote(bezel));
    zelk::test::write_file(
        art + "/rigplain/default.lay",
        "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"bezel\"><image file=\"bezel.png\"/></element>"
        "<view name=\"Bezel\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"320\" height=\"240\"/></screen>"
        "<element ref=\"bezel\"><bounds x=\"0\" y=\"0\" width=\"320\" height=\"240\"/></element></view></zelklayout>");
    screen_machine rig(
        screen_system::CV1000,
        zelk::test::with_options([&art](emu_options &o) { o.set_value("artpath", art, OPTION_PRIORITY_CMDLINE); }));
    rig.run_frames(1);
    render_target &target = *rig.host().targets()[0];
    unsigned index = 0;
    while (index < target.view_count() && std::string(target.view_name(index)) != "Bezel")
        ++index;
    ASSERT_LT(index, target.view_count());
    target.set_view(index);
    render_texture *texture = nullptr;
    draw_target(rig, 320, 240, texture);
    std::string const theirs = tmp("theirs.rgb");
    run("convert-im6.q16 " + zelk::test::shell_quote(m_rose) + " " + zelk::test::shell_quote(bezel) +
        " -composite -depth 8 RGB:" + zelk::test::shell_quote(theirs));
    std::string const expected = zelk::test::read_file(theirs);
    ASSERT_EQ(expected.size(), std::size_t(320 * 240 * 3));
    int worst = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
        {
            u32 const ours = m_picture.pix(y)[x];
            char const *const rgb = &expected[std::size_t(y * 320 + x) * 3];
            worst = std::max({worst, std::abs(int((ours >> 16) & 0xff) - int(u8(rgb[0]))),
                              std::abs(int((ours >> 8) & 0xff) - int(u8(rgb[1]))),
                              std::abs(int(ours & 0xff) - int(u8(rgb[2])))});
        }
    EXPECT_LE(worst, 1);
    // The opaque part hides the screen (blue within one step); the clear part shows it untouched.
    EXPECT_GE(m_picture.pix(220)[100] & 0xffffff, 0x0000feu);
    EXPECT_LE(m_picture.pix(220)[100] & 0xffffff, 0x0000ffu);
    EXPECT_EQ(m_picture.pix(120)[100] & 0xffffff, m_pixels.pix(120)[100] & 0xffffff);
    rig.render().texture_free(texture);
}

//**************************************************************************
//  Threads
//**************************************************************************

// A renderer thread draws each finished list under its lock while the emulation thread builds
// the next and replaces the screen texture's bitmap, which invalidates every target's lists.
TEST(RenderThread, DrawWhileTheNextListIsBuilt)
{
    screen_machine rig(screen_system::CV1000);
    rig.run_frames(1);
    render_target &target = *rig.host().targets()[0];
    target.set_bounds(320, 240);
    std::vector<std::unique_ptr<bitmap_rgb32>> bitmaps;
    for (int i = 0; i < 3; ++i)
    {
        bitmaps.push_back(std::make_unique<bitmap_rgb32>(320, 240));
        bitmaps.back()->fill(0xff000000u | u32(0x40 * (i + 1)));
    }
    render_texture *const texture = rig.render().texture_alloc();
    texture->set_bitmap(*bitmaps[0], bitmaps[0]->cliprect(), TEXFORMAT_RGB32);
    render_container &container = rig.screen().container();

    std::atomic<render_primitive_list *> ready{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::atomic<int> lit{0};
    std::thread renderer(
        [&]
        {
            std::vector<u32> pixels(320 * 240);
            while (!stop.load())
            {
                render_primitive_list *const list = ready.load();
                if (!list)
                    continue;
                list->acquire_lock();
                software_renderer_nearest::draw_primitive_list(*list, pixels.data(), 320, 240, 320);
                bool const built = list->count() > 0;
                list->release_lock();
                if (built)
                {
                    lit += (pixels[120 * 320 + 160] & 0xff) != 0;
                    ++drawn;
                }
            }
        });
    for (int frame = 0; frame < 300 || (drawn.load() < 50 && frame < 10'000'000); ++frame)
    {
        container.empty();
        container.add_quad(0, 0, 1, 1, rgb_t(0xffffffff), texture,
                           PRIMFLAG_BLENDMODE(BLENDMODE_NONE) | PRIMFLAG_SCREENTEX);
        ready = &target.get_primitives();
        // A new picture releases the lists showing the old one.
        if (frame % 4 == 3)
        {
            bitmap_rgb32 &next = *bitmaps[std::size_t(frame % 3)];
            texture->set_bitmap(next, next.cliprect(), TEXFORMAT_RGB32);
        }
    }
    stop = true;
    renderer.join();
    EXPECT_GE(drawn.load(), 50);
    EXPECT_EQ(lit.load(), drawn.load());
    container.empty();
    rig.render().texture_free(texture);
}

} // namespace
