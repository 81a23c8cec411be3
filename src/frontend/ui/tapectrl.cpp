/*
 * Shows a cassette device's position and transport state and turns menu events into seeks and
 * state changes on it. Populating tags the rows with a command code in the item reference, and the
 * handler reads that code back to pick the action. Commands go straight to the device and the
 * handler ends by resetting the menu, so the next populate reads the result from the device; the
 * class keeps no tape state of its own.
 */
#include "tapectrl.h"
#include "utils.h"

#include "emu/ioport.h"
#include "lib/util/language.h"

#include <cstdint>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// The codes travel as item references, so the underlying type matches the integer that handle
// casts the pointer back to.
enum : std::uintptr_t
{
    TAPECMD_NULL = 0,
    TAPECMD_STOP,
    TAPECMD_PLAY,
    TAPECMD_RECORD,
    TAPECMD_REWIND,
    TAPECMD_FAST_FORWARD,
    TAPECMD_SLIDER,
    TAPECMD_SELECT
};

} // namespace

menu_tape_control::menu_tape_control(zelk_ui_manager &ui, render_container &container, cassette_image_device *device)
    : menu_device_control<cassette_image_device>(ui, container, device)
{
    set_title(lang_translate("Tape Control"));
    // Left and right repeat while held, because one slider event moves the tape by just one
    // second.
    set_proc_flags(PF_LRREPEAT);
}

menu_tape_control::~menu_tape_control() = default;

// Fractions are cut off, so 75.9 of 1800.2 gives 0075/1800. An empty tape prints position 0, but
// the position handed back through the pointer is the device's own value. Either pointer may be
// null.
void menu_tape_control::get_time_string(std::string &text, cassette_image_device *cassette, int *position, int *length)
{
    int const pos = int(cassette->get_position());
    int const len = int(cassette->get_length());
    text = util::string_format("%04d/%04d", len ? pos : 0, len);
    if (position)
        *position = pos;
    if (length)
        *length = len;
}

void menu_tape_control::populate()
{
    if (!m_device)
        return;
    bool const mounted = m_device->exists();
    item_append(current_display_name(),
                mounted ? std::string(m_device->filename()) : std::string("No Tape Image loaded"),
                current_arrow_flags(), item_ref(TAPECMD_SELECT));
    if (mounted)
    {
        int position = 0;
        int length = 0;
        std::string time;
        get_time_string(time, m_device, &position, &length);
        cassette_state const state = m_device->get_state();
        // The motor bits are separate from the transport bits: parentheses mark a tape set to play
        // or record whose motor is off.
        bool const motor_off = (state & TAPE_MASK_MOTOR) == TAPE_MOTOR_OFF;
        char const *text;
        switch (state & TAPE_MASK_TRANSPORT)
        {
        case TAPE_STOPPED:
            text = "stopped";
            break;
        case TAPE_PLAY:
            text = motor_off ? "(playing)" : "playing";
            break;
        default:
            text = motor_off ? "(recording)" : "recording";
            break;
        }
        u32 flags = 0;
        // An arrow appears only where whole seconds remain: at 0 of 1800 just the right one, and
        // on an empty tape neither.
        if (length > 0)
        {
            if (position > 0)
                flags |= ITEM_LEFT_ARROW;
            if (position < length)
                flags |= ITEM_RIGHT_ARROW;
        }
        item_append(std::string(lang_translate(text)), std::move(time), flags, item_ref(TAPECMD_SLIDER));
        item_append(std::string(lang_translate("Pause/Stop")), 0, item_ref(TAPECMD_STOP));
        item_append(std::string(lang_translate("Play")), 0, item_ref(TAPECMD_PLAY));
        item_append(std::string(lang_translate("Record")), 0, item_ref(TAPECMD_RECORD));
        item_append(std::string(lang_translate("Rewind")), 0, item_ref(TAPECMD_REWIND));
        item_append(std::string(lang_translate("Fast Forward")), 0, item_ref(TAPECMD_FAST_FORWARD));
    }
    item_append(menu_item_type::separator);
}

void menu_tape_control::handle(event const *ev)
{
    if (ev && m_device)
    {
        std::uintptr_t const code = reinterpret_cast<std::uintptr_t>(ev->item_ref);
        if (code == TAPECMD_SELECT)
        {
            step_device(ev->key);
        }
        else if (code == TAPECMD_SLIDER)
        {
            // Origin 0 counts from the start of the tape and origin 1 from the current position,
            // so select rewinds fully and the arrows step by one.
            if (ev->key == IPT_UI_SELECT)
                m_device->seek(0, 0);
            else if (ev->key == IPT_UI_LEFT)
                m_device->seek(-1, 1);
            else if (ev->key == IPT_UI_RIGHT)
                m_device->seek(1, 1);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            switch (code)
            {
            case TAPECMD_STOP:
                // The mask limits the change to the transport bits, so the motor state stays as it
                // is.
                m_device->change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
                break;
            case TAPECMD_PLAY:
                m_device->change_state(TAPE_PLAY, TAPE_MASK_TRANSPORT);
                break;
            case TAPECMD_RECORD:
                m_device->change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
                break;
            case TAPECMD_REWIND:
                m_device->seek(-30, 1);
                break;
            case TAPECMD_FAST_FORWARD:
                m_device->seek(30, 1);
                break;
            default:
                break;
            }
        }
    }
    // Rebuilt every frame, so the time and the state follow the running tape.
    reset(reset_options::keep_position);
}

} // namespace ui
