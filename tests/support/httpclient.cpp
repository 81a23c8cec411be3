/*
 * Sends the request bytes over a new loopback TCP connection and gathers the answer until the
 * server closes or falls silent, then cuts it at the first blank line. The GET helper only builds
 * a request for that exchange, and the field lookup searches the head it cut out. Failures show in
 * the reply's flags and empty strings.
 */
#include "httpclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zelk::test
{

std::string http_reply::field(std::string const &name) const
{
    // The leading CR LF ties the match to the start of a line, so "Length" is not found inside
    // "Content-Length". One space after the colon is required.
    std::string const key = "\r\n" + name + ": ";
    std::size_t const at = head.find(key);
    if (at == std::string::npos)
        return {};
    std::size_t const start = at + key.size();
    // The head ends without CR LF, so for its last field find gives npos and substr runs to the
    // end.
    return head.substr(start, head.find("\r\n", start) - start);
}

http_reply http_exchange(unsigned short port, std::string const &request, int timeout_ms)
{
    http_reply reply;
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return reply;
    }
    reply.connected = true;
    std::size_t sent = 0;
    while (sent < request.size())
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would end the test program.
        ssize_t const wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            break;
        sent += std::size_t(wrote);
    }
    char chunk[16384];
    for (;;)
    {
        pollfd waiting{fd, POLLIN, 0};
        // The time starts anew for each wait; running out leaves closed false.
        if (::poll(&waiting, 1, timeout_ms) <= 0)
            break;
        ssize_t const got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            reply.closed = true;
            break;
        }
        reply.raw.append(chunk, std::size_t(got));
    }
    ::close(fd);
    std::size_t const blank = reply.raw.find("\r\n\r\n");
    if (blank != std::string::npos)
    {
        reply.head = reply.raw.substr(0, blank);
        reply.body = reply.raw.substr(blank + 4);
        reply.status_line = reply.head.substr(0, reply.head.find("\r\n"));
    }
    return reply;
}

http_reply http_get(unsigned short port, std::string const &target, std::string const &extra_fields)
{
    return http_exchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extra_fields + "\r\n");
}

} // namespace zelk::test
