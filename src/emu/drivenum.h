// The systems an executable knows: a table sorted by short name, generated at build time from
// the drivers the executable's CMake target lists.
#ifndef ZELK_EMU_DRIVENUM_H
#define ZELK_EMU_DRIVENUM_H

#include <cstddef>

class game_driver;

class driver_list
{
public:
    driver_list() = delete;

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
};

#endif
