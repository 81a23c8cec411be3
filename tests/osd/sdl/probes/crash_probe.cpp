// Faults on request, with crash diagnostics on. Built unoptimised with debug information, its
// fault chain of C functions is what outside tools compare the report's stack crawl against.
//   crash_probe write|read|divide|illegal|breakpoint|overflow|threads|throw|abort
// (throw: a work-queue callback throws std::runtime_error("boom"); abort: abort() is called)
// It first writes "load bias 0x..." on standard error.
//   crash_probe noproc   starts diagnostics with procfs hidden (needs root); exits 77 when it
//                        cannot hide it

#include "osd/sdl/diagnostics.h"
#include "osd/sdl/symbols.h"

#include "emu/emucore.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdsync.h"
#include "lib/osdcore/osdthread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include <sys/mount.h>
#include <sys/resource.h>

// Keeps each function a separate frame with an unmangled name, and lets the fault itself happen
// where a sanitizer build would otherwise report it first.
#define PROBE_FAULT extern "C" __attribute__((noinline, no_sanitize_address, no_sanitize_undefined))

namespace
{
// Volatile, so the compiler cannot work out the division by zero in advance.
volatile int g_zero = 0;
// Depth counts up from 0 and so does not meet -1 before the stack runs out; volatile hides this
// from the compiler.
volatile int g_never = -1;
pthread_barrier_t g_barrier;

class console_output : public osd_output
{
public:
    console_output() { osd_output::push(this); }
    ~console_output() override { osd_output::pop(this); }
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        osd_write_console(channel, args, false);
    }
};

// Without procfs the executable's path cannot be found.
int start_without_procfs()
{
    // The order matters: a mount namespace of our own, then private propagation, and only then the
    // tmpfs over /proc. Without the second step the mount could spread to the parent namespace and
    // hide procfs for other processes.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return 77;
    console_output console;
    try
    {
        diagnostics_module::get_instance()->init_crash_diagnostics();
    }
    catch (emu_fatalerror const &error)
    {
        std::fprintf(stderr, "caught: %s\n", error.what());
        return 0;
    }
    // Reached when initialisation threw nothing; status 1 tells this apart from the caught error's
    // 0.
    return 1;
}
} // namespace

PROBE_FAULT void probe_write_fault()
{
    *reinterpret_cast<int volatile *>(std::uintptr_t(0x10)) = 1;
}

PROBE_FAULT void probe_read_fault()
{
    int const value = *reinterpret_cast<int volatile *>(std::uintptr_t(0x20));
    g_zero = value;
}

PROBE_FAULT void probe_divide_fault()
{
    int volatile numerator = 7;
    g_zero = numerator / g_zero;
}

PROBE_FAULT void probe_illegal_instruction()
{
    // On x86 this is an undefined instruction, raising SIGILL.
    __builtin_trap();
}

PROBE_FAULT void probe_breakpoint()
{
    // Raises SIGTRAP on x86.
    __asm__ volatile("int3");
}

PROBE_FAULT void probe_recurse(int depth)
{
    // Each level takes at least 4096 bytes, so an 8 MiB stack (8388608 bytes) is used up in fewer
    // than 2048 levels.
    char volatile pad[4096];
    pad[0] = char(depth);
    if (depth != g_never)
        probe_recurse(depth + 1);
    // Work left after the call keeps it from becoming a tail call, which would reuse the frame and
    // never fill the stack.
    pad[1] = pad[0];
}

PROBE_FAULT void probe_thread_fault()
{
    // Holds each thread until the other arrives, so both fault at nearly the same time.
    pthread_barrier_wait(&g_barrier);
    probe_write_fault();
}

void *probe_throwing_callback(void *, int)
{
    throw std::runtime_error("boom");
}

PROBE_FAULT void probe_throw_in_work_queue()
{
    osd_work_queue *const queue = osd_work_queue_alloc(WORK_QUEUE_IO);
    osd_work_item_queue(queue, probe_throwing_callback, nullptr, 0);
    // Waits here for the callback, so that main does not return before the exception is thrown.
    osd_work_queue_wait(queue, ~osd_ticks_t(0));
}

PROBE_FAULT void probe_abort()
{
    std::abort();
}

// Picks the fault by name. An unknown mode matches no branch and returns through probe_chain_outer
// to main, which exits with 1.
extern "C" __attribute__((noinline)) void probe_chain_inner(char const *mode)
{
    if (!std::strcmp(mode, "write"))
        probe_write_fault();
    else if (!std::strcmp(mode, "read"))
        probe_read_fault();
    else if (!std::strcmp(mode, "divide"))
        probe_divide_fault();
    else if (!std::strcmp(mode, "illegal"))
        probe_illegal_instruction();
    else if (!std::strcmp(mode, "breakpoint"))
        probe_breakpoint();
    else if (!std::strcmp(mode, "overflow"))
        probe_recurse(0);
    else if (!std::strcmp(mode, "throw"))
        probe_throw_in_work_queue();
    else if (!std::strcmp(mode, "abort"))
        probe_abort();
    else if (!std::strcmp(mode, "threads"))
    {
        // The barrier must exist before either thread starts, and its count of 2 matches the two
        // threads below.
        pthread_barrier_init(&g_barrier, nullptr, 2);
        std::thread first = osd::start_host_thread("first", probe_thread_fault);
        std::thread second = osd::start_host_thread("second", probe_thread_fault);
        first.join();
        second.join();
    }
}

extern "C" __attribute__((noinline)) void probe_chain_outer(char const *mode)
{
    probe_chain_inner(mode);
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    if (!std::strcmp(argv[1], "noproc"))
        return start_without_procfs();
    char line[64];
    // The longest line is 12 + 16 + 1 = 29 characters with a 64-bit value, so it fits in the
    // buffer uncut.
    int const length = std::snprintf(line, sizeof(line), "load bias 0x%lx\n", (unsigned long)executable_load_bias());
    if (::write(STDERR_FILENO, line, std::size_t(length)) != length)
        return 2;
    // The recursion is as deep as the stack is large: 8 MiB, whatever limit the probe inherits.
    struct rlimit stack;
    if (!std::strcmp(argv[1], "overflow") && ::getrlimit(RLIMIT_STACK, &stack) == 0)
    {
        // A soft limit may not exceed the hard one, so a lower hard limit wins. Linux checks the
        // limit as the main thread's stack grows, so the change affects this running process.
        stack.rlim_cur = std::min<rlim_t>(rlim_t(8) << 20, stack.rlim_max);
        ::setrlimit(RLIMIT_STACK, &stack);
    }
    // Must come before the chain, or the fault would happen without diagnostics.
    diagnostics_module::get_instance()->init_crash_diagnostics();
    probe_chain_outer(argv[1]);
    return 1;
}
