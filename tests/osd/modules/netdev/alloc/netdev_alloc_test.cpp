// Receiving a frame, or finding none, allocates nothing once warm: the frame is read into the
// adapter's own buffer and completed there. Counted by the operator new linked into this program.
#include "osd/modules/netdev/pcapnet.h"
#include "osd/modules/netdev/taptun.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/osd/modules/netdev/netdevrig.h"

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

// With the interfaces made, the adapter opened on `opened` and warmed by a first frame and an
// empty poll: the frames a peer sends on `peer` come in, and one more call finds none, with no
// allocation.
template <class Adapter>
void expect_receiving_allocates_nothing(char const *setup, char const *opened, char const *peer, char const *cleanup)
{
    temp_folder folder;
    sh(setup);
    network_rig rig;
    receiving<Adapter> adapter(opened, &rig.net(), 0);
    peer_send(folder, peer, {test_frame(60, 9)});
    u8 *buf = nullptr;
    EXPECT_EQ(adapter.recv_dev(&buf), 64);
    EXPECT_EQ(adapter.recv_dev(&buf), 0);

    std::vector<frame> const sent{test_frame(42, 1), test_frame(1514, 2), test_frame(100, 3)};
    peer_send(folder, peer, sent);
    std::vector<int> lengths;
    lengths.reserve(sent.size() + 1);
    long allocations = -1;
    {
        allocation_counter count;
        for (std::size_t i = 0; i <= sent.size(); ++i)
            lengths.push_back(adapter.recv_dev(&buf));
        allocations = long(count.value());
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(lengths, (std::vector<int>{64, 1518, 104, 0}));
    run_command(cleanup);
}

TEST(NetdevAllocations, TapReceiveAllocatesNothing)
{
    expect_receiving_allocates_nothing<netdev_tap>("ip tuntap add dev zt0 mode tap && ip link set zt0 up", "zt0", "zt0",
                                                   "ip link delete zt0");
}

TEST(NetdevAllocations, PcapReceiveAllocatesNothing)
{
    expect_receiving_allocates_nothing<netdev_pcap>(
        "ip link add va type veth peer name vb && ip link set va up && ip link set vb up", "va", "vb",
        "ip link delete va");
}

} // namespace
