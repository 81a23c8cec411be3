// The program as a new user runs it, after the README's build command.
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace {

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
        // the placeholder's chooser only warns, and ends the run when no system was named
        {"", 0, "", "The system selection menu is not available yet\n"},
        {"-listmidi", 0, "", "\nMIDI is not supported in this build\n"},
        {"-mlist", 0, "", "\nMIDI is not supported in this build\n"},
        {"-listnetwork", 0, "No network adapters were found\n", ""},
        {"-nosuchoption", 6, "", "Error: unknown option: -nosuchoption\n"},
        {"-priority 5", 0, "",
         "Out-of-range integer value for priority: \"5\" (must be between -15 and 1, inclusive); reverting to 0\n"
         "The system selection menu is not available yet\n"},
        {"-priority -16", 0, "",
         "Out-of-range integer value for priority: \"-16\" (must be between -15 and 1, inclusive); reverting to 0\n"
         "The system selection menu is not available yet\n"},
        {"-listmidi -listnetwork", 6, "", "Error: multiple commands specified -listmidi and -listnetwork\n"},
    };
    for (auto const &c : cases)
    {
        auto const r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

} // namespace
