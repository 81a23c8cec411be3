// The running machine: one emulated system while it runs, and the hub through which devices,
// managers and the host reach each other.
#ifndef ZELK_EMU_MACHINE_H
#define ZELK_EMU_MACHINE_H

#include "attotime.h"
#include "coretypes.h"
#include "delegate.h"
#include "strformat.h"

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class device_t;
class emu_options;
class image_manager;
class ioport_manager;
class tilemap_manager;
class memory_manager;
class game_driver;
class machine_config;
class machine_manager;
class osd_interface;
class output_manager;
class parameters_manager;
class save_manager;
class device_scheduler;
class ui_manager;
class video_manager;

enum class machine_phase
{
    PREINIT = 0,
    INIT = 1,
    RESET = 2,
    RUNNING = 3,
    EXIT = 4
};

enum machine_notification
{
    MACHINE_NOTIFY_FRAME = 0,
    MACHINE_NOTIFY_RESET = 1,
    MACHINE_NOTIFY_PAUSE = 2,
    MACHINE_NOTIFY_RESUME = 3,
    MACHINE_NOTIFY_EXIT = 4,
    MACHINE_NOTIFY_COUNT = 5
};

// Bits of running_machine::debug_flags.
constexpr u32 DEBUG_FLAG_ENABLED = 0x00000001;     // the debugger is on for this machine
constexpr u32 DEBUG_FLAG_CALL_HOOK = 0x00000002;   // devices call the debugger's hooks
constexpr u32 DEBUG_FLAG_OSD_ENABLED = 0x00001000; // a host debugger front end is in use

using machine_notify_delegate = delegate<void()>;
using logerror_callback = std::function<void(char const *)>;

namespace zelk::test
{
class test_machine;
}

class running_machine
{
    // The test rig drives the start-up steps one at a time.
    friend class zelk::test::test_machine;

public:
    // A machine over an option set and a host, in its initialisation phase. It holds only what
    // the host interface reads of it; the system, devices and scheduler come later.
    running_machine(emu_options &options, osd_interface &osd);
    // The machine of a configuration, in its pre-initialisation phase.
    running_machine(machine_config const &config, machine_manager &manager);
    ~running_machine();
    running_machine(running_machine const &) = delete;
    running_machine &operator=(running_machine const &) = delete;

    emu_options &options() const noexcept { return m_options; }
    osd_interface &osd() const noexcept { return m_osd; }
    output_manager &output() const noexcept { return *m_output; }
    save_manager &save() const noexcept { return *m_save; }
    parameters_manager &parameters() const noexcept { return *m_parameters; }
    memory_manager &memory() const noexcept { return *m_memory; }
    ioport_manager &ioport() const noexcept { return *m_ioport; }
    device_scheduler &scheduler() const noexcept { return *m_scheduler; }
    tilemap_manager &tilemap() const noexcept { return *m_tilemap; }
    image_manager &image() const noexcept { return *m_image; }

    // Only for a machine built from a configuration.
    machine_config const &config() const noexcept { return *m_config; }
    game_driver const &system() const noexcept { return *m_system; }
    device_t &root_device() const noexcept;
    machine_manager *manager() const noexcept { return m_manager; }
    // The user interface; null while the machine has none.
    ui_manager *ui() const noexcept { return m_ui; }

    // What is executing, for log lines.
    std::string describe_context() const;
    video_manager &video() const noexcept { return *m_video; }

    machine_phase phase() const noexcept { return m_current_phase; }
    // Also true whenever the machine is not in its running phase.
    bool paused() const noexcept { return m_paused || m_current_phase != machine_phase::RUNNING; }
    bool exit_pending() const noexcept { return m_exit_pending; }

    // Callbacks run in registration order, except exit callbacks and those asked to come
    // first, which go to the front. Only while the machine initialises.
    void add_notifier(machine_notification event, machine_notify_delegate callback, bool first = false);
    void call_notifiers(machine_notification which);

    // Receivers of every logged line. Only while the machine initialises.
    void add_logerror_callback(logerror_callback callback);
    // Hands an already formatted line to every receiver, in registration order.
    void strlog(char const *text) const;
    // Whether a line would reach anyone: callers format nothing otherwise.
    bool allow_logging() const noexcept { return !m_logerror_list.empty(); }

    void pause();
    void resume();

    // Asks the main loop to end at its next check. Machine thread only; the console control
    // handler reaches it through the host's exit request, never directly.
    void schedule_exit() noexcept { m_exit_pending = true; }

    u32 debug_flags = 0;

    // Save states (machsave.cpp). Saves and loads happen between timeslices: scheduling one
    // resumes the machine, and the main loop performs it after the current timeslice.
    std::string get_statename(char const *statename_opt) const;
    // A relative name becomes "<statename>/<name>.sta" on the state folders; an absolute one
    // is used as it is, with no search path.
    std::string compose_saveload_filename(std::string &&base_filename, char const **searchpath = nullptr);
    void schedule_save(std::string &&filename);
    void schedule_load(std::string &&filename);
    // Without resuming; attempted at once, then retried by the main loop if it must wait.
    void immediate_save(std::string_view filename);
    void immediate_load(std::string_view filename);
    // The only way in for network clients: a bare slot name, never a path. False (and a log
    // line) when refused.
    bool schedule_remote_save(std::string_view slot);
    bool schedule_remote_load(std::string_view slot);
    bool saveload_pending() const noexcept { return m_saveload_schedule != saveload_schedule::NONE; }

    // The brief name and mounted base name (without extension, null when empty) of each image
    // device, in tree order: what "%d_" in a statename template refers to.
    using image_basename_list = std::vector<std::pair<std::string, char const *>>;
    static std::string expand_statename(char const *statename_opt, std::string_view system_name,
                                        image_basename_list const &images);

    // Pop-up messages, shown for (length / 40) + 2 seconds; a null format clears.
    template <typename Format, typename... Params> void popmessage(Format &&fmt, Params &&...args)
    {
        if constexpr (std::is_null_pointer_v<std::remove_cvref_t<Format>>)
            popup_clear();
        else
            popup_message(util::string_format(std::forward<Format>(fmt), std::forward<Params>(args)...));
    }
    void popup_clear();
    void popup_message(std::string const &text);

private:
    enum class saveload_schedule
    {
        NONE,
        SAVE,
        LOAD
    };

    void set_saveload_filename(std::string &&filename);
    void schedule_saveload(saveload_schedule kind, std::string &&filename, bool resume_now);
    // Performs or retries the scheduled operation.
    void handle_saveload();
    image_basename_list image_basenames() const;

    // Starts every device in tree order, again and again while some wait for others.
    void start_all_devices();

    struct notifier_callback_item
    {
        machine_notify_delegate m_func;
    };

    machine_config const *m_config = nullptr;
    game_driver const *m_system = nullptr;
    machine_manager *m_manager = nullptr;
    ui_manager *m_ui = nullptr;
    emu_options &m_options;
    osd_interface &m_osd;
    std::unique_ptr<output_manager> m_output;
    std::unique_ptr<save_manager> m_save;
    std::unique_ptr<parameters_manager> m_parameters;
    std::unique_ptr<memory_manager> m_memory;
    std::unique_ptr<ioport_manager> m_ioport;
    std::unique_ptr<video_manager> m_video;
    std::unique_ptr<device_scheduler> m_scheduler;
    std::unique_ptr<tilemap_manager> m_tilemap;
    std::unique_ptr<image_manager> m_image;

    machine_phase m_current_phase = machine_phase::INIT;
    bool m_paused = false;
    bool m_exit_pending = false;

    std::array<std::list<notifier_callback_item>, MACHINE_NOTIFY_COUNT> m_notifier_list;
    std::list<logerror_callback> m_logerror_list;

    saveload_schedule m_saveload_schedule = saveload_schedule::NONE;
    attotime m_saveload_schedule_time;
    std::string m_saveload_pending_file;
    char const *m_saveload_searchpath = nullptr;

    // The last pop-up and its duration, until the user interface shows them.
    std::string m_popup_text;
    int m_popup_seconds = 0;
};

#endif
