/*
 * Runs a handshake between two threads through one real-time signal and one semaphore. start()
 * claims the process-wide slot, installs the handler and launches thread_run(), which signals the
 * target; the handler appends a sample at m_write and posts m_sampled, and the thread then pauses
 * before the next signal. stop() joins the thread before the signal is released. print_results()
 * stops sampling, then sorts and merges the samples in place inside the same buffer, so a report
 * uses up what was recorded.
 */
#include "profiler.h"

#include "fixedtext.h"
#include "stackwalk.h"
#include "symbols.h"

#include "emu/emucore.h"
#include "lib/osdcore/osdthread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <unordered_map>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Samples recorded per second of buffer.
constexpr std::uint64_t SAMPLES_PER_SECOND = 1000;
// Longest the sampler waits for one sample before it looks at the exit flag again.
constexpr long SAMPLE_WAIT_NS = 100'000'000;
// Groups in the report.
constexpr std::size_t REPORT_GROUPS = 30;

// The process's profiler while one samples: the signal handler finds it here.
std::atomic<sampling_profiler *> s_active{nullptr};

int profiler_signal() noexcept
{
    return SIGRTMIN + 4;
}

void sleep_ns(long nanoseconds) noexcept
{
    // The unslept remainder is written back into the request, so a sleep cut short by a signal
    // resumes for what is left. The argument must stay below one second.
    timespec remaining{0, nanoseconds};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

// Waits for the semaphore at most `nanoseconds`; false on time-out.
bool wait_for(sem_t &semaphore, long nanoseconds) noexcept
{
    // The deadline is an absolute time, so retrying after EINTR does not lengthen the wait, and
    // the monotonic clock keeps a change of the wall clock out of it.
    timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += nanoseconds;
    // Carry into seconds before the remainder is cut off: 950,000,000 + 100,000,000 ns gives
    // 1,050,000,000, hence one more second and 50,000,000 ns. An out-of-range tv_nsec would make
    // the wait fail.
    deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
    deadline.tv_nsec %= 1'000'000'000;
    while (::sem_clockwait(&semaphore, CLOCK_MONOTONIC, &deadline) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Real-time scheduling if the host grants it, else the highest nice value it grants.
void raise_own_priority() noexcept
{
    sched_param param{};
    param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    ::setpriority(PRIO_PROCESS, ::gettid(), -20);
}

std::uintptr_t const *sample_at(void const *p) noexcept
{
    return static_cast<std::uintptr_t const *>(p);
}

} // namespace

sampling_profiler::sampling_profiler(std::uint32_t max_seconds, std::uint8_t stack_depth)
    : m_stack_depth(stack_depth), m_stride(std::uint8_t(stack_depth + 2))
{
    if (stack_depth > MAX_STACK_DEPTH)
        throw std::invalid_argument("sampling_profiler: stack depth above 253");
    if (::sem_init(&m_sampled, 0, 0) != 0)
        throw emu_fatalerror("sampling_profiler::start: Failed to allocate sample buffer");
    // Widened first so the product is formed in 64 bits: 10 seconds at depth 3 give 10 * 1000 * 5
    // = 50,000 words.
    std::uint64_t const words = std::uint64_t(max_seconds) * SAMPLES_PER_SECOND * m_stride;
    // With no seconds asked for there is no mapping and m_end stays 0, so take_sample() turns
    // every sample away and thread_run() ends at once.
    if (words == 0)
        return;
    // A constructor that throws does not get its destructor run, so each failure from here on
    // destroys the semaphore itself.
    if (words > SIZE_MAX / sizeof(std::uintptr_t))
    {
        ::sem_destroy(&m_sampled);
        throw emu_fatalerror("sampling_profiler::start: Failed to allocate sample buffer");
    }
    // Anonymous memory comes zeroed, and only the pages that samples reach are ever committed.
    std::size_t const bytes = std::size_t(words) * sizeof(std::uintptr_t);
    void *const memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
    {
        ::sem_destroy(&m_sampled);
        throw emu_fatalerror("sampling_profiler::start: Failed to allocate sample buffer");
    }
    m_buffer = static_cast<std::uintptr_t *>(memory);
    m_buffer_bytes = bytes;
    m_end = std::size_t(words);
}

sampling_profiler::~sampling_profiler()
{
    stop();
    if (m_buffer)
        ::munmap(m_buffer, m_buffer_bytes);
    ::sem_destroy(&m_sampled);
}

void sampling_profiler::start()
{
    stop();
    sampling_profiler *expected = nullptr;
    // A signal handler gets no object pointer, so the process has one slot, and a second profiler
    // is refused while another holds it.
    if (!s_active.compare_exchange_strong(expected, this))
        throw emu_fatalerror("sampling_profiler::start: Failed to get thread handle for main thread");
    m_target = ::pthread_self();
    m_target_tid = ::gettid();

    struct sigaction action = {};
    action.sa_sigaction = signal_handler;
    // SA_SIGINFO supplies the interrupted context the walk starts from, and SA_RESTART resumes
    // many of the system calls the signal breaks into.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(profiler_signal(), &action, &m_old_action) != 0)
    {
        s_active.store(nullptr);
        throw emu_fatalerror("sampling_profiler::start: Failed to get thread handle for main thread");
    }
    m_signal_installed = true;

    // Set before the thread exists, because it reads them at once. m_write is left alone: a second
    // run without a report in between appends to the first.
    m_exit.store(false);
    m_outstanding.store(false);
    m_armed.store(true);
    try
    {
        m_thread = osd::start_host_thread("profiler", [this] { thread_run(); });
    }
    catch (std::system_error const &)
    {
        m_armed.store(false);
        release_signal();
        throw emu_fatalerror("sampling_profiler::start: Failed to create profiler thread");
    }
}

void sampling_profiler::stop()
{
    // A thread that ended by itself on a full buffer is still joinable, so the handler is released
    // in that case too.
    if (!m_thread.joinable())
        return;
    m_exit.store(true);
    m_thread.join();
    release_signal();
}

void sampling_profiler::release_signal() noexcept
{
    if (!m_signal_installed)
        return;
    // A signal still on its way is answered before the handler goes; when the target is not
    // the caller, give it a moment to take it.
    if (m_outstanding.load())
        wait_for(m_sampled, SAMPLE_WAIT_NS);
    // Ignoring the signal first discards one still pending, which the old action might not survive.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(profiler_signal(), &ignore, nullptr);
    ::sigaction(profiler_signal(), &m_old_action, nullptr);
    m_signal_installed = false;
    s_active.store(nullptr);
}

void sampling_profiler::signal_handler(int, siginfo_t *, void *context)
{
    int const saved_errno = errno;
    if (sampling_profiler *const profiler = s_active.load(std::memory_order_acquire))
    {
        if (::gettid() == profiler->m_target_tid)
        {
            if (profiler->m_armed.load(std::memory_order_acquire))
                profiler->take_sample(static_cast<ucontext_t *>(context));
            // Cleared even when nothing was recorded, and before the post, so the thread woken by
            // the semaphore finds the way free for the next signal.
            profiler->m_outstanding.store(false, std::memory_order_release);
            ::sem_post(&profiler->m_sampled);
        }
    }
    errno = saved_errno;
}

void sampling_profiler::take_sample(ucontext_t *context) noexcept
{
    std::size_t const position = m_write.load(std::memory_order_relaxed);
    if (position + m_stride > m_end)
        return;
    std::uintptr_t *const sample = m_buffer + position;
    sample[0] = 0;
    stack_walker walker;
    walker.reset(context);
    // Takes up to stack_depth + 1 frames. At depth 3 a sample has 5 words: the frame count, then
    // four addresses.
    for (int frame = 0; frame <= m_stack_depth; ++frame)
    {
        if (walker.unwind())
        {
            sample[1 + frame] = walker.address();
            ++sample[0];
        }
        else
        {
            // Unused words are zeroed because print_results() later replaces the count with a
            // tally and finds the end of the stack by the first 0; the buffer may also hold older
            // samples.
            for (; frame <= m_stack_depth; ++frame)
                sample[1 + frame] = 0;
            break;
        }
    }
    m_write.store(position + m_stride, std::memory_order_release);
}

void sampling_profiler::thread_run() noexcept
{
    raise_own_priority();
    while (!m_exit.load() && m_write.load(std::memory_order_acquire) < m_end)
    {
        // One signal in flight at a time: real-time signals queue, and a target that is slow to
        // take one must not find a burst waiting.
        if (!m_outstanding.load(std::memory_order_acquire))
        {
            m_outstanding.store(true, std::memory_order_release);
            if (::pthread_kill(m_target, profiler_signal()) != 0)
            {
                m_outstanding.store(false);
                break;
            }
        }
        // On a time-out the loop goes round to look at m_exit, and sends no second signal while
        // m_outstanding is set.
        if (!wait_for(m_sampled, SAMPLE_WAIT_NS))
            continue;
        sleep_ns(1'000'000);
    }
    m_armed.store(false, std::memory_order_release);
}

int sampling_profiler::compare_address(void const *a, void const *b)
{
    std::uintptr_t const *const left = sample_at(a);
    std::uintptr_t const *const right = sample_at(b);
    // Compares the frames both have: {2, A, B} and {3, A, B, C} are equal so far, and the counts
    // then put the shorter first.
    std::uintptr_t const frames = std::min(left[0], right[0]);
    for (std::uintptr_t i = 1; i <= frames; ++i)
    {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    if (left[0] != right[0])
        return left[0] < right[0] ? -1 : 1;
    return 0;
}

int sampling_profiler::compare_frequency(void const *a, void const *b)
{
    std::uintptr_t const *const left = sample_at(a);
    std::uintptr_t const *const right = sample_at(b);
    if (left[0] != right[0])
        return left[0] > right[0] ? -1 : 1;
    if (left[1] != right[1])
        return left[1] < right[1] ? -1 : 1;
    return 0;
}

void sampling_profiler::print_results(symbol_manager &symbols)
{
    stop();
    symbols.fill_symbol_cache();

    std::size_t const count = sample_count();
    std::size_t const bytes = std::size_t(m_stride) * sizeof(std::uintptr_t);
    auto sample = [this](std::size_t index) { return m_buffer + index * m_stride; };

    // The innermost frame becomes the start of its function, so samples in one function group.
    std::unordered_map<std::uintptr_t, std::uintptr_t> function_start;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Samples at 0x1010 and 0x1024 in a function starting at 0x1000 both become 0x1000. Outer
        // frames keep their call addresses, so different call sites stay separate groups.
        std::uintptr_t &innermost = sample(i)[1];
        auto const found = function_start.find(innermost);
        if (found != function_start.end())
        {
            innermost = found->second;
            continue;
        }
        symbols.symbol_for_address(innermost);
        function_start.emplace(innermost, symbols.last_base());
        innermost = symbols.last_base();
    }

    if (count > 0)
        std::qsort(m_buffer, count, bytes, compare_address);

    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count;)
    {
        // The first sample of a run keeps its frame count until the run ends, since
        // compare_address() reads it; the others drop to 0 once compared. Sorted stacks A A A B B
        // end with counts 3 0 0 2 0.
        std::size_t run = i + 1;
        while (run < count && compare_address(sample(i), sample(run)) == 0)
            sample(run++)[0] = 0;
        sample(i)[0] = run - i;
        total += run - i;
        i = run;
    }

    if (count > 0)
        std::qsort(m_buffer, count, bytes, compare_frequency);

    fixed_text<32> pointer;
    for (std::size_t i = 0; i < count && i < REPORT_GROUPS && sample(i)[0] != 0; ++i)
    {
        std::uintptr_t const *const group = sample(i);
        pointer.clear();
        pointer.append_pointer(group[1]);
        std::printf("%4.1f%% - %6d : %s%s\n", double(group[0]) * 100.0 / double(total), int(group[0]), pointer.c_str(),
                    symbols.symbol_for_address(group[1], true));
        for (std::size_t frame = 2; frame < m_stride && group[frame] != 0; ++frame)
        {
            pointer.clear();
            pointer.append_pointer(group[frame]);
            std::printf("                 %s%s\n", pointer.c_str(), symbols.symbol_for_address(group[frame], true));
        }
        std::printf("\n");
    }
    std::fflush(stdout);

    // The samples were rewritten into groups: they cannot be reported twice.
    m_write.store(0);
    symbols.clear_symbol_cache();
}
