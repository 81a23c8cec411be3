/*
 * Adds the samples of a speaker's mixer stream to the host's left and right buffers and, when the
 * speaker report option is on, measures how loud they were. mix() cuts the samples into buckets of
 * a tenth of a second and keeps the peak of each. device_stop() turns those peaks into a summary
 * and, for some option values, a bar chart.
 */
#include "speaker.h"

#include "emuopts.h"
#include "machine.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cmath>

DEFINE_DEVICE_TYPE(SPEAKER, speaker_device, "speaker", "Speaker")

speaker_device::speaker_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SPEAKER, tag, owner, clock), device_mixer_interface(mconfig, *this, 1)
{
}

speaker_device::~speaker_device() = default;

void speaker_device::device_start() {}

void speaker_device::mix(float *leftmix, float *rightmix, attotime start, attotime end, int expected_samples,
                         bool suppress)
{
    if (!m_mixer_stream || start > end)
        return;

    read_stream_view const view = m_mixer_stream->update_view(start, end, 0);

    if (machine().options().int_value(emu_options::OPTION_SPEAKER_REPORT) != 0)
    {
        // A tenth of a second in samples, 4800 at 48000 Hz. A bucket may span several calls, so
        // its count and running peak live in members.
        s32 const per_bucket = s32(m_mixer_stream->sample_rate() / 10);
        for (int i = 0; i < expected_samples; ++i)
        {
            ++m_bucket_samples;
            m_bucket_max = std::max(m_bucket_max, std::fabs(view.get(i)));
            if (m_bucket_samples >= per_bucket)
            {
                m_bucket_maxima.push_back(m_bucket_max);
                m_bucket_max = 0.0f;
                m_bucket_samples = 0;
            }
        }
    }

    if (suppress)
        return;

    // A centred speaker goes to both sides at full level, not halved.
    if (m_x == 0.0)
        for (int i = 0; i < expected_samples; ++i)
        {
            float const sample = view.get(i);
            leftmix[i] += sample;
            rightmix[i] += sample;
        }
    else if (m_x < 0.0)
        for (int i = 0; i < expected_samples; ++i)
            leftmix[i] += view.get(i);
    else
        for (int i = 0; i < expected_samples; ++i)
            rightmix[i] += view.get(i);
}

void speaker_device::device_stop()
{
    int const report = machine().options().int_value(emu_options::OPTION_SPEAKER_REPORT);
    if (report == 0)
        return;

    // Closes the bucket still being filled, even an empty one, so the percentage below never
    // divides by zero.
    m_bucket_maxima.push_back(m_bucket_max);
    float maximum = 0.0f;
    int clipped = 0;
    for (float const value : m_bucket_maxima)
    {
        maximum = std::max(maximum, value);
        if (value > 1.0f)
            ++clipped;
    }
    int const buckets = int(m_bucket_maxima.size());

    // Values 1 and 3 print this line only if some bucket clipped, 2 and 4 in any case.
    if (clipped != 0 || report == 2 || report == 4)
        osd_printf_info("Speaker \"%s\" - max = %.5f (gain *= %.3f) - clipped in %d/%d (%d%%) buckets\n", tag(),
                        maximum, (maximum == 0.0f) ? 1.0 : 1.0 / maximum, clipped, buckets, clipped * 100 / buckets);

    if (report != 3 && report != 4)
        return;

    static char const spaces[] = "                                                            ";
    static char const stars[] = "************************************************************";
    // Level 1.0 falls at column full. With a maximum of 1.5, full is 40: a value of 0.75 gives 30
    // stars and 10 spaces, one of 1.25 gives 40 stars, the bar and 10 more.
    float const scale = std::max(maximum, 1.0f);
    int const full = int(60.0f / scale);
    double time = 0.0;
    for (float const value : m_bucket_maxima)
    {
        if (value > 1.0f || report == 4)
        {
            osd_printf_info("%6.1f: %9.5f |", time, value);
            if (value == 0.0f)
                osd_printf_info("%.*s|\n", full, spaces);
            else if (value <= 1.0f)
            {
                int const count = std::max(std::min(int(value * 60.0f / scale), full), 1);
                osd_printf_info("%.*s", count, stars);
                if (full - count != 0)
                    osd_printf_info("%.*s", full - count, spaces);
                osd_printf_info("|\n");
            }
            else
            {
                int const excess = std::max(std::min(int(value * 60.0f / scale), 60) - full, 1);
                osd_printf_info("%.*s|%.*s\n", full, stars, excess, stars);
            }
        }
        // Skipped buckets advance the clock too, so each printed time stays that of its bucket.
        time += 0.1;
    }
}
