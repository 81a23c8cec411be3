/*
 * Reads 7z archives through the LZMA SDK, whose C calls pull bytes through a look-ahead buffer
 * from CFileInStream, which turns them into positioned reads on one file. An archive object opens
 * its file by name unless it was given one, then parses the directory into m_db. A search makes
 * one member current and copies its details; decompress extracts that member, so a search must
 * succeed first. An archive can lose its file handle yet keep its directory and last decoded
 * block, and decompress then opens the file again. One function-local static holds the cache that
 * these archives share.
 */
#include "un7z.h"
#include "un7zstream.h"

#include "lib/util/7z/7zarc.h"
#include "archivecache.h"
#include "corestr.h"
#include "ioprocs.h"
#include "lib/osdcore/osdfile.h"
#include "timeconv.h"
#include "unicode.h"
#include "unzip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace util
{

CFileInStream::CFileInStream() noexcept
{
    // The SDK calls back through these two pointers in the base, so both must be set before the
    // look-ahead stream is used.
    Read = &CFileInStream::read;
    Seek = &CFileInStream::seek;
}

// On entry *size is the room in buffer, on return the bytes delivered, which may be fewer with
// SZ_OK. The position moves by that count even when read_at reports an error after a partial read.
SRes CFileInStream::read(void *p, void *buffer, std::size_t *size) noexcept
{
    // The void pointer was made from the ISeekInStream address, so it goes back to that type
    // first; a direct cast to CFileInStream would be right only with the base at offset 0.
    CFileInStream &self = static_cast<CFileInStream &>(*static_cast<ISeekInStream *>(p));
    if (!self.file)
    {
        detail::archive_error("un7z: called CFileInStream::read without file\n");
        *size = 0;
        return SZ_ERROR_READ;
    }
    if (*size == 0)
        return SZ_OK;
    std::size_t actual = 0;
    std::error_condition const err = self.file->read_at(self.position, buffer, *size, actual);
    *size = actual;
    self.position += actual;
    return err ? SZ_ERROR_READ : SZ_OK;
}

// Moves the position and hands the new absolute offset back through *pos. A refused move leaves
// both as they were. Nothing is read here, so an offset past the end shows only at the next read.
SRes CFileInStream::seek(void *p, Int64 *pos, ESzSeek origin) noexcept
{
    CFileInStream &self = static_cast<CFileInStream &>(*static_cast<ISeekInStream *>(p));
    // Unsigned negation also copes with the lowest Int64, whose signed negation would overflow: -5
    // gives 5 and -2^63 gives 2^63.
    std::uint64_t const magnitude = std::uint64_t(0) - std::uint64_t(*pos); // meaningful when negative
    switch (origin)
    {
    case SZ_SEEK_SET:
        self.position = std::uint64_t(*pos);
        break;
    case SZ_SEEK_CUR:
        if ((*pos < 0) && (magnitude > self.position))
        {
            detail::archive_error("un7z: attemped to seek back %d bytes when current offset is %u\n", magnitude,
                                  self.position);
            return SZ_ERROR_READ;
        }
        // Unsigned addition wraps, which makes a negative move come out right: from 100, a move of
        // -30 adds 2^64 - 30 and gives 70.
        self.position += std::uint64_t(*pos);
        break;
    case SZ_SEEK_END:
        if ((*pos < 0) && (magnitude > self.length))
        {
            detail::archive_error("un7z: attemped to seek %d bytes before end of file %u\n", magnitude, self.length);
            return SZ_ERROR_READ;
        }
        // Relies on length having been filled in when the file was opened; with length 1000, a
        // *pos of -32 gives 968.
        self.position = self.length + std::uint64_t(*pos);
        break;
    default:
        return SZ_ERROR_READ;
    }
    *pos = Int64(self.position);
    return SZ_OK;
}

namespace
{

using detail::archive_error;
using detail::archive_verbose;
using detail::describe;

// A request for nothing gives null, whatever malloc(0) would return on the host. SzFree can take
// that null because free does.
void *SzAlloc(void *, std::size_t size)
{
    return size ? std::malloc(size) : nullptr;
}

void SzFree(void *, void *address)
{
    std::free(address);
}

void *SzAllocTemp(void *, std::size_t size)
{
    return size ? std::malloc(size) : nullptr;
}

void SzFreeTemp(void *, void *address)
{
    std::free(address);
}

// The condition for a failed SDK call; `otherwise` for results with no condition of their own.
std::error_condition condition_from_sres(SRes res, std::error_condition otherwise) noexcept
{
    // initialize passes io_error as the fallback and decompress passes DECOMPRESSION_ERROR, so a
    // code such as SZ_ERROR_CRC is reported by the step that failed. SZ_OK must be handled before
    // the call, as it would come out as the fallback too.
    switch (res)
    {
    case SZ_ERROR_UNSUPPORTED:
        return archive_file::error::UNSUPPORTED_FEATURE;
    case SZ_ERROR_INPUT_EOF:
        return archive_file::error::FILE_TRUNCATED;
    case SZ_ERROR_MEM:
        return std::errc::not_enough_memory;
    default:
        return otherwise;
    }
}

// m_look_stream holds a pointer to m_archive_stream in the same object, so an instance must stay
// at one address. It is neither copied nor moved, and changes hands by unique_ptr.
class m7z_file_impl
{
public:
    using ptr = std::unique_ptr<m7z_file_impl>;
    using cache_type = detail::archive_cache<m7z_file_impl>;

    explicit m7z_file_impl(std::string &&filename) noexcept : m_filename(std::move(filename))
    {
        // False selects the exact mode, in which a look that finds the buffer empty reads no
        // further than was asked for.
        LookToRead_CreateVTable(&m_look_stream, False);
        m_look_stream.realStream = &m_archive_stream;
        LookToRead_Init(&m_look_stream);
    }

    m7z_file_impl(m7z_file_impl const &) = delete;
    m7z_file_impl &operator=(m7z_file_impl const &) = delete;

    // initialize sets m_db_open before it parses, so whatever a failed open left behind is
    // released too, while an archive that never got that far leaves the unset m_db alone.
    virtual ~m7z_file_impl()
    {
        if (m_out_buffer)
            IAlloc_Free(&m_alloc, m_out_buffer);
        if (m_db_open)
            SzArEx_Free(&m_db, &m_alloc);
    }

    // Built on the first call, so it is ready whatever the order of static initialisation.
    static cache_type &cache() noexcept
    {
        static cache_type s_instance("un7z: ");
        return s_instance;
    }

    static void close(ptr &&archive) noexcept { cache().close(std::move(archive)); }

    std::error_condition initialize() noexcept;

    void set_file(std::unique_ptr<random_read> &&file) noexcept { m_archive_stream.file = std::move(file); }
    void set_stamp(std::optional<detail::archive_file_stamp> const &stamp) noexcept { m_stamp = stamp; }

    // What the cache needs.
    std::string const &filename() const noexcept { return m_filename; }
    std::optional<detail::archive_file_stamp> const &stamp() const noexcept { return m_stamp; }
    // Drops the handle alone. m_db and the decoded block stay, which lets decompress carry on once
    // it has reopened the file by name.
    void close_file() noexcept { m_archive_stream.file.reset(); }

    int first_file() noexcept { return search(0, 0, std::string_view(), false, false, false); }
    // Goes on from the current member, whichever search set it; with none current yet the answer
    // is -1, not the first member. A search that finds nothing keeps the current member, so
    // repeated calls at the last one return -1 each time.
    int next_file() noexcept
    {
        if (m_curr_file_idx < 0)
            return -1;
        return search(m_curr_file_idx + 1, 0, std::string_view(), false, false, false);
    }
    int search(std::uint32_t crc) noexcept { return search(0, crc, std::string_view(), true, false, false); }
    int search(std::string_view filename, bool partialpath) noexcept
    {
        return search(0, 0, filename, false, true, partialpath);
    }
    int search(std::uint32_t crc, std::string_view filename, bool partialpath) noexcept
    {
        return search(0, crc, filename, true, true, partialpath);
    }

    bool current_is_directory() const noexcept { return m_curr_is_dir; }
    std::string const &current_name() const noexcept { return m_curr_name; }
    std::uint64_t current_uncompressed_length() const noexcept { return m_curr_length; }
    std::chrono::system_clock::time_point current_last_modified() const noexcept { return m_curr_modified; }
    std::uint32_t current_crc() const noexcept { return m_curr_crc; }

    std::error_condition decompress(void *buffer, std::size_t length) noexcept;

private:
    int search(int i, std::uint32_t crc, std::string_view search_filename, bool matchcrc, bool matchname,
               bool partialpath) noexcept;
    void make_utf8_name(int index);
    void set_curr_modified() noexcept;
    void report_unsupported_method() const noexcept;

    std::string const m_filename; // empty when read from a stream
    std::optional<detail::archive_file_stamp> m_stamp;

    int m_curr_file_idx = -1;
    bool m_curr_is_dir = false;
    std::string m_curr_name;
    std::uint64_t m_curr_length = 0;
    std::chrono::system_clock::time_point m_curr_modified;
    std::uint32_t m_curr_crc = 0;

    std::vector<char16_t> m_utf16_buf;
    std::vector<char32_t> m_uchar_buf;
    std::vector<char> m_utf8_buf;

    CFileInStream m_archive_stream;
    CLookToRead m_look_stream;
    CSzArEx m_db;
    ISzAlloc m_alloc{&SzAlloc, &SzFree};
    ISzAlloc m_alloc_temp{&SzAllocTemp, &SzFreeTemp};
    bool m_db_open = false;

    // The last decoded block, kept from one extraction to the next.
    UInt32 m_block_index = 0;
    Byte *m_out_buffer = nullptr;
    std::size_t m_out_buffer_size = 0;
};

std::error_condition m7z_file_impl::initialize() noexcept
{
    try
    {
        // These two buffers are written by index and need real elements. m_utf8_buf is only
        // reserved, since its size is taken as the length of the name.
        if (m_utf16_buf.size() < 128)
            m_utf16_buf.resize(128);
        if (m_uchar_buf.size() < 128)
            m_uchar_buf.resize(128);
        m_utf8_buf.reserve(512);
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }

    // Without a file, opening by name also yields the length. A file that was handed in is asked
    // for its length only if that is still 0. Seeks from the end depend on it.
    if (!m_archive_stream.file)
    {
        std::unique_ptr<osd_file> file;
        std::error_condition const err = osd_file::open(m_filename, OPEN_FLAG_READ, file, m_archive_stream.length);
        if (err)
            return err;
        // Without the stream adapter the file stays absent and the first read reports it.
        m_archive_stream.file = osd_file_read(std::move(file));
        archive_verbose("un7z: opened archive file %s\n", m_filename);
    }
    else if (!m_archive_stream.length)
    {
        std::uint64_t length = 0;
        std::error_condition const err = m_archive_stream.file->length(length);
        if (err)
        {
            auto const text = describe(err);
            archive_verbose("un7z: error getting length of archive file %s (%s:%d %s)\n", m_filename, text.category,
                            text.value, text.message);
            return err;
        }
        m_archive_stream.length = length;
    }

    // SzArEx_Init puts m_db in a state that SzArEx_Free can take, so the flag may go up before the
    // parse has succeeded.
    SzArEx_Init(&m_db);
    m_db_open = true;
    // What m_db keeps comes from m_alloc, with which the destructor frees it; m_alloc_temp serves
    // working memory.
    SRes const res = SzArEx_Open(&m_db, &m_look_stream.s, &m_alloc, &m_alloc_temp);
    if (res == SZ_OK)
        return std::error_condition();

    report_unsupported_method();
    archive_error("un7z: error opening %s as 7z archive (%d)\n", m_filename, int(res));
    return condition_from_sres(res, std::errc::io_error);
}

void m7z_file_impl::report_unsupported_method() const noexcept
{
    if (!m_db.UnsupportedMethod.empty())
        archive_verbose("un7z: unsupported compression method %s in %s\n", m_db.UnsupportedMethod, m_filename);
}

// Copies the current member into buffer, which needs room for at least m_curr_length bytes. Any
// space beyond the member is left untouched.
std::error_condition m7z_file_impl::decompress(void *buffer, std::size_t length) noexcept
{
    if (length < m_curr_length)
    {
        archive_error("un7z: buffer too small to decompress %s from %s\n", m_curr_name, m_filename);
        return archive_file::error::BUFFER_TOO_SMALL;
    }
    if (m_curr_file_idx < 0)
    {
        archive_error("un7z: no current file to decompress from %s\n", m_filename);
        return archive_file::error::DECOMPRESSION_ERROR;
    }

    if (!m_archive_stream.file)
    {
        // Position and look-ahead buffer are reset as a pair, since bytes still buffered belong to
        // the old position. The directory is not parsed again, so its offsets must still fit the
        // file.
        m_archive_stream.position = 0;
        LookToRead_Init(&m_look_stream);
        std::unique_ptr<osd_file> file;
        std::error_condition const err = osd_file::open(m_filename, OPEN_FLAG_READ, file, m_archive_stream.length);
        if (err)
        {
            auto const text = describe(err);
            archive_error("un7z: error reopening archive file %s (%s:%d %s)\n", m_filename, text.category, text.value,
                          text.message);
            return err;
        }
        m_archive_stream.file = osd_file_read(std::move(file));
        archive_verbose("un7z: reopened archive file %s\n", m_filename);
    }

    std::size_t offset = 0;
    std::size_t processed = 0;
    // The block index, buffer and size go in and out: a member of the block already held needs no
    // decoding. offset is where the member starts in that block; with members of 100, 50 and 30
    // bytes, the third has offset 150 and processed 30.
    SRes const res = SzArEx_Extract(&m_db, &m_look_stream.s, UInt32(m_curr_file_idx), &m_block_index, &m_out_buffer,
                                    &m_out_buffer_size, &offset, &processed, &m_alloc, &m_alloc_temp);
    if (res == SZ_OK)
    {
        std::size_t const size = std::min(length, processed);
        // An empty member may come without an output block, and memcpy must not get a null pointer
        // even for zero bytes.
        if (size)
            std::memcpy(buffer, m_out_buffer + offset, size);
        return std::error_condition();
    }

    report_unsupported_method();
    archive_error("un7z: error decompressing %s from %s (%d)\n", m_curr_name, m_filename, int(res));
    return condition_from_sres(res, archive_file::error::DECOMPRESSION_ERROR);
}

// Starts at index i and makes the first member that passes each enabled test current. crc and
// search_filename count only when their flag is set, so the callers' 0 and empty view are fillers.
// An exception, such as a lack of memory for a name, ends as -1, the same answer as no match.
int m7z_file_impl::search(int i, std::uint32_t crc, std::string_view search_filename, bool matchcrc, bool matchname,
                          bool partialpath) noexcept
{
    try
    {
        for (; i < int(m_db.NumFiles()); ++i)
        {
            make_utf8_name(i);
            CSzFileItem const &file = m_db.Files[i];
            bool const is_dir = SzArEx_IsDir(&m_db, i);
            // Points into m_utf8_buf, so it holds only until make_utf8_name runs for the next
            // index; m_curr_name takes a copy.
            std::string_view const name(m_utf8_buf.data(), m_utf8_buf.size());

            // A CRC search alone passes over folders; with a name, folders have no CRC to match.
            if (matchcrc && (!file.CrcDefined || (file.Crc != crc) || (!matchname && is_dir)))
                continue;
            if (matchname && !detail::archive_name_matches(name, search_filename, partialpath))
                continue;

            // This copy may run out of memory, so it comes before the plain fields: if it throws,
            // the previous member stays current.
            m_curr_name.assign(name);
            m_curr_file_idx = i;
            m_curr_is_dir = is_dir;
            m_curr_length = SzArEx_GetFileSize(&m_db, i);
            // Reads m_curr_file_idx, so it must follow that assignment.
            set_curr_modified();
            m_curr_crc = file.Crc;
            return i;
        }
    }
    catch (...)
    {
    }
    return -1;
}

// Leaves the name in m_utf8_buf, with the vector's size as its length and no terminator. The
// buffers keep their capacity from one member to the next, so a scan of many names seldom
// allocates.
void m7z_file_impl::make_utf8_name(int index)
{
    // A null target only asks for the length in units, terminator included: "a.txt" gives 6.
    std::size_t const len = SzArEx_GetFileNameUtf16(&m_db, index, nullptr);
    if (len > m_utf16_buf.size())
        m_utf16_buf.resize(len);
    SzArEx_GetFileNameUtf16(&m_db, index, m_utf16_buf.data());
    if (len > m_uchar_buf.size())
        m_uchar_buf.resize(len);

    // Every unit but the terminator; a unit that starts no well-formed sequence becomes U+FFFD.
    std::size_t chars = 0;
    // The test of len keeps len - 1 from wrapping when the length is 0. Each step takes at least
    // one unit and stores one code point, so len entries are enough.
    for (std::size_t pos = 0; (len > 1) && (pos < (len - 1));)
    {
        int const used = uchar_from_utf16(&m_uchar_buf[chars], &m_utf16_buf[pos], len - 1 - pos);
        if (used <= 0)
        {
            m_uchar_buf[chars] = 0xfffd;
            ++pos;
        }
        else
        {
            pos += std::size_t(used);
        }
        ++chars;
    }

    // Four bytes is the longest UTF-8 form, so five code points get at least 20. "a.txt" fills 5
    // of them, and the last resize cuts off the rest, with any leftovers of a longer earlier name.
    if (m_utf8_buf.size() < (chars * 4))
        m_utf8_buf.resize(chars * 4);
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < chars; ++c)
    {
        int written = utf8_from_uchar(&m_utf8_buf[bytes], m_utf8_buf.size() - bytes, m_uchar_buf[c]);
        if (written < 0)
            written = utf8_from_uchar(&m_utf8_buf[bytes], m_utf8_buf.size() - bytes, 0xfffd);
        if (written > 0)
            bytes += std::size_t(written);
    }
    m_utf8_buf.resize(bytes);
}

void m7z_file_impl::set_curr_modified() noexcept
{
    // Cleared first, so a member without a time does not keep that of the one before; it shows the
    // clock's time 0.
    m_curr_modified = std::chrono::system_clock::time_point();
    CSzFileItem const &file = m_db.Files[m_curr_file_idx];
    if (!file.MTimeDefined)
        return;
    try
    {
        // MTime goes in as 100-nanosecond ticks: 116444736000000000 stands for 1970-01-01 00:00:00
        // UTC.
        m_curr_modified = system_clock_time_point_from_ntfs_duration(ntfs_duration(file.MTime));
    }
    catch (...)
    {
        m_curr_modified = std::chrono::system_clock::time_point();
    }
}

} // anonymous namespace

std::error_condition archive_file::open_7z(std::string_view filename, ptr &result) noexcept
{
    return detail::open_archive<m7z_file_impl>(filename, result);
}

std::error_condition archive_file::open_7z(std::unique_ptr<random_read> &&file, ptr &result) noexcept
{
    return detail::open_archive<m7z_file_impl>(std::move(file), result);
}

// Destroying an archive runs its destructor, so this also gives back the directories and decoded
// blocks held in memory.
void m7z_file_cache_clear() noexcept
{
    m7z_file_impl::cache().clear();
}

namespace detail
{

std::array<std::string, 8> m7z_file_cache_names()
{
    return m7z_file_impl::cache().names();
}

} // namespace detail

} // namespace util
