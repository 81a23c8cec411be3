// The real-time clock interface: setting the registers, their carries with and without the
// year-2000 and leap-year capabilities, and Python's calendar as the judge of the carries.
#include "emu/dirtc.h"

#include "emu/systime.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

using namespace zelk::test;

namespace
{

using notice = test_rtc_device::notice;

class RtcInterface : public ::testing::Test
{
protected:
    // The device is looked up in the finished machine, so the order of the members below matters:
    // configuration, machine, then the reference into it.
    RtcInterface()
        : m_rig([](machine_config &config, rig_state &) { config.device_add("rtc", TEST_RTC, 0); }),
          m_machine(driver_rigplain), m_rtc(m_machine.device<test_rtc_device>("rtc"))
    {
    }

    rig_configuration m_rig;
    test_machine m_machine;
    test_rtc_device &m_rtc;
};

TEST_F(RtcInterface, SetTimeAndTheYearRule)
{
    EXPECT_STREQ(static_cast<device_rtc_interface &>(m_rtc).interface_type(), "rtc");
    // The first argument decides whether the device is notified: false leaves the notice list
    // empty, true adds one entry. Without the year-2000 capability just the last two digits of the
    // year are kept.
    m_rtc.set_time(false, 2026, 3, 4, 5, 6, 7, 8);
    EXPECT_TRUE(m_rtc.m_notices.empty());
    EXPECT_EQ(m_rtc.registers(), (notice{26, 3, 4, 5, 6, 7, 8}));
    m_rtc.set_time(true, -1999, 1, 1, 1, 0, 0, 0); // truncating remainder
    // C++ division truncates towards zero, so -1999 % 100 is -99 and not 1.
    EXPECT_EQ(m_rtc.registers().year, -99);
    EXPECT_EQ(m_rtc.m_notices.size(), 1u);
    m_rtc.m_y2k = true;
    m_rtc.set_time(true, 2026, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(m_rtc.registers().year, 2026);

    EXPECT_EQ(device_rtc_interface::convert_to_bcd(59), 0x59);
    EXPECT_EQ(device_rtc_interface::convert_to_bcd(0), 0x00);
    EXPECT_EQ(device_rtc_interface::bcd_to_integer(0x59), 59);
    EXPECT_EQ(device_rtc_interface::bcd_to_integer(0x99), 99);
}

TEST_F(RtcInterface, SetCurrentTimeFromTheHostCalendar)
{
    pinned_timezone const utc("UTC");
    // 2026-01-04 12:34:56 UTC, a Sunday.
    system_time const now(1767530096);
    // The host calendar counts months, weekdays and days of the year from 0, so January is 0,
    // Sunday is 0 and 4 January is day 3.
    EXPECT_EQ(now.local_time.year, 2026);
    EXPECT_EQ(now.local_time.month, 0);
    EXPECT_EQ(now.local_time.weekday, 0);
    EXPECT_EQ(now.utc_time.day, 3);
    m_rtc.set_current_time(now);
    ASSERT_EQ(m_rtc.m_notices.size(), 1u);
    // The clock counts months and weekdays from 1, so both values go up by one on the way from the
    // host calendar: January becomes 1 and Sunday becomes 1.
    EXPECT_EQ(m_rtc.m_notices[0], (notice{26, 1, 4, 1, 12, 34, 56}));
}

TEST_F(RtcInterface, CarriesNotifyOnce)
{
    struct row
    {
        char const *what;
        bool y2k, leap;
        notice start;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (*step)(test_rtc_device &);
        notice expected;
    };
    auto const seconds = [](test_rtc_device &rtc) { rtc.advance_seconds(); };
    auto const minutes = [](test_rtc_device &rtc) { rtc.advance_minutes(); };
    auto const days = [](test_rtc_device &rtc) { rtc.advance_days(); };
    auto const adjust = [](test_rtc_device &rtc) { rtc.adjust_seconds(); };
    // Notices read year, month, day, weekday, hour, minute, second. In the first row one second
    // carries through every field: 99 wraps to 0 and weekday 7 to 1. Adjusting rounds to the
    // nearest minute, with 30 seconds going up and 29 going down.
    row const rows[]{
        {"new year of 99", false, false, {99, 12, 31, 7, 23, 59, 59}, seconds, {0, 1, 1, 1, 0, 0, 0}},
        {"new year of 2099", true, false, {2099, 12, 31, 7, 23, 59, 59}, seconds, {2100, 1, 1, 1, 0, 0, 0}},
        {"plain second", false, false, {26, 5, 6, 3, 10, 20, 30}, seconds, {26, 5, 6, 3, 10, 20, 31}},
        {"minute carry", false, false, {26, 5, 6, 3, 10, 20, 59}, seconds, {26, 5, 6, 3, 10, 21, 0}},
        {"28 Feb without leap years", false, false, {24, 2, 28, 4, 0, 0, 0}, days, {24, 3, 1, 5, 0, 0, 0}},
        {"28 Feb of 24 with leap years", false, true, {24, 2, 28, 4, 0, 0, 0}, days, {24, 2, 29, 5, 0, 0, 0}},
        {"28 Feb of 25 with leap years", false, true, {25, 2, 28, 4, 0, 0, 0}, days, {25, 3, 1, 5, 0, 0, 0}},
        {"29 Feb of 24", false, true, {24, 2, 29, 5, 0, 0, 0}, days, {24, 3, 1, 6, 0, 0, 0}},
        {"30 April", false, false, {26, 4, 30, 5, 0, 0, 0}, days, {26, 5, 1, 6, 0, 0, 0}},
        // A month register from a file that no table holds: only the day and weekday move.
        {"month 13", false, false, {26, 13, 31, 7, 0, 0, 0}, days, {26, 13, 32, 1, 0, 0, 0}},
        {"month 0", false, false, {26, 0, 31, 2, 0, 0, 0}, days, {26, 0, 32, 3, 0, 0, 0}},
        {"minute leaves seconds", false, false, {26, 5, 6, 3, 23, 59, 17}, minutes, {26, 5, 7, 4, 0, 0, 17}},
        {"adjust up", false, false, {26, 5, 6, 3, 12, 34, 30}, adjust, {26, 5, 6, 3, 12, 35, 0}},
        {"adjust down", false, false, {26, 5, 6, 3, 12, 34, 29}, adjust, {26, 5, 6, 3, 12, 34, 0}},
        {"adjust over a month", false, false, {26, 6, 30, 2, 23, 59, 45}, adjust, {26, 7, 1, 3, 0, 0, 0}},
    };
    for (auto const &r : rows)
    {
        m_rtc.m_y2k = r.y2k;
        m_rtc.m_leap_year = r.leap;
        m_rtc.m_notices.clear();
        // Registers are written one at a time in their numeric order, seconds first and year last,
        // which differs from the order of a notice. Writing them directly lets rows start from
        // values no calendar has, such as month 13.
        for (int reg = 0; reg < 7; ++reg)
        {
            int const values[7]{r.start.second, r.start.minute,      r.start.hour, r.start.day,
                                r.start.month,  r.start.day_of_week, r.start.year};
            m_rtc.set_clock_register(reg, values[reg]);
        }
        r.step(m_rtc);
        EXPECT_EQ(m_rtc.registers(), r.expected) << r.what;
        // However far a step carries, the device hears of it once, with the final values. The list
        // was cleared before the registers were written, so this also shows that writing them
        // sends no notice.
        ASSERT_EQ(m_rtc.m_notices.size(), 1u) << r.what;
        EXPECT_EQ(m_rtc.m_notices[0], r.expected) << r.what;
    }
}

// Python's datetime computes the next second and the next day of 5,000 random instants from
// 1901 to 2099 under each capability pair; a clock without leap years never has 29 February.
TEST_F(RtcInterface, CarriesAgreeWithPythonsCalendar)
{
    ZELK_REQUIRE_TOOL("python3");
    pinned_timezone const utc("UTC");
    // A fixed seed gives the same instants on each run, so a mismatch can be repeated.
    std::mt19937_64 random(20260104);
    // Within these years every fourth year is a leap year, 2000 included, so a test of the last
    // two digits agrees with the full calendar. 1900 and 2100 would break that.
    std::uniform_int_distribution<s64> instants(-2177452800LL, 4102444799LL); // 1901-01-01 to 2099-12-31
    std::ostringstream cases;
    for (int i = 0; i < 5000; ++i)
    {
        s64 t = instants(random);
        // Every eighth instant is a last second of a day, so that days carry often.
        if (i % 8 == 0)
            t = t - t % 86400 + 86399;
        // For instants before 1970 the remainder is negative, so the rounding above can land on
        // the following day: -1 becomes 86399. That is still the last second of a day, which is
        // what matters here.
        system_time const host(t);
        auto const &lt = host.local_time;
        for (int mode = 0; mode < 4; ++mode)
        {
            // The four modes are the capability pairs: bit 0 is the year-2000 capability and bit 1
            // the leap years.
            bool const y2k = mode & 1, leap = mode & 2;
            // Months count from 0 here, so 1 is February. A clock without leap years cannot stand
            // on the 29th, so there is nothing to compare.
            if (!leap && lt.month == 1 && lt.mday == 29)
                continue;
            for (int step = 0; step < 2; ++step)
            {
                m_rtc.m_y2k = y2k;
                m_rtc.m_leap_year = leap;
                // The clock is set again for each step because the previous step moved it. Setting
                // it sends a notice of its own, which has to be cleared before the one under test
                // is counted.
                m_rtc.set_current_time(host);
                m_rtc.m_notices.clear();
                step ? m_rtc.advance_days() : m_rtc.advance_seconds();
                notice const n = m_rtc.registers();
                // Ten fields describe the case and seven the resulting registers. The script
                // splits each line after the tenth, so both sides must change together.
                cases << lt.year << ' ' << lt.month + 1 << ' ' << int(lt.mday) << ' ' << int(lt.hour) << ' '
                      << int(lt.minute) << ' ' << int(lt.second) << ' ' << y2k << ' ' << leap << ' ' << step << ' '
                      << m_rtc.m_notices.size() << ' ' << n.year << ' ' << n.month << ' ' << n.day << ' '
                      << n.day_of_week << ' ' << n.hour << ' ' << n.minute << ' ' << n.second << '\n';
            }
        }
    }
    temp_folder tmp;
    write_file(tmp / "cases.txt", cases.str());
    // The weekday is taken before 29 February is skipped, since the clock moves it by one even
    // then: Wednesday 28 February 2024 without leap years gives 1 March with weekday 5. Requiring
    // 10,000 cases keeps an empty or short file from passing.
    write_file(tmp / "judge.py", R"(import datetime, sys
bad = 0
count = 0
for line in open(sys.argv[1]):
    v = [int(x) for x in line.split()]
    y, mo, d, h, mi, s, y2k, leap, step, notices = v[:10]
    got = v[10:]
    start = datetime.datetime(y, mo, d, h, mi, s)
    nxt = start + (datetime.timedelta(days=1) if step else datetime.timedelta(seconds=1))
    dow = (start + datetime.timedelta(days=1) if step or (h, mi, s) == (23, 59, 59) else start).isoweekday() % 7 + 1
    if not leap and nxt.month == 2 and nxt.day == 29:
        nxt = nxt.replace(month=3, day=1)
    year = nxt.year if y2k else nxt.year % 100
    want = [year, nxt.month, nxt.day, dow, nxt.hour if not step else h, nxt.minute if not step else mi, nxt.second if not step else s]
    count += 1
    if got != want or notices != 1:
        bad += 1
        if bad <= 5:
            print('mismatch', line.strip(), 'want', want)
print(count, 'cases', bad, 'bad')
sys.exit(1 if bad or count < 10000 else 0)
)");
    command_result const result = run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(tmp / "judge.py") + " " +
                                              shell_quote(tmp / "cases.txt"));
    EXPECT_EQ(result.status, 0) << result.out;
}

TEST(SystemTime, EpochAndCalendars)
{
    // A zone five hours behind UTC without daylight saving puts the epoch at 19:00 on 31 December
    // 1969, day 364 when counted from 0.
    pinned_timezone const zone("EST5");
    system_time const epoch;
    EXPECT_EQ(epoch.time, 0);
    EXPECT_EQ(epoch.utc_time.year, 1970);
    EXPECT_EQ(epoch.utc_time.weekday, 4); // a Thursday
    EXPECT_EQ(epoch.local_time.year, 1969);
    EXPECT_EQ(epoch.local_time.hour, 19);
    EXPECT_EQ(epoch.local_time.day, 364);

    // Beyond what the host converts: the calendars stay zero.
    system_time const far(std::numeric_limits<s64>::max());
    // The largest 64-bit count of seconds lies some 292 billion years ahead, more than a 32-bit
    // year can hold.
    EXPECT_EQ(far.utc_time.year, 0);
}

} // namespace
