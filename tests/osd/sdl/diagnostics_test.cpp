/*
 * Checks the crash diagnostics from two sides: exception_name is called directly with signals and
 * addresses, while the other tests run a separate probe program and judge the text it leaves on
 * its error output. The probe has to be a process of its own because most of its modes end in a
 * fault. The fixture's crash() runs it in a given mode, parse_report() turns the text into a
 * crash_report, and parse_symbol() splits the bracketed part of a frame line. The resulting frames
 * are compared with fixed names or with what addr2line, gdb and a map file say about the same
 * program.
 */
#include "osd/sdl/diagnostics.h"

#include "probesupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using zelk::test::probe_result;
using zelk::test::run_probe;
using zelk::test::split_lines;

namespace
{

TEST(DiagnosticsExceptionName, MapsSignalCodeAndAddress)
{
    // An 8 MiB stack from 0x7000'0000 up to 0x7080'0000 with a guard of 0x1000 bytes beneath it,
    // so the guard covers 0x6fff'f000 to 0x6fff'ffff. The SIGSEGV rows probe these edges:
    // 0x6fff'efff is one byte short of the guard, and 0x7080'0000 is the first address past the
    // top.
    osd::stack_bounds const stack{0x7000'0000, 0x7080'0000, 0x1000};
    struct row
    {
        int signal;
        int code;
        std::uintptr_t address;
        char const *name;
    };
    // SEGV_MAPERR stands under both names, so for it the address decides, not the code. The rows
    // with code 0 and SI_USER check that a known signal with an unknown code is not given a
    // specific name.
    row const rows[] = {
        {SIGSEGV, SEGV_MAPERR, 0x10, "ACCESS VIOLATION"},
        {SIGSEGV, SEGV_ACCERR, 0x7080'0000, "ACCESS VIOLATION"}, // just above the stack
        {SIGSEGV, SEGV_MAPERR, 0x6fff'efff, "ACCESS VIOLATION"}, // below the guard
        {SIGSEGV, SEGV_MAPERR, 0x6fff'f000, "STACK OVERFLOW"},   // in the guard
        {SIGSEGV, SEGV_MAPERR, 0x6fff'fff8, "STACK OVERFLOW"},
        {SIGSEGV, SEGV_MAPERR, 0x7000'0010, "STACK OVERFLOW"}, // the stack could not grow there
        {SIGBUS, BUS_ADRALN, 0, "DATATYPE MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, 0, "IN PAGE ERROR"},
        {SIGBUS, BUS_OBJERR, 0, "IN PAGE ERROR"},
        {SIGILL, ILL_PRVOPC, 0, "PRIVILEGED INSTRUCTION"},
        {SIGILL, ILL_ILLOPN, 0, "ILLEGAL INSTRUCTION"},
        {SIGILL, ILL_ILLOPC, 0, "ILLEGAL INSTRUCTION"},
        {SIGFPE, FPE_INTDIV, 0, "INTEGER DIVIDE BY ZERO"},
        {SIGFPE, FPE_INTOVF, 0, "INTEGER OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, 0, "FLOAT DIVIDE BY ZERO"},
        {SIGFPE, FPE_FLTOVF, 0, "FLOAT OVERFLOW"},
        {SIGFPE, FPE_FLTUND, 0, "FLOAT UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, 0, "FLOAT INEXACT RESULT"},
        {SIGFPE, FPE_FLTINV, 0, "FLOAT INVALID OPERATION"},
        {SIGFPE, FPE_FLTSUB, 0, "ARRAY BOUNDS EXCEEDED"},
        {SIGFPE, 0, 0, "UNKNOWN EXCEPTION"},
        {SIGTRAP, TRAP_BRKPT, 0, "BREAKPOINT"},
        {SIGTRAP, SI_KERNEL, 0, "BREAKPOINT"}, // int3
        {SIGTRAP, TRAP_TRACE, 0, "SINGLE STEP"},
        {SIGTRAP, SI_USER, 0, "UNKNOWN EXCEPTION"},
        {SIGABRT, SI_TKILL, 0, "ABORT"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ would compare two pointers. In the message
    // std::hex comes after the signal and code, so those two print in decimal and just the address
    // in hexadecimal.
    for (row const &r : rows)
        EXPECT_STREQ(exception_name(r.signal, r.code, r.address, stack), r.name)
            << "signal " << r.signal << " code " << r.code << " address " << std::hex << r.address;

    // A thread never prepared has no bounds: no stack overflow can be told.
    EXPECT_STREQ(exception_name(SIGSEGV, SEGV_MAPERR, 0x10, osd::stack_bounds{}), "ACCESS VIOLATION");
}

// One parsed line of the stack crawl. Text fields stay empty when the report lacks that part, so a
// test that compares one with "" checks that it is absent.
struct frame
{
    std::uintptr_t stack = 0;
    // Address in the running process. crash_report::bias must be subtracted before a tool that
    // works on the program file can look it up.
    std::uintptr_t address = 0;
    std::string name;   // empty for "(not found)"
    std::string offset; // "+0x0009" or ""
    std::string file;   // base name, empty when the report gives none
    // Set together with file, so it stays 0 whenever file is empty.
    int line = 0;
};

struct crash_report
{
    // Read from the "load bias" line wherever it stands, even before the first dashes; 0 when
    // there is no such line.
    std::uintptr_t bias = 0;
    // Counts the "Exception at EIP=" lines of the whole text, so 2 would mean that two reports
    // were written. An "Unhandled exception" headline does not count.
    int reports = 0;
    std::vector<std::string> lines; // from the first dashes on
    std::vector<frame> frames;
};

// Paths are compared by their last part, so a different spelling of the folders in the report and
// in a tool's answer makes no difference.
std::string base_name(std::string const &path)
{
    return std::filesystem::path(path).filename().string();
}

// Splits " (name+0x0010, file:line)" into its parts.
frame parse_symbol(std::string text)
{
    frame f;
    if (text == "not found")
        return f;
    std::size_t const comma = text.find(", ");
    if (comma != std::string::npos)
    {
        std::string const where = text.substr(comma + 2);
        // The last colon is the one before the line number, so a colon inside the path does no
        // harm.
        std::size_t const colon = where.rfind(':');
        f.file = base_name(where.substr(0, colon));
        f.line = std::stoi(where.substr(colon + 1));
        text.resize(comma);
    }
    // Searched from the end, because the offset is the last thing left once the location is cut
    // off. Without an offset the whole text is the name.
    std::size_t const plus = text.rfind("+0x");
    if (plus != std::string::npos)
    {
        f.offset = text.substr(plus);
        text.resize(plus);
    }
    f.name = text;
    return f;
}

// Goes through the text once. The bias and the number of reports are gathered from every line, but
// lines and frames only from the first dashes on. A line that is no frame is still kept in lines,
// so the layout can be checked by index.
crash_report parse_report(std::string const &err)
{
    crash_report report;
    std::regex const bias_line("^load bias (0x[0-9a-f]+)$");
    // A zero may be printed as a bare "0" without prefix, hence the alternatives. The greedy last
    // group runs to the final bracket, so a function name with brackets of its own stays whole.
    std::regex const frame_line("^  (0x[0-9a-f]+|0): (0x[0-9a-f]+|0) \\((.*)\\)$");
    bool started = false;
    for (std::string const &line : split_lines(err))
    {
        std::smatch m;
        if (std::regex_match(line, m, bias_line))
            report.bias = std::stoull(m[1], nullptr, 16);
        if (line.rfind("Exception at EIP=", 0) == 0)
            ++report.reports;
        // The first dashes are stored too and become lines[0], which puts the headline at
        // lines[1]. Later dashes are ordinary lines.
        if (!started && line == "-----------------------------------------------------")
            started = true;
        if (!started)
            continue;
        report.lines.push_back(line);
        if (std::regex_match(line, m, frame_line))
        {
            frame f = parse_symbol(m[3]);
            // With base 16 stoull takes both "0x1f" and the bare "0" that the pattern lets
            // through.
            f.stack = std::stoull(m[1], nullptr, 16);
            f.address = std::stoull(m[2], nullptr, 16);
            report.frames.push_back(f);
        }
    }
    return report;
}

class DiagnosticsCrashReport : public zelk::test::TempDirTest
{
protected:
    // The mode is the probe's single argument and picks how it fails. The tests on stripped
    // programs pass their own copy as program.
    probe_result crash(std::string const &mode, std::string const &program = ZELK_CRASH_PROBE)
    {
        return run_probe({program, mode}, m_tmp);
    }
};

// Walks through the report line by line: dashes, headline, the access line if there is one,
// dashes, four register lines, dashes, the title and then the frames. A line too many or too few
// shifts the index and fails the checks after it.
TEST_F(DiagnosticsCrashReport, EachFaultReportsItsNameRegistersAndStack)
{
    struct row
    {
        char const *mode;
        int signal;
        char const *name;
        char const *access; // the access line, or null when there must be none
        char const *function;
    };
    // The overflow row is a SIGSEGV as well but expects no access line, so that line cannot be
    // expected from the signal alone.
    row const rows[] = {
        {"write", SIGSEGV, "ACCESS VIOLATION", "While attempting to write memory at 0x10", "probe_write_fault"},
        {"read", SIGSEGV, "ACCESS VIOLATION", "While attempting to read memory at 0x20", "probe_read_fault"},
        {"divide", SIGFPE, "INTEGER DIVIDE BY ZERO", nullptr, "probe_divide_fault"},
        {"illegal", SIGILL, "ILLEGAL INSTRUCTION", nullptr, "probe_illegal_instruction"},
        {"breakpoint", SIGTRAP, "BREAKPOINT", nullptr, "probe_breakpoint"},
        {"overflow", SIGSEGV, "STACK OVERFLOW", nullptr, "probe_recurse"},
    };
    std::string const dashes = "-----------------------------------------------------";
    std::string const p = "(0x[0-9a-f]+|0)";
    // R8 and R9 are padded to the width of the three-letter names, hence the leading and double
    // spaces. regex_match needs the whole line to fit, so stray text at either end fails too.
    std::regex const registers[] = {
        std::regex("RAX=" + p + " RBX=" + p + " RCX=" + p + " RDX=" + p),
        std::regex("RSI=" + p + " RDI=" + p + " RBP=" + p + " RSP=" + p),
        std::regex(" R8=" + p + "  R9=" + p + " R10=" + p + " R11=" + p),
        std::regex("R12=" + p + " R13=" + p + " R14=" + p + " R15=" + p),
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.mode);
        probe_result const result = crash(r.mode);
        ASSERT_TRUE(result.signaled) << result.err;
        EXPECT_EQ(result.signal, r.signal);
        crash_report const report = parse_report(result.err);
        EXPECT_EQ(report.reports, 1);
        // Ten lines cover the highest index used below: with an access line the title is lines[9].
        // Without this check a short report would be read past its end.
        ASSERT_GE(report.lines.size(), 10u) << result.err;
        // The report opens with an empty line before the first dashes.
        EXPECT_NE(result.err.find("\n\n" + dashes + "\nException at EIP="), std::string::npos);

        // The character after the function name must be "+", "," or ")", so a longer name with the
        // same beginning does not match. What follows up to the last colon may be any offset and
        // location.
        std::regex const exception_line("Exception at EIP=0x[0-9a-f]+ \\(" + std::string(r.function) +
                                        "[+,)].*: " + r.name);
        EXPECT_TRUE(std::regex_match(report.lines[1], exception_line)) << report.lines[1];
        // Index of the next line to check. It starts behind the dashes and the headline, and moves
        // on by one more in rows with an access line.
        std::size_t at = 2;
        if (r.access)
        {
            EXPECT_EQ(report.lines[at++], r.access);
        }
        EXPECT_EQ(report.lines[at++], dashes);
        // The index has already moved on when the message is built, hence at - 1.
        for (std::regex const &registers_line : registers)
            EXPECT_TRUE(std::regex_match(report.lines[at++], registers_line)) << report.lines[at - 1];
        EXPECT_EQ(report.lines[at++], dashes);
        EXPECT_EQ(report.lines[at++], "Stack crawl:");
        ASSERT_GE(report.frames.size(), 4u) << result.err;
        EXPECT_EQ(report.frames[0].name, r.function);
        EXPECT_EQ(report.frames[0].file, "crash_probe.cpp");
    }
}

// The program giving up ends with the code of an unhandled exception, 3, after its report.
TEST_F(DiagnosticsCrashReport, AbortAndEscapingExceptionsReportAndExitWithThree)
{
    std::string const dashes = "-----------------------------------------------------";
    {
        probe_result const result = crash("abort");
        ASSERT_FALSE(result.signaled) << result.err;
        EXPECT_EQ(result.exit_code, 3);
        crash_report const report = parse_report(result.err);
        EXPECT_EQ(report.reports, 1) << result.err;
        ASSERT_GE(report.lines.size(), 8u) << result.err;
        EXPECT_TRUE(report.lines[1].ends_with(": ABORT")) << report.lines[1];
        // abort() belongs to the C library, so frames of the library can come before the probe's
        // function. The name is therefore looked for in the whole list and not at index 0.
        bool named = false;
        for (frame const &f : report.frames)
            named = named || f.name == "probe_abort";
        EXPECT_TRUE(named) << result.err;
    }
    {
        probe_result const result = crash("throw");
        ASSERT_FALSE(result.signaled) << result.err;
        EXPECT_EQ(result.exit_code, 3);
        crash_report const report = parse_report(result.err);
        // This report has no register block: the title follows the second dashes directly, so four
        // lines reach index 3.
        ASSERT_GE(report.lines.size(), 4u) << result.err;
        EXPECT_EQ(report.lines[0], dashes);
        EXPECT_EQ(report.lines[1], "Unhandled exception std::runtime_error: boom");
        EXPECT_EQ(report.lines[2], dashes);
        EXPECT_EQ(report.lines[3], "Stack crawl:");
        EXPECT_FALSE(report.frames.empty()) << result.err;
        // An exception nobody catches ends in std::terminate, which by default calls abort(). The
        // SIGABRT that follows must not add a second report.
        EXPECT_EQ(result.err.find("ABORT"), std::string::npos) << result.err;
    }
}

TEST_F(DiagnosticsCrashReport, StackOverflowWalksTheWholeRecursion)
{
    probe_result const result = crash("overflow");
    // Ended by the fault's own signal: the report was done before its time limit's SIGALRM.
    ASSERT_TRUE(result.signaled) << result.err;
    EXPECT_EQ(result.signal, SIGSEGV);
    crash_report const report = parse_report(result.err);
    // Thousands of 4 KiB frames filled the 8 MiB stack; the walk goes through them back to main.
    std::size_t recursion = 0;
    bool main_seen = false;
    for (frame const &f : report.frames)
    {
        recursion += f.name == "probe_recurse";
        main_seen = main_seen || f.name == "main";
    }
    // 8 MiB divided by 4 KiB is 2048 frames, so a limit of 1000 leaves about half as margin while
    // a walk cut off early still fails.
    EXPECT_GT(recursion, 1000u);
    EXPECT_TRUE(main_seen);
}

TEST_F(DiagnosticsCrashReport, TwoThreadsFaultingTogetherGiveOneReport)
{
    // Whether the two faults really overlap depends on timing, so the run is repeated to give the
    // race several chances.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        probe_result const result = crash("threads");
        ASSERT_TRUE(result.signaled);
        EXPECT_EQ(result.signal, SIGSEGV);
        crash_report const report = parse_report(result.err);
        EXPECT_EQ(report.reports, 1) << result.err;
        ASSERT_GE(report.frames.size(), 2u);
        EXPECT_EQ(report.frames[0].name, "probe_write_fault");
        EXPECT_EQ(report.frames[1].name, "probe_thread_fault");
    }
}

// The probe's own frames: those addr2line and gdb know by their source.
std::vector<frame> probe_frames(crash_report const &report)
{
    // Keeps the order of the report, innermost frame first. rfind with position 0 tests for a
    // prefix without searching the rest of the name.
    std::vector<frame> frames;
    for (frame const &f : report.frames)
        if (f.name.rfind("probe_", 0) == 0 || f.name == "main")
            frames.push_back(f);
    return frames;
}

TEST_F(DiagnosticsCrashReport, SymbolsAgreeWithAddr2line)
{
    ZELK_REQUIRE_TOOL("addr2line");
    probe_result const result = crash("write");
    crash_report const report = parse_report(result.err);
    std::vector<frame> const frames = probe_frames(report);
    ASSERT_EQ(frames.size(), 4u) << result.err;

    std::ostringstream command;
    command << "addr2line -f -e " << zelk::test::shell_quote(ZELK_CRASH_PROBE);
    // The addresses in the report are those of the running process, while addr2line wants those of
    // the file. With bias 0x555555554000 the address 0x555555555169 is asked for as 0x1169.
    for (frame const &f : frames)
        command << " 0x" << std::hex << (f.address - report.bias);
    std::vector<std::string> const answer = split_lines(zelk::test::run_command(command.str()).out);
    // With -f addr2line answers in two lines for each address, function and then file:line, so
    // frame i is found at 2 * i and 2 * i + 1.
    ASSERT_EQ(answer.size(), 2 * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(frames[i].name);
        EXPECT_EQ(answer[2 * i], frames[i].name);
        // addr2line may add " (discriminator 2)" behind the line number. When it does not, find
        // gives npos and substr keeps the whole text.
        std::string where = answer[2 * i + 1];
        where = where.substr(0, where.find(" (discriminator"));
        std::size_t const colon = where.rfind(':');
        EXPECT_EQ(base_name(where.substr(0, colon)), frames[i].file);
        EXPECT_EQ(std::stoi(where.substr(colon + 1)), frames[i].line);
    }
}

TEST_F(DiagnosticsCrashReport, FramesAgreeWithGdbBacktrace)
{
    ZELK_REQUIRE_TOOL("gdb");
    // -nx leaves out the user's gdb start files and -batch ends gdb after the last command. gdb
    // stops at the signal before the program receives it, so bt shows the stack at the fault
    // itself.
    probe_result const gdb = run_probe(
        {"/usr/bin/gdb", "-batch", "-nx", "-ex", "run", "-ex", "bt", "--args", ZELK_CRASH_PROBE, "write"}, m_tmp);
    // gdb names a frame "name (args)", or "name(types) (args)" when the debug information
    // gives the function a C++ signature (the sanitized builds' does)
    std::regex const gdb_frame("^#[0-9]+ +(?:0x[0-9a-f]+ in )?([A-Za-z_][A-Za-z0-9_]*)(?:\\([^)]*\\))? \\(.*");
    std::vector<std::string> gdb_names;
    for (std::string const &line : split_lines(gdb.out))
    {
        std::smatch m;
        if (std::regex_match(line, m, gdb_frame))
            gdb_names.push_back(m[1]);
    }
    ASSERT_GE(gdb_names.size(), 4u) << gdb.out << gdb.err;

    // A separate run, since the probe's own handler did not get the signal under gdb. Names are
    // compared and not addresses, which can differ between two runs.
    crash_report const report = parse_report(crash("write").err);
    // gdb normally ends its backtrace at main, while the report may go on into the startup code,
    // so the report is allowed to be longer.
    ASSERT_GE(report.frames.size(), gdb_names.size());
    for (std::size_t i = 0; i < gdb_names.size(); ++i)
        EXPECT_EQ(report.frames[i].name, gdb_names[i]) << "frame " << i;
}

TEST_F(DiagnosticsCrashReport, StrippedProgramTakesNamesFromItsMapFile)
{
    ZELK_REQUIRE_TOOL("strip");
    std::string const stripped = tmp("crash_probe");
    ASSERT_EQ(zelk::test::run_command("strip --strip-all -o " + zelk::test::shell_quote(stripped) + " " +
                                      zelk::test::shell_quote(ZELK_CRASH_PROBE))
                  .status,
              0);
    // Without the map nothing knows the probe's own functions.
    crash_report const bare = parse_report(crash("write", stripped).err);
    // Frames must still be there: losing the symbols costs the names, not the walk.
    ASSERT_FALSE(bare.frames.empty());
    EXPECT_EQ(bare.frames[0].name, "");

    // The map goes beside the stripped copy under the same base name. It is the one thing that
    // changes between the two runs, so the names found now come from it.
    std::filesystem::copy_file(ZELK_CRASH_PROBE_MAP, tmp("crash_probe.map"));
    probe_result const result = crash("write", stripped);
    crash_report const report = parse_report(result.err);
    std::vector<frame> const frames = probe_frames(report);
    ASSERT_EQ(frames.size(), 4u) << result.err;
    char const *const expected[] = {"probe_write_fault", "probe_chain_inner", "probe_chain_outer", "main"};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(frames[i].name, expected[i]);
        EXPECT_EQ(frames[i].file, ""); // a map has no lines
    }
    EXPECT_EQ(report.frames[0].name, "probe_write_fault");
    // Shows that the fault is the very first frame of the report and that probe_frames dropped
    // nothing before it.
    EXPECT_EQ(report.frames[0].offset, frames[0].offset);
    // The map's offsets are the same as the symbol table's.
    crash_report const full = parse_report(crash("write").err);
    ASSERT_FALSE(full.frames.empty());
    EXPECT_EQ(report.frames[0].offset, full.frames[0].offset);
}

TEST_F(DiagnosticsCrashReport, SymbolFileThatIsNoRegularFileIsPassedOver)
{
    ZELK_REQUIRE_TOOL("strip");
    std::string const stripped = tmp("crash_probe");
    ASSERT_EQ(zelk::test::run_command("strip --strip-all -o " + zelk::test::shell_quote(stripped) + " " +
                                      zelk::test::shell_quote(ZELK_CRASH_PROBE))
                  .status,
              0);
    // A FIFO nobody writes would block the report for good; a folder cannot be read at all.
    ASSERT_EQ(::mkfifo(tmp("crash_probe.sym").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp("crash_probe.map"));
    // An end by SIGSEGV shows that the report was finished and the fault's own signal then took
    // its course, with neither file holding it up.
    probe_result const bare = crash("write", stripped);
    EXPECT_TRUE(bare.signaled);
    EXPECT_EQ(bare.signal, SIGSEGV);
    crash_report const report = parse_report(bare.err);
    ASSERT_FALSE(report.frames.empty()) << bare.err;
    EXPECT_EQ(report.frames[0].name, "");

    // With the FIFO still there, the map beside it is read.
    std::filesystem::remove(tmp("crash_probe.map"));
    // The empty folder has to go first, since copy_file cannot put a file in the place of a
    // directory.
    std::filesystem::copy_file(ZELK_CRASH_PROBE_MAP, tmp("crash_probe.map"));
    crash_report const mapped = parse_report(crash("write", stripped).err);
    ASSERT_FALSE(mapped.frames.empty());
    EXPECT_EQ(mapped.frames[0].name, "probe_write_fault");
}

TEST_F(DiagnosticsCrashReport, NoExecutablePathIsAFatalError)
{
    probe_result const result = crash("noproc");
    // The probe answers 77 when it could not hide procfs. FAIL() returns from the test, so under
    // CI this is an error and elsewhere the test is skipped.
    if (result.exit_code == 77)
    {
        if (zelk::test::running_under_ci())
            FAIL() << "cannot hide procfs in a mount namespace";
        GTEST_SKIP() << "hiding procfs needs root";
    }
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The message is expected twice, once printed by itself and once behind "caught: ", and exit
    // code 0 shows that the probe went on to a normal end after the error.
    EXPECT_EQ(result.err, "Failed to get the executable path.\ncaught: Failed to get the executable path.\n");
}

} // namespace
