// Folders whose coders the own decoder lacks (PPMd, BCJ2) go through libarchive's 7z reader,
// which reads the whole archive through the same stream. libarchive lists the archive's members
// in header order, so a member is found by its index; each member of the folder is read whole
// into its place in the block. Nothing is sized by libarchive's own view of a member: the block
// grows with the bytes really read and never past the folder's recorded size, and a member that
// gives more or fewer bytes than the header records is refused.
#include "7zdecode.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

constexpr std::size_t k_read_chunk = std::size_t(1) << 16;
constexpr UInt64 k_max_block = UInt64(1) << 30;

// libarchive's PPMd reader fails ("Truncated 7z file data") when its decoder's look-ahead
// crosses the end of a block the client handed it, depending on where the packed bytes fall.
// So the folder's packed bytes go to it in one block (up to 1 GiB), which starts where they
// start and runs a chunk past their end; everything else goes in chunks.
struct stream_client
{
    ILookInStream *stream;
    UInt64 length;
    UInt64 folder_begin;
    UInt64 folder_end;
    UInt64 position = 0; // the stream reads ahead, so its own position is not libarchive's
    std::vector<Byte> buffer = {};

    std::size_t block_size() const
    {
        UInt64 size = k_read_chunk;
        if (position < folder_begin)
            size = std::min<UInt64>(size, folder_begin - position);
        else if (position < folder_end)
            size = std::min(k_max_block, folder_end + k_read_chunk - position);
        UInt64 const left = (length > position) ? (length - position) : 0;
        return std::size_t(std::max<UInt64>(std::min(size, left), 1));
    }
};

la_ssize_t read_callback(archive *a, void *data, void const **block)
{
    auto &client = *static_cast<stream_client *>(data);
    std::size_t const wanted = client.block_size();
    try
    {
        if (client.buffer.size() < wanted)
            client.buffer.resize(wanted);
    }
    catch (std::bad_alloc const &)
    {
        archive_set_error(a, ENOMEM, "out of memory");
        return -1;
    }
    std::size_t got = 0;
    while (got < wanted)
    {
        std::size_t size = wanted - got;
        if (client.stream->Read(client.stream, client.buffer.data() + got, &size) != SZ_OK)
        {
            archive_set_error(a, EIO, "read error");
            return -1;
        }
        if (size == 0)
            break;
        got += size;
    }
    *block = client.buffer.data();
    client.position += got;
    return la_ssize_t(got);
}

la_int64_t seek_callback(archive *, void *data, la_int64_t offset, int whence)
{
    auto &client = *static_cast<stream_client *>(data);
    Int64 position = offset;
    ESzSeek origin = SZ_SEEK_SET;
    if (whence == SEEK_CUR)
    {
        if ((offset < 0) && (UInt64(-offset) > client.position))
            return ARCHIVE_FATAL;
        position = Int64(client.position) + offset;
    }
    else if (whence == SEEK_END)
    {
        origin = SZ_SEEK_END;
    }
    if (client.stream->Seek(client.stream, &position, origin) != SZ_OK)
        return ARCHIVE_FATAL;
    client.position = UInt64(position);
    return position;
}

la_int64_t skip_callback(archive *a, void *data, la_int64_t request)
{
    return (seek_callback(a, data, request, SEEK_CUR) < 0) ? 0 : request;
}

// libarchive says why it stopped only in words: a truncated archive is told apart for its code.
SRes failure(archive *a)
{
    char const *const text = archive_error_string(a);
    if (text && (std::strstr(text, "runcated") || std::strstr(text, "premature end")))
        return SZ_ERROR_INPUT_EOF;
    return SZ_ERROR_DATA;
}

struct archive_deleter
{
    void operator()(archive *a) const { archive_read_free(a); }
};

} // anonymous namespace

SRes SzFolder_DecodeThroughLibarchive(CSzArEx const *p, UInt32 folderIndex, ILookInStream *inStream, block_output &out)
{
    UInt32 last = k7zNoFolder;
    for (UInt32 i = 0; i < p->NumFiles(); ++i)
    {
        if (p->FileToFolder[i] == folderIndex)
            last = i;
    }
    if (last == k7zNoFolder)
        return (out.limit() == 0) ? SZ_OK : SZ_ERROR_DATA;

    Int64 end = 0;
    RINOK(inStream->Seek(inStream, &end, SZ_SEEK_END));
    Int64 start = 0;
    RINOK(inStream->Seek(inStream, &start, SZ_SEEK_SET));
    CSzFolder const &folder = p->Folders[folderIndex];
    stream_client client{inStream, UInt64(end), p->PackPositions[folder.FirstPackStream],
                         p->PackPositions[folder.FirstPackStream + folder.PackStreams.size()]};
    std::unique_ptr<archive, archive_deleter> const reader(archive_read_new());
    if (!reader)
        return SZ_ERROR_MEM;
    archive *const a = reader.get();
    if ((archive_read_support_format_7zip(a) != ARCHIVE_OK) ||
        (archive_read_set_read_callback(a, &read_callback) != ARCHIVE_OK) ||
        (archive_read_set_seek_callback(a, &seek_callback) != ARCHIVE_OK) ||
        (archive_read_set_skip_callback(a, &skip_callback) != ARCHIVE_OK) ||
        (archive_read_set_callback_data(a, &client) != ARCHIVE_OK) || (archive_read_open1(a) != ARCHIVE_OK))
        return failure(a);

    UInt64 const folderStart = p->FolderUnpackStart[folderIndex];
    Byte probe = 0;
    for (UInt32 i = 0; i <= last; ++i)
    {
        archive_entry *entry = nullptr;
        int const header = archive_read_next_header(a, &entry);
        if (header == ARCHIVE_EOF)
            return SZ_ERROR_DATA; // fewer members than the header read here
        // A warning only says that a name does not fit the locale: names are not taken from here.
        if ((header != ARCHIVE_OK) && (header != ARCHIVE_WARN))
            return failure(a);
        if (p->FileToFolder[i] != folderIndex)
            continue;

        // The header reader made every member fit inside its folder.
        std::size_t pos = std::size_t(p->UnpackPositions[i] - folderStart);
        std::size_t const end = pos + std::size_t(SzArEx_GetFileSize(p, i));
        for (;;)
        {
            if ((pos == out.room()) && (pos < end))
                RINOK(out.grow(pos));
            bool const toProbe = (pos == end);
            Byte *const dest = toProbe ? &probe : (out.data() + pos);
            std::size_t const space = toProbe ? 1 : (std::min(out.room(), end) - pos);
            la_ssize_t const got = archive_read_data(a, dest, space);
            if (got < 0)
                return failure(a);
            if (got == 0)
                break;
            if (toProbe)
                return SZ_ERROR_DATA; // longer than recorded
            pos += std::size_t(got);
        }
        if (pos != end)
            return SZ_ERROR_DATA;
    }
    return SZ_OK;
}
