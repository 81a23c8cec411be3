#include "faultstack.h"

#include <csignal>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// The kernel keeps this gap below a growing main-thread stack (256 pages by default).
constexpr std::size_t MAIN_STACK_GUARD_GAP = 256 * 4096;

// Trivial, so that a signal handler reads it without any thread-local initialisation.
constinit thread_local osd_stack_bounds t_bounds;

// Owns the alternate stack of one thread and releases it when the thread ends.
class alternate_stack
{
public:
    alternate_stack() = default;
    alternate_stack(alternate_stack const &) = delete;
    alternate_stack &operator=(alternate_stack const &) = delete;

    ~alternate_stack()
    {
        if (!m_base)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_base, m_size);
    }

    bool installed() const noexcept { return m_base != nullptr; }

    bool install() noexcept
    {
        std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
        std::size_t const size = OSD_FAULT_STACK_SIZE + page;
        void *const base =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            return false;
        // A handler that overruns its stack faults on this page instead of writing below it.
        ::mprotect(base, page, PROT_NONE);
        stack_t ss{};
        ss.ss_sp = static_cast<char *>(base) + page;
        ss.ss_size = OSD_FAULT_STACK_SIZE;
        if (::sigaltstack(&ss, nullptr) != 0)
        {
            ::munmap(base, size);
            return false;
        }
        m_base = base;
        m_size = size;
        return true;
    }

private:
    void *m_base = nullptr;
    std::size_t m_size = 0;
};

thread_local alternate_stack t_alternate_stack;

void record_bounds() noexcept
{
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0)
        return;
    void *address = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    if (::pthread_attr_getstack(&attr, &address, &size) == 0)
    {
        ::pthread_attr_getguardsize(&attr, &guard);
        t_bounds.low = reinterpret_cast<std::uintptr_t>(address);
        t_bounds.high = t_bounds.low + size;
        // The main thread's stack has no guard of the thread library's; the kernel's gap stands in.
        t_bounds.guard = (::getpid() == ::gettid() && guard == 0) ? MAIN_STACK_GUARD_GAP : guard;
    }
    ::pthread_attr_destroy(&attr);
}

} // namespace

bool osd_thread_prepare_fault_stack() noexcept
{
    if (t_bounds.high == 0)
        record_bounds();
    if (t_alternate_stack.installed())
        return true;
    return t_alternate_stack.install();
}

osd_stack_bounds osd_thread_stack_bounds() noexcept
{
    return t_bounds;
}
