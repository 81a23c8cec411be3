/*
 * Builds the frames, packet peers and emulated network machine that the network adapter tests
 * share. Frames travel to and from a Python helper as lines of hex: peer_send writes them to a
 * file and runs the sender, while peer_receiver starts a background command, waits for its ready
 * line, and is then asked for what arrived.
 */
#include "netdevrig.h"

#include "emu/machine.h"

#include <zlib.h>

#include <sys/wait.h>

namespace zelk::test
{

frame test_frame(int length, u8 seed)
{
    frame bytes{0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02, 0x88, 0xb5};
    for (int i = int(bytes.size()); i < length; ++i)
        bytes.push_back(u8(seed + i * 7));
    // Cuts the 14-byte header when length is smaller, so a length of 1 leaves the single byte
    // 0x02; longer frames already have the right size.
    bytes.resize(std::size_t(length));
    return bytes;
}

std::string to_hex(frame const &bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (u8 const byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

frame from_hex(std::string const &text)
{
    frame bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(u8(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

frame wire_form(frame bytes)
{
    // Padding comes before the CRC, which therefore covers it; with the four check bytes a 42-byte
    // frame becomes 64 and a 1514-byte one 1518.
    if (bytes.size() < 60)
        bytes.resize(60, 0);
    uLong const crc = ::crc32(::crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size()));
    for (int i = 0; i < 4; ++i)
        bytes.push_back(u8(crc >> (8 * i)));
    return bytes;
}

void sh(std::string const &command)
{
    command_result const result = run_command(command);
    EXPECT_EQ(result.status, 0) << command;
}

background_command::background_command(std::string const &command) : m_pipe(::popen(command.c_str(), "r")) {}

background_command::~background_command()
{
    wait();
}

// End of output and a blank line both give an empty string, so rest() stops at the first of
// either.
std::string background_command::line()
{
    std::string text;
    if (!m_pipe)
        return text;
    for (int c; (c = std::fgetc(m_pipe)) != EOF && c != '\n';)
        text += char(c);
    return text;
}

std::vector<std::string> background_command::rest()
{
    std::vector<std::string> lines;
    for (std::string text; !(text = line()).empty();)
        lines.push_back(text);
    return lines;
}

int background_command::wait()
{
    if (!m_pipe)
        return -1;
    int const status = ::pclose(m_pipe);
    // Cleared so that the destructor's wait() does not close the pipe a second time.
    m_pipe = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void peer_send(temp_folder const &folder, std::string const &iface, std::vector<frame> const &frames)
{
    std::string text;
    for (frame const &bytes : frames)
        text += to_hex(bytes) + "\n";
    std::string const file = folder / "frames.hex";
    write_file(file, text);
    sh(shell_quote(ZELK_PYTHON3) + " " + shell_quote(ZELK_PACKET_PEER) + " send " + iface + " " + shell_quote(file));
}

peer_receiver::peer_receiver(std::string const &iface, int count, double seconds)
    : m_peer(shell_quote(ZELK_PYTHON3) + " " + shell_quote(ZELK_PACKET_PEER) + " recv " + iface + " " +
             std::to_string(count) + " " + std::to_string(seconds))
{
    // Blocks until the helper reports ready, so that a test does not send frames too early.
    EXPECT_EQ(m_peer.line(), "ready");
}

std::vector<frame> peer_receiver::frames()
{
    std::vector<frame> got;
    for (std::string const &text : m_peer.rest())
        got.push_back(from_hex(text));
    EXPECT_EQ(m_peer.wait(), 0);
    return got;
}

network_rig::network_rig()
    : m_rig([](machine_config &config, rig_state &) { config.device_add("net", TEST_NETWORK, 0); })
{
    // s_mtu is static and outlives the rig, so it is set before the machine is built, and the
    // destructor restores 1500 after the machine is gone.
    test_network_device::s_mtu = MTU;
    m_machine = std::make_unique<test_machine>(driver_rigplain);
    m_machine->start_and_reset();
}

network_rig::~network_rig()
{
    m_machine.reset();
    test_network_device::s_mtu = 1500;
}

void network_rig::run_for(attotime const &span)
{
    m_machine->run_until(m_machine->machine().time() + span);
}

} // namespace zelk::test
