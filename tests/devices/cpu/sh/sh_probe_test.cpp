// A guest's run as a user meets it: the probe runs the rig the way zelk runs a system, and tells
// failure by its exit code.
#include "tests/support/childprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using zelk::test::spawn_process;
using zelk::test::spawn_request;

struct probe_case
{
    char const *name;
    char const *image; // a guest program, or "loop" for an image that never exits
    std::vector<std::string> extra;
    bool full_stdout; // standard output is /dev/full
    int exit_code;
    char const *out;
    char const *error; // contained in standard error; empty: no fatal error expected
};

// Named by its name: gtest would otherwise print the struct's bytes, padding included.
void PrintTo(probe_case const &c, std::ostream *out)
{
    *out << c.name;
}

std::string guest_image(char const *name)
{
    return std::string(ZELK_SH_GUEST_DIR) + "/" + name;
}

class ShProbe : public testing::TestWithParam<probe_case>
{
};

TEST_P(ShProbe, RunsTheGuestThroughTheMachineManager)
{
    probe_case const &c = GetParam();
    zelk::test::temp_folder cwd;
    std::string image;
    if (std::string(c.image) == "loop")
    {
        // bra to itself, with a nop in its delay slot (big-endian).
        image = cwd / "loop.bin";
        zelk::test::write_file(image, std::string("\xaf\xfe\x00\x09", 4));
    }
    else
        image = guest_image(c.image);
    if (!std::filesystem::exists(image))
    {
        ZELK_REQUIRE_TOOL("sh4-linux-gnu-gcc");
        FAIL() << image << " is missing";
    }
    spawn_request request;
    request.program = ZELK_SH_PROBE;
    request.args = {"sh_probe",       image,       "-video",           "none",       "-sound", "none",
                    "-cfg_directory", cwd / "cfg", "-nvram_directory", cwd / "nvram"};
    request.args.insert(request.args.end(), c.extra.begin(), c.extra.end());
    request.cwd = cwd.str();
    // leaks of the host libraries (fontconfig, portmidi) are not the probe's
    request.env = {"ASAN_OPTIONS=detect_leaks=0"};
    if (c.full_stdout)
    {
        request.stdout_to = spawn_request::output::FILE;
        request.stdout_path = "/dev/full";
    }
    auto const result = spawn_process(request);
    ASSERT_TRUE(result.exited()) << result.err;
    EXPECT_EQ(result.exit_code(), c.exit_code) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (*c.error)
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    else
        EXPECT_EQ(result.err.find("Fatal error"), std::string::npos) << result.err;
    // The host's note does not apply: the guest's exit call ends the run.
    EXPECT_EQ(result.err.find("-video none"), std::string::npos) << result.err;
    // The rig system has no finding of its own in the check before the run.
    EXPECT_EQ(result.err.find("Driver shrig3be"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Guests, ShProbe,
    testing::Values(
        probe_case{"word",
                   "tocr_word_big.bin",
                   {},
                   false,
                   3,
                   "before\n",
                   "Fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed (write)"},
        probe_case{"bytes", "tocr_bytes_big.bin", {}, false, 0, "before\nafter\n", ""},
        probe_case{"own_code", "exit_code_big.bin", {}, false, 42, "leaving with 42\n", ""},
        // An option's value taken for a system name.
        probe_case{"unknown_system", "exit_code_big.bin", {"1"}, false, 3, "", "Unknown system '1'"},
        probe_case{"full_output", "exit_code_big.bin", {}, true, 42, "", "sh_probe: cannot write the guest's output"},
        probe_case{"no_exit_call",
                   "loop",
                   {"-seconds_to_run", "1"},
                   false,
                   1,
                   "",
                   "sh_probe: the run ended before the guest's exit call"}),
    [](testing::TestParamInfo<probe_case> const &info) { return std::string(info.param.name); });

// The same program under qemu-user ends with the same code and output.
TEST(ShProbeAgainstQemu, ExitCodeAndOutput)
{
    ZELK_REQUIRE_TOOL("qemu-sh4eb");
    std::string const base = guest_image("exit_code_big");
    if (!std::filesystem::exists(base + ".elf"))
    {
        ZELK_REQUIRE_TOOL("sh4-linux-gnu-gcc");
        FAIL() << base << ".elf is missing";
    }
    auto const qemu = zelk::test::run_command("qemu-sh4eb " + zelk::test::shell_quote(base + ".elf"));
    zelk::test::temp_folder cwd;
    spawn_request request;
    request.program = ZELK_SH_PROBE;
    request.args = {"sh_probe",       base + ".bin", "-video",           "none",       "-sound", "none",
                    "-cfg_directory", cwd / "cfg",   "-nvram_directory", cwd / "nvram"};
    request.cwd = cwd.str();
    // leaks of the host libraries (fontconfig, portmidi) are not the probe's
    request.env = {"ASAN_OPTIONS=detect_leaks=0"};
    auto const result = spawn_process(request);
    ASSERT_TRUE(result.exited()) << result.err;
    EXPECT_EQ(result.exit_code(), qemu.status);
    EXPECT_EQ(result.out, qemu.out);
}

} // namespace
