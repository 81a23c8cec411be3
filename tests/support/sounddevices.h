// Sound devices for the sound tests: a source that plays arrays by absolute sample index, a
// sink that records what its input reads, and a device with two streams of two outputs.
#ifndef ZELK_TESTS_SUPPORT_SOUNDDEVICES_H
#define ZELK_TESTS_SUPPORT_SOUNDDEVICES_H

#include "emu/device.h"
#include "emu/disound.h"
#include "emu/sound.h"

#include <vector>

namespace zelk::test
{

// Output k plays m_data[k] (or m_data[0]) looped, indexed by the absolute sample number of each
// view's start, so that what it produces does not depend on how the updates are cut.
class test_sound_source : public device_t, public device_sound_interface
{
public:
    test_sound_source(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    test_sound_source &set_rate(u32 rate) noexcept
    {
        m_rate = rate;
        return *this;
    }
    test_sound_source &set_outputs(int outputs) noexcept
    {
        m_outputs = outputs;
        return *this;
    }
    test_sound_source &set_flags(sound_stream_flags flags) noexcept
    {
        m_flags = flags;
        return *this;
    }

    std::vector<std::vector<float>> m_data{std::vector<float>{0.0f}};
    sound_stream *m_stream = nullptr;
    int m_callbacks = 0;

protected:
    void device_start() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

private:
    u32 m_rate = 48000;
    int m_outputs = 1;
    sound_stream_flags m_flags = STREAM_DEFAULT_FLAGS;
};

// One input (and one silent output): every view its input reads, as gain-scaled samples, with
// the view's start and end times.
class test_sound_sink : public device_t, public device_sound_interface
{
public:
    struct view_record
    {
        attotime start;
        attotime end;
        std::vector<float> samples;
    };

    test_sound_sink(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    test_sound_sink &set_rate(u32 rate) noexcept
    {
        m_rate = rate;
        return *this;
    }

    // Every sample received, in order.
    std::vector<float> received() const;

    std::vector<view_record> m_views;
    sound_stream *m_stream = nullptr;

protected:
    void device_start() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

private:
    u32 m_rate = 48000;
};

// Two streams of two outputs each, all silent.
class test_two_stream_device : public device_t, public device_sound_interface
{
public:
    test_two_stream_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    sound_stream *m_first = nullptr;
    sound_stream *m_second = nullptr;
    u32 m_level = 0;

protected:
    void device_start() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;
};

// Plays `data` at `from` Hz into a sink at `to` Hz on the rig's system, in the sound manager's
// 50 Hz updates, until `until`; returns every view the sink read.
std::vector<test_sound_sink::view_record> play_through_sink(u32 from, u32 to, std::vector<float> const &data,
                                                            attotime const &until);

} // namespace zelk::test

DECLARE_DEVICE_TYPE(TEST_SOUND_SOURCE, zelk::test::test_sound_source)
DECLARE_DEVICE_TYPE(TEST_SOUND_SINK, zelk::test::test_sound_sink)
DECLARE_DEVICE_TYPE(TEST_TWO_STREAM_SOUND, zelk::test::test_two_stream_device)

#endif
