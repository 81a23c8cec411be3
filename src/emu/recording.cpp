/*
 * Writes emulated video, and for AVI also sound, into a movie file. create builds the recorder for
 * the chosen container, lets its initialize open the file and set the frame period, then starts
 * the clock at the machine's current time. After that, append_video_frame compares the next due
 * time with the caller's time and passes the bitmap to the container's own append method once for
 * each due frame. Destroying the recorder finishes the file; a recorder whose start failed holds
 * no file to finish.
 */
#include "recording.h"

#include "dipalette.h"
#include "fileio.h"
#include "machine.h"
#include "screen.h"
#include "sound.h"
#include "video.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/png.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{

constexpr attoseconds_t ATTOSECONDS_PER_SECOND_CONST = ATTOSECONDS_PER_SECOND;

// A frame period of the screen, or 0 without one.
attoseconds_t screen_period(screen_device const *screen) noexcept
{
    return screen ? screen->frame_period() : 0;
}

class avi_movie_recording : public movie_recording
{
public:
    explicit avi_movie_recording(screen_device *screen) noexcept : movie_recording(screen) {}

    ~avi_movie_recording() override { finish_avi_file(m_avi_file); }

    bool initialize(running_machine &machine, std::unique_ptr<emu_file> &&file, bitmap_rgb32 const &snap_bitmap)
    {
        // The path is read first because the reset closes the file; create_avi_file then opens
        // that path itself.
        std::string const path = file->fullpath();
        file.reset();

        avi_file::movie_info const info =
            avi_movie_info(machine, m_screen, u32(snap_bitmap.width()), u32(snap_bitmap.height()));
        // Taken from the rate in the header and not from the screen, so the clock agrees with the
        // file: 60000 gives 1000 s / 60000, a sixtieth of a second.
        m_frame_period = attotime(1000, 0) / info.video_rate;
        m_video = &machine.video();
        m_avi_file = create_avi_file(path, info);
        return bool(m_avi_file);
    }

    bool add_sound_to_recording(s16 const *samples, int count) override
    {
        if (count <= 0)
            return true;
        // Away from normal speed the final mix repeats (slower) or skips (faster) mixed frames to
        // keep up with real time; the movie runs on emulated time, so one frame is taken for each
        // 1000 / factor frames handed over. Otherwise its sound would outgrow its frames.
        u32 const factor =
            std::clamp(m_video->speed_factor(), sound_manager::MIN_SPEED_FACTOR, sound_manager::MAX_SPEED_FACTOR);
        if (factor != 1000)
        {
            m_emulated.clear();
            // Each incoming frame adds factor to the phase, and each full 1000 takes one copy of
            // it. At 500 every second frame is taken, at 2000 each frame twice, and at 1500, from
            // phase 0, one copy and two copies in turn. The rest below 1000 carries over to the
            // next call, so the result does not depend on how the sound is split into calls.
            for (int i = 0; i < count; ++i)
                for (m_phase += factor; m_phase >= 1000; m_phase -= 1000)
                    m_emulated.insert(m_emulated.end(), samples + 2 * i, samples + 2 * i + 2);
            samples = m_emulated.data();
            count = int(m_emulated.size() / 2);
            // A short hand-over may complete no frame; the phase has still advanced, so this
            // counts as success.
            if (count == 0)
                return true;
        }
        // Left samples start at index 0 and right ones at index 1 of the interleaved data; a
        // failed left channel skips the right.
        avi_file::error err = m_avi_file->append_sound_samples(0, samples, u32(count), 1);
        if (err == avi_file::error::SUCCESS)
            err = m_avi_file->append_sound_samples(1, samples + 1, u32(count), 1);
        if (err == avi_file::error::SUCCESS)
            return true;
        if (!m_reported_sound)
        {
            m_reported_sound = true;
            osd_printf_error("Error adding sound to AVI: %s\n", avi_file::error_string(err));
        }
        return false;
    }

    bool append_single_video_frame(bitmap_rgb32 &bitmap, rgb_t const *palette, int palette_entries) override
    {
        (void)palette;
        (void)palette_entries;
        avi_file::error const err =
            bitmap.valid() ? m_avi_file->append_video_frame(bitmap) : avi_file::error::OUT_OF_MEMORY;
        if (err == avi_file::error::SUCCESS)
            return true;
        osd_printf_error("Error adding frame to AVI: %s\n", avi_file::error_string(err));
        return false;
    }

private:
    avi_file::ptr m_avi_file;
    video_manager const *m_video = nullptr;
    std::vector<s16> m_emulated; // the frames of one hand-over at emulated speed
    u32 m_phase = 0;             // thousandths of a frame carried to the next hand-over
    bool m_reported_sound = false;
};

class mng_movie_recording : public movie_recording
{
public:
    explicit mng_movie_recording(screen_device *screen) noexcept : movie_recording(screen) {}

    ~mng_movie_recording() override
    {
        if (!m_mng_file)
            return;
        util::core_file &file = *m_mng_file;
        std::error_condition err = util::mng_capture_stop(file);
        // Buffered data may fail to reach the disk only at the flush, so its result is checked
        // too; the stop's error wins when both fail.
        std::error_condition const flushed = file.flush();
        if (!err)
            err = flushed;
        m_mng_file.reset();
        if (err)
            osd_printf_error("Error finishing MNG (%s:%d %s)\n", err.category().name(), err.value(), err.message());
    }

    bool initialize(running_machine &machine, std::unique_ptr<emu_file> &&file, bitmap_rgb32 const &snap_bitmap)
    {
        m_info.emplace("Software", video_manager::software_text());
        m_info.emplace("System", machine.video().system_text());

        // The file's rate is in whole frames a second and the clock follows it: a 60.024 Hz screen
        // is recorded at 60 frames a second.
        u32 const rate = mng_rate(screen_period(m_screen));
        m_frame_period = attotime::from_hz(rate);

        util::core_file &core = *file;
        std::error_condition err = util::mng_capture_start(core, snap_bitmap, rate);
        // The header may still sit in the file's buffer.
        if (!err)
            err = core.flush();
        if (err)
        {
            osd_printf_error("Error capturing MNG (%s:%d %s)\n", err.category().name(), err.value(), err.message());
            // The path must be read before the reset, and the file closed before it is removed.
            std::string const path = file->fullpath();
            file.reset();
            osd_file::remove(path);
            return false;
        }
        m_mng_file = std::move(file);
        return true;
    }

    bool add_sound_to_recording(s16 const *samples, int count) override
    {
        (void)samples;
        (void)count;
        return true;
    }

    bool append_single_video_frame(bitmap_rgb32 &bitmap, rgb_t const *palette, int palette_entries) override
    {
        std::error_condition err;
        if (!bitmap.valid())
            err = std::errc::not_enough_memory;
        else
        {
            util::png_info info;
            // The text entries travel with the first frame only. m_frame grows after a successful
            // append, so a first frame that failed carries them again when retried.
            if (m_frame == 0)
            {
                for (auto const &[key, value] : m_info)
                {
                    if (!err)
                        err = info.add_text(key, value);
                }
            }
            if (!err)
                err = util::mng_capture_frame(*m_mng_file, info, bitmap, palette_entries, palette);
        }
        if (!err)
            return true;
        osd_printf_error("Error capturing MNG frame (%s:%d %s)\n", err.category().name(), err.value(), err.message());
        return false;
    }

private:
    std::unique_ptr<emu_file> m_mng_file;
    std::map<std::string, std::string> m_info;
};

} // anonymous namespace

u32 movie_recording::avi_timescale(attoseconds_t period) noexcept
{
    if (period <= 0)
        return 60000;
    // 10^18 times 1000 is 10^21, more than 64 bits hold, hence the 128-bit product. A 60 Hz period
    // of 16666666666666666 gives 60000; the fraction is cut off.
    unsigned __int128 const scaled = (unsigned __int128)(ATTOSECONDS_PER_SECOND_CONST)*1000u / u64(period);
    // A period longer than 1000 s would give 0, and the AVI recorder divides by this value.
    if (scaled < 1)
        return 1;
    if (scaled > std::numeric_limits<u32>::max())
        return std::numeric_limits<u32>::max();
    return u32(scaled);
}

avi_file::movie_info movie_recording::avi_movie_info(running_machine const &machine, screen_device const *screen,
                                                     u32 width, u32 height) noexcept
{
    u32 const rate = u32(machine.sample_rate());
    avi_file::movie_info info;
    info.video_format = 0;
    info.video_rate = avi_timescale(screen_period(screen));
    // video_rate counts thousandths of a frame, so with this scale 60000 means 60 frames a second.
    info.video_scale = 1000;
    info.video_frames = 0;
    info.video_width = width;
    info.video_height = height;
    info.video_depth = 24;
    info.audio_format = 0;
    info.audio_rate = rate;
    info.audio_scale = 1;
    info.audio_samples = 0;
    info.audio_channels = 2;
    info.audio_sample_bits = 16;
    info.audio_sample_rate = rate;
    return info;
}

avi_file::ptr movie_recording::create_avi_file(std::string const &path, avi_file::movie_info const &info)
{
    avi_file::ptr file;
    avi_file::error const err = avi_file::create(path, info, file);
    if (err != avi_file::error::SUCCESS)
    {
        osd_printf_error("Error creating AVI: %s\n", avi_file::error_string(err));
        file.reset();
        osd_file::remove(path);
    }
    return file;
}

void movie_recording::finish_avi_file(avi_file::ptr &file)
{
    if (!file)
        return;
    // Closed explicitly so that the error can be reported before the object goes away.
    avi_file::error const err = file->close();
    if (err != avi_file::error::SUCCESS)
        osd_printf_error("Error finishing AVI: %s\n", avi_file::error_string(err));
    file.reset();
}

u32 movie_recording::mng_rate(attoseconds_t period) noexcept
{
    if (period <= 0)
        return 60;
    // The division drops the fraction, so 59.94 Hz gives 59. Periods longer than a second give 0
    // and are raised to 1.
    u64 const rate = u64(ATTOSECONDS_PER_SECOND_CONST) / u64(period);
    if (rate < 1)
        return 1;
    if (rate > std::numeric_limits<u32>::max())
        return std::numeric_limits<u32>::max();
    return u32(rate);
}

char const *movie_recording::format_file_extension(format fmt) noexcept
{
    return fmt == format::AVI ? "avi" : "mng";
}

movie_recording::ptr movie_recording::create(running_machine &machine, screen_device *screen, format fmt,
                                             std::unique_ptr<emu_file> &&file, bitmap_rgb32 &snap_bitmap)
{
    ptr result;
    if (fmt == format::AVI)
    {
        auto avi = std::make_unique<avi_movie_recording>(screen);
        if (avi->initialize(machine, std::move(file), snap_bitmap))
            result = std::move(avi);
    }
    else
    {
        auto mng = std::make_unique<mng_movie_recording>(screen);
        if (mng->initialize(machine, std::move(file), snap_bitmap))
            result = std::move(mng);
    }
    if (result)
    {
        // The first frame is due at once, because the clock starts at the present machine time and
        // append_video_frame also accepts a due time equal to its own.
        result->m_next_frame_time = machine.time();
        result->m_frame = 0;
    }
    return result;
}

bool movie_recording::append_video_frame(bitmap_rgb32 &bitmap, attotime curtime)
{
    rgb_t const *palette = nullptr;
    int palette_entries = 0;
    if (m_screen && m_screen->has_palette())
    {
        device_palette_interface &pal = *m_screen->palette();
        if (pal.palette())
        {
            palette = pal.palette()->adjusted_colors();
            palette_entries = int(pal.entries());
        }
    }

    // With a movie period of 1/60 s, a call 1/30 s after the last one appends the bitmap twice,
    // and a call before the next due time appends nothing. The due time moves only after a
    // successful write, so a failed frame stays due.
    while (!m_next_frame_time.is_never() && m_next_frame_time <= curtime)
    {
        if (!append_single_video_frame(bitmap, palette, palette_entries))
            return false;
        ++m_frame;
        m_next_frame_time += m_frame_period;
    }
    return true;
}
