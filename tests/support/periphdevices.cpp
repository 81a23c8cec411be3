/*
 * Implements small devices that show what the emulation core asks of them. Constructors pass their
 * configuration to the interface base classes; the callbacks then record their arguments in public
 * vectors or answer from public fields that a test can set. Networking has two halves:
 * test_network_device logs transfers with the emulated time, while test_netdev plays the host
 * adapter and remembers its latest instance and rate in statics. Those statics, like the
 * start-deferral counter, are shared by all instances and outlive a machine unless reset.
 */
#include "periphdevices.h"

#include "emu/machine.h"
#include "emu/romentry.h"
#include "emu/schedule.h"

#include "lib/util/ioprocs.h"

namespace zelk::test
{

DEFINE_DEVICE_TYPE(TEST_VIDEO, test_video_device, "test_video", "Test Video")
DEFINE_DEVICE_TYPE(TEST_VIDEO_OPTIONAL, test_video_optional_device, "test_video_opt", "Test Optional Video")
DEFINE_DEVICE_TYPE(TEST_PALETTE, test_palette_device, "test_palette", "Test Palette")
DEFINE_DEVICE_TYPE(TEST_PALETTE_VIDEO, test_palette_video_device, "test_palette_video", "Test Palette Video")
DEFINE_DEVICE_TYPE(TEST_NVRAM, test_nvram_device, "test_nvram", "Test NVRAM")
DEFINE_DEVICE_TYPE(TEST_GFX, test_gfx_device, "test_gfx", "Test Graphics")
DEFINE_DEVICE_TYPE(TEST_RTC, test_rtc_device, "test_rtc", "Test RTC")
DEFINE_DEVICE_TYPE(TEST_PTY, test_pty_device, "test_pty", "Test Pseudo-Terminal")
DEFINE_DEVICE_TYPE(TEST_NETWORK, test_network_device, "test_network", "Test Network")

test_video_device::test_video_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : test_video_device(mconfig, TEST_VIDEO, tag, owner, clock, true)
{
}

// Derived devices come through here to pass their own type; screen_required is true for TEST_VIDEO
// and false for the optional variant.
test_video_device::test_video_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                                     u32 clock, bool screen_required)
    : device_t(mconfig, type, tag, owner, clock), device_video_interface(mconfig, *this, screen_required)
{
}

void test_video_device::device_config_complete()
{
    m_screen_at_config_complete = screen();
}

test_video_optional_device::test_video_optional_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                       u32 clock)
    : test_video_device(mconfig, TEST_VIDEO_OPTIONAL, tag, owner, clock, false)
{
}

test_palette_device::test_palette_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : test_palette_device(mconfig, TEST_PALETTE, tag, owner, clock)
{
}

// Lets test_palette_video_device reuse the palette half under its own device type.
test_palette_device::test_palette_device(machine_config const &mconfig, device_type type, char const *tag,
                                         device_t *owner, u32 clock)
    : device_t(mconfig, type, tag, owner, clock), device_palette_interface(mconfig, *this)
{
}

test_palette_video_device::test_palette_video_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                     u32 clock)
    : test_palette_device(mconfig, TEST_PALETTE_VIDEO, tag, owner, clock), device_video_interface(mconfig, *this)
{
}

test_nvram_device::test_nvram_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_NVRAM, tag, owner, clock), device_nvram_interface(mconfig, *this)
{
}

void test_nvram_device::device_start()
{
    save_item(m_data, "m_data");
}

void test_nvram_device::nvram_default()
{
    m_calls.push_back("default");
    // Sixteen bytes become 0xA0 to 0xAF, so each position can be told apart and differs from the
    // zeroed initial contents.
    for (std::size_t i = 0; i < m_data.size(); ++i)
        m_data[i] = u8(0xA0 + i);
}

bool test_nvram_device::nvram_read(util::read_stream &file)
{
    // Logged before the transfer, so a failed attempt appears in m_calls too.
    m_calls.push_back("read");
    std::size_t actual = 0;
    // A short read counts as failure even without an error: 15 of 16 bytes gives false, though the
    // bytes that arrived stay in m_data.
    return !file.read(m_data.data(), m_data.size(), actual) && actual == m_data.size();
}

bool test_nvram_device::nvram_write(util::write_stream &file)
{
    m_calls.push_back("write");
    std::size_t actual = 0;
    return !file.write(m_data.data(), m_data.size(), actual) && actual == m_data.size();
}

test_gfx_device::test_gfx_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_GFX, tag, owner, clock), device_gfx_interface(mconfig, *this)
{
}

tiny_rom_entry const *test_gfx_device::device_rom_region() const
{
    // Blank regions the tests write their tiles into.
    static tiny_rom_entry const rows[]{::rom_region("gfx", 0x10000, ROMREGION_ERASE),
                                       ::rom_region("small", 0x100, ROMREGION_ERASE), rom_end()};
    // The rows are static because the caller receives a bare pointer that must stay valid after
    // the return.
    return rows;
}

void test_gfx_device::device_start()
{
    decode_gfx(m_own_table);
}

test_rtc_device::test_rtc_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_RTC, tag, owner, clock), device_rtc_interface(mconfig, *this)
{
}

test_rtc_device::notice test_rtc_device::registers() const
{
    // The order must match the fields of notice, so that the result can be compared directly with
    // an entry of m_notices.
    return {m_register[RTC_YEAR], m_register[RTC_MONTH],  m_register[RTC_DAY],   m_register[RTC_DAY_OF_WEEK],
            m_register[RTC_HOUR], m_register[RTC_MINUTE], m_register[RTC_SECOND]};
}

void test_rtc_device::rtc_clock_updated(int year, int month, int day, int day_of_week, int hour, int minute, int second)
{
    m_notices.push_back({year, month, day, day_of_week, hour, minute, second});
}

test_pty_device::test_pty_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_PTY, tag, owner, clock), device_pty_interface(mconfig, *this)
{
}

test_network_device::test_network_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_NETWORK, tag, owner, clock), device_network_interface(mconfig, *this, s_bandwidth, s_mtu)
{
}

void test_network_device::device_start()
{
    if (s_defer_starts > 0)
    {
        // Counted down before the throw, so that a retried start gets further. With the counter at
        // 2, the first two starts throw and the third completes, whichever devices they belong to.
        --s_defer_starts;
        throw device_missing_dependencies();
    }
}

void test_network_device::send_complete_cb(int result)
{
    m_events.push_back({"send_complete", result, machine().scheduler().time()});
}

int test_network_device::recv_start_cb(u8 *buf, int len)
{
    // The frame is copied because buf belongs to the caller, and it is kept even when the answer
    // below differs from its length.
    m_frames.emplace_back(buf, buf + len);
    m_events.push_back({"recv_start", len, machine().scheduler().time()});
    // Zero is a real answer: with m_accept at 0 a 60-byte frame returns 0, while at -1 it returns
    // 60.
    return m_accept < 0 ? len : m_accept;
}

void test_network_device::recv_complete_cb(int result)
{
    m_events.push_back({"recv_complete", result, machine().scheduler().time()});
}

void test_netdev::register_adapter(char const *name)
{
    add_netdev(name, "Rig adapter", &test_netdev::create);
}

std::unique_ptr<osd_netdev> test_netdev::create(char const *ifname, device_network_interface *ifdev, int rate)
{
    (void)ifname;
    auto adapter = std::make_unique<test_netdev>(ifdev, rate);
    // A non-owning pointer: the returned unique_ptr owns the adapter, so s_opened is valid only
    // while that owner keeps it, and a second open replaces it.
    s_opened = adapter.get();
    s_rate = rate;
    return adapter;
}

int test_netdev::send(u8 *buf, int len)
{
    m_sent.emplace_back(buf, buf + len);
    // The frame is already in m_sent by now, so a test that sets a result of 0 still sees what was
    // offered.
    return m_send_result < 0 ? len : m_send_result;
}

void test_netdev::set_mac(char const *mac)
{
    // Takes six raw bytes with an explicit length, so a zero byte inside the address does not cut
    // the string short.
    m_settings.push_back("mac " + std::string(mac, 6));
}

void test_netdev::set_promisc(bool promisc)
{
    m_settings.push_back(promisc ? "promisc on" : "promisc off");
}

int test_netdev::recv_dev(u8 **buf)
{
    if (m_incoming.empty())
        return 0;
    // Moved into a member so that the pointer handed out survives the pop; it holds until the next
    // queued frame replaces m_current. With an empty queue *buf is left untouched.
    m_current = std::move(m_incoming.front());
    m_incoming.pop_front();
    *buf = m_current.data();
    return int(m_current.size());
}

} // namespace zelk::test
