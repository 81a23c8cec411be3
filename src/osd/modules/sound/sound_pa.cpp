// The "portaudio" sound output: PortAudio's stream on a device chosen by host API and device
// name, fed from the shared ring by PortAudio's callback thread.
#include "osd/modules/moduledefs.h"
#include "lib/osdcore/osdoutput.h"
#include "osd/modules/sound_module.h"
#include "soundring.h"

#include "osd/modules/osdopts.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

namespace
{

// Ties a PortAudio stream to m_ring. init() builds both, PortAudio's thread drains the ring
// through callback(), and exit() takes them down in reverse. A zero m_sample_rate means sound is
// off, and the public methods that use the stream test it first.
class sound_pa : public osd_module, public sound_module
{
public:
    sound_pa() : osd_module("sound", "portaudio") {}
    // Covers an object destroyed without exit(). After exit() or fail() both conditions are false
    // and nothing happens twice. The stream must end here, before m_ring is destroyed, because the
    // callback holds a pointer to it.
    ~sound_pa() override
    {
        if (m_stream)
        {
            Pa_StopStream(m_stream);
            Pa_CloseStream(m_stream);
        }
        if (m_initialized)
            Pa_Terminate();
    }

    // Returns 0 on success and also when the rate is 0, which leaves everything unopened. Failures
    // after the ring is allocated go through fail(), which prints m_err, so m_err has to be set
    // before each such call.
    int init(osd_options const &options) override
    {
        if (m_sample_rate == 0)
            return 0;
        m_audio_latency = std::clamp(m_audio_latency, 0, 5);
        if (!m_ring.reset(m_sample_rate, m_audio_latency, options.int_value(emu_options::OPTION_VOLUME)))
        {
            osd_printf_error("PortAudio: Unable to allocate audio buffer, sound is disabled\n");
            m_sample_rate = 0;
            return -1;
        }

        m_err = Pa_Initialize();
        if (m_err != paNoError)
            return fail();
        // Set only after success, because Pa_Terminate must pair with a Pa_Initialize that worked.
        m_initialized = true;

        PaDeviceIndex const device = list_get_devidx(options.value("pa_api"), options.value("pa_device"));
        PaDeviceInfo const *const info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
        if (!info)
        {
            // m_err still holds paNoError at this point, so without this fail() would print a
            // success text.
            m_err = paInvalidDevice;
            return fail();
        }
        double const pa_latency = options.float_value("pa_latency");
        // A setting of 0 selects the device's own low-latency default.
        double const latency = pa_latency != 0.0 ? pa_latency : info->defaultLowOutputLatency;

        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = 2;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = latency;
        parameters.hostApiSpecificStreamInfo = nullptr;

        // No input side is opened, and a buffer size of 0 lets PortAudio choose the frames per
        // callback, which may vary. The callback receives the ring itself, not this object.
        m_err =
            Pa_OpenStream(&m_stream, nullptr, &parameters, m_sample_rate, 0, paClipOff, &sound_pa::callback, &m_ring);
        if (m_err != paNoError)
        {
            // Keeps fail() from closing a stream that never opened.
            m_stream = nullptr;
            return fail();
        }

        PaStreamInfo const *const stream_info = Pa_GetStreamInfo(m_stream);
        double const output_latency = stream_info ? stream_info->outputLatency : latency;
        double const actual_rate = stream_info ? stream_info->sampleRate : m_sample_rate;
        // For latency 1 and above the reported output latency counts; for 0 only the requested one
        // does. At 48000 Hz, setting 1 and 12 ms of output latency, the result is 0.012 * 48000 *
        // 2 = 1152 values, logged below as 12.00 ms/576 frames.
        std::int32_t const threshold =
            sound_ring::skip_threshold(m_sample_rate, m_audio_latency, output_latency, latency);
        // Must come after the ring's reset(), which zeroes the threshold, and before the stream
        // starts, because the callback reads this plain field without synchronisation.
        m_ring.set_threshold(threshold);

        PaHostApiInfo const *const api = Pa_GetHostApiInfo(info->hostApi);
        osd_printf_verbose("PortAudio: Using device \"%s\" on API \"%s\"\n", info->name, api ? api->name : "");
        osd_printf_verbose("PortAudio: Sample rate is %0.0f Hz, device output latency is %0.2f ms\n", actual_rate,
                           output_latency * 1000);
        osd_printf_verbose("PortAudio: Allowed additional buffering latency is %0.2f ms/%d frames\n",
                           threshold * 0.5 / (m_sample_rate / 1000.0), threshold / 2);

        m_err = Pa_StartStream(m_stream);
        if (m_err != paNoError)
            return fail();
        return 0;
    }

    // Stops the callback before the ring's storage goes.
    void exit() override
    {
        if (m_sample_rate == 0)
            return;
        if (m_stream)
        {
            // Pa_StopStream waits for the buffers already handed over to play out. If it fails,
            // the close is skipped and Pa_Terminate below closes what is left.
            m_err = Pa_StopStream(m_stream);
            if (m_err == paNoError)
                m_err = Pa_CloseStream(m_stream);
            if (m_err != paNoError)
                osd_printf_error("PortAudio error: %s\n", Pa_GetErrorText(m_err));
            m_stream = nullptr;
        }
        if (m_initialized)
        {
            Pa_Terminate();
            m_initialized = false;
        }
        // release() frees the storage but keeps the counts, so they can still be logged
        // afterwards.
        m_ring.release();
        if (m_ring.overflows() != 0 || m_ring.underflows() != 0)
            osd_printf_verbose("Sound: overflows=%d underflows=%d\n", m_ring.overflows(), m_ring.underflows());
    }

    void update_audio_stream(bool, std::int16_t const *buffer, int samples_this_frame) override
    {
        if (m_sample_rate != 0 && buffer)
            m_ring.update(buffer, samples_this_frame);
    }

    // Scaling happens when samples enter the ring, so sound already buffered keeps its old volume.
    void set_mastervolume(int attenuation) override { m_ring.set_attenuation(attenuation); }

private:
    // Runs on PortAudio's thread. fill() pads with silence when the ring is dry, so the stream can
    // go on without new data.
    static int callback(void const *, void *output, unsigned long frames, PaStreamCallbackTimeInfo const *,
                        PaStreamCallbackFlags, void *user)
    {
        static_cast<sound_ring *>(user)->fill(static_cast<std::int16_t *>(output), static_cast<int>(frames));
        return paContinue;
    }

    // The device named by the options, the matching API's default output, or the system's.
    static PaDeviceIndex list_get_devidx(char const *api_name, char const *device_name)
    {
        // A missing option becomes an empty string, since strcmp needs a real one.
        api_name = api_name ? api_name : "";
        device_name = device_name ? device_name : "";
        PaDeviceIndex result = -1;
        PaHostApiIndex const apis = Pa_GetHostApiCount();
        for (PaHostApiIndex a = 0; a < apis; ++a)
        {
            PaHostApiInfo const *const api = Pa_GetHostApiInfo(a);
            if (!api)
                continue;
            osd_printf_verbose("PortAudio: API %s has %d devices\n", api->name, api->deviceCount);
            // Exact and case-sensitive, so the options must repeat the names as the verbose log
            // prints them.
            bool const api_matches = std::strcmp(api->name, api_name) == 0;
            for (int d = 0; d < api->deviceCount; ++d)
            {
                PaDeviceIndex const index = Pa_HostApiDeviceIndexToDeviceIndex(a, d);
                PaDeviceInfo const *const device = Pa_GetDeviceInfo(index);
                if (!device)
                    continue;
                osd_printf_verbose("PortAudio: %s: \"%s\"%s\n", api->name, device->name,
                                   index == api->defaultOutputDevice ? " (default)" : "");
                // The scan doesn't stop at a match: the log still lists the remaining devices, and
                // among devices with the same name in that API the last one wins.
                if (api_matches && std::strcmp(device->name, device_name) == 0)
                    result = index;
                // On the API's last device, with no name matched, its default output is taken.
                // With devices A and B, default B and a requested name X, the pass for B sets the
                // result to B. An API without a default output gives a negative index, which leads
                // to the system default below.
                if (api_matches && d == api->deviceCount - 1 && result < 0)
                    result = api->defaultOutputDevice;
            }
        }
        if (result < 0)
        {
            osd_printf_verbose("PortAudio: Unable to find specified API or device or none set, reverting to default\n");
            // This too can be negative when the host has no output device; init() checks for that
            // before asking for the device's details.
            result = Pa_GetDefaultOutputDevice();
        }
        return result;
    }

    // Undoes whatever part of init() was done and gives -1 for it to return. The ring can go
    // before the stream is closed only because no caller has a running stream.
    int fail()
    {
        m_ring.release();
        osd_printf_error("PortAudio error: %s\n", Pa_GetErrorText(m_err));
        if (m_stream)
        {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
        }
        if (m_initialized)
        {
            Pa_Terminate();
            m_initialized = false;
        }
        // Turns later update_audio_stream() and exit() calls into no-ops.
        m_sample_rate = 0;
        return -1;
    }

    sound_ring m_ring;
    PaStream *m_stream = nullptr;
    PaError m_err = paNoError;
    bool m_initialized = false;
};

} // namespace

module_type const SOUND_PORTAUDIO = &module_creator<sound_pa>;
