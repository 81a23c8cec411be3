// Runs a program as a child process the way a user's shell would: a chosen argv[0], extra
// environment, a working folder, resource limits and where standard output goes. Standard
// output and error are captured apart; the result is the real wait status.
#ifndef ZELK_TESTS_SUPPORT_CHILDPROCESS_H
#define ZELK_TESTS_SUPPORT_CHILDPROCESS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace zelk::test
{

struct spawn_request
{
    std::string program;                        // the file run
    std::vector<std::string> args;              // argv, argv[0] included
    std::vector<std::string> env;               // "NAME=value" added to (or replacing in) the environment
    std::string cwd;                            // empty: the caller's
    std::vector<std::pair<int, rlim_t>> limits; // RLIMIT_* resource, soft and hard value
    bool ignore_sigxfsz = false;                // a write past RLIMIT_FSIZE then fails with EFBIG
    enum class output
    {
        CAPTURE,     // read into spawn_result::out
        FILE,        // opened for writing at stdout_path
        CLOSED_PIPE, // a pipe whose read end was closed before the child started
        READ_LIMIT   // a pipe read for stdout_limit bytes (into spawn_result::out), then closed
    } stdout_to = output::CAPTURE;
    std::string stdout_path;
    std::size_t stdout_limit = 0;
};

struct spawn_result
{
    int status = -1; // as waitpid gives it
    std::string out;
    std::string err;

    bool exited() const;
    int exit_code() const; // -1 unless it exited
};

spawn_result spawn_process(spawn_request const &request);

} // namespace zelk::test

#endif
