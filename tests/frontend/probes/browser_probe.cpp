// The program's real entry and front end over the selection menus' test systems
// (zelk_browser_test). The test systems run until the user or -seconds_to_run ends them.
#include "winentry.h"

#include "emuinfo.h"

#include "runsystems.h"

int main(int argc, char *argv[])
{
    zelk::test::run_scenario_scope const scenario(zelk::test::run_scenario{attotime::never, {}, {}});
    return osd_main(argc, argv,
                    [](emu_options &options, osd_interface &osd, std::vector<std::string> &args)
                    { return emulator_info::start_frontend(options, osd, args); });
}
