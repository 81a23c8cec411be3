// A host's frame in the steady state allocates nothing: the screen quad and the interface's
// characters and rectangles go into their containers, the target is sized and builds its list
// from pooled primitives.
#include "emu/render/render.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/renderframe.h"

#include <gtest/gtest.h>

namespace
{

TEST(RenderTargetAllocations, AFrameAfterThreeAllocatesNothing)
{
    zelk::test::render_frame_rig rig;
    for (int warm = 0; warm < 3; ++warm)
        rig.frame();
    allocation_counter count;
    render_primitive_list &list = rig.frame();
    EXPECT_EQ(count.value(), 0U);
    // The screen, the two rectangles and the 40 characters, and what is cleared around them.
    EXPECT_GE(list.count(), 43);
}

} // namespace
