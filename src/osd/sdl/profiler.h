// A statistical profiler of one thread: a sampling thread interrupts the target about once a
// millisecond; the target records its own call stack in a signal handler, into a buffer that
// was allocated up front. The report groups identical stacks, most frequent first.
#ifndef ZELK_OSD_SDL_PROFILER_H
#define ZELK_OSD_SDL_PROFILER_H

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>
#include <ucontext.h>

class symbol_manager;

class sampling_profiler
{
public:
    // Deepest stack a sample can take: one more would wrap the 8-bit entry stride.
    static constexpr int MAX_STACK_DEPTH = 253;

    // Allocates the sample buffer: 1000 samples a second for max_seconds, of stack_depth + 1
    // frames each. Throws emu_fatalerror when the host cannot give it.
    sampling_profiler(std::uint32_t max_seconds, std::uint8_t stack_depth);
    ~sampling_profiler();
    sampling_profiler(sampling_profiler const &) = delete;
    sampling_profiler &operator=(sampling_profiler const &) = delete;

    // Starts sampling the calling thread until stop() or a full buffer. Throws emu_fatalerror
    // when the sampling signal or thread cannot be set up.
    void start();
    // Ends sampling and waits for the sampling thread; does nothing when not sampling.
    void stop();
    // Prints the report on standard output (stopping first if need be).
    void print_results(symbol_manager &symbols);

    std::size_t sample_count() const noexcept { return m_write.load(std::memory_order_acquire) / m_stride; }
    std::size_t capacity() const noexcept { return m_end / m_stride; }

    // Orderings of samples for the report: by frames (innermost first, fewer frames first on a
    // tie), and by count (larger first, then by innermost frame).
    static int compare_address(void const *a, void const *b);
    static int compare_frequency(void const *a, void const *b);

private:
    static void signal_handler(int signal, siginfo_t *info, void *context);
    void take_sample(ucontext_t *context) noexcept;
    void thread_run() noexcept;
    void release_signal() noexcept;

    pthread_t m_target{};
    pid_t m_target_tid = 0;
    std::thread m_thread;
    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_outstanding{false};
    std::uint8_t m_stack_depth;
    std::uint8_t m_stride;
    std::uintptr_t *m_buffer = nullptr;
    std::size_t m_buffer_bytes = 0;
    std::atomic<std::size_t> m_write{0}; // in words
    std::size_t m_end = 0;               // in words
    sem_t m_sampled;
    struct sigaction m_old_action = {};
    bool m_signal_installed = false;
};

#endif
