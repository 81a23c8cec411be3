// GCR codes, the Commodore and Victor sectors of GCR5 streams, and Macintosh zoned tracks.
#include "formats/flopimg.h"

#include "floppytracks.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;
using desc = fmt::desc_e;

TEST(FloppyGcr, Codes)
{
    // Each data bit is paired with a fixed 1 bit, so 0x00 leaves just the fixed bits, 1010 1010
    // twice, and 0xff fills in the rest.
    EXPECT_EQ(0xaaaa, fmt::gcr4_encode(0x00));
    EXPECT_EQ(0xffff, fmt::gcr4_encode(0xff));
    EXPECT_EQ(0x00, fmt::gcr4_decode(0xaa, 0xaa));
    EXPECT_EQ(0xff, fmt::gcr4_decode(0xff, 0xff));
    for (int v = 0; v < 256; ++v)
    {
        // The first disk byte is the high half of the code, which is why the decoder takes e >> 8
        // before the low byte.
        u16 const e = fmt::gcr4_encode(u8(v));
        ASSERT_EQ(v, fmt::gcr4_decode(u8(e >> 8), u8(e))) << v;
    }

    // Three bytes make four 6-bit values, each written as one disk byte; 0x96 is the code for the
    // value 0.
    EXPECT_EQ(0x96969696u, fmt::gcr6_encode(0, 0, 0));
    std::mt19937 random(6);
    for (int i = 0; i < 1000; ++i)
    {
        u8 const a = u8(random()), b = u8(random()), c = u8(random());
        u32 const e = fmt::gcr6_encode(a, b, c);
        // Preset to 1 so that an output the decoder failed to set would show up, unless the byte
        // happened to be 1.
        u8 va = 1, vb = 1, vc = 1;
        fmt::gcr6_decode(u8(e >> 24), u8(e >> 16), u8(e >> 8), u8(e), va, vb, vc);
        ASSERT_EQ(std::vector<u8>({a, b, c}), std::vector<u8>({va, vb, vc}));
    }

    u32 pos = 0;
    // The reader advances pos through its reference, hence the reset before each call. The group
    // 01010 stands for the nibble 0.
    EXPECT_EQ(0x00, fmt::sbyte_gcr5_r(bits_of("0101001010"), pos));
    pos = 0;
    // 00000 is not a valid group; it is expected to read as the nibble 0 rather than to stop the
    // reader.
    EXPECT_EQ(0x00, fmt::sbyte_gcr5_r(bits_of("0000000000"), pos));
    pos = 0;
    // The high nibble comes first: 01111 is 5 and 11011 is b.
    EXPECT_EQ(0x5b, fmt::sbyte_gcr5_r(bits_of("01111"
                                              "11011"),
                                      pos));
}

TEST(FloppyGcr, Nibbles)
{
    EXPECT_TRUE(fmt::generate_nibbles_from_bitstream({}).empty());
    // A nibble starts at a 1 bit, so a stream of zeros gives none at all.
    EXPECT_TRUE(fmt::generate_nibbles_from_bitstream(fmt::bitstream(300, false)).empty());
    std::vector<u8> const ones = fmt::generate_nibbles_from_bitstream(fmt::bitstream(800, true));
    EXPECT_EQ(std::vector<u8>(ones.size(), 0xff), ones);
    // 800 bits hold 100 nibbles; the bound lets the last one be lost at the end of the stream.
    EXPECT_GE(ones.size(), 99u);

    // Self-synchronising: zeros between nibbles are skipped.
    EXPECT_EQ(std::vector<u8>({0xd5, 0x96, 0xff}), fmt::generate_nibbles_from_bitstream(bits_of("11010101"
                                                                                                "00"
                                                                                                "10010110"
                                                                                                "0"
                                                                                                "11111111"
                                                                                                "000")));
}

// A GCR5 stream built cell by cell: syncs of ten 1 bits, then bytes.
struct gcr5_stream
{
    // Writes 20 one bits. Encoded data can't imitate that: its longest run is eight ones, as in 5
    // followed by e, 01111 11110.
    void sync() { fmt::raw_w(cells, 20, 0xfffff); }
    void byte(u8 value) { fmt::gcr5_w(cells, value); }
    // 0x55 encodes to 01111 four times over in every two bytes, so its runs of four ones are far
    // too short to pass for a sync.
    void gap()
    {
        for (int i = 0; i < 6; ++i)
            byte(0x55);
    }
    std::vector<u32> cells;
};

// The seed shifts every byte, so blocks of different sectors differ. The pattern repeats after 256
// bytes because 31 is odd, and the two halves of a 512-byte block are therefore equal.
std::vector<u8> block(int size, int seed)
{
    std::vector<u8> data(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        data[i] = u8(i * 31 + seed);
    return data;
}

TEST(FloppyGcr, CommodoreSectorsAndTheirChecks)
{
    gcr5_stream s;
    s.gap();
    for (int sector = 0; sector < 4; ++sector)
    {
        u8 const track = 18, id2 = 0x41, id1 = 0x42;
        // The header checksum is the XOR of the four bytes after it. Sector 0 gives 0 ^ 0x12 ^
        // 0x41 ^ 0x42 = 0x11; sector 1 gives 0x10, which the change below turns into 0x00.
        u8 checksum = u8(sector ^ track ^ id2 ^ id1);
        if (sector == 1)
            checksum ^= 0x10; // a wrong header: the sector is not read
        s.sync();
        for (u8 b : {u8(0x08), checksum, u8(sector), track, id2, id1})
            s.byte(b);
        s.gap();
        std::vector<u8> const data = block(256, sector);
        u8 sum = 0;
        s.sync();
        // The mark 0x07 stays out of the sum, which covers the 256 data bytes alone. A block holds
        // each byte value once, so the XOR comes to 0 and sector 2 writes 1.
        s.byte(0x07);
        for (u8 b : data)
        {
            s.byte(b);
            sum ^= b;
        }
        s.byte(sector == 2 ? u8(sum ^ 1) : sum); // a wrong data checksum: an empty entry
        s.gap();
    }
    fmt::sector_list const got = fmt::extract_sectors_from_bitstream_gcr5(buffer_cells(s.cells), 0, 35);
    // Unreadable sectors still take up an entry, so the index remains the sector number.
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(block(256, 0), got[0]);
    EXPECT_TRUE(got[1].empty()) << "bad header";
    EXPECT_TRUE(got[2].empty()) << "bad data checksum";
    // Header 1 is skipped but keeps its place: headers and data blocks pair by list order.
    EXPECT_EQ(block(256, 3), got[3]);

    // A stream of 99 bits is too short to hold a sector, and one of 5000 ones is a sync with no
    // header after it; both give an empty list, not empty sectors.
    EXPECT_TRUE(fmt::extract_sectors_from_bitstream_gcr5(fmt::bitstream(99, true), 0, 35).empty());
    EXPECT_TRUE(fmt::extract_sectors_from_bitstream_victor_gcr5(fmt::bitstream(99, true)).empty());
    EXPECT_TRUE(fmt::extract_sectors_from_bitstream_gcr5(fmt::bitstream(5000, true), 0, 35).empty());
}

TEST(FloppyGcr, CommodoreTracksFromAProgram)
{
    // The header checksum comes from the CBM CRC slot, filled when the loop pass ends.
    std::vector<u8> data(3 * 256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = u8(i * 7);
    std::vector<fmt::desc_s> sects;
    // The descriptors point into data, which must keep its storage until generate_track has run.
    for (int s = 0; s < 3; ++s)
        sects.push_back({256, data.data() + s * 256, u8(s), 0});
    // The loop runs for sectors 0 to 2. CRC slot 1 stands before the bytes it covers (sector,
    // track and the two ID bytes), while slot 2 follows its data. Both regions start after the
    // block mark, matching the checksums the extractor verifies. The -1 picks the sector of the
    // current pass.
    desc const program[] = {{fmt::OP_SECTOR_LOOP_START, 0, 2},
                            {fmt::OP_SYNC_GCR5, 2, 0},
                            {fmt::OP_GCR5, 0x08, 1},
                            {fmt::OP_CRC, 1, 0},
                            {fmt::OP_CRC_CBM_START, 1, 0},
                            {fmt::OP_SECTOR_ID_GCR5, 0, 0},
                            {fmt::OP_TRACK_ID_CBM35_GCR5, 0, 0},
                            {fmt::OP_GCR5, 0x41, 2},
                            {fmt::OP_CRC_END, 1, 0},
                            {fmt::OP_GCR5, 0x55, 8},
                            {fmt::OP_SYNC_GCR5, 2, 0},
                            {fmt::OP_GCR5, 0x07, 1},
                            {fmt::OP_CRC_CBM_START, 2, 0},
                            {fmt::OP_SECTOR_DATA_GCR5, -1, 0},
                            {fmt::OP_CRC_END, 2, 0},
                            {fmt::OP_CRC, 2, 0},
                            {fmt::OP_GCR5, 0x55, 8},
                            {fmt::OP_SECTOR_LOOP_END, 0, 0},
                            {fmt::OP_END, 0, 0}};
    // Cells for three sectors of 284 bytes at ten cells a byte, 8520 in all. The terms follow the
    // program's rows, a sync counting as two bytes, so a change to a row needs the same change
    // here.
    int const size = 3 * 10 * (2 + 1 + 1 + 1 + 1 + 2 + 8 + 2 + 1 + 256 + 1 + 8);
    floppy_image image(42, 1, floppy_image::FORM_5_25IN);
    fmt::generate_track(program, 17, 0, sects.data(), 3, size, &image);
    fmt::sector_list const got = fmt::extract_sectors_from_bitstream_gcr5(track_cells(image, 17, 0, size), 0, 35);
    ASSERT_EQ(3u, got.size());
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(std::vector<u8>(data.begin() + s * 256, data.begin() + (s + 1) * 256), got[s]) << s;
}

TEST(FloppyGcr, VictorSectorsAndSums)
{
    gcr5_stream s;
    s.gap();
    // Written out of order to show that the sector number in the header decides the place in the
    // list. Numbers 1 and 3 give four entries, with empty ones where no sector was found.
    for (int sector : {3, 1})
    {
        s.sync();
        // The marks are the reverse of the Commodore ones: 0x07 opens a header and 0x08 the data.
        // The sum 0x99 matches neither 0x20 + 3 nor 0x20 + 1, and no data sum is written, yet both
        // sectors are expected, so the extractor must not depend on the sums.
        for (u8 b : {u8(0x07), u8(0x20), u8(sector), u8(0x99)})
            s.byte(b);
        s.gap();
        s.sync();
        s.byte(0x08);
        for (u8 b : block(512, sector))
            s.byte(b);
        s.gap();
    }
    fmt::sector_list const got = fmt::extract_sectors_from_bitstream_victor_gcr5(buffer_cells(s.cells));
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(block(512, 1), got[1]);
    EXPECT_EQ(block(512, 3), got[3]);
    EXPECT_TRUE(got[0].empty());

    // The Victor header sum is 8 bits, the data sum 16 bits written low byte first.
    desc const program[] = {{fmt::OP_CRC_VICTOR_HEADER_START, 0, 0},
                            {fmt::OP_GCR5, 0x80, 1},
                            {fmt::OP_GCR5, 0x90, 1},
                            {fmt::OP_CRC_END, 0, 0},
                            {fmt::OP_CRC, 0, 0},
                            {fmt::OP_CRC_VICTOR_DATA_START, 1, 0},
                            {fmt::OP_GCR5, 0xff, 3},
                            {fmt::OP_CRC_END, 1, 0},
                            {fmt::OP_CRC, 1, 0},
                            {fmt::OP_END, 0, 0}};
    floppy_image image(42, 1, floppy_image::FORM_5_25IN);
    // 80 cells are exactly the program's eight bytes: two header bytes and their sum, three data
    // bytes and the two bytes of theirs. No row refers to a sector, so the sector list can be
    // null.
    fmt::generate_track(program, 0, 0, nullptr, 0, 80, &image);
    fmt::bitstream const bits = track_cells(image, 0, 0, 80);
    std::vector<u8> bytes;
    // The loop has no step of its own; each read moves pos on by one encoded byte.
    for (u32 pos = 0; bytes.size() < 8;)
        bytes.push_back(fmt::sbyte_gcr5_r(bits, pos));
    // 0x80 + 0x90 = 0x110 keeps its low byte 0x10, and 3 * 0xff = 0x2fd is written as fd 02.
    EXPECT_EQ(std::vector<u8>({0x80, 0x90, 0x10, 0xff, 0xff, 0xff, 0xfd, 0x02}), bytes);
}

// Twelve tag bytes and 512 data bytes for each sector of a Macintosh track.
struct mac_sectors
{
    mac_sectors(int track, int head, int count, bool with_tags = true) : bytes(std::size_t(count) * 524)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = u8(i * 97 + i / 524 + track);
        // The descriptors point into bytes, so bytes must not be resized, nor this object copied
        // and the original dropped, while the list is in use. Without tags the tag pointer is
        // null.
        for (int s = 0; s < count; ++s)
            list.push_back({u8(track), u8(head), u8(s), 0x22, with_tags ? bytes.data() + s * 524 : nullptr,
                            bytes.data() + s * 524 + 12});
    }
    // What the extractor should return for sector s: tags first, then data. Tags that were never
    // supplied come back as twelve zeros.
    std::vector<u8> expected(int s, bool with_tags = true) const
    {
        std::vector<u8> e(bytes.begin() + s * 524, bytes.begin() + (s + 1) * 524);
        if (!with_tags)
            std::fill(e.begin(), e.begin() + 12, 0);
        return e;
    }
    std::vector<u8> bytes;
    std::vector<fmt::desc_gcr_sector> list;
};

TEST(FloppyMacTrack, ZonesRoundTrip)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    struct row
    {
        int track;
        int sectors;
        int cells;
    };
    // One track from each speed zone of 16 tracks; the sector count falls by one per zone, from 12
    // to 8. Track 47 is built without tags.
    for (row r : {row{0, 12, 76950}, row{16, 11, 70672}, row{47, 10, 64233}, row{63, 9, 57749}, row{79, 8, 51387}})
    {
        SCOPED_TRACE(r.track);
        mac_sectors const s(r.track, 1, r.sectors, r.track != 47);
        fmt::build_mac_track_gcr(r.track, 1, &image, s.list.data());
        // Tracks from 64 up all use zone 4; dividing alone would give 5 for track 80.
        EXPECT_EQ(r.cells, fmt::cells_per_speed_zone[(r.track >= 64 ? 4 : r.track / 16)]);
        fmt::sector_list const got = fmt::extract_sectors_from_track_mac_gcr6(1, r.track, &image);
        ASSERT_EQ(std::size_t(r.sectors), got.size());
        for (int n = 0; n < r.sectors; ++n)
            EXPECT_EQ(s.expected(n, r.track != 47), got[n]) << n;
    }
    // Track 80 lies past the usual 80 tracks and must still be laid out as zone 4, with 8 sectors.
    floppy_image big(84, 1, floppy_image::FORM_3_5IN);
    mac_sectors const s(80, 0, 8);
    fmt::build_mac_track_gcr(80, 0, &big, s.list.data());
    EXPECT_EQ(8u, fmt::extract_sectors_from_track_mac_gcr6(0, 80, &big).size());
}

TEST(FloppyMacTrack, DamageStaysInItsSector)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    mac_sectors s(5, 0, 12);
    s.list[9].sector = 12; // a sector number of n or more is ignored
    fmt::build_mac_track_gcr(5, 0, &image, s.list.data());

    // Remove a transition inside the checksum of sector 4 (zone 0: the gap is 2,454 cells).
    int const n = 76950;
    // Sectors are 6208 cells apart, so this is 2454 + 24,832 + 6144 + 8 = cell 33,438. The window
    // of eight cells from there is one disk byte long.
    int const at = 2454 + 4 * 6208 + 6144 + 8;
    std::vector<u32> &cells = image.get_buffer(5, 0);
    auto const victim = std::find_if(cells.begin(), cells.end(),
                                     [&](u32 c)
                                     {
                                         // Turns a position on the revolution into a cell number.
                                         // The product needs 64 bits: with 76,950 cells it passes
                                         // 32 bits once c exceeds about 55,800.
                                         int const cell = int(u64(c) * n / floppy_image::REVOLUTION);
                                         return cell >= at && cell < at + 8;
                                     });
    // Erasing end() would be undefined, so the test has to stop here if the window held no
    // transition.
    ASSERT_NE(cells.end(), victim);
    // The other transitions are absolute positions and stay where they are, so the sectors after
    // this one keep their alignment.
    cells.erase(victim);

    fmt::sector_list const got = fmt::extract_sectors_from_track_mac_gcr6(0, 5, &image);
    ASSERT_EQ(12u, got.size());
    for (int k = 0; k < 12; ++k)
    {
        if (k == 4 || k == 9)
            EXPECT_TRUE(got[k].empty()) << k;
        else
            EXPECT_EQ(s.expected(k), got[k]) << k;
    }
}

} // namespace
