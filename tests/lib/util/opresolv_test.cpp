#include "lib/util/opresolv.h"

#include "lib/util/strformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <string>
#include <vector>

namespace
{

using util::option_guide;
using util::option_resolution;
using range_vector = option_resolution::entry::range_vector;

// "(min,max)" for each range.
std::string describe(range_vector const &ranges)
{
    std::string text;
    for (auto const &r : ranges)
        text += util::string_format("(%d,%d)", r.min, r.max);
    return text;
}

// Runs the body and tells whether it threw the boolean false (and nothing else).
template <typename Body> bool throws_false(Body &&body)
{
    try
    {
        body();
    }
    catch (bool value)
    {
        return !value;
    }
    return false;
}

class OptionResolutionTest : public ::testing::Test
{
protected:
    option_resolution res{util::floppy_option_guide};

    option_resolution::entry &entry(int letter)
    {
        option_resolution::entry *const e = res.find(letter);
        EXPECT_NE(e, nullptr) << char(letter);
        return *e;
    }
};

TEST(OptionGuide, FloppyGuideListsSixIntegerParameters)
{
    struct row
    {
        int letter;
        char const *identifier, *display_name;
    };
    row const expected[] = {
        {'H', "heads", "Heads"},           {'T', "tracks", "Tracks"},
        {'S', "sectors", "Sectors"},       {'L', "sectorlength", "Sector Bytes"},
        {'I', "interleave", "Interleave"}, {'F', "firstsectorid", "First Sector"},
    };
    ASSERT_EQ(util::floppy_option_guide.size(), std::size(expected));
    option_guide::entry const *e = util::floppy_option_guide.begin();
    for (row const &r : expected)
    {
        EXPECT_EQ(e->type, option_guide::entry::INT);
        EXPECT_EQ(e->parameter, r.letter);
        EXPECT_STREQ(e->identifier, r.identifier);
        EXPECT_STREQ(e->display_name, r.display_name);
        ++e;
    }
    static_assert(option_guide::entry::INT == 1 && option_guide::entry::ENUM_BEGIN == 3 &&
                  option_guide::entry::ENUM_VALUE == 4);
}

TEST(OptionGuide, EnumValuesFoldIntoTheirEnumEntry)
{
    static constexpr option_guide::entry table[] = {
        {option_guide::entry::INT, 'A', "a", "A"},
        {option_guide::entry::ENUM_BEGIN, 'D', "density", "Density"},
        {option_guide::entry::ENUM_VALUE, 0, "sd", "Single"},
        {option_guide::entry::ENUM_VALUE, 1, "dd", "Double"},
        {option_guide::entry::INT, 'B', "b", "B"},
        {option_guide::entry::ENUM_VALUE, 2, "stray", "Stray"},   // follows no ENUM_BEGIN: its own entry
        {option_guide::entry::ENUM_BEGIN, 'E', "empty", "Empty"}, // no values, at the end
    };
    option_resolution res{option_guide(table)};

    std::vector<char const *> identifiers;
    for (auto const &e : res)
    {
        identifiers.push_back(e.identifier());
        EXPECT_FALSE(e.is_pertinent()) << e.identifier();
    }
    ASSERT_EQ(identifiers.size(), 5u);
    EXPECT_STREQ(identifiers[0], "a");
    EXPECT_STREQ(identifiers[1], "density");
    EXPECT_STREQ(identifiers[2], "b");
    EXPECT_STREQ(identifiers[3], "stray");
    EXPECT_STREQ(identifiers[4], "empty");

    option_resolution::entry const *const density = res.find('D');
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(density->enum_value_begin(), &table[2]);
    EXPECT_EQ(density->enum_value_end(), &table[4]);
    option_resolution::entry const *const empty = res.find('E');
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->enum_value_begin(), empty->enum_value_end());
    EXPECT_EQ(res.find('A')->enum_value_begin(), nullptr);

    // An empty guide gives an empty resolution.
    option_resolution none{option_guide()};
    EXPECT_TRUE(none.entries().empty());
}

TEST_F(OptionResolutionTest, SpecificationMakesNamedParametersPertinentWithTheirDefaults)
{
    res.set_specification("H1-[2];T40/[80]");

    EXPECT_TRUE(entry('H').is_pertinent());
    EXPECT_EQ(describe(entry('H').ranges()), "(1,2)");
    EXPECT_EQ(entry('H').default_value(), "2");
    EXPECT_EQ(entry('H').value(), "2");
    EXPECT_EQ(res.lookup_int('H'), 2);

    EXPECT_EQ(describe(entry('T').ranges()), "(40,40)(80,80)");
    EXPECT_EQ(res.lookup_string('T'), "80");
    EXPECT_EQ(res.find("tracks"), res.find('T'));

    for (int letter : {'S', 'L', 'I', 'F'})
    {
        EXPECT_FALSE(entry(letter).is_pertinent()) << char(letter);
        EXPECT_TRUE(entry(letter).ranges().empty()) << char(letter);
        EXPECT_EQ(entry(letter).value(), "") << char(letter);
        EXPECT_EQ(entry(letter).value_int(), -1) << char(letter);
        EXPECT_FALSE(entry(letter).set_value("1")) << char(letter);
        EXPECT_FALSE(entry(letter).bump_higher()) << char(letter);
    }
}

TEST_F(OptionResolutionTest, SetValueTestsOnlyTheNumberAndStoresTheText)
{
    res.set_specification("H1-[2];T40/[80]");
    option_resolution::entry &t = entry('T');

    EXPECT_FALSE(t.set_value("60"));
    EXPECT_EQ(t.value(), "80");
    EXPECT_TRUE(t.set_value("40"));
    EXPECT_EQ(t.value_int(), 40);

    EXPECT_TRUE(t.set_value(" 80 tracks")); // read as atoi reads it
    EXPECT_EQ(t.value(), " 80 tracks");
    EXPECT_EQ(t.value_int(), 80);

    EXPECT_FALSE(t.set_value("99999999999999999999")); // saturates, lies in no range
    EXPECT_EQ(t.value_int(), 80);
}

TEST_F(OptionResolutionTest, BumpingStepsThroughRangesAndStopsAtTheEnds)
{
    res.set_specification("H1-[2];T40/[80]");
    option_resolution::entry &t = entry('T');
    ASSERT_TRUE(t.set_value("40"));

    EXPECT_FALSE(t.can_bump_lower());
    EXPECT_TRUE(t.can_bump_higher());
    EXPECT_TRUE(t.bump_higher());
    EXPECT_EQ(t.value(), "80");
    EXPECT_FALSE(t.can_bump_higher());
    EXPECT_FALSE(t.bump_higher());
    EXPECT_EQ(t.value(), "80");

    EXPECT_TRUE(t.bump_lower());
    EXPECT_EQ(t.value(), "40");
    EXPECT_FALSE(t.bump_lower());
    EXPECT_EQ(t.value(), "40");

    option_resolution::entry &h = entry('H');
    EXPECT_TRUE(h.bump_lower());
    EXPECT_EQ(h.value(), "1");
    EXPECT_FALSE(h.bump_lower());
    EXPECT_TRUE(h.bump_higher());
    EXPECT_EQ(h.value(), "2");
}

TEST_F(OptionResolutionTest, BumpingAValueInNoRangeChangesNothing)
{
    // The default is read as part of the second range, which "-" then leaves without an end
    // (5 to -1): the default lies in no range, so no value is set.
    res.set_specification("H1-3/[5]-");
    option_resolution::entry &h = entry('H');
    EXPECT_TRUE(h.is_pertinent());
    EXPECT_EQ(describe(h.ranges()), "(1,3)(5,-1)");
    EXPECT_EQ(h.default_value(), "5");
    EXPECT_EQ(h.value(), "");
    EXPECT_FALSE(h.bump_higher());
    EXPECT_FALSE(h.bump_lower());
    EXPECT_EQ(h.value(), "");
}

TEST_F(OptionResolutionTest, BumpIntoARangeThatAdmitsNothingReportsNoChange)
{
    // The second range is 80 to -1, which holds no number: the step is refused, not claimed.
    res.set_specification("H[40]/80-");
    option_resolution::entry &h = entry('H');
    ASSERT_EQ(describe(h.ranges()), "(40,40)(80,-1)");
    ASSERT_EQ(h.value(), "40");
    EXPECT_FALSE(h.bump_higher());
    EXPECT_EQ(h.value(), "40");
}

TEST_F(OptionResolutionTest, SpecificationGrammar)
{
    struct row
    {
        char const *text; // after the letter H
        char const *ranges;
        char const *default_value;
    };
    row const rows[] = {
        {"1-[2]", "(1,2)", "2"},
        {"40/[80]", "(40,40)(80,80)", "80"},
        {"123", "(123,123)", ""},
        {"1-", "(1,-1)", ""}, // no end: nothing is accepted
        {"-5", "(-1,5)", ""}, // "-" first: the number is the maximum only
        {"-", "(-1,-1)", ""},
        {"3-7-", "(3,-1)", ""}, // a second "-" drops the maximum again
        {"/40", "(40,40)", ""}, // "/" before a range has started is ignored
        {"40/", "(40,40)(-1,-1)", ""},
        {"40//80", "(40,40)(80,80)", ""},
        {"1-3/5-7[6]", "(1,3)(5,6)", "6"}, // a bracketed number ends the range too
        {"1-3/5-[6]7", "(1,3)(5,7)", "6"},
        {"[]", "(-1,-1)", "0"},   // the last number read starts as 0
        {"[4]1-9", "(4,9)", "4"}, // the default is read like any number
        {"2;", "(2,2)", ""},
        {"007", "(7,7)", ""},
        {"2147483647", "(2147483647,2147483647)", ""},
    };
    for (row const &r : rows)
    {
        option_resolution fresh{util::floppy_option_guide};
        fresh.set_specification(std::string("H") + r.text + "T1");
        option_resolution::entry const &h = *fresh.find('H');
        EXPECT_TRUE(h.is_pertinent()) << r.text;
        EXPECT_EQ(describe(h.ranges()), r.ranges) << r.text;
        EXPECT_EQ(h.default_value(), r.default_value) << r.text;
        EXPECT_EQ(describe(fresh.find('T')->ranges()), "(1,1)") << r.text; // the letter ended H
    }

    // "1-" takes no value at all.
    res.set_specification("H1-");
    for (char const *value : {"-1", "0", "1", "2"})
        EXPECT_FALSE(entry('H').set_value(value)) << value;
    EXPECT_EQ(entry('H').value(), "");

    // A letter at the very end names no parameter; one followed by the next letter is
    // pertinent with an open range that admits only -1.
    res.set_specification("T1H");
    EXPECT_FALSE(entry('H').is_pertinent());
    res.set_specification("HT1");
    EXPECT_TRUE(entry('H').is_pertinent());
    EXPECT_EQ(describe(entry('H').ranges()), "(-1,-1)");
    EXPECT_EQ(entry('H').value(), "");
    EXPECT_TRUE(entry('H').set_value("-1"));
}

TEST_F(OptionResolutionTest, CharactersOutsideTheGrammarThrowFalse)
{
    for (char const *text : {"H1, 2", "H1 -2", "H 1", "H1,2", "H1.5", "H+1", "H1-[2];T40\t", "H\xC3\xA9", "H2147483648",
                             "H99999999999999999999"})
        EXPECT_TRUE(throws_false([&] { res.set_specification(text); })) << text;

    // A parameter the text does not name is never parsed, so what follows other letters is
    // only checked for the parameters of the guide.
    EXPECT_FALSE(throws_false([&] { res.set_specification("H1"); }));
}

TEST_F(OptionResolutionTest, ReapplyingKeepsAChosenValueAndDropsUnnamedParameters)
{
    res.set_specification("H1-[2];T40/[80]");
    ASSERT_TRUE(entry('T').set_value("40"));
    res.set_specification("T40/[80];S9-[18]");
    EXPECT_EQ(entry('T').value(), "40");
    EXPECT_EQ(entry('S').value(), "18");
    EXPECT_FALSE(entry('H').is_pertinent());
    EXPECT_EQ(res.lookup_string('H'), "");
    EXPECT_EQ(entry('H').default_value(), "");
}

TEST_F(OptionResolutionTest, LookupsOutsideTheGuide)
{
    res.set_specification("H1-[2]");
    EXPECT_EQ(res.find('Z'), nullptr);
    EXPECT_EQ(res.find("Heads"), nullptr); // identifiers compare exactly
    EXPECT_EQ(res.find("heads"), res.find('H'));
    EXPECT_EQ(res.find(""), nullptr);
    EXPECT_EQ(res.lookup_int('Z'), -1);
    EXPECT_EQ(res.lookup_string('Z'), "");

    option_resolution const &cres = res;
    ASSERT_NE(cres.find('H'), nullptr);
    EXPECT_EQ(cres.find('H')->value(), "2");
}

TEST(OptionResolution, LookupInSpecification)
{
    option_guide::entry const t{option_guide::entry::INT, 'T', "tracks", "Tracks"};
    char const spec[] = "H1-[2];T40/[80]";
    EXPECT_EQ(option_resolution::lookup_in_specification(spec, t), spec + 8);
    EXPECT_EQ(option_resolution::lookup_in_specification("H1", t), nullptr);
    EXPECT_EQ(option_resolution::lookup_in_specification(nullptr, t), nullptr);

    // The terminator and letters beyond a byte never match (no pointer past the text).
    option_guide::entry const nul{option_guide::entry::INT, 0, "nul", "Nul"};
    EXPECT_EQ(option_resolution::lookup_in_specification(spec, nul), nullptr);
    option_guide::entry const wide{option_guide::entry::INT, 'T' + 256, "wide", "Wide"};
    EXPECT_EQ(option_resolution::lookup_in_specification(spec, wide), nullptr);
}

TEST(OptionResolution, ErrorStrings)
{
    using error = option_resolution::error;
    struct row
    {
        int value;
        char const *text;
    };
    row const rows[] = {
        {0, "The operation completed successfully"},
        {1, "Out of memory"},
        {2, "Parameter out of range"},
        {3, "Parameter not specified"},
        {4, "Unknown parameter"},
        {5, "Parameter specified multiple times"},
        {6, "Invalid parameter"},
        {7, "Syntax error"},
        {8, "Internal error"},
    };
    for (row const &r : rows)
        EXPECT_STREQ(option_resolution::error_string(error(r.value)), r.text) << r.value;
    EXPECT_EQ(option_resolution::error_string(error(9)), nullptr);
    EXPECT_EQ(option_resolution::error_string(error(-1)), nullptr);
    EXPECT_EQ(int(error::INTERNAL_ERROR), 8);

    int value = 1234;
    EXPECT_EQ(option_resolution::get_default("H1-[2]", 'H', &value), error::INTERNAL_ERROR);
    EXPECT_EQ(value, 1234);
}

// A global locale that groups thousands, as a user's locale may.
struct thousands_grouping : std::numpunct<char>
{
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(OptionResolutionTest, NumbersIgnoreTheGlobalLocale)
{
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), new thousands_grouping));
    ASSERT_EQ(util::string_format("%d", 1000), "1,000"); // the fixture does bite

    EXPECT_EQ(option_resolution::entry::numeric_value(1000), "1000");
    EXPECT_EQ(option_resolution::entry::numeric_value(INT_MIN), "-2147483648");
    res.set_specification("H998-1001");
    ASSERT_TRUE(entry('H').set_value("999"));
    EXPECT_TRUE(entry('H').bump_higher());
    EXPECT_TRUE(entry('H').bump_higher());
    EXPECT_EQ(entry('H').value(), "1001");
    EXPECT_TRUE(entry('H').bump_lower());
    EXPECT_EQ(entry('H').value(), "1000");

    std::locale::global(previous);
}

} // namespace
