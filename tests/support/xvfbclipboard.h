// Fixture for tests of the host clipboard: an X server of its own (XvfbTest), SDL's video on
// its x11 driver over the dummy driver the test environment names, and xclip to set or read
// the selection from outside.
// Header-only: the test programs that use it link SDL through the host layer.
#ifndef ZELK_TESTS_SUPPORT_XVFBCLIPBOARD_H
#define ZELK_TESTS_SUPPORT_XVFBCLIPBOARD_H

#include "testsupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zelk::test
{

class XvfbClipboardTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ZELK_REQUIRE_TOOL("xclip");
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // SDL loads libdbus at run time and unloads it at quit; what libdbus keeps can then no
        // longer be traced to it, so the leak suppressions cannot see it. Ignore what video
        // start and stop allocate.
        leak_checks(false);
        int const result = SDL_InitSubSystem(SDL_INIT_VIDEO);
        leak_checks(true);
        ASSERT_EQ(result, 0) << SDL_GetError();
        m_video = true;
    }

    void TearDown() override
    {
        if (m_video)
        {
            leak_checks(false);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            leak_checks(true);
        }
        XvfbTest::TearDown();
    }

    bool m_video = false;
};

// Runs a shell command while pumping SDL events, so that SDL can answer the X selection
// requests the command makes; returns its standard output.
inline std::string run_while_pumping(std::string const &command)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "";
    pid_t const child = ::fork();
    if (child == 0)
    {
        ::dup2(fds[1], 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    pollfd pfd{fds[0], POLLIN, 0};
    // The bound only keeps a broken X server from hanging the suite.
    for (int rounds = 0; rounds < 1000; ++rounds)
    {
        SDL_PumpEvents();
        if (::poll(&pfd, 1, 10) <= 0)
            continue;
        char buffer[256];
        ssize_t const got = ::read(fds[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        out.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return out;
}

// Has xclip own the clipboard with `text`, serving it from the background; returns once the
// selection reads back (read while pumping: until xclip has it, this process's window may
// still be the owner that must answer).
inline void own_clipboard(std::string const &text)
{
    ASSERT_EQ(run_command("printf %s " + shell_quote(text) + " | xclip -selection clipboard -i >/dev/null 2>&1").status,
              0);
    for (int tries = 0; tries < 100; ++tries)
    {
        if (run_while_pumping("xclip -o -selection clipboard 2>/dev/null") == text)
            return;
        ::usleep(50'000);
    }
    FAIL() << "xclip never owned the clipboard";
}

} // namespace zelk::test

#endif
