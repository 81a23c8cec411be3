// Decoding one folder of a 7z archive, and the block of SDK-allocated memory it decodes into;
// shared by the header reader and extraction.
#ifndef ZELK_LIB_UTIL_7Z_7ZDECODE_H
#define ZELK_LIB_UTIL_7Z_7ZDECODE_H

#include "7zarc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Decodes folder `folderIndex` of `p` whole, reading its packed stream from `inStream`, and
// checks its CRC-32 where recorded. *buffer and *capacity may hold an earlier block from allocMain,
// whose memory is then reused; on success they hold the decoded folder (UnpackSize() bytes at the
// start), on failure the memory is released and *buffer is null. An unsupported method is named in
// p->UnsupportedMethod.
SRes SzFolder_Decode(CSzArEx *p, UInt32 folderIndex, ILookInStream *inStream, Byte **buffer, std::size_t *capacity,
                     ISzAlloc *allocMain, ISzAlloc *allocTemp);

// CRC-32 of a buffer of any length.
UInt32 Sz_Crc32(void const *data, std::size_t size);

class block_output;

// Decodes folder `folderIndex` of `p` into `out` (started) through libarchive's 7z reader, which
// reads the archive from `inStream`: for the coders the own path lacks (PPMd, BCJ2). Each member
// of the folder is found by its index and read whole; a member that is longer or shorter than the
// header records, or data libarchive refuses, is SZ_ERROR_DATA (SZ_ERROR_INPUT_EOF when truncated).
SRes SzFolder_DecodeThroughLibarchive(CSzArEx const *p, UInt32 folderIndex, ILookInStream *inStream, block_output &out);

// Memory from an ISzAlloc, released with it.
class sz_memory
{
public:
    sz_memory(ISzAlloc *alloc) noexcept : m_alloc(alloc) {}
    sz_memory(ISzAlloc *alloc, Byte *data, std::size_t size) noexcept : m_alloc(alloc), m_data(data), m_size(size) {}
    sz_memory(sz_memory const &) = delete;
    sz_memory &operator=(sz_memory const &) = delete;
    ~sz_memory() { reset(); }

    Byte *data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }

    void reset() noexcept
    {
        if (m_data)
            IAlloc_Free(m_alloc, m_data);
        m_data = nullptr;
        m_size = 0;
    }

    // Never asks for 0 bytes, which an SDK allocator may answer with null.
    SRes allocate(std::size_t size) noexcept
    {
        reset();
        m_data = static_cast<Byte *>(IAlloc_Alloc(m_alloc, std::max<std::size_t>(size, 1)));
        if (!m_data)
            return SZ_ERROR_MEM;
        m_size = size;
        return SZ_OK;
    }

    // Grows to `size`, keeping the first `keep` bytes.
    SRes grow(std::size_t size, std::size_t keep) noexcept
    {
        Byte *const bigger = static_cast<Byte *>(IAlloc_Alloc(m_alloc, size));
        if (!bigger)
            return SZ_ERROR_MEM;
        if (keep)
            std::memcpy(bigger, m_data, keep);
        reset();
        m_data = bigger;
        m_size = size;
        return SZ_OK;
    }

    // Takes over a block from the same allocator.
    void adopt(Byte *data, std::size_t size) noexcept
    {
        reset();
        m_data = data;
        m_size = size;
    }

    void release(Byte **data, std::size_t *size) noexcept
    {
        *data = m_data;
        *size = m_size;
        m_data = nullptr;
        m_size = 0;
    }

private:
    ISzAlloc *m_alloc;
    Byte *m_data = nullptr;
    std::size_t m_size = 0;
};

constexpr std::size_t k_first_block_size = std::size_t(1) << 20;

// The decoded folder: `limit` bytes at the end, room for what has decoded so far meanwhile.
class block_output
{
public:
    block_output(ISzAlloc *alloc, Byte *reuse, std::size_t reuseSize, std::size_t limit) noexcept
        : m_memory(alloc, reuse, reuseSize), m_limit(limit)
    {
    }

    SRes start() noexcept
    {
        std::size_t const first = std::min(m_limit, k_first_block_size);
        if (m_memory.data() && (m_memory.size() >= first))
            return SZ_OK;
        return m_memory.allocate(first);
    }

    Byte *data() const noexcept { return m_memory.data(); }
    std::size_t limit() const noexcept { return m_limit; }
    // Room available: never more than the limit.
    std::size_t room() const noexcept { return std::min(m_memory.size(), m_limit); }

    // Makes room beyond the `used` bytes, which are kept; only while used < limit.
    SRes grow(std::size_t used) noexcept
    {
        std::size_t size = m_memory.size();
        size = (size > (m_limit / 2)) ? m_limit : std::max(size * 2, k_first_block_size);
        size = std::min(std::max(size, used + 1), m_limit);
        return m_memory.grow(size, used);
    }

    void release(Byte **data, std::size_t *size) noexcept { m_memory.release(data, size); }

private:
    sz_memory m_memory;
    std::size_t const m_limit;
};

#endif
