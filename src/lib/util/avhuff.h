// A/V Huffman frames: one frame of laser-disc material (metadata bytes, up to 16 channels of
// 16-bit audio, one YUY16 video frame) per CHD hunk.
//
// The raw "chav" form (all big-endian): "chav", metadata length M, channels C, samples per
// channel S, width W, height field (its low 15 bits the height), then the metadata, the channels
// one after the other, and the video rows. The compressed form: M, C, S, W, height field, the
// audio tree size (0xffff: FLAC audio), the C channel sizes, the metadata, then the audio and the
// lossless video (per-plane deltas and runs, three Huffman trees).
//
// Decoders bound every write by the sizes they were given: the frame, the "chav" destination,
// the configured bitmap and buffers.
#ifndef ZELK_LIB_UTIL_AVHUFF_H
#define ZELK_LIB_UTIL_AVHUFF_H

#include "bitmap.h"
#include "flac.h"
#include "huffman.h"

#include <cstdint>
#include <vector>

enum class avhuff_error : int
{
    none = 0,
    invalid_data,
    video_too_large,
    audio_too_large,
    metadata_too_large,
    out_of_memory,
    compression_error
};

class avhuff_encoder
{
public:
    avhuff_encoder();

    avhuff_error encode_data(std::uint8_t const *source, std::uint8_t *dest, std::uint32_t &complength);

    // Sizes of a "chav" frame, 0 when the data are no such frame.
    static std::uint32_t raw_data_size(std::uint8_t const *data) noexcept;
    static avhuff_error assemble_data(std::vector<std::uint8_t> &buffer, bitmap_yuy16 const &bitmap,
                                      std::uint8_t channels, std::uint32_t numsamples,
                                      std::int16_t const *const *samples, std::uint8_t const *metadata = nullptr,
                                      std::uint32_t metadatasize = 0);

    // One plane as delta and run symbols, with its Huffman tree.
    class deltarle_encoder
    {
    public:
        using symbol_list = std::vector<std::uint16_t>;

        std::uint16_t const *rle_and_histo_bitmap(std::uint8_t const *source, std::uint32_t items_per_row,
                                                  std::uint32_t item_advance, std::uint32_t row_count);
        huffman_error export_tree_rle(bitstream_out &bitbuf) const { return m_encoder.export_tree_rle(bitbuf); }
        void flush() noexcept { m_rlecount = 0; }
        void encode_one(bitstream_out &bitbuf, std::uint16_t const *&source);
        huffman_sized_encoder<256 + 16, 16> const &encoder() const noexcept { return m_encoder; }

    private:
        std::uint32_t m_rlecount = 0;
        huffman_sized_encoder<256 + 16, 16> m_encoder;
        symbol_list m_rlebuffer;
    };

private:
    avhuff_error encode_audio(std::uint8_t const *source, int channels, int samples, std::uint8_t *dest,
                              std::uint8_t *sizes);
    avhuff_error encode_video(std::uint8_t const *source, int width, int height, std::uint8_t *dest,
                              std::uint32_t &complength);
    avhuff_error encode_video_lossless(std::uint8_t const *source, int width, int height, std::uint8_t *dest,
                                       std::uint32_t &complength);

    deltarle_encoder m_ycontext;
    deltarle_encoder m_cbcontext;
    deltarle_encoder m_crcontext;
    flac_encoder m_flac_encoder;
};

class avhuff_decoder
{
public:
    struct config
    {
        bitmap_yuy16 *video = nullptr;       // the frame's pixels, when not null
        std::uint32_t maxsamples = 0;        // room per audio channel
        std::uint32_t *actsamples = nullptr; // receives the samples per channel
        std::int16_t *audio[16] = {};        // per channel, each may be null
        std::uint32_t maxmetalength = 0;
        std::uint32_t *actmetalength = nullptr;
        std::uint8_t *metadata = nullptr;
    };

    avhuff_decoder();

    void configure(config const &cfg);
    // With dest null the frame goes to the configured destinations; otherwise its "chav" form
    // goes to dest, which has room for destlen bytes.
    avhuff_error decode_data(std::uint8_t const *source, std::uint32_t complength, std::uint8_t *dest,
                             std::uint32_t destlen = ~std::uint32_t(0));

private:
    // One plane's delta and run decoding.
    class deltarle_decoder
    {
    public:
        void reset() noexcept
        {
            m_rlecount = 0;
            m_prevdata = 0;
        }
        void flush_rle() noexcept { m_rlecount = 0; }
        huffman_error import_tree_rle(bitstream_in &bitbuf) { return m_decoder.import_tree_rle(bitbuf); }
        std::uint8_t decode_one(bitstream_in &bitbuf);

    private:
        std::uint32_t m_rlecount = 0;
        std::uint8_t m_prevdata = 0;
        huffman_sized_decoder<256 + 16, 16> m_decoder;
    };

    avhuff_error decode_audio(int channels, int samples, std::uint8_t const *source, std::uint8_t **dest,
                              std::uint32_t dxor, std::uint8_t const *sizes);
    avhuff_error decode_video(int width, int height, std::uint8_t const *source, std::uint32_t complength,
                              std::uint8_t *dest, std::uint32_t dstride, std::uint32_t dxor);
    avhuff_error decode_video_lossless(int width, int height, std::uint8_t const *source, std::uint32_t complength,
                                       std::uint8_t *dest, std::uint32_t dstride, std::uint32_t dxor);

    bitmap_yuy16 m_video;
    config m_config;
    deltarle_decoder m_ycontext;
    deltarle_decoder m_cbcontext;
    deltarle_decoder m_crcontext;
    huffman_8bit_decoder m_audiohi_decoder;
    huffman_8bit_decoder m_audiolo_decoder;
    flac_decoder m_flac_decoder;
};

#endif
