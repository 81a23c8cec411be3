/*
 * Steps a calendar held in m_register, carrying from second to minute, hour, day, month and year.
 * Whichever step ends the chain notifies the device: advance_days after a day carry, the calling
 * step otherwise, so one tick gives one callback. The minute and hour carries test for equality,
 * so they rely on registers that start within their ranges.
 */
#include "dirtc.h"

#include "systime.h"

device_rtc_interface::device_rtc_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "rtc")
{
    (void)mconfig;
}

device_rtc_interface::~device_rtc_interface() = default;

void device_rtc_interface::set_time(bool update, int year, int month, int day, int day_of_week, int hour, int minute,
                                    int second)
{
    // Truncating: a negative year keeps its sign.
    if (!rtc_feature_y2k())
        year %= 100;

    m_register[RTC_YEAR] = year;
    m_register[RTC_MONTH] = month;
    m_register[RTC_DAY] = day;
    m_register[RTC_DAY_OF_WEEK] = day_of_week;
    m_register[RTC_HOUR] = hour;
    m_register[RTC_MINUTE] = minute;
    m_register[RTC_SECOND] = second;

    if (update)
        clock_updated();
}

void device_rtc_interface::set_current_time(system_time const &systime)
{
    system_time::full_time const &t = systime.local_time;
    // The host's month and weekday count from 0 and the registers from 1, so month 0 and weekday 0
    // are stored as 1 and 1.
    set_time(true, t.year, t.month + 1, t.mday, t.weekday + 1, t.hour, t.minute, t.second);
}

void device_rtc_interface::clock_updated()
{
    rtc_clock_updated(m_register[RTC_YEAR], m_register[RTC_MONTH], m_register[RTC_DAY], m_register[RTC_DAY_OF_WEEK],
                      m_register[RTC_HOUR], m_register[RTC_MINUTE], m_register[RTC_SECOND]);
}

bool device_rtc_interface::carry_minute()
{
    // At 23:59 the minute becomes 0 and the hour 24, which the test below turns into hour 0 of the
    // next day.
    if (m_register[RTC_MINUTE] == 59)
    {
        m_register[RTC_MINUTE] = 0;
        ++m_register[RTC_HOUR];
    }
    else
    {
        ++m_register[RTC_MINUTE];
    }

    if (m_register[RTC_HOUR] == 24)
    {
        m_register[RTC_HOUR] = 0;
        advance_days();
        // Tells the caller to stay silent, as advance_days has already notified.
        return true;
    }
    return false;
}

void device_rtc_interface::advance_seconds()
{
    if (++m_register[RTC_SECOND] < 60)
        return clock_updated();

    m_register[RTC_SECOND] = 0;
    if (!carry_minute())
        clock_updated();
}

void device_rtc_interface::advance_minutes()
{
    if (++m_register[RTC_MINUTE] == 60)
    {
        m_register[RTC_MINUTE] = 0;
        ++m_register[RTC_HOUR];
    }

    if (m_register[RTC_HOUR] == 24)
    {
        m_register[RTC_HOUR] = 0;
        advance_days();
    }
    else
    {
        clock_updated();
    }
}

void device_rtc_interface::adjust_seconds()
{
    int const seconds = m_register[RTC_SECOND];
    m_register[RTC_SECOND] = 0;
    // Below 30 the carry is not even run: 12:10:29 becomes 12:10:00, while 12:10:30 becomes
    // 12:11:00.
    if (seconds < 30 || !carry_minute())
        clock_updated();
}

void device_rtc_interface::advance_days()
{
    ++m_register[RTC_DAY];
    m_register[RTC_DAY_OF_WEEK] = m_register[RTC_DAY_OF_WEEK] == 7 ? 1 : m_register[RTC_DAY_OF_WEEK] + 1;

    // A month register outside the table (from a file, say) takes no month-length steps.
    int const month = m_register[RTC_MONTH];
    if (month >= 1 && month <= 12)
    {
        if (m_register[RTC_DAY] > DAYS_PER_MONTH[month - 1])
        {
            // In year 24, 28 February steps to 29 and stays there; the next step gives 30, which
            // fails this test and becomes 1 March.
            bool const leap_day =
                m_register[RTC_DAY] == 29 && month == 2 && rtc_feature_leap_year() && (m_register[RTC_YEAR] % 4) == 0;
            if (!leap_day)
            {
                m_register[RTC_DAY] = 1;
                ++m_register[RTC_MONTH];
            }
        }

        // Only a step out of December gets here, since the month was 1 to 12 on entry.
        if (m_register[RTC_MONTH] == 13)
        {
            m_register[RTC_MONTH] = 1;
            ++m_register[RTC_YEAR];
            // A two-digit clock goes from 99 to 0; with the year-2000 feature the year simply
            // counts on.
            if (!rtc_feature_y2k() && m_register[RTC_YEAR] == 100)
                m_register[RTC_YEAR] = 0;
        }
    }

    clock_updated();
}
