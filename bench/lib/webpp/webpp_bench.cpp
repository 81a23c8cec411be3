// The web server's hot paths against the plainest code that does the same job:
// - 10,000 keep-alive GETs of a 1 KiB body over loopback from one client, against libmicrohttpd
//   (its internal polling thread) answering the same body from memory, and against an asio
//   server that reads each request up to its blank line and writes the same prebuilt answer;
// - the same GETs of "/api/machine" answered by a handler registered with the HTTP manager,
//   against the same references (the four servers take the client in alternating rounds);
// - 100,000 server-to-client text frames of 125 bytes through the send queue, against asio
//   writes of the same prebuilt header and payload on the same kind of socket;
// - 100,000 masked 1 KiB client frames read, unmasked and delivered to on_message, against asio
//   reads of the same bytes with a plain XOR unmask loop;
// - routing a GET over 20 registered patterns to the last of them (the route function called,
//   its empty answer handed to the socket), against std::regex_match of the same 20 expressions
//   in the same order.
#include "bench/support/benchsupport.h"

#include "emu/http.h"
#include "lib/webpp/httpserver.h"
#include "lib/webpp/path2regex.h"
#include "lib/webpp/wsserver.h"

#include <benchmark/benchmark.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int REQUESTS = 10000;
std::string const BODY(1024, 'x');
std::string const REQUEST = "GET /api/machine HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A socket connected to the port on 127.0.0.1.
int connect_loopback(unsigned short port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
        throw std::runtime_error("connect");
    return fd;
}

// One client sending requests one after the other, each read whole before the next.
void run_client(unsigned short port, int requests, std::size_t answer_size)
{
    int const fd = connect_loopback(port);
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

// What every server of these cases answers.
std::string const ANSWER =
    "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Type: application/json\r\nContent-Length: 1024\r\n\r\n" +
    BODY;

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

// The length of one whole answer of the server on the port: its header block and its content.
std::size_t answer_length(unsigned short port)
{
    int const fd = connect_loopback(port);
    if (::send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL) != ssize_t(REQUEST.size()))
        throw std::runtime_error("probe");
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
        head += c;
    ::close(fd);
    auto const field = head.find("Content-Length: ");
    if (field == std::string::npos)
        throw std::runtime_error("no Content-Length");
    return head.size() + std::stoul(head.substr(field + 16));
}

// The request's first call only marks it (answering there would end the connection after the
// answer); the second answers.
MHD_Result answer_from_memory(void *response, MHD_Connection *connection, char const *, char const *, char const *,
                              char const *, std::size_t *, void **request)
{
    static int seen;
    if (!*request)
    {
        *request = &seen;
        return MHD_YES;
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, static_cast<MHD_Response *>(response));
}

// The four servers run side by side and the client takes them in turn, a round of ROUND_REQUESTS
// GETs each, so that a change in the host's load touches all alike (run one after the other,
// each for a second, their ratios moved by half on a busy host); each benchmark reports its own
// server's rounds.
constexpr int ROUNDS = 20;
constexpr int ROUND_REQUESTS = REQUESTS / ROUNDS;

struct get_rounds
{
    std::vector<double> server, manager, asio, microhttpd; // seconds per round
};

get_rounds measure_get_rounds()
{
    // The HTTP layer alone, answering from a route.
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

    // The manager with a registered handler, on its own thread.
    http_manager manager(true, 0, ".");
    manager.add_http_handler("/api/machine",
                             [](http_manager::http_request_ptr, http_manager::http_response_ptr response)
                             {
                                 response->set_content_type("application/json");
                                 response->set_status(200);
                                 response->set_body(BODY);
                             });

    // Plain asio on the same loop as the HTTP layer.
    asio::ip::tcp::acceptor acceptor(*loop.context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::function<void()> accept = [&]
    {
        acceptor.async_accept(
            [&](std::error_code const &error, asio::ip::tcp::socket socket)
            {
                if (error)
                    return;
                socket.set_option(asio::ip::tcp::no_delay(true));
                std::make_shared<reference_session>(std::move(socket), ANSWER)->read();
                accept();
            });
    };
    accept();
    loop.start();

    // libmicrohttpd with its internal polling thread.
    MHD_Response *const response =
        MHD_create_response_from_buffer(BODY.size(), const_cast<char *>(BODY.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "application/json");
    MHD_Daemon *const daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0,
                                                nullptr, nullptr, &answer_from_memory, response, MHD_OPTION_END);
    if (!daemon)
    {
        MHD_destroy_response(response);
        throw std::runtime_error("libmicrohttpd did not start");
    }
    unsigned short const microhttpd_port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    std::size_t const microhttpd_answer = answer_length(microhttpd_port);

    auto const round = [](unsigned short port, std::size_t answer)
    { return zelk::bench::timed([&] { run_client(port, ROUND_REQUESTS, answer); }); };
    // One round of each first: connections, buffers and caches warm up.
    get_rounds rounds;
    for (int i = 0; i <= ROUNDS; ++i)
    {
        double const times[] = {round(server.bound_port(), ANSWER.size()), round(manager.port(), ANSWER.size()),
                                round(acceptor.local_endpoint().port(), ANSWER.size()),
                                round(microhttpd_port, microhttpd_answer)};
        if (i == 0)
            continue;
        rounds.server.push_back(times[0]);
        rounds.manager.push_back(times[1]);
        rounds.asio.push_back(times[2]);
        rounds.microhttpd.push_back(times[3]);
    }
    MHD_stop_daemon(daemon);
    MHD_destroy_response(response);
    loop.context->stop();
    loop.thread.join();
    server.stop();
    return rounds;
}

get_rounds const &measured_get_rounds()
{
    static get_rounds const rounds = measure_get_rounds();
    return rounds;
}

void report_rounds(benchmark::State &state, std::vector<double> get_rounds::*side)
{
    std::size_t round = 0;
    for (auto _ : state)
        state.SetIterationTime((measured_get_rounds().*side)[round++]);
}

void BM_keepalive_get(benchmark::State &state)
{
    report_rounds(state, &get_rounds::server);
}
void BM_manager_handler(benchmark::State &state)
{
    report_rounds(state, &get_rounds::manager);
}
void BM_reference_asio(benchmark::State &state)
{
    report_rounds(state, &get_rounds::asio);
}
void BM_reference_microhttpd(benchmark::State &state)
{
    report_rounds(state, &get_rounds::microhttpd);
}
BENCHMARK(BM_keepalive_get)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_manager_handler)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_asio)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_microhttpd)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_keepalive_get/iterations:20/manual_time", "BM_reference_microhttpd/iterations:20/manual_time",
                 1.25);
ZELK_BENCH_RATIO("BM_manager_handler/iterations:20/manual_time", "BM_reference_microhttpd/iterations:20/manual_time",
                 1.25);
ZELK_BENCH_RATIO("BM_keepalive_get/iterations:20/manual_time", "BM_reference_asio/iterations:20/manual_time", 1.25);
ZELK_BENCH_RATIO("BM_manager_handler/iterations:20/manual_time", "BM_reference_asio/iterations:20/manual_time", 1.25);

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
        *write = [&pair, &header, left, write]
        {
            asio::async_write(*pair.server_side, asio::buffer(header),
                              [&pair, left, write](std::error_code const &, std::size_t)
                              {
                                  asio::async_write(*pair.server_side, asio::buffer(PAYLOAD),
                                                    [left, write](std::error_code const &, std::size_t)
                                                    {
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

namespace
{

constexpr int CLIENT_FRAMES = 100000;
constexpr std::size_t CLIENT_PAYLOAD = 1024;

// 100,000 masked client frames of 1 KiB (16-bit length form) in one block.
std::string const &client_frames()
{
    static std::string const frames = []
    {
        std::string one = {
            char(0x82), char(0x80 | 126), char(CLIENT_PAYLOAD >> 8), char(CLIENT_PAYLOAD & 0xff), 1, 2, 3, 4};
        for (std::size_t i = 0; i < CLIENT_PAYLOAD; ++i)
            one += char(('a' + i % 26) ^ (i % 4 + 1));
        std::string all;
        all.reserve(one.size() * CLIENT_FRAMES);
        for (int i = 0; i < CLIENT_FRAMES; ++i)
            all += one;
        return all;
    }();
    return frames;
}

int connect_to(unsigned short port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) != 0)
        throw std::runtime_error("connect");
    return fd;
}

void send_all(int fd, std::string const &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        ssize_t const n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send");
        sent += std::size_t(n);
    }
}

template <typename Done> void wait_for(Done const &done)
{
    while (!done())
        std::this_thread::yield();
}

void BM_read_frames(benchmark::State &state)
{
    webpp::ws_server server;
    server.config.port = 0;
    server.io_context = std::make_shared<asio::io_context>();
    std::atomic<int> delivered{0};
    server.route("/").on_message = [&delivered](std::shared_ptr<webpp::SocketServerBase::Connection>,
                                                std::shared_ptr<webpp::SocketServerBase::Message> message)
    {
        if (message->size() == CLIENT_PAYLOAD)
            ++delivered;
    };
    std::thread loop([&server] { server.start(); });
    wait_for([&server] { return server.bound_port() != 0; });
    int const fd = connect_to(server.bound_port());
    send_all(fd, "GET / HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    char handshake[129];
    for (std::size_t got = 0; got < sizeof(handshake);)
        got += std::size_t(std::max<ssize_t>(0, ::recv(fd, handshake + got, sizeof(handshake) - got, 0)));
    for (auto _ : state)
    {
        delivered = 0;
        auto const started = std::chrono::steady_clock::now();
        send_all(fd, client_frames());
        wait_for([&delivered] { return delivered == CLIENT_FRAMES; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    ::close(fd);
    server.io_context->stop();
    loop.join();
}
BENCHMARK(BM_read_frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: each frame's header, then its key and payload, read and unmasked in place.
class reference_reader : public std::enable_shared_from_this<reference_reader>
{
public:
    reference_reader(asio::ip::tcp::socket socket, std::atomic<int> &delivered)
        : m_socket(std::move(socket)), m_delivered(delivered)
    {
    }
    void read()
    {
        asio::async_read(m_socket, asio::buffer(m_frame, 4),
                         [self = shared_from_this()](std::error_code const &error, std::size_t)
                         {
                             if (error)
                                 return;
                             std::size_t const length =
                                 (std::size_t(std::uint8_t(self->m_frame[2])) << 8) | std::uint8_t(self->m_frame[3]);
                             asio::async_read(self->m_socket, asio::buffer(self->m_frame, length + 4),
                                              [self, length](std::error_code const &error, std::size_t)
                                              {
                                                  if (error)
                                                      return;
                                                  for (std::size_t i = 0; i < length; ++i)
                                                      self->m_payload[i] =
                                                          char(self->m_frame[4 + i] ^ self->m_frame[i & 3]);
                                                  if (length == CLIENT_PAYLOAD)
                                                      ++self->m_delivered;
                                                  self->read();
                                              });
                         });
    }

private:
    asio::ip::tcp::socket m_socket;
    std::atomic<int> &m_delivered;
    char m_frame[CLIENT_PAYLOAD + 8];
    char m_payload[CLIENT_PAYLOAD];
};

void BM_reference_read_frames(benchmark::State &state)
{
    running_loop loop;
    std::atomic<int> delivered{0};
    asio::ip::tcp::acceptor acceptor(*loop.context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    int const fd = connect_to(acceptor.local_endpoint().port());
    asio::ip::tcp::socket socket(*loop.context);
    acceptor.accept(socket);
    std::make_shared<reference_reader>(std::move(socket), delivered)->read();
    loop.start();
    for (auto _ : state)
    {
        delivered = 0;
        auto const started = std::chrono::steady_clock::now();
        send_all(fd, client_frames());
        wait_for([&delivered] { return delivered == CLIENT_FRAMES; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    ::close(fd);
    loop.context->stop();
    loop.thread.join();
}
BENCHMARK(BM_reference_read_frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Routes in pattern-text order: "/api/p00/:id" to "/api/p19/:id"; the request takes the last.
std::string route_pattern(int i)
{
    return "/api/p" + std::string(1, char('0' + i / 10)) + char('0' + i % 10) + "/:id";
}
std::string const ROUTED_PATH = "/api/p19/42";

// The server's own routing, reached through a derived class: no connection, no time limits.
class routing_server : public webpp::http_server
{
public:
    void route(std::shared_ptr<webpp::socket_type> const &socket, std::shared_ptr<Request> const &request)
    {
        find_resource(socket, request);
    }
};

void BM_find_resource(benchmark::State &state)
{
    routing_server server;
    server.io_context = std::make_shared<asio::io_context>();
    server.config.timeout_content = 0;
    int routed = 0;
    for (int i = 0; i < 20; ++i)
        server.on_get(route_pattern(i), [&routed](auto, auto) { ++routed; });
    auto const socket = std::make_shared<webpp::socket_type>(*server.io_context);
    auto const request = std::make_shared<webpp::ServerBase::Request>();
    request->method = "GET";
    request->path = ROUTED_PATH;
    request->http_version = "1.0";
    for (auto _ : state)
    {
        request->params.clear();
        server.route(socket, request);
        // The answer's write on the unconnected socket fails at once; its handler runs here.
        server.io_context->poll();
    }
    if (routed != int(state.iterations()) || request->params["id"] != "42")
        state.SkipWithError("the request was not routed to the last pattern");
}
BENCHMARK(BM_find_resource);

void BM_reference_regex_match(benchmark::State &state)
{
    std::vector<std::regex> expressions;
    for (int i = 0; i < 20; ++i)
        expressions.push_back(path2regex::path_to_regex(route_pattern(i)));
    int routed = 0;
    for (auto _ : state)
    {
        std::smatch match;
        for (std::regex const &expression : expressions)
        {
            if (std::regex_match(ROUTED_PATH, match, expression))
            {
                ++routed;
                break;
            }
        }
        benchmark::DoNotOptimize(match);
    }
    if (routed != int(state.iterations()))
        state.SkipWithError("no expression matched");
}
BENCHMARK(BM_reference_regex_match);

} // namespace

ZELK_BENCH_RATIO("BM_read_frames/iterations:3/manual_time", "BM_reference_read_frames/iterations:3/manual_time", 1.3);
ZELK_BENCH_RATIO("BM_find_resource", "BM_reference_regex_match", 1.1);
