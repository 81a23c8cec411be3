// IPF images: the CRC-checked records, tracks built block by block with their gap modes, the
// density timings, the index and the flipped cells at the splice.
#include "formats/ipf_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace zelk::test;

namespace
{

struct ipf_block
{
    u32 data_cells;
    u32 gap_cells;
    u32 mode;
    u8 fill;
    bytes data;
    bytes gap;
};

struct ipf_track
{
    u32 cylinder = 0;
    u32 head = 0;
    u32 density = 2;
    u32 index_cells = 0;
    std::vector<ipf_block> blocks;
    u32 key = 0;
    s64 cells = -1; // the IMGE's own length; -1 for the blocks' sum
};

bytes record(char const *id, bytes const &body)
{
    byte_writer w;
    w.text(id).be32(u32(12 + body.size())).be32(0).append(body);
    u32 const crc = u32(crc32(0, w.b.data(), uInt(w.b.size())));
    for (int i = 0; i < 4; ++i)
        w.b[8 + i] = u8(crc >> (24 - 8 * i));
    return w.b;
}

bytes element(int type, u32 count, bytes const &payload = {})
{
    byte_writer w;
    w.u8v(unsigned(1 << 5 | type)).u8v(count).append(payload);
    return w.b;
}

// Tracks' IMGE and DATA records after CAPS and INFO; `without_data` leaves one DATA out.
bytes ipf_file(std::vector<ipf_track> const &tracks, int without_data = -1)
{
    byte_writer w;
    w.append(record("CAPS", {}));
    byte_writer info;
    info.be32(1).be32(2).be32(1).be32(1).be32(1).be32(0).be32(0).be32(83).be32(0).be32(1).fill(44);
    w.append(record("INFO", info.b));
    u32 key = 1;
    for (std::size_t i = 0; i < tracks.size(); ++i, ++key)
    {
        ipf_track const &t = tracks[i];
        byte_writer extra;
        u32 offset = u32(32 * t.blocks.size() + 16);
        u32 data = 0, gaps = 0;
        for (ipf_block const &b : t.blocks)
        {
            extra.be32(b.data_cells).be32(b.gap_cells).be32(offset + u32(b.data.size())).be32(0).be32(0);
            extra.be32(b.mode).be32(b.fill).be32(offset);
            offset += u32(b.data.size() + b.gap.size());
            data += b.data_cells;
            gaps += b.gap_cells;
        }
        extra.fill(12).be32(t.key);
        for (ipf_block const &b : t.blocks)
            extra.append(b.data).append(b.gap);
        byte_writer imge;
        imge.be32(t.cylinder).be32(t.head).be32(t.density).be32(1).be32(0).be32(0).be32(t.index_cells);
        imge.be32(data).be32(gaps).be32(t.cells < 0 ? data + gaps : u32(t.cells)).be32(u32(t.blocks.size()));
        imge.be32(0).be32(0).be32(key).fill(12);
        w.append(record("IMGE", imge.b));
        if (int(i) == without_data)
            continue;
        byte_writer d;
        d.be32(u32(extra.size())).be32(u32(extra.size() * 8)).be32(u32(crc32(0, extra.b.data(), uInt(extra.size()))));
        d.be32(key);
        w.append(record("DATA", d.b)).append(extra.b);
    }
    return w.b;
}

// Sixteen raw cells without transitions, then the end.
bytes quiet_data()
{
    bytes d = element(1, 2, {0x00, 0x00});
    d.push_back(0);
    return d;
}

// The cells of a track of n cells of 2000 each that hold a transition.
std::vector<int> transitions(floppy_image &image, u32 n)
{
    std::vector<int> out;
    for (u32 p : image.get_buffer(0, 0))
        out.push_back(int(u64(p) * n / floppy_image::REVOLUTION));
    return out;
}

std::vector<int> range(int first, int last, int step)
{
    std::vector<int> out;
    for (int v = first; v <= last; v += step)
        out.push_back(v);
    return out;
}

TEST(IpfFormat, RecordsAndTheirChecks)
{
    ipf_track t;
    t.blocks = {{16, 32, 0, 0x4e, quiet_data(), {}}};
    bytes const good = ipf_file({t});
    EXPECT_EQ(8, identify_bytes(FLOPPY_IPF_FORMAT, good));
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IPF_FORMAT, good, image));
    EXPECT_EQ(floppy_image::DSDD, image.get_variant());
    EXPECT_FALSE(image.get_buffer(0, 0).empty());

    struct row
    {
        char const *what;
        bytes file;
    };
    bytes flipped = good;
    flipped[12 + 20] ^= 1;
    ipf_track outside = t;
    outside.cylinder = 84;
    ipf_track huge = t;
    huge.blocks[0].gap_cells = 0x80000000u - 16;
    ipf_track late_index = t;
    late_index.index_cells = 48;
    ipf_track short_data = t;
    short_data.blocks[0].data_cells = 17;
    // The only track's IMGE dropped: its DATA stands alone.
    bytes lone_data = good;
    lone_data.erase(lone_data.begin() + 12 + 96, lone_data.begin() + 12 + 96 + 80);
    std::vector<row> const rows = {
        {"a flipped byte in the second record", flipped}, {"an IMGE without its DATA", ipf_file({t}, 0)},
        {"a DATA without its IMGE", lone_data},           {"a cylinder beyond the drive", ipf_file({outside})},
        {"a track of 2^31 cells", ipf_file({huge})},      {"an index at the track's length", ipf_file({late_index})},
        {"data one cell short", ipf_file({short_data})},
    };
    for (row const &r : rows)
    {
        floppy_image i(84, 2, floppy_image::FORM_3_5IN);
        EXPECT_FALSE(load_bytes(FLOPPY_IPF_FORMAT, r.file, i)) << r.what;
    }
}

TEST(IpfFormat, GapModesAndTheirSplices)
{
    // Block 0's odd gap of 33 in mode 0: 16 cells of 0xFF from its start, one 0 cell, 16 more
    // aligned to its end. Block 1 takes the flipped cells at the splice.
    ipf_track t;
    t.blocks = {{16, 33, 0, 0xff, quiet_data(), {}}, {16, 32, 0, 0x00, quiet_data(), {}}};
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IPF_FORMAT, ipf_file({t}), image));
    std::vector<int> cells = transitions(image, 97);
    std::vector<int> gap;
    for (int c : cells)
        if (c >= 16 && c < 49)
            gap.push_back(c);
    std::vector<int> expected = range(17, 31, 2);
    for (int c : range(34, 48, 2))
        expected.push_back(c);
    EXPECT_EQ(expected, gap);

    // Mode 3: a forward description of 40 cells (0xFF) and a backward one of 60 (0x00) in a gap
    // of 200 split at 90.
    byte_writer d;
    d.append(element(1, 20)).append(element(2, 8, {0xff})).u8v(0);
    d.append(element(1, 30)).append(element(2, 8, {0x00})).u8v(0);
    bytes const descriptions = d.b;
    ipf_track m3;
    m3.blocks = {{16, 200, 3, 0, quiet_data(), descriptions}, {16, 32, 0, 0x4e, quiet_data(), {}}};
    floppy_image three(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IPF_FORMAT, ipf_file({m3}), three));
    gap.clear();
    for (int c : transitions(three, 264))
        if (c >= 16 && c < 216)
            gap.push_back(c - 16);
    expected = range(1, 89, 2);
    for (int c : range(92, 198, 2))
        expected.push_back(c);
    EXPECT_EQ(expected, gap);
}

TEST(IpfFormat, DensityTimings)
{
    // Three blocks of 16 transitions; density 9 with key bit 0 set and bit 1 clear: block 1's
    // cells last 1900, block 2's 2100.
    bytes dense = element(1, 2, {0xff, 0xff});
    dense.push_back(0);
    ipf_track t;
    t.density = 9;
    t.key = 1;
    t.blocks = {{16, 0, 0, 0, dense, {}}, {16, 0, 0, 0, dense, {}}, {16, 0, 0, 0, dense, {}}};
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IPF_FORMAT, ipf_file({t}), image));
    std::vector<u32> const &cells = image.get_buffer(0, 0);
    ASSERT_EQ(45u, cells.size()) << "the three cells from the splice are flipped to 0";
    u64 const total = 16 * (2000 + 1900 + 2100);
    EXPECT_EQ(u32(u64(16 * 2000 + 5 * 1900 + 950) * 200'000'000 / total), cells[13 + 5]);
    EXPECT_EQ(u32(u64(16 * 2000 + 16 * 1900 + 3 * 2100 + 1050) * 200'000'000 / total), cells[13 + 16 + 3]);

    for (u32 density : {0u, 1u, 10u})
    {
        ipf_track none = t;
        none.density = density;
        floppy_image i(84, 2, floppy_image::FORM_3_5IN);
        EXPECT_FALSE(load_bytes(FLOPPY_IPF_FORMAT, ipf_file({none}), i)) << density;
    }
}

} // namespace
