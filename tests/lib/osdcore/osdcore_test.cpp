/*
 * Exercises the host layer's clock, environment, command line and exit request through its free
 * functions. The environment and the exit request belong to the whole process, so those tests
 * first set or check the state they start from. Variable expansion is driven by a table of inputs
 * and exact results, followed by sizes far beyond any ordinary path.
 */
#include "lib/osdcore/osdcore.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(OsdCore, SleepWaitsAtLeastTheRequestedTime)
{
    ASSERT_EQ(osd_ticks_per_second(), 1'000'000'000u);
    osd_ticks_t const start = osd_ticks();
    // A hundredth of 1,000,000,000 ticks is 10,000,000, or 10 ms. Only a lower bound is checked,
    // because a busy host may wake the thread late.
    osd_sleep(osd_ticks_per_second() / 100);
    EXPECT_GE(osd_ticks() - start, osd_ticks_per_second() / 100);
}

TEST(OsdCore, TicksAreMonotonic)
{
    osd_ticks_t previous = osd_ticks();
    for (int i = 0; i < 1000; ++i)
    {
        osd_ticks_t const now = osd_ticks();
        // Equal readings are allowed, since two calls can fall within one tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

namespace
{

using zelk::test::scoped_env;

} // namespace

TEST(OsdCore, SubstEnvExpandsSetVariablesOnly)
{
    scoped_env env;
    env.set("ZELK_T_A", "alpha")
        .set("ZELK_T_EMPTY", "")
        .set("ZELK_T_UNSET", nullptr)
        .set("ZELK_T_REF", "$ZELK_T_A")
        .set("ZELK_T_A_B", "joined")
        .set("HOME", "/home/tester");
    struct subst_case
    {
        char const *text;
        char const *expanded;
    };
    // Text that does not form a reference to a set variable stays as written, including unclosed
    // or malformed braces. In "$$ZELK_T_A" the first sign has no name after it and is kept, then
    // the second starts a reference, giving "$alpha". A tilde counts only as the very first
    // character with a slash behind it.
    subst_case const cases[] = {
        {"", ""},
        {"plain/path", "plain/path"},
        {"$ZELK_T_A", "alpha"},
        {"${ZELK_T_A}", "alpha"},
        {"${ZELK_T_A}x", "alphax"},
        {"$ZELK_T_A/x", "alpha/x"},
        {"$ZELK_T_A.x", "alpha.x"},
        {"$ZELK_T_Ax", "$ZELK_T_Ax"}, // the name is the longest run
        {"$ZELK_T_A_B", "joined"},
        {"$ZELK_T_A$ZELK_T_A", "alphaalpha"},
        {"roms;$ZELK_T_A/x;;", "roms;alpha/x;;"},
        {"$ZELK_T_UNSET/x", "$ZELK_T_UNSET/x"},
        {"${ZELK_T_UNSET}", "${ZELK_T_UNSET}"},
        {"$ZELK_T_EMPTY|", "|"},
        {"$ZELK_T_REF", "$ZELK_T_A"}, // values are not expanded again
        {"$", "$"},
        {"$/", "$/"},
        {"${", "${"},
        {"${}", "${}"},
        {"${ZELK_T_A", "${ZELK_T_A"},
        {"${ZELK_T_A-x}", "${ZELK_T_A-x}"},
        {"${ ZELK_T_A}", "${ ZELK_T_A}"},
        {"$$", "$$"},
        {"$$ZELK_T_A", "$alpha"},
        {"%ZELK_T_A%", "%ZELK_T_A%"},
        {"~/roms", "/home/tester/roms"},
        {"~/$ZELK_T_A", "/home/tester/alpha"},
        {"~", "~"},
        {"~root/x", "~root/x"},
        {"a/~/b", "a/~/b"},
        {" ~/x", " ~/x"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(osd_subst_env(c.text), c.expanded) << c.text;
}

TEST(OsdCore, SubstEnvWithoutHomeOrWithHugeValues)
{
    scoped_env env;
    env.set("HOME", nullptr);
    EXPECT_EQ(osd_subst_env("~/roms"), "~/roms");

    std::string const huge(1 << 20, 'v');
    env.set("ZELK_T_HUGE", huge.c_str());
    EXPECT_EQ(osd_subst_env("<$ZELK_T_HUGE>"), "<" + huge + ">");
    // None of these 1,048,576 signs starts a name, so each must be copied through; recursing once
    // per sign could exhaust the stack.
    std::string const long_text(1 << 20, '$');
    EXPECT_EQ(osd_subst_env(long_text), long_text);
}

TEST(OsdCore, GetenvAndSetenv)
{
    scoped_env env;
    env.set("ZELK_T_VAR", nullptr);
    EXPECT_EQ(osd_getenv("ZELK_T_VAR"), nullptr);
    EXPECT_EQ(osd_setenv("ZELK_T_VAR", "first", 0), 0);
    EXPECT_STREQ(osd_getenv("ZELK_T_VAR"), "first");
    // Zero as the last argument keeps an existing value and still reports success.
    EXPECT_EQ(osd_setenv("ZELK_T_VAR", "second", 0), 0);
    EXPECT_STREQ(osd_getenv("ZELK_T_VAR"), "first");
    EXPECT_EQ(osd_setenv("ZELK_T_VAR", "third", 1), 0);
    EXPECT_STREQ(osd_getenv("ZELK_T_VAR"), "third");
    EXPECT_EQ(osd_setenv("ZELK_T_VAR", "", 1), 0);
    EXPECT_STREQ(osd_getenv("ZELK_T_VAR"), "");

    // The value is copied: changing the caller's buffer changes nothing.
    char buffer[] = "copied";
    EXPECT_EQ(osd_setenv("ZELK_T_VAR", buffer, 1), 0);
    buffer[0] = 'X';
    EXPECT_STREQ(osd_getenv("ZELK_T_VAR"), "copied");

    EXPECT_NE(osd_setenv("", "x", 1), 0);
    EXPECT_NE(osd_setenv("A=B", "x", 1), 0);
    EXPECT_NE(osd_setenv(nullptr, "x", 1), 0);
    // A null value is an error here, not a request to unset the variable.
    EXPECT_NE(osd_setenv("ZELK_T_VAR", nullptr, 1), 0);
    EXPECT_EQ(osd_getenv(nullptr), nullptr);
}

TEST(OsdCore, CommandLineKeepsTheBytesGiven)
{
    char arg0[] = "zelk";
    char arg1[] = "-rompath";
    // The lone 0xFF is not valid UTF-8, so any conversion between encodings would alter or reject
    // this argument.
    char arg2[] = "caf\xC3\xA9 \xFF;x";
    char arg3[] = "";
    char *argv[] = {arg0, arg1, arg2, arg3, nullptr};
    EXPECT_EQ(osd_get_command_line(4, argv), (std::vector<std::string>{"zelk", "-rompath", "caf\xC3\xA9 \xFF;x", ""}));
    // The count decides, not the array: zero gives an empty list although argv still holds four
    // strings.
    EXPECT_TRUE(osd_get_command_line(0, argv).empty());
}

TEST(OsdCore, ExitRequestIsHandedOverOnce)
{
    // Fails if an earlier test in the same process left a request pending.
    EXPECT_FALSE(osd_take_exit_request());
    osd_request_exit();
    osd_request_exit(); // two events before the loop looks are one request
    EXPECT_TRUE(osd_take_exit_request());
    EXPECT_FALSE(osd_take_exit_request());
}
