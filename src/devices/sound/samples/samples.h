// The samples device: recorded sounds loaded from the sample path, played on channels of their
// own streams.
#ifndef ZELK_DEVICES_SOUND_SAMPLES_SAMPLES_H
#define ZELK_DEVICES_SOUND_SAMPLES_SAMPLES_H

#include "emu/devdelegate.h"
#include "emu/device.h"
#include "emu/disound.h"

#include <vector>

class emu_file;

class samples_device : public device_t, public device_sound_interface
{
public:
    using start_cb_delegate = emu::device_delegate<void()>;

    // One loaded sound: its own rate and its mono values.
    struct sample_t
    {
        u32 frequency = 0;
        std::vector<s16> data;
    };

    samples_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    samples_device &set_channel_count(u8 channels) noexcept
    {
        m_channels = channels;
        return *this;
    }
    // Null-terminated; a first entry "*set" names a shared set searched after the system's own.
    samples_device &set_sample_names(char const *const *names) noexcept
    {
        m_names = names;
        return *this;
    }
    template <typename... T> samples_device &set_start_callback(T &&...args)
    {
        m_samples_start_cb = start_cb_delegate(*this, std::forward<T>(args)...);
        return *this;
    }

    u8 channels() const noexcept { return m_channels; }
    // The name list as configured (may be null).
    char const *const *sample_names() const noexcept { return m_names; }
    std::vector<sample_t> const &sample_set() const noexcept { return m_sample; }

    void start(u8 channel, u32 samplenum, bool loop = false);
    void start_raw(u8 channel, s16 const *sampledata, u32 samples, u32 frequency, bool loop = false);
    void set_frequency(u8 channel, u32 frequency);
    void set_volume(u8 channel, float volume);
    void pause(u8 channel, bool pause = true);
    void stop(u8 channel);
    void stop_all();
    u32 base_frequency(u8 channel) const;
    bool playing(u8 channel) const;

    // What a channel is doing, for tests and the debugger.
    s32 source_num(u8 channel) const { return checked(channel).source_num; }
    double position(u8 channel) const { return checked(channel).pos; }
    sound_stream *channel_stream(u8 channel) const { return checked(channel).stream; }

    static bool read_sample(emu_file &file, sample_t &sample);
    static bool read_wav_sample(emu_file &file, sample_t &sample);
    static bool read_flac_sample(emu_file &file, sample_t &sample);

protected:
    samples_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);

    void device_start() override;
    void device_reset() override;
    void device_post_load() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

    bool load_samples();

private:
    struct channel_t
    {
        sound_stream *stream = nullptr;
        s16 const *source = nullptr;
        s32 source_num = -1;
        u32 source_len = 0;
        double pos = 0.0;
        u32 basefreq = 0;
        u32 curfreq = 0;
        bool loop = false;
        bool paused = false;
        // Not saved: the length of what source points at, which a loaded state cannot exceed.
        u32 playing_len = 0;
    };

    channel_t &checked(u8 channel);
    channel_t const &checked(u8 channel) const;
    std::string check_load(void const *incoming_state) const;

    start_cb_delegate m_samples_start_cb;
    u8 m_channels = 0;
    char const *const *m_names = nullptr;
    std::vector<channel_t> m_channel;
    std::vector<sample_t> m_sample;
};

DECLARE_DEVICE_TYPE(SAMPLES, samples_device)

#endif
