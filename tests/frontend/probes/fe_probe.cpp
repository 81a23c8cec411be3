// The program's real entry and front end over the front-end test systems (zelk_fe_test), or
// over the broken ones (zelk_fe_broken). One extra command option, "listfoo", is added that
// nobody handles.
#include "osd/sdl/winentry.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"

namespace
{

options_entry const s_probe_commands[] = {
    {nullptr, nullptr, core_options::option_type::HEADER, "PROBE COMMANDS"},
    {"listfoo", "0", core_options::option_type::COMMAND, "a command nobody handles"},
    {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    options.add_entries(s_probe_commands);
    return emulator_info::start_frontend(options, osd, args);
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
