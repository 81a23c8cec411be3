// Rig devices for the device interfaces beside the device core: video devices with and
// without a required screen and a palette, a palette, an NVRAM device, a real-time clock, a
// graphics-decode device, a network device and a pseudo-terminal device.
#ifndef ZELK_TESTS_SUPPORT_PERIPHDEVICES_H
#define ZELK_TESTS_SUPPORT_PERIPHDEVICES_H

#include "emu/device.h"
#include "emu/attotime.h"
#include "emu/digfx.h"
#include "emu/dinetwork.h"
#include "emu/dinvram.h"
#include "emu/dipty.h"
#include "emu/dirtc.h"
#include "emu/dipalette.h"
#include "emu/divideo.h"

#include "osd/modules/osdnet.h"

#include <deque>
#include <string>
#include <vector>

namespace zelk::test
{

DECLARE_DEVICE_TYPE(TEST_VIDEO, test_video_device)
DECLARE_DEVICE_TYPE(TEST_VIDEO_OPTIONAL, test_video_optional_device)
DECLARE_DEVICE_TYPE(TEST_PALETTE, test_palette_device)
DECLARE_DEVICE_TYPE(TEST_PALETTE_VIDEO, test_palette_video_device)
DECLARE_DEVICE_TYPE(TEST_NVRAM, test_nvram_device)
DECLARE_DEVICE_TYPE(TEST_GFX, test_gfx_device)
DECLARE_DEVICE_TYPE(TEST_RTC, test_rtc_device)
DECLARE_DEVICE_TYPE(TEST_PTY, test_pty_device)
DECLARE_DEVICE_TYPE(TEST_NETWORK, test_network_device)

// Draws into a screen it cannot run without.
class test_video_device : public device_t, public device_video_interface
{
public:
    test_video_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The screen as the device's own configuration-complete step saw it.
    screen_device *m_screen_at_config_complete = nullptr;

protected:
    test_video_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock,
                      bool screen_required);
    void device_config_complete() override;
    void device_start() override {}
};

// Draws into a screen when it has one.
class test_video_optional_device : public test_video_device
{
public:
    test_video_optional_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

// A palette of a configurable size, indirect colours, shadows and highlights.
class test_palette_device : public device_t, public device_palette_interface
{
public:
    test_palette_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    test_palette_device &set_entries(u32 entries) noexcept
    {
        m_entries = entries;
        return *this;
    }
    test_palette_device &set_indirect_entries(u32 entries) noexcept
    {
        m_indirect = entries;
        return *this;
    }
    test_palette_device &enable_shadows(bool enable = true) noexcept
    {
        m_shadows = enable;
        return *this;
    }
    test_palette_device &enable_hilights(bool enable = true) noexcept
    {
        m_hilights = enable;
        return *this;
    }

protected:
    test_palette_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);
    void device_start() override {}
    u32 palette_entries() const noexcept override { return m_entries; }
    u32 palette_indirect_entries() const noexcept override { return m_indirect; }
    bool palette_shadows_enabled() const noexcept override { return m_shadows; }
    bool palette_hilights_enabled() const noexcept override { return m_hilights; }

private:
    u32 m_entries = 16;
    u32 m_indirect = 0;
    bool m_shadows = false;
    bool m_hilights = false;
};

// A palette device that drives a screen of its own.
class test_palette_video_device : public test_palette_device, public device_video_interface
{
public:
    test_palette_video_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

// Non-volatile bytes with a fill pattern as their default; records what the machine asked.
class test_nvram_device : public device_t, public device_nvram_interface
{
public:
    test_nvram_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    test_nvram_device &set_backup(bool enabled) noexcept
    {
        nvram_enable_backup(enabled);
        return *this;
    }

    std::vector<u8> m_data = std::vector<u8>(16);
    bool m_can_write = true;
    std::vector<std::string> m_calls;

    void nvram_default() override;
    bool nvram_read(util::read_stream &file) override;
    bool nvram_write(util::write_stream &file) override;
    bool nvram_can_write() const override { return m_can_write; }

protected:
    void device_start() override;
};

// Decodes the table it is given; its ROM rows declare the regions "gfx" (64 KiB) and "small"
// (256 bytes) below it, for validity checks.
class test_gfx_device : public device_t, public device_gfx_interface
{
public:
    test_gfx_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Decoded by the device's own start instead of the configured table.
    gfx_decode_entry const *m_own_table = nullptr;

protected:
    tiny_rom_entry const *device_rom_region() const override;
    void device_start() override;
};

// A clock whose capabilities the test switches; records every notification.
class test_rtc_device : public device_t, public device_rtc_interface
{
public:
    struct notice
    {
        int year, month, day, day_of_week, hour, minute, second;
        bool operator==(notice const &) const = default;
    };

    test_rtc_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    bool m_y2k = false;
    bool m_leap_year = false;
    bool m_battery_backed = true;
    std::vector<notice> m_notices;

    bool rtc_feature_y2k() const override { return m_y2k; }
    bool rtc_feature_leap_year() const override { return m_leap_year; }
    bool rtc_battery_backed() const override { return m_battery_backed; }

    using device_rtc_interface::adjust_seconds;
    using device_rtc_interface::advance_days;
    using device_rtc_interface::advance_minutes;
    using device_rtc_interface::advance_seconds;
    using device_rtc_interface::clock_updated;

    // The seven registers as the notification orders them.
    notice registers() const;

protected:
    void device_start() override {}
    void rtc_clock_updated(int year, int month, int day, int day_of_week, int hour, int minute, int second) override;
};

// A serial device on a host pseudo-terminal.
class test_pty_device : public device_t, public device_pty_interface
{
public:
    test_pty_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

// A network controller on a 10 Mbit/s link (or the link the test sets before it builds the
// machine); records what reaches its callbacks, with the emulated time.
class test_network_device : public device_t, public device_network_interface
{
public:
    struct event
    {
        std::string what; // "send_complete", "recv_start", "recv_complete"
        int value;        // result, or frame length
        attotime when;
        bool operator==(event const &) const = default;
    };

    static inline u32 s_bandwidth = 10;
    static inline u32 s_mtu = 1500;
    // Starts of the next devices built that throw device_missing_dependencies first.
    static inline int s_defer_starts = 0;

    test_network_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // What recv_start_cb answers: the frame's length while negative.
    int m_accept = -1;
    std::vector<event> m_events;
    std::vector<std::vector<u8>> m_frames; // every frame recv_start_cb saw

protected:
    void device_start() override;
    void send_complete_cb(int result) override;
    int recv_start_cb(u8 *buf, int len) override;
    void recv_complete_cb(int result) override;
};

// A host adapter of the rig: frames queued by the test come in, frames sent are kept.
class test_netdev : public osd_netdev
{
public:
    test_netdev(device_network_interface *ifdev, int rate) : osd_netdev(ifdev, rate) {}

    // Registers one adapter with add_netdev; the adapter each open made is s_opened.
    static void register_adapter(char const *name = "test0");
    static std::unique_ptr<osd_netdev> create(char const *ifname, device_network_interface *ifdev, int rate);
    static inline test_netdev *s_opened = nullptr;
    static inline int s_rate = 0;

    std::deque<std::vector<u8>> m_incoming;
    std::vector<std::vector<u8>> m_sent;
    int m_send_result = -1; // the length while negative
    std::vector<std::string> m_settings;

    int send(u8 *buf, int len) override;
    void set_mac(char const *mac) override;
    void set_promisc(bool promisc) override;

protected:
    int recv_dev(u8 **buf) override;

private:
    std::vector<u8> m_current;
};

} // namespace zelk::test

#endif
