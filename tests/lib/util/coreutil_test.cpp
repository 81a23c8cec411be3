#include "lib/util/coreutil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

TEST(CoreUtil, BcdAdjustCorrectsTheTwoLowDigits)
{
    struct row
    {
        int in, out;
    };
    row const rows[] = {
        {0x0f, 0x15},   {0x9a, 0x100}, {0xa0, 0x100}, {0x45, 0x45},
        {0x00, 0x00},   {0x99, 0x99},  {0x3c, 0x42},  {0xff, 0x105}, // the first carry empties the second digit
        {0x19a, 0x200},                                              // a carry already in bit 8 is kept
    };
    for (row const &r : rows)
        EXPECT_EQ(bcd_adjust(r.in), r.out) << std::hex << r.in;
}

TEST(CoreUtil, BcdConversionsBothWays)
{
    struct row
    {
        std::uint32_t dec, bcd;
    };
    row const rows[] = {
        {0, 0}, {7, 7}, {10, 0x10}, {1234, 0x1234}, {10'000'000, 0x10000000}, {99'999'999, 0x99999999},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(dec_2_bcd(r.dec), r.bcd) << r.dec;
        EXPECT_EQ(bcd_2_dec(r.bcd), r.dec) << std::hex << r.bcd;
    }

    // Only eight digits fit: larger numbers keep their eight low digits.
    EXPECT_EQ(dec_2_bcd(100'000'000), 0u);
    EXPECT_EQ(dec_2_bcd(123'456'789), 0x23456789u);
    EXPECT_EQ(dec_2_bcd(4'294'967'295u), 0x94967295u);

    // Nibbles above 9 count with their binary value.
    EXPECT_EQ(bcd_2_dec(0x1a), 20u);
    EXPECT_EQ(bcd_2_dec(0xffffffff), 15u * 11'111'111u);
}

TEST(CoreUtil, Crc32ContinuesFromAnEarlierValue)
{
    std::mt19937 engine(3);
    std::vector<std::uint8_t> data(10'000);
    for (auto &byte : data)
        byte = std::uint8_t(engine());
    std::uint32_t const whole = core_crc32(0, data.data(), std::uint32_t(data.size()));
    EXPECT_EQ(whole, std::uint32_t(::crc32(0, data.data(), uInt(data.size()))));

    for (std::size_t const split : {std::size_t(0), std::size_t(1), std::size_t(4999), data.size()})
    {
        std::uint32_t const first = core_crc32(0, data.data(), std::uint32_t(split));
        EXPECT_EQ(core_crc32(first, data.data() + split, std::uint32_t(data.size() - split)), whole) << split;
    }

    std::uint8_t const abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(core_crc32(core_crc32(0, abc, 1), abc + 1, 2), 0x352441c2u);
    // Nothing to add, not even a buffer: the CRC stays as it was.
    EXPECT_EQ(core_crc32(0x352441c2u, nullptr, 0), 0x352441c2u);
}

} // namespace
