// Guest programs built by the SH cross tools run on the test machine and under qemu-user; their
// standard output bytes and exit codes must be equal.
#include "tests/support/sh/shrig.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

std::vector<u8> read_bytes(std::string const &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct guest_case
{
    char const *program;
    device_type type;
};

// engine: 0 the interpreter, 1 the recompiler through the C back end, 2 through the x86-64 one,
// both translating at once with the fast ranges the map gives; 3 and 4 the same two at the
// chosen hot threshold with the map's ranges off and a fast-RAM range over the RAM, as a board
// registers it.
void compare_with_qemu(guest_case const &c, int engine = 0)
{
    bool const big = (&c.type == &SH3BE) || (&c.type == &SH4BE);
    char const *const qemu = big ? "qemu-sh4eb" : "qemu-sh4";
    ZELK_REQUIRE_TOOL(qemu);
    std::string const base = std::string(ZELK_SH_GUEST_DIR) + "/" + c.program + (big ? "_big" : "_little");
    std::vector<u8> const image = read_bytes(base + ".bin");
    ASSERT_FALSE(image.empty()) << base << ".bin is missing: the SH cross tools build it";

    auto const reference = zelk::test::run_command(std::string(qemu) + " " + zelk::test::shell_quote(base + ".elf"));

    sh_rig rig(c.type,
               [engine](emu_options &options)
               {
                   options.set_value("drc", engine != 0 ? 1 : 0, 151);
                   options.set_value("drc_use_c", engine == 1 || engine == 3 ? 1 : 0, 151);
               });
    ASSERT_EQ(rig.cpu().use_drc(), engine != 0);
    if (engine == 1 || engine == 2)
        rig.cpu().set_drc_hot_threshold(1);
    if (engine >= 3)
    {
        rig.cpu().set_drc_derived_fastram(false);
        rig.cpu().sh2drc_add_fastram(SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                     rig.program().get_write_ptr(SH_RIG_RAM));
    }
    rig.load(SH_RIG_RAM, image);
    rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
    std::string failure;
    ASSERT_TRUE(rig.run_to_exit(2'000'000'000, &failure)) << failure;
    EXPECT_EQ(rig.rig().m_stdout, reference.out);
    if (rig.rig().m_stdout != reference.out)
    {
        // Both outputs beside the program, for a closer look.
        zelk::test::write_file(base + "." + c.type.shortname() + ".ours", rig.rig().m_stdout);
        zelk::test::write_file(base + "." + c.type.shortname() + ".qemu", reference.out);
    }
    EXPECT_EQ(int(*rig.rig().m_exit_code & 0xff), reference.status);
    if (engine == 1 || engine == 2)
    {
        EXPECT_GT(rig.cpu().drc_blocks_translated(), 0u);
    }
}

void PrintTo(guest_case const &c, std::ostream *os)
{
    *os << c.program << " on " << c.type.shortname();
}

class ShQemu : public ::testing::TestWithParam<guest_case>
{
};

TEST_P(ShQemu, OutputAndExitCodeEqualQemus)
{
    compare_with_qemu(GetParam());
}

std::vector<guest_case> all_cases()
{
    std::vector<guest_case> cases;
    static char const *const integer[] = {"kernels", "random_1", "random_2", "random_3", "random_4"};
    for (char const *program : integer)
        for (device_type type : {std::cref(SH3BE), std::cref(SH3LE), std::cref(SH4BE), std::cref(SH4LE)})
            cases.push_back({program, type});
    cases.push_back({"fpu", SH4BE});
    cases.push_back({"fpu", SH4LE});
    // Big-endian only: qemu-user moves a DR or XD pair under SZ = 1 as one 64-bit access, which on
    // a little-endian guest puts FRn+1 at the lower address, where these devices move FRn first.
    cases.push_back({"fpu_blocks", SH4BE});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ShQemu, ::testing::ValuesIn(all_cases()),
                         [](::testing::TestParamInfo<guest_case> const &info)
                         { return std::string(info.param.program) + "_" + info.param.type.shortname(); });

// The same programs recompiled, through both back ends, without and with fast RAM.
class ShQemuDrc : public ::testing::TestWithParam<std::tuple<guest_case, int>>
{
};

TEST_P(ShQemuDrc, RecompiledOutputAndExitCodeEqualQemus)
{
    compare_with_qemu(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Programs, ShQemuDrc,
                         ::testing::Combine(::testing::ValuesIn(all_cases()), ::testing::Values(1, 2, 3, 4)),
                         [](::testing::TestParamInfo<std::tuple<guest_case, int>> const &info)
                         {
                             guest_case const &c = std::get<0>(info.param);
                             return std::string(c.program) + "_" + c.type.shortname() +
                                    (std::get<1>(info.param) % 2 ? "_drc_c" : "_drc_x64") +
                                    (std::get<1>(info.param) >= 3 ? "_fastram" : "");
                         });

} // anonymous namespace
