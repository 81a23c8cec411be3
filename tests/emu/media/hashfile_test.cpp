// Hash files: each look-up judged against xmllint's answer to the same XPath queries, the
// order of systems tried, and files found only inside an archive.
#include "emu/hashfile.h"

#include "mediasystems.h"

#include "emu/fileio.h"
#include "lib/util/hash.h"
#include "lib/util/strformat.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

// Builds a collection from the internal text form: R before the CRC digits, S before the SHA-1
// digits. The parse is checked here, so a mistyped value in a case fails the test instead of
// quietly becoming a look-up without hashes.
util::hash_collection hashes(std::string_view crc, std::string_view sha1)
{
    util::hash_collection result;
    EXPECT_TRUE(result.from_internal_string("R" + std::string(crc) + "S" + std::string(sha1)));
    return result;
}

// A SHA-1 has 40 hexadecimal digits, so one repeated character makes a valid value that is easy to
// tell from the others.
std::string const sha_a(40, 'a');
std::string const sha_b(40, 'b');
std::string const sha_c(40, 'c');

// The fixture pairs a temporary folder for hash files with a second, independent reading of them,
// so that expected answers do not rest on the code under test.
class HashFile : public zelk::test::TempDirTest
{
protected:
    // What xmllint makes of the look-up: the text of the full query, else of the CRC-only one;
    // nothing (not even an empty text) when neither selects a node.
    std::optional<std::string> xmllint_answer(std::string const &path, std::string const &crc, std::string const &sha1)
    {
        std::string const full = "/hashfile/hash[@crc32='" + crc + "' and @sha1='" + sha1 + "']/extrainfo";
        std::string const crconly = "/hashfile/hash[@crc32='" + crc + "']/extrainfo";
        for (std::string const &query : {full, crconly})
        {
            // The nodes are counted first because string() gives an empty text both for an empty
            // element and for no match at all. The count separates "found but empty" from "not
            // found".
            auto const count =
                run_command("xmllint --xpath " + shell_quote("count(" + query + ")") + " " + shell_quote(path));
            if (std::atoi(count.out.c_str()) == 0)
                continue;
            // When several nodes match, string() takes the first in document order. That fixes
            // which entry a CRC-only look-up must return.
            auto const text =
                run_command("xmllint --xpath " + shell_quote("string(" + query + ")") + " " + shell_quote(path));
            // The tool ends its output with a newline that is not part of the element's text, so
            // one is removed.
            std::string out = text.out;
            if (!out.empty() && out.back() == '\n')
                out.pop_back();
            return out;
        }
        return std::nullopt;
    }
};

TEST_F(HashFile, LookupsAgreeWithXmllint)
{
    ZELK_REQUIRE_TOOL("xmllint");
    std::string const path = tmp("hsparent.hsi");
    write_file(path, "<?xml version=\"1.0\"?>\n<hashfile>\n"
                     "<hash crc32=\"11111111\" sha1=\"" +
                         sha_a +
                         "\"><extrainfo>one</extrainfo></hash>\n"
                         "<hash crc32=\"22222222\" sha1=\"" +
                         sha_b +
                         "\"><extrainfo>two by crc</extrainfo></hash>\n"
                         "<hash crc32=\"33333333\" sha1=\"" +
                         sha_a +
                         "\"><extrainfo>first</extrainfo></hash>\n"
                         "<hash crc32=\"33333333\" sha1=\"" +
                         sha_c +
                         "\"><extrainfo>second</extrainfo></hash>\n"
                         "<hash crc32=\"44444444\" sha1=\"" +
                         sha_a +
                         "\"><extrainfo/></hash>\n"
                         "<hash crc32=\"abcdef01\" sha1=\"" +
                         sha_a +
                         "\"><info>no extrainfo</info></hash>\n"
                         "<hash crc32=\"ABCDEF02\" sha1=\"" +
                         sha_a +
                         "\"><extrainfo>upper</extrainfo></hash>\n"
                         "</hashfile>\n");
    struct lookup
    {
        char const *crc;
        std::string sha1;
        char const *expected; // null: no result
    };
    // The full match wins over an earlier entry with the same CRC: 33333333 with sha_c gives
    // "second". With sha_b no full match exists, so the CRC alone decides and the first entry
    // answers. An empty extrainfo counts as found, an entry without one does not. The file's
    // ABCDEF02 is missed because the comparison is case-sensitive and the look-up uses lower-case
    // digits.
    lookup const cases[] = {
        {"11111111", sha_a, "one"},   {"22222222", sha_a, "two by crc"}, {"33333333", sha_c, "second"},
        {"33333333", sha_b, "first"}, {"44444444", sha_a, ""},           {"abcdef01", sha_a, nullptr},
        {"abcdef02", sha_a, nullptr}, {"55555555", sha_a, nullptr},
    };
    for (lookup const &c : cases)
    {
        // The marker text shows that a failed look-up leaves the caller's string alone.
        std::string result = "untouched";
        bool const found = hashfile_extrainfo(m_tmp.str().c_str(), driver_hsparent, hashes(c.crc, c.sha1), result);
        std::optional<std::string> const judged = xmllint_answer(path, c.crc, c.sha1);
        EXPECT_EQ(found, judged.has_value()) << c.crc;
        if (judged)
        {
            EXPECT_EQ(result, *judged) << c.crc;
        }
        else
        {
            EXPECT_EQ(result, "untouched") << c.crc;
        }
        // The result is held against the hand-written answer as well, so a wrong query in the
        // helper cannot hide a wrong result.
        EXPECT_EQ(found, c.expected != nullptr) << c.crc;
        if (c.expected)
        {
            EXPECT_EQ(result, c.expected) << c.crc;
        }
    }

    // Without both hashes no query is made.
    util::hash_collection crc_only;
    // This CRC is in the file and would match by itself, so the failure comes from the missing
    // SHA-1.
    crc_only.add_crc(0x11111111);
    std::string result;
    EXPECT_FALSE(hashfile_extrainfo(m_tmp.str().c_str(), driver_hsparent, crc_only, result));
}

TEST_F(HashFile, CompatibleChainBeforeParentAndLoopsEnd)
{
    auto const entry = [](char const *text)
    {
        return "<hashfile><hash crc32=\"11111111\" sha1=\"" + sha_a + "\"><extrainfo>" + text +
               "</extrainfo></hash></hashfile>";
    };
    // Both files hold the same hashes and differ in their text, so the result tells which system's
    // file answered. The clone has no file of its own at this point.
    write_file(tmp("hsparent.hsi"), entry("parent"));
    write_file(tmp("hscompat2.hsi"), entry("compatible of compatible"));
    std::string result;
    util::hash_collection const h = hashes("11111111", sha_a);
    EXPECT_TRUE(hashfile_extrainfo(m_tmp.str().c_str(), driver_hsclone, h, result));
    EXPECT_EQ(result, "compatible of compatible");
    // With the compatible system's file gone, the search has to go on to the parent instead of
    // stopping at the end of the compatible chain.
    std::filesystem::remove(tmp("hscompat2.hsi"));
    EXPECT_TRUE(hashfile_extrainfo(m_tmp.str().c_str(), driver_hsclone, h, result));
    EXPECT_EQ(result, "parent");
    // Malformed or truncated files count as no answer, silently.
    write_file(tmp("hsclone.hsi"), "<hashfile><hash crc32=\"11111111\"");
    EXPECT_TRUE(hashfile_extrainfo(m_tmp.str().c_str(), driver_hsclone, h, result));
    EXPECT_EQ(result, "parent");

    // This system's links lead back round to it and no file on the way answers. The search must
    // end with false and not go round forever.
    EXPECT_FALSE(hashfile_extrainfo(m_tmp.str().c_str(), driver_hsloopa, h, result));
}

TEST_F(HashFile, FileOnlyInsideAnArchiveCountsAsMissing)
{
    ZELK_REQUIRE_TOOL("zip");
    std::filesystem::create_directories(tmp("src"));
    write_file(tmp("src/hsparent.hsi"), "<hashfile><hash crc32=\"11111111\" sha1=\"" + sha_a +
                                            "\"><extrainfo>zipped</extrainfo></hash></hashfile>");
    // Changing into the folder first stores the member as plain hsparent.hsi, with no path in
    // front, which is the name the search asks for.
    ASSERT_EQ(
        run_command("cd " + shell_quote(tmp("src")) + " && zip -q -X " + shell_quote(tmp("hash.zip")) + " hsparent.hsi")
            .status,
        0);
    {
        // The search does find it, as a member.
        emu_file file(tmp("hash"), OPEN_FLAG_READ);
        // False means no error, so the open succeeded. Without this step the failed look-up below
        // could equally come from a badly made archive.
        ASSERT_FALSE(file.open("hsparent.hsi"));
    }
    std::string result;
    EXPECT_FALSE(hashfile_extrainfo(tmp("hash").c_str(), driver_hsparent, hashes("11111111", sha_a), result));
    // The same file loose is found: the archive was the only obstacle.
    EXPECT_TRUE(hashfile_extrainfo(tmp("src").c_str(), driver_hsparent, hashes("11111111", sha_a), result));
    EXPECT_EQ(result, "zipped");
}

} // namespace
