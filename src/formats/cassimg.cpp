/*
 * Keeps a tape's waveform in sample blocks and moves it between those blocks, the image stream and
 * the format callbacks. Opening runs identify on the candidate formats, takes channels and
 * frequency from the accepted one, then calls its load. Sample writes here end in put_samples,
 * which extends the length, sets the dirty flag and allocates blocks on demand. Times in seconds
 * become sample numbers through m_sample_frequency, and block positions depend on m_channels, so
 * both must be set before samples are touched and stay fixed afterwards. Saving calls the format's
 * save on whatever stream m_io holds, which is why save_to and dump can redirect it by swapping
 * m_io.
 */
#include "cassimg.h"

#include "lib/util/corefile.h"
#include "flopio.h"
#include "imageutl.h"
#include "lib/util/ioprocsfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// These are addresses that only serve for comparison, not for reading. A fill_wave callback must
// compare its bytes pointer with both markers before it dereferences it.
u8 const *const cassette_image::LEGACY_HEADER_MARKER = reinterpret_cast<u8 const *>(std::intptr_t(-1));
u8 const *const cassette_image::LEGACY_TRAILER_MARKER = reinterpret_cast<u8 const *>(std::intptr_t(-2));

cassette_image::Format const *const cassette_image::cassette_default_formats[] = {&cassette_image::wavfile_format,
                                                                                  nullptr};

namespace
{

// In bytes, shared out over whole frames: 16-bit stereo takes 4 bytes a frame, so one pass of
// read_samples or write_samples handles 2048 frames.
constexpr std::size_t BUFFER_SIZE = 8192;

// Sample numbers from times: never negative, never beyond what 64 bits hold.
u64 to_sample(double value) noexcept
{
    // Written as a negated comparison so that NaN also gives 0; value <= 0 would let it through to
    // the cast.
    if (!(value > 0))
        return 0;
    // The cap lies just below 2^63, so the result also fits the s64 casts in get_samples.
    if (value >= 9.2e18)
        return u64(9.2e18);
    return u64(value);
}

// Gives 0 for the one size code that has no encoding (both size bits set). Callers use that 0 to
// turn the request away before any division or decoding.
int bytes_per_sample(int waveform_flags) noexcept
{
    switch (waveform_flags & cassette_image::WAVE_SIZE_MASK)
    {
    case cassette_image::WAVE_8BIT:
        return 1;
    case cassette_image::WAVE_16BIT:
        return 2;
    case cassette_image::WAVE_32BIT:
        return 4;
    default:
        return 0;
    }
}

// Scales each encoding to full 32-bit range by placing its bits at the top: the 16-bit value
// 0x4000 becomes 0x40000000. The default branch takes 32-bit data, and put_samples has already
// rejected the invalid size code by then.
s32 decode_sample(u8 const *p, int waveform_flags) noexcept
{
    bool const swapped = waveform_flags & cassette_image::WAVE_SWAPPED;
    switch (waveform_flags & cassette_image::WAVE_SIZE_MASK)
    {
    case cassette_image::WAVE_8BIT:
        // Unsigned bytes are centred on 128: 128 becomes 0, and 0 becomes -2^31. The subtraction
        // wraps in u32, so no negative number is shifted.
        if (waveform_flags & cassette_image::WAVE_UNSIGNED)
            return s32((u32(p[0]) - 128u) << 24);
        return s32(u32(p[0]) << 24);
    case cassette_image::WAVE_16BIT:
    {
        u16 const word = swapped ? u16((p[0] << 8) | p[1]) : u16(p[0] | (p[1] << 8));
        return s32(u32(word) << 16);
    }
    default:
        return s32(swapped ? flopio::be32(p) : flopio::le32(p));
    }
}

// The reverse scaling keeps the top bits and drops the rest without rounding: 0x12345678 as 16-bit
// is 0x1234, stored as 34 12, or as 12 34 when swapped. An invalid size code writes nothing.
void encode_sample(u8 *p, s32 value, int waveform_flags) noexcept
{
    bool const swapped = waveform_flags & cassette_image::WAVE_SWAPPED;
    switch (waveform_flags & cassette_image::WAVE_SIZE_MASK)
    {
    case cassette_image::WAVE_8BIT:
        p[0] = u8(s8(value >> 24));
        break;
    case cassette_image::WAVE_16BIT:
    {
        u16 const word = u16(s16(value >> 16));
        p[0] = u8(swapped ? word >> 8 : word);
        p[1] = u8(swapped ? word : word >> 8);
        break;
    }
    case cassette_image::WAVE_32BIT:
    {
        u32 const word = u32(value);
        if (swapped)
        {
            p[0] = u8(word >> 24), p[1] = u8(word >> 16), p[2] = u8(word >> 8), p[3] = u8(word);
        }
        else
            flopio::put_le32(p, word);
        break;
    }
    default:
        break;
    }
}

} // namespace

cassette_image::cassette_image(Format const *format, util::random_read_write::ptr &&io, int flags)
    : m_format(format), m_io(std::move(io)), m_flags(flags)
{
}

// Saves only when the owner asked for it, something changed and the format can write. The result
// of save is lost here, so a caller who needs to know about a failure must call save before
// destruction.
cassette_image::~cassette_image()
{
    if ((m_flags & CASS_FLAG_SAVE_ON_EXIT) && (m_flags & CASS_FLAG_DIRTY) && m_format && m_format->save)
        save();
}

// Counts only the allocated entries, since growing m_blocks for a late sample leaves null entries
// before it.
std::size_t cassette_image::block_count() const noexcept
{
    return std::size_t(std::count_if(m_blocks.begin(), m_blocks.end(), [](block_ptr const &b) { return bool(b); }));
}

// --- opening, creating, saving ---

cassette_image::error cassette_image::try_identify_format(Format const &format, std::string const &extension, int flags,
                                                          Options &opts)
{
    // An empty extension skips this filter, which is how open tries its format whatever the file
    // is called.
    if (!extension.empty() && !image_find_extension(format.extensions, extension.c_str()))
        return ERR_INVALID_IMAGE;
    // Starts from fresh options, so values set by a format that then declined do not reach the
    // next candidate.
    opts = Options();
    error const err = format.identify(this, &opts);
    if (err)
        return err;
    // The format recognised the file but cannot write it, and the caller did not ask for
    // read-only. This differs from ERR_INVALID_IMAGE, so open_choices stops here instead of trying
    // further formats.
    if (!(flags & CASS_FLAG_READONLY) && !format.save)
        return ERR_READ_ONLY_FORMAT;
    return ERR_NONE;
}

cassette_image::error cassette_image::open(util::random_read_write::ptr &&io, Format const *format, int flags,
                                           ptr &outcassette)
{
    // A null format makes this an empty list, not a null one, so open then fails with
    // ERR_INVALID_IMAGE and does not fall back to the default formats.
    Format const *const formats[] = {format, nullptr};
    return open_choices(std::move(io), std::string(), formats, flags, outcassette);
}

cassette_image::error cassette_image::open_choices(util::random_read_write::ptr &&io, std::string const &extension,
                                                   Format const *const *formats, int flags, ptr &outcassette)
{
    ptr cassette(new (std::nothrow) cassette_image(nullptr, std::move(io), flags));
    if (!cassette)
        return ERR_NO_MEMORY;
    // A failure destroys the new image without saving.
    auto const discard = [&cassette](error err)
    {
        // A load that fails halfway may already have set the dirty flag through put_samples. With
        // save-on-exit still set, the destructor would write the partial waveform over the source
        // file.
        cassette->m_flags &= ~CASS_FLAG_SAVE_ON_EXIT;
        cassette.reset();
        return err;
    };
    if (!formats)
        formats = cassette_default_formats;
    Options opts;
    for (int i = 0; formats[i]; ++i)
    {
        error const err = cassette->try_identify_format(*formats[i], extension, flags, opts);
        // Only this error means "not mine, try the next". Any other error from identify ends the
        // search.
        if (err == ERR_INVALID_IMAGE)
            continue;
        if (err)
            return discard(err);
        cassette->m_format = formats[i];
        break;
    }
    if (!cassette->m_format)
        return discard(ERR_INVALID_IMAGE);
    // Must come before load, because put_samples needs the frequency to place samples and the
    // channel count to find blocks.
    cassette->m_channels = opts.channels;
    cassette->m_sample_frequency = opts.sample_frequency;
    if (error const err = cassette->m_format->load(cassette.get()))
        return discard(err);
    // Loading goes through the same sample writers as editing and leaves the image marked dirty,
    // although it still matches its file.
    cassette->m_flags &= ~CASS_FLAG_DIRTY;
    // Handed over only on success; on failure the caller's pointer keeps its old value.
    outcassette = std::move(cassette);
    return ERR_NONE;
}

cassette_image::error cassette_image::create(util::random_read_write::ptr &&io, Format const *format,
                                             Options const *opts, int flags, ptr &outcassette)
{
    // One channel, 16 bits, 44100 Hz. Of these, only the channel count and the frequency are
    // stored in the image.
    static Options const defaults = {1, 16, 44100};
    // A new image must be writable. This test comes before the stream is moved, so a refused
    // caller still owns its stream.
    if ((flags & CASS_FLAG_READONLY) || !format || !format->save)
        return ERR_INVALID_IMAGE;
    if (!opts)
        opts = &defaults;
    ptr cassette(new (std::nothrow) cassette_image(format, std::move(io), flags));
    if (!cassette)
        return ERR_NO_MEMORY;
    cassette->m_channels = opts->channels;
    cassette->m_sample_frequency = opts->sample_frequency;
    outcassette = std::move(cassette);
    return ERR_NONE;
}

// Leaves the dirty flag alone, because save_to and dump also come through here and their output
// does not bring the image's own file up to date.
cassette_image::error cassette_image::perform_save()
{
    Info const info = get_info();
    return m_format->save(this, &info);
}

cassette_image::error cassette_image::save()
{
    if (!m_format || !m_format->save)
        return ERR_UNSUPPORTED;
    // The flag is cleared only after success, so a failed save can be tried again, by the
    // destructor too.
    error const err = perform_save();
    if (!err)
        m_flags &= ~CASS_FLAG_DIRTY;
    return err;
}

cassette_image::error cassette_image::save_to(std::vector<u8> &bytes)
{
    if (!m_format || !m_format->save)
        return ERR_UNSUPPORTED;
    util::random_read_write::ptr memory = util::vector_read_write(bytes);
    if (!memory)
        return ERR_NO_MEMORY;
    // The format's save writes to m_io, so the memory stream takes its place for the call. The
    // second swap must follow whatever the result, or the image would lose its file when memory
    // goes out of scope.
    std::swap(memory, m_io);
    error const err = perform_save();
    std::swap(memory, m_io);
    return err;
}

// Ties the waveform to another stream and format. Nothing is saved to the old stream first, and
// the old flags are replaced as a whole, not merged.
void cassette_image::change(util::random_read_write::ptr &&io, Format const *format, int flags)
{
    // The new file does not hold this waveform yet. Marking the image dirty makes a later
    // save-on-exit write it even if no sample changes.
    if (!(flags & CASS_FLAG_READONLY))
        flags |= CASS_FLAG_DIRTY;
    m_io = std::move(io);
    m_format = format;
    m_flags = flags;
}

cassette_image::Info cassette_image::get_info() const
{
    Info info;
    info.channels = m_channels;
    info.bits_per_sample = 8 << ((m_flags / 2) % 4);
    info.sample_frequency = m_sample_frequency;
    info.sample_count = m_sample_count;
    return info;
}

void cassette_image::dump(char const *filename)
{
    util::core_file::ptr file;
    if (util::core_file::open(filename, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file))
        return;
    util::random_read_write::ptr stream(std::move(file));
    Format const *const format = m_format;
    // Stream and format are both exchanged for the length of the save and then put back, and the
    // dirty flag stays as it was.
    std::swap(stream, m_io);
    m_format = &wavfile_format;
    perform_save();
    std::swap(stream, m_io);
    m_format = format;
}

// --- file access ---

void cassette_image::image_read(void *buffer, u64 offset, std::size_t length)
{
    // The caller is not told how many bytes arrived. Code that needs defined bytes past the end of
    // the file clears its buffer first, as image_read_byte and read_samples do.
    flopio::read_some(*m_io, offset, buffer, length);
}

u8 cassette_image::image_read_byte(u64 offset)
{
    u8 b = 0;
    image_read(&b, offset, 1);
    return b;
}

bool cassette_image::image_write(void const *buffer, u64 offset, std::size_t length)
{
    return flopio::write(*m_io, offset, buffer, length);
}

u64 cassette_image::image_size()
{
    u64 size = 0;
    // A failed length query gives 0, the same answer as an empty file.
    return flopio::length(*m_io, size) ? size : 0;
}

// --- samples ---

cassette_image::error cassette_image::compute_manipulation_ranges(int channel, double time_index, double sample_period,
                                                                  manipulation_ranges &ranges) const
{
    // A negative channel stands for all channels. With m_channels at 0 the last channel becomes
    // -1, an empty range that callers must check for.
    if (channel < 0)
    {
        ranges.channel_first = 0;
        ranges.channel_last = m_channels - 1;
    }
    else
        ranges.channel_first = ranges.channel_last = channel;
    // Adding 0.5 rounds to the nearest sample.
    ranges.sample_first = to_sample(time_index * m_sample_frequency + 0.5);
    u64 const end = to_sample((time_index + sample_period) * m_sample_frequency + 0.5);
    // The range is inclusive. At 44100 Hz, time 0 and period 1 give first 0 and end 44100, so last
    // is 44099. A period of 0 gives first equal to last, one sample, which get_sample relies on.
    ranges.sample_last = ranges.sample_first < end ? end - 1 : end;
    return ERR_NONE;
}

s32 const *cassette_image::lookup_sample(int channel, u64 sample) const noexcept
{
    // Blocks of the channels alternate. In stereo, sample 300000 of channel 1 lies in block 1 * 2
    // + 1 = 3 at position 37856. This holds only for channels from 0 to m_channels - 1.
    u64 const block = (sample / BLOCK_SAMPLES) * u64(m_channels) + u64(channel);
    if (block >= m_blocks.size() || !m_blocks[block])
        return nullptr;
    return &m_blocks[block][sample % BLOCK_SAMPLES];
}

s32 *cassette_image::lookup_sample_for_write(int channel, u64 sample)
{
    u64 const block = (sample / BLOCK_SAMPLES) * u64(m_channels) + u64(channel);
    // Growing the vector adds null entries only; the memory for samples is taken just for the
    // block being written.
    if (block >= m_blocks.size())
        m_blocks.resize(std::size_t(block + 1));
    block_ptr &b = m_blocks[block];
    if (!b)
    {
        // Fresh pages come zeroed from calloc: an untouched block costs no fill.
        b.reset(static_cast<s32 *>(std::calloc(BLOCK_SAMPLES, sizeof(s32))));
        // Calloc reports failure by null. Throwing here lets put_samples handle this and a failed
        // resize in one catch.
        if (!b)
            throw std::bad_alloc();
    }
    return &b[sample % BLOCK_SAMPLES];
}

cassette_image::error cassette_image::get_samples(int channel, double time_index, double sample_period,
                                                  std::size_t sample_count, std::size_t sample_spacing, void *samples,
                                                  int waveform_flags)
{
    // Each output picks one stored sample without interpolation, and for a negative channel the
    // average over all channels. A range of 4 samples read as 2 outputs takes samples 0 and 2;
    // read as 8 outputs it takes each one twice.
    manipulation_ranges ranges;
    compute_manipulation_ranges(channel, time_index, sample_period, ranges);
    int const channels = ranges.channel_last - ranges.channel_first + 1;
    int const size = bytes_per_sample(waveform_flags);
    u8 *const out = static_cast<u8 *>(samples);
    // The 1 is added because sample_last is inclusive.
    double const span = double(s64(ranges.sample_last) - s64(ranges.sample_first) + 1);
    for (std::size_t i = 0; i < sample_count; ++i)
    {
        u64 const sample = ranges.sample_first + u64(span * double(i) / double(sample_count));
        // Summed in 64 bits, since two full-scale 32-bit samples already overflow an s32. Channels
        // without a block add nothing but still count in the division.
        s64 sum = 0;
        if (channels > 0)
        {
            for (int c = ranges.channel_first; c <= ranges.channel_last; ++c)
                if (s32 const *const slot = lookup_sample(c, sample))
                    sum += *slot;
            sum /= channels;
        }
        if (size)
            encode_sample(out + i * sample_spacing, s32(sum), waveform_flags);
    }
    return ERR_NONE;
}

cassette_image::error cassette_image::put_samples(int channel, double time_index, double sample_period,
                                                  std::size_t sample_count, std::size_t sample_spacing,
                                                  void const *samples, int waveform_flags)
{
    // Compute_manipulation_ranges would turn a zero period into a range of one sample, so without
    // this test a write of no duration would still overwrite something.
    if (sample_period == 0)
        return ERR_NONE;
    if (!bytes_per_sample(waveform_flags))
        return ERR_INTERNAL;
    if (!sample_count)
        return ERR_NONE;
    manipulation_ranges ranges;
    compute_manipulation_ranges(channel, time_index, sample_period, ranges);
    if (ranges.channel_first < 0 || ranges.channel_last < ranges.channel_first)
        return ERR_NONE;
    u8 const *const in = static_cast<u8 const *>(samples);
    u64 const span = ranges.sample_last - ranges.sample_first + 1;
    try
    {
        // The length is the highest sample ever written plus one, so it grows but does not shrink,
        // and unwritten gaps before it count as silence.
        m_sample_count = std::max(m_sample_count, ranges.sample_last + 1);
        m_flags |= CASS_FLAG_DIRTY;
        // With as many inputs as samples in the range, each input goes to its own slot without
        // floating-point scaling. Otherwise the nearest earlier input is repeated or skipped: 2
        // inputs over 4 samples land as 0, 0, 1, 1.
        bool const direct = span == sample_count;
        for (int c = ranges.channel_first; c <= ranges.channel_last; ++c)
        {
            u64 s = ranges.sample_first;
            while (s <= ranges.sample_last)
            {
                // One block's run at a time.
                s32 *const slot = lookup_sample_for_write(c, s);
                // Stops at the block's edge because slot is valid only inside one block: starting
                // at sample 262000, the run is at most 144 samples.
                u64 const run = std::min(ranges.sample_last - s + 1, BLOCK_SAMPLES - s % BLOCK_SAMPLES);
                for (u64 k = 0; k < run; ++k, ++s)
                {
                    u64 const offset = s - ranges.sample_first;
                    std::size_t const index = direct
                                                  ? std::size_t(offset)
                                                  : std::size_t(double(offset) * double(sample_count) / double(span));
                    slot[k] = decode_sample(in + index * sample_spacing, waveform_flags);
                }
            }
        }
    }
    catch (std::bad_alloc const &)
    {
        return ERR_NO_MEMORY;
    }
    return ERR_NONE;
}

cassette_image::error cassette_image::get_sample(int channel, double time_index, double sample_period, s32 *sample)
{
    (void)sample_period;
    manipulation_ranges ranges;
    // The caller's period is ignored. Period 0 selects the single sample nearest to time_index.
    compute_manipulation_ranges(channel, time_index, 0, ranges);
    s64 sum = 0;
    int const channels = ranges.channel_last - ranges.channel_first + 1;
    if (channels > 0)
    {
        for (int c = ranges.channel_first; c <= ranges.channel_last; ++c)
            if (s32 const *const slot = lookup_sample(c, ranges.sample_first))
                sum += *slot;
        sum /= channels;
    }
    *sample = s32(sum);
    return ERR_NONE;
}

cassette_image::error cassette_image::put_sample(int channel, double time_index, double sample_period, s32 sample)
{
    // One input with spacing 0 always maps to index 0, so the value fills the whole period.
    return put_samples(channel, time_index, sample_period, 1, 0, &sample, WAVE_32BIT);
}

cassette_image::error cassette_image::read_samples(int channels, double time_index, double sample_period,
                                                   std::size_t sample_count, u64 offset, int waveform_flags)
{
    int const size = bytes_per_sample(waveform_flags);
    if (channels <= 0 || !size || !sample_count)
        return ERR_NONE;
    std::size_t const chunk_samples = BUFFER_SIZE / (std::size_t(channels) * std::size_t(size));
    // A frame larger than the buffer would give chunks of 0 samples, and the loop below would
    // never advance.
    if (!chunk_samples)
        return ERR_NONE;
    u8 buffer[BUFFER_SIZE];
    for (std::size_t done = 0; done < sample_count;)
    {
        std::size_t const chunk = std::min(chunk_samples, sample_count - done);
        std::size_t const bytes = chunk * std::size_t(channels) * std::size_t(size);
        // Image_read does not report a short read. Cleared bytes make the missing part decode as
        // silence in the signed encodings.
        std::memset(buffer, 0, bytes);
        image_read(buffer, offset, bytes);
        // Each chunk's time is worked out from the start, not added up from earlier chunks, so
        // rounding errors do not build up over a long file.
        double const chunk_time = time_index + double(done) * sample_period / double(sample_count);
        double const chunk_period = double(chunk) * sample_period / double(sample_count);
        for (int c = 0; c < channels; ++c)
            if (error const err = put_samples(c, chunk_time, chunk_period, chunk, std::size_t(channels * size),
                                              buffer + c * size, waveform_flags))
                return err;
        offset += bytes;
        done += chunk;
    }
    return ERR_NONE;
}

cassette_image::error cassette_image::write_samples(int channels, double time_index, double sample_period,
                                                    std::size_t sample_count, u64 offset, int waveform_flags)
{
    int const size = bytes_per_sample(waveform_flags);
    if (!sample_count || channels <= 0 || !size)
        return ERR_NONE;
    std::size_t const chunk_samples = BUFFER_SIZE / (std::size_t(channels) * std::size_t(size));
    if (!chunk_samples)
        return ERR_NONE;
    u8 buffer[BUFFER_SIZE];
    for (std::size_t done = 0; done < sample_count;)
    {
        std::size_t const chunk = std::min(chunk_samples, sample_count - done);
        std::size_t const bytes = chunk * std::size_t(channels) * std::size_t(size);
        double const chunk_time = time_index + double(done) * sample_period / double(sample_count);
        double const chunk_period = double(chunk) * sample_period / double(sample_count);
        // Fills the interleaved buffer one channel at a time. Every channel has to be in place
        // before the write, as the whole chunk goes out at once.
        for (int c = 0; c < channels; ++c)
            get_samples(c, chunk_time, chunk_period, chunk, std::size_t(channels * size), buffer + c * size,
                        waveform_flags);
        if (!image_write(buffer, offset, bytes))
            return ERR_INTERNAL;
        offset += bytes;
        done += chunk;
    }
    return ERR_NONE;
}

// --- modulation ---

namespace
{

// One full cycle each, as signed 8-bit steps that put_samples stretches over the length of a
// pulse.
constexpr s8 SQUARE_WAVE[] = {-128, 127};
constexpr s8 SINE_WAVE[] = {0, 48, 89, 117, 127, 117, 89, 48, 0, -48, -89, -117, -127, -117, -89, -48};

} // namespace

void cassette_image::modulation_identify(Modulation const &modulation, Options *opts)
{
    double const wave_bytes = (modulation.flags & MODULATION_SINE) ? double(sizeof(SINE_WAVE)) : 2.0;
    opts->channels = 1;
    opts->bits_per_sample = 8;
    // Allows two samples for each table step at the highest frequency: 2400 Hz gives 2400 * 2 * 2
    // = 9600 for a square wave and 2400 * 16 * 2 = 76800 for a sine.
    opts->sample_frequency =
        u32(std::max(modulation.zero_frequency_high, modulation.one_frequency_high) * wave_bytes * 2);
}

cassette_image::error cassette_image::put_modulated_data_bit(int channel, double time_index, u8 data,
                                                             Modulation const &modulation, double *time_displacement)
{
    (void)channel;
    // A bit is one whole cycle of its frequency, so ones and zeros differ in length. At 9600 Hz, a
    // 1200 Hz square pulse covers 8 samples, 4 at -128 and then 4 at 127, before scaling to 32
    // bits.
    bool const sine = modulation.flags & MODULATION_SINE;
    s8 const *const wave = sine ? SINE_WAVE : SQUARE_WAVE;
    std::size_t const wave_length = sine ? sizeof(SINE_WAVE) : sizeof(SQUARE_WAVE);
    double const frequency = data ? modulation.one_frequency_canonical : modulation.zero_frequency_canonical;
    // A frequency of 0 would give an endless pulse: nothing is written for it.
    double const pulse_period = std::isfinite(1 / frequency) ? 1 / frequency : 0.0;
    if (pulse_period != 0)
        if (error const err = put_samples(0, time_index, pulse_period, wave_length, 1, wave, WAVE_8BIT))
        {
            if (time_displacement)
                *time_displacement = 0;
            return err;
        }
    // Tells the caller how far to move on, in seconds; it is 0 when no pulse was written.
    if (time_displacement)
        *time_displacement = pulse_period;
    return ERR_NONE;
}

cassette_image::error cassette_image::put_modulated_data(int channel, double time_index, void const *data,
                                                         std::size_t data_length, Modulation const &modulation,
                                                         double *time_displacement)
{
    u8 const *const bytes = static_cast<u8 const *>(data);
    double total = 0;
    error err = ERR_NONE;
    for (std::size_t i = 0; i < data_length && !err; ++i)
        for (int bit = 0; bit < 8 && !err; ++bit)
        {
            // The position is carried in seconds and rounded to samples only inside put_samples,
            // so rounding does not add up from bit to bit.
            double duration = 0;
            // Bits go out lowest first: 0x01 is a one pulse followed by seven zero pulses.
            err = put_modulated_data_bit(channel, time_index + total, (bytes[i] >> bit) & 1, modulation, &duration);
            total += duration;
        }
    // Set on failure too, to the time of the pulses completed before the error.
    if (time_displacement)
        *time_displacement = total;
    return err;
}

cassette_image::error cassette_image::put_modulated_filler(int channel, double time_index, u8 filler,
                                                           std::size_t filler_length, Modulation const &modulation,
                                                           double *time_displacement)
{
    double total = 0;
    for (std::size_t i = 0; i < filler_length; ++i)
    {
        double duration = 0;
        // On an error the function returns without touching time_displacement, unlike
        // put_modulated_data.
        if (error const err = put_modulated_data(channel, time_index + total, &filler, 1, modulation, &duration))
            return err;
        total += duration;
    }
    if (time_displacement)
        *time_displacement = total;
    return ERR_NONE;
}

cassette_image::error cassette_image::read_modulated_data(int channel, double time_index, u64 offset, u64 length,
                                                          Modulation const &modulation, double *time_displacement)
{
    u8 small[1024];
    std::vector<u8> large;
    u8 *buffer = small;
    std::size_t buffer_size = sizeof(small);
    if (length > sizeof(small))
    {
        // Longer data is read in pieces of at most 100000 bytes, so memory use does not follow the
        // length given.
        buffer_size = std::size_t(std::min<u64>(length, 100000));
        try
        {
            large.resize(buffer_size);
        }
        catch (std::bad_alloc const &)
        {
            return ERR_NO_MEMORY;
        }
        buffer = large.data();
    }
    double total = 0;
    while (length > 0)
    {
        std::size_t const piece = std::size_t(std::min<u64>(length, buffer_size));
        image_read(buffer, offset, piece);
        double duration = 0;
        if (error const err = put_modulated_data(channel, time_index + total, buffer, piece, modulation, &duration))
            return err;
        total += duration;
        offset += piece;
        length -= piece;
    }
    if (time_displacement)
        *time_displacement = total;
    return ERR_NONE;
}

// --- legacy construction ---

cassette_image::error cassette_image::legacy_identify(Options *opts, LegacyWaveFiller const *legacy_args)
{
    opts->channels = 1;
    opts->bits_per_sample = 16;
    opts->sample_frequency = legacy_args->sample_frequency;
    return ERR_NONE;
}

cassette_image::error cassette_image::legacy_construct(LegacyWaveFiller const *legacy_args)
{
    u64 const size = image_size();
    u32 const frequency = legacy_args->sample_frequency ? legacy_args->sample_frequency : 11025;
    s64 chunk = legacy_args->chunk_size;
    // The chunk size must be positive for the division and the loop below. Zero means single
    // bytes, a negative value means the whole file in one chunk, and an empty file then falls back
    // to 1.
    if (chunk == 0)
        chunk = 1;
    else if (chunk < 0)
        chunk = s64(size);
    if (chunk <= 0)
        chunk = 1;
    int header_samples = legacy_args->header_samples;
    s64 total;
    try
    {
        if (legacy_args->chunk_sample_calc)
        {
            // The callback takes the length as an int, so larger files cannot be passed to it.
            if (size > 0x7fffffff)
                return ERR_NO_MEMORY;
            std::vector<u8> bytes(static_cast<std::size_t>(size));
            image_read(bytes.data(), 0, bytes.size());
            int const calculated = legacy_args->chunk_sample_calc(bytes.data(), int(size));
            if (calculated < 0)
                return ERR_INVALID_IMAGE;
            total = calculated;
            // A negative header length asks for as many header samples as were calculated for the
            // data, which also doubles that share of the total.
            if (header_samples < 0)
                header_samples = calculated;
        }
        else
            total = s64((size + u64(chunk) - 1) / u64(chunk)) * legacy_args->chunk_samples;
        total += s64(header_samples) + legacy_args->trailer_samples;
        // Fill_wave receives the remaining room as an int, which sets this limit.
        if (total < 0 || total > 0x7fffffff)
            return ERR_INVALID_IMAGE;

        std::vector<s16> samples(static_cast<std::size_t>(total));
        int p = 0;
        int const limit = int(total);
        if (header_samples > 0)
        {
            // The callback returns the number of samples it wrote, and p advances by that, not by
            // header_samples, so a short header leaves no gap before the data.
            p = legacy_args->fill_wave(samples.data(), limit, LEGACY_HEADER_MARKER);
            if (p < 0)
                return ERR_INVALID_IMAGE;
        }
        std::vector<u8> chunk_bytes(static_cast<std::size_t>(chunk));
        for (u64 offset = 0; offset < size && p < limit; offset += u64(chunk))
        {
            // Clears the previous chunk's bytes, so a short last chunk is padded with zeros.
            std::fill(chunk_bytes.begin(), chunk_bytes.end(), 0);
            image_read(chunk_bytes.data(), offset, chunk_bytes.size());
            int const n = legacy_args->fill_wave(samples.data() + p, limit - p, chunk_bytes.data());
            if (n < 0)
                return ERR_INVALID_IMAGE;
            // A filler that produces nothing ends the data early; the trailer is still written.
            if (n == 0)
                break;
            p += n;
        }
        if (legacy_args->trailer_samples > 0)
        {
            int const n = legacy_args->fill_wave(samples.data() + p, limit - p, LEGACY_TRAILER_MARKER);
            if (n < 0)
                return ERR_INVALID_IMAGE;
            p += n;
        }
        // P is a sum of counts returned by the callback, so it is held to the size of the buffer
        // before that many samples are read from it.
        p = std::clamp(p, 0, limit);
        // The spacing of 2 is the size of an s16. When the image runs at this same frequency, p /
        // frequency seconds cover p samples and the copy is one to one.
        return put_samples(0, 0.0, double(p) / frequency, std::size_t(p), 2, samples.data(), WAVE_16BIT);
    }
    catch (std::bad_alloc const &)
    {
        return ERR_NO_MEMORY;
    }
}
