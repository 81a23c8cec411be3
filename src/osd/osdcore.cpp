/*
 * Reads the host's monotonic clock as one nanosecond count and sleeps in whole milliseconds,
 * giving up the processor for shorter requests.
 */
#include "osdcore.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

osd_ticks_t osd_ticks() noexcept
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return osd_ticks_t(ts.tv_sec) * 1'000'000'000u + osd_ticks_t(ts.tv_nsec);
}

osd_ticks_t osd_ticks_per_second() noexcept
{
    return 1'000'000'000u;
}

void osd_sleep(osd_ticks_t duration) noexcept
{
    osd_ticks_t const ms = duration / (osd_ticks_per_second() / 1000);
    if (ms == 0)
    {
        ::sched_yield();
        return;
    }
    timespec request{time_t(ms / 1000), long(ms % 1000) * 1'000'000L};
    timespec remaining;
    // A signal ends nanosleep early with EINTR and leaves the unslept time in remaining, which the
    // next pass sleeps.
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}
