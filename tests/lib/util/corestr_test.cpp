#include "lib/util/corestr.h"

#include "tests/support/testlocale.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(CoreStr, StricmpComparesCaseInsensitivelyAndPrefixesGiveExactlyOne)
{
    struct row
    {
        char const *a, *b;
        int expected;
    };
    row const rows[] = {
        {"abc", "ABC", 0},
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        {"a", "b", 'a' - 'b'},
        {"a", "bcdef", 'a' - 'b'}, // a character difference wins over the lengths
        {"Zebra", "apple", 'z' - 'a'},
        {"", "", 0},
        {"", "x", -1},
        {"x", "", 1},
        {"[", "a", '[' - 'a'}, // '[' lies between 'Z' and 'a': lowering both matters
        // Bytes go to tolower as unsigned: 0xE9 sorts after 'a', not before.
        {"\xE9", "a", 0xE9 - 'a'},
    };
    for (row const &r : rows)
        EXPECT_EQ(core_stricmp(r.a, r.b), r.expected) << '"' << r.a << "\" vs \"" << r.b << '"';

    // Views need not be terminated, and a NUL inside one is an ordinary byte.
    EXPECT_EQ(core_stricmp(std::string_view("abcX", 3), std::string_view("ABCY", 3)), 0);
    EXPECT_EQ(core_stricmp(std::string_view("a\0b", 3), std::string_view("a\0c", 3)), 'b' - 'c');
}

TEST(CoreStr, StrnicmpStopsAtCountOrAtTheEndOfTheFirstString)
{
    EXPECT_EQ(core_strnicmp("abc", "ABD", 2), 0);
    EXPECT_EQ(core_strnicmp("abc", "ABD", 3), 'c' - 'd');
    EXPECT_EQ(core_strnicmp("abc", "xyz", 0), 0);
    EXPECT_EQ(core_strnicmp("ab", "abc", 5), 0 - 'c'); // the end of a shows up as a difference
    EXPECT_EQ(core_strnicmp("abc", "ab", 5), 'c' - 0);
    EXPECT_EQ(core_strnicmp("ABC", "abc", 10), 0);
    EXPECT_GT(core_strnicmp("\xE9", "a", 1), 0);
}

TEST(CoreStr, WildcardMatchHasNoBacktrackingAndStarInEitherArgument)
{
    struct row
    {
        char const *pattern, *text;
        int expected_sign;
    };
    row const rows[] = {
        {"ab*", "ABCDEF", 0},
        {"a?c", "abc", 0},
        {"abc", "abcdef", -1},
        {"abcdef", "abc", 1},
        {"abc", "abc*", 0},
        {"a*z", "abc", 0}, // nothing after the "*" is looked at
        {"*", "", 0},
        {"", "", 0},
        {"", "a", -1},
        {"", "*", 0},
        {"a?", "a", 1},    // "?" needs a character
        {"abc", "a?c", 0}, // "?" in the text matches too
        {"abc", "ab*", 0},
        {"pacman", "PACMAN", 0},
        {"pac?an", "pacxbn", 'a' - 'b'},
        {"b", "a", 1},
        {"a", "b", -1},
    };
    for (row const &r : rows)
        EXPECT_EQ(sign(core_strwildcmp(r.pattern, r.text)), r.expected_sign)
            << '"' << r.pattern << "\" vs \"" << r.text << '"';
    EXPECT_EQ(core_strwildcmp("abc", "abcdef"), -1);
    EXPECT_EQ(core_strwildcmp("abcdef", "abc"), 1);

    EXPECT_TRUE(core_iswildstr("pac*"));
    EXPECT_TRUE(core_iswildstr("pac?an"));
    EXPECT_FALSE(core_iswildstr("pacman"));
    EXPECT_FALSE(core_iswildstr(""));
}

TEST(CoreStr, CharacterDeletionAndReplacement)
{
    std::string s = "a  b";
    strdelchr(s, ' ');
    EXPECT_EQ(s, "ab");
    s = "   ";
    strdelchr(s, ' ');
    EXPECT_EQ(s, "");
    s = "a/b//c";
    strreplacechr(s, '/', '\\');
    EXPECT_EQ(s, "a\\b\\\\c");
    s = std::string("x\0y", 3);
    strdelchr(s, '\0');
    EXPECT_EQ(s, "xy");
}

TEST(CoreStr, TrimmingReturnsViewsIntoTheArgument)
{
    std::string const text = "  x y  ";
    std::string_view const trimmed = strtrimspace(text);
    EXPECT_EQ(trimmed, "x y");
    EXPECT_EQ(trimmed.data(), text.data() + 2);

    std::string const right = " x ";
    std::string_view const rtrimmed = strtrimrightspace(right);
    EXPECT_EQ(rtrimmed, " x");
    EXPECT_EQ(rtrimmed.data(), right.data());

    EXPECT_TRUE(strtrimspace(" \t\r\n\v\f").empty());
    EXPECT_TRUE(strtrimrightspace(" \t ").empty());
    EXPECT_TRUE(strtrimspace("").empty());
    EXPECT_EQ(strtrimspace("x"), "x");
    // 0xA0 is not white space in the C locale, and a signed byte must not be taken for one.
    EXPECT_EQ(strtrimspace("\xA0x\xA0"), "\xA0x\xA0");
}

TEST(CoreStr, CaseConversionMapsEveryByte)
{
    EXPECT_EQ(strmakeupper("maincpu:1"), "MAINCPU:1");
    EXPECT_EQ(strmakelower("MainCPU"), "maincpu");
    EXPECT_EQ(strmakelower(std::string_view("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(strmakeupper("\xE9"), "\xE9"); // unchanged in the C locale

    EXPECT_TRUE(util::streqlower("ABC", "abc"));
    EXPECT_FALSE(util::streqlower("abc", "ABC")); // only the first argument is lowered
    EXPECT_FALSE(util::streqlower("abc", "abcd"));
    EXPECT_TRUE(util::strequpper("abc", "ABC"));
    EXPECT_FALSE(util::strequpper("ABC", "abc"));
    EXPECT_TRUE(util::streqlower("", ""));
}

TEST(CoreStr, CaseMappingFollowsTheLocale)
{
    ZELK_GENERATED_LOCALE(latin1, "en_US", "ISO-8859-1");
    EXPECT_EQ(strmakeupper("caf\xE9"), "CAF\xC9");
    EXPECT_EQ(strmakelower("CAF\xC9"), "caf\xE9");
    EXPECT_EQ(core_stricmp("\xC9t\xC9", "\xE9t\xE9"), 0);
    EXPECT_EQ(core_strwildcmp("\xC9*", "\xE9t\xE9"), 0);
    EXPECT_TRUE(util::streqlower("\xC9", "\xE9"));
}

TEST(CoreStr, ReplaceNeverSearchesInsertedText)
{
    struct row
    {
        char const *text, *search, *replacement, *expected;
        int count;
    };
    row const rows[] = {
        {"a/b/c", "/", "_", "a_b_c", 2},
        {"aa", "a", "aa", "aaaa", 2},
        {"aaa", "aa", "b", "ba", 1}, // no overlapping matches
        {"abc", "x", "y", "abc", 0},
        {"abc", "abc", "", "", 1},
        {"%g/%i", "%g", "pacman", "pacman/%i", 1},
        {"xx", "x", "", "", 2},
        {"", "a", "b", "", 0},
    };
    for (row const &r : rows)
    {
        std::string text = r.text;
        EXPECT_EQ(strreplace(text, r.search, r.replacement), r.count) << r.text;
        EXPECT_EQ(text, r.expected) << r.text;
    }

    // An empty search would match everywhere: nothing happens.
    std::string text = "abc";
    EXPECT_EQ(strreplace(text, "", "x"), 0);
    EXPECT_EQ(text, "abc");
}

std::u32string u32(std::string_view ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

TEST(CoreStr, EditDistanceEdgeCases)
{
    EXPECT_EQ(util::edit_distance(U"pacman", U"pacman"), 0.0);
    EXPECT_EQ(util::edit_distance(U"a", U"a"), 0.0);
    EXPECT_EQ(util::edit_distance(U"", U""), 1.0);
    EXPECT_EQ(util::edit_distance(U"", U"abc"), 1.0);
    EXPECT_EQ(util::edit_distance(U"abc", U""), 1.0);
    EXPECT_EQ(util::edit_distance(U"abc", U"xyz"), 1.0);
    EXPECT_EQ(util::edit_distance(U"ab", U"ba"), 1.0); // a window of 0 for two code points
    // Code points beyond ASCII and beyond the BMP compare as themselves.
    EXPECT_EQ(util::edit_distance(U"\u00E9\U0001F600", U"\u00E9\U0001F600"), 0.0);
    EXPECT_EQ(util::edit_distance(U"\U0001F600", U"\U0001F601"), 1.0);

    // Transpositions count one half each: an odd count is not rounded down.
    EXPECT_NEAR(util::edit_distance(U"abcxyz", U"bcaxyz"), 1.0 / 12.0, 1e-15);
    // The shorter string is matched against the longer whichever side it is on.
    EXPECT_EQ(util::edit_distance(U"dixon", U"dicksonx"), util::edit_distance(U"dicksonx", U"dixon"));

    for (auto const &[a, b] : std::vector<std::pair<std::u32string, std::u32string>>{
             {U"martha", U"marhta"}, {U"a", U"abcdefghij"}, {U"aaaa", U"aa"}, {U"zzzzzzzz", U"z"}})
    {
        double const d = util::edit_distance(a, b);
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
    }
}

// One minus python3-jellyfish's Jaro-Winkler similarity is the outside judge. jellyfish matches
// its first argument against its second, so the string this function matches from (the shorter,
// or the right-hand one for equal lengths) goes first.
TEST(CoreStr, EditDistanceAgreesWithJellyfish)
{
    ZELK_REQUIRE_TOOL("python3");
    zelk::test::temp_folder folder;
    auto const tmp = [&](char const *name) { return folder / name; };
    std::vector<std::pair<std::string, std::string>> const pairs = {
        // transpositions
        {"martha", "marhta"},
        {"dwayne", "duane"},
        {"dixon", "dicksonx"},
        {"crate", "trace"},
        {"abcd", "badc"},
        {"jellyfish", "smellyfish"},
        {"pacman", "pcaman"},
        {"galaga", "galgaa"},
        // common prefixes of 0 to 5 (counted up to 4)
        {"xbcdefgh", "ybcdefgh"},
        {"axcdefgh", "aycdefgh"},
        {"abxdefgh", "abydefgh"},
        {"abcxefgh", "abcyefgh"},
        {"abcdxfgh", "abcdyfgh"},
        {"abcdexgh", "abcdeygh"},
        {"abcde", "abcde"},
        // nothing in the window
        {"abc", "xyz"},
        {"ab", "ba"},
        {"abcdef", "fedcba"},
        {"ABC", "abc"},
        // unequal lengths
        {"a", "abc"},
        {"abc", "abcdefghij"},
        {"sf2", "sf2ce"},
        {"mslug", "mslug5"},
        {"dkong", "dkongjr"},
        {"espgal", "espgal2"},
        {"ddpdoj", "ddpdojblk"},
        {"zzzzzzzz", "z"},
        {"aaaa", "aa"},
        {"abab", "baba"},
        {"mushitam", "mushisam"},
        {"deathsml", "mmpork"},
        {"ibara", "ibarablk"},
        {"futari15", "futari10"},
        {"a", "a"},
        {"ab", "ab"},
        {"x", "y"},
    };
    std::ostringstream input;
    for (auto const &[lhs, rhs] : pairs)
    {
        bool const swap = lhs.size() >= rhs.size();
        input << (swap ? rhs : lhs) << '\t' << (swap ? lhs : rhs) << '\n';
    }
    zelk::test::write_file(tmp("pairs.txt"), input.str());
    zelk::test::write_file(tmp("judge.py"), "import sys, jellyfish\n"
                                            "for line in open(sys.argv[1]):\n"
                                            "    a, b = line.rstrip('\\n').split('\\t')\n"
                                            "    print(repr(1.0 - jellyfish.jaro_winkler_similarity(a, b)))\n");
    auto const judged = zelk::test::run_command(zelk::test::shell_quote(ZELK_PYTHON3) + " -W ignore " +
                                                zelk::test::shell_quote(tmp("judge.py")) + " " +
                                                zelk::test::shell_quote(tmp("pairs.txt")));
    ASSERT_EQ(judged.status, 0) << "python3-jellyfish is needed (scripts/install-deps installs it)";
    std::istringstream output(judged.out);
    for (auto const &[lhs, rhs] : pairs)
    {
        std::string line;
        ASSERT_TRUE(std::getline(output, line)) << lhs << " / " << rhs;
        double const expected = std::strtod(line.c_str(), nullptr);
        EXPECT_NEAR(util::edit_distance(u32(lhs), u32(rhs)), expected, 1e-12) << lhs << " / " << rhs;
    }

    // jellyfish halves the count of mismatched matches with integer division; the steps here use
    // exactly half of it. With three mismatches (abc against bca) the two differ, and 1/12 stands.
    zelk::test::write_file(tmp("pairs.txt"), "bcaxyz\tabcxyz\n");
    auto const odd = zelk::test::run_command(zelk::test::shell_quote(ZELK_PYTHON3) + " -W ignore " +
                                             zelk::test::shell_quote(tmp("judge.py")) + " " +
                                             zelk::test::shell_quote(tmp("pairs.txt")));
    ASSERT_EQ(odd.status, 0);
    EXPECT_NEAR(std::strtod(odd.out.c_str(), nullptr), 1.0 - (5.0 / 6.0 + 2.0) / 3.0, 1e-12);
    EXPECT_NEAR(util::edit_distance(U"abcxyz", U"bcaxyz"), 1.0 - (0.75 + 2.0) / 3.0, 1e-12);
}

} // namespace
