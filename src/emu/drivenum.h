// The systems an executable knows: a table sorted by short name, generated at build time from
// the drivers the executable's CMake target lists.
#ifndef ZELK_EMU_DRIVENUM_H
#define ZELK_EMU_DRIVENUM_H

#include "lib/util/lrucache.h"

#include <string>

#include <cstddef>
#include <memory>
#include <vector>

class emu_options;
class game_driver;
class machine_config;

class driver_list
{
public:
    static std::size_t total() noexcept { return s_driver_count; }
    static game_driver const &driver(std::size_t index) noexcept { return *s_drivers_sorted[index]; }
    // The index of the system with that short name, in any letter case; -1 when there is none
    // or the name is null.
    static int find(char const *name) noexcept;
    static int find(game_driver const &driver) noexcept;
    // The index of the system's parent, or -1 for a system without one in the table.
    static int clone(std::size_t index) noexcept;
    static int clone(game_driver const &driver) noexcept;

    // Whether a short name fits a wildcard ("?" one character, "*" the rest, letter case
    // ignored). Names beginning with "_" are internal: only a wildcard beginning with "_" fits
    // them, and a null wildcard, which fits every other name, does not.
    static bool matches(char const *wildstring, char const *string) noexcept;

    // Orders names as the table is sorted and find searches it: without regard to letter case.
    static int compare(char const *left, char const *right) noexcept;

    static game_driver const *const *const s_drivers_sorted;
    static std::size_t const s_driver_count;

protected:
    // Only the enumerator, which walks the table, is ever made.
    driver_list() = default;
};

// Walks the table through an include filter and builds the configuration of any system on
// demand, keeping the most recently used ones.
class driver_enumerator : public driver_list
{
public:
    // Every system but the placeholder.
    explicit driver_enumerator(emu_options &options);
    // The systems whose names fit the wildcard.
    driver_enumerator(emu_options &options, char const *filter);
    // That very system only.
    driver_enumerator(emu_options &options, game_driver const &filter);
    ~driver_enumerator();

    driver_enumerator(driver_enumerator const &) = delete;
    driver_enumerator &operator=(driver_enumerator const &) = delete;

    static constexpr std::size_t CONFIG_CACHE_COUNT = 100;

    std::size_t count() const noexcept { return m_filtered_count; }
    int current() const noexcept { return m_current; }
    emu_options &options() const noexcept { return m_options; }
    game_driver const &driver() const noexcept { return driver_list::driver(m_current); }
    // The configuration of the current system, built on first use.
    std::shared_ptr<machine_config> const &config() const { return config(m_current, m_options); }
    // The configuration of the system at that index of the table; valid until evicted, so a
    // caller that keeps it copies the pointer.
    std::shared_ptr<machine_config> const &config(std::size_t index, emu_options &options) const;

    bool included(std::size_t index) const noexcept { return m_included[index]; }
    bool excluded(std::size_t index) const noexcept { return !m_included[index]; }
    void include(std::size_t index) noexcept;
    void exclude(std::size_t index) noexcept;
    void include_all() noexcept;
    void exclude_all() noexcept;

    std::size_t filter(char const *string = nullptr);
    std::size_t filter(game_driver const &driver);

    // Advances to the next included (or excluded) system; false past the end.
    bool next();
    bool next_excluded();
    void reset() noexcept { m_current = -1; }

    // Frees the parsed software lists of the current system's cached configuration.
    void release_current() const;

    // The count systems whose names come closest to the text, best first; -1 fills the rest.
    // An empty text gives included systems in random order.
    void find_approximate_matches(std::string const &string, std::size_t count, int *results);

private:
    int m_current = -1;
    std::size_t m_filtered_count = 0;
    emu_options &m_options;
    std::vector<bool> m_included;
    mutable util::lru_cache_map<int, std::shared_ptr<machine_config>> m_config_cache;
};

#endif
