// The threaded writer of new CHD files.
//
// A ring of 256 hunk slots (and one more, for the hunk after a batch in the parent pass) is
// handed around: the caller marks a batch of 128 free slots for reading, the reader fills them
// and queues one task per hunk, a worker hashes (and compresses) the hunk, and the caller
// records the hunks strictly in order. A slot belongs to one party at a time; its status changes
// by atomic exchange.
#include "chd.h"

#include "chdcodec.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdsync.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

util::crc16_t crc16_of(void const *data, std::uint32_t length) noexcept
{
    util::crc16_creator crc;
    crc.append(data, length);
    return crc.finish();
}

util::sha1_t sha1_of(void const *data, std::uint32_t length) noexcept
{
    util::sha1_creator sha;
    sha.append(data, length);
    return sha.finish();
}

} // namespace

//-------------------------------------------------
//  hashmap
//-------------------------------------------------

chd_file_compressor::hashmap::hashmap() : m_map(new std::atomic<entry_t *>[65536])
{
    m_blocks.push_back(std::make_unique<block_t>());
    reset();
}

chd_file_compressor::hashmap::~hashmap() = default;

void chd_file_compressor::hashmap::reset()
{
    m_blocks.resize(1);
    m_blocks.front()->used = 0;
    for (std::size_t i = 0; i < 65536; ++i)
        m_map[i].store(nullptr, std::memory_order_relaxed);
}

std::uint64_t chd_file_compressor::hashmap::find(util::crc16_t crc16, util::sha1_t const &sha1) const noexcept
{
    for (entry_t const *entry = m_map[crc16].load(std::memory_order_acquire); entry; entry = entry->next)
    {
        if (entry->sha1 == sha1)
            return entry->value;
    }
    return NOT_FOUND;
}

void chd_file_compressor::hashmap::add(std::uint64_t itemnum, util::crc16_t crc16, util::sha1_t const &sha1)
{
    if (m_blocks.back()->used >= block_t::ENTRIES)
        m_blocks.push_back(std::make_unique<block_t>());
    block_t &block = *m_blocks.back();
    entry_t &entry = block.entries[block.used++];
    entry.value = itemnum;
    entry.sha1 = sha1;
    entry.next = m_map[crc16].load(std::memory_order_relaxed);
    // Whole before it is published.
    m_map[crc16].store(&entry, std::memory_order_release);
}

//-------------------------------------------------
//  compressor
//-------------------------------------------------

chd_file_compressor::chd_file_compressor()
{
    m_read_queue = osd_work_queue_alloc(WORK_QUEUE_IO);
    m_work_queue = osd_work_queue_alloc(WORK_QUEUE_MULTI);
}

chd_file_compressor::~chd_file_compressor()
{
    // The reader queues workers: it stops first.
    if (m_read_queue)
        osd_work_queue_free(m_read_queue);
    if (m_work_queue)
        osd_work_queue_free(m_work_queue);
}

void chd_file_compressor::compress_begin()
{
    m_walking_parent = parent() != nullptr;
    m_total_in = 0;
    m_total_out = 0;
    m_compsha1.reset();
    m_parent_map.reset();
    m_current_map.reset();
    m_read_error = false;
    m_read_queue_offset = 0;
    m_read_done_offset = 0;

    std::uint32_t const hunkbytes = hunk_size();
    m_work_buffer.assign(std::size_t(hunkbytes) * (WORK_BUFFER_HUNKS + 1), 0);
    m_compressed_buffer.assign(std::size_t(hunkbytes) * WORK_BUFFER_HUNKS, 0);

    // Every window of a hunk is hashed only when there is a parent to index.
    std::uint32_t const hashes = parent() ? std::max<std::uint32_t>(1, hunkbytes / unit_size()) : 1;
    for (std::uint32_t itemnum = 0; itemnum < WORK_BUFFER_HUNKS; ++itemnum)
    {
        work_item &item = m_work_item[itemnum];
        item.compressor = this;
        item.data = &m_work_buffer[std::size_t(hunkbytes) * itemnum];
        item.compressed = &m_compressed_buffer[std::size_t(hunkbytes) * itemnum];
        item.hash.assign(hashes, hash_pair{});
        item.status = WS_IDLE;
        item.osd = nullptr;
    }

    chd_codec_type const compression[4] = {compression_tag(0), compression_tag(1), compression_tag(2),
                                           compression_tag(3)};
    for (auto &group : m_codecs)
        group = std::make_unique<chd_compressor_group>(*this, compression);
    m_write_hunk = 0;
}

std::uint32_t chd_file_compressor::parent_windows(std::uint32_t hunknum) const noexcept
{
    // Windows at each unit boundary; only the hunk itself where the next hunk is missing, and
    // nothing beyond the parent's data.
    chd_file const *const source = parent();
    if (!source || hunk_size() < unit_size() || hunknum >= source->hunk_count())
        return 0;
    if (hunknum == hunk_count() - 1 || hunknum == source->hunk_count() - 1 || !compressed())
        return 1;
    return hunk_size() / unit_size();
}

void chd_file_compressor::wait_for_reader() noexcept
{
    osd_work_queue_wait(m_read_queue, osd_ticks_per_second() * 30);
}

std::error_condition chd_file_compressor::compress_continue(double &progress, double &ratio)
{
    // The parent is read hunk by hunk in this file's hunks.
    if (parent() && parent()->hunk_size() != hunk_size())
        return chd_error::invalid_parent;
    if (m_read_error)
    {
        wait_for_reader();
        return std::errc::io_error;
    }

    std::uint32_t const hunkbytes = hunk_size();
    try
    {
        // Reads of 128 free slots, two at most in the reader's queue.
        while (m_read_queue_offset < logical_size() && osd_work_queue_items(m_read_queue) < 2)
        {
            std::uint32_t const startitem = std::uint32_t(m_read_queue_offset / hunkbytes);
            std::uint32_t const enditem = startitem + WORK_BUFFER_HUNKS / 2;
            bool free = true;
            for (std::uint32_t curitem = startitem; curitem < enditem && free; ++curitem)
                free = m_work_item[curitem % WORK_BUFFER_HUNKS].status == WS_IDLE;
            // In the parent pass the batch's extra hunk lands in the slot after it, and the hunk
            // before the batch reads its windows from the batch's first slot.
            if (free && m_walking_parent)
            {
                free = m_work_item[enditem % WORK_BUFFER_HUNKS].status == WS_IDLE &&
                       (startitem == 0 || m_work_item[(startitem - 1) % WORK_BUFFER_HUNKS].status == WS_IDLE);
            }
            if (!free)
                break;
            for (std::uint32_t curitem = startitem; curitem < enditem; ++curitem)
                m_work_item[curitem % WORK_BUFFER_HUNKS].status.exchange(WS_READING);
            osd_work_item_queue(m_read_queue, async_read_static, this, WORK_ITEM_AUTO_RELEASE);
            m_read_queue_offset += std::uint64_t(WORK_BUFFER_HUNKS / 2) * hunkbytes;
        }

        // Finished hunks, strictly in order.
        while (m_work_item[m_write_hunk % WORK_BUFFER_HUNKS].status == WS_COMPLETE)
        {
            work_item &item = m_work_item[m_write_hunk % WORK_BUFFER_HUNKS];
            // The reader stores the task right after queuing it: it may come a moment late.
            osd_work_item *task;
            while (!(task = item.osd.exchange(nullptr)))
                std::this_thread::yield();
            osd_work_item_release(task);

            record_hunk(item);

            item.status.exchange(WS_IDLE);
            if (++m_write_hunk == hunk_count())
            {
                wait_for_reader();
                if (m_walking_parent)
                {
                    // The second pass begins with the next call's reads.
                    m_walking_parent = false;
                    m_read_queue_offset = 0;
                    m_read_done_offset = 0;
                    m_write_hunk = 0;
                    for (work_item &each : m_work_item)
                        each.status.exchange(WS_IDLE);
                    break;
                }
                if (!compressed())
                    return std::error_condition();
                set_raw_sha1(m_compsha1.finish());
                return compress_v5_map();
            }
        }

        if (m_walking_parent)
            progress = double(m_read_done_offset) / double(logical_size());
        else
            progress = double(m_write_hunk) / double(hunk_count());
        std::uint64_t const total_in = m_total_in;
        ratio = total_in ? double(m_total_out) / double(total_in) : 1.0;

        // Wait for the next hunk to record: its task once it has one, else the reader.
        work_item &next = m_work_item[m_write_hunk % WORK_BUFFER_HUNKS];
        for (;;)
        {
            std::uint32_t const status = next.status;
            if (status == WS_IDLE || status == WS_COMPLETE)
                break;
            if (osd_work_item *const task = next.osd.load())
                osd_work_item_wait(task, osd_ticks_per_second());
            else if (osd_work_queue_items(m_read_queue) != 0)
                osd_work_queue_wait(m_read_queue, osd_ticks_per_second() / 100);
            else
                break;
        }
        return m_walking_parent ? chd_error::examining_parent : chd_error::compressing;
    }
    catch (failure const &f)
    {
        wait_for_reader();
        return f.err;
    }
    catch (std::error_condition const &err)
    {
        wait_for_reader();
        return err;
    }
}

void chd_file_compressor::record_hunk(work_item &item)
{
    if (m_walking_parent)
    {
        // The first window with given contents wins.
        std::uint32_t const units_per_hunk = hunk_size() / unit_size();
        std::uint32_t const windows = parent_windows(item.hunknum);
        for (std::uint32_t unit = 0; unit < windows; ++unit)
        {
            hash_pair const &hash = item.hash[unit];
            if (m_parent_map.find(hash.crc, hash.sha1) == hashmap::NOT_FOUND)
                m_parent_map.add(std::uint32_t(item.hunknum * units_per_hunk + unit), hash.crc, hash.sha1);
        }
        return;
    }

    if (!compressed())
    {
        if (std::error_condition const err = write_hunk(item.hunknum, item.data); err)
            throw failure{err};
        chd_codec_type codec = codec_none;
        std::uint32_t compbytes = 0;
        if (!hunk_info(item.hunknum, codec, compbytes) && codec == codec_none)
            m_total_out += hunk_size();
        return;
    }

    hash_pair const &hash = item.hash[0];
    std::uint64_t const selfhunk = m_current_map.find(hash.crc, hash.sha1);
    if (selfhunk != hashmap::NOT_FOUND)
    {
        hunk_copy_from_self(item.hunknum, std::uint32_t(selfhunk));
        return;
    }
    if (parent())
    {
        std::uint64_t const parentunit = m_parent_map.find(hash.crc, hash.sha1);
        if (parentunit != hashmap::NOT_FOUND)
        {
            hunk_copy_from_parent(item.hunknum, parentunit);
            return;
        }
    }
    hunk_write_compressed(item.hunknum, item.compression, item.compressed, item.complen, hash.crc);
    m_total_out += item.complen;
    m_current_map.add(item.hunknum, hash.crc, hash.sha1);
}

void *chd_file_compressor::async_walk_parent_static(void *param, int threadid)
{
    (void)threadid;
    auto &item = *static_cast<work_item *>(param);
    item.compressor->async_walk_parent(item);
    return nullptr;
}

void chd_file_compressor::async_walk_parent(work_item &item)
{
    std::uint32_t const windows = parent_windows(item.hunknum);
    for (std::uint32_t unit = 0; unit < windows; ++unit)
    {
        std::uint8_t const *const window = item.data + std::size_t(unit) * unit_size();
        item.hash[unit].crc = crc16_of(window, hunk_size());
        item.hash[unit].sha1 = sha1_of(window, hunk_size());
    }
    item.status.exchange(WS_COMPLETE);
}

void *chd_file_compressor::async_compress_hunk_static(void *param, int threadid)
{
    auto &item = *static_cast<work_item *>(param);
    item.compressor->async_compress_hunk(item, threadid);
    return nullptr;
}

void chd_file_compressor::async_compress_hunk(work_item &item, int threadid)
{
    // One group per thread index; the queue's indexes stay below 16 as long as nobody helps
    // it by waiting on the whole queue, which this class never does.
    item.codecs = m_codecs[unsigned(threadid) % MAX_WORKERS].get();
    hash_pair &hash = item.hash[0];
    hash.crc = crc16_of(item.data, hunk_size());
    hash.sha1 = sha1_of(item.data, hunk_size());

    // A hunk equal to one already known is recorded as a reference: nothing to compress.
    if (compressed() && m_current_map.find(hash.crc, hash.sha1) == hashmap::NOT_FOUND &&
        m_parent_map.find(hash.crc, hash.sha1) == hashmap::NOT_FOUND)
        item.compression = item.codecs->find_best_compressor(item.data, item.compressed, item.complen);
    item.status.exchange(WS_COMPLETE);
}

void *chd_file_compressor::async_read_static(void *param, int threadid)
{
    (void)threadid;
    static_cast<chd_file_compressor *>(param)->async_read();
    return nullptr;
}

void chd_file_compressor::async_read()
{
    if (m_read_error)
        return;

    std::uint32_t const hunkbytes = hunk_size();
    std::uint64_t const startoffs = m_read_done_offset;
    std::uint32_t numbytes = (WORK_BUFFER_HUNKS / 2) * hunkbytes;
    if (logical_size() - startoffs < numbytes)
        numbytes = std::uint32_t(logical_size() - startoffs);
    std::uint64_t const endoffs = startoffs + numbytes;
    std::uint8_t *const dest = &m_work_buffer[std::size_t(startoffs % (std::uint64_t(WORK_BUFFER_HUNKS) * hunkbytes))];
    bool const walking_parent = m_walking_parent;

    try
    {
        if (walking_parent)
        {
            // One hunk more than the batch, for the windows of its last hunk. Only reads past
            // the parent's end may fail; stale slot bytes would be indexed as parent data.
            chd_file &source = *parent();
            std::uint8_t *slot = dest;
            for (std::uint64_t curoffs = startoffs; curoffs <= endoffs; curoffs += hunkbytes, slot += hunkbytes)
            {
                std::uint64_t const hunknum = curoffs / hunkbytes;
                if (hunknum >= source.hunk_count())
                    break;
                if (std::error_condition const err = source.read_hunk(std::uint32_t(hunknum), slot); err)
                    throw failure{err};
            }
        }
        else
        {
            read_data(dest, startoffs, numbytes);
            // The last hunk's bytes beyond the data are zeros, so a source always gives one file.
            std::uint32_t const tail = (hunkbytes - numbytes % hunkbytes) % hunkbytes;
            std::memset(dest + numbytes, 0, tail);
        }

        std::uint32_t const first = std::uint32_t(startoffs / hunkbytes);
        std::uint32_t const last = std::uint32_t((endoffs - 1) / hunkbytes);
        for (std::uint32_t curitem = first; curitem <= last; ++curitem)
        {
            work_item &item = m_work_item[curitem % WORK_BUFFER_HUNKS];
            item.status.exchange(WS_QUEUED);
            item.hunknum = curitem;
            item.osd = osd_work_item_queue(
                m_work_queue, walking_parent ? async_walk_parent_static : async_compress_hunk_static, &item, 0);
        }

        if (!walking_parent)
        {
            if (compressed())
                m_compsha1.append(dest, numbytes);
            m_total_in += numbytes;
        }
        m_read_done_offset += numbytes;
    }
    catch (failure const &f)
    {
        std::fprintf(stderr, "CHD error occurred: %s\n", f.err.message().c_str());
        m_read_error = true;
    }
    catch (std::error_condition const &err)
    {
        std::fprintf(stderr, "CHD error occurred: %s\n", err.message().c_str());
        m_read_error = true;
    }
    catch (std::exception const &ex)
    {
        std::fprintf(stderr, "exception occurred: %s\n", ex.what());
        m_read_error = true;
    }
    catch (...)
    {
        std::fprintf(stderr, "exception occurred: %s\n", "unknown exception");
        m_read_error = true;
    }
}
