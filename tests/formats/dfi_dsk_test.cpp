// DiscFerret flux dumps: the tick bytes, the clock guessed from cylinder 0's revolution, the
// dropped and inserted transitions, and the texts on each channel.
#include "formats/dfi_dsk.h"

#include "formattest.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

bytes block(int cylinder, int head, bytes const &data)
{
    byte_writer w;
    w.be16(unsigned(cylinder)).be16(unsigned(head)).be16(0).be32(u32(data.size())).append(data);
    return w.b;
}

// Bytes of `ticks` without an event, then an event byte (bit 7 for the index).
void wait(bytes &data, u32 ticks, bool index)
{
    for (; ticks >= 127; ticks -= 127)
        data.push_back(0x7f);
    data.push_back(u8(ticks | (index ? 0x80 : 0)));
}

// Transitions at the given times, then the index at `revolution`.
bytes flux(std::vector<u32> const &times, u32 revolution)
{
    bytes data;
    u32 now = 0;
    for (u32 t : times)
    {
        wait(data, t - now, false);
        now = t;
    }
    wait(data, revolution - now, true);
    return data;
}

// A 25 MHz dump: cylinder 0 head 0 turns once in 5,000,000 ticks (300 rpm).
bytes dfe2(std::vector<bytes> const &blocks, u32 first_revolution = 5'000'000)
{
    byte_writer w;
    w.text("DFE2").append(block(0, 0, flux({}, first_revolution)));
    for (bytes const &b : blocks)
        w.append(b);
    return w.b;
}

TEST(DfiFormat, GuessesTheClockAndMendsTheFlux)
{
    output_capture capture;
    floppy_image image(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DFI_FORMAT,
                           dfe2({block(2, 0, flux({100, 150, 500}, 1000)), block(3, 0, flux({300}, 1000)),
                                 block(4, 1, bytes{0x85, 0x7f, 0x01, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x8e})}),
                           image));
    EXPECT_EQ(std::vector<u32>({20'000'000, 60'000'000, 100'000'000}), image.get_buffer(2, 0))
        << "150 comes too soon; 400 ticks is a missed transition";
    EXPECT_EQ(std::vector<u32>({30'000'000, 60'000'000}), image.get_buffer(3, 0));
    // 0x85: an index after 5 ticks; 0x7f 0x01: a transition after 128 more; the last index, at
    // 1036, is the revolution.
    EXPECT_EQ(std::vector<u32>{u32(u64(133) * 200'000'000 / 1036)}, image.get_buffer(4, 1));
    EXPECT_TRUE(image.get_buffer(0, 0).empty()) << "a block without transitions empties its track";

    EXPECT_EQ("dfi_dsk: 00:0 tt=   5000000 it=   5000000\n"
              "dfi_dsk: index_count: 1, onerev_time: 5000000\n"
              "dfi_dsk: Guess: speed: 300rpm, clock 25MHz\n"
              "dfi_dsk: Actual rpm based on index: 300.000000\n",
              capture.verbose());
    EXPECT_EQ("dfi_dsk: missed transition, total time for transition is 400\n", capture.info())
        << "only even cylinders on head 0 say so";
    EXPECT_EQ("", capture.warnings());
}

TEST(DfiFormat, EdgesOfTheFile)
{
    struct row
    {
        char const *what;
        bytes file;
        bool loads;
        char const *error;
        char const *warning;
    };
    bytes bad_byte = dfe2({block(5, 0, bytes{0x10, 0xff})});
    bytes huge = dfe2({});
    byte_writer w;
    w.be16(1).be16(0).be16(0).be32(0xffffffff).fill(16);
    huge.insert(huge.end(), w.b.begin(), w.b.end());
    std::vector<row> const rows = {
        {"just the magic", bytes{'D', 'F', 'E', '2'}, true, "", ""},
        {"the older layout", bytes{'D', 'F', 'E', 'R', 0, 0}, false,
         "dfi_dsk: Old type Discferret image detected; the ZELK Discferret decoder will not handle this properly, "
         "bailing out!\n",
         ""},
        {"a 0xFF byte", bad_byte, false,
         "dfi_dsk: DFI stream contained a 0xFF at t5, position2, THIS SHOULD NEVER HAPPEN! Bailing out!\n", ""},
        {"a block length of 0xFFFFFFFF", huge, false, "", ""},
        {"a revolution in no range", dfe2({}, 4'270'833), true, "",
         "dfi_dsk: WARNING: Cannot Guess Speed! Assuming 360rpm, 100Mhz clock!\n"},
        {"tracks beyond the drive", dfe2({block(90, 0, flux({1000}, 5000)), block(1, 7, flux({1000}, 5000))}), true, "",
         "dfi_dsk: tracks outside the drive's geometry were skipped\n"},
    };
    for (row const &r : rows)
    {
        output_capture capture;
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        EXPECT_EQ(r.loads, load_bytes(FLOPPY_DFI_FORMAT, r.file, image)) << r.what;
        EXPECT_EQ(r.error, capture.errors()) << r.what;
        EXPECT_EQ(r.warning, capture.warnings()) << r.what;
    }
    EXPECT_EQ(8, identify_bytes(FLOPPY_DFI_FORMAT, bytes{'D', 'F', 'E', '2'}));
    EXPECT_EQ(0, identify_bytes(FLOPPY_DFI_FORMAT, bytes{'D', 'F', 'E', 'R'}));
}

TEST(DfiFormat, AnUnindexedBlockEndsBeforeTheNextRevolution)
{
    // No index: the block's own total is the revolution, and its last transition would lie on
    // the next revolution's first position.
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    bytes data;
    wait(data, 100, false);
    wait(data, 100, false);
    ASSERT_TRUE(load_bytes(FLOPPY_DFI_FORMAT, dfe2({block(1, 0, data)}), image));
    EXPECT_EQ(std::vector<u32>{100'000'000}, image.get_buffer(1, 0));
}

} // namespace
