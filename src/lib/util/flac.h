// FLAC coding of 16-bit samples over libFLAC's stream encoder and decoder.
//
// The encoder writes to a memory buffer or a writable stream and can strip the "fLaC" marker
// and every metadata block, leaving bare frames; the decoder reads a stream, one or two memory
// buffers, or bare frames behind a STREAMINFO block it builds itself (reset with a sample rate,
// channel count and block size). Both are reused block after block: reset, code, finish.
// Samples are read and written through byte copies, so buffers need no alignment.
#ifndef ZELK_UTIL_FLAC_H
#define ZELK_UTIL_FLAC_H

#include "ioprocs.h"

#include <cstdint>

class flac_encoder
{
public:
    flac_encoder();
    flac_encoder(void *buffer, std::uint32_t buflength);
    explicit flac_encoder(util::random_write &stream);
    ~flac_encoder();
    flac_encoder(flac_encoder const &) = delete;
    flac_encoder &operator=(flac_encoder const &) = delete;

    // Take effect at the next reset.
    void set_sample_rate(std::uint32_t sample_rate) noexcept { m_sample_rate = sample_rate; }
    void set_num_channels(std::uint8_t channels) noexcept { m_channels = channels; }
    void set_block_size(std::uint32_t block_size) noexcept { m_block_size = block_size; }
    void set_strip_metadata(bool strip) noexcept { m_strip_metadata = strip; }
    std::uint32_t sample_rate() const noexcept { return m_sample_rate; }
    std::uint8_t num_channels() const noexcept { return m_channels; }
    std::uint32_t block_size() const noexcept { return m_block_size; }
    bool strip_metadata() const noexcept { return m_strip_metadata; }

    bool reset();
    bool reset(void *buffer, std::uint32_t buflength);
    bool reset(util::random_write &stream);

    // Channels interleaved, or one array per channel; swap exchanges the bytes of every sample.
    bool encode_interleaved(std::int16_t const *samples, std::uint32_t samples_per_channel, bool swap_endian = false);
    bool encode(std::int16_t *const *samples, std::uint32_t samples_per_channel, bool swap_endian = false);

    // Ends the block: the bytes produced, counting those that did not fit in the buffer.
    std::uint32_t finish();

private:
    friend struct flac_encoder_callbacks;

    void abandon() noexcept;

    void *m_encoder; // the library's, opaque here
    util::random_write *m_stream = nullptr;
    std::uint32_t m_compressed_offset = 0;
    std::uint8_t *m_compressed_start = nullptr;
    std::uint32_t m_compressed_length = 0;
    std::uint32_t m_sample_rate = 44100;
    std::uint8_t m_channels = 2;
    std::uint32_t m_block_size = 0;
    bool m_strip_metadata = false;
    std::uint32_t m_ignore_bytes = 0;
    bool m_found_audio = false;
};

class flac_decoder
{
public:
    flac_decoder();
    // Memory input: the first buffer, then the second (which may be null with length 0).
    flac_decoder(void const *buffer, std::uint32_t length, void const *buffer2 = nullptr, std::uint32_t length2 = 0);
    // Reads the stream's metadata; a stream that is not FLAC leaves the properties at 0.
    explicit flac_decoder(util::read_stream &stream);
    ~flac_decoder();
    flac_decoder(flac_decoder const &) = delete;
    flac_decoder &operator=(flac_decoder const &) = delete;

    std::uint32_t sample_rate() const noexcept { return m_sample_rate; }
    std::uint8_t channels() const noexcept { return m_channels; }
    std::uint8_t bits_per_sample() const noexcept { return m_bits_per_sample; }
    // Samples per channel from the stream information; 0 when unknown.
    std::uint64_t total_samples() const noexcept;

    bool reset();
    bool reset(void const *buffer, std::uint32_t length, void const *buffer2 = nullptr, std::uint32_t length2 = 0);
    bool reset(util::read_stream &stream);
    // Bare frames: a STREAMINFO of 16-bit samples is put in front of them.
    bool reset(std::uint32_t sample_rate, std::uint8_t num_channels, std::uint32_t block_size, void const *buffer,
               std::uint32_t length);

    // Decodes num_samples sample frames, the channels interleaved, or into one array per channel
    // (null arrays are skipped, whichever they are); false on a decoder error, a frame of another channel count or
    // the end of the input before all were produced.
    bool decode_interleaved(std::int16_t *samples, std::uint32_t num_samples, bool swap_endian = false);
    bool decode(std::int16_t **samples, std::uint32_t num_samples, bool swap_endian = false);

    // Ends decoding; the input bytes consumed (without the built STREAMINFO).
    std::uint32_t finish();

private:
    // The library's callbacks reach the members through this.
    friend struct flac_decoder_callbacks;

    static constexpr int MAX_CHANNELS = 8;
    static constexpr std::uint32_t CUSTOM_HEADER_BYTES = 0x2a;

    bool run_decoder(std::uint32_t num_samples, bool swap_endian);

    // The library's decoder, opaque here.
    void *m_decoder;
    util::read_stream *m_stream = nullptr;
    std::uint32_t m_sample_rate = 0;
    std::uint8_t m_channels = 0;
    std::uint8_t m_bits_per_sample = 0;
    std::uint64_t m_total_samples = 0;
    std::uint32_t m_compressed_offset = 0;
    std::uint8_t const *m_compressed_start = nullptr;
    std::uint32_t m_compressed_length = 0;
    std::uint8_t const *m_compressed2_start = nullptr;
    std::uint32_t m_compressed2_length = 0;
    std::int16_t *m_output[MAX_CHANNELS] = {};
    std::uint32_t m_output_offset = 0;
    std::uint32_t m_output_length = 0;
    bool m_interleaved = true;
    bool m_swap = false;
    bool m_frame_error = false;
    std::uint8_t m_custom_header[CUSTOM_HEADER_BYTES] = {};
};

#endif
