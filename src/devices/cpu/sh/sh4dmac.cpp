// The DMA controller: auto-request channels copy at once and only their completion waits on a
// timer; external-request channels are latched and fed by a device through sh4_dma_data.
#include "sh4.h"

#include "emu/emucore.h"

#include <algorithm>
#include <cstring>

namespace
{

// Indexed by a three-bit size code. Codes 5 to 7 give 0, a size that moves no data: the alignment
// steps leave it out, and dma_move_unit ignores it.
constexpr int dmasize[8] = {8, 1, 2, 4, 32, 0, 0, 0};
constexpr int sh3_dmasize[4] = {1, 2, 4, 16};

// Merges a partial bus write: only bits set in mem_mask change. With reg 0x12345678, data
// 0xAAAABBBB and mask 0x0000FFFF the result is 0x1234BBBB.
inline void store(u32 &reg, u32 data, u32 mem_mask) noexcept
{
    reg = (reg & ~mem_mask) | (data & mem_mask);
}

} // namespace

// Returns a reference, so callers both read and write the register through it. `which` selects 0
// SAR, 1 DAR, 2 DMATCR, 3 CHCR; both indexes are masked to two bits, so neither can run off the
// table.
u32 &sh34_base_device::dma_reg(int n, int which) noexcept
{
    u32 *const regs[4][4] = {{&m_SH4_SAR0, &m_SH4_DAR0, &m_SH4_DMATCR0, &m_SH4_CHCR0},
                             {&m_SH4_SAR1, &m_SH4_DAR1, &m_SH4_DMATCR1, &m_SH4_CHCR1},
                             {&m_SH4_SAR2, &m_SH4_DAR2, &m_SH4_DMATCR2, &m_SH4_CHCR2},
                             {&m_SH4_SAR3, &m_SH4_DAR3, &m_SH4_DMATCR3, &m_SH4_CHCR3}};
    return *regs[n & 3][which & 3];
}

// The size field sits at a different place on each CPU type. On the SH-4, CHCR 0x40 gives code 4,
// 32 bytes; on the others bits 3 and 4 count, so 0x18 gives code 3, 16 bytes.
int sh34_base_device::dma_unit_size(u32 chcr) const noexcept
{
    return m_cpu_type == CPU_TYPE_SH4 ? dmasize[(chcr >> 4) & 7] : sh3_dmasize[(chcr >> 3) & 3];
}

// One unit through the program space; 16-byte units (SH-3) are two quadwords, 32-byte four.
// Any other size moves nothing.
void sh34_base_device::dma_move_unit(u32 s, u32 d, int size)
{
    address_space &space = *m_access_space;
    switch (size)
    {
    case 1:
        space.write_byte(d, space.read_byte(s));
        break;
    case 2:
        space.write_word(d, space.read_word(s));
        break;
    case 4:
        space.write_dword(d, space.read_dword(s));
        break;
    case 8:
        space.write_qword(d, space.read_qword(s));
        break;
    case 16:
    case 32:
        for (int k = 0; k < size; k += 8)
            space.write_qword(d + k, space.read_qword(s + k));
        break;
    default:
        break;
    }
}

// Run after each CHCR or DMAOR write to start or cancel a channel. The addresses and count are
// handed on as local copies, so what sh4_dma_transfer writes back through the pointers does not
// reach SAR, DAR or DMATCR.
void sh34_base_device::sh4_dmac_check(s32 channel)
{
    int const n = channel & 3;
    u32 const c = dma_reg(n, 3), o = m_SH4_DMAOR;
    u32 sar = dma_reg(n, 0), dar = dma_reg(n, 1), dmatcr = dma_reg(n, 2);
    // Bit 0 must be set in both CHCR and DMAOR: the channel's own enable and the one shared by all
    // four.
    if (c & o & 1)
    {
        u32 const rs = (c >> 8) & 15;
        // Only request codes 2 to 6 go on: 0 and 1 fail the first test, 7 and up the second.
        if ((rs & 0xe) == 0 || rs > 6)
            return;
        // A channel does not start while DMAOR holds an error or NMI flag, while it is still busy,
        // or while its own end flag (CHCR bit 1) is set. Without the busy test, a CHCR rewrite
        // during the completion delay would copy the data a second time.
        if ((o & 6) || m_dma_timer_active[n] || (c & 2))
            return;
        // Codes 4, 5 and 6 copy at once; 2 and 3 are left for the device, and only while DMAOR bit
        // 15 is clear.
        if (rs & 0xc)
            sh4_dma_transfer(n, 1, c, &sar, &dar, &dmatcr);
        else if (!(o & 0x8000))
            sh4_dma_transfer_device(n, c, &sar, &dar, &dmatcr);
    }
    else if (m_dma_timer_active[n])
    {
        logerror("SH4: DMA %d cancelled in-flight but all data transferred", n);
        // Stopping the timer keeps the completion from setting the end flag or raising the
        // interrupt for a channel that was switched off.
        m_dma_timer[n]->adjust(attotime::never, n);
        m_dma_timer_active[n] = 0;
    }
}

// Copies the whole block before returning. timermode decides only how completion is signalled: 1
// after a delay that grows with the count, 2 as soon as the timer can fire, anything else not at
// all. On return the pointers hold the final addresses and a count of 0.
int sh34_base_device::sh4_dma_transfer(s32 channel, s32 timermode, u32 chcr, u32 *sar, u32 *dar, u32 *dmatcr)
{
    int const n = channel & 3;
    int const size = dma_unit_size(chcr);
    int const sm = (chcr >> 12) & 3, dm = (chcr >> 14) & 3;
    // Increment mode 3 is rejected before the timer is armed, so such a transfer neither moves
    // data nor completes.
    if (sm == 3 || dm == 3)
    {
        logerror("SH4: DMA: bad increment values (%d, %d, %d, %04x)\n", dm, sm, size, chcr);
        return 0;
    }
    // A count of 0 stands for the maximum, 0x1000000 units.
    u32 units = *dmatcr ? *dmatcr : 0x1000000;
    if (timermode == 1)
    {
        m_dma_timer_active[n] = 1;
        // Two cycles a unit plus one: 16 units take 33 cycles. The product is formed in 64 bits so
        // that a large count cannot wrap.
        m_dma_timer[n]->adjust(clocks_to_attotime(cycles_to_clocks(2 * u64(units) + 1)), n);
    }
    else if (timermode == 2)
    {
        m_dma_timer_active[n] = 1;
        m_dma_timer[n]->adjust(attotime::zero, n);
    }
    // The copy works on 29-bit addresses; the top three bits of each original are put back at the
    // end.
    u32 s = *sar & 0x1fffffff, d = *dar & 0x1fffffff;
    if (size == 2 || size == 4 || size == 8 || size == 16 || size == 32)
    {
        // Rounds down to a whole unit, which the mask can do because these sizes are powers of
        // two: for 32 bytes, 0x0C00001C becomes 0x0C000000.
        s &= ~u32(size - 1);
        d &= ~u32(size - 1);
    }
    // The step of each address per unit: the pre-decrement and post-increment net to one add.
    u32 const ds = sm == 1 ? u32(size) : sm == 2 ? u32(-size) : 0;
    u32 const dd = dm == 1 ? u32(size) : dm == 2 ? u32(-size) : 0;
    address_space &space = *m_access_space;
    // Taking the move as a parameter gives each size its own loop, so the common sizes do not go
    // through dma_move_unit's switch for every unit.
    auto run = [&](auto move)
    {
        for (; units > 0; --units)
        {
            // Decrementing happens before the access, so the start address itself is not touched:
            // from 0x0C001010 with 4-byte units the first read is at 0x0C00100C.
            if (sm == 2)
                s += ds;
            if (dm == 2)
                d += dd;
            // Masked for every unit, because stepping can carry the address past 29 bits or below
            // zero.
            move(s & 0x1fffffff, d & 0x1fffffff);
            if (sm == 1)
                s += ds;
            if (dm == 1)
                d += dd;
        }
    };
    switch (size)
    {
    case 1:
        run([&](u32 a, u32 b) { space.write_byte(b, space.read_byte(a)); });
        break;
    case 2:
        run([&](u32 a, u32 b) { space.write_word(b, space.read_word(a)); });
        break;
    case 4:
        run([&](u32 a, u32 b) { space.write_dword(b, space.read_dword(a)); });
        break;
    default:
        run([&](u32 a, u32 b) { dma_move_unit(a, b, size); });
        break;
    }
    *sar = (s & 0x1fffffff) | (*sar & 0xe0000000);
    *dar = (d & 0x1fffffff) | (*dar & 0xe0000000);
    *dmatcr = units;
    return 1;
}

// Moves nothing itself: it latches the channel's settings for sh4_dma_data and tells the device.
// Later writes to SAR, DAR or DMATCR do not affect the latched transfer.
int sh34_base_device::sh4_dma_transfer_device(s32 channel, u32 chcr, u32 *sar, u32 *dar, u32 *dmatcr)
{
    int const n = channel & 3;
    int const size = dma_unit_size(chcr);
    int const sm = (chcr >> 12) & 3, dm = (chcr >> 14) & 3;
    if (sm == 3 || dm == 3)
    {
        logerror("SH4: DMA: bad increment values (%d, %d, %d, %04x)\n", dm, sm, size, chcr);
        return 0;
    }
    int const rs = (chcr >> 8) & 15;
    m_dma_source_increment[n] = sm;
    m_dma_mode[n] = rs;
    // Here the flag means that the channel is waiting for its device; no timer runs until
    // sh4_dma_data has used up the count.
    m_dma_timer_active[n] = 1;
    m_dma_source[n] = *sar & 0x1fffffff;
    m_dma_destination[n] = *dar & 0x1fffffff;
    m_dma_count[n] = *dmatcr ? *dmatcr : 0x1000000;
    m_dma_wordsize[n] = size;
    m_dma_destination_increment[n] = dm;
    // Announces the request with the code in the high half and the channel in the low: code 2 on
    // channel 1 writes 0x00020001. It comes last so that a device answering from within the write
    // finds every latch set.
    m_io->write_dword(0x10, (u32(rs) << 16) | u32(n));
    return 1;
}

// Completion of a transfer: frees the channel, clears its count and sets the end flag, which
// blocks a restart until CHCR is written with that bit clear. The interrupt is requested only if
// CHCR bit 2 enables it.
void sh34_base_device::sh4_dmac_callback(s32 param)
{
    int const n = param & 3;
    m_dma_timer_active[n] = 0;
    dma_reg(n, 2) = 0;
    dma_reg(n, 3) |= 2;
    if (dma_reg(n, 3) & 4)
        sh4_exception_request(EXC_DMTE0 + n);
}

// Moves up to s->length units between the device's buffer and memory. Returns 0 if the channel is
// not waiting for a device, 1 while units remain, and 2 once the count is used up and completion
// is scheduled. A device may deliver a transfer over several calls, as the latches keep the
// position.
int sh34_base_device::sh4_dma_data(sh4_device_dma *s)
{
    int const n = s->channel & 3;
    if (!m_dma_timer_active[n])
        return 0;
    int const mode = m_dma_mode[n];
    if (mode != 2 && mode != 3)
        return 0;
    address_space &space = *m_access_space;
    int const size = m_dma_wordsize[n];
    u8 *buf = static_cast<u8 *>(s->buffer);
    // Mode 2 reads memory at the source into the buffer, mode 3 writes the buffer to the
    // destination. The reference makes each step update the latch itself.
    u32 &addr = mode == 2 ? m_dma_source[n] : m_dma_destination[n];
    int const inc = mode == 2 ? m_dma_source_increment[n] : m_dma_destination_increment[n];
    u32 const k = std::min(m_dma_count[n], s->length);
    for (u32 i = 0; i < k; ++i)
    {
        if (inc == 2)
            addr -= size;
        // Only the access is aligned; the latched address keeps its low bits.
        u32 const a = (size == 2 || size == 4 || size == 8 || size == 16 || size == 32) ? addr & ~u32(size - 1) : addr;
        switch (size)
        {
        case 1:
            if (mode == 2)
                *buf = space.read_byte(a);
            else
                space.write_byte(a, *buf);
            break;
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            // The buffer holds units in host order, one access (or quadword) after another.
            for (int off = 0; off < size; off += std::min(size, 8))
            {
                u8 *const slot = buf + off;
                if (size == 2)
                {
                    u16 v;
                    if (mode == 2)
                    {
                        v = space.read_word(a);
                        // memcpy, here and below, because the buffer need not be aligned for the
                        // unit's type.
                        std::memcpy(slot, &v, 2);
                    }
                    else
                    {
                        std::memcpy(&v, slot, 2);
                        space.write_word(a, v);
                    }
                }
                else if (size == 4)
                {
                    u32 v;
                    if (mode == 2)
                    {
                        v = space.read_dword(a);
                        std::memcpy(slot, &v, 4);
                    }
                    else
                    {
                        std::memcpy(&v, slot, 4);
                        space.write_dword(a, v);
                    }
                }
                else
                {
                    u64 v;
                    if (mode == 2)
                    {
                        v = space.read_qword(a + off);
                        std::memcpy(slot, &v, 8);
                    }
                    else
                    {
                        std::memcpy(&v, slot, 8);
                        space.write_qword(a + off, v);
                    }
                }
            }
            break;
        default:
            break;
        }
        buf += size;
        if (inc == 1)
            addr += size;
        --m_dma_count[n];
    }
    if (m_dma_count[n])
        return 1;
    // Completion goes through the timer even with no delay, so the flag and interrupt come from
    // sh4_dmac_callback and not from inside the device's call.
    m_dma_timer[n]->adjust(attotime::zero, n);
    return 2;
}

// A transfer driven by the device's own descriptor. A negative mode copies between buffer and
// memory without the channel's registers; otherwise the mode's bits say how descriptor and
// registers combine. A busy channel ignores the request.
void sh34_base_device::sh4_dma_ddt(sh4_ddt_dma *s)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_dma_ddt uses m_m[] with SH3\n");
    int const n = s->channel & 3;
    if (m_dma_timer_active[n])
        return;
    address_space &space = *m_access_space;
    if (s->mode < 0)
    {
        if (s->size == 4)
        {
            u32 *buf = static_cast<u32 *>(s->buffer);
            for (u32 i = 0; i < s->length; ++i)
            {
                if (s->direction == 0)
                {
                    buf[i] = space.read_dword(s->source);
                    s->source += 4;
                }
                else
                {
                    space.write_dword(s->destination, buf[i]);
                    s->destination += 4;
                }
            }
        }
        else if (s->size == 32)
        {
            u64 *buf = static_cast<u64 *>(s->buffer);
            // Each 32-byte unit is four quadwords, so a length of 3 makes 12 accesses.
            u32 const q = s->length * 4;
            for (u32 i = 0; i < q; ++i)
            {
                if (s->direction == 0)
                {
                    buf[i] = space.read_qword(s->source);
                    s->source += 8;
                }
                else
                {
                    space.write_qword(s->destination, buf[i]);
                    s->destination += 8;
                }
            }
        }
        return;
    }
    // Mode bits 0 and 2 load the descriptor's addresses from SAR and DAR; bits 1 and 3 store them
    // there.
    if (s->mode & 1)
        s->source = dma_reg(n, 0);
    if (s->mode & 2)
        dma_reg(n, 0) = s->source;
    if (s->mode & 4)
        s->destination = dma_reg(n, 1);
    if (s->mode & 8)
        dma_reg(n, 1) = s->destination;
    u32 c = dma_reg(n, 3);
    // Mode bits 4 and 5 replace one increment field in a local copy of CHCR: the source's if
    // direction is set, else the destination's. Mode 0x10 gives 0x1000 or 0x4000, an increment
    // either way.
    if (s->direction)
        c = (c & ~0x3000u) | ((u32(s->mode) << 8) & 0x3000);
    else
        c = (c & ~0xc000u) | ((u32(s->mode) << 10) & 0xc000);
    u32 const size = u32(dma_unit_size(c));
    u32 count = dma_reg(n, 2);
    // Both sides must describe the same number of bytes: 16 units of 8 match a descriptor of 4
    // units of 32, both 128. A size of 0 on either side skips the comparison.
    if (size && s->size && size * count != s->size * s->length)
        return;
    // Timer mode 0 sets no end flag and raises no interrupt. The final addresses go back to the
    // descriptor, while DMATCR keeps its value because count is a copy.
    sh4_dma_transfer(n, 0, c, &s->source, &s->destination, &count);
}

// The flags are compared with the old value: writing 7 over 0 leaves 1, while writing 1 over 5
// clears bit 2.
void sh34_base_device::sh4_handle_dmaor_addr_w(u32 data, u32 mem_mask)
{
    u32 const old = m_SH4_DMAOR;
    store(m_SH4_DMAOR, data, mem_mask);
    // The address error and NMI flags can be cleared, never set.
    if ((m_SH4_DMAOR & 4) && !(old & 4))
        m_SH4_DMAOR &= ~4u;
    if ((m_SH4_DMAOR & 2) && !(old & 2))
        m_SH4_DMAOR &= ~2u;
    // Every channel is looked at again, since the shared enable or a cleared flag may start or
    // cancel any of them.
    for (int n = 0; n < 4; ++n)
        sh4_dmac_check(n);
}

// Writes to SAR, DAR and DMATCR only store; the CHCR write alone also runs the check. Software
// must therefore set addresses and count before the CHCR write that enables the channel.
#define ZELK_SH_DMA_CHANNEL(n)                                                                                         \
    void sh34_base_device::sh4_handle_sar##n##_addr_w(u32 data, u32 mem_mask)                                          \
    {                                                                                                                  \
        store(m_SH4_SAR##n, data, mem_mask);                                                                           \
    }                                                                                                                  \
    void sh34_base_device::sh4_handle_dar##n##_addr_w(u32 data, u32 mem_mask)                                          \
    {                                                                                                                  \
        store(m_SH4_DAR##n, data, mem_mask);                                                                           \
    }                                                                                                                  \
    void sh34_base_device::sh4_handle_dmatcr##n##_addr_w(u32 data, u32 mem_mask)                                       \
    {                                                                                                                  \
        store(m_SH4_DMATCR##n, data, mem_mask);                                                                        \
    }                                                                                                                  \
    void sh34_base_device::sh4_handle_chcr##n##_addr_w(u32 data, u32 mem_mask)                                         \
    {                                                                                                                  \
        store(m_SH4_CHCR##n, data, mem_mask);                                                                          \
        sh4_dmac_check(n);                                                                                             \
    }
// The argument must be a literal digit, because ## pastes it into the register and handler names.
ZELK_SH_DMA_CHANNEL(0)
ZELK_SH_DMA_CHANNEL(1)
ZELK_SH_DMA_CHANNEL(2)
ZELK_SH_DMA_CHANNEL(3)
#undef ZELK_SH_DMA_CHANNEL
