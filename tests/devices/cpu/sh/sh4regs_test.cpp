// The SH-4 register file through the program space: stored, fixed and logged words, the ports on a
// test io space, the priority rewrites, the TLB arrays (a debugger's refused write logged) and
// the two remaps.
#include "tests/support/sh/shrig.h"

#include "emu/debug/express.h"
#include "emu/machine.h"

#include <gtest/gtest.h>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

constexpr u32 CODE = SH_RIG_RAM + 0x1000;

struct ShSh4Registers : ::testing::Test
{
    ShSh4Registers()
    {
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        rig.machine().clear_log();
    }
    sh_rig rig{SH4BE};
    sh4_base_device &cpu = static_cast<sh4_base_device &>(rig.cpu());
    address_space &space() { return rig.program(); }
    address_space &io() { return *cpu.space_ptr(2); }
    std::vector<std::string> const &log() { return rig.machine().log(); }
    u32 level(int i) { return (cpu.exception_priority(i) >> 8) & 0xff; }
};

TEST_F(ShSh4Registers, StoredFixedAndLoggedWords)
{
    space().write_dword(0xffd00000, 0x00000000);
    space().write_word(0xffd00002, 0xffff); // ICR: bit 15 keeps its value
    EXPECT_EQ(space().read_dword(0xffd00000), 0x7fffu);
    space().write_dword(0xff000030, 0x12345678);
    EXPECT_EQ(space().read_dword(0xff000030), 0x040205c1u);
    space().write_dword(0xffd00010, 0xffff);
    EXPECT_EQ(space().read_dword(0xffd00010), 0u);
    space().write_dword(0xff800034, 0xabcd);
    EXPECT_EQ(space().read_dword(0xff800034), 0xabcdu);
    EXPECT_EQ(space().read_dword(0xffe80010), 0x60u);
    space().write_dword(0xff000008, 0x11);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"[:maincpu] sh4_internal_w:  Unmapped write ff000030, 12345678 @ ffffffff\n",
                                        "[:maincpu] sh4_internal_w:  Unmapped write ffd00010, 0000ffff @ ffffffff\n",
                                        "[:maincpu] sh4_internal_w:  Unmapped write ff800034, 0000abcd @ ffffffff\n",
                                        "[:maincpu] TTB set to 00000011\n"}));
    // A register repeats through its block: bits 16-8 of the address are ignored.
    EXPECT_EQ(space().read_dword(0xff801f34), 0xabcdu);
}

TEST_F(ShSh4Registers, PortAOnTheIoSpace)
{
    io().write_dword(0, 0xdeadbeef);
    space().write_dword(0xff80002c, 0x5555); // pins 0-7 outputs
    space().write_dword(0xff800030, 0x1234);
    EXPECT_EQ(io().read_dword(0), 0xdeadbeefu); // BCR2 bit 0 clear: nothing reaches the port
    EXPECT_EQ(space().read_dword(0xff800030), 0x1234u);
    space().write_dword(0xff800004, 1);
    space().write_dword(0xff800030, 0x1234);
    EXPECT_EQ(io().read_dword(0), 0x55550034u);
    io().write_dword(0, 0x0000ab99);
    EXPECT_EQ(space().read_dword(0xff800030), 0xab34u);
    // Port B at io 8, four pins: pin 0 out.
    space().write_dword(0xff800040, 0x01);
    space().write_dword(0xff800044, 0x0f);
    EXPECT_EQ(io().read_dword(8), 0x00010001u);
}

TEST_F(ShSh4Registers, IprbAndIprcRewriteTheirLevels)
{
    space().write_dword(0xffd0000c, 0x1234);
    EXPECT_EQ(level(EXC_GPIO), 1u);
    for (int i : {EXC_DMTE0, EXC_DMTE1, EXC_DMTE2, EXC_DMTE3, EXC_DMAE})
        EXPECT_EQ(level(i), 2u) << i;
    for (int i = EXC_DMTE4; i <= EXC_DMTE7; ++i)
        EXPECT_EQ(level(i), 0u) << i;
    for (int i = EXC_SCIF_ERROR; i <= EXC_SCIF_TRANSMIT; ++i)
        EXPECT_EQ(level(i), 3u) << i;
    EXPECT_EQ(level(EXC_HUDI), 4u);
    space().write_dword(0xffd00008, 0x5670);
    EXPECT_EQ(level(EXC_WDT_INTERVAL), 5u);
    EXPECT_EQ(level(EXC_REFRESH_COMPARE), 6u);
    EXPECT_EQ(level(EXC_REFRESH_OVERFLOW), 6u);
    for (int i = EXC_SCI_ERROR; i <= EXC_SCI_TRANSMIT_END; ++i)
        EXPECT_EQ(level(i), 7u) << i;
}

TEST_F(ShSh4Registers, DmaCompletionIsTakenAtItsIprcLevel)
{
    for (u32 i = 0; i < 16; ++i)
        space().write_byte(SH_RIG_RAM + 0x10000 + i, u8(i));
    rig.load_opcodes(SH_RIG_RAM + 0x600, {0xaffe, 0x0009});
    space().write_dword(0xffd0000c, 0x0f00); // DMAC level 15
    space().write_dword(0xffa00000, SH_RIG_RAM + 0x10000);
    space().write_dword(0xffa00004, SH_RIG_RAM + 0x20000);
    space().write_dword(0xffa00008, 4);
    space().write_dword(0xffa00040, 1);
    rig.start_at(CODE, SH_RIG_RAM, 0);       // interrupts open
    space().write_dword(0xffa0000c, 0x5435); // 4-byte units, interrupt enable, RS 4
    EXPECT_EQ(space().read_dword(SH_RIG_RAM + 0x2000c), 0x0c0d0e0fu);
    attotime t = rig.machine().machine().time();
    t += attotime::from_usec(1);
    rig.machine().run_until(t);
    EXPECT_EQ(space().read_dword(0xff000028), 0x640u); // INTEVT
    EXPECT_EQ(space().read_dword(0xffa0000c), 0x5437u);
}

TEST_F(ShSh4Registers, TlbArraysMmucrAndTheRemaps)
{
    space().write_qword(0xf7000000 + (5 << 8), 0x1c0001ff);
    sh4_utlb const &e = cpu.utlb(5);
    EXPECT_EQ(e.PPN, 0x70000u);
    EXPECT_EQ(e.V, 1);
    EXPECT_EQ(e.PSZ, 3);
    EXPECT_EQ(e.PPR, 3);
    EXPECT_EQ(e.C, 1);
    EXPECT_EQ(e.D, 1);
    EXPECT_EQ(e.SH, 1);
    EXPECT_EQ(e.WT, 1);
    EXPECT_EQ(space().read_qword(0xf7000000 + (5 << 8)), 0x1c0001ffu);
    // Entry 1: virtual 0x10000000 to physical 0x0C000000, not valid.
    space().write_qword(0xf6000100, 0x10000000);
    space().write_qword(0xf7000100, 0x0c000000);
    space().write_qword(0xf7800100, 0x0f);
    EXPECT_EQ(space().read_qword(0xf7800100), 0x0fu);
    EXPECT_EQ(space().read_qword(0xf6000100), 0x10000000u);
    EXPECT_EQ(cpu.sh4_getsqremap(0x10012345), 0x10012345u); // MMU off
    rig.machine().clear_log();
    space().write_dword(0xff000010, 1);
    EXPECT_EQ(log(), std::vector<std::string>{"[:maincpu] " + rig.machine().machine().describe_context() +
                                              ": MMUCR 00000001 (enable: 1)\n"});
    EXPECT_EQ(cpu.mmu_enabled(), 1);
    EXPECT_EQ(cpu.sh4_getsqremap(0x10012345), 0x0c012345u); // V plays no part
    EXPECT_EQ(cpu.get_remap(0x1c012345), 0x1c012345u);      // mode 1: unchanged
    try
    {
        space().write_qword(0xf6000080, 1);
        FAIL() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "SH4MMU: associative mode writes unsupported\n");
    }
    // The debugger's poke is logged and changes no entry.
    symbol_table table(rig.machine().machine(), nullptr, &cpu);
    rig.machine().clear_log();
    parsed_expression(table, "q@f6000080 = 12345678").execute();
    EXPECT_EQ(log(), (std::vector<std::string>{"[:maincpu] sh4_utlb_address_array_w 00000010 12345678\n",
                                               "[:maincpu] SH4MMU: associative mode writes unsupported\n"}));
    EXPECT_EQ(space().read_qword(0xf6000000), 0u);
}

TEST(ShSh4RegistersMode2, TheDumpAndTheAddressRemap)
{
    zelk::test::sh_rig_state::s_configure_cpu = [](sh34_base_device &cpu) { cpu.set_mmu_remap_mode(2); };
    sh_rig rig(SH4LE);
    zelk::test::sh_rig_state::s_configure_cpu = nullptr;
    auto &cpu = static_cast<sh4_base_device &>(rig.cpu());
    address_space &space = rig.program();
    space.write_qword(0xf6000200, 0x00100000 | 0x100 | 0x12); // VPN 0x00100000, V, ASID 0x12
    space.write_qword(0xf7000200, 0x0c000000 | 0x100);        // PPN 0x0C000000, V
    EXPECT_EQ(cpu.get_remap(0x0c012344), 0x00112344u);
    EXPECT_EQ(cpu.get_remap(0x0d000000), 0x0d000000u);
    rig.machine().clear_log();
    space.write_dword(0xff000010, 1);
    ASSERT_EQ(rig.machine().log().size(), 2u);
    EXPECT_EQ(rig.machine().log()[1], "[:maincpu] (entry 02 | ASID: 12 VPN: 00100000 V: 01 PPN: 0c000000 SZ: 00 SH: 00 "
                                      "C: 00 PPR: 00 D: 00 WT 00: SA: 00 TC: 00)\n");
}

// With the MMU on in mode 2, a little-endian SH-4 fetches below 0x80000000 through the address
// remap, while a big-endian one fetches through its cache untranslated.
TEST(ShSh4RegistersMode2, FetchesTranslateOnlyOnTheLittleEndianDevice)
{
    for (bool const little : {true, false})
    {
        zelk::test::sh_rig_state::s_configure_cpu = [](sh34_base_device &cpu) { cpu.set_mmu_remap_mode(2); };
        sh_rig rig(little ? SH4LE : SH4BE);
        zelk::test::sh_rig_state::s_configure_cpu = nullptr;
        address_space &space = rig.program();
        space.write_qword(0xf6000000, 0x0c100000 | 0x100);           // VPN 0x0C100000, V
        space.write_qword(0xf7000000, 0x0c000000 | 0x100);           // PPN 0x0C000000, V
        rig.load_opcodes(CODE, {0xe001, 0xaffe, 0x0009});            // MOV #1,R0; BRA $; NOP
        rig.load_opcodes(CODE + 0x100000, {0xe002, 0xaffe, 0x0009}); // MOV #2,R0; ...
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        space.write_dword(0xff000010, 1); // MMUCR: on
        rig.step(3);
        EXPECT_EQ(rig.state().r[0], little ? 2u : 1u) << (little ? "SH4LE" : "SH4BE");
    }
}

// PREF with the MMU on sends the store queue through the store-queue remap (mode 1).
TEST_F(ShSh4Registers, PrefWithTheMmuOnUsesTheStoreQueueRemap)
{
    space().write_qword(0xf6000000, 0xe0000000);         // VPN 0xE0000000; V is ignored here
    space().write_qword(0xf7000000, 0x0c200000 | 0x100); // PPN 0x0C200000
    for (u32 i = 0; i < 8; ++i)
        space().write_dword(0xe0000020 + 4 * i, 0xb0 + i);
    space().write_dword(0xff000010, 1);
    rig.load_opcodes(CODE, {0x0183, 0xaffe, 0x0009}); // PREF @R1
    rig.state().r[1] = 0xe0000024;
    rig.step();
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(space().read_dword(0x0c200020 + 4 * i), 0xb0 + i) << i;
}

} // namespace
