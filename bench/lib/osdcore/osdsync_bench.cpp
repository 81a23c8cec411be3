/*
 * Times the work queue in two patterns, each beside a reference that does the same work without
 * it: one item queued and waited for, against a mutex with a condition variable, and a batch of
 * 100,000 hashed blocks, against an OpenMP loop. The round trips share the trivial callback and
 * the throughput pair shares hash_hunk over equal data, so what differs within a pair is the
 * hand-off. The OpenMP side asks a multi queue for its thread count so that both sides run equally
 * wide.
 */
#include "bench/support/benchsupport.h"
#include "lib/osdcore/osdsync.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <omp.h>
#include <zlib.h>

namespace
{

// All bits set. The waits given this timeout still sit in loops, so one that returns false is
// repeated and not taken as completion.
constexpr osd_ticks_t forever = ~osd_ticks_t(0);

void *trivial(void *param, int)
{
    ++*static_cast<int *>(param);
    return param;
}

// One item on a high-frequency queue, queued, waited for and released, as the blitter does per
// command list.
void BM_high_frequency_round_trip(benchmark::State &state)
{
    osd_work_queue_ptr const queue(osd_work_queue_alloc(WORK_QUEUE_HIGH_FREQUENCY));
    int value = 0;
    for (auto _ : state)
    {
        osd_work_item *const item = osd_work_item_queue(queue.get(), trivial, &value, 0);
        // The release comes only after a wait has returned true, and one item is outstanding at a
        // time, so value has one writer.
        while (!osd_work_item_wait(item, forever))
        {
        }
        osd_work_item_release(item);
    }
    benchmark::DoNotOptimize(value);
}
// Real time, because the thread that runs the loop spends part of each round trip waiting, which
// its CPU time would leave out.
BENCHMARK(BM_high_frequency_round_trip)->UseRealTime();

// The same hand-off between two threads with a mutex and a condition variable.
void BM_mutex_condvar_round_trip(benchmark::State &state)
{
    std::mutex lock;
    std::condition_variable cond;
    void *(*pending)(void *, int) = nullptr;
    bool done = false;
    bool quit = false;
    int value = 0;
    std::thread worker(
        [&]
        {
            std::unique_lock guard(lock);
            for (;;)
            {
                // The wait gives up the lock and the predicate is tested before sleeping, so a
                // notification sent before the worker gets here is not lost. One condition
                // variable serves both directions.
                cond.wait(guard, [&] { return pending || quit; });
                if (quit)
                    return;
                pending(&value, 0);
                // Still set, this would satisfy the wait above at once and run the same item
                // again.
                pending = nullptr;
                done = true;
                cond.notify_all();
            }
        });
    for (auto _ : state)
    {
        std::unique_lock guard(lock);
        pending = trivial;
        // Cleared under the lock that publishes pending; otherwise the wait below would pass on
        // the previous round's true.
        done = false;
        cond.notify_all();
        cond.wait(guard, [&] { return done; });
    }
    {
        // Set under the lock, so the worker cannot test the predicate, miss the change and then
        // sleep through the notification.
        std::lock_guard const guard(lock);
        quit = true;
    }
    cond.notify_all();
    worker.join();
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_mutex_condvar_round_trip)->UseRealTime();

ZELK_BENCH_RATIO("BM_high_frequency_round_trip/real_time", "BM_mutex_condvar_round_trip/real_time", 1.5);

// Throughput: 100,000 items, each the CRC-32 of its own 16 KiB block, as the compressor hashes hunks.
constexpr int item_count = 100'000;
constexpr std::size_t block_size = 16 * 1024;
constexpr std::size_t block_count = 64; // 1 MiB in all, so the blocks stay in cache

struct hunk
{
    unsigned char const *data;
    std::uint32_t crc;
};

struct hunk_set
{
    hunk_set() : blocks(block_size * block_count), hunks(item_count)
    {
        // i * 131 alone repeats every 256 bytes; i >> 9 shifts it by one every 512, so the pattern
        // repeats only after 128 KiB.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        for (int i = 0; i < item_count; ++i)
            hunks[std::size_t(i)].data = blocks.data() + std::size_t(i) % block_count * block_size;
    }

    std::vector<unsigned char> blocks;
    std::vector<hunk> hunks;
};

inline void hash_hunk(hunk &h)
{
    h.crc = std::uint32_t(::crc32(0, h.data, block_size));
}

void *hash_hunk_item(void *param, int)
{
    hash_hunk(*static_cast<hunk *>(param));
    return nullptr;
}

// The threads a multi queue brings: its workers plus the caller that helps while it waits.
int multi_queue_threads()
{
    osd_work_queue_ptr const queue(osd_work_queue_alloc(WORK_QUEUE_MULTI));
    return osd::detail::work_queue_workers(queue.get()) + 1;
}

void BM_multi_queue_throughput(benchmark::State &state)
{
    hunk_set set;
    osd_work_queue_ptr const queue(osd_work_queue_alloc(WORK_QUEUE_MULTI));
    for (auto _ : state)
    {
        // The array stride is sizeof(hunk), so each callback gets its own element. No item handle
        // is kept, hence the automatic release and the wait on the whole queue.
        osd_work_item_queue_multiple(queue.get(), hash_hunk_item, item_count, set.hunks.data(), int(sizeof(hunk)),
                                     WORK_ITEM_AUTO_RELEASE);
        while (!osd_work_queue_wait(queue.get(), forever))
        {
        }
    }
    benchmark::DoNotOptimize(set.hunks.back().crc);
    state.counters["threads"] = double(osd::detail::work_queue_workers(queue.get()) + 1);
    state.SetItemsProcessed(state.iterations() * item_count);
}
BENCHMARK(BM_multi_queue_throughput)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_openmp_parallel_for(benchmark::State &state)
{
    hunk_set set;
    int const threads = multi_queue_threads();
    // Each loop index writes the crc of its own hunk and the blocks are only read, so the threads
    // need no locking.
    hunk *const hunks = set.hunks.data();
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(threads)
        for (int i = 0; i < item_count; ++i)
            hash_hunk(hunks[i]);
    }
    benchmark::DoNotOptimize(set.hunks.back().crc);
    state.counters["threads"] = double(threads);
    state.SetItemsProcessed(state.iterations() * item_count);
}
BENCHMARK(BM_openmp_parallel_for)->UseRealTime()->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_multi_queue_throughput/real_time", "BM_openmp_parallel_for/real_time", 2.0);

} // namespace
