// The pcap adapters over a veth pair made in the test's own network namespace: the list against
// tcpdump's and ip's views, and frames crossing the pair both ways.
#include "osd/modules/netdev/pcapnet.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/osdnet.h"
#include "osd/modules/osdopts.h"

#include "netdevrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace zelk::test;

namespace
{

class PcapTest : public TempDirTest
{
protected:
    PcapTest()
    {
        sh("ip link add va type veth peer name vb && ip link set va mtu 3000 && ip link set vb mtu 3000 && "
           "ip link set va up && ip link set vb up");
        osd_options const options;
        EXPECT_TRUE(m_module->probe());
        m_module->init(options);
    }
    ~PcapTest() override
    {
        m_module->exit();
        run_command("ip link delete va 2>/dev/null");
    }

    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (auto const &entry : get_netdev_list())
            names.push_back(entry->name);
        return names;
    }

    std::unique_ptr<osd_module> m_module = NETDEV_PCAP();
};

// tcpdump's devices that ip shows with Ethernet addresses, in tcpdump's order.
TEST_F(PcapTest, ListsTheEthernetInterfaces)
{
    ZELK_REQUIRE_TOOL("tcpdump");
    std::string const links = run_command("ip -o link show").out;
    std::vector<std::string> expected;
    std::istringstream devices(run_command("tcpdump -D 2>/dev/null").out);
    for (std::string line; std::getline(devices, line);)
    {
        std::size_t const dot = line.find('.');
        std::string const name = line.substr(dot + 1, line.find(' ', dot) - dot - 1);
        std::istringstream rows(links);
        for (std::string row; std::getline(rows, row);)
        {
            std::size_t const start = row.find(": ") + 2;
            std::string const ifname = row.substr(start, row.find_first_of(":@", start) - start);
            if (ifname == name && row.find("link/ether") != std::string::npos)
                expected.push_back(name);
        }
    }
    EXPECT_EQ(listed(), expected);
    std::vector<std::string> sorted = listed();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"va", "vb"}));
}

// Frames injected on vb reach the device through va, completed; a frame longer than 2048 bytes
// is dropped whole; the device's frames arrive at vb, and nothing leaving va comes back to it.
TEST_F(PcapTest, FramesCrossTheVethPair)
{
    std::vector<std::string> const names = listed();
    auto const va = std::find(names.begin(), names.end(), "va");
    ASSERT_NE(va, names.end());
    network_rig rig;
    rig.net().set_interface(int(va - names.begin()));
    ASSERT_NE(rig.net().get_interface(), -1);

    std::vector<frame> const sent{test_frame(42, 1),   test_frame(1514, 2), test_frame(2048, 3),
                                  test_frame(2049, 4), test_frame(2500, 5), test_frame(100, 6)};
    peer_send(m_tmp, "vb", sent);
    rig.run_for(attotime::from_msec(200));
    EXPECT_EQ(rig.net().m_frames,
              (std::vector<frame>{wire_form(sent[0]), wire_form(sent[1]), wire_form(sent[2]), wire_form(sent[5])}));

    rig.net().m_frames.clear();
    peer_receiver peer("vb", 1);
    frame out = test_frame(300, 7);
    EXPECT_EQ(rig.net().send(out.data(), int(out.size())), 300);
    rig.run_for(attotime::from_msec(100));
    EXPECT_EQ(peer.frames(), std::vector<frame>{out});
    // Only frames coming in are captured: neither the adapter's sends nor others leaving va.
    peer_send(m_tmp, "va", {test_frame(80, 8)});
    rig.run_for(attotime::from_msec(100));
    EXPECT_TRUE(rig.net().m_frames.empty());
}

// Deleting the pair while the adapter is open leaves it quiet.
TEST_F(PcapTest, AVanishedInterface)
{
    network_rig rig;
    rig.net().set_interface(0);
    ASSERT_NE(rig.net().get_interface(), -1);
    sh("ip link delete va");
    frame bytes = test_frame(100, 1);
    EXPECT_EQ(rig.net().send(bytes.data(), 100), 0);
    rig.run_for(attotime::from_msec(100));
    EXPECT_TRUE(rig.net().m_frames.empty());
}

} // namespace
