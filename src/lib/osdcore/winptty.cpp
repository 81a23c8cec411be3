#include "winptty.h"

#include "posixfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace osd::detail
{

namespace
{

constexpr std::string_view pipe_prefix = "\\\\.\\pipe\\";

char const *pipe_folder() noexcept
{
    for (char const *variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    {
        char const *const value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

// The socket address a pipe name stands for.
std::error_condition pipe_address(std::string_view name, sockaddr_un &address) noexcept
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::errc::invalid_argument;

    std::string_view const folder = pipe_folder();
    bool const separator = folder.back() != '/';
    std::size_t const length = folder.size() + (separator ? 1 : 0) + name.size();
    if (length >= sizeof(address.sun_path))
        return std::errc::filename_too_long;

    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    char *out = address.sun_path;
    std::memcpy(out, folder.data(), folder.size());
    out += folder.size();
    if (separator)
        *out++ = '/';
    std::memcpy(out, name.data(), name.size());
    return {};
}

int new_socket() noexcept
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int connect_pipe(sockaddr_un const &address) noexcept
{
    int const fd = new_socket();
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) < 0)
    {
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

// Binds and listens; the socket file gets mode 0600 and its identity is stored so that only
// this very file is removed later. -1 with errno set on failure (nothing left open or bound).
int listen_pipe(sockaddr_un const &address, struct stat &identity) noexcept
{
    int const fd = new_socket();
    if (fd < 0)
        return -1;
    // Linux gives the socket file the socket's own mode (less the umask): no other user may
    // connect, not even for a moment before the chmod below.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) < 0)
    {
        close_keeping_errno(fd);
        return -1;
    }
    bool ok = ::stat(address.sun_path, &identity) == 0;
    if (ok && (identity.st_mode & 07777) != 0600)
        ok = ::chmod(address.sun_path, 0600) == 0;
    ok = ok && ::listen(fd, 1) == 0;
    if (!ok)
    {
        int const saved = errno;
        ::unlink(address.sun_path);
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// A file that no live server listens on is left over from a server that died; it may go.
void remove_stale_socket(char const *path) noexcept
{
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path);
}

class win_osd_ptty final : public posix_listening_stream_file
{
public:
    // A client end.
    explicit win_osd_ptty(int fd) noexcept : posix_listening_stream_file(fd, false, SOCK_NONBLOCK | SOCK_CLOEXEC) {}

    // A server end, listening on `address`, whose socket file is `identity`.
    win_osd_ptty(int fd, sockaddr_un const &address, struct stat const &identity) noexcept
        : posix_listening_stream_file(fd, true, SOCK_NONBLOCK | SOCK_CLOEXEC), m_server(true), m_address(address),
          m_device(identity.st_dev), m_inode(identity.st_ino)
    {
    }

    ~win_osd_ptty() override
    {
        // The peer keeps what it has been sent; nothing here waits for it to read.
        ::shutdown(fd(), SHUT_RDWR);
        struct stat st;
        if (m_server && ::lstat(m_address.sun_path, &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlink(m_address.sun_path);
    }

private:
    bool const m_server = false;
    sockaddr_un m_address{};
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace

} // namespace osd::detail

bool win_check_ptty_path(std::string const &path) noexcept
{
    return path.compare(0, osd::detail::pipe_prefix.size(), osd::detail::pipe_prefix) == 0;
}

std::error_condition win_open_ptty(std::string const &path, std::uint32_t openflags, std::unique_ptr<osd_file> &file,
                                   std::uint64_t &filesize) noexcept
{
    using namespace osd::detail;

    if (!win_check_ptty_path(path))
        return std::errc::invalid_argument;
    sockaddr_un address;
    if (auto const err = pipe_address(std::string_view(path).substr(pipe_prefix.size()), address))
        return err;

    std::unique_ptr<osd_file> object;
    int fd = connect_pipe(address);
    if (fd >= 0)
    {
        object.reset(new (std::nothrow) win_osd_ptty(fd));
    }
    else
    {
        int const error = errno;
        bool const missing = error == ENOENT || error == ECONNREFUSED;
        if (!(openflags & OPEN_FLAG_CREATE))
            return missing ? std::errc::no_such_file_or_directory : errno_condition(error);
        // Anything else (a server too busy to queue us, a folder we may not enter) is no reason
        // to take the name over.
        if (!missing)
            return errno_condition(error);
        if (error == ECONNREFUSED)
            remove_stale_socket(address.sun_path);

        struct stat identity;
        fd = listen_pipe(address, identity);
        if (fd < 0)
            return errno_condition(errno);
        object.reset(new (std::nothrow) win_osd_ptty(fd, address, identity));
        if (!object)
            ::unlink(address.sun_path);
    }
    if (!object)
    {
        ::close(fd);
        return std::errc::not_enough_memory;
    }
    file = std::move(object);
    filesize = 0;
    return {};
}
