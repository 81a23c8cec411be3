#include "osd/modules/watchdog.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using zelk::test::read_file;
using zelk::test::temp_folder;

namespace
{

struct child_result
{
    int status = -1; // exit code, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs the body in a child whose standard output and error go to files; the body must end
// the process itself.
template <typename Body> child_result run_in_child(Body body)
{
    temp_folder folder;
    std::string const out = folder / "out", err = folder / "err";
    std::fflush(nullptr);
    pid_t const child = ::fork();
    if (child == 0)
    {
        int const out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_fd < 0 || err_fd < 0)
            ::_exit(100);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        body();
        ::_exit(101);
    }
    child_result result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

TEST(OsdWatchdog, WithoutUpdatesItEndsTheProcessAfterFlushingOutput)
{
    child_result const result = run_in_child(
        []
        {
            // Standard output is a file here, so this stays in the buffer unless flushed.
            std::fputs("written before the timeout", stdout);
            osd_watchdog watchdog;
            watchdog.setTimeout(1);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            ::_exit(1);
        });
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "Terminating due to watchdog timeout\n");
    EXPECT_EQ(result.out, "written before the timeout");
}

TEST(OsdWatchdog, UpdatesMoreOftenThanTheTimeoutKeepItQuiet)
{
    child_result const result = run_in_child(
        []
        {
            {
                osd_watchdog watchdog;
                watchdog.setTimeout(3);
                // Four seconds in all, so only the resets keep it from firing.
                for (int i = 0; i < 400; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    watchdog.reset();
                }
            }
            std::fflush(stdout);
            ::_exit(0);
        });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST(OsdWatchdog, DestroyingAWaitingWatchdogReturnsWithoutFiring)
{
    child_result const result = run_in_child(
        []
        {
            {
                osd_watchdog watchdog;
                watchdog.setTimeout(60);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Destroyed at every stage of its thread: just started, just reset, long waiting.
            for (int i = 0; i < 200; ++i)
            {
                osd_watchdog watchdog;
                if (i % 2)
                    watchdog.setTimeout(60);
                if (i % 3 == 0)
                    watchdog.reset();
            }
            std::fputs("all destroyed", stdout);
            std::fflush(stdout);
            ::_exit(0);
        });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "all destroyed");
}

} // namespace
