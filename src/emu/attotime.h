// Emulated time: whole seconds and attoseconds (10^-18 s), with a "never" that absorbs every sum.
#ifndef ZELK_EMU_ATTOTIME_H
#define ZELK_EMU_ATTOTIME_H

#include "coretypes.h"

#include <compare>

using attoseconds_t = s64;
using seconds_t = s32;

constexpr attoseconds_t ATTOSECONDS_PER_SECOND = 1'000'000'000'000'000'000LL;
constexpr attoseconds_t ATTOSECONDS_PER_MILLISECOND = ATTOSECONDS_PER_SECOND / 1'000;
constexpr attoseconds_t ATTOSECONDS_PER_MICROSECOND = ATTOSECONDS_PER_SECOND / 1'000'000;
constexpr attoseconds_t ATTOSECONDS_PER_NANOSECOND = ATTOSECONDS_PER_SECOND / 1'000'000'000;

// The seconds of the "never" time; any result reaching them is "never".
constexpr seconds_t ATTOTIME_MAX_SECONDS = 1'000'000'000;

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

    static constexpr attotime from_seconds(s32 seconds) noexcept { return attotime(seconds, 0); }
    static constexpr attotime from_msec(s64 msec) noexcept
    {
        return attotime(seconds_t(msec / 1000), (msec % 1000) * ATTOSECONDS_PER_MILLISECOND);
    }
    static constexpr attotime from_usec(s64 usec) noexcept
    {
        return attotime(seconds_t(usec / 1'000'000), (usec % 1'000'000) * ATTOSECONDS_PER_MICROSECOND);
    }
    // The period of a frequency; "never" for 0 Hz.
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

    static attotime const never;
    static attotime const zero;

    // Public for the save-state registration, which saves both fields in place.
    attoseconds_t m_attoseconds;
    seconds_t m_seconds;
};

inline constexpr attotime attotime::never{ATTOTIME_MAX_SECONDS, 0};
inline constexpr attotime attotime::zero{0, 0};

constexpr attotime &attotime::operator+=(attotime const &right) noexcept
{
    if (is_never() || right.is_never())
        return *this = never;
    m_attoseconds += right.m_attoseconds;
    // Both sides are below the never seconds, so the sum stays within 32 bits.
    s64 seconds = s64(m_seconds) + right.m_seconds;
    if (m_attoseconds >= ATTOSECONDS_PER_SECOND)
    {
        m_attoseconds -= ATTOSECONDS_PER_SECOND;
        ++seconds;
    }
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return *this = never;
    m_seconds = seconds_t(seconds);
    return *this;
}

constexpr attotime &attotime::operator-=(attotime const &right) noexcept
{
    if (is_never() || right.is_never())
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
    m_seconds = seconds_t(seconds);
    return *this;
}

constexpr attotime &attotime::operator*=(u32 factor) noexcept
{
    if (is_never())
        return *this;
    if (factor == 0)
        return *this = zero;
    // Split the attoseconds at 10^9 so that each partial product fits in 64 bits.
    constexpr u64 half = 1'000'000'000;
    u64 const attos_lo = u64(m_attoseconds) % half;
    u64 const attos_hi = u64(m_attoseconds) / half;
    u64 const lo = attos_lo * factor;
    u64 const hi = attos_hi * factor + lo / half;
    s64 const whole = s64(m_seconds) * factor + s64(hi / half);
    if (whole >= ATTOTIME_MAX_SECONDS)
        return *this = never;
    m_seconds = seconds_t(whole);
    m_attoseconds = attoseconds_t((hi % half) * half + lo % half);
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

#endif
