// The DMA controller through its register operations: auto-request copies and their completion in
// scheduler time, cancellation, the end flag, the DMAOR flags, address modes, external requests and
// on-demand records.
#include "tests/support/sh/shrig.h"

#include "emu/machine.h"

#include <gtest/gtest.h>

#include <algorithm>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

// Programs DMA channels through register writes, then compares memory, dma_register() and the
// pending interrupt with what the transfer should leave. An auto-request copy moves its data as
// soon as a CHCR or DMAOR write lets the channel start, while the end flag, the zeroed count and
// the interrupt wait for scheduler time, which run_for() advances. An external request instead
// waits for sh4_dma_data() to move the data. Addresses and count must be in place before the write
// that starts the channel. Some tests pass local variables straight to sh4_dma_transfer() and
// check how they come back advanced.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 SRC = SH_RIG_RAM + 0x10000;
constexpr u32 DST = SH_RIG_RAM + 0x20000;
constexpr char CANCEL[] = "[:maincpu] SH4: DMA 0 cancelled in-flight but all data transferred";

struct ShDmac : ::testing::Test
{
    explicit ShDmac(device_type type = SH3BE) : rig(type)
    {
        rig.load_opcodes(CODE, {0xaffe, 0x0009}); // BRA to itself; NOP
        // SR 0xf0 sets interrupt mask level 15, so a DMTE0 request stays pending where
        // exception_requesting() can see it and the CPU keeps looping.
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        // Byte i holds i + 1, so the ranges the tests copy contain no zero and an untouched,
        // cleared destination cannot pass for a copy.
        for (u32 i = 0; i < 256; ++i)
            space().write_byte(SRC + i, u8(i + 1));
    }
    // Must stay ahead of cpu: members are built in declaration order, and cpu binds to rig.cpu().
    sh_rig rig;
    sh34_base_device &cpu = rig.cpu();
    address_space &space() { return rig.program(); }
    attotime now() { return rig.machine().machine().time(); }
    // run_until() takes an absolute time, so the delay is added to the present time and successive
    // calls follow on from each other.
    void run_for(attotime delay)
    {
        attotime t = now();
        t += delay;
        rig.machine().run_until(t);
    }
    attotime cycles(u64 n) { return cpu.clocks_to_attotime(cpu.cycles_to_clocks(n)); }
    bool copied(u32 dst, u32 bytes)
    {
        for (u32 i = 0; i < bytes; ++i)
            if (space().read_byte(dst + i) != u8(i + 1))
                return false;
        return true;
    }
    // The count is in transfer units, not bytes: 16 units of 4 bytes move 64 bytes. A mask of ~0u
    // writes the full register.
    void program0(u32 sar, u32 dar, u32 count)
    {
        cpu.sh4_handle_sar0_addr_w(sar, ~0u);
        cpu.sh4_handle_dar0_addr_w(dar, ~0u);
        cpu.sh4_handle_dmatcr0_addr_w(count, ~0u);
    }
    // The whole entry has to match, device prefix and any trailing newline included.
    bool logged(std::string const &line)
    {
        auto const &log = rig.machine().log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(ShDmac, AutoRequestCopiesAtOnceAndCompletesAfterTwiceTheUnitsPlusOneCycles)
{
    program0(SRC, DST, 16);
    cpu.sh4_handle_dmaor_addr_w(1, 0xffff);
    cpu.sh4_handle_chcr0_addr_w(0x5411, ~0u);
    EXPECT_TRUE(copied(DST, 64));
    EXPECT_EQ(space().read_byte(DST + 64), 0);
    EXPECT_EQ(cpu.dma_active(0), 1);
    // 2 * 16 units + 1 = 33 cycles. The run stops one attosecond short of that to show that CHCR
    // and the count still hold their starting values.
    attotime const done = cycles(33);
    attotime almost = done;
    almost -= attotime(0, 1);
    run_for(almost);
    EXPECT_EQ(cpu.dma_register(0, 3), 0x5411u);
    EXPECT_EQ(cpu.dma_register(0, 2), 16u);
    run_for(attotime(0, 1));
    EXPECT_EQ(cpu.dma_register(0, 3), 0x5413u);
    EXPECT_EQ(cpu.dma_register(0, 2), 0u);
    // The address registers keep the programmed start even though 64 bytes have moved.
    EXPECT_EQ(cpu.dma_register(0, 0), SRC);
    EXPECT_EQ(cpu.dma_register(0, 1), DST);
    EXPECT_EQ(cpu.dma_active(0), 0);
    EXPECT_EQ(cpu.exception_requesting(EXC_DMTE0), 0u);

    // The end flag keeps the channel from starting until a CHCR write clears it; bit 2 then
    // requests the completion interrupt.
    program0(SRC, DST + 0x100, 4);
    cpu.sh4_handle_chcr0_addr_w(0x5417, ~0u);
    EXPECT_FALSE(copied(DST + 0x100, 16));
    cpu.sh4_handle_chcr0_addr_w(0x5415, ~0u);
    EXPECT_TRUE(copied(DST + 0x100, 16));
    // 2 * 4 units + 1 = 9 cycles.
    run_for(cycles(9));
    EXPECT_EQ(cpu.dma_register(0, 3), 0x5417u);
    EXPECT_NE(cpu.exception_requesting(EXC_DMTE0), 0u);
}

TEST_F(ShDmac, ClearingTheEnableCancelsTheCompletion)
{
    program0(SRC, DST, 16);
    cpu.sh4_handle_dmaor_addr_w(1, 0xffff);
    cpu.sh4_handle_chcr0_addr_w(0x5415, ~0u);
    // Only bit 0 drops. Bit 2 stays set, so a completion that still fired within the next 100
    // cycles would show up as an end flag, a zero count and a DMTE0 request.
    cpu.sh4_handle_chcr0_addr_w(0x5414, ~0u);
    EXPECT_TRUE(logged(CANCEL));
    EXPECT_EQ(cpu.dma_active(0), 0);
    run_for(cycles(100));
    EXPECT_EQ(cpu.dma_register(0, 3), 0x5414u);
    EXPECT_EQ(cpu.dma_register(0, 2), 16u);
    EXPECT_EQ(cpu.exception_requesting(EXC_DMTE0), 0u);
    EXPECT_TRUE(copied(DST, 64)); // the data stays
}

TEST_F(ShDmac, DmaorFlagsCanBeClearedNeverSetAndTheyBlockStarts)
{
    // Bits 1 and 2 are flags that a write cannot set, so 0x8307 reads back as 0x8301.
    cpu.sh4_handle_dmaor_addr_w(0x8307, 0xffff);
    EXPECT_EQ(cpu.dma_register(0, 4), 0x8301u);
    cpu.sh4_dmac_nmi(); // sets the NMI flag
    EXPECT_EQ(cpu.dma_register(0, 4), 0x8303u);
    program0(SRC, DST, 4);
    // The enable bit stays in CHCR although the flag blocks the start, which is why the later
    // DMAOR write alone is enough to run the copy.
    cpu.sh4_handle_chcr0_addr_w(0x5411, ~0u);
    EXPECT_FALSE(copied(DST, 16));
    cpu.sh4_handle_dmaor_addr_w(0x0001, 0xffff); // clears the flag, then checks every channel
    EXPECT_EQ(cpu.dma_register(0, 4), 1u);
    EXPECT_TRUE(copied(DST, 16));
}

TEST_F(ShDmac, AddressModesSizesAndTheRefusedMode)
{
    struct row
    {
        u32 chcr, sar, dar, count;
        u32 sar_after, dar_after;
        u32 check_dst, bytes; // bytes copied from SRC to check_dst, in order
    };
    // SH-3 sizes by bits 4-3: 1, 2, 4, 16 bytes.
    row const rows[] = {
        {0x5401, SRC, DST, 8, SRC + 8, DST + 8, DST, 8},
        {0x5409, SRC + 1, DST + 1, 4, SRC + 8, DST + 8, DST, 8},    // aligned down to 2
        {0x5419, SRC + 4, DST + 8, 2, SRC + 32, DST + 32, DST, 32}, // 16-byte units, aligned down
        {0x1401, SRC, DST, 4, SRC + 4, DST, DST, 1},                // destination fixed: last byte wins
        {0xa0000000 | 0x5411, 0xac010000, 0x8c020000, 1, 0xac010004, 0x8c020004, DST, 4},
    };
    for (row const &r : rows)
    {
        // Clears what the previous row copied, so that each row has to produce its own bytes.
        for (u32 i = 0; i < 64; ++i)
            space().write_byte(DST + i, 0);
        u32 sar = r.sar, dar = r.dar, count = r.count;
        // The last row's addresses carry top bits that select the same RAM; they come back
        // advanced by 4 with those bits kept.
        ASSERT_EQ(cpu.sh4_dma_transfer(0, 0, r.chcr & 0xffff, &sar, &dar, &count), 1);
        EXPECT_EQ(sar, r.sar_after) << std::hex << r.chcr;
        EXPECT_EQ(dar, r.dar_after) << std::hex << r.chcr;
        EXPECT_EQ(count, 0u);
        // With bits 15-14 zero the destination stands still, so DST ends up with the fourth source
        // byte, which is 4.
        if (r.chcr == 0x1401)
            EXPECT_EQ(space().read_byte(DST), 4);
        else
            EXPECT_TRUE(copied(r.check_dst, r.bytes)) << std::hex << r.chcr;
    }
    // Source decrement is a pre-decrement: one byte from 0x1000 reads 0x0FFF.
    space().write_byte(SRC - 1, 0x5a);
    u32 sar = SRC, dar = DST, count = 1;
    // 0x6401 has 2 in bits 13-12, which is source decrement, and 1 in bits 15-14, destination
    // increment.
    cpu.sh4_dma_transfer(0, 0, 0x6401, &sar, &dar, &count);
    EXPECT_EQ(space().read_byte(DST), 0x5a);
    EXPECT_EQ(sar, SRC - 1);
    // Mode 3 is refused with its line and changes nothing.
    sar = SRC;
    count = 5;
    // 0x3411 has 3 in bits 13-12. The return value 0, the untouched count and the idle channel
    // show that it stopped before moving anything.
    EXPECT_EQ(cpu.sh4_dma_transfer(0, 1, 0x3411, &sar, &dar, &count), 0);
    EXPECT_TRUE(logged("[:maincpu] SH4: DMA: bad increment values (0, 3, 4, 3411)\n"));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(cpu.dma_active(0), 0);
}

TEST_F(ShDmac, ACountOfZeroMoves16MUnits)
{
    u32 sar = SH_RIG_RAM, dar = DST, count = 0;
    // Zero stands for 0x1000000 units. With byte units the source advances by exactly that much,
    // and the fixed destination keeps the last byte read.
    ASSERT_EQ(cpu.sh4_dma_transfer(1, 0, 0x1401, &sar, &dar, &count), 1);
    EXPECT_EQ(sar, SH_RIG_RAM + 0x1000000);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(space().read_byte(DST), space().read_byte(SH_RIG_RAM + 0xffffff));
}

TEST_F(ShDmac, ExternalRequestsAnnounceOnIoAndTakeTheirDataInPieces)
{
    program0(SRC, DST, 20);
    cpu.sh4_handle_dmaor_addr_w(1, 0xffff);
    cpu.sh4_handle_chcr0_addr_w(0x5205, ~0u); // RS 2: memory to the device, bytes
    address_space &io = *cpu.space_ptr(2);
    // Bits 11-8 of CHCR, here 2, appear in the upper half of the word written to I/O address 0x10.
    EXPECT_EQ(io.read_dword(0x10), 0x00020000u);
    EXPECT_EQ(cpu.dma_active(0), 1);
    u8 buffer[8]{};
    sh4_device_dma record{8, buffer, 0};
    std::vector<u8> got;
    // 20 units taken 8 at a time go 8, 8 and 4. The result is 1 while units remain and 2 when the
    // count runs out.
    int const expect[3] = {1, 1, 2};
    for (int call = 0; call < 3; ++call)
    {
        std::fill(std::begin(buffer), std::end(buffer), 0);
        EXPECT_EQ(cpu.sh4_dma_data(&record), expect[call]);
        got.insert(got.end(), buffer, buffer + (call < 2 ? 8 : 4));
    }
    EXPECT_EQ(buffer[4], 0); // the last call moved 4 units
    for (u32 i = 0; i < 20; ++i)
        EXPECT_EQ(got[i], u8(i + 1));
    // Completion follows the last piece at once, so the smallest step of time is enough to deliver
    // it.
    run_for(attotime(0, 1));
    EXPECT_EQ(cpu.dma_register(0, 3), 0x5207u);
    EXPECT_NE(cpu.exception_requesting(EXC_DMTE0), 0u);
    EXPECT_EQ(cpu.sh4_dma_data(&record), 0); // idle now

    // DMAOR bit 15 keeps external requests from starting; the other direction writes memory.
    io.write_dword(0x10, 0);
    cpu.sh4_handle_dmaor_addr_w(0x8001, 0xffff);
    program0(SRC, DST + 0x40, 2);
    // RS 3 with 4-byte units. Writing bit 1 as zero also clears the end flag left by the first
    // transfer, which would otherwise hold the channel back.
    cpu.sh4_handle_chcr0_addr_w(0x5311, ~0u);
    EXPECT_EQ(cpu.dma_active(0), 0);
    cpu.sh4_handle_dmaor_addr_w(0x0001, 0xffff);
    EXPECT_EQ(io.read_dword(0x10), 0x00030000u);
    u32 words[2] = {0x11223344, 0x55667788};
    sh4_device_dma in{2, words, 0};
    EXPECT_EQ(cpu.sh4_dma_data(&in), 2);
    EXPECT_EQ(space().read_dword(DST + 0x40), 0x11223344u);
    EXPECT_EQ(space().read_dword(DST + 0x44), 0x55667788u);
}

TEST(ShDmacDdt, RecordsKeepTheirTopBitsAndTheSh3Refuses)
{
    // A plain TEST builds its own rigs because it needs an SH-4 and then an SH-3, while the
    // fixture defaults to SH3BE.
    sh_rig rig(SH4BE);
    sh34_base_device &cpu = rig.cpu();
    address_space &space = rig.program();
    for (u32 i = 0; i < 16; ++i)
        space.write_dword(SRC + 4 * i, 0x100 + i);
    cpu.sh4_handle_chcr0_addr_w(0x1030, ~0u); // source increment, 4-byte units, not enabled
    cpu.sh4_handle_dmatcr0_addr_w(4, ~0u);
    // The record moves 4 units of 4 bytes, so both addresses advance by 16 and keep their top
    // bits, and the channel's own CHCR and count are left alone.
    sh4_ddt_dma r{0xa0000000 | SRC, 4, 4, 0xe0000000 | DST, nullptr, 0, 0, 0x10};
    cpu.sh4_dma_ddt(&r); // mode bits 5-4 give the destination mode: increment
    EXPECT_EQ(r.source, 0xa0000000 | (SRC + 16));
    EXPECT_EQ(r.destination, 0xe0000000 | (DST + 16));
    EXPECT_EQ(space.read_dword(DST + 12), 0x103u);
    EXPECT_EQ(cpu.dma_register(0, 3), 0x1030u);
    EXPECT_EQ(cpu.dma_register(0, 2), 4u);
    // A size mismatch refuses; the direct form fills the buffer.
    sh4_ddt_dma bad{SRC, 3, 4, DST + 0x100, nullptr, 0, 0, 0x10};
    cpu.sh4_dma_ddt(&bad);
    EXPECT_EQ(bad.source, SRC);
    u32 buf[4]{};
    // With a buffer given, the data goes there instead of to a destination address, and the source
    // still advances by 16.
    sh4_ddt_dma direct{SRC, 4, 4, 0, buf, 0, 0, -1};
    cpu.sh4_dma_ddt(&direct);
    EXPECT_EQ(buf[3], 0x103u);
    EXPECT_EQ(direct.source, SRC + 16);

    sh_rig sh3(SH3BE);
    try
    {
        sh3.cpu().sh4_dma_ddt(&r);
        FAIL() << "no error";
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "sh4_dma_ddt uses m_m[] with SH3\n");
    }
}

} // namespace
