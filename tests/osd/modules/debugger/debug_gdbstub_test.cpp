#include "osd/modules/debugger/debug_gdbstub.h"
#include "osd/modules/debugger/debug_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/posixfile.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/machine.h"

#include "tests/support/debugrig.h"
#include "tests/support/debugsystems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

std::string frame(std::string const &body)
{
    unsigned sum = 0;
    for (char const c : body)
        sum += static_cast<unsigned char>(c);
    char tail[4];
    std::snprintf(tail, sizeof(tail), "#%02x", sum & 0xff);
    return "$" + body + tail;
}

// The stub over a socket pair, its client end kept here.
class stub_client
{
public:
    stub_client()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        m_client = fds[1];
        m_module = DEBUG_GDBSTUB();
        osd_options const options;
        m_module->init(options);
        m_stub = &dynamic_cast<debug_module &>(*m_module);
        EXPECT_TRUE(gdbstub_use_connection(*m_module, std::make_unique<osd::detail::posix_stream_file>(fds[0])));
    }
    ~stub_client() { ::close(m_client); }

    // A machine's first stop: the stub binds to it and sets up.
    void first_stop(zelk::test::debug_rig &rig)
    {
        m_rig = &rig;
        m_stub->init_debugger(rig.running());
        rig.console().set_visible_cpu(&rig.machine().device<device_t>("maincpu"));
        rig.cpu_state().set_execution_stopped();
        m_stub->wait_for_debugger(rig.machine().device<device_t>("maincpu"), true);
    }

    // One packet and its reply's body, served while stopped.
    std::string ask(std::string const &body)
    {
        std::string const packet = frame(body);
        EXPECT_EQ(::send(m_client, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
        m_stub->wait_for_debugger(m_rig->machine().device<device_t>("maincpu"), false);
        char buffer[20000];
        ssize_t const got = ::recv(m_client, buffer, sizeof(buffer), MSG_DONTWAIT);
        std::string reply(buffer, got > 0 ? std::size_t(got) : 0);
        std::size_t const hash = reply.find('#');
        if (reply.size() < 5 || reply[0] != '+' || reply[1] != '$' || hash == std::string::npos ||
            reply.size() < hash + 3)
            return "(no reply: " + reply + ")";
        std::string const body = reply.substr(2, hash - 2);
        if (frame(body) != reply.substr(1, hash + 2))
            return "(bad checksum: " + reply + ")";
        return body;
    }

private:
    std::unique_ptr<osd_module> m_module;
    debug_module *m_stub = nullptr;
    int m_client = -1;
    zelk::test::debug_rig *m_rig = nullptr;
};

zelk::test::debug_rig::configure_function with(device_type type)
{
    return [&type](machine_config &config) { config.device_add("maincpu", type, 1'000'000); };
}

// A hard reset makes a new machine: the open connection serves it, with its own processor,
// map and description, and nothing of the old machine is touched (the sanitizer builds see).
TEST(GdbStub, ANewMachineIsServedOnTheOpenConnection)
{
    stub_client client;
    {
        zelk::test::debug_rig first(with(GDB_M68000));
        client.first_stop(first);
        std::string const description = client.ask("qXfer:features:read:target.xml:0,1000");
        EXPECT_NE(description.find("<architecture>m68k</architecture>"), std::string::npos) << description;
        EXPECT_EQ(client.ask("p0"), "10203040");
        EXPECT_EQ(client.ask("Z2,1000,4"), "OK");
    }
    {
        zelk::test::debug_rig second(with(GDB_ARM7));
        client.first_stop(second);
        // The client has read a description: registers are served at once, in the new order.
        EXPECT_EQ(client.ask("p1"), "41312111");
        EXPECT_EQ(client.ask("pc"), "3412");
        std::string const description = client.ask("qXfer:features:read:target.xml:0,1000");
        EXPECT_NE(description.find("<architecture>arm</architecture>"), std::string::npos) << description;
        // The old machine's watchpoint is not this machine's.
        EXPECT_EQ(client.ask("z2,1000,4"), "E01");
        EXPECT_EQ(client.ask("m2000,4"), "efbeadde");
    }
}

// "m" on both byte orders, over words cut at odd addresses and past the RAM's end: the reply holds
// exactly the bytes that the space reads one by one.
TEST(GdbStub, MemoryReadsMatchTheSpaceByteByByte)
{
    for (auto const *type : {&GDB_M68000, &GDB_ARM7})
    {
        stub_client client;
        zelk::test::debug_rig rig(with(*type));
        client.first_stop(rig);
        address_space &space = *rig.machine().device<cpu_device>("maincpu").space_ptr(0);
        for (offs_t a = 0; a < 16; ++a)
        {
            space.write_byte(0x3000 + a, u8(0xa0 + a));
            space.write_byte(0xfff8 + a / 2, u8(0x50 + a));
        }
        struct row
        {
            offs_t address;
            unsigned length;
        } const rows[] = {{0x3000, 16}, {0x3001, 7}, {0x3003, 1}, {0xfff9, 14}, {0x10001, 3}, {0x2ffd, 0x409}};
        for (row const &r : rows)
        {
            std::string expected;
            for (unsigned i = 0; i < r.length; ++i)
            {
                char text[3];
                std::snprintf(text, sizeof(text), "%02x", space.read_byte(r.address + i));
                expected += text;
            }
            char request[32];
            std::snprintf(request, sizeof(request), "m%x,%x", r.address, r.length);
            EXPECT_EQ(client.ask(request), expected) << type->shortname() << " " << request;
        }
        // A bus word goes out in the bus's byte order.
        space.write_word(0x3010, 0x1234);
        EXPECT_EQ(client.ask("m3010,2"), type == &GDB_M68000 ? "1234" : "3412") << type->shortname();
    }
}

} // namespace
