/*
 * Plays mono sounds on independent channels, each with a sound stream of its own. Device start
 * reads the WAV and FLAC files into 16-bit sample data and then makes the channels. A start call
 * points a channel at one of those samples or at a caller's buffer, and the stream update moves a
 * fractional position through it at the channel's frequency. A null source means silence. Saved
 * states carry a sample's number and position rather than its address, so the step after a load
 * looks the data up again.
 */
#include "samples.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "lib/util/flac.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_DEVICE_TYPE(SAMPLES, samples_device, "samples", "Samples")

namespace
{

// The casts come before the shifts because a u8 promotes to a signed int, which a shift by 24
// could overflow. Bytes 44 AC 00 00 in hexadecimal give 44100.
u32 le32(u8 const *bytes) noexcept
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

u16 le16(u8 const *bytes) noexcept
{
    return u16(bytes[0] | (bytes[1] << 8));
}

// A FLAC frame holds at most 65,535 samples in at least 11 bytes: no valid file claims more.
constexpr u64 MAX_FLAC_SAMPLES = u64(1) << 26;
// 65,535 samples in 11 bytes is about 5,958 per byte, and this is the next power of two. A
// 1,000-byte file may thus claim up to 8,192,000 samples.
constexpr u64 MAX_FLAC_SAMPLES_PER_BYTE = 8192;

} // namespace

samples_device::samples_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : samples_device(mconfig, SAMPLES, tag, owner, clock)
{
}

samples_device::samples_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                               u32 clock)
    : device_t(mconfig, type, tag, owner, clock), device_sound_interface(mconfig, *this), m_samples_start_cb(*this)
{
}

// The channel list is empty until device_start sizes it, so any channel number is fatal before
// then.
samples_device::channel_t &samples_device::checked(u8 channel)
{
    if (channel >= m_channel.size())
        throw emu_fatalerror("Samples device '%s' attempted to use nonexistent channel %d (%d max)\n", tag(),
                             int(channel), int(m_channel.size()));
    return m_channel[channel];
}

// The cast only shares the range check: the other overload changes nothing itself.
samples_device::channel_t const &samples_device::checked(u8 channel) const
{
    return const_cast<samples_device *>(this)->checked(channel);
}

void samples_device::start(u8 channel, u32 samplenum, bool loop)
{
    channel_t &chan = checked(channel);
    // With samples switched off or no names given, a start is silently ignored. This test must
    // precede the range check, which would otherwise make every number fatal.
    if (m_sample.empty())
        return;
    if (samplenum >= m_sample.size())
        throw emu_fatalerror("Samples device '%s' attempted to start nonexistent sample %d (%d max)\n", tag(),
                             int(samplenum), int(m_sample.size()));

    // Output up to the present moment has to be made from the old source before the fields below
    // replace it.
    chan.stream->update();
    sample_t const &sample = m_sample[samplenum];
    // A sample whose file could not be opened keeps its number but has no data. It becomes a null
    // source here, so the update never takes a remainder by a zero length.
    chan.source = sample.data.empty() ? nullptr : sample.data.data();
    chan.source_num = sample.data.empty() ? -1 : s32(samplenum);
    chan.source_len = u32(sample.data.size());
    chan.playing_len = chan.source_len;
    chan.pos = 0.0;
    chan.loop = loop;
    chan.basefreq = chan.curfreq = sample.frequency;
}

// The caller keeps ownership of the buffer, which must stay valid for as long as the channel plays
// it, since only the pointer is kept. A count of zero leaves the channel silent. The source number
// is -1 because no loaded sample stands behind the data.
void samples_device::start_raw(u8 channel, s16 const *sampledata, u32 samples, u32 frequency, bool loop)
{
    channel_t &chan = checked(channel);
    chan.stream->update();
    chan.source = samples ? sampledata : nullptr;
    chan.source_num = -1;
    chan.source_len = samples;
    chan.playing_len = samples;
    chan.pos = 0.0;
    chan.basefreq = chan.curfreq = frequency;
    chan.loop = loop;
}

void samples_device::set_frequency(u8 channel, u32 frequency)
{
    channel_t &chan = checked(channel);
    // Brings the stream up to date at the old frequency, so the new one applies from now on and
    // not to output still owed.
    chan.stream->update();
    chan.curfreq = frequency;
}

void samples_device::set_volume(u8 channel, float volume)
{
    // Called only for its fatal error on a bad channel. The channel number then serves as the
    // output number, as device_start allocates one single-output stream per channel in order.
    checked(channel);
    set_output_gain(channel, volume);
}

// The position and source stay put, so playback resumes where it stopped. Neither start nor stop
// touches this flag: a sound started on a paused channel stays silent until the pause is lifted.
void samples_device::pause(u8 channel, bool pause)
{
    checked(channel).paused = pause;
}

void samples_device::stop(u8 channel)
{
    channel_t &chan = checked(channel);
    chan.source = nullptr;
    // Clearing the number as well keeps a later state load from bringing the stopped sample back.
    chan.source_num = -1;
}

void samples_device::stop_all()
{
    for (u8 channel = 0; channel < m_channel.size(); ++channel)
        stop(channel);
}

// The rate given when the sound was started; set_frequency does not alter it.
u32 samples_device::base_frequency(u8 channel) const
{
    return checked(channel).basefreq;
}

bool samples_device::playing(u8 channel) const
{
    channel_t const &chan = checked(channel);
    // A sound that does not loop is ended inside the stream update, so without this call one that
    // has already run out could still be reported as playing. A paused channel counts as playing.
    chan.stream->update();
    return chan.source != nullptr;
}

void samples_device::device_start()
{
    load_samples();

    m_channel.resize(m_channels);
    for (std::size_t i = 0; i < m_channel.size(); ++i)
    {
        channel_t &chan = m_channel[i];
        chan.stream = stream_alloc(0, 1, int(SAMPLE_RATE_OUTPUT_ADAPTIVE));
        // The source pointer means nothing in another run, so its number is saved instead and
        // device_post_load turns it back into a pointer.
        save_item(chan.source_num, "chan.source_num", int(i));
        save_item(chan.source_len, "chan.source_len", int(i));
        save_item(chan.pos, "chan.pos", int(i));
        save_item(chan.loop, "chan.loop", int(i));
        save_item(chan.paused, "chan.paused", int(i));
    }
    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(&state); },
                                                                   "samples_device::check_load"));

    if (!m_samples_start_cb.isnull())
    {
        // Runs last, when samples and channels both exist, so the callback can already start
        // sounds.
        m_samples_start_cb.resolve();
        m_samples_start_cb();
    }
}

// An empty result accepts the state. Negative and NaN positions must be caught here: both would
// slip past the end-of-sample test in device_post_load and then be converted to an array index.
std::string samples_device::check_load(void const *incoming_state) const
{
    auto const &state = *static_cast<save_manager::incoming_state const *>(incoming_state);
    for (std::size_t i = 0; i < m_channel.size(); ++i)
    {
        void const *p = state.incoming(&m_channel[i].pos);
        if (!p)
            continue;
        double pos;
        std::memcpy(&pos, p, sizeof(pos));
        if (!std::isfinite(pos) || pos < 0.0)
            return util::string_format("Samples device '%s': invalid position of channel %d in saved state", tag(),
                                       int(i));
    }
    return {};
}

void samples_device::device_reset()
{
    stop_all();
}

void samples_device::device_post_load()
{
    for (channel_t &chan : m_channel)
    {
        // The number may lie beyond this run's list, for instance when samples are switched off
        // now but were on when the state was saved.
        if (chan.source_num >= 0 && std::size_t(chan.source_num) < m_sample.size())
        {
            sample_t const &sample = m_sample[std::size_t(chan.source_num)];
            chan.source = sample.data.empty() ? nullptr : sample.data.data();
            // This run's own length replaces the saved one, because the file loaded now may be
            // shorter or longer.
            chan.source_len = u32(sample.data.size());
            chan.playing_len = chan.source_len;
            if (sample.data.empty())
                chan.source_num = -1;
            // The frequencies are not saved: a machine that never played this channel would
            // step it at 0 Hz and hold one value for ever. The base is the sample's own rate;
            // a channel this run has not re-pitched plays at it.
            chan.basefreq = sample.frequency;
            if (chan.curfreq == 0)
                chan.curfreq = sample.frequency;
        }
        else
        {
            // Raw data, or a number this run does not have: the channel keeps what it plays,
            // never longer than that is.
            chan.source_num = -1;
            chan.source_len = std::min(chan.source_len, chan.playing_len);
        }

        // Restores the rule the stream update relies on, that a playing position is below the
        // length. With a length of 4, a looping channel at 10.5 moves to 2.5, while one that does
        // not loop ends.
        if (chan.source && chan.pos >= chan.source_len)
        {
            if (chan.loop && chan.source_len != 0)
                chan.pos = std::fmod(std::floor(chan.pos), double(chan.source_len)) + (chan.pos - std::floor(chan.pos));
            else
            {
                chan.source = nullptr;
                chan.source_num = -1;
            }
        }
    }
}

void samples_device::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                         std::vector<write_stream_view> &outputs)
{
    (void)inputs;
    // Each channel owns one stream, so the stream's address identifies the channel.
    auto const found = std::find_if(m_channel.begin(), m_channel.end(),
                                    [&stream](channel_t const &chan) { return chan.stream == &stream; });
    if (found == m_channel.end())
        return;
    channel_t &chan = *found;
    write_stream_view &buffer = outputs[0];

    if (!chan.source || chan.paused)
    {
        buffer.fill(0.0f);
        return;
    }

    // Source samples to advance per output sample: 11025 Hz into a 44100 Hz stream gives 0.25. It
    // is worked out on each update from the buffer's current rate.
    double const step = double(chan.curfreq) / double(buffer.sample_rate());
    s16 const *const source = chan.source;
    u32 const len = chan.source_len;
    for (s32 i = 0; i < buffer.samples(); ++i)
    {
        // The position is below the length on entry and after each step, so this index is in
        // range. At position 2.25 of 4 samples, n is 2 and f is 0.25; the second index wraps to 0,
        // giving 0.75 of sample 2 plus 0.25 of sample 0.
        u32 const n = u32(chan.pos);
        double const f = chan.pos - double(n);
        // Interpolating toward the value two ahead is what this device has always done.
        double const value = double(source[n]) * (1.0 - f) + double(source[(n + 2) % len]) * f;
        buffer.put(i, float(value / 32768.0));

        chan.pos += step;
        if (chan.pos >= double(len))
        {
            if (chan.loop)
                chan.pos = std::fmod(chan.pos, double(len));
            else
            {
                chan.source = nullptr;
                chan.source_num = -1;
                // Output i is already written, so silence begins at the next one.
                buffer.fill(0.0f, i + 1);
                return;
            }
        }
    }
}

bool samples_device::load_samples()
{
    if (!machine().options().int_value(emu_options::OPTION_SAMPLES))
        return false;

    char const *altbasename = nullptr;
    char const *const *names = m_names;
    // A first entry starting with an asterisk is no sample but a second folder to search. The list
    // "*alt", "shot" gives the folder "alt" and makes "shot" sample 0.
    if (names && names[0] && names[0][0] == '*')
        altbasename = names++[0] + 1;

    std::size_t count = 0;
    while (names && names[count])
        ++count;
    m_sample.clear();
    // Every name gets an entry whether or not its file opens, so sample numbers always match
    // places in the list.
    m_sample.resize(count);

    bool ok = true;
    std::string const &basename = machine().basename();
    char const *const path = machine().options().value(emu_options::OPTION_SAMPLEPATH);
    for (std::size_t index = 0; index < count; ++index)
    {
        emu_file file(path ? path : "", OPEN_FLAG_READ);
        // The order is FLAC in the machine's folder, FLAC in the alternate one, then WAV in the
        // same two. A FLAC file in either folder therefore wins over a WAV file.
        std::error_condition filerr = file.open(util::string_format("%s/%s.flac", basename, names[index]));
        if (filerr && altbasename)
            filerr = file.open(util::string_format("%s/%s.flac", altbasename, names[index]));
        if (filerr)
            filerr = file.open(util::string_format("%s/%s.wav", basename, names[index]));
        if (filerr && altbasename)
            filerr = file.open(util::string_format("%s/%s.wav", altbasename, names[index]));

        if (!filerr)
            read_sample(file, m_sample[index]);
        else
        {
            logerror("Error opening sample '%s' (%s:%d %s)\n", names[index], filerr.category().name(), filerr.value(),
                     filerr.message());
            ok = false;
        }
    }
    return ok;
}

bool samples_device::read_sample(emu_file &file, sample_t &sample)
{
    char tag[4];
    // These four bytes are consumed: the WAV reader carries on after them, while the FLAC reader
    // rewinds.
    if (file.read(tag, 4) < 4)
    {
        osd_printf_warning("Unable to read %s, 0-byte file?\n", file.filename());
        return false;
    }
    if (std::memcmp(tag, "RIFF", 4) == 0)
        return read_wav_sample(file, sample);
    if (std::memcmp(tag, "fLaC", 4) == 0)
        return read_flac_sample(file, sample);
    osd_printf_warning("Unable to read %s, corrupt file?\n", file.filename());
    return false;
}

bool samples_device::read_wav_sample(emu_file &file, sample_t &sample)
{
    char const *const name = file.filename();
    // 64 bits, so that a huge chunk length can never wrap the offset back below the RIFF size.
    u64 offset = 4;
    u8 buf[16];

    // The offset grows by the bytes actually read, so a short read shows up as an offset below the
    // expected 8 or 12.
    offset += file.read(buf, 4);
    if (offset < 8)
    {
        osd_printf_warning("Unexpected size offset %u (%s)\n", u32(offset), name);
        return false;
    }
    u32 const filesize = le32(buf);

    offset += file.read(buf, 4);
    if (offset < 12)
    {
        osd_printf_warning("Unexpected WAVE offset %u (%s)\n", u32(offset), name);
        return false;
    }
    if (std::memcmp(buf, "WAVE", 4) != 0)
    {
        osd_printf_warning("Could not find WAVE header (%s)\n", name);
        return false;
    }

    // Finds a chunk by walking forward over the others.
    auto const find_chunk = [&](char const *wanted, u32 &length)
    {
        // On success the file stands at the chunk's first content byte and length holds its size.
        // Each search goes on from where the file stands, so the data chunk must follow the fmt
        // chunk.
        while (true)
        {
            u32 const got = file.read(buf, 8);
            offset += got;
            if (got < 8)
                return false;
            length = le32(buf + 4);
            if (std::memcmp(buf, wanted, 4) == 0)
                return true;
            file.seek(s64(length), SEEK_CUR);
            offset += length;
            if (offset >= filesize)
                return false;
        }
    };

    u32 length = 0;
    if (!find_chunk("fmt ", length))
    {
        osd_printf_warning("Could not find fmt tag (%s)\n", name);
        return false;
    }
    if (length < 16)
    {
        osd_printf_warning("unsupported fmt chunk length %u - at least 16 bytes are needed (%s)\n", length, name);
        return false;
    }
    // If the file ends inside the chunk, the missing fields read as zero and fail the checks
    // below.
    std::memset(buf, 0, sizeof(buf));
    offset += file.read(buf, 16);
    // The fields are copied out now because the next chunk search overwrites the buffer.
    u16 const format = le16(buf);
    u16 const channels = le16(buf + 2);
    u32 const rate = le32(buf + 4);
    u16 const bits = le16(buf + 14);
    if (format != 1)
    {
        osd_printf_warning("unsupported format %u - only PCM is supported (%s)\n", format, name);
        return false;
    }
    if (channels != 1)
    {
        osd_printf_warning("unsupported number of channels %u - only mono is supported (%s)\n", channels, name);
        return false;
    }
    if (bits != 8 && bits != 16)
    {
        osd_printf_warning("unsupported bits/sample %u - only 8 and 16 are supported (%s)\n", bits, name);
        return false;
    }
    // Skips whatever follows the 16 bytes used, such as 2 more in an 18-byte chunk. The minimum
    // length checked above keeps both subtractions from going below zero.
    file.seek(s64(length) - 16, SEEK_CUR);
    offset += length - 16;

    if (!find_chunk("data", length))
    {
        osd_printf_warning("Could not find data tag (%s)\n", name);
        return false;
    }
    if (length == 0)
    {
        osd_printf_warning("empty data block (%s)\n", name);
        return false;
    }

    // A streamed or cut file claims more than it holds: only what is there is sized and read.
    u64 const size = file.size(), at = file.tell();
    length = u32(std::min<u64>(length, (size > at) ? size - at : 0));

    sample.frequency = rate;
    if (bits == 8)
    {
        sample.data.assign(length, 0);
        std::vector<u8> bytes(length);
        u32 const got = file.read(bytes.data(), length);
        // 8-bit WAV data is unsigned with 128 as silence: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (u32 i = 0; i < got; ++i)
            sample.data[i] = s16((s32(bytes[i]) - 128) * 256);
    }
    else
    {
        // An odd last byte is dropped: 5 bytes make 2 samples.
        sample.data.assign(length / 2, 0);
        file.read(sample.data.data(), (length / 2) * 2);
    }
    return true;
}

bool samples_device::read_flac_sample(emu_file &file, sample_t &sample)
{
    // The decoder needs the stream from its very start, including the tag read_sample has
    // consumed.
    file.seek(0, SEEK_SET);
    u64 const filesize = file.size();
    flac_decoder decoder(static_cast<util::core_file &>(file));

    sample.frequency = decoder.sample_rate();
    // Returning before the data is sized leaves the entry empty, so starting it plays silence.
    if (decoder.channels() != 1 || decoder.bits_per_sample() != 16)
        return false;

    // The count sizes the sample before anything is decoded: unknown, huge or impossible for
    // the file's size is refused.
    u64 const total = decoder.total_samples();
    if (total == 0 || total > MAX_FLAC_SAMPLES || total > MAX_FLAC_SAMPLES_PER_BYTE * filesize)
    {
        osd_printf_warning("invalid FLAC sample count %u (%s)\n", total, file.filename());
        return false;
    }
    sample.data.resize(std::size_t(total));
    if (!decoder.decode_interleaved(sample.data.data(), u32(total), false))
        return false;
    decoder.finish();
    return true;
}
