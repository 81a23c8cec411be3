// The host window as every host sees it: its machine, render target, monitor, renderer and
// configuration, its title, its place in the host's window list, and the aspect and monitor
// queries that do not depend on the windowing system. Always owned through shared pointers:
// the window list holds every live window, and windows after the first hold the first as
// their main window.
#ifndef ZELK_OSD_MODULES_RENDER_WINDOW_H
#define ZELK_OSD_MODULES_RENDER_WINDOW_H

#include "osd/modules/osdrect.h"
#include "renderer.h"
#include "videoconfig.h"

#include <list>
#include <memory>
#include <string>

class osd_monitor_info;
class render_primitive_list;
class render_target;
class running_machine;
struct SDL_Window;

class osd_window : public std::enable_shared_from_this<osd_window>
{
public:
    enum sizing_state
    {
        RESIZE_NONE = 0,
        RESIZE_ACTIVE = 1,
        RESIZE_PENDING = 2
    };

    osd_window(running_machine &machine, int index, std::shared_ptr<osd_monitor_info> monitor,
               osd_window_config const &config);
    virtual ~osd_window();
    osd_window(osd_window const &) = delete;
    osd_window &operator=(osd_window const &) = delete;

    // The client area.
    virtual osd_dim get_size() = 0;
    virtual void capture_pointer() = 0;
    virtual void release_pointer() = 0;
    virtual void show_pointer() = 0;
    virtual void hide_pointer() = 0;
    virtual void update() = 0;
    virtual void complete_destroy() = 0;
    virtual bool win_has_menu() = 0;
    // The SDL window it is, or null.
    virtual SDL_Window *platform_window() const { return nullptr; }
    // Whether its renderer draws at its updates: a minimized window draws nothing.
    virtual bool draws() const { return has_renderer(); }

    // Appends itself to the window list, allocates its target and picks the starting view.
    // std::bad_weak_ptr when no shared pointer owns it.
    void create_target();
    // window_view unless empty or "auto", else default_view unless empty or "auto", else
    // window_view as it is; the target resolves the name.
    void set_starting_view(int index, char const *default_view, char const *window_view);
    // Out of the list, platform window gone, target freed. std::bad_weak_ptr when no shared
    // pointer owns it.
    void destroy();

    // A full-screen window, or one without a monitor, answers its own monitor; otherwise the
    // monitor module says where the rectangle (or, for null, the window) lies.
    std::shared_ptr<osd_monitor_info> monitor_from_rect(osd_rect const *rect) const;
    // The monitor's aspect over its width-to-height ratio; 1 for a monitor without a size or
    // an aspect that gives no finite, positive ratio.
    float pixel_aspect() const;
    // Exactly one of the target's and the system's orientation swaps X and Y.
    bool swap_xy() const;
    bool keepaspect() const;

    running_machine &machine() const noexcept { return m_owner_machine; }
    render_target *target() const noexcept { return m_render_target; }
    std::shared_ptr<osd_monitor_info> const &monitor() const noexcept { return m_monitor_info; }
    osd_renderer &renderer() const noexcept { return *m_window_renderer; }
    osd_renderer *renderer_ptr() const noexcept { return m_window_renderer.get(); }
    bool has_renderer() const noexcept { return m_window_renderer != nullptr; }
    void renderer_reset() { m_window_renderer.reset(); }
    int index() const noexcept { return m_window_index; }
    bool fullscreen() const noexcept { return m_is_fullscreen; }
    int prescale() const noexcept { return m_prescale_factor; }
    osd_window_config const &config() const noexcept { return m_config; }
    std::shared_ptr<osd_window> const &main_window() const noexcept { return m_main_window; }
    void set_main_window(std::shared_ptr<osd_window> main) { m_main_window = std::move(main); }
    std::string const &title() const noexcept { return m_window_title; }
    render_primitive_list *primitives() const noexcept { return m_primitives; }
    void set_primitives(render_primitive_list *list) noexcept { m_primitives = list; }
    SDL_Window *draw_context() const noexcept { return m_draw_context; }
    int sizing_state() const noexcept { return m_sizing_state; }
    void set_sizing_state(int state) noexcept { m_sizing_state = state; }

    // The title: "%3$s [%4$s] - %1$s %2$s (%6$s%7$sP%8$d)" for one screen, with " screen %5$d"
    // after the short name for more.
    static std::string make_title(running_machine &machine, int index, int screen_count);

protected:
    SDL_Window *m_draw_context = nullptr;
    int m_sizing_state = RESIZE_NONE;
    render_target *m_render_target = nullptr;
    render_primitive_list *m_primitives = nullptr;
    osd_window_config m_config;
    int m_window_index;
    bool m_is_fullscreen = false;
    int m_prescale_factor = 1;
    running_machine &m_owner_machine;
    std::shared_ptr<osd_monitor_info> m_monitor_info;
    std::unique_ptr<osd_renderer> m_window_renderer;
    std::shared_ptr<osd_window> m_main_window;
    std::string m_window_title;
};

// The host's live windows in index order; osd_common_t::s_window_list names the same list.
std::list<std::shared_ptr<osd_window>> &osd_window_list() noexcept;

#endif
