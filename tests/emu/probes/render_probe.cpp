// A program built like zelk whose system is the run rig's testsys with the two 320 x 240 RGB32
// screens of the screen rig, each drawing the recorder's pattern: the headless targets are
// checked through the machine's real start.
//
//   render_probe [options...]
//
// After three frames of the running machine, for each of the host's targets: the screens its current view shows and the
// latest primitive list drawn by the software renderer at the target's size, compared with the
// screen's visible pixels. It prints one line per target,
//   target I: WxH, view shows screen S alone, D of N pixels differ
// then ends the run.
#include "osd/sdl/winentry.h"
#include "osd/sdl/winmain.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendersw.h"
#include "emu/screen.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"
#include "tests/support/runsystems.h"
#include "tests/support/screensystems.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

void report(running_machine &machine, windows_osd_interface &host)
{
    std::vector<screen_device *> screens;
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
        screens.push_back(&screen);
    std::printf("%zu targets for %zu screens\n", host.targets().size(), screens.size());
    for (std::size_t i = 0; i < host.targets().size(); ++i)
    {
        render_target const &target = *host.targets()[i];
        render_primitive_list *const list = host.latest_list(i);
        layout_view const *const view = target.current_view();
        if (!list || !view)
        {
            std::printf("target %zu: no list\n", i);
            continue;
        }
        int shown = -1;
        if (view->visible_screens().size() == 1)
            for (std::size_t s = 0; s < screens.size(); ++s)
                if (&view->visible_screens()[0].get() == screens[s])
                    shown = int(s);
        int const width = target.width(), height = target.height();
        std::vector<u32> drawn(std::size_t(width) * height, 0);
        list->acquire_lock();
        software_renderer_nearest::draw_primitive_list(*list, drawn.data(), width, height, u32(width));
        list->release_lock();
        std::size_t differ = drawn.size();
        if (shown >= 0)
        {
            rectangle const &area = screens[std::size_t(shown)]->visible_area();
            std::vector<u32> pixels(std::size_t(area.width()) * area.height());
            if (area.width() == width && area.height() == height &&
                screens[std::size_t(shown)]->pixels(pixels.data(), pixels.size()))
            {
                differ = 0;
                for (std::size_t p = 0; p < pixels.size(); ++p)
                    differ += (pixels[p] & 0xffffff) != (drawn[p] & 0xffffff);
            }
        }
        std::printf("target %zu: %dx%d, view shows screen %d alone, %zu of %zu pixels differ\n", i, width, height,
                    shown, differ, drawn.size());
    }
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    run_scenario scenario;
    scenario.exit_after = attotime::from_seconds(2);
    scenario.configure = [](machine_config &config, device_t &owner)
    { add_screen_system(config, owner, screen_system::DUAL); };
    scenario.on_machine_start = [&osd](running_machine &machine)
    {
        auto *const host = dynamic_cast<windows_osd_interface *>(&osd);
        auto frames = std::make_shared<int>(0);
        machine.add_notifier(MACHINE_NOTIFY_FRAME,
                             machine_notify_delegate(
                                 [&machine, host, frames]
                                 {
                                     // Frames of the running machine: the interface draws a few while the machine
                                     // starts.
                                     if (machine.phase() == machine_phase::RUNNING && ++*frames == 3)
                                     {
                                         if (host)
                                             report(machine, *host);
                                         machine.schedule_exit();
                                     }
                                 }));
    };
    run_scenario_scope scope(std::move(scenario));
    return run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name("testsys");
            return execute_machine_manager(options, osd);
        },
        true);
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
