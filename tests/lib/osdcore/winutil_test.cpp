#include "lib/osdcore/winutil.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Collects what is written to standard error (the descriptor) while it lives.
class stderr_capture
{
public:
    explicit stderr_capture(std::string path) : m_path(std::move(path))
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        int const fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ::dup2(fd, 2);
        ::close(fd);
    }

    ~stderr_capture() { restore(); }

    std::string finish()
    {
        restore();
        return zelk::test::read_file(m_path);
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    std::string m_path;
    int m_saved = -1;
};

// CI=true for one scope.
class ci_scope
{
public:
    ci_scope()
    {
        if (char const *old = std::getenv("CI"))
            m_old = old, m_had = true;
        ::setenv("CI", "true", 1);
    }
    ~ci_scope()
    {
        if (m_had)
            ::setenv("CI", m_old.c_str(), 1);
        else
            ::unsetenv("CI");
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

class WinUtil : public zelk::test::TempDirTest
{
};

TEST_F(WinUtil, MessageBoxUnderCiWritesToStandardError)
{
    ci_scope const ci;
    stderr_capture capture(tmp("stderr"));
    EXPECT_EQ(win_message_box_utf8(nullptr, "Fatal error: caf\xC3\xA9", "zelk", MB_OK), IDOK);
    EXPECT_EQ(win_message_box_utf8(nullptr, "no caption", nullptr, MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(win_message_box_utf8(nullptr, nullptr, nullptr, MB_ICONWARNING), IDOK);
    EXPECT_EQ(capture.finish(), "zelk: Fatal error: caf\xC3\xA9\nno caption\n\n");
}

TEST_F(WinUtil, DebugOutputGoesToStandardError)
{
    stderr_capture capture(tmp("stderr"));
    win_output_debug_string_utf8("debug text\n");
    win_output_debug_string_utf8(nullptr);
    EXPECT_EQ(capture.finish(), "debug text\n");
}

TEST(WinUtilModule, HandleIsTheStartOfTheExecutablesFirstMapping)
{
    char exe[4096];
    ssize_t const n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string const self(exe, std::size_t(n));

    std::ifstream maps("/proc/self/maps");
    std::uintptr_t first = 0;
    for (std::string line; std::getline(maps, line);)
    {
        auto const slash = line.find('/');
        if (slash != std::string::npos && line.substr(slash) == self)
        {
            first = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            break;
        }
    }
    ASSERT_NE(first, 0u) << "no mapping of " << self;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetModuleHandleUni()), first);
}

TEST(WinUtilModule, AnElfProgramIsNeverAGuiApplication)
{
    EXPECT_EQ(win_is_gui_application(), 0);
    EXPECT_EQ(win_is_gui_application(), 0);
}
