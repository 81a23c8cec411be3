// The network interface: connects an emulated network controller to a host adapter, pacing
// frames at the emulated link's bandwidth, with an internal loopback.
#ifndef ZELK_EMU_DINETWORK_H
#define ZELK_EMU_DINETWORK_H

#include "device.h"

#include <array>
#include <memory>

class emu_timer;
class osd_netdev;

class device_network_interface : public device_interface
{
public:
    // Bandwidth in Mbit/s (of 2^20 bits); both it and the MTU must be non-zero.
    device_network_interface(machine_config const &mconfig, device_t &device, u32 bandwidth, u32 mtu = 1500);
    ~device_network_interface() override;

    void interface_pre_start() override;
    void interface_post_start() override;

    // Opens the host adapter of that number; -1 when there is none.
    void set_interface(int id);
    void set_promisc(bool promisc);
    void set_mac(char const *mac);
    void set_loopback(bool loopback);

    int get_interface() const noexcept { return m_intf; }
    bool get_promisc() const noexcept { return m_promisc; }
    char const *get_mac() const noexcept { return m_mac.data(); }
    bool get_loopback() const noexcept { return m_loopback_control; }
    u32 bandwidth() const noexcept { return m_bandwidth; }
    u32 mtu() const noexcept { return m_mtu; }

    // The last fcs bytes are the frame check sequence, which the host does not transmit. The
    // result, counting them, reaches send_complete_cb after the frame's time on the wire; 0
    // while an earlier frame is still on it.
    int send(u8 *buf, int len, int fcs = 0);

    // Frames from the host; bad lengths are dropped.
    virtual void recv_cb(u8 *buf, int len);

protected:
    virtual void send_complete_cb(int result);
    // Non-zero takes the frame; the value reaches recv_complete_cb when the frame is in.
    virtual int recv_start_cb(u8 *buf, int len);
    virtual void recv_complete_cb(int result);

private:
    void send_complete(s32 param);
    void recv_complete(s32 param);
    attotime transfer_time(int bytes) const noexcept;
    bool receiving() const noexcept;

    bool m_promisc = false;
    std::array<char, 6> m_mac{};
    u32 m_bandwidth; // bytes a second
    u32 m_mtu;
    std::unique_ptr<osd_netdev> m_dev;
    int m_intf = -1;
    bool m_loopback_control = false;
    emu_timer *m_send_timer = nullptr;
    emu_timer *m_recv_timer = nullptr; // enabled while a frame comes in
};

#endif
