// A program built like zelk whose system is the cassette test system: the tape deck tests run it
// as a real process, with the program's own options.
//
// cass_probe <system> [-muted | -record] [options...]
// -muted sets the deck's speaker bit at reset, -record records a 500 Hz square wave for 2 s; the
// default plays the tape and counts its zero crossings.
#include "osd/sdl/winentry.h"

#include "emu/emuopts.h"

#include "tests/support/cassette/casssystems.h"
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
            std::optional<std::string> const system = zelk::test::take_probe_argument(args, "cass_probe", "<system>");
            if (!system)
                return 1;
            using mode = zelk::test::cassette_tester::mode;
            for (auto it = args.begin() + 1; it != args.end();)
            {
                if (*it == "-muted" || *it == "-record")
                {
                    zelk::test::cassette_tester::s_mode = *it == "-muted" ? mode::MUTED : mode::RECORD;
                    it = args.erase(it);
                }
                else
                    ++it;
            }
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
