// The PortMidi calls the MIDI module makes, as one table. By default it is PortMidi itself;
// tests swap in a scripted peer before they create the module, and every module and device
// keeps the table that was current when it was made.
#ifndef ZELK_OSD_MODULES_MIDI_PMCALLS_H
#define ZELK_OSD_MODULES_MIDI_PMCALLS_H

#include <portmidi.h>

#include <cstdint>

struct pm_calls
{
    PmError (*initialize)();
    PmError (*terminate)();
    int (*count_devices)();
    PmDeviceInfo const *(*get_device_info)(PmDeviceID id);
    PmDeviceID (*default_input)();
    PmDeviceID (*default_output)();
    PmError (*open_input)(PortMidiStream **stream, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                          PmTimeProcPtr time_proc, void *time_info);
    PmError (*open_output)(PortMidiStream **stream, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                           PmTimeProcPtr time_proc, void *time_info, std::int32_t latency);
    PmError (*close)(PortMidiStream *stream);
    PmError (*poll)(PortMidiStream *stream);
    int (*read)(PortMidiStream *stream, PmEvent *buffer, std::int32_t length);
    PmError (*write_short)(PortMidiStream *stream, PmTimestamp when, std::int32_t message);
};

// PortMidi's own entry points.
pm_calls const &portmidi_library_calls();

// The table new MIDI modules use.
pm_calls const &current_pm_calls();
// Makes `calls` current and returns the table that was; modules already made keep theirs.
pm_calls const &use_pm_calls(pm_calls const &calls);

#endif
