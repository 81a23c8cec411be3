#include "fileio.h"

#include "emucore.h"
#include "filecase.h"
#include "lib/util/path.h"
#include "lib/osdcore/osdoutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{

// The archive kinds a folder may be stood in for by, in the order they are tried.
struct archive_kind
{
    char const *suffix;
    std::error_condition (*open)(std::string_view filename, util::archive_file::ptr &result) noexcept;
};

constexpr archive_kind f_archive_kinds[] = {
    {".zip", &util::archive_file::open_zip},
    {".7z", &util::archive_file::open_7z},
};

// Appends a folder of a search level; a separator follows unless the text is empty or already
// ends in one, so an empty folder adds nothing.
void append_folder(std::string &path, std::string_view folder)
{
    path += folder;
    if (!path.empty() && !util::is_directory_separator(path.back()))
        path += '/';
}

// Turns the odometer over `levels` (the first fastest). False when every combination has been
// delivered; the levels then stay exhausted, so later calls are false too.
bool advance(std::pair<path_iterator, std::string> *levels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (levels[i].first.next(levels[i].second))
        {
            for (std::size_t j = 0; j < i; ++j)
            {
                levels[j].first.reset();
                levels[j].first.next(levels[j].second);
            }
            return true;
        }
    }
    return false;
}

void restart(std::pair<path_iterator, std::string> *levels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        levels[i].first.reset();
        levels[i].first.next(levels[i].second);
    }
}

constexpr char ascii_lower(char c) noexcept
{
    return ((c >= 'A') && (c <= 'Z')) ? char(c - 'A' + 'a') : c;
}

bool path_exists(std::string const &path) noexcept
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

using util::first_folded_match;

// A folder's names as listed, with the folder's identity and times just before the listing.
struct folder_names
{
    std::vector<std::string> names; // in the order listed
    struct stat stamp
    {
    };
    // Names by their lower-case form, each group in byte order: a look-up costs one hash.
    std::unordered_map<std::string, std::vector<std::string const *>> by_folded;
};

std::string folded(std::string_view name)
{
    std::string result(name);
    for (char &c : result)
        c = ascii_lower(c);
    return result;
}

void index_folded(folder_names &listing)
{
    listing.by_folded.reserve(listing.names.size());
    for (std::string const &name : listing.names)
        listing.by_folded[folded(name)].push_back(&name);
    for (auto &[key, group] : listing.by_folded)
        std::sort(group.begin(), group.end(), [](std::string const *a, std::string const *b) { return *a < *b; });
}

// Listings kept from one load to the next: a folder of thousands of sets costs milliseconds to
// list. A kept listing is used only while the folder's device, inode, modification and change
// times are still those seen before it was listed, and only a listing of a folder then unchanged
// for two seconds is kept: a change in the same tick of the file system's clock would leave the
// times as they were. Shared by all threads, a few folders at most, the oldest dropped first.
constexpr std::size_t KEPT_LISTINGS = 16;
std::mutex s_kept_lock;
std::vector<std::pair<std::string, std::shared_ptr<folder_names const>>> s_kept_listings;

bool same_time(struct timespec const &a, struct timespec const &b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_folder_state(struct stat const &a, struct stat const &b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && same_time(a.st_mtim, b.st_mtim) &&
           same_time(a.st_ctim, b.st_ctim);
}

bool settled(struct stat const &st) noexcept
{
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    std::int64_t const changed = std::max(std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_ctim.tv_sec));
    return std::int64_t(now.tv_sec) - changed > 2;
}

std::shared_ptr<folder_names const> current_listing(std::string const &folder)
{
    char const *const path = folder.empty() ? "." : folder.c_str();
    struct stat st;
    bool const stamped = ::stat(path, &st) == 0;
    if (stamped)
    {
        std::lock_guard const lock(s_kept_lock);
        for (auto const &[name, kept] : s_kept_listings)
        {
            if (name == folder && same_folder_state(kept->stamp, st))
                return kept;
        }
    }
    auto fresh = std::make_shared<folder_names>();
    fresh->names = util::list_folder_names(folder);
    index_folded(*fresh);
    if (stamped)
        fresh->stamp = st;
    if (stamped && settled(st))
    {
        std::lock_guard const lock(s_kept_lock);
        std::erase_if(s_kept_listings, [&folder](auto const &kept) { return kept.first == folder; });
        if (s_kept_listings.size() >= KEPT_LISTINGS)
            s_kept_listings.erase(s_kept_listings.begin());
        s_kept_listings.emplace_back(folder, fresh);
    }
    return fresh;
}

// A folder's listing within one load, and the look-ups already answered from it, by the name as
// asked: a load asks for the same set folder once per file.
struct folder_listing
{
    std::shared_ptr<folder_names const> listing;
    std::unordered_map<std::string, std::string const *> answers;
};

// Folder path (as joined, ending in a separator, or empty for the current folder) to its listing.
using folder_listings = std::unordered_map<std::string, folder_listing>;
thread_local folder_listings *t_folder_listings = nullptr;

// The entry named exactly `name`, else the first that matches it with case folded, or null.
std::string const *best_match(folder_names const &listing, std::string_view name)
{
    auto const found = listing.by_folded.find(folded(name));
    if (found == listing.by_folded.end())
        return nullptr;
    for (std::string const *entry : found->second)
    {
        if (*entry == name)
            return entry;
    }
    return found->second.front();
}

// The answer for `name` from the scope's listing of `folder`, listed now when it has none.
std::string const *scope_match(std::string const &folder, std::string_view name)
{
    auto const [it, added] = t_folder_listings->try_emplace(folder);
    folder_listing &listing = it->second;
    if (added)
        listing.listing = current_listing(folder);
    auto const [answer, asked] = listing.answers.try_emplace(std::string(name), nullptr);
    if (asked)
        answer->second = best_match(*listing.listing, name);
    return answer->second;
}

// The entry of `folder` that matches `name` with case folded, or null; called once `name` is
// known to be missing as written.
std::string const *find_folded(std::string const &folder, std::string_view name, std::vector<std::string> &scratch)
{
    if (!t_folder_listings)
    {
        scratch = util::list_folder_names(folder);
        return first_folded_match(scratch, name);
    }
    return scope_match(folder, name);
}

// Within a scope that has listed `folder` already, its answer for `name` with no look-up on disk:
// the listing stands for the folder for the whole load. Null when the folder is not listed yet or
// its listing has no such name.
std::string const *listed_match(std::string const &folder, std::string_view name)
{
    if (!t_folder_listings || !t_folder_listings->contains(folder))
        return nullptr;
    return scope_match(folder, name);
}

// The joined search folders: the part of a candidate path used as written.
std::size_t search_folder_length(std::vector<std::pair<path_iterator, std::string>> const &levels)
{
    if (levels.empty())
        return 0;
    std::string folder;
    append_folder(folder, levels.front().second);
    return folder.size();
}

bool read_only(std::uint32_t openflags)
{
    return (openflags & (OPEN_FLAG_READ | OPEN_FLAG_WRITE)) == OPEN_FLAG_READ;
}

// A candidate that is there but no regular file is named once and passed over; the first one
// stays in `refused`.
void note_refusal(std::error_condition const &err, std::string const &path, std::string &refused)
{
    if (err != osd::file_error::not_regular)
        return;
    osd_printf_warning("%s\n", osd::not_regular_message(path));
    if (refused.empty())
        refused = path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// file names in any case

folder_case_scope::folder_case_scope() : m_owner(!t_folder_listings)
{
    if (m_owner)
        t_folder_listings = new folder_listings;
}

folder_case_scope::~folder_case_scope()
{
    if (m_owner)
    {
        delete t_folder_listings;
        t_folder_listings = nullptr;
    }
}

std::string resolve_path_case(std::string_view path, std::size_t fixed)
{
    // a path above the search folder is as written, all of it
    if (fixed > path.size())
        return std::string();
    std::string result(path.substr(0, fixed));
    std::vector<std::string> scratch;
    bool listed = true;
    for (std::size_t pos = fixed; pos < path.size();)
    {
        if (util::is_directory_separator(path[pos]))
        {
            result += path[pos++];
            continue;
        }
        std::size_t end = pos;
        while (end < path.size() && !util::is_directory_separator(path[end]))
            ++end;
        std::string_view const component = path.substr(pos, end - pos);
        std::size_t const folder_length = result.size();
        if (component == "." || component == "..")
        {
            result += component;
            pos = end;
            continue;
        }
        // While the folders come from listings this load has made, their answers need no look-up
        // on disk; a name such a listing lacks, and any folder not listed yet, is asked on disk
        // first, so that a name found as written never costs a listing.
        if (listed)
        {
            if (std::string const *const match = listed_match(result, component))
            {
                result += *match;
                pos = end;
                continue;
            }
            listed = false;
        }
        result += component;
        if (!path_exists(result))
        {
            std::string const folder = result.substr(0, folder_length);
            std::string const *const match = find_folded(folder, component, scratch);
            if (!match)
                return std::string();
            result.resize(folder_length);
            result += *match;
        }
        pos = end;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// path_iterator

path_iterator::path_iterator(std::string &&searchpath) : m_searchpath(std::move(searchpath)) {}

path_iterator::path_iterator(std::string const &searchpath) : m_searchpath(searchpath) {}

path_iterator::path_iterator(std::string_view searchpath) : m_searchpath(searchpath) {}

path_iterator::path_iterator(char const *searchpath) : m_searchpath(searchpath ? searchpath : "") {}

bool path_iterator::next(std::string &buffer)
{
    if (!m_is_first && (m_current == m_searchpath.size()))
        return false;

    std::size_t const sep = m_searchpath.find(m_separator, m_current);
    std::size_t const end = (sep == std::string::npos) ? m_searchpath.size() : sep;
    buffer.assign(m_searchpath, m_current, end - m_current);
    m_current = (sep == std::string::npos) ? end : (sep + 1);
    m_is_first = false;
    return true;
}

void path_iterator::reset() noexcept
{
    m_current = 0;
    m_is_first = true;
}

// ---------------------------------------------------------------------------------------------
// file_enumerator

osd::directory::entry const *file_enumerator::next(char const *subdir)
{
    while (true)
    {
        while (m_curdir)
        {
            if (osd::directory::entry const *const result = m_curdir->read())
                return result;
            m_curdir.reset();
        }

        if (!m_iterator.next(m_pathbuffer))
            return nullptr;
        if (subdir)
        {
            if (!m_pathbuffer.empty() && !util::is_directory_separator(m_pathbuffer.back()))
                m_pathbuffer += '/';
            m_pathbuffer += subdir;
        }
        m_curdir = osd::directory::open(m_pathbuffer);
    }
}

// ---------------------------------------------------------------------------------------------
// emu_file

emu_file::emu_file(std::uint32_t openflags) : emu_file(openflags, EMPTY)
{
    add_level(path_iterator(std::string()));
    check_flags();
}

emu_file::emu_file(std::uint32_t openflags, empty_t) : m_openflags(openflags) {}

emu_file::~emu_file()
{
    close();
}

void emu_file::add_level(path_iterator &&searchpath)
{
    m_mediapaths.emplace_back(searchpath, std::string());
    m_iterator.emplace_back(std::move(searchpath), std::string());
}

void emu_file::check_flags() const
{
    if ((m_openflags & OPEN_FLAG_HAS_CRC) && (m_openflags & OPEN_FLAG_WRITE))
        throw emu_fatalerror("Attempted to open a file for write with OPEN_FLAG_HAS_CRC");
}

std::error_condition emu_file::open(std::string &&name)
{
    m_filename = std::move(name);
    m_openflags &= ~OPEN_FLAG_HAS_CRC;
    m_crc = 0;
    m_first = true;
    return open_next();
}

std::error_condition emu_file::open(std::string &&name, std::uint32_t crc)
{
    m_filename = std::move(name);
    m_openflags |= OPEN_FLAG_HAS_CRC;
    m_crc = crc;
    m_first = true;
    return open_next();
}

std::error_condition emu_file::open_next()
{
    if (m_file || m_zipfile)
        close();

    // A NUL would silently cut the name short at the host.
    if (m_filename.find('\0') != std::string::npos)
        return std::errc::invalid_argument;

    std::error_condition filerr = std::errc::no_such_file_or_directory;
    std::string refused;
    while (next_combination())
    {
        compose_fullpath();

        filerr = util::core_file::open(m_fullpath, m_openflags, m_file);
        if (!filerr)
            return filerr;
        // The name is taken by something that is no file: the caller says so, and may go on.
        if ((m_openflags & OPEN_FLAG_REGULAR_ONLY) &&
            (filerr == std::errc::is_a_directory || filerr == osd::file_error::not_regular))
            return filerr;

        if (read_only(m_openflags))
        {
            note_refusal(filerr, m_fullpath, refused);
            // Names in another letter case (see filecase.h).
            if (filerr == std::errc::no_such_file_or_directory)
            {
                std::string const resolved = resolve_path_case(m_fullpath, search_folder_length(m_iterator));
                if (!resolved.empty() && resolved != m_fullpath)
                {
                    std::error_condition const err = util::core_file::open(resolved, m_openflags, m_file);
                    if (!err)
                    {
                        m_fullpath = resolved;
                        return std::error_condition();
                    }
                    note_refusal(err, resolved, refused);
                }
            }

            filerr = attempt_zipped(refused);
            if (!filerr)
                return filerr;
            if (m_zipfile)
                drop_member();
        }
    }
    if (!refused.empty())
    {
        m_fullpath = std::move(refused);
        return osd::file_error::not_regular;
    }
    m_fullpath.clear();
    return filerr;
}

std::error_condition emu_file::probe(std::string_view name)
{
    // Reading opens look into archives and other letter cases: those are opened for real.
    if (read_only(m_openflags))
    {
        std::error_condition const err = open(name);
        close();
        return err;
    }
    close();
    m_filename.assign(name);
    m_openflags &= ~OPEN_FLAG_HAS_CRC;
    m_crc = 0;
    m_first = true;
    if (m_filename.find('\0') != std::string::npos)
        return std::errc::invalid_argument;

    std::error_condition filerr = std::errc::no_such_file_or_directory;
    while (next_combination())
    {
        compose_fullpath();
        filerr = osd_file::probe(m_fullpath, m_openflags);
        if (!filerr)
            break;
    }
    m_fullpath.clear();
    return filerr;
}

void emu_file::compose_fullpath()
{
    m_fullpath.clear();
    for (auto const &level : m_iterator)
        append_folder(m_fullpath, level.second);
    m_fullpath += m_filename;
}

bool emu_file::next_combination()
{
    if (m_first)
    {
        m_first = false;
        restart(m_iterator.data(), m_iterator.size());
        return true;
    }
    return advance(m_iterator.data(), m_iterator.size());
}

bool emu_file::part_of_mediapath(std::string_view path)
{
    if (!m_mediapath_depth)
        return true;

    std::size_t const count = ((m_mediapath_depth < 0) || (std::size_t(m_mediapath_depth) > m_mediapaths.size()))
                                  ? m_mediapaths.size()
                                  : std::size_t(m_mediapath_depth);
    restart(m_mediapaths.data(), count);
    std::string prefix;
    do
    {
        prefix.clear();
        for (std::size_t i = 0; i < count; ++i)
            append_folder(prefix, m_mediapaths[i].second);
        if (path.starts_with(prefix))
            return true;
    } while (advance(m_mediapaths.data(), count));
    return false;
}

std::error_condition emu_file::attempt_zipped(std::string &refused)
{
    std::string const savepath = m_fullpath;
    std::string filename;
    for (archive_kind const &kind : f_archive_kinds)
    {
        // Walk up: each folder of the path may be an archive of that name one level up, holding
        // the rest of the path.
        std::string_view path = savepath;
        filename.clear();
        while (part_of_mediapath(path))
        {
            std::size_t const sep = [&path]()
            {
                for (std::size_t i = path.size(); i > 0; --i)
                {
                    if (util::is_directory_separator(path[i - 1]))
                        return i - 1;
                }
                return std::string_view::npos;
            }();
            if (sep == std::string_view::npos)
                break;

            std::string_view const component = path.substr(sep + 1);
            if (!component.empty())
                filename = filename.empty() ? std::string(component) : (std::string(component) + '/' + filename);

            // A run of separators is one; the root, or nothing at all, has no archive.
            std::size_t end = sep;
            while ((end > 0) && util::is_directory_separator(path[end - 1]))
                --end;
            path = path.substr(0, end);
            if (path.empty())
                break;

            util::archive_file::ptr zip;
            std::string archive = std::string(path) + kind.suffix;
            if (std::error_condition const err = kind.open(archive, zip))
            {
                if (err != std::errc::no_such_file_or_directory)
                {
                    note_refusal(err, archive, refused);
                    continue;
                }
                std::string const resolved = resolve_path_case(archive, search_folder_length(m_iterator));
                if (resolved.empty() || resolved == archive)
                    continue;
                if (std::error_condition const again = kind.open(resolved, zip))
                {
                    note_refusal(again, resolved, refused);
                    continue;
                }
            }

            int header = -1;
            if (m_openflags & OPEN_FLAG_HAS_CRC)
            {
                header = zip->search(m_crc, filename, false);
                if (header < 0)
                    header = zip->search(m_crc, filename, true);
                if (header < 0)
                    header = zip->search(m_crc);
            }
            if (header < 0)
                header = zip->search(filename, false);
            if (header < 0)
                header = zip->search(filename, true);
            if (header < 0)
                continue;

            m_zipfile = std::move(zip);
            m_ziplength = m_zipfile->current_uncompressed_length();
            m_hashes.reset();
            m_hashes.add_crc(m_zipfile->current_crc());
            m_fullpath = savepath;
            if (m_openflags & OPEN_FLAG_NO_PRELOAD)
                return std::error_condition();
            return load_zipped_file();
        }
    }
    m_fullpath = savepath;
    return std::errc::no_such_file_or_directory;
}

std::error_condition emu_file::load_zipped_file()
{
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t))
    {
        if (m_ziplength > std::numeric_limits<std::size_t>::max())
            return std::errc::not_enough_memory;
    }
    auto const length = std::size_t(m_ziplength);

    // Not zero-filled: decompression writes every byte.
    m_zipdata.reset(new (std::nothrow) std::uint8_t[length ? length : 1]);
    if (!m_zipdata)
        return std::errc::not_enough_memory;
    m_zipdata_length = m_ziplength;

    std::error_condition err = m_zipfile->decompress(m_zipdata.get(), length);
    if (!err)
        err = util::core_file::open_ram(m_zipdata.get(), length, m_openflags, m_file);
    if (err)
    {
        m_zipdata.reset();
        m_zipdata_length = 0;
        return err;
    }

    m_zipfile.reset();
    return std::error_condition();
}

void emu_file::drop_member() noexcept
{
    m_zipfile.reset();
    m_zipdata.reset();
    m_zipdata_length = 0;
    m_hashes.reset();
}

std::error_condition emu_file::open_ram(void const *data, std::uint32_t length)
{
    m_filename = "RAM";
    m_crc = 0;
    return util::core_file::open_ram(data, length, m_openflags, m_file);
}

void emu_file::close()
{
    m_zipfile.reset();
    m_file.reset();
    m_zipdata.reset();
    m_zipdata_length = 0;
    m_hashes.reset();
    m_fullpath.clear();
}

std::error_condition emu_file::compressed_file_ready()
{
    return m_zipfile ? load_zipped_file() : std::error_condition();
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

std::uint32_t emu_file::read(void *buffer, std::uint32_t length)
{
    if (compressed_file_ready() || !m_file)
        return 0;
    std::size_t actual = 0;
    m_file->read(buffer, length, actual);
    return std::uint32_t(actual);
}

std::uint32_t emu_file::write(void const *buffer, std::uint32_t length)
{
    if (!m_file)
        return 0;
    std::size_t actual = 0;
    m_file->write(buffer, length, actual);
    return std::uint32_t(actual);
}

std::error_condition emu_file::seek(std::int64_t offset, int whence)
{
    if (std::error_condition const err = compressed_file_ready())
        return err;
    if (!m_file)
        return std::errc::bad_file_descriptor;
    return m_file->seek(offset, whence);
}

std::uint64_t emu_file::tell()
{
    if (compressed_file_ready() || !m_file)
        return 0;
    std::uint64_t result = 0;
    return m_file->tell(result) ? 0 : result;
}

std::uint64_t emu_file::size()
{
    if (m_zipfile)
        return m_ziplength;
    if (!m_file)
        return 0;
    std::uint64_t result = 0;
    return m_file->length(result) ? 0 : result;
}

bool emu_file::eof()
{
    if (compressed_file_ready() || !m_file)
        return false;
    return m_file->eof();
}

int emu_file::getc()
{
    if (compressed_file_ready() || !m_file)
        return -1;
    return m_file->getc();
}

int emu_file::ungetc(int c)
{
    if (compressed_file_ready() || !m_file)
        return 1;
    return m_file->ungetc(c);
}

char *emu_file::gets(char *s, int n)
{
    if (compressed_file_ready() || !m_file)
        return nullptr;
    return m_file->gets(s, n);
}

int emu_file::puts(std::string_view s)
{
    return m_file ? m_file->puts(s) : 0;
}

int emu_file::vprintf(util::detail::format_argument_pack<std::ostream> const &args)
{
    return m_file ? m_file->vprintf(args) : 0;
}

void emu_file::flush()
{
    if (m_file)
        m_file->flush();
}

util::hash_collection const &emu_file::hashes(std::string_view types)
{
    std::string const already = m_hashes.hash_types();
    std::string missing;
    for (char const type : types)
    {
        if ((already.find(type) == std::string::npos) && (missing.find(type) == std::string::npos))
            missing += type;
    }
    if (missing.empty())
        return m_hashes;

    if (compressed_file_ready() || !m_file)
        return m_hashes;

    if (m_zipdata && (m_zipdata_length <= std::numeric_limits<std::uint32_t>::max()))
    {
        m_hashes.compute(m_zipdata.get(), std::uint32_t(m_zipdata_length), missing.c_str());
    }
    else
    {
        // Loose files stream; so does a member too long for the memory form, over its whole length.
        std::uint64_t length = 0;
        std::uint64_t actual = 0;
        if (!m_file->length(length))
            m_hashes.compute(*m_file, 0, length, actual, missing.c_str());
    }
    return m_hashes;
}

emu_file::operator util::core_file &()
{
    if (compressed_file_ready() || !m_file)
        throw emu_fatalerror("operator core_file & used on invalid file");
    return *m_file;
}

std::string unusable_file_backup(std::string const &path, bool &replacing)
{
    replacing = false;
    std::string name = path + ".bak";
    for (int n = 1;; ++n)
    {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec)))
            return name;
        name = path + "." + std::to_string(n) + ".bak";
        if (n == 9)
            break;
    }
    std::error_code ec;
    replacing = std::filesystem::exists(std::filesystem::symlink_status(name, ec));
    return name;
}

atomic_output_file::~atomic_output_file()
{
    discard();
}

namespace
{

// 0666 less the process's umask, read without changing it (other threads may be creating files).
::mode_t creation_mode()
{
    ::mode_t mask = 022;
    if (FILE *const status = std::fopen("/proc/self/status", "r"))
    {
        char line[128];
        while (std::fgets(line, sizeof(line), status))
        {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1)
            {
                mask = ::mode_t(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

std::error_condition atomic_output_file::open(std::string_view name)
{
    discard();
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::errc::invalid_argument;

    m_fullpath.clear();
    append_folder(m_fullpath, m_folder);
    m_fullpath += name;

    // A link is the user's arrangement: the file it names is replaced, the link stays. What is
    // no regular file (a device, a FIFO, a folder) is never written or replaced.
    std::error_code ec;
    std::filesystem::file_status const target = std::filesystem::status(m_fullpath, ec);
    if (std::filesystem::exists(target))
    {
        if (!std::filesystem::is_regular_file(target))
            return std::filesystem::is_directory(target) ? std::error_condition(std::errc::is_a_directory)
                                                         : std::error_condition(osd::file_error::not_regular);
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(m_fullpath, ec)))
        {
            std::filesystem::path const resolved = std::filesystem::canonical(m_fullpath, ec);
            if (ec)
                return ec.default_error_condition();
            m_fullpath = resolved.string();
        }
    }

    std::string::size_type const slash = m_fullpath.find_last_of('/');
    std::string const folder = slash == std::string::npos ? std::string(".") : m_fullpath.substr(0, slash + 1);
    if (slash != std::string::npos)
    {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return ec.default_error_condition();
    }

    // Beside the target, so that the rename stays within one file system.
    std::string pattern = m_fullpath + ".XXXXXX";
    int const fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::error_code(errno, std::generic_category()).default_error_condition();
    // mkstemp makes the file private; the finished file gets the permissions of the one it
    // replaces, or those of any newly created file.
    struct stat existing;
    ::mode_t const mode = ::stat(m_fullpath.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : creation_mode();
    int const chmod_result = ::fchmod(fd, mode);
    int const chmod_error = errno;
    ::close(fd);
    if (chmod_result != 0)
    {
        ::unlink(pattern.c_str());
        return std::error_code(chmod_error, std::generic_category()).default_error_condition();
    }
    m_temppath = std::move(pattern);

    std::error_condition const err =
        util::core_file::open(m_temppath, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, m_file);
    if (err)
    {
        discard();
        return err;
    }
    return {};
}

std::error_condition atomic_output_file::commit()
{
    if (!m_file)
        return std::errc::bad_file_descriptor;

    std::error_condition err = m_file->flush();
    m_file.reset();
    if (!err)
    {
        int const fd = ::open(m_temppath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            err = std::error_code(errno, std::generic_category()).default_error_condition();
        if (fd >= 0)
            ::close(fd);
    }
    if (!err && ::rename(m_temppath.c_str(), m_fullpath.c_str()) != 0)
        err = std::error_code(errno, std::generic_category()).default_error_condition();
    if (err)
    {
        discard();
        return err;
    }
    m_temppath.clear();
    return {};
}

void atomic_output_file::discard() noexcept
{
    m_file.reset();
    if (!m_temppath.empty())
    {
        ::unlink(m_temppath.c_str());
        m_temppath.clear();
    }
}

std::error_condition replace_file_contents(std::string_view path, void const *data, std::size_t length)
{
    atomic_output_file out("");
    std::error_condition err = out.open(path);
    auto const *const bytes = static_cast<std::uint8_t const *>(data);
    for (std::size_t done = 0; !err && done < length;)
    {
        std::size_t actual = 0;
        err = out.file().write(bytes + done, length - done, actual);
        if (!err && !actual)
            err = std::errc::io_error;
        done += actual;
    }
    return err ? err : out.commit();
}
