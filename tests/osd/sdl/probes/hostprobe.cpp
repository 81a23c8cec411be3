// A program built like zelk, whose front end is a test fixture: the entry-point tests run it as
// a real process and signal it, redirect it, or watch its message boxes.
//
// ZELK_PROBE_MODE picks the fixture:
//   wait      wait (at most 30 s) for a signal, then return 0
//   machine   start a machine over the host, loop on the exit request (at most 30 s), run the
//             machine's exit notifiers, say so on stdout and signal readiness again, then return 0
//             (ZELK_PROBE_STUCK=1: never look at the request; ZELK_PROBE_LINGER=1: wait at most
//             30 s more before returning)
//   messages  print 100 short messages and then one of 300 bytes on the info channel, return 0
//   gui       errors to message boxes: print ZELK_PROBE_ERRORS errors (default 1), then return
//             0; with ZELK_PROBE_BOX=fifo each box says "box N: text" on stdout and stays open
//             until a line arrives on the fifo named by ZELK_PROBE_BOX_FIFO
// With ZELK_PROBE_GUI=1 errors go to message boxes in any mode.
// Readiness is written ("ready\n") to the descriptor in ZELK_PROBE_READY_FD, when set.
#include "osd/sdl/winentry.h"
#include "osd/sdl/winmain.h"
#include "osd/sdl/winuierror.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

std::string env(char const *name)
{
    char const *const value = std::getenv(name);
    return value ? value : "";
}

void signal_ready()
{
    std::string const fd = env("ZELK_PROBE_READY_FD");
    if (fd.empty())
        return;
    static char const ready[] = "ready\n";
    [[maybe_unused]] ssize_t const written = ::write(std::atoi(fd.c_str()), ready, sizeof(ready) - 1);
}

constexpr auto LONGEST_WAIT = std::chrono::seconds(30);

int wait_fixture()
{
    signal_ready();
    std::this_thread::sleep_for(LONGEST_WAIT);
    return 0;
}

int machine_fixture(emu_options &options, osd_interface &osd)
{
    running_machine machine(options, osd);
    osd.init(machine);
    signal_ready();
    auto const deadline = std::chrono::steady_clock::now() + LONGEST_WAIT;
    // A machine that never looks at the request stands for one that is stuck.
    bool const stuck = env("ZELK_PROBE_STUCK") == "1";
    while (!machine.exit_pending() && std::chrono::steady_clock::now() < deadline)
    {
        if (!stuck && osd_take_exit_request())
            machine.schedule_exit();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    osd_printf_info("exit notifiers done, machine current: %s\n", g_current_machine.load() ? "yes" : "no");
    signal_ready();
    // Waiting for a second console event, which now finds no machine.
    if (env("ZELK_PROBE_LINGER") == "1")
        std::this_thread::sleep_for(LONGEST_WAIT);
    return 0;
}

int messages_fixture()
{
    for (int i = 0; i < 100; ++i)
        osd_printf_info("m%02d\n", i);
    osd_printf_info("%s\n", std::string(299, 'L'));
    signal_ready();
    return 0;
}

int gui_fixture()
{
    int const errors = env("ZELK_PROBE_ERRORS").empty() ? 1 : std::atoi(env("ZELK_PROBE_ERRORS").c_str());
    for (int i = 0; i < errors; ++i)
        osd_printf_error("error %d\n", i + 1);
    signal_ready();
    return 0;
}

int fixture_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &)
{
    std::string const mode = env("ZELK_PROBE_MODE");
    if (mode == "wait")
        return wait_fixture();
    if (mode == "machine")
        return machine_fixture(options, osd);
    if (mode == "messages")
        return messages_fixture();
    if (mode == "gui")
        return gui_fixture();
    std::fprintf(stderr, "hostprobe: unknown mode '%s'\n", mode.c_str());
    return 99;
}

// Boxes that report themselves and stay open until the test releases them.
void fifo_box(std::string const &text, char const *caption)
{
    static int count = 0;
    std::printf("box %d (%s): %s", ++count, caption, text.c_str());
    std::fflush(stdout);
    std::ifstream release(env("ZELK_PROBE_BOX_FIFO"));
    std::string line;
    std::getline(release, line);
}

} // namespace

int main(int argc, char *argv[])
{
    if (env("ZELK_PROBE_GUI") == "1")
        win_set_gui_mode_override(true);
    if (env("ZELK_PROBE_MODE") == "gui")
    {
        win_set_gui_mode_override(true);
        if (env("ZELK_PROBE_BOX") == "fifo")
            winui_output_error::set_message_box_function(fifo_box);
    }
    return osd_main(argc, argv, fixture_frontend);
}
