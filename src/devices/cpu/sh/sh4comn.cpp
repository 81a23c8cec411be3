// The interrupt controller and exception entry of the SH-3/SH-4, the register banks and FPU
// layout swaps, the input lines and the clock configuration.
//
// Each source has a priority word (class, order, level, 255 - index, compared signed as a whole)
// and a request flag; m_pending_irq counts the flags and m_test_irq says whether one might be
// taken now. Every change of a request, a priority, SR or BL recomputes m_test_irq.
#include "sh4.h"

#include "emu/machine.h"
#include "emu/schedule.h"

namespace
{

// Each field must fit in eight bits or it spills into its neighbour. The index is stored inverted
// so that, with class, order and level equal, the lower index wins: (2, 11, 0, 9) gives 0x020b00f6
// and (2, 11, 0, 10) gives 0x020b00f5.
constexpr u32 priority_word(u32 cls, u32 order, u32 level, u32 index) noexcept
{
    return (cls << 24) | (order << 16) | (level << 8) | (255 - index);
}

constexpr u32 level_of(u32 word) noexcept
{
    return (word >> 8) & 0xff;
}

// Event registers.
constexpr u32 SH4_INTEVT = 0xff000028;
constexpr u32 SH4_ICR = 0xffd00000;
// A word index into m_sh3internal_upper, not an address: 0xfd8 / 4 = 0x3f6.
constexpr u32 SH3_INTEVT = (0xffffffd8 - 0xffffd000) / 4;
constexpr u32 SH3_INTEVT2 = 0; // 0x04000000 in the low window

constexpr u32 ICR_IRLM = 0x0080; // IRL pins used independently
constexpr u32 ICR_NMIE = 0x0100; // NMI on the rising edge
constexpr u32 ICR_NMIB = 0x0200; // NMI taken while BL is set
constexpr u32 ICR_NMIL = 0x8000; // the NMI input's level

} // anonymous namespace

// Indexed by the EXC_ number, so its order must follow that enumeration. Codes repeat between
// entries, so a code cannot be mapped back to a single source.
u32 const exception_codes[EXC_COUNT] = {
    0x000, 0x020, 0x000, 0x140, 0x140, 0x1e0, 0x0e0, 0x040, 0x0a0, 0x180, 0x1a0, 0x800, 0x820, 0x0e0, 0x100,
    0x040, 0x060, 0x0a0, 0x0c0, 0x120, 0x080, 0x160, 0x1e0, 0x1c0, 0x200, 0x220, 0x240, 0x260, 0x280, 0x2a0,
    0x2c0, 0x2e0, 0x300, 0x320, 0x340, 0x360, 0x380, 0x3a0, 0x3c0, 0x240, 0x2a0, 0x300, 0x360, 0x600, 0x620,
    0x640, 0x660, 0x680, 0x6a0, 0x780, 0x7a0, 0x7c0, 0x7e0, 0x6c0, 0xb00, 0xb80, 0x400, 0x420, 0x440, 0x460,
    0x480, 0x4a0, 0x4c0, 0x4e0, 0x500, 0x520, 0x540, 0x700, 0x720, 0x740, 0x760, 0x560, 0x580, 0x5a0};

// Indexed like exception_codes. An entry of -1 means the source has no INTEVT2 code, and
// sh4_exception throws if such a source is accepted on a CPU other than the SH-4.
s32 const sh3_intevt2_exception_codes[EXC_COUNT] = {
    0x000, 0x020, -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,
    -1,    -1,    -1,    -1,    -1,    -1,    0x160, -1,    0x1c0, 0x200, 0x220, 0x240, 0x260, 0x280, 0x2a0,
    0x2c0, 0x2e0, 0x300, 0x320, 0x340, 0x360, 0x380, 0x3a0, 0x3c0, 0x600, 0x620, 0x640, 0x660, -1,    -1,
    0x800, 0x820, 0x840, 0x860, -1,    -1,    -1,    -1,    -1,    -1,    -1,    0x400, 0x420, 0x440, 0x460,
    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1,    -1};

// Covers indexes 0 to EXC_NMI. The last entry has level 16, one above the highest four-bit
// interrupt mask, so a mask of 15 still lets it through the test in sh4_exception_recompute.
u32 const exception_priority_default[24] = {
    priority_word(3, 14, 0, 0),  priority_word(3, 13, 0, 1),  priority_word(3, 14, 0, 2),
    priority_word(3, 12, 0, 3),  priority_word(3, 11, 0, 4),  priority_word(2, 15, 0, 5),
    priority_word(2, 14, 0, 6),  priority_word(2, 13, 0, 7),  priority_word(2, 12, 0, 8),
    priority_word(2, 11, 0, 9),  priority_word(2, 11, 0, 10), priority_word(2, 11, 0, 11),
    priority_word(2, 11, 0, 12), priority_word(2, 10, 0, 13), priority_word(2, 10, 0, 14),
    priority_word(2, 9, 0, 15),  priority_word(2, 9, 0, 16),  priority_word(2, 8, 0, 17),
    priority_word(2, 8, 0, 18),  priority_word(2, 7, 0, 19),  priority_word(2, 6, 0, 20),
    priority_word(2, 11, 0, 21), priority_word(2, 5, 0, 22),  priority_word(1, 15, 16, 23)};

void sh34_base_device::sh4_default_exception_priorities()
{
    for (int i = 0; i <= EXC_NMI; ++i)
        m_exception_priority[i] = exception_priority_default[i];
    // The encoded levels run downwards: EXC_IRL_LEVEL_0 gets level 15 and EXC_IRL_LEVEL_14 gets
    // level 1.
    for (int i = EXC_IRL_LEVEL_0; i <= EXC_IRL_LEVEL_14; ++i)
        m_exception_priority[i] = priority_word(0, 13, u32(15 - (i - EXC_IRL_LEVEL_0)), u32(i));
    static constexpr u32 pin_levels[4] = {13, 10, 7, 4};
    for (int i = 0; i < 4; ++i)
        m_exception_priority[EXC_IRL_PIN_0 + i] = priority_word(0, 13, pin_levels[i], u32(EXC_IRL_PIN_0 + i));
    // Level 0 is not above even a mask of 0, so these sources stay masked until their level is
    // raised, as sh4_handler_ipra_w does for the timer and RTC sources.
    for (int i = EXC_HUDI; i < EXC_COUNT; ++i)
        m_exception_priority[i] = priority_word(0, 13, 0, u32(i));
}

// Sets only a hint. It does not look at ICR_NMIB, so sh4_exception can still refuse what is
// flagged here. Call it after any change to the values it reads, or a request may be missed or
// tested for needlessly.
void sh34_base_device::sh4_exception_recompute()
{
    sh_state_record &s = *m_sh2_state;
    s.m_test_irq = 0;
    if (!s.m_pending_irq)
        return;
    // BL holds back everything except an NMI, so the scan goes on only if an NMI is requested.
    if ((s.sr & sh_sr::BL) && !m_exception_requesting[EXC_NMI])
        return;
    u32 const imask = (s.sr & sh_sr::IMASK) >> 4;
    for (int i = 0; i < EXC_COUNT; ++i)
    {
        if (m_exception_requesting[i] && level_of(m_exception_priority[i]) > imask)
        {
            s.m_test_irq = 1;
            return;
        }
    }
}

// Repeated requests for one source are dropped, which keeps m_pending_irq equal to the number of
// raised flags. A second count would never be taken back, because the matching unrequest lowers it
// once.
void sh34_base_device::sh4_exception_request(int exception)
{
    if (m_exception_requesting[exception])
        return;
    m_exception_requesting[exception] = 1;
    m_sh2_state->m_pending_irq++;
    sh4_exception_recompute();
}

void sh34_base_device::sh4_exception_unrequest(int exception)
{
    if (!m_exception_requesting[exception])
        return;
    m_exception_requesting[exception] = 0;
    m_sh2_state->m_pending_irq--;
    sh4_exception_recompute();
}

// The NMI and the four DMTE requests end when they are accepted. Other sources keep their flag
// through the entry and have to be withdrawn by a separate unrequest; until then BL and the mask
// hold them off.
void sh34_base_device::sh4_exception_checkunrequest(int exception)
{
    if (exception == EXC_NMI || (exception >= EXC_DMTE0 && exception <= EXC_DMTE3))
        sh4_exception_unrequest(exception);
}

// Picks the highest word among the raised flags without looking at the mask or BL; sh4_exception
// makes that decision for the winner alone. The words set up here contain the index, so two
// sources do not tie.
void sh34_base_device::check_pending_exception(char const *message)
{
    int best = -1;
    s32 best_priority = -1;
    for (int i = 0; i < EXC_COUNT; ++i)
    {
        if (m_exception_requesting[i] && (best < 0 || s32(m_exception_priority[i]) > best_priority))
        {
            best = i;
            best_priority = s32(m_exception_priority[i]);
        }
    }
    if (best >= 0 && best_priority >= 0)
        sh4_exception(message, best);
}

// The last gate before an interrupt is entered. Each early return comes before
// sh4_exception_process, so a refused source keeps its request flag and can be tried again later.
void sh34_base_device::sh4_exception(char const *, int exception)
{
    sh_state_record &s = *m_sh2_state;
    u32 const imask = (s.sr & sh_sr::IMASK) >> 4;
    u32 const level = level_of(m_exception_priority[exception]);
    u32 code = 0;
    if (m_cpu_type == CPU_TYPE_SH4)
    {
        if (exception < EXC_NMI)
            return;
        if (exception == EXC_NMI)
        {
            // An NMI is not compared with the mask. Under BL it is taken only if ICR_NMIB is set.
            if ((s.sr & sh_sr::BL) && !(sh4_reg(SH4_ICR) & ICR_NMIB))
                return;
            sh4_reg(SH4_ICR) &= ~ICR_NMIB;
            sh4_reg(SH4_INTEVT) = code = 0x1c0;
            standard_irq_callback(INPUT_LINE_NMI);
        }
        else
        {
            // The comparison is strict: with a mask of 7, level 7 waits and level 8 is taken.
            if ((s.sr & sh_sr::BL) || level <= imask)
                return;
            sh4_reg(SH4_INTEVT) = code = exception_codes[exception];
            if (exception >= EXC_IRL_PIN_0 && exception <= EXC_IRL_PIN_3)
                standard_irq_callback(exception - EXC_IRL_PIN_0);
            else
                standard_irq_callback(4);
        }
    }
    else
    {
        if (exception <= EXC_NMI)
            return;
        if ((s.sr & sh_sr::BL) || level <= imask)
            return;
        if (exception >= EXC_IRL_PIN_0 && exception <= EXC_IRL_PIN_3)
            standard_irq_callback(exception - EXC_IRL_PIN_0);
        else
            standard_irq_callback(4);
        s32 const intevt2 = sh3_intevt2_exception_codes[exception];
        if (intevt2 == -1)
            throw emu_fatalerror("sh3_intevt2_exception_codes unpopulated for exception %02x\n", exception);
        // INTEVT below repeats this code if it is under 0x600; otherwise it is built from the
        // level. With code 0x600 at level 13 it becomes (31 - 13) * 0x20 = 0x240.
        m_sh3internal_lower[SH3_INTEVT2] = u32(intevt2);
        write_expevt(code = exception_codes[exception]);
        // The current level, which the priority registers may have changed.
        m_sh3internal_upper[SH3_INTEVT] =
            (u32(intevt2) < 0x600) ? u32(intevt2) : (31 - level_of(m_exception_priority[exception])) * 0x20;
    }
    debugger_exception(code);
    sh4_exception_process(exception, 0x600);
}

// What every exception entry does to the state: the return state saved, privileged mode on
// register bank 1, exceptions blocked.
void sh34_base_device::sh4_enter_exception_state()
{
    sh_state_record &s = *m_sh2_state;
    u32 const oldsr = s.sr;
    // The return state must be saved before SR is changed here and before sh4_exception_process
    // overwrites pc.
    s.m_spc = s.pc;
    s.m_ssr = s.sr;
    s.m_sgr = s.r[15];
    s.sr |= sh_sr::MD;
    if (machine().debug_flags & DEBUG_FLAG_ENABLED)
        sh4_syncronize_register_bank((s.sr & sh_sr::RB) >> 29);
    // Swapping while bank 1 is already active would store its registers over bank 0 and load an
    // outdated copy of bank 1.
    if (!(s.sr & sh_sr::RB))
        sh4_change_register_bank(1);
    s.sr |= sh_sr::RB;
    s.sr |= sh_sr::BL;
    // Has to follow the setting of BL, which it reads. From here on only a requested NMI can leave
    // m_test_irq set.
    sh4_exception_recompute();
    debugger_privilege(oldsr);
}

// The vector is an offset from VBR; sh4_exception passes 0x600 for every interrupt. pc is written
// last because sh4_enter_exception_state still needs the old one for m_spc.
void sh34_base_device::sh4_exception_process(int exception, u32 vector)
{
    sh_state_record &s = *m_sh2_state;
    sh4_exception_checkunrequest(exception);
    sh4_enter_exception_state();
    s.pc = s.vbr + vector;
    if (s.sleep_mode == 1)
        s.sleep_mode = 2;
}

void sh34_base_device::execute_set_input(int line, int state)
{
    if (m_cpu_type != CPU_TYPE_SH4)
    {
        if (line == INPUT_LINE_NMI)
            throw emu_fatalerror("SH3 NMI Unimplemented\n");
        if (line < 0 || line > 4)
            return;
        if (m_irq_line_state[line] == state)
            return;
        m_irq_line_state[line] = s8(state);
        if (state)
            sh4_exception_request(EXC_IRL_PIN_0 + line);
        else
            sh4_exception_unrequest(EXC_IRL_PIN_0 + line);
        // Returns before the check at the end, so on these types an input change updates the
        // request and m_test_irq but does not enter the exception from here.
        return;
    }

    sh_state_record &s = *m_sh2_state;
    u32 &icr = sh4_reg(SH4_ICR);
    if (line == INPUT_LINE_NMI)
    {
        if (state == m_nmi_line_state)
            return;
        // The edge is found by comparing with the stored state, so m_nmi_line_state may be updated
        // only after the request has been decided.
        int const old = m_nmi_line_state;
        bool const request =
            ((icr & ICR_NMIE) && old == 1 && state == 0) || (!(icr & ICR_NMIE) && old == 0 && state == 1);
        if (request)
        {
            sh4_exception_request(EXC_NMI);
            sh4_dmac_nmi();
        }
        if (state)
            icr |= ICR_NMIL;
        else
            icr &= ~ICR_NMIL;
        m_nmi_line_state = s8(state);
    }
    else if (icr & ICR_IRLM)
    {
        if (line < 0 || line > 3 || m_irq_line_state[line] == state)
            return;
        m_irq_line_state[line] = s8(state);
        if (state)
            sh4_exception_request(EXC_IRL_PIN_0 + line);
        else
            sh4_exception_unrequest(EXC_IRL_PIN_0 + line);
    }
    else
    {
        if (line != 4 || u32(m_irln) > 15)
            return;
        // Old levels are withdrawn first so that at most one is requested. An m_irln of 0 requests
        // level 15, 5 requests level 10, 14 requests level 1, and 15 requests nothing.
        for (int i = EXC_IRL_LEVEL_0; i <= EXC_IRL_LEVEL_14; ++i)
            sh4_exception_unrequest(i);
        if (m_irln < 15)
            sh4_exception_request(EXC_IRL_LEVEL_0 + m_irln);
    }
    // While m_delay is set nothing is entered here; the flag and m_test_irq remain for a later
    // test.
    if (s.m_test_irq && !s.m_delay)
        check_pending_exception("sh4_set_irq_line");
}

void sh34_base_device::sh4_set_irln_input(int value)
{
    if (m_irln == value)
        return;
    m_irln = value;
    set_input_line_and_vector(4, ASSERT_LINE, STORED_VECTOR_SENTINEL);
    set_input_line_and_vector(4, CLEAR_LINE, STORED_VECTOR_SENTINEL);
}

void sh34_base_device::sh4_dmac_nmi()
{
    m_SH4_DMAOR |= 2; // NMIF
    for (int i = 0; i < 4; ++i)
    {
        if (m_dma_timer_active[i])
        {
            logerror("SH4: DMA %d cancelled due to NMI but all data transferred", i);
            // Moving the timer to never keeps its callback from firing, and clearing the active
            // flag stops a second NMI from cancelling the same channel again.
            m_dma_timer[i]->adjust(attotime::never, i);
            m_dma_timer_active[i] = 0;
        }
    }
}

// Merges the written bits, then spreads four 4-bit levels over seven sources. A register value of
// 0xa741 gives TMU0 level 10, TMU1 7, both TMU2 sources 4 and the three RTC sources 1.
void sh34_base_device::sh4_handler_ipra_w(u32 data, u32 mem_mask)
{
    m_SH4_IPRA = (m_SH4_IPRA & ~mem_mask) | (data & mem_mask);
    // Replaces only the level byte, so class, order and the index tie-break survive.
    auto set_level = [this](int i, u32 level)
    { m_exception_priority[i] = (m_exception_priority[i] & ~0xff00u) | ((level & 0xff) << 8); };
    u32 const tmu0 = (m_SH4_IPRA >> 12) & 15;
    u32 const tmu1 = (m_SH4_IPRA >> 8) & 15;
    u32 const tmu2 = (m_SH4_IPRA >> 4) & 15;
    u32 const rtc = m_SH4_IPRA & 15;
    set_level(EXC_TMU0_UNDERFLOW, tmu0);
    set_level(EXC_TMU1_UNDERFLOW, tmu1);
    set_level(EXC_TMU2_UNDERFLOW, tmu2);
    set_level(EXC_TMU2_INPUT_CAPTURE, tmu2);
    set_level(EXC_RTC_ALARM, rtc);
    set_level(EXC_RTC_PERIODIC, rtc);
    set_level(EXC_RTC_CARRY, rtc);
    logerror("setting priorities TMU0 %01x TMU1 %01x TMU2 %01x RTC %01x\n", tmu0, tmu1, tmu2, rtc);
    // A new level can lift a waiting request above the mask or drop it below, so the hint must be
    // refreshed.
    sh4_exception_recompute();
}

void sh34_base_device::set_frt_input(int state)
{
    if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("sh4_set_frt_input uses m_m[] with SH3\n");
    if (m_sh2_state->m_frt_input != state)
        m_sh2_state->m_frt_input = state;
}

void sh34_base_device::sh4_parse_configuration()
{
    // Without a positive clock setting the mode pins are ignored and fixed rates are used.
    if (m_clock_setting <= 0)
    {
        m_bus_clock_hz = 100'000'000;
        m_peripheral_clock_hz = 50'000'000;
        return;
    }
    // The pins form a binary number with pin 2 highest. At 200 MHz, pins 1, 0, 1 give mode 5: a
    // 100 MHz bus clock and a 50 MHz peripheral clock. Modes 6 and 7 throw.
    int const mode = m_mode_pins[2] * 4 + m_mode_pins[1] * 2 + m_mode_pins[0];
    switch (mode)
    {
    case 0:
        m_bus_clock_hz = m_clock_setting / 4;
        m_peripheral_clock_hz = m_clock_setting / 4;
        break;
    case 1:
        m_bus_clock_hz = m_clock_setting / 6;
        m_peripheral_clock_hz = m_clock_setting / 6;
        break;
    case 2:
    case 3:
        m_bus_clock_hz = m_clock_setting / 3;
        m_peripheral_clock_hz = m_clock_setting / 6;
        break;
    case 4:
    case 5:
        m_bus_clock_hz = m_clock_setting / 2;
        m_peripheral_clock_hz = m_clock_setting / 4;
        break;
    default:
        // The timer unit and the refresh counter would run on clocks nobody set.
        throw emu_fatalerror("sh4_parse_configuration: mode %d has no clock dividers\n", mode);
    }
}

// Here to must be 0 or 1, and the other bank must be the active one. The active bank lives in r[0]
// to r[7], so its m_rbnk copy is out of date until a switch or sh4_syncronize_register_bank writes
// it.
void sh34_base_device::sh4_change_register_bank(int to)
{
    sh_state_record &s = *m_sh2_state;
    int const from = to ^ 1;
    for (int i = 0; i < 8; ++i)
    {
        s.m_rbnk[from][i] = s.r[i];
        s.r[i] = s.m_rbnk[to][i];
    }
}

// Copies the live registers into the bank store without switching, so the store can be read while
// that bank is active.
void sh34_base_device::sh4_syncronize_register_bank(int to)
{
    sh_state_record &s = *m_sh2_state;
    for (int i = 0; i < 8; ++i)
        s.m_rbnk[to & 1][i] = s.r[i];
}

// Exchanges all sixteen registers of both banks. A second call undoes the first, so it must run
// exactly once per bank change.
void sh34_base_device::sh4_swap_fp_registers()
{
    sh_state_record &s = *m_sh2_state;
    for (int i = 0; i < 16; ++i)
        std::swap(s.m_fr[i], s.m_xf[i]);
}

// Swaps the two words of each even and odd pair, fr0 with fr1 up to fr14 with fr15. Both banks are
// converted together, so they share one layout and sh4_swap_fp_registers works in either. It is
// its own inverse, so an extra call would restore the previous order.
void sh34_base_device::sh4_swap_fp_couples()
{
    sh_state_record &s = *m_sh2_state;
    for (int k = 0; k < 16; k += 2)
    {
        std::swap(s.m_fr[k], s.m_fr[k + 1]);
        std::swap(s.m_xf[k], s.m_xf[k + 1]);
    }
}
