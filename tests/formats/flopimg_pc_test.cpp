// PC track layouts and the sectors read back from them; the CRCs judged by crcmod.
#include "formats/flopimg.h"

#include "floppytracks.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// Only std::invalid_argument is caught here. An exception of another type passes through and fails
// the test, and the fallback text makes a missing throw show up as a plain string mismatch.
std::string what_of(std::function<void()> const &call)
{
    try
    {
        call();
    }
    catch (std::invalid_argument const &e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// `count` sectors numbered from 1 on one track, each its own data.
struct pc_sectors
{
    // The entries of `list` point into `data`, so a copy of this struct would still point at the
    // buffer of the one it was copied from.
    pc_sectors(int count, int size, int track = 0, int head = 0) : data(std::size_t(count) * size)
    {
        // i * 13 alone repeats every 256 bytes, so sectors of 512 would all look alike. i / 509
        // shifts the pattern: with track 0 the first byte of sector 1 is 0, of sector 2 (i = 512)
        // 1 and of sector 9 (i = 4096) 8.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = u8(i * 13 + i / 509 + track);
        for (int i = 0; i < count; ++i)
        {
            u8 code = 0;
            // The smallest code whose 128 << code holds the size: 128 gives 0, 512 gives 2.
            while ((128 << code) < size)
                ++code;
            list.push_back(
                {u8(track), u8(head), u8(i + 1), code, size, data.data() + std::size_t(i) * size, false, false});
        }
    }
    // Looks up by place in the list, not by the `sector` field, so a sector renumbered by a test
    // is still found under its old number. The entry must have data, and its actual_size sets the
    // length.
    std::vector<u8> sector(int number) const
    {
        return std::vector<u8>(list[number - 1].data, list[number - 1].data + list[number - 1].actual_size);
    }
    // Must not be resized once `list` is filled, or the pointers there would dangle.
    std::vector<u8> data;
    std::vector<fmt::desc_pc_sector> list;
};

// The starts of runs of three equal 16-cell words.
std::size_t triples(std::vector<bool> const &cells, u32 word)
{
    std::size_t count = 0;
    // The bound keeps both look-aheads inside the track, so a run that crosses its end is not
    // counted. Four equal words in a row would count as two starts.
    for (std::size_t at : find_words(cells, word))
        if (at + 48 <= cells.size() && cells_value(cells, at + 16, 16) == word &&
            cells_value(cells, at + 32, 16) == word)
            ++count;
    return count;
}

// The starts of the three-word A1 sync runs of an MFM track.
std::vector<std::size_t> sync_runs(std::vector<bool> const &cells)
{
    std::vector<std::size_t> runs;
    // Of three sync words only the first passes: the second has a sync word before it, the third
    // has none after it. A run at the very start has no earlier word to look at.
    for (std::size_t at : find_words(cells, 0x4489))
        if (at + 48 <= cells.size() && cells_value(cells, at + 16, 16) == 0x4489 &&
            (at < 16 || cells_value(cells, at - 16, 16) != 0x4489))
            runs.push_back(at);
    return runs;
}

// The layout written cell by cell through the cell writers and the levels: the track the builder
// must give.
std::vector<u32> written_by_cells(bool mfm, int cell_count, std::vector<fmt::desc_pc_sector> const &sects, int gap_3,
                                  int gap_4a, int gap_1, int gap_2)
{
    int const sync = mfm ? 12 : 6;
    u32 const gap = mfm ? 0x4e : 0xff;
    std::vector<u32> c;
    // A count of zero or less writes nothing, which is how gaps below zero come out empty.
    auto const bytes = [&](u32 value, s64 count)
    {
        for (s64 i = 0; i < count; ++i)
            mfm ? fmt::mfm_w(c, 8, value) : fmt::fm_w(c, 8, value);
    };
    // The marks break the normal clock pattern, so their words go in raw. MFM puts three sync
    // words before an ordinarily encoded mark byte; FM has a single word that holds clock and data
    // together.
    auto const mark = [&](u32 mfm_mark, u32 fm_word)
    {
        if (!mfm)
            return fmt::raw_w(c, 16, fm_word);
        for (int k = 0; k < 3; ++k)
            fmt::raw_w(c, 16, 0x4489);
        fmt::mfm_w(c, 8, mfm_mark);
    };
    auto const crc = [&](u32 value) { mfm ? fmt::mfm_w(c, 16, value) : fmt::fm_w(c, 16, value); };

    int const count = int(sects.size());
    s64 total = 0;
    for (auto const &s : sects)
        total += s.actual_size;
    // Counted in 16-cell words. A gap 4a of -1 leaves out the whole index field, while another
    // negative value only empties the gap. With 80 and 50 in MFM this is 80 + 12 + 4 + 50 = 146.
    s64 const lead = (gap_4a != -1 ? s64(std::max(gap_4a, 0)) + sync + (mfm ? 4 : 1) : 0) + std::max(gap_1, 0);
    // The 40 words of an MFM sector are 12 + 4 + 4 + 2 for the ID field and 12 + 4 + 2 around the
    // data; in FM 6 + 1 + 4 + 2 and 6 + 1 + 2 make 22. Nine sectors of 512 need (9 * 574 + 146) *
    // 16 = 84992 cells, gap 3 not included.
    s64 const min = (total + s64(count) * (s64(gap_2) + (mfm ? 40 : 22))) * 16 + lead * 16;
    // When the wanted gap 3 does not fit, the room left is shared among the gaps between sectors,
    // rounded down. For 90005 cells: 5013 >> 4 = 313 words, and 313 / 8 = 39. The count > 1 test
    // also keeps the divisor from being zero.
    if (count > 1 && cell_count < min + s64(gap_3) * (count - 1) * 16)
        gap_3 = int(((cell_count - min) >> 4) / (count - 1));
    if (gap_4a != -1)
    {
        bytes(gap, gap_4a);
        bytes(0, sync);
        if (mfm)
        {
            for (int k = 0; k < 3; ++k)
                fmt::raw_w(c, 16, 0x5224);
            fmt::mfm_w(c, 8, 0xfc);
        }
        else
            fmt::raw_w(c, 16, 0xf77a);
    }
    bytes(gap, gap_1);
    for (int i = 0; i < count; ++i)
    {
        fmt::desc_pc_sector const &s = sects[i];
        bool const last = i == count - 1;
        bytes(0, sync);
        // Taken after the sync bytes, because the CRC starts at the mark and, in MFM, takes in its
        // three sync words.
        int p = int(c.size());
        mark(0xfe, 0xf57e);
        // `size` is the size code, not a byte count, so the ID may promise a length other than
        // actual_size.
        for (u32 v : {s.track, s.head, s.sector, s.size})
            bytes(v, 1);
        crc(fmt::calc_crc_ccitt(c, p, int(c.size())));
        bytes(gap, gap_2);
        if (!s.data)
        {
            // Gap bytes stand in for the data field's sync, mark, data and CRC (12 + 4 + 2 = 18
            // words around the data in MFM, 6 + 1 + 2 = 9 in FM), so the next sector starts at the
            // same cell.
            bytes(gap, (last ? 0 : s64(gap_3)) + s.actual_size + (mfm ? 18 : 9));
            continue;
        }
        bytes(0, sync);
        p = int(c.size());
        mark(s.deleted ? 0xf8 : 0xfb, s.deleted ? 0xf56a : 0xf56f);
        for (int k = 0; k < s.actual_size; ++k)
            bytes(s.data[k], 1);
        // Inverting all 16 bits gives a CRC that differs from the right one whatever the data.
        crc(fmt::calc_crc_ccitt(c, p, int(c.size())) ^ (s.bad_crc ? 0xffff : 0));
        if (!last)
            bytes(gap, gap_3);
    }
    // Whole gap bytes go in as long as at least 16 cells are free, which leaves 0 to 15 for the
    // last write.
    while (s64(c.size()) < s64(cell_count) - 15)
        bytes(gap, 1);
    int const r = cell_count - int(c.size());
    // 0x9254 is 0x4e in MFM cells after a 0 bit, and only its first r cells are written. With r =
    // 5 that is 10010; with r = 0 the shift by 16 leaves nothing.
    fmt::raw_w(c, r, (mfm ? 0x9254u : 0xffffu) >> (16 - r));
    return c;
}

TEST(FloppyPcTrack, TheSameTrackAsWrittenCellByCell)
{
    struct row
    {
        char const *what;
        int cell_count, sectors, size, gap_3, gap_4a, gap_1, gap_2;
        // Runs on the finished sector list, before either track is written.
        std::function<void(pc_sectors &)> change;
    };
    auto const none = [](pc_sectors &) {};
    // In the row of negative gaps, gap 4a is -2 and not -1, so the index field is still there. The
    // single-sector row has 574 * 16 + 146 * 16 = 11520 cells, with no room to spare in MFM.
    row const rows[] = {
        {"nine sectors", 100000, 9, 512, 84, 80, 50, 22, none},
        {"eighteen sectors", 200000, 18, 512, 84, 80, 50, 22, none},
        {"a cell count of no whole time units, the final fill of 10", 166666, 15, 512, 84, 80, 50, 22, none},
        {"gap 3 squeezed, the final fill of 5", 90005, 9, 512, 84, 80, 50, 22, none},
        {"no index field", 100000, 9, 512, 84, -1, 50, 22, none},
        {"gaps below zero", 100000, 9, 512, -3, -2, -1, -4, none},
        {"one sector at the MFM minimum", (512 + 62) * 16 + (80 + 16 + 50) * 16, 1, 512, 84, 80, 50, 22, none},
        {"no sectors", 6000, 0, 128, 84, 80, 50, 22, none},
        {"odd sectors", 100000, 9, 512, 84, 80, 50, 22,
         [](pc_sectors &s)
         {
             s.list[1].bad_crc = true;
             s.list[2].deleted = true;
             s.list[3].data = nullptr;
             // The size code stays 2, so the ID still says 512 bytes over a data field that holds
             // none.
             s.list[4].actual_size = 0;
             s.list[5].actual_size = 300;
             // The last sector as well: its filler must leave out gap 3.
             s.list[8].data = nullptr;
         }},
    };
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    for (bool mfm : {true, false})
        for (row const &r : rows)
        {
            SCOPED_TRACE(std::string(mfm ? "mfm, " : "fm, ") + r.what);
            // The row without sectors still builds one, and the list is then cut to none. The IDs
            // carry track 3 and head 1 in both tracks, though the reference is stored on track 2,
            // head 0.
            pc_sectors s(std::max(r.sectors, 1), r.size, 3, 1);
            s.list.resize(std::size_t(r.sectors));
            r.change(s);
            int const cells = r.cell_count;
            std::vector<u32> levels = written_by_cells(mfm, cells, s.list, r.gap_3, r.gap_4a, r.gap_1, r.gap_2);
            fmt::generate_track_from_levels(2, 0, levels, 0, &image);
            // A value other than zero, so that the 0 expected below can only come from the
            // builder.
            image.set_write_splice_position(3, 1, 99);
            (mfm ? fmt::build_pc_track_mfm : fmt::build_pc_track_fm)(3, 1, &image, cells, r.sectors, s.list.data(),
                                                                     r.gap_3, r.gap_4a, r.gap_1, r.gap_2);
            // The two buffers compare fairly only if the reference has exactly the cell count
            // asked for.
            ASSERT_EQ(cells, s64(levels.size()));
            EXPECT_EQ(image.get_buffer(2, 0), image.get_buffer(3, 1));
            EXPECT_EQ(0u, image.get_write_splice_position(3, 1));
        }
}

TEST(FloppyPcTrack, DefaultGap3)
{
    // 512 and 511 pin the step for 3.5 inch disks. For 8 inch disks both ends of the range give
    // 25.
    EXPECT_EQ(84, fmt::calc_default_pc_gap3_size(floppy_image::FORM_3_5IN, 512));
    EXPECT_EQ(54, fmt::calc_default_pc_gap3_size(floppy_image::FORM_3_5IN, 511));
    EXPECT_EQ(50, fmt::calc_default_pc_gap3_size(floppy_image::FORM_5_25IN, 256));
    EXPECT_EQ(80, fmt::calc_default_pc_gap3_size(floppy_image::FORM_5_25IN, 1024));
    EXPECT_EQ(25, fmt::calc_default_pc_gap3_size(floppy_image::FORM_8IN, 1024));
    EXPECT_EQ(25, fmt::calc_default_pc_gap3_size(floppy_image::FORM_8IN, 128));
}

TEST(FloppyPcTrack, TheNineSectorLayoutAndItsGap3)
{
    pc_sectors const s(9, 512);
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    // A lone transition as a marker: a layout that is refused must leave the track as it was.
    image.get_buffer(0, 0) = {floppy_image::CELL_FLUX | 5};
    // One cell below the 84992 that nine sectors need even with gap 3 squeezed to nothing.
    EXPECT_EQ("Incorrect layout on track 0 head 0, expected_size=84991, current_size=84992",
              what_of([&] { fmt::build_pc_track_mfm(0, 0, &image, 84991, 9, s.list.data(), 84, 80, 50, 22); }));
    EXPECT_EQ(std::vector<u32>({floppy_image::CELL_FLUX | 5}), image.get_buffer(0, 0));

    fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22);
    std::vector<bool> const full = track_cells(image, 0, 0, 100000);
    std::vector<std::size_t> const runs = sync_runs(full);
    // Two runs a sector, ID and data. The index field is built on 0x5224 and adds none.
    ASSERT_EQ(18u, runs.size());
    // 84992 cells plus eight full gaps of 84 * 16 make 95744; no gap 3 follows the last sector.
    EXPECT_EQ(95744u, runs[17] + (3 + 1 + 512 + 2) * 16) << "the last data field's end";
    EXPECT_EQ((574u + 84) * 16, runs[2] - runs[0]);
    EXPECT_EQ(1u, triples(full, 0x5224)) << "one index field";

    fmt::build_pc_track_mfm(0, 0, &image, 90000, 9, s.list.data(), 84, 80, 50, 22);
    std::vector<std::size_t> const fitted = sync_runs(track_cells(image, 0, 0, 90000));
    ASSERT_EQ(18u, fitted.size());
    // (90000 - 84992) / 16 = 313 words over eight gaps gives 39; the word left over goes to the
    // fill at the end.
    EXPECT_EQ((574u + 39) * 16, fitted[2] - fitted[0]) << "gap 3 of 39";

    // The WD layout has no index field.
    fmt::build_wd_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 50, 22);
    EXPECT_EQ(0u, triples(track_cells(image, 0, 0, 100000), 0x5224));

    // A single sector at the exact minimum never divides by sector_count - 1.
    int const single = (512 + 62) * 16 + (80 + 16 + 50) * 16;
    fmt::build_pc_track_mfm(1, 0, &image, single, 1, s.list.data(), 84, 80, 50, 22);
    fmt::sector_list const one = fmt::extract_sectors_from_bitstream_mfm_pc(track_cells(image, 1, 0, single));
    // The list is indexed by sector number, so slot 0 is there too and sector 1 makes it two long.
    ASSERT_EQ(2u, one.size());
    EXPECT_EQ(s.sector(1), one[1]);
}

TEST(FloppyPcTrack, FinalFillAndSectorsWithoutData)
{
    pc_sectors s(9, 512);
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    // 100000 is a multiple of 16 and the layout is made of whole words, so r is just what is left
    // for the final fill.
    for (int r : {0, 5, 15})
    {
        fmt::build_pc_track_mfm(0, 0, &image, 100000 + r, 9, s.list.data(), 84, 80, 50, 22);
        std::vector<bool> const mfm = track_cells(image, 0, 0, 100000 + r);
        EXPECT_EQ(0x9254u >> (16 - r), cells_value(mfm, 100000, r)) << r;
        fmt::build_pc_track_fm(0, 0, &image, 100000 + r, 9, s.list.data(), 27, 40, 26, 11);
        std::vector<bool> const fm = track_cells(image, 0, 0, 100000 + r);
        // The FM gap byte is 0xff with all its clocks set, so a cut-off piece is r ones: 31 for r
        // = 5.
        EXPECT_EQ((1u << r) - 1, cells_value(fm, 100000, r)) << r;
    }

    // A sector without data takes the room of its missing field: the layout after it is the same.
    fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22);
    std::vector<std::size_t> const with = sync_runs(track_cells(image, 0, 0, 100000));
    s.list[3].data = nullptr;
    fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22);
    std::vector<std::size_t> const without = sync_runs(track_cells(image, 0, 0, 100000));
    ASSERT_EQ(17u, without.size());
    // Each sector gives an ID run and a data run, so the fifth ID is run 8. With the fourth
    // sector's data run gone it becomes run 7.
    EXPECT_EQ(with[8], without[7]) << "the next ID field where it was";

    s.list[2].actual_size = -1;
    EXPECT_EQ("Invalid sector size -1 on track 2 head 0",
              what_of([&] { fmt::build_pc_track_fm(2, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22); }));
}

TEST(FloppyPcTrack, ExtractionRules)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    struct row
    {
        char const *what;
        std::function<void(pc_sectors &)> change;
        std::function<void(fmt::sector_list const &, pc_sectors const &)> check;
    };
    // The last row expects 9 slots, not 10: sector 9 is dropped, and the list ends at the highest
    // number read.
    row const rows[] = {
        {"a bad CRC reads normally", [](pc_sectors &s) { s.list[2].bad_crc = true; },
         [](fmt::sector_list const &got, pc_sectors const &s) { EXPECT_EQ(s.sector(3), got[3]); }},
        {"a deleted sector reads normally", [](pc_sectors &s) { s.list[4].deleted = true; },
         [](fmt::sector_list const &got, pc_sectors const &s) { EXPECT_EQ(s.sector(5), got[5]); }},
        {"a later ID with the same number replaces an earlier one", [](pc_sectors &s) { s.list[6].sector = 2; },
         [](fmt::sector_list const &got, pc_sectors const &s)
         {
             // The seventh sector now carries number 2. `s.sector(7)` goes by place, so it still
             // names the bytes written there.
             EXPECT_EQ(s.sector(7), got[2]);
             EXPECT_TRUE(got[7].empty());
         }},
        {"a size code above 7 is skipped", [](pc_sectors &s) { s.list[8].size = 8; },
         [](fmt::sector_list const &got, pc_sectors const &) { EXPECT_EQ(9u, got.size()); }},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        pc_sectors s(9, 512);
        r.change(s);
        fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22);
        fmt::sector_list const got = fmt::extract_sectors_from_bitstream_mfm_pc(track_cells(image, 0, 0, 100000));
        // The checks index up to slot 7, so the list must be long enough before they run.
        ASSERT_GE(got.size(), 9u);
        r.check(got, s);
    }

    // A sync word straddling the end is found through the primed window.
    pc_sectors const s(9, 512);
    fmt::build_wd_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 0, 22);
    std::vector<bool> cells = track_cells(image, 0, 0, 100000);
    std::size_t const first = sync_runs(cells)[0];
    // Splits the first sync word in two: its first 8 cells end up at the end of the stream and the
    // other 8 at its start.
    std::rotate(cells.begin(), cells.begin() + first + 8, cells.end());
    fmt::sector_list const wrapped = fmt::extract_sectors_from_bitstream_mfm_pc(cells);
    ASSERT_EQ(10u, wrapped.size());
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(s.sector(n), wrapped[n]) << n;

    // 99 cells are fewer than the seven words (112 cells) from an ID mark to the end of its CRC,
    // so no sector can be there.
    EXPECT_TRUE(fmt::extract_sectors_from_bitstream_mfm_pc(fmt::bitstream(99, true)).empty());
    EXPECT_TRUE(fmt::extract_sectors_from_bitstream_fm_pc(fmt::bitstream(99, true)).empty());

    // At most 100 marks of each kind.
    pc_sectors const many(120, 128);
    fmt::build_pc_track_mfm(0, 0, &image, 400000, 120, many.list.data(), 10, 80, 50, 22);
    fmt::sector_list const capped = fmt::extract_sectors_from_bitstream_mfm_pc(track_cells(image, 0, 0, 400000));
    // Slots 0 to 100: sectors 101 to 120 are on the track but past the limit.
    ASSERT_EQ(101u, capped.size());
    EXPECT_EQ(many.sector(100), capped[100]);
}

// The marks of an MFM or FM track written from `s`: its ID marks and its data marks, each the
// start of the mark word.
struct track_marks
{
    track_marks(std::vector<bool> const &cells, bool fm)
    {
        if (fm)
        {
            // FM marks are found by their word alone. The deleted mark, 0xf56a, is not looked for,
            // and the users check the counts in case data cells happen to match.
            ids = find_words(cells, 0xf57e);
            datas = find_words(cells, 0xf56f);
            return;
        }
        std::vector<std::size_t> const runs = sync_runs(cells);
        // Runs alternate between ID and data, which holds only if no sector lacks its data field.
        // The 48 steps over the three sync words to the mark byte.
        for (std::size_t i = 0; i < runs.size(); ++i)
            (i % 2 ? datas : ids).push_back(runs[i] + 48);
    }
    std::vector<std::size_t> ids, datas;
};

// The data bytes of `count` 16-cell words from `at` on, read one at a time round the track.
std::vector<u8> read_round(fmt::bitstream const &cells, std::size_t at, std::size_t count)
{
    std::vector<u8> bytes;
    // The byte reader moves `pos` on by 16 cells and wraps it at the end. It takes the second cell
    // of each pair as data, so it serves FM as well as MFM.
    u32 pos = u32(at);
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(fmt::sbyte_mfm_r(cells, pos));
    return bytes;
}

fmt::sector_list extract(bool fm, fmt::bitstream const &cells)
{
    return fm ? fmt::extract_sectors_from_bitstream_fm_pc(cells) : fmt::extract_sectors_from_bitstream_mfm_pc(cells);
}

TEST(FloppyPcTrack, FieldsCutByTheIndex)
{
    // The track turned so that the index falls at `offset` cells from a mark of sector 5. A field
    // across the index reads on past it; a sector with its ID before the index and its data
    // after has its data first in the stream and is not read.
    struct row
    {
        char const *what;
        bool data_mark;
        int offset;
        // Whether sector 5 can still be read after the turn.
        bool kept;
    };
    // Counted from the mark word: 16 cells of mark, then 64 of C H R N and 32 of CRC for an ID, or
    // 512 * 16 of data and 32 of CRC for a data field. 16 + 40 falls in the third ID byte, 16 +
    // 300 * 16 + 3 just inside data byte 300.
    row const rows[] = {
        {"before the ID mark", false, -8, true},
        {"in the ID mark", false, 8, true},
        {"in C H R N", false, 16 + 40, false},
        {"in gap 2", false, 16 + 96 + 100, false},
        {"in the data mark", true, 8, false},
        {"in the data", true, 16 + 300 * 16 + 3, true},
        {"in the data CRC", true, 16 + 512 * 16 + 8, true},
        {"in gap 3", true, 16 + 514 * 16 + 40, true},
    };
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    pc_sectors const s(9, 512);
    for (bool fm : {false, true})
    {
        if (fm)
            fmt::build_pc_track_fm(0, 0, &image, 100000, 9, s.list.data(), 27, 40, 26, 11);
        else
            fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, s.list.data(), 84, 80, 50, 22);
        std::vector<bool> const cells = track_cells(image, 0, 0, 100000);
        track_marks const marks(cells, fm);
        ASSERT_EQ(9u, marks.ids.size());
        ASSERT_EQ(9u, marks.datas.size());
        for (row const &r : rows)
        {
            SCOPED_TRACE(std::string(fm ? "fm, " : "mfm, ") + r.what);
            // Index 4 is sector 5. The offset of -8 wraps in the unsigned sum and still gives the
            // right position.
            std::size_t const cut = (r.data_mark ? marks.datas : marks.ids)[4] + r.offset;
            fmt::bitstream turned = cells;
            std::rotate(turned.begin(), turned.begin() + std::ptrdiff_t(cut), turned.end());
            fmt::sector_list const got = extract(fm, turned);
            // Sector 9 is read in each row, so the length stays 10 even when slot 5 is empty.
            ASSERT_EQ(10u, got.size());
            for (int n = 1; n <= 9; ++n)
                EXPECT_EQ(n != 5 || r.kept ? s.sector(n) : std::vector<u8>(), got[n]) << n;
        }
    }

    // Data read past the end of the stream goes on from its start: a stream cut inside the last
    // data field, and a size code of 7 on a track shorter than its 16384 bytes.
    for (bool fm : {false, true})
    {
        SCOPED_TRACE(fm ? "fm" : "mfm");
        pc_sectors big(9, 512);
        // Only the code in the ID changes. The field written is still 512 bytes, so the reader
        // runs on through the sectors after it.
        big.list[3].size = 7;
        if (fm)
            fmt::build_pc_track_fm(0, 0, &image, 100000, 9, big.list.data(), 27, 40, 26, 11);
        else
            fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, big.list.data(), 84, 80, 50, 22);
        fmt::bitstream cells = track_cells(image, 0, 0, 100000);
        track_marks const marks(cells, fm);
        ASSERT_EQ(9u, marks.datas.size());
        // Leaves 200 whole data bytes and 5 cells of the next one; its other 11 cells come from
        // the start of the stream.
        cells.resize(marks.datas[8] + 16 + 200 * 16 + 5);

        fmt::sector_list const got = extract(fm, cells);
        ASSERT_EQ(10u, got.size());
        // Worked out on the cut stream, since the bytes past the cut are whatever cells lie at the
        // start of the track.
        std::vector<u8> const last = read_round(cells, marks.datas[8] + 16, 512);
        EXPECT_EQ(last, got[9]);
        EXPECT_TRUE(std::equal(last.begin(), last.begin() + 200, big.data.begin() + 8 * 512));
        // 16384 bytes are 262144 cells, so the read goes round the shortened track more than
        // twice.
        EXPECT_EQ(read_round(cells, marks.datas[3] + 16, 16384), got[4]);
        EXPECT_EQ(big.sector(3), got[3]);
    }
}

TEST(FloppyPcTrack, FmFillsOneSlotFewerThanMfm)
{
    pc_sectors const s(10, 256);
    floppy_image image(80, 2, floppy_image::FORM_8IN);
    fmt::build_pc_track_fm(3, 1, &image, 100000, 10, s.list.data(), 27, 40, 26, 11);
    fmt::build_pc_track_mfm(4, 1, &image, 100000, 10, s.list.data(), 54, 80, 50, 22);
    for (bool fm : {true, false})
    {
        // One slot more than the 10 asked for, filled with 0xaa, so a write past the expected end
        // shows.
        std::vector<u8> slots(11 * 256, 0xaa);
        if (fm)
            fmt::get_track_data_fm_pc(3, 1, &image, 2000, 256, 10, slots.data());
        else
            fmt::get_track_data_mfm_pc(4, 1, &image, 2000, 256, 10, slots.data());
        // For the same request of 10, FM stops after sector 9 although sector 10 is on the track.
        int const filled = fm ? 9 : 10;
        for (int n = 1; n <= filled; ++n)
            EXPECT_EQ(s.sector(n), std::vector<u8>(slots.begin() + (n - 1) * 256, slots.begin() + n * 256))
                << (fm ? "fm " : "mfm ") << n;
        EXPECT_EQ(std::vector<u8>(256, 0xaa),
                  std::vector<u8>(slots.begin() + filled * 256, slots.begin() + (filled + 1) * 256))
            << (fm ? "fm" : "mfm");
    }

    // A missing sector is zeros, a shorter one is padded.
    std::vector<u8> slots(12 * 128, 0xaa);
    // The sectors hold 256 bytes, so a slot of 128 takes only the first half. Slots 11 and 12 have
    // no sector on the track.
    fmt::get_track_data_mfm_pc(4, 1, &image, 2000, 128, 12, slots.data());
    EXPECT_EQ(std::vector<u8>(s.data.begin(), s.data.begin() + 128),
              std::vector<u8>(slots.begin(), slots.begin() + 128));
    EXPECT_EQ(std::vector<u8>(128, 0), std::vector<u8>(slots.begin() + 11 * 128, slots.end()));

    int tracks = 0, heads = 0, sectors = 0;
    fmt::get_geometry_fm_pc(&image, 2000, tracks, heads, sectors);
    // One more than the highest track written, which is 4; the empty tracks below it count too.
    EXPECT_EQ(5, tracks);
    EXPECT_EQ(2, heads);
    EXPECT_EQ(0, sectors) << "track 0 holds nothing";
    fmt::build_pc_track_fm(0, 0, &image, 100000, 10, s.list.data(), 27, 40, 26, 11);
    fmt::get_geometry_fm_pc(&image, 2000, tracks, heads, sectors);
    // Ten sectors give 11, the length of the sector list with its slot 0.
    EXPECT_EQ(11, sectors);
}

TEST(FloppyPcTrack, CrcsJudgedByCrcmod)
{
    temp_folder folder;
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    std::vector<dumped_track> dump;

    pc_sectors mfm(18, 512, 7, 1);
    mfm.list[4].bad_crc = true;
    mfm.list[9].deleted = true;
    fmt::build_pc_track_mfm(7, 1, &image, 200000, 18, mfm.list.data(), 84, 80, 50, 22);
    // The {5} names the sector whose CRC was spoilt above: list index 4, counted from 1.
    dump.push_back({"pc_mfm", "mfm", 200000, 18, {5}, image.get_buffer(7, 1)});

    pc_sectors fm(16, 128, 2, 0);
    // The first and the last sector this time, so the ends of the list are covered as well.
    fm.list[0].bad_crc = true;
    fm.list[15].deleted = true;
    fmt::build_pc_track_fm(2, 0, &image, 100000, 16, fm.list.data(), 27, 40, 26, 11);
    dump.push_back({"pc_fm", "fm", 100000, 16, {1}, image.get_buffer(2, 0)});

    std::string const path = folder / "tracks.txt";
    write_track_dump(path, dump);
    run_numpy_judge("floppy_crc_judge.py", shell_quote(path));
}

} // namespace
