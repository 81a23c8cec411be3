/*
 * Builds test machines around chosen screen layouts and records what the video core does with
 * them. The screen_machine constructor sets the options, creates a configuration whose callback
 * runs add_screen_system, builds the machine and gives its video manager the fake clock; start()
 * then starts the host and the devices. While the machine runs, the screens call the recorder's
 * update functions, which log the call and draw a computable pattern. The recording host logs its
 * per-frame calls with machine time and fake time, then passes them on to the real host code.
 */
#include "screensystems.h"

#include "testmonitor.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/osdmodule.h"

#include "emu/emupal.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

namespace zelk::test
{

screen_recorder_device::screen_recorder_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                               u32 clock)
    : device_t(mconfig, SCREEN_RECORDER, tag, owner, clock)
{
}

// Keeps the bitmap's address, not its pixels, so a record can show which buffer was drawn into but
// not what it held. Callers note before drawing, so a call is logged even when draw is false.
void screen_recorder_device::note(screen_device &screen, bitmap_t const &bitmap, rectangle const &cliprect)
{
    if (record)
        calls.push_back({screen.tag(), &bitmap, cliprect, screen.frame_number()});
}

u32 screen_recorder_device::update_rgb32(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    note(screen, bitmap, cliprect);
    if (draw)
    {
        // A one-row bitmap holds the current line in row 0, while y stays the screen line. For x =
        // 3, y = 100 the pixel goes to row 0, column 3, with the value 0xff003064, so a test can
        // still tell which line was drawn.
        bool const one_row = bitmap.height() == 1;
        for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
            for (s32 x = cliprect.min_x; x <= cliprect.max_x; ++x)
                *bitmap.pix(one_row ? 0 : y, x) = rgb_pattern(x, y);
    }
    return result;
}

u32 screen_recorder_device::update_ind16(screen_device &screen, bitmap_ind16 &bitmap, rectangle const &cliprect)
{
    note(screen, bitmap, cliprect);
    if (draw)
    {
        // A scanline bitmap may be narrower than the screen: the pattern follows its width.
        bool const one_row = screen.video_attributes() & VIDEO_PER_SCANLINE_WIDTH;
        // The clip may reach past a narrow line: with a clip to 255 and a bitmap 200 wide, x stops
        // at 199. The pen still depends on the screen line: x = 10, y = 20 gives 70 + 60 = 130.
        for (s32 y = cliprect.min_y; y <= cliprect.max_y; ++y)
            for (s32 x = cliprect.min_x; x <= std::min(cliprect.max_x, bitmap.width() - 1); ++x)
                *bitmap.pix(one_row ? 0 : y, x) = pen_pattern(x, y);
    }
    return result;
}

void screen_recorder_device::connect_outputs(screen_device &screen)
{
    // The caret names the level above, where add_screen_system puts the recorder beside the
    // screens. The system must therefore contain a recorder, which NONE and add_plain_screen do
    // not supply.
    screen.screen_vblank().set("^recorder", &screen_recorder_device::vblank_w, "screen_recorder_device::vblank_w");
    screen.scanline().set("^recorder", &screen_recorder_device::scanline_w, "screen_recorder_device::scanline_w");
}

screen_device &add_plain_screen(machine_config &config, char const *tag)
{
    // The cast to a reference throws std::bad_cast rather than yielding null if the created device
    // is not a screen.
    auto &screen = dynamic_cast<screen_device &>(*config.device_add(tag, SCREEN, 0));
    screen.set_refresh_hz(60).set_size(320, 240).set_visarea(0, 319, 0, 239);
    screen.set_screen_update(rgb32_update_callback(
        screen, [](screen_device &, bitmap_rgb32 &, rectangle const &) { return 0u; }, "plain screen"));
    return screen;
}

void add_screen_system(machine_config &config, device_t &owner, screen_system which)
{
    // Held until the function returns, so that the devices below are added relative to owner.
    auto const token = config.begin_configuration(owner);
    // Leaves before the recorder is added, so this layout has no "recorder" device to look up
    // either. The NONE case in the switch does nothing and just completes the enumeration.
    if (which == screen_system::NONE)
        return;
    auto &recorder = dynamic_cast<screen_recorder_device &>(*config.device_add("recorder", SCREEN_RECORDER, 0));
    auto const add = [&](char const *tag) -> screen_device &
    { return dynamic_cast<screen_device &>(*config.device_add(tag, SCREEN, 0)); };
    auto const rgb = [&](screen_device &screen) {
        screen.set_screen_update(recorder, &screen_recorder_device::update_rgb32,
                                 "screen_recorder_device::update_rgb32");
    };
    // Adds the palette under a fixed tag, so it can serve one screen per system; DUAL uses rgb for
    // both of its screens.
    auto const indexed = [&](screen_device &screen)
    {
        auto &palette = dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0));
        palette.set_format(palette_device::XRGB_888, 256);
        screen.set_screen_update(recorder, &screen_recorder_device::update_ind16,
                                 "screen_recorder_device::update_ind16");
        screen.set_palette("palette");
    };

    switch (which)
    {
    case screen_system::CV1000:
    {
        screen_device &screen = add("screen");
        // set_refresh takes the period in attoseconds: about 16.66 ms here, or roughly 60.024 Hz,
        // not an exact 60.
        screen.set_refresh(16'660'002'665'600'426).set_vblank_time(0).set_size(512, 512).set_visarea(0, 319, 0, 239);
        rgb(screen);
        break;
    }
    case screen_system::EMPTY:
    {
        screen_device &screen = add("screen");
        screen.set_size(640, 480).set_visarea(0, 639, 0, 479).set_refresh_hz(30);
        rgb(screen);
        break;
    }
    case screen_system::RASTER384:
    {
        screen_device &screen = add("screen");
        screen.set_refresh(16'666'666'666'666'666).set_size(384, 262).set_visarea(0, 383, 16, 239);
        rgb(screen);
        break;
    }
    case screen_system::IND16:
    {
        screen_device &screen = add("screen");
        screen.set_refresh(16'666'666'666'666'666).set_size(320, 262).set_visarea(0, 319, 0, 239);
        indexed(screen);
        break;
    }
    case screen_system::SCANLINE_WIDTH:
    {
        screen_device &screen = add("screen");
        screen.set_refresh(16'666'666'666'666'666).set_size(256, 262).set_visarea(0, 255, 16, 239);
        // update_ind16 tests this attribute to decide that its bitmap is a single row; without it
        // the pattern would go to row y.
        screen.set_video_attributes(VIDEO_PER_SCANLINE_WIDTH);
        indexed(screen);
        break;
    }
    case screen_system::DUAL:
        for (char const *tag : {"screen", "screen2"})
        {
            screen_device &screen = add(tag);
            screen.set_refresh(16'666'666'666'666'666).set_size(320, 240).set_visarea(0, 319, 0, 239);
            rgb(screen);
        }
        break;
    case screen_system::NONE:
        break;
    }
}

recording_host::recording_host(windows_options &options) : windows_osd_interface(options) {}

std::vector<module_type> recording_host::module_creators() const
{
    std::vector<module_type> creators = windows_osd_interface::module_creators();
    // Goes in front of the base class's creators, which stay in the list behind it.
    if (test_monitors)
        creators.insert(creators.begin(), &module_creator<test_monitor_module>);
    return creators;
}

void recording_host::update(bool skip_redraw)
{
    // Logged before the base call, so sleeps made inside that call first show up in the next
    // record. Without a clock, ticks and sleeps are 0.
    calls.push_back({skip_redraw ? "update 1" : "update 0", machine().time(), clock ? clock->now() : 0,
                     clock ? clock->sleeps.size() : 0});
    windows_osd_interface::update(skip_redraw);
}

void recording_host::input_update()
{
    calls.push_back({"input_update", machine().time(), clock ? clock->now() : 0, clock ? clock->sleeps.size() : 0});
    windows_osd_interface::input_update();
}

screen_machine::screen_machine(screen_system which, settings const &how) : m_host(m_options)
{
    m_host.clock = &m_clock;
    m_host.test_monitors = how.test_monitors;
    m_host.register_options();
    // A host with no devices, windows or sound of its own, and so no host debugger to draw.
    for (char const *provider :
         {"keyboardprovider", "mouseprovider", "lightgunprovider", "joystickprovider", "sound", "video", "debugger"})
        m_options.set_value(provider, "none", OPTION_PRIORITY_CMDLINE);
    // One window, and so one target, per screen.
    if (which == screen_system::DUAL)
        m_options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
    // Copied because the lambda is kept in m_configuration, while the settings may be a temporary
    // that ends with the constructor.
    auto const configure = how.configure;
    m_configuration = std::make_unique<rig_configuration>(
        [which, configure](machine_config &config, rig_state &owner)
        {
            add_screen_system(config, owner, which);
            if (configure)
                configure(config, owner);
        });
    m_machine =
        std::make_unique<test_machine>(how.system ? *how.system : driver_rigplain, m_options, m_host, how.options);
    // Must precede start(), so that the first frames are already timed by the fake clock. With
    // how.start false the caller has to call start() itself.
    machine().video().set_host_clock(m_clock);
    if (how.start)
        start();
}

screen_machine::~screen_machine()
{
    // The exit notifiers run while the machine, host and clock all still exist; the machine is
    // then destroyed ahead of the host and clock it uses.
    machine().call_notifiers(MACHINE_NOTIFY_EXIT);
    m_machine.reset();
}

void screen_machine::start()
{
    m_machine->init_host();
    // What the machine's start does before it starts the devices.
    for (device_t &device : device_enumerator(m_machine->root()))
        device.resolve_pre_map();
    // A second full pass, so that every device has finished its pre-map step before the first
    // post-map step runs.
    for (device_t &device : device_enumerator(m_machine->root()))
        device.resolve_post_map();
    m_machine->register_device_state_steps();
    m_machine->start_and_reset();
}

void screen_machine::run_frames(int count)
{
    // Needs a layout with at least one screen. With several, the frames of the first one found
    // decide when to stop.
    screen_device &first = *screen_device_enumerator(machine().root_device()).first();
    // The target is relative: from frame 7, a count of 3 stops once frame 10 is reached, checked
    // after each timeslice.
    u64 const target = first.frame_number() + u64(count);
    device_scheduler &scheduler = machine().scheduler();
    while (first.frame_number() < target)
        scheduler.timeslice();
}

} // namespace zelk::test

DEFINE_DEVICE_TYPE(SCREEN_RECORDER, zelk::test::screen_recorder_device, "screen_recorder", "Screen Recorder")
