/*
 * Tests conversion between UTF-8, wide strings and the locale's narrow encoding, and the decoding
 * of single characters from that encoding. Expected results come from three sources: hand-written
 * tables, the iconv program run on temporary files, and slow one-character-at-a-time reference
 * converters that are compared with the bulk ones on random input. The narrow conversions depend
 * on the process-wide locale, so those tests select a locale before converting, and the ones that
 * call setlocale themselves go back to "C" at the end. Malformed input is part of the contract
 * throughout: it must give replacement characters, in an exact number.
 */
#include "lib/osdcore/strconv.h"

#include "tests/support/testlocale.h"
#include "tests/support/testsupport.h"
#include "lib/util/unicode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <langinfo.h>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::temp_folder;
using zelk::test::write_file;

// Lies above U+10FFFF, so it can't be mistaken for a decoded character: finding it afterwards
// shows that the output was not written.
constexpr char32_t sentinel = 0xDEADBEEF;

// Latin, Greek, Cyrillic, CJK, Hangul, astral emoji and mathematical letters.
std::string const mixed = "Zelk caf\xC3\xA9 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB6\xD1\x91 \xE6\x97\xA5\xE6\x9C\xAC "
                          "\xED\x95\x9C \xF0\x9F\x98\x80\xF0\x9D\x90\x80 \xF4\x8F\xBF\xBF\n";

// Converts a file with the external iconv program and returns its raw output. A failed run is
// recorded with EXPECT, which doesn't stop the caller, so the output is returned even then.
std::string iconv_file(char const *from, char const *to, std::string const &path)
{
    auto const result = run_command(std::string("iconv -f ") + from + " -t " + to + " " + shell_quote(path));
    EXPECT_EQ(result.status, 0) << from << " -> " << to;
    return result.out;
}

// Views the wide string as raw memory, in the machine's own byte order and wchar_t size, which is
// the form iconv calls WCHAR_T.
std::string bytes_of(std::wstring_view wide)
{
    return std::string(reinterpret_cast<char const *>(wide.data()), wide.size() * sizeof(wchar_t));
}

// The definitions, one character at a time.
std::wstring reference_wide(std::string_view text)
{
    std::wstring result;
    while (!text.empty())
    {
        char32_t c = 0;
        int const length = uchar_from_utf8(&c, text.data(), text.size());
        if (length > 0 && uchar_isvalid(c))
        {
            result += wchar_t(c);
            text.remove_prefix(std::size_t(length));
        }
        else
        {
            result += L'\uFFFD';
            // Dropping a single byte, not the whole bad sequence, sets the rule of one U+FFFD per
            // bad byte: E2 82 41 fails at E2, then at 82, and then gives "A".
            text.remove_prefix(1);
        }
    }
    return result;
}

std::string reference_utf8(std::wstring_view wide)
{
    std::string result;
    for (wchar_t const c : wide)
    {
        std::string const bytes = utf8_from_uchar(char32_t(c));
        // An empty result means the value has no UTF-8 form, such as a surrogate or anything above
        // U+10FFFF; the three bytes of U+FFFD stand in for it.
        result += bytes.empty() ? "\xEF\xBF\xBD" : bytes;
    }
    return result;
}

// Outside judge: iconv's WCHAR_T, the C library's own wide encoding.
TEST(StrConvWide, MatchesIconvWcharT)
{
    ZELK_REQUIRE_TOOL("iconv");
    temp_folder folder;
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += mixed;
    write_file(folder / "utf8", text);
    std::wstring const wide = osd::text::to_wstring(text);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long binary strings.
    EXPECT_TRUE(bytes_of(wide) == iconv_file("UTF-8", "WCHAR_T", folder / "utf8"));

    write_file(folder / "wide", bytes_of(wide));
    std::string const back = osd::text::from_wstring(wide);
    EXPECT_TRUE(back == iconv_file("WCHAR_T", "UTF-8", folder / "wide"));
    EXPECT_TRUE(back == text);
}

TEST(StrConvWide, FourFormsSizeTheDestinationExactly)
{
    // Six wide characters against ten UTF-8 bytes (3 + 2 + 1 + 4), so a destination sized by the
    // source's length would be wrong in either direction.
    std::wstring const expected = L"caf\u00E9 \U0001F600";
    std::string const text = "caf\xC3\xA9 \xF0\x9F\x98\x80";

    // Starts longer than the result, so any "x" left behind shows that the destination was not cut
    // to size.
    std::wstring wdst(100, L'x');
    // Comparing addresses checks that the call returns the destination itself and not a copy.
    EXPECT_EQ(&osd::text::to_wstring(wdst, std::string_view(text)), &wdst);
    EXPECT_EQ(wdst, expected);
    wdst.assign(100, L'x');
    EXPECT_EQ(&osd::text::to_wstring(wdst, text.c_str()), &wdst);
    EXPECT_EQ(wdst, expected);
    EXPECT_EQ(osd::text::to_wstring(std::string_view(text)), expected);
    EXPECT_EQ(osd::text::to_wstring(text.c_str()), expected);

    std::string dst(100, 'x');
    EXPECT_EQ(&osd::text::from_wstring(dst, std::wstring_view(expected)), &dst);
    EXPECT_EQ(dst, text);
    dst.assign(100, 'x');
    EXPECT_EQ(&osd::text::from_wstring(dst, expected.c_str()), &dst);
    EXPECT_EQ(dst, text);
    EXPECT_EQ(osd::text::from_wstring(std::wstring_view(expected)), text);
    EXPECT_EQ(osd::text::from_wstring(expected.c_str()), text);

    // Empty and null sources; a NUL inside a view is carried through, a C string ends there.
    EXPECT_EQ(osd::text::to_wstring(""), L"");
    EXPECT_EQ(osd::text::to_wstring(static_cast<char const *>(nullptr)), L"");
    EXPECT_EQ(osd::text::from_wstring(static_cast<wchar_t const *>(nullptr)), "");
    wdst = L"old";
    // A default view has a null data pointer as well as no length; the old content must still be
    // cleared.
    osd::text::to_wstring(wdst, std::string_view());
    EXPECT_TRUE(wdst.empty());
    EXPECT_EQ(osd::text::to_wstring(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(osd::text::to_wstring("a\0b"), L"a");
    EXPECT_EQ(osd::text::from_wstring(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST(StrConvWide, MalformedInputIsReplacedPerByteAndPerValue)
{
    struct row
    {
        std::string bytes;
        std::wstring expected;
    };
    // Each row expects one U+FFFD per bad byte, so the four bytes of F4 90 80 80 give four. The
    // literal before "A" is split because A is a hex digit and would otherwise be read as part of
    // the \x82 escape.
    std::vector<row> const rows = {
        {"\xC0\x80", L"\uFFFD\uFFFD"},                        // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},              // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},    // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", std::wstring(5, L'\uFFFD')}, // a five-byte form
        {"\xE2\x82"
         "A",
         L"\uFFFD\uFFFDA"},                            // cut short
        {"abc\xF0\x9F\x98", L"abc\uFFFD\uFFFD\uFFFD"}, // cut short by the end
        {"\x80\xFE\xFF", L"\uFFFD\uFFFD\uFFFD"},
        {"ok\xC3\xA9\xC3", L"ok\u00E9\uFFFD"},
    };
    for (row const &r : rows)
        EXPECT_EQ(osd::text::to_wstring(r.bytes), r.expected);

    struct wide_row
    {
        wchar_t value;
        char const *expected;
    };
    // Covers both ends of the surrogate range and both sides of the U+10FFFF limit. U+FFFD itself
    // is a valid value, and its encoding is the same three bytes as the replacement.
    wide_row const wide_rows[] = {
        {wchar_t(0xD800), "\xEF\xBF\xBD"},
        {wchar_t(0xDFFF), "\xEF\xBF\xBD"},
        {wchar_t(0x110000), "\xEF\xBF\xBD"},
        {wchar_t(-1), "\xEF\xBF\xBD"},
        {wchar_t(INT_MIN), "\xEF\xBF\xBD"},
        {wchar_t(0x7FFFFFFF), "\xEF\xBF\xBD"},
        {wchar_t(0x10FFFF), "\xF4\x8F\xBF\xBF"},
        {wchar_t(0xFFFD), "\xEF\xBF\xBD"},
        {wchar_t(0x7F), "\x7F"},
    };
    // The added "x" checks that conversion carries on right after a replaced value.
    for (wide_row const &r : wide_rows)
        EXPECT_EQ(osd::text::from_wstring(std::wstring(1, r.value) + L"x"), std::string(r.expected) + "x")
            << std::hex << int(r.value);
}

// The bulk coders take shortcuts (ASCII runs, a length estimate, four-wide length counting);
// they must still give what the one-character definitions give, on any input.
TEST(StrConvWide, AgreesWithTheDefinitionsOnAnyInput)
{
    // With a fixed seed mt19937 gives the same sequence on every run, so the iteration number
    // printed on a failure is enough to reproduce it.
    std::mt19937 random(2024);
    // Valid sequences of one to four bytes beside malformed ones. Joined at random, a cut-off
    // piece such as E2 82 can be completed or broken by whatever follows it.
    char const *const pieces[] = {"x",
                                  "plain text ",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xF8\x88\x80\x80\x80",
                                  "\x80",
                                  "\xC0\x80",
                                  "\xE2\x82",
                                  "\xFF"};
    for (int iteration = 0; iteration < 10000; ++iteration)
    {
        std::string text;
        int const count = int(random() % 20);
        // About one piece in four is a single random byte, NUL included; the rest come from the
        // table.
        for (int i = 0; i < count; ++i)
            text += random() % 4 == 0 ? std::string(1, char(random() & 0xFF)) : pieces[random() % std::size(pieces)];
        ASSERT_TRUE(osd::text::to_wstring(text) == reference_wide(text)) << iteration;

        std::wstring wide;
        int const length = int(random() % 40);
        for (int i = 0; i < length; ++i)
        {
            // Cases 0 to 3 follow the UTF-8 lengths of one to four bytes, so each length turns up
            // often; plain random values would almost all be invalid.
            switch (random() % 6)
            {
            case 0:
                wide += wchar_t(random() & 0x7F);
                break;
            case 1:
                // 0x80 to 0x7FF, the two-byte range.
                wide += wchar_t(0x80 + random() % 0x780);
                break;
            case 2:
                // 0x800 to 0xFFFF, the three-byte range; it takes in the surrogates, which must be
                // replaced.
                wide += wchar_t(0x800 + random() % 0xF800);
                break;
            case 3:
                // 0x10000 to 0x10FFFF, the four-byte range up to the last valid code point.
                wide += wchar_t(0x10000 + random() % 0x100000);
                break;
            case 4:
                // Surrogates only, 0xD800 to 0xDFFF.
                wide += wchar_t(0xD800 + random() % 0x800);
                break;
            default:
                wide += wchar_t(random());
                break; // mostly above U+10FFFF, or negative
            }
        }
        ASSERT_TRUE(osd::text::from_wstring(wide) == reference_utf8(wide)) << iteration;
    }
}

TEST(StrConvAnsi, AsciiAndUtf8LocalesCopyValidatedText)
{
    // The test programs run in the C locale, whose codeset is ASCII: it counts as UTF-8.
    ASSERT_STREQ(nl_langinfo(CODESET), "ANSI_X3.4-1968");
    // The first pass runs in the C locale and the second in C.UTF-8, with the same results
    // expected from both.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
        {
            ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
        }
        EXPECT_EQ(osd::text::to_astring(mixed), mixed);
        EXPECT_EQ(osd::text::from_astring(mixed), mixed);
        // The literals are split before "c" because it is a hex digit and would extend the \x80
        // escape.
        EXPECT_EQ(osd::text::to_astring("ab\xC0\x80"
                                        "c"),
                  "ab\xEF\xBF\xBD\xEF\xBF\xBD"
                  "c");
        EXPECT_EQ(osd::text::from_astring("\xFF"), "\xEF\xBF\xBD");
        EXPECT_EQ(osd::text::from_astring(std::string_view("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

        std::string dst(50, 'x');
        EXPECT_EQ(&osd::text::to_astring(dst, "abc"), &dst);
        EXPECT_EQ(dst, "abc");
        EXPECT_EQ(&osd::text::from_astring(dst, std::string_view("de")), &dst);
        EXPECT_EQ(dst, "de");
        EXPECT_EQ(osd::text::to_astring(static_cast<char const *>(nullptr)), "");
        EXPECT_EQ(osd::text::from_astring(static_cast<char const *>(nullptr)), "");

        // The destination may be the source itself.
        dst = "caf\xC3\xA9\xFF";
        // The result is longer than the source, 8 bytes from 6, since FF grows to three. Writing
        // straight into the destination would overwrite input that is still to be read.
        osd::text::to_astring(dst, dst);
        EXPECT_EQ(dst, "caf\xC3\xA9\xEF\xBF\xBD");
    }
    // The locale belongs to the whole process, so it is put back for the tests that expect the C
    // locale.
    std::setlocale(LC_ALL, "C");
}

TEST(StrConvAnsi, Latin1LocaleConvertsThroughTheCodeset)
{
    ZELK_REQUIRE_TOOL("iconv");
    ZELK_GENERATED_LOCALE(latin1, "en_US", "ISO-8859-1");
    ASSERT_STREQ(nl_langinfo(CODESET), "ISO-8859-1");

    // What Latin-1 cannot hold becomes "?", malformed UTF-8 included (its U+FFFD is not there).
    EXPECT_EQ(osd::text::to_astring("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!"), "caf\xE9 ? ?!");
    EXPECT_EQ(osd::text::to_astring("\xC3"), "?");
    EXPECT_EQ(osd::text::to_astring(std::string_view("a\0b", 3)), std::string("a\0b", 3));

    // In Latin-1 a byte's value is its code point, so bytes 1 to 127 stay single and 128 to 255
    // become two each: 255 bytes turn into 383 of UTF-8, and back again.
    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        every_byte += char(b);
    temp_folder folder;
    write_file(folder / "latin1", every_byte);
    std::string const utf8 = iconv_file("ISO-8859-1", "UTF-8", folder / "latin1");
    EXPECT_TRUE(osd::text::from_astring(every_byte) == utf8);
    EXPECT_TRUE(osd::text::to_astring(utf8) == every_byte);

    std::string dst = "previous";
    EXPECT_EQ(&osd::text::from_astring(dst, "\xE9t\xE9"), &dst);
    EXPECT_EQ(dst, "\xC3\xA9t\xC3\xA9");
}

TEST(StrConvAnsi, EucJpLocaleConvertsThroughTheCodeset)
{
    ZELK_REQUIRE_TOOL("iconv");
    ZELK_GENERATED_LOCALE(eucjp, "ja_JP", "EUC-JP");
    ASSERT_STREQ(nl_langinfo(CODESET), "EUC-JP");

    // Hiragana, kanji, a half-width katakana (two bytes) and a JIS X 0212 kanji (three bytes).
    std::string const text = "ok \xE3\x81\x82\xE3\x81\x84 \xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\xB1 \xE4\xB8\x82\n";
    temp_folder folder;
    write_file(folder / "utf8", text);
    std::string const euc = iconv_file("UTF-8", "EUC-JP", folder / "utf8");
    // iconv_file carries on after a failed run, so this stops the test before it compares against
    // nothing.
    ASSERT_FALSE(euc.empty());
    EXPECT_TRUE(osd::text::to_astring(text) == euc);
    EXPECT_TRUE(osd::text::from_astring(euc) == text);

    // A lead byte cut short by the end, and a byte that starts nothing.
    EXPECT_EQ(osd::text::from_astring("a\xA4"), "a\xEF\xBF\xBD");
    EXPECT_EQ(osd::text::from_astring("\xFF"
                                      "a"),
              "\xEF\xBF\xBD"
              "a");
    // A character missing from the codeset gives one "?", not one for each of its four UTF-8
    // bytes.
    EXPECT_EQ(osd::text::to_astring("\xF0\x9F\x98\x80"), "?");
}

// One decoding case: count is the length the call is told, which may differ from the size of
// bytes; result is the number of bytes it must report as used, and value the character it must
// store.
struct osdchar_row
{
    std::string bytes;
    std::size_t count;
    int result;
    char32_t value;
};

void check_osdchar(std::vector<osdchar_row> const &rows)
{
    for (osdchar_row const &r : rows)
    {
        // Reset for each row, so a call that stores nothing can't pass on the value left by the
        // row before.
        char32_t c = sentinel;
        EXPECT_EQ(osd_uchar_from_osdchar(&c, r.bytes.data(), r.count), r.result) << r.bytes << " count " << r.count;
        EXPECT_EQ(c, r.value) << r.bytes << " count " << r.count;
    }
}

TEST(OsdChar, Utf8AndAsciiLocalesDecodeScalarValuesOnly)
{
    // A sequence that more bytes could still complete uses up the whole count, as F0 9F 98 with
    // count 3 returns 3. One that is already impossible uses a single byte, as ED A0 returns 1.
    // This differs from to_wstring, which replaces a cut-off sequence byte by byte. The NUL row is
    // built with a length because a plain literal would give an empty string.
    std::vector<osdchar_row> const rows = {
        {"A", 1, 1, U'A'},
        {std::string(1, '\0'), 1, 1, 0},
        {"\xC3\xA9xyz", 5, 2, 0xE9},
        {"\xE2\x82\xAC", 3, 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 16, 4, 0x1F600},
        // cut short by the count: U+FFFD for all of them
        {"\xE2\x82\xAC", 2, 2, 0xFFFD},
        {"\xF0\x9F\x98\x80", 3, 3, 0xFFFD},
        {"\xC3\xA9", 1, 1, 0xFFFD},
        // bytes that cannot convert: U+FFFD and one byte
        {"\x80", 1, 1, 0xFFFD},
        {"\xFF\x41", 2, 1, 0xFFFD},
        {"\xC0\x80", 2, 1, 0xFFFD},
        {"\xE2\x41\x41", 3, 1, 0xFFFD},
        {"\xE0\x80", 2, 1, 0xFFFD},         // can only become overlong
        {"\xED\xA0\x80", 3, 1, 0xFFFD},     // a surrogate
        {"\xED\xA0", 2, 1, 0xFFFD},         // ... even cut short
        {"\xF4\x90\x80\x80", 4, 1, 0xFFFD}, // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 5, 1, 0xFFFD},
    };
    check_osdchar(rows);
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
    check_osdchar(rows);
    std::setlocale(LC_ALL, "C");

    // With no bytes or no source the result is 0 and the output stays untouched, unlike malformed
    // input, which stores U+FFFD.
    char32_t c = sentinel;
    EXPECT_EQ(osd_uchar_from_osdchar(&c, "abc", 0), 0);
    EXPECT_EQ(osd_uchar_from_osdchar(&c, nullptr, 3), 0);
    EXPECT_EQ(c, sentinel);
}

TEST(OsdChar, Latin1LocaleMapsEveryByte)
{
    ZELK_GENERATED_LOCALE(latin1, "en_US", "ISO-8859-1");
    for (int b = 0; b < 256; ++b)
    {
        // The extra "x" shows that a single byte is used even when more are on offer, high bytes
        // included.
        char const bytes[2] = {char(b), 'x'};
        char32_t c = sentinel;
        EXPECT_EQ(osd_uchar_from_osdchar(&c, bytes, 2), 1) << b;
        EXPECT_EQ(c, char32_t(b)) << b;
    }
}

TEST(OsdChar, EucJpLocaleDecodesDoubleByteCharacters)
{
    ZELK_REQUIRE_TOOL("iconv");
    ZELK_GENERATED_LOCALE(eucjp, "ja_JP", "EUC-JP");
    // The same rule as in UTF-8: a character cut short uses the whole count, so 8F B0 returns 2,
    // while A4 before an ASCII byte returns 1 and leaves that byte for the next call.
    check_osdchar({
        {"a", 1, 1, U'a'},
        {"\xA4\xA2", 2, 2, 0x3042}, // あ
        {"\xA4\xA2", 16, 2, 0x3042},
        {"\xA4\xA2", 1, 1, 0xFFFD},     // a lead byte with a count of 1
        {"\x8E\xB1", 2, 2, 0xFF71},     // half-width katakana
        {"\x8F\xB0\xA1", 3, 3, 0x4E02}, // JIS X 0212
        {"\x8F\xB0\xA1", 2, 2, 0xFFFD}, // ... cut short
        {"\xFF", 1, 1, 0xFFFD},
        {"\xA4\x41", 2, 1, 0xFFFD}, // a lead byte before ASCII
    });

    // Decoding iconv's EUC-JP of a text character by character gives back its code points.
    std::string const text = "ok \xE3\x81\x82\xE3\x81\x84 \xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\xB1 \xE4\xB8\x82\n";
    temp_folder folder;
    write_file(folder / "utf8", text);
    std::string const euc = iconv_file("UTF-8", "EUC-JP", folder / "utf8");
    std::u32string decoded;
    for (std::size_t i = 0; i < euc.size();)
    {
        char32_t c = 0;
        // Offers up to 16 bytes but no more than remain, so the count stays within the string near
        // its end.
        int const length = osd_uchar_from_osdchar(&c, euc.data() + i, std::min<std::size_t>(16, euc.size() - i));
        // A result of 0 would leave i where it is and the loop would not end, so the test stops
        // here.
        ASSERT_GT(length, 0);
        decoded += c;
        i += std::size_t(length);
    }
    EXPECT_TRUE(decoded == ustr_from_utf8(text));
}

} // namespace
