#include "disound.h"

#include "emucore.h"

device_sound_interface::device_sound_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "sound")
{
    (void)mconfig;
}

device_sound_interface::~device_sound_interface() = default;

void device_sound_interface::sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                                 std::vector<write_stream_view> &outputs)
{
    (void)stream;
    (void)inputs;
    (void)outputs;
    throw emu_fatalerror("sound_stream_update called but not overridden by owning class");
}
