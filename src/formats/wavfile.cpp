/*
 * Carries PCM samples between RIFF chunks and a cassette image. Identifying and loading share one
 * chunk walk, wavfile_process: the first wants only the options it fills from "fmt ", the second
 * also has the samples read when "data" comes by. The sample format and the waveform flags pass
 * from the one chunk to the other within that walk, so their order matters. Saving builds its
 * header in memory, writes it, then places the samples right behind it.
 */
#include "wavfile.h"

#include "flopio.h"

#include <algorithm>
#include <cstring>

cassette_image::Format const cassette_image::wavfile_format = {"wav", wavfile_identify, wavfile_load, wavfile_save};

namespace
{

constexpr u8 magic1[4] = {'R', 'I', 'F', 'F'};
constexpr u8 magic2[4] = {'W', 'A', 'V', 'E'};
constexpr u8 format_tag_id[4] = {'f', 'm', 't', ' '};
constexpr u8 data_tag_id[4] = {'d', 'a', 't', 'a'};

// 12 bytes of RIFF header, 8 + 16 of "fmt " chunk and the 8-byte head of "data"; the samples start
// here.
constexpr u32 WAV_HEADER_SIZE = 44;

// A chunk identifier is four printable characters.
bool is_chunk_id(u8 const *id) noexcept
{
    return std::all_of(id, id + 4, [](u8 c) { return c >= 0x20 && c < 0x7f; });
}

// Where the chunk after one of odd length starts. RIFF pads such a chunk with a zero byte; files
// whose writers left the pad out have the next identifier right there, and are read as well.
u64 after_odd_chunk(cassette_image *cassette, u64 offset, u64 end)
{
    u8 next[4] = {};
    // With fewer than four bytes left, next stays zero and counts as no identifier, so the pad is
    // stepped over; an offset that thereby passes the end stops the walk.
    if (flopio::fits(offset, sizeof(next), end))
        cassette->image_read(next, offset, sizeof(next));
    return is_chunk_id(next) ? offset : offset + 1;
}

cassette_image::error wavfile_process(cassette_image *cassette, cassette_image::Options *opts, bool read_waveform)
{
    u8 header[12] = {};
    cassette->image_read(header, 0, sizeof(header));
    if (std::memcmp(header, magic1, 4) || std::memcmp(header + 8, magic2, 4))
        return cassette_image::ERR_INVALID_IMAGE;
    u64 const file_size = cassette->image_size();
    // The RIFF size leaves out the first 8 bytes. The smaller of it and the real size bounds the
    // walk, so bytes behind the RIFF data are ignored and an overstated size is cut back. The sum
    // is done in 64 bits and cannot wrap.
    u64 const end = std::min<u64>(file_size, u64(flopio::le32(header + 4)) + 8);
    if (end <= 12)
        return cassette_image::ERR_NONE;

    bool format_seen = false;
    int waveform_flags = 0;
    u64 offset = 12;
    while (offset < end)
    {
        // A tail too short for a chunk header (the pad of the last chunk, say) ends the walk.
        if (!flopio::fits(offset, 8, end))
            break;
        u8 chunk[8] = {};
        cassette->image_read(chunk, offset, 8);
        u32 const length = flopio::le32(chunk + 4);
        if (!flopio::fits(offset + 8, length, end))
            return cassette_image::ERR_INVALID_IMAGE;

        if (!std::memcmp(chunk, format_tag_id, 4))
        {
            // A longer chunk is accepted and its extra bytes skipped; a second one is refused, as
            // the format may not change during the walk.
            if (length < 16 || format_seen)
                return cassette_image::ERR_INVALID_IMAGE;
            format_seen = true;
            u8 fmt[16];
            cassette->image_read(fmt, offset + 8, sizeof(fmt));
            u16 const format_tag = flopio::le16(fmt);
            u16 const channels = flopio::le16(fmt + 2);
            u32 const rate = flopio::le32(fmt + 4);
            u32 const bytes_per_second = flopio::le32(fmt + 8);
            u16 const bits = flopio::le16(fmt + 14);
            opts->sample_frequency = rate;
            opts->channels = channels;
            opts->bits_per_sample = bits;
            // Tag 1 is plain PCM. The byte rate must agree with the other fields: 16 bits, 2
            // channels and 44100 Hz need 16 * 2 * 44100 / 8 = 176400.
            if (format_tag != 1 || bytes_per_second != u32(bits * channels * rate) / 8)
                return cassette_image::ERR_INVALID_IMAGE;
            // Counts are divided by these below.
            if (!channels || !rate)
                return cassette_image::ERR_INVALID_IMAGE;
            switch (bits)
            {
            case 8:
                // WAVE keeps 8-bit samples unsigned and wider ones signed, so only this case needs
                // the extra flag.
                waveform_flags = cassette_image::WAVE_8BIT | cassette_image::WAVE_UNSIGNED;
                break;
            case 16:
                waveform_flags = cassette_image::WAVE_16BIT;
                break;
            case 32:
                waveform_flags = cassette_image::WAVE_32BIT;
                break;
            default:
                return cassette_image::ERR_INVALID_IMAGE;
            }
        }
        else if (!std::memcmp(chunk, data_tag_id, 4))
        {
            if (!format_seen)
                return cassette_image::ERR_INVALID_IMAGE;
            if (read_waveform)
            {
                // Samples per channel: 176400 bytes of 16-bit stereo give 176400 / 2 / 2 = 44100,
                // one second at 44100 Hz. An incomplete last frame is dropped by the division.
                std::size_t const count = std::size_t(length / (u32(opts->bits_per_sample) / 8) / u32(opts->channels));
                cassette->read_samples(opts->channels, 0.0, double(count) / double(opts->sample_frequency), count,
                                       offset + 8, waveform_flags);
            }
        }
        offset += 8 + u64(length);
        if (length & 1)
            offset = after_odd_chunk(cassette, offset, end);
    }
    return cassette_image::ERR_NONE;
}

} // namespace

cassette_image::error wavfile_identify(cassette_image *cassette, cassette_image::Options *opts)
{
    return wavfile_process(cassette, opts, false);
}

cassette_image::error wavfile_load(cassette_image *cassette)
{
    // Needed only to carry the format from "fmt " to "data" inside the walk; dropped afterwards.
    cassette_image::Options opts;
    return wavfile_process(cassette, &opts, true);
}

cassette_image::error wavfile_save(cassette_image *cassette, cassette_image::Info const *info)
{
    // Two bytes per sample. The limit keeps data_size + 36 within the 32-bit RIFF size, 36 being
    // the header's 44 bytes less the first 8.
    u64 const data_size = u64(info->channels) * info->sample_count * 2;
    if (info->channels <= 0 || data_size > 0xffffffffu - 36)
        return cassette_image::ERR_UNSUPPORTED;
    // The duration passed to write_samples is divided by this rate.
    if (!info->sample_frequency)
        return cassette_image::ERR_UNSUPPORTED;
    u8 header[WAV_HEADER_SIZE];
    std::memcpy(header, magic1, 4);
    flopio::put_le32(header + 4, u32(data_size + 36));
    std::memcpy(header + 8, magic2, 4);
    std::memcpy(header + 12, format_tag_id, 4);
    flopio::put_le32(header + 16, 16);
    flopio::put_le16(header + 20, 1);
    flopio::put_le16(header + 22, u16(info->channels));
    flopio::put_le32(header + 24, info->sample_frequency);
    // Byte rate, then bytes per frame: 2 channels at 44100 Hz give 176400 and 4. The loader checks
    // the first of them.
    flopio::put_le32(header + 28, u32(info->channels) * info->sample_frequency * 2);
    flopio::put_le16(header + 32, u16(info->channels * 2));
    flopio::put_le16(header + 34, 16);
    std::memcpy(header + 36, data_tag_id, 4);
    flopio::put_le32(header + 40, u32(data_size));
    if (!cassette->image_write(header, 0, sizeof(header)))
        return cassette_image::ERR_INTERNAL;
    return cassette->write_samples(info->channels, 0.0, double(info->sample_count) / info->sample_frequency,
                                   std::size_t(info->sample_count), WAV_HEADER_SIZE, cassette_image::WAVE_16BIT);
}
