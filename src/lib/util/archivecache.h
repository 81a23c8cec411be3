// The cache of closed archives that each archive reader keeps for its own format: the eight
// most recently closed archives opened by name, with their parsed directories, so that a ROM set
// opened again and again is read from disk once.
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

#include "osdfile.h"
#include "osdoutput.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

} // namespace util::detail

#endif
