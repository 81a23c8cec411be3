// The web server over any bytes from a loopback peer. An even first byte sends the rest as raw
// HTTP; an odd one sends an upgrade to the echo endpoint first and the rest as WebSocket frames.
// The peer then stops sending and reads until the server closes or 2 seconds pass. Aborts when
// the server afterwards no longer answers a plain GET with its route's body.
#include "fuzzsupport.h"

#include "emu/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{

int connect_loopback(unsigned short port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
        zelk::fuzz::contract_broken("the server does not take connections");
    return fd;
}

// Sends the bytes (as far as the server reads them), stops sending and reads to the end.
std::string exchange(unsigned short port, std::string const &bytes)
{
    int const fd = connect_loopback(port);
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        ssize_t const wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote <= 0)
        {
            pollfd waiting{fd, POLLOUT, 0};
            if (::poll(&waiting, 1, 500) <= 0)
                break;
            continue;
        }
        sent += std::size_t(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    std::string got;
    char chunk[4096];
    for (;;)
    {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) <= 0)
            break;
        ssize_t const n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        got.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return got;
}

http_manager &server()
{
    static std::unique_ptr<http_manager> const manager = []
    {
        auto made = std::make_unique<http_manager>(true, 0, "/nonexistent");
        made->add_http_handler("/a/:id",
                               [](http_request_ptr request, http_response_ptr response)
                               {
                                   response->set_content_type("text/plain");
                                   response->set_body("ok " + request->get_path() + " " +
                                                      std::to_string(request->get_body().size()));
                               });
        made->add_endpoint(
            "/e", nullptr,
            [](http_manager::websocket_connection_ptr connection, std::string const &message, int opcode)
            {
                connection->send_message(message, opcode);
                if (message == "close")
                    connection->close();
            },
            nullptr, nullptr);
        return made;
    }();
    return *manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    http_manager &http = server();
    std::string bytes(reinterpret_cast<char const *>(data), size);
    if (!bytes.empty())
    {
        bool const frames = (std::uint8_t(bytes[0]) & 1) != 0;
        bytes.erase(0, 1);
        if (frames)
            bytes = "GET /e HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" +
                    bytes;
    }
    exchange(http.port(), bytes);
    std::string const reply = exchange(http.port(), "GET /a/1 HTTP/1.0\r\n\r\n");
    if (reply != "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nok /a/1 0")
        zelk::fuzz::contract_broken("the server stopped answering");
    return 0;
}
