/*
 * Covers the part of a window's life and geometry that needs no windowing system. create_target
 * lists the window, allocates its render target and picks a view; destroy takes it off the list,
 * closes the platform window and then frees the target. Both need a shared pointer to own the
 * window already, which is why the constructor does neither. The queries at the end combine the
 * monitor, the target and the system's orientation flags.
 */
#include "window.h"

#include "osd/modules/monitor_module.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::list<std::shared_ptr<osd_window>> &osd_window_list() noexcept
{
    // Never destroyed: a machine that ends after static destruction began still finds it.
    static auto *const s_list = new std::list<std::shared_ptr<osd_window>>;
    return *s_list;
}

// The title is made here from video_config.screen_count, so the configuration must be filled
// before a window is constructed.
osd_window::osd_window(running_machine &machine, int index, std::shared_ptr<osd_monitor_info> monitor,
                       osd_window_config const &config)
    : m_config(config), m_window_index(index), m_owner_machine(machine), m_monitor_info(std::move(monitor)),
      m_window_title(make_title(machine, index, video_config.screen_count))
{
}

osd_window::~osd_window() = default;

std::string osd_window::make_title(running_machine &machine, int index, int screen_count)
{
    game_driver const &system = machine.system();
    // Numbered arguments let both formats share one argument list; the single-screen one just
    // skips the fifth. The last three arguments print as "(LP64)", and the screen number is the
    // index as it stands, so the first window shows 0.
    char const *const format = screen_count > 1 ? "%3$s [%4$s] screen %5$d - %1$s %2$s (%6$s%7$sP%8$d)"
                                                : "%3$s [%4$s] - %1$s %2$s (%6$s%7$sP%8$d)";
    // On this host long and pointers are both 64 bits wide.
    return util::string_format(format, emulator_info::get_appname(), emulator_info::get_bare_build_version(),
                               system.type.fullname(), system.name, index, "", "L", std::uint64_t(64));
}

void osd_window::create_target()
{
    std::shared_ptr<osd_window> self = shared_from_this();
    // Listed before the target exists: until target_alloc returns, code walking the list can meet
    // this window with a null target.
    osd_window_list().push_back(self);
    m_render_target = m_owner_machine.render().target_alloc(nullptr, 0);
    emu_options &options = m_owner_machine.options();
    char const *const default_view = options.value("view");
    // The option table has per-window views for the first four windows only.
    char const *window_view = nullptr;
    // Index 3 reads the option "view3"; index 4 leaves the pointer null, which is passed on as an
    // empty name.
    if (m_window_index < MAX_WINDOWS)
        window_view = options.value(util::string_format("%s%d", "view", m_window_index));
    set_starting_view(m_window_index, default_view ? default_view : "", window_view ? window_view : "");
}

void osd_window::set_starting_view(int index, char const *default_view, char const *window_view)
{
    auto const named = [](char const *name) { return name && *name && std::strcmp(name, "auto") != 0; };
    char const *view = window_view;
    // With "auto" for the window and "Cabinet" as default, "Cabinet" is taken; with "auto" and an
    // empty default, "auto" itself goes to the target.
    if (!named(window_view) && named(default_view))
        view = default_view;
    if (!view)
        view = "";
    if (m_render_target)
        m_render_target->set_view(m_render_target->configured_view(view, index, video_config.screen_count));
}

void osd_window::destroy()
{
    // The list may hold the last other reference, so this one keeps the object alive until the
    // function returns.
    std::shared_ptr<osd_window> self = shared_from_this();
    osd_window_list().remove(self);
    // The target is still valid while the platform window is torn down.
    complete_destroy();
    if (m_render_target)
    {
        m_owner_machine.render().target_free(m_render_target);
        m_render_target = nullptr;
    }
}

std::shared_ptr<osd_monitor_info> osd_window::monitor_from_rect(osd_rect const *rect) const
{
    if (m_is_fullscreen || !m_monitor_info)
        return m_monitor_info;
    monitor_module &owner = m_monitor_info->owner();
    return rect ? owner.monitor_from_rect(*rect) : owner.monitor_from_window(platform_window());
}

float osd_window::pixel_aspect() const
{
    if (!m_monitor_info)
        return 1.0f;
    osd_rect const &bounds = m_monitor_info->bounds();
    if (bounds.width <= 0 || bounds.height <= 0)
        return 1.0f;
    // A 4:3 monitor showing 1920 by 1080 gives 1.333 / 1.778 = 0.75; a 16:9 one gives 1.
    float const aspect = m_monitor_info->aspect() / (float(bounds.width) / float(bounds.height));
    return std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0f;
}

bool osd_window::swap_xy() const
{
    bool const target_swaps = m_render_target && (m_render_target->orientation() & ORIENTATION_SWAP_XY) != 0;
    bool const system_swaps =
        (u32(m_owner_machine.system().flags) & machine_flags::MASK_ORIENTATION & ORIENTATION_SWAP_XY) != 0;
    // Two swaps cancel out: a system flagged as swapped on a target that also swaps gives false.
    return target_swaps != system_swaps;
}

bool osd_window::keepaspect() const
{
    return m_render_target && m_render_target->keepaspect();
}
