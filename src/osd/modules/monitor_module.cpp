/*
 * Reads aspect options, keeps the monitors both as a list and as an index by handle, and chooses
 * one for a window or a rectangle. init runs the variant's init_internal, which is expected to
 * fill both containers through add_monitor; the lookups then hand out shared pointers to those
 * same records. exit empties the containers and clears the flag that makes init a one-time step.
 */
#include "monitor_module.h"

#include "textscan.h"

#include "lib/util/options.h"
#include "lib/osdcore/osdoutput.h"

#include <cmath>
#include <cstring>
#include <limits>

char const *const osd_monitor_info::s_unknown = "UNKNOWN";

float monitor_module::get_aspect(char const *default_value, char const *value, int report_error)
{
    if (!default_value)
        default_value = "auto";
    char const *data = value ? value : "auto";
    if (std::strcmp(data, "auto") == 0)
    {
        if (std::strcmp(default_value, "auto") == 0)
            return 0.0f;
        // An "auto" or null value defers to the general one: with "4:3" there, the result is about
        // 1.33.
        data = default_value;
    }

    // "%d:%d", read without scanf's overflow.
    int num = 0;
    // Starting at 1 lets a lone "2" give 2.0, although read stays at 1 and the message is printed
    // if asked for.
    int den = 1;
    int read = 0;
    char const *p = data;
    if (osd::scan_decimal(p, num))
    {
        ++read;
        if (*p == ':' && osd::scan_decimal(++p, den))
            ++read;
    }
    bool const usable = den != 0 && num > 0 && den > 0;
    if (report_error && (read < 2 || !usable))
        osd_printf_error("Illegal aspect ratio value = %s\n", data);
    return usable ? float(num) / float(den) : 0.0f;
}

int monitor_module_base::init(osd_options const &options)
{
    if (m_initialized)
        return 0;
    int const result = init_internal(options);
    // Only success sets the flag, so a failed discovery is tried again by the next call.
    if (result == 0)
        m_initialized = true;
    return result;
}

void monitor_module_base::exit()
{
    // This drops just the module's references; a record that a window still holds lives on.
    m_monitors.clear();
    m_handle_map.clear();
    m_initialized = false;
}

void monitor_module_base::add_monitor(std::shared_ptr<osd_monitor_info> monitor)
{
    // The index takes its copy first, because the move below leaves the pointer empty.
    m_handle_map[monitor->handle()] = monitor;
    m_monitors.push_back(std::move(monitor));
}

void monitor_module_base::print_monitors() const
{
    for (auto const &monitor : m_monitors)
        osd_printf_verbose("Video: Monitor %u = \"%s\" %s\n", monitor->handle(), monitor->devicename(),
                           monitor->is_primary() ? "(primary)" : "");
}

std::shared_ptr<osd_monitor_info> monitor_module_base::monitor_from_handle(std::uint64_t handle)
{
    if (!m_initialized)
        return nullptr;
    auto const found = m_handle_map.find(handle);
    return found == m_handle_map.end() ? nullptr : found->second;
}

std::shared_ptr<osd_monitor_info> monitor_module_base::pick_monitor(core_options const &options, int index)
{
    std::string const suffix = std::to_string(index);
    char const *const aspect_default = options.value("aspect");
    char const *const aspect_value = options.value("aspect" + suffix);
    float const ratio = get_aspect(aspect_default, aspect_value, 1);

    std::shared_ptr<osd_monitor_info> monitor = pick_monitor_internal(options, index);
    // A ratio of 0 leaves the aspect that the monitor already has.
    if (monitor && ratio != 0.0f)
        monitor->set_aspect(ratio);
    return monitor;
}

std::shared_ptr<osd_monitor_info> monitor_module_base::pick_monitor_internal(core_options const &options,
                                                                             int index) const
{
    // The general name applies to every window whose own option is "auto".
    char const *name = options.value("screen");
    char const *const own = options.value("screen" + std::to_string(index));
    if (own && std::strcmp(own, "auto") != 0)
        name = own;
    if (name && *name)
        for (auto const &monitor : m_monitors)
            if (std::strcmp(monitor->devicename(), name) == 0)
                return monitor;
    // This return also keeps the modulo below from dividing by zero.
    if (m_monitors.empty())
        return nullptr;
    // Indexes beyond the list wrap round: with two monitors, index 3 gives the second. The
    // unsigned conversion keeps the remainder of a negative index within the list too.
    return m_monitors[static_cast<std::uint64_t>(static_cast<std::int64_t>(index)) % m_monitors.size()];
}

std::shared_ptr<osd_monitor_info> monitor_module_base::nearest_monitor(osd_rect const &rect) const
{
    // The half width is widened before the addition, so the sum is made in long long.
    long long const x = rect.left + static_cast<long long>(rect.width) / 2;
    long long const y = rect.top + static_cast<long long>(rect.height) / 2;
    std::shared_ptr<osd_monitor_info> nearest;
    long double best = std::numeric_limits<long double>::infinity();
    for (auto const &monitor : m_monitors)
    {
        osd_rect const &b = monitor->bounds();
        if (x >= b.left && x < b.right() && y >= b.top && y < b.bottom())
            return monitor;
        // Distance to the nearest pixel of the monitor (a 0 x 0 one is a point).
        long long const last_x = b.width > 0 ? b.right() - 1 : b.left;
        long long const last_y = b.height > 0 ? b.bottom() - 1 : b.top;
        long long const dx = x < b.left ? b.left - x : (x > last_x ? x - last_x : 0);
        long long const dy = y < b.top ? b.top - y : (y > last_y ? y - last_y : 0);
        // Squared in long double, since the squares of far-off coordinates could overflow an
        // integer.
        long double const distance = static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy;
        if (distance < best)
        {
            best = distance;
            nearest = monitor;
        }
    }
    return nearest;
}
