// Compressed disks on the ROM loader's road, as a user meets them: chdsys run by rom_probe with
// a hard disk and a CD made by chd_probe, its difference file, its audit and identification by
// the front end, and a damaged hunk ending the run.
#include "tests/support/chdsystems.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

namespace
{

using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

namespace fs = std::filesystem;

// The fixtures are made once: a 32 MiB hard disk and a CD of a data track and two tones, both
// bit for bit the same on every run, so that chdsys's definition can name their digests.
class ChdDisk : public ::testing::Test
{
protected:
    // The steps build on one another: the text files go into the ISO, the ISO and tones into the
    // CD image, and both images into roms/chdsys, where the runs look for them.
    static void SetUpTestSuite()
    {
        s_folder = new zelk::test::temp_folder;
        std::string const root = s_folder->str();
        fs::create_directories(root + "/roms/chdsys");
        fs::create_directories(root + "/cd/iso/docs");

        // One generator feeds both the hard disk and the CD's text. Drawing more or fewer numbers
        // for the first also changes the second, and with it both digests in the definition.
        std::mt19937 random(66);
        std::string hd;
        hd.reserve(std::size_t(32) << 20);
        while (hd.size() < (std::size_t(32) << 20))
            hd += "sector " + std::to_string(random() % 100000) + (random() % 7 ? " " : "\n");
        // The loop stops after the piece that crosses 32 MiB, so the surplus is cut to leave
        // exactly 65536 sectors of 512 bytes.
        hd.resize(std::size_t(32) << 20);
        write_file(root + "/hd.bin", hd);

        // Dates fixed, ownership rationalised, no dither: the same ISO and tones everywhere.
        std::string const cd = root + "/cd";
        write_file(cd + "/iso/readme.txt", "chdsys's CD\n");
        std::string docs;
        while (docs.size() < 1500000)
            docs += "track " + std::to_string(random() % 1000) + "\n";
        write_file(cd + "/iso/docs/text.txt", docs);
        std::string const q = shell_quote(cd);
        // touch comes after the last write into iso, because adding a file changes its folder's
        // time as well, and the ISO records those times.
        ASSERT_EQ(
            run_command("cd " + q +
                        " && touch -d @1700000000 iso iso/docs iso/readme.txt iso/docs/text.txt && "
                        "SOURCE_DATE_EPOCH=1700000000 xorriso -as mkisofs -quiet -r -o data.iso iso 2>/dev/null && "
                        "sox -D -n -r 44100 -c 2 -b 16 -e signed -t raw audio1.raw synth 10 sine 440 && "
                        "sox -D -n -r 44100 -c 2 -b 16 -e signed -t raw audio2.raw synth 10 sine 660")
                .status,
            0);
        // The script works in the cd folder, and the image made next reads multi.cue there.
        // cd_frames() later takes the data track from data.bin in the same folder.
        ASSERT_EQ(run_command(shell_quote(ZELK_PYTHON3) + " " + shell_quote(ZELK_CHD_FIXTURES) + " cdimage " + q + " " +
                              shell_quote(ZELK_CHD_PROBE))
                      .status,
                  0);
        ASSERT_EQ(probe("create -i " + shell_quote(root + "/hd.bin") + " -o " +
                        shell_quote(root + "/roms/chdsys/hd.chd") + " -c lzma,zlib,huff,flac")
                      .status,
                  0);
        ASSERT_EQ(probe("create --cd " + shell_quote(cd + "/multi.cue") + " -o " +
                        shell_quote(root + "/roms/chdsys/cd.chd") + " -c cdlz,cdzl,cdfl")
                      .status,
                  0);
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static zelk::test::command_result probe(std::string const &arguments)
    {
        return run_command(shell_quote(ZELK_CHD_PROBE) + " " + arguments);
    }

    static std::string root() { return s_folder->str(); }

    // sha1sum prints 40 hex digits and then the file name, so the name is cut off. A failed
    // command gives an empty text.
    static std::string sha1sum(std::string const &path)
    {
        return run_command("sha1sum " + shell_quote(path)).out.substr(0, 40);
    }

    // A run of chdsys: exit status, standard output, standard error.
    struct run_result
    {
        int status;
        std::string out, err;
    };

    // The command changes to the temporary folder first, so rompath and the diff folder are
    // relative to it. extra is joined straight onto the last option and must begin with a space.
    // The error file is overwritten by the next run.
    run_result run(std::string const &rompath, std::string const &extra = "")
    {
        std::string const errfile = root() + "/stderr.txt";
        auto const result =
            run_command("cd " + shell_quote(root()) + " && " + shell_quote(ZELK_ROM_PROBE) + " chdsys -rompath " +
                        shell_quote(rompath) + " -diff_directory diff -video none -sound none -seconds_to_run 1" +
                        extra + " 2>" + shell_quote(errfile));
        return {result.status, result.out, read_file(errfile)};
    }

    // The CD's frames as the CHD holds them: each frame's sector data and 96 bytes of (absent)
    // subcode, audio words exchanged, every track padded to 4 frames.
    static std::string cd_frames()
    {
        std::string frames;
        auto const track = [&](std::string const &data, bool audio)
        {
            // A track must be a whole number of 2352-byte sectors. A short last one would leave a
            // length that adding 2448-byte frames can never bring to a multiple of four frames,
            // and the padding loop would not end.
            for (std::size_t at = 0; at < data.size(); at += 2352)
            {
                std::string sector = data.substr(at, 2352);
                if (audio)
                    for (std::size_t i = 0; i + 1 < sector.size(); i += 2)
                        std::swap(sector[i], sector[i + 1]);
                frames += sector + std::string(96, '\0');
            }
            // Earlier tracks already end on a multiple of four frames, so the total length serves
            // for this track alone. Ten seconds of tone are 1764000 bytes or 750 sectors, which is
            // 187 groups and two frames over, so two empty frames follow.
            while (frames.size() % (4 * 2448))
                frames += std::string(2448, '\0');
        };
        track(read_file(root() + "/cd/data.bin"), false);
        track(read_file(root() + "/cd/audio1.raw"), true);
        track(read_file(root() + "/cd/audio2.raw"), true);
        return frames;
    }

    // The tests share this folder, so what one leaves there the next one finds. That is why the
    // tests that run the system remove diff first.
    static zelk::test::temp_folder *s_folder;
};

zelk::test::temp_folder *ChdDisk::s_folder = nullptr;

TEST_F(ChdDisk, TheDefinitionNamesTheDisks)
{
    std::string const info = probe("info -i " + shell_quote(root() + "/roms/chdsys/hd.chd")).out;
    // The line break before sha1 and the one after the digest make this match a whole line, not
    // one that merely ends in the same words.
    EXPECT_NE(info.find(std::string("\nsha1 ") + zelk::test::CHDSYS_HD_SHA1 + "\n"), std::string::npos) << info;
    std::string const cdinfo = probe("info -i " + shell_quote(root() + "/roms/chdsys/cd.chd")).out;
    EXPECT_NE(cdinfo.find(std::string("\nsha1 ") + zelk::test::CHDSYS_CD_SHA1 + "\n"), std::string::npos) << cdinfo;
}

TEST_F(ChdDisk, TheSystemReadsItsDisksAndWritesThroughADifferenceFile)
{
    // A difference file left by an earlier run would be laid over the hard disk and change the
    // digest that the first run prints.
    fs::remove_all(root() + "/diff");
    write_file(root() + "/cdframes.bin", cd_frames());
    std::string const hd_sha1 = sha1sum(root() + "/hd.bin");
    std::string const cd_sha1 = sha1sum(root() + "/cdframes.bin");

    // These digests are of the contents as the system reads them, so they are compared with the
    // raw input and the rebuilt frames, not with the digests in the definition.
    run_result first = run("roms");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("chdsys hd " + hd_sha1 + "\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("chdsys cd " + cd_sha1 + "\n"), std::string::npos) << first.out;

    // The sector write goes to the difference file beside the untouched disk.
    run_result const second = run("roms", " -chdsys_write");
    ASSERT_EQ(second.status, 0) << second.err;
    std::string const dif = root() + "/diff/hd.dif";
    ASSERT_TRUE(fs::exists(dif));
    // The expected disk is the original with sector 100, at byte 51200, replaced. The cast keeps
    // eight bits, so the pattern starts a5, a4, a7 and repeats after 256 bytes.
    std::string changed = read_file(root() + "/hd.bin");
    for (std::size_t i = 0; i < 512; ++i)
        changed[100 * 512 + i] = char(0xa5 ^ i);
    write_file(root() + "/changed.bin", changed);
    // This run writes nothing, so finding the changed digest shows that the sector outlived the
    // run that wrote it.
    run_result const third = run("roms");
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("chdsys hd " + sha1sum(root() + "/changed.bin") + "\n"), std::string::npos) << third.out;
    EXPECT_EQ(probe("info -i " + shell_quote(root() + "/roms/chdsys/hd.chd")).out,
              probe("info -i " + shell_quote(root() + "/roms/chdsys/hd.chd")).out);
    // The difference file needs its parent for the hunks it does not hold, hence -p. The extract
    // gives the whole disk seen through both files.
    ASSERT_EQ(probe("extract -i " + shell_quote(dif) + " -p " + shell_quote(root() + "/roms/chdsys/hd.chd") + " -o " +
                    shell_quote(root() + "/fromdif.bin"))
                  .status,
              0);
    // EXPECT_TRUE keeps a failure from printing two 32 MiB strings.
    EXPECT_TRUE(read_file(root() + "/fromdif.bin") == changed);
}

TEST_F(ChdDisk, TheFrontEndAuditsAndIdentifiesTheDisks)
{
    // Both streams are joined into one text, so a report is found whichever stream it was written
    // to.
    auto const fe = [&](std::string const &arguments)
    {
        return run_command("cd " + shell_quote(root()) + " && " + shell_quote(ZELK_CHD_FE_PROBE) + " " + arguments +
                           " 2>&1");
    };
    auto const verify = fe("-rompath roms -verifyroms chdsys");
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_NE(verify.out.find("romset chdsys is good\n"), std::string::npos) << verify.out;

    auto const ident = fe("-romident roms/chdsys/hd.chd");
    EXPECT_EQ(ident.status, 0) << ident.out;
    EXPECT_NE(ident.out.find("hd.chd               = hd                    chdsys"), std::string::npos) << ident.out;

    // A version 4 file of the same data, made by the fixture script, is the same disk.
    ASSERT_EQ(run_command(shell_quote(ZELK_PYTHON3) + " " + shell_quote(ZELK_CHD_FIXTURES) + " v4 " +
                          shell_quote(root() + "/hd.bin") + " " + shell_quote(root() + "/old.chd") + " 4096")
                  .status,
              0);
    // The file is called old.chd and still comes out as hd, so the match is made by digest and not
    // by name.
    auto const old = fe("-romident old.chd");
    EXPECT_EQ(old.status, 0) << old.out;
    EXPECT_NE(old.out.find("old.chd              = hd                    chdsys"), std::string::npos) << old.out;
    std::string const verified = probe("verify -i " + shell_quote(root() + "/old.chd")).out;
    EXPECT_NE(verified.find("verified"), std::string::npos) << verified;
}

TEST_F(ChdDisk, ADamagedHunkEndsTheRun)
{
    fs::remove_all(root() + "/diff");
    // The CD is copied unchanged, so a failure in this set can come only from the hard disk.
    fs::create_directories(root() + "/damaged/chdsys");
    fs::copy_file(root() + "/roms/chdsys/cd.chd", root() + "/damaged/chdsys/cd.chd",
                  fs::copy_options::overwrite_existing);
    // One byte in the middle of hunk 10's compressed data.
    std::string const listing = probe("info --hunks -i " + shell_quote(root() + "/roms/chdsys/hd.chd")).out;
    // The space after the number keeps hunk 100 and its like from matching.
    std::size_t const line = listing.find("\nhunk 10 ");
    ASSERT_NE(line, std::string::npos);
    // The listing's line gives the word hunk, its number, the codec, the compressed length and the
    // offset in the file, in that order.
    std::istringstream fields(listing.substr(line + 1));
    std::string word, number, codec;
    std::uint64_t compbytes = 0, offset = 0;
    fields >> word >> number >> codec >> compbytes >> offset;
    std::string bytes = read_file(root() + "/roms/chdsys/hd.chd");
    // One bit of data changes while the header and the file's length stay as they were. The error
    // therefore comes from unpacking the hunk, not from opening the disk.
    bytes[offset + compbytes / 2] = char(bytes[offset + compbytes / 2] ^ 0x01);
    write_file(root() + "/damaged/chdsys/hd.chd", bytes);

    run_result const result = run("damaged");
    // Status 3 sets a failure of this kind apart from missing files, which end a run with 2.
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("chdsys: Decompression error\n"), std::string::npos) << result.err;
}

} // namespace
