// The drive's mechanical sounds, mixed by the device itself from the "floppy" sample set: the
// spindle starting, turning and stopping, single head steps, and the buzz of a seek pitched to the
// stepping rate. Every sample position is checked against its sample before it is read, and the
// sum saturates instead of wrapping.
#include "floppy.h"

#include "emu/machine.h"
#include "emu/save.h"
#include "emu/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

// The samples are numbered from the entry after "*floppy", so the order is fixed by the code
// below: 0 and 1 spin up (empty, loaded), 2 and 3 turn, 4 spins down, 5 is the step and 6 to 9 are
// the seeks. Both tables must keep this order, because the numbers are used without regard to
// which table was chosen.
char const *const floppy525_sample_names[] = {"*floppy",        "525_spin_start_empty", "525_spin_start_loaded",
                                              "525_spin_empty", "525_spin_loaded",      "525_spin_end",
                                              "525_step_1_1",   "525_seek_2ms",         "525_seek_6ms",
                                              "525_seek_12ms",  "525_seek_20ms",        nullptr};

char const *const floppy35_sample_names[] = {
    "*floppy",     "35_spin_start_empty", "35_spin_start_loaded", "35_spin_empty", "35_spin_loaded", "35_spin_end",
    "35_step_1_1", "35_seek_2ms",         "35_seek_6ms",          "35_seek_12ms",  "35_seek_20ms",   nullptr};

// Counts the names between the "*floppy" entry and the closing nullptr; check_load uses it as the
// bound for sample numbers.
constexpr int SAMPLE_COUNT = 10;

} // namespace

floppy_sound_device::floppy_sound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : samples_device(mconfig, FLOPPYSOUND, tag, owner, clock)
{
}

// Sets the idle state, loads the samples and only then creates the stream. Without samples there
// is no stream, which is why motor() and step() test m_loaded before touching m_sound.
void floppy_sound_device::device_start()
{
    // The choice rests on the tag alone: "525" anywhere in it selects the first table, anything
    // else the second.
    set_sample_names(std::string_view(tag()).find("525") != std::string_view::npos ? floppy525_sample_names
                                                                                   : floppy35_sample_names);
    m_motor_on = false;
    m_seek_samplepos = 0.0;
    m_step_samplepos = 0;
    m_step_playback_sample = -1;
    m_zones = 1;
    m_spin_playback_sample = -1;
    // Step and seek numbers are stored relative to this base: step sample 0 is sample 5, and seek
    // samples 1 to 4 are samples 6 to 9.
    m_step_base = 5;
    m_spin_samples = 5;
    m_step_samples = 1;
    m_spin_samplepos = 0;

    m_loaded = load_samples();
    m_samples_present = m_loaded;
    if (m_loaded)
        m_sound = stream_alloc(0, 1, int(clock()));
    register_for_save_states();
}

// m_samples_present is left out on purpose: it describes the samples found in this run, and
// device_post_load needs it unchanged by the load.
void floppy_sound_device::register_for_save_states()
{
    save_item(m_step_base, "m_step_base");
    save_item(m_spin_samples, "m_spin_samples");
    save_item(m_step_samples, "m_step_samples");
    save_item(m_spin_samplepos, "m_spin_samplepos");
    save_item(m_step_samplepos, "m_step_samplepos");
    save_item(m_seek_samplepos, "m_seek_samplepos");
    save_item(m_seek_sound_timeout, "m_seek_sound_timeout");
    save_item(m_zones, "m_zones");
    save_item(m_spin_playback_sample, "m_spin_playback_sample");
    save_item(m_step_playback_sample, "m_step_playback_sample");
    save_item(m_seek_playback_sample, "m_seek_playback_sample");
    save_item(m_motor_on, "m_motor_on");
    save_item(m_with_disk, "m_with_disk");
    save_item(m_loaded, "m_loaded");
    save_item(m_seek_pitch, "m_seek_pitch");

    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(&state); },
                                                                   "floppy_sound_device::check_load"));
}

// Tests the incoming values in local copies, so a refused state is reported before the members are
// touched. The text returned names the first item found out of range.
std::string floppy_sound_device::check_load(void const *incoming_state) const
{
    auto const refuse = [this](char const *item)
    { return util::string_format("Floppy sound '%s': invalid %s in saved state", tag(), item); };
    int step_base = m_step_base, spin_samples = m_spin_samples, step_samples = m_step_samples, zones = m_zones;
    int spin = m_spin_playback_sample, step = m_step_playback_sample, seek = m_seek_playback_sample;
    int spin_pos = m_spin_samplepos, step_pos = m_step_samplepos;
    double seek_pos = m_seek_samplepos, pitch = m_seek_pitch;
    floppy_incoming_value(incoming_state, m_step_base, step_base);
    floppy_incoming_value(incoming_state, m_spin_samples, spin_samples);
    floppy_incoming_value(incoming_state, m_step_samples, step_samples);
    floppy_incoming_value(incoming_state, m_zones, zones);
    floppy_incoming_value(incoming_state, m_spin_playback_sample, spin);
    floppy_incoming_value(incoming_state, m_step_playback_sample, step);
    floppy_incoming_value(incoming_state, m_seek_playback_sample, seek);
    floppy_incoming_value(incoming_state, m_spin_samplepos, spin_pos);
    floppy_incoming_value(incoming_state, m_step_samplepos, step_pos);
    floppy_incoming_value(incoming_state, m_seek_samplepos, seek_pos);
    floppy_incoming_value(incoming_state, m_seek_pitch, pitch);

    if (step_base < 0 || step_base >= SAMPLE_COUNT)
        return refuse("m_step_base");
    if (spin_samples < 0 || spin_samples > step_base)
        return refuse("m_spin_samples");
    if (step_samples < 1 || step_samples > SAMPLE_COUNT)
        return refuse("m_step_samples");
    if (zones < 1 || zones > SAMPLE_COUNT)
        return refuse("m_zones");
    // The spindle has just these states: -1 for silence and samples 0 to 4.
    if (spin < -1 || spin > 4)
        return refuse("m_spin_playback_sample");
    // The offset is tested together with the incoming base, not the current one: with base 5,
    // offset 4 gives sample 9 and passes, while 5 gives 10 and is refused.
    if (step < -1 || (step >= 0 && step_base + step >= SAMPLE_COUNT))
        return refuse("m_step_playback_sample");
    if (seek < -1 || (seek >= 0 && step_base + seek >= SAMPLE_COUNT))
        return refuse("m_seek_playback_sample");
    // NaN fails every comparison, so it needs the isfinite test. A negative pitch would walk the
    // seek position below zero.
    if (!std::isfinite(pitch) || pitch < 0 || pitch > 1e6)
        return refuse("m_seek_pitch");
    // A position equal to the length is accepted, since the mixer compares position and length
    // before it reads. Lengths can be compared only when this run has samples.
    if (spin_pos < 0 || (m_loaded && spin >= 0 && spin_pos > sample_length(spin)))
        return refuse("m_spin_samplepos");
    if (step_pos < 0 || (m_loaded && step >= 0 && step_pos > sample_length(step_base + step)))
        return refuse("m_step_samplepos");
    if (!std::isfinite(seek_pos) || seek_pos < 0 ||
        (m_loaded && seek >= 0 && seek_pos > double(sample_length(step_base + seek))))
        return refuse("m_seek_samplepos");
    return {};
}

// A state saved where samples were loaded would set m_loaded here even if this run has none, and
// motor() would then use a stream that was never created.
void floppy_sound_device::device_post_load()
{
    m_loaded = m_samples_present;
}

// An unknown number has length 0, which the mixer treats as a sound already finished.
int floppy_sound_device::sample_length(int number) const
{
    std::vector<sample_t> const &set = sample_set();
    return (number >= 0 && std::size_t(number) < set.size()) ? int(set[number].data.size()) : 0;
}

s16 floppy_sound_device::sample_at(int number, int position) const
{
    std::vector<sample_t> const &set = sample_set();
    if (number < 0 || std::size_t(number) >= set.size() || position < 0 ||
        std::size_t(position) >= set[number].data.size())
        return 0;
    return set[number].data[std::size_t(position)];
}

// Switches the spindle between its states. A stop takes effect at once only in the turning loops 2
// and 3; during spin-up the start sample plays on, and the mixer moves to sample 4 after one pass
// of the loop.
void floppy_sound_device::motor(bool running, bool with_disk)
{
    if (m_loaded)
    {
        // Renders the output up to now with the old state, so that the change is heard at the
        // right moment.
        m_sound->update();
        if ((m_spin_playback_sample == -1 || m_spin_playback_sample == 4) && running)
        {
            m_spin_samplepos = 0;
            m_spin_playback_sample = with_disk ? 1 : 0;
        }
        else if ((m_spin_playback_sample == 2 || m_spin_playback_sample == 3) && !running)
        {
            m_spin_samplepos = 0;
            m_spin_playback_sample = 4;
        }
    }
    m_motor_on = running;
    m_with_disk = with_disk;
}

// Chooses between a single step and a seek by how far the previous step sound has played:
// m_step_samplepos doubles as the time since the last step, in output samples.
void floppy_sound_device::step(int zone)
{
    if (!m_loaded)
        return;
    m_sound->update();
    // Picks a random variant within the zone. With one zone and one variant, as set at start, the
    // result is 0 for any argument.
    m_step_playback_sample = std::clamp(zone, 0, std::max(m_zones - 1, 0)) * m_step_samples +
                             int(machine().rand() % u32(std::max(m_step_samples, 1)));
    int const elapsed = m_step_samplepos;
    // Position 0 means the previous step sound has ended or none was played, so this is a lone
    // step.
    if (elapsed <= 0)
    {
        m_seek_playback_sample = -1;
        m_step_samplepos = 0;
        return;
    }
    // Each further step renews the timeout, so the buzz lasts until about two step intervals pass
    // without one. The mixer holds m_step_samplepos still during a seek, so elapsed keeps the
    // interval that began it, and the pitch stays as first chosen.
    m_seek_sound_timeout = 2 * elapsed;
    if (m_seek_playback_sample != -1)
        return;
    if (elapsed < 100)
    {
        m_seek_playback_sample = 1;
        m_seek_pitch = 1.0;
    }
    else if (elapsed < 400)
    {
        m_seek_playback_sample = 2;
        // The pitch is 1 when the steps are 265 samples apart and rises as they come closer: an
        // interval of 132 gives about 2.0, one of 353 about 0.75. The next two ranges work alike
        // around 529 and 882.
        m_seek_pitch = 265.0 / elapsed;
    }
    else if (elapsed < 600)
    {
        m_seek_playback_sample = 3;
        m_seek_pitch = 529.0 / elapsed;
    }
    else if (elapsed < 1200)
    {
        m_seek_playback_sample = 4;
        m_seek_pitch = 882.0 / elapsed;
    }
    else
        m_step_samplepos = 0;
}

void floppy_sound_device::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                              std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    write_stream_view &out = outputs[0];
    for (s32 i = 0; i < out.samples(); ++i)
    {
        // The spindle adds to either the step or the seek, so at most two 16-bit values meet here
        // and an int holds them easily.
        int sum = 0;

        if (m_spin_playback_sample != -1)
        {
            int const length = sample_length(m_spin_playback_sample);
            if (m_spin_samplepos < length)
                sum = sample_at(m_spin_playback_sample, m_spin_samplepos++);
            // Tested right after the read, so the next sample begins on the following output value
            // without a gap. An empty sample also passes through here.
            if (m_spin_samplepos >= length)
            {
                m_spin_samplepos = 0;
                switch (m_spin_playback_sample)
                {
                case 0:
                    m_spin_playback_sample = 2;
                    break;
                case 1:
                    m_spin_playback_sample = 3;
                    break;
                // While the motor runs the number stays as it is, and the position just reset to 0
                // makes the sample loop.
                case 2:
                case 3:
                    if (!m_motor_on)
                        m_spin_playback_sample = 4;
                    break;
                default:
                    m_spin_playback_sample = m_motor_on ? (m_with_disk ? 1 : 0) : -1;
                    break;
                }
            }
        }

        bool step_voice = true;
        // An interval of 265 sets the timeout to 530. It falls to 1 after 529 values of buzz, and
        // the step sound takes over on the next.
        if (m_seek_sound_timeout == 1)
        {
            // The seek ends: the step sound resumes 10 ms further on.
            m_step_samplepos += 441;
            m_seek_playback_sample = -1;
            m_seek_sound_timeout = 0;
        }
        else if (m_seek_playback_sample != -1)
        {
            step_voice = false;
            --m_seek_sound_timeout;
            int const number = m_step_base + m_seek_playback_sample;
            int const length = sample_length(number);
            // The position is kept from one seek to the next, so it may lie beyond the end of a
            // shorter sample chosen since.
            if (m_seek_samplepos >= double(length))
                m_seek_samplepos = 0.0;
            sum += sample_at(number, int(m_seek_samplepos));
            m_seek_samplepos += m_seek_pitch;
            if (m_seek_samplepos >= double(length))
                m_seek_samplepos = 0.0;
        }

        if (step_voice && m_step_playback_sample != -1)
        {
            int const number = m_step_base + m_step_playback_sample;
            int const length = sample_length(number);
            if (m_step_samplepos < length)
                sum += sample_at(number, m_step_samplepos++);
            // Also catches a position pushed past the end by the 441 added above. The reset to 0
            // is what lets step() recognise the next step as a lone one.
            if (m_step_samplepos >= length)
            {
                m_step_samplepos = 0;
                m_step_playback_sample = -1;
            }
        }

        // Clamped before scaling: 40000 becomes 32767 and leaves as just under 1.0, while -32768
        // gives exactly -1.0.
        out.put(i, float(std::clamp(sum, -32768, 32767)) * (1.0f / 32768.0f));
    }
}
