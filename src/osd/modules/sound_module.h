// The sound kind: plays the core's final mix, frames of two signed 16-bit samples (left, then
// right) in host byte order.
#ifndef ZELK_OSD_MODULES_SOUND_MODULE_H
#define ZELK_OSD_MODULES_SOUND_MODULE_H

#include <cstdint>

class sound_module
{
public:
    virtual ~sound_module() = default;

    // samples_this_frame counts stereo frames.
    virtual void update_audio_stream(bool is_throttled, std::int16_t const *buffer, int samples_this_frame) = 0;
    virtual void set_mastervolume(int attenuation) = 0;

    // Set by the host after selecting the module and before its init.
    std::int32_t m_sample_rate = 0;   // Hz
    std::int32_t m_audio_latency = 1; // the "audio_latency" setting; each module reads it its own way
};

#endif
