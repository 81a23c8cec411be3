// The track description language and the ready-made Amiga and Atari ST programs; the CRCs of
// the programs are judged by crcmod and the Amiga checksums by numpy.
#include "formats/flopimg.h"

#include "lib/util/hashing.h"

#include "floppytracks.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;
using desc = fmt::desc_e;

// Runs the call and turns its exception into text that a test can compare. A call that does not
// throw gives a marker text instead, so the comparison fails and shows why. Exceptions of other
// types pass through to GoogleTest.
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

// Walks to the OP_END entry and counts it too, so a program of OP_MFM and OP_END has 2 entries. A
// program without OP_END would be read past its end.
int entries(desc const *program)
{
    int n = 0;
    while (program[n].type != fmt::OP_END)
        ++n;
    return n + 1;
}

// A sector table of `count` sectors of `size` bytes, numbered 1 up, with distinct data.
struct sector_table
{
    // The sectors point into data, which therefore gets its full size first and must not be
    // resized afterwards. A copied table would still point into the vector of the original.
    sector_table(int count, int size, int first_id = 1) : data(std::size_t(count) * size)
    {
        // With i * 7 alone the bytes would repeat every 256, making all 512-byte sectors equal.
        // The i / 251 term breaks that: sector 0 begins with 0, and sector 1, at i = 512, with
        // 3584 + 2, stored as 2.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = u8(i * 7 + i / 251);
        for (int i = 0; i < count; ++i)
            sects.push_back({size, data.data() + std::size_t(i) * size, u8(first_id + i), 0});
    }
    std::vector<u8> data;
    std::vector<fmt::desc_s> sects;
};

TEST(FloppyTrackProgram, CrcAndLoopBasics)
{
    // One cell is a clock without its data bit, so there is nothing to add to the CRC. The start
    // value is expected back with all 32 bits set, not cut to 0xffff.
    EXPECT_EQ(0xffffffffu, fmt::calc_crc_ccitt({}, 0, 1));
    struct row
    {
        int kind;
        int cells;
    };
    // Sizes are in cells, not bits: the 16 bits of a CCITT CRC take 32 cells, a clock and a data
    // cell per bit. The last two rows are kinds outside the list and must give 0.
    for (row r : {row{fmt::CRC_NONE, 0}, row{fmt::CRC_AMIGA, 64}, row{fmt::CRC_CBM, 10}, row{fmt::CRC_CCITT, 32},
                  row{fmt::CRC_CCITT_FM, 32}, row{fmt::CRC_MACHEAD, 8}, row{fmt::CRC_FCS, 20},
                  row{fmt::CRC_VICTOR_HEADER, 10}, row{fmt::CRC_VICTOR_DATA, 20}, row{9, 0}, row{-1, 0}})
        EXPECT_EQ(r.cells, fmt::crc_cells_size(r.kind)) << r.kind;

    for (int type = 0; type <= fmt::OP_SECTOR_INTERLEAVE_SKEW; ++type)
    {
        // The literal numbers pin the order of the opcodes. Inserting a new one in the middle
        // shifts them and fails here, even if type_no_data itself was kept in step.
        bool const no_data = type == fmt::OP_END || (type >= 46 && type <= 54) || type == 56 || type == 57;
        EXPECT_EQ(no_data, fmt::type_no_data(type)) << type;
    }
    // For OP_CRC the second argument is a slot, and the type stored in that slot decides the
    // answer: slot 3 holds an MFM CRC and slot 4 an FM one. The other slots stay zeroed.
    fmt::gen_crc_info crcs[fmt::CRC_SLOT_COUNT] = {};
    crcs[3].type = fmt::CRC_CCITT;
    crcs[4].type = fmt::CRC_CCITT_FM;
    EXPECT_TRUE(fmt::type_data_mfm(fmt::OP_TRACK_SIDE_FM, 0, crcs));
    EXPECT_FALSE(fmt::type_data_mfm(fmt::OP_TRACK_SIDE, 0, crcs));
    EXPECT_FALSE(fmt::type_data_mfm(fmt::OP_SECTOR_DATA_SUM8, 0, crcs));
    EXPECT_TRUE(fmt::type_data_mfm(fmt::OP_CRC, 3, crcs));
    EXPECT_FALSE(fmt::type_data_mfm(fmt::OP_CRC, 4, crcs));

    // The CRC of the cells is the CRC-16 of their data bits, as util's creator makes it of bytes.
    std::vector<u32> b;
    u8 const bytes[] = {0xa1, 0xa1, 0xa1, 0xfe, 0x05, 0x01, 0x07, 0x02};
    // mfm_w writes 0xa1 with its normal clocks, unlike the 0x4489 sync word. The data bits are the
    // same in both, and the CRC covers data bits alone, so the result still matches the byte-wise
    // one.
    for (u8 byte : bytes)
        fmt::mfm_w(b, 8, byte);
    util::crc16_creator creator;
    creator.append(bytes, sizeof(bytes));
    EXPECT_EQ(u32(u16(creator.finish())), fmt::calc_crc_ccitt(b, 0, int(b.size())));
}

TEST(FloppyTrackProgram, InterleaveAndSkew)
{
    // Ids run from 0, and the program writes nothing but the id of each sector. Every 16 cells
    // then decode to one sector number, and the track spells out the order.
    sector_table table(9, 16, 0);
    desc const program[] = {{fmt::OP_SECTOR_INTERLEAVE_SKEW, 1, 0},
                            {fmt::OP_SECTOR_LOOP_START, 0, -1},
                            {fmt::OP_SECTOR_ID, 0, 0},
                            {fmt::OP_SECTOR_LOOP_END, 0, 0},
                            {fmt::OP_END, 0, 0}};
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    fmt::generate_track(program, 0, 0, table.sects.data(), 9, 9 * 16, &image);
    std::vector<bool> const cells = track_cells(image, 0, 0, 9 * 16);
    std::vector<int> order;
    for (int i = 0; i < 9; ++i)
        order.push_back(cells_byte(cells, std::size_t(i) * 16));
    // Interleave 1 moves two places per sector, modulo 9: sectors 0 to 4 take places 0, 2, 4, 6
    // and 8, and sector 5 wraps from 10 to place 1.
    EXPECT_EQ(std::vector<int>({0, 5, 1, 6, 2, 7, 3, 8, 4}), order);

    // Skew 1 shifts the pattern by the side number track * 2 + head.
    EXPECT_EQ(8, fmt::calc_sector_index(0, 0, 1, 9, 1));
    // Side 11 is track 5 head 1. The shift wraps at the sector count: 11 modulo 9 is 2, and two
    // back from place 0 is sector 7.
    EXPECT_EQ(7, fmt::calc_sector_index(0, 0, 1, 9, 11));

    // Steps of 2 around 10 places return to 0 having met just the even ones, so place 1 can never
    // be filled. The next check asks for place 0, which the first step already matches, and so
    // gets an answer.
    EXPECT_EQ("Format error: interleave 1 not appropriate for 10 sectors per track",
              what_of([] { fmt::calc_sector_index(1, 1, 0, 10, 0); }));
    EXPECT_EQ(0, fmt::calc_sector_index(0, 1, 0, 10, 0));

    // A loop of no sectors: the text with a total of 0, not a division by zero.
    desc const empty_loop[] = {
        {fmt::OP_SECTOR_LOOP_START, 0, -1}, {fmt::OP_SECTOR_LOOP_END, 0, 0}, {fmt::OP_END, 0, 0}};
    EXPECT_EQ("Format error: interleave 0 not appropriate for 0 sectors per track",
              what_of([&] { fmt::generate_track(empty_loop, 0, 0, nullptr, 0, 0, &image); }));
}

TEST(FloppyTrackProgram, SizeErrorsLeaveTheTrackAlone)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    // Recognisable cells and a splice position are planted first, so a call that fails after a
    // partial write would show in the comparisons below.
    std::vector<u32> const before = {floppy_image::CELL_FLUX | 123, floppy_image::CELL_FLUX | 456};
    image.get_buffer(2, 1) = before;
    image.set_write_splice_position(2, 1, 42);

    // Ten bytes of 16 cells make 160, tried against one cell too many and one too few.
    desc const program[] = {{fmt::OP_MFM, 0x4e, 10}, {fmt::OP_END, 0, 0}};
    EXPECT_EQ("Wrong track size in generate_track, expected 161, got 160",
              what_of([&] { fmt::generate_track(program, 2, 1, nullptr, 0, 161, &image); }));
    EXPECT_EQ("Wrong track size in generate_track, expected 159, got 160",
              what_of([&] { fmt::generate_track(program, 2, 1, nullptr, 0, 159, &image); }));
    EXPECT_EQ(before, image.get_buffer(2, 1));
    EXPECT_EQ(42u, image.get_write_splice_position(2, 1));

    // A sector size from a file is counted, not allocated: far past the track it is only a count.
    std::vector<u8> byte(1);
    // 0x40000000 bytes times 16 cells is 17179869184, more than 32 bits hold, so the count needs a
    // wider type. The buffer has a single byte, so the data must not be read before the size is
    // refused.
    fmt::desc_s const huge{0x40000000, byte.data(), 1, 0};
    desc const data_program[] = {{fmt::OP_SECTOR_DATA, 0, 0}, {fmt::OP_END, 0, 0}};
    EXPECT_EQ("Wrong track size in generate_track, expected 100000, got 17179869184",
              what_of([&] { fmt::generate_track(data_program, 2, 1, &huge, 1, 100000, &image); }));
    fmt::desc_s const negative{-5, byte.data(), 1, 0};
    EXPECT_EQ("Invalid sector size -5 on track 2 head 1",
              what_of([&] { fmt::generate_track(data_program, 2, 1, &negative, 1, 100000, &image); }));
    // The program names sector 3 while the table has one entry. The complaint is about the index,
    // and the bad size of sector 0 does not come up because that sector is not used.
    EXPECT_EQ("Sector 3 missing in generate_track (1 sectors given)",
              what_of(
                  [&]
                  {
                      desc const p[] = {{fmt::OP_SECTOR_DATA, 3, 0}, {fmt::OP_END, 0, 0}};
                      fmt::generate_track(p, 2, 1, &negative, 1, 100000, &image);
                  }));
    EXPECT_EQ(before, image.get_buffer(2, 1));

    // An unknown opcode is printed as type, both parameters and its index in the program, then
    // skipped. The one OP_MFM byte before it supplies all 16 cells, so the track still has the
    // expected size and nothing is thrown.
    EXPECT_EQ("1000.7.8 (1) unhandled\n",
              stdout_of(
                  [&]
                  {
                      desc const p[] = {{fmt::OP_MFM, 0, 1}, {1000, 7, 8}, {fmt::OP_END, 0, 0}};
                      fmt::generate_track(p, 2, 1, nullptr, 0, 16, &image);
                  }));
}

TEST(FloppyTrackProgram, FieldsOfTheCurrentSector)
{
    // The descriptors share these five bytes. Entries 0 to 3 claim up to 1024 bytes, so they may
    // serve only opcodes that look at the size and not at the data. Entry 7 has a null pointer and
    // no bytes.
    std::vector<u8> const data = {0xff, 0x01, 0xff, 0x02, 0x01};
    std::vector<fmt::desc_s> const sects = {{128, data.data(), 0x45, 0},   {256, data.data(), 0, 0},
                                            {512, data.data(), 0, 0},      {1024, data.data(), 0, 0},
                                            {2, data.data(), 0, 0},        {3, data.data() + 2, 0, 0},
                                            {4, data.data(), 69, 70 + 64}, {0, nullptr, 0, 0}};
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    struct row
    {
        char const *what;
        std::vector<desc> program;
        std::vector<u8> bytes; // MFM or FM data bytes of the cells, in order; empty: see the cells
        std::vector<bool> cells;
    };
    // Appends the OP_END that generate_track needs to stop, so the rows list just the opcodes of
    // interest.
    auto const p = [](std::initializer_list<desc> entries)
    {
        std::vector<desc> v(entries);
        v.push_back({fmt::OP_END, 0, 0});
        return v;
    };
    // The sums by hand: 0xff + 0x01 is 0x100, stored as 0x00 with its carry dropped. In the longer
    // row 0xff + 0x02 gives 0x01 and a carry, and the next byte makes 0x01 + 0x01 + 1 = 0x03. The
    // word sum adds 0x01ff and 0x02ff to 0x04fe.
    std::vector<row> const rows = {
        {"size codes 0 to 3",
         p({{fmt::OP_SECTOR_LOOP_START, 0, 3}, {fmt::OP_SIZE_ID, 0, 0}, {fmt::OP_SECTOR_LOOP_END, 0, 0}}),
         {0, 1, 2, 3},
         {}},
        {"sum8 leaves the carry of the last addition out",
         p({{fmt::OP_SECTOR_DATA_SUM8, 4, 0}}),
         {0xff, 0x01, 0x00},
         {}},
        {"sum8 folds the carries before", p({{fmt::OP_SECTOR_DATA_SUM8, 5, 0}}), {0xff, 0x02, 0x01, 0x03}, {}},
        {"sum8 of no bytes", p({{fmt::OP_SECTOR_DATA_SUM8, 7, 0}}), {0x00}, {}},
        {"the word sum after the swapped words",
         p({{fmt::OP_SECTOR_DATA_WORDSUM_FM, 6, 0}}),
         {0x01, 0xff, 0x02, 0xff, 0x04, 0xfe},
         {}},
        {"GCR6 ids of 64 and above are masked",
         p({{fmt::OP_SECTOR_LOOP_START, 6, 6},
            {fmt::OP_SECTOR_ID_GCR6, 0, 0},
            {fmt::OP_SECTOR_INFO_GCR6, 0, 0},
            {fmt::OP_SECTOR_LOOP_END, 0, 0}}),
         {},
         []
         {
             std::vector<u32> b;
             // The id 69 becomes 5 and the info 70 + 64 = 134 becomes 6, which keeps both within
             // the 64 codes that six bits can select.
             fmt::raw_w(b, 8, fmt::gcr6fw_tb[69 & 63]);
             fmt::raw_w(b, 8, fmt::gcr6fw_tb[(70 + 64) & 63]);
             return buffer_cells(b);
         }()},
        {"the Mac data of no bytes is its empty checksum",
         p({{fmt::OP_SECTOR_DATA_MAC, 7, 0}}),
         {},
         []
         {
             std::vector<u32> b;
             fmt::raw_w(b, 32, 0x96969696);
             return buffer_cells(b);
         }()},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        fmt::gen_crc_info crcs[fmt::CRC_SLOT_COUNT];
        fmt::collect_crcs(r.program.data(), crcs);
        // Rows given as bytes take 16 cells per byte, so three bytes need 48; the others use the
        // length of their cell list. generate_track throws on any other length, so the size is
        // tested as well.
        int const size = r.bytes.empty() ? int(r.cells.size()) : int(r.bytes.size()) * 16;
        fmt::generate_track(r.program.data(), 1, 0, sects.data(), int(sects.size()), size, &image);
        std::vector<bool> const cells = track_cells(image, 1, 0, size);
        if (r.bytes.empty())
        {
            EXPECT_EQ(r.cells, cells);
        }
        for (std::size_t i = 0; i < r.bytes.size(); ++i)
            EXPECT_EQ(r.bytes[i], cells_byte(cells, i * 16)) << i;
    }
}

TEST(FloppyTrackProgram, TheClockAfterACrcIsRepaired)
{
    // Every MFM clock cell after the CRC must follow the clock rule over the CRC's last bit.
    std::vector<u8> data(1);
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    int repaired = 0;
    // The clock of the byte after the CRC is written while the CRC is still a placeholder. Trying
    // all 256 values gives CRCs ending in 0 and in 1.
    for (int value = 0; value < 256; ++value)
    {
        desc const program[] = {
            {fmt::OP_MFM, 0x4e, 2}, {fmt::OP_CRC_CCITT_START, 0, 0}, {fmt::OP_MFM, value, 1}, {fmt::OP_CRC_END, 0, 0},
            {fmt::OP_CRC, 0, 0},    {fmt::OP_MFM, 0x00, 2},          {fmt::OP_END, 0, 0}};
        // Five MFM bytes of 16 cells and a 32-cell CRC: 112 cells.
        fmt::generate_track(program, 0, 0, nullptr, 0, 6 * 16 + 32 - 16, &image);
        std::vector<bool> const c = track_cells(image, 0, 0, 6 * 16 + 32 - 16);
        // Clocks sit on even cells and are set when the data cells on both sides are 0. Cell 0 is
        // left out because its left neighbour lies across the track's end.
        for (std::size_t clock = 2; clock < c.size(); clock += 2)
            ASSERT_EQ(!(c[clock - 1] || c[clock + 1]), c[clock]) << "value " << value << " clock cell " << clock;
        // Cell 79 is the last data bit of the CRC, after three bytes and 32 cells. The bytes that
        // follow are 0x00, so a 1 here is the case where the next clock has to be cleared.
        repaired += c[16 * 3 + 32 - 1];
    }
    EXPECT_GT(repaired, 0) << "some CRC ends in a 1";

    // Reserved FCS cells are plain cells without transitions.
    desc const fcs[] = {{fmt::OP_CRC_FCS_START, 1, 0},
                        {fmt::OP_MFM, 0xff, 1},
                        {fmt::OP_CRC_END, 1, 0},
                        {fmt::OP_CRC, 1, 0},
                        {fmt::OP_END, 0, 0}};
    fmt::generate_track(fcs, 0, 0, nullptr, 0, 36, &image);
    std::vector<bool> const c = track_cells(image, 0, 0, 36);
    // 0xff has eight data ones and no clocks, hence 8 transitions in the first 16 cells. The 20
    // reserved cells after them must all be 0.
    EXPECT_EQ(8, std::count(c.begin(), c.end(), true));
    EXPECT_EQ(std::vector<bool>(20, false), std::vector<bool>(c.begin() + 16, c.end()));
}

TEST(FloppyTrackPrograms, EntriesAndSelection)
{
    EXPECT_EQ(23, entries(fmt::amiga_11));
    EXPECT_EQ(23, entries(fmt::amiga_22));
    EXPECT_EQ(45, entries(fmt::atari_st_fcp_9));
    EXPECT_EQ(34, entries(fmt::atari_st_fcp_10_0));
    // Program 0 of the ten-sector set is shorter than the other nine, so it is counted apart.
    for (int k = 1; k < 10; ++k)
        EXPECT_EQ(56, entries(fmt::atari_st_fcp_10[k])) << k;
    EXPECT_EQ(25, entries(fmt::atari_st_fcp_11));
    EXPECT_EQ(fmt::atari_st_fcp_10_0, fmt::atari_st_fcp_10[0]);
    EXPECT_EQ(fmt::atari_st_fcp_10_9, fmt::atari_st_fcp_10[9]);

    // Track 3, head 1 of a two-headed disk is side 3 * 2 + 1 = 7, which picks the ten-sector
    // program 7. Unsupported sector counts give a null pointer, so a caller has to test the
    // result.
    EXPECT_EQ(fmt::atari_st_fcp_10_7, fmt::atari_st_fcp_get_desc(3, 1, 2, 10));
    EXPECT_EQ(fmt::atari_st_fcp_9, fmt::atari_st_fcp_get_desc(3, 1, 2, 9));
    EXPECT_EQ(fmt::atari_st_fcp_11, fmt::atari_st_fcp_get_desc(0, 0, 2, 11));
    EXPECT_EQ(nullptr, fmt::atari_st_fcp_get_desc(0, 0, 2, 8));
    EXPECT_EQ(nullptr, fmt::atari_st_fcp_get_desc(0, 0, 2, 12));
}

TEST(FloppyTrackPrograms, AmigaSectorsCountDownToTheGap)
{
    sector_table table(11, 512, 0);
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    fmt::generate_track(fmt::amiga_11, 0, 0, table.sects.data(), 11, 100000, &image);
    std::vector<bool> const c = track_cells(image, 0, 0, 100000);
    std::vector<std::size_t> syncs = find_words(c, 0x4489);
    // A sector opens with two sync words in a row. Dropping a match that has another 16 cells
    // before it leaves one position per sector; the at >= 16 test keeps the unsigned subtraction
    // from wrapping.
    std::erase_if(syncs, [&](std::size_t at) { return at >= 16 && cells_value(c, at - 16, 16) == 0x4489; });
    ASSERT_EQ(11u, syncs.size());
    for (int s = 0; s < 11; ++s)
    {
        // Skips both sync words, 16 cells each.
        std::size_t const header = syncs[s] + 32;
        // The info long word, odd bits then even bits, 4 data bits each per byte.
        u32 odd = 0, even = 0;
        // Data bits are on the odd cells. The half with the odd bits fills the first 32 cells and
        // the half with the even bits the next 32, so k walks both at once.
        for (int k = 0; k < 16; ++k)
        {
            odd = (odd << 1) | (c[header + 2 * k + 1] ? 1 : 0);
            even = (even << 1) | (c[header + 32 + 2 * k + 1] ? 1 : 0);
        }
        u32 info = 0;
        // Weaves the halves back together, odd bit first. For the low nibble of 11, 1011, the odd
        // bits are 1 and 1 and the even bits 0 and 1.
        for (int k = 15; k >= 0; --k)
            info = (info << 2) | (((odd >> k) & 1) << 1) | ((even >> k) & 1);
        EXPECT_EQ(0xffu, info >> 24) << s;
        EXPECT_EQ(0u, (info >> 16) & 0xff) << s;
        EXPECT_EQ(u32(s), (info >> 8) & 0xff) << s;
        // The last byte counts the sectors left before the gap, this one included: 11 for sector
        // 0, down to 1 for sector 10.
        EXPECT_EQ(u32(11 - s), info & 0xff) << s;
    }
}

TEST(FloppyTrackPrograms, CrcsAndChecksumsJudgedOutside)
{
    temp_folder folder;
    std::vector<dumped_track> dump;
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);

    // One table of 22 sectors serves both programs; the first call passes a count of 11 and uses
    // the first half.
    sector_table amiga(22, 512, 0);
    fmt::generate_track(fmt::amiga_11, 1, 1, amiga.sects.data(), 11, 100000, &image);
    dump.push_back({"amiga_11", "amiga", 100000, 11, {}, image.get_buffer(1, 1)});
    fmt::generate_track(fmt::amiga_22, 1, 1, amiga.sects.data(), 22, 200000, &image);
    dump.push_back({"amiga_22", "amiga", 200000, 22, {}, image.get_buffer(1, 1)});

    // The Atari programs, each with its own cell count.
    struct atari
    {
        char const *label;
        int sectors;
        desc const *program;
    };
    for (atari a : {atari{"atari_9", 9, fmt::atari_st_fcp_9}, atari{"atari_10_0", 10, fmt::atari_st_fcp_10_0},
                    atari{"atari_10_4", 10, fmt::atari_st_fcp_10_4}, atari{"atari_11", 11, fmt::atari_st_fcp_11}})
    {
        sector_table table(a.sectors, 512, 1);
        int size = 0;
        // The first run asks for 0 cells to learn the real length: the error text ends in "got"
        // and the number, which is cut out after the last space. This relies on the wording of
        // that message. If nothing is thrown, size stays 0 and the assertion below stops the test.
        try
        {
            fmt::generate_track(a.program, 3, 1, table.sects.data(), a.sectors, 0, &image);
        }
        catch (std::invalid_argument const &e)
        {
            std::string const text = e.what();
            size = std::stoi(text.substr(text.rfind(' ') + 1));
        }
        ASSERT_GT(size, 0) << a.label;
        fmt::generate_track(a.program, 3, 1, table.sects.data(), a.sectors, size, &image);
        dump.push_back({a.label, "mfm", size, a.sectors, {}, image.get_buffer(3, 1)});
    }

    // A PC layout written as a program, as the sector-image formats write one.
    sector_table pc(9, 512, 1);
    // Slot 1 covers the sector header and slot 2 the data. Both start before the sync words,
    // because those bytes count in the CRC. The syncs go in as raw cells, since OP_MFM would write
    // their normal clocks, and OP_SECTOR_DATA with -1 takes the loop's current sector.
    desc const pc_program[] = {{fmt::OP_MFM, 0x4e, 80},         {fmt::OP_MFM, 0x00, 12},
                               {fmt::OP_RAW16, 0x5224, 3},      {fmt::OP_MFM, 0xfc, 1},
                               {fmt::OP_MFM, 0x4e, 50},         {fmt::OP_SECTOR_LOOP_START, 0, -1},
                               {fmt::OP_MFM, 0x00, 12},         {fmt::OP_CRC_CCITT_START, 1, 0},
                               {fmt::OP_RAW16, 0x4489, 3},      {fmt::OP_MFM, 0xfe, 1},
                               {fmt::OP_TRACK_ID, 0, 0},        {fmt::OP_HEAD_ID, 0, 0},
                               {fmt::OP_SECTOR_ID, 0, 0},       {fmt::OP_SIZE_ID, 0, 0},
                               {fmt::OP_CRC_END, 1, 0},         {fmt::OP_CRC, 1, 0},
                               {fmt::OP_MFM, 0x4e, 22},         {fmt::OP_MFM, 0x00, 12},
                               {fmt::OP_CRC_CCITT_START, 2, 0}, {fmt::OP_RAW16, 0x4489, 3},
                               {fmt::OP_MFM, 0xfb, 1},          {fmt::OP_SECTOR_DATA, -1, 0},
                               {fmt::OP_CRC_END, 2, 0},         {fmt::OP_CRC, 2, 0},
                               {fmt::OP_MFM, 0x4e, 84},         {fmt::OP_SECTOR_LOOP_END, 0, 0},
                               {fmt::OP_MFM, 0x4e, 170},        {fmt::OP_END, 0, 0}};
    // Counted in bytes from the program: 146 before the loop, 9 * 658 in it and 170 after it make
    // 6238, or 99808 cells.
    int const pc_size = (80 + 12 + 3 + 1 + 50 + 9 * (12 + 4 + 4 + 2 + 22 + 12 + 4 + 512 + 2 + 84) + 170) * 16;
    fmt::generate_track(pc_program, 5, 0, pc.sects.data(), 9, pc_size, &image);
    dump.push_back({"pc_program", "mfm", pc_size, 9, {}, image.get_buffer(5, 0)});

    std::string const path = folder / "tracks.txt";
    write_track_dump(path, dump);
    run_numpy_judge("floppy_crc_judge.py", shell_quote(path));
}

} // namespace
