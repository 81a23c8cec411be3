/*
 * Lists a host folder through opendir and readdir, one entry for each read call. The object owns
 * the DIR handle and reuses a single entry record, so a returned pointer and its name hold only
 * until the next read. The requested fill decides the cost: when types suffice and readdir already
 * supplies one, no stat call is made.
 */
#include "osdfile.h"
#include "posixfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

class posix_directory final : public osd::directory
{
public:
    posix_directory(DIR *dir, fill what) noexcept : m_dir(dir), m_fill(what) {}
    ~posix_directory() override { ::closedir(m_dir); }
    posix_directory(posix_directory const &) = delete;
    posix_directory &operator=(posix_directory const &) = delete;

    entry const *read() noexcept override;

private:
    void stat_entry(char const *name) noexcept;

    DIR *const m_dir;
    fill const m_fill;
    bool m_done = false;
    entry m_entry;
};

osd::directory::entry const *posix_directory::read() noexcept
{
    if (m_done)
        return nullptr;
    dirent const *const found = ::readdir(m_dir);
    if (!found)
    {
        // The end and a readdir error both finish the listing; later calls return null without
        // touching the handle.
        m_done = true;
        return nullptr;
    }

    // The name stays in the host's record, which lives until the next readdir.
    m_entry.name = found->d_name;
    if (m_fill == fill::types && found->d_type != DT_UNKNOWN && found->d_type != DT_LNK)
    {
        m_entry.type = (found->d_type == DT_DIR)   ? entry::entry_type::DIR
                       : (found->d_type == DT_REG) ? entry::entry_type::FILE
                                                   : entry::entry_type::OTHER;
        m_entry.size = 0;
        m_entry.last_modified = std::chrono::system_clock::time_point();
    }
    else
    {
        // Several file systems leave the type unknown; a link is followed to what it names.
        stat_entry(found->d_name);
    }
    return &m_entry;
}

void posix_directory::stat_entry(char const *name) noexcept
{
    struct stat st;
    // Looking names up relative to the open handle needs no joined path.
    int const fd = ::dirfd(m_dir);
    bool const found = ::fstatat(fd, name, &st, 0) == 0;
    if (found || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        // A dangling link comes through the second call and counts as a file: opening it finds
        // nothing.
        m_entry.type = found ? osd::detail::entry_type_of(st.st_mode) : entry::entry_type::FILE;
        // For a dangling link, st holds the link's own size and time.
        m_entry.size = (m_fill == fill::full) ? std::uint64_t(st.st_size) : 0;
        m_entry.last_modified = (m_fill == fill::full) ? osd::detail::time_point_from_timespec(st.st_mtim)
                                                       : std::chrono::system_clock::time_point();
    }
    else
    {
        // Removed since readdir saw it.
        m_entry.type = entry::entry_type::NONE;
        m_entry.size = 0;
        m_entry.last_modified = std::chrono::system_clock::time_point();
    }
}

} // namespace

osd::directory::ptr osd::directory::open(std::string const &dirname, fill what) noexcept
{
    if (dirname.find('\0') != std::string::npos)
        return nullptr;
    // An empty name means the current folder.
    DIR *const dir = ::opendir(dirname.empty() ? "." : dirname.c_str());
    if (!dir)
        return nullptr;
    ptr result(new (std::nothrow) posix_directory(dir, what));
    // No object took over the handle, so it is closed here; otherwise the destructor does it.
    if (!result)
        ::closedir(dir);
    return result;
}
