// Byte-string helpers: case-insensitive comparison, wildcards, trimming, case conversion,
// replacement, and a fuzzy distance over code points for ranking search results.
//
// Text is treated as bytes (no UTF-8 awareness). Case mapping and white-space tests are the C
// library's in the current locale, with every byte handed over as an unsigned value.
#ifndef ZELK_LIB_UTIL_CORESTR_H
#define ZELK_LIB_UTIL_CORESTR_H

#include <cstddef>
#include <string>
#include <string_view>

// Negative, zero or positive; a proper prefix compares as exactly -1 (or 1 the other way round).
int core_stricmp(std::string_view s1, std::string_view s2);

// Compares at most n characters of two NUL-terminated strings; stops at the end of s1 only.
int core_strnicmp(char const *s1, char const *s2, std::size_t n);

// Zero when the pattern matches. A "*" in either argument matches the whole remainder and "?"
// one character; there is no backtracking, so "a*z" matches "abc".
int core_strwildcmp(std::string_view pattern, std::string_view str);

// True when the text holds a "*" or a "?".
bool core_iswildstr(std::string_view str);

// Removes every occurrence of chr.
void strdelchr(std::string &str, char chr);

// Overwrites every occurrence of chr with newch.
void strreplacechr(std::string &str, char chr, char newch);

// Views into the argument's own characters, without leading and trailing white space.
std::string_view strtrimspace(std::string_view str);
std::string_view strtrimrightspace(std::string_view str);

std::string strmakeupper(std::string_view str);
std::string strmakelower(std::string_view str);

// Replaces every match left to right without overlap; text that a replacement inserted is never
// searched again. Returns the number of replacements (0, changing nothing, for an empty search).
int strreplace(std::string &str, std::string const &search, std::string const &replace);

namespace util
{

// The value of one hexadecimal digit of either case (ASCII, whatever the locale), or -1.
constexpr int hex_digit_value(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Compares text with a key that is already lower (upper) case; only the first argument is mapped.
bool streqlower(std::string_view str, std::string_view lcstr);
bool strequpper(std::string_view str, std::string_view ucstr);

// One minus the Jaro-Winkler similarity of two code-point strings: 0.0 for equal non-empty
// strings, 1.0 when either is empty or nothing matches.
double edit_distance(std::u32string_view lhs, std::u32string_view rhs);

} // namespace util

#endif
