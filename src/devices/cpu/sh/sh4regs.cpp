// The SH-4's P4 register file (words of m_m, each repeating through its block), the ports on the
// io space, and the unified TLB's array windows and the two remaps that read it.
#include "sh4.h"

#include "emu/emucore.h"
#include "emu/machine.h"

namespace
{

// Turns an index into m_m back into one address per register: 64 words for each 0x20000 block.
// Index 15105 is block 236, word 1, so 0xfe000000 + 236 * 0x20000 + 4 = 0xffd80004. The accessors
// switch on this address, so the cases need to name a register only once, not every place where it
// repeats.
inline u32 p4_address(u32 index) noexcept
{
    return 0xfe000000 + (index >> 6) * 0x20000 + (index & 0x3f) * 4;
}

// Gathers bits 0, 2, 4, ... (shift 0) or 1, 3, 5, ... (shift 1) of a port control word.
inline int gather(u32 pctr, int pins, int shift) noexcept
{
    // With 4 pins and shift 0, a control word of 0x51 has bits 0, 4 and 6 set, which are pins 0, 2
    // and 3, so the result is 0xd.
    int v = 0;
    for (int n = 0; n < pins; ++n)
        v |= int((pctr >> (2 * n + shift)) & 1) << n;
    return v;
}

} // namespace

// Packs both registers into one dword: the low 16 bits of the control word go in the upper half,
// and the data latch, with the input pins forced to 0, in the lower half. Nothing reaches the io
// space while the enable bit is clear.
void sh4_base_device::port_output(u32 pctr, u32 pdtr, int direction, offs_t io_address)
{
    if (sh4_reg(0xff800004) & 1) // BCR2: port enable
        m_io->write_dword(io_address, (pctr << 16) | (pdtr & u32(direction)));
}

// A set bit in direction marks an output pin, which reads back its own latch, while the others
// come from the io space. With direction 3, latch 2 and 0xd on the pins, the result is 2 | 0xc =
// 0xe. With the port disabled the latch is returned whole and no io read takes place.
u32 sh4_base_device::port_input(u32 pdtr, int direction, offs_t io_address)
{
    if (!(sh4_reg(0xff800004) & 1))
        return pdtr;
    u32 const v = m_io->read_dword(io_address);
    return (pdtr & u32(direction)) | (v & ~u32(direction));
}

// Registers that live in their own members or depend on time or pins are picked out by address
// first. Whatever is left reads back the word in m_m that the last write stored.
u32 sh4_base_device::sh4_internal_r(offs_t offset, u32 mem_mask)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_internal_r uses m_m[] with SH3\n");
    // The offset counts 32-bit words from 0xfe000000, hence the multiplication by 4.
    u32 const index = sh4_register_index(0xfe000000 + offset * 4);
    u32 const address = p4_address(index);
    if (address >= 0xffd80000 && address <= 0xffd8002c)
    {
        using reader = u32 (sh34_base_device::*)(u32);
        // The entries must stay in address order, because the position is the byte offset divided
        // by 4: 0xffd80014 selects entry 5, the TCOR1 reader.
        static constexpr reader tmu[12] = {
            &sh34_base_device::sh4_handle_tocr_addr_r,  &sh34_base_device::sh4_handle_tstr_addr_r,
            &sh34_base_device::sh4_handle_tcor0_addr_r, &sh34_base_device::sh4_handle_tcnt0_addr_r,
            &sh34_base_device::sh4_handle_tcr0_addr_r,  &sh34_base_device::sh4_handle_tcor1_addr_r,
            &sh34_base_device::sh4_handle_tcnt1_addr_r, &sh34_base_device::sh4_handle_tcr1_addr_r,
            &sh34_base_device::sh4_handle_tcor2_addr_r, &sh34_base_device::sh4_handle_tcnt2_addr_r,
            &sh34_base_device::sh4_handle_tcr2_addr_r,  &sh34_base_device::sh4_handle_tcpr2_addr_r};
        return (this->*tmu[(address - 0xffd80000) / 4])(mem_mask);
    }
    if (address >= 0xffa00000 && address <= 0xffa00040)
    {
        // Each channel has four consecutive registers, so 0xffa0001c is k = 7, register 3 of
        // channel 1. The last address, 0xffa00040, is k = 16 and is passed as channel 4, register
        // 4, which the k & 3 rule alone would turn into register 0.
        u32 const k = (address - 0xffa00000) / 4;
        return dma_register(int(k / 4), k == 16 ? 4 : int(k & 3));
    }
    switch (address)
    {
    case 0xff000030:
        return 0x040205c1; // PVR
    case 0xff000044:
        return 0;
    case 0xff800020:
        // The stored word is not advanced while the refresh counter runs, so the value has to be
        // worked out at the time of the read.
        return sh4_rtcnt_r();
    case 0xff800030:
        // The word in m_m is only the output latch. The direction mask was decoded when the
        // matching control register was last written.
        return port_input(m_m[index], m_ioport16_direction, 0);
    case 0xff800044:
        return port_input(m_m[index], m_ioport4_direction, 8);
    case 0xffd00004:
        // Read from its own member, not from the copy that the general store in sh4_internal_w
        // leaves in m_m.
        return m_SH4_IPRA;
    case 0xffd00010:
        return 0; // IPRD
    case 0xffe80010:
        return 0x60; // SCFSR2: transmit end, FIFO empty
    default:
        return m_m[index];
    }
}

// Merges the data into m_m first and then runs the side effects, so code below that reads sh4_reg
// sees the new value. The TMU and DMA handlers get the raw data and mask instead, because they do
// their own merging.
void sh4_base_device::sh4_internal_w(offs_t offset, u32 data, u32 mem_mask)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_internal_w uses m_m[] with SH3\n");
    u32 const index = sh4_register_index(0xfe000000 + offset * 4);
    u32 const address = p4_address(index);
    u32 &word = m_m[index];
    // The previous value must be saved before the merge: the refresh and clock code compares it
    // with the new one to find changed bits, and ICR restores a bit from it.
    u32 const old = word;
    word = (old & ~mem_mask) | (data & mem_mask);
    // Has to follow the store, since it works on the registers in place. It returns true only for
    // the addresses it deals with; the rest carry on to the checks below.
    if (sh4_refresh_rtc_w(address, old))
        return;
    if (address >= 0xffd80000 && address <= 0xffd8002c)
    {
        using writer = void (sh34_base_device::*)(u32, u32);
        // Same address order as the table in sh4_internal_r; the two must be changed together.
        static constexpr writer tmu[12] = {
            &sh34_base_device::sh4_handle_tocr_addr_w,  &sh34_base_device::sh4_handle_tstr_addr_w,
            &sh34_base_device::sh4_handle_tcor0_addr_w, &sh34_base_device::sh4_handle_tcnt0_addr_w,
            &sh34_base_device::sh4_handle_tcr0_addr_w,  &sh34_base_device::sh4_handle_tcor1_addr_w,
            &sh34_base_device::sh4_handle_tcnt1_addr_w, &sh34_base_device::sh4_handle_tcr1_addr_w,
            &sh34_base_device::sh4_handle_tcor2_addr_w, &sh34_base_device::sh4_handle_tcnt2_addr_w,
            &sh34_base_device::sh4_handle_tcr2_addr_w,  &sh34_base_device::sh4_handle_tcpr2_addr_w};
        (this->*tmu[(address - 0xffd80000) / 4])(data, mem_mask);
        return;
    }
    if (address >= 0xffa00000 && address <= 0xffa00040)
    {
        using writer = void (sh34_base_device::*)(u32, u32);
        // Four entries for each of the four channels, then DMAOR as entry 16 at offset 0x40.
        static constexpr writer dmac[17] = {
            &sh34_base_device::sh4_handle_sar0_addr_w,    &sh34_base_device::sh4_handle_dar0_addr_w,
            &sh34_base_device::sh4_handle_dmatcr0_addr_w, &sh34_base_device::sh4_handle_chcr0_addr_w,
            &sh34_base_device::sh4_handle_sar1_addr_w,    &sh34_base_device::sh4_handle_dar1_addr_w,
            &sh34_base_device::sh4_handle_dmatcr1_addr_w, &sh34_base_device::sh4_handle_chcr1_addr_w,
            &sh34_base_device::sh4_handle_sar2_addr_w,    &sh34_base_device::sh4_handle_dar2_addr_w,
            &sh34_base_device::sh4_handle_dmatcr2_addr_w, &sh34_base_device::sh4_handle_chcr2_addr_w,
            &sh34_base_device::sh4_handle_sar3_addr_w,    &sh34_base_device::sh4_handle_dar3_addr_w,
            &sh34_base_device::sh4_handle_dmatcr3_addr_w, &sh34_base_device::sh4_handle_chcr3_addr_w,
            &sh34_base_device::sh4_handle_dmaor_addr_w};
        (this->*dmac[(address - 0xffa00000) / 4])(data, mem_mask);
        return;
    }
    // Replaces bits 8-15 of a priority and keeps the others: 0x0a37 with level 5 becomes 0x0537.
    // The level is cut to four bits here, so callers can pass a shifted register without masking
    // it.
    auto set_level = [this](int i, u32 level)
    { set_exception_priority(i, (exception_priority(i) & ~0xff00u) | ((level & 15) << 8)); };
    switch (address)
    {
    // The store above is all these need. They are listed so that they do not end up in the
    // unmapped-write log.
    case 0xff000000:
    case 0xff000004:
    case 0xff000034:
    case 0xff000038:
    case 0xff00003c:
    case 0xffe80004:
    case 0xffe80020:
        break;
    case 0xff000008:
        logerror("TTB set to %08x\n", data);
        break;
    case 0xff00000c:
        logerror("TEA set to %08x\n", data);
        break;
    case 0xff000010:
        m_sh4_mmu_enabled = u8(data & 1);
        logerror("%s: MMUCR %08x (enable: %d)\n", machine().describe_context(), data, m_sh4_mmu_enabled);
        // In remap mode 2 the valid entries are logged when translation is enabled. VPN and PPN
        // hold addresses without their low 10 bits, hence the shifts.
        if (m_sh4_mmu_enabled && m_mmu_remap_mode == 2)
            for (int i = 0; i < 64; ++i)
            {
                sh4_utlb const &e = m_utlb[i];
                if (e.V)
                    logerror(
                        "(entry %02x | ASID: %02x VPN: %08x V: %02x PPN: %08x SZ: %02x SH: %02x C: %02x PPR: %02x D: "
                        "%02x WT %02x: SA: %02x TC: %02x)\n",
                        i, e.ASID, e.VPN << 10, e.V, e.PPN << 10, e.PSZ, e.SH, e.C, e.PPR, e.D, e.WT, e.SA, e.TC);
            }
        break;
    case 0xff80002c: // PCTRA
        // Each pin has two control bits: the even one makes it an output, and the pull-up mask
        // keeps only pins with both bits clear.
        m_ioport16_direction = gather(word, 16, 0);
        m_ioport16_pullup = ~(gather(word, 16, 1) | m_ioport16_direction) & 0xffff;
        // The data is sent again because a new direction changes which latch bits are driven. The
        // direction must therefore be decoded before this call.
        port_output(word, sh4_reg(0xff800030), m_ioport16_direction, 0);
        break;
    case 0xff800030:
        port_output(sh4_reg(0xff80002c), word, m_ioport16_direction, 0);
        break;
    case 0xff800040: // PCTRB
        m_ioport4_direction = gather(word, 4, 0);
        // A control word of 9 makes pin 0 an output and sets the odd bit of pin 1, so direction is
        // 1 and the pull-up mask is ~(2 | 1) & 0xf = 0xc.
        m_ioport4_pullup = ~(gather(word, 4, 1) | m_ioport4_direction) & 0xf;
        port_output(word, sh4_reg(0xff800044), m_ioport4_direction, 8);
        break;
    case 0xff800044:
        port_output(sh4_reg(0xff800040), word, m_ioport4_direction, 8);
        break;
    case 0xffd00000:
        // The merge has already overwritten bit 15, so it is put back from the old value.
        word = (word & ~0x8000u) | (old & 0x8000u);
        break; // ICR: NMIL is read-only
    case 0xffd00004:
        sh4_handler_ipra_w(data, mem_mask);
        break;
    case 0xffd00008:
        // One nibble can serve several sources. A value of 0x7530 gives the watchdog level 7, both
        // refresh sources level 5 and the SCI sources level 3. The loops rely on the exception
        // numbers of a group being consecutive.
        set_level(EXC_WDT_INTERVAL, word >> 12);
        set_level(EXC_REFRESH_COMPARE, word >> 8);
        set_level(EXC_REFRESH_OVERFLOW, word >> 8);
        for (int i = EXC_SCI_ERROR; i <= EXC_SCI_TRANSMIT_END; ++i)
            set_level(i, word >> 4);
        sh4_exception_recompute();
        break;
    case 0xffd0000c:
        set_level(EXC_GPIO, word >> 12);
        for (int i = EXC_DMTE0; i <= EXC_DMTE3; ++i)
            set_level(i, word >> 8);
        set_level(EXC_DMAE, word >> 8);
        for (int i = EXC_SCIF_ERROR; i <= EXC_SCIF_TRANSMIT; ++i)
            set_level(i, word >> 4);
        set_level(EXC_HUDI, word);
        // Called once, after all the levels have been replaced, so that it does not work from a
        // half-updated set.
        sh4_exception_recompute();
        break;
    default:
        logerror("sh4_internal_w:  Unmapped write %08x, %08x @ %08x\n", address, data, mem_mask);
        break;
    }
}

// Bits 5-10 of the offset choose one of the 64 entries, here and in the other array accessors.
u64 sh4_base_device::sh4_utlb_address_array_r(offs_t offset)
{
    sh4_utlb const &e = m_utlb[(offset >> 5) & 63];
    return (u64(e.VPN) << 10) | (u64(e.D) << 9) | (u64(e.V) << 8) | e.ASID;
}

void sh4_base_device::sh4_utlb_address_array_w(offs_t offset, u64 data)
{
    logerror("sh4_utlb_address_array_w %08x %08x\n", offset, data);
    // Bit 4 of the offset asks for an associative write. It is refused before any entry is
    // touched.
    if (offset & 0x10)
    {
        refuse_access("SH4MMU: associative mode writes unsupported\n");
        return;
    }
    sh4_utlb &e = m_utlb[(offset >> 5) & 63];
    u32 const d = u32(data);
    e.VPN = d >> 10;
    e.ASID = u8(d & 0xff);
    // D and V are the same fields that data array 1 exposes, so a write through either array
    // changes what both read.
    e.D = u8((d >> 9) & 1);
    e.V = u8((d >> 8) & 1);
}

u64 sh4_base_device::sh4_utlb_data_array1_r(offs_t offset)
{
    sh4_utlb const &e = m_utlb[(offset >> 5) & 63];
    // The two-bit page size is split, its high bit at bit 7 and its low bit at bit 4: PSZ 3
    // appears as 0x90. The write below joins the halves again.
    return (u64(e.PPN) << 10) | (u64(e.V) << 8) | (u64(e.PSZ >> 1) << 7) | (u64(e.PPR) << 5) | (u64(e.PSZ & 1) << 4) |
           (u64(e.C) << 3) | (u64(e.D) << 2) | (u64(e.SH) << 1) | e.WT;
}

void sh4_base_device::sh4_utlb_data_array1_w(offs_t offset, u64 data)
{
    logerror("sh4_utlb_data_array1_w %08x %08x\n", offset, data);
    sh4_utlb &e = m_utlb[(offset >> 5) & 63];
    u32 const d = u32(data);
    // Keeps 19 bits, so the page number covers address bits 10-28.
    e.PPN = (d >> 10) & 0x7ffff;
    e.V = u8((d >> 8) & 1);
    e.PSZ = u8(((d >> 7) & 1) * 2 + ((d >> 4) & 1));
    e.PPR = u8((d >> 5) & 3);
    e.C = u8((d >> 3) & 1);
    e.D = u8((d >> 2) & 1);
    e.SH = u8((d >> 1) & 1);
    e.WT = u8(d & 1);
}

u64 sh4_base_device::sh4_utlb_data_array2_r(offs_t offset)
{
    sh4_utlb const &e = m_utlb[(offset >> 5) & 63];
    return (u64(e.TC) << 3) | e.SA;
}

void sh4_base_device::sh4_utlb_data_array2_w(offs_t offset, u64 data)
{
    logerror("sh4_utlb_data_array2_w %08x %08x\n", offset, data);
    sh4_utlb &e = m_utlb[(offset >> 5) & 63];
    e.SA = u8(data & 7);
    e.TC = u8((data >> 3) & 1);
}

// Goes backwards, from physical to virtual, in 1 MB steps whatever the entry's page size. With PPN
// << 10 at 0x0c000000 and VPN << 10 at 0x02300000, address 0x0c012345 becomes 0x02312345. The
// first valid match in table order wins, and an address without a match is returned unchanged.
u32 sh4_base_device::get_remap(u32 address)
{
    if (m_mmu_remap_mode != 2)
        return address;
    for (sh4_utlb const &e : m_utlb)
        if (e.V && ((e.PPN << 10) & 0xfff00000) == (address & 0xfff00000))
            return ((e.VPN << 10) & 0xfff00000) | (address & 0x000fffff);
    return address;
}

// The forward direction, virtual to physical, again by 1 MB and first match. It needs remap mode 1
// and the MMU enabled, so it and get_remap are never active in the same mode.
u32 sh4_base_device::sh4_getsqremap(u32 address)
{
    if (m_sh4_mmu_enabled != 1 || m_mmu_remap_mode != 1)
        return address;
    for (sh4_utlb const &e : m_utlb)
        if (((e.VPN << 10) & 0xfff00000) == (address & 0xfff00000))
            return ((e.PPN << 10) & 0xfff00000) | (address & 0x000fffff);
    return address;
}
