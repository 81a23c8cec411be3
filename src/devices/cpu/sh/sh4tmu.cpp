// The timer unit: three down-counters, each one emu_timer armed for its next underflow. The count
// of a running channel is worked out from the time left on its timer, never stepped per tick.
#include "sh4.h"

namespace
{

// Selectors 5 to 7 count undivided.
constexpr u32 tcnt_div[8] = {4, 16, 64, 256, 1024, 1, 1, 1};
// The dividers are powers of two, so multiplying by these equals dividing, bit for bit.
constexpr double tcnt_inverse[8] = {1.0 / 4, 1.0 / 16, 1.0 / 64, 1.0 / 256, 1.0 / 1024, 1.0, 1.0, 1.0};

inline void store(u32 &reg, u32 data, u32 mem_mask) noexcept
{
    reg = (reg & ~mem_mask) | (data & mem_mask);
}

} // namespace

// (count + 1) prescaled ticks of the peripheral clock, saturating to never.
attotime sh34_base_device::tmu_time_to_underflow(u32 count, u32 tcr) const noexcept
{
    attotime period;
    if (m_peripheral_clock_hz <= 0)
        period = attotime::never;
    else if (m_peripheral_clock_hz == 1)
        period = attotime::from_seconds(1);
    else
        period = attotime(0, ATTOSECONDS_PER_SECOND / m_peripheral_clock_hz);
    period *= tcnt_div[tcr & 7];
    attotime scaled = period;
    // The period is added separately because count + 1 would wrap to 0 for 0xffffffff. At 50 MHz
    // with divider 4 a tick is 80 ns, so a count of 99 underflows after 100 ticks, or 8 us.
    scaled *= count;
    attotime total = period;
    total += scaled;
    return total;
}

u32 sh34_base_device::tmu_counter_from_timer(int n, u32 tcr) const
{
    attotime const left = m_tmu_timer[n]->remaining();
    double const seconds = double(left.seconds()) + double(left.attoseconds()) * 1e-18;
    // The inverse of tmu_time_to_underflow: 8 us left at 50 MHz with divider 4 is 100 ticks, less
    // 1 makes a count of 99.
    double const ticks = seconds * double(m_peripheral_clock_hz) * tcnt_inverse[tcr & 7] - 1.0;
    // With no time left the value is -1. Going through a signed type first keeps that conversion
    // defined and yields 0xffffffff, the count just after an underflow.
    return u32(u64(s64(ticks)));
}

// Starts from the stored TCNT, which must be current when this is called. The channel number
// travels with the timer so that the callback knows which one expired.
void sh34_base_device::sh4_timer_recompute(s32 which)
{
    m_tmu_timer[which]->adjust(tmu_time_to_underflow(tmu_tcnt(which), tmu_tcr(which)), which);
}

void sh34_base_device::sh4_timer_callback(s32 param)
{
    int const n = param;
    // On underflow the count reloads from TCOR and the timer is armed for the next period straight
    // away. Bit 8 of TCR records the underflow whether or not bit 5 enables the interrupt.
    tmu_tcnt(n) = tmu_tcor(n);
    m_tmu_timer[n]->adjust(tmu_time_to_underflow(tmu_tcor(n), tmu_tcr(n)), n);
    tmu_tcr(n) |= 0x100;
    if (tmu_tcr(n) & 0x20)
        sh4_exception_request(EXC_TMU0_UNDERFLOW + n);
}

void sh34_base_device::sh4_handle_tstr_addr_w(u32 data, u32 mem_mask)
{
    // Only bits that are both written and different count as changed. Setting the start bit of a
    // running channel again must not rearm it, as its stored TCNT is stale.
    u32 const changed = mem_mask & (data ^ m_SH4_TSTR);
    m_SH4_TSTR ^= changed;
    for (int n = 0; n < 3; ++n)
    {
        if (!(changed & (1u << n)))
            continue;
        if (m_SH4_TSTR & (1u << n))
            sh4_timer_recompute(n);
        else
        {
            // The count is read from the time remaining, so it has to be saved before the timer is
            // switched off.
            tmu_tcnt(n) = tmu_counter_from_timer(n, tmu_tcr(n));
            m_tmu_timer[n]->adjust(attotime::never, n);
        }
    }
}

void sh34_base_device::tmu_tcr_w(int n, u32 data, u32 mem_mask)
{
    // The old divider is needed below to turn the remaining time into a count.
    u32 const old = tmu_tcr(n);
    store(tmu_tcr(n), data, mem_mask);
    if (m_SH4_TSTR & (1u << n))
    {
        // The count reached so far is at the old rate; it counts on at the new one.
        tmu_tcnt(n) = tmu_counter_from_timer(n, old);
        sh4_timer_recompute(n);
    }
    // The interrupt request stands only while both the underflow flag (0x100) and its enable
    // (0x20) are set. Clearing either one withdraws it.
    if ((tmu_tcr(n) & 0x120) != 0x120)
        sh4_exception_unrequest(EXC_TMU0_UNDERFLOW + n);
}

void sh34_base_device::tmu_tcnt_w(int n, u32 data, u32 mem_mask)
{
    store(tmu_tcnt(n), data, mem_mask);
    // A running channel is rearmed from the new count at once; the count it had reached is simply
    // replaced.
    if (m_SH4_TSTR & (1u << n))
        m_tmu_timer[n]->adjust(tmu_time_to_underflow(tmu_tcnt(n), tmu_tcr(n)), n);
}

// The stored count is current only while the channel is stopped. For a running one it dates from
// the last start, reload or write, so the timer is asked instead.
u32 sh34_base_device::tmu_tcnt_r(int n) const
{
    if (!(m_SH4_TSTR & (1u << n)))
        return n == 0 ? m_SH4_TCNT0 : n == 1 ? m_SH4_TCNT1 : m_SH4_TCNT2;
    u32 const tcr = n == 0 ? m_SH4_TCR0 : n == 1 ? m_SH4_TCR1 : m_SH4_TCR2;
    return tmu_counter_from_timer(n, tcr);
}

void sh34_base_device::sh4_handle_tcr0_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcr_w(0, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcr1_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcr_w(1, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcr2_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcr_w(2, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcnt0_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcnt_w(0, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcnt1_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcnt_w(1, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcnt2_addr_w(u32 data, u32 mem_mask)
{
    tmu_tcnt_w(2, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcor0_addr_w(u32 data, u32 mem_mask)
{
    // Only stored: a countdown in progress keeps its length, and the new value takes effect when
    // sh4_timer_callback next reloads.
    store(m_SH4_TCOR0, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcor1_addr_w(u32 data, u32 mem_mask)
{
    store(m_SH4_TCOR1, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcor2_addr_w(u32 data, u32 mem_mask)
{
    store(m_SH4_TCOR2, data, mem_mask);
}
void sh34_base_device::sh4_handle_tocr_addr_w(u32 data, u32 mem_mask)
{
    store(m_SH4_TOCR, data, mem_mask);
}
void sh34_base_device::sh4_handle_tcpr2_addr_w(u32 data, u32 mem_mask)
{
    store(m_SH4_TCPR2, data, mem_mask);
}

// The mask argument is ignored by these readers, and the full 32-bit value is returned.
u32 sh34_base_device::sh4_handle_tcnt0_addr_r(u32)
{
    return tmu_tcnt_r(0);
}
u32 sh34_base_device::sh4_handle_tcnt1_addr_r(u32)
{
    return tmu_tcnt_r(1);
}
u32 sh34_base_device::sh4_handle_tcnt2_addr_r(u32)
{
    return tmu_tcnt_r(2);
}
u32 sh34_base_device::sh4_handle_tcor0_addr_r(u32)
{
    return m_SH4_TCOR0;
}
u32 sh34_base_device::sh4_handle_tcor1_addr_r(u32)
{
    return m_SH4_TCOR1;
}
u32 sh34_base_device::sh4_handle_tcor2_addr_r(u32)
{
    return m_SH4_TCOR2;
}
u32 sh34_base_device::sh4_handle_tcr0_addr_r(u32)
{
    // Needs no calculation, because the callback sets the underflow flag in the register itself.
    // Only the counts are derived from time.
    return m_SH4_TCR0;
}
u32 sh34_base_device::sh4_handle_tcr1_addr_r(u32)
{
    return m_SH4_TCR1;
}
u32 sh34_base_device::sh4_handle_tcr2_addr_r(u32)
{
    return m_SH4_TCR2;
}
u32 sh34_base_device::sh4_handle_tocr_addr_r(u32)
{
    return m_SH4_TOCR;
}
u32 sh34_base_device::sh4_handle_tcpr2_addr_r(u32)
{
    return m_SH4_TCPR2;
}
// Bits 0 to 2 show which channels are running; an underflow does not clear them, since the channel
// reloads and goes on.
u32 sh34_base_device::sh4_handle_tstr_addr_r(u32)
{
    return m_SH4_TSTR;
}
