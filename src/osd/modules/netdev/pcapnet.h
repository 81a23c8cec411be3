// Any Ethernet interface of the host as a network adapter, through libpcap. The "pcap" module
// lists the interfaces pcap can capture on that are real host interfaces with Ethernet
// hardware; an adapter captures promiscuously (the emulated card's address is not the host's)
// the frames coming in, without its own sends, and injects the frames the card sends.
#ifndef ZELK_OSD_MODULES_NETDEV_PCAPNET_H
#define ZELK_OSD_MODULES_NETDEV_PCAPNET_H

#include "framecomplete.h"

#include "emu/osdnetdev.h"

#include <array>
#include <memory>

struct pcap;

class netdev_pcap : public osd_netdev
{
public:
    // A capture that cannot be set up, or one whose link is not Ethernet, leaves the adapter
    // silent and empty.
    netdev_pcap(char const *ifname, device_network_interface *ifdev, int rate);
    ~netdev_pcap() override;

    static std::unique_ptr<osd_netdev> create(char const *ifname, device_network_interface *ifdev, int rate);

    int send(u8 *buf, int len) override;

protected:
    // Never blocks. A frame longer than NETDEV_MAX_FRAME is dropped whole and the next is read.
    int recv_dev(u8 **buf) override;

private:
    struct closer
    {
        void operator()(pcap *handle) const noexcept;
    };
    std::unique_ptr<pcap, closer> m_handle;
    std::array<u8, NETDEV_MAX_FRAME + NETDEV_FCS_BYTES> m_buffer{};
};

#endif
