// Receiving a frame, or finding none, allocates nothing once warm: the frame is read into the
// adapter's own buffer and completed there. Counted by the operator new linked into this program.
#include "pcapnet.h"
#include "taptun.h"

#include "allocation_count.h"
#include "netdevrig.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

// The adapters' receive step, reached as the polling timer reaches it.
template <class Adapter> class receiving : public Adapter
{
public:
    using Adapter::Adapter;
    using Adapter::recv_dev;
};

// Receives the frames the peer sent, counting the allocations; one more call finds none.
template <class Adapter> void expect_receiving_allocates_nothing(Adapter &adapter, std::vector<frame> const &sent)
{
    std::vector<int> lengths;
    lengths.reserve(sent.size() + 1);
    long allocations = -1;
    {
        allocation_counter count;
        for (std::size_t i = 0; i <= sent.size(); ++i)
        {
            u8 *buf = nullptr;
            lengths.push_back(adapter.recv_dev(&buf));
        }
        allocations = long(count.value());
    }
    EXPECT_EQ(allocations, 0);
    std::vector<int> expected;
    for (frame const &bytes : sent)
        expected.push_back(int(wire_form(bytes).size()));
    expected.push_back(0);
    EXPECT_EQ(lengths, expected);
}

std::vector<frame> const frames{test_frame(42, 1), test_frame(1514, 2), test_frame(100, 3)};

TEST(NetdevAllocations, TapReceiveAllocatesNothing)
{
    temp_folder folder;
    sh("ip tuntap add dev zt0 mode tap && ip link set zt0 up");
    network_rig rig;
    receiving<netdev_tap> adapter("zt0", &rig.net(), 0);
    // Warm: the first frame and an empty poll.
    peer_send(folder, "zt0", {test_frame(60, 9)});
    u8 *buf = nullptr;
    EXPECT_EQ(adapter.recv_dev(&buf), 64);
    EXPECT_EQ(adapter.recv_dev(&buf), 0);
    peer_send(folder, "zt0", frames);
    expect_receiving_allocates_nothing(adapter, frames);
    run_command("ip link delete zt0");
}

TEST(NetdevAllocations, PcapReceiveAllocatesNothing)
{
    temp_folder folder;
    sh("ip link add va type veth peer name vb && ip link set va up && ip link set vb up");
    network_rig rig;
    receiving<netdev_pcap> adapter("va", &rig.net(), 0);
    peer_send(folder, "vb", {test_frame(60, 9)});
    u8 *buf = nullptr;
    EXPECT_EQ(adapter.recv_dev(&buf), 64);
    EXPECT_EQ(adapter.recv_dev(&buf), 0);
    peer_send(folder, "vb", frames);
    expect_receiving_allocates_nothing(adapter, frames);
    run_command("ip link delete va");
}

} // namespace
