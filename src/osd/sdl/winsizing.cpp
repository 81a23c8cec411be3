// Window sizes: the frame extras, the aspect constraint, the smallest and largest sizes, and
// the clean-up after a big change. The target does the aspect arithmetic.
#include "winwindow.h"

#include "osd/modules/monitor_module.h"

#include "emu/render/render.h"

#include "lib/osdcore/osdoutput.h"

#include <SDL.h>

#include <algorithm>

namespace
{

// Floor for the client area, without the frame. Both the aspect constraint and the minimum bounds
// apply it, so a tiny target minimum cannot shrink the window below it.
constexpr int MIN_CLIENT_WIDTH = 200;
constexpr int MIN_CLIENT_HEIGHT = 50;
// Stands for a side without a limit: passed as one dimension, it leaves the other to decide the
// fitted size.
constexpr int FREE_DIMENSION = 10000;

} // namespace

int win_window_info::wnd_extra_width()
{
    // Full screen and a missing window count as frameless, so callers can add or subtract the
    // extras without testing the mode themselves.
    if (m_is_fullscreen || !m_window_handle)
        return 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL returns 0 on success; when it cannot tell the border sizes, the window is treated as
    // having no frame.
    if (SDL_GetWindowBordersSize(m_window_handle, &top, &left, &bottom, &right) != 0)
        return 0;
    return left + right;
}

int win_window_info::wnd_extra_height()
{
    if (m_is_fullscreen || !m_window_handle)
        return 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(m_window_handle, &top, &left, &bottom, &right) != 0)
        return 0;
    return top + bottom;
}

// Takes and returns a window rectangle, but works on the client size: the frame extras come off
// first and go back on at the end. An edge outside the WMSZ range, or no monitor for the
// rectangle, returns the input unchanged.
osd_rect win_window_info::constrain_to_aspect_ratio(osd_rect const &rect, int drag_edge)
{
    // The target's arithmetic needs a view.
    if (drag_edge < WMSZ_LEFT || drag_edge > WMSZ_BOTTOMRIGHT || !m_render_target || !m_render_target->current_view())
        return rect;
    int const extra_w = wnd_extra_width();
    int const extra_h = wnd_extra_height();
    // The monitor is looked up from the proposed rectangle, not from the window's present place,
    // so the limits and pixel shape are those of where the window would be.
    std::shared_ptr<osd_monitor_info> const monitor = monitor_from_rect(&rect);
    if (!monitor)
        return rect;

    osd_rect const &bounds = monitor->bounds();
    // Corrects for pixels that are not square: a 4:3 monitor running 1280x1024 gives 1.333 / 1.25,
    // about 1.067, while 16:9 at 1920x1080 gives 1.
    float pixel_aspect = 1.0f;
    if (bounds.width > 0 && bounds.height > 0)
        pixel_aspect = monitor->aspect() / (float(bounds.width) / float(bounds.height));

    render_target &target = *m_render_target;
    s32 prop_w = rect.width - extra_w;
    s32 prop_h = rect.height - extra_h;
    int const orientation = target.orientation();

    // The dragged side leads and the other follows: a left or right drag keeps the width and frees
    // the height, a top or bottom drag the reverse. A corner fits the picture inside both.
    switch (drag_edge)
    {
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
        target.compute_visible_area(prop_w, FREE_DIMENSION, pixel_aspect, orientation, prop_w, prop_h);
        break;
    case WMSZ_TOP:
    case WMSZ_BOTTOM:
        target.compute_visible_area(FREE_DIMENSION, prop_h, pixel_aspect, orientation, prop_w, prop_h);
        break;
    default:
        target.compute_visible_area(prop_w, prop_h, pixel_aspect, orientation, prop_w, prop_h);
        break;
    }

    s32 min_w = 0, min_h = 0;
    target.compute_minimum_size(min_w, min_h);

    s32 max_w, max_h;
    if (m_is_fullscreen)
    {
        max_w = bounds.width - extra_w;
        max_h = bounds.height - extra_h;
    }
    else
    {
        osd_rect const &work = monitor->work_area();
        max_w = work.width - extra_w;
        max_h = work.height - extra_h;
        // Capping the minimum at half the work area keeps a large target minimum from forcing the
        // window to fill a small screen.
        min_w = std::min(min_w, max_w / 2);
        min_h = std::min(min_h, max_h / 2);
        if (m_config.width != 0)
            max_w = std::min(max_w, m_config.width + extra_w);
        if (m_config.height != 0)
            max_h = std::min(max_h, m_config.height + extra_h);
    }

    // The maximum is applied last and so wins over both minimums: a width of 100 with a maximum of
    // 150 is first raised to 200, then cut to 150.
    prop_w = std::min(std::max(std::max(prop_w, MIN_CLIENT_WIDTH), min_w), max_w);
    prop_h = std::min(std::max(std::max(prop_h, MIN_CLIENT_HEIGHT), min_h), max_h);

    s32 vis_w = 0, vis_h = 0;
    // Clamping each side on its own can break the ratio, so the picture is fitted again inside the
    // clamped size; the result may shrink from it but never grow past it.
    target.compute_visible_area(prop_w, prop_h, pixel_aspect, orientation, vis_w, vis_h);
    vis_w = std::min(vis_w, prop_w);
    vis_h = std::min(vis_h, prop_h);

    int const new_w = vis_w + extra_w;
    int const new_h = vis_h + extra_h;
    osd_rect result{rect.left, rect.top, new_w, new_h};
    // Moves the origin so that the edge opposite the drag stays put. With left 100 and width 500,
    // a new width of 400 puts left at 200 and the right edge remains at 600. Edges in the default
    // case keep the top left corner.
    switch (drag_edge)
    {
    case WMSZ_LEFT:
    case WMSZ_TOP:
    case WMSZ_TOPLEFT:
        result.left += rect.width - new_w;
        result.top += rect.height - new_h;
        break;
    case WMSZ_TOPRIGHT:
        result.top += rect.height - new_h;
        break;
    case WMSZ_BOTTOMLEFT:
        result.left += rect.width - new_w;
        break;
    default:
        break;
    }
    return result;
}

// Gives the smallest window size, frame included. The 640x480 start value stands only while there
// is no target with a view.
osd_dim win_window_info::get_min_bounds(int keep_aspect)
{
    s32 min_w = 640, min_h = 480;
    if (m_render_target && m_render_target->current_view())
    {
        m_render_target->compute_minimum_size(min_w, min_h);
        // The monitor's aspect itself, not over its shape.
        float const aspect = m_monitor_info ? m_monitor_info->aspect() : 1.0f;
        s32 w = 0, h = 0;
        m_render_target->compute_visible_area(min_w, min_h, aspect, m_render_target->orientation(), w, h);
        min_w = std::max(min_w, w);
        min_h = std::max(min_h, h);
    }
    min_w = std::max(min_w, MIN_CLIENT_WIDTH) + wnd_extra_width();
    min_h = std::max(min_h, MIN_CLIENT_HEIGHT) + wnd_extra_height();

    if (keep_aspect)
    {
        // Each test fixes one minimum side and frees the other, giving the size the ratio demands
        // for that side. The wider result is taken whole, since mixing sides of the two would lose
        // the ratio.
        osd_rect const test1 = constrain_to_aspect_ratio({0, 0, min_w, FREE_DIMENSION}, WMSZ_BOTTOMRIGHT);
        osd_rect const test2 = constrain_to_aspect_ratio({0, 0, FREE_DIMENSION, min_h}, WMSZ_BOTTOMRIGHT);
        osd_rect const &wider = test1.width > test2.width ? test1 : test2;
        min_w = wider.width;
        min_h = wider.height;
    }
    return {min_w, min_h};
}

osd_dim win_window_info::get_max_bounds(int keep_aspect)
{
    osd_rect maximum = m_monitor_info ? m_monitor_info->work_area() : osd_rect{};
    // The configured size is a client size, hence the frame is added before comparing it with the
    // work area.
    if (m_config.width != 0)
        maximum.width = std::min(maximum.width, m_config.width + wnd_extra_width());
    if (m_config.height != 0)
        maximum.height = std::min(maximum.height, m_config.height + wnd_extra_height());
    if (keep_aspect)
        maximum = constrain_to_aspect_ratio(maximum, WMSZ_BOTTOMRIGHT);
    return maximum.dim();
}

// Call this after the window rectangle changes: the flags compare the current rectangle with
// freshly computed bounds. Full screen counts as the maximum.
void win_window_info::update_minmax_state()
{
    m_minmax_rect = window_rect();
    if (m_is_fullscreen)
    {
        m_at_min_size = 0;
        m_at_max_size = 1;
        return;
    }
    osd_dim const minimum = get_min_bounds(keepaspect());
    osd_dim const maximum = get_max_bounds(keepaspect());
    osd_rect const &rect = m_minmax_rect;
    // One matching side is enough. If the minimum and the maximum both match, the maximum wins and
    // the minimum flag is cleared below.
    m_at_min_size = rect.width == minimum.width || rect.height == minimum.height;
    if (rect.width == maximum.width || rect.height == maximum.height)
    {
        m_at_min_size = 0;
        m_at_max_size = 1;
    }
    else
        m_at_max_size = 0;
}

// Shrinks the window to its minimum bounds with its top left corner in place; it does not iconify
// it.
void win_window_info::minimize_window()
{
    osd_dim const size = get_min_bounds(keepaspect());
    osd_rect const rect = window_rect();
    set_window_rect({rect.left, rect.top, size.width, size.height});
    update_minmax_state();
}

void win_window_info::maximize_window()
{
    osd_dim const size = get_max_bounds(keepaspect());
    osd_rect const work = m_monitor_info ? m_monitor_info->work_area() : osd_rect{};
    // Centres the window in the work area: a 1440 wide window in a 1920 wide area starts 240 from
    // its left.
    set_window_rect({work.left + (work.width - size.width) / 2, work.top + (work.height - size.height) / 2, size.width,
                     size.height});
    update_minmax_state();
}

void win_window_info::adjust_window_position_after_major_change()
{
    osd_rect const old_rect = window_rect();
    osd_rect new_rect = old_rect;
    if (!m_is_fullscreen)
    {
        if (keepaspect())
            new_rect = constrain_to_aspect_ratio(new_rect, WMSZ_BOTTOMRIGHT);
        // Asks for the monitor the window is on now, which need not be the one held in
        // m_monitor_info.
        std::shared_ptr<osd_monitor_info> const monitor =
            m_monitor_info ? m_monitor_info->owner().monitor_from_window(m_window_handle) : nullptr;
        if (monitor)
        {
            // A window larger than the work area ends aligned to its left and top.
            osd_rect const &work = monitor->work_area();
            // Right and bottom are corrected before left and top, so the latter have the last
            // word. With a work area ending at 1920, an 800 wide window at 1300 moves to 1120.
            if (new_rect.right() > work.right())
                new_rect.left = int(work.right() - new_rect.width);
            if (new_rect.bottom() > work.bottom())
                new_rect.top = int(work.bottom() - new_rect.height);
            if (new_rect.left < work.left)
                new_rect.left = work.left;
            if (new_rect.top < work.top)
                new_rect.top = work.top;
        }
    }
    else if (m_monitor_info)
        new_rect = m_monitor_info->bounds();

    if (new_rect != old_rect)
    {
        set_window_rect(new_rect);
        if (m_window_handle)
            SDL_SetWindowAlwaysOnTop(m_window_handle, m_is_fullscreen ? SDL_TRUE : SDL_FALSE);
    }

    if (m_window_index == 0)
        osd_printf_verbose("Physical width %d, height %d\n", new_rect.width, new_rect.height);
}
