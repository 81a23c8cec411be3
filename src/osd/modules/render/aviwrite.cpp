/*
 * Writes a renderer's pictures and sound into an AVI file through movie_recording and avi_file.
 * record opens the file and sets the clock, video_frame and audio_frame append to it, and stop or
 * a failed append closes it. The open file, the next frame time and the frame count are shared by
 * all of these; both append methods do nothing while no file is open.
 */
#include "aviwrite.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/recording.h"
#include "emu/screen.h"
#include "emu/video.h"

#include "lib/osdcore/osdoutput.h"

#include <string>

avi_write::avi_write(running_machine &machine, u32 width, u32 height)
    : m_machine(machine), m_width(width), m_height(height)
{
}

avi_write::~avi_write()
{
    if (m_recording)
        stop();
    else
        movie_recording::finish_avi_file(m_output_file);
}

void avi_write::record(std::string_view name)
{
    if (m_recording)
        end_avi_recording();
    begin_avi_recording(name);
}

void avi_write::stop()
{
    // Must come before end_avi_recording, which sets the count back to 0.
    osd_printf_info("Stopping AVI recording after %d frames.\n", m_frame);
    end_avi_recording();
}

void avi_write::begin_avi_recording(std::string_view name)
{
    end_avi_recording();
    // The first frame is due at once, so the first picture handed over is written without waiting
    // a period.
    m_next_frame_time = m_machine.time();

    screen_device const *const screen = screen_device_enumerator(m_machine.root_device()).first();
    avi_file::movie_info const info = movie_recording::avi_movie_info(m_machine, screen, m_width, m_height);
    // The rate counts frames in 1000 seconds: 60000 gives a period of 1/60 second.
    m_frame_period = attotime(1000, 0) / info.video_rate;

    std::string const file_name = name == "auto" ? std::string() : std::string(name);
    std::unique_ptr<emu_file> file = m_machine.video().open_movie_file(file_name, "avi");
    if (!file)
        return;
    std::string const path = file->fullpath();
    // This file object only settles the name; it is released before the AVI writer creates its own
    // file at the same path.
    file.reset();

    m_output_file = movie_recording::create_avi_file(path, info);
    m_recording = bool(m_output_file);
}

void avi_write::end_avi_recording()
{
    m_recording = false;
    movie_recording::finish_avi_file(m_output_file);
    m_frame = 0;
}

void avi_write::video_frame(bitmap_rgb32 &frame)
{
    if (!m_output_file)
        return;
    attotime const now = m_machine.time();
    // With a period of 1/60 second, a frame due at 0 and a clock at 2/60, the picture is appended
    // three times, for 0, 1/60 and 2/60.
    while (!m_next_frame_time.is_never() && m_next_frame_time <= now)
    {
        if (avi_file::error const err = m_output_file->append_video_frame(frame); err != avi_file::error::SUCCESS)
        {
            fail("Error while logging AVI video frame: %s\n", err);
            return;
        }
        m_next_frame_time += m_frame_period;
        ++m_frame;
    }
}

void avi_write::audio_frame(s16 const *buffer, int samples)
{
    if (!m_output_file || !buffer || samples <= 0)
        return;
    avi_file::error err = m_output_file->append_sound_samples(0, buffer, u32(samples), 1);
    // Skipped when the left channel failed, so err keeps the first failure.
    if (err == avi_file::error::SUCCESS)
        err = m_output_file->append_sound_samples(1, buffer + 1, u32(samples), 1);
    if (err != avi_file::error::SUCCESS)
        fail("Error while logging AVI audio frame: %s\n", err);
}

// what is a format string and must hold exactly one %s, for the error's text.
void avi_write::fail(char const *what, avi_file::error err)
{
    osd_printf_error(what, avi_file::error_string(err));
    osd_printf_error("Stopping AVI recording.\n");
    end_avi_recording();
}
