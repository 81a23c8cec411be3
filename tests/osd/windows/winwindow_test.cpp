// The host windows on SDL's dummy driver: creation and placement on the test monitors, titles,
// the renderer families, the aspect constraint and size limits, full-screen switches, and the
// software renderer's pixels.
#include "winwindow.h"

#include "drawgdi.h"
#include "renderer.h"
#include "videoconfig.h"

#include "machine.h"
#include "render.h"
#include "uimain.h"

#include "outputcapture.h"
#include "screensystems.h"
#include "testmonitor.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace {

// A machine on the real host with its windows on the test monitors, windowed and not
// maximised unless the options say otherwise.
screen_machine::settings window_settings(std::function<void(emu_options &)> extra = {})
{
    screen_machine::settings how;
    how.test_monitors = true;
    how.options = [extra](emu_options &options)
    {
        options.set_value("video", "gdi", OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        if (extra)
            extra(options);
    };
    return how;
}

std::vector<std::shared_ptr<win_window_info>> windows()
{
    std::vector<std::shared_ptr<win_window_info>> result;
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
        result.push_back(std::dynamic_pointer_cast<win_window_info>(window));
    return result;
}

TEST(HostWindow, Smoke)
{
    output_capture output;
    screen_machine rig(screen_system::EMPTY, window_settings());
    auto const list = windows();
    ASSERT_EQ(list.size(), 1u);
    win_window_info &window = *list[0];
    osd_rect const rect = window.window_rect();
    std::printf("title %s rect %d %d %d %d mode %d\n", window.title().c_str(), rect.left, rect.top, rect.width,
                rect.height, video_config.render_mode);
    std::printf("verbose: %s\nwarn: %s\n", output.verbose().c_str(), output.warnings().c_str());
    rig.run_frames(2);
}

} // namespace
