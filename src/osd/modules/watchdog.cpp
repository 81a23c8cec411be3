#include "watchdog.h"

#include "lib/osdcore/osdlib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

// The longest single wait; longer timeouts are waited in pieces so that no clock arithmetic
// overflows, whatever the timeout.
constexpr std::uint64_t WAIT_PIECE_MS = 24ULL * 60 * 60 * 1000;

// ticks * 1000 / ticks-per-second, truncated, without overflowing for any tick count.
std::uint64_t ticks_to_ms(osd_ticks_t ticks) noexcept
{
    osd_ticks_t const tps = osd_ticks_per_second();
    return ticks / tps * 1000 + ticks % tps * 1000 / tps;
}

} // namespace

osd_watchdog::osd_watchdog() : m_timeout(60 * osd_ticks_per_second()), m_thread([this] { watchdog_thread(); }) {}

osd_watchdog::~osd_watchdog()
{
    m_do_exit.store(1);
    reset();
    m_thread.join();
}

void osd_watchdog::setTimeout(int seconds)
{
    // A negative count wraps to a very long wait, as widening it does; the host refuses those.
    m_timeout.store(osd_ticks_t(std::int64_t(seconds)) * osd_ticks_per_second());
    reset();
}

bool osd_watchdog::wait_for_event(std::unique_lock<std::mutex> &lock, osd_ticks_t ticks)
{
    auto const woken = [this] { return m_signalled || m_do_exit.load(); };
    std::uint64_t remaining = ticks_to_ms(ticks);
    for (;;)
    {
        std::uint64_t const piece = std::min(remaining, WAIT_PIECE_MS);
        if (m_cond.wait_for(lock, std::chrono::milliseconds(piece), woken))
            return true;
        remaining -= piece;
        if (remaining == 0)
            return false;
    }
}

void osd_watchdog::fire(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    std::fflush(stdout);
    std::fputs("Terminating due to watchdog timeout\n", stderr);
    std::fflush(stderr);
    osd_process_kill();
}

void osd_watchdog::watchdog_thread()
{
    for (;;)
    {
        osd_ticks_t ticks = m_timeout.load();
        if (ticks == ~osd_ticks_t(0))
            ticks = 10000 * osd_ticks_per_second();

        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_signalled && !m_do_exit.load() && (ticks == 0 || !wait_for_event(lock, ticks)))
            fire(lock);

        // The exit check and the clearing share one hold of the lock: a destructor that sets
        // the event between them would otherwise have its wake-up cleared, and the thread would
        // wait out a whole timeout and fire while being joined.
        if (m_do_exit.load())
            return;
        m_signalled = false;
    }
}
