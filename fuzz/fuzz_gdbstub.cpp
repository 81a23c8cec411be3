// Bytes from a GDB client: the input goes to the GDB stub over a socket pair, as a client would
// send it, on a machine whose processor has a register map ("m68000"); the replies are drained
// and dropped. Packets that resume execution are followed by a new stop, as the debugger core
// would make one. No input may crash, hang or throw, and the stub ends when the input does.
#include "fuzzsupport.h"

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

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

struct fuzz_rig
{
    fuzz_rig()
        : rig(std::make_unique<zelk::test::debug_rig>([](machine_config &config)
                                                      { config.device_add("maincpu", GDB_M68000, 1'000'000); }))
    {
        // The stub writes to a pair whose other end may have gone.
        std::signal(SIGPIPE, SIG_IGN);
    }

    zelk::fuzz::scratch_working_folder folder{"zelk-fuzz-gdbstub"};
    std::unique_ptr<zelk::test::debug_rig> rig;
};

fuzz_rig &rig()
{
    static fuzz_rig s_rig;
    return s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    fuzz_rig &r = rig();
    zelk::fuzz::capture().clear();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        zelk::fuzz::contract_broken("no socket pair");
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    std::unique_ptr<osd_module> module = DEBUG_GDBSTUB();
    osd_options const options;
    module->init(options);
    auto &stub = dynamic_cast<debug_module &>(*module);
    if (!gdbstub_use_connection(*module, std::make_unique<osd::detail::posix_stream_file>(fds[0])))
        zelk::fuzz::contract_broken("not the stub");
    running_machine &machine = r.rig->running();
    stub.init_debugger(machine);
    device_t &cpu = *machine.root_device().subdevice("maincpu");
    machine.debugger().console().set_visible_cpu(&cpu);

    // The client: sends the input and then hangs up; its replies are read and dropped.
    std::atomic<bool> stub_closed = false;
    int const client = fds[1];
    std::thread reader(
        [client, &stub_closed]
        {
            char buffer[4096];
            while (::recv(client, buffer, sizeof(buffer), 0) > 0)
            {
            }
            stub_closed = true;
        });
    std::thread writer(
        [client, data, size]
        {
            std::size_t done = 0;
            while (done < size)
            {
                ssize_t const put = ::send(client, data + done, size - done, MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                done += std::size_t(put);
            }
            ::shutdown(client, SHUT_WR);
        });

    try
    {
        debugger_cpu &state = machine.debugger().cpu();
        state.set_execution_stopped();
        bool first = true;
        // Each pass serves what has arrived; the client's end of stream ends the stub's session.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stub_closed && std::chrono::steady_clock::now() < deadline)
        {
            if (state.is_stopped())
            {
                stub.wait_for_debugger(cpu, first);
                first = false;
            }
            else
            {
                stub.debugger_update();
                state.set_execution_stopped();
                first = true;
            }
        }
    }
    catch (...)
    {
        zelk::fuzz::contract_broken("the stub threw");
    }
    if (!stub_closed)
        zelk::fuzz::contract_broken("the stub kept a finished client");
    writer.join();
    reader.join();
    ::close(client);
    module.reset();
    // Points the client set stay with the machine: clear them for the next input.
    cpu.debug()->breakpoint_clear_all();
    cpu.debug()->watchpoint_clear_all();
    machine.debugger().cpu().set_execution_stopped();
    return 0;
}
