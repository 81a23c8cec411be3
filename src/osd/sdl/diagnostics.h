// Crash diagnostics and the sampling profiler, reached through one process-wide object.
#ifndef ZELK_OSD_SDL_DIAGNOSTICS_H
#define ZELK_OSD_SDL_DIAGNOSTICS_H

#include "lib/osdcore/osdthread.h"

#include <cstdint>

class diagnostics_module
{
public:
    virtual ~diagnostics_module() = default;

    // Loads the symbols and installs the fault handlers that print a crash report on standard
    // error. Returns 0.
    virtual int init_crash_diagnostics() = 0;

    // Samples the calling thread's stack (stack_depth + 1 frames) about once a millisecond,
    // for at most max_seconds of samples. A depth above 253 is refused with a warning.
    virtual void start_profiler(std::uint32_t max_seconds, std::uint8_t stack_depth) = 0;
    virtual void stop_profiler() = 0;
    // The report of the samples on standard output.
    virtual void print_profiler_results() = 0;

    // The single instance, made on first use and destroyed at process exit.
    static diagnostics_module *get_instance();
};

// The report's name of a fault, from the signal, its code and the faulting address; a
// segmentation fault at the faulting thread's stack or just below it is a stack overflow.
// Async-signal-safe.
char const *exception_name(int signal, int code, std::uintptr_t address, osd::stack_bounds const &stack) noexcept;

#endif
