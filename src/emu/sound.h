// The sound system: a device's streams, the views of their buffers that a stream update reads
// and fills, and the manager that mixes, mutes and records a running machine's sound.
#ifndef ZELK_EMU_SOUND_H
#define ZELK_EMU_SOUND_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "lib/util/delegate.h"
#include "lib/util/wavwrite.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Declares a sound graph whose streams pass data as views onto rings rather than as copies.
// sound_manager owns the streams, a stream owns its outputs, and an output owns a ring holding one
// second of samples, while inputs keep raw pointers to the outputs they read. A stream's callback
// is handed read views of its inputs and write views of its outputs. The manager's periodic update
// has the speakers mix a span of time, and passes on sample rate changes only once that span is
// finished.
class device_t;
class device_mixer_interface;
class emu_timer;
class running_machine;
class speaker_device;
class sound_stream;
class read_stream_view;
class write_stream_view;
enum class config_type : int;
enum class config_level : int;

namespace util::xml
{
class data_node;
}

// The top values of the u32 range serve as markers, not rates. SAMPLE_RATE_INVALID as a stream's
// pending rate means that no change is waiting, so test for the markers before doing arithmetic
// with a rate.
constexpr u32 SAMPLE_RATE_INVALID = 0xffffffff;
constexpr u32 SAMPLE_RATE_INPUT_ADAPTIVE = 0xfffffffe;
constexpr u32 SAMPLE_RATE_OUTPUT_ADAPTIVE = 0xfffffffd;
// Below this a stream is off: its callback never runs and it reads as silence.
constexpr u32 SAMPLE_RATE_MINIMUM = 50;

// One second of one output's samples, addressed by emulated time.
class stream_buffer
{
public:
    using sample_t = float;

    explicit stream_buffer(u32 sample_rate = 48000);
    // Not copyable because views keep a raw pointer to the ring they were made from; a copy would
    // split the samples that a writer fills from those that its readers see.
    stream_buffer(stream_buffer const &) = delete;
    stream_buffer &operator=(stream_buffer const &) = delete;
    // Moved only while a stream builds its outputs, before anything points at them.
    stream_buffer(stream_buffer &&) noexcept = default;
    stream_buffer &operator=(stream_buffer &&) noexcept = default;

    u32 sample_rate() const noexcept { return m_sample_rate; }
    attoseconds_t sample_period_attoseconds() const noexcept { return m_sample_attos; }
    attotime sample_period() const noexcept { return attotime(0, m_sample_attos); }
    // The ring wraps at the sample rate, not at the end of the storage. After a drop from 48000 to
    // 24000 Hz only the first 24000 entries are in use while capacity() stays at 48000, so index
    // arithmetic must use this value.
    u32 size() const noexcept { return m_sample_rate; }
    // Storage entries, which never shrink.
    std::size_t capacity() const noexcept { return m_buffer.size(); }

    attotime end_time() const noexcept { return index_time(s32(m_end_sample)); }
    void set_end_time(attotime const &end) noexcept;

    sample_t get(s32 index) const noexcept { return m_buffer[index]; }
    void put(s32 index, sample_t data) noexcept { m_buffer[index] = data; }
    sample_t *data() noexcept { return m_buffer.data(); }

    // Wraps by one ring length at most, so the index may range from -rate to 2 * rate - 1. At
    // 48000 Hz, -1 becomes 47999 and 48005 becomes 5; a larger offset would come back still out of
    // range.
    s32 clamp_index(s32 index) const noexcept
    {
        if (index < 0)
            index += s32(m_sample_rate);
        else if (index >= s32(m_sample_rate))
            index -= s32(m_sample_rate);
        return index;
    }
    s32 next_index(s32 index) const noexcept { return (++index >= s32(m_sample_rate)) ? 0 : index; }
    s32 prev_index(s32 index) const noexcept { return (index == 0) ? s32(m_sample_rate) - 1 : index - 1; }

    attotime index_time(s32 index) const noexcept;
    // Moves the end forward when the time lies beyond it, whatever allow_expansion says.
    s32 time_to_buffer_index(attotime const &time, bool round_up, bool allow_expansion = false);

    void set_sample_rate(u32 rate, bool resample);

    void backfill_downsample(sample_t *dest, int samples, attotime const &newend, attotime const &newperiod) const;
    void backfill_upsample(sample_t const *src, int samples, attotime const &prevend, attotime const &prevperiod);

private:
    u32 m_end_second = 0;
    u32 m_end_sample = 0;
    u32 m_sample_rate;
    attoseconds_t m_sample_attos;
    std::vector<sample_t> m_buffer;
};

// A window onto a ring: a pointer, two indices and a gain. m_end never lies below m_start.
class read_stream_view
{
public:
    using sample_t = stream_buffer::sample_t;

    // A default view has no buffer. valid() and samples() can be asked of it, but the rate, time
    // and sample accessors go through m_buffer and need valid() to be true.
    read_stream_view() noexcept = default;
    read_stream_view(stream_buffer &buffer, attotime const &start, attotime const &end)
        : read_stream_view(buffer, start, end, 1.0f)
    {
    }
    read_stream_view(stream_buffer &buffer, attotime const &start, attotime const &end, sample_t gain);
    read_stream_view(read_stream_view const &src, attotime const &start);
    read_stream_view(stream_buffer *buffer, s32 start, s32 end, sample_t gain) noexcept
        : m_buffer(buffer), m_end(end), m_start(start), m_gain(gain)
    {
        normalize_start_end();
    }

    stream_buffer *buffer() const noexcept { return m_buffer; }
    sample_t gain() const noexcept { return m_gain; }
    read_stream_view &set_gain(float gain) noexcept
    {
        m_gain = gain;
        return *this;
    }
    // Scales the gain already there, where set_gain() replaces it: 0.5 followed by apply_gain(0.5)
    // gives 0.25. Either way only this view changes; the samples in the ring and other views of
    // them keep their level.
    read_stream_view &apply_gain(float gain) noexcept
    {
        m_gain *= gain;
        return *this;
    }
    u32 sample_rate() const noexcept { return m_buffer->sample_rate(); }
    attotime sample_period() const noexcept { return m_buffer->sample_period(); }
    attoseconds_t sample_period_attoseconds() const noexcept { return m_buffer->sample_period_attoseconds(); }

    // A plain difference is enough because m_end is kept unwrapped: a view from 47990 to 10 in a
    // 48000-entry ring holds m_end as 48010 and so has 20 samples.
    int samples() const noexcept { return m_end - m_start; }
    bool valid() const noexcept { return m_buffer != nullptr; }
    s32 start_index() const noexcept { return m_start; }
    s32 end_index() const noexcept { return m_end; }
    attotime start_time() const noexcept { return m_buffer->index_time(m_start); }
    attotime end_time() const noexcept { return m_buffer->index_time(m_end); }

    // Reads at the stored level, without the view's gain. With the start inside the ring and the
    // index below samples(), one subtraction is enough: from start 47990, index 15 gives 48005 and
    // wraps to 5. The index itself is not checked against the view.
    sample_t getraw(s32 index) const noexcept
    {
        index += m_start;
        if (index >= s32(m_buffer->size()))
            index -= s32(m_buffer->size());
        return m_buffer->get(index);
    }
    sample_t get(s32 index) const noexcept { return getraw(index) * m_gain; }

protected:
    void normalize_start_end() noexcept
    {
        // Only an end strictly below the start is moved. Equal indices stay an empty view, so a
        // span of a whole ring has to arrive with its end one ring length above its start.
        if (m_buffer && m_end < m_start)
            m_end += s32(m_buffer->size());
    }

    // Not owned; the view is usable only while the ring it points at stays in place.
    stream_buffer *m_buffer = nullptr;
    s32 m_end = 0;
    s32 m_start = 0;
    sample_t m_gain = 1.0f;
};

// Adds writing to a read view without adding any state, so it can be passed wherever a read view
// is wanted. Writes store samples at the level given: the view's own gain affects get() only.
class write_stream_view : public read_stream_view
{
public:
    write_stream_view() noexcept = default;
    write_stream_view(stream_buffer &buffer, attotime const &start, attotime const &end)
        : read_stream_view(buffer, start, end, 1.0f)
    {
    }
    explicit write_stream_view(read_stream_view const &src) noexcept : read_stream_view(src) {}

    s32 index_to_buffer_index(s32 index) const noexcept
    {
        index += m_start;
        if (index >= s32(m_buffer->size()))
            index -= s32(m_buffer->size());
        return index;
    }
    void put(s32 index, sample_t sample) noexcept { m_buffer->put(index_to_buffer_index(index), sample); }
    // Mixes into what the entry already holds. Ring entries keep old samples until they are
    // overwritten, so the span has to be filled or written once before the first add().
    void add(s32 index, sample_t sample) noexcept
    {
        s32 const at = index_to_buffer_index(index);
        m_buffer->put(at, m_buffer->get(at) + sample);
    }
    // range is the integer that stands for 1.0: with a range of 32768, 16384 is stored as 0.5. It
    // must not be zero, and a sample beyond it lands outside -1.0 to 1.0, since nothing is clamped
    // here.
    void put_int(s32 index, s32 sample, s32 range) noexcept { put(index, sample_t(sample) * (1.0f / sample_t(range))); }
    // The clamping writers bound the sample to -clamp..clamp, or the value to -maximum..maximum.
    void put_clamp(s32 index, sample_t sample, sample_t clamp) noexcept
    {
        put(index, sample < -clamp ? -clamp : (sample > clamp ? clamp : sample));
    }
    void put_int_clamp(s32 index, s32 sample, s32 maximum) noexcept
    {
        s32 const bounded = sample < -maximum ? -maximum : (sample > maximum ? maximum : sample);
        put(index, sample_t(bounded) * (1.0f / sample_t(maximum)));
    }
    void add_int(s32 index, s32 sample, s32 range) noexcept { add(index, sample_t(sample) * (1.0f / sample_t(range))); }

    // Clips the count to the view: with 100 samples, a start of 90 and a count of 20 fill 10. A
    // start at or past the end leaves a count of zero or less, and the loop does nothing.
    void fill(sample_t value, s32 start, s32 count) noexcept
    {
        if (start + count > samples())
            count = samples() - start;
        for (s32 i = 0; i < count; ++i)
            put(start + i, value);
    }
    void fill(sample_t value, s32 start) noexcept { fill(value, start, samples() - start); }
    void fill(sample_t value) noexcept { fill(value, 0, samples()); }

    // Both views use the same index: start 10 and count 5 read samples 10 to 14 of the source and
    // write 10 to 14 here, with the source's gain applied. Only this view's length limits the
    // count, so the source must be at least as long, and nothing converts between different rates.
    void copy(read_stream_view const &src, s32 start, s32 count) noexcept
    {
        if (start + count > samples())
            count = samples() - start;
        for (s32 i = start; i < start + count; ++i)
            put(i, src.get(i));
    }
    void copy(read_stream_view const &src, s32 start) noexcept { copy(src, start, samples() - start); }
    void copy(read_stream_view const &src) noexcept { copy(src, 0, samples()); }

    void add(read_stream_view const &src, s32 start, s32 count) noexcept
    {
        if (start + count > samples())
            count = samples() - start;
        for (s32 i = start; i < start + count; ++i)
            add(i, src.get(i));
    }
    void add(read_stream_view const &src, s32 start) noexcept { add(src, start, samples() - start); }
    void add(read_stream_view const &src) noexcept { add(src, 0, samples()); }
};

// A stream output owns its ring.
class sound_stream_output
{
public:
    sound_stream_output();

    void init(sound_stream &stream, u32 index, char const *tag);
    sound_stream &stream() const noexcept { return *m_stream; }
    u32 index() const noexcept { return m_index; }
    float gain() const noexcept { return m_gain; }
    void set_gain(float gain) noexcept { m_gain = gain; }
    stream_buffer &buffer() noexcept { return m_buffer; }
    stream_buffer const &buffer() const noexcept { return m_buffer; }
    attotime end_time() const noexcept { return m_buffer.end_time(); }
    void set_end_time(attotime const &end) noexcept { m_buffer.set_end_time(end); }
    std::string name() const;

    // The output that a reader through this resampler reads: one resampler per rate, none when
    // the rates agree.
    sound_stream_output &optimize_resampler(sound_stream_output *input_resampler);

private:
    friend class sound_stream;
    sound_stream *m_stream = nullptr;
    stream_buffer m_buffer;
    u32 m_index = 0;
    float m_gain = 1.0f;
    std::vector<sound_stream_output *> m_resampler_outputs;
};

// Connects an owner stream to the output it reads. An input may have no source, so test valid()
// before source(), which dereferences the pointer; source_output() returns it as it is, null
// included.
class sound_stream_input
{
public:
    sound_stream_input() noexcept = default;

    void init(sound_stream &stream, u32 index, char const *tag, sound_stream_output *resampler);
    sound_stream &owner() const noexcept { return *m_owner; }
    bool valid() const noexcept { return m_source != nullptr; }
    sound_stream_output &source() const noexcept { return *m_source; }
    sound_stream_output *source_output() const noexcept { return m_source; }
    sound_stream_output *resampler() const noexcept { return m_resampler; }
    u32 index() const noexcept { return m_index; }
    float gain() const noexcept { return m_gain; }
    void set_gain(float gain) noexcept { m_gain = gain; }
    // Kept apart from gain() so that the mixer configuration can save and restore the user's level
    // alone. The manager writes it in config_load() and reads it in config_save(), where 1.0
    // counts as unchanged.
    float user_gain() const noexcept { return m_user_gain; }
    void set_user_gain(float gain) noexcept { m_user_gain = gain; }
    std::string name() const;

    void set_source(sound_stream_output *source);
    read_stream_view update(attotime const &start, attotime const &end);
    void apply_sample_rate_changes(u32 updatenum, u32 downstream_rate);

private:
    friend class sound_stream;
    sound_stream *m_owner = nullptr;
    sound_stream_output *m_source = nullptr;
    sound_stream_output *m_resampler = nullptr;
    u32 m_index = 0;
    float m_gain = 1.0f;
    float m_user_gain = 1.0f;
};

// Bit values, so they can be combined. Combining two with | gives an integer, which needs a cast
// back to this type before it can be passed as flags.
enum sound_stream_flags : u32
{
    STREAM_DEFAULT_FLAGS = 0,
    STREAM_SYNCHRONOUS = 1,
    STREAM_DISABLE_INPUT_RESAMPLING = 2
};

using stream_update_delegate =
    delegate<void(sound_stream &, std::vector<read_stream_view> const &, std::vector<write_stream_view> &)>;

class sound_stream
{
public:
    sound_stream(device_t &device, u32 inputs, u32 outputs, u32 output_base, u32 sample_rate,
                 sound_stream_flags flags = STREAM_DEFAULT_FLAGS);
    sound_stream(device_t &device, u32 inputs, u32 outputs, u32 output_base, u32 sample_rate,
                 stream_update_delegate callback, sound_stream_flags flags = STREAM_DEFAULT_FLAGS);
    // Virtual because streams are destroyed through a unique_ptr to sound_stream, which can hold a
    // derived stream such as default_resampler_stream.
    virtual ~sound_stream();
    sound_stream(sound_stream const &) = delete;
    sound_stream &operator=(sound_stream const &) = delete;

    std::string const &name() const noexcept { return m_name; }
    device_t &device() const noexcept { return m_device; }
    // Reports a waiting change as if it had happened: with the rings at 48000 and 44100 pending,
    // this gives 44100 and current_sample_rate() gives 48000. Code that computes ring positions
    // needs the latter.
    u32 sample_rate() const noexcept
    {
        return (m_pending_sample_rate != SAMPLE_RATE_INVALID) ? m_pending_sample_rate : m_sample_rate;
    }
    // The rate the rings run at now, whatever is pending.
    u32 current_sample_rate() const noexcept { return m_sample_rate; }
    attotime sample_period() const noexcept { return attotime::from_hz(m_sample_rate); }
    u32 input_count() const noexcept { return u32(m_inputs.size()); }
    u32 output_count() const noexcept { return u32(m_outputs.size()); }
    u32 output_base() const noexcept { return m_output_base; }
    sound_stream_input &input(u32 index) noexcept { return m_inputs[index]; }
    sound_stream_output &output(u32 index) noexcept { return m_outputs[index]; }
    bool input_adaptive() const noexcept { return m_input_adaptive; }
    bool output_adaptive() const noexcept { return m_output_adaptive; }
    bool synchronous() const noexcept { return m_synchronous; }
    bool resampling_disabled() const noexcept { return m_resampling_disabled; }
    std::vector<std::unique_ptr<sound_stream>> const &resamplers() const noexcept { return m_resamplers; }
    std::string const &state_tag() const noexcept { return m_state_tag; }

    void set_input(int index, sound_stream *input_stream, int output_index = 0, float gain = 1.0f);
    void set_sample_rate(u32 sample_rate);

    void update();
    read_stream_view update_view(attotime start, attotime end, u32 outputnum = 0);
    void apply_sample_rate_changes(u32 updatenum, u32 downstream_rate);

private:
    void init_common(u32 inputs, u32 outputs, u32 sample_rate, sound_stream_flags flags);
    void sample_rate_changed();
    read_stream_view empty_view(attotime const &start, attotime const &end);
    void postload();
    void presave();
    void sync_update(s32 param);
    void reprime_sync_timer();
    // Refuses a state that no run could have produced.
    std::string check_load(void const *incoming_state);

    device_t &m_device;
    std::string m_name;
    std::string m_state_tag;
    u32 m_sample_rate = 48000;
    u32 m_pending_sample_rate = SAMPLE_RATE_INVALID;
    u32 m_last_sample_rate_update = 0;
    bool m_input_adaptive = false;
    bool m_output_adaptive = false;
    bool m_synchronous = false;
    bool m_resampling_disabled = false;
    emu_timer *m_sync_timer = nullptr;
    attotime m_last_update_end_time;
    std::vector<sound_stream_input> m_inputs;
    std::vector<read_stream_view> m_input_views;
    std::vector<std::unique_ptr<sound_stream>> m_resamplers;
    // A ring at 100 Hz, so its full second takes 100 entries instead of the 48000 of the default
    // rate.
    stream_buffer m_empty_buffer{100};
    u32 m_output_base;
    // Inputs of other streams hold pointers to these elements, so the vector must not grow or be
    // reordered once they are connected.
    std::vector<sound_stream_output> m_outputs;
    std::vector<write_stream_view> m_output_views;
    stream_update_delegate m_callback;

protected:
    void set_name(std::string name) { m_name = std::move(name); }
    void set_callback(stream_update_delegate callback) { m_callback = std::move(callback); }
};

// Converts its one input to the rate of the stream that reads it: the mean of the input, held
// over each input sample, across each output sample's span.
class default_resampler_stream : public sound_stream
{
public:
    explicit default_resampler_stream(device_t &device);

    u32 max_latency() const noexcept { return m_max_latency; }

    void resampler_sound_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                std::vector<write_stream_view> &outputs);

private:
    u32 m_max_latency = 0;
};

// What carries over from one update to the next is m_last_update, the speed conversion's leftover
// position and the compressor's scale and counter. The manager owns the streams it allocates,
// while speakers and the timer are only referred to.
class sound_manager
{
public:
    // Why the sound is muted; any reason left set keeps it muted.
    static constexpr u8 MUTE_REASON_PAUSE = 0x01;
    static constexpr u8 MUTE_REASON_UI = 0x02;
    static constexpr u8 MUTE_REASON_DEBUGGER = 0x04;
    static constexpr u8 MUTE_REASON_SYSTEM = 0x08;
    // One update covers 20 ms of emulated time, which is 960 samples at 48000 Hz.
    static constexpr int STREAMS_UPDATE_FREQUENCY = 50;
    static attotime const STREAMS_UPDATE_ATTOTIME;

    // The range that the "speed" option gives the final mix, in thousandths.
    static constexpr u32 MIN_SPEED_FACTOR = 10;
    // A factor of 10 makes 100 output frames from each input sample; 100,000 keeps one input
    // sample in 100.
    static constexpr u32 MAX_SPEED_FACTOR = 100'000;

    // inputnum counts within stream, not within the mixer. A null mixer means that no such input
    // exists; stream needs its own null test.
    struct mixer_input
    {
        device_mixer_interface *mixer = nullptr;
        sound_stream *stream = nullptr;
        s32 inputnum = 0;
    };

    explicit sound_manager(running_machine &machine);
    ~sound_manager();
    sound_manager(sound_manager const &) = delete;
    sound_manager &operator=(sound_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    std::vector<std::unique_ptr<sound_stream>> const &streams() const noexcept { return m_stream_list; }
    attotime const &last_update() const noexcept { return m_last_update; }
    // Frames of the last update at emulated speed. The number sent to the host differs from it
    // when the speed factor is not 1000.
    int sample_count() const noexcept { return int(m_samples_this_update); }
    int unique_id() noexcept { return m_unique_id++; }
    float compressor_scale() const noexcept { return m_compressor_scale; }
    int attenuation() const noexcept { return m_attenuation; }
    u32 update_number() const noexcept { return m_update_number; }
    std::size_t finalmix_capacity() const noexcept { return m_finalmix.size(); }
    std::map<sound_stream *, u8> const &orphan_streams() const noexcept { return m_orphan_stream_list; }

    sound_stream *stream_alloc(device_t &device, u32 inputs, u32 outputs, u32 sample_rate,
                               stream_update_delegate callback, sound_stream_flags flags);

    void set_attenuation(float attenuation);
    void mute(bool mute, u8 reason);
    void ui_mute(bool turn_off) { mute(turn_off, MUTE_REASON_UI); }
    void debugger_mute(bool turn_off) { mute(turn_off, MUTE_REASON_DEBUGGER); }
    void system_mute(bool turn_off) { mute(turn_off, MUTE_REASON_SYSTEM); }
    u8 muted() const noexcept { return m_muted; }
    bool ui_mute() const noexcept { return m_muted & MUTE_REASON_UI; }
    bool debugger_mute() const noexcept { return m_muted & MUTE_REASON_DEBUGGER; }
    bool system_mute() const noexcept { return m_muted & MUTE_REASON_SYSTEM; }
    void pause() { mute(true, MUTE_REASON_PAUSE); }
    void resume() { mute(false, MUTE_REASON_PAUSE); }

    // The "wavwrite" recording; a file that cannot be opened is reported and the run goes on.
    bool start_recording();
    bool start_recording(std::string_view filename);
    void stop_recording();
    bool is_recording() const noexcept { return bool(m_wavfile); }

    void samples(s16 *buffer) const;
    bool indexed_mixer_input(int index, mixer_input &info) const;

    void apply_sample_rate_changes();
    void reset();
    void update(s32 param = 0);

    // Steps 5 to 7 of an update, over the mixes of its first `samples` frames: the compressor's
    // new target, then the 16-bit stereo mix at the speed factor (in thousandths). Gives the
    // number of values written.
    std::size_t final_mix(u32 samples, u32 factor);

    // One step of the compressor's slew toward its target within an update.
    float adjust_toward_compressor_scale(float curscale, float prevsample, float rawsample) const noexcept;

    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);

    void recursive_remove_stream_from_orphan_list(sound_stream *which);

private:
    void write_wav(s16 const *data, int values);

    running_machine &m_machine;
    emu_timer *m_update_timer = nullptr;
    std::vector<std::reference_wrapper<speaker_device>> m_speakers;
    u32 m_update_number = 0;
    attotime m_last_update;
    // Thousandths of an input sample by which the last conversion stepped past its end, used as
    // the next one's starting position.
    u32 m_finalmix_leftover = 0;
    u32 m_samples_this_update = 0;
    std::vector<s16> m_finalmix;
    std::vector<float> m_leftmix;
    std::vector<float> m_rightmix;
    // The gain that the mix moves toward, kept at or below 1.0: the compressor only makes the
    // sound quieter.
    float m_compressor_scale = 1.0f;
    s32 m_compressor_counter = 0;
    bool m_compressor_enabled = false;
    u8 m_muted = 0;
    bool m_nosound_mode = false;
    s32 m_attenuation = 0;
    s32 m_unique_id = 0;
    util::wav_file_ptr m_wavfile;
    std::string m_wavname;
    std::vector<std::unique_ptr<sound_stream>> m_stream_list;
    // Used as a set: the keys matter and the value is stored as 0.
    std::map<sound_stream *, u8> m_orphan_stream_list;
    bool m_first_reset = true;
    // The smallest speed factor the final mix buffer has been sized for so far.
    u32 m_finalmix_factor = 1000;
};

#endif
