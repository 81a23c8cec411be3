// A real FAT floppy, made by mtools, laid out as PC MFM tracks and read back through the
// phase-locked loop; mtools and dosfstools judge the disk that comes back.
#include "formats/flopimg.h"

#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

std::vector<u8> bytes_of(std::string const &text)
{
    return std::vector<u8>(text.begin(), text.end());
}

// Every transition moved by up to 8 % of a cell and the speed drifting by 2 % over the
// revolution: a position p becomes p (1 + 0.02 p / R) / 1.01 plus the jitter.
void shake(std::vector<u32> &cells, int cell_size, std::mt19937 &random)
{
    std::uniform_real_distribution<double> jitter(-0.08, 0.08);
    double const rev = floppy_image::REVOLUTION;
    for (u32 &cell : cells)
    {
        double const p = double(cell);
        // The curve starts 1 % slow and ends fast: p = R lands at 1.0099 R, so transitions from
        // about 0.99 R on run past the end. The jitter is in position units, at most 160 for a
        // cell of 2000, too little to swap transitions two cells apart.
        double const moved = p * (1.0 + 0.02 * p / rev) / 1.01 + jitter(random) * cell_size;
        // The lower clamp matters as well: jitter can push a transition near 0 below it, and
        // converting a negative double to u32 is undefined.
        cell = u32(std::clamp(moved, 0.0, rev - 1));
    }
}

class FloppyFatDisk : public TempDirTest
{
protected:
    // mformat and a 100 KiB random file copied in; the disk's bytes.
    std::string make_disk(char const *size_kib)
    {
        std::string const img = tmp("a.img");
        // A fixed seed gives the same file on each run, so a failure can be repeated.
        std::mt19937 random(1440);
        std::string data(100 * 1024, '\0');
        for (char &c : data)
            c = char(random());
        write_file(tmp("random.bin"), data);
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        // mformat has to come first: -C creates the image that mcopy then fills.
        EXPECT_EQ(
            0, run_command("mformat -C -f " + std::string(size_kib) + " -i " + shell_quote(img) + " :: 2>&1").status);
        EXPECT_EQ(
            0, run_command("mcopy -i " + shell_quote(img) + " " + shell_quote(tmp("random.bin")) + " ::RANDOM.BIN 2>&1")
                   .status);
        return read_file(img);
    }

    // The sectors read back from every track, in file order.
    static std::string read_back(floppy_image &image, int sectors, int cell_size)
    {
        // The size is 1,474,560 bytes for 18 sectors and 737,280 for 9. Tracks go in cylinder
        // order with head 0 before head 1, so with 18 sectors track 1 head 0 starts at 2 * 18 *
        // 512 = 18,432.
        std::string out(std::size_t(80) * 2 * sectors * 512, '\0');
        for (int track = 0; track < 80; ++track)
            for (int head = 0; head < 2; ++head)
                fmt::get_track_data_mfm_pc(track, head, &image, cell_size, 512, sectors,
                                           reinterpret_cast<u8 *>(out.data()) +
                                               (std::size_t(track) * 2 + head) * sectors * 512);
        return out;
    }

    // Needs make_disk to have run in the same test, since a.img and random.bin are read from its
    // temporary directory. The checks don't stop at the first failure, so a differing byte is
    // still followed by what the tools say of the damage.
    void judge(std::string const &disk)
    {
        std::string const back = tmp("b.img");
        write_file(back, disk);
        EXPECT_EQ(0, run_command("cmp " + shell_quote(tmp("a.img")) + " " + shell_quote(back)).status);
        command_result const dir = run_command("mdir -i " + shell_quote(back) + " :: 2>&1");
        EXPECT_EQ(0, dir.status);
        EXPECT_NE(std::string::npos, dir.out.find("RANDOM   BIN")) << dir.out;
        // With -n mcopy overwrites without asking, so the test can't stall on a prompt.
        EXPECT_EQ(0, run_command("mcopy -n -i " + shell_quote(back) + " ::RANDOM.BIN " + shell_quote(tmp("out.bin")) +
                                 " 2>&1")
                         .status);
        EXPECT_EQ(read_file(tmp("random.bin")), read_file(tmp("out.bin")));
        // With -n fsck.fat only checks and leaves the image unchanged; a nonzero status means it
        // found errors.
        command_result const fsck = run_command("fsck.fat -n " + shell_quote(back) + " 2>&1");
        EXPECT_EQ(0, fsck.status) << fsck.out;
    }
};

TEST_F(FloppyFatDisk, HighDensityRoundTrip)
{
    ZELK_REQUIRE_TOOL("mformat");
    ZELK_REQUIRE_TOOL("mcopy");
    ZELK_REQUIRE_TOOL("mdir");
    ZELK_REQUIRE_TOOL("fsck.fat");
    std::string const disk = make_disk("1440");
    ASSERT_EQ(1474560u, disk.size());
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(tfb_format::build_image(bytes_of(disk), image));
    EXPECT_EQ(floppy_image::DSHD, image.get_variant());
    judge(read_back(image, 18, 1000));
}

TEST_F(FloppyFatDisk, DoubleDensityWithJitterAndDrift)
{
    ZELK_REQUIRE_TOOL("mformat");
    ZELK_REQUIRE_TOOL("mcopy");
    ZELK_REQUIRE_TOOL("mdir");
    ZELK_REQUIRE_TOOL("fsck.fat");
    std::string const disk = make_disk("720");
    ASSERT_EQ(737280u, disk.size());
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    ASSERT_TRUE(tfb_format::build_image(bytes_of(disk), image));
    // One generator serves all the tracks, so each gets its own jitter while the run stays
    // repeatable.
    std::mt19937 random(720);
    for (int track = 0; track < 80; ++track)
        for (int head = 0; head < 2; ++head)
            shake(image.get_buffer(track, head), 2000, random);
    // The reader is given the nominal cell of 2000, not the drift, so it must follow the speed by
    // itself.
    judge(read_back(image, 9, 2000));
}

} // namespace
