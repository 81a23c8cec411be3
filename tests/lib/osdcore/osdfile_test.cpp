/*
 * Runs the osdcore file layer against the real file system: opening by flags, reads and writes at
 * given offsets, creation of parent folders, stat and path handling, raw drives and
 * pseudo-terminals. Tests that need files work in a temporary folder reached through tmp() and
 * m_tmp, and open through two fixture helpers, one for expected success and one for expected
 * failure. Outputs are preset to odd values before many calls, so a failing call that writes to
 * them shows up. Several results are judged by outside tools such as stat, realpath and sha1sum,
 * so the library is not checked against itself. Tests that depend on the host, such as the loop
 * device one, skip when it lacks what they need.
 */
#include "lib/osdcore/osdfile.h"

#include "streampeer.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using zelk::test::marker_file;
using zelk::test::run_command;
using zelk::test::shell_quote;

namespace
{

// Two error conditions are equal when both category and value match, so an expected value built
// here does not match the same number reported under another category.
std::error_condition generic(std::errc e)
{
    return std::make_error_condition(e);
}

// Makes a single read and cuts the string to the count reported, so a file longer than length
// comes back shortened, at 65536 bytes by default. A failed read is recorded as a test failure but
// does not stop the caller.
std::string read_all(osd_file &file, std::uint64_t offset = 0, std::uint32_t length = 1 << 16)
{
    std::string data(length, '\0');
    std::uint32_t actual = 0;
    EXPECT_FALSE(file.read(data.data(), offset, length, actual));
    data.resize(actual);
    return data;
}

// Hands the error back so that callers can assert on it. The count is compared after a success
// alone, because a failed write is expected to leave actual as it was.
std::error_condition write_text(osd_file &file, std::uint64_t offset, std::string_view text)
{
    std::uint32_t actual = 0;
    auto const err = file.write(text.data(), offset, std::uint32_t(text.size()), actual);
    if (!err)
    {
        EXPECT_EQ(actual, text.size());
    }
    return err;
}

// stat follows symbolic links, so a link to a folder counts as a folder, while a missing path or a
// dangling link gives false.
bool is_folder(std::string const &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class OsdFile : public zelk::test::TempDirTest
{
protected:
    // Opens and expects success; returns the file and its size.
    osd_file::ptr open_ok(std::string const &path, std::uint32_t flags, std::uint64_t *size = nullptr)
    {
        osd_file::ptr file;
        // Starts at the largest value, so an open that succeeds without setting the size is caught
        // by callers that compare it.
        std::uint64_t length = ~std::uint64_t(0);
        auto const err = osd_file::open(path, flags, file, length);
        // A fatal assertion cannot be used in a function that returns a value, so a failed open is
        // only recorded here. Callers must check the returned pointer before using it.
        EXPECT_FALSE(err) << path << ": " << err.message();
        if (size)
            *size = length;
        return file;
    }

    // Opens and expects the given failure with both outputs left as they were.
    void expect_open_fails(std::string const &path, std::uint32_t flags, std::error_condition expected)
    {
        // Starts with a real object instead of null, so that clearing the pointer on failure is
        // noticed as well as replacing it.
        osd_file::ptr file = std::make_unique<marker_file>();
        osd_file *const before = file.get();
        std::uint64_t size = 12345;
        EXPECT_EQ(osd_file::open(path, flags, file, size), expected) << path;
        EXPECT_EQ(file.get(), before) << path;
        EXPECT_EQ(size, 12345u) << path;
    }
};

} // namespace

TEST_F(OsdFile, AccessAndCreationFollowTheFlags)
{
    // One row per combination of flags and starting state. The fields after error matter only for
    // rows that expect success; exists also serves as the expected state after a failed open.
    struct flag_case
    {
        char const *label;
        std::uint32_t flags;
        bool exists;
        std::error_condition error;
        std::uint64_t size; // after a successful open
        bool can_read;
        bool can_write;
    };
    // An existing file holds the 5 bytes of "hello". Size 5 therefore means the open kept the
    // content, and size 0 in a CREATE row means it emptied the file.
    flag_case const cases[] = {
        {"read, existing", OPEN_FLAG_READ, true, {}, 5, true, false},
        {"read, missing", OPEN_FLAG_READ, false, generic(std::errc::no_such_file_or_directory), 0, false, false},
        {"write, existing", OPEN_FLAG_WRITE, true, {}, 5, false, true},
        {"write, missing", OPEN_FLAG_WRITE, false, generic(std::errc::no_such_file_or_directory), 0, false, false},
        {"read write, existing", OPEN_FLAG_READ | OPEN_FLAG_WRITE, true, {}, 5, true, true},
        {"create, existing", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, true, {}, 0, false, true},
        {"create, missing", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, false, {}, 0, false, true},
        {"read write create", OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, true, {}, 0, true, true},
        {"create without write", OPEN_FLAG_READ | OPEN_FLAG_CREATE, false,
         generic(std::errc::no_such_file_or_directory), 0, false, false},
        {"no access", OPEN_FLAG_CREATE, true, generic(std::errc::invalid_argument), 0, false, false},
        {"no flags", 0, true, generic(std::errc::invalid_argument), 0, false, false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string const path = tmp("subject");
        // All rows share one path, so whatever the row before left behind has to go first.
        std::remove(path.c_str());
        if (c.exists)
            zelk::test::write_file(path, "hello");
        if (c.error)
        {
            expect_open_fails(path, c.flags, c.error);
            EXPECT_EQ(::access(path.c_str(), F_OK) == 0, c.exists) << "an open that failed changed the folder";
            continue;
        }
        std::uint64_t size = 0;
        osd_file::ptr file = open_ok(path, c.flags, &size);
        ASSERT_TRUE(file);
        EXPECT_EQ(size, c.size);

        // The read is judged by its error alone: a readable file that CREATE has just emptied
        // still reads without error, giving zero bytes.
        char byte = 0;
        std::uint32_t actual = 77;
        auto const read_err = file->read(&byte, 0, 1, actual);
        EXPECT_EQ(!read_err, c.can_read) << read_err.message();
        if (read_err)
        {
            EXPECT_EQ(actual, 77u) << "actual written on failure";
        }
        // Set again because a successful read has replaced the marker, and the write check below
        // relies on it.
        actual = 77;
        auto const write_err = file->write("X", 0, 1, actual);
        EXPECT_EQ(!write_err, c.can_write) << write_err.message();
        if (write_err)
        {
            EXPECT_EQ(write_err, generic(std::errc::bad_file_descriptor));
            EXPECT_EQ(actual, 77u) << "actual written on failure";
        }
    }
}

TEST_F(OsdFile, TransfersUseAbsoluteOffsets)
{
    osd_file::ptr file = open_ok(tmp("data"), OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(file);
    // The three writes go out of order to show that no file position carries over: bytes 0 to 5,
    // then 10 and 11, then 2 and 3 replaced. That gives 12 bytes, with four zeros at 6 to 9.
    ASSERT_FALSE(write_text(*file, 0, "abcdef"));
    ASSERT_FALSE(write_text(*file, 10, "XY")); // past the end: the gap reads as zeros
    ASSERT_FALSE(write_text(*file, 2, "CD"));
    // The explicit length is needed because a plain literal would end at the first zero byte.
    EXPECT_EQ(read_all(*file), std::string("abCDef\0\0\0\0XY", 12));
    EXPECT_EQ(read_all(*file, 4, 3), std::string("ef\0", 3));

    // At and beyond the end: success with nothing read.
    char buffer[4];
    std::uint32_t actual = 99;
    // Offset 12 is exactly the size, the first position with nothing to read; the next read lies
    // far beyond it.
    EXPECT_FALSE(file->read(buffer, 12, 4, actual));
    EXPECT_EQ(actual, 0u);
    actual = 99;
    EXPECT_FALSE(file->read(buffer, std::uint64_t(1) << 40, 4, actual));
    EXPECT_EQ(actual, 0u);

    EXPECT_FALSE(file->truncate(3));
    EXPECT_EQ(read_all(*file), "abC");
    // Growing from 3 to 8 must add five zero bytes; the letters cut off by the earlier truncate
    // must not come back.
    EXPECT_FALSE(file->truncate(8));
    EXPECT_EQ(read_all(*file), std::string("abC\0\0\0\0\0", 8));
    EXPECT_FALSE(file->truncate(0));
    EXPECT_EQ(read_all(*file), "");
    EXPECT_FALSE(file->flush());

    // Offsets beyond what the host can address are refused, not wrapped.
    actual = 99;
    EXPECT_EQ(file->read(buffer, ~std::uint64_t(0), 4, actual), generic(std::errc::invalid_argument));
    EXPECT_EQ(file->write("z", ~std::uint64_t(0), 1, actual), generic(std::errc::invalid_argument));
    EXPECT_EQ(actual, 99u);
    // Closes the file before it is read again by path. The empty content shows that the refused
    // write stored nothing.
    file.reset();
    EXPECT_EQ(zelk::test::read_file(tmp("data")), "");
}

TEST_F(OsdFile, CreatePathsMakesEveryMissingFolder)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    std::string data;
    // The i / 13 term makes the letters repeat every 169 instead of every 26. The piece size used
    // below, 65521, is no multiple of 169, so a piece written one place off would change the
    // checksum.
    for (int i = 0; i < 200000; ++i)
        data += char('a' + (i * 7 + i / 13) % 26);
    zelk::test::write_file(tmp("reference"), data);

    std::string const path = tmp("a/b/c/file.bin");
    osd_file::ptr file = open_ok(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    ASSERT_TRUE(file);
    ZELK_REQUIRE_TOOL("stat");
    // Has to run before the first write, since stat says "regular empty file" only while the size
    // is zero.
    auto const kinds = run_command("stat -c %F " + shell_quote(tmp("a")) + " " + shell_quote(tmp("a/b")) + " " +
                                   shell_quote(tmp("a/b/c")) + " " + shell_quote(path));
    EXPECT_EQ(kinds.out, "directory\ndirectory\ndirectory\nregular empty file\n");
    // Written back to front in uneven pieces.
    for (std::size_t end = data.size(); end > 0;)
    {
        // For 200000 bytes the pieces begin at 134479, 68958, 3437 and 0, the last one being 3437
        // bytes long. The first write lands far past the end of the empty file, and the later ones
        // fill the gap before it.
        std::size_t const begin = end > 65521 ? end - 65521 : 0;
        ASSERT_FALSE(write_text(*file, begin, std::string_view(data).substr(begin, end - begin)));
        end = begin;
    }
    file.reset();

    // Closed above, the file is now compared with the reference by a separate program, independent
    // of the library's own read.
    auto const sums = run_command("sha1sum " + shell_quote(path) + " " + shell_quote(tmp("reference")));
    ASSERT_EQ(sums.status, 0);
    auto const newline = sums.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // Each output line starts with the 40 hex digits of the sum, followed by the file name. The
    // names differ, so only the digits are compared.
    EXPECT_EQ(sums.out.substr(0, 40), sums.out.substr(newline + 1, 40));

    // Existing folders are fine, and a run of separators is one separator.
    EXPECT_TRUE(open_ok(tmp("a/b//d///e/f.bin"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS));
    EXPECT_TRUE(is_folder(tmp("a/b/d/e")));
}

TEST_F(OsdFile, CreatePathsNeedsBothFlagsAndSplitsAtSlashOnly)
{
    // Each of these three opens lacks one of the needed flags: CREATE_PATHS, CREATE and WRITE in
    // turn. The parent folder stays missing, so all of them end in the same error.
    expect_open_fails(tmp("x/file"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, generic(std::errc::no_such_file_or_directory));
    expect_open_fails(tmp("x/file"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE_PATHS,
                      generic(std::errc::no_such_file_or_directory));
    expect_open_fails(tmp("x/file"), OPEN_FLAG_READ | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS,
                      generic(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(is_folder(tmp("x")));

    // A backslash is part of a Linux file name: one file, no folders.
    EXPECT_TRUE(open_ok(tmp("p\\q\\file.bin"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS));
    // Looks up the complete name, backslashes included, to show that it became one regular file in
    // the temporary folder.
    struct stat st;
    ASSERT_EQ(::stat(tmp("p\\q\\file.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(is_folder(tmp("p")));

    // A file where a folder should be: the open's own error, nothing created.
    zelk::test::write_file(tmp("plain"), "x");
    expect_open_fails(tmp("plain/sub/file"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS,
                      generic(std::errc::not_a_directory));
}

TEST_F(OsdFile, CreatePathsReportsTheFolderCreationError)
{
    // sysfs refuses new folders (EPERM, or EROFS when mounted read-only), while the open
    // itself fails with ENOENT: the result must be the folder's error.
    if (!is_folder("/sys/kernel"))
        GTEST_SKIP() << "no sysfs";
    std::string const folder = "/sys/zelk-test-no-such-folder";
    // Tries the folder directly first, because the error differs between hosts and the expected
    // value has to come from this one.
    ASSERT_NE(::mkdir(folder.c_str(), 0777), 0);
    // Copied at once, since later library calls may change errno.
    int const mkdir_error = errno;
    // If the folder error were ENOENT too, the test could not tell it from the error of the open
    // itself.
    ASSERT_NE(mkdir_error, ENOENT);
    expect_open_fails(folder + "/file", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS,
                      std::error_condition(mkdir_error, std::generic_category()));
}

TEST_F(OsdFile, BadPathsGiveClearConditions)
{
    ::mkdir(tmp("folder").c_str(), 0777);
    zelk::test::write_file(tmp("plain"), "x");
    // The two links point at each other, so following either one goes round until the system gives
    // up with its error for too many links.
    ASSERT_EQ(::symlink("loop2", tmp("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", tmp("loop2").c_str()), 0);
    // One byte longer than a single name may be, while the path as a whole stays within its own
    // limit.
    std::string const long_name = tmp(std::string(NAME_MAX + 1, 'n'));
    // Built from names of 200 bytes, each within the limit for one name, so it is the total length
    // that is refused.
    std::string long_path = m_tmp.str();
    while (long_path.size() <= PATH_MAX)
        long_path += "/" + std::string(200, 'p');

    struct bad_case
    {
        std::string path;
        std::uint32_t flags;
        std::errc error;
    };
    // The paths with a zero byte must be refused as a whole. Cut at that byte, the first of them
    // would name the existing file "plain" and open it. CREATE_PATHS is set in the two rows with
    // overlong names to show that making folders does not hide the error.
    bad_case const cases[] = {
        {tmp("folder"), OPEN_FLAG_READ, std::errc::is_a_directory},
        {tmp("folder"), OPEN_FLAG_READ | OPEN_FLAG_WRITE, std::errc::is_a_directory},
        {tmp("folder"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, std::errc::is_a_directory},
        {tmp("missing"), OPEN_FLAG_READ, std::errc::no_such_file_or_directory},
        {tmp("plain/inside"), OPEN_FLAG_READ, std::errc::not_a_directory},
        {tmp("loop1"), OPEN_FLAG_READ, std::errc::too_many_symbolic_link_levels},
        {tmp("loop1"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, std::errc::too_many_symbolic_link_levels},
        {long_name, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS, std::errc::filename_too_long},
        {long_path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS, std::errc::filename_too_long},
        {tmp("plain") + std::string(1, '\0') + "x", OPEN_FLAG_READ, std::errc::invalid_argument},
        {std::string(1, '\0'), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, std::errc::invalid_argument},
        {"", OPEN_FLAG_READ, std::errc::no_such_file_or_directory},
    };
    for (auto const &c : cases)
        expect_open_fails(c.path, c.flags, generic(c.error));
    // None of the failed opens may have changed the file that several of the paths lead to.
    EXPECT_EQ(zelk::test::read_file(tmp("plain")), "x");
}

TEST_F(OsdFile, WriteErrorsAreReported)
{
    // Linux fails every write to this device with "no space left", which gives a full disk without
    // filling one.
    osd_file::ptr file = open_ok("/dev/full", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    ASSERT_TRUE(file);
    std::uint32_t actual = 5;
    EXPECT_EQ(file->write("abc", 0, 3, actual), generic(std::errc::no_space_on_device));
    EXPECT_EQ(actual, 5u);
    // The error belongs to the write that met it, so a later flush does not report it again.
    EXPECT_FALSE(file->flush());
}

TEST_F(OsdFile, LargeSparseFilesReportTheirFullSize)
{
    ZELK_REQUIRE_TOOL("truncate");
    ZELK_REQUIRE_TOOL("stat");
    // 4294967295 is the largest value that fits in 32 bits, and 5G is 5368709120, which does not
    // fit. A size cut to 32 bits would turn 5G into 1073741824. The files are sparse, so they take
    // up hardly any disk space.
    for (std::string const size : {"4294967295", "5G"})
    {
        std::string const path = tmp("sparse" + size);
        ASSERT_EQ(run_command("truncate -s " + size + " " + shell_quote(path)).status, 0);
        auto const judged = run_command("stat -c %s " + shell_quote(path));
        ASSERT_EQ(judged.status, 0);
        std::uint64_t const expected = std::stoull(judged.out);
        // Makes sure the tool really produced a file at or above the 32-bit limit before the
        // library is judged by it.
        ASSERT_GT(expected, 0xFFFFFFFEull);

        std::uint64_t opened = 0;
        osd_file::ptr file = open_ok(path, OPEN_FLAG_READ, &opened);
        ASSERT_TRUE(file);
        EXPECT_EQ(opened, expected);
        auto const info = osd_stat(path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->size, expected);
        // Asks for 10 bytes starting 3 before the end, so 3 zeros come back. This also shows that
        // read offsets work beyond 32 bits.
        EXPECT_EQ(read_all(*file, expected - 3, 10), std::string(3, '\0'));
    }
}

TEST_F(OsdFile, PipesOpenedByPathIgnoreOffsets)
{
    ASSERT_EQ(::mkfifo(tmp("fifo").c_str(), 0666), 0);
    std::uint64_t size = 99;
    // On Linux, opening a FIFO for both reading and writing does not wait for another process, and
    // the same handle can read back what it wrote.
    osd_file::ptr file = open_ok(tmp("fifo"), OPEN_FLAG_READ | OPEN_FLAG_WRITE, &size);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 0u);
    // A pipe has no positions: the text written "at" 1000 is read back "at" 5. The read asks for
    // exactly the 7 bytes that are waiting.
    ASSERT_FALSE(write_text(*file, 1000, "through"));
    EXPECT_EQ(read_all(*file, 5, 7), "through");
    EXPECT_EQ(file->truncate(0), generic(std::errc::bad_file_descriptor));
}

// What is no regular file is refused at once by every open that only a regular file may answer:
// FIFOs (nobody writing), devices and sockets, also behind links. Each open runs in a child, so
// one that waits fails the case instead of hanging the suite.
TEST_F(OsdFile, OnlyRegularFilesOpenToReadAndNothingWaits)
{
    ASSERT_EQ(::mkfifo(tmp("fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("fifo", tmp("fifo-link").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", tmp("zero-link").c_str()), 0);
    int const listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string const socket_path = tmp("socket");
    // The copy below includes the terminating zero, so the path must be strictly shorter than the
    // field.
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding creates the socket's entry in the folder, which is the path that the opens below are
    // tried on.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr const *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The link dangles for now; its target is written in the last loop, before the link is first
    // used.
    ASSERT_EQ(::symlink("plain", tmp("plain-link").c_str()), 0);

    // run_guarded passes back a string, so the outcome is turned into text. The category name is
    // included so that the library's own error can be told from a system one.
    auto const answer = [](std::error_condition const &err)
    { return err ? std::string(err.category().name()) + ": " + err.message() : std::string("opened"); };
    struct open_mode
    {
        char const *label;
        std::function<std::error_condition(std::string const &)> open;
    };
    // The flags are captured by value because the inner function is called after this one has
    // returned. The file it opens is closed again as it returns.
    auto const with_flags = [](std::uint32_t flags)
    {
        return [flags](std::string const &path)
        {
            osd_file::ptr file;
            std::uint64_t size = 0;
            return osd_file::open(path, flags, file, size);
        };
    };
    open_mode const modes[] = {
        {"read", with_flags(OPEN_FLAG_READ)},
        {"read, regular only", with_flags(OPEN_FLAG_READ | OPEN_FLAG_REGULAR_ONLY)},
        {"read and write, regular only", with_flags(OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_REGULAR_ONLY)},
        {"write, regular only", with_flags(OPEN_FLAG_WRITE | OPEN_FLAG_REGULAR_ONLY)},
        {"create, regular only", with_flags(OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_REGULAR_ONLY)},
        {"descriptor",
         [](std::string const &path)
         {
             // On success the descriptor belongs to the caller and must be closed; on failure
             // there is nothing to close.
             int fd = -1;
             std::uint64_t size = 0;
             std::error_condition const err = osd_open_regular(path, fd, size);
             if (!err)
                 ::close(fd);
             return err;
         }},
    };
    for (std::string const &path : {tmp("fifo"), tmp("fifo-link"), std::string("/dev/zero"), tmp("zero-link"),
                                    std::string("/dev/null"), socket_path})
    {
        for (open_mode const &mode : modes)
        {
            std::string const got = zelk::test::run_guarded([&] { return answer(mode.open(path)); }, 30);
            EXPECT_EQ(got, "osd_file: not a regular file") << path << ", " << mode.label;
        }
    }
    // The probe of a free-name search never waits for a FIFO's reader either.
    EXPECT_EQ(zelk::test::run_guarded([&] { return answer(osd_file::probe(tmp("fifo"), OPEN_FLAG_WRITE)); }, 30),
              "osd_file: not a regular file");
    ::close(listener);

    // Regular files, behind links too, open every way; the descriptor comes with the size.
    for (std::string const &path : {tmp("plain"), tmp("plain-link")})
    {
        // Written anew for each path because the create mode in the round before emptied the file,
        // and the size check expects 12 bytes.
        zelk::test::write_file(tmp("plain"), "twelve bytes");
        int fd = -1;
        std::uint64_t size = 0;
        ASSERT_FALSE(osd_open_regular(path, fd, size));
        EXPECT_EQ(size, 12u);
        char text[16] = {};
        EXPECT_EQ(::read(fd, text, sizeof(text)), 12);
        ::close(fd);
        for (open_mode const &mode : modes)
            EXPECT_EQ(answer(mode.open(path)), "opened") << path << ", " << mode.label;
    }
    int fd = 77;
    std::uint64_t size = 88;
    // A folder gets the system's own error for folders, not the "not a regular file" of the FIFOs,
    // devices and sockets above.
    EXPECT_EQ(osd_open_regular(m_tmp.str(), fd, size), generic(std::errc::is_a_directory));
    EXPECT_EQ(osd_open_regular(tmp("missing"), fd, size), generic(std::errc::no_such_file_or_directory));
    // With both outputs untouched the sum is 77 + 88 = 165.
    EXPECT_EQ(fd + size, 77u + 88u);
}

// A write that is not held to regular files still goes to a FIFO that someone reads: a recording
// aimed at a pipe on purpose.
TEST_F(OsdFile, WritesStillReachAFifoThatIsRead)
{
    ASSERT_EQ(::mkfifo(tmp("fifo").c_str(), 0666), 0);
    // The reader must exist before the FIFO is opened for writing. O_NONBLOCK lets it open at once
    // although nobody writes yet.
    int const reader = ::open(tmp("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::uint64_t size = 99;
    // CREATE and CREATE_PATHS must leave an existing FIFO in place and write into it, not put a
    // regular file there.
    osd_file::ptr file = open_ok(tmp("fifo"), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS, &size);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 0u);
    ASSERT_FALSE(write_text(*file, 0, "RIFF"));
    // Filled with zeros, so the 4 bytes read are already a terminated string for the comparison.
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof(got)), 4);
    EXPECT_STREQ(got, "RIFF");
    ::close(reader);
}

TEST_F(OsdFile, RemoveDeletesFilesOnly)
{
    zelk::test::write_file(tmp("gone"), "x");
    EXPECT_FALSE(osd_file::remove(tmp("gone")));
    EXPECT_NE(::access(tmp("gone").c_str(), F_OK), 0);
    EXPECT_EQ(osd_file::remove(tmp("gone")), generic(std::errc::no_such_file_or_directory));
    ::mkdir(tmp("folder").c_str(), 0777);
    EXPECT_EQ(osd_file::remove(tmp("folder")), generic(std::errc::is_a_directory));
    zelk::test::write_file(tmp("kept"), "x");
    // Cut at the zero byte, this path would name "kept" and delete it; the check below makes sure
    // it is still there.
    EXPECT_EQ(osd_file::remove(tmp("kept") + std::string(1, '\0') + "x"), generic(std::errc::invalid_argument));
    EXPECT_EQ(::access(tmp("kept").c_str(), F_OK), 0);
}

TEST_F(OsdFile, StatDescribesWhatThePathNames)
{
    ZELK_REQUIRE_TOOL("stat");
    ::mkdir(tmp("folder").c_str(), 0777);
    zelk::test::write_file(tmp("folder/file.txt"), "twelve bytes");
    ASSERT_EQ(::symlink("folder", tmp("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", tmp("dangling").c_str()), 0);

    // The name is the path exactly as given.
    std::string const oddly_written = m_tmp.str() + "//folder/./file.txt";
    auto const file = osd_stat(oddly_written);
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->name, oddly_written.c_str());
    EXPECT_EQ(file->type, osd::directory::entry::entry_type::FILE);
    EXPECT_EQ(file->size, 12u);
    // Prints the modification time as seconds with nine decimals. The digits before the dot are
    // whole seconds and those after it nanoseconds, so "12.000000345" would be read as 12 and 345.
    auto const judged = run_command("stat -c %.9Y " + shell_quote(oddly_written));
    ASSERT_EQ(judged.status, 0);
    auto const dot = judged.out.find('.');
    auto const since_epoch = file->last_modified.time_since_epoch();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count(),
              std::stoll(judged.out.substr(0, dot)));
    // The remainder after whole seconds is the nanosecond part, which shows that the time is not
    // rounded to seconds.
    EXPECT_EQ((std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch) % std::chrono::seconds(1)).count(),
              std::stoll(judged.out.substr(dot + 1)));

    // The type is that of the link's target, but the name stays the path that was asked for.
    auto const folder = osd_stat(tmp("link"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->type, osd::directory::entry::entry_type::DIR);
    EXPECT_STREQ(folder->name, tmp("link").c_str());

    EXPECT_FALSE(osd_stat(tmp("missing")));
    EXPECT_FALSE(osd_stat(tmp("dangling")));
    EXPECT_FALSE(osd_stat(tmp("folder/file.txt/x")));
    // The folder itself exists, so this would succeed if the path were cut at the zero byte.
    EXPECT_FALSE(osd_stat(tmp("folder") + std::string(1, '\0')));
    EXPECT_FALSE(osd_stat(""));
}

TEST_F(OsdFile, FullPathMatchesRealpathWithoutResolving)
{
    ZELK_REQUIRE_TOOL("realpath");
    ::mkdir(tmp("real").c_str(), 0777);
    ASSERT_EQ(::symlink("real", tmp("link").c_str()), 0);
    // Covers climbing above the root, repeated and trailing separators, names that do not exist,
    // and ".." after a symbolic link, which is removed as text without following the link.
    std::string const inputs[] = {
        ".",
        "..",
        "/",
        "//",
        "///",
        "/..",
        "/../..",
        "x",
        "x/",
        "x/./y/",
        "x/../y",
        "x/../../y",
        "./x//y",
        "../../../../../../../../../../..",
        "/usr//lib/../bin/",
        tmp("link"),
        tmp("link/.."),
        tmp("link/x/../y"),
        tmp("missing/tail/../tail2/"),
        tmp("real/.//./"),
    };
    for (std::string const &input : inputs)
    {
        // The option -m accepts missing parts and -s leaves symbolic links unresolved. The
        // relative inputs depend on both processes having the same working folder.
        auto const judged = run_command("realpath -ms -- " + shell_quote(input));
        ASSERT_EQ(judged.status, 0) << input;
        std::string full = "unchanged";
        EXPECT_FALSE(osd_get_full_path(full, input)) << input;
        // The tool ends its output with a newline, so one is added before comparing.
        EXPECT_EQ(full + "\n", judged.out) << input;
    }

    std::string untouched = "unchanged";
    EXPECT_EQ(osd_get_full_path(untouched, ""), generic(std::errc::no_such_file_or_directory));
    EXPECT_EQ(osd_get_full_path(untouched, std::string("a\0b", 3)), generic(std::errc::invalid_argument));
    EXPECT_EQ(untouched, "unchanged");
}

TEST(OsdPath, AbsoluteMeansALeadingSlash)
{
    EXPECT_TRUE(osd_is_absolute_path("/"));
    EXPECT_TRUE(osd_is_absolute_path("/usr/lib"));
    EXPECT_TRUE(osd_is_absolute_path("//host"));
    EXPECT_FALSE(osd_is_absolute_path(""));
    EXPECT_FALSE(osd_is_absolute_path("roms"));
    EXPECT_FALSE(osd_is_absolute_path("./roms"));
    EXPECT_FALSE(osd_is_absolute_path("~/roms"));
    // Only a leading slash counts: a drive letter makes a path no more absolute than "~", which is
    // not expanded.
    EXPECT_FALSE(osd_is_absolute_path("C:\\roms"));
}

TEST(OsdPath, ValidCharacterTables)
{
    struct char_case
    {
        char32_t c;
        bool in_path;
        bool in_name;
    };
    // Slash, backslash and colon may appear in a path but not in a single name. Control characters
    // and everything beyond ASCII are refused in both, including half of a surrogate pair (0xD800)
    // and a value past the end of Unicode (0x110000).
    char_case const cases[] = {
        {U'a', true, true},     {U'Z', true, true},       {U'0', true, true},     {U'+', true, true},
        {U' ', true, true},     {U'~', true, true},       {U'.', true, true},     {U'-', true, true},
        {U'/', true, false},    {U'\\', true, false},     {U':', true, false},    {U'"', false, false},
        {U'*', false, false},   {U'<', false, false},     {U'>', false, false},   {U'?', false, false},
        {U'|', false, false},   {0x00, false, false},     {0x1F, false, false},   {0x7F, false, false},
        {0x80, false, false},   {0xE9, false, false},     {0x3042, false, false}, {0x1F600, false, false},
        {0xD800, false, false}, {0x110000, false, false},
    };
    for (auto const &c : cases)
    {
        EXPECT_EQ(osd_is_valid_filepath_char(c.c), c.in_path) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(osd_is_valid_filename_char(c.c), c.in_name) << std::hex << std::uint32_t(c.c);
    }
}

TEST(OsdPath, TheOnlyVolumeIsTheRoot)
{
    EXPECT_EQ(osd_get_volume_names(), std::vector<std::string>{"/"});
    EXPECT_EQ(osd_get_volume_name(0), "/");
    // An index outside the list, above or below, gives an empty name.
    EXPECT_EQ(osd_get_volume_name(1), "");
    EXPECT_EQ(osd_get_volume_name(-1), "");
}

TEST(OsdDriveGeometry, HeadsFoldIntoCylinders)
{
    struct fold_case
    {
        std::uint32_t cylinders, heads, folded_cylinders, folded_heads;
    };
    // The rows fit halving the heads while they are even and above 16, and doubling the cylinders
    // each time so that their product stays the same. 48 heads go to 24 and then 12 as 1000
    // cylinders become 4000; 34 stops at the odd 17, and 255 does not change at all.
    fold_case const cases[] = {
        {1000, 255, 1000, 255}, {1000, 32, 2000, 16}, {1000, 16, 1000, 16}, {1000, 64, 4000, 16}, {1000, 48, 4000, 12},
        {1000, 34, 2000, 17},   {1000, 15, 1000, 15}, {1000, 18, 2000, 9},  {7, 0, 7, 0},
    };
    for (auto const &c : cases)
    {
        // Copied because the function changes both values in place, while the messages below need
        // the original ones.
        std::uint32_t cylinders = c.cylinders, heads = c.heads;
        osd::detail::fold_drive_heads(cylinders, heads);
        EXPECT_EQ(cylinders, c.folded_cylinders) << c.heads;
        EXPECT_EQ(heads, c.folded_heads) << c.heads;
    }
}

TEST_F(OsdFile, GeometryOfAnythingButABlockDeviceIsRefused)
{
    zelk::test::write_file(tmp("image"), std::string(4096, 'x'));
    for (std::string const &path : {tmp("image"), tmp("missing"), std::string("/dev/null"), m_tmp.str()})
    {
        std::uint32_t cylinders = 1, heads = 2, sectors = 3, bps = 4;
        EXPECT_FALSE(osd_get_physical_drive_geometry(path.c_str(), &cylinders, &heads, &sectors, &bps)) << path;
        // Each output has its own decimal digit, 1 + 20 + 300 + 4000 = 4321, so one comparison
        // covers all four.
        EXPECT_EQ(cylinders + heads * 10 + sectors * 100 + bps * 1000, 4321u) << path;
    }
}

TEST_F(OsdFile, BlockDevicesOpenAsRawDrives)
{
    // Needs a loop device, which root can attach where the kernel offers them.
    if (::geteuid() != 0 || !zelk::test::have_tool("losetup"))
        GTEST_SKIP() << "needs root and losetup";
    std::string const image = tmp("disk.img");
    std::string content(1 << 20, '\0');
    // 512 * 31 is a multiple of 256, so without the i / 512 term every 512-byte block would be the
    // same. With it, block 8, read below at offset 4096, starts with the value 8, and reading a
    // neighbouring block by mistake is noticed.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + i / 512);
    zelk::test::write_file(image, content);
    auto const attached = run_command("losetup --find --show " + shell_quote(image) + " 2>/dev/null");
    if (attached.status != 0 || attached.out.empty())
        GTEST_SKIP() << "no loop device available";
    std::string const device = attached.out.substr(0, attached.out.find('\n'));
    // Detaches the loop device however the test ends, including a return from a failed assertion.
    // It is declared before drive and so destroyed after it, which means the device is closed by
    // the time it is detached.
    struct detach
    {
        std::string device;
        ~detach() { run_command("losetup -d " + shell_quote(device)); }
    } const detacher{device};

    // CREATE on a raw drive opens it as it is, for reading and writing.
    std::uint64_t size = 0;
    osd_file::ptr drive = open_ok(device, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, &size);
    ASSERT_TRUE(drive);
    // The full size shows that CREATE did not empty the drive. The read that follows succeeds
    // although READ was not among the flags.
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(read_all(*drive, 4096, 512), content.substr(4096, 512));
    ASSERT_FALSE(write_text(*drive, 512, "raw write"));
    // The image is checked through its own path, so the drive is closed and pending data is
    // flushed to the image first.
    drive.reset();
    run_command("sync");
    EXPECT_EQ(zelk::test::read_file(image).substr(512, 9), "raw write");
}

TEST(OsdPty, MasterTalksToTheSlaveUnchanged)
{
    ZELK_REQUIRE_TOOL("sh");
    osd_file::ptr master;
    std::string name;
    ASSERT_FALSE(osd_file::openpty(master, name));
    ASSERT_TRUE(master);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;

    char buffer[64];
    std::uint32_t actual = 42;
    // With nothing sent yet the read returns at once with an error instead of waiting, and leaves
    // the count alone.
    EXPECT_EQ(master->read(buffer, 0, sizeof(buffer), actual), generic(std::errc::operation_would_block));
    EXPECT_EQ(actual, 42u);
    EXPECT_EQ(master->truncate(0), generic(std::errc::bad_file_descriptor));
    EXPECT_FALSE(master->flush());

    // Quoted twice: the inner quoting protects the device name inside the script, the outer one
    // passes the whole script to sh as one argument.
    ASSERT_EQ(run_command("sh -c " + shell_quote("printf abc > " + shell_quote(name))).status, 0);
    std::string received;
    // The bytes may arrive in parts or a little late, so errors are retried up to 500 times with
    // 10 ms between, about 5 seconds in all.
    for (int attempt = 0; attempt < 500 && received.size() < 3; ++attempt)
    {
        auto const err = master->read(buffer, 0, sizeof(buffer), actual);
        if (!err)
            received.append(buffer, actual);
        else
            ::usleep(10000);
    }
    EXPECT_EQ(received, "abc");

    // The other way: bytes arrive as written, with no echo and no line editing.
    int const slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    // These are bytes a terminal in its usual mode would act on: carriage return, delete (0x7F)
    // and interrupt (0x03). Receiving all 10 as sent shows that no such processing takes place.
    std::string const sent("line\r\nx\x7f\x03\n", 10);
    ASSERT_FALSE(master->write(sent.data(), 0, std::uint32_t(sent.size()), actual));
    EXPECT_EQ(actual, sent.size());
    std::string arrived;
    pollfd pfd{slave, POLLIN, 0};
    // One read may return part of the data, so the loop goes on until everything has arrived or
    // nothing comes for 5 seconds.
    while (arrived.size() < sent.size() && ::poll(&pfd, 1, 5000) > 0)
    {
        ssize_t const got = ::read(slave, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        arrived.append(buffer, std::size_t(got));
    }
    EXPECT_EQ(arrived, sent);
    // Echoed input would be waiting here on the master's side. The slave is still open, so an
    // empty queue is reported as "would block".
    EXPECT_EQ(master->read(buffer, 0, sizeof(buffer), actual), generic(std::errc::operation_would_block));
    ::close(slave);
}
