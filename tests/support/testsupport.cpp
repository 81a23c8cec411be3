/*
 * These helpers give tests a disposable surrounding: temporary folders, a changed environment,
 * captured output, and child processes whose results come back as plain values. The scoped types
 * save process-wide state in their constructor and put it back in their destructor, so they must
 * be destroyed in reverse order of creation when they touch the same state. Everything that runs
 * an outside command goes through run_command, which turns the wait status into one number. The
 * guarded runner and the X server fork directly instead, and learn how the child fares from a
 * pipe.
 */
#include "testsupport.h"

#include "lib/util/options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zelk::test
{

namespace
{

// Folds a wait status into one number the way shells do: exit code 3 stays 3, death by signal 9
// gives 137. A status that is neither gives -1.
int decode_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

temp_folder::temp_folder()
{
    char const *base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string. An empty
    // TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelk-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

temp_folder::~temp_folder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// m_folder is declared before m_previous, so the new folder exists first, but the old path is
// still recorded before the body changes folder.
scoped_working_folder::scoped_working_folder() : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(m_folder.path());
}

// The body runs before m_folder is destroyed, so the process has left the folder by the time it is
// removed.
scoped_working_folder::~scoped_working_folder()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}

namespace
{

// What the function writes on one of the standard descriptors, through a temporary file.
std::string output_of(int fd, std::FILE *stream, std::function<void()> const &write)
{
    // Text buffered before the call has to go to the real descriptor now, or it would turn up in
    // the capture.
    std::fflush(stream);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), &std::fclose);
    if (!file)
        return "(no temporary file)";
    int const saved = ::dup(fd);
    ::dup2(::fileno(file.get()), fd);
    write();
    // Flushing while the descriptor still points at the file matters: text left in the buffer
    // would otherwise come out on the restored descriptor and be missing from the result.
    std::fflush(stream);
    ::dup2(saved, fd);
    ::close(saved);

    std::string text;
    // The duplicated descriptor shares its offset with this stream, so after the writes the
    // position is at the end.
    std::rewind(file.get());
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0;)
        text.append(buffer, got);
    return text;
}

} // namespace

std::string stdout_of(std::function<void()> const &write)
{
    return output_of(1, stdout, write);
}

std::string stderr_of(std::function<void()> const &write)
{
    return output_of(2, stderr, write);
}

bool have_alsa_sequencer()
{
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

void expect_midi_port_listing(std::string const &out, std::string const &err)
{
    if (have_alsa_sequencer())
    {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(out.rfind("\nMIDI input ports:\n", 0), 0u) << out;
        EXPECT_NE(out.find("\nMIDI output ports:\n"), std::string::npos) << out;
    }
    else
    {
        EXPECT_EQ(out, "\nNo MIDI ports were found\n");
    }
    EXPECT_EQ(err, "");
}

bool running_under_ci()
{
    char const *ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

bool have_tool(std::string_view name)
{
    char const *path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    // Each pass takes the piece before the next colon; the last piece has none and ends the
    // search. "/a::/b" gives "/a", "." and "/b".
    while (true)
    {
        auto const colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty())
            dir = ".";
        std::string const candidate = dir + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

bool require_tool(std::string_view name)
{
    if (have_tool(name))
        return true;
    // FAIL() and GTEST_SKIP() contain a plain return and can't be used in a function returning
    // bool. The result is therefore recorded directly, and ZELK_REQUIRE_TOOL does the return in
    // the caller.
    if (running_under_ci())
        GTEST_MESSAGE_(
            ("required tool '" + std::string(name) + "' is missing (scripts/install-deps installs it)").c_str(),
            ::testing::TestPartResult::kFatalFailure);
    else
        GTEST_MESSAGE_(("required tool '" + std::string(name) + "' is missing").c_str(),
                       ::testing::TestPartResult::kSkip);
    return false;
}

std::string shell_quote(std::string_view word)
{
    std::string result = "'";
    for (char c : word)
    {
        // A single quote can't be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'. An empty word becomes '',
        // which still counts as an argument.
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    result += '\'';
    return result;
}

void run_numpy_judge(std::string const &script, std::string const &arguments)
{
    // Only the interpreter and the script path are quoted. The arguments go to the shell as they
    // are, so they can hold several words, and the caller quotes those that need it.
    auto const result =
        run_command(shell_quote(ZELK_PYTHON3) + " " +
                    shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/" + script) + " " + arguments);
    // FAIL and GTEST_SKIP return from this function only; statements after the call in the test
    // still run.
    if (result.status == 77)
    {
        char const *const ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "numpy is missing";
        GTEST_SKIP() << "numpy is missing";
    }
    EXPECT_EQ(result.status, 0) << result.out;
    // The leading space keeps "10 mismatches" from passing as zero.
    EXPECT_NE(result.out.find(" 0 mismatches"), std::string::npos) << result.out;
}

command_result run_command(std::string const &command)
{
    command_result result;
    // Pending output of this process goes out first, so it comes before what the command writes to
    // the shared standard error.
    std::fflush(nullptr);
    FILE *pipe = ::popen(command.c_str(), "r");
    // Without a pipe the status keeps its initial -1, which no exit code equals.
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.out.append(buffer, n);
    result.status = decode_status(::pclose(pipe));
    return result;
}

scoped_env &scoped_env::set(char const *name, char const *value)
{
    // The old value is copied before the change, since setenv may invalidate what getenv returned.
    // The flag tells a variable that was unset from one that was empty.
    char const *const old = std::getenv(name);
    m_saved.push_back({name, old != nullptr, old ? old : ""});
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
    return *this;
}

void scoped_env::restore()
{
    // Going backwards matters when one name was set twice: with 1 changed to 2 and then 3, the
    // saved values are 1 and 2, and undoing 2 before 1 ends at 1. Clearing the list makes a second
    // restore do nothing.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
    {
        if (it->had)
            ::setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            ::unsetenv(it->name.c_str());
    }
    m_saved.clear();
}

// m_tz changes TZ before the body runs, so tzset already reads the new zone.
pinned_timezone::pinned_timezone(char const *zone) : m_tz("TZ", zone)
{
    ::tzset();
}

// Only the soft limit is lowered. The hard limit stays, because an unprivileged process could not
// raise it again.
file_size_limit::file_size_limit(unsigned long long bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_old_soft = limit.rlim_cur;
    // The default action of SIGXFSZ ends the process, so it is ignored before the limit takes
    // effect.
    m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

file_size_limit::~file_size_limit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit is lifted before the old handler returns, so at no point can the low limit meet
    // the default action.
    limit.rlim_cur = rlim_t(m_old_soft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_old_handler);
}

pinned_timezone::~pinned_timezone()
{
    // m_tz would restore TZ by itself only after this body, too late for tzset to see the old
    // zone.
    m_tz.restore();
    ::tzset();
}

void expect_entry_names(core_options const &options, std::initializer_list<char const *> names)
{
    for (char const *name : names)
    {
        core_options::entry::shared_const_ptr const entry = options.get_entry(name);
        ASSERT_TRUE(entry) << name;
        // A lookup that succeeds through an alias yields an entry whose own name differs, and that
        // is what this catches.
        EXPECT_EQ(entry->name(), name);
    }
}

std::size_t count_of(std::string_view text, std::string_view what)
{
    std::size_t count = 0;
    // Stepping by one character instead of the length of the match counts overlaps: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

void write_file(std::string const &path, std::string_view data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    // Closing flushes the buffer, so a late write error, such as a full disk, shows in the stream
    // state checked next.
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string read_file(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run_guarded(std::function<std::string()> const &body, int limit_seconds)
{
    int fds[2];
    // Close-on-exec keeps programs started by the child from holding the write end open, which
    // would delay the end of file the parent waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    pid_t const pid = ::fork();
    if (pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no child";
    }
    // The child is killed if the parent thread dies. It leaves through _exit, so stdio buffers
    // copied by the fork are not written a second time and no exit handlers run.
    if (pid == 0)
    {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::string answer;
        try
        {
            answer = body();
        }
        catch (std::exception const &ex)
        {
            answer = std::string("exception: ") + ex.what();
        }
        // A pipe write may take only part of the data, so the loop goes on from where the last one
        // stopped.
        for (std::size_t done = 0; done < answer.size();)
        {
            ssize_t const put = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (put <= 0)
                break;
            done += std::size_t(put);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    // Cleared only when read reports end of file or an error. The parent has closed its own write
    // end, so end of file means that the child's side is closed.
    bool blocked = true;
    for (;;)
    {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Recomputed on each pass, so partial answers and interrupted polls don't extend the
        // limit. With 60 seconds, a start at 10.9 s and now at 12.1 s, this is 60000 - 2000 + 800
        // = 58800 ms.
        long const left =
            long(limit_seconds) * 1000 - (now.tv_sec - start.tv_sec) * 1000 - (now.tv_nsec - start.tv_nsec) / 1000000;
        if (left <= 0)
            break;
        pollfd pfd{fds[0], POLLIN, 0};
        int const ready = ::poll(&pfd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        ssize_t const got = ::read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            blocked = false;
            break;
        }
        answer.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    if (blocked)
        ::kill(pid, SIGKILL);
    // The child is reaped in either case, which leaves no zombie.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Anything received before the limit is dropped.
    if (blocked)
        return "blocked";
    // A crash keeps the text that arrived and adds the cause, for example 139 for signal 11.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        answer += " (child status " + std::to_string(decode_status(status)) + ")";
    return answer;
}

// On any failure m_pid stays -1, so running() is false and the destructor leaves DISPLAY alone.
xvfb_server::xvfb_server()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    pid_t const parent = ::getpid();
    pid_t const pid = ::fork();
    if (pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0)
    {
        // The server goes with the test process however that ends (a fatal failure in a derived
        // fixture's SetUp that exits, a crash), not only through the destructor.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        // The write end must survive exec for -displayfd.
        int const fd = ::dup(fds[1]);
        std::string const fdtext = std::to_string(fd);
        int const devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0)
        {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fdtext.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number and a newline once it is ready, so "99" becomes ":99".
    // A failed exec closes the pipe and leaves the number empty. The ten seconds apply to each
    // wait, not to the sum.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (::poll(&pfd, 1, 10000) > 0)
    {
        char c;
        ssize_t const got = ::read(fds[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty())
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    m_pid = pid;
    m_display = ":" + number;
    if (char const *old = std::getenv("DISPLAY"))
    {
        m_had_display = true;
        m_old_display = old;
    }
    ::setenv("DISPLAY", m_display.c_str(), 1);
}

xvfb_server::~xvfb_server()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    if (m_had_display)
        ::setenv("DISPLAY", m_old_display.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

void XvfbTest::SetUp()
{
    // When the tool is missing the macro returns here with m_xvfb null. TearDown still runs, and
    // resetting a null pointer does nothing.
    ZELK_REQUIRE_TOOL("Xvfb");
    m_xvfb = std::make_unique<xvfb_server>();
    ASSERT_TRUE(m_xvfb->running()) << "Xvfb did not start";
}

void XvfbTest::TearDown()
{
    m_xvfb.reset();
}

void leak_checks([[maybe_unused]] bool on)
{
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer counts the disables per thread, so each call with false needs exactly one
    // later call with true.
    if (on)
        __lsan_enable();
    else
        __lsan_disable();
#endif
}

std::string self_path()
{
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t const n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

std::vector<std::string> traced_opens(std::string const &log, std::string const &env, char const *probe,
                                      std::vector<std::string> *listed)
{
    // The environment text stands before strace and is not quoted, because the shell must read it
    // as assignments; the traced program inherits them.
    std::string const command = "ASAN_OPTIONS=detect_leaks=0 " + env + " strace -f -qq -e trace=openat -o " +
                                shell_quote(log) + " " + shell_quote(self_path()) + " --gtest_filter=" + probe +
                                " >/dev/null 2>&1";
    EXPECT_EQ(run_command(command).status, 0) << command;
    std::vector<std::string> paths;
    std::istringstream lines(read_file(log));
    // The result of the call is not examined, so failed opens are listed too. Opens relative to
    // another folder descriptor don't match.
    std::string_view const call = "openat(AT_FDCWD, \"";
    std::string line;
    while (std::getline(lines, line))
    {
        auto const start = line.find(call);
        if (start == std::string::npos)
            continue;
        auto const from = start + call.size();
        auto const end = line.find('"', from);
        if (end == std::string::npos)
            continue;
        // The search starts behind the closing quote, so a path containing this word is not
        // mistaken for the flag.
        if (line.find("O_DIRECTORY", end) != std::string::npos)
        {
            if (listed)
                listed->push_back(line.substr(from, end - from));
            continue;
        }
        paths.push_back(line.substr(from, end - from));
    }
    return paths;
}

} // namespace zelk::test
