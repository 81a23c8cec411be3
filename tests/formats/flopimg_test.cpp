// The floppy image model, the cell writers and the conversion of generation buffers into flux.
#include "formats/flopimg.h"

#include "floppytracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// A format that is nothing but the interface, for the members that need an object.
class named_format : public fmt
{
public:
    // Stores the pointer and not a copy of the text, so the list given here has to outlive the
    // object; the tests below pass string literals.
    explicit named_format(char const *extensions) : m_extensions(extensions) {}
    int identify(util::random_read &, u32, std::vector<u32> const &) const override { return 0; }
    bool load(util::random_read &, u32, std::vector<u32> const &, floppy_image *) const override { return false; }
    char const *name() const noexcept override { return "named"; }
    char const *description() const noexcept override { return "Named"; }
    char const *extensions() const noexcept override { return m_extensions; }
    bool supports_save() const noexcept override { return false; }

private:
    char const *m_extensions;
};

// Turns a refusal into a value that a table row can be compared with. Only std::invalid_argument
// is caught, so an exception of another kind leaves the helper and fails the test by itself. The
// text returned when nothing was thrown differs from each expected message, which makes a missing
// refusal show up as an ordinary mismatch.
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

TEST(FloppyImage, GeometryArraysAndTheirExtent)
{
    // Each whole track has four quarter positions, and one more entry follows the last of them: 84
    // * 4 + 1 = 337. Entry 336 therefore maps to track 84, subtrack 0, and track 84, subtrack 1 is
    // the first position outside.
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_EQ(337u, image.entry_count());
    for (int entry = 0; entry < 337; ++entry)
        for (int head = 0; head < 2; ++head)
            EXPECT_TRUE(image.has_track(entry / 4, head, entry % 4)) << entry;
    EXPECT_FALSE(image.has_track(84, 0, 1));
    EXPECT_FALSE(image.has_track(0, 2, 0));

    // Both start at -1 so that the zeros expected below show that the call wrote them, even for an
    // image without any flux data.
    int tracks = -1, heads = -1;
    image.get_actual_geometry(tracks, heads);
    EXPECT_EQ(0, tracks);
    EXPECT_EQ(0, heads);

    // Only the quarter positions after the last whole track and the extra entry: not counted.
    for (int sub = 1; sub < 4; ++sub)
        image.get_buffer(83, 1, sub).push_back(1000);
    image.get_buffer(84, 0, 0).push_back(1000);
    image.get_actual_geometry(tracks, heads);
    EXPECT_EQ(0, tracks);
    EXPECT_EQ(0, heads);
    EXPECT_EQ(0, image.get_resolution());

    // A half track of track 79 on head 1.
    image.get_buffer(79, 1, 2).push_back(1000);
    // The geometry is a count, not an index: data at track 79 gives 80 tracks and data on head 1
    // gives 2 heads. The half position is enough for its track to count, and it raises the
    // resolution from 0 to 1.
    image.get_actual_geometry(tracks, heads);
    EXPECT_EQ(80, tracks);
    EXPECT_EQ(2, heads);
    EXPECT_EQ(1, image.get_resolution());

    // An odd subtrack is a quarter position, so the resolution rises to 2 although the rest of the
    // data lies on a half position or past the counted tracks.
    image.get_buffer(3, 0, 1).push_back(1000);
    EXPECT_EQ(2, image.get_resolution());
}

TEST(FloppyImage, TrackIsFormattedOnlyWithFlux)
{
    floppy_image image(40, 1, floppy_image::FORM_5_25IN);
    std::vector<u32> &cells = image.get_buffer(3, 0);
    // A single unmagnetised zone from position 0 to the last position of the 200,000,000-unit
    // revolution. The buffer is not empty, but it holds no transition, so the track must still
    // count as unformatted.
    cells = {floppy_image::CELL_NOMAG | 0, floppy_image::CELL_ZONE_END | 199'999'999};
    EXPECT_FALSE(image.track_is_formatted(3, 0));
    // Inserted between the zone's start and its end so that the cells stay in order of time: 0,
    // 5000, 199,999,999.
    cells.insert(cells.begin() + 1, floppy_image::CELL_FLUX | 5000);
    EXPECT_TRUE(image.track_is_formatted(3, 0));
    // Head 1 of a one-sided image and the quarter position after the extra entry lie outside the
    // geometry. The query answers false for them instead of throwing, unlike the track writers
    // tested further down.
    EXPECT_FALSE(image.track_is_formatted(3, 1));
    EXPECT_FALSE(image.track_is_formatted(40, 0, 1));
    EXPECT_FALSE(image.track_is_formatted(4, 0));
}

TEST(FloppyImage, CodesAreTheirCharactersAndVariantNames)
{
    struct row
    {
        u32 code;
        char const *chars;
        char const *name;
    };
    row const rows[] = {
        {floppy_image::FORM_3IN, "3   ", nullptr},
        {floppy_image::FORM_3_5IN, "35  ", nullptr},
        {floppy_image::FORM_5_25IN, "525 ", nullptr},
        {floppy_image::FORM_8IN, "8   ", nullptr},
        {floppy_image::SSSD, "SSSD", "Single side, single density"},
        {floppy_image::SSDD, "SSDD", "Single side, double density"},
        {floppy_image::SSQD, "SSQD", "Single side, quad density"},
        {floppy_image::DSSD, "DSSD", "Unknown"},
        {floppy_image::DSDD, "DSDD", "Double side, double density"},
        {floppy_image::DSQD, "DSQD", "Double side, quad density"},
        {floppy_image::DSHD, "DSHD", "Double side, high density"},
        {floppy_image::DSED, "DSED", "Double side, extended density"},
    };
    for (row const &r : rows)
    {
        // The first character sits in the lowest byte of the code. Taking the bytes out by shifts
        // and not through a cast of the code gives the same text on a host of either byte order.
        u8 bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = u8(r.code >> (8 * i));
        EXPECT_EQ(std::string(r.chars), std::string(reinterpret_cast<char const *>(bytes), 4));
        // The form factor rows carry a null name because they are no variants; for them the
        // characters alone are compared.
        if (r.name)
        {
            EXPECT_STREQ(r.name, floppy_image::get_variant_name(floppy_image::FORM_3_5IN, r.code)) << r.chars;
        }
    }
    EXPECT_STREQ("Unknown", floppy_image::get_variant_name(0, 0));
    EXPECT_STREQ("Unknown", floppy_image::get_variant_name(0, 0x12345678));
}

TEST(FloppyFormat, ExtensionsMatchExactBytesAfterTheLastDot)
{
    named_format const f("dsk,ima,img");
    struct row
    {
        char const *file;
        bool matches;
    };
    // The rows cover the near misses: a different case, a name without a dot, an ending that is
    // merely the start of an entry ("im" against "ima" and "img"), and an empty extension, which
    // matches nothing while the list has no empty entry. In "a.b.img" the last dot decides.
    row const rows[] = {{"disk.IMG", false}, {"disk.img", true}, {"disk", false}, {"a.b.img", true},
                        {"x.dsk", true},     {"x.", false},      {"x.im", false}, {"img", false}};
    for (row const &r : rows)
        EXPECT_EQ(r.matches, f.extension_matches(r.file)) << r.file;
    EXPECT_TRUE(named_format("dsk,").extension_matches("x.")) << "an empty last entry matches an empty extension";
}

TEST(FloppyFormat, CodeTablesAreInverses)
{
    // Counts the 5-bit codes that occur in the forward table. Reaching 16 also proves that the
    // table's 16 entries are distinct and below 32, because a repeated or larger entry would leave
    // the count short.
    int fw5 = 0;
    for (int code = 0; code < 32; ++code)
    {
        auto const *found = std::find(fmt::gcr5fw_tb, fmt::gcr5fw_tb + 16, code);
        if (found != fmt::gcr5fw_tb + 16)
        {
            ++fw5;
            EXPECT_EQ(found - fmt::gcr5fw_tb, fmt::gcr5bw_tb[code]) << code;
        }
        else
        {
            // A code outside the table reads back as 0, the same answer as for the code of nibble
            // 0. The reverse table alone therefore cannot tell a bad code from a real zero.
            EXPECT_EQ(0, fmt::gcr5bw_tb[code]) << code;
        }
    }
    EXPECT_EQ(16, fw5);
    for (int nibble = 0; nibble < 256; ++nibble)
    {
        // The same check for the 6-bit code: 64 values spread over the 256 possible bytes, with 0
        // expected for the bytes that the forward table does not use.
        auto const *found = std::find(fmt::gcr6fw_tb, fmt::gcr6fw_tb + 64, nibble);
        EXPECT_EQ(found != fmt::gcr6fw_tb + 64 ? found - fmt::gcr6fw_tb : 0, fmt::gcr6bw_tb[nibble]) << nibble;
    }
    EXPECT_EQ(0x96, fmt::gcr6fw_tb[0]);
    EXPECT_EQ(0xff, fmt::gcr6fw_tb[63]);
}

TEST(FloppyFormat, WritersAndTheMfmClockRule)
{
    std::vector<u32> b;
    fmt::mfm_w(b, 8, 0x00);
    EXPECT_EQ(std::vector<bool>({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}), buffer_cells(b))
        << "an empty buffer counts as a 0 before";
    EXPECT_EQ(fmt::CELL_BIT1 | 1000, b[0]);

    // Cell 0 is the 1 already present, cell 1 the first new clock and cell 2 its data bit. The
    // clock at 1 is suppressed by the 1 before it, while the clock at 3 follows the data bit 0 and
    // is written.
    b = {fmt::CELL_BIT1 | 1000};
    fmt::mfm_w(b, 8, 0x00);
    EXPECT_FALSE(buffer_cells(b)[1]) << "the clock after a 1";
    EXPECT_TRUE(buffer_cells(b)[3]);

    // The overwriting form takes the cell before the offset; offset 0 counts as 0.
    b.assign(18, fmt::CELL_BIT1 | 1000);
    // Cell 1 is still a 1 from the fill, so the clock written at cell 2 has to be 0. Sixteen cells
    // from offset 2 exactly reach the end of the 18.
    fmt::mfm_w(b, 8, 0x00, 1000, 2);
    EXPECT_FALSE(buffer_cells(b)[2]);
    fmt::mfm_w(b, 8, 0x00, 1000, 0);
    EXPECT_TRUE(buffer_cells(b)[0]);

    // 0x4e after the gap pattern: clock, then the data bits 0 1 0 0 1 1 1 0.
    b.clear();
    // The pairs of clock and data are 10 01 00 10 01 01 01 00, which read together as 0x9254. A
    // clock is 1 just where the data bits on both sides of it are 0.
    fmt::mfm_w(b, 8, 0x4e);
    EXPECT_EQ(0x9254u, cells_value(buffer_cells(b), 0, 16));

    b.clear();
    // FM puts a 1 before each data bit whatever its neighbours are: seven pairs 11 and a last pair
    // 10 give 0xfffe.
    fmt::fm_w(b, 8, 0xfe);
    EXPECT_EQ(0xfffeu, cells_value(buffer_cells(b), 0, 16));

    // Bits 7, 5, 3, 1 of 0b10110100 (1 1 0 0), then 6, 4, 2, 0 (0 1 1 0), clocked between them.
    b.clear();
    fmt::mfm_half_w(b, 7, 0xb4);
    EXPECT_EQ(0b01010010u, cells_value(buffer_cells(b), 0, 8));
    // The second half continues from the last cell of the first one. That cell is a 0 and the
    // first new data bit is 0 too, so the half opens with a clock of 1.
    fmt::mfm_half_w(b, 6, 0xb4);
    EXPECT_EQ(0b10010100u, cells_value(buffer_cells(b), 8, 8));

    b.clear();
    // Both nibbles of the byte are 0 and each becomes the five cells 0 1 0 1 0, without clock
    // cells.
    fmt::gcr5_w(b, 0x00);
    EXPECT_EQ(std::vector<bool>({0, 1, 0, 1, 0, 0, 1, 0, 1, 0}), buffer_cells(b));
    b.clear();
    // The byte is framed by a start cell 0 and a stop cell 1, which makes ten cells. Reading eight
    // cells from cell 1 skips the start cell and gives the byte back; a read of no cells gives 0.
    fmt::_8n1_w(b, 8, 0xa5);
    EXPECT_EQ(std::vector<bool>({0, 1, 0, 1, 0, 0, 1, 0, 1, 1}), buffer_cells(b));
    EXPECT_EQ(0xa5u, fmt::bitn_r(b, 1, 8));
    EXPECT_EQ(0u, fmt::bitn_r(b, 1, 0));

    // More bits than a word holds write zeros above it.
    b.clear();
    fmt::raw_w(b, 40, 0xffffffff);
    EXPECT_EQ(40u, b.size());
    EXPECT_EQ(0u, fmt::bitn_r(b, 0, 8));
    EXPECT_EQ(0xffu, fmt::bitn_r(b, 32, 8));
}

TEST(FloppyFormat, FluxFromLevelsAndFromBitstreams)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    u8 const bits[] = {0x80};
    // Eight cells share 200,000,000 units, 25,000,000 each. The one set bit is in cell 0, and its
    // transition lies in the middle of that cell, at 12,500,000.
    fmt::generate_track_from_bitstream(0, 0, bits, 8, &image);
    EXPECT_EQ(std::vector<u32>({12'500'000}), image.get_buffer(0, 0));

    std::vector<u32> levels = {fmt::CELL_BIT1 | 1000, fmt::CELL_BIT0 | 1000, fmt::CELL_BIT1 | 1000,
                               fmt::CELL_BIT0 | 1000};
    // A splice of 77 is left on the track beforehand, so the 0 expected afterwards proves that the
    // generator stores the position even when it is 0.
    image.set_write_splice_position(1, 0, 77);
    // Four equal cells are 50,000,000 units each once scaled. The ones are in cells 0 and 2, so
    // the transitions fall at 25,000,000 and 2 * 50,000,000 + 25,000,000. The splice, in contrast,
    // is placed at the start of its cell.
    fmt::generate_track_from_levels(1, 0, levels, 0, &image);
    EXPECT_EQ(std::vector<u32>({25'000'000, 125'000'000}), image.get_buffer(1, 0));
    EXPECT_EQ(0u, image.get_write_splice_position(1, 0));

    // The splice at cell 3, and a negative splice taken as an unsigned 64-bit value modulo n.
    fmt::generate_track_from_levels(1, 0, levels, 3, &image);
    EXPECT_EQ(150'000'000u, image.get_write_splice_position(1, 0));
    fmt::generate_track_from_levels(1, 0, levels, -1, &image);
    EXPECT_EQ(u32(u64(s64(-1)) % 4 * 50'000'000), image.get_write_splice_position(1, 0));

    // Zone markers at their start.
    levels = {fmt::CELL_BIT0 | 1000, floppy_image::CELL_DAMAGED | 2000, floppy_image::CELL_ZONE_END | 1000};
    // The lengths 1000, 2000 and 1000 are scaled by their sum of 4000, so the damaged zone starts
    // at a quarter of the revolution and ends at three quarters. The plain 0 cell before it leaves
    // no entry.
    fmt::generate_track_from_levels(2, 1, levels, 0, &image);
    EXPECT_EQ(std::vector<u32>({floppy_image::CELL_DAMAGED | 50'000'000, floppy_image::CELL_ZONE_END | 150'000'000}),
              image.get_buffer(2, 1));
}

TEST(FloppyFormat, BitstreamsGiveTheFluxOfTheirLevels)
{
    // Any count of cells, a whole number of time units per cell or not, and bits set past the
    // count in the last byte, which are not cells.
    std::mt19937 random(7);
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    // Of the large counts, 200000 divides the revolution into exactly 1000 units per cell and the
    // others leave a remainder, so rounding has to agree between the two generators too. The fixed
    // seed above keeps a failure repeatable.
    std::vector<int> counts = {12345, 83333, 166666, 200000};
    for (int count = 1; count <= 400; ++count)
        counts.push_back(count);
    for (int count : counts)
    {
        SCOPED_TRACE(count);
        std::vector<u8> bits(std::size_t(count + 7) / 8);
        for (u8 &b : bits)
            b = u8(random());
        // Sets the bits after the last cell. For 9 cells the mask is 0xff >> 1 = 0x7f, the seven
        // bits unused in the second byte; for 8 cells it is 0xff >> 8 = 0 and changes nothing.
        bits.back() |= u8(0xff >> ((count - 1) % 8 + 1));
        bits[0] |= 0x80;
        std::vector<u32> levels;
        for (int i = 0; i < count; ++i)
            levels.push_back(((bits[std::size_t(i) / 8] >> (7 - i % 8)) & 1 ? fmt::CELL_BIT1 : fmt::CELL_BIT0) | 1000);
        fmt::generate_track_from_levels(1, 1, levels, 0, &image);
        // Old content is put in first, so a generator that appended to the buffer instead of
        // replacing it would fail the comparison.
        image.get_buffer(0, 0) = {5, 6, 7};
        fmt::generate_track_from_bitstream(0, 0, bits.data(), count, &image);
        ASSERT_EQ(image.get_buffer(1, 1), image.get_buffer(0, 0));
    }
}

TEST(FloppyFormat, EmptyBuffersClearTheTrack)
{
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);
    // Gives the track old flux and an old splice before each case, since clearing could not be
    // seen on a track that was already blank.
    auto const fill = [&]
    {
        image.get_buffer(5, 1) = {1, 2, 3};
        image.set_write_splice_position(5, 1, 99);
    };
    std::vector<u32> empty;
    fill();
    fmt::generate_track_from_levels(5, 1, empty, 3, &image);
    EXPECT_TRUE(image.get_buffer(5, 1).empty());
    EXPECT_EQ(0u, image.get_write_splice_position(5, 1));

    // The buffer has cells, but their lengths add up to 0, so there is no total to scale by. The
    // track is then cleared as for an empty buffer.
    std::vector<u32> zero_lengths = {fmt::CELL_BIT1 | 0, fmt::CELL_BIT0 | 0};
    fill();
    fmt::generate_track_from_levels(5, 1, zero_lengths, 1, &image);
    EXPECT_TRUE(image.get_buffer(5, 1).empty());
    EXPECT_EQ(0u, image.get_write_splice_position(5, 1));

    fill();
    // With a count of 0 the null pointer is acceptable, as there are no bits to read.
    fmt::generate_track_from_bitstream(5, 1, nullptr, 0, &image);
    EXPECT_TRUE(image.get_buffer(5, 1).empty());

    std::vector<u32> cells = {fmt::CELL_BIT1 | 10, floppy_image::CELL_NOMAG | 20};
    fmt::normalize_times(cells, 0);
    EXPECT_EQ(std::vector<u32>({fmt::CELL_BIT1 | 10, floppy_image::CELL_NOMAG | 20}), cells);
    // The divisor is the total passed in, not the sum of the cells: 10 of 40 becomes 50,000,000
    // and 20 of 40 becomes 100,000,000. The type bits stay as they were. A total of 0, tried just
    // before, leaves the cells alone.
    fmt::normalize_times(cells, 40);
    EXPECT_EQ(std::vector<u32>({fmt::CELL_BIT1 | 50'000'000, floppy_image::CELL_NOMAG | 100'000'000}), cells);
}

TEST(FloppyFormat, WritersOfTracksRefuseTracksOutsideTheImage)
{
    floppy_image image(40, 1, floppy_image::FORM_5_25IN);
    std::vector<u32> levels = {fmt::CELL_BIT1 | 1000};
    u8 const bits[] = {0xff};
    fmt::desc_e const program[] = {{fmt::OP_MFM, 0x4e, 1}, {fmt::OP_END, 0, 0}};
    fmt::desc_pc_sector const sector{0, 0, 1, 2, 0, nullptr, false, false};
    struct row
    {
        char const *text;
        std::function<void()> call;
    };
    // The full text is compared because it names the position that was asked for. Subtrack 4 of
    // track 0 is refused and not carried over into track 1. Track 41 is used for head 0, subtrack
    // 0 because track 40 is still valid there.
    row const rows[] = {
        {"Track 40 head 0 subtrack 1 outside the image geometry",
         [&] { fmt::generate_track_from_bitstream(40, 0, bits, 8, &image, 1); }},
        {"Track 3 head 1 subtrack 0 outside the image geometry",
         [&] { fmt::generate_track_from_levels(3, 1, levels, 0, &image); }},
        {"Track -1 head 0 subtrack 0 outside the image geometry",
         [&] { fmt::generate_track(program, -1, 0, nullptr, 0, 16, &image); }},
        {"Track 41 head 0 subtrack 0 outside the image geometry",
         [&] { fmt::build_pc_track_mfm(41, 0, &image, 100000, 1, &sector, 84, 80, 50, 22); }},
        {"Track 0 head 0 subtrack 4 outside the image geometry",
         [&] { fmt::generate_bitstream_from_track(0, 0, 2000, &image, 4); }},
        {"Track 39 head 2 subtrack 0 outside the image geometry",
         [&] { fmt::build_mac_track_gcr(39, 2, &image, nullptr); }},
    };
    for (row const &r : rows)
        EXPECT_EQ(r.text, what_of(r.call));
    // The extra entry after the last track is a record of the image.
    fmt::generate_track_from_bitstream(40, 0, bits, 8, &image, 0);
    // All eight cells are ones, so each leaves one transition.
    EXPECT_EQ(8u, image.get_buffer(40, 0).size());
}

} // namespace
