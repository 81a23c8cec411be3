#include "sdlvideo.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace osd
{

namespace
{

int s_references = 0;
bool s_headless = false;
std::string s_error;

bool invisible_driver(char const *driver)
{
    return !driver || std::string_view(driver) == "dummy" || std::string_view(driver) == "offscreen";
}

// A display is named and no invisible driver was asked for: a start on one is a refusal to retry.
bool display_expected()
{
    auto const named = [](char const *variable)
    {
        char const *const value = std::getenv(variable);
        return value && *value;
    };
    char const *const forced = std::getenv("SDL_VIDEODRIVER");
    if (forced && *forced && invisible_driver(forced))
        return false;
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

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
    int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (headless)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // A busy X server refuses a connection now and then (EAGAIN); SDL then starts on its
    // offscreen driver, or not at all, and the program would run without a window. A few more
    // tries over half a second reach the server.
    bool const retry = !headless && display_expected();
    for (int tries = 0; retry && tries < 10 && (result != 0 || invisible_driver(SDL_GetCurrentVideoDriver())); ++tries)
    {
        if (result == 0)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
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
    return !invisible_driver(SDL_GetCurrentVideoDriver());
}

} // namespace osd
