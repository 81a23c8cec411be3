/*
 * Drives core_file as a memory block, a disk file and a proxy, and checks text decoding, line
 * reading, writing, seeking, loading and error results. every_kind() opens the same bytes behind
 * all three, and many tests loop over its result, so one set of expectations binds them alike.
 * Small helpers turn calls with output parameters into plain values and record a failure on the
 * way. Expected positions count stored bytes, not the UTF-8 bytes delivered. Text calls can leave
 * bytes pending in a putback ring, and read, write and seek are expected to drop them.
 */
#include "lib/util/corefile.h"

#include "tests/support/testlocale.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <stdexcept>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using util::core_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::temp_folder;

namespace
{

// Two error_conditions are equal only when both category and value match, so comparing with this
// also requires core_file to report errors in the generic category.
std::error_condition generic(std::errc e)
{
    return std::make_error_condition(e);
}

// Every byte getc returns up to its first -1, as the bytes they stand for.
std::string read_text(core_file &file)
{
    std::string text;
    // getc returns bytes from 0x80 up as negative numbers, so 0xC3 arrives as -61. Only 0xFF would
    // look like -1, and that byte does not occur in UTF-8, so the loop cannot stop early on text.
    for (int c; (c = file.getc()) != -1;)
        text += char(c);
    return text;
}

std::uint64_t tell(core_file &file)
{
    // The all-ones start value makes a call that succeeds without setting its output show up as an
    // absurd position.
    std::uint64_t position = ~std::uint64_t(0);
    EXPECT_FALSE(file.tell(position));
    return position;
}

std::uint64_t length(core_file &file)
{
    std::uint64_t result = ~std::uint64_t(0);
    EXPECT_FALSE(file.length(result));
    return result;
}

// The result is cut to the count actually read, so a read over the end shows as a shorter string
// and one wholly past the end as an empty one.
std::string read_at(core_file &file, std::uint64_t offset, std::size_t count)
{
    std::string data(count, '\0');
    std::size_t actual = ~std::size_t(0);
    EXPECT_FALSE(file.read_at(offset, data.data(), count, actual));
    data.resize(actual);
    return data;
}

core_file::ptr open_disk(std::string const &path, std::uint32_t flags)
{
    core_file::ptr file;
    EXPECT_FALSE(core_file::open(path, flags, file)) << path;
    return file;
}

// The same bytes behind each implementation: a memory block, a disk file and a proxy.
struct test_file
{
    std::string kind;
    core_file::ptr file;
    core_file::ptr target; // what a proxy forwards to
};

// The proxy gets a memory target of its own, so reading through one entry does not move the
// position of another. The copying factory is used, so the files do not depend on how long the
// caller's bytes live.
std::vector<test_file> every_kind(std::string_view bytes, temp_folder const &folder)
{
    std::vector<test_file> files;

    core_file::ptr memory;
    EXPECT_FALSE(core_file::open_ram_copy(bytes.data(), bytes.size(), OPEN_FLAG_READ, memory));
    files.push_back({"memory", std::move(memory), nullptr});

    // Each call rewrites this one path, so two sets that are alive together must be made from the
    // same bytes.
    std::string const path = folder / "data.bin";
    zelk::test::write_file(path, bytes);
    files.push_back({"disk", open_disk(path, OPEN_FLAG_READ), nullptr});

    test_file proxy{"proxy", nullptr, nullptr};
    EXPECT_FALSE(core_file::open_ram_copy(bytes.data(), bytes.size(), OPEN_FLAG_READ, proxy.target));
    EXPECT_FALSE(core_file::open_proxy(*proxy.target, proxy.file));
    // The proxy was opened on the target object itself. Moving the pointers into the vector leaves
    // that object where it is, so the proxy still reaches it.
    files.push_back(std::move(proxy));
    return files;
}

// Makes NUL, control and malformed bytes visible in a failure message. Reading each byte as
// unsigned keeps both digit indexes within 0 to 15.
std::string hex_bytes(std::string_view bytes)
{
    std::string text;
    for (unsigned char const b : bytes)
    {
        static char const digits[] = "0123456789abcdef";
        text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

//------------------------------------------------
// Text reading
//------------------------------------------------

struct decode_case
{
    char const *what;
    // A std::string, because many inputs contain NUL bytes; the tables need the s suffix for
    // those, or the text would end at the first one.
    std::string bytes;
    std::string text;      // what getc yields up to its first -1
    std::uint64_t stop;    // the position then
    bool clean_end = true; // eof() then (false where malformed input stopped the text)
};

class TextFileRead : public zelk::test::TempDirTest
{
protected:
    // Runs each case against all three kinds of file. The position and eof() are checked only
    // after the text is used up, and getc() is then called once more, since hitting the end must
    // not change the position.
    void check(std::vector<decode_case> const &cases)
    {
        for (auto const &c : cases)
        {
            for (auto &kind : every_kind(c.bytes, m_tmp))
            {
                SCOPED_TRACE(std::string(c.what) + " / " + kind.kind);
                core_file &file = *kind.file;
                EXPECT_EQ(hex_bytes(read_text(file)), hex_bytes(c.text));
                EXPECT_EQ(tell(file), c.stop);
                EXPECT_EQ(file.eof(), c.clean_end);
                // asking again neither skips nor invents anything
                EXPECT_EQ(file.getc(), -1);
                EXPECT_EQ(tell(file), c.stop);
            }
        }
    }
};

// The stop positions include the mark: 3 + 2 = 5 for the first row. A surrogate pair becomes one
// character: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8.
TEST_F(TextFileRead, ByteOrderMarksChooseTheEncoding)
{
    using namespace std::string_literals;
    // A hex escape swallows every hex digit after it, so an A, B or a that follows one is written
    // as \x41, \x42 or \x61 here and in the tables below.
    check({
        {"UTF-8 mark", "\xEF\xBB\xBF\x41\n", "A\n", 5},
        {"UTF-16LE", "\xFF\xFE\x41\0\n\0"s, "A\n", 6},
        {"UTF-16BE with a pair", "\xFE\xFF\0A\xD8\x3D\xDE\x00"s, "A\xF0\x9F\x98\x80", 8},
        {"UTF-16LE with a pair", "\xFF\xFE\x3D\xD8\x00\xDE\x42\0"s, "\xF0\x9F\x98\x80\x42", 8},
        {"UTF-32LE", "\xFF\xFE\0\0A\0\0\0"s, "A", 8},
        {"UTF-32BE", "\0\0\xFE\xFF\0\0\0A\0\x01\xF6\x00"s, "A\xF0\x9F\x98\x80", 12},
        {"UTF-32BE top scalar", "\0\0\xFE\xFF\0\x10\xFF\xFF"s, "\xF4\x8F\xBF\xBF", 8},
        // three bytes are too few to look for a mark: the host code page reads U+FEFF
        {"mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF", 3},
        {"no mark", "caf\xC3\xA9 \xE2\x82\xAC\r\n", "caf\xC3\xA9 \xE2\x82\xAC\r\n", 11},
        {"empty", "", "", 0},
        {"NUL bytes are text", "a\0b"s, "a\0b"s, 3},
    });
}

// With a mark, decoding stops before the bad character and leaves the position on its first byte.
// For the stray last byte that is 2 for the mark plus 2 for the A, so 4 of 5 bytes are consumed
// and eof() stays false.
TEST_F(TextFileRead, MalformedInputEndsTheTextAtTheFirstRejectedByte)
{
    using namespace std::string_literals;
    // The last three rows have no mark and end cleanly, with EF BF BD (U+FFFD) in place of what
    // cannot be decoded. A sequence cut short gives one replacement, while the encoded surrogate
    // gives one for each of its three bytes.
    check({
        {"UTF-16 stray last byte", "\xFF\xFE\x41\0B"s, "A", 4, false},
        {"UTF-16 lone high surrogate", "\xFE\xFF\0A\xD8\x00\0B"s, "A", 4, false},
        {"UTF-16 high surrogate at the end", "\xFF\xFE\x41\0\x00\xD8"s, "A", 4, false},
        {"UTF-16 lone low surrogate", "\xFF\xFE\x00\xDC\x41\0"s, "", 2, false},
        {"UTF-32 cut short", "\xFF\xFE\0\0A\0\0\0B\0"s, "A", 8, false},
        {"UTF-32 above U+10FFFF", "\0\0\xFE\xFF\0\0\0A\0\x11\0\0"s, "A", 8, false},
        {"UTF-32 surrogate", "\xFF\xFE\0\0\x00\xD8\0\0"s, "", 4, false},
        {"UTF-8 overlong", "\xEF\xBB\xBF\x61\xC0\xAF", "a", 4, false},
        {"UTF-8 five bytes", "\xEF\xBB\xBF\xF8\x88\x80\x80\x80z", "", 3, false},
        {"UTF-8 six bytes", "\xEF\xBB\xBF\xFC\x84\x80\x80\x80\x80z", "", 3, false},
        {"UTF-8 surrogate", "\xEF\xBB\xBF\x61\x62\xED\xA0\x80", "ab", 5, false},
        {"UTF-8 above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", "", 3, false},
        {"UTF-8 cut short", "\xEF\xBB\xBF\x61\x62\xE2\x82", "ab", 5, false},
        {"UTF-8 stray continuation", "\xEF\xBB\xBF\x61\x80\x62", "a", 4, false},
        // without a mark the host's code page (UTF-8 here) replaces instead of stopping
        {"no mark, stray 0xFF", "a\xFF\x62", "a\xEF\xBF\xBD\x62", 3},
        {"no mark, cut short", "abcd\xE2\x82", "abcd\xEF\xBF\xBD", 6},
        {"no mark, surrogate", "abcd\xED\xA0\x80", "abcd\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 7},
    });
}

TEST_F(TextFileRead, MarkIsLookedForAgainAfterSeekingBackToTheStart)
{
    // After the first character the position is 3 + 1 = 4: the mark is consumed with it and is not
    // delivered as text.
    for (auto &kind : every_kind("\xEF\xBB\xBF\x41\n", m_tmp))
    {
        SCOPED_TRACE(kind.kind);
        EXPECT_EQ(kind.file->getc(), 'A');
        EXPECT_EQ(tell(*kind.file), 4u);
        EXPECT_EQ(kind.file->getc(), '\n');
        EXPECT_EQ(kind.file->getc(), -1);
    }

    using namespace std::string_literals;
    for (auto &kind : every_kind("\xFF\xFE\x41\0B\0"s, m_tmp))
    {
        SCOPED_TRACE(kind.kind);
        core_file &file = *kind.file;
        EXPECT_EQ(file.getc(), 'A');
        EXPECT_EQ(tell(file), 4u);
        // Going back to 0 must skip the mark again. Treating it as ordinary text would put U+FEFF
        // in front of the A.
        ASSERT_FALSE(file.seek(0, SEEK_SET));
        EXPECT_EQ(read_text(file), "AB");
        EXPECT_TRUE(file.eof());
        // seeking into the middle of the text reads on in the chosen encoding
        ASSERT_FALSE(file.seek(4, SEEK_SET));
        EXPECT_EQ(read_text(file), "B");
    }
}

TEST_F(TextFileRead, PutbackRing)
{
    for (auto &kind : every_kind("\xC3\xA9x", m_tmp))
    {
        SCOPED_TRACE(kind.kind);
        core_file &file = *kind.file;

        // the whole character is decoded: the position is past it while its bytes are pending
        int const first = file.getc();
        // The expected value is -61, not 195, because getc hands out a signed byte. Both bytes of
        // the character have left the file by now, hence position 2, while 0xA9 is still pending
        // and keeps eof() false.
        EXPECT_EQ(first, int(static_cast<signed char>(0xC3)));
        EXPECT_EQ(tell(file), 2u);
        EXPECT_FALSE(file.eof());
        EXPECT_EQ(file.ungetc(first), first);
        EXPECT_EQ(file.getc(), int(static_cast<signed char>(0xC3)));
        EXPECT_EQ(file.getc(), int(static_cast<signed char>(0xA9)));

        // pushed bytes come back last pushed first, ahead of the rest; five at most
        for (char const c : std::string("edcba"))
            EXPECT_EQ(file.ungetc(c), c);
        // The ring is full, so the sixth byte is refused with -1 and nothing already pushed is
        // lost; the text read next contains no '!'.
        EXPECT_EQ(file.ungetc('!'), -1);
        EXPECT_EQ(read_text(file), "abcdex");
        EXPECT_TRUE(file.eof());

        // a pushed -1 reads as the end once, and is then gone
        ASSERT_FALSE(file.seek(2, SEEK_SET));
        file.ungetc(-1);
        EXPECT_FALSE(file.eof());
        EXPECT_EQ(file.getc(), -1);
        EXPECT_EQ(file.getc(), 'x');

        // stream operations drop what is pending
        ASSERT_FALSE(file.seek(2, SEEK_SET));
        // The pushed byte must not reach the stream read, which takes the x at position 2. The
        // second push is dropped by the seek in the same way, or getc would return q at the end.
        file.ungetc('q');
        char byte;
        std::size_t actual = 0;
        ASSERT_FALSE(file.read(&byte, 1, actual));
        EXPECT_EQ(byte, 'x');
        file.ungetc('q');
        ASSERT_FALSE(file.seek(0, SEEK_END));
        EXPECT_EQ(file.getc(), -1);
    }
}

TEST_F(TextFileRead, LinesEndInOneCarriageReturn)
{
    struct line_case
    {
        char const *what;
        std::string bytes;
        int size;
        // Whatever the line end in the file, gets stores a single CR. It adds a NUL only when
        // there is room left, so "abc" and its CR in a 4-byte buffer come back without one.
        std::vector<std::string> pieces; // each as stored, "|" standing for the NUL
    };
    std::vector<line_case> const cases = {
        {"CR LF", "a\r\nb", 10, {"a\r|", "b|"}},
        {"LF", "a\nb\n", 10, {"a\r|", "b\r|"}},
        {"CR", "a\rb", 10, {"a\r|", "b|"}},
        {"empty lines", "\n\r\n\r", 10, {"\r|", "\r|", "\r|"}},
        {"piecewise", "abcdef", 3, {"abc", "def"}},
        {"exact fit with the end", "abc\n", 4, {"abc\r"}},
        {"one byte each", "ab\n", 1, {"a", "b", "\r"}},
        {"UTF-16 lines", std::string("\xFF\xFE\x61\0\r\0\n\0b\0", 10), 10, {"a\r|", "b|"}},
    };
    for (auto const &c : cases)
    {
        for (auto &kind : every_kind(c.bytes, m_tmp))
        {
            SCOPED_TRACE(std::string(c.what) + " / " + kind.kind);
            std::vector<std::string> pieces;
            for (;;)
            {
                // Filling with '|' exposes unwritten bytes: the piece is cut at its NUL and one
                // '|' marks the spot. With no NUL the whole buffer is compared, so a missing
                // terminator shows as a row of extra bars.
                std::vector<char> buffer(c.size, '|');
                char *const result = kind.file->gets(buffer.data(), c.size);
                if (!result)
                    break;
                EXPECT_EQ(result, buffer.data());
                std::string piece(buffer.data(), buffer.size());
                std::size_t const nul = piece.find('\0');
                if (nul != std::string::npos)
                    piece = piece.substr(0, nul) + "|";
                pieces.push_back(piece);
                ASSERT_LT(pieces.size(), 20u);
            }
            EXPECT_EQ(pieces, c.pieces);
        }
    }

    core_file::ptr file;
    // A size of zero or less gives null without touching the buffer or reading anything, although
    // there is still a character to read.
    ASSERT_FALSE(core_file::open_ram("x", 1, OPEN_FLAG_READ, file));
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(file->gets(buffer, 0), nullptr);
    EXPECT_EQ(file->gets(buffer, -1), nullptr);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(tell(*file), 0u);
}

// After a CR, gets has to read on to see whether an LF follows. Here it meets the end and pushes
// the -1 back, so eof() stays false until one more getc takes it.
TEST_F(TextFileRead, LoneCarriageReturnAtTheEnd)
{
    for (auto &kind : every_kind("last\r", m_tmp))
    {
        SCOPED_TRACE(kind.kind);
        char buffer[16];
        ASSERT_EQ(kind.file->gets(buffer, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, "last\r");
        // the -1 read after the CR is pending again
        EXPECT_FALSE(kind.file->eof());
        EXPECT_EQ(kind.file->getc(), -1);
        EXPECT_TRUE(kind.file->eof());
        EXPECT_EQ(kind.file->gets(buffer, sizeof(buffer)), nullptr);
    }
}

// gets as a loop of getc and ungetc: what a line read must match byte for byte, and in the
// position and pending bytes it leaves.
char *gets_by_getc(core_file &file, char *s, int n)
{
    // The rules to match: a line end of any kind is stored as one CR, the -1 at the end is
    // consumed, null is returned when nothing was stored, and a NUL is added only if space is
    // left.
    char *cur = s;
    while (n > 0)
    {
        int const c = file.getc();
        if (c == -1)
            break;
        if (c == 0x0D || c == 0x0A)
        {
            // A byte after CR that is not LF belongs to the next line and goes back into the ring.
            // The same happens to a -1, which leaves the end pending for the next call.
            if (c == 0x0D)
                if (int const next = file.getc(); next != 0x0A)
                    file.ungetc(next);
            *cur++ = 0x0D;
            --n;
            break;
        }
        *cur++ = char(c);
        --n;
    }
    if (cur == s)
        return nullptr;
    if (n > 0)
        *cur = '\0';
    return s;
}

// Long plain runs (read in blocks) broken by every kind of byte that ends one: line ends split
// over a block's edge, a lone CR, a CR at the end, multi-byte and malformed UTF-8, NUL and
// control bytes; read in sizes around the block's, after a seek and with bytes pending.
TEST_F(TextFileRead, LineReadsMatchReadingOneCharacterAtATime)
{
    std::string const run127(127, 'a'), run128(128, 'b'), run300(300, 'c');
    // With 127 characters in front, the CR is the 128th byte and the LF the 129th, so reading 128
    // at a time splits the pair; with 126 in front both just fit. The UTF-16 literal is split in
    // two so that its first letter is not read as part of the escape.
    std::vector<std::pair<char const *, std::string>> const texts = {
        {"line ends at a block's edge", run127 + "\r\n" + run128 + "\n" + run127 + "\n\r\n" + run300 + "\r\nend"},
        {"CR before the block's edge", std::string(126, 'd') + "\r\n" + std::string(125, 'e') + "\rx\r\r\n\n"},
        {"lone CRs and a CR at the end", "ab\rcd\r\t\tef\r" + run128 + "\r"},
        {"UTF-8 and controls", "caf\xC3\xA9 ok\n\x01\x1B[0m \x7F~\n" + run127 + "\xE2\x82\xAC\r\n"},
        {"NUL inside", std::string("ab\0cd\n", 6) + run128},
        {"malformed UTF-8 stops it", "good line\nbad \xC3( rest\n"},
        {"UTF-8 mark", "\xEF\xBB\xBF" + run128 + "\xC3\xA9\r\n" + run127 + "\n"},
        {"UTF-16 mark", std::string("\xFF\xFE"
                                    "a\0\r\0\n\0b\0",
                                    10)},
    };
    int const sizes[] = {1, 2, 7, 127, 128, 129, 130, 400};
    for (auto const &[what, bytes] : texts)
        for (int const size : sizes)
            for (std::uint64_t const start : {std::uint64_t(0), std::uint64_t(5)})
                for (bool const pending : {false, true})
                {
                    // Two independent sets, so the line reader and the reference loop each have
                    // their own position and ring.
                    auto fast = every_kind(bytes, m_tmp);
                    auto slow = every_kind(bytes, m_tmp);
                    for (std::size_t k = 0; k < fast.size(); ++k)
                    {
                        SCOPED_TRACE(std::string(what) + " / " + fast[k].kind + " / size " + std::to_string(size) +
                                     " / from " + std::to_string(start) + (pending ? " / pending" : ""));
                        core_file &f = *fast[k].file, &g = *slow[k].file;
                        if (start)
                        {
                            ASSERT_FALSE(f.seek(start, SEEK_SET));
                            ASSERT_FALSE(g.seek(start, SEEK_SET));
                        }
                        // The pushed byte must come out first, so a reader that fetches a block
                        // directly would get the order wrong.
                        if (pending)
                        {
                            ASSERT_EQ(f.ungetc('P'), 'P');
                            ASSERT_EQ(g.ungetc('P'), 'P');
                        }
                        for (int line = 0;; ++line)
                        {
                            // The longest text is 693 bytes. Even with one byte per call the loop
                            // ends well before 2000, so reaching the limit means that a reader no
                            // longer advances.
                            ASSERT_LT(line, 2000);
                            // Both buffers start out equal and are compared in full, so bytes
                            // after the NUL must stay untouched as well.
                            std::vector<char> a(size, '#'), b(size, '#');
                            char *const ra = f.gets(a.data(), size);
                            char *const rb = gets_by_getc(g, b.data(), size);
                            ASSERT_EQ(ra != nullptr, rb != nullptr) << "line " << line;
                            ASSERT_EQ(a, b) << "line " << line;
                            ASSERT_EQ(tell(f), tell(g)) << "line " << line;
                            ASSERT_EQ(f.eof(), g.eof()) << "line " << line;
                            if (!ra)
                                break;
                        }
                        // what is pending after the last line reads the same
                        EXPECT_EQ(f.getc(), g.getc());
                    }
                }
}

// Files encoded by iconv, the mark put in front by printf, read back to the UTF-8 they came from.
TEST_F(TextFileRead, IconvEncodingsReadBackToTheSource)
{
    ZELK_REQUIRE_TOOL("iconv");
    std::string const source = "ASCII line\r\n"
                               "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xCE\xA9\n"
                               "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\n"
                               "astral \xF0\x9F\x98\x80\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBD end";
    std::string const src_path = tmp("source.txt");
    zelk::test::write_file(src_path, source);

    struct encoding
    {
        char const *name;
        char const *mark; // printf escapes
    };
    for (auto const &e : {encoding{"UTF-16BE", "\\376\\377"}, encoding{"UTF-16LE", "\\377\\376"},
                          encoding{"UTF-32BE", "\\000\\000\\376\\377"}, encoding{"UTF-32LE", "\\377\\376\\000\\000"},
                          encoding{"UTF-8", "\\357\\273\\277"}})
    {
        SCOPED_TRACE(e.name);
        std::string const path = tmp(std::string("text.") + e.name);
        // The braces send the mark and the converted text into one file. With the byte order in
        // its name, an encoding gets no mark from iconv, so printf has to supply it. The escapes
        // are octal because the shell's printf is only guaranteed to know those.
        auto const made = run_command("{ printf '" + std::string(e.mark) + "' && iconv -f UTF-8 -t " + e.name + " " +
                                      shell_quote(src_path) + "; } > " + shell_quote(path));
        ASSERT_EQ(made.status, 0);

        core_file::ptr file = open_disk(path, OPEN_FLAG_READ);
        ASSERT_TRUE(file);
        EXPECT_EQ(hex_bytes(read_text(*file)), hex_bytes(source));
        EXPECT_TRUE(file->eof());
    }
}

TEST(TextFileCodePage, Latin1WithoutMark)
{
    // Each Latin-1 byte is its own code point: E9 becomes C3 A9 and FF becomes C3 BF. The same FF
    // byte under a UTF-8 code page was replaced by U+FFFD above.
    ZELK_GENERATED_LOCALE(latin1, "en_US", "ISO-8859-1");
    core_file::ptr file;
    ASSERT_FALSE(core_file::open_ram("caf\xE9 \xFF\n", 7, OPEN_FLAG_READ, file));
    EXPECT_EQ(hex_bytes(read_text(*file)), hex_bytes("caf\xC3\xA9 \xC3\xBF\n"));
}

TEST(TextFileCodePage, EucJpDoubleByteCharacters)
{
    // The characters take two, two and three bytes, so the decoder cannot assume pairs. The lone
    // A4 at the end lacks its second byte and becomes U+FFFD, and the text still ends cleanly.
    ZELK_GENERATED_LOCALE(eucjp, "ja_JP", "EUC-JP");
    // あ, a half-width katakana, a JIS X 0212 kanji, then a lead byte cut short by the end
    std::string const bytes = "a\xA4\xA2\x8E\xB1\x8F\xB0\xA1z\xA4";
    core_file::ptr file;
    ASSERT_FALSE(core_file::open_ram(bytes.data(), bytes.size(), OPEN_FLAG_READ, file));
    EXPECT_EQ(hex_bytes(read_text(*file)), hex_bytes("a\xE3\x81\x82\xEF\xBD\xB1\xE4\xB8\x82z\xEF\xBF\xBD"));
    EXPECT_TRUE(file->eof());
}

//------------------------------------------------
// Text writing
//------------------------------------------------

struct throwing_argument
{
};
// Lets an argument fail in the middle of formatting, after earlier ones have already produced
// output.
std::ostream &operator<<(std::ostream &, throwing_argument const &)
{
    throw std::runtime_error("no output");
}

class CoreFileWrite : public zelk::test::TempDirTest
{
protected:
    // od breaks its output into lines and pads it. tr turns each run of blanks and newlines into
    // one space, so the result is a flat list that starts with a space, as the expected strings
    // do.
    std::string od(std::string const &path)
    {
        auto const result = run_command("od -An -tx1 " + shell_quote(path) + " | tr -s ' \\n' '  '");
        EXPECT_EQ(result.status, 0);
        std::string text = result.out;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
};

TEST_F(CoreFileWrite, PutsMarksTheStartAndEndsLinesInCrLf)
{
    ZELK_REQUIRE_TOOL("od");
    ZELK_REQUIRE_TOOL("iconv");
    // count is what puts returns: the bytes written, with the mark and the added CRs. For "x\n"
    // that is 3 + 1 + 2 = 6. An empty text at the start of a file still writes the mark and
    // returns 3.
    struct puts_case
    {
        std::uint32_t extra_flags;
        std::string text;
        int count;
        char const *od_bytes;
    };
    for (auto const &c :
         {puts_case{0, "x\n", 6, " ef bb bf 78 0d 0a"}, puts_case{OPEN_FLAG_NO_BOM, "x\n", 3, " 78 0d 0a"},
          puts_case{0, "", 3, " ef bb bf"}, puts_case{0, "\xC3\xA9\n\n", 9, " ef bb bf c3 a9 0d 0a 0d 0a"}})
    {
        // The rows share one path. The second writes 3 bytes over the 6 of the first, so it passes
        // only if opening with OPEN_FLAG_CREATE empties an existing file.
        std::string const path = tmp("out.txt");
        {
            core_file::ptr file = open_disk(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | c.extra_flags);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->puts(c.text), c.count);
            EXPECT_FALSE(file->flush());
        }
        EXPECT_EQ(od(path), c.od_bytes);
        EXPECT_EQ(run_command("iconv -f UTF-8 -t UTF-8 " + shell_quote(path) + " >/dev/null").status, 0);
    }

    // only the start of the file gets a mark
    std::string const path = tmp("two.txt");
    core_file::ptr file = open_disk(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    EXPECT_EQ(file->puts("a\n"), 6);
    // The position is 6 by now, so no mark is written: one character and CR LF make 3.
    EXPECT_EQ(file->puts("b\n"), 3);
    // The file is still open and was not flushed, so puts must already have handed its bytes to
    // the host.
    EXPECT_EQ(zelk::test::read_file(path), "\xEF\xBB\xBF\x61\r\nb\r\n");
    // and reading it back skips the mark
    ASSERT_FALSE(file->seek(0, SEEK_SET));
    EXPECT_EQ(read_text(*file), "a\r\nb\r\n");
}

TEST_F(CoreFileWrite, LongTextGoesOutInPiecesWithNothingLost)
{
    // LFs placed so that expansions land on and around every piece boundary
    std::string text, expected = "\xEF\xBB\xBF";
    // An LF falls on every i with i % 7 == 3 and on every multiple of 1011. Since 7 does not
    // divide a power of two, the LFs shift against any power-of-two piece size.
    for (int i = 0; i < 9000; ++i)
    {
        char const c = (i % 7 == 3 || i % 1011 == 0) ? '\n' : char('a' + i % 26);
        text += c;
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    std::string const path = tmp("long.txt");
    core_file::ptr file = open_disk(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    EXPECT_EQ(file->puts(text), int(expected.size()));
    EXPECT_EQ(length(*file), expected.size());
    file.reset();
    EXPECT_TRUE(zelk::test::read_file(path) == expected);
}

TEST_F(CoreFileWrite, PrintfFormatsThroughPuts)
{
    // The counts include the CR added for each LF: "key=42 (key)" is 12 characters, and CR LF
    // makes 14. %1$s uses the first argument a second time.
    std::string const path = tmp("fmt.txt");
    core_file::ptr file = open_disk(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_NO_BOM);
    EXPECT_EQ(file->printf("%s=%d (%1$s)\n", "key", 42), 14);
    // a shorter message after a longer one: the reused buffer gives only the new text
    EXPECT_EQ(file->printf("%c", 'z'), 1);
    // a null string fails the format: nothing written, and the next message still goes out
    char const *const nothing = nullptr;
    // A failed format gives -1 and writes not even the text before the null string, as the file
    // content checked at the end shows.
    EXPECT_EQ(file->printf("before %s after\n", nothing), -1);
    EXPECT_EQ(file->printf("%05.1f\n", 2.25), 7);
    // an argument whose output throws: the exception passes, the next message is unharmed
    EXPECT_THROW(file->printf("%d %s", 1, throwing_argument()), std::runtime_error);
    std::string const long_text(5000, 'w');
    EXPECT_EQ(file->printf("%s", long_text), 5000);
    EXPECT_EQ(file->printf("end"), 3);
    file.reset();
    EXPECT_TRUE(zelk::test::read_file(path) == "key=42 (key)\r\nz002.2\r\n" + long_text + "end");
}

TEST_F(CoreFileWrite, FullDeviceGivesShortCountAndStickyFlushError)
{
    core_file::ptr file;
    // Linux accepts opening /dev/full but fails every write for lack of space. The mark and the
    // text would come to 3003 bytes, so any smaller count shows the loss. The error then stays:
    // flush reports it again, and the next printf writes nothing.
    ASSERT_FALSE(core_file::open("/dev/full", OPEN_FLAG_WRITE, file));
    std::string const text(3000, 'x');
    EXPECT_LT(file->puts(text), 3003);
    EXPECT_EQ(file->flush(), generic(std::errc::no_space_on_device));
    EXPECT_EQ(file->flush(), generic(std::errc::no_space_on_device));
    EXPECT_EQ(file->printf("%d\n", 1), 0);
}

//------------------------------------------------
// Stream operations on every implementation
//------------------------------------------------

class CoreFileStream : public zelk::test::TempDirTest
{
};

TEST_F(CoreFileStream, ReadsSeeksAndTheEnd)
{
    for (auto &kind : every_kind("hello", m_tmp))
    {
        SCOPED_TRACE(kind.kind);
        core_file &file = *kind.file;
        EXPECT_EQ(length(file), 5u);
        EXPECT_FALSE(file.eof());

        char buffer[16];
        std::size_t actual = 99;
        ASSERT_FALSE(file.read(buffer, 0, actual));
        EXPECT_EQ(actual, 0u);
        EXPECT_EQ(tell(file), 0u);

        ASSERT_FALSE(file.read(buffer, 3, actual));
        EXPECT_EQ(std::string(buffer, actual), "hel");
        EXPECT_EQ(read_at(file, 1, 3), "ell");
        EXPECT_EQ(tell(file), 3u);
        ASSERT_FALSE(file.read(buffer, sizeof(buffer), actual));
        EXPECT_EQ(std::string(buffer, actual), "lo");
        // eof() goes by the position, not by a failed read: it is true as soon as the last byte
        // has been taken.
        EXPECT_TRUE(file.eof());
        ASSERT_FALSE(file.read(buffer, sizeof(buffer), actual));
        EXPECT_EQ(actual, 0u);
        EXPECT_EQ(read_at(file, 5, 4), "");
        EXPECT_EQ(read_at(file, 1000, 4), "");

        // refusals leave the position alone
        ASSERT_FALSE(file.seek(2, SEEK_SET));
        // A nonzero position is needed here, so that a refused seek which still moved the file
        // would be seen. From 2, an offset of -3 would give -1, and from the end at 5 so would -6.
        // INT64_MIN has no positive counterpart, so it must not simply be negated.
        struct refusal
        {
            std::int64_t offset;
            int whence;
        };
        for (auto const &r : {refusal{-1, SEEK_SET}, refusal{0, 3}, refusal{0, 7}, refusal{0, -1},
                              refusal{-3, SEEK_CUR}, refusal{-6, SEEK_END}, refusal{INT64_MIN, SEEK_CUR}})
        {
            EXPECT_EQ(file.seek(r.offset, r.whence), generic(std::errc::invalid_argument))
                << r.offset << " " << r.whence;
            EXPECT_EQ(tell(file), 2u);
        }

        ASSERT_FALSE(file.seek(-2, SEEK_CUR));
        EXPECT_EQ(tell(file), 0u);
        ASSERT_FALSE(file.seek(-5, SEEK_END));
        EXPECT_EQ(tell(file), 0u);

        // past the end is allowed and reads nothing
        ASSERT_FALSE(file.seek(10, SEEK_END));
        EXPECT_EQ(tell(file), 15u);
        ASSERT_FALSE(file.read(buffer, sizeof(buffer), actual));
        EXPECT_EQ(actual, 0u);
        EXPECT_TRUE(file.eof());
        EXPECT_EQ(file.getc(), -1);
        // and leaves the length alone: the bytes up to that position stay unreadable
        EXPECT_EQ(length(file), 5u);
        ASSERT_FALSE(file.seek(5, SEEK_SET));
        ASSERT_FALSE(file.read(buffer, sizeof(buffer), actual));
        EXPECT_EQ(actual, 0u);
        ASSERT_FALSE(file.seek(10, SEEK_END));

        // up to the last position a 64-bit count can hold, and not beyond
        ASSERT_FALSE(file.seek(INT64_MAX, SEEK_SET));
        // Two steps of INT64_MAX give 2^64 - 2, and one more gives UINT64_MAX, so positions are
        // unsigned 64-bit values. Another step would wrap to 0 and has to be refused. Reading
        // there yields zero bytes and no error.
        ASSERT_FALSE(file.seek(INT64_MAX, SEEK_CUR));
        ASSERT_FALSE(file.seek(1, SEEK_CUR));
        EXPECT_EQ(tell(file), UINT64_MAX);
        EXPECT_EQ(file.seek(1, SEEK_CUR), generic(std::errc::invalid_argument));
        EXPECT_EQ(tell(file), UINT64_MAX);
        ASSERT_FALSE(file.read(buffer, sizeof(buffer), actual));
        EXPECT_EQ(actual, 0u);
        EXPECT_FALSE(file.finalize());
    }
}

TEST_F(CoreFileStream, DestroyingThroughAnInterfaceReleasesTheWholeFile)
{
    // the leak checker of the sanitizer build sees any part left behind
    zelk::test::write_file(tmp("f"), "abc");
    // release() hands the object to a pointer that knows only the read interface, so deletion has
    // to go through a virtual destructor to reach the rest of the file. The conversions below do
    // the same for the other two interfaces.
    util::read_stream::ptr reader(open_disk(tmp("f"), OPEN_FLAG_READ | OPEN_FLAG_WRITE).release());
    std::size_t actual = 0;
    char buffer[4];
    EXPECT_FALSE(reader->read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(actual, 3u);
    reader.reset();

    core_file::ptr memory;
    ASSERT_FALSE(core_file::open_ram_copy("xyz", 3, OPEN_FLAG_READ, memory));
    util::random_read::ptr random(std::move(memory));
    EXPECT_EQ(random->read_at(1, buffer, 2, actual), std::error_condition());
    EXPECT_EQ(std::string(buffer, actual), "yz");
    util::write_stream::ptr writer;
    ASSERT_FALSE(core_file::open_ram_copy("xyz", 3, OPEN_FLAG_READ, memory));
    writer = std::move(memory);
    random.reset();
    writer.reset();
}

//------------------------------------------------
// Memory files
//------------------------------------------------

TEST(CoreFileMemory, FactoriesCheckTheirArguments)
{
    char const data[] = "abc";
    using factory = std::error_condition (*)(void const *, std::size_t, std::uint32_t, core_file::ptr &);
    // Both factories have the same signature and must refuse the same arguments, so one loop
    // covers them; the casts give the list a common type.
    for (factory const open : {factory(&core_file::open_ram), factory(&core_file::open_ram_copy)})
    {
        core_file::ptr kept;
        ASSERT_FALSE(open(data, 3, OPEN_FLAG_READ, kept));
        // A refused call must leave the caller's pointer alone, which is checked by comparing the
        // address after each row.
        core_file *const before = kept.get();

        struct refusal
        {
            void const *data;
            std::size_t length;
            std::uint32_t flags;
        };
        for (auto const &r : {refusal{data, 3, OPEN_FLAG_READ | OPEN_FLAG_WRITE}, refusal{data, 3, OPEN_FLAG_WRITE},
                              refusal{data, 3, OPEN_FLAG_READ | OPEN_FLAG_CREATE}, refusal{nullptr, 1, OPEN_FLAG_READ}})
        {
            EXPECT_EQ(open(r.data, r.length, r.flags, kept), generic(std::errc::invalid_argument));
            EXPECT_EQ(kept.get(), before);
        }

        // an empty block may be null; other flags are kept but ask for nothing
        ASSERT_FALSE(open(nullptr, 0, OPEN_FLAG_READ, kept));
        EXPECT_NE(kept.get(), before);
        EXPECT_EQ(length(*kept), 0u);
        // True without any read, since position and length are both 0.
        EXPECT_TRUE(kept->eof());
        EXPECT_EQ(kept->getc(), -1);
        ASSERT_FALSE(open(data, 3, OPEN_FLAG_READ | OPEN_FLAG_CREATE_PATHS | OPEN_FLAG_NO_BOM, kept));
        EXPECT_EQ(read_text(*kept), "abc");
    }
}

TEST(CoreFileMemory, BorrowedAndCopiedBlocks)
{
    char block[] = "abcdef";
    core_file::ptr borrowed, copied;
    // open_ram keeps using the caller's block, which therefore has to outlive the file and shows
    // later changes. open_ram_copy takes the bytes at the time of the call.
    ASSERT_FALSE(core_file::open_ram(block, 6, OPEN_FLAG_READ, borrowed));
    ASSERT_FALSE(core_file::open_ram_copy(block, 6, OPEN_FLAG_READ, copied));
    block[0] = 'X';
    EXPECT_EQ(read_at(*borrowed, 0, 6), "Xbcdef");
    EXPECT_EQ(read_at(*copied, 0, 6), "abcdef");
}

TEST(CoreFileMemory, WritesRefusedAndTruncateOnlyShrinks)
{
    core_file::ptr file;
    ASSERT_FALSE(core_file::open_ram("hello", 5, OPEN_FLAG_READ, file));

    std::size_t actual = 99;
    // A memory file refuses writes and also sets the count to 0, which the starting value of 99
    // makes visible. puts reports the same refusal as zero bytes.
    EXPECT_EQ(file->write("x", 1, actual), generic(std::errc::bad_file_descriptor));
    EXPECT_EQ(actual, 0u);
    actual = 99;
    EXPECT_EQ(file->write_at(0, "x", 1, actual), generic(std::errc::bad_file_descriptor));
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(file->puts("text"), 0);
    // Unlike the failed disk write above, a refused write leaves no lasting error behind for flush
    // to report.
    EXPECT_FALSE(file->flush());

    ASSERT_FALSE(file->seek(1, SEEK_SET));
    // A failed truncate keeps the length at 5. A successful one leaves the position at 1, so of
    // the remaining "he" only the e is read.
    EXPECT_EQ(file->truncate(10), generic(std::errc::io_error));
    EXPECT_EQ(length(*file), 5u);
    EXPECT_FALSE(file->truncate(2));
    EXPECT_EQ(length(*file), 2u);
    EXPECT_EQ(tell(*file), 1u);
    EXPECT_EQ(read_at(*file, 0, 5), "he");
    EXPECT_EQ(read_text(*file), "e");
    EXPECT_TRUE(file->eof());
    EXPECT_FALSE(file->truncate(5) == std::error_condition()); // the block is still there, but growing is refused
}

//------------------------------------------------
// Disk files
//------------------------------------------------

class CoreFileDisk : public zelk::test::TempDirTest
{
};

TEST_F(CoreFileDisk, OpenFailuresLeaveTheOutputAlone)
{
    core_file::ptr kept;
    ASSERT_FALSE(core_file::open_ram("a", 1, OPEN_FLAG_READ, kept));
    core_file *const before = kept.get();
    EXPECT_EQ(core_file::open(tmp("missing"), OPEN_FLAG_READ, kept), generic(std::errc::no_such_file_or_directory));
    EXPECT_EQ(core_file::open(m_tmp.str(), OPEN_FLAG_READ, kept), generic(std::errc::is_a_directory));
    // Flags that ask for neither reading nor writing are refused as an argument error.
    EXPECT_EQ(core_file::open(tmp("x"), 0, kept), generic(std::errc::invalid_argument));
    EXPECT_EQ(kept.get(), before);

    // the name is taken by its length, not up to a NUL
    std::string_view const name = "ignored";
    zelk::test::write_file(tmp("ign"), "1");
    EXPECT_FALSE(core_file::open(tmp(name.substr(0, 3)), OPEN_FLAG_READ, kept));
    EXPECT_NE(kept.get(), before);
}

TEST_F(CoreFileDisk, WritesMoveThePositionAndGrowTheLength)
{
    std::string const path = tmp("w.bin");
    core_file::ptr file = open_disk(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(file);
    std::size_t actual = 0;
    ASSERT_FALSE(file->write("abcdef", 6, actual));
    EXPECT_EQ(actual, 6u);
    EXPECT_EQ(tell(*file), 6u);
    EXPECT_EQ(length(*file), 6u);

    // write_at keeps the position but may grow the length
    ASSERT_FALSE(file->write_at(4, "XYZ", 3, actual));
    EXPECT_EQ(tell(*file), 6u);
    EXPECT_EQ(length(*file), 7u);

    // a write past the end leaves a hole of zeros
    ASSERT_FALSE(file->seek(2, SEEK_END));
    // The position is 7 + 2 = 9, so this byte makes the length 10 and leaves zeros at offsets 7
    // and 8.
    ASSERT_FALSE(file->write("!", 1, actual));
    EXPECT_EQ(length(*file), 10u);
    EXPECT_EQ(read_at(*file, 0, 20), std::string("abcdXYZ\0\0!", 10));

    // a write drops pending text bytes (and lands after the character they came from)
    ASSERT_FALSE(file->seek(0, SEEK_SET));
    // getc moves the position to 1, and pushing q back does not undo that. B therefore overwrites
    // the b at offset 1, and the next character read is c.
    EXPECT_EQ(file->getc(), 'a');
    file->ungetc('q');
    ASSERT_FALSE(file->write("B", 1, actual));
    EXPECT_EQ(file->getc(), 'c');

    EXPECT_FALSE(file->truncate(3));
    EXPECT_EQ(length(*file), 3u);
    EXPECT_EQ(tell(*file), 3u);
    EXPECT_FALSE(file->flush());
    file.reset();
    EXPECT_EQ(zelk::test::read_file(path), "aBc");
}

// The 512-byte read buffer serves small reads; rewriting the file behind its back shows which
// reads came from it.
TEST_F(CoreFileDisk, ReadBufferServesSmallReadsOnly)
{
    std::string const path = tmp("buffered.bin");
    std::string const old_bytes(8192, 'o');
    std::string const new_bytes(8192, 'n');
    zelk::test::write_file(path, old_bytes);
    core_file::ptr file = open_disk(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE);
    ASSERT_TRUE(file);

    // This small read fills the buffer with old bytes from offsets 0 to 511. The rewrite below
    // goes through a separate descriptor, so the core_file cannot know about it.
    EXPECT_EQ(read_at(*file, 0, 100), old_bytes.substr(0, 100));

    int const fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, new_bytes.data(), new_bytes.size(), 0), ssize_t(new_bytes.size()));
    ::close(fd);

    EXPECT_EQ(read_at(*file, 100, 100), old_bytes.substr(0, 100));
    // a large request beyond the buffered bytes goes to the host and leaves the buffer as it was
    EXPECT_TRUE(read_at(*file, 1024, 4096) == new_bytes.substr(0, 4096));
    EXPECT_EQ(read_at(*file, 200, 100), old_bytes.substr(0, 100));
    // straddling the buffer's end: its part comes from the buffer, the rest from a new fill
    EXPECT_EQ(read_at(*file, 500, 20), std::string(12, 'o') + std::string(8, 'n'));
    // The read before this one moved the buffer on to offset 512. This request is served from
    // there, and offset 0 has to be fetched again, so it now shows the new bytes.
    EXPECT_EQ(read_at(*file, 520, 10), std::string(10, 'n'));
    EXPECT_EQ(read_at(*file, 0, 10), std::string(10, 'n'));

    // refill the buffer with old bytes, then truncate: nothing beyond the new end comes back
    ::truncate(path.c_str(), 0);
    zelk::test::write_file(path, old_bytes);
    ASSERT_FALSE(file->seek(0, SEEK_SET));
    char byte;
    std::size_t actual = 0;
    ASSERT_FALSE(file->read(&byte, 1, actual));
    ASSERT_FALSE(file->truncate(50));
    // 100 bytes are asked for at offset 40, but the file now ends at 50, so 10 come back. Data
    // buffered before the truncation may reach further and must not be served.
    EXPECT_EQ(read_at(*file, 40, 100), old_bytes.substr(40, 10));

    // flush empties it too
    EXPECT_EQ(read_at(*file, 0, 10), old_bytes.substr(0, 10));
    int const fd2 = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd2, 0);
    ASSERT_EQ(::pwrite(fd2, new_bytes.data(), 50, 0), 50);
    ::close(fd2);
    // The buffer still has the old bytes although the file was overwritten. After the flush below
    // the same request must go to the host and return the new ones.
    EXPECT_EQ(read_at(*file, 10, 10), old_bytes.substr(0, 10));
    ASSERT_FALSE(file->flush());
    EXPECT_EQ(read_at(*file, 10, 10), new_bytes.substr(0, 10));
}

TEST_F(CoreFileDisk, ReadsRaiseTheLengthOfAGrowingFile)
{
    std::string const path = tmp("grow.bin");
    zelk::test::write_file(path, "abc");
    core_file::ptr file = open_disk(path, OPEN_FLAG_READ);
    // The file is opened at 3 bytes and then grows to 8 from outside. A read must not stop at the
    // length noted on opening, and what it finds raises that length.
    zelk::test::write_file(path, "abcdefgh");
    char buffer[300];
    std::size_t actual = 0;
    ASSERT_FALSE(file->read(buffer, sizeof(buffer), actual));
    EXPECT_EQ(actual, 8u);
    EXPECT_EQ(length(*file), 8u);
    EXPECT_TRUE(file->eof());
}

TEST_F(CoreFileDisk, LoadIntoABlockAndAVector)
{
    std::string content;
    // The product is cut to its low 8 bits. As 7 and 256 share no factor, all byte values occur,
    // NUL included.
    for (int i = 0; i < 70000; ++i)
        content += char(i * 7);
    zelk::test::write_file(tmp("data.bin"), content);
    zelk::test::write_file(tmp("empty.bin"), "");

    // The block is handed over to the caller, who releases it with std::free. For an empty file
    // only the size is checked, since std::free accepts a null pointer too.
    void *block = nullptr;
    std::uint32_t size = 0;
    ASSERT_FALSE(core_file::load(tmp("data.bin"), &block, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(std::memcmp(block, content.data(), content.size()), 0);
    std::free(block);

    block = nullptr;
    size = 99;
    ASSERT_FALSE(core_file::load(tmp("empty.bin"), &block, size));
    EXPECT_EQ(size, 0u);
    std::free(block);

    std::vector<std::uint8_t> data{1, 2, 3};
    ASSERT_FALSE(core_file::load(tmp("data.bin"), data));
    EXPECT_TRUE(std::string(data.begin(), data.end()) == content);
    ASSERT_FALSE(core_file::load(tmp("empty.bin"), data));
    EXPECT_TRUE(data.empty());

    // a failed open changes nothing
    data = {9};
    // Any recognisable non-null address serves here: a failed open must leave both the pointer and
    // the size as they were.
    block = &data;
    size = 7;
    EXPECT_EQ(core_file::load(tmp("missing"), data), generic(std::errc::no_such_file_or_directory));
    EXPECT_EQ(core_file::load(tmp("missing"), &block, size), generic(std::errc::no_such_file_or_directory));
    EXPECT_EQ(data, std::vector<std::uint8_t>{9});
    EXPECT_EQ(block, &data);
    EXPECT_EQ(size, 7u);

    EXPECT_EQ(core_file::load(m_tmp.str(), data), generic(std::errc::is_a_directory));
}

TEST_F(CoreFileDisk, LoadReportsFewerBytesThanTheLength)
{
    // sysfs gives its files a length of a page and delivers far less
    char const *const path = "/sys/devices/system/cpu/online";
    std::unique_ptr<osd::directory::entry> const entry = osd_stat(path);
    std::string const content = zelk::test::read_file(path);
    if (!entry || entry->size <= content.size())
        GTEST_SKIP() << path << " does not report more than it holds here";

    // Once the file is open, a short read clears the outputs: the vector is emptied and the block
    // pointer becomes null. That differs from a failed open, which changes nothing.
    std::vector<std::uint8_t> data{1};
    EXPECT_EQ(core_file::load(path, data), generic(std::errc::io_error));
    EXPECT_TRUE(data.empty());
    void *block = &data;
    std::uint32_t size = 0;
    EXPECT_EQ(core_file::load(path, &block, size), generic(std::errc::io_error));
    EXPECT_EQ(block, nullptr);
}

TEST_F(CoreFileDisk, LoadIntoABlockRefusesFilesBeyond32Bits)
{
    ZELK_REQUIRE_TOOL("truncate");
    std::string const path = tmp("sparse.bin");
    // 4G is 2^32, one more than the 32-bit size can hold. truncate only sets the length, so the
    // file takes up next to no disk space.
    ASSERT_EQ(run_command("truncate -s 4G " + shell_quote(path)).status, 0);
    void *block = &block;
    // The pointer above holds its own address as a marker; the size check has to come before
    // either output is written.
    std::uint32_t size = 7;
    EXPECT_EQ(core_file::load(path, &block, size), generic(std::errc::file_too_large));
    EXPECT_EQ(block, &block);
    EXPECT_EQ(size, 7u);
}

//------------------------------------------------
// Proxies
//------------------------------------------------

TEST_F(CoreFileStream, ProxySharesTheTargetsStateAndLeavesItOpen)
{
    std::string const path = tmp("target.txt");
    core_file::ptr target = open_disk(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(target);
    core_file::ptr proxy;
    ASSERT_FALSE(core_file::open_proxy(*target, proxy));

    // The first text takes 3 bytes of mark, 3 letters and CR LF, so 8; the second takes 5. The
    // target's position of 13 shows that the proxy has none of its own.
    EXPECT_EQ(proxy->puts("one\n"), 8);
    EXPECT_EQ(proxy->printf("%s\n", "two"), 5);
    EXPECT_EQ(tell(*target), 13u);
    EXPECT_EQ(length(*proxy), 13u);
    ASSERT_FALSE(proxy->seek(0, SEEK_SET));

    char line[16];
    ASSERT_EQ(proxy->gets(line, sizeof(line)), line);
    EXPECT_STREQ(line, "one\r");
    // the target's putback ring is the one the proxy uses
    EXPECT_EQ(target->getc(), 't');
    target->ungetc('T');
    EXPECT_FALSE(proxy->eof());
    EXPECT_EQ(proxy->getc(), 'T');
    EXPECT_EQ(proxy->getc(), 'w');
    // Offsets 8 to 10 hold "two", so cutting at 11 removes the last CR LF. The position is 10,
    // after the w, which leaves the o for the target to read.
    EXPECT_FALSE(proxy->truncate(11));
    EXPECT_EQ(length(*target), 11u);
    EXPECT_FALSE(proxy->flush());
    EXPECT_FALSE(proxy->finalize());

    // Neither finalize() through the proxy nor destroying it may close the target, which goes on
    // reading from the shared position.
    proxy.reset();
    EXPECT_EQ(read_text(*target), "o");
    EXPECT_TRUE(target->eof());
}

} // namespace
