// The host interface the program runs on: the shared host core plus the machine start and end
// this host adds (benchmark and profiling settings, thread priority, processor count, logging,
// timer resolution, profiler and sockets).
#ifndef ZELK_OSD_SDL_WINMAIN_H
#define ZELK_OSD_SDL_WINMAIN_H

#include "osdcommon.h"
#include "osd/modules/input_common.h"
#include "winopts.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class render_primitive_list;
class render_target;
class winwindow_pump_state;

// The machine between the host's init and its exit, for the console control handler. It is
// only compared with null there: the handler never touches the machine.
extern std::atomic<running_machine *> g_current_machine;

class windows_osd_interface : public osd_common_t
{
public:
    explicit windows_osd_interface(windows_options &options);
    ~windows_osd_interface() override;

    void init(running_machine &machine) override;
    void osd_exit() override;
    // The pump, the input modules' polls, then the four host keys.
    void input_update() override;
    void customize_input_type_list(std::vector<input_type_entry> &typelist) override;
    // The shared frame step, each window's update unless skipped, then the host debugger's
    // when it is enabled. The list each window built is kept for probes and tests.
    void update(bool skip_redraw) override;
    void video_register() override;
    // Reads the video configuration first, then starts the window layer and makes one window
    // per "numscreens" on its monitor ("Unable to complete window creation\n" without one).
    // Mode none's windows are never shown; their targets keep the screens live (with one
    // window, the automatic view shows every screen).
    bool video_init() override;
    bool window_init() override;
    void window_exit() override;
    int window_count() const noexcept;
    // The video options into video_config and window_configs (windowed under the host
    // debugger).
    void extract_video_config();
    // The windows, and their targets, go.
    void video_exit() override;
    // From the video mode the configuration holds.
    bool video_shown() const override;
    // The windows' targets, in window order.
    std::vector<render_target *> const &targets() const noexcept { return m_targets; }
    // The list window i's target built last and its position among the target's lists; null before the
    // first frame. Draw it under its lock.
    render_primitive_list *latest_list(std::size_t i) const noexcept
    {
        return i < m_latest.size() ? m_latest[i].list : nullptr;
    }
    unsigned latest_list_index(std::size_t i) const noexcept { return i < m_latest.size() ? m_latest[i].index : 0; }
    windows_options &options() override { return m_options; }

    // The four input modules in order, each that takes window events: whether any consumed
    // the event (each sees it), whether any wants the pointer hidden; and their polls.
    bool handle_input_event(input_event event, void *data) const;
    bool should_hide_mouse() const;
    void poll_input(running_machine &machine) const;
    // Full screen, rendered snapshot, rendered video and post-processing, when pressed.
    void check_osd_inputs();

    // The renderers' sliders, in window order; rebuilt once when any renderer's are dirty.
    void build_slider_list() override;
    void update_slider_list() override;
    // To the first window's renderer, which records its own video with sound.
    void add_audio_to_recording(std::int16_t const *buffer, int samples_this_frame) override;

    // The log writer that "oslog" installs: an attached debugger's output, else standard error.
    static void output_oslog(char const *buffer);

private:
    windows_options &m_options;
    running_machine *m_machine = nullptr;
    struct latest_list_record
    {
        render_primitive_list *list = nullptr;
        unsigned index = 0;
    };

    std::vector<render_target *> m_targets;
    std::vector<latest_list_record> m_latest;
    bool m_windows_started = false;
    // The event pump's records of the windows, from window_init to window_exit.
    std::unique_ptr<winwindow_pump_state> m_pump_state;
};

// The nice value standing for a thread priority of -15 (lowest) to 1 (above normal): 1 is -5,
// 0 is 0, -1 is 5, -2 is 10 and -15 is 19, linear in between. Out-of-range values are clamped.
int win_priority_to_nice(int priority) noexcept;

// The processor count an option value asks for: its leading decimal integer, as atoi reads
// it, or nothing when there is none or it does not fit an int.
std::optional<int> win_parse_processor_count(char const *value) noexcept;

#endif
