// A program built like zelk whose system is the big-endian SH-3 rig: it boots a flat guest image
// at every reset and runs the machine through the front end's machine manager, as a user's run
// goes. The guest's output is printed on standard output; its exit call ends the run.
//
// sh_probe IMAGE [options...]
#include "winentry.h"

#include "emucore.h"
#include "emuopts.h"

#include "probemain.h"
#include "shrig.h"

#include "osdoutput.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const image_path = zelk::test::take_probe_argument(args, "sh_probe", "IMAGE");
    if (!image_path)
        return 1;
    std::ifstream file(*image_path, std::ios::binary);
    std::vector<u8> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (image.empty())
    {
        osd_printf_error("%s: no image\n", *image_path);
        return 1;
    }
    zelk::test::sh_rig_state::s_boot_image = std::move(image);
    return zelk::test::run_probe_body([&] {
        options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
        options.set_system_name("shrig3be");
        return zelk::test::execute_machine_manager(options, osd);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
