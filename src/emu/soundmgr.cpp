// The sound manager: the periodic mix of every speaker, the compressor, the speed conversion to
// 16-bit stereo, and where that goes (host, movie recordings, WAV).
#include "sound.h"

#include "config.h"
#include "disound.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "machine.h"
#include "save.h"
#include "schedule.h"
#include "speaker.h"
#include "video.h"

#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Turns what the speakers produce into 16-bit stereo fifty times per emulated second. update()
// works out how many samples are due, has the speakers mix into two float buffers, lets
// final_mix() set the compressor and convert the speed, and hands the result to the host and the
// recordings. The time, leftover position and compressor state saved by one update are the
// starting point of the next. reset() has to run before speakers are heard, as it collects them
// and finds the streams that none of them reaches.
attotime const sound_manager::STREAMS_UPDATE_ATTOTIME = attotime(0, ATTOSECONDS_PER_SECOND / STREAMS_UPDATE_FREQUENCY);

namespace
{

// A mix value that is not a number counts as silence.
float finite_or_zero(float value) noexcept
{
    // Catches infinities as well as NaN. An infinite peak would set the compressor's target to 1 /
    // infinity, which is 0, and raising it by 1% a time could never bring it back.
    return std::isfinite(value) ? value : 0.0f;
}

// Scales by 32767 both ways, so -32768 is not produced; 0.5 becomes 16383, the fraction being cut
// off. The value must not be NaN, which would pass both tests and reach the cast.
s16 to_s16(float value) noexcept
{
    if (value > 1.0f)
        return 32767;
    if (value < -1.0f)
        return -32767;
    return s16(double(value) * 32767.0);
}

} // namespace

sound_manager::sound_manager(running_machine &machine)
    : m_machine(machine), m_finalmix(std::size_t(std::max(machine.sample_rate(), 1))),
      m_leftmix(std::size_t(std::max(machine.sample_rate(), 1)) + 1),
      m_rightmix(std::size_t(std::max(machine.sample_rate(), 1)) + 1),
      m_compressor_enabled(machine.options().int_value(emu_options::OPTION_COMPRESSOR) != 0),
      m_nosound_mode(machine.osd().no_sound())
{
    machine.configuration().config_register("mixer",
                                            configuration_manager::load_delegate(&sound_manager::config_load, this),
                                            configuration_manager::save_delegate(&sound_manager::config_save, this));

    machine.add_notifier(MACHINE_NOTIFY_PAUSE, machine_notify_delegate(&sound_manager::pause, this));
    machine.add_notifier(MACHINE_NOTIFY_RESUME, machine_notify_delegate(&sound_manager::resume, this));
    machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&sound_manager::reset, this));
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&sound_manager::stop_recording, this));

    save_manager &save = machine.save();
    save.save_item(nullptr, "global", nullptr, 0, m_last_update, "m_last_update");
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate(
            [this](save_manager::incoming_state const &state) -> std::string
            {
                void const *attos_in = state.incoming(&m_last_update.m_attoseconds);
                void const *secs_in = state.incoming(&m_last_update.m_seconds);
                if (!attos_in || !secs_in)
                    return {};
                attoseconds_t attos;
                seconds_t secs;
                std::memcpy(&attos, attos_in, sizeof(attos));
                std::memcpy(&secs, secs_in, sizeof(secs));
                // update() takes the difference of attoseconds and adds back at most one second,
                // so a stored value outside that range would give a wrong sample count.
                if (attos < 0 || attos >= ATTOSECONDS_PER_SECOND || secs < 0 || secs > 999'999'999)
                    return "Sound manager: invalid update time in saved state";
                return {};
            },
            "sound_manager::check_load"));

    set_attenuation(machine.options().float_value(emu_options::OPTION_VOLUME));

    m_update_timer =
        machine.scheduler().timer_alloc(timer_expired_delegate(&sound_manager::update, "sound_manager::update", this));
    m_update_timer->adjust(STREAMS_UPDATE_ATTOTIME, 0, STREAMS_UPDATE_ATTOTIME);
}

sound_manager::~sound_manager() = default;

sound_stream *sound_manager::stream_alloc(device_t &device, u32 inputs, u32 outputs, u32 sample_rate,
                                          stream_update_delegate callback, sound_stream_flags flags)
{
    if (outputs == 0)
        throw emu_fatalerror("Sound device '%s' allocated a stream with no outputs\n", device.tag());
    // A device's outputs are numbered across its streams in order of allocation: after streams
    // with 2 and 1 outputs, the next one starts at 3.
    u32 output_base = 0;
    for (auto const &stream : m_stream_list)
        if (&stream->device() == &device)
            output_base += stream->output_count();
    m_stream_list.push_back(
        std::make_unique<sound_stream>(device, inputs, outputs, output_base, sample_rate, std::move(callback), flags));
    return m_stream_list.back().get();
}

void sound_manager::set_attenuation(float attenuation)
{
    // Truncates toward zero, so -3.7 becomes -3. While muted, the new level is only stored, and
    // the host gets it when the last mute reason is cleared.
    m_attenuation = s32(attenuation);
    m_machine.osd().set_mastervolume(m_muted ? -32 : m_attenuation);
}

// Reasons have separate bits and can overlap: pause and UI give 0x03, and ending the pause leaves
// 0x02, still muted. The host is told only when the mask goes to or from zero.
void sound_manager::mute(bool mute, u8 reason)
{
    bool const was_muted = m_muted != 0;
    if (mute)
        m_muted |= reason;
    else
        m_muted &= u8(~reason);
    if ((m_muted != 0) != was_muted)
        m_machine.osd().set_mastervolume(m_muted ? -32 : m_attenuation);
}

bool sound_manager::start_recording()
{
    char const *const filename = m_machine.options().value(emu_options::OPTION_WAVWRITE);
    if (!filename || !*filename || m_wavfile)
        return false;
    if (!start_recording(filename))
    {
        osd_printf_warning("Error opening WAV file %s\n", filename);
        return false;
    }
    return true;
}

bool sound_manager::start_recording(std::string_view filename)
{
    if (m_wavfile)
        return false;
    m_wavfile = util::wav_open(filename, m_machine.sample_rate(), 2);
    if (!m_wavfile)
        return false;
    m_wavname = filename;
    return true;
}

void sound_manager::stop_recording()
{
    m_wavfile.reset();
}

// values counts single 16-bit numbers, two to a frame. A true result from the writer is an error
// and ends the recording.
void sound_manager::write_wav(s16 const *data, int values)
{
    if (!m_wavfile)
        return;
    if (util::wav_add_data_16(*m_wavfile, data, values))
    {
        // What reached the disk stays a valid file: the sizes are patched on close.
        osd_printf_warning("Error writing WAV file %s\n", m_wavname);
        m_wavfile.reset();
    }
}

void sound_manager::samples(s16 *buffer) const
{
    std::copy_n(m_finalmix.begin(), std::size_t(m_samples_this_update) * 2, buffer);
}

// Numbers the inputs of all mixers as one run, in device order. With mixers of 2 and 3 inputs,
// index 3 becomes 3 - 2 = 1 on the second. The configuration stores these numbers, so they hold
// only while the mixers and their order stay the same. A true result can still come with a null
// stream.
bool sound_manager::indexed_mixer_input(int index, mixer_input &info) const
{
    info.mixer = nullptr;
    info.stream = nullptr;
    info.inputnum = 0;
    if (index < 0)
        return false;
    for (device_mixer_interface &mixer : mixer_interface_enumerator(m_machine.root_device()))
    {
        int const count = mixer.inputs();
        if (index < count)
        {
            int inputnum = 0;
            info.stream = mixer.input_to_stream_input(index, inputnum);
            info.inputnum = inputnum;
            info.mixer = &mixer;
            return true;
        }
        index -= count;
    }
    return false;
}

// Walks upstream from a stream that a speaker reads, erasing what it meets. Erasing one that is
// already gone does nothing, so sources may be shared; the links must not form a loop, or the
// recursion would not end.
void sound_manager::recursive_remove_stream_from_orphan_list(sound_stream *which)
{
    m_orphan_stream_list.erase(which);
    for (u32 i = 0; i < which->input_count(); ++i)
    {
        sound_stream_input &input = which->input(i);
        if (input.valid())
            recursive_remove_stream_from_orphan_list(&input.source().stream());
    }
}

void sound_manager::apply_sample_rate_changes()
{
    for (speaker_device &speaker : device_type_enumerator<speaker_device>(m_machine.root_device()))
    {
        int index = 0;
        if (sound_stream *const stream = speaker.output_to_stream_output(0, index))
            stream->apply_sample_rate_changes(m_update_number, u32(m_machine.sample_rate()));
    }
}

void sound_manager::reset()
{
    for (device_sound_interface &sound : sound_interface_enumerator(m_machine.root_device()))
        sound.device().reset();

    apply_sample_rate_changes();

    // Done once: start with all streams as orphans, then strike out those that feed a speaker.
    // Streams, speakers and their links have to be in place by this first reset.
    if (m_first_reset)
    {
        for (auto const &stream : m_stream_list)
            m_orphan_stream_list.emplace(stream.get(), 0);
        for (speaker_device &speaker : device_type_enumerator<speaker_device>(m_machine.root_device()))
        {
            int index = 0;
            if (sound_stream *const stream = speaker.output_to_stream_output(0, index))
                recursive_remove_stream_from_orphan_list(stream);
            m_speakers.emplace_back(speaker);
        }
        m_first_reset = false;
    }
}

float sound_manager::adjust_toward_compressor_scale(float curscale, float prevsample, float rawsample) const noexcept
{
    float const proposed = (m_compressor_scale > curscale) ? std::min(m_compressor_scale, curscale + 0.01f)
                                                           : std::max(m_compressor_scale, curscale - 0.01f);
    float const current = rawsample * curscale;
    float const candidate = rawsample * proposed;
    if ((prevsample > current && prevsample > candidate) || (prevsample < current && prevsample < candidate))
        return proposed;
    return curscale;
}

std::size_t sound_manager::final_mix(u32 samples, u32 factor)
{
    samples = u32(std::min<std::size_t>(samples, m_leftmix.size()));
    factor = std::clamp(factor, MIN_SPEED_FACTOR, MAX_SPEED_FACTOR);

    // 5-6: the compressor's target.
    float peak = 0.0f;
    for (u32 i = 0; i < samples; ++i)
    {
        peak = std::max(peak, std::fabs(finite_or_zero(m_leftmix[i])));
        peak = std::max(peak, std::fabs(finite_or_zero(m_rightmix[i])));
    }
    // The old scale is kept as the starting gain of this mix, which then moves toward the new
    // target frame by frame.
    float const scale = m_compressor_scale;
    if (peak * scale > 1.0f)
    {
        // An overload cuts the target at once: a peak of 2.0 gives 0.5. The counter then holds it
        // through ten updates without overload, about 0.2 s, before it climbs 1% an update, as
        // long as the raised gain keeps the peak under 1.0.
        m_compressor_counter = 10;
        m_compressor_scale = 1.0f / peak;
    }
    else if (m_compressor_counter != 0)
        --m_compressor_counter;
    else if (scale < 1.0f && double(peak) * 1.01 * double(scale) < 1.0)
        m_compressor_scale = std::min(scale * 1.01f, 1.0f);

    // 7: the final mix at the emulation's speed, in a buffer sized for the slowest speed seen.
    u64 const limit = u64(samples) * 1000;
    // Rounds the frame count up. At 960 samples, factor 500 needs 2 * 1920 + 2 = 3842 entries;
    // factor 2000 needs 962, and the second bound of 1920 wins because samples() reads that many
    // whatever the speed.
    std::size_t const needed =
        std::max<std::size_t>(2 * std::size_t((limit + factor - 1) / factor) + 2, 2 * std::size_t(samples));
    if (m_finalmix.size() < needed)
        m_finalmix.resize(needed);

    // The position counts thousandths of a sample. Five samples at factor 1500 give positions 0,
    // 1500, 3000 and 4500, which read samples 0, 1, 3 and 4; the next step, 6000, passes the limit
    // of 5000, and the 1000 left over makes the next update start at its sample 1.
    u64 pos = m_finalmix_leftover;
    std::size_t n = 0;
    float lscale = scale, rscale = scale;
    float lprev = 0.0f, rprev = 0.0f;
    while (pos < limit)
    {
        std::size_t const i = std::size_t(pos / 1000);
        float const lraw = finite_or_zero(m_leftmix[i]);
        float const rraw = finite_or_zero(m_rightmix[i]);
        if (n != 0)
        {
            if (lscale != m_compressor_scale)
                lscale = adjust_toward_compressor_scale(lscale, lprev, lraw);
            if (rscale != m_compressor_scale)
                rscale = adjust_toward_compressor_scale(rscale, rprev, rraw);
        }
        float const left = lraw * lscale;
        float const right = rraw * rscale;
        // The scales are tracked even with the compressor off; only the choice of output differs.
        m_finalmix[n] = to_s16(m_compressor_enabled ? left : lraw);
        m_finalmix[n + 1] = to_s16(m_compressor_enabled ? right : rraw);
        lprev = left;
        rprev = right;
        pos += factor;
        n += 2;
    }
    m_finalmix_leftover = u32(pos - limit);
    return n;
}

void sound_manager::update(s32 param)
{
    (void)param;

    // 1-2: the samples due since the last update, whole seconds never counted.
    attotime const now = m_machine.scheduler().time();
    attoseconds_t elapsed = 0;
    if (!now.is_never())
    {
        elapsed = now.attoseconds() - m_last_update.attoseconds();
        // A negative difference means that a second boundary was crossed: from 3.99 s to 4.01 s it
        // is -0.98 s, and adding a second gives 0.02 s.
        if (elapsed < 0)
            elapsed += ATTOSECONDS_PER_SECOND;
    }
    attoseconds_t const period = ATTOSECONDS_PER_SECOND / std::max(m_machine.sample_rate(), 1);
    m_samples_this_update = u32(elapsed / period);
    // Ends on a whole sample, not at the current time. At 48000 Hz the period is
    // 20,833,333,333,333 attoseconds, so 20 ms holds 960 samples and 320 attoseconds remain; they
    // count toward the next update.
    attotime const end = m_last_update + attotime(0, period) * m_samples_this_update;
    u32 const samples = m_samples_this_update;

    if (m_leftmix.size() < samples)
    {
        m_leftmix.resize(samples);
        m_rightmix.resize(samples);
    }

    // 3-4
    if (samples)
    {
        std::fill_n(m_leftmix.begin(), samples, 0.0f);
        std::fill_n(m_rightmix.begin(), samples, 0.0f);
    }
    // Only the system reason is passed down to the speakers. The others act through the host's
    // volume alone, so they do not alter what the recordings are given.
    bool const suppress = (m_muted & MUTE_REASON_SYSTEM) != 0;
    for (speaker_device &speaker : m_speakers)
        speaker.mix(m_leftmix.data(), m_rightmix.data(), m_last_update, end, int(samples), suppress);

    // 5-7
    u32 const factor = std::clamp(m_machine.video().speed_factor(), MIN_SPEED_FACTOR, MAX_SPEED_FACTOR);
    std::size_t const n = final_mix(samples, factor);

    // 8
    if (n != 0)
    {
        int const frames = int(n / 2);
        osd_interface &osd = m_machine.osd();
        if (!m_nosound_mode)
            osd.update_audio_stream(m_finalmix.data(), frames);
        osd.add_audio_to_recording(m_finalmix.data(), frames);
        m_machine.video().add_sound_to_recording(m_finalmix.data(), frames);
        write_wav(m_finalmix.data(), int(n));
    }

    // 9-10
    for (auto const &orphan : m_orphan_stream_list)
        orphan.first->update();
    ++m_update_number;
    m_last_update = end;
    apply_sample_rate_changes();
    emulator_info::sound_hook();
}

void sound_manager::config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode)
{
    (void)cfg_level;
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    if (util::xml::data_node const *node = parentnode->get_child("attenuation"))
        set_attenuation(float(std::clamp<long long>(node->get_attribute_int("value", 0), -32, 0)));

    for (util::xml::data_node const *channel = parentnode->get_child("channel"); channel;
         channel = channel->get_next_sibling("channel"))
    {
        long long const index = channel->get_attribute_int("index", -1);
        mixer_input info;
        if (index < 0 || index > INT32_MAX || !indexed_mixer_input(int(index), info) || !info.stream)
            continue;
        if (!channel->has_attribute("newvol"))
            continue;
        // A value present but unreadable counts as not finite, not as absent.
        float const nan = std::numeric_limits<float>::quiet_NaN();
        float const newvol = channel->get_attribute_float("newvol", nan);
        float const defvol = channel->has_attribute("defvol") ? channel->get_attribute_float("defvol", nan) : 1.0f;
        // Hand-edited values that would give a gain that is not a finite level are ignored.
        if (!std::isfinite(newvol) || !std::isfinite(defvol) || newvol < 0.0f || defvol < 0.0f)
            continue;
        // The stored level is relative to defvol: 0.5 over 0.25 gives a gain of 2.0. A defvol of
        // zero gives infinity or NaN, which the next test drops.
        float const gain = newvol / defvol;
        if (!std::isfinite(gain))
            continue;
        info.stream->input(u32(info.inputnum)).set_user_gain(gain);
    }
}

void sound_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    if (m_attenuation != m_machine.options().int_value(emu_options::OPTION_VOLUME))
        if (util::xml::data_node *node = parentnode->add_child("attenuation", nullptr))
            node->set_attribute_int("value", m_attenuation);

    mixer_input info;
    for (int index = 0; indexed_mixer_input(index, info); ++index)
    {
        if (!info.stream)
            continue;
        float const gain = info.stream->input(u32(info.inputnum)).user_gain();
        // Unity gains are left out, and no defvol is written: loading then divides by 1.0 and gets
        // this same gain back.
        if (gain != 1.0f)
            if (util::xml::data_node *node = parentnode->add_child("channel", nullptr))
            {
                node->set_attribute_int("index", index);
                node->set_attribute_float("newvol", gain);
            }
    }
}
