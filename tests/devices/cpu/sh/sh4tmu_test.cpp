// The timer unit in scheduler time, at the 50 MHz peripheral clock of clock setting 0.
#include "tests/support/sh/shrig.h"

#include "emu/machine.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Drives the three timer channels through their register handlers and checks when they underflow,
// what they reload and when they request an interrupt. One underflow takes the count plus one
// prescaled ticks, and the tests look one nanosecond before that time and exactly at it. run_ns()
// is measured from t0, which has to be set again when a channel is restarted later. Two guest
// tests then take 100 underflow interrupts from beginning to end, interpreted and recompiled, and
// expect the same output from both.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;

struct ShTmu : ::testing::Test
{
    ShTmu()
    {
        // BRA to itself; NOP. Interrupts masked, so requests stay pending where tests see them.
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        t0 = now();
    }
    sh_rig rig{SH3BE};
    sh34_base_device &cpu = rig.cpu();
    attotime t0;

    attotime now() { return rig.machine().machine().time(); }
    void run_ns(s64 ns) // absolute, from t0
    {
        attotime t = t0;
        t += attotime::from_nsec(ns);
        rig.machine().run_until(t);
    }
    // Bit 8 of TCR is the underflow flag; it is set whether or not the interrupt is enabled.
    bool flagged() { return cpu.sh4_handle_tcr0_addr_r(~0u) & 0x100; }
    bool requested() { return cpu.exception_requesting(EXC_TMU0_UNDERFLOW) != 0; }
};

TEST_F(ShTmu, UnderflowAfterCountPlusOnePrescaledTicks)
{
    ASSERT_EQ(cpu.peripheral_clock_hz(), 50'000'000);
    struct row
    {
        u32 tcnt, select;
        s64 ns;
    };
    // At 50 MHz, select 0 divides by four, an 80 ns tick, so a count of 9 takes 10 x 80 = 800 ns.
    // Select 1 divides by 16, a tick of 320 ns. Selects 5, 6 and 7 count undivided at 20 ns, so a
    // count of 3 takes 80 ns.
    for (row r : {row{0, 0, 80}, row{9, 0, 800}, row{0, 1, 320}, row{3, 5, 80}, row{3, 6, 80}, row{3, 7, 80}})
    {
        // The previous row left the channel running, so it is stopped before its prescaler and
        // count are loaded. The TCR write also clears the flag, as bit 8 is 0 in each select
        // value.
        cpu.sh4_handle_tstr_addr_w(0, 1);
        cpu.sh4_handle_tcr0_addr_w(r.select, ~0u);
        cpu.sh4_handle_tcnt0_addr_w(r.tcnt, ~0u);
        t0 = now();
        cpu.sh4_handle_tstr_addr_w(1, 1);
        run_ns(r.ns - 1);
        EXPECT_FALSE(flagged()) << r.tcnt << " select " << r.select;
        run_ns(r.ns);
        EXPECT_TRUE(flagged()) << r.tcnt << " select " << r.select;
        EXPECT_EQ(cpu.timer_register(0), 0xffffffffu); // reloaded from TCOR
    }
}

TEST_F(ShTmu, ReadsGiveTheStoredCountStoppedAndTheLiveCountRunning)
{
    cpu.sh4_handle_tcnt0_addr_w(1000, ~0u);
    cpu.sh4_handle_tstr_addr_w(1, 1);
    EXPECT_EQ(cpu.sh4_handle_tcnt0_addr_r(0), 1000u);
    run_ns(100 * 80);
    // 8000 ns are 100 ticks of 80 ns. The running count is worked out from the time gone by, while
    // the stored word stays at the starting value until the channel is stopped.
    EXPECT_EQ(cpu.sh4_handle_tcnt0_addr_r(~0u), 900u);
    EXPECT_EQ(cpu.timer_register(0), 1000u); // the read stores nothing
    cpu.sh4_handle_tstr_addr_w(0, 1);
    EXPECT_EQ(cpu.timer_register(0), 900u);
    run_ns(100 * 80 + 5000);
    EXPECT_EQ(cpu.sh4_handle_tcnt0_addr_r(~0u), 900u);
    t0 = now();
    cpu.sh4_handle_tstr_addr_w(1, 1);
    // The restart goes on from the 900 stored at the stop, not from TCOR, so the underflow is 901
    // ticks away.
    run_ns(901 * 80 - 1);
    EXPECT_FALSE(flagged());
    run_ns(901 * 80);
    EXPECT_TRUE(flagged());
}

TEST_F(ShTmu, TheFlagAlwaysAndTheRequestOnlyWithTheEnable)
{
    // The enabled pass comes last so that it leaves flag and request set for the checks after the
    // loop.
    for (u32 enable : {0u, 0x20u})
    {
        cpu.sh4_handle_tstr_addr_w(0, 1);
        cpu.sh4_handle_tcr0_addr_w(enable, ~0u);
        cpu.sh4_handle_tcnt0_addr_w(0, ~0u);
        t0 = now();
        cpu.sh4_handle_tstr_addr_w(1, 1);
        run_ns(80);
        EXPECT_TRUE(flagged());
        EXPECT_EQ(requested(), enable != 0);
    }
    // A write keeping flag and enable keeps the request; clearing the flag withdraws it, also stopped.
    cpu.sh4_handle_tcr0_addr_w(0x120, ~0u);
    EXPECT_TRUE(requested());
    cpu.sh4_handle_tstr_addr_w(0, 1);
    cpu.sh4_handle_tcr0_addr_w(0x020, ~0u);
    EXPECT_FALSE(requested());
    EXPECT_EQ(cpu.sh4_handle_tcr0_addr_r(0), 0x20u);
}

TEST_F(ShTmu, APrescalerChangeKeepsTheCount)
{
    cpu.sh4_handle_tcnt0_addr_w(1000, ~0u);
    cpu.sh4_handle_tstr_addr_w(1, 1);
    run_ns(100 * 80);
    // The mask 7 touches only the prescaler bits. The count so far is stored at the old rate and
    // the rest runs at the new one: 8000 ns plus 901 ticks of 20 ns puts the underflow at 26,020
    // ns.
    cpu.sh4_handle_tcr0_addr_w(5, 7); // undivided from here
    EXPECT_EQ(cpu.sh4_handle_tcnt0_addr_r(~0u), 900u);
    EXPECT_EQ(cpu.timer_register(0), 900u);
    run_ns(100 * 80 + 901 * 20 - 1);
    EXPECT_FALSE(flagged());
    run_ns(100 * 80 + 901 * 20);
    EXPECT_TRUE(flagged());
}

TEST_F(ShTmu, ATcorWriteAppliesFromTheNextUnderflow)
{
    cpu.sh4_handle_tcnt0_addr_w(9, ~0u);
    cpu.sh4_handle_tcor0_addr_w(99, ~0u);
    cpu.sh4_handle_tstr_addr_w(1, 1);
    run_ns(400);
    // Halfway through the period. The running count keeps its end at 800 ns; only the reload there
    // takes the 4, which makes the next period five ticks, or 400 ns.
    cpu.sh4_handle_tcor0_addr_w(4, ~0u);
    run_ns(799);
    EXPECT_FALSE(flagged());
    run_ns(800);
    EXPECT_TRUE(flagged());
    EXPECT_EQ(cpu.timer_register(0), 4u);
    // Clears the flag so that the second underflow can be seen. The count goes on undisturbed, as
    // the end at 800 + 400 ns shows.
    cpu.sh4_handle_tcr0_addr_w(0, ~0u);
    run_ns(800 + 5 * 80 - 1);
    EXPECT_FALSE(flagged());
    run_ns(800 + 5 * 80);
    EXPECT_TRUE(flagged());
}

TEST_F(ShTmu, ChannelsAreIndependentAndStoresMerge)
{
    // Only the low half is within the mask, so the upper half keeps the 0xffff it had after reset.
    cpu.sh4_handle_tcnt2_addr_w(0x12345678, 0x0000ffff);
    EXPECT_EQ(cpu.timer_register(2), 0xffff5678u);
    cpu.sh4_handle_tcnt1_addr_w(0, ~0u);
    cpu.sh4_handle_tcr1_addr_w(0x20, ~0u);
    cpu.sh4_handle_tstr_addr_w(0xff, 0x02); // only channel 1 within the mask
    EXPECT_EQ(cpu.sh4_handle_tstr_addr_r(0), 2u);
    run_ns(80);
    EXPECT_TRUE(cpu.sh4_handle_tcr1_addr_r(0) & 0x100);
    EXPECT_NE(cpu.exception_requesting(EXC_TMU1_UNDERFLOW), 0u);
    EXPECT_FALSE(flagged());
    cpu.sh4_handle_tocr_addr_w(0xab, 0xff);
    cpu.sh4_handle_tcpr2_addr_w(0xcd, 0xff);
    EXPECT_EQ(cpu.sh4_handle_tocr_addr_r(0), 0xabu);
    EXPECT_EQ(cpu.sh4_handle_tcpr2_addr_r(0), 0xcdu);
}

} // namespace

namespace
{

std::vector<u8> read_image(std::string const &path)
{
    // A file that cannot be opened gives an empty vector, which the callers take as a missing
    // image.
    std::ifstream file(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A guest program takes 100 underflow interrupts of channel 0 (100 us apart) and prints the count.
TEST(ShTmuGuest, HundredUnderflowInterrupts)
{
    std::vector<u8> const image = read_image(std::string(ZELK_SH_GUEST_DIR) + "/tmu_big.bin");
    if (image.empty())
    {
        ZELK_REQUIRE_TOOL("sh4-linux-gnu-gcc");
        FAIL() << "tmu_big.bin is missing";
    }
    sh_rig rig(SH3BE);
    rig.load(SH_RIG_RAM, image);
    rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
    attotime const start = rig.machine().machine().time();
    std::string failure;
    ASSERT_TRUE(rig.run_to_exit(100'000'000, &failure)) << failure;
    // The guest prints in hexadecimal: 0x64 is 100 underflows.
    EXPECT_EQ(rig.rig().m_stdout, "underflows 00000064\nintevt 00000400\n");
    attotime elapsed = rig.machine().machine().time();
    elapsed -= start;
    // 100 periods from the start of the channel; the start-up, a handler run and the exit path
    // add a few microseconds.
    EXPECT_GE(elapsed, attotime::from_usec(100 * 100));
    // The upper bound matters as much as the lower one: a single lost or late underflow would add
    // 100 us, far more than the 20 us allowed.
    EXPECT_LE(elapsed, attotime::from_usec(100 * 100 + 20));
}

} // namespace

namespace
{

// The same program recompiled: the interrupts are taken between translated sequences.
TEST(ShDrcGuest, HundredUnderflowInterruptsRecompiled)
{
    std::vector<u8> const image = read_image(std::string(ZELK_SH_GUEST_DIR) + "/tmu_big.bin");
    if (image.empty())
    {
        ZELK_REQUIRE_TOOL("sh4-linux-gnu-gcc");
        FAIL() << "tmu_big.bin is missing";
    }
    // Both settings of drc_use_c have to give the output of the interpreted run.
    for (int use_c : {1, 0})
    {
        sh_rig rig(SH3BE,
                   [use_c](emu_options &options)
                   {
                       options.set_value("drc", 1, 151);
                       options.set_value("drc_use_c", use_c, 151);
                   });
        // Without this and the block count below, the test could pass on the interpreter alone.
        ASSERT_TRUE(rig.cpu().use_drc());
        rig.load(SH_RIG_RAM, image);
        rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0);
        std::string failure;
        ASSERT_TRUE(rig.run_to_exit(100'000'000, &failure)) << failure;
        EXPECT_EQ(rig.rig().m_stdout, "underflows 00000064\nintevt 00000400\n") << "drc_use_c " << use_c;
        EXPECT_GT(rig.cpu().drc_blocks_translated(), 0u);
    }
}

} // namespace
