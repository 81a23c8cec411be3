// Shared helpers for the test suites: temporary folders, outside tools, commands, environment
// variables and the time zone for one scope, a private X server.
#ifndef ZELK_TESTS_SUPPORT_TESTSUPPORT_H
#define ZELK_TESTS_SUPPORT_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class core_options;

namespace zelk::test
{

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class temp_folder
{
public:
    temp_folder();
    ~temp_folder();
    temp_folder(temp_folder const &) = delete;
    temp_folder &operator=(temp_folder const &) = delete;

    std::filesystem::path const &path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Path of a name inside the folder.
    std::string operator/(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Makes a fresh temporary folder the working folder for its lifetime.
class scoped_working_folder
{
public:
    scoped_working_folder();
    ~scoped_working_folder();
    scoped_working_folder(scoped_working_folder const &) = delete;
    scoped_working_folder &operator=(scoped_working_folder const &) = delete;

    std::filesystem::path const &path() const { return m_folder.path(); }
    // Absolute path of a name inside the folder.
    std::string operator/(std::string_view name) const { return m_folder / name; }

private:
    temp_folder m_folder;
    std::filesystem::path m_previous;
};

// Fixture giving each test its own temporary folder.
class TempDirTest : public ::testing::Test
{
protected:
    temp_folder m_tmp;
    std::string tmp(std::string_view name) const { return m_tmp / name; }
};

// Fixture giving each test its own temporary folder, which is its working folder too: what a
// machine writes to relative paths (cfg, nvram, snap) stays out of the tree the tests run in.
class WorkingFolderTest : public ::testing::Test
{
protected:
    scoped_working_folder m_cwd;
    std::string tmp(std::string_view name) const { return m_cwd / name; }
};

// True when an executable of this name is on PATH.
bool have_tool(std::string_view name);

// Records a failure when the tool is missing under CI=true, a skip otherwise; returns whether it is there.
bool require_tool(std::string_view name);
#define ZELK_REQUIRE_TOOL(name)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!::zelk::test::require_tool(name))                                                                         \
            return;                                                                                                    \
    } while (0)

// Quotes a word for /bin/sh.
std::string shell_quote(std::string_view word);

struct command_result
{
    int status = -1; // exit code, or 128 + signal number
    std::string out; // standard output
};

// Runs a command through /bin/sh, capturing its standard output (standard error passes through).
command_result run_command(std::string const &command);

// Runs one of the numpy judges of tests/tools with Debian's Python and expects " 0 mismatches" in
// what it prints. A judge exits 77 when numpy is missing: under CI=true that fails the test,
// otherwise the test is skipped.
void run_numpy_judge(std::string const &script, std::string const &arguments);

// How often `what` (not empty) appears in `text`, overlapping appearances included.
std::size_t count_of(std::string_view text, std::string_view what);

// Expects each name to be an entry's own name in the set, not an alias: the named constants that
// readers share must match the option tables, or a read finds nothing, silently.
void expect_entry_names(core_options const &options, std::initializer_list<char const *> names);

// Writes bytes to a file, replacing it; fails the test on error.
void write_file(std::string const &path, std::string_view data);
// Reads a whole file; empty when it cannot be read.
std::string read_file(std::string const &path);

// Turns LeakSanitizer's checks off or back on for this thread (nothing without it): what is
// allocated while they are off is never reported. For libraries that leak from modules they
// unload again (SDL's X11 driver), where no suppression can name them.
void leak_checks(bool on);

// What the function writes on standard output (file descriptor 1) or standard error (2).
std::string stdout_of(std::function<void()> const &write);
std::string stderr_of(std::function<void()> const &write);

// True when the host has the ALSA sequencer, which PortMidi reaches its ports through.
bool have_alsa_sequencer();
// Checks what `zelk -listmidi` printed for this host's branch: without a sequencer exactly
// "No MIDI ports were found" after an empty line, with one both port lists; nothing on standard
// error.
void expect_midi_port_listing(std::string const &out, std::string const &err);

// The running test program's own path.
std::string self_path();

// Runs `body` in a forked child (a copy of this process with only the calling thread) and returns
// what it returns, or "exception: " and the message. A child that has not answered within
// `limit` is killed and gives "blocked": a watchdog for code that must never wait, not a measure
// of its speed.
std::string run_guarded(std::function<std::string()> const &body, int limit_seconds = 60);

// Runs this test program under strace with only the gtest case `probe`, `env` (NAME=value) set
// and LeakSanitizer off (it fails under ptrace), and returns every path passed to openat, in
// order. Folders opened as folders go to `listed` when given, and are left out otherwise.
std::vector<std::string> traced_opens(std::string const &log, std::string const &env, char const *probe,
                                      std::vector<std::string> *listed = nullptr);

// Sets or unsets environment variables (a null value unsets) for the lifetime of the object;
// restore(), or the destructor, puts the old values back, the last set first.
class scoped_env
{
public:
    scoped_env() = default;
    scoped_env(char const *name, char const *value) { set(name, value); }
    scoped_env(char const *name, std::string const &value) { set(name, value.c_str()); }
    ~scoped_env() { restore(); }
    scoped_env(scoped_env const &) = delete;
    scoped_env &operator=(scoped_env const &) = delete;

    scoped_env &set(char const *name, char const *value);
    void restore();

private:
    struct saved
    {
        std::string name;
        bool had;
        std::string value;
    };

    std::vector<saved> m_saved;
};

// Pins the C library's time zone (TZ) for the lifetime of the object.
class pinned_timezone
{
public:
    explicit pinned_timezone(char const *zone);
    ~pinned_timezone();
    pinned_timezone(pinned_timezone const &) = delete;
    pinned_timezone &operator=(pinned_timezone const &) = delete;

private:
    scoped_env m_tz;
};

// Limits the size of files this process writes (RLIMIT_FSIZE) for the lifetime of the object,
// with SIGXFSZ ignored, so a write past the limit fails with EFBIG as on a full disk.
class file_size_limit
{
public:
    explicit file_size_limit(unsigned long long bytes);
    ~file_size_limit();
    file_size_limit(file_size_limit const &) = delete;
    file_size_limit &operator=(file_size_limit const &) = delete;

private:
    unsigned long long m_old_soft = 0;
    void (*m_old_handler)(int) = nullptr;
};

// A private X server (Xvfb) for the lifetime of the object; DISPLAY points at it meanwhile.
class xvfb_server
{
public:
    xvfb_server();
    ~xvfb_server();
    xvfb_server(xvfb_server const &) = delete;
    xvfb_server &operator=(xvfb_server const &) = delete;

    bool running() const { return m_pid > 0; }
    std::string const &display() const { return m_display; }

private:
    int m_pid = -1;
    std::string m_display;
    std::string m_old_display;
    bool m_had_display = false;
};

// Fixture starting its own X server; the test is skipped (failed under CI=true) when Xvfb is missing.
class XvfbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<xvfb_server> m_xvfb;
};

bool running_under_ci();

} // namespace zelk::test

#endif
