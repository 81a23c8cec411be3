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
    explicit posix_directory(DIR *dir) noexcept : m_dir(dir) {}
    ~posix_directory() override { ::closedir(m_dir); }
    posix_directory(posix_directory const &) = delete;
    posix_directory &operator=(posix_directory const &) = delete;

    entry const *read() noexcept override;

private:
    DIR *const m_dir;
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
        m_done = true;
        return nullptr;
    }

    // The name stays in the host's record, which lives until the next readdir; d_type is not
    // trusted (several file systems leave it unknown).
    m_entry.name = found->d_name;
    struct stat st;
    int const fd = ::dirfd(m_dir);
    if (::fstatat(fd, found->d_name, &st, 0) == 0 || ::fstatat(fd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        // A dangling link comes through the second call and counts as a file.
        m_entry.type = S_ISDIR(st.st_mode) ? entry::entry_type::DIR : entry::entry_type::FILE;
        m_entry.size = std::uint64_t(st.st_size);
        m_entry.last_modified = osd::detail::time_point_from_timespec(st.st_mtim);
    }
    else
    {
        // Removed since readdir saw it.
        m_entry.type = entry::entry_type::NONE;
        m_entry.size = 0;
        m_entry.last_modified = std::chrono::system_clock::time_point();
    }
    return &m_entry;
}

} // namespace

osd::directory::ptr osd::directory::open(std::string const &dirname) noexcept
{
    if (dirname.find('\0') != std::string::npos)
        return nullptr;
    DIR *const dir = ::opendir(dirname.empty() ? "." : dirname.c_str());
    if (!dir)
        return nullptr;
    ptr result(new (std::nothrow) posix_directory(dir));
    if (!result)
        ::closedir(dir);
    return result;
}
