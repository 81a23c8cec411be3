// CPC DSK images, standard and extended: the block offsets, the size rules of extended tracks,
// sectors without data, files cut short, the density of each track, the drive's limits, and the
// legacy face's sector access.
#include "formats/dsk_dsk.h"

#include "formattest.h"
#include "lib/util/strformat.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// One entry of a track's sector list together with the bytes stored for it. The size code n and
// data.size() are independent, so a test can claim 8192 bytes (code 6) while storing only 600.
struct dsk_sector
{
    u8 c, h, r, n, st1, st2;
    bytes data;
};

struct dsk_track
{
    // When false, an extended file gets a table byte of 0 and no block at all for this track. The
    // standard layout ignores the flag and writes the block anyway.
    bool present = true;
    // The size code in the track information, at offset 20 of the block, separate from the n of
    // each sector entry. Code 2 means 128 << 2 = 512 bytes.
    u8 n = 2;
    u8 rate = 0; // the data rate byte of the track information
    std::vector<dsk_sector> sectors;
};

// A file of tracks x sides blocks; the standard layout sizes every block like the largest.
bytes dsk_file(char const *signature, bool extended, int tracks, int sides,
               std::function<dsk_track(int, int)> const &track)
{
    // The blocks are built before anything is written, because the header needs the largest size
    // and the size table ahead of the track data. Sides vary fastest, so block i belongs to track
    // i / sides, side i % sides.
    std::vector<dsk_track> blocks;
    std::size_t largest = 0;
    for (int t = 0; t < tracks; ++t)
        for (int s = 0; s < sides; ++s)
        {
            blocks.push_back(track(t, s));
            // A block starts with 256 bytes of track information, so nine sectors of 512 bytes
            // make 256 + 4608 = 4864.
            std::size_t size = 256;
            for (auto const &sec : blocks.back().sectors)
                size += sec.data.size();
            largest = std::max(largest, size);
        }
    byte_writer w;
    // The signature is padded to 48 bytes, which puts the track count at 48, the side count at 49,
    // the standard block size at 50 and the size table at 52. A signature longer than 48
    // characters would wrap the unsigned subtraction.
    w.text(signature).fill(48 - std::string_view(signature).size()).u8v(unsigned(tracks)).u8v(unsigned(sides));
    w.le16(extended ? 0 : unsigned(largest));
    for (auto const &b : blocks)
    {
        std::size_t size = 256;
        for (auto const &sec : b.sectors)
            size += sec.data.size();
        // Table entries count units of 256 bytes, rounded up: 4864 bytes give 19. Each has to fit
        // in one byte.
        w.u8v(extended && b.present ? unsigned((size + 255) / 256) : 0);
    }
    // The table can run from 52 to 255, which is 204 blocks. With more, w.size() would pass 256
    // and the subtraction would wrap.
    w.fill(256 - w.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        dsk_track const &b = blocks[i];
        if (extended && !b.present)
            continue;
        std::size_t const start = w.size();
        // Within the block, the track is at 16, the side at 17, the rate at 18, the size code at
        // 20 and the sector count at 21. Entries of 8 bytes follow from 24, so at most 29 sectors
        // fit before the data at 256.
        w.text("Track-Info\r\n").fill(4).u8v(unsigned(i / unsigned(sides))).u8v(unsigned(i % unsigned(sides)));
        w.u8v(b.rate).u8v(0);
        w.u8v(b.n).u8v(unsigned(b.sectors.size())).u8v(0x4e).u8v(0xe5);
        for (auto const &sec : b.sectors)
            w.u8v(sec.c).u8v(sec.h).u8v(sec.r).u8v(sec.n).u8v(sec.st1).u8v(sec.st2).le16(unsigned(sec.data.size()));
        w.fill(start + 256 - w.size());
        for (auto const &sec : b.sectors)
            w.append(sec.data);
        // An extended block is rounded up to match its table byte: 256 + 600 + 512 + 512 = 1880
        // bytes become 2048, table value 8. A standard block is padded to the common size,
        // whatever it holds.
        std::size_t const block = extended ? (w.size() - start + 255) / 256 * 256 : largest;
        w.fill(start + block - w.size());
    }
    return w.b;
}

// Sectors 1 to 9, each filled with a byte worked out from its position, so that data read from a
// wrong block shows. The sum is cut to 8 bits: track 39, side 0, sector 9 gives 633, stored as
// 121.
dsk_track nine_sectors(int t, int s)
{
    dsk_track tr;
    for (int r = 1; r <= 9; ++r)
        tr.sectors.push_back({u8(t), u8(s), u8(r), 2, 0, 0, bytes(512, u8(t * 16 + s * 8 + r))});
    return tr;
}

// Decodes one track back into sectors indexed by their ID number. A revolution is 200,000,000
// units, so a cell of 1905 corresponds to about 105,000 cells, the double density track.
fmt::sector_list sectors_of(floppy_image &image, int t, int h)
{
    return fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(t, h, 1905, &image));
}

TEST(DskFormat, StandardAndExtendedLayouts)
{
    bytes const standard = dsk_file("MV - CPCEMU Disk-File\r\n", false, 40, 1, nine_sectors);
    EXPECT_EQ(8, identify_bytes(FLOPPY_DSK_FORMAT, standard));
    floppy_image image(84, 2, floppy_image::FORM_3IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, standard, image));
    EXPECT_EQ(bytes(512, u8(39 * 16 + 9)), sector_at(sectors_of(image, 39, 0), 9)) << "block 39 at 256 + 39 sizes";
    // A file with one side has no block for head 1, so that side stays unformatted.
    EXPECT_TRUE(image.get_buffer(0, 1).empty());

    // Track 5 side 0 absent from an extended image; the next ones load from their own blocks.
    bytes const extended = dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, 10, 2,
                                    [](int t, int s)
                                    {
                                        dsk_track tr = nine_sectors(t, s);
                                        // The absent track takes no space in the file, so each
                                        // later block sits one block earlier than its index
                                        // suggests. Tracks 5 side 1 and 9 side 1 below are found
                                        // only if the zero entry advances the offset by nothing.
                                        tr.present = !(t == 5 && s == 0);
                                        return tr;
                                    });
    floppy_image ext(84, 2, floppy_image::FORM_3IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, extended, ext));
    EXPECT_TRUE(ext.get_buffer(5, 0).empty());
    EXPECT_EQ(bytes(512, u8(5 * 16 + 8 + 3)), sector_at(sectors_of(ext, 5, 1), 3));
    EXPECT_EQ(bytes(512, u8(9 * 16 + 8 + 9)), sector_at(sectors_of(ext, 9, 1), 9));

    // "EXTENDED" alone is no extended image here (though the legacy face takes it).
    bytes odd = standard;
    // Only the first 8 bytes change, "MV - CPC" becoming "EXTENDED". The block size at offset 50
    // remains, which is why the load below still works with the standard layout.
    std::memcpy(odd.data(), "EXTENDED", 8);
    EXPECT_EQ(0, identify_bytes(FLOPPY_DSK_FORMAT, odd));
    // Starts at -1 so that the assertion after the call catches an index that was never set,
    // before it is used on the option table.
    int face = -1;
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_identify(owned_stream(odd), "dsk", floppyoptions_default, &face));
    ASSERT_GE(face, 0);
    EXPECT_STREQ("dsk", floppyoptions_default[face].name) << "the legacy face's vote";
    floppy_legacy_ptr opened;
    // Each capture must be closed by GetCapturedStdout before another can start, so the open sits
    // directly between the two.
    testing::internal::CaptureStdout();
    EXPECT_EQ(FLOPERR_SUCCESS,
              floppy_open_choices(owned_stream(odd), "dsk", floppyoptions_default, FLOPPY_FLAGS_READONLY, opened));
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "a vote of 100: no notice";
    floppy_image as_standard(84, 2, floppy_image::FORM_3IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, odd, as_standard));
    EXPECT_EQ(bytes(512, u8(2 * 16 + 4)), sector_at(sectors_of(as_standard, 2, 0), 4));
}

TEST(DskFormat, SectorSizesAndMissingData)
{
    // Size codes 6 then 2: 512 bytes each, though the data advance by each entry's length.
    bytes const file = dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, 1, 1,
                                [](int, int)
                                {
                                    dsk_track tr;
                                    // Code 6 promises 8192 bytes but the entry stores 600. The
                                    // next sector is found only by stepping over those 600 bytes,
                                    // not over 512 or 8192.
                                    tr.sectors.push_back({0, 0, 1, 6, 0, 0, bytes(600, 0x11)});
                                    tr.sectors.push_back({0, 0, 2, 2, 0, 0, bytes(512, 0x22)});
                                    // The entry still carries 512 bytes in the file; the status
                                    // bit alone decides that no data field is written.
                                    tr.sectors.push_back({0, 0, 3, 2, 0x04, 0, bytes(512, 0x33)});
                                    return tr;
                                });
    floppy_image image(84, 2, floppy_image::FORM_3IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, file, image));
    fmt::sector_list const s = sectors_of(image, 0, 0);
    // This has to be an assertion, because the next line takes 512 bytes from the sector and would
    // run past a shorter one.
    ASSERT_EQ(8192u, sector_at(s, 1).size()) << "read back by its ID's size code";
    EXPECT_EQ(bytes(512, 0x11), bytes(s[1].begin(), s[1].begin() + 512));
    EXPECT_EQ(bytes(512, 0x22), sector_at(s, 2)) << "from its own data, after the 600 of the first entry";
    EXPECT_TRUE(sector_at(s, 3).empty()) << "status bit 2: an ID without a data field";
}

TEST(DskFormat, TracksAndSidesBeyondTheDrive)
{
    struct row
    {
        int tracks;
        bool loads;
        char const *error;
        char const *warning;
    };
    // The drive has 80 tracks. An excess of two is dropped with a warning and an excess of three
    // is refused, so 82 and 83 sit on either side of the limit.
    std::vector<row> const rows = {
        {43, true, "", ""},
        {82, true, "",
         "dsk: Floppy disk has a slight excess of tracks for this drive that will be discarded (floppy tracks=82, "
         "drive tracks=80).\n"},
        {83, false, "dsk: Floppy disk has too many tracks for this drive (floppy tracks=83, drive tracks=80).\n", ""},
    };
    for (row const &r : rows)
    {
        output_capture capture;
        floppy_image image(80, 2, floppy_image::FORM_3_5IN);
        EXPECT_EQ(r.loads,
                  load_bytes(FLOPPY_DSK_FORMAT,
                             dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, r.tracks, 1, nine_sectors),
                             image))
            << r.tracks;
        EXPECT_EQ(r.error, capture.errors()) << r.tracks;
        EXPECT_EQ(r.warning, capture.warnings()) << r.tracks;
        if (r.loads)
        {
            // Looks at the last track that can exist: 42 for a file of 43 tracks, and 79 for one
            // of 82, where the drive ends first.
            EXPECT_FALSE(image.get_buffer(std::min(r.tracks, 80) - 1, 0).empty()) << r.tracks;
        }
    }
    output_capture capture;
    floppy_image one_head(80, 1, floppy_image::FORM_3_5IN);
    // The first 8 characters of the signature are enough for the standard layout to load here.
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, dsk_file("MV - CPC", false, 2, 2, nine_sectors), one_head));
    EXPECT_EQ("dsk: Floppy disk has excess of heads for this drive that will be discarded (floppy heads=2, drive "
              "heads=1).\n",
              capture.warnings());

    // More blocks than the extended table holds: refused by both faces.
    bytes huge(256 + 512, 0);
    std::memcpy(huge.data(), "EXTENDED CPC DSK", 16);
    // 255 tracks by 2 sides make 510 blocks, while the table has room for 204. Reading an entry
    // for each would run on into the track data.
    huge[48] = 255;
    huge[49] = 2;
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_DSK_FORMAT, huge, image));
    floppy_legacy_ptr legacy;
    // The option is picked by position, so a new entry ahead of this one in the table would make
    // these tests open the image as another format.
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_open(owned_stream(huge), "dsk", &floppyoptions_default[4], 0, legacy));
}

TEST(DskFormat, AFileCutShortLoadsItsWholeTracks)
{
    // Where the file ends, counted from the start of a block; the tracks before the cut track load.
    struct row
    {
        char const *what;
        bool extended;
        int sides;
        int cut_block;
        std::size_t into; // bytes of the cut block kept
        int whole;        // tracks loaded; -1: refused
    };
    // Offset 30 falls inside the first sector entry, which covers 24 to 31. Block 11 of a
    // two-sided file is track 5 side 1. In the last row the file ends at 4864 bytes into a block
    // of 5376, so only padding is lost.
    std::vector<row> const rows = {
        {"extended, in the sector data of track 20", true, 1, 20, 256 + 4 * 512 + 100, 20},
        {"extended, inside track 20's sector list", true, 1, 20, 30, 20},
        {"standard, at the start of track 20", false, 1, 20, 0, 20},
        {"two sides, in side 1 of track 5: both sides of it stay unformatted", true, 2, 11, 1000, 5},
        {"in track 0: nothing of the disk is there", true, 1, 0, 300, -1},
        {"in the padding after the last sector: the whole file", false, 1, 39, 256 + 9 * 512 + 0, 40},
    };
    for (row const &r : rows)
    {
        // The standard layout pads every block to the largest: one longer track makes room.
        bytes const full = dsk_file(r.extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n" : "MV - CPCEMU Disk-File\r\n",
                                    r.extended, 40, r.sides,
                                    [](int t, int s)
                                    {
                                        dsk_track tr = nine_sectors(t, s);
                                        if (t == 0 && s == 0)
                                            tr.sectors.back().data.resize(1024, 0x99);
                                        return tr;
                                    });
        // Finds the start of the cut block from the file's own sizes. For block 20 of the extended
        // one-sided file this is 256 + 5376 + 19 * 4864 = 98048.
        std::size_t block = 256;
        for (int i = 0; i < r.cut_block; ++i)
            block += r.extended ? std::size_t(full[52 + i]) * 256 : (full[50] | std::size_t(full[51]) << 8);
        bytes const cut(full.begin(), full.begin() + long(block + r.into));
        output_capture capture;
        floppy_image image(84, 2, floppy_image::FORM_3IN);
        ASSERT_EQ(r.whole >= 0, load_bytes(FLOPPY_DSK_FORMAT, cut, image)) << r.what;
        if (r.whole < 0)
            continue;
        for (int t = 0; t < 40; ++t)
            for (int s = 0; s < r.sides; ++s)
            {
                if (t < r.whole)
                {
                    // Sector 9 is the last one on the track, so its data would be the first to
                    // suffer from a cut.
                    EXPECT_EQ(bytes(512, u8(t * 16 + s * 8 + 9)), sector_at(sectors_of(image, t, s), 9))
                        << r.what << ": track " << t << " side " << s;
                }
                else
                {
                    // For the two-sided row this includes track 5 side 0, although its block is
                    // whole in the file: a track loads with all its sides or not at all.
                    EXPECT_TRUE(image.get_buffer(t, s).empty()) << r.what << ": track " << t << " side " << s;
                }
            }
        EXPECT_EQ(r.whole < 40 ? util::string_format("dsk: image is truncated after track %d\n", r.whole - 1) : "",
                  capture.warnings())
            << r.what;
    }
}

TEST(DskFormat, DensityFromTheDataRateOrTheSectors)
{
    struct row
    {
        char const *what;
        bool extended;
        u8 rate;
        int sectors;
        u8 code;
        u32 form_factor;
        // Cells in one revolution of the loaded track, the measure of its density.
        u64 cells;
        u32 variant;
    };
    // MFM spends 16 cells on a data byte. Nine sectors of 512 bytes need 73,728 and fit in
    // 105,000; 18 need 147,456 and call for 200,000; two of 8192 bytes need 262,144 and call for
    // 400,000.
    std::vector<row> const rows = {
        {"nine sectors: double density", true, 0, 9, 2, floppy_image::FORM_3IN, 105000, 0},
        {"18 sectors need high density", true, 0, 18, 2, floppy_image::FORM_3_5IN, 200000, floppy_image::DSHD},
        {"the same in a standard image", false, 0, 18, 2, floppy_image::FORM_3_5IN, 200000, floppy_image::DSHD},
        {"nine sectors at the rate the track names", true, 2, 9, 2, floppy_image::FORM_3_5IN, 200000,
         floppy_image::DSHD},
        {"15 sectors at 360 rpm", true, 2, 15, 2, floppy_image::FORM_5_25IN, 166666, floppy_image::DSHD},
        {"rate 3: extra-high density", true, 3, 9, 2, floppy_image::FORM_3_5IN, 400000, floppy_image::DSED},
        {"16 KiB of sectors need extra-high density", true, 0, 2, 6, floppy_image::FORM_3_5IN, 400000,
         floppy_image::DSED},
        {"a rate byte of no density: by the sectors", true, 9, 18, 2, floppy_image::FORM_3_5IN, 200000,
         floppy_image::DSHD},
    };
    for (row const &r : rows)
    {
        std::size_t const length = std::size_t(128) << r.code;
        bytes const file = dsk_file(
            r.extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n" : "MV - CPCEMU Disk-File\r\n", r.extended, 2, 2,
            [&r, length](int t, int s)
            {
                dsk_track tr;
                tr.rate = r.rate;
                tr.n = r.code;
                // Sides are 32 apart and tracks 64 apart in the fill value, so up to 18 sectors on
                // two tracks and two sides never share a byte; the highest is 64 + 32 + 18 = 114.
                for (int n = 1; n <= r.sectors; ++n)
                    tr.sectors.push_back({u8(t), u8(s), u8(n), r.code, 0, 0, bytes(length, u8(t * 64 + s * 32 + n))});
                return tr;
            });
        floppy_image image(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, file, image, r.form_factor)) << r.what;
        EXPECT_TRUE(track_of_cells(image, 1, 1, r.cells)) << r.what;
        EXPECT_EQ(r.variant, image.get_variant()) << r.what;
        // Track 1 side 1 is the last block of the file, so it is reached only if the sizes of the
        // three before it were right. The cell length follows from the row: 200,000 cells give
        // 1000.
        fmt::sector_list const back = fmt::extract_sectors_from_bitstream_mfm_pc(
            fmt::generate_bitstream_from_track(1, 1, int(200'000'000 / r.cells), &image));
        EXPECT_EQ(bytes(length, u8(64 + 32 + r.sectors)), sector_at(back, std::size_t(r.sectors))) << r.what;
    }

    // More than extra-high density holds: the layout error stands.
    bytes const over = dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, 1, 1,
                                [](int, int)
                                {
                                    dsk_track tr;
                                    // Five sectors of 6144 bytes already need 491,520 cells, more
                                    // than the 400,000 of the densest track, and counting them as
                                    // 8192 bytes each only adds to that.
                                    for (int n = 1; n <= 5; ++n)
                                        tr.sectors.push_back({0, 0, u8(n), 6, 0, 0, bytes(6144, 0)});
                                    return tr;
                                });
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_THROW(load_bytes(FLOPPY_DSK_FORMAT, over, image, floppy_image::FORM_3_5IN), std::invalid_argument);
}

TEST(DskLegacy, SectorsByPositionWrittenInPlace)
{
    bytes const file = dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, 3, 2,
                                [](int t, int s)
                                {
                                    dsk_track tr = nine_sectors(t, s);
                                    // The third sector of each track stores 256 bytes while its
                                    // size code still says 512, so positions behind it are right
                                    // only if the stored lengths are added up.
                                    tr.sectors[2].data.resize(256);
                                    tr.sectors[4].st2 = 0x40;
                                    return tr;
                                });
    // Points at the stream handed to the image, so that the test can look at the bytes after
    // writing through the image.
    owned_bytes_stream *view = nullptr;
    floppy_legacy_ptr image;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(file, &view), "dsk", &floppyoptions_default[4], 0, image));
    EXPECT_EQ(2, floppy_get_heads_per_disk(image.get()));
    EXPECT_EQ(3, floppy_get_tracks_per_disk(image.get()));

    u32 length = 0;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_get_sector_length(image.get(), 1, 2, 2, &length));
    EXPECT_EQ(256u, length) << "an extended entry's own length";
    bytes data(512);
    // The arguments are head, track and position, counted from 0. Position 3 is therefore sector
    // ID 4, with fill value 2 * 16 + 8 + 4 = 44.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 1, 2, 3, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(512, u8(2 * 16 + 8 + 4)), data) << "position 3, after the short sector";
    int sector = 0;
    unsigned long flags = 0;
    ASSERT_EQ(FLOPERR_SUCCESS,
              floppy_get_indexed_sector_info(image.get(), 0, 1, 4, nullptr, nullptr, &sector, &length, &flags));
    EXPECT_EQ(5, sector);
    EXPECT_EQ(SECTOR_FLAG_DELETED_DATA, flags);
    // Positions end at 8 and heads at 1, so this read and the next are each one step outside the
    // disk.
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 1, 9, 0, data.data(), data.size()));
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 2, 0, 0, 0, data.data(), data.size()));

    bytes const patch(512, 0xab);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_write_sector(image.get(), 1, 2, 3, 0, patch.data(), patch.size(), 0));
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 1, 2, 3, 0, data.data(), data.size()));
    EXPECT_EQ(patch, data);
    EXPECT_EQ(file.size(), view->peek().size()) << "in place";
    util::option_resolution params(floplgcy_option_guide);
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_create(owned_stream({}), &floppyoptions_default[4], &params, nullptr));

    // A standard track whose size code claims sectors past the end of the file (code 30, taken as
    // 8: 32 KiB): refused; the track before it still reads.
    bytes standard = dsk_file("MV - CPCEMU Disk-File\r\n", false, 2, 1, nine_sectors);
    std::size_t const block = standard[0x32] | std::size_t(standard[0x33]) << 8;
    // Offset 20 of track 1's block is the size code of the track information, which the standard
    // layout uses in place of lengths in the sector list.
    standard[256 + block + 20] = 30;
    floppy_legacy_ptr claimed;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(standard), "dsk", &floppyoptions_default[4], 0, claimed));
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_read_sector(claimed.get(), 0, 0, 0, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(512, u8(1)), data);
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_get_sector_length(claimed.get(), 0, 1, 0, &length));
    // The 512 bytes asked for would lie within the file, at 5376 + 100. The read is refused
    // because the sector, at 32 KiB, would end at 38,144 in a file of 9984 bytes.
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_read_sector(claimed.get(), 0, 1, 0, 100, data.data(), data.size()));
}

TEST(DskLegacy, SizeCodesAreBoundedAt32KiB)
{
    // A damaged sector list: the ID's size code gives the length of indexed access, at most 32 KiB
    // (code 8), so no transfer is sized from a code of 32 and above.
    struct row
    {
        u8 code;
        u32 length;
    };
    for (row const &r : {row{2, 512}, row{8, 32768}, row{9, 32768}, row{31, 32768}, row{32, 32768}, row{255, 32768}})
    {
        bytes const file = dsk_file("EXTENDED CPC DSK File\r\nDisk-Info\r\n", true, 1, 1,
                                    [&r](int t, int s)
                                    {
                                        dsk_track tr = nine_sectors(t, s);
                                        // Only the code in the ID changes. The entry still stores
                                        // 512 bytes, so the claimed length and the stored length
                                        // disagree in every row but the first.
                                        tr.sectors[3].n = r.code;
                                        return tr;
                                    });
        floppy_legacy_ptr image;
        ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(file), "dsk", &floppyoptions_default[4], 0, image));
        u32 length = 0;
        ASSERT_EQ(FLOPERR_SUCCESS,
                  floppy_get_indexed_sector_info(image.get(), 0, 0, 3, nullptr, nullptr, nullptr, &length, nullptr));
        EXPECT_EQ(r.length, length) << int(r.code);
        bytes data(100);
        // Bytes 10 to 109 lie within the 512 stored, so the read succeeds whatever the code claims
        // and returns sector 4's fill value.
        EXPECT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 0, 0, 3, 10, data.data(), data.size()))
            << int(r.code);
        EXPECT_EQ(bytes(100, 4), data) << int(r.code);
    }
}

} // namespace
