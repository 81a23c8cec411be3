// CopyQM images: the run-length blocks, the density and heads rules, the sector numbering and
// sizes, the 4 MiB bound, and the legacy face's read-only sectors.
#include "formats/cqm_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// The defaults describe 80 x 2 x 9 x 512 = 737,280 bytes at density 0. The header keeps tracks in
// a single byte, so a test must stay at 255 or below or the count wraps.
struct cqm_params
{
    int sector_size = 512;
    int sectors = 9;
    int heads = 2;
    int density = 0;
    int tracks = 80;
    u8 base = 0;
    u8 byte2 = 0x14;
};

// The fixed part is 133 bytes, with two-byte fields stored low byte first. Byte 111 holds the
// length of the text appended after it, so the blocks begin at 133 + 4 = 137; a reader that
// skipped no text would take "note" for block data.
bytes cqm_header(cqm_params const &p)
{
    bytes h(133, 0);
    h[0] = 'C', h[1] = 'Q', h[2] = p.byte2;
    h[3] = u8(p.sector_size), h[4] = u8(p.sector_size >> 8);
    h[16] = u8(p.sectors), h[17] = u8(p.sectors >> 8);
    h[18] = u8(p.heads), h[19] = u8(p.heads >> 8);
    h[89] = u8(p.density);
    h[91] = u8(p.tracks);
    h[111] = 4;
    h[113] = p.base;
    h.insert(h.end(), {'n', 'o', 't', 'e'});
    return h;
}

// The disk's bytes as literal blocks of at most 1000, each track side starting a block.
bytes cqm_file(cqm_params const &p, bytes const &disk)
{
    byte_writer w;
    w.append(cqm_header(p));
    // The disk must be a whole number of track sides, as disk_of() gives for the same parameters,
    // because the copy below runs to side + track without looking at disk.size(). A default side
    // of 4,608 bytes becomes four blocks of 1,000 and one of 608.
    std::size_t const track = std::size_t(p.sectors) * std::size_t(p.sector_size);
    for (std::size_t side = 0; side < disk.size(); side += track)
        for (std::size_t at = side; at < side + track; at += 1000)
        {
            std::size_t const n = std::min<std::size_t>(1000, side + track - at);
            // A positive count announces that many literal bytes; the run form, with a negative
            // count, is written by hand in the tests that need it.
            w.le16(unsigned(n)).append(bytes(disk.begin() + long(at), disk.begin() + long(at + n)));
        }
    return w.b;
}

bytes disk_of(cqm_params const &p)
{
    bytes d(std::size_t(p.tracks) * p.heads * p.sectors * p.sector_size);
    // Each sector is filled with one value, its index times 3 plus 1: sector 0 holds 1, sector 1
    // holds 4, sector 14 holds 43. The values repeat after 256 sectors, so neighbouring sectors
    // differ and a read from the wrong place shows.
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = u8(i / std::size_t(p.sector_size) * 3 + 1);
    return d;
}

TEST(CqmFormat, BlocksAndTheirBounds)
{
    cqm_params p;
    p.tracks = 1, p.heads = 1, p.sectors = 1, p.sector_size = 128;
    byte_writer w;
    // 0x10000 - 5 is -5 in 16 bits, a run of five 0xe5 bytes. With the literal blocks of 3 and 120
    // bytes that makes 5 + 3 + 120 = 128, exactly the one sector of this geometry.
    w.append(cqm_header(p)).le16(0x10000 - 5).u8v(0xe5).le16(3).u8v(1).u8v(2).u8v(3).le16(120).fill(120, 0x77);
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_CQM_FORMAT, w.b, image, floppy_image::FORM_3_5IN));
    bytes expected = {0xe5, 0xe5, 0xe5, 0xe5, 0xe5, 1, 2, 3};
    expected.insert(expected.end(), 120, 0x77);
    // A cell of 2,000 ns matches the 100,000 cells of a 200 ms track at density 0. Reading with
    // another cell size would not recover the sector.
    EXPECT_EQ(expected, sector_at(fmt::extract_sectors_from_bitstream_mfm_pc(
                                      fmt::generate_bitstream_from_track(0, 0, 2000, &image)),
                                  1));

    // Blocks that would write far past the 4 MiB buffer are cut there.
    byte_writer big;
    big.append(cqm_header(p));
    // 0x8000 is a run of 32,768 bytes, so 128 of them fill 4 MiB and the other 72 have nowhere to
    // go. The image still loads, since its single sector was filled by the first run.
    for (int i = 0; i < 200; ++i)
        big.le16(0x8000).u8v(0x42);
    floppy_image cut(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_TRUE(load_bytes(FLOPPY_CQM_FORMAT, big.b, cut, floppy_image::FORM_3_5IN));

    // A block that runs past the end of the file, a geometry of more than 4 MiB or 256 sectors.
    bytes truncated = w.b;
    // The last block still announces 120 bytes but 110 are left.
    truncated.resize(truncated.size() - 10);
    floppy_image t(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_CQM_FORMAT, truncated, t, floppy_image::FORM_3_5IN));
    cqm_params wide;
    // 80 x 2 x 10 x 8,192 is 13,107,200 bytes, over the bound.
    wide.sector_size = 8192, wide.sectors = 10, wide.density = 1;
    floppy_image w2(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_CQM_FORMAT, cqm_header(wide), w2, floppy_image::FORM_3_5IN));
    cqm_params many;
    // 257 sectors of 16 bytes on two sides come to 8,224 bytes, far below 4 MiB, so the size bound
    // cannot be what refuses this one.
    many.sector_size = 16, many.sectors = 257, many.tracks = 1;
    floppy_image m(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_CQM_FORMAT, cqm_header(many), m, floppy_image::FORM_3_5IN));
}

TEST(CqmFormat, VariantsNumbersAndSizes)
{
    struct row
    {
        char const *what;
        cqm_params p;
        u32 form_factor;
        bool loads;
        u32 variant;
        // Variant and cells are 0 in the rows that must not load, where they are not compared.
        u64 cells; // of every track
    };
    cqm_params dd;
    cqm_params hd1;
    // The same 18 sectors load with two heads in the row for hd, so the head count alone makes the
    // difference.
    hd1.density = 1, hd1.heads = 1, hd1.sectors = 18;
    // Density 1 is high density, 500 kbit/s: 1.44 MB at 300 rpm, 1.2 MB at 360 rpm.
    cqm_params hd;
    // The data of 18 sectors takes 18 x 512 x 16 = 147,456 cells. That leaves room for headers and
    // gaps in the 200,000 cells of a 3.5 inch track, but not enough in the 166,666 of a 5.25 inch
    // one.
    hd.density = 1, hd.sectors = 18;
    cqm_params hd525;
    hd525.density = 1, hd525.sectors = 15;
    // Density 2, 1 Mbit/s: 2.88 MB.
    cqm_params ed;
    ed.density = 2, ed.sectors = 36;
    cqm_params ed1;
    // Nine sectors would easily fit a track at this density, so the refusal does not come from the
    // layout.
    ed1.density = 2, ed1.heads = 1;
    std::vector<row> const rows = {
        {"double density, 80 tracks, 5.25 inch", dd, floppy_image::FORM_5_25IN, true, floppy_image::DSQD, 100000},
        {"the same for 3.5 inch", dd, floppy_image::FORM_3_5IN, true, floppy_image::DSDD, 100000},
        {"high density, one head", hd1, floppy_image::FORM_3_5IN, false, 0, 0},
        {"high density", hd, floppy_image::FORM_3_5IN, true, floppy_image::DSHD, 200000},
        {"high density, 5.25 inch", hd525, floppy_image::FORM_5_25IN, true, floppy_image::DSHD, 166666},
        {"1.44 MB for a 5.25 inch drive", hd, floppy_image::FORM_5_25IN, false, 0, 0},
        {"extra high density", ed, floppy_image::FORM_3_5IN, true, floppy_image::DSED, 400000},
        {"extra high density, one head", ed1, floppy_image::FORM_3_5IN, false, 0, 0},
    };
    for (row const &r : rows)
    {
        floppy_image image(84, 2, r.form_factor);
        // Stays false if the loader throws, so a false return and a layout error both count as not
        // loading.
        bool loaded = false;
        try
        {
            loaded = load_bytes(FLOPPY_CQM_FORMAT, cqm_file(r.p, disk_of(r.p)), image, r.form_factor);
        }
        catch (std::invalid_argument const &)
        {
            // The track builder's layout error.
        }
        ASSERT_EQ(r.loads, loaded) << r.what;
        if (r.loads)
        {
            EXPECT_EQ(r.variant, image.get_variant()) << r.what;
            EXPECT_TRUE(track_of_cells(image, 0, 0, r.cells)) << r.what;
            EXPECT_TRUE(track_of_cells(image, 79, 1, r.cells)) << r.what;
        }
    }

    // Sectors numbered from base + 1, sized by the smallest code that holds them.
    struct number_row
    {
        u8 base;
        int size;
        int first;
        int code;
    };
    // The first number is base + 1 in 8 bits, so 0xff wraps to 0. The size code is the smallest
    // with 128 << code at least the sector size: 300 bytes need code 2, which is 512.
    for (number_row const &r : {number_row{0, 1024, 1, 3}, number_row{0xff, 128, 0, 0}, number_row{0x10, 300, 17, 2}})
    {
        cqm_params p;
        p.base = r.base, p.sector_size = r.size, p.tracks = 2, p.sectors = 4;
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        bytes const disk = disk_of(p);
        ASSERT_TRUE(load_bytes(FLOPPY_CQM_FORMAT, cqm_file(p, disk), image, floppy_image::FORM_3_5IN)) << r.size;
        fmt::sector_list const s =
            fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(1, 1, 2000, &image));
        bytes const back = sector_at(s, std::size_t(r.first + 2));
        ASSERT_EQ(std::size_t(128 << r.code), back.size()) << r.size;
        // Track 1, head 1 is the fourth side of four sectors, and first + 2 is its third sector:
        // (1 x 2 + 1) x 4 + 2 = 14. For 300-byte sectors the data starts at 4,200.
        std::size_t const at = std::size_t((1 * 2 + 1) * 4 + 2) * std::size_t(r.size);
        // Just the first r.size bytes are compared; a 300-byte sector comes back as 512 and the
        // rest is not checked.
        EXPECT_EQ(bytes(disk.begin() + long(at), disk.begin() + long(at) + r.size),
                  bytes(back.begin(), back.begin() + r.size))
            << r.size;
    }
    EXPECT_EQ(8, identify_bytes(FLOPPY_CQM_FORMAT, cqm_header(cqm_params())));
    cqm_params other;
    other.byte2 = 0x13;
    EXPECT_EQ(0, identify_bytes(FLOPPY_CQM_FORMAT, cqm_header(other)));
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    // Starts true so that the check below proves the call reported a failure.
    bool saved = true;
    EXPECT_TRUE(save_bytes(FLOPPY_CQM_FORMAT, image, &saved).empty());
    EXPECT_FALSE(saved);
}

TEST(CqmLegacy, ReadOnlySectorsByPosition)
{
    for (u8 byte2 : {u8(0x14), u8(0x00)})
    {
        cqm_params p;
        p.byte2 = byte2, p.tracks = 3, p.base = 4;
        bytes const disk = disk_of(p);
        floppy_legacy_ptr image;
        ASSERT_EQ(FLOPERR_SUCCESS,
                  floppy_open(owned_stream(cqm_file(p, disk)), "cqm", &floppyoptions_default[3], 0, image))
            << "the vote ignores byte 2";
        EXPECT_EQ(2, floppy_get_heads_per_disk(image.get()));
        EXPECT_EQ(3, floppy_get_tracks_per_disk(image.get()));
        bytes data(512);
        // The arguments are head 1, track 2, sector 5. With base 4 the sectors are numbered 5 to
        // 13, yet 5 is taken as a position: the expected data is that of the sixth sector, not of
        // the first.
        ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 1, 2, 5, 0, data.data(), data.size()));
        std::size_t const at = std::size_t((2 * 2 + 1) * 9 + 5) * 512;
        EXPECT_EQ(bytes(disk.begin() + long(at), disk.begin() + long(at + 512)), data);
        int sector = 0;
        EXPECT_EQ(FLOPERR_SUCCESS,
                  floppy_get_indexed_sector_info(image.get(), 0, 0, 2, nullptr, nullptr, &sector, nullptr, nullptr));
        EXPECT_EQ(7, sector) << "index + base + 1";
        // Nine sectors have positions 0 to 8, so 9 is the first one past the end, although a
        // sector numbered 9 is on the disk.
        EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 0, 9, 0, data.data(), data.size()));
        EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_write_sector(image.get(), 0, 0, 1, 0, data.data(), data.size(), 0));
    }

    // A one-sided disk indexes its track sides by track: 84 of them fit, an 85th is refused (its
    // slot lay past the table).
    for (int sides : {84, 85})
    {
        cqm_params p;
        p.heads = 1, p.sectors = 1, p.sector_size = 128, p.tracks = u8(sides);
        floppy_legacy_ptr image;
        EXPECT_EQ(sides == 84 ? FLOPERR_SUCCESS : FLOPERR_INVALID_IMAGE,
                  floppy_open(owned_stream(cqm_file(p, disk_of(p))), "cqm", &floppyoptions_default[3], 0, image))
            << sides;
    }

    // A geometry of more than 4 MiB is refused here as by the loader (each track side of it would
    // be unpacked into a buffer of its size).
    for (auto const &[sectors, opens] : {std::pair{128, FLOPERR_SUCCESS}, std::pair{129, FLOPERR_INVALID_IMAGE}})
    {
        cqm_params p;
        p.sectors = sectors, p.sector_size = 512, p.tracks = 32, p.heads = 2; // 4 MiB, and 32 KiB more
        floppy_legacy_ptr image;
        // The file is a header with no blocks, so opening checks the geometry without needing any
        // track data.
        EXPECT_EQ(opens, floppy_open(owned_stream(cqm_header(p)), "cqm", &floppyoptions_default[3], 0, image))
            << sectors;
    }
}

} // namespace
