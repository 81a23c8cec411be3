/*
 * Gives the host's hot keys their default key sequences and acts on them while a machine runs. The
 * table rewrite works in place on the core's type list; the rest serves the running machine. Each
 * input update drains the window events, polls the input modules, then turns the pressed state of
 * the four host types into window actions. Absent modules are passed over throughout.
 */
#include "wininput.h"

#include "winmain.h"
#include "winproc.h"

#include "osd/modules/input_common.h"
#include "osd/modules/keytrans.h"

#include "emu/machine.h"
#include "emu/uiinput.h"

#include "emu/ioport.h"
#include "lib/util/options.h"

#include <cstring>
#include <string>

namespace
{

using osd::input_seq;

constexpr input_code key(input_item_id id) noexcept
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

// Negates the one code that follows it, so each excluded key needs its own NOT.
constexpr input_code NOT = input_seq::not_code;
constexpr input_code OR = input_seq::or_code;

} // namespace

void win_customize_input_type_list(core_options const &options, std::vector<input_type_entry> &typelist)
{
    for (input_type_entry &entry : typelist)
    {
        input_seq &standard = entry.defseq(SEQ_TYPE_STANDARD);
        switch (entry.type())
        {
        case IPT_UI_CONFIGURE: // Tab without either Alt
            standard = input_seq(key(ITEM_ID_TAB), NOT, key(ITEM_ID_LALT), NOT, key(ITEM_ID_RALT));
            break;
        case IPT_UI_SNAPSHOT: // F12 alone
            standard = input_seq(key(ITEM_ID_F12), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_LALT));
            break;
        case IPT_UI_RECORD_MNG: // Shift+F12
            // The excluded keys keep the F12 sequences apart. With left Shift+F12, the snapshot
            // fails on its NOT left Shift, the AVI lacks left Ctrl and both rendered types lack
            // left Alt, so this one alone matches.
            standard =
                input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_LCONTROL), NOT, key(ITEM_ID_LALT));
            break;
        case IPT_UI_RECORD_AVI: // Ctrl+Shift+F12
            standard = input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), key(ITEM_ID_LCONTROL), NOT, key(ITEM_ID_LALT));
            break;
        case IPT_UI_TOGGLE_UI:
        {
            char const *const name = options.value("uimodekey");
            // An unset or empty option, "auto" and a name the table does not know all leave the
            // entry's existing sequence in place.
            if (name && *name && std::strcmp(name, "auto") != 0)
            {
                // The option holds only the tail of the token: "TAB" is looked up as
                // "ITEM_ID_TAB".
                input_item_id const id =
                    keyboard_trans_table::instance().lookup_zelk_code(std::string("ITEM_ID_") + name);
                // The id is compared whole, before the mask cuts it to its low 12 bits.
                if (id != ITEM_ID_INVALID)
                    standard = input_seq(key(input_item_id(id & 0xfff)));
            }
            break;
        }
        case IPT_OSD_1: // Alt+Enter
            entry.configure_osd("TOGGLE_FULLSCREEN", "Toggle Fullscreen");
            // Each side of OR is a complete sequence, so Enter has to be named again for the right
            // Alt.
            standard = input_seq(key(ITEM_ID_ENTER), key(ITEM_ID_LALT), OR, key(ITEM_ID_ENTER), key(ITEM_ID_RALT));
            break;
        case IPT_OSD_2: // Alt+F12
            entry.configure_osd("RENDER_SNAP", "Take Rendered Snapshot");
            standard = input_seq(key(ITEM_ID_F12), key(ITEM_ID_LALT), NOT, key(ITEM_ID_LSHIFT));
            break;
        case IPT_OSD_3: // Alt+Shift+F12
            entry.configure_osd("RENDER_AVI", "Record Rendered Video");
            standard = input_seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), key(ITEM_ID_LALT));
            break;
        case IPT_OSD_4: // Ctrl+Alt+F5
            entry.configure_osd("POST_PROCESS", "Toggle Post-Processing");
            standard = input_seq(key(ITEM_ID_F5), key(ITEM_ID_LALT), key(ITEM_ID_LCONTROL));
            break;
        default:
            break;
        }
    }
}

// The host interface's side of the input modules: the window events and the pointer go to the
// modules that take window events; the polls to all four.

bool windows_osd_interface::handle_input_event(input_event event, void *data) const
{
    bool consumed = false;
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
    {
        // The cast gives null for an absent module as well as for one of another kind. The |= does
        // not short-circuit, so later modules still get an event that an earlier one consumed.
        if (auto *const windows = dynamic_cast<wininput_module *>(module))
            consumed |= windows->handle_input_event(event, data);
    }
    return consumed;
}

bool windows_osd_interface::should_hide_mouse() const
{
    // One module asking is enough to hide the pointer; with none to ask, it stays visible.
    bool hide = false;
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
    {
        if (auto *const windows = dynamic_cast<wininput_module *>(module))
            hide |= windows->should_hide_mouse();
    }
    return hide;
}

void windows_osd_interface::poll_input(running_machine &machine) const
{
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
    {
        // No cast filters out null here, so an absent module needs its own test.
        if (module)
            module->poll_if_necessary(machine);
    }
}

void windows_osd_interface::input_update()
{
    running_machine &machine = osd_common_t::machine();
    // Events come before the polls, and the hot keys last, so that they are tested after the
    // modules have been polled.
    winwindow_process_events(machine, true, false);
    poll_input(machine);
    check_osd_inputs();
}

void windows_osd_interface::check_osd_inputs()
{
    // This guards the ui_input() call below, as a machine may have no UI input.
    if (!osd_common_t::machine().has_ui_input())
        return;
    ui_input_manager &ui = osd_common_t::machine().ui_input();
    // The tests are independent, so several actions can run in one update. A further host type
    // needs a test here as well as a case in the table rewrite.
    if (ui.pressed(IPT_OSD_1))
        winwindow_toggle_full_screen();
    if (ui.pressed(IPT_OSD_2))
        winwindow_take_snap();
    if (ui.pressed(IPT_OSD_3))
        winwindow_take_video();
    if (ui.pressed(IPT_OSD_4))
        winwindow_toggle_fsfx();
}
