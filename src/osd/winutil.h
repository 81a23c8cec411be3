// The few Windows-named helpers that the host core calls, on POSIX and SDL2.
#ifndef ZELK_OSD_WINUTIL_H
#define ZELK_OSD_WINUTIL_H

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

// Shows a message box through SDL and waits for it to close. Under CI=true, or when no box
// can be shown, the caption and text go to standard error instead. Returns IDOK.
int win_message_box_utf8(HWND window, char const *text, char const *caption, unsigned type) noexcept;

// The load address of the executable (or shared object) holding the program's code.
HMODULE GetModuleHandleUni() noexcept;

// Always false: an ELF executable has no GUI subsystem to look at.
BOOL win_is_gui_application() noexcept;

#endif
