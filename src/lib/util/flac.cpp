#include "flac.h"

#include <FLAC/stream_decoder.h>

#include <new>

namespace
{

flac_decoder *self(void *client_data) noexcept
{
    return static_cast<flac_decoder *>(client_data);
}

FLAC__StreamDecoder *handle(void *decoder) noexcept
{
    return static_cast<FLAC__StreamDecoder *>(decoder);
}

} // namespace

struct flac_decoder_callbacks
{
    static FLAC__StreamDecoderReadStatus read(FLAC__StreamDecoder const *decoder, FLAC__byte buffer[],
                                              std::size_t *bytes, void *client_data);
    static FLAC__StreamDecoderTellStatus tell(FLAC__StreamDecoder const *decoder, FLAC__uint64 *absolute_byte_offset,
                                              void *client_data);
    static FLAC__StreamDecoderWriteStatus write(FLAC__StreamDecoder const *decoder, FLAC__Frame const *frame,
                                                FLAC__int32 const *const buffer[], void *client_data);
    static void metadata(FLAC__StreamDecoder const *decoder, FLAC__StreamMetadata const *metadata, void *client_data);
    static void error(FLAC__StreamDecoder const *decoder, FLAC__StreamDecoderErrorStatus status, void *client_data);
};

flac_decoder::flac_decoder(util::read_stream &stream) : m_decoder(FLAC__stream_decoder_new())
{
    if (!m_decoder)
        throw std::bad_alloc();
    reset(stream);
}

flac_decoder::~flac_decoder()
{
    FLAC__stream_decoder_delete(handle(m_decoder));
}

std::uint64_t flac_decoder::total_samples() const noexcept
{
    return m_total_samples;
}

bool flac_decoder::reset(util::read_stream &stream)
{
    m_stream = &stream;
    return reset();
}

bool flac_decoder::reset()
{
    m_compressed_offset = 0;
    m_sample_rate = 0;
    m_channels = 0;
    m_bits_per_sample = 0;
    m_total_samples = 0;
    FLAC__stream_decoder_finish(handle(m_decoder));
    // Read, tell, write, metadata and error callbacks; no seek, length or end-of-file ones.
    if (FLAC__stream_decoder_init_stream(handle(m_decoder), &flac_decoder_callbacks::read, nullptr,
                                         &flac_decoder_callbacks::tell, nullptr, nullptr,
                                         &flac_decoder_callbacks::write, &flac_decoder_callbacks::metadata,
                                         &flac_decoder_callbacks::error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    return FLAC__stream_decoder_process_until_end_of_metadata(handle(m_decoder)) != 0;
}

bool flac_decoder::decode_interleaved(std::int16_t *samples, std::uint32_t num_samples, bool swap_endian)
{
    m_output = samples;
    m_output_offset = 0;
    m_output_length = num_samples;
    m_swap = swap_endian;
    m_frame_error = false;
    while (m_output_offset < m_output_length)
    {
        if (!FLAC__stream_decoder_process_single(handle(m_decoder)) || m_frame_error)
            return false;
        if (FLAC__stream_decoder_get_state(handle(m_decoder)) == FLAC__STREAM_DECODER_END_OF_STREAM &&
            m_output_offset < m_output_length)
            return false;
    }
    return true;
}

std::uint32_t flac_decoder::finish()
{
    FLAC__uint64 position = 0;
    FLAC__stream_decoder_get_decode_position(handle(m_decoder), &position);
    FLAC__stream_decoder_finish(handle(m_decoder));
    return std::uint32_t(position);
}

FLAC__StreamDecoderReadStatus flac_decoder_callbacks::read(FLAC__StreamDecoder const *decoder, FLAC__byte buffer[],
                                                          std::size_t *bytes, void *client_data)
{
    (void)decoder;
    flac_decoder &me = *self(client_data);
    std::size_t const wanted = *bytes;
    std::size_t actual = 0;
    if (me.m_stream)
    {
        // A short read is the end of the input; a read error ends it too.
        std::size_t done = 0;
        while (actual < wanted)
        {
            if (me.m_stream->read(buffer + actual, wanted - actual, done) || done == 0)
                break;
            actual += done;
        }
    }
    *bytes = actual;
    me.m_compressed_offset += std::uint32_t(actual);
    // The library wants the bytes of a short read with "continue"; "end of stream" only once
    // nothing is left, or it would drop them.
    return (actual == 0 && wanted != 0) ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                        : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus flac_decoder_callbacks::tell(FLAC__StreamDecoder const *decoder,
                                                          FLAC__uint64 *absolute_byte_offset, void *client_data)
{
    (void)decoder;
    *absolute_byte_offset = self(client_data)->m_compressed_offset;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus flac_decoder_callbacks::write(FLAC__StreamDecoder const *decoder, FLAC__Frame const *frame,
                                                            FLAC__int32 const *const buffer[], void *client_data)
{
    (void)decoder;
    flac_decoder &me = *self(client_data);
    unsigned const channels = frame->header.channels;
    // The interleaved buffer holds the stream's channel count per frame; another count would
    // write past it.
    if (channels != me.m_channels || !me.m_output)
    {
        me.m_frame_error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    int const shift = me.m_swap ? 8 : 0;
    for (unsigned s = 0; s < frame->header.blocksize && me.m_output_offset < me.m_output_length; ++s)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            auto const v = std::uint16_t(buffer[c][s]);
            me.m_output[std::size_t(me.m_output_offset) * channels + c] =
                std::int16_t(std::uint16_t((v << shift) | (v >> shift)));
        }
        ++me.m_output_offset;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_decoder_callbacks::metadata(FLAC__StreamDecoder const *decoder, FLAC__StreamMetadata const *metadata,
                                      void *client_data)
{
    (void)decoder;
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    flac_decoder &me = *self(client_data);
    me.m_sample_rate = metadata->data.stream_info.sample_rate;
    me.m_channels = std::uint8_t(metadata->data.stream_info.channels);
    me.m_bits_per_sample = std::uint8_t(metadata->data.stream_info.bits_per_sample);
    me.m_total_samples = metadata->data.stream_info.total_samples;
}

void flac_decoder_callbacks::error(FLAC__StreamDecoder const *decoder, FLAC__StreamDecoderErrorStatus status,
                                   void *client_data)
{
    // Library errors surface as failing calls.
    (void)decoder;
    (void)status;
    (void)client_data;
}
