/*
 * Runs emulated machines in a loop and links the running one to the user interface, Lua, cheats
 * and INI files. execute picks a system, reads its INI files, builds and runs the machine, then
 * decides whether to repeat, switch system or stop. While a machine starts, the overrides supply
 * its UI, autoboot timer and cheats; create_ui has to come before create_custom, which uses the
 * UI's options. The emulator core reaches back through plain function hooks that look up the
 * single manager on each call.
 */
#include "zelkmgr.h"

#include "cheat.h"
#include "luaengine.h"
#include "zelkui.h"

#include "frontend/ui/inifile.h"
#include "frontend/ui/selgame.h"
#include "frontend/ui/simpleselgame.h"

#include "emu/diimage.h"
#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "emu/schedule.h"
#include "emu/validity.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/sdlvideo.h"
#include "lib/util/strformat.h"
#include "emu/datapath.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string_view>

extern game_driver const driver____empty;

namespace
{

// The static lives inside the function, so it is built on first use and can be set from any other
// initialiser. An empty function means no override.
zelk_machine_manager::chooser_function &chooser_override()
{
    static zelk_machine_manager::chooser_function chooser;
    return chooser;
}

zelk_machine_manager::machine_function &machine_hook()
{
    static zelk_machine_manager::machine_function hook;
    return hook;
}

void display_chooser(running_machine &machine)
{
    // The override is asked first, so it works without a window too.
    if (chooser_override())
    {
        chooser_override()(machine);
        return;
    }
    // A chooser on a window nobody sees, over a paused machine, would be a run that never ends.
    bool const windowless =
        !machine.osd().video_shown() || !machine.render().first_target() || !osd::sdl_video_on_screen();
    if (windowless)
    {
        // Without a window, only a run with no system name is ended; a named system keeps running
        // and merely gets no menu.
        if (!*machine.options().system_name())
        {
            osd_printf_warning("The system selection menu needs a window: name a system or leave out -video none\n");
            machine.schedule_exit();
        }
        return;
    }
    if (auto *const ui = dynamic_cast<zelk_ui_manager *>(machine.ui()))
    {
        if (machine.options().ui_mode() == emu_options::UI_MODE_SIMPLE)
            ui::simple_menu_select_game::force_game_select(*ui, machine.render().ui_container());
        else
            ui::menu_select_game::force_game_select(*ui, machine.render().ui_container());
    }
}

zelk_machine_manager *current_manager() noexcept
{
    return zelk_machine_manager::instance();
}

void draw_user_interface(running_machine &machine)
{
    // Both tests are needed: the manager pointer is null until construction has finished, and its
    // UI is null until create_ui has run.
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
    return manager ? manager->lua().frame_hook() : false;
}

void layout_script_cb(layout_file &file, char const *script)
{
    if (zelk_machine_manager *const manager = current_manager())
        manager->lua().layout_script(file, script);
}

void sound_hook()
{
    if (zelk_machine_manager *const manager = current_manager())
        manager->lua().on_sound_update();
}

// The autoboot command with its escapes read as a single-quoted Lua string would read them;
// nothing when it would not be a valid one (a lone backslash at the end, a raw line break, an
// unknown escape).
std::optional<std::string> decode_command(std::string_view text)
{
    auto const hex = util::hex_digit_value;
    auto const is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string out;
    std::size_t i = 0;
    while (i < text.size())
    {
        char const c = text[i++];
        if (c == '\n' || c == '\r')
            return std::nullopt;
        if (c != '\\')
        {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (i == text.size())
            return std::nullopt;
        char const e = text[i++];
        switch (e)
        {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case '\\':
        case '"':
        case '\'':
            out += e;
            break;
        case '\n':
        case '\r':
            // A backslash before a line break keeps it; a CR LF or LF CR pair counts as one.
            if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != e)
                ++i;
            out += '\n';
            break;
        case 'x':
        {
            // Exactly two hex digits are required, and the length is tested before either is read:
            // \x41 gives A, \x4 is rejected.
            if (i + 2 > text.size() || hex(text[i]) < 0 || hex(text[i + 1]) < 0)
                return std::nullopt;
            out += char(hex(text[i]) * 16 + hex(text[i + 1]));
            i += 2;
            break;
        }
        case 'z':
            // Skips every blank that follows, raw line breaks included, though elsewhere a raw
            // line break makes the whole text invalid.
            while (i < text.size() && is_space(text[i]))
                ++i;
            break;
        case 'u':
        {
            if (i >= text.size() || text[i] != '{')
                return std::nullopt;
            ++i;
            std::uint32_t code = 0;
            std::size_t digits = 0;
            while (i < text.size() && hex(text[i]) >= 0)
            {
                code = code * 16 + std::uint32_t(hex(text[i++]));
                if (code > 0x7fffffffu)
                    return std::nullopt;
                ++digits;
            }
            if (!digits || i >= text.size() || text[i] != '}')
                return std::nullopt;
            ++i;
            // UTF-8 as far as 31 bits, as Lua writes it.
            if (code < 0x80)
                out += char(code);
            else
            {
                // The bytes are filled from the end of the buffer, six bits at a time, until the
                // rest fits the lead byte; limit is the largest value that byte can still hold.
                // For 0x20ac the loop stores 0xac and 0x82, leaving 2 under a limit of 0x0f, and
                // the lead byte becomes 0xe0 | 2 = 0xe2.
                char bytes[6];
                int n = 0;
                std::uint32_t limit = 0x3f;
                do
                {
                    bytes[5 - n++] = char(0x80 | (code & 0x3f));
                    code >>= 6;
                    limit >>= 1;
                } while (code > limit);
                bytes[5 - n] = char((~limit << 1) | code);
                out.append(bytes + 5 - n, std::size_t(n + 1));
            }
            break;
        }
        default:
        {
            if (e < '0' || e > '9')
                return std::nullopt;
            // Takes at most three decimal digits, so \0651 is the character 65 followed by a plain
            // 1, while \256 exceeds a byte and is rejected.
            int value = e - '0';
            for (int k = 1; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++k)
                value = value * 10 + (text[i++] - '0');
            if (value > 255)
                return std::nullopt;
            out += char(value);
            break;
        }
        }
    }
    return out;
}

} // namespace

// Defined here so that the header can do with a forward declaration of the Lua engine.
struct zelk_machine_manager::autoboot_script
{
    std::unique_ptr<lua_engine::script> chunk;
};

game_driver const *zelk_options::system(emu_options const &options)
{
    std::string const base(core_filename_extract_base(options.system_name(), true));
    // A negative index means that no driver has this name; the null that results makes execute
    // fall back to the empty system.
    int const index = driver_list::find(base.c_str());
    return (index >= 0) ? &driver_list::driver(index) : nullptr;
}

bool zelk_options::open_ini_file(emu_file &file, std::string const &name, std::ostream *error_stream)
{
    // Each refused entry moves the search to the next place on the path, so a folder in the first
    // place does not hide a regular file in a later one. Any other error, such as not found, ends
    // the loop.
    std::error_condition err = file.open(name);
    // A folder, FIFO or device of that name never stalls the start: it is named and passed over.
    while (err == std::errc::is_a_directory || err == osd::file_error::not_regular)
    {
        if (error_stream)
            util::stream_format(*error_stream, "While parsing %s:\nnot a regular file\n", file.fullpath());
        err = file.open_next();
    }
    return !err;
}

void zelk_options::parse_one_ini(emu_options &options, char const *basename, int priority, std::ostream *error_stream)
{
    if (!options.int_value(emu_options::OPTION_READCONFIG))
        return;

    emu_file file(options.value(emu_options::OPTION_INIPATH), OPEN_FLAG_READ | OPEN_FLAG_REGULAR_ONLY);
    osd_printf_verbose("Attempting load of %s.ini\n", basename);
    // A file that is not there is the normal case and passes without an error report.
    if (!open_ini_file(file, std::string(basename) + ".ini", error_stream))
        return;
    osd_printf_verbose("Parsing %s.ini\n", basename);
    try
    {
        // Only the system's own file reports options nobody knows.
        options.parse_ini_file(file, priority, priority < OPTION_PRIORITY_DRIVER_INI, false);
    }
    catch (options_exception const &ex)
    {
        // A bad file does not stop the start; without a stream the problem is dropped.
        if (error_stream)
            util::stream_format(*error_stream, "While parsing %s:\n%s\n", file.fullpath(), ex.message());
    }
}

namespace
{

// The first raster, vector or LCD screen of the tree, depth first in creation order.
char const *screen_ini_name(device_t &device, int depth)
{
    if (screen_device const *const screen = dynamic_cast<screen_device const *>(&device))
    {
        // A screen of another type gives no name here, and the search goes on through its own
        // subdevices and then its siblings.
        switch (screen->screen_type())
        {
        case SCREEN_TYPE_RASTER:
            return "raster";
        case SCREEN_TYPE_VECTOR:
            return "vector";
        case SCREEN_TYPE_LCD:
            return "lcd";
        default:
            break;
        }
    }
    // Bounds the recursion; anything deeper in the tree is ignored.
    if (depth >= 255)
        return nullptr;
    for (device_t *child = device.subdevices().first(); child; child = child->next())
        if (char const *const name = screen_ini_name(*child, depth + 1))
            return name;
    return nullptr;
}

} // namespace

void zelk_options::parse_standard_inis(emu_options &options, std::ostream &error_stream, game_driver const *driver)
{
    // The first reading may move "inipath"; the second finds the file along the new path and
    // is the one whose problems count.
    parse_one_ini(options, emulator_info::get_configname(), OPTION_PRIORITY_MAIN_INI);
    parse_one_ini(options, emulator_info::get_configname(), OPTION_PRIORITY_MAIN_INI, &error_stream);

    if (options.int_value(emu_options::OPTION_DEBUG))
        parse_one_ini(options, "debug", OPTION_PRIORITY_DEBUG_INI, &error_stream);

    // The lookup waits until the main and debug files are applied, so it uses the options as they
    // leave them. execute always passes a driver and skips it.
    if (!driver)
        driver = zelk_options::system(options);
    if (!driver)
        return;

    // The empty system has no use for orientation, type or screen files, but it still reads the
    // source file and the one under its own name further down.
    if (driver != &driver____empty)
    {
        bool const vertical = (driver->flags & machine_flags::SWAP_XY) != 0;
        parse_one_ini(options, vertical ? "vertical" : "horizont", OPTION_PRIORITY_ORIENTATION_INI, &error_stream);

        char const *type = nullptr;
        switch (driver->flags & machine_flags::MASK_TYPE)
        {
        case machine_flags::TYPE_ARCADE:
            type = "arcade";
            break;
        case machine_flags::TYPE_CONSOLE:
            type = "console";
            break;
        case machine_flags::TYPE_COMPUTER:
            type = "computer";
            break;
        case machine_flags::TYPE_OTHER:
            type = "othersys";
            break;
        default:
            break;
        }
        if (type)
            parse_one_ini(options, type, OPTION_PRIORITY_SYSTYPE_INI, &error_stream);

        char const *screen = nullptr;
        {
            // This configuration exists only to find the screen type. The block ends its life
            // before the next file is parsed and changes the options it was built from.
            machine_config const config(*driver, options);
            screen = screen_ini_name(config.root_device(), 0);
        }
        if (screen)
            parse_one_ini(options, screen, OPTION_PRIORITY_SCREEN_INI, &error_stream);
    }

    std::string const source = "source/" + std::string(core_filename_extract_base(driver->type.source(), true));
    parse_one_ini(options, source.c_str(), OPTION_PRIORITY_SOURCE_INI, &error_stream);

    // A missing driver or parent gives -1, which stops the climb at the next step; at most two
    // ancestors are considered. The oldest is read first and the system's own file last, matching
    // their rising priorities.
    int const own = driver_list::find(driver->name);
    int const parent = (own >= 0) ? driver_list::find(driver_list::driver(own).parent) : -1;
    int const gparent = (parent >= 0) ? driver_list::find(driver_list::driver(parent).parent) : -1;
    if (gparent >= 0)
        parse_one_ini(options, driver_list::driver(gparent).name, OPTION_PRIORITY_GPARENT_INI, &error_stream);
    if (parent >= 0)
        parse_one_ini(options, driver_list::driver(parent).name, OPTION_PRIORITY_PARENT_INI, &error_stream);

    parse_one_ini(options, driver->name, OPTION_PRIORITY_DRIVER_INI, &error_stream);
}

void zelk_options::populate_hashpath_from_args_and_inis(emu_options &options, std::vector<std::string> const &args)
{
    emu_options temp(emu_options::SUPPORT_SYSTEM);
    // Set as a default, so a path given on the command line still overrides it in the trial.
    temp.set_default_value(emu_options::OPTION_INIPATH, options.value(emu_options::OPTION_INIPATH));
    // The front end's and the host's commands live in the real set only; without them the trial
    // would take a command for an unknown option and read the INI files after all.
    for (core_options::entry::shared_ptr const &entry : options.entries())
        if (entry->type() == core_options::option_type::COMMAND && !temp.get_entry(entry->name()))
            temp.add_entry(std::vector<std::string>(entry->names()), nullptr, core_options::option_type::COMMAND, "0");
    try
    {
        temp.parse_command_line(args, OPTION_PRIORITY_CMDLINE, true);
    }
    catch (options_exception const &)
    {
        // The real parse reports it.
        return;
    }
    // A run that only carries out a command needs no INI files, so the real options stay as they
    // are.
    if (!temp.command().empty())
        return;

    if (temp.int_value(emu_options::OPTION_READCONFIG))
    {
        // Problems found in the trial are thrown away with this stream.
        std::ostringstream dropped;
        parse_standard_inis(temp, dropped);
    }

    if (core_options::entry::shared_const_ptr const entry = temp.get_entry(emu_options::OPTION_HASHPATH))
    {
        // The value is passed on with the priority it won in the trial, so it ranks against later
        // sources as if it had been set directly. If the real set refuses it, nothing is reported.
        try
        {
            options.set_value(emu_options::OPTION_HASHPATH, entry->value(), entry->priority());
        }
        catch (options_exception const &)
        {
        }
    }
}

zelk_machine_manager::zelk_machine_manager(emu_options &options, osd_interface &osd)
    : machine_manager(options, osd), m_plugin_options(std::make_unique<plugin_options>()),
      m_lua_engine(std::make_unique<lua_engine>())
{
    // The hooks are plain functions without a context pointer, which is why each one fetches the
    // manager for itself.
    emulator_info::hooks hooks;
    hooks.display_ui_chooser = &display_chooser;
    hooks.draw_user_interface = &::draw_user_interface;
    hooks.periodic_check = &::periodic_check;
    hooks.frame_hook = &::frame_hook;
    hooks.sound_hook = &::sound_hook;
    hooks.layout_script_cb = &::layout_script_cb;
    emulator_info::set_hooks(hooks);
}

zelk_machine_manager::~zelk_machine_manager()
{
    // The script's chunk is released before the engine that loaded it. The UI, cheat and favourite
    // managers are members and still exist while the engine shuts down; they go after this body
    // has ended.
    m_autoboot_script.reset();
    m_lua_engine.reset();
    // An empty set replaces the constructor's hooks, so the core no longer calls into a manager
    // that is going away.
    emulator_info::set_hooks(emulator_info::hooks());
    s_manager = nullptr;
}

namespace
{
// Owns the one manager; s_manager is only a plain pointer to it, cleared by the destructor.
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
        // The constructor is private, so make_unique cannot be used. Once a manager exists, later
        // calls ignore their arguments and return it.
        owned_manager().reset(new zelk_machine_manager(options, osd));
        s_manager = owned_manager().get();
    }
    return s_manager;
}

void zelk_machine_manager::destroy() noexcept
{
    // The destructor clears s_manager, so instance can make a new manager afterwards. Calling this
    // with no manager does nothing.
    owned_manager().reset();
}

zelk_machine_manager::chooser_function zelk_machine_manager::set_chooser_override(chooser_function chooser)
{
    // A moved-from function is left in an unspecified state, so the slot must be assigned again at
    // once.
    chooser_function previous = std::move(chooser_override());
    chooser_override() = std::move(chooser);
    return previous;
}

zelk_machine_manager::machine_function zelk_machine_manager::set_machine_hook(machine_function hook)
{
    machine_function previous = std::move(machine_hook());
    machine_hook() = std::move(hook);
    return previous;
}

void zelk_machine_manager::start_luaengine()
{
    // Later sources win: plugin.ini is read first, then the "plugin" list, then "noplugin". A name
    // in both lists therefore ends up not started.
    if (options().int_value(emu_options::OPTION_PLUGINS))
    {
        path_iterator paths(emu_data_path(options(), emu_options::OPTION_PLUGINSPATH));
        for (std::string folder; paths.next(folder);)
            m_plugin_options->scan_directory(folder, true);

        emu_file file(options().value(emu_options::OPTION_INIPATH), OPEN_FLAG_READ | OPEN_FLAG_REGULAR_ONLY);
        std::ostringstream skipped;
        bool const found = zelk_options::open_ini_file(file, "plugin.ini", &skipped);
        if (!skipped.str().empty())
            osd_printf_error("%s", skipped.str());
        if (found)
        {
            try
            {
                m_plugin_options->parse_ini_file(file);
            }
            catch (options_exception const &)
            {
                // A faulty plugin.ini is only reported and the start goes on, whereas an unknown
                // name in either list below is fatal.
                osd_printf_error("**Error loading plugin.ini**\n");
            }
        }

        for (std::string const &name : split(options().value("plugin")))
        {
            plugin_options::plugin *const p = m_plugin_options->find(name);
            if (!p)
                fatalerror("Fatal error: Could not load plugin: %s\n", name);
            p->start = true;
        }
        for (std::string const &name : split(options().value("noplugin")))
        {
            plugin_options::plugin *const p = m_plugin_options->find(name);
            if (!p)
                fatalerror("Fatal error: Unknown plugin: %s\n", name);
            p->start = false;
        }
    }

    // Handled after the "noplugin" list and outside the "plugins" test, so this option starts the
    // console plug-in even when that list names it.
    if (options().int_value("console"))
    {
        plugin_options::plugin *const p = m_plugin_options->find("console");
        if (!p)
            fatalerror("Fatal error: Console plugin not found.\n");
        p->start = true;
    }

    // The start flags are settled by now, before the bootstrap script gets to run.
    m_lua_engine->initialize();

    emu_file file(emu_data_path(options(), emu_options::OPTION_PLUGINSPATH), OPEN_FLAG_READ);
    // No boot.lua on the path is not an error: the engine is initialised and simply runs no
    // bootstrap.
    if (file.open("boot.lua"))
        return;
    // Only the full path is needed from here on, since load_script takes a path and not the open
    // file.
    std::string const path = file.fullpath();
    file.close();
    lua_engine::load_result loaded = m_lua_engine->load_script(path);
    if (!loaded.valid())
        fatalerror("Error plugin bootstrap script %s: %s error\n%s\n", path, loaded.status, loaded.error);
    lua::protected_result const result = m_lua_engine->invoke(*loaded.chunk);
    if (!result.valid())
        fatalerror("Error running plugin bootstrap script %s: %s error\n%s\n", path, lua::status_word(result.status),
                   result.error);
}

int zelk_machine_manager::execute()
{
    bool firstrun = true;
    bool started_empty = false;
    int error = EMU_ERR_NONE;
    bool exit_pending = false;

    do
    {
        // Cleared on every pass, so only a driver scheduled while this machine runs can choose the
        // next one.
        m_pending_driver = nullptr;

        game_driver const *system = zelk_options::system(options());
        if (!system)
        {
            // No name or an unknown one selects the empty system. Only the first pass records this
            // in started_empty, since later passes may come here after a game has ended.
            system = &driver____empty;
            if (firstrun)
                started_empty = true;
        }
        firstrun = false;

        if (options().int_value(emu_options::OPTION_READCONFIG))
        {
            // Values an earlier system's INI files gave must not carry over.
            options().revert(OPTION_PRIORITY_INI_HIGHEST, 0);
            std::ostringstream errors;
            zelk_options::parse_standard_inis(options(), errors, system);
        }

        if (system != &driver____empty)
        {
            validity_checker valid(options(), true);
            valid.set_verbose(false);
            valid.check_shared_source(*system);
        }

        // The machine refers to the configuration, so the configuration is made first and released
        // last.
        auto config = std::make_unique<machine_config>(*system, options());
        auto machine = std::make_unique<running_machine>(*config, *this);
        set_machine(machine.get());

        error = machine->run(system == &driver____empty);
        // Running the same system again counts as a restart, not a first run; only a switch to a
        // scheduled driver sets the flag again.
        m_first_run = false;

        exit_pending = machine->exit_pending();
        // With neither a new driver nor an exit pending, the system name stays and the loop runs
        // the same system again, as after a hard reset.
        if (m_pending_driver)
        {
            options().set_system_name(m_pending_driver->name);
            m_first_run = true;
        }
        else if (exit_pending)
        {
            // The next pass then finds no system and comes up empty; the BIOS choice is cleared
            // too, as it would otherwise carry over to whatever runs next.
            options().set_system_name("");
            options().set_value(emu_options::OPTION_BIOS, "", OPTION_PRIORITY_CMDLINE);
        }

        // Started with a system named, an exit from it ends the program. Started empty, an exit
        // from a chosen game returns to the empty system, and only an exit from there ends it. A
        // pending driver is not considered here, so a switch made from the empty system must not
        // leave exit_pending set.
        bool const done = exit_pending && (system == &driver____empty || !started_empty);

        // Every pointer to the machine is dropped before it is destroyed; the timer came from the
        // machine's scheduler and would dangle as well.
        set_machine(nullptr);
        m_lua_engine->set_machine(nullptr);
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
    m_inifile_manager.reset(); // it reads the options of the UI it was made for
    // The new UI is built before the assignment frees the previous machine's one.
    m_ui_manager = std::make_unique<zelk_ui_manager>(machine);
    m_ui_manager->init();
    // Through this notifier each machine reset reaches reset, which starts the autoboot delay.
    machine.add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&zelk_machine_manager::reset, this));
    m_ui_manager->set_startup_text("Initializing...", true);
    return m_ui_manager.get();
}

void zelk_machine_manager::use_favorites(ui_options &options)
{
    m_favorite_manager = std::make_unique<favorite_manager>(options);
}

void zelk_machine_manager::create_custom(running_machine &machine)
{
    m_inifile_manager = std::make_unique<inifile_manager>(m_ui_manager->options());
    // Allocated but not armed; reset sets the delay.
    m_autoboot_timer = machine.scheduler().timer_alloc(timer_expired_delegate(
        &zelk_machine_manager::autoboot_callback, "zelk_machine_manager::autoboot_callback", this));
    m_favorite_manager = std::make_unique<favorite_manager>(m_ui_manager->options());

    // Drops the script of the previous machine, so one that is no longer configured cannot run
    // again.
    m_autoboot_script.reset();
    char const *const script = options().value("autoboot_script");
    if (script && *script)
    {
        // Loading happens now and running only when the timer fires, so a script that cannot be
        // loaded stops the start at once.
        lua_engine::load_result loaded = m_lua_engine->load_script(script);
        if (!loaded.valid())
            fatalerror("Error loading autoboot script %s: %s error\n%s\n", script, loaded.status, loaded.error);
        m_lua_engine->make_environment(*loaded.chunk);
        m_autoboot_script = std::make_unique<autoboot_script>();
        m_autoboot_script->chunk = std::move(loaded.chunk);
    }
    // Called last, when the managers, timer and script above are in place.
    if (machine_hook())
        machine_hook()(machine);
}

void zelk_machine_manager::load_cheatfiles(running_machine &machine)
{
    // A fresh manager for each machine; the old one is freed only after the new one is built.
    m_cheat_manager = std::make_unique<cheat_manager>(machine);
}

void zelk_machine_manager::ui_initialize(running_machine &machine)
{
    m_ui_manager->initialize(machine);
    // The first-run flag is still set here on a first start, because execute clears it only after
    // the machine has run.
    m_ui_manager->display_startup_screens(m_first_run);
}

void zelk_machine_manager::before_load_settings(running_machine &)
{
    m_lua_engine->on_machine_before_load_settings();
}

void zelk_machine_manager::update_machine()
{
    // attach_notifiers takes no argument, so the engine must be given the new machine first.
    m_lua_engine->set_machine(machine());
    m_lua_engine->attach_notifiers();
}

void zelk_machine_manager::reset()
{
    // One shot after a delay in whole seconds. Each reset arms it anew, so the autoboot script or
    // command runs again after every reset.
    if (m_autoboot_timer)
        m_autoboot_timer->adjust(attotime(options().int_value("autoboot_delay"), 0), 0, attotime::never);
}

void zelk_machine_manager::autoboot_callback(s32)
{
    char const *const script = options().value("autoboot_script");
    // A script takes precedence: when one is loaded, "autoboot_command" is not looked at.
    if (m_autoboot_script)
    {
        lua::protected_result const result = m_lua_engine->invoke(*m_autoboot_script->chunk);
        if (!result.valid())
            fatalerror("Error running autoboot script %s: %s error\n%s\n", script, lua::status_word(result.status),
                       result.error);
        return;
    }
    char const *const command = options().value("autoboot_command");
    if (!command || !*command)
        return;
    // The text goes to keypost as a value of its own; a command that is no valid string is
    // dropped without a word.
    std::optional<std::string> const text = decode_command(command);
    if (!text)
        return;
    lua_State *const L = m_lua_engine->state();
    int const top = lua_gettop(L);
    // The chunk's text is constant and the command arrives through its varargs, so quotes in the
    // command need no escaping.
    static constexpr char post[] = "return emu.keypost(...)";
    // The size leaves out the terminating zero, and "t" admits source text only, not precompiled
    // chunks.
    if (luaL_loadbufferx(L, post, sizeof(post) - 1, "=autoboot_command", "t") == LUA_OK)
    {
        // Pushed with its length, since a decoded \0 may put a zero byte inside the text.
        lua_pushlstring(L, text->data(), text->size());
        lua::pcall(L, 1);
    }
    // Removes whatever is left on the stack, be it a result or an error message; a failure here is
    // not reported.
    lua_settop(L, top);
}

std::vector<std::string> split(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty())
    {
        std::string_view::size_type const comma = text.find(',');
        // Without a comma the position is npos and the piece is all the rest. "a,,b" gives a and
        // b, while "a, b" keeps the blank in front of b.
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
        // The test reads the image's option, not the device: an empty option value counts as
        // nothing mounted.
        if (!current->options().image_option(image.instance_name()).value().empty())
            continue;
        // A true result means that a Lua callback has dealt with this image, so it is not listed.
        if (m_lua_engine && m_lua_engine->on_missing_mandatory_image(image.instance_name()))
            continue;
        // The list holds references to the names, not copies, so it must not be used after the
        // machine is gone.
        results.emplace_back(image.instance_name());
    }
    return results;
}
