// The interpreter loop, threaded through the forms' bodies (sh4forms.ipp), for the files that
// compile one loop each (sh4interp_*.cpp): every loop holds each form's body and its own copy of
// the fetch, and one loop per file keeps each file's compile short.
#ifndef ZELK_DEVICES_CPU_SH_SH4INTERP_IPP
#define ZELK_DEVICES_CPU_SH_SH4INTERP_IPP

#include "sh4forms.ipp"

#include "emu/debug/debugcpu.h"
#include "emu/machine.h"

#include <algorithm>
#include <cstring>

template <endianness_t Endian> u16 sh34_base_device::fetch_refill(offs_t address)
{
    ram_view_refill(VIEW_FETCH, address);
    if constexpr (Endian == endianness_t::big)
        return m_cache_be->read_word(address);
    else
        return m_cache_le->read_word(address);
}

// Threaded: every form's body ends in its own copy of the step's end, the next fetch and the
// jump to the next form, so each body's jump learns what follows that body. The sanitizer builds
// jump through one switch instead (the threaded form's edges take their compilers many minutes).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SH_THREADED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELK_SH_THREADED 0
#endif
#endif
#ifndef ZELK_SH_THREADED
#define ZELK_SH_THREADED 1
#endif
template <endianness_t Endian, bool MmuFetch> void sh34_base_device::run_loop(bool cold)
{
    sh_state_record &s = *m_sh2_state;
    // the machine's debug flags where the device has a debug state, else none: one test finds
    // whether the hook is called
    static constexpr u32 NO_DEBUG_FLAGS = 0;
    device_debug *const dbg = debug();
    u32 const &debug_flags = dbg ? machine().debug_flags : NO_DEBUG_FLAGS;
    u16 const *const forms = form_table();
    // cold code: straight code stops after COLD_STEPS instructions, and a delay slot lowers the
    // floor to stop right after it (one loop serves both: the tests are off the common path)
    int floor = cold ? std::max(s.icount - COLD_STEPS, 0) : 0;
    // (the step's own address is m_insn_pc: a jump to the next word of another region's mirror
    // counts as no jump)
    auto const jumped = [&s] { return (s.pc & 0x1fffffff) != s.m_insn_pc + 2; };
    u16 opcode = 0;
#if !ZELK_SH_THREADED
    bool moved = false;
#endif

#if ZELK_SH_THREADED
#define ZELK_SH_TARGET(f) &&form_##f,
#define ZELK_SH_TARGET_ROW(r) ZELK_SH4_FORM_ROW(ZELK_SH_TARGET, r)
    static void *const targets[] = {ZELK_SH4_FORM_ROWS(ZELK_SH_TARGET_ROW)};
#define ZELK_SH_GO goto *targets[forms[opcode]];
#else
#define ZELK_SH_GO goto dispatch;
#endif

    // The loop's test, the debugger's hook and the fetch: from the last plain-RAM range found (a
    // big-endian device's 16-bit lanes run backwards in each 64-bit word), else through the
    // cache; then the PC moves on and the jump goes to the opcode's form.
#define ZELK_SH_FETCH_AND_GO                                                                                           \
    {                                                                                                                  \
        if (s.icount <= floor)                                                                                         \
            return;                                                                                                    \
        s.m_insn_pc = s.pc & 0x1fffffff;                                                                               \
        if (debug_flags & DEBUG_FLAG_CALL_HOOK) [[unlikely]]                                                           \
            dbg->instruction_hook(s.pc & 0x1fffffff, s.icount);                                                        \
        if constexpr (MmuFetch)                                                                                        \
            opcode = fetch_through_mmu();                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            offs_t const a = s.pc & 0x1fffffff;                                                                        \
            ram_view const &fetch = m_ram_views[VIEW_FETCH];                                                           \
            offs_t const offset = a - fetch.start;                                                                     \
            /* an odd address reads its aligned word, as the cache reads it; a 29-bit address never                    \
               matches an empty view */                                                                                \
            if (offset <= fetch.span) [[likely]]                                                                       \
                std::memcpy(&opcode, fetch.block + ((offset & ~offs_t(1)) ^ (Endian == endianness_t::big ? 6 : 0)),    \
                            2);                                                                                        \
            else                                                                                                       \
                opcode = fetch_refill<Endian>(a);                                                                      \
        }                                                                                                              \
        if (s.m_delay) [[unlikely]]                                                                                    \
        {                                                                                                              \
            s.pc = s.m_delay;                                                                                          \
            s.m_delay = 0;                                                                                             \
            if (cold)                                                                                                  \
                floor = s.icount - 1;                                                                                  \
        }                                                                                                              \
        else                                                                                                           \
            s.pc += 2;                                                                                                 \
        ZELK_SH_GO                                                                                                     \
    }
    // A pending interrupt is taken between instructions (not in a delay slot). Cold code stops at
    // its first jump: after a delay slot (above), after a form that moved the PC itself, or at an
    // exception taken here.
#define ZELK_SH_STEP_END(moved)                                                                                        \
    if (s.m_test_irq && !s.m_delay) [[unlikely]]                                                                       \
    {                                                                                                                  \
        check_pending_exception("zelk_sh4_execute");                                                                   \
        if (cold && jumped())                                                                                          \
            floor = s.icount - 1;                                                                                      \
    }                                                                                                                  \
    s.icount -= 1;                                                                                                     \
    if ((moved) && cold && jumped())                                                                                   \
        return;                                                                                                        \
    ZELK_SH_FETCH_AND_GO
#if ZELK_SH_THREADED
#define ZELK_SH_BODY(f)                                                                                                \
    form_##f : execute_form<(f)>(opcode);                                                                              \
    ZELK_SH_STEP_END(sh4_forms::moves_pc(f))
#else
#define ZELK_SH_BODY(f)                                                                                                \
    form_##f : execute_form<(f)>(opcode);                                                                              \
    moved = sh4_forms::moves_pc(f);                                                                                    \
    goto step_end;
#endif
#define ZELK_SH_BODY_ROW(r) ZELK_SH4_FORM_ROW(ZELK_SH_BODY, r)

    ZELK_SH_FETCH_AND_GO
#if !ZELK_SH_THREADED
step_end:
    ZELK_SH_STEP_END(moved)
dispatch:
#define ZELK_SH_CASE(f)                                                                                                \
    case (f):                                                                                                          \
        goto form_##f;
#define ZELK_SH_CASE_ROW(r) ZELK_SH4_FORM_ROW(ZELK_SH_CASE, r)
    switch (forms[opcode])
    {
        ZELK_SH4_FORM_ROWS(ZELK_SH_CASE_ROW)
    default:
        __builtin_unreachable();
    }
#undef ZELK_SH_CASE
#undef ZELK_SH_CASE_ROW
#endif
    ZELK_SH4_FORM_ROWS(ZELK_SH_BODY_ROW)

#if ZELK_SH_THREADED
#undef ZELK_SH_TARGET
#undef ZELK_SH_TARGET_ROW
#endif
#undef ZELK_SH_GO
#undef ZELK_SH_FETCH_AND_GO
#undef ZELK_SH_BODY
#undef ZELK_SH_STEP_END
#undef ZELK_SH_BODY_ROW
}

template <endianness_t Endian, bool MmuFetch> void sh34_base_device::run_interpreter(int mode)
{
    // (the MMU's fetch runs whole slices only)
    run_loop<Endian, MmuFetch>(!MmuFetch && mode == INTERPRET_COLD);
}

#endif
