// The host interface every host shares: module registry and selection, forwarding to the
// selected modules, the watchdog, and the console writer at the bottom of the output stack.
#ifndef ZELK_OSD_SDL_OSDCOMMON_H
#define ZELK_OSD_SDL_OSDCOMMON_H

#include "lib/osdcore/osdinterface.h"
#include "osd/modules/osdmodule.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "osd/modules/output_module.h"
#include "osd/modules/watchdog.h"
#include "lib/osdcore/menuitem.h"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class debug_module;
class font_module;
class input_module;
class midi_module;
class monitor_module;
class osd_window;
class sound_module;

class osd_common_t : public osd_interface, public osd_output
{
public:
    // Pushes itself on the output stack.
    explicit osd_common_t(osd_options &options);
    ~osd_common_t() override;

    // osd_interface
    void init(running_machine &machine) override;
    void update(bool skip_redraw) override;
    void set_verbose(bool print_verbose) override { m_print_verbose = print_verbose; }
    void init_debugger() override;
    void wait_for_debugger(device_t &device, bool firststop) override;
    void update_audio_stream(std::int16_t const *buffer, int samples_this_frame) override;
    void set_mastervolume(int attenuation) override;
    bool no_sound() override;
    void customize_input_type_list(std::vector<input_type_entry> &) override {}
    void add_audio_to_recording(std::int16_t const *, int) override {}
    std::vector<ui::menu_item> get_slider_list() override { return m_sliders; }
    std::unique_ptr<osd_font> font_alloc() override;
    bool get_font_families(std::string const &font_path,
                           std::vector<std::pair<std::string, std::string>> &result) override;
    bool execute_command(char const *command) override;
    std::unique_ptr<osd_midi_device> create_midi_device() override;
    std::unique_ptr<osd_netdev> open_netdev(int id, device_network_interface *ifdev, int rate) override;

    // Registers every module and completes the provider options' descriptions. Once, before
    // the command line is parsed, so that the help lists the registered names.
    virtual void register_options();

    virtual void debugger_update();
    // Selects and starts one module of each kind.
    virtual void init_subsystems();
    virtual bool video_init() { return true; }
    virtual void video_register() {}
    virtual bool window_init() { return true; }
    virtual void input_resume();
    virtual void exit_subsystems() { video_exit(); }
    virtual void video_exit() {}
    virtual void window_exit() {}
    // Through the machine's exit notification: the modules exit, last selected first.
    virtual void osd_exit();
    virtual void video_options_add(char const *name, void *type);
    virtual osd_options &options() { return m_options; }

    // The console writer.
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override;

    virtual bool input_init();
    virtual void input_pause();
    virtual void build_slider_list() {}
    virtual void update_slider_list() {}

    bool verbose() const noexcept { return m_print_verbose; }
    running_machine &machine() const noexcept { return *m_machine; }

    // The host's open windows, filled by the window layer (osd_window_list).
    static std::list<std::shared_ptr<osd_window>> &s_window_list;

protected:
    // Appends the names to the option's description, joined with ", " and a final " or ".
    // The option must exist (std::logic_error otherwise).
    void update_option(std::string const &key, std::vector<char const *> const &values);

    // Module selection by the option named after the kind ("auto" and unknown names take the
    // first registered module of the kind). Null when no module of the kind is registered.
    template <class C> C select_module_options(char const *kind)
    {
        return m_mod_man.select_module_options<C>(options(), kind);
    }

    // In registration order: each kind's providers, and its null module last.
    virtual std::vector<module_type> module_creators() const;

    running_machine *m_machine = nullptr;
    osd_options &m_options;
    bool m_print_verbose = false;

    osd_module_manager m_mod_man;
    // Borrowed from the module manager; null when nothing of the kind is selected.
    font_module *m_font_module = nullptr;
    sound_module *m_sound = nullptr;
    debug_module *m_debugger = nullptr;
    midi_module *m_midi = nullptr;
    input_module *m_keyboard_input = nullptr;
    input_module *m_mouse_input = nullptr;
    input_module *m_lightgun_input = nullptr;
    input_module *m_joystick_input = nullptr;
    output_module *m_output = nullptr;
    monitor_module *m_monitor_module = nullptr;
    std::unique_ptr<osd_watchdog> m_watchdog;

    std::vector<ui::menu_item> m_sliders;

private:
    static void output_notifier_callback(char const *outname, std::int32_t value, void *param);
    // The selected output module's commands, in the order they came.
    void apply_output_commands();

    std::vector<char const *> m_video_names;
    // Kept between updates so that taking commands allocates nothing once warm.
    std::vector<output_command> m_output_commands;
    // Descriptions live here: the option set keeps only pointers to them.
    std::unordered_map<std::string, std::string> m_option_descs;
};

#endif
