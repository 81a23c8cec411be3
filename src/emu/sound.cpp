/*
 * Mixes nothing itself but moves sound between streams on demand. A consumer asks an input for a
 * span of time, the input asks its source stream, and update_view runs that stream's callback only
 * for the part not yet produced, which in turn pulls from its own inputs. Samples live in ring
 * buffers of one second, addressed by time, so the end time of an output records how far it has
 * got. Where rates differ, a resampler stream sits between source and input. Rate changes are held
 * back until apply_sample_rate_changes walks the graph from consumer to source.
 */
#include "sound.h"

#include "device.h"
#include "emucore.h"
#include "machine.h"
#include "save.h"
#include "schedule.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Rounds the period up, so that dividing any fraction of a second by it gives an index below the
// rate. At 48000 Hz the period is 20833333333334 attoseconds, and the last attosecond of a second
// falls in sample 47999. A rate of zero counts as one sample per second, which avoids a division
// by zero.
attoseconds_t period_attos(u32 rate) noexcept
{
    return rate ? attoseconds_t((u64(ATTOSECONDS_PER_SECOND) + rate - 1) / rate) : ATTOSECONDS_PER_SECOND;
}

} // namespace

//--------------------------------------------------------------------------------------------
// stream_buffer

stream_buffer::stream_buffer(u32 sample_rate)
    : m_sample_rate(sample_rate), m_sample_attos(period_attos(sample_rate)), m_buffer(sample_rate, 0.0f)
{
}

// The end is kept as a second and a sample within it, rounded down, so end_time() may give a
// slightly earlier time than was set.
void stream_buffer::set_end_time(attotime const &end) noexcept
{
    m_end_second = u32(end.seconds());
    m_end_sample = u32(end.attoseconds() / m_sample_attos);
}

// The ring holds one second, so a slot above the end sample can only belong to the second before.
// With the end at second 5, sample 9600, slot 4800 lies in second 5 and slot 14400 in second 4.
attotime stream_buffer::index_time(s32 index) const noexcept
{
    index = clamp_index(index);
    u32 second = m_end_second;
    if (u32(index) > m_end_sample)
        --second;
    return attotime(seconds_t(second), attoseconds_t(index) * m_sample_attos);
}

// Converts a time to a slot and, for a time past the end, makes that time the new end. Asking for
// a view of the future is thus what advances the buffer; the caller must then fill the new slots.
s32 stream_buffer::time_to_buffer_index(attotime const &time, bool round_up, bool allow_expansion)
{
    (void)allow_expansion;
    s64 const sample = (time.attoseconds() + (round_up ? m_sample_attos - 1 : 0)) / m_sample_attos;
    u32 const second = u32(time.seconds());

    if (second > m_end_second || (second == m_end_second && u32(sample) > m_end_sample))
    {
        m_end_second = second;
        m_end_sample = u32(sample);
        // Rounding up can reach the next second: at 48000 Hz the last attosecond gives sample
        // 48000, which is stored as sample 0 of second + 1.
        if (u32(sample) >= m_sample_rate)
        {
            m_end_sample = u32(sample) - m_sample_rate;
            m_end_second = second + 1;
        }
    }

    // Slots older than one second have been overwritten. With the end at 5.2 s, a time of 4.3 s
    // still has its sample but 4.1 s does not, and throws.
    if (m_end_second > second + 1 || (m_end_second == second + 1 && m_end_sample > u32(sample)))
        throw emu_fatalerror("Attempt to create an out-of-bounds view");

    return clamp_index(s32(sample));
}

// Changes the rate while keeping the end at the same point in time, to within a sample. With
// "resample" at most 64 of the newest samples are converted to the new spacing, enough for
// consumers that read slightly behind the end; otherwise the ring is cleared.
void stream_buffer::set_sample_rate(u32 rate, bool resample)
{
    if (rate == m_sample_rate)
        return;

    // Conversion needs two usable rates and some output already produced; an end of zero means
    // there is nothing to carry.
    bool const do_resample = resample && m_sample_rate >= SAMPLE_RATE_MINIMUM && rate >= SAMPLE_RATE_MINIMUM &&
                             !(m_end_second == 0 && m_end_sample == 0);
    // The end time and old period must be taken before switch_rate, which replaces the values they
    // are computed from.
    attotime const end = end_time();
    attoseconds_t const new_attos = period_attos(rate);
    u32 const old_rate = m_sample_rate;
    int const carried = int(std::min({old_rate, 64U, rate}));
    attotime const old_period = sample_period();

    // The storage grows but does not shrink. The end sample is recomputed from the saved end time,
    // while the end second stays valid at any rate.
    auto const switch_rate = [&]
    {
        if (m_buffer.size() < rate)
            m_buffer.resize(rate, 0.0f);
        m_sample_rate = rate;
        m_sample_attos = new_attos;
        m_end_sample = u32(end.attoseconds() / m_sample_attos);
    };

    if (!do_resample)
    {
        switch_rate();
        std::fill(m_buffer.begin(), m_buffer.end(), 0.0f);
        return;
    }

    sample_t scratch[64];
    if (old_rate < rate)
    {
        // Saves the newest samples first, walking back from the old end, because the switch
        // changes what each slot stands for.
        s32 index = s32(m_end_sample);
        for (int i = 0; i < carried; ++i)
        {
            index = prev_index(index);
            scratch[i] = m_buffer[index];
        }
        switch_rate();
        backfill_upsample(scratch, carried, end, old_period);
    }
    else
    {
        // Aligns the end to the new sample grid, so that scratch[0] matches the slot just before
        // the end sample that switch_rate will compute. The old samples are read before the
        // switch, while the old layout still applies.
        attotime const newend(end.seconds(), end.attoseconds() - end.attoseconds() % new_attos);
        backfill_downsample(scratch, carried, newend, attotime(0, new_attos));
        switch_rate();
        s32 index = s32(m_end_sample);
        for (int i = 0; i < carried; ++i)
        {
            index = prev_index(index);
            m_buffer[index] = scratch[i];
        }
    }
}

// Picks the old sample at each new sample time, newest first, without averaging. From 96000 to
// 48000 Hz with the old end at sample 100, it reads samples 98, 96, 94 and so on. Times before
// zero become silence.
void stream_buffer::backfill_downsample(sample_t *dest, int samples, attotime const &newend,
                                        attotime const &newperiod) const
{
    attotime time = newend - newperiod;
    for (int i = 0; i < samples; ++i)
    {
        if (time.seconds() < 0)
        {
            std::fill(dest + i, dest + samples, 0.0f);
            return;
        }
        s32 const index = clamp_index(s32(time.attoseconds() / m_sample_attos));
        dest[i] = m_buffer[index];
        time -= newperiod;
    }
}

// Walks back from the end at the new rate and repeats each old sample over the slots it covers;
// from 24000 to 48000 Hz that is roughly two slots each. The source holds at most one second of
// samples, so the walk does not lap the ring.
void stream_buffer::backfill_upsample(sample_t const *src, int samples, attotime const &prevend,
                                      attotime const &prevperiod)
{
    // The newest slot is the one before the end sample. When the end sample is 0, that slot lies
    // in the previous second.
    s64 attos = (s64(m_end_sample) - 1) * m_sample_attos;
    s32 second = s32(m_end_second);
    if (attos < 0)
    {
        attos += ATTOSECONDS_PER_SECOND;
        --second;
    }
    attotime time(second, attos);
    attotime const period = sample_period();
    attotime prev = prevend - prevperiod;
    int j = 0;
    s32 index = s32(m_end_sample);
    while (true)
    {
        // The slot is older than the start of the current source sample, so step to the next older
        // one without moving the slot; the loop ends when the source runs out.
        if (time < prev)
        {
            if (++j >= samples)
                break;
            prev -= prevperiod;
        }
        else
        {
            if (j >= samples)
                break;
            index = prev_index(index);
            m_buffer[index] = src[j];
            time -= period;
        }
    }
}

//--------------------------------------------------------------------------------------------
// views

read_stream_view::read_stream_view(stream_buffer &buffer, attotime const &start, attotime const &end, sample_t gain)
    : m_buffer(&buffer), m_end(buffer.time_to_buffer_index(end, true)),
      m_start(buffer.time_to_buffer_index(start, false)), m_gain(gain)
{
    normalize_start_end();
}

// Shares the buffer, end and gain of another view but starts elsewhere, which lets update_view
// return samples produced by earlier updates along with the new ones.
read_stream_view::read_stream_view(read_stream_view const &src, attotime const &start)
    : m_buffer(src.m_buffer), m_end(src.m_end), m_start(src.m_buffer->time_to_buffer_index(start, false)),
      m_gain(src.m_gain)
{
    // The copied end may already be normalised past the ring's end.
    if (m_end >= s32(m_buffer->size()))
        m_end -= s32(m_buffer->size());
    normalize_start_end();
}

//--------------------------------------------------------------------------------------------
// stream outputs and inputs

sound_stream_output::sound_stream_output() : m_buffer(48000) {}

// The save system finds items by address, as check_load shows, so the output must not move after
// this. That is why init_common sizes its vectors first.
void sound_stream_output::init(sound_stream &stream, u32 index, char const *tag)
{
    m_stream = &stream;
    m_index = index;
    stream.device().machine().save().save_item(&stream.device(), "stream.output", tag, int(index), m_gain, "m_gain");
}

std::string sound_stream_output::name() const
{
    return util::string_format("%s Ch.%d", m_stream->name(), int(m_stream->output_base() + m_index));
}

// Chooses where an input of this output should read. Equal rates need no resampler, so the output
// itself is returned; otherwise a resampler already registered at the wanted rate is shared, so
// that two consumers at 48000 Hz cost one conversion. A resampler registered earlier finds a match
// in the list, so it is not added twice.
sound_stream_output &sound_stream_output::optimize_resampler(sound_stream_output *input_resampler)
{
    if (!input_resampler)
        return *this;
    if (input_resampler->stream().sample_rate() == m_stream->sample_rate())
        return *this;
    for (sound_stream_output *output : m_resampler_outputs)
        if (output->stream().sample_rate() == input_resampler->stream().sample_rate())
            return *output;
    m_resampler_outputs.push_back(input_resampler);
    return *input_resampler;
}

void sound_stream_input::init(sound_stream &stream, u32 index, char const *tag, sound_stream_output *resampler)
{
    m_owner = &stream;
    m_index = index;
    m_resampler = resampler;
    save_manager &save = stream.device().machine().save();
    save.save_item(&stream.device(), "stream.input", tag, int(index), m_gain, "m_gain");
    save.save_item(&stream.device(), "stream.input", tag, int(index), m_user_gain, "m_user_gain");
}

std::string sound_stream_input::name() const
{
    std::string result = m_owner->name();
    if (m_source)
        result += util::string_format(" <- %s", m_source->name());
    return result;
}

// With a resampler, the source is also wired to the resampler's own input, at gain 1 because
// update() applies this input's gains to the result. Null disconnects both.
void sound_stream_input::set_source(sound_stream_output *source)
{
    m_source = source;
    if (m_resampler)
    {
        if (source)
            m_resampler->stream().set_input(0, &source->stream(), int(source->index()), 1.0f);
        else
            m_resampler->stream().set_input(0, nullptr);
    }
}

// Needs a connected source; callers check valid() first.
read_stream_view sound_stream_input::update(attotime const &start, attotime const &end)
{
    sound_stream_output &source = m_resampler ? m_source->optimize_resampler(m_resampler) : *m_source;
    // A bypassed resampler still has its end time moved along. Otherwise, once chosen again, it
    // would have to produce the whole gap since its last use.
    if (m_resampler && &source != m_resampler)
        m_resampler->set_end_time(end);

    read_stream_view view = source.stream().update_view(start, end, source.index());
    // When resampling, "source" is the resampler's output; the gain of the original output has
    // already been applied through the resampler's own input view.
    view.apply_gain(m_gain * m_user_gain * source.gain());
    return view;
}

// Going through the resampler tells it the rate it must deliver, and it then passes the request on
// to the real source.
void sound_stream_input::apply_sample_rate_changes(u32 updatenum, u32 downstream_rate)
{
    if (m_resampler)
        m_resampler->stream().apply_sample_rate_changes(updatenum, downstream_rate);
    else
        m_source->stream().apply_sample_rate_changes(updatenum, downstream_rate);
}

//--------------------------------------------------------------------------------------------
// sound_stream

sound_stream::sound_stream(device_t &device, u32 inputs, u32 outputs, u32 output_base, u32 sample_rate,
                           sound_stream_flags flags)
    : m_device(device), m_output_base(output_base)
{
    init_common(inputs, outputs, sample_rate, flags);
}

sound_stream::sound_stream(device_t &device, u32 inputs, u32 outputs, u32 output_base, u32 sample_rate,
                           stream_update_delegate callback, sound_stream_flags flags)
    : sound_stream(device, inputs, outputs, output_base, sample_rate, flags)
{
    m_callback = std::move(callback);
}

sound_stream::~sound_stream() = default;

void sound_stream::init_common(u32 inputs, u32 outputs, u32 sample_rate, sound_stream_flags flags)
{
    // A rate below the minimum is stored as SAMPLE_RATE_MINIMUM - 1, for which update_view skips
    // the callback. Adaptive streams start at 48000 until apply_sample_rate_changes finds their
    // real rate.
    m_sample_rate = (sample_rate < SAMPLE_RATE_MINIMUM)            ? SAMPLE_RATE_MINIMUM - 1
                    : (sample_rate >= SAMPLE_RATE_OUTPUT_ADAPTIVE) ? 48000
                                                                   : sample_rate;
    m_input_adaptive = sample_rate == SAMPLE_RATE_INPUT_ADAPTIVE;
    m_output_adaptive = sample_rate == SAMPLE_RATE_OUTPUT_ADAPTIVE;
    m_synchronous = (flags & STREAM_SYNCHRONOUS) != 0;
    m_resampling_disabled = (flags & STREAM_DISABLE_INPUT_RESAMPLING) != 0;

    m_inputs.resize(inputs);
    m_input_views.resize(inputs);
    m_outputs.resize(outputs);
    m_output_views.resize(outputs);

    m_name = util::string_format("%s '%s'", m_device.name(), m_device.tag());
    running_machine &machine = m_device.machine();
    // The number keeps the saved items of several streams on one device apart.
    m_state_tag = util::string_format("%d", machine.sound().unique_id());

    save_manager &save = machine.save();
    save.save_item(&m_device, "stream.sound_stream", m_state_tag.c_str(), 0, m_sample_rate, "m_sample_rate");
    save.save_item(&m_device, "stream.sound_stream", m_state_tag.c_str(), 0, m_last_update_end_time,
                   "m_last_update_end_time");
    save.register_postload(save_prepost_delegate(&sound_stream::postload, "sound_stream::postload", this));
    save.register_presave(save_prepost_delegate(&sound_stream::presave, "sound_stream::presave", this));
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(&state); },
                                                                   "sound_stream::check_load"));

    // Each input gets its own resampler unless resampling is disabled. Resampler streams are built
    // with it disabled, or their construction would never end. Holding them by unique_ptr keeps
    // the output addresses stable while the vector grows.
    for (u32 i = 0; i < inputs; ++i)
    {
        sound_stream_output *resampler = nullptr;
        if (!m_resampling_disabled)
        {
            m_resamplers.push_back(std::make_unique<default_resampler_stream>(m_device));
            resampler = &m_resamplers.back()->output(0);
        }
        m_inputs[i].init(*this, i, m_state_tag.c_str(), resampler);
    }
    for (u32 i = 0; i < outputs; ++i)
        m_outputs[i].init(*this, i, m_state_tag.c_str());

    // The timer must exist before sample_rate_changed, which arms it for the first time.
    if (m_synchronous)
        m_sync_timer = machine.scheduler().timer_alloc(
            timer_expired_delegate(&sound_stream::sync_update, "sound_stream::sync_update", this));

    sample_rate_changed();
}

// Examines the incoming values before they are loaded; an empty string accepts them, and an item
// absent from the state is not checked. Values are copied out with memcpy, since the data may not
// be aligned for its type.
std::string sound_stream::check_load(void const *incoming_state)
{
    auto const &state = *static_cast<save_manager::incoming_state const *>(incoming_state);
    auto const refuse = [this](char const *what)
    { return util::string_format("Sound stream %s: invalid %s in saved state", m_name, what); };

    if (void const *p = state.incoming(&m_sample_rate))
    {
        u32 rate;
        std::memcpy(&rate, p, sizeof(rate));
        // The rate sets the number of slots in every output buffer after loading, so it is
        // bounded; the rate already in use is accepted even above the bound.
        if (rate < SAMPLE_RATE_MINIMUM - 1 || (rate > 16'777'216 && rate != m_sample_rate))
            return refuse("sample rate");
    }
    void const *attos_in = state.incoming(&m_last_update_end_time.m_attoseconds);
    void const *secs_in = state.incoming(&m_last_update_end_time.m_seconds);
    if (attos_in && secs_in)
    {
        attoseconds_t attos;
        seconds_t secs;
        std::memcpy(&attos, attos_in, sizeof(attos));
        std::memcpy(&secs, secs_in, sizeof(secs));
        // Slot numbers are computed from the fraction of a second, which must therefore lie from
        // zero to just under one second.
        if (attos < 0 || attos >= ATTOSECONDS_PER_SECOND || secs < 0 || secs > 999'999'999)
            return refuse("end time");
    }
    auto const bad_gain = [&state](float const &gain)
    {
        void const *p = state.incoming(&gain);
        if (!p)
            return false;
        float value;
        std::memcpy(&value, p, sizeof(value));
        return !std::isfinite(value);
    };
    for (sound_stream_output const &output : m_outputs)
        if (bad_gain(output.m_gain))
            return refuse("gain");
    for (sound_stream_input const &input : m_inputs)
        if (bad_gain(input.m_gain) || bad_gain(input.m_user_gain))
            return refuse("gain");
    return {};
}

// A null stream disconnects the input. The cast to unsigned makes a negative index fail the same
// range test as one that is too large.
void sound_stream::set_input(int index, sound_stream *input_stream, int output_index, float gain)
{
    if (u32(index) >= m_inputs.size())
        throw emu_fatalerror("stream_set_input attempted to configure nonexistent input %d (%d max)\n", index,
                             int(m_inputs.size()));
    if (input_stream && u32(output_index) >= input_stream->m_outputs.size())
        throw emu_fatalerror("stream_set_input attempted to use a nonexistent output %d (%d max)\n", output_index,
                             int(input_stream->m_outputs.size()));

    m_inputs[index].set_source(input_stream ? &input_stream->m_outputs[output_index] : nullptr);
    m_inputs[index].m_gain = gain;
    sample_rate_changed();
}

// Only records the wish. The buffers keep their rate until apply_sample_rate_changes, so the
// spacing does not change in the middle of an update.
void sound_stream::set_sample_rate(u32 sample_rate)
{
    if (sample_rate != this->sample_rate())
        m_pending_sample_rate = sample_rate;
}

void sound_stream::sample_rate_changed()
{
    if (m_sample_rate == SAMPLE_RATE_INVALID)
        return;
    for (sound_stream_output &output : m_outputs)
        output.m_buffer.set_sample_rate(m_sample_rate, true);
    if (m_synchronous)
        reprime_sync_timer();
}

// Settles the rate in rising order of priority: pending or current rate, the rate of the first
// input's source, then the consumer's rate for an output-adaptive stream. Sources are visited
// last, so that they receive this stream's final rate as their downstream rate.
void sound_stream::apply_sample_rate_changes(u32 updatenum, u32 downstream_rate)
{
    u32 new_rate = (m_pending_sample_rate != SAMPLE_RATE_INVALID) ? m_pending_sample_rate : m_sample_rate;
    m_pending_sample_rate = SAMPLE_RATE_INVALID;
    new_rate = std::max(new_rate, SAMPLE_RATE_MINIMUM - 1);

    if ((m_input_adaptive || m_synchronous) && !m_inputs.empty() && m_inputs[0].valid())
        new_rate = m_inputs[0].source().stream().sample_rate();

    if (m_output_adaptive)
    {
        if (m_last_sample_rate_update != updatenum)
            m_last_sample_rate_update = updatenum;
        new_rate = downstream_rate;
    }

    if (new_rate != SAMPLE_RATE_INVALID && new_rate != m_sample_rate)
    {
        m_sample_rate = new_rate;
        sample_rate_changed();
    }

    for (sound_stream_input &input : m_inputs)
        if (input.valid())
            input.apply_sample_rate_changes(updatenum, m_sample_rate);
}

// Silence for an unconnected input, so that callbacks find a view for every input. Changing the
// rate without resampling clears the buffer.
read_stream_view sound_stream::empty_view(attotime const &start, attotime const &end)
{
    if (m_empty_buffer.sample_rate() != m_sample_rate)
        m_empty_buffer.set_sample_rate(m_sample_rate, false);
    return read_stream_view(m_empty_buffer, start, end, 1.0f);
}

// If an output ends at 1.000 s and 0.995 to 1.010 s is asked for, the callback produces 1.000 to
// 1.010 s and the returned view starts at 0.995 s. A start after the end is pulled back to it, and
// an unknown output number falls back to output 0.
read_stream_view sound_stream::update_view(attotime start, attotime end, u32 outputnum)
{
    if (outputnum >= m_outputs.size())
        outputnum = 0;
    if (start > end)
        start = end;

    attotime const produced = m_outputs[outputnum].end_time();
    if (end >= produced)
    {
        // Views are made for every output, since one callback fills them all over the same span.
        // An end equal to the produced time gives empty views, and the callback is not run.
        for (std::size_t k = 0; k < m_outputs.size(); ++k)
            m_output_views[k] = write_stream_view(m_outputs[k].m_buffer, produced, end);

        if (m_output_views[0].samples() > 0 && m_sample_rate >= SAMPLE_RATE_MINIMUM)
        {
            for (std::size_t k = 0; k < m_inputs.size(); ++k)
                m_input_views[k] = m_inputs[k].valid() ? m_inputs[k].update(produced, end) : empty_view(produced, end);
            m_callback(*this, m_input_views, m_output_views);
        }
    }

    return read_stream_view(m_output_views[outputnum], start);
}

// Brings the stream up to the current emulated time; devices need this before a register write
// that should affect only later samples.
void sound_stream::update()
{
    if (m_outputs.empty())
        return;
    attotime const produced = m_outputs[0].end_time();
    attotime const now = m_device.machine().scheduler().time();
    if (now > produced)
        update_view(produced, now, 0);
}

void sound_stream::sync_update(s32 param)
{
    (void)param;
    update();
    reprime_sync_timer();
}

// Arms the timer one attosecond after the end of the produced samples. At the end time itself
// update() would do nothing, as it needs a strictly later time; just past it, rounding up yields
// exactly one new sample.
void sound_stream::reprime_sync_timer()
{
    if (!m_sync_timer || m_outputs.empty())
        return;
    attotime const next = m_outputs[0].end_time() + attotime(0, 1);
    m_sync_timer->adjust(next - m_device.machine().scheduler().time());
}

void sound_stream::presave()
{
    if (!m_outputs.empty())
        m_last_update_end_time = m_outputs[0].end_time();
}

// The end times go first, because sample_rate_changed derives each new end sample from them and
// arms the synchronous timer from output 0. Loading overwrites m_sample_rate directly, so the
// buffers may still be at the earlier rate.
void sound_stream::postload()
{
    for (sound_stream_output &output : m_outputs)
        output.set_end_time(m_last_update_end_time);
    sample_rate_changed();
}

//--------------------------------------------------------------------------------------------
// default_resampler_stream

default_resampler_stream::default_resampler_stream(device_t &device)
    : sound_stream(device, 1, 1, 0, SAMPLE_RATE_OUTPUT_ADAPTIVE, STREAM_DISABLE_INPUT_RESAMPLING)
{
    set_callback(stream_update_delegate(&default_resampler_stream::resampler_sound_update, this));
    set_name(util::string_format("Default Resampler '%s'", device.tag()));
}

// Converts by averaging the input over the time each output sample covers, reading slightly in the
// past so that the input samples needed already exist.
void default_resampler_stream::resampler_sound_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                      std::vector<write_stream_view> &outputs)
{
    (void)stream;
    read_stream_view const &input = inputs[0];
    write_stream_view &output = outputs[0];

    if (input.sample_rate() <= 1)
    {
        output.fill(0.0f);
        return;
    }

    float const step = float(input.sample_rate()) / float(output.sample_rate());
    float const stepinv = 1.0f / step;

    // The delay in input samples is 1 when raising the rate and the whole part of step plus 1
    // otherwise: 96000 to 48000 Hz gives step 2 and a delay of 3. The largest delay so far is
    // kept, so a later rate change does not make the read position jump forward.
    u32 latency_samples = (step < 1.0f) ? 1 : u32(step) + 1;
    if (m_max_latency > latency_samples)
        latency_samples = m_max_latency;
    else
        m_max_latency = latency_samples;
    attotime const latency = input.sample_period() * latency_samples;

    attotime dest = output.start_time();
    s32 const count = output.samples();
    s32 d = 0;
    attotime const outperiod = output.sample_period();
    // Output earlier than the delay would need input from before time zero, so it is silent.
    while (dest < latency && d < count)
    {
        output.put(d++, 0.0f);
        dest += outperiod;
    }
    if (d >= count)
        return;

    // Reads the ring directly, because the delayed position may lie before the start of the input
    // view. The view's gain must then be applied by hand in next_sample.
    stream_buffer &src = *input.buffer();
    attotime const srctime = dest - latency;
    s32 index = src.time_to_buffer_index(srctime, false);
    s32 const size = s32(src.size());
    float const gain = input.gain();
    auto const next_sample = [&]()
    {
        float const value = src.get(index) * gain;
        if (++index >= size)
            index = 0;
        return value;
    };

    // The slot was rounded down, so "a" is the part of that input sample already passed, from 0 to
    // below 1. Only fractions of a second are compared; adding a second corrects the case where
    // the two times fall on either side of a second boundary.
    attotime const idxtime = src.index_time(index) + latency;
    attoseconds_t diff = 0;
    if (!dest.is_never())
    {
        diff = dest.attoseconds() - idxtime.attoseconds();
        if (diff < 0)
            diff += ATTOSECONDS_PER_SECOND;
    }
    float a = float(double(diff) / double(input.sample_period_attoseconds()));

    float prev = next_sample();
    if (step < 1.0f)
    {
        for (; d < count; ++d)
        {
            // While the output sample ends inside the current input sample it is a plain copy.
            // Otherwise the two are weighted by overlap: with step 0.5 and a = 0.75, a becomes
            // 0.25 and the result is half of each.
            a += step;
            if (a <= 1.0f)
            {
                output.put(d, prev);
                continue;
            }
            a -= 1.0f;
            float const next = next_sample();
            output.put(d, ((step - a) * prev + a * next) * stepinv);
            prev = next;
        }
    }
    else
    {
        for (; d < count; ++d)
        {
            // Sums the rest of the current sample, the whole samples after it and a part of the
            // last. With step 2.5 and a = 0.25 the weights are 0.75, 1 and 0.75, which add up to
            // step. The last sample stays in prev, as the next output uses its remaining 0.25.
            float acc = prev * (1.0f - a);
            a = step - (1.0f - a);
            while (a >= 1.0f)
            {
                acc += next_sample();
                a -= 1.0f;
            }
            prev = next_sample();
            output.put(d, (prev * a + acc) * stepinv);
        }
    }
}
