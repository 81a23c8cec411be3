// The lamp system run by the real host as a process: "-output console" and "-output network"
// followed from outside by socat, nc, ss, strace and Python clients.
#include "tests/osd/sdl/probeprocess.h"

#include "tests/support/childprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

using namespace zelk::test;

namespace
{

std::vector<std::string> probe_args(std::vector<std::string> const &options)
{
    std::vector<std::string> args{ZELK_OUTPUT_PROBE, "-video", "none", "-sound", "none"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The lines of a stream whose lines end in "\r".
std::vector<std::string> cr_lines(std::string const &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

// The values of "counter" in the stream so far.
std::vector<long> counters(std::string const &text)
{
    std::vector<long> values;
    for (std::string const &line : cr_lines(text))
        if (line.rfind("counter = ", 0) == 0)
            values.push_back(std::stol(line.substr(10)));
    return values;
}

template <typename Condition> bool wait_until(Condition condition, int seconds = 20)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::unique_ptr<probe_process> python_peer(std::vector<std::string> args)
{
    args.insert(args.begin(), {ZELK_PYTHON3, ZELK_OUTPUT_PEER});
    auto process = std::make_unique<probe_process>(probe_process::options{args, {}, {}, "", ""});
    EXPECT_TRUE(process->wait_ready()) << args[2];
    return process;
}

// One command the way a user would type it.
void nc_send(char const *command)
{
    command_result const result =
        run_command(std::string("printf '") + command + "\\r' | nc -N 127.0.0.1 8000 > /dev/null");
    EXPECT_EQ(result.status, 0) << command;
}

// The end of a timed run saves a snapshot: into the test's own folder, not the build tree.
class OutputProbe : public TempDirTest
{
};

TEST_F(OutputProbe, ConsolePrintsEachChangeAsTheFramesGo)
{
    spawn_request request;
    request.program = ZELK_OUTPUT_PROBE;
    request.args = probe_args({"-output", "console", "-seconds_to_run", "1", "-snapshot_directory", tmp("snap")});
    spawn_result const result = spawn_process(request);
    ASSERT_TRUE(result.exited() && result.exit_code() == 0) << result.err;
    EXPECT_NE(result.out.find("lamp0 = 1\n"), std::string::npos);
    EXPECT_NE(result.out.find("lamp0 = 0\n"), std::string::npos);
    // one counter line per frame: 1, 2, 3 ... with the lamp's parity just before it
    std::regex const pair("lamp0 = ([01])\ncounter = ([0-9]+)\n");
    long expected = 1;
    for (std::sregex_iterator it(result.out.begin(), result.out.end(), pair), end; it != end; ++it, ++expected)
    {
        ASSERT_EQ(std::stol((*it)[2]), expected);
        EXPECT_EQ(std::stol((*it)[1]), expected & 1);
    }
    EXPECT_GE(expected, 50); // about 60 frames in an emulated second
}

TEST_F(OutputProbe, WindowsOutputFallsBackToNone)
{
    spawn_request request;
    request.program = ZELK_OUTPUT_PROBE;
    request.args =
        probe_args({"-output", "windows", "-seconds_to_run", "1", "-nothrottle", "-snapshot_directory", tmp("snap")});
    spawn_result const result = spawn_process(request);
    ASSERT_TRUE(result.exited() && result.exit_code() == 0) << result.err;
    EXPECT_NE(result.err.find("Value windows not supported for option output - falling back to auto\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("lamp0 ="), std::string::npos);
}

class OutputProbeNetwork : public TempDirTest
{
protected:
    void start(std::vector<std::string> options)
    {
        // Snapshots a client asks for go to the test's own folder, not the build tree.
        options.insert(options.begin(),
                       {"-output", "network", "-state_directory", tmp("sta"), "-snapshot_directory", tmp("snap")});
        m_probe = std::make_unique<probe_process>(
            probe_process::options{probe_args(options), {}, {}, tmp("probe.out"), tmp("probe.err")});
        ASSERT_TRUE(m_probe->started());
    }

    // A shutdown request: the running machine leaves its loop in order.
    void shut_down()
    {
        ::kill(m_probe->pid(), SIGTERM);
        int const status = m_probe->wait();
        EXPECT_TRUE(WIFEXITED(status)) << status << read_file(tmp("probe.err"));
    }

    std::unique_ptr<probe_process> m_probe;
};

TEST_F(OutputProbeNetwork, EightClientsGetTheSameWholeLinesInOrder)
{
    start({"-seconds_to_run", "3"});
    std::vector<std::string> args{"lines", "8"};
    for (int i = 0; i < 8; ++i)
        args.push_back(tmp("client" + std::to_string(i)));
    auto const clients = python_peer(args);
    int const status = m_probe->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_file(tmp("probe.err"));
    EXPECT_EQ(clients->wait(), 0);

    // Each stream: the greeting, then every counter value once, in order, each after its lamp
    // line, then the stop line; nothing split or merged.
    // the machine's own outputs ("warning_txt", "Orientation(0)") may come first
    std::regex const other("lamp0 = [01]|[^=\r]+ = -?[0-9]+");
    std::vector<std::vector<std::string>> streams;
    long latest_first = -1;
    for (int c = 0; c < 8; ++c)
    {
        SCOPED_TRACE("client " + std::to_string(c));
        std::vector<std::string> const lines = cr_lines(read_file(tmp("client" + std::to_string(c))));
        ASSERT_GE(lines.size(), 100u);
        EXPECT_EQ(lines.front(), "zelk_start = lampsys");
        EXPECT_EQ(lines.back(), "zelk_stop = 1");
        long previous = -1;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        {
            if (lines[i].rfind("counter = ", 0) == 0)
            {
                long const value = std::stol(lines[i].substr(10));
                if (previous >= 0)
                {
                    ASSERT_EQ(value, previous + 1) << i;
                }
                else
                    latest_first = std::max(latest_first, value);
                previous = value;
                // a client may join between the two lines of a frame
                if (i > 1)
                {
                    ASSERT_EQ(lines[i - 1], "lamp0 = " + std::to_string(value & 1)) << i;
                }
            }
            else
                ASSERT_TRUE(std::regex_match(lines[i], other)) << lines[i];
        }
        streams.push_back(lines);
    }
    // The clients connected one after another: from the change all of them saw, the same lines.
    std::string const from = "counter = " + std::to_string(latest_first + 1);
    std::vector<std::string> tails;
    for (auto const &lines : streams)
    {
        auto const at = std::find(lines.begin(), lines.end(), from);
        ASSERT_NE(at, lines.end()) << from;
        tails.push_back("");
        for (auto it = at; it != lines.end(); ++it)
            tails.back() += *it + "\r";
    }
    EXPECT_GE(std::count(tails[0].begin(), tails[0].end(), '\r'), 100);
    for (int c = 1; c < 8; ++c)
        EXPECT_TRUE(tails[c] == tails[0]) << "client " << c;
}

TEST_F(OutputProbeNetwork, ClientsPauseResumeSaveAndLoadTheMachine)
{
    ZELK_REQUIRE_TOOL("socat");
    ZELK_REQUIRE_TOOL("nc");
    ZELK_REQUIRE_TOOL("ss");
    start({"-seconds_to_run", "600"});
    std::string const seen = tmp("socat.out");
    probe_process socat(probe_process::options{
        {"/bin/sh", "-c", "while ! socat -u TCP:127.0.0.1:8000 -; do sleep 0.05; done"}, {}, {}, seen, ""});
    ASSERT_TRUE(wait_until([&] { return counters(read_file(seen)).size() >= 5; })) << read_file(tmp("probe.err"));
    // the greeting, then the frames' lines (the client may join between a frame's two lines)
    EXPECT_EQ(read_file(seen).rfind("zelk_start = lampsys\r", 0), 0u) << read_file(seen).substr(0, 40);
    EXPECT_NE(read_file(seen).find("\rlamp0 = "), std::string::npos);

    // the server listens on loopback only
    command_result const listening = run_command("ss -ltnH");
    EXPECT_NE(listening.out.find("127.0.0.1:8000"), std::string::npos) << listening.out;
    EXPECT_EQ(listening.out.find("0.0.0.0:8000"), std::string::npos) << listening.out;
    EXPECT_EQ(listening.out.find("*:8000"), std::string::npos) << listening.out;

    auto const last_counter = [&]
    {
        std::vector<long> const values = counters(read_file(seen));
        return values.empty() ? -1L : values.back();
    };
    auto const stays = [&]
    {
        long const before = last_counter();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return last_counter() == before;
    };
    auto const moves = [&]
    {
        long const before = last_counter();
        return wait_until([&] { return last_counter() > before + 3; });
    };

    nc_send("zelk_message = 0,1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(stays()) << "paused";
    nc_send("zelk_message = 0,1");
    EXPECT_TRUE(stays()) << "paused twice";
    nc_send("zelk_message = 0,0");
    EXPECT_TRUE(moves()) << "resumed";

    // ignored texts leave it running
    nc_send("zelk_message = 1,2");
    nc_send("zelk_messages = 0,1");
    EXPECT_TRUE(moves()) << "after ignored commands";

    std::string const state = tmp("sta") + "/lampsys/auto.sta";
    long const before_save = last_counter();
    nc_send("zelk_message = 1,1");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(state); })) << read_file(tmp("probe.err"));
    long const after_save = last_counter();
    EXPECT_TRUE(moves());
    EXPECT_TRUE(moves());
    long const before_load = last_counter();
    std::size_t const lines_before_load = counters(read_file(seen)).size();
    nc_send("zelk_message = 1,0");
    ASSERT_TRUE(wait_until(
        [&]
        {
            std::vector<long> const values = counters(read_file(seen));
            return values.size() > lines_before_load + 3;
        }));
    // the count went back to the saved one and went on from there
    std::vector<long> const values = counters(read_file(seen));
    bool went_back = false;
    for (std::size_t i = lines_before_load; i < values.size(); ++i)
        if (values[i] < before_load)
        {
            went_back = true;
            EXPECT_GE(values[i], before_save) << i;
            EXPECT_LE(values[i], after_save + 3) << i;
            break;
        }
    EXPECT_TRUE(went_back) << before_save << " " << after_save << " " << before_load;

    // at exit the client reads the stop line, then the end of the stream (socat leaves)
    shut_down();
    EXPECT_TRUE(wait_until([&] { return !socat.running(); }));
    std::string const all = read_file(seen);
    EXPECT_EQ(all.substr(all.size() - 14), "zelk_stop = 1\r");
}

// Hostile clients leave the machine running and the other clients' stream whole.
TEST_F(OutputProbeNetwork, HostileClientsChangeNothingForTheOthers)
{
    start({"-seconds_to_run", "600"});
    std::string const seen = tmp("reader.out");
    auto const watcher = python_peer({"read", seen});
    ASSERT_TRUE(wait_until([&] { return counters(read_file(seen)).size() >= 3; }));

    std::mt19937 random(45);
    std::string noise(1024, '\0');
    for (char &ch : noise)
        ch = char(random() & 0xff);
    std::vector<std::string> const hostile = {noise,
                                              std::string(1 << 20, 'x'),
                                              "zelk_message = 99999999999,1\r",
                                              "zelk_message = 1\r",
                                              "zelk_message = ,\r",
                                              "zelk_message = 1,x\r",
                                              "ZELK_MESSAGE = 0,1\r"};
    for (std::size_t i = 0; i < hostile.size(); ++i)
    {
        std::string const path = tmp("hostile" + std::to_string(i));
        write_file(path, hostile[i]);
        auto const client = python_peer({"send", path});
        EXPECT_EQ(client->wait(), 0) << i;
    }
    std::size_t const before = counters(read_file(seen)).size();
    EXPECT_TRUE(wait_until([&] { return counters(read_file(seen)).size() > before + 10; })) << "still running";
    shut_down();
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(seen + ".done"); }));
    std::string const all = read_file(seen);
    std::vector<long> const values = counters(all);
    for (std::size_t i = 1; i < values.size(); ++i)
        ASSERT_EQ(values[i], values[i - 1] + 1) << i;
    EXPECT_EQ(all.substr(all.size() - 14), "zelk_stop = 1\r");
}

TEST_F(OutputProbeNetwork, ATakenPortIsReportedAndTheRunEndsWell)
{
    auto const squatter = python_peer({"listen"});
    start({"-seconds_to_run", "1", "-nothrottle"});
    int const status = m_probe->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(read_file(tmp("probe.err")).find("Output: unable to listen on TCP port 8000: Address already in use\n"),
              std::string::npos)
        << read_file(tmp("probe.err"));
}

// With descriptors used up, accepts fail; the server tries again ten times a second, not at
// full speed.
TEST_F(OutputProbeNetwork, FailedAcceptsAreRetriedAfterAPause)
{
#if defined(__SANITIZE_ADDRESS__)
    // UBSan reads each vptr it checks through a pipe, so with no descriptor free every check
    // reports a bad type; the plain build runs this.
    GTEST_SKIP() << "the sanitizers need free descriptors";
#endif
    ZELK_REQUIRE_TOOL("strace");
    ZELK_REQUIRE_TOOL("prlimit");
    std::string const counts = tmp("strace.txt");
    auto args = probe_args({"-output", "network", "-seconds_to_run", "4", "-snapshot_directory", tmp("snap")});
    args.insert(args.begin(), {"/usr/bin/strace", "-f", "-c", "-e", "trace=accept,accept4", "-o", counts,
                               "/usr/bin/prlimit", "--nofile=200:200"});
    // LeakSanitizer cannot work under ptrace.
    probe_process probe(probe_process::options{args, {{"ASAN_OPTIONS", "detect_leaks=0"}}, {}, "", tmp("probe.err")});
    // 400 connections held for two seconds: about half cannot be accepted while they stay.
    auto const clients = python_peer({"hold", "400", "2"});
    EXPECT_EQ(clients->wait(), 0);
    int const status = probe.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_file(tmp("probe.err"));
    std::smatch match;
    std::string const summary = read_file(counts);
    ASSERT_TRUE(std::regex_search(summary, match, std::regex(R"(\s(\d+)\s+(\d+)\s+accept4?\n)"))) << summary;
    long const failed = std::stol(match[2]);
    EXPECT_GE(failed, 5) << summary;
    EXPECT_LE(failed, 60) << summary;
}

} // namespace
