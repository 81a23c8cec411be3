// What host input modules see of the core's input system: while the machine initialises they
// add one device per host keyboard, mouse, light gun or joystick, and one item per key, button
// or axis of it. Each device and item carries an opaque pointer of the module's own; the core
// reads an item by calling its state callback with the two pointers. A module fed by events also
// tells the core of each switch press it sees.
#ifndef ZELK_LIB_OSDCORE_INPUTINTF_H
#define ZELK_LIB_OSDCORE_INPUTINTF_H

#include "inputcode.h"

#include <cstdint>
#include <string_view>

// The item's raw state: non-zero (bit 0 set) while a switch is down, -65536..65536 for an
// absolute axis, the movement since the module's last poll for a relative axis.
using item_get_state_func = std::int32_t (*)(void *device_host_data, void *item_host_data);

namespace osd
{

class input_device
{
public:
    virtual ~input_device() = default;

    // The id under which the item was stored; ITEM_ID_OTHER_* ask for any free id above the
    // standard ones. ITEM_ID_INVALID when the item could not be added.
    virtual input_item_id add_item(std::string_view name, input_item_id itemid, item_get_state_func getstate,
                                   void *host_data) = 0;
    // The switch went down in the host's events. The user interface keeps the press until its
    // next poll, so a switch released before any read still counts there once; the emulated
    // inputs never see it.
    virtual void switch_pressed(input_item_id itemid) { (void)itemid; }
};

class input_manager
{
public:
    virtual ~input_manager() = default;

    virtual input_device &add_device(input_device_class devclass, std::string_view name, std::string_view id,
                                     void *host_data) = 0;
    // Whether the core takes input of the class (its "mouse", "lightgun" ... settings).
    virtual bool class_enabled(input_device_class devclass) const = 0;
};

} // namespace osd

#endif
