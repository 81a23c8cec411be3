// A frame of the render system in its steady state allocates nothing: a primitive list rebuilt
// with 64 primitives and their references, and a container emptied and refilled with 64 quads.
#include "emu/render/render.h"

#include "emu/machine.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace zelk::test;

TEST(RenderAllocations, SteadyStateFramesAllocateNothing)
{
    test_machine m(driver_rigplain);
    render_manager &render = m.machine().render();
    render_container &container = render.ui_container();
    std::vector<bitmap_argb32> bitmaps;
    // A texture keeps a pointer to its bitmap, so the vector must not move its elements while it
    // is filled. Room for all four is made first.
    bitmaps.reserve(4);
    std::vector<render_texture *> textures;
    for (int i = 0; i < 4; ++i)
    {
        bitmaps.emplace_back(16, 16);
        textures.push_back(render.texture_alloc());
        textures.back()->set_bitmap(bitmaps.back(), bitmaps.back().cliprect(), TEXFORMAT_ARGB32);
    }
    render_primitive_list list;

    auto const frame = [&]
    {
        // The list stays locked from the release of the old primitives until the new ones are all
        // in place.
        list.acquire_lock();
        list.release_all();
        for (int i = 0; i < 64; ++i)
        {
            render_primitive *const prim = list.alloc(render_primitive::QUAD);
            prim->bounds = {float(i), 0.0f, float(i + 1), 1.0f};
            prim->color = {1.0f, 1.0f, 1.0f, 1.0f};
            // The 64 primitives share four textures in turn, and each lookup notes its reference
            // in the list.
            textures[std::size_t(i % 4)]->get_scaled(16, 16, prim->texture, list);
            // The flag is true only for the last primitive, which goes back to the pool instead of
            // into the list. That is why 63 are counted below, not 64.
            list.append_or_return(prim, i == 63);
        }
        list.release_lock();
        container.empty();
        for (int i = 0; i < 64; ++i)
            container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(0xffffffff), textures[std::size_t(i % 4)], 0);
    };

    // The first frames fill the pools that later frames draw from.
    for (int warm = 0; warm < 3; ++warm)
        frame();
    allocation_counter count;
    frame();
    EXPECT_EQ(count.value(), 0U);
    EXPECT_EQ(list.count(), 63);
    // A bitmap used by 16 primitives is referenced once, hence four.
    EXPECT_EQ(list.reference_count(), 4);
    EXPECT_EQ(container.items().count(), 64);

    // The quads still name the textures, so they must go before the textures are freed.
    container.empty();
    for (render_texture *texture : textures)
        render.texture_free(texture);
}

} // namespace
