/*
 * Checks the util formatting engine against literal expected text and against glibc's snprintf.
 * The engine and conversion tests send formats through string_format or stream_format and compare
 * text, character counts or stream state, while the StrFormatParse tests go a level lower and read
 * the flags and argument positions that parse_format works out. The glibc tests assemble
 * specifications from parts, print them with both the engine and c_format, and let glibc_expected
 * move C's result to the engine's rules. errno and the global locale belong to more than one call,
 * so tests that rely on them set them just before the call or put them back afterwards.
 */
#include "lib/util/strformat.h"
#include "lib/util/vecstream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Declared without a bound on purpose: where the tests use it the array type is incomplete, so its
// size cannot be taken from the type. Moving the definition up here would turn that case into an
// ordinary bounded array.
extern char const unbounded_text[];

namespace
{

// Both texts are finished strings by the time a row exists, so a whole table is formatted before
// its first comparison. A call that throws therefore loses the table, not just its own row.
struct format_case
{
    char const *what;
    std::string got;
    std::string want;
};

void check_cases(std::vector<format_case> const &cases)
{
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the label tells
    // which one failed.
    for (auto const &c : cases)
        EXPECT_EQ(c.got, c.want) << "case: " << c.what;
}

// Its address is passed where a width is expected, to show that a pointer gives no width. The
// value itself is not read.
int value_for_width = 0;

// A class type that only converts to a number.
struct counter
{
    int value;
    // There is no insertion operator for this type, so printing it and using it as a width both
    // depend on this implicit conversion.
    operator int() const { return value; }
};

// A scoped enumeration does not convert to int by itself and has no insertion operator here, so
// the engine has to turn it into a number before it can print it or use it as a width.
enum class scoped : int
{
    minus_two = -2,
    seven = 7
};
enum unscoped
{
    unscoped_five = 5
};

// An argument whose insertion fails.
struct thrower
{
};
// Throws in the middle of a message, after the fields before it have been printed. The tests use
// that to see whether stream settings and leftover text survive an exception.
std::ostream &operator<<(std::ostream &, thrower const &)
{
    throw std::runtime_error("argument failed");
}

// An argument that formats another message while it prints.
struct nested
{
    int value;
};
// Runs a second string_format while the outer one is still in progress, so the inner call must not
// disturb the text or settings of the outer call.
std::ostream &operator<<(std::ostream &stream, nested const &n)
{
    return stream << util::string_format("<%03d>", n.value);
}
// Builds the expected text without the engine under test: 7 gives "<007>" and 1234 gives "<1234>".
// The size check keeps the unsigned 3 - digits.size() from wrapping for four digits or more.
std::string nested_text(int value)
{
    std::string digits = std::to_string(value);
    return "<" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits + ">";
}

// Decimal comma, no grouping.
struct comma_numpunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

// A buffer that takes characters but cannot tell its position.
class blind_buffer : public std::streambuf
{
public:
    std::string text;

protected:
    // No put area is set up, so characters arrive here one at a time. Seeking is not overridden,
    // which makes tellp() report -1, and not_eof returns a value that counts as success.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

// Formats with C in two passes: the first measures, the second writes. snprintf's length leaves
// out the terminating NUL, so the buffer has one character more and is cut back at the end. The
// value goes through a variable argument list, so its type must match the conversion in the
// format.
std::string c_format(std::string const &format, auto value)
{
    int const length = std::snprintf(nullptr, 0, format.c_str(), value);
    // A negative length is snprintf's error result; turning it into a size would ask for an
    // enormous buffer.
    if (length < 0)
        return {};
    std::string buffer(std::size_t(length) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    buffer.resize(std::size_t(length));
    return buffer;
}

// What glibc prints, moved to the engine's own rule where the two are known to differ:
//   - a precision never adds zeros to an integer (it only cancels the "0" flag);
//   - "0" pads %s and %c with zeros, where C ignores it.
std::string glibc_expected(std::string const &flags, std::string const &width, std::string const &precision,
                           char conversion, auto value)
{
    bool const integer = std::string_view("diuxXo").find(conversion) != std::string_view::npos;
    bool const textual = conversion == 's' || conversion == 'c';
    bool const zero = flags.find('0') != std::string::npos;
    bool const left = flags.find('-') != std::string::npos;
    // "0" is taken out of the C format in the two cases where the engine treats it differently;
    // the original flags are kept for the last return.
    std::string c_flags = flags;
    if ((integer && !precision.empty()) || (textual && zero))
        c_flags.erase(std::remove(c_flags.begin(), c_flags.end(), '0'), c_flags.end());
    // The precision is left out altogether, so C cannot add digits. "%06.3d" with 7 is judged by
    // "%6d", which gives five spaces and a 7. It also keeps the 0 that C drops for a zero value
    // with ".0".
    if (integer && !precision.empty())
        return c_format("%" + c_flags + width + conversion, value);
    // C pads with spaces and the leading run is then turned into zeros: "%06s" with "hello" gives
    // " hello", then "0hello". A result of nothing but spaces is replaced whole. The value must
    // not begin with a space itself, or that space would become a zero too. With "-" the padding
    // is on the right and stays as it is.
    if (textual && zero && !left)
    {
        std::string want = c_format("%" + c_flags + width + precision + conversion, value);
        std::size_t const pad = want.find_first_not_of(' ');
        want.replace(0, pad == std::string::npos ? want.size() : pad, pad == std::string::npos ? want.size() : pad,
                     '0');
        return want;
    }
    return c_format("%" + flags + width + precision + conversion, value);
}

} // namespace

// A specification that cannot be parsed, or whose argument does not exist, comes out character for
// character and uses up no argument: in "%y abc %d" the 1 still reaches "%d". Positions count from
// 1, so 0 is refused like one beyond the last argument.
TEST(StrFormatEngine, MalformedAndUnmatchedSpecificationsPrintAsText)
{
    // The two string-width rows differ from the rest: the star does take its argument, but text
    // gives no width, so the next argument is printed unpadded. "%*2$d" fails as a whole because
    // its value would have to be argument 3 of 2.
    check_cases({
        {"no arguments", util::string_format("%d"), "%d"},
        {"one of two", util::string_format("[%d|%d]", 1), "[1|%d]"},
        {"unknown conversion", util::string_format("%q"), "%q"},
        {"unknown conversion then text", util::string_format("%y abc %d", 1), "%y abc 1"},
        {"lone percent", util::string_format("abc%"), "abc%"},
        {"cut after width", util::string_format("%5", 1), "%5"},
        {"cut after precision", util::string_format("%5.", 1), "%5."},
        {"position 0", util::string_format("%0$d", 1), "%0$d"},
        {"position 00", util::string_format("%00$d", 1), "%00$d"},
        {"position beyond", util::string_format("%3$d-", 1), "%3$d-"},
        {"star position without dollar", util::string_format("%*2d", 1, 2), "%*2d"},
        {"width from argument 2, value would be 3", util::string_format("%*2$d", 5, 6), "%*2$d"},
        {"digit run beyond INT_MAX as position", util::string_format("%99999999999$d", 1), "%99999999999$d"},
        {"star position beyond INT_MAX", util::string_format("%*99999999999$d", 1), "%*99999999999$d"},
        {"star with a string width", util::string_format("%*d|", "wide", 5), "5|"},
        {"star with a string before a string", util::string_format("%*s|", "w", "x"), "x|"},
    });
}

// Covers well-formed specifications: which flag cancels which, how explicit positions move the
// running argument index, and where the engine departs from C, as with "% d", which adds no space.
TEST(StrFormatEngine, FlagsPositionsAndPadding)
{
    errno = 0;
    check_cases({
        {"%5%", util::string_format("%5%"), "    %"},
        {"%-5%|", util::string_format("%-5%|"), "%    |"},
        {"%%%d", util::string_format("%%%d", 7), "%7"},
        {"%5.3d", util::string_format("%5.3d", 7), "    7"},
        {"%05d", util::string_format("%05d", -42), "-0042"},
        {"%05.1d", util::string_format("%05.1d", 3), "    3"},
        {"%-05d|", util::string_format("%-05d|", 42), "42   |"},
        {"%+d", util::string_format("%+d", 5), "+5"},
        {"%+u", util::string_format("%+u", 5), "5"},
        {"% d", util::string_format("% d", 5), "5"},
        {"%#x 255", util::string_format("%#x", 255), "0xff"},
        {"%#x 0", util::string_format("%#x", 0), "0"},
        {"%#X", util::string_format("%#X", 255), "0XFF"},
        {"%#o", util::string_format("%#o", 8), "010"},
        {"%1$s %1$s", util::string_format("%1$s %1$s", "a"), "a a"},
        {"%2$s %1$s", util::string_format("%2$s %1$s", "a", "b"), "b a"},
        {"%1$d %d %d", util::string_format("%1$d %d %d", 1, 2, 3), "1 2 3"},
        {"%2$d %d", util::string_format("%2$d %d", 1, 2, 3), "2 3"},
        {"%*d| negative width", util::string_format("%*d|", -5, 42), "42   |"},
        {"%0*d|", util::string_format("%0*d|", 4, -9), "-009|"},
        {"%0.*d|", util::string_format("%0.*d|", 3, 9), "9|"},
        {"%.*f negative precision is none", util::string_format("%.*f", -1, 1.5), "1.500000"},
        {"%*3$d width from 3, value 4", util::string_format("%*3$d|%d", 1, 2, 5, 42, 8), "   42|8"},
        {"%.*1$f precision from 1, value 2", util::string_format("%.*1$f", 1, 1.25), "1.2"},
        {"%I64d flag I and width 64", util::string_format("%I64d", 5), std::string(63, ' ') + "5"},
        {"%8I64d length I64", util::string_format("%8I64d", std::int64_t(-1) << 40), "-1099511627776"},
        {"%8I64x", util::string_format("%8I64x", 255), "      ff"},
        {"%8Id size length", util::string_format("%8Id", -3), "      -3"},
        {"x=%d y=%s%%", util::string_format("x=%d y=%s%%", 42, "hi"), "x=42 y=hi%"},
    });
}

TEST(StrFormatEngine, ErrnoText)
{
    // Copied into a string first, because strerror may hand out a buffer that a later call reuses.
    std::string const text = std::strerror(ENOENT);
    // Set again before each call, since the comparisons and allocations in between are free to
    // change errno.
    errno = ENOENT;
    EXPECT_EQ(util::string_format("%m"), text);
    errno = ENOENT;
    EXPECT_EQ(util::string_format("%40m|"), std::string(40 - text.size(), ' ') + text + "|");
    errno = ENOENT;
    EXPECT_EQ(util::string_format("%040m"), std::string(40 - text.size(), '0') + text);
    errno = ENOENT;
    EXPECT_EQ(util::string_format("%-40m|"), text + std::string(40 - text.size(), ' ') + "|");
    // '%m' takes no argument
    errno = EISDIR;
    // The 3 goes to "%d", although "%m" stands first.
    EXPECT_EQ(util::string_format("%m %d", 3), std::string(std::strerror(EISDIR)) + " 3");
}

TEST(StrFormatEngine, ErrnoTextIsTheCallersEvenWhenTheStreamCannotTell)
{
    // tellp() on a buffer that cannot seek must not change what '%m' reports
    blind_buffer buffer;
    std::ostream stream(&buffer);
    errno = ENOENT;
    util::stream_format(stream, "%m");
    EXPECT_EQ(buffer.text, std::strerror(ENOENT));
}

TEST(StrFormatEngine, FormatEnds)
{
    char const embedded[] = "ab\0cd";
    EXPECT_EQ(util::string_format(embedded), "ab");
    char const *const pointer = embedded;
    EXPECT_EQ(util::string_format(pointer), "ab");
    // Five characters, NUL included; the literal's own terminator is left out by the - 1. A string
    // and a string_view carry their length, so the engine prints past the NUL, while an array or a
    // pointer ends at it.
    std::string const owned(embedded, sizeof(embedded) - 1);
    EXPECT_EQ(util::string_format(owned), owned);
    EXPECT_EQ(util::string_format(std::string_view(owned)), owned);
    // The view covers three characters, "%d%", so the last percent sign has nothing after it and
    // is printed as text.
    EXPECT_EQ(util::string_format(std::string_view("%d%", 3), 5), "5%");

    // a pack with an end and no NUL check prints the NUL as a character
    util::detail::format_argument<std::ostream> const args[] = {util::detail::format_argument<std::ostream>(7)};
    // The one argument is there to fill the pack and is not used, as the format contains no
    // specification. The count of 5 includes the NUL.
    util::detail::format_argument_pack<std::ostream> const pack(owned.data(), owned.data() + owned.size(), false, args,
                                                                1);
    std::ostringstream out;
    EXPECT_EQ(util::stream_format(out, pack), 5);
    EXPECT_EQ(out.str(), owned);

    // a format array without a NUL ends at its bound
    char const unterminated[3] = {'%', 'd', '!'};
    EXPECT_EQ(util::string_format(unterminated, 4), "4!");

    // A null format pointer is treated as an empty format instead of being read.
    char const *const null_format = nullptr;
    EXPECT_EQ(util::string_format(null_format, 1), "");
}

TEST(StrFormatEngine, ResultCountsCharactersAdded)
{
    std::ostringstream out;
    out << "before";
    // The result covers this call alone: "x=42 y=hi%" is 10 characters, and the six of "before" do
    // not count.
    EXPECT_EQ(util::stream_format(out, "x=%d y=%s%%", 42, "hi"), 10);
    EXPECT_EQ(out.str(), "beforex=42 y=hi%");
    EXPECT_EQ(util::stream_format(out, ""), 0);

    blind_buffer buffer;
    std::ostream blind(&buffer);
    // Without a stream position the length cannot be worked out, so the result is -1 even though
    // the text has been written in full.
    EXPECT_EQ(util::stream_format(blind, "%d-%s", 1, "z"), -1);
    EXPECT_EQ(buffer.text, "1-z");
}

TEST(StrFormatEngine, NullCharacterPointerFailsTheStream)
{
    char const *const null_text = nullptr;
    // Text before the null pointer is kept, the stream goes bad there and the "b" is not written.
    // This holds with a precision, with left alignment and for "%d" as well.
    for (char const *format : {"a%sb", "a%.2sb", "a%-5sb", "a%db"})
    {
        std::ostringstream out;
        EXPECT_EQ(util::stream_format(out, format, null_text), -1) << format;
        EXPECT_TRUE(out.bad()) << format;
        EXPECT_EQ(out.str(), "a") << format;
        // the owner clears the state and the next message gets through
        out.clear();
        EXPECT_EQ(util::stream_format(out, "next %d", 1), 6);
        EXPECT_EQ(out.str(), "anext 1");
    }
    // '%p' prints the null pointer
    EXPECT_EQ(util::string_format("%p|", null_text), "0|");
}

TEST(StrFormatEngine, StreamStateIsRestored)
{
    // The values differ from a stream's defaults and from what the formats below ask for, so a
    // setting that is not put back shows up in check.
    auto prepare = [](std::ostream &stream)
    {
        stream.width(9);
        stream.precision(3);
        stream.flags(std::ios_base::hex | std::ios_base::left);
        stream.fill('*');
    };
    auto check = [](std::ostream &stream)
    {
        EXPECT_EQ(stream.width(), 9);
        EXPECT_EQ(stream.precision(), 3);
        EXPECT_EQ(stream.flags(), std::ios_base::hex | std::ios_base::left);
        EXPECT_EQ(stream.fill(), '*');
    };

    std::ostringstream out;
    prepare(out);
    util::stream_format(out, "%08.2f %+d %#x %-5s %c %%", 1.5, 3, 255, "ab", 'z');
    check(out);
    // The caller's hex, left alignment and '*' fill must not leak into the message: "%+d" still
    // prints decimal and "%08.2f" still fills with zeros on the left.
    EXPECT_EQ(out.str(), "00001.50 +3 0xff ab    z %");

    std::ostringstream failing;
    prepare(failing);
    // The first field changes fill, flags, width and precision before the second one throws, so
    // the settings have to be restored on the way out of the exception too.
    EXPECT_THROW(util::stream_format(failing, "%#012.5e %s", 1.0, thrower()), std::runtime_error);
    check(failing);

    // a fresh stream's fill is the locale's space afterwards, not left unset
    std::ostringstream fresh;
    util::stream_format(fresh, "%05d", 1);
    EXPECT_EQ(fresh.fill(), ' ');
    EXPECT_EQ(fresh.width(), 0);
}

TEST(StrFormatEngine, TellNeverStores)
{
    char target = 'z';
    // "%n" prints neither text nor an address for its argument and leaves it untouched. It still
    // needs an argument to be there: in the last line, without one, it is printed as text.
    EXPECT_EQ(util::string_format("ab%ncd", &target), "abcd");
    EXPECT_EQ(target, 'z');
    int count = 99;
    EXPECT_EQ(util::string_format("ab%ncd", &count), "abcd");
    EXPECT_EQ(count, 99);
    EXPECT_EQ(util::string_format("ab%ncd", 5), "abcd");
    EXPECT_EQ(util::string_format("ab%ncd"), "ab%ncd");
}

// A buffer that only counts, for fields too large to keep.
class counting_buffer : public std::streambuf
{
public:
    std::streamsize count = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++count;
        return traits_type::not_eof(c);
    }
    // Counts whole blocks without looking at the characters, which keeps fields of two thousand
    // million characters affordable. Returning n reports a complete write, so the stream stays
    // good.
    std::streamsize xsputn(char const *, std::streamsize n) override
    {
        count += n;
        return n;
    }
};

TEST(StrFormatEngine, HugeWidthsAndPrecisionsAreExact)
{
    // the stream library would put a buffer of the field's size on the stack
    counting_buffer counter;
    std::ostream counted(&counter);
    // The width 1e300 is held to INT_MAX. The fields and separators add up to 6147483651
    // characters, more than 32 bits can count.
    util::stream_format(counted, "%2000000000d|%*d|%.2000000000f", 1, 1e300, 1, 1.0);
    // The cast stands early in the sum, so the larger additions are done in std::streamsize; in
    // plain int they would overflow. The 2 is for "1." before the decimals.
    EXPECT_EQ(counter.count, 2000000000 + 1 + std::streamsize(INT_MAX) + 1 + 2 + 2000000000);
    EXPECT_TRUE(counted.good());

    EXPECT_EQ(util::string_format("%*d", -100000, 1), "1" + std::string(99999, ' '));
    // The sign counts toward the width and stands before the zeros: one "-", 99998 zeros and "1"
    // make 100000 characters.
    EXPECT_EQ(util::string_format("%0100000d", -1), "-" + std::string(99998, '0') + "1");
    EXPECT_EQ(util::string_format("%.100000f", 1.0), "1." + std::string(100000, '0'));
    EXPECT_EQ(util::string_format(L"%5000d|%-5000c|%5000%", 7, L'x', 0),
              std::wstring(4999, L' ') + L"7|x" + std::wstring(4999, L' ') + L"|" + std::wstring(4999, L' ') + L"%");
    // strings cut by a precision
    std::string const long_text(10000, 'x');
    EXPECT_EQ(util::string_format("%.5000s", long_text).size(), 5000U);
    EXPECT_EQ(util::string_format("%.5000s", long_text.c_str()).size(), 5000U);
}

TEST(StrFormatEngine, PacksBoundForTheBaseWorkInEveryStream)
{
    // the pack points at these; it must not outlive them
    char const *const name = "v";
    int const number = 42;
    // The pack is tied to std::ostream but not to one stream, so the same pack is printed to
    // several stream types derived from it. 42 is 2a in hexadecimal, which makes "v=002a" six
    // characters.
    auto const pack = util::detail::bind_format_arguments<std::ostream>("%s=%04x", name, number);
    // The text is fetched through a callable because it must be read after the formatting, and the
    // stream types hand it out in different ways.
    auto const check = [&](auto &stream, auto const &text)
    {
        EXPECT_EQ(util::detail::stream_format(stream, pack), 6);
        EXPECT_EQ(text(), "v=002a");
    };
    std::ostringstream os;
    check(os, [&] { return os.str(); });
    std::stringstream ss;
    check(ss, [&] { return ss.str(); });
    std::stringbuf buffer;
    std::iostream ios(&buffer);
    check(ios, [&] { return buffer.str(); });
    util::ovectorstream ovs;
    check(ovs, [&] { return std::string(ovs.vec().begin(), ovs.vec().end()); });
    util::vectorstream vs;
    check(vs, [&] { return std::string(vs.vec().begin(), vs.vec().end()); });

    int const twelve = 12;
    // The same with std::iostream as the base, once through the inner function and once through
    // the public stream_format, which also accepts a finished pack.
    auto const iostream_pack = util::detail::bind_format_arguments<std::iostream>("%d", twelve);
    std::stringstream ss2;
    EXPECT_EQ(util::detail::stream_format(ss2, iostream_pack), 2);
    util::vectorstream vs2;
    EXPECT_EQ(util::stream_format(vs2, iostream_pack), 2);

    EXPECT_EQ(util::string_format(pack), "v=002a");
    // a pack may be formatted as often as the receiver likes, and copies stay valid
    auto const copy = pack;
    EXPECT_EQ(util::string_format(copy), "v=002a");
    EXPECT_EQ(copy.argument_count(), 2U);
}

namespace
{

// What a printf-like wrapper over a vprintf-like receiver looks like.
std::string received;
// An ordinary function, not a template: the pack has one type whatever arguments were bound, so
// their types do not appear here.
void receive(util::detail::format_argument_pack<std::ostream> const &args)
{
    util::ovectorstream stream;
    util::detail::stream_format(stream, args);
    received.assign(stream.vec().begin(), stream.vec().end());
}
template <typename Format, typename... Params> void wrapper(Format const &fmt, Params const &...args)
{
    // The pack refers to fmt and args, so the receiver has to be done with it before this
    // statement ends. Temporaries passed to wrapper live until the caller's full expression is
    // over, which covers the call.
    receive(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

} // namespace

TEST(StrFormatEngine, PrintfLikeWrapper)
{
    std::string const name = "disk";
    wrapper("%s: %d%c", name, 3, '!');
    EXPECT_EQ(received, "disk: 3!");
    wrapper(std::string("%1$s %1$s"), std::string_view("x"));
    EXPECT_EQ(received, "x x");
}

TEST(StrFormatEngine, LocaleForms)
{
    // The locale owns the facet and deletes it with its last copy, so the new has no matching
    // delete here.
    std::locale const comma(std::locale::classic(), new comma_numpunct);
    EXPECT_EQ(util::string_format(comma, "%.2f|%d|%s", 1.5, 1234567, "x"), "1,50|1234567|x");
    EXPECT_EQ(util::string_format(std::locale::classic(), "%.2f", 1.5), "1.50");

    // without a locale the formatting follows the global one, as a new string stream does
    std::locale const old = std::locale::global(comma);
    std::string const with_global = util::string_format("%.1f", 2.5);
    std::locale::global(old);
    EXPECT_EQ(with_global, "2,5");
    EXPECT_EQ(util::string_format("%.1f", 2.5), "2.5");
}

TEST(StrFormatEngine, ArgumentsThatFormatWhilePrinting)
{
    EXPECT_EQ(util::string_format("[%s|%d]", nested{7}, 8), "[<007>|8]");
    EXPECT_EQ(util::string_format("%s%s", nested{1}, nested{22}), "<001><022>");
    // The width set for "%-8s" is used by the string that the operator inserts, so the five
    // characters of "<001>" get three spaces. The 255 shows that the outer call still prints
    // correctly after two inner ones.
    EXPECT_EQ(util::string_format("%-8s|%7s|%x", nested{1}, nested{22}, 255), "<001>   |  <022>|ff");
}

TEST(StrFormatEngine, StringFormatStartsFreshAfterFailures)
{
    // The exception comes after a zero-padded number has been printed. The next calls must show
    // neither that text nor its zero fill, and "%5d" must pad with spaces again.
    EXPECT_THROW(util::string_format("%08.3f %s", 1.0, thrower()), std::runtime_error);
    EXPECT_EQ(util::string_format("%s|%d", "a", 1), "a|1");
    char const *const null_text = nullptr;
    // string_format returns what was printed before the failure and does not report the error
    // itself.
    EXPECT_EQ(util::string_format("x%sy", null_text), "x");
    EXPECT_EQ(util::string_format("%5d|", 2), "    2|");
}

TEST(StrFormatEngine, ConcurrentCallsKeepTheirOwnStreams)
{
    std::vector<std::thread> threads;
    // Each thread writes to its own element, so no lock is needed, and the elements are read after
    // the joins. Threads count mismatches instead of asserting, which leaves a single comparison
    // for the main thread.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &mismatches]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    std::string const want = "t" + std::to_string(t) + ":" + std::to_string(i) + ":" + nested_text(i);
                    // The nested argument makes every thread run one formatting call inside
                    // another, while the others do the same.
                    if (util::string_format("t%d:%d:%s", t, i, nested{i}) != want)
                        ++mismatches[t];
                }
            });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

namespace
{

// A stream type the library does not build the engine for.
class tagged_stream : public std::ostringstream
{
};

} // namespace

TEST(StrFormatEngine, OtherStreamTypesInstantiateWhereUsed)
{
    tagged_stream stream;
    // 171 is ab in hexadecimal; four padded characters, the bar and two digits make 7.
    EXPECT_EQ(util::stream_format(stream, "%-4s|%x", "ab", 171), 7);
    EXPECT_EQ(stream.str(), "ab  |ab");
}

TEST(StrFormatEngine, LongResults)
{
    std::string const text(100000, 'q');
    std::string const result = util::string_format("%s-%s", text, text);
    EXPECT_EQ(result.size(), 200001U);
    // The first text fills positions 0 to 99999 and the dash is at 100000, so five characters from
    // 99998 show the seam with two letters on either side.
    EXPECT_EQ(result.substr(99998, 5), "qq-qq");
    // a later short call starts empty
    EXPECT_EQ(util::string_format("%d", 5), "5");
}

TEST(StrFormatParse, Specifications)
{
    using util::detail::format_flags;
    using length = format_flags::length;
    using conversion = format_flags::conversion;
    using pack_type = util::detail::format_argument_pack<std::ostream>;
    using helper = util::detail::format_helper<pack_type>;

    // Collects what parse_format reports. argument, width and precision are argument positions,
    // not values, next is the position a following specification would use, and stop is the
    // character where parsing ended.
    struct parsed
    {
        bool complete;
        format_flags flags;
        int next, argument, width, precision;
        char stop;
    };
    auto const parse = [](char const *format, int next = 1)
    {
        // Bound without arguments: parse_format works out positions from the format alone, and
        // whether such an argument exists does not matter at this level.
        auto const pack = util::detail::bind_format_arguments<std::ostream>(format);
        parsed result{};
        result.next = next;
        auto it = pack.format_begin();
        result.complete =
            helper::parse_format(pack, it, result.flags, result.next, result.argument, result.width, result.precision);
        // When the format runs out, this reads the literal's NUL. The result is returned by value,
        // so nothing in it refers to the pack, which ends here.
        result.stop = *it;
        return result;
    };

    auto p = parse("%I64x");
    EXPECT_TRUE(p.complete);
    EXPECT_TRUE(p.flags.get_alternate_digits());
    EXPECT_EQ(p.flags.get_field_width(), 64U);
    EXPECT_EQ(p.flags.get_length(), length::unspecified);
    EXPECT_EQ(p.flags.get_conversion(), conversion::hexadecimal);

    // The 8 has been read as the width, so "I64" can now be a length; compare the format above,
    // where 64 became the width.
    p = parse("%8I64x");
    EXPECT_FALSE(p.flags.get_alternate_digits());
    EXPECT_EQ(p.flags.get_field_width(), 8U);
    EXPECT_EQ(p.flags.get_length(), length::integer_64);
    EXPECT_EQ(parse("%8I32d").flags.get_length(), length::integer_32);
    EXPECT_EQ(parse("%.2I3d").complete, false); // "I" alone is size_type; then "3" is no conversion
    EXPECT_EQ(parse("%.2I3d").flags.get_length(), length::size_type);
    EXPECT_EQ(parse("%.2Id").flags.get_length(), length::size_type);

    // The width position also decides the value: width from 3, value from 4, next 5. A precision
    // of -1 means that no argument supplies it.
    p = parse("%*3$d");
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.argument, 4);
    EXPECT_EQ(p.next, 5);
    EXPECT_EQ(p.precision, -1);

    // Starting at 2, the stars take 2 and 3 in the order they are written, and the value follows
    // at 4.
    p = parse("%*.*d", 2);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.precision, 3);
    EXPECT_EQ(p.argument, 4);
    EXPECT_EQ(p.next, 5);

    // "%%" and "%m" print no argument, so next stays at the position just reported instead of
    // moving one further.
    p = parse("%%", 3);
    EXPECT_EQ(p.flags.get_conversion(), conversion::percent);
    EXPECT_EQ(p.argument, 3);
    EXPECT_EQ(p.next, 3);
    p = parse("%2$m");
    EXPECT_EQ(p.argument, 2);
    EXPECT_EQ(p.next, 2);

    // Position 0 is passed on as 0 rather than corrected, and numbers too large for an int are
    // held at INT_MAX instead of wrapping to a valid position. next stops at INT_MAX as well.
    EXPECT_EQ(parse("%0$d").argument, 0);
    EXPECT_EQ(parse("%00$d").argument, 0);
    EXPECT_EQ(parse("%99999999999$d").argument, INT_MAX);
    EXPECT_EQ(parse("%99999999999d").flags.get_field_width(), std::uint32_t(INT_MAX));
    EXPECT_EQ(parse("%.99999999999d").flags.get_precision(), INT_MAX);
    EXPECT_EQ(parse("%*2147483647$d").next, INT_MAX);

    p = parse("%-+ #'0I12.5lld");
    EXPECT_TRUE(p.complete);
    EXPECT_TRUE(p.flags.get_left_align());
    EXPECT_FALSE(p.flags.get_zero_pad());
    EXPECT_EQ(p.flags.get_positive_sign(), format_flags::positive_sign::plus);
    EXPECT_TRUE(p.flags.get_alternate_format());
    EXPECT_TRUE(p.flags.get_digit_grouping());
    EXPECT_TRUE(p.flags.get_alternate_digits());
    EXPECT_EQ(p.flags.get_field_width(), 12U);
    EXPECT_EQ(p.flags.get_precision(), 5);
    EXPECT_EQ(p.flags.get_length(), length::long_long_integer);

    EXPECT_EQ(parse("% +d").flags.get_positive_sign(), format_flags::positive_sign::plus);
    EXPECT_EQ(parse("%+ d").flags.get_positive_sign(), format_flags::positive_sign::plus);
    EXPECT_EQ(parse("% d").flags.get_positive_sign(), format_flags::positive_sign::space);
    // Hexadecimal prints unsigned values, so the sign request is dropped during parsing.
    EXPECT_EQ(parse("%+x").flags.get_positive_sign(), format_flags::positive_sign::none);
    // A precision cancels "0" for an integer but not for "%f", and "-" cancels it even when it
    // comes after the "0".
    EXPECT_TRUE(parse("%05d").flags.get_zero_pad());
    EXPECT_FALSE(parse("%05.1d").flags.get_zero_pad());
    EXPECT_TRUE(parse("%05.1f").flags.get_zero_pad());
    EXPECT_FALSE(parse("%0-5d").flags.get_zero_pad());
    EXPECT_TRUE(parse("%5d").flags.get_field_width() == 5 && !parse("%5d").flags.get_zero_pad());
    EXPECT_EQ(parse("%.d").flags.get_precision(), 0);
    // "%C" is read as "%c" with length l, but an explicit length, as in "%hS", is kept.
    EXPECT_EQ(parse("%C").flags.get_length(), length::long_integer);
    EXPECT_EQ(parse("%C").flags.get_conversion(), conversion::character);
    EXPECT_EQ(parse("%hS").flags.get_length(), length::short_integer);
    EXPECT_EQ(parse("%hhd").flags.get_length(), length::character);
    EXPECT_EQ(parse("%Lf").flags.get_length(), length::long_double);
    EXPECT_EQ(parse("%wc").flags.get_length(), length::wide_character);
    EXPECT_TRUE(parse("%G").flags.get_uppercase());
    EXPECT_FALSE(parse("%c").flags.get_uppercase());

    // flags cannot follow a width
    p = parse("%5-d");
    EXPECT_FALSE(p.complete);
    EXPECT_EQ(p.stop, '-');
    p = parse("%5q");
    EXPECT_FALSE(p.complete);
    EXPECT_EQ(p.stop, 'q');
    // Digits after a star can only be a position, which needs a "$"; the parser reads the 5 and
    // stops at the d.
    p = parse("%*5d");
    EXPECT_FALSE(p.complete);
    EXPECT_EQ(p.stop, 'd');
    EXPECT_FALSE(parse("%").complete);
    EXPECT_FALSE(parse("%-").complete);
    EXPECT_FALSE(parse("%.").complete);
    EXPECT_FALSE(parse("%ll").complete);
}

TEST(StrFormatParse, FlagSettersKeepFieldsConsistent)
{
    using util::detail::format_flags;
    format_flags f;
    // A negative width turns into left alignment plus its magnitude, and from then on zero padding
    // is refused.
    f.set_field_width(-7);
    EXPECT_TRUE(f.get_left_align());
    EXPECT_EQ(f.get_field_width(), 7U);
    f.set_zero_pad();
    EXPECT_FALSE(f.get_zero_pad());

    format_flags g;
    // The order matters here: with the conversion known to be octal, both sign setters have no
    // effect, and once a precision is set on this integer conversion "0" is refused.
    g.set_conversion(format_flags::conversion::octal);
    g.set_positive_sign_space();
    g.set_positive_sign_plus();
    EXPECT_EQ(g.get_positive_sign(), format_flags::positive_sign::none);
    g.set_precision(2);
    g.set_zero_pad();
    EXPECT_FALSE(g.get_zero_pad());

    format_flags h;
    // The magnitude of INT_MIN, 2147483648, does not fit an int, so it has to be worked out and
    // kept as unsigned.
    h.set_field_width(INT_MIN);
    EXPECT_EQ(h.get_field_width(), 2147483648U);
}

// The conversion picks signed or unsigned and the base, and a length cuts or widens the value.
// Without a length the argument keeps its own size, so "%d" prints 1 << 40 in full. Several rows
// rely on 64-bit long and size_t.
TEST(StrFormatConversion, Integers)
{
    // Narrowing keeps the low bits: 70000 - 65536 = 4464, 200 - 256 = -56, and 321 - 256 = 65,
    // which is 'A'. Widening follows the argument's type, so int -1 becomes sixteen f digits and
    // unsigned 0xffffffff stays eight. "%s" uses the type's own sign, which is why "+" shows for 5
    // but not for 5U.
    check_cases({
        {"%x int -1", util::string_format("%x", -1), "ffffffff"},
        {"%u int -1", util::string_format("%u", -1), "4294967295"},
        {"%lu 64-bit -1 (host long)", util::string_format("%lu", std::int64_t(-1)), "18446744073709551615"},
        {"%1I32u 64-bit -1", util::string_format("%1I32u", std::int64_t(-1)), "4294967295"},
        {"%I32u is flag I and width 32", util::string_format("%I32u", std::int64_t(-1)),
         std::string(12, ' ') + "18446744073709551615"},
        {"%ld long min", util::string_format("%ld", LONG_MIN), "-9223372036854775808"},
        {"%o signed char -1", util::string_format("%o", (signed char)-1), "377"},
        {"%hhx 511", util::string_format("%hhx", 511), "ff"},
        {"%hd 70000", util::string_format("%hd", 70000), "4464"},
        {"%hhd 200", util::string_format("%hhd", 200), "-56"},
        {"%hhu -1", util::string_format("%hhu", -1), "255"},
        {"%hu -1", util::string_format("%hu", -1), "65535"},
        {"%lld from int", util::string_format("%lld", -5), "-5"},
        {"%llx from int -1 extends by sign", util::string_format("%llx", -1), "ffffffffffffffff"},
        {"%llx from unsigned extends by zeros", util::string_format("%llx", 0xffffffffU), "ffffffff"},
        {"%d 64-bit", util::string_format("%d", std::int64_t(1) << 40), "1099511627776"},
        {"%d unsigned short 65535", util::string_format("%d", (unsigned short)65535), "-1"},
        {"%d unsigned 64-bit max", util::string_format("%d", UINT64_MAX), "-1"},
        {"%3I32d -5", util::string_format("%3I32d", -5), " -5"},
        {"%3I64u max", util::string_format("%3I64u", UINT64_MAX), "18446744073709551615"},
        {"%zx", util::string_format("%zx", std::size_t(-1)), "ffffffffffffffff"},
        {"%jd", util::string_format("%jd", INTMAX_MIN), "-9223372036854775808"},
        {"%td", util::string_format("%td", std::ptrdiff_t(-3)), "-3"},
        {"%c 65", util::string_format("%c", 65), "A"},
        {"%c 321", util::string_format("%c", 321), "A"},
        {"%3c", util::string_format("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
        {"%d char", util::string_format("%d", 'A'), "65"},
        {"%x char -1", util::string_format("%x", char(-1)), "ff"},
        {"%s int", util::string_format("%s", 42), "42"},
        {"%s char", util::string_format("%s", 'A'), "A"},
        {"%s signed char", util::string_format("%s", (signed char)'B'), "B"},
        {"%s unsigned char", util::string_format("%s", (unsigned char)'C'), "C"},
        {"%+s unsigned", util::string_format("%+s", 5U), "5"},
        {"%+s int", util::string_format("%+s", 5), "+5"},
        {"%s char32_t", util::string_format("%s", U'\x1F600'), "128512"},
        {"%e int stays decimal", util::string_format("%e", 255), "255"},
        {"%a int in hexadecimal", util::string_format("%a", 255), "ff"},
        {"%p int", util::string_format("%p", 255), "0xff"},
        {"%p negative int extends by sign", util::string_format("%p", -1), "0xffffffffffffffff"},
        {"%p unsigned", util::string_format("%p", 0xffffffffU), "0xffffffff"},
        {"%p zero", util::string_format("%p", 0), "0"},
        {"%08p", util::string_format("%08p", 255), "0x0000ff"},
    });
}

TEST(StrFormatConversion, FloatingPointAndBooleans)
{
    // Conversions that do not suit a double fall back to the general form with six digits, except
    // "%x", which prints hexadecimal floating point. A bool prints as a number, or as the
    // character with code 1 under "%c"; the words true and false need "#" with "%s". "%#.0f"
    // rounds 1.5 to 2 and keeps the point.
    check_cases({
        {"%d 3.5", util::string_format("%d", 3.5), "3.5"},
        {"%d 1/3 general precision 6", util::string_format("%d", 1.0 / 3.0), "0.333333"},
        {"%.2f", util::string_format("%.2f", 1.5), "1.50"},
        {"%#.0f", util::string_format("%#.0f", 1.5), "2."},
        {"%e", util::string_format("%e", 1.5), "1.500000e+00"},
        {"%E", util::string_format("%E", 1.5), "1.500000E+00"},
        {"%+.1e", util::string_format("%+.1e", 1234.5), "+1.2e+03"},
        {"%08.3f", util::string_format("%08.3f", -3.14159), "-003.142"},
        {"%g", util::string_format("%g", 100000.0), "100000"},
        {"%G", util::string_format("%G", 1e-10), "1E-10"},
        {"%a", util::string_format("%a", 1.0), "0x1p+0"},
        {"%A", util::string_format("%A", 1.0), "0X1P+0"},
        {"%x double", util::string_format("%x", 1.5), "0x1.8p+0"},
        {"%f float", util::string_format("%f", 0.25f), "0.250000"},
        {"%s double", util::string_format("%s", 0.5), "0.5"},
        {"%c double", util::string_format("%c", 2.25), "2.25"},
        {"%s true", util::string_format("%s", true), "1"},
        {"%#s true", util::string_format("%#s", true), "true"},
        {"%#s false", util::string_format("%#5s|", false), "false|"},
        {"%d true", util::string_format("%d", true), "1"},
        {"%x true", util::string_format("%#x", true), "0x1"},
        {"%f true", util::string_format("%f", true), "1"},
        {"%p true", util::string_format("%p", true), "0x1"},
        {"%p false", util::string_format("%p", false), "0"},
        {"%c true", util::string_format("%c", true), std::string(1, '\1')},
        {"boolalpha only for one insertion", util::string_format("%#s %s", true, true), "true 1"},
    });
}

TEST(StrFormatConversion, Strings)
{
    char const *const hello = "hello";
    char mutable_hello[] = "hello";
    char *const mutable_pointer = mutable_hello;
    std::string const hello_string = "hello";
    // Addresses change from run to run, so the expected text comes from the stream's own pointer
    // output. The cast is needed because a char pointer would be printed as text.
    std::ostringstream address;
    address << static_cast<void const *>(hello);
    // Exactly eleven characters with no room for a terminator: the engine has to stop at the
    // array's bound, as there is no NUL to find.
    char const no_nul[11] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    char const with_nul[8] = "ab\0cdef";
    // The explicit length 3 keeps the NUL and the b, which a plain literal would lose.
    std::string const embedded("a\0b", 3);

    // Strings print as text under numeric conversions too, but the argument type matters: "%.3d"
    // cuts a std::string to "hel" and leaves a char pointer whole, and "%p" gives the text of a
    // std::string but the address of a pointer. The array without a known bound prints whole, even
    // with "%.1s" or "%p".
    check_cases({
        {"%.2s", util::string_format("%.2s", hello), "he"},
        {"%8s|", util::string_format("%8s|", hello), "   hello|"},
        {"%-8s|", util::string_format("%-8s|", hello), "hello   |"},
        {"%08s", util::string_format("%08s", hello), "000hello"},
        {"%5.1s|", util::string_format("%5.1s|", hello), "    h|"},
        {"%-5.1s|", util::string_format("%-5.1s|", hello), "h    |"},
        {"%.0s", util::string_format("[%.0s]", hello), "[]"},
        {"%.9s", util::string_format("%.9s", hello), "hello"},
        {"%s mutable", util::string_format("%s %.3s", mutable_pointer, mutable_pointer), "hello hel"},
        {"%.3d string", util::string_format("%.3d", hello_string), "hel"},
        {"%.3d pointer", util::string_format("%.3d", hello), "hello"},
        {"%6.3s| string", util::string_format("%6.3s|", hello_string), "   hel|"},
        {"%-6s| string", util::string_format("%-6s|", std::string_view(hello_string)), "hello |"},
        {"%p string", util::string_format("%p", hello_string), "hello"},
        {"%x string", util::string_format("%x", hello_string), "hello"},
        {"embedded NUL in string", util::string_format("%s|", embedded), embedded + "|"},
        {"%p pointer", util::string_format("%p", hello), address.str()},
        {"%d pointer", util::string_format("%d", hello), "hello"},
        {"array %s", util::string_format("%s|", no_nul), "hello world|"},
        {"array %d", util::string_format("%d|", no_nul), "hello world|"},
        {"array %.20s", util::string_format("%.20s|", no_nul), "hello world|"},
        {"array %-13s", util::string_format("%-13s|", no_nul), "hello world  |"},
        {"array %13d", util::string_format("%13d|", no_nul), "  hello world|"},
        {"array %.5s", util::string_format("%.5s|", no_nul), "hello|"},
        {"array stops at NUL", util::string_format("%s|%x|%.5s", with_nul, with_nul, with_nul), "ab|ab|ab"},
        {"unbounded array", util::string_format("%.1s|%p", unbounded_text, unbounded_text), "unbounded|unbounded"},
        {"literal argument", util::string_format("%s", "lit"), "lit"},
    });

    std::ostringstream array_address;
    array_address << static_cast<void const *>(no_nul);
    EXPECT_EQ(util::string_format("%p", no_nul), array_address.str());
}

TEST(StrFormatConversion, OtherArguments)
{
    int value = 0;
    int *const pointer = &value;
    std::ostringstream address;
    address << static_cast<void const *>(pointer);
    wchar_t const *const wide = L"wide";
    // A narrow stream cannot print wide text, so the expected result for a wchar_t pointer is its
    // address.
    std::ostringstream wide_address;
    wide_address << static_cast<void const *>(wide);

    // An object pointer prints as an address whatever the conversion. The enumerations and the
    // counter class print as their numbers, with base and padding applied: 31 is 1f, and 5 under
    // "%03d" is 005.
    check_cases({
        {"object pointer", util::string_format("%s", pointer), address.str()},
        {"object pointer %d", util::string_format("%d", pointer), address.str()},
        {"wide text in a narrow stream", util::string_format("%s", wide), wide_address.str()},
        {"scoped enumeration", util::string_format("%d %s", scoped::minus_two, scoped::seven), "-2 7"},
        {"scoped enumeration %x", util::string_format("%x", scoped::seven), "7"},
        {"unscoped enumeration", util::string_format("%03d", unscoped_five), "005"},
        {"number-like class", util::string_format("%d|%x|%s", counter{31}, counter{31}, counter{31}), "31|1f|31"},
        {"null pointer constant", util::string_format("%p", nullptr), "0"},
    });
}

TEST(StrFormatConversion, WidthsAndPrecisionsFromArguments)
{
    // A width is converted to int first: 2.9 becomes 2, -2.9 becomes -2 and so aligns left, and of
    // (1 << 32) | 3 the low half, 3, remains. NaN, strings and pointers give no width, and the
    // string "3" is not parsed as a number. The precision 1.9f becomes 1, and 0.25 then rounds to
    // 0.2.
    check_cases({
        {"double width truncates", util::string_format("%*d|", 2.9, 1), " 1|"},
        {"negative double width", util::string_format("%*d|", -2.9, 1), "1 |"},
        {"NaN width is none", util::string_format("%*d|", std::numeric_limits<double>::quiet_NaN(), 1), "1|"},
        {"wide double width", util::string_format("%*d", 5000.7, 1), std::string(4999, ' ') + "1"},
        {"string width", util::string_format("%*d|", std::string("3"), 1), "1|"},
        {"char width", util::string_format("%*d|", char(3), 1), "  1|"},
        {"64-bit width keeps the low 32 bits", util::string_format("%*d|", (std::int64_t(1) << 32) | 3, 1), "  1|"},
        {"bool width", util::string_format("%*d|", true, 1), "1|"},
        {"enumeration width", util::string_format("%*d|", scoped::seven, 1), "      1|"},
        {"class width", util::string_format("%*d|", counter{3}, 1), "  1|"},
        {"pointer width", util::string_format("%*d|", &value_for_width, 1), "1|"},
        {"star precision", util::string_format("%.*s|", 2, "abc"), "ab|"},
        {"star precision from float", util::string_format("%.*f", 1.9f, 0.25), "0.2"},
    });
}

TEST(StrFormatWide, Conversions)
{
    std::wostringstream stream;
    EXPECT_EQ(util::stream_format(stream, L"%d-%s-%s-%.2s|%5s|", 42, L"abc", std::wstring(L"x"), L"wide", L"r"), 18);
    EXPECT_EQ(stream.str(), L"42-abc-x-wi|    r|");

    // '%c' converts a char by its sign; '%s' widens it through the stream's locale
    EXPECT_EQ(util::string_format(L"%c", char(0xFB)), std::wstring(1, wchar_t(-5)));
    // The expected character is widened by the locale a new wide stream would have, so the test
    // does not assume a certain global locale.
    wchar_t const widened = std::use_facet<std::ctype<wchar_t>>(std::wostringstream().getloc()).widen('q');
    EXPECT_EQ(util::string_format(L"%s|%3s", 'q', 'q'), std::wstring(1, widened) + L"|  " + widened);
    // Differs from a narrow stream, where "%s" prints an unsigned char as a character; here both
    // signed and unsigned char come out as numbers.
    EXPECT_EQ(util::string_format(L"%s", (unsigned char)65), L"65");
    EXPECT_EQ(util::string_format(L"%s", (signed char)-3), L"-3");
    EXPECT_EQ(util::string_format(L"%s|%c|%d", L'\x263A', 0x263A, L'\x263A'), L"\x263A|\x263A|9786");
    EXPECT_EQ(util::string_format(L"%x", wchar_t(-1)), L"ffffffff");
    EXPECT_EQ(util::string_format(L"%s %s", "narrow", std::string_view("x").data()), L"narrow x");
    EXPECT_EQ(util::string_format(L"%5.1f|%-4d|%+d", 2.25, 7, 1), L"  2.2|7   |+1");

    // only the exact code points count as format characters
    EXPECT_EQ(util::string_format(L"%\x0120d", 1), L"%\x0120d");
    EXPECT_EQ(util::string_format(L"%\x0164d", 1), L"%\x0164d");

    wchar_t const *const null_text = nullptr;
    std::wostringstream failing;
    EXPECT_EQ(util::stream_format(failing, L"a%sb", null_text), -1);
    EXPECT_EQ(failing.str(), L"a");

    errno = ENOENT;
    std::string const message = std::strerror(ENOENT);
    // The system's message is narrow text, and the expected value widens it character by
    // character.
    EXPECT_EQ(util::string_format(L"%m"), std::wstring(message.begin(), message.end()));

    // A named variable, since the pack keeps pointing at it through the three calls below.
    unsigned const three = 3;
    auto const pack = util::detail::bind_format_arguments<std::wostream>(L"%ls=%u", L"k", three);
    EXPECT_EQ(util::string_format(pack), L"k=3");
    util::wovectorstream ovs;
    EXPECT_EQ(util::stream_format(ovs, pack), 3);
    util::wvectorstream vs;
    EXPECT_EQ(util::detail::stream_format(vs, pack), 3);
    EXPECT_EQ(std::wstring(vs.vec().begin(), vs.vec().end()), L"k=3");
}

// glibc's snprintf judges every cell where C and this engine agree (glibc_expected).
TEST(StrFormatGlibc, GeneratedTable)
{
    std::vector<std::string> flag_sets;
    std::string const flag_chars = "-+0#";
    // Each bit of the mask switches one flag, so 0 to 15 gives the 16 combinations; mask 5, for
    // example, gives "-0".
    for (unsigned mask = 0; mask < 16; ++mask)
    {
        std::string flags;
        for (unsigned bit = 0; bit < 4; ++bit)
            if (mask & (1U << bit))
                flags += flag_chars[bit];
        flag_sets.push_back(flags);
    }
    std::vector<std::string> const widths = {"", "1", "6", "14"};
    std::vector<std::string> const precisions = {"", ".0", ".1", ".3", ".8"};

    // For one value, 16 flag sets, 4 widths and 5 precisions make 320 formats. ASSERT_EQ leaves
    // this lambda at the first mismatch, so one broken conversion reports once and the later run
    // calls still take place.
    auto run = [&](char conversion, auto const &values)
    {
        for (auto const &flags : flag_sets)
            for (auto const &width : widths)
                for (auto const &precision : precisions)
                    for (auto const &value : values)
                    {
                        std::string const format = "%" + flags + width + precision + conversion;
                        ASSERT_EQ(util::string_format(format, value),
                                  glibc_expected(flags, width, precision, conversion, value))
                            << "format " << format;
                    }
    };

    // Includes INT_MIN, whose magnitude does not fit an int, and zero, for which C has special
    // rules with "#" and ".0".
    std::vector<int> const signed_values = {0, 1, -1, 7, -42, 12345, INT_MAX, INT_MIN};
    std::vector<unsigned> const unsigned_values = {0U, 1U, 8U, 42U, 255U, 0xDEADBEEFU, UINT_MAX};
    // 999.9996 gains a digit when rounded: three decimals give 1000.000, so the padding must be
    // worked out from the rounded text.
    std::vector<double> const doubles = {0.0, 1.0, -1.5, 0.1, 3.14159265, -1234.5678, 1e-5, 6.02e23, 999.9996};
    std::vector<char const *> const strings = {"", "a", "hello", "hello world!!"};
    std::vector<int> const characters = {'A', 'z', '0', '%'};

    run('d', signed_values);
    run('i', signed_values);
    for (char c : std::string_view("uxXo"))
        run(c, unsigned_values);
    for (char c : std::string_view("eEfFgG"))
        run(c, doubles);
    run('s', strings);
    run('c', characters);
}

// Fields and precisions beyond what the stream library is handed are padded and extended by
// hand; every byte still matches.
TEST(StrFormatGlibc, WideFieldsAndLongPrecisions)
{
    std::vector<std::string> const flag_sets = {"", "-", "0", "+", "#", "-#", "0+#"};
    std::vector<std::string> const widths = {"", "4096", "4097", "100000"};
    std::vector<std::string> const precisions = {"", ".4095", ".16500", ".16501", ".100000"};

    auto run = [&](char conversion, auto const &values, bool with_precision)
    {
        for (auto const &flags : flag_sets)
            for (auto const &width : widths)
                for (auto const &precision : precisions)
                {
                    // Conversions run without precisions use just the empty entry, and "%a" is
                    // left out where the flags contain "0".
                    if ((!with_precision && !precision.empty()) ||
                        ((conversion == 'a' || conversion == 'A') && flags.find('0') != std::string::npos))
                        continue;
                    for (auto const &value : values)
                    {
                        std::string const format = "%" + flags + width + precision + conversion;
                        // EXPECT keeps going here, so the list of failures shows which lengths are
                        // affected.
                        EXPECT_EQ(util::string_format(format, value),
                                  glibc_expected(flags, width, precision, conversion, value))
                            << "format " << format;
                    }
                }
    };

    std::vector<int> const signed_values = {0, -42, INT_MIN};
    std::vector<unsigned> const unsigned_values = {0U, 0xDEADBEEFU};
    // infinities and NaNs, and "0" with %a, differ from C at any width (the stream library's rules)
    std::vector<double> const doubles = {0.0, -1.5, 0.1, 6.02e23, 4.9e-324};
    std::vector<char const *> const strings = {"", "hello"};
    std::vector<int> const characters = {'A'};

    for (char c : std::string_view("di"))
        run(c, signed_values, true);
    for (char c : std::string_view("uxXo"))
        run(c, unsigned_values, true);
    for (char c : std::string_view("eEfFgG"))
        run(c, doubles, true);
    run('a', doubles, false); // the stream library prints hexadecimal floats at full precision
    run('A', doubles, false);
    run('s', strings, true);
    run('c', characters, false);

    // a long double's smallest subnormal has 16,445 decimals, all printed before zeros are added
    long double const tiny = std::numeric_limits<long double>::denorm_min();
    // "#" makes "%Lg" keep its trailing zeros. In the last format "0." and 17000 decimals make
    // 17002 characters, which leaves 12998 spaces of padding.
    for (std::string const format : {"%.16500Lf", "%.20000Lf", "%#.20000Lg", "%.20000Le", "%30000.17000Lf"})
        EXPECT_EQ(util::string_format(format, tiny), c_format(format, tiny)) << "format " << format;
    int local = 0;
    // C is called twice because c_format takes one value, and the pointer is cast because C's "%p"
    // expects a void pointer.
    EXPECT_EQ(util::string_format("%-5000p|%5000p", &local, &local),
              c_format("%-5000p|", static_cast<void *>(&local)) + c_format("%5000p", static_cast<void *>(&local)));
}

TEST(StrFormatGlibc, LengthModifiersAgreeOnThisHost)
{
    // The expected text comes from C on the same machine, so these lines follow the host's own
    // sizes for long, size_t and the other types.
    EXPECT_EQ(util::string_format("%ld", LONG_MAX), c_format("%ld", LONG_MAX));
    EXPECT_EQ(util::string_format("%lu", ULONG_MAX), c_format("%lu", ULONG_MAX));
    EXPECT_EQ(util::string_format("%lx", 0x123456789abcdefUL), c_format("%lx", 0x123456789abcdefUL));
    EXPECT_EQ(util::string_format("%lld", LLONG_MIN), c_format("%lld", LLONG_MIN));
    EXPECT_EQ(util::string_format("%llo", ULLONG_MAX), c_format("%llo", ULLONG_MAX));
    EXPECT_EQ(util::string_format("%hd", 70000), c_format("%hd", 70000));
    EXPECT_EQ(util::string_format("%hhd", 200), c_format("%hhd", 200));
    EXPECT_EQ(util::string_format("%hhx", 511), c_format("%hhx", 511));
    EXPECT_EQ(util::string_format("%hu", -1), c_format("%hu", -1));
    EXPECT_EQ(util::string_format("%zu", SIZE_MAX), c_format("%zu", SIZE_MAX));
    EXPECT_EQ(util::string_format("%jd", INTMAX_MIN), c_format("%jd", INTMAX_MIN));
    EXPECT_EQ(util::string_format("%tx", PTRDIFF_MAX), c_format("%tx", PTRDIFF_MAX));
    EXPECT_EQ(util::string_format("%-+12ld|", -5L), c_format("%-+12ld|", -5L));
    // The width includes the prefix: "0x" and sixteen digits, ten of them padding zeros.
    EXPECT_EQ(util::string_format("%#018lx", 0xabcdefUL), c_format("%#018lx", 0xabcdefUL));
    int local = 0;
    EXPECT_EQ(util::string_format("%p", &local), c_format("%p", static_cast<void *>(&local)));
    EXPECT_EQ(util::string_format("%a|%A", 0.1, 0.1), c_format("%a", 0.1) + "|" + c_format("%A", 0.1));
    // where C differs the engine's rule holds
    EXPECT_EQ(util::string_format("%.5d", 42), "42");
    EXPECT_EQ(c_format("%.5d", 42), "00042");
    EXPECT_EQ(util::string_format("% d", 42), "42");
    EXPECT_EQ(c_format("% d", 42), " 42");
    EXPECT_EQ(util::string_format("%p", static_cast<void *>(nullptr)), "0");
}

// The declaration near the top gives this constant external linkage; without it a const at
// namespace scope would be local to the file. It has to stay below the tests, which need the
// array's size to be unknown.
char const unbounded_text[] = "unbounded";
