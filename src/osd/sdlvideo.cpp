/*
 * Counts the users of SDL's video subsystem, so that the first acquire starts it and the last
 * release shuts it down. The count, the headless choice and the error text are shared by all
 * callers without a lock. The headless choice has to be set before the first acquire, because
 * later acquires only raise the count.
 */
#include "sdlvideo.h"

#include <SDL.h>

#include <string>
#include <string_view>

namespace osd {

namespace {

int s_references = 0;
bool s_headless = false;
// Text of the latest failed start; a later success does not clear it.
std::string s_error;

} // namespace

void sdl_video_set_headless(bool headless)
{
    s_headless = headless;
}

bool sdl_video_acquire()
{
    bool const headless = s_headless;
    if (s_references > 0)
    {
        ++s_references;
        return true;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An override outranks the environment; it is dropped again once the driver is chosen.
    if (headless)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    int const result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (headless)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (result != 0)
    {
        s_error = SDL_GetError();
        return false;
    }
    s_references = 1;
    return true;
}

void sdl_video_release()
{
    // A surplus release is ignored, so the count cannot go below zero.
    if (s_references <= 0)
        return;
    if (--s_references == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int sdl_video_references()
{
    return s_references;
}

char const *sdl_video_error()
{
    return s_error.c_str();
}

bool sdl_video_on_screen()
{
    if (s_references <= 0)
        return false;
    char const *const driver = SDL_GetCurrentVideoDriver();
    return driver && (std::string_view(driver) != "dummy") && (std::string_view(driver) != "offscreen");
}

} // namespace osd
