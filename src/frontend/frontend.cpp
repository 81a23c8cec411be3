// The program's front end: one cli_frontend per run.
#include "clifront.h"

#include "emu/emuinfo.h"

int emulator_info::start_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    cli_frontend frontend(options, osd);
    return frontend.execute(args);
}

int emulator_info::start_frontend(emu_options &options, osd_interface &osd, int argc, char **argv)
{
    // A named vector is needed because the other overload takes a non-const reference. The program
    // name in argv[0] is kept as the first element.
    std::vector<std::string> args(argv, argv + argc);
    return start_frontend(options, osd, args);
}
