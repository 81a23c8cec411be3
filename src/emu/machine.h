// The running machine: one emulated system while it runs, and the hub through which devices,
// managers and the host reach each other.
#ifndef ZELK_EMU_MACHINE_H
#define ZELK_EMU_MACHINE_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "lib/util/delegate.h"
#include "lib/util/strformat.h"
#include "lib/util/vecstream.h"

#include <array>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class bookkeeping_manager;
class configuration_manager;
class crosshair_manager;
class debug_view_manager;
class debugger_manager;
class device_t;
class emu_file;
class emu_options;
class emu_timer;
class game_driver;
class image_manager;
class input_manager;
class ioport_manager;
class machine_config;
class machine_manager;
class memory_manager;
class natural_keyboard;
class network_manager;
class osd_interface;
class output_manager;
class parameters_manager;
class render_manager;
class rom_load_manager;
class save_manager;
class device_scheduler;
class sound_manager;
class tilemap_manager;
class ui_input_manager;
class ui_manager;
class video_manager;
struct system_time;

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
class machine_access;
} // namespace zelk::test

class running_machine
{
    // The test rig drives the start-up steps one at a time.
    friend class zelk::test::test_machine;
    friend class zelk::test::machine_access;

public:
    enum class saveload_schedule
    {
        NONE = 0,
        SAVE = 1,
        LOAD = 2
    };

    // Counts requests to read and write memory without side effects (the debugger's
    // accessors); nests.
    class side_effects_disabler
    {
    public:
        side_effects_disabler(running_machine *machine, bool disable) noexcept
            : m_machine(machine), m_disable_se(disable)
        {
            if (m_disable_se)
                m_machine->disable_side_effects_count();
        }
        ~side_effects_disabler()
        {
            if (m_disable_se)
                m_machine->enable_side_effects_count();
        }
        side_effects_disabler(side_effects_disabler const &) = delete;
        side_effects_disabler &operator=(side_effects_disabler const &) = delete;

    private:
        running_machine *m_machine;
        bool m_disable_se;
    };

    // A machine over an option set and a host, in its initialisation phase. It holds only what
    // the host interface reads of it; the system, devices and scheduler come later.
    running_machine(emu_options &options, osd_interface &osd);
    // The machine of a configuration, in its pre-initialisation phase.
    running_machine(machine_config const &config, machine_manager &manager);
    ~running_machine();
    running_machine(running_machine const &) = delete;
    running_machine &operator=(running_machine const &) = delete;

    // Runs the machine to its end: the exit code (0 on a normal end). quiet writes no error
    // log and records no sound, for the placeholder system.
    int run(bool quiet);
    // The soft-reset timer's callback; the parameter is not used.
    void soft_reset(s32 param = 0);

    emu_options &options() const noexcept { return m_options; }
    osd_interface &osd() const noexcept { return m_osd; }
    save_manager &save() const noexcept { return *m_save; }
    parameters_manager &parameters() const noexcept { return *m_parameters; }
    memory_manager &memory() const noexcept { return *m_memory; }
    ioport_manager &ioport() const noexcept { return *m_ioport; }
    device_scheduler &scheduler() const noexcept { return *m_scheduler; }
    // These exist once start() made them (the interim machine makes its own at once).
    output_manager &output() const noexcept { return *m_output; }
    tilemap_manager &tilemap() const noexcept { return *m_tilemap; }
    image_manager &image() const noexcept { return *m_image; }
    video_manager &video() const noexcept { return *m_video; }
    render_manager &render() const noexcept { return *m_render; }
    input_manager &input() const noexcept { return *m_input; }
    sound_manager &sound() const noexcept { return *m_sound; }
    network_manager &network() const noexcept { return *m_network; }
    bookkeeping_manager &bookkeeping() const noexcept { return *m_bookkeeping; }
    configuration_manager &configuration() const noexcept { return *m_configuration; }
    ui_input_manager &ui_input() const noexcept { return *m_ui_input; }
    // False before the machine's start makes it.
    bool has_ui_input() const noexcept { return m_ui_input != nullptr; }
    crosshair_manager &crosshair() const noexcept { return *m_crosshair; }
    rom_load_manager &rom_load() const noexcept { return *m_rom_load; }
    natural_keyboard &natkeyboard() const noexcept { return *m_natkeyboard; }
    // Only while the debugger is enabled.
    debug_view_manager &debug_view() const noexcept { return *m_debug_view; }
    debugger_manager &debugger() const noexcept { return *m_debugger; }

    // Only for a machine built from a configuration.
    bool has_config() const noexcept { return m_config != nullptr; }
    machine_config const &config() const noexcept { return *m_config; }
    game_driver const &system() const noexcept { return *m_system; }
    device_t &root_device() const noexcept;
    // Null for the interim machine, which has no configuration.
    machine_manager *manager() const noexcept { return m_manager; }
    // The user interface; null while the machine has none.
    ui_manager *ui() const noexcept { return m_ui; }

    attotime time() const noexcept;
    machine_phase phase() const noexcept { return m_current_phase; }
    // Also true whenever the machine is not in its running phase.
    bool paused() const noexcept { return m_paused || m_current_phase != machine_phase::RUNNING; }
    bool exit_pending() const noexcept { return m_exit_pending; }
    bool hard_reset_pending() const noexcept { return m_hard_reset_pending; }
    bool ui_active() const noexcept { return m_ui_active; }
    void set_ui_active(bool active) noexcept { m_ui_active = active; }
    std::string const &basename() const noexcept { return m_basename; }
    int sample_rate() const noexcept { return m_sample_rate; }
    bool debug_enabled() const noexcept { return (debug_flags & DEBUG_FLAG_ENABLED) != 0; }

    bool side_effects_disabled() const noexcept { return m_side_effects_disabled != 0; }
    bool disable_side_effects(bool disable_se = true) noexcept
    {
        if (disable_se)
            disable_side_effects_count();
        else
            enable_side_effects_count();
        return m_side_effects_disabled != 0;
    }
    void disable_side_effects_count() noexcept { ++m_side_effects_disabled; }
    void enable_side_effects_count() noexcept
    {
        if (m_side_effects_disabled)
            --m_side_effects_disabled;
    }

    // Callbacks run in registration order, except exit callbacks and those asked to come
    // first, which go to the front. Only while the machine initialises.
    void add_notifier(machine_notification event, machine_notify_delegate callback, bool first = false);
    void call_notifiers(machine_notification which);

    // Receivers of every logged line. Only while the machine initialises.
    void add_logerror_callback(logerror_callback callback);
    // Formats nothing while no receiver listens; one buffer serves every line.
    template <typename Format, typename... Params> void logerror(Format &&fmt, Params &&...args) const
    {
        if (!allow_logging())
            return;
        m_string_buffer.clear();
        m_string_buffer.seekp(0);
        util::stream_format(m_string_buffer, std::forward<Format>(fmt), std::forward<Params>(args)...);
        m_string_buffer.put('\0');
        strlog(&m_string_buffer.vec()[0]);
    }
    // Hands an already formatted line to every receiver, in registration order.
    void strlog(char const *text) const;
    // Whether a line would reach anyone: callers format nothing otherwise.
    bool allow_logging() const noexcept { return !m_logerror_list.empty(); }
    // The debugger console takes "debug.log" over.
    std::unique_ptr<emu_file> steal_debuglogfile();

    void pause();
    void resume();
    void toggle_pause();

    // Machine thread only; the console control handler reaches the exit through the host's
    // exit request, which the main loop polls.
    void schedule_soft_reset();
    void schedule_hard_reset();
    void schedule_exit();

    // Host date and time: at emulated time zero, and now (whole emulated seconds later).
    void base_datetime(system_time &systime);
    // Tests only: a fixed base time in place of the host's clock at start (and the test rig's
    // machine); an input playback file's base time still replaces it.
    static void set_base_time_override(std::optional<std::time_t> base_time) noexcept;
    static std::optional<std::time_t> base_time_override() noexcept;
    void current_datetime(system_time &systime);
    void set_rtc_datetime(system_time const &systime);

    // The machine's own random numbers; the seed is saved with the state.
    u32 rand() noexcept;
    // What is executing, for log lines.
    std::string describe_context() const;

    // The NVRAM file of a device, without extension, relative to the NVRAM folder.
    std::string nvram_filename(device_t &device) const;
    // A file that cannot be read gives the device its defaults and is kept as "<file>.bak" by
    // the next save, never overwritten.
    void nvram_load();
    void nvram_save();

    // A message shown for a time that grows with its length; a null format clears it.
    template <typename Format, typename... Params> void popmessage(Format &&fmt, Params &&...args) const
    {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<Format>>)
        {
            if (!fmt)
            {
                popup_clear();
                return;
            }
        }
        popup_message(util::string_format(std::forward<Format>(fmt), std::forward<Params>(args)...));
    }
    void popmessage() const { popup_clear(); }
    void popup_clear() const;
    void popup_message(std::string const &text) const;

    void debug_break();

    bool rewind_capture();
    bool rewind_step();
    void rewind_invalidate();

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

private:
    void set_saveload_filename(std::string &&filename);
    void schedule_saveload(saveload_schedule kind, std::string &&filename, bool resume_now);
    // Performs or retries the scheduled operation.
    void handle_saveload();
    image_basename_list image_basenames() const;

    void start();
    // Starts every device in tree order, again and again while some wait for others.
    void start_all_devices();
    void reset_all_devices();
    void stop_all_devices();
    void presave_all_devices();
    void postload_all_devices();
    void logfile_callback(char const *buffer);
    void eat_all_cycles();
    void clear_http() noexcept;

    struct notifier_callback_item
    {
        explicit notifier_callback_item(machine_notify_delegate func) : m_func(std::move(func)) {}
        machine_notify_delegate m_func;
    };
    struct logerror_callback_item
    {
        explicit logerror_callback_item(logerror_callback func) : m_func(std::move(func)) {}
        logerror_callback m_func;
    };

    u32 m_side_effects_disabled = 0;
    // References in the design; pointers here because the interim machine has no configuration.
    machine_config const *m_config = nullptr;
    game_driver const *m_system = nullptr;
    machine_manager *m_manager = nullptr;
    emu_options &m_options;
    osd_interface &m_osd;
    std::unique_ptr<render_manager> m_render;
    std::unique_ptr<input_manager> m_input;
    std::unique_ptr<sound_manager> m_sound;
    std::unique_ptr<video_manager> m_video;
    ui_manager *m_ui = nullptr;
    std::unique_ptr<ui_input_manager> m_ui_input;
    std::unique_ptr<tilemap_manager> m_tilemap;
    std::unique_ptr<debug_view_manager> m_debug_view;
    std::unique_ptr<network_manager> m_network;
    std::unique_ptr<bookkeeping_manager> m_bookkeeping;
    std::unique_ptr<configuration_manager> m_configuration;
    std::unique_ptr<output_manager> m_output;
    std::unique_ptr<crosshair_manager> m_crosshair;
    std::unique_ptr<image_manager> m_image;
    std::unique_ptr<rom_load_manager> m_rom_load;
    std::unique_ptr<debugger_manager> m_debugger;
    std::unique_ptr<natural_keyboard> m_natkeyboard;

    machine_phase m_current_phase = machine_phase::PREINIT;
    bool m_paused = false;
    bool m_hard_reset_pending = false;
    bool m_exit_pending = false;
    emu_timer *m_soft_reset_timer = nullptr;
    u32 m_rand_seed = 0x9d14abd7;
    bool m_ui_active = false;
    std::time_t m_base_time = 0;
    std::map<std::string, std::string> m_unusable_nvram; // device tag: full path of its file
    std::string m_basename;
    int m_sample_rate = 0;
    std::unique_ptr<emu_file> m_logfile;
    std::unique_ptr<emu_file> m_debuglogfile;

    saveload_schedule m_saveload_schedule = saveload_schedule::NONE;
    attotime m_saveload_schedule_time;
    std::string m_saveload_pending_file;
    char const *m_saveload_searchpath = nullptr;

    std::array<std::list<std::unique_ptr<notifier_callback_item>>, MACHINE_NOTIFY_COUNT> m_notifier_list;
    std::list<std::unique_ptr<logerror_callback_item>> m_logerror_list;

    std::unique_ptr<save_manager> m_save;
    std::unique_ptr<memory_manager> m_memory;
    std::unique_ptr<ioport_manager> m_ioport;
    std::unique_ptr<parameters_manager> m_parameters;
    std::unique_ptr<device_scheduler> m_scheduler;
    mutable util::ovectorstream m_string_buffer;
};

#endif
