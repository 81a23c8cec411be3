// The "sdl" sound output, the default: SDL's audio device at the machine's rate, fed from the
// shared ring by SDL's callback thread. SDL converts when the device wants another format.
#include "osd/modules/moduledefs.h"
#include "lib/osdcore/osdoutput.h"
#include "osd/modules/sound_module.h"
#include "soundring.h"

#include "osd/modules/osdopts.h"

#include <SDL.h>

#include <algorithm>

namespace
{

// The power of two nearest to 10 ms of frames, ties up, at least 64.
Uint16 buffer_frames(std::int32_t sample_rate)
{
    // At 48000 Hz the target is 480: 64 grows to 128, 256 and 512, since 512 is 32 away and 256 is
    // 224 away; 1024 would be further, so 512 stays. The 32768 limit keeps the result within
    // Uint16.
    double const target = sample_rate / 100.0;
    int frames = 64;
    while (frames < 32768 && frames * 2 - target <= target - frames)
        frames *= 2;
    return static_cast<Uint16>(frames);
}

// Ties one SDL playback device to m_ring. init() opens the device paused and starts it last;
// exit() lets the ring run empty before closing. m_device and m_subsystem record what close() has
// to undo.
class sound_sdl : public osd_module, public sound_module
{
public:
    sound_sdl() : osd_module("sound", "sdl") {}
    ~sound_sdl() override { close(); }

    int init(osd_options const &options) override
    {
        if (m_sample_rate == 0)
            return 0;
        if (!m_ring.reset(m_sample_rate, m_audio_latency, options.int_value(emu_options::OPTION_VOLUME)))
        {
            // A fixed text, because SDL has not been called yet and SDL_GetError() would know
            // nothing of this failure.
            osd_printf_error("Sound: SDL could not open audio: %s\n", "out of memory");
            m_sample_rate = 0;
            return -1;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return fail();
        m_subsystem = true;

        SDL_AudioSpec want{};
        want.freq = m_sample_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = buffer_frames(m_sample_rate);
        want.callback = &sound_sdl::callback;
        want.userdata = &m_ring;
        SDL_AudioSpec have{};
        // The null name asks for the default device, and allowing no changes makes SDL convert
        // rather than alter the format. The device starts paused, so the callback can't run before
        // the threshold is set.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0)
            return fail();

        int const latency = std::clamp(m_audio_latency, 0, 5);
        // Setting 0 allows one device buffer. Otherwise the buffer's duration stands for the
        // device latency: 512 frames at 48000 Hz are 10.67 ms, so setting 2 gives 30.67 ms, or
        // 2944 values (1472 frames).
        std::int32_t const threshold =
            latency == 0 ? std::int32_t(have.samples) * 2
                         : sound_ring::skip_threshold(m_sample_rate, latency, double(have.samples) / have.freq, 0.0);
        m_ring.set_threshold(threshold);
        m_buffer_frames = have.samples;
        char const *const driver = SDL_GetCurrentAudioDriver();
        osd_printf_verbose("Sound: SDL driver \"%s\", %d Hz, %d frames per buffer, allowance %d frames\n",
                           driver ? driver : "", have.freq, int(have.samples), threshold / 2);
        SDL_PauseAudioDevice(m_device, 0);
        return 0;
    }

    void exit() override
    {
        if (m_sample_rate == 0)
            return;
        // The order matters: draining needs the callback running, and closing ends the callback
        // before release() frees the storage it reads.
        drain();
        close();
        if (m_ring.overflows() != 0 || m_ring.underflows() != 0)
            osd_printf_verbose("Sound: overflows=%d underflows=%d\n", m_ring.overflows(), m_ring.underflows());
        m_ring.release();
    }

    void update_audio_stream(bool, std::int16_t const *buffer, int samples_this_frame) override
    {
        if (m_sample_rate != 0 && m_device != 0 && buffer)
            m_ring.update(buffer, samples_this_frame);
    }

    void set_mastervolume(int attenuation) override { m_ring.set_attenuation(attenuation); }

private:
    // len counts bytes, and a stereo frame of 16-bit samples takes 4, so 2048 bytes are 512
    // frames.
    static void SDLCALL callback(void *userdata, Uint8 *stream, int len)
    {
        static_cast<sound_ring *>(userdata)->fill(reinterpret_cast<std::int16_t *>(stream), len / 4);
    }

    int fail()
    {
        // Printed first, because the SDL calls in close() could replace the error text.
        osd_printf_error("Sound: SDL could not open audio: %s\n", SDL_GetError());
        close();
        m_ring.release();
        m_sample_rate = 0;
        return -1;
    }

    // Lets the device play what is still buffered (at most half a second), then one more buffer
    // so the last callback's frames leave SDL too.
    void drain()
    {
        // A device that isn't playing never empties the ring, so waiting would only run into the
        // time limit.
        if (m_device == 0 || SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_PLAYING)
            return;
        Uint32 const start = SDL_GetTicks();
        // The unsigned difference stays right when the tick counter wraps. The 600 ms limit ends
        // the wait if the callback stalls.
        while (m_ring.used() > 0 && SDL_GetTicks() - start < 600)
            SDL_Delay(2);
        // For 512 frames at 48000 Hz this is 10 + 5 = 15 ms.
        SDL_Delay(Uint32(std::int64_t(m_buffer_frames) * 1000 / m_sample_rate + 5));
    }

    // Can be called repeatedly: exit(), fail() and the destructor all use it, and each step clears
    // its own mark.
    void close()
    {
        if (m_device != 0)
        {
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
        if (m_subsystem)
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_subsystem = false;
        }
    }

    sound_ring m_ring;
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    int m_buffer_frames = 0;
};

} // namespace

module_type const SOUND_SDL = &module_creator<sound_sdl>;
