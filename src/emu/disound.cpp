#include "disound.h"

device_sound_interface::device_sound_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "sound")
{
    (void)mconfig;
}

device_sound_interface::~device_sound_interface() = default;
