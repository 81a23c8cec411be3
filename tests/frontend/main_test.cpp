// The program as a new user runs it, after the README's build command.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace zelk::test;

namespace
{

struct process_result
{
    int status;
    std::string out;
    std::string err;
};

class Program : public TempDirTest
{
protected:
    process_result run(std::string const &args)
    {
        std::string const errfile = tmp("stderr");
        // In the test's own folder: a normal start writes its configuration where it runs.
        auto const r = run_command("cd " + shell_quote(m_tmp.str()) + " && " + shell_quote(ZELK_PROGRAM) + " " + args +
                                   " 2>" + shell_quote(errfile));
        return {r.status, r.out, read_file(errfile)};
    }
};

TEST_F(Program, HostCommandsAndCommandLineErrors)
{
    struct
    {
        char const *args;
        int status;
        char const *out;
        char const *err;
    } const cases[] = {
        // without a window the placeholder's chooser only says so, and ends the run when no
        // system was named
        {"-video none -sound none", 0, "",
         "Warning: -video none doesn't make much sense without -seconds_to_run\n"
         "The system selection menu needs a window: name a system or leave out -video none\n"},
        {"-listnetwork", 0, "No network adapters were found\n", ""},
        {"-nosuchoption", 6, "", "Error: unknown option: -nosuchoption\n"},
        {"-priority 5 -video none -sound none", 0, "",
         "Out-of-range integer value for priority: \"5\" (must be between -15 and 1, inclusive); reverting to 0\n"
         "Warning: -video none doesn't make much sense without -seconds_to_run\n"
         "The system selection menu needs a window: name a system or leave out -video none\n"},
        {"-priority -16 -video none -sound none", 0, "",
         "Out-of-range integer value for priority: \"-16\" (must be between -15 and 1, inclusive); reverting to 0\n"
         "Warning: -video none doesn't make much sense without -seconds_to_run\n"
         "The system selection menu needs a window: name a system or leave out -video none\n"},
        {"-listmidi -listnetwork", 6, "", "Error: multiple commands specified -listmidi and -listnetwork\n"},
    };
    for (auto const &c : cases)
    {
        auto const r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // The host's MIDI ports, which depend on its sound setup.
    for (char const *args : {"-listmidi", "-mlist"})
    {
        SCOPED_TRACE(args);
        auto const r = run(args);
        EXPECT_EQ(r.status, 0);
        expect_midi_port_listing(r.out, r.err);
    }
}

} // namespace

namespace
{

struct paced_run
{
    int status = -1;
    double seconds = 0.0;
    std::string err;
};

// The placeholder run for two emulated seconds, timed by GNU time.
paced_run run_paced(temp_folder const &folder, std::string const &extra)
{
    std::string const timing = folder / "time";
    std::string const errfile = folder / "stderr";
    auto const r =
        run_command("cd " + shell_quote(folder.str()) + " && /usr/bin/time -o " + shell_quote(timing) + " -f %e " +
                    shell_quote(ZELK_PROGRAM) + " ___empty -video none -sound none -seconds_to_run 2 " + extra + " 2>" +
                    shell_quote(errfile));
    paced_run result;
    result.status = r.status;
    result.seconds = std::atof(read_file(timing).c_str());
    result.err = r.out + read_file(errfile);
    return result;
}

// Real time as the throttle paces it: robust lower bounds, and the measured average.
TEST(ProgramPacing, WallClockFollowsTheSpeed)
{
    if (!std::filesystem::exists("/usr/bin/time"))
    {
        char const *const ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "GNU time is missing";
        GTEST_SKIP() << "GNU time is missing";
    }
    struct pacing_case
    {
        char const *extra;
        double at_least;
    };
    pacing_case const cases[] = {{"", 1.9}, {"-speed 2", 0.95}, {"-speed 0.5", 3.8}};
    double paced = 0.0;
    for (auto const &c : cases)
    {
        temp_folder folder;
        paced_run const run = run_paced(folder, c.extra);
        if (!*c.extra)
            paced = run.seconds;
        EXPECT_EQ(run.status, 0) << c.extra << run.err;
        EXPECT_GE(run.seconds, c.at_least) << c.extra;
        std::size_t const at = run.err.find("Average speed: ");
        ASSERT_NE(at, std::string::npos) << c.extra << run.err;
        double const percent = std::atof(run.err.c_str() + at + 15);
        if (!*c.extra)
        {
            EXPECT_LE(percent, 102.0) << run.err;
        }
    }
    // The user interface takes the throttle from "throttle" before the first frame.
    temp_folder folder;
    paced_run const fast = run_paced(folder, "-nothrottle");
    EXPECT_EQ(fast.status, 0) << fast.err;
    // Unpaced, the two emulated seconds take well under the paced run's time, whatever the
    // program's start costs on a loaded host.
    EXPECT_LT(fast.seconds, paced - 0.5);
}

} // namespace
