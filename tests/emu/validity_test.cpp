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

TEST(ValidityChecker, ValidateTagReportsTheFirstProblem)
{
    struct tag_case
    {
        char const *tag;
        char const *expected;
    };
    tag_case const cases[] = {
            {"bank1", ""},
            {"^sub:bank.0$", ""},
            {"", "Found 0-length tag\n"},
            {nullptr, "Found 0-length tag\n"},
            {"main", "Invalid generic tag 'main' used\n"},
            {":sub:audio", "Invalid generic tag ':sub:audio' used\n"},
            {"mainbank", ""},
            {"Bank 1", "Tag 'Bank 1' contains upper-case characters\n"},
            {"bank 1", "Tag 'bank 1' contains spaces\n"},
            {"bank-1/x", "Tag 'bank-1/x' contains invalid character '-'\n"},
            {"sub:", "Tag 'sub:' is too short (must be at least 1 characters)\n"},
    };
    validity_checker checker;
    for (tag_case const &c : cases)
    {
        zelk::test::output_capture capture;
        checker.validate_tag(c.tag);
        EXPECT_EQ(capture.errors(), c.expected) << (c.tag ? c.tag : "(null)");
    }
}

} // namespace
