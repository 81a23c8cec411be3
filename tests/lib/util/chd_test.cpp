// The disk-image container: open and create of every version, metadata, the coded map of
// compressed files, hunk and byte access, damaged files and the threaded compressor.
#include "lib/util/chd.h"

#include "lib/util/chdcodec.h"
#include "lib/util/corefile.h"
#include "lib/util/huffman.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace
{

using zelk::test::read_file;
using zelk::test::write_file;

// Four empty codec slots. Passing this to create makes an uncompressed image, whose map has 4
// bytes per hunk and whose hunks can be written in place.
constexpr chd_file::chd_codec_type NONE[4] = {0, 0, 0, 0};
// The four ASCII letters of the hard disk geometry tag, read as one big-endian number: 0x47 is G
// and 0x44 is D.
constexpr std::uint32_t GDDD = 0x47444444;

// Shared helpers for the tests of this container. They change images by reading the whole file,
// editing bytes at fixed header offsets and writing it back, so the chd_file that made an image
// has to be closed first. Offsets in use: 8 header length, 12 version, 16 codec slots, 32 logical
// size, 40 map offset, 48 first metadata entry, 56 hunk size, 84 overall digest, 104 parent
// digest.
class ChdFile : public zelk::test::TempDirTest
{
protected:
    // An uncompressed image with one metadata entry and the given overall digest.
    std::string make_image(std::string const &name, util::sha1_t const &digest)
    {
        std::string const path = tmp(name);
        chd_file chd;
        EXPECT_FALSE(chd.create(path, 0x4000, 0x1000, 0x200, NONE));
        // The array form keeps the terminating NUL, and sizeof stores it with the text. Tests that
        // compare this entry therefore drop its last byte.
        char const geometry[] = "CYLS:32,HEADS:1,SECS:1,BPS:512";
        EXPECT_FALSE(chd.write_metadata(GDDD, 0, geometry, sizeof(geometry), 1));
        chd.close();
        std::string bytes = read_file(path);
        // The digest is put in by hand at bytes 84 to 103, so a test can choose what sha1()
        // reports and which parent a child will accept, without hashing any data.
        std::memcpy(&bytes[84], digest.m_raw, 20);
        write_file(path, bytes);
        return path;
    }

    // All 20 bytes get the same value, which makes the digest easy to find in a file: digest(0x22)
    // appears as twenty 0x22 bytes.
    static util::sha1_t digest(std::uint8_t fill)
    {
        util::sha1_t result;
        std::memset(result.m_raw, fill, sizeof(result.m_raw));
        return result;
    }

    // A copy of an image with one byte changed.
    std::string patched(std::string const &path, std::size_t offset, char value)
    {
        // The offset has to lie inside the file, since the byte is replaced and the length stays.
        // Offset and value go into the new name, so one table can hold many damaged copies of the
        // same image side by side.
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
    // 0x2800 bytes in hunks of 0x1000 are two and a half hunks, and the last partial one counts in
    // full: 3.
    ASSERT_FALSE(chd.create(path, 0x2800, 0x1000, 0x200, NONE));
    EXPECT_TRUE(chd.opened());
    EXPECT_EQ(chd.hunk_count(), 3u);
    EXPECT_EQ(chd.unit_size(), 0x200u);
    EXPECT_FALSE(chd.compressed());
    chd.close();
    std::string const bytes = read_file(path);
    // A version 5 header of 124 bytes, then one 4-byte map entry for each of the 3 hunks: 136
    // bytes and no hunk data yet.
    ASSERT_EQ(bytes.size(), 124u + 3 * 4);
    EXPECT_EQ(bytes.substr(0, 8), "ZComprHD");
    // The length argument is needed because the text holds NUL bytes. The two big-endian words are
    // the header length, 0x7c or 124, and the version, 5.
    EXPECT_EQ(bytes.substr(8, 8), std::string("\0\0\0\x7c\0\0\0\x05", 8));
    EXPECT_EQ(bytes.substr(40, 8), std::string("\0\0\0\0\0\0\0\x7c", 8)); // map right after the header
    // A zero map entry means that nothing has been stored for the hunk, so a new image has only
    // zeros here.
    EXPECT_EQ(bytes.substr(124), std::string(12, '\0'));

    // A closed object can be used again for another open. The second open below is refused because
    // the first one is still in effect.
    EXPECT_FALSE(chd.open(path));
    EXPECT_EQ(chd.logical_size(), 0x2800u);
    EXPECT_EQ(chd.hunk_size(), 0x1000u);
    EXPECT_EQ(chd.open(path), make_error_condition(chd_error::file_already_open));
}

TEST_F(ChdFile, RefusedCreatesLeaveNoFile)
{
    // One object goes through all the cases, which works only if each refused create leaves it
    // closed and ready for the next.
    chd_file chd;
    constexpr chd_file::chd_codec_type UNKNOWN[4] = {0x61626364, 0, 0, 0};
    // The codes for zlib and lzma with an empty slot between them. Filled slots have to come
    // first.
    constexpr chd_file::chd_codec_type GAP[4] = {0x7a6c6962, 0, 0x6c7a6d61, 0};
    // Each row breaks one rule. 4096 is not a multiple of 3000; a unit or a hunk of 0 bytes is
    // meaningless; 0x1000000 is a multiple of 512 but one more than 0xffffff, the largest 24-bit
    // length. The codec arrays are held by reference, so they have to outlive the table.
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
        // The refusal must not leave an empty or half-written file behind at the requested path.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(ChdFile, OpenChecksTheHeader)
{
    std::string const good = make_image("good.chd", digest(0x11));
    std::string const bytes = read_file(good);
    // 100 bytes end inside the 124-byte header, so the open fails as a read error and not as a bad
    // header.
    write_file(tmp("short.chd"), bytes.substr(0, 100));
    // The patched offsets are the low bytes of big-endian fields: 11 is the header length, 15 the
    // version, 19 the first codec slot. Byte 58 holds the 0x10 of hunk size 0x00001000, so
    // clearing it gives 0. The two rows for byte 19 fix the order of the checks: a filled slot
    // makes the file compressed, and asking to write it is refused before the codec is looked up.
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
        // A new object for each row, so that an image which opens does not make the next open fail
        // as already open.
        chd_file chd;
        EXPECT_EQ(chd.open(c.path, c.writeable), c.err) << c.path;
        EXPECT_EQ(chd.opened(), !c.err);
    }
    EXPECT_EQ(chd_category().message(16), "Mismatched DIFF and CHD or unsupported CHD version");
    // A number without a text of its own gets the fallback message.
    EXPECT_EQ(chd_category().message(25), "Unknown error");
    EXPECT_EQ(make_error_condition(chd_error::invalid_file).message(), "Invalid file");
}

// A hostile hunk size is refused before anything is sized by it.
TEST_F(ChdFile, AHugeHunkSizeAllocatesNothing)
{
    std::string bytes = read_file(make_image("good.chd", digest(0x11)));
    // Bytes 56 to 59 become 0xfffffff0, a hunk size just under 4 GiB. A buffer allocated from this
    // field before checking it would show up in the figures below.
    bytes[56] = char(0xff);
    bytes[57] = char(0xff);
    bytes[58] = char(0xff);
    bytes[59] = char(0xf0);
    write_file(tmp("huge.chd"), bytes);
    // The C library counts ordinary heap blocks in uordblks and large blocks mapped on their own
    // in hblkhd. Both are added up, since a hunk-sized buffer would be of the second kind.
    struct mallinfo2 const before = mallinfo2();
    chd_file chd;
    EXPECT_EQ(chd.open(tmp("huge.chd"), false), make_error_condition(chd_error::invalid_file));
    // Taken while chd still exists, so memory that the failed open left in the object counts too.
    // The limit is 1 MiB.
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
    // This form of create takes the parent and no unit size. It writes the parent's overall digest
    // into the child's header, and that digest is what a later open compares.
    ASSERT_FALSE(child.create(path, parent.logical_size(), parent.hunk_size(), NONE, parent));
    ASSERT_FALSE(child.clone_all_metadata(parent));
    EXPECT_TRUE(child.parent_sha1() == digest(0x22));
    child.close();
    EXPECT_EQ(read_file(path).substr(104, 20), std::string(20, '\x22'));

    // The digest of the offered file is 0x33 repeated while the child names 0x22. The failed open
    // leaves the object closed, which the next line relies on.
    EXPECT_EQ(child.open(path, true, &other), make_error_condition(chd_error::invalid_parent));
    // No parent at all is accepted, and parent_missing() reports it. Only hunks that need the
    // parent would fail to read.
    EXPECT_FALSE(child.open(path, false, nullptr));
    EXPECT_TRUE(child.parent_missing());
    child.close();
    ASSERT_FALSE(child.open(path, true, &parent));
    EXPECT_FALSE(child.parent_missing());

    std::vector<std::uint8_t> data;
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    ASSERT_FALSE(child.read_metadata(GDDD, 0, data, tag, flags));
    // The last byte is the NUL that make_image stored with the text, so it is left out of the
    // comparison.
    EXPECT_EQ(std::string(data.begin(), data.end() - 1), "CYLS:32,HEADS:1,SECS:1,BPS:512");
    EXPECT_EQ(flags, 1);
    // Cloning again appends every entry a second time.
    ASSERT_FALSE(child.clone_all_metadata(parent));
    // Index 1 exists after the second cloning and index 2 does not, which pins the number of
    // entries to exactly two.
    EXPECT_FALSE(child.read_metadata(GDDD, 1, data, tag, flags));
    EXPECT_EQ(child.read_metadata(GDDD, 2, data, tag, flags), make_error_condition(chd_error::cant_find_metadata));

    // A file without a parent refuses one.
    chd_file plain;
    // The header of other.chd has no parent digest, so offering a parent is a wrong argument and
    // not a mismatch.
    EXPECT_EQ(plain.open(tmp("other.chd"), false, &parent), std::errc::invalid_argument);
}

TEST_F(ChdFile, DigestsOfAClosedFileAreZero)
{
    chd_file chd;
    // The digest queries are allowed without an open file and answer with the null digest, so
    // callers do not have to test opened() first.
    EXPECT_TRUE(chd.sha1() == util::sha1_t::null);
    EXPECT_TRUE(chd.raw_sha1() == util::sha1_t::null);
    EXPECT_TRUE(chd.parent_sha1() == util::sha1_t::null);
}

//-------------------------------------------------
//  hand-built files
//-------------------------------------------------

std::string be(std::uint64_t value, int bytes)
{
    // Writes the value big-endian in exactly the given number of bytes, filling from the last byte
    // to the first. be(124, 4) gives 00 00 00 7c. Higher bytes that do not fit are dropped:
    // be(0x12345, 2) gives 23 45.
    std::string out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xff);
    return out;
}

// Packs a hunk in the form that the zlib codec reads back: a bare deflate stream. The negative
// window size tells zlib to leave out its own header and checksum.
std::string raw_deflate(std::string const &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // One deflate call has to finish the stream, so the buffer must hold the whole result. 64
    // spare bytes cover the small growth of a 4096-byte hunk that does not compress.
    std::string out(data.size() + 64, '\0');
    // The cast is needed because next_in may be declared without const. Deflate only reads from
    // it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::uint32_t crc32_of(std::string const &data)
{
    return std::uint32_t(crc32(0, reinterpret_cast<Bytef const *>(data.data()), uInt(data.size())));
}

// One hunk of a version 3 or 4 file: its type, its stored bytes (for compressed and uncompressed
// hunks) or the value of its offset field (patterns and references), and its CRC-32.
struct old_hunk
{
    std::uint8_t type;
    std::string data;
    // For a pattern these are the 8 bytes to repeat, and for a self reference the number of the
    // hunk it points to. Stored hunks leave it at 0, because old_image works out their offset.
    std::uint64_t value = 0;
    std::uint32_t crc = 0;
};

// Lays out header, map, metadata and hunk data in that order and fills in the offsets between
// them. For version 3 with 3 hunks and one 31-byte entry, the map starts at 120, the metadata at
// 120 + 3 * 16 = 168 and the data at 168 + 16 + 31 = 215. The digests stay zero. A test may pass a
// false hunk count to damage the header.
std::string old_image(int version, std::uint32_t compression, std::uint32_t hunkbytes,
                      std::vector<old_hunk> const &hunks,
                      std::vector<std::pair<std::uint32_t, std::string>> const &metadata = {},
                      std::int64_t hunkcount_field = -1)
{
    std::uint32_t const headerbytes = version == 3 ? 120 : 108;
    std::uint64_t const mapend = headerbytes + 16 * std::uint64_t(hunks.size());
    std::string meta;
    for (std::size_t i = 0; i < metadata.size(); ++i)
    {
        std::uint64_t const here = mapend + meta.size();
        // Each entry holds the file offset of the next one, which is past this entry's 16 header
        // bytes and its data. The last entry holds 0, which ends the chain.
        std::uint64_t const next = (i + 1 < metadata.size()) ? here + 16 + metadata[i].second.size() : 0;
        // Entry header: 4 bytes of tag, 1 of flags, 3 of length and 8 of next offset, then the
        // data itself.
        meta +=
            be(metadata[i].first, 4) + char(1) + be(metadata[i].second.size(), 3) + be(next, 8) + metadata[i].second;
    }
    std::string map, body;
    // Hunk data follows the metadata, so meta must be complete before the first map entry is made.
    std::uint64_t dataoffs = mapend + meta.size();
    for (old_hunk const &hunk : hunks)
    {
        // The whole type byte is compared, so a stored hunk has to be given its plain type. With a
        // flag added it would be taken for a reference, and its data would be left out.
        bool const stored = hunk.type == chd_file::old_compressed || hunk.type == chd_file::old_uncompressed;
        std::uint64_t const offset = stored ? dataoffs + body.size() : hunk.value;
        // A map entry is 16 bytes: offset 8, CRC-32 4, the low 16 bits of the length 2, the high 8
        // bits 1 and the type 1. A length of 0x12345 is thus written as 23 45 01.
        map += be(offset, 8) + be(hunk.crc, 4) + be(hunk.data.size() & 0xffff, 2) + char(hunk.data.size() >> 16) +
               char(hunk.type);
        if (stored)
            body += hunk.data;
    }
    // A negative argument means the real count. Any other value goes into the header as it is,
    // while the map and the logical size still follow the real list.
    std::uint32_t const count = hunkcount_field < 0 ? std::uint32_t(hunks.size()) : std::uint32_t(hunkcount_field);
    // These fields are common to both versions and take 44 bytes. Only the place of the hunk size
    // and the room for digests differ after them.
    std::string header = "ZComprHD" + be(headerbytes, 4) + be(version, 4) + be(0, 4) + be(compression, 4) +
                         be(count, 4) + be(std::uint64_t(hunks.size()) * hunkbytes, 8) +
                         be(metadata.empty() ? 0 : mapend, 8);
    // Version 3 has 32 bytes before the hunk size and 40 after it, 44 + 32 + 4 + 40 = 120. Version
    // 4 puts the hunk size first, 44 + 4 + 60 = 108. Both sums have to agree with headerbytes
    // above.
    if (version == 3)
        header += std::string(32, '\0') + be(hunkbytes, 4) + std::string(40, '\0');
    else
        header += be(hunkbytes, 4) + std::string(60, '\0');
    return header + map + meta + body;
}

// A compressed file's recording operations, reachable from the tests.
class map_writer : public chd_file
{
public:
    using chd_file::compress_v5_map;
    using chd_file::hunk_copy_from_parent;
    using chd_file::hunk_copy_from_self;
    using chd_file::hunk_write_compressed;
};

// One codec in slot 0. The coded map names slots and not codecs, so hunks packed with it have kind
// 0.
constexpr chd_file::chd_codec_type ZLIB_ONLY[4] = {CHD_CODEC_ZLIB, 0, 0, 0};

// The header's map offset field.
std::uint64_t map_offset(std::string const &bytes)
{
    std::uint64_t offset = 0;
    // Bytes 40 to 47, big-endian. Going through uint8_t keeps a byte of 0x80 or more from being
    // sign-extended into the upper bits.
    for (int i = 0; i < 8; ++i)
        offset = (offset << 8) | std::uint8_t(bytes[40 + i]);
    return offset;
}

// The coded kind stream of a compressed file's map, symbol by symbol (repeat arguments included).
std::vector<std::uint32_t> coded_kinds(std::string const &path, std::uint32_t hunks)
{
    // Reads the file from disk, so the writer has to be closed first. The map begins with a
    // 16-byte header whose first 4 bytes are the length of the coded part. After it come the code
    // tree and then the kind symbols, in one bit stream.
    std::string const bytes = read_file(path);
    std::uint64_t const mapoffs = map_offset(bytes);
    std::uint32_t coded = 0;
    for (int i = 0; i < 4; ++i)
        coded = (coded << 8) | std::uint8_t(bytes[mapoffs + i]);
    bitstream_in in(bytes.data() + mapoffs + 16, coded);
    huffman_sized_decoder<16, 8> decoder;
    EXPECT_EQ(decoder.import_tree_rle(in), huffman_error::none);
    std::vector<std::uint32_t> kinds;
    // The stream has no end mark. It is over when the symbols account for every hunk, so a repeat
    // must be counted with its full length.
    for (std::uint32_t covered = 0; covered < hunks;)
    {
        std::uint32_t const symbol = decoder.decode_symbol(in);
        kinds.push_back(symbol);
        if (symbol == chd_file::map_repeat_short)
        {
            kinds.push_back(decoder.decode_symbol(in));
            // A short repeat has one argument of 0 to 15 and covers 3 to 18 hunks of the previous
            // kind.
            covered += kinds.back() + 3;
        }
        else if (symbol == chd_file::map_repeat_long)
        {
            std::uint32_t const high = decoder.decode_symbol(in);
            std::uint32_t const low = decoder.decode_symbol(in);
            kinds.push_back(high);
            kinds.push_back(low);
            // A long repeat has two arguments of 4 bits and begins where the short one stops: 0, 0
            // covers 19 hunks and 15, 15 covers 240 + 15 + 19 = 274.
            covered += 16 * high + low + 19;
        }
        else
        {
            covered += 1;
        }
    }
    return kinds;
}

// An uncompressed parent holding the bytes, with an overall digest for its children to name.
std::string make_parent(std::string const &path, std::string const &bytes, std::uint32_t hunkbytes)
{
    {
        // The inner block destroys the writer before the file is read back and its digest at byte
        // 84 replaced.
        chd_file chd;
        EXPECT_FALSE(chd.create(path, bytes.size(), hunkbytes, 512, NONE));
        EXPECT_FALSE(chd.write_bytes(0, bytes.data(), std::uint32_t(bytes.size())));
    }
    std::string file = read_file(path);
    // The same number of bytes goes out and in, so the fields after the digest keep their offsets.
    file.replace(84, 20, std::string(20, '\x77'));
    write_file(path, file);
    return path;
}

//-------------------------------------------------
//  open and create of every version
//-------------------------------------------------

TEST_F(ChdFile, OldVersionsOpenReadOnlyWithTheirUnitGuess)
{
    std::string const hunk(4096, 'h');
    std::string const packed = raw_deflate(hunk);
    std::string pattern;
    // 8 divides 4096, so the loop ends at exactly one hunk after 512 copies. The bytes 1 to 8 are
    // the big-endian form of the offset value given to the pattern hunk.
    while (pattern.size() < 4096)
        pattern += std::string("\1\2\3\4\5\6\7\x08", 8);
    // One hunk of each basic kind. The third refers back to hunk 0, and its own CRC field of 0
    // does not keep it from being read.
    std::vector<old_hunk> const hunks = {{chd_file::old_compressed, packed, 0, crc32_of(hunk)},
                                         {chd_file::old_pattern, "", 0x0102030405060708, crc32_of(pattern)},
                                         {chd_file::old_self_hunk, "", 0, 0}};
    // A std::string built from a literal stops before the NUL, so the NUL is added by hand.
    std::string const geometry = std::string("CYLS:24,HEADS:1,SECS:1,BPS:512") + '\0';
    // These versions store no unit size, so it is derived. The geometry entry gives its BPS value,
    // 512. A CD track entry gives a frame of 2352 sector and 96 subcode bytes, 2448, even though
    // 4096 is not a multiple of it. Without either entry the unit is the whole hunk.
    struct
    {
        char const *name;
        int version;
        std::uint32_t compression;
        std::vector<std::pair<std::uint32_t, std::string>> metadata;
        std::uint32_t unit;
    } const cases[] = {
        {"v3 with GDDD", 3, 1, {{HARD_DISK_METADATA_TAG, geometry}}, 512},
        {"v4 with CHTR", 4, 2, {{CDROM_TRACK_METADATA_TAG, "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:1"}}, 2448},
        {"v4 with neither", 4, 1, {}, 4096},
        {"v4 of avhu", 4, 3, {}, 4096},
    };
    for (auto const &c : cases)
    {
        std::string const path = tmp(std::string(c.name) + ".chd");
        write_file(path, old_image(c.version, c.compression, 4096, hunks, c.metadata));
        chd_file chd;
        // Old versions are refused for writing. The object is closed again afterwards, so the next
        // line can open the same file for reading.
        EXPECT_EQ(chd.open(path, true), make_error_condition(chd_error::file_not_writeable)) << c.name;
        ASSERT_FALSE(chd.open(path)) << c.name;
        EXPECT_EQ(chd.version(), std::uint32_t(c.version));
        EXPECT_EQ(chd.unit_size(), c.unit) << c.name;
        EXPECT_EQ(chd.hunk_count(), 3u);

        // Compressed hunks report zlib, whatever the file's codec.
        chd_file::chd_codec_type codec = 0;
        std::uint32_t bytes = 0;
        ASSERT_FALSE(chd.hunk_info(0, codec, bytes));
        EXPECT_EQ(codec, CHD_CODEC_ZLIB) << c.name;
        EXPECT_EQ(bytes, packed.size());
        ASSERT_FALSE(chd.hunk_info(1, codec, bytes));
        EXPECT_EQ(codec, chd_file::codec_pattern);
        ASSERT_FALSE(chd.hunk_info(2, codec, bytes));
        EXPECT_EQ(codec, chd_file::codec_self);

        // The packed hunk here is plain deflate, which is not how a file of compression 3 codes
        // its data. For that row only the open and the map are checked.
        if (c.compression != 3)
        {
            std::string buffer(4096, '\0');
            ASSERT_FALSE(chd.read_hunk(0, buffer.data())) << c.name;
            EXPECT_EQ(buffer, hunk);
            // The pattern overwrites the buffer on purpose: the read of hunk 2 below must then
            // fetch the contents of hunk 0 again and cannot pass on what was left over.
            ASSERT_FALSE(chd.read_hunk(1, buffer.data()));
            EXPECT_EQ(buffer, pattern);
            ASSERT_FALSE(chd.read_hunk(2, buffer.data()));
            EXPECT_EQ(buffer, hunk);
        }
    }

    // A CRC-32 that does not match the data.
    std::vector<old_hunk> bad = hunks;
    // Only one bit of the expected CRC changes, and the data still unpacks. The failure therefore
    // comes from the comparison, and a reader that skipped it would return the hunk.
    bad[0].crc ^= 1;
    write_file(tmp("badcrc.chd"), old_image(4, 1, 4096, bad));
    chd_file chd;
    ASSERT_FALSE(chd.open(tmp("badcrc.chd")));
    std::string buffer(4096, '\0');
    EXPECT_EQ(chd.read_hunk(0, buffer.data()), make_error_condition(chd_error::decompression_error));
}

TEST_F(ChdFile, CompressedFilesAreCreatedWithSlotsInOrder)
{
    std::string const path = tmp("z.chd");
    map_writer chd;
    ASSERT_FALSE(chd.create(path, 3 * 4096, 4096, 512, ZLIB_ONLY));
    EXPECT_TRUE(chd.compressed());
    // A new compressed file: every hunk unwritten until it is recorded, in order.
    chd_file::chd_codec_type codec = 0;
    std::uint32_t bytes = 0;
    // The kind of an unwritten hunk matches no codec, so asking for it is an error and not a size
    // of 0.
    EXPECT_EQ(chd.hunk_info(0, codec, bytes), make_error_condition(chd_error::unknown_compression_type));
    std::uint64_t offset = 0;
    std::uint32_t length = 0, crc = 0;
    ASSERT_FALSE(chd.hunk_map_entry(1, offset, length, crc));
    // An unwritten entry has all bits set: 48 bits of offset and 24 bits of length.
    EXPECT_EQ(offset, 0xffffffffffffu);
    EXPECT_EQ(length, 0xffffffu);
    std::uint8_t const data[8] = {};
    // Hunk 0 has not been recorded yet, so recording hunk 1 is out of order and throws.
    EXPECT_THROW(chd.hunk_write_compressed(1, 0, data, 8, 0), chd_file::failure);
    // A reference has to point to an earlier hunk. Hunk 0 has none, and pointing to itself is
    // refused.
    EXPECT_THROW(chd.hunk_copy_from_self(0, 0), chd_file::failure);
    std::string buffer(4096, '\0');
    // Direct hunk writes belong to uncompressed files. In a compressed one only the recording
    // calls fill the map.
    EXPECT_EQ(chd.write_hunk(0, buffer.data()), make_error_condition(chd_error::file_not_writeable));
}

//-------------------------------------------------
//  metadata
//-------------------------------------------------

class ChdMetadata : public ChdFile
{
protected:
    static constexpr std::uint32_t AAAA = 0x41414141, BBBB = 0x42424242;

    // Offsets of the chain, from the header on.
    std::vector<std::uint64_t> chain(std::string const &path)
    {
        // Follows the links in the file itself and not through chd_file. Tests call this while the
        // image is still open, so each metadata call has to have reached the file by the time it
        // returns.
        std::string const bytes = read_file(path);
        std::vector<std::uint64_t> offsets;
        std::uint64_t at = 0;
        for (int i = 0; i < 8; ++i)
            at = (at << 8) | std::uint8_t(bytes[48 + i]);
        // An offset of 0 ends the chain. The limit of 100 entries ends the walk even if the links
        // form a loop.
        while (at && offsets.size() < 100)
        {
            offsets.push_back(at);
            std::uint64_t next = 0;
            // The next offset is at byte 8 of an entry, after 4 bytes of tag, 1 of flags and 3 of
            // length.
            for (int i = 0; i < 8; ++i)
                next = (next << 8) | std::uint8_t(bytes[at + 8 + i]);
            at = next;
        }
        return offsets;
    }
};

TEST_F(ChdMetadata, WritesInPlaceAppendAndRelink)
{
    std::string const path = tmp("m.chd");
    chd_file chd;
    ASSERT_FALSE(chd.create(path, 4096, 4096, 512, NONE));
    std::string const ten(10, 'x');
    // Three entries with the same tag, told apart by their index. Only the middle one has flags,
    // 0x81, so a later change of its flags would be seen.
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(chd.write_metadata(AAAA, chd_file::metadata_index_append, ten, std::uint8_t(i == 1 ? 0x81 : 0)));
    std::vector<std::uint64_t> const before = chain(path);
    ASSERT_EQ(before.size(), 3u);

    // Shorter: in place, the old flags kept.
    ASSERT_FALSE(chd.write_metadata(AAAA, 1, "fives", 0));
    std::vector<std::uint8_t> data;
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    ASSERT_FALSE(chd.read_metadata(AAAA, 1, data, tag, flags));
    EXPECT_EQ(std::string(data.begin(), data.end()), "fives");
    EXPECT_EQ(flags, 0x81);
    EXPECT_EQ(chain(path), before);

    // Longer: a new entry at the end of the file, in the old one's place.
    std::uint64_t const end = std::filesystem::file_size(path);
    ASSERT_FALSE(chd.write_metadata(AAAA, 1, std::string(20, 'y'), 0));
    std::vector<std::uint64_t> const after = chain(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], end);
    EXPECT_EQ(after[2], before[2]);
    ASSERT_FALSE(chd.read_metadata(AAAA, 1, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string(20, 'y'));

    // An index past the last appends: index 3 of one BBBB entry becomes index 1.
    ASSERT_FALSE(chd.write_metadata(BBBB, 0, "b0", 0));
    ASSERT_FALSE(chd.write_metadata(BBBB, 3, "b1", 0));
    ASSERT_FALSE(chd.read_metadata(BBBB, 1, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "b1");

    // Any tag walks the chain in order and tells which tag it found.
    ASSERT_FALSE(chd.read_metadata(chd_file::metadata_tag_any, 3, data, tag, flags));
    EXPECT_EQ(tag, BBBB);
    EXPECT_EQ(std::string(data.begin(), data.end()), "b0");

    // The buffer form copies what fits and tells the whole length.
    ASSERT_FALSE(chd.write_metadata(BBBB, 0, std::string(100, 'z'), 0));
    char small[4];
    std::uint32_t full = 0;
    ASSERT_FALSE(chd.read_metadata(BBBB, 0, small, sizeof(small), full));
    // A full length greater than the buffer is how a caller learns that the text was cut short.
    // That is not an error.
    EXPECT_EQ(full, 100u);
    EXPECT_EQ(std::string(small, 4), "zzzz");

    // Lengths 1 to 16,777,215.
    std::vector<std::uint8_t> const largest(0xffffff, 7);
    EXPECT_FALSE(chd.write_metadata(BBBB, 5, largest.data(), 0xffffff, 0));
    EXPECT_EQ(chd.write_metadata(BBBB, 5, largest.data(), 0x1000000, 0), std::errc::invalid_argument);
    EXPECT_EQ(chd.write_metadata(BBBB, 5, largest.data(), 0, 0), std::errc::invalid_argument);
    EXPECT_EQ(chd.read_metadata(0x43434343, 0, data), make_error_condition(chd_error::cant_find_metadata));
}

TEST_F(ChdMetadata, DeletesAndClones)
{
    std::string const path = tmp("d.chd");
    chd_file chd;
    ASSERT_FALSE(chd.create(path, 4096, 4096, 512, NONE));
    ASSERT_FALSE(chd.write_metadata(AAAA, 0, "first", 0));
    ASSERT_FALSE(chd.write_metadata(BBBB, 0, "second", 0));
    std::vector<std::uint64_t> const before = chain(path);
    ASSERT_FALSE(chd.delete_metadata(AAAA, 0));
    // Deleting the first entry turns the header's own link to the second one. Deleting an entry
    // takes it out of the chain, and the other entry stays where it was.
    EXPECT_EQ(chain(path), std::vector<std::uint64_t>{before[1]});
    ASSERT_FALSE(chd.delete_metadata(BBBB, 0));
    EXPECT_TRUE(chain(path).empty());
    EXPECT_EQ(chd.delete_metadata(BBBB, 0), make_error_condition(chd_error::cant_find_metadata));

    // Cloning an empty chain changes nothing.
    chd_file other;
    ASSERT_FALSE(other.create(tmp("o.chd"), 4096, 4096, 512, NONE));
    // The source chain was emptied above. Nothing to copy counts as success.
    ASSERT_FALSE(other.clone_all_metadata(chd));
    EXPECT_TRUE(chain(tmp("o.chd")).empty());
    // A file is refused as its own source, since cloning appends to the very chain it would be
    // reading.
    EXPECT_EQ(other.clone_all_metadata(other), std::errc::invalid_argument);
}

TEST_F(ChdMetadata, TheOverallDigestCoversCheckedEntriesInAnyOrder)
{
    // Compressed files keep the overall digest up to date with their metadata.
    auto const make = [&](std::string const &name, bool reversed)
    {
        // Returned through a pointer and still open, because the digest is asked for while both
        // files are in use.
        auto chd = std::make_unique<chd_file>();
        EXPECT_FALSE(chd->create(tmp(name), 4096, 4096, 512, ZLIB_ONLY));
        if (reversed)
        {
            EXPECT_FALSE(chd->write_metadata(BBBB, 0, "beta", chd_file::metadata_flag_checksum));
            EXPECT_FALSE(chd->write_metadata(AAAA, 0, "alpha", chd_file::metadata_flag_checksum));
        }
        else
        {
            EXPECT_FALSE(chd->write_metadata(AAAA, 0, "alpha", chd_file::metadata_flag_checksum));
            EXPECT_FALSE(chd->write_metadata(BBBB, 0, "beta", chd_file::metadata_flag_checksum));
        }
        return chd;
    };
    auto a = make("a.chd", false);
    auto b = make("b.chd", true);
    // The entries were written in opposite orders. The digests can only agree if the records are
    // sorted before they are hashed.
    EXPECT_TRUE(a->sha1() == b->sha1());
    EXPECT_FALSE(a->sha1() == util::sha1_t::null);

    util::sha1_t const before = a->sha1();
    // Flags of 0 leave the entry out of the overall digest, so adding it changes nothing.
    ASSERT_FALSE(a->write_metadata(0x43434343, 0, "unchecked", 0));
    EXPECT_TRUE(a->sha1() == before);

    // The raw digest, then the records sorted by tag and digest.
    util::sha1_creator expected;
    util::sha1_t const raw = a->raw_sha1();
    // Builds the expected digest by hand: 20 bytes of raw digest, then 4 bytes of tag and 20 bytes
    // of SHA-1 for each checked entry. With two entries that is 20 + 2 * 24 = 68 bytes. The list
    // is already in order, since AAAA sorts before BBBB.
    expected.append(raw.m_raw, 20);
    for (std::string const &text : {std::string("alpha"), std::string("beta")})
    {
        util::sha1_creator entry;
        entry.append(text.data(), std::uint32_t(text.size()));
        util::sha1_t const digest = entry.finish();
        expected.append(text == "alpha" ? "AAAA" : "BBBB", 4);
        expected.append(digest.m_raw, 20);
    }
    EXPECT_TRUE(a->sha1() == expected.finish());

    // Deleting a checked entry refreshes the digest.
    ASSERT_FALSE(a->delete_metadata(BBBB, 0));
    EXPECT_FALSE(a->sha1() == before);
    // The stored digest has to equal one computed afresh from the entries that remain.
    EXPECT_TRUE(a->sha1() == a->compute_overall_sha1(a->raw_sha1()));
}

//-------------------------------------------------
//  the coded map
//-------------------------------------------------

TEST_F(ChdFile, CodedMapKinds)
{
    // These bytes are not a valid packed hunk. That does not matter here, because this test looks
    // only at the map and reads no hunk.
    std::uint8_t const blob[16] = {1, 2, 3};
    // Each row records hunks and gives the symbols expected in the coded map. Kinds 0 to 3 are
    // codec slots and 4 is stored unpacked; 5 is a reference to a given hunk, 9 one to the same
    // hunk as the last reference and 10 one to the hunk after it; 7 and 8 are the short and the
    // long repeat.
    struct
    {
        char const *name;
        std::uint32_t hunks;
        std::function<void(map_writer &)> record;
        std::vector<std::uint32_t> kinds;
    } const cases[] = {
        {"three of codec 0",
         3,
         [&](map_writer &chd)
         {
             // The kind before the first hunk counts as 0, so the run needs no leading 0: the
             // short repeat with argument 0 covers all 3 hunks.
             for (std::uint32_t h = 0; h < 3; ++h)
                 chd.hunk_write_compressed(h, 0, blob, 16, 0x1234);
         },
         {7, 0}},
        {"two of codec 0",
         2,
         [&](map_writer &chd)
         {
             // A run of two is below the shortest repeat of 3, so both kinds are written out.
             for (std::uint32_t h = 0; h < 2; ++h)
                 chd.hunk_write_compressed(h, 0, blob, 16, 0x1234);
         },
         {0, 0}},
        {"stored, then 300 of codec 0",
         301,
         [&](map_writer &chd)
         {
             std::vector<std::uint8_t> const raw(512, 9);
             // Slot -1 stores the hunk as it is, with the full hunk size as its length.
             chd.hunk_write_compressed(0, -1, raw.data(), 512, 0x4321);
             // The result covers 1 hunk of kind 4, 1 of kind 0, 274 by the longest repeat (8, 15,
             // 15) and 0 + 6 + 19 = 25 by another: 301 in all. The hunk number serves as the CRC,
             // so the check below can tell every entry from its neighbours.
             for (std::uint32_t h = 1; h < 301; ++h)
                 chd.hunk_write_compressed(h, 0, blob, 16, std::uint16_t(h));
         },
         {4, 0, 8, 15, 15, 8, 0, 6}},
        {"self references to 7, 7, 8",
         12,
         [&](map_writer &chd)
         {
             // Nine hunks of kind 0 become a short repeat with argument 6, since 6 + 3 = 9.
             for (std::uint32_t h = 0; h < 9; ++h)
                 chd.hunk_write_compressed(h, 0, blob, 16, 0);
             // The first reference needs its target written out, kind 5. The second has the same
             // target, kind 9, and the third the next one, kind 10, so neither stores an offset.
             chd.hunk_copy_from_self(9, 7);
             chd.hunk_copy_from_self(10, 7);
             chd.hunk_copy_from_self(11, 8);
         },
         {7, 6, 5, 9, 10}},
    };
    for (auto const &c : cases)
    {
        std::string const path = tmp("map.chd");
        {
            // The block closes the file before coded_kinds and the second object read it.
            map_writer chd;
            ASSERT_FALSE(chd.create(path, std::uint64_t(c.hunks) * 512, 512, 512, ZLIB_ONLY)) << c.name;
            c.record(chd);
            ASSERT_FALSE(chd.compress_v5_map()) << c.name;
        }
        EXPECT_EQ(coded_kinds(path, c.hunks), c.kinds) << c.name;

        // Decoding gives the map back: kinds, lengths, offsets following each other, CRCs.
        chd_file chd;
        ASSERT_FALSE(chd.open(path)) << c.name;
        // previous_end stays 0 until a hunk with data has been seen. The data lies after the
        // header, so a real end cannot be 0.
        std::uint64_t offset = 0, previous_end = 0;
        std::uint32_t length = 0, crc = 0;
        for (std::uint32_t h = 0; h < c.hunks; ++h)
        {
            chd_file::chd_codec_type codec = 0;
            std::uint32_t bytes = 0;
            ASSERT_FALSE(chd.hunk_info(h, codec, bytes));
            ASSERT_FALSE(chd.hunk_map_entry(h, offset, length, crc));
            // The offset field of a reference is a hunk number and not a place in the file, so it
            // takes no part in the check that data follows without gaps.
            if (codec == chd_file::codec_self)
            {
                EXPECT_EQ(offset, h == 11 ? 8u : 7u) << c.name;
                continue;
            }
            if (previous_end)
            {
                EXPECT_EQ(offset, previous_end) << c.name << " hunk " << h;
            }
            previous_end = offset + length;
            if (c.hunks == 301)
            {
                EXPECT_EQ(crc, h == 0 ? 0x4321u : h) << h;
            }
        }
    }
}

TEST_F(ChdFile, CodedMapOfParentReferences)
{
    chd_file parent;
    ASSERT_FALSE(parent.open(make_parent(tmp("p.chd"), std::string(16 * 4096, 'p'), 4096)));
    std::string const path = tmp("child.chd");
    {
        map_writer chd;
        ASSERT_FALSE(chd.create(path, 16 * 4096, 4096, ZLIB_ONLY, parent));
        // Parent references count in units: a 4096-byte hunk has 8 units of 512, so hunk h at its
        // own place starts at unit h * 8.
        for (std::uint32_t h = 0; h < 16; ++h)
            chd.hunk_copy_from_parent(h, h * 8);
        ASSERT_FALSE(chd.compress_v5_map());
    }
    // Every hunk at its own place in the parent: one code, no parent fields.
    EXPECT_EQ(coded_kinds(path, 16), (std::vector<std::uint32_t>{11, 7, 12}));
    std::string const bytes = read_file(path);
    std::uint64_t const mapoffs = map_offset(bytes);
    // The width in bits of an explicit parent offset. It is 0 because no hunk here needs one.
    EXPECT_EQ(bytes[mapoffs + 14], 0); // parent width

    chd_file child;
    ASSERT_FALSE(child.open(path, false, &parent));
    std::uint64_t offset = 0;
    std::uint32_t length = 0, crc = 0;
    ASSERT_FALSE(child.hunk_map_entry(15, offset, length, crc));
    // The position is worked out again on decoding: hunk 15 times 8 units.
    EXPECT_EQ(offset, 120u);
}

TEST_F(ChdFile, TheSmallestCodedMapFitsAndADamagedOneIsRefused)
{
    std::uint8_t const blob[16] = {1, 2, 3};
    std::string const path = tmp("one.chd");
    {
        map_writer chd;
        ASSERT_FALSE(chd.create(path, 512, 512, 512, ZLIB_ONLY));
        chd.hunk_write_compressed(0, 0, blob, 16, 0xbeef);
        ASSERT_FALSE(chd.compress_v5_map());
    }
    chd_file chd;
    // With a single hunk the coded map is as short as it can get, and the open must still read it
    // without asking for more bytes than there are.
    ASSERT_FALSE(chd.open(path));
    chd.close();

    // The last coded byte holds the hunk's CRC field: the map's CRC-16 catches the change.
    std::string bytes = read_file(path);
    // Exclusive or with a nonzero value changes the byte whatever it was.
    bytes.back() = char(bytes.back() ^ 0x5a);
    write_file(tmp("damaged.chd"), bytes);
    EXPECT_EQ(chd.open(tmp("damaged.chd")), make_error_condition(chd_error::decompression_error));
    EXPECT_FALSE(chd.opened());
}

//-------------------------------------------------
//  hunks and bytes
//-------------------------------------------------

// A file stream that counts reads of the hunk data region.
class counting_stream : public util::random_read_write
{
public:
    // Takes over the file. Only reads that start at or after the given offset will count.
    counting_stream(util::core_file::ptr &&file, std::uint64_t from) : m_file(std::move(file)), m_from(from) {}

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        // The position has to be taken before the read, which moves it. Reads through read_at are
        // passed on without being counted, so the counts are meaningful only as long as hunk data
        // is fetched with seek and read.
        std::uint64_t position = 0;
        m_file->tell(position);
        if (position >= m_from)
            ++reads;
        return m_file->read(buffer, length, actual);
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return m_file->read_at(offset, buffer, length, actual);
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return m_file->seek(offset, whence);
    }
    std::error_condition tell(std::uint64_t &result) noexcept override { return m_file->tell(result); }
    std::error_condition length(std::uint64_t &result) noexcept override { return m_file->length(result); }
    std::error_condition finalize() noexcept override { return m_file->finalize(); }
    std::error_condition flush() noexcept override { return m_file->flush(); }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return m_file->write(buffer, length, actual);
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return m_file->write_at(offset, buffer, length, actual);
    }

    int reads = 0;

private:
    util::core_file::ptr m_file;
    std::uint64_t m_from;
};

// Two zlib hunks of 4096 bytes: "a..." and "b...", with the data after the header.
std::string two_zlib_hunks(std::string const &path)
{
    // Returns the unpacked contents for comparison. The file itself is written the way the
    // compressor would, but by hand: each hunk is packed, recorded in order and followed by the
    // coded map.
    std::string const data = std::string(4096, 'a') + std::string(4096, 'b');
    map_writer chd;
    EXPECT_FALSE(chd.create(path, 8192, 4096, 512, ZLIB_ONLY));
    for (std::uint32_t h = 0; h < 2; ++h)
    {
        std::string const hunk = data.substr(h * 4096, 4096);
        std::string const packed = raw_deflate(hunk);
        // The recorded CRC-16 is that of the unpacked hunk, not of the packed bytes, as it is
        // checked after decoding.
        util::crc16_creator crc;
        crc.append(hunk.data(), 4096);
        chd.hunk_write_compressed(h, 0, reinterpret_cast<std::uint8_t const *>(packed.data()),
                                  std::uint32_t(packed.size()), crc.finish());
    }
    EXPECT_FALSE(chd.compress_v5_map());
    return data;
}

TEST_F(ChdFile, ByteReadsGoThroughTheOneHunkCache)
{
    std::string const path = tmp("two.chd");
    std::string const data = two_zlib_hunks(path);
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file));
    auto counted = std::make_unique<counting_stream>(std::move(file), 124);
    // The reference is taken before the pointer moves into chd. It stays valid as long as chd
    // keeps the stream open.
    counting_stream &stream = *counted;
    chd_file chd;
    ASSERT_FALSE(chd.open(util::random_read_write::ptr(std::move(counted))));
    // Reading the map during the open may already have counted, so only the difference from here
    // on is compared.
    int const after_open = stream.reads;

    // Ten bytes across the hunk boundary decode each hunk once and keep the second.
    char buffer[10];
    // Bytes 4091 to 4095 come from hunk 0 and 4096 to 4100 from hunk 1, which makes two reads of
    // packed data.
    ASSERT_FALSE(chd.read_bytes(4091, buffer, 10));
    EXPECT_EQ(std::string(buffer, 10), "aaaaabbbbb");
    EXPECT_EQ(stream.reads - after_open, 2);
    // Bytes 5000 to 5009 lie in hunk 1, which is still in the cache, so the count does not move.
    ASSERT_FALSE(chd.read_bytes(5000, buffer, 10));
    EXPECT_EQ(stream.reads - after_open, 2);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, 'b'));

    // Nothing at all for a request of 0 bytes; out of range past the end.
    ASSERT_FALSE(chd.read_bytes(1u << 30, nullptr, 0));
    // 8190 + 10 is 8 bytes past the end. Below, units 15 and 16 are asked for and the file has
    // units 0 to 15. The buffer is far too small for two units, so nothing may be copied before
    // the range check.
    EXPECT_EQ(chd.read_bytes(8190, buffer, 10), make_error_condition(chd_error::hunk_out_of_range));
    EXPECT_EQ(chd.read_units(15, buffer, 2), make_error_condition(chd_error::hunk_out_of_range));
    EXPECT_EQ(stream.reads - after_open, 2);
}

TEST_F(ChdFile, UncompressedHunkWrites)
{
    std::string const path = tmp("w.chd");
    chd_file chd;
    ASSERT_FALSE(chd.create(path, 4 * 4096, 4096, 512, NONE));
    // Filled with something other than zero, so the read of an unwritten hunk has to clear the
    // buffer itself.
    std::string buffer(4096, '\x55');
    ASSERT_FALSE(chd.read_hunk(3, buffer.data()));
    EXPECT_EQ(buffer, std::string(4096, '\0'));

    // An all-zero hunk takes no space.
    std::uint64_t const empty = std::filesystem::file_size(path);
    // The buffer holds zeros from the read above. Without a parent, an unwritten hunk already
    // reads as zeros, so nothing is stored.
    ASSERT_FALSE(chd.write_hunk(2, buffer.data()));
    EXPECT_EQ(std::filesystem::file_size(path), empty);
    chd_file::chd_codec_type codec = 0;
    std::uint32_t bytes = 0;
    ASSERT_FALSE(chd.hunk_info(2, codec, bytes));
    // This is also the answer for an unwritten hunk in a file that has no parent.
    EXPECT_EQ(codec, chd_file::codec_parent);

    // Written twice: the same place, the file does not grow; the cache follows a direct write.
    char first[4];
    // Brings hunk 1 into the cache while it is still zero. The direct writes below must replace or
    // drop that copy, or the later read_bytes would show old data.
    ASSERT_FALSE(chd.read_bytes(4096, first, 4));
    ASSERT_FALSE(chd.write_hunk(1, std::string(4096, 'x').data()));
    std::uint64_t const once = std::filesystem::file_size(path);
    // Hunk data starts at a multiple of the hunk size, because the 4-byte map entry holds a block
    // number and not a byte offset.
    EXPECT_EQ(once % 4096, 0u);
    ASSERT_FALSE(chd.write_hunk(1, std::string(4096, 'y').data()));
    EXPECT_EQ(std::filesystem::file_size(path), once);
    ASSERT_FALSE(chd.read_bytes(4096, first, 4));
    EXPECT_EQ(std::string(first, 4), "yyyy");
    ASSERT_FALSE(chd.hunk_info(1, codec, bytes));
    EXPECT_EQ(codec, chd_file::codec_none);

    // Writing one unit changes only part of hunk 0: the other 512 + 3072 bytes have to come out as
    // they were.
    ASSERT_FALSE(chd.write_units(1, std::string(512, 'u').data()));
    ASSERT_FALSE(chd.read_hunk(0, buffer.data()));
    EXPECT_EQ(buffer, std::string(512, '\0') + std::string(512, 'u') + std::string(3072, '\0'));
    EXPECT_EQ(chd.write_hunk(4, buffer.data()), make_error_condition(chd_error::hunk_out_of_range));
}

TEST_F(ChdFile, AChildShowsItsParentUnderWhatItWrites)
{
    std::string pattern(8192, '\0');
    // 23 does not divide 4096, so the two hunks differ and a read of the wrong one would show.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = char('A' + i % 23);
    chd_file parent;
    ASSERT_FALSE(parent.open(make_parent(tmp("p.chd"), pattern, 4096)));

    std::string const childpath = tmp("c.dif");
    {
        chd_file child;
        ASSERT_FALSE(child.create(childpath, 8192, 4096, NONE, parent));
        // Only 10 bytes are given, but a hunk is stored whole, so the rest of hunk 0 is filled
        // from the parent at this moment. That is why it can be read later without the parent.
        ASSERT_FALSE(child.write_bytes(100, "0123456789", 10));
        // Zeros written over the parent hide it; they are not "nothing written".
        ASSERT_FALSE(child.write_hunk(1, std::string(4096, '\0').data()));
    }
    chd_file child;
    ASSERT_FALSE(child.open(childpath));
    EXPECT_TRUE(child.parent_missing());
    std::string buffer(4096, '\0');
    EXPECT_EQ(child.read_hunk(0, buffer.data()), std::error_condition()); // written: no parent needed
    child.close();
    // Opened without it, an untouched hunk needs the parent.
    {
        chd_file onlychild;
        // Created and closed with nothing written, so both hunks still depend on the parent.
        ASSERT_FALSE(onlychild.create(tmp("c2.dif"), 8192, 4096, NONE, parent));
    }
    chd_file orphan;
    ASSERT_FALSE(orphan.open(tmp("c2.dif")));
    // Filling the buffer with zeros here would be wrong data, so a missing parent is an error of
    // its own.
    EXPECT_EQ(orphan.read_hunk(0, buffer.data()), make_error_condition(chd_error::requires_parent));
    chd_file::chd_codec_type codec = 0;
    std::uint32_t bytes = 0;
    ASSERT_FALSE(orphan.hunk_info(0, codec, bytes));
    EXPECT_EQ(codec, chd_file::codec_parent);

    ASSERT_FALSE(child.open(childpath, false, &parent));
    ASSERT_FALSE(child.read_hunk(0, buffer.data()));
    std::string expected = pattern.substr(0, 4096);
    expected.replace(100, 10, "0123456789");
    EXPECT_EQ(buffer, expected);
    // With the parent present again, its pattern must not show through the zeros stored in the
    // child.
    ASSERT_FALSE(child.read_hunk(1, buffer.data()));
    EXPECT_EQ(buffer, std::string(4096, '\0'));
}

TEST_F(ChdFile, AParentReferenceMayStartAtAnyUnit)
{
    std::string pattern(8192, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all units alike. Adding the unit
    // number makes each of the 16 units different, so a wrong start would be noticed.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = char(i * 7 + i / 512);
    chd_file parent;
    ASSERT_FALSE(parent.open(make_parent(tmp("p.chd"), pattern, 4096)));
    {
        map_writer chd;
        ASSERT_FALSE(chd.create(tmp("c.chd"), 4096, 4096, ZLIB_ONLY, parent));
        // Unit 3 is byte 1536, so the hunk runs to byte 5632 and crosses the parent's hunk
        // boundary at 4096. The read has to join parts of two parent hunks.
        chd.hunk_copy_from_parent(0, 3);
        ASSERT_FALSE(chd.compress_v5_map());
    }
    chd_file child;
    ASSERT_FALSE(child.open(tmp("c.chd"), false, &parent));
    std::string buffer(4096, '\0');
    ASSERT_FALSE(child.read_hunk(0, buffer.data()));
    EXPECT_EQ(buffer, pattern.substr(3 * 512, 4096));
}

//-------------------------------------------------
//  damaged files
//-------------------------------------------------

TEST_F(ChdFile, DamagedFilesFailFastWithTheirCondition)
{
    std::string const zlibpath = tmp("two.chd");
    two_zlib_hunks(zlibpath);
    std::string const good = read_file(zlibpath);
    std::uint64_t const mapoffs = map_offset(good);

    // Takes the bytes by value, so the image passed in stays good for the next row. Values are
    // written over the old bytes and the length does not change.
    auto patched_at = [&](std::string bytes, std::size_t offset, std::string const &value)
    {
        bytes.replace(offset, value.size(), value);
        return bytes;
    };
    std::string const v5 = read_file(make_image("v5.chd", digest(0x11)));

    // Version 4 references: forward, and a chain of 100,000 backward ones ending in a pattern.
    std::vector<old_hunk> forward = {{chd_file::old_self_hunk, "", 1, 0}, {chd_file::old_pattern, "", 7, 0}};
    std::vector<old_hunk> longchain;
    // The pattern's CRC field is 0, so the flag that turns off the check is added to its type.
    longchain.push_back({std::uint8_t(chd_file::old_pattern | chd_file::old_no_crc), "", 0x4142434445464748, 0});
    // Each hunk refers to the one before it, so reading hunk 100,000 takes 100,000 steps to reach
    // the pattern. A reader that called itself for each step would go that deep on the stack.
    for (std::uint32_t h = 1; h <= 100000; ++h)
        longchain.push_back({chd_file::old_self_hunk, "", h - 1, 0});

    // Four stored hunks, the file cut in the middle of the third: the fourth lies past the end.
    std::string cut;
    {
        std::string const path = tmp("cut.chd");
        chd_file chd;
        ASSERT_FALSE(chd.create(path, 4 * 4096, 4096, 512, NONE));
        // Written in order, so the hunks lie one after another in the file and cutting the third
        // also removes the fourth.
        for (std::uint32_t h = 0; h < 4; ++h)
            ASSERT_FALSE(chd.write_hunk(h, std::string(4096, char('a' + h)).data()));
        chd.close();
        cut = read_file(path);
        // The map of this image. It hides the outer mapoffs, which belongs to the compressed one.
        std::uint64_t const mapoffs = map_offset(cut);
        std::uint64_t third = 0;
        // Entry 2 starts 8 bytes into the map. It holds the hunk's place in blocks of 4096 bytes.
        for (int i = 0; i < 4; ++i)
            third = (third << 8) | std::uint8_t(cut[mapoffs + 8 + i]);
        ASSERT_NE(third, 0u);
        // Keeps the first half of the third hunk.
        cut.resize(third * 4096 + 2048);
    }

    // One metadata entry, then the same made longer than the file or pointing back at itself.
    std::string meta = read_file(make_image("meta.chd", digest(0x11)));
    std::uint64_t metaoffs = 0;
    for (int i = 0; i < 8; ++i)
        metaoffs = (metaoffs << 8) | std::uint8_t(meta[48 + i]);
    ASSERT_NE(metaoffs, 0u);
    // The length is the 3-byte field at offset 5 of the entry and the next offset the 8-byte field
    // at offset 8. The second copy names its own start as the next entry.
    std::string const metalong = patched_at(meta, metaoffs + 5, be(0xffffff, 3));
    std::string const metaloop = patched_at(meta, metaoffs + 8, be(metaoffs, 8));

    // Sizes are reached by patching the logical size at byte 32. With 4096-byte hunks, 2^41 bytes
    // are 2^29 hunks, and 4 bytes for each make a 2 GiB map; 2^40 bytes give 2^28 hunks and 2^38
    // give 2^26. The last two rows open and read normally, since their damage lies in the
    // metadata, and fail only when the entries are walked.
    struct
    {
        char const *name;
        std::string bytes;
        std::error_condition open;
        std::uint32_t hunk; // read when the open succeeds
        std::error_condition read;
        std::optional<std::uint32_t> then = {}; // read next, with the same result
        std::error_condition digest = {};       // of the overall digest and of a copy of the entries
    } const cases[] = {
        {"hunk size 0", patched_at(v5, 56, be(0, 4)), chd_error::invalid_file, 0, {}},
        {"hunk size 2^24", patched_at(v5, 56, be(0x1000000, 4)), chd_error::invalid_file, 0, {}},
        {"a 2 GiB map", patched_at(v5, 32, be(std::uint64_t(1) << 41, 8)), chd_error::invalid_file, 0, {}},
        {"a compressed map over 1 GiB",
         patched_at(good, 32, be(std::uint64_t(1) << 40, 8)),
         chd_error::invalid_file,
         0,
         {}},
        {"2^26 hunks from a coded map of a few bytes",
         patched_at(good, 32, be(std::uint64_t(1) << 38, 8)),
         chd_error::decompression_error,
         0,
         {}},
        {"a v4 hunk count of 2^32 - 1", old_image(4, 1, 4096, forward, {}, 0xffffffff), chd_error::invalid_file, 0, {}},
        {"a coded size past the end", patched_at(good, mapoffs, be(0x7ffffff0, 4)), std::errc::io_error, 0, {}},
        {"a forward self reference", old_image(4, 0, 4096, forward), {}, 0, chd_error::decompression_error},
        {"100,000 backward references", old_image(4, 0, 8, longchain), {}, 100000, {}},
        {"a hunk past the end, then one across it", cut, {}, 3, std::errc::io_error, 2},
        {"a metadata entry longer than the file", metalong, {}, 0, {}, {}, chd_error::invalid_metadata},
        {"a metadata chain back to its start", metaloop, {}, 0, {}, {}, chd_error::invalid_metadata},
    };
    for (auto const &c : cases)
    {
        std::string const path = tmp("hostile.chd");
        write_file(path, c.bytes);
        // Compares what is allocated before and after the open, not the peak in between. The
        // difference is signed, because an open may also leave less in use than before. 16 MiB
        // leaves room for the map of 100,001 hunks.
        struct mallinfo2 const before = mallinfo2();
        chd_file chd;
        EXPECT_EQ(chd.open(path), c.open) << c.name;
        struct mallinfo2 const after = mallinfo2();
        EXPECT_LT(std::int64_t(after.uordblks + after.hblkhd) - std::int64_t(before.uordblks + before.hblkhd),
                  std::int64_t(16) << 20)
            << c.name;
        if (!c.open)
        {
            std::string buffer(chd.hunk_size(), '\0');
            EXPECT_EQ(chd.read_hunk(c.hunk, buffer.data()), c.read) << c.name;
            if (c.then)
            {
                EXPECT_EQ(chd.read_hunk(*c.then, buffer.data()), c.read) << c.name;
            }
            // Starts with a value that is not null, so the call has something to overwrite.
            util::sha1_t overall = digest(0x55);
            EXPECT_EQ(chd.compute_overall_sha1(chd.raw_sha1(), overall), c.digest) << c.name;
            if (c.digest)
            {
                // The short form has no way to return a condition, so it answers with the null
                // digest when the entries cannot be walked.
                EXPECT_TRUE(chd.compute_overall_sha1(chd.raw_sha1()) == util::sha1_t::null) << c.name;
            }
            chd_file copy;
            ASSERT_FALSE(copy.create(tmp("copy.chd"), 4096, 4096, 512, NONE));
            // Cloning has to read the damaged chain and reports the same condition, instead of
            // copying without end.
            EXPECT_EQ(copy.clone_all_metadata(chd), c.digest) << c.name;
        }

        // The same bytes from memory, held in a block of exactly their size.
        util::core_file::ptr file;
        // A read beyond the data would leave the allocated block, where a memory checker can see
        // it. The results have to be the same as from disk.
        ASSERT_FALSE(util::core_file::open_ram_copy(c.bytes.data(), c.bytes.size(), OPEN_FLAG_READ, file));
        chd_file ram;
        EXPECT_EQ(ram.open(util::random_read_write::ptr(std::move(file))), c.open) << c.name << " in memory";
        if (!c.open)
        {
            std::string buffer(ram.hunk_size(), '\0');
            EXPECT_EQ(ram.read_hunk(c.hunk, buffer.data()), c.read) << c.name << " in memory";
            if (c.then)
            {
                EXPECT_EQ(ram.read_hunk(*c.then, buffer.data()), c.read) << c.name << " in memory";
            }
        }
    }

    // Entries recorded wrongly: more bytes than a hunk, a slot without a codec.
    {
        map_writer chd;
        ASSERT_FALSE(chd.create(tmp("bad.chd"), 2 * 4096, 4096, 512, ZLIB_ONLY));
        std::vector<std::uint8_t> const big(5000, 1);
        // Recording accepts both entries: 5000 bytes for a 4096-byte hunk, and slot 2 although
        // only slot 0 has a codec. The reader has to refuse them on its own.
        chd.hunk_write_compressed(0, 0, big.data(), 5000, 0);
        chd.hunk_write_compressed(1, 2, big.data(), 100, 0);
        ASSERT_FALSE(chd.compress_v5_map());
    }
    chd_file chd;
    ASSERT_FALSE(chd.open(tmp("bad.chd")));
    std::string buffer(4096, '\0');
    EXPECT_EQ(chd.read_hunk(0, buffer.data()), make_error_condition(chd_error::decompression_error));
    EXPECT_EQ(chd.read_hunk(1, buffer.data()), make_error_condition(chd_error::decompression_error));
    // Neither codec 0, which marks an empty slot, nor the zlib codec in use accepts this setting.
    EXPECT_EQ(chd.codec_configure(0, 1, nullptr), std::errc::invalid_argument);
    EXPECT_EQ(chd.codec_configure(CHD_CODEC_ZLIB, 1, nullptr), std::errc::invalid_argument);
}

TEST_F(ChdMetadata, LoopsAndLengthsPastTheEndAreInvalid)
{
    std::string const path = tmp("m.chd");
    {
        chd_file chd;
        ASSERT_FALSE(chd.create(path, 4096, 4096, 512, NONE));
        ASSERT_FALSE(chd.write_metadata(AAAA, 0, "one", 0));
        ASSERT_FALSE(chd.write_metadata(AAAA, 1, "two", 0));
    }
    std::vector<std::uint64_t> const offsets = chain(path);
    std::string bytes = read_file(path);
    std::string looped = bytes;
    // The second entry now leads back to the first, a loop of two entries. The damage in the other
    // copy is a length of 0xffffff, far more than the file holds.
    looped.replace(offsets[1] + 8, 8, be(offsets[0], 8));
    write_file(tmp("loop.chd"), looped);
    std::string longer = bytes;
    longer.replace(offsets[1] + 5, 3, be(0xffffff, 3));
    write_file(tmp("long.chd"), longer);

    chd_file chd;
    std::string text;
    ASSERT_FALSE(chd.open(tmp("loop.chd")));
    // Going round the loop would reach index 1000 in time. The walk must notice the loop instead,
    // both here and for a tag that is not in the chain.
    EXPECT_EQ(chd.read_metadata(AAAA, 1000, text), make_error_condition(chd_error::invalid_metadata));
    EXPECT_EQ(chd.read_metadata(0x42424242, 0, text), make_error_condition(chd_error::invalid_metadata));
    chd.close();
    ASSERT_FALSE(chd.open(tmp("long.chd")));
    EXPECT_EQ(chd.read_metadata(AAAA, 1, text), make_error_condition(chd_error::invalid_metadata));
}

//-------------------------------------------------
//  the compressor
//-------------------------------------------------

// Compresses bytes held in memory; a read can be made to fail.
class memory_compressor : public chd_file_compressor
{
public:
    // failing_read is the number of the read_data call that throws, counted from 0. The default of
    // -1 matches none, since the count starts at 0 and goes up.
    explicit memory_compressor(std::string const &source, int failing_read = -1)
        : m_source(source), m_failing_read(failing_read)
    {
    }

    // Runs to the end; the progress of each call, and its result.
    std::error_condition run(std::vector<std::pair<std::error_condition, double>> *steps = nullptr)
    {
        // Drives the compressor as a caller would: begin once, then continue until the condition
        // is neither compressing nor examining_parent. Those two mean that work goes on. Success
        // is the empty condition, and anything else is the failure.
        compress_begin();
        double progress = 0, ratio = 0;
        std::error_condition err;
        do
        {
            err = compress_continue(progress, ratio);
            // The final call is recorded as well, so the last step holds the result of the run.
            if (steps)
                steps->emplace_back(err, progress);
            if (err == chd_error::compressing || err == chd_error::examining_parent)
                m_ratios.push_back(ratio);
        } while (err == chd_error::compressing || err == chd_error::examining_parent);
        return err;
    }

    std::vector<double> const &ratios() const { return m_ratios; }

protected:
    void read_data(void *dest, std::uint64_t offset, std::uint32_t length) override
    {
        // The counter is atomic because the compressor may call this from a thread other than the
        // one that started the run.
        if (m_reads++ == m_failing_read)
            throw std::error_condition(chd_error::invalid_data);
        // There is no range check: the logical size given to create must not be larger than the
        // source.
        std::memcpy(dest, m_source.data() + offset, length);
    }

private:
    std::string m_source;
    int m_failing_read;
    std::atomic<int> m_reads{0};
    std::vector<double> m_ratios;
};

// Hunks that differ from each other and compress: numbered words.
std::string numbered_hunks(std::uint32_t hunks, std::uint32_t hunkbytes, std::uint32_t seed = 1)
{
    std::string data;
    // A fixed seed gives the same data in every run, so a test can also make equal contents twice.
    // The words are cut wherever the size ends.
    std::mt19937 random(seed);
    while (data.size() < std::size_t(hunks) * hunkbytes)
        data += "word" + std::to_string(random() % 5000) + ' ';
    data.resize(std::size_t(hunks) * hunkbytes);
    return data;
}

std::vector<chd_file::chd_codec_type> hunk_codecs(chd_file &chd)
{
    // One entry per hunk, in order. References show up as codec_self or codec_parent, which lets
    // tests count how each hunk was stored.
    std::vector<chd_file::chd_codec_type> codecs;
    for (std::uint32_t h = 0; h < chd.hunk_count(); ++h)
    {
        chd_file::chd_codec_type codec = 0;
        std::uint32_t bytes = 0;
        EXPECT_FALSE(chd.hunk_info(h, codec, bytes));
        codecs.push_back(codec);
    }
    return codecs;
}

TEST_F(ChdFile, EqualHunksAreCompressedOnceAndReferredTo)
{
    std::string const hunk = numbered_hunks(1, 4096);
    std::string source;
    for (int i = 0; i < 40; ++i)
        source += hunk;
    std::string const path = tmp("same.chd");
    {
        memory_compressor chd(source);
        ASSERT_FALSE(chd.create(path, source.size(), 4096, 512, ZLIB_ONLY));
        ASSERT_FALSE(chd.run());
    }
    // Hunk 0 compressed, then 39 references to it, all "the same as the last".
    EXPECT_EQ(coded_kinds(path, 40), (std::vector<std::uint32_t>{0, 9, 8, 1, 3}));
    chd_file chd;
    ASSERT_FALSE(chd.open(path));
    std::vector<chd_file::chd_codec_type> const codecs = hunk_codecs(chd);
    EXPECT_EQ(codecs[0], CHD_CODEC_ZLIB);
    EXPECT_EQ(std::count(codecs.begin(), codecs.end(), chd_file::codec_self), 39);

    // The raw digest covers the whole unpacked source, repeated hunks included, and not just what
    // was stored.
    util::sha1_creator sha;
    sha.append(source.data(), std::uint32_t(source.size()));
    EXPECT_TRUE(chd.raw_sha1() == sha.finish());
    std::string back(source.size(), '\0');
    ASSERT_FALSE(chd.read_bytes(0, back.data(), std::uint32_t(back.size())));
    EXPECT_EQ(back, source);
}

TEST_F(ChdFile, AChildFindsItsParentsWindows)
{
    std::string const parentdata = numbered_hunks(20, 4096);
    std::string const parentpath = tmp("parent.chd");
    {
        memory_compressor chd(parentdata);
        ASSERT_FALSE(chd.create(parentpath, parentdata.size(), 4096, 512, ZLIB_ONLY));
        ASSERT_FALSE(chd.run());
    }
    chd_file parent;
    ASSERT_FALSE(parent.open(parentpath));

    // In the shifted data, child hunk h begins 512 bytes later in the parent, at unit h * 8 + 1.
    // The last hunk joins the parent's end to its beginning, and no run of bytes in the parent
    // looks like that.
    struct
    {
        char const *name;
        std::string data;
    } const cases[] = {
        {"the same data", parentdata},
        // Shifted by one unit: every hunk but the last is a window of the parent.
        {"shifted by a unit", parentdata.substr(512) + parentdata.substr(0, 512)},
    };
    for (auto const &c : cases)
    {
        std::string const path = tmp("child.chd");
        std::vector<std::pair<std::error_condition, double>> steps;
        {
            memory_compressor chd(c.data);
            ASSERT_FALSE(chd.create(path, c.data.size(), 4096, ZLIB_ONLY, parent)) << c.name;
            ASSERT_FALSE(chd.run(&steps)) << c.name;
        }
        chd_file child;
        ASSERT_FALSE(child.open(path, false, &parent));
        std::vector<chd_file::chd_codec_type> const codecs = hunk_codecs(child);
        // Only the first 19 hunks are parent references in both rows. Hunk 19 is checked
        // separately below.
        for (std::uint32_t h = 0; h < 19; ++h)
        {
            ASSERT_EQ(codecs[h], chd_file::codec_parent) << c.name << " hunk " << h;
            std::uint64_t offset = 0;
            std::uint32_t length = 0, crc = 0;
            ASSERT_FALSE(child.hunk_map_entry(h, offset, length, crc));
            EXPECT_EQ(offset, h * 8 + (c.data == parentdata ? 0 : 1)) << c.name;
        }
        std::string back(c.data.size(), '\0');
        ASSERT_FALSE(child.read_bytes(0, back.data(), std::uint32_t(back.size())));
        EXPECT_EQ(back, c.data) << c.name;

        if (c.data == parentdata)
        {
            // All at their own places in the parent, and no compressed data.
            EXPECT_EQ(codecs[19], chd_file::codec_parent);
            // Kind 11 for the first hunk, then the shortest long repeat, 0 + 0 + 19, for the rest.
            EXPECT_EQ(coded_kinds(path, 20), (std::vector<std::uint32_t>{11, 8, 0, 0}));
        }
        else
        {
            EXPECT_EQ(codecs[19], CHD_CODEC_ZLIB);
        }

        // Both passes report their progress from 0 to 1, the first as examining the parent.
        bool second = false;
        double last = 0;
        for (auto const &[err, progress] : steps)
        {
            // The first compressing step marks the start of the second pass, whose progress begins
            // again at 0.
            if (err == chd_error::compressing && !second)
            {
                second = true;
                last = 0;
            }
            if (err == chd_error::examining_parent)
            {
                EXPECT_FALSE(second);
            }
            // The final step has an empty condition, so its progress is not compared.
            if (err)
            {
                EXPECT_GE(progress, last);
                EXPECT_LE(progress, 1.0);
                last = progress;
            }
        }
        EXPECT_TRUE(second);
    }
}

TEST_F(ChdFile, UncompressedOutputStoresOnlyWhatIsNotZero)
{
    std::string source(16 * 4096, '\0');
    source.replace(3 * 4096 + 10, 5, "hello");
    std::string const path = tmp("plain.chd");
    memory_compressor chd(source);
    ASSERT_FALSE(chd.create(path, source.size(), 4096, 512, NONE));
    ASSERT_FALSE(chd.run());
    // Uncompressed output gets no raw digest, even after a complete run.
    EXPECT_TRUE(chd.raw_sha1() == util::sha1_t::null);
    chd.close();
    // The header and 16 map entries take 124 + 64 = 188 bytes, so the only hunk with data starts
    // at the next multiple of 4096 and ends at 8192. The 15 zero hunks add nothing.
    EXPECT_EQ(std::filesystem::file_size(path), 2 * 4096u);
    ASSERT_FALSE(chd.open(path));
    std::string back(source.size(), '\0');
    ASSERT_FALSE(chd.read_bytes(0, back.data(), std::uint32_t(back.size())));
    EXPECT_EQ(back, source);
}

TEST_F(ChdFile, AFailedSourceReadEndsTheRun)
{
    // Five batches of 128 hunks; the third read fails, or the first. How many hunks the workers
    // have compressed when a call reports depends on the threads, but with the first read failing
    // none ever is: the ratio stays 1, not a division by nothing.
    std::string const source = numbered_hunks(640, 512);
    for (int const failing : {2, 0})
    {
        SCOPED_TRACE(failing);
        memory_compressor chd(source, failing);
        ASSERT_FALSE(chd.create(tmp("fail" + std::to_string(failing) + ".chd"), source.size(), 512, 512, ZLIB_ONLY));
        std::error_condition err;
        // Captures what the run prints while its result is kept through the reference. The
        // condition thrown by read_data appears only in that message; the caller gets a general
        // I/O error.
        std::string const errors = zelk::test::stderr_of([&] { err = chd.run(); });
        EXPECT_EQ(err, std::errc::io_error);
        EXPECT_EQ(errors, "CHD error occurred: Invalid data\n");
        ASSERT_FALSE(chd.ratios().empty());
        // Ratios reported before the failure still have to be usable numbers, above 0 and at most
        // 1.
        for (double const ratio : chd.ratios())
        {
            EXPECT_GT(ratio, 0.0);
            EXPECT_LE(ratio, 1.0);
            if (failing == 0)
            {
                EXPECT_EQ(ratio, 1.0);
            }
        }
    }
}

// Many threads over one run: the ring, the maps and the reader's hand-over under ThreadSanitizer
// (label tsan).
class ChdCompressThreads : public ChdFile
{
};

TEST_F(ChdCompressThreads, ThirtyTwoMebibytesOverAParent)
{
    // Asks for four processors whatever the machine has, for the whole test. It has to be set
    // before the compressors start their threads.
    zelk::test::scoped_env const processors("OSDPROCESSORS", "4");
    std::uint32_t const hunks = 8192; // 32 MiB
    std::string const source = numbered_hunks(hunks, 4096, 3);
    constexpr chd_file::chd_codec_type CODECS[4] = {CHD_CODEC_ZLIB, CHD_CODEC_HUFFMAN, 0, 0};
    std::string const parentpath = tmp("parent.chd");
    {
        memory_compressor chd(source);
        ASSERT_FALSE(chd.create(parentpath, source.size(), 4096, 512, CODECS));
        ASSERT_FALSE(chd.run());
    }
    chd_file parent;
    ASSERT_FALSE(parent.open(parentpath));
    std::string childdata = source;
    // Bytes 5000 to 5002 lie in hunk 1. Every other hunk equals the parent's, which gives the 8191
    // parent references counted below.
    childdata.replace(5000, 3, "new");
    memory_compressor child(childdata);
    ASSERT_FALSE(child.create(tmp("child.chd"), childdata.size(), 4096, CODECS, parent));
    ASSERT_FALSE(child.run());
    std::vector<chd_file::chd_codec_type> const codecs = hunk_codecs(child);
    EXPECT_EQ(std::count(codecs.begin(), codecs.end(), chd_file::codec_parent), std::ptrdiff_t(hunks - 1));
    std::string back(childdata.size(), '\0');
    // Read through the object that did the compressing, without closing it, so the map in memory
    // has to be complete after run.
    ASSERT_FALSE(child.read_bytes(0, back.data(), std::uint32_t(back.size())));
    // Compared as a truth value, so a failure does not print two strings of 32 MiB.
    EXPECT_TRUE(back == childdata);
}

} // namespace
