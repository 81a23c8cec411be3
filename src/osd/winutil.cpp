/*
 * Stands in for a few Windows calls with SDL, standard error and the dynamic linker. Null texts
 * are accepted, and a message box gives the same answer whether it was shown or written out.
 */
#include "winutil.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace
{

bool running_under_ci() noexcept
{
    char const *const ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

Uint32 message_box_kind(unsigned type) noexcept
{
    // Bits 4 to 7 alone pick the icon: 0x31 is masked to 0x30, a warning, while 0x20 matches no
    // case and gives no flag.
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    case MB_ICONINFORMATION:
        return SDL_MESSAGEBOX_INFORMATION;
    default:
        return 0;
    }
}

} // namespace

void win_output_debug_string_utf8(char const *text) noexcept
{
    if (!text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

int win_message_box_utf8(HWND, char const *text, char const *caption, unsigned type) noexcept
{
    // Nothing in CI may wait for a click.
    if (running_under_ci() ||
        SDL_ShowSimpleMessageBox(message_box_kind(type), caption ? caption : "", text ? text : "", nullptr) != 0)
    {
        if (caption && *caption)
            std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
        else
            std::fprintf(stderr, "%s\n", text ? text : "");
        std::fflush(stderr);
    }
    return IDOK;
}

HMODULE GetModuleHandleUni() noexcept
{
    Dl_info info;
    // The function passes its own address because dladdr() finds the module that contains the
    // address it is given.
    if (::dladdr(reinterpret_cast<void *>(&GetModuleHandleUni), &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

BOOL win_is_gui_application() noexcept
{
    return 0;
}
