// The look-ahead input stream over a seekable stream, and the read helpers that Types.h declares.
#include <lzma/Types.h>

#include <algorithm>
#include <cstring>

namespace
{

CLookToRead *look_to_read(void *p)
{
    return static_cast<CLookToRead *>(p);
}

// Refills the buffer once it is empty: looking ahead, with as much as the real stream gives;
// otherwise with no more than was asked for.
template <bool LookAhead> SRes look(void *pp, void const **buf, std::size_t *size)
{
    CLookToRead *const p = look_to_read(pp);
    SRes res = SZ_OK;
    std::size_t avail = p->size - p->pos;
    if ((avail == 0) && (*size > 0))
    {
        p->pos = 0;
        avail = LookAhead ? std::size_t(LookToRead_BUF_SIZE) : std::min<std::size_t>(*size, LookToRead_BUF_SIZE);
        res = p->realStream->Read(p->realStream, p->buf, &avail);
        p->size = avail;
    }
    *size = std::min(*size, avail);
    *buf = p->buf + p->pos;
    return res;
}

SRes look_skip(void *pp, std::size_t offset)
{
    CLookToRead *const p = look_to_read(pp);
    p->pos += std::min(offset, p->size - p->pos);
    return SZ_OK;
}

// Serves what is buffered first; with nothing buffered reads straight into the caller's buffer.
SRes look_read(void *pp, void *buf, std::size_t *size)
{
    CLookToRead *const p = look_to_read(pp);
    std::size_t const avail = p->size - p->pos;
    if (avail == 0)
        return p->realStream->Read(p->realStream, buf, size);
    *size = std::min(*size, avail);
    std::memcpy(buf, p->buf + p->pos, *size);
    p->pos += *size;
    return SZ_OK;
}

SRes look_seek(void *pp, Int64 *pos, ESzSeek origin)
{
    CLookToRead *const p = look_to_read(pp);
    p->pos = p->size = 0;
    return p->realStream->Seek(p->realStream, pos, origin);
}

// Reads exactly `size` bytes through the stream's Read; errorType when it ends first.
template <typename Stream> SRes read_fully(Stream *stream, void *buf, std::size_t size, SRes errorType)
{
    Byte *dest = static_cast<Byte *>(buf);
    while (size != 0)
    {
        std::size_t processed = size;
        RINOK(stream->Read(stream, dest, &processed));
        if (processed == 0)
            return errorType;
        dest += processed;
        size -= processed;
    }
    return SZ_OK;
}

} // anonymous namespace

void LookToRead_CreateVTable(CLookToRead *p, int lookahead)
{
    p->s.Look = lookahead ? look<true> : look<false>;
    p->s.Skip = look_skip;
    p->s.Read = look_read;
    p->s.Seek = look_seek;
}

void LookToRead_Init(CLookToRead *p)
{
    p->pos = p->size = 0;
}

SRes LookInStream_SeekTo(ILookInStream *stream, UInt64 offset)
{
    Int64 pos = Int64(offset);
    return stream->Seek(stream, &pos, SZ_SEEK_SET);
}

SRes LookInStream_LookRead(ILookInStream *stream, void *buf, std::size_t *size)
{
    void const *lookBuf = nullptr;
    if (*size == 0)
        return SZ_OK;
    RINOK(stream->Look(stream, &lookBuf, size));
    std::memcpy(buf, lookBuf, *size);
    return stream->Skip(stream, *size);
}

SRes LookInStream_Read2(ILookInStream *stream, void *buf, std::size_t size, SRes errorType)
{
    return read_fully(stream, buf, size, errorType);
}

SRes LookInStream_Read(ILookInStream *stream, void *buf, std::size_t size)
{
    return LookInStream_Read2(stream, buf, size, SZ_ERROR_INPUT_EOF);
}

SRes SeqInStream_Read2(ISeqInStream *stream, void *buf, std::size_t size, SRes errorType)
{
    return read_fully(stream, buf, size, errorType);
}

SRes SeqInStream_Read(ISeqInStream *stream, void *buf, std::size_t size)
{
    return SeqInStream_Read2(stream, buf, size, SZ_ERROR_INPUT_EOF);
}

SRes SeqInStream_ReadByte(ISeqInStream *stream, Byte *buf)
{
    std::size_t processed = 1;
    RINOK(stream->Read(stream, buf, &processed));
    return (processed == 1) ? SZ_OK : SZ_ERROR_INPUT_EOF;
}
