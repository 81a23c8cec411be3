// Device types looked at on their own: each is built as "_tmp", clock 0, under the root of one
// configuration of the empty placeholder system, and removed again before the next one. The
// configuration is made on the first visit.
#ifndef ZELK_FRONTEND_DEVICETYPES_H
#define ZELK_FRONTEND_DEVICETYPES_H

#include "emu/device.h"
#include "emu/mconfig.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class emu_options;
class driver_enumerator;

class device_type_config
{
public:
    explicit device_type_config(emu_options &options) : m_options(options) {}

    // Builds the type, completes its configuration and calls the visitor with it; the device is
    // removed when the visitor returns or throws. Throws emu_fatalerror when the placeholder
    // system is not in the table.
    void visit(device_type type, std::function<void(device_t &)> const &visitor);

    // The configuration the devices are built in.
    machine_config &config();

private:
    emu_options &m_options;
    std::optional<machine_config> m_config;
};

// Selection by a pattern list: the systems whose names an argument matches (all without
// arguments), then, when the run is wild (not exactly one argument, or a wildcard) or no system
// matched, the device types the same way; a single plain name stops at its first match. Code 5
// names the first argument that matched nothing, after everything selected was visited.
// Each system is visited as the enumerator's current one; the enumerator is reset first.
void select_by_pattern_list(driver_enumerator &drivlist, std::vector<std::string> const &args,
                            std::function<void(driver_enumerator &)> const &system,
                            std::function<void(device_type)> const &type);

#endif
