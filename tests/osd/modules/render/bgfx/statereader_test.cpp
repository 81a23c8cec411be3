// The readers' shared getters and check: rounding, literal booleans, exact name-table look-ups
// whose misses read 0 whatever the default, partial arrays, and the one error line.
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/sliderreader.h"
#include "osd/modules/render/bgfx/statereader.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

using namespace zelk::test;

namespace
{

// Halves go towards positive infinity, as floor(x + 0.5) does: 2.5 gives 3 but -2.5 gives -2, and
// -2.51 falls to -3. Values outside int stop at its limits instead of wrapping, so 4294967295
// reads INT_MAX and not -1. The key x is absent and takes the default 42.
TEST(BgfxStateReader, GetIntRoundsHalfUpAndSaturates)
{
    bgfx_json_document const doc = parse_json(R"({"a": 2.5, "b": 2.49, "c": -2.5, "d": -2.51, "e": 7, "f": 1e30,
        "g": -1e30, "h": 4294967295})");
    struct
    {
        char const *key;
        int expected;
    } const rows[] = {{"a", 3},       {"b", 2},       {"c", -2},      {"d", -3}, {"e", 7},
                      {"f", INT_MAX}, {"g", INT_MIN}, {"h", INT_MAX}, {"x", 42}};
    for (auto const &row : rows)
        EXPECT_EQ(state_reader::get_int(doc, row.key, 42), row.expected) << row.key;
}

// The default stands in for a missing key, not for a value of the wrong type: the string "true"
// and the number 1 read false although the default is true. Where the key exists, the default is
// the opposite of the expected result, so returning it by mistake would fail.
TEST(BgfxStateReader, OnlyTheLiteralTrueIsTrue)
{
    bgfx_json_document const doc = parse_json(R"({"t": true, "s": "true", "n": 1, "f": false})");
    EXPECT_TRUE(state_reader::get_bool(doc, "t", false));
    EXPECT_FALSE(state_reader::get_bool(doc, "s", true));
    EXPECT_FALSE(state_reader::get_bool(doc, "n", true));
    EXPECT_FALSE(state_reader::get_bool(doc, "f", true));
    EXPECT_TRUE(state_reader::get_bool(doc, "absent", true));
    // A value without members yields defaults, never a member it does not have.
    bgfx_json_document const array = parse_json("[1, 2]");
    EXPECT_TRUE(state_reader::get_bool(array, "t", true));
    EXPECT_EQ(state_reader::get_int(array, "t", 5), 5);
}

TEST(BgfxStateReader, EnumerationsMatchExactlyAndMissesReadZero)
{
    bgfx_json_document const doc =
        parse_json(R"({"cap": "Native", "ok": "native", "vec": "vectorraster", "num": 3, "sp": " native"})");
    auto const *const table = target_reader::STYLE_NAMES;
    int const count = target_reader::STYLE_COUNT;
    // The result is the name's index in the table. The default 7 differs from 0 and 1, which tells
    // an absent key (7) from a present value that matches no name (0).
    EXPECT_EQ(state_reader::get_enum_from_value(doc, "ok", 7, table, count), 1u);
    EXPECT_EQ(state_reader::get_enum_from_value(doc, "cap", 7, table, count), 0u);
    EXPECT_EQ(state_reader::get_enum_from_value(doc, "sp", 7, table, count), 0u);
    EXPECT_EQ(state_reader::get_enum_from_value(doc, "num", 7, table, count), 0u);
    EXPECT_EQ(state_reader::get_enum_from_value(doc, "absent", 7, table, count), 7u);
    EXPECT_EQ(
        state_reader::get_enum_from_value(doc, "vec", 9, slider_reader::SCREEN_NAMES, slider_reader::SCREEN_COUNT), 3u);
    // With a count of 0 even a listed name reads 0.
    EXPECT_EQ(state_reader::get_param_from_string("native", table, 0), 0u);
}

TEST(BgfxStateReader, SeveralFloatsTakeDefaultsWhereTheArrayEnds)
{
    bgfx_json_document const doc = parse_json(R"({"v": [1, 0.5], "one": 3.5, "five": [1, 2, 3, 4, 5]})");
    float const defaults[4] = {0, 0, 0, 1};
    std::array<float, 4> out{};
    // Elements 0 and 1 come from the array, 2 and 3 from the same positions of the defaults.
    state_reader::get_float(doc, "v", out.data(), defaults, 4);
    EXPECT_EQ(out, (std::array<float, 4>{1, 0.5f, 0, 1}));
    state_reader::get_float(doc, "absent", out.data(), defaults, 4);
    EXPECT_EQ(out, (std::array<float, 4>{0, 0, 0, 1}));
    // With a count of 1 a plain number is read without an array around it.
    state_reader::get_float(doc, "one", out.data(), defaults, 1);
    EXPECT_EQ(out[0], 3.5f);

    std::array<float, 3> vec{9, 9, 9};
    // No defaults here: elements past the count are ignored, and positions past a short array keep
    // what the caller had in them, shown by the 9s.
    state_reader::get_vec_values(doc["five"], vec.data(), 3);
    EXPECT_EQ(vec, (std::array<float, 3>{1, 2, 3}));
    vec = {9, 9, 9};
    state_reader::get_vec_values(doc["v"], vec.data(), 3);
    EXPECT_EQ(vec, (std::array<float, 3>{1, 0.5f, 9}));
}

TEST(BgfxStateReader, ACheckPrintsOneErrorLineOnlyWhenItFails)
{
    output_capture output;
    EXPECT_TRUE(state_reader::READER_CHECK(true, "%1$sMust have string value 'name'", "p: "));
    EXPECT_EQ(output.errors(), "");
    // The condition comes back as the result, so a caller can report and give up in one
    // expression.
    EXPECT_FALSE(state_reader::READER_CHECK(false, "%1$sSlider '%2$s': value 'min' must be an array", "p: ", "s"));
    EXPECT_EQ(output.errors(), "Error: p: Slider 's': value 'min' must be an array\n");
    output.clear();
    // Arguments are inserted, not formatted again, so the %s inside this one survives. The line's
    // newline is added even after an argument that ends in one.
    EXPECT_FALSE(state_reader::READER_CHECK(false, "%s", std::string("100%s done\n")));
    EXPECT_EQ(output.errors(), "Error: 100%s done\n\n");
}

} // namespace
