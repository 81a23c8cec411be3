#include "drivenum.h"

#include "gamedrv.h"

#include "corestr.h"

#include <algorithm>

int driver_list::compare(char const *left, char const *right) noexcept
{
    return core_stricmp(left, right);
}

int driver_list::find(char const *name) noexcept
{
    if (!name)
        return -1;
    game_driver const *const *const begin = s_drivers_sorted;
    game_driver const *const *const end = s_drivers_sorted + s_driver_count;
    auto const found = std::lower_bound(begin, end, name, [](game_driver const *driver, char const *wanted)
                                        { return core_stricmp(driver->name, wanted) < 0; });
    return (found != end && !core_stricmp((*found)->name, name)) ? int(found - begin) : -1;
}

int driver_list::find(game_driver const &driver) noexcept
{
    return find(driver.name);
}

int driver_list::clone(std::size_t index) noexcept
{
    return clone(driver(index));
}

int driver_list::clone(game_driver const &driver) noexcept
{
    // A parent of "0" names no system.
    if (!driver.parent || (driver.parent[0] == '0' && driver.parent[1] == '\0'))
        return -1;
    return find(driver.parent);
}

bool driver_list::matches(char const *wildstring, char const *string) noexcept
{
    if (string[0] == '_')
    {
        if (!wildstring || wildstring[0] != '_')
            return false;
    }
    else if (!wildstring)
        return true;
    return core_strwildcmp(wildstring, string) == 0;
}
