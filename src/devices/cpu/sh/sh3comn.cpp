// The SH-3's on-chip register windows: storage, the timer, DMA and interrupt registers routed to
// their units, the I/O ports on the io space, and the serial and port-control words logged only.
#include "sh4.h"

#include "emu/emucore.h"
#include "lib/util/strformat.h"

namespace
{

// Both windows are addressed by 32-bit word: offset 0xba4 in the upper one is 0xffffd000 + 0x2e90
// = 0xfffffe90. Every case label below is such a rebuilt address.
constexpr u32 UPPER_BASE = 0xffffd000;
constexpr u32 LOWER_BASE = 0x04000000;

// Replaces only the bits that the mask selects. With reg 0x11223344, data 0xaabbccdd and mask
// 0xff000000 the result is 0xaa223344. A zero mask changes nothing.
inline void store(u32 &reg, u32 data, u32 mem_mask) noexcept
{
    reg = (reg & ~mem_mask) | (data & mem_mask);
}

// One 32-bit word that holds two serial registers. The lane masks tell which of the two an access
// touches, and so which name the log shows.
struct scif_word
{
    u32 address;
    u32 high_lanes, low_lanes;
    char const *high, *low;
};

constexpr scif_word scif_words[4] = {
    {0x04000150, 0xff000000, 0x0000ff00, "SCSMR2 - Serial Mode Register 2", "SCBRR2 - Bit Rate Register 2"},
    {0x04000154, 0xff000000, 0x0000ff00, "SCSCR2 - Serial Control Register 2",
     "SCFTDR2 - Transmit FIFO Data Register 2"},
    {0x04000158, 0xffff0000, 0x0000ff00, "SCSSR2 - Serial Status Register 2", "SCFRDR2 - Receive FIFO Data Register 2"},
    {0x0400015c, 0xff000000, 0x0000ffff, "SCFCR2 - Fifo Control Register 2", "SCFDR2 - Fifo Data Count Register 2"},
};

// Port data words from 0x04000120: the io addresses of the high and low ports.
constexpr u32 port_io[6][2] = {{0x80, 0x88}, {0x90, 0x98}, {0xa0, 0xa8}, {0xb0, 0xb8}, {0xc0, 0xc8}, {0xd0, 0}};

} // namespace

// The word is stored first and routed afterwards, so a word with no unit behind it still reads
// back what was written. The timer registers are read from their handlers instead, never from this
// storage. An offset past the array is ignored without a log line.
void sh3_base_device::sh3_internal_high_w(offs_t offset, u32 data, u32 mem_mask)
{
    if (offset >= m_sh3internal_upper.size())
        return;
    store(m_sh3internal_upper[offset], data, mem_mask);
    u32 const address = UPPER_BASE + offset * 4;
    switch (address)
    {
    case 0xfffffe90:
        logerror("'%s' (%08x): TMU internal write to %08x = %08x & %08x (SH3_TOCR_TSTR_ADDR)\n", tag(), log_pc(),
                 address, data, mem_mask);
        // Two byte registers share this word, TOCR in bits 24-31 and TSTR in bits 8-15. Data and
        // mask are both moved down so that the handler sees its register at bit 0: data 0x00000100
        // with mask 0x0000ff00 becomes a TSTR write of 1 with mask 0xff.
        if (mem_mask & 0xff000000)
            sh4_handle_tocr_addr_w(data >> 24, mem_mask >> 24);
        if (mem_mask & 0x0000ff00)
            sh4_handle_tstr_addr_w((data >> 8) & 0xff, (mem_mask >> 8) & 0xff);
        if (mem_mask & 0x00ff00ff)
            refuse_access("SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n");
        break;
    case 0xfffffe94:
        sh4_handle_tcor0_addr_w(data, mem_mask);
        break;
    case 0xfffffe98:
        sh4_handle_tcnt0_addr_w(data, mem_mask);
        break;
    case 0xfffffe9c:
        // The TCR registers are 16 bits wide and sit in the upper half of their word, hence the
        // shift here and the opposite one in sh3_internal_high_r.
        sh4_handle_tcr0_addr_w(data >> 16, mem_mask >> 16);
        break;
    case 0xfffffea0:
        sh4_handle_tcor1_addr_w(data, mem_mask);
        break;
    case 0xfffffea4:
        sh4_handle_tcnt1_addr_w(data, mem_mask);
        break;
    case 0xfffffea8:
        sh4_handle_tcr1_addr_w(data >> 16, mem_mask >> 16);
        break;
    case 0xfffffeac:
        sh4_handle_tcor2_addr_w(data, mem_mask);
        break;
    case 0xfffffeb0:
        sh4_handle_tcnt2_addr_w(data, mem_mask);
        break;
    case 0xfffffeb4:
        sh4_handle_tcr2_addr_w(data >> 16, mem_mask >> 16);
        break;
    case 0xfffffeb8:
        sh4_handle_tcpr2_addr_w(data, mem_mask);
        break;
    case 0xfffffee0:
        // Only the IPRA half has an effect. The ICR0 half stays in the storage, from where the
        // read routine takes it.
        if (mem_mask & 0xffff0000)
            logerror("'%s' (%08x): INTC internal write to %08x = %08x & %08x (SH3_ICR0_IPRA_ADDR - ICR0)\n", tag(),
                     log_pc(), address, data, mem_mask);
        if (mem_mask & 0x0000ffff)
        {
            logerror("'%s' (%08x): INTC internal write to %08x = %08x & %08x (SH3_ICR0_IPRA_ADDR - IPRA)\n", tag(),
                     log_pc(), address, data, mem_mask);
            sh4_handler_ipra_w(data & 0xffff, mem_mask & 0xffff);
        }
        break;
    case 0xfffffee4:
        // The value is stored and logged only; no exception priority changes here.
        logerror("'%s' (%08x): INTC internal write to %08x = %08x & %08x (SH3_IPRB_ADDR)\n", tag(), log_pc(), address,
                 data, mem_mask);
        break;
    default:
        logerror("'%s' (%08x): unmapped internal write to %08x = %08x & %08x (unk)\n", tag(), log_pc(), address, data,
                 mem_mask);
        break;
    }
}

// Values come back in their place within the 32-bit word, and the stored words are returned whole
// whatever the mask selects. An offset past the array reads as 0.
u32 sh3_base_device::sh3_internal_high_r(offs_t offset, u32 mem_mask)
{
    if (offset >= m_sh3internal_upper.size())
        return 0;
    u32 const address = UPPER_BASE + offset * 4;
    u32 const stored = m_sh3internal_upper[offset];
    switch (address)
    {
    case 0xfffffe88:
        // A fixed value: a write to this word reaches the storage but is never seen here.
        return 0x84000000;
    case 0xfffffe90:
    {
        // Puts together the bytes that the mask asks for: TOCR 1 and TSTR 5 read with a full set
        // of both lanes give 0x01000500. A byte that was not asked for stays 0, and its handler is
        // not called.
        u32 result = 0;
        if (mem_mask & 0xff000000)
            result = sh4_handle_tocr_addr_r(mem_mask) << 24;
        if (mem_mask & 0x0000ff00)
            result |= (sh4_handle_tstr_addr_r(mem_mask) << 8) & 0xffff;
        if (mem_mask & 0x00ff00ff)
            refuse_access("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n");
        return result;
    }
    case 0xfffffe94:
        return sh4_handle_tcor0_addr_r(mem_mask);
    case 0xfffffe98:
        return sh4_handle_tcnt0_addr_r(mem_mask);
    case 0xfffffe9c:
        return sh4_handle_tcr0_addr_r(mem_mask) << 16;
    case 0xfffffea0:
        return sh4_handle_tcor1_addr_r(mem_mask);
    case 0xfffffea4:
        return sh4_handle_tcnt1_addr_r(mem_mask);
    case 0xfffffea8:
        return sh4_handle_tcr1_addr_r(mem_mask) << 16;
    case 0xfffffeac:
        return sh4_handle_tcor2_addr_r(mem_mask);
    case 0xfffffeb0:
        return sh4_handle_tcnt2_addr_r(mem_mask);
    case 0xfffffeb4:
        return sh4_handle_tcr2_addr_r(mem_mask) << 16;
    case 0xfffffeb8:
        return sh4_handle_tcpr2_addr_r(mem_mask);
    case 0xfffffee0:
        logerror("'%s' (%08x): INTC internal read from %08x mask %08x (SH3_ICR0_IPRA_ADDR - %08x)\n", tag(), log_pc(),
                 address, mem_mask, stored);
        // The upper half is what was last stored, while the lower half comes from m_SH4_IPRA, the
        // register that the interrupt code works with.
        return (stored & 0xffff0000) | (m_SH4_IPRA & 0xffff);
    case 0xfffffee4:
        logerror("'%s' (%08x): INTC internal read from %08x mask %08x (SH3_IPRB_ADDR - %08x)\n", tag(), log_pc(),
                 address, mem_mask, stored);
        return stored;
    case 0xffffffd0:
        logerror("'%s' (%08x): unmapped internal read from %08x mask %08x (SH3 TRA - %08x)\n", tag(), log_pc(), address,
                 mem_mask, stored);
        return stored;
    case 0xffffffd4:
        logerror("'%s' (%08x): unmapped internal read from %08x mask %08x (SH3 EXPEVT - %08x)\n", tag(), log_pc(),
                 address, mem_mask, stored);
        return stored;
    // Gives the same result as the default case, but without its log line.
    case 0xffffffd8:
        return stored;
    default:
        logerror("'%s' (%08x): unmapped internal read from %08x mask %08x\n", tag(), log_pc(), address, mem_mask);
        return stored;
    }
}

// The address must lie between 0x04000120 and 0x04000130, since it indexes the table unchecked:
// 0x04000128 gives row 2, ports 0xa0 and 0xa8. Each port's byte is the top byte of its half word,
// bits 24-31 or 8-15, and touching any bit of a half writes that port.
void sh3_base_device::sh3_port_w(u32 address, u32 data, u32 mem_mask)
{
    u32 const *const io = port_io[(address - 0x04000120) / 4];
    if (mem_mask & 0xffff0000)
        m_io->write_qword(io[0], (data >> 24) & 0xff);
    if (mem_mask & 0x0000ffff)
        m_io->write_qword(io[1], (data >> 8) & 0xff);
}

// Uses the same table as sh3_port_w, but its caller also lets 0x04000134 through, which is the
// last row. The byte is shifted back to the top of its half word.
u32 sh3_base_device::sh3_port_r(u32 address, u32 mem_mask)
{
    u32 const *const io = port_io[(address - 0x04000120) / 4];
    if (mem_mask & 0xffff0000)
        return u32(m_io->read_qword(io[0])) << 24;
    if (mem_mask & 0x0000ffff)
    {
        // The last row has no io address for its low port, so this half answers 0 before the io
        // space is asked.
        if (address == 0x04000134)
        {
            logerror("'%s' (%08x): unmapped internal read from %08x mask %08x (SCPDR)\n", tag(), log_pc(), address,
                     mem_mask);
            return 0;
        }
        return u32(m_io->read_qword(io[1])) << 8;
    }
    return 0;
}

// Stores the word, then tries the address ranges in turn: DMA channels, port data, serial, port
// control, and at last the single words of the switch. Each range returns by itself, so an address
// is handled once.
void sh3_base_device::sh3_internal_w(offs_t offset, u32 data, u32 mem_mask)
{
    u32 const address = LOWER_BASE + offset * 4;
    // The mapped window is far larger than the 4096 stored words, so this test has to come before
    // the store, which would otherwise index past the array.
    if (offset > 0xfff)
    {
        logerror("'%s' (%08x): unmapped internal write to %08x = %08x & %08x\n", tag(), log_pc(), address, data,
                 mem_mask);
        return;
    }
    store(m_sh3internal_lower[offset], data, mem_mask);
    auto unmapped = [&](char const *what)
    {
        logerror("'%s' (%08x): unmapped internal write to %08x = %08x & %08x (%s)\n", tag(), log_pc(), address, data,
                 mem_mask, what);
    };
    if (address >= 0x04000020 && address <= 0x0400005c)
    {
        // Each channel has four consecutive words, in the order SAR, DAR, DMATCR, CHCR. For
        // 0x04000038 the distance is 0x18, so n is 1 and which is 6 & 3 = 2: the count register of
        // channel 1.
        int const n = (address - 0x04000020) / 16;
        int const which = ((address - 0x04000020) / 4) & 3;
        using handler = void (sh34_base_device::*)(u32, u32);
        static constexpr handler handlers[4][4] = {
            {&sh34_base_device::sh4_handle_sar0_addr_w, &sh34_base_device::sh4_handle_dar0_addr_w,
             &sh34_base_device::sh4_handle_dmatcr0_addr_w, &sh34_base_device::sh4_handle_chcr0_addr_w},
            {&sh34_base_device::sh4_handle_sar1_addr_w, &sh34_base_device::sh4_handle_dar1_addr_w,
             &sh34_base_device::sh4_handle_dmatcr1_addr_w, &sh34_base_device::sh4_handle_chcr1_addr_w},
            {&sh34_base_device::sh4_handle_sar2_addr_w, &sh34_base_device::sh4_handle_dar2_addr_w,
             &sh34_base_device::sh4_handle_dmatcr2_addr_w, &sh34_base_device::sh4_handle_chcr2_addr_w},
            {&sh34_base_device::sh4_handle_sar3_addr_w, &sh34_base_device::sh4_handle_dar3_addr_w,
             &sh34_base_device::sh4_handle_dmatcr3_addr_w, &sh34_base_device::sh4_handle_chcr3_addr_w}};
        (this->*handlers[n][which])(data, mem_mask);
        return;
    }
    if (address >= 0x04000120 && address <= 0x04000130)
    {
        sh3_port_w(address, data, mem_mask);
        return;
    }
    // Serial registers have no unit behind them; beyond the store above, a write only leaves a log
    // line for each half that it touches.
    for (scif_word const &w : scif_words)
        if (w.address == address)
        {
            if (mem_mask & w.high_lanes)
                logerror("'%s' (%08x): SCIF internal write to %08x = %08x & %08x (%s)\n", tag(), log_pc(), address,
                         data, mem_mask, w.high);
            if (mem_mask & w.low_lanes)
                logerror("'%s' (%08x): SCIF internal write to %08x = %08x & %08x (%s)\n", tag(), log_pc(), address,
                         data, mem_mask, w.low);
            return;
        }
    static constexpr char const *port_control[5][2] = {
        {"PCCR", "PDCR"}, {"PECR", "PFCR"}, {"PGCR", "PHCR"}, {"PJCR", "PKCR"}, {"PLCR", "SCPCR"}};
    if (address >= 0x04000104 && address <= 0x04000114)
    {
        // 0x0400010c is the third word, so it gives PGCR for the upper half and PHCR for the
        // lower.
        char const *const *names = port_control[(address - 0x04000104) / 4];
        if (mem_mask & 0xffff0000)
            unmapped(names[0]);
        if (mem_mask & 0x0000ffff)
            unmapped(names[1]);
        return;
    }
    switch (address)
    {
    case 0x04000004:
        if (mem_mask & 0xff000000)
        {
            unmapped("IRR0");
            for (int n = 0; n < 4; ++n)
                if (!(data & (1u << (24 + n))))
                    execute_set_input(n, 0);
        }
        if (mem_mask & 0x0000ff00)
            unmapped("IRR1");
        if (mem_mask & 0x00ff00ff)
            refuse_access(
                util::string_format("'%s' (%08x): unmapped internal write to %08x = %08x & %08x (IRR0/1 unused bits)\n",
                                    tag(), log_pc(), address, data, mem_mask));
        break;
    case 0x04000014:
        if (mem_mask & 0xffff0000)
            unmapped("PINTER");
        if (mem_mask & 0x0000ffff)
        {
            // IPRC is the low half of the word and is merged by mask, so a byte write keeps the
            // other two levels.
            store(m_SH4_IPRC, data & 0xffff, mem_mask & 0xffff);
            logerror("'%s' (%08x): INTC internal write to %08x = %08x & %08x (IPRC)\n", tag(), log_pc(), address,
                     data & 0xffff, mem_mask & 0xffff);
            u32 const p = m_SH4_IPRC;
            // Each pin has a four-bit level in IPRC, pin 0 in the lowest bits, which goes into
            // bits 8-11 of its priority. IPRC 0x3005 gives pin 0 the value 0x000d05d8 and pin 3
            // the value 0x000d03d5.
            m_exception_priority[EXC_IRL_PIN_0] = 0x000d00d8 | ((p & 0xf) << 8);
            m_exception_priority[EXC_IRL_PIN_1] = 0x000d00d7 | (((p >> 4) & 0xf) << 8);
            m_exception_priority[EXC_IRL_PIN_2] = 0x000d00d6 | (((p >> 8) & 0xf) << 8);
            m_exception_priority[EXC_IRL_PIN_3] = 0x000d00d5 | (((p >> 12) & 0xf) << 8);
            // The choice among requests rests on the priorities, so it is made again once all four
            // are in place.
            sh4_exception_recompute();
        }
        break;
    case 0x04000060:
        // DMAOR lies in the upper half of its word; the read routine shifts it back up.
        sh4_handle_dmaor_addr_w(data >> 16, mem_mask >> 16);
        break;
    default:
        logerror("'%s' (%08x): unmapped internal write to %08x = %08x & %08x\n", tag(), log_pc(), address, data,
                 mem_mask);
        break;
    }
}

// Looks an address up in nearly the same order as the write routine. DMA, port and DMAOR reads ask
// the live registers or the io space, while serial and IRR words come from the storage.
u32 sh3_base_device::sh3_internal_r(offs_t offset, u32 mem_mask)
{
    u32 const address = LOWER_BASE + offset * 4;
    if (offset > 0xfff)
    {
        logerror("'%s' (%08x): unmapped internal read from %08x mask %08x\n", tag(), log_pc(), address, mem_mask);
        return 0;
    }
    if (address >= 0x04000020 && address <= 0x0400005c)
        return dma_register((address - 0x04000020) / 16, ((address - 0x04000020) / 4) & 3);
    if (address >= 0x04000120 && address <= 0x04000134)
        return sh3_port_r(address, mem_mask);
    for (scif_word const &w : scif_words)
        if (w.address == address)
        {
            // One name is logged per read, the upper register's if both are touched. A mask that
            // meets neither register reads as 0.
            char const *what = (mem_mask & w.high_lanes) ? w.high : (mem_mask & w.low_lanes) ? w.low : nullptr;
            if (!what)
                return 0;
            logerror("'%s' (%08x): SCIF internal read from %08x mask %08x (%s)\n", tag(), log_pc(), address, mem_mask,
                     what);
            return m_sh3internal_lower[offset];
        }
    switch (address)
    {
    case 0x04000000:
        return m_sh3internal_lower[0];
    case 0x04000004:
        if (mem_mask & 0xff000000)
            logerror("'%s' (%08x): unmapped internal read from %08x mask %08x (IRR0)\n", tag(), log_pc(), address,
                     mem_mask);
        else if (mem_mask & 0x0000ff00)
            logerror("'%s' (%08x): unmapped internal read from %08x mask %08x (IRR1)\n", tag(), log_pc(), address,
                     mem_mask);
        else
            refuse_access(
                util::string_format("'%s' (%08x): unmapped internal read from %08x mask %08x (IRR0/1 unused bits)\n",
                                    tag(), log_pc(), address, mem_mask));
        // Also reached after refuse_access when side effects are disabled, because that call then
        // logs and returns.
        return m_sh3internal_lower[1];
    case 0x04000060:
        return m_SH4_DMAOR << 16;
    default:
        logerror("'%s' (%08x): unmapped internal read from %08x mask %08x\n", tag(), log_pc(), address, mem_mask);
        // Unlike in the upper window, a word not listed here reads as 0 although a write to it was
        // stored. The port control words are an example.
        return 0;
    }
}
