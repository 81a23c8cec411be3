// Core host services: ticks and sleeping.
#ifndef ZELK_OSD_OSDCORE_H
#define ZELK_OSD_OSDCORE_H

#include <cstdint>

// Ticks of the host's monotonic clock (nanoseconds on Linux).
using osd_ticks_t = std::uint64_t;

osd_ticks_t osd_ticks() noexcept;
osd_ticks_t osd_ticks_per_second() noexcept;

// Sleeps for at least the given number of ticks, truncated to whole milliseconds; 0 yields the processor.
void osd_sleep(osd_ticks_t duration) noexcept;

#endif
