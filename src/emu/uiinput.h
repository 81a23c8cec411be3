// The user interface's input: once a frame it samples the user-interface input types and
// offers edge-triggered and repeating tests on them, and it queues the events of the host's
// windows (focus, pointer, buttons, wheel, characters) for the menus to take one by one.
//
// The sample also takes the switch presses the host saw in its events since the last one (kept
// by the input manager): a type that one of them presses counts as pressed until it is reported,
// held or not (released, for at most 30 samples), so a key pressed and released between two
// samples is seen once.
//
// The queue is a ring of 128 records, so at most 127 events wait; a push into a full ring is
// dropped without a word, though the pointer state it carries is kept. Holding the left button
// on a clickable item of a view presses the input bound to it until the button is released or
// the pointer leaves the item, decided at the next frame. Ticks come from the video manager's
// host clock. Emulation thread only.
#ifndef ZELK_EMU_UIINPUT_H
#define ZELK_EMU_UIINPUT_H

#include "lib/util/coretypes.h"
#include "ioport.h"

#include "lib/osdcore/osdcore.h"

#include <array>
#include <vector>

class ioport_field;
class render_target;
class running_machine;

struct ui_event
{
    enum class type : s32
    {
        NONE = 0,
        WINDOW_FOCUS,
        WINDOW_DEFOCUS,
        MOUSE_MOVE,
        MOUSE_LEAVE,
        MOUSE_DOWN,
        MOUSE_UP,
        MOUSE_RDOWN,
        MOUSE_RUP,
        MOUSE_DOUBLE_CLICK,
        MOUSE_WHEEL,
        IME_CHAR
    };

    type event_type = type::NONE;
    render_target *target = nullptr;
    s32 mouse_x = 0; // target coordinates
    s32 mouse_y = 0;
    u32 extra = 0; // no event queued here sets it
    char32_t ch = 0;
    s16 zdelta = 0;    // the wheel's movement
    s32 num_lines = 0; // lines per notch
};

class ui_input_manager
{
public:
    static constexpr int EVENT_QUEUE_SIZE = 128;

    // Registers the frame sampling with the machine.
    explicit ui_input_manager(running_machine &machine);
    ui_input_manager(ui_input_manager const &) = delete;
    ui_input_manager &operator=(ui_input_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Samples the types and presses or releases the clicked field.
    void frame_update();

    // The type went from released to pressed.
    bool pressed(int type) { return pressed_repeat(type, 0); }
    // As pressed, then again after 3 x speed sixtieths of a second, then every speed
    // sixtieths while held.
    bool pressed_repeat(int type, int speed);
    // Keys already held are not seen as new presses.
    void mark_all_as_pressed();
    // Forgets presses (those the host saw too) and events; a key held across it counts only once
    // released. The pointer state stays.
    void reset();

    bool presses_enabled() const noexcept { return m_presses_enabled; }
    void set_presses_enabled(bool enabled) noexcept { m_presses_enabled = enabled; }

    // False when the queue was full.
    bool push_event(ui_event const &event);
    // A zeroed record and false when the queue is empty.
    bool pop_event(ui_event *event);
    // The kind of the next event, left in the queue; NONE when it is empty.
    ui_event::type peek_event_type() const noexcept
    {
        return (m_events_start == m_events_end) ? ui_event::type::NONE : m_events[m_events_start].event_type;
    }

    void push_window_focus_event(render_target *target);
    void push_window_defocus_event(render_target *target);
    void push_mouse_move_event(render_target *target, s32 x, s32 y);
    void push_mouse_leave_event(render_target *target);
    void push_mouse_down_event(render_target *target, s32 x, s32 y);
    void push_mouse_up_event(render_target *target, s32 x, s32 y);
    void push_mouse_rdown_event(render_target *target, s32 x, s32 y);
    void push_mouse_rup_event(render_target *target, s32 x, s32 y);
    void push_mouse_double_click_event(render_target *target, s32 x, s32 y);
    void push_char_event(render_target *target, char32_t ch);
    void push_mouse_wheel_event(render_target *target, s32 x, s32 y, short delta, int lines);

    // The target under the pointer, or null; each non-null pointer gets the position or the
    // left button's state.
    render_target *find_mouse(s32 *x, s32 *y, bool *button) const;
    // The field of the clickable item under the pointer, or null.
    ioport_field *find_mouse_field() const;

private:
    static constexpr int FIRST_TYPE = IPT_UI_FIRST + 1;
    static constexpr int LAST_TYPE = IPT_UI_LAST - 1;

    enum : u8
    {
        STATE_RELEASED = 0,
        STATE_PRESSED = 1,
        STATE_HELD_SINCE_RESET = 2,
        STATE_TAPPED = 3 // pressed and released between samples, not yet reported
    };
    static constexpr u8 TAP_SAMPLES = 30;

    osd_ticks_t now() const;
    osd_ticks_t ticks_per_second() const;

    running_machine &m_machine;
    bool m_presses_enabled = true;
    std::array<osd_ticks_t, IPT_COUNT> m_next_repeat{};
    std::array<u8, IPT_COUNT> m_seqpressed{};
    std::array<u8, IPT_COUNT> m_tap_samples{}; // samples a tapped type has waited
    std::vector<input_code> m_switch_presses;  // taken at the last sample

    render_target *m_current_mouse_target = nullptr;
    s32 m_current_mouse_x = -1;
    s32 m_current_mouse_y = -1;
    bool m_current_mouse_down = false;
    ioport_field *m_current_mouse_field = nullptr;

    std::array<ui_event, EVENT_QUEUE_SIZE> m_events{};
    s32 m_events_start = 0;
    s32 m_events_end = 0;
};

#endif
