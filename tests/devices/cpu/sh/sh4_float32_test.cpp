// FIPR, FTRV, FMAC and FSRRA over random normal inputs, and FSCA over every angle, judged by numpy's
// float32 in the instructions' order (float32_judge.py).
#include "tests/support/sh/shrig.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Steps one instruction at a time and hands the inputs and results to an outside judge. The test
// loads five opcodes, then for each one sets the registers directly, steps, and appends the raw
// words to one vector. Each block in the vector starts with its record count. The vector goes to a
// binary file whose path the Python script gets as its argument, and only the script decides
// whether the results match.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;

TEST(ShFloat32, VectorAndApproximationInstructionsEqualNumpy)
{
    ZELK_REQUIRE_TOOL("python3");
    if (zelk::test::run_command(std::string(ZELK_PYTHON3) + " -c 'import numpy'").status != 0)
    {
        // Under CI a missing numpy fails the test, so the comparison can't drop out unnoticed
        // there; elsewhere the test is skipped.
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
            FAIL() << "python3-numpy is missing";
        GTEST_SKIP() << "python3-numpy is missing";
    }
    sh_rig rig(SH4BE);
    sh_state_record &s = rig.state();
    // FIPR FV4,FV0 (result in FR3); FTRV XMTRX,FV0; FMAC FR0,FR1,FR2; FSRRA FR4; FSCA FPUL,DR6.
    rig.load_opcodes(CODE, {0xf1ed, 0xf1fd, 0xf21e, 0xf47d, 0xf6fd});
    rig.start_at(CODE);
    std::mt19937 random(2024);
    auto normal = [&random]()
    {
        u32 const sign = random() & 0x80000000;
        // The biased exponent runs from 107 to 147, so magnitudes lie between 2^-20 and just under
        // 2^21, and zeros, denormals, infinities and NaNs stay out.
        u32 const exponent = 127 - 20 + random() % 41;
        return sign | (exponent << 23) | (random() & 0x7fffff);
    };
    std::vector<u32> out;
    // Setting PC before the step lets one opcode run repeatedly; index 3 gives CODE + 6, the
    // FSRRA.
    auto run = [&](u32 index)
    {
        s.pc = CODE + 2 * index;
        rig.step();
    };
    constexpr u32 N = 10000;

    out.push_back(N);
    for (u32 k = 0; k < N; ++k)
    {
        for (int i = 0; i < 8; ++i)
            s.m_fr[i] = normal();
        // FR3 is both an input and the destination, so the inputs are copied before the step.
        u32 const in[8] = {s.m_fr[0], s.m_fr[1], s.m_fr[2], s.m_fr[3], s.m_fr[4], s.m_fr[5], s.m_fr[6], s.m_fr[7]};
        run(0);
        out.insert(out.end(), in, in + 8);
        out.push_back(s.m_fr[3]);
    }
    out.push_back(N);
    for (u32 k = 0; k < N; ++k)
    {
        for (int i = 0; i < 16; ++i)
            s.m_xf[i] = normal();
        for (int i = 0; i < 4; ++i)
            s.m_fr[i] = normal();
        out.insert(out.end(), s.m_xf, s.m_xf + 16);
        out.insert(out.end(), s.m_fr, s.m_fr + 4);
        run(1);
        out.insert(out.end(), s.m_fr, s.m_fr + 4);
    }
    out.push_back(N);
    for (u32 k = 0; k < N; ++k)
    {
        for (int i = 0; i < 3; ++i)
            s.m_fr[i] = normal();
        out.insert(out.end(), s.m_fr, s.m_fr + 3);
        run(2);
        out.push_back(s.m_fr[2]);
    }
    out.push_back(N);
    for (u32 k = 0; k < N; ++k)
    {
        // The sign bit is cleared because a reciprocal square root needs a positive operand.
        s.m_fr[4] = normal() & 0x7fffffff;
        out.push_back(s.m_fr[4]);
        run(3);
        out.push_back(s.m_fr[4]);
    }
    out.push_back(65536);
    for (u32 angle = 0; angle < 65536; ++angle)
    {
        s.m_fpul = angle | (random() & 0xffff0000); // the high bits take no part
        run(4);
        out.push_back(s.m_fpul);
        out.push_back(s.m_fr[6]);
        out.push_back(s.m_fr[7]);
    }

    std::string const path = std::string(ZELK_BINARY_DIR) + "/tests/devices/cpu/sh/float32_results.bin";
    {
        // The inner scope closes the file, and so flushes it, before the judge opens it.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<char const *>(out.data()), std::streamsize(out.size() * sizeof(u32)));
    }
    auto const verdict = zelk::test::run_command(
        std::string(ZELK_PYTHON3) + " " +
        zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/devices/cpu/sh/float32_judge.py") + " " +
        zelk::test::shell_quote(path));
    EXPECT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_EQ(verdict.out, "0 mismatches\n");
}

} // anonymous namespace
