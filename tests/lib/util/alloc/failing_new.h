// The global operator new of this test program fails on request: after a set number of further
// allocations on the calling thread, every allocation throws std::bad_alloc (or gives null,
// for the non-throwing forms) until the limit is lifted.
#ifndef ZELK_TESTS_LIB_UTIL_ALLOC_FAILING_NEW_H
#define ZELK_TESTS_LIB_UTIL_ALLOC_FAILING_NEW_H

#include "tests/support/outputcapture.h"

namespace zelk::test
{

// Allocations that may still succeed on this thread; negative for no limit.
long &allocations_left();

// Limits allocations for its lifetime.
class allocation_limit
{
public:
    explicit allocation_limit(long count) { allocations_left() = count; }
    ~allocation_limit() { allocations_left() = -1; }
    allocation_limit(allocation_limit const &) = delete;
    allocation_limit &operator=(allocation_limit const &) = delete;

    // Whether the limit was reached.
    static bool reached() { return allocations_left() == 0; }
};

// Records messages like output_capture, with the limit lifted while it does so: the listener's
// own allocations are not the code under test.
class unlimited_capture : public output_capture
{
public:
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        long const saved = allocations_left();
        allocations_left() = -1;
        output_capture::output_callback(channel, args);
        allocations_left() = saved;
    }
};

} // namespace zelk::test

#endif
