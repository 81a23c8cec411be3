// What the adapter tests share: frames and their wire form by zlib, shell steps inside the
// test's namespace, the Python packet peer, and a rig machine with one network device.
#ifndef ZELK_TESTS_OSD_MODULES_NETDEV_NETDEVRIG_H
#define ZELK_TESTS_OSD_MODULES_NETDEV_NETDEVRIG_H

#include "lib/util/coretypes.h"
#include "emu/emucore.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

using frame = std::vector<u8>;

// Ethernet addresses 02:00:00:00:00:01 to 02:00:00:00:00:02, type 0x88b5 (local
// experiments), then a pattern of the seed; cut to `length` when that is shorter.
frame test_frame(int length, u8 seed);
std::string to_hex(frame const &bytes);
frame from_hex(std::string const &text);
// The frame as the card must hear it: zeros up to 60 bytes, then zlib's CRC-32, least
// significant byte first.
frame wire_form(frame bytes);

// Runs a shell command and expects it to succeed.
void sh(std::string const &command);

// A command started in the background, its standard output (and error, when asked) read
// line by line; waited for on destruction.
class background_command
{
public:
    explicit background_command(std::string const &command);
    ~background_command();
    background_command(background_command const &) = delete;
    background_command &operator=(background_command const &) = delete;

    // The next line without its line end; empty at the end of output.
    std::string line();
    // Every line left, then the exit status.
    std::vector<std::string> rest();
    int wait();

private:
    std::FILE *m_pipe;
};

// Sends the frames, in order, from a packet socket bound to the interface.
void peer_send(temp_folder const &folder, std::string const &iface, std::vector<frame> const &frames);

// A packet socket bound to the interface that takes up to `count` incoming frames.
class peer_receiver
{
public:
    peer_receiver(std::string const &iface, int count, double seconds = 5.0);
    std::vector<frame> frames();

private:
    background_command m_peer;
};

// A rig machine with the network device ":net" on a 10 Mbit/s link of MTU 3000: frames up to
// 2052 bytes reach it, and the host is polled 1310720 / 3000 = 436 times a second.
class network_rig
{
public:
    static constexpr u32 MTU = 3000;
    static constexpr attoseconds_t POLL = ATTOSECONDS_PER_SECOND / (1310720 / MTU);

    network_rig();
    ~network_rig();

    test_network_device &net() { return m_machine->device<test_network_device>("net"); }
    test_machine &machine() { return *m_machine; }
    // Runs the machine for that much more emulated time.
    void run_for(attotime const &span);

private:
    rig_configuration m_rig;
    std::unique_ptr<test_machine> m_machine;
};

} // namespace zelk::test

#endif
