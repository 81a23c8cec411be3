// Speakers: where the sound graph ends and the host's mix begins.
#ifndef ZELK_EMU_SPEAKER_H
#define ZELK_EMU_SPEAKER_H

#include "device.h"
#include "disound.h"

#include <vector>

class speaker_device : public device_t, public device_mixer_interface
{
public:
    speaker_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~speaker_device() override;

    // Only the sign of x is used: left below 0, right above, centre at 0.
    speaker_device &set_position(double x, double y, double z) noexcept
    {
        m_x = x;
        m_y = y;
        m_z = z;
        return *this;
    }
    speaker_device &front_center() noexcept { return set_position(0.0, 0.0, 1.0); }

    double x() const noexcept { return m_x; }
    double y() const noexcept { return m_y; }
    double z() const noexcept { return m_z; }

    // Adds the newest samples to the manager's mix; suppress leaves the buffers alone while the
    // report still counts.
    void mix(float *leftmix, float *rightmix, attotime start, attotime end, int expected_samples, bool suppress);

    std::vector<float> const &bucket_maxima() const noexcept { return m_bucket_maxima; }

protected:
    // Nothing of its own to start: the mixer interface allocates the stream.
    void device_start() override;
    // The "speaker_report" summary and chart.
    void device_stop() override;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    std::vector<float> m_bucket_maxima;
    float m_bucket_max = 0.0f;
    s32 m_bucket_samples = 0;
};

DECLARE_DEVICE_TYPE(SPEAKER, speaker_device)

#endif
