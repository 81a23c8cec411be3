// The few Windows-named helpers that the host core calls, on POSIX and SDL2.
#ifndef ZELK_LIB_OSDCORE_WINUTIL_H
#define ZELK_LIB_OSDCORE_WINUTIL_H

#include <optional>

using BOOL = int;
using HWND = void *;    // a host window; no window layer owns one yet
using HMODULE = void *; // the load address of a module

// Message box types and results that callers pass or test.
constexpr unsigned MB_OK = 0x00000000;
constexpr unsigned MB_ICONERROR = 0x00000010;
constexpr unsigned MB_ICONWARNING = 0x00000030;
constexpr unsigned MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Writes the text to standard error, where a debugger's output would show on this host.
void win_output_debug_string_utf8(char const *text) noexcept;

// Shows a message box through SDL and waits for it to close. Under CI=true, after
// win_message_box_close_all, or when no box can be shown, the caption and text go to standard
// error instead. Returns IDOK.
int win_message_box_utf8(HWND window, char const *text, char const *caption, unsigned type) noexcept;

// From then on each box is drawn by a process of its own: the program started again, which
// ends with the thread that waits for it, however that thread or the program ends. For a
// program whose main calls win_message_box_process_main first.
void win_message_box_use_processes() noexcept;
// Closes the box on screen and shows no more (a shutdown). Any thread may call it.
void win_message_box_close_all() noexcept;
// In the program started to draw a box: shows it and gives the exit code (0 once it was
// closed). Nothing when the program was started for anything else.
std::optional<int> win_message_box_process_main() noexcept;

// The load address of the executable, also where this library is a shared one.
HMODULE GetModuleHandleUni() noexcept;

// Always false: an ELF executable has no GUI subsystem to look at.
BOOL win_is_gui_application() noexcept;

#endif
