// The network provider in this process, with Python clients: what each client receives, the
// client that stops reading, the port that is taken, and the commands that come in.
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/output_module.h"

#include "tests/osd/sdl/probeprocess.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

using namespace zelk::test;

namespace
{

// Waits (at most 20 s) until the file holds `text`; gives what it holds.
std::string wait_for_text(std::string const &path, std::string_view text)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    while (std::chrono::steady_clock::now() < deadline)
    {
        got = read_file(path);
        if (got.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

class OutputNetwork : public ::testing::Test
{
protected:
    ~OutputNetwork() override
    {
        if (m_module)
            m_module->exit();
    }

    output_module &output() { return dynamic_cast<output_module &>(*m_module); }

    // A Python client (peer.py); ready once it has connected or done its part.
    std::unique_ptr<probe_process> peer(std::vector<std::string> args)
    {
        args.insert(args.begin(), {ZELK_PYTHON3, ZELK_OUTPUT_PEER});
        auto process = std::make_unique<probe_process>(probe_process::options{args, {}, {}, "", ""});
        EXPECT_TRUE(process->wait_ready()) << args[2];
        return process;
    }

    // A client that sends the bytes and closes; done when the server has closed it too.
    void send(std::string_view bytes)
    {
        std::string const path = m_tmp / "sent";
        write_file(path, bytes);
        auto const process = peer({"send", path});
        int const status = process->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // A reading client, once the server has greeted it (so it is in the server's set).
    std::unique_ptr<probe_process> reader(std::string const &path)
    {
        auto process = peer({"read", path});
        wait_for_text(path, "zelk_start = abc\r");
        return process;
    }

    void start()
    {
        output().set_system_name("abc");
        ASSERT_EQ(m_module->init(m_options), 0);
    }

    // The file of a client that saw the end of the stream.
    std::string finished(std::string const &path)
    {
        wait_for_text(path + ".done", "eof");
        EXPECT_EQ(read_file(path + ".done"), "eof\n") << path;
        return read_file(path);
    }

    temp_folder m_tmp;
    osd_options const m_options;
    std::unique_ptr<osd_module> m_module = OUTPUT_NETWORK();
};

TEST_F(OutputNetwork, EveryClientGetsTheGreetingEachChangeAndTheStopThenTheEnd)
{
    output_capture capture;
    start();
    auto const first = reader(m_tmp / "first");
    auto const second = reader(m_tmp / "second");
    std::string const long_name(2000, 'n');
    output().notify("lamp0", 1);
    output().notify(nullptr, -5);
    output().notify("digit", INT_MIN);
    output().notify("digit", INT_MAX);
    // cut at 1024 bytes: the value and the line end are lost with the rest
    output().notify(long_name.c_str(), 7);
    m_module->exit();
    std::string const expected = "zelk_start = abc\r"
                                 "lamp0 = 1\r"
                                 "none = -5\r"
                                 "digit = -2147483648\r"
                                 "digit = 2147483647\r" +
                                 std::string(1024, 'n') + "zelk_stop = 1\r";
    EXPECT_EQ(finished(m_tmp / "first"), expected);
    EXPECT_EQ(finished(m_tmp / "second"), expected);
    EXPECT_EQ(capture.warnings(), "");
    // A second exit, and notifications after it, do nothing.
    m_module->exit();
    output().notify("lamp0", 0);
}

TEST_F(OutputNetwork, LaterClientsGetOnlyLaterChangesAndClosedOnesAreRemoved)
{
    start();
    auto early = reader(m_tmp / "early");
    output().notify("a", 1);
    wait_for_text(m_tmp / "early", "a = 1\r");
    auto const late = reader(m_tmp / "late");
    early.reset(); // killed: its connection closes
    for (int i = 0; i < 100; ++i)
        output().notify("b", i);
    m_module->exit();
    std::string expected = "zelk_start = abc\r";
    for (int i = 0; i < 100; ++i)
        expected += "b = " + std::to_string(i) + "\r";
    EXPECT_EQ(finished(m_tmp / "late"), expected + "zelk_stop = 1\r");
}

TEST_F(OutputNetwork, AClientThatStopsReadingIsDroppedAndTheOthersGetEveryLine)
{
    output_capture capture;
    start();
    auto const idle = peer({"idle"});
    auto const busy = reader(m_tmp / "busy");
    constexpr int changes = 100000;
    std::string const name = "a_rather_long_output_name_for_a_big_queue";
    for (int i = 0; i < changes; ++i)
    {
        output().notify(name.c_str(), i);
        // The reading client keeps up; the idle one falls a megabyte behind.
        if (i % 1000 == 999)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_module->exit();
    std::string const got = finished(m_tmp / "busy");
    std::string expected = "zelk_start = abc\r";
    for (int i = 0; i < changes; ++i)
        expected += name + " = " + std::to_string(i) + "\r";
    expected += "zelk_stop = 1\r";
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
    EXPECT_EQ(capture.verbose(), "Output: dropping a client that stopped reading\n");
}

// A client that never reads but stays under the limit cannot keep the program from ending:
// exit waits a second for its queue, then closes it.
TEST_F(OutputNetwork, ExitWaitsForAStuckClientOnlyASecond)
{
    output_capture capture;
    start();
    auto const stuck = peer({"idle"});
    auto const busy = reader(m_tmp / "busy");
    // About 3.6 MB: loopback holds some 3 MB for a client that does not read, the rest stays
    // queued, well under the limit.
    std::string const name(200, 'q');
    std::string expected = "zelk_start = abc\r";
    for (int i = 0; i < 17300; ++i)
    {
        output().notify(name.c_str(), i);
        expected += name + " = " + std::to_string(i) + "\r";
        if (i % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto const before = std::chrono::steady_clock::now();
    m_module->exit();
    auto const took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(capture.verbose(), "");
    EXPECT_TRUE(finished(m_tmp / "busy") == expected + "zelk_stop = 1\r");
}

TEST_F(OutputNetwork, ATakenPortIsReportedAndTheProgramGoesOn)
{
    output_capture capture;
    auto const squatter = peer({"listen"});
    start();
    output().notify("lamp0", 1);
    m_module->exit();
    EXPECT_EQ(capture.warnings(), "Output: unable to listen on TCP port 8000: Address already in use\n");
}

TEST_F(OutputNetwork, CommandsFromAnyClientQueueInOrderAndHostileBytesDoNothing)
{
    start();
    auto const watcher = reader(m_tmp / "watcher");
    std::mt19937 random(45);
    std::string noise(1024, '\0');
    for (char &ch : noise)
        ch = char(random() & 0xff);
    // Line ends would split the noise into texts; none of them can read as a command.
    send(noise);
    send(std::string(1 << 20, 'x'));
    for (char const *text :
         {"zelk_message = 99999999999,1\r", "zelk_message = 1\r", "zelk_message = ,\r", "zelk_message = 1,x\r",
          "ZELK_MESSAGE = 0,1\r", "zelk_messages = 0,1\r", "zelk_message = 1,2\r"})
        send(text);
    send("zelk_message=0,1");
    send("zelk_message = 1,1\rzelk_message = 1,0\n");

    std::vector<output_command> commands;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (commands.size() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        output().take_commands(commands);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    output().take_commands(commands);
    EXPECT_EQ(commands, (std::vector<output_command>{output_command::pause, output_command::save_auto,
                                                     output_command::load_auto}));
    // The server still serves the client that was there all along.
    output().notify("lamp0", 1);
    m_module->exit();
    EXPECT_EQ(finished(m_tmp / "watcher"), "zelk_start = abc\rlamp0 = 1\rzelk_stop = 1\r");
}

TEST_F(OutputNetwork, AThousandConnectionsComeAndGo)
{
    start();
    peer({"churn", "1000"});
    auto const last = reader(m_tmp / "last");
    output().notify("lamp0", 0);
    m_module->exit();
    EXPECT_EQ(finished(m_tmp / "last"), "zelk_start = abc\rlamp0 = 0\rzelk_stop = 1\r");
}

} // namespace
