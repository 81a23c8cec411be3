/*
 * Opens, reads and writes host files and answers questions about host paths. osd_file::open hands
 * socket and pty paths to their own openers, then wraps the descriptor it gets in one of two kinds
 * of object: posix_osd_file for data addressed by offset, posix_stream_file for pipes, sockets and
 * terminals, which ignore offsets. File operations report failure as std::error_condition. A
 * descriptor belongs to the opening function until its file object exists and from then on to the
 * object, whose destructor closes it, so each early return in between has to close it first.
 */
#include "osdfile.h"
#include "posixfile.h"
#include "winptty.h"
#include "winsocket.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace osd::detail
{

namespace
{

// The system calls take a signed off_t; a larger unsigned offset would turn negative in the cast,
// so callers compare with this first.
constexpr std::uint64_t max_offset = std::uint64_t(std::numeric_limits<off_t>::max());

// A C string cannot hold a NUL; a path with one inside would silently name something else.
bool has_nul(std::string const &path) noexcept
{
    return path.find('\0') != std::string::npos;
}

// O_CLOEXEC keeps the descriptor from programs executed later. The mode 0666 matters only when
// O_CREAT makes a file, and the process's umask still cuts it.
int open_retrying(char const *path, int flags) noexcept
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Creates a folder and any missing folders above it; returns 0 or an errno value. The
// outcome for the levels above only shows through the last mkdir.
int create_path_recursive(std::string const &path)
{
    struct stat st;
    // Anything that exists stops the climb, even a plain file; the mkdir one level below then
    // fails and reports it.
    if (::stat(path.c_str(), &st) == 0)
        return 0;
    auto const slash = path.find_last_of('/');
    if (slash != std::string::npos)
    {
        // Skip the whole run of separators; the root is never split into an empty name.
        auto const parent_end = path.find_last_not_of('/', slash);
        // For "a//b/c" the parent is "a//b", whose own parent is "a". For "/a" nothing but
        // separators is left of the name, so there is no further level.
        if (parent_end != std::string::npos)
            create_path_recursive(path.substr(0, parent_end + 1));
    }
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// Why an open that takes regular files only refuses what the descriptor turned out to be.
std::error_condition refusal(struct stat const &st) noexcept
{
    if (S_ISDIR(st.st_mode))
        return std::errc::is_a_directory;
    if (!S_ISREG(st.st_mode))
        return osd::file_error::not_regular;
    // An empty condition converts to false, so callers read it as "not refused".
    return {};
}

// Gives the caller a new file object, or closes the descriptor when no memory was left for it.
std::error_condition hand_over(std::unique_ptr<osd_file> object, int fd, std::uint64_t size, osd_file::ptr &file,
                               std::uint64_t &filesize) noexcept
{
    // The file object would have closed the descriptor; without one, nobody else would. The
    // caller's outputs are set only on success.
    if (!object)
    {
        ::close(fd);
        return std::errc::not_enough_memory;
    }
    file = std::move(object);
    filesize = size;
    return {};
}

class file_error_category final : public std::error_category
{
public:
    char const *name() const noexcept override { return "osd_file"; }
    std::string message(int condition) const override
    {
        return (condition == int(osd::file_error::not_regular)) ? "not a regular file" : "unknown error";
    }
};

// Categories compare by address, so error conditions match only while they all refer to this one
// object.
file_error_category const f_file_category;

// Pipes, sockets and terminals cannot take offsets; they get stream semantics.
bool is_stream(int fd, struct stat const &st) noexcept
{
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return true;
    // A character device is asked by trying to seek: a terminal answers ESPIPE and becomes a
    // stream, while one that accepts the seek keeps offset access.
    return S_ISCHR(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
}

} // namespace

posix_osd_file::~posix_osd_file()
{
    // Waits for the disk only when the file was changed, so closing a file that was merely read
    // stays cheap.
    if (m_changed)
        ::fsync(m_fd);
    ::close(m_fd);
}

std::error_condition posix_osd_file::read(void *buffer, std::uint64_t offset, std::uint32_t length,
                                          std::uint32_t &actual) noexcept
{
    if (offset > max_offset)
        return std::errc::invalid_argument;
    auto *const dest = static_cast<char *>(buffer);
    std::uint32_t done = 0;
    while (done < length)
    {
        // pread takes the offset with the call and leaves the descriptor's own position alone. It
        // may return less than asked, so the loop continues behind what has arrived.
        ssize_t const got = ::pread(m_fd, dest + done, length - done, off_t(offset + done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return errno_condition(errno);
        }
        // The end of the file is no error: reading 20 bytes at offset 90 of a 100-byte file
        // succeeds with actual 10.
        if (got == 0)
            break;
        done += std::uint32_t(got);
    }
    actual = done;
    return {};
}

std::error_condition posix_osd_file::write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                                           std::uint32_t &actual) noexcept
{
    if (offset > max_offset)
        return std::errc::invalid_argument;
    auto const *const source = static_cast<char const *>(buffer);
    // Set before the first pwrite, so that a write failing halfway is still synced on close. A
    // zero-length write changes nothing and leaves the flag alone.
    m_changed = m_changed || length != 0;
    std::uint32_t done = 0;
    while (done < length)
    {
        ssize_t const put = ::pwrite(m_fd, source + done, length - done, off_t(offset + done));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return errno_condition(errno);
        }
        // Without this a call that moves nothing would repeat forever.
        if (put == 0)
            return std::errc::io_error;
        done += std::uint32_t(put);
    }
    actual = done;
    return {};
}

std::error_condition posix_osd_file::truncate(std::uint64_t offset) noexcept
{
    if (offset > max_offset)
        return std::errc::file_too_large;
    // An offset beyond the present end makes the file longer, and the added part reads as zeros.
    m_changed = true;
    int result;
    do
        result = ::ftruncate(m_fd, off_t(offset));
    while (result < 0 && errno == EINTR);
    return result < 0 ? errno_condition(errno) : std::error_condition();
}

std::error_condition posix_osd_file::flush() noexcept
{
    // Nothing is buffered here; the data reaches the disk when the file is closed.
    return {};
}

posix_stream_file::~posix_stream_file()
{
    ::close(m_fd);
}

std::error_condition posix_stream_file::read(void *buffer, std::uint64_t, std::uint32_t length,
                                             std::uint32_t &actual) noexcept
{
    ssize_t got;
    // One successful read is enough for a stream: it returns what is there, since looping until
    // length is reached could wait for data that the other side never sends.
    do
        got = ::read(m_fd, buffer, length);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? std::errc::operation_would_block : errno_condition(errno);
    // Zero with success means the end of the stream, not a lack of data; a non-blocking descriptor
    // with nothing to read reports operation_would_block instead.
    actual = std::uint32_t(got);
    return {};
}

std::error_condition posix_stream_file::write(void const *buffer, std::uint64_t, std::uint32_t length,
                                              std::uint32_t &actual) noexcept
{
    auto const *const source = static_cast<char const *>(buffer);
    std::uint32_t done = 0;
    while (done < length)
    {
        // Writing to a socket whose peer has gone would raise SIGPIPE, which by default ends the
        // process. MSG_NOSIGNAL turns that into an error, but only send accepts the flag.
        ssize_t const put = m_socket ? ::send(m_fd, source + done, length - done, MSG_NOSIGNAL)
                                     : ::write(m_fd, source + done, length - done);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            // A full non-blocking stream takes what it can; only a write that moved nothing fails.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && done > 0)
                break;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? std::errc::operation_would_block
                                                             : errno_condition(errno);
        }
        if (put == 0)
            return std::errc::io_error;
        done += std::uint32_t(put);
    }
    // May be less than length after a success, when a non-blocking stream filled up partway; the
    // caller has to send the rest later.
    actual = done;
    return {};
}

void posix_stream_file::replace_fd(int fd) noexcept
{
    ::close(m_fd);
    // The object owns the new descriptor from here on, and its destructor closes that one.
    m_fd = fd;
}

std::error_condition posix_stream_file::truncate(std::uint64_t) noexcept
{
    // A stream has no length to cut.
    return std::errc::bad_file_descriptor;
}

std::error_condition posix_stream_file::flush() noexcept
{
    return {};
}

std::error_condition posix_listening_stream_file::read(void *buffer, std::uint64_t offset, std::uint32_t length,
                                                       std::uint32_t &actual) noexcept
{
    // While listening, a read is the poll for a client: the call that accepts one succeeds with
    // actual 0, and data comes from the next read on. Here a count of 0 therefore does not mean
    // the end of the stream.
    if (m_listening)
        return accept_client(actual);
    return posix_stream_file::read(buffer, offset, length, actual);
}

std::error_condition posix_listening_stream_file::write(void const *buffer, std::uint64_t offset, std::uint32_t length,
                                                        std::uint32_t &actual) noexcept
{
    // No client exists yet to receive the bytes; writing does not accept one, only reading does.
    if (m_listening)
        return std::errc::not_connected;
    return posix_stream_file::write(buffer, offset, length, actual);
}

std::error_condition posix_listening_stream_file::accept_client(std::uint32_t &actual) noexcept
{
    int client;
    do
        client = ::accept4(fd(), nullptr, nullptr, m_accept_flags);
    while (client < 0 && errno == EINTR);
    if (client < 0)
    {
        // A client that gave up before being accepted (ECONNABORTED) is treated like none at all,
        // so the caller just polls again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            return std::errc::operation_would_block;
        return errno_condition(errno);
    }
    prepare_client(client);
    // Closes the listening socket, so this object serves one client in its lifetime and does not
    // go back to listening. The flag below must change with it, or the next read would call accept
    // on a connected socket.
    replace_fd(client);
    m_listening = false;
    actual = 0;
    return {};
}

void fold_drive_heads(std::uint32_t &cylinders, std::uint32_t &heads) noexcept
{
    // Each step halves the heads and doubles the cylinders, which keeps their product: 512
    // cylinders with 64 heads become 1024 with 32, then 2048 with 16. An odd count above 16, such
    // as 255, cannot be halved evenly and stays.
    while (heads > 16 && !(heads & 1))
    {
        heads /= 2;
        cylinders *= 2;
    }
}

} // namespace osd::detail

using osd::detail::errno_condition;

std::error_category const &osd::file_category() noexcept
{
    return osd::detail::f_file_category;
}

std::string osd::not_regular_message(std::string_view path)
{
    // Gives, for example, "/dev/null: not a regular file", with the same wording that the category
    // uses.
    std::string text(path);
    text += ": ";
    text += osd::detail::f_file_category.message(int(osd::file_error::not_regular));
    return text;
}

// Opens for reading and accepts nothing but a regular file. The check looks at the open descriptor
// rather than the path, so the file that is judged is the one that is used. fd and size are set
// only on success, and the caller then owns fd.
std::error_condition osd_open_regular(std::string const &path, int &fd, std::uint64_t &size) noexcept
{
    if (osd::detail::has_nul(path))
        return std::errc::invalid_argument;
    // Non-blocking: a FIFO opens at once instead of waiting for a writer, and is refused below.
    int const opened = osd::detail::open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // A socket, or a device with nothing behind it, cannot be opened at all.
    if (opened < 0)
        return (errno == ENXIO) ? std::error_condition(osd::file_error::not_regular) : errno_condition(errno);
    struct stat st;
    if (::fstat(opened, &st) != 0)
    {
        // The close must not replace the errno of the failed fstat, which the next line reports.
        osd::detail::close_keeping_errno(opened);
        return errno_condition(errno);
    }
    if (std::error_condition const err = osd::detail::refusal(st))
    {
        ::close(opened);
        return err;
    }
    fd = opened;
    size = std::uint64_t(st.st_size);
    return {};
}

// Without OPEN_FLAG_WRITE only regular files open. With it the steps are: open, make missing
// folders and try again, look at the descriptor, reopen a drive with its own flags, then pick the
// object by file type. Every failure after the open closes the descriptor.
std::error_condition osd_file::open(std::string const &path, std::uint32_t openflags, ptr &file,
                                    std::uint64_t &filesize) noexcept
{
    if (osd::detail::has_nul(path))
        return std::errc::invalid_argument;

    // Socket and pipe paths name no disk file; they are recognised before anything is looked up.
    if (win_check_socket_path(path))
        return win_open_socket(path, openflags, file, filesize);
    if (win_check_ptty_path(path))
        return win_open_ptty(path, openflags, file, filesize);

    if (!(openflags & OPEN_FLAG_WRITE))
    {
        // Neither reading nor writing was asked for.
        if (!(openflags & OPEN_FLAG_READ))
            return std::errc::invalid_argument;
        int fd;
        std::uint64_t size;
        if (std::error_condition const err = osd_open_regular(path, fd, size))
            return err;
        return osd::detail::hand_over(
            std::unique_ptr<osd_file>(new (std::nothrow) osd::detail::posix_osd_file(fd, false)), fd, size, file,
            filesize);
    }

    // A block device is a raw drive: opened as it is, for reading and writing, never created or
    // emptied. The file is opened first and looked at after, so an open costs one look-up of its
    // path; the kernel never truncates anything but a regular file, and a drive opened with other
    // flags is opened again with its own.
    bool const regular_only = (openflags & OPEN_FLAG_REGULAR_ONLY) != 0;
    int const raw_flags = O_RDWR;
    // A caller that did not ask to read gets a write-only descriptor, unless the path turns out to
    // be a drive.
    int flags = (openflags & OPEN_FLAG_READ) ? O_RDWR : O_WRONLY;
    // Creating empties an existing regular file, unless OPEN_FLAG_EXCLUSIVE makes its existence an
    // error. Without OPEN_FLAG_CREATE the contents stay and the exclusive flag has no effect.
    if (openflags & OPEN_FLAG_CREATE)
        flags |= (openflags & OPEN_FLAG_EXCLUSIVE) ? (O_CREAT | O_EXCL) : (O_CREAT | O_TRUNC);
    // Keeps a FIFO from blocking the open until a reader comes, and a terminal from becoming the
    // process's controlling one, before either is refused below.
    if (regular_only)
        flags |= O_NONBLOCK | O_NOCTTY;

    struct stat st;
    int fd = osd::detail::open_retrying(path.c_str(), flags);
    // Opened without waiting, a FIFO that nobody reads (or a device with nothing behind it)
    // answers ENXIO.
    if (fd < 0 && errno == ENXIO && regular_only)
        return osd::file_error::not_regular;
    if (fd < 0 && errno == EEXIST && !regular_only)
    {
        // An exclusive create of an existing drive opens the drive.
        if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        {
            // Dropping O_CREAT also tells the code below that this open creates nothing.
            flags = raw_flags;
            fd = osd::detail::open_retrying(path.c_str(), flags);
        }
        else
        {
            // The stat call may have changed errno; the caller should learn that the file exists.
            errno = EEXIST;
        }
    }
    if (fd < 0)
    {
        // Kept at once, since later calls may overwrite errno.
        int const error = errno;
        // Folders are made only for a file that this open creates.
        bool const create_paths = (flags & O_CREAT) && (openflags & OPEN_FLAG_CREATE_PATHS);
        auto const slash = path.find_last_of('/');
        // Only a missing folder can be helped by creating folders. A bare name without a slash
        // lies in the current folder, so there is nothing to make.
        if (error != ENOENT || !create_paths || slash == std::string::npos)
            return errno_condition(error);
        auto const folder_end = path.find_last_not_of('/', slash);
        // The file lies directly in the root, which cannot be missing.
        if (folder_end == std::string::npos)
            return errno_condition(error);
        int folder_error;
        // substr allocates, and an exception leaving this noexcept function would end the program.
        try
        {
            folder_error = osd::detail::create_path_recursive(path.substr(0, folder_end + 1));
        }
        catch (std::bad_alloc const &)
        {
            return std::errc::not_enough_memory;
        }
        if (folder_error != 0)
            return errno_condition(folder_error);
        // The second and last try, with the same flags; if it fails, the folders made for it
        // remain.
        fd = osd::detail::open_retrying(path.c_str(), flags);
        if (fd < 0)
            return errno_condition(errno);
    }

    // Fills st from the current descriptor and closes that descriptor on failure. It captures fd
    // by reference because a drive is opened twice, and both descriptors need the same look.
    auto const look = [&fd, &st]() -> std::error_condition
    {
        if (::fstat(fd, &st) == 0)
            return {};
        osd::detail::close_keeping_errno(fd);
        return errno_condition(errno);
    };
    if (std::error_condition const err = look())
        return err;
    if (regular_only)
    {
        if (std::error_condition const err = osd::detail::refusal(st))
        {
            ::close(fd);
            return err;
        }
    }
    else if (S_ISBLK(st.st_mode) && flags != raw_flags)
    {
        ::close(fd);
        flags = raw_flags;
        fd = osd::detail::open_retrying(path.c_str(), flags);
        if (fd < 0)
            return errno_condition(errno);
        // The path may name something else by now, so the choices below must rest on the new
        // descriptor.
        if (std::error_condition const err = look())
            return err;
    }
    if (S_ISDIR(st.st_mode))
    {
        ::close(fd);
        return std::errc::is_a_directory;
    }

    std::uint64_t size = std::uint64_t(st.st_size);
    std::unique_ptr<osd_file> object;
    if (S_ISBLK(st.st_mode))
    {
        // st_size is 0 for a block device; the driver knows the capacity in bytes.
        if (::ioctl(fd, BLKGETSIZE64, &size) < 0)
        {
            osd::detail::close_keeping_errno(fd);
            return errno_condition(errno);
        }
        object.reset(new (std::nothrow) osd::detail::posix_osd_file(fd, (flags & O_CREAT) != 0));
    }
    else if (osd::detail::is_stream(fd, st))
    {
        // A stream has no size that could be known in advance.
        size = 0;
        object.reset(new (std::nothrow) osd::detail::posix_stream_file(fd));
    }
    else
    {
        object.reset(new (std::nothrow) osd::detail::posix_osd_file(fd, (flags & O_CREAT) != 0));
    }
    return osd::detail::hand_over(std::move(object), fd, size, file, filesize);
}

// Tells whether an open with these flags would succeed, without keeping the file. Only a plain
// write has a short way; other flags and the special paths go through open itself, so a probe with
// OPEN_FLAG_CREATE really creates or empties the file. The object from open is destroyed on
// return, which closes it.
std::error_condition osd_file::probe(std::string const &path, std::uint32_t openflags) noexcept
{
    bool const plain_write = (openflags & (OPEN_FLAG_WRITE | OPEN_FLAG_READ | OPEN_FLAG_CREATE)) == OPEN_FLAG_WRITE;
    if (!plain_write || osd::detail::has_nul(path) || win_check_socket_path(path) || win_check_ptty_path(path))
    {
        ptr file;
        std::uint64_t size = 0;
        return open(path, openflags, file, size);
    }
    // A folder cannot be opened to write, and what the file turns out to be changes nothing for
    // a caller that only wants to know whether it opens.
    int const fd = osd::detail::open_retrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    // Opened without blocking, a FIFO that has no reader answers ENXIO.
    if (fd < 0 && errno == ENXIO)
        return osd::file_error::not_regular;
    if (fd < 0)
        return errno_condition(errno);
    ::close(fd);
    return {};
}

// Makes a pseudo-terminal, keeps its master side as a stream and returns the path of the slave
// side, which another program opens as its end of the line.
std::error_condition osd_file::openpty(ptr &file, std::string &name) noexcept
{
    int const fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno_condition(errno);

    char slave[128];
    // The order is fixed: the slave's rights are set and its lock released before its name is
    // handed out, as it could not be opened earlier. The _r form writes to the local buffer
    // instead of static storage that threads would share.
    if (::grantpt(fd) < 0 || ::unlockpt(fd) < 0 || ::ptsname_r(fd, slave, sizeof(slave)) != 0)
    {
        osd::detail::close_keeping_errno(fd);
        return errno_condition(errno);
    }

    // Raw mode: bytes pass unchanged, with no echo back to this side and no line editing, as
    // through a serial line.
    termios attributes;
    if (::tcgetattr(fd, &attributes) == 0)
    {
        ::cfmakeraw(&attributes);
        ::tcsetattr(fd, TCSANOW, &attributes);
    }

    // Reads the present flags first so that only O_NONBLOCK is added. An idle line then makes
    // reads return operation_would_block instead of stopping the caller.
    int const status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) < 0)
    {
        osd::detail::close_keeping_errno(fd);
        return errno_condition(errno);
    }

    std::unique_ptr<osd_file> object(new (std::nothrow) osd::detail::posix_stream_file(fd));
    if (!object)
    {
        ::close(fd);
        return std::errc::not_enough_memory;
    }
    try
    {
        // The object owns fd already, so if this copy runs out of memory, its destructor closes
        // the descriptor. file is set last, and a failure leaves both outputs as they were.
        name = slave;
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
    file = std::move(object);
    return {};
}

std::error_condition osd_file::remove(std::string const &filename) noexcept
{
    if (osd::detail::has_nul(filename))
        return std::errc::invalid_argument;
    // unlink removes a link itself rather than its target, and it refuses folders.
    if (::unlink(filename.c_str()) < 0)
        return errno_condition(errno);
    return {};
}

// Describes what the path names, following links, so a dangling link gives null. Null also stands
// for every other failure, including lack of memory.
std::unique_ptr<osd::directory::entry> osd_stat(std::string const &path) noexcept
{
    using entry = osd::directory::entry;

    if (osd::detail::has_nul(path))
        return nullptr;
    struct stat st;
    if (::stat(path.c_str(), &st) < 0)
        return nullptr;

    // Asks for path.size() + 1 bytes behind the entry, so the name and its final NUL share the
    // entry's allocation. The name lives exactly as long as the entry and must not be freed by
    // itself.
    std::unique_ptr<entry> result(new (path.size() + 1, std::nothrow) entry);
    if (!result)
        return nullptr;
    char *const name = reinterpret_cast<char *>(result.get() + 1);
    std::memcpy(name, path.c_str(), path.size() + 1);
    result->name = name;
    result->type = osd::detail::entry_type_of(st.st_mode);
    result->size = std::uint64_t(st.st_size);
    result->last_modified = osd::detail::time_point_from_timespec(st.st_mtim);
    return result;
}

namespace
{

// Appends the components of a path to a stack of components, resolving "." and "..".
void push_components(std::vector<std::string_view> &stack, std::string_view path)
{
    // Pushing "/home/u" and then "../x//y/." leaves home, x, y: ".." removes u, while the empty
    // part and "." are skipped. The views point into the caller's strings, which must outlive the
    // stack.
    while (!path.empty())
    {
        auto const slash = path.find('/');
        std::string_view const part = path.substr(0, slash);
        path = (slash == std::string_view::npos) ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // At the root ".." has nothing to remove and stays there, as it does in the file
            // system.
            if (!stack.empty())
                stack.pop_back();
            continue;
        }
        stack.push_back(part);
    }
}

} // namespace

// Makes a path absolute by its text alone: links are not resolved and the file need not exist.
// After a link, ".." therefore drops the link's name rather than going to the parent of its
// target.
std::error_condition osd_get_full_path(std::string &dst, std::string const &path) noexcept
{
    if (path.empty())
        return std::errc::no_such_file_or_directory;
    if (osd::detail::has_nul(path))
        return std::errc::invalid_argument;
    try
    {
        std::string base;
        if (path.front() != '/')
        {
            std::vector<char> buffer(256);
            while (!::getcwd(buffer.data(), buffer.size()))
            {
                // Only a buffer that is too small is worth another try, with twice the room; other
                // errors, such as a removed current folder, are final.
                if (errno != ERANGE)
                    return errno_condition(errno);
                buffer.resize(buffer.size() * 2);
            }
            base = buffer.data();
        }

        std::vector<std::string_view> stack;
        push_components(stack, base);
        push_components(stack, path);

        std::string result;
        for (std::string_view const part : stack)
        {
            result += '/';
            result += part;
        }
        // A path such as "/.." leaves no components, which means the root.
        if (result.empty())
            result = "/";
        dst = std::move(result);
        return {};
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
}

bool osd_is_absolute_path(std::string const &path) noexcept
{
    return !path.empty() && path.front() == '/';
}

bool osd_is_valid_filepath_char(char32_t uchar) noexcept
{
    // Everything left below 0x7F is a valid Unicode scalar value as well.
    if (uchar < 0x20 || uchar >= 0x7F)
        return false;
    // Refuses the wildcard, quote, redirection and pipe characters though Linux would accept them.
    // Separators and the colon pass, as a whole path may hold them; osd_is_valid_filename_char
    // takes them out for a single name.
    switch (uchar)
    {
    case U'"':
    case U'*':
    case U'<':
    case U'>':
    case U'?':
    case U'|':
        return false;
    default:
        return true;
    }
}

bool osd_is_valid_filename_char(char32_t uchar) noexcept
{
    return osd_is_valid_filepath_char(uchar) && uchar != U'/' && uchar != U':' && uchar != U'\\';
}

std::vector<std::string> osd_get_volume_names()
{
    // The host has one tree, so the root is the only volume; osd_get_volume_name has to agree with
    // this list.
    return {"/"};
}

std::string osd_get_volume_name(int idx)
{
    // An empty string marks an index past the end.
    return idx == 0 ? "/" : "";
}

bool osd_get_physical_drive_geometry(char const *filename, std::uint32_t *cylinders, std::uint32_t *heads,
                                     std::uint32_t *sectors, std::uint32_t *bps) noexcept
{
    if (!filename || !cylinders || !heads || !sectors || !bps)
        return false;
    struct stat st;
    // Checked before the open, so that only block devices are opened and asked.
    if (::stat(filename, &st) < 0 || !S_ISBLK(st.st_mode))
        return false;
    int const fd = osd::detail::open_retrying(filename, O_RDONLY);
    if (fd < 0)
        return false;

    hd_geometry geometry{};
    std::uint64_t size = 0;
    int sector_size = 0;
    bool const ok = ::ioctl(fd, HDIO_GETGEO, &geometry) == 0 && ::ioctl(fd, BLKGETSIZE64, &size) == 0 &&
                    ::ioctl(fd, BLKSSZGET, &sector_size) == 0;
    ::close(fd);
    // The driver may report zeros, and any of these factors being zero would make the division
    // below divide by zero.
    if (!ok || geometry.heads == 0 || geometry.sectors == 0 || sector_size <= 0)
        return false;

    // The geometry call's own cylinder count has 16 bits only; the size gives the real one.
    std::uint64_t const per_cylinder = std::uint64_t(geometry.heads) * geometry.sectors * std::uint64_t(sector_size);
    // A drive of 1,056,964,608 bytes with 64 heads, 63 sectors and 512-byte sectors has 2,064,384
    // bytes in a cylinder, hence 512 cylinders; folding makes that 2048 cylinders with 16 heads. A
    // last, incomplete cylinder is dropped.
    std::uint32_t cyl = std::uint32_t(size / per_cylinder);
    std::uint32_t hd = geometry.heads;
    osd::detail::fold_drive_heads(cyl, hd);
    *cylinders = cyl;
    *heads = hd;
    *sectors = geometry.sectors;
    *bps = std::uint32_t(sector_size);
    return true;
}
