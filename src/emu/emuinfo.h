// What the core knows of the program it is built into: its names, its version and its front
// end. The front end installs the hooks that reach its own user interface and scripts; until
// it does (as in the core's own tests) they do nothing.
#ifndef ZELK_EMU_EMUINFO_H
#define ZELK_EMU_EMUINFO_H

#include <string>
#include <vector>

class emu_options;
class layout_file;
class osd_interface;
class running_machine;

class emulator_info
{
public:
    emulator_info() = delete;

    // What the front end plugs in; a null member does nothing (frame_hook: false).
    struct hooks
    {
        void (*display_ui_chooser)(running_machine &machine) = nullptr;
        void (*draw_user_interface)(running_machine &machine) = nullptr;
        void (*periodic_check)() = nullptr;
        bool (*frame_hook)() = nullptr;
        void (*sound_hook)() = nullptr;
        void (*layout_script_cb)(layout_file &file, char const *script) = nullptr;
    };
    // Returns the previous set, so that a test can put it back.
    static hooks set_hooks(hooks const &installed) noexcept;

    // The display name: message-box captions, window titles.
    static char const *get_appname() noexcept;
    static char const *get_appname_lower() noexcept;
    // The base name of the program's own INI file.
    static char const *get_configname() noexcept;
    static char const *get_copyright() noexcept;
    static char const *get_copyright_info() noexcept;
    static char const *get_bare_build_version() noexcept;
    static char const *get_build_version() noexcept;

    // Runs the program over a prepared option set and host; the result is the process's exit
    // code. Defined by the front end (src/frontend), which only the program itself links.
    static int start_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args);
    static int start_frontend(emu_options &options, osd_interface &osd, int argc, char **argv);

    // Opens the system chooser of the machine's user interface.
    static void display_ui_chooser(running_machine &machine);
    static void draw_user_interface(running_machine &machine);
    static void periodic_check();
    static bool frame_hook();
    static void sound_hook();
    static void layout_script_cb(layout_file &file, char const *script);
    static bool standalone() noexcept { return false; }
};

#endif
