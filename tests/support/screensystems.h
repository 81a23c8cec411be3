// Screens for tests of the video core: screen configurations on the rig's plain system, a
// device whose update callbacks record every call and draw a known pattern, a host clock that
// moves only when told, a host that records its per-frame calls, and a machine that puts them
// together.
#ifndef ZELK_TESTS_SUPPORT_SCREENSYSTEMS_H
#define ZELK_TESTS_SUPPORT_SCREENSYSTEMS_H

#include "emu/device.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "emu/video.h"

#include "testmachine.h"
#include "testsystems.h"
#include "osd/sdl/winmain.h"
#include "osd/sdl/winopts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// The screen layouts the tests use.
enum class screen_system
{
    CV1000,         // 512 x 512, visible 0-319 x 0-239, old-form VBLANK 0, RGB32
    EMPTY,          // 640 x 480 at 30 Hz, all visible, RGB32
    RASTER384,      // 384 x 262 at 60 Hz, 224 visible lines (16-239), RGB32
    IND16,          // 320 x 240 at 60 Hz with a 256-entry palette
    SCANLINE_WIDTH, // 256 x 262 at 60 Hz, 224 lines, IND16 with per-scanline widths
    DUAL,           // two 320 x 240 RGB32 screens, "screen" and "screen2"
    NONE            // no screen
};

// One call of an update callback.
struct screen_update_record
{
    std::string screen;
    bitmap_t const *bitmap;
    rectangle clip;
    u64 frame;
};

// Draws pattern(x, y) into every clip it is given (row 0 of a one-row scanline bitmap) and
// returns `result`.
class screen_recorder_device : public device_t
{
public:
    screen_recorder_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static u32 rgb_pattern(s32 x, s32 y) noexcept { return 0xff000000u | (u32(x) << 12) | u32(y); }
    static u16 pen_pattern(s32 x, s32 y) noexcept { return u16((x * 7 + y * 3) & 0xff); }

    u32 update_rgb32(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);
    u32 update_ind16(screen_device &screen, bitmap_ind16 &bitmap, rectangle const &cliprect);

    // The screen's outputs, bound by connect_outputs: "vblank 1", "vblank 0", "scanline N".
    void vblank_w(int state) { events.push_back("vblank " + std::to_string(state)); }
    void scanline_w(u32 line) { events.push_back("scanline " + std::to_string(line)); }
    static void connect_outputs(screen_device &screen);

    std::vector<screen_update_record> calls;
    std::vector<std::string> events;
    u32 result = 0;
    bool draw = true;
    bool record = true; // false: calls are not kept (benchmarks)

protected:
    void device_start() override {}

private:
    void note(screen_device &screen, bitmap_t const &bitmap, rectangle const &cliprect);
};

// A 60 Hz 320 x 240 raster screen that draws nothing: for tests that need a screen to exist and
// run. The tag is relative to the device being configured.
screen_device &add_plain_screen(machine_config &config, char const *tag);

// Adds the system's screens (and "recorder", "palette") below the owner.
void add_screen_system(machine_config &config, device_t &owner, screen_system which);

// Ticks at the NTSC colour-burst rate, so that nothing may assume nanoseconds. Time moves only
// through sleep (the request plus an overrun), advance and a cost per ticks() read.
class fake_host_clock : public video_manager::host_clock
{
public:
    static constexpr osd_ticks_t RATE = 3'579'545;

    osd_ticks_t ticks() override
    {
        osd_ticks_t const now = m_now;
        m_now += read_cost;
        return now;
    }
    osd_ticks_t ticks_per_second() override { return RATE; }
    void sleep(osd_ticks_t duration) override
    {
        sleeps.push_back(duration);
        m_now += duration + overrun;
    }
    void advance(osd_ticks_t ticks) noexcept { m_now += ticks; }
    osd_ticks_t now() const noexcept { return m_now; }

    osd_ticks_t overrun = 0;
    osd_ticks_t read_cost = 0;
    std::vector<osd_ticks_t> sleeps;

private:
    osd_ticks_t m_now = 1'000'000;
};

// The program's host, recording each update(skip) and input_update() with the machine time
// and the fake clock's time before doing the real work.
class recording_host : public windows_osd_interface
{
public:
    struct call
    {
        std::string what; // "update 0", "update 1", "input_update"
        attotime time;
        osd_ticks_t ticks;
        std::size_t sleeps; // the clock's sleeps so far
    };

    explicit recording_host(windows_options &options);

    void update(bool skip_redraw) override;
    void input_update() override;

    std::vector<call> calls;
    fake_host_clock *clock = nullptr;
    // Set before register_options: the test monitors (test_monitor_module) come first.
    bool test_monitors = false;
    // The selected monitor module, once the host has started.
    monitor_module *monitors() const noexcept { return m_monitor_module; }

protected:
    std::vector<module_type> module_creators() const override;
};

// The members the tests set and read directly.
class video_access
{
public:
    explicit video_access(video_manager &video) noexcept : m_video(video) {}
    void update_throttle(attotime const &emutime) { m_video.update_throttle(emutime); }
    osd_ticks_t throttle_until_ticks(osd_ticks_t target) { return m_video.throttle_until_ticks(target); }
    void recompute_speed(attotime const &emutime) { m_video.recompute_speed(emutime); }
    void update_frameskip() { m_video.update_frameskip(); }
    void exit() { m_video.exit(); }
    static bool skiptable(int level, int position) { return video_manager::s_skiptable[level][position]; }

    attotime &throttle_emutime() { return m_video.m_throttle_emutime; }
    attotime &throttle_realtime() { return m_video.m_throttle_realtime; }
    attotime &throttle_last_emutime() { return m_video.m_throttle_last_emutime; }
    osd_ticks_t &throttle_last_ticks() { return m_video.m_throttle_last_ticks; }
    u32 &throttle_history() { return m_video.m_throttle_history; }
    u64 &average_oversleep() { return m_video.m_average_oversleep; }
    double &speed_percent() { return m_video.m_speed_percent; }
    u32 &speed() { return m_video.m_speed; }
    bool &auto_frameskip() { return m_video.m_auto_frameskip; }
    u8 &frameskip_level() { return m_video.m_frameskip_level; }
    u8 &frameskip_max() { return m_video.m_frameskip_max; }
    u8 &frameskip_counter() { return m_video.m_frameskip_counter; }
    s8 &frameskip_adjust() { return m_video.m_frameskip_adjust; }
    bool &output_changed() { return m_video.m_output_changed; }
    u32 &seconds_to_run() { return m_video.m_seconds_to_run; }
    u32 &overall_valid_counter() { return m_video.m_overall_valid_counter; }
    attotime &overall_emutime() { return m_video.m_overall_emutime; }
    u32 &overall_real_seconds() { return m_video.m_overall_real_seconds; }
    osd_ticks_t &overall_real_ticks() { return m_video.m_overall_real_ticks; }
    osd_ticks_t &speed_last_realtime() { return m_video.m_speed_last_realtime; }
    attotime &speed_last_emutime() { return m_video.m_speed_last_emutime; }
    emu_timer *screenless_timer() { return m_video.m_screenless_frame_timer; }
    std::vector<movie_recording::ptr> &recordings() { return m_video.m_movie_recordings; }
    void record_frame() { m_video.record_frame(); }

private:
    video_manager &m_video;
};

class screen_access
{
public:
    explicit screen_access(screen_device &screen) noexcept : m_screen(screen) {}
    bool &changed() { return m_screen.m_changed; }
    u8 &cur_bitmap() { return m_screen.m_cur_bitmap; }
    std::vector<std::unique_ptr<bitmap_t>> &line_bitmaps(int buffer) { return m_screen.m_line_bitmaps[buffer]; }
    std::vector<int> &line_widths(int buffer) { return m_screen.m_line_widths[buffer]; }
    screen_bitmap &buffer(int index) { return m_screen.m_bitmap[index]; }

private:
    screen_device &m_screen;
};

// A started test machine with one of the screen systems, the recording host (with its
// never-shown targets, as under -video none) and the fake clock.
class screen_machine
{
public:
    struct settings
    {
        std::function<void(emu_options &)> options;
        // Further configuration after the screens.
        std::function<void(machine_config &, device_t &)> configure;
        bool start = true;
        // The system record; the rig's plain system when null.
        game_driver const *system = nullptr;
        // The host places its windows on the test monitors.
        bool test_monitors = false;
    };

    explicit screen_machine(screen_system which, settings const &how);
    explicit screen_machine(screen_system which) : screen_machine(which, settings{}) {}
    ~screen_machine();
    screen_machine(screen_machine const &) = delete;
    screen_machine &operator=(screen_machine const &) = delete;

    test_machine &rig() noexcept { return *m_machine; }
    running_machine &machine() noexcept { return m_machine->machine(); }
    video_manager &video() noexcept { return machine().video(); }
    video_access video_state() noexcept { return video_access(video()); }
    render_manager &render() noexcept { return machine().render(); }
    screen_device &screen(char const *tag = "screen") { return m_machine->device<screen_device>(tag); }
    screen_recorder_device &recorder() { return m_machine->device<screen_recorder_device>("recorder"); }
    recording_host &host() noexcept { return m_host; }
    fake_host_clock &clock() noexcept { return m_clock; }

    // Starts the host and the devices and resets the machine, into the running phase.
    void start();
    // Runs the scheduler to the given emulated time.
    void run_until(attotime const &target) { m_machine->run_until(target); }
    // Runs until the first screen's frame number has grown by count.
    void run_frames(int count);

private:
    windows_options m_options;
    recording_host m_host;
    fake_host_clock m_clock;
    std::unique_ptr<rig_configuration> m_configuration;
    std::unique_ptr<test_machine> m_machine;
};

// Settings with further configuration, started or not.
inline screen_machine::settings configured(std::function<void(machine_config &, device_t &)> configure,
                                           bool start = true)
{
    screen_machine::settings result;
    result.configure = std::move(configure);
    result.start = start;
    return result;
}
inline screen_machine::settings with_options(std::function<void(emu_options &)> options)
{
    screen_machine::settings result;
    result.options = std::move(options);
    return result;
}

} // namespace zelk::test

DECLARE_DEVICE_TYPE(SCREEN_RECORDER, zelk::test::screen_recorder_device)

#endif
