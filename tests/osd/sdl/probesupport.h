// Runs the probe programs as child processes and takes their results apart.
#ifndef ZELK_TESTS_OSD_WINDOWS_PROBESUPPORT_H
#define ZELK_TESTS_OSD_WINDOWS_PROBESUPPORT_H

#include "tests/support/testsupport.h"

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>

extern char **environ;

namespace zelk::test
{

struct probe_result
{
    // When signaled is false and exit_code is still -1, the program could not be started.
    bool signaled = false;
    int signal = 0;     // when signaled
    int exit_code = -1; // when it exited
    std::string out;
    std::string err;
};

// Runs a program with its output in files of `folder`. A sanitizer build keeps its hands off
// the fault signals, so that the program's own handler reports them.
inline probe_result run_probe(std::vector<std::string> const &args, temp_folder const &folder)
{
    std::string const out_path = folder / "probe.out";
    std::string const err_path = folder / "probe.err";
    std::vector<std::string> env_text;
    // An inherited ASAN_OPTIONS entry is dropped, because with two entries of one name it would be
    // up to the child's lookup which counts. The 13 is the length of the compared prefix, equals
    // sign included.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env_text.emplace_back(*e);
    env_text.emplace_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0");
    std::vector<char *> env;
    // Pointers are taken only once env_text is complete: a later emplace_back could move the
    // strings and leave these pointers dangling.
    for (auto &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    // The spawn call wants pointers to writable characters, which the const args cannot give, so
    // the strings are copied.
    std::vector<std::string> arg_text(args);
    std::vector<char *> argv;
    for (auto &a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a child that reads it gets end of file instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both files are truncated, so a second run in the same folder starts afresh; results already
    // returned hold their own text.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    probe_result result;
    pid_t pid = -1;
    // The path in argv[0] is used as it stands, without a PATH search. Failure comes back as the
    // returned error number, not through errno.
    int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.signaled = WIFSIGNALED(status);
    result.signal = result.signaled ? WTERMSIG(status) : 0;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after the wait, when the child has finished writing.
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

inline std::vector<std::string> split_lines(std::string const &text)
{
    // Empty lines inside the text are kept, but a final newline opens no further line: "a\n\nb\n"
    // gives "a", "" and "b", and empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t const end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace zelk::test

#endif
