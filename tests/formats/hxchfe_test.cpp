// HFE files: the header checks and their texts, the interleaved sides of a cylinder, the cell
// length from the bit rate, and the variant.
#include "formats/hxchfe.h"

#include "formattest.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zelk::test;

namespace
{

// Describes one HFE image for hfe_file(). The defaults load on an 80-track, two-headed drive, so a
// test changes just the fields it is about.
struct hfe_params
{
    int cylinders = 80;
    int sides = 2;
    int encoding = 0;
    int bit_rate = 250;
    int revision = 0;
    int mode = 7;
    // Each cylinder's data length; its bytes are `fill`.
    u16 length = 1024;
    // Gets the offset inside one cylinder's data, which restarts at 0 for each cylinder. The sides
    // alternate every 256 bytes: offset 255 gives head 0 its 0x01, offset 256 gives head 1 its
    // 0x04.
    std::function<u8(std::size_t)> fill = [](std::size_t i) { return u8((i / 256) % 2 ? 0x04 : 0x01); };
};

// Lays the image out in 512-byte blocks: the header in block 0, the 256 four-byte track entries in
// blocks 1 and 2, the data from block 3. The last two arguments change a track entry and leave the
// data alone; 0xffff matches no entry, as c stops at 255.
bytes hfe_file(hfe_params const &p, u16 cylinder1_length = 0, u16 bad_offset_cylinder = 0xffff)
{
    byte_writer w;
    w.text("HXCPICFE").u8v(unsigned(p.revision)).u8v(unsigned(p.cylinders)).u8v(unsigned(p.sides));
    w.u8v(unsigned(p.encoding)).le16(unsigned(p.bit_rate)).le16(300).u8v(unsigned(p.mode)).u8v(0).le16(1);
    w.fill(512 - w.size(), 0xff);
    // Rounds up to whole blocks: 1024 bytes take 2, 25,000 take 49.
    u16 const blocks = u16((p.length + 511) / 512);
    for (int c = 0; c < 256; ++c)
    {
        u16 const length = c == 1 && cylinder1_length ? cylinder1_length : p.length;
        // Offsets count blocks, so with 2 blocks a cylinder, cylinder 7 starts at block 17. 0xfff0
        // points some 33 million bytes in, far past the end of the file.
        w.le16(c == bad_offset_cylinder ? 0xfff0 : unsigned(3 + c * blocks)).le16(c < p.cylinders ? length : 0);
    }
    // Whole blocks are written, even past p.length, or the next cylinder would not start where its
    // entry says.
    for (int c = 0; c < p.cylinders; ++c)
        for (std::size_t i = 0; i < std::size_t(blocks) * 512; ++i)
            w.u8v(p.fill(i));
    return w.b;
}

// Each row takes one field off its default and compares the result and both texts in full. 82
// against 83 cylinders, and 40 against 41, lie on either side of a limit for the 80-track drive.
TEST(HfeFormat, HeaderChecksAndTheirTexts)
{
    struct row
    {
        char const *what;
        std::function<void(hfe_params &)> set;
        bool loads;
        char const *error;
        char const *warning;
    };
    std::vector<row> const rows = {
        {"82 cylinders", [](hfe_params &p) { p.cylinders = 82; }, true, "",
         "hxchfe: Floppy disk has a slight excess of tracks for this drive that will be discarded (floppy tracks=82, "
         "drive tracks=80).\n"},
        {"83 cylinders", [](hfe_params &p) { p.cylinders = 83; }, false,
         "hxchfe: Floppy disk has too many tracks for this drive (floppy tracks=83, drive tracks=80).\n", ""},
        {"40 cylinders", [](hfe_params &p) { p.cylinders = 40; }, false,
         "hxchfe: Double stepping not yet supported (floppy tracks=40, drive tracks=80).\n", ""},
        {"41 cylinders", [](hfe_params &p) { p.cylinders = 41; }, true, "", ""},
        {"revision 1", [](hfe_params &p) { p.revision = 1; }, false,
         "hxchfe: Invalid format revision. Expected 0, got 1.\n", ""},
        {"encoding 4", [](hfe_params &p) { p.encoding = 4; }, false, "hxchfe: Unknown track encoding 4.\n", ""},
        {"bit rate 0", [](hfe_params &p) { p.bit_rate = 0; }, false, "hxchfe: Unsupported bit rate 0.\n", ""},
        {"bit rate 501", [](hfe_params &p) { p.bit_rate = 501; }, false, "hxchfe: Unsupported bit rate 501.\n", ""},
        {"mode 14", [](hfe_params &p) { p.mode = 14; }, false, "hxchfe: Unknown interface mode 14.\n", ""},
    };
    for (row const &r : rows)
    {
        hfe_params p;
        r.set(p);
        output_capture capture;
        floppy_image image(80, 2, floppy_image::FORM_3_5IN);
        EXPECT_EQ(r.loads, load_bytes(FLOPPY_HFE_FORMAT, hfe_file(p), image)) << r.what;
        EXPECT_EQ(r.error, capture.errors()) << r.what;
        EXPECT_EQ(r.warning, capture.warnings()) << r.what;
        if (r.loads)
        {
            // The last cylinder that fits must hold cells: track 79 for 82 cylinders, track 40 for
            // 41.
            EXPECT_FALSE(image.get_buffer(p.cylinders > 80 ? 79 : p.cylinders - 1, 1).empty()) << r.what;
        }
    }

    // A second side a one-headed drive cannot take.
    output_capture capture;
    floppy_image single(80, 1, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_HFE_FORMAT, hfe_file(hfe_params()), single));
    EXPECT_EQ("hxchfe: Floppy disk has sides beyond the drive's heads that will be discarded.\n", capture.warnings());
    EXPECT_FALSE(single.get_buffer(0, 0).empty());
}

TEST(HfeFormat, CellsFromBothHalvesOfEachBlock)
{
    // 0x01 and 0x02 in head 0's halves, 0x04 and 0x08 in head 1's.
    hfe_params p;
    // One bit a byte, picked by head and block: offsets 0, 256, 512 and 768 give 0x01, 0x04, 0x02
    // and 0x08.
    p.fill = [](std::size_t i) { return u8(1 << ((i / 256) % 2 * 2 + (i / 512) % 2)); };
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_HFE_FORMAT, hfe_file(p), image));
    for (int head = 0; head < 2; ++head)
    {
        std::vector<u32> const &cells = image.get_buffer(5, head);
        ASSERT_EQ(12500u, cells.size()) << "one transition a byte over the revolution";
        // A side has just 512 bytes of its own, yet byte 12499 is expected to carry the second
        // half's bit. Starting over from the first half would put it at 12499 % 512 = 211, with
        // the other bit.
        for (std::size_t i : {std::size_t(0), std::size_t(255), std::size_t(256), std::size_t(511), std::size_t(12499)})
        {
            // Bit k of byte i sits at -500 + 16,000 i + 2,000 (k + 1).
            int const bit = head * 2 + (i < 256 ? 0 : 1);
            EXPECT_EQ(u32(16000 * i + 2000 * (bit + 1) - 500), cells[i]) << "head " << head << " byte " << i;
        }
    }

    // 0x01 on head 0 at 1500, 0x80 at 15,500.
    for (u8 first : {u8(0x01), u8(0x80)})
    {
        hfe_params q;
        // The lone set byte must give one transition in the whole revolution, so the data may not
        // repeat from their start. The low bit comes first in time.
        q.fill = [first](std::size_t i) { return i == 0 ? first : u8(0); };
        floppy_image one(80, 2, floppy_image::FORM_3_5IN);
        ASSERT_TRUE(load_bytes(FLOPPY_HFE_FORMAT, hfe_file(q), one));
        ASSERT_EQ(1u, one.get_buffer(0, 0).size());
        EXPECT_EQ(first == 1 ? 1500u : 15500u, one.get_buffer(0, 0)[0]);
    }
}

// With 80 cylinders the length in cylinder 1's entry decides the variant: the others stay at 1024,
// and 25,000 there is enough for DSDD.
TEST(HfeFormat, VariantsAndTracksOutsideTheFile)
{
    struct row
    {
        char const *what;
        int sides;
        int encoding;
        int cylinders;
        u16 cylinder1_length;
        u32 variant;
    };
    std::vector<row> const rows = {
        {"two-sided MFM, 25,000 bytes", 2, 0, 80, 25000, floppy_image::DSDD},
        {"one-sided MFM", 1, 0, 80, 25000, floppy_image::SSDD},
        {"high density", 2, 0, 80, 50000, floppy_image::DSHD},
        {"one-sided FM", 1, 2, 80, 25000, floppy_image::SSSD},
        {"two-sided FM", 2, 3, 80, 25000, floppy_image::DSSD},
        {"short tracks keep the variant", 2, 0, 80, 1024, floppy_image::VARIANT_UNKNOWN},
        {"a single cylinder uses its own length", 2, 0, 1, 0, floppy_image::VARIANT_UNKNOWN},
    };
    for (row const &r : rows)
    {
        hfe_params p;
        p.sides = r.sides;
        p.encoding = r.encoding;
        p.cylinders = r.cylinders;
        if (r.cylinders == 1)
            p.length = 25000;
        // A one-cylinder file gets a one-track drive, as too few cylinders for an 80-track drive
        // can be refused as double stepping. It has no cylinder 1, so its own 25,000 bytes must
        // give DSDD.
        floppy_image image(r.cylinders == 1 ? 1 : 80, 2, floppy_image::FORM_3_5IN);
        ASSERT_TRUE(load_bytes(FLOPPY_HFE_FORMAT, hfe_file(p, r.cylinder1_length), image)) << r.what;
        EXPECT_EQ(r.cylinders == 1 ? floppy_image::DSDD : r.variant, image.get_variant()) << r.what;
    }

    // A cylinder whose data lie past the end stays empty; the others load.
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_HFE_FORMAT, hfe_file(hfe_params(), 0, 7), image));
    EXPECT_TRUE(image.get_buffer(7, 0).empty());
    EXPECT_FALSE(image.get_buffer(8, 0).empty());
    EXPECT_EQ(8, identify_bytes(FLOPPY_HFE_FORMAT, hfe_file(hfe_params())));
}

} // namespace
