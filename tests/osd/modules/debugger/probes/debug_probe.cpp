// The program's real entry and front end over the debugger test systems (zelk_debug_test).
#include "osd/sdl/winentry.h"

#include "emu/emuinfo.h"

namespace
{

int frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    return emulator_info::start_frontend(options, osd, args);
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, frontend);
}
