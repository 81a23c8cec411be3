#include "zelkmgr.h"

#include "luaengine.h"
#include "zelkui.h"

#include "diimage.h"
#include "drivenum.h"
#include "emucore.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "machine.h"
#include "mconfig.h"
#include "render.h"
#include "schedule.h"
#include "validity.h"

#include "osdoutput.h"

#include <sstream>

extern game_driver const driver____empty;

namespace
{

// Command-line settings: an emptied "bios" must outrank what INI files give.
constexpr int OPTION_PRIORITY_CMDLINE = 151;
// Everything INI files can set, up to and including the system's own file.
constexpr int OPTION_PRIORITY_INI_HIGHEST = 110;

zelk_machine_manager::chooser_function &chooser_override()
{
    static zelk_machine_manager::chooser_function chooser;
    return chooser;
}

void display_chooser(running_machine &machine)
{
    if (chooser_override())
        chooser_override()(machine);
    else
        osd_printf_warning("The system selection menu is not available yet\n");
}

zelk_machine_manager *current_manager() noexcept
{
    return zelk_machine_manager::instance();
}

void draw_user_interface(running_machine &machine)
{
    if (zelk_machine_manager *const manager = current_manager(); manager && manager->ui())
        manager->ui()->update_and_render(machine.render().ui_container());
}

void periodic_check()
{
    if (zelk_machine_manager *const manager = current_manager())
        manager->lua().on_periodic();
}

bool frame_hook()
{
    zelk_machine_manager *const manager = current_manager();
    return manager ? manager->lua().on_frame_done() : false;
}

void sound_hook()
{
    if (zelk_machine_manager *const manager = current_manager())
        manager->lua().on_sound_update();
}

} // namespace

struct zelk_machine_manager::autoboot_script
{
    std::unique_ptr<lua_engine::script> chunk;
};

game_driver const *zelk_options::system(emu_options &options)
{
    return options.system();
}

void zelk_options::parse_standard_inis(emu_options &options, std::ostream &error_stream, game_driver const *driver)
{
    (void)options, (void)error_stream, (void)driver;
}

zelk_machine_manager::zelk_machine_manager(emu_options &options, osd_interface &osd)
    : machine_manager(options, osd), m_plugin_options(std::make_unique<plugin_options>()),
      m_lua_engine(std::make_unique<lua_engine>())
{
    emulator_info::hooks hooks;
    hooks.display_ui_chooser = &display_chooser;
    hooks.draw_user_interface = &::draw_user_interface;
    hooks.periodic_check = &::periodic_check;
    hooks.frame_hook = &::frame_hook;
    hooks.sound_hook = &::sound_hook;
    emulator_info::set_hooks(hooks);
}

zelk_machine_manager::~zelk_machine_manager()
{
    m_autoboot_script.reset();
    m_lua_engine.reset();
    emulator_info::set_hooks(emulator_info::hooks());
    s_manager = nullptr;
}

namespace
{
std::unique_ptr<zelk_machine_manager> &owned_manager()
{
    static std::unique_ptr<zelk_machine_manager> manager;
    return manager;
}
} // namespace

zelk_machine_manager *zelk_machine_manager::instance(emu_options &options, osd_interface &osd)
{
    if (!s_manager)
    {
        owned_manager().reset(new zelk_machine_manager(options, osd));
        s_manager = owned_manager().get();
    }
    return s_manager;
}

void zelk_machine_manager::destroy() noexcept
{
    owned_manager().reset();
}

zelk_machine_manager::chooser_function zelk_machine_manager::set_chooser_override(chooser_function chooser)
{
    chooser_function previous = std::move(chooser_override());
    chooser_override() = std::move(chooser);
    return previous;
}

int zelk_machine_manager::execute()
{
    bool firstrun = true;
    bool started_empty = false;
    int error = EMU_ERR_NONE;
    bool exit_pending = false;

    do
    {
        m_pending_driver = nullptr;

        game_driver const *system = zelk_options::system(options());
        if (!system)
        {
            system = &driver____empty;
            if (firstrun)
                started_empty = true;
        }
        firstrun = false;

        if (options().int_value("readconfig"))
        {
            // Values an earlier system's INI files gave must not carry over.
            options().revert(OPTION_PRIORITY_INI_HIGHEST, 0);
            std::ostringstream errors;
            zelk_options::parse_standard_inis(options(), errors, system);
        }

        if (system != &driver____empty)
        {
            validity_checker valid;
            valid.check_shared_source(*system, options());
        }

        auto config = std::make_unique<machine_config>(*system, options());
        auto machine = std::make_unique<running_machine>(*config, *this);
        set_machine(machine.get());

        error = machine->run(system == &driver____empty);
        m_first_run = false;

        exit_pending = machine->exit_pending();
        if (m_pending_driver)
        {
            options().set_system_name(m_pending_driver->name);
            m_first_run = true;
        }
        else if (exit_pending)
        {
            options().set_system_name("");
            options().set_value("bios", "", OPTION_PRIORITY_CMDLINE);
        }

        bool const done = exit_pending && (system == &driver____empty || !started_empty);

        set_machine(nullptr);
        m_autoboot_timer = nullptr;
        machine.reset();
        config.reset();

        if (done)
            break;
    } while (error == EMU_ERR_NONE);

    return error;
}

ui_manager *zelk_machine_manager::create_ui(running_machine &machine)
{
    m_ui_manager = std::make_unique<zelk_ui_manager>(machine);
    m_ui_manager->init();
    machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&zelk_machine_manager::reset, this));
    m_ui_manager->set_startup_text("Initializing...", true);
    return m_ui_manager.get();
}

void zelk_machine_manager::create_custom(running_machine &machine)
{
    m_inifile_manager = std::make_unique<inifile_manager>();
    m_autoboot_timer = machine.scheduler().timer_alloc(timer_expired_delegate(
        &zelk_machine_manager::autoboot_callback, "zelk_machine_manager::autoboot_callback", this));
    m_favorite_manager = std::make_unique<favorite_manager>();

    m_autoboot_script.reset();
    char const *const script = options().value("autoboot_script");
    if (script && *script)
    {
        lua_engine::load_result loaded = m_lua_engine->load_script(script);
        if (!loaded.valid())
            fatalerror("Error loading autoboot script %s: %s error\n%s\n", script, loaded.status, loaded.error);
        m_lua_engine->make_environment(*loaded.chunk);
        m_autoboot_script = std::make_unique<autoboot_script>();
        m_autoboot_script->chunk = std::move(loaded.chunk);
    }
}

void zelk_machine_manager::load_cheatfiles(running_machine &machine)
{
    m_cheat_manager = std::make_unique<cheat_manager>(machine);
}

void zelk_machine_manager::ui_initialize(running_machine &machine)
{
    m_ui_manager->initialize(machine);
    m_ui_manager->display_startup_screens(m_first_run);
}

void zelk_machine_manager::before_load_settings(running_machine &)
{
    m_lua_engine->on_machine_before_load_settings();
}

void zelk_machine_manager::update_machine()
{
    m_lua_engine->set_machine(machine());
    m_lua_engine->attach_notifiers();
}

void zelk_machine_manager::reset()
{
    if (m_autoboot_timer)
        m_autoboot_timer->adjust(attotime(options().int_value("autoboot_delay"), 0), 0, attotime::never);
}

void zelk_machine_manager::autoboot_callback(s32)
{
    if (m_autoboot_script)
    {
        m_lua_engine->run(*m_autoboot_script->chunk);
        return;
    }
    char const *const command = options().value("autoboot_command");
    if (command && *command)
        m_lua_engine->run_string(command, "=autoboot_command");
}

std::vector<std::string> split(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty())
    {
        std::string_view::size_type const comma = text.find(',');
        std::string_view const piece = text.substr(0, comma);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

std::vector<std::reference_wrapper<std::string const>> zelk_machine_manager::missing_mandatory_images()
{
    std::vector<std::reference_wrapper<std::string const>> results;
    running_machine *const current = machine();
    if (!current)
        return results;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(current->root_device()))
    {
        if (!image.must_be_loaded())
            continue;
        if (!current->options().image_option(image.instance_name()).value().empty())
            continue;
        if (m_lua_engine && m_lua_engine->on_missing_mandatory_image(image.instance_name()))
            continue;
        results.emplace_back(image.instance_name());
    }
    return results;
}
