// The network interface over the rig's host adapter, on the real scheduler: transfer times,
// the frame check bytes, loopback, host polling and the frames it refuses.
#include "emu/dinetwork.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "emu/schedule.h"

#include "osd/modules/osdnet.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using event = test_network_device::event;

attotime at(s64 attoseconds)
{
    return attotime(seconds_t(attoseconds / ATTOSECONDS_PER_SECOND), attoseconds % ATTOSECONDS_PER_SECOND);
}

// 10 Mbit/s: 1,310,720 bytes a second.
constexpr attoseconds_t PER_BYTE = ATTOSECONDS_PER_SECOND / 1310720;
// The host is polled bandwidth / MTU = 873 times a second.
constexpr attoseconds_t POLL = ATTOSECONDS_PER_SECOND / 873;

class NetworkInterface : public ::testing::Test
{
protected:
    NetworkInterface()
    {
        clear_netdev();
        test_netdev::register_adapter();
        test_netdev::s_opened = nullptr;
    }
    ~NetworkInterface() override
    {
        m_machine.reset();
        clear_netdev();
        test_network_device::s_bandwidth = 10;
        test_network_device::s_mtu = 1500;
        test_network_device::s_defer_starts = 0;
    }

    void build()
    {
        m_machine = std::make_unique<test_machine>(driver_rigplain);
        m_machine->start_and_reset();
    }
    test_network_device &net() { return m_machine->device<test_network_device>("net"); }
    test_netdev &host() { return *test_netdev::s_opened; }
    void run_until(attoseconds_t when) { m_machine->run_until(at(when)); }

    rig_configuration m_rig{[](machine_config &config, rig_state &) { config.device_add("net", TEST_NETWORK, 0); }};
    std::unique_ptr<test_machine> m_machine;
};

TEST_F(NetworkInterface, LinkAndSaveItem)
{
    build();
    EXPECT_STREQ(static_cast<device_network_interface &>(net()).interface_type(), "network");
    EXPECT_EQ(net().bandwidth(), 1310720u);
    EXPECT_EQ(net().mtu(), 1500u);
    EXPECT_EQ(net().get_interface(), -1);
    auto const &entries = m_machine->machine().save().entries();
    auto const found =
        std::find_if(entries.begin(), entries.end(),
                     [](auto const &entry) { return entry->name() == "Test Network/:net/0/m_loopback_control"; });
    ASSERT_NE(found, entries.end());
    EXPECT_EQ((*found)->typesize(), 1);
}

TEST_F(NetworkInterface, ARetriedStartKeepsTheTimersOfItsFirstAttempt)
{
    build();
    std::size_t const timers = m_machine->machine().scheduler().timers_allocated();
    m_machine.reset();

    test_network_device::s_defer_starts = 1;
    build();
    EXPECT_EQ(test_network_device::s_defer_starts, 0);
    EXPECT_EQ(m_machine->machine().scheduler().timers_allocated(), timers);
    // The timers kept are the ones the interface runs on.
    u8 frame[100]{};
    EXPECT_EQ(net().send(frame, 100), 0);
    run_until(100 * PER_BYTE);
    EXPECT_EQ(net().m_events, (std::vector<event>{{"send_complete", 0, at(100 * PER_BYTE)}}));
}

TEST_F(NetworkInterface, ZeroBandwidthOrMtuIsRefused)
{
    for (auto const &[bandwidth, mtu] : {std::pair{10u, 0u}, std::pair{0u, 1500u}})
    {
        test_network_device::s_bandwidth = bandwidth;
        test_network_device::s_mtu = mtu;
        EXPECT_EQ(fatal_text([] { test_machine machine(driver_rigplain); }),
                  "test_network(:net): network interface needs a non-zero bandwidth and MTU");
    }
}

TEST_F(NetworkInterface, SetInterface)
{
    build();
    net().set_interface(5);
    EXPECT_EQ(net().get_interface(), -1);
    EXPECT_EQ(m_machine->log().back(), "[:net] Network interface 5 not found\n");
    EXPECT_EQ(open_netdev(1, &net(), 1), nullptr);

    char const mac[6]{'\x02', 'Z', 'E', 'L', 'K', '\x01'};
    net().set_mac(mac);
    net().set_promisc(true);
    net().set_interface(0);
    EXPECT_EQ(net().get_interface(), 0);
    EXPECT_EQ(test_netdev::s_rate, 873);
    // Settings made before the adapter opened are the device's; the adapter reads them.
    EXPECT_EQ(std::string(host().get_mac(), 6), std::string(mac, 6));
    EXPECT_TRUE(host().get_promisc());
    net().set_promisc(false);
    net().set_mac("ABCDEF");
    EXPECT_EQ(host().m_settings, (std::vector<std::string>{"promisc off", "mac ABCDEF"}));
}

TEST_F(NetworkInterface, SendTakesTheFramesTimeOnTheWire)
{
    build();
    // Without an adapter nothing goes out, and the result still comes after the transfer.
    std::vector<u8> frame(1310720, 0x55);
    EXPECT_EQ(net().send(frame.data(), int(frame.size())), 0);
    run_until(2 * ATTOSECONDS_PER_SECOND);
    EXPECT_EQ(net().m_events, (std::vector<event>{{"send_complete", 0, attotime::from_seconds(1)}}));

    // 64 bytes with 4 check bytes: the adapter gets 60 and the device hears 64.
    net().set_interface(0);
    net().m_events.clear();
    std::vector<u8> small(64, 0xAA);
    EXPECT_EQ(net().send(small.data(), 64, 4), 64);
    ASSERT_EQ(host().m_sent.size(), 1u);
    EXPECT_EQ(host().m_sent[0].size(), 60u);

    // A second frame while the first is on the wire is refused and sends nothing.
    EXPECT_EQ(net().send(small.data(), 64, 4), 0);
    EXPECT_EQ(host().m_sent.size(), 1u);
    run_until(3 * ATTOSECONDS_PER_SECOND);
    EXPECT_EQ(net().m_events,
              (std::vector<event>{{"send_complete", 64, at(2 * ATTOSECONDS_PER_SECOND + 64 * PER_BYTE)}}));

    // A failed host send reports 0, without the check bytes.
    host().m_send_result = 0;
    EXPECT_EQ(net().send(small.data(), 64, 4), 0);
}

TEST_F(NetworkInterface, HostFramesArePolledAndPaced)
{
    build();
    net().set_interface(0);
    std::vector<u8> const good(100, 0x11), big(1501, 0x22), refused(60, 0x33), second(200, 0x44);
    // Lengths that no frame has never reach the device.
    for (int const length : {0, -1, 1501})
        net().recv_cb(const_cast<u8 *>(big.data()), length);
    EXPECT_TRUE(net().m_frames.empty());

    host().m_incoming = {big, good, second};
    // The first poll: the oversized frame is dropped unseen, the good one is taken and stops
    // polling, so the next waits.
    run_until(POLL);
    EXPECT_EQ(net().m_frames, (std::vector<std::vector<u8>>{good}));
    EXPECT_EQ(host().m_incoming.size(), 1u);
    // Its completion restarts polling; the next poll takes the second.
    run_until(POLL + 100 * PER_BYTE);
    run_until(2 * POLL + 200 * PER_BYTE);
    EXPECT_EQ(net().m_events, (std::vector<event>{{"recv_start", 100, at(POLL)},
                                                  {"recv_complete", 100, at(POLL + 100 * PER_BYTE)},
                                                  {"recv_start", 200, at(2 * POLL)},
                                                  {"recv_complete", 200, at(2 * POLL + 200 * PER_BYTE)}}));

    // Frames the device refuses go at once, within the same poll.
    net().m_events.clear();
    net().m_frames.clear();
    net().m_accept = 0;
    host().m_incoming = {refused, refused};
    run_until(4 * POLL);
    EXPECT_EQ(net().m_frames.size(), 2u);
    EXPECT_TRUE(host().m_incoming.empty());
}

TEST_F(NetworkInterface, AFrameDuringAReceiveIsFatal)
{
    build();
    net().set_interface(0);
    std::vector<u8> frame(100, 0x11);
    host().m_incoming = {frame};
    run_until(POLL);
    ASSERT_EQ(net().m_frames.size(), 1u);
    EXPECT_EQ(fatal_text([&] { net().recv_cb(frame.data(), 100); }),
              "test_network(:net): attempted to receive while receive already in progress");
}

TEST_F(NetworkInterface, Loopback)
{
    build();
    net().set_interface(0);
    net().set_loopback(true);
    std::vector<u8> const hostframe(80, 0x99);
    host().m_incoming = {hostframe};
    std::vector<u8> frame(64, 0x5A);
    EXPECT_EQ(net().send(frame.data(), 64), 64);
    EXPECT_TRUE(host().m_sent.empty());
    run_until(10 * POLL);
    EXPECT_EQ(net().m_events, (std::vector<event>{{"recv_start", 64, attotime::zero},
                                                  {"recv_complete", 64, at(64 * PER_BYTE)},
                                                  {"send_complete", 64, at(64 * PER_BYTE)}}));
    // The adapter stayed stopped throughout.
    EXPECT_EQ(host().m_incoming.size(), 1u);

    // Leaving loopback during a looped-back reception restarts the adapter only at its end.
    net().m_events.clear();
    EXPECT_EQ(net().send(frame.data(), 64), 64);
    net().set_loopback(false);
    attoseconds_t const sent = 10 * POLL;
    run_until(sent + 64 * PER_BYTE - 1);
    EXPECT_EQ(host().m_incoming.size(), 1u);
    run_until(sent + 64 * PER_BYTE + POLL);
    EXPECT_TRUE(host().m_incoming.empty());
    EXPECT_EQ(net().m_frames.back(), hostframe);
}

TEST_F(NetworkInterface, LoopedBackFrameDuringAReceiveIsLost)
{
    build();
    net().set_interface(0);
    std::vector<u8> const hostframe(1500, 0x99);
    host().m_incoming = {hostframe};
    run_until(POLL);
    ASSERT_EQ(net().m_frames.size(), 1u);

    net().set_loopback(true);
    std::vector<u8> frame(64, 0x5A);
    EXPECT_EQ(net().send(frame.data(), 64), 0);
    run_until(POLL + 1500 * PER_BYTE);
    EXPECT_EQ(net().m_frames.size(), 1u);
    EXPECT_EQ(net().m_events, (std::vector<event>{{"recv_start", 1500, at(POLL)},
                                                  {"send_complete", 0, at(POLL + 64 * PER_BYTE)},
                                                  {"recv_complete", 1500, at(POLL + 1500 * PER_BYTE)}}));
}

TEST_F(NetworkInterface, AnAdapterOpenedDuringAReceiveWaitsForIt)
{
    build();
    net().set_interface(0);
    std::vector<u8> const frame(1500, 0x99);
    host().m_incoming = {frame};
    run_until(POLL);
    net().set_interface(0); // a new adapter while the frame is still coming in
    host().m_incoming = {frame};
    run_until(POLL + 1500 * PER_BYTE - 1); // no poll may hand it over meanwhile
    EXPECT_EQ(net().m_frames.size(), 1u);
    run_until(2 * POLL + 1500 * PER_BYTE);
    EXPECT_EQ(net().m_frames.size(), 2u);
}

TEST_F(NetworkInterface, PollingRates)
{
    build();
    struct row
    {
        int rate;
        attoseconds_t first; // 0: never
    };
    for (row const r : {row{1, ATTOSECONDS_PER_SECOND}, row{4, ATTOSECONDS_PER_SECOND / 4}, row{0, 0}, row{-3, 0}})
    {
        auto adapter = open_netdev(0, &net(), r.rate);
        auto &rig = static_cast<test_netdev &>(*adapter);
        rig.m_incoming = {std::vector<u8>(10, 1)};
        net().m_frames.clear();
        attotime const now = m_machine->machine().scheduler().basetime();
        if (r.first)
        {
            m_machine->run_until(now + at(r.first - 1));
            EXPECT_TRUE(net().m_frames.empty()) << r.rate;
            m_machine->run_until(now + at(r.first));
            EXPECT_EQ(net().m_frames.size(), 1u) << r.rate;
        }
        else
        {
            m_machine->run_until(now + attotime::from_seconds(100));
            EXPECT_TRUE(net().m_frames.empty()) << r.rate;
        }
        adapter->stop();
        // Let the reception finish.
        m_machine->run_until(attotime::from_seconds(m_machine->machine().scheduler().basetime().seconds() + 1));
    }
}

} // namespace
