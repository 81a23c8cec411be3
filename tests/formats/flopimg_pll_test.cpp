// Flux back into bits: the phase-locked loop against tracks whose cells are known.
#include "formats/flopimg.h"

#include "floppytracks.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// Transitions at the centres of 2000-unit cells wherever `bits` holds a 1.
std::vector<u32> centred(std::vector<bool> const &bits)
{
    std::vector<u32> cells;
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            cells.push_back(u32(i * 2000 + 1000));
    return cells;
}

TEST(FloppyPll, TracksWithoutFluxGiveZeros)
{
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    EXPECT_EQ(fmt::bitstream(100000, false), fmt::generate_bitstream_from_track(0, 0, 2000, &image));
    image.get_buffer(1, 0) = {floppy_image::CELL_NOMAG | 0, floppy_image::CELL_ZONE_END | 199'999'999};
    EXPECT_EQ(fmt::bitstream(100000, false), fmt::generate_bitstream_from_track(1, 0, 2000, &image));
    EXPECT_TRUE(fmt::generate_bitstream_from_track(1, 0, 0, &image).empty());
}

TEST(FloppyPll, CentredTransitionsReadBackExactly)
{
    std::mt19937 random(65);
    std::vector<bool> bits(100000);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = (random() & 3) == 0 || (i % 3) == 0;
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = centred(bits);
    int max_delta = -1;
    fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, 2000, &image, 0, &max_delta);
    EXPECT_EQ(0, max_delta);
    EXPECT_EQ(bits, read);

    // One transition only, near the end of the track.
    image.get_buffer(1, 0) = {199'999'000};
    EXPECT_EQ(100000u, fmt::generate_bitstream_from_track(1, 0, 2000, &image).size());
}

TEST(FloppyPll, ThePeriodChangesOnTheSecondErrorOfASign)
{
    // After the errors the track is silent: the bits counted over the revolution show the period.
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = {1000, 3000 - 300};
    EXPECT_EQ(100000u, fmt::generate_bitstream_from_track(0, 0, 2000, &image).size()) << "one early error";
    image.get_buffer(0, 0) = {1000, 3000 - 300, 5000 - 300};
    EXPECT_GT(fmt::generate_bitstream_from_track(0, 0, 2000, &image).size(), 100050u) << "two early errors";
    image.get_buffer(0, 0) = {1000, 3000 + 300, 5000 + 300};
    EXPECT_LT(fmt::generate_bitstream_from_track(0, 0, 2000, &image).size(), 99950u) << "two late errors";
}

TEST(FloppyPll, DriftingJitteredTransitionsReadBack)
{
    // Each transition moved by up to 8 % of a cell and the speed drifting 2 % over the revolution.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> jitter(-0.08, 0.08);
    std::vector<bool> bits(100000);
    std::vector<u32> cells;
    double pos = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
    {
        double const length = 2000.0 * (1.0 + 0.02 * double(i) / double(bits.size())) / 1.01;
        bits[i] = (i % 2 == 0) || (random() & 1);
        if (bits[i])
            cells.push_back(u32(pos + length / 2 + jitter(random) * 2000.0));
        pos += length;
    }
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = cells;
    fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, 2000, &image);
    ASSERT_EQ(bits.size(), read.size());
    EXPECT_EQ(bits, read);
}

TEST(FloppyPll, HostileCellsStillEndTheScan)
{
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = {150'000'000, 5'000, 0x0fffffff, 20'000, floppy_image::CELL_DAMAGED | 7, 3'000};
    fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, 2000, &image);
    EXPECT_GT(read.size(), 99000u);
    EXPECT_LT(read.size(), 101000u);
}

TEST(FloppyPll, StreamReadersWrapAtTheEnd)
{
    fmt::bitstream const bits = bits_of("0101010101010101"
                                        "0101011101010101"
                                        "1110");
    u32 pos = u32(bits.size()) - 1;
    EXPECT_FALSE(fmt::sbit_rp(bits, pos));
    EXPECT_EQ(0u, pos);
    EXPECT_FALSE(fmt::sbit_rp(bits, pos));
    EXPECT_EQ(1u, pos);

    // Three cells before the end: 1, 1, 0 then 0, 1, 0, 1 ... from the start.
    pos = u32(bits.size()) - 3;
    u8 const byte = fmt::sbyte_mfm_r(bits, pos);
    EXPECT_EQ(13u, pos);
    EXPECT_EQ(0x80u, byte);
}

TEST(FloppyPll, ByteReaderMatchesBitReaderFromEveryPosition)
{
    // Starts clear of the end, ending exactly on it, straddling it and past it.
    fmt::bitstream const bits = bits_of("0100010010001001"
                                        "0101010101000101"
                                        "1101011100101001"
                                        "0111");
    for (u32 start = 0; start < u32(bits.size()) + 3; ++start)
    {
        u32 bit_pos = start;
        u8 expected = 0;
        for (int i = 0; i < 8; ++i)
        {
            fmt::sbit_rp(bits, bit_pos);
            expected = u8((expected << 1) | (fmt::sbit_rp(bits, bit_pos) ? 1 : 0));
        }
        u32 pos = start;
        EXPECT_EQ(expected, fmt::sbyte_mfm_r(bits, pos)) << "from " << start;
        EXPECT_EQ(bit_pos, pos) << "from " << start;
    }
}

} // namespace
