// A machine configuration: the not yet running description of a system, owning its device tree.
#ifndef ZELK_EMU_MCONFIG_H
#define ZELK_EMU_MCONFIG_H

#include "device.h"

#include <memory>

class machine_config
{
public:
    // While a token lives, its device is the current device: the one whose configuration is
    // running, and relative to which tags given meanwhile are taken.
    class token
    {
    public:
        token(token &&that) noexcept;
        token(token const &) = delete;
        token &operator=(token const &) = delete;
        token &operator=(token &&) = delete;
        ~token();

    private:
        friend class machine_config;

        token(machine_config &host, device_t &device) noexcept;

        machine_config *m_host; // null once moved from
        device_t *m_device;
    };

    // Installs a root device of the given type, tagged "root", with no owner and no clock.
    explicit machine_config(device_type root_type);
    ~machine_config();

    machine_config(machine_config const &) = delete;
    machine_config &operator=(machine_config const &) = delete;

    device_t &root_device() const noexcept { return *m_root_device; }
    device_t *current_device() const noexcept { return m_current_device; }

    [[nodiscard]] token begin_configuration(device_t &device) noexcept;

private:
    std::unique_ptr<device_t> m_root_device;
    device_t *m_current_device = nullptr;
};

#endif
