// Ends the whole process when the emulation stops making progress: the host resets the
// watchdog on every video update, and a timeout without a reset kills the process.
#ifndef ZELK_OSD_MODULES_WATCHDOG_H
#define ZELK_OSD_MODULES_WATCHDOG_H

#include "lib/osdcore/osdcore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class osd_watchdog
{
public:
    // Starts waiting at once, with a timeout of 60 seconds.
    osd_watchdog();
    osd_watchdog(osd_watchdog const &) = delete;
    osd_watchdog &operator=(osd_watchdog const &) = delete;
    // Returns promptly, without firing, even while the thread waits.
    ~osd_watchdog();

    // Takes effect at the thread's next wait; also resets the watchdog.
    void setTimeout(int seconds);

    void reset()
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        if (!m_signalled)
        {
            m_signalled = true;
            m_cond.notify_all();
        }
    }

private:
    void watchdog_thread();
    // True when the event was set (or exit was asked for) before the ticks ran out.
    bool wait_for_event(std::unique_lock<std::mutex> &lock, osd_ticks_t ticks);
    [[noreturn]] static void fire(std::unique_lock<std::mutex> &lock);

    std::atomic<osd_ticks_t> m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false; // under m_mutex
    std::atomic<std::int32_t> m_do_exit = 0;
    std::thread m_thread;
};

#endif
