// Host files, paths and folders: the random-access file every opener goes through, path
// services and folder listings.
#ifndef ZELK_LIB_OSDCORE_OSDFILE_H
#define ZELK_LIB_OSDCORE_OSDFILE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Open flags. The host looks at READ, WRITE, CREATE, CREATE_PATHS, EXCLUSIVE and REGULAR_ONLY;
// the higher bits belong to the file layers above it and are ignored here.
constexpr std::uint32_t OPEN_FLAG_READ = 0x0001;
constexpr std::uint32_t OPEN_FLAG_WRITE = 0x0002;
constexpr std::uint32_t OPEN_FLAG_CREATE = 0x0004;       // replace or create (with WRITE)
constexpr std::uint32_t OPEN_FLAG_CREATE_PATHS = 0x0008; // also create missing folders
constexpr std::uint32_t OPEN_FLAG_NO_PRELOAD = 0x0010;
constexpr std::uint32_t OPEN_FLAG_EXCLUSIVE = 0x0020; // with CREATE: only a file that does not exist yet
// Only a regular file opens, and the open never waits (for a FIFO's other end): a folder is
// refused with std::errc::is_a_directory, anything else (FIFO, device, socket) with
// osd::file_error::not_regular. Every open that only reads is made so; the flag makes a write
// open so too, for files that must never be a stream (media images).
constexpr std::uint32_t OPEN_FLAG_REGULAR_ONLY = 0x0040;
constexpr std::uint32_t OPEN_FLAG_NO_BOM = 0x0100;
constexpr std::uint32_t OPEN_FLAG_HAS_CRC = 0x10000;

// A host file. It has no position of its own: every transfer names its absolute offset. The
// operations never throw; `actual` is written only on success. Destroying the object closes
// the file (files opened for writing are synced to disk first).
class osd_file
{
public:
    using ptr = std::unique_ptr<osd_file>;

    virtual ~osd_file() = default;

    virtual std::error_condition read(void *buffer, std::uint64_t offset, std::uint32_t length,
                                      std::uint32_t &actual) noexcept = 0;
    virtual std::error_condition write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                                       std::uint32_t &actual) noexcept = 0;
    virtual std::error_condition truncate(std::uint64_t offset) noexcept = 0;
    virtual std::error_condition flush() noexcept = 0;

    // Opens a file (or, to write, a block device) by path; "socket.HOST:PORT" and
    // "\\.\pipe\NAME" open a TCP socket and a local pipe instead (winsocket.h, winptty.h). An
    // open that only reads takes a regular file only (see OPEN_FLAG_REGULAR_ONLY); a write open
    // without that flag takes a FIFO or a device too, and waits for a FIFO's reader. On success
    // replaces `file` and stores the size; on failure leaves both outputs as they were.
    static std::error_condition open(std::string const &path, std::uint32_t openflags, ptr &file,
                                     std::uint64_t &filesize) noexcept;

    // What open answers for the path, without keeping the file. A plain disk file opened to
    // write without creating is only opened and closed again: a free-name search asks this of
    // every name it passes. It never waits: a FIFO that nobody reads gives
    // osd::file_error::not_regular.
    static std::error_condition probe(std::string const &path, std::uint32_t openflags) noexcept;

    // Opens the master side of a new pseudo-terminal; `name` receives the path of its slave.
    // Reads never block: with nothing to read they give std::errc::operation_would_block.
    static std::error_condition openpty(ptr &file, std::string &name) noexcept;

    static std::error_condition remove(std::string const &filename) noexcept;
};

namespace osd
{

// Errors of the host's files that no errno value says.
enum class file_error : int
{
    not_regular = 1 // "not a regular file": a FIFO, device or socket where only a file may be
};

std::error_category const &file_category() noexcept;

inline std::error_condition make_error_condition(file_error e) noexcept
{
    return std::error_condition(int(e), file_category());
}

// "<path>: not a regular file", the line that names a refused FIFO, device or socket.
std::string not_regular_message(std::string_view path);

} // namespace osd

template <> struct std::is_error_condition_enum<osd::file_error> : std::true_type
{
};

namespace osd
{

// A listing of one host folder, in the host's order, "." and ".." included.
class directory
{
public:
    struct entry
    {
        enum class entry_type
        {
            NONE = 0, // nothing there (an entry that vanished while listed)
            FILE = 1, // a regular file (or a link that leads nowhere)
            DIR = 2,
            OTHER = 3 // a FIFO, device or socket: never opened to read
        };

        char const *name = nullptr; // UTF-8; for listed entries the last path component only
        entry_type type = entry_type::NONE;
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point last_modified;

        // An entry may share its allocation with its name (osd_stat does); these keep plain
        // `delete` right for both kinds.
        static void *operator new(std::size_t size) { return ::operator new(size); }
        static void *operator new(std::size_t size, std::size_t extra, std::nothrow_t const &) noexcept
        {
            return ::operator new(size + extra, std::nothrow);
        }
        static void operator delete(void *block) noexcept { ::operator delete(block); }
        static void operator delete(void *block, std::size_t, std::nothrow_t const &) noexcept
        {
            ::operator delete(block);
        }
    };

    using ptr = std::unique_ptr<directory>;

    // What a listing fills in: `full` stats every entry for its size and time; `types` fills
    // name and type only (size 0, no time), asking the host only where the folder's own record
    // cannot tell (an unknown type, or a symbolic link to follow), so a listing that needs no
    // more costs no call per entry.
    enum class fill
    {
        full,
        types
    };

    // Null when the folder cannot be listed. An empty name lists the current folder.
    static ptr open(std::string const &dirname, fill what = fill::full) noexcept;

    virtual ~directory() = default;

    // The next entry, or null at the end (and for good after it). The entry and its name stay
    // valid until the next call or the listing's destruction.
    virtual entry const *read() noexcept = 0;
};

} // namespace osd

// Describes what a path names, following symbolic links; null when nothing is there. The
// entry's name is the path exactly as passed, held in the same allocation.
std::unique_ptr<osd::directory::entry> osd_stat(std::string const &path) noexcept;

// Opens a regular file to read as every read-only osd_file::open does, for readers that need a
// descriptor or a C stream: on success `fd` is a new close-on-exec descriptor that the caller
// owns and `size` the file's length; both are untouched on failure.
std::error_condition osd_open_regular(std::string const &path, int &fd, std::uint64_t &size) noexcept;

// The absolute form of a path, worked out lexically: nothing need exist and no link is
// resolved. `dst` is untouched on failure.
std::error_condition osd_get_full_path(std::string &dst, std::string const &path) noexcept;

bool osd_is_absolute_path(std::string const &path) noexcept;

// Whether a code point may appear in a file name / in a path. Only printable ASCII passes.
bool osd_is_valid_filename_char(char32_t uchar) noexcept;
bool osd_is_valid_filepath_char(char32_t uchar) noexcept;

// The host's volumes: a single root, "/".
std::vector<std::string> osd_get_volume_names();
std::string osd_get_volume_name(int idx);

// Geometry of a block device; false (outputs untouched) for any other path or on failure.
bool osd_get_physical_drive_geometry(char const *filename, std::uint32_t *cylinders, std::uint32_t *heads,
                                     std::uint32_t *sectors, std::uint32_t *bps) noexcept;

namespace osd::detail
{

// Folds heads into cylinders while there are more than 16 and an even number of them.
void fold_drive_heads(std::uint32_t &cylinders, std::uint32_t &heads) noexcept;

} // namespace osd::detail

#endif
