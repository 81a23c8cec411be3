// The CV1000 board against real time: the homebrew test set run in-process by the machine
// manager, as "bench" runs a system (no throttle, no sleep, no video, no sound), "drc" on and off.
// Each iteration is one machine: it starts, runs until the program's start-up is done and 60
// frames more, then 600 frames are timed (start-up, ROM load and firmware stream left out). The
// blitter-heavy case also reports how long the screen update waits for the blitter's worker; the
// recompiled cases count the blocks translated and cache flushes over the timed frames.
#include "bench/support/benchsupport.h"

#include "tests/drivers/cv1k/cv1ktest_sets.h"

#include "emu/emuopts.h"
#include "emu/memory/emumem.h"
#include "devices/video/epic12/epic12.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "devices/cpu/sh/sh4.h"
#include "frontend/zelkmgr.h"

#include "lib/osdcore/osdcore.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <string>
#include <thread>

namespace
{

constexpr int WARMUP_FRAMES = 60;
constexpr int TIMED_FRAMES = 600;
constexpr unsigned STARTUP_DONE = 0x04;
constexpr unsigned IDLE_COUNT = 0x0c;

struct board_run
{
    double seconds = 0.0;
    double idle_passes = 0.0;
    double draw_wait_ms = 0.0; // per frame
    double blocks = 0.0;       // translated over the timed frames
    double flushes = 0.0;
};

sh34_base_device *main_cpu(running_machine &machine)
{
    return dynamic_cast<sh34_base_device *>(machine.root_device().subdevice("maincpu"));
}

u32 mailbox(running_machine &machine, unsigned offset)
{
    auto &cpu = dynamic_cast<device_memory_interface &>(*machine.root_device().subdevice("maincpu"));
    return cpu.space_ptr(0)->read_dword(cv1ktest::mailbox_base + offset);
}

epic12_device &blitter(running_machine &machine)
{
    return dynamic_cast<epic12_device &>(*machine.root_device().subdevice("blitter"));
}

board_run run_board(char const *system, bool heavy, bool drc)
{
    zelk::test::output_capture quiet;
    // What the machine writes where it stands (its settings at exit) goes to a folder of its own.
    zelk::test::scoped_working_folder here;
    emu_options options;
    // The test host has no video or sound of its own: "video" and "sound" are host options, set
    // where the option set has them.
    auto set = [&options](char const *name, auto value)
    {
        if (options.get_entry(name))
            options.set_value(name, value, OPTION_PRIORITY_CMDLINE);
    };
    options.set_value("rompath", ZELK_CV1KTEST_DIR, OPTION_PRIORITY_CMDLINE);
    set("throttle", 0);
    set("sleep", 0);
    set("video", "none");
    set("sound", "none");
    options.set_value("nvram_save", 0, OPTION_PRIORITY_CMDLINE);
    options.set_value("drc", drc ? 1 : 0, OPTION_PRIORITY_CMDLINE);
    options.set_system_name(system);
    zelk::test::test_osd_interface osd;

    board_run result;
    int phase_frames = -1; // -1 until the start-up is done
    bool set_switch = heavy;
    std::chrono::steady_clock::time_point start;
    u32 idle_start = 0;
    osd_ticks_t wait_start = 0;
    u64 blocks_start = 0, flushes_start = 0;
    zelk_machine_manager::set_machine_hook(
        [&](running_machine &machine)
        {
            // The host under "video none" still gives each screen an unshown render target, so the
            // screens update every frame; the test host makes none.
            int view = 0;
            for (screen_device &screen : screen_device_enumerator(machine.root_device()))
            {
                (void)screen;
                machine.render().target_alloc(nullptr, 0)->set_view(view++);
            }
            machine.add_notifier(
                MACHINE_NOTIFY_FRAME,
                machine_notify_delegate(
                    [&]
                    {
                        if (set_switch)
                        {
                            // "DSW" S2:4 On: the blitter-heavy frames.
                            if (ioport_port *const dsw = machine.ioport().port(":DSW"))
                                if (ioport_field *const field = dsw->field(0x08))
                                    field->select_next_setting();
                            set_switch = false;
                        }
                        if (phase_frames < 0)
                        {
                            if (mailbox(machine, STARTUP_DONE))
                                phase_frames = 0;
                            return;
                        }
                        ++phase_frames;
                        if (phase_frames == WARMUP_FRAMES)
                        {
                            start = std::chrono::steady_clock::now();
                            idle_start = mailbox(machine, IDLE_COUNT);
                            wait_start = blitter(machine).draw_wait_ticks();
                            if (sh34_base_device *const cpu = main_cpu(machine))
                            {
                                blocks_start = cpu->drc_blocks_translated();
                                flushes_start = cpu->drc_cache_flushes();
                            }
                        }
                        else if (phase_frames == WARMUP_FRAMES + TIMED_FRAMES)
                        {
                            result.seconds =
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                            result.idle_passes = double(mailbox(machine, IDLE_COUNT) - idle_start) / TIMED_FRAMES;
                            result.draw_wait_ms = double(blitter(machine).draw_wait_ticks() - wait_start) * 1000.0 /
                                                  double(osd_ticks_per_second()) / TIMED_FRAMES;
                            if (sh34_base_device *const cpu = main_cpu(machine))
                            {
                                result.blocks = double(cpu->drc_blocks_translated() - blocks_start);
                                result.flushes = double(cpu->drc_cache_flushes() - flushes_start);
                            }
                            machine.schedule_exit();
                        }
                    }));
        });
    zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
    manager->execute();
    zelk_machine_manager::destroy();
    zelk_machine_manager::set_machine_hook(nullptr);
    return result;
}

void BM_Board(benchmark::State &state, char const *system, bool heavy, bool drc)
{
    board_run run;
    for (auto _ : state)
    {
        run = run_board(system, heavy, drc);
        if (run.seconds <= 0.0)
        {
            state.SkipWithError("the board did not reach its timed frames");
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    state.counters["emulated_fps"] = TIMED_FRAMES / run.seconds;
    state.counters["times_real_time"] = (TIMED_FRAMES / 60.024) / run.seconds;
    state.counters["idle_passes_per_frame"] = run.idle_passes;
    // The time the screen update waits for the blitter's worker to finish the frame's list.
    if (heavy)
        state.counters["draw_wait_ms_per_frame"] = run.draw_wait_ms;
    if (drc)
    {
        state.counters["blocks_translated"] = run.blocks;
        state.counters["cache_flushes"] = run.flushes;
    }
}

// 600 frames of the board's 60.024 Hz on the steady clock.
void BM_RealTime(benchmark::State &state)
{
    for (auto _ : state)
    {
        auto const begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(begin + std::chrono::duration<double>(TIMED_FRAMES / 60.024));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

} // namespace

BENCHMARK(BM_RealTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Board, speedup, "cv1ktest", false, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Board, nospeedup, "cv1ktest_nospd", false, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Board, heavy, "cv1ktest", true, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// "drc" off: the interpreter, the reference of the recompiled runs.
BENCHMARK_CAPTURE(BM_Board, speedup_nodrc, "cv1ktest", false, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Board, nospeedup_nodrc, "cv1ktest_nospd", false, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// "drc" on: at least 33 times real time with the speed-ups, 10 times without them
ZELK_BENCH_RATIO("BM_Board/speedup/iterations:2/manual_time", "BM_RealTime/iterations:1/manual_time", 0.03);
ZELK_BENCH_RATIO("BM_Board/heavy/iterations:2/manual_time", "BM_RealTime/iterations:1/manual_time", 0.5);
ZELK_BENCH_RATIO("BM_Board/nospeedup/iterations:2/manual_time", "BM_RealTime/iterations:1/manual_time", 0.1);
ZELK_BENCH_RATIO("BM_Board/nospeedup/iterations:2/manual_time", "BM_Board/nospeedup_nodrc/iterations:2/manual_time",
                 0.33);
ZELK_BENCH_RATIO("BM_Board/speedup/iterations:2/manual_time", "BM_Board/speedup_nodrc/iterations:2/manual_time", 1.0);
