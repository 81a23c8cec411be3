// What every reader of chain and effect files shares: optional members with defaults, name
// tables, and the one error path. A failed check prints "Error: " and its message on the error
// channel and hands the outcome back; nothing is thrown. Members are looked up only in objects
// (a value of another kind has no members), and a getter that meets a member of another kind
// than it reads gives its default: validation keeps that from happening, hostile files cannot
// make it unsafe.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_STATEREADER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_STATEREADER_H

#include "lib/util/jsonread.h"
#include "lib/util/strformat.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <sstream>
#include <cstring>
#include <string>

// Comments allowed; the iterative parser keeps hostile nesting off the stack.
inline constexpr unsigned BGFX_JSON_PARSE_FLAGS = rapidjson::kParseCommentsFlag | rapidjson::kParseIterativeFlag;

// Chain and effect documents are read with the document type safe for untrusted files.
using bgfx_json_document = util::json_document;

class state_reader
{
public:
    struct string_to_enum
    {
        std::string m_string;
        std::uint64_t m_enum;
    };

    // The first member of that key, or null (also for a value that is no object).
    static rapidjson::Value const *member(rapidjson::Value const &value, char const *name)
    {
        return member(value, name, std::strlen(name));
    }
    static rapidjson::Value const *member(rapidjson::Value const &value, char const *name, std::size_t length);
    static bool has(rapidjson::Value const &value, char const *name) { return member(value, name) != nullptr; }

    static bool get_bool(rapidjson::Value const &value, char const *name, bool default_value);
    static int get_int(rapidjson::Value const &value, char const *name, int default_value);
    static float get_float(rapidjson::Value const &value, char const *name, float default_value);
    static void get_float(rapidjson::Value const &value, char const *name, float *out, float const *defaults,
                          int count);
    static void get_vec_values(rapidjson::Value const &array, float *out, unsigned count);
    static std::string get_string(rapidjson::Value const &value, char const *name, std::string default_value);
    // A found member's string, or "" for none or a value of another kind.
    static std::string text(rapidjson::Value const *found)
    {
        return found && found->IsString() ? std::string(found->GetString(), found->GetStringLength()) : std::string();
    }
    static std::uint64_t get_enum_from_value(rapidjson::Value const &value, char const *name,
                                             std::uint64_t default_value, string_to_enum const *table, int count);
    static std::uint64_t get_param_from_string(std::string const &value, string_to_enum const *table, int count);

    // A JSON number rounded half up, saturated to int.
    static int round_half_up(double value);
    // A JSON number as float, saturated to float's range.
    static float to_float(double value);

    // prefix + name + "[" + index + "]" + tail, built in one string.
    static std::string indexed(std::string const &prefix, char const *name, std::size_t index, char const *tail);
    // READER_CHECK with the message "%s"; the second form joins prefix and text only on failure.
    static bool check(bool condition, std::string const &message);
    static bool check(bool condition, std::string const &prefix, char const *text);

    template <typename Format, typename... Params>
    static bool READER_CHECK(bool condition, Format const &format, Params const &...args)
    {
        if (condition)
            return true;
        return V_READER_CHECK(condition, util::detail::bind_format_arguments<std::ostream>(format, args...));
    }
    static bool V_READER_CHECK(bool condition, util::detail::format_argument_pack<std::ostream> const &args);
};

#endif
