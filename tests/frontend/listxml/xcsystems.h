// The 700 generated batch-test systems ("xc000" to "xc699"), and the switches their configurations
// obey: plain, waiting at a gate, or throwing in the middle of the list.
#ifndef ZELK_TESTS_FRONTEND_LISTXML_XCSYSTEMS_H
#define ZELK_TESTS_FRONTEND_LISTXML_XCSYSTEMS_H

#include <atomic>

namespace zelk::test::xc
{

enum class mode
{
    PLAIN,
    BLOCK_ALL,   // every configuration waits for the gate
    BLOCK_FIRST, // only the first system's waits
    THROW        // xc350's configuration throws
};

extern std::atomic<mode> s_mode;
extern std::atomic<int> s_waiting; // configurations waiting at the gate
extern std::atomic<int> s_built;   // configurations built past the gate
extern std::atomic<int> s_begun;   // batches whose first system's configuration has begun

void set_gate(bool open);

} // namespace zelk::test::xc

#endif
