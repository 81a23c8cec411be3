/*
 * Finds the host's tap interfaces and exchanges Ethernet frames with one of them through a file
 * descriptor. The module's probe tests that the tun device opens, and its init registers the
 * interfaces that tap_interfaces picks by their driver details. netdev_tap sets m_fd only after a
 * successful attach, so a negative m_fd marks an idle adapter, which send, recv_dev and the
 * destructor test for.
 */
#include "taptun.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/netdev_module.h"
#include "osd/modules/osdnet.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_tun.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

char const TUN_DEVICE[] = "/dev/net/tun";

// A socket for interface queries, closed when it goes.
class query_socket
{
public:
    query_socket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~query_socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    query_socket(query_socket const &) = delete;
    query_socket &operator=(query_socket const &) = delete;
    int fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

bool is_tap(query_socket const &sock, char const *ifname)
{
    // The kernel fills info through request.ifr_data. Tun-mode interfaces share the driver name
    // "tun", so the bus text tells the modes apart. An interface whose driver refuses the query
    // counts as no tap.
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::strncpy(request.ifr_name, ifname, IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char *>(&info);
    if (::ioctl(sock.fd(), SIOCETHTOOL, &request) != 0)
        return false;
    return std::strcmp(info.driver, "tun") == 0 && std::strcmp(info.bus_info, "tap") == 0;
}

// The tap interfaces in index order.
std::vector<std::string> tap_interfaces()
{
    std::vector<std::pair<unsigned, std::string>> found;
    query_socket const sock;
    if (sock.fd() < 0)
        return {};
    // The word struct is needed, since a function of the same name hides the type. The array ends
    // at the entry with index 0.
    struct if_nameindex *const all = ::if_nameindex();
    if (!all)
        return {};
    for (struct if_nameindex const *entry = all; entry->if_index != 0; ++entry)
    {
        if (entry->if_name && is_tap(sock, entry->if_name))
            found.emplace_back(entry->if_index, entry->if_name);
    }
    ::if_freenameindex(all);
    // Pairs compare by index first: tap10 with index 4 comes before tap2 with index 7.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto &[index, name] : found)
        names.push_back(std::move(name));
    return names;
}

class taptun_module : public osd_module, public netdev_module
{
public:
    taptun_module() : osd_module("netdevprovider", "taptun") {}

    bool probe() override
    {
        int const fd = ::open(TUN_DEVICE, O_RDWR | O_CLOEXEC);
        if (fd < 0)
        {
            osd_printf_verbose("taptun: cannot open %s: %s\n", TUN_DEVICE, std::strerror(errno));
            return false;
        }
        ::close(fd);
        return true;
    }

    int init(osd_options const &) override
    {
        // Linux has no connection name apart from the interface's own.
        for (std::string const &name : tap_interfaces())
            add_netdev(name.c_str(), name.c_str(), &netdev_tap::create);
        return 0;
    }

    void exit() override { clear_netdev(); }
};

} // namespace

netdev_tap::netdev_tap(char const *ifname, device_network_interface *ifdev, int rate) : osd_netdev(ifdev, rate)
{
    if (!ifname || std::strlen(ifname) >= IFNAMSIZ)
        return;
    int const fd = ::open(TUN_DEVICE, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    ifreq request{};
    std::memcpy(request.ifr_name, ifname, std::strlen(ifname));
    // Without IFF_NO_PI each read and write would carry four extra bytes ahead of the frame.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    if (::ioctl(fd, TUNSETIFF, &request) != 0)
    {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

netdev_tap::~netdev_tap()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<osd_netdev> netdev_tap::create(char const *ifname, device_network_interface *ifdev, int rate)
{
    return std::make_unique<netdev_tap>(ifname, ifdev, rate);
}

int netdev_tap::send(u8 *buf, int len)
{
    if (m_fd < 0 || !buf || len <= 0)
        return 0;
    ssize_t const written = ::write(m_fd, buf, std::size_t(len));
    return written > 0 ? int(written) : 0;
}

void netdev_tap::set_mac(char const *mac)
{
    // Copies six bytes without a test, so mac must point to a whole address.
    std::memcpy(m_mac.data(), mac, m_mac.size());
}

// Nothing to switch: reading a tap yields the frames sent to the interface whatever their
// destination address.
void netdev_tap::set_promisc(bool promisc)
{
    (void)promisc;
}

int netdev_tap::recv_dev(u8 **buf)
{
    if (m_fd < 0)
        return 0;
    for (;;)
    {
        // Nothing waiting (EAGAIN), or the interface gone (EBADFD): no frame.
        ssize_t const got = ::read(m_fd, m_buffer.data(), NETDEV_MAX_FRAME + 1);
        if (got <= 0)
            return 0;
        // A 3000-byte frame gives 2049 here and the kernel discards its rest, so the next read
        // starts at a new frame. One of exactly 2048 passes, and its check bytes still fit the
        // buffer.
        if (got > NETDEV_MAX_FRAME)
            continue;
        *buf = m_buffer.data();
        return complete_frame(m_buffer.data(), int(got));
    }
}

module_type const NETDEV_TAPTUN = &module_creator<taptun_module>;
