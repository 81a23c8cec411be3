#include "lib/util/7z/7zarc.h"

#include "tests/support/sevenzipwriter.h"
#include "sztestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

namespace sz = zelk::test::sevenzip;
using zelk::test::memory_archive;

std::vector<sz::member> const sample_members = {
    {u"dir", "", true, std::nullopt},
    {u"dir/a.bin", "hello", false, 133000000000000000ULL},
    {u"empty", "", false, 133000000010000000ULL},
    {u"b.bin", "world!", false, std::nullopt},
};

std::string streams_of(std::vector<std::string> const &folders)
{
    std::vector<std::uint64_t> sizes;
    for (std::string const &data : folders)
        sizes.push_back(data.size());
    return sz::MAIN_STREAMS_INFO + sz::pack_info(0, sizes) + sz::copy_unpack_info(folders) + sz::END;
}

// A header over the packed data "hello": its streams, then `files`.
std::string hello_header(std::string const &files)
{
    return sz::HEADER + streams_of({"hello"}) + files + sz::END;
}

std::string one_file(std::string const &name_property)
{
    return sz::FILES_INFO + sz::number(1) + name_property + sz::END;
}

std::string name_property(std::string const &names)
{
    return sz::NAME + sz::number(names.size() + 1) + std::string(1, '\0') + names;
}

TEST(SevenZipHeader, ListsWhatTheWriterStored)
{
    memory_archive archive(sz::copy_archive(sample_members));
    ASSERT_EQ(SZ_OK, archive.open());
    ASSERT_EQ(sample_members.size(), archive.db.NumFiles());
    for (UInt32 i = 0; i < archive.db.NumFiles(); ++i)
    {
        sz::member const &expected = sample_members[i];
        CSzFileItem const &file = archive.db.Files[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected.name, archive.name(i));
        EXPECT_EQ(expected.directory, SzArEx_IsDir(&archive.db, i));
        EXPECT_EQ(expected.data.size(), SzArEx_GetFileSize(&archive.db, i));
        EXPECT_EQ(!expected.data.empty(), file.CrcDefined); // empty members have no CRC
        if (file.CrcDefined)
        {
            EXPECT_EQ(sz::crc32(expected.data), file.Crc);
        }
        EXPECT_EQ(expected.mtime.has_value(), file.MTimeDefined);
        EXPECT_EQ(expected.mtime.value_or(0), file.MTime);
        std::string data;
        EXPECT_EQ(SZ_OK, archive.extract(i, data));
        EXPECT_EQ(expected.data, data);
    }
}

TEST(SevenZipHeader, EncodedHeaderIsUnpackedFirst)
{
    // The real header stored with Copy behind the packed data, described by an encoded header.
    std::string const packed = sz::copy_packed(sample_members);
    std::string const header = sz::copy_header(sample_members);
    std::string const encoded =
        sz::ENCODED_HEADER + sz::pack_info(packed.size(), {header.size()}) + sz::copy_unpack_info({header}) + sz::END;
    memory_archive archive(sz::archive(packed + header, encoded));
    ASSERT_EQ(SZ_OK, archive.open());
    ASSERT_EQ(4u, archive.db.NumFiles());
    EXPECT_EQ(u"dir/a.bin", archive.name(1));
    std::string data;
    EXPECT_EQ(SZ_OK, archive.extract(3, data));
    EXPECT_EQ("world!", data);
}

TEST(SevenZipHeader, ArchivesWithoutMembers)
{
    for (std::string const &header : {std::string(), sz::HEADER + sz::END})
    {
        memory_archive archive(sz::archive("", header));
        ASSERT_EQ(SZ_OK, archive.open());
        EXPECT_EQ(0u, archive.db.NumFiles());
    }
}

TEST(SevenZipHeader, SkipsPropertiesItDoesNotUse)
{
    std::string const files = sz::FILES_INFO + sz::number(1) + std::string("\x19\x03xyz", 5) + // padding
                              std::string("\x30\x02..", 4) +                                   // unknown
                              name_property(sz::utf16(u"a")) + sz::END;
    memory_archive archive(sz::archive("hello", hello_header(files)));
    ASSERT_EQ(SZ_OK, archive.open());
    EXPECT_EQ(u"a", archive.name(0));
}

struct damaged_case
{
    char const *what;
    std::string archive;
    SRes expected;
};

std::string with_byte(std::string data, std::size_t pos, char value)
{
    data[pos] = value;
    return data;
}

// Three coders, the last two feeding each other.
std::string const cycle_folder =
    std::string("\x03", 1) + std::string("\x01\x00\x01\x00\x01\x00", 6) + std::string("\x01\x02\x02\x01", 4);

std::string folder_header(std::string const &folder, unsigned outputs)
{
    std::string sizes;
    for (unsigned i = 0; i < outputs; ++i)
        sizes += sz::number(5);
    return sz::HEADER +
           (sz::MAIN_STREAMS_INFO + sz::pack_info(0, {5}) + sz::UNPACK_INFO + sz::FOLDER + sz::number(1) + sz::END +
            folder + sz::CODERS_UNPACK_SIZE + sizes + sz::END + sz::END) +
           one_file(name_property(sz::utf16(u"a"))) + sz::END;
}

std::vector<damaged_case> damaged_cases()
{
    std::string const good = sz::copy_archive(sample_members);
    std::string const files1 = one_file(name_property(sz::utf16(u"a")));
    std::string const second = sz::HEADER + sz::END;
    std::string const nested = sz::ENCODED_HEADER + sz::pack_info(0, {second.size() + 1}) +
                               sz::copy_unpack_info({sz::ENCODED_HEADER + second}) + sz::END;
    return {
        // Controls: the builders below make sound archives when nothing is broken.
        {"control: hello", sz::archive("hello", hello_header(files1)), SZ_OK},
        {"control: one folder", sz::archive("hello", folder_header(std::string("\x01\x01\x00", 3), 1)), SZ_OK},
        {"not an archive", "PK\x03\x04 and so on, long enough for a signature header", SZ_ERROR_NO_ARCHIVE},
        {"shorter than a signature", "7z", SZ_ERROR_NO_ARCHIVE},
        {"major version 1", with_byte(good, 6, 1), SZ_ERROR_NO_ARCHIVE},
        {"start header cut short", good.substr(0, 20), SZ_ERROR_INPUT_EOF},
        {"start header CRC", with_byte(good, 8, char(good[8] ^ 1)), SZ_ERROR_CRC},
        {"next header CRC", with_byte(good, good.size() - 2, char(good[good.size() - 2] ^ 0x40)), SZ_ERROR_CRC},
        {"next header beyond the file", good.substr(0, good.size() - 1), SZ_ERROR_INPUT_EOF},
        {"packed stream beyond the file",
         sz::archive("hello", sz::HEADER +
                                  (sz::MAIN_STREAMS_INFO + sz::pack_info(0, {1000}) + sz::copy_unpack_info({"hello"}) +
                                   sz::END) +
                                  files1 + sz::END),
         SZ_ERROR_INPUT_EOF},
        {"packed data position beyond the file",
         sz::archive("hello", sz::HEADER +
                                  (sz::MAIN_STREAMS_INFO + sz::pack_info(1ULL << 40, {5}) +
                                   sz::copy_unpack_info({"hello"}) + sz::END) +
                                  files1 + sz::END),
         SZ_ERROR_INPUT_EOF},
        {"more files than the header holds", sz::archive("hello", hello_header(sz::FILES_INFO + sz::number(1000000))),
         SZ_ERROR_ARCHIVE},
        {"more packed streams than the header holds",
         sz::archive("hello", sz::HEADER + (sz::MAIN_STREAMS_INFO + sz::PACK_INFO + sz::number(0) +
                                            sz::number(1ULL << 32) + sz::END)),
         SZ_ERROR_ARCHIVE},
        {"more folders than the header holds",
         sz::archive("hello", sz::HEADER + (sz::MAIN_STREAMS_INFO + sz::pack_info(0, {5}) + sz::UNPACK_INFO +
                                            sz::FOLDER + sz::number(100000) + sz::END)),
         SZ_ERROR_ARCHIVE},
        {"more coders than the header holds", sz::archive("hello", folder_header(sz::number(70000), 1)),
         SZ_ERROR_ARCHIVE},
        {"more coder streams than the header holds",
         sz::archive("hello", folder_header(std::string("\x01\x11\x00", 3) + sz::number(1) + sz::number(90000), 1)),
         SZ_ERROR_ARCHIVE},
        {"more members than the header holds",
         sz::archive("hello", sz::HEADER + (streams_of({"hello"}).substr(0, streams_of({"hello"}).size() - 1) +
                                            sz::SUBSTREAMS_INFO + sz::NUM_UNPACK_STREAM + sz::number(40000))),
         SZ_ERROR_ARCHIVE},
        {"a number cut off by the header's end",
         sz::archive("", sz::HEADER + (sz::MAIN_STREAMS_INFO + sz::PACK_INFO + std::string("\xff\x01\x02", 3))),
         SZ_ERROR_ARCHIVE},
        {"members larger than their folder",
         sz::archive("hello",
                     sz::HEADER +
                         (streams_of({"hello"}).substr(0, streams_of({"hello"}).size() - 1) + sz::SUBSTREAMS_INFO +
                          sz::NUM_UNPACK_STREAM + sz::number(2) + sz::SIZE + sz::number(6) + sz::END + sz::END) +
                         sz::FILES_INFO + sz::number(2) + name_property(sz::utf16(u"a") + sz::utf16(u"b")) + sz::END +
                         sz::END),
         SZ_ERROR_ARCHIVE},
        {"a name without its terminator",
         sz::archive("hello", hello_header(one_file(name_property(std::string("a\0b\0", 4))))), SZ_ERROR_ARCHIVE},
        {"fewer names than members",
         sz::archive("hello", hello_header(sz::FILES_INFO + sz::number(2) + sz::EMPTY_STREAM + sz::number(1) +
                                           sz::bits({false, true}) + name_property(sz::utf16(u"a")) + sz::END)),
         SZ_ERROR_ARCHIVE},
        {"more names than members",
         sz::archive("hello", hello_header(one_file(name_property(sz::utf16(u"a") + sz::utf16(u"b"))))),
         SZ_ERROR_ARCHIVE},
        {"a property running past the header",
         sz::archive("hello", hello_header(sz::FILES_INFO + sz::number(1) + sz::NAME + sz::number(1000) +
                                           std::string(1, '\0') + sz::utf16(u"a"))),
         SZ_ERROR_ARCHIVE},
        {"more members with data than streams",
         sz::archive("hello", hello_header(sz::FILES_INFO + sz::number(2) +
                                           name_property(sz::utf16(u"a") + sz::utf16(u"b")) + sz::END)),
         SZ_ERROR_ARCHIVE},
        {"a stream without its member", sz::archive("hello", hello_header(sz::FILES_INFO + sz::number(0) + sz::END)),
         SZ_ERROR_ARCHIVE},
        {"coders feeding each other", sz::archive("hello", folder_header(cycle_folder, 3)), SZ_ERROR_ARCHIVE},
        {"a bind pair to a missing stream",
         sz::archive("hello", folder_header(std::string("\x02\x01\x00\x01\x00\x05\x00", 7), 2)), SZ_ERROR_ARCHIVE},
        {"two bind pairs into one input",
         sz::archive("hello", folder_header(std::string("\x03\x01\x00\x01\x00\x01\x00\x00\x01\x00\x02", 11), 3)),
         SZ_ERROR_ARCHIVE},
        {"external names",
         sz::archive("hello", hello_header(one_file(sz::NAME + sz::number(2) + std::string("\x01\x00", 2)))),
         SZ_ERROR_UNSUPPORTED},
        {"external folders",
         sz::archive("hello", sz::HEADER + (sz::MAIN_STREAMS_INFO + sz::pack_info(0, {5}) + sz::UNPACK_INFO +
                                            sz::FOLDER + sz::number(1) + std::string("\x01\x00", 2))),
         SZ_ERROR_UNSUPPORTED},
        {"a second level of encoded header", sz::archive(sz::ENCODED_HEADER + second, nested), SZ_ERROR_UNSUPPORTED},
        {"a header that is something else", sz::archive("", std::string("\x30\x00", 2)), SZ_ERROR_ARCHIVE},
    };
}

TEST(SevenZipHeader, DamagedAndHostileHeadersAreRefused)
{
    for (damaged_case const &c : damaged_cases())
    {
        SCOPED_TRACE(c.what);
        memory_archive archive(c.archive);
        EXPECT_EQ(c.expected, archive.open());
        EXPECT_EQ((c.expected == SZ_OK) ? 1u : 0u, archive.db.NumFiles());
        EXPECT_EQ(0, archive.temp.live); // nothing left behind
        EXPECT_LE(archive.temp.largest, c.archive.size());
    }
}

TEST(SevenZipHeader, NamesComeAsStored)
{
    // Backslashes and a lone surrogate pass through untouched; converting is the caller's part.
    std::u16string const odd = u"a\\b/c";
    std::u16string const lone(1, char16_t(0xd800));
    memory_archive archive(sz::copy_archive({{odd, "x"}, {lone, "y"}}));
    ASSERT_EQ(SZ_OK, archive.open());
    EXPECT_EQ(odd, archive.name(0));
    EXPECT_EQ(lone, archive.name(1));
    EXPECT_EQ(odd.size() + 1, SzArEx_GetFileNameUtf16(&archive.db, 0, nullptr));
}

} // namespace
