// ImageDisk images: the modes and their tracks, the stepping of 40-track images, the maps,
// compressed sectors, the loader's texts, and the legacy face's expanding writes.
#include "formats/imd_dsk.h"

#include "formattest.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// One track record for imd_file(), by default three 512-byte sectors, since size code 2 means 128
// << 2. The numbers set the sector count in the file, so records and any map must have as many
// entries.
struct imd_track
{
    u8 mode = 5;
    u8 cyl = 0;
    u8 head = 0;
    u8 size = 2;
    std::vector<u8> numbers = {1, 2, 3};
    // An empty map is left out of the file, and its flag in the head byte stays clear.
    std::vector<u8> cmap, hmap;
    // Per sector: the record type and its fill or data byte.
    std::vector<std::pair<u8, u8>> records = {{1, 0x11}, {2, 0xe5}, {1, 0x33}};
};

// Writes the text header up to its 0x1a end mark, then each track's five header bytes, numbers,
// maps and sector records. The reader finds the maps through bits 7 and 6 of the head byte, so
// head 1 with both maps is stored as 0xC1.
bytes imd_file(std::vector<imd_track> const &tracks)
{
    byte_writer w;
    w.text("IMD 1.18: 01/01/2024 00:00:00\r\nnotes\x1a");
    for (imd_track const &t : tracks)
    {
        u8 head = t.head;
        if (!t.cmap.empty())
            head |= 0x80;
        if (!t.hmap.empty())
            head |= 0x40;
        w.u8v(t.mode).u8v(t.cyl).u8v(head).u8v(unsigned(t.numbers.size())).u8v(t.size);
        w.append(t.numbers).append(t.cmap).append(t.hmap);
        for (auto const &[type, value] : t.records)
        {
            w.u8v(type);
            // Type 0 and types above 8 are a type byte alone, with no data after it.
            if (type == 0 || type > 8)
                continue;
            // Odd types carry the full sector and even types one byte that stands for all of it.
            // The shift needs a small size code, so tracks with code 255 must use type 0 or even
            // types.
            if (type & 1)
                w.fill(std::size_t(128) << t.size, value);
            else
                w.u8v(value);
        }
    }
    return w.b;
}

// Reads a track back from the image's transitions rather than from the file. The cell size must
// match the track's rate: 2000 suits the 100,000 cells of a mode 5 track.
fmt::sector_list sectors_of(floppy_image &image, int track, int head, int cell_size)
{
    return fmt::extract_sectors_from_bitstream_mfm_pc(
        fmt::generate_bitstream_from_track(track, head, cell_size, &image));
}

TEST(ImdFormat, ModesRatesAndTracks)
{
    struct row
    {
        u8 mode;
        u32 form_factor;
        u64 cells;
    };
    // The cell counts are the 200,000,000 units of a revolution over the cell length: 2000 gives
    // 100,000, 4000 gives 50,000 and 1200 gives 166,666.
    for (row const &r : {row{5, floppy_image::FORM_3_5IN, 100000}, row{2, floppy_image::FORM_3_5IN, 50000},
                         row{3, floppy_image::FORM_5_25IN, 166666}})
    {
        imd_track t;
        t.mode = r.mode;
        t.size = r.mode < 3 ? 0 : 2;
        floppy_image image(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, imd_file({t}), image, r.form_factor, {floppy_image::DSHD}))
            << int(r.mode);
        EXPECT_TRUE(track_of_cells(image, 0, 0, r.cells)) << int(r.mode);
    }

    // Sector 2 compressed to 0xE5 reads as a full sector of it; the maps give the ID fields.
    imd_track mapped;
    mapped.cyl = 7;
    mapped.head = 1;
    mapped.cmap = {20, 21, 22};
    mapped.hmap = {0, 0, 0};
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, imd_file({mapped}), image, floppy_image::FORM_3_5IN));
    fmt::sector_list const s = sectors_of(image, 7, 1, 2000);
    EXPECT_EQ(bytes(512, 0xe5), sector_at(s, 2));
    EXPECT_EQ(bytes(512, 0x33), sector_at(s, 3));
    // The first ID field holds C 20 and H 0 though the track is cylinder 7, head 1.
    auto const bits = fmt::generate_bitstream_from_track(7, 1, 2000, &image);
    u32 pos = 0;
    u16 window = 0;
    // Shifts the cells through a 16-bit window until it holds 0x4489, the MFM sync mark, which
    // ordinary data do not produce. The bound on pos ends the search on a track without one.
    while (pos < bits.size() && window != 0x4489)
        window = u16(window << 1 | bits[pos++]);
    // Skips the other two sync marks, 16 cells each, to reach the 0xFE address mark. Each
    // sbyte_mfm_r() call moves pos on by a byte, so the three checks below must stay in this
    // order.
    pos += 32;
    EXPECT_EQ(0xfe, fmt::sbyte_mfm_r(bits, pos));
    EXPECT_EQ(20, fmt::sbyte_mfm_r(bits, pos));
    EXPECT_EQ(0, fmt::sbyte_mfm_r(bits, pos));
}

TEST(ImdFormat, SteppingAndTheDrivesLimits)
{
    // Builds a file with cylinders 0, 10 and the given highest one, which is what tells the
    // stepped, single and refused cases apart.
    auto const cylinders = [](int highest)
    {
        std::vector<imd_track> list;
        for (int c : {0, 10, highest})
        {
            imd_track t;
            t.cyl = u8(c);
            list.push_back(t);
        }
        return imd_file(list);
    };
    floppy_image stepped(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, cylinders(39), stepped, floppy_image::FORM_5_25IN,
                           {floppy_image::DSDD, floppy_image::DSQD}));
    EXPECT_FALSE(stepped.get_buffer(20, 0).empty()) << "cylinder 10 on track 20";
    EXPECT_FALSE(stepped.get_buffer(78, 0).empty());
    // On a stepped image track 10 would belong to cylinder 5, which the file does not have. With
    // highest cylinder 40 there is no doubling, and cylinder 10 stays on track 10.
    EXPECT_TRUE(stepped.get_buffer(10, 0).empty());
    floppy_image single(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, cylinders(40), single, floppy_image::FORM_5_25IN, {floppy_image::DSQD}));
    EXPECT_FALSE(single.get_buffer(10, 0).empty());

    // With DSDD as the only variant, cylinder 42 is the last one accepted on this drive and 43 is
    // refused.
    floppy_image dd(84, 2, floppy_image::FORM_5_25IN);
    EXPECT_FALSE(load_bytes(FLOPPY_IMD_FORMAT, cylinders(43), dd, floppy_image::FORM_5_25IN, {floppy_image::DSDD}));
    EXPECT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, cylinders(42), dd, floppy_image::FORM_5_25IN, {floppy_image::DSDD}));

    struct row
    {
        imd_track t;
        char const *error;
    };
    // Each track breaks one limit by the least amount: cylinder 84 on tracks 0 to 83, head 2 on
    // heads 0 and 1. Code 255 comes with type 0 records, so imd_file() writes no data for it.
    imd_track far, high, variable;
    far.cyl = 84;
    high.head = 2;
    variable.size = 255;
    variable.records = {{0, 0}, {0, 0}, {0, 0}};
    for (row const &r : {row{far, "imd_format: Track 84 exceeds maximum of 84\n"},
                         row{high, "imd_format: Head 2 exceeds maximum of 2\n"},
                         row{variable, "imd_format: Unsupported variable sector size on track 0 head 0"}})
    {
        output_capture capture;
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        EXPECT_FALSE(load_bytes(FLOPPY_IMD_FORMAT, imd_file({r.t}), image, floppy_image::FORM_3_5IN)) << r.error;
        EXPECT_EQ(r.error, capture.errors());
    }

    // A record cut short, and no end of header.
    bytes cut = imd_file({imd_track()});
    // The last record holds 512 data bytes, so 412 are left. The header is whole, and the file is
    // still identified with 8 below: a score does not promise that the load succeeds.
    cut.resize(cut.size() - 100);
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_IMD_FORMAT, cut, image));
    EXPECT_FALSE(load_bytes(FLOPPY_IMD_FORMAT, bytes{'I', 'M', 'D', ' ', 'x'}, image));
    EXPECT_EQ(8, identify_bytes(FLOPPY_IMD_FORMAT, cut));
}

TEST(ImdLegacy, WritesExpandCompressedSectors)
{
    imd_track first;
    first.cyl = 0;
    imd_track second;
    second.cyl = 1;
    // Type 6 is a compressed sector with a CRC error, type 1 a plain one and type 3 a deleted one
    // in full. The flags below are expected in that order.
    second.records = {{6, 0x66}, {1, 0x77}, {3, 0x88}};
    bytes const file = imd_file({first, second});
    // Points at the stream handed to the image, so the test can measure the file after a write
    // while the image is open.
    owned_bytes_stream *view = nullptr;
    floppy_legacy_ptr image;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(file, &view), "imd", &floppyoptions_default[2], 0, image));
    EXPECT_EQ(2, floppy_get_tracks_per_disk(image.get()));

    bytes data(512);
    // The sector argument is an index from 0, not the number in the track's list: 1 gives the
    // second record, 0xE5, and 3 fails below although a sector is numbered 3.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 1, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(512, 0xe5), data) << "a compressed record fills the sector";
    unsigned long flags = 0;
    for (auto const &[index, expected] :
         {std::pair{0, SECTOR_FLAG_DATA_CRC_ERROR}, std::pair{1, 0ul}, std::pair{2, SECTOR_FLAG_DELETED_DATA}})
    {
        ASSERT_EQ(FLOPERR_SUCCESS,
                  floppy_get_indexed_sector_info(image.get(), 0, 1, index, nullptr, nullptr, nullptr, nullptr, &flags));
        EXPECT_EQ(expected, flags) << index;
    }

    bytes const patch(512, 0xab);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_write_indexed_sector(image.get(), 0, 0, 1, 0, patch.data(), patch.size(), 0));
    // The one fill byte gives way to 512 data bytes, so the file grows by 511 and everything
    // behind the record moves.
    EXPECT_EQ(file.size() + 511, view->peek().size());
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 1, 0, data.data(), data.size()));
    EXPECT_EQ(patch, data);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 1, 1, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(512, 0x77), data) << "the later track moved with its record";
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_write_sector(image.get(), 0, 0, 0, 0, patch.data(), patch.size(), 0))
        << "no numbered writes";
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 0, 3, 0, data.data(), data.size()));

    imd_track far;
    far.cyl = 90;
    floppy_legacy_ptr beyond;
    // Opening does not refuse a cylinder as high as 90; the error comes with the read.
    ASSERT_EQ(FLOPERR_SUCCESS,
              floppy_open(owned_stream(imd_file({first, far})), "imd", &floppyoptions_default[2], 0, beyond));
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(beyond.get(), 0, 90, 0, 0, data.data(), data.size()));

    // Size codes above 6 are 8,192-byte sectors, as the loader reads them (not 128 << 24, a sector
    // of 2 GiB in a file of a few bytes); code 255's per-sector sizes are not read.
    struct code_row
    {
        u8 code;
        floperr_t read;
        u32 length;
    };
    for (code_row const &r : {code_row{24, FLOPERR_SUCCESS, 8192}, code_row{7, FLOPERR_SUCCESS, 8192},
                              code_row{255, FLOPERR_UNSUPPORTED, 0}})
    {
        imd_track big;
        big.size = r.code;
        // Type 2 records hold one byte whatever the size code, so an 8,192-byte sector costs two
        // bytes in the file.
        big.records = {{2, 0x5a}, {2, 0xa5}, {2, 0x33}};
        floppy_legacy_ptr coded;
        ASSERT_EQ(FLOPERR_SUCCESS,
                  floppy_open(owned_stream(imd_file({big})), "imd", &floppyoptions_default[2], 0, coded));
        u32 length = 0;
        EXPECT_EQ(r.read, floppy_get_sector_length(coded.get(), 0, 0, 0, &length)) << int(r.code);
        EXPECT_EQ(r.length, length) << int(r.code);
        // A read of a part of the sector goes through a buffer of the sector's size.
        EXPECT_EQ(r.read, floppy_read_indexed_sector(coded.get(), 0, 0, 1, 100, data.data(), data.size()))
            << int(r.code);
        // Data is compared only after a successful read, since the buffer is shared by all the
        // rows.
        if (r.read == FLOPERR_SUCCESS)
        {
            EXPECT_EQ(bytes(512, 0xa5), data) << int(r.code);
        }
    }
}

// Works backwards from the end: past the zeros, then spaces turn into zeros until another
// character stops it. In "1  00" the two spaces become zeros and the 1 ends the run, so those
// before it stay; "ab 1" stops at once.
TEST(ImdFormat, FixnumTurnsSpacesBeforeTrailingZerosIntoZeros)
{
    char text[] = "date  1  00";
    // The end pointer is the terminator's place, hence the - 1. The text is changed in place and
    // keeps its length.
    imd_format::fixnum(text, text + sizeof(text) - 1);
    EXPECT_STREQ("date  10000", text);
    char plain[] = "ab 1";
    imd_format::fixnum(plain, plain + sizeof(plain) - 1);
    EXPECT_STREQ("ab 1", plain);
}

} // namespace
