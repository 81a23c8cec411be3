// Walks a thread's call stack, innermost frame first, from a signal's context or from the
// caller's own. Allocation-free and async-signal-safe.
#ifndef ZELK_OSD_SDL_STACKWALK_H
#define ZELK_OSD_SDL_STACKWALK_H

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cstdint>

#include <ucontext.h>

class stack_walker
{
public:
    stack_walker() noexcept = default;
    stack_walker(stack_walker const &) = delete;
    stack_walker &operator=(stack_walker const &) = delete;

    // Starts from the caller's own context; the walker must not outlive the calling function.
    [[gnu::always_inline]] bool reset() noexcept
    {
        m_started = false;
        m_valid = unw_getcontext(&m_context) == 0 && unw_init_local(&m_cursor, &m_context) == 0;
        m_exact = true;
        return m_valid;
    }

    // Starts from the context a signal handler was given; its first frame is the interrupted
    // instruction.
    bool reset(ucontext_t *context) noexcept;

    // Moves to the next frame (the first call yields the starting frame); false at the end.
    bool unwind() noexcept;

    // The frame's instruction pointer: for a caller, its return address.
    std::uintptr_t ip() const noexcept { return m_ip; }
    // The frame's stack pointer.
    std::uintptr_t frame() const noexcept { return m_sp; }
    // The address to look the frame's symbol up at: the instruction pointer for the starting
    // frame and for a frame a signal interrupted, otherwise the call instruction (return
    // address − 1), so that a call at the end of a function is not taken for the next one.
    std::uintptr_t address() const noexcept { return m_exact ? m_ip : m_ip - 1; }

private:
    bool read_frame() noexcept;

    unw_context_t m_context;
    unw_cursor_t m_cursor;
    std::uintptr_t m_ip = 0;
    std::uintptr_t m_sp = 0;
    bool m_valid = false;
    bool m_started = false;
    bool m_exact = true;
    bool m_signal_frame = false;
};

#endif
