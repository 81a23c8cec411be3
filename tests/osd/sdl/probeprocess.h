// Runs the host probe (or any program) as a child process with redirected streams, a
// readiness pipe on descriptor 3 and extra environment, so that tests can signal it.
#ifndef ZELK_TESTS_OSD_WINDOWS_PROBEPROCESS_H
#define ZELK_TESTS_OSD_WINDOWS_PROBEPROCESS_H

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace zelk::test
{

class probe_process
{
public:
    struct options
    {
        std::vector<std::string> argv;                        // argv[0] is the program
        std::vector<std::pair<std::string, std::string>> env; // added to (or replacing) ours
        std::vector<std::string> unset;                       // removed from ours
        std::string stdout_path;                              // empty: /dev/null
        std::string stderr_path;                              // empty: /dev/null
    };

    explicit probe_process(options const &opts);
    ~probe_process();
    probe_process(probe_process const &) = delete;
    probe_process &operator=(probe_process const &) = delete;

    bool started() const noexcept { return m_pid > 0; }
    pid_t pid() const noexcept { return m_pid; }

    // Waits (at most 30 s) for the next "ready\n" line on the readiness pipe.
    bool wait_ready();

    // Whether the child is still running, without waiting.
    bool running();

    // Waits (at most 30 s, then kills it) and returns the raw wait status; -1 on failure.
    int wait();

private:
    pid_t m_pid = -1;
    int m_ready_fd = -1;
    int m_status = -1;
    bool m_reaped = false;
};

} // namespace zelk::test

#endif
