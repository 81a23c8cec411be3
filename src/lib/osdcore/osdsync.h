// Sync events and work queues: callbacks run in queue order on a small pool of host threads;
// callers wait for single items or for a whole queue and read results.
#ifndef ZELK_LIB_OSDCORE_OSDSYNC_H
#define ZELK_LIB_OSDCORE_OSDSYNC_H

#include "osdcore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// A signalling primitive: set wakes one waiter (auto reset) or all of them (manual reset).
class osd_sync_event
{
public:
    osd_sync_event(bool manual_reset, bool initial_state);
    osd_sync_event(osd_sync_event const &) = delete;
    osd_sync_event &operator=(osd_sync_event const &) = delete;

    // Returns true when this call changed the event from not signalled to signalled.
    bool set();
    void reset();

    // Waits at most `timeout` ticks while the event is not signalled; 0 only looks. The wait
    // ends early when the event is set meanwhile, even if someone resets it again before this
    // thread runs. An auto-reset event is consumed by a successful wait. Returns whether the
    // event was signalled (or set during the wait).
    bool wait(osd_ticks_t timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::int32_t m_autoreset;
    std::int32_t m_signalled;
    std::uint32_t m_sets = 0; // counts set() calls that woke waiters; a spurious wake-up does not change it
};

// Queue flags (osd_work_queue_alloc).
constexpr int WORK_QUEUE_IO = 0x0001;             // workers run above normal priority; one worker even on one processor
constexpr int WORK_QUEUE_MULTI = 0x0002;          // processors - 1 workers, and osd_work_queue_wait helps
constexpr int WORK_QUEUE_HIGH_FREQUENCY = 0x0004; // at most 4 processors; workers and waiters spin briefly

// Item flags (osd_work_item_queue_multiple).
constexpr std::uint32_t WORK_ITEM_AUTO_RELEASE =
    0x0001; // back on the free list once done; the queuing call returns null

struct osd_work_queue;
struct osd_work_item;

// A callback gets its parameter and the index of the thread record it runs on: workers have
// 0 .. workers - 1, a helping waiter of a multi queue the last index (up to 16), and a queue
// with no worker runs its items on the queuing thread with index 0.
using osd_work_callback = void *(*)(void *param, int threadid);

// Processor count the queues use when above zero (set from the "numprocessors" option); 0 is automatic.
extern std::atomic<int> osd_num_processors;

// The CPUs of this process's affinity mask; without heavy_mt at most 4.
int osd_get_num_processors(bool heavy_mt);

// Creates a queue and starts its workers (std::system_error when a thread cannot start).
osd_work_queue *osd_work_queue_alloc(int flags);

// Items queued and not yet finished.
int osd_work_queue_items(osd_work_queue *queue);

// Waits until no unfinished item is left (true) or the timeout in ticks passes (false); all
// bits set means 10,000 seconds. A multi queue's caller runs items itself meanwhile. It may
// return false while another worker still runs its last item: wait again when every item must
// have finished.
bool osd_work_queue_wait(osd_work_queue *queue, osd_ticks_t timeout);

// Stops the workers and frees the queue with every item it ever made; items still waiting are
// dropped without being run. Must not race with queuing or waiting on the same queue.
void osd_work_queue_free(osd_work_queue *queue);

// Queues `numitems` items whose parameters are parambase, parambase + paramstep bytes, plus
// twice that and so on. Returns the last item, or null with WORK_ITEM_AUTO_RELEASE or when
// numitems is below 1 (then nothing is queued).
osd_work_item *osd_work_item_queue_multiple(osd_work_queue *queue, osd_work_callback callback, int numitems,
                                            void *parambase, int paramstep, std::uint32_t flags);

inline osd_work_item *osd_work_item_queue(osd_work_queue *queue, osd_work_callback callback, void *param,
                                          std::uint32_t flags)
{
    return osd_work_item_queue_multiple(queue, callback, 1, param, 0, flags);
}

// Waits until the item is done (true) or the timeout in ticks passes (false); all bits set
// means 10,000 seconds.
bool osd_work_item_wait(osd_work_item *item, osd_ticks_t timeout);

// The callback's return value, once the item is done.
void *osd_work_item_result(osd_work_item *item);

// Hands an item back to its queue for reuse; it must not be used afterwards. Waits up to 100
// seconds for it to finish; an item still running then is reported and never reused.
void osd_work_item_release(osd_work_item *item);

// Owns a queue: osd_work_queue_free on destruction.
struct osd_work_queue_deleter
{
    void operator()(osd_work_queue *queue) const { osd_work_queue_free(queue); }
};
using osd_work_queue_ptr = std::unique_ptr<osd_work_queue, osd_work_queue_deleter>;

namespace osd::detail
{

// How long a wait of `ticks` lasts, exact to the nanosecond, bounded so that adding it to the
// clock cannot overflow.
std::chrono::nanoseconds ticks_to_duration(osd_ticks_t ticks) noexcept;

// The release with a timeout of its own; false (and the message) when the item is still running.
bool work_item_release(osd_work_item *item, osd_ticks_t timeout);

// Replaces the affinity mask's CPU count for the queues made afterwards; 0 restores it.
void set_cpu_count_override(int count) noexcept;

// Inspection for tests and diagnostics.
int work_queue_workers(osd_work_queue const *queue) noexcept;
int work_queue_records(osd_work_queue const *queue) noexcept;
int work_queue_items_made(osd_work_queue *queue);
bool work_queue_exiting(osd_work_queue const *queue) noexcept;

} // namespace osd::detail

#endif
