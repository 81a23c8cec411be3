/*
 * Tests sync events and work queues: thread counts, item order, reuse, waiting, freeing and
 * behaviour under load. WorkQueueTest controls the CPU count and the environment, make_queue
 * builds a queue from them, and drain waits until it has nothing left to do. A gate holds a worker
 * at a known point, so tests can arrange an order of events without relying on sleeps. The
 * replaced global allocation operators count allocations for the one test that switches counting
 * on, but they serve the whole program.
 */
#include "lib/osdcore/osdsync.h"

#include "lib/osdcore/osdthread.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It hands the current environment to the spawned
// probe.
extern char **environ;

//**************************************************************************
//  Counting allocator: every operator new counts while enabled, on every thread
//**************************************************************************

namespace
{

// On only during the measured rounds of the allocation test, so that other tests do not add to the
// count.
std::atomic<bool> g_count_allocations{false};
std::atomic<long> g_allocations{0};

// Returns null on failure, so each operator can either throw or pass the null on. Zero bytes
// become one, because malloc(0) may return null and the throwing operators would take that for a
// failure.
void *counted_alloc(std::size_t size) noexcept
{
    if (g_count_allocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void *counted_aligned_alloc(std::size_t size, std::align_val_t alignment) noexcept
{
    if (g_count_allocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // aligned_alloc expects a size that is a multiple of the alignment, so the size is rounded up:
    // with alignment 32, 40 bytes become (40 + 31) / 32 * 32 = 64. Alignments below the size of a
    // pointer are raised to it.
    std::size_t const align = std::max(std::size_t(alignment), sizeof(void *));
    return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
}

// Out of line, so the compiler does not see free() meet an inlined operator new.
[[gnu::noinline]] void counted_free(void *p) noexcept
{
    std::free(p);
}

} // namespace

// Replaces the global operators for the whole program. Every form below goes through the two
// allocating helpers and counted_free, so whichever pair the compiler picks, memory from malloc or
// aligned_alloc ends in free.
void *operator new(std::size_t size)
{
    if (void *const p = counted_alloc(size))
        return p;
    // A throwing form must not return null, since callers do not check for it.
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    if (void *const p = counted_alloc(size))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    // The nothrow form reports failure by returning null.
    return counted_alloc(size);
}
void *operator new[](std::size_t size, std::nothrow_t const &) noexcept
{
    return counted_alloc(size);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    if (void *const p = counted_aligned_alloc(size, alignment))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void *const p = counted_aligned_alloc(size, alignment))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const &) noexcept
{
    return counted_aligned_alloc(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const &) noexcept
{
    return counted_aligned_alloc(size, alignment);
}
// The delete forms ignore size and alignment, because free needs neither.
void operator delete(void *p, std::align_val_t) noexcept
{
    counted_free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    counted_free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    counted_free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    counted_free(p);
}
void operator delete(void *p, std::align_val_t, std::nothrow_t const &) noexcept
{
    counted_free(p);
}
void operator delete[](void *p, std::align_val_t, std::nothrow_t const &) noexcept
{
    counted_free(p);
}
void operator delete(void *p) noexcept
{
    counted_free(p);
}
void operator delete[](void *p) noexcept
{
    counted_free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    counted_free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    counted_free(p);
}
void operator delete(void *p, std::nothrow_t const &) noexcept
{
    counted_free(p);
}
void operator delete[](void *p, std::nothrow_t const &) noexcept
{
    counted_free(p);
}

namespace
{

// The largest tick count, used as a timeout that is not expected to run out.
constexpr osd_ticks_t forever = ~osd_ticks_t(0);

// Injects the CPU count, "numprocessors" and the two environment variables for one test and
// puts everything back afterwards.
class WorkQueueTest : public ::testing::Test
{
protected:
    // TearDown pairs these names with the saved values by index, so SetUp must save them in this
    // order.
    static constexpr char const *env_names[] = {"OSDPROCESSORS", "OSDWORKQUEUEMAXTHREADS"};

    void SetUp() override
    {
        for (char const *name : env_names)
        {
            char const *const old = std::getenv(name);
            // The value is copied because changing the environment may invalidate the pointer from
            // getenv. The flag keeps an unset variable apart from one set to an empty string.
            m_saved.push_back({old != nullptr, old ? old : ""});
            ::unsetenv(name);
        }
    }

    void TearDown() override
    {
        for (std::size_t i = 0; i < m_saved.size(); ++i)
        {
            if (m_saved[i].had)
                ::setenv(env_names[i], m_saved[i].value.c_str(), 1);
            else
                ::unsetenv(env_names[i]);
        }
        // Zero takes the override away, so later tests see the real CPU count again.
        osd::detail::set_cpu_count_override(0);
        osd_num_processors = 0;
    }

    // Null removes the variable, while an empty string sets it to nothing. The table of thread
    // counts has cases for both.
    static void setenv_or_clear(char const *name, char const *value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    // A queue whose CPU count is injected.
    static osd_work_queue_ptr make_queue(int flags, int cpus)
    {
        // The override has to be in place before the queue is created, since that is when the
        // workers are started. It stays in force until the next call or TearDown.
        osd::detail::set_cpu_count_override(cpus);
        return osd_work_queue_ptr(osd_work_queue_alloc(flags));
    }

    static void drain(osd_work_queue *queue)
    {
        // The wait may report false before the queue is idle, so it is repeated. On a multi queue
        // the calling thread may run items itself in here.
        while (!osd_work_queue_wait(queue, forever))
        {
        }
    }

private:
    struct saved
    {
        bool had;
        std::string value;
    };
    std::vector<saved> m_saved;
};

// A callback that blocks until opened, telling when it has started.
struct gate
{
    // Works once: the gate stays open after let_through, so a callback arriving later passes
    // straight through.
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::atomic<int> runs{0};

    void let_through()
    {
        // The flag is set before the notification. A callback that has not begun to wait finds it
        // open and does not sleep.
        open = true;
        open.notify_all();
    }

    void await_start() const
    {
        // Returns once the callback is running, which also means its item has left the waiting
        // list and occupies a thread.
        while (!started.load())
            std::this_thread::yield();
    }

    static void *callback(void *param, int)
    {
        auto &self = *static_cast<gate *>(param);
        // Counted before the start is announced, so a thread back from await_start sees this run
        // included.
        ++self.runs;
        self.started = true;
        self.open.wait(false);
        // Returning the parameter gives tests a result they can recognise.
        return param;
    }
};

void *count_call(void *param, int)
{
    ++*static_cast<std::atomic<int> *>(param);
    return param;
}

} // namespace

//**************************************************************************
//  Sync events
//**************************************************************************

TEST(SyncEvent, SetResetAndWaitByKind)
{
    osd_sync_event manual(true, true);
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(osd_ticks_per_second())) << "a manual-reset event stays signalled";
    // set returns true only when it changes the event from unsignalled to signalled.
    EXPECT_FALSE(manual.set()) << "already signalled";
    manual.reset();
    EXPECT_FALSE(manual.wait(0));
    EXPECT_FALSE(manual.wait(osd_ticks_per_second() / 1000)) << "times out";
    EXPECT_TRUE(manual.set());

    osd_sync_event automatic(false, true);
    // A timeout of zero asks without blocking. The first call takes the initial signal, so the
    // second finds none.
    EXPECT_TRUE(automatic.wait(0));
    EXPECT_FALSE(automatic.wait(0)) << "a successful wait consumes an auto-reset event";
    EXPECT_TRUE(automatic.set());
    EXPECT_TRUE(automatic.wait(osd_ticks_per_second()));
    EXPECT_FALSE(automatic.wait(osd_ticks_per_second() / 1000));
}

TEST(SyncEvent, SetWakesWaitersOnOtherThreads)
{
    for (bool const manual : {true, false})
    {
        osd_sync_event event(manual, false);
        std::atomic<bool> result{false};
        // The signal may come before this thread starts waiting. The event remembers it, so either
        // order passes, and the one-minute limit turns a lost signal into a failed check instead
        // of a hang.
        std::thread waiter([&] { result = event.wait(osd_ticks_per_second() * 60); });
        event.set();
        waiter.join();
        EXPECT_TRUE(result) << (manual ? "manual" : "auto");
    }
}

TEST(SyncEvent, TimeoutsKeepEveryNanosecond)
{
    using namespace std::chrono;
    osd_ticks_t const tps = osd_ticks_per_second();
    // One tick more than a millisecond would lose that tick if the conversion went through whole
    // milliseconds. The last case guards against overflow: at a rate of 1'000'000'000 ticks,
    // 10'000 seconds are 10^13 ticks, and multiplying those by 10^9 before dividing would not fit
    // in 64 bits.
    struct
    {
        osd_ticks_t ticks;
        nanoseconds expected;
    } const cases[] = {
        {0, 0ns},
        {1, nanoseconds(1'000'000'000 / std::int64_t(tps))},
        {tps / 2000, 500us},
        {tps / 1000 + 1, 1ms + nanoseconds(1'000'000'000 / std::int64_t(tps))},
        {tps * 10'000, seconds(10'000)},
    };
    for (auto const &c : cases)
        EXPECT_EQ(osd::detail::ticks_to_duration(c.ticks), c.expected) << c.ticks;

    // All bits set stays a long wait and can still be added to the clock.
    nanoseconds const longest = osd::detail::ticks_to_duration(forever);
    // A signed 64-bit nanosecond count reaches about 292 years. The result must be long, yet leave
    // room for the current clock value, or the sum below would overflow.
    EXPECT_GE(longest, hours(24 * 365 * 100));
    EXPECT_GT(steady_clock::now() + longest, steady_clock::now());
}

//**************************************************************************
//  Thread counts
//**************************************************************************

TEST_F(WorkQueueTest, ThreadCountsFollowCpusOptionAndEnvironment)
{
    int const io = WORK_QUEUE_IO, multi = WORK_QUEUE_MULTI, hf = WORK_QUEUE_HIGH_FREQUENCY;
    // In a row, numprocessors 0 means no setting and a null string means the variable is unset. A
    // multi queue has one record more than it has workers, the extra one being for a thread that
    // helps while it waits. The other queues have one record, even without a worker.
    struct
    {
        char const *label;
        int cpus;
        int numprocessors;
        char const *osdprocessors;
        char const *maxthreads;
        int flags;
        int workers;
        int records;
    } const cases[] = {
        {"8 cpus, multi", 8, 0, nullptr, nullptr, multi, 7, 8},
        {"8 cpus, high frequency", 8, 0, nullptr, nullptr, hf, 1, 1},
        {"8 cpus, io", 8, 0, nullptr, nullptr, io, 1, 1},
        {"8 cpus, plain", 8, 0, nullptr, nullptr, 0, 1, 1},
        {"8 cpus, high-frequency multi", 8, 0, nullptr, nullptr, hf | multi, 3, 4},
        {"OSDPROCESSORS=2", 8, 0, "2", nullptr, multi, 1, 2},
        {"OSDPROCESSORS reads the leading integer", 8, 0, "3abc", nullptr, multi, 2, 3},
        {"OSDPROCESSORS skips leading blanks", 8, 0, " 3", nullptr, multi, 2, 3},
        {"OSDPROCESSORS capped at 4x the cpus", 2, 0, "100", nullptr, multi, 7, 8},
        {"OSDPROCESSORS non-numeric", 8, 0, "x", nullptr, multi, 7, 8},
        {"OSDPROCESSORS empty", 8, 0, "", nullptr, multi, 7, 8},
        {"OSDPROCESSORS zero", 8, 0, "0", nullptr, multi, 7, 8},
        {"OSDPROCESSORS negative", 8, 0, "-3", nullptr, multi, 7, 8},
        {"OSDPROCESSORS overflowing", 8, 0, "99999999999", nullptr, multi, 7, 8},
        {"OSDPROCESSORS overflowing int only", 8, 0, "4294967298", nullptr, multi, 7, 8},
        {"numprocessors 1, plain", 8, 1, nullptr, nullptr, 0, 0, 1},
        {"numprocessors 1, high frequency", 8, 1, nullptr, nullptr, hf, 0, 1},
        {"numprocessors 1, io", 8, 1, nullptr, nullptr, io, 1, 1},
        {"numprocessors 1, multi", 8, 1, nullptr, nullptr, multi, 0, 1},
        {"numprocessors beats OSDPROCESSORS", 8, 3, "2", nullptr, multi, 2, 3},
        {"numprocessors capped at 4x the cpus", 2, 100, nullptr, nullptr, multi, 7, 8},
        {"OSDWORKQUEUEMAXTHREADS=0, multi", 8, 0, nullptr, "0", multi, 0, 1},
        {"OSDWORKQUEUEMAXTHREADS=0, io", 8, 0, nullptr, "0", io, 0, 1},
        {"OSDWORKQUEUEMAXTHREADS=-5", 8, 0, nullptr, "-5", multi, 0, 1},
        {"OSDWORKQUEUEMAXTHREADS=3", 8, 0, nullptr, "3", multi, 3, 4},
        {"OSDWORKQUEUEMAXTHREADS reads the leading integer", 8, 0, nullptr, "2abc", multi, 2, 3},
        {"OSDWORKQUEUEMAXTHREADS above the count", 8, 0, nullptr, "12", multi, 7, 8},
        {"OSDWORKQUEUEMAXTHREADS non-numeric", 8, 0, nullptr, "x", multi, 7, 8},
        {"OSDWORKQUEUEMAXTHREADS overflowing", 8, 0, nullptr, "99999999999", multi, 7, 8},
        {"OSDWORKQUEUEMAXTHREADS overflowing negative", 8, 0, nullptr, "-99999999999", multi, 7, 8},
        {"64 cpus, multi", 64, 0, nullptr, nullptr, multi, 16, 17},
        {"64 cpus, high-frequency multi", 64, 0, nullptr, nullptr, hf | multi, 3, 4},
        {"1 cpu, io", 1, 0, nullptr, nullptr, io, 1, 1},
        {"1 cpu, multi", 1, 0, nullptr, nullptr, multi, 0, 1},
        {"1 cpu, plain", 1, 0, nullptr, nullptr, 0, 0, 1},
    };
    // Some rows worked through: 8 CPUs give a multi queue 8 - 1 = 7 workers. A request for 100 on
    // 2 CPUs is cut to 4 * 2 = 8 and again gives 7. With 64 CPUs the 63 are cut to 16. 4294967298
    // is 2^32 + 2 and would become 2 if squeezed into an int, so the 7 workers expected there show
    // that the value is rejected.
    for (auto const &c : cases)
    {
        // All settings must be made before the queue is created, because they decide how many
        // workers it starts.
        osd_num_processors = c.numprocessors;
        setenv_or_clear("OSDPROCESSORS", c.osdprocessors);
        setenv_or_clear("OSDWORKQUEUEMAXTHREADS", c.maxthreads);
        osd_work_queue_ptr const queue = make_queue(c.flags, c.cpus);
        EXPECT_EQ(osd::detail::work_queue_workers(queue.get()), c.workers) << c.label;
        EXPECT_EQ(osd::detail::work_queue_records(queue.get()), c.records) << c.label;
    }
}

TEST_F(WorkQueueTest, ProcessorCountComesFromTheCpus)
{
    osd::detail::set_cpu_count_override(8);
    EXPECT_EQ(osd_get_num_processors(true), 8);
    // Passing false limits the count to four: 8 becomes 4 below, and 2 stays 2.
    EXPECT_EQ(osd_get_num_processors(false), 4);
    osd::detail::set_cpu_count_override(2);
    EXPECT_EQ(osd_get_num_processors(false), 2);

    // The real count is that of the affinity mask.
    osd::detail::set_cpu_count_override(0);
    cpu_set_t mask;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(mask), &mask), 0);
    // The mask can hold fewer CPUs than the machine has, for example when the tests run under
    // taskset.
    EXPECT_EQ(osd_get_num_processors(true), CPU_COUNT(&mask));
}

TEST_F(WorkQueueTest, WithoutWorkersItemsRunInTheQueuingCall)
{
    struct record
    {
        std::atomic<int> calls{0};
        std::thread::id thread;
        int threadid = -1;
    };
    auto const callback = [](void *param, int threadid) -> void *
    {
        auto &r = *static_cast<record *>(param);
        // Thread and id are stored before the counter goes up. In the direct case all three are
        // written by the queuing thread itself.
        r.thread = std::this_thread::get_id();
        r.threadid = threadid;
        ++r.calls;
        return param;
    };

    // This setting outweighs the 8 CPUs injected below, so each of the three kinds of queue gets
    // no worker.
    osd_num_processors = 1;
    for (int const flags : {0, WORK_QUEUE_HIGH_FREQUENCY, WORK_QUEUE_MULTI})
    {
        osd_work_queue_ptr const queue = make_queue(flags, 8);
        ASSERT_EQ(osd::detail::work_queue_workers(queue.get()), 0);
        record r;
        // A step of 0 passes the same record to all three runs. The returned handle belongs to the
        // last one.
        osd_work_item *const item = osd_work_item_queue_multiple(queue.get(), callback, 3, &r, 0, 0);
        EXPECT_EQ(r.calls, 3) << "ran before the call returned, flags " << flags;
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.threadid, 0);
        EXPECT_EQ(osd_work_queue_items(queue.get()), 0);
        // Nothing is left to wait for, so even a zero timeout succeeds.
        EXPECT_TRUE(osd_work_queue_wait(queue.get(), 0));
        EXPECT_TRUE(osd_work_item_wait(item, 0));
        EXPECT_EQ(osd_work_item_result(item), &r);
        osd_work_item_release(item);
    }

    // An input/output queue keeps its worker.
    osd_work_queue_ptr const io = make_queue(WORK_QUEUE_IO, 8);
    ASSERT_EQ(osd::detail::work_queue_workers(io.get()), 1);
    record r;
    osd_work_item *const item = osd_work_item_queue(io.get(), callback, &r, 0);
    ASSERT_TRUE(osd_work_item_wait(item, forever));
    // Here the callback ran on the worker. Its id is still 0, because ids count the records within
    // a queue and do not name threads.
    EXPECT_NE(r.thread, std::this_thread::get_id());
    EXPECT_EQ(r.threadid, 0);
    osd_work_item_release(item);
}

TEST_F(WorkQueueTest, KernelListsTheWorkersUnderTaskset)
{
    ZELK_REQUIRE_TOOL("taskset");
    cpu_set_t mask;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(mask), &mask), 0);
    // taskset below asks for CPUs 0 to 3. With one of them missing the probe would see fewer, and
    // the expected three workers would be wrong.
    for (int cpu = 0; cpu < 4; ++cpu)
    {
        if (!CPU_ISSET(cpu, &mask))
            GTEST_SKIP() << "CPUs 0-3 are not all available to this process";
    }

    // The close-on-exec flag keeps the original descriptors out of the child, and only the copies
    // made as its standard input and output survive. Otherwise the child would hold the write end
    // of its own input and could not see that input end.
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    char const *const argv[] = {"taskset", "-c", "0-3", ZELK_OSDSYNC_PROBE, nullptr};
    pid_t pid = -1;
    int const spawned = ::posix_spawnp(&pid, "taskset", &actions, nullptr, const_cast<char **>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Checked only after the file actions and the child's pipe ends have been cleaned up, so a
    // failed spawn does not leave them behind.
    ASSERT_EQ(spawned, 0);

    std::string line;
    char c;
    // Reads one byte at a time up to the line end, so the threads are counted only after the probe
    // has reported. If the probe dies early, the closed pipe ends the loop too.
    while (::read(from_child[0], &c, 1) == 1 && c != '\n')
        line += c;

    // taskset execs the probe, so the pid is the probe's; count the threads named as workers.
    int workers = 0;
    std::string const task_folder = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception. The count then stays 0 and the last check fails.
    for (auto const &task : std::filesystem::directory_iterator(task_folder, ec))
    {
        std::string const comm = zelk::test::read_file((task.path() / "comm").string());
        // The kernel keeps at most 15 characters of a thread name and ends the file with a line
        // break. This name has 14, so it appears whole.
        if (comm != "osd_work_queue\n")
            continue;
        ++workers;
        std::ifstream status(task.path() / "status");
        std::string field;
        while (std::getline(status, field))
        {
            if (field.starts_with("Cpus_allowed_list:"))
            {
                // The label is 18 characters long, so the search for the value starts right behind
                // it and skips the blanks.
                EXPECT_EQ(field.substr(field.find_first_not_of(" \t", 18)), "0-3");
            }
        }
    }

    ::close(to_child[1]);
    ::close(from_child[0]);
    // Closing the write end above ended the probe's standard input. Only after that is its exit
    // awaited.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(line, "ready 3");
    EXPECT_EQ(workers, 3);
}

TEST_F(WorkQueueTest, WorkersHaveSignalStacksAndTheirPriority)
{
    // Plain fields are enough: the worker fills them, and the test reads them only after waiting
    // for the item.
    struct seen
    {
        int tid = 0;
        int nice = 0;
        bool altstack = false;
        std::size_t altstack_size = 0;
    };
    auto const callback = [](void *param, int) -> void *
    {
        auto &s = *static_cast<seen *>(param);
        s.tid = osd::current_thread_id();
        errno = 0;
        // On Linux the nice value belongs to the thread, so a thread id is passed where the call
        // speaks of a process.
        s.nice = ::getpriority(PRIO_PROCESS, id_t(s.tid));
        stack_t stack{};
        ::sigaltstack(nullptr, &stack);
        // With a null first argument the call above only asks for the current state. SS_DISABLE
        // means the thread has no signal stack.
        s.altstack = !(stack.ss_flags & SS_DISABLE);
        s.altstack_size = stack.ss_size;
        return nullptr;
    };

    int const own_nice = ::getpriority(PRIO_PROCESS, id_t(osd::current_thread_id()));
    bool may_raise = false;
    // Tries the higher priority on a short-lived thread, because a change on the test's own thread
    // would stay and be inherited by the workers created later. The outcome depends on the rights
    // of the user running the tests.
    std::thread([&] { may_raise = ::setpriority(PRIO_PROCESS, id_t(osd::current_thread_id()), -5) == 0; }).join();

    for (int const flags : {0, WORK_QUEUE_IO})
    {
        osd_work_queue_ptr const queue = make_queue(flags, 2);
        seen s;
        osd_work_item *const item = osd_work_item_queue(queue.get(), callback, &s, 0);
        ASSERT_TRUE(osd_work_item_wait(item, forever));
        osd_work_item_release(item);
        EXPECT_NE(s.tid, osd::current_thread_id());
        EXPECT_TRUE(s.altstack) << flags;
        EXPECT_EQ(s.altstack_size, osd::thread_signal_stack::size());
        // Only the input/output worker is raised to -5, and only where the system allows it. In
        // the other cases the worker keeps the nice value of the thread that created the queue.
        EXPECT_EQ(s.nice, (flags & WORK_QUEUE_IO) && may_raise ? -5 : own_nice) << flags;
    }
}

//**************************************************************************
//  Items
//**************************************************************************

TEST_F(WorkQueueTest, ParametersStepInBytesAndItemsRunInOrder)
{
    struct log
    {
        std::mutex lock;
        std::vector<std::uintptr_t> params;
    };
    // The callback parameter is itself what is being tested, so the log has to be reached another
    // way. A lambda converted to a plain function pointer cannot capture, hence the static
    // pointer.
    static log *current = nullptr;
    auto const callback = [](void *param, int) -> void *
    {
        std::lock_guard const guard(current->lock);
        current->params.push_back(reinterpret_cast<std::uintptr_t>(param));
        return param;
    };

    osd_work_queue_ptr const queue = make_queue(0, 2);
    ASSERT_EQ(osd::detail::work_queue_workers(queue.get()), 1);
    char buffer[64];
    // As offsets from the buffer, the first case gives 0, 3, 6, 9, 12 and the second 40, 33, 26,
    // 19. The null base gives the plain values 0, 1, 2, 3.
    struct
    {
        void *base;
        int count;
        int step;
    } const cases[] = {
        {buffer, 5, 3},       // bytes, not elements
        {buffer + 40, 4, -7}, // backwards
        {buffer, 3, 0},       // the same parameter every time
        {nullptr, 4, 1},      // an index in place of a pointer
    };
    for (auto const &c : cases)
    {
        log l;
        current = &l;
        osd_work_item *const last = osd_work_item_queue_multiple(queue.get(), callback, c.count, c.base, c.step, 0);
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(osd_work_item_wait(last, forever));
        // The log is local to this pass of the loop, so no callback may still be running when it
        // ends.
        drain(queue.get());
        auto const base = reinterpret_cast<std::uintptr_t>(c.base);
        std::vector<std::uintptr_t> expected;
        // The addresses are computed as integers, because stepping a null pointer is not valid
        // pointer arithmetic, and a negative step needs signed multiplication.
        for (int i = 0; i < c.count; ++i)
            expected.push_back(base + std::uintptr_t(std::intptr_t(i) * c.step));
        std::lock_guard const guard(l.lock);
        EXPECT_EQ(l.params, expected) << c.count << " by " << c.step;
        // The handle stands for the last of the items, so its result is the last parameter.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(osd_work_item_result(last)), expected.back());
        osd_work_item_release(last);
    }
    current = nullptr;
}

TEST_F(WorkQueueTest, CountBelowOneQueuesNothing)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    std::atomic<int> calls{0};
    for (int const count : {0, -1, -1000})
    {
        EXPECT_EQ(osd_work_item_queue_multiple(queue.get(), count_call, count, &calls, 0, 0), nullptr);
        EXPECT_EQ(osd_work_queue_items(queue.get()), 0);
    }
    // The refused calls did not even create an item, so nothing was left behind for the free list.
    EXPECT_EQ(osd::detail::work_queue_items_made(queue.get()), 0);

    // The list and its tail are intact: later items still arrive and run.
    osd_work_item *const item = osd_work_item_queue_multiple(queue.get(), count_call, 2, &calls, 0, 0);
    ASSERT_TRUE(osd_work_item_wait(item, forever));
    drain(queue.get());
    EXPECT_EQ(calls, 2);
    osd_work_item_release(item);
}

TEST_F(WorkQueueTest, AutoReleaseItemsReturnNullAndAreReused)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    gate g;
    std::atomic<int> calls{0};
    // An auto-release item gives no handle, since the queue may reuse it as soon as it has run.
    EXPECT_EQ(osd_work_item_queue(queue.get(), gate::callback, &g, WORK_ITEM_AUTO_RELEASE), nullptr);
    g.await_start();

    // The single worker runs in order, so once this item is done the first one is back on the free list.
    osd_work_item *const marker = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    // Opened only after the marker is queued. The gate item is still in use at that point, so the
    // marker has to be a second item.
    g.let_through();
    ASSERT_TRUE(osd_work_item_wait(marker, forever));
    EXPECT_EQ(osd::detail::work_queue_items_made(queue.get()), 2);

    EXPECT_EQ(osd_work_item_queue(queue.get(), count_call, &calls, WORK_ITEM_AUTO_RELEASE), nullptr);
    drain(queue.get());
    EXPECT_EQ(osd::detail::work_queue_items_made(queue.get()), 2) << "the auto-release item was reused";
    // The marker and the reused item each count once. The first item ran the gate callback, which
    // keeps its own count.
    EXPECT_EQ(calls, 2);

    osd_work_item_release(marker);
}

TEST_F(WorkQueueTest, ReleasedItemsAreReused)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    std::atomic<int> calls{0};
    osd_work_item *const first = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    ASSERT_TRUE(osd_work_item_wait(first, forever));
    osd_work_item_release(first);
    osd_work_item *const again = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    // The released item was the only one on the free list, so the next call must hand out the same
    // pointer.
    EXPECT_EQ(again, first);
    ASSERT_TRUE(osd_work_item_wait(again, forever)) << "its event is reset for the new run";
    EXPECT_EQ(calls, 2);
    osd_work_item_release(again);
    osd_work_item_release(again); // a second release leaves the free list intact
    osd_work_item *const a = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    osd_work_item *const b = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    // If the double release had put the item on the free list twice, both calls would receive the
    // same one.
    EXPECT_NE(a, b);
    // The free list held one item, so the first of these two calls reused it and only the second
    // had to create another.
    EXPECT_EQ(osd::detail::work_queue_items_made(queue.get()), 2);
    drain(queue.get());
    osd_work_item_release(a);
    osd_work_item_release(b);
}

TEST_F(WorkQueueTest, WaitingTwiceOnAnItem)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    gate g;
    osd_work_item *const item = osd_work_item_queue(queue.get(), gate::callback, &g, 0);
    EXPECT_FALSE(osd_work_item_wait(item, osd_ticks_per_second() / 1000));
    EXPECT_FALSE(osd_work_item_wait(item, osd_ticks_per_second() / 1000)) << "the second wait waits again";
    EXPECT_FALSE(osd_work_queue_wait(queue.get(), osd_ticks_per_second() / 1000));
    // An item counts until its callback has finished, so the one held in the gate is included.
    EXPECT_EQ(osd_work_queue_items(queue.get()), 1);
    g.let_through();
    EXPECT_TRUE(osd_work_item_wait(item, forever));
    // Completion is remembered. The successful wait above did not use it up as it would with an
    // auto-reset event.
    EXPECT_TRUE(osd_work_item_wait(item, 0)) << "done: true at once";
    EXPECT_EQ(osd_work_item_result(item), &g);
    EXPECT_EQ(g.runs, 1);
    osd_work_item_release(item);
}

// The stress suite also runs alone under ThreadSanitizer (label tsan).
class WorkQueueStress : public WorkQueueTest
{
};

TEST_F(WorkQueueStress, SeveralThreadsWaitOnOneItem)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    gate g;
    osd_work_item *const item = osd_work_item_queue(queue.get(), gate::callback, &g, 0);
    std::atomic<int> finished{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                // Short timeouts make the waiters leave and re-enter the wait while others are
                // inside, and in the end each of the four has to learn that the item is done.
                while (!osd_work_item_wait(item, osd_ticks_per_second() / 100))
                {
                }
                ++finished;
            });
    g.let_through();
    // All waiters must be gone before the release, because a released item can be handed out for
    // other work.
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(finished, 4);
    osd_work_item_release(item);
}

TEST_F(WorkQueueTest, MultiQueueWaiterHelpsWithTheLastRecord)
{
    osd_work_queue_ptr const queue = make_queue(WORK_QUEUE_MULTI, 2);
    // Two CPUs give one worker with record 0, which leaves record 1 for a waiting caller.
    ASSERT_EQ(osd::detail::work_queue_workers(queue.get()), 1);
    ASSERT_EQ(osd::detail::work_queue_records(queue.get()), 2);

    struct helper
    {
        gate *blocker;
        std::thread::id thread;
        int threadid = -1;
    };
    gate g;
    helper h{&g, {}, -1};
    osd_work_item_queue(queue.get(), gate::callback, &g, WORK_ITEM_AUTO_RELEASE);
    g.await_start();
    // The only worker is busy, so only the waiting caller can run this one.
    osd_work_item_queue(
        queue.get(),
        [](void *param, int threadid) -> void *
        {
            auto &self = *static_cast<helper *>(param);
            self.thread = std::this_thread::get_id();
            self.threadid = threadid;
            // Opens the gate that holds the worker. The worker can finish only if this item runs
            // on another thread, which is the waiting one.
            self.blocker->let_through();
            return nullptr;
        },
        &h, WORK_ITEM_AUTO_RELEASE);
    // If waiting did not include helping, the gate would stay shut and this call would not return.
    drain(queue.get());
    EXPECT_EQ(h.thread, std::this_thread::get_id());
    EXPECT_EQ(h.threadid, 1);
    EXPECT_EQ(osd_work_queue_items(queue.get()), 0);
}

TEST_F(WorkQueueTest, FreeingAQueueDropsWaitingItems)
{
    // Ownership leaves the smart pointer here, because the queue is freed explicitly below and
    // must not be freed a second time.
    osd_work_queue *const queue = make_queue(0, 2).release();
    gate g;
    std::atomic<int> calls{0};
    osd_work_item_queue(queue, gate::callback, &g, WORK_ITEM_AUTO_RELEASE);
    g.await_start();
    // With the only worker held in the gate, these five items and the one after them can only
    // wait.
    osd_work_item_queue_multiple(queue, count_call, 5, &calls, 0, WORK_ITEM_AUTO_RELEASE);
    osd_work_item *const kept = osd_work_item_queue(queue, count_call, &calls, 0);
    ASSERT_NE(kept, nullptr);

    // Freeing runs on its own thread, since it waits for a worker that cannot finish before this
    // thread opens the gate.
    std::thread freeing([queue] { osd_work_queue_free(queue); });
    // The queue lives until its worker, stuck in the gate, has been joined.
    while (!osd::detail::work_queue_exiting(queue))
        std::this_thread::yield();
    // Opened only once the queue is marked as exiting. Earlier, the worker could take up the
    // waiting items, and the count below would not stay 0.
    g.let_through();
    freeing.join();
    EXPECT_EQ(calls, 0) << "waiting items are dropped, not run";
    EXPECT_EQ(g.runs, 1);
}

TEST_F(WorkQueueTest, ReleaseNeverRecyclesARunningItem)
{
    osd_work_queue_ptr const queue = make_queue(0, 2);
    gate g;
    osd_work_item *const blocked = osd_work_item_queue(queue.get(), gate::callback, &g, 0);
    g.await_start();
    {
        zelk::test::output_capture capture;
        // A refused release returns false and gives nothing back. The handle remains usable and is
        // waited on again further down.
        EXPECT_FALSE(osd::detail::work_item_release(blocked, osd_ticks_per_second() / 100));
        EXPECT_EQ(capture.errors(),
                  "osd_work_item_release: work item still running after 100 seconds; it is not reused\n");
    }

    std::atomic<int> calls{0};
    osd_work_item *const next = osd_work_item_queue(queue.get(), count_call, &calls, 0);
    EXPECT_NE(next, blocked) << "handed out again while it runs";
    g.let_through();
    // One worker runs both items in order, so this also means that the blocked one has finished.
    ASSERT_TRUE(osd_work_item_wait(next, forever));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(osd_work_item_result(next), &calls);
    {
        zelk::test::output_capture capture;
        EXPECT_TRUE(osd::detail::work_item_release(next, osd_ticks_per_second()));
        EXPECT_EQ(capture.errors(), "");
    }

    // Only the released item comes back; the one refused stays out even after it finished.
    drain(queue.get());
    ASSERT_TRUE(osd_work_item_wait(blocked, forever));
    EXPECT_EQ(osd_work_item_queue(queue.get(), count_call, &calls, WORK_ITEM_AUTO_RELEASE), nullptr);
    drain(queue.get());
    EXPECT_EQ(osd_work_item_queue(queue.get(), count_call, &calls, WORK_ITEM_AUTO_RELEASE), nullptr);
    drain(queue.get());
    // The total is the refused item and the released one. Draining between the two auto-release
    // calls gives the item back before the next call asks for one, so no third is made.
    EXPECT_EQ(osd::detail::work_queue_items_made(queue.get()), 2);
}

TEST_F(WorkQueueTest, SteadyAutoReleaseQueuingAllocatesNothing)
{
    constexpr int batch = 32;
    for (int const flags : {0, WORK_QUEUE_MULTI, WORK_QUEUE_MULTI | WORK_QUEUE_HIGH_FREQUENCY, WORK_QUEUE_IO})
    {
        osd_work_queue_ptr const queue = make_queue(flags, 4);
        std::atomic<int> calls{0};
        // Warm up with room for a batch plus the items of the previous batch that every thread
        // may still be putting back when the next batch comes.
        int const warm = batch + osd::detail::work_queue_records(queue.get());
        // On a plain queue this is 32 + 1 = 33 items. A multi queue on 4 CPUs has 4 records, which
        // makes 36.
        osd_work_item_queue_multiple(queue.get(), count_call, warm, &calls, 0, WORK_ITEM_AUTO_RELEASE);
        drain(queue.get());

        // Cleared after the warm-up has drained, so the items created there are not counted.
        g_allocations = 0;
        g_count_allocations = true;
        for (int round = 0; round < 200; ++round)
        {
            osd_work_item_queue_multiple(queue.get(), count_call, batch, &calls, 0, WORK_ITEM_AUTO_RELEASE);
            drain(queue.get());
        }
        // Switched off before the checks, which may allocate memory of their own.
        g_count_allocations = false;
        EXPECT_EQ(g_allocations, 0) << "flags " << flags;
        // Also proves that no item was lost through reuse: with 36 warm-up items the total is 36 +
        // 200 * 32 = 6436.
        EXPECT_EQ(calls, warm + 200 * batch);
    }
}

//**************************************************************************
//  Stress (also run alone under ThreadSanitizer)
//**************************************************************************

namespace
{

struct stress_counter
{
    std::atomic<std::uint64_t> sum{0};
    // Counts callbacks whose id lies outside 0 to records - 1. Checking in the callback would be
    // awkward to report from a worker, so the test looks at the total at the end.
    std::atomic<int> seen_bad_threadid{0};
    // Not atomic: it is written before the producers start and only read after that.
    int records = 0;
};

// Global because a callback receives a single parameter, which is already taken up by the packed
// value.
stress_counter *g_stress = nullptr;

void *stress_add(void *param, int threadid)
{
    // The parameter holds value * 4 + queue index. For value 3 on queue 2 that is 14: 14 & 3 gives
    // 2 and 14 >> 2 gives 3.
    auto const value = reinterpret_cast<std::uintptr_t>(param);
    // Each queue's counters sit at the index packed in the low bits.
    stress_counter &counter = g_stress[value & 3];
    if (threadid < 0 || threadid >= counter.records)
        ++counter.seen_bad_threadid;
    counter.sum += value >> 2;
    // Adding 4 raises the value by one and leaves the index alone. It lets the producer tell the
    // result apart from the parameter it sent.
    return reinterpret_cast<void *>(value + 4);
}

} // namespace

TEST_F(WorkQueueStress, MultiProducerFourQueues)
{
    int const kinds[4] = {WORK_QUEUE_IO, WORK_QUEUE_MULTI, WORK_QUEUE_HIGH_FREQUENCY,
                          WORK_QUEUE_MULTI | WORK_QUEUE_HIGH_FREQUENCY};
    stress_counter counters[4];
    g_stress = counters;
    std::vector<osd_work_queue_ptr> queues;
    for (int q = 0; q < 4; ++q)
    {
        queues.push_back(make_queue(kinds[q], 4));
        // Must be filled in before any item is queued, since the callback compares its thread id
        // with it.
        counters[q].records = osd::detail::work_queue_records(queues.back().get());
    }

    constexpr int producers = 4;
    constexpr int rounds = 400;
    constexpr int batch = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&, p]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    for (int q = 0; q < 4; ++q)
                    {
                        osd_work_queue *const queue = queues[std::size_t(q)].get();
                        // Values 1 .. batch with the queue's index in the low bits; step 4 keeps it.
                        auto *const base = reinterpret_cast<void *>(std::uintptr_t(4 + q));
                        osd_work_item_queue_multiple(queue, stress_add, batch, base, 4, WORK_ITEM_AUTO_RELEASE);

                        // Producer p sends the value p + 1, so the four producers contribute
                        // different amounts to each queue.
                        auto *const single = reinterpret_cast<void *>(std::uintptr_t((p + 1) * 4 + q));
                        osd_work_item *const item = osd_work_item_queue(queue, stress_add, single, 0);
                        while (!osd_work_item_wait(item, osd_ticks_per_second() / 1000))
                        {
                        }
                        // Items are reused constantly here, so a wrong result would mean that two
                        // uses of one item were mixed up.
                        if (osd_work_item_result(item) != reinterpret_cast<void *>(std::uintptr_t(single) + 4))
                            ++failures;
                        osd_work_item_release(item);

                        // Producer p waits on the queues in rounds p, p + 16, p + 32 and so on, so
                        // the producers do it in different rounds. The outcome is ignored, as the
                        // others keep adding work.
                        if (round % 16 == p)
                            osd_work_queue_wait(queue, osd_ticks_per_second() / 1000);
                    }
                }
            });
    for (auto &t : threads)
        t.join();

    // The values 1 to 6 add up to 6 * 7 / 2 = 21, and the singles to 1 + 2 + 3 + 4 = 10. Each
    // queue must therefore reach 400 * (4 * 21 + 10) = 37600.
    std::uint64_t const per_round_batch = batch * (batch + 1) / 2;
    std::uint64_t singles = 0;
    for (int p = 0; p < producers; ++p)
        singles += std::uint64_t(p + 1);
    for (int q = 0; q < 4; ++q)
    {
        // The producers have ended, so nothing new arrives, but auto-release batches may still be
        // running. The sum is final only after this.
        drain(queues[std::size_t(q)].get());
        EXPECT_EQ(osd_work_queue_items(queues[std::size_t(q)].get()), 0);
        EXPECT_EQ(counters[q].sum, std::uint64_t(rounds) * (producers * per_round_batch + singles)) << q;
        EXPECT_EQ(counters[q].seen_bad_threadid, 0) << q;
    }
    EXPECT_EQ(failures, 0);
    // The queues go first. While their workers exist, the callback's global pointer has to stay
    // valid.
    queues.clear();
    g_stress = nullptr;
}
