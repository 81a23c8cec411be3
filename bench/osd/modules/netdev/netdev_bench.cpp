/*
 * Times the receipt of one Ethernet frame through the tap adapter against a plain read() with a
 * zlib CRC-32. Each benchmark has its own tap interface, and a packet socket bound to that
 * interface sends a frame which then arrives at the tap's file. Sending happens outside the timed
 * part, so just the receiving side is measured. Each pass sends one frame and takes it out again
 * before the next. If the interfaces cannot be made, both benchmarks are skipped.
 */
#include "osd/modules/netdev/taptun.h"

#include "bench/support/benchsupport.h"
#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelk::test;

namespace
{

using zelk::bench::timed;

// Two taps, zb0 for the adapter and zb1 for the plain reads, made once.
bool make_taps()
{
    // The commands run on the first call, and the static keeps the outcome for both benchmarks.
    // Each step needs the one before it, and creating interfaces needs network administration
    // rights.
    static bool const made = std::system("ip tuntap add dev zb0 mode tap && ip link set zb0 up && "
                                         "ip tuntap add dev zb1 mode tap && ip link set zb1 up") == 0;
    return made;
}

// A packet socket that sends frames out of the interface, into its tap's file.
class frame_sender
{
public:
    explicit frame_sender(char const *ifname) : m_fd(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)))
    {
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        // Binding to the interface index is what directs the plain send() calls to this tap.
        address.sll_ifindex = int(::if_nametoindex(ifname));
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        m_frame.fill(0x5a);
        // The first six bytes are the destination; all ones is the broadcast address, so the frame
        // does not depend on the receiver's own address.
        std::memset(m_frame.data(), 0xff, 6);
    }
    ~frame_sender() { ::close(m_fd); }
    bool send() { return ::send(m_fd, m_frame.data(), m_frame.size(), 0) == ssize_t(m_frame.size()); }

private:
    int m_fd;
    // The largest untagged Ethernet frame without its check sequence: 14 bytes of header and 1500
    // of payload.
    std::array<u8, 1514> m_frame;
};

// Inherits the constructors and names recv_dev in its public part, so the benchmark can call it
// directly.
class receiving_tap : public netdev_tap
{
public:
    using netdev_tap::netdev_tap;
    using netdev_tap::recv_dev;
};

// One 1514-byte frame: read, checked and completed in the adapter's buffer.
void BM_tap_recv_dev(benchmark::State &state)
{
    if (!make_taps())
        return state.SkipWithError("cannot make taps");
    // Adds the network device that is looked up as "net" further down, so it has to be in place
    // before the machine is built.
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("net", TEST_NETWORK, 0); });
    test_machine machine(driver_rigplain);
    machine.start_and_reset();
    receiving_tap tap("zb0", &machine.device<test_network_device>("net"), 0);
    frame_sender sender("zb0");
    for (auto _ : state)
    {
        if (!sender.send())
            return state.SkipWithError("send failed");
        u8 *buf = nullptr;
        int length = 0;
        state.SetIterationTime(timed([&] { length = tap.recv_dev(&buf); }));
        // The 1514 bytes sent plus a four-byte check sequence. Any other length means the frame
        // did not come through whole, and its time would be worthless.
        if (length != 1518)
            return state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_tap_recv_dev)->UseManualTime();

// The same frame by read() from a tap file, and zlib's CRC-32 over it.
void BM_tap_read_crc32(benchmark::State &state)
{
    if (!make_taps())
        return state.SkipWithError("cannot make taps");
    // Non-blocking, so a missing frame shows up as a failed read and a skipped benchmark, not as a
    // hang.
    int const fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ifreq request{};
    std::strcpy(request.ifr_name, "zb1");
    // IFF_NO_PI leaves out the four-byte packet information header, so a read returns the bare
    // frame of 1514 bytes.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    if (fd < 0 || ::ioctl(fd, TUNSETIFF, &request) != 0)
        return state.SkipWithError("cannot attach zb1");
    // Follows the attach above, because a tap passes frames to a file only while one is attached.
    frame_sender sender("zb1");
    std::array<u8, 2048 + 4> buffer{};
    for (auto _ : state)
    {
        if (!sender.send())
            return state.SkipWithError("send failed");
        ssize_t got = 0;
        uLong crc = 0;
        state.SetIterationTime(timed(
            [&]
            {
                // One read returns one frame. A failed read gives -1, which is turned into a
                // length of zero before the checksum.
                got = ::read(fd, buffer.data(), 2048);
                crc = ::crc32(0, buffer.data(), uInt(got > 0 ? got : 0));
            }));
        benchmark::DoNotOptimize(crc);
        if (got != 1514)
            return state.SkipWithError("no frame");
    }
    ::close(fd);
}
BENCHMARK(BM_tap_read_crc32)->UseManualTime();

// Google Benchmark adds "/manual_time" to the name of a benchmark that uses manual time, so the
// suffix is needed to match.
ZELK_BENCH_RATIO("BM_tap_recv_dev/manual_time", "BM_tap_read_crc32/manual_time", 1.2);

} // namespace
