// Helpers for the host file tests, sockets and pipes above all: an outside peer process with
// piped standard streams, bounded polling of stream files, opens that must succeed or fail
// cleanly, free ports and descriptor counts.
#ifndef ZELK_TESTS_OSD_STREAMPEER_H
#define ZELK_TESTS_OSD_STREAMPEER_H

#include "lib/osdcore/osdfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace zelk::test
{

// Waits are bounded only so that a broken build fails instead of hanging; nothing is timed.
constexpr int peer_patience_ms = 20000;

inline void pause_briefly()
{
    timespec const pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

// The number of descriptors this process holds, as the kernel lists them.
inline int count_open_fds()
{
    DIR *const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (dirent const *const entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(folder);
    return count;
}

// A TCP port on the loopback address that nobody listens on at the moment of asking.
inline int free_tcp_port()
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// An outside program whose standard input and output are pipes held by the test.
class peer_process
{
public:
    explicit peer_process(std::vector<std::string> const &args)
    {
        // The input is a socket pair, so that writing to a peer that died is an error, not SIGPIPE:
        // the tests must see that the code under test raises no SIGPIPE either.
        int input[2], output[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) < 0)
            return;
        if (::pipe2(output, O_CLOEXEC) < 0)
        {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<char *> argv;
        for (auto const &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            m_pid = pid;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }

    ~peer_process()
    {
        close_input();
        if (m_output >= 0)
            ::close(m_output);
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    peer_process(peer_process const &) = delete;
    peer_process &operator=(peer_process const &) = delete;

    bool running() const { return m_pid > 0; }

    void send(std::string_view text)
    {
        while (!text.empty())
        {
            ssize_t const put = ::send(m_input, text.data(), text.size(), MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR)
                continue;
            ASSERT_GT(put, 0) << "peer took no input";
            text.remove_prefix(std::size_t(put));
        }
    }

    void close_input()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // Reads the peer's output until `count` bytes have come or it closes its output.
    std::string receive(std::size_t count)
    {
        std::string data;
        while (data.size() < count)
        {
            pollfd readable{m_output, POLLIN, 0};
            if (::poll(&readable, 1, peer_patience_ms) <= 0)
                break;
            char buffer[256];
            ssize_t const got = ::read(m_output, buffer, std::min(sizeof(buffer), count - data.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            data.append(buffer, std::size_t(got));
        }
        return data;
    }

    // The exit status once the peer has ended, or -1.
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        pid_t result;
        do
            result = ::waitpid(m_pid, &status, 0);
        while (result < 0 && errno == EINTR);
        m_pid = -1;
        return (result > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

// A file object that only marks an output slot, so a failed open can be seen to leave it alone.
class marker_file final : public osd_file
{
public:
    std::error_condition read(void *, std::uint64_t, std::uint32_t, std::uint32_t &) noexcept override { return {}; }
    std::error_condition write(void const *, std::uint64_t, std::uint32_t, std::uint32_t &) noexcept override
    {
        return {};
    }
    std::error_condition truncate(std::uint64_t) noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
};

// Opens a stream file, which must succeed and report a size of 0.
inline osd_file::ptr open_stream_ok(std::string const &path, std::uint32_t flags)
{
    osd_file::ptr file;
    std::uint64_t size = 12345;
    auto const err = osd_file::open(path, flags, file, size);
    EXPECT_FALSE(err) << path << ": " << err.message();
    EXPECT_EQ(size, 0u) << path;
    return file;
}

// Opens a path that must fail, checking that the outputs and the descriptor table are untouched.
inline std::error_condition open_failing(std::string const &path, std::uint32_t flags)
{
    osd_file::ptr file = std::make_unique<marker_file>();
    osd_file *const before = file.get();
    std::uint64_t size = 777;
    int const fds = count_open_fds();
    auto const err = osd_file::open(path, flags, file, size);
    EXPECT_TRUE(err) << path;
    EXPECT_EQ(file.get(), before) << path;
    EXPECT_EQ(size, 777u) << path;
    EXPECT_EQ(count_open_fds(), fds) << path << ": a descriptor leaked";
    return err;
}

// Reads a stream file until a read gives something other than operation_would_block.
inline std::error_condition read_when_ready(osd_file &file, std::string &data, std::uint32_t length = 4096)
{
    std::string buffer(length, '\0');
    for (int tries = 0; tries < peer_patience_ms; ++tries)
    {
        std::uint32_t actual = ~std::uint32_t(0);
        auto const err = file.read(buffer.data(), 0, length, actual);
        if (err != std::errc::operation_would_block)
        {
            if (!err)
                data.assign(buffer, 0, actual);
            return err;
        }
        pause_briefly();
    }
    return std::errc::timed_out;
}

// Reads from a listening stream until the accepting read; it must bring no data.
inline void accept_client(osd_file &server)
{
    std::string data = "junk";
    auto const err = read_when_ready(server, data);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(data, "");
}

// Gathers `count` bytes from a stream file; stops early at an error or the end of the stream.
inline std::string receive_from(osd_file &file, std::size_t count)
{
    std::string data;
    while (data.size() < count)
    {
        std::string part;
        auto const err = read_when_ready(file, part, std::uint32_t(count - data.size()));
        EXPECT_FALSE(err) << err.message();
        if (err || part.empty())
            break;
        data += part;
    }
    return data;
}

inline std::error_condition send_to(osd_file &file, std::string_view text)
{
    std::uint32_t actual = 0;
    auto const err = file.write(text.data(), 0, std::uint32_t(text.size()), actual);
    if (!err)
    {
        EXPECT_EQ(actual, text.size());
    }
    return err;
}

} // namespace zelk::test

#endif
