// A program built like zelk whose systems are the ROM test systems.
//
// rom_probe SYSTEM [options...]: runs SYSTEM with the program's own command-line options and
// returns the run's exit code. The systems exit by themselves once they run.
#include "winentry.h"

#include "emucore.h"
#include "emuopts.h"
#include "zelkmgr.h"

#include "osdoutput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    if (args.size() < 2)
    {
        osd_printf_error("usage: rom_probe SYSTEM [options...]\n");
        return 1;
    }
    std::string const system = args[1];
    args.erase(args.begin() + 1);

    int result = 0;
    try
    {
        options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
        options.set_system_name(system);
        zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
        result = manager->execute();
        zelk_machine_manager::destroy();
    }
    catch (emu_fatalerror const &error)
    {
        osd_printf_error("%s\n", error.what());
        result = error.exit_code() ? error.exit_code() : EMU_ERR_FATALERROR;
    }
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
