// The web server's hot paths against the plainest code that does the same job:
// - 10,000 keep-alive GETs of a 1 KiB body over loopback from one client, against an asio
//   server that reads each request up to its blank line and writes the same prebuilt answer;
// - 100,000 server-to-client text frames of 125 bytes through the send queue, against asio
//   writes of the same prebuilt header and payload on the same kind of socket.
#include "benchsupport.h"

#include "httpserver.h"
#include "wsserver.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{

constexpr int REQUESTS = 10000;
std::string const BODY(1024, 'x');
std::string const REQUEST = "GET /api/machine HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// One client sending requests one after the other, each read whole before the next.
void run_client(unsigned short port, int requests, std::size_t answer_size)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
        throw std::runtime_error("connect");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::string buffer(answer_size, '\0');
    for (int i = 0; i < requests; ++i)
    {
        if (::send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL) != ssize_t(REQUEST.size()))
            throw std::runtime_error("send");
        std::size_t got = 0;
        while (got < answer_size)
        {
            ssize_t const n = ::recv(fd, buffer.data() + got, answer_size - got, 0);
            if (n <= 0)
                throw std::runtime_error("recv");
            got += std::size_t(n);
        }
    }
    ::close(fd);
}

struct running_loop
{
    std::shared_ptr<asio::io_context> context = std::make_shared<asio::io_context>();
    std::thread thread;

    void start()
    {
        thread = std::thread(
            [this]
            {
                auto const work = asio::make_work_guard(*context);
                context->run();
            });
    }
    ~running_loop()
    {
        context->stop();
        if (thread.joinable())
            thread.join();
    }
};

void BM_keepalive_get(benchmark::State &state)
{
    running_loop loop;
    webpp::http_server server;
    server.config.port = 0;
    server.io_context = loop.context;
    server.external_io_context = true;
    server.on_get("/api/machine",
                  [](std::shared_ptr<webpp::ServerBase::Response> response, std::shared_ptr<webpp::ServerBase::Request>)
                  {
                      response->type("application/json");
                      response->status(200);
                      response->send(BODY);
                  });
    server.start();
    loop.start();
    std::size_t const answer = std::string("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Type: "
                                           "application/json\r\nContent-Length: 1024\r\n\r\n")
                                   .size() +
                               BODY.size();
    for (auto _ : state)
    {
        auto const started = std::chrono::steady_clock::now();
        run_client(server.bound_port(), REQUESTS, answer);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    loop.context->stop();
    loop.thread.join();
    server.stop();
}
BENCHMARK(BM_keepalive_get)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: read up to the blank line, write the prebuilt answer, again.
class reference_session : public std::enable_shared_from_this<reference_session>
{
public:
    reference_session(asio::ip::tcp::socket socket, std::string const &answer)
        : m_socket(std::move(socket)), m_answer(answer)
    {
    }
    void read()
    {
        asio::async_read_until(m_socket, m_buffer, "\r\n\r\n",
                               [self = shared_from_this()](std::error_code const &error, std::size_t length)
                               {
                                   if (error)
                                       return;
                                   self->m_buffer.consume(length);
                                   asio::async_write(self->m_socket, asio::buffer(self->m_answer),
                                                     [self](std::error_code const &error, std::size_t)
                                                     {
                                                         if (!error)
                                                             self->read();
                                                     });
                               });
    }

private:
    asio::ip::tcp::socket m_socket;
    asio::streambuf m_buffer;
    std::string const &m_answer;
};

void BM_reference_asio(benchmark::State &state)
{
    running_loop loop;
    std::string const answer =
        "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Type: application/json\r\nContent-Length: 1024\r\n\r\n" +
        BODY;
    asio::ip::tcp::acceptor acceptor(*loop.context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::function<void()> accept = [&]
    {
        acceptor.async_accept(
            [&](std::error_code const &error, asio::ip::tcp::socket socket)
            {
                if (error)
                    return;
                socket.set_option(asio::ip::tcp::no_delay(true));
                std::make_shared<reference_session>(std::move(socket), answer)->read();
                accept();
            });
    };
    accept();
    loop.start();
    for (auto _ : state)
    {
        auto const started = std::chrono::steady_clock::now();
        run_client(acceptor.local_endpoint().port(), REQUESTS, answer.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    loop.context->stop();
    loop.thread.join();
}
BENCHMARK(BM_reference_asio)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_keepalive_get/iterations:3/manual_time", "BM_reference_asio/iterations:3/manual_time", 1.25);

namespace
{

constexpr int FRAMES = 100000;
std::string const PAYLOAD(125, 'p');

// A connected pair: the server's side accepted on the loop's context, the reader's a plain socket
// that reads `total` bytes on its own thread.
struct frame_pair
{
    running_loop loop;
    std::shared_ptr<webpp::socket_type> server_side;
    int reader = -1;

    frame_pair()
    {
        asio::ip::tcp::acceptor acceptor(*loop.context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        reader = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(acceptor.local_endpoint().port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(reader, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
            throw std::runtime_error("connect");
        server_side = std::make_shared<webpp::socket_type>(*loop.context);
        acceptor.accept(*server_side);
        server_side->set_option(asio::ip::tcp::no_delay(true));
        loop.start();
    }
    ~frame_pair()
    {
        loop.context->stop();
        if (loop.thread.joinable())
            loop.thread.join();
        ::close(reader);
    }

    void read(std::size_t total)
    {
        std::vector<char> buffer(1 << 16);
        std::size_t got = 0;
        while (got < total)
        {
            ssize_t const n = ::recv(reader, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                throw std::runtime_error("recv");
            got += std::size_t(n);
        }
    }
};

void BM_send_frames(benchmark::State &state)
{
    frame_pair pair;
    webpp::ws_server server;
    auto const connection = std::make_shared<webpp::SocketServerBase::Connection>(pair.server_side, *pair.loop.context);
    for (auto _ : state)
    {
        auto const started = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i)
        {
            auto stream = std::make_shared<webpp::SocketServerBase::SendStream>();
            *stream << PAYLOAD;
            server.send(connection, stream, nullptr, 0x81);
        }
        pair.read(std::size_t(FRAMES) * (PAYLOAD.size() + 2));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_send_frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: the prebuilt header and payload, each written whole, one frame after another.
void BM_reference_frames(benchmark::State &state)
{
    frame_pair pair;
    std::string const header = {char(0x81), char(PAYLOAD.size())};
    for (auto _ : state)
    {
        auto const started = std::chrono::steady_clock::now();
        auto left = std::make_shared<int>(FRAMES);
        auto write = std::make_shared<std::function<void()>>();
        *write = [&pair, &header, left, write] {
            asio::async_write(*pair.server_side, asio::buffer(header), [&pair, left, write](std::error_code const &, std::size_t) {
                asio::async_write(*pair.server_side, asio::buffer(PAYLOAD), [left, write](std::error_code const &, std::size_t) {
                    if (--*left > 0)
                        (*write)();
                });
            });
        };
        asio::post(*pair.loop.context, [write] { (*write)(); });
        pair.read(std::size_t(FRAMES) * (PAYLOAD.size() + 2));
        *write = nullptr;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_reference_frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_send_frames/iterations:3/manual_time", "BM_reference_frames/iterations:3/manual_time", 1.3);
