// Device types looked at on their own: each is built as "_tmp", clock 0, under the root of one
// configuration of the empty placeholder system, and removed again before the next one.
#ifndef ZELK_FRONTEND_DEVICETYPES_H
#define ZELK_FRONTEND_DEVICETYPES_H

#include "device.h"
#include "mconfig.h"

#include <functional>

class emu_options;

class device_type_config
{
public:
    // Throws emu_fatalerror when the placeholder system is not in the table.
    explicit device_type_config(emu_options &options);

    machine_config &config() noexcept { return m_config; }

    // Builds the type, completes its configuration and calls the visitor with it; the device is
    // removed when the visitor returns or throws.
    void visit(device_type type, std::function<void(device_t &)> const &visitor);

private:
    machine_config m_config;
};

#endif
