// Headerless PC sector dumps: the row chosen by size and form factor, the track layout with its
// end gap, and the save's choice of row from the sectors on track 0.
#include "formats/pc_dsk.h"

#include "formattest.h"
#include "lib/util/strformat.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// Byte i is i * 7 + i / 512, cut to eight bits. The first term repeats every 256 bytes and would
// fill each sector alike; the second adds the sector's position in the file. Sector 0 begins 0, 7,
// 14 and sector 1 begins 1, 8, 15, so two neighbours that change places are noticed.
bytes dump(std::size_t size)
{
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = u8(i * 7 + i / 512);
    return b;
}

// Track 0 head 0 (and the others) carry sectors `numbers` of 512 bytes at 2000-cell size.
void format_tracks(floppy_image &image, int tracks, int heads, std::vector<int> const &numbers)
{
    // Each descriptor holds a pointer into this one buffer, so it has to outlive the building of
    // the last track.
    bytes const data(512, 0x42);
    std::vector<fmt::desc_pc_sector> sects;
    for (int n : numbers)
        sects.push_back({0, 0, u8(n), 2, 512, data.data(), false, false});
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < heads; ++h)
        {
            // A sector's ID names its track and head, and the descriptors are shared by all
            // tracks, so both are set again before each build.
            for (auto &s : sects)
                s.track = u8(t), s.head = u8(h);
            // A revolution at cell size 2000 is 200,000,000 / 2000 = 100,000 cells. With a gap 3
            // of 36 bytes even ten sectors fit: 146 bytes of track head and 10 * 610 bytes of
            // sectors, at 16 cells a byte, are 99,936 cells.
            fmt::build_pc_track_mfm(t, h, &image, 100000, int(sects.size()), sects.data(), 36, 80, 50, 22);
        }
}

// A format of the given rows, for layouts the PC table does not have.
class rows_format : public upd765_format
{
public:
    // The pointer comes without a count. A row whose form_factor is 0 ends the list, so callers
    // pass an array with an empty row last.
    explicit rows_format(format const *f) : upd765_format(f) {}
    char const *name() const noexcept override { return "rows"; }
    char const *description() const noexcept override { return "Rows"; }
    char const *extensions() const noexcept override { return "img"; }
};

TEST(PcFormat, RowsBySizeAndFormFactor)
{
    struct row
    {
        char const *what;
        std::size_t size;
        u32 form_factor;
        int heads;
        bool loads;
        u32 variant;
        u32 image_form_factor;
    };
    std::vector<row> const rows = {
        {"737,280 for any drive", 737280, floppy_image::FORM_UNKNOWN, 2, true, floppy_image::DSQD,
         floppy_image::FORM_5_25IN},
        {"737,280 for a 3.5-inch drive", 737280, floppy_image::FORM_3_5IN, 2, true, floppy_image::DSDD,
         floppy_image::FORM_3_5IN},
        {"1,474,560", 1474560, floppy_image::FORM_3_5IN, 2, true, floppy_image::DSHD, floppy_image::FORM_3_5IN},
        {"368,640 into one head", 368640, floppy_image::FORM_5_25IN, 1, false, 0, 0},
        {"a size of no row", 737281, floppy_image::FORM_UNKNOWN, 2, false, 0, 0},
    };
    for (row const &r : rows)
    {
        bytes const file = dump(r.size);
        // Identification is given the file and the form factor but not the image's head count. The
        // 368,640 bytes therefore still score 4, and it is the load that turns the one-headed
        // image down; 737,281 bytes match no row and score 0.
        EXPECT_EQ(r.loads || r.heads == 1 ? 4 : 0, identify_bytes(FLOPPY_PC_FORMAT, file, r.form_factor)) << r.what;
        floppy_image image(84, r.heads, r.form_factor);
        ASSERT_EQ(r.loads, load_bytes(FLOPPY_PC_FORMAT, file, image, r.form_factor)) << r.what;
        if (!r.loads)
            continue;
        EXPECT_EQ(r.variant, image.get_variant()) << r.what;
        EXPECT_EQ(r.image_form_factor, image.get_form_factor()) << r.what;
        // The save is not told which row loaded the image. In the first case it relies on the load
        // having replaced FORM_UNKNOWN by the 5.25-inch form factor.
        EXPECT_EQ(file, save_bytes(FLOPPY_PC_FORMAT, image)) << r.what;
    }
}

TEST(PcFormat, TrackLayoutsAndTheirEndGaps)
{
    int size = 0, end_gap = 0;
    // The size counts the cells before the end gap: 146 bytes of track head and 18 sectors of 682
    // bytes are 12,422 bytes, or 198,752 cells. The 26 is not the gap's length, as the 200,000 -
    // 198,752 = 1,248 cells left are 78 bytes.
    upd765_format::get_desc_mfm(pc_format::formats[11], size, end_gap);
    EXPECT_EQ(198752, size);
    EXPECT_EQ(26, end_gap);
    // The revolution is 200,000,000 / 1200, rounded down to 166,666 cells. Of these 6,410 are
    // left, which is 400 * 16 + 10, so whole bytes alone cannot fill this end gap.
    upd765_format::get_desc_mfm(pc_format::formats[8], size, end_gap);
    EXPECT_EQ(160256, size) << "166,666 cells leave 400 bytes and 10 bits";
    // FM also takes 16 cells a byte. The 7 is six sync bytes and the index mark. In the last term
    // 22 and 80 are gaps 2 and 3, and the other 22 is a sector's fixed part: sync, mark, ID and
    // CRC (6 + 1 + 4 + 2), then sync, mark and CRC (6 + 1 + 2). The sum is 83,600.
    upd765_format::get_desc_fm(pc_format::formats[0], size, end_gap);
    EXPECT_EQ((80 + 50 + 7) * 16 + 16 * 8 * 512 + 8 * (22 + 80 + 22) * 16, size);
    EXPECT_EQ(23, end_gap);

    // Row 8's track: 166,666 cells, the sectors readable at its cell size.
    bytes const file = dump(1228800);
    floppy_image image(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_PC_FORMAT, file, image, floppy_image::FORM_5_25IN));
    bytes track(15 * 512);
    // Heads alternate within a track in the file, so head 1 of track 79 comes last and its 15
    // sectors are the final 7,680 bytes.
    fmt::get_track_data_mfm_pc(79, 1, &image, 1200, 512, 15, track.data());
    EXPECT_EQ(bytes(file.end() - 15 * 512, file.end()), track);
    EXPECT_TRUE(track_of_cells(image, 0, 0, 166666));

    // A layout that cannot fit its revolution: the text, and no load.
    upd765_format::format rows[2] = {pc_format::formats[11], {}};
    // This widens gap 3 by 12 bytes in each of 18 sectors: 198,752 + 18 * 12 * 16 = 202,208 cells,
    // more than the 200,000 of the revolution.
    rows[0].gap_3 = 120;
    rows_format const crowded(rows);
    output_capture capture;
    floppy_image none(84, 2, floppy_image::FORM_3_5IN);
    EXPECT_FALSE(load_bytes(crowded, dump(1474560), none));
    EXPECT_EQ("upd765_format: Incorrect track layout, max_size=200000, current_size=202208\n", capture.errors());
}

// Every track of a dump as the row's track program writes it, one cell at a time.
void load_through_program(upd765_format const &format, upd765_format::format const &f, bytes const &file,
                          floppy_image &image)
{
    int const cells = 200'000'000 / f.cell_size;
    int size = 0;
    std::vector<fmt::desc_e> const desc = upd765_format::track_program(f, cells, size);
    ASSERT_FALSE(desc.empty());
    int const track_size = upd765_format::compute_track_size(f);
    std::vector<u8> sectdata(upd765_format::MAX_TRACK_BYTES);
    fmt::desc_s sectors[upd765_format::MAX_SECTORS];
    for (int t = 0; t < f.track_count; ++t)
        for (int h = 0; h < f.head_count; ++h)
        {
            // The description is built over sectdata and the track's bytes are copied in
            // afterwards; both have to be in place before generate_track reads the sectors.
            format.build_sector_description(f, sectdata.data(), sectors, t, h);
            // With two heads, track 1 head 1 starts (1 * 2 + 1) = 3 track sizes into the file.
            std::size_t const at = (std::size_t(t) * f.head_count + h) * track_size;
            std::copy(file.begin() + long(at), file.begin() + long(at + track_size), sectdata.begin());
            fmt::generate_track(desc.data(), t, h, sectors, f.sector_count, cells, &image);
        }
}

TEST(PcFormat, PlainLayoutsLoadCellForCellAsTheirTrackPrograms)
{
    using f = upd765_format;
    auto const plain =
        [](u32 encoding, int cell_size, int sectors, int tracks, int size, int gap_4a, int gap_1, int gap_2, int gap_3)
    {
        f::format r;
        r.form_factor = floppy_image::FORM_8IN;
        r.encoding = encoding;
        r.cell_size = cell_size;
        r.sector_count = sectors;
        r.track_count = tracks;
        r.head_count = 2;
        r.sector_base_size = size;
        r.sector_base_id = 1;
        r.gap_4a = gap_4a;
        r.gap_1 = gap_1;
        r.gap_2 = gap_2;
        r.gap_3 = gap_3;
        return r;
    };
    // The 3000-cell row shows the odd remainder. Its 66,666 cells less (40 + 26 + 7) * 16 and 10 *
    // (256 + 11 + 10 + 22) * 16 leave 17,658, which is 1,103 bytes and 10 cells.
    std::vector<f::format> extra = {
        plain(f::ENCODING_FM, 2000, 26, 77, 128, 40, 26, 11, 27), // 8" single density
        plain(f::ENCODING_FM, 3000, 10, 40, 256, 40, 26, 11, 10), // 10 cells past the end gap's bytes
        plain(f::ENCODING_FM, 4000, 1, 3, 2048, 0, 0, 0, 0),      // no gaps, one sector
        plain(f::ENCODING_MFM, 2000, 16, 3, 256, 0, 0, 0, 0),     // no gaps
        plain(f::ENCODING_MFM, 1200, 5, 3, 1024, 80, 50, 22, 116),
    };
    // Sizes and numbers per sector, a sector of no bytes, one of a size that is no power of two,
    // numbers out of order.
    f::format mixed = plain(f::ENCODING_MFM, 2000, 6, 3, 0, 80, 50, 22, 40);
    int const sizes[] = {1024, 256, 0, 300, 128, 512};
    int const ids[] = {6, 1, 3, 2, 9, 4};
    mixed.sector_base_id = -1;
    for (int i = 0; i < mixed.sector_count; ++i)
        mixed.per_sector_size[i] = sizes[i], mixed.per_sector_id[i] = ids[i];
    extra.push_back(mixed);
    // The vector has its own copy of the MFM row, so changing mixed makes a second row. In FM the
    // track takes 45,776 cells, within the 50,000 of cell size 4000.
    mixed.encoding = f::ENCODING_FM;
    mixed.cell_size = 4000;
    extra.push_back(mixed);

    // Writes the same bytes into two images, once through the loader and once through the track
    // program, and wants the same cells and write splices in both.
    auto const compare = [](upd765_format const &format, f::format const &row, char const *what)
    {
        int const track_size = f::compute_track_size(row);
        bytes file(std::size_t(track_size) * row.track_count * row.head_count);
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = u8((i * 2654435761u) >> 11);
        std::vector<u8> sectdata(f::MAX_TRACK_BYTES);
        fmt::desc_s sectors[f::MAX_SECTORS];
        format.build_sector_description(row, sectdata.data(), sectors, 0, 0);
        // A row that is not plain would be loaded by its track program, and the comparison below
        // would then set the program against itself.
        EXPECT_TRUE(f::plain_layout(row, sectors)) << what;

        floppy_image loaded(84, 2, row.form_factor), programmed(84, 2, row.form_factor);
        ASSERT_TRUE(load_bytes(format, file, loaded, row.form_factor)) << what;
        load_through_program(format, row, file, programmed);
        // The tracks past the row's track_count are compared too, so a loader that wrote beyond
        // the row would be caught.
        for (int t = 0; t < 84; ++t)
            for (int h = 0; h < 2; ++h)
            {
                ASSERT_EQ(programmed.get_buffer(t, h), loaded.get_buffer(t, h)) << what << " track " << t << "." << h;
                ASSERT_EQ(programmed.get_write_splice_position(t, h), loaded.get_write_splice_position(t, h)) << what;
            }
    };
    // The PC table, 160 KB to 2.88 MB, loaded by size and form factor.
    for (int i = 0; pc_format::formats[i].form_factor; ++i)
    {
        f::format const &row = pc_format::formats[i];
        // The lookup has to give back i itself. If another row of the same size and form factor
        // were found first, compare would load by one row and check against another. A size may
        // occur twice: 737,280 bytes are row 7 at 5.25 inches and row 9 at 3.5.
        bytes const probe(std::size_t(f::compute_track_size(row)) * row.track_count * row.head_count);
        ASSERT_EQ(i, FLOPPY_PC_FORMAT.find_size(*util::ram_read(probe.data(), probe.size()), row.form_factor, {}));
        compare(FLOPPY_PC_FORMAT, row, util::string_format("PC row %d", i).c_str());
    }
    for (std::size_t i = 0; i < extra.size(); ++i)
    {
        f::format const rows[2] = {extra[i], {}};
        compare(rows_format(rows), rows[0], util::string_format("extra row %d", int(i)).c_str());
    }

    // A gap below zero is beyond the builder: the loader keeps the program, and fails as it does.
    f::format odd[2] = {extra[3], {}};
    odd[0].gap_2 = -1;
    std::vector<u8> sectdata(f::MAX_TRACK_BYTES);
    fmt::desc_s sectors[f::MAX_SECTORS];
    rows_format const odd_format(odd);
    odd_format.build_sector_description(odd[0], sectdata.data(), sectors, 0, 0);
    EXPECT_FALSE(f::plain_layout(odd[0], sectors));
    // Three tracks of two heads make six times 16 * 256 bytes. The size has to fit the row, or the
    // load would end before it reached the bad gap.
    bytes const file(std::size_t(f::compute_track_size(odd[0])) * 6);
    floppy_image image(84, 2, floppy_image::FORM_8IN);
    EXPECT_THROW(load_bytes(odd_format, file, image), std::invalid_argument);
    EXPECT_THROW(load_through_program(odd_format, odd[0], file, image), std::invalid_argument);
}

TEST(PcFormat, SaveChoosesTheRowFromTrackZero)
{
    struct row
    {
        char const *what;
        u32 form_factor;
        int tracks;
        std::vector<int> sectors;
        std::size_t size;
    };
    std::vector<int> const nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A size is tracks * heads * sectors * 512, so 40 * 2 * 9 * 512 = 368,640. The first three
    // cases have the same sectors on track 0 and differ in tracks alone, so the number of
    // formatted tracks also enters the choice.
    std::vector<row> const rows = {
        {"nine sectors, 40 tracks", floppy_image::FORM_5_25IN, 40, nine, 368640},
        {"nine sectors, 42 tracks", floppy_image::FORM_5_25IN, 42, nine, 387072},
        {"nine sectors, 80 tracks: row 7", floppy_image::FORM_5_25IN, 80, nine, 737280},
        {"nine sectors on a 3.5-inch disk: row 9", floppy_image::FORM_3_5IN, 40, nine, 737280},
        {"a sector 10", floppy_image::FORM_5_25IN, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 409600},
        {"sector 5 missing: row 0", floppy_image::FORM_5_25IN, 40, {1, 2, 3, 4, 6, 7, 8, 9}, 163840},
    };
    for (row const &r : rows)
    {
        floppy_image image(84, 2, r.form_factor);
        format_tracks(image, r.tracks, 2, r.sectors);
        bytes const file = save_bytes(FLOPPY_PC_FORMAT, image);
        EXPECT_EQ(r.size, file.size()) << r.what;
        if (r.size == 163840)
        {
            // Row 0: sectors 1 to 8 of one head; the missing sector 5 is zeros.
            EXPECT_EQ(bytes(512, 0x42), bytes(file.begin(), file.begin() + 512)) << r.what;
            // A sector's place follows from its number: sector 5 belongs at 4 * 512 = 2,048, and
            // sector 6 does not move up to close the hole.
            EXPECT_EQ(bytes(512, 0), bytes(file.begin() + 4 * 512, file.begin() + 5 * 512)) << r.what;
        }
        else
        {
            // What the image's 40 or more tracks hold; tracks beyond them are zeros.
            std::size_t const used = std::min(file.size(), std::size_t(r.tracks) * 2 * r.sectors.size() * 512);
            EXPECT_EQ(bytes(used, 0x42), bytes(file.begin(), file.begin() + long(used))) << r.what;
            // Only the 3.5-inch case has a tail to check: its 40 tracks fill 368,640 of 737,280
            // bytes. In the others both sides are empty.
            EXPECT_EQ(bytes(file.size() - used, 0), bytes(file.begin() + long(used), file.end())) << r.what;
        }
    }

    // A blank disk has no sectors to choose by: the usual format of its kind, all zeros.
    struct blank_row
    {
        u32 form_factor;
        u32 variant;
        std::size_t size;
    };
    blank_row const blanks[] = {
        {floppy_image::FORM_UNKNOWN, 0, 163840}, // the first row
        {floppy_image::FORM_3_5IN, floppy_image::DSHD, 1474560},
        {floppy_image::FORM_3_5IN, floppy_image::DSDD, 737280},
        {floppy_image::FORM_3_5IN, floppy_image::DSED, 2949120},
        {floppy_image::FORM_3_5IN, floppy_image::SSDD, 737280}, // no such row: the first 3.5" one
        {floppy_image::FORM_3_5IN, 0, 737280},
        {floppy_image::FORM_5_25IN, floppy_image::DSDD, 368640},
        {floppy_image::FORM_5_25IN, floppy_image::SSDD, 184320},
        {floppy_image::FORM_5_25IN, floppy_image::DSHD, 1228800},
        {floppy_image::FORM_8IN, 0, 163840}, // no row of that size
    };
    for (blank_row const &b : blanks)
    {
        floppy_image blank(84, 2, b.form_factor);
        // With no sectors on the disk, the form factor and this variant are what tells the cases
        // apart.
        blank.set_variant(b.variant);
        EXPECT_EQ(bytes(b.size, 0), save_bytes(FLOPPY_PC_FORMAT, blank)) << b.form_factor << " " << b.variant;
    }
}

} // namespace

namespace
{

// Real FAT floppies of every PC size, made and judged by mtools and dosfstools: loaded as
// tracks and saved back, the dump is the same file byte for byte.
TEST(PcFormat, MtoolsFloppiesSurviveLoadAndSave)
{
    ZELK_REQUIRE_TOOL("mformat");
    ZELK_REQUIRE_TOOL("mcopy");
    ZELK_REQUIRE_TOOL("fsck.fat");
    temp_folder tmp;
    bytes payload(30000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = u8((i * 2654435761u) >> 13);
    write_bytes(tmp / "payload.bin", payload);
    std::string const q = shell_quote(tmp / "x.img"), saved = shell_quote(tmp / "saved.img");
    struct row
    {
        char const *size;
        u32 form_factor;
        std::vector<u32> variants;
        u32 variant;
    };
    using fi = floppy_image;
    std::vector<u32> const hd35 = {fi::SSSD, fi::SSDD, fi::DSDD, fi::DSHD};
    for (row const &r :
         {row{"360", fi::FORM_5_25IN, {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSDD, fi::DSQD, fi::DSHD}, fi::DSDD},
          row{"1200", fi::FORM_5_25IN, {fi::SSSD, fi::SSDD, fi::SSQD, fi::DSDD, fi::DSQD, fi::DSHD}, fi::DSHD},
          row{"720", fi::FORM_3_5IN, hd35, fi::DSDD}, row{"1440", fi::FORM_3_5IN, hd35, fi::DSHD},
          // Extra density needs an ED drive.
          row{"2880", fi::FORM_3_5IN, {fi::SSSD, fi::SSDD, fi::DSDD, fi::DSHD, fi::DSED}, fi::DSED}})
    {
        // The sizes share one path, so the last round's image is removed before mformat -C creates
        // the next.
        std::remove((tmp / "x.img").c_str());
        command_result made =
            run_command("mformat -C -f " + std::string(r.size) + " -i " + q + " :: 2>&1 && mcopy -i " + q + " " +
                        shell_quote(tmp / "payload.bin") + " ::PAYLOAD.BIN 2>&1");
        ASSERT_EQ(0, made.status) << r.size << ": " << made.out;
        bytes const original = file_bytes(tmp / "x.img");

        floppy_image image(84, 2, r.form_factor);
        ASSERT_EQ(fmt::SCORE_SIZE, identify_bytes(FLOPPY_PC_FORMAT, original, r.form_factor, r.variants)) << r.size;
        ASSERT_TRUE(load_bytes(FLOPPY_PC_FORMAT, original, image, r.form_factor, r.variants)) << r.size;
        EXPECT_EQ(r.variant, image.get_variant()) << r.size;
        bool ok = false;
        bytes const back = save_bytes(FLOPPY_PC_FORMAT, image, &ok);
        ASSERT_TRUE(ok) << r.size;
        write_bytes(tmp / "saved.img", back);
        EXPECT_EQ(0, run_command("cmp " + q + " " + saved + " 2>&1").status) << r.size;

        // With -n the check writes nothing, so mdir and mcopy read the file just as it was saved.
        command_result const fsck = run_command("fsck.fat -n " + saved + " 2>&1");
        EXPECT_EQ(0, fsck.status) << r.size << ": " << fsck.out;
        command_result const listing = run_command("mdir -i " + saved + " :: 2>&1");
        // mdir prints name and extension in separate columns, so a search for PAYLOAD.BIN would
        // fail.
        EXPECT_NE(std::string::npos, listing.out.find("PAYLOAD")) << r.size << ": " << listing.out;
        // A copy left by an earlier size would hold the same payload and could hide a failed
        // extraction.
        std::remove((tmp / "out.bin").c_str());
        ASSERT_EQ(0, run_command("mcopy -n -i " + saved + " ::PAYLOAD.BIN " + shell_quote(tmp / "out.bin")).status);
        EXPECT_EQ(payload, file_bytes(tmp / "out.bin")) << r.size;
    }
}

} // namespace
