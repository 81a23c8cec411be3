// A program built like zelk whose system is the big-endian SH-3 rig: it boots a flat guest image
// at every reset and runs the machine through the front end's machine manager, as a user's run
// goes. Standard output carries the guest's output bytes alone; the probe's and the program's own
// lines go to standard error. The guest's exit call ends the run, and its code is the probe's
// exit code, as under qemu-user. A run that ends otherwise, an exception and output that cannot
// be written end with a non-zero code and a line on standard error.
//
// sh_probe IMAGE [options...]
#include "osd/sdl/winentry.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"
#include "tests/support/sh/shrig.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The host's note on -video none without -seconds_to_run: here the guest's exit call ends the run.
constexpr char VIDEO_NONE_NOTE[] = "Warning: -video none doesn't make much sense without -seconds_to_run";

// Every line for standard output goes to standard error instead; errors and warnings go on down.
class own_lines_to_stderr : public osd_output
{
public:
    bool verbose = false;

    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        switch (channel)
        {
        case OSD_OUTPUT_CHANNEL_ERROR:
            chain_output(channel, args);
            break;
        case OSD_OUTPUT_CHANNEL_WARNING:
            if (!util::string_format(args).starts_with(VIDEO_NONE_NOTE))
                chain_output(channel, args);
            break;
        case OSD_OUTPUT_CHANNEL_VERBOSE:
            if (verbose)
                util::stream_format(std::cerr, args);
            break;
        case OSD_OUTPUT_CHANNEL_INFO:
        case OSD_OUTPUT_CHANNEL_LOG:
            util::stream_format(std::cerr, args);
            break;
        default:
            break;
        }
        std::cerr.clear();
    }
};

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

    own_lines_to_stderr own_lines;
    osd_output::push(&own_lines);
    std::optional<u32> exit_code;
    zelk_machine_manager::set_machine_hook(
        [&exit_code](running_machine &machine)
        {
            machine.add_notifier(MACHINE_NOTIFY_EXIT,
                                 machine_notify_delegate(
                                     [&machine, &exit_code]
                                     {
                                         if (auto *const rig =
                                                 dynamic_cast<zelk::test::sh_rig_state *>(&machine.root_device()))
                                             exit_code = rig->m_exit_code;
                                     }));
        });
    int result = zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            own_lines.verbose = options.int_value("verbose") != 0;
            options.set_system_name("shrig3be");
            return zelk::test::execute_machine_manager(options, osd);
        },
        true);
    zelk_machine_manager::set_machine_hook(nullptr);

    if (result == 0)
    {
        if (exit_code)
            result = int(*exit_code & 0xff);
        else
        {
            osd_printf_error("sh_probe: the run ended before the guest's exit call\n");
            result = 1;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
    {
        osd_printf_error("sh_probe: cannot write the guest's output\n");
        result = result ? result : 1;
    }
    osd_output::pop(&own_lines);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
