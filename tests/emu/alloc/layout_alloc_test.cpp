// A view's recompute reuses its lists: once they have grown, recomputing a view of 1,000 items
// (clickable, some animated) allocates nothing.
#include "emu/render/layout.h"

#include "emu/machine.h"

#include "lib/util/xmlfile.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace zelk::test;

TEST(LayoutAllocations, SecondRecomputeOfAThousandItemsAllocatesNothing)
{
    test_machine m(driver_rigplain);
    // The repeat places item i at x = i, so the items span 0 to 1000 side by side. The second
    // bounds, for state 1, moves an item down a row, which makes each one animated.
    std::string const text =
        "<zelklayout version=\"2\"><element name=\"e\"><rect/></element><view name=\"v\">"
        "<repeat count=\"1000\"><param name=\"i\" start=\"0\" increment=\"1\"/>"
        "<element ref=\"e\" clickthrough=\"no\"><bounds x=\"~i~\" y=\"0\" width=\"1\" height=\"1\"/>"
        "<bounds state=\"1\" x=\"~i~\" y=\"1\" width=\"1\" height=\"1\"/></element>"
        "</repeat></view></zelklayout>";
    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
    ASSERT_TRUE(doc);
    layout_file file(m.machine().root_device(), *doc, nullptr, nullptr);
    layout_view &view = file.views().front();
    // This first pass grows the lists; the counter must come after it.
    view.recompute(view.default_mask(), false);

    allocation_counter count;
    // Both values of the second argument are counted, ending with the one used in the warm-up.
    view.recompute(view.default_mask(), true);
    view.recompute(view.default_mask(), false);
    EXPECT_EQ(count.value(), 0U);
    EXPECT_EQ(view.items().size(), 1000U);
    // Each item gives a left and a right edge, so 1000 items make 2000.
    EXPECT_EQ(view.clickable_edges_x().size(), 2000U);
    // Positions are fractions of the view's width: the last right edge is at 999 + 1 = 1000 of
    // 1000.
    EXPECT_FLOAT_EQ(view.clickable_edges_x().back().position(), 1.0f);
}

} // namespace
