// The program's machine manager: runs one machine after another, and connects each to the user
// interface, the cheats and the Lua engine.
#ifndef ZELK_FRONTEND_ZELKMGR_H
#define ZELK_FRONTEND_ZELKMGR_H

#include "lib/util/coretypes.h"
#include "emu/main.h"
#include "pluginopts.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class emu_file;
class emu_timer;
class game_driver;
class lua_engine;
class cheat_manager;
class favorite_manager;
class inifile_manager;
class ui_options;
class zelk_ui_manager;

// The front end's view of the options: the selected system and the INI files read for it.
struct zelk_options
{
    // The system the system name's base names, or null.
    static game_driver const *system(emu_options const &options);
    // Reads basename.ini along "inipath" at that priority; option problems go to the error
    // stream as one block per file, and the values set before them stay.
    static void parse_one_ini(emu_options &options, char const *basename, int priority,
                              std::ostream *error_stream = nullptr);
    // Opens name along the file's search path (opened with OPEN_FLAG_REGULAR_ONLY); each folder,
    // FIFO or device found under that name first is reported as a "While parsing" block and passed
    // over. False when no file opened.
    static bool open_ini_file(emu_file &file, std::string const &name, std::ostream *error_stream);
    // The standard INI files of the system (or of the selected one), in rising priority.
    static void parse_standard_inis(emu_options &options, std::ostream &error_stream,
                                    game_driver const *driver = nullptr);
    // Learns "hashpath" from a trial pass over the command line and the INI files before the
    // real parse; a command line the trial rejects, or one with a command, changes nothing.
    static void populate_hashpath_from_args_and_inis(emu_options &options, std::vector<std::string> const &args);
};

class zelk_machine_manager : public machine_manager
{
public:
    ~zelk_machine_manager() override;

    static zelk_machine_manager *instance(emu_options &options, osd_interface &osd);
    static zelk_machine_manager *instance() noexcept { return s_manager; }
    // Ends the manager that instance made; the front end calls it as it ends.
    static void destroy() noexcept;

    // Finds the plug-ins and settles their start flags from plugin.ini and the "plugin",
    // "noplugin" and "console" options.
    void start_luaengine();
    plugin_options &plugins() noexcept { return *m_plugin_options; }

    // Builds and runs machines until one ends the program; the result is the exit code.
    int execute();
    // The system to run once the current machine ends; the caller also ends that machine.
    void schedule_new_driver(game_driver const &driver) noexcept { m_pending_driver = &driver; }

    ui_manager *create_ui(running_machine &machine) override;
    void create_custom(running_machine &machine) override;
    void load_cheatfiles(running_machine &machine) override;
    void ui_initialize(running_machine &machine) override;
    void before_load_settings(running_machine &machine) override;
    void update_machine() override;

    // The instance names of the current machine's image devices, in tree order, that must hold
    // media but have none and that no Lua callback takes care of.
    std::vector<std::reference_wrapper<std::string const>> missing_mandatory_images();

    // The reset notifier: arms the autoboot timer.
    void reset();
    void autoboot_callback(s32 param);

    zelk_ui_manager *ui() const noexcept { return m_ui_manager.get(); }
    // The current machine's cheat engine, or null before one is made.
    cheat_manager *cheat() const noexcept { return m_cheat_manager.get(); }
    lua_engine &lua() const noexcept { return *m_lua_engine; }
    // Made for each machine once its UI exists.
    inifile_manager &inifile() const noexcept { return *m_inifile_manager; }
    favorite_manager &favorite() const noexcept { return *m_favorite_manager; }
    bool has_favorite() const noexcept { return bool(m_favorite_manager); }
    // Favourites over the UI options of a session the manager did not make itself.
    void use_favorites(ui_options &options);
    bool first_run() const noexcept { return m_first_run; }
    // For probes run by tests: a start that shows no start-up screens, as after a hard reset.
    void set_first_run(bool first) noexcept { m_first_run = first; }

    // The system chooser's stand-in until the selection menus exist: tests play the user's
    // choice through it. Returns the previous one.
    using chooser_function = std::function<void(running_machine &)>;
    static chooser_function set_chooser_override(chooser_function chooser);
    // Called with each machine as its start builds the front end's parts (before the devices
    // start): probes run by tests add their notifiers through it. Returns the previous one.
    using machine_function = std::function<void(running_machine &)>;
    static machine_function set_machine_hook(machine_function hook);

private:
    zelk_machine_manager(emu_options &options, osd_interface &osd);

    static inline zelk_machine_manager *s_manager = nullptr;

    std::unique_ptr<plugin_options> m_plugin_options;
    std::unique_ptr<lua_engine> m_lua_engine;
    game_driver const *m_pending_driver = nullptr;
    bool m_first_run = true;
    emu_timer *m_autoboot_timer = nullptr;
    struct autoboot_script;
    std::unique_ptr<autoboot_script> m_autoboot_script;
    std::unique_ptr<zelk_ui_manager> m_ui_manager;
    std::unique_ptr<cheat_manager> m_cheat_manager;
    std::unique_ptr<inifile_manager> m_inifile_manager;
    std::unique_ptr<favorite_manager> m_favorite_manager;
};

// The non-empty pieces of a comma-separated list, in order, untrimmed.
std::vector<std::string> split(std::string_view text);

#endif
