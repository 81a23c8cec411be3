// The render system's first version: textures, containers, targets and their views, and the
// host's never-shown targets that keep screens live under -video none.
#include "render.h"

#include "emuopts.h"
#include "machine.h"
#include "screen.h"

#include "screensystems.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::screen_machine;
using zelk::test::screen_recorder_device;
using zelk::test::screen_system;
using zelk::test::with_options;

TEST(RenderManager, ContainersTexturesAndTargets)
{
    screen_machine rig(screen_system::DUAL, with_options([](emu_options &o) {
                           o.set_value("brightness", "1.5", OPTION_PRIORITY_CMDLINE);
                           o.set_value("gamma", "2.0", OPTION_PRIORITY_CMDLINE);
                       }));
    render_manager &render = rig.render();

    // One container per screen, in device order, with the options' colour adjustments.
    ASSERT_EQ(render.screen_containers().size(), 2u);
    EXPECT_EQ(&rig.screen("screen").container(), render.screen_containers()[0].get());
    EXPECT_EQ(&rig.screen("screen2").container(), render.screen_containers()[1].get());
    auto const &settings = rig.screen().container().get_user_settings();
    EXPECT_EQ(settings.brightness, 1.5f);
    EXPECT_EQ(settings.gamma, 2.0f);
    EXPECT_EQ(settings.contrast, 1.0f);
    EXPECT_EQ(render.ui_container().screen(), nullptr);

    // A new texture each time, freed once.
    std::size_t const textures = render.texture_count();
    render_texture *const a = render.texture_alloc();
    render_texture *const b = render.texture_alloc();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->id(), ~u64(0));
    EXPECT_EQ(a->format(), TEXFORMAT_ARGB32);
    render.texture_free(a);
    render.texture_free(b);
    EXPECT_EQ(render.texture_count(), textures);

    // The host's two targets show one screen each; views are named as generated ones.
    ASSERT_EQ(rig.host().targets().size(), 2u);
    render_target &first = *rig.host().targets()[0];
    EXPECT_EQ(first.index(), 0);
    EXPECT_EQ(first.next(), rig.host().targets()[1]);
    ASSERT_EQ(first.view_count(), 2u);
    EXPECT_EQ(first.view_by_index(0)->name(), "Screen 0 Standard (4:3)");
    EXPECT_EQ(first.view_by_index(1)->name(), "Screen 1 Standard (4:3)");
    EXPECT_TRUE(first.current_view()->has_visible_screen(rig.screen()));
    first.set_view(7);
    EXPECT_EQ(first.view(), 0u);

    // The lowest non-zero rate, hidden targets included; hidden ones show nothing live.
    EXPECT_EQ(render.max_update_rate(), 0.0f);
    render_target *const hidden = render.target_alloc(nullptr, RENDER_CREATE_HIDDEN);
    hidden->set_view(1);
    first.set_max_update_rate(60.0f);
    rig.host().targets()[1]->set_max_update_rate(0.0f);
    hidden->set_max_update_rate(50.0f);
    EXPECT_EQ(render.max_update_rate(), 50.0f);
    first.set_view(0);
    rig.host().targets()[1]->set_view(0);
    EXPECT_FALSE(render.is_live(rig.screen("screen2")));
    render.target_free(hidden);
    render.target_free(nullptr);
    EXPECT_EQ(render.max_update_rate(), 60.0f);
}

TEST(RenderContainer, ItemsAndTheFreeList)
{
    screen_machine rig(screen_system::RASTER384);
    render_container &container = rig.render().ui_container();
    container.empty();
    EXPECT_TRUE(container.is_empty());
    auto &quad = container.add_quad(0.25f, 0.5f, 0.75f, 1.0f, rgb_t(0xff, 0xff, 0x00, 0x00), nullptr, 0x2000);
    EXPECT_EQ(quad.type, render_container::CONTAINER_ITEM_QUAD);
    EXPECT_EQ(quad.color.a, 1.0f);
    EXPECT_EQ(quad.color.r, 1.0f);
    EXPECT_EQ(quad.color.g, 0.0f);
    auto &line = container.add_line(0.0f, 0.0f, 1.0f, 1.0f, 2.0f, rgb_t(0x80, 0x00, 0xff, 0x00), 0x100);
    EXPECT_EQ(line.type, render_container::CONTAINER_ITEM_LINE);
    EXPECT_EQ(line.width, 2.0f);
    EXPECT_EQ(line.color.a, float(0x80) / 255.0f);
    EXPECT_EQ(line.color.g, 1.0f);
    EXPECT_EQ(container.items().size(), 2u);
    container.empty();
    EXPECT_TRUE(container.is_empty());
    auto &again = container.add_generic(render_container::CONTAINER_ITEM_QUAD, 0, 0, 1, 1, rgb_t(0xffffffff));
    EXPECT_EQ(again.flags, 0u);
    EXPECT_EQ(again.texture, nullptr);
}

// Under -video none the host's targets keep every screen live: the update callback runs each
// frame and the picture reads back.
TEST(VideoNone, ScreensStayLive)
{
    screen_machine rig(screen_system::RASTER384);
    EXPECT_STREQ(rig.machine().options().value("video"), "none");
    ASSERT_EQ(rig.host().targets().size(), 1u);
    EXPECT_FALSE(rig.host().targets()[0]->hidden());
    screen_device &screen = rig.screen();
    for (int frame = 0; frame < 3; ++frame)
    {
        std::size_t const before = rig.recorder().calls.size();
        rig.run_frames(1);
        EXPECT_GT(rig.recorder().calls.size(), before) << frame;
    }
    // The last finished frame is the one shown; the next one draws into the other buffer.
    screen.update_partial(239);
    std::vector<u32> pixels(384 * 224);
    ASSERT_TRUE(screen.pixels(pixels.data(), pixels.size()));
    for (int y = 16; y < 240; y += 37)
        for (int x = 0; x < 384; x += 41)
            EXPECT_EQ(pixels[(y - 16) * 384 + x], screen_recorder_device::rgb_pattern(x, y)) << x << "," << y;
}

TEST(VideoNone, ASwitchedViewStopsDrawingItsScreen)
{
    screen_machine rig(screen_system::DUAL);
    rig.run_frames(1);
    rig.host().targets()[0]->set_view(1);
    rig.recorder().calls.clear();
    rig.run_frames(3);
    int first = 0, second = 0;
    for (auto const &call : rig.recorder().calls)
        (call.screen == ":screen" ? first : second)++;
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, 0);
}

} // namespace
