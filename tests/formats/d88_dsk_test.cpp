// D88 images: the media types and their tracks, the sector headers, absent tracks, the size check,
// and the legacy face's lookups by number and by position.
#include "formats/d88_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// The four ID bytes are written to the sector header as given, without being checked against the
// track or the data length, so a test can build duplicates and odd numbers.
struct d88_sector
{
    u8 c, h, r, n;
    bytes data;
    // Zero means the header gets the real length of the list; another value is written in its
    // place.
    u16 count = 0;
};

// Tracks x sides entries; an empty sector list leaves the track out (offset 0).
bytes d88_file(u8 media, int tracks, int sides, std::function<std::vector<d88_sector>(int, int)> const &sectors,
               int size_adjust = 0)
{
    byte_writer w;
    // The text is padded to 26 bytes, which puts the media type at 27 and the file size at 28. The
    // size is a placeholder until the end, and the table of 164 track offsets starts at 32, so the
    // first track lies at 688.
    w.text("FIXTURE").fill(26 - 7).u8v(0).u8v(media).le32(0);
    std::size_t const table = w.size();
    w.fill(164 * 4);
    for (int t = 0; t < tracks; ++t)
        for (int s = 0; s < sides; ++s)
        {
            std::vector<d88_sector> const list = sectors(t, s);
            if (list.empty())
                continue;
            // Entries are numbered t x sides + s, so a one-sided file uses consecutive entries for
            // its tracks.
            w.put_le32(table + 4 * std::size_t(t * sides + s), u32(w.size()));
            for (d88_sector const &sec : list)
            {
                // Count, flags, padding and data length bring the sector header to 16 bytes,
                // directly followed by the data.
                w.u8v(sec.c).u8v(sec.h).u8v(sec.r).u8v(sec.n).le16(sec.count ? sec.count : unsigned(list.size()));
                w.u8v(0).u8v(0).u8v(0).fill(5).le16(unsigned(sec.data.size())).append(sec.data);
            }
        }
    // The full length is known here at last. A nonzero size_adjust makes the field disagree with
    // the file.
    w.put_le32(28, u32(int(w.size()) + size_adjust));
    return w.b;
}

std::vector<d88_sector> eight(int t, int s)
{
    std::vector<d88_sector> list;
    // Every sector is filled with t x 16 + s x 8 + r, which is different for each sector of the
    // first 15 tracks; track 1, side 1, sector 5 holds 29.
    for (int r = 1; r <= 8; ++r)
        list.push_back({u8(t), u8(s), u8(r), 3, bytes(1024, u8(t * 16 + s * 8 + r))});
    return list;
}

TEST(D88Format, MediaTypesAndTheirTracks)
{
    struct row
    {
        u32 form_factor;
        u64 cells;
    };
    bytes const hd = d88_file(0x20, 2, 2, eight);
    EXPECT_EQ(20, identify_bytes(FLOPPY_D88_FORMAT, hd));
    for (row const &r : {row{floppy_image::FORM_3_5IN, 200000}, row{floppy_image::FORM_5_25IN, 166666}})
    {
        floppy_image image(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_D88_FORMAT, hd, image, r.form_factor));
        EXPECT_EQ(floppy_image::DSHD, image.get_variant());
        EXPECT_TRUE(track_of_cells(image, 1, 1, r.cells)) << r.cells;
        // The cell size in ns for 200 ms per track: 1,000 for 200,000 cells and 1,200 for 166,666.
        int const cell_size = int(200'000'000 / r.cells);
        EXPECT_EQ(bytes(1024, u8(16 + 8 + 5)),
                  sector_at(fmt::extract_sectors_from_bitstream_mfm_pc(
                                fmt::generate_bitstream_from_track(1, 1, cell_size, &image)),
                            5));
    }

    bytes off_by_one = d88_file(0x20, 2, 2, eight, 1);
    EXPECT_EQ(0, identify_bytes(FLOPPY_D88_FORMAT, off_by_one));
    // Starts at a value the call must overwrite with -1.
    int face = 5;
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_identify(owned_stream(off_by_one), "d88", floppyoptions_default, &face))
        << "the legacy face's vote is 0 too";
    EXPECT_EQ(-1, face);
    bytes unknown = hd;
    // Byte 27 is the media type. The size field still matches, so the type is the reason for the
    // refusal.
    unknown[27] = 0x50;
    EXPECT_EQ(0, identify_bytes(FLOPPY_D88_FORMAT, unknown));
    floppy_image none(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_D88_FORMAT, unknown, none));
}

TEST(D88Format, SectorCountsAndAbsentTracks)
{
    // The count 0x1000 reads as 16; track 1 side 0 is absent; track 3 holds 1,000 sectors.
    bytes const file =
        d88_file(0x20, 4, 2,
                 [](int t, int s) -> std::vector<d88_sector>
                 {
                     if (t == 1 && s == 0)
                         return {};
                     std::vector<d88_sector> list;
                     // Track 0 holds 16 sectors to agree with its count field of 0x1000, and track
                     // 3 holds far more than a track can take.
                     int const n = t == 0 ? 16 : t == 3 ? 1000 : 9;
                     for (int r = 1; r <= n; ++r)
                         list.push_back({u8(t), u8(s), u8(r), 0, bytes(128, u8(r)), u16(t == 0 ? 0x1000 : 0)});
                     return list;
                 });
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(FLOPPY_D88_FORMAT, file, image, floppy_image::FORM_3_5IN)) << "1,000 sectors";
    // The load failed at track 3, but the tracks built before it stay in the image and can be
    // checked. The list is indexed by sector number, so numbers 1 to 16 give 17 entries.
    EXPECT_EQ(17u,
              fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(0, 0, 1000, &image)).size())
        << "sectors 1 to 16";
    EXPECT_TRUE(image.get_buffer(1, 0).empty());
    EXPECT_FALSE(image.get_buffer(1, 1).empty());
    floppy_legacy_ptr legacy;
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_open(owned_stream(file), "d88", &floppyoptions_default[5], 0, legacy));

    // A file shorter than its sectors: loading stops there, as a success.
    bytes const whole = d88_file(0x30, 3, 1,
                                 [](int t, int s)
                                 {
                                     std::vector<d88_sector> list = eight(t, s);
                                     list.resize(5);
                                     return list;
                                 });
    // The whole file is 688 + 15 x 1,040 = 16,288 bytes, and 14,288 remain. Track 2 starts at
    // 11,088, so its first three sectors are complete and the fourth keeps its header and 64 bytes
    // of data.
    bytes cut(whole.begin(), whole.end() - 2000);
    // The size field must follow the cut or the size check would refuse the file first. Its top
    // byte is already 0.
    cut[28] = u8(cut.size()), cut[29] = u8(cut.size() >> 8), cut[30] = u8(cut.size() >> 16);
    floppy_image partial(84, 1, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_D88_FORMAT, cut, partial, floppy_image::FORM_5_25IN));
    EXPECT_EQ(floppy_image::SSDD, partial.get_variant());
    EXPECT_FALSE(partial.get_buffer(1, 0).empty());
    EXPECT_TRUE(partial.get_buffer(2, 0).empty());
}

TEST(D88Legacy, LookupsByNumberAndPosition)
{
    bytes const file = d88_file(0x10, 2, 2,
                                [](int t, int s)
                                {
                                    std::vector<d88_sector> list = eight(t, s);
                                    // The numbers on each side become 1, 3, 3, 4 to 8, with the
                                    // 0xdd data in the first of the two sectors numbered 3.
                                    list[1].r = 3;
                                    list[1].data.assign(1024, 0xdd);
                                    return list;
                                });
    EXPECT_EQ(20, identify_bytes(FLOPPY_D88_FORMAT, file));
    owned_bytes_stream *view = nullptr;
    floppy_legacy_ptr image;
    // The image takes the stream over, and view keeps a way to look at its bytes afterwards.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(file, &view), "d77", &floppyoptions_default[5], 0, image));
    // 164 table entries over two heads give 82 tracks, though the file stores two.
    EXPECT_EQ(82, floppy_get_tracks_per_disk(image.get()));
    EXPECT_EQ(2, floppy_get_heads_per_disk(image.get()));

    bytes data(1024);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 1, 1, 3, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(1024, 0xdd), data) << "two sectors numbered 3: the first";
    // The sector at position 2 has its own data, 27 in each byte, but the position is turned into
    // the number 3 and that number finds the earlier sector.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 1, 1, 2, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(1024, 0xdd), data) << "position 2 is the second 3: the first one's data";
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 0, 9, 0, data.data(), data.size()));
    // Head 0, track 2 has offset 0 in the table, and an absent track gives the same error as a
    // missing sector number.
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 2, 1, 0, data.data(), data.size()));

    bytes const patch(1024, 0x5e);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_write_sector(image.get(), 0, 1, 8, 0, patch.data(), patch.size(), 0));
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 1, 8, 0, data.data(), data.size()));
    EXPECT_EQ(patch, data);
    EXPECT_EQ(file.size(), view->peek().size()) << "in place";
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_track(image.get(), 0, 0, data.data(), data.size()));
    int count = 0;
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_get_sector_count(image.get(), 0, 0, &count));
    // The count includes both sectors numbered 3.
    EXPECT_EQ(8, count);
}

} // namespace
