/*
 * Steps a libunwind cursor outward from a signal's context: after reset(), each successful
 * unwind() reads one frame, and the first failure clears m_valid and ends the walk until the next
 * reset().
 */
#include "stackwalk.h"

bool stack_walker::reset(ucontext_t *context) noexcept
{
    m_started = false;
    m_exact = true;
    m_valid =
        context && unw_init_local2(&m_cursor, reinterpret_cast<unw_context_t *>(context), UNW_INIT_SIGNAL_FRAME) == 0;
    return m_valid;
}

bool stack_walker::read_frame() noexcept
{
    unw_word_t ip = 0;
    unw_word_t sp = 0;
    if (unw_get_reg(&m_cursor, UNW_REG_IP, &ip) != 0 || unw_get_reg(&m_cursor, UNW_REG_SP, &sp) != 0 || ip == 0)
        return false;
    m_ip = ip;
    m_sp = sp;
    m_signal_frame = unw_is_signal_frame(&m_cursor) > 0;
    return true;
}

bool stack_walker::unwind() noexcept
{
    if (!m_valid)
        return false;
    // The cursor already stands on the starting frame, so the first call reads it without
    // stepping.
    if (!m_started)
    {
        m_started = true;
        m_exact = true;
        m_valid = read_frame();
        return m_valid;
    }
    // The frame after a signal frame was interrupted, not calling: its address is exact.
    bool const after_signal = m_signal_frame;
    m_valid = unw_step(&m_cursor) > 0 && read_frame();
    m_exact = after_signal;
    return m_valid;
}
