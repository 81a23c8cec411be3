// A/V Huffman frames: assembling "chav" frames, coding them and decoding them back into the raw
// form or into configured buffers, and the "avhu" CHD codec around them.
#include "lib/util/avhuff.h"

#include "lib/util/chdcodec.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using bytes = std::vector<std::uint8_t>;

// A frame of moving gradients, two channels of tones, optional metadata.
struct av_frame
{
    // Fills the picture and the tones by formula, so that every run codes the same data.
    av_frame(int width, int height, std::uint32_t samples, int channels = 2) : video(width, height)
    {
        // The high byte is a slow gradient and the low byte differs between odd and even columns.
        // For x = 4 and y = 2 the high byte is 1 + 2 = 3 and the low byte 0x70 + 4, giving 0x0374.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *video.pix(y, x) = std::uint16_t(((x / 3 + y) & 0xff) << 8 | ((x & 1) ? 0x80 + y % 7 : 0x70 + x % 5));
        for (int c = 0; c < channels; ++c)
        {
            audio.emplace_back(samples);
            // The channels differ in pitch, about 63 samples a cycle for the first and 107 for the
            // second, so swapped channels would not compare equal.
            for (std::uint32_t s = 0; s < samples; ++s)
                audio.back()[s] = std::int16_t(6000.0 * std::sin(s / (10.0 + 7 * c)));
        }
        // These are raw addresses into audio, so the channels must not be resized afterwards.
        for (auto &channel : audio)
            pointers.push_back(channel.data());
    }

    bytes assemble(bytes const &metadata = {}) const
    {
        bytes raw;
        // The sample count is taken from the first channel, which stands for all as the
        // constructor gives them one length. Without channels it is 0, and audio[0] must not be
        // touched.
        EXPECT_EQ(avhuff_encoder::assemble_data(raw, video, std::uint8_t(audio.size()),
                                                std::uint32_t(audio.empty() ? 0 : audio[0].size()), pointers.data(),
                                                metadata.data(), std::uint32_t(metadata.size())),
                  avhuff_error::none);
        return raw;
    }

    bitmap_yuy16 video;
    std::vector<std::vector<std::int16_t>> audio;
    std::vector<std::int16_t const *> pointers;
};

// The output buffer is as large as the raw frame and is then cut to the length the encoder
// reports, so this suits only frames that do not grow when coded.
bytes encode(avhuff_encoder &encoder, bytes const &raw, avhuff_error expected = avhuff_error::none)
{
    bytes packed(raw.size());
    std::uint32_t complength = 0;
    EXPECT_EQ(encoder.encode_data(raw.data(), packed.data(), complength), expected);
    packed.resize(complength);
    return packed;
}

TEST(AvHuff, FramesRoundTripThroughTheRawForm)
{
    avhuff_encoder encoder;
    avhuff_decoder decoder;
    struct
    {
        char const *name;
        int width, height;
        std::uint32_t samples;
        bytes metadata;
    } const cases[] = {
        {"720 x 480 with two channels", 720, 480, 1602, {}},
        {"with metadata", 720, 480, 1602, bytes{'v', 'b', 'i', 0, 1, 2, 3}},
        {"header and audio only", 0, 0, 800, {}},
    };
    for (auto const &c : cases)
    {
        av_frame const frame(c.width, c.height, c.samples);
        bytes const raw = frame.assemble(c.metadata);
        EXPECT_EQ(avhuff_encoder::raw_data_size(raw.data()), raw.size());
        bytes const packed = encode(encoder, raw);
        EXPECT_LT(packed.size(), raw.size()) << c.name;
        // The decoder is told of the 16 spare bytes as well, so it has to find the end of the
        // frame from the frame itself.
        bytes back(raw.size() + 16, 0x77);
        ASSERT_EQ(
            decoder.decode_data(packed.data(), std::uint32_t(packed.size()), back.data(), std::uint32_t(back.size())),
            avhuff_error::none)
            << c.name;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), back.begin())) << c.name;
        EXPECT_EQ(back[raw.size()], 0x77) << c.name; // nothing past the frame
    }
}

TEST(AvHuff, FlatFramesCostLittleMoreThanTheirTrees)
{
    bitmap_yuy16 flat(64, 32);
    // With every pixel the same, each plane has nothing but zero differences after its first
    // value. The 64 x 32 pixels take 4,096 raw bytes.
    flat.fill(0x8040);
    bytes raw;
    ASSERT_EQ(avhuff_encoder::assemble_data(raw, flat, 0, 0, nullptr), avhuff_error::none);
    avhuff_encoder encoder;
    bytes const packed = encode(encoder, raw);
    // Per plane: one delta and a 271 in the first row, a single 271 in every later row.
    EXPECT_LT(packed.size(), 100u);
    avhuff_decoder decoder;
    bytes back(raw.size());
    ASSERT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), back.data(), std::uint32_t(back.size())),
              avhuff_error::none);
    EXPECT_EQ(back, raw);

    // A video stream one byte longer than its codes does not decode.
    bytes longer = packed;
    longer.push_back(0);
    EXPECT_EQ(decoder.decode_data(longer.data(), std::uint32_t(longer.size()), back.data(), std::uint32_t(back.size())),
              avhuff_error::invalid_data);
}

TEST(AvHuff, ConfiguredDestinations)
{
    // One coded frame serves the whole test; what changes between the calls is the configuration
    // that decides where its parts go.
    av_frame const frame(64, 16, 400);
    bytes const metadata{1, 2, 3, 4, 5};
    avhuff_encoder encoder;
    bytes const packed = encode(encoder, frame.assemble(metadata));
    avhuff_decoder decoder;

    // Nothing configured: nothing written, success.
    EXPECT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), nullptr), avhuff_error::none);

    bitmap_yuy16 video(64, 16);
    std::vector<std::int16_t> left(400), right(400);
    bytes meta(16);
    std::uint32_t samples = 0, metalength = 0;
    // The decoder writes through these pointers during decode_data, so the buffers and counters
    // must outlive the calls that use them.
    avhuff_decoder::config config;
    config.video = &video;
    config.maxsamples = 400;
    config.actsamples = &samples;
    config.audio[0] = left.data();
    config.audio[1] = right.data();
    config.maxmetalength = 16;
    config.actmetalength = &metalength;
    config.metadata = meta.data();
    decoder.configure(config);
    // The null output selects the configured destinations instead of the raw form.
    ASSERT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), nullptr), avhuff_error::none);
    EXPECT_EQ(samples, 400u);
    EXPECT_EQ(metalength, 5u);
    EXPECT_EQ(bytes(meta.begin(), meta.begin() + 5), metadata);
    EXPECT_EQ(left, frame.audio[0]);
    EXPECT_EQ(right, frame.audio[1]);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(*video.pix(y, x), *frame.video.pix(y, x)) << x << "," << y;

    // Destinations too small.
    bitmap_yuy16 small(32, 16);
    // Starting from the working configuration leaves the narrow bitmap as the one thing that does
    // not fit.
    avhuff_decoder::config tiny = config;
    tiny.video = &small;
    decoder.configure(tiny);
    EXPECT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), nullptr), avhuff_error::video_too_large);
    // Going back to the full configuration makes the picture fit again, so the 100 samples of room
    // for 400 are what fails.
    tiny = config;
    tiny.maxsamples = 100;
    decoder.configure(tiny);
    EXPECT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), nullptr), avhuff_error::audio_too_large);
    // Picture and sound are now unwanted, so only the metadata is left to fail, with 2 bytes of
    // room for 5. maxsamples is still 100, but it does not matter without a channel to fill.
    tiny.audio[0] = tiny.audio[1] = nullptr;
    tiny.video = nullptr;
    tiny.maxmetalength = 2;
    decoder.configure(tiny);
    EXPECT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), nullptr),
              avhuff_error::metadata_too_large);
}

TEST(AvHuff, OddWidthsAndBadFramesAreRefused)
{
    bitmap_yuy16 odd(33, 4);
    bytes raw;
    EXPECT_EQ(avhuff_encoder::assemble_data(raw, odd, 0, 0, nullptr), avhuff_error::invalid_data);
    // The smallest change to an even width: 34 is accepted, and the 33 written into the headers
    // below is not.
    av_frame const frame(34, 4, 0, 0);
    raw = frame.assemble();
    // The low byte of the width in the raw header, turning 34 into 33.
    raw[9] = 33;
    avhuff_encoder encoder;
    encode(encoder, raw, avhuff_error::invalid_data);
    raw[0] = 'x';
    encode(encoder, raw, avhuff_error::invalid_data);

    // Assembled again because the header bytes above were overwritten.
    raw = frame.assemble();
    bytes packed = encode(encoder, raw);
    avhuff_decoder decoder;
    bytes back(raw.size());
    packed[5] = 33; // the width field
    EXPECT_EQ(decoder.decode_data(packed.data(), std::uint32_t(packed.size()), back.data(), std::uint32_t(back.size())),
              avhuff_error::invalid_data);
    // Channel sizes past the frame.
    bytes const audio = encode(encoder, av_frame(0, 0, 300).assemble());
    bytes cut(audio.begin(), audio.end() - 1);
    EXPECT_EQ(decoder.decode_data(cut.data(), std::uint32_t(cut.size()), back.data(), std::uint32_t(back.size())),
              avhuff_error::invalid_data);
}

//-------------------------------------------------
//  the CHD codec
//-------------------------------------------------

class AvHuffCodec : public zelk::test::TempDirTest
{
protected:
    // Creates the file the codecs take their frame parameters from; null leaves the metadata entry
    // out altogether. The returned reference lasts until the next call, which replaces the file.
    chd_file &file(std::uint32_t hunkbytes, char const *metadata)
    {
        m_chd = std::make_unique<chd_file>();
        constexpr chd_file::chd_codec_type NONE[4] = {};
        EXPECT_FALSE(m_chd->create(tmp("av.chd"), hunkbytes, hunkbytes, hunkbytes, NONE));
        if (metadata)
        {
            EXPECT_FALSE(m_chd->write_metadata(AV_METADATA_TAG, 0, metadata, 0));
        }
        return *m_chd;
    }

    std::unique_ptr<chd_file> m_chd;
};

TEST_F(AvHuffCodec, TheMetadataBoundsTheFrames)
{
    av_frame const frame(64, 16, 1602);
    bytes hunk = frame.assemble();
    // A 12-byte header, 6,408 bytes of sound and 2,048 of pixels make a frame of 8,468 bytes. The
    // extra 100 bring the hunk to 8,568 and are the padding under test.
    std::uint32_t const hunkbytes = 12 + 2 * 2 * 1602 + 64 * 16 * 2 + 100;
    hunk.resize(hunkbytes, 0);
    // 29.97 frames a second at 48 kHz: at most 1,602 samples per channel.
    chd_file &chd = file(hunkbytes, "FPS:29.970030 WIDTH:64 HEIGHT:16 INTERLACED:0 CHANNELS:2 SAMPLERATE:48000");
    auto compressor = chd_codec_list::new_compressor(CHD_CODEC_AVHUFF, chd);
    bytes packed(hunkbytes);
    std::uint32_t const length = compressor->compress(hunk.data(), hunkbytes, packed.data());
    packed.resize(length);
    auto decompressor = chd_codec_list::new_decompressor(CHD_CODEC_AVHUFF, chd);
    // Filled with 0x33 so that the zeros expected after the frame must have been written by the
    // decompressor.
    bytes back(hunkbytes, 0x33);
    decompressor->decompress(packed.data(), length, back.data(), hunkbytes);
    EXPECT_EQ(back, hunk); // zeros after the frame

    // One non-zero byte after the frame.
    hunk.back() = 1;
    // The codec throws a std::error_condition by value, so it is caught here to compare the code
    // itself; EXPECT_THROW would check no more than the type.
    try
    {
        compressor->compress(hunk.data(), hunkbytes, packed.data());
        ADD_FAILURE() << "padding accepted";
    }
    catch (std::error_condition const &err)
    {
        EXPECT_EQ(err, make_error_condition(chd_error::invalid_data));
    }

    // A frame claiming 65,535 x 65,535 pixels is refused before anything is written.
    bytes huge = packed;
    // Width and height take two bytes each in the coded header, and 0xffff is 65,535.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xff;
    // Refilled because the buffer still holds the first decoded hunk; any write before the refusal
    // would now show.
    std::fill(back.begin(), back.end(), 0x33);
    EXPECT_THROW(decompressor->decompress(huge.data(), std::uint32_t(huge.size()), back.data(), hunkbytes),
                 std::error_condition);
    EXPECT_EQ(back, bytes(hunkbytes, 0x33));
}

TEST_F(AvHuffCodec, MetadataThatCannotHoldAFrame)
{
    struct
    {
        char const *name;
        char const *metadata;
        chd_error expected;
    } const cases[] = {
        {"missing", nullptr, chd_error::cant_find_metadata},
        {"short", "FPS:29.970030 WIDTH:64", chd_error::invalid_metadata},
        {"too big for the hunk", "FPS:29.970030 WIDTH:720 HEIGHT:480 INTERLACED:1 CHANNELS:2 SAMPLERATE:48000",
         chd_error::invalid_metadata},
        {"no frame rate", "FPS:0.000000 WIDTH:64 HEIGHT:16 INTERLACED:0 CHANNELS:2 SAMPLERATE:48000",
         chd_error::invalid_metadata},
    };
    // In the third case 720 x 480 pixels at two bytes each need 691,200 bytes, and even one field
    // of 345,600 is far beyond the 10,000-byte hunk. In the fourth, a rate of zero gives no number
    // of samples for a frame.
    for (auto const &c : cases)
    {
        chd_file &chd = file(10000, c.metadata);
        // Stands outside the try block: making the codec has to succeed even with such metadata,
        // and the error comes from the call to compress.
        auto compressor = chd_codec_list::new_compressor(CHD_CODEC_AVHUFF, chd);
        // A hunk of zeros is no valid frame either, so the expected codes also show that the
        // metadata is judged before the data.
        bytes hunk(10000, 0), packed(10000);
        try
        {
            compressor->compress(hunk.data(), 10000, packed.data());
            ADD_FAILURE() << c.name;
        }
        catch (std::error_condition const &err)
        {
            EXPECT_EQ(err, make_error_condition(c.expected)) << c.name;
        }
    }
}

} // namespace
