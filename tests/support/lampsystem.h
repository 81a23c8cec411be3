// The lamp test system "lampsys": each emulated frame it counts, sets output "lamp0" to the
// count's parity and "counter" to the count, and it saves the count in its state. A paused
// machine's frames are not counted.
#ifndef ZELK_TESTS_SUPPORT_LAMPSYSTEM_H
#define ZELK_TESTS_SUPPORT_LAMPSYSTEM_H

#include "emu/driver.h"

namespace zelk::test
{

class lamp_state : public driver_device
{
public:
    lamp_state(machine_config const &mconfig, device_type type, char const *tag);

    void lamp_config(machine_config &) {}

protected:
    void machine_start() override;

private:
    void frame();

    u32 m_frames = 0;
};

} // namespace zelk::test

#endif
