/*
 * Turns the sampled state of the user-interface input types into single and repeating presses, and
 * keeps the host's window events in a ring. On each frame notification frame_update moves every
 * type between the four states. pressed_repeat reads that state together with a repeat time per
 * type, in which zero means that the press has not been reported yet. The push functions build a
 * record for push_event, which updates the pointer state before it tries to queue the record. The
 * clicked field therefore depends on that state alone, not on a menu popping events.
 */
#include "uiinput.h"

#include "input.h"
#include "machine.h"
#include "emu/render/render.h"
#include "video.h"

#include <bitset>

ui_input_manager::ui_input_manager(running_machine &machine) : m_machine(machine)
{
    // The delegate holds this object's address, so the object must live as long as the machine
    // sends frame notifications.
    machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(&ui_input_manager::frame_update, this));
}

osd_ticks_t ui_input_manager::now() const
{
    return m_machine.video().clock().ticks();
}

osd_ticks_t ui_input_manager::ticks_per_second() const
{
    return m_machine.video().clock().ticks_per_second();
}

void ui_input_manager::frame_update()
{
    ioport_manager &ports = m_machine.ioport();
    std::bitset<IPT_COUNT> fresh; // went down at this sample
    for (int type = FIRST_TYPE; type <= LAST_TYPE; ++type)
    {
        // Tested for each type, so if the flag is cleared during the loop, the types from there on
        // are released at once.
        if (!m_presses_enabled)
        {
            for (int rest = type; rest <= LAST_TYPE; ++rest)
                m_seqpressed[rest] = STATE_RELEASED;
            break;
        }
        u8 &state = m_seqpressed[type];
        if (!ports.type_pressed(ioport_type(type), 0))
        {
            // A tapped type survives samples that find it up: the tap sets the count to 0, and the
            // 30th such sample releases it. The other states are released by the first one.
            if (state != STATE_TAPPED || ++m_tap_samples[type] >= TAP_SAMPLES)
                state = STATE_RELEASED;
        }
        else if (state == STATE_RELEASED)
        {
            // Marked so that the switch presses below may still turn this new press into a tap,
            // which outlives an early release. A type that was already down is not marked, and a
            // further switch press does not report it again.
            fresh[std::size_t(type)] = true;
            state = STATE_PRESSED;
        }
    }

    // Taken after the reads above, which apply the host's pending events. A press among them is
    // kept until it is reported, even once released: a typed character can claim a menu's frame
    // before the menu asks about its keys.
    input_manager &input = m_machine.input();
    input.take_switch_presses(m_switch_presses);
    if (m_presses_enabled && !m_switch_presses.empty())
        for (int type = FIRST_TYPE; type <= LAST_TYPE; ++type)
            if ((m_seqpressed[type] == STATE_RELEASED || fresh[std::size_t(type)]) &&
                input.seq_pressed(ports.type_seq(ioport_type(type), 0), m_switch_presses))
            {
                m_seqpressed[type] = STATE_TAPPED;
                m_tap_samples[type] = 0;
                // Without this, a time left from an earlier press that nobody asked about since
                // would make pressed_repeat treat the tap as already reported.
                m_next_repeat[type] = 0;
            }

    // With the button up the wanted field is null, so the comparison below also handles the
    // release. When the pointer slides from one item to another, the old field is released before
    // the new one is pressed.
    ioport_field *const field = m_current_mouse_down ? find_mouse_field() : nullptr;
    if (field != m_current_mouse_field)
    {
        if (m_current_mouse_field)
            m_current_mouse_field->set_value(0);
        if (field && !field->digital_value())
            field->set_value(1);
        m_current_mouse_field = field;
    }
}

bool ui_input_manager::pressed_repeat(int type, int speed)
{
    if (type < 0 || type >= int(IPT_COUNT))
        return false;
    u8 &state = m_seqpressed[type];
    if (state != STATE_PRESSED && state != STATE_TAPPED)
    {
        // Asking while the type is up, or still held since a reset, rearms it: the next press is
        // reported at once.
        m_next_repeat[type] = 0;
        return false;
    }
    u64 const second = ticks_per_second();
    u64 const current = now();
    if (m_next_repeat[type] == 0)
    {
        // The first repeat waits three periods. With 1000 ticks a second and speed 6, that is 1000
        // * 18 / 60 = 300 ticks.
        m_next_repeat[type] = current + second * u64(3 * s64(speed)) / 60;
        // Reported: the next sample releases it.
        if (state == STATE_TAPPED)
            state = STATE_PRESSED;
        return true;
    }
    // With speed 0 a press is reported once, and further calls return false until the type has
    // been released.
    if (speed <= 0)
        return false;
    // Adding a second first keeps the unsigned difference from wrapping just before the deadline.
    // With 1000 ticks a second and a deadline of 1300, at 1200 the result is 900 and it is too
    // early; at 1300 it is 1000 and the repeat is due.
    if (current + second - m_next_repeat[type] < second)
        return false;
    // The sample may be out of date by now, so the type is read again, and a key already let go
    // does not repeat.
    bool const held = m_machine.ioport().type_pressed(ioport_type(type), 0);
    m_seqpressed[type] = held ? STATE_PRESSED : STATE_RELEASED;
    if (!held)
        return false;
    // Counted from the old deadline and not from now, so a late call does not shift the rhythm.
    m_next_repeat[type] += u64(speed) * second / 60;
    return true;
}

// A nonzero time stands for a press already reported. Types that are up get it too, but the next
// pressed_repeat on them sets it back to zero.
void ui_input_manager::mark_all_as_pressed()
{
    osd_ticks_t const current = now();
    for (int type = FIRST_TYPE; type <= LAST_TYPE; ++type)
        m_next_repeat[type] = current;
}

void ui_input_manager::reset()
{
    for (int type = FIRST_TYPE; type <= LAST_TYPE; ++type)
    {
        // frame_update leaves this state alone while the type is down and changes it to released
        // at the first sample that finds it up.
        m_seqpressed[type] = STATE_HELD_SINCE_RESET;
        m_next_repeat[type] = 0;
    }
    m_machine.input().take_switch_presses(m_switch_presses);
    m_switch_presses.clear();
    m_events_start = 0;
    m_events_end = 0;
}

bool ui_input_manager::push_event(ui_event const &event)
{
    switch (event.event_type)
    {
    case ui_event::type::MOUSE_MOVE:
        m_current_mouse_target = event.target;
        m_current_mouse_x = event.mouse_x;
        m_current_mouse_y = event.mouse_y;
        break;
    case ui_event::type::MOUSE_LEAVE:
        // A leave from a target other than the current one is ignored, so it cannot wipe the
        // position that a move in another target has just set.
        if (m_current_mouse_target == event.target)
        {
            m_current_mouse_target = nullptr;
            m_current_mouse_x = -1;
            m_current_mouse_y = -1;
        }
        break;
    case ui_event::type::MOUSE_DOWN:
        m_current_mouse_down = true;
        break;
    case ui_event::type::MOUSE_UP:
        m_current_mouse_down = false;
        break;
    default:
        break;
    }

    // One slot stays free, since equal indices mean an empty ring. With start 0 and end 127, next
    // is 0 and the ring is full.
    int const next = (m_events_end + 1) % EVENT_QUEUE_SIZE;
    if (next == m_events_start)
        return false;
    m_events[m_events_end] = event;
    m_events_end = next;
    return true;
}

// The pointer must not be null: the record is written in both cases.
bool ui_input_manager::pop_event(ui_event *event)
{
    if (m_events_start == m_events_end)
    {
        *event = ui_event();
        return false;
    }
    *event = m_events[m_events_start];
    m_events_start = (m_events_start + 1) % EVENT_QUEUE_SIZE;
    return true;
}

namespace
{

ui_event make_event(ui_event::type type, render_target *target, s32 x = 0, s32 y = 0)
{
    ui_event event;
    event.event_type = type;
    event.target = target;
    event.mouse_x = x;
    event.mouse_y = y;
    return event;
}

} // namespace

void ui_input_manager::push_window_focus_event(render_target *target)
{
    push_event(make_event(ui_event::type::WINDOW_FOCUS, target));
}

void ui_input_manager::push_window_defocus_event(render_target *target)
{
    push_event(make_event(ui_event::type::WINDOW_DEFOCUS, target));
}

void ui_input_manager::push_mouse_move_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_MOVE, target, x, y));
}

void ui_input_manager::push_mouse_leave_event(render_target *target)
{
    push_event(make_event(ui_event::type::MOUSE_LEAVE, target));
}

void ui_input_manager::push_mouse_down_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_DOWN, target, x, y));
}

void ui_input_manager::push_mouse_up_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_UP, target, x, y));
}

void ui_input_manager::push_mouse_rdown_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_RDOWN, target, x, y));
}

void ui_input_manager::push_mouse_rup_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_RUP, target, x, y));
}

void ui_input_manager::push_mouse_double_click_event(render_target *target, s32 x, s32 y)
{
    push_event(make_event(ui_event::type::MOUSE_DOUBLE_CLICK, target, x, y));
}

void ui_input_manager::push_char_event(render_target *target, char32_t ch)
{
    ui_event event = make_event(ui_event::type::IME_CHAR, target);
    event.ch = ch;
    push_event(event);
}

void ui_input_manager::push_mouse_wheel_event(render_target *target, s32 x, s32 y, short delta, int lines)
{
    ui_event event = make_event(ui_event::type::MOUSE_WHEEL, target, x, y);
    event.zdelta = delta;
    event.num_lines = lines;
    push_event(event);
}

render_target *ui_input_manager::find_mouse(s32 *x, s32 *y, bool *button) const
{
    if (x)
        *x = m_current_mouse_x;
    if (y)
        *y = m_current_mouse_y;
    if (button)
        *button = m_current_mouse_down;
    return m_current_mouse_target;
}

ioport_field *ui_input_manager::find_mouse_field() const
{
    if (!m_current_mouse_target)
        return nullptr;
    ioport_port *port = nullptr;
    u32 mask = 0;
    float x = 0.0f, y = 0.0f;
    // A hit without a bound port counts as no field. The mask picks the field within the port.
    if (m_current_mouse_target->map_point_input(m_current_mouse_x, m_current_mouse_y, port, mask, x, y) && port)
        return port->field(mask);
    return nullptr;
}
