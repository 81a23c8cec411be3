#include "pmcalls.h"

#include "osdoutput.h"

#include <cstdarg>
#include <cstdio>

#include <alsa/asoundlib.h>

namespace
{

// ALSA's own complaints (a host without the sequencer gets one at every start) go to the
// verbose channel; the listing already says when there are no ports.
void alsa_complaint(char const *, int, char const *, int, char const *format, ...)
{
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    osd_printf_verbose("MIDI: %s\n", text);
}

PmError initialize()
{
    snd_lib_error_set_handler(&alsa_complaint);
    PmError const result = Pm_Initialize();
    snd_lib_error_set_handler(nullptr);
    return result;
}

pm_calls const library = {
    &initialize,  &Pm_Terminate,  &Pm_CountDevices, &Pm_GetDeviceInfo, &Pm_GetDefaultInputDeviceID,
    &Pm_GetDefaultOutputDeviceID,    &Pm_OpenInput,    &Pm_OpenOutput,    &Pm_Close,
    &Pm_Poll,        &Pm_Read,       &Pm_WriteShort,
};

pm_calls const *current = &library;

} // namespace

pm_calls const &portmidi_library_calls()
{
    return library;
}

pm_calls const &current_pm_calls()
{
    return *current;
}

pm_calls const &use_pm_calls(pm_calls const &calls)
{
    pm_calls const &previous = *current;
    current = &calls;
    return previous;
}
