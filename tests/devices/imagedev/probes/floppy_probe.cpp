// A program built like zelk whose systems are the floppy test systems: the drive tests run it
// as a real process, with the program's own options and a window where they ask for one.
//
// floppy_probe <system> [-headkeys | -stepphases | -headstill | -writetrack | -readtracks] [options...]
// -headkeys moves drive 0's head by the Right and Left keys, -stepphases steps it in the three
// phases of the sound tests, -headstill leaves it alone, -writetrack formats track 40, head 0
// with its sectors filled with 0xA5, -readtracks reads every track's PC sectors into outputs;
// the default sweeps it.
#include "osd/sdl/winentry.h"

#include "emu/emuopts.h"

#include "tests/support/floppy/floppysystems.h"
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
            std::optional<std::string> const system = zelk::test::take_probe_argument(args, "floppy_probe", "<system>");
            if (!system)
                return 1;
            using mode = zelk::test::floppy_test_controller::head_mode;
            for (auto it = args.begin() + 1; it != args.end();)
            {
                if (*it == "-headkeys" || *it == "-stepphases" || *it == "-headstill" || *it == "-writetrack" ||
                    *it == "-readtracks")
                {
                    zelk::test::floppy_test_controller::s_mode = *it == "-headkeys"     ? mode::KEYS
                                                                 : *it == "-stepphases" ? mode::SOUND_PHASES
                                                                 : *it == "-headstill"  ? mode::STILL
                                                                 : *it == "-writetrack" ? mode::WRITE_TRACK
                                                                                        : mode::READ_TRACKS;
                    it = args.erase(it);
                }
                else
                    ++it;
            }
            // The system first: its image and slot options exist only then.
            options.set_system_name(*system);
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
