// The program's real entry and front end over the selection menus' test systems
// (zelk_browser_test). The test systems run until the user or -seconds_to_run ends them. With
// ZELK_PROBE_SHOT_FILE set, every frame that finds that file removes it, writes the software
// renderer's drawing of the window's primitive list to the file ZELK_PROBE_SHOT_PNG names and
// prints "shot".
#include "winentry.h"

#include "emuinfo.h"
#include "machine.h"
#include "zelkmgr.h"

#include "runsystems.h"
#include "softshot.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    zelk::test::run_scenario_scope const scenario(zelk::test::run_scenario{attotime::never, {}, {}});
    if (std::getenv("ZELK_PROBE_SHOT_FILE") && std::getenv("ZELK_PROBE_SHOT_PNG"))
        zelk_machine_manager::set_machine_hook(
            [](running_machine &machine)
            {
                machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate([] {
                    if (std::remove(std::getenv("ZELK_PROBE_SHOT_FILE")) != 0)
                        return;
                    zelk::test::write_window_soft_png(std::getenv("ZELK_PROBE_SHOT_PNG"), false);
                    std::fputs("shot\n", stdout);
                    std::fflush(stdout);
                }));
            });
    return osd_main(argc, argv,
                    [](emu_options &options, osd_interface &osd, std::vector<std::string> &args)
                    { return emulator_info::start_frontend(options, osd, args); });
}
