/*
 * Offers the host's Ethernet interfaces as adapters and moves frames between one of them and the
 * emulated card. The module's init registers each suitable interface with netdev_pcap::create as
 * its factory. The adapter's constructor keeps its handle only once the capture is fully set up,
 * so send and recv_dev need test no more than a null handle. Received frames are copied into the
 * adapter's own buffer, where complete_frame finishes them.
 */
#include "pcapnet.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/netdev_module.h"
#include "osd/modules/osdnet.h"

#include <cstring>

#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The whole frame, whatever its length, so that a long one is seen as such and dropped.
constexpr int SNAPSHOT_LENGTH = 65535;

// A host interface (not "any" or one of pcap's pseudo-devices) with Ethernet hardware.
bool is_ethernet_interface(int sock, char const *name)
{
    // The length test leaves room for the terminating zero that the zeroed request supplies after
    // the copied name.
    if (::if_nametoindex(name) == 0 || std::strlen(name) >= IFNAMSIZ)
        return false;
    ifreq request{};
    std::memcpy(request.ifr_name, name, std::strlen(name));
    return ::ioctl(sock, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family == ARPHRD_ETHER;
}

class pcap_module : public osd_module, public netdev_module
{
public:
    pcap_module() : osd_module("netdevprovider", "pcap") {}

    // Returns 0 even when the devices cannot be listed or no socket opens: the module then merely
    // has no adapters.
    int init(osd_options const &) override
    {
        char error[PCAP_ERRBUF_SIZE];
        pcap_if_t *devices = nullptr;
        if (::pcap_findalldevs(&devices, error) != 0)
            return 0;
        int const sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock >= 0)
        {
            for (pcap_if_t const *device = devices; device; device = device->next)
            {
                if (is_ethernet_interface(sock, device->name))
                    add_netdev(device->name, device->description ? device->description : device->name,
                               &netdev_pcap::create);
            }
            ::close(sock);
        }
        ::pcap_freealldevs(devices);
        return 0;
    }

    void exit() override { clear_netdev(); }
};

} // namespace

void netdev_pcap::closer::operator()(pcap *handle) const noexcept
{
    ::pcap_close(handle);
}

netdev_pcap::netdev_pcap(char const *ifname, device_network_interface *ifdev, int rate) : osd_netdev(ifdev, rate)
{
    char error[PCAP_ERRBUF_SIZE];
    std::unique_ptr<pcap, closer> handle(::pcap_create(ifname, error));
    if (!handle)
        return;
    // Snapshot length, promiscuous and immediate mode must be set before activation; the last
    // three calls need an active handle. A positive result of pcap_activate is a mere warning, so
    // negative ones alone fail. Immediate mode hands over frames as they arrive instead of
    // collecting them.
    if (::pcap_set_snaplen(handle.get(), SNAPSHOT_LENGTH) != 0 || ::pcap_set_promisc(handle.get(), 1) != 0 ||
        ::pcap_set_immediate_mode(handle.get(), 1) != 0 || ::pcap_activate(handle.get()) < 0 ||
        ::pcap_setnonblock(handle.get(), 1, error) != 0 || ::pcap_setdirection(handle.get(), PCAP_D_IN) != 0 ||
        ::pcap_datalink(handle.get()) != DLT_EN10MB)
        return;
    m_handle = std::move(handle);
}

netdev_pcap::~netdev_pcap() = default;

std::unique_ptr<osd_netdev> netdev_pcap::create(char const *ifname, device_network_interface *ifdev, int rate)
{
    return std::make_unique<netdev_pcap>(ifname, ifdev, rate);
}

int netdev_pcap::send(u8 *buf, int len)
{
    if (!m_handle || !buf || len <= 0)
        return 0;
    // A negative error result becomes 0, so a failed send looks like one that sent nothing.
    int const sent = ::pcap_inject(m_handle.get(), buf, std::size_t(len));
    return sent > 0 ? sent : 0;
}

int netdev_pcap::recv_dev(u8 **buf)
{
    if (!m_handle)
        return 0;
    for (;;)
    {
        pcap_pkthdr *header = nullptr;
        u_char const *data = nullptr;
        // 0: nothing waiting; below 0: an error, such as the interface gone.
        if (::pcap_next_ex(m_handle.get(), &header, &data) != 1)
            return 0;
        // A frame cut by the snapshot, or too long for the card, is dropped whole.
        if (header->len > u32(NETDEV_MAX_FRAME) || header->caplen != header->len)
            continue;
        // The copy is needed because pcap owns data and complete_frame writes past the frame's
        // end. A 42-byte ARP frame is padded to 60 and returned as 64 bytes; the next call
        // overwrites the buffer the caller was given.
        std::memcpy(m_buffer.data(), data, header->caplen);
        *buf = m_buffer.data();
        return complete_frame(m_buffer.data(), int(header->caplen));
    }
}

module_type const NETDEV_PCAP = &module_creator<pcap_module>;
