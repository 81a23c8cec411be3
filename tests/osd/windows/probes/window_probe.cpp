// The program's real entry and front end over the empty driver and the window test systems
// (zelk_window_probe). After the first drawn frame it prints "ready" on standard output. Every
// window switches between windowed and full screen at each frame listed in ZELK_PROBE_TOGGLES
// (comma-separated), and at the first frame that finds the file ZELK_PROBE_TOGGLE_FILE names,
// which it then removes; after each switch it prints "toggled".
#include "winentry.h"
#include "winwindow.h"

#include "runsystems.h"
#include "windowsystems.h"

#include "emuinfo.h"
#include "emuopts.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::uint64_t> toggle_frames()
{
    std::set<std::uint64_t> frames;
    if (char const *const list = std::getenv("ZELK_PROBE_TOGGLES"))
    {
        std::istringstream words(list);
        for (std::string word; std::getline(words, word, ',');)
            frames.insert(std::strtoull(word.c_str(), nullptr, 10));
    }
    return frames;
}

void toggle_full_screen()
{
    video_config.is_windowed = !video_config.is_windowed;
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
        if (auto *const own = dynamic_cast<win_window_info *>(window.get()))
            own->set_fullscreen(!video_config.is_windowed);
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    return emulator_info::start_frontend(options, osd, args);
}

} // namespace

int main(int argc, char *argv[])
{
    // The systems run until -seconds_to_run or the user ends them.
    zelk::test::run_scenario::current().exit_after = attotime::never;
    std::set<std::uint64_t> const toggles = toggle_frames();
    zelk::test::window_frame_hook() = [toggles](running_machine &, std::uint64_t frame)
    {
        if (frame == 2)
        {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        char const *const trigger = std::getenv("ZELK_PROBE_TOGGLE_FILE");
        bool const asked = trigger && std::remove(trigger) == 0;
        if (toggles.count(frame) || asked)
        {
            toggle_full_screen();
            std::fputs("toggled\n", stdout);
            std::fflush(stdout);
        }
    };
    return osd_main(argc, argv, probe_frontend);
}
