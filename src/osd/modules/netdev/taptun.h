// Linux tap interfaces as host network adapters. The "taptun" module lists the tap interfaces
// of the current network namespace (driver "tun", bus "tap"; tun-mode interfaces are left out)
// by interface name; an adapter attaches to its interface through /dev/net/tun, without
// packet information, and reads and writes one Ethernet frame per call. The interface is the
// user's to make (ip tuntap add); its carrier is up while an adapter holds it.
#ifndef ZELK_OSD_MODULES_NETDEV_TAPTUN_H
#define ZELK_OSD_MODULES_NETDEV_TAPTUN_H

#include "framecomplete.h"

#include "emu/osdnetdev.h"

#include <array>
#include <memory>

class netdev_tap : public osd_netdev
{
public:
    // A tap that cannot be attached leaves the adapter without a file: it sends and receives
    // nothing, silently.
    netdev_tap(char const *ifname, device_network_interface *ifdev, int rate);
    ~netdev_tap() override;

    static std::unique_ptr<osd_netdev> create(char const *ifname, device_network_interface *ifdev, int rate);

    int send(u8 *buf, int len) override;
    // Stored only: the device decides which frames to take.
    void set_mac(char const *mac) override;
    void set_promisc(bool promisc) override;

protected:
    // Never blocks. A frame longer than NETDEV_MAX_FRAME is dropped whole and the next is read.
    int recv_dev(u8 **buf) override;

private:
    int m_fd = -1;
    std::array<char, 6> m_mac{};
    // One byte more than the largest frame is asked for, so a longer frame shows.
    std::array<u8, NETDEV_MAX_FRAME + 1 + NETDEV_FCS_BYTES> m_buffer{};
};

#endif
