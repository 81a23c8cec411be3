// The validity checker as a listener on the output stack.
#include "validity.h"

#include "osdoutput.h"

#include "outputcapture.h"

#include <gtest/gtest.h>

namespace
{

TEST(ValidityChecker, CountsAndCollectsPerItem)
{
    zelk::test::output_capture below;
    validity_checker checker;
    {
        validity_checker::item_scope const scope(checker, "Driver x, device y: ");
        osd_printf_error("first %d\n", 1);
        osd_printf_error("second\n");
        osd_printf_warning("careful\n");
        osd_printf_verbose("passes through\n");
    }
    EXPECT_EQ(checker.errors(), 2);
    EXPECT_EQ(checker.warnings(), 1);
    EXPECT_EQ(checker.error_text(), "Driver x, device y: first 1\nDriver x, device y: second\n");
    EXPECT_EQ(checker.warning_text(), "Driver x, device y: careful\n");
    EXPECT_EQ(below.errors(), "");
    EXPECT_EQ(below.verbose(), "passes through\n");

    // Off the stack again: messages reach the listener below.
    osd_printf_error("after\n");
    EXPECT_EQ(checker.errors(), 2);
    EXPECT_EQ(below.errors(), "after\n");

    checker.add_ioport(":in0");
    EXPECT_EQ(checker.ioport_set().count(":in0"), 1u);
    EXPECT_FALSE(checker.validate_all());
}

} // namespace
