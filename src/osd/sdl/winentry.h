// The program's entry on this host: preparing the process, console control, the choice of
// where errors are shown, and the hand-over to the front end.
#ifndef ZELK_OSD_SDL_WINENTRY_H
#define ZELK_OSD_SDL_WINENTRY_H

#include "lib/osdcore/winutil.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class emu_options;
class osd_interface;

// The front end's signature: emulator_info::start_frontend, or a test's own.
using osd_frontend_function = int (*)(emu_options &options, osd_interface &osd, std::vector<std::string> &args);

// Prepares the process, builds the host options and interface, and returns what the front
// end returns. The program's main is just a call of this.
int osd_main(int argc, char *argv[], osd_frontend_function frontend);

// Console events, numbered as the console reports them. Signals stand in for them here:
// SIGINT is Ctrl+C, SIGQUIT Ctrl+Break, SIGHUP a closed console and SIGTERM a shutdown.
constexpr unsigned CTRL_C_EVENT = 0;
constexpr unsigned CTRL_BREAK_EVENT = 1;
constexpr unsigned CTRL_CLOSE_EVENT = 2;
constexpr unsigned CTRL_LOGOFF_EVENT = 5;
constexpr unsigned CTRL_SHUTDOWN_EVENT = 6;

// The console event a signal stands for, or nothing.
std::optional<unsigned> console_event_for_signal(int signo) noexcept;

// What the handler does with an event: write `text` then `tail`, and either end the process
// with code 3 at once or ask the running machine to exit.
struct console_control_action
{
    char const *text;
    char const *tail;
    bool terminate;
};
console_control_action console_control_decide(unsigned type, bool machine_current) noexcept;

// The console control handler. Never returns when the process is to end; otherwise it has
// asked the machine to exit. Always TRUE.
BOOL control_handler(unsigned type);
// Runs just before a console signal ends the process at once (a terminal to restore).
void set_console_terminate_hook(void (*hook)() noexcept) noexcept;

// Process facts the choice of GUI mode rests on.
struct gui_mode_facts
{
    bool gui_application = false;    // win_is_gui_application()
    std::size_t argument_count = 0;  // including the program path
    bool stream_is_terminal = false; // standard input, output or error
    bool display_available = false;  // DISPLAY or WAYLAND_DISPLAY non-empty
    bool under_ci = false;           // CI=true
};

// Errors go to message boxes: never under CI; for a GUI application; or when started without
// arguments, without a terminal on any standard stream, and with a display to show boxes on.
bool win_gui_mode(gui_mode_facts const &facts) noexcept;
gui_mode_facts win_gui_mode_facts(std::vector<std::string> const &args) noexcept;

// Tests force the answer either way; nothing (std::nullopt) puts the rule back.
void win_set_gui_mode_override(std::optional<bool> gui_mode) noexcept;

#endif
