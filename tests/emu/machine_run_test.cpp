// A machine run from start to end: the order of its start-up, its main loop, its ways out.
#include "emu/machine.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/http.h"
#include "tests/support/httpclient.h"
#include "emu/main.h"
#include "emu/mconfig.h"
#include "emu/output.h"
#include "emu/save.h"
#include "emu/schedule.h"
#include "emu/sound.h"
#include "emu/systime.h"
#include "emu/video.h"

#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zelk::test;

namespace
{

// Runs one machine of a run system in its own folder (error.log lands in the current folder).
class MachineRun : public TempDirTest
{
protected:
    // The two folders set here lie under the test's temporary folder, so several runs in one test
    // share them: what one run writes as NVRAM or configuration is what the next run finds.
    MachineRun() : m_manager(m_options, m_osd)
    {
        m_options.set_value("nvram_directory", tmp("nvram"), 100);
        m_options.set_value("cfg_directory", tmp("cfg"), 100);
        // The old folder is stored before the switch, as the destructor needs it to go back. A
        // derived destructor runs before its base's, so the process has left the temporary folder
        // by the time TempDirTest is torn down.
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_tmp.path());
    }
    ~MachineRun() override { std::filesystem::current_path(m_oldcwd); }

    // Builds a fresh configuration and machine for each call and returns the exit code of the
    // machine. The scenario is taken by value, so a test can pass the same one to several runs.
    // Options, host and manager are members and carry over from one run to the next.
    int run(run_scenario scenario, game_driver const &system = driver_testsys, bool quiet = false)
    {
        // Declared first and so destroyed last: the scenario stays in force while the
        // configuration is built, the machine runs, and both are destroyed.
        run_scenario_scope scope(std::move(scenario));
        machine_config config(system, m_options);
        running_machine machine(config, m_manager);
        // The manager holds a pointer to a local object, so it is cleared again below before the
        // machine goes out of scope.
        m_manager.set_machine(&machine);
        int const result = machine.run(quiet);
        m_manager.set_machine(nullptr);
        // Copied before the machine is destroyed, so m_log holds what was logged up to the end of
        // run(), and nothing that a destructor might add.
        m_log = run_log();
        return result;
    }

    static std::function<void(machine_config &, device_t &)> add_loggers(std::vector<char const *> tags)
    {
        // The vector is captured by value because the parameter is gone when the callback runs.
        // The strings behind the pointers are not copied, so callers must pass text that outlives
        // the run, such as literals.
        return [tags](machine_config &config, device_t &)
        {
            for (char const *tag : tags)
                config.device_add(tag, RUN_LOG_DEVICE, 0);
        };
    }

    // The log of the latest run; each call of run() replaces it.
    std::vector<std::string> m_log;
    emu_options m_options;
    test_osd_interface m_osd;
    // Must stay below m_options and m_osd: members are built in the order of their declaration,
    // and the manager is constructed from both.
    recording_machine_manager m_manager;
    std::filesystem::path m_oldcwd;
};

// Compares the whole log of a run with one device, so a step that is missing, added, doubled or
// moved fails the test.
TEST_F(MachineRun, StartsRunsAndEndsInOrder)
{
    run_scenario scenario;
    scenario.configure = add_loggers({"logger"});
    // The system's own start comes after its devices'; the reset notifier it adds runs after
    // the machine's own, which resets the devices.
    scenario.on_machine_start = [](running_machine &machine)
    {
        run_log().push_back("machine_start");
        // The phase goes into the logged text instead of a separate check, so a wrong phase shows
        // up at its place in the order.
        machine.add_notifier(MACHINE_NOTIFY_RESET,
                             machine_notify_delegate(
                                 [&machine]
                                 {
                                     run_log().push_back(std::string("reset notifier") +
                                                         (machine.phase() == machine_phase::RESET ? " (reset phase)"
                                                                                                  : " (wrong phase)"));
                                 }));
    };
    EXPECT_EQ(run(scenario), 0);
    // Points that the order pins down: configuration is loaded while save registration is still
    // open, NVRAM after it has closed, and both before the first reset. On the way out NVRAM is
    // written first, then the configuration, and the devices stop last.
    std::vector<std::string> const expected{"create_ui",
                                            "create_custom",
                                            "resolve :logger",
                                            "start :logger",
                                            "machine_start",
                                            "load_cheatfiles",
                                            "update_machine",
                                            "before_load_settings",
                                            "config load INIT :logger (registration open)",
                                            "config load FINAL :logger (registration open)",
                                            "nvram default :logger (registration closed)",
                                            "rtc set :logger",
                                            "ui_initialize",
                                            "reset :logger",
                                            "reset notifier (reset phase)",
                                            "exit timer",
                                            "nvram write :logger",
                                            "config save INIT :logger",
                                            "config save DEFAULT :logger",
                                            "config save SYSTEM :logger",
                                            "config save FINAL :logger",
                                            "stop :logger"};
    EXPECT_EQ(m_log, expected);
    // The host was started once, and the NVRAM went to its folder under the system's name.
    EXPECT_EQ(std::count(m_osd.calls.begin(), m_osd.calls.end(), "init"), 1);
    // The device's tag ":logger" gives the file name "logger" below the folder named after the
    // system.
    EXPECT_TRUE(std::filesystem::exists(tmp("nvram/testsys/logger")));
}

TEST_F(MachineRun, DevicesSaveBetweenTheMachinesOwnCallbacks)
{
    run_scenario scenario;
    scenario.configure = add_loggers({"logger"});
    std::vector<std::string> presave, postload;
    scenario.on_machine_start = [](running_machine &machine)
    {
        // The first reset comes after all devices have started, so their callbacks are registered
        // by then. The "--" marks cut the two dispatches out of the rest of the log.
        machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(
                                                       [&machine]
                                                       {
                                                           run_log().push_back("-- presave");
                                                           machine.save().dispatch_presave();
                                                           run_log().push_back("-- postload");
                                                           machine.save().dispatch_postload();
                                                           run_log().push_back("-- end");
                                                       }));
    };
    EXPECT_EQ(run(scenario), 0);
    auto const from = std::find(m_log.begin(), m_log.end(), "-- presave");
    auto const to = std::find(m_log.begin(), m_log.end(), "-- end");
    // "-- end" is pushed last, so finding it means that "-- presave" is there too and lies before
    // it. The check must also come before "to + 1" is formed below, which is not valid for the end
    // iterator.
    ASSERT_NE(to, m_log.end());
    // The machine's presave walks the devices before a device's own callback (registered in its
    // start, so after the machine's); the machine's postload comes after the device's own.
    EXPECT_EQ(std::vector<std::string>(from, to + 1),
              (std::vector<std::string>{"-- presave", "pre_save :logger", "presave callback", "-- postload",
                                        "postload callback", "post_load :logger", "-- end"}));
}

TEST_F(MachineRun, DeferredDeviceStartsInTheThirdPassWithoutDuplicateEntries)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        // Two, then one, then no deferred start: progress in every pass.
        config.device_add("late", RUN_LOG_DEVICE, 0);
        // The devices are added in the reverse of the order in which they can start, so the order
        // of adding alone cannot give the expected result.
        config.device_add("middle", RUN_LOG_DEVICE, 0);
        config.device_add("early", RUN_LOG_DEVICE, 0);
        // Traced through: in pass 1 "late" and "middle" defer and "early" starts; in pass 2 "late"
        // defers again and "middle" starts; in pass 3 "late" starts. That makes three attempts for
        // "late".
        dynamic_cast<run_log_device &>(*config.device("late")).m_defer = 2;
        dynamic_cast<run_log_device &>(*config.device("middle")).m_defer = 1;
    };
    int attempts = 0;
    std::vector<std::string> names;
    scenario.on_machine_start = [&](running_machine &machine)
    {
        // The device and the save entries belong to the machine, which is gone once run() returns.
        // The timer therefore copies the count and the names out while the machine runs, when all
        // start passes are over.
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&](s32)
            {
                attempts = machine.root_device().subdevice<run_log_device>("late")->m_start_attempts;
                for (auto const &entry : machine.save().entries())
                    names.push_back(entry->name());
            },
            "collect"));
        timer->adjust(attotime::from_msec(1));
    };
    output_capture capture;
    EXPECT_EQ(run(scenario), 0) << capture.errors();
    EXPECT_TRUE(capture.errors().empty()) << capture.errors();
    auto const late = std::find(m_log.begin(), m_log.end(), "start :late");
    auto const early = std::find(m_log.begin(), m_log.end(), "start :early");
    ASSERT_NE(late, m_log.end());
    // Both iterators point into m_log, so the smaller one was logged first. A missing "start
    // :early" would give the end iterator and fail here as well.
    EXPECT_LT(early, late);
    EXPECT_EQ(attempts, 3);
    // A failed start registers nothing that the next attempt would register again.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Run Log Device/:late/0/m_value"), 1);
    // Counted by full name: a registration left over from one of the two deferred attempts would
    // raise the count above 1.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Run Log Device/:late/0/m_clock_scale"), 1);
}

TEST_F(MachineRun, FailuresEndTheRunWithTheirCodesAndTheExitNotifiersRun)
{
    // One way for a device start to fail, with the exit code of the run and the exact error text
    // expected for it.
    struct row
    {
        run_log_device::failure failure;
        int code;
        char const *text;
    };
    // Only the fatal error that brings its own code ends with that code, here 2; the other six
    // rows end with 3 and differ in their message.
    for (row const &r : {row{run_log_device::failure::FATAL_WITH_CODE, 2, "Fatal error: device :bad gave up\n"},
                         row{run_log_device::failure::FATAL, 3, "Fatal error: device :bad gave up\n"},
                         row{run_log_device::failure::RUNTIME, 3,
                             "Caught unhandled std::runtime_error exception: device start went wrong\n"},
                         row{run_log_device::failure::EMU_EXCEPTION, 3, "Caught unhandled emulator exception\n"},
                         row{run_log_device::failure::LATE_BIND, 3,
                             "Error performing a late bind of function expecting type zelk::test::run_state to "
                             "instance of type device_t\n"},
                         row{run_log_device::failure::TAG_ADD, 3, "Tag ':dup' already exists in tagged map\n"},
                         row{run_log_device::failure::OTHER, 3, "Caught unhandled exception\n"}})
    {
        run_scenario scenario;
        // "good" is added before "bad", so it has already started when "bad" fails. Without that,
        // the check that it is stopped again would have nothing to test.
        scenario.configure = [&r](machine_config &config, device_t &)
        {
            config.device_add("good", RUN_LOG_DEVICE, 0);
            config.device_add("bad", RUN_LOG_DEVICE, 0);
            dynamic_cast<run_log_device &>(*config.device("bad")).m_failure = r.failure;
        };
        output_capture capture;
        EXPECT_EQ(run(scenario), r.code) << r.text;
        // Compared as a whole, so a second message or a stray line fails the row too.
        EXPECT_EQ(capture.errors(), r.text);
        // Started devices are stopped on the way out; nothing is saved on this path.
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), "stop :good"), m_log.end()) << r.text;
        EXPECT_EQ(std::find(m_log.begin(), m_log.end(), "nvram write :good"), m_log.end()) << r.text;
    }
}

TEST_F(MachineRun, DevicesWaitingOnEachOtherAreACircularDependency)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        config.device_add("a", RUN_LOG_DEVICE, 0);
        config.device_add("b", RUN_LOG_DEVICE, 0);
        // Each device waits for the other, so a pass over them starts neither. That lack of
        // progress is what sets this apart from the deferred starts above, where each pass starts
        // at least one device and the run goes on.
        dynamic_cast<run_log_device &>(*config.device("a")).m_wait_for = "b";
        dynamic_cast<run_log_device &>(*config.device("b")).m_wait_for = "a";
    };
    output_capture capture;
    EXPECT_EQ(run(scenario), 3);
    EXPECT_EQ(capture.errors(), "Fatal error: Circular dependency in device startup!\n");
}

TEST_F(MachineRun, ErrorLogHoldsEachLineAtOnceAndQuietWritesNone)
{
    // This option turns the log file on. It stays set for the second run below, so there the quiet
    // argument alone keeps the file away.
    m_options.set_value("log", "1", 100);
    std::string seen;
    run_scenario scenario;
    scenario.on_machine_start = [&seen, this](running_machine &machine)
    {
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&seen, &machine, this](s32)
            {
                machine.logerror("line from a timer %d\n", 42);
                // Read from inside the callback, while the machine still runs and holds the log:
                // the line must already be in the file and not wait in a buffer until the end.
                seen = read_file(tmp("error.log"));
            },
            "reader"));
        timer->adjust(attotime::from_msec(10));
    };
    EXPECT_EQ(run(scenario), 0);
    // A text file of this host: a byte-order mark and CR LF line ends.
    EXPECT_EQ(seen, "\xEF\xBB\xBFSoft reset\r\nline from a timer 42\r\n");

    // Removed so that the file can exist afterwards only if the quiet run made one.
    std::filesystem::remove(tmp("error.log"));
    EXPECT_EQ(run(run_scenario(), driver_testsys, true), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp("error.log")));
}

TEST_F(MachineRun, AnErrorLogThatCannotOpenIsFatal)
{
    m_options.set_value("log", "1", 100);
    // A folder with the name of the log file makes opening the file for writing fail.
    std::filesystem::create_directory(tmp("error.log"));
    output_capture capture;
    EXPECT_EQ(run(run_scenario()), 3);
    EXPECT_EQ(capture.errors(), "Fatal error: running_machine::run: unable to open error.log file\n");
}

TEST_F(MachineRun, WhilePausedTimeStandsAndFramesGoOn)
{
    run_scenario scenario;
    // No exit time is set, so this run ends through the schedule_exit() call in the frame
    // notifier.
    scenario.exit_after = attotime::never;
    int frames = 0;
    attotime paused_at;
    scenario.on_machine_start = [&](running_machine &machine)
    {
        // The frame timer of a machine without screens runs frames before the pause too.
        machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(
                                                       [&]
                                                       {
                                                           // Frames before the pause must not count; the first
                                                           // one that gets past this line is the first paused
                                                           // frame.
                                                           if (!machine.paused())
                                                               return;
                                                           // The increment happens in the condition, so the
                                                           // second branch sees the new value. The first paused
                                                           // frame takes frames from 0 to 1 and notes the time;
                                                           // the fifth takes it from 4 to 5 and asks for the
                                                           // exit. The count of exactly 5 after the run shows
                                                           // that no frame followed.
                                                           if (frames++ == 0)
                                                               paused_at = machine.time();
                                                           else if (frames == 5)
                                                               machine.schedule_exit();
                                                           // On the first paused frame this compares the time
                                                           // with itself; the four later ones are the real
                                                           // check.
                                                           EXPECT_EQ(machine.time(), paused_at);
                                                       }));
        emu_timer *const timer =
            machine.scheduler().timer_alloc(timer_expired_delegate([&machine](s32) { machine.pause(); }, "pauser"));
        timer->adjust(attotime::from_msec(30));
    };
    EXPECT_EQ(run(scenario), 0);
    EXPECT_EQ(frames, 5);
    // The pause takes hold at the very time of the timer that asked for it, not at the next frame.
    EXPECT_EQ(paused_at, attotime::from_msec(30));
}

TEST_F(MachineRun, RegistrationAfterStartIsRefusedByTheRunningPhase)
{
    run_scenario scenario;
    std::string error;
    scenario.on_machine_start = [&error](running_machine &machine)
    {
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&machine, &error](s32)
            {
                // Caught inside the callback so that the run goes on and ends with 0. If the error
                // left the callback, it would end the run instead, and the text could not be
                // compared here.
                try
                {
                    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate([] {}));
                }
                catch (emu_fatalerror const &e)
                {
                    error = e.what();
                }
            },
            "late"));
        timer->adjust(attotime::from_msec(1));
    };
    EXPECT_EQ(run(scenario), 0);
    EXPECT_EQ(error, "Can only call running_machine::add_notifier at init time!");
}

TEST_F(MachineRun, OutputsCreatedAfterStartAreNotSaved)
{
    run_scenario scenario;
    std::vector<std::string> names;
    scenario.on_machine_start = [&names](running_machine &machine)
    {
        // Set during the system's start, while the registry is still open; "late" follows from a
        // timer at 1 ms, when it has closed.
        machine.output().set_value("early", 1);
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&machine, &names](s32)
            {
                machine.output().set_value("late", 2);
                for (auto const &entry : machine.save().entries())
                    names.push_back(entry->name());
            },
            "collect"));
        timer->adjust(attotime::from_msec(1));
    };
    EXPECT_EQ(run(scenario), 0);
    // The machine's own seed and the outputs that existed when the registry closed.
    EXPECT_NE(std::find(names.begin(), names.end(), "global/0/m_rand_seed"), names.end());
    // The names are searched for parts of text: an entry with "output" in its name stands for the
    // saved outputs, and none may contain "late".
    bool saved_early = false, saved_late = false;
    for (std::string const &n : names)
    {
        saved_early |= n.find("output") != std::string::npos;
        saved_late |= n.find("late") != std::string::npos;
    }
    EXPECT_TRUE(saved_early);
    EXPECT_FALSE(saved_late);
}

TEST_F(MachineRun, AutosaveOnExitOnlyOnceTimeHasMoved)
{
    m_options.set_value("autosave", "1", 100);
    m_options.set_value("state_directory", tmp("sta"), 100);
    // Starts as true so that the check for false also fails if the start callback never runs.
    bool pending = true;
    run_scenario at_zero;
    at_zero.exit_after = attotime::never;
    at_zero.on_machine_start = [&pending](running_machine &machine)
    {
        // The exit is asked for at emulated time 0. The pending state is read right after it,
        // since this call is where an autosave would be requested.
        machine.schedule_exit();
        pending = machine.saveload_pending();
    };
    EXPECT_EQ(run(at_zero, driver_testsave), 0);
    EXPECT_FALSE(pending);
    EXPECT_FALSE(std::filesystem::exists(tmp("sta/testsave/auto.sta")));

    // Later, the exit waits for the save; a system without save support gets none.
    EXPECT_EQ(run(run_scenario(), driver_testsave), 0);
    // The first run left no such file, so this one comes from the second run, which exits after
    // time has moved.
    EXPECT_TRUE(std::filesystem::exists(tmp("sta/testsave/auto.sta")));
    EXPECT_EQ(run(run_scenario(), driver_testsys), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp("sta/testsys/auto.sta")));
}

TEST_F(MachineRun, PausedExitWaitsForASaveThatGivesUpAfterASecond)
{
    m_options.set_value("state_directory", tmp("sta"), 100);
    attotime ended;
    run_scenario scenario;
    scenario.exit_after = attotime::never;
    scenario.on_machine_start = [&ended](running_machine &machine)
    {
        // The exit notifier is the last chance to read the emulated time, as the machine no longer
        // exists when run() returns.
        machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate([&] { ended = machine.time(); }));
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&machine](s32)
            {
                machine.pause();
                // An anonymous timer that outlasts the give-up keeps the save from happening.
                machine.scheduler().timer_set(attotime::from_seconds(5), timer_expired_delegate([](s32) {}, "anon"));
                // The order matters: the save is already pending when the exit is asked for, so
                // the exit has to wait until the save is done or given up.
                machine.immediate_save("blocked");
                machine.schedule_exit();
            },
            "pauser"));
        timer->adjust(attotime::from_msec(10));
        // Slices of 10 ms at most: without a device, time would leap to the anonymous timer.
        emu_timer *const ticker = machine.scheduler().timer_alloc(timer_expired_delegate([](s32) {}, "ticker"));
        // The third argument is the period, which makes this timer repeat every 10 ms; the other
        // timers here fire once.
        ticker->adjust(attotime::from_msec(10), 0, attotime::from_msec(10));
    };
    EXPECT_EQ(run(scenario), 0);
    // Both assertions stop the test before the pointer is followed and before back() is called on
    // a list that may be empty.
    ASSERT_NE(m_manager.ui(), nullptr);
    ASSERT_FALSE(m_manager.ui()->m_popups.empty());
    EXPECT_EQ(m_manager.ui()->m_popups.back().second,
              "Unable to save due to pending anonymous timers. See error.log for details.");
    // Given up a second after it was asked for, a slice later at most.
    EXPECT_GT(ended, attotime::from_msec(1010));
    // Well below the 5010 ms at which the anonymous timer fires, so it was the give-up that
    // released the exit, not the end of the timer.
    EXPECT_LT(ended, attotime::from_msec(1100));
    EXPECT_FALSE(std::filesystem::exists(tmp("sta/testsys/blocked.sta")));
}

TEST_F(MachineRun, SoftResetRunsTheResetNotifiersAgain)
{
    run_scenario scenario;
    scenario.configure = add_loggers({"logger"});
    scenario.on_machine_start = [](running_machine &machine)
    {
        emu_timer *const timer = machine.scheduler().timer_alloc(
            timer_expired_delegate([&machine](s32) { machine.schedule_soft_reset(); }, "resetter"));
        // No period is given, so the timer fires once and asks for a single reset instead of one
        // every 10 ms.
        timer->adjust(attotime::from_msec(10));
    };
    m_options.set_value("log", "1", 100);
    EXPECT_EQ(run(scenario), 0);
    // One reset belongs to the start of the machine, the other to the timer at 10 ms. The log file
    // shows the same two.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "reset :logger"), 2);
    std::string const log = read_file(tmp("error.log"));
    EXPECT_EQ(log, "\xEF\xBB\xBFSoft reset\r\nSoft reset\r\n");
}

TEST_F(MachineRun, DebugLogIsOpenedForTheDebuggerToTakeOver)
{
    m_options.set_value("debug", "1", 100);
    m_options.set_value("debuglog", "1", 100);
    // Starts as true, the opposite of the expected value, so a callback that never runs cannot
    // pass.
    bool left = true;
    u32 flags = 0;
    run_scenario scenario;
    scenario.on_machine_start = [&](running_machine &machine)
    {
        flags = machine.debug_flags;
        // Takes the file out of the machine if it is still there; an empty result means that it
        // has been handed over before.
        left = bool(machine.steal_debuglogfile());
    };
    EXPECT_EQ(run(scenario), 0);
    EXPECT_EQ(flags, 0x1003u);
    // The debugger's console took it over as it started, and wrote its banner there.
    EXPECT_FALSE(left);
    EXPECT_NE(read_file(tmp("debug.log")).find("Currently targeting "), std::string::npos);
    // Without "debug", "debuglog" opens nothing.
    std::filesystem::remove(tmp("debug.log"));
    // "debuglog" stays at 1, so this run shows that it has no effect on its own. The file of the
    // first run was removed so that it cannot be mistaken for a new one.
    m_options.set_value("debug", "0", 100);
    EXPECT_EQ(run(run_scenario()), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp("debug.log")));
}

TEST_F(MachineRun, OnlyBatteryBackedClocksAreSetAndTheCurrentTimeCountsEmulatedSeconds)
{
    run_scenario scenario;
    // Long enough for the clock reader at 2.5 s to fire before the run ends.
    scenario.exit_after = attotime::from_msec(3000);
    scenario.configure = [](machine_config &config, device_t &)
    {
        config.device_add("kept", RUN_LOG_DEVICE, 0);
        config.device_add("flat", RUN_LOG_DEVICE, 0);
        // "kept" and "flat" differ in this flag alone, so the missing "rtc set" entry for "flat"
        // comes from it.
        dynamic_cast<run_log_device &>(*config.device("flat")).m_battery = false;
    };
    s64 base = 0, start = -1, later = -1;
    scenario.on_machine_start = [&](running_machine &machine)
    {
        system_time at_start;
        machine.current_datetime(at_start);
        start = at_start.time;
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&](s32)
            {
                system_time now, origin;
                machine.current_datetime(now);
                machine.base_datetime(origin);
                later = now.time;
                base = origin.time;
            },
            "clock reader"));
        // 2 s and half a second, so 2.5 s. The half is dropped from the reading and the time comes
        // out as base + 2, not rounded up to base + 3.
        timer->adjust(attotime(2, ATTOSECONDS_PER_SECOND / 2));
    };
    // The host clock is read on both sides of the run. The base may equal either value, because
    // whole seconds are compared and a run can begin and end within one.
    s64 const before = std::time(nullptr);
    EXPECT_EQ(run(scenario), 0);
    s64 const after = std::time(nullptr);
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "rtc set :kept"), m_log.end());
    EXPECT_EQ(std::find(m_log.begin(), m_log.end(), "rtc set :flat"), m_log.end());
    // Emulated time 0 lies at the host time of the start; whole emulated seconds count on.
    EXPECT_GE(base, before);
    EXPECT_LE(base, after);
    EXPECT_EQ(start, base);
    EXPECT_EQ(later, base + 2);
}

TEST_F(MachineRun, TheBaseTimeOverrideReplacesTheHostClock)
{
    run_scenario scenario;
    s64 base = 0;
    scenario.on_machine_start = [&base](running_machine &machine)
    {
        system_time origin;
        machine.base_datetime(origin);
        base = origin.time;
    };
    // The override is static and not tied to one machine, so it has to be set before the run and
    // cleared after it; otherwise later tests in this process would get the same fixed time.
    running_machine::set_base_time_override(951868795); // 2000-02-29 23:59:55 UTC
    EXPECT_EQ(run(scenario), 0);
    running_machine::set_base_time_override(std::nullopt);
    EXPECT_EQ(base, 951868795);
}

// A file the device cannot read gives it its defaults, and the next save keeps the file as
// "<name>.bak" before it writes a new one; a kept copy is never overwritten.
TEST_F(MachineRun, AnUnreadableNvramFileIsKeptAsBak)
{
    std::string const file = tmp("nvram/testsys/logger");
    std::string const bak = file + ".bak";
    run_scenario scenario;
    scenario.configure = add_loggers({"logger"});
    // Three bytes are too few for the device, whose own file has eight, so the read fails. The
    // folder is created here because on the first call no run has made it yet.
    auto put_short_file = [&]
    {
        std::filesystem::create_directories(tmp("nvram/testsys"));
        write_file(file, "abc");
    };

    put_short_file();
    {
        output_capture out;
        EXPECT_EQ(run(scenario), 0);
        EXPECT_EQ("Error reading NVRAM file testsys/logger\n", out.errors());
        EXPECT_EQ("Keeping unusable NVRAM file " + file + " as " + bak + "\n", out.warnings());
    }
    // The read is tried first and the defaults come directly after it, which shows that the failed
    // read falls back at once.
    auto const read_at = std::find(m_log.begin(), m_log.end(), "nvram read :logger (registration closed)");
    ASSERT_NE(read_at, m_log.end());
    EXPECT_EQ(*std::next(read_at), "nvram default :logger (registration closed)");
    EXPECT_EQ("abc", read_file(bak));
    EXPECT_EQ(8u, read_file(file).size()) << "a new file in its place";

    // The next run reads the new file and keeps no other.
    std::filesystem::remove(bak);
    {
        output_capture out;
        EXPECT_EQ(run(scenario), 0);
        EXPECT_EQ("", out.errors());
        EXPECT_EQ("", out.warnings());
    }
    EXPECT_FALSE(std::filesystem::exists(bak));

    // Without "nvram_save" nothing moves.
    put_short_file();
    m_options.set_value("nvram_save", "0", 100);
    EXPECT_EQ(run(scenario), 0);
    EXPECT_EQ("abc", read_file(file));
    EXPECT_FALSE(std::filesystem::exists(bak));
    // Set back because the runs below use the same options and need the save to happen.
    m_options.set_value("nvram_save", "1", 100);

    // Each further damaged file takes the next free name; with all ten taken the oldest nine stay
    // and the newest is replaced, as the message says.
    std::vector<std::string> names{bak};
    for (int n = 1; n <= 9; ++n)
        names.push_back(file + "." + std::to_string(n) + ".bak");
    // Eleven damaged files for ten names. Run 0 goes to index 0 and run 9 to index 9; run 10 finds
    // no free name, min(10, 9) gives index 9 again, and the message gets its extra words.
    for (int damaged = 0; damaged <= 10; ++damaged)
    {
        SCOPED_TRACE(damaged);
        // The number in the content tells later which run a kept copy came from. Even "bad10" has
        // just five bytes and is still too short to be read.
        write_file(file, "bad" + std::to_string(damaged));
        output_capture out;
        EXPECT_EQ(run(scenario), 0);
        EXPECT_EQ("Keeping unusable NVRAM file " + file + " as " + names[std::min(damaged, 9)] +
                      (damaged == 10 ? " (replacing the newest kept copy)" : "") + "\n",
                  out.warnings());
    }
    for (int n = 0; n <= 8; ++n)
        EXPECT_EQ("bad" + std::to_string(n), read_file(names[n]));
    // This copy held "bad9" until the last run replaced it, while "bad0" to "bad8" stayed where
    // they were.
    EXPECT_EQ("bad10", read_file(names[9]));
}

TEST_F(MachineRun, AFailedRenameWritesNothingAndAnUnopenableFileIsKept)
{
    std::string const file = tmp("nvram/testsys/logger");
    run_scenario scenario;
    scenario.configure = add_loggers({"logger"});
    std::filesystem::create_directories(tmp("nvram/testsys"));

    // Every kept name taken, the last by a folder that rename(2) cannot replace.
    write_file(file, "abc");
    write_file(file + ".bak", "kept");
    for (int n = 1; n <= 8; ++n)
        write_file(file + "." + std::to_string(n) + ".bak", "kept");
    // The folder has something in it and sits on the tenth name, the one that would be replaced
    // when all are taken, so moving the bad file there must fail.
    std::filesystem::create_directories(file + ".9.bak/inside");
    {
        output_capture out;
        EXPECT_EQ(run(scenario), 0);
        EXPECT_EQ("Error reading NVRAM file testsys/logger\nError writing NVRAM file testsys/logger\n", out.errors());
        EXPECT_EQ("", out.warnings());
    }
    // With no place to keep the old file it is left untouched, and the device is not even asked to
    // write: losing the new data is preferred to overwriting the old file.
    EXPECT_EQ("abc", read_file(file));
    EXPECT_EQ(std::find(m_log.begin(), m_log.end(), "nvram write :logger"), m_log.end());
    std::filesystem::remove(file + ".bak");
    for (int n = 1; n <= 8; ++n)
        std::filesystem::remove(file + "." + std::to_string(n) + ".bak");
    // This one is a folder with contents, which a plain remove() refuses to delete.
    std::filesystem::remove_all(file + ".9.bak");

    // A folder where the file should be does not open; it is set aside all the same.
    std::filesystem::remove(file);
    // The entry inside the folder shows later that the folder was moved as a whole and not emptied
    // or made anew.
    std::filesystem::create_directories(file + "/kept");
    {
        output_capture out;
        EXPECT_EQ(run(scenario), 0);
        EXPECT_EQ("Keeping unusable NVRAM file " + file + " as " + file + ".bak\n", out.warnings());
    }
    EXPECT_TRUE(std::filesystem::exists(file + ".bak/kept"));
    // An ordinary file now stands under the name, with the eight bytes the device saved after
    // starting from its defaults.
    EXPECT_EQ(std::string(8, '\xa5'), read_file(file));
}

// Under the tsan preset: a client thread keeps asking for the machine API while the machine
// runs and ends; it only ever sees the whole body, and nothing once the machine has ended.
TEST(HttpThread, MachineApiServedFromAnotherThreadWhileTheMachineEnds)
{
    scoped_working_folder const cwd; // the run writes its cfg files
    emu_options options;
    options.set_value("http", "1", 151);
    // Port 0 lets the system pick a free port, so parallel test runs do not collide; http.port()
    // gives the client the real one.
    options.set_value("http_port", 0, 151);
    options.set_value("nvram_save", "0", 151);
    test_osd_interface osd;
    recording_machine_manager manager(options, osd);
    manager.start_http_server();
    // The server belongs to the manager, not to the machine, so it can still be asked after the
    // machine has been destroyed.
    http_manager &http = *manager.http();

    std::atomic<bool> stop{false}, wrong{false};
    std::atomic<int> served{0};
    std::thread client(
        [&]
        {
            // Runs before, during and after the machine's life. A 200 reply must carry the
            // complete body; any other reply must be the plain "Error" that comes while the route
            // is not there.
            while (!stop)
            {
                auto const reply = zelk::test::http_get(http.port(), "/api/machine");
                if (reply.status_line == "HTTP/1.0 200 OK")
                {
                    if (reply.body != "{\"name\":\"testsys\",\"devices\":[\":\"]}")
                        wrong = true;
                    ++served;
                }
                else if (reply.body != "Error")
                    wrong = true;
            }
        });
    run_scenario scenario;
    scenario.on_machine_start = [&served](running_machine &machine)
    {
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&served](s32)
            {
                // Holds the machine at this point of emulated time until the client has had one
                // good reply. Without the wait, the short run could be over before the first
                // request arrives, and nothing would be tested.
                while (served == 0)
                    std::this_thread::yield();
            },
            "wait for the client"));
        timer->adjust(attotime::from_msec(10));
    };
    // Neither of the results a run gives in these tests, so it cannot be taken for success.
    int result = -1;
    {
        // The block ends the machine's life before the checks below, while the client is still
        // sending requests; the manager and its server live on.
        run_scenario_scope scope(scenario);
        machine_config config(driver_testsys, options);
        running_machine machine(config, manager);
        manager.set_machine(&machine);
        result = machine.run(true);
        manager.set_machine(nullptr);
    }
    bool const gone = !http.has_handler("/api/machine");
    // The file handler answers once the route has gone (the test's root holds no such file).
    bool const served_after =
        zelk::test::http_get(http.port(), "/api/machine").status_line != "HTTP/1.0 400 Bad Request";
    // The client is stopped after the last request of this thread, so its requests overlap the
    // whole teardown. It is joined before the results are compared, as it still writes to the
    // counters until then.
    stop = true;
    client.join();
    EXPECT_EQ(result, 0);
    EXPECT_GT(served.load(), 0);
    EXPECT_FALSE(wrong.load());
    EXPECT_TRUE(gone);
    EXPECT_FALSE(served_after);
}

} // namespace
