/*
 * Starts a program with fork and exec, collects its output through two pipes and returns the text
 * with the raw wait status. Argument and environment arrays are built before the fork, so the
 * child has nothing left to allocate. If the pipes or the fork fail, the result keeps status -1; a
 * failed set-up step or exec in the child shows as exit code 126 or 127.
 */
#include "childprocess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zelk::test
{

bool spawn_result::exited() const
{
    // The status is still -1 when no child was started, so the sign is tested before the wait
    // macro reads the bits.
    return status >= 0 && WIFEXITED(status);
}

int spawn_result::exit_code() const
{
    return exited() ? WEXITSTATUS(status) : -1;
}

namespace
{

std::vector<std::string> child_environment(std::vector<std::string> const &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
    {
        std::string_view const entry(*e);
        bool replaced = false;
        for (std::string const &x : extra)
        {
            // The name keeps its equals sign, so "PATH=/bin" replaces "PATH=/usr/bin" but leaves
            // "PATHS=x" alone.
            std::string_view const name = std::string_view(x).substr(0, x.find('=') + 1);
            if (entry.substr(0, name.size()) == name)
                replaced = true;
        }
        if (!replaced)
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace

spawn_result spawn_process(spawn_request const &request)
{
    spawn_result result;
    std::vector<std::string> env_text = child_environment(request.env);
    // These pointers lead into env_text, which must stay unchanged until the exec; the closing
    // null ends the array for execve.
    std::vector<char *> env;
    for (std::string &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = request.args;
    std::vector<char *> argv;
    for (std::string &a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Close-on-exec keeps spare pipe ends out of the new program, while the copies dup2 makes stay
    // open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return result;
    if (request.stdout_to == spawn_request::output::CLOSED_PIPE)
    {
        ::close(out_pipe[0]);
        // A negative descriptor also makes poll skip this entry.
        out_pipe[0] = -1;
    }

    // The child runs only async-signal-safe calls between fork and exec. posix_spawn cannot set
    // resource limits, so fork it is.
    pid_t const pid = ::fork();
    if (pid == 0)
    {
        if (!request.cwd.empty() && ::chdir(request.cwd.c_str()) != 0)
            ::_exit(126);
        for (auto const &[resource, value] : request.limits)
        {
            rlimit const limit{value, value};
            if (::setrlimit(resource, &limit) != 0)
                ::_exit(126);
        }
        // An ignored signal stays ignored across exec, so this reaches the program itself.
        if (request.ignore_sigxfsz)
            ::signal(SIGXFSZ, SIG_IGN);
        int const null_in = ::open("/dev/null", O_RDONLY);
        ::dup2(null_in, 0);
        if (request.stdout_to == spawn_request::output::FILE)
        {
            int const fd = ::open(request.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                ::_exit(126);
            ::dup2(fd, 1);
        }
        else
            ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::execve(request.program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends are closed by now; left open, they would keep the reads below from
    // ever seeing the end of the output.
    if (pid < 0)
    {
        if (out_pipe[0] >= 0)
            ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }

    // Both pipes at once, so that a child filling one never waits on the other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *const sinks[2] = {&result.out, &result.err};
    int open_count = (out_pipe[0] >= 0 ? 1 : 0) + 1;
    while (open_count > 0)
    {
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            std::size_t want = sizeof(buffer);
            bool const limited = i == 0 && request.stdout_to == spawn_request::output::READ_LIMIT;
            // Asks for no more than the limit still allows: with a limit of 5,000 and 4,096 bytes
            // read, want is 904. A want of 0 skips the read and closes the pipe as an end of file
            // would.
            if (limited)
                want = std::min(want, request.stdout_limit - std::min(request.stdout_limit, result.out.size()));
            ssize_t const got = want ? ::read(fds[i].fd, buffer, want) : 0;
            if (got > 0)
                sinks[i]->append(buffer, std::size_t(got));
            if (got > 0 && !(limited && result.out.size() >= request.stdout_limit))
                continue;
            // An interrupted read leaves the pipe open for another round; end of file, another
            // error or a reached limit closes it.
            if (got >= 0 || errno != EINTR)
            {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }

    int status = 0;
    // Waiting before the pipes are drained could hang on a child blocked by a full pipe.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.status = status;
    return result;
}

} // namespace zelk::test
