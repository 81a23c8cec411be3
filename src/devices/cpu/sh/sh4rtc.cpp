// The SH-4 refresh counter, derived from the time elapsed on one timer, and the BCD real-time
// clock on a 1/128 s tick.
#include "sh4.h"

#include "emu/emucore.h"

namespace
{

constexpr u32 MCR = 0xff800014, RTCSR = 0xff80001c, RTCNT = 0xff800020, RTCOR = 0xff800024, RFCR = 0xff800028;
constexpr u32 R64CNT = 0xffc80000, RSECCNT = 0xffc80004, RMINCNT = 0xffc80008, RHRCNT = 0xffc8000c, RWKCNT = 0xffc80010,
              RDAYCNT = 0xffc80014, RMONCNT = 0xffc80018, RYRCNT = 0xffc8001c, RCR1 = 0xffc80038, RCR2 = 0xffc8003c;

// Selector 0 means the counter is stopped. Its 0 must not be used as a divisor, so callers test
// cks() before they ask for elapsed ticks.
constexpr u32 rtcnt_div[8] = {0, 4, 16, 64, 256, 1024, 2048, 4096};
constexpr int daysmonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// 1/128 s is 7.8125 ms, written here in attoseconds.
constexpr attotime RTC_TICK(0, 7'812'500'000'000'000);

inline u32 cks(u32 rtcsr) noexcept
{
    return (rtcsr >> 3) & 7;
}
// Adding 7 after a 9 skips the codes A to F: 0x29 becomes 0x30, and 0x59 becomes the 0x60 that
// callers test for.
inline u32 bcd_inc(u32 v) noexcept
{
    return (v & 0xf) == 9 ? v + 7 : v + 1;
}
inline int from_bcd(u32 v) noexcept
{
    return int(((v >> 4) & 0xf) * 10 + (v & 0xf));
}

} // namespace

// Counts whole ticks of hertz / divisor since the timer was last adjusted, dropping the fraction,
// and adds base.
u32 sh34_base_device::compute_ticks_refresh_timer(emu_timer *timer, int hertz, int base, int divisor)
{
    attotime const e = timer->elapsed();
    double const seconds = double(e.attoseconds()) * 1e-18 + double(e.seconds());
    return u32(base + s64(seconds * double(hertz) / double(divisor)));
}

attotime sh34_base_device::refresh_ticks(u32 ticks) noexcept
{
    attotime t;
    if (m_bus_clock_hz <= 0)
        return attotime::never;
    // A 1 Hz clock is handled apart because a full second does not fit in the attoseconds part,
    // which must stay below one second.
    t = m_bus_clock_hz == 1 ? attotime::from_seconds(1) : attotime(0, ATTOSECONDS_PER_SECOND / m_bus_clock_hz);
    t *= rtcnt_div[cks(sh4_reg(RTCSR))];
    t *= ticks;
    return t;
}

// Writes the live count into RTCNT so that a restart can go on from it. The divider is a parameter
// because RTCSR may already hold the new selector while the elapsed time was counted at the old
// one.
void sh34_base_device::refresh_freeze(u32 divider_select)
{
    u32 const t = compute_ticks_refresh_timer(m_refresh_timer, m_bus_clock_hz, 0, int(rtcnt_div[divider_select]));
    sh4_reg(RTCNT) = (m_refresh_timer_base + t) & 0xff;
}

void sh34_base_device::sh4_refresh_timer_recompute()
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_refresh_timer_recompute uses m_m[] with SH3\n");
    // The distance to the compare value wraps at 8 bits: from 0xf0 to 0x10 is 0x20 ticks. When
    // both are equal the counter has a full lap of 256 to go, not 0.
    u32 ticks = (sh4_reg(RTCOR) - sh4_reg(RTCNT)) & 0xff;
    if (ticks == 0)
        ticks = 256;
    m_refresh_timer->adjust(refresh_ticks(ticks));
    // The elapsed time starts again from zero with the adjust above, so the base must be the count
    // at that same moment.
    m_refresh_timer_base = sh4_reg(RTCNT);
}

void sh34_base_device::sh4_refresh_timer_callback(s32)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_refresh_timer_callback uses m_m[] with SH3\n");
    // After a compare match the count restarts at 0, so the next match is RTCOR ticks away, or 256
    // when RTCOR is 0.
    sh4_reg(RTCNT) = 0;
    u32 const rtcor = sh4_reg(RTCOR);
    m_refresh_timer->adjust(refresh_ticks(rtcor ? rtcor : 256));
    m_refresh_timer_base = 0;
    u32 &rtcsr = sh4_reg(RTCSR);
    rtcsr |= 0x80;
    if ((sh4_reg(MCR) & 6) == 4)
    {
        u32 &rfcr = sh4_reg(RFCR);
        rfcr = (rfcr + 1) & 0x3ff;
        // RFCR counts compare matches and rolls over at 1024, or already at 512 when bit 0 of
        // RTCSR is set. Either way it returns to 0 and bit 2 is raised beside the compare flag.
        if ((rfcr == 512 && (rtcsr & 1)) || rfcr == 0)
        {
            rfcr = 0;
            rtcsr |= 0x84;
        }
    }
}

void sh34_base_device::sh4_rtc_timer_callback(s32)
{
    if (m_cpu_type != CPU_TYPE_SH4)
    {
        logerror("sh4_rtc_timer_callback uses m_m[] with SH3\n");
        return;
    }
    m_rtc_timer->adjust(RTC_TICK);
    u32 &r64 = sh4_reg(R64CNT);
    // The 7-bit count takes 128 ticks, one second, to go round. The seconds advance when it
    // reaches 64, so they change once per lap, halfway through.
    r64 = (r64 + 1) & 0x7f;
    if (r64 == 64)
    {
        sh4_reg(RCR1) |= 0x80;
        increment_rtc_time(0);
    }
}

// Mode 0 advances the seconds and goes on only when they reach 60. Any other mode starts at the
// minutes, which the rounding in RCR2 uses.
void sh34_base_device::increment_rtc_time(int mode)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("increment_rtc_time uses m_m[] with SH3\n");
    if (mode == 0)
    {
        u32 &sec = sh4_reg(RSECCNT);
        sec = bcd_inc(sec);
        if (sec != 0x60)
            return;
        sec = 0;
    }
    u32 &min = sh4_reg(RMINCNT);
    min = bcd_inc(min);
    u32 carry = 0;
    if (min == 0x60)
    {
        min = 0;
        carry = 1;
    }
    u32 &hour = sh4_reg(RHRCNT);
    // The same decimal fix-up in two steps: 0x19 plus a carry is 0x1a, and adding 6 makes 0x20.
    hour += carry;
    if ((hour & 0xf) == 0xa)
        hour += 6;
    carry = 0;
    if (hour == 0x24)
    {
        hour = 0;
        carry = 1;
    }
    u32 &week = sh4_reg(RWKCNT);
    week += carry;
    if (week == 7)
        week = 0;
    // Month lengths; a month that does not decode to 1-12 has length 0.
    u32 &month = sh4_reg(RMONCNT);
    u32 &year = sh4_reg(RYRCNT);
    int const m = from_bcd(month & 0xff);
    int length = 0;
    if (month <= 0xff && m >= 1 && m <= 12)
    {
        length = daysmonth[m - 1];
        // The year is four BCD digits, so 0x2024 decodes to 24 + 20 * 100 = 2024, a leap year.
        int const y = from_bcd(year & 0xff) + from_bcd((year >> 8) & 0xff) * 100;
        if (m == 2 && ((y % 100 != 0 && y % 4 == 0) || y % 400 == 0))
            ++length;
    }
    u32 &day = sh4_reg(RDAYCNT);
    day += carry;
    if ((day & 0xf) == 0xa)
        day += 6;
    // A month with length 0 makes any non-zero day overflow, so the date moves on to day 1 of the
    // next month.
    if (from_bcd(day & 0xff) + int(day >> 8) * 100 > length)
    {
        day = 1;
        month += 1;
    }
    if ((month & 0xf) == 0xa)
        month += 6;
    if (month == 0x13)
    {
        month = 1;
        year += 1;
    }
    // The digits must be corrected from low to high, as each fix can overflow the next: 0x199a
    // becomes 0x19a0, then 0x1a00, then 0x2000. A carry out of the top digit sets the year to 0.
    if ((year & 0xf) > 9)
        year += 0x6;
    if (((year >> 4) & 0xf) > 9)
        year += 0x60;
    if (((year >> 8) & 0xf) > 9)
        year += 0x600;
    if (((year >> 12) & 0xf) > 9)
        year = 0;
}

// Expects the new value to be in the register already, with the previous one in old. A false
// result leaves the address to the caller.
bool sh34_base_device::sh4_refresh_rtc_w(u32 address, u32 old)
{
    switch (address)
    {
    case RTCSR:
    {
        u32 &rtcsr = sh4_reg(RTCSR);
        rtcsr &= 0xff;
        // The count so far must be saved at the old rate before the timer restarts at the new one.
        // If the counter was stopped, RTCNT is already right.
        if (cks(old))
            refresh_freeze(cks(old));
        if (cks(rtcsr))
            sh4_refresh_timer_recompute();
        else
            m_refresh_timer->adjust(attotime::never);
        return true;
    }
    case RTCNT:
        // No freeze here: it would replace the count just written with the running one.
        sh4_reg(RTCNT) &= 0xff;
        if (cks(sh4_reg(RTCSR)))
            sh4_refresh_timer_recompute();
        return true;
    case RTCOR:
        sh4_reg(RTCOR) &= 0xff;
        if (cks(sh4_reg(RTCSR)))
        {
            // RTCNT is stale while the counter runs, so it is brought up to date before the
            // distance to the new RTCOR is taken.
            refresh_freeze(cks(sh4_reg(RTCSR)));
            sh4_refresh_timer_recompute();
        }
        return true;
    case RFCR:
        sh4_reg(RFCR) &= 0x3ff;
        return true;
    case RCR1:
        if ((sh4_reg(RCR1) & 8) && !(old & 8))
            sh4_reg(RCR1) ^= 1;
        return true;
    case RCR2:
    {
        u32 &v = sh4_reg(RCR2);
        if (v & 2)
        {
            sh4_reg(R64CNT) = 0;
            v &= ~2u;
        }
        if (v & 4)
        {
            sh4_reg(R64CNT) = 0;
            // Rounds to the nearest minute: 0x42 seconds carry into the minutes, 0x29 are just
            // dropped.
            if (sh4_reg(RSECCNT) >= 0x30)
                increment_rtc_time(1);
            sh4_reg(RSECCNT) = 0;
        }
        if (v & 8)
        {
            // Only a change from stopped to running arms the timer, so setting the bit again does
            // not delay a tick already under way.
            if (!(old & 8))
                m_rtc_timer->adjust(RTC_TICK);
        }
        else
            m_rtc_timer->adjust(attotime::never);
        return true;
    }
    default:
        return false;
    }
}

u32 sh34_base_device::sh4_rtcnt_r()
{
    u32 const c = cks(sh4_reg(RTCSR));
    if (!c)
        return sh4_reg(RTCNT);
    // The mask keeps the sum of starting count and elapsed ticks within the 8-bit counter.
    return (m_refresh_timer_base + compute_ticks_refresh_timer(m_refresh_timer, m_bus_clock_hz, 0, int(rtcnt_div[c]))) &
           0xff;
}
