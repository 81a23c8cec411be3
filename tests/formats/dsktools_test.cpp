// CPC DSK, CopyQM and Teledisk images judged by libdsk's dsktrans and dskform: images libdsk
// makes load with its bytes (a 1.44 MB disk of mtools' among them, and an image cut short), a
// legacy write reaches libdsk, and the fixture script's CopyQM and Teledisk files (LZHUF
// included) read the same through libdsk as through the loaders.
#include "formats/cqm_dsk.h"
#include "formats/dsk_dsk.h"
#include "formats/flopimg_legacy.h"
#include "formats/td0_dsk.h"

#include "formattest.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// One side of 40 tracks with nine sectors of 512 bytes: 184,320 bytes, the size of every raw image
// compared in these tests except the 1.44 MB one.
constexpr std::size_t PCW180 = 40 * 9 * 512;

// Gives each test a raw disk of known content and the means to convert it with libdsk and to read
// it back through the loaders. Without both tools the tests are skipped, not failed.
class LibdskImages : public TempDirTest
{
protected:
    void SetUp() override
    {
        if (!require_tool("dsktrans") || !require_tool("dskform"))
            GTEST_SKIP();
        m_raw.resize(PCW180);
        // Takes bits 19 to 26 of the product, which come out the same whether size_t has 32 or 64
        // bits. The bytes vary within a sector, so shifted or swapped data shows.
        for (std::size_t i = 0; i < m_raw.size(); ++i)
            m_raw[i] = u8((i * 2246822519u) >> 19);
        write_bytes(tmp("r.raw"), m_raw);
    }

    // A libdsk tool, quiet; the test fails when it does.
    void dsk_tool(std::string const &command)
    {
        command_result const r = run_command(command + " >/dev/null 2>&1");
        // A failed assertion leaves only this helper. The calling test is marked as failed but
        // carries on, so later checks may fail on a file that was not made.
        ASSERT_EQ(0, r.status) << command;
    }
    void trans(char const *in_type, std::string const &in, char const *out_type, std::string const &out)
    {
        // Several tests convert to the same output name more than once. Removing the old file
        // keeps a result of an earlier round from passing as the new one.
        std::remove(out.c_str());
        dsk_tool(std::string("dsktrans -itype ") + in_type + " -otype " + out_type + " -format pcw180 " +
                 shell_quote(in) + " " + shell_quote(out));
    }

    // Every track's sectors through the PC extractor.
    static bytes sectors_of(floppy_image &image)
    {
        // Starts out as zeros, and each track is placed at t * 4608, the order of the raw image.
        // The cell length of 2000 means 100,000 cells to a revolution.
        bytes out(PCW180);
        for (int t = 0; t < 40; ++t)
            fmt::get_track_data_mfm_pc(t, 0, &image, 2000, 512, 9, out.data() + t * 9 * 512);
        return out;
    }

    // Uses EXPECT because an assertion that returns early needs a void function. After a failure
    // it still returns whatever the image holds.
    bytes loaded(floppy_image_format_t const &format, std::string const &path)
    {
        bytes const file = file_bytes(path);
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        EXPECT_GT(identify_bytes(format, file), 0) << path;
        EXPECT_TRUE(load_bytes(format, file, image)) << path;
        return sectors_of(image);
    }

    bytes m_raw;
};

TEST_F(LibdskImages, TheDriversThisTestUses)
{
    command_result const types = run_command("dsktrans -types 2>&1");
    // The spaces around the name matter: without them "dsk" would also be found inside "edsk".
    for (char const *name : {"dsk", "edsk", "raw", "copyqm", "tele"})
        EXPECT_NE(std::string::npos, types.out.find("   " + std::string(name) + " ")) << name;
}

TEST_F(LibdskImages, DskImagesOfLibdsk)
{
    // Blank images formatted by libdsk read as libdsk reads them.
    for (char const *type : {"dsk", "edsk"})
    {
        std::string const path = tmp(std::string("blank.") + type);
        dsk_tool(std::string("dskform -type ") + type + " -format pcw180 " + shell_quote(path));
        trans(type, path, "raw", tmp("blank.raw"));
        bytes const sectors = loaded(FLOPPY_DSK_FORMAT, path);
        EXPECT_EQ(file_bytes(tmp("blank.raw")), sectors) << type;
        // The buffer starts as zeros, so a filler byte at its very end shows that the last sector
        // was really decoded.
        EXPECT_EQ(0xe5, sectors.back()) << type;
    }

    for (char const *type : {"dsk", "edsk"})
    {
        std::string const path = tmp(std::string("r.") + type);
        trans("raw", tmp("r.raw"), type, path);
        EXPECT_EQ(m_raw, loaded(FLOPPY_DSK_FORMAT, path)) << type;

        // The legacy face reads every sector and writes in place.
        owned_bytes_stream *view = nullptr;
        floppy_legacy_ptr image;
        ASSERT_EQ(FLOPERR_SUCCESS,
                  floppy_open_choices(owned_stream(file_bytes(path), &view), "dsk", floppyoptions_default, 0, image));
        bytes sector(512);
        int mismatches = 0;
        for (int t = 0; t < 40; ++t)
            for (int s = 0; s < 9; ++s)
            {
                ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 0, t, s, 0, sector.data(), 512));
                // Position s on track t belongs at (t * 9 + s) * 512 in the raw image. Differences
                // are counted, so a bad image gives one failure and not up to 360.
                mismatches += !std::equal(sector.begin(), sector.end(), m_raw.begin() + (t * 9 + s) * 512);
            }
        EXPECT_EQ(0, mismatches) << type;
        bytes const patch(512, 0x5a);
        ASSERT_EQ(FLOPERR_SUCCESS, floppy_write_indexed_sector(image.get(), 0, 17, 4, 0, patch.data(), 512, 0));
        // The patched bytes go back to libdsk, which must find the change at sector 17 * 9 + 4 =
        // 157 and nothing else altered.
        write_bytes(tmp("w.dsk"), view->peek());
        trans(type, tmp("w.dsk"), "raw", tmp("w.raw"));
        bytes expected = m_raw;
        std::copy(patch.begin(), patch.end(), expected.begin() + (17 * 9 + 4) * 512);
        EXPECT_EQ(expected, file_bytes(tmp("w.raw"))) << type;
    }
}

TEST_F(LibdskImages, HighDensityDisksOfMtools)
{
    // A FAT floppy of 1.44 MB made by mtools, carried into each image kind by dsktrans.
    if (!require_tool("mformat") || !require_tool("mcopy"))
        GTEST_SKIP();
    std::string const pc = tmp("pc.img");
    bytes payload(600000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = u8((i * 2654435761u) >> 13);
    write_bytes(tmp("big.bin"), payload);
    // The two commands are joined by &&, so a failure of either one gives the status that dsk_tool
    // checks.
    dsk_tool("mformat -C -f 1440 -i " + shell_quote(pc) + " :: && mcopy -i " + shell_quote(pc) + " " +
             shell_quote(tmp("big.bin")) + " ::BIG.BIN");
    bytes const dump = file_bytes(pc);
    // 80 cylinders, 2 heads and 18 sectors of 512 bytes. The buffer below takes its size from the
    // dump while the loops write the full geometry, so a shorter dump must stop the test here.
    ASSERT_EQ(1474560u, dump.size());

    for (auto const &[type, format] :
         {std::pair<char const *, floppy_image_format_t const *>{"edsk", &FLOPPY_DSK_FORMAT},
          {"dsk", &FLOPPY_DSK_FORMAT},
          {"copyqm", &FLOPPY_CQM_FORMAT}})
    {
        std::string const path = tmp(std::string("hd.") + type);
        dsk_tool(std::string("dsktrans -itype raw -otype ") + type + " -format ibm1440 " + shell_quote(pc) + " " +
                 shell_quote(path));
        bytes const file = file_bytes(path);
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        ASSERT_GT(identify_bytes(*format, file), 0) << type;
        ASSERT_TRUE(load_bytes(*format, file, image, floppy_image::FORM_3_5IN)) << type;
        EXPECT_EQ(floppy_image::DSHD, image.get_variant()) << type;
        EXPECT_TRUE(track_of_cells(image, 0, 0, 200000)) << type;
        bytes sectors(dump.size());
        // A PC dump alternates the heads within each cylinder, hence the offset (t * 2 + h) *
        // 9216.
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
                fmt::get_track_data_mfm_pc(t, h, &image, 1000, 512, 18, sectors.data() + (t * 2 + h) * 18 * 512);
        EXPECT_TRUE(dump == sectors) << type << ": every sector as in the PC dump";
    }
}

TEST_F(LibdskImages, AnExtendedImageCutInTrack20)
{
    trans("raw", tmp("r.raw"), "edsk", tmp("r.edsk"));
    bytes const file = file_bytes(tmp("r.edsk"));
    std::size_t block = 256;
    for (int t = 0; t < 20; ++t)
        block += std::size_t(file[52 + t]) * 256;
    // Keeps half of track 20's block, sized by its own table byte: an entry of 19 would leave 2432
    // of 4864 bytes, an end in the middle of the sector data.
    bytes const cut(file.begin(), file.begin() + long(block + file[52 + 20] * 256 / 2));
    output_capture capture;
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(load_bytes(FLOPPY_DSK_FORMAT, cut, image));
    EXPECT_EQ("dsk: image is truncated after track 19\n", capture.warnings());
    bytes const sectors = sectors_of(image);
    std::size_t const track = 9 * 512;
    EXPECT_TRUE(std::equal(m_raw.begin(), m_raw.begin() + long(20 * track), sectors.begin())) << "tracks 0-19";
    for (int t = 20; t < 40; ++t)
        EXPECT_TRUE(image.get_buffer(t, 0).empty()) << "track " << t << " unformatted";
}

TEST_F(LibdskImages, CopyQmAndTelediskOfTheFixtureScript)
{
    struct row
    {
        char const *kind;
        char const *driver;
        floppy_image_format_t const &format;
    };
    std::vector<bytes> teledisk;
    for (row const &r : {row{"cqm", "copyqm", FLOPPY_CQM_FORMAT}, row{"td0", "tele", FLOPPY_TD0_FORMAT},
                         row{"td0-advanced", "tele", FLOPPY_TD0_FORMAT}})
    {
        std::string const path = tmp(std::string("r.") + r.kind);
        make_fixture(r.kind, shell_quote(tmp("r.raw")) + " " + shell_quote(path) + " 40 1 9");
        // libdsk reads the fixture first. If this passes and the next check fails, the difference
        // lies in the loader and not in the script's file.
        trans(r.driver, path, "raw", tmp("back.raw"));
        EXPECT_EQ(m_raw, file_bytes(tmp("back.raw"))) << r.kind << " through libdsk";
        EXPECT_EQ(m_raw, loaded(r.format, path)) << r.kind;
        if (r.format.name() == std::string("td0"))
        {
            floppy_image image(84, 2, floppy_image::FORM_3_5IN);
            ASSERT_TRUE(load_bytes(r.format, file_bytes(path), image));
            // Collects the flux of all tracks and not their sectors, so the final comparison also
            // covers the gaps and marks that decoding leaves out.
            bytes tracks;
            for (int t = 0; t < 40; ++t)
            {
                std::vector<u32> const &cells = image.get_buffer(t, 0);
                tracks.insert(tracks.end(), reinterpret_cast<u8 const *>(cells.data()),
                              reinterpret_cast<u8 const *>(cells.data() + cells.size()));
            }
            teledisk.push_back(tracks);
        }
    }
    // Guards the two indexes below. The rows run in order, so entry 0 is the plain file and entry
    // 1 the advanced one.
    ASSERT_EQ(2u, teledisk.size());
    EXPECT_EQ(teledisk[0], teledisk[1]) << "advanced compression loads into the same tracks";
}

} // namespace
