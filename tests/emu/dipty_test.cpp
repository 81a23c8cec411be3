// The pseudo-terminal interface on real host terminals: opening, polling reads, writes and
// their one logged failure, and socat on the slave side exchanging bytes with the device.
#include "emu/dipty.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace zelk::test;

namespace
{

// The slave side held open in raw mode, so that bytes wait in it until someone reads them.
class slave_holder
{
public:
    explicit slave_holder(char const *name) : m_fd(::open(name, O_RDWR | O_NOCTTY))
    {
        termios attributes;
        if (m_fd >= 0 && ::tcgetattr(m_fd, &attributes) == 0)
        {
            ::cfmakeraw(&attributes);
            ::tcsetattr(m_fd, TCSANOW, &attributes);
        }
    }
    ~slave_holder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    slave_holder(slave_holder const &) = delete;
    slave_holder &operator=(slave_holder const &) = delete;
    int fd() const noexcept { return m_fd; }

private:
    int const m_fd;
};

class PtyInterface : public ::testing::Test
{
protected:
    PtyInterface()
        : m_rig([](machine_config &config, rig_state &) { config.device_add("pty", TEST_PTY, 0); }),
          m_machine(driver_rigplain), m_pty(m_machine.device<test_pty_device>("pty"))
    {
    }

    // Reads until count bytes came or five seconds passed.
    std::string read_bytes(std::size_t count)
    {
        std::string result;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (result.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            u8 buffer[64];
            ssize_t const got = m_pty.read(buffer, sizeof(buffer));
            if (got < 0)
                break;
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            result.append(reinterpret_cast<char const *>(buffer), std::size_t(got));
        }
        return result;
    }

    rig_configuration m_rig;
    test_machine m_machine;
    test_pty_device &m_pty;
};

TEST_F(PtyInterface, ClosedTerminal)
{
    u8 buffer[4];
    EXPECT_FALSE(m_pty.is_open());
    EXPECT_FALSE(m_pty.is_slave_connected());
    EXPECT_EQ(m_pty.read(buffer, sizeof(buffer)), -1);
    m_pty.write('x'); // nothing happens
    EXPECT_STREQ(m_pty.slave_name(), "");
    EXPECT_STREQ(static_cast<device_pty_interface &>(m_pty).interface_type(), "pty");
}

TEST_F(PtyInterface, OpenPollsWithoutWaiting)
{
    ASSERT_TRUE(m_pty.open());
    EXPECT_TRUE(m_pty.is_open());
    EXPECT_TRUE(m_pty.is_slave_connected());
    std::string const name = m_pty.slave_name();
    EXPECT_EQ(name.rfind("/dev/pts/", 0), 0u) << name;
    EXPECT_TRUE(m_pty.open()); // already open: the same terminal
    EXPECT_EQ(m_pty.slave_name(), name);

    u8 buffer[4];
    EXPECT_EQ(m_pty.read(buffer, sizeof(buffer)), 0); // nobody has written
    slave_holder const slave(name.c_str());
    ASSERT_GE(slave.fd(), 0);
    EXPECT_EQ(m_pty.read(buffer, sizeof(buffer)), 0);

    m_pty.close();
    EXPECT_FALSE(m_pty.is_open());
    EXPECT_EQ(m_pty.read(buffer, sizeof(buffer)), -1);
}

TEST_F(PtyInterface, SocatOnTheSlaveSideExchangesBytes)
{
    ZELK_REQUIRE_TOOL("socat");
    ASSERT_TRUE(m_pty.open());
    std::string const name = m_pty.slave_name();
    slave_holder const slave(name.c_str());
    ASSERT_GE(slave.fd(), 0);

    // From the host program to the device: every byte value passes.
    command_result const sent =
        run_command("printf 'ping\\000\\377\\n' | timeout 10 socat -u STDIN OPEN:" + shell_quote(name) + ",rawer");
    ASSERT_EQ(sent.status, 0);
    EXPECT_EQ(read_bytes(7), std::string("ping\0\xff\n", 7));

    // From the device to the host program.
    for (char const c : std::string("pong\r\n"))
        m_pty.write(u8(c));
    command_result const received =
        run_command("timeout 10 socat -u OPEN:" + shell_quote(name) + ",rawer,readbytes=6 STDOUT");
    EXPECT_EQ(received.status, 0);
    EXPECT_EQ(received.out, "pong\r\n");
}

TEST_F(PtyInterface, FirstWriteFailureAfterEachOpenIsLogged)
{
    // Nobody reads the slave: its queue fills and the master refuses more. Writes until a line
    // is logged, or count bytes went.
    auto fill = [this](int count)
    {
        slave_holder const slave(m_pty.slave_name());
        std::size_t const lines = m_machine.log().size();
        for (int i = 0; i < count && m_machine.log().size() == lines; ++i)
            m_pty.write(u8(i));
    };
    auto failures = [this]
    {
        int count = 0;
        for (auto const &line : m_machine.log())
            count += line.rfind("[:pty] Failed to write to pseudo-terminal ", 0) == 0;
        return count;
    };

    ASSERT_TRUE(m_pty.open());
    std::string const first = m_pty.slave_name();
    fill(1 << 20);
    ASSERT_EQ(failures(), 1);
    EXPECT_NE(m_machine.log().back().find(first + ": "), std::string::npos) << m_machine.log().back();
    fill(1 << 18); // far more than the queue holds
    EXPECT_EQ(failures(), 1);

    m_pty.close();
    ASSERT_TRUE(m_pty.open());
    fill(1 << 20);
    EXPECT_EQ(failures(), 2);
}

} // namespace
