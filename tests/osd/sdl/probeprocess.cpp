/*
 * Spawns a child with posix_spawn and follows it through one pipe and one process id. The
 * constructor prepares streams, environment and arguments, then keeps the pipe's read end.
 * wait_ready() consumes that pipe, while wait() polls through running(), which stores the exit
 * status. Both share m_reaped, which must be set once the child is collected, because the system
 * may then give its pid to another process.
 */
#include "probeprocess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zelk::test
{

namespace
{

constexpr int LONGEST_WAIT_MS = 30000;

// Starts from our own environment, leaves out names in unset or env, then appends env, so a name
// in both lists ends up set.
std::vector<std::string> build_environment(probe_process::options const &opts)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry)
    {
        std::string const text(*entry);
        // An entry without '=' gives npos here, so the whole text counts as the name.
        std::string const name = text.substr(0, text.find('='));
        bool drop = false;
        for (auto const &u : opts.unset)
            drop = drop || u == name;
        for (auto const &[n, v] : opts.env)
            drop = drop || n == name;
        if (!drop)
            result.push_back(text);
    }
    for (auto const &[n, v] : opts.env)
        result.push_back(n + "=" + v);
    return result;
}

} // namespace

probe_process::probe_process(options const &opts)
{
    int fds[2];
    // On failure m_pid and m_ready_fd both stay -1, so started() is false and the destructor does
    // nothing.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    std::string const out = opts.stdout_path.empty() ? "/dev/null" : opts.stdout_path;
    std::string const err = opts.stderr_path.empty() ? "/dev/null" : opts.stderr_path;
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 clears close-on-exec on the copy.
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 3);

    std::vector<std::string> environment = build_environment(opts);
    environment.push_back("ZELK_PROBE_READY_FD=3");
    // These pointers refer into the strings of environment, which must not change before the
    // spawn.
    std::vector<char *> envp;
    for (auto &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = opts.argv;
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a usable path. With our write end
    // closed afterwards, a child's death shows as end of file in wait_ready().
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_ready_fd = fds[0];
}

probe_process::~probe_process()
{
    if (m_pid > 0 && !m_reaped)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_ready_fd >= 0)
        ::close(m_ready_fd);
}

bool probe_process::wait_ready()
{
    static char const expected[] = "ready\n";
    std::string got;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONGEST_WAIT_MS);
    // Reads one byte at a time so that a second "ready\n" stays in the pipe for the next call.
    while (got.size() < sizeof(expected) - 1)
    {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{m_ready_fd, POLLIN, 0};
        int const n = ::poll(&p, 1, int(left));
        // A signal only restarts the loop, which works out the remaining time again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        char c;
        if (::read(m_ready_fd, &c, 1) != 1)
            return false;
        got.push_back(c);
    }
    return got == expected;
}

bool probe_process::running()
{
    if (m_pid <= 0 || m_reaped)
        return false;
    int status;
    pid_t const r = ::waitpid(m_pid, &status, WNOHANG);
    // The status can be collected only once, so it is kept for a later wait().
    if (r == m_pid)
    {
        m_reaped = true;
        m_status = status;
        return false;
    }
    return r == 0;
}

int probe_process::wait()
{
    if (m_pid <= 0)
        return -1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONGEST_WAIT_MS);
    while (running())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_reaped = true;
            return -1;
        }
        // waitpid has no timeout, hence the short sleeps between checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_status;
}

} // namespace zelk::test
