// The host side of an emulated network connection, as the emulation drives it: the base of the
// host network adapters, which poll on an emulated timer and hand frames to the device. The
// adapters themselves and their list belong to the host modules (osdnet.h), which build on
// this; devices open one through the host interface.
#ifndef ZELK_EMU_OSDNETDEV_H
#define ZELK_EMU_OSDNETDEV_H

#include "lib/util/coretypes.h"

class device_network_interface;
class emu_timer;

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
