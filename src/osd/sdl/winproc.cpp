#include "winproc.h"

#include "winmain.h"
#include "winwindow.h"

#include "osd/modules/monitor_module.h"
#include "osd/modules/render/videoconfig.h"
#include "osd/modules/render/window.h"

#include "emu/machine.h"
#include "emu/uiinput.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/osdcore.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace
{

// The pump runs from the input modules' polls when it has not run for longer than this.
constexpr std::int64_t PERIODIC_PUMP_NS = 124'999'999;
// A held UI pause waits for events at most this long at a time.
constexpr int PAUSE_WAIT_MS = 100;
// Presses this close (inclusive, each axis) make a double-click.
constexpr int DOUBLE_CLICK_DISTANCE = 4;
constexpr std::int64_t DOUBLE_CLICK_DEFAULT_MS = 500;
constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::min();
constexpr int WHEEL_LINES = 3;
constexpr int WHEEL_DELTA = 120;

std::int64_t s_last_event_check = 0;
bool s_aggressive_focus = false;
int s_ui_temp_pause = 0;
bool s_ui_temp_was_paused = false;
bool s_ui_pause_signalled = false;
// The SDL window the pointer was last shown and released on; null when hidden since.
SDL_Window *s_pointer_shown_on = nullptr;

// The hooks are set for the whole process and never destroyed: the pump that runs as a machine
// ends, whenever that is, still reads them.
winwindow_foreign_handler &foreign_handler()
{
    static auto *const s_handler = new winwindow_foreign_handler;
    return *s_handler;
}

winwindow_input_sink &input_sink()
{
    static auto *const s_sink = new winwindow_input_sink;
    return *s_sink;
}

// The SDL user event that carries a full-screen exit from another thread, registered once.
std::atomic<Uint32> s_toggle_event{0};
std::atomic<bool> s_toggle_posted{false};

winwindow_pump_state *s_pump_state = nullptr;
// The windows' states need a pass even without events (new windows, a switch of mode).
bool s_refresh_pending = true;

// Where the pump keeps a window's record: a scratch record while no host keeps them.
winwindow_record &record_of(std::uint32_t id, winwindow_record &scratch)
{
    return s_pump_state ? s_pump_state->records[id] : scratch;
}

bool machine_running(running_machine &machine)
{
    return !machine.paused();
}

bool host_handle_input_event(running_machine &machine, input_event event, void *data)
{
    if (winwindow_input_sink const &sink = input_sink(); sink.handle_input_event)
        return sink.handle_input_event(event, data);
    if (auto *const host = dynamic_cast<windows_osd_interface *>(&machine.osd()))
        return host->handle_input_event(event, data);
    return false;
}

bool host_should_hide_mouse(running_machine &machine)
{
    if (winwindow_input_sink const &sink = input_sink(); sink.should_hide_mouse)
        return sink.should_hide_mouse();
    if (auto *const host = dynamic_cast<windows_osd_interface *>(&machine.osd()))
        return host->should_hide_mouse();
    return false;
}

bool mouse_options_off(running_machine &machine)
{
    emu_options const &options = machine.options();
    return options.int_value(emu_options::OPTION_LIGHTGUN) == 0 && options.int_value(emu_options::OPTION_MOUSE) == 0;
}

std::int64_t double_click_ns()
{
    std::int64_t ms = DOUBLE_CLICK_DEFAULT_MS;
    if (char const *const hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME); hint && *hint)
    {
        char *end = nullptr;
        long const value = std::strtol(hint, &end, 10);
        if (end != hint && value >= 0 && value <= INT_MAX)
            ms = value;
    }
    return ms * 1'000'000;
}

// The window an event is for: 0 for those of no window (device changes, quit).
std::uint32_t event_window_id(SDL_Event const &event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return event.drop.windowID;
    default:
        if (event.type >= SDL_USEREVENT)
            return event.user.windowID;
        return 0;
    }
}

bool listed(win_window_info const *window)
{
    for (std::shared_ptr<osd_window> const &entry : osd_window_list())
    {
        if (entry.get() == window)
            return true;
    }
    return false;
}

// The dragged edge from which sides of the last known rectangle moved: the left or top family
// when that side moved and the opposite one stayed.
int dragged_edge(osd_rect const &before, osd_rect const &after)
{
    bool const left = after.left != before.left;
    bool const right = after.left + after.width != before.left + before.width;
    bool const top = after.top != before.top;
    bool const bottom = after.top + after.height != before.top + before.height;
    int const horizontal = (left && !right) ? -1 : right ? 1 : 0;
    int const vertical = (top && !bottom) ? -1 : bottom ? 1 : 0;
    if (horizontal < 0)
        return vertical < 0 ? WMSZ_TOPLEFT : vertical > 0 ? WMSZ_BOTTOMLEFT : WMSZ_LEFT;
    if (vertical < 0)
        return horizontal > 0 ? WMSZ_TOPRIGHT : WMSZ_TOP;
    if (horizontal > 0 && vertical == 0)
        return WMSZ_RIGHT;
    if (vertical > 0 && horizontal == 0)
        return WMSZ_BOTTOM;
    return WMSZ_BOTTOMRIGHT;
}

// The window's frame beside its client area: nothing in full screen or without one.
void frame_extents(win_window_info &window, int &top, int &left, int &bottom, int &right)
{
    top = left = bottom = right = 0;
    SDL_Window *const handle = window.platform_window();
    if (!handle || window.fullscreen() || SDL_GetWindowBordersSize(handle, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
}

void push_control_character(win_window_info &window, SDL_Keycode key)
{
    char32_t ch = 0;
    switch (key)
    {
    case SDLK_BACKSPACE:
        ch = 0x08;
        break;
    case SDLK_TAB:
        ch = 0x09;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        ch = 0x0d;
        break;
    case SDLK_ESCAPE:
        ch = 0x1b;
        break;
    default:
        return;
    }
    window.machine().ui_input().push_char_event(window.target(), ch);
}

// How many of the four sides of `before` a rectangle moved.
int moved_sides(osd_rect const &before, osd_rect const &after)
{
    return int(after.left != before.left) + int(after.top != before.top) + int(after.right() != before.right()) +
           int(after.bottom() != before.bottom());
}

// The edge a proposed rectangle drags. A window manager keeps a rectangle of its own for a drag:
// each proposal moves only the dragged sides of its last one, whatever the constraint made of
// that, and when the button is released it proposes its last one again. A drag that runs on is
// told from its proposals, a new one from the window as it is: whichever the proposal moved
// fewer sides of.
int proposal_edge(winwindow_record const &state, osd_rect const &before, osd_rect const &proposed)
{
    if (state.drag_edge)
    {
        int const from_last = moved_sides(state.drag_proposal, proposed);
        if (from_last == 0)
            return state.drag_edge;
        if (from_last < moved_sides(before, proposed))
            return dragged_edge(state.drag_proposal, proposed);
    }
    return dragged_edge(before, proposed);
}

void handle_resized(win_window_info &window, winwindow_record &state, int width, int height)
{
    // Our own sizes come back as resizes too, and so does the manager's restore after a maximize.
    osd_dim const reported{width, height};
    if (reported == window.last_set_client_size() || state.after_restore)
    {
        state.moved = false;
        return;
    }
    SDL_Window *const handle = window.platform_window();
    int x = 0, y = 0;
    if (state.moved)
    {
        x = state.moved_x;
        y = state.moved_y;
    }
    else
        SDL_GetWindowPosition(handle, &x, &y);
    state.moved = false;
    int top, left, bottom, right;
    frame_extents(window, top, left, bottom, right);
    osd_rect const proposed{x - left, y - top, width + left + right, height + top + bottom};
    osd_rect const before = state.known_valid ? state.known : window.window_rect();
    int const edge = proposal_edge(state, before, proposed);
    state.drag_proposal = proposed;
    state.drag_edge = edge;
    bool const ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
    osd_rect const constrained = window.constrain_user_resize(proposed, edge, ctrl);
    if (constrained != proposed)
        window.set_window_rect(constrained);
    // The next pass takes the rectangle as it now is and refreshes the flags.
    state.known_valid = false;
    window.set_sizing_state(osd_window::RESIZE_PENDING);
    state.repaint = true;
}

// The passes a maximize waits at most for the window manager to restore the window's frame.
constexpr int RESTORE_PASSES = 30;

void handle_maximized(win_window_info &window, winwindow_record &state)
{
    // The window manager has maximized the window before this event comes: its rectangle now says
    // nothing of where it was, and its frame is the maximized one. The flags the last pass worked
    // out, for the rectangle before, decide; the window is sized once the manager has given its
    // frame back.
    SDL_RestoreWindow(window.platform_window());
    state.after_restore = (window.fullscreen() || window.at_max_size()) ? -1 : 1;
    state.restore_passes = 0;
    state.drag_edge = 0;
    s_refresh_pending = true;
}

// In a pass after a maximize: the window goes where the maximize asked, with the frame it had.
void finish_restore(win_window_info &window, winwindow_record &state)
{
    int frame[4];
    frame_extents(window, frame[0], frame[1], frame[2], frame[3]);
    if (!std::equal(std::begin(frame), std::end(frame), std::begin(state.frame)) &&
        ++state.restore_passes < RESTORE_PASSES)
    {
        s_refresh_pending = true;
        return;
    }
    if (state.after_restore < 0)
        window.minimize_window();
    else
        window.maximize_window();
    state.after_restore = 0;
    state.known_valid = false;
}

void refresh_monitor(win_window_info &window)
{
    if (std::shared_ptr<osd_monitor_info> const &monitor = window.monitor())
        monitor->refresh();
}

struct pump_pass
{
    running_machine &machine;
    bool focus_lost_in_full_screen = false;
    std::size_t events = 0;
};

void handle_window_event(pump_pass &pass, win_window_info &window, winwindow_record &state,
                         SDL_WindowEvent const &event)
{
    ui_input_manager &ui = pass.machine.ui_input();
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!window.has_renderer())
            break;
        if (window.fullscreen())
        {
            for (std::shared_ptr<osd_window> const &entry : osd_window_list())
            {
                if (SDL_Window *const handle = entry->platform_window())
                    SDL_RestoreWindow(handle);
            }
        }
        ui.push_window_focus_event(window.target());
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!window.has_renderer())
            break;
        if (window.fullscreen())
            pass.focus_lost_in_full_screen = true;
        ui.push_window_defocus_event(window.target());
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        state.repaint = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        pass.machine.schedule_exit();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        ui.push_mouse_leave_event(window.target());
        break;
    case SDL_WINDOWEVENT_SHOWN:
        // The frame is known from the first show on: place the window again with it.
        if (!state.shown && !window.attached() && !window.fullscreen())
            window.adjust_window_position_after_major_change();
        state.shown = true;
        state.placed = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        state.placed = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        state.placed = true;
        state.moved = true;
        state.moved_x = event.data1;
        state.moved_y = event.data2;
        break;
    case SDL_WINDOWEVENT_RESIZED:
        state.placed = true;
        if (!window.attached() && !window.fullscreen())
            handle_resized(window, state, event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (!window.attached())
            handle_maximized(window, state);
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        refresh_monitor(window);
        break;
    default:
        break;
    }
}

void handle_left_press(win_window_info &window, winwindow_record &state, int x, int y)
{
    ui_input_manager &ui = window.machine().ui_input();
    ui.push_mouse_down_event(window.target(), x, y);
    std::int64_t const now = winwindow_clock_ns();
    // Compared without overflow: NEVER means no earlier press.
    bool const in_time = state.click_time != NEVER && now - state.click_time < double_click_ns();
    bool const near =
        std::abs(x - state.click_x) <= DOUBLE_CLICK_DISTANCE && std::abs(y - state.click_y) <= DOUBLE_CLICK_DISTANCE;
    if (in_time && near)
    {
        ui.push_mouse_double_click_event(window.target(), x, y);
        state.click_time = NEVER;
    }
    else
    {
        state.click_time = now;
        state.click_x = x;
        state.click_y = y;
    }
}

// The procedure's share of a mouse button: only left and right reach the UI.
void dispatch_button(win_window_info &window, winwindow_record &state, SDL_MouseButtonEvent const &event)
{
    ui_input_manager &ui = window.machine().ui_input();
    bool const down = event.type == SDL_MOUSEBUTTONDOWN;
    if (event.button == SDL_BUTTON_LEFT)
    {
        if (down)
            handle_left_press(window, state, event.x, event.y);
        else
            ui.push_mouse_up_event(window.target(), event.x, event.y);
    }
    else if (event.button == SDL_BUTTON_RIGHT)
    {
        if (down)
            ui.push_mouse_rdown_event(window.target(), event.x, event.y);
        else
            ui.push_mouse_rup_event(window.target(), event.x, event.y);
    }
}

int button_index(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return 3; // either X button
    }
}

void handle_event(pump_pass &pass, SDL_Event &event, bool drop_foreign)
{
    running_machine &machine = pass.machine;
    if (event.type == SDL_QUIT)
    {
        machine.schedule_exit();
        return;
    }
    if (Uint32 const toggle = s_toggle_event.load(std::memory_order_acquire); toggle && event.type == toggle)
    {
        s_toggle_posted.store(false, std::memory_order_release);
        if (!video_config.is_windowed)
            winwindow_toggle_full_screen();
        return;
    }
    switch (event.type)
    {
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
        host_handle_input_event(machine, IEV_DEVICE_ADDED, &event);
        return;
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED:
        host_handle_input_event(machine, IEV_DEVICE_REMOVED, &event);
        return;
    case SDL_DISPLAYEVENT:
        for (std::shared_ptr<osd_window> const &entry : osd_window_list())
        {
            if (auto *const window = dynamic_cast<win_window_info *>(entry.get()))
                refresh_monitor(*window);
        }
        return;
    default:
        break;
    }

    std::uint32_t const id = event_window_id(event);
    win_window_info *window = id ? win_window_info::from_window_id(id) : nullptr;
    if (window && !listed(window))
        window = nullptr;
    if (id && !window)
    {
        if (!drop_foreign)
        {
            if (winwindow_foreign_handler const &handler = foreign_handler())
                handler(event);
        }
        return;
    }

    // From here the event is ours; without a window (id 0) only the modules see it.
    winwindow_record scratch;
    winwindow_record *const state = window ? &record_of(id, scratch) : nullptr;
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (window)
            handle_window_event(pass, *window, *state, event.window);
        break;
    case SDL_KEYDOWN:
    {
        if (!event.key.repeat)
        {
            key_message_args args{0, event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod};
            host_handle_input_event(machine, IEV_KEY_DOWN, &args);
        }
        // The keyboard module taking the key for its state does not take its character: the UI's
        // text fields get Backspace, Tab, Return and Escape as characters all the same.
        if (window)
            push_control_character(*window, event.key.keysym.sym);
        break;
    }
    case SDL_KEYUP:
    {
        key_message_args args{1, event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod};
        host_handle_input_event(machine, IEV_KEY_UP, &args);
        break;
    }
    case SDL_TEXTINPUT:
        if (window)
        {
            std::size_t const length = strnlen(event.text.text, sizeof(event.text.text));
            for (char32_t const ch : winwindow_decode_text(event.text.text, length))
                machine.ui_input().push_char_event(window->target(), ch);
        }
        break;
    case SDL_MOUSEMOTION:
        if (window)
            machine.ui_input().push_mouse_move_event(window->target(), event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        mouse_button_args args{button_index(event.button.button), event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0,
                               event.button.x, event.button.y};
        if (host_handle_input_event(machine, IEV_MOUSE_BUTTON, &args) && mouse_options_off(machine))
            break;
        if (window)
            dispatch_button(*window, *state, event.button);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (window)
        {
            short const delta = winwindow_wheel_delta(event.wheel.y, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
            machine.ui_input().push_mouse_wheel_event(window->target(), event.wheel.mouseX, event.wheel.mouseY, delta,
                                                      WHEEL_LINES);
        }
        break;
    default:
        break;
    }
}

// After the drain: repaints, a lost full-screen focus, the known rectangles, the gone windows.
void finish_pass(pump_pass &pass)
{
    if ((!pass.events && !s_refresh_pending) || !s_pump_state)
        return;
    s_refresh_pending = false;
    std::unordered_map<std::uint32_t, winwindow_record> &states = s_pump_state->records;
    std::size_t live = 0;
    bool ours_focused = false;
    SDL_Window *const focused = pass.focus_lost_in_full_screen ? SDL_GetKeyboardFocus() : nullptr;
    for (std::shared_ptr<osd_window> const &entry : osd_window_list())
    {
        auto *const window = dynamic_cast<win_window_info *>(entry.get());
        SDL_Window *const handle = entry->platform_window();
        if (!window || !handle)
            continue;
        ++live;
        if (handle == focused)
            ours_focused = true;
        winwindow_record &state = states[SDL_GetWindowID(handle)];
        if (state.repaint)
        {
            state.repaint = false;
            window->draw_video_contents(true);
        }
        if (state.after_restore)
            finish_restore(*window, state);
        // The min/max flags follow placements and resizes, never single events.
        if (!state.after_restore && (!state.known_valid || state.placed))
        {
            osd_rect const rect = window->window_rect();
            if (!state.known_valid || rect != state.known)
            {
                if (!window->attached())
                    window->update_minmax_state();
                state.known = rect;
                state.known_valid = true;
                frame_extents(*window, state.frame[0], state.frame[1], state.frame[2], state.frame[3]);
            }
            state.placed = false;
        }
        state.moved = false;
    }
    if (states.size() != live)
    {
        std::erase_if(states,
                      [](auto const &entry)
                      {
                          win_window_info *const window = win_window_info::from_window_id(entry.first);
                          return !window || !listed(window);
                      });
    }
    if (pass.focus_lost_in_full_screen && !ours_focused)
    {
        for (std::shared_ptr<osd_window> const &entry : osd_window_list())
        {
            if (SDL_Window *const handle = entry->platform_window())
                SDL_MinimizeWindow(handle);
        }
    }
}

bool events_running() noexcept
{
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

// A held pause waits here; true when the pump should return (an exit is pending).
bool wait_while_paused(running_machine &machine)
{
    for (;;)
    {
        if (machine.exit_pending())
            return true;
        if (osd_take_exit_request())
        {
            machine.schedule_exit();
            return true;
        }
        if (!events_running())
            return true;
        if (SDL_WaitEventTimeout(nullptr, PAUSE_WAIT_MS))
            return false;
    }
}

} // namespace

std::u32string winwindow_decode_text(char const *text, std::size_t length)
{
    std::u32string result;
    std::size_t i = 0;
    while (i < length)
    {
        char32_t ch = 0;
        int const used = uchar_from_utf8(&ch, text + i, length - i);
        if (used <= 0 || !uchar_isvalid(ch))
        {
            ++i;
            continue;
        }
        result.push_back(ch);
        i += std::size_t(used);
    }
    return result;
}

short winwindow_wheel_delta(std::int32_t notches, bool flipped) noexcept
{
    std::int64_t delta = std::int64_t(notches) * WHEEL_DELTA;
    if (flipped)
        delta = -delta;
    return short(std::clamp<std::int64_t>(delta, SHRT_MIN, SHRT_MAX));
}

void winwindow_process_events(running_machine &machine, bool game_flag, bool drop_foreign)
{
    (void)game_flag;
    s_last_event_check = winwindow_clock_ns();
    if (!events_running())
        return;
    pump_pass pass{machine};
    if (s_ui_temp_pause > 0 && wait_while_paused(machine))
        return;
    for (;;)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            ++pass.events;
            handle_event(pass, event, drop_foreign);
        }
        if (s_ui_temp_pause > 0 && !wait_while_paused(machine))
            continue;
        break;
    }
    finish_pass(pass);
    winwindow_update_cursor_state(machine);
}

void winwindow_process_events_periodic(running_machine &machine)
{
    if (winwindow_clock_ns() - s_last_event_check > PERIODIC_PUMP_NS)
        winwindow_process_events(machine, true, false);
}

bool winwindow_has_focus()
{
    // No SDL window has the focus: neither this nor other.
    if (!SDL_GetKeyboardFocus())
        return false;
    for (std::shared_ptr<osd_window> const &entry : osd_window_list())
    {
        auto *const window = dynamic_cast<win_window_info *>(entry.get());
        if (!window)
            continue;
        window_focus const focus = window->focus();
        if (focus == FOCUS_THIS || (focus == FOCUS_OTHER && s_aggressive_focus))
            return true;
    }
    return false;
}

void osd_set_aggressive_input_focus(bool aggressive)
{
    s_aggressive_focus = aggressive;
}

void winwindow_update_cursor_state(running_machine &machine)
{
    std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
    if (windows.empty())
        return;
    osd_window &window = *windows.front();
    if (winwindow_has_focus() && ((window.fullscreen() && !window.win_has_menu()) ||
                                  (machine_running(machine) && host_should_hide_mouse(machine))))
    {
        window.hide_pointer();
        window.capture_pointer();
        s_pointer_shown_on = nullptr;
    }
    else if (s_pointer_shown_on != window.platform_window() || !s_pointer_shown_on)
    {
        // Showing is idempotent once done: the position is back and the count at 0.
        window.show_pointer();
        window.release_pointer();
        s_pointer_shown_on = window.platform_window();
    }
}

void winwindow_ui_pause(running_machine &machine, int take_pause)
{
    if (take_pause)
    {
        if (++s_ui_temp_pause == 1)
        {
            if (machine.paused())
                s_ui_temp_was_paused = true;
            else
            {
                s_ui_temp_was_paused = false;
                machine.pause();
            }
            s_ui_pause_signalled = true;
        }
    }
    else if (s_ui_temp_pause > 0)
    {
        if (--s_ui_temp_pause == 0)
        {
            if (!s_ui_temp_was_paused)
                machine.resume();
            s_ui_pause_signalled = false;
        }
    }
}

bool winwindow_ui_is_paused(running_machine &machine)
{
    return machine.paused() && s_ui_temp_was_paused;
}

int winwindow_ui_pause_count() noexcept
{
    return s_ui_temp_pause;
}

bool winwindow_ui_pause_signalled() noexcept
{
    return s_ui_pause_signalled;
}

void winwindow_toggle_full_screen()
{
    std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
    for (std::shared_ptr<osd_window> const &window : windows)
    {
        if (window->machine().debug_flags & DEBUG_FLAG_OSD_ENABLED)
            return;
    }
    video_config.is_windowed = !video_config.is_windowed;
    int const fullscreen = video_config.is_windowed ? 0 : 1;
    for (std::shared_ptr<osd_window> const &entry : windows)
    {
        if (auto *const window = dynamic_cast<win_window_info *>(entry.get()))
            window->set_fullscreen(fullscreen);
    }
    // Entries stay: the pump may hold one while an error prints and calls us.
    if (s_pump_state)
    {
        for (auto &entry : s_pump_state->records)
        {
            entry.second.known_valid = false;
            entry.second.drag_edge = 0;
            entry.second.after_restore = 0;
        }
    }
    s_refresh_pending = true;
    if (!windows.empty())
    {
        if (SDL_Window *const first = windows.front()->platform_window())
        {
            SDL_RaiseWindow(first);
            SDL_SetWindowInputFocus(first);
        }
    }
}

void winwindow_take_snap()
{
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
    {
        if (window->has_renderer())
            window->renderer().save();
    }
}

void winwindow_take_video()
{
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
    {
        if (window->has_renderer())
            window->renderer().record();
    }
}

void winwindow_toggle_fsfx()
{
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
    {
        if (window->has_renderer())
            window->renderer().toggle_fsfx();
    }
}

void winwindow_error_leaves_full_screen()
{
    if (winwindow_is_window_thread())
    {
        if (!video_config.is_windowed && !osd_window_list().empty())
            winwindow_toggle_full_screen();
        return;
    }
    // Another thread touches no window: the next pump does the switch. One request at a time.
    if (!events_running() || s_toggle_posted.exchange(true, std::memory_order_acq_rel))
        return;
    Uint32 const type = s_toggle_event.load(std::memory_order_acquire);
    if (!type)
    {
        s_toggle_posted.store(false, std::memory_order_release);
        return;
    }
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    if (SDL_PushEvent(&event) != 1)
        s_toggle_posted.store(false, std::memory_order_release);
}

void winwindow_set_foreign_handler(winwindow_foreign_handler handler)
{
    foreign_handler() = std::move(handler);
}

void winwindow_set_input_sink(winwindow_input_sink sink)
{
    input_sink() = std::move(sink);
}

void winwindow_input_layer_start()
{
    s_pointer_shown_on = nullptr;
    s_refresh_pending = true;
    input_window_hooks hooks;
    hooks.has_focus = &winwindow_has_focus;
    hooks.process_events_periodic = &winwindow_process_events_periodic;
    hooks.first_window_has_menu = []
    {
        std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
        return !windows.empty() && windows.front()->win_has_menu();
    };
    hooks.is_windowed = [] { return video_config.is_windowed != 0; };
    hooks.first_window_rect = [](osd_rect &rect)
    {
        std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
        auto *const window = windows.empty() ? nullptr : dynamic_cast<win_window_info *>(windows.front().get());
        if (!window || !window->platform_window())
            return false;
        rect = window->window_rect();
        return true;
    };
    hooks.first_window = []() -> SDL_Window *
    {
        std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
        return windows.empty() ? nullptr : windows.front()->platform_window();
    };
    hooks.first_window_client = [](osd_rect &rect)
    {
        std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
        SDL_Window *const window = windows.empty() ? nullptr : windows.front()->platform_window();
        if (!window)
            return false;
        SDL_GetWindowPosition(window, &rect.left, &rect.top);
        SDL_GetWindowSizeInPixels(window, &rect.width, &rect.height);
        return true;
    };
    set_input_window_layer(hooks);
    // Registered here, on the machine's thread: other threads only push it.
    if (!s_toggle_event.load(std::memory_order_acquire))
    {
        if (Uint32 const registered = SDL_RegisterEvents(1); registered != Uint32(-1))
            s_toggle_event.store(registered, std::memory_order_release);
    }
}

void winwindow_input_layer_stop()
{
    clear_input_window_layer();
    s_pointer_shown_on = nullptr;
    s_refresh_pending = true;
    s_ui_temp_pause = 0;
    s_ui_temp_was_paused = false;
    s_ui_pause_signalled = false;
}

winwindow_pump_state::winwindow_pump_state() noexcept
{
    s_pump_state = this;
}

winwindow_pump_state::~winwindow_pump_state()
{
    if (s_pump_state == this)
        s_pump_state = nullptr;
}

void windows_osd_interface::build_slider_list()
{
    m_sliders.clear();
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
    {
        if (!window->has_renderer())
            continue;
        for (ui::menu_item const &item : window->renderer().get_slider_list())
            m_sliders.push_back(item);
    }
}

void windows_osd_interface::update_slider_list()
{
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
    {
        if (window->has_renderer() && window->renderer().sliders_dirty())
        {
            build_slider_list();
            return;
        }
    }
}

void windows_osd_interface::add_audio_to_recording(std::int16_t const *buffer, int samples_this_frame)
{
    std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
    if (!windows.empty() && windows.front()->has_renderer())
        windows.front()->renderer().add_audio_to_recording(buffer, samples_this_frame);
}
