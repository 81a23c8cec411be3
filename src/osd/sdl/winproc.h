// The window layer's event pump and what it decides once a frame: SDL's queue drained into UI
// events for the machine's ui_input_manager and into key, button and device events for the
// input modules; the focus test; hiding and confining the pointer; the UI pause; and the
// commands that apply to every window at once.
//
// Everything here runs on the machine's thread, except winwindow_error_leaves_full_screen,
// which any thread may call. A pump drains the whole queue, with bounded work per event; the
// only waits are those of a held UI pause, at most 100 ms at a time, and they end as soon as
// an exit is pending.
#ifndef ZELK_OSD_SDL_WINPROC_H
#define ZELK_OSD_SDL_WINPROC_H

#include "osd/modules/input_common.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

class running_machine;
union SDL_Event;

// What the pump keeps of one window between passes.
struct winwindow_record
{
    // The last press that did not complete a double-click; the lowest value when none.
    std::int64_t click_time = std::numeric_limits<std::int64_t>::min();
    int click_x = 0;
    int click_y = 0;
    // The window rectangle as the last pass left it, to tell which edge a resize dragged.
    osd_rect known;
    bool known_valid = false;
    // The client position a move reported since.
    bool moved = false;
    int moved_x = 0;
    int moved_y = 0;
    bool repaint = false;
    // A move or size change was reported: the next pass reads the rectangle again.
    bool placed = false;
    bool shown = false;
    // The user's drag as the window manager proposed it last (a window rectangle) and the edge
    // it was taken for; edge 0 when there is none.
    osd_rect drag_proposal;
    int drag_edge = 0;
    // The window manager maximized the window: once it has restored it, it goes to its maximum
    // (1) or its minimum (-1). The passes waited so far.
    int after_restore = 0;
    int restore_passes = 0;
    // The frame (top, left, bottom, right) when the last pass took the rectangle.
    int frame[4] = {};
};

// The pump's records, by SDL window id. The host owns them from its window start to its window
// end, and the pump uses the one that exists (there is never more than one); while none does,
// the pump dispatches events and keeps nothing. A destroyed window's record is never found
// through the window list again and is dropped at the next pass.
class winwindow_pump_state
{
public:
    winwindow_pump_state() noexcept;
    ~winwindow_pump_state();
    winwindow_pump_state(winwindow_pump_state const &) = delete;
    winwindow_pump_state &operator=(winwindow_pump_state const &) = delete;

    std::unordered_map<std::uint32_t, winwindow_record> records;
};

// Drains the queue; game_flag has no effect. Events for windows not in the list (destroyed
// ones included) go to the foreign handler, or nowhere when drop_foreign is set or there is no
// handler.
void winwindow_process_events(running_machine &machine, bool game_flag, bool drop_foreign);
// The pump, unless it ran less than 125 ms ago by the window layer's clock.
void winwindow_process_events_periodic(running_machine &machine);

// One of the listed windows has the keyboard focus (or another SDL window, with aggressive
// focus).
bool winwindow_has_focus();
void osd_set_aggressive_input_focus(bool aggressive);
// Hides and confines the pointer while we have the focus in full screen or while the running
// machine's input modules want it hidden; shows and releases it otherwise.
void winwindow_update_cursor_state(running_machine &machine);

// Takes (non-zero) or releases (zero) one UI pause. Only the outermost pair pauses the
// machine, and its end resumes only a machine that was running. A release without a pause
// held does nothing.
void winwindow_ui_pause(running_machine &machine, int take_pause);
bool winwindow_ui_is_paused(running_machine &machine);
// Pauses currently held; the flag that stands for the pause event.
int winwindow_ui_pause_count() noexcept;
bool winwindow_ui_pause_signalled() noexcept;

// Every window between windowed and full screen; nothing under the host debugger, and only the
// flag without windows.
void winwindow_toggle_full_screen();
// Each renderer's snapshot, video recording and post-processing toggle.
void winwindow_take_snap();
void winwindow_take_video();
void winwindow_toggle_fsfx();

// From the error listener: leaves full screen before an error box shows. On the machine's
// thread at once; from any other thread through an SDL user event that the next pump turns
// into the switch, without waiting.
void winwindow_error_leaves_full_screen();

// Events for unlisted windows, for the debugger front ends; an empty function removes it.
using winwindow_foreign_handler = std::function<void(SDL_Event const &)>;
void winwindow_set_foreign_handler(winwindow_foreign_handler handler);

// Whether a host has the input modules' window-event interface. The pump asks the machine's
// host for it; tests may replace it.
struct winwindow_input_sink
{
    std::function<bool(input_event, void *)> handle_input_event;
    std::function<bool()> should_hide_mouse;
};
void winwindow_set_input_sink(winwindow_input_sink sink);

// The window layer's table for the input modules, installed at window start and removed at
// window end (which also drops every UI pause).
void winwindow_input_layer_start();
void winwindow_input_layer_stop();

// The code points of UTF-8 text, as the text events give it. Invalid sequences, overlong
// forms, encoded surrogates and code points that are not valid characters are each skipped
// one byte at a time; the rest is kept.
std::u32string winwindow_decode_text(char const *text, std::size_t length);

// The wheel's delta for a number of notches: 120 each, negated for a flipped wheel, saturated
// to 16 bits.
short winwindow_wheel_delta(std::int32_t notches, bool flipped) noexcept;

#endif
