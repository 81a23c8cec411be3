// The program run as a process: standard output, standard error and exit code.
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct process_result
{
    int status;
    std::string out;
    std::string err;
};

class ProgramEntry : public zelk::test::TempDirTest
{
protected:
    // The arguments go to the shell unquoted, so one string can hold several words and shell
    // escapes. Standard error goes to a file that each run overwrites, which keeps it apart from
    // standard output.
    process_result run(std::string const &args)
    {
        std::string const errfile = tmp("stderr");
        auto const r = zelk::test::run_command(zelk::test::shell_quote(ZELK_PROGRAM) + " " + args + " 2>" +
                                               zelk::test::shell_quote(errfile));
        return {r.status, r.out, zelk::test::read_file(errfile)};
    }
};

TEST_F(ProgramEntry, HelpWithoutArgumentsAndWithHelp)
{
    auto const bare = run("");
    auto const help = run("-help");
    auto const alias = run("-h");
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.err, "");
    EXPECT_NE(bare.out.find("#\n# CORE COMMANDS\n#\n-help                show help message\n"), std::string::npos)
        << bare.out;
    EXPECT_NE(bare.out.find("-priority            thread priority for the main game thread; range from -15 to 1\n"),
              std::string::npos);
    EXPECT_EQ(help.out, bare.out);
    EXPECT_EQ(alias.out, bare.out);
    EXPECT_EQ(help.status, 0);
}

// Each case must stop before any command runs: standard output stays empty even where -help was
// asked for.
TEST_F(ProgramEntry, CommandLineErrorsExitWithSix)
{
    struct
    {
        char const *args;
        char const *message;
    } const cases[] = {
        {"-nonumscreens", "Error: unknown option: -nonumscreens\n"},
        {"-rompath", "Error: option -rompath expected a parameter\n"},
        {"-help -sc", "Error: multiple commands specified -help and -sc\n"},
    };
    for (auto const &c : cases)
    {
        auto const r = run(c.args);
        EXPECT_EQ(r.status, 6) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST_F(ProgramEntry, RangeWarningsKeepGoing)
{
    // The value 9 is above the limit of 4, so the default 1 is used. The -sc listing shows both
    // the value in force and that the program went on.
    auto const screens = run("-numscreens 9 -sc");
    EXPECT_EQ(screens.status, 0);
    EXPECT_EQ(screens.err,
              "Out-of-range integer value for numscreens: \"9\" (must be between 1 and 4, inclusive); reverting to 1\n");
    EXPECT_NE(screens.out.find("numscreens                1\n"), std::string::npos) << screens.out;

    auto const priority = run("-priority -20 -sc");
    EXPECT_EQ(priority.status, 0);
    EXPECT_NE(priority.err.find("between -15 and 1"), std::string::npos) << priority.err;

    // Both values lie exactly on a limit and are accepted without a warning. The shell turns a\;b
    // into a;b; without the backslash it would end the command at the semicolon.
    auto const accepted = run("-priority -15 -numscreens 4 -rp a\\;b -sc");
    EXPECT_EQ(accepted.status, 0);
    EXPECT_EQ(accepted.err, "");
    EXPECT_NE(accepted.out.find("priority                  -15\n"), std::string::npos) << accepted.out;
    EXPECT_NE(accepted.out.find("numscreens                4\n"), std::string::npos);
    EXPECT_NE(accepted.out.find("rompath                   a;b\n"), std::string::npos);
}

} // namespace
