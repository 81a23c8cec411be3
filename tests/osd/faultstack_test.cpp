/*
 * Runs the same prepare-and-record step on the test's thread and on a new one, then checks each
 * record by itself and the two against each other.
 */
#include "faultstack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{

struct thread_view
{
    osd_stack_bounds before;
    osd_stack_bounds after;
    bool prepared = false;
    std::uintptr_t local = 0;
    stack_t altstack{};
};

thread_view prepare_here()
{
    thread_view view;
    view.before = osd_thread_stack_bounds();
    view.prepared = osd_thread_prepare_fault_stack();
    // A second call changes nothing.
    EXPECT_TRUE(osd_thread_prepare_fault_stack());
    view.after = osd_thread_stack_bounds();
    // A local variable lies on the running thread's stack, so its address must fall between the
    // reported bounds.
    int local = 0;
    view.local = reinterpret_cast<std::uintptr_t>(&local);
    ::sigaltstack(nullptr, &view.altstack);
    return view;
}

TEST(FaultStack, EachThreadGetsItsBoundsAndAlternateStack)
{
    thread_view mine = prepare_here();
    thread_view other;
    // The join comes before any read of other, so the record is complete.
    std::thread([&] { other = prepare_here(); }).join();

    for (thread_view const *view : {&mine, &other})
    {
        EXPECT_TRUE(view->prepared);
        EXPECT_GT(view->local, view->after.low);
        EXPECT_LT(view->local, view->after.high);
        EXPECT_GT(view->after.guard, 0u);
        // SS_DISABLE would mean that the thread has no alternate stack installed.
        EXPECT_EQ(view->altstack.ss_flags & SS_DISABLE, 0);
        EXPECT_EQ(view->altstack.ss_size, OSD_FAULT_STACK_SIZE);
    }
    EXPECT_EQ(other.before.high, 0u); // a new thread starts unprepared
    EXPECT_NE(mine.altstack.ss_sp, other.altstack.ss_sp);
    EXPECT_NE(mine.after.low, other.after.low);
}

} // namespace
