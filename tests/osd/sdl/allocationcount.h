// Counts allocations through operator new, which this test program replaces.
#ifndef ZELK_TESTS_OSD_WINDOWS_ALLOCATIONCOUNT_H
#define ZELK_TESTS_OSD_WINDOWS_ALLOCATIONCOUNT_H

#include <cstddef>

namespace zelk::test
{

// Allocations made by the calling thread so far.
std::size_t allocations_on_this_thread() noexcept;

} // namespace zelk::test

#endif
