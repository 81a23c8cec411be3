// Formatted Disk Image files through the legacy layer: the geometry, and no data.
#include "formats/fdi_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

// The track and head fields hold the last number, not a count, so each reads one higher: last
// track 0x004f with last head 1 gives 80 tracks and 2 heads. The track is stored high byte first.
bytes fdi_file(u16 last_track, u8 last_head)
{
    bytes header(512, 0);
    std::memcpy(header.data(), "Formatted Disk Image file", 25);
    header[140] = 1;
    header[142] = u8(last_track >> 8), header[143] = u8(last_track);
    header[144] = last_head;
    return header;
}

TEST(FdiLegacy, GeometryWithoutData)
{
    floppy_legacy_ptr image;
    ASSERT_EQ(FLOPERR_SUCCESS,
              floppy_open_choices(owned_stream(fdi_file(0x004f, 1)), "", floppyoptions_default, 0, image));
    EXPECT_STREQ("Formatted Disk Image", floppy_format_description(image.get()));
    EXPECT_EQ(80, floppy_get_tracks_per_disk(image.get()));
    EXPECT_EQ(2, floppy_get_heads_per_disk(image.get()));
    // Starts at -1 so that the 0 below shows the refused call still wrote the count.
    int count = -1;
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_get_sector_count(image.get(), 0, 0, &count));
    EXPECT_EQ(0, count);
    bytes data(512);
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_sector(image.get(), 0, 0, 1, 0, data.data(), data.size()));
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_indexed_sector(image.get(), 0, 0, 0, 0, data.data(), data.size()));
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_track(image.get(), 0, 0, data.data(), data.size()));

    floppy_legacy_ptr wide;
    EXPECT_EQ(FLOPERR_INVALID_IMAGE,
              floppy_open(owned_stream(fdi_file(180, 1)), "fdi", &floppyoptions_default[0], 0, wide))
        << "181 tracks";
    // The signature is 25 bytes long, so index 24 is its last letter. Spoiling just that one needs
    // the open to compare the whole text, not a prefix of it.
    bytes other = fdi_file(1, 0);
    other[24] = 'X';
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_open(owned_stream(other), "fdi", &floppyoptions_default[0], 0, wide));
}

} // namespace
