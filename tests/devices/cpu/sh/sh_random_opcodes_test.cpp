// Seeded random opcode streams over RAM on the big-endian SH-3 and SH-4: a million steps per seed
// reach no undefined behaviour (the sanitizer builds run this too), and every fatal error is one
// of the core's own texts.
#include "tests/support/sh/shrig.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

bool allowed_fatal(std::string const &text)
{
    static std::set<std::string> const fixed = {
        "SH3 NMI Unimplemented\n", "m_cpu_type != CPU_TYPE_SH4 but access internal regs\n",
        "sh3_intevt2_exception_codes unpopulated for exception 2b\n",
        "SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n", "SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n"};
    if (fixed.count(text))
        return true;
    for (char const *prefix : {"SH-4: FLOAT opcode used with n ", "SH-4: FTRC opcode used with n ",
                               "SH4MMU: associative mode writes unsupported"})
        if (text.rfind(prefix, 0) == 0)
            return true;
    // The shared interrupt-request word's unused lanes.
    std::string const irr = "(IRR0/1 unused bits)\n";
    return text.size() > irr.size() && text.compare(text.size() - irr.size(), irr.size(), irr) == 0;
}

// drc: 0 interprets, 1 and 2 recompile through the C and the x86-64 back end.
void run_random_stream(int seed, bool sh4, int drc, int slices)
{
    sh_rig rig(sh4 ? SH4BE : SH3BE,
               [drc](emu_options &options)
               {
                   options.set_value("drc", drc != 0 ? 1 : 0, 151);
                   options.set_value("drc_use_c", drc == 1 ? 1 : 0, 151);
               });
    rig.program().set_log_unmapped(false);
    std::mt19937 random{u32(seed)};
    std::vector<u16> stream(0x8000);
    for (u16 &op : stream)
        op = u16(random());
    rig.load_opcodes(SH_RIG_RAM, stream);
    rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
    int fatals = 0;
    // Every instruction costs at least one cycle: 4000 slices of 1000 pass 10^6 steps with room.
    for (int slice = 0; slice < slices; ++slice)
    {
        try
        {
            rig.run_slice(1000);
        }
        catch (emu_fatalerror const &error)
        {
            ++fatals;
            EXPECT_TRUE(allowed_fatal(error.what())) << error.what();
            // Start over in the stream, with every request dropped.
            for (int i = 0; i < EXC_COUNT; ++i)
                rig.cpu().sh4_exception_unrequest(i);
            rig.state().m_delay = 0;
            rig.start_at(SH_RIG_RAM + 2 * (random() & 0x7fff), SH_RIG_RAM, 0);
        }
        rig.machine().clear_log();
        if (rig.rig().m_exit_code)
        {
            rig.rig().m_exit_code.reset();
            rig.cpu().resume(SUSPEND_REASON_HALT);
        }
        rig.rig().m_stdout.clear();
    }
    ::testing::Test::RecordProperty("fatal_errors", fatals);
}

class ShRandomOpcodes : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P(ShRandomOpcodes, AMillionStepsStayInsideTheCore)
{
    auto const [seed, sh4] = GetParam();
    run_random_stream(seed, sh4, 0, 4000);
}

// The same streams recompiled: every word translates, and runs end in the core's texts only.
class ShDrcRandomOpcodes : public ::testing::TestWithParam<std::tuple<int, bool, int>>
{
};

TEST_P(ShDrcRandomOpcodes, RecompiledStreamsStayInsideTheCore)
{
    auto const [seed, sh4, drc] = GetParam();
    run_random_stream(seed, sh4, drc, 1000);
}

INSTANTIATE_TEST_SUITE_P(ShDrcSeeds, ShDrcRandomOpcodes,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Bool(), ::testing::Values(1, 2)),
                         [](::testing::TestParamInfo<std::tuple<int, bool, int>> const &info)
                         {
                             return "seed" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_sh4be" : "_sh3be") +
                                    (std::get<2>(info.param) == 1 ? "_drc_c" : "_drc_x64");
                         });

INSTANTIATE_TEST_SUITE_P(Seeds, ShRandomOpcodes, ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Bool()),
                         [](::testing::TestParamInfo<std::tuple<int, bool>> const &info) {
                             return "seed" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_sh4be" : "_sh3be");
                         });

} // anonymous namespace
