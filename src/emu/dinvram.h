// The NVRAM interface: a device whose contents survive power-off, and the operations through
// which the machine loads and saves them.
#ifndef ZELK_EMU_DINVRAM_H
#define ZELK_EMU_DINVRAM_H

#include "device.h"

namespace util
{
class read_stream;
class write_stream;
} // namespace util

class device_nvram_interface : public device_interface
{
public:
    device_nvram_interface(machine_config const &mconfig, device_t &device, bool backup_enabled = true);
    ~device_nvram_interface() override;

    // Power-on contents, for a machine without a file or with backup disabled.
    virtual void nvram_default() = 0;
    // True on success.
    virtual bool nvram_read(util::read_stream &file) = 0;
    virtual bool nvram_write(util::write_stream &file) = 0;
    // While false the machine leaves the device's file as it is.
    virtual bool nvram_can_write() const { return true; }

    bool nvram_backup_enabled() const noexcept { return m_backup_enabled; }
    void nvram_enable_backup(bool enabled) noexcept { m_backup_enabled = enabled; }

private:
    bool m_backup_enabled;
};

#endif
