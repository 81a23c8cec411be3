#include "lib/osdcore/winptty.h"

#include "streampeer.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using zelk::test::accept_client;
using zelk::test::count_open_fds;
using zelk::test::open_failing;
using zelk::test::peer_process;
using zelk::test::read_when_ready;
using zelk::test::receive_from;
using zelk::test::send_to;

namespace
{

std::string pipe_path(std::string const &name)
{
    return "\\\\.\\pipe\\" + name;
}

// lstat does not follow links, so a dangling symbolic link would count as existing too. Any lstat
// failure reads as absence.
bool exists(std::string const &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

using zelk::test::scoped_env;

// Each test gets a fresh runtime folder of its own.
class WinPtty : public zelk::test::TempDirTest
{
protected:
    // The base class is constructed first, so m_tmp is ready for use in this initialiser.
    scoped_env m_runtime{"XDG_RUNTIME_DIR", m_tmp.str().c_str()};

    // A failed open is recorded without ending the test and the pointer comes back null, so
    // callers assert on it before they use it.
    osd_file::ptr open_ok(std::string const &name, std::uint32_t flags)
    {
        return zelk::test::open_stream_ok(pipe_path(name), flags);
    }

    // Leaves a socket file that no server listens on, as a server that died would.
    void leave_stale_socket(std::string const &name)
    {
        int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // The braces zero sun_path. copy() below adds no terminator, so the zeros, with the strict
        // length check, keep the path NUL-terminated.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string const path = tmp(name);
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        path.copy(address.sun_path, path.size());
        // bind creates the file, and closing the descriptor does not remove it. As listen is never
        // called, a later connect to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        ASSERT_TRUE(exists(path));
    }
};

// The match is a case-sensitive prefix that needs its last backslash. An empty name still counts
// as a pipe path here; it is the open that refuses it, as BadNamesAreRefused shows.
TEST(WinPttyPath, RecognisesThePipeNamespace)
{
    EXPECT_TRUE(win_check_ptty_path("\\\\.\\pipe\\zelk"));
    EXPECT_TRUE(win_check_ptty_path("\\\\.\\pipe\\"));
    EXPECT_FALSE(win_check_ptty_path("\\\\.\\PIPE\\zelk"));
    EXPECT_FALSE(win_check_ptty_path("\\\\.\\pipe"));
    EXPECT_FALSE(win_check_ptty_path("//./pipe/zelk"));
    EXPECT_FALSE(win_check_ptty_path("x\\\\.\\pipe\\zelk"));
    EXPECT_FALSE(win_check_ptty_path(""));
}

TEST_F(WinPtty, ServerAndClientExchangeData)
{
    int const fds = count_open_fds();
    std::string const file_name = tmp("serial0");
    {
        // The inner block ends the server's life before the checks for its socket file and for
        // leaked descriptors.
        auto server = open_ok("serial0", OPEN_FLAG_CREATE);
        ASSERT_TRUE(server);
        auto const mode = zelk::test::run_command("stat -c %a " + zelk::test::shell_quote(file_name));
        EXPECT_EQ(mode.out, "600\n");

        char buffer[16];
        std::uint32_t actual = 0;
        // With no client yet, a read asks the caller to try again while a write fails outright
        // with not_connected.
        EXPECT_EQ(server->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);
        EXPECT_EQ(send_to(*server, "early"), std::errc::not_connected);
        EXPECT_EQ(server->truncate(0), std::errc::bad_file_descriptor);
        EXPECT_FALSE(server->flush());

        auto client = open_ok("serial0", OPEN_FLAG_READ | OPEN_FLAG_WRITE);
        ASSERT_TRUE(client);
        // The client's open has already succeeded, because the kernel queues the connection; this
        // read takes it off the queue. Only then does a would-block answer mean that the peer is
        // silent.
        accept_client(*server);
        EXPECT_EQ(server->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);
        EXPECT_EQ(client->read(buffer, 0, sizeof(buffer), actual), std::errc::operation_would_block);

        ASSERT_FALSE(send_to(*client, "AT\r"));
        EXPECT_EQ(receive_from(*server, 3), "AT\r");
        ASSERT_FALSE(send_to(*server, "OK\r\n"));
        EXPECT_EQ(receive_from(*client, 4), "OK\r\n");
        EXPECT_EQ(client->truncate(0), std::errc::bad_file_descriptor);
        EXPECT_FALSE(client->flush());

        // The client goes: the server reads the end, then writes into a broken pipe, and this
        // process lives on.
        client.reset();
        // read_when_ready assigns data only when a read succeeds, so "junk" turning into "" proves
        // a successful read of zero bytes, which is how the end of the stream looks.
        std::string data = "junk";
        ASSERT_FALSE(read_when_ready(*server, data));
        EXPECT_EQ(data, "");
        EXPECT_EQ(send_to(*server, "gone?"), std::errc::broken_pipe);
        EXPECT_TRUE(exists(file_name));
    }
    EXPECT_FALSE(exists(file_name)) << "the server leaves its socket file behind";
    EXPECT_EQ(count_open_fds(), fds);
}

// Neither end blocks: a writer the reader does not keep up with is told to wait.
TEST_F(WinPtty, FullPipeTellsTheWriterToWait)
{
    auto server = open_ok("full", OPEN_FLAG_CREATE);
    auto client = open_ok("full", 0);
    ASSERT_TRUE(server && client);
    accept_client(*server);

    // Blocks of 65536 bytes fill the socket's buffer after a few writes, as the server reads
    // nothing meanwhile. The 10000 tries only keep the loop finite.
    std::string const block(1 << 16, 'x');
    std::uint64_t sent = 0;
    std::error_condition err;
    for (int tries = 0; tries < 10000 && !err; ++tries)
    {
        std::uint32_t actual = 0;
        err = client->write(block.data(), 0, std::uint32_t(block.size()), actual);
        if (!err)
        {
            // A write may take part of a block, so the total adds up actual and not the block
            // size. Success with zero bytes would make no progress.
            ASSERT_GT(actual, 0u);
            sent += actual;
        }
    }
    EXPECT_EQ(err, std::errc::operation_would_block);
    ASSERT_GT(sent, 0u);

    // Everything taken was delivered.
    std::uint64_t received = 0;
    // The client stays open, so the stream has no end here: if bytes were lost, read_when_ready
    // would run out of tries, return timed_out and leave received short of sent.
    std::string part;
    while (received < sent && !read_when_ready(*server, part, 1 << 16) && !part.empty())
        received += part.size();
    EXPECT_EQ(received, sent);
}

TEST_F(WinPtty, SocatIsAnOutsidePeer)
{
    ZELK_REQUIRE_TOOL("socat");
    auto server = open_ok("modem", OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(server);
    // socat connects to the file directly, which shows that the pipe name is the plain file name
    // in the runtime folder.
    peer_process socat({"socat", "-", "UNIX-CONNECT:" + tmp("modem")});
    ASSERT_TRUE(socat.running());
    accept_client(*server);

    socat.send("ATZ\r");
    EXPECT_EQ(receive_from(*server, 4), "ATZ\r");
    ASSERT_FALSE(send_to(*server, "OK\r\n"));
    EXPECT_EQ(socat.receive(4), "OK\r\n");
    // socat ends only after its input does, and wait() has no time limit, so the input must be
    // closed first.
    socat.close_input();
    EXPECT_EQ(socat.wait(), 0);
    std::string data = "junk";
    ASSERT_FALSE(read_when_ready(*server, data));
    EXPECT_EQ(data, "");
}

TEST_F(WinPtty, ClientWithoutServerIsNoSuchFile)
{
    EXPECT_EQ(open_failing(pipe_path("nobody"), OPEN_FLAG_READ | OPEN_FLAG_WRITE),
              std::errc::no_such_file_or_directory);
    EXPECT_FALSE(exists(tmp("nobody")));

    // A socket file left by a dead server refuses; without CREATE it is left alone.
    leave_stale_socket("dead");
    // The kernel refuses this connection, yet the caller must see the same error as for a name
    // that does not exist.
    EXPECT_EQ(open_failing(pipe_path("dead"), OPEN_FLAG_READ), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(exists(tmp("dead")));
}

TEST_F(WinPtty, CreateTakesOverAStaleSocketFile)
{
    leave_stale_socket("stale");
    // bind fails on a name that already exists, even a dead one, so a working server here means
    // the old file was replaced.
    auto server = open_ok("stale", OPEN_FLAG_CREATE);
    ASSERT_TRUE(server);
    auto client = open_ok("stale", 0);
    ASSERT_TRUE(client);
    accept_client(*server);
    ASSERT_FALSE(send_to(*client, "hi"));
    EXPECT_EQ(receive_from(*server, 2), "hi");
}

// With a live server, CREATE joins it as a client rather than taking the name over.
TEST_F(WinPtty, CreateJoinsALiveServer)
{
    auto server = open_ok("shared", OPEN_FLAG_CREATE);
    // Had this open become a second server, nothing would be queued on the first and accept_client
    // would time out.
    auto second = open_ok("shared", OPEN_FLAG_CREATE);
    ASSERT_TRUE(server && second);
    accept_client(*server);
    ASSERT_FALSE(send_to(*second, "joined"));
    EXPECT_EQ(receive_from(*server, 6), "joined");
}

// Something that is not a socket is never removed to make room.
TEST_F(WinPtty, CreateLeavesOtherFilesAlone)
{
    zelk::test::write_file(tmp("notes"), "keep me");
    EXPECT_EQ(open_failing(pipe_path("notes"), OPEN_FLAG_CREATE), std::errc::address_in_use);
    EXPECT_EQ(zelk::test::read_file(tmp("notes")), "keep me");
}

// A server that has taken its client listens no more, so a new server may take the name; the
// old one, when it ends, must not remove the new one's socket file.
TEST_F(WinPtty, OldServerLeavesANewServersFile)
{
    auto old_server = open_ok("line", OPEN_FLAG_CREATE);
    auto old_client = open_ok("line", 0);
    ASSERT_TRUE(old_server && old_client);
    accept_client(*old_server);

    auto new_server = open_ok("line", OPEN_FLAG_CREATE);
    ASSERT_TRUE(new_server);
    // The file now at this path belongs to the new server, so the old one cannot go by the name
    // alone when it cleans up.
    old_server.reset();
    old_client.reset();
    ASSERT_TRUE(exists(tmp("line")));

    auto new_client = open_ok("line", 0);
    ASSERT_TRUE(new_client);
    accept_client(*new_server);
    ASSERT_FALSE(send_to(*new_client, "still here"));
    EXPECT_EQ(receive_from(*new_server, 10), "still here");
}

TEST_F(WinPtty, BadNamesAreRefused)
{
    struct row
    {
        std::string name;
        std::errc expected;
    };
    // The NUL row passes its length, 10, because a plain literal would stop at "nul", a valid
    // name. The 200 characters exceed sun_path, 108 bytes on Linux, whatever the folder.
    std::vector<row> const rows = {
        {"", std::errc::invalid_argument},
        {".", std::errc::invalid_argument},
        {"..", std::errc::invalid_argument},
        {"a/b", std::errc::invalid_argument},
        {"/abs", std::errc::invalid_argument},
        {"..\\..\\x/", std::errc::invalid_argument},
        {std::string("nul\0inside", 10), std::errc::invalid_argument},
        {std::string(200, 'n'), std::errc::filename_too_long},
    };
    for (auto const &r : rows)
        for (std::uint32_t const flags : {std::uint32_t(OPEN_FLAG_READ), OPEN_FLAG_CREATE})
            EXPECT_EQ(open_failing(pipe_path(r.name), flags), r.expected) << r.name.substr(0, 20) << " flags " << flags;
    // rmdir succeeds only on an empty folder, so it detects any leftover file. The folder is then
    // made again for the fixture.
    EXPECT_EQ(::rmdir(m_tmp.str().c_str()), 0) << "something was created in the runtime folder";
    ASSERT_EQ(::mkdir(m_tmp.str().c_str(), 0700), 0);
}

// The longest name that fits a socket address works; one more character does not.
TEST_F(WinPtty, NameLengthLimitIsTheSocketAddress)
{
    // One byte goes to the terminator and one to the slash: with 108 bytes and a folder path of 15
    // characters, 108 - 1 - 16 leaves 91 for the name.
    std::size_t const room = sizeof(sockaddr_un{}.sun_path) - 1 - (m_tmp.str().size() + 1);
    ASSERT_GT(room, 1u);
    std::string const longest(room, 'L');
    auto server = open_ok(longest, OPEN_FLAG_CREATE);
    EXPECT_TRUE(server);
    EXPECT_TRUE(exists(tmp(longest)));
    EXPECT_EQ(open_failing(pipe_path(longest + "L"), OPEN_FLAG_CREATE), std::errc::filename_too_long);
}

TEST_F(WinPtty, WithoutRuntimeFolderTheTemporaryFolderServes)
{
    // Locals are destroyed in reverse order, so the server closes while this folder and both
    // variables are still in place.
    zelk::test::temp_folder other;
    scoped_env no_runtime("XDG_RUNTIME_DIR", "");
    scoped_env temporary("TMPDIR", other.str().c_str());
    auto server = open_ok("fallback", OPEN_FLAG_CREATE);
    ASSERT_TRUE(server);
    EXPECT_TRUE(exists(other / "fallback"));
    EXPECT_FALSE(exists(tmp("fallback")));
}

} // namespace
