/*
 * Looks up members of parsed JSON and converts them to plain C++ values, with defaults for what is
 * absent. The getters go through member, and numbers through round_half_up or to_float, so
 * out-of-range input is clamped before it is narrowed. Failed checks from either overload of check
 * or from READER_CHECK end in V_READER_CHECK, which prints the message. The functions keep no
 * state between calls.
 */
#include "statereader.h"

#include "lib/osdcore/osdoutput.h"

#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>

// Compares by length and characters, so name need not be zero-terminated when a length is given.
// With duplicate keys the first one wins.
rapidjson::Value const *state_reader::member(rapidjson::Value const &value, char const *name, std::size_t length)
{
    if (!value.IsObject())
        return nullptr;
    // FindMember's walk without its calls: keys are short, and readers ask for many absent ones.
    for (rapidjson::Value::ConstMemberIterator it = value.MemberBegin(); it != value.MemberEnd(); ++it)
    {
        rapidjson::Value const &key = it->name;
        // Equal lengths also keep the character loop below within both strings.
        if (key.GetStringLength() != length)
            continue;
        char const *const text = key.GetString();
        std::size_t i = 0;
        while (i < length && text[i] == name[i])
            ++i;
        if (i == length)
            return &it->value;
    }
    return nullptr;
}

std::string state_reader::indexed(std::string const &prefix, char const *name, std::size_t index, char const *tail)
{
    // Room for the 20 digits of the largest 64-bit index. to_chars writes no terminator, so the
    // length comes from its end pointer.
    char digits[24];
    std::size_t const count = std::size_t(std::to_chars(digits, digits + sizeof(digits), index).ptr - digits);
    std::size_t const name_length = std::strlen(name), tail_length = std::strlen(tail);
    std::string result;
    // The extra 2 is for the brackets; reserving the full length avoids regrowing during the
    // appends.
    result.reserve(prefix.size() + name_length + count + tail_length + 2);
    result.append(prefix).append(name, name_length).append(1, '[').append(digits, count).append(1, ']');
    return result.append(tail, tail_length);
}

bool state_reader::check(bool condition, std::string const &message)
{
    // The message is an argument and not the format, so a percent sign in a name from the file is
    // printed as it is.
    return READER_CHECK(condition, "%s", message);
}

bool state_reader::check(bool condition, std::string const &prefix, char const *text)
{
    return condition || READER_CHECK(false, "%s", prefix + text);
}

int state_reader::round_half_up(double value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    double const rounded = std::floor(value + 0.5);
    // The negated comparison is also true for NaN, which therefore gives the smallest int and
    // never reaches the cast.
    if (!(rounded >= double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (rounded > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(rounded);
}

float state_reader::to_float(double value)
{
    double const limit = double(std::numeric_limits<float>::max());
    // Clamping comes first because converting a double beyond float's range is undefined; 1e300
    // gives the largest float.
    return float(std::fmax(-limit, std::fmin(limit, value)));
}

bool state_reader::get_bool(rapidjson::Value const &value, char const *name, bool default_value)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found)
        return default_value;
    // The default covers only an absent member; a present one that is not true, whatever its kind,
    // reads as false.
    return found->IsTrue();
}

int state_reader::get_int(rapidjson::Value const &value, char const *name, int default_value)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found || !found->IsNumber())
        return default_value;
    return round_half_up(found->GetDouble());
}

float state_reader::get_float(rapidjson::Value const &value, char const *name, float default_value)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found || !found->IsNumber())
        return default_value;
    return to_float(found->GetDouble());
}

// With count 1 the member must be a plain number, otherwise an array. Elements that are missing or
// not numeric keep their defaults: [5, "x"] with count 3 sets out[0] to 5 and leaves the other two
// at their defaults.
void state_reader::get_float(rapidjson::Value const &value, char const *name, float *out, float const *defaults,
                             int count)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found)
    {
        for (int i = 0; i < count; ++i)
            out[i] = defaults[i];
        return;
    }
    if (count == 1)
    {
        out[0] = found->IsNumber() ? to_float(found->GetDouble()) : defaults[0];
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = defaults[i];
    // A negative count is turned into 0, since as unsigned it would become a huge one.
    if (found->IsArray())
        get_vec_values(*found, out, unsigned(count > 0 ? count : 0));
}

// Writes only where the array has a number, so the caller must fill out beforehand.
void state_reader::get_vec_values(rapidjson::Value const &array, float *out, unsigned count)
{
    if (!array.IsArray())
        return;
    for (rapidjson::SizeType i = 0; i < count && i < array.Size(); ++i)
        if (array[i].IsNumber())
            out[i] = to_float(array[i].GetDouble());
}

std::string state_reader::get_string(rapidjson::Value const &value, char const *name, std::string default_value)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found || !found->IsString())
        return default_value;
    return std::string(found->GetString(), found->GetStringLength());
}

std::uint64_t state_reader::get_enum_from_value(rapidjson::Value const &value, char const *name,
                                                std::uint64_t default_value, string_to_enum const *table, int count)
{
    rapidjson::Value const *const found = member(value, name);
    if (!found)
        return default_value;
    // A present member of another kind names no row.
    if (!found->IsString())
        return 0;
    return get_param_from_string(std::string(found->GetString(), found->GetStringLength()), table, count);
}

// The match is exact, including case. The result 0 for no match cannot be told from a row whose
// value is 0.
std::uint64_t state_reader::get_param_from_string(std::string const &value, string_to_enum const *table, int count)
{
    for (int i = 0; i < count; ++i)
        if (table[i].m_string == value)
            return table[i].m_enum;
    return 0;
}

bool state_reader::V_READER_CHECK(bool condition, util::detail::format_argument_pack<std::ostream> const &args)
{
    if (!condition)
        osd_printf_error("Error: %s\n", util::string_format(args));
    return condition;
}
