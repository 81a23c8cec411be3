// The system's own floppy image format: its header checks, the table layout, both cell
// encodings, and a lossless round trip; hostile tables end in "fail1".
#include "formats/qdx_dsk.h"

#include "formattest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

using namespace zelk::test;

namespace
{

// A cell word carries its type above the position, so a type is ORed onto a position, as in NOMAG
// | 316.
constexpr u32 NOMAG = floppy_image::CELL_NOMAG;
constexpr u32 ZONE_END = floppy_image::CELL_ZONE_END;

// A header and a table of one-track entries, each track given as its stored cells.
bytes qdx_file(bool current, u32 cylinders, u32 resolution, u32 heads, u32 form_factor,
               std::vector<std::vector<u32>> const &tracks = {})
{
    byte_writer w;
    // Both signatures have 15 letters and a zero. With the four words after them the header is 32
    // bytes: cylinders at 16, heads at 20, form factor at 24, variant at 28.
    w.text(current ? "ZELKFLOPPYIMAGE" : "QUVOFLOPPYIMAGE").u8v(0);
    // The resolution sits in the top two bits of the cylinder word, so even the invalid value 3
    // can be written.
    w.le32(cylinders | resolution << 30).le32(heads).le32(form_factor).le32(floppy_image::DSDD);
    std::size_t const table = w.size();
    // Resolution 0, 1 or 2 gives 1, 2 or 4 positions per cylinder, and each position has a 16-byte
    // entry per head. Entries without a track stay zero. One cylinder with one head needs 16
    // bytes, so its packed cells start at 48.
    w.fill(std::size_t(cylinders << resolution) * heads * 16);
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        bytes raw;
        for (u32 cell : tracks[i])
            for (int k = 0; k < 4; ++k)
                raw.push_back(u8(cell >> (8 * k)));
        // compress takes the room available in size and leaves the packed length there, so the
        // insert below copies that many bytes and not the whole buffer.
        uLongf size = compressBound(uLong(raw.size()));
        bytes packed(size);
        compress(packed.data(), &size, raw.data(), uLong(raw.size()));
        // The entry is filled in before the packed cells are appended, while w.size() is still the
        // offset at which they will start. Its words are offset, packed size, unpacked size and
        // write splice.
        w.put_le32(table + 16 * i, u32(w.size()));
        w.put_le32(table + 16 * i + 4, u32(size));
        w.put_le32(table + 16 * i + 8, u32(raw.size()));
        w.put_le32(table + 16 * i + 12, 777);
        w.b.insert(w.b.end(), packed.begin(), packed.begin() + size);
    }
    return w.b;
}

// The capture belongs to the whole process and cannot be nested, so call must not capture stderr
// itself.
std::string stderr_of(std::function<void()> const &call)
{
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

TEST(QdxFormat, IdentifiesOnlyConsistentHeaders)
{
    struct row
    {
        char const *what;
        bytes file;
        u32 form_factor;
        int score;
    };
    // A form factor of 0 means none given, in the header or as the drive's, and then nothing can
    // clash. The short file is one byte below the 32-byte header.
    u32 const F35 = floppy_image::FORM_3_5IN, F525 = floppy_image::FORM_5_25IN;
    std::vector<row> const rows = {
        {"the limits", qdx_file(true, 84, 2, 2, 0), 0, 24},
        {"85 cylinders", qdx_file(true, 85, 0, 2, 0), 0, 0},
        {"resolution 3", qdx_file(true, 40, 3, 2, 0), 0, 0},
        {"3 heads", qdx_file(true, 40, 0, 3, 0), 0, 0},
        {"the older signature", qdx_file(false, 40, 0, 2, 0), 0, 24},
        {"a form factor clash", qdx_file(true, 40, 0, 2, F525), F35, 0},
        {"a header without form factor", qdx_file(true, 40, 0, 2, 0), F35, 24},
        {"a drive without form factor", qdx_file(true, 40, 0, 2, F525), 0, 24},
        {"a short header", bytes(31, 'Z'), 0, 0},
    };
    for (row const &r : rows)
        EXPECT_EQ(r.score, identify_bytes(FLOPPY_QDX_FORMAT, r.file, r.form_factor)) << r.what;
}

TEST(QdxFormat, ConvertsBothCellEncodings)
{
    struct row
    {
        char const *what;
        bool current;
        std::vector<u32> stored;
        std::vector<u32> cells;
    };
    // Current cells are summed: 100, 100 + 200, 300 + 16. The older ones are lengths with a
    // magnetisation: 100, 100 and 200 give transitions at 100 and 200, and none at 0 because the
    // last and first agree. Where they differ, 0 gets one. A zone of 50 from 100 ends at 100 + 50
    // - 1 = 149.
    std::vector<row> const rows = {
        {"times since the previous cell", true, {100, 200, 0x10000000 | 16}, {100, 300, NOMAG | 316}},
        {"lengths of equal magnetisations joined", false, {100, 0x10000000 | 100, 200}, {100, 200}},
        {"a wrap between differing ends", false, {100, 0x10000000 | 300}, {0, 100}},
        {"a zone without transitions around it", false, {100, 0x20000000 | 50, 50}, {NOMAG | 100, ZONE_END | 149}},
    };
    for (row const &r : rows)
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        ASSERT_TRUE(load_bytes(FLOPPY_QDX_FORMAT, qdx_file(r.current, 1, 0, 1, 0, {r.stored}), image)) << r.what;
        EXPECT_EQ(r.cells, image.get_buffer(0, 0)) << r.what;
        EXPECT_EQ(777u, image.get_write_splice_position(0, 0)) << r.what;
        EXPECT_EQ(floppy_image::DSDD, image.get_variant()) << r.what;
    }
}

TEST(QdxFormat, SavesTheTableAndLoadsEveryPositionBack)
{
    // Half tracks on 40 cylinders and both heads: 160 entries, the last two unused.
    floppy_image image(40, 2, floppy_image::FORM_5_25IN);
    image.set_variant(floppy_image::DSQD);
    // q counts quarter tracks: q / 4 is the cylinder and q % 4 the part of it, here 0 or 2. Entry
    // q + head belongs to it, and stopping at 156 leaves the half track after cylinder 39 empty,
    // entries 158 and 159.
    for (int q = 0; q <= 156; q += 2)
        for (int head = 0; head < 2; ++head)
        {
            // Entry 1 gets a splice but no cells. The save writes it as zeros, so this splice does
            // not come back.
            if (q == 0 && head == 1)
            {
                image.set_write_splice_position(0, 1, 12345);
                continue;
            }
            std::vector<u32> &cells = image.get_buffer(q / 4, head, q % 4);
            // Each track starts elsewhere, so swapped tracks would show. The last step lands at
            // 198,157,123 at most, below the zone that follows, which keeps the list ascending.
            for (u32 p = u32(q * 1000 + head); p < floppy_image::REVOLUTION; p += 3'000'017)
                cells.push_back(p);
            cells.push_back(NOMAG | 199'000'000);
            cells.push_back(ZONE_END | 199'999'999);
            // The + 1 keeps the splice from being 0, since all four words of a used entry are
            // expected to be nonzero.
            image.set_write_splice_position(q / 4, head, u32(q * 100 + head + 1), q % 4);
        }
    bool ok = false;
    bytes const file = save_bytes(FLOPPY_QDX_FORMAT, image, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(40u | 1u << 30, le32_at(file, 16));
    for (int i = 0; i < 160; ++i)
    {
        bool const zero = i == 1 || i >= 158;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(zero, le32_at(file, 32 + 16 * std::size_t(i) + 4 * k) == 0) << "entry " << i;
    }
    EXPECT_EQ(32u + 160 * 16, le32_at(file, 32)) << "the first track follows the table";

    // The image starts without a form factor, so the one checked below must come from the file.
    floppy_image back(40, 2, floppy_image::FORM_UNKNOWN);
    ASSERT_TRUE(load_bytes(FLOPPY_QDX_FORMAT, file, back));
    EXPECT_EQ(floppy_image::FORM_5_25IN, back.get_form_factor());
    EXPECT_EQ(floppy_image::DSQD, back.get_variant());
    for (int q = 0; q <= 156; q += 2)
        for (int head = 0; head < 2; ++head)
        {
            EXPECT_EQ(image.get_buffer(q / 4, head, q % 4), back.get_buffer(q / 4, head, q % 4)) << q;
            u32 const splice = q == 0 && head == 1 ? 0 : image.get_write_splice_position(q / 4, head, q % 4);
            EXPECT_EQ(splice, back.get_write_splice_position(q / 4, head, q % 4)) << q;
        }
}

TEST(QdxFormat, HostileTablesFailWithTheirText)
{
    struct row
    {
        char const *what;
        std::function<void(bytes &)> spoil;
    };
    // The single entry starts at 32, its unpacked size at 40 and the packed cells at 48. Cutting
    // to 40 bytes leaves half the entry. Flipping the last byte damages the checksum that ends a
    // zlib stream.
    std::vector<row> const rows = {
        {"an entry past the end", [](bytes &f) { put_le32_at(f, 32, 1'000'000); }},
        {"a 4 GiB track", [](bytes &f) { put_le32_at(f, 40, 0xfffffffc); }},
        {"a track of more than 16,777,216 cells", [](bytes &f) { put_le32_at(f, 40, 16'777'217 * 4); }},
        {"a truncated table", [](bytes &f) { f.resize(40); }},
        {"cells that do not decompress", [](bytes &f) { f.back() ^= 0xff; }},
    };
    for (row const &r : rows)
    {
        bytes file = qdx_file(true, 1, 0, 1, 0, {{100, 200}});
        r.spoil(file);
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        // Starting from true shows that the call ran and returned false.
        bool loaded = true;
        EXPECT_EQ("fail1\n", stderr_of([&] { loaded = load_bytes(FLOPPY_QDX_FORMAT, file, image); })) << r.what;
        EXPECT_FALSE(loaded) << r.what;
    }

    // Cells reaching the end of the revolution, and a zone of length 0 (its end before its start).
    struct order_row
    {
        bool current;
        std::vector<u32> stored;
    };
    // The second row's lengths are each in range and reach 200,000,000 only as a sum. The third
    // puts a zone at 100 whose end would be 100 + 0 - 1 = 99.
    for (order_row const &r : {order_row{true, {200'000'000}}, order_row{true, {150'000'000, 50'000'000}},
                               order_row{false, {100, 0x20000000}}})
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        bool loaded = true;
        EXPECT_EQ(
            "fail1\n",
            stderr_of([&]
                      { loaded = load_bytes(FLOPPY_QDX_FORMAT, qdx_file(r.current, 1, 0, 1, 0, {r.stored}), image); }));
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(image.get_buffer(0, 0).empty());
    }

    // A disk wider than the drive: saving it back would lose tracks, so it does not load.
    floppy_image narrow(40, 1, floppy_image::FORM_5_25IN);
    // The excess here is in heads: two in the file, one in the drive.
    EXPECT_FALSE(load_bytes(FLOPPY_QDX_FORMAT, qdx_file(true, 1, 0, 2, 0, {{1}, {2}}), narrow));
}

TEST(QdxFormat, RefusesToSaveWhatItCannotHold)
{
    floppy_image wide(90, 2, floppy_image::FORM_3_5IN);
    // Cylinder 86 lies beyond the 84 that a header may declare.
    wide.get_buffer(86, 0) = {1000};
    bool ok = true;
    save_bytes(FLOPPY_QDX_FORMAT, wide, &ok);
    EXPECT_FALSE(ok);

    // An incompressible track of over 4 MB still saves.
    floppy_image big(84, 2, floppy_image::FORM_3_5IN);
    std::vector<u32> &cells = big.get_buffer(0, 0);
    u32 seed = 1;
    // The step of 150 exceeds the largest jitter, 99, so positions ascend, and the last stays
    // below 180,000,000. The cells take 1,200,000 * 4 bytes, 4.8 MB. The jitter comes from the
    // generator's top bits, as its low bits have short periods.
    for (u32 p = 0; p < 1'200'000; ++p)
    {
        seed = seed * 1103515245 + 12345;
        cells.push_back(p * 150 + (seed >> 24) % 100);
    }
    // ok is still false from the refused save, so the check shows that this one set it.
    bytes const file = save_bytes(FLOPPY_QDX_FORMAT, big, &ok);
    ASSERT_TRUE(ok);
    floppy_image back(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_QDX_FORMAT, file, back));
    EXPECT_EQ(cells, back.get_buffer(0, 0));
}

} // namespace
