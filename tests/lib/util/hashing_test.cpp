/*
 * Checks the digest creators for SHA-1, CRC-32, CRC-16 and the 16-bit sum, and the text conversion
 * of the digest values, MD5 included. Random data is written to a temporary file, a command-line
 * tool or Python computes the expected text, and the same bytes go through a creator whole, byte
 * by byte or in random pieces. A creator takes appends and gives its digest from finish(); reset()
 * must come before it is used for a new message. The SHA-1 cases run once for each code path, and
 * the processor-specific path is skipped where it is not available.
 */
#include "lib/util/hashing.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using util::sha1_creator;

// A fixed seed gives the same bytes in each run, so a reported size and seed are enough to repeat
// a failure.
std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> data(size);
    for (auto &byte : data)
        byte = std::uint8_t(engine());
    return data;
}

std::string as_text(std::vector<std::uint8_t> const &data)
{
    // Built from a range and not from a C string, so zero bytes within the data reach the file.
    return std::string(data.begin(), data.end());
}

// First whitespace-separated word of a tool's output.
std::string first_word(std::string const &text)
{
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

// Checks the exit status as well as taking the digest, so a tool that failed is reported with its
// command and not just as a digest mismatch.
std::string tool_output(std::string const &command)
{
    auto const result = zelk::test::run_command(command);
    EXPECT_EQ(result.status, 0) << command;
    return first_word(result.out);
}

// With -c, the argument after the program text becomes sys.argv[1], which is where the programs
// below look for the file. Both are quoted for the shell.
std::string python(std::string const &program, std::string const &file)
{
    return tool_output(zelk::test::shell_quote(ZELK_PYTHON3) + " -c " + zelk::test::shell_quote(program) + " " +
                       zelk::test::shell_quote(file));
}

// Takes the creator by value, so the caller's object is not changed, and resets it before use. The
// digest type follows from finish(), which lets one helper serve each of the creators.
template <typename Creator> auto digest_whole(Creator creator, std::vector<std::uint8_t> const &data)
{
    creator.reset();
    creator.append(data.data(), std::uint32_t(data.size()));
    return creator.finish();
}

template <typename Creator> auto digest_bytewise(Creator creator, std::vector<std::uint8_t> const &data)
{
    creator.reset();
    // One byte per call makes a block creator buffer partial input at each possible fill level,
    // which a single large append does not.
    for (std::uint8_t byte : data)
        creator.append(&byte, 1);
    return creator.finish();
}

// Pieces of random sizes, empty ones included, biased towards sizes around a block.
template <typename Creator>
auto digest_split(Creator creator, std::vector<std::uint8_t> const &data, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    // Sizes from 0 to 150 cover empty appends, pieces inside one 64-byte block and pieces that
    // span two block boundaries.
    std::uniform_int_distribution<std::size_t> piece(0, 150);
    creator.reset();
    std::size_t pos = 0;
    while (pos < data.size())
    {
        // The last piece is cut to what remains. A size of 0 leaves pos where it is and the loop
        // draws again; empty data skips the loop, so finish() is then called with no append at
        // all.
        std::size_t const n = std::min(piece(engine), data.size() - pos);
        creator.append(data.data() + pos, std::uint32_t(n));
        pos += n;
    }
    return creator.finish();
}

//-------------------------------------------------
//  SHA-1
//-------------------------------------------------

class Sha1Path : public ::testing::TestWithParam<sha1_creator::path>
{
protected:
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies need no
    // processor check of their own.
    void SetUp() override
    {
        if (GetParam() == sha1_creator::path::sha_ni && !sha1_creator::sha_ni_available())
            GTEST_SKIP() << "this processor has no SHA extensions";
        // Without this, a constructor that quietly fell back to the portable code would have that
        // code tested twice and the other path not at all.
        ASSERT_EQ(sha1_creator(GetParam()).which_path(), GetParam());
    }

    sha1_creator creator() const { return sha1_creator(GetParam()); }
};

// GoogleTest accepts only letters, digits and underscores in parameter names, and these become the
// last part of the test name, as in Hashing/Sha1Path.StandardVectors/Portable.
std::string path_name(::testing::TestParamInfo<sha1_creator::path> const &info)
{
    return info.param == sha1_creator::path::sha_ni ? "ShaNi" : "Portable";
}

INSTANTIATE_TEST_SUITE_P(Hashing, Sha1Path, ::testing::Values(sha1_creator::path::portable, sha1_creator::path::sha_ni),
                         path_name);

TEST_P(Sha1Path, MatchesSha1sumFedWholeBytewiseAndInRandomSplits)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    zelk::test::temp_folder folder;
    // Around the padding boundaries (55/56 bytes fit one padded block, 56..63 need two) and a
    // large input.
    std::size_t const sizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1u << 20};
    // Padding adds one byte and an 8-byte length: 55 + 9 = 64 fills a block exactly, while 56 + 9
    // = 65 spills into a second. 119 and 120 are the same pair after one full block.
    for (std::size_t const size : sizes)
    {
        auto const data = random_bytes(size, std::uint32_t(size) + 1);
        std::string const file = folder / ("data" + std::to_string(size));
        zelk::test::write_file(file, as_text(data));
        std::string const expected = tool_output("sha1sum " + zelk::test::shell_quote(file));
        // Stops here if the tool gave something other than a 40-digit digest, so that the
        // comparisons below do not fail for a reason outside the hash code.
        ASSERT_EQ(expected.size(), 40u);

        EXPECT_EQ(digest_whole(creator(), data).as_string(), expected) << size << " bytes whole";
        EXPECT_EQ(digest_bytewise(creator(), data).as_string(), expected) << size << " bytes one by one";
        for (std::uint32_t seed = 1; seed <= 3; ++seed)
            EXPECT_EQ(digest_split(creator(), data, seed).as_string(), expected) << size << " bytes split " << seed;
    }
}

TEST_P(Sha1Path, StandardVectors)
{
    struct row
    {
        std::string input;
        char const *digest;
    };
    // Fixed digests that need no outside tool. The lengths matter too: 56 bytes force a second
    // padding block, and 1,000,000 bytes are exactly 15625 blocks, so the padding gets a block of
    // its own.
    row const rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (row const &r : rows)
    {
        std::vector<std::uint8_t> const data(r.input.begin(), r.input.end());
        EXPECT_EQ(digest_whole(creator(), data).as_string(), r.digest) << r.input.size() << " bytes";
        EXPECT_EQ(digest_split(creator(), data, 7).as_string(), r.digest) << r.input.size() << " bytes split";
    }
}

TEST_P(Sha1Path, ResetStartsAFreshDigestAfterFinish)
{
    sha1_creator c = creator();
    c.append("abc", 3);
    // The result is dropped on purpose: finishing alters the running state, and the following
    // reset has to bring back the starting state for the same input to give the same digest.
    c.finish();
    c.reset();
    c.append("abc", 3);
    EXPECT_EQ(c.finish().as_string(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // Nothing fed, and empty appends (even without a buffer), is the digest of empty input.
    c.reset();
    c.append(nullptr, 0);
    EXPECT_EQ(c.finish().as_string(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Hashing, Sha1PathsAgreeOnEveryLengthUpToFourBlocks)
{
    if (!sha1_creator::sha_ni_available())
        GTEST_SKIP() << "this processor has no SHA extensions";
    // 257 bytes, so the loop below covers lengths 0 to 257: each possible fill of the last block,
    // with up to four full blocks before it.
    auto const data = random_bytes(4 * 64 + 1, 99);
    for (std::size_t size = 0; size <= data.size(); ++size)
    {
        std::vector<std::uint8_t> const part(data.begin(), data.begin() + size);
        // Compares the two implementations with each other, so this test needs no tool; their
        // agreement with known digests is tested above.
        EXPECT_EQ(digest_whole(sha1_creator(sha1_creator::path::sha_ni), part),
                  digest_whole(sha1_creator(sha1_creator::path::portable), part))
            << size << " bytes";
    }
}

TEST(Hashing, Sha1DefaultPathFollowsTheProcessorFlags)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    bool flags_seen = false, has_sha = false, has_ssse3 = false, has_sse41 = false;
    // Stops at the first flags line, which describes one logical processor. If the file cannot be
    // opened, getline fails at once and the test is skipped further down.
    while (!flags_seen && std::getline(cpuinfo, line))
    {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("flags", 0) != 0)
            continue;
        flags_seen = true;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        // Whole words are compared, because a substring search for a flag could also match inside
        // a longer flag name.
        while (words >> word)
        {
            has_sha |= word == "sha_ni";
            has_ssse3 |= word == "ssse3";
            has_sse41 |= word == "sse4_1";
        }
    }
    if (!flags_seen)
        GTEST_SKIP() << "/proc/cpuinfo lists no processor flags";
    // The fast path counts as available only when the three flags are present together; the SHA
    // flag alone is not enough.
    bool const expected = has_sha && has_ssse3 && has_sse41;
    EXPECT_EQ(sha1_creator::sha_ni_available(), expected);
    EXPECT_EQ(sha1_creator().which_path(), expected ? sha1_creator::path::sha_ni : sha1_creator::path::portable);
}

//-------------------------------------------------
//  CRC-32, CRC-16, sum
//-------------------------------------------------

TEST(Hashing, Crc32MatchesCrc32ToolAndPythonZlib)
{
    ZELK_REQUIRE_TOOL("crc32");
    zelk::test::temp_folder folder;
    // The explicit std::size_t values give the list a single element type, which the range loop
    // needs to deduce it.
    for (std::size_t const size :
         {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4096 + 17), std::size_t(1) << 20})
    {
        auto const data = random_bytes(size, std::uint32_t(size) * 3 + 5);
        std::string const file = folder / ("data" + std::to_string(size));
        zelk::test::write_file(file, as_text(data));

        std::string const expected = tool_output("crc32 " + zelk::test::shell_quote(file));
        // A second, independent reference that must agree with the tool before either is used.
        // %08x pads to eight digits, so a CRC with leading zeros still matches as text.
        EXPECT_EQ(python("import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))", file),
                  expected);
        EXPECT_EQ(digest_whole(util::crc32_creator(), data).as_string(), expected) << size;
        EXPECT_EQ(digest_bytewise(util::crc32_creator(), data).as_string(), expected) << size;
        EXPECT_EQ(digest_split(util::crc32_creator(), data, 11).as_string(), expected) << size;
    }
}

TEST(Hashing, Crc32ContinuesAcrossAppendsAndEmptyAppends)
{
    // A new creator is ready for use without a reset, unlike one that has already been fed.
    util::crc32_creator whole;
    whole.append("abc", 3);
    EXPECT_EQ(whole.finish(), 0x352441c2u);

    // An empty append without a buffer must not restart the CRC, as zlib alone would.
    util::crc32_creator pieces;
    pieces.append("a", 1);
    pieces.append(nullptr, 0);
    pieces.append("bc", 2);
    EXPECT_EQ(pieces.finish(), whole.finish());

    pieces.reset();
    // After a reset with nothing appended the CRC is 0, the value for empty input, which shows
    // that the earlier bytes are gone.
    EXPECT_EQ(pieces.finish(), 0u);
}

TEST(Hashing, Crc16MatchesPythonCrcHqx)
{
    EXPECT_EQ(util::crc16_creator::s_table[0], 0x0000);
    // Entry 1 is the polynomial 0x1021 itself. Entry 2 is that value shifted left once, 0x2042,
    // since no bit has yet left the top.
    EXPECT_EQ(util::crc16_creator::s_table[1], 0x1021);
    EXPECT_EQ(util::crc16_creator::s_table[2], 0x2042);

    util::crc16_creator check;
    check.append("123456789", 9);
    EXPECT_EQ(check.finish(), 0x29b1);

    util::crc16_creator empty;
    // With nothing appended the start value 0xffff comes back, whereas the CRC-32 of empty input
    // is 0.
    EXPECT_EQ(empty.finish(), 0xffff);

    zelk::test::temp_folder folder;
    for (std::size_t const size : {std::size_t(1), std::size_t(2), std::size_t(255), std::size_t(65537)})
    {
        auto const data = random_bytes(size, std::uint32_t(size) + 40);
        std::string const file = folder / ("data" + std::to_string(size));
        zelk::test::write_file(file, as_text(data));
        // crc_hqx uses the same polynomial but takes its start value as an argument, so 0xFFFF has
        // to be passed to match the creator.
        std::string const expected = python(
            "import sys, binascii; print('%04x' % binascii.crc_hqx(open(sys.argv[1], 'rb').read(), 0xFFFF))", file);
        EXPECT_EQ(digest_whole(util::crc16_creator(), data).as_string(), expected) << size;
        EXPECT_EQ(digest_split(util::crc16_creator(), data, 3).as_string(), expected) << size;
    }
}

TEST(Hashing, Sum16AddsBytesModulo65536)
{
    util::sum16_creator sum;
    EXPECT_EQ(sum.finish(), 0);
    sum.append("abc", 3);
    // 0x61 + 0x62 + 0x63 = 0x126. It also shows that calling finish() before the append left the
    // sum untouched.
    EXPECT_EQ(sum.finish(), 0x0126);

    // 258 * 255 = 65790, and 65790 - 65536 = 254 = 0x00fe, so the sum wraps once.
    std::vector<std::uint8_t> const ones(258, 0xff);
    EXPECT_EQ(digest_whole(util::sum16_creator(), ones), 0x00fe);
    EXPECT_EQ(digest_bytewise(util::sum16_creator(), ones), 0x00fe);
}

//-------------------------------------------------
//  Digest values
//-------------------------------------------------

TEST(Hashing, Md5ValueRoundTripsMd5sumOutput)
{
    ZELK_REQUIRE_TOOL("md5sum");
    zelk::test::temp_folder folder;
    std::string const file = folder / "data";
    zelk::test::write_file(file, as_text(random_bytes(1000, 5)));
    std::string const text = tool_output("md5sum " + zelk::test::shell_quote(file));
    ASSERT_EQ(text.size(), 32u);

    util::md5_t md5;
    ASSERT_TRUE(md5.from_string(text));
    EXPECT_EQ(md5.as_string(), text);
    EXPECT_NE(md5, util::md5_t::null);

    std::string upper = text;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    util::md5_t again;
    // Parsing takes the first 32 digits in either case and ignores the text after them.
    ASSERT_TRUE(again.from_string(upper + "trailing text"));
    EXPECT_EQ(again, md5);
}

TEST(Hashing, FromStringKeepsWhatWasReadBeforeAFault)
{
    struct row
    {
        char const *text;
        bool ok;
        std::uint32_t value;
    };
    // Length is checked before digits: "1234abc" is too short and gives 0, while "1234abc-" has
    // eight characters, so its seven good digits are read and kept as 0x1234abc.
    row const crc32_rows[] = {
        {"1234abcd", true, 0x1234abcd},   {"1234abc", false, 0}, // too short
        {"1234ABCDzz", true, 0x1234abcd},                        // upper case; what follows the digits is ignored
        {"12x4abcd", false, 0x12},                               // digits before the bad one, shifted in from the right
        {"1234abc-", false, 0x1234abc},   {"", false, 0},
    };
    for (row const &r : crc32_rows)
    {
        // Starts from all ones, so the expected values show that a failed parse overwrites the old
        // number and does not leave it in place.
        util::crc32_t crc(0xffffffff);
        EXPECT_EQ(crc.from_string(r.text), r.ok) << r.text;
        EXPECT_EQ(crc, r.value) << r.text;
    }

    row const crc16_rows[] = {{"12aB", true, 0x12ab}, {"12a", false, 0}, {"1g34", false, 0x1}, {"ffff0", true, 0xffff}};
    for (row const &r : crc16_rows)
    {
        util::crc16_t crc(0x5555);
        EXPECT_EQ(crc.from_string(r.text), r.ok) << r.text;
        EXPECT_EQ(crc, r.value) << r.text;
        // The sum has the same four-digit text form as the CRC-16, so the same rows and expected
        // values serve for both.
        util::sum16_t sum(0x5555);
        EXPECT_EQ(sum.from_string(r.text), r.ok) << r.text;
        EXPECT_EQ(sum, r.value) << r.text;
    }

    std::string const good = "0123456789abcdef0123456789ABCDEF01234567";
    util::sha1_t sha1;
    ASSERT_TRUE(sha1.from_string(good));
    EXPECT_EQ(sha1.as_string(), "0123456789abcdef0123456789abcdef01234567");

    EXPECT_FALSE(sha1.from_string(good.substr(0, 39)));
    // Text that is too short clears the value completely, although 39 good digits were given and a
    // good digest was stored before.
    EXPECT_EQ(sha1, util::sha1_t::null);

    // A bad second digit of the third pair: two bytes completed, the rest zero.
    ASSERT_TRUE(sha1.from_string(good));
    EXPECT_FALSE(sha1.from_string("01234z" + good.substr(6)));
    // The pairs are 01, 23 and 4z. The lone 4 is dropped because bytes are stored in full pairs,
    // unlike the CRC types, which keep an odd digit.
    EXPECT_EQ(sha1.as_string(), "0123" + std::string(36, '0'));

    util::md5_t md5;
    EXPECT_FALSE(md5.from_string("0123456789abcdef0123456789abcde"));
    EXPECT_EQ(md5, util::md5_t::null);
    // Three characters and 29 zeros make 32, so the length check passes and the fault is the
    // underscore in the second pair; the first byte, ab, stays.
    EXPECT_FALSE(md5.from_string("ab_" + std::string(29, '0')));
    EXPECT_EQ(md5.as_string(), "ab" + std::string(30, '0'));
}

TEST(Hashing, AsStringIsZeroPaddedLowerCase)
{
    // The width follows the type and not the value: eight digits for 32 bits, four for 16 bits,
    // and two per byte for the 20-byte SHA-1 and 16-byte MD5 values.
    EXPECT_EQ(util::crc32_t(0xbeef).as_string(), "0000beef");
    EXPECT_EQ(util::crc32_t(0xABCDEF01).as_string(), "abcdef01");
    EXPECT_EQ(util::crc16_t(0xab).as_string(), "00ab");
    EXPECT_EQ(util::sum16_t(0xF00D).as_string(), "f00d");
    EXPECT_EQ(util::crc32_t::null.as_string(), "00000000");
    EXPECT_EQ(util::sha1_t::null.as_string(), std::string(40, '0'));
    EXPECT_EQ(util::md5_t::null.as_string(), std::string(32, '0'));
}

} // namespace
