// Images of formats that no outside tool reads, built by the fixture script from the published
// layouts around the sectors of a real mtools floppy: each loads into tracks whose sectors are
// that floppy byte for byte, with every CRC right by crcmod; QDX saves decode with Python's zlib.
#include "formats/d88_dsk.h"
#include "formats/dfi_dsk.h"
#include "formats/hxchfe.h"
#include "formats/imd_dsk.h"
#include "formats/ipf_dsk.h"
#include "formats/mfm_hd.h"
#include "formats/qdx_dsk.h"
#include "formats/td0_dsk.h"
#include "formats/cqm_dsk.h"
#include "formats/fdi_dsk.h"
#include "formats/flopimg_legacy.h"
#include "formats/cassimg.h"
#include "formats/dsk_dsk.h"

#include "formattest.h"
#include "tests/support/floppy/testfloppyformats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// SetUp makes a fresh 720K floppy image with mtools before each test and keeps its bytes in m_raw,
// the reference that the tests compare against. A GTEST_SKIP there also keeps the test body from
// running, so the bodies can rely on dd.img and m_raw being present.
class FormatFixtures : public TempDirTest
{
protected:
    void SetUp() override
    {
        if (!require_tool("mformat") || !require_tool("mcopy"))
            GTEST_SKIP();
        bytes payload(50000);
        // Byte i is the low 8 bits of i * 40503 / 128, so neighbours differ and a shifted or
        // swapped sector shows: i = 1 gives 316, stored as 60, and i = 2 gives 632, stored as 120.
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = u8((i * 40503u) >> 7);
        write_bytes(tmp("payload.bin"), payload);
        command_result const made =
            run_command("mformat -C -f 720 -i " + shell_quote(tmp("dd.img")) + " :: 2>&1 && mcopy -i " +
                        shell_quote(tmp("dd.img")) + " " + shell_quote(tmp("payload.bin")) + " ::PAYLOAD.BIN 2>&1");
        ASSERT_EQ(0, made.status) << made.out;
        m_raw = file_bytes(tmp("dd.img"));
        // 80 tracks of 2 heads with 9 sectors of 512 bytes. The offsets computed in these tests
        // rest on this size.
        ASSERT_EQ(737280u, m_raw.size());
    }

    std::string fixture(char const *kind)
    {
        // The kind becomes part of the file name, so one test can hold the fixtures of several
        // kinds side by side. The trailing 80 2 9 repeats the geometry of dd.img as tracks, heads
        // and sectors.
        std::string const out = tmp(std::string("fixture.") + kind);
        make_fixture(kind, shell_quote(tmp("dd.img")) + " " + shell_quote(out) + " 80 2 9");
        return out;
    }

    // The sectors of every track, in dump order, as the PC extractor reads them.
    static bytes sectors_of(floppy_image &image)
    {
        // Both heads of a track come before the next track, the order of the mtools image, so the
        // result compares with it directly. Track 40 head 1 lands at (40 * 2 + 1) * 9 * 512 =
        // 373248.
        bytes out(737280);
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
                fmt::get_track_data_mfm_pc(t, h, &image, 2000, 512, 9, out.data() + (t * 2 + h) * 9 * 512);
        return out;
    }

    bytes m_raw;
};

TEST_F(FormatFixtures, EveryFormatHoldsTheMtoolsFloppy)
{
    struct row
    {
        char const *kind;
        floppy_image_format_t const &format;
    };
    // Collects tracks from all the formats, so the CRC judge runs once at the end. Nine rows with
    // three tracks each make 27 entries.
    std::vector<dumped_track> dump;
    for (row const &r :
         {row{"d88", FLOPPY_D88_FORMAT}, row{"imd", FLOPPY_IMD_FORMAT}, row{"mfm", FLOPPY_MFM_FORMAT},
          row{"hfe", FLOPPY_HFE_FORMAT}, row{"dfi", FLOPPY_DFI_FORMAT}, row{"ipf", FLOPPY_IPF_FORMAT},
          row{"cqm", FLOPPY_CQM_FORMAT}, row{"td0", FLOPPY_TD0_FORMAT}, row{"td0-advanced", FLOPPY_TD0_FORMAT}})
    {
        bytes const file = file_bytes(fixture(r.kind));
        std::vector<u32> const variants = {floppy_image::SSDD, floppy_image::DSDD, floppy_image::DSHD};
        EXPECT_GT(identify_bytes(r.format, file, floppy_image::FORM_3_5IN, variants), 0) << r.kind;
        // The drive has 84 tracks, four more than the floppy, so a loader must cope with an image
        // that does not fill it.
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        ASSERT_TRUE(load_bytes(r.format, file, image, floppy_image::FORM_3_5IN, variants)) << r.kind;
        bytes const back = sectors_of(image);
        std::string const path = tmp(std::string("back.") + r.kind);
        write_bytes(path, back);
        // cmp looks for any differing byte, while mdir then has mtools find the file in the
        // directory of the extracted image. The kind is streamed into both messages, since the
        // loop shares these lines among the formats.
        EXPECT_EQ(0, run_command("cmp " + shell_quote(tmp("dd.img")) + " " + shell_quote(path) + " 2>&1").status)
            << r.kind;
        command_result const listing = run_command("mdir -i " + shell_quote(path) + " :: 2>&1");
        EXPECT_NE(std::string::npos, listing.out.find("PAYLOAD")) << r.kind << ": " << listing.out;
        // The first track, one in the middle on the other head, and the last. The label joins
        // kind, track and head, as in d88_40_1, so a complaint of the judge can be placed.
        for (auto const &[t, h] : {std::pair{0, 0}, {40, 1}, {79, 1}})
            dump.push_back({std::string(r.kind) + "_" + std::to_string(t) + "_" + std::to_string(h),
                            "mfm",
                            100000,
                            9,
                            {},
                            image.get_buffer(t, h)});
    }
    std::string const tracks = tmp("tracks.txt");
    write_track_dump(tracks, dump);
    run_numpy_judge("floppy_crc_judge.py", shell_quote(tracks));
}

TEST_F(FormatFixtures, LegacyFacesReadTheSameSectors)
{
    for (char const *kind : {"d88", "imd", "cqm", "td0"})
    {
        floppy_legacy_ptr image;
        ASSERT_EQ(FLOPERR_SUCCESS, floppy_open_choices(owned_stream(file_bytes(fixture(kind))), kind,
                                                       floppyoptions_default, FLOPPY_FLAGS_READONLY, image))
            << kind;
        bytes sector(512);
        // Differences are counted over the 1440 sectors of a format and reported as one number,
        // while a failed read stops at once and names its place.
        int mismatches = 0;
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
                for (int s = 0; s < 9; ++s)
                {
                    // Teledisk's locator counts records from 1 (0 reading the first too).
                    floperr_t const err = std::string(kind) == "td0"
                                              ? floppy_read_sector(image.get(), h, t, s + 1, 0, sector.data(), 512)
                                              : floppy_read_indexed_sector(image.get(), h, t, s, 0, sector.data(), 512);
                    ASSERT_EQ(FLOPERR_SUCCESS, err) << kind << " " << t << "/" << h << "/" << s;
                    // m_raw is indexed by track, head and then sector from 0, whichever call did
                    // the read. Track 1, head 0, s = 2 starts at ((1 * 2 + 0) * 9 + 2) * 512 =
                    // 10240.
                    mismatches +=
                        !std::equal(sector.begin(), sector.end(), m_raw.begin() + ((t * 2 + h) * 9 + s) * 512);
                }
        EXPECT_EQ(0, mismatches) << kind;
    }

    // FDI gives its geometry and nothing else.
    floppy_legacy_ptr fdi;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open_choices(owned_stream(file_bytes(fixture("fdi"))), "fdi",
                                                   floppyoptions_default, FLOPPY_FLAGS_READONLY, fdi));
    EXPECT_EQ(80, floppy_get_tracks_per_disk(fdi.get()));
    EXPECT_EQ(2, floppy_get_heads_per_disk(fdi.get()));
    bytes sector(512);
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_indexed_sector(fdi.get(), 0, 0, 0, 0, sector.data(), 512));
}

TEST_F(FormatFixtures, QdxSavesDecodeWithZlib)
{
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_IMD_FORMAT, file_bytes(fixture("imd")), image, floppy_image::FORM_3_5IN));
    // A track with unformatted zones as well.
    image.get_buffer(10, 1) = {1000 | floppy_image::CELL_FLUX, 50'000'000 | floppy_image::CELL_NOMAG,
                               60'000'000 | floppy_image::CELL_ZONE_END, 70'000'000 | floppy_image::CELL_FLUX};
    bool ok = false;
    bytes const saved = save_bytes(FLOPPY_QDX_FORMAT, image, &ok);
    ASSERT_TRUE(ok);
    write_bytes(tmp("saved.qdx"), saved);
    // The script unpacks the saved file into text, one line per track entry: the entry's index,
    // then its cells as numbers. The save is thus checked without the project's own loader.
    make_fixture("qdx-cells", shell_quote(tmp("saved.qdx")) + " " + shell_quote(tmp("cells.txt")));
    std::ifstream lines(tmp("cells.txt"));
    std::string line;
    int tracks = 0;
    while (std::getline(lines, line))
    {
        std::istringstream in(line);
        int index = 0;
        in >> index;
        std::vector<u32> cells;
        // Extraction fails at the end of the line, which ends the loop with the cells gathered so
        // far.
        for (u32 c; in >> c;)
            cells.push_back(c);
        // An index counts both heads of a track before the next one: 21 is track 10 head 1, the
        // track edited above.
        EXPECT_EQ(image.get_buffer(index / 2, index % 2), cells) << "entry " << index;
        ++tracks;
    }
    // 80 tracks of 2 heads. The count catches missing lines, which the loop alone would pass over,
    // and shows that the four unused tracks of the 84-track drive add none.
    EXPECT_EQ(160, tracks);

    floppy_image back(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_QDX_FORMAT, saved, back));
    EXPECT_EQ(m_raw, sectors_of(back));
}

} // namespace

namespace
{

// The hostile rows, one table over the committed fixtures the fuzz targets also start from (each
// a small image of the fixture script with one field patched): every row fails fast or gives its
// partial image, and under ASan nothing reads or writes out of bounds.
std::string const HOSTILE_DIR = std::string(ZELK_SOURCE_DIR) + "/fuzz/corpus/fuzz_floppy_formats/";

// One table drives all the formats. Besides the load result, a row can name a track that must end
// up empty and one that must still hold cells, both looked up on head 0. A refused row can ask for
// this too: qdx-unsorted-cells must leave track 0 empty although its load fails.
TEST(HostileFixtures, EachFloppyRowFailsOrKeepsWhatItCan)
{
    struct row
    {
        char const *file;
        floppy_image_format_t const &format;
        bool loads;
        int empty_track;        // left empty by the damage (-1: none)
        int kept_track;         // still holding cells (-1: none)
        // Compared in full for each row, so the default "" demands that nothing at all is printed.
        char const *error = ""; // on standard error
    };
    row const rows[] = {
        {"qdx", FLOPPY_QDX_FORMAT, true, -1, 0},
        {"qdx-entry-past-end", FLOPPY_QDX_FORMAT, false, -1, -1, "fail1\n"},
        {"qdx-4gib-track", FLOPPY_QDX_FORMAT, false, -1, -1, "fail1\n"},
        {"qdx-unsorted-cells", FLOPPY_QDX_FORMAT, false, 0, -1, "fail1\n"},
        {"mfm-4gib-entry", FLOPPY_MFM_FORMAT, true, 0, 1},
        {"hfe", FLOPPY_HFE_FORMAT, true, -1, 0},
        {"hfe-cylinder-past-end", FLOPPY_HFE_FORMAT, true, 0, 1},
        {"dfi-block-ffffffff", FLOPPY_DFI_FORMAT, false, -1, -1},
        {"ipf", FLOPPY_IPF_FORMAT, true, -1, 0},
        {"ipf-imge-2g-cells", FLOPPY_IPF_FORMAT, false, -1, -1},
        {"d88-1000-sectors", FLOPPY_D88_FORMAT, false, -1, -1},
        {"dsk-255x2", FLOPPY_DSK_FORMAT, false, -1, -1},
        {"cqm-block-past-4mib", FLOPPY_CQM_FORMAT, true, -1, 0},
        {"td0-length-60000", FLOPPY_TD0_FORMAT, true, -1, 0},
        {"td0-walk-past-content", FLOPPY_TD0_FORMAT, true, 0, -1},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.file);
        bytes const file = file_bytes(HOSTILE_DIR + r.file);
        // Without this, an empty file could be refused for its emptiness and a failing row would
        // pass without its damage being tried.
        ASSERT_FALSE(file.empty());
        std::vector<u32> const variants = {floppy_image::SSDD, floppy_image::DSDD, floppy_image::DSHD};
        // A drive of three tracks: HFE refuses to double-step two cylinders on more.
        floppy_image image(3, 2, floppy_image::FORM_3_5IN);
        // GoogleTest allows one stderr capture at a time, so it must be collected before the next
        // row starts another. The load result is kept in a variable because an assertion that
        // returned between the two calls would leave the capture open.
        testing::internal::CaptureStderr();
        bool const loaded = load_bytes(r.format, file, image, floppy_image::FORM_3_5IN, variants);
        EXPECT_EQ(r.error, testing::internal::GetCapturedStderr());
        EXPECT_EQ(r.loads, loaded);
        if (r.empty_track >= 0)
        {
            EXPECT_TRUE(image.get_buffer(r.empty_track, 0).empty());
        }
        if (r.kept_track >= 0)
        {
            EXPECT_FALSE(image.get_buffer(r.kept_track, 0).empty());
        }
    }

    // The legacy faces: refused at open, or every sector read into a buffer of its own size.
    struct legacy_row
    {
        char const *file;
        char const *extension;
        floperr_t open;
    };
    // The outcome can differ from the first table for the same file: cqm-block-past-4mib loads
    // there as a flux image but is refused here, and td0-walk-past-content is accepted by both.
    for (legacy_row const &r :
         {legacy_row{"d88-1000-sectors", "d88", FLOPERR_INVALID_IMAGE},
          legacy_row{"dsk-255x2", "dsk", FLOPERR_INVALID_IMAGE}, legacy_row{"td0-length-60000", "td0", FLOPERR_SUCCESS},
          legacy_row{"td0-walk-past-content", "td0", FLOPERR_SUCCESS},
          // Its 200 blocks each fill a track side: more than 168 of them.
          legacy_row{"cqm-block-past-4mib", "cqm", FLOPERR_INVALID_IMAGE}})
    {
        SCOPED_TRACE(r.file);
        floppy_legacy_ptr image;
        // The system's list chooses the face, by the extension and the vote.
        EXPECT_EQ(r.open, floppy_open_choices(owned_stream(file_bytes(HOSTILE_DIR + r.file)), r.extension,
                                              floppyoptions_default, FLOPPY_FLAGS_READONLY, image));
        // An image must exist exactly when the open succeeded. The calls below pass image.get() on
        // without another check.
        ASSERT_EQ(r.open == FLOPERR_SUCCESS, bool(image));
        if (r.open != FLOPERR_SUCCESS)
        {
            // Refused by its own face, not for want of one.
            int index = -1;
            // The open took ownership of its stream, so identification gets a new one over the
            // same bytes.
            floppy_identify(owned_stream(file_bytes(HOSTILE_DIR + r.file)), r.extension, floppyoptions_default, &index);
            ASSERT_GE(index, 0);
            EXPECT_STREQ(r.extension, floppyoptions_default[index].name);
            continue;
        }
        int read = 0;
        // Head 0 is walked. A track without a count or a sector without its info is passed over,
        // as damaged files may lose some of them, but at least one sector in the file must still
        // be read.
        for (int track = 0; track < floppy_get_tracks_per_disk(image.get()); ++track)
        {
            int count = 0;
            if (floppy_get_sector_count(image.get(), 0, track, &count) != FLOPERR_SUCCESS)
                continue;
            for (int index = 0; index < count; ++index)
            {
                u32 length = 0;
                if (floppy_get_indexed_sector_info(image.get(), 0, track, index, nullptr, nullptr, nullptr, &length,
                                                   nullptr) != FLOPERR_SUCCESS)
                    continue;
                // Sized to the exact length the image reports, so a read that wrote more would
                // leave the vector, where ASan sees it.
                std::vector<u8> sector(length);
                if (floppy_read_indexed_sector(image.get(), 0, track, index, 0, sector.data(), sector.size()) ==
                    FLOPERR_SUCCESS)
                    ++read;
            }
        }
        EXPECT_GT(read, 0);
    }
}

TEST(HostileFixtures, EachTapeRowIsRefusedAsAnInvalidImage)
{
    using ci = cassette_image;
    for (char const *name : {"wav-0-channels", "wav-rate-0", "wav-4gib-data", "wav-chunk-past-end"})
    {
        SCOPED_TRACE(name);
        ci::ptr tape;
        EXPECT_EQ(ci::ERR_INVALID_IMAGE, ci::open_choices(owned_stream(file_bytes(HOSTILE_DIR + name)), "wav", nullptr,
                                                          ci::CASS_FLAG_READONLY, tape));
    }
    // The control row: a sound WAV opened with the same extension and flags succeeds, so the
    // refusals above come from the file contents and not from the way of calling.
    ci::ptr good;
    EXPECT_EQ(ci::ERR_NONE, ci::open_choices(owned_stream(file_bytes(HOSTILE_DIR + "wav-16-mono")), "wav", nullptr,
                                             ci::CASS_FLAG_READONLY, good));
}

} // namespace
