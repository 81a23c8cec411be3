// What the archive readers share: the cache of closed archives that each reader keeps for its
// own format, the archive_file that hands a reader's implementation out, and the two ways of
// opening one.
//
// The cache holds the eight most recently closed archives opened by name, with their parsed
// directories, so that a ROM set opened again and again is read from disk once.
//
// Slot 0 holds the most recently closed archive. A close shifts the occupied slots up only as
// far as the first empty one and evicts slot 7 only when all eight are full. An open takes the
// first slot whose name matches exactly (case-sensitively) and leaves that slot empty. A copy
// whose file has changed size or modification time since it was opened, or has gone, is dropped.
//
// The mutex guards the slots alone: nothing is printed and no archive destroyed while it is held,
// so an output listener may itself open archives.
#ifndef ZELK_LIB_UTIL_ARCHIVECACHE_H
#define ZELK_LIB_UTIL_ARCHIVECACHE_H

#include "corestr.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "unzip.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace util::detail
{

// What a cached archive's file looked like when it was opened.
struct archive_file_stamp
{
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point last_modified;

    bool operator==(archive_file_stamp const &) const = default;
};

// Empty when nothing is there.
inline std::optional<archive_file_stamp> stat_archive_file(std::string const &filename) noexcept
{
    auto const entry = osd_stat(filename);
    if (!entry)
        return std::nullopt;
    return archive_file_stamp{entry->size, entry->last_modified};
}

// Messages never make an archive operation fail or throw.
template <typename... Params> void archive_verbose(char const *format, Params const &...args) noexcept
{
    try
    {
        osd_printf_verbose(format, args...);
    }
    catch (...)
    {
    }
}

template <typename... Params> void archive_error(char const *format, Params const &...args) noexcept
{
    try
    {
        osd_printf_error(format, args...);
    }
    catch (...)
    {
    }
}

// The "(%s:%d %s)" part of file failures; the message stays empty when it cannot be made.
struct archive_error_text
{
    char const *category;
    int value;
    std::string message;
};

inline archive_error_text describe(std::error_condition const &err) noexcept
{
    archive_error_text result{err.category().name(), err.value(), {}};
    try
    {
        result.message = err.message();
    }
    catch (...)
    {
    }
    return result;
}

// Whether a member's name matches a searched one: case-insensitively over its whole length or,
// with `partialpath`, over the tail that follows a "/".
inline bool archive_name_matches(std::string_view name, std::string_view filename, bool partialpath) noexcept
{
    if ((name.size() == filename.size()) && !core_strnicmp(name.data(), filename.data(), filename.size()))
        return true;
    if (!partialpath || (filename.size() >= name.size()))
        return false;
    std::size_t const tail = name.size() - filename.size();
    return (name[tail - 1] == '/') && !core_strnicmp(name.data() + tail, filename.data(), filename.size());
}

// Impl is a reader's implementation class, offering:
//   std::string const &filename() const noexcept;   // empty for an archive read from a stream
//   std::optional<archive_file_stamp> const &stamp() const noexcept;
//   void close_file() noexcept;                      // release the file, keep everything parsed
// Each reader holds one instance as a function-local static, so it outlives every archive that
// can enter it; messages start with the reader's prefix ("unzip: ").
template <typename Impl> class archive_cache
{
public:
    static constexpr std::size_t CACHE_SIZE = 8;

    explicit archive_cache(char const *prefix) noexcept : m_prefix(prefix) {}
    archive_cache(archive_cache const &) = delete;
    archive_cache &operator=(archive_cache const &) = delete;

    ~archive_cache()
    {
        for (std::size_t i = CACHE_SIZE; i-- > 0;)
            s_cache[i].reset();
    }

    // Takes out the most recently closed copy of the named archive whose file still matches
    // `current` (the file's state now); copies that no longer match are dropped on the way.
    std::unique_ptr<Impl> find(std::string_view filename, std::optional<archive_file_stamp> const &current) noexcept
    {
        std::unique_ptr<Impl> found;
        std::array<std::unique_ptr<Impl>, CACHE_SIZE> stale;
        {
            std::lock_guard<std::mutex> const lock(s_cache_mutex);
            for (std::size_t i = 0; i < CACHE_SIZE; ++i)
            {
                if (!s_cache[i] || (s_cache[i]->filename() != filename))
                    continue;
                if (current && (s_cache[i]->stamp() == current))
                {
                    found = std::move(s_cache[i]);
                    break;
                }
                stale[i] = std::move(s_cache[i]);
            }
        }
        for (auto &archive : stale)
        {
            if (archive)
            {
                archive_verbose("%s%s changed on disk, dropping cached copy\n", m_prefix, archive->filename());
                archive.reset();
            }
        }
        if (found)
            archive_verbose("%sfound %s in cache\n", m_prefix, filename);
        return found;
    }

    // The close of an archive: one read from a stream is destroyed; one opened by name releases
    // its file and goes to slot 0.
    void close(std::unique_ptr<Impl> &&archive) noexcept
    {
        if (!archive)
            return;
        if (archive->filename().empty())
        {
            archive.reset();
            return;
        }

        archive_verbose("%sclosing archive file %s and sending to cache\n", m_prefix, archive->filename());
        archive->close_file();

        std::unique_ptr<Impl> evicted;
        {
            std::lock_guard<std::mutex> const lock(s_cache_mutex);
            if (s_cache[0])
            {
                std::size_t k = 1;
                while ((k < CACHE_SIZE) && s_cache[k])
                    ++k;
                if (k == CACHE_SIZE)
                {
                    k = CACHE_SIZE - 1;
                    evicted = std::move(s_cache[k]);
                }
                for (std::size_t j = k; j > 0; --j)
                    s_cache[j] = std::move(s_cache[j - 1]);
            }
            s_cache[0] = std::move(archive);
        }
        if (evicted)
        {
            archive_verbose("%sremoving %s from cache to make space\n", m_prefix, evicted->filename());
            evicted.reset();
        }
    }

    void clear() noexcept
    {
        std::array<std::unique_ptr<Impl>, CACHE_SIZE> doomed;
        {
            std::lock_guard<std::mutex> const lock(s_cache_mutex);
            for (std::size_t i = 0; i < CACHE_SIZE; ++i)
                doomed[i] = std::move(s_cache[i]);
        }
    }

    // Slot by slot; empty for an empty slot.
    std::array<std::string, CACHE_SIZE> names() const
    {
        std::array<std::string, CACHE_SIZE> result;
        std::lock_guard<std::mutex> const lock(s_cache_mutex);
        for (std::size_t i = 0; i < CACHE_SIZE; ++i)
        {
            if (s_cache[i])
                result[i] = s_cache[i]->filename();
        }
        return result;
    }

private:
    char const *const m_prefix;
    mutable std::mutex s_cache_mutex;
    std::array<std::unique_ptr<Impl>, CACHE_SIZE> s_cache;
};

// The archive_file handed out for a reader's implementation; released, it sends the
// implementation to the reader's cache. Impl offers, besides what the cache needs:
//   static void close(std::unique_ptr<Impl> &&archive) noexcept;   // to the cache
//   and the members of archive_file, without their virtual calls.
template <typename Impl> class archive_wrapper final : public archive_file
{
public:
    explicit archive_wrapper(std::unique_ptr<Impl> &&impl) noexcept : m_impl(std::move(impl)) {}
    ~archive_wrapper() override { Impl::close(std::move(m_impl)); }

    int first_file() noexcept override { return m_impl->first_file(); }
    int next_file() noexcept override { return m_impl->next_file(); }
    int search(std::uint32_t crc) noexcept override { return m_impl->search(crc); }
    int search(std::string_view filename, bool partialpath) noexcept override
    {
        return m_impl->search(filename, partialpath);
    }
    int search(std::uint32_t crc, std::string_view filename, bool partialpath) noexcept override
    {
        return m_impl->search(crc, filename, partialpath);
    }

    bool current_is_directory() const noexcept override { return m_impl->current_is_directory(); }
    std::string const &current_name() const noexcept override { return m_impl->current_name(); }
    std::uint64_t current_uncompressed_length() const noexcept override
    {
        return m_impl->current_uncompressed_length();
    }
    std::chrono::system_clock::time_point current_last_modified() const noexcept override
    {
        return m_impl->current_last_modified();
    }
    std::uint32_t current_crc() const noexcept override { return m_impl->current_crc(); }

    std::error_condition decompress(void *buffer, std::size_t length) noexcept override
    {
        return m_impl->decompress(buffer, length);
    }

private:
    std::unique_ptr<Impl> m_impl;
};

// Allocates the wrapper last; without it the archive is closed as if released.
template <typename Impl>
std::error_condition wrap_archive(std::unique_ptr<Impl> &&impl, archive_file::ptr &result) noexcept
{
    result.reset(new (std::nothrow) archive_wrapper<Impl>(std::move(impl)));
    if (!result)
    {
        Impl::close(std::move(impl));
        return std::errc::not_enough_memory;
    }
    return std::error_condition();
}

// The two forms of a reader's open, as archive_file declares them. Impl offers, besides what
// the cache and the wrapper need:
//   explicit Impl(std::string &&filename) noexcept;                   // empty for a stream
//   static archive_cache<Impl> &cache() noexcept;
//   void set_file(std::unique_ptr<random_read> &&file) noexcept;
//   void set_stamp(std::optional<archive_file_stamp> const &stamp) noexcept;
//   std::error_condition initialize() noexcept;                       // opens the file if unset
template <typename Impl>
std::error_condition open_archive(std::string_view filename, archive_file::ptr &result) noexcept
{
    result.reset();

    std::string name;
    try
    {
        name.assign(filename);
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }

    auto const stamp = stat_archive_file(name);
    std::unique_ptr<Impl> impl = Impl::cache().find(name, stamp);
    if (!impl)
    {
        impl.reset(new (std::nothrow) Impl(std::move(name)));
        if (!impl)
            return std::errc::not_enough_memory;
        impl->set_stamp(stamp);
        std::error_condition const err = impl->initialize();
        if (err)
            return err;
    }
    return wrap_archive(std::move(impl), result);
}

template <typename Impl>
std::error_condition open_archive(std::unique_ptr<random_read> &&file, archive_file::ptr &result) noexcept
{
    result.reset();
    if (!file)
        return std::errc::invalid_argument;

    std::unique_ptr<Impl> impl(new (std::nothrow) Impl(std::string()));
    if (!impl)
        return std::errc::not_enough_memory;
    impl->set_file(std::move(file));
    std::error_condition const err = impl->initialize();
    if (err)
        return err;
    return wrap_archive(std::move(impl), result);
}

} // namespace util::detail

#endif
