// Flux back into bits: the phase-locked loop against tracks whose cells are known.
#include "formats/flopimg.h"

#include "floppytracks.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The loop one bit cell at a time, as plainly as it can be written: what the reader must give
// whatever way it walks the cells.
struct stepped_loop
{
    fmt::bitstream bits;
    int max_delta = 0;
};

stepped_loop step_every_cell(std::vector<u32> const &cells, int cell_size)
{
    constexpr s64 rev = floppy_image::REVOLUTION;
    auto const at = [&](std::size_t i) { return s64(cells[i] & floppy_image::CELL_TIME_MASK); };
    auto const flux = [&](std::size_t i) { return (cells[i] & floppy_image::CELL_TYPE_MASK) == 0; };
    std::size_t const n = cells.size();
    s64 const c = cell_size, gain = s64(0.05 * c), min_p = std::max<s64>(s64(0.75 * c), 1), max_p = s64(1.25 * c);
    s64 period = c, phase = 0, min_e = 0, max_e = 0;
    int history = 0;
    std::size_t s = 0;
    if (n > 1)
    {
        std::size_t j = n - 1;
        for (int counted = 0;; --j)
        {
            counted += flux(j);
            if (counted == 16 || j == 1)
                break;
        }
        s = j - 1;
    }
    s64 pos = at(s) - c / 2;
    if (at(s) < c / 2)
        s = 0;
    while (s < n - 1 && !flux(s))
        ++s;

    // One window: its bit, and 0 for no wrap, 1 for an early one, 2 for a late one.
    auto const window = [&](int &wrap)
    {
        s64 edge = at(s);
        if (edge < pos)
            edge += rev;
        s64 next = std::max(pos + period + phase, pos + 1);
        bool const bit = edge < next;
        phase = 0;
        if (bit)
        {
            s64 const delta = edge - (next - period / 2);
            min_e = std::min(min_e, delta);
            max_e = std::max(max_e, delta);
            phase = delta * 13 / 20;
            int const sign = delta < 0 ? -1 : delta > 0 ? 1 : 0;
            if (sign != 0 && history * sign > 0)
            {
                history += sign;
                s64 const d = delta * gain / period;
                period = std::clamp(period + (d == 0 ? sign : d), min_p, std::max(min_p, max_p));
            }
            else
                history = sign;
        }
        pos = next;
        wrap = 0;
        if (pos >= rev)
        {
            pos -= rev;
            s = 0;
            wrap = pos >= period / 2 ? 2 : 1;
        }
        while (s < n - 1 && u64(at(s)) < u64(pos))
            ++s;
        if (s == n - 1 && u64(at(s)) < u64(pos))
            s = 0;
        return bit;
    };

    stepped_loop out;
    int wrap = 0;
    bool bit = false;
    for (bool early = false;; early = wrap == 1)
    {
        bit = window(wrap);
        if (wrap == 2 || early)
            break;
    }
    out.bits.push_back(bit);
    for (bool early = false;; early = wrap == 1)
    {
        bit = window(wrap);
        if (wrap == 2 || early)
            break;
        out.bits.push_back(bit);
    }
    out.max_delta = int(std::min<s64>(std::max(-min_e, max_e), 0x7fffffff));
    return out;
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

TEST(FloppyPll, WindowsOfOneUnitCentreNoTransition)
{
    // A transition lies before its window's end, and a one-unit window's middle is its end: each
    // is one unit early, and the ones lie as far apart as the transitions.
    std::vector<u32> const cells = {10, 11, 13, 16, 20, 21, 26, 199'999'990};
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = cells;
    int max_delta = 0;
    fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, 1, &image, 0, &max_delta);
    EXPECT_EQ(1, max_delta);
    ASSERT_EQ(200'000'000u, read.size());
    std::vector<u32> ones;
    for (u32 i = 0; i < 64; ++i)
        if (read[i])
            ones.push_back(i);
    ASSERT_EQ(cells.size() - 1, ones.size());
    for (std::size_t i = 1; i < ones.size(); ++i)
        EXPECT_EQ(cells[i] - cells[i - 1], ones[i] - ones[i - 1]) << "after transition " << i;
    EXPECT_TRUE(read[199'999'990 - cells[0] + ones[0]]);
}

TEST(FloppyPll, HostileCellsStillEndTheScan)
{
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = {150'000'000, 5'000, 0x0fffffff, 20'000, floppy_image::CELL_DAMAGED | 7, 3'000};
    fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, 2000, &image);
    EXPECT_GT(read.size(), 99000u);
    EXPECT_LT(read.size(), 101000u);
}

TEST(FloppyPll, ReadsAsStepsOfOneCell)
{
    // Tracks the loop locks on, drifts over, loses and finds wrapped or out of order.
    std::mt19937 random(92);
    auto const written = [&](double speed, double jitter, int cell, int count)
    {
        std::uniform_real_distribution<double> moved(-jitter, jitter);
        std::vector<u32> cells;
        double pos = cell / 2.0;
        for (int i = 0; i < count; ++i)
        {
            double const length = cell * (1.0 + speed * i / count);
            if ((random() & 3) != 0 || i % 3 == 0)
                cells.push_back(u32(std::clamp(pos + moved(random) * cell, 0.0, 199'999'999.0)));
            pos += length;
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    struct row
    {
        char const *what;
        std::vector<u32> cells;
        int cell_size;
    };
    std::vector<row> rows = {
        {"centred", written(0, 0, 2000, 100000), 2000},
        {"jittered", written(0, 0.3, 2000, 100000), 2000},
        {"fast, read at a slower rate", written(0.1, 0.1, 1800, 110000), 2000},
        {"slow, read at a faster rate", written(-0.1, 0.1, 2200, 90000), 2000},
        {"cells far apart", written(0, 0.2, 50000, 4000), 2000},
        {"a small cell size", written(0, 0.2, 200, 1'000'000), 190},
        {"written at the start only", written(0, 0.1, 2000, 2000), 2000},
        {"one transition", {199'999'000}, 2000},
        {"transitions at the index", {0, 2000, 199'998'000}, 2000},
        {"unsorted and past the revolution", {150'000'000, 5'000, 0x0fffffff, 20'000, 3'000, 199'999'999}, 2000},
        {"damaged zones among the flux",
         {1000, floppy_image::CELL_DAMAGED | 50'000'000, 50'001'000, floppy_image::CELL_ZONE_END | 60'000'000,
          60'003'000, 120'000'000},
         2000},
    };
    for (int count : {40, 400, 4000})
    {
        std::vector<u32> shuffled = written(0, 0.1, 2000, count);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        rows.push_back({"shuffled", shuffled, 2000});
    }
    // A transition in the last half cell: its window ends past the index, in the next turn.
    for (u32 last : {199'999'001u, 199'999'600u, 199'999'999u})
    {
        std::vector<u32> late = written(0, 0.05, 2000, 100000);
        late.push_back(last);
        rows.push_back({"a transition just before the index", late, 2000});
    }
    // Centred runs with gaps of up to four cells, left now and then by a transition a unit early
    // or late: the loop locks, unlocks and locks again, its period unchanged (no two errors in a
    // row).
    auto const off_centre = [&](int cell, std::size_t count)
    {
        std::vector<u32> cells;
        u32 at = u32(cell / 2);
        for (std::size_t i = 0; i < count && at < 199'990'000; ++i)
        {
            at += u32(cell) * (1 + random() % 4);
            cells.push_back(at + (i % 37 == 5 ? u32(random() % 2) * 2 - 1 : 0));
        }
        return cells;
    };
    rows.push_back({"centred, now and then off by a unit", off_centre(2000, 60000), 2000});
    // Centred on past the index: the transitions after it belong to the next turn.
    std::vector<u32> beyond;
    for (u32 at = 1000; at < 200'010'000; at += 4000)
        beyond.push_back(at);
    rows.push_back({"centred past the index", beyond, 2000});
    std::vector<u32> holes = written(0, 0.05, 2000, 100000);
    holes.erase(holes.begin() + 5000, holes.begin() + 9000);
    rows.push_back({"a hole in the track", holes, 2000});
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        image.get_buffer(0, 0) = r.cells;
        int max_delta = -1;
        fmt::bitstream const read = fmt::generate_bitstream_from_track(0, 0, r.cell_size, &image, 0, &max_delta);
        stepped_loop const expected = step_every_cell(r.cells, r.cell_size);
        ASSERT_EQ(expected.bits.size(), read.size());
        EXPECT_TRUE(expected.bits == read);
        EXPECT_EQ(expected.max_delta, max_delta);
    }
}

TEST(FloppyPll, ATrackWrittenInPartReadsTheRestAsZeros)
{
    // After the last transition no cell is looked for again until the index: many cells and a
    // long silent rest read in about one pass.
    std::vector<bool> bits(100000, false);
    for (std::size_t i = 0; i < 60000; ++i)
        bits[i] = i % 2 == 0;
    floppy_image image(80, 1, floppy_image::FORM_3_5IN);
    image.get_buffer(0, 0) = centred(bits);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(bits, fmt::generate_bitstream_from_track(0, 0, 2000, &image));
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
