/*
 * Replaces the global operator new and delete so that each thread counts its own allocations in a
 * thread_local counter, without locks or atomics.
 */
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
