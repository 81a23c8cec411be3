// The program's entry as a real process: console signals, redirected streams, and the rules
// behind them as pure functions.
#include "osd/sdl/winentry.h"

#include "probeprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelk::test;

namespace
{

TEST(ConsoleControl, ActionForEveryEvent)
{
    struct
    {
        unsigned type;
        char const *text;
        bool always_exits; // even with a machine running
    } const cases[] = {
        {0, "Caught Ctrl+C", true},
        {1, "Caught Ctrl+break", true},
        {2, "Caught console close", false},
        {3, "Caught unexpected console event", false},
        {4, "Caught unexpected console event", false},
        {5, "Caught logoff", false},
        {6, "Caught shutdown", false},
        {7, "Caught unexpected console event", false},
        {1000, "Caught unexpected console event", false},
    };
    for (auto const &c : cases)
    {
        console_control_action const alone = console_control_decide(c.type, false);
        EXPECT_STREQ(alone.text, c.text) << c.type;
        EXPECT_STREQ(alone.tail, ", exiting\n") << c.type;
        EXPECT_TRUE(alone.terminate) << c.type;

        console_control_action const running = console_control_decide(c.type, true);
        EXPECT_STREQ(running.text, c.text) << c.type;
        EXPECT_STREQ(running.tail, c.always_exits ? ", exiting\n" : ", exit requested\n") << c.type;
        EXPECT_EQ(running.terminate, c.always_exits) << c.type;
    }
}

TEST(ConsoleControl, SignalsStandForConsoleEvents)
{
    EXPECT_EQ(console_event_for_signal(SIGINT), CTRL_C_EVENT);
    EXPECT_EQ(console_event_for_signal(SIGQUIT), CTRL_BREAK_EVENT);
    EXPECT_EQ(console_event_for_signal(SIGHUP), CTRL_CLOSE_EVENT);
    EXPECT_EQ(console_event_for_signal(SIGTERM), CTRL_SHUTDOWN_EVENT);
    EXPECT_FALSE(console_event_for_signal(SIGUSR1));
    EXPECT_FALSE(console_event_for_signal(SIGPIPE));
}

TEST(GuiMode, Rule)
{
    struct
    {
        bool gui_application;
        std::size_t arguments;
        bool terminal;
        bool display;
        bool ci;
        bool expected;
    } const cases[] = {
        // launched from a desktop: no arguments, no terminal, a display
        {false, 1, false, true, false, true},
        {false, 0, false, true, false, true},
        // any argument, any terminal or no display keeps errors on the console
        {false, 2, false, true, false, false},
        {false, 1, true, true, false, false},
        {false, 1, false, false, false, false},
        // a GUI application always shows boxes, except in CI
        {true, 5, true, false, false, true},
        {true, 1, false, true, true, false},
        {false, 1, false, true, true, false},
    };
    for (auto const &c : cases)
    {
        gui_mode_facts facts;
        facts.gui_application = c.gui_application;
        facts.argument_count = c.arguments;
        facts.stream_is_terminal = c.terminal;
        facts.display_available = c.display;
        facts.under_ci = c.ci;
        EXPECT_EQ(win_gui_mode(facts), c.expected)
            << c.gui_application << c.arguments << c.terminal << c.display << c.ci;
    }
}

TEST(GuiMode, FactsOfThisProcess)
{
    std::vector<std::string> const args{"zelk", "-window"};
    gui_mode_facts const facts = win_gui_mode_facts(args);
    EXPECT_FALSE(facts.gui_application);
    EXPECT_EQ(facts.argument_count, 2u);
    EXPECT_EQ(facts.under_ci, running_under_ci());
    EXPECT_EQ(facts.stream_is_terminal, isatty(0) || isatty(1) || isatty(2));
}

int exit_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

class ProgramEntryProcess : public TempDirTest
{
protected:
    probe_process::options probe(char const *mode)
    {
        probe_process::options opts;
        opts.argv = {ZELK_HOST_PROBE};
        opts.env = {{"ZELK_PROBE_MODE", mode}};
        opts.stdout_path = tmp("out.txt");
        opts.stderr_path = tmp("err.txt");
        return opts;
    }
    std::string out() { return read_file(tmp("out.txt")); }
    std::string err() { return read_file(tmp("err.txt")); }
};

// stderr is a file throughout: only a flush before the exit gets the text there.
TEST_F(ProgramEntryProcess, ConsoleSignalsWithoutMachineExitWithThree)
{
    struct
    {
        int signo;
        char const *text;
    } const cases[] = {
        {SIGINT, "Caught Ctrl+C, exiting\n"},
        {SIGQUIT, "Caught Ctrl+break, exiting\n"},
        {SIGHUP, "Caught console close, exiting\n"},
        {SIGTERM, "Caught shutdown, exiting\n"},
    };
    for (auto const &c : cases)
    {
        probe_process child(probe("wait"));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_ready()) << c.text;
        ASSERT_EQ(::kill(child.pid(), c.signo), 0);
        EXPECT_EQ(exit_code(child.wait()), 3) << c.text;
        EXPECT_EQ(err(), c.text);
    }
}

// Read back from the kernel: a broken pipe is ignored by the process, and the console signals
// are blocked in every thread but the console thread, whose wait opens them for itself.
TEST_F(ProgramEntryProcess, PreparedSignalDispositions)
{
    probe_process child(probe("wait"));
    ASSERT_TRUE(child.wait_ready());
    auto mask_of = [](std::string const &status, char const *field)
    {
        std::size_t const at = status.find(std::string("\n") + field + ":");
        return at == std::string::npos ? 0ull : std::stoull(status.substr(at + std::strlen(field) + 2), nullptr, 16);
    };
    auto bit = [](int signo) { return 1ull << (signo - 1); };
    std::string const process = read_file("/proc/" + std::to_string(child.pid()) + "/status");
    EXPECT_TRUE(mask_of(process, "SigIgn") & bit(SIGPIPE));
    unsigned long long const console = bit(SIGINT) | bit(SIGQUIT) | bit(SIGHUP) | bit(SIGTERM);
    int others = 0, waiting = 0;
    for (auto const &task : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/task"))
    {
        std::string const status = read_file((task.path() / "status").string());
        if (status.rfind("Name:\tconsole\n", 0) == 0)
        {
            ++waiting;
            continue;
        }
        EXPECT_EQ(mask_of(status, "SigBlk") & console, console) << task.path();
        ++others;
    }
    EXPECT_EQ(waiting, 1);
    EXPECT_GE(others, 1);
    ::kill(child.pid(), SIGKILL);
}

TEST_F(ProgramEntryProcess, ConsoleCloseWithMachineExitsInOrder)
{
    probe_process child(probe("machine"));
    ASSERT_TRUE(child.wait_ready());
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    EXPECT_EQ(exit_code(child.wait()), 0);
    EXPECT_EQ(err(), "Caught console close, exit requested\n");
    EXPECT_EQ(out(), "exit notifiers done, machine current: no\n");
}

TEST_F(ProgramEntryProcess, CtrlCAfterAnExitRequestStillEndsTheProcess)
{
    auto opts = probe("machine");
    opts.env.push_back({"ZELK_PROBE_STUCK", "1"});
    probe_process child(opts);
    ASSERT_TRUE(child.wait_ready());
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    // The request is out once its line is; the machine never takes it.
    for (int i = 0; i < 3000 && err().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(err(), "Caught console close, exit requested\n");
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    EXPECT_EQ(exit_code(child.wait()), 3);
    EXPECT_EQ(err(), "Caught console close, exit requested\nCaught Ctrl+C, exiting\n");
}

TEST_F(ProgramEntryProcess, ConsoleCloseAfterTheHostExitedEndsTheProcess)
{
    auto opts = probe("machine");
    opts.env.push_back({"ZELK_PROBE_LINGER", "1"});
    probe_process child(opts);
    ASSERT_TRUE(child.wait_ready());
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    // Ready again once the exit notifiers ran: no machine is current any more.
    ASSERT_TRUE(child.wait_ready());
    ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
    EXPECT_EQ(exit_code(child.wait()), 3);
    EXPECT_EQ(err(), "Caught console close, exit requested\nCaught console close, exiting\n");
}

// A real terminal interrupt: the terminal's line discipline sends SIGINT to the foreground job.
TEST_F(ProgramEntryProcess, CtrlCInATerminal)
{
    ZELK_REQUIRE_TOOL("tmux");
    std::string const fifo = tmp("ready.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int const ready = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(ready, 0);

    std::string const tmux = "tmux -S " + shell_quote(tmp("tmux.sock"));
    std::string const inner = "ZELK_PROBE_MODE=wait ZELK_PROBE_READY_FD=3 " + shell_quote(ZELK_HOST_PROBE) + " 2>" +
                              shell_quote(tmp("err.txt")) + " 3>" + shell_quote(fifo) + "; echo $? >" +
                              shell_quote(tmp("status.tmp")) + "; mv " + shell_quote(tmp("status.tmp")) + " " +
                              shell_quote(tmp("status"));
    ASSERT_EQ(run_command(tmux + " new-session -d -s probe -x 80 -y 24 " + shell_quote(inner)).status, 0);

    std::string got;
    for (int i = 0; i < 300 && got != "ready\n"; ++i)
    {
        pollfd p{ready, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
        {
            char c;
            if (::read(ready, &c, 1) == 1)
                got.push_back(c);
        }
    }
    ::close(ready);
    EXPECT_EQ(got, "ready\n");
    EXPECT_EQ(run_command(tmux + " send-keys -t probe C-c").status, 0);
    for (int i = 0; i < 3000 && read_file(tmp("status")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run_command(tmux + " kill-server 2>/dev/null");
    EXPECT_EQ(read_file(tmp("status")), "3\n");
    EXPECT_EQ(err(), "Caught Ctrl+C, exiting\n");
}

// With both streams on pipes, short messages gather in the 64-byte buffer and a long one
// leaves at once. glibc writes the rest of a piece that overflows a small buffer straight
// after the full block, so blocks are at most, and mostly exactly, 64 bytes.
TEST_F(ProgramEntryProcess, RedirectedStreamsLeaveInSmallBlocks)
{
    ZELK_REQUIRE_TOOL("strace");
    std::string const trace = tmp("trace.txt");
    std::string const command = "(ASAN_OPTIONS=detect_leaks=0 ZELK_PROBE_MODE=messages ZELK_PROBE_READY_FD=3 strace -f "
                                "-qq -s 1000 -e trace=write -o " +
                                shell_quote(trace) + " " + shell_quote(ZELK_HOST_PROBE) + " 3>/dev/null | cat >" +
                                shell_quote(tmp("out.txt")) + ") 2>&1 | cat >" + shell_quote(tmp("err.txt"));
    ASSERT_EQ(run_command(command).status, 0);

    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "m" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    std::size_t const short_bytes = expected.size();
    expected += std::string(299, 'L') + "\n";
    EXPECT_EQ(out(), expected);

    std::istringstream lines(read_file(trace));
    std::string line;
    std::vector<std::size_t> sizes;
    std::size_t ready_at = 0, long_at = 0, long_size = 0, before_long = 0;
    while (std::getline(lines, line))
    {
        // PID  write(FD, "...", LENGTH)   = WRITTEN (padded to a column when short)
        std::size_t const call = line.find("write(");
        std::size_t const result = line.rfind(" = ");
        if (call == std::string::npos || result == std::string::npos ||
            line.find_last_not_of(' ', result) == std::string::npos || line[line.find_last_not_of(' ', result)] != ')')
            continue;
        int const fd = std::stoi(line.substr(call + 6));
        std::size_t const size = std::stoul(line.substr(result + 3));
        if (fd == 3)
        {
            ready_at = sizes.size();
            continue;
        }
        if (fd != 1)
            continue;
        if (!long_size && size > 64)
        {
            long_at = sizes.size();
            long_size = size;
        }
        if (!long_size)
            before_long += size;
        sizes.push_back(size);
    }
    std::size_t total = 0;
    for (std::size_t size : sizes)
        total += size;
    ASSERT_EQ(total, expected.size()) << read_file(trace);
    // the long message: one write before the program ends, with the rest of the short ones before it
    ASSERT_GT(long_size, 200u) << read_file(trace);
    EXPECT_LE(long_size, 300u);
    EXPECT_LE(long_at, ready_at) << read_file(trace);
    EXPECT_LE(before_long, short_bytes + 64);
    int full_blocks = 0;
    for (std::size_t i = 0; i < long_at; ++i)
    {
        EXPECT_LE(sizes[i], 64u) << "write " << i;
        full_blocks += sizes[i] == 64;
    }
    // 400 short bytes in about 300 pieces: gathered, not written piece by piece
    EXPECT_GE(full_blocks, 6);
    EXPECT_LT(long_at, 20u);
}

} // namespace
