// The host network adapters that emulated network cards can open: one list per process, filled
// by the selected network module's init. The adapters derive from the emulation's osd_netdev;
// devices reach open_netdev through the host interface, so the core never links this library.
#ifndef ZELK_OSD_MODULES_OSDNET_H
#define ZELK_OSD_MODULES_OSDNET_H

#include "lib/util/coretypes.h"
#include "emu/osdnetdev.h"

#include <memory>
#include <vector>

class device_network_interface;

// Opens the adapter of that name for the emulated device, polling at rate frames a second.
using create_netdev = std::unique_ptr<osd_netdev> (*)(char const *ifname, device_network_interface *ifdev, int rate);

struct netdev_list_entry
{
    int id;                // position in the list when it was added
    char name[256];        // what create expects, at most 255 bytes
    char description[256]; // what the user sees, at most 255 bytes
    create_netdev create;
};

using netdev_list = std::vector<std::unique_ptr<netdev_list_entry>>;

// Texts longer than 255 bytes keep their first 255; a null description reads "(no name)".
void add_netdev(char const *name, char const *description, create_netdev func);
void clear_netdev();
netdev_list const &get_netdev_list();
int netdev_count();

// Prints the list on standard output.
void osd_list_network_adapters();

// The adapter registered with that id, opened for the device; null when there is none.
std::unique_ptr<osd_netdev> open_netdev(int id, device_network_interface *ifdev, int rate);

#endif
