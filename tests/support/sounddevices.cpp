/*
 * Implements a sound source, a recording sink and a silent two-stream device, and a helper that
 * plays an array from the first into the second. Streams are allocated when a device starts, with
 * the settings it holds then. During updates the source computes its samples from the time of the
 * view, while the sink appends one record per update. The helper configures both, starts them,
 * sets the sink's rate, runs the machine and hands back the records.
 */
#include "sounddevices.h"

#include "testmachine.h"
#include "testsystems.h"

DEFINE_DEVICE_TYPE(TEST_SOUND_SOURCE, zelk::test::test_sound_source, "test_sound_source", "Test Sound Source")
DEFINE_DEVICE_TYPE(TEST_SOUND_SINK, zelk::test::test_sound_sink, "test_sound_sink", "Test Sound Sink")
DEFINE_DEVICE_TYPE(TEST_TWO_STREAM_SOUND, zelk::test::test_two_stream_device, "test_two_stream_sound",
                   "Test Two-Stream Sound")

namespace zelk::test
{

test_sound_source::test_sound_source(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_SOUND_SOURCE, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void test_sound_source::device_start()
{
    // Rate, output count and flags are taken here, so the setters must be called before the device
    // starts; later calls do not reach the stream.
    m_stream = stream_alloc(0, m_outputs, int(m_rate), m_flags);
    save_item(m_callbacks, "m_callbacks");
}

void test_sound_source::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                            std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    ++m_callbacks;
    for (std::size_t k = 0; k < outputs.size(); ++k)
    {
        write_stream_view &out = outputs[k];
        // Outputs without an array of their own share the first one. So m_data needs at least one
        // array, and the arrays used may not be empty, as the index below is taken modulo their
        // size.
        std::vector<float> const &data = (k < m_data.size()) ? m_data[k] : m_data[0];
        attotime const start = out.start_time();
        // Whole seconds and the fraction are converted apart, in 64 bits so that long runs do not
        // overflow. At 8000 Hz a view starting at 2.5 s gives 2 * 8000 + 4000 = 20000; an array of
        // three samples then starts at index 20000 % 3 = 2.
        u64 const first =
            u64(start.seconds()) * out.sample_rate() + u64(start.attoseconds() / out.sample_period_attoseconds());
        for (int i = 0; i < out.samples(); ++i)
            out.put(i, data[(first + u64(i)) % data.size()]);
    }
}

test_sound_sink::test_sound_sink(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_SOUND_SINK, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void test_sound_sink::device_start()
{
    m_stream = stream_alloc(1, 1, int(m_rate));
    save_item(m_rate, "m_rate");
}

void test_sound_sink::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                          std::vector<write_stream_view> &outputs)
{
    (void)stream;
    read_stream_view const &in = inputs[0];
    // The start comes from the input view and the end from the output view, which marks where the
    // requested range stops.
    view_record record{in.start_time(), outputs[0].end_time(), {}};
    // The input may hold more than this update asked; the output's range is what was asked.
    int const count = outputs[0].samples();
    record.samples.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        record.samples.push_back(in.get(i));
    m_views.push_back(std::move(record));
    outputs[0].fill(0.0f);
}

std::vector<float> test_sound_sink::received() const
{
    std::vector<float> all;
    for (view_record const &view : m_views)
        all.insert(all.end(), view.samples.begin(), view.samples.end());
    return all;
}

std::vector<test_sound_sink::view_record> play_through_sink(u32 from, u32 to, std::vector<float> const &data,
                                                            attotime const &until)
{
    rig_configuration const rig(
        [&](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            // The route names its target by tag, as the sink is added only afterwards.
            source.set_rate(from).add_route(0, "sink", 1.0);
            source.m_data = {data};
            dynamic_cast<test_sound_sink &>(*config.device_add("sink", TEST_SOUND_SINK, 0)).set_rate(to);
        });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    // The sink's m_stream is null until the device has started, so this has to follow
    // start_all_devices.
    auto &sink = machine.device<test_sound_sink>("sink");
    // The sink is no speaker, so the manager does not give it its rate: it is given here.
    sink.m_stream->apply_sample_rate_changes(0, to);
    machine.run_until(until);
    // The sink belongs to the machine, which is destroyed on return, so the records are moved out
    // first.
    return std::move(sink.m_views);
}

test_two_stream_device::test_two_stream_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                               u32 clock)
    : device_t(mconfig, TEST_TWO_STREAM_SOUND, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

void test_two_stream_device::device_start()
{
    m_first = stream_alloc(0, 2, 48000);
    m_second = stream_alloc(0, 2, 48000);
    save_item(m_level, "m_level");
}

// Both streams call this same update; silencing whatever outputs are passed serves either, so it
// need not tell them apart.
void test_two_stream_device::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                 std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    for (write_stream_view &out : outputs)
        out.fill(0.0f);
}

} // namespace zelk::test
