// The interpreter step: delay slots, exceptions around them, slices that end after a branch, the
// decoders' keys and SLEEP.
#include "tests/support/sh/shrig.h"

#include <gtest/gtest.h>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

constexpr u32 CODE = SH_RIG_RAM + 0x1000;

struct step : ::testing::Test
{
    sh_rig rig{SH3BE};
    sh_state_record &s = rig.state();

    void code(std::vector<u16> const &opcodes, u32 at = CODE)
    {
        rig.load_opcodes(at, opcodes);
        rig.start_at(at);
    }
};

TEST_F(step, TheBraSlotRunsAfterPcMovesToTheTarget)
{
    // BRA +2 (to CODE + 8); slot MOVA @(0,PC),R0 computes from the target.
    code({0xa002, 0xc700, 0xe1ff, 0xe1ff, 0xe205});
    rig.step();
    EXPECT_EQ(s.m_delay, CODE + 8);
    rig.step();
    EXPECT_EQ(s.m_delay, 0u);
    EXPECT_EQ(s.pc, CODE + 8);
    EXPECT_EQ(s.r[0], (CODE + 8 + 2) & ~3u) << "MOVA in the slot sees pc = target";
    rig.step();
    EXPECT_EQ(s.r[2], 5u);
    EXPECT_EQ(s.r[1], 0u) << "the skipped instructions never ran";
}

TEST_F(step, ABranchInASlotComputesFromTheFirstTarget)
{
    // BRA +2 (to CODE + 8) with BRA +1 in its slot: pc holds CODE + 8 as the slot runs, so the
    // second target is CODE + 8 + 2 + 2.
    code({0xa002, 0xa001, 0x0009, 0x0009, 0xe301, 0xe1ff, 0xe207});
    rig.step(2);
    EXPECT_EQ(s.pc, CODE + 8);
    EXPECT_EQ(s.m_delay, CODE + 12);
    rig.step(); // the first target runs as the second branch's slot
    EXPECT_EQ(s.r[3], 1u);
    rig.step();
    EXPECT_EQ(s.r[2], 7u);
    EXPECT_EQ(s.r[1], 0u);
}

TEST_F(step, ARequestDuringTheBranchIsTakenAfterTheSlot)
{
    code({0xa002, 0xe101, 0x0009, 0x0009, 0xe2ff});
    s.sr = 0; // IMASK 0
    rig.cpu().sh4_exception_request(EXC_IRL_PIN_2);
    EXPECT_EQ(s.m_test_irq, 1u);
    rig.step(); // BRA: the request waits for the slot
    EXPECT_EQ(s.pc, CODE + 2);
    EXPECT_EQ(s.m_delay, CODE + 8);
    rig.step(); // slot, then the exception (which moves R0-R7 to bank 0)
    EXPECT_EQ(s.m_rbnk[0][1], 1u);
    EXPECT_EQ(s.m_spc, CODE + 8);
    EXPECT_EQ(s.pc, SH_RIG_RAM + 0x600);
}

TEST_F(step, ASliceEndingAfterADelayedBranchResumesInTheSlot)
{
    code({0xa002, 0xe101, 0x0009, 0x0009, 0xe205});
    EXPECT_EQ(rig.run_slice(2), 2); // BRA costs 2: the slice ends with the slot pending
    EXPECT_EQ(s.m_delay, CODE + 8);
    EXPECT_EQ(rig.run_slice(2), 2); // slot, then the target
    EXPECT_EQ(s.r[1], 1u);
    EXPECT_EQ(s.r[2], 5u);
}

TEST_F(step, BitsSevenAndSixTakeNoPartInTheCommonKeys)
{
    // 0x0048 is CLRS on the SH-3/SH-4; 0x0088 reaches the common decoder as CLRT.
    code({0x0048, 0x0088});
    s.sr = sh_sr::S | sh_sr::T;
    rig.step();
    EXPECT_EQ(s.sr & (sh_sr::S | sh_sr::T), sh_sr::T);
    s.sr |= sh_sr::S;
    rig.step();
    EXPECT_EQ(s.sr & (sh_sr::S | sh_sr::T), sh_sr::S);
}

TEST_F(step, IllegalKeysAreOneCycleNoOps)
{
    static u16 const illegal[] = {0x0000, 0x0001, 0x0010, 0x0111, 0x0213, 0x0320, 0x0421, 0x0530, 0x0631, 0x0733,
                                  0x0839, 0x093b, 0x0a43, 0x0b4a, 0x0c52, 0x0d62, 0x0e63, 0x0f68, 0x01ca, 0x02e3,
                                  0x03e8, 0x2003, 0x3101, 0x3209, 0x8200, 0x8300, 0x8600, 0x8700, 0x8a00, 0x8c00,
                                  0x8e00, 0x4014, 0x4130, 0x4234, 0x4342, 0x4446, 0x454a, 0x4653, 0x4757, 0x485e,
                                  0x4963, 0x4a67, 0x4b6e, 0x4c82, 0x4d86, 0x4e8a, 0x4f92, 0x40ea};
    for (u16 opcode : illegal)
    {
        SCOPED_TRACE(testing::Message() << std::hex << opcode);
        code({opcode});
        for (int i = 0; i < 16; ++i)
            s.r[i] = 0x1000 + i;
        sh_state_record const before = s;
        EXPECT_EQ(rig.run_slice(1), 1);
        sh_state_record after = s;
        after.pc -= 2;
        after.icount = before.icount;
        after.m_insn_pc = before.m_insn_pc;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    }
}

TEST_F(step, SleepSpinsUntilAnExceptionWakesIt)
{
    code({0x001b, 0xe109});
    s.sr = 0;
    EXPECT_EQ(rig.run_slice(1), 3);
    EXPECT_EQ(s.sleep_mode, 1);
    EXPECT_EQ(s.pc, CODE);
    EXPECT_EQ(rig.run_slice(1), 3) << "still sleeping, 3 cycles a turn";
    EXPECT_EQ(s.pc, CODE);

    // An interrupt enters its handler, which returns with RTE to the SLEEP.
    rig.load_opcodes(SH_RIG_RAM + 0x600, {0x002b, 0x0009});
    rig.cpu().sh4_exception_request(EXC_IRL_PIN_0);
    rig.step(); // SLEEP again, then the exception
    EXPECT_EQ(s.sleep_mode, 2);
    EXPECT_EQ(s.pc, SH_RIG_RAM + 0x600);
    rig.cpu().sh4_exception_unrequest(EXC_IRL_PIN_0);
    rig.step(2); // RTE and its slot
    EXPECT_EQ(s.pc, CODE);
    rig.step(); // the SLEEP lets go
    EXPECT_EQ(s.sleep_mode, 0);
    EXPECT_EQ(s.pc, CODE + 2);
    rig.step();
    EXPECT_EQ(s.r[1], 9u);
}

} // anonymous namespace
