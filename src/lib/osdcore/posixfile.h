// Host file objects over POSIX descriptors, shared by the openers of this folder (disk files,
// pseudo-terminals and the stream files that sockets and pipes reuse).
#ifndef ZELK_LIB_OSDCORE_POSIXFILE_H
#define ZELK_LIB_OSDCORE_POSIXFILE_H

#include "osdfile.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace osd::detail
{

inline std::error_condition errno_condition(int error) noexcept
{
    return std::error_condition(error, std::generic_category());
}

// Closes a descriptor on a failure path, keeping the errno that reports the failure.
inline void close_keeping_errno(int fd) noexcept
{
    int const saved = errno;
    ::close(fd);
    errno = saved;
}

// Writes the whole buffer, again after an interruption; stops at any other failure.
// Async-signal-safe.
inline void write_all(int fd, char const *data, std::size_t size) noexcept
{
    while (size > 0)
    {
        ssize_t const written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= std::size_t(written);
    }
}

// What a listing or osd_stat calls a file of this mode.
inline osd::directory::entry::entry_type entry_type_of(mode_t mode) noexcept
{
    using type = osd::directory::entry::entry_type;
    return S_ISDIR(mode) ? type::DIR : S_ISREG(mode) ? type::FILE : type::OTHER;
}

inline std::chrono::system_clock::time_point time_point_from_timespec(timespec const &time) noexcept
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// A seekable file: transfers at explicit offsets, complete unless the end of the file is met.
class posix_osd_file final : public osd_file
{
public:
    // Takes ownership of the descriptor. A file is synced before it is closed once it was
    // created or emptied (`changed`) or written or truncated through it; a write-only open
    // that changes nothing (a name probe) costs no sync.
    posix_osd_file(int fd, bool changed) noexcept : m_fd(fd), m_changed(changed) {}
    ~posix_osd_file() override;
    posix_osd_file(posix_osd_file const &) = delete;
    posix_osd_file &operator=(posix_osd_file const &) = delete;

    std::error_condition read(void *buffer, std::uint64_t offset, std::uint32_t length,
                              std::uint32_t &actual) noexcept override;
    std::error_condition write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                               std::uint32_t &actual) noexcept override;
    std::error_condition truncate(std::uint64_t offset) noexcept override;
    std::error_condition flush() noexcept override;

private:
    int const m_fd;
    bool m_changed;
};

// A stream (pipe, socket, terminal): offsets are ignored, a read takes what is there in one
// call, and on a non-blocking descriptor an empty read gives operation_would_block. The socket
// and pipe files build on it.
class posix_stream_file : public osd_file
{
public:
    explicit posix_stream_file(int fd) noexcept : m_fd(fd) {}
    ~posix_stream_file() override;
    posix_stream_file(posix_stream_file const &) = delete;
    posix_stream_file &operator=(posix_stream_file const &) = delete;

    std::error_condition read(void *buffer, std::uint64_t offset, std::uint32_t length,
                              std::uint32_t &actual) noexcept override;
    std::error_condition write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                               std::uint32_t &actual) noexcept override;
    std::error_condition truncate(std::uint64_t offset) noexcept override;
    std::error_condition flush() noexcept override;

protected:
    // A connected socket: writes go through send() with MSG_NOSIGNAL, so a peer that has gone
    // gives broken_pipe instead of killing the process with SIGPIPE.
    struct socket_tag
    {
    };
    posix_stream_file(int fd, socket_tag) noexcept : m_fd(fd), m_socket(true) {}

    int fd() const noexcept { return m_fd; }

    // Closes the current descriptor and carries on with another (a server's accepted client).
    void replace_fd(int fd) noexcept;

private:
    int m_fd;
    bool const m_socket = false;
};

// A stream socket that may start as a server's listener waiting for its one client: while it
// listens, a read takes the client in the listener's place and brings no data, and a write gives
// not_connected: there is no peer yet, not a lost one. From then on it is the client's connection.
class posix_listening_stream_file : public posix_stream_file
{
public:
    std::error_condition read(void *buffer, std::uint64_t offset, std::uint32_t length,
                              std::uint32_t &actual) noexcept override;
    std::error_condition write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                               std::uint32_t &actual) noexcept override;

protected:
    // `accept_flags` go to accept4 for the client's descriptor.
    posix_listening_stream_file(int fd, bool listening, int accept_flags) noexcept
        : posix_stream_file(fd, socket_tag()), m_listening(listening), m_accept_flags(accept_flags)
    {
    }

    // Called with the client's descriptor before it takes the listener's place.
    virtual void prepare_client(int) noexcept {}

private:
    // operation_would_block when no client waits, or one went away before it was taken.
    std::error_condition accept_client(std::uint32_t &actual) noexcept;

    bool m_listening;
    int const m_accept_flags;
};

} // namespace osd::detail

#endif
