/*
 * Renders emulated times as decimal text, either to a chosen number of fraction digits in reused
 * storage or as an owned string of sign, magnitude and grouped digits. Both work on integers and
 * cut surplus digits without rounding.
 */
#include "attotime.h"

#include "lib/util/strformat.h"

#include <cstdio>

// Texts longer than a buffer are cut, as the fixed buffers intend.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

char const *attotime::as_string(int precision) const
{
    // Per thread, so that a logging thread never overwrites the emulation thread's texts.
    static thread_local char buffers[8][30];
    // Wrapping is harmless, as 2^32 is a multiple of 8.
    static thread_local unsigned next = 0;
    char *const buffer = buffers[next++ % 8];
    constexpr std::size_t size = sizeof(buffers[0]);

    // Precision serves as a minimum width here: 9 adds two spaces, 3 none.
    if (m_seconds == ATTOTIME_MAX_SECONDS && m_attoseconds == 0)
        std::snprintf(buffer, size, "%-*s", precision, "(never)");
    else if (precision <= 0)
        std::snprintf(buffer, size, "%d", m_seconds);
    else if (precision <= 9)
    {
        // The upper nine fraction digits; at precision 3, six divisions turn 123456789 into 123.
        attoseconds_t digits = m_attoseconds / ATTOSECONDS_PER_SECOND_SQRT;
        for (int dropped = 9 - precision; dropped > 0; --dropped)
            digits /= 10;
        // Zero padding keeps the place value: 5 ms at precision 3 prints as 005.
        std::snprintf(buffer, size, "%d.%0*d", m_seconds, precision, int(digits));
    }
    else
    {
        attoseconds_t low = m_attoseconds % ATTOSECONDS_PER_SECOND_SQRT;
        for (int dropped = 18 - precision; dropped > 0; --dropped)
            low /= 10;
        std::snprintf(buffer, size, "%d.%09d%0*d", m_seconds, int(m_attoseconds / ATTOSECONDS_PER_SECOND_SQRT),
                      precision - 9, int(low));
    }
    return buffer;
}

std::string attotime::to_string() const
{
    // Widened so that negating the smallest 32-bit value cannot overflow.
    s64 seconds = m_seconds;
    attoseconds_t attos = m_attoseconds;
    char const *sign = "";
    if (seconds < 0)
    {
        sign = "-";
        if (attos > 0)
        {
            // Turns floor form into a magnitude: -1 s + 0.25 s becomes 0 s and 0.75 s, printed as
            // -0000.750,000,000.
            seconds = -seconds - 1;
            attos = ATTOSECONDS_PER_SECOND - attos;
        }
        else
            seconds = -seconds;
    }
    return util::string_format("%s%04d.%03d,%03d,%03d", sign, seconds, int(attos / ATTOSECONDS_PER_MILLISECOND),
                               int((attos / ATTOSECONDS_PER_MICROSECOND) % 1000),
                               int((attos / ATTOSECONDS_PER_NANOSECOND) % 1000));
}
