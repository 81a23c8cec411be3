// The program's global operator new, counting every allocation. Kept apart from the callers so
// that no call site sees malloc and free paired with new and delete.
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

// The constant initialiser sets this up before dynamic initialisation begins, so allocations made
// by constructors of globals in other files are counted too.
std::atomic<std::size_t> g_allocations{0};

// The throwing and nothrow forms of new all end here. An alignment of 0 asks for malloc's ordinary
// alignment.
void *counted_allocation(std::size_t size, std::size_t alignment)
{
    // Counted before the attempt, so a failed allocation counts as well. Relaxed order is enough
    // because no other data is published through the counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion below, while operator new must
    // return a non-null pointer for size 0.
    if (size == 0)
        size = 1;
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128. Blocks from both calls may go to free, so the deletes need no distinction.
    void *const block = (alignment > alignof(std::max_align_t))
                            ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                            : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

std::size_t allocation_count() noexcept
{
    return g_allocations.load(std::memory_order_relaxed);
}

void *operator new(std::size_t size)
{
    return counted_allocation(size, 0);
}
void *operator new[](std::size_t size)
{
    return counted_allocation(size, 0);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    return counted_allocation(size, std::size_t(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return counted_allocation(size, std::size_t(alignment));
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
void operator delete(void *block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::align_val_t) noexcept
{
    std::free(block);
}
// The size and alignment are ignored, since free needs just the pointer.
void operator delete(void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

// The nothrow forms, so that their blocks meet the deletes above (the sanitizers' own forms
// would pair their allocations with our free).
void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    // An exception leaving a noexcept function would terminate the program, so the failure becomes
    // null here.
    try
    {
        return counted_allocation(size, 0);
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }
}
void *operator new[](std::size_t size, std::nothrow_t const &) noexcept
{
    // Forwards to the single-object form, which counts the allocation once.
    return operator new(size, std::nothrow);
}
void *operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const &) noexcept
{
    try
    {
        return counted_allocation(size, std::size_t(alignment));
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }
}
void *operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const &) noexcept
{
    return operator new(size, alignment, std::nothrow);
}
// The language calls the nothrow deletes when a constructor throws inside a new (std::nothrow)
// expression.
void operator delete(void *block, std::nothrow_t const &) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::nothrow_t const &) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::align_val_t, std::nothrow_t const &) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::align_val_t, std::nothrow_t const &) noexcept
{
    std::free(block);
}
