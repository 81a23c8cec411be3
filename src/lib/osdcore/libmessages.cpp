#include "libmessages.h"

#include "osdoutput.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>

namespace
{

// ALSA's own layout of the line, with the error's text last.
void alsa_message(char const *file, int line, char const *function, int err, char const *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (err)
        osd_printf_verbose("ALSA lib %s:%d:(%s) %s: %s\n", file, line, function, text, snd_strerror(err));
    else
        osd_printf_verbose("ALSA lib %s:%d:(%s) %s\n", file, line, function, text);
}

void jack_message(char const *text)
{
    osd_printf_verbose("JACK: %s\n", text);
}

void wayland_message(char const *fmt, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, args);
    osd_printf_verbose("Wayland: %s", text);
}

// The JACK client library comes with PortAudio; it is asked for by name so that nothing here
// links it.
void route_jack()
{
    using message_function = void (*)(char const *);
    for (char const *setter : {"jack_set_error_function", "jack_set_info_function"})
        if (void *const symbol = ::dlsym(RTLD_DEFAULT, setter))
            reinterpret_cast<void (*)(message_function)>(symbol)(&jack_message);
}

// SDL loads the Wayland client library when it looks for a compositor, which without
// XDG_RUNTIME_DIR says so on its own; loaded here first (and kept), the library SDL gets is the
// one whose handler is set.
void route_wayland()
{
    using log_function = void (*)(char const *, va_list);
    void *const library = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    if (void *const setter = ::dlsym(library, "wl_log_set_handler_client"))
        reinterpret_cast<void (*)(log_function)>(setter)(&wayland_message);
}

} // namespace

void osd_route_library_messages() noexcept
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       snd_lib_error_set_handler(&alsa_message);
                       route_jack();
                       route_wayland();
                   });
}
