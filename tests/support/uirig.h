// A started machine of one of the UI systems with the front end's own user interface, the
// program's host (no devices, windows or sound of its own, its targets never shown), a test
// keyboard and joystick, the fake host clock and a folder of its own for "inipath". Frames are
// driven by hand: frame() samples the UI keys and then runs the interface, so a key held before
// frame() is seen by that frame's handler; video frame updates also reach the interface.
// Header-only: the test programs link the front end, the support library does not.
#ifndef ZELK_TESTS_SUPPORT_UIRIG_H
#define ZELK_TESTS_SUPPORT_UIRIG_H

#include "frontend/zelkui.h"

#include "emu/emuinfo.h"
#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "inputtestmodule.h"
#include "screensystems.h"
#include "testmachine.h"
#include "testsupport.h"
#include "uisystems.h"
#include "osd/sdl/winmain.h"
#include "osd/sdl/winopts.h"

#include <functional>
#include <memory>

namespace zelk::test
{

struct ui_machine_settings
{
    game_driver const *system = &driver_uiplain;
    std::function<void(emu_options &)> options;
    // Devices added below the root, as a run scenario adds them.
    std::function<void(machine_config &, device_t &)> configure;
    bool start = true;
};

class ui_machine
{
public:
    using settings = ui_machine_settings;

    ui_machine() : ui_machine(settings()) {}
    explicit ui_machine(settings const &how)
        : m_scenario(run_scenario{attotime::never, how.configure, {}}), m_host(m_options)
    {
        m_host.register_options();
        for (char const *provider : {"keyboardprovider", "mouseprovider", "lightgunprovider", "joystickprovider",
                                     "uifontprovider", "sound", "video"})
            m_options.set_value(provider, "none", OPTION_PRIORITY_CMDLINE);
        m_options.set_value("inipath", m_folder.str(), OPTION_PRIORITY_CMDLINE);
        m_options.set_value("cfg_directory", m_folder.str(), OPTION_PRIORITY_CMDLINE);
        m_machine = std::make_unique<test_machine>(*how.system, m_options, m_host, how.options);
        machine().video().set_host_clock(m_clock);

        m_keyboard = &m_module.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Test Keyboard");
        m_module.add_standard_items(*m_keyboard);
        m_joystick = &m_module.add_device(machine().input(), DEVICE_CLASS_JOYSTICK, "Test Joystick");
        m_module.add_standard_items(*m_joystick);
        m_machine->init_host();

        auto ui = std::make_unique<zelk_ui_manager>(machine());
        m_ui = ui.get();
        m_machine->set_ui(std::move(ui));
        m_ui->init();

        s_current = this;
        emulator_info::hooks hooks;
        hooks.draw_user_interface = &draw_hook;
        m_previous_hooks = emulator_info::set_hooks(hooks);
        if (how.start)
            start();
    }

    ~ui_machine()
    {
        emulator_info::set_hooks(m_previous_hooks);
        s_current = nullptr;
        machine().call_notifiers(MACHINE_NOTIFY_EXIT);
        m_machine.reset();
    }

    ui_machine(ui_machine const &) = delete;
    ui_machine &operator=(ui_machine const &) = delete;

    // The rest of the machine's start: ports, devices, reset, then the interface's own start.
    void start()
    {
        machine().ioport().initialize();
        m_machine->rebuild_natkeyboard();
        m_machine->rebuild_crosshairs();
        for (device_t &device : device_enumerator(m_machine->root()))
            device.resolve_pre_map();
        for (device_t &device : device_enumerator(m_machine->root()))
            device.resolve_post_map();
        m_machine->register_device_state_steps();
        m_machine->allocate_soft_reset_timer();
        m_machine->start_and_reset();
        machine().call_notifiers(MACHINE_NOTIFY_RESET);
        machine().configuration().load_settings();
        m_ui->initialize(machine());
        // As after a hard reset: no start-up screen, the in-game handler in place.
        m_ui->display_startup_screens(false);
    }

    zelk_ui_manager &ui() noexcept { return *m_ui; }
    running_machine &machine() noexcept { return m_machine->machine(); }
    test_machine &rig() noexcept { return *m_machine; }
    fake_host_clock &clock() noexcept { return m_clock; }
    render_container &container() noexcept { return machine().render().ui_container(); }
    temp_folder const &folder() const noexcept { return m_folder; }
    input_test_module &module() noexcept { return m_module; }
    int frames_drawn() const noexcept { return m_frames_drawn; }

    void key(input_item_id id, bool down) { m_module.value(DEVICE_CLASS_KEYBOARD, 0, id) = down ? 1 : 0; }
    std::int32_t &joystick(input_item_id id) { return m_module.value(DEVICE_CLASS_JOYSTICK, 0, id); }

    // One frame: the UI keys sampled, then the interface drawn; the handler's result.
    u32 frame()
    {
        machine().ui_input().frame_update();
        m_ui->update_and_render(container());
        return m_ui->handler_result();
    }
    // The key held for one frame, then released for one: the first frame's result.
    u32 press(input_item_id id)
    {
        key(id, true);
        u32 const result = frame();
        key(id, false);
        frame();
        return result;
    }
    // Moves the fake clock on by a number of seconds.
    void advance(double seconds) { m_clock.advance(osd_ticks_t(seconds * double(fake_host_clock::RATE))); }

private:
    static void draw_hook(running_machine &machine)
    {
        if (s_current)
        {
            ++s_current->m_frames_drawn;
            s_current->m_ui->update_and_render(machine.render().ui_container());
        }
    }

    static inline ui_machine *s_current = nullptr;

    // The system's exit timer is off: frames are driven by hand.
    run_scenario_scope m_scenario;
    temp_folder m_folder;
    windows_options m_options;
    windows_osd_interface m_host;
    fake_host_clock m_clock;
    input_test_module m_module;
    input_test_module::device_state *m_keyboard = nullptr;
    input_test_module::device_state *m_joystick = nullptr;
    std::unique_ptr<test_machine> m_machine;
    zelk_ui_manager *m_ui = nullptr;
    emulator_info::hooks m_previous_hooks;
    int m_frames_drawn = 0;
};

} // namespace zelk::test

#endif
