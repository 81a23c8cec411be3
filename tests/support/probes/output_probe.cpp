// A program built like zelk whose one system is the lamp test system: the output tests run it
// as a real process with the program's own options ("output", "seconds_to_run",
// "state_directory" ...) and follow its outputs from outside.
//
// output_probe [options...]
#include "osd/sdl/winentry.h"

#include "emu/emuopts.h"

#include "tests/support/probemain.h"

#include <string>
#include <vector>

namespace
{

constexpr int OPTION_PRIORITY_CMDLINE = 151;

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    return zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name("lampsys");
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
