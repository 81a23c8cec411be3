#include "osdthread.h"

#include <algorithm>
#include <cstring>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace osd
{

namespace
{

// The kernel keeps this gap below a growing main-thread stack (256 pages by default).
constexpr std::size_t MAIN_STACK_GUARD_GAP = 256 * 4096;

// Trivial, so that a signal handler reads it without any thread-local initialisation.
constinit thread_local stack_bounds t_bounds;

} // namespace

void record_thread_stack_bounds() noexcept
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

stack_bounds thread_stack_bounds() noexcept
{
    return t_bounds;
}

int current_thread_id() noexcept
{
    return int(::gettid());
}

std::size_t thread_signal_stack::size() noexcept
{
    // Room for a crash report on top of the kernel's minimum: its first symbol look-up reads
    // debug line tables, deep in libdw. Pages are committed only when touched.
    long const minimum = ::sysconf(_SC_MINSIGSTKSZ);
    std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t const wanted = std::max<std::size_t>(256 * 1024, minimum > 0 ? std::size_t(minimum) * 4 : 0);
    return (wanted + page - 1) / page * page;
}

thread_signal_stack::thread_signal_stack() noexcept
{
    std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t const stack_size = size();
    void *const mapping =
        ::mmap(nullptr, page + stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    // The lowest page stays inaccessible, so a handler overrunning its stack faults instead of
    // writing over whatever lies below.
    ::mprotect(mapping, page, PROT_NONE);

    stack_t stack{};
    stack.ss_sp = static_cast<char *>(mapping) + page;
    stack.ss_size = stack_size;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, &m_previous) != 0)
    {
        ::munmap(mapping, page + stack_size);
        return;
    }
    m_mapping = mapping;
    m_mapping_size = page + stack_size;
    m_installed = true;
}

thread_signal_stack::~thread_signal_stack()
{
    if (!m_installed)
        return;
    // A sanitizer runtime frees the stack it finds installed when the thread ends, so its own
    // must be back in place before ours goes.
    if (m_previous.ss_flags & SS_DISABLE)
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    else
    {
        m_previous.ss_flags = 0;
        ::sigaltstack(&m_previous, nullptr);
    }
    ::munmap(m_mapping, m_mapping_size);
}

host_thread_scope::host_thread_scope(char const *name) noexcept
{
    record_thread_stack_bounds();
    if (name && *name)
    {
        char buffer[16];
        std::strncpy(buffer, name, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = '\0';
        ::pthread_setname_np(::pthread_self(), buffer);
    }
}

} // namespace osd
