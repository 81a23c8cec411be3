/*
 * Checks that host threads get an alternate signal stack, a name the kernel shows and a record of
 * their own stack bounds, judging by kernel state and the addresses of locals. Thread bodies write
 * into the test's locals by reference, and the join straight after the start makes those values
 * ready to read. The last test needs a real stack overflow, so it runs in a forked child whose
 * signal handler reports back through a pipe and the exit status.
 */
#include "lib/osdcore/osdthread.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

stack_t current_signal_stack()
{
    // With a null first argument sigaltstack only reports the calling thread's setting and changes
    // nothing.
    stack_t stack{};
    ::sigaltstack(nullptr, &stack);
    return stack;
}

} // namespace

TEST(OsdThread, SignalStackIsInstalledAndThePreviousComesBack)
{
    stack_t const before = current_signal_stack();
    {
        osd::thread_signal_stack const outer;
        ASSERT_TRUE(outer.installed());
        stack_t const first = current_signal_stack();
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        EXPECT_EQ(first.ss_size, osd::thread_signal_stack::size());
        EXPECT_GE(first.ss_size, std::size_t(::sysconf(_SC_MINSIGSTKSZ)));
        {
            // Nested on the same thread: it must install a different stack, and its end must bring
            // back outer's rather than just disable signal stacks.
            osd::thread_signal_stack const inner;
            EXPECT_NE(current_signal_stack().ss_sp, first.ss_sp);
        }
        EXPECT_EQ(current_signal_stack().ss_sp, first.ss_sp);
    }
    stack_t const after = current_signal_stack();
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
    EXPECT_EQ(after.ss_sp, before.ss_sp);
}

TEST(OsdThread, HostThreadsRecordTheirStackBounds)
{
    osd::stack_bounds before{}, seen{};
    std::uintptr_t local = 0;
    osd::start_host_thread("zelk_bounds",
                           [&]
                           {
                               int here = 0;
                               // A local's address must lie strictly between the bounds recorded
                               // for the thread that owns it.
                               local = reinterpret_cast<std::uintptr_t>(&here);
                               seen = osd::thread_stack_bounds();
                           })
        .join();
    std::thread([&] { before = osd::thread_stack_bounds(); }).join();
    EXPECT_EQ(before.high, 0u); // a thread the host did not start has none
    EXPECT_GT(local, seen.low);
    EXPECT_LT(local, seen.high);
    EXPECT_GT(seen.guard, 0u);

    // The main thread's own record, with the kernel's gap as its guard.
    osd::record_thread_stack_bounds();
    osd::stack_bounds const main = osd::thread_stack_bounds();
    int here = 0;
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(&here), main.low);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(&here), main.high);
    EXPECT_GT(main.guard, 0u);
    EXPECT_NE(main.low, seen.low);
}

TEST(OsdThread, HostThreadsAreNamedAndHaveASignalStack)
{
    int tid = 0;
    stack_t seen{};
    osd::start_host_thread("zelk_probe_thread_long_name",
                           [&]
                           {
                               tid = osd::current_thread_id();
                               seen = current_signal_stack();
                           })
        .join();
    EXPECT_NE(tid, osd::current_thread_id());
    EXPECT_FALSE(seen.ss_flags & SS_DISABLE);
    EXPECT_EQ(seen.ss_size, osd::thread_signal_stack::size());
    // The kernel keeps 15 bytes of a name.
    osd::start_host_thread("named",
                           [&]
                           {
                               std::string const path =
                                   "/proc/self/task/" + std::to_string(osd::current_thread_id()) + "/comm";
                               EXPECT_EQ(zelk::test::read_file(path), "named\n");
                           })
        .join();
    osd::start_host_thread("zelk_probe_thread_long_name",
                           [&]
                           {
                               std::string const path =
                                   "/proc/self/task/" + std::to_string(osd::current_thread_id()) + "/comm";
                               // The 27-character name is cut to its first 15 rather than refused;
                               // the newline is added by the comm file.
                               EXPECT_EQ(zelk::test::read_file(path), "zelk_probe_thre\n");
                           })
        .join();
}

namespace
{

// Keeps to write and _exit, which are async-signal-safe, because the interrupted thread may have
// been stopped anywhere. Status 42 marks that the handler was reached.
void on_overflow(int, siginfo_t *, void *)
{
    static char const text[] = "caught";
    [[maybe_unused]] ssize_t const written = ::write(STDOUT_FILENO, text, sizeof(text) - 1);
    ::_exit(42);
}

volatile int g_never = -1; // an exit the compiler cannot rule out

[[gnu::noinline]] int recurse(int depth)
{
    if (depth == g_never)
        return 0;
    // Makes each frame at least 512 bytes. Reading pad[0] after the inner call keeps the recursion
    // from turning into a loop that uses no stack.
    volatile char pad[512];
    pad[0] = char(depth);
    return recurse(depth + 1) + pad[0];
}

} // namespace

TEST(OsdThread, FaultHandlerRunsAfterAStackOverflow)
{
    // The point of the signal stack: with the thread's own stack used up, a handler can only run there.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t const pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        struct sigaction action
        {
        };
        action.sa_sigaction = on_overflow;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        // The overflow should end the whole child from inside the handler; getting past the join
        // gives status 1 instead.
        osd::start_host_thread("overflow", [] { recurse(0); }).join();
        ::_exit(1);
    }
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[64];
    // read gives 0 only once no write end is open, so the parent had to close its own copy first
    // or this loop would wait forever.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, std::size_t(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by SIGSEGV itself fails WIFEXITED, so this tells a handled fault from a fatal
    // one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    EXPECT_EQ(output, "caught");
}
