// The sound interface: what makes a device part of the sound graph.
#ifndef ZELK_EMU_DISOUND_H
#define ZELK_EMU_DISOUND_H

#include "device.h"
#include "sound.h"

#include <vector>

class device_sound_interface : public device_interface
{
public:
    device_sound_interface(machine_config const &mconfig, device_t &device);
    ~device_sound_interface() override;

    // Listings of a machine's sound chips include a device that answers true.
    virtual bool issound() { return true; }

    // Fills the outputs of one of the device's streams from its inputs; a device that
    // allocates a stream updated this way overrides it.
    virtual void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                     std::vector<write_stream_view> &outputs);
};

#endif
