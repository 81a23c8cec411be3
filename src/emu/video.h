// The video manager: the frame road of a running machine.
//
// Once per emulated frame (from the first screen's VBLANK, or a 1/60 s timer without screens)
// frame_update() finishes the screens' pictures, runs the user interface and script hooks,
// holds emulation to real time at the chosen speed, lets the host present and read input, and
// updates frame skipping and the speed figure. A frame in which nothing changed counts as
// skipped for up to three frames in a row.
//
// Host time is read only through a host_clock, so tests drive the throttle with a clock of
// their own and never sleep in real time. The throttle scales each emulated step by the
// speed, not the absolute time, so neither a low speed nor a long run breaks it.
//
// Snapshots, movie frames and the Lua pixel reads come from one hidden render target drawn by
// the software renderer, made at first use (after the host's targets). File names follow
// "snapname"; a "%i" search never replaces a file, not even one made after its probe.
#ifndef ZELK_EMU_VIDEO_H
#define ZELK_EMU_VIDEO_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "recording.h"

#include "lib/util/bitmap.h"
#include "lib/osdcore/osdcore.h"

#include <ctime>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class emu_file;
class emu_timer;
class render_target;
class running_machine;
class screen_device;

namespace util
{
class core_file;
}

namespace zelk::test
{
class video_access;
}

class video_manager
{
    friend class zelk::test::video_access;

public:
    static constexpr int FRAMESKIP_LEVELS = 12;
    static constexpr int MAX_FRAMESKIP = FRAMESKIP_LEVELS - 2;
    static constexpr attoseconds_t ATTOSECONDS_PER_SPEED_UPDATE = ATTOSECONDS_PER_SECOND / 4;
    static constexpr int PAUSED_REFRESH_RATE = 30;

    // Where host time comes from; only tests replace the default.
    class host_clock
    {
    public:
        virtual ~host_clock() = default;
        virtual osd_ticks_t ticks() = 0;
        virtual osd_ticks_t ticks_per_second() = 0;
        virtual void sleep(osd_ticks_t duration) = 0;
    };

    explicit video_manager(running_machine &machine);
    video_manager(video_manager const &) = delete;
    video_manager &operator=(video_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // The clock must outlive the manager or be swapped back.
    void set_host_clock(host_clock &clock) noexcept { m_clock = &clock; }
    host_clock &clock() const noexcept { return *m_clock; }

    // One frame. A refresh call (true) redraws outside the frame sequence: no throttle, no
    // frame notifiers, no frame skipping or speed update. A call made while one runs returns.
    void frame_update(bool from_debugger = false);

    bool skip_this_frame() const noexcept { return m_skipping_this_frame; }
    // The target speed in thousandths of real time.
    u32 speed_factor() const noexcept { return m_speed; }
    // -1 while automatic.
    int frameskip() const noexcept { return m_auto_frameskip ? -1 : m_frameskip_level; }
    bool throttled() const noexcept { return m_throttled; }
    float throttle_rate() const noexcept { return m_throttle_rate; }
    bool fastforward() const noexcept { return m_fastforward; }
    double speed_percent() const noexcept { return m_speed_percent; }
    bool snap_native() const noexcept { return m_snap_native; }
    // Null on the interim machine without a system.
    render_target *snapshot_target();

    void set_throttled(bool throttled = true) noexcept { m_throttled = throttled; }
    // NaN, infinite and non-positive rates are ignored.
    void set_throttle_rate(float throttle_rate) noexcept;
    void set_fastforward(bool ffwd = true) noexcept { m_fastforward = ffwd; }
    // Negative: automatic (from level 0 unless it already was); otherwise that level, at most 10.
    void set_frameskip(int frameskip) noexcept;
    // 11 while fast-forwarding.
    u8 effective_frameskip() const noexcept { return m_fastforward ? FRAMESKIP_LEVELS - 1 : m_frameskip_level; }
    std::string speed_text() const;

    // Lowers the target speed so that no screen refreshes faster than the host can show it.
    void update_refresh_speed();

    // One sound update's interleaved 16-bit stereo frames, for every active movie recording.
    void add_sound_to_recording(s16 const *sound, int numsamples);

    // Snapshots: the snapshot target drawn into one RGB bitmap, per screen at its native size
    // ("snapview" native) or the configured view, at "snapsize" or the smallest size that shows
    // every screen whole.
    void compute_snapshot_size(s32 &width, s32 &height);
    // The view's picture row after row; nothing is written (false) when count is below its
    // width times its height or the picture could not be made.
    bool pixels(u32 *buffer, std::size_t count);
    // One screen's picture (native mode) or the view's (null) as PNG.
    void save_snapshot(screen_device *screen, util::core_file &file);
    // New files in "snapshot_directory": one per shown screen (native mode) or one of the view.
    void save_active_screen_snapshots();
    // Opens the next name of the "snapname" pattern with the file's flags; a "%i" pattern gets
    // the first free index and never replaces a file. The index is not used.
    std::error_condition open_next(emu_file &file, char const *extension, u32 index = 0);
    // The PNG text entries of every picture the program writes.
    static std::string software_text();
    std::string system_text() const;

    // Movies. begin_recording ends the active recordings first; a null name is named by
    // "snapname".
    void begin_recording(char const *name, movie_recording::format format);
    void end_recording();
    void toggle_record_movie(movie_recording::format format);
    bool is_recording() const noexcept { return !m_movie_recordings.empty(); }
    // A new movie file for writing in "snapshot_directory" (absolute names as they are, missing
    // folders made); an empty name takes open_next's. Null when it cannot be opened, which
    // "Error creating movie, ..." has reported.
    std::unique_ptr<emu_file> open_movie_file(std::string const &name, char const *extension);

    // The wall clock of "%t"; only tests replace it (null restores the host's).
    using wall_clock = std::time_t (*)();
    static void set_wall_clock(wall_clock clock) noexcept;
    // Called between open_next's free-name search and its final open; only tests set it.
    using open_next_hook = void (*)(std::string const &name);
    static void set_open_next_hook(open_next_hook hook) noexcept;

private:
    bool effective_throttle() const noexcept;
    bool effective_autoframeskip() const noexcept;
    bool finish_screen_updates();
    void update_throttle(attotime emutime);
    osd_ticks_t throttle_until_ticks(osd_ticks_t target_ticks);
    void update_frameskip();
    void recompute_speed(attotime const &emutime);
    void screenless_update_callback(s32 param);
    void postload();
    void exit();
    void create_snapshot_target();
    bool create_snapshot_bitmap(screen_device *screen);
    void snapshot_to_new_file(screen_device *screen);
    void begin_recording_screen(std::string const &name, u32 index, screen_device *screen,
                                movie_recording::format format);
    void record_frame();
    static void video_notifier_callback(char const *outname, s32 value, void *param);

    static bool const s_skiptable[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS];

    running_machine &m_machine;
    emu_timer *m_screenless_frame_timer = nullptr;
    bool m_output_changed = false;
    osd_ticks_t m_throttle_last_ticks = 0;
    attotime m_throttle_realtime;
    attotime m_throttle_emutime;
    // The machine time of the last throttle step, before scaling by the speed.
    attotime m_throttle_last_emutime;
    u32 m_throttle_history = 0;
    osd_ticks_t m_speed_last_realtime = 0;
    attotime m_speed_last_emutime;
    double m_speed_percent = 1.0;
    u32 m_overall_real_seconds = 0;
    osd_ticks_t m_overall_real_ticks = 0;
    attotime m_overall_emutime;
    u32 m_overall_valid_counter = 0;
    bool m_throttled = true;
    float m_throttle_rate = 1.0f;
    bool m_fastforward = false;
    u32 m_seconds_to_run;
    bool m_auto_frameskip;
    u32 m_speed;
    bool m_low_latency;
    u8 m_empty_skip_count = 0;
    u8 m_frameskip_max = 0;
    u8 m_frameskip_level = 0;
    u8 m_frameskip_counter = 0;
    s8 m_frameskip_adjust = 0;
    bool m_skipping_this_frame = false;
    u64 m_average_oversleep = 0;
    render_target *m_snap_target = nullptr;
    bitmap_rgb32 m_snap_bitmap;
    bool m_snap_native = true;
    bool m_snap_target_wanted = false;
    std::string m_snap_viewname;
    s32 m_snap_width = 0;
    s32 m_snap_height = 0;
    std::vector<movie_recording::ptr> m_movie_recordings;

    host_clock *m_clock;
    bool m_in_frame_update = false;
    bool m_reported_recursion = false;
    bool m_final_snapshot_taken = false;
};

#endif
