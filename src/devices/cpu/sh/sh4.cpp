// The SH-3/SH-4 device layer: construction, maps, start, reset, state, the run loop, LDTLB and the
// four device types.
#include "sh4.h"

#include "sh_dasm.h"

#include "emu/memory/addrmap.h"

#include "emu/debug/debugcpu.h"
#include "emu/machine.h"
#include "emu/schedule.h"
#include "lib/util/strformat.h"

// The four types share the SH-4 core's source text, whatever the build's paths are.
emu::detail::device_type_impl<sh3_device> const SH3LE_device_type_record("sh3le", "Hitachi SH-3 (little)",
                                                                         "src/devices/cpu/sh/sh4");
// The leaf constructors at the end pass these references as their type, so each record belongs to
// exactly one leaf class.
emu::detail::device_type_impl_base const &SH3LE = SH3LE_device_type_record;
emu::detail::device_type_impl<sh3be_device> const SH3BE_device_type_record("sh3be", "Hitachi SH-3 (big)",
                                                                           "src/devices/cpu/sh/sh4");
emu::detail::device_type_impl_base const &SH3BE = SH3BE_device_type_record;
emu::detail::device_type_impl<sh4_device> const SH4LE_device_type_record("sh4le", "Hitachi SH-4 (little)",
                                                                         "src/devices/cpu/sh/sh4");
emu::detail::device_type_impl_base const &SH4LE = SH4LE_device_type_record;
emu::detail::device_type_impl<sh4be_device> const SH4BE_device_type_record("sh4be", "Hitachi SH-4 (big)",
                                                                           "src/devices/cpu/sh/sh4");
emu::detail::device_type_impl_base const &SH4BE = SH4BE_device_type_record;

// Both spaces are 64 bits wide, the program space with 32 address bits and the io space with 8.
// The internal map comes from the SH-3 or SH-4 layer and joins the program space. The endianness
// is kept as a flag too, because it selects the access caches and the interpreter variant at run
// time.
sh34_base_device::sh34_base_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                                   u32 clock, endianness_t endianness, address_map_constructor internal)
    : sh_common_execution(mconfig, type, tag, owner, clock),
      m_program_config("program", endianness, 64, 32, 0, std::move(internal)), m_io_config("io", endianness, 64, 8, 0),
      m_big_endian(endianness == endianness_t::big)
{
}

device_memory_interface::space_config_vector sh34_base_device::memory_space_config() const
{
    // The indexes 0 and 2 are the ones that device_start passes to space_ptr.
    return {{0, &m_program_config}, {2, &m_io_config}};
}

std::unique_ptr<util::disasm_interface> sh34_base_device::create_disassembler()
{
    return std::make_unique<sh_disassembler>(true);
}

// Parks every timer without freeing it. Both start and reset use it, so the timers must be
// allocated first. The index goes along as the parameter because the three TMU timers share one
// callback and the four DMA timers another.
void sh34_base_device::arm_timers_never()
{
    for (int i = 0; i < 3; ++i)
        m_tmu_timer[i]->adjust(attotime::never, i);
    for (int i = 0; i < 4; ++i)
        m_dma_timer[i]->adjust(attotime::never, i);
    m_refresh_timer->adjust(attotime::never);
    m_rtc_timer->adjust(attotime::never);
}

void sh34_base_device::device_start()
{
    // This has to come first: it creates the state record that the timers, save items and debugger
    // entries below refer to.
    common_start();
    // the recompiled code's fault flag and fast-path limit, near the record like it
    m_drc_faulted = static_cast<u32 *>(m_cache.alloc_near((2 + 3 * MAX_DRC_FAST_RANGES) * sizeof(u32)));
    if (!m_drc_faulted)
        throw emu_fatalerror("drc_cache: Error allocating virtual memory");
    *m_drc_faulted = 0;
    // One allocation holds everything: word 0 is the fault flag, word 1 the limit, and from word 2
    // on there are three words for each fast range.
    m_drc_fast_limit = m_drc_faulted + 1;
    m_drc_fast_extents = m_drc_faulted + 2;
    drc_fast_ranges_stale();

    device_scheduler &scheduler = machine().scheduler();
    for (int i = 0; i < 3; ++i)
        m_tmu_timer[i] =
            scheduler.timer_alloc(timer_expired_delegate(FUNC(sh34_base_device::sh4_timer_callback), this));
    for (int i = 0; i < 4; ++i)
        m_dma_timer[i] = scheduler.timer_alloc(timer_expired_delegate(FUNC(sh34_base_device::sh4_dmac_callback), this));
    m_refresh_timer =
        scheduler.timer_alloc(timer_expired_delegate(FUNC(sh34_base_device::sh4_refresh_timer_callback), this));
    m_rtc_timer = scheduler.timer_alloc(timer_expired_delegate(FUNC(sh34_base_device::sh4_rtc_timer_callback), this));
    arm_timers_never();

    // All timers exist and are parked before the configuration is worked out.
    sh4_parse_configuration();

    // The caches and the change notifier below hang on this space, so it is looked up before them.
    m_access_space = space_ptr(0);
    m_io = space_ptr(2);

    // The fetch's cache, and the data accesses' own, so that code and data keep their ranges.
    if (m_big_endian)
    {
        m_cache_be = std::make_unique<emu::detail::memory_access_cache<3, 0, endianness_t::big>>();
        m_access_space->cache(*m_cache_be);
        m_data_cache_be = std::make_unique<emu::detail::memory_access_cache<3, 0, endianness_t::big>>();
        m_access_space->cache(*m_data_cache_be);
        m_fetch16 = [this](u32 a) -> u16
        {
            // Picks one opcode out of an aligned 64-bit word whose lowest address is in the top
            // bits. For an address ending in 2 the shift is 48 - 16 = 32, so bits 32-47 are read.
            // The mask keeps the other three halfwords out of the access.
            u32 const shift = 48 - (a & 6) * 8;
            return u16(m_cache_be->read_native(a & ~7u, u64(0xffff) << shift) >> shift);
        };
        m_fetch_ptr = [this](u32 a) -> void const *
        {
            u8 const *const p = static_cast<u8 const *>(m_cache_be->read_ptr(a & ~7u));
            // The 64-bit words lie in host order, so on a little-endian host the halfword at
            // offset 0 is found at byte 6 and the one at offset 2 at byte 4; the exclusive or does
            // this swap. A null pointer is passed on, as the area then has no direct memory.
            return p ? p + ((a & 6) ^ 6) : nullptr;
        };
    }
    else
    {
        m_cache_le = std::make_unique<emu::detail::memory_access_cache<3, 0, endianness_t::little>>();
        m_access_space->cache(*m_cache_le);
        m_data_cache_le = std::make_unique<emu::detail::memory_access_cache<3, 0, endianness_t::little>>();
        m_access_space->cache(*m_data_cache_le);
        m_fetch16 = [this](u32 a) -> u16
        {
            // Here the lowest address is in the lowest bits, so an address ending in 2 reads bits
            // 16-31, and the direct pointer needs no swap.
            u32 const shift = (a & 6) * 8;
            return u16(m_cache_le->read_native(a & ~7u, u64(0xffff) << shift) >> shift);
        };
        m_fetch_ptr = [this](u32 a) -> void const *
        {
            u8 const *const p = static_cast<u8 const *>(m_cache_le->read_ptr(a & ~7u));
            return p ? p + (a & 6) : nullptr;
        };
    }

    // Any change of the program space's handlers may have replaced translated code, and moves
    // the ranges the accesses and the fetch remember.
    m_space_change = m_access_space->add_change_notifier(
        [this](read_or_write)
        {
            m_drc_cache_dirty = true;
            drc_fast_ranges_stale();
            ram_views_forget();
        });

    sh4_default_exception_priorities();
    m_irln = 15;
    m_sh2_state->m_test_irq = 0;

    sh_state_record &s = *m_sh2_state;
    save_item(s.m_spc, "m_sh2_state->m_spc");
    save_item(s.m_ssr, "m_sh2_state->m_ssr");
    save_item(s.m_sgr, "m_sh2_state->m_sgr");
    save_item(s.m_fpscr, "m_sh2_state->m_fpscr");
    save_item(s.m_rbnk, "m_sh2_state->m_rbnk");
    save_item(s.m_fr, "m_sh2_state->m_fr");
    save_item(s.m_xf, "m_sh2_state->m_xf");
    save_item(s.m_cpu_off, "m_sh2_state->m_cpu_off");
    save_item(s.m_pending_irq, "m_sh2_state->m_pending_irq");
    save_item(s.m_test_irq, "m_sh2_state->m_test_irq");
    save_item(s.m_fpul, "m_sh2_state->m_fpul");
    save_item(s.m_dbr, "m_sh2_state->m_dbr");
    // The arrays are saved with explicit element counts, which have to follow any change to the
    // size of the arrays.
    save_pointer(m_exception_priority.data(), "m_exception_priority", 128);
    save_pointer(m_exception_requesting.data(), "m_exception_requesting", 128);
    save_pointer(m_irq_line_state.data(), "m_irq_line_state", 17);
    save_pointer(m_m.data(), "m_m", 0x4000);
    save_item(m_SH4_TSTR, "m_SH4_TSTR");
    save_item(m_SH4_TCNT0, "m_SH4_TCNT0");
    save_item(m_SH4_TCNT1, "m_SH4_TCNT1");
    save_item(m_SH4_TCNT2, "m_SH4_TCNT2");
    save_item(m_SH4_TCR0, "m_SH4_TCR0");
    save_item(m_SH4_TCR1, "m_SH4_TCR1");
    save_item(m_SH4_TCR2, "m_SH4_TCR2");
    save_item(m_SH4_TCOR0, "m_SH4_TCOR0");
    save_item(m_SH4_TCOR1, "m_SH4_TCOR1");
    save_item(m_SH4_TCOR2, "m_SH4_TCOR2");
    save_item(m_SH4_TOCR, "m_SH4_TOCR");
    save_item(m_SH4_TCPR2, "m_SH4_TCPR2");
    save_item(m_SH4_IPRA, "m_SH4_IPRA");
    save_item(m_SH4_IPRC, "m_SH4_IPRC");
    save_item(m_SH4_SAR0, "m_SH4_SAR0");
    save_item(m_SH4_SAR1, "m_SH4_SAR1");
    save_item(m_SH4_SAR2, "m_SH4_SAR2");
    save_item(m_SH4_SAR3, "m_SH4_SAR3");
    save_item(m_SH4_DAR0, "m_SH4_DAR0");
    save_item(m_SH4_DAR1, "m_SH4_DAR1");
    save_item(m_SH4_DAR2, "m_SH4_DAR2");
    save_item(m_SH4_DAR3, "m_SH4_DAR3");
    save_item(m_SH4_CHCR0, "m_SH4_CHCR0");
    save_item(m_SH4_CHCR1, "m_SH4_CHCR1");
    save_item(m_SH4_CHCR2, "m_SH4_CHCR2");
    save_item(m_SH4_CHCR3, "m_SH4_CHCR3");
    save_item(m_SH4_DMATCR0, "m_SH4_DMATCR0");
    save_item(m_SH4_DMATCR1, "m_SH4_DMATCR1");
    save_item(m_SH4_DMATCR2, "m_SH4_DMATCR2");
    save_item(m_SH4_DMATCR3, "m_SH4_DMATCR3");
    save_item(m_SH4_DMAOR, "m_SH4_DMAOR");
    save_item(m_nmi_line_state, "m_nmi_line_state");
    save_item(s.m_frt_input, "m_sh2_state->m_frt_input");
    save_item(m_irln, "m_irln");
    save_item(m_internal_irq_level, "m_internal_irq_level");
    save_item(m_internal_irq_vector, "m_internal_irq_vector");
    save_item(m_refresh_timer_base, "m_refresh_timer_base");
    save_pointer(m_dma_timer_active.data(), "m_dma_timer_active", 4);
    save_pointer(m_dma_source.data(), "m_dma_source", 4);
    save_pointer(m_dma_destination.data(), "m_dma_destination", 4);
    save_pointer(m_dma_count.data(), "m_dma_count", 4);
    save_pointer(m_dma_wordsize.data(), "m_dma_wordsize", 4);
    save_pointer(m_dma_source_increment.data(), "m_dma_source_increment", 4);
    save_pointer(m_dma_destination_increment.data(), "m_dma_destination_increment", 4);
    save_pointer(m_dma_mode.data(), "m_dma_mode", 4);
    save_item(s.m_fpu_sz, "m_sh2_state->m_fpu_sz");
    save_item(s.m_fpu_pr, "m_sh2_state->m_fpu_pr");
    save_item(m_ioport16_pullup, "m_ioport16_pullup");
    save_item(m_ioport16_direction, "m_ioport16_direction");
    save_item(m_ioport4_pullup, "m_ioport4_pullup");
    save_item(m_ioport4_direction, "m_ioport4_direction");
    save_item(m_sh4_mmu_enabled, "m_sh4_mmu_enabled");
    // 3072 words cover 0xffffd000 to 0xffffffff, and 4096 words cover the first 16 KiB of the
    // lower window.
    save_pointer(m_sh3internal_upper.data(), "m_sh3internal_upper", 3072);
    save_pointer(m_sh3internal_lower.data(), "m_sh3internal_lower", 4096);

    // The two FPU copies index 16-word arrays: a state whose copies disagree with FPSCR is refused.
    machine().save().register_load_check(
        save_manager::load_check_delegate(FUNC(sh34_base_device::check_fpu_copies), this));
    drc_start();

    // Index 6 is the gap that common_start leaves between VBR and MACH.
    state_add(6, "DBR", s.m_dbr).formatstr("%08X");
    static char const *const bank0[8] = {"R0 BK 0", "R1 BK 0", "R2 BK 0", "R3 BK 0",
                                         "R4 BK 0", "R5 BK 0", "R6 BK 0", "R7 BK 0"};
    static char const *const bank1[8] = {"R0 BK 1", "R1 BK 1", "R2 BK 1", "R3 BK 1",
                                         "R4 BK 1", "R5 BK 1", "R6 BK 1", "R7 BK 1"};
    // The two banks take indexes 26-33 and 34-41, straight after EA at 25.
    for (int i = 0; i < 8; ++i)
        state_add(26 + i, bank0[i], s.m_rbnk[0][i]).formatstr("%08X");
    for (int i = 0; i < 8; ++i)
        state_add(34 + i, bank1[i], s.m_rbnk[1][i]).formatstr("%08X");
    state_add(42, "SPC", s.m_spc).formatstr("%08X");
    state_add(43, "SSR", s.m_ssr).formatstr("%08X");
    state_add(44, "SGR", s.m_sgr).formatstr("%08X");
    state_add(45, "FPSCR", s.m_fpscr).formatstr("%08X");
    state_add(46, "FPUL", s.m_fpul).formatstr("%08X");
    static char const *const frs[16] = {"FR0", "FR1", "FR2",  "FR3",  "FR4",  "FR5",  "FR6",  "FR7",
                                        "FR8", "FR9", "FR10", "FR11", "FR12", "FR13", "FR14", "FR15"};
    static char const *const xfs[16] = {"XF0", "XF1", "XF2",  "XF3",  "XF4",  "XF5",  "XF6",  "XF7",
                                        "XF8", "XF9", "XF10", "XF11", "XF12", "XF13", "XF14", "XF15"};
    // The FR and XF entries all share m_debugger_temp, as the real word depends on the precision
    // bit. state_import moves a typed value from there to the record, and state_string_export
    // makes the text from the record itself. Both test for the index ranges 47-62 and 63-78, so
    // these numbers must change together.
    for (int i = 0; i < 16; ++i)
        state_add(47 + i, frs[i], m_debugger_temp).callimport().formatstr("%25s");
    for (int i = 0; i < 16; ++i)
        state_add(63 + i, xfs[i], m_debugger_temp).callimport().formatstr("%25s");
    state_add(STATE_GENPC, "GENPC", m_debugger_temp).callimport().callexport().noshow();
    // The instruction hook's form of the PC.
    state_add(STATE_GENPCBASE, "CURPC", m_debugger_temp).callimport().callexport().formatstr("%08X").noshow();
}

// Looks at the incoming values before they replace the current ones. An empty string accepts the
// state; any other text refuses it.
std::string sh34_base_device::check_fpu_copies(save_manager::incoming_state const &incoming)
{
    sh_state_record const &s = *m_sh2_state;
    void const *const fpscr = incoming.incoming(&s.m_fpscr);
    void const *const sz = incoming.incoming(&s.m_fpu_sz);
    void const *const pr = incoming.incoming(&s.m_fpu_pr);
    // If one of the three items is not in the incoming state there is nothing to compare, and this
    // check raises no objection.
    if (!fpscr || !sz || !pr)
        return std::string();
    u32 f;
    s32 z, p;
    // Copying the bytes avoids relying on the alignment of the incoming data.
    std::memcpy(&f, fpscr, sizeof(f));
    std::memcpy(&z, sz, sizeof(z));
    std::memcpy(&p, pr, sizeof(p));
    // Each copy must be exactly 0 or 1 and equal to its FPSCR bit, 20 for size and 19 for
    // precision. FPSCR 0x00080000 is accepted only with size 0 and precision 1.
    if ((z != 0 && z != 1) || (p != 0 && p != 1) || u32(z) != ((f >> 20) & 1) || u32(p) != ((f >> 19) & 1))
        return util::string_format("%s: FPU size and precision copies disagree with FPSCR", tag());
    return std::string();
}

// Clears the registers and tables first and then sets the values that are not zero, so a step
// moved up among the clears would lose its effect. The SH-3 and SH-4 layers call this before they
// apply their own values.
void sh34_base_device::device_reset()
{
    sh_state_record &s = *m_sh2_state;
    s.pr = s.m_spc = s.m_ssr = s.gbr = s.vbr = s.mach = s.macl = 0;
    for (u32 &r : s.r)
        r = 0;
    for (auto &bank : s.m_rbnk)
        for (u32 &r : bank)
            r = 0;
    s.m_sgr = 0;
    for (u32 &f : s.m_fr)
        f = 0;
    for (u32 &f : s.m_xf)
        f = 0;
    s.ea = s.m_delay = s.m_cpu_off = s.m_pending_irq = s.m_test_irq = 0;
    s.m_frt_input = 0;

    m_exception_priority.fill(0);
    m_exception_requesting.fill(0);
    m_m.fill(0);
    m_sh3internal_upper.fill(0);
    m_sh3internal_lower.fill(0);
    m_irq_line_state.fill(0);

    m_SH4_TSTR = m_SH4_TCNT0 = m_SH4_TCNT1 = m_SH4_TCNT2 = 0;
    m_SH4_TCR0 = m_SH4_TCR1 = m_SH4_TCR2 = 0;
    m_SH4_TCOR0 = m_SH4_TCOR1 = m_SH4_TCOR2 = 0;
    m_SH4_TOCR = m_SH4_TCPR2 = 0;
    m_SH4_IPRA = m_SH4_IPRC = 0;
    m_SH4_SAR0 = m_SH4_SAR1 = m_SH4_SAR2 = m_SH4_SAR3 = 0;
    m_SH4_DAR0 = m_SH4_DAR1 = m_SH4_DAR2 = m_SH4_DAR3 = 0;
    m_SH4_CHCR0 = m_SH4_CHCR1 = m_SH4_CHCR2 = m_SH4_CHCR3 = 0;
    m_SH4_DMATCR0 = m_SH4_DMATCR1 = m_SH4_DMATCR2 = m_SH4_DMATCR3 = 0;
    m_SH4_DMAOR = 0;
    m_nmi_line_state = 0;
    m_internal_irq_vector = 0;
    m_refresh_timer_base = 0;
    m_dma_timer_active.fill(0);
    m_dma_source.fill(0);
    m_dma_destination.fill(0);
    m_dma_count.fill(0);
    m_dma_wordsize.fill(0);
    m_dma_source_increment.fill(0);
    m_dma_destination_increment.fill(0);
    m_dma_mode.fill(0);
    m_ioport16_pullup = m_ioport16_direction = m_ioport4_pullup = m_ioport4_direction = 0;

    arm_timers_never();
    // The priorities were filled with zeros above, so the defaults are put in after that.
    sh4_default_exception_priorities();
    // Must follow arm_timers_never, which parks this timer as well. The first expiry comes after
    // 1/128 of a second.
    m_rtc_timer->adjust(attotime::from_hz(128));

    s.pc = 0xa0000000;
    // The instruction address is kept without its top three bits, so 0xa0000000 becomes 0.
    s.m_insn_pc = s.pc & 0x1fffffff;
    // The stack pointer starts with the longword read from address 4.
    s.r[15] = RL(4);
    // Sets MD, RB and BL and an interrupt mask of 15: 0x40000000 + 0x20000000 + 0x10000000 + 0xf0.
    s.sr = 0x700000f0;
    s.m_fpscr = 0x00040001;
    // Both copies are derived from FPSCR, here 0 and 0 because bits 20 and 19 of 0x00040001 are
    // clear. check_fpu_copies requires this agreement of a loaded state.
    s.m_fpu_sz = (s.m_fpscr >> 20) & 1;
    s.m_fpu_pr = (s.m_fpscr >> 19) & 1;
    s.m_fpul = s.m_dbr = 0;
    m_irln = 15;
    m_internal_irq_level = -1;
    s.sleep_mode = 0;
    m_sh4_mmu_enabled = 0;
    // Raises the same flag as the change notifier, so code translated before the reset is not
    // taken for current.
    m_drc_cache_dirty = true;
}

// 0 to 2 select the counters and 3 to 5 the constants, so 4 is TCOR1. The index is not checked; a
// caller must stay within 0 to 5.
u32 sh34_base_device::timer_register(int which) const noexcept
{
    u32 const values[6] = {m_SH4_TCNT0, m_SH4_TCNT1, m_SH4_TCNT2, m_SH4_TCOR0, m_SH4_TCOR1, m_SH4_TCOR2};
    return values[which];
}

void sh34_base_device::execute_run()
{
    if (m_sh2_state->m_cpu_off)
    {
        // A halted processor uses up its whole slice without executing anything, so that time
        // still moves on for the rest of the machine.
        m_sh2_state->icount = 0;
        return;
    }
    if (m_use_drc)
        execute_run_drc();
    else
        run_interpreter_slice();
}

// Byte order and address translation are template arguments, so the interpreter loop need not test
// them for every opcode. The variant is chosen once per call.
void sh34_base_device::run_interpreter_slice()
{
    // The big-endian devices fetch through the cache whatever the MMU bit says.
    if (m_big_endian)
        run_interpreter<endianness_t::big, false>();
    else if (m_sh4_mmu_enabled)
        run_interpreter<endianness_t::little, true>();
    else
        run_interpreter<endianness_t::little, false>();
}

// Runs after the debugger has written an entry. For PC, SR and the banked registers the value is
// already in the record, while entries that use m_debugger_temp still have to be moved there.
void sh34_base_device::state_import(device_state_entry const &entry)
{
    sh_state_record &s = *m_sh2_state;
    int const index = entry.index();
    if (index == 2)
    {
        // A changed SR can unmask a waiting interrupt, so the pending request is worked out again
        // and then checked.
        sh4_exception_recompute();
        check_pending_exception("sh4_set_info");
    }
    else if (index == 1)
    {
        // With a delayed branch still pending, the next step would continue at the old target and
        // not after the address just typed in.
        s.m_delay = 0;
        s.m_insn_pc = s.pc & 0x1fffffff;
    }
    else if (index == STATE_GENPC || index == STATE_GENPCBASE)
    {
        s.pc = u32(m_debugger_temp);
        s.m_delay = 0;
        s.m_insn_pc = s.pc & 0x1fffffff;
    }
    else if (index >= 47 && index < 63)
        s.m_fr[u32(index - 47) ^ u32(s.m_fpu_pr & 1)] = u32(m_debugger_temp);
    else if (index >= 63 && index < 79)
        s.m_xf[u32(index - 63) ^ u32(s.m_fpu_pr & 1)] = u32(m_debugger_temp);
}

void sh34_base_device::state_export(device_state_entry const &entry)
{
    // GENPC shows the program counter without its top three bits, so 0xa0000010 appears as
    // 0x00000010. The addresses then have the same form as m_insn_pc.
    if (entry.index() == STATE_GENPC)
        m_debugger_temp = m_sh2_state->pc & 0x1fffffff;
    else if (entry.index() == STATE_GENPCBASE)
    {
        // The current instruction's address in the hook's form, also while it executes; native
        // recompiled code keeps only the PC.
        sh_state_record const &s = *m_sh2_state;
        m_debugger_temp = (m_use_drc && !m_drc_debug) ? (s.pc & 0x1fffffff) : s.m_insn_pc;
    }
}

void sh34_base_device::state_string_export(device_state_entry const &entry, std::string &str) const
{
    sh_state_record const &s = *m_sh2_state;
    int const index = entry.index();
    if (index == STATE_GENFLAGS)
    {
        u32 const sr = s.sr;
        // A clear MD, RB, BL or FD leaves three blanks, which keeps the columns in place. The
        // reset value 0x700000f0 gives "MD RB BL", the blanks for FD, and then "..15..".
        str = util::string_format("%s%s%s%s%c%c%d%c%c", (sr & sh_sr::MD) ? "MD " : "   ",
                                  (sr & sh_sr::RB) ? "RB " : "   ", (sr & sh_sr::BL) ? "BL " : "   ",
                                  (sr & sh_sr::FD) ? "FD " : "   ", (sr & sh_sr::M) ? 'M' : '.',
                                  (sr & sh_sr::Q) ? 'Q' : '.', int((sr & sh_sr::IMASK) >> 4),
                                  (sr & sh_sr::S) ? 'S' : '.', (sr & sh_sr::T) ? 'T' : '.');
    }
    else if (index >= 47 && index < 79)
    {
        u32 const *const bank = (index < 63) ? s.m_fr : s.m_xf;
        // With the precision bit set, the two words of a pair change places: index 48, FR1, then
        // reads m_fr[1 ^ 1], which is m_fr[0]. state_import uses the same rule, so a value typed
        // in is shown again under the same name.
        u32 const word = bank[u32(index - (index < 63 ? 47 : 63)) ^ u32(s.m_fpu_pr & 1)];
        // Shows the raw word and the same bits taken as a single-precision number: 0x3f800000
        // prints as "3F800000 1.000000".
        str = util::string_format("%08X %f", word, double(std::bit_cast<float>(word)));
    }
}

// The default only logs, and execution goes on. The SH-4 layer overrides it with a real table
// load.
void sh34_base_device::LDTLB(u16)
{
    logerror("unhandled LDTLB for this CPU type\n");
}

u32 sh34_base_device::get_remap(u32 address)
{
    return address;
}

u32 sh34_base_device::sh4_getsqremap(u32 address)
{
    return address;
}

// Stops the emulation for an access the core does not model, unless side effects are disabled, as
// for a debugger's view of memory. It then logs and returns, so callers must still finish with a
// usable value.
void sh34_base_device::refuse_access(std::string const &message) const
{
    if (!machine().side_effects_disabled())
        throw emu_fatalerror("%s", message);
    logerror("%s", message);
}

// --- SH-3 ---

sh3_base_device::sh3_base_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock,
                                 device_type type, endianness_t endianness)
    : sh34_base_device(
          mconfig, type, tag, owner, clock, endianness,
          address_map_constructor(FUNC(sh3_base_device::sh3_internal_map), static_cast<sh3_base_device *>(nullptr)))
{
    m_cpu_type = CPU_TYPE_SH3;
    m_address_mask = 0x1fffffff;
}

void sh3_base_device::sh3_internal_map(address_map &map)
{
    // The range spans 64 MiB, but the handlers keep only its first 16 KiB and log the rest as
    // unmapped.
    map(0x04000000, 0x07ffffff).rw(FUNC(sh3_base_device::sh3_internal_r), FUNC(sh3_base_device::sh3_internal_w));
    map(0xffffd000, 0xffffffff)
        .rw(FUNC(sh3_base_device::sh3_internal_high_r), FUNC(sh3_base_device::sh3_internal_high_w));
}

void sh3_base_device::device_reset()
{
    // The base reset zeroes the counters and constants, so the all-ones values must be set after
    // it.
    sh34_base_device::device_reset();
    m_SH4_TCNT0 = m_SH4_TCNT1 = m_SH4_TCNT2 = 0xffffffff;
    m_SH4_TCOR0 = m_SH4_TCOR1 = m_SH4_TCOR2 = 0xffffffff;
}

// --- SH-4 ---

sh4_base_device::sh4_base_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock,
                                 device_type type, endianness_t endianness)
    : sh34_base_device(
          mconfig, type, tag, owner, clock, endianness,
          address_map_constructor(FUNC(sh4_base_device::sh4_internal_map), static_cast<sh4_base_device *>(nullptr)))
{
    m_cpu_type = CPU_TYPE_SH4;
    m_address_mask = 0x1fffffff;
}

void sh4_base_device::sh4_internal_map(address_map &map)
{
    // The mirror bits repeat each block: the 4 KiB at 0x1c000000 up to 0x1dffffff, those at
    // 0x1e000000 up to 0x1fffffff, and the 64 bytes at 0xe0000000 up to 0xe3ffffff.
    map(0x1c000000, 0x1c000fff).ram().mirror(0x01fff000);
    map(0x1e000000, 0x1e000fff).ram().mirror(0x01fff000);
    map(0xe0000000, 0xe000003f).ram().mirror(0x03ffffc0);
    map(0xf6000000, 0xf6ffffff)
        .rw(FUNC(sh4_base_device::sh4_utlb_address_array_r), FUNC(sh4_base_device::sh4_utlb_address_array_w));
    map(0xf7000000, 0xf77fffff)
        .rw(FUNC(sh4_base_device::sh4_utlb_data_array1_r), FUNC(sh4_base_device::sh4_utlb_data_array1_w));
    map(0xf7800000, 0xf7ffffff)
        .rw(FUNC(sh4_base_device::sh4_utlb_data_array2_r), FUNC(sh4_base_device::sh4_utlb_data_array2_w));
    map(0xfe000000, 0xffffffff)
        .rw(FUNC(sh4_base_device::sh4_internal_r), FUNC(sh4_base_device::sh4_internal_w))
        .umask32(0xffffffff);
}

void sh4_base_device::device_start()
{
    // The base start comes first, as it builds the record and the spaces that the whole device
    // relies on.
    sh34_base_device::device_start();
    for (int i = 0; i < 64; ++i)
    {
        m_utlb[i] = sh4_utlb{};
        // The names are the same for all 64 entries; the index passed last is what tells the saved
        // items apart.
        save_item(m_utlb[i].ASID, "m_utlb[i].ASID", i);
        save_item(m_utlb[i].VPN, "m_utlb[i].VPN", i);
        save_item(m_utlb[i].V, "m_utlb[i].V", i);
        save_item(m_utlb[i].PPN, "m_utlb[i].PPN", i);
        save_item(m_utlb[i].PSZ, "m_utlb[i].PSZ", i);
        save_item(m_utlb[i].SH, "m_utlb[i].SH", i);
        save_item(m_utlb[i].C, "m_utlb[i].C", i);
        save_item(m_utlb[i].PPR, "m_utlb[i].PPR", i);
        save_item(m_utlb[i].D, "m_utlb[i].D", i);
        save_item(m_utlb[i].WT, "m_utlb[i].WT", i);
        save_item(m_utlb[i].SA, "m_utlb[i].SA", i);
        save_item(m_utlb[i].TC, "m_utlb[i].TC", i);
    }
}

void sh4_base_device::device_reset()
{
    // As on the SH-3, the timer values follow the base reset, which would otherwise set them back
    // to 0.
    sh34_base_device::device_reset();
    m_SH4_TCNT0 = m_SH4_TCNT1 = m_SH4_TCNT2 = 0xffffffff;
    m_SH4_TCOR0 = m_SH4_TCOR1 = m_SH4_TCOR2 = 0xffffffff;
    sh4_reg(0xffc8003c) = 9; // RCR2
}

void sh4_base_device::LDTLB(u16)
{
    // Six bits choose the entry, so the index cannot leave the table of 64. A register value of
    // 0x00001400 selects entry 5.
    u32 const entry = (sh4_reg(0xff000010) >> 10) & 63; // MMUCR.URC
    logerror("using LDTLB to replace UTLB entry %02x\n", entry);
    u32 const high = sh4_reg(0xff000000);   // PTEH
    u32 const low = sh4_reg(0xff000004);    // PTEL
    u32 const assist = sh4_reg(0xff000034); // PTEA
    // The old entry is overwritten field by field. PTEL 0x0c000152, for example, gives PPN
    // 0x30000, V 1, PSZ 1, PPR 2 and SH 1, with C, D and WT 0.
    sh4_utlb &e = m_utlb[entry];
    e.ASID = u8(high & 0xff);
    e.VPN = high >> 10;
    e.PPN = (low >> 10) & 0x7ffff;
    e.V = u8((low >> 8) & 1);
    // The two size bits are not neighbours in PTEL: bit 7 becomes the upper bit of PSZ and bit 4
    // the lower, so both set give 3.
    e.PSZ = u8(((low >> 7) & 1) * 2 + ((low >> 4) & 1));
    e.PPR = u8((low >> 5) & 3);
    e.C = u8((low >> 3) & 1);
    e.D = u8((low >> 2) & 1);
    e.SH = u8((low >> 1) & 1);
    e.WT = u8(low & 1);
    e.SA = u8(assist & 7);
    e.TC = u8((assist >> 3) & 1);
}

// --- the leaves ---

sh3_device::sh3_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : sh3_base_device(mconfig, tag, owner, clock, SH3LE, endianness_t::little)
{
}

// Differs from the little-endian leaf only in its type record and the byte order, which the base
// class turns into its choice of caches.
sh3be_device::sh3be_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : sh3_base_device(mconfig, tag, owner, clock, SH3BE, endianness_t::big)
{
}

sh4_device::sh4_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : sh4_base_device(mconfig, tag, owner, clock, SH4LE, endianness_t::little)
{
}

// As a big-endian device it always runs the interpreter variant without translated fetches,
// whatever m_sh4_mmu_enabled holds.
sh4be_device::sh4be_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : sh4_base_device(mconfig, tag, owner, clock, SH4BE, endianness_t::big)
{
}
