// What the core knows of the program it is built into: its name and its front end.
#ifndef ZELK_EMU_EMUINFO_H
#define ZELK_EMU_EMUINFO_H

#include <string>
#include <vector>

class emu_options;
class osd_interface;
class running_machine;

class emulator_info
{
public:
    emulator_info() = delete;

    // The display name: message-box captions, window titles.
    static char const *get_appname() noexcept;

    // Runs the program over a prepared option set and host; the result is the process's exit
    // code. Defined by the front end (src/frontend), which only the program itself links.
    // Opens the system chooser of the machine's user interface; nothing while it has none.
    static void display_ui_chooser(running_machine &machine);

    static int start_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args);
};

#endif
