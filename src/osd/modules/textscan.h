// A bounded reader for the decimal numbers of option texts, reading what "%d" reads (blanks,
// an optional sign, digits) without its undefined overflow: a negative number, or one beyond
// int, fails like a non-number.
#ifndef ZELK_OSD_MODULES_TEXTSCAN_H
#define ZELK_OSD_MODULES_TEXTSCAN_H

#include <climits>

namespace osd
{

// Reads one number at text; on success stores it, moves text past it and returns true. On
// failure text and value are unchanged.
inline bool scan_decimal(char const *&text, int &value) noexcept
{
    char const *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long result = 0;
    bool too_big = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (!too_big)
        {
            result = result * 10 + (*p - '0');
            too_big = result > INT_MAX;
        }
    }
    if (too_big || (negative && result != 0))
        return false;
    value = static_cast<int>(result);
    text = p;
    return true;
}

} // namespace osd

#endif
