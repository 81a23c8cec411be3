// The host network adapters that emulated network cards can open: one list per process, filled
// by the selected network module's init.
#ifndef ZELK_OSD_MODULES_OSDNET_H
#define ZELK_OSD_MODULES_OSDNET_H

#include "coretypes.h"

#include <memory>
#include <vector>

class device_network_interface;
class emu_timer;
class osd_netdev;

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

// The host side of an emulated network connection. Received frames are polled on an emulated
// timer, from construction on, and handed to the device one at a time.
class osd_netdev
{
public:
    // Polls rate times a second; never below 1.
    osd_netdev(device_network_interface *ifdev, int rate);
    // The timer belongs to the scheduler, which may be gone by now: the device stops polling
    // before it replaces its host side.
    virtual ~osd_netdev();
    osd_netdev(osd_netdev const &) = delete;
    osd_netdev &operator=(osd_netdev const &) = delete;

    void start();
    void stop();

    // The count sent, 0 on failure; the base sends nothing.
    virtual int send(u8 *buf, int len);
    virtual void set_mac(char const *mac);
    virtual void set_promisc(bool promisc);

    // The device's current settings; zeros and false without a device.
    char const *get_mac() const;
    bool get_promisc() const;

protected:
    // The length of one waiting frame with buf pointing at it, valid until the next call; 0
    // when none waits.
    virtual int recv_dev(u8 **buf);

private:
    void recv(s32 param);

    device_network_interface *m_dev;
    emu_timer *m_timer;
};

#endif
