// The renderers' movie writer: pictures and the machine's sound, as a renderer hands them over,
// written into an uncompressed AVI on the emulated screen's clock. A picture is appended once
// for every frame period of machine time that has passed since the last one, so the movie
// plays at the screen's rate whatever the host's frame rate: several times when the machine
// ran ahead, not at all within the same period. Every failure is reported on the error channel
// and ends the recording; the emulation goes on. All calls come from the drawing thread.
#ifndef ZELK_OSD_MODULES_RENDER_AVIWRITE_H
#define ZELK_OSD_MODULES_RENDER_AVIWRITE_H

#include "emu/attotime.h"
#include "lib/util/coretypes.h"

#include "lib/util/aviio.h"
#include "lib/util/bitmap.h"

#include <string_view>

class running_machine;

class avi_write
{
public:
    avi_write(running_machine &machine, u32 width, u32 height);
    // Stops with its line when recording.
    ~avi_write();
    avi_write(avi_write const &) = delete;
    avi_write &operator=(avi_write const &) = delete;

    // "auto" or "" takes the next free name of the snapshot pattern; other names are relative
    // to "snapshot_directory". A recording already running ends first.
    void record(std::string_view name);
    // Reports the frames written (0 when idle), then ends the recording.
    void stop();

    // The current picture; appended as often as the machine's time asks.
    void video_frame(bitmap_rgb32 &frame);
    // samples stereo pairs, left first.
    void audio_frame(s16 const *buffer, int samples);

    void begin_avi_recording(std::string_view name);
    void end_avi_recording();

    bool recording() const noexcept { return m_recording; }
    s32 frame() const noexcept { return m_frame; }
    attotime frame_period() const noexcept { return m_frame_period; }

private:
    void fail(char const *what, avi_file::error err);

    running_machine &m_machine;
    bool m_recording = false;
    u32 m_width;
    u32 m_height;
    avi_file::ptr m_output_file;
    s32 m_frame = 0;
    attotime m_frame_period;
    attotime m_next_frame_time;
};

#endif
