// Emulated time: ordering, the saturating sums, the exact product, the rounded quotient and the
// two texts, with python's exact integers judging a seeded table of cases.
#include "emu/attotime.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <limits>
#include <sstream>
#include <thread>

// Defined outside the unnamed namespace, beside attotime itself, so that googletest finds it when
// it prints a failed comparison. It shows the two stored parts as they are: -0.75 s reads as -1 s
// plus a quarter of a second in attoseconds.
static std::ostream &operator<<(std::ostream &out, attotime const &t)
{
    return out << t.seconds() << " s + " << t.attoseconds() << " as";
}

namespace
{

using namespace zelk::test;

constexpr attoseconds_t QUARTER = ATTOSECONDS_PER_SECOND / 4;

// The attoseconds are a fraction that is added even to negative seconds, so comparing seconds
// first and attoseconds second gives the true order: -1 s and three quarters is -0.25 s, just
// below zero. A time with seconds at or above the maximum counts as never, whatever its fraction.
TEST(Attotime, OrdersSecondsFirst)
{
    EXPECT_LT(attotime(0, ATTOSECONDS_PER_SECOND - 1), attotime(1, 0));
    EXPECT_LT(attotime(1, 5), attotime(1, 6));
    EXPECT_LT(attotime(-1, QUARTER * 3), attotime::zero);
    EXPECT_EQ(attotime(2, 7), attotime(2, 7));
    EXPECT_LT(attotime(ATTOTIME_MAX_SECONDS - 1, ATTOSECONDS_PER_SECOND - 1), attotime::never);
    EXPECT_TRUE(attotime::never.is_never());
    EXPECT_TRUE(attotime(ATTOTIME_MAX_SECONDS + 3, 5).is_never());
    EXPECT_TRUE(attotime::zero.is_zero());
    EXPECT_EQ(attotime::never.attoseconds(), 0);
}

TEST(Attotime, SumsCarryAndSaturate)
{
    // Each row holds both operands, then left + right and left - right. The first row carries: 1.6
    // + 0.5 gives 2.1. The second borrows: 3 s less 1 s and 1 as leaves 1 s and all but one
    // attosecond. In the third the carry alone lifts the seconds to the maximum, so the sum is
    // never.
    struct
    {
        attotime left, right, sum, difference;
    } const cases[] = {
        {attotime(1, 600'000'000'000'000'000), attotime(0, 500'000'000'000'000'000),
         attotime(2, 100'000'000'000'000'000), attotime(1, 100'000'000'000'000'000)},
        {attotime(3, 0), attotime(1, 1), attotime(4, 1), attotime(1, ATTOSECONDS_PER_SECOND - 1)},
        {attotime(ATTOTIME_MAX_SECONDS - 1, 900'000'000'000'000'000), attotime(0, 100'000'000'000'000'000),
         attotime::never, attotime(ATTOTIME_MAX_SECONDS - 1, 800'000'000'000'000'000)},
        {attotime::never, attotime(1, 0), attotime::never, attotime::never},
        // Only the left side of a difference is tested for never.
        {attotime(1, 0), attotime::never, attotime::never, attotime(1 - ATTOTIME_MAX_SECONDS, 0)},
        // The low end saturates at the smallest time, as the high end does at never.
        {attotime(INT32_MIN + 1, 0), attotime(999'999'999, 0), attotime(INT32_MIN + 1 + 999'999'999, 0),
         attotime(INT32_MIN, 0)},
        {attotime(INT32_MIN, 0), attotime(-5, QUARTER), attotime(INT32_MIN, 0), attotime(INT32_MIN + 4, QUARTER * 3)},
        {attotime(INT32_MIN, 0), attotime(0, 1), attotime(INT32_MIN, 1), attotime(INT32_MIN, 0)},
        // -0.75 s keeps a positive fraction.
        {attotime::zero, attotime(0, QUARTER * 3), attotime(0, QUARTER * 3), attotime(-1, QUARTER)},
    };
    for (auto const &c : cases)
    {
        EXPECT_EQ(c.left + c.right, c.sum) << c.left << " + " << c.right;
        EXPECT_EQ(c.left - c.right, c.difference) << c.left << " - " << c.right;
    }
}

TEST(Attotime, ProductsAndQuotients)
{
    constexpr attoseconds_t TENTH = ATTOSECONDS_PER_SECOND / 10;
    // The zero and never rows fix the order of the tests: never times 0 stays never, while a
    // finite time times 0 is zero, and dividing by 0 returns the value unchanged. A negative time
    // times 3 is expected to be never. Quotients round to the nearest attosecond, so 2 s / 3 ends
    // in 667 and 1 s / 3 in 333.
    struct
    {
        attotime value;
        char op;
        u32 factor;
        attotime result;
    } const cases[] = {
        {attotime::never, '*', 0, attotime::never},
        {attotime(2, 5 * TENTH), '*', 0, attotime::zero},
        {attotime(0, 6 * TENTH), '*', 2, attotime(1, 2 * TENTH)},
        {attotime(600'000'000, 0), '*', 2, attotime::never},
        {attotime(-1, 0), '*', 3, attotime::never},
        {attotime(1, 600'000'000'000'000'000), '*', 3, attotime(4, 800'000'000'000'000'000)},
        // A product of the attoseconds that overflows 64 bits taken naively.
        {attotime(0, ATTOSECONDS_PER_SECOND - 1), '*', 999'999'999u,
         attotime(999'999'998, ATTOSECONDS_PER_SECOND - 999'999'999)},
        {attotime(1, 0), '/', 0, attotime(1, 0)},
        {attotime::never, '/', 7, attotime::never},
        {attotime(1, 0), '/', 3, attotime(0, 333'333'333'333'333'333)},
        {attotime(2, 0), '/', 3, attotime(0, 666'666'666'666'666'667)},
        {attotime(1, 0), '/', 2, attotime(0, 5 * TENTH)},
        {attotime(5, 0), '/', 1, attotime(5, 0)},
        {attotime(0, ATTOSECONDS_PER_SECOND - 1), '/', 1, attotime(0, ATTOSECONDS_PER_SECOND - 1)},
        // (2 s - 1 as) / 2 rounds up into a whole second.
        {attotime(1, ATTOSECONDS_PER_SECOND - 1), '/', 2, attotime(1, 0)},
        // A negative time is divided by its magnitude: -0.75 s / 3 is -0.25 s.
        {attotime(-1, QUARTER), '/', 3, attotime(-1, 3 * QUARTER)},
        {attotime(-3, 0), '/', 2, attotime(-2, 5 * TENTH)},
    };
    for (auto const &c : cases)
    {
        // Every operator other than '*' is taken as a division, so a new row must use one of the
        // two.
        attotime const result = (c.op == '*') ? c.value * c.factor : c.value / c.factor;
        EXPECT_EQ(result, c.result) << c.value << " " << c.op << " " << c.factor;
    }
}

TEST(Attotime, Conversions)
{
    // The period is cut, not rounded: 10^18 / 60 is 16,666,666,666,666,666.67 and the fraction is
    // dropped.
    EXPECT_EQ(attotime::from_hz(60), attotime(0, 16'666'666'666'666'666));
    EXPECT_EQ(attotime::from_hz(0), attotime::never);
    EXPECT_EQ(attotime::from_msec(1500), attotime(1, 500 * ATTOSECONDS_PER_MILLISECOND));
    // Negative times round the seconds down and keep a positive fraction: -750 ms is -1 s + 250
    // ms.
    EXPECT_EQ(attotime::from_msec(-750), attotime(-1, QUARTER));
    EXPECT_EQ(attotime::from_nsec(2'000'000'001), attotime(2, ATTOSECONDS_PER_NANOSECOND));
    // Ticks within a second multiply the cut period, so three ticks of 60 Hz fall 2 as short of
    // 0.05 s.
    EXPECT_EQ(attotime::from_ticks(3, 60), attotime(0, 3 * 16'666'666'666'666'666));
    // Whole seconds are split off first and stay exact: 61 ticks are 1 s and one period.
    EXPECT_EQ(attotime::from_ticks(61, 60), attotime(1, 16'666'666'666'666'666));
    // 2.25 s at 60 Hz is 135 ticks.
    EXPECT_EQ(attotime(2, QUARTER).as_ticks(60), 135u);
    EXPECT_EQ(attotime(0, 2 * QUARTER).as_attoseconds(), 2 * QUARTER);
    EXPECT_EQ(attotime(-1, QUARTER).as_attoseconds(), -3 * QUARTER);
    EXPECT_DOUBLE_EQ(attotime(1, QUARTER).as_double(), 1.25);
    EXPECT_DOUBLE_EQ(attotime::from_hz(50).as_hz(), 50.0);
    // The frequency of no time at all is infinite; that of never is none.
    for (double const f : {attotime::zero.as_hz(), attotime::zero.as_khz(), attotime::zero.as_mhz()})
        EXPECT_EQ(f, std::numeric_limits<double>::infinity());
    EXPECT_EQ(attotime::never.as_hz(), 0.0);
    // A period of half a second is 2 Hz, or 0.002 kHz; the 4 s below is 0.25 Hz.
    EXPECT_DOUBLE_EQ(attotime(0, 2 * QUARTER).as_khz(), 0.002);
    EXPECT_DOUBLE_EQ(attotime(4, 0).as_mhz(), 0.25e-6);
    EXPECT_EQ(attotime::from_double(-0.75), attotime(-1, QUARTER));
}

TEST(Attotime, Texts)
{
    attotime const five_and_quarter(5, QUARTER);
    // The two trailing spaces belong to the text.
    EXPECT_STREQ(attotime::never.as_string(9), "(never)  ");
    EXPECT_STREQ(five_and_quarter.as_string(0), "5");
    EXPECT_STREQ(five_and_quarter.as_string(3), "5.250");
    EXPECT_STREQ(attotime(1, 123'456'789'012'345'678).as_string(12), "1.123456789012");
    EXPECT_STREQ(attotime(1, 123'456'789'012'345'678).as_string(18), "1.123456789012345678");
    EXPECT_EQ(attotime(1, 2 * QUARTER).to_string(), "0001.500,000,000");
    // The text shows sign and magnitude, not the stored parts: -1 s + 0.25 s is written as -0.75.
    EXPECT_EQ(attotime(-1, QUARTER).to_string(), "-0000.750,000,000");
    EXPECT_EQ(attotime(-2, 0).to_string(), "-0002.000,000,000");
    // Four digits of seconds are a minimum width, not a limit; never is written as its number of
    // seconds.
    EXPECT_EQ(attotime::never.to_string(), "1000000000.000,000,000");
}

// as_string returns a pointer into a ring of eight buffers, so a text lasts only until the eighth
// later call on the same thread. A caller that needs it longer must copy it.
TEST(Attotime, NinthTextReusesTheFirstBuffer)
{
    char const *texts[9];
    for (int i = 0; i < 9; ++i)
        texts[i] = attotime::from_seconds(i).as_string(0);
    for (int i = 1; i < 8; ++i)
        EXPECT_NE(texts[i], texts[0]);
    EXPECT_EQ(texts[8], texts[0]);
    // The first pointer now shows the ninth text, while the eighth buffer is still untouched.
    EXPECT_STREQ(texts[0], "8");
    EXPECT_STREQ(texts[7], "7");
}

// Under the tsan preset too: each thread has its own ring of texts.
TEST(AttotimeThread, TextsOfAnotherThreadLeaveThisThreadsBuffers)
{
    char const *const mine = attotime(7, 0).as_string(0);
    std::thread other(
        []
        {
            // Sixteen texts go twice round a ring of eight, so a ring shared between threads would
            // have overwritten this thread's text.
            for (int i = 0; i < 16; ++i)
                attotime::from_seconds(100 + i).as_string(3);
        });
    // Joined before the comparison, so that all the other thread's writes are done when the text
    // is read.
    other.join();
    EXPECT_STREQ(mine, "7");
}

// Each line of the table starts with an operation and a time (seconds, attoseconds). Sums and
// differences go on with a second time and the result, products and quotients with a factor and
// the result, and texts with the expected text between bars.
TEST(Attotime, MatchesExactIntegers)
{
    ZELK_REQUIRE_TOOL("python3");
    auto const table = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                   shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/attotime_cases.py"));
    ASSERT_EQ(table.status, 0);
    std::istringstream lines(table.out);
    std::string line;
    int cases = 0, mismatches = 0;
    // Every mismatch is counted but only the first ten are printed, so a broken operation does not
    // flood the log.
    auto const report = [&](std::string const &what, std::string const &got)
    {
        if (++mismatches <= 10)
            ADD_FAILURE() << what << ": got " << got;
    };
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string op;
        s64 s, a;
        fields >> op >> s >> a;
        attotime const value(seconds_t(s), a);
        std::ostringstream got;
        if (op == "add" || op == "sub")
        {
            s64 s2, a2, rs, ra;
            fields >> s2 >> a2 >> rs >> ra;
            attotime const right(seconds_t(s2), a2);
            attotime const result = (op == "add") ? value + right : value - right;
            if (result != attotime(seconds_t(rs), ra))
            {
                got << result;
                report(line, got.str());
            }
        }
        else if (op == "mul" || op == "div")
        {
            u32 factor;
            s64 rs, ra;
            fields >> factor >> rs >> ra;
            // The assigning operators are used here; the table in ProductsAndQuotients covers the
            // binary ones.
            attotime result = value;
            if (op == "mul")
                result *= factor;
            else
                result /= factor;
            if (result != attotime(seconds_t(rs), ra))
            {
                got << result;
                report(line, got.str());
            }
        }
        else
        {
            // Only "str" lines carry a precision; the remaining ones test to_string.
            int precision = 0;
            if (op == "str")
                fields >> precision;
            // The expected text may hold spaces, as "(never)  " does, so it is cut from the whole
            // line instead of being read as a field.
            std::string::size_type const open = line.find('|');
            ASSERT_NE(open, std::string::npos) << line;
            // Drops both bars: for a line ending in |5.250| the length comes to 7 - 2 = 5.
            std::string const expected = line.substr(open + 1, line.size() - open - 2);
            std::string const text = (op == "str") ? std::string(value.as_string(precision)) : value.to_string();
            if (text != expected)
                report(line, "|" + text + "|");
        }
        ++cases;
    }
    // A table that is cut short would otherwise pass with no mismatches.
    EXPECT_EQ(cases, 10'000);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
