// Calendar date and time, and NTFS time stamps (100-nanosecond ticks since 1601-01-01 UTC, the
// form of Windows file times and of ZIP and 7-Zip time stamps) as system clock time points.
#ifndef ZELK_LIB_UTIL_TIMECONV_H
#define ZELK_LIB_UTIL_TIMECONV_H

#include <chrono>
#include <cstdint>
#include <ratio>

namespace util
{

struct arbitrary_datetime
{
    std::int32_t year;         // full year, e.g. 2023
    std::int32_t month;        // 1 to 12
    std::int32_t day_of_month; // 1 to 31
    std::int32_t hour;         // 0 to 23
    std::int32_t minute;       // 0 to 59
    std::int32_t second;       // 0 and up (a leap second gives 60)

    // The current date and time in local time.
    static arbitrary_datetime now();
};

using ntfs_duration = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;

// Where the system clock's time 0 lies after 1970-01-01 00:00:00 UTC; fixed during static
// initialisation and 0 on hosts whose clock counts from 1970.
extern std::chrono::system_clock::duration const system_clock_adjustment;

// Exact for every instant a signed 64-bit nanosecond count from 1970 holds (1677-09-21 to
// 2262-04-11); outside that range the result wraps modulo 2^64.
std::chrono::system_clock::time_point system_clock_time_point_from_ntfs_duration(ntfs_duration d);

// Days of a month of the Gregorian calendar, for any year; throws false for a month outside
// 1 to 12.
int gregorian_days_in_month(int month, int year);

} // namespace util

#endif
