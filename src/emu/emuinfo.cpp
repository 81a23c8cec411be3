#include "emuinfo.h"

#include "machine.h"

char const *emulator_info::get_appname() noexcept
{
    return "ZELK";
}

void emulator_info::display_ui_chooser(running_machine &machine)
{
    // The chooser is a menu of the user interface; a machine without one has nowhere to show it,
    // and the user interface does not exist yet.
    (void)machine.ui();
}
