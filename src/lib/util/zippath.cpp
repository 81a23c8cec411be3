#include "zippath.h"

#include "corestr.h"
#include "filename.h"
#include "path.h"
#include "unzip.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>
#include <forward_list>
#include <functional>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

namespace util
{

namespace
{

using entry = osd::directory::entry;
using entry_type = entry::entry_type;

constexpr bool is_path_separator(char c) noexcept
{
    return is_directory_separator(c);
}

// The host refuses longer names without looking, so they are not offered to it: a hostile path
// of megabytes then costs one pass over its text, not one per component.
constexpr std::size_t longest_host_path = PATH_MAX - 1;

// The length of the leading separators.
std::size_t leading_separators(std::string_view path) noexcept
{
    std::size_t n = 0;
    while (n < path.size() && is_path_separator(path[n]))
        ++n;
    return n;
}

std::size_t trim_trailing_separators(std::string_view path) noexcept
{
    std::size_t end = path.size();
    while (end && is_path_separator(path[end - 1]))
        --end;
    return end;
}

// The length of the parent path, as zippath_parent gives it.
std::size_t parent_length(std::string_view path) noexcept
{
    std::size_t end = trim_trailing_separators(path);
    while (end && !is_path_separator(path[end - 1]))
        --end;
    return end;
}

enum class archive_kind
{
    NONE,
    ZIP,
    SEVENZIP
};

archive_kind archive_kind_of(std::string_view path) noexcept
{
    if (core_filename_ends_with(path, ".zip") || core_filename_ends_with(path, ".imz"))
        return archive_kind::ZIP;
    if (core_filename_ends_with(path, ".7z"))
        return archive_kind::SEVENZIP;
    return archive_kind::NONE;
}

// Fills `archive` when the path has an archive ending and opens as an archive. Memory running
// out is the one failure reported: a path that merely is no archive is not an error.
std::error_condition open_archive(std::string_view path, archive_file::ptr &archive) noexcept
{
    archive.reset();
    if (path.size() > longest_host_path)
        return {};
    std::error_condition err;
    switch (archive_kind_of(path))
    {
    case archive_kind::ZIP:
        err = archive_file::open_zip(path, archive);
        break;
    case archive_kind::SEVENZIP:
        err = archive_file::open_7z(path, archive);
        break;
    case archive_kind::NONE:
        break;
    }
    if (err == std::errc::not_enough_memory)
        return err;
    return {};
}

// The path one normalised character at a time: leading separators are skipped, a run of
// separators comes out as one "/", everything else lower case, and 0 at the end.
char next_path_char(std::string_view path, std::size_t &pos) noexcept
{
    if (pos == 0)
        pos = leading_separators(path);
    if (pos >= path.size())
        return '\0';
    if (is_path_separator(path[pos]))
    {
        while (pos < path.size() && is_path_separator(path[pos]))
            ++pos;
        return '/';
    }
    return char(std::tolower(static_cast<unsigned char>(path[pos++])));
}

// The first member that the inner path names, either itself or as a folder above it; -1 and
// type NONE when there is none. An inner path ending in a separator names only a member of that
// very name, not a folder implied by deeper members.
int zippath_find_sub_path(archive_file &archive, std::string_view subpath, entry_type &type) noexcept
{
    for (int header = archive.first_file(); header >= 0; header = archive.next_file())
    {
        std::string_view const name = archive.current_name();
        std::size_t i = 0, j = 0;
        char c1 = next_path_char(name, i);
        char c2 = next_path_char(subpath, j);

        // An inner path of nothing but separators is the root, which any member not starting
        // with a separator stands in.
        if (c1 && !c2 && !is_path_separator(name[0]))
        {
            type = entry_type::DIR;
            return header;
        }

        while (c1 && c1 == c2)
        {
            c1 = next_path_char(name, i);
            c2 = next_path_char(subpath, j);
        }
        if (!c1 && (!c2 || (c2 == '/' && !next_path_char(subpath, j))))
        {
            type = archive.current_is_directory() ? entry_type::DIR : entry_type::FILE;
            return header;
        }
        if (!c2 && c1 == '/')
        {
            type = entry_type::DIR;
            return header;
        }
    }
    type = entry_type::NONE;
    return -1;
}

// The path below an archive as the revised path shows it: the components from `tail` on joined
// by single "/", the separators after the last one as written.
std::string join_components(std::string_view tail)
{
    std::size_t const end = trim_trailing_separators(tail);
    std::string result;
    result.reserve(tail.size());
    for (std::size_t i = 0; i < end;)
    {
        if (is_path_separator(tail[i]))
        {
            result += '/';
            while (is_path_separator(tail[i]))
                ++i;
        }
        else
        {
            result += tail[i++];
        }
    }
    result.append(tail.substr(end));
    return result;
}

// Reads the member that the sub-path names (the first member when it is empty) into a memory
// file; an empty sub-path becomes the member's name.
std::error_condition open_member(archive_file &archive, std::uint32_t openflags, std::string &subpath,
                                 core_file::ptr &file)
{
    std::error_condition const missing =
        (openflags & OPEN_FLAG_CREATE) ? std::errc::permission_denied : std::errc::no_such_file_or_directory;
    if (!subpath.empty())
    {
        entry_type type;
        zippath_find_sub_path(archive, subpath, type);
        if (type == entry_type::DIR)
            return std::errc::is_a_directory;
        if (type == entry_type::NONE)
            return missing;
    }
    else if (archive.first_file() < 0)
    {
        return missing;
    }

    if (openflags & OPEN_FLAG_WRITE)
        return std::errc::permission_denied;

    // Not zero-filled: decompression overwrites it, so a hostile length costs only the pages
    // really written.
    std::uint64_t const length = archive.current_uncompressed_length();
    if (length > std::numeric_limits<std::size_t>::max())
        return std::errc::not_enough_memory;
    std::unique_ptr<std::uint8_t[]> const block(new (std::nothrow) std::uint8_t[std::size_t(length)]);
    if (!block)
        return std::errc::not_enough_memory;
    if (std::error_condition const err = archive.decompress(block.get(), std::size_t(length)))
        return err;
    core_file::ptr result;
    if (std::error_condition const err =
            core_file::open_ram_copy(block.get(), std::size_t(length), OPEN_FLAG_READ, result))
        return err;
    if (subpath.empty())
        subpath = archive.current_name();
    file = std::move(result);
    return {};
}

class zippath_directory_base : public zippath_directory
{
public:
    explicit zippath_directory_base(bool returned_parent) noexcept : m_returned_parent(returned_parent) {}

    entry const *readdir() override
    {
        if (!m_returned_parent)
        {
            m_returned_parent = true;
            m_entry.name = "..";
            m_entry.type = entry_type::DIR;
            m_entry.size = 0;
            return &m_entry;
        }
        return read_excluding_parent();
    }

protected:
    virtual entry const *read_excluding_parent() = 0;

    // Handed out for ".." and for archive members and listed archive files.
    entry m_entry;

private:
    bool m_returned_parent;
};

class archive_directory_impl : public zippath_directory_base
{
public:
    archive_directory_impl(archive_file::ptr &&archive, std::string &&zipprefix) noexcept
        : zippath_directory_base(false), m_archive(std::move(archive)), m_zipprefix(std::move(zipprefix))
    {
    }

    bool is_archive() const noexcept override { return true; }

protected:
    entry const *read_excluding_parent() override
    {
        std::string_view prefix = m_zipprefix;
        prefix.remove_prefix(leading_separators(prefix));
        for (;;)
        {
            int const header = m_called_first ? m_archive->next_file() : m_archive->first_file();
            m_called_first = true;
            if (header < 0)
                return nullptr;

            std::string_view rest = m_archive->current_name();
            if (!rest.starts_with(prefix))
                continue;
            rest.remove_prefix(prefix.size());
            if (!prefix.empty() && (rest.empty() || !is_path_separator(rest[0])))
                continue; // foobar is not in the folder foo
            rest.remove_prefix(leading_separators(rest));
            if (rest.empty())
                continue; // the listed folder itself

            std::size_t separator = 0;
            while (separator < rest.size() && !is_path_separator(rest[separator]))
                ++separator;
            if (separator < rest.size() || m_archive->current_is_directory())
            {
                std::string_view const folder = rest.substr(0, separator);
                if (returned_folder(folder))
                    continue;
                m_entry.name = add_folder(folder);
                m_entry.type = entry_type::DIR;
                m_entry.size = 0;
                return &m_entry;
            }

            m_name.assign(rest);
            m_entry.name = m_name.c_str();
            m_entry.type = entry_type::FILE;
            m_entry.size = m_archive->current_uncompressed_length();
            m_entry.last_modified = m_archive->current_last_modified();
            return &m_entry;
        }
    }

private:
    // Folders are told apart by core_strnicmp; the hash only narrows the candidates, so it folds
    // case just as core_strnicmp does and stops where core_strnicmp stops, at a NUL.
    static std::size_t folder_hash(std::string_view name) noexcept
    {
        std::size_t hash = std::hash<std::size_t>()(name.size());
        for (char const c : name)
        {
            int const folded = std::tolower(static_cast<unsigned char>(c));
            if (!folded)
                break;
            hash = hash * 31 + std::size_t(folded);
        }
        return hash;
    }

    bool returned_folder(std::string_view name) const noexcept
    {
        auto const [first, last] = m_folder_index.equal_range(folder_hash(name));
        for (auto it = first; it != last; ++it)
        {
            std::string const &known = *it->second;
            if (known.size() == name.size() && !core_strnicmp(known.c_str(), name.data(), name.size()))
                return true;
        }
        return false;
    }

    char const *add_folder(std::string_view name)
    {
        std::string const &added = m_returned_folders.emplace_front(name);
        try
        {
            m_folder_index.emplace(folder_hash(name), &added);
        }
        catch (...)
        {
            m_returned_folders.pop_front();
            throw;
        }
        return added.c_str();
    }

    bool m_called_first = false;
    archive_file::ptr m_archive;
    std::string m_zipprefix;
    // Newest first; the nodes never move, so the names handed out stay put.
    std::forward_list<std::string> m_returned_folders;
    std::unordered_multimap<std::size_t, std::string const *> m_folder_index;
    std::string m_name; // of the member handed out last
};

class filesystem_directory_impl : public zippath_directory_base
{
public:
    filesystem_directory_impl(bool root, osd::directory::ptr &&directory) noexcept
        : zippath_directory_base(root), m_directory(std::move(directory))
    {
    }

    bool is_archive() const noexcept override { return false; }

protected:
    entry const *read_excluding_parent() override
    {
        for (;;)
        {
            entry const *const found = m_directory->read();
            if (!found)
                return nullptr;
            if (!std::strcmp(found->name, ".") || !std::strcmp(found->name, ".."))
                continue;
            // A FIFO or device named like an archive is no archive.
            if (found->type == entry_type::OTHER || archive_kind_of(found->name) == archive_kind::NONE)
                return found;
            m_entry = *found;
            m_entry.type = entry_type::DIR;
            m_entry.size = 0;
            return &m_entry;
        }
    }

private:
    osd::directory::ptr m_directory;
};

} // namespace

std::string zippath_parent(std::string_view path)
{
    return std::string(path.substr(0, parent_length(path)));
}

std::string &zippath_combine(std::string &dst, std::string const &path1, std::string const &path2)
{
    std::string result;
    if (path2 == ".")
    {
        result = path1;
    }
    else if (path2 == "..")
    {
        result = zippath_parent(path1);
    }
    else if (osd_is_absolute_path(path2))
    {
        result = path2;
    }
    else
    {
        result.reserve(path1.size() + 1 + path2.size());
        result = path1;
        if (!path1.empty() && !is_path_separator(path1.back()))
            result += '/';
        result += path2;
    }
    dst = std::move(result);
    return dst;
}

std::string zippath_combine(std::string const &path1, std::string const &path2)
{
    std::string result;
    zippath_combine(result, path1, path2);
    return result;
}

namespace
{

// Leaves `revisedpath` empty on failure; the name may be a view of the caller's revised path.
std::error_condition fopen_through_archives(std::string_view filename, std::uint32_t openflags, core_file::ptr &file,
                                            std::string &revisedpath)
{
    // The main path is the first `mainlength` characters of the name; the sub-path is what the
    // walk up has cut off, from `subpos` on (empty while that is the name's end).
    std::error_condition result = std::errc::no_such_file_or_directory;
    std::size_t mainlength = filename.size();
    std::size_t subpos = filename.size();
    std::string subpath;
    while (!file && mainlength)
    {
        std::string_view const mainpath = filename.substr(0, mainlength);
        archive_file::ptr archive;
        if (std::error_condition const err = open_archive(mainpath, archive))
            return err;
        if (archive)
        {
            // The archive decides the outcome.
            subpath = join_components(filename.substr(subpos));
            if (std::error_condition const err = open_member(*archive, openflags, subpath, file))
                return err;
            break;
        }

        if (subpos == filename.size())
        {
            std::error_condition const err = core_file::open(filename, openflags, file);
            if (!err)
                break;
            if (err == std::errc::not_enough_memory)
                return err; // no sign that the name runs through an archive
            result = err;
        }
        else if (result != std::errc::permission_denied && result != osd::file_error::not_regular)
        {
            // A refused full name stays refused: image loaders fall back to reading on it, and
            // say why a FIFO or device is not taken.
            result = std::errc::no_such_file_or_directory;
        }

        std::size_t const parent = parent_length(mainpath);
        subpos = parent;
        mainlength = trim_trailing_separators(mainpath.substr(0, parent));
    }
    if (!file)
        return result;

    if (std::error_condition const err = osd_get_full_path(revisedpath, std::string(filename.substr(0, mainlength))))
        return err;
    if (!subpath.empty())
    {
        revisedpath += '/';
        revisedpath += subpath;
    }
    return {};
}

} // namespace

std::error_condition zippath_fopen(std::string_view filename, std::uint32_t openflags, core_file::ptr &file,
                                   std::string &revisedpath) noexcept
{
    file.reset();
    std::string revised;
    std::error_condition err;
    try
    {
        err = fopen_through_archives(filename, openflags, file, revised);
    }
    catch (std::bad_alloc const &)
    {
        file.reset();
        err = std::errc::not_enough_memory;
    }
    if (err)
        revised.clear();
    revisedpath = std::move(revised);
    return err;
}

std::error_condition zippath_directory::open(std::string_view path, ptr &directory, osd::directory::fill what) noexcept
{
    try
    {
        // Every working path is a prefix of the path, so it is a root exactly while it is no
        // longer than the path's leading separators.
        std::size_t const root_length = leading_separators(path);
        std::string apath(path);
        entry_type type = entry_type::NONE;
        bool went_up = false;
        do
        {
            if (apath.size() > root_length)
                apath.resize(trim_trailing_separators(apath));
            std::unique_ptr<entry> const found = (apath.size() <= longest_host_path) ? osd_stat(apath) : nullptr;
            if (found && found->type != entry_type::NONE)
            {
                type = found->type;
            }
            else
            {
                apath.resize(parent_length(apath));
                went_up = true;
            }
        } while (type == entry_type::NONE && apath.size() > root_length);
        if (type == entry_type::NONE)
            return std::errc::no_such_file_or_directory;

        archive_file::ptr archive;
        std::string_view inner = path;
        if (type == entry_type::FILE)
        {
            if (std::error_condition const err = open_archive(apath, archive))
                return err;
        }
        if (archive)
        {
            inner = path.substr(apath.size());
            inner = inner.substr(0, trim_trailing_separators(inner));
            zippath_find_sub_path(*archive, inner, type);
            if (type == entry_type::NONE)
                return std::errc::no_such_file_or_directory;
        }
        else if (went_up)
        {
            return std::errc::no_such_file_or_directory; // below a plain file, or not in the folder
        }

        if (type != entry_type::DIR)
            return std::errc::not_a_directory;

        ptr result;
        if (archive)
        {
            result.reset(new archive_directory_impl(std::move(archive), std::string(inner)));
        }
        else
        {
            osd::directory::ptr folder = osd::directory::open(std::string(path), what);
            if (!folder)
                return std::errc::io_error;
            result.reset(new filesystem_directory_impl(path.size() <= root_length, std::move(folder)));
        }
        directory = std::move(result);
        return {};
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
}

} // namespace util
