#include "speaker.h"

DEFINE_DEVICE_TYPE(SPEAKER, speaker_device, "speaker", "Speaker")

speaker_device::speaker_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SPEAKER, tag, owner, clock), device_sound_interface(mconfig, *this)
{
}

speaker_device::~speaker_device() = default;

void speaker_device::device_start()
{
}
