// A guest's fatal error as a user meets it: the probe runs the rig the way zelk runs a system.
#include "childprocess.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace
{

using zelk::test::spawn_process;
using zelk::test::spawn_request;

struct probe_case
{
    char const *image;
    int exit_code;
    char const *out;
    char const *error; // contained in standard error; empty: none expected
};

// Named by its image: gtest would otherwise print the struct's bytes, padding included.
void PrintTo(probe_case const &c, std::ostream *out)
{
    *out << c.image;
}

class ShProbe : public testing::TestWithParam<probe_case>
{
};

TEST_P(ShProbe, RunsTheGuestThroughTheMachineManager)
{
    probe_case const &c = GetParam();
    std::string const image = std::string(ZELK_SH_GUEST_DIR) + "/" + c.image;
    if (!std::filesystem::exists(image))
    {
        ZELK_REQUIRE_TOOL("sh4-linux-gnu-gcc");
        FAIL() << image << " is missing";
    }
    zelk::test::temp_folder cwd;
    spawn_request request;
    request.program = ZELK_SH_PROBE;
    request.args = {"sh_probe", image, "-video", "none", "-cfg_directory", cwd / "cfg", "-nvram_directory", cwd / "nvram"};
    request.cwd = cwd.str();
    auto const result = spawn_process(request);
    ASSERT_TRUE(result.exited()) << result.err;
    EXPECT_EQ(result.exit_code(), c.exit_code) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (*c.error)
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    else
        EXPECT_EQ(result.err.find("Fatal error"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Guests, ShProbe,
    testing::Values(probe_case{"tocr_word_big.bin", 3, "before\n", "Fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed (write)"},
                    probe_case{"tocr_bytes_big.bin", 0, "before\nafter\n", ""}),
    [](testing::TestParamInfo<probe_case> const &info) { return info.param.exit_code ? std::string("word") : std::string("bytes"); });

} // namespace
