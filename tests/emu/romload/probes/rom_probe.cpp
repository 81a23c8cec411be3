// A program built like zelk whose systems are the ROM test systems and chdsys, which also takes
// chdsys's option.
//
// rom_probe SYSTEM [options...]: runs SYSTEM with the program's own command-line options and
// returns the run's exit code. The systems exit by themselves once they run.
#include "osd/sdl/winentry.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "frontend/zelkmgr.h"

#include "tests/support/chdsystems.h"
#include "tests/support/probemain.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const system = zelk::test::take_probe_argument(args, "rom_probe", "SYSTEM");
    if (!system)
        return 1;
    return zelk::test::run_probe_body(
        [&]
        {
            options.add_entries(zelk::test::chdsys_options);
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name(*system);
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
