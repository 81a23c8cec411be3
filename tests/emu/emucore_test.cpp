/*
 * Checks the emulator's fatal error: how its message is formatted, which exit code it carries, how
 * it is caught and copied, and what the functions that throw it report. The debugger tests start
 * this same program again as a child process, filtered down to one probe, and search its output
 * for a SIGTRAP. The probes throw and catch an error, so they also pass as ordinary tests. An
 * error built without an exit code is expected to stop in an attached debugger, and one built with
 * a code is not.
 */
#include "emu/emucore.h"

#include "tests/support/testdevice.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include <unistd.h>

using namespace zelk::test;

namespace
{

// A printf-like thrower of the kind later callers write: the pack is bound on its stack.
template <typename Format, typename... Params> emu_fatalerror from_pack(Format const &fmt, Params const &...args)
{
    // The bound pack is a temporary that dies with this statement, so the exception must format
    // its text in the constructor and can't keep the pack for later.
    return emu_fatalerror(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

template <typename Format, typename... Params>
emu_fatalerror from_pack_with_code(int code, Format const &fmt, Params const &...args)
{
    // The exit code goes ahead of the pack, as in the constructors that take a format directly.
    return emu_fatalerror(code, util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

std::string self_path()
{
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure that is -1 and the result is an empty path.
    char buffer[4096];
    ssize_t const n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// Runs one test of this program, under gdb when asked; standard error is captured too.
command_result run_probe(char const *test, bool under_gdb)
{
    // The leak checker of AddressSanitizer doesn't work in a process that is being traced, so it
    // is switched off for the child. Builds without the sanitizer ignore the variable.
    std::string command = "ASAN_OPTIONS=detect_leaks=0 ";
    // -nx keeps personal gdb settings from changing the output, and -iex turns off symbol
    // downloads before the program is loaded. In batch mode gdb runs the probe, prints a backtrace
    // if it stopped, and quits without asking.
    if (under_gdb)
        command += "gdb -nx -batch -iex 'set debuginfod enabled off' -ex run -ex bt --args ";
    // The redirection puts standard error into the same text as standard output, so the order of
    // the message and the signal can be compared.
    command += shell_quote(self_path()) + " --gtest_filter=" + test + " 2>&1";
    return run_command(command);
}

} // namespace

TEST(EmuFatalError, KeepsMessageAndExitCode)
{
    std::string const name = "roms";
    // Forms without a leading number expect exit code 0; the others keep their number, even -1.
    // Numbered arguments may swap places: "%2$s before %1$s" with "b" and "a" gives "a before b".
    // In the pack, %04X turns 0x1f into "001F". A trailing newline stays in the message.
    struct
    {
        emu_fatalerror error;
        char const *message;
        int exit_code;
    } const cases[] = {
        {emu_fatalerror("probe %d", 7), "probe 7", 0},
        {emu_fatalerror(std::string("plain text")), "plain text", 0},
        {emu_fatalerror(2, "missing %s", name), "missing roms", 2},
        {emu_fatalerror(6, "%2$s before %1$s", "b", "a"), "a before b", 6},
        {emu_fatalerror(-1, "negative"), "negative", -1},
        {from_pack("%s:%04X", "cpu", 0x1fu), "cpu:001F", 0},
        {from_pack_with_code(5, "no such system %s", name), "no such system roms", 5},
        {emu_fatalerror("Unable to locate device '%s' relative to '%s'\n", "nosuch", ":"),
         "Unable to locate device 'nosuch' relative to ':'\n", 0},
    };
    for (auto const &c : cases)
    {
        EXPECT_STREQ(c.error.what(), c.message);
        EXPECT_EQ(c.error.exit_code(), c.exit_code) << c.message;
    }
}

TEST(EmuFatalError, CaughtAsEmulatorAndStandardException)
{
    try
    {
        throw emu_fatalerror(3, "stop %s", "here");
    }
    catch (emu_exception const &e)
    {
        // Catching by reference keeps the whole object, which is why the cast below can get back
        // to the derived type and its exit code.
        EXPECT_STREQ(e.what(), "stop here");
        emu_fatalerror const *const fatal = dynamic_cast<emu_fatalerror const *>(&e);
        ASSERT_NE(fatal, nullptr);
        EXPECT_EQ(fatal->exit_code(), 3);
    }

    try
    {
        throw emu_fatalerror("stop %s", "there");
    }
    catch (std::exception const &e)
    {
        EXPECT_STREQ(e.what(), "stop there");
    }
}

TEST(EmuFatalError, CopyKeepsItsOwnMessage)
{
    std::string text = "first";
    // The pointer is declared outside the block so that it outlives the original exception.
    std::exception_ptr stored;
    {
        emu_fatalerror const original(4, "%s", text);
        // The argument changes after construction, so a message formatted only when asked for
        // would read "changed".
        text = "changed";
        // make_exception_ptr stores a copy, and the original is gone at the end of this block. The
        // copy's text must therefore not point into the original.
        stored = std::make_exception_ptr(original);
    }
    try
    {
        std::rethrow_exception(stored);
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "first");
        EXPECT_EQ(e.exit_code(), 4);
    }
}

// Probes, run again under gdb below. Untraced they return normally.
TEST(EmuFatalErrorProbe, BreakForm)
{
    try
    {
        // The debugger test searches the output for this text, "probe 7", so the two have to
        // change together.
        throw emu_fatalerror("probe %d", 7);
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "probe 7");
    }
}

TEST(EmuFatalErrorProbe, ExitCodeForm)
{
    try
    {
        // The message is the same as in the other probe, leaving the exit code as the only
        // difference that can decide whether the debugger stops.
        throw emu_fatalerror(2, "probe %d", 7);
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "probe 7");
    }
}

TEST(EmuFatalErrorDebugger, ProbesExitCleanlyWithoutDebugger)
{
    // These strings select the probes by test name, here and in the debugger tests below, so
    // renaming a probe means changing them too.
    for (char const *probe : {"EmuFatalErrorProbe.BreakForm", "EmuFatalErrorProbe.ExitCodeForm"})
    {
        auto const result = run_probe(probe, false);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out.find("SIGTRAP"), std::string::npos) << result.out;
    }
}

TEST(EmuFatalErrorDebugger, BreakFormStopsInAttachedDebugger)
{
    ZELK_REQUIRE_TOOL("gdb");
    auto const result = run_probe("EmuFatalErrorProbe.BreakForm", true);
    EXPECT_NE(result.out.find("SIGTRAP"), std::string::npos) << result.out;
    // The message reaches standard error before the stop, and the stop is in the host's break.
    auto const message = result.out.find("probe 7");
    auto const stop = result.out.find("SIGTRAP");
    // If the message were missing, find would return npos, the largest value, and the comparison
    // would fail as well.
    EXPECT_LT(message, stop) << result.out;
    // gdb numbers the frames of a backtrace from #0, so the searches below begin at the first "#"
    // and must find both functions from there on.
    auto const backtrace = result.out.find("#");
    ASSERT_NE(backtrace, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("osd_break_into_debugger", backtrace), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("emu_fatalerror", backtrace), std::string::npos) << result.out;
}

TEST(EmuFatalErrorDebugger, ExitCodeFormDoesNotStop)
{
    ZELK_REQUIRE_TOOL("gdb");
    auto const result = run_probe("EmuFatalErrorProbe.ExitCodeForm", true);
    EXPECT_EQ(result.out.find("SIGTRAP"), std::string::npos) << result.out;
    // gdb prints this only for a program that ended with status 0, so it also shows that the probe
    // itself passed.
    EXPECT_NE(result.out.find("exited normally"), std::string::npos) << result.out;
}

namespace
{

// Runs the callable and returns the message and exit code of the fatal error it throws. If it
// returns normally, the result is a pair that matches none of the expected ones, so the comparison
// shows what happened. Exceptions of other types pass through.
template <typename Thrower> std::pair<std::string, int> failure_of(Thrower &&thrower)
{
    try
    {
        thrower();
    }
    catch (emu_fatalerror const &e)
    {
        return {e.what(), e.exit_code()};
    }
    return {"(nothing thrown)", -1};
}

TEST(EmuFatalError, ThrowersAndCastReports)
{
    EXPECT_EQ(
        failure_of([] { fatalerror("Error loading autoboot script %s: %s error\n%s\n", "a.lua", "syntax", "x"); }),
        std::make_pair(std::string("Error loading autoboot script a.lua: syntax error\nx\n"), 0));
    // The first type is the one converted from and the second the target. The message must hold
    // readable names, not the encoded ones that typeid gives with common compilers.
    EXPECT_EQ(failure_of([] { report_bad_cast(typeid(std::runtime_error), typeid(std::logic_error)); }),
              std::make_pair(std::string("Error: bad downcast<> or device<>.  Tried to convert a std::runtime_error "
                                         "to a std::logic_error, which are incompatible.\n"),
                             0));
    zelk::test::test_config config(zelk::test::TEST_DEVICE);
    device_t &cpu = config.add("maincpu", zelk::test::OTHER_TEST_DEVICE, 0);
    // typeid on a reference to a polymorphic object gives its real class, so the report names
    // other_test_device although the variable is a device_t. The tag is printed in full, with the
    // colon of the root in front.
    EXPECT_EQ(failure_of([&cpu] { report_bad_device_cast(&cpu, typeid(cpu), typeid(zelk::test::test_device)); }),
              std::make_pair(
                  std::string("Error: bad downcast<> or device<>.  Tried to convert the device :maincpu (Other Test "
                              "Device) of type zelk::test::other_test_device to a zelk::test::test_device, which are "
                              "incompatible.\n"),
                  0));
}

} // namespace
