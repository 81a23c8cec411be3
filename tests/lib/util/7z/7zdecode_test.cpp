#include "lib/util/7z/7zarc.h"

#include "tests/support/archivesupport.h"
#include "tests/support/sevenzipwriter.h"
#include "sztestsupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

namespace sz = zelk::test::sevenzip;
using sz::coder;
using sz::folder_archive;
using sz::folder_layout;
using zelk::test::memory_archive;

std::string const copy_id(1, '\x00');
std::string const delta_id(1, '\x03');
std::string const bcj_id(1, '\x04');
std::string const deflate_id("\x04\x01\x08", 3);

std::string raw_deflate(std::string const &data)
{
    return zelk::test::zlib_deflate(data, 9, -MAX_WBITS, 8);
}

std::string text(std::size_t size)
{
    std::string result;
    for (std::size_t i = 0; result.size() < size; ++i)
        result += "line " + std::to_string(i * 7919 % 1000) + " of some text\n";
    result.resize(size);
    return result;
}

folder_layout deflate_folder(std::string const &data, std::uint64_t claimed)
{
    return {{raw_deflate(data)}, "\x01" + coder(deflate_id), {claimed}, std::nullopt, {}};
}

TEST(SevenZipDecode, HugeClaimedFolderCostsOnlyWhatDecodes)
{
    // A terabyte claimed, a few hundred bytes of data: the block grows only with what decodes.
    std::string const data = text(300);
    folder_layout layout = deflate_folder(data, 1ULL << 40);
    layout.members = {std::string()};
    std::string archive_bytes = folder_archive(layout);
    memory_archive archive(archive_bytes);
    ASSERT_EQ(SZ_OK, archive.open());
    EXPECT_EQ(1ULL << 40, SzArEx_GetFileSize(&archive.db, 0));
    std::string out;
    EXPECT_EQ(SZ_ERROR_DATA, archive.extract(0, out));
    EXPECT_LE(archive.main.largest, std::size_t(1) << 20);
    EXPECT_EQ(nullptr, archive.block); // a failed block is not kept
    EXPECT_EQ(0, archive.main.live);
    EXPECT_EQ(0, archive.temp.live);
}

TEST(SevenZipDecode, DecodedSizeMustEqualTheRecordedOne)
{
    std::string const data = text(3000000); // more than the first block, so the block grows
    for (std::uint64_t const claimed : {data.size() - 1, data.size(), data.size() + 1})
    {
        SCOPED_TRACE(claimed);
        folder_layout layout = deflate_folder(data, claimed);
        layout.members = {data.substr(0, claimed)};
        memory_archive archive(folder_archive(layout));
        ASSERT_EQ(SZ_OK, archive.open());
        std::string out;
        SRes const res = archive.extract(0, out);
        if (claimed == data.size())
        {
            EXPECT_EQ(SZ_OK, res);
            EXPECT_EQ(data, out);
        }
        else
        {
            EXPECT_EQ(SZ_ERROR_DATA, res);
        }
    }
}

TEST(SevenZipDecode, UnsupportedChainsAreRefusedBeforeDecoding)
{
    struct chain_case
    {
        char const *what;
        std::string coders;
        unsigned outputs;
        char const *method; // named when the method itself is unknown
        unsigned packs = 1;
    };
    std::string const lzma2 = coder(std::string(1, '\x21'), std::string(1, '\x10'));
    std::string const lzma = coder(std::string("\x03\x01\x01", 3), std::string("\x5d\x00\x00\x01\x00", 5));
    std::vector<chain_case> const cases = {
        {"AES", "\x01" + coder(std::string("\x06\xf1\x07\x01", 4)), 1, "06F10701"},
        {"BCJ over Copy", "\x02" + coder(bcj_id) + coder(copy_id) + std::string("\x00\x01", 2), 2, ""},
        {"Delta over Deflate", "\x02" + coder(delta_id, "\x01") + coder(deflate_id) + std::string("\x00\x01", 2), 2,
         ""},
        {"LZMA over LZMA2", "\x02" + lzma + lzma2 + std::string("\x00\x01", 2), 2, ""},
        {"a filter on the packed data", "\x02" + lzma2 + coder(bcj_id) + std::string("\x00\x01", 2), 2, ""},
        {"five coders",
         "\x05" + coder(delta_id, "\x01") + coder(delta_id, "\x01") + coder(delta_id, "\x01") + coder(bcj_id) + lzma2 +
             std::string("\x00\x01\x01\x02\x02\x03\x03\x04", 8),
         5, ""},
        {"a coder with two inputs",
         "\x02" + std::string("\x11\x04\x02\x01", 4) + std::string("\x11\x21\x01\x02", 4) +
             std::string("\x00\x01\x01\x02", 4),
         3, "", 1},
        {"two packed streams",
         "\x03" + std::string("\x11\x03\x02\x01", 4) + lzma2 + lzma2 + std::string("\x00\x01\x01\x02\x02\x03", 6), 3,
         "", 2},
    };
    for (chain_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        memory_archive archive(folder_archive({std::vector<std::string>(c.packs, "packed data"),
                                               c.coders,
                                               std::vector<std::uint64_t>(c.outputs, 4),
                                               std::nullopt,
                                               {"data"}}));
        ASSERT_EQ(SZ_OK, archive.open());
        std::size_t const reads = archive.in.reads;
        std::string out;
        EXPECT_EQ(SZ_ERROR_UNSUPPORTED, archive.extract(0, out));
        EXPECT_EQ(c.method, archive.db.UnsupportedMethod);
        EXPECT_EQ(reads, archive.in.reads); // nothing of the packed data was read
    }

    // PPMd goes to libarchive, which finds no sound data here: refused, nothing delivered.
    memory_archive ppmd(
        folder_archive({{"packed data"},
                        "\x01" + coder(std::string("\x03\x04\x01", 3), std::string("\x06\x00\x00\x10\x00", 5)),
                        {4},
                        std::nullopt,
                        {"data"}}));
    ASSERT_EQ(SZ_OK, ppmd.open());
    std::string out;
    EXPECT_EQ(SZ_ERROR_DATA, ppmd.extract(0, out));
    EXPECT_EQ("", ppmd.db.UnsupportedMethod);
}

TEST(SevenZipDecode, CopyNeedsItsPackedSizeToMatch)
{
    memory_archive archive(folder_archive({{"abcdef"}, "\x01" + coder(copy_id), {5}, std::nullopt, {"abcde"}}));
    ASSERT_EQ(SZ_OK, archive.open());
    std::string out;
    EXPECT_EQ(SZ_ERROR_DATA, archive.extract(0, out));
}

TEST(SevenZipDecode, OneFolderIsDecodedOnceForAllItsMembers)
{
    std::vector<std::string> const members = {text(1000), text(5), std::string(), text(20000)};
    std::string packed;
    for (std::string const &m : members)
        packed += m;
    memory_archive archive(folder_archive(
        {{raw_deflate(packed)}, "\x01" + coder(deflate_id), {packed.size()}, sz::crc32(packed), members}));
    ASSERT_EQ(SZ_OK, archive.open());
    std::string out;
    ASSERT_EQ(SZ_OK, archive.extract(3, out));
    EXPECT_EQ(members[3], out);
    std::size_t const reads = archive.in.reads;
    for (UInt32 i : {0u, 1u, 2u, 3u})
    {
        ASSERT_EQ(SZ_OK, archive.extract(i, out));
        EXPECT_EQ(members[i], out);
    }
    EXPECT_EQ(reads, archive.in.reads);
}

TEST(SevenZipDecode, DamageIsCaughtByTheCrcs)
{
    std::string const data = "0123456789";
    // Member CRCs right, folder CRC wrong: the whole block is refused and not kept.
    {
        memory_archive archive(folder_archive({{data},
                                               "\x01" + coder(copy_id),
                                               {data.size()},
                                               sz::crc32(data) ^ 1,
                                               {data.substr(0, 4), data.substr(4)}}));
        ASSERT_EQ(SZ_OK, archive.open());
        std::string out;
        EXPECT_EQ(SZ_ERROR_CRC, archive.extract(0, out));
        EXPECT_EQ(nullptr, archive.block);
    }
    // A damaged byte in the second member: the first still comes out, the second does not.
    {
        folder_layout layout{
            {data}, "\x01" + coder(copy_id), {data.size()}, std::nullopt, {data.substr(0, 4), data.substr(4)}};
        std::string archive_bytes = folder_archive(layout);
        archive_bytes[sz::archive("", "").size() + 6] ^= 0x20;
        memory_archive archive(archive_bytes);
        ASSERT_EQ(SZ_OK, archive.open());
        std::string out;
        EXPECT_EQ(SZ_ERROR_CRC, archive.extract(1, out));
        EXPECT_EQ(SZ_OK, archive.extract(0, out));
        EXPECT_EQ("0123", out);
    }
}

TEST(SevenZipDecode, ArchiveCutShortAfterOpening)
{
    std::string const data = text(100000);
    folder_layout layout = deflate_folder(data, data.size());
    layout.members = {data};
    memory_archive archive(folder_archive(layout));
    ASSERT_EQ(SZ_OK, archive.open());
    archive.in.visible = 1000;
    std::string out;
    EXPECT_EQ(SZ_ERROR_INPUT_EOF, archive.extract(0, out));
}

} // namespace
