// The in-game handler: installed while no menu, message box or viewer is up. It draws the
// frame-rate counter, the profiler text and the image devices' status, then tests the UI keys
// in a fixed order; each key acts on a new press, fast forward alone while held.
#include "zelkui.h"

#include "cheat.h"
#include "frontend/ui/confirmquit.h"
#include "frontend/ui/menu.h"
#include "frontend/ui/sliders.h"
#include "frontend/ui/statemenu.h"
#include "frontend/ui/viewgfx.h"
#include "zelkmgr.h"

#include "devices/imagedev/cassette.h"
#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "emu/sound.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "lib/util/language.h"

#include <vector>

using util::lang_translate;

// Runs once per UI update, and the order of its tests decides which key wins: a branch that
// returns hides the tests below it for that call, while one that doesn't, such as the resets or
// the snapshot, lets several keys act together. Drawing comes first, so the counters appear even
// on a call that leaves early.
u32 zelk_ui_manager::handler_ingame(render_container &container)
{
    running_machine &mach = machine();
    ui_input_manager &ui_input = mach.ui_input();
    // Sampled before the single-step block can pause the machine, so on a step's closing call it
    // still tells how the machine stood on entry. A phase other than RUNNING counts as paused.
    bool const was_paused = mach.paused() || mach.phase() != machine_phase::RUNNING;

    if (show_fps_counter())
        draw_fps_counter(container);
    if (m_show_profiler)
        draw_profiler(container);

    // Second half of a single step. The step key sets this flag and resumes; the next call lands
    // here, pauses again and clears the flag, so the machine runs only from one call to the next.
    if (m_single_step)
    {
        mach.pause();
        m_single_step = false;
    }

    bool const running = mach.phase() == machine_phase::RUNNING;
    if (m_machine_info && m_machine_info->has_keyboard())
    {
        // Read before the toggle is tested, so a switch takes full effect on the next call: the
        // press that disables the controls still lets the other keys be tested now, and the press
        // that enables them still leaves early below.
        bool const ui_enabled = mach.ui_active();
        if (ui_input.pressed(IPT_UI_TOGGLE_UI))
        {
            mach.set_ui_active(!mach.ui_active());
            std::string const name = get_general_input_setting(IPT_UI_TOGGLE_UI, 0, SEQ_TYPE_STANDARD);
            popup_time(2,
                       mach.ui_active() ? lang_translate("UI controls enabled\nUse %1$s to toggle")
                                        : lang_translate("UI controls disabled\nUse %1$s to toggle"),
                       name);
        }
        // Must come before the early return, since typing has to reach the emulated keyboard while
        // the UI controls are off.
        if (mach.natkeyboard().in_use() && running)
            process_natural_keyboard();
        if (!ui_enabled)
        {
            // The return skips the call further down, so the image status is drawn here to keep it
            // visible while the UI keys are off.
            image_handler_ingame();
            return 1;
        }
    }
    else if (mach.natkeyboard().in_use() && running)
    {
        process_natural_keyboard();
    }

    if (ui_input.pressed(IPT_UI_PASTE))
        mach.natkeyboard().paste();

    image_handler_ingame();

    if (ui_input.pressed(IPT_UI_CANCEL))
    {
        request_quit();
        return 0;
    }

    if (ui_input.pressed(IPT_UI_CONFIGURE))
    {
        show_menu();
        return 0;
    }

    // The key test sits behind the debugger test, so with debugging enabled this key does nothing
    // here.
    if (!mach.debug_enabled() && ui_input.pressed(IPT_UI_ON_SCREEN_DISPLAY))
    {
        ui::menu::get_global_state(*this).stack_push(
            std::make_unique<ui::menu_sliders>(*this, mach.render().ui_container(), true));
        show_menu();
        return 1;
    }

    // Neither reset returns. Both are only scheduled, so the rest of this call still runs on the
    // current machine.
    if (ui_input.pressed(IPT_UI_RESET_MACHINE))
        mach.schedule_hard_reset();
    if (ui_input.pressed(IPT_UI_SOFT_RESET))
        mach.schedule_soft_reset();

    if (ui_input.pressed(IPT_UI_SHOW_GFX))
    {
        if (!was_paused)
            mach.pause();
        // The lambda takes was_paused by value because it outlives this call. The flag tells the
        // viewer whether the pause was there before it opened or was made for it just above.
        set_handler(ui_callback_type::viewer,
                    handler_callback_func([this, was_paused](render_container &target) -> u32
                                          { return ui_gfx_ui_handler(target, *this, was_paused); }));
        return was_paused ? 1 : 0;
    }

    // The tape keys act on the first tape deck in device-tree order; without one the handler goes on.
    for (auto const &[type, state] :
         {std::pair{IPT_UI_TAPE_START, TAPE_PLAY}, std::pair{IPT_UI_TAPE_STOP, TAPE_STOPPED}})
    {
        // When play is pressed but no deck exists, the loop goes on to test stop, and then the
        // keys below are tested as usual.
        if (!ui_input.pressed(type))
            continue;
        for (device_t &device : device_enumerator(mach.root_device()))
        {
            if (auto *const deck = dynamic_cast<cassette_image_device *>(&device))
            {
                deck->change_state(state, TAPE_MASK_TRANSPORT);
                return 0;
            }
        }
    }

    if (ui_input.pressed(IPT_UI_SAVE_STATE))
    {
        start_save_state();
        return 2;
    }
    if (ui_input.pressed(IPT_UI_LOAD_STATE))
    {
        start_load_state();
        return 1;
    }

    if (ui_input.pressed(IPT_UI_SNAPSHOT))
        mach.video().save_active_screen_snapshots();

    if (ui_input.pressed(IPT_UI_PAUSE))
        mach.toggle_pause();

    if (ui_input.pressed(IPT_UI_PAUSE_SINGLE))
    {
        // The rewind state is captured before resuming, so it holds the machine as it stood before
        // the step.
        mach.rewind_capture();
        m_single_step = true;
        mach.resume();
    }

    if (ui_input.pressed(IPT_UI_REWIND_SINGLE))
        mach.rewind_step();

    if (ui_input.pressed(IPT_UI_TOGGLE_CHEAT))
    {
        // The cast gives null for another kind of manager, and the cheat engine may be absent too;
        // in either case the key has no effect.
        zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(mach.manager());
        if (manager && manager->cheat())
            manager->cheat()->set_enable(!manager->cheat()->enabled());
    }

    if (ui_input.pressed(IPT_UI_RECORD_MNG))
        mach.video().toggle_record_movie(movie_recording::format::MNG);
    if (ui_input.pressed(IPT_UI_RECORD_AVI))
        mach.video().toggle_record_movie(movie_recording::format::AVI);

    if (ui_input.pressed(IPT_UI_SHOW_PROFILER))
        m_show_profiler = !m_show_profiler;

    if (ui_input.pressed(IPT_UI_SHOW_FPS))
    {
        // Clearing the end time as well as the flag lets one press also hide a counter that was
        // only being shown for a limited time.
        if (show_fps())
        {
            m_showfps = false;
            m_showfps_end = 0;
        }
        else
        {
            m_showfps = true;
        }
    }

    if (ui_input.pressed(IPT_UI_FRAMESKIP_INC))
        increase_frameskip();
    if (ui_input.pressed(IPT_UI_FRAMESKIP_DEC))
        decrease_frameskip();

    if (ui_input.pressed(IPT_UI_THROTTLE))
    {
        // Holds the state before the change, which is also the mute value wanted: going from
        // throttled to unthrottled passes true and mutes, going back passes false and unmutes.
        bool const throttled = mach.video().throttled();
        mach.video().set_throttled(!throttled);
        if (m_unthrottle_mute)
            mach.sound().mute(throttled, sound_manager::MUTE_REASON_UI);
    }

    // Reads the input's current level instead of a new press, so fast forward is set again on
    // every call that gets this far and ends on the first one that finds the key up. The
    // half-second counter is renewed each time and so outlasts the key briefly.
    if (mach.ioport().type_pressed(IPT_UI_FAST_FORWARD, 0))
    {
        mach.video().set_fastforward(true);
        show_fps_temp(0.5);
    }
    else
    {
        mach.video().set_fastforward(false);
    }

    return 0;
}

// Gathers one status text per image device into a single box. It draws to the UI container it
// fetches itself, so it needs no argument from the handler.
void zelk_ui_manager::image_handler_ingame()
{
    if (!m_image_display_enabled || machine().phase() != machine_phase::RUNNING)
        return;

    render_container &container = machine().render().ui_container();
    ui::text_layout layout = create_layout(container, 1.0f, text_justify::LEFT, word_wrapping::WORD);
    ui::text_layout::char_style const style{rgb_t::white(), rgb_t(0), 1.0f};
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
    {
        // Devices with nothing to report return an empty string and add no blank line.
        std::string const text = image.call_display();
        if (!text.empty())
        {
            layout.add_text(text, style);
            layout.add_text("\n", style);
        }
    }
    // With no text added there are no lines, and no empty box is drawn.
    if (layout.lines() > 0)
    {
        // The vertical position is half the target font height plus half a line: with both at 0.04
        // it is 0.02 + 0.02 = 0.04.
        float const line_height = get_line_height(1.0f);
        draw_text_box(container, layout, 0.2f, 2.0f * (0.25f * m_target_font_height) + 0.5f * line_height,
                      colors().background_color());
    }
}

// With confirm_quit at zero the exit is scheduled at once; otherwise nothing is scheduled here and
// the confirmation menu takes over.
void zelk_ui_manager::request_quit()
{
    if (!machine().options().int_value("confirm_quit"))
        machine().schedule_exit();
    else
    {
        show_menu();
        ui::menu::get_global_state(*this).stack_push(
            std::make_unique<ui::menu_confirm_quit>(*this, machine().render().ui_container()));
    }
}

// Only opens the save menu; no state is written by the time this returns, so the caller must not
// count on one.
void zelk_ui_manager::start_save_state()
{
    show_menu();
    ui::menu::get_global_state(*this).stack_push(
        std::make_unique<ui::menu_save_state>(*this, machine().render().ui_container(), true));
}

void zelk_ui_manager::start_load_state()
{
    show_menu();
    ui::menu::get_global_state(*this).stack_push(
        std::make_unique<ui::menu_load_state>(*this, machine().render().ui_container(), true));
}

// Gives a readable name for the keys assigned to an input, leaving out negated codes. A sequence
// of A, not, B is named as plain A. The sequence is a local copy, so the real assignment is
// untouched.
std::string zelk_ui_manager::get_general_input_setting(ioport_type type, int player, input_seq_type seqtype)
{
    osd::input_seq seq(machine().ioport().type_seq(type, player, seqtype));
    std::vector<input_code> codes;
    // The step varies, one for a kept code and two for a not, so the index is advanced in the
    // body. The size limit ends the loop when a full sequence has no end code.
    for (int index = 0; index < osd::input_seq::max_size();)
    {
        input_code const code = seq[index];
        if (code == osd::input_seq::not_code)
        {
            // Dropped with the code it negates; a not in the last slot has none.
            index += 2;
            continue;
        }
        codes.push_back(code);
        ++index;
        if (code == osd::input_seq::end_code)
            break;
    }
    seq.reset();
    // The end code was collected only to stop the loop above and is not appended again.
    for (input_code const &code : codes)
        if (code != osd::input_seq::end_code)
            seq += code;
    return machine().input().seq_name(seq);
}
