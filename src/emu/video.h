// The video manager: frame timing and throttling of a running machine.
#ifndef ZELK_EMU_VIDEO_H
#define ZELK_EMU_VIDEO_H

#include "coretypes.h"

#include <string>

class running_machine;

// The container of a movie file.
enum class movie_recording_format : int
{
    MNG = 0,
    AVI = 1
};

class video_manager
{
public:
    explicit video_manager(running_machine &machine);
    video_manager(video_manager const &) = delete;
    video_manager &operator=(video_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Whether emulation is held to real time; the host reads it for every sound update.
    bool throttled() const noexcept { return m_throttled; }
    void set_throttled(bool throttled = true) noexcept { m_throttled = throttled; }

    // One frame: the periodic and frame hooks, the user interface, then the frame notifiers.
    // Screens, skipping and throttling come with the video core.
    void frame_update(bool from_debugger = false);

    // The emulation speed in thousandths of real time: "speed" x 1000, rounded.
    u32 speed_factor() const noexcept { return m_speed; }

    // One sound update's interleaved 16-bit stereo frames, for every active movie recording.
    void add_sound_to_recording(s16 const *sound, int numsamples);

    // Movie writers do not exist yet: a warning names the file that is not written.
    void begin_recording(char const *name, movie_recording_format format);
    bool is_recording() const noexcept { return false; }

private:
    running_machine &m_machine;
    bool m_throttled = true;
    u32 m_speed;
};

#endif
