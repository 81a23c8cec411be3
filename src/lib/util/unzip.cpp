/*
 * Reads ZIP archives: it finds the end record, loads the central directory into memory, steps
 * through the entries and unpacks stored, deflated or LZMA members into the caller's buffer,
 * checking the CRC-32. Small reader classes give little-endian views of raw records, and
 * zip_file_impl copies what it needs out of them. Its initialize has to succeed before a search
 * can find anything; a search leaves the entry it read last in m_header, which the current_
 * accessors and decompress then work on. The host file may be closed between calls, and decompress
 * opens it again by name. Header reads and compressed input share m_buffer, so a view into it is
 * good only until the next read.
 */
#include "unzip.h"

#include "archivecache.h"
#include "corestr.h"
#include "hashing.h"
#include "ioprocs.h"
#include "lib/osdcore/osdfile.h"
#include "timeconv.h"
#include "un7z.h"

#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace util
{

namespace
{

// The "archive" category.
class archive_category_impl : public std::error_category
{
public:
    char const *name() const noexcept override { return "archive"; }

    // Negative values are tested first, because the conversion to std::size_t would turn them into
    // huge numbers. With seven messages, conditions 0 to 6 have their own text, and 7 or -1 gives
    // "Unknown error".
    std::string message(int condition) const override
    {
        if ((condition < 0) || (std::size_t(condition) >= std::size(s_messages)))
            return "Unknown error";
        return std::string(s_messages[condition]);
    }

private:
    // Indexed directly by the condition value, so the order of the texts has to follow the
    // numbering of the error codes, and a new code needs its text at the matching position.
    static constexpr std::string_view s_messages[] = {"No error",
                                                      "Bad archive signature",
                                                      "Decompression error",
                                                      "Archive file truncated",
                                                      "Archive file corrupt",
                                                      "Archive file uses unsupported features",
                                                      "Buffer too small for data"};
};

// Standard error categories compare equal by address, so conditions of this category match each
// other only while they all refer to this one object.
archive_category_impl const f_archive_category_instance;

using detail::archive_error;
using detail::archive_verbose;
using detail::describe;

// Little-endian fields at any alignment.
class reader_base
{
public:
    // Borrows the pointer without a length: nothing here checks bounds. The caller must know that
    // the whole record lies in the buffer before it reads a field, and must keep the buffer
    // unchanged while the reader is in use.
    explicit reader_base(void const *buffer) noexcept : m_buffer(static_cast<std::uint8_t const *>(buffer)) {}

protected:
    std::uint8_t read_byte(std::size_t offs) const noexcept { return m_buffer[offs]; }
    std::uint16_t read_word(std::size_t offs) const noexcept
    {
        // Built from single bytes, so neither the alignment nor the byte order of the host
        // matters: the bytes 50 4b give 0x4b50. The wider reads are put together from this one.
        return std::uint16_t(m_buffer[offs] | (unsigned(m_buffer[offs + 1]) << 8));
    }
    std::uint32_t read_dword(std::size_t offs) const noexcept
    {
        return std::uint32_t(read_word(offs)) | (std::uint32_t(read_word(offs + 2)) << 16);
    }
    std::uint64_t read_qword(std::size_t offs) const noexcept
    {
        return std::uint64_t(read_dword(offs)) | (std::uint64_t(read_dword(offs + 4)) << 32);
    }
    std::uint8_t const *bytes(std::size_t offs) const noexcept { return m_buffer + offs; }

    std::uint8_t const *const m_buffer;
};

// The end record: 22 fixed bytes followed by a comment of comment_length() bytes, which is why the
// record has to be searched for instead of being read at a fixed distance from the end of the
// file.
class ecd_reader : public reader_base
{
public:
    static constexpr std::size_t SIZE = 22;
    static constexpr std::uint32_t SIGNATURE = 0x06054b50;

    using reader_base::reader_base;

    std::uint32_t signature() const noexcept { return read_dword(0); }
    std::uint16_t this_disk_no() const noexcept { return read_word(4); }
    std::uint16_t dir_start_disk() const noexcept { return read_word(6); }
    std::uint16_t dir_disk_entries() const noexcept { return read_word(8); }
    std::uint16_t dir_total_entries() const noexcept { return read_word(10); }
    std::uint32_t dir_size() const noexcept { return read_dword(12); }
    std::uint32_t dir_offset() const noexcept { return read_dword(16); }
    std::uint16_t comment_length() const noexcept { return read_word(20); }
};

// The ZIP64 locator, a fixed 20-byte record that sits directly in front of the end record and
// gives the file offset of the ZIP64 end record.
class ecd64_locator_reader : public reader_base
{
public:
    static constexpr std::size_t SIZE = 20;
    static constexpr std::uint32_t SIGNATURE = 0x07064b50;

    using reader_base::reader_base;

    std::uint32_t signature() const noexcept { return read_dword(0); }
    std::uint32_t ecd64_disk() const noexcept { return read_dword(4); }
    std::uint64_t ecd64_offset() const noexcept { return read_qword(8); }
    std::uint32_t total_disks() const noexcept { return read_dword(16); }
};

class ecd64_reader : public reader_base
{
public:
    static constexpr std::size_t SIZE = 56;
    static constexpr std::uint32_t SIGNATURE = 0x06064b50;

    using reader_base::reader_base;

    std::uint32_t signature() const noexcept { return read_dword(0); }
    // Counts the bytes that follow this field, so it leaves out the first 12 bytes of the record
    // (signature and the length itself). A record of exactly SIZE bytes holds 56 - 12 = 44 here.
    std::uint64_t total_length() const noexcept { return read_qword(4); }
    std::uint8_t version_needed() const noexcept { return read_byte(14); }
    std::uint32_t this_disk_no() const noexcept { return read_dword(16); }
    std::uint32_t dir_start_disk() const noexcept { return read_dword(20); }
    std::uint64_t dir_disk_entries() const noexcept { return read_qword(24); }
    std::uint64_t dir_total_entries() const noexcept { return read_qword(32); }
    std::uint64_t dir_size() const noexcept { return read_qword(40); }
    std::uint64_t dir_offset() const noexcept { return read_qword(48); }
};

// A central directory entry: 46 fixed bytes, then the name, the extra field and the comment, back
// to back. The three lengths are in the fixed part, so that part has to be in range before
// total_length() can be used to check the rest.
class central_dir_entry_reader : public reader_base
{
public:
    static constexpr std::size_t SIZE = 46;
    static constexpr std::uint32_t SIGNATURE = 0x02014b50;

    using reader_base::reader_base;

    std::uint32_t signature() const noexcept { return read_dword(0); }
    // Takes just the low byte of the field. It holds ten times the major version plus the minor
    // one, so 45 means 4.5.
    std::uint8_t version_needed() const noexcept { return read_byte(6); }
    std::uint16_t general_flag() const noexcept { return read_word(8); }
    std::uint16_t compression_method() const noexcept { return read_word(10); }
    std::uint16_t modified_time() const noexcept { return read_word(12); }
    std::uint16_t modified_date() const noexcept { return read_word(14); }
    std::uint32_t crc32() const noexcept { return read_dword(16); }
    std::uint32_t compressed_size() const noexcept { return read_dword(20); }
    std::uint32_t uncompressed_size() const noexcept { return read_dword(24); }
    std::uint16_t file_name_length() const noexcept { return read_word(28); }
    std::uint16_t extra_field_length() const noexcept { return read_word(30); }
    std::uint16_t file_comment_length() const noexcept { return read_word(32); }
    std::uint16_t start_disk() const noexcept { return read_word(34); }
    std::uint32_t header_offset() const noexcept { return read_dword(42); }
    std::uint8_t const *file_name() const noexcept { return bytes(SIZE); }
    std::uint8_t const *extra_field() const noexcept { return bytes(SIZE + file_name_length()); }
    std::size_t total_length() const noexcept
    {
        // At most 46 + 3 * 65535 = 196651, so the sum fits in 32 bits whatever the three lengths
        // hold.
        return SIZE + file_name_length() + extra_field_length() + file_comment_length();
    }
};

// The header in front of a member's data. Only its signature and its two lengths are read; sizes,
// CRC and method come from the central directory entry instead.
class local_file_header_reader : public reader_base
{
public:
    static constexpr std::size_t SIZE = 30;
    static constexpr std::uint32_t SIGNATURE = 0x04034b50;

    using reader_base::reader_base;

    std::uint32_t signature() const noexcept { return read_dword(0); }
    std::uint16_t file_name_length() const noexcept { return read_word(26); }
    std::uint16_t extra_field_length() const noexcept { return read_word(28); }
};

// One block of an extra field, or of the NTFS block's attribute list: a 2-byte tag, a 2-byte
// data size and the data.
class extra_block_reader : public reader_base
{
public:
    using reader_base::reader_base;

    std::uint16_t tag() const noexcept { return read_word(0); }
    std::uint16_t data_size() const noexcept { return read_word(2); }
    // Must be compared with the bytes left before the data is touched. It is at least 4 even for
    // an empty block, so a loop that steps by it makes progress.
    std::size_t total_length() const noexcept { return 4 + data_size(); }
    std::uint8_t data_byte(std::size_t offs) const noexcept { return read_byte(4 + offs); }
    std::uint32_t data_dword(std::size_t offs) const noexcept { return read_dword(4 + offs); }
    std::uint64_t data_qword(std::size_t offs) const noexcept { return read_qword(4 + offs); }
    std::uint8_t const *data() const noexcept { return bytes(4); }
};

constexpr std::uint16_t EXTRA_ZIP64 = 0x0001;
constexpr std::uint16_t EXTRA_NTFS = 0x000a;
constexpr std::uint16_t EXTRA_UNICODE_PATH = 0x7075;
constexpr std::uint16_t NTFS_TAG_TIMES = 0x0001;

constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
// Looked at for method 14 only, where it says that the LZMA stream closes with an end marker.
constexpr std::uint16_t FLAG_LZMA_END_MARKER = 0x0002;
constexpr std::uint16_t FLAG_PATCH_DATA = 0x0020;
constexpr std::uint16_t FLAG_STRONG_ENCRYPTION = 0x0040;
constexpr std::uint16_t FLAG_UTF8_NAME = 0x0800;

// In the same ten-times-major form as the version fields: 63 accepts up to version 6.3, and 64 is
// refused and reported as 6.4.
constexpr unsigned MAX_VERSION_NEEDED = 63;

// Size of one read of compressed input, and also the upper limit for the LZMA properties, which
// are read into the same buffer.
constexpr std::size_t DECOMPRESS_BUFFER_SIZE = 16384;
// Output is handed to the CRC in pieces of this size, while it is still in cache.
constexpr std::size_t OUTPUT_WINDOW = 256 * 1024;
// Counts passed to zlib, the CRC and the host file are 32-bit.
constexpr std::uint64_t MAX_CHUNK = std::numeric_limits<std::uint32_t>::max();

// Meant for failures only: Z_OK would fall into the default branch and come back as a
// decompression error. Z_DATA_ERROR and Z_BUF_ERROR end up there too.
std::error_condition zlib_condition(int zerr) noexcept
{
    switch (zerr)
    {
    case Z_MEM_ERROR:
        return std::errc::not_enough_memory;
    case Z_ERRNO:
        // errno has to be read before another library call can change it.
        return std::error_condition(errno, std::generic_category());
    default:
        return archive_file::error::DECOMPRESSION_ERROR;
    }
}

// Splits the data because the CRC takes a 32-bit count: 5 GiB goes in as 4294967295 bytes and then
// 1073741825. A length of 0 never touches the pointer, so null is fine with it.
void crc_append(crc32_creator &crc, std::uint8_t const *data, std::uint64_t length) noexcept
{
    while (length)
    {
        auto const piece = std::uint32_t(std::min(length, MAX_CHUNK));
        crc.append(data, piece);
        data += piece;
        length -= piece;
    }
}

void *lzma_alloc(void *, std::size_t size)
{
    return size ? std::malloc(size) : nullptr;
}

void lzma_free(void *, void *address)
{
    std::free(address);
}

// The LZMA decoder must get this same pair for allocating and for freeing, since the memory comes
// from malloc.
ISzAlloc lzma_allocator{&lzma_alloc, &lzma_free};

// One open archive. The expected order is construction, set_file when the caller supplies the
// file, initialize, then searches, each of which may be followed by decompress. Searching needs
// just the directory held in memory; only decompress goes back to the host file.
class zip_file_impl
{
public:
    using ptr = std::unique_ptr<zip_file_impl>;
    using cache_type = detail::archive_cache<zip_file_impl>;

    explicit zip_file_impl(std::string &&filename) noexcept : m_filename(std::move(filename)) {}

    // A function-local static: the cache is built on first use, so it does not depend on the
    // initialization order of other globals.
    static cache_type &cache() noexcept
    {
        static cache_type s_instance("unzip: ");
        return s_instance;
    }

    // Gives ownership of the archive to the cache, so the caller must not use it afterwards.
    static void close(ptr &&archive) noexcept { cache().close(std::move(archive)); }

    // Reads the end record and the central directory.
    std::error_condition initialize() noexcept;

    // A file set here is used as it is: reopen() then asks it for its length instead of opening
    // m_filename.
    void set_file(std::unique_ptr<random_read> &&file) noexcept { m_file = std::move(file); }
    void set_stamp(std::optional<detail::archive_file_stamp> const &stamp) noexcept { m_stamp = stamp; }

    // What the cache needs.
    std::string const &filename() const noexcept { return m_filename; }
    std::optional<detail::archive_file_stamp> const &stamp() const noexcept { return m_stamp; }
    // Drops the host file but keeps the length, the end record and the central directory. Searches
    // go on working, and the next decompress opens the file again.
    void close_file() noexcept { m_file.reset(); }

    // The searches return 0 with m_header filled, or -1 at the end of the directory, at a
    // malformed entry or when memory runs out. first_file and next_file match on nothing, so they
    // also return directories, which the other searches skip.
    int first_file() noexcept
    {
        m_central_dir_pos = 0;
        return search(0, std::string_view(), false, false, false);
    }
    // Continues after the entry read last, without a rewind, so it can also follow one of the
    // matching searches. Those start at the beginning each time: asking twice for the same CRC
    // finds the same entry twice.
    int next_file() noexcept { return search(0, std::string_view(), false, false, false); }
    int search(std::uint32_t crc) noexcept
    {
        m_central_dir_pos = 0;
        return search(crc, std::string_view(), true, false, false);
    }
    int search(std::string_view filename, bool partialpath) noexcept
    {
        m_central_dir_pos = 0;
        return search(0, filename, false, true, partialpath);
    }
    int search(std::uint32_t crc, std::string_view filename, bool partialpath) noexcept
    {
        m_central_dir_pos = 0;
        return search(crc, filename, true, true, partialpath);
    }

    // These accessors describe the entry the last search read. A search replaces m_header with
    // every entry it passes, so after one that returned -1 they no longer describe the previous
    // match.
    bool current_is_directory() const noexcept { return m_header.is_directory; }
    std::string const &current_name() const noexcept { return m_header.file_name; }
    std::uint64_t current_uncompressed_length() const noexcept { return m_header.uncompressed_size; }
    std::chrono::system_clock::time_point current_last_modified() const noexcept;
    std::uint32_t current_crc() const noexcept { return m_header.crc32; }

    std::error_condition decompress(void *buffer, std::size_t length) noexcept;

private:
    // A directory entry copied out of the raw bytes. The sizes and the offset are 64-bit and the
    // disk number is 32-bit, wider than in the entry itself, because a ZIP64 block may replace
    // them.
    struct file_header
    {
        std::uint16_t version_needed = 0;
        std::uint16_t general_flags = 0;
        std::uint16_t method = 0;
        // Set from the NTFS block when the entry has one; otherwise current_last_modified()
        // computes it on first use and keeps it, which is why it is mutable.
        mutable std::optional<std::chrono::system_clock::time_point> modified;
        std::uint32_t crc32 = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint32_t disk_number_start = 0;
        std::uint64_t local_header_offset = 0;
        // Holds the name without the trailing slash of a directory; is_directory records that
        // there was one.
        std::string file_name;
        std::uint16_t last_mod_date = 0;
        std::uint16_t last_mod_time = 0;
        bool is_directory = false;
    };

    // Wide enough for the ZIP64 end record. read_ecd() fills it from the 32-bit record first, and
    // read_ecd64() may then replace the whole set.
    struct end_of_central_directory
    {
        std::uint32_t disk_number = 0;
        std::uint32_t cd_start_disk = 0;
        std::uint64_t cd_disk_entries = 0;
        std::uint64_t cd_total_entries = 0;
        std::uint64_t cd_size = 0;
        std::uint64_t cd_offset = 0;
    };

    int search(std::uint32_t crc, std::string_view filename, bool matchcrc, bool matchname, bool partialpath) noexcept;
    static void read_extra_field(file_header &header, std::uint8_t const *extra, std::size_t length);

    std::error_condition reopen() noexcept;
    std::error_condition read_ecd() noexcept;
    std::error_condition read_ecd64(std::uint64_t ecd_offset) noexcept;
    std::error_condition get_compressed_data_offset(std::uint64_t &offset) noexcept;
    std::error_condition decompress_data_type_0(std::uint64_t offset, std::uint8_t *buffer,
                                                crc32_creator &crc) noexcept;
    std::error_condition decompress_data_type_8(std::uint64_t offset, std::uint8_t *buffer, std::size_t length,
                                                crc32_creator &crc) noexcept;
    std::error_condition decompress_data_type_14(std::uint64_t offset, std::uint8_t *buffer,
                                                 crc32_creator &crc) noexcept;

    std::string const m_filename;
    std::optional<detail::archive_file_stamp> m_stamp;
    // Null whenever the file is closed. Code that reads from it has to go through reopen() first.
    std::unique_ptr<random_read> m_file;
    std::uint64_t m_length = 0;
    // A file of 0 bytes has a known length too: the host-file adapter cannot be asked for it.
    bool m_length_known = false;
    end_of_central_directory m_ecd;
    // The raw directory, exactly m_ecd.cd_size bytes once initialize() has succeeded; search()
    // bounds its reads by cd_size and relies on the two being equal.
    std::vector<std::uint8_t> m_central_dir;
    // Offset of the next entry to read. Being 32-bit, it relies on initialize() refusing
    // directories larger than that.
    std::uint32_t m_central_dir_pos = 0;
    file_header m_header;
    // Compressed input, the local header and the LZMA headers; the spare byte goes to inflate
    // after the last chunk.
    std::array<std::uint8_t, DECOMPRESS_BUFFER_SIZE + 1> m_buffer{};
};

// Runs once before any search. read_ecd() comes first because it opens the file and sets m_length
// and m_ecd, against which everything after it is checked.
std::error_condition zip_file_impl::initialize() noexcept
{
    std::error_condition err = read_ecd();
    if (err)
        return err;

    // Only archives in a single segment are handled: the directory has to start in the segment
    // that holds the end record, and all of its entries have to be there.
    if (m_ecd.disk_number != m_ecd.cd_start_disk)
    {
        archive_error("unzip: %s central directory starts in another segment\n", m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (m_ecd.cd_disk_entries != m_ecd.cd_total_entries)
    {
        archive_error("unzip: %s not all central directory entries reside in this segment\n", m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }

    // Nothing is sized by a field that has not been checked against the file.
    if ((m_ecd.cd_size > m_length) || (m_ecd.cd_offset > (m_length - m_ecd.cd_size)))
    {
        archive_error("unzip: %s central directory extends past end of file\n", m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }
    // Keeps every position in the directory within the 32 bits of m_central_dir_pos.
    if (m_ecd.cd_size > std::numeric_limits<std::uint32_t>::max())
    {
        archive_error("unzip: %s central directory is too large\n", m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    try
    {
        m_central_dir.resize(std::size_t(m_ecd.cd_size));
    }
    catch (std::bad_alloc const &)
    {
        archive_error("unzip: %s failed to allocate memory for central directory\n", m_filename);
        return std::errc::not_enough_memory;
    }

    // A read may deliver less than was asked for, so the loop goes on from where the last one
    // stopped. A read of 0 bytes without an error means the file has ended, and has to stop the
    // loop or it would never finish.
    std::size_t done = 0;
    while (done < m_central_dir.size())
    {
        std::size_t actual = 0;
        err = m_file->read_at(m_ecd.cd_offset + done, m_central_dir.data() + done, m_central_dir.size() - done, actual);
        if (err)
        {
            auto const text = describe(err);
            archive_error("unzip: %s error reading central directory (%s:%d %s)\n", m_filename, text.category,
                          text.value, text.message);
            return err;
        }
        if (!actual)
        {
            archive_error("unzip: %s unexpectedly reached end-of-file while reading central directory\n", m_filename);
            return archive_file::error::FILE_TRUNCATED;
        }
        done += actual;
    }

    archive_verbose("unzip: read %s central directory\n", m_filename);
    return std::error_condition();
}

// Makes sure that m_file is open and m_length is known, and costs nothing when both already hold.
// A file handed in through set_file() is asked for its length once; one opened here by name
// reports it on opening.
std::error_condition zip_file_impl::reopen() noexcept
{
    if (m_file)
    {
        if (!m_length_known)
        {
            std::uint64_t length = 0;
            std::error_condition const err = m_file->length(length);
            if (err)
            {
                auto const text = describe(err);
                archive_verbose("unzip: error getting length of archive file %s (%s:%d %s)\n", m_filename,
                                text.category, text.value, text.message);
                return err;
            }
            m_length = length;
            m_length_known = true;
        }
        return std::error_condition();
    }

    std::unique_ptr<osd_file> file;
    std::uint64_t length = 0;
    std::error_condition const err = osd_file::open(m_filename, OPEN_FLAG_READ, file, length);
    if (err)
        return err;
    // The adapter takes over the host file; a null result is treated as running out of memory.
    m_file = osd_file_read(std::move(file));
    if (!m_file)
    {
        archive_error("unzip: not enough memory to open archive file %s\n", m_filename);
        return std::errc::not_enough_memory;
    }
    m_length = length;
    m_length_known = true;
    archive_verbose("unzip: opened archive file %s\n", m_filename);
    return std::error_condition();
}

// Searches backwards from the end of the file in windows that double from 1024 to 65536 bytes, so
// a record near the end is found with one small read. For a file of 3000 bytes without a record
// the windows are 1024, 2048 and 3000 bytes; the last one covers the whole file, and the search
// ends with BAD_SIGNATURE.
std::error_condition zip_file_impl::read_ecd() noexcept
{
    std::error_condition err = reopen();
    if (err)
        return err;

    // Besides refusing files that are too short, this guarantees that a window holds at least 22
    // bytes, so the start position of the scan below cannot wrap around.
    if (m_length < ecd_reader::SIZE)
    {
        archive_error("unzip: %s couldn't find ECD\n", m_filename);
        return archive_file::error::BAD_SIGNATURE;
    }

    std::vector<std::uint8_t> buffer;
    for (std::uint64_t window_size = 1024;; window_size *= 2)
    {
        if (window_size > 65536)
        {
            archive_error("unzip: %s couldn't find ECD in last 64KiB\n", m_filename);
            return archive_file::error::UNSUPPORTED_FEATURE;
        }

        auto const window = std::size_t(std::min(window_size, m_length));
        try
        {
            buffer.resize(window + 1);
        }
        catch (std::bad_alloc const &)
        {
            archive_error("unzip: %s failed to allocate memory for ECD search\n", m_filename);
            return std::errc::not_enough_memory;
        }

        // Each round reads its whole window again, including the part the previous round has
        // already scanned.
        std::size_t actual = 0;
        err = m_file->read_at(m_length - window, buffer.data(), window, actual);
        if (err)
        {
            auto const text = describe(err);
            archive_error("unzip: error reading %s to search for ECD (%s:%d %s)\n", m_filename, text.category,
                          text.value, text.message);
            return err;
        }
        if (actual != window)
        {
            archive_error("unzip: unexpectedly reached end-of-file while reading %s to search for ECD\n", m_filename);
            return archive_file::error::FILE_TRUNCATED;
        }

        // The last record whose comment fits in the window: a signature inside a comment or a
        // member's data is rarely followed by a consistent comment length.
        for (std::size_t pos = window - ecd_reader::SIZE;; --pos)
        {
            ecd_reader const ecd(buffer.data() + pos);
            if ((ecd.signature() == ecd_reader::SIGNATURE) &&
                ((pos + ecd_reader::SIZE + ecd.comment_length()) <= window))
            {
                archive_verbose("unzip: found %s ECD\n", m_filename);
                m_ecd.disk_number = ecd.this_disk_no();
                m_ecd.cd_start_disk = ecd.dir_start_disk();
                m_ecd.cd_disk_entries = ecd.dir_disk_entries();
                m_ecd.cd_total_entries = ecd.dir_total_entries();
                m_ecd.cd_size = ecd.dir_size();
                m_ecd.cd_offset = ecd.dir_offset();
                // Turns the position in the window into a file offset: with a file of 10000 bytes,
                // a window of 1024 and pos 1002 it is 9978, and the ZIP64 locator is then looked
                // for at 9958.
                return read_ecd64(m_length - window + pos);
            }
            // Tested before the decrement, because pos is unsigned and would wrap around below 0.
            if (!pos)
                break;
        }

        if (window == m_length)
        {
            archive_error("unzip: %s couldn't find ECD\n", m_filename);
            return archive_file::error::BAD_SIGNATURE;
        }
    }
}

// Looks for the ZIP64 locator directly in front of the end record. Not finding one is a success
// that leaves m_ecd with the values of the 32-bit record; once a locator is there, a problem with
// the record it points to is an error.
std::error_condition zip_file_impl::read_ecd64(std::uint64_t ecd_offset) noexcept
{
    if (ecd_offset < ecd64_locator_reader::SIZE)
    {
        archive_verbose("unzip: %s too small to contain ZIP64 ECD locator\n", m_filename);
        return std::error_condition();
    }

    std::size_t actual = 0;
    std::error_condition err =
        m_file->read_at(ecd_offset - ecd64_locator_reader::SIZE, m_buffer.data(), ecd64_locator_reader::SIZE, actual);
    if (err)
    {
        auto const text = describe(err);
        archive_error("unzip: error reading %s to search for ZIP64 ECD locator (%s:%d %s)\n", m_filename, text.category,
                      text.value, text.message);
        return err;
    }
    if (actual != ecd64_locator_reader::SIZE)
    {
        archive_error("unzip: unexpectedly reached end-of-file while reading %s to search for ZIP64 ECD locator\n",
                      m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }

    ecd64_locator_reader const locator(m_buffer.data());
    if (locator.signature() != ecd64_locator_reader::SIGNATURE)
    {
        archive_verbose("unzip: %s has no ZIP64 ECD locator\n", m_filename);
        return std::error_condition();
    }
    // The ZIP64 record has to be in the last segment: disk 0 of 1 passes, disk 0 of 2 does not.
    // Both sides are 64-bit, so a disk number of 0xffffffff does not wrap to 0.
    if (std::uint64_t(locator.total_disks()) != (std::uint64_t(locator.ecd64_disk()) + 1))
    {
        archive_error("unzip: %s ZIP64 ECD resides in a different segment\n", m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }

    // This overwrites the bytes that locator looks at, so its fields must not be read after this
    // point. The offset comes from the file unchecked; one past the end shows up as an error or a
    // short read.
    err = m_file->read_at(locator.ecd64_offset(), m_buffer.data(), ecd64_reader::SIZE, actual);
    if (err)
    {
        auto const text = describe(err);
        archive_error("unzip: error reading %s ZIP64 ECD (%s:%d %s)\n", m_filename, text.category, text.value,
                      text.message);
        return err;
    }
    if (actual != ecd64_reader::SIZE)
    {
        archive_error("unzip: unexpectedly reached end-of-file while reading %s ZIP64 ECD\n", m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }

    ecd64_reader const ecd64(m_buffer.data());
    if (ecd64.signature() != ecd64_reader::SIGNATURE)
    {
        archive_error("unzip: %s ZIP64 ECD has incorrect signature 0x%08x\n", m_filename, ecd64.signature());
        return archive_file::error::BAD_SIGNATURE;
    }
    if (ecd64.total_length() < (ecd64_reader::SIZE - 12))
    {
        archive_error("unzip: %s ZIP64 ECD appears to be too small\n", m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (ecd64.version_needed() > MAX_VERSION_NEEDED)
    {
        archive_error("unzip: %s ZIP64 ECD requires unsupported version %u.%u\n", m_filename,
                      unsigned(ecd64.version_needed() / 10), unsigned(ecd64.version_needed() % 10));
        return archive_file::error::UNSUPPORTED_FEATURE;
    }

    archive_verbose("unzip: found %s ZIP64 ECD\n", m_filename);
    // All six values are taken together, also where the 32-bit record held a usable one, so m_ecd
    // describes one record and not a mixture. initialize() checks them against the file
    // afterwards.
    m_ecd.disk_number = ecd64.this_disk_no();
    m_ecd.cd_start_disk = ecd64.dir_start_disk();
    m_ecd.cd_disk_entries = ecd64.dir_disk_entries();
    m_ecd.cd_total_entries = ecd64.dir_total_entries();
    m_ecd.cd_size = ecd64.dir_size();
    m_ecd.cd_offset = ecd64.dir_offset();
    return std::error_condition();
}

// Walks the blocks of an extra field and improves the header with the ones it knows; others are
// skipped. It stops quietly at a block that claims more bytes than are left, keeping what was
// found so far. Assigning the name may throw std::bad_alloc, which search() catches.
void zip_file_impl::read_extra_field(file_header &header, std::uint8_t const *extra, std::size_t length)
{
    // True once the name is known to be UTF-8, either by the flag or by an accepted Unicode path
    // block. After that, further Unicode path blocks are ignored.
    bool utf8 = (header.general_flags & FLAG_UTF8_NAME) != 0;
    while (length > 3)
    {
        extra_block_reader const block(extra);
        if (block.total_length() > length)
            break;
        std::size_t const size = block.data_size();

        if (block.tag() == EXTRA_ZIP64)
        {
            // Only the header fields that hold all ones have a wider value here, in this order.
            bool const uncompressed = header.uncompressed_size == 0xffffffffU;
            bool const compressed = header.compressed_size == 0xffffffffU;
            bool const offset = header.local_header_offset == 0xffffffffU;
            bool const disk = header.disk_number_start == 0xffffU;
            // The block has no presence flags, so positions depend on which header fields were all
            // ones. If the uncompressed size and the offset were, 16 bytes are needed, with the
            // size at 0 and the offset at 8.
            std::size_t const needed =
                (uncompressed ? 8 : 0) + (compressed ? 8 : 0) + (offset ? 8 : 0) + (disk ? 4 : 0);
            // A block that is too short is ignored as a whole, so the header is not left with some
            // fields widened and others not.
            if (size >= needed)
            {
                std::size_t pos = 0;
                if (uncompressed)
                {
                    header.uncompressed_size = block.data_qword(pos);
                    pos += 8;
                }
                if (compressed)
                {
                    header.compressed_size = block.data_qword(pos);
                    pos += 8;
                }
                if (offset)
                {
                    header.local_header_offset = block.data_qword(pos);
                    pos += 8;
                }
                if (disk)
                    header.disk_number_start = block.data_dword(pos);
            }
        }
        else if ((block.tag() == EXTRA_UNICODE_PATH) && !utf8)
        {
            // The data is a version byte, which has to be 1, the CRC-32 of the ordinary name, and
            // then the UTF-8 name: 1 + 4 = 5 bytes in front of it.
            if ((size >= 5) && (block.data_byte(0) == 1))
            {
                crc32_creator crc;
                crc.append(header.file_name.data(), std::uint32_t(header.file_name.size()));
                // The CRC ties the block to the name in the entry. If a tool renamed the entry and
                // left the block behind, they differ and the ordinary name stays.
                if (crc.finish() == block.data_dword(1))
                {
                    header.file_name.assign(reinterpret_cast<char const *>(block.data()) + 5, size - 5);
                    utf8 = true;
                }
            }
        }
        else if ((block.tag() == EXTRA_NTFS) && (size > 7))
        {
            // The attribute list comes after 4 bytes that are skipped. The test for more than 7
            // bytes leaves room for at least one attribute header of 4 bytes and keeps size - 4
            // from wrapping.
            std::uint8_t const *attr = block.data() + 4;
            std::size_t remaining = size - 4;
            while (remaining > 3)
            {
                extra_block_reader const attribute(attr);
                if (attribute.total_length() > remaining)
                    break;
                // The attribute holds three 8-byte times, hence the 24; the first is the
                // modification time. It takes precedence over the DOS date and time, which are
                // used only while modified is empty.
                if ((attribute.tag() == NTFS_TAG_TIMES) && (attribute.data_size() >= 24))
                {
                    header.modified =
                        system_clock_time_point_from_ntfs_duration(ntfs_duration(attribute.data_qword(0)));
                }
                attr += attribute.total_length();
                remaining -= attribute.total_length();
            }
        }

        extra += block.total_length();
        length -= block.total_length();
    }
}

// Reads entries from m_central_dir_pos on until one matches. Each one is moved into m_header and
// the position is advanced before it is tested, so the next call starts behind it whether it
// matched or not.
int zip_file_impl::search(std::uint32_t crc, std::string_view filename, bool matchcrc, bool matchname,
                          bool partialpath) noexcept
{
    try
    {
        // Two steps of checking: first the 46 fixed bytes have to fit, and only then are the
        // lengths in them used to check the whole entry. The sum is 64-bit so that a position near
        // the 32-bit limit does not wrap.
        while ((std::uint64_t(m_central_dir_pos) + central_dir_entry_reader::SIZE) <= m_ecd.cd_size)
        {
            central_dir_entry_reader const entry(m_central_dir.data() + m_central_dir_pos);
            // Entries have no other way to be found than by the length of the one before, so a bad
            // one ends the search instead of being skipped.
            if ((entry.signature() != central_dir_entry_reader::SIGNATURE) ||
                ((m_central_dir_pos + entry.total_length()) > m_ecd.cd_size))
                return -1;

            file_header header;
            header.version_needed = entry.version_needed();
            header.general_flags = entry.general_flag();
            header.method = entry.compression_method();
            header.crc32 = entry.crc32();
            header.compressed_size = entry.compressed_size();
            header.uncompressed_size = entry.uncompressed_size();
            header.disk_number_start = entry.start_disk();
            header.local_header_offset = entry.header_offset();
            header.file_name.assign(reinterpret_cast<char const *>(entry.file_name()), entry.file_name_length());
            header.last_mod_date = entry.modified_date();
            header.last_mod_time = entry.modified_time();
            // Has to come before the trailing slash is removed: the CRC in a Unicode path block
            // covers the name as stored, and the name that replaces it may end in a slash too.
            if (entry.extra_field_length() > 3)
                read_extra_field(header, entry.extra_field(), entry.extra_field_length());

            if (!header.file_name.empty() && (header.file_name.back() == '/'))
            {
                header.file_name.pop_back();
                header.is_directory = true;
            }

            // If memory runs out while the header is being built, this point is not reached, and
            // m_header and the position stay as they were.
            m_header = std::move(header);
            m_central_dir_pos += std::uint32_t(entry.total_length());

            bool found;
            if (matchname)
            {
                found = !m_header.is_directory &&
                        detail::archive_name_matches(m_header.file_name, filename, partialpath) &&
                        (!matchcrc || (m_header.crc32 == crc));
            }
            else if (matchcrc)
            {
                found = !m_header.is_directory && (m_header.crc32 == crc);
            }
            else
            {
                found = true;
            }
            if (found)
                return 0;
        }
    }
    catch (std::bad_alloc const &)
    {
    }
    return -1;
}

// DOS times count in units of two seconds, in local time. A time field of 0x6c5d gives hour 13,
// minute 34 and 29 * 2 = 58 seconds.
std::chrono::system_clock::time_point zip_file_impl::current_last_modified() const noexcept
{
    if (!m_header.modified)
    {
        std::tm parts{};
        parts.tm_sec = (m_header.last_mod_time & 0x1f) * 2;
        parts.tm_min = (m_header.last_mod_time >> 5) & 0x3f;
        parts.tm_hour = (m_header.last_mod_time >> 11) & 0x1f;
        parts.tm_mday = m_header.last_mod_date & 0x1f;
        // tm_mon counts from 0 while the stored month counts from 1. A stored 0 becomes -1, which
        // mktime carries over into the year before.
        parts.tm_mon = ((m_header.last_mod_date >> 5) & 0x0f) - 1;
        // The stored year counts from 1980 and tm_year from 1900, so a stored 44 becomes 124.
        parts.tm_year = ((m_header.last_mod_date >> 9) & 0x7f) + 80;
        // Leaves it to mktime to work out whether daylight saving time applied.
        parts.tm_isdst = -1;
        m_header.modified = std::chrono::system_clock::from_time_t(std::mktime(&parts));
    }
    return *m_header.modified;
}

// Unpacks the entry in m_header. Everything that can be refused from the directory entry alone is
// refused before the file is touched. After an error the buffer may already hold part of the
// output.
std::error_condition zip_file_impl::decompress(void *buffer, std::size_t length) noexcept
{
    // The methods for types 0 and 14 are not given the buffer length; they write up to
    // uncompressed_size bytes and depend on this check.
    if (length < m_header.uncompressed_size)
    {
        archive_error("unzip: buffer too small to decompress %s from %s\n", m_header.file_name, m_filename);
        return archive_file::error::BUFFER_TOO_SMALL;
    }
    if (m_header.disk_number_start != m_ecd.disk_number)
    {
        archive_error("unzip: %s does not reside in segment %s\n", m_header.file_name, m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (m_header.version_needed > MAX_VERSION_NEEDED)
    {
        archive_error("unzip: %s in %s requires unsupported version %u.%u\n", m_header.file_name, m_filename,
                      unsigned(m_header.version_needed / 10), unsigned(m_header.version_needed % 10));
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (m_header.general_flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION))
    {
        archive_error("unzip: %s in %s is encrypted\n", m_header.file_name, m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (m_header.general_flags & FLAG_PATCH_DATA)
    {
        archive_error("unzip: %s in %s is compressed patch data\n", m_header.file_name, m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }

    // The cache may have closed the file since the last use, and the calls below use m_file
    // without testing it.
    std::error_condition err = reopen();
    if (err)
        return err;

    std::uint64_t offset = 0;
    err = get_compressed_data_offset(offset);
    if (err)
        return err;

    auto *const out = static_cast<std::uint8_t *>(buffer);
    crc32_creator crc;
    switch (m_header.method)
    {
    case 0:
        err = decompress_data_type_0(offset, out, crc);
        break;
    case 8:
        err = decompress_data_type_8(offset, out, length, crc);
        break;
    case 14:
        err = decompress_data_type_14(offset, out, crc);
        break;
    default:
        archive_error("unzip: %s in %s uses unsupported compression method %u\n", m_header.file_name, m_filename,
                      unsigned(m_header.method));
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    if (err)
        return err;

    // A damaged ROM image must never pass for a good one.
    if (crc.finish() != m_header.crc32)
    {
        archive_error("unzip: %s in %s has incorrect CRC-32 %08x (expected %08x)\n", m_header.file_name, m_filename,
                      std::uint32_t(crc.finish()), m_header.crc32);
        return archive_file::error::DECOMPRESSION_ERROR;
    }
    return std::error_condition();
}

// The name and extra field in front of the data may have other lengths than in the directory, so
// they have to come from the local header. With a header at 1000, a name of 8 bytes and an extra
// field of 28, the data starts at 1000 + 30 + 8 + 28 = 1066.
std::error_condition zip_file_impl::get_compressed_data_offset(std::uint64_t &offset) noexcept
{
    std::size_t actual = 0;
    std::error_condition const err =
        m_file->read_at(m_header.local_header_offset, m_buffer.data(), local_file_header_reader::SIZE, actual);
    if (err)
    {
        auto const text = describe(err);
        archive_error("unzip: error reading local file header for %s in %s (%s:%d %s)\n", m_header.file_name,
                      m_filename, text.category, text.value, text.message);
        return err;
    }
    if (actual != local_file_header_reader::SIZE)
    {
        archive_error("unzip: unexpectedly reached end-of-file while reading local file header for %s in %s\n",
                      m_header.file_name, m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }

    local_file_header_reader const header(m_buffer.data());
    if (header.signature() != local_file_header_reader::SIGNATURE)
    {
        archive_error("unzip: local file header for %s in %s has incorrect signature %04x\n", m_header.file_name,
                      m_filename, header.signature());
        return archive_file::error::BAD_SIGNATURE;
    }

    offset = m_header.local_header_offset + local_file_header_reader::SIZE + header.file_name_length() +
             header.extra_field_length();
    return std::error_condition();
}

// Reads straight into the caller's buffer, without going through m_buffer. A member of 600000
// bytes comes in pieces of 262144, 262144 and 75712, each added to the CRC right after its read.
std::error_condition zip_file_impl::decompress_data_type_0(std::uint64_t offset, std::uint8_t *buffer,
                                                           crc32_creator &crc) noexcept
{
    // The size check before it guarantees that this never writes past the caller's buffer.
    if (m_header.compressed_size != m_header.uncompressed_size)
    {
        archive_error("unzip: stored data for %s in %s has compressed size different from uncompressed size\n",
                      m_header.file_name, m_filename);
        return archive_file::error::DECOMPRESSION_ERROR;
    }

    std::uint64_t remaining = m_header.uncompressed_size;
    while (remaining)
    {
        auto const piece = std::size_t(std::min<std::uint64_t>(remaining, OUTPUT_WINDOW));
        std::size_t actual = 0;
        std::error_condition const err = m_file->read_at(offset, buffer, piece, actual);
        if (err)
        {
            auto const text = describe(err);
            archive_error("unzip: error reading %s from %s (%s:%d %s)\n", m_header.file_name, m_filename, text.category,
                          text.value, text.message);
            return err;
        }
        // A short read counts as truncation here; the loops for the other methods accept one and
        // ask for the rest.
        if (actual != piece)
        {
            archive_error("unzip: unexpectedly reached end-of-file while reading %s from %s\n", m_header.file_name,
                          m_filename);
            return archive_file::error::FILE_TRUNCATED;
        }
        crc_append(crc, buffer, piece);
        buffer += piece;
        offset += piece;
        remaining -= piece;
    }
    return std::error_condition();
}

std::error_condition zip_file_impl::decompress_data_type_8(std::uint64_t offset, std::uint8_t *buffer,
                                                           std::size_t length, crc32_creator &crc) noexcept
{
    z_stream stream{};
    // Negative window bits select raw deflate: ZIP members have no zlib header or checksum, so the
    // integrity check is the CRC-32 compared in decompress(). The zeroed stream makes zlib use its
    // default allocators.
    int zerr = inflateInit2(&stream, -MAX_WBITS);
    if (zerr != Z_OK)
    {
        archive_error("unzip: error allocating zlib stream to inflate %s from %s (%d)\n", m_header.file_name,
                      m_filename, zerr);
        return zlib_condition(zerr);
    }

    std::uint64_t input_remaining = m_header.compressed_size;
    std::uint64_t output_remaining = length;              // not yet handed to inflate
    std::uint64_t unchecked = m_header.uncompressed_size; // still to go through the CRC
    bool input_done = false;
    // inflate refuses a null output even with no room asked for: an empty member comes with one.
    std::uint8_t no_output = 0;
    stream.next_out = buffer ? buffer : &no_output;
    for (;;)
    {
        // Output room first, so that input inflate has not consumed yet is never overwritten.
        if (!stream.avail_out && output_remaining)
        {
            stream.avail_out = uInt(std::min<std::uint64_t>(output_remaining, OUTPUT_WINDOW));
            output_remaining -= stream.avail_out;
        }
        if (!stream.avail_in && !input_done)
        {
            auto const piece = std::size_t(std::min<std::uint64_t>(input_remaining, DECOMPRESS_BUFFER_SIZE));
            std::size_t actual = 0;
            // With a compressed size of 0 there is no read at all, and an actual of 0 is then no
            // sign of truncation.
            if (piece)
            {
                std::error_condition const err = m_file->read_at(offset, m_buffer.data(), piece, actual);
                if (err)
                {
                    auto const text = describe(err);
                    archive_error("unzip: error reading compressed data for %s in %s (%s:%d %s)\n", m_header.file_name,
                                  m_filename, text.category, text.value, text.message);
                    // From inflateInit2 on, each way out has to call inflateEnd, or the state zlib
                    // allocated is lost.
                    inflateEnd(&stream);
                    return err;
                }
                if (!actual)
                {
                    archive_error("unzip: unexpectedly reached end-of-file while reading compressed data for %s in "
                                  "%s\n",
                                  m_header.file_name, m_filename);
                    inflateEnd(&stream);
                    return archive_file::error::FILE_TRUNCATED;
                }
            }
            offset += actual;
            input_remaining -= actual;
            stream.next_in = m_buffer.data();
            stream.avail_in = uInt(actual);
            if (!input_remaining)
            {
                // One spare byte after the data goes along with the last chunk.
                stream.avail_in += 1;
                input_done = true;
            }
        }

        std::uint8_t *const before = stream.next_out;
        zerr = inflate(&stream, Z_NO_FLUSH);
        auto const produced = std::uint64_t(stream.next_out - before);
        auto const checked = std::min(produced, unchecked);
        crc_append(crc, before, checked);
        unchecked -= checked;

        if (zerr == Z_STREAM_END)
            break;
        // This also ends the loop for a stream that stops too early: when inflate can make no
        // progress for lack of input or room, it returns Z_BUF_ERROR.
        if (zerr != Z_OK)
        {
            archive_error("unzip: error inflating %s from %s (%d)\n", m_header.file_name, m_filename, zerr);
            inflateEnd(&stream);
            return zlib_condition(zerr);
        }
    }

    zerr = inflateEnd(&stream);
    if (zerr != Z_OK)
    {
        archive_error("unzip: error finishing inflation of %s from %s (%d)\n", m_header.file_name, m_filename, zerr);
        return zlib_condition(zerr);
    }

    if (stream.avail_out || output_remaining || input_remaining)
    {
        archive_error("unzip: inflation of %s from %s doesn't appear to have completed correctly\n", m_header.file_name,
                      m_filename);
        return archive_file::error::DECOMPRESSION_ERROR;
    }
    return std::error_condition();
}

// The data starts with a 4-byte header whose last two bytes give the size of the LZMA properties,
// then come the properties and the compressed stream. The output is decoded in place in the
// caller's buffer, which must hold uncompressed_size bytes.
std::error_condition zip_file_impl::decompress_data_type_14(std::uint64_t offset, std::uint8_t *buffer,
                                                            crc32_creator &crc) noexcept
{
    if (m_header.compressed_size < 4)
    {
        archive_error("unzip:compressed data for %s in %s is too small to hold LZMA properties header\n",
                      m_header.file_name, m_filename);
        return archive_file::error::DECOMPRESSION_ERROR;
    }

    std::size_t actual = 0;
    std::error_condition err = m_file->read_at(offset, m_buffer.data(), 4, actual);
    if (err)
    {
        auto const text = describe(err);
        archive_error("unzip: error reading LZMA properties header for %s in %s (%s:%d %s)\n", m_header.file_name,
                      m_filename, text.category, text.value, text.message);
        return err;
    }
    if (actual != 4)
    {
        archive_error("unzip: unexpectedly reached end-of-file while reading LZMA properties header for %s in %s\n",
                      m_header.file_name, m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }

    // Little-endian: the bytes 05 00 mean 5 bytes of properties. The two bytes in front are not
    // looked at.
    std::size_t const props_size = m_buffer[2] | (std::size_t(m_buffer[3]) << 8);
    if (props_size > DECOMPRESS_BUFFER_SIZE)
    {
        archive_error("unzip: %s in %s has excessively large LZMA properties\n", m_header.file_name, m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    // The earlier check for at least 4 bytes keeps this subtraction from wrapping, and this check
    // does the same for input_remaining further down.
    if ((m_header.compressed_size - 4) < props_size)
    {
        archive_error("unzip:compressed data for %s in %s is too small to hold LZMA properties\n", m_header.file_name,
                      m_filename);
        return archive_file::error::DECOMPRESSION_ERROR;
    }

    err = m_file->read_at(offset + 4, m_buffer.data(), props_size, actual);
    if (err)
    {
        auto const text = describe(err);
        archive_error("unzip: error reading LZMA properties for %s in %s (%s:%d %s)\n", m_header.file_name, m_filename,
                      text.category, text.value, text.message);
        return err;
    }
    if (actual != props_size)
    {
        archive_error("unzip: unexpectedly reached end-of-file while reading LZMA properties for %s in %s\n",
                      m_header.file_name, m_filename);
        return archive_file::error::FILE_TRUNCATED;
    }

    // The caller's buffer is the dictionary: the dictionary size in the properties never sizes
    // an allocation.
    CLzmaDec decoder;
    // Clears the pointers in the decoder, which the allocation below looks at before it replaces
    // them.
    LzmaDec_Construct(&decoder);
    SRes res = LzmaDec_AllocateProbs(&decoder, m_buffer.data(), unsigned(props_size), &lzma_allocator);
    if (res == SZ_ERROR_MEM)
    {
        archive_error("unzip: memory error allocating LZMA decoder to decompress %s from %s\n", m_header.file_name,
                      m_filename);
        return std::errc::not_enough_memory;
    }
    if (res != SZ_OK)
    {
        archive_error("unzip: LZMA decoder does not support properties for %s in %s\n", m_header.file_name, m_filename);
        return archive_file::error::UNSUPPORTED_FEATURE;
    }
    // Frees the probability tables on every return from here on. The dictionary is the caller's
    // memory, so only the tables are released.
    struct probs_release
    {
        CLzmaDec &decoder;
        ~probs_release() { LzmaDec_FreeProbs(&decoder, &lzma_allocator); }
    } const release{decoder};

    std::uint8_t empty_dictionary = 0;
    std::uint64_t const size = m_header.uncompressed_size;
    // An empty member may come with a null buffer; a local byte gives the decoder a valid address,
    // and with a dictionary size of 0 nothing is written to it.
    decoder.dic = size ? buffer : &empty_dictionary;
    decoder.dicBufSize = SizeT(size);
    LzmaDec_Init(&decoder);

    bool const needs_marker = (m_header.general_flags & FLAG_LZMA_END_MARKER) != 0;
    offset += 4 + props_size;
    std::uint64_t input_remaining = m_header.compressed_size - 4 - props_size;
    std::size_t input_pos = 0;
    std::size_t input_avail = 0;
    for (;;)
    {
        if (!input_avail && input_remaining)
        {
            // m_buffer is refilled only when its input is used up, so bytes the decoder has not
            // consumed yet are not lost.
            auto const piece = std::size_t(std::min<std::uint64_t>(input_remaining, DECOMPRESS_BUFFER_SIZE));
            err = m_file->read_at(offset, m_buffer.data(), piece, actual);
            if (err)
            {
                auto const text = describe(err);
                archive_error("unzip: error reading compressed data for %s in %s (%s:%d %s)\n", m_header.file_name,
                              m_filename, text.category, text.value, text.message);
                return err;
            }
            if (!actual)
                break;
            offset += actual;
            input_remaining -= actual;
            input_pos = 0;
            input_avail = actual;
        }

        SizeT const before = decoder.dicPos;
        // Caps one round of output at 32 bits. A member of 5 GiB is decoded up to 4294967295 first
        // and up to its full size in the next round.
        SizeT const limit = before + SizeT(std::min<std::uint64_t>(size - before, MAX_CHUNK));
        SizeT consumed = input_avail;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        // consumed goes in as the number of bytes available and comes back as the number used.
        // Just the round that reaches the full size asks for LZMA_FINISH_END, because the stream
        // is not supposed to end at an earlier limit.
        res = LzmaDec_DecodeToDic(&decoder, limit, m_buffer.data() + input_pos, &consumed,
                                  (limit == size) ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        crc_append(crc, buffer + before, decoder.dicPos - before);
        input_pos += consumed;
        input_avail -= consumed;
        if (res != SZ_OK)
        {
            archive_error("unzip: error decoding %s from %s (%d)\n", m_header.file_name, m_filename, int(res));
            return archive_file::error::DECOMPRESSION_ERROR;
        }

        // The decoder has used up its input here. With more of the member in the file the loop
        // reads on; with none left it falls through to the truncation error at the end.
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT)
        {
            if (!input_avail && !input_remaining)
                break;
            continue;
        }
        // The full size alone is not enough: the stream has to end there as well. Without a marker
        // that is accepted only if the entry's flags did not announce one.
        if (decoder.dicPos == size)
        {
            if ((status == LZMA_STATUS_FINISHED_WITH_MARK) ||
                ((status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) && !needs_marker))
                return std::error_condition();
            archive_error("unzip: LZMA decoding of %s from %s doesn't appear to have completed correctly\n",
                          m_header.file_name, m_filename);
            return archive_file::error::DECOMPRESSION_ERROR;
        }
        // A marker before the full size means the member is shorter than the directory says. In
        // the remaining case the round merely reached its limit, and the loop goes on.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK)
        {
            archive_error("unzip: LZMA decoding of %s from %s doesn't appear to have completed correctly\n",
                          m_header.file_name, m_filename);
            return archive_file::error::DECOMPRESSION_ERROR;
        }
    }

    // Reached by both breaks: the file ended inside the member, or the member's input ran out
    // before the stream was finished.
    archive_error("unzip: unexpectedly reached end-of-file while reading compressed data for %s in %s\n",
                  m_header.file_name, m_filename);
    return archive_file::error::FILE_TRUNCATED;
}

} // namespace

std::error_category const &archive_category() noexcept
{
    return f_archive_category_instance;
}

std::error_condition archive_file::open_zip(std::string_view filename, ptr &result) noexcept
{
    return detail::open_archive<zip_file_impl>(filename, result);
}

std::error_condition archive_file::open_zip(std::unique_ptr<random_read> &&file, ptr &result) noexcept
{
    return detail::open_archive<zip_file_impl>(std::move(file), result);
}

// Clears the 7z cache too, so one call covers both archive types.
void archive_file::cache_clear() noexcept
{
    zip_file_impl::cache().clear();
    m7z_file_cache_clear();
}

namespace detail
{

// zip_file_impl is local to this source file, so other code can learn the names in its cache only
// through this function.
std::array<std::string, 8> zip_file_cache_names()
{
    return zip_file_impl::cache().names();
}

} // namespace detail

} // namespace util
