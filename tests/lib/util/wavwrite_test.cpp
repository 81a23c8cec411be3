// The WAV writer: header and patched sizes, the converting forms, errors, and what sox and
// CPython's wave module make of the files.
#include "lib/util/wavwrite.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Gives the same result on hosts of either byte order: the highest byte goes in first and is
// shifted up. The cast to uint8_t stops a char of 0x80 or more from spreading its sign over the
// other bits.
std::uint32_t u32_at(std::string const &bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[offset + i]);
    return value;
}

std::uint16_t u16_at(std::string const &bytes, std::size_t offset)
{
    return std::uint16_t(std::uint8_t(bytes[offset]) | (std::uint8_t(bytes[offset + 1]) << 8));
}

// Needs at least the 44 header bytes, since the unsigned subtraction wraps for a shorter file.
// memcpy keeps the byte order, so the values are right on a little-endian host.
std::vector<std::int16_t> data_of(std::string const &bytes)
{
    std::vector<std::int16_t> values((bytes.size() - 44) / 2);
    std::memcpy(values.data(), bytes.data() + 44, values.size() * 2);
    return values;
}

class WavWrite : public TempDirTest
{
};

TEST_F(WavWrite, OpenThenCloseGivesAPatchedEmptyFile)
{
    std::string const name = tmp("empty.wav");
    util::wav_file_ptr wav = util::wav_open(name, 48000, 2);
    ASSERT_TRUE(wav);
    // Before the close the sizes are zero.
    std::string const early = read_file(name);
    // The handle is still open, so these bytes show that the open itself puts the header on disk.
    ASSERT_EQ(early.size(), 44U);
    EXPECT_EQ(u32_at(early, 4), 0U);
    // release() gives up ownership, so the smart pointer does not close the same handle again.
    EXPECT_EQ(util::wav_close(wav.release()), std::error_condition());

    std::string const bytes = read_file(name);
    ASSERT_EQ(bytes.size(), 44U);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of its own id and size: 44 - 8 = 36.
    EXPECT_EQ(u32_at(bytes, 4), 36U);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16U);
    EXPECT_EQ(u16_at(bytes, 20), 1U);
    EXPECT_EQ(u16_at(bytes, 22), 2U);
    EXPECT_EQ(u32_at(bytes, 24), 48000U);
    // 48000 frames of 2 channels with 2 bytes each.
    EXPECT_EQ(u32_at(bytes, 28), 192000U);
    EXPECT_EQ(u16_at(bytes, 32), 4U);
    EXPECT_EQ(u16_at(bytes, 34), 16U);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), 0U);

    EXPECT_EQ(util::wav_close(nullptr), std::error_condition());
}

TEST_F(WavWrite, AddFormsConvertInterleaveAndSkipEmptyBlocks)
{
    std::string const name = tmp("forms.wav");
    write_file(name, std::string(5000, 'x')); // truncated by the open
    {
        // The inner scope closes the handle and so patches the sizes before the file is read back.
        util::wav_file_ptr wav = util::wav_open(name, 22050, 2);
        ASSERT_TRUE(wav);
        std::int16_t const raw[] = {1, -2};
        EXPECT_FALSE(util::wav_add_data_16(*wav, raw, 2));
        // Samples are shifted right, then clipped: at shift 0, 70000 becomes 32767; at shift 8,
        // 0x7fff00 becomes 32767 and -256 becomes -1.
        std::int32_t const wide[] = {70000, -70000, 0x7fff00, -256};
        EXPECT_FALSE(util::wav_add_data_32(*wav, wide, 2, 0));
        EXPECT_FALSE(util::wav_add_data_32(*wav, wide + 2, 2, 8));
        EXPECT_FALSE(util::wav_add_data_32(*wav, wide + 2, 2, 40)); // shift 40 is shift 8
        std::int16_t const left[] = {10, 11, 12}, right[] = {20, 21, 22};
        // The count is per channel here, so 3 writes six values; the interleaved forms count
        // single samples.
        EXPECT_FALSE(util::wav_add_data_16lr(*wav, left, right, 3));
        std::int32_t const wl[] = {1 << 20}, wr[] = {-(1 << 20)};
        // 1 << 20 shifted by 4 is 65536, which clips to 32767.
        EXPECT_FALSE(util::wav_add_data_32lr(*wav, wl, wr, 1, 4));
        // Empty blocks: nothing written.
        EXPECT_FALSE(util::wav_add_data_32(*wav, wide, 0, 0));
        EXPECT_FALSE(util::wav_add_data_16lr(*wav, left, right, 0));
        EXPECT_FALSE(util::wav_add_data_32lr(*wav, wl, wr, 0, 0));
        EXPECT_FALSE(util::wav_add_data_16(*wav, raw, 0));
    }
    std::string const bytes = read_file(name);
    std::vector<std::int16_t> const expected{1,  -2, 32767, -32768, 32767, -1, 32767, -1,
                                             10, 20, 11,    21,     12,    22, 32767, -32768};
    EXPECT_EQ(data_of(bytes), expected);
    // Sixteen samples are 32 bytes, so the file has 76 bytes and the fields hold 68 and 32.
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(u32_at(bytes, 40), bytes.size() - 44);
}

TEST_F(WavWrite, UnopenableFileGivesAnEmptyHandle)
{
    EXPECT_FALSE(util::wav_open(tmp("missing/folder/x.wav"), 48000, 2));
}

TEST(WavWriteErrors, FirstWriteErrorIsKeptAndReturned)
{
    // /dev/full takes the open and refuses every flushed byte.
    util::wav_file_ptr wav = util::wav_open("/dev/full", 48000, 2);
    ASSERT_TRUE(wav);
    std::int16_t const data[4] = {};
    // The error has to come from this call, although 8 bytes would fit in a stream buffer until
    // the close.
    std::error_condition const first = util::wav_add_data_16(*wav, data, 4);
    EXPECT_EQ(first, std::errc::no_space_on_device);
    EXPECT_EQ(util::wav_add_data_16(*wav, data, 4), first);
    EXPECT_EQ(util::wav_add_data_32(*wav, reinterpret_cast<std::int32_t const *>(data), 2, 0), first);
}

TEST(WavWriteErrors, RiffLimitAtItsBoundary)
{
    // The 32-bit RIFF size also counts 36 header bytes, which leaves 4294967259 for the samples.
    constexpr std::uint64_t limit = 0xffffffffULL - 36;
    struct
    {
        std::uint64_t so_far, block;
        bool fits;
    } const cases[] = {
        {0, limit, true}, {0, limit + 1, false}, {limit - 3840, 3840, true}, {limit - 3839, 3840, false},
        {limit, 0, true}, {limit + 4, 0, false},
    };
    // With limit + 4 already written even an empty block is refused; subtracting the bytes so far
    // from the limit would wrap there.
    for (auto const &c : cases)
        EXPECT_EQ(util::wav_block_fits(c.so_far, c.block), c.fits) << c.so_far << " + " << c.block;
}

TEST_F(WavWrite, SoxAndPythonReadTheFile)
{
    if (!require_tool("soxi") || !require_tool("sox"))
        return;
    std::string const name = tmp("tone.wav");
    std::vector<std::int16_t> frames;
    {
        util::wav_file_ptr wav = util::wav_open(name, 48000, 2);
        ASSERT_TRUE(wav);
        // 0.5 s of a 1 kHz square at a quarter of full scale on the left, silence on the right.
        for (int i = 0; i < 24000; ++i)
        {
            frames.push_back((i / 24) % 2 ? 8192 : -8192);
            frames.push_back(0);
        }
        // 48000 samples make 25 whole blocks of 1920, so the last one ends exactly at the end of
        // the vector.
        for (std::size_t at = 0; at < frames.size(); at += 1920)
            ASSERT_FALSE(util::wav_add_data_16(*wav, frames.data() + at, 1920));
    }
    std::string info;
    for (char const *option : {"-r", "-c", "-b", "-s"})
        info += run_command(std::string("soxi ") + option + " " + shell_quote(name)).out;
    // -s counts frames, hence 24000 and not 48000.
    EXPECT_EQ(info, "48000\n2\n16\n24000\n");

    // sox writes the stats to stderr. remix 1 keeps the left channel: 20 * log10(8192 / 32768) is
    // -12.04 dB, and a square wave has an RMS equal to its peak.
    command_result const stats = run_command("sox " + shell_quote(name) + " -n remix 1 stats 2>&1");
    EXPECT_NE(stats.out.find("Pk lev dB     -12.04"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("RMS lev dB    -12.04"), std::string::npos) << stats.out;

    command_result const py =
        run_command(std::string(ZELK_PYTHON3) +
                    " -c 'import wave,sys; w=wave.open(sys.argv[1]); "
                    "print(w.getnframes(), w.getframerate(), w.getnchannels(), w.getsampwidth())' " +
                    shell_quote(name));
    EXPECT_EQ(py.out, "24000 48000 2 2\n");
}

} // namespace
