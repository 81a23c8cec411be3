// Files found along search paths: emu_file opens data files (ROM images, configuration,
// artwork, ...) by a relative name, loose in the search folders or as members of ZIP and 7-Zip
// archives named after those folders; path_iterator walks a search path and file_enumerator
// lists one subfolder of every folder in a search path.
#ifndef ZELK_EMU_FILEIO_H
#define ZELK_EMU_FILEIO_H

#include "lib/util/corefile.h"
#include "lib/util/hash.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/strformat.h"
#include "lib/util/unzip.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

// One folder at a time from a search path: folders separated by ";" in one text, or a list
// of folder texts (which may then hold ";" themselves). An empty entry means the current folder;
// an empty search path yields one empty entry.
class path_iterator
{
public:
    explicit path_iterator(std::string &&searchpath);
    explicit path_iterator(std::string const &searchpath);
    explicit path_iterator(std::string_view searchpath);
    explicit path_iterator(char const *searchpath);

    // Joined with NUL between neighbours, and NUL becomes the separator.
    template <typename T>
    requires std::ranges::input_range<T> && std::convertible_to<std::ranges::range_reference_t<T>, std::string_view> &&
        (!std::convertible_to<T, std::string_view>)explicit path_iterator(T const &paths)
        : m_separator('\0')
    {
        bool first = true;
        for (std::string_view const path : paths)
        {
            if (!first)
                m_searchpath += m_separator;
            m_searchpath += path;
            first = false;
        }
    }

    // Copies continue from the same entry.
    path_iterator(path_iterator const &) = default;
    path_iterator(path_iterator &&) noexcept = default;
    path_iterator &operator=(path_iterator const &) = default;
    path_iterator &operator=(path_iterator &&) noexcept = default;

    // Stores the next folder in `buffer`; false (buffer untouched) once the list is exhausted.
    bool next(std::string &buffer);
    void reset() noexcept;

private:
    std::string m_searchpath;
    std::size_t m_current = 0; // an offset, so that copies stay valid
    char m_separator = ';';
    bool m_is_first = true;
};

// The entries of one subfolder in each folder of a search path, folder by folder in the host's
// order. Folders that cannot be listed are skipped.
class file_enumerator
{
public:
    template <typename T>
    requires std::constructible_from<path_iterator, T &&>
    explicit file_enumerator(T &&searchpath) : m_iterator(std::forward<T>(searchpath)) {}

    // The next entry, valid until the next call; null when every folder has been listed.
    osd::directory::entry const *next(char const *subdir = nullptr);

private:
    path_iterator m_iterator;
    osd::directory::ptr m_curdir;
    std::string m_pathbuffer;
};

class emu_file
{
public:
    struct empty_t
    {
    };
    static constexpr empty_t EMPTY{};

    // The name is used as given: relative to the current folder, or absolute.
    explicit emu_file(std::uint32_t openflags);

    // One level; anything a path_iterator takes.
    template <typename T>
    requires std::constructible_from<path_iterator, T &&> emu_file(T &&searchpath, std::uint32_t openflags)
        : emu_file(openflags, EMPTY)
    {
        add_level(path_iterator(std::forward<T>(searchpath)));
        check_flags();
    }

    // One level per search path, in the order given; the flags come last.
    template <typename T, typename U, typename... Rest>
    requires(sizeof...(Rest) >= 1) && std::constructible_from<path_iterator, T &&> emu_file(T &&searchpath, U &&second,
                                                                                            Rest &&...rest)
        : emu_file(std::uint32_t(std::get<sizeof...(Rest) - 1>(std::forward_as_tuple(rest...))), EMPTY)
    {
        m_iterator.reserve(sizeof...(Rest) + 1);
        m_mediapaths.reserve(sizeof...(Rest) + 1);
        add_levels(std::forward<T>(searchpath), std::forward<U>(second), std::forward<Rest>(rest)...);
    }

    // No level at all.
    emu_file(std::uint32_t openflags, empty_t);

    emu_file(emu_file const &) = delete;
    emu_file &operator=(emu_file const &) = delete;

    virtual ~emu_file();

    // 0: archives anywhere along the path; n > 0: only for paths inside the folders formed by
    // the first n levels; negative: by all levels.
    void set_mediapath_depth(int depth) noexcept { m_mediapath_depth = depth; }

    // The first candidate that opens, loose or in an archive; open_next goes on with the
    // following combination of folders. A reading open takes regular files only: a candidate (or
    // archive) that is a FIFO, device or socket is named in one warning and passed over, and when
    // nothing opens the answer is osd::file_error::not_regular with fullpath() naming the first
    // of them. With OPEN_FLAG_REGULAR_ONLY such a candidate, or a folder, ends the search with
    // its error unnamed, for the caller to say, and fullpath() names it.
    std::error_condition open(std::string &&name);
    std::error_condition open(std::string_view name) { return open(std::string(name)); }
    std::error_condition open(char const *name) { return open(std::string(name)); }
    // Archives are also searched for a member with this CRC-32.
    std::error_condition open(std::string &&name, std::uint32_t crc);
    std::error_condition open(std::string_view name, std::uint32_t crc) { return open(std::string(name), crc); }
    std::error_condition open(char const *name, std::uint32_t crc) { return open(std::string(name), crc); }
    std::error_condition open_next();
    // What open would answer for the name, with no file kept open afterwards.
    std::error_condition probe(std::string_view name);
    // Over the caller's block, which is not copied and must outlive the file.
    std::error_condition open_ram(void const *data, std::uint32_t length);
    void close();

    // Decompresses a member left pending by OPEN_FLAG_NO_PRELOAD.
    std::error_condition compressed_file_ready();

    std::uint32_t read(void *buffer, std::uint32_t length);
    std::uint32_t write(void const *buffer, std::uint32_t length);
    std::error_condition seek(std::int64_t offset, int whence);
    std::uint64_t tell();
    std::uint64_t size();
    bool eof();
    int getc();
    int ungetc(int c);
    char *gets(char *s, int n);
    int puts(std::string_view s);
    int vprintf(util::detail::format_argument_pack<std::ostream> const &args);
    template <typename Format, typename... Params> int printf(Format const &fmt, Params const &...args)
    {
        return vprintf(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }
    void flush();

    // The file's hashes, completed with the requested types ("R", "S"); what is already known
    // is not computed again. An archive member's CRC-32 comes from the archive.
    util::hash_collection const &hashes(std::string_view types);

    char const *filename() const noexcept { return m_filename.c_str(); }
    char const *fullpath() const noexcept { return m_fullpath.c_str(); }

    // The flags of the next open.
    std::uint32_t openflags() const noexcept { return m_openflags; }
    void set_openflags(std::uint32_t openflags) noexcept { m_openflags = openflags; }

    // The open file, decompressing a pending member first; throws emu_fatalerror when there is
    // none.
    operator util::core_file &();

private:
    using search_level = std::pair<path_iterator, std::string>;

    template <typename T, typename... Rest> void add_levels([[maybe_unused]] T &&searchpath, Rest &&...rest)
    {
        if constexpr (sizeof...(Rest) != 0)
        {
            add_level(path_iterator(std::forward<T>(searchpath)));
            add_levels(std::forward<Rest>(rest)...);
        }
    }
    void add_level(path_iterator &&searchpath);
    void check_flags() const;

    bool next_combination();
    void compose_fullpath(); // the current combination's folders, then the file name
    bool part_of_mediapath(std::string_view path);
    // `refused` collects the first archive that is there but no regular file.
    std::error_condition attempt_zipped(std::string &refused);
    std::error_condition load_zipped_file();
    void drop_member() noexcept;

    std::string m_filename;
    std::string m_fullpath;
    util::core_file::ptr m_file;
    std::vector<search_level> m_iterator;
    std::vector<search_level> m_mediapaths;
    bool m_first = true;
    std::uint32_t m_crc = 0;
    std::uint32_t m_openflags;
    util::hash_collection m_hashes;
    util::archive_file::ptr m_zipfile;
    // Left uninitialised until decompressed into, so a huge length costs only what is written.
    std::unique_ptr<std::uint8_t[]> m_zipdata;
    std::uint64_t m_zipdata_length = 0;
    std::uint64_t m_ziplength = 0;
    int m_mediapath_depth = 0;
};

// Where an unusable user file (NVRAM, configuration) at `path` is kept aside: "<path>.bak", else
// the first of "<path>.1.bak" to "<path>.9.bak" that is not there, so that no kept copy is ever
// overwritten; with all ten taken the oldest nine stay and "<path>.9.bak" is given again, with
// `replacing` set.
std::string unusable_file_backup(std::string const &path, bool &replacing);

// Replaces a file as a whole, so that a failed write leaves the previous file as it was. The
// contents go to a temporary file in the target's folder (the first folder of the search
// path, created when missing), which commit() flushes, syncs and renames over the target.
// Without a successful commit only the temporary file is removed. A target that is a link is
// followed (the link stays, the file it names is replaced); a target that is no regular file
// is refused at open (a folder with std::errc::is_a_directory, a device or FIFO with
// osd::file_error::not_regular).
class atomic_output_file
{
public:
    template <typename T>
    requires std::constructible_from<path_iterator, T &&>
    explicit atomic_output_file(T &&searchpath)
    {
        path_iterator paths(std::forward<T>(searchpath));
        paths.next(m_folder);
    }
    ~atomic_output_file();
    atomic_output_file(atomic_output_file const &) = delete;
    atomic_output_file &operator=(atomic_output_file const &) = delete;

    std::error_condition open(std::string_view name);
    bool is_open() const noexcept { return bool(m_file); }
    // Only while open.
    util::core_file &file() noexcept { return *m_file; }
    std::error_condition commit();
    // Drops what was written; the target is untouched.
    void discard() noexcept;

    // The target's path, once opened.
    char const *fullpath() const noexcept { return m_fullpath.c_str(); }
    char const *temporary_path() const noexcept { return m_temppath.c_str(); }

private:
    std::string m_folder;
    std::string m_fullpath;
    std::string m_temppath;
    util::core_file::ptr m_file;
};

// Replaces the file at `path` (relative to the working folder, or absolute) with `length` bytes
// through an atomic_output_file: a failed write leaves the previous file as it was.
std::error_condition replace_file_contents(std::string_view path, void const *data, std::size_t length);

#endif
