/*
 * Checks three time helpers: NTFS ticks of 100 ns turned into system_clock time, the number of
 * days in a Gregorian month, and the current local time. The expected values come from fixed
 * constants, from std::chrono's calendar and from python3's time.localtime(). The local time test
 * pins the time zone before it asks for the time, because now(), mktime() and the Python child
 * must work in the same zone for their results to be comparable.
 */
#include "lib/util/timeconv.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

namespace
{

using namespace std::chrono;

TEST(TimeConv, SystemClockCountsFrom1970)
{
    EXPECT_EQ(util::system_clock_adjustment.count(), 0);
}

TEST(TimeConv, NtfsTicksToSystemClock)
{
    auto const convert = [](std::uint64_t ticks)
    { return util::system_clock_time_point_from_ntfs_duration(util::ntfs_duration(ticks)).time_since_epoch(); };

    // This many ticks is 11,644,473,600 seconds, the span from 1601 to 1970. The next constant is
    // 946,684,800 seconds more, the start of 2000.
    EXPECT_EQ(convert(116'444'736'000'000'000ULL), system_clock::duration::zero());
    EXPECT_EQ(convert(125'911'584'000'000'000ULL), seconds(946'684'800));
    EXPECT_EQ(convert(116'444'736'000'000'001ULL), nanoseconds(100));
    EXPECT_EQ(convert(116'444'735'999'999'999ULL), nanoseconds(-100));

    // The edges of what 64-bit nanoseconds hold: 1677-09-21 and 2262-04-11.
    std::int64_t const epoch_ticks = 116'444'736'000'000'000LL;
    // Division truncates towards zero, so both quotients are whole ticks within the range, and the
    // lower one is moved a further tick inwards.
    std::int64_t const min_ticks = epoch_ticks + INT64_MIN / 100 + 1;
    std::int64_t const max_ticks = epoch_ticks + INT64_MAX / 100;
    EXPECT_EQ(convert(std::uint64_t(min_ticks)).count(), (INT64_MIN / 100 + 1) * 100);
    EXPECT_EQ(convert(std::uint64_t(max_ticks)).count(), (INT64_MAX / 100) * 100);
    // floor goes to the earlier day for times before 1970 too; a truncating cast would turn the
    // lower edge into September 22.
    auto const days_of = [&](std::uint64_t ticks)
    { return year_month_day(floor<days>(sys_time<nanoseconds>(convert(ticks)))); };
    EXPECT_EQ(days_of(std::uint64_t(min_ticks)), 1677y / September / 21);
    EXPECT_EQ(days_of(std::uint64_t(max_ticks)), 2262y / April / 11);

    // 1601-01-01 itself lies before that range: the value wraps modulo 2^64.
    std::uint64_t const wrapped = std::uint64_t(0) - 11'644'473'600ULL * 1'000'000'000ULL;
    EXPECT_EQ(std::uint64_t(convert(0).count()), wrapped);
    // The true value, about -1.16e19 ns, is below the 64-bit minimum of about -9.2e18; adding 2^64
    // gives about 6.8e18, a positive number.
    EXPECT_GT(convert(0).count(), 0);
}

TEST(TimeConv, GregorianDaysInMonth)
{
    struct row
    {
        int month, year, days;
    };
    // Covers the century rule (1900 and 2100 are common years, 2000 is a leap year) and years
    // before 1, where 0 and -4 are leap years and -1 is not.
    row const rows[] = {
        {1, 2023, 31}, {2, 2023, 28}, {2, 2024, 29}, {2, 1900, 28},  {2, 2000, 29},  {2, 2100, 28},
        {4, 2023, 30}, {6, 2023, 30}, {9, 2023, 30}, {11, 2023, 30}, {12, 2023, 31}, {7, 2023, 31},
        {8, 2023, 31}, {2, 0, 29},    {2, -4, 29},   {2, -1, 28},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(util::gregorian_days_in_month(r.month, r.year), r.days) << r.month << "/" << r.year;
        if (r.year > 0)
        {
            EXPECT_EQ(unsigned(year_month_day_last(year(r.year) / month(unsigned(r.month)) / last).day()),
                      unsigned(r.days));
        }
    }
    for (int const bad : {0, 13, -1, 1000})
    {
        // A bad month is reported by throwing the bool false. Starting from true makes a missing
        // exception and a thrown true both fail below.
        bool thrown = true;
        try
        {
            util::gregorian_days_in_month(bad, 2023);
            ADD_FAILURE() << "month " << bad << " gave no exception";
        }
        catch (bool value)
        {
            thrown = value;
        }
        EXPECT_FALSE(thrown) << "month " << bad;
    }
}

using zelk::test::pinned_timezone;

TEST(TimeConv, NowIsLocalTimeAsPythonSeesIt)
{
    // A fixed offset far from UTC, so local time and UTC differ by hours on every date.
    char const zone[] = "ZLK-9:30";
    // In a POSIX zone string a negative offset lies east of Greenwich, so local time is 9 hours 30
    // minutes ahead of UTC.
    pinned_timezone const tz(zone);

    // Starting python3 can take more than the one second allowed below, so a slow run gets another
    // try.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        util::arbitrary_datetime const now = util::arbitrary_datetime::now();
        auto const result = zelk::test::run_command(
            "TZ=" + zelk::test::shell_quote(zone) + " " + zelk::test::shell_quote(ZELK_PYTHON3) +
            " -c 'import time; t = time.localtime(); print(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, "
            "t.tm_sec)'");
        ASSERT_EQ(result.status, 0);
        std::istringstream in(result.out);
        std::tm theirs{};
        in >> theirs.tm_year >> theirs.tm_mon >> theirs.tm_mday >> theirs.tm_hour >> theirs.tm_min >> theirs.tm_sec;
        ASSERT_TRUE(in) << result.out;

        EXPECT_GE(now.year, 2023);
        EXPECT_LE(now.year, 9999);
        EXPECT_GE(now.month, 1);
        EXPECT_LE(now.month, 12);

        // Compare as instants in the pinned zone, allowing for the second ticking over.
        std::tm ours{};
        ours.tm_year = now.year - 1900;
        ours.tm_mon = now.month - 1;
        ours.tm_mday = now.day_of_month;
        ours.tm_hour = now.hour;
        ours.tm_min = now.minute;
        ours.tm_sec = now.second;
        ours.tm_isdst = -1;
        // Python gives the full year and months from 1, while tm counts years from 1900 and months
        // from 0.
        theirs.tm_year -= 1900;
        theirs.tm_mon -= 1;
        theirs.tm_isdst = -1;
        double const apart = std::difftime(std::mktime(&theirs), std::mktime(&ours));
        // Python looks at the clock after now(), so its time may be equal or a second later, but
        // not earlier.
        if (apart >= 0 && apart <= 1)
        {
            // Local, not UTC: the UTC hour differs by the zone's offset.
            std::time_t const t = std::time(nullptr);
            std::tm utc{};
            gmtime_r(&t, &utc);
            if (utc.tm_min == now.minute && utc.tm_hour == now.hour)
                ADD_FAILURE() << "now() gave UTC";
            return;
        }
    }
    ADD_FAILURE() << "now() and python3 time.localtime() disagree in three attempts";
}

} // namespace
