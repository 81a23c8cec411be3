// The FLAC wrappers: bare frames written and read back, byte order, memory and stream sinks,
// per-channel output, and what ends a decode. The `flac` command judges a whole stream.
#include "lib/util/flac.h"

#include "lib/util/corefile.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{

// Interleaved stereo, left sample first. The channels differ in shape, height and period, so
// swapped or mixed channels can't compare equal: frame 0 is 0 on the left and 7000 on the right.
// The peaks stay well within 16 bits.
std::vector<std::int16_t> stereo_wave(std::uint32_t frames)
{
    std::vector<std::int16_t> samples(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        samples[2 * i] = std::int16_t(9000.0 * std::sin(i / 17.0));
        samples[2 * i + 1] = std::int16_t(7000.0 * std::cos(i / 29.0));
    }
    return samples;
}

// Bare frames of the samples: no marker, no metadata.
std::vector<std::uint8_t> bare_frames(std::vector<std::int16_t> const &samples, std::uint8_t channels, bool swap,
                                      std::uint32_t block)
{
    // The channel count, block size and stripping are set before reset() starts the stream;
    // encoding follows, and finish() comes last because it gives the final length.
    flac_encoder encoder;
    encoder.set_num_channels(channels);
    encoder.set_block_size(block);
    encoder.set_strip_metadata(true);
    // Two bytes for each sample, the uncompressed size, plus 4096 spare: 4000 stereo frames are
    // 8000 samples and get 20096 bytes. The resize below cuts this to what was written.
    std::vector<std::uint8_t> out(samples.size() * 2 + 4096);
    EXPECT_TRUE(encoder.reset(out.data(), std::uint32_t(out.size())));
    // The encoder counts samples per channel, so 8000 interleaved values in two channels are
    // passed as 4000.
    EXPECT_TRUE(encoder.encode_interleaved(samples.data(), std::uint32_t(samples.size() / channels), swap));
    out.resize(encoder.finish());
    return out;
}

TEST(FlacEncoder, StrippedFramesDecodeBehindABuiltHeader)
{
    std::vector<std::int16_t> const samples = stereo_wave(4000);
    std::vector<std::uint8_t> const frames = bare_frames(samples, 2, false, 1000);
    ASSERT_GT(frames.size(), 2u);
    EXPECT_EQ(frames[0], 0xff); // a frame sync code, not "fLaC"
    // The mask drops the lowest bit, which in a FLAC frame header tells fixed from variable block
    // size, so both 0xf8 and 0xf9 pass.
    EXPECT_EQ(frames[1] & 0xfe, 0xf8);

    flac_decoder decoder;
    // Bare frames come without a stream header, so rate, channel count and block size are given
    // here and have to agree with the encoder's settings.
    ASSERT_TRUE(decoder.reset(44100, 2, 1000, frames.data(), std::uint32_t(frames.size())));
    EXPECT_EQ(decoder.sample_rate(), 44100u);
    EXPECT_EQ(decoder.channels(), 2);
    std::vector<std::int16_t> back(samples.size());
    ASSERT_TRUE(decoder.decode_interleaved(back.data(), 4000));
    EXPECT_EQ(back, samples);
    // The bytes of the frames consumed, without the built header.
    EXPECT_EQ(decoder.finish(), frames.size());

    // Asking for more than the frames hold ends the decode with false.
    ASSERT_TRUE(decoder.reset(44100, 2, 1000, frames.data(), std::uint32_t(frames.size())));
    // Sized for the whole request of 5000 stereo frames, although the stream holds only 4000, so
    // the decoder has room whatever it writes before it stops.
    std::vector<std::int16_t> more(2 * 5000);
    EXPECT_FALSE(decoder.decode_interleaved(more.data(), 5000));
}

TEST(FlacEncoder, SwappedSamplesMakeAnotherStreamThatDecodesBackWithTheSameSwap)
{
    std::vector<std::int16_t> const samples = stereo_wave(2000);
    std::vector<std::uint8_t> const plain = bare_frames(samples, 2, false, 500);
    std::vector<std::uint8_t> const swapped = bare_frames(samples, 2, true, 500);
    // Without this check the round trip below would also pass if both sides ignored the swap flag.
    // With it, a sample 0x1234 is encoded as 0x3412 and turned back on decoding.
    EXPECT_NE(plain, swapped);
    flac_decoder decoder;
    ASSERT_TRUE(decoder.reset(44100, 2, 500, swapped.data(), std::uint32_t(swapped.size())));
    std::vector<std::int16_t> back(samples.size());
    ASSERT_TRUE(decoder.decode_interleaved(back.data(), 2000, true));
    EXPECT_EQ(back, samples);
}

TEST(FlacEncoder, ZeroSamplesAndAnOutputTooSmall)
{
    flac_encoder encoder;
    std::vector<std::uint8_t> small(64);
    ASSERT_TRUE(encoder.reset(small.data(), 64));
    // A null pointer is accepted when the count is zero, and the same stream can still be encoded
    // into afterwards.
    EXPECT_TRUE(encoder.encode_interleaved(nullptr, 0));
    std::vector<std::int16_t> const samples = stereo_wave(4096);
    // Running past the 64 bytes still returns true, so success here doesn't mean that the data
    // fitted; only the length from finish() tells.
    EXPECT_TRUE(encoder.encode_interleaved(samples.data(), 4096));
    // The full length, beyond the buffer: the caller sees the overflow.
    EXPECT_GT(encoder.finish(), 64u);
}

TEST(FlacEncoder, AStreamSinkGetsAWholeFileTheFlacCommandAccepts)
{
    ZELK_REQUIRE_TOOL("flac");
    zelk::test::temp_folder folder;
    std::vector<std::int16_t> const samples = stereo_wave(44100);
    std::string const path = folder / "tone.flac";
    std::uint32_t written = 0;
    {
        // The file is declared before the encoder that refers to it, so it outlives the encoder.
        // The block ends before the size is read and the command runs, so both see a closed file.
        util::core_file::ptr file;
        // open() returns an error condition, so false means success.
        ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        flac_encoder encoder(*file);
        ASSERT_TRUE(encoder.encode_interleaved(samples.data(), 44100));
        written = encoder.finish();
    }
    // The count from finish() covers the metadata as well as the frames, since it equals the size
    // of the whole file.
    EXPECT_EQ(written, std::filesystem::file_size(path));
    std::string const raw = folder / "tone.raw";
    // Raw signed little-endian output has the same layout as the sample array on a little-endian
    // host, which is what allows the plain memcmp below.
    auto const result = zelk::test::run_command("flac -s -d --force-raw-format --endian=little --sign=signed -o " +
                                                zelk::test::shell_quote(raw) + " " + zelk::test::shell_quote(path));
    ASSERT_EQ(result.status, 0);
    std::string const decoded = zelk::test::read_file(raw);
    // 44100 stereo frames are 88200 samples, or 176400 bytes. Checking this first keeps memcmp
    // from reading past the shorter side.
    ASSERT_EQ(decoded.size(), samples.size() * 2);
    EXPECT_EQ(std::memcmp(decoded.data(), samples.data(), decoded.size()), 0);

    // And the stream decoder reads it back; without a seek the encoder cannot go back to write
    // the sample count, so the file says it is unknown.
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file));
    flac_decoder decoder(*file);
    EXPECT_EQ(decoder.channels(), 2);
    EXPECT_EQ(decoder.total_samples(), 0u);
    std::vector<std::int16_t> back(samples.size());
    ASSERT_TRUE(decoder.decode_interleaved(back.data(), 44100));
    EXPECT_EQ(back, samples);
}

TEST(FlacDecoder, TwoBuffersReadWithoutAGap)
{
    std::vector<std::int16_t> const samples = stereo_wave(3000);
    flac_encoder encoder;
    std::vector<std::uint8_t> file(samples.size() * 2 + 4096);
    ASSERT_TRUE(encoder.reset(file.data(), std::uint32_t(file.size())));
    ASSERT_TRUE(encoder.encode_interleaved(samples.data(), 3000));
    file.resize(encoder.finish());
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "fLaC");

    // A third of the way in is no chosen boundary, so the decoder has to carry on from the first
    // buffer into the second wherever the cut falls.
    std::size_t const split = file.size() / 3;
    flac_decoder decoder(file.data(), std::uint32_t(split), file.data() + split, std::uint32_t(file.size() - split));
    // No format was passed in, so the channel count has to come from the stream's own header.
    EXPECT_EQ(decoder.channels(), 2);
    std::vector<std::int16_t> back(samples.size());
    ASSERT_TRUE(decoder.decode_interleaved(back.data(), 3000));
    EXPECT_EQ(back, samples);
}

TEST(FlacDecoder, OneArrayPerChannelAndFramesOfAnotherChannelCount)
{
    std::vector<std::int16_t> const samples = stereo_wave(1000);
    std::vector<std::uint8_t> const frames = bare_frames(samples, 2, false, 250);
    flac_decoder decoder;

    // Per channel, channel 1 not wanted: channel 0's array gets exactly its samples.
    ASSERT_TRUE(decoder.reset(44100, 2, 250, frames.data(), std::uint32_t(frames.size())));
    // One element more than requested, holding a value far above the wave's peak of 9000, so a
    // write past the end would show.
    std::vector<std::int16_t> left(1000 + 1, 0x5a5a);
    std::int16_t *outputs[2] = {left.data(), nullptr};
    ASSERT_TRUE(decoder.decode(outputs, 1000));
    for (std::uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(left[i], samples[2 * i]) << i;
    EXPECT_EQ(left[1000], 0x5a5a);

    // Mono frames behind a header that says stereo: the decode ends, nothing is written.
    std::vector<std::int16_t> mono(1000);
    // The left channel alone, taken from the even positions of the interleaved samples.
    for (std::uint32_t i = 0; i < 1000; ++i)
        mono[i] = samples[2 * i];
    std::vector<std::uint8_t> const monoframes = bare_frames(mono, 1, false, 250);
    ASSERT_TRUE(decoder.reset(44100, 2, 250, monoframes.data(), std::uint32_t(monoframes.size())));
    std::vector<std::int16_t> out(2000, 0x1111);
    EXPECT_FALSE(decoder.decode_interleaved(out.data(), 1000));
    // The buffer was filled with a marker beforehand, so even a partly written block would be
    // noticed.
    EXPECT_EQ(out, std::vector<std::int16_t>(2000, 0x1111));

    // A mono stream with one array behaves as interleaved.
    ASSERT_TRUE(decoder.reset(44100, 1, 250, monoframes.data(), std::uint32_t(monoframes.size())));
    std::vector<std::int16_t> single(1000);
    std::int16_t *one[1] = {single.data()};
    ASSERT_TRUE(decoder.decode(one, 1000));
    EXPECT_EQ(single, mono);
}

TEST(FlacDecoder, ATruncatedFileEndsWithFalse)
{
    std::vector<std::int16_t> const samples = stereo_wave(8000);
    flac_encoder encoder;
    std::vector<std::uint8_t> file(samples.size() * 2 + 4096);
    ASSERT_TRUE(encoder.reset(file.data(), std::uint32_t(file.size())));
    ASSERT_TRUE(encoder.encode_interleaved(samples.data(), 8000));
    // finish() has completed the stream; keeping half its bytes leaves a valid beginning that
    // stops before all 8000 frames are there.
    file.resize(encoder.finish() / 2);
    flac_decoder decoder(file.data(), std::uint32_t(file.size()));
    std::vector<std::int16_t> back(samples.size());
    // Asking for the full count has to fail even though the early frames are intact. Nothing is
    // checked about what the buffer then holds.
    EXPECT_FALSE(decoder.decode_interleaved(back.data(), 8000));
}

} // namespace
