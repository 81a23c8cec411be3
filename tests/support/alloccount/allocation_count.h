#ifndef ZELK_TESTS_SUPPORT_ALLOCCOUNT_ALLOCATION_COUNT_H
#define ZELK_TESTS_SUPPORT_ALLOCCOUNT_ALLOCATION_COUNT_H

#include <cstddef>

// Allocations made through the global operator new (every form) since the program started, on
// any thread. Only in programs that link the allocation_count object library, whose operator
// new replaces the standard one program-wide.
std::size_t allocation_count() noexcept;

// The allocations made while it lives.
class allocation_counter
{
public:
    std::size_t value() const noexcept { return allocation_count() - m_start; }

private:
    std::size_t m_start = allocation_count();
};

#endif
