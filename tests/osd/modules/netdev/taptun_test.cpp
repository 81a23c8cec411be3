// Tap interfaces made in the test's own network namespace: discovery against ip's view, the
// program's listing, frames both ways judged by a packet socket and tcpdump, and an interface
// deleted while open.
#include "osd/modules/netdev/taptun.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/osdnet.h"
#include "osd/modules/osdopts.h"
#include "osd/sdl/winmain.h"
#include "osd/sdl/winopts.h"

#include "netdevrig.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace zelk::test;

namespace
{

std::string listing_of_program()
{
    return run_command(shell_quote(ZELK_PROGRAM) + " -listnetwork 2>/dev/null").out;
}

// The interfaces that ip shows as taps, in its order.
std::vector<std::string> taps_by_ip()
{
    std::istringstream lines(run_command("ip -o -d link show type tun").out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("tun type tap") == std::string::npos)
            continue;
        std::size_t const start = line.find(": ") + 2;
        names.push_back(line.substr(start, line.find(':', start) - start));
    }
    return names;
}

// The names the module's init lists.
std::vector<std::string> listed_by(module_type creator)
{
    osd_options const options;
    auto const module = creator();
    EXPECT_TRUE(module->probe());
    module->init(options);
    std::vector<std::string> names;
    for (auto const &entry : get_netdev_list())
    {
        EXPECT_STREQ(entry->name, entry->description);
        names.push_back(entry->name);
    }
    module->exit();
    EXPECT_EQ(netdev_count(), 0);
    return names;
}

class TapTest : public TempDirTest
{
protected:
    TapTest()
    {
        sh("ip tuntap add dev zt0 mode tap && ip tuntap add dev zt1 mode tap && ip tuntap add dev zu0 mode tun && "
           "ip link set zt0 mtu 3000 && ip link set zt0 up && ip link set zt1 up && ip link set zu0 up");
    }
    ~TapTest() override
    {
        clear_netdev();
        run_command("for i in zt0 zt1 zu0; do ip link delete $i 2>/dev/null; done");
    }

    // Lists the taps and opens zt0 for the rig's device.
    void open_zt0()
    {
        osd_options const options;
        m_module->init(options);
        ASSERT_EQ(std::string(get_netdev_list().at(0)->name), "zt0");
        m_rig.net().set_interface(0);
        ASSERT_EQ(m_rig.net().get_interface(), 0);
    }

    std::unique_ptr<osd_module> m_module = NETDEV_TAPTUN();
    network_rig m_rig;
};

// The host's table: the network rows follow the debugger's, the real providers first.
class creators_host : public windows_osd_interface
{
public:
    using windows_osd_interface::module_creators;
    using windows_osd_interface::windows_osd_interface;
};

TEST(TapModule, NetworkRowsInTheHostsTable)
{
    windows_options options;
    creators_host const host(options);
    std::vector<module_type> const creators = host.module_creators();
    auto const debugger = std::find(creators.begin(), creators.end(), DEBUG_NONE);
    ASSERT_GE(std::distance(debugger, creators.end()), std::ptrdiff_t(4)) << "no debugger row";
    // The debugger rows in their order, after the monitor rows.
    ASSERT_GE(std::distance(creators.begin(), debugger), std::ptrdiff_t(5));
    EXPECT_EQ(std::vector<module_type>(debugger - 5, debugger),
              (std::vector<module_type>{MONITOR_MAC, DEBUG_WINDOWS, DEBUG_QT, DEBUG_IMGUI, DEBUG_GDBSTUB}));
    EXPECT_EQ(std::vector<module_type>(debugger + 1, debugger + 4),
              (std::vector<module_type>{NETDEV_TAPTUN, NETDEV_PCAP, NETDEV_NONE}));
}

TEST(TapModule, ListsTheTapInterfacesOnly)
{
    EXPECT_EQ(listing_of_program(), "No network adapters were found\n");
    EXPECT_TRUE(listed_by(NETDEV_TAPTUN).empty());

    sh("ip tuntap add dev zt0 mode tap && ip tuntap add dev zt1 mode tap && ip tuntap add dev zu0 mode tun && "
       "ip link add zv0 type veth peer name zv1 && for i in zt0 zt1 zu0 zv0 zv1; do ip link set $i up; done");
    std::vector<std::string> const names = listed_by(NETDEV_TAPTUN);
    EXPECT_EQ(names, (std::vector<std::string>{"zt0", "zt1"}));
    EXPECT_EQ(names, taps_by_ip());
    EXPECT_EQ(listing_of_program(), "Available network adapters:\n"
                                    "    zt0\n"
                                    "    zt1\n");
    run_command("for i in zt0 zt1 zu0 zv0; do ip link delete $i; done");
}

// With /dev/net/tun not writable the module says why and declines, and "pcap" takes over. The
// test runs again in a mount namespace of its own where the device is a read-only empty file.
TEST(TapModule, DeclinesWithoutTheTunDevice)
{
    if (std::getenv("ZELK_NETDEV_TUN_READONLY"))
    {
        output_capture output;
        osd_module_manager manager;
        for (module_type const creator : {NETDEV_TAPTUN, NETDEV_PCAP, NETDEV_NONE})
            manager.register_module(creator);
        EXPECT_EQ(output.verbose(), "taptun: cannot open /dev/net/tun: Read-only file system\n"
                                    "===> not supported taptun netdevprovider\n"
                                    "===> registered module pcap netdevprovider\n"
                                    "===> registered module none netdevprovider\n");
        osd_options const options;
        osd_module *const selected = manager.select_module_options(options, "netdevprovider");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->name(), "pcap");
        return;
    }
    temp_folder folder;
    std::string const empty = folder / "empty";
    write_file(empty, "");
    std::string const setup = "mount --bind " + shell_quote(empty) +
                              " /dev/net/tun && mount -o remount,bind,ro /dev/net/tun && "
                              "ip link add va type veth peer name vb && ip link set va up && ip link set vb up && ";
    command_result const child = run_command(
        "unshare -rnm sh -c " + shell_quote(setup + "ZELK_NETDEV_TUN_READONLY=1 exec " + shell_quote(self_path()) +
                                            " --gtest_filter=TapModule.DeclinesWithoutTheTunDevice 2>&1"));
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;

    // The program lists pcap's devices there, the veth pair, in the order tcpdump shows them.
    command_result const listing = run_command(
        "unshare -rnm sh -c " + shell_quote(setup + shell_quote(ZELK_PROGRAM) +
                                            " -listnetwork 2>/dev/null && echo --- && tcpdump -D 2>/dev/null"));
    EXPECT_EQ(listing.status, 0);
    std::size_t const split = listing.out.find("---\n");
    ASSERT_NE(split, std::string::npos) << listing.out;
    std::string expected = "Available network adapters:\n";
    std::istringstream devices(listing.out.substr(split + 4));
    for (std::string line; std::getline(devices, line);)
    {
        std::string const name = line.substr(line.find('.') + 1, line.find(' ') - line.find('.') - 1);
        if (name == "va" || name == "vb")
            expected += "    " + name + "\n";
    }
    EXPECT_EQ(listing.out.substr(0, split), expected);
}

// Frames sent to zt0 by a packet socket come to the device completed, at the rig's polling
// rate; those longer than 2048 bytes are dropped whole and the next still arrives.
TEST_F(TapTest, FramesReachTheDeviceCompleted)
{
    open_zt0();
    std::vector<frame> const sent{test_frame(42, 1),   test_frame(1514, 2), test_frame(2048, 3),
                                  test_frame(2049, 4), test_frame(2500, 5), test_frame(100, 6)};
    peer_send(m_tmp, "zt0", sent);
    m_rig.run_for(attotime::from_msec(200));

    std::vector<frame> const expected{wire_form(sent[0]), wire_form(sent[1]), wire_form(sent[2]), wire_form(sent[5])};
    EXPECT_EQ(m_rig.net().m_frames, expected);
    std::vector<int> lengths;
    for (frame const &bytes : m_rig.net().m_frames)
        lengths.push_back(int(bytes.size()));
    EXPECT_EQ(lengths, (std::vector<int>{64, 1518, 2052, 104}));
    // The 42-byte frame: itself, 18 zeros, then the check sequence.
    ASSERT_FALSE(m_rig.net().m_frames.empty());
    EXPECT_EQ(frame(m_rig.net().m_frames[0].begin() + 42, m_rig.net().m_frames[0].begin() + 60), frame(18, 0));
    // The first came with the first poll.
    ASSERT_FALSE(m_rig.net().m_events.empty());
    EXPECT_EQ(m_rig.net().m_events[0].what, "recv_start");
    EXPECT_EQ(m_rig.net().m_events[0].when, attotime(0, network_rig::POLL));
}

// A frame the device sends arrives unchanged, as the packet socket and tcpdump see it.
TEST_F(TapTest, SentFramesArriveByteForByte)
{
    ZELK_REQUIRE_TOOL("tcpdump");
    open_zt0();
    std::string const capture = tmp("zt0.pcap");
    std::string const tcpdump_as_root = "LD_PRELOAD=" + shell_quote(ZELK_TCPDUMP_PRELOAD) + " tcpdump -Z root ";
    background_command tcpdump(tcpdump_as_root + "-U -c 1 -i zt0 -w " + shell_quote(capture) + " 2>&1");
    EXPECT_NE(tcpdump.line().find("listening on zt0"), std::string::npos);
    peer_receiver peer("zt0", 1);

    frame sent = test_frame(1514, 9);
    EXPECT_EQ(m_rig.net().send(sent.data(), int(sent.size())), 1514);
    m_rig.run_for(attotime::from_msec(10));
    EXPECT_EQ(peer.frames(), std::vector<frame>{sent});
    tcpdump.rest();
    EXPECT_EQ(tcpdump.wait(), 0);

    // tcpdump -xx prints every byte of the capture as groups of hex digits after an offset.
    std::istringstream dump(run_command(tcpdump_as_root + "-r " + shell_quote(capture) + " -xx 2>/dev/null").out);
    std::string hex;
    for (std::string line; std::getline(dump, line);)
    {
        std::size_t const colon = line.find(":  ");
        if (line.rfind("\t0x", 0) != 0 || colon == std::string::npos)
            continue;
        for (char const c : line.substr(colon + 3))
            if (c != ' ')
                hex += c;
    }
    EXPECT_EQ(hex, to_hex(sent));
}

// An id no entry has opens nothing; deleting the tap while open leaves a quiet adapter.
TEST_F(TapTest, UnknownIdsAndAVanishedInterface)
{
    open_zt0();
    EXPECT_EQ(open_netdev(7, &m_rig.net(), 1), nullptr);
    EXPECT_EQ(open_netdev(-1, &m_rig.net(), 1), nullptr);

    frame bytes = test_frame(100, 1);
    EXPECT_EQ(m_rig.net().send(bytes.data(), 100), 100);
    m_rig.run_for(attotime::from_msec(10));
    sh("ip link delete zt0");
    EXPECT_EQ(m_rig.net().send(bytes.data(), 100), 0);
    attotime const before = m_rig.machine().machine().time();
    m_rig.run_for(attotime::from_msec(100));
    EXPECT_EQ(m_rig.machine().machine().time(), before + attotime::from_msec(100));
    EXPECT_TRUE(m_rig.net().m_frames.empty());
    EXPECT_EQ(m_rig.net().send(bytes.data(), 100), 0);
}

// The longest name an interface can have opens like any other; a longer one opens nothing.
TEST_F(TapTest, FifteenCharacterNames)
{
    sh("ip tuntap add dev zt3456789abcdef mode tap && ip link set zt3456789abcdef up");
    network_rig &rig = m_rig;
    netdev_tap longest("zt3456789abcdef", &rig.net(), 1);
    frame bytes = test_frame(60, 1);
    EXPECT_EQ(longest.send(bytes.data(), 60), 60);
    netdev_tap too_long("zt3456789abcdef0", &rig.net(), 1);
    EXPECT_EQ(too_long.send(bytes.data(), 60), 0);
    run_command("ip link delete zt3456789abcdef");
}

} // namespace
