// The debugger's per-device state.
#ifndef ZELK_EMU_DEBUGCPU_H
#define ZELK_EMU_DEBUGCPU_H

class device_t;

// Made when a device starts on a machine with the debugger enabled, released when it stops.
class device_debug
{
public:
    explicit device_debug(device_t &device) noexcept : m_device(device) {}
    device_debug(device_debug const &) = delete;
    device_debug &operator=(device_debug const &) = delete;

    device_t &device() const noexcept { return m_device; }

    // The device has taken an interrupt on the line.
    void interrupt_hook(int irqline);

private:
    device_t &m_device;
};

#endif
