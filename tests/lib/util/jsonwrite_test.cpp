// The compact JSON writer: separators between values and members, and the escapes.
#include "lib/util/jsonwrite.h"

#include <gtest/gtest.h>

namespace
{

TEST(JsonWriter, EscapesQuoteBackslashAndControlBytesOnly)
{
    struct
    {
        std::string_view in;
        char const *out;
    } const cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string_view("\x00\x01\x0b\x1a\x1f", 5), "\"\\u0000\\u0001\\u000B\\u001A\\u001F\""},
        // Everything from the blank up, DEL and UTF-8 included, passes unchanged; so does "/".
        {" /\x7f\xc3\xa9", "\" /\x7f\xc3\xa9\""},
        {"", "\"\""},
    };
    for (auto const &c : cases)
    {
        std::string out;
        util::json_writer::append_escaped(out, c.in);
        EXPECT_EQ(out, c.out) << c.out;
    }
}

TEST(JsonWriter, NestsWithoutBlanks)
{
    util::json_writer writer;
    writer.start_object();
    writer.key("a");
    writer.start_array();
    writer.end_array();
    writer.key("b");
    writer.start_array();
    writer.string("x");
    writer.start_object();
    writer.end_object();
    writer.string("y");
    writer.end_array();
    writer.key("c");
    writer.string("z");
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"a":[],"b":["x",{},"y"],"c":"z"})");
}

} // namespace
