#include "dinetwork.h"

#include "emucore.h"
#include "machine.h"
#include "osdnetdev.h"
#include "schedule.h"

#include "lib/osdcore/osdinterface.h"

#include <algorithm>

device_network_interface::device_network_interface(machine_config const &mconfig, device_t &device, u32 bandwidth,
                                                   u32 mtu)
    : device_interface(device, "network"), m_bandwidth(bandwidth * 131072), m_mtu(mtu)
{
    (void)mconfig;
    // Transfers take length / bandwidth and the host polls bandwidth / MTU times a second.
    if (m_bandwidth == 0 || m_mtu == 0)
        throw emu_fatalerror("%s(%s): network interface needs a non-zero bandwidth and MTU", device.shortname(),
                             device.tag());
}

device_network_interface::~device_network_interface() = default;

void device_network_interface::interface_pre_start()
{
    // A start that is retried keeps the timers of its first attempt.
    if (m_send_timer)
        return;
    device_scheduler &scheduler = device().machine().scheduler();
    m_send_timer = scheduler.timer_alloc(timer_expired_delegate(&device_network_interface::send_complete,
                                                                "device_network_interface::send_complete", this));
    m_recv_timer = scheduler.timer_alloc(timer_expired_delegate(&device_network_interface::recv_complete,
                                                                "device_network_interface::recv_complete", this));
}

void device_network_interface::interface_post_start()
{
    device().save_item(m_loopback_control, "m_loopback_control");
}

attotime device_network_interface::transfer_time(int bytes) const noexcept
{
    u32 const count = u32(std::max(bytes, 0));
    attoseconds_t const per_byte = ATTOSECONDS_PER_SECOND / m_bandwidth;
    return attotime(seconds_t(count / m_bandwidth), attoseconds_t(count % m_bandwidth) * per_byte);
}

bool device_network_interface::receiving() const noexcept
{
    return m_recv_timer && m_recv_timer->enabled();
}

void device_network_interface::set_interface(int id)
{
    if (m_dev)
        m_dev->stop();
    // The adapter list belongs to the host, which the core reaches only through its interface.
    m_dev = device().machine().osd().open_netdev(id, this, int(m_bandwidth / m_mtu));
    if (!m_dev)
    {
        device().logerror("Network interface %d not found\n", id);
        m_intf = -1;
        return;
    }
    m_intf = id;
    // The new host side stays idle while its frames could not be taken.
    if (m_loopback_control || receiving())
        m_dev->stop();
}

void device_network_interface::set_promisc(bool promisc)
{
    m_promisc = promisc;
    if (m_dev)
        m_dev->set_promisc(promisc);
}

void device_network_interface::set_mac(char const *mac)
{
    std::copy_n(mac, m_mac.size(), m_mac.begin());
    if (m_dev)
        m_dev->set_mac(m_mac.data());
}

void device_network_interface::set_loopback(bool loopback)
{
    if (m_loopback_control == loopback)
        return;
    m_loopback_control = loopback;
    if (m_dev)
    {
        if (loopback)
            m_dev->stop();
        else if (!receiving())
            m_dev->start();
    }
}

int device_network_interface::send(u8 *buf, int len, int fcs)
{
    // One frame at a time on the wire: re-arming would lose the first one's completion.
    if (m_send_timer->enabled())
        return 0;

    int result = 0;
    if (m_loopback_control)
    {
        // The receiver is busy: the frame is lost on the wire.
        if (!receiving())
        {
            result = recv_start_cb(buf, len);
            if (result)
                m_recv_timer->adjust(transfer_time(len), result);
        }
    }
    else if (m_dev)
    {
        int const payload = len - fcs;
        result = payload > 0 ? m_dev->send(buf, payload) : 0;
        if (result)
            result += fcs;
    }

    m_send_timer->adjust(transfer_time(len), result);
    return result;
}

void device_network_interface::recv_cb(u8 *buf, int len)
{
    // Lengths come from the host: nothing outside what a frame can be reaches the device.
    if (len <= 0 || u32(len) > m_mtu)
        return;

    if (receiving())
        throw emu_fatalerror("%s(%s): attempted to receive while receive already in progress", device().shortname(),
                             device().tag());

    if (m_loopback_control)
        return;

    int const result = recv_start_cb(buf, len);
    if (!result)
        return;

    if (m_dev)
        m_dev->stop();
    m_recv_timer->adjust(transfer_time(len), result);
}

void device_network_interface::send_complete_cb(int result)
{
    (void)result;
}

int device_network_interface::recv_start_cb(u8 *buf, int len)
{
    (void)buf;
    (void)len;
    return 0;
}

void device_network_interface::recv_complete_cb(int result)
{
    (void)result;
}

void device_network_interface::send_complete(s32 param)
{
    send_complete_cb(param);
}

void device_network_interface::recv_complete(s32 param)
{
    recv_complete_cb(param);
    if (m_dev && !m_loopback_control)
        m_dev->start();
}
