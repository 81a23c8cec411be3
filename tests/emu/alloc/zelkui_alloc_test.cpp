// The user interface's idle in-game frame allocates nothing once the first has made the font
// and its glyphs: no pop-up, no counter, no image text.
#include "frontend/zelkui.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

namespace
{

TEST(UiAllocations, AnIdleInGameFrameAllocatesNothing)
{
    zelk::test::ui_machine m;
    m.frame();
    m.frame();
    long allocations = -1;
    {
        allocation_counter count;
        m.ui().update_and_render(m.container());
        allocations = long(count.value());
    }
    EXPECT_EQ(allocations, 0);
    // The counter's own frames (its layout, a speed text) do allocate: the count is live.
    m.ui().set_show_fps(true);
    long shown = -1;
    {
        allocation_counter count;
        m.ui().update_and_render(m.container());
        shown = long(count.value());
    }
    EXPECT_GT(shown, 0);
}

} // namespace
