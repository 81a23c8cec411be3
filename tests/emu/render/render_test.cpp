// The render system's first version: textures, containers, targets and their views, and the
// host's never-shown targets that keep screens live under -video none.
#include "emu/render/render.h"

#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "emu/emucore.h"
#include "emu/render/rendutil.h"

#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using zelk::test::screen_machine;
using zelk::test::screen_recorder_device;
using zelk::test::screen_system;
using zelk::test::with_options;

// Walks the render manager from its screen containers through the texture pool to the target list,
// on a machine with two screens. The steps build on one another: the view and rate checks at the
// end rely on the targets set up by the ones before.
TEST(RenderManager, ContainersTexturesAndTargets)
{
    // Both options go in at command-line priority before the machine is built, because the screen
    // containers take their starting colour adjustments from the options. Contrast is left alone
    // on purpose and has to read back as 1.0.
    screen_machine rig(screen_system::DUAL, with_options(
                                                [](emu_options &o)
                                                {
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
    // The interface container belongs to no screen, so code that walks from a container to its
    // screen has to expect null here.
    EXPECT_EQ(render.ui_container().screen(), nullptr);

    // Textures from the pool, with ids in allocation order.
    u32 const textures = render.live_textures();
    // The count taken just before is the baseline, so textures the machine already holds do not
    // disturb the check after both are freed.
    render_texture *const a = render.texture_alloc();
    render_texture *const b = render.texture_alloc();
    EXPECT_NE(a, b);
    EXPECT_EQ(b->id(), a->id() + 1);
    // A texture with no bitmap set yet reports the 32-bit format with alpha.
    EXPECT_EQ(a->format(), TEXFORMAT_ARGB32);
    render.texture_free(a);
    render.texture_free(b);
    EXPECT_EQ(render.live_textures(), textures);

    // The host's two targets show one screen each; views are named as generated ones.
    ASSERT_EQ(rig.host().targets().size(), 2u);
    render_target &first = *rig.host().targets()[0];
    EXPECT_EQ(first.index(), 0);
    EXPECT_EQ(first.next(), rig.host().targets()[1]);
    ASSERT_EQ(first.view_count(), 7u);
    EXPECT_EQ(first.view_by_index(0)->name(), "Screen 0 Standard (4:3)");
    EXPECT_EQ(first.view_by_index(1)->name(), "Screen 1 Standard (4:3)");
    EXPECT_TRUE(first.current_view()->has_visible_screen(rig.screen()));
    // The valid indexes are 0 to 6, so 7 is one past the last view. The target must still report
    // view 0 rather than keep an index that names nothing.
    first.set_view(7);
    EXPECT_EQ(first.view(), 0u);

    // The lowest non-zero rate, hidden targets included; hidden ones show nothing live.
    EXPECT_EQ(render.max_update_rate(), 0.0f);
    // This target has the lowest non-zero rate, 50 against 60, while the other host target reports
    // 0. A plain minimum would give 0, so zero has to be read as no rate given. Once the hidden
    // target is freed, the answer goes back to 60.
    render_target *const hidden = render.target_alloc(nullptr, RENDER_CREATE_HIDDEN);
    hidden->set_view(1);
    first.set_max_update_rate(60.0f);
    rig.host().targets()[1]->set_max_update_rate(0.0f);
    hidden->set_max_update_rate(50.0f);
    EXPECT_EQ(render.max_update_rate(), 50.0f);
    // Both host targets move to the first screen's view. The hidden target is then the only one
    // still on view 1, the second screen's, and that must not be enough to make the second screen
    // live.
    first.set_view(0);
    rig.host().targets()[1]->set_view(0);
    EXPECT_FALSE(render.is_live(rig.screen("screen2")));
    render.target_free(hidden);
    // Freeing null is allowed and changes nothing.
    render.target_free(nullptr);
    EXPECT_EQ(render.max_update_rate(), 60.0f);
}

// Adds items to a container, empties it and adds again, so that the last item may be one that was
// used before and must not carry anything over.
TEST(RenderContainer, ItemsAndTheFreeList)
{
    screen_machine rig(screen_system::RASTER384);
    render_container &container = rig.render().ui_container();
    // The interface container may already hold items from the start of the machine. Emptying it
    // first makes the later count of 2 cover just the quad and the line added here.
    container.empty();
    EXPECT_TRUE(container.is_empty());
    // The colour is given as alpha, red, green, blue in bytes and stored as floats from 0 to 1, so
    // 0xff becomes exactly 1.0.
    auto &quad = container.add_quad(0.25f, 0.5f, 0.75f, 1.0f, rgb_t(0xff, 0xff, 0x00, 0x00), nullptr, 0x2000);
    EXPECT_EQ(quad.type(), render_container::CONTAINER_ITEM_QUAD);
    EXPECT_EQ(quad.color().a, 1.0f);
    EXPECT_EQ(quad.color().r, 1.0f);
    EXPECT_EQ(quad.color().g, 0.0f);
    auto &line = container.add_line(0.0f, 0.0f, 1.0f, 1.0f, 2.0f, rgb_t(0x80, 0x00, 0xff, 0x00), 0x100);
    EXPECT_EQ(line.type(), render_container::CONTAINER_ITEM_LINE);
    EXPECT_EQ(line.width(), 2.0f);
    // 0x80 is 128, and 128 / 255 is about 0.502, not 0.5. The exact comparison works because the
    // expected value comes from the same single-precision division.
    EXPECT_EQ(line.color().a, float(0x80) / 255.0f);
    EXPECT_EQ(line.color().g, 1.0f);
    EXPECT_EQ(container.items().count(), 2);
    // The references to the quad and the line must not be used after this call, since the
    // container takes its items back for reuse.
    container.empty();
    EXPECT_TRUE(container.is_empty());
    // The earlier items had the flags 0x2000 and 0x100. A recycled item must come back with flags
    // 0 and no texture, or a plain item would be drawn with an old item's settings.
    auto &again = container.add_generic(render_container::CONTAINER_ITEM_QUAD, 0, 0, 1, 1, rgb_t(0xffffffff));
    EXPECT_EQ(again.flags(), 0u);
    EXPECT_EQ(again.texture(), nullptr);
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
        // The recorder logs each update call of the screen. The size is taken again on every pass,
        // so a single frame without an update fails the test and is named in the message.
        std::size_t const before = rig.recorder().calls.size();
        rig.run_frames(1);
        EXPECT_GT(rig.recorder().calls.size(), before) << frame;
    }
    // The last finished frame is the one shown; the next one draws into the other buffer.
    screen.update_partial(239);
    // The visible area is 384 wide and 224 high and starts at scanline 16, so row 0 of the buffer
    // is scanline 16. That is why the index below subtracts 16 from y.
    std::vector<u32> pixels(384 * 224);
    ASSERT_TRUE(screen.pixels(pixels.data(), pixels.size()));
    // The steps of 37 and 41 sample 7 rows, from 16 to 238, and 10 columns, from 0 to 369. That is
    // enough to expose a shifted or wrongly strided picture without comparing every pixel.
    for (int y = 16; y < 240; y += 37)
        for (int x = 0; x < 384; x += 41)
            EXPECT_EQ(pixels[(y - 16) * 384 + x], screen_recorder_device::rgb_pattern(x, y)) << x << "," << y;
}

// Each host target starts on its own screen. Once the first target moves to the second screen's
// view, no target shows the first screen, and its update callback must stop running.
TEST(VideoNone, ASwitchedViewStopsDrawingItsScreen)
{
    screen_machine rig(screen_system::DUAL);
    rig.run_frames(1);
    rig.host().targets()[0]->set_view(1);
    // Calls logged before the switch are thrown away, so the counts below cover just the three
    // frames that follow it.
    rig.recorder().calls.clear();
    rig.run_frames(3);
    int first = 0, second = 0;
    // The conditional picks which of the two counters is incremented. Any tag other than the first
    // screen's counts as the second.
    for (auto const &call : rig.recorder().calls)
        (call.screen == ":screen" ? first : second)++;
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, 0);
}

// A scaler that counts its calls and fills the copy with its size.
int g_scaler_calls = 0;
// The fill value carries the copy's size, width in the upper 16 bits and height in the lower, so a
// test can tell from one texel which size was asked for. A 1 by 1 copy is filled with 0x10001.
void counting_scaler(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param)
{
    (void)source;
    (void)sbounds;
    (void)param;
    ++g_scaler_calls;
    dest.fill(u32(dest.width() << 16 | dest.height()));
}

// Gives each texture test its own machine and a scaler counter that starts at zero.
class RenderTexture : public ::testing::Test
{
protected:
    // The counter is a global because the scaler is a plain function with no object behind it. The
    // test framework builds a new fixture for every test, so resetting it here keeps one test's
    // calls out of the next. The reset comes after the machine is built, so nothing done at
    // start-up counts either.
    RenderTexture() : m_rig(screen_system::RASTER384) { g_scaler_calls = 0; }

    render_manager &render() { return m_rig.render(); }
    render_target &target(unsigned index) { return *m_rig.host().targets()[index]; }

    screen_machine m_rig;
};

TEST_F(RenderTexture, DirectPathPointsAtTheSourceRectangle)
{
    // The two bitmaps have different pixel sizes. The base address has to follow the bitmap's own
    // pixel size, whatever format the texture is given.
    bitmap_rgb32 rgb(10, 8);
    bitmap_ind16 ind(10, 8);
    render_texture *const texture = render().texture_alloc();
    render_primitive_list list;
    for (bitmap_t *bitmap : {static_cast<bitmap_t *>(&rgb), static_cast<bitmap_t *>(&ind)})
    {
        // The rectangle is x from 3 to 9 and y from 2 to 7, both ends included, which gives 7 by 6
        // pixels.
        texture->set_bitmap(*bitmap, rectangle(3, 9, 2, 7), TEXFORMAT_RGB32);
        render_texinfo first, second;
        // Without a scaler the requested 100 by 100 is ignored and the caller gets the source
        // rectangle as it is.
        texture->get_scaled(100, 100, first, list);
        texture->get_scaled(100, 100, second, list);
        // The base is the first pixel of the rectangle, row 2 and column 3, while the row length
        // stays that of the whole bitmap. A reader has to step by rowpixels and not by the width
        // of 7.
        EXPECT_EQ(first.base, bitmap->raw_pixptr(2, 3));
        EXPECT_EQ(first.rowpixels, u32(bitmap->rowpixels()));
        EXPECT_EQ(first.width, 7u);
        EXPECT_EQ(first.height, 6u);
        // A new sequence number for every hand-out: the pixels may have changed.
        EXPECT_EQ(second.seqid, first.seqid + 1);
        // The list keeps a reference to the source bitmap itself, because the primitive points
        // straight into it.
        EXPECT_TRUE(list.has_reference(bitmap));
    }
    render().texture_free(texture);

    // A scaled texture at its exact size hands out its source, without scaling.
    bitmap_argb32 art(10, 8);
    render_texture *const scaled = render().texture_alloc(counting_scaler);
    scaled->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    render_texinfo info;
    // The size asked for equals the source size, so the scaler is not called and the base is the
    // bitmap's own memory.
    scaled->get_scaled(10, 8, info, list);
    EXPECT_EQ(g_scaler_calls, 0);
    EXPECT_EQ(info.base, art.raw_base());

    // 0 by 0 is taken as 1 by 1 on the scaled path.
    scaled->get_scaled(0, 0, info, list);
    EXPECT_EQ(g_scaler_calls, 1);
    EXPECT_EQ(info.width, 1u);
    EXPECT_EQ(info.height, 1u);
    EXPECT_EQ(*static_cast<u32 *>(info.base), 0x10001u);
    render().texture_free(scaled);

    // Neither scaler nor bitmap: only the ids.
    render_texture *const bare = render().texture_alloc();
    render_texinfo untouched;
    // The width is set to a marker before the call. Reading 55 afterwards shows that the call left
    // the field alone, so a caller cannot count on the size fields being cleared.
    untouched.width = 55;
    bare->get_scaled(4, 4, untouched, list);
    EXPECT_EQ(untouched.unique_id, bare->id());
    EXPECT_EQ(untouched.base, nullptr);
    EXPECT_EQ(untouched.width, 55u);
    render().texture_free(bare);
}

// Builds the same small frame twice, changes one thing in the second, and compares the digests.
// The digest has to ignore the sequence numbers of direct hand-outs, which differ each time, and
// still notice new texels and new sources.
TEST_F(RenderTexture, AListsDigestFollowsWhatItDrawsNotItsHandOuts)
{
    bitmap_argb32 art(8, 8), other(8, 8);
    render_texture *const direct = render().texture_alloc();
    render_texture *const scaled = render().texture_alloc(counting_scaler);
    direct->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    scaled->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);

    // One frame: a coloured quad, a line and the two textures, as a target would build it.
    struct frame_change
    {
        char const *what;
        std::function<void(render_primitive &quad, render_primitive &line)> change;
        bool same;
    };
    // Each case names one change and says whether the digest may stay the same. The colour, bound,
    // flag, width and coordinate cases touch a primitive, while the others call set_bitmap, also
    // with the bitmap already set, since its pixels may have been redrawn.
    std::vector<frame_change> const cases = {
        {"nothing: every direct hand-out has a new sequence number", [](auto &, auto &) {}, true},
        {"a colour", [](render_primitive &quad, auto &) { quad.color.g = 0.5f; }, false},
        {"a bound", [](render_primitive &quad, auto &) { quad.bounds.x1 = 11.0f; }, false},
        {"a flag", [](render_primitive &quad, auto &) { quad.flags |= PRIMFLAG_ANTIALIAS; }, false},
        {"a line's width", [](auto &, render_primitive &line) { line.width = 2.0f; }, false},
        {"texture coordinates", [](render_primitive &quad, auto &) { quad.texcoords.br.u = 0.5f; }, false},
        {"new texels in the same bitmap",
         [&](auto &, auto &) { direct->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32); }, false},
        {"another bitmap", [&](auto &, auto &) { direct->set_bitmap(other, other.cliprect(), TEXFORMAT_ARGB32); },
         false},
        {"a scaled texture's new source",
         [&](auto &, auto &) { scaled->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32); }, false},
    };
    // Puts a quad, a line and a second quad into the list. The first quad shows the direct texture
    // and the second the scaled one.
    auto const build =
        [&](render_primitive_list &list, std::function<void(render_primitive &, render_primitive &)> const &change)
    {
        render_primitive *const quad = list.alloc(render_primitive::QUAD);
        quad->bounds.set_xy(1, 2, 10, 20);
        quad->color.set(1, 1, 1, 1);
        quad->texcoords = oriented_texcoords[0];
        render_primitive *const line = list.alloc(render_primitive::LINE);
        line->bounds.set_xy(0, 0, 5, 5);
        line->width = 1.0f;
        render_primitive *const art_quad = list.alloc(render_primitive::QUAD);
        // The change runs before the textures are handed out, so a case that calls set_bitmap
        // affects the hand-outs of this very list. Moved below them, it would leave this list as
        // it was.
        change(*quad, *line);
        direct->get_scaled(8, 8, quad->texture, list);
        // The scaled texture is asked for 16 by 16 from an 8 by 8 source, so it goes through the
        // scaler. A second list built without a change gets the same cached copy, which lets the
        // unchanged case compare equal.
        scaled->get_scaled(16, 16, art_quad->texture, list);
        list.append_or_return(quad, false);
        list.append_or_return(line, false);
        list.append_or_return(art_quad, false);
    };
    for (frame_change const &c : cases)
    {
        SCOPED_TRACE(c.what);
        render_primitive_list before, after;
        // The first list is rebuilt for every case, since a case leaves its bitmap set: after the
        // one with another bitmap, the direct texture stays on that bitmap for the cases that
        // follow.
        build(before, [](auto &, auto &) {});
        build(after, c.change);
        // Both digests are taken after both lists are built, when the textures already carry the
        // changed bitmaps. The first list's digest therefore has to rest on what was recorded
        // while it was built, not on the textures' present state.
        std::optional<u64> const a = before.digest(), b = after.digest();
        // A digest can be absent, so both are required before they are compared.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a == *b, c.same);
        // Releasing the lists drops their references before the next case replaces bitmaps again.
        before.release_all();
        after.release_all();
    }

    // A palette can change in place: a list with a palettized texture is never the same.
    render_primitive_list list;
    build(list, [](auto &, auto &) {});
    static rgb_t const palette[2] = {rgb_t(0, 0, 0), rgb_t(255, 255, 255)};
    // The first primitive in the list is the quad with the direct texture. Giving it a palette
    // pointer is enough to leave the whole list without a digest.
    list.first()->texture.palette = palette;
    EXPECT_FALSE(list.digest());
    list.release_all();
    render().texture_free(direct);
    render().texture_free(scaled);
}

// A texture keeps up to 100 scaled copies, and a copy that the list being built refers to cannot
// be replaced. The first half fills the cache from one list, so nothing can give way. The second
// half leaves exactly one copy that can.
TEST_F(RenderTexture, TooManyLiveCopiesAndTheVictim)
{
    bitmap_argb32 art(4, 4);
    render_texture *const texture = render().texture_alloc(counting_scaler);
    texture->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);

    // All 100 copies referenced by the list being built: the 101st size is refused.
    {
        // The block ends this list's life before the second half, which counts the references of
        // other lists.
        render_primitive_list list;
        render_texinfo info;
        // Each width from 1 to 100 is a new size at height 100, so each makes one copy and one
        // scaler call. None equals the 4 by 4 source, which would be handed out without a copy.
        for (u32 size = 1; size <= 100; ++size)
            texture->get_scaled(size, 100, info, list);
        EXPECT_EQ(g_scaler_calls, 100);
        // Caught by hand because the message is checked as well as the type. The call added after
        // get_scaled reports a failure if no exception came.
        try
        {
            texture->get_scaled(101, 100, info, list);
            ADD_FAILURE() << "no error";
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_STREQ(error.what(), "render_texture::get_scaled: Too many live texture instances!");
        }
        // The cache is as it was: every size is still there, with its sequence number.
        render_texinfo again;
        // Width 37 was the 37th copy made, so its sequence number is 37. The refused request must
        // neither have evicted it nor renumbered it, and the scaler count stays at 100.
        texture->get_scaled(37, 100, again, list);
        EXPECT_EQ(g_scaler_calls, 100);
        EXPECT_EQ(again.seqid, 37u);
    }

    // Size 1 lives in two targets' lists; a third list holds sizes 2 to 100. Size 101 for that
    // list replaces size 1, the lowest sequence number it does not use, releasing both others.
    texture->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    render_target *const second = render().target_alloc(nullptr, 0);
    // The lists come from two targets, and the third is another list of the first target. An
    // eviction therefore has to find every list that uses the copy, in its own target and in
    // others.
    render_primitive_list &a = target(0).primitive_list(0);
    render_primitive_list &b = second->primitive_list(0);
    render_primitive_list &building = target(0).primitive_list(1);
    render_texinfo info;
    texture->get_scaled(1, 1, info, a);
    void *const victim = info.base;
    // The second request for 1 by 1 uses the cached copy, so the lists of both targets refer to
    // the same one.
    texture->get_scaled(1, 1, info, b);
    // These are 99 copies, which together with size 1 fill the cache to 100.
    for (u32 size = 2; size <= 100; ++size)
        texture->get_scaled(size, 1, info, building);
    int const calls = g_scaler_calls;
    // Size 1 is the one copy the list being built does not use, so it is the one replaced, at the
    // cost of one scaler call. The list then refers to 99 + 1 = 100 copies.
    texture->get_scaled(101, 1, info, building);
    EXPECT_EQ(g_scaler_calls, calls + 1);
    EXPECT_EQ(a.reference_count(), 0);
    EXPECT_EQ(b.reference_count(), 0);
    EXPECT_EQ(building.reference_count(), 100);
    EXPECT_FALSE(building.has_reference(victim));

    render().texture_free(texture);
    render().target_free(second);
}

// Setting the same bitmap again invalidates the scaled copies made from it but leaves the bitmap
// valid for lists that point straight at it. Setting a different bitmap releases those lists too.
TEST_F(RenderTexture, SameBitmapEmptiesTheCacheOnly)
{
    bitmap_argb32 art(10, 8);
    render_texture *const texture = render().texture_alloc(counting_scaler);
    texture->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    render_primitive_list &direct = target(0).primitive_list(0);
    render_primitive_list &scaled = target(0).primitive_list(1);
    render_texinfo info;
    // 10 by 8 is the source size, so this list refers to the bitmap itself, while the 5 by 5
    // request gives the other list a scaled copy.
    texture->get_scaled(10, 8, info, direct);
    texture->get_scaled(5, 5, info, scaled);
    EXPECT_EQ(g_scaler_calls, 1);

    texture->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    EXPECT_TRUE(direct.has_reference(&art));
    EXPECT_EQ(scaled.reference_count(), 0);
    // The same size has to be scaled afresh, as the copy was dropped with the cache. A count still
    // at 1 would mean stale texels were handed out.
    texture->get_scaled(5, 5, info, scaled);
    EXPECT_EQ(g_scaler_calls, 2);

    // Another bitmap releases the lists that show the old one.
    bitmap_argb32 other(10, 8);
    texture->set_bitmap(other, other.cliprect(), TEXFORMAT_ARGB32);
    EXPECT_EQ(direct.reference_count(), 0);
    render().texture_free(texture);
}

// Renaming a texture reports its former id with the next hand-out and with no later one, so a
// receiver has one chance to carry its data over to the new id.
TEST_F(RenderTexture, OldIdIsPassedOnce)
{
    render_texture *const texture = render().texture_alloc();
    u64 const first = texture->id();
    texture->set_id(0x1234);
    render_primitive_list list;
    render_texinfo info;
    // The texture has neither bitmap nor scaler, so the size does not matter and only the id
    // fields are filled.
    texture->get_scaled(1, 1, info, list);
    EXPECT_EQ(info.unique_id, 0x1234u);
    EXPECT_EQ(info.old_id, first);
    texture->get_scaled(1, 1, info, list);
    // All bits set stands for no former id.
    EXPECT_EQ(info.old_id, ~u64(0));
    render().texture_free(texture);
}

// Texture objects are recycled but their ids are not, so an id tells two uses of the same object
// apart.
TEST_F(RenderTexture, PoolIdsRunOnWhetherNewOrRecycled)
{
    u32 const live = render().live_textures();
    render_texture *const a = render().texture_alloc();
    render_texture *const b = render().texture_alloc();
    EXPECT_EQ(b->id(), a->id() + 1);
    EXPECT_EQ(a->old_id(), ~u64(0));
    bitmap_rgb32 bitmap(4, 4);
    // The bitmap and the format are changed from their defaults so that the checks on the recycled
    // object below have something to catch.
    a->set_bitmap(bitmap, bitmap.cliprect(), TEXFORMAT_RGB32);
    render().texture_free(a);
    render().texture_free(nullptr);
    // Two textures were allocated and one freed, and the free of null must not be counted, so one
    // more than at the start remains.
    EXPECT_EQ(render().live_textures(), live + 1);
    render_texture *const c = render().texture_alloc();
    // The object freed last is handed out first. Its id goes on from the newest one given out
    // rather than returning to its own, and bitmap, format and former id are back to their
    // defaults.
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->id(), b->id() + 1);
    EXPECT_EQ(c->old_id(), ~u64(0));
    EXPECT_EQ(c->bitmap(), nullptr);
    EXPECT_EQ(c->format(), TEXFORMAT_ARGB32);
    render().texture_free(b);
    render().texture_free(c);
    EXPECT_EQ(render().live_textures(), live);
}

// A texture pooled from artwork comes back unscaled to a caller that passes no scaler.
TEST_F(RenderTexture, PooledScalerIsCleared)
{
    bitmap_argb32 art(10, 8);
    render_texture *const artwork = render().texture_alloc(render_texture::hq_scale);
    artwork->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    render().texture_free(artwork);
    render_texture *const plain = render().texture_alloc();
    // The test is worth something only if the same object comes back, so this is required rather
    // than expected.
    ASSERT_EQ(plain, artwork);
    plain->set_bitmap(art, art.cliprect(), TEXFORMAT_ARGB32);
    render_primitive_list list;
    render_texinfo info;
    // With the old scaler still attached, this request would give a copy 20 wide. The expected
    // width of 10 is the source handed out as it is.
    plain->get_scaled(20, 20, info, list);
    EXPECT_EQ(info.base, art.raw_base());
    EXPECT_EQ(info.width, 10u);
    render().texture_free(plain);
}

// Scales a part of a bitmap and checks that nothing outside that part gets into the result.
TEST_F(RenderTexture, HqScaleUsesTheSourceRectangle)
{
    bitmap_argb32 art(6, 6);
    art.fill(0xff000000);
    // Only the 2 by 2 block from 2 to 3 in both directions is white, and the source rectangle
    // covers just this block. Averaging the whole bitmap would mix 4 white pixels with 32 black
    // ones and could not give full white.
    art.fill(0xffffffff, rectangle(2, 3, 2, 3));
    render_texture *const texture = render().texture_alloc(render_texture::hq_scale);
    texture->set_bitmap(art, rectangle(2, 3, 2, 3), TEXFORMAT_ARGB32);
    render_primitive_list list;
    render_texinfo info;
    texture->get_scaled(1, 1, info, list);
    EXPECT_EQ(*static_cast<u32 *>(info.base), 0xffffffffu);
    render().texture_free(texture);
}

// Containers, with a real palette.
class RenderContainerColour : public ::testing::Test
{
protected:
    RenderContainerColour() : m_rig(screen_system::RASTER384) {}
    render_container &ui() { return m_rig.render().ui_container(); }
    // Starts from default settings and replaces the container's settings as a whole, so no value
    // from an earlier call stays behind.
    void settings(float brightness, float contrast, float gamma)
    {
        render_container::user_settings s;
        s.brightness = brightness;
        s.contrast = contrast;
        s.gamma = gamma;
        ui().set_user_settings(s);
    }

    screen_machine m_rig;
};

// Checks the colour correction over ordinary, extreme and non-finite settings, and that the lookup
// table agrees with the function for each input.
TEST_F(RenderContainerColour, AdjustmentTable)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // The expected values fit an input scaled to 0 to 1, times contrast, plus brightness less 1,
    // with gamma as the exponent 1 / gamma, cut to 0 to 1 and truncated to a byte. At brightness
    // 1.5 and contrast 0 any input leaves 0.5, and 0.5 x 255 = 127.5 gives 127. At gamma 2.0,
    // input 64 becomes the root of 0.251, about 0.501, and so 127. A result that is not a number
    // ends as 0.
    struct
    {
        float brightness, contrast, gamma;
        u8 input, expected;
    } const cases[] = {
        {2.0f, 1.0f, 1.0f, 0, 255},   {2.0f, 1.0f, 1.0f, 1, 255},   {2.0f, 1.0f, 1.0f, 255, 255},
        {1.5f, 0.0f, 1.0f, 0, 127},   {1.5f, 0.0f, 1.0f, 200, 127}, {0.5f, 0.0f, 1.0f, 200, 0},
        {1.0f, 1.0f, 1.0f, 128, 127}, {1.0f, 1.0f, 2.0f, 64, 127},  {1.0f, 1.0f, 0.0f, 128, 0},
        {1.0f, 1.0f, 0.0f, 255, 255}, {1.0f, 1.0f, nan, 200, 0},    {1.0f, nan, 1.0f, 200, 0},
        {1.0f, inf, 1.0f, 1, 255},    {1.0f, inf, 1.0f, 0, 0},      {-inf, 1.0f, 1.0f, 255, 0},
        {inf, 1.0f, 1.0f, 0, 255},    {1.0f, 1.0f, -1.0f, 0, 255},  {1.0f, -1.0f, 1.0f, 255, 0},
    };
    // 128 at 1.0/1.0/1.0 gives 127: x times 255.0 truncates just below 128. A negative gamma
    // raises 0 to an infinite power, which the limit takes to 255.
    for (auto const &c : cases)
    {
        settings(c.brightness, c.contrast, c.gamma);
        EXPECT_EQ(ui().apply_brightness_contrast_gamma(c.input), c.expected)
            << c.brightness << " " << c.contrast << " " << c.gamma << " input " << int(c.input);
        // Table t holds the value shifted left by 8t.
        rgb_t const *const table = ui().channel_lookup();
        // The four tables of 256 entries lie one after the other, so a renderer can combine one
        // entry from each into a pixel without shifting. For input 64 with the result 127, entry 2
        // x 256 + 64 = 576 holds 0x7f0000.
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(u32(table[t * 256 + c.input]), u32(c.expected) << (8 * t));
    }
}

// Follows the lookup a texture hands to a renderer: none or a plain copy at neutral settings, the
// channel table or a corrected palette otherwise. It then checks that palette changes update the
// corrected copy entry by entry.
TEST_F(RenderContainerColour, AdjustedPalettesAndLookups)
{
    palette_t *const palette = palette_t::alloc(256);
    // Each entry gets a different colour, so a lookup that is shifted or partly filled shows up in
    // the comparison.
    for (u32 i = 0; i < 256; ++i)
        palette->entry_set_color(i, rgb_t(u8(i), u8(255 - i), u8(i * 3)));
    bitmap_ind16 indexed(4, 4);
    indexed.set_palette(palette);
    bitmap_rgb32 rgb(4, 4);
    render_manager &render = m_rig.render();
    render_texture *const texture = render.texture_alloc();

    // At 1.0/1.0/1.0 no table for the direct formats, length untouched; an exact copy for a palette.
    for (texture_format format : {TEXFORMAT_RGB32, TEXFORMAT_ARGB32, TEXFORMAT_YUY16})
    {
        texture->set_bitmap(rgb, rgb.cliprect(), format);
        // The marker shows that a neutral direct format leaves the length as it was. A caller must
        // look at the returned pointer before it trusts the length.
        u32 length = 0xdead;
        EXPECT_EQ(texture->get_adjusted_palette(ui(), length), nullptr);
        EXPECT_EQ(length, 0xdeadu);
    }
    texture->set_bitmap(indexed, indexed.cliprect(), TEXFORMAT_PALETTE16);
    u32 length = 0;
    rgb_t const *lookup = texture->get_adjusted_palette(ui(), length);
    ASSERT_NE(lookup, nullptr);
    // The palette was made with 256 entries and the lookup has two more, so its length must be
    // taken from the call and not from the number of colours.
    ASSERT_EQ(length, 258u);
    for (u32 i = 0; i < length; ++i)
        ASSERT_EQ(lookup[i], palette->adjusted_colors()[i]) << i;

    // Brightness 1.5: direct formats get the channel table.
    settings(1.5f, 1.0f, 1.0f);
    texture->set_bitmap(rgb, rgb.cliprect(), TEXFORMAT_RGB32);
    EXPECT_EQ(texture->get_adjusted_palette(ui(), length), ui().channel_lookup());
    // 1024 is four channel tables of 256 entries each.
    EXPECT_EQ(length, 1024u);

    // Three changed entries are recomputed, and nothing else.
    texture->set_bitmap(indexed, indexed.cliprect(), TEXFORMAT_PALETTE16);
    lookup = texture->get_adjusted_palette(ui(), length);
    // Applies whatever is still pending first, so the next update has only the three changes made
    // below to deal with.
    ui().update_palette();
    // The const is cast away so that every entry can be overwritten with a marker. An entry that
    // still holds the marker after the update was not recomputed, which the returned values alone
    // could not show.
    auto *const writable = const_cast<rgb_t *>(lookup);
    for (u32 i = 0; i < length; ++i)
        writable[i] = rgb_t(0x12345678);
    // The chosen indexes include 255, the last colour set here. The two entries after it must keep
    // the marker.
    for (u32 index : {3u, 64u, 255u})
        palette->entry_set_color(index, rgb_t(0x80, 0x10, 0x20, 0x30));
    ui().update_palette();
    u8 const c10 = ui().apply_brightness_contrast_gamma(0x10), c20 = ui().apply_brightness_contrast_gamma(0x20),
             c30 = ui().apply_brightness_contrast_gamma(0x30);
    for (u32 i = 0; i < length; ++i)
    {
        // Red, green and blue go through the correction, while alpha is taken from the palette
        // unchanged.
        if (i == 3 || i == 64 || i == 255)
            EXPECT_EQ(lookup[i], rgb_t(palette->adjusted_colors()[i].a(), c10, c20, c30)) << i;
        else
            EXPECT_EQ(u32(lookup[i]), 0x12345678u) << i;
    }

    // Formats other than the four give nothing.
    for (int format : {0, 5})
    {
        // Unlike a direct format at neutral settings, an unknown format sets the length to 0, so
        // the 77 must be gone.
        u32 len = 77;
        EXPECT_EQ(ui().bcg_lookup_table(format, len, palette), nullptr);
        EXPECT_EQ(len, 0u);
    }

    // Another palette re-attaches: the lookup always has the entries of the palette given.
    palette_t *const small = palette_t::alloc(16);
    // Going back and forth between a small and a large palette makes each call meet a different
    // palette from the one before. A lookup kept from the larger one would have the wrong length
    // for the smaller.
    for (int round = 0; round < 3; ++round)
    {
        for (palette_t *p : {small, palette})
        {
            u32 len = 0;
            rgb_t const *const table = ui().bcg_lookup_table(TEXFORMAT_PALETTE16, len, p);
            ASSERT_EQ(len, p->max_index());
            // The last entry is read through a second call with the same palette, which must agree
            // with the first.
            EXPECT_EQ(table[len - 1], ui().bcg_lookup_table(TEXFORMAT_PALETTE16, len, p)[len - 1]);
        }
    }
    render.texture_free(texture);
    small->deref();
    // The bitmap lets go of the palette before the test gives up its own reference.
    indexed.set_palette(nullptr);
    palette->deref();
}

// An overlay is repeated, not stretched, to fill the size asked for, starting at the top left
// corner.
TEST_F(RenderContainerColour, OverlayTilesFromTheOrigin)
{
    bitmap_argb32 overlay(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            overlay.pix(y, x)[0] = u32(0xff000000 | (y << 8) | x);
    render_manager &render = m_rig.render();
    int const pooled = render.pooled_textures();
    ui().set_overlay(&overlay);
    render_texture *const texture = ui().overlay_texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ui().overlay(), &overlay);
    render_primitive_list list;
    render_texinfo info;
    texture->get_scaled(7, 5, info, list);
    ASSERT_EQ(info.width, 7u);
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 7; ++x)
            EXPECT_EQ(static_cast<u32 *>(info.base)[y * info.rowpixels + x], 0xff000000u | ((y % 2) << 8) | (x % 3))
                << x << "," << y;

    ui().set_overlay(nullptr);
    EXPECT_EQ(ui().overlay_texture(), nullptr);
    EXPECT_EQ(ui().overlay(), nullptr);
    // Removing the overlay gives its texture back, so the pool ends one larger than it was before
    // the overlay was set.
    EXPECT_EQ(render.pooled_textures(), pooled + 1);
}

// Items come from the container's free list first and return to it when the container is emptied.
TEST_F(RenderContainerColour, ItemsArePooled)
{
    ui().empty();
    int const spare = ui().free_item_count();
    for (int i = 0; i < 5; ++i)
        ui().add_quad(0, 0, 1, 1, rgb_t(0xffffffff), nullptr, 0);
    ui().empty();
    // With 2 spare items, five quads take both and make 3 new ones, so 5 are free afterwards. With
    // 8 spare, five are taken and returned, and it stays at 8. That is the larger of the two
    // numbers.
    EXPECT_EQ(ui().free_item_count(), std::max(spare, 5));
    // This line takes one item from the free list, which is one shorter below. The item was last a
    // quad or something older, so its internal value, texture and flags must be those of this
    // call.
    auto const &line = ui().add_line(0, 0, 1, 1, 2.0f, rgb_t(0xff, 0x33, 0, 0), 0x1000);
    EXPECT_EQ(line.internal(), 0u);
    EXPECT_EQ(line.texture(), nullptr);
    EXPECT_EQ(line.flags(), 0x1000u);
    EXPECT_EQ(ui().free_item_count(), std::max(spare, 5) - 1);
    ui().empty();
}

// A renderer thread draws a list, reading every texel through each base, while the emulation
// thread rebuilds lists and replaces the textures' bitmaps.
TEST(RenderThread, DrawWhileTheBitmapsChange)
{
    screen_machine rig(screen_system::RASTER384);
    render_manager &render = rig.render();
    // A target of the test's own, hidden, so that the thread shares its lists only with the loop
    // below.
    render_target &target = *render.target_alloc(nullptr, RENDER_CREATE_HIDDEN);
    constexpr int BITMAPS = 4;
    std::vector<std::unique_ptr<bitmap_argb32>> bitmaps;
    for (int i = 0; i < BITMAPS; ++i)
    {
        // Each bitmap has its own size, 16 by 12 up to 19 by 15, so a reader that pairs one
        // bitmap's address with another's dimensions would run past the rows it should read. All
        // are opaque, which the texel sum relies on.
        bitmaps.push_back(std::make_unique<bitmap_argb32>(16 + i, 12 + i));
        bitmaps.back()->fill(0xff000000u | u32(i));
    }
    render_texture *const plain = render.texture_alloc();
    render_texture *const scaled = render.texture_alloc(render_texture::hq_scale);
    plain->set_bitmap(*bitmaps[0], bitmaps[0]->cliprect(), TEXFORMAT_ARGB32);
    scaled->set_bitmap(*bitmaps[1], bitmaps[1]->cliprect(), TEXFORMAT_ARGB32);

    // The two threads share these four values without a lock, so they are atomic. The lists
    // themselves are covered by their own locks.
    std::atomic<bool> stop{false};
    std::atomic<int> current{0};
    std::atomic<u64> texels{0};
    std::atomic<int> textured_passes{0};
    std::thread renderer(
        [&]
        {
            while (!stop.load())
            {
                render_primitive_list &list = target.primitive_list(unsigned(current.load()));
                // The lock is held for the whole walk, because the other thread may rebuild this
                // list or release it while replacing a bitmap.
                list.acquire_lock();
                u64 sum = 0;
                for (render_primitive *prim = list.first(); prim; prim = prim->next())
                {
                    render_texinfo const &tex = prim->texture;
                    // A primitive without a base has no texels to read.
                    if (!tex.base)
                        continue;
                    for (u32 y = 0; y < tex.height; ++y)
                        for (u32 x = 0; x < tex.width; ++x)
                            sum += static_cast<u32 const *>(tex.base)[y * tex.rowpixels + x] >> 24;
                }
                list.release_lock();
                texels += sum;
                // A list can be found empty, for instance after a bitmap change released it, so
                // only passes that read texels count.
                if (sum)
                    ++textured_passes;
            }
        });

    // At least 300 frames, and on until the renderer has drawn textured lists often enough, however
    // late its thread gets going.
    for (int frame = 0; (frame < 300 || textured_passes.load() < 50) && frame < 10'000'000; ++frame)
    {
        // There are three lists in turn. At the start of a frame the published index is frame % 3,
        // so this one is the next and not the list the renderer was last told to draw. The
        // renderer may still be busy with an older one, which the list's lock covers.
        int const index = (frame + 1) % 3;
        render_primitive_list &list = target.primitive_list(unsigned(index));
        list.acquire_lock();
        // What the list held three frames ago goes first, along with its references, so that the
        // old scaled copies can be replaced.
        list.release_all();
        for (render_texture *texture : {plain, scaled})
        {
            render_primitive *const prim = list.alloc(render_primitive::QUAD);
            // The sizes run through widths 8 to 12 and heights 6 to 8, 15 combinations, so the
            // scaled texture makes new copies all the time. The texture without a scaler hands out
            // its bitmap at any size.
            texture->get_scaled(u32(8 + frame % 5), u32(6 + frame % 3), prim->texture, list);
            list.append_or_return(prim, false);
        }
        list.release_lock();
        // The index is published only after the list is finished and unlocked.
        current = index;
        // Even frames change the scaled texture, which alternates between bitmaps 0 and 2, and odd
        // frames the plain one, between 1 and 3. The call is made with no list lock held by this
        // thread, and the renderer may be reading the old bitmap at that moment.
        bitmap_argb32 &next = *bitmaps[frame % BITMAPS];
        (frame & 1 ? plain : scaled)->set_bitmap(next, next.cliprect(), TEXFORMAT_ARGB32);
    }
    stop = true;
    // The thread uses the target, the flags and the counters by reference, so it has to end before
    // any of them is freed or goes out of scope.
    renderer.join();
    EXPECT_GE(textured_passes.load(), 50);
    EXPECT_GT(texels.load(), 0u);
    render.texture_free(plain);
    render.texture_free(scaled);
    render.target_free(&target);
}

// The first target that is not hidden carries the interface; freeing it hands the interface on.
TEST(RenderManager, TheUiTargetAndTargetIndexes)
{
    // The machine is built but not started, so the host has made no targets and the test has the
    // list to itself.
    screen_machine rig(screen_system::DUAL, zelk::test::configured({}, false));
    render_manager &render = rig.render();
    render_target *const hidden = render.target_alloc(nullptr, TARGET_HIDDEN);
    EXPECT_EQ(render.ui_target(), nullptr);
    // With no target to carry the interface, the aspect falls back to 1.
    EXPECT_EQ(render.ui_aspect(), 1.0f);
    render_target *const a = render.target_alloc();
    render_target *const b = render.target_alloc();
    EXPECT_EQ(render.ui_target(), a);
    EXPECT_TRUE(a->is_ui_target());
    EXPECT_FALSE(hidden->is_ui_target());
    // The two numberings differ. A target's own index is its place among all targets, hidden ones
    // included, while target_by_index counts only those that are not hidden. So the first visible
    // target has index 1 and is found under 0.
    EXPECT_EQ(hidden->index(), 0);
    EXPECT_EQ(a->index(), 1);
    EXPECT_EQ(render.target_by_index(0), a);
    EXPECT_EQ(render.target_by_index(1), b);
    EXPECT_EQ(render.target_by_index(2), nullptr);
    EXPECT_EQ(render.target_by_index(-1), nullptr);

    render.target_free(nullptr);
    EXPECT_EQ(render.ui_target(), a);
    // Freeing the target that carries the interface passes it to the next visible one. The index
    // of that target drops from 2 to 1, so an index must not be kept across a free.
    render.target_free(a);
    EXPECT_EQ(render.ui_target(), b);
    EXPECT_EQ(b->index(), 1);
    render.target_free(b);
    EXPECT_EQ(render.ui_target(), nullptr) << "a hidden target never carries the interface";
    EXPECT_EQ(render.target_by_index(0), nullptr);
    render.target_free(hidden);
    EXPECT_EQ(render.first_target(), nullptr);
}

// A minimised window is 0 x 0; a pixel aspect that would divide by zero or spread NaN counts as 1.
TEST(RenderTarget, SetBoundsKeepsUsableSizes)
{
    screen_machine rig(screen_system::DUAL);
    render_target &target = *rig.host().targets()[0];
    EXPECT_EQ(target.width(), 640);
    EXPECT_EQ(target.height(), 480);
    // Before any bounds are set the pixel aspect reads 0, which set_bounds itself does not store.
    EXPECT_EQ(target.pixel_aspect(), 0.0f);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // Each row gives what is passed in and what must be stored. A width or height below 1 becomes
    // 1, each on its own, so -5 by 10 is kept as 1 by 10. A positive finite aspect such as 0.5 is
    // kept.
    struct
    {
        s32 w, h;
        float aspect;
        s32 stored_w, stored_h;
        float stored_aspect;
    } const cases[] = {{800, 600, 0.0f, 800, 600, 1.0f}, {800, 600, 0.5f, 800, 600, 0.5f},    {0, 0, 1.0f, 1, 1, 1.0f},
                       {-5, 10, -2.0f, 1, 10, 1.0f},     {1920, 1080, nan, 1920, 1080, 1.0f}, {1, 1, inf, 1, 1, 1.0f}};
    for (auto const &c : cases)
    {
        target.set_bounds(c.w, c.h, c.aspect);
        EXPECT_EQ(target.width(), c.stored_w) << c.w;
        EXPECT_EQ(target.height(), c.stored_h) << c.h;
        EXPECT_EQ(target.pixel_aspect(), c.stored_aspect) << c.aspect;
        // The float bounds follow the stored size and not the size passed in, so they are at least
        // 1 by 1 too.
        EXPECT_EQ(target.bounds().x1, float(c.stored_w));
        EXPECT_EQ(target.bounds().y1, float(c.stored_h));
    }
}

// Scale mode, aspect handling, orientation and layers as the options give them at construction.
TEST(RenderTarget, OptionsDecideScalingOrientationAndLayers)
{
    struct option
    {
        char const *name;
        char const *value;
    };
    // The rows fix the precedence: stretching both ways automatically wins over stretching in x,
    // and x over y. A hidden target ignores the switches for uneven stretch and for keeping the
    // aspect. Turning right and flipping in x cancels the x flip within ROT90, which leaves only
    // the swapped axes. For the system drawn at 270 degrees, refusing rotation gives ROT90, the
    // quarter turn that undoes it.
    struct
    {
        game_driver const *system;
        std::vector<option> options;
        u32 flags;
        s32 mode;
        bool keepaspect;
        int orientation;
        u8 layers;
    } const cases[] = {
        {&driver_rigplain, {}, 0, SCALE_UNEVEN_STRETCH, true, ROT0, 2},
        {&driver_rigplain, {{"unevenstretch", "0"}}, 0, SCALE_INTEGER, true, ROT0, 2},
        {&driver_rigplain, {{"unevenstretchy", "1"}}, 0, SCALE_UNEVEN_STRETCH_Y, true, ROT0, 2},
        {&driver_rigplain,
         {{"unevenstretchy", "1"}, {"unevenstretchx", "1"}},
         0,
         SCALE_UNEVEN_STRETCH_X,
         true,
         ROT0,
         2},
        {&driver_rigplain, {{"unevenstretchx", "1"}, {"autostretchxy", "1"}}, 0, SCALE_AUTO_STRETCH_XY, true, ROT0, 2},
        {&driver_rigplain, {{"keepaspect", "0"}}, 0, SCALE_UNEVEN_STRETCH, false, ROT0, 2},
        {&driver_rigplain, {{"unevenstretch", "0"}}, TARGET_HIDDEN, SCALE_UNEVEN_STRETCH, false, ROT0, 2},
        {&driver_rigplain, {{"artwork_crop", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT0, 3},
        {&driver_rigplain, {{"ror", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT90, 2},
        {&driver_rigplain, {{"rol", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT270, 2},
        {&driver_rigplain, {{"ror", "1"}, {"flipx", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ORIENTATION_SWAP_XY, 2},
        {&driver_rigplain, {{"flipy", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ORIENTATION_FLIP_Y, 2},
        {&driver_rigplain, {{"autoror", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT0, 2},
        {&driver_rigplain, {{"rotate", "0"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT0, 2},
        {&driver_rigrot270, {}, 0, SCALE_UNEVEN_STRETCH, true, ROT0, 2},
        {&driver_rigrot270, {{"rotate", "0"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT90, 2},
        {&driver_rigrot270, {{"autoror", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT90, 2},
        {&driver_rigrot270, {{"autorol", "1"}}, 0, SCALE_UNEVEN_STRETCH, true, ROT270, 2},
    };
    int row = 0;
    for (auto const &c : cases)
    {
        screen_machine::settings how;
        // The system is replaced for each row, and the machine is not started, since the target
        // reads its options as it is made.
        how.system = c.system;
        how.start = false;
        // The options are copied, and the function captures that copy by value, so it does not
        // depend on the table row.
        auto const options = c.options;
        how.options = [options](emu_options &o)
        {
            for (auto const &[name, value] : options)
                o.set_value(name, value, OPTION_PRIORITY_CMDLINE);
        };
        screen_machine rig(screen_system::DUAL, how);
        render_target &target = *rig.render().target_alloc(nullptr, c.flags);
        EXPECT_EQ(target.scale_mode(), c.mode) << row;
        EXPECT_EQ(target.keepaspect(), c.keepaspect) << row;
        EXPECT_EQ(target.orientation(), c.orientation) << row;
        // The base values are those the options gave at construction and start out equal to the
        // current ones. Saving compares against them later.
        EXPECT_EQ(target.base_orientation(), c.orientation) << row;
        EXPECT_EQ(target.layer_config(), c.layers) << row;
        EXPECT_EQ(target.base_layer_config(), c.layers) << row;
        // Bit 0 of the layer value is the one that zooms to the screen, so 2 means off and 3 means
        // on.
        EXPECT_EQ(target.zoom_to_screen(), (c.layers & 1) != 0) << row;
        ++row;
    }
}

// For a screen's container the aspect is that of the visible area as it is turned, kept within
// limits. For the interface it is that of the target's surface, with no limits.
TEST(RenderManager, UiAspectOfTheInterfaceAndOfScreens)
{
    screen_machine rig(screen_system::DUAL);
    render_manager &render = rig.render();
    screen_device &screen = rig.screen();
    render_container &container = screen.container();
    EXPECT_FLOAT_EQ(render.ui_aspect(&container), 0.75f);

    // 320 by 240 gives 240 / 320 = 0.75, and turned on its side 320 / 240. An area of 100 by 400
    // would give 4 and is held at 1.5, and one of 400 by 100 would give 0.25 and is raised to
    // 0.66.
    struct
    {
        rectangle visarea;
        int orientation;
        float aspect;
    } const cases[] = {{rectangle(0, 319, 0, 239), 0, 0.75f},
                       {rectangle(0, 239, 0, 319), 0, 320.0f / 240.0f},
                       {rectangle(0, 319, 0, 239), ORIENTATION_SWAP_XY, 320.0f / 240.0f},
                       {rectangle(0, 99, 0, 399), 0, 1.5f},
                       {rectangle(0, 399, 0, 99), 0, 0.66f}};
    for (auto const &c : cases)
    {
        screen.configure(400, 400, c.visarea, screen.frame_period());
        // The settings are read, changed in one field and written back, because setting them
        // replaces the whole set.
        render_container::user_settings settings = container.get_user_settings();
        settings.orientation = c.orientation;
        container.set_user_settings(settings);
        EXPECT_FLOAT_EQ(render.ui_aspect(&container), c.aspect) << c.visarea.max_x << "x" << c.visarea.max_y;
    }

    // The interface: the UI target's surface, without limits.
    render_target &ui = *render.ui_target();
    ui.set_bounds(1280, 720, 1.0f);
    EXPECT_FLOAT_EQ(render.ui_aspect(), 0.5625f);
    EXPECT_FLOAT_EQ(render.ui_aspect(&render.ui_container()), 0.5625f);
    // 320 / 1280 is 0.25, and a pixel aspect of 2 halves it to 0.125. Turning the target by a
    // quarter inverts this to 8, far beyond what a screen's container would be allowed.
    ui.set_bounds(1280, 320, 2.0f);
    EXPECT_FLOAT_EQ(render.ui_aspect(), 0.125f);
    ui.set_orientation(ROT90);
    EXPECT_FLOAT_EQ(render.ui_aspect(), 8.0f);
}

// "auto", an empty name or no match: the view of the target's own screen when every screen has
// a target; otherwise a case-blind prefix of a view's name.
TEST(RenderTarget, ConfiguredViews)
{
    screen_machine rig(screen_system::DUAL);
    // The second target is used because its own screen's view is 1, which tells the fallback apart
    // from a plain default of 0.
    render_target &second = *rig.host().targets()[1];
    EXPECT_EQ(rig.host().targets()[0]->view(), 0u);
    EXPECT_EQ(second.view(), 1u);
    // With two targets for two screens the fallback is view 1, but with one target it is view 2.
    // The last name starts with a full view name and goes on, so it is no prefix of any view and
    // falls back as well.
    struct
    {
        char const *name;
        int numtargets;
        unsigned view;
    } const cases[] = {
        {"auto", 2, 1},     {"", 2, 1},        {nullptr, 2, 1}, {"sCREEN 0 st", 2, 0},
        {"Screen 1", 2, 1}, {"nothing", 2, 1}, {"auto", 1, 2},  {"Screen 0 Standard (4:3) and more", 2, 1}};
    for (auto const &c : cases)
        EXPECT_EQ(second.configured_view(c.name, 1, c.numtargets), c.view) << (c.name ? c.name : "null");
}

// A hidden target made first (the snapshot's) takes no screen from the host's targets: each of
// them still starts on its own screen's view, and saved settings number them as the load does.
TEST(RenderTarget, AHiddenTargetShiftsNoScreen)
{
    // The machine is not started yet, so the hidden target can be made before the host's own and
    // comes first in the list.
    screen_machine rig(screen_system::DUAL, zelk::test::configured({}, false));
    render_manager &render = rig.render();
    render_target *const hidden = render.target_alloc(nullptr, TARGET_HIDDEN);
    rig.start();
    ASSERT_EQ(rig.host().targets().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        render_target &target = *rig.host().targets()[i];
        // The hidden target holds index 0, so the host's targets have 1 and 2, while their visible
        // indexes are 0 and 1. Choosing a screen by the plain index would give the first target
        // the second screen.
        EXPECT_EQ(target.index(), int(i) + 1);
        EXPECT_EQ(render.visible_index(target), int(i));
        layout_view const *const view = target.current_view();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->visible_screen_count(), 1u) << i;
        EXPECT_TRUE(view->has_visible_screen(rig.screen(i == 0 ? "screen" : "screen2"))) << i;
        EXPECT_EQ(target.configured_view("auto", int(i), 2), target.view());
    }
    EXPECT_EQ(render.visible_index(*hidden), -1);
    // A hidden target has no visible index of its own, so the caller passes one, and 0 picks the
    // same view as for the first visible target.
    EXPECT_EQ(hidden->configured_view("auto", 0, 2), rig.host().targets()[0]->view());
}

// A target made after the devices started has its items bound as it is made: its first list
// builds without a call to resolve_tags.
TEST(RenderTarget, ATargetMadeAfterTheStartBuildsItsList)
{
    screen_machine rig(screen_system::DUAL);
    render_manager &render = rig.render();
    // Visible and hidden targets are both tried, as each has to bind its items on its own.
    for (u32 flags : {u32(0), u32(TARGET_HIDDEN)})
    {
        render_target &late = *render.target_alloc(nullptr, flags);
        // The name picks the second screen's view by prefix, so the last two arguments would count
        // only if nothing matched.
        late.set_view(late.configured_view("Screen 1", 0, 1));
        late.set_bounds(640, 480, 1.0f);
        render_primitive_list &list = late.get_primitives();
        // The list is locked while it is walked, as a renderer would do.
        list.acquire_lock();
        std::size_t quads = 0;
        for (render_primitive const *prim = list.first(); prim; prim = prim->next())
            quads += prim->type == render_primitive::QUAD;
        list.release_lock();
        // At least one quad must be there. An exact number would tie the test to how many quads
        // the view needs.
        EXPECT_GE(quads, 1u) << flags;
        render.target_free(&late);
    }
}

// The headless host: one target per screen, each on its configured view; one for a machine
// without screens, so that the interface always has a target.
TEST(VideoNone, TargetsStartOnTheirConfiguredViews)
{
    {
        screen_machine rig(screen_system::DUAL, with_options(
                                                    [](emu_options &o)
                                                    {
                                                        // The general option applies to the first target
                                                        // here, and the one with the suffix 1 to the second,
                                                        // as suffixes count from 0. The two are crossed so
                                                        // that neither target could end up right by its
                                                        // default.
                                                        o.set_value("view", "screen 1", OPTION_PRIORITY_CMDLINE);
                                                        o.set_value("view1", "Screen 0", OPTION_PRIORITY_CMDLINE);
                                                    }));
        ASSERT_EQ(rig.host().targets().size(), 2u);
        EXPECT_EQ(rig.host().targets()[0]->view(), 1u);
        EXPECT_EQ(rig.host().targets()[1]->view(), 0u);
        EXPECT_EQ(rig.render().ui_target(), rig.host().targets()[0]);
    }
    screen_machine rig(screen_system::NONE);
    ASSERT_EQ(rig.host().targets().size(), 1u);
    ASSERT_NE(rig.host().targets()[0]->current_view(), nullptr);
    // Even without a screen there is a current view, just one that shows no screen, so code may
    // use the view without testing for a missing one.
    EXPECT_EQ(rig.host().targets()[0]->current_view()->visible_screen_count(), 0u);
    EXPECT_EQ(rig.render().ui_target(), rig.host().targets()[0]);
}

// Runs machines one after another on a settings directory of the test's own, so what one machine
// saves is what the next one loads. The saved file is examined from outside with an XML tool
// instead of with the code under test.
class VideoSettings : public zelk::test::TempDirTest
{
protected:
    screen_machine::settings options()
    {
        // The path is copied into the function, which may run after this method has returned.
        std::string const cfg = tmp("cfg");
        return with_options([cfg](emu_options &o)
                            { o.set_value("cfg_directory", cfg.c_str(), OPTION_PRIORITY_CMDLINE); });
    }
    // Returns the text that the query gives in the saved file. Error output is thrown away, so a
    // missing file or a failed query comes back as an empty string and not as \"0\".
    std::string xpath(std::string const &query)
    {
        std::string out = zelk::test::run_command("xmllint --xpath " + zelk::test::shell_quote(query) + " " +
                                                  zelk::test::shell_quote(tmp("cfg/rigplain.cfg")) + " 2>/dev/null")
                              .out;
        // The tool ends its output with a newline, which would spoil the exact comparisons.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // Writes a settings file by hand, with only the video part supplied by the caller, for input
    // that a save would not produce.
    void write_video(std::string const &video)
    {
        std::filesystem::create_directories(tmp("cfg"));
        zelk::test::write_file(tmp("cfg/rigplain.cfg"), "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\">\n"
                                                        "<system name=\"rigplain\">\n<video>\n" +
                                                            video + "</video>\n</system>\n</zelkconfig>\n");
    }
};

TEST_F(VideoSettings, WhatDiffersIsSavedAndComesBack)
{
    ZELK_REQUIRE_TOOL("xmllint");
    {
        // Nothing changed: nothing written.
        screen_machine rig(screen_system::DUAL, options());
        // Each machine loads before it saves, so the second machine also starts from what the
        // first one left in the file.
        rig.machine().configuration().load_settings();
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("count(//video/*)"), "0");
    {
        screen_machine rig(screen_system::DUAL, options());
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        target.set_view(1);
        target.set_zoom_to_screen(true);
        target.set_orientation(orientation_combine(ROT90, target.orientation()));
        // Only three of the container's settings are changed, on the second screen, so the file
        // must name that screen and leave the other out.
        render_container::user_settings settings = rig.screen("screen2").container().get_user_settings();
        settings.brightness = 1.5f;
        settings.xoffset = 0.25f;
        settings.yscale = 0.75f;
        rig.screen("screen2").container().set_user_settings(settings);
        rig.machine().configuration().save_settings();
    }
    // The interface is still on the first target, which is the default, so no element is written
    // for it.
    EXPECT_EQ(xpath("count(//video/interface)"), "0");
    EXPECT_EQ(xpath("count(//video/target)"), "1");
    EXPECT_EQ(xpath("string(//video/target/@index)"), "0");
    EXPECT_EQ(xpath("string(//video/target/@view)"), "Screen 1 Standard (4:3)");
    EXPECT_EQ(xpath("string(//video/target/@zoom)"), "1");
    EXPECT_EQ(xpath("string(//video/target/@rotate)"), "90");
    EXPECT_EQ(xpath("count(//video/screen)"), "1");
    EXPECT_EQ(xpath("string(//video/screen/@index)"), "1");
    EXPECT_EQ(xpath("string(//video/screen/@brightness)"), "1.500000");
    EXPECT_EQ(xpath("string(//video/screen/@hoffset)"), "0.250000");
    EXPECT_EQ(xpath("string(//video/screen/@vstretch)"), "0.750000");
    // The four attributes are the index and the three changed settings. Contrast, gamma and the
    // others are at their defaults and must not appear.
    EXPECT_EQ(xpath("count(//video/screen/@*)"), "4");
    {
        screen_machine rig(screen_system::DUAL, options());
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        EXPECT_EQ(target.view(), 1u);
        EXPECT_TRUE(target.zoom_to_screen());
        EXPECT_EQ(target.orientation(), int(ROT90));
        // The interface turns back by a quarter.
        EXPECT_EQ(rig.render().ui_container().orientation(), int(ROT270));
        render_container const &container = rig.screen("screen2").container();
        EXPECT_EQ(container.brightness(), 1.5f);
        EXPECT_EQ(container.xoffset(), 0.25f);
        EXPECT_EQ(container.yscale(), 0.75f);
        EXPECT_EQ(container.contrast(), 1.0f);
        // Back to the base: the target element goes.
        target.set_orientation(target.base_orientation());
        target.set_view(0);
        target.set_zoom_to_screen(false);
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("count(//video/target)"), "0");
    EXPECT_EQ(xpath("count(//video/screen)"), "1");
}

// A toggled collection of an artwork view: saved by view and collection name, restored into
// the view's mask, and left out again once back at the view's default.
TEST_F(VideoSettings, ToggledCollectionsAreSavedByName)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The layout has one view with both screens and two collections. The first is shown by default
    // and the second is marked as not visible, so one toggle can be tested in each direction.
    std::filesystem::create_directories(tmp("art/rigplain"));
    zelk::test::write_file(tmp("art/rigplain/default.lay"),
                           "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\">\n"
                           "<element name=\"box\"><rect/></element>\n<view name=\"Art\">\n"
                           "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>\n"
                           "<screen index=\"1\"><bounds x=\"4\" y=\"0\" width=\"4\" height=\"3\"/></screen>\n"
                           "<collection name=\"Bezel\"><element ref=\"box\"><bounds x=\"0\" y=\"3\" width=\"8\" "
                           "height=\"1\"/></element></collection>\n"
                           "<collection name=\"Lamps\" visible=\"no\"><element ref=\"box\"><bounds x=\"0\" y=\"4\" "
                           "width=\"8\" height=\"1\"/></element></collection>\n"
                           "</view>\n</zelklayout>\n");
    std::string const cfg = tmp("cfg");
    std::string const art = tmp("art");
    auto const how = with_options(
        [cfg, art](emu_options &o)
        {
            o.set_value("cfg_directory", cfg.c_str(), OPTION_PRIORITY_CMDLINE);
            o.set_value("artpath", art.c_str(), OPTION_PRIORITY_CMDLINE);
            // The view is chosen by option, which makes it the configured one. Saving then writes
            // the collections but no view attribute.
            o.set_value("view", "Art", OPTION_PRIORITY_CMDLINE);
        });
    u32 defaults = 0;
    {
        screen_machine rig(screen_system::DUAL, how);
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        ASSERT_EQ(target.view_name(target.view()), std::string("Art"));
        defaults = target.visibility_mask();
        // Bit 0 is the first collection and bit 1 the second, so shown and hidden give binary 01.
        // Only these two bits are compared.
        EXPECT_EQ(defaults & 3u, 1u) << "Bezel shown, Lamps hidden";
        target.set_visibility_toggle(0, false);
        target.set_visibility_toggle(1, true);
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("string(//video/target/view/@name)"), "Art");
    EXPECT_EQ(xpath("count(//video/target/view/collection)"), "2");
    EXPECT_EQ(xpath("string(//video/target/view/collection[@name='Bezel']/@visible)"), "0");
    EXPECT_EQ(xpath("string(//video/target/view/collection[@name='Lamps']/@visible)"), "1");
    EXPECT_EQ(xpath("count(//video/target/@view)"), "0") << "the view itself is the configured one";
    {
        screen_machine rig(screen_system::DUAL, how);
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        // Both toggles were reversed, so the two low bits change from 01 to 10, which is the
        // default mask with 3 flipped, and the rest of the mask is as before.
        EXPECT_EQ(target.visibility_mask(), defaults ^ 3u);
        target.set_visibility_toggle(0, true);
        target.set_visibility_toggle(1, false);
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("count(//video/target)"), "0");
}

// With a hidden target in front, the saved index is the one the load counts.
TEST_F(VideoSettings, AHiddenTargetDoesNotShiftTheSavedIndexes)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The first pass saves and the second loads. The settings directory belongs to the fixture and
    // outlives each machine, and both machines have the same hidden target in front.
    for (int pass = 0; pass < 2; ++pass)
    {
        screen_machine::settings how = options();
        // Starting is put off so that the hidden target is made before the host's targets.
        how.start = false;
        screen_machine rig(screen_system::DUAL, how);
        rig.render().target_alloc(nullptr, TARGET_HIDDEN);
        rig.start();
        rig.machine().configuration().load_settings();
        render_target &second = *rig.host().targets()[1];
        if (pass == 0)
        {
            second.set_zoom_to_screen(true);
            rig.machine().configuration().save_settings();
            EXPECT_EQ(xpath("count(//video/interface)"), "0") << "the UI target is the first listed";
            // The second host target is third in the whole list but second among the visible ones,
            // so 1 is saved. Had the plain index been written, the load would look for a target
            // that does not exist.
            EXPECT_EQ(xpath("string(//video/target/@index)"), "1");
            EXPECT_EQ(xpath("string(//video/target/@zoom)"), "1");
        }
        else
        {
            EXPECT_TRUE(second.zoom_to_screen());
            EXPECT_FALSE(rig.host().targets()[0]->zoom_to_screen());
        }
    }
}

TEST_F(VideoSettings, RotationsAreSavedAgainstTheBase)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The base orientation is 0 here, so the angle written equals the orientation set. A flip has
    // no angle, so it is written as 0.
    struct
    {
        int orientation;
        char const *rotate;
    } const cases[] = {{int(ROT180), "180"}, {int(ROT270), "270"}, {int(ORIENTATION_FLIP_X), "0"}};
    for (auto const &c : cases)
    {
        {
            screen_machine rig(screen_system::DUAL, options());
            rig.machine().configuration().load_settings();
            // The file from the previous case is loaded first, but this sets the orientation
            // outright, so the cases do not add up.
            rig.host().targets()[1]->set_orientation(c.orientation);
            rig.machine().configuration().save_settings();
        }
        EXPECT_EQ(xpath("string(//video/target/@index)"), "1") << c.rotate;
        EXPECT_EQ(xpath("string(//video/target/@rotate)"), c.rotate);
        screen_machine rig(screen_system::DUAL, options());
        rig.machine().configuration().load_settings();
        // A flip alone loads as no change; the second target does not carry the interface.
        EXPECT_EQ(rig.host().targets()[1]->orientation(), c.rotate == std::string("0") ? 0 : c.orientation);
        // The interface is carried by the first target, so turning the second one must leave the
        // interface container unturned.
        EXPECT_EQ(rig.render().ui_container().orientation(), 0);
    }
}

// Values outside the accepted sets are skipped; colour corrections are limited to their options'
// ranges and values that are not finite keep the current ones.
TEST_F(VideoSettings, BadValuesAreSkippedOrLimited)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // Each element has a fault of its own: an unknown view, a zoom and angles outside the accepted
    // sets, indexes for which there is no target or screen, numbers that are not finite or not
    // numbers at all, and an element with an unknown name. The interface element is valid and must
    // still take effect.
    write_video("<interface target=\"1\"/>\n"
                "<target index=\"0\" view=\"No Such View\" zoom=\"2\" rotate=\"45\"/>\n"
                "<target index=\"1\" view=\"screen 0 standard (4:3)\" rotate=\"-90\"/>\n"
                "<target index=\"7\" zoom=\"1\"/>\n"
                "<screen index=\"0\" brightness=\"nan\" contrast=\"99\" gamma=\"0.01\" hoffset=\"inf\" "
                "hstretch=\"-2.5\" voffset=\"1e999\" vstretch=\"x\"/>\n"
                "<screen index=\"5\" brightness=\"0.5\"/>\n"
                "<screen index=\"-1\" brightness=\"0.5\"/>\n"
                "<unknown/>\n");
    screen_machine rig(screen_system::DUAL, options());
    rig.machine().configuration().load_settings();
    render_target &first = *rig.host().targets()[0];
    render_target &second = *rig.host().targets()[1];
    EXPECT_EQ(rig.render().ui_target(), &second);
    EXPECT_EQ(first.view(), 0u);
    EXPECT_FALSE(first.zoom_to_screen());
    EXPECT_EQ(first.orientation(), 0);
    // The saved name differs from the view's name only in case. The view option would accept it,
    // but a saved setting does not, so the target stays on its own view 1.
    EXPECT_EQ(second.view(), 1u) << "view names compare exactly";
    EXPECT_EQ(second.orientation(), 0);
    render_container const &container = rig.screen().container();
    EXPECT_EQ(container.brightness(), 1.0f);
    // 99 is cut to the upper limit of 2, and the gamma of 0.01 is raised to the lower limit of
    // 0.1. The brightness was not a number, so it keeps its 1.0 and is not limited.
    EXPECT_EQ(container.contrast(), 2.0f);
    EXPECT_EQ(container.gamma(), 0.1f);
    EXPECT_EQ(container.xoffset(), 0.0f);
    // A negative stretch is finite and is kept, while the overflowing and unreadable values beside
    // it leave their defaults.
    EXPECT_EQ(container.xscale(), -2.5f);
    EXPECT_EQ(container.yoffset(), 0.0f);
    EXPECT_EQ(container.yscale(), 1.0f);
    EXPECT_EQ(rig.screen("screen2").container().brightness(), 1.0f);

    rig.machine().configuration().save_settings();
    // Saving again writes what was accepted and not what was read: the limited contrast and gamma
    // appear with their new values, the skipped brightness is at its default and is left out, and
    // so are both targets.
    EXPECT_EQ(xpath("string(//video/interface/@target)"), "1");
    EXPECT_EQ(xpath("count(//video/target)"), "0");
    EXPECT_EQ(xpath("string(//video/screen/@contrast)"), "2.000000");
    EXPECT_EQ(xpath("string(//video/screen/@gamma)"), "0.100000");
    EXPECT_EQ(xpath("count(//video/screen/@brightness)"), "0");
}

} // namespace
