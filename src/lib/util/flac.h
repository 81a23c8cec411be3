// FLAC decoding of 16-bit samples over libFLAC's stream decoder, reading a stream from its
// current position.
#ifndef ZELK_UTIL_FLAC_H
#define ZELK_UTIL_FLAC_H

#include "ioprocs.h"

#include <cstdint>

class flac_decoder
{
public:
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
    bool reset(util::read_stream &stream);

    // Decodes num_samples sample frames, the channels interleaved; false on a decoder error, a
    // frame of another channel count or the end of the input before all were produced.
    bool decode_interleaved(std::int16_t *samples, std::uint32_t num_samples, bool swap_endian);

    // Ends decoding; the input bytes consumed.
    std::uint32_t finish();

private:
    // The library's callbacks reach the members through this.
    friend struct flac_decoder_callbacks;

    // The library's decoder, opaque here.
    void *m_decoder;
    util::read_stream *m_stream = nullptr;
    std::uint32_t m_sample_rate = 0;
    std::uint8_t m_channels = 0;
    std::uint8_t m_bits_per_sample = 0;
    std::uint64_t m_total_samples = 0;
    std::uint32_t m_compressed_offset = 0;
    std::int16_t *m_output = nullptr;
    std::uint32_t m_output_offset = 0;
    std::uint32_t m_output_length = 0;
    bool m_swap = false;
    bool m_frame_error = false;
};

#endif
