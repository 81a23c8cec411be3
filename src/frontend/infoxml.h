// The machine-information document: one XML file describing every system of the driver list and
// every registered device type, with its own DTD. Systems are prepared in parallel batches and
// written in driver-list order; the device entries follow.
#ifndef ZELK_FRONTEND_INFOXML_H
#define ZELK_FRONTEND_INFOXML_H

#include "emu/device.h"
#include "emu/emuopts.h"

#include <functional>
#include <optional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

class machine_config;

class info_xml_creator
{
public:
    // Called on the writer's own thread with a system's or a device type's short name: true to
    // write it; setting done ends the search (what is accepted is still written).
    using filter_func = std::function<bool(char const *shortname, bool &done)>;

    // The options passed in are not consulted: every system is described from built-in defaults.
    info_xml_creator(emu_options const &options, bool dtd = true);

    // The systems and device types that match any pattern (all with none). After the document,
    // throws code 5 for the first pattern that matched nothing.
    void output(std::ostream &out, std::vector<std::string> const &patterns);
    // What the filter accepts; an empty filter accepts everything.
    void output(std::ostream &out, filter_func const &filter = filter_func(), bool include_devices = true);

    // The XML name of one feature bit; null for 0, several bits or an unknown bit.
    static char const *feature_name(device_feature::type feature);

    // The DTD as written before the two name replacements.
    static char const *dtd_template() noexcept;

    // Test seam: the hardware thread count the batch limits use (negative: the host's).
    void set_hardware_threads(int count) noexcept { m_hardware_threads = count; }

    // Types ordered by short name; equal short names are one type.
    struct device_type_compare
    {
        bool operator()(emu::detail::device_type_impl_base const *left,
                        emu::detail::device_type_impl_base const *right) const noexcept;
    };
    using device_type_set = std::set<emu::detail::device_type_impl_base const *, device_type_compare>;

private:
    void output_header(std::ostream &out);
    void output_one_device(std::ostream &out, machine_config &config, device_t &device, std::string const &roottag);

    emu_options m_options;
    bool m_write_dtd;
    int m_hardware_threads = -1;
};

#endif
