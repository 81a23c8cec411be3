// The host's windows on SDL: one top-level window per screen, placed on its monitor, titled,
// kept in its target's aspect while sized, switched between windowed and borderless
// full screen, and drawn once a frame through its renderer. Everything runs on the machine's
// thread. A window rectangle is the client area plus the frame SDL reports
// (SDL_GetWindowBordersSize: nothing before the first show or without a window manager).
#ifndef ZELK_OSD_SDL_WINWINDOW_H
#define ZELK_OSD_SDL_WINWINDOW_H

#include "osd/modules/render/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class running_machine;
class osd_monitor_info;
struct SDL_Window;

enum window_focus
{
    FOCUS_NONE = 0,
    FOCUS_OTHER = 1,
    FOCUS_THIS = 2
};

// The dragged edge of a resize, as the sizing code takes it.
enum
{
    WMSZ_LEFT = 1,
    WMSZ_RIGHT = 2,
    WMSZ_TOP = 3,
    WMSZ_TOPLEFT = 4,
    WMSZ_TOPRIGHT = 5,
    WMSZ_BOTTOM = 6,
    WMSZ_BOTTOMLEFT = 7,
    WMSZ_BOTTOMRIGHT = 8
};

// The one steady clock of the window layer, in nanoseconds: the double-click test, the
// periodic pump and the draw-lock rule read it. An empty function restores the real clock.
std::int64_t winwindow_clock_ns();
void winwindow_set_clock(std::function<std::int64_t()> clock);

class win_window_info : public osd_window
{
public:
    // Builds, lists and creates a window; emu_fatalerror "Unable to complete window creation\n"
    // when it cannot be made.
    static std::shared_ptr<win_window_info> create(running_machine &machine, int index,
                                                   std::shared_ptr<osd_monitor_info> monitor,
                                                   osd_window_config const *config);

    win_window_info(running_machine &machine, int index, std::shared_ptr<osd_monitor_info> monitor,
                    osd_window_config const *config);
    ~win_window_info() override;

    // The SDL window and, when there is one, its renderer; 0 on success, 1 on failure.
    int complete_create();

    osd_dim get_size() override;
    void capture_pointer() override;
    void release_pointer() override;
    void show_pointer() override;
    void hide_pointer() override;
    void update() override;
    void complete_destroy() override;
    bool win_has_menu() override { return false; }
    SDL_Window *platform_window() const override { return m_window_handle; }
    bool draws() const override;

    // Draws the window's current list under the draw lock, or fills it black without one.
    void draw_video_contents(bool repaint);
    window_focus focus() const;

    // Sizing.
    int wnd_extra_width();
    int wnd_extra_height();
    // A window rectangle corrected for aspect and limits, the edge opposite the dragged one
    // kept in place; other edge values give the rectangle back.
    osd_rect constrain_to_aspect_ratio(osd_rect const &rect, int drag_edge);
    osd_dim get_min_bounds(int keep_aspect);
    osd_dim get_max_bounds(int keep_aspect);
    // Also run after each placement, and by update when the window's rectangle changed since.
    void update_minmax_state();
    void minimize_window();
    void maximize_window();
    void adjust_window_position_after_major_change();
    // emu_fatalerror "Unable to complete window creation\n" when the new renderer fails.
    void set_fullscreen(int make_fullscreen);

    // The window rectangle now, and a move and resize to one.
    osd_rect window_rect() const;
    void set_window_rect(osd_rect const &rect);
    // The client size this layer last asked for: a resize report of that size is its own.
    osd_dim last_set_client_size() const noexcept { return m_last_set_size; }
    // For the message handling: when the target keeps its aspect in the fractional scale mode
    // and no Ctrl is held, the proposed rectangle constrained for the dragged edge; otherwise
    // the rectangle itself.
    osd_rect constrain_user_resize(osd_rect const &rect, int drag_edge, bool ctrl_held);

    bool attached() const noexcept { return m_attached; }
    bool fullscreen_allowed() const noexcept { return m_fullscreen_allowed != 0; }
    bool at_min_size() const noexcept { return m_at_min_size != 0; }
    bool at_max_size() const noexcept { return m_at_max_size != 0; }
    int creation_state() const noexcept { return m_creation_state; }
    // The window rectangle saved at the switch to full screen; zero until then.
    osd_rect const &saved_window_rect() const noexcept { return m_saved_window_rect; }

    // The window of an SDL window id, or null (destroyed and foreign windows alike).
    static win_window_info *from_window_id(std::uint32_t id) noexcept;

    // The pointer position hide_pointer saved, or (-1, -1).
    static osd_dim saved_cursor_pos() noexcept { return s_saved_cursor_pos; }
    // When a window last asked for its list (winwindow_clock_ns), shared by all windows.
    static std::int64_t s_last_update_time;

    // Reads "attach_window": a whole decimal number that fits 64 bits and is not 0 is a window
    // id, anything else a title.
    static std::optional<std::uint64_t> attach_window_id(char const *value) noexcept;

private:
    // The X window "attach_window" names: by id checked to exist, or by title; 0 when none.
    std::uint64_t find_attach_target(char const *value) const;
    void fill_black();
    // draw_video_contents with m_draw_lock already held; false when nothing was drawn.
    bool draw_locked(bool repaint);
    // Shows the window where it was placed.
    void show_in_place();
    void create_renderer();
    void apply_minimum_size();

    SDL_Window *m_window_handle = nullptr;
    int m_creation_state = 0;
    osd_rect m_saved_window_rect;
    int m_open_maximized = 0;
    int m_at_min_size = 0;
    int m_at_max_size = 0;
    int m_fullscreen_allowed = 0;
    std::timed_mutex m_draw_lock;
    int m_seen_view = 0;
    int m_seen_orientation = 0;
    std::uint8_t m_seen_layer_config = 2;
    std::uint32_t m_seen_visibility = 0;
    int m_seen_scale_mode = 0;
    bool m_seen_keepaspect;
    // What the last draw showed: its list's digest and the client size.
    std::optional<std::uint64_t> m_drawn_digest;
    osd_dim m_drawn_size;
    bool m_attached = false;
    osd_dim m_last_set_size;
    osd_dim m_minimum_size_set;
    // The window rectangle the min/max flags were last worked out for.
    osd_rect m_minmax_rect;
    // The window rectangle last asked for.
    osd_rect m_placement;
    bool m_has_placement = false;

    static osd_dim s_saved_cursor_pos;
};

// The host interface's window start and end, with the shared SDL video reference.
// window_init: "Video: SDL could not start its video subsystem: %s\n" (error channel) and
// emu_fatalerror "Failed to create window class\n" when SDL video fails; the renderer family
// of video_config.render_mode with its fall-backs, storing the mode reached; emu_fatalerror for
// modes 4 and 6 and unknown ones.
void winwindow_init(running_machine &machine);
// Every window destroyed, the family stopped, the SDL video reference released.
void winwindow_exit();
// The window menu builder: there are no menus here, so it makes none, leaves *menu as it is and
// succeeds (0).
int win_create_menu(running_machine &machine, void **menu);
// Whether the calling thread is the one winwindow_init ran on.
bool winwindow_is_window_thread() noexcept;

#endif
