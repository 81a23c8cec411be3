#include "winwindow.h"

#include "osd/modules/render/drawbgfx.h"
#include "osd/modules/render/drawogl.h"
#include "osd/modules/monitor_module.h"
#include "osd/modules/render/renderer.h"
#include "lib/osdcore/sdlvideo.h"
#include "osd/modules/render/videoconfig.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/render/layout.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/uimain.h"
#include "emu/video.h"

#include "lib/osdcore/osdoutput.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

// A draw blocks on the lock once this long has passed since any window's last update.
constexpr std::int64_t DRAW_LOCK_WAIT_NS = 250'000'000;
// The smallest client area.
constexpr int MIN_CLIENT_WIDTH = 200;
constexpr int MIN_CLIENT_HEIGHT = 50;
constexpr int MAX_WINDOW_SIDE = 16384;

// Set for the whole process and never destroyed: a machine that ends after static destruction
// began still reads it.
std::function<std::int64_t()> &replaced_clock()
{
    static auto *const s_clock = new std::function<std::int64_t()>;
    return *s_clock;
}

// The SDL window's data slot that names its window object.
constexpr char WINDOW_DATA_NAME[] = "zelk.window";

// The target keeps no visibility toggles of its own yet: its view's default layers.
std::uint32_t view_visibility(render_target const &target)
{
    return target.current_view() ? target.current_view()->default_mask() : 0;
}

bool s_video_held = false;
std::thread::id s_window_thread;

} // namespace

std::int64_t winwindow_clock_ns()
{
    if (std::function<std::int64_t()> const &clock = replaced_clock())
        return clock();
    // Every frame and every pump reads it, and its rules are a quarter and an eighth of a second
    // and half a second: the kernel's tick clock (a few ms, read without the time counter) is
    // plenty, when it is that fine.
    static clockid_t const id = []
    {
        timespec res{};
        return (clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec <= 10'000'000)
                   ? CLOCK_MONOTONIC_COARSE
                   : CLOCK_MONOTONIC;
    }();
    timespec now{};
    clock_gettime(id, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void winwindow_set_clock(std::function<std::int64_t()> clock)
{
    replaced_clock() = std::move(clock);
}

std::int64_t win_window_info::s_last_update_time = 0;
osd_dim win_window_info::s_saved_cursor_pos{-1, -1};

win_window_info::win_window_info(running_machine &machine, int index, std::shared_ptr<osd_monitor_info> monitor,
                                 osd_window_config const *config)
    : osd_window(machine, index, std::move(monitor), config ? *config : osd_window_config{}),
      m_seen_keepaspect(machine.options().int_value(emu_options::OPTION_KEEPASPECT) != 0)
{
    m_is_fullscreen = !video_config.is_windowed;
    m_prescale_factor = video_config.prescale_level;
}

win_window_info::~win_window_info()
{
    complete_destroy();
}

win_window_info *win_window_info::from_window_id(std::uint32_t id) noexcept
{
    SDL_Window *const window = id ? SDL_GetWindowFromID(id) : nullptr;
    return window ? static_cast<win_window_info *>(SDL_GetWindowData(window, WINDOW_DATA_NAME)) : nullptr;
}

std::shared_ptr<win_window_info> win_window_info::create(running_machine &machine, int index,
                                                         std::shared_ptr<osd_monitor_info> monitor,
                                                         osd_window_config const *config)
{
    auto window = std::make_shared<win_window_info>(machine, index, monitor, config);

    if (index < 1)
        window->set_main_window(window);
    else
    {
        for (std::shared_ptr<osd_window> const &listed : osd_window_list())
        {
            if (listed->index() == 0)
            {
                window->set_main_window(listed);
                break;
            }
        }
    }

    window->m_fullscreen_allowed = 1;
    for (std::shared_ptr<osd_window> const &listed : osd_window_list())
    {
        if (listed->monitor() == monitor)
            window->m_fullscreen_allowed = 0;
    }

    window->create_target();

    render_target &target = *window->target();
    window->m_seen_view = int(target.view());
    window->m_seen_orientation = target.orientation();
    window->m_seen_layer_config = target.layer_config();
    window->m_seen_visibility = view_visibility(target);

    window->m_open_maximized = machine.options().int_value("maximize") != 0;

    window->m_creation_state = window->complete_create() == 0 ? 1 : -1;
    if (window->m_creation_state == -1)
        throw emu_fatalerror("Unable to complete window creation\n");
    return window;
}

std::optional<std::uint64_t> win_window_info::attach_window_id(char const *value) noexcept
{
    if (!value || !*value)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long long const id = std::strtoll(value, &end, 10);
    if (end == value || *end || errno == ERANGE || id <= 0)
        return std::nullopt;
    return std::uint64_t(id);
}

namespace
{

int s_x_error = 0;

int record_x_error(Display *, XErrorEvent *event)
{
    s_x_error = event->error_code;
    return 0;
}

int (*s_x_previous_handler)(Display *, XErrorEvent *) = nullptr;

// A window manager reparents windows and destroys its frames while requests about them are
// still on the way (SDL asks where a window is on each configure event): those requests fail
// with BadWindow or BadDrawable, which Xlib's own handler makes fatal. They are dropped; every
// other error goes to the handler that was there before.
int drop_vanished_window_errors(Display *display, XErrorEvent *event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
    {
        osd_printf_verbose("X11: request %d on a window that is gone\n", int(event->request_code));
        return 0;
    }
    return s_x_previous_handler ? s_x_previous_handler(display, event) : 0;
}

// The window's _NET_WM_NAME, else its WM_NAME.
bool x_window_titled(Display *display, Window window, std::string const &title)
{
    Atom const net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data)
    {
        bool const match =
            type == utf8 && format == 8 && std::string(reinterpret_cast<char const *>(data), count) == title;
        XFree(data);
        if (type == utf8)
            return match;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name)
    {
        bool const match = title == name;
        XFree(name);
        return match;
    }
    return false;
}

// The root's children, then each child's children, in stacking order.
Window x_find_titled(Display *display, std::string const &title)
{
    Window root = DefaultRootWindow(display), parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        if (x_window_titled(display, children[i], title))
            found = children[i];
    }
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        Window child_root = 0, child_parent = 0;
        Window *grandchildren = nullptr;
        unsigned int grandcount = 0;
        if (XQueryTree(display, children[i], &child_root, &child_parent, &grandchildren, &grandcount))
        {
            for (unsigned int j = 0; j < grandcount && !found; ++j)
            {
                if (x_window_titled(display, grandchildren[j], title))
                    found = grandchildren[j];
            }
            if (grandchildren)
                XFree(grandchildren);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// A toolkit's top-level window is often covered whole by one child that draws its content
// (Xt's shell and its widget): what is drawn into the top level would never be seen. Descends
// while the window has exactly one child, mapped, at 0, 0 and of the window's own size.
Window x_drawn_area(Display *display, Window window)
{
    for (int depth = 0; depth < 8; ++depth)
    {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        Window const only = count == 1 ? children[0] : 0;
        if (children)
            XFree(children);
        XWindowAttributes outer, inner;
        if (!only || !XGetWindowAttributes(display, window, &outer) || !XGetWindowAttributes(display, only, &inner))
            return window;
        if (inner.map_state != IsViewable || inner.x != 0 || inner.y != 0 || inner.width != outer.width ||
            inner.height != outer.height)
            return window;
        window = only;
    }
    return window;
}

} // namespace

std::uint64_t win_window_info::find_attach_target(char const *value) const
{
    char const *const driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return 0;
    Display *const display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    // Our own connection, with a handler that records instead of exiting.
    XSync(display, False);
    s_x_error = 0;
    int (*const previous)(Display *, XErrorEvent *) = XSetErrorHandler(&record_x_error);
    std::uint64_t result = 0;
    if (std::optional<std::uint64_t> const id = attach_window_id(value); id && *id <= 0xffffffffu)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, Window(*id), &attributes) && (XSync(display, False), s_x_error == 0))
            result = *id;
    }
    else
        result = x_find_titled(display, value);
    if (result)
        result = x_drawn_area(display, Window(result));
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return result;
}

int win_window_info::complete_create()
{
    emu_options &options = machine().options();
    void *menu = nullptr;
    if (options.int_value("menu") && win_create_menu(machine(), &menu) != 0)
        return 1;

    char const *const attach = options.value("attach_window");
    if (attach && *attach)
    {
        m_attached = true;
        std::uint64_t const target = find_attach_target(attach);
        // The context then takes the foreign window's visual.
        if (target && (video_config.render_mode == VMODE_OPENGL || video_config.render_mode == VMODE_BGFX))
            SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        if (target)
            m_window_handle = SDL_CreateWindowFrom(reinterpret_cast<void *>(static_cast<std::uintptr_t>(target)));
        if (!m_window_handle)
        {
            osd_printf_verbose("attach_window: no such window: %s\n", attach);
            return 1;
        }
    }
    else
    {
        m_attached = false;
        osd_rect const &bounds = m_monitor_info ? m_monitor_info->bounds() : osd_rect{};
        // Provisional: the target's minimum, at least the smallest client area.
        s32 min_width = 640, min_height = 480;
        if (m_render_target && m_render_target->current_view())
            m_render_target->compute_minimum_size(min_width, min_height);
        // SDL refuses to create windows above 16384 pixels a side; the sizing that follows may
        // grow one past that, up to its monitor's work area.
        min_width = std::clamp<s32>(min_width, MIN_CLIENT_WIDTH, MAX_WINDOW_SIDE);
        min_height = std::clamp<s32>(min_height, MIN_CLIENT_HEIGHT, MAX_WINDOW_SIDE);
        Uint32 flags = SDL_WINDOW_HIDDEN;
        flags |= m_is_fullscreen ? (SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP) : SDL_WINDOW_RESIZABLE;
        if (video_config.render_mode == VMODE_OPENGL || video_config.render_mode == VMODE_BGFX)
            flags |= SDL_WINDOW_OPENGL;
        m_window_handle =
            SDL_CreateWindow(m_window_title.c_str(), bounds.left + 20, bounds.top + 20, min_width, min_height, flags);
        if (!m_window_handle)
            return 1;
        m_last_set_size = {min_width, min_height};
    }

    SDL_SetWindowData(m_window_handle, WINDOW_DATA_NAME, this);

    if (m_attached)
    {
        create_renderer();
        return m_window_renderer ? m_window_renderer->create() : 1;
    }

    if (video_config.render_mode == VMODE_NONE)
    {
        create_renderer();
        return m_window_renderer ? m_window_renderer->create() : 1;
    }

    apply_minimum_size();
    osd_rect const &bounds = m_monitor_info ? m_monitor_info->bounds() : osd_rect{};
    osd_rect const current = window_rect();
    set_window_rect({bounds.left + 20, bounds.top + 20, current.width, current.height});
    if (m_open_maximized)
        maximize_window();
    else
    {
        osd_dim const size = get_min_bounds(keepaspect());
        osd_rect const placed = window_rect();
        set_window_rect({placed.left, placed.top, size.width, size.height});
    }
    adjust_window_position_after_major_change();

    if (!m_is_fullscreen || m_fullscreen_allowed)
    {
        create_renderer();
        if (!m_window_renderer || m_window_renderer->create() != 0)
            return 1;
        show_in_place();
        // Set again once mapped: the window manager reads the hints of the mapped window.
        m_minimum_size_set = {};
        apply_minimum_size();
        fill_black();
    }
    update_minmax_state();
    return 0;
}

void win_window_info::show_in_place()
{
    SDL_ShowWindow(m_window_handle);
    // A window never mapped before may map where it was created, whatever it was told since:
    // let SDL read where it is and, if need be, place it again while unmapped.
    SDL_PumpEvents();
    if (m_has_placement && window_rect() != m_placement)
    {
        osd_rect const placement = m_placement;
        SDL_HideWindow(m_window_handle);
        set_window_rect(placement);
        SDL_ShowWindow(m_window_handle);
        SDL_PumpEvents();
    }
}

void win_window_info::create_renderer()
{
    m_window_renderer.reset();
    m_window_renderer = osd_renderer::make_for_type(video_config.render_mode, shared_from_this(), 0);
}

void win_window_info::apply_minimum_size()
{
    if (!m_window_handle || m_attached)
        return;
    osd_dim const minimum{std::max(1, MIN_CLIENT_WIDTH - wnd_extra_width()),
                          std::max(1, MIN_CLIENT_HEIGHT - wnd_extra_height())};
    if (minimum != m_minimum_size_set)
    {
        SDL_SetWindowMinimumSize(m_window_handle, minimum.width, minimum.height);
        m_minimum_size_set = minimum;
    }
}

void win_window_info::fill_black()
{
    // An OpenGL window's surface is never taken: its context clears it.
    if (m_window_handle && video_config.render_mode == VMODE_OPENGL)
    {
        if (auto *const ogl = dynamic_cast<renderer_ogl *>(m_window_renderer.get()))
            ogl->clear_to_black();
        return;
    }
    if (!m_window_handle || video_config.render_mode != VMODE_GDI)
        return;
    if (SDL_Surface *const surface = SDL_GetWindowSurface(m_window_handle))
    {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m_window_handle);
    }
}

osd_dim win_window_info::get_size()
{
    if (!m_window_handle)
        return {};
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(m_window_handle, &width, &height);
    return {std::max(width, 0), std::max(height, 0)};
}

void win_window_info::capture_pointer()
{
    if (m_window_handle)
        SDL_SetWindowMouseGrab(m_window_handle, SDL_TRUE);
}

void win_window_info::release_pointer()
{
    if (m_window_handle)
        SDL_SetWindowMouseGrab(m_window_handle, SDL_FALSE);
}

void win_window_info::hide_pointer()
{
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    s_saved_cursor_pos = {x, y};
    SDL_ShowCursor(SDL_DISABLE);
}

void win_window_info::show_pointer()
{
    if (s_saved_cursor_pos != osd_dim{-1, -1})
    {
        SDL_WarpMouseGlobal(s_saved_cursor_pos.width, s_saved_cursor_pos.height);
        s_saved_cursor_pos = {-1, -1};
    }
    SDL_ShowCursor(SDL_ENABLE);
}

window_focus win_window_info::focus() const
{
    SDL_Window *const focused = SDL_GetKeyboardFocus();
    if (!focused)
        return FOCUS_NONE;
    return focused == m_window_handle ? FOCUS_THIS : FOCUS_OTHER;
}

void win_window_info::update()
{
    // A window moved or sized from outside since its flags were worked out gets them afresh,
    // before a view change reads them. (Mode none's and attached windows are never sized.)
    bool const sized_here = m_window_handle && !m_attached && video_config.render_mode != VMODE_NONE;
    if (sized_here && window_rect() != m_minmax_rect)
        update_minmax_state();

    if (m_render_target)
    {
        render_target &target = *m_render_target;
        int const view = int(target.view());
        int const orientation = target.orientation();
        std::uint8_t const layer_config = target.layer_config();
        std::uint32_t const visibility = view_visibility(target);
        int const scale_mode = target.scale_mode();
        bool const keep = target.keepaspect();
        if (view != m_seen_view || orientation != m_seen_orientation || layer_config != m_seen_layer_config ||
            visibility != m_seen_visibility || scale_mode != m_seen_scale_mode || keep != m_seen_keepaspect)
        {
            m_seen_view = view;
            m_seen_orientation = orientation;
            m_seen_layer_config = layer_config;
            m_seen_visibility = visibility;
            m_seen_scale_mode = scale_mode;
            m_seen_keepaspect = keep;
            if (!m_is_fullscreen && sized_here)
            {
                if (m_at_min_size)
                    minimize_window();
                if (m_at_max_size)
                    maximize_window();
            }
        }
    }

    if (!m_window_handle || !m_render_target || !m_window_renderer)
        return;

    std::int64_t const now = winwindow_clock_ns();
    bool const wait = machine().video().throttled() || now - s_last_update_time > DRAW_LOCK_WAIT_NS;
    std::unique_lock<std::timed_mutex> lock(m_draw_lock, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return;

    // Only this thread draws, so the lock is simply kept through the list and the draw.
    render_primitive_list *const primitives = m_window_renderer->get_primitives();
    // The clock read above: a list takes far less than the 250 ms this is measured against.
    s_last_update_time = now;
    m_primitives = primitives;

    // A list that draws what the window already shows is not drawn again: an idle menu or a
    // paused system then costs no drawing and no present. The frame itself still runs.
    std::optional<u64> digest;
    if (primitives && m_window_renderer->draws_only_its_list() && sizing_state() == RESIZE_NONE)
    {
        render_list_lock const hold(*primitives);
        digest = primitives->digest();
    }
    osd_dim const size = get_size();
    if (digest && digest == m_drawn_digest && size == m_drawn_size)
        return;
    if (draw_locked(false))
    {
        m_drawn_digest = digest;
        m_drawn_size = size;
    }
    else
        m_drawn_digest.reset();
}

void win_window_info::draw_video_contents(bool repaint)
{
    std::lock_guard<std::timed_mutex> const lock(m_draw_lock);
    draw_locked(repaint);
}

bool win_window_info::draws() const
{
    return m_window_handle && m_window_renderer && m_render_target &&
           !(SDL_GetWindowFlags(m_window_handle) & SDL_WINDOW_MINIMIZED);
}

bool win_window_info::draw_locked(bool repaint)
{
    if (!m_window_handle || (SDL_GetWindowFlags(m_window_handle) & SDL_WINDOW_MINIMIZED))
        return false;
    if (!m_primitives)
    {
        fill_black();
        return false;
    }
    m_draw_context = m_window_handle;
    if (!m_window_renderer)
        return false;
    m_window_renderer->draw(repaint);
    return true;
}

void win_window_info::complete_destroy()
{
    m_window_renderer.reset();
    // The first window is its own main window: the reference would keep it alive.
    m_main_window.reset();
    if (m_window_handle)
    {
        SDL_Window *const handle = m_window_handle;
        m_window_handle = nullptr;
        m_draw_context = nullptr;
        // A foreign window stays: SDL only lets go of it.
        SDL_SetWindowData(handle, WINDOW_DATA_NAME, nullptr);
        SDL_DestroyWindow(handle);
    }
}

osd_rect win_window_info::window_rect() const
{
    if (!m_window_handle)
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(m_window_handle, &x, &y);
    SDL_GetWindowSize(m_window_handle, &width, &height);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (m_is_fullscreen || SDL_GetWindowBordersSize(m_window_handle, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    return {x - left, y - top, width + left + right, height + top + bottom};
}

void win_window_info::set_window_rect(osd_rect const &rect)
{
    if (!m_window_handle)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (m_is_fullscreen || SDL_GetWindowBordersSize(m_window_handle, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int const width = std::max(1, rect.width - left - right);
    int const height = std::max(1, rect.height - top - bottom);
    SDL_SetWindowPosition(m_window_handle, rect.left + left, rect.top + top);
    SDL_SetWindowSize(m_window_handle, width, height);
    m_last_set_size = {width, height};
    m_placement = {rect.left, rect.top, width + left + right, height + top + bottom};
    m_has_placement = true;
}

osd_rect win_window_info::constrain_user_resize(osd_rect const &rect, int drag_edge, bool ctrl_held)
{
    if (keepaspect() && m_render_target && m_render_target->scale_mode() == 0 && !ctrl_held)
        return constrain_to_aspect_ratio(rect, drag_edge);
    return rect;
}

void win_window_info::set_fullscreen(int make_fullscreen)
{
    bool const fullscreen = make_fullscreen != 0;
    if (fullscreen == m_is_fullscreen)
        return;
    m_is_fullscreen = fullscreen;

    if (ui_manager *const ui = machine().ui())
        ui->menu_reset();

    m_window_renderer.reset();
    if (!m_window_handle)
        return;
    SDL_HideWindow(m_window_handle);

    if (fullscreen)
    {
        // The frame is still there: read the rectangle as windowed.
        m_is_fullscreen = false;
        m_saved_window_rect = window_rect();
        m_is_fullscreen = true;
        SDL_SetWindowResizable(m_window_handle, SDL_FALSE);
        SDL_SetWindowBordered(m_window_handle, SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(m_window_handle, SDL_TRUE);
    }
    else
    {
        SDL_SetWindowAlwaysOnTop(m_window_handle, SDL_FALSE);
        SDL_SetWindowBordered(m_window_handle, SDL_TRUE);
        SDL_SetWindowResizable(m_window_handle, SDL_TRUE);
        if (m_saved_window_rect.width == 0)
        {
            set_window_rect({0, 0, MIN_CLIENT_WIDTH, MIN_CLIENT_HEIGHT});
            maximize_window();
        }
        else
            set_window_rect(m_saved_window_rect);
    }

    adjust_window_position_after_major_change();

    if (!m_is_fullscreen || m_fullscreen_allowed)
    {
        if (video_config.render_mode != VMODE_NONE)
        {
            show_in_place();
            m_minimum_size_set = {};
        }
        create_renderer();
        if (!m_window_renderer || m_window_renderer->create() != 0)
            throw emu_fatalerror("Unable to complete window creation\n");
    }

    adjust_window_position_after_major_change();
    apply_minimum_size();
    update_minmax_state();
}

int win_create_menu(running_machine &, void **)
{
    return 0;
}

bool winwindow_is_window_thread() noexcept
{
    return std::this_thread::get_id() == s_window_thread;
}

void winwindow_init(running_machine &machine)
{
    if (!s_video_held)
    {
        if (!osd::sdl_video_acquire())
        {
            osd_printf_error("Video: SDL could not start its video subsystem: %s\n", osd::sdl_video_error());
            throw emu_fatalerror("Failed to create window class\n");
        }
        s_video_held = true;
    }
    s_window_thread = std::this_thread::get_id();

    if (char const *const driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
    {
        static bool const installed = []
        {
            s_x_previous_handler = XSetErrorHandler(&drop_vanished_window_errors);
            return true;
        }();
        (void)installed;
    }

    // SDL writes a borderless window's frame hints only when the server knows their atom; one
    // that no window manager has named yet is made here, so a manager started later reads them.
    if (char const *const driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
    {
        if (Display *const display = XOpenDisplay(nullptr))
        {
            XInternAtom(display, "_MOTIF_WM_HINTS", False);
            XCloseDisplay(display);
        }
    }

    // Nothing reads the other hlsl options: they belong to Direct3D 9.
    if (machine.options().int_value("hlsl_enable"))
        osd_printf_warning("HLSL post-processing needs Direct3D 9, which this build does not have; hlsl_enable is "
                           "ignored\n");

    int mode = video_config.render_mode;
    bool searching = true;
    while (searching && mode != VMODE_NONE)
    {
        switch (mode)
        {
        case VMODE_GDI:
            searching = false;
            break;
        case VMODE_BGFX:
            if (renderer_bgfx::init(machine))
                mode = VMODE_DIRECT3D;
            else
                searching = false;
            break;
        case VMODE_OPENGL:
            renderer_ogl::init(machine);
            searching = false;
            break;
        case VMODE_SDL2_ACCEL:
            throw emu_fatalerror("SDL2-Accel renderer unavailable on Windows OSD.");
        case VMODE_DIRECT3D:
            if (renderer_d3d9::init(machine))
                mode = VMODE_OPENGL;
            else
                searching = false;
            break;
        case VMODE_SOFT:
            throw emu_fatalerror("SDL1 renderer unavailable on Windows OSD.");
        default:
            throw emu_fatalerror("Unknown video mode.");
        }
    }
    video_config.render_mode = mode;
}

void winwindow_exit()
{
    std::list<std::shared_ptr<osd_window>> &windows = osd_window_list();
    if (!windows.empty())
        windows.front()->show_pointer();
    while (!windows.empty())
    {
        std::shared_ptr<osd_window> const window = windows.front();
        window->destroy();
    }
    switch (video_config.render_mode)
    {
    case VMODE_OPENGL:
        renderer_ogl::exit();
        break;
    case VMODE_DIRECT3D:
        renderer_d3d9::exit();
        break;
    case VMODE_BGFX:
        renderer_bgfx::exit();
        break;
    default:
        break;
    }
    if (s_video_held)
    {
        osd::sdl_video_release();
        s_video_held = false;
    }
}
