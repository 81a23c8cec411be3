/*
 * Runs a cassette tape against the machine's clock, working out its position on demand from
 * elapsed time. The position, the time it was valid for, the transport state and the held signal
 * level are shared by all the transport and signal code. update() moves them forward together,
 * reading or writing the image on the way, so code that changes the state, position or recorded
 * level calls it first. Loading opens or creates the image and rewinds; unloading writes pending
 * signal, saves a changed tape and then drops it.
 */
#include "cassette.h"

#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/softlist_dev.h"

#include "formats/imageutl.h"
#include "lib/util/ioprocsfilter.h"
#include "formats/wavfile.h"
#include "lib/osdcore/osdoutput.h"

#include <cmath>

emu::detail::device_type_impl<cassette_image_device> const CASSETTE_device_type_record("cassette_image", "Cassette",
                                                                                       "src/devices/imagedev/cassette");
emu::detail::device_type_impl_base const &CASSETTE = CASSETTE_device_type_record;

namespace
{

// The largest s32, used for both signs: 1.0 becomes 2147483647 and -1.0 becomes -2147483647.
constexpr double FULL_SCALE = 2147483647.0;

// The shapes of the turning reel, one per second.
char const *const REEL_SHAPES[4] = {"\u2500", "\u2572", "\u2502", "\u2571"};

} // namespace

cassette_image_device::cassette_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, CASSETTE, tag, owner, clock), device_image_interface(mconfig, *this),
      device_sound_interface(mconfig, *this)
{
}

cassette_image_device::~cassette_image_device() = default;

software_list_loader const &cassette_image_device::get_software_list_loader() const
{
    return image_software_list_loader::s_instance;
}

void cassette_image_device::device_config_complete()
{
    // Emptied first because the loop appends to it. A null format list adds nothing, and a null
    // entry ends the list.
    m_extension_list[0] = '\0';
    for (int i = 0; m_formats && m_formats[i]; ++i)
        image_specify_extension(m_extension_list, sizeof(m_extension_list), m_formats[i]->extensions);
}

void cassette_image_device::device_start()
{
    m_cassette.reset();
    m_state = m_default_state;
    m_value = 0;
    m_stream = stream_alloc(0, m_stereo ? 2 : 1, machine().sample_rate());
}

double cassette_image_device::now() const
{
    return machine().time().as_double();
}

// --- the transport ---

void cassette_image_device::update()
{
    // The clock is read once, so the distance moved and the new reference time agree.
    double const cur_time = now();
    if (is_moving(m_state))
    {
        // From position 10, two seconds at speed 1 in direction -1 give 8.
        double new_position = m_position + (cur_time - m_position_time) * m_speed * m_direction;
        switch (m_state & TAPE_MASK_TRANSPORT)
        {
        case TAPE_PLAY:
            // Without an image the position still advances, but there is no sample to fetch and no
            // end to stop at.
            if (m_cassette)
            {
                m_cassette->get_sample(m_channel, new_position, 0.0, &m_value);
                double const length = get_length();
                if (new_position > length)
                {
                    // Running off either end clears just the transport bits, leaving the rest of
                    // the state as it was, and pins the position to that end.
                    m_state = cassette_state(m_state & ~TAPE_MASK_TRANSPORT);
                    new_position = length;
                }
                else if (new_position < 0)
                {
                    m_state = cassette_state(m_state & ~TAPE_MASK_TRANSPORT);
                    new_position = 0;
                }
            }
            break;
        // The level held since the last update is written over the whole stretch the tape has
        // travelled, from the old position to the new one.
        case TAPE_RECORD:
            if (m_cassette)
                m_cassette->put_sample(m_channel, m_position, new_position - m_position, m_value);
            break;
        default:
            break;
        }
        m_position = new_position;
    }
    // Set even while the tape stands still, so that idle time is not counted as travel once it
    // moves again.
    m_position_time = cur_time;
}

void cassette_image_device::change_state(cassette_state state, cassette_state mask)
{
    // Bits outside the mask keep their present value, whatever the caller passes in state.
    cassette_state const new_state = cassette_state((m_state & ~mask) | (state & mask));
    if (new_state == m_state)
        return;
    // The time up to now belongs to the old state and must be accounted for before the new one
    // takes over.
    update();
    m_state = new_state;
}

double cassette_image_device::get_position() const
{
    // Projects the position without storing it or touching the image. The result is not limited to
    // the tape, so it can lie past the end until update() runs.
    double position = m_position;
    if (is_moving(m_state))
        position += (now() - m_position_time) * m_speed * m_direction;
    return position;
}

double cassette_image_device::get_length() const
{
    // A zero frequency would divide by zero below. Otherwise 441000 samples at 44100 per second
    // make 10 seconds.
    if (!m_cassette || !m_cassette->sample_frequency())
        return 0.0;
    return double(m_cassette->sample_count()) / m_cassette->sample_frequency();
}

void cassette_image_device::seek(double time, int origin)
{
    // An infinity or NaN would spoil the position arithmetic.
    if (!std::isfinite(time))
        return;
    // Settles the travel so far and resets the reference time; otherwise the next update would add
    // the old elapsed time to the new position.
    update();
    double const length = get_length();
    // Origin 1 counts from the current position, 2 from the end, and other values from the start.
    // On a 60 second tape, -10 from the end gives 50.
    switch (origin)
    {
    case 1:
        time += m_position;
        break;
    case 2:
        time += length;
        break;
    default:
        break;
    }
    m_position = std::clamp(time, 0.0, length);
}

void cassette_image_device::set_speed(double speed) noexcept
{
    if (std::isfinite(speed))
        m_speed = speed;
}

// --- the signal ---

double cassette_image_device::input()
{
    update();
    return m_value / FULL_SCALE;
}

void cassette_image_device::output(double value)
{
    if ((m_state & TAPE_MASK_TRANSPORT) != TAPE_RECORD)
        return;
    s32 new_value;
    if (value > 1.0)
        new_value = s32(FULL_SCALE);
    else if (value < -1.0)
        new_value = -s32(FULL_SCALE);
    else if (std::isnan(value))
        new_value = 0;
    else
        new_value = s32(value * FULL_SCALE);
    // An unchanged level needs no write yet: a later update covers the longer stretch in one go.
    if (new_value == m_value)
        return;
    // Must come before the new level is stored, since update() records the old one up to this
    // moment.
    update();
    m_value = new_value;
}

void cassette_image_device::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    if (!m_cassette || (m_state & 15) != TAPE_PLAY || outputs.empty())
    {
        for (write_stream_view &out : outputs)
            out.fill(0);
        return;
    }
    double const position = get_position();
    int const count = outputs[0].samples();
    // The stretch of tape in seconds that this buffer covers: 800 samples at 48000 per second are
    // 1/60 second.
    double const period = double(count) / outputs[0].sample_rate();
    if (m_samples.size() < std::size_t(count))
        m_samples.resize(std::size_t(count));
    for (write_stream_view &out : outputs)
    {
        m_cassette->get_samples(0, position, period, std::size_t(count), 2, m_samples.data(),
                                cassette_image::WAVE_16BIT);
        for (int i = 0; i < count; ++i)
            out.put(i, float(m_samples[std::size_t(i)]) * (1.0f / 32768.0f));
    }
}

// --- the image ---

image_init_result cassette_image_device::call_load()
{
    return internal_load(false);
}

image_init_result cassette_image_device::call_create(int format_type, util::option_resolution *format_options)
{
    (void)format_type;
    (void)format_options;
    return internal_load(true);
}

image_init_result cassette_image_device::internal_load(bool is_create)
{
    util::core_file &file = image_core_file_checked();
    u64 size = 0;
    // A length that cannot be read counts as empty too.
    bool const empty = file.length(size) || size == 0;
    cassette_image::error err;
    auto const wrap = [&file]() { return util::random_read_write_fill(file, 0); };
    // An empty file holds no format to recognise, so even a plain load of one takes the creation
    // path below.
    if (!is_create && !empty)
    {
        util::random_read_write::ptr stream = wrap();
        if (!stream)
        {
            seterror(std::errc::not_enough_memory, nullptr);
            return image_init_result::FAIL;
        }
        int const flags = is_readonly() ? cassette_image::CASS_FLAG_READONLY : cassette_image::CASS_FLAG_SAVE_ON_EXIT;
        err = cassette_image::open_choices(std::move(stream), filetype(), m_formats, flags, m_cassette);
        // The format can be read but not written. The first stream was moved away, so the retry
        // needs a fresh one.
        if (err == cassette_image::ERR_READ_ONLY_FORMAT)
        {
            make_readonly();
            stream = wrap();
            err = stream ? cassette_image::open_choices(std::move(stream), filetype(), m_formats,
                                                        cassette_image::CASS_FLAG_READONLY, m_cassette)
                         : cassette_image::ERR_NO_MEMORY;
        }
    }
    else
    {
        util::random_read_write::ptr stream = wrap();
        err = stream ? cassette_image::create(std::move(stream), &cassette_image::wavfile_format,
                                              m_create_opts ? &*m_create_opts : nullptr,
                                              cassette_image::CASS_FLAG_SAVE_ON_EXIT, m_cassette)
                     : cassette_image::ERR_NO_MEMORY;
    }

    if (err != cassette_image::ERR_NONE)
    {
        std::error_condition code;
        switch (err)
        {
        case cassette_image::ERR_INTERNAL:
            code = image_error::INTERNAL;
            break;
        case cassette_image::ERR_UNSUPPORTED:
            code = image_error::UNSUPPORTED;
            break;
        case cassette_image::ERR_NO_MEMORY:
            code = std::errc::not_enough_memory;
            break;
        case cassette_image::ERR_INVALID_IMAGE:
            code = image_error::INVALID_IMAGE;
            break;
        default:
            code = image_error::UNSPECIFIED;
            break;
        }
        // The code's own text goes along: the common load path reports any failed load as an
        // internal error and keeps only the text.
        seterror(code, code.message().c_str());
        return image_init_result::FAIL;
    }

    if ((m_state & TAPE_MASK_TRANSPORT) != (m_default_state & TAPE_MASK_TRANSPORT))
    {
        update();
        m_state = cassette_state((m_state & ~TAPE_MASK_TRANSPORT) | (m_default_state & TAPE_MASK_TRANSPORT));
    }
    // Position and reference time are reset as a pair, so time that passed before the load does
    // not move the new tape.
    m_position = 0;
    m_position_time = now();
    m_channel = 0;
    m_speed = 1.0;
    m_direction = 1;
    return image_init_result::PASS;
}

void cassette_image_device::save_tape()
{
    // The caller must have checked that a tape is present.
    cassette_image &tape = *m_cassette;
    if (!(tape.flags() & cassette_image::CASS_FLAG_SAVE_ON_EXIT) || !tape.is_dirty() || !tape.format() ||
        !tape.format()->save)
        return;
    // The whole file in memory first, then into a temporary beside the image that is renamed over
    // it once whole: a failed write (a full disk) keeps the old tape, and is told.
    tape.clear_dirty();
    std::vector<u8> bytes;
    std::error_condition err;
    if (cassette_image::error const saved = tape.save_to(bytes))
        err = saved == cassette_image::ERR_UNSUPPORTED ? image_error::UNSUPPORTED : image_error::INTERNAL;
    else
        err = replace_file_contents(filename() ? filename() : "", bytes.data(), bytes.size());
    if (err)
    {
        osd_printf_error("Error saving cassette image '%s': %s\n", filename(), err.message());
        seterror(err, nullptr);
    }
}

void cassette_image_device::call_unload()
{
    // Writes the last held level to the tape before it is saved; without this the signal since the
    // previous update would be lost.
    if (is_recording())
        update();
    if (m_cassette)
    {
        save_tape();
        m_cassette.reset();
    }
    // Done after the image is gone, so the update inside moves the position without reading or
    // writing a tape.
    change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
}

std::string cassette_image_device::call_display()
{
    if (!exists() || !is_moving(m_state))
        return std::string();
    double const position = get_position();
    int const n = int(position);
    int const length = int(get_length());
    // At 75.4 seconds n is 75, which picks shape 3 and prints 01:15 (0075).
    std::string const text =
        util::string_format("%s %s %02d:%02d (%04d) [%02d:%02d (%04d)]", REEL_SHAPES[n & 3],
                            is_playing() ? "\u25ba" : "\u25cf", n / 60, n % 60, n, length / 60, length % 60, length);
    if (m_cassette && is_playing() && position > get_length())
        m_state = cassette_state(m_state & ~TAPE_MASK_TRANSPORT);
    return text;
}
