#include "timeconv.h"

#include <ctime>
#include <ratio>
#include <type_traits>

namespace util
{

namespace
{

// The conversion below adds plain nanosecond counts.
static_assert(std::is_same_v<std::chrono::system_clock::duration::period, std::nano>);
static_assert(sizeof(std::chrono::system_clock::rep) == 8);

// Offset of the C library's time 0 from 1970-01-01 UTC, counted from its UTC breakdown. The sum
// is taken modulo 2^64: the 400-year term alone can pass the signed range.
std::chrono::system_clock::duration compute_system_clock_adjustment()
{
    std::time_t const zero = 0;
    std::tm t{};
    if (!gmtime_r(&zero, &t))
        return std::chrono::system_clock::duration::zero();

    std::int64_t const years = std::int64_t(t.tm_year) - 70;
    std::int64_t const rest = (years % 400) % 100;
    std::int64_t const days =
        (years / 400) * 146'097 + ((years % 400) / 100) * 36'524 + (rest / 4) * 1'461 + (rest % 4) * 365 + t.tm_yday;
    std::uint64_t const second = 1'000'000'000;
    std::uint64_t const ns =
        std::uint64_t(days) * 86'400 * second + std::uint64_t(std::int64_t(t.tm_hour)) * 3'600 * second +
        std::uint64_t(std::int64_t(t.tm_min)) * 60 * second + std::uint64_t(std::int64_t(t.tm_sec)) * second;
    return std::chrono::system_clock::duration(std::int64_t(ns));
}

} // namespace

std::chrono::system_clock::duration const system_clock_adjustment = compute_system_clock_adjustment();

arbitrary_datetime arbitrary_datetime::now()
{
    std::time_t const seconds = std::time(nullptr);
    std::tm t{};
    // The shared buffer of localtime() could change under another thread's feet.
    if (!localtime_r(&seconds, &t))
        gmtime_r(&seconds, &t);

    arbitrary_datetime result;
    result.year = t.tm_year + 1900;
    result.month = t.tm_mon + 1;
    result.day_of_month = t.tm_mday;
    result.hour = t.tm_hour;
    result.minute = t.tm_min;
    result.second = t.tm_sec;
    return result;
}

std::chrono::system_clock::time_point system_clock_time_point_from_ntfs_duration(ntfs_duration d)
{
    // -11,644,473,600 s (1601-01-01 to 1970-01-01) as a 64-bit pattern of nanoseconds.
    std::uint64_t const ntfs_epoch_offset = 0x5E6684F4B3960000ULL;
    std::uint64_t const ns = d.count() * 100 + ntfs_epoch_offset + std::uint64_t(system_clock_adjustment.count());
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(std::int64_t(ns)));
}

int gregorian_days_in_month(int month, int year)
{
    static int const days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        throw false;
    if (month == 2)
    {
        bool const leap = ((year % 4) == 0) && (((year % 100) != 0) || ((year % 400) == 0));
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

} // namespace util
