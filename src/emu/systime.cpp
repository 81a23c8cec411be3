/*
 * Turns a time in seconds into calendar fields, in local time and UTC, through the host's
 * localtime_r and gmtime_r.
 */
#include "systime.h"

#include <limits>

void system_time::full_time::set(struct tm &t) noexcept
{
    second = u8(t.tm_sec);
    minute = u8(t.tm_min);
    hour = u8(t.tm_hour);
    mday = u8(t.tm_mday);
    month = u8(t.tm_mon);
    year = s32(t.tm_year) + 1900;
    weekday = u8(t.tm_wday);
    day = u16(t.tm_yday);
    is_dst = u8(t.tm_isdst);
}

system_time::system_time() noexcept
{
    set(0);
}

system_time::system_time(s64 t) noexcept
{
    set(t);
}

void system_time::set(s64 t) noexcept
{
    time = t;
    local_time = full_time();
    utc_time = full_time();
    // Checked before the cast below, which could otherwise cut a 64-bit value down to a wrong date
    // where time_t is narrower.
    if (t < std::numeric_limits<std::time_t>::min() || t > std::numeric_limits<std::time_t>::max())
        return;
    std::time_t const host = std::time_t(t);
    struct tm converted;
    if (localtime_r(&host, &converted))
        local_time.set(converted);
    if (gmtime_r(&host, &converted))
        utc_time.set(converted);
}
