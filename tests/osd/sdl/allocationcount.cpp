#include "allocationcount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t t_allocations = 0;
}

std::size_t zelk::test::allocations_on_this_thread() noexcept
{
    return t_allocations;
}

void *operator new(std::size_t size)
{
    ++t_allocations;
    if (void *const p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

// The nothrow forms too, so that their blocks meet the deletes above (the sanitizers' own forms
// would pair their allocations with our free).
void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    ++t_allocations;
    return std::malloc(size ? size : 1);
}

void operator delete(void *p, std::nothrow_t const &) noexcept
{
    std::free(p);
}
