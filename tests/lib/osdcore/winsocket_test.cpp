/*
 * Tests stream files opened by paths of the form socket.host:port, and the mapping of WSA error
 * numbers to generic error conditions. With OPEN_FLAG_CREATE such a path listens, without it the
 * path connects; the server's first successful read accepts the client and brings no bytes, and
 * after it both ends exchange data through plain reads and writes. The peer is either a second
 * osd_file in this process or a socat or nc child. Ports come from free_tcp_port or from binding
 * port 0, so no fixed number is needed. The host look-up test runs this same executable again
 * inside a separate network namespace.
 */
#include "lib/osdcore/winsocket.h"

#include "streampeer.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using zelk::test::accept_client;
using zelk::test::count_open_fds;
using zelk::test::free_tcp_port;
using zelk::test::open_failing;
using zelk::test::open_stream_ok;
using zelk::test::peer_process;
using zelk::test::read_when_ready;
using zelk::test::receive_from;
using zelk::test::send_to;

namespace
{

// Nothing is validated, so port 0 passes through as "socket.127.0.0.1:0", which asks a listener
// for any free port.
std::string socket_path(std::string const &host, int port)
{
    return "socket." + host + ":" + std::to_string(port);
}

TEST(WsaErrorToErrorCondition, MapsEveryTabledCode)
{
    struct row
    {
        int code;
        std::errc expected;
    };
    // The mapping cannot be reversed: 87 and 10022 both give invalid_argument, for example. A new
    // code in the mapping needs its own row here, as the unlisted ones are expected to give
    // io_error.
    static row const rows[] = {
        {8, std::errc::not_enough_memory},
        {87, std::errc::invalid_argument},
        {10022, std::errc::invalid_argument},
        {10004, std::errc::interrupted},
        {10009, std::errc::bad_file_descriptor},
        {10013, std::errc::permission_denied},
        {10014, std::errc::bad_address},
        {10024, std::errc::too_many_files_open},
        {10035, std::errc::operation_would_block},
        {10036, std::errc::operation_in_progress},
        {10037, std::errc::connection_already_in_progress},
        {10038, std::errc::not_a_socket},
        {10039, std::errc::destination_address_required},
        {10040, std::errc::message_size},
        {10041, std::errc::wrong_protocol_type},
        {10042, std::errc::no_protocol_option},
        {10043, std::errc::protocol_not_supported},
        {10045, std::errc::operation_not_supported},
        {10047, std::errc::address_family_not_supported},
        {10048, std::errc::address_in_use},
        {10049, std::errc::address_not_available},
        {10050, std::errc::network_down},
        {10051, std::errc::network_unreachable},
        {10052, std::errc::network_reset},
        {10053, std::errc::connection_aborted},
        {10054, std::errc::connection_reset},
        {10055, std::errc::no_buffer_space},
        {10056, std::errc::already_connected},
        {10057, std::errc::not_connected},
        {10060, std::errc::timed_out},
        {10061, std::errc::connection_refused},
        {10065, std::errc::host_unreachable},
        {10103, std::errc::operation_canceled},
        // Untabled codes, neighbours of tabled ones included, all become io_error.
        {-1, std::errc::io_error},
        {1, std::errc::io_error},
        {10044, std::errc::io_error},
        {10046, std::errc::io_error},
        {10058, std::errc::io_error},
        {10064, std::errc::io_error},
        {11001, std::errc::io_error},
        {INT_MAX, std::errc::io_error},
    };
    // Zero means success and must give the empty condition, which tests false, instead of falling
    // into the io_error default.
    EXPECT_EQ(wsa_error_to_error_condition(0), std::error_condition());
    for (auto const &r : rows)
    {
        auto const got = wsa_error_to_error_condition(r.code);
        // Conditions are equal only if both value and category match, so the right number in
        // another category would fail here.
        EXPECT_EQ(got, std::make_error_condition(r.expected)) << r.code;
        EXPECT_EQ(got.category(), std::generic_category()) << r.code;
    }
}

TEST(WinSocket, StartAndCleanupAreHarmless)
{
    // The second start comes after a cleanup, so a cleanup that prevented a restart would show.
    EXPECT_TRUE(win_init_sockets());
    win_cleanup_sockets();
    EXPECT_TRUE(win_init_sockets());
}

TEST(WinSocket, RecognisesSocketPaths)
{
    struct row
    {
        char const *path;
        bool socket;
    };
    // The check wants the lower-case prefix "socket." and a ':' after it, and judges neither host
    // nor port. So "socket.:80" passes here, while the open refuses it with invalid_argument.
    static row const rows[] = {
        {"socket.localhost:1234", true},
        {"socket.192.168.0.5:6000", true},
        {"socket.:80", true}, // a socket path, though a bad one
        {"socket.localhost", false},
        {"Socket.localhost:1234", false},
        {"xsocket.localhost:1234", false},
        {"socket:1234", false},
        {"socket", false},
        {"", false},
        {"/tmp/socket.localhost:1234", false},
    };
    for (auto const &r : rows)
        EXPECT_EQ(win_check_socket_path(r.path), r.socket) << r.path;
}

// Moves the process into the temporary folder, since the test opens a relative name. The current
// folder is shared by the whole process, so TearDown must restore it before other tests run.
class WinSocketDisk : public zelk::test::TempDirTest
{
protected:
    void SetUp() override
    {
        char buffer[PATH_MAX];
        ASSERT_TRUE(::getcwd(buffer, sizeof(buffer)));
        // Saved before the chdir below, because afterwards the old folder could no longer be asked
        // for.
        m_old_cwd = buffer;
        ASSERT_EQ(::chdir(m_tmp.str().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(::chdir(m_old_cwd.c_str()), 0); }

    std::string m_old_cwd;
};

// Without a ':' the name is an ordinary file in the current folder.
TEST_F(WinSocketDisk, NameWithoutColonIsADiskFile)
{
    osd_file::ptr file;
    std::uint64_t size = 1;
    ASSERT_FALSE(osd_file::open("socket.localhost", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file, size));
    EXPECT_EQ(size, 0u);
    std::uint32_t actual = 0;
    ASSERT_FALSE(file->write("disk", 0, 4, actual));
    // Closes the file before it is read back by path, so the check sees what a finished writer
    // leaves.
    file.reset();
    EXPECT_EQ(zelk::test::read_file(tmp("socket.localhost")), "disk");
}

TEST(WinSocket, BadPathsAreInvalidArguments)
{
    std::string const long_host(300, 'a');
    // Cut to 16 bits, 70000 would become 4464, -1 would become 65535, and 65536 would become 0,
    // which a listener accepts as "any port". In the last row the length 20 covers 19 visible
    // characters and the NUL; code that stopped at the NUL would see a valid port 80.
    std::vector<std::string> const paths = {
        "socket.:80",
        "socket.127.0.0.1:",
        "socket.127.0.0.1:12ab",
        "socket.127.0.0.1:70000", // never cut to 16 bits
        "socket.127.0.0.1:-1",
        "socket.127.0.0.1:65536",
        "socket.127.0.0.1:99999999999999999999",
        "socket.127.0.0.1:80:81",
        "socket.127.0.0.1:0x50",
        "socket." + long_host + ":80",
        "socket." + std::string(256, 'b') + ":80", // one past the longest host name
        std::string("socket.127.0.0.1:80\0", 20) + "x",
    };
    // Each path is tried as a client and as a listener, since both must refuse it alike.
    for (auto const &path : paths)
        for (std::uint32_t const flags :
             {OPEN_FLAG_READ | OPEN_FLAG_WRITE, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE})
            EXPECT_EQ(open_failing(path, flags), std::errc::invalid_argument) << path << " flags " << flags;
}

TEST(WinSocket, ClosedPortRefusesTheClient)
{
    int const port = free_tcp_port();
    // free_tcp_port returns -1 on failure, which would otherwise turn into an invalid path and a
    // misleading error. On success it has closed its own socket, so nothing listens on the port.
    ASSERT_GT(port, 0);
    EXPECT_EQ(open_failing(socket_path("127.0.0.1", port), OPEN_FLAG_READ | OPEN_FLAG_WRITE),
              std::errc::connection_refused);
}

// Both ends ours: the server's states, one client only, and a peer that goes away.
TEST(WinSocket, ServerServesOneClientThroughItsStates)
{
    int const port = free_tcp_port();
    ASSERT_GT(port, 0);
    // Counted after free_tcp_port has closed its socket and before the server opens, so the final
    // comparison covers exactly the files of the inner block.
    int const fds = count_open_fds();
    {
        auto server = open_stream_ok(socket_path("127.0.0.1", port), OPEN_FLAG_CREATE);
        ASSERT_TRUE(server);
        char buffer[16];
        // Starts at 99 to show that a read that would block still sets the count to 0.
        std::uint32_t actual = 99;
        EXPECT_EQ(server->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);
        EXPECT_EQ(actual, 0u);
        EXPECT_EQ(send_to(*server, "early"), std::errc::not_connected);
        EXPECT_EQ(server->truncate(0), std::errc::bad_file_descriptor);
        EXPECT_FALSE(server->flush());

        // The listener is bound to exactly 127.0.0.1, not to every local address.
        EXPECT_EQ(open_failing(socket_path("127.0.0.2", port), OPEN_FLAG_READ), std::errc::connection_refused);

        auto client = open_stream_ok(socket_path("localhost", port), OPEN_FLAG_READ | OPEN_FLAG_WRITE);
        ASSERT_TRUE(client);
        accept_client(*server);

        // Connected, but the peer has sent nothing.
        actual = 99;
        EXPECT_EQ(server->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);
        EXPECT_EQ(client->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);

        // Offsets mean nothing to a stream.
        std::uint32_t put = 0;
        // An offset of 1048576 on a stream that has carried no data must neither fail nor skip
        // anything: all four bytes go out and arrive.
        ASSERT_FALSE(client->write("ping", 1u << 20, 4, put));
        EXPECT_EQ(put, 4u);
        EXPECT_EQ(receive_from(*server, 4), "ping");
        ASSERT_FALSE(send_to(*server, "pong!"));
        EXPECT_EQ(receive_from(*client, 5), "pong!");
        EXPECT_EQ(client->truncate(5), std::errc::bad_file_descriptor);
        EXPECT_FALSE(client->flush());

        // The listener went when the client was taken: nobody else gets in.
        EXPECT_EQ(open_failing(socket_path("127.0.0.1", port), OPEN_FLAG_READ), std::errc::connection_refused);

        // The peer goes: reads give the end of the stream, writes soon a broken pipe, and this
        // process (which does not ignore SIGPIPE) lives on.
        client.reset();
        std::string data = "junk";
        ASSERT_FALSE(read_when_ready(*server, data));
        EXPECT_EQ(data, "");
        std::error_condition err;
        // The first write after the peer has closed can still succeed, because the kernel just
        // buffers it; the peer's reset then makes a later write fail. The pause gives that reset
        // time to arrive.
        for (int tries = 0; tries < 1000 && !err; ++tries)
        {
            err = send_to(*server, "anyone there?");
            if (!err)
                zelk::test::pause_briefly();
        }
        EXPECT_EQ(err, std::errc::broken_pipe) << err.message();
    }
    EXPECT_EQ(count_open_fds(), fds);
}

// Port 0 binds a free port that the file reports and a client reaches; other files have none.
TEST(WinSocket, ListenerReportsTheBoundPort)
{
    auto server = open_stream_ok(socket_path("127.0.0.1", 0), OPEN_FLAG_CREATE);
    ASSERT_TRUE(server);
    int const port = win_socket_local_port(*server);
    ASSERT_GT(port, 0);
    auto client = open_stream_ok(socket_path("127.0.0.1", port), OPEN_FLAG_READ | OPEN_FLAG_WRITE);
    ASSERT_TRUE(client);
    accept_client(*server);
    // Accepting replaces the listener with the connection, which keeps the same local port, so the
    // answer must not change.
    EXPECT_EQ(win_socket_local_port(*server), port);
    // The function reports the file's own end, and a client's own end has a port picked by the
    // kernel, not the one it connected to.
    EXPECT_NE(win_socket_local_port(*client), port);

    // A peer that reads nothing: writes that never wait take what fits, then nothing.
    std::vector<char> const block(1 << 16, 'x');
    std::uint64_t taken = 0;
    std::error_condition err;
    for (int i = 0; i < 100000 && !err; ++i)
    {
        std::uint32_t actual = 0;
        // The client never reads, so the buffers on both sides fill up and the write must then
        // return would-block instead of waiting. Adding actual each time counts partial writes
        // correctly.
        err = win_socket_write_some(*server, block.data(), std::uint32_t(block.size()), actual);
        taken += actual;
    }
    EXPECT_EQ(err, std::errc::operation_would_block);
    EXPECT_GT(taken, 0u);

    osd_file::ptr pty;
    std::string name;
    // A pseudo-terminal is an osd_file but no socket, so it stands for the files that have no port
    // and give -1.
    ASSERT_FALSE(osd_file::openpty(pty, name));
    EXPECT_EQ(win_socket_local_port(*pty), -1);
}

// The server that closed first leaves its port in TIME_WAIT; a new server binds it at once.
TEST(WinSocket, ServerRebindsItsPortAtOnce)
{
    int const port = free_tcp_port();
    ASSERT_GT(port, 0);
    auto const path = socket_path("127.0.0.1", port);
    auto server = open_stream_ok(path, OPEN_FLAG_CREATE);
    auto client = open_stream_ok(path, 0);
    ASSERT_TRUE(server && client);
    accept_client(*server);
    // The order matters: the side that closes first is the one whose port lingers in TIME_WAIT, so
    // the server has to go before the client.
    server.reset();
    std::string data = "junk";
    ASSERT_FALSE(read_when_ready(*client, data));
    EXPECT_EQ(data, "");
    // The client's close completes the shutdown and leaves the server's old port in TIME_WAIT. A
    // bind without address reuse would now fail with address in use.
    client.reset();
    EXPECT_TRUE(open_stream_ok(path, OPEN_FLAG_CREATE));
}

TEST(WinSocket, ServerTakesSocatAsItsClient)
{
    ZELK_REQUIRE_TOOL("socat");
    int const port = free_tcp_port();
    ASSERT_GT(port, 0);
    auto server = open_stream_ok(socket_path("127.0.0.1", port), OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(server);
    char buffer[16];
    std::uint32_t actual = 0;
    // Shows that the server is listening with nobody connected. socat is started only after this,
    // as it would give up if its connection were refused.
    EXPECT_EQ(server->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);

    peer_process socat({"socat", "-", "TCP:127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(socat.running());
    accept_client(*server);

    socat.send("hello from socat");
    EXPECT_EQ(receive_from(*server, 16), "hello from socat");
    ASSERT_FALSE(send_to(*server, "hello from zelk"));
    EXPECT_EQ(socat.receive(15), "hello from zelk");

    // socat ends once its input is done; then the stream is at its end.
    socat.close_input();
    // wait() blocks without a limit, so it relies on the input having been closed. Once socat has
    // exited, its socket is closed too and the server can read the end of the stream.
    EXPECT_EQ(socat.wait(), 0);
    std::string data = "junk";
    ASSERT_FALSE(read_when_ready(*server, data));
    EXPECT_EQ(data, "");
}

TEST(WinSocket, ClientTalksToNetcat)
{
    ZELK_REQUIRE_TOOL("nc");
    int const port = free_tcp_port();
    ASSERT_GT(port, 0);
    peer_process nc({"nc", "-l", "127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(nc.running());

    // nc needs a moment before it listens; until then the port refuses.
    osd_file::ptr client;
    std::uint64_t size = 1;
    // Starting with connection_refused lets the loop body run at least once. Any other error ends
    // the loop at once and is reported by the assertion after it.
    std::error_condition err = std::errc::connection_refused;
    for (int tries = 0; tries < zelk::test::peer_patience_ms && err == std::errc::connection_refused; ++tries)
    {
        // Calls open directly, because open_stream_ok would record a test failure for each refused
        // try.
        err = osd_file::open(socket_path("127.0.0.1", port), OPEN_FLAG_READ | OPEN_FLAG_WRITE, client, size);
        if (err)
            zelk::test::pause_briefly();
    }
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(size, 0u);

    ASSERT_FALSE(send_to(*client, "to netcat\n"));
    EXPECT_EQ(nc.receive(10), "to netcat\n");
    nc.send("from netcat\n");
    EXPECT_EQ(receive_from(*client, 12), "from netcat\n");

    // nc ends when the connection does.
    client.reset();
    // The client had to be closed first: nc stays as long as the connection does, and wait() has
    // no time limit.
    EXPECT_EQ(nc.wait(), 0);
}

// Run by the test below inside a private network namespace (whose identity it is handed), so
// that no name look-up can leave the machine.
class WinSocketNetnsInner : public ::testing::Test
{
public:
    explicit WinSocketNetnsInner(std::string outer) : m_outer(std::move(outer)) {}

    void TestBody() override
    {
        // readlink writes no terminator. The zeroed buffer and the size less one guarantee that
        // one remains.
        char link[256] = {};
        ASSERT_GT(::readlink("/proc/self/ns/net", link, sizeof(link) - 1), 0);
        // The link text identifies the network namespace, so text equal to the outer one means the
        // test still runs in the original network.
        ASSERT_NE(m_outer, link) << "not inside a network namespace of its own";

        // The .invalid domain is reserved and never resolves. The 255-character host is the
        // longest that the path check lets through, so it fails in the look-up; one of 256 would
        // give invalid_argument.
        for (std::string const &host : {std::string("zelk-unresolvable.invalid"), std::string(255, 'h')})
            for (std::uint32_t const flags : {std::uint32_t(OPEN_FLAG_READ), OPEN_FLAG_CREATE})
                EXPECT_EQ(open_failing(socket_path(host, 80), flags), std::errc::no_such_file_or_directory)
                    << host.substr(0, 40) << " flags " << flags;
    }

private:
    std::string m_outer;
};

// The outer test sets this variable for its child process, and its presence is what makes the
// inner test exist there.
char const netns_variable[] = "ZELK_TEST_OUTER_NETNS";

// The lambda runs while statics are initialised, before main, because gtest needs tests registered
// before it starts running them. The bool only serves to trigger it. In an ordinary run the
// variable is unset and the inner test is not registered.
[[maybe_unused]] bool const netns_inner_registered = []
{
    char const *const outer = std::getenv(netns_variable);
    if (outer)
        ::testing::RegisterTest("WinSocketNetnsInner", "UnresolvableHost", nullptr, nullptr, __FILE__, __LINE__,
                                [outer = std::string(outer)]() -> ::testing::Test *
                                { return new WinSocketNetnsInner(outer); });
    return true;
}();

TEST(WinSocket, UnresolvableHostIsNoSuchFile)
{
    ZELK_REQUIRE_TOOL("unshare");
    // A trial run first, since some systems deny new network namespaces. That way a denial is told
    // apart from a failure of the inner test: it fails under CI, where it would otherwise go
    // unnoticed, and skips elsewhere.
    if (zelk::test::run_command("unshare --net true").status != 0)
    {
        if (zelk::test::running_under_ci())
            FAIL() << "unshare --net is refused";
        GTEST_SKIP() << "unshare --net is refused here";
    }
    char self[PATH_MAX] = {};
    char outer[256] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    ASSERT_GT(::readlink("/proc/self/ns/net", outer, sizeof(outer) - 1), 0);
    // The assignment in front of the command sets the variable for the child alone. Standard error
    // is merged into the output so that the messages below show everything the child printed.
    auto const result = zelk::test::run_command(std::string(netns_variable) + "=" + zelk::test::shell_quote(outer) +
                                                " unshare --net " + zelk::test::shell_quote(self) +
                                                " --gtest_filter=WinSocketNetnsInner.UnresolvableHost 2>&1");
    EXPECT_EQ(result.status, 0) << result.out;
    // The exit status is not enough, as gtest by default also returns 0 when the filter matches no
    // test. This line proves that the inner test was registered and ran.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
}

} // namespace
