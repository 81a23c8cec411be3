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
    // The index of the system with that short name, or -1.
    static int find(char const *name) noexcept;
    static int find(game_driver const &driver) noexcept;

    // Orders names as the table is sorted and find searches it: without regard to letter case.
    static int compare(char const *left, char const *right) noexcept;

    static game_driver const *const *const s_drivers_sorted;
    static std::size_t const s_driver_count;
};

#endif
