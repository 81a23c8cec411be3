/*
 * Replaces the global allocation functions with malloc and free behind a countdown kept for each
 * thread. The allocating forms share one helper that counts down and gives null at zero, which the
 * throwing forms turn into std::bad_alloc. Releasing memory never touches the countdown, so
 * cleanup works while the limit is in force.
 */
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace zelk::test
{

long &allocations_left()
{
    static thread_local long left = -1;
    return left;
}

} // namespace zelk::test

namespace
{

void *allocate(std::size_t size) noexcept
{
    long &left = zelk::test::allocations_left();
    if (left == 0)
        return nullptr;
    // A negative count means no limit and must stay as it is; counting down stops at zero.
    if (left > 0)
        --left;
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(size ? size : 1);
}

} // anonymous namespace

// Every form is replaced, so that each allocation is released by the matching function.
void *operator new(std::size_t size)
{
    if (void *const block = allocate(size))
        return block;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    if (void *const block = allocate(size))
        return block;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    return allocate(size);
}

void *operator new[](std::size_t size, std::nothrow_t const &) noexcept
{
    return allocate(size);
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete[](void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::nothrow_t const &) noexcept
{
    std::free(block);
}

void operator delete[](void *block, std::nothrow_t const &) noexcept
{
    std::free(block);
}
