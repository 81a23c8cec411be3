// What this host adds at a machine's start and end: benchmark and profiling settings, thread
// priority, processor count, log output, timer slack and the current machine.
#include "osd/sdl/winmain.h"

#include "recordingmodules.h"

#include "emu/machine.h"
#include "lib/osdcore/osdsync.h"
#include "osd/sdl/winopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zelk::test;

namespace
{

TEST(WindowsHost, PriorityToNice)
{
    struct
    {
        int priority;
        int nice;
    } const cases[] = {{1, -5},
                       {0, 0},
                       {-1, 5},
                       {-2, 10},
                       {-3, 11},
                       {-8, 14},
                       {-14, 18},
                       {-15, 19},
                       // clamped first
                       {2, -5},
                       {99, -5},
                       {-16, 19},
                       {-1000, 19}};
    for (auto const &c : cases)
        EXPECT_EQ(win_priority_to_nice(c.priority), c.nice) << c.priority;
    // a higher priority is never a higher nice value
    for (int p = -15; p < 1; ++p)
        EXPECT_LE(win_priority_to_nice(p + 1), win_priority_to_nice(p)) << p;
}

// The options go in as the command line sets them; init runs on a thread of its own, whose
// priority and timer slack the test may change at will.
class WindowsHostInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module_log().clear();
        m_host.register_options();
    }

    void set(std::vector<std::string> words)
    {
        words.insert(words.begin(), "zelk");
        m_options.parse_command_line(words, 151);
    }

    // Runs init, then `during` on the same thread, then the machine's exit, then `after`.
    void run(std::function<void()> const &during = {}, std::function<void()> const &after = {}, u32 debug_flags = 0)
    {
        std::thread worker(
            [&]
            {
                running_machine machine(m_options, m_host);
                machine.debug_flags = debug_flags;
                m_host.init(machine);
                m_current_during_run = g_current_machine.load() == &machine;
                if (during)
                    during();
                machine.call_notifiers(MACHINE_NOTIFY_EXIT);
                if (after)
                    after();
            });
        worker.join();
    }

    windows_options m_options;
    module_recording_host m_host{m_options, {}};
    bool m_current_during_run = false;
};

int own_nice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, id_t(::gettid()));
}

// Each thread's slack shows under its own id, which procfs serves like a process id.
std::string own_timer_slack()
{
    return read_file("/proc/" + std::to_string(::gettid()) + "/timerslack_ns");
}

TEST_F(WindowsHostInit, BenchmarkOutranksTheCommandLine)
{
    set({"-sleep", "-throttle", "-sound", "sdl", "-video", "opengl", "-str", "5", "-bench", "90"});
    output_capture capture;
    run();
    EXPECT_STREQ(m_options.value("sleep"), "0");
    EXPECT_STREQ(m_options.value("throttle"), "0");
    EXPECT_STREQ(m_options.value("sound"), "none");
    EXPECT_STREQ(m_options.value("video"), "none");
    EXPECT_EQ(m_options.int_value("seconds_to_run"), 90);
    EXPECT_EQ(m_options.get_entry("seconds_to_run")->priority(), 255);
    EXPECT_EQ(capture.warnings(), "");
}

// Each frame gives the host debugger its turn, only while it is enabled.
TEST(WindowsHostUpdate, TheHostDebuggerUpdatesOnlyWhenEnabled)
{
    for (u32 const flags : {u32(0), u32(DEBUG_FLAG_OSD_ENABLED)})
    {
        SCOPED_TRACE(flags);
        module_log().clear();
        windows_options options;
        module_recording_host host(options, {{"debugger", "dbg"}});
        host.register_options();
        std::thread worker(
            [&]
            {
                running_machine machine(options, host);
                machine.debug_flags = flags;
                host.init(machine);
                host.update(false);
                host.update(true);
                machine.call_notifiers(MACHINE_NOTIFY_EXIT);
            });
        worker.join();
        int const updates = int(std::count(module_log().begin(), module_log().end(), "debugger_update debugger dbg"));
        EXPECT_EQ(updates, flags ? 2 : 0);
    }
}

TEST_F(WindowsHostInit, NegativeBenchIsIgnored)
{
    set({"-bench", "-4", "-sound", "sdl"});
    output_capture capture;
    run();
    EXPECT_STREQ(m_options.value("sound"), "sdl");
    EXPECT_STREQ(m_options.value("throttle"), "1");
}

TEST_F(WindowsHostInit, ProfilingTurnsOffThrottleAndWorkers)
{
    set({"-profile", "3", "-numprocessors", "8"});
    output_capture capture;
    run([] { EXPECT_EQ(osd_num_processors.load(), 1); });
    EXPECT_STREQ(m_options.value("throttle"), "0");
    EXPECT_STREQ(m_options.value("numprocessors"), "1");
    EXPECT_EQ(capture.warnings(), "");
}

// Standard output of a piece of work, through a file.
std::string captured_stdout(std::function<void()> const &work)
{
    temp_folder folder;
    std::string const path = folder / "stdout";
    std::fflush(stdout);
    int const saved = ::dup(1);
    int const file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::close(file);
    work();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return read_file(path);
}

// Something for the profiler to find on the stack.
void spin_for_samples()
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    volatile unsigned sink = 1;
    while (std::chrono::steady_clock::now() < until)
        sink = sink * 1664525u + 1013904223u;
}

// The report prints each group's frames, innermost first: as many as the depth plus one.
TEST_F(WindowsHostInit, ProfileValueIsOneMoreThanTheFramesASampleKeeps)
{
    for (int const profile : {1, 3})
    {
        windows_options options;
        module_recording_host host(options, {});
        host.register_options();
        options.parse_command_line({"zelk", "-profile", std::to_string(profile)}, 151);
        output_capture capture;
        std::string const report = captured_stdout(
            [&]
            {
                std::thread(
                    [&]
                    {
                        running_machine machine(options, host);
                        host.init(machine);
                        spin_for_samples();
                        machine.call_notifiers(MACHINE_NOTIFY_EXIT);
                    })
                    .join();
            });
        EXPECT_EQ(capture.warnings(), "");
        std::istringstream lines(report);
        std::string line;
        std::size_t groups = 0, longest = 0, current = 0;
        while (std::getline(lines, line))
        {
            if (line.empty())
            {
                longest = std::max(longest, current);
                current = 0;
            }
            else if (line.find("% - ") != std::string::npos)
            {
                ++groups;
                current = 1;
            }
            else if (line.rfind(std::string(17, ' '), 0) == 0)
            {
                ++current;
            }
        }
        EXPECT_GT(groups, 0u) << report;
        EXPECT_EQ(longest, std::size_t(profile)) << report;
    }
}

TEST_F(WindowsHostInit, ProfilerDepthsAbove253AreRefused)
{
    for (char const *profile : {"255", "256", "257"})
    {
        windows_options options;
        module_recording_host host(options, {});
        host.register_options();
        options.parse_command_line({"zelk", "-profile", profile}, 151);
        output_capture capture;
        std::thread(
            [&]
            {
                running_machine machine(options, host);
                host.init(machine);
                machine.call_notifiers(MACHINE_NOTIFY_EXIT);
            })
            .join();
        int const depth = std::stoi(profile) - 1;
        EXPECT_EQ(capture.warnings(),
                  "Warning: profiler stack depth " + std::to_string(depth) + " is above 253. Profiler disabled ...\n");
        // the other profiling changes still apply
        EXPECT_STREQ(options.value("throttle"), "0");
    }
}

TEST_F(WindowsHostInit, ProcessorCount)
{
    struct
    {
        char const *value;
        int count;
        bool warns;
    } const cases[] = {
        {"auto", 0, false}, {"4", 4, false}, {"8abc", 8, false}, {" 6", 6, false},         {"0", 0, true},
        {"-3", 0, true},    {"", 0, true},   {"x", 0, true},     {"99999999999", 0, true}, {"-99999999999", 0, true},
    };
    for (auto const &c : cases)
    {
        windows_options options;
        module_recording_host host(options, {});
        host.register_options();
        options.set_value("numprocessors", c.value, 151);
        osd_num_processors = 77;
        output_capture capture;
        int seen = -1;
        std::thread(
            [&]
            {
                running_machine machine(options, host);
                host.init(machine);
                seen = osd_num_processors.load();
                machine.call_notifiers(MACHINE_NOTIFY_EXIT);
            })
            .join();
        EXPECT_EQ(seen, c.count) << '"' << c.value << '"';
        EXPECT_EQ(capture.warnings(),
                  c.warns ? "Warning: numprocessors < 1 doesn't make much sense. Assuming auto ...\n" : "")
            << '"' << c.value << '"';
    }
    osd_num_processors = 0;
}

bool may_raise_priority()
{
    bool allowed = false;
    std::thread([&] { allowed = ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1) == 0; }).join();
    return allowed;
}

TEST_F(WindowsHostInit, MainThreadPriority)
{
    int nice = 100;
    set({"-priority", "-15"});
    run([&] { nice = own_nice(); });
    EXPECT_EQ(nice, 19);

    windows_options options;
    module_recording_host host(options, {});
    host.register_options();
    options.parse_command_line({"zelk", "-priority", "1"}, 151);
    std::thread(
        [&]
        {
            running_machine machine(options, host);
            host.init(machine);
            nice = own_nice();
            machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        })
        .join();
    if (may_raise_priority())
        EXPECT_EQ(nice, -5);
    else
        EXPECT_EQ(nice, 0) << "raising the priority failed and was ignored";
}

TEST_F(WindowsHostInit, HostDebuggerLeavesThePriorityAlone)
{
    set({"-priority", "-15"});
    int before = 100, after = 100;
    std::thread(
        [&]
        {
            ::setpriority(PRIO_PROCESS, id_t(::gettid()), 3);
            before = own_nice();
            running_machine machine(m_options, m_host);
            machine.debug_flags = DEBUG_FLAG_OSD_ENABLED;
            m_host.init(machine);
            after = own_nice();
            machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        })
        .join();
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
}

TEST_F(WindowsHostInit, TimerSlackIsFinestWhileTheMachineRuns)
{
    std::string before, during, after;
    std::thread(
        [&]
        {
            before = own_timer_slack();
            running_machine machine(m_options, m_host);
            m_host.init(machine);
            during = own_timer_slack();
            machine.call_notifiers(MACHINE_NOTIFY_EXIT);
            after = own_timer_slack();
        })
        .join();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(during, "1\n");
    EXPECT_EQ(after, before);
}

TEST_F(WindowsHostInit, MachineIsCurrentFromInitToExit)
{
    bool after_exit = true;
    run({}, [&] { after_exit = g_current_machine.load() != nullptr; });
    EXPECT_TRUE(m_current_during_run);
    EXPECT_FALSE(after_exit);
}

// Log lines go to standard error when no debugger watches.
TEST_F(WindowsHostInit, OslogLinesReachStandardError)
{
    temp_folder folder;
    std::string const path = folder / "stderr";
    set({"-oslog"});
    std::fflush(stderr);
    int const saved = ::dup(2);
    int const file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    std::thread(
        [&]
        {
            running_machine machine(m_options, m_host);
            m_host.init(machine);
            EXPECT_TRUE(machine.allow_logging());
            machine.strlog("first log line\n");
            machine.strlog("second\n");
            machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        })
        .join();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(read_file(path), "first log line\nsecond\n");
}

TEST_F(WindowsHostInit, WithoutOslogNothingListens)
{
    bool logging = true;
    std::thread(
        [&]
        {
            running_machine machine(m_options, m_host);
            m_host.init(machine);
            logging = machine.allow_logging();
            machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        })
        .join();
    EXPECT_FALSE(logging);
}

} // namespace
