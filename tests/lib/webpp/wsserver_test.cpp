// The WebSocket layer's standalone listening mode on an ephemeral port: its own handshake
// parse, route order, echo through the send queue and the idle limit.
#include "lib/webpp/wsserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using connection_ptr = std::shared_ptr<webpp::SocketServerBase::Connection>;

// Runs the server on its own thread while the test acts as the client through a plain loopback
// socket. A test calls start() before open(), and m_closed is shared by both threads under m_lock.
class WebSocketStandalone : public ::testing::Test
{
protected:
    void start(long idle = 0)
    {
        // With port 0 the system picks a free port, which bound_port() reports once the server
        // listens.
        m_server.config.port = 0;
        m_server.config.timeout_idle = idle;
        // The fixture supplies the context so that the destructor can stop the server's loop from
        // the test's thread.
        m_server.io_context = std::make_shared<asio::io_context>();
        auto const echo = [this](std::string name)
        {
            // The name is captured by value because the handler outlives the call to echo. The
            // X-Name header is looked up without a check, so each client must send it, as open()
            // does.
            return [this, name](connection_ptr connection, std::shared_ptr<webpp::SocketServerBase::Message> message)
            {
                auto reply = std::make_shared<webpp::SocketServerBase::SendStream>();
                *reply << name << ":" << connection->path << ":" << connection->header.find("X-Name")->second << ":"
                       << message->string();
                m_server.send(connection, reply);
            };
        };
        m_server.route("/:x").on_message = echo("param");
        m_server.route("/a").on_message = echo("a");
        m_server.route("/idle/now").on_close = [this](connection_ptr, int status, std::string const &reason)
        {
            std::lock_guard const lock(m_lock);
            m_closed = std::to_string(status) + " " + reason;
        };
        // The thread starts after the routes are set, so they are never changed while the server
        // is reading them.
        m_thread = std::thread([this] { m_server.start(); });
        // Waits at most 200 times 5 ms, about one second, for the other thread to bind.
        for (int i = 0; i < 200 && m_server.bound_port() == 0; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_NE(m_server.bound_port(), 0);
    }

    ~WebSocketStandalone() override
    {
        // The context is null if start() was never called. Stopping comes before joining, or the
        // join would wait for a loop that has no reason to end.
        if (m_server.io_context)
            m_server.io_context->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Handshake on a new connection; returns the socket and what came back up to the blank line.
    static constexpr char HANDSHAKE[] =
        "HTTP/1.1 101 Web Socket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

    // The caller owns the returned descriptor and closes it.
    int open(std::string const &path, std::string &handshake)
    {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_server.bound_port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)), 0);
        std::string const request =
            "GET " + path + " HTTP/1.1\r\nHost: x\r\nX-Name: n\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The size leaves out the literal's terminating zero. Reading exactly this many bytes
        // keeps a frame that follows at once in the socket for the next receive().
        handshake = receive(fd, sizeof(HANDSHAKE) - 1);
        return fd;
    }

    // Returns fewer than count bytes when the time runs out, the peer closes or a call fails, so
    // callers compare the contents.
    static std::string receive(int fd, std::size_t count, std::chrono::milliseconds wait = 2000ms)
    {
        std::string got;
        auto const until = std::chrono::steady_clock::now() + wait;
        while (got.size() < count)
        {
            // The time left is worked out again each round, so bytes that trickle in cannot
            // stretch the total wait.
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd waiting{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0)
                break;
            char chunk[4096];
            ssize_t const n = ::recv(fd, chunk, std::min(sizeof(chunk), count - got.size()), 0);
            if (n <= 0)
                break;
            got.append(chunk, std::size_t(n));
        }
        return got;
    }

    static std::string masked_text(std::string const &payload)
    {
        // A final text frame with the mask bit set and the key 1, 2, 3, 4. The length must fit the
        // short form, at most 125 bytes. "hi" goes out as 0x69 0x6b, from 0x68 ^ 1 and 0x69 ^ 2.
        std::string frame = {char(0x81), char(0x80 | payload.size()), 1, 2, 3, 4};
        for (std::size_t i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ (i % 4 + 1));
        return frame;
    }

    webpp::ws_server m_server;
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_closed;
};

TEST(WebSocketHandshake, AcceptValueOfTheRfcExample)
{
    EXPECT_EQ(webpp::SocketServerBase::accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketStandalone, HandshakesRoutesInTextOrderAndEchoes)
{
    start();
    std::string handshake;
    int const fd = open("/a", handshake);
    EXPECT_EQ(handshake, HANDSHAKE);
    std::string const frame = masked_text("hi");
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    // "/:x" sorts before "/a", and both match.
    std::string const expected = "param:/a:n:hi";
    // The server's frame is unmasked, so its header is two bytes: 0x81 and the length, here 13.
    EXPECT_EQ(receive(fd, 2 + expected.size()), std::string("\x81") + char(expected.size()) + expected);
    ::close(fd);
}

TEST_F(WebSocketStandalone, AnIdleConnectionIsClosed)
{
    start(1);
    std::string handshake;
    int const fd = open("/idle/now", handshake);
    EXPECT_EQ(handshake.substr(0, 12), "HTTP/1.1 101");
    auto const started = std::chrono::steady_clock::now();
    // The length 0x0e is 14: two bytes of status, 0x03e8 or 1000, and the twelve characters of the
    // reason. With the two header bytes that makes 16.
    EXPECT_EQ(receive(fd, 16, 3000ms), std::string("\x88\x0e\x03\xe8idle timeout", 16));
    EXPECT_GT(std::chrono::steady_clock::now() - started, 700ms);
    // The peer answers the close frame.
    std::string const close = {char(0x88), char(0x80), 0, 0, 0, 0};
    ::send(fd, close.data(), close.size(), MSG_NOSIGNAL);
    // Nothing is expected here. The wait gives the server time to take the answer and run on_close
    // before m_closed is read.
    receive(fd, 100, 500ms);
    ::close(fd);
    std::lock_guard const lock(m_lock);
    // The answering close frame has no payload, so the handler sees status 0 and no reason, not
    // the 1000 sent by the server.
    EXPECT_EQ(m_closed, "0 ");
}

} // namespace
