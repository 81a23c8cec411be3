// The HTTP layer against raw loopback peers: parsing, bounds, time limits, routing, keep-alive
// and the response format.
#include "lib/webpp/httpserver.h"

#include "tests/support/httpclient.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using zelk::test::http_exchange;

using request_ptr = std::shared_ptr<webpp::ServerBase::Request>;
using response_ptr = std::shared_ptr<webpp::ServerBase::Response>;

// A server on an ephemeral loopback port, its loop on a thread of its own.
class HttpLayer : public ::testing::Test
{
protected:
    // Handlers such as on_upgrade and on_error are set before this call, because from here on the
    // loop thread may read them. Routes may still be added later, since route() takes the server's
    // mutex. The limits are in seconds and default to 1.
    void start(long timeout_request = 1, long timeout_content = 1)
    {
        // Port 0 lets the kernel pick a free port, so parallel runs do not collide; bound_port()
        // gives the choice once start() has bound it.
        m_server.config.port = 0;
        m_server.config.timeout_request = timeout_request;
        m_server.config.timeout_content = timeout_content;
        m_server.io_context = m_context;
        // The fixture runs the loop itself, so start() returns with the port bound and the
        // requests are served on m_thread.
        m_server.external_io_context = true;
        m_server.start();
        m_thread = std::thread(
            [this]
            {
                // Without the guard run() would return as soon as the context had nothing pending;
                // with it the loop lasts until stop().
                auto const work = asio::make_work_guard(*m_context);
                m_context->run();
            });
    }

    ~HttpLayer() override
    {
        // The order matters: the loop is stopped and its thread joined first, so m_server.stop()
        // runs when no handler can be active on the other thread. A test that never called start()
        // has no joinable thread, hence the check.
        m_context->stop();
        if (m_thread.joinable())
            m_thread.join();
        m_server.stop();
    }

    // Only meaningful after start(), when the configured 0 has been replaced by a real port.
    unsigned short port() const { return m_server.bound_port(); }

    // Compiles the pattern to a regular expression, which also fills `keys` with its parameters,
    // and files the function under pattern first and method second. Two methods on one pattern
    // thus share an entry, and the same pair given twice replaces the function.
    void route(std::string const &method, std::string const &pattern, webpp::ServerBase::route_function function)
    {
        std::vector<path2regex::Token> keys;
        std::regex expression = path2regex::path_to_regex(pattern, keys);
        // The loop thread looks routes up while tests may still add some, as the "/hex" route
        // below is added to a running server.
        std::lock_guard const lock(m_server.resource_mutex);
        m_server.resource[webpp::regex_orderable(pattern, expression, keys)][method] = {keys, std::move(function)};
    }

    // Answers with the route's name, the path and every parameter.
    webpp::ServerBase::route_function answer(std::string const &name)
    {
        // The name is captured by value, since the function is stored in the server and outlives
        // this call.
        return [name](response_ptr response, request_ptr request)
        {
            std::string body = name + " " + request->path;
            for (auto const &[key, value] : request->params)
                body += " " + key + "=" + value;
            // The bar marks where the parameters end, so empty content still shows: route "a" on
            // "/a" gives "a /a|", five bytes, a length several expected answers below rely on.
            body += "|" + request->content.string();
            response->status(200);
            response->send(body);
        };
    }

    // Shared with m_server, which gets a copy of the pointer in start(). The thread is declared
    // last because it uses both of the members above it.
    std::shared_ptr<asio::io_context> m_context = std::make_shared<asio::io_context>();
    webpp::http_server m_server;
    std::thread m_thread;
};

// A connected raw client socket.
class raw_peer
{
public:
    // Does not throw when the connection fails; connected() tells. Success means that the kernel
    // completed the handshake, not that the server has accepted the connection yet.
    explicit raw_peer(unsigned short port)
    {
        // Close-on-exec keeps commands started by a test from inheriting the socket; an inherited
        // copy would hold the connection open after this object closed its own.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) == 0;
    }
    ~raw_peer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice. Declaring this also leaves the class without a
    // move constructor, so a vector has to hold the peers through pointers.
    raw_peer(raw_peer const &) = delete;

    bool connected() const { return m_connected; }
    // The port this end was given.
    unsigned short local_port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Returns false once the connection no longer takes bytes, which tests also use as a sign that
    // the server closed it.
    bool send(std::string const &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed connection into an error; otherwise SIGPIPE would end the whole test
            // program.
            ssize_t const wrote = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += std::size_t(wrote);
        }
        return true;
    }
    // What arrives within the time; `closed` tells whether the server closed meanwhile.
    std::string receive(std::chrono::milliseconds wait, bool *closed = nullptr, std::size_t enough = SIZE_MAX)
    {
        // Reading ends at the deadline, at a close, or once `enough` bytes are there. `enough`
        // does not cut the result, which may be longer, and a return because of it leaves `closed`
        // false even if the server closes right afterwards.
        std::string got;
        // The deadline is fixed once, so a server that trickles bytes cannot prolong the wait.
        auto const until = std::chrono::steady_clock::now() + wait;
        if (closed)
            *closed = false;
        while (got.size() < enough)
        {
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // A rest below one millisecond rounds down to 0 and ends the wait. A negative value
            // must not reach poll(), which would take it as no time limit at all.
            if (left.count() <= 0)
                break;
            pollfd waiting{m_fd, POLLIN, 0};
            // A timeout and a poll error both end the reading without reporting a close.
            if (::poll(&waiting, 1, int(left.count())) <= 0)
                break;
            char chunk[65536];
            ssize_t const n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed.
            if (n <= 0)
            {
                if (closed)
                    *closed = true;
                break;
            }
            got.append(chunk, std::size_t(n));
        }
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

TEST(HttpResponse, StatusLinesAndTheResponseFormat)
{
    // The last three rows pin the fallback: a code without a line of its own, be it 418, 0 or -1,
    // gets the 200 line.
    std::pair<int, char const *> const lines[] = {
        {201, "HTTP/1.0 201 Created\r\n"},
        {202, "HTTP/1.0 202 Accepted\r\n"},
        {204, "HTTP/1.0 204 No Content\r\n"},
        {300, "HTTP/1.0 300 Multiple Choices\r\n"},
        {301, "HTTP/1.0 301 Moved Permanently\r\n"},
        {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
        {304, "HTTP/1.0 304 Not Modified\r\n"},
        {400, "HTTP/1.0 400 Bad Request\r\n"},
        {401, "HTTP/1.0 401 Unauthorized\r\n"},
        {403, "HTTP/1.0 403 Forbidden\r\n"},
        {404, "HTTP/1.0 404 Not Found\r\n"},
        {500, "HTTP/1.0 500 Internal Server Error\r\n"},
        {501, "HTTP/1.0 501 Not Implemented\r\n"},
        {502, "HTTP/1.0 502 Bad Gateway\r\n"},
        {503, "HTTP/1.0 503 Service Unavailable\r\n"},
        {200, "HTTP/1.0 200 OK\r\n"},
        {418, "HTTP/1.0 200 OK\r\n"},
        {0, "HTTP/1.0 200 OK\r\n"},
        {-1, "HTTP/1.0 200 OK\r\n"},
    };
    for (auto const &[code, line] : lines)
        EXPECT_STREQ(webpp::status_line(code), line) << code;

    // No connection is needed here: the calls below only fill the response's own buffer, which is
    // then compared byte by byte.
    webpp::ServerBase::Response response(nullptr, nullptr);
    response.status(404).type("text/x");
    // A second type() adds another field instead of replacing the first, and an empty value is
    // still written; the expected text therefore has two Content-Type lines.
    response.type("");
    response.send("abc");
    auto const data = response.streambuf.data();
    std::string const expected =
        "HTTP/1.0 404 Not Found\r\nContent-Type: text/x\r\nContent-Type: \r\nContent-Length: 3\r\n\r\nabc";
    // Reading through data() consumes nothing, so size() must still report the whole response,
    // head included.
    EXPECT_EQ(std::string(asio::buffers_begin(data), asio::buffers_end(data)), expected);
    EXPECT_EQ(response.size(), expected.size());

    // Names that compare equal must hash equally, or a lookup in a hashed container would miss
    // them. The unequal pairs guard against a hash that ignores the last letter and a comparison
    // that stops at the shorter name.
    webpp::case_insensitive_hash const hash;
    EXPECT_EQ(hash("Content-Length"), hash("content-LENGTH"));
    EXPECT_NE(hash("Content-Length"), hash("Content-Lengti"));
    EXPECT_TRUE(webpp::case_insensitive_equals()("Upgrade", "uPGRADE"));
    EXPECT_FALSE(webpp::case_insensitive_equals()("Upgrade", "Upgrades"));
}

TEST_F(HttpLayer, RoutesByMethodAndPatternInTextOrder)
{
    // Atomic because the callback sets it on the loop thread while the test thread reads it.
    std::atomic<bool> upgraded{false};
    m_server.on_upgrade = [&upgraded](std::shared_ptr<webpp::socket_type>, request_ptr) { upgraded = true; };
    // Matches a single segment, so "/api/machine" and "/user/42" pass it by. It wins over "/a"
    // because ':' (0x3A) sorts before 'a' (0x61).
    route("GET", "/:x", answer("param"));
    route("GET", "/a", answer("a"));
    route("GET", "/api/machine", answer("api"));
    route("GET", "/user/:id", answer("user"));
    route("POST", "/post", answer("post"));
    {
        // The inner block releases the mutex before the server starts.
        std::lock_guard const lock(m_server.resource_mutex);
        m_server.default_resource["GET"] = answer("default");
    }
    start();

    // Shows also that a trailing slash and a different letter case still match a pattern, while a
    // method must match exactly. A query spoils the match of "/api/machine" and leads to the
    // default route.
    struct
    {
        char const *request;
        char const *body; // nullptr: no answer
    } const cases[] = {
        // "/:x" sorts before "/a".
        {"GET /a HTTP/1.0\r\n\r\n", "param /a x=a|"},
        {"GET /api/machine/ HTTP/1.0\r\n\r\n", "api /api/machine/|"},
        {"GET /API/Machine HTTP/1.0\r\n\r\n", "api /API/Machine|"},
        // The query is part of the matched text.
        {"GET /api/machine?x=1 HTTP/1.0\r\n\r\n", "default /api/machine?x=1|"},
        {"GET /user/42 HTTP/1.0\r\n\r\n", "user /user/42 id=42|"},
        // Methods are exact; POST has no default.
        {"get /a HTTP/1.0\r\n\r\n", nullptr},
        {"POST /a HTTP/1.0\r\n\r\n", nullptr},
        {"POST /post HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "post /post|abc"},
        // Repeated names all stay; names are case-insensitive.
        {"GET /x HTTP/1.0\r\ncontent-length: 0\r\n\r\n", "param /x x=x|"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.request);
        auto const reply = http_exchange(port(), c.request);
        // These are HTTP/1.0 requests, so the connection ends with the answer, or without one if
        // nothing matches.
        EXPECT_TRUE(reply.closed);
        if (c.body)
        {
            EXPECT_EQ(reply.status_line, "HTTP/1.0 200 OK");
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.field("Content-Length"), std::to_string(std::strlen(c.body)));
        }
        else
            EXPECT_EQ(reply.raw, "");
    }

    // An "Upgrade" field goes to the upgrade callback, whatever route the path has.
    auto const reply = http_exchange(port(), "GET /a HTTP/1.1\r\nUpgrade: x\r\n\r\n", 300);
    // The callback lets go of the socket without writing, so the client sees no bytes at all.
    EXPECT_EQ(reply.raw, "");
    EXPECT_TRUE(upgraded);
}

TEST_F(HttpLayer, KeepAliveByVersionUnlessConnectionSaysClose)
{
    route("GET", "/a", answer("a"));
    route("GET", "/peer",
          [](response_ptr response, request_ptr request)
          {
              response->status(200);
              response->send(request->remote_endpoint_address + ":" + std::to_string(request->remote_endpoint_port));
          });
    start();
    // The version decides first: 1.1 keeps the connection and 1.0 does not. "close" is matched in
    // any letter case and in any Connection field, so a first field "x" does not hide a second one
    // "CLOSE".
    struct
    {
        char const *head;
        bool kept;
    } const cases[] = {
        {"GET /a HTTP/1.1\r\n\r\n", true},
        {"GET /a HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET /a HTTP/1.0\r\n\r\n", false},
        {"GET /a HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"GET /a HTTP/1.1\r\nConnection: x\r\nConnection: CLOSE\r\n\r\n", false},
        // A version that is no number ends the connection after the answer.
        {"GET /a HTTP/x\r\n\r\n", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.head);
        raw_peer peer(port());
        ASSERT_TRUE(peer.send(c.head));
        bool closed = false;
        // The status line says HTTP/1.0 even to a 1.1 client, so a kept connection is announced by
        // a field of its own.
        std::string const kept = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\na /a|";
        // 43 is the size of the answer without that field: 17 for the status line, 19 for
        // Content-Length, 2 for the blank line and 5 for the body. Knowing the size lets receive()
        // return at once instead of waiting out its time.
        std::string const first = peer.receive(500ms, &closed, c.kept ? kept.size() : 43);
        if (c.kept)
        {
            EXPECT_EQ(first, kept);
            EXPECT_FALSE(closed);
            // Only a second answer on the same socket proves that the connection is really usable,
            // not merely still open.
            ASSERT_TRUE(peer.send("GET /a HTTP/1.1\r\n\r\n"));
            EXPECT_EQ(peer.receive(500ms, nullptr, kept.size()), kept);
        }
        else
        {
            EXPECT_EQ(first, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na /a|");
            // The first receive() stops at 43 bytes and may not have seen the close yet, so a
            // second one waits for it.
            if (!closed)
                peer.receive(500ms, &closed);
            EXPECT_TRUE(closed);
        }
    }

    // Every request on a kept connection knows its peer, not only the first.
    raw_peer peer(port());
    // The server should report the address it sees, which is this socket's local end.
    std::string const address = "127.0.0.1:" + std::to_string(peer.local_port());
    std::string const expected =
        "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(address.size()) + "\r\n\r\n" +
        address;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(peer.send("GET /peer HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(peer.receive(500ms, nullptr, expected.size()), expected) << "request " << i;
    }
}

// The requests of one connection share nothing: neither the fields, the content and the
// parameters of the one before, nor a request a route function still holds.
TEST_F(HttpLayer, EachRequestOfAKeptConnectionStartsAfresh)
{
    std::mutex kept_mutex;
    // Holding the pointers keeps the requests alive past their answers. If the server filled the
    // same object again for the next request, the paths checked at the end would show it.
    std::vector<request_ptr> kept;
    // The answer includes the number of header fields, so a field left over from an earlier
    // request would change the count.
    route("POST", "/fields/:name",
          [](response_ptr response, request_ptr request)
          {
              std::string body = request->method + " " + request->path + " " + std::to_string(request->header.size());
              for (auto const &[key, value] : request->params)
                  body += " " + key + "=" + value;
              body += "|" + request->content.string();
              response->status(200);
              response->send(body);
          });
    route("GET", "/keep/:n",
          [&](response_ptr response, request_ptr request)
          {
              std::lock_guard const lock(kept_mutex);
              kept.push_back(request);
              response->status(200);
              response->send(request->path);
          });
    start();
    raw_peer peer(port());
    // The order is part of the test. The first request has three fields and three bytes of
    // content, the second one field and none, so leftovers would show as a higher count or as
    // "abc" after the bar.
    struct
    {
        char const *request;
        char const *body;
    } const cases[] = {
        {"POST /fields/a HTTP/1.1\r\nX-A: 1\r\nX-B: 2\r\nContent-Length: 3\r\n\r\nabc", "POST /fields/a 3 name=a|abc"},
        {"POST /fields/b HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST /fields/b 1 name=b|"},
        {"GET /keep/1 HTTP/1.1\r\n\r\n", "/keep/1"},
        {"GET /keep/2 HTTP/1.1\r\n\r\n", "/keep/2"},
        {"POST /fields/c HTTP/1.1\r\nContent-Length: 1\r\n\r\nz", "POST /fields/c 1 name=c|z"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.request);
        ASSERT_TRUE(peer.send(c.request));
        std::string const expected =
            "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(std::strlen(c.body)) +
            "\r\n\r\n" + c.body;
        EXPECT_EQ(peer.receive(1000ms, nullptr, expected.size()), expected);
    }
    // Nor does an answer whose route function left its stream in hexadecimal.
    route("GET", "/hex",
          [](response_ptr response, request_ptr)
          {
              *response << std::hex;
              // Body and header have separate streams, so both are switched. In hexadecimal a
              // length of 25 would be written as 19.
              response->header_stream << std::hex;
              response->status(200);
              response->send(std::string(16, 'h'));
          });
    EXPECT_EQ(http_exchange(port(), "GET /hex HTTP/1.0\r\n\r\n").body, std::string(16, 'h'));
    // Later answers, on other connections, must count in decimal again: "POST /fields/d 1
    // name=d|z" is 25 characters. Several rounds give a reused stream more chances to show up.
    for (int i = 0; i < 3; ++i)
    {
        auto const reply = http_exchange(port(), "POST /fields/d HTTP/1.0\r\nContent-Length: 1\r\n\r\nz");
        EXPECT_EQ(reply.field("Content-Length"), "25") << i;
        EXPECT_EQ(reply.body, "POST /fields/d 1 name=d|z") << i;
    }

    // The vector is filled on the loop thread, so reading it here needs the same mutex.
    std::lock_guard const lock(kept_mutex);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_EQ(kept[0]->path, "/keep/1");
    EXPECT_EQ(kept[1]->path, "/keep/2");
    EXPECT_EQ(kept[0]->params.at("n"), "1");
    EXPECT_EQ(kept[0]->method, "GET");
}

TEST_F(HttpLayer, ContentAlreadyBufferedCountsAndTheRestIsAwaited)
{
    std::atomic<int> routed{0};
    route("POST", "/p",
          [&routed](response_ptr response, request_ptr request)
          {
              ++routed;
              response->status(200);
              response->send(request->content.string());
          });
    // The content limit is longer than the pause below, so the wait for the missing bytes cannot
    // end in a timeout.
    start(1, 5);
    raw_peer peer(port());
    // Four of the ten bytes travel with the header and may land in the same read. They have to be
    // counted, or the server would wait for ten more instead of six.
    ASSERT_TRUE(peer.send("POST /p HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd"));
    EXPECT_EQ(peer.receive(300ms), "");
    // The route function must not run before the content is complete.
    EXPECT_EQ(routed.load(), 0);
    ASSERT_TRUE(peer.send("efghij"));
    bool closed = false;
    EXPECT_EQ(peer.receive(1000ms, &closed), "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij");
    EXPECT_EQ(routed.load(), 1);
    EXPECT_TRUE(closed);
}

// Each of these is dropped without an answer, and at once, not when the 5-second limit ends.
TEST_F(HttpLayer, MalformedAndOversizedRequestsAreDroppedAtOnce)
{
    route("GET", "/a", answer("a"));
    route("POST", "/a", answer("a"));
    // The standard library's matcher recurses once per character: long targets must fit.
    route("GET", "/files/*",
          [](response_ptr response, request_ptr request)
          {
              response->status(200);
              // The unnamed wildcard is stored under its index, "0". Four characters are enough to
              // prove the match and keep the answer short.
              response->send(request->params["0"].substr(0, 4));
          });
    // Limits of 5 seconds against the 2 seconds allowed below make sure that a drop is due to the
    // check and not to a timeout.
    start(5, 5);
    std::string fields_100, fields_101;
    for (int i = 0; i < 100; ++i)
        fields_100 += "X-" + std::to_string(i) + ": v\r\n";
    // One field more than the 100 that are accepted.
    fields_101 = fields_100 + "X-last: v\r\n";
    // Most bounds are tried on both sides. In the last two rows 20 is the fixed part of the line,
    // 11 characters of "GET /files/" and 9 of " HTTP/1.0", so the lines are 8,193 and 8,192 bytes
    // without the line end. The 2 MiB length comes without content, so it must be refused on the
    // number alone.
    struct
    {
        std::string name;
        std::string request;
        bool answered;
    } const cases[] = {
        {"no second space", "GET /a\r\n\r\n", false},
        {"no slash after the word", "GET /a HTTP\r\n\r\n", false},
        {"not HTTP", "GET /a FTP/1.0\r\n\r\n", false},
        {"length without digits", "POST /a HTTP/1.0\r\nContent-Length: x\r\n\r\n", false},
        {"negative length", "POST /a HTTP/1.0\r\nContent-Length: -1\r\n\r\n", false},
        {"length out of range", "POST /a HTTP/1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
        {"length of 2 MiB", "POST /a HTTP/1.0\r\nContent-Length: 2097152\r\n\r\n", false},
        {"length of 1 MiB is fine", "POST /a HTTP/1.0\r\nContent-Length: 1048576\r\n\r\n" + std::string(1048576, 'x'),
         true},
        {"100 fields are fine", "GET /a HTTP/1.0\r\n" + fields_100 + "\r\n", true},
        {"101 fields", "GET /a HTTP/1.0\r\n" + fields_101 + "\r\n", false},
        {"70 KiB of header", "GET /a HTTP/1.0\r\nX: " + std::string(70 * 1024, 'x') + "\r\n\r\n", false},
        {"8,193-byte request line", "GET /files/" + std::string(8193 - 20, 'a') + " HTTP/1.0\r\n\r\n", false},
        {"8,192-byte request line is fine", "GET /files/" + std::string(8192 - 20, 'a') + " HTTP/1.0\r\n\r\n", true},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const started = std::chrono::steady_clock::now();
        auto const reply = http_exchange(port(), c.request, 3000);
        EXPECT_TRUE(reply.closed);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        if (c.answered)
            EXPECT_EQ(reply.status_line, "HTTP/1.0 200 OK");
        else
            EXPECT_EQ(reply.raw, "");
    }
}

TEST_F(HttpLayer, SilentAndEndlessPeersAreDropped)
{
    route("GET", "/a", answer("a"));
    start(1, 1);
    {
        // The header never completes: dropped when the limit ends.
        raw_peer peer(port());
        // The blank line that would end the header is missing.
        ASSERT_TRUE(peer.send("GET /a HTTP/1.1\r\nX: y\r\n"));
        auto const started = std::chrono::steady_clock::now();
        bool closed = false;
        EXPECT_EQ(peer.receive(3000ms, &closed), "");
        EXPECT_TRUE(closed);
        // Less than the full second, because the server's limit began to run before this clock
        // did.
        EXPECT_GT(std::chrono::steady_clock::now() - started, 800ms);
    }
    {
        // A keep-alive client that says nothing more.
        raw_peer peer(port());
        ASSERT_TRUE(peer.send("GET /a HTTP/1.1\r\n\r\n"));
        bool closed = false;
        // No size is given, so receive() reads on after the answer until the server closes the
        // idle connection.
        EXPECT_EQ(peer.receive(3000ms, &closed),
                  "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\na /a|");
        EXPECT_TRUE(closed);
    }
    {
        // An endless header is cut at the bound, well before the limit would end.
        raw_peer peer(port());
        // 1,005 bytes a line, so 200 lines make 201,000 bytes, far more than the 70 KiB header
        // refused in the test above.
        std::string const line = "X: " + std::string(1000, 'y') + "\r\n";
        bool refused = false;
        auto const started = std::chrono::steady_clock::now();
        for (int i = 0; i < 200 && !refused; ++i)
            refused = !peer.send(line);
        // A failed send already shows the close; otherwise receive() has to find it.
        bool closed = refused;
        if (!closed)
            peer.receive(3000ms, &closed);
        EXPECT_TRUE(closed);
        // Below the one-second limit, so only the size bound can have ended the connection.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
    }
}

TEST_F(HttpLayer, ARouteFunctionThatThrowsStillSendsWhatItWrote)
{
    std::atomic<int> errors{0};
    // Set before start(), and atomic because it is called on the loop thread.
    m_server.on_error = [&errors](request_ptr, std::error_code const &) { ++errors; };
    route("GET", "/std",
          [](response_ptr response, request_ptr)
          {
              response->status(500);
              response->send("partial");
              // Thrown after send(), so status and body are already in the response; the client
              // must get them whole, with the right length.
              throw std::runtime_error("broken");
          });
    route("GET", "/int",
          [](response_ptr response, request_ptr)
          {
              response->status(200);
              response->send("int");
              // Not derived from std::exception, so a handler for that type alone would let it
              // escape into the loop.
              throw 42;
          });
    start();
    EXPECT_EQ(http_exchange(port(), "GET /std HTTP/1.0\r\n\r\n").raw,
              "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 7\r\n\r\npartial");
    EXPECT_EQ(http_exchange(port(), "GET /int HTTP/1.0\r\n\r\n").body, "int");
    // The repeat shows that the loop survived the exception.
    EXPECT_EQ(http_exchange(port(), "GET /int HTTP/1.0\r\n\r\n").body, "int");
    // One per throwing request; a lower bound, so further reported errors do not fail the test.
    EXPECT_GE(errors.load(), 3);
}

TEST_F(HttpLayer, RequestsForAnotherHostAreForbidden)
{
    route("GET", "/a", answer("a"));
    start();
    // The port is known only after start(), so the table is built here and not as a constant.
    std::string const p = std::to_string(port());
    // A served host names loopback, in any letter case, with the server's own port or none.
    // "localhost.evil.example" and the port with a "0" appended would pass a mere prefix
    // comparison.
    struct
    {
        std::string host;
        bool served;
    } const cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:" + p, true},
        {"LOCALHOST:" + p, true},
        {"[::1]:" + p, true},
        {"localhost", true},
        {"evil.example", false},
        {"evil.example:" + p, false},
        {"localhost:1", false},
        {"localhost.evil.example", false},
        {"127.0.0.1:" + p + "0", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.host);
        auto const reply = http_exchange(port(), "GET /a HTTP/1.0\r\nHost: " + c.host + "\r\n\r\n");
        if (c.served)
            EXPECT_EQ(reply.body, "a /a|");
        else
            EXPECT_EQ(reply.raw, "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    }
    // A request without a Host field is served, as HTTP/1.0 clients need not send one.
    EXPECT_EQ(http_exchange(port(), "GET /a HTTP/1.0\r\n\r\n").body, "a /a|");
}

TEST_F(HttpLayer, ListensOnLoopbackOnlyAndFailsToBindAPortInUse)
{
    start();
    asio::io_context context;
    webpp::http_server second;
    second.io_context = std::make_shared<asio::io_context>();
    second.external_io_context = true;
    second.config.port = port();
    // Address reuse must not help here: on Linux it does not let a second socket bind a port on
    // which another one is listening.
    second.config.reuse_address = true;
    try
    {
        second.start();
        ADD_FAILURE() << "bound twice";
    }
    catch (std::system_error const &error)
    {
        // rfind with position 0 tests for a prefix: the message has to name the step that failed.
        EXPECT_EQ(std::string(error.what()).rfind("bind: ", 0), 0u) << error.what();
    }
    webpp::http_server bad;
    bad.io_context = std::make_shared<asio::io_context>();
    bad.external_io_context = true;
    bad.config.address = "not an address";
    EXPECT_THROW(bad.start(), std::system_error);

    ZELK_REQUIRE_TOOL("ss");
    auto const listing =
        zelk::test::run_command("ss -Hltn 'sport = :" + std::to_string(port()) + "' | awk '{print $4}'");
    // The exact comparison allows one listener only, so a wildcard or IPv6 socket on this port
    // would add a line and fail.
    EXPECT_EQ(listing.out, "127.0.0.1:" + std::to_string(port()) + "\n");
}

TEST_F(HttpLayer, TheSixtyFifthConnectionIsClosedAtOnce)
{
    route("GET", "/a", answer("a"));
    // The held peers stay silent, so the limits must outlast the test's waits or their places
    // would become free too early.
    start(5, 5);
    std::vector<std::unique_ptr<raw_peer>> held;
    for (int i = 0; i < webpp::MAX_CONNECTIONS; ++i)
    {
        held.push_back(std::make_unique<raw_peer>(port()));
        // This only shows that the kernel took the connection. The loop after it waits for the
        // server's own count, which stands one above the held connections: MAX_CONNECTIONS + 1
        // when full and 1 when idle.
        ASSERT_TRUE(held.back()->connected());
    }
    // Let the server accept them all.
    for (int i = 0; i < 100 && m_server.connection_count() < webpp::MAX_CONNECTIONS + 1; ++i)
        std::this_thread::sleep_for(10ms);
    raw_peer extra(port());
    bool closed = false;
    // The result is ignored, since the server may have closed the connection already.
    extra.send("GET /a HTTP/1.0\r\n\r\n");
    EXPECT_EQ(extra.receive(1000ms, &closed), "");
    EXPECT_TRUE(closed);
    // The 64th still works.
    ASSERT_TRUE(held.back()->send("GET /a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(held.back()->receive(1000ms), "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na /a|");
    held.clear();
    // Waits up to a second (100 times 10 ms) for the server to notice the closed peers; the
    // request after it proves that their places can be used again.
    for (int i = 0; i < 100 && m_server.connection_count() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(http_exchange(port(), "GET /a HTTP/1.0\r\n\r\n").body, "a /a|");
}

// With descriptors exhausted, a connect flood must not make the accept loop spin: a tenth of a
// second of processor time per second at most.
TEST_F(HttpLayer, AConnectFloodWithoutDescriptorsCostsLittleTime)
{
#if defined(__SANITIZE_THREAD__) || (defined(__SANITIZE_ADDRESS__) && !defined(ZELK_WEBPP_NO_TYPE_CHECK))
    // UBSan's dynamic type check opens a pipe to probe memory: with the process out of
    // descriptors it reports every object it has not checked before as invalid. Under asan
    // webpp_flood_tests runs this test with that check off.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    ZELK_REQUIRE_TOOL("prlimit");
    route("GET", "/a", answer("a"));
    start(5, 5);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::string const self = std::to_string(::getpid());
    // Lowers only the soft limit and keeps the hard one, so the old value can be restored later
    // without privileges. 40 is below the 64-connection cap, so descriptors run out before that
    // cap can refuse anyone.
    ASSERT_EQ(
        zelk::test::run_command("prlimit --pid " + self + " --nofile=40:" + std::to_string(saved.rlim_max)).status, 0);

    // The flood comes from another process, whose descriptors are its own.
    std::string const flood = "prlimit --nofile=1024:" + std::to_string(saved.rlim_max) + " " +
                              std::string(ZELK_PYTHON3) +
                              " -c 'import socket,time\nss=[]\nfor i in range(150):\n"
                              "    s=socket.socket(); s.connect((\"127.0.0.1\"," +
                              std::to_string(port()) + ")); ss.append(s)\ntime.sleep(2)' &";
    // RUSAGE_SELF covers the threads of this process, the loop included, but not the flooding
    // child.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    zelk::test::run_command(flood);
    // Waiting connections keep the listening socket readable while accepting them fails, so a loop
    // that retried at once would burn a whole core during this time.
    std::this_thread::sleep_for(2s);
    ::getrusage(RUSAGE_SELF, &after);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Adds user and system time, as a spinning accept loop would spend much of its time in the
    // kernel. The old limit is back by now, so the requests below can open sockets.
    auto const seconds = [](rusage const &u)
    { return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6; };
    // A tenth of a second for each of the two seconds measured.
    EXPECT_LT(seconds(after) - seconds(before), 0.2);
    // The flood ends; the server serves again.
    std::this_thread::sleep_for(500ms);
    std::string body;
    for (int i = 0; i < 50 && body.empty(); ++i)
    {
        body = http_exchange(port(), "GET /a HTTP/1.0\r\n\r\n", 500).body;
        if (body.empty())
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(body, "a /a|");
}

} // namespace
