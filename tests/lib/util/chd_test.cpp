// The disk-image container: creating uncompressed files, the header checks of open, parents
// and the metadata copy of difference files.
#include "chd.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{

using zelk::test::read_file;
using zelk::test::write_file;

constexpr chd_file::chd_codec_type NONE[4] = {0, 0, 0, 0};
constexpr std::uint32_t GDDD = 0x47444444;

class ChdFile : public zelk::test::TempDirTest
{
protected:
    // An uncompressed image with one metadata entry and the given overall digest.
    std::string make_image(std::string const &name, util::sha1_t const &digest)
    {
        std::string const path = tmp(name);
        chd_file chd;
        EXPECT_FALSE(chd.create(path, 0x4000, 0x1000, 0x200, NONE));
        char const geometry[] = "CYLS:32,HEADS:1,SECS:1,BPS:512";
        EXPECT_FALSE(chd.write_metadata(GDDD, 0, geometry, sizeof(geometry), 1));
        chd.close();
        std::string bytes = read_file(path);
        std::memcpy(&bytes[84], digest.m_raw, 20);
        write_file(path, bytes);
        return path;
    }

    static util::sha1_t digest(std::uint8_t fill)
    {
        util::sha1_t result;
        std::memset(result.m_raw, fill, sizeof(result.m_raw));
        return result;
    }

    // A copy of an image with one byte changed.
    std::string patched(std::string const &path, std::size_t offset, char value)
    {
        std::string bytes = read_file(path);
        bytes[offset] = value;
        std::string const out = path + "." + std::to_string(offset) + "." + std::to_string(int(value));
        write_file(out, bytes);
        return out;
    }
};

TEST_F(ChdFile, CreateWritesTheHeaderAndAZeroMap)
{
    std::string const path = tmp("a.chd");
    chd_file chd;
    ASSERT_FALSE(chd.create(path, 0x2800, 0x1000, 0x200, NONE));
    EXPECT_TRUE(chd.opened());
    EXPECT_EQ(chd.hunk_count(), 3u);
    EXPECT_EQ(chd.unit_size(), 0x200u);
    EXPECT_FALSE(chd.compressed());
    chd.close();
    std::string const bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 124u + 3 * 4);
    EXPECT_EQ(bytes.substr(0, 8), "ZComprHD");
    EXPECT_EQ(bytes.substr(8, 8), std::string("\0\0\0\x7c\0\0\0\x05", 8));
    EXPECT_EQ(bytes.substr(40, 8), std::string("\0\0\0\0\0\0\0\x7c", 8)); // map right after the header
    EXPECT_EQ(bytes.substr(124), std::string(12, '\0'));

    EXPECT_FALSE(chd.open(path));
    EXPECT_EQ(chd.logical_size(), 0x2800u);
    EXPECT_EQ(chd.hunk_size(), 0x1000u);
    EXPECT_EQ(chd.open(path), make_error_condition(chd_error::file_already_open));
}

TEST_F(ChdFile, RefusedCreatesLeaveNoFile)
{
    chd_file chd;
    constexpr chd_file::chd_codec_type UNKNOWN[4] = {0x61626364, 0, 0, 0};
    constexpr chd_file::chd_codec_type GAP[4] = {0x7a6c6962, 0, 0x6c7a6d61, 0};
    struct
    {
        std::uint32_t hunk, unit;
        chd_file::chd_codec_type const (&codecs)[4];
        std::error_condition err;
    } const cases[] = {
            {4096, 3000, NONE, std::errc::invalid_argument},
            {4096, 0, NONE, std::errc::invalid_argument},
            {0, 512, NONE, std::errc::invalid_argument},
            {0x1000000, 512, NONE, std::errc::invalid_argument}, // no 24-bit map length holds it
            {4096, 512, UNKNOWN, chd_error::unknown_compression_type},
            {4096, 512, GAP, std::errc::invalid_argument}, // an empty slot before a filled one
    };
    for (auto const &c : cases)
    {
        std::string const path = tmp("refused.chd");
        EXPECT_EQ(chd.create(path, 0x1000, c.hunk, c.unit, c.codecs), c.err);
        EXPECT_FALSE(chd.opened());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(ChdFile, OpenChecksTheHeader)
{
    std::string const good = make_image("good.chd", digest(0x11));
    std::string const bytes = read_file(good);
    write_file(tmp("short.chd"), bytes.substr(0, 100));
    struct
    {
        std::string path;
        bool writeable;
        std::error_condition err;
    } const cases[] = {
            {good, true, {}},
            {tmp("short.chd"), false, std::errc::io_error},
            {patched(good, 0, 'M'), false, chd_error::invalid_file},
            {patched(good, 11, 123), false, chd_error::invalid_file},
            {patched(good, 15, 6), false, chd_error::unsupported_version},
            {patched(good, 15, 4), false, chd_error::invalid_file}, // a version 4 header is 108 bytes
            {patched(good, 58, 0), false, chd_error::invalid_file}, // hunk size 0
            {patched(good, 19, 1), true, chd_error::file_not_writeable},
            {patched(good, 19, 1), false, chd_error::unknown_compression_type},
            {tmp("none.chd"), false, std::errc::no_such_file_or_directory},
    };
    for (auto const &c : cases)
    {
        chd_file chd;
        EXPECT_EQ(chd.open(c.path, c.writeable), c.err) << c.path;
        EXPECT_EQ(chd.opened(), !c.err);
    }
    EXPECT_EQ(chd_category().message(16), "Mismatched DIFF and CHD or unsupported CHD version");
    EXPECT_EQ(chd_category().message(25), "Unknown error");
    EXPECT_EQ(make_error_condition(chd_error::invalid_file).message(), "Invalid file");
}

// A hostile hunk size is refused before anything is sized by it.
TEST_F(ChdFile, AHugeHunkSizeAllocatesNothing)
{
    std::string bytes = read_file(make_image("good.chd", digest(0x11)));
    bytes[56] = char(0xff);
    bytes[57] = char(0xff);
    bytes[58] = char(0xff);
    bytes[59] = char(0xf0);
    write_file(tmp("huge.chd"), bytes);
    struct mallinfo2 const before = mallinfo2();
    chd_file chd;
    EXPECT_EQ(chd.open(tmp("huge.chd"), false), make_error_condition(chd_error::invalid_file));
    struct mallinfo2 const after = mallinfo2();
    EXPECT_LT((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd), std::size_t(1) << 20);
    EXPECT_EQ(chd.hunk_size(), 0u); // a failed open leaves the object closed
}

TEST_F(ChdFile, ADifferenceFileNamesItsParent)
{
    chd_file parent, other;
    ASSERT_FALSE(parent.open(make_image("parent.chd", digest(0x22))));
    ASSERT_FALSE(other.open(make_image("other.chd", digest(0x33))));
    EXPECT_TRUE(parent.sha1() == digest(0x22));

    std::string const path = tmp("child.dif");
    chd_file child;
    ASSERT_FALSE(child.create(path, parent.logical_size(), parent.hunk_size(), NONE, parent));
    ASSERT_FALSE(child.clone_all_metadata(parent));
    EXPECT_TRUE(child.parent_sha1() == digest(0x22));
    child.close();
    EXPECT_EQ(read_file(path).substr(104, 20), std::string(20, '\x22'));

    EXPECT_EQ(child.open(path, true, &other), make_error_condition(chd_error::invalid_parent));
    EXPECT_FALSE(child.open(path, false, nullptr));
    EXPECT_TRUE(child.parent_missing());
    child.close();
    ASSERT_FALSE(child.open(path, true, &parent));
    EXPECT_FALSE(child.parent_missing());

    std::vector<std::uint8_t> data;
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    ASSERT_FALSE(child.read_metadata(GDDD, 0, data, tag, flags));
    EXPECT_EQ(std::string(data.begin(), data.end() - 1), "CYLS:32,HEADS:1,SECS:1,BPS:512");
    EXPECT_EQ(flags, 1);
    // Cloning again appends every entry a second time.
    ASSERT_FALSE(child.clone_all_metadata(parent));
    EXPECT_FALSE(child.read_metadata(GDDD, 1, data, tag, flags));
    EXPECT_EQ(child.read_metadata(GDDD, 2, data, tag, flags), make_error_condition(chd_error::cant_find_metadata));

    // A file without a parent refuses one.
    chd_file plain;
    EXPECT_EQ(plain.open(tmp("other.chd"), false, &parent), std::errc::invalid_argument);
}

TEST_F(ChdFile, DigestsOfAClosedFileAreZero)
{
    chd_file chd;
    EXPECT_TRUE(chd.sha1() == util::sha1_t::null);
    EXPECT_TRUE(chd.raw_sha1() == util::sha1_t::null);
    EXPECT_TRUE(chd.parent_sha1() == util::sha1_t::null);
}

} // namespace
