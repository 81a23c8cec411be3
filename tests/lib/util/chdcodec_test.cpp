// The hunk codecs: the table, the compressor group, the general codecs and the CD codecs.
#include "lib/util/chdcodec.h"

#include "lib/util/cdrom.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

using bytes = std::vector<std::uint8_t>;

// Owns one chd_file at a time. Each file() call replaces the object in m_chd, so a reference or
// codec from an earlier call must not be used after the next one; where a loop changes the size,
// its codecs end with the loop body.
class ChdCodec : public zelk::test::TempDirTest
{
protected:
    // An open file whose hunk size the codecs take.
    chd_file &file(std::uint32_t hunkbytes)
    {
        // The assignment destroys the previous chd_file before create() runs, so asking twice for
        // one size reuses a name such as h4096.chd with no older object still open on it.
        m_chd = std::make_unique<chd_file>();
        constexpr chd_file::chd_codec_type NONE[4] = {};
        EXPECT_FALSE(
            m_chd->create(tmp("h" + std::to_string(hunkbytes) + ".chd"), hunkbytes, hunkbytes, hunkbytes, NONE));
        return *m_chd;
    }

    // Compresses into a hunk-sized buffer; the length, or -1 when the codec throws.
    static long compress(chd_compressor &codec, bytes const &src, bytes &out)
    {
        // The codec is told the input length but no output limit, so the buffer is as large as the
        // input, and a codec that cannot stay inside it has to throw.
        out.assign(src.size(), 0);
        try
        {
            std::uint32_t const length = codec.compress(src.data(), std::uint32_t(src.size()), out.data());
            out.resize(length);
            return long(length);
        }
        catch (std::error_condition const &err)
        {
            EXPECT_EQ(err, make_error_condition(chd_error::compression_error));
            return -1;
        }
    }

    // The caller sizes out first, because that size is the length the codec is told to produce. A
    // thrown condition is returned for the test to judge; success gives an empty condition, which
    // converts to false.
    static std::error_condition decompress(chd_decompressor &codec, bytes const &src, bytes &out)
    {
        try
        {
            codec.decompress(src.data(), std::uint32_t(src.size()), out.data(), std::uint32_t(out.size()));
            return std::error_condition();
        }
        catch (std::error_condition const &err)
        {
            return err;
        }
    }

    std::unique_ptr<chd_file> m_chd;
};

bytes random_bytes(std::size_t size, std::uint32_t seed = 5)
{
    std::mt19937 random(seed);
    bytes data(size);
    for (auto &b : data)
        b = std::uint8_t(random());
    return data;
}

// The block size of the first FLAC frame (after an optional leading byte).
std::uint32_t flac_block_size(bytes const &frame, std::size_t at)
{
    EXPECT_EQ(frame[at], 0xff);
    EXPECT_EQ(frame[at + 1] & 0xfe, 0xf8);
    // The upper four bits of the third byte select the block size. 2048 is code 11, since 256 << 3
    // = 2048. 1224 has no code of its own and comes as code 7 with 1223 stored: (0x04 << 8 | 0xc7)
    // + 1 = 1224.
    std::uint32_t const code = frame[at + 2] >> 4;
    // Frame number 0 takes one byte; then an 8- or 16-bit size - 1 for codes 6 and 7.
    if (code == 6)
        return frame[at + 5] + 1u;
    if (code == 7)
        return ((frame[at + 5] << 8) | frame[at + 6]) + 1u;
    if (code >= 8)
        return 256u << (code - 8);
    return code == 1 ? 192u : 576u << (code - 2);
}

// The tags are spelled as numbers, so a changed constant in the header cannot change the
// expectation with it. The last check relies on 4096 not being a multiple of the 2448-byte CD
// frame.
TEST_F(ChdCodec, TheTable)
{
    struct
    {
        chd_file::chd_codec_type tag;
        char const *name;
    } const rows[] = {
        {0x7a6c6962, "Deflate"},    {0x6c7a6d61, "LZMA"},    {0x68756666, "Huffman"}, {0x666c6163, "FLAC"},
        {0x63647a6c, "CD Deflate"}, {0x63646c7a, "CD LZMA"}, {0x6364666c, "CD FLAC"}, {0x61766875, "A/V Huffman"},
    };
    for (auto const &row : rows)
    {
        EXPECT_TRUE(chd_codec_list::codec_exists(row.tag));
        EXPECT_STREQ(chd_codec_list::codec_name(row.tag), row.name);
    }
    EXPECT_EQ(chd_codec_list::codec_name(0), nullptr);
    EXPECT_FALSE(chd_codec_list::codec_exists(0));
    EXPECT_EQ(chd_codec_list::new_compressor(0x61626364, file(4096)), nullptr);

    // No parameter is accepted but the A/V decompressor's.
    auto decompressor = chd_codec_list::new_decompressor(CHD_CODEC_ZLIB, file(4096));
    try
    {
        decompressor->configure(AVHUFF_CODEC_DECOMPRESS_CONFIG, nullptr);
        ADD_FAILURE() << "configure accepted a parameter";
    }
    catch (std::error_condition const &err)
    {
        EXPECT_EQ(err, std::errc::invalid_argument);
    }
    // The CD codecs need whole frames.
    EXPECT_THROW(chd_codec_list::new_compressor(CHD_CODEC_CD_LZMA, file(4096)), std::error_condition);
}

TEST_F(ChdCodec, TheGroupKeepsSlotNumbersAndTheSmallestResult)
{
    chd_file &chd = file(4096);
    bytes text(4096);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = std::uint8_t("the quick brown fox "[i % 20] + (i % 97 == 0));
    bytes const noise = random_bytes(4096);
    bytes out(4096);
    std::uint32_t complen = 0;

    // expected is the index in the four-slot array, or -1 for a hunk kept uncompressed. Unusable
    // slots still count: with the A/V codec throwing in slot 0, zlib in slot 1 must come back as
    // 1, since the number names the slot and not the rank among working codecs.
    struct
    {
        char const *name;
        chd_file::chd_codec_type codecs[4];
        bytes const &data;
        int expected;
    } const cases[] = {
        {"empty group", {0, 0, 0, 0}, text, -1},
        {"slots kept as given", {CHD_CODEC_LZMA, 0, CHD_CODEC_ZLIB, 0}, text, 0},
        {"the lower slot on a tie", {CHD_CODEC_ZLIB, CHD_CODEC_ZLIB, 0, 0}, text, 0},
        {"a throwing codec passed over", {CHD_CODEC_AVHUFF, CHD_CODEC_ZLIB, 0, 0}, text, 1},
        {"nothing smaller than the hunk", {CHD_CODEC_ZLIB, CHD_CODEC_LZMA, CHD_CODEC_HUFFMAN, 0}, noise, -1},
    };
    for (auto const &c : cases)
    {
        chd_compressor_group group(chd, c.codecs);
        std::int8_t const slot = group.find_best_compressor(c.data.data(), out.data(), complen);
        EXPECT_EQ(slot, c.expected) << c.name;
        if (slot == -1)
        {
            // For -1 the group has to copy the hunk into out and report its full size. The cases
            // share out, so before the last one it still holds compressed text.
            EXPECT_EQ(complen, 4096u) << c.name;
            EXPECT_EQ(out, c.data) << c.name;
        }
        else
        {
            EXPECT_LT(complen, 4096u) << c.name;
        }
    }
    constexpr chd_file::chd_codec_type UNKNOWN[4] = {CHD_CODEC_ZLIB, 0x61626364, 0, 0};
    EXPECT_THROW(chd_compressor_group(chd, UNKNOWN), std::error_condition);
}

TEST_F(ChdCodec, GeneralCodecs)
{
    chd_file &chd = file(4096);
    bytes const zeros(4096, 0);
    bytes const noise = random_bytes(4096);
    for (chd_file::chd_codec_type const tag : {CHD_CODEC_ZLIB, CHD_CODEC_LZMA, CHD_CODEC_HUFFMAN, CHD_CODEC_FLAC})
    {
        auto compressor = chd_codec_list::new_compressor(tag, chd);
        auto decompressor = chd_codec_list::new_decompressor(tag, chd);
        // For FLAC, packed keeps the result for the zeros until the end of the loop body. All-zero
        // samples read the same in both byte orders, so the 'L' checked there is the choice on a
        // tie.
        bytes packed;
        long const length = compress(*compressor, zeros, packed);
        ASSERT_GT(length, 0) << chd_codec_list::codec_name(tag);
        // A Huffman code spends at least one bit on each byte, so 4096 equal bytes need 4096 / 8 =
        // 512 bytes, and the tree gets fewer than 16 more. The other codecs can encode the run as
        // a whole.
        if (tag == CHD_CODEC_HUFFMAN)
        {
            // One code of length 1: a bit per byte after the tree.
            EXPECT_GE(length, 512);
            EXPECT_LT(length, 512 + 16);
        }
        else
        {
            EXPECT_LT(length, 200) << chd_codec_list::codec_name(tag);
        }
        // The filler differs from the expected zeros, so a decoder that writes too little is
        // noticed.
        bytes back(4096, 0x55);
        EXPECT_FALSE(decompress(*decompressor, packed, back)) << chd_codec_list::codec_name(tag);
        EXPECT_EQ(back, zeros) << chd_codec_list::codec_name(tag);

        // Noise does not shrink (FLAC's may, as samples; its own tests cover it).
        if (tag != CHD_CODEC_FLAC)
            EXPECT_EQ(compress(*compressor, noise, packed), -1) << chd_codec_list::codec_name(tag);
        else
            EXPECT_EQ(packed.front(), 'L');
    }
}

TEST_F(ChdCodec, DamagedGeneralPayloadsAreRefused)
{
    chd_file &chd = file(4096);
    bytes text(4096);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = std::uint8_t('a' + (i * i) % 13);
    bytes back(4096);
    // Each row packs good text and then spoils the packed bytes. The LZMA row adds a single byte,
    // so the decoder has to consume its input exactly. The Huffman row expects compression_error
    // although it decodes, unlike the others.
    struct
    {
        char const *name;
        chd_file::chd_codec_type tag;
        std::function<void(bytes &)> damage;
        std::error_condition expected;
    } const cases[] = {
        {"a short zlib stream", CHD_CODEC_ZLIB, [](bytes &b) { b.resize(b.size() / 2); },
         chd_error::decompression_error},
        {"LZMA with input left over", CHD_CODEC_LZMA, [](bytes &b) { b.push_back(0); }, chd_error::decompression_error},
        {"a FLAC hunk starting with X", CHD_CODEC_FLAC, [](bytes &b) { b[0] = 'X'; }, chd_error::decompression_error},
        {"an empty FLAC hunk", CHD_CODEC_FLAC, [](bytes &b) { b.clear(); }, chd_error::decompression_error},
        {"a truncated Huffman hunk", CHD_CODEC_HUFFMAN, [](bytes &b) { b.resize(b.size() / 2); },
         chd_error::compression_error},
    };
    for (auto const &c : cases)
    {
        auto compressor = chd_codec_list::new_compressor(c.tag, chd);
        auto decompressor = chd_codec_list::new_decompressor(c.tag, chd);
        bytes packed;
        ASSERT_GT(compress(*compressor, text, packed), 0) << c.name;
        c.damage(packed);
        EXPECT_EQ(decompress(*decompressor, packed, back), c.expected) << c.name;
    }
}

// The expected sizes are the number of 4-byte stereo frames in the hunk, halved while above 2048:
// 19584 / 4 = 4896, then 2448, then 1224; 8192 / 4 = 2048 stays.
TEST_F(ChdCodec, FlacPicksTheByteOrderAndItsBlockSize)
{
    struct
    {
        std::uint32_t hunk;
        std::uint32_t block;
    } const sizes[] = {{19584, 1224}, {8192, 2048}};
    for (auto const &size : sizes)
    {
        chd_file &chd = file(size.hunk);
        // Big-endian samples of a slow wave: read as big-endian they code smaller.
        bytes wave(size.hunk);
        for (std::size_t i = 0; i + 1 < wave.size(); i += 2)
        {
            // Neighbouring samples differ little. With the bytes swapped, the fast-changing low
            // byte becomes the high one, the samples jump and prediction works badly, so the
            // big-endian reading must win.
            auto const sample = std::int16_t(8000.0 * std::sin(double(i) / 200.0));
            wave[i] = std::uint8_t(std::uint16_t(sample) >> 8);
            wave[i + 1] = std::uint8_t(sample);
        }
        auto compressor = chd_codec_list::new_compressor(CHD_CODEC_FLAC, chd);
        auto decompressor = chd_codec_list::new_decompressor(CHD_CODEC_FLAC, chd);
        bytes packed;
        ASSERT_GT(compress(*compressor, wave, packed), 0);
        // The leading byte records the byte order and the FLAC data start at offset 1; the CD
        // variant below has no such byte and is examined at offset 0.
        EXPECT_EQ(packed[0], 'B');
        EXPECT_EQ(flac_block_size(packed, 1), size.block) << size.hunk;
        bytes back(size.hunk);
        EXPECT_FALSE(decompress(*decompressor, packed, back));
        EXPECT_EQ(back, wave);
    }
    // Stereo sample frames only: a tail that could not come back is refused.
    chd_file &odd = file(4098);
    // 4098 = 1024 * 4 + 2 leaves half a stereo frame. Creating the codec succeeds; it is
    // compress() that refuses.
    auto compressor = chd_codec_list::new_compressor(CHD_CODEC_FLAC, odd);
    bytes packed;
    EXPECT_EQ(compress(*compressor, bytes(4098, 0), packed), -1);
}

//-------------------------------------------------
//  CD codecs
//-------------------------------------------------

// A Mode 1 frame with valid parity and its subcode.
bytes mode1_frame(std::uint32_t lba, std::uint8_t fill)
{
    bytes frame(cdrom_file::CD_FRAME_BYTES, 0);
    std::uint8_t const sync[12] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::memcpy(frame.data(), sync, 12);
    frame[12] = std::uint8_t(lba / 4500);
    frame[13] = std::uint8_t(lba / 75 % 60);
    frame[14] = std::uint8_t(lba % 75);
    frame[15] = 1;
    // User data fill bytes 16 to 2063 and change every 64 bytes. Bytes 2064 to 2075 stay zero. The
    // parity from 2076 on must be generated last, because it covers what is written here.
    for (int i = 16; i < 2064; ++i)
        frame[i] = std::uint8_t(fill + i / 64);
    cdrom_file::ecc_generate(frame.data());
    return frame;
}

// Unpacks one raw deflate stream, which has no header or checksum, hence the negative window size.
// expected caps the output, and the result is cut to what really came out, so callers compare its
// size.
bytes inflate_raw(std::uint8_t const *data, std::size_t length, std::size_t expected)
{
    bytes out(expected);
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = uInt(length);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int const err = inflate(&stream, Z_FINISH);
    EXPECT_EQ(err, Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

TEST_F(ChdCodec, CdFramesLoseWhatTheirParityRestores)
{
    chd_file &chd = file(8 * 2448);
    // Bit f of bitmap stands for frame f and is set when sync and parity can be rebuilt. The
    // flipped bit at 2100 lies in the parity and clears bit 3 alone: 0xff - 0x08 = 0xf7. The audio
    // frames have no sync pattern, so no bit is set.
    struct
    {
        char const *name;
        std::function<bytes(std::uint32_t)> frame;
        std::uint8_t bitmap;
    } const cases[] = {
        {"valid Mode 1", [](std::uint32_t f) { return mode1_frame(f, std::uint8_t(f)); }, 0xff},
        {"one bad parity",
         [](std::uint32_t f)
         {
             bytes frame = mode1_frame(f, std::uint8_t(f));
             if (f == 3)
                 frame[2100] ^= 1;
             return frame;
         },
         0xf7},
        {"audio", [](std::uint32_t f) { return bytes(2448, std::uint8_t(f * 3 + 1)); }, 0x00},
    };
    for (auto const &c : cases)
    {
        bytes hunk;
        for (std::uint32_t f = 0; f < 8; ++f)
        {
            bytes const frame = c.frame(f);
            hunk.insert(hunk.end(), frame.begin(), frame.end());
        }
        auto compressor = chd_codec_list::new_compressor(CHD_CODEC_CD_ZLIB, chd);
        auto decompressor = chd_codec_list::new_decompressor(CHD_CODEC_CD_ZLIB, chd);
        bytes packed;
        ASSERT_GT(compress(*compressor, hunk, packed), 0) << c.name;
        // Bitmap, 2-byte base length, base, subcode.
        EXPECT_EQ(packed[0], c.bitmap) << c.name;
        // Eight frames are 19584 bytes, below 65536, so two bytes hold the length, high byte
        // first.
        std::uint32_t const base = (packed[1] << 8) | packed[2];
        bytes const sectors = inflate_raw(&packed[3], base, 8 * 2352);
        ASSERT_EQ(sectors.size(), 8u * 2352);
        for (std::uint32_t f = 0; f < 8; ++f)
        {
            bool const flagged = (c.bitmap >> f) & 1;
            bytes const stored(sectors.begin() + f * 2352, sectors.begin() + (f + 1) * 2352);
            bytes expected(hunk.begin() + f * 2448, hunk.begin() + f * 2448 + 2352);
            if (flagged)
            {
                // A flagged frame is stored with its 12 sync bytes and 276 parity bytes zeroed;
                // the round trip below shows that the decoder restores them.
                std::fill(expected.begin(), expected.begin() + 12, 0);
                std::fill(expected.begin() + 2076, expected.end(), 0);
            }
            EXPECT_EQ(stored, expected) << c.name << " frame " << f;
        }
        EXPECT_EQ(inflate_raw(&packed[3 + base], packed.size() - 3 - base, 8 * 96).size(), 8u * 96);
        bytes back(hunk.size());
        EXPECT_FALSE(decompress(*decompressor, packed, back)) << c.name;
        EXPECT_EQ(back, hunk) << c.name;

        // A base length past the data.
        bytes damaged = packed;
        // The length becomes at least 0xff00 = 65280, more than the 19584-byte limit of a packed
        // hunk, so it must point past the data.
        damaged[1] = 0xff;
        EXPECT_EQ(decompress(*decompressor, damaged, back), make_error_condition(chd_error::decompression_error));
    }
}

TEST_F(ChdCodec, CdHeaderWidthsAndFlacBlockSizes)
{
    // 30 frames: a 4-byte bitmap and a 3-byte length.
    chd_file &big = file(30 * 2448);
    bytes hunk;
    for (std::uint32_t f = 0; f < 30; ++f)
    {
        bytes const frame = mode1_frame(f, 7);
        hunk.insert(hunk.end(), frame.begin(), frame.end());
    }
    for (chd_file::chd_codec_type const tag : {CHD_CODEC_CD_ZLIB, CHD_CODEC_CD_LZMA})
    {
        auto compressor = chd_codec_list::new_compressor(tag, big);
        bytes packed;
        // The header is 4 + 3 = 7 bytes. 30 frames are 73440 bytes, too many for a two-byte
        // length, and the last bitmap byte has six bits in use, for frames 24 to 29: 0x3f.
        ASSERT_GT(compress(*compressor, hunk, packed), 7);
        EXPECT_EQ(bytes(packed.begin(), packed.begin() + 4), (bytes{0xff, 0xff, 0xff, 0x3f}));
        std::uint32_t const base = (packed[4] << 16) | (packed[5] << 8) | packed[6];
        // The subcode is a raw deflate stream for both tags, even where LZMA packs the sectors.
        EXPECT_EQ(inflate_raw(&packed[7 + base], packed.size() - 7 - base, 30 * 96).size(), 30u * 96);
        auto decompressor = chd_codec_list::new_decompressor(tag, big);
        bytes back(hunk.size());
        EXPECT_FALSE(decompress(*decompressor, packed, back));
        EXPECT_EQ(back, hunk);
    }

    // A sector holds 588 stereo frames, and the count is halved while above 2352: 8 * 588 = 4704
    // gives 2352, 5 * 588 = 2940 gives 1470, and 588 stays.
    struct
    {
        std::uint32_t frames, block;
    } const cdfl[] = {{8, 2352}, {5, 1470}, {1, 588}};
    for (auto const &c : cdfl)
    {
        chd_file &chd = file(c.frames * 2448);
        bytes audio(c.frames * 2448);
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = std::uint8_t((i % 2448) < 2352 ? (i / 4) % 50 : 0);
        auto compressor = chd_codec_list::new_compressor(CHD_CODEC_CD_FLAC, chd);
        auto decompressor = chd_codec_list::new_decompressor(CHD_CODEC_CD_FLAC, chd);
        bytes packed;
        ASSERT_GT(compress(*compressor, audio, packed), 0) << c.frames;
        EXPECT_EQ(flac_block_size(packed, 0), c.block) << c.frames;
        bytes back(audio.size());
        EXPECT_FALSE(decompress(*decompressor, packed, back)) << c.frames;
        EXPECT_EQ(back, audio) << c.frames;
        // FLAC data that end early.
        packed.resize(packed.size() / 3);
        EXPECT_EQ(decompress(*decompressor, packed, back), make_error_condition(chd_error::decompression_error));
    }
}

} // namespace
