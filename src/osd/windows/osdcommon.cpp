/*
 * Supplies the host layer's base behaviour: it lists the video choices in the option's
 * description, sends output to the console and gives inert defaults for sound, debugger, fonts and
 * input. An object is on the output stack from construction to destruction. init() hooks
 * osd_exit() to the machine's exit, which is how exit_subsystems() gets called.
 */
#include "osdcommon.h"
#include "integrate_tmp.h" // INTEGRATE

#include "machine.h"
#include "video.h"

#include <stdexcept>

std::list<std::shared_ptr<osd_window>> osd_common_t::s_window_list;

osd_common_t::osd_common_t(osd_options &options) : m_options(options)
{
    osd_output::push(this);
}

osd_common_t::~osd_common_t()
{
    osd_output::pop(this);
}

void osd_common_t::register_options()
{
    // The names have to be in m_video_names before update_option() reads the list.
    video_options_add("none", nullptr);
    video_register();
    update_option("video", m_video_names);
}

void osd_common_t::update_option(std::string const &key, std::vector<char const *> const &values)
{
    char const *const current = m_options.description(key);
    if (!current)
        throw std::logic_error("update_option: no option named " + key);
    // Works on a copy of the current description, so the option's own text is untouched while the
    // values are appended.
    std::string description(current);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Values a, b and c come out as "a, b or c"; a single value gets no separator.
        if (i > 0)
            description.append(i + 1 == values.size() ? " or " : ", ");
        description.append(values[i]);
    }
    // The map keeps the characters alive after this call, since set_description() is handed only a
    // pointer.
    std::string &stored = m_option_descs[key];
    stored = std::move(description);
    m_options.set_description(key, stored.c_str());
}

void osd_common_t::video_options_add(char const *name, void *)
{
    // Only the pointer is kept, so the name must outlive the list, as a string literal does.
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
    if (m_options.int_value("verbose"))
        set_verbose(true);
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&osd_common_t::osd_exit, this));
}

void osd_common_t::update(bool)
{
    update_slider_list();
}

void osd_common_t::init_subsystems()
{
}

void osd_common_t::osd_exit()
{
    exit_subsystems();
}

bool osd_common_t::no_sound()
{
    // A missing value counts as sound being on.
    char const *const sound = m_options.value("sound");
    return sound && std::string_view(sound) == "none";
}

void osd_common_t::init_debugger()
{
}

void osd_common_t::wait_for_debugger(device_t &, bool)
{
}

void osd_common_t::debugger_update()
{
}

void osd_common_t::update_audio_stream(std::int16_t const *, int)
{
}

void osd_common_t::set_mastervolume(int)
{
}

std::unique_ptr<osd_font> osd_common_t::font_alloc()
{
    return nullptr;
}

bool osd_common_t::get_font_families(std::string const &, std::vector<std::pair<std::string, std::string>> &)
{
    return false;
}

bool osd_common_t::execute_command(char const *)
{
    return false;
}

std::unique_ptr<osd_midi_device> osd_common_t::create_midi_device()
{
    return nullptr;
}

bool osd_common_t::input_init()
{
    return true;
}

void osd_common_t::input_pause()
{
}

void osd_common_t::input_resume()
{
}
