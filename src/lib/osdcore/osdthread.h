// Host threads: every thread the host layer starts runs inside a host_thread_scope, which
// gives it an alternate signal stack (so a fault handler still runs after a stack overflow)
// and a name that shows in the kernel's task list.
#ifndef ZELK_LIB_OSDCORE_OSDTHREAD_H
#define ZELK_LIB_OSDCORE_OSDTHREAD_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace osd
{

// The kernel's id of the calling thread (gettid).
int current_thread_id() noexcept;

// An alternate signal stack for the calling thread while the object lives; the previous one
// comes back on destruction. Create and destroy it on the same thread. Best effort: when the
// host refuses, the thread simply goes without.
class thread_signal_stack
{
public:
    thread_signal_stack() noexcept;
    ~thread_signal_stack();
    thread_signal_stack(thread_signal_stack const &) = delete;
    thread_signal_stack &operator=(thread_signal_stack const &) = delete;

    bool installed() const noexcept { return m_installed; }

    // Usable bytes of every stack installed this way.
    static std::size_t size() noexcept;

private:
    void *m_mapping = nullptr; // one guard page, then the stack
    std::size_t m_mapping_size = 0;
    stack_t m_previous{};
    bool m_installed = false;
};

// A thread's stack, so that a fault report can tell a stack overflow from other access violations.
struct stack_bounds
{
    std::uintptr_t low = 0;  // lowest usable address
    std::uintptr_t high = 0; // one past the highest
    std::size_t guard = 0;   // size of the guard area below `low` (0 when there is none)
};

// Records the calling thread's stack bounds; host_thread_scope does it for every host thread.
void record_thread_stack_bounds() noexcept;

// The bounds recorded for the calling thread, all 0 when never recorded. Async-signal-safe.
stack_bounds thread_stack_bounds() noexcept;

// What a host thread sets up first: its signal stack, its stack bounds and, when given, its
// name (at most 15 bytes reach the kernel).
class host_thread_scope
{
public:
    explicit host_thread_scope(char const *name = nullptr) noexcept;

private:
    thread_signal_stack m_stack;
};

// Starts a thread that runs the body inside a host_thread_scope.
template <typename Body> std::thread start_host_thread(std::string name, Body &&body)
{
    return std::thread(
        [name = std::move(name), body = std::forward<Body>(body)]() mutable
        {
            host_thread_scope const scope(name.c_str());
            body();
        });
}

} // namespace osd

#endif
