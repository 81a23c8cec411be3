// Movie recordings: the snapshot bitmap written frame by frame on a fixed clock of emulated
// time, as MNG (pictures only) or uncompressed AVI with 16-bit stereo sound.
//
// A frame is repeated while the emulated frames come slower than the movie's rate and dropped
// while they come faster. Every failure is reported on the error channel: a recording that
// cannot start leaves no file behind, and one that cannot be finished says so, so a cut movie
// never looks complete.
#ifndef ZELK_EMU_RECORDING_H
#define ZELK_EMU_RECORDING_H

#include "attotime.h"
#include "lib/util/coretypes.h"

#include "lib/util/aviio.h"
#include "lib/util/bitmap.h"
#include "lib/util/palette.h"

#include <map>
#include <memory>
#include <string>

class emu_file;
class running_machine;
class screen_device;

class movie_recording
{
public:
    // The container of a movie file.
    enum class format : int
    {
        MNG = 0,
        AVI = 1
    };

    using ptr = std::unique_ptr<movie_recording>;

    virtual ~movie_recording() = default;
    movie_recording(movie_recording const &) = delete;
    movie_recording &operator=(movie_recording const &) = delete;

    // count interleaved stereo frames, left first.
    virtual bool add_sound_to_recording(s16 const *samples, int count) = 0;
    virtual bool append_single_video_frame(bitmap_rgb32 &bitmap, rgb_t const *palette, int palette_entries) = 0;

    // Takes over the open file; the bitmap already has the movie's size. Null on failure, which
    // has been reported and leaves no file.
    static ptr create(running_machine &machine, screen_device *screen, format fmt, std::unique_ptr<emu_file> &&file,
                      bitmap_rgb32 &snap_bitmap);
    static char const *format_file_extension(format fmt) noexcept;

    // Appends every frame due by curtime; false when one could not be written.
    bool append_video_frame(bitmap_rgb32 &bitmap, attotime curtime);

    screen_device *screen() const noexcept { return m_screen; }
    attotime frame_period() const noexcept { return m_frame_period; }
    attotime next_frame_time() const noexcept { return m_next_frame_time; }
    void set_next_frame_time(attotime time) noexcept { m_next_frame_time = time; }
    s32 frame() const noexcept { return m_frame; }

    // The AVI time scale in thousandths of a frame a second, from a frame period in attoseconds
    // (60000 for none): exact, so a 60.024 Hz screen gets 60024.
    static u32 avi_timescale(attoseconds_t period) noexcept;
    // The MNG rate in whole frames a second (60 for none), at least 1.
    static u32 mng_rate(attoseconds_t period) noexcept;

    // Uncompressed AVI, shared with the renderers' writer: a width x height movie at the
    // screen's rate (60 Hz without one) with the machine's 16-bit stereo sound; one frame lasts
    // 1000 s / video_rate.
    static avi_file::movie_info avi_movie_info(running_machine const &machine, screen_device const *screen, u32 width,
                                               u32 height) noexcept;
    // Null after "Error creating AVI: %s\n", with no file left at path.
    static avi_file::ptr create_avi_file(std::string const &path, avi_file::movie_info const &info);
    // Finishes and closes the file; "Error finishing AVI: %s\n" when it cannot.
    static void finish_avi_file(avi_file::ptr &file);

protected:
    explicit movie_recording(screen_device *screen) noexcept : m_screen(screen) {}

    screen_device *m_screen;
    attotime m_frame_period;
    attotime m_next_frame_time;
    s32 m_frame = 0;
};

#endif
