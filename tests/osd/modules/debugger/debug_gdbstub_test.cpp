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
#include "emu/render/render.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The lines of a monitor command's reply, or the reply itself when it is not hexadecimal text.
std::vector<std::string> monitor_lines(std::string const &reply)
{
    if (reply.size() % 2 || reply.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {reply};
    std::vector<std::string> lines;
    std::string text;
    for (std::size_t i = 0; i < reply.size(); i += 2)
        text.push_back(char(std::stoi(reply.substr(i, 2), nullptr, 16)));
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string hex_of(std::string_view text)
{
    std::string hex;
    for (char const c : text)
    {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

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

// Every command that names a file, as a client's monitor command: an absolute path and a folder
// are refused with one line and leave no file anywhere; a plain name is accepted and its file is
// written in the working folder or in the command's own program folder. Scripts are refused.
TEST(GdbStub, MonitorCommandsNameOnlyPlainFiles)
{
    zelk::test::scoped_working_folder cwd;
    zelk::test::temp_folder outside;
    std::filesystem::create_directories("sub");
    std::string const states = cwd / "states", snaps = cwd / "snaps", comments = cwd / "comments";
    stub_client client;
    zelk::test::debug_rig rig(
        [](machine_config &config)
        {
            config.device_add("maincpu", GDB_M68000, 1'000'000);
            zelk::test::add_plain_screen(config, "screen");
        },
        [&](emu_options &options)
        {
            options.set_value("state_directory", states.c_str(), 151);
            options.set_value("snapshot_directory", snaps.c_str(), 151);
            options.set_value("comment_directory", comments.c_str(), 151);
        });
    rig.running().render().target_alloc(); // a window shows the screen, so it can be snapped
    client.first_stop(rig);
    auto const monitor = [&client](std::string const &line)
    { return monitor_lines(client.ask("qRcmd," + hex_of(line))); };
    ASSERT_EQ(monitor("cheatinit"),
              (std::vector<std::string>{"65536 cheat locations initialized for Test 68000 ':maincpu' program space"}));

    std::string const system = rig.running().basename();
    struct row
    {
        char const *command; // "%s" stands for the name
        char const *refusal; // why the scope refuses a name: "may not run scripts" refuses them all
        std::function<std::string(std::string const &)> placed = {}; // a name's file, when not the name itself
    } const rows[] = {
        {"dump %s,0,10", "may not name a folder"},
        {"save %s,0,10", "may not name a folder"},
        {"memdump %s", "may not name a folder"},
        {"dasm %s,0,10", "may not name a folder"},
        {"strdump %s,2000,10", "may not name a folder"},
        {"condump %s", "may not name a folder"},
        {"trace %s", "may not name a folder"},
        {"cheatlist %s", "may not name a folder"},
        {"dumpkbd %s", "may not name a folder"},
        {"statesave %s", "may not name a folder",
         [&](std::string const &name) { return states + "/" + system + "/" + name + ".sta"; }},
        {"snap %s", "may not name a folder", [&](std::string const &name) { return snaps + "/" + name + ".png"; }},
        {"source %s", "may not run scripts"},
    };
    for (row const &r : rows)
    {
        std::string const word = std::string(r.command).substr(0, std::string(r.command).find(' '));
        auto const file = [&r](std::string const &name) { return r.placed ? r.placed(name) : name; };
        for (std::string const &refused : {outside / word, "sub/" + word, "../" + word})
        {
            std::string const line = util::string_format(r.command, refused);
            EXPECT_EQ(monitor(line),
                      std::vector<std::string>{"Remote commands " + std::string(r.refusal) + ": " + refused})
                << line;
            EXPECT_FALSE(std::filesystem::exists(refused)) << line;
            EXPECT_FALSE(std::filesystem::exists(file(refused))) << line;
        }
        std::string const plain = "plain_" + word;
        std::string const line = util::string_format(r.command, plain);
        std::vector<std::string> const out = monitor(line);
        if (std::string_view(r.refusal) == "may not run scripts")
        {
            EXPECT_EQ(out, std::vector<std::string>{"Remote commands may not run scripts: " + plain}) << line;
            continue;
        }
        for (std::string const &said : out)
            EXPECT_FALSE(said.starts_with("Remote commands")) << line << ": " << said;
        EXPECT_TRUE(std::filesystem::is_regular_file(file(plain))) << line << ": " << testing::PrintToString(out);
    }
    monitor("trace off");

    // The comment file has no name of its own: only the comment folder's file is written.
    EXPECT_EQ(monitor("comsave " + outside / "c"),
              (std::vector<std::string>{">comsave " + outside / "c", " ^", "too many parameters for command"}));
    EXPECT_EQ(monitor("comadd 0,start"), std::vector<std::string>{});
    EXPECT_EQ(monitor("comsave"), std::vector<std::string>{"Comment successfully saved"});
    EXPECT_TRUE(std::filesystem::is_regular_file(comments + "/" + system + ".cmt"));
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

} // namespace
