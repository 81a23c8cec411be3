/*
 * Renders a device tree as text by walking it with a depth-tracking iterator and appending one
 * line per device to a single string.
 */
#include "treelisting.h"

namespace zelk::test
{

std::string tree_listing(device_t &root)
{
    std::string result;
    for (auto it = device_enumerator(root).begin(); it != device_enumerator(root).end(); ++it)
    {
        device_t &device = *it;
        result.append(2 * it.depth(), ' ');
        result += device.tag();
        result += ' ';
        result += device.shortname();
        result += ' ';
        result += std::to_string(device.clock());
        // The separator doubles as a flag: it turns into a comma after the first interface, so a
        // device without interfaces gets no brackets at all.
        char const *separator = " [";
        for (device_interface *intf = device.interfaces().first(); intf; intf = intf->interface_next())
        {
            result += separator;
            result += intf->interface_type();
            separator = ",";
        }
        if (*separator == ',')
            result += ']';
        result += '\n';
    }
    return result;
}

} // namespace zelk::test
