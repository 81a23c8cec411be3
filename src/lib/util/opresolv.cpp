/*
 * Turns an image format's short specification text into the ranges, default and current value of
 * each parameter in a guide. The option_resolution constructor makes the entries, then
 * set_specification finds each entry's letter, has the entry parse the text after it and fills in
 * the default. Until that second step no entry is pertinent, so values read as empty or -1 and
 * changes are refused. Every stored value, the bump methods' included, passes the range check in
 * entry::set_value.
 */
#include "opresolv.h"

#include "strformat.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <locale>

namespace util
{

namespace
{

// Shared by every entry that has no value; a function so that callers from static initialisers
// elsewhere find it built.
std::string const &empty_string() noexcept
{
    static std::string const empty;
    return empty;
}

// atoi without its undefined overflow: out-of-range numbers saturate.
int text_to_int(std::string const &text) noexcept
{
    // Reading stops at the first character that is not part of the number, so "80x" gives 80 and a
    // text without a number gives 0.
    long long const value = std::strtoll(text.c_str(), nullptr, 10);
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

//-------------------------------------------------
//  entry
//-------------------------------------------------

option_resolution::entry::entry(option_guide::entry const &guide_entry) : m_guide_entry(guide_entry) {}

std::string const &option_resolution::entry::value() const noexcept
{
    return m_is_pertinent ? m_value : empty_string();
}

// An entry that is pertinent but still has an empty text gives 0, not -1.
int option_resolution::entry::value_int() const noexcept
{
    return m_is_pertinent ? text_to_int(m_value) : -1;
}

bool option_resolution::entry::set_value(std::string const &value)
{
    if (!m_is_pertinent)
        return false;
    // Only the number is tested: against T40/80, "40" passes, while "50" lies in no range and the
    // old value stays.
    if (!m_ranges.empty() && find_in_ranges(text_to_int(value)) == m_ranges.end())
        return false;
    m_value = value;
    return true;
}

bool option_resolution::entry::can_bump_lower() const noexcept
{
    return !m_ranges.empty() && m_ranges.front().min < value_int();
}

bool option_resolution::entry::can_bump_higher() const noexcept
{
    return !m_ranges.empty() && value_int() < m_ranges.back().max;
}

// Steps one down inside the current range, else to the top of the range before it. With H1-[2], 2
// becomes 1 and 1 stays, since no range comes before; with T40/[80], 80 jumps to 40.
bool option_resolution::entry::bump_lower()
{
    int const old_value = value_int();
    auto const current = find_in_ranges(old_value);
    if (current == m_ranges.end())
        return false;

    int new_value;
    if (old_value > current->min)
        new_value = old_value - 1;
    else if (current == m_ranges.begin())
        new_value = old_value;
    else
        new_value = std::prev(current)->max;

    // A neighbouring range that admits nothing (such as "80-") refuses the new number; then
    // nothing changed and that is what we report.
    return new_value != old_value && set_value(numeric_value(new_value));
}

// The mirror of bump_lower: 40 in T40/[80] is its range's max, so the next range's min, 80, is
// taken; from 80 there is no next range and nothing changes.
bool option_resolution::entry::bump_higher()
{
    int const old_value = value_int();
    auto const current = find_in_ranges(old_value);
    if (current == m_ranges.end())
        return false;

    int new_value;
    if (old_value < current->max)
        new_value = old_value + 1;
    else if (std::next(current) == m_ranges.end())
        new_value = old_value;
    else
        new_value = std::next(current)->min;

    return new_value != old_value && set_value(numeric_value(new_value));
}

// Returns the first range holding the value, or end(). An open end stored as -1 is compared like
// any number: {80, -1} holds nothing, and {-1, -1} holds just -1.
option_resolution::entry::range_vector::const_iterator
option_resolution::entry::find_in_ranges(int value) const noexcept
{
    return std::find_if(m_ranges.begin(), m_ranges.end(),
                        [value](range<int> const &r) { return r.min <= value && value <= r.max; });
}

std::string option_resolution::entry::numeric_value(int value)
{
    // Stored values are read back with atoi, so no digit grouping from the user's locale.
    return string_format(std::locale::classic(), "%d", value);
}

// Reads one character at a time up to the next letter. For H in "H1-[2];T40/[80]", 1 makes {1, 1},
// "-" makes {1, -1}, 2 makes {1, 2}, "]" makes the default "2", and T ends the loop. When false is
// thrown, the entry stays pertinent with the ranges read so far.
void option_resolution::entry::parse_specification(char const *specification)
{
    m_ranges.clear();
    m_default_value.clear();
    if (!specification || !*specification)
    {
        m_is_pertinent = false;
        return;
    }

    m_is_pertinent = true;
    m_ranges.push_back({-1, -1});
    bool range_started = false;
    int last_number = 0;

    for (char const *s = specification; *s && !std::isalpha(static_cast<unsigned char>(*s)); ++s)
    {
        char const c = *s;
        if (std::isdigit(static_cast<unsigned char>(c)))
        {
            long long number = 0;
            for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
            {
                number = number * 10 + (*s - '0');
                // Tested after every digit, so number stays far below the limit of long long
                // however many digits follow.
                if (number > INT_MAX)
                    throw false; // no range can hold it
            }
            // The inner loop stops one past the number and the outer ++s would skip that
            // character; in "2]" the default would be lost.
            --s;
            last_number = int(number);
            if (!range_started)
                m_ranges.back().min = last_number;
            m_ranges.back().max = last_number;
            range_started = true;
        }
        else if (c == '-')
        {
            m_ranges.back().max = -1;
            // With "-5" both ends become -1 and the range counts as started, so 5 then sets only
            // max: {-1, 5}.
            if (!range_started)
            {
                m_ranges.back().min = -1;
                range_started = true;
            }
        }
        else if (c == '/')
        {
            if (range_started)
            {
                m_ranges.push_back({-1, -1});
                range_started = false;
            }
        }
        else if (c == ']')
        {
            m_default_value = numeric_value(last_number);
        }
        else if (c != '[' && c != ';')
        {
            throw false;
        }
    }
}

void option_resolution::entry::set_enum_value_range(option_guide::entry const *begin,
                                                    option_guide::entry const *end) noexcept
{
    m_enum_value_begin = begin;
    m_enum_value_end = end;
}

//-------------------------------------------------
//  option_resolution
//-------------------------------------------------

option_resolution::option_resolution(option_guide const &guide)
{
    for (option_guide::entry const *e = guide.begin(); e != guide.end();)
    {
        entry &added = m_entries.emplace_back(*e);
        if (e->type == option_guide::entry::ENUM_BEGIN)
        {
            // The ENUM_VALUE entries are skipped here and kept as a half-open span of the guide's
            // table, so they get no entry of their own; the span is empty when none follow.
            option_guide::entry const *const values = ++e;
            while (e != guide.end() && e->type == option_guide::entry::ENUM_VALUE)
                ++e;
            added.set_enum_value_range(values, e);
        }
        else
        {
            ++e;
        }
    }
}

// The specification applies to every entry: one whose letter is absent is parsed with null and
// loses its ranges and default. If false is thrown, entries before the bad one already hold the
// new ranges and those after it the old.
void option_resolution::set_specification(std::string const &specification)
{
    for (entry &e : m_entries)
    {
        e.parse_specification(lookup_in_specification(specification.c_str(), e.guide_entry()));
        if (e.is_pertinent() && !e.ranges().empty() && e.value().empty())
            e.set_value(e.default_value());
    }
}

option_resolution::entry *option_resolution::find(int parameter) noexcept
{
    auto const it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [parameter](entry const &e) { return e.parameter() == parameter; });
    return it != m_entries.end() ? &*it : nullptr;
}

option_resolution::entry const *option_resolution::find(int parameter) const noexcept
{
    return const_cast<option_resolution *>(this)->find(parameter);
}

option_resolution::entry *option_resolution::find(std::string const &identifier) noexcept
{
    // A guide entry may have a null identifier, which must be ruled out before the comparison.
    auto const it =
        std::find_if(m_entries.begin(), m_entries.end(),
                     [&identifier](entry const &e) { return e.identifier() && identifier == e.identifier(); });
    return it != m_entries.end() ? &*it : nullptr;
}

option_resolution::entry const *option_resolution::find(std::string const &identifier) const noexcept
{
    return const_cast<option_resolution *>(this)->find(identifier);
}

int option_resolution::lookup_int(int parameter) const noexcept
{
    entry const *const e = find(parameter);
    return e ? e->value_int() : -1;
}

std::string const &option_resolution::lookup_string(int parameter) const noexcept
{
    entry const *const e = find(parameter);
    return e ? e->value() : empty_string();
}

char const *option_resolution::lookup_in_specification(char const *specification,
                                                       option_guide::entry const &option) noexcept
{
    // Compared as bytes, so a letter outside the byte range (or the terminator) never matches.
    if (!specification || option.parameter <= 0 || option.parameter > UCHAR_MAX)
        return nullptr;
    for (char const *s = specification; *s; ++s)
    {
        if (static_cast<unsigned char>(*s) == option.parameter)
            return s + 1;
    }
    return nullptr;
}

char const *option_resolution::error_string(error err) noexcept
{
    switch (err)
    {
    case error::SUCCESS:
        return "The operation completed successfully";
    case error::OUT_OF_MEMORY:
        return "Out of memory";
    case error::PARAM_OUT_OF_RANGE:
        return "Parameter out of range";
    case error::PARAM_NOT_SPECIFIED:
        return "Parameter not specified";
    case error::PARAM_UNKNOWN:
        return "Unknown parameter";
    case error::PARAM_SPECIFIED_TWICE:
        return "Parameter specified multiple times";
    case error::BAD_PARAM:
        return "Invalid parameter";
    case error::SYNTAX_ERROR:
        return "Syntax error";
    case error::INTERNAL_ERROR:
        return "Internal error";
    }
    return nullptr;
}

option_resolution::error option_resolution::get_default(char const *, int, int *) noexcept
{
    return error::INTERNAL_ERROR;
}

} // namespace util
