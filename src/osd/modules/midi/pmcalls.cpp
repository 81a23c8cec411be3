#include "pmcalls.h"

#include "lib/osdcore/libmessages.h"

namespace
{

// ALSA's own complaints at start-up (a host without the sequencer gets one at every start) go
// to the verbose channel: the listing already says when there are no ports, and the README
// what they need.
PmError initialize()
{
    osd_route_library_messages();
    return Pm_Initialize();
}

pm_calls const library = {
    &initialize,
    &Pm_Terminate,
    &Pm_CountDevices,
    &Pm_GetDeviceInfo,
    &Pm_GetDefaultInputDeviceID,
    &Pm_GetDefaultOutputDeviceID,
    &Pm_OpenInput,
    &Pm_OpenOutput,
    &Pm_Close,
    &Pm_Poll,
    &Pm_Read,
    &Pm_WriteShort,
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
