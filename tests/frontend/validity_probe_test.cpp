// The validity checker as a user meets it: the front end's "validate" command and the check
// before every run, in the probe program over the checker's faulty fixtures, judged by the exit
// status and the exact error output.
#include "tests/support/childprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

class ValidityProbe : public TempDirTest
{
protected:
    spawn_result run(std::vector<std::string> const &args)
    {
        spawn_request request;
        request.program = ZELK_VALIDITY_PROBE;
        request.args = {"zelk"};
        request.args.insert(request.args.end(), args.begin(), args.end());
        request.cwd = m_tmp.str();
        return spawn_process(request);
    }
};

TEST_F(ValidityProbe, ReportsOfOneSystem)
{
    struct report_case
    {
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    };
    std::vector<report_case> const cases = {
        {{"-validate", "vfone"},
         1,
         "Driver vfone (file vfsystems.cpp): 1 errors, 0 warnings\n"
         "Errors:\n"
         "   VF Message device 'bad': broken\n"
         "\n"
         "Validity check failed (1 errors, 0 warnings in total)\n"},
        // The ports are checked before the devices' own checks.
        {{"-validate", "vfmulti"},
         1,
         "Driver vfmulti (file vfsystems.cpp): 2 errors, 0 warnings\n"
         "Errors:\n"
         "   VF Message device 'multi': ioport ':multi:in': Field ' ' has trailing spaces\n"
         "   VF Message device 'multi': first line\n"
         "   second line\n"
         "\n"
         "Validity check failed (2 errors, 0 warnings in total)\n"},
        {{"-validate", "vfwarn"},
         1,
         "Driver vfwarn (file vfsystems.cpp): 0 errors, 1 warnings\n"
         "Warnings:\n"
         "   Empty ROM region 'empty' (warning)\n"
         "\n"
         "Validity check failed (0 errors, 1 warnings in total)\n"},
        // 101 systems: a missing parent is a fault.
        {{"-validate", "vforphan"},
         1,
         "Driver vforphan (file vfsystems.cpp): 1 errors, 0 warnings\n"
         "Errors:\n"
         "   Driver is a clone of nonexistent driver vfnowhere\n"
         "\n"
         "Validity check failed (1 errors, 0 warnings in total)\n"},
        {{"-validate", "vfclean"}, 0, ""},
        {{"-validate", "vfclean", "-verbose"}, 0, "Validating driver vfclean (vfsystems.cpp)...\n"},
        // Verbose text of a device is neither counted nor shown unless verbose.
        {{"-validate", "vfchatty"}, 0, ""},
        {{"-validate", "vfchatty", "-verbose"},
         0,
         "Validating driver vfchatty (vfsystems.cpp)...\n"
         "0 errors, 0 warnings\n"
         "Messages:\n"
         "   VF Message device 'chatty': chatter\n"
         "\n"},
        // The self-tests ran first and found nothing.
        {{"-validate", "nosuch*"}, 5, "No matching systems found for 'nosuch*'\n"},
        {{"-validate", "_nosuch"}, 5, "No matching systems found for '_nosuch'\n"},
    };
    for (report_case const &c : cases)
    {
        spawn_result const r = run(c.args);
        EXPECT_EQ(r.exit_code(), c.exit_code) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }

    // Info output of a device's check passes through to the console unchanged.
    spawn_result const r = run({"-validate", "vfchatty"});
    EXPECT_EQ(count_of(r.out, "passing through\n"), 1u) << r.out;
    EXPECT_EQ(r.out.find("chatter"), std::string::npos);
    EXPECT_EQ(r.out.find("debugging"), std::string::npos);
}

TEST_F(ValidityProbe, EveryRegisteredDeviceType)
{
    spawn_result const r = run({"-validate"});
    EXPECT_EQ(r.exit_code(), 1);
    std::vector<std::string> const once = {
        "Device short name must be 32 characters or less",
        "Device vftypes.cpp(vf-Bad.name) short name contains invalid characters",
        "Device vftypes.cpp(vfclean) short name is a duplicate of vfsystems.cpp(vfclean)",
        "Device vftypes.cpp(vf_twin) short name is a duplicate of vftypes.cpp(vf_twin)",
        "Device vftypes.cpp(vf_twin) name 'VF Twin' is a duplicate of vftypes.cpp(vf_twin)",
        "Device vftypes.cpp(vf_liar) reports type 'zelk::test::vf_message_device' (created with "
        "'zelk::test::vf_liar_device')",
        "Device has invalid unemulated feature flags (0x00400000)",
        "Device has invalid imperfect feature flags (0x00800000)",
        "Device cannot have features that are both unemulated and imperfect (0x00000010)",
        "Device has parent ROM set that identical to its type",
        "Device has parent ROM set 'vf_self_rom' which has parent ROM set 'vf_self_rom'",
        "Device has parent ROM set 'vf_rom_parent' which has parent ROM set 'vf_rom_grandparent'",
        "Device vftypes.cpp(zelk::test::vf_unnamed_device) does not have short name defined",
    };
    for (std::string const &line : once)
        EXPECT_EQ(count_of(r.err, "\n   " + line + "\n"), 1u) << line << "\n" << r.err;
    // The 33 valid characters draw no character error.
    EXPECT_EQ(r.err.find("vf_a_short_name_of_thirty_three_c) short name contains"), std::string::npos);
    // A type that cannot be built is one error, and the next type is still checked.
    EXPECT_NE(r.err.find("\n   Device vftypes.cpp(vf_throwing): fatal error cannot be built\n"
                         "   Device vf_no_source does not have source defined\n"),
              std::string::npos)
        << r.err;
    // The type pass's own block comes last, after the systems'.
    std::size_t const last_system = r.err.rfind("Driver ");
    std::size_t const types = r.err.find("Device short name must be");
    ASSERT_NE(last_system, std::string::npos);
    EXPECT_GT(types, last_system);
    EXPECT_EQ(r.err.find("Device ", 0), r.err.find("Device ", last_system));
}

// The check before a run reports the systems of the source file once and the run goes on; it
// sees the default configuration, whatever card the command line chose.
TEST_F(ValidityProbe, TheCheckBeforeEachRun)
{
    std::vector<std::string> const headless = {"-seconds_to_run", "1", "-video", "none", "-sound", "none"};
    auto const start = [&](std::vector<std::string> args)
    {
        args.insert(args.end(), headless.begin(), headless.end());
        return run(args);
    };

    spawn_result r = start({"vfquick"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.err, "Driver vfquickbad (file vfquick.cpp): 1 errors, 0 warnings\n"
                     "Errors:\n"
                     "   Driver has an invalid year '19x8'\n"
                     "\n");

    // In one stream (the console writes each line at once): the block before the machine starts.
    command_result const merged =
        run_command("cd " + shell_quote(m_tmp.str()) + " && " + shell_quote(ZELK_VALIDITY_PROBE) +
                    " vfquick -verbose -seconds_to_run 1 -video none -sound none 2>&1");
    EXPECT_EQ(merged.status, 0);
    std::size_t const block = merged.out.find("Driver vfquickbad (file vfquick.cpp)");
    std::size_t const started = merged.out.find("Starting VF Quick");
    ASSERT_NE(block, std::string::npos) << merged.out;
    ASSERT_NE(started, std::string::npos) << merged.out;
    EXPECT_LT(block, started) << merged.out;
    EXPECT_EQ(count_of(merged.out, "Driver vfquickbad"), 1u);

    // Chosen on the command line, the card is only a trial: its ports are not built.
    r = start({"vfslotq", "-slot", "ports"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The slot's default: its ports are the system's.
    r = start({"vfslotdq"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.err, "Driver vfslotdq (file vfslotd.cpp): 1 errors, 0 warnings\n"
                     "Errors:\n"
                     "   VF Ports Card device 'slot:ports': ioport ':slot:ports:in': Field ' ' has trailing spaces\n"
                     "\n");
}

} // namespace
