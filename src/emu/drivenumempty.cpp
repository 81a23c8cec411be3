// The table of an executable whose target lists no systems. The linker takes this file from the
// library only when the executable brings no generated table of its own, so it never sees both.
#include "drivenum.h"

namespace
{
game_driver const *const no_drivers[1] = {nullptr};
}

game_driver const *const *const driver_list::s_drivers_sorted = no_drivers;
std::size_t const driver_list::s_driver_count = 0;
