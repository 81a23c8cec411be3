/*
 * Converts audio/video frames between the raw "chav" layout and the compressed one. avhuff_encoder
 * takes a "chav" buffer, which assemble_data can build from a bitmap and sample arrays, and emits
 * header, metadata, one FLAC block per channel and lossless video. avhuff_decoder reverses this
 * into a "chav" buffer or into destinations set beforehand with configure, and also reads raw or
 * Huffman-coded audio deltas, which the encoder does not write. Video passes through three
 * delta/run contexts, one per plane, that share a single bitstream. Both sides must visit the
 * contexts in the same order and drop leftover runs at the same row ends, or the symbols drift
 * apart.
 */
#include "avhuff.h"

#include "chd.h"

#include <array>
#include <bit>
#include <cstring>
#include <system_error>

namespace
{

constexpr bool BIG_ENDIAN_HOST = std::endian::native == std::endian::big;
// Byte index flip that stores a 16-bit value high byte first (0) or in host order.
constexpr std::uint32_t NATIVE_XOR = BIG_ENDIAN_HOST ? 0 : 1;

// Reads byte by byte, so the result depends on neither the alignment of p nor the host's byte
// order.
std::uint16_t be16(std::uint8_t const *p) noexcept
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// Only the low 16 bits of v are stored; callers check ranges beforehand where a larger value is
// possible.
void put_be16(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

bool is_chav(std::uint8_t const *data) noexcept
{
    return data[0] == 'c' && data[1] == 'h' && data[2] == 'a' && data[3] == 'v';
}

// The run count of a run symbol (256 to 271).
std::uint32_t code_to_rlecount(std::uint32_t code) noexcept
{
    // Symbols 256 to 263 stand for runs of 8 to 15; from 264 on each symbol doubles the count, so
    // 264 is 16 and 271 is 2048.
    if (code < 0x100 + 8)
        return code - 0x100 + 8;
    return 16u << (code - 0x108);
}

// The run symbol for a run of n equal items, and how many it covers.
std::uint16_t rlecount_to_code(std::uint32_t n, std::uint32_t &covered) noexcept
{
    // Picks the largest run symbol that fits and leaves the rest to the caller's next pass. A run
    // of 100 inside a row gives 266 (64 items), then 265 for 32 of the remaining 36, and the last
    // 4 go out as single zero deltas. Symbol 271 is not produced here because the caller handles
    // runs of 2048 and more itself.
    if (n >= 1024)
    {
        covered = 1024;
        return 270;
    }
    for (std::uint32_t code = 269; code >= 264; --code)
    {
        std::uint32_t const count = 16u << (code - 264);
        if (n >= count)
        {
            covered = count;
            return std::uint16_t(code);
        }
    }
    // Here n must be 8 to 15, giving 256 to 263 exactly. A smaller n would yield a value below
    // 256, which means a delta, so the caller filters those out.
    covered = n;
    return std::uint16_t(248 + n);
}

} // namespace

//-------------------------------------------------
//  frames
//-------------------------------------------------

std::uint32_t avhuff_encoder::raw_data_size(std::uint8_t const *data) noexcept
{
    if (!is_chav(data))
        return 0;
    std::uint32_t const metasize = data[4];
    std::uint32_t const channels = data[5];
    std::uint32_t const numsamples = be16(&data[6]);
    std::uint32_t const width = be16(&data[8]);
    std::uint32_t const height = be16(&data[10]) & 0x7fff;
    // For example, 4 metadata bytes, 2 channels of 800 samples and a 720 by 240 picture give 12 +
    // 4 + 3200 + 345600 = 348816 bytes.
    return 12 + metasize + 2 * channels * numsamples + 2 * width * height;
}

avhuff_error avhuff_encoder::assemble_data(std::vector<std::uint8_t> &buffer, bitmap_yuy16 const &bitmap,
                                           std::uint8_t channels, std::uint32_t numsamples,
                                           std::int16_t const *const *samples, std::uint8_t const *metadata,
                                           std::uint32_t metadatasize)
{
    // The limits follow from the header's field widths: one byte for the metadata length, two for
    // the samples, width and height. All checks come before the resize, so a rejected call leaves
    // buffer as it was.
    if (metadatasize > 255)
        return avhuff_error::metadata_too_large;
    if (numsamples > 65535)
        return avhuff_error::audio_too_large;
    std::uint32_t const width = std::uint32_t(bitmap.width());
    std::uint32_t const height = std::uint32_t(bitmap.height());
    if (width > 65535 || height > 65535)
        return avhuff_error::video_too_large;
    // The chroma planes pair the pixels of a row.
    if (width & 1)
        return avhuff_error::invalid_data;

    buffer.resize(12 + metadatasize + 2 * std::size_t(channels) * numsamples + 2 * std::size_t(width) * height);
    std::uint8_t *dest = buffer.data();
    std::memcpy(dest, "chav", 4);
    dest[4] = std::uint8_t(metadatasize);
    dest[5] = channels;
    put_be16(&dest[6], numsamples);
    put_be16(&dest[8], width);
    put_be16(&dest[10], height);
    dest += 12;

    // metadata may stay null when its size is zero, since it is then not read.
    if (metadatasize)
        std::memcpy(dest, metadata, metadatasize);
    dest += metadatasize;

    for (int channel = 0; channel < channels; ++channel)
    {
        for (std::uint32_t sample = 0; sample < numsamples; ++sample)
        {
            put_be16(dest, std::uint16_t(samples[channel][sample]));
            dest += 2;
        }
    }

    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint16_t const *const row = bitmap.pix(s32(y));
        for (std::uint32_t x = 0; x < width; ++x)
        {
            // High byte first puts luma at even offsets and chroma at odd ones, which is where
            // encode_video_lossless looks for the planes.
            put_be16(dest, row[x]);
            dest += 2;
        }
    }
    return avhuff_error::none;
}

//-------------------------------------------------
//  encoder
//-------------------------------------------------

avhuff_encoder::avhuff_encoder()
{
    // The decoder passes the same rate and channel count to its own reset, so the two sides have
    // to change together. Each audio channel is coded as a separate mono stream.
    m_flac_encoder.set_sample_rate(48000);
    m_flac_encoder.set_num_channels(1);
    m_flac_encoder.set_strip_metadata(true);
}

// The size of dest is not passed in, so the caller must provide the room. Each audio channel may
// take up to its raw size and so may the video, which makes the bound 10 + 2 * channels + metadata
// + 2 * channels * samples + 2 * width * height. complength is set only on success.
avhuff_error avhuff_encoder::encode_data(std::uint8_t const *source, std::uint8_t *dest, std::uint32_t &complength)
{
    if (!is_chav(source))
        return avhuff_error::invalid_data;
    std::uint32_t const metasize = source[4];
    std::uint32_t const channels = source[5];
    std::uint32_t const samples = be16(&source[6]);
    std::uint32_t const width = be16(&source[8]);
    std::uint32_t const height = be16(&source[10]);
    if (width & 1)
        return avhuff_error::invalid_data;
    source += 12;

    // source already points past the 12-byte header, so this copies its bytes 4 to 11: the two
    // counts, the samples, the width and the height field, unchanged. The tree size follows at
    // offset 8 and the channel sizes at 10.
    std::memcpy(dest, &source[-8], 8);
    std::uint32_t dstoffs = 10 + 2 * channels;
    std::memcpy(&dest[dstoffs], source, metasize);
    dstoffs += metasize;
    source += metasize;

    if (channels > 0)
    {
        std::uint8_t *const sizes = &dest[10];
        if (avhuff_error const err = encode_audio(source, int(channels), int(samples), &dest[dstoffs], sizes);
            err != avhuff_error::none)
            return err;
        // encode_audio has filled in the sizes by now; their sum is where the video starts.
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            dstoffs += be16(&sizes[channel * 2]);
        source += 2 * channels * samples;
    }
    else
    {
        // Without channels encode_audio does not run, so the tree size field has to be written
        // here.
        dest[8] = dest[9] = 0;
    }

    if (width > 0 && height > 0)
    {
        std::uint32_t vidlength = 0;
        if (avhuff_error const err = encode_video(source, int(width), int(height), &dest[dstoffs], vidlength);
            err != avhuff_error::none)
            return err;
        dstoffs += vidlength;
    }

    complength = dstoffs;
    return avhuff_error::none;
}

avhuff_error avhuff_encoder::encode_audio(std::uint8_t const *source, int channels, int samples, std::uint8_t *dest,
                                          std::uint8_t *sizes)
{
    // FLAC audio: the tree size field says so.
    sizes[-2] = sizes[-1] = 0xff;
    m_flac_encoder.set_block_size(std::uint32_t(samples));
    for (int channel = 0; channel < channels; ++channel)
    {
        auto const *const input = reinterpret_cast<std::int16_t const *>(source + 2 * channel * samples);
        if (!m_flac_encoder.reset(dest, std::uint32_t(samples) * 2) ||
            !m_flac_encoder.encode_interleaved(input, std::uint32_t(samples), !BIG_ENDIAN_HOST))
            return avhuff_error::compression_error;
        std::uint32_t const size = m_flac_encoder.finish();
        // A channel that grows beyond its raw size is refused, and so is one whose length does not
        // fit the 16-bit size field.
        if (size > std::uint32_t(samples) * 2 || size > 65535)
            return avhuff_error::compression_error;
        put_be16(&sizes[channel * 2], size);
        dest += size;
    }
    return avhuff_error::none;
}

avhuff_error avhuff_encoder::encode_video(std::uint8_t const *source, int width, int height, std::uint8_t *dest,
                                          std::uint32_t &complength)
{
    return encode_video_lossless(source, width, height, dest, complength);
}

avhuff_error avhuff_encoder::encode_video_lossless(std::uint8_t const *source, int width, int height,
                                                   std::uint8_t *dest, std::uint32_t &complength)
{
    std::uint32_t const limit = std::uint32_t(width) * std::uint32_t(height) * 2;
    // Video that would need more than its raw size ends as a compression_error through
    // overflowed() below.
    bitstream_out bitbuf(dest, limit);
    // decode_video tests the top bit of this byte to recognise the lossless form.
    bitbuf.write_bits(0x80, 8);

    // Four source bytes hold Y, Cb, Y, Cr for two pixels. Luma therefore starts at offset 0 with
    // step 2, and each chroma plane starts at 1 or 3 with step 4 and half as many items per row.
    // The trees come from these passes, so all three must finish before anything is exported.
    std::uint16_t const *ysrc =
        m_ycontext.rle_and_histo_bitmap(source + 0, std::uint32_t(width), 2, std::uint32_t(height));
    std::uint16_t const *cbsrc =
        m_cbcontext.rle_and_histo_bitmap(source + 1, std::uint32_t(width) / 2, 4, std::uint32_t(height));
    std::uint16_t const *crsrc =
        m_crcontext.rle_and_histo_bitmap(source + 3, std::uint32_t(width) / 2, 4, std::uint32_t(height));

    // The trees go out in the order Y, Cb, Cr, each padded to a whole byte; the decoder imports
    // and flushes in the same pattern.
    for (deltarle_encoder const *context : {&m_ycontext, &m_cbcontext, &m_crcontext})
    {
        if (context->export_tree_rle(bitbuf) != huffman_error::none)
            return avhuff_error::compression_error;
        bitbuf.flush();
    }

    for (int y = 0; y < height; ++y)
    {
        // A run symbol at the end of a row may promise more items than the row has, so the
        // leftover count must be dropped before the next row takes its first symbol.
        m_ycontext.flush();
        m_cbcontext.flush();
        m_crcontext.flush();
        for (int x = 0; x < width / 2; ++x)
        {
            m_ycontext.encode_one(bitbuf, ysrc);
            m_cbcontext.encode_one(bitbuf, cbsrc);
            m_ycontext.encode_one(bitbuf, ysrc);
            m_crcontext.encode_one(bitbuf, crsrc);
        }
    }

    complength = bitbuf.flush();
    return bitbuf.overflowed() ? avhuff_error::compression_error : avhuff_error::none;
}

std::uint16_t const *avhuff_encoder::deltarle_encoder::rle_and_histo_bitmap(std::uint8_t const *source,
                                                                            std::uint32_t items_per_row,
                                                                            std::uint32_t item_advance,
                                                                            std::uint32_t row_count)
{
    // Each item yields at most one symbol, so this size cannot be exceeded. The returned pointer
    // is good until the next call on the same context.
    m_rlebuffer.assign(std::size_t(items_per_row) * row_count, 0);
    std::uint16_t *dest = m_rlebuffer.data();
    m_encoder.clear_histogram();
    // The previous value carries over from one row to the next, and the decoder likewise resets it
    // only once per frame.
    std::uint8_t prevdata = 0;
    for (std::uint32_t row = 0; row < row_count; ++row)
    {
        std::uint8_t const *const end = source + std::size_t(items_per_row) * item_advance;
        while (source < end)
        {
            // The difference wraps modulo 256: going from 0xf0 to 0x10 gives 0x20, and the
            // decoder's 0xf0 + 0x20 wraps back to 0x10.
            std::uint8_t const newdata = std::uint8_t(*source - prevdata);
            prevdata = *source;
            if (newdata != 0)
            {
                *dest++ = newdata;
                m_encoder.add_to_histogram(newdata);
                source += item_advance;
                continue;
            }

            // A run: this item and the equal ones after it in the row.
            std::uint8_t const *scan = source + item_advance;
            while (scan < end && *scan == prevdata)
                scan += item_advance;
            std::uint32_t const n = std::uint32_t((scan - source) / item_advance);
            std::uint32_t const to_end = std::uint32_t((end - source) / item_advance);
            std::uint16_t code;
            std::uint32_t covered;
            // Symbol 271 serves two cases: a run of at least 8 that reaches the row's end, and
            // 2048 equal items anywhere. With 20 equal items left in the row it covers those 20;
            // with 3000 left it covers 2048, and the next pass codes the other 952 with a second
            // 271.
            if ((scan >= end && n >= 8) || n >= 2048)
            {
                // A run reaching the row's end needs no exact length: runs end with the row.
                code = 271;
                covered = std::min<std::uint32_t>(2048, to_end);
            }
            else if (n >= 8)
            {
                code = rlecount_to_code(n, covered);
            }
            else
            {
                // Runs shorter than 8 have no symbol of their own, so only one zero delta is
                // written and the scan repeats from the next item.
                code = 0;
                covered = 1;
            }
            *dest++ = code;
            m_encoder.add_to_histogram(code);
            source += std::size_t(covered) * item_advance;
        }
    }
    // The histogram is complete only now, and the tree must exist before export_tree_rle or
    // encode_one is used.
    m_encoder.compute_tree_from_histo();
    return m_rlebuffer.data();
}

void avhuff_encoder::deltarle_encoder::encode_one(bitstream_out &bitbuf, std::uint16_t const *&source)
{
    // Called once per item, not per symbol: a run symbol is written at its first item and the
    // following calls only count down. For 271 covering the last 20 items of a row, the count
    // starts at 2047 and stands at 2028 when flush clears it.
    if (m_rlecount != 0)
    {
        --m_rlecount;
        return;
    }
    std::uint16_t const symbol = *source++;
    m_encoder.encode_symbol(bitbuf, symbol);
    if (symbol >= 0x100)
        m_rlecount = code_to_rlecount(symbol) - 1;
}

//-------------------------------------------------
//  decoder
//-------------------------------------------------

avhuff_decoder::avhuff_decoder() = default;

void avhuff_decoder::configure(config const &cfg)
{
    // The copy holds plain pointers, so the audio, metadata and count destinations must stay alive
    // through every later decode_data call that uses them.
    m_config = cfg;
    if (cfg.video)
        m_video.wrap(*cfg.video, cfg.video->cliprect());
    else
        m_video.reset();
}

avhuff_error avhuff_decoder::decode_data(std::uint8_t const *source, std::uint32_t complength, std::uint8_t *dest,
                                         std::uint32_t destlen)
{
    // Covers the reads up to the height field; the tree size and channel sizes are read only after
    // the second length check, which depends on the channel count.
    if (complength < 8)
        return avhuff_error::invalid_data;
    std::uint32_t const metasize = source[0];
    std::uint32_t const channels = source[1];
    std::uint32_t const samples = be16(&source[2]);
    std::uint32_t const width = be16(&source[4]);
    std::uint32_t const height = be16(&source[6]);
    if (width & 1)
        return avhuff_error::invalid_data;
    if (complength < 10 + 2 * channels)
        return avhuff_error::invalid_data;

    // Header, metadata, trees and channel data inside the frame.
    std::uint32_t const treesize = be16(&source[8]);
    std::uint64_t totalsize = 10 + 2 * channels + metasize;
    // 0xffff marks FLAC and is not a length, so it must not be added.
    if (treesize != 0xffff)
        totalsize += treesize;
    for (std::uint32_t channel = 0; channel < channels; ++channel)
        totalsize += be16(&source[10 + 2 * channel]);
    // From here on the metadata, trees and channel data are known to lie inside the frame, so the
    // offsets below need no checks of their own.
    if (totalsize > complength)
        return avhuff_error::invalid_data;

    std::uint8_t *metastart = nullptr;
    std::uint8_t *videostart = nullptr;
    std::array<std::uint8_t *, 256> audiostart{};
    std::uint32_t videostride = 0;
    std::uint32_t dxor;
    if (dest)
    {
        // Computed in 64 bits so that a large picture cannot wrap the sum and pass the comparison.
        std::uint64_t const needed =
            12 + std::uint64_t(metasize) + 2 * std::uint64_t(channels) * samples + 2 * std::uint64_t(width) * height;
        if (needed > destlen)
            return avhuff_error::invalid_data;
        std::memcpy(dest, "chav", 4);
        dest[4] = std::uint8_t(metasize);
        dest[5] = std::uint8_t(channels);
        put_be16(&dest[6], samples);
        put_be16(&dest[8], width);
        put_be16(&dest[10], height);
        metastart = &dest[12];
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            audiostart[channel] = &dest[12 + metasize + 2 * channel * samples];
        videostart = &dest[12 + metasize + 2 * channels * samples];
        videostride = 2 * width;
        dxor = 0;
    }
    else
    {
        metastart = m_config.metadata;
        // The configuration has 16 audio slots; higher channels keep a null destination and are
        // skipped while decoding.
        for (std::uint32_t channel = 0; channel < channels && channel < 16; ++channel)
            audiostart[channel] = reinterpret_cast<std::uint8_t *>(m_config.audio[channel]);
        if (m_video.valid())
        {
            videostart = static_cast<std::uint8_t *>(m_video.raw_pixptr(0));
            videostride = std::uint32_t(m_video.rowpixels()) * 2;
        }
        dxor = NATIVE_XOR;

        // Sizes are checked only against destinations that exist, so a caller wanting just the
        // metadata need not supply limits for audio or video. The actual counts are reported after
        // all these checks have passed.
        if (videostart && (std::uint32_t(m_video.width()) < width || std::uint32_t(m_video.height()) < height))
            return avhuff_error::video_too_large;
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            if (audiostart[channel] && samples > m_config.maxsamples)
                return avhuff_error::audio_too_large;
        if (metastart && metasize > m_config.maxmetalength)
            return avhuff_error::metadata_too_large;
        if (m_config.actsamples)
            *m_config.actsamples = samples;
        if (m_config.actmetalength)
            *m_config.actmetalength = metasize;
    }

    std::uint32_t srcoffs = 10 + 2 * channels;
    if (metastart)
        std::memcpy(metastart, &source[srcoffs], metasize);
    srcoffs += metasize;

    if (channels > 0)
    {
        if (avhuff_error const err =
                decode_audio(int(channels), int(samples), &source[srcoffs], audiostart.data(), dxor, &source[10]);
            err != avhuff_error::none)
            return err;
        if (treesize != 0xffff)
            srcoffs += treesize;
        // The audio is stepped over by its stored sizes, so the video offset does not depend on
        // which channels were decoded.
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            srcoffs += be16(&source[10 + 2 * channel]);
    }

    if (width > 0 && height > 0 && videostart)
        return decode_video(int(width), int(height), &source[srcoffs], complength - srcoffs, videostart, videostride,
                            dxor);
    return avhuff_error::none;
}

avhuff_error avhuff_decoder::decode_audio(int channels, int samples, std::uint8_t const *source, std::uint8_t **dest,
                                          std::uint32_t dxor, std::uint8_t const *sizes)
{
    // The field just before the channel sizes selects the coding: 0xffff is FLAC, 0 is raw 16-bit
    // deltas, anything else is the byte length of two Huffman trees.
    std::uint32_t const treesize = be16(&sizes[-2]);

    if (treesize == 0xffff)
    {
        // FLAC, one channel at 48 kHz per block; the "chav" form wants big-endian samples.
        bool const swap = (dxor == 0) != BIG_ENDIAN_HOST;
        for (int channel = 0; channel < channels; ++channel)
        {
            std::uint32_t const size = be16(&sizes[channel * 2]);
            if (dest[channel])
            {
                // A FLAC failure leaves as a thrown error_condition, while the other forms report
                // theirs through the return value.
                if (!m_flac_decoder.reset(48000, 1, std::uint32_t(samples), source, size) ||
                    !m_flac_decoder.decode_interleaved(reinterpret_cast<std::int16_t *>(dest[channel]),
                                                       std::uint32_t(samples), swap))
                    throw std::error_condition(chd_error::decompression_error);
                m_flac_decoder.finish();
            }
            source += size;
        }
        return avhuff_error::none;
    }

    if (treesize != 0)
    {
        bitstream_in bitbuf(source, treesize);
        // One tree serves the high bytes and one the low bytes, and all channels share both.
        // Together they must fill treesize exactly.
        if (m_audiohi_decoder.import_tree_rle(bitbuf) != huffman_error::none)
            return avhuff_error::invalid_data;
        bitbuf.flush();
        if (m_audiolo_decoder.import_tree_rle(bitbuf) != huffman_error::none)
            return avhuff_error::invalid_data;
        if (bitbuf.flush() != treesize)
            return avhuff_error::invalid_data;
        source += treesize;
    }

    for (int channel = 0; channel < channels; ++channel)
    {
        std::uint32_t const size = be16(&sizes[channel * 2]);
        if (std::uint8_t *const curdest = dest[channel])
        {
            // Each channel starts again from zero, so channels can be decoded or skipped
            // independently.
            std::uint16_t prevsample = 0;
            if (treesize == 0)
            {
                // Raw deltas: they must be in the channel's data.
                if (size < std::uint32_t(samples) * 2)
                    return avhuff_error::invalid_data;
                // Deltas add modulo 65536, so 0xfffe acts as -2: a previous sample of 1 becomes
                // 0xffff, which is -1.
                for (int sample = 0; sample < samples; ++sample)
                {
                    prevsample = std::uint16_t(prevsample + be16(&source[sample * 2]));
                    curdest[sample * 2 + (0 ^ dxor)] = std::uint8_t(prevsample >> 8);
                    curdest[sample * 2 + (1 ^ dxor)] = std::uint8_t(prevsample);
                }
            }
            else
            {
                bitstream_in bitbuf(source, size);
                for (int sample = 0; sample < samples; ++sample)
                {
                    // The stream alternates high and low symbols, so the two decodes must stay in
                    // this order.
                    std::uint32_t const high = m_audiohi_decoder.decode_symbol(bitbuf);
                    std::uint32_t const low = m_audiolo_decoder.decode_symbol(bitbuf);
                    prevsample = std::uint16_t(prevsample + ((high << 8) | low));
                    curdest[sample * 2 + (0 ^ dxor)] = std::uint8_t(prevsample >> 8);
                    curdest[sample * 2 + (1 ^ dxor)] = std::uint8_t(prevsample);
                }
                // Checked once after the loop, so on this error the channel's destination has
                // already been written.
                if (bitbuf.overflowed())
                    return avhuff_error::invalid_data;
            }
        }
        source += size;
    }
    return avhuff_error::none;
}

avhuff_error avhuff_decoder::decode_video(int width, int height, std::uint8_t const *source, std::uint32_t complength,
                                          std::uint8_t *dest, std::uint32_t dstride, std::uint32_t dxor)
{
    if (complength < 1 || !(source[0] & 0x80))
        return avhuff_error::invalid_data;
    return decode_video_lossless(width, height, source, complength, dest, dstride, dxor);
}

avhuff_error avhuff_decoder::decode_video_lossless(int width, int height, std::uint8_t const *source,
                                                   std::uint32_t complength, std::uint8_t *dest, std::uint32_t dstride,
                                                   std::uint32_t dxor)
{
    bitstream_in bitbuf(source, complength);
    bitbuf.read_bits(8);
    for (deltarle_decoder *context : {&m_ycontext, &m_cbcontext, &m_crcontext})
    {
        // Importing must follow the encoder's tree order. The reset clears the previous value as
        // well as the run, so nothing carries over from the last frame.
        if (context->import_tree_rle(bitbuf) != huffman_error::none)
            return avhuff_error::invalid_data;
        bitbuf.flush();
        context->reset();
    }

    for (int y = 0; y < height; ++y)
    {
        std::uint8_t *row = dest + std::size_t(y) * dstride;
        for (int x = 0; x < width / 2; ++x)
        {
            // Every step consumes one item from each context in the encoder's order Y, Cb, Y, Cr.
            // With dxor 1 the bytes of each pair swap places, so on a little-endian host luma
            // still ends up in the high byte of the 16-bit pixel.
            row[0 ^ dxor] = m_ycontext.decode_one(bitbuf);
            row[1 ^ dxor] = m_cbcontext.decode_one(bitbuf);
            row[2 ^ dxor] = m_ycontext.decode_one(bitbuf);
            row[3 ^ dxor] = m_crcontext.decode_one(bitbuf);
            row += 4;
        }
        // Runs never cross a row.
        m_ycontext.flush_rle();
        m_cbcontext.flush_rle();
        m_crcontext.flush_rle();
    }

    if (bitbuf.overflowed())
        return avhuff_error::invalid_data;
    // The video must use up its data to the last byte, so complength has to be the exact frame
    // length; trailing padding is rejected. The rows have been written by the time this is known.
    if (bitbuf.flush() != complength)
        return avhuff_error::invalid_data;
    return avhuff_error::none;
}

std::uint8_t avhuff_decoder::deltarle_decoder::decode_one(bitstream_in &bitbuf)
{
    if (m_rlecount != 0)
    {
        --m_rlecount;
        return m_prevdata;
    }
    std::uint32_t const data = m_decoder.decode_symbol(bitbuf);
    if (data < 0x100)
    {
        // Symbol 0 also comes through here and repeats the previous value once.
        m_prevdata = std::uint8_t(m_prevdata + data);
        return m_prevdata;
    }
    // This call already delivers the first item of the run, hence one less to count: symbol 256
    // returns the value now and on the next 7 calls.
    m_rlecount = code_to_rlecount(data) - 1;
    return m_prevdata;
}
