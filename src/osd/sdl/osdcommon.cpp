/*
 * Connects a running machine to the host's modules. register_options fills the module manager and
 * the option help; init then binds the machine, and init_subsystems selects a module of each kind,
 * keeps borrowed pointers and starts the modules through the manager. From then on, sound, font,
 * MIDI, debugger and input calls are forwarded through those pointers, which may be null. The
 * machine's exit notification leads to osd_exit, which stops the modules before video. init must
 * come before init_subsystems, which dereferences m_machine.
 */
#include "osdcommon.h"

#include "osd/modules/debugger/debug_module.h"
#include "lib/osdcore/font_module.h"
#include "osd/modules/input_common.h"
#include "osd/modules/input_module.h"
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/monitor_module.h"
#include "osd/modules/render/window.h"
#include "osd/modules/osdnet.h"
#include "osd/modules/output_module.h"
#include "osd/modules/sound_module.h"

#include "emu/emucore.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "lib/osdcore/sdlvideo.h"
#include "emu/video.h"

#include <cstring>
#include <stdexcept>

// A reference, not a copy: what the window layer adds or removes is seen here at once.
std::list<std::shared_ptr<osd_window>> &osd_common_t::s_window_list = osd_window_list();

namespace
{

// The option help lists at most this many modules of a kind.
constexpr int MAX_MODULE_NAMES = 20;

} // namespace

osd_common_t::osd_common_t(osd_options &options) : m_options(options)
{
    // The members already have their defaults, so text that arrives before init is written with
    // verbose off.
    osd_output::push(this);
}

osd_common_t::~osd_common_t()
{
    osd_output::pop(this);
}

std::vector<module_type> osd_common_t::module_creators() const
{
    // The table's order: within a kind, "auto" takes the first that registers.
    return {
        FONT_OSX,
        FONT_WINDOWS,
        FONT_DWRITE,
        FONT_SDL,
        FONT_NONE,
        SOUND_DSOUND,
        SOUND_XAUDIO2,
        SOUND_COREAUDIO,
        SOUND_JS,
        SOUND_SDL,
        SOUND_PORTAUDIO,
        SOUND_NONE,
        MONITOR_SDL,
        MONITOR_WIN32,
        MONITOR_DXGI,
        MONITOR_MAC,
        DEBUG_WINDOWS,
        DEBUG_QT,
        DEBUG_IMGUI,
        DEBUG_GDBSTUB,
        DEBUG_NONE,
        NETDEV_TAPTUN,
        NETDEV_PCAP,
        NETDEV_NONE,
        MIDI_PM,
        MIDI_NONE,
        KEYBOARDINPUT_SDL,
        KEYBOARDINPUT_RAWINPUT,
        KEYBOARDINPUT_DINPUT,
        KEYBOARDINPUT_WIN32,
        KEYBOARD_NONE,
        MOUSEINPUT_SDL,
        MOUSEINPUT_RAWINPUT,
        MOUSEINPUT_DINPUT,
        MOUSEINPUT_WIN32,
        MOUSE_NONE,
        LIGHTGUN_X11,
        LIGHTGUNINPUT_RAWINPUT,
        LIGHTGUNINPUT_WIN32,
        LIGHTGUN_NONE,
        JOYSTICKINPUT_SDLGAME,
        JOYSTICKINPUT_SDLJOY,
        JOYSTICKINPUT_WINHYBRID,
        JOYSTICKINPUT_DINPUT,
        JOYSTICKINPUT_XINPUT,
        JOYSTICK_NONE,
        OUTPUT_NONE,
        OUTPUT_CONSOLE,
        OUTPUT_NETWORK,
        OUTPUT_WIN32,
    };
}

void osd_common_t::register_options()
{
    // module_creators is virtual, so a derived host can register a different table.
    for (module_type const creator : module_creators())
        m_mod_man.register_module(creator);

    static char const *const provider_kinds[] = {"monitorprovider", "uifontprovider",   "keyboardprovider",
                                                 "mouseprovider",   "lightgunprovider", "joystickprovider",
                                                 "sound",           "debugger",         "output"};
    for (char const *const kind : provider_kinds)
    {
        // The array lives for one pass only. That is enough, because update_option copies the text
        // and keeps none of these pointers.
        char const *names[MAX_MODULE_NAMES];
        int count = 0;
        m_mod_man.get_module_names(kind, MAX_MODULE_NAMES, count, names);
        update_option(kind, std::vector<char const *>(names, names + count));
    }

    // "none" goes in first and so heads the list. A derived host adds its own names in
    // video_register, so the description can be completed only after that call.
    video_options_add("none", nullptr);
    video_register();
    update_option(osd_options::OPTION_VIDEO, m_video_names);
}

void osd_common_t::update_option(std::string const &key, std::vector<char const *> const &values)
{
    char const *const current = m_options.description(key);
    // A null description means the key is unknown, which is a mistake in the calling code and not
    // in the user's input.
    if (!current)
        throw std::logic_error("update_option: no option named " + key);
    // Built in a separate string, because after an earlier call for the same key current may point
    // into the stored text replaced below. Such a second call extends the already extended
    // description.
    std::string description(current);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The last of several names gets " or ", the others ", ": a, b, c becomes "a, b or c", and
        // a, b becomes "a or b". One name gets no separator, and an empty list leaves the
        // description as it was.
        if (i > 0)
            description.append(i + 1 == values.size() ? " or " : ", ");
        description.append(values[i]);
    }
    std::string &stored = m_option_descs[key];
    stored = std::move(description);
    // Growth of an unordered_map does not move its elements, so pointers set for other keys stay
    // valid. This key's pointer must be set again, since the assignment may have freed the old
    // text.
    m_options.set_description(key, stored.c_str());
}

void osd_common_t::video_options_add(char const *name, void *)
{
    // Only the pointer is kept, so the name must stay valid until register_options has built the
    // video description.
    m_video_names.push_back(name);
}

void osd_common_t::output_callback(osd_output_channel channel,
                                   util::detail::format_argument_pack<std::ostream> const &args)
{
    osd_write_console(channel, args, m_print_verbose);
}

void osd_common_t::init(running_machine &machine)
{
    m_machine = &machine;
    // The option can only switch verbose on; at 0 it leaves an earlier set_verbose(true) in force.
    if (m_options.int_value(emu_options::OPTION_VERBOSE))
        set_verbose(true);

    // The delegate holds this object's address, so the object must still exist when the machine
    // sends its exit notification.
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&osd_common_t::osd_exit, this));

    int const watchdog = m_options.int_value("watchdog");
    if (watchdog < 0)
    {
        osd_printf_warning("Warning: watchdog < 0 doesn't make much sense. Watchdog disabled ...\n");
    }
    else if (watchdog > 0)
    {
        // The new one takes over before the old one's thread is stopped.
        m_watchdog = std::make_unique<osd_watchdog>();
        m_watchdog->setTimeout(watchdog);
    }
}

void osd_common_t::update(bool)
{
    // A machine that stops calling update also stops resetting the watchdog, and its timeout can
    // then run out.
    if (m_watchdog)
        m_watchdog->reset();
    update_slider_list();
    apply_output_commands();
}

void osd_common_t::apply_output_commands()
{
    // machine() dereferences m_machine unchecked, so the pointer is tested before the call.
    if (!m_output || !m_machine)
        return;
    // Without this, commands from the previous update could be carried out again.
    m_output_commands.clear();
    m_output->take_commands(m_output_commands);
    running_machine &running = machine();
    for (output_command const command : m_output_commands)
    {
        switch (command)
        {
        case output_command::pause:
            // Acts only on a change of state: a pause for a machine that is already paused is
            // dropped, as is a resume for one that runs.
            if (!running.paused())
                running.pause();
            break;
        case output_command::resume:
            if (running.paused())
                running.resume();
            break;
        case output_command::save_auto:
            running.schedule_save("auto");
            break;
        case output_command::load_auto:
            running.schedule_load("auto");
            break;
        }
    }
}

void osd_common_t::init_subsystems()
{
    // The monitors must be known before video starts; they start SDL video, headless without it.
    char const *const video = options().value(osd_options::OPTION_VIDEO);
    osd::sdl_video_set_headless(video && std::strcmp(video, "none") == 0);
    m_monitor_module = select_module_options<monitor_module *>("monitorprovider");
    // Started by itself here, because m_mod_man.init runs only after video_init.
    if (m_monitor_module)
        m_monitor_module->init(options());

    if (!video_init())
    {
        // Gives a derived host the chance to undo a partial start before the exception leaves. The
        // input, sound and other modules have not been selected yet at this point.
        video_exit();
        throw emu_fatalerror("video_init: Initialization failed!\n\n\n");
    }

    // Selection only fetches the pointers; these modules start in m_mod_man.init below.
    m_keyboard_input = select_module_options<input_module *>("keyboardprovider");
    m_mouse_input = select_module_options<input_module *>("mouseprovider");
    m_lightgun_input = select_module_options<input_module *>("lightgunprovider");
    m_joystick_input = select_module_options<input_module *>("joystickprovider");

    m_font_module = select_module_options<font_module *>("uifontprovider");

    m_sound = select_module_options<sound_module *>(osd_options::OPTION_SOUND);
    if (m_sound)
    {
        // Set before m_mod_man.init, so that the sound module finds its rate and latency when it
        // starts.
        m_sound->m_sample_rate = options().int_value(emu_options::OPTION_SAMPLERATE);
        m_sound->m_audio_latency = options().int_value("audio_latency");
    }

    m_debugger = select_module_options<debug_module *>("debugger");

    // Selected only to be started and stopped with the rest; nothing calls it directly.
    select_module_options<osd_module *>("netdevprovider");

    m_midi = select_module_options<midi_module *>("midiprovider");

    m_output = select_module_options<output_module *>("output");
    if (m_output)
    {
        m_output->set_machine(&machine());
        m_output->set_system_name(machine().basename());
    }
    // Registered even without an output module; the callback checks for one on each notification.
    machine().output().set_global_notifier(&osd_common_t::output_notifier_callback, this);

    // Whatever a module reads while starting must be in place by now, such as the output module's
    // machine and system name.
    m_mod_man.init(options());

    input_init();

    // Registered last, so that a pause or resume cannot reach an input module before input_init
    // has.
    machine().add_notifier(MACHINE_NOTIFY_PAUSE, machine_notify_delegate(&osd_common_t::input_pause, this));
    machine().add_notifier(MACHINE_NOTIFY_RESUME, machine_notify_delegate(&osd_common_t::input_resume, this));
}

void osd_common_t::output_notifier_callback(char const *outname, std::int32_t value, void *param)
{
    // The notifier takes a plain function, so the object comes back through the parameter given at
    // registration.
    auto *const self = static_cast<osd_common_t *>(param);
    if (self->m_output)
        self->m_output->notify(outname, value);
}

void osd_common_t::osd_exit()
{
    // The modules stop first, while the video that exit_subsystems takes down by default is still
    // up.
    m_mod_man.exit();
    exit_subsystems();
}

bool osd_common_t::execute_command(char const *command)
{
    // The result tells whether the command was recognised, not whether it listed anything: a known
    // command returns true even when its module is absent or fails the probe.
    if (!command)
        return false;
    if (std::strcmp(command, "listnetwork") == 0)
    {
        osd_module *const netdev = select_module_options<osd_module *>("netdevprovider");
        if (!netdev || !netdev->probe())
            return true;
        // The module runs just for the listing. Only the options are needed, so this works without
        // a machine.
        netdev->init(options());
        osd_list_network_adapters();
        netdev->exit();
        return true;
    }
    if (std::strcmp(command, "listmidi") == 0)
    {
        // One selection seen through two interfaces: osd_module to probe, start and stop it,
        // midi_module to list the devices.
        osd_module *const module = select_module_options<osd_module *>("midiprovider");
        midi_module *const midi = select_module_options<midi_module *>("midiprovider");
        if (!module || !midi || !module->probe())
            return true;
        module->init(options());
        midi->list_midi_devices();
        module->exit();
        return true;
    }
    return false;
}

bool osd_common_t::no_sound()
{
    char const *const sound = m_options.value(osd_options::OPTION_SOUND);
    // An option without a value counts as sound being on.
    return sound && std::strcmp(sound, "none") == 0;
}

void osd_common_t::init_debugger()
{
    if (m_debugger)
        m_debugger->init_debugger(machine());
}

void osd_common_t::wait_for_debugger(device_t &device, bool firststop)
{
    if (m_debugger)
        m_debugger->wait_for_debugger(device, firststop);
}

void osd_common_t::debugger_update()
{
    if (m_debugger)
        m_debugger->debugger_update();
}

void osd_common_t::update_audio_stream(std::int16_t const *buffer, int samples_this_frame)
{
    // The throttle state is read again for each buffer, so a change during play reaches the sound
    // module with the next one.
    if (m_sound)
        m_sound->update_audio_stream(machine().video().throttled(), buffer, samples_this_frame);
}

void osd_common_t::set_mastervolume(int attenuation)
{
    if (m_sound)
        m_sound->set_mastervolume(attenuation);
}

std::unique_ptr<osd_font> osd_common_t::font_alloc()
{
    return m_font_module ? m_font_module->font_alloc() : nullptr;
}

bool osd_common_t::get_font_families(std::string const &font_path,
                                     std::vector<std::pair<std::string, std::string>> &result)
{
    // Without a font module this returns false and leaves result untouched.
    return m_font_module && m_font_module->get_font_families(font_path, result);
}

std::unique_ptr<osd_midi_device> osd_common_t::create_midi_device()
{
    return m_midi ? m_midi->create_midi_device() : nullptr;
}

std::unique_ptr<osd_netdev> osd_common_t::open_netdev(int id, device_network_interface *ifdev, int rate)
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::open_netdev(id, ifdev, rate);
}

bool osd_common_t::input_init()
{
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
        if (module)
        {
            // Not every input module need derive from input_module_base. Those that do get the
            // machine first, so that it is known when input_init runs.
            if (auto *const base = dynamic_cast<input_module_base *>(module))
                base->set_machine(machine());
            module->input_init(machine().input());
        }
    return true;
}

void osd_common_t::input_pause()
{
    // A kind with no selected module has a null entry and is skipped.
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
        if (module)
            module->pause();
}

void osd_common_t::input_resume()
{
    for (input_module *const module : {m_keyboard_input, m_mouse_input, m_lightgun_input, m_joystick_input})
        if (module)
            module->resume();
}
