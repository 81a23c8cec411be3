// Per-thread preparation for fault reports: an alternate signal stack, so that a fault can be
// reported even when the thread's own stack is exhausted, and the stack's bounds, so that the
// report can tell a stack overflow from other access violations.
#ifndef ZELK_OSD_FAULTSTACK_H
#define ZELK_OSD_FAULTSTACK_H

#include <cstddef>
#include <cstdint>

// Size of the alternate stack each prepared thread gets (committed only as it is touched).
constexpr std::size_t OSD_FAULT_STACK_SIZE = 256 * 1024;

// Gives the calling thread an alternate signal stack (released when the thread ends) and
// records its stack bounds. Every thread the host starts calls it first; further calls on the
// same thread do nothing. Returns false when the host refused the stack.
bool osd_thread_prepare_fault_stack() noexcept;

struct osd_stack_bounds
{
    std::uintptr_t low = 0;  // lowest usable address of the thread's stack
    std::uintptr_t high = 0; // one past the highest
    std::size_t guard = 0;   // size of the guard area below `low` (0 when the host gives none)
};

// The bounds recorded for the calling thread, all 0 when it was never prepared.
// Async-signal-safe.
osd_stack_bounds osd_thread_stack_bounds() noexcept;

#endif
