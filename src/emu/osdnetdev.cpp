#include "osdnetdev.h"

#include "dinetwork.h"
#include "machine.h"
#include "schedule.h"

osd_netdev::osd_netdev(device_network_interface *ifdev, int rate) : m_dev(ifdev)
{
    m_timer = ifdev->device().machine().scheduler().timer_alloc(
        timer_expired_delegate(&osd_netdev::recv, "osd_netdev::recv", this));
    attotime const period = rate == 1  ? attotime::from_seconds(1)
                            : rate > 1 ? attotime(0, ATTOSECONDS_PER_SECOND / rate)
                                       : attotime::never;
    m_timer->adjust(period, 0, period);
}

osd_netdev::~osd_netdev() = default;

void osd_netdev::start()
{
    m_timer->enable(true);
}

void osd_netdev::stop()
{
    m_timer->enable(false);
}

int osd_netdev::send(u8 *buf, int len)
{
    (void)buf;
    (void)len;
    return 0;
}

void osd_netdev::set_mac(char const *mac)
{
    (void)mac;
}

void osd_netdev::set_promisc(bool promisc)
{
    (void)promisc;
}

char const *osd_netdev::get_mac() const
{
    static char const zeros[6]{};
    return m_dev ? m_dev->get_mac() : zeros;
}

bool osd_netdev::get_promisc() const
{
    return m_dev && m_dev->get_promisc();
}

int osd_netdev::recv_dev(u8 **buf)
{
    (void)buf;
    return 0;
}

void osd_netdev::recv(s32 param)
{
    (void)param;
    // A frame the device takes stops the timer, which ends the loop; refused frames go at once.
    while (m_timer->enabled())
    {
        u8 *buf = nullptr;
        int const len = recv_dev(&buf);
        if (len == 0)
            break;
        m_dev->recv_cb(buf, len);
    }
}
