/*
 * Checks a Unicode library on character classes, conversion between UTF-8, UTF-16, UTF-32 and wide
 * strings, case mapping and normalisation. Most tests walk a table of inputs and expected results.
 * The bulk UTF-8 decoder is compared with a loop over the single-character one, and the last two
 * tests compare whole conversions with the output of iconv and uconv. The tables fix an asymmetry:
 * decoders take surrogates and values above U+10FFFF from well-formed UTF-8, while encoders refuse
 * them. Tests share constants and helpers but no changing state, so their order does not matter.
 */
#include "lib/util/unicode.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Lies above 0x7FFFFFFF, the largest value a six-byte form can carry, so no successful decode can
// produce it. Finding it still in the output variable proves that nothing was stored.
constexpr char32_t sentinel = 0xDEADBEEF;

// Renders bytes for failure messages, since malformed UTF-8 would be unreadable if printed raw.
// "\xC3\xA9" becomes "C3 A9 " with a trailing space.
std::string hex(std::string_view bytes)
{
    std::string result;
    // Two digits, a space and the terminating NUL fill the four bytes exactly.
    char buffer[4];
    // The loop variable must be unsigned: a signed char of 0xC3 would be widened to a negative int
    // and print as FFFFFFC3, cut off by the small buffer.
    for (unsigned char const c : bytes)
    {
        std::snprintf(buffer, sizeof(buffer), "%02X ", c);
        result += buffer;
    }
    return result;
}

// Slow model for ustr_from_utf8, built only on uchar_from_utf8. Each pass removes at least one
// byte, because a length of 0 is expected for empty input only and the loop condition excludes
// that. For E2 82, E2 is rejected as cut short and then 82 as a stray following byte, giving two
// U+FFFD.
std::u32string reference_ustr(std::string_view text)
{
    // The definition: decode with what is left, U+FFFD and one byte on a rejection.
    std::u32string result;
    while (!text.empty())
    {
        char32_t c = 0;
        int const length = uchar_from_utf8(&c, text.data(), text.size());
        if (length < 0)
        {
            result += U'\uFFFD';
            text.remove_prefix(1);
        }
        else
        {
            result += c;
            text.remove_prefix(std::size_t(length));
        }
    }
    return result;
}

// The three predicates are independent. 0xD800 and 0x110000 are not valid scalar values yet count
// as printable, so a caller who needs both properties must ask for both. The digit test covers
// ASCII only: the fullwidth zero 0xFF10 is printable but no digit.
TEST(UnicodeClassify, ScalarPrintableAndDigit)
{
    struct row
    {
        char32_t c;
        bool valid, printable, digit;
    };
    row const rows[] = {
        {0x00, true, false, false},        {0x1F, true, false, false},     {0x20, true, true, false},
        {0x30, true, true, true},          {0x39, true, true, true},       {0x3A, true, true, false},
        {0x7E, true, true, false},         {0x7F, true, false, false},     {0x9F, true, false, false},
        {0xA0, true, true, false},         {0xD7FF, true, true, false},    {0xD800, false, true, false},
        {0xDFFF, false, true, false},      {0xE000, true, true, false},    {0xFDCF, true, true, false},
        {0xFDD0, true, false, false},      {0xFDDF, true, false, false},   {0xFDE0, true, true, false},
        {0xFFFD, true, true, false},       {0xFFFE, true, false, false},   {0xFFFF, true, false, false},
        {0x1FFFE, true, false, false},     {0x1FFFF, true, false, false},  {0x10FFFF, true, false, false},
        {0x10FFFD, true, true, false},     {0x110000, false, true, false}, {0xFF10, true, true, false},
        {0xFFFFFFFF, false, false, false},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(uchar_isvalid(r.c), r.valid) << std::hex << unsigned(r.c);
        EXPECT_EQ(uchar_is_printable(r.c), r.printable) << std::hex << unsigned(r.c);
        EXPECT_EQ(uchar_is_digit(r.c), r.digit) << std::hex << unsigned(r.c);
    }
}

// A positive result is the number of bytes used and -1 is a rejection. E2 82 AC gives 0x2 << 12 |
// 0x02 << 6 | 0x2C, which is 0x20AC, with length 3. Overlong forms are refused because a shorter
// one exists: C1 BF would carry 0x7F, which fits in one byte.
TEST(Utf8Decode, FormIsStrictValuesArePermissive)
{
    struct row
    {
        std::string bytes;
        int result;
        // Compared only when result is positive; rejected rows hold a 0 here that is not looked
        // at.
        char32_t value;
    };
    std::vector<row> const rows = {
        {"A", 1, 0x41},
        {std::string(1, '\0'), 1, 0},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xA9", 2, 0xE9},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        // values outside Unicode, decoded as they stand
        {"\xED\xA0\x80", 3, 0xD800},
        {"\xED\xBF\xBF", 3, 0xDFFF},
        {"\xF4\x90\x80\x80", 4, 0x110000},
        {"\xF7\xBF\xBF\xBF", 4, 0x1FFFFF},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFB\xBF\xBF\xBF\xBF", 5, 0x3FFFFFF},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        // overlong forms
        {"\xC0\x80", -1, 0},
        {"\xC1\xBF", -1, 0},
        {"\xE0\x80\x80", -1, 0},
        {"\xE0\x9F\xBF", -1, 0},
        {"\xF0\x8F\xBF\xBF", -1, 0},
        {"\xF8\x87\xBF\xBF\xBF", -1, 0},
        {"\xFC\x83\xBF\xBF\xBF\xBF", -1, 0},
        // bad first or following bytes
        {"\x80", -1, 0},
        {"\xBF\x80", -1, 0},
        {"\xFE\x80\x80\x80\x80\x80", -1, 0},
        {"\xFF", -1, 0},
        {"\xC3\x41", -1, 0},
        {"\xE2\x28\xA1", -1, 0},
        {"\xE2\x82\xC0", -1, 0},
        {"\xF0\x9F\x98\x7F", -1, 0},
        {"\xF8\x88\x80\x80\x00", -1, 0},
        // cut short by the count
        {"\xE2\x82", -1, 0},
        {"\xC3", -1, 0},
        {"\xF0\x9F\x98", -1, 0},
        {"\xFC\x84\x80\x80\x80", -1, 0},
    };
    for (row const &r : rows)
    {
        char32_t c = sentinel;
        EXPECT_EQ(uchar_from_utf8(&c, r.bytes.data(), r.bytes.size()), r.result) << hex(r.bytes);
        // A rejection must leave the output variable alone, so the sentinel is expected back.
        EXPECT_EQ(c, r.result > 0 ? r.value : sentinel) << hex(r.bytes);

        // Bytes after the character are not looked at.
        std::string const longer = r.bytes + "\x80\x80\x80\x80\x80\x80";
        // Reset first, or the value stored by the previous call could hide a call that stores
        // nothing.
        c = sentinel;
        int const result = uchar_from_utf8(&c, std::string_view(longer));
        // Rejected rows are skipped here because the added 0x80 bytes may complete them: E2 82
        // followed by 80 is the valid character U+2080.
        if (r.result > 0)
        {
            EXPECT_EQ(result, r.result) << hex(r.bytes);
            EXPECT_EQ(c, r.value) << hex(r.bytes);
        }
    }

    // Only count bytes are read: a character that needs more is cut short.
    char32_t c = sentinel;
    EXPECT_EQ(uchar_from_utf8(&c, "\xE2\x82\xAC", 2), -1);
    EXPECT_EQ(c, sentinel);
}

// Zero is a third outcome beside a length and -1: there was nothing to decode. A loop that
// advances by the result must therefore treat 0 as an end, or it would never finish.
TEST(Utf8Decode, EmptyInputGivesZeroAndStoresNothing)
{
    char32_t c = sentinel;
    // A null pointer counts as empty even when the count says 5.
    EXPECT_EQ(uchar_from_utf8(&c, nullptr, 5), 0);
    EXPECT_EQ(uchar_from_utf8(&c, "abc", 0), 0);
    EXPECT_EQ(uchar_from_utf8(&c, std::string_view()), 0);
    EXPECT_EQ(c, sentinel);
}

TEST(Utf8Ustr, OneReplacementPerRejectedByte)
{
    struct row
    {
        std::string bytes;
        std::u32string expected;
    };
    std::vector<row> const rows = {
        {"", U""},
        {"\xE2\x82", U"\uFFFD\uFFFD"},
        {"A\x80"
         "B",
         U"A\uFFFDB"},
        {"\xC0\x80", U"\uFFFD\uFFFD"},
        {"abc\xF0\x9F\x98", U"abc\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82"
         "A",
         U"\uFFFD\uFFFDA"},
        {"\xED\xA0\x80", std::u32string(1, char32_t(0xD800))},
        {"\xF8\x88\x80\x80\x80", std::u32string(1, char32_t(0x200000))},
        {"caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80", U"caf\u00E9 \u20AC\U0001F600"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"\xFF\xFE\xFD", U"\uFFFD\uFFFD\uFFFD"},
        {"0123456789abcdef\xC3\xA9", U"0123456789abcdef\u00E9"},
    };
    for (row const &r : rows)
        EXPECT_EQ(ustr_from_utf8(r.bytes), r.expected) << hex(r.bytes);
}

// The bulk decoder takes shortcuts (ASCII runs, an estimate of its length); it must still give
// exactly what the one-character decoder gives, on any bytes.
TEST(Utf8Ustr, AgreesWithTheSingleCharacterDecoderOnAnyBytes)
{
    // The fixed seed gives the same sequence on each run, so a failing text can be reproduced.
    std::mt19937 random(12345);
    // Whole characters, out-of-range values and broken fragments are joined freely, so a fragment
    // can be completed by its neighbour: E2 82 followed by 80 becomes one character. The longer
    // ASCII pieces produce the runs that the bulk decoder handles specially.
    char const *const pieces[] = {"a",
                                  "hello, world ",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xF8\x88\x80\x80\x80",
                                  "\xFC\x84\x80\x80\x80\x80",
                                  "\x80",
                                  "\xBF",
                                  "\xC0\x80",
                                  "\xE2\x82",
                                  "\xF0\x9F",
                                  "\xFE",
                                  "\xFF",
                                  "\x00",
                                  "\xDF",
                                  "\xEF\xBF"};
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        std::string text;
        // Gives 0 to 23 parts, so empty text is covered too.
        int const count = int(random() % 24);
        for (int i = 0; i < count; ++i)
        {
            if (random() % 4 == 0)
                text += char(random() & 0xFF);
            else
            {
                char const *const piece = pieces[random() % std::size(pieces)];
                // The piece "\x00" has a strlen of 0; taking length 1 for it puts a real NUL byte
                // into the text instead of nothing.
                text.append(piece, *piece ? std::strlen(piece) : 1);
            }
        }
        ASSERT_EQ(ustr_from_utf8(text), reference_ustr(text)) << hex(text);
    }
}

// D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and uses two units. A low
// surrogate in first place, or a high one without a low one after it, is rejected with -1. Each
// row also runs byte-swapped through uchar_from_utf16f and must give the same result.
TEST(Utf16Decode, SurrogatePairsAndLoneSurrogates)
{
    struct row
    {
        std::u16string units;
        int result;
        char32_t value;
    };
    std::vector<row> const rows = {
        {u"A", 1, 0x41},
        {std::u16string(1, u'\0'), 1, 0},
        {u"\uD7FF", 1, 0xD7FF},
        {u"\uE000", 1, 0xE000},
        {u"\uFFFF", 1, 0xFFFF},
        {u"\U0001F600", 2, 0x1F600},
        {u"\U00010000", 2, 0x10000},
        {u"\U0010FFFF", 2, 0x10FFFF},
        {std::u16string(1, char16_t(0xDC00)), -1, 0},
        {std::u16string(1, char16_t(0xD83D)), -1, 0},
        {std::u16string{char16_t(0xD83D), u'A'}, -1, 0},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D)}, -1, 0},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, -1, 0},
    };
    for (row const &r : rows)
    {
        char32_t c = sentinel;
        // Reading units[0] for the message relies on each row having at least one unit; an empty
        // row belongs in the count-zero test.
        EXPECT_EQ(uchar_from_utf16(&c, r.units.data(), r.units.size()), r.result) << std::hex << unsigned(r.units[0]);
        EXPECT_EQ(c, r.result > 0 ? r.value : sentinel) << std::hex << unsigned(r.units[0]);

        std::u16string swapped;
        // Swaps the bytes inside each unit but keeps the order of the units. The shift is done in
        // int, so 0xD83D gives 0xD83DD8, and the cast back to 16 bits leaves 0x3DD8.
        for (char16_t const u : r.units)
            swapped += char16_t((u >> 8) | (u << 8));
        c = sentinel;
        EXPECT_EQ(uchar_from_utf16f(&c, swapped.data(), swapped.size()), r.result) << std::hex << unsigned(r.units[0]);
        EXPECT_EQ(c, r.result > 0 ? r.value : sentinel) << std::hex << unsigned(r.units[0]);
    }

    // U+1F600 with its swapped units written out by hand, so this check does not depend on the
    // swapping loop above.
    char16_t const swapped_pair[] = {0x3DD8, 0x00DE};
    char32_t c = sentinel;
    EXPECT_EQ(uchar_from_utf16f(&c, swapped_pair, 2), 2);
    EXPECT_EQ(c, 0x1F600u);

    // A surrogate pair cut short by the count.
    char16_t const pair[] = {0xD83D, 0xDE00};
    c = sentinel;
    EXPECT_EQ(uchar_from_utf16(&c, pair, 1), -1);
    EXPECT_EQ(uchar_from_utf16f(&c, swapped_pair, 1), -1);
    EXPECT_EQ(c, sentinel);
}

// As with UTF-8, an empty or null input gives 0 and leaves the output alone. The unit behind &unit
// is a decodable 'A', so a decoder that ignored the count would return 1.
TEST(Utf16Decode, CountZeroReadsNothingAndGivesZero)
{
    char32_t c = sentinel;
    char16_t const unit = u'A';
    EXPECT_EQ(uchar_from_utf16(&c, &unit, 0), 0);
    EXPECT_EQ(uchar_from_utf16f(&c, &unit, 0), 0);
    EXPECT_EQ(uchar_from_utf16(&c, nullptr, 1), 0);
    EXPECT_EQ(uchar_from_utf16f(&c, nullptr, 1), 0);
    EXPECT_EQ(c, sentinel);
}

// Surrogates and values above 0x10FFFF are refused, although uchar_from_utf8 accepts their encoded
// forms, so a decoded value cannot always be encoded again. The string overload reports refusal as
// an empty string; U+0000 stays distinct because it gives one NUL byte.
TEST(Utf8Encode, ScalarValuesOnlyAndNothingWrittenOnFailure)
{
    struct row
    {
        char32_t c;
        std::string bytes; // empty: refused
    };
    std::vector<row> const rows = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, ""},
        {0xDFFF, ""},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(utf8_from_uchar(r.c), r.bytes) << std::hex << unsigned(r.c);
        // Sizes 0 to 5 include, for each encodable value, one size too small, the exact size and
        // one with room to spare, as the longest form has four bytes.
        for (std::size_t size = 0; size <= 5; ++size)
        {
            char buffer[6] = {'*', '*', '*', '*', '*', '*'};
            int const result = utf8_from_uchar(buffer, size, r.c);
            bool const fits = !r.bytes.empty() && size >= r.bytes.size();
            EXPECT_EQ(result, fits ? int(r.bytes.size()) : -1) << std::hex << unsigned(r.c) << " size " << size;
            // The asterisks show which bytes were touched. U+0800 with size 3 leaves E0 A0 80 and
            // three asterisks, so no terminator is added; with size 2 the result is -1 and all six
            // asterisks remain, so no partial character is written.
            std::string const expected = fits ? r.bytes + std::string(6 - r.bytes.size(), '*') : std::string(6, '*');
            EXPECT_EQ(std::string(buffer, 6), expected) << std::hex << unsigned(r.c) << " size " << size;
        }
    }
}

// Values from 0x10000 up are split after subtracting 0x10000: 0x10FFFF leaves 0xFFFFF, whose
// halves of ten bits are both 0x3FF, giving DBFF DFFF. The count returned is in units, not bytes,
// and is the same for the swapped form.
TEST(Utf16Encode, PairsForAstralValuesAndSwappedForm)
{
    struct row
    {
        char32_t c;
        std::vector<char16_t> units; // empty: refused
    };
    std::vector<row> const rows = {
        {0x41, {0x0041}},
        {0x00, {0x0000}},
        {0xFFFF, {0xFFFF}},
        {0xD800, {}},
        {0xDFFF, {}},
        {0x10000, {0xD800, 0xDC00}},
        {0x1F600, {0xD83D, 0xDE00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
        {0x110000, {}},
    };
    for (row const &r : rows)
    {
        for (std::size_t size = 0; size <= 3; ++size)
        {
            bool const fits = !r.units.empty() && size >= r.units.size();
            char16_t buffer[3] = {u'*', u'*', u'*'};
            EXPECT_EQ(utf16_from_uchar(buffer, size, r.c), fits ? int(r.units.size()) : -1)
                << std::hex << unsigned(r.c);
            char16_t swapped[3] = {u'*', u'*', u'*'};
            EXPECT_EQ(utf16f_from_uchar(swapped, size, r.c), fits ? int(r.units.size()) : -1)
                << std::hex << unsigned(r.c);
            for (std::size_t i = 0; i < 3; ++i)
            {
                char16_t const expected = fits && i < r.units.size() ? r.units[i] : u'*';
                EXPECT_EQ(buffer[i], expected) << std::hex << unsigned(r.c) << " size " << size;
                // Only units that were written are expected swapped; untouched ones must still
                // hold the plain asterisk.
                char16_t const expected_swapped =
                    fits && i < r.units.size() ? char16_t((expected >> 8) | (expected << 8)) : u'*';
                EXPECT_EQ(swapped[i], expected_swapped) << std::hex << unsigned(r.c) << " size " << size;
            }
        }
    }
}

TEST(Utf8Walk, PreviousCharAndValidity)
{
    std::string const text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    char const *p = text.data() + text.size();
    std::vector<std::size_t> starts;
    // utf8_previous_char receives no lower bound, so the caller has to compare with the start of
    // the text before each step back.
    while (p != text.data())
    {
        p = utf8_previous_char(p);
        starts.push_back(std::size_t(p - text.data()));
    }
    // The walk begins one past the last byte, at offset 11, and records the first byte of each
    // character: z at 10, then the four-, three- and two-byte forms at 6, 3 and 1, and a at 0.
    EXPECT_EQ(starts, (std::vector<std::size_t>{10, 6, 3, 1, 0}));

    struct row
    {
        char const *text;
        bool valid;
    };
    // This check is stricter than uchar_from_utf8: surrogates, values above U+10FFFF and five-byte
    // forms decode there but make a string invalid here.
    row const rows[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // a five-byte form
        {"ab\xC0\x80", false},           // overlong NUL
        {"abc\xE2\x82", false},          // cut short by the terminator
        {"\x80", false},
        {"ok\xFF", false},
    };
    for (row const &r : rows)
        EXPECT_EQ(utf8_is_valid_string(r.text), r.valid) << hex(r.text);
}

// Folding and the form work together: with folding, É becomes e plus an acute in form D and the
// single é in form C. Forms C and D keep the fi ligature's identity, while KC and KD replace
// compatibility characters by plain ones. The angstrom sign does not survive form C; it comes back
// as U+00C5.
TEST(UnicodeNormalize, FormsFoldingAndFailures)
{
    using form = unicode_normalization_form;
    struct row
    {
        char const *text;
        form f;
        bool fold;
        char const *expected;
    };
    // The jamo row composes by arithmetic: first consonant and vowel have index 0 and the final
    // consonant index 1, so the syllable is U+AC00 + 1, encoded EA B0 81.
    row const rows[] = {
        {"\xC3\x89", form::D, true, "e\xCC\x81"}, // É folds to e and a combining acute
        {"\xC3\x89", form::D, false, "E\xCC\x81"},
        {"\xC3\x89", form::C, true, "\xC3\xA9"},
        {"e\xCC\x81", form::C, false, "\xC3\xA9"},
        {"STRASSE", form::D, true, "strasse"},
        {"Stra\xC3\x9F"
         "e",
         form::D, true, "strasse"},                    // ß folds to ss
        {"\xE2\x84\xAB", form::D, false, "A\xCC\x8A"}, // the angstrom sign decomposes
        {"\xE2\x84\xAB", form::C, false, "\xC3\x85"},
        {"\xEF\xAC\x81", form::KC, false, "fi"}, // the fi ligature
        {"\xEF\xAC\x81", form::C, false, "\xEF\xAC\x81"},
        {"\xC2\xB2", form::KD, false, "2"},
        {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", form::C, false, "\xEA\xB0\x81"}, // jamo compose to a syllable
        {"\xEA\xB0\x81", form::D, false, "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"},
        {"\xCE\xA3\xCE\x91", form::C, true, "\xCF\x83\xCE\xB1"},
        {"", form::C, false, ""},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(normalize_unicode(r.text, r.f, r.fold), r.expected) << hex(r.text);
        EXPECT_EQ(normalize_unicode(std::string_view(r.text), r.f, r.fold), r.expected) << hex(r.text);
    }

    // Malformed UTF-8 gives an empty string.
    EXPECT_EQ(normalize_unicode("ab\xC0\x80", form::C), "");
    // Empty input also gives an empty string, as the last row above shows, so the result alone
    // does not tell failure from empty text.
    EXPECT_EQ(normalize_unicode(std::string_view("\xFF"), form::D, true), "");
    EXPECT_EQ(normalize_unicode("\xED\xA0\x80", form::KD), "");

    // The C-string form stops at the terminator; a view carries a NUL through.
    std::string_view const with_nul("a\0b", 3);
    // Passing data() as a C string works because the view covers a literal, which has its own
    // terminator after the b.
    EXPECT_EQ(normalize_unicode(with_nul.data(), form::C), "a");
    EXPECT_EQ(normalize_unicode(with_nul, form::C), std::string(with_nul));

    // A form outside the enumeration throws the bool false.
    try
    {
        normalize_unicode("abc", static_cast<form>(4));
        // Reached only when the call returns normally; without it, a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no exception";
    }
    catch (bool value)
    {
        EXPECT_FALSE(value);
    }
}

// One code point goes in and one comes out, and the two directions need not undo each other: final
// sigma 0x3C2 has the upper case 0x3A3, whose lower case is 0x3C3. The title-case digraph 0x1C5
// differs from both its mappings. Characters without case come back unchanged.
TEST(UnicodeCase, SimpleOneToOneMappings)
{
    struct row
    {
        char32_t c, upper, lower;
    };
    row const rows[] = {
        {U'a', U'A', U'a'},          {U'Z', U'Z', U'z'},       {U'5', U'5', U'5'},       {0xE9, 0xC9, 0xE9}, // é
        {0x1C5, 0x1C4, 0x1C6},       // the title-case digraph Dž
        {0x3A3, 0x3A3, 0x3C3},       // Σ
        {0x3C2, 0x3A3, 0x3C2},       // final ς
        {0x10400, 0x10400, 0x10428}, // Deseret, beyond the BMP
        {0x10428, 0x10400, 0x10428}, {0x4E2D, 0x4E2D, 0x4E2D}, {0xFFFE, 0xFFFE, 0xFFFE},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(uchar_toupper(r.c), r.upper) << std::hex << unsigned(r.c);
        EXPECT_EQ(uchar_tolower(r.c), r.lower) << std::hex << unsigned(r.c);
    }
}

TEST(UnicodeWide, WideStringsRoundTrip)
{
    std::string const text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    std::wstring const wide = wstring_from_utf8(text);
    EXPECT_EQ(wide, L"caf\u00E9 \u20AC \U0001F600");
    EXPECT_EQ(utf8_from_wstring(wide), text);
    EXPECT_EQ(wstring_from_utf8("\xE2\x82"), L"\uFFFD\uFFFD");
    // A lone surrogate is replaced by U+FFFD here, whereas utf8_from_uchar refuses the same value.
    EXPECT_EQ(utf8_from_wstring(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

// Outside judge: the iconv command, between UTF-32LE, UTF-8, UTF-16LE (this host's order) and
// UTF-16BE, astral code points included.
TEST(UtfIconv, RoundTripsAgreeWithIconv)
{
    ZELK_REQUIRE_TOOL("iconv");
    // Starts with the edges of the encoded lengths and of the surrogate gap, so these are tested
    // whatever the random draw brings.
    std::vector<char32_t> points = {0x01,    0x41,    0x7F,     0x80,     0xFF,    0x7FF,   0x800,   0xD7FF,
                                    0xE000,  0xFFFD,  0xFFFE,   0xFFFF,   0x10000, 0x1F600, 0x2F800, 0xE0001,
                                    0xFFFFD, 0x10000, 0x10FFFF, 0x100000, 0x1D11E, 0x20AC,  0x4E2D,  0xAC00};
    std::mt19937 random(4711);
    while (points.size() < 4000)
    {
        // Every range: ASCII, two-, three- and four-byte forms alike.
        static constexpr char32_t bounds[][2] = {{0x01, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}};
        // The range is picked before the point, because an even draw over all code points would
        // give four-byte forms about 94 times in 100.
        auto const &range = bounds[random() % 4];
        char32_t const c = range[0] + char32_t(random() % (range[1] - range[0] + 1));
        // The third range spans the surrogates. They are dropped and drawn again, since the
        // encoders would refuse them and the assertions below would fail.
        if (uchar_isvalid(c))
            points.push_back(c);
    }

    std::string utf8, utf16, utf16f, utf32;
    for (char32_t const c : points)
    {
        char bytes[4];
        int const length = utf8_from_uchar(bytes, sizeof(bytes), c);
        ASSERT_GT(length, 0);
        utf8.append(bytes, std::size_t(length));
        char16_t units[2];
        int const count = utf16_from_uchar(units, 2, c);
        ASSERT_GT(count, 0);
        // Copies the units as they lie in memory, so the later match with UTF-16LE holds only on a
        // little-endian host.
        utf16.append(reinterpret_cast<char const *>(units), std::size_t(count) * 2);
        ASSERT_EQ(utf16f_from_uchar(units, 2, c), count);
        utf16f.append(reinterpret_cast<char const *>(units), std::size_t(count) * 2);
        // Taking the lowest byte first writes UTF-32LE regardless of host order: 0x1F600 becomes
        // 00 F6 01 00.
        for (int shift = 0; shift < 32; shift += 8)
            utf32 += char((c >> shift) & 0xFF);
    }

    zelk::test::temp_folder folder;
    zelk::test::write_file(folder / "utf32", utf32);
    zelk::test::write_file(folder / "utf8", utf8);
    auto const iconv = [&](char const *from, char const *to, char const *file)
    {
        auto const result = zelk::test::run_command(std::string("iconv -f ") + from + " -t " + to + " " +
                                                    zelk::test::shell_quote(folder / file));
        EXPECT_EQ(result.status, 0) << from << " -> " << to;
        return result.out;
    };

    // Encoders against iconv.
    std::string const their_utf8 = iconv("UTF-32LE", "UTF-8", "utf32");
    std::string const their_utf16 = iconv("UTF-32LE", "UTF-16LE", "utf32");
    std::string const their_utf16be = iconv("UTF-32LE", "UTF-16BE", "utf32");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings of thousands of
    // characters.
    EXPECT_TRUE(their_utf8 == utf8);
    EXPECT_TRUE(their_utf16 == utf16);
    EXPECT_TRUE(their_utf16be == utf16f);
    EXPECT_TRUE(iconv("UTF-8", "UTF-32LE", "utf8") == utf32);

    // Decoders over what iconv made.
    std::u32string const expected(points.begin(), points.end());
    EXPECT_TRUE(ustr_from_utf8(their_utf8) == expected);

    // The decoder's type is deduced from a bare function name, which works only while that name
    // has no overloads. uchar_from_utf8 also has a string_view form, so it could not be passed
    // like this.
    auto const decode16 = [](std::string const &bytes, auto decoder)
    {
        std::vector<char16_t> units(bytes.size() / 2);
        // Copying the bytes gives properly aligned char16_t objects, which a cast of the string's
        // pointer would not guarantee.
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        std::u32string result;
        for (std::size_t i = 0; i < units.size();)
        {
            char32_t c = 0;
            int const length = decoder(&c, units.data() + i, units.size() - i);
            // Stopping at 0 as well as -1 keeps the loop from standing still. The appended marker
            // makes the comparison with the expected points fail.
            if (length <= 0)
                return result + U"<error>";
            result += c;
            i += std::size_t(length);
        }
        return result;
    };
    EXPECT_TRUE(decode16(their_utf16, uchar_from_utf16) == expected);
    EXPECT_TRUE(decode16(their_utf16be, uchar_from_utf16f) == expected);

    std::u32string one_by_one;
    for (std::size_t i = 0; i < their_utf8.size();)
    {
        char32_t c = 0;
        int const length = uchar_from_utf8(&c, their_utf8.data() + i, their_utf8.size() - i);
        // Must end the test at once, because a length of 0 would loop forever and -1 would move
        // the index backwards.
        ASSERT_GT(length, 0) << "at byte " << i;
        one_by_one += c;
        i += std::size_t(length);
    }
    EXPECT_TRUE(one_by_one == expected);
}

// Outside judge: ICU's uconv transliterators any-nfc, any-nfd, any-nfkc and any-nfkd, over a few
// hundred strings mixing composed and decomposed Latin, Greek, Hangul, kana, compatibility
// characters, singletons, composition exclusions and astral characters. The transliterators
// normalise each run of one script on its own, so a combining mark of a script (Tibetan, Hebrew,
// Devanagari ...) always follows a base letter of that script here: after a Latin letter, uconv
// would leave marks of two scripts unsorted.
TEST(UnicodeUconv, NormalisationAgreesWithIcu)
{
    ZELK_REQUIRE_TOOL("uconv");
    // Some pieces spell the same text differently: a with acute then dot below, and a with the
    // marks reversed, must normalise alike because the dot below sorts first. Pieces must not
    // contain a newline, as the lines of the file are matched one to one with the output.
    char const *const pieces[] = {
        "abc ",
        "Zelk",
        " ",
        "0123",
        "\xC3\x80",
        "\xC3\x89",
        "\xC3\xB6",
        "\xC3\xB1",
        "\xC7\xBA",
        "\xE1\xB8\x89",
        "\xE1\xB9\xA8",
        "a\xCC\x81\xCC\xA3",
        "a\xCC\xA3\xCC\x81",
        "o\xCC\x88\xCC\x84",
        "q\xCC\x87\xCC\xA3",
        "A\xCC\x8A",
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",
        "\xED\x95\x9C",
        "\xEA\xB0\x80\xE1\x86\xA8",
        "\xE1\x84\x92\xE1\x85\xA1",
        "\xE2\x84\xAB",
        "\xE2\x84\xA6",
        "\xE1\xBA\x9B\xCC\xA3",
        "\xCD\x80",
        "\xEF\xAC\x81",
        "\xC2\xB2",
        "\xE2\x91\xA0",
        "\xEF\xBD\xB6",
        "\xEF\xBD\xB6\xEF\xBE\x9E",
        "\xE3\x8C\x80",
        "\xC2\xBD",
        "\xE2\x84\x8C",
        "\xF0\x9D\x90\x80",
        "\xE2\x84\xA2",
        "\xC7\x85",
        "\xEF\xBB\xBC",
        "\xEF\xB7\xBA",
        "\xE0\xA5\x98",
        "\xE0\xA4\x95\xE0\xA4\xBC",
        "\xE2\xAB\x9C",
        "\xF0\x9D\x85\x9E",
        "\xCE\xAC",
        "\xCE\x90",
        "\xCE\xB9\xCC\x88\xCC\x81",
        "\xE1\xBE\x80",
        "\xE1\xBB\x87",
        "e\xCC\xA3\xCC\x82",
        "\xE3\x81\x8C",
        "\xE3\x81\x8B\xE3\x82\x99",
        "\xE3\x83\x91",
        "\xE3\x83\x8F\xE3\x82\x9A",
        "\xEF\xA4\x80",
        "\xF0\xAF\xA0\x80",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5",
        "\xD7\x90\xD6\xB8\xD6\xB7",
        "\xE0\xBD\x80\xE0\xBD\xB3",
        "\xE0\xBD\x80\xE0\xBD\xB5",
        "\xE0\xBD\x80\xE0\xBE\x81",
        "\xC5\xBF\xCC\x87",
        "\xEF\xBC\xA1",
        "\xE3\x80\x80",
        "\xC2\xA0",
        "\xE2\x80\xA6",
        "\xC3\x9F",
        "\xE1\xBA\x9E",
        "\xCC\x81",
        "\xCC\xA3\xCC\x81",
        "\xE0\xAE\x95\xE0\xAF\x8A",
        "\xE0\xA7\x87\xE0\xA6\xBE",
        "\xD8\xA7\xD9\x93",
        "\xE4\xB8\xAD\xE6\x96\x87",
    };
    std::mt19937 random(99);
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
    {
        std::string line;
        // At least one piece per line, so no input line is empty.
        int const count = 1 + int(random() % 8);
        for (int j = 0; j < count; ++j)
            line += pieces[random() % std::size(pieces)];
        lines.push_back(line);
    }
    std::string input;
    for (std::string const &line : lines)
        input += line + "\n";
    zelk::test::temp_folder folder;
    zelk::test::write_file(folder / "input.txt", input);

    struct
    {
        unicode_normalization_form form;
        char const *transliterator;
    } const forms[] = {{unicode_normalization_form::C, "any-nfc"},
                       {unicode_normalization_form::D, "any-nfd"},
                       {unicode_normalization_form::KC, "any-nfkc"},
                       {unicode_normalization_form::KD, "any-nfkd"}};
    for (auto const &f : forms)
    {
        // One run per form converts the whole file, so four processes judge the 1200 results.
        auto const judged = zelk::test::run_command(std::string("uconv -f UTF-8 -t UTF-8 -x ") + f.transliterator +
                                                    " " + zelk::test::shell_quote(folder / "input.txt"));
        ASSERT_EQ(judged.status, 0) << f.transliterator;
        std::istringstream output(judged.out);
        for (std::string const &line : lines)
        {
            std::string expected;
            // Lines are paired purely by position, so output that ends early stops the test
            // instead of comparing against an empty string.
            ASSERT_TRUE(std::getline(output, expected)) << f.transliterator;
            EXPECT_EQ(normalize_unicode(line, f.form), expected) << f.transliterator << ": " << hex(line);
        }
    }
}

} // namespace
