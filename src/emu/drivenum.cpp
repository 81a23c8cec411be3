#include "drivenum.h"

#include "gamedrv.h"

#include <algorithm>
#include <strings.h>

int driver_list::compare(char const *left, char const *right) noexcept
{
    return ::strcasecmp(left, right);
}

int driver_list::find(char const *name) noexcept
{
    if (!name || !*name)
        return -1;
    game_driver const *const *const begin = s_drivers_sorted;
    game_driver const *const *const end = s_drivers_sorted + s_driver_count;
    auto const found = std::lower_bound(begin, end, name, [](game_driver const *driver, char const *wanted)
                                        { return ::strcasecmp(driver->name, wanted) < 0; });
    return (found != end && !::strcasecmp((*found)->name, name)) ? int(found - begin) : -1;
}

int driver_list::find(game_driver const &driver) noexcept
{
    return find(driver.name);
}
