#ifndef ZELK_TESTS_EMU_ALLOC_DEVCB_ALLOCATION_COUNT_H
#define ZELK_TESTS_EMU_ALLOC_DEVCB_ALLOCATION_COUNT_H

#include <cstddef>

// Allocations made through the global operator new since the program started.
std::size_t allocation_count() noexcept;

#endif
