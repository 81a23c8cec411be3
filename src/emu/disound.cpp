/*
 * Connects the outputs of sound devices to the inputs of others, and mixes them. Routes are stored
 * with their source while the machine is configured; each target later finds its own by walking
 * the sound devices under the root. Its pre-start numbers the automatic inputs and its post-start
 * joins the streams, so sources must start before their targets. Input and output numbers are
 * device-wide and run on through the device's streams in the sound manager's order. The mixer
 * sizes its stream by the inputs numbered in pre-start and maps each of them to one output.
 */
#include "disound.h"

#include "emucore.h"
#include "machine.h"
#include "mconfig.h"
#include "speaker.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>

// An empty target stands for the base itself; any other tag is looked up from the base and gives
// null when nothing is there. The search is made anew on each call, so a route can be recorded
// before its target exists.
device_t *device_sound_interface::route_entry::find_target() const
{
    return target.empty() ? &base.get() : base.get().subdevice(target);
}

device_sound_interface::device_sound_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "sound")
{
    (void)mconfig;
}

device_sound_interface::~device_sound_interface() = default;

device_sound_interface &device_sound_interface::add_route(u32 output, char const *target, double gain, u32 input,
                                                          u32 mixoutput)
{
    // The target tag is relative to the device whose configuration is running, not to this source,
    // so a configuration names its own children directly. Only without such a device does this one
    // serve as the base.
    device_t *const base = device().mconfig().current_device();
    return add_route(output, base ? *base : device(), target, gain, input, mixoutput);
}

device_sound_interface &device_sound_interface::add_route(u32 output, device_t &base, char const *target, double gain,
                                                          u32 input, u32 mixoutput)
{
    // A null target is stored as an empty tag and so means the base itself.
    m_routes.push_back(route_entry{output, input, mixoutput, float(gain), base, target ? target : ""});
    return *this;
}

device_sound_interface &device_sound_interface::add_route(u32 output, device_sound_interface &target, double gain,
                                                          u32 input, u32 mixoutput)
{
    // The target becomes the base with an empty tag, so find_target returns it without a search by
    // name.
    return add_route(output, target.device(), "", gain, input, mixoutput);
}

device_sound_interface &device_sound_interface::add_route(u32 output, speaker_device &target, double gain, u32 input,
                                                          u32 mixoutput)
{
    return add_route(output, static_cast<device_t &>(target), "", gain, input, mixoutput);
}

// Calls f on this device's streams in list order until f returns true, and tells whether that
// happened. Callers that count or change every stream therefore return false each time.
template <typename F> bool device_sound_interface::for_each_stream(F &&f) const
{
    // Without a running machine there is no sound manager to ask: counts come out as 0 and lookups
    // find nothing.
    if (!device().has_running_machine())
        return false;
    for (auto const &stream : device().machine().sound().streams())
        if (&stream->device() == &device() && f(*stream))
            return true;
    return false;
}

sound_stream *device_sound_interface::stream_alloc(int inputs, int outputs, int sample_rate)
{
    return stream_alloc(inputs, outputs, sample_rate, STREAM_DEFAULT_FLAGS);
}

sound_stream *device_sound_interface::stream_alloc(int inputs, int outputs, int sample_rate, sound_stream_flags flags)
{
    // The delegate is bound to a virtual method, so the stream calls the owning class's override.
    // The counts and the rate become unsigned here and must not be negative.
    return device().machine().sound().stream_alloc(
        device(), u32(inputs), u32(outputs), u32(sample_rate),
        stream_update_delegate(&device_sound_interface::sound_stream_update, this), flags);
}

int device_sound_interface::inputs() const
{
    int count = 0;
    for_each_stream(
        [&count](sound_stream &stream)
        {
            count += int(stream.input_count());
            return false;
        });
    return count;
}

int device_sound_interface::outputs() const
{
    int count = 0;
    for_each_stream(
        [&count](sound_stream &stream)
        {
            count += int(stream.output_count());
            return false;
        });
    return count;
}

sound_stream *device_sound_interface::input_to_stream_input(int inputnum, int &stream_inputnum) const
{
    // As unsigned, a negative number is too large for any stream and finds nothing.
    u32 number = u32(inputnum);
    sound_stream *found = nullptr;
    for_each_stream(
        [&](sound_stream &stream)
        {
            if (number < stream.input_count())
            {
                stream_inputnum = int(number);
                found = &stream;
                return true;
            }
            // What remains is the number within the following streams. With streams of 2 and 3
            // inputs, device input 3 is not below 2, becomes 1, and is input 1 of the second
            // stream. If none matches, the result is null and stream_inputnum is left untouched.
            number -= stream.input_count();
            return false;
        });
    return found;
}

sound_stream *device_sound_interface::output_to_stream_output(int outputnum, int &stream_outputnum) const
{
    u32 number = u32(outputnum);
    sound_stream *found = nullptr;
    for_each_stream(
        [&](sound_stream &stream)
        {
            if (number < stream.output_count())
            {
                stream_outputnum = int(number);
                found = &stream;
                return true;
            }
            // Same walk as for inputs: after a stream with 2 outputs, device output 2 is output 0
            // of the next.
            number -= stream.output_count();
            return false;
        });
    return found;
}

float device_sound_interface::input_gain(int inputnum) const
{
    int index = 0;
    sound_stream *const stream = input_to_stream_input(inputnum, index);
    // A missing input reads as gain 0, so the caller cannot tell it from a muted one.
    return stream ? stream->input(u32(index)).gain() : 0.0f;
}

float device_sound_interface::output_gain(int outputnum) const
{
    int index = 0;
    sound_stream *const stream = output_to_stream_output(outputnum, index);
    return stream ? stream->output(u32(index)).gain() : 0.0f;
}

void device_sound_interface::set_input_gain(int inputnum, float gain)
{
    int index = 0;
    // A number without a stream input is ignored.
    if (sound_stream *const stream = input_to_stream_input(inputnum, index))
        stream->input(u32(index)).set_gain(gain);
}

void device_sound_interface::set_output_gain(int outputnum, float gain)
{
    // Must be tested before the lookup, because ALL_OUTPUTS is a marker and not an output number.
    if (u32(outputnum) == ALL_OUTPUTS)
    {
        for_each_stream(
            [gain](sound_stream &stream)
            {
                for (u32 i = 0; i < stream.output_count(); ++i)
                    stream.output(i).set_gain(gain);
                return false;
            });
        return;
    }
    int index = 0;
    if (sound_stream *const stream = output_to_stream_output(outputnum, index))
        stream->output(u32(index)).set_gain(gain);
}

int device_sound_interface::inputnum_from_device(device_t &source, int outputnum) const
{
    // Not reset between streams, so the result is a device-wide input number, while i restarts in
    // each stream. It remains -1 in found when no input is fed by that output.
    int number = 0;
    int found = -1;
    for_each_stream(
        [&](sound_stream &stream)
        {
            for (u32 i = 0; i < stream.input_count(); ++i, ++number)
            {
                // An unconnected input has no source output, hence the null test before its device
                // is compared.
                sound_stream_output *const output = stream.input(i).source_output();
                if (output && &output->stream().device() == &source && output->index() == u32(outputnum))
                {
                    found = number;
                    return true;
                }
            }
            return false;
        });
    return found;
}

void device_sound_interface::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                 std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    (void)outputs;
    // Reached when a class allocates a stream with this callback but does not override it. A class
    // that only records routes needs no override.
    throw emu_fatalerror("sound_stream_update called but not overridden by owning class");
}

void device_sound_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;
    for (route_entry const &route : m_routes)
    {
        device_t const *const target = route.find_target();
        device_sound_interface const *sound = nullptr;
        // The null test comes first because the other tests use the target. Errors are printed and
        // the loop goes on, so one check lists every bad route.
        if (!target)
            osd_printf_error("Attempting to route sound to non-existent device '%s'\n",
                             route.base.get().subtag(route.target));
        else if (target->type() != SPEAKER && !target->interface(sound))
            osd_printf_error("Attempting to route sound to a non-sound device '%s' (%s)\n", target->tag(),
                             target->name());
    }
}

void device_sound_interface::interface_pre_start()
{
    device_t &root = device().machine().root_device();
    for (device_sound_interface &sound : sound_interface_enumerator(root))
        for (route_entry const &route : sound.m_routes)
            if (route.find_target() == &device() && !sound.device().started())
                throw device_missing_dependencies();

    m_auto_inputs = 0;
    for (device_sound_interface &sound : sound_interface_enumerator(root))
        for (route_entry &route : sound.m_routes)
            if (route.find_target() == &device() && route.input == AUTO_ALLOC_INPUT)
            {
                // The number replaces the marker in the source's own route, where post-start and
                // the mixer read it. With a one-output route, then an ALL_OUTPUTS route from a
                // stereo source, then another one-output route, the inputs are 0, 1 and 3 and the
                // total is 4.
                route.input = u32(m_auto_inputs);
                m_auto_inputs += (route.output == ALL_OUTPUTS) ? sound.outputs() : 1;
            }
}

void device_sound_interface::interface_post_start()
{
    for (device_sound_interface &sound : sound_interface_enumerator(device().machine().root_device()))
        for (route_entry const &route : sound.m_routes)
        {
            if (route.find_target() != &device())
                continue;
            // The first input of the route; an ALL_OUTPUTS route takes consecutive ones. From a
            // stereo source at input 4, output 0 goes to input 4 and output 1 to input 5.
            int inputnum = int(route.input);
            // A route of one output names it even when the source has no such output, so that
            // the mistake stops the start instead of connecting nothing.
            int const first = (route.output == ALL_OUTPUTS) ? 0 : int(route.output);
            int const last = (route.output == ALL_OUTPUTS) ? sound.outputs() : int(route.output) + 1;
            for (int outputnum = first; outputnum < last; ++outputnum)
            {
                int stream_outputnum = 0;
                sound_stream *const source = sound.output_to_stream_output(outputnum, stream_outputnum);
                if (!source)
                    throw emu_fatalerror("Sound device '%s' specifies route for nonexistent output #%d\n",
                                         sound.device().tag(), outputnum);
                int stream_inputnum = 0;
                sound_stream *const target = input_to_stream_input(inputnum, stream_inputnum);
                // The device may have no streams or fewer inputs than the route asks for; either
                // stops the start.
                if (!target)
                    throw emu_fatalerror("Sound device '%s' targeted output #%d to nonexistent device '%s' input %d\n",
                                         sound.device().tag(), outputnum, device().tag(), inputnum);
                // Both numbers are now local to their streams, as the two lookups translated them
                // from device-wide ones.
                target->set_input(stream_inputnum, source, stream_outputnum, route.gain);
                ++inputnum;
            }
        }
}

void device_sound_interface::interface_pre_reset()
{
    for_each_stream(
        [](sound_stream &stream)
        {
            // Returning false carries the update on to the device's remaining streams.
            stream.update();
            return false;
        });
}

//--------------------------------------------------------------------------------------------
// device_mixer_interface

device_mixer_interface::device_mixer_interface(machine_config const &mconfig, device_t &device, int outputs)
    : device_sound_interface(mconfig, device), m_output_count(u8(outputs))
{
}

device_mixer_interface::~device_mixer_interface() = default;

void device_mixer_interface::interface_pre_start()
{
    // Must run first: it throws while a source is missing, and it computes m_auto_inputs, which
    // sizes everything below.
    device_sound_interface::interface_pre_start();

    // No stream is allocated in this case, which is why interface_post_load tests m_mixer_stream.
    if (m_auto_inputs == 0)
    {
        device().logerror("Warning: mixer \"%s\" has no inputs\n", device().tag());
        return;
    }

    m_output_map.resize(std::size_t(m_auto_inputs), 0);
    for (device_sound_interface &sound : sound_interface_enumerator(device().machine().root_device()))
        for (route_entry const &route : sound.routes())
        {
            // The map covers only the automatically numbered inputs, so a route to a higher input
            // has no entry to set.
            if (route.find_target() != &device() || route.input >= u32(m_auto_inputs))
                continue;
            // An ALL_OUTPUTS route fills one entry per source output, all with the same mixer
            // output. A stereo source at input 2 with mixer output 1 sets entries 2 and 3 to 1.
            if (route.output != ALL_OUTPUTS)
                m_output_map[route.input] = u8(route.mixer_output);
            else
                for (u32 j = 0, count = u32(sound.outputs()); j < count && route.input + j < u32(m_auto_inputs); ++j)
                    m_output_map[route.input + j] = u8(route.mixer_output);
        }

    // Sized once here, so the update callback only has to clear the flags.
    m_output_written.resize(m_output_count);
    m_mixer_stream =
        stream_alloc(m_auto_inputs, m_output_count, device().machine().sample_rate(), STREAM_DEFAULT_FLAGS);
}

void device_mixer_interface::interface_post_load()
{
    // Applies the machine's own rate again after a load, if the mixer has a stream.
    if (m_mixer_stream)
        m_mixer_stream->set_sample_rate(u32(device().machine().sample_rate()));
}

void device_mixer_interface::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                 std::vector<write_stream_view> &outputs)
{
    (void)stream;
    // A single input with a single output needs no mixing, so the view is passed on without
    // copying samples. The rates must agree, since nothing here converts them.
    if (inputs.size() == 1 && outputs.size() == 1 && inputs[0].sample_rate() == outputs[0].sample_rate())
    {
        // Readers read the source ring itself, scaled by the input's gain.
        outputs[0] = write_stream_view(inputs[0]);
        return;
    }

    std::fill(m_output_written.begin(), m_output_written.end(), false);
    // The smallest of the three sizes keeps i inside both the views and the map.
    std::size_t const count = std::min({std::size_t(m_auto_inputs), inputs.size(), m_output_map.size()});
    for (std::size_t i = 0; i < count; ++i)
    {
        // A muted input does not mark its output as written, so an output with only muted inputs
        // is silenced at the end.
        if (inputs[i].gain() == 0.0f)
            continue;
        u8 const k = m_output_map[i];
        // An input mapped to an output the stream does not have is left out of the mix.
        if (k >= outputs.size())
            continue;
        // The first input replaces the old contents and later ones are added, so the buffers need
        // no clearing beforehand. Inputs mapped to outputs 0, 0 and 1 give a copy, an add and a
        // copy.
        if (!m_output_written[k])
            outputs[k].copy(inputs[i]);
        else
            outputs[k].add(inputs[i]);
        m_output_written[k] = true;
    }
    // An output that no input reached would otherwise keep whatever its buffer held before.
    for (std::size_t k = 0; k < outputs.size(); ++k)
        if (!m_output_written[k])
            outputs[k].fill(0.0f);
}
