// A program built like zelk over the media test system medsys, which holds one test image
// device (instance "cartridge").
//
// media_probe [options...]: runs medsys with the program's own command-line options and
// returns the run's exit code.
#include "osd/sdl/winentry.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"

#include "tests/support/imagedevices.h"
#include "tests/emu/media/mediasystems.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    zelk::test::media_state::s_configure = [](machine_config &config, device_t &)
    { config.device_add("cart", TEST_IMAGE_DEVICE, 0); };
    return zelk::test::run_probe_body(
        [&]
        {
            // The system first, so that its image options exist when the command line names them.
            options.set_system_name("medsys");
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
