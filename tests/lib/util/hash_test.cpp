/*
 * Checks how util::hash_collection parses, prints, compares, copies and computes a set of CRC and
 * SHA-1 hashes together with their flags. Many cases build a collection from an internal string
 * through parsed() and judge the result by internal_string(), which shows hashes and flags at
 * once. Expected digests come from the crc32 and sha1sum tools run on a temporary copy of the
 * data, or from a second collection that hashes the same bytes in memory. The stream cases feed
 * compute() from probe_stream, whose call log shows which ranges were asked for and how much came
 * back.
 */
#include "lib/util/hash.h"

#include "lib/util/ioprocs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using util::hash_collection;

// Forty lower-case digits, the form in which SHA-1 values print, so parsed and printed text can be
// compared without folding case.
std::string const sha1_digits = "0123456789abcdef0123456789abcdef01234567";

// First word of a command's output.
std::string first_word(std::string const &command)
{
    // Both crc32 and sha1sum print the digest before the file name, so the first word is the
    // digest alone.
    std::istringstream in(zelk::test::run_command(command).out);
    std::string word;
    in >> word;
    return word;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function returning void. After a failed
// parse the caller still gets the collection, and the offending text is in the failure message.
hash_collection parsed(std::string const &text)
{
    hash_collection hashes;
    EXPECT_TRUE(hashes.from_internal_string(text)) << text;
    return hashes;
}

TEST(HashCollection, InternalFormParsesAndPrintsBack)
{
    // Already in printed form: upper-case type letters, lower-case digits, R before S, flags last.
    // That is why the same string can be expected back below.
    std::string const text = "R1234abcdS" + sha1_digits + "^";
    hash_collection hashes;
    ASSERT_TRUE(hashes.from_internal_string(text));
    EXPECT_EQ(hashes.hash_types(), "RS");
    EXPECT_TRUE(hashes.flag('^'));
    EXPECT_FALSE(hashes.flag('!'));
    std::uint32_t crc = 0;
    EXPECT_TRUE(hashes.crc(crc));
    EXPECT_EQ(crc, 0x1234abcdu);
    util::sha1_t sha1;
    EXPECT_TRUE(hashes.sha1(sha1));
    EXPECT_EQ(sha1.as_string(), sha1_digits);
    EXPECT_EQ(hashes.internal_string(), text);

    // Hashes print in a fixed order, flags as read.
    EXPECT_EQ(parsed("!^S" + sha1_digits + "r0000BEEF").internal_string(), "R0000beefS" + sha1_digits + "!^");
}

TEST(HashCollection, FromInternalStringTable)
{
    // The types, flags and crc columns describe what is left after the call, for failing rows too,
    // because the parser keeps what it has read up to and after a fault.
    struct row
    {
        std::string text;
        bool ok;
        char const *types; // hash types marked present afterwards
        char const *flags;
        std::uint32_t crc; // when R is present
    };
    // Digits shift in from the right, so a hash cut short holds a small number: "R12S..." leaves
    // 0x12, and "R1234 abcd" leaves 0x1234. Seven digits running to the end of the text are the
    // exception and leave 0.
    row const rows[] = {
        {"", true, "", "", 0},
        {"r1234ABCD", true, "R", "", 0x1234abcd},
        {"R1234abc", false, "R", "", 0},                            // seven digits: present, value 0
        {"R1234abcd5", false, "R", "", 0x1234abcd},                 // a digit too many
        {"12", false, "", "", 0},                                   // digits outside a hash
        {"X", false, "", "", 0},                                    // a reserved letter with no meaning
        {"R1234 abcd", false, "R", "", 0x1234},                     // a hash cut short by a blank
        {"R1234abcd S" + sha1_digits, true, "RS", " ", 0x1234abcd}, // a blank between hashes is a flag
        {"!", true, "", "!", 0},
        {"R1234abcd!^", true, "R", "!^", 0x1234abcd},
        {"s" + sha1_digits.substr(0, 39), false, "S", "", 0},
        // A fault is not undone by a good hash after it.
        {"XR1234abcd", false, "R", "", 0x1234abcd},
        {"R12S" + sha1_digits, false, "RS", "", 0x12},
        {"12R1234abcd", false, "R", "", 0x1234abcd},
    };
    for (row const &r : rows)
    {
        hash_collection hashes;
        hashes.add_flag('#'); // whatever was there before is replaced
        // A leftover of this value would show as an R in rows that expect no types, and as a wrong
        // number in rows that expect a CRC.
        hashes.add_crc(0xffffffff);
        EXPECT_EQ(hashes.from_internal_string(r.text), r.ok) << r.text;
        EXPECT_EQ(hashes.hash_types(), r.types) << r.text;
        // Flags are printed last, so the tail of the printed form is compared. For "R1234abcd!^"
        // the column holds two characters and the last two of the output must be "!^".
        EXPECT_EQ(hashes.internal_string().substr(hashes.internal_string().size() - std::string(r.flags).size()),
                  r.flags)
            << r.text;
        EXPECT_FALSE(hashes.flag('#')) << r.text;
        std::uint32_t crc = 0;
        // crc() returns false when the collection holds no R, so rows without one skip the value
        // check.
        if (hashes.crc(crc))
        {
            EXPECT_EQ(crc, r.crc) << r.text;
        }
    }
}

TEST(HashCollection, MacroAndAttributeForms)
{
    std::string const crc = "1234abcd";
    struct row
    {
        std::string internal;
        std::string macro;
        std::string attribute;
    };
    // The internal form keeps flags in the order read, while the macro form has a fixed order:
    // "^!" prints back as "^!" but gives NO_DUMP before BAD_DUMP.
    row const rows[] = {
        {"R" + crc + "S" + sha1_digits + "^", "CRC(" + crc + ") SHA1(" + sha1_digits + ") BAD_DUMP",
         "crc=\"" + crc + "\" sha1=\"" + sha1_digits + "\" status=\"baddump\""},
        {"R" + crc + "S" + sha1_digits, "CRC(" + crc + ") SHA1(" + sha1_digits + ")",
         "crc=\"" + crc + "\" sha1=\"" + sha1_digits + "\""},
        {"S" + sha1_digits, "SHA1(" + sha1_digits + ")", "sha1=\"" + sha1_digits + "\""},
        {"!", "NO_DUMP", "status=\"nodump\""},
        {"^", "BAD_DUMP", "status=\"baddump\""},
        // Both flags: one status attribute only, so the element stays well-formed.
        {"!^", "NO_DUMP BAD_DUMP", "status=\"nodump\""},
        {"^!", "NO_DUMP BAD_DUMP", "status=\"nodump\""},
        {"R" + crc + "!", "CRC(" + crc + ") NO_DUMP", "crc=\"" + crc + "\" status=\"nodump\""},
        {"", "", ""},
        {"#", "", ""}, // a flag without meaning shows only in the internal form
    };
    for (row const &r : rows)
    {
        hash_collection const hashes = parsed(r.internal);
        EXPECT_EQ(hashes.internal_string(), r.internal);
        EXPECT_EQ(hashes.macro_string(), r.macro) << r.internal;
        EXPECT_EQ(hashes.attribute_string(), r.attribute) << r.internal;
    }
}

TEST(HashCollection, AttributeFormIsWellFormedXmlForEveryFlagMix)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // XML allows a single root element, so the rom elements need this wrapper. Repeating an
    // attribute within one element is a well-formedness error, which is how a second status
    // attribute would be caught.
    std::string document = "<hashes>\n";
    for (char const *text : {"!^", "^!", "R1234abcd!^", "!", "^", ""})
        document += "<rom " + parsed(text).attribute_string() + "/>\n";
    document += "</hashes>\n";
    zelk::test::temp_folder folder;
    zelk::test::write_file(folder / "hashes.xml", document);
    // With --noout the tool prints no copy of the document and reports a parse failure through its
    // exit status.
    auto const result = zelk::test::run_command("xmllint --noout " + zelk::test::shell_quote(folder / "hashes.xml"));
    EXPECT_EQ(result.status, 0) << document;
}

TEST(HashCollection, EqualWhenSharedTypesAgree)
{
    // Differs from sha1_digits in the first digit alone, f in place of 0, so a comparison that
    // skipped the first byte would call them equal.
    std::string const other_sha1 = "f" + sha1_digits.substr(1);
    struct row
    {
        std::string a, b;
        bool equal;
    };
    // Two collections are equal when they share at least one type and every shared type has the
    // same value. A type held by one side does not matter, and two empty collections are unequal
    // because they share nothing.
    row const rows[] = {
        {"R00000000", "S" + std::string(40, '0'), false}, // no shared type, even with zero values
        {"", "", false},
        {"R1234abcd", "", false},
        {"R1234abcd", "R1234abcdS" + sha1_digits, true},
        {"R1234abcd", "R1234abcdS" + other_sha1, true},
        {"R1234abcdS" + sha1_digits, "R1234abcdS" + other_sha1, false},
        {"R1234abcdS" + sha1_digits, "R1234abceS" + sha1_digits, false},
        {"R1234abcdS" + sha1_digits, "R1234abcdS" + sha1_digits + "^", true}, // flags are not compared
        {"S" + sha1_digits, "R1234abcdS" + sha1_digits, true},
    };
    for (row const &r : rows)
    {
        // Both orders are tried because the rows are lopsided: one side often has a type or flag
        // that the other lacks, and the answer must not depend on which side is on the left.
        EXPECT_EQ(parsed(r.a) == parsed(r.b), r.equal) << r.a << " vs " << r.b;
        EXPECT_EQ(parsed(r.b) == parsed(r.a), r.equal) << r.b << " vs " << r.a;
    }
}

TEST(HashCollection, AddRemoveAndCopy)
{
    hash_collection hashes;
    EXPECT_TRUE(hashes.add_from_string('R', "1234abcd"));
    EXPECT_TRUE(hashes.add_from_string('S', sha1_digits));
    EXPECT_FALSE(hashes.add_from_string('X', "1234abcd"));
    EXPECT_FALSE(hashes.add_from_string('r', "1234abcd")); // type letters are exact here
    EXPECT_EQ(hashes.hash_types(), "RS");

    // Unlike the internal-form parser, a failed parse leaves the type absent.
    EXPECT_FALSE(hashes.add_from_string('R', "1234abc"));
    // The failed call also removed the valid R value added above, so a caller cannot count on the
    // old hash surviving a bad replacement.
    EXPECT_EQ(hashes.hash_types(), "S");

    // Adding a flag twice must store it once; the printed form below ends in a single "^".
    hashes.add_flag('^');
    hashes.add_flag('^');
    hash_collection copy;
    copy.copyfrom(hashes);
    EXPECT_EQ(copy.internal_string(), "S" + sha1_digits + "^");
    // Self-assignment has to keep the contents. An assignment that cleared its target before
    // copying would leave nothing to copy.
    copy = copy;
    EXPECT_EQ(copy.internal_string(), "S" + sha1_digits + "^");

    // remove() reports whether something was taken out, so the second call for S returns false, as
    // do a type that is absent and a letter that is no type.
    EXPECT_TRUE(copy.remove('S'));
    EXPECT_FALSE(copy.remove('S'));
    EXPECT_FALSE(copy.remove('R'));
    EXPECT_FALSE(copy.remove('Q'));
    EXPECT_EQ(copy.internal_string(), "^");
    EXPECT_EQ(hashes.hash_types(), "S"); // the copy is independent

    hashes.reset();
    EXPECT_EQ(hashes.internal_string(), "");
}

TEST(HashCollection, ComputeOverMemoryKeepsTypesNotRequested)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    ZELK_REQUIRE_TOOL("crc32");
    std::string const data = "The quick brown fox jumps over the lazy dog";
    zelk::test::temp_folder folder;
    zelk::test::write_file(folder / "data", data);
    std::string const crc = first_word("crc32 " + zelk::test::shell_quote(folder / "data"));
    std::string const sha1 = first_word("sha1sum " + zelk::test::shell_quote(folder / "data"));

    // Starts with a SHA-1 that does not belong to the data and with a flag, so the steps below
    // show which parts compute() replaces and which it leaves.
    hash_collection hashes = parsed("S" + sha1_digits + "!");
    hashes.compute(data.data(), std::uint32_t(data.size()), hash_collection::HASH_TYPES_CRC);
    EXPECT_EQ(hashes.internal_string(), "R" + crc + "S" + sha1_digits + "!");

    // A null type list asks for both CRC and SHA-1, so the stale SHA-1 is now replaced. The flag
    // stays through both calls.
    hashes.compute(data.data(), std::uint32_t(data.size()), nullptr);
    EXPECT_EQ(hashes.internal_string(), "R" + crc + "S" + sha1 + "!");

    hash_collection only_sha1;
    // The unknown letter x is passed over and does not stop the S after it from being computed.
    only_sha1.compute(data.data(), std::uint32_t(data.size()), "xS");
    EXPECT_EQ(only_sha1.internal_string(), "S" + sha1);

    hash_collection none;
    none.compute(data.data(), std::uint32_t(data.size()), "");
    EXPECT_EQ(none.internal_string(), "");

    hash_collection empty;
    // A null buffer is accepted with length 0 and gives the digests of empty input: zero for the
    // CRC and the well-known SHA-1 value.
    empty.compute(nullptr, 0, hash_collection::HASH_TYPES_ALL);
    EXPECT_EQ(empty.internal_string(), "R00000000Sda39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// A memory stream that records every read_at; it can fail one call or deliver short counts.
class probe_stream : public util::random_read
{
public:
    explicit probe_stream(std::vector<std::uint8_t> data) : m_data(std::move(data)) {}

    // Keeps the size asked for beside the size delivered, so a test can tell a short read from a
    // small request. A failed call is logged with 0 delivered.
    struct call
    {
        std::uint64_t offset;
        std::size_t asked, delivered;
        bool operator==(call const &) const = default;
    };
    std::vector<call> calls;
    // Compared with the number of calls logged so far, which is the index of the running call. The
    // default of -1 matches no index, so nothing fails.
    int fail_call = -1;          // index of the read_at call that fails
    std::size_t short_limit = 0; // when not 0, no call delivers more than this

    // Reads at m_pos and then advances by what was delivered. A failing read_at sets actual to 0,
    // so the position stays put after an error.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = read_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return err;
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        actual = 0;
        if (int(calls.size()) == fail_call)
        {
            calls.push_back({offset, length, 0});
            return std::errc::io_error;
        }
        // An offset at or past the end delivers 0 bytes without an error. The test also keeps the
        // unsigned subtraction from wrapping round to a huge count.
        if (offset < m_data.size())
            actual = std::min<std::uint64_t>(length, m_data.size() - offset);
        if (short_limit)
            actual = std::min(actual, short_limit);
        std::memcpy(buffer, m_data.data() + offset, actual);
        calls.push_back({offset, length, actual});
        return std::error_condition();
    }
    // Refuses, so code under test that relied on seeking would receive an error; compute() has to
    // pass its offsets to read_at.
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        (void)offset;
        (void)whence;
        return std::errc::not_supported;
    }
    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_pos;
        return std::error_condition();
    }
    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = m_data.size();
        return std::error_condition();
    }

private:
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_pos = 0;
};

std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed)
{
    // The output of std::mt19937 for a given seed is fixed by the C++ standard, so a failure can
    // be repeated with the same bytes.
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> data(size);
    for (auto &byte : data)
        byte = std::uint8_t(engine());
    return data;
}

TEST(HashCollection, ComputeOverAStreamReadsInChunksUntilItEnds)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    ZELK_REQUIRE_TOOL("crc32");
    auto const data = random_bytes(5000, 17);
    zelk::test::temp_folder folder;
    zelk::test::write_file(folder / "data", std::string(data.begin(), data.end()));
    std::string const expected = "R" + first_word("crc32 " + zelk::test::shell_quote(folder / "data")) + "S" +
                                 first_word("sha1sum " + zelk::test::shell_quote(folder / "data"));

    probe_stream stream(data);
    hash_collection hashes;
    // A value that no read could produce here, so a compute() that forgot to set the count would
    // be noticed.
    std::uint64_t actual = 12345;
    EXPECT_FALSE(hashes.compute(stream, 0, 10'000, actual, hash_collection::HASH_TYPES_CRC_SHA1));
    EXPECT_EQ(actual, 5000u);
    // The end is recognised by a call that delivers nothing, not by a short one: after 904 bytes
    // at 4096 the reader asks again at 5000 and gets 0. The requests stay at 2048 because the
    // 10000 wanted are not yet reached.
    std::vector<probe_stream::call> const calls = {
        {0, 2048, 2048}, {2048, 2048, 2048}, {4096, 2048, 904}, {5000, 2048, 0}};
    EXPECT_EQ(stream.calls, calls);
    EXPECT_EQ(hashes.internal_string(), expected);

    // A range inside the data reads exactly that range.
    probe_stream part(data);
    hash_collection middle;
    EXPECT_FALSE(middle.compute(part, 100, 2049, actual, nullptr));
    EXPECT_EQ(actual, 2049u);
    // 2049 bytes are one full chunk and one byte. The second request is cut to 1, and since the
    // range is then complete no further call looks for the end.
    std::vector<probe_stream::call> const part_calls = {{100, 2048, 2048}, {2148, 1, 1}};
    EXPECT_EQ(part.calls, part_calls);
    hash_collection direct;
    direct.compute(data.data() + 100, 2049, nullptr);
    EXPECT_EQ(middle.internal_string(), direct.internal_string());

    // Nothing asked, nothing read: the hashes of empty input.
    probe_stream none(data);
    hash_collection empty;
    EXPECT_FALSE(empty.compute(none, 0, 0, actual, hash_collection::HASH_TYPES_CRC));
    EXPECT_EQ(actual, 0u);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(empty.internal_string(), "R00000000");
}

TEST(HashCollection, ComputeOverAStreamCountsShortReads)
{
    auto const data = random_bytes(5000, 18);
    probe_stream stream(data);
    // Each call delivers at most 1000 bytes though more may be asked, so 4500 bytes take four
    // calls of 1000 and one of 500. The next offset must follow the bytes delivered, not the bytes
    // requested.
    stream.short_limit = 1000;
    hash_collection hashes;
    std::uint64_t actual = 0;
    EXPECT_FALSE(hashes.compute(stream, 0, 4500, actual, nullptr));
    EXPECT_EQ(actual, 4500u);
    hash_collection direct;
    direct.compute(data.data(), 4500, nullptr);
    EXPECT_EQ(hashes.internal_string(), direct.internal_string());
    ASSERT_EQ(stream.calls.size(), 5u);
    EXPECT_EQ(stream.calls.back(), (probe_stream::call{4000, 500, 500}));
}

TEST(HashCollection, ComputeOverAStreamLeavesTheCollectionOnAReadError)
{
    auto const data = random_bytes(5000, 19);
    probe_stream stream(data);
    // Index 1 is the second call, so one chunk of 2048 bytes has already been hashed when the
    // error arrives.
    stream.fail_call = 1;
    hash_collection hashes = parsed("R1234abcd^");
    std::uint64_t actual = 0;
    EXPECT_EQ(hashes.compute(stream, 0, 5000, actual, nullptr), std::errc::io_error);
    EXPECT_EQ(actual, 2048u);
    EXPECT_EQ(stream.calls.size(), 2u);
    // Hashes are stored after the last read succeeds: the old CRC is intact, no SHA-1 has appeared
    // and the flag is kept, although actual reports the 2048 bytes read.
    EXPECT_EQ(hashes.internal_string(), "R1234abcd^");
}

} // namespace
