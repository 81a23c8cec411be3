// The sound interface: what makes a device part of the sound graph.
#ifndef ZELK_EMU_DISOUND_H
#define ZELK_EMU_DISOUND_H

#include "device.h"

class device_sound_interface : public device_interface
{
public:
    device_sound_interface(machine_config const &mconfig, device_t &device);
    ~device_sound_interface() override;

    // Listings of a machine's sound chips include a device that answers true.
    virtual bool issound() { return true; }
};

#endif
