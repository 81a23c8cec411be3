#include "osdsync.h"

#include "osdoutput.h"
#include "osdthread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

std::atomic<int> osd_num_processors{0};

//**************************************************************************
//  Sync events
//**************************************************************************

namespace osd::detail
{

std::chrono::nanoseconds ticks_to_duration(osd_ticks_t ticks) noexcept
{
    // Well inside what the steady clock can add without overflowing.
    constexpr osd_ticks_t max_seconds = 4'000'000'000u;
    osd_ticks_t const per_second = osd_ticks_per_second();
    osd_ticks_t const seconds = ticks / per_second;
    if (seconds >= max_seconds)
        return std::chrono::seconds(max_seconds);
    osd_ticks_t const nanos = (ticks % per_second) * 1'000'000'000u / per_second;
    return std::chrono::nanoseconds(std::int64_t(seconds * 1'000'000'000u + nanos));
}

} // namespace osd::detail

osd_sync_event::osd_sync_event(bool manual_reset, bool initial_state)
    : m_autoreset(manual_reset ? 0 : 1), m_signalled(initial_state ? 1 : 0)
{
}

bool osd_sync_event::set()
{
    std::lock_guard const lock(m_mutex);
    if (m_signalled)
        return false;
    m_signalled = 1;
    ++m_sets;
    if (m_autoreset)
        m_cond.notify_one();
    else
        m_cond.notify_all();
    return true;
}

void osd_sync_event::reset()
{
    std::lock_guard const lock(m_mutex);
    m_signalled = 0;
}

bool osd_sync_event::wait(osd_ticks_t timeout)
{
    std::unique_lock lock(m_mutex);
    bool woken = false;
    if (timeout != 0 && !m_signalled)
    {
        auto const deadline = std::chrono::steady_clock::now() + osd::detail::ticks_to_duration(timeout);
        std::uint32_t const sets = m_sets;
        // A manual-reset waiter counts any set during its wait, so a reset that comes before it
        // runs again cannot strand it. An auto-reset event wakes one waiter per set, which must
        // still find it signalled.
        if (m_autoreset)
            m_cond.wait_until(lock, deadline, [this] { return m_signalled != 0; });
        else
            woken = m_cond.wait_until(lock, deadline, [this, sets] { return m_signalled != 0 || m_sets != sets; });
    }
    bool const signalled = m_signalled != 0;
    if (m_autoreset)
        m_signalled = 0;
    return signalled || woken;
}

//**************************************************************************
//  Work queues
//**************************************************************************

namespace
{

constexpr int WORK_MAX_THREADS = 16;
constexpr int SPIN_LOOP_CHECKS = 10'000;

// The queue's mutex, taken with a short spin first: its holds last a few instructions, and
// with many threads on one queue, sleeping in the kernel and being woken again would cost far
// more than the wait.
class queue_mutex
{
public:
    void lock()
    {
        for (int attempt = 0; attempt < 128; ++attempt)
        {
            if (m_mutex.try_lock())
                return;
            __builtin_ia32_pause();
        }
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

struct work_thread_info
{
    work_thread_info(osd_work_queue &q, std::uint32_t index) : queue(q), id(index) {}

    osd_work_queue &queue;
    std::thread thread; // none for the record of a caller that runs items
    osd_sync_event wakeevent{true, false};
    std::uint32_t id;
    std::atomic<int> tid{0}; // the worker's kernel id, recorded when it starts
};

std::atomic<int> s_cpu_count_override{0};

int affinity_cpu_count() noexcept
{
    // The mask grows until it holds every CPU the kernel knows.
    for (std::size_t cpus = 1024; cpus <= 1u << 20; cpus *= 2)
    {
        std::size_t const bytes = CPU_ALLOC_SIZE(cpus);
        std::vector<unsigned long> mask((bytes + sizeof(unsigned long) - 1) / sizeof(unsigned long));
        auto *const set = reinterpret_cast<cpu_set_t *>(mask.data());
        if (::sched_getaffinity(0, bytes, set) == 0)
        {
            int const count = CPU_COUNT_S(bytes, set);
            if (count > 0)
                return count;
            break;
        }
        if (errno != EINVAL)
            break;
    }
    unsigned const fallback = std::thread::hardware_concurrency();
    return fallback ? int(std::min<unsigned>(fallback, INT_MAX)) : 1;
}

int cpu_count() noexcept
{
    int const injected = s_cpu_count_override.load();
    return injected > 0 ? injected : affinity_cpu_count();
}

// Reads the leading decimal integer as "%d" would; false when there is none or it does not fit an int.
bool parse_int_env(char const *name, int &value)
{
    char const *const text = osd_getenv(name);
    if (!text)
        return false;
    char *end = nullptr;
    errno = 0;
    long const parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = int(parsed);
    return true;
}

struct thread_layout
{
    int workers;
    int records;
};

thread_layout compute_layout(int flags)
{
    int processors = cpu_count();
    if (flags & WORK_QUEUE_HIGH_FREQUENCY)
        processors = std::min(processors, 4);

    // Asking for more than four times what the host has only adds contention.
    long long const cap = 4LL * processors;
    int requested = osd_num_processors.load();
    if (requested > 0)
        processors = int(std::min<long long>(cap, requested));
    else if (parse_int_env("OSDPROCESSORS", requested) && requested > 0)
        processors = int(std::min<long long>(cap, requested));

    int workers;
    if (processors <= 1)
        workers = (flags & WORK_QUEUE_IO) ? 1 : 0;
    else
        workers = (flags & WORK_QUEUE_MULTI) ? processors - 1 : 1;

    int maximum;
    if (parse_int_env("OSDWORKQUEUEMAXTHREADS", maximum))
        workers = std::min(workers, maximum);
    workers = std::clamp(workers, 0, WORK_MAX_THREADS);

    int const records = (flags & WORK_QUEUE_MULTI) ? workers + 1 : std::max(workers, 1);
    return {workers, records};
}

void *offset_param(void *base, int index, int step) noexcept
{
    // Integer arithmetic: callers may pass an index in place of a pointer.
    return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(base) +
                                    std::uintptr_t(std::intptr_t(index) * std::intptr_t(step)));
}

} // namespace

// A cache line or more each: neighbouring items usually run on different threads.
struct alignas(64) osd_work_item
{
    explicit osd_work_item(osd_work_queue &q) : queue(q) {}

    std::atomic<osd_work_item *> next{nullptr}; // in the list or the free list
    osd_work_queue &queue;
    osd_work_callback callback = nullptr;
    void *param = nullptr;
    void *result = nullptr;
    std::unique_ptr<osd_sync_event> event; // made on the first wait, kept on reuse
    std::uint32_t flags = 0;
    std::atomic<std::int32_t> done{0};
    bool on_free_list = false; // guards the free list against a second release
};

struct osd_work_queue
{
    explicit osd_work_queue(int creation_flags) : flags(std::uint32_t(creation_flags)) {}
    osd_work_queue(osd_work_queue const &) = delete;
    osd_work_queue &operator=(osd_work_queue const &) = delete;
    ~osd_work_queue() { stop_workers(); }

    void start(int workers, int records);
    void wait_for_start();
    void stop_workers();
    void worker_main(work_thread_info &thread);
    void process(std::uint32_t threadid);
    bool spin_until_item() const;
    void recycle(osd_work_item &item);

    // What the lock guards shares its cache line; the busy counter and the rarely written
    // fields get lines of their own, so threads polling them do not slow the lock's holder.
    alignas(64) queue_mutex lock;
    std::atomic<osd_work_item *> list{nullptr};
    std::atomic<osd_work_item *> *tailptr = &list; // next field of the last waiting item, or list
    osd_work_item *free = nullptr;
    alignas(64) std::atomic<std::int32_t> items{0};
    alignas(64) std::atomic<std::int32_t> livethreads{0};
    std::atomic<std::int32_t> waiting{
        0}; // callers inside osd_work_queue_wait; a count, so one leaving cannot strand another
    std::atomic<std::int32_t> exiting{0};
    std::atomic<std::int32_t> started{0}; // workers that have set themselves up
    std::uint32_t threads = 0;
    std::uint32_t const flags;
    std::vector<std::unique_ptr<work_thread_info>> thread;
    osd_sync_event doneevent{true, true};

    // Every item ever made, so freeing the queue reclaims them all, released or not.
    std::vector<std::unique_ptr<osd_work_item>> owned;
};

void osd_work_queue::start(int workers, int records)
{
    thread.reserve(std::size_t(records));
    for (int i = 0; i < records; ++i)
        thread.push_back(std::make_unique<work_thread_info>(*this, std::uint32_t(i)));

    // Linux threads inherit their creator's nice value, which is the priority a queue that is
    // not for input/output wants.
    try
    {
        for (int i = 0; i < workers; ++i)
        {
            work_thread_info &info = *thread[std::size_t(i)];
            info.thread = osd::start_host_thread("osd_work_queue",
                                                 [this, &info]
                                                 {
                                                     info.tid = osd::current_thread_id();
                                                     if (flags & WORK_QUEUE_IO)
                                                     {
                                                         // Best effort: raising the priority needs CAP_SYS_NICE.
                                                         ::setpriority(PRIO_PROCESS, id_t(info.tid.load()), -5);
                                                     }
                                                     ++started;
                                                     started.notify_all();
                                                     worker_main(info);
                                                 });
            ++threads;
        }
    }
    catch (...)
    {
        wait_for_start();
        throw;
    }
    wait_for_start();
}

void osd_work_queue::wait_for_start()
{
    // Every worker has its tid and priority before the queue is handed out.
    for (std::int32_t count; (count = started.load()) < std::int32_t(threads);)
        started.wait(count);
}

void osd_work_queue::stop_workers()
{
    exiting = 1;
    for (auto &info : thread)
        info->wakeevent.set();
    for (auto &info : thread)
        if (info->thread.joinable())
            info->thread.join();
}

bool osd_work_queue::spin_until_item() const
{
    osd_ticks_t const stopspin = osd_ticks() + osd_ticks_per_second() / 10'000;
    do
    {
        for (int check = 0; check < SPIN_LOOP_CHECKS; ++check)
            if (list.load(std::memory_order_relaxed))
                return true;
    } while (osd_ticks() < stopspin);
    return false;
}

void osd_work_queue::worker_main(work_thread_info &info)
{
    while (!exiting)
    {
        bool empty;
        {
            std::lock_guard const guard(lock);
            empty = list.load(std::memory_order_relaxed) == nullptr;
        }
        if (empty)
            info.wakeevent.wait(osd_ticks_per_second() * 10'000);
        if (exiting)
            break;

        ++livethreads;
        for (;;)
        {
            process(info.id);
            if (exiting)
                break;
            if ((flags & WORK_QUEUE_HIGH_FREQUENCY) && !list.load(std::memory_order_relaxed))
                spin_until_item();
            std::lock_guard const guard(lock);
            if (!list.load(std::memory_order_relaxed))
                break;
        }
        info.wakeevent.reset();
        --livethreads;
    }
}

void osd_work_queue::process(std::uint32_t threadid)
{
    // One lock hold finishes an item and takes the next, which halves the lock traffic when
    // many threads share a queue.
    std::unique_lock guard(lock);
    for (;;)
    {
        osd_work_item *const item = list.load(std::memory_order_relaxed);
        if (!item)
            break;
        osd_work_item *const next = item->next.load(std::memory_order_relaxed);
        list.store(next, std::memory_order_relaxed);
        if (!next)
            tailptr = &list;
        guard.unlock();

        item->result = item->callback(item->param, int(threadid));

        // Result first, then the count, then done: whoever sees one of them sees what came
        // before. Done is set under the lock, so a release cannot recycle the item before its
        // event has been set for this run.
        --items;
        guard.lock();
        item->done.exchange(1);
        if (item->flags & WORK_ITEM_AUTO_RELEASE)
        {
            item->next.store(free, std::memory_order_relaxed);
            free = item;
            item->on_free_list = true;
        }
        else if (item->event)
        {
            item->event->set();
        }

        // Once the queue is being freed, the items still waiting are dropped, not run.
        if (exiting)
            break;
    }
    guard.unlock();

    if (waiting)
        doneevent.set();
}

void osd_work_queue::recycle(osd_work_item &item)
{
    std::lock_guard const guard(lock);
    if (item.on_free_list)
        return;
    item.next.store(free, std::memory_order_relaxed);
    free = &item;
    item.on_free_list = true;
}

int osd_get_num_processors(bool heavy_mt)
{
    int const count = cpu_count();
    return heavy_mt ? count : std::min(count, 4);
}

osd_work_queue *osd_work_queue_alloc(int flags)
{
    thread_layout const layout = compute_layout(flags);
    // Should a worker fail to start, the destructor stops the ones already running.
    auto queue = std::make_unique<osd_work_queue>(flags);
    queue->start(layout.workers, layout.records);
    return queue.release();
}

int osd_work_queue_items(osd_work_queue *queue)
{
    return queue->items.load();
}

bool osd_work_queue_wait(osd_work_queue *queue, osd_ticks_t timeout)
{
    if (queue->threads == 0 || queue->items == 0)
        return true;
    if (timeout == ~osd_ticks_t(0))
        timeout = osd_ticks_per_second() * 10'000;

    if (queue->flags & WORK_QUEUE_MULTI)
    {
        queue->process(queue->thread.back()->id);

        if ((queue->flags & WORK_QUEUE_HIGH_FREQUENCY) && queue->items != 0)
        {
            osd_ticks_t const start = osd_ticks();
            do
            {
                for (int check = 0; check < SPIN_LOOP_CHECKS; ++check)
                    if (queue->items.load(std::memory_order_relaxed) == 0)
                        return true;
            } while (osd_ticks() - start < timeout);
            return queue->items == 0;
        }
    }

    queue->doneevent.reset();
    ++queue->waiting;
    if (queue->items != 0)
        queue->doneevent.wait(timeout);
    --queue->waiting;
    return queue->items == 0;
}

void osd_work_queue_free(osd_work_queue *queue)
{
    // Workers are joined before any item goes; the destructor does both.
    std::unique_ptr<osd_work_queue> const owner(queue);
}

osd_work_item *osd_work_item_queue_multiple(osd_work_queue *queue, osd_work_callback callback, int numitems,
                                            void *parambase, int paramstep, std::uint32_t flags)
{
    if (numitems < 1)
        return nullptr;

    osd_work_item *first = nullptr;
    osd_work_item *last = nullptr;
    {
        std::lock_guard const guard(queue->lock);
        for (int i = 0; i < numitems; ++i)
        {
            osd_work_item *item = queue->free;
            if (item)
            {
                queue->free = item->next.load(std::memory_order_relaxed);
            }
            else
            {
                queue->owned.push_back(std::make_unique<osd_work_item>(*queue));
                item = queue->owned.back().get();
            }
            item->on_free_list = false;
            item->done.store(0);
            item->param = offset_param(parambase, i, paramstep);
            item->callback = callback;
            item->flags = flags;
            item->result = nullptr;
            item->next.store(nullptr, std::memory_order_relaxed);
            if (last)
                last->next.store(item, std::memory_order_relaxed);
            else
                first = item;
            last = item;
        }

        // Counted before a worker can see them, so the count never drops below zero.
        queue->items += numitems;
        queue->tailptr->store(first, std::memory_order_relaxed);
        queue->tailptr = &last->next;
    }

    if (queue->threads > std::uint32_t(queue->livethreads.load()))
    {
        int woken = 0;
        for (std::uint32_t i = 0; i < queue->threads && woken < numitems; ++i)
            if (queue->thread[i]->wakeevent.set())
                ++woken;
    }

    if (queue->threads == 0)
        queue->process(0);

    return (flags & WORK_ITEM_AUTO_RELEASE) ? nullptr : last;
}

bool osd_work_item_wait(osd_work_item *item, osd_ticks_t timeout)
{
    if (item->done)
        return true;

    osd_sync_event *event;
    {
        std::lock_guard const guard(item->queue.lock);
        if (!item->event)
            item->event = std::make_unique<osd_sync_event>(true, false);
        event = item->event.get();
    }
    event->reset();

    if (!item->done)
        event->wait(timeout == ~osd_ticks_t(0) ? osd_ticks_per_second() * 10'000 : timeout);
    return item->done != 0;
}

void *osd_work_item_result(osd_work_item *item)
{
    return item->result;
}

void osd_work_item_release(osd_work_item *item)
{
    osd::detail::work_item_release(item, osd_ticks_per_second() * 100);
}

namespace osd::detail
{

bool work_item_release(osd_work_item *item, osd_ticks_t timeout)
{
    // A wait can end early (another waiter's reset, a wake-up for an earlier run): wait again
    // until the deadline.
    osd_ticks_t const start = osd_ticks();
    for (;;)
    {
        osd_ticks_t const elapsed = osd_ticks() - start;
        if (elapsed >= timeout || osd_work_item_wait(item, timeout - elapsed))
            break;
    }
    if (!item->done)
    {
        // Recycling it would let a new caller's parameters race with the running callback.
        osd_printf_error("osd_work_item_release: work item still running after 100 seconds; it is not reused\n");
        return false;
    }
    item->queue.recycle(*item);
    return true;
}

void set_cpu_count_override(int count) noexcept
{
    s_cpu_count_override = count > 0 ? count : 0;
}

int work_queue_workers(osd_work_queue const *queue) noexcept
{
    return int(queue->threads);
}

int work_queue_records(osd_work_queue const *queue) noexcept
{
    return int(queue->thread.size());
}

int work_queue_items_made(osd_work_queue *queue)
{
    std::lock_guard const guard(queue->lock);
    return int(queue->owned.size());
}

bool work_queue_exiting(osd_work_queue const *queue) noexcept
{
    return queue->exiting != 0;
}

} // namespace osd::detail
