// Emulated time: whole seconds and attoseconds (10^-18 s), with a "never" that absorbs every sum.
#ifndef ZELK_EMU_ATTOTIME_H
#define ZELK_EMU_ATTOTIME_H

#include "lib/util/coretypes.h"

#include <compare>
#include <limits>
#include <string>

using attoseconds_t = s64;
using seconds_t = s32;

constexpr attoseconds_t ATTOSECONDS_PER_SECOND_SQRT = 1'000'000'000;
constexpr attoseconds_t ATTOSECONDS_PER_SECOND = ATTOSECONDS_PER_SECOND_SQRT * ATTOSECONDS_PER_SECOND_SQRT;
constexpr attoseconds_t ATTOSECONDS_PER_MILLISECOND = ATTOSECONDS_PER_SECOND / 1'000;
constexpr attoseconds_t ATTOSECONDS_PER_MICROSECOND = ATTOSECONDS_PER_SECOND / 1'000'000;
constexpr attoseconds_t ATTOSECONDS_PER_NANOSECOND = ATTOSECONDS_PER_SECOND / 1'000'000'000;

// The seconds of the "never" time; any result reaching them is "never".
constexpr seconds_t ATTOTIME_MAX_SECONDS = 1'000'000'000;

// A point in emulated time or a span. Normalised values keep 0 <= attoseconds < 10^18, so a
// negative time has negative seconds and a positive fraction: -0.75 s is -1 s + 0.25 s.
class attotime
{
public:
    constexpr attotime() noexcept : m_attoseconds(0), m_seconds(0) {}
    // attos must lie in 0 .. 10^18 - 1.
    constexpr attotime(seconds_t secs, attoseconds_t attos) noexcept : m_attoseconds(attos), m_seconds(secs) {}

    constexpr seconds_t seconds() const noexcept { return m_seconds; }
    constexpr attoseconds_t attoseconds() const noexcept { return m_attoseconds; }
    constexpr bool is_never() const noexcept { return m_seconds >= ATTOTIME_MAX_SECONDS; }
    constexpr bool is_zero() const noexcept { return m_seconds == 0 && m_attoseconds == 0; }

    // Conversions. Those into integers truncate; those out of range saturate.
    constexpr double as_double() const noexcept { return double(m_seconds) + double(m_attoseconds) * 1e-18; }
    // The whole time in attoseconds, which holds only spans of about nine seconds either way.
    constexpr attoseconds_t as_attoseconds() const noexcept;
    // The frequency whose period this is: infinite for zero, 0 for never.
    constexpr double as_hz() const noexcept { return as_frequency(1e18, 1.0); }
    constexpr double as_khz() const noexcept { return as_frequency(1e15, 1e-3); }
    constexpr double as_mhz() const noexcept { return as_frequency(1e12, 1e-6); }
    // Whole periods of the frequency that fit in a non-negative time.
    constexpr u64 as_ticks(u32 frequency) const noexcept;

    static constexpr attotime from_double(double seconds) noexcept;
    static constexpr attotime from_ticks(u64 ticks, u32 frequency) noexcept;
    static constexpr attotime from_seconds(s32 seconds) noexcept { return attotime(seconds, 0); }
    static constexpr attotime from_msec(s64 msec) noexcept
    {
        return from_units(msec, 1'000, ATTOSECONDS_PER_MILLISECOND);
    }
    static constexpr attotime from_usec(s64 usec) noexcept
    {
        return from_units(usec, 1'000'000, ATTOSECONDS_PER_MICROSECOND);
    }
    static constexpr attotime from_nsec(s64 nsec) noexcept
    {
        return from_units(nsec, 1'000'000'000, ATTOSECONDS_PER_NANOSECOND);
    }
    // The period of a frequency, truncated to whole attoseconds; "never" for 0 Hz.
    static constexpr attotime from_hz(u32 frequency) noexcept
    {
        if (frequency == 0)
            return attotime(ATTOTIME_MAX_SECONDS, 0);
        if (frequency == 1)
            return attotime(1, 0);
        return attotime(0, ATTOSECONDS_PER_SECOND / frequency);
    }

    constexpr attotime &operator+=(attotime const &right) noexcept;
    constexpr attotime &operator-=(attotime const &right) noexcept;
    constexpr attotime &operator*=(u32 factor) noexcept;
    constexpr attotime &operator/=(u32 factor) noexcept;

    constexpr bool operator==(attotime const &right) const noexcept
    {
        return m_seconds == right.m_seconds && m_attoseconds == right.m_attoseconds;
    }
    constexpr std::strong_ordering operator<=>(attotime const &right) const noexcept
    {
        if (auto const order = m_seconds <=> right.m_seconds; order != 0)
            return order;
        return m_attoseconds <=> right.m_attoseconds;
    }

    // Seconds with the given number of fraction digits, in one of eight rotating buffers of
    // this thread: the text stays valid for seven further calls.
    char const *as_string(int precision = 9) const;
    // Seconds, milliseconds, microseconds and nanoseconds: "0001.500,000,000".
    std::string to_string() const;

    static attotime const never;
    static attotime const zero;

    // Public for the save-state registration, which saves both fields in place.
    attoseconds_t m_attoseconds;
    seconds_t m_seconds;

private:
    // Splits a count of units into whole seconds and a non-negative remainder.
    static constexpr attotime from_units(s64 count, s64 per_second, attoseconds_t attos_per_unit) noexcept
    {
        s64 seconds = count / per_second;
        s64 rest = count % per_second;
        if (rest < 0)
        {
            rest += per_second;
            --seconds;
        }
        if (seconds >= ATTOTIME_MAX_SECONDS)
            return attotime(ATTOTIME_MAX_SECONDS, 0);
        return attotime(seconds_t(seconds), rest * attos_per_unit);
    }

    // The reciprocal in units of 1 / scale Hz: below a second `per_attosecond` / attoseconds,
    // else scale / seconds.
    constexpr double as_frequency(double per_attosecond, double scale) const noexcept;

    // Divides a non-negative magnitude, rounding half up.
    static constexpr void divide_magnitude(u64 &seconds, u64 &attos, u32 factor) noexcept;
};

inline constexpr attotime attotime::never{ATTOTIME_MAX_SECONDS, 0};
inline constexpr attotime attotime::zero{0, 0};

constexpr attoseconds_t attotime::as_attoseconds() const noexcept
{
    // 9 s and more, or below -9 s, do not fit in 63 bits of attoseconds.
    if (m_seconds >= 9)
        return INT64_MAX;
    if (m_seconds < -9)
        return INT64_MIN;
    return attoseconds_t(m_seconds) * ATTOSECONDS_PER_SECOND + m_attoseconds;
}

// A difference of times as attoseconds within one second either way: the part below a second for
// 0 and -1 whole seconds, else (never included) one second with its sign. The beam and the
// throttle measure their steps so.
constexpr attoseconds_t attoseconds_within_second(attotime const &time) noexcept
{
    if (time.is_never())
        return ATTOSECONDS_PER_SECOND;
    if (time.seconds() == 0)
        return time.attoseconds();
    if (time.seconds() == -1)
        return time.attoseconds() - ATTOSECONDS_PER_SECOND;
    return time.seconds() > 0 ? ATTOSECONDS_PER_SECOND : -ATTOSECONDS_PER_SECOND;
}

constexpr double attotime::as_frequency(double per_attosecond, double scale) const noexcept
{
    if (is_never())
        return 0.0;
    if (m_seconds == 0)
    {
        if (m_attoseconds == 0)
            return std::numeric_limits<double>::infinity();
        return per_attosecond / double(m_attoseconds);
    }
    return scale / as_double();
}

constexpr u64 attotime::as_ticks(u32 frequency) const noexcept
{
    if (m_seconds < 0)
        return 0;
    unsigned __int128 const fraction = (unsigned __int128)u64(m_attoseconds) * frequency / u64(ATTOSECONDS_PER_SECOND);
    return u64(m_seconds) * frequency + u64(fraction);
}

constexpr attotime attotime::from_double(double seconds) noexcept
{
    if (!(seconds < double(ATTOTIME_MAX_SECONDS)))
        return attotime(ATTOTIME_MAX_SECONDS, 0);
    if (seconds < double(INT32_MIN))
        return attotime(INT32_MIN, 0);
    double whole = double(s64(seconds));
    if (whole > seconds)
        whole -= 1.0;
    attoseconds_t attos = attoseconds_t((seconds - whole) * double(ATTOSECONDS_PER_SECOND));
    if (attos >= ATTOSECONDS_PER_SECOND)
        attos = ATTOSECONDS_PER_SECOND - 1;
    if (attos < 0)
        attos = 0;
    return attotime(seconds_t(whole), attos);
}

constexpr attotime attotime::from_ticks(u64 ticks, u32 frequency) noexcept
{
    if (frequency == 0)
        return attotime(ATTOTIME_MAX_SECONDS, 0);
    u64 const seconds = ticks / frequency;
    if (seconds >= u64(ATTOTIME_MAX_SECONDS))
        return attotime(ATTOTIME_MAX_SECONDS, 0);
    // The same truncated period as from_hz, so that one tick is one period.
    attoseconds_t const period = (frequency == 1) ? 0 : ATTOSECONDS_PER_SECOND / frequency;
    return attotime(seconds_t(seconds), attoseconds_t(ticks % frequency) * period);
}

constexpr attotime &attotime::operator+=(attotime const &right) noexcept
{
    if (is_never() || right.is_never())
        return *this = never;
    m_attoseconds += right.m_attoseconds;
    s64 seconds = s64(m_seconds) + right.m_seconds;
    if (m_attoseconds >= ATTOSECONDS_PER_SECOND)
    {
        m_attoseconds -= ATTOSECONDS_PER_SECOND;
        ++seconds;
    }
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return *this = never;
    if (seconds < s64(std::numeric_limits<seconds_t>::min()))
        return *this = attotime(std::numeric_limits<seconds_t>::min(), 0);
    m_seconds = seconds_t(seconds);
    return *this;
}

// Only the left side is tested for never: a finite time minus never is a large negative span.
// Both ends saturate: at never above, at the smallest time (the least seconds, no fraction) below.
constexpr attotime &attotime::operator-=(attotime const &right) noexcept
{
    if (is_never())
        return *this = never;
    m_attoseconds -= right.m_attoseconds;
    s64 seconds = s64(m_seconds) - right.m_seconds;
    if (m_attoseconds < 0)
    {
        m_attoseconds += ATTOSECONDS_PER_SECOND;
        --seconds;
    }
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return *this = never;
    if (seconds < s64(std::numeric_limits<seconds_t>::min()))
        return *this = attotime(std::numeric_limits<seconds_t>::min(), 0);
    m_seconds = seconds_t(seconds);
    return *this;
}

constexpr attotime &attotime::operator*=(u32 factor) noexcept
{
    if (is_never())
        return *this = never;
    if (factor == 0)
        return *this = zero;
    // Split the attoseconds at 10^9 so that each partial product fits in 64 bits.
    constexpr u64 half = ATTOSECONDS_PER_SECOND_SQRT;
    u64 const lo = (u64(m_attoseconds) % half) * factor;
    u64 const hi = (u64(m_attoseconds) / half) * factor + lo / half;
    // The seconds taken unsigned: a negative time times anything but 0 is never.
    u64 const whole = u64(u32(m_seconds)) * factor + hi / half;
    if (whole >= u64(ATTOTIME_MAX_SECONDS))
        return *this = never;
    m_seconds = seconds_t(whole);
    m_attoseconds = attoseconds_t((hi % half) * half + lo % half);
    return *this;
}

constexpr void attotime::divide_magnitude(u64 &seconds, u64 &attos, u32 factor) noexcept
{
    constexpr u64 half = ATTOSECONDS_PER_SECOND_SQRT;
    u64 const hi = attos / half;
    u64 const lo = attos % half;
    u64 remainder = seconds % factor;
    seconds /= factor;
    u64 const part_hi = remainder * half + hi;
    u64 const new_hi = part_hi / factor;
    remainder = part_hi % factor;
    u64 const part_lo = remainder * half + lo;
    u64 const new_lo = part_lo / factor;
    remainder = part_lo % factor;
    attos = new_hi * half + new_lo;
    // Round half up: the remainder is compared with the divisor, not with its halved integer,
    // so that 1 / 3 is not rounded up and exact quotients stay exact.
    if (2 * remainder >= factor)
    {
        if (++attos == u64(ATTOSECONDS_PER_SECOND))
        {
            attos = 0;
            ++seconds;
        }
    }
}

// A negative time is divided by its magnitude and negated, so that -t / n == -(t / n).
constexpr attotime &attotime::operator/=(u32 factor) noexcept
{
    if (is_never())
        return *this = never;
    if (factor == 0)
        return *this;
    bool const negative = m_seconds < 0;
    u64 seconds, attos;
    if (!negative)
    {
        seconds = u64(m_seconds);
        attos = u64(m_attoseconds);
    }
    else if (m_attoseconds > 0)
    {
        seconds = u64(-(s64(m_seconds) + 1));
        attos = u64(ATTOSECONDS_PER_SECOND - m_attoseconds);
    }
    else
    {
        seconds = u64(-s64(m_seconds));
        attos = 0;
    }
    divide_magnitude(seconds, attos, factor);
    if (!negative)
    {
        m_seconds = seconds_t(seconds);
        m_attoseconds = attoseconds_t(attos);
    }
    else if (attos > 0)
    {
        m_seconds = seconds_t(-s64(seconds) - 1);
        m_attoseconds = ATTOSECONDS_PER_SECOND - attoseconds_t(attos);
    }
    else
    {
        m_seconds = seconds_t(-s64(seconds));
        m_attoseconds = 0;
    }
    return *this;
}

constexpr attotime operator+(attotime left, attotime const &right) noexcept
{
    return left += right;
}

constexpr attotime operator-(attotime left, attotime const &right) noexcept
{
    return left -= right;
}

constexpr attotime operator*(attotime left, u32 factor) noexcept
{
    return left *= factor;
}

constexpr attotime operator*(u32 factor, attotime right) noexcept
{
    return right *= factor;
}

constexpr attotime operator/(attotime left, u32 factor) noexcept
{
    return left /= factor;
}

#endif
