// The frame road under the fake host clock (3,579,545 ticks a second), observed through the
// recording host: frame updates, throttling, frame skipping and the speed figures.
#include "emu/video.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace
{

using zelk::test::configured;
using zelk::test::fake_host_clock;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::temp_folder;
using zelk::test::video_access;
using zelk::test::with_options;

constexpr osd_ticks_t RATE = fake_host_clock::RATE;

// The host's update calls, "update 0" or "update 1", in order.
std::vector<std::string> updates(screen_machine &rig)
{
    std::vector<std::string> result;
    for (auto const &call : rig.host().calls)
        if (call.what != "input_update")
            result.push_back(call.what);
    return result;
}

// Emulated time is 0.9 s after some frames; every test of the throttle starts there.
void warm_up(screen_machine &rig)
{
    rig.video().set_throttled(true);
    rig.run_until(attotime::from_msec(900));
    rig.host().calls.clear();
    rig.clock().sleeps.clear();
}

TEST(FrameUpdate, UnchangedFramesCountAsSkippedThreeInARow)
{
    screen_machine rig(screen_system::RASTER384);
    warm_up(rig);
    rig.recorder().result = UPDATE_UNCHANGED;
    // The frame in progress was partly drawn as changed; the next ten are wholly unchanged.
    rig.run_frames(1);
    rig.host().calls.clear();
    std::vector<std::size_t> sleeps;
    for (int frame = 0; frame < 10; ++frame)
    {
        std::size_t const before = rig.clock().sleeps.size();
        rig.run_frames(1);
        sleeps.push_back(rig.clock().sleeps.size() - before);
    }
    EXPECT_EQ(updates(rig), (std::vector<std::string>{"update 1", "update 1", "update 1", "update 0", "update 1",
                                                      "update 1", "update 1", "update 0", "update 1", "update 1"}));
    for (int frame : {0, 1, 2, 4, 5, 6, 8, 9})
        EXPECT_EQ(sleeps[frame], 0u) << frame;
    EXPECT_GT(sleeps[3], 0u);
    EXPECT_GT(sleeps[7], 0u);
}

TEST(FrameUpdate, PausedFramesPaceAtThirtyASecond)
{
    screen_machine rig(screen_system::RASTER384);
    warm_up(rig);
    int drawn = 0;
    static int *s_drawn;
    s_drawn = &drawn;
    emulator_info::hooks hooks;
    hooks.draw_user_interface = [](running_machine &) { ++*s_drawn; };
    emulator_info::hooks const previous = emulator_info::set_hooks(hooks);

    rig.machine().pause();
    std::size_t const painted = rig.recorder().calls.size();
    for (int call = 0; call < 12; ++call)
        rig.video().frame_update();
    EXPECT_EQ(rig.recorder().calls.size(), painted); // the screens are not finished
    EXPECT_EQ(drawn, 12);
    std::vector<osd_ticks_t> redrawn;
    for (auto const &call : rig.host().calls)
        if (call.what == "update 0")
            redrawn.push_back(call.ticks);
    EXPECT_EQ(updates(rig).size(), 12u);
    ASSERT_EQ(redrawn.size(), 3u); // one call in four
    for (std::size_t i = 1; i < redrawn.size(); ++i)
        EXPECT_NEAR(double(redrawn[i] - redrawn[i - 1]), double(RATE) / 30.0, 2.0) << i;
    emulator_info::set_hooks(previous);
}

TEST(FrameUpdate, UpdateInPauseFinishesTheScreensEveryCall)
{
    screen_machine rig(
        screen_system::RASTER384,
        with_options([](emu_options &o) { o.set_value("update_in_pause", "1", OPTION_PRIORITY_CMDLINE); }));
    warm_up(rig);
    screen_device &screen = rig.screen();
    rig.machine().pause();
    for (int call = 0; call < 4; ++call)
    {
        std::size_t const before = rig.recorder().calls.size();
        rig.video().frame_update();
        // The first call finds this frame already drawn; each call resets it for the next.
        if (call > 0)
        {
            EXPECT_GT(rig.recorder().calls.size(), before) << call;
        }
        EXPECT_EQ(screen.last_partial_scan(), 0) << call;
        EXPECT_EQ(screen.partial_updates(), 0) << call;
    }
}

// Emulated seconds take real seconds divided by the speed, also at speeds a plain scaling of the
// absolute time would break.
TEST(Throttle, SpeedScalesRealTime)
{
    for (char const *speed : {"1.0", "0.5", "0.1", "2.0"})
    {
        screen_machine rig(
            screen_system::RASTER384,
            with_options([speed](emu_options &o) { o.set_value("speed", speed, OPTION_PRIORITY_CMDLINE); }));
        warm_up(rig);
        rig.run_until(attotime::from_seconds(1));
        osd_ticks_t const start = rig.clock().now();
        rig.run_until(attotime::from_seconds(3));
        double const real = double(rig.clock().now() - start) / double(RATE);
        EXPECT_NEAR(real, 2.0 / std::atof(speed), 0.05 / std::atof(speed)) << speed;
    }
}

TEST(Throttle, LongRunsAtHalfSpeedStillWait)
{
    screen_machine rig(screen_system::RASTER384,
                       with_options([](emu_options &o) { o.set_value("speed", "0.5", OPTION_PRIORITY_CMDLINE); }));
    warm_up(rig);
    video_access video = rig.video_state();
    attotime const late = attotime::from_seconds(1'000'000);
    video.throttle_last_emutime() = late;
    video.throttle_emutime() = video.throttle_realtime() = attotime::from_seconds(2'000'000);
    video.throttle_last_ticks() = rig.clock().now();
    video.update_throttle(late + attotime::from_msec(20));
    osd_ticks_t slept = 0;
    for (osd_ticks_t s : rig.clock().sleeps)
        slept += s;
    EXPECT_NEAR(double(slept), double(RATE) * 0.040, 2.0);
}

TEST(Throttle, ResyncRules)
{
    screen_machine rig(screen_system::RASTER384);
    warm_up(rig);
    video_access video = rig.video_state();
    fake_host_clock &clock = rig.clock();
    attotime const base = attotime::from_seconds(5);
    auto const prime = [&](attotime const &realtime, u32 history)
    {
        video.throttle_last_emutime() = video.throttle_emutime() = base;
        video.throttle_realtime() = realtime;
        video.throttle_history() = history;
        video.throttle_last_ticks() = clock.now();
        clock.sleeps.clear();
    };

    // A step of more than a tenth of a second resyncs without waiting.
    prime(base, 0);
    video.update_throttle(base + attotime::from_msec(150));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(video.throttle_realtime(), base + attotime::from_msec(150));
    EXPECT_EQ(video.throttle_emutime(), base + attotime::from_msec(150));

    // So does a second of real time between steps.
    prime(base, 0);
    clock.advance(RATE);
    video.update_throttle(base + attotime::from_msec(10));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(video.throttle_realtime(), base + attotime::from_msec(10));

    // 0.05 s behind: kept with 7 of the last 8 steps ahead, resynced with 5.
    attotime const step = attotime::from_msec(10);
    attotime const behind = base + step + attotime::from_msec(50);
    prime(behind, 0x3f);
    video.update_throttle(base + step);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(video.throttle_realtime(), behind);
    EXPECT_EQ(video.throttle_history() & 0xff, 0x7fu);
    prime(behind, 0x0f);
    video.update_throttle(base + step);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(video.throttle_realtime(), base + step);
}

TEST(Throttle, OversleepAverageShortensLaterSleeps)
{
    screen_machine rig(screen_system::RASTER384);
    warm_up(rig);
    video_access video = rig.video_state();
    fake_host_clock &clock = rig.clock();
    clock.overrun = 2;
    std::vector<u64> averages;
    for (int wait = 0; wait < 1000; ++wait)
    {
        video.throttle_until_ticks(clock.now() + 10'000);
        averages.push_back(video.average_oversleep());
    }
    EXPECT_EQ(std::vector<u64>(averages.begin(), averages.begin() + 3), (std::vector<u64>{20, 39, 58}));
    EXPECT_EQ(averages.back(), 1901u);
    EXPECT_EQ(clock.sleeps.front(), 10'000u);
    EXPECT_EQ(clock.sleeps.back(), 9'999u);

    // Spinning: auto frame skipping above level 0, or "sleep" off.
    clock.read_cost = 7;
    clock.sleeps.clear();
    video.auto_frameskip() = true;
    video.frameskip_level() = 2;
    osd_ticks_t const target = clock.now() + 1'000;
    EXPECT_GE(video.throttle_until_ticks(target), target);
    EXPECT_TRUE(clock.sleeps.empty());
    video.auto_frameskip() = false;
    rig.machine().options().set_value("sleep", "0", OPTION_PRIORITY_CMDLINE);
    EXPECT_GE(video.throttle_until_ticks(clock.now() + 1'000), target);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(FrameUpdate, LowLatencyPresentsBeforeTheWait)
{
    for (char const *low : {"0", "1"})
    {
        screen_machine rig(
            screen_system::RASTER384,
            with_options([low](emu_options &o) { o.set_value("lowlatency", low, OPTION_PRIORITY_CMDLINE); }));
        warm_up(rig);
        rig.run_frames(3);
        // Each presented frame sleeps once; with low latency its update comes before that.
        auto const &calls = rig.host().calls;
        ASSERT_GE(calls.size(), 2u);
        auto const &update = calls[calls.size() - 2];
        ASSERT_EQ(update.what, "update 0");
        std::size_t const total = rig.clock().sleeps.size();
        EXPECT_EQ(update.sleeps, *low == '1' ? total - 1 : total) << low;
    }
}

TEST(FrameUpdate, RefreshCallsLeaveTheFrameSequenceAlone)
{
    screen_machine rig(screen_system::RASTER384, configured({}, false));
    int frames = 0;
    rig.machine().add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate([&] { ++frames; }));
    rig.start();
    warm_up(rig);
    video_access video = rig.video_state();
    screen_device &screen = rig.screen();
    rig.run_until(rig.machine().time() + screen.time_until_pos(100, 0));
    screen.update_partial(100);
    int const frames_before = frames;
    u8 const counter = video.frameskip_counter();
    double const speed = video.speed_percent();
    rig.video().frame_update(true);
    EXPECT_TRUE(rig.clock().sleeps.empty());
    EXPECT_EQ(frames, frames_before);
    EXPECT_EQ(video.frameskip_counter(), counter);
    EXPECT_EQ(video.speed_percent(), speed);
    EXPECT_EQ(screen.last_partial_scan(), 0);
    EXPECT_EQ(updates(rig).back(), "update 0");
}

TEST(FrameUpdate, ScreenlessMachinesRunAFrameTimer)
{
    screen_machine rig(screen_system::NONE, configured({}, false));
    int frames = 0;
    rig.machine().add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate([&] { ++frames; }));
    rig.start();
    video_access video = rig.video_state();
    ASSERT_NE(video.screenless_timer(), nullptr);
    rig.run_until(attotime::from_seconds(1));
    EXPECT_EQ(frames, 60);
    for (auto const &update : updates(rig))
        EXPECT_EQ(update, "update 0");
    EXPECT_FALSE(video.output_changed());
    rig.machine().output().set_value("lamp0", 1);
    EXPECT_TRUE(video.output_changed());
}

TEST(FrameUpdate, HostileArgumentsAreHarmless)
{
    screen_machine rig(screen_system::RASTER384);
    warm_up(rig);
    video_manager &video = rig.video();
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        video.set_throttle_rate(rate);
        EXPECT_EQ(video.throttle_rate(), 1.0f) << rate;
    }
    video.set_throttle_rate(1e30f);
    EXPECT_EQ(video.throttle_rate(), 1e30f);
    rig.run_frames(3); // a product past the 64-bit range is limited, not undefined
    video.set_throttle_rate(1.0f);

    // A measurement over no real time is skipped, keeping its start and the figure.
    video_access state = rig.video_state();
    state.speed_last_realtime() = rig.clock().now();
    state.speed_last_emutime() = attotime::zero;
    state.speed_percent() = 0.75;
    state.recompute_speed(attotime::from_msec(300));
    EXPECT_EQ(state.speed_percent(), 0.75);
    EXPECT_EQ(state.speed_last_emutime(), attotime::zero);

    // A frame hook that asks for a frame returns at once, with one log line.
    static video_manager *s_video;
    s_video = &video;
    emulator_info::hooks hooks;
    hooks.frame_hook = []
    {
        s_video->frame_update();
        return false;
    };
    emulator_info::hooks const previous = emulator_info::set_hooks(hooks);
    rig.rig().clear_log();
    rig.run_frames(2);
    emulator_info::set_hooks(previous);
    EXPECT_EQ(rig.rig().log(), std::vector<std::string>{"frame_update called recursively; ignored\n"});
}

TEST(FrameSkip, TheTable)
{
    char const *const rows[] = {"000000000000", "000000000001", "000001000001", "000100010001",
                                "001001001001", "010010100101", "010101010101", "010110101101",
                                "011011011011", "011101110111", "011111011111", "011111111111"};
    for (int level = 0; level < 12; ++level)
        for (int position = 0; position < 12; ++position)
            EXPECT_EQ(video_access::skiptable(level, position), rows[level][position] == '1')
                << level << "," << position;
}

TEST(FrameSkip, LevelsAndFastForward)
{
    screen_machine rig(screen_system::RASTER384);
    video_manager &video = rig.video();
    video_access state = rig.video_state();
    video.set_frameskip(15);
    EXPECT_EQ(video.frameskip(), 10);
    video.set_frameskip(-1);
    EXPECT_EQ(video.frameskip(), -1);
    EXPECT_EQ(state.frameskip_level(), 0);
    state.frameskip_level() = 3;
    video.set_frameskip(-1);
    EXPECT_EQ(state.frameskip_level(), 3);
    video.set_frameskip(0);

    video.set_fastforward(true);
    EXPECT_EQ(video.effective_frameskip(), 11);
    int skipped = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        state.update_frameskip();
        skipped += video.skip_this_frame();
    }
    EXPECT_EQ(skipped, 11);
    state.overall_valid_counter() = 5;
    state.speed_last_realtime() = rig.clock().now();
    state.speed_last_emutime() = rig.machine().time();
    rig.clock().advance(RATE);
    state.recompute_speed(rig.machine().time() + attotime::from_seconds(1));
    EXPECT_EQ(state.overall_valid_counter(), 0u);
}

// Automatic frame skipping looks at the speed once every 12 frames.
TEST(FrameSkip, AutomaticAdjustment)
{
    struct auto_case
    {
        double speed;
        u8 level;
        u8 maximum;
        int cycles;
        u8 expected_level;
        s8 expected_votes;
    };
    auto_case const cases[] = {
        {1.00, 5, 0, 3, 4, 0}, {1.00, 5, 0, 2, 5, 2}, {0.85, 5, 0, 1, 5, -1}, {0.85, 5, 0, 2, 6, 0},
        {0.85, 5, 0, 4, 7, 0}, {0.85, 8, 0, 4, 8, 0}, {0.50, 0, 0, 1, 4, 0},  {0.50, 8, 0, 1, 10, 0},
        {0.50, 2, 4, 1, 4, 0}, {0.50, 2, 4, 3, 4, 0},
    };
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::RASTER384, configured({}, false));
        video_manager &video = rig.video();
        video_access state = rig.video_state();
        video.set_throttled(true);
        state.auto_frameskip() = true;
        state.frameskip_level() = c.level;
        state.frameskip_max() = c.maximum;
        rig.start();
        for (int frame = 0; frame < 12 * c.cycles; ++frame)
        {
            state.speed_percent() = c.speed;
            state.update_frameskip();
        }
        EXPECT_EQ(state.frameskip_level(), c.expected_level) << c.speed << " " << int(c.level) << " " << c.cycles;
        EXPECT_EQ(state.frameskip_adjust(), c.expected_votes) << c.speed << " " << int(c.level) << " " << c.cycles;
    }
}

TEST(Speed, RefreshSpeedFollowsTheHost)
{
    struct refresh_case
    {
        float host;
        u32 expected;
        char const *line;
    };
    refresh_case const cases[] = {
        {60.0f, 971, "Adjusting target speed to 97.1% (hw=60.00Hz, game=61.50Hz, adjusted=59.72Hz)\n"},
        {120.0f, 1000, ""},
        {0.26f, 1, nullptr},
        {0.2f, 1000, ""},
    };
    for (auto const &c : cases)
    {
        screen_machine rig(
            screen_system::RASTER384,
            configured([](machine_config &config, device_t &)
                       { dynamic_cast<screen_device &>(*config.device("screen")).set_refresh_hz(61.5); }));
        rig.machine().options().set_value("refreshspeed", "1", OPTION_PRIORITY_CMDLINE);
        rig.host().targets()[0]->set_max_update_rate(c.host);
        zelk::test::output_capture capture;
        rig.video().update_refresh_speed();
        EXPECT_EQ(rig.video().speed_factor(), c.expected) << c.host;
        if (c.line)
        {
            EXPECT_EQ(capture.verbose(), c.line) << c.host;
        }
    }
}

TEST(Speed, SecondsToRunEndsTheRun)
{
    temp_folder snaps;
    screen_machine rig(screen_system::RASTER384, with_options(
                                                     [&snaps](emu_options &o)
                                                     {
                                                         o.set_value("seconds_to_run", "5", OPTION_PRIORITY_CMDLINE);
                                                         o.set_value("snapshot_directory", snaps.str(),
                                                                     OPTION_PRIORITY_CMDLINE);
                                                     }));
    zelk::test::output_capture capture;
    screen_device &screen = rig.screen();
    while (!rig.machine().exit_pending())
        rig.run_frames(1);
    // The frame update that ended the run came at this frame's VBLANK start.
    attotime const now = screen.vblank_start_time();
    EXPECT_GE(now, attotime::from_seconds(5));
    EXPECT_LT(now, attotime::from_seconds(5) + attotime(0, screen.frame_period()));
    // One final snapshot, though frames may come before the exit takes effect.
    EXPECT_EQ(capture.warnings(), "");
    EXPECT_EQ(capture.errors(), "");
    EXPECT_TRUE(std::filesystem::exists(snaps.path() / rig.machine().basename() / "0000.png"));
    EXPECT_FALSE(std::filesystem::exists(snaps.path() / rig.machine().basename() / "0001.png"));
}

TEST(Speed, SpeedText)
{
    screen_machine rig(screen_system::RASTER384);
    video_manager &video = rig.video();
    video_access state = rig.video_state();
    state.speed_percent() = 1.0;
    EXPECT_EQ(video.speed_text(), "skip 0/10 100%");
    state.auto_frameskip() = true;
    state.frameskip_level() = 3;
    state.frameskip_max() = 8;
    state.speed_percent() = 0.97;
    EXPECT_EQ(video.speed_text(), "auto 3/8  97%");
    state.frameskip_level() = 4;
    state.frameskip_max() = 4;
    EXPECT_EQ(video.speed_text().substr(0, 8), "auto 4/4");
    video.set_fastforward(true);
    state.speed_percent() = 4.12;
    EXPECT_EQ(video.speed_text(), "fast  412%");
    state.speed_percent() = 1e300;
    EXPECT_EQ(video.speed_text(), "fast  2147483647%");
    video.set_fastforward(false);
    state.auto_frameskip() = false;
    state.frameskip_level() = 0;
    state.speed_percent() = 0.99;
    screen_device &screen = rig.screen();
    rig.run_until(rig.machine().time() + screen.time_until_pos(20, 0));
    for (int line : {30, 40, 50, 60, 70})
        screen.update_partial(line);
    EXPECT_EQ(video.speed_text(), "skip 0/10  99%\n5 partial updates");
    rig.machine().pause();
    EXPECT_EQ(video.speed_text(), "paused\n5 partial updates");
}

TEST(Speed, AverageAtExit)
{
    for (int seconds : {0, 10})
    {
        screen_machine rig(screen_system::RASTER384);
        video_access state = rig.video_state();
        state.overall_emutime() = attotime::from_seconds(seconds) + attotime::from_msec(400);
        state.overall_real_seconds() = seconds;
        state.overall_real_ticks() = RATE / 5 * 2;
        zelk::test::output_capture capture;
        state.exit();
        EXPECT_EQ(capture.info(), seconds ? "Average speed: 100.00% (10 seconds)\n" : "") << seconds;
    }
}

} // namespace
