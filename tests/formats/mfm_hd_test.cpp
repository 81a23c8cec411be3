// HxC MFM track images: the entries, double stepping, the fixed variant, the save's layout, and
// high-density disks saved at their own cell size.
#include "formats/mfm_hd.h"
#include "formats/pc_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

// A file of tracks x sides entries; each track's 2-byte bitstream says which entry it is.
bytes mfm_file(int tracks, int sides, u32 spoil_entry = ~0u, u32 size = 0, u32 offset = 0)
{
    // The header takes 19 bytes: the signature with its zero (7), tracks (2), sides (1), two zero
    // bytes, the bit rate at offset 12, one more byte, and the table's offset, which is 19 again
    // because the table follows directly.
    byte_writer w;
    w.text("HXCMFM").u8v(0).le16(unsigned(tracks)).u8v(unsigned(sides)).le16(0).le16(250).u8v(4).le32(19);
    // An entry takes 11 bytes, so 80 tracks of 2 sides put the first bitstream at 19 + 160 * 11 =
    // 1779.
    u32 data = 19 + u32(tracks * sides) * 11;
    for (int e = 0; e < tracks * sides; ++e)
    {
        // The default ~0u equals no entry's number. A spoiled entry still gets its 2 bytes in the
        // data area, which keeps the offsets of the later entries right.
        bool const spoiled = u32(e) == spoil_entry;
        w.le16(unsigned(e / sides)).u8v(unsigned(e % sides));
        w.le32(spoiled ? size : 2).le32(spoiled ? offset : data + 2 * u32(e));
    }
    // Seven bits of the number go into each byte, and the first and last bits are set so that
    // entry 0 has transitions too. Entry 159 becomes 0x9f 0x03.
    for (int e = 0; e < tracks * sides; ++e)
        w.u8v(0x80 | (e & 0x7f)).u8v(unsigned(e >> 7) << 1 | 1);
    return w.b;
}

// The entry number a loaded track holds.
int entry_of(floppy_image &image, int track, int head)
{
    auto const bits = image.get_buffer(track, head);
    int value = 0;
    for (u32 cell : bits)
    {
        // The 16 stored bits fill the whole revolution, so a position scaled to sixteenths gives
        // the bit it came from, bit 0 being the top of the first byte.
        int const bit = int(u64(cell) * 16 / floppy_image::REVOLUTION);
        value |= 1 << (15 - bit);
    }
    // Undoes the packing of mfm_file: 0x9f03 gives 31 from the first byte and 1 << 7 from the
    // second, together 159.
    return ((value >> 8) & 0x7f) | ((value & 0xfe) >> 1) << 7;
}

TEST(MfmFormat, LoadsEntriesWithAndWithoutDoubleStepping)
{
    // On 42 tracks, file track 2t lands on track t: track 39, side 1 holds entry 78 * 2 + 1 = 157,
    // and track 40 would need file track 80, which the file does not have.
    floppy_image narrow(42, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, mfm_file(80, 2), narrow));
    EXPECT_EQ(4, entry_of(narrow, 1, 0)) << "file track 2, side 0 is entry 4";
    EXPECT_EQ(157, entry_of(narrow, 39, 1));
    EXPECT_TRUE(narrow.get_buffer(40, 0).empty());
    EXPECT_EQ(floppy_image::DSDD, narrow.get_variant());

    floppy_image wide(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, mfm_file(80, 2), wide));
    EXPECT_EQ(3, entry_of(wide, 1, 1));
    EXPECT_EQ(159, entry_of(wide, 79, 1));

    floppy_image none(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, mfm_file(0, 2), none));
    int tracks = -1, heads = -1;
    none.get_actual_geometry(tracks, heads);
    EXPECT_EQ(0, tracks);
    EXPECT_EQ(floppy_image::DSDD, none.get_variant());
    // The score needs neither a whole header nor the zero after the six letters.
    EXPECT_EQ(8, identify_bytes(FLOPPY_MFM_FORMAT, bytes{'H', 'X', 'C', 'M', 'F', 'M', 'x'}));
}

TEST(MfmFormat, EntriesOutsideTheFileOrTheDriveStayEmpty)
{
    struct row
    {
        char const *what;
        u32 size;
        u32 offset;
    };
    // Entry 4 is track 2, side 0. In 32 bits 100 + 0xffffffff wraps to 99, and 0x7fffffff + 2
    // passes the largest signed value, so a bounds check cannot rely on such a sum.
    for (row const &r : {row{"a 4 GiB track", 0xffffffff, 100}, row{"data past the end", 2, 0x7fffffff}})
    {
        floppy_image image(84, 1, floppy_image::FORM_3_5IN);
        ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, mfm_file(86, 2, 4, r.size, r.offset), image)) << r.what;
        EXPECT_TRUE(image.get_buffer(2, 0).empty()) << r.what;
        // The file counts two sides although this drive has one, so track 3, side 0 is entry 6.
        EXPECT_EQ(6, entry_of(image, 3, 0)) << r.what;
        EXPECT_TRUE(image.get_buffer(84, 0).empty()) << "tracks beyond the drive are skipped";
    }
}

TEST(MfmFormat, SavesTheHeaderEntriesAndPackedBits)
{
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    // Seen in cells of 2000, track t, side h has its first transition in the middle of cell t * 2
    // + h and the next ones 4 cells apart, so swapped tracks would differ.
    for (int t = 0; t < 80; ++t)
        for (int h = 0; h < 2; ++h)
            for (u32 p = 1000 + u32(t * 2 + h) * 2000; p < floppy_image::REVOLUTION; p += 8000)
                image.get_buffer(t, h).push_back(p);
    bool ok = false;
    bytes const file = save_bytes(FLOPPY_MFM_FORMAT, image, &ok);
    ASSERT_TRUE(ok);
    byte_writer header;
    header.text("HXCMFM").u8v(0).le16(80).u8v(2).le16(0).le16(250).u8v(4).le32(19);
    EXPECT_EQ(header.b, bytes(file.begin(), file.begin() + 19));
    EXPECT_EQ(1779u, le32_at(file, 19 + 7)) << "the first track after 160 entries";

    for (int e : {0, 1, 77, 159})
    {
        int const t = e / 2, h = e % 2;
        auto const bits = floppy_image_format_t::generate_bitstream_from_track(t, h, 2000, &image);
        bytes packed((bits.size() + 7) / 8, 0);
        // Bits fill a byte from the top: bit 10 sets 0x20 in byte 1. The size was rounded up, so a
        // last partial byte ends in zeros.
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                packed[i >> 3] |= u8(0x80 >> (i & 7));
        std::size_t const entry = 19 + 11 * std::size_t(e);
        EXPECT_EQ(unsigned(t), unsigned(file[entry] | file[entry + 1] << 8));
        EXPECT_EQ(unsigned(h), unsigned(file[entry + 2]));
        u32 const size = le32_at(file, entry + 3), offset = le32_at(file, entry + 7);
        // The size must be right before it is used to cut the track out of the file.
        ASSERT_EQ(packed.size(), size);
        EXPECT_EQ(packed, bytes(file.begin() + offset, file.begin() + offset + size)) << e;
    }
    floppy_image back(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, file, back));
    EXPECT_EQ(floppy_image_format_t::generate_bitstream_from_track(40, 1, 2000, &image),
              floppy_image_format_t::generate_bitstream_from_track(40, 1, 2000, &back));
}

TEST(MfmFormat, HighDensityDisksSurviveASaveAndALoad)
{
    // A 1.44 MB disk (1 us cells) and a 1.2 MB one (1.2 us): every sector back after the round trip.
    struct row
    {
        u32 form_factor;
        int sectors;
        // The expected rate is 500000 / cell_size rounded down: 1000 gives 500 and 1200 gives 416.
        int cell_size;
        unsigned rate;
    };
    for (row const &r : {row{floppy_image::FORM_3_5IN, 18, 1000, 500}, row{floppy_image::FORM_5_25IN, 15, 1200, 416}})
    {
        bytes dump(std::size_t(80) * 2 * r.sectors * 512);
        for (std::size_t i = 0; i < dump.size(); ++i)
            dump[i] = u8((i * 2654435761u) >> 13);
        floppy_image image(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_PC_FORMAT, dump, image, r.form_factor)) << r.sectors;
        bool ok = false;
        bytes const file = save_bytes(FLOPPY_MFM_FORMAT, image, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(r.rate, unsigned(file[12] | file[13] << 8)) << "the header's bit rate";
        floppy_image back(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_MFM_FORMAT, file, back));
        bytes sectors(dump.size());
        // The dump runs by cylinder, then head: with 18 sectors, cylinder 1, head 0 starts at 2 *
        // 18 * 512 = 18432.
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
                floppy_image_format_t::get_track_data_mfm_pc(t, h, &back, r.cell_size, 512, r.sectors,
                                                             sectors.data() + (t * 2 + h) * r.sectors * 512);
        EXPECT_TRUE(dump == sectors) << r.sectors << " sectors: every sector back";
    }
}

} // namespace
