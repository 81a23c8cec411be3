// The container reader over archives held in memory, with counting allocators and streams.
#ifndef ZELK_TESTS_LIB_UTIL_7Z_SZTESTSUPPORT_H
#define ZELK_TESTS_LIB_UTIL_7Z_SZTESTSUPPORT_H

#include "lib/util/7z/7zarc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace zelk::test
{

// A seekable stream over bytes; `visible` can cut the data short after opening.
struct memory_seek_stream : ISeekInStream
{
    std::string data;
    // The default is larger than any string, so size() then gives the full length of the data.
    std::size_t visible = std::string::npos;
    UInt64 pos = 0;
    std::size_t reads = 0;

    explicit memory_seek_stream(std::string bytes) : data(std::move(bytes))
    {
        Read = &memory_seek_stream::read;
        Seek = &memory_seek_stream::seek;
    }

    std::size_t size() const { return std::min(visible, data.size()); }

    // A C-style callback: p is the interface pointer the caller holds, so it goes back to
    // ISeekInStream first and then down to the whole object. A short read is not an error; at the
    // end it gives SZ_OK with a size of 0.
    static SRes read(void *p, void *buf, std::size_t *size)
    {
        auto *const self = static_cast<memory_seek_stream *>(static_cast<ISeekInStream *>(p));
        ++self->reads;
        // seek() allows positions past the end, where the unsigned subtraction would wrap to a
        // huge count.
        std::size_t const avail = (self->pos < self->size()) ? std::size_t(self->size() - self->pos) : 0;
        *size = std::min(*size, avail);
        if (*size)
            std::memcpy(buf, self->data.data() + self->pos, *size);
        self->pos += *size;
        return SZ_OK;
    }

    // On entry *pos is an offset from the origin, on return the absolute position. A target before
    // the start fails and leaves both values as they were; one past the end is accepted, and reads
    // there give nothing.
    static SRes seek(void *p, Int64 *pos, ESzSeek origin)
    {
        auto *const self = static_cast<memory_seek_stream *>(static_cast<ISeekInStream *>(p));
        Int64 const base = (origin == SZ_SEEK_SET)   ? 0
                           : (origin == SZ_SEEK_CUR) ? Int64(self->pos)
                                                     : Int64(self->size());
        if ((base + *pos) < 0)
            return SZ_ERROR_READ;
        self->pos = UInt64(base + *pos);
        *pos = Int64(self->pos);
        return SZ_OK;
    }
};

// malloc and free, remembering the largest block asked for and the blocks still out.
struct counting_alloc
{
    // Must stay the first member: the callbacks get its address and cast that to the whole
    // counting_alloc.
    ISzAlloc a;
    std::size_t largest = 0;
    long live = 0;

    counting_alloc()
    {
        a.Alloc = [](void *p, std::size_t size) -> void *
        {
            auto *const self = static_cast<counting_alloc *>(p);
            self->largest = std::max(self->largest, size);
            void *const block = std::malloc(size);
            self->live += block ? 1 : 0;
            return block;
        };
        a.Free = [](void *p, void *address)
        {
            // Freeing null is allowed and must not lower the count, since no block was counted for
            // it.
            if (address)
                --static_cast<counting_alloc *>(p)->live;
            std::free(address);
        };
    }
};

// An archive opened from memory, with the block cache of extraction.
struct memory_archive
{
    memory_seek_stream in;
    std::unique_ptr<CLookToRead> look = std::make_unique<CLookToRead>();
    counting_alloc main;
    counting_alloc temp;
    CSzArEx db;
    // These three carry the unpacked block from one extract() to the next. They start out empty
    // and belong together, so none should be changed alone.
    UInt32 block_index = 0;
    Byte *block = nullptr;
    std::size_t block_size = 0;

    explicit memory_archive(std::string bytes) : in(std::move(bytes))
    {
        LookToRead_CreateVTable(look.get(), 0);
        LookToRead_Init(look.get());
        look->realStream = &in;
        SzArEx_Init(&db);
    }

    // The block and the database both came from the main allocator, so both go back to it. The
    // block is still null if nothing was extracted.
    ~memory_archive()
    {
        main.a.Free(&main.a, block);
        SzArEx_Free(&db, &main.a);
    }

    SRes open() { return SzArEx_Open(&db, &look->s, &main.a, &temp.a); }

    // The member's bytes, or the failure.
    SRes extract(UInt32 index, std::string &data)
    {
        std::size_t offset = 0;
        std::size_t size = 0;
        SRes const res =
            SzArEx_Extract(&db, &look->s, index, &block_index, &block, &block_size, &offset, &size, &main.a, &temp.a);
        // With no bytes to copy, block may still be null, so no pointer is formed from it.
        data.assign(size ? reinterpret_cast<char const *>(block + offset) : "", size);
        return res;
    }

    std::u16string name(UInt32 index) const
    {
        // The first call, without a destination, gives the length including the terminating zero;
        // the second fills the string. pop_back then drops that zero, so a name of five units is
        // fetched as six.
        std::u16string result(SzArEx_GetFileNameUtf16(&db, index, nullptr), u'\0');
        SzArEx_GetFileNameUtf16(&db, index, result.data());
        result.pop_back();
        return result;
    }
};

} // namespace zelk::test

#endif
