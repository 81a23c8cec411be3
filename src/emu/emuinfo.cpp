/*
 * Answers questions about the program's name and version with fixed strings, and forwards calls
 * from the core to the front end through one shared set of function pointers. Each forwarder tests
 * its pointer first, so the core can call it whether or not a front end is installed.
 */
#include "emuinfo.h"

#include "machine.h"

namespace
{
emulator_info::hooks s_hooks;
} // namespace

emulator_info::hooks emulator_info::set_hooks(hooks const &installed) noexcept
{
    // Copied before the overwrite so the caller can restore it. The whole set is replaced, so a
    // member left null in the new one switches that hook off.
    hooks const previous = s_hooks;
    s_hooks = installed;
    return previous;
}

char const *emulator_info::get_appname() noexcept
{
    return "ZELK";
}

char const *emulator_info::get_appname_lower() noexcept
{
    return "zelk";
}

char const *emulator_info::get_configname() noexcept
{
    return "zelk";
}

char const *emulator_info::get_copyright() noexcept
{
    return "Copyright the zelk developers\nhttps://zelk.invalid/";
}

char const *emulator_info::get_copyright_info() noexcept
{
    return "Copyright the zelk developers";
}

char const *emulator_info::get_bare_build_version() noexcept
{
    return "0.1";
}

char const *emulator_info::get_build_version() noexcept
{
    return "0.1 (unknown)";
}

void emulator_info::display_ui_chooser(running_machine &machine)
{
    if (s_hooks.display_ui_chooser)
        s_hooks.display_ui_chooser(machine);
}

void emulator_info::draw_user_interface(running_machine &machine)
{
    if (s_hooks.draw_user_interface)
        s_hooks.draw_user_interface(machine);
}

void emulator_info::periodic_check()
{
    if (s_hooks.periodic_check)
        s_hooks.periodic_check();
}

bool emulator_info::frame_hook()
{
    // Without a hook the answer is false, the same as from a hook that declines.
    return s_hooks.frame_hook ? s_hooks.frame_hook() : false;
}

void emulator_info::sound_hook()
{
    if (s_hooks.sound_hook)
        s_hooks.sound_hook();
}

void emulator_info::layout_script_cb(layout_file &file, char const *script)
{
    if (s_hooks.layout_script_cb)
        s_hooks.layout_script_cb(file, script);
}
