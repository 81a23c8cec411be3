/*
 * Opens TCP connections and listeners as osd_file objects and moves bytes through them without
 * waiting. win_open_socket splits the path, resolves the host to an IPv4 address, lets open_tcp
 * create the descriptor and wraps it in win_osd_socket. The helpers that make system calls on the
 * socket report failure as -1 with the cause in errno, which has to survive until win_open_socket
 * converts it. Reads poll first and then go through the base class, while win_socket_write_some
 * and win_socket_local_port find the socket class again by dynamic_cast. The Winsock number table
 * at the end stands apart from this path.
 */
#include "winsocket.h"

#include "posixfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace osd::detail
{

namespace
{

constexpr std::string_view socket_prefix = "socket.";
constexpr std::size_t max_host_length = 255;

// Splits "socket.HOST:PORT". The host is copied into `host` (room for max_host_length + 1).
bool parse_socket_path(std::string const &path, char *host, std::uint16_t &port) noexcept
{
    std::string_view rest(path);
    if (rest.substr(0, socket_prefix.size()) != socket_prefix)
        return false;
    rest.remove_prefix(socket_prefix.size());
    auto const colon = rest.find(':');
    // The colon's index in `rest` is also the host's length, so this bound keeps the copy and its
    // terminator inside `host`. In "socket.127.0.0.1:8080" the colon is at 9 and the port text
    // starts at 7 + 9 + 1 = 17 in the path.
    if (colon == std::string_view::npos || colon == 0 || colon > max_host_length)
        return false;
    std::string_view const port_text = rest.substr(colon + 1);
    if (port_text.empty())
        return false;

    // The path is one NUL-terminated string, so the port text can be handed to strtol as it is.
    char const *const begin = path.c_str() + socket_prefix.size() + colon + 1;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good port.
    errno = 0;
    long const value = std::strtol(begin, &end, 10);
    // The number must reach the end of the path and fit 16 bits: "80x" stops at the x, "70000" is
    // too large, and "b:80", left over from a host with a second colon, has no digits at its
    // start.
    if (end == begin || *end != '\0' || errno == ERANGE || value < 0 || value > 65535)
        return false;

    std::memcpy(host, rest.data(), colon);
    host[colon] = '\0';
    port = std::uint16_t(value);
    return true;
}

// Takes the first result of the lookup and does not try later ones. The return value says whether
// `address` holds a usable host; the port is written either way.
bool resolve_ipv4(char const *host, std::uint16_t port, sockaddr_in &address) noexcept
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *results = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &results) != 0 || !results)
        return false;
    bool const usable = results->ai_family == AF_INET && results->ai_addrlen >= sizeof(sockaddr_in);
    if (usable)
        std::memcpy(&address, results->ai_addr, sizeof(sockaddr_in));
    ::freeaddrinfo(results);
    // The lookup was given no service name, so the port is filled in here, in network byte order.
    // It must follow the copy, which would overwrite it.
    address.sin_port = htons(port);
    return usable;
}

// Turns off Nagle's algorithm, so small writes are not held back until earlier data is
// acknowledged.
int set_no_delay(int fd) noexcept
{
    int const on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// A blocking connect that a signal interrupted goes on in the background; wait for its outcome.
int connect_retrying(int fd, sockaddr_in const &address) noexcept
{
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) == 0)
        return 0;
    if (errno != EINTR)
        return -1;
    // Calling connect again would report an attempt in progress or already finished rather than
    // its result. The socket becomes writable once the attempt has ended, whether it succeeded or
    // failed.
    pollfd waiting{fd, POLLOUT, 0};
    int ready;
    do
        ready = ::poll(&waiting, 1, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    // Being writable does not tell success from failure; SO_ERROR holds the outcome, with 0 for a
    // connection that was made.
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        return -1;
    if (error != 0)
    {
        // The cause arrives as a value, not through errno, where the callers look for it.
        errno = error;
        return -1;
    }
    return 0;
}

// Sets up a connected or listening socket; -1 with errno set on failure (nothing left open).
int open_tcp(sockaddr_in const &address, bool listening) noexcept
{
    // The listener is non-blocking so that a client who gives up between the poll and the
    // accept cannot stall a read; the accepted connection is blocking, like a client's.
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (listening ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    bool ok = set_no_delay(fd) == 0;
    if (ok && listening)
    {
        int const on = 1;
        // SO_REUSEADDR must be set before bind to have an effect there; it lets a restarted server
        // take its port again while old connections linger in TIME_WAIT. The chain stops at the
        // first failure, leaving that call's errno in place.
        ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 &&
             ::bind(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    }
    else if (ok)
    {
        ok = connect_retrying(fd, address) == 0;
    }
    if (!ok)
    {
        // A plain close could replace the errno that win_open_socket is about to convert.
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

// A TCP connection, or a server waiting for its one client.
class win_osd_socket final : public posix_listening_stream_file
{
public:
    win_osd_socket(int fd, bool listening) noexcept : posix_listening_stream_file(fd, listening, SOCK_CLOEXEC) {}

    std::error_condition read(void *buffer, std::uint64_t offset, std::uint32_t length,
                              std::uint32_t &actual) noexcept override
    {
        // A timeout of 0 makes this a pure check, so the blocking receive further down is reached
        // once there is something to report.
        pollfd readable{fd(), POLLIN, 0};
        int ready;
        do
            ready = ::poll(&readable, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return errno_condition(errno);

        // A hang-up or an error counts as readable: the receive then reports what happened.
        if (ready == 0 || !(readable.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        {
            actual = 0;
            return std::errc::operation_would_block;
        }
        std::error_condition const err = posix_listening_stream_file::read(buffer, offset, length, actual);
        // A client that went away before it was taken reads like nothing readable: keep listening.
        if (err == std::errc::operation_would_block)
            actual = 0;
        return err;
    }

    // Sends as much as fits and may stop short: if 400 of 1000 bytes fit, it succeeds with
    // `actual` at 400 and the caller has to send the rest. On failure `actual` is not written.
    std::error_condition write_some(void const *buffer, std::uint32_t length, std::uint32_t &actual) noexcept
    {
        ssize_t put;
        do
            put = ::send(fd(), buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (put < 0 && errno == EINTR);
        if (put < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? std::errc::operation_would_block
                                                             : errno_condition(errno);
        actual = std::uint32_t(put);
        return {};
    }

    int local_port() const noexcept
    {
        sockaddr_in address{};
        socklen_t size = sizeof(address);
        if (::getsockname(fd(), reinterpret_cast<sockaddr *>(&address), &size) != 0 || address.sin_family != AF_INET)
            return -1;
        return ntohs(address.sin_port);
    }

private:
    // The result is dropped, so a client is kept even if the option cannot be set on it.
    void prepare_client(int client) noexcept override { set_no_delay(client); }
};

} // namespace

} // namespace osd::detail

// A cheap test of the path's form, looser than the parser: "socket.:80" passes here, yet
// win_open_socket rejects it for its empty host.
bool win_check_socket_path(std::string const &path) noexcept
{
    return path.compare(0, osd::detail::socket_prefix.size(), osd::detail::socket_prefix) == 0 &&
           path.find(':') != std::string::npos;
}

std::error_condition win_open_socket(std::string const &path, std::uint32_t openflags, std::unique_ptr<osd_file> &file,
                                     std::uint64_t &filesize) noexcept
{
    using namespace osd::detail;

    // A path with a NUL inside would name a different host in the C calls below.
    if (path.find('\0') != std::string::npos)
        return std::errc::invalid_argument;
    char host[max_host_length + 1];
    std::uint16_t port = 0;
    if (!parse_socket_path(path, host, port))
        return std::errc::invalid_argument;

    sockaddr_in address{};
    if (!resolve_ipv4(host, port, address))
        return std::errc::no_such_file_or_directory;

    bool const listening = (openflags & OPEN_FLAG_CREATE) != 0;
    int const fd = open_tcp(address, listening);
    if (fd < 0)
        return errno_condition(errno);

    // The function is noexcept, so a throwing new would end the program. Until the object exists
    // nothing else owns the descriptor, which is why the failure branch closes it.
    std::unique_ptr<osd_file> object(new (std::nothrow) win_osd_socket(fd, listening));
    if (!object)
    {
        ::close(fd);
        return std::errc::not_enough_memory;
    }
    file = std::move(object);
    filesize = 0;
    return {};
}

int win_socket_local_port(osd_file &file) noexcept
{
    // The pointer form of dynamic_cast yields null for another kind of file, where the reference
    // form would throw.
    auto *const socket = dynamic_cast<osd::detail::win_osd_socket *>(&file);
    return socket ? socket->local_port() : -1;
}

std::error_condition win_socket_write_some(osd_file &file, void const *buffer, std::uint32_t length,
                                           std::uint32_t &actual) noexcept
{
    if (auto *const socket = dynamic_cast<osd::detail::win_osd_socket *>(&file))
        return socket->write_some(buffer, length, actual);
    return file.write(buffer, 0, length, actual);
}

bool win_init_sockets() noexcept
{
    return true;
}

void win_cleanup_sockets() noexcept {}

// Takes Winsock numbers, not this host's errno values: 11, which is EAGAIN on Linux, would fall
// through to io_error, while 10035 gives operation_would_block.
std::error_condition wsa_error_to_error_condition(int e) noexcept
{
    switch (e)
    {
    case 0:
        // A default-constructed condition has the value 0 and tests as false, which means success.
        return {};
    case 8:
        return std::errc::not_enough_memory;
    case 87:
    case 10022:
        return std::errc::invalid_argument;
    case 10004:
        return std::errc::interrupted;
    case 10009:
        return std::errc::bad_file_descriptor;
    case 10013:
        return std::errc::permission_denied;
    case 10014:
        return std::errc::bad_address;
    case 10024:
        return std::errc::too_many_files_open;
    case 10035:
        return std::errc::operation_would_block;
    case 10036:
        return std::errc::operation_in_progress;
    case 10037:
        return std::errc::connection_already_in_progress;
    case 10038:
        return std::errc::not_a_socket;
    case 10039:
        return std::errc::destination_address_required;
    case 10040:
        return std::errc::message_size;
    case 10041:
        return std::errc::wrong_protocol_type;
    case 10042:
        return std::errc::no_protocol_option;
    case 10043:
        return std::errc::protocol_not_supported;
    case 10045:
        return std::errc::operation_not_supported;
    case 10047:
        return std::errc::address_family_not_supported;
    case 10048:
        return std::errc::address_in_use;
    case 10049:
        return std::errc::address_not_available;
    case 10050:
        return std::errc::network_down;
    case 10051:
        return std::errc::network_unreachable;
    case 10052:
        return std::errc::network_reset;
    case 10053:
        return std::errc::connection_aborted;
    case 10054:
        return std::errc::connection_reset;
    case 10055:
        return std::errc::no_buffer_space;
    case 10056:
        return std::errc::already_connected;
    case 10057:
        return std::errc::not_connected;
    case 10060:
        return std::errc::timed_out;
    case 10061:
        return std::errc::connection_refused;
    case 10065:
        return std::errc::host_unreachable;
    case 10103:
        return std::errc::operation_canceled;
    default:
        return std::errc::io_error;
    }
}
