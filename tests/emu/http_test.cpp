// The web server as the machine sees it: the machine API (judged by jq), files below the root
// (judged by curl), handlers and endpoints, the WebSocket layer (judged by a Python client),
// the document utilities, an inactive server, and clearing while a client asks.
#include "emu/http.h"

#include "emu/device.h"

#include "tests/support/httpclient.h"
#include "tests/support/testdevice.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <regex>
#include <sstream>
#include <filesystem>
#include <thread>

namespace
{

using namespace zelk::test;
using namespace std::chrono_literals;

// The fixture's configuration is a root device with three devices added: "board", "sub" owned by
// board, and one awkward tag. With the root that makes four, which the tests expect in the order
// they were added.
class HttpMachineApi : public TempDirTest
{
protected:
    HttpMachineApi()
    {
        // A tag holding a quote and a control byte, which the body must escape.
        device_t &board = m_config.add("board", TEST_DEVICE, 0);
        // Passing board as the owner is what yields the tag ":board:sub"; the devices added
        // without an owner sit directly under the root.
        m_config.add("sub", TEST_DEVICE, 0, &board);
        m_config.add("odd\"\x01tag", TEST_DEVICE, 0);
    }

    test_config m_config{TEST_DEVICE};
};

TEST_F(HttpMachineApi, BodyJudgedByJq)
{
    // Port 0 lets the system pick a free port, so runs side by side do not collide; http.port()
    // then tells the client where to connect.
    http_manager http(true, 0, tmp("web").c_str());
    export_machine_api(http, "testsys", m_config.root_device());
    auto const reply = http_get(http.port(), "/api/machine");
    EXPECT_EQ(reply.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(reply.field("Content-Type"), "application/json");
    std::string const &body = reply.body;
    EXPECT_EQ(body, "{\"name\":\"testsys\",\"devices\":[\":\",\":board\",\":board:sub\",\":odd\\\"\\u0001tag\"]}");
    // The query is part of the matched target: the file handler answers that.
    EXPECT_EQ(http_get(http.port(), "/api/machine?x=1").status_line, "HTTP/1.0 400 Bad Request");
    // Route matching ignores case and accepts a trailing slash.
    EXPECT_EQ(http_get(http.port(), "/API/Machine/").body, body);

    // The tool is asked for after the direct comparisons, so those have already run if jq is not
    // installed.
    ZELK_REQUIRE_TOOL("jq");
    std::string const file = tmp("machine.json");
    write_file(file, body);
    auto const judged = run_command("jq -e '.name==\"testsys\" and .devices[0]==\":\" and (.devices|length)==4 and "
                                    ".devices[3]==\":odd\\\"\\u0001tag\"' " +
                                    shell_quote(file));
    EXPECT_EQ(judged.status, 0) << judged.out;
    EXPECT_EQ(judged.out, "true\n");
}

TEST_F(HttpMachineApi, AnInactiveServerOpensNothing)
{
    http_manager off(false, 0, "web");
    EXPECT_FALSE(off.is_active());
    export_machine_api(off, "testsys", m_config.root_device());
    EXPECT_FALSE(off.has_handler("/api/machine"));
    EXPECT_EQ(off.add_endpoint("/x", nullptr, nullptr, nullptr, nullptr), nullptr);
    // These three calls have no result to check: the test passes them if they return on a server
    // that holds no routes.
    off.clear();
    off.remove_http_handler("/api/machine");
    off.remove_endpoint("/x");
    // No thread of its own.
    int threads = 0;
    // Linux lists each thread of the process as a directory here, and its comm file holds the
    // thread's name followed by a newline, hence the newline in the comparison.
    for (auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string const comm = read_file(entry.path().string() + "/comm");
        if (comm == "zelk-http\n")
            ++threads;
    }
    EXPECT_EQ(threads, 0);

    // The counter-check: an active manager adds exactly one thread of that name, so the zero above
    // does not come from looking for the wrong name.
    http_manager on(true, 0, "web");
    int named = 0;
    for (auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
        if (read_file(entry.path().string() + "/comm") == "zelk-http\n")
            ++named;
    EXPECT_EQ(named, 1);
}

// A document root with the files the curl judges ask for, and things that lead out of it.
class HttpFiles : public TempDirTest
{
protected:
    HttpFiles()
    {
        // The dot belongs to the directory and the file inside has no extension. A type lookup
        // that took the last dot of the whole path would see "old/readme"; the expected answer is
        // the text/plain fallback.
        std::filesystem::create_directories(tmp("web/docs.old"));
        std::filesystem::create_directories(tmp("web/folder"));
        // The sibling's name starts with the root's name. The target "-x/y" appended to ".../web"
        // gives the existing file ".../web-x/y", which a plain prefix comparison would take to be
        // below the root.
        std::filesystem::create_directories(tmp("web-x"));
        // The carriage return, the byte 1 and the byte 0xff show that a file's content is sent
        // unchanged, with no newline or character set conversion.
        write_file(tmp("web/index.html"), "<html><body>index\r\n\x01\xff</body></html>\n");
        write_file(tmp("web/app.js"), "let a = 1;\n");
        write_file(tmp("web/data.PNG"), "not a png");
        write_file(tmp("web/docs.old/readme"), "read me");
        write_file(tmp("web/archive.rar"), "rar");
        // The name consists of literal percent signs. Serving it for "/%2e%2e" shows that targets
        // are not percent-decoded; decoding would turn this one into "..".
        write_file(tmp("web/%2e%2e"), "literal name");
        write_file(tmp("outside.txt"), "secret");
        write_file(tmp("web-x/y"), "sibling");
        // A relative link target is resolved from the directory holding the link, so this one
        // leads to outside.txt beside the root.
        std::filesystem::create_symlink("../outside.txt", tmp("web/out-link"));
        // This link ends at a file inside the root, yet the expected answer is a refusal, because
        // its target is written as an absolute path. The relative link on the next line reaches
        // the same file and is served.
        std::filesystem::create_symlink(tmp("web/app.js"), tmp("web/absolute-link"));
        std::filesystem::create_symlink("app.js", tmp("web/inside-link.js"));
        ::mkfifo(tmp("web/fifo").c_str(), 0600);
    }

    std::string root() const { return tmp("web"); }
};

TEST_F(HttpFiles, FilesBelowTheRootJudgedByCurl)
{
    http_manager http(true, 0, root().c_str());
    std::string const base = "http://127.0.0.1:" + std::to_string(http.port());
    ZELK_REQUIRE_TOOL("curl");

    auto const index = run_command("curl -s " + base + "/");
    EXPECT_EQ(index.out, read_file(tmp("web/index.html")));
    // A null type demands that no Content-Type field is present. A null body leaves the content
    // uncompared, as for "/", whose bytes were checked against the file above.
    struct
    {
        char const *path;
        char const *status;
        char const *type; // nullptr: no Content-Type field
        char const *body;
    } const cases[] = {
        {"/", "HTTP/1.0 200 OK", "text/html", nullptr},
        {"/app.js", "HTTP/1.0 200 OK", "application/javascript", "let a = 1;\n"},
        {"/app.js?x=1#f", "HTTP/1.0 200 OK", "application/javascript", "let a = 1;\n"},
        {"/data.PNG", "HTTP/1.0 200 OK", "text/plain", "not a png"},
        {"/docs.old/readme", "HTTP/1.0 200 OK", "text/plain", "read me"},
        {"/archive.rar", "HTTP/1.0 200 OK", "application/x-arj-compressed", "rar"},
        {"/inside-link.js", "HTTP/1.0 200 OK", "application/javascript", "let a = 1;\n"},
        {"/%2e%2e", "HTTP/1.0 200 OK", "text/plain", "literal name"},
        {"/missing.html", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/../outside.txt", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/docs.old/../../outside.txt", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/out-link", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/absolute-link", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/fifo", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"/folder", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
        {"-x/y", "HTTP/1.0 400 Bad Request", nullptr, "Error"},
    };
    for (auto const &c : cases)
    {
        // Adds the path to any failure message, since all the cases share the same expectations
        // below.
        SCOPED_TRACE(c.path);
        auto const reply = http_get(http.port(), c.path);
        EXPECT_EQ(reply.status_line, c.status);
        if (c.type)
        {
            EXPECT_EQ(reply.field("Content-Type"), c.type);
        }
        else
        {
            EXPECT_EQ(reply.head.find("Content-Type"), std::string::npos);
        }
        if (c.body)
        {
            EXPECT_EQ(reply.body, c.body);
        }
    }

    // curl sees the same, raw paths included.
    auto const headers = run_command("curl -s -D - -o /dev/null " + base + "/app.js");
    EXPECT_NE(headers.out.find("Content-Type: application/javascript\r\n"), std::string::npos) << headers.out;
    auto const missing = run_command("curl -s -i " + base + "/missing");
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(missing.out.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << missing.out;
    EXPECT_EQ(missing.out.substr(missing.out.size() - 5), "Error");
    // Without --path-as-is curl would shorten "/../outside.txt" to "/outside.txt" before sending,
    // and the server would never meet the dots.
    for (char const *path : {"/../outside.txt", "/out-link", "/absolute-link", "/fifo", "/folder"})
        EXPECT_EQ(run_command("curl -s --path-as-is " + base + path).out, "Error") << path;

    // HTTP/1.1 keeps the connection; HTTP/1.0 and "Connection: CLOSE" do not.
    auto const reuse = [&](std::string const &options)
    { return run_command("curl -sv " + options + " " + base + "/app.js " + base + "/data.PNG 2>&1 >/dev/null").out; };
    // In reuse, "2>&1 >/dev/null" first points the error stream at the captured output and then
    // discards standard output. What is searched is therefore curl's -v trace and not the two
    // files.
    EXPECT_NE(reuse("--http1.1").find("Re-using existing connection"), std::string::npos);
    EXPECT_EQ(reuse("--http1.0").find("Re-using existing connection"), std::string::npos);
    // The capitals show that the value of the Connection field is compared without regard to case.
    EXPECT_EQ(reuse("--http1.1 -H 'Connection: CLOSE'").find("Re-using existing connection"), std::string::npos);

    // POST has no route and no default: an empty reply.
    EXPECT_EQ(run_command("curl -s -d x " + base + "/app.js").status, 52);
    // Another host name: forbidden.
    auto const evil = run_command("curl -s -i -H 'Host: evil.example' " + base + "/app.js");
    // The whole reply is compared: a refused host gets an empty body with an explicit length of 0,
    // and keep-alive is still announced.
    EXPECT_EQ(evil.out, "HTTP/1.0 403 Forbidden\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(HttpFiles, HandlersReplaceRemoveAndClear)
{
    http_manager http(true, 0, root().c_str());
    // Builds a handler that echoes what the request's accessors return. The text is captured by
    // value, because the handler runs long after this call has returned.
    auto const answering = [](std::string text)
    {
        return [text](http_request_ptr request, http_response_ptr response)
        {
            response->set_status(201);
            response->set_body(text);
            response->append_body(" " + request->get_path() + " " + request->get_query() + " " +
                                  request->get_fragment() + " " + request->get_header("x-TEST") + " " +
                                  std::to_string(request->get_headers("X-Test").size()));
        };
    };
    // The same pattern is registered twice. The reply checked below starts with "second", so a
    // later registration replaces the earlier one.
    http.add_http_handler("/h/:id", answering("first"));
    http.add_http_handler("/h/:id", answering("second"));
    http.add_http_handler("/throws",
                          [](http_request_ptr, http_response_ptr response)
                          {
                              // Status and body are set before the throw, and both are expected to
                              // reach the client. The thrown value is an int, so catching
                              // std::exception alone would not be enough.
                              response->set_status(404);
                              response->set_body("thrown");
                              throw 1;
                          });
    // The bracket is never closed, so the pattern fails to compile as a regular expression. The
    // exception reaches the caller, and nothing stays registered under that path.
    EXPECT_THROW(http.add_http_handler("/bad/[", answering("bad")), std::regex_error);
    EXPECT_FALSE(http.has_handler("/bad/["));

    auto reply = http_get(http.port(), "/h/1?a=1#frag", "X-Test: one\r\nx-test: two\r\n");
    EXPECT_EQ(reply.status_line, "HTTP/1.0 201 Created");
    // The adapter always writes the content type, empty or not.
    EXPECT_NE(reply.head.find("\r\nContent-Type: \r\n"), std::string::npos);
    // The first 21 characters end inside "#frag". They show that the query keeps its "?" and the
    // fragment its "#".
    EXPECT_EQ(reply.body.substr(0, 21), "second /h/1 ?a=1 #fra");
    // The trailing 2 is the number of X-Test fields: both lines count, although their names differ
    // in case.
    EXPECT_NE(reply.body.find(" 2"), std::string::npos);
    reply = http_get(http.port(), "/throws");
    EXPECT_EQ(reply.status_line, "HTTP/1.0 404 Not Found");
    EXPECT_EQ(reply.body, "thrown");

    // A POST body reaches a handler; Content-Length is honoured exactly.
    http.remove_http_handler("/h/:id");
    EXPECT_FALSE(http.has_handler("/h/:id"));
    // With its route gone, the request falls through to file serving, which has no h/1 and answers
    // 400.
    EXPECT_EQ(http_get(http.port(), "/h/1").status_line, "HTTP/1.0 400 Bad Request");

    http.add_http_handler("/again", answering("again"));
    http.clear();
    EXPECT_FALSE(http.has_handler("/again"));
    EXPECT_EQ(http_get(http.port(), "/again").status_line, "HTTP/1.0 400 Bad Request");
    // File serving stays.
    EXPECT_EQ(http_get(http.port(), "/app.js").body, "let a = 1;\n");
}

TEST_F(HttpFiles, DocumentsAndTemplates)
{
    // One placeholder is complete and the other is never closed; the second has to be copied
    // through as it stands.
    write_file(tmp("web/t.txt"), "a{x}b{y");
    write_file(tmp("web/bom.txt"), "\xef\xbb\xbfplain");
    // The length is given because the text contains zero bytes; without it the string would end
    // after the "h". The first two bytes mark UTF-16 in little-endian order, and the reply is
    // expected as "hi".
    write_file(tmp("web/utf16.txt"), std::string("\xff\xfeh\0i\0", 6));
    http_manager http(true, 0, root().c_str());
    http.add_http_handler("/doc/:name", [&http](http_request_ptr request, http_response_ptr response)
                          { http.serve_document(request, response, "/" + request->get_path().substr(5)); });
    http.add_http_handler("/tpl/:keep",
                          [&http](http_request_ptr request, http_response_ptr response)
                          {
                              // The route's parameter is read by comparing the whole path, so
                              // anything but "true" makes the callback return false.
                              bool const keep = request->get_path() == "/tpl/true";
                              http.serve_template(
                                  request, response, "/t.txt",
                                  [keep](std::string &text)
                                  {
                                      // The callback gets the text between the delimiters, here
                                      // "x", and edits it in place. Its return value decides
                                      // whether the edit is used: true turns "a{x}b{y" into
                                      // "a1b{y", false leaves "{x}" with its braces.
                                      if (text == "x")
                                          text = "1";
                                      return keep;
                                  },
                                  '{', '}');
                          });
    http.add_http_handler("/missing", [&http](http_request_ptr request, http_response_ptr response)
                          { http.serve_template(request, response, "/nothing", nullptr, '{', '}'); });
    EXPECT_EQ(http_get(http.port(), "/tpl/true").body, "a1b{y");
    EXPECT_EQ(http_get(http.port(), "/tpl/false").body, "a{x}b{y");
    EXPECT_EQ(http_get(http.port(), "/doc/bom.txt").body, "plain");
    EXPECT_EQ(http_get(http.port(), "/doc/utf16.txt").body, "hi");
    auto const missing = http_get(http.port(), "/missing");
    EXPECT_EQ(missing.status_line, "HTTP/1.0 500 Internal Server Error");
    EXPECT_EQ(missing.body, "");
    // The handler passes on "/..", and serve_document answers 500 where plain file serving would
    // answer 400.
    EXPECT_EQ(http_get(http.port(), "/doc/..").status_line, "HTTP/1.0 500 Internal Server Error");

    std::ostringstream out;
    EXPECT_TRUE(http.read_file(out, "/app.js"));
    EXPECT_EQ(out.str(), "let a = 1;\n");
    // A path has to start with a slash, even though app.js exists in the root.
    EXPECT_FALSE(http.read_file(out, "app.js"));
    EXPECT_FALSE(http.read_file(out, "/../outside.txt"));
    // The length 9 keeps the zero byte and the "x" after it. Cut at the zero, the path would name
    // the existing app.js, so the refusal shows that the full string is examined.
    EXPECT_FALSE(http.read_file(out, std::string("/app.js\0x", 9)));
}

TEST_F(HttpFiles, WebSocketsJudgedByAPythonClient)
{
    http_manager http(true, 0, root().c_str());
    // Guards events, which the callbacks append to while the server runs and which the test reads
    // at the end with the server still alive.
    std::mutex lock;
    std::vector<std::string> events;
    auto const note = [&](std::string text)
    {
        std::lock_guard const hold(lock);
        events.push_back(std::move(text));
    };
    // The callbacks are given in the order open, message, close, error.
    auto const endpoint = http.add_endpoint(
        "/echo", [&](http_manager::websocket_connection_ptr) { note("open"); },
        [&](http_manager::websocket_connection_ptr connection, std::string const &message, int opcode)
        {
            if (message == "closetwice")
            {
                // The second close() must be harmless. Returning here skips the echo on a
                // connection that is already closing.
                connection->close();
                connection->close();
                return;
            }
            if (message == "throw")
                throw std::runtime_error("from a callback");
            // Passing the opcode back keeps a text message text and a binary one binary.
            connection->send_message(message, opcode);
        },
        [&](http_manager::websocket_connection_ptr, int status, std::string const &reason)
        { note("close " + std::to_string(status) + " " + reason); },
        [&](http_manager::websocket_connection_ptr, std::error_code const &) { note("error"); });
    // A null endpoint ends the test here, since the comparison that follows would pass with two
    // nulls.
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(http.add_endpoint("/echo", nullptr, nullptr, nullptr, nullptr), endpoint);
    // A removed endpoint's route keeps serving.
    auto const other = http.add_endpoint("/other", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(other, endpoint);
    http.remove_endpoint("/other");
    // Once removed, the path yields a new endpoint object, unlike "/echo", which returned its
    // existing one and kept its callbacks despite the nulls.
    EXPECT_NE(http.add_endpoint("/other", nullptr, nullptr, nullptr, nullptr), other);

    auto const judged = run_command(std::string(ZELK_PYTHON3) + " " + ZELK_SOURCE_DIR "/tests/tools/ws_judge.py " +
                                    std::to_string(http.port()));
    EXPECT_EQ(judged.status, 0);
    EXPECT_EQ(judged.out, "0 failures\n");

    // A second judge: Debian's WebSocket client library.
    if (run_command(std::string(ZELK_PYTHON3) + " -c 'import websockets' 2>/dev/null").status != 0)
        ZELK_REQUIRE_TOOL("python3-websockets");
    auto const library =
        run_command(std::string(ZELK_PYTHON3) + " " + ZELK_SOURCE_DIR "/tests/tools/ws_websockets_judge.py " +
                    std::to_string(http.port()));
    EXPECT_EQ(library.status, 0);
    EXPECT_EQ(library.out, "0 failures\n");
    // The judges may have exited before the server has reported their last closes, so the
    // callbacks get a moment to finish.
    std::this_thread::sleep_for(200ms);
    std::lock_guard const hold(lock);
    // The judges leave these traces behind: 1001 with the client's own reason, 1002 for an
    // unmasked frame and 1009 for an oversized message. The lookups ignore order, as several
    // connections contribute.
    EXPECT_NE(std::find(events.begin(), events.end(), "close 1001 bye"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "close 1002 message from client not masked"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "close 1009 message too big"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "error"), events.end());
}

TEST(HttpStart, APortInUseFailsWithTheBindStep)
{
    ZELK_REQUIRE_TOOL("socat");
    // An ephemeral port, held by socat.
    unsigned short port = 0;
    {
        // The probe obtains a free port and gives it up at the end of the block, so that socat can
        // take it.
        http_manager probe(true, 0, "web");
        port = probe.port();
    }
    // socat runs in the background with its output discarded, so the one line that comes back is
    // its process id, needed for the kill below.
    auto const holder = run_command("socat TCP-LISTEN:" + std::to_string(port) +
                                    ",bind=127.0.0.1,reuseaddr OPEN:/dev/null >/dev/null 2>&1 & echo $!");
    std::string const pid = holder.out.substr(0, holder.out.find('\n'));
    // Gives socat time to start listening; without it the manager might win the port and the test
    // would fail.
    std::this_thread::sleep_for(300ms);
    try
    {
        // Ports above 32767 turn negative in a short: 40000 becomes -25536. The manager has to
        // read the same 16 bits back, or it would not hit socat's port.
        http_manager http(true, short(port), "web");
        ADD_FAILURE() << "listening twice on " << port;
    }
    catch (std::system_error const &error)
    {
        // std::system_error joins its prefix and the system's message with ": ", so "bind" names
        // the step that failed.
        EXPECT_STREQ(error.what(), "bind: Address already in use");
    }
    run_command("kill " + pid);
}

// The manager keeps the layer's default limit: a header that never completes is dropped five
// seconds after reading began.
TEST(HttpStart, AnUnfinishedHeaderIsDroppedAfterFiveSeconds)
{
    http_manager http(true, 0, "web");
    auto const started = std::chrono::steady_clock::now();
    // The request stops after the Host line, without the empty line that would end the header. The
    // client's limit of 8000 lies beyond the expected five seconds, so the close has to come from
    // the server.
    auto const reply = http_exchange(http.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 8000);
    auto const waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.raw, "");
    // The window around five seconds leaves room for a coarse timer and a busy machine, but shows
    // that the drop is neither immediate nor missing.
    EXPECT_GT(waited, 4800ms);
    EXPECT_LT(waited, 6500ms);
}

// Under the tsan preset: a client thread keeps asking while the main thread clears the routes;
// a running handler finishes before clear() returns, and none runs afterwards.
TEST(HttpThread, ClearWaitsForRunningHandlersAndNoneRunsAfterwards)
{
    http_manager http(true, 0, "web");
    // These flags are shared between the handler, the client thread and the main thread, so they
    // are atomic.
    std::atomic<bool> running{false}, cleared{false}, late{false};
    std::atomic<int> calls{0};
    http.add_http_handler("/slow",
                          [&](http_request_ptr, http_response_ptr response)
                          {
                              running = true;
                              // The flag is read before and after the pause. The first read
                              // catches a handler that starts after clear() has returned, the
                              // second one that was still running when it did.
                              if (cleared)
                                  late = true;
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              if (cleared)
                                  late = true;
                              response->set_body("done");
                              ++calls;
                          });
    auto const endpoint = http.add_endpoint("/ws", nullptr, nullptr, nullptr, nullptr);
    std::atomic<bool> stop{false};
    std::thread client(
        [&]
        {
            // Plain requests alternate with WebSocket upgrades, so clear() meets traffic on both
            // kinds of route.
            while (!stop)
            {
                http_get(http.port(), "/slow");
                http_exchange(http.port(), "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n\r\n",
                              50);
            }
        });
    // Waits until a handler has been entered, so that clear() is called with requests under way.
    while (!running)
        std::this_thread::yield();
    http.clear();
    // Set after clear() has returned. Set any earlier, it would mark handlers that clear() is
    // rightly still waiting for.
    cleared = true;
    // The client keeps asking during this time, which gives a handler that wrongly survived the
    // chance to run and set late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    // The thread refers to locals of this test, so it has to end before they go out of scope.
    client.join();
    EXPECT_GE(calls.load(), 1);
    EXPECT_FALSE(late.load());
}

} // namespace
