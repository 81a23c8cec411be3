/*
 * Both halves drive libFLAC through callbacks that receive the wrapper object as client data and
 * use its private fields as shared state. In the encoder, 16-bit samples are widened in batches
 * and passed to the library, whose output comes back through the write callback to a stream or
 * memory buffer. In the decoder, the read callback supplies input and the write callback puts
 * converted samples into the caller's arrays, while run_decoder loops until enough frames have
 * arrived. A block goes through reset, then encode or decode calls, then finish. A reset must come
 * first because it stores the source or sink and initialises the library object with its
 * callbacks.
 */
#include "flac.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// The classes keep their library objects as void pointers, so code that includes the header does
// not need libFLAC's own headers. The casts back are gathered in this helper and the next one.
FLAC__StreamDecoder *handle(void *decoder) noexcept
{
    return static_cast<FLAC__StreamDecoder *>(decoder);
}

FLAC__StreamEncoder *encoder_handle(void *encoder) noexcept
{
    return static_cast<FLAC__StreamEncoder *>(encoder);
}

// The index counts samples, not bytes: index 3 reads bytes 6 and 7. Copying bytes avoids an
// unaligned 16-bit access when the caller's buffer starts at an odd address.
std::int16_t load_sample(std::int16_t const *samples, std::size_t index) noexcept
{
    std::int16_t value;
    std::memcpy(&value, reinterpret_cast<std::uint8_t const *>(samples) + index * 2, 2);
    return value;
}

void store_sample(std::int16_t *samples, std::size_t index, std::uint16_t value) noexcept
{
    std::memcpy(reinterpret_cast<std::uint8_t *>(samples) + index * 2, &value, 2);
}

// The swap works on unsigned values so that the right shift brings in no sign bits, and the sign
// is extended only on return. For example, 0x00ff swaps to 0xff00 and comes back as -256.
std::int32_t widen(std::int16_t value, bool swap) noexcept
{
    if (swap)
        value = std::int16_t(std::uint16_t((std::uint16_t(value) << 8) | (std::uint16_t(value) >> 8)));
    return value;
}

} // namespace

//-------------------------------------------------
//  encoder
//-------------------------------------------------

struct flac_encoder_callbacks
{
    static FLAC__StreamEncoderWriteStatus write(FLAC__StreamEncoder const *encoder, FLAC__byte const buffer[],
                                                std::size_t bytes, std::uint32_t samples, std::uint32_t current_frame,
                                                void *client_data);
};

// The other constructors delegate here, so the library object exists before they call reset, and
// the destructor still runs if their own bodies throw.
flac_encoder::flac_encoder() : m_encoder(FLAC__stream_encoder_new())
{
    if (!m_encoder)
        throw std::bad_alloc();
}

flac_encoder::flac_encoder(void *buffer, std::uint32_t buflength) : flac_encoder()
{
    reset(buffer, buflength);
}

flac_encoder::flac_encoder(util::random_write &stream) : flac_encoder()
{
    reset(stream);
}

// Deleting a libFLAC encoder also finishes it, which could write to a buffer or stream the caller
// has already released. Abandoning first detaches that sink.
flac_encoder::~flac_encoder()
{
    abandon();
    FLAC__stream_encoder_delete(encoder_handle(m_encoder));
}

// Ends a block without delivering its remaining output. An encoder that is not initialised is left
// alone, and its sink fields keep their values.
void flac_encoder::abandon() noexcept
{
    // A block never finished: its last frames go nowhere.
    if (FLAC__stream_encoder_get_state(encoder_handle(m_encoder)) != FLAC__STREAM_ENCODER_UNINITIALIZED)
    {
        // The sink must be cleared before the finish call, which flushes pending frames through
        // the write callback. With neither a stream nor a buffer set, that callback merely counts
        // the bytes.
        m_stream = nullptr;
        m_compressed_start = nullptr;
        m_compressed_length = 0;
        FLAC__stream_encoder_finish(encoder_handle(m_encoder));
    }
}

// The old block is abandoned before the new sink is stored, since abandoning clears these same
// fields and its flush would otherwise land in the new buffer. The buffer is not copied, so it
// must stay valid until the block is finished.
bool flac_encoder::reset(void *buffer, std::uint32_t buflength)
{
    abandon();
    m_compressed_start = static_cast<std::uint8_t *>(buffer);
    m_compressed_length = buflength;
    m_stream = nullptr;
    return reset();
}

bool flac_encoder::reset(util::random_write &stream)
{
    abandon();
    m_compressed_start = nullptr;
    m_compressed_length = 0;
    m_stream = &stream;
    return reset();
}

// Starts a block with the current settings and the sink already stored. After a finish this reuses
// the previous sink: a memory buffer is filled again from its start, while a stream is not
// repositioned.
bool flac_encoder::reset()
{
    FLAC__StreamEncoder *const encoder = encoder_handle(m_encoder);
    if (FLAC__stream_encoder_get_state(encoder) != FLAC__STREAM_ENCODER_UNINITIALIZED)
    {
        // Finishing emits the last frames of the old block: they must not reach the new sink.
        util::random_write *const stream = m_stream;
        std::uint8_t *const start = m_compressed_start;
        std::uint32_t const length = m_compressed_length;
        abandon();
        m_stream = stream;
        m_compressed_start = start;
        m_compressed_length = length;
    }

    // When stripping, the first 4 bytes to skip are the "fLaC" marker, and block headers are
    // parsed after it. Without stripping, audio counts as found from the start, so every byte goes
    // straight to the sink.
    m_compressed_offset = 0;
    m_ignore_bytes = m_strip_metadata ? 4 : 0;
    m_found_audio = !m_strip_metadata;

    // libFLAC accepts these settings only while the encoder is uninitialised, so they must follow
    // the abandon above and precede the init call.
    FLAC__stream_encoder_set_verify(encoder, false);
    FLAC__stream_encoder_set_compression_level(encoder, 8);
    FLAC__stream_encoder_set_channels(encoder, m_channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, m_sample_rate);
    // Zero means the total is unknown in advance.
    FLAC__stream_encoder_set_total_samples_estimate(encoder, 0);
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    // A block size of 0 leaves the choice to libFLAC. Turning off the streamable subset above
    // permits sizes outside the subset's limits.
    FLAC__stream_encoder_set_blocksize(encoder, m_block_size);
    // Without seek and tell callbacks the library cannot go back at the end to complete
    // STREAMINFO, so output is strictly sequential and works with a sink that cannot seek.
    return FLAC__stream_encoder_init_stream(encoder, &flac_encoder_callbacks::write, nullptr, nullptr, nullptr, this) ==
           FLAC__STREAM_ENCODER_INIT_STATUS_OK;
}

namespace
{

// Sample frames in batches of at most 2048 values, each sample widened to 32 bits; fetch(frame,
// channel) gives the 16-bit sample.
template <typename Fetch>
bool encode_batches(FLAC__StreamEncoder *encoder, std::uint32_t channels, std::uint32_t samples_per_channel,
                    bool swap_endian, Fetch &&fetch)
{
    FLAC__int32 converted[2048];
    // Batches hold whole sample frames: 2 channels give 1024 frames, and 6 channels give 341
    // frames or 2046 values. The channel count must not be 0 here, which both callers ensure.
    std::uint32_t const batch_frames = std::max<std::uint32_t>(1, 2048 / channels);
    // The minimum of one frame could exceed the array with more than 2048 channels, so this check
    // guards the writes below.
    if (batch_frames * channels > std::size(converted))
        return false;
    // The index runs on across batches while the remaining count falls, so fetch sees frame
    // numbers relative to the caller's whole input. With zero samples the library is not called
    // and the result is true.
    for (std::uint32_t index = 0; samples_per_channel != 0;)
    {
        std::uint32_t const frames = std::min(batch_frames, samples_per_channel);
        std::uint32_t out = 0;
        for (std::uint32_t s = 0; s < frames; ++s, ++index)
            for (std::uint32_t c = 0; c < channels; ++c)
                converted[out++] = widen(fetch(index, c), swap_endian);
        // The library expects the number of frames, not the number of values. On failure the
        // earlier batches have already been taken in, so the call cannot simply be repeated for
        // the same block.
        if (!FLAC__stream_encoder_process_interleaved(encoder, converted, frames))
            return false;
        samples_per_channel -= frames;
    }
    return true;
}

} // namespace

// A channel count of 0 is treated as 1 to keep the batch division valid. In stereo, frame 3 of
// channel 1 is sample 3 * 2 + 1 = 7; the index is computed as size_t so that long inputs do not
// overflow 32 bits.
bool flac_encoder::encode_interleaved(std::int16_t const *samples, std::uint32_t samples_per_channel, bool swap_endian)
{
    std::uint32_t const channels = m_channels ? m_channels : 1;
    return encode_batches(encoder_handle(m_encoder), channels, samples_per_channel, swap_endian,
                          [&](std::uint32_t frame, std::uint32_t channel)
                          { return load_sample(samples, std::size_t(frame) * channels + channel); });
}

// Every channel's array is read, so none of the pointers may be null, unlike the decoder's output
// arrays.
bool flac_encoder::encode(std::int16_t *const *samples, std::uint32_t samples_per_channel, bool swap_endian)
{
    std::uint32_t const channels = m_channels ? m_channels : 1;
    return encode_batches(encoder_handle(m_encoder), channels, samples_per_channel, swap_endian,
                          [&](std::uint32_t frame, std::uint32_t channel)
                          { return load_sample(samples[channel], frame); });
}

// Finishing comes first because it flushes the last, possibly short, block through the write
// callback, which moves both the stream position and the byte count returned below. With a memory
// buffer, a result larger than its length means that the output is incomplete.
std::uint32_t flac_encoder::finish()
{
    FLAC__stream_encoder_finish(encoder_handle(m_encoder));
    if (m_stream)
    {
        std::uint64_t position = 0;
        m_stream->tell(position);
        return std::uint32_t(position);
    }
    return m_compressed_offset;
}

// Routes the library's output to the sink. The skip state lives in the encoder object rather than
// in locals, because the marker, block headers and block bodies may be spread over several calls.
FLAC__StreamEncoderWriteStatus flac_encoder_callbacks::write(FLAC__StreamEncoder const *encoder,
                                                             FLAC__byte const buffer[], std::size_t bytes,
                                                             std::uint32_t samples, std::uint32_t current_frame,
                                                             void *client_data)
{
    (void)encoder;
    (void)samples;
    (void)current_frame;
    flac_encoder &me = *static_cast<flac_encoder *>(client_data);

    // With stripping, the marker and each metadata block (found by its own header) are skipped.
    std::size_t offset = 0;
    while (offset < bytes)
    {
        // Pending skips are tested before the audio flag. The header of the last metadata block
        // sets that flag while its own body is still to be skipped, so the reverse order would let
        // the body through as audio.
        if (me.m_ignore_bytes != 0)
        {
            std::uint32_t const skip = std::uint32_t(std::min<std::size_t>(bytes - offset, me.m_ignore_bytes));
            offset += skip;
            me.m_ignore_bytes -= skip;
        }
        else if (!me.m_found_audio)
        {
            // Block headers arrive whole, in their own writes.
            if (bytes - offset < 4)
                return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
            // The top bit of the first byte marks the last metadata block, and the next three
            // bytes hold the body length, high byte first. A header of 84 00 00 28 therefore means
            // that 40 more bytes are skipped and audio follows.
            me.m_found_audio = (buffer[offset] & 0x80) != 0;
            me.m_ignore_bytes = (std::uint32_t(buffer[offset + 1]) << 16) | (std::uint32_t(buffer[offset + 2]) << 8) |
                                buffer[offset + 3];
            offset += 4;
        }
        else
        {
            std::size_t const count = bytes - offset;
            if (me.m_stream)
            {
                std::size_t actual = 0;
                // A short write counts as a failure too, since a gap would corrupt the frames
                // after it. The fatal status makes the library call that triggered the write fail.
                if (me.m_stream->write(buffer + offset, count, actual) || actual != count)
                    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
            }
            else if (me.m_compressed_start && std::uint64_t(me.m_compressed_offset) + count <= me.m_compressed_length)
            {
                std::memcpy(me.m_compressed_start + me.m_compressed_offset, buffer + offset, count);
            }
            // The count grows even when nothing was copied, so finish can report the size needed.
            // It also keeps later pieces from being written after a gap.
            me.m_compressed_offset += std::uint32_t(count);
            offset = bytes;
        }
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

//-------------------------------------------------
//  decoder
//-------------------------------------------------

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

flac_decoder::flac_decoder() : m_decoder(FLAC__stream_decoder_new())
{
    if (!m_decoder)
        throw std::bad_alloc();
}

flac_decoder::flac_decoder(void const *buffer, std::uint32_t length, void const *buffer2, std::uint32_t length2)
    : flac_decoder()
{
    reset(buffer, length, buffer2, length2);
}

flac_decoder::flac_decoder(util::read_stream &stream) : flac_decoder()
{
    reset(stream);
}

// No step like the encoder's abandon is needed, because finishing a decoder sends no samples to
// the write callback.
flac_decoder::~flac_decoder()
{
    FLAC__stream_decoder_delete(handle(m_decoder));
}

std::uint64_t flac_decoder::total_samples() const noexcept
{
    return m_total_samples;
}

// A null buffer gets length 0, so the read callback never copies from it. The buffers are
// referenced, not copied, and must outlive the decoding.
bool flac_decoder::reset(void const *buffer, std::uint32_t length, void const *buffer2, std::uint32_t length2)
{
    m_stream = nullptr;
    m_compressed_start = static_cast<std::uint8_t const *>(buffer);
    m_compressed_length = buffer ? length : 0;
    m_compressed2_start = static_cast<std::uint8_t const *>(buffer2);
    m_compressed2_length = buffer2 ? length2 : 0;
    return reset();
}

// Clearing the buffer start also matters to finish, which compares it with the built header to
// decide whether to subtract the header's size.
bool flac_decoder::reset(util::read_stream &stream)
{
    m_stream = &stream;
    m_compressed_start = nullptr;
    m_compressed_length = 0;
    m_compressed2_start = nullptr;
    m_compressed2_length = 0;
    return reset();
}

// Makes bare frames look like a complete stream: the built header becomes the primary buffer and
// the frames the secondary one, which the read callback joins.
bool flac_decoder::reset(std::uint32_t sample_rate, std::uint8_t num_channels, std::uint32_t block_size,
                         void const *buffer, std::uint32_t length)
{
    // A STREAMINFO block, flagged as the last metadata block, of 16-bit samples without sizes,
    // count or signature.
    std::uint8_t *const h = m_custom_header;
    std::memset(h, 0, CUSTOM_HEADER_BYTES);
    std::memcpy(h, "fLaC", 4);
    // 0x80 combines the last-block flag with type 0, STREAMINFO. The body length 0x22 is 34 bytes,
    // which with the 4-byte marker and 4-byte block header makes the 42 bytes of
    // CUSTOM_HEADER_BYTES.
    h[4] = 0x80;
    h[7] = 0x22;
    // The minimum and maximum block size are the same 16-bit value, high byte first: 4096 is
    // stored as 10 00 in both places.
    h[8] = h[10] = std::uint8_t(block_size >> 8);
    h[9] = h[11] = std::uint8_t(block_size);
    // The rate takes 20 bits, then channels minus one takes 3 and bits per sample minus one takes
    // 5. For 44100 Hz stereo, 0x0ac44 gives 0a, c4 and 42; the 16-bit depth, stored as 15, has its
    // top bit 0 in that third byte and its lower four bits in the f0 that follows.
    h[18] = std::uint8_t(sample_rate >> 12);
    h[19] = std::uint8_t(sample_rate >> 4);
    h[20] = std::uint8_t(((sample_rate << 4) & 0xf0) | (((num_channels - 1) << 1) & 0x0e));
    h[21] = 0xf0;
    return reset(h, CUSTOM_HEADER_BYTES, buffer, length);
}

// Restarts decoding on the stored source. Memory input starts again at its first byte, but a
// stream is read on from wherever it stands. The properties are cleared first because the metadata
// callback fills them in only if a STREAMINFO block arrives.
bool flac_decoder::reset()
{
    m_compressed_offset = 0;
    m_sample_rate = 0;
    m_channels = 0;
    m_bits_per_sample = 0;
    m_total_samples = 0;
    // An initialised decoder refuses another init, so it is returned to the uninitialised state
    // first. On a fresh decoder this call does nothing.
    FLAC__stream_decoder_finish(handle(m_decoder));
    // Read, tell, write, metadata and error callbacks; no seek, length or end-of-file ones.
    if (FLAC__stream_decoder_init_stream(handle(m_decoder), &flac_decoder_callbacks::read, nullptr,
                                         &flac_decoder_callbacks::tell, nullptr, nullptr,
                                         &flac_decoder_callbacks::write, &flac_decoder_callbacks::metadata,
                                         &flac_decoder_callbacks::error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    // This already pulls input through the read callback, so the source fields must be set before
    // this point. It makes the channel count available before the first decode call, which relies
    // on it.
    return FLAC__stream_decoder_process_until_end_of_metadata(handle(m_decoder)) != 0;
}

// The array must hold num_samples times the channel count. Only the first output pointer is used
// in this mode.
bool flac_decoder::decode_interleaved(std::int16_t *samples, std::uint32_t num_samples, bool swap_endian)
{
    std::fill(std::begin(m_output), std::end(m_output), nullptr);
    m_output[0] = samples;
    m_interleaved = true;
    return run_decoder(num_samples, swap_endian);
}

bool flac_decoder::decode(std::int16_t **samples, std::uint32_t num_samples, bool swap_endian)
{
    // Checked before the loop below, which would otherwise run past the fixed m_output array.
    if (m_channels > MAX_CHANNELS)
        return false;
    // Always one array per channel: a missing channel 1 must not turn channel 0's array into an
    // interleaved buffer it is too small for.
    std::fill(std::begin(m_output), std::end(m_output), nullptr);
    for (int c = 0; c < m_channels; ++c)
        m_output[c] = samples[c];
    m_interleaved = false;
    return run_decoder(num_samples, swap_endian);
}

// Each library call handles one metadata block or audio frame, and the write callback advances
// m_output_offset, which ends this loop. Asking for 0 samples succeeds without reading anything.
bool flac_decoder::run_decoder(std::uint32_t num_samples, bool swap_endian)
{
    m_output_offset = 0;
    m_output_length = num_samples;
    m_swap = swap_endian;
    m_frame_error = false;
    while (m_output_offset < m_output_length)
    {
        if (!FLAC__stream_decoder_process_single(handle(m_decoder)) || m_frame_error)
            return false;
        // At the end of the stream the library call keeps succeeding without producing samples, so
        // this test stops an endless loop. Reaching the end with the last requested sample
        // delivered is still a success.
        if (FLAC__stream_decoder_get_state(handle(m_decoder)) == FLAC__STREAM_DECODER_END_OF_STREAM &&
            m_output_offset < m_output_length)
            return false;
    }
    return true;
}

std::uint32_t flac_decoder::finish()
{
    FLAC__uint64 position = 0;
    // The position must be queried before finishing, which discards the decoder's state. The
    // library takes the offset from the tell callback and subtracts the bytes it has buffered but
    // not used: with 8192 bytes read and 1192 unused, the position is 7000.
    FLAC__stream_decoder_get_decode_position(handle(m_decoder), &position);
    FLAC__stream_decoder_finish(handle(m_decoder));
    // The built header was never part of the caller's input, so position 7000 becomes 6958. The
    // test for 0 keeps the subtraction from wrapping.
    if (position != 0 && m_compressed_start == m_custom_header)
        position -= CUSTOM_HEADER_BYTES;
    return std::uint32_t(position);
}

// Fills the library's buffer as far as the input allows, from the stream if one is set and
// otherwise from the two memory buffers treated as one continuous range.
FLAC__StreamDecoderReadStatus flac_decoder_callbacks::read(FLAC__StreamDecoder const *decoder, FLAC__byte buffer[],
                                                           std::size_t *bytes, void *client_data)
{
    (void)decoder;
    flac_decoder &me = *static_cast<flac_decoder *>(client_data);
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
    else
    {
        // The primary buffer, then the secondary one, without a gap.
        std::uint32_t offset = me.m_compressed_offset;
        if (offset < me.m_compressed_length)
        {
            std::size_t const chunk = std::min<std::size_t>(wanted, me.m_compressed_length - offset);
            std::memcpy(buffer, me.m_compressed_start + offset, chunk);
            actual += chunk;
            offset += std::uint32_t(chunk);
        }
        // One request can span both buffers. With a 42-byte primary, a 5000-byte secondary and
        // 8192 bytes wanted, the first copy takes 42, the second starts at inner offset 0 and
        // takes 5000, and the next call finds nothing left.
        if (actual < wanted && offset >= me.m_compressed_length &&
            offset - me.m_compressed_length < me.m_compressed2_length)
        {
            std::uint32_t const inner = offset - me.m_compressed_length;
            std::size_t const chunk = std::min<std::size_t>(wanted - actual, me.m_compressed2_length - inner);
            std::memcpy(buffer + actual, me.m_compressed2_start + inner, chunk);
            actual += chunk;
        }
    }
    *bytes = actual;
    // The member moves once for both kinds of source, by the bytes delivered, because the tell
    // callback reports it as the input position.
    me.m_compressed_offset += std::uint32_t(actual);
    // The library keeps the bytes of a short read whatever the status; "end of stream" with
    // none ends the decode instead of asking again.
    return (actual < wanted) ? (actual == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                            : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE)
                             : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports how many input bytes the library has been given since the reset, including any built
// header. The position query in finish depends on it.
FLAC__StreamDecoderTellStatus flac_decoder_callbacks::tell(FLAC__StreamDecoder const *decoder,
                                                           FLAC__uint64 *absolute_byte_offset, void *client_data)
{
    (void)decoder;
    *absolute_byte_offset = static_cast<flac_decoder *>(client_data)->m_compressed_offset;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// Receives one decoded frame as separate 32-bit channel arrays and stores it at the current output
// offset in the layout chosen by the decode call.
FLAC__StreamDecoderWriteStatus flac_decoder_callbacks::write(FLAC__StreamDecoder const *decoder,
                                                             FLAC__Frame const *frame,
                                                             FLAC__int32 const *const buffer[], void *client_data)
{
    (void)decoder;
    flac_decoder &me = *static_cast<flac_decoder *>(client_data);
    unsigned const channels = frame->header.channels;
    // Every output holds the stream's channel count per frame; another count would write past
    // it, so such a frame ends the decode with nothing written.
    if (channels != me.m_channels || (me.m_interleaved && !me.m_output[0]) ||
        channels > unsigned(flac_decoder::MAX_CHANNELS))
    {
        // The flag lets run_decoder report failure for the refused frame.
        me.m_frame_error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Samples beyond the request are dropped, not kept: with 1000 still wanted from a 4096-sample
    // frame, the other 3096 are lost to the next call. A caller decoding in several calls should
    // therefore end each request on a frame boundary.
    unsigned const count = std::min<unsigned>(frame->header.blocksize, me.m_output_length - me.m_output_offset);
    // Works on the unsigned 16-bit pattern, so negative samples keep their bits: -2 becomes
    // 0xfffe, or 0xfeff when swapped.
    auto const convert = [swap = me.m_swap](FLAC__int32 sample)
    {
        auto const v = std::uint16_t(sample);
        return swap ? std::uint16_t((v << 8) | (v >> 8)) : v;
    };
    if (me.m_interleaved)
    {
        // The offset counts sample frames, so it is scaled by channels and 2 bytes: frame 4096 in
        // stereo starts at byte 16384.
        auto *dest = reinterpret_cast<std::uint8_t *>(me.m_output[0]) + std::size_t(me.m_output_offset) * channels * 2;
        // Stereo gives the same result as the general loop below but stores both samples in one
        // 4-byte copy.
        if (channels == 2)
        {
            for (unsigned s = 0; s < count; ++s, dest += 4)
            {
                std::uint16_t const pair[2] = {convert(buffer[0][s]), convert(buffer[1][s])};
                std::memcpy(dest, pair, 4);
            }
        }
        else
        {
            for (unsigned s = 0; s < count; ++s)
                for (unsigned c = 0; c < channels; ++c, dest += 2)
                {
                    std::uint16_t const value = convert(buffer[c][s]);
                    std::memcpy(dest, &value, 2);
                }
        }
    }
    else
    {
        // A null array skips just its own channel; the shared offset still advances for all of
        // them, so the others stay aligned in time.
        for (unsigned c = 0; c < channels; ++c)
            if (me.m_output[c])
                for (unsigned s = 0; s < count; ++s)
                    store_sample(me.m_output[c], me.m_output_offset + s, convert(buffer[c][s]));
    }
    me.m_output_offset += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// The channel count stored here is what decode uses to collect its arrays and what the write
// callback checks each frame against.
void flac_decoder_callbacks::metadata(FLAC__StreamDecoder const *decoder, FLAC__StreamMetadata const *metadata,
                                      void *client_data)
{
    (void)decoder;
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    flac_decoder &me = *static_cast<flac_decoder *>(client_data);
    me.m_sample_rate = metadata->data.stream_info.sample_rate;
    me.m_channels = std::uint8_t(metadata->data.stream_info.channels);
    me.m_bits_per_sample = std::uint8_t(metadata->data.stream_info.bits_per_sample);
    me.m_total_samples = metadata->data.stream_info.total_samples;
}

// libFLAC refuses to initialise a decoder without an error callback, so this one must exist even
// though it does nothing.
void flac_decoder_callbacks::error(FLAC__StreamDecoder const *decoder, FLAC__StreamDecoderErrorStatus status,
                                   void *client_data)
{
    // Library errors surface as failing calls.
    (void)decoder;
    (void)status;
    (void)client_data;
}
