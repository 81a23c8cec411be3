// The frame road's hot paths: a partial update of an already drawn line against reading the
// beam, a whole frame update against copying one frame, and the throttle's wait against the
// host's absolute sleep to the same deadline.
#include "emu/machine.h"
#include "emu/screen.h"
#include "emu/video.h"

#include "bench/support/benchsupport.h"
#include "tests/support/screensystems.h"

#include "lib/osdcore/osdcore.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

using zelk::test::configured;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::video_access;

namespace
{

// A live CV1000-shaped screen with its beam on a visible line that is already drawn.
void ready_drawn_line(screen_machine &rig)
{
    screen_device &screen = rig.screen();
    rig.recorder().record = false;
    rig.run_until(attotime(0, screen.frame_period() + screen.scan_period() * 100));
    screen.update_partial(screen.vpos());
}

void BM_update_partial_drawn_line(benchmark::State &state)
{
    screen_machine rig(screen_system::CV1000);
    ready_drawn_line(rig);
    screen_device &screen = rig.screen();
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.update_partial(screen.vpos()));
}
BENCHMARK(BM_update_partial_drawn_line);

void BM_vpos(benchmark::State &state)
{
    screen_machine rig(screen_system::CV1000);
    ready_drawn_line(rig);
    screen_device &screen = rig.screen();
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.vpos());
}
BENCHMARK(BM_vpos);
ZELK_BENCH_RATIO("BM_update_partial_drawn_line", "BM_vpos", 2.0);

// One live 320 x 240 RGB32 screen whose callback returns at once, the recording host and the
// fake clock; the throttle is off, so nothing waits.
void BM_frame_update(benchmark::State &state)
{
    screen_machine rig(
        screen_system::RASTER384,
        configured(
            [](machine_config &config, device_t &) {
                dynamic_cast<screen_device &>(*config.device("screen")).set_size(320, 240).set_visarea(0, 319, 0, 239);
            }));
    rig.recorder().record = false;
    rig.recorder().draw = false;
    rig.run_frames(2);
    screen_device &screen = rig.screen();
    video_manager &video = rig.video();
    for (auto _ : state)
    {
        screen.reset_partial_updates();
        video.frame_update(false);
        rig.host().calls.clear();
    }
}
BENCHMARK(BM_frame_update);

void BM_frame_copy(benchmark::State &state)
{
    std::vector<u32> source(320 * 240, 0x12345678), dest(320 * 240);
    for (auto _ : state)
    {
        std::memcpy(dest.data(), source.data(), 320 * 240 * sizeof(u32));
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_copy);
ZELK_BENCH_RATIO("BM_frame_update", "BM_frame_copy", 0.5);

// The host's clock, counting the time spent inside its sleeps.
class measured_host_clock : public video_manager::host_clock
{
public:
    osd_ticks_t ticks() override { return osd_ticks(); }
    osd_ticks_t ticks_per_second() override { return osd_ticks_per_second(); }
    void sleep(osd_ticks_t duration) override
    {
        osd_ticks_t const start = osd_ticks();
        osd_sleep(duration);
        slept += osd_ticks() - start;
    }
    osd_ticks_t slept = 0;
};

double ticks_to_seconds(osd_ticks_t ticks)
{
    return double(ticks) / double(osd_ticks_per_second());
}

// Deadlines 2 ms ahead: the time each wait ends past its deadline is the measured time.
void BM_throttle_until_ticks_overshoot(benchmark::State &state)
{
    screen_machine rig(screen_system::RASTER384);
    measured_host_clock clock;
    rig.video().set_host_clock(clock);
    video_access video = rig.video_state();
    osd_ticks_t const ahead = osd_ticks_per_second() / 500;
    osd_ticks_t waited = 0;
    for (auto _ : state)
    {
        osd_ticks_t const start = osd_ticks();
        osd_ticks_t const target = start + ahead;
        video.throttle_until_ticks(target);
        osd_ticks_t const end = osd_ticks();
        waited += end - start;
        state.SetIterationTime(ticks_to_seconds(end > target ? end - target : 0));
    }
    state.counters["spin_share"] = waited ? 1.0 - double(clock.slept) / double(waited) : 0.0;
    rig.video().set_host_clock(rig.clock());
}
BENCHMARK(BM_throttle_until_ticks_overshoot)->UseManualTime()->Iterations(200);

void BM_clock_nanosleep_overshoot(benchmark::State &state)
{
    for (auto _ : state)
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long const target_ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec + 2'000'000;
        timespec const deadline{time_t(target_ns / 1'000'000'000), long(target_ns % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long const over = now.tv_sec * 1'000'000'000LL + now.tv_nsec - target_ns;
        state.SetIterationTime(over > 0 ? double(over) * 1e-9 : 0.0);
    }
}
BENCHMARK(BM_clock_nanosleep_overshoot)->UseManualTime()->Iterations(200);
ZELK_BENCH_RATIO("BM_throttle_until_ticks_overshoot/iterations:200/manual_time",
                 "BM_clock_nanosleep_overshoot/iterations:200/manual_time", 1.0);

} // namespace
