// A program built like zelk whose one system is the Lua tests' luatest: the window judges run it
// as a real process with the program's own options ("artpath", "pluginspath", "video",
// "seconds_to_run" ...). The system runs until the options or a script end it.
//
// luatest_probe [options...]
#include "osd/sdl/winentry.h"

#include "emu/emuopts.h"

#include "tests/support/lua/luasystems.h"
#include "tests/support/probemain.h"
#include "tests/support/runsystems.h"

#include <string>
#include <vector>

namespace
{

constexpr int OPTION_PRIORITY_CMDLINE = 151;

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    zelk::test::run_scenario scenario;
    scenario.exit_after = attotime::never;
    zelk::test::run_scenario_scope const scope(std::move(scenario));
    return zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name("luatest");
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
