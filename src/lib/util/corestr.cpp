#include "corestr.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{

// The C library's character functions take an unsigned byte value; a plain char may be signed.
inline int lower(char c)
{
    return std::tolower(static_cast<unsigned char>(c));
}
inline int upper(char c)
{
    return std::toupper(static_cast<unsigned char>(c));
}
inline bool space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

int core_stricmp(std::string_view s1, std::string_view s2)
{
    for (std::size_t i = 0; i < s1.size(); ++i)
    {
        if (i == s2.size())
            return 1;
        int const x = lower(s1[i]);
        int const y = lower(s2[i]);
        if (x != y)
            return x - y;
    }
    return s1.size() == s2.size() ? 0 : -1;
}

int core_strnicmp(char const *s1, char const *s2, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        int const x = lower(s1[i]);
        int const y = lower(s2[i]);
        if (x == 0 || x != y)
            return x - y;
    }
    return 0;
}

int core_strwildcmp(std::string_view pattern, std::string_view str)
{
    std::size_t i = 0;
    for (; i < pattern.size(); ++i)
    {
        if (pattern[i] == '*')
            return 0;
        if (i == str.size())
            return 1;
        if (str[i] == '*')
            return 0;
        int const x = lower(pattern[i]);
        int const y = lower(str[i]);
        if (x != '?' && y != '?' && x != y)
            return x - y;
    }
    if (i == str.size() || str[i] == '*')
        return 0;
    return -1;
}

bool core_iswildstr(std::string_view str)
{
    return str.find_first_of("*?") != std::string_view::npos;
}

void strdelchr(std::string &str, char chr)
{
    str.erase(std::remove(str.begin(), str.end(), chr), str.end());
}

void strreplacechr(std::string &str, char chr, char newch)
{
    std::replace(str.begin(), str.end(), chr, newch);
}

std::string_view strtrimspace(std::string_view str)
{
    std::size_t begin = 0;
    while (begin < str.size() && space(str[begin]))
        ++begin;
    std::size_t end = str.size();
    while (end > begin && space(str[end - 1]))
        --end;
    return str.substr(begin, end - begin);
}

std::string_view strtrimrightspace(std::string_view str)
{
    std::size_t end = str.size();
    while (end > 0 && space(str[end - 1]))
        --end;
    return str.substr(0, end);
}

std::string strmakeupper(std::string_view str)
{
    std::string result(str.size(), '\0');
    std::transform(str.begin(), str.end(), result.begin(), [](char c) { return char(upper(c)); });
    return result;
}

std::string strmakelower(std::string_view str)
{
    std::string result(str.size(), '\0');
    std::transform(str.begin(), str.end(), result.begin(), [](char c) { return char(lower(c)); });
    return result;
}

int strreplace(std::string &str, std::string const &search, std::string const &replace)
{
    // An empty search would match everywhere without end.
    if (search.empty())
        return 0;
    std::size_t pos = str.find(search);
    if (pos == std::string::npos)
        return 0;

    // Resuming after each inserted replacement is the same as scanning the original text past
    // each match, so the result is built in one pass instead of erasing and inserting in place.
    std::string result;
    result.reserve(str.size());
    std::size_t from = 0;
    int count = 0;
    do
    {
        result.append(str, from, pos - from);
        result += replace;
        from = pos + search.size();
        ++count;
        pos = str.find(search, from);
    } while (pos != std::string::npos);
    result.append(str, from, std::string::npos);
    str = std::move(result);
    return count;
}

namespace util
{

bool streqlower(std::string_view str, std::string_view lcstr)
{
    if (str.size() != lcstr.size())
        return false;
    for (std::size_t i = 0; i < str.size(); ++i)
        if (lower(str[i]) != static_cast<unsigned char>(lcstr[i]))
            return false;
    return true;
}

bool strequpper(std::string_view str, std::string_view ucstr)
{
    if (str.size() != ucstr.size())
        return false;
    for (std::size_t i = 0; i < str.size(); ++i)
        if (upper(str[i]) != static_cast<unsigned char>(ucstr[i]))
            return false;
    return true;
}

double edit_distance(std::u32string_view lhs, std::u32string_view rhs)
{
    std::u32string_view const &s = lhs.size() < rhs.size() ? lhs : rhs;
    std::u32string_view const &l = lhs.size() < rhs.size() ? rhs : lhs;
    if (s.empty())
        return 1.0;

    std::size_t const window = l.size() / 2 > 0 ? l.size() / 2 - 1 : 0;
    std::vector<bool> matched(l.size(), false);
    std::u32string a;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        std::size_t const first = i > window ? i - window : 0;
        std::size_t const last = std::min(l.size() - 1, i + window);
        for (std::size_t j = first; j <= last; ++j)
        {
            if (!matched[j] && l[j] == s[i])
            {
                matched[j] = true;
                a.push_back(s[i]);
                break;
            }
        }
    }
    std::size_t const m = a.size();
    if (m == 0)
        return 1.0;

    std::size_t mismatched = 0;
    for (std::size_t j = 0, k = 0; j < l.size(); ++j)
        if (matched[j] && l[j] != a[k++])
            ++mismatched;
    double const t = double(mismatched) * 0.5;
    double const md = double(m);
    double const jaro = ((md - t) / md + md / double(lhs.size()) + md / double(rhs.size())) / 3.0;

    std::size_t const limit = std::min<std::size_t>(s.size(), 4);
    std::size_t prefix = 0;
    while (prefix < limit && lhs[prefix] == rhs[prefix])
        ++prefix;

    if (jaro < 0.7)
        return 1.0 - jaro;
    return 1.0 - (jaro + double(prefix) * 0.1 * (1.0 - jaro));
}

} // namespace util
