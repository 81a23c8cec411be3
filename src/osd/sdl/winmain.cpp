#include "winmain.h"

#include "diagnostics.h"
#include "winopts.h"
#include "wininput.h"
#include "winvideo.h"
#include "winproc.h"
#include "winwindow.h"

#include "osd/modules/monitor_module.h"

#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdsync.h"
#include "lib/osdcore/winsocket.h"
#include "lib/osdcore/winutil.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include <SDL.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

std::atomic<running_machine *> g_current_machine = nullptr;

namespace
{

// Above every INI file and the command line: what a benchmark or profile run needs wins.
constexpr int OPTION_PRIORITY_MAXIMUM = 255;

// The deepest stack the profiler can record per sample.
constexpr int PROFILER_MAX_DEPTH = 253;

// The finest timer resolution: the calling thread's timer slack at 1 ns. Saved at init so
// that exit can put back what was there, and only when it was changed.
long s_saved_timer_slack = -1;
int s_timeresult = -1;

} // namespace

int win_priority_to_nice(int priority) noexcept
{
    priority = std::clamp(priority, -15, 1);
    if (priority >= -2)
        return -5 * priority;
    // -2 .. -15 spread 10 .. 19, rounded to the nearest step.
    int const steps = -2 - priority;
    return 10 + (steps * 9 + 6) / 13;
}

std::optional<int> win_parse_processor_count(char const *value) noexcept
{
    if (!value)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long const count = std::strtol(value, &end, 10);
    if (end == value || errno == ERANGE || count < INT_MIN || count > INT_MAX)
        return std::nullopt;
    return int(count);
}

windows_osd_interface::windows_osd_interface(windows_options &options) : osd_common_t(options), m_options(options) {}

windows_osd_interface::~windows_osd_interface() = default;

void windows_osd_interface::video_register()
{
    video_options_add("gdi", nullptr);
    video_options_add("d3d", nullptr);
    video_options_add("opengl", nullptr);
    video_options_add("bgfx", nullptr);
}

void windows_osd_interface::customize_input_type_list(std::vector<input_type_entry> &typelist)
{
    win_customize_input_type_list(options(), typelist);
}

void windows_osd_interface::update(bool skip_redraw)
{
    osd_common_t::update(skip_redraw);
    if (!skip_redraw)
    {
        m_latest.resize(s_window_list.size());
        std::size_t i = 0;
        for (std::shared_ptr<osd_window> const &window : s_window_list)
        {
            render_target *const target = window->target();
            unsigned const index = target ? target->list_index() : 0;
            window->update();
            // A window that asked for its list this frame moved its target to the next one.
            if (target && target->list_index() != index)
                m_latest[i] = {window->primitives(), index};
            ++i;
        }
    }
    if (osd_common_t::machine().debug_flags & DEBUG_FLAG_OSD_ENABLED)
        debugger_update();
}

void windows_osd_interface::extract_video_config()
{
    bool const host_debugger = (osd_common_t::machine().debug_flags & DEBUG_FLAG_OSD_ENABLED) != 0;
    ::extract_video_config(options(), host_debugger, video_config, window_configs);
}

bool windows_osd_interface::video_init()
{
    running_machine &machine = osd_common_t::machine();
    m_machine = &machine;
    extract_video_config();
    if (!machine.has_config())
        return true;
    // Every mode has its windows; mode none's are never shown, and their targets keep the
    // screens live.
    window_init();
    int const count = std::clamp(video_config.screen_count, 1, MAX_WINDOWS);
    for (int i = 0; i < count; ++i)
    {
        std::shared_ptr<osd_monitor_info> monitor =
            m_monitor_module ? m_monitor_module->pick_monitor(options(), i) : nullptr;
        if (!monitor)
            throw emu_fatalerror("Unable to complete window creation\n");
        win_window_info::create(machine, i, std::move(monitor), &window_configs[i]);
    }
    for (std::shared_ptr<osd_window> const &window : s_window_list)
        m_targets.push_back(window->target());
    if (video_config.render_mode != VMODE_NONE && !s_window_list.empty())
    {
        if (SDL_Window *const first = s_window_list.front()->platform_window())
        {
            SDL_RaiseWindow(first);
            SDL_SetWindowInputFocus(first);
        }
    }
    return true;
}

bool windows_osd_interface::video_shown() const
{
    return video_config.render_mode != VMODE_NONE;
}

bool windows_osd_interface::window_init()
{
    // Set first: a start that fails half-way still has its SDL video reference to give back.
    m_windows_started = true;
    m_pump_state = std::make_unique<winwindow_pump_state>();
    winwindow_init(osd_common_t::machine());
    winwindow_input_layer_start();
    return true;
}

void windows_osd_interface::window_exit()
{
    if (!m_windows_started)
        return;
    winwindow_exit();
    winwindow_input_layer_stop();
    m_pump_state.reset();
    m_windows_started = false;
}

int windows_osd_interface::window_count() const noexcept
{
    return int(s_window_list.size());
}

void windows_osd_interface::video_exit()
{
    // The windows free their own targets.
    window_exit();
    m_targets.clear();
    m_latest.clear();
    m_machine = nullptr;
}

void windows_osd_interface::output_oslog(char const *buffer)
{
    if (osd_debugger_present())
        win_output_debug_string_utf8(buffer);
    else
        std::fputs(buffer, stderr);
}

void windows_osd_interface::init(running_machine &machine)
{
    osd_common_t::init(machine);

    emu_options &options = machine.options();

    int const bench = options.int_value("bench");
    if (bench > 0)
    {
        options.set_value(emu_options::OPTION_SLEEP, 0, OPTION_PRIORITY_MAXIMUM);
        options.set_value(emu_options::OPTION_THROTTLE, 0, OPTION_PRIORITY_MAXIMUM);
        options.set_value(osd_options::OPTION_SOUND, "none", OPTION_PRIORITY_MAXIMUM);
        options.set_value(osd_options::OPTION_VIDEO, "none", OPTION_PRIORITY_MAXIMUM);
        options.set_value(emu_options::OPTION_SECONDS_TO_RUN, bench, OPTION_PRIORITY_MAXIMUM);
    }

    int const profile = options.int_value("profile");
    if (profile > 0)
    {
        options.set_value(emu_options::OPTION_THROTTLE, 0, OPTION_PRIORITY_MAXIMUM);
        options.set_value("numprocessors", 1, OPTION_PRIORITY_MAXIMUM);
    }

    // A host debugger's own windows must stay responsive: leave the thread alone then. Raising
    // the priority needs CAP_SYS_NICE; without it the thread keeps what it has.
    if (!(machine.debug_flags & DEBUG_FLAG_OSD_ENABLED))
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), win_priority_to_nice(options.int_value("priority")));

    osd_num_processors = 0;
    char const *const numprocessors = options.value("numprocessors");
    if (numprocessors && std::strcmp(numprocessors, "auto") != 0)
    {
        std::optional<int> const count = win_parse_processor_count(numprocessors);
        if (count && *count > 0)
            osd_num_processors = *count;
        else
            osd_printf_warning("Warning: numprocessors < 1 doesn't make much sense. Assuming auto ...\n");
    }

    init_subsystems();

    for (std::shared_ptr<osd_window> const &window : s_window_list)
    {
        char const *const name = window->monitor() ? window->monitor()->devicename() : osd_monitor_info::s_unknown;
        machine.output().set_value(util::string_format("Orientation(%s)", name),
                                   window->target() ? window->target()->orientation() : 0);
    }

    if (options.int_value(emu_options::OPTION_OSLOG))
        machine.add_logerror_callback(&windows_osd_interface::output_oslog);

    s_saved_timer_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    s_timeresult = s_saved_timer_slack >= 0 ? ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) : -1;

    if (profile > 0)
    {
        // Checked before the depth is cut to 8 bits, so that 255 and 257 are refused alike.
        int const depth = profile - 1;
        if (depth > PROFILER_MAX_DEPTH)
            osd_printf_warning("Warning: profiler stack depth %d is above 253. Profiler disabled ...\n", depth);
        else
            diagnostics_module::get_instance()->start_profiler(1000, std::uint8_t(depth & 0xff));
    }

    win_init_sockets();

    g_current_machine.store(&machine, std::memory_order_release);
}

void windows_osd_interface::osd_exit()
{
    g_current_machine.store(nullptr, std::memory_order_release);

    win_cleanup_sockets();

    osd_common_t::osd_exit();

    diagnostics_module::get_instance()->stop_profiler();
    diagnostics_module::get_instance()->print_profiler_results();

    if (s_timeresult == 0)
    {
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(s_saved_timer_slack), 0, 0, 0);
        s_timeresult = -1;
    }

    // The windows are gone: what is left for them is foreign now.
    winwindow_process_events(osd_common_t::machine(), false, false);
}
