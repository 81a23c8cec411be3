/*
 * Reads and writes the XML settings files and passes their contents to handlers registered by
 * element name. load_settings calls the handlers with INIT, then for each matching system entry of
 * the controller, default and system files, and last with FINAL; save_settings runs INIT, the two
 * written files, then FINAL. Elements without a handler are copied into one tree per written file
 * during loading and added again during saving. A file that failed to load is remembered too, so
 * that save_file can copy it aside before replacing it.
 */
#include "config.h"

#include "drivenum.h"
#include "emucore.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/xmlfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{

// What follows the last "/", else the last "\\", else the last ":".
char const *source_file_base(char const *source) noexcept
{
    if (!source)
        return "";
    // The separators are tried in this order, not by position: "src/dir/game.cpp" gives
    // "game.cpp", but "a/b\c" gives "b\c". The result points into source, so it lives only as long
    // as that string.
    for (char const separator : {'/', '\\', ':'})
    {
        if (char const *const last = std::strrchr(source, separator))
            return last + 1;
    }
    return source;
}

bool is_empty_element(util::xml::data_node const &node) noexcept
{
    return !node.get_first_child() && !node.get_value() && !node.count_attributes();
}

} // anonymous namespace

configuration_manager::configuration_manager(running_machine &machine) : m_machine(machine) {}

// Defined here because the unique_ptr members need the complete util::xml::file type, which the
// header only declares.
configuration_manager::~configuration_manager() = default;

// Handlers under one name keep their order of registration. One registered after load_settings
// misses the load calls, and its element may by then be stored as unhandled.
void configuration_manager::config_register(std::string_view nodename, load_delegate load, save_delegate save)
{
    m_typelist.emplace(std::string(nodename), config_handler{std::move(load), std::move(save)});
}

// Gives null for a type whose files are never written, such as the controller file, so callers
// must test the result before recording anything.
configuration_manager::unusable_file *configuration_manager::unusable_for(config_type which_type) noexcept
{
    switch (which_type)
    {
    case config_type::DEFAULT:
        return &m_unusable_default;
    case config_type::SYSTEM:
        return &m_unusable_system;
    default:
        return nullptr;
    }
}

bool configuration_manager::load_settings()
{
    for (auto &[name, handler] : m_typelist)
        if (!handler.load.isnull())
            handler.load(config_type::INIT, config_level::DEFAULT, nullptr);

    game_driver const &system = m_machine.system();
    emu_options &options = m_machine.options();

    char const *const controller = options.value("ctrlr");
    if (controller && *controller)
    {
        emu_file file(options.value("ctrlrpath"), OPEN_FLAG_READ);
        // attempt_load also returns false when the file parses well but has no entry that matches
        // this system, so that case ends here as well.
        if (!attempt_load(system, file, std::string(controller) + ".cfg", config_type::CONTROLLER))
            throw emu_fatalerror("Could not load controller configuration file %s.cfg", controller);
    }

    emu_file file(options.value("cfg_directory"), OPEN_FLAG_READ);
    attempt_load(system, file, "default.cfg", config_type::DEFAULT);
    // The default file's result is dropped and this one returned. The system file is read last, so
    // its handlers can override what the controller and default files set.
    bool const loaded = attempt_load(system, file, m_machine.basename() + ".cfg", config_type::SYSTEM);

    for (auto &[name, handler] : m_typelist)
        if (!handler.load.isnull())
            handler.load(config_type::FINAL, config_level::DEFAULT, nullptr);
    return loaded;
}

bool configuration_manager::attempt_load(game_driver const &system, emu_file &file, std::string_view name,
                                         config_type which_type)
{
    std::string const filename(name);
    std::error_condition const err = file.open(filename);
    // A missing file is normal, for instance on a first run. It is not marked unusable, since
    // there is nothing to keep aside when saving.
    if (err == std::errc::no_such_file_or_directory)
    {
        osd_printf_verbose("Configuration file %s not found\n", filename);
        return false;
    }
    if (err)
    {
        osd_printf_warning("Error opening configuration file %s (%s:%d %s)\n", filename, err.category().name(),
                           err.value(), err.message());
        if (unusable_file *const unusable = unusable_for(which_type))
        {
            unusable->unusable = true;
            unusable->path = file.fullpath();
        }
        return false;
    }
    osd_printf_verbose("Attempting to parse: %s\n", filename);
    bool const result = load_xml(system, file, which_type);
    file.close();
    return result;
}

bool configuration_manager::load_xml(game_driver const &system, emu_file &file, config_type which_type)
{
    std::string const filename = file.filename();
    // Shared exit for a file that opened but cannot be used: it records the path for save_file and
    // returns false. For a controller file nothing is recorded, and load_settings turns the false
    // into a fatal error.
    auto const refuse = [&]()
    {
        if (unusable_file *const unusable = unusable_for(which_type))
        {
            unusable->unusable = true;
            unusable->path = file.fullpath();
        }
        return false;
    };

    util::xml::file::ptr const root = util::xml::file::read(static_cast<util::core_file &>(file), nullptr);
    if (!root)
    {
        osd_printf_warning("Error parsing XML configuration file %s\n", filename);
        return refuse();
    }

    util::xml::data_node const *const confignode = root->get_child("zelkconfig");
    if (!confignode)
    {
        osd_printf_warning("Could not find root zelkconfig element in configuration file %s\n", filename);
        return refuse();
    }

    long long const version = confignode->get_attribute_int("version", 0);
    // Older and newer versions are both refused, and so is a file without the attribute, which
    // reads as 0.
    if (version != CONFIG_VERSION)
    {
        osd_printf_warning("Configuration file %s has unsupported version %d\n", filename, version);
        return refuse();
    }

    char const *const srcfile = source_file_base(system.type.source());

    int count = 0;
    // A controller file may hold several matching entries. They are applied in file order, not by
    // level, and the level is passed on so that a handler can rank them itself.
    for (util::xml::data_node const *systemnode = confignode->get_child("system"); systemnode;
         systemnode = systemnode->get_next_sibling("system"))
    {
        char const *const name = systemnode->get_attribute_string("name", "");
        config_level level = config_level::DEFAULT;
        switch (which_type)
        {
        case config_type::DEFAULT:
            if (std::strcmp(name, "default") != 0)
            {
                osd_printf_verbose("Ignoring configuration for system %s in default configuration file %s\n", name,
                                   filename);
                // Inside the switch, continue moves on to the next system entry, so a skipped
                // entry is neither counted nor searched for unhandled elements.
                continue;
            }
            level = config_level::DEFAULT;
            break;

        case config_type::SYSTEM:
            if (std::strcmp(name, system.name) != 0)
            {
                osd_printf_verbose("Ignoring configuration for system %s in system configuration file %s\n", name,
                                   filename);
                continue;
            }
            level = config_level::SYSTEM;
            break;

        case config_type::CONTROLLER:
        {
            if (std::strcmp(name, "default") == 0)
            {
                osd_printf_verbose("Applying default configuration from controller configuration file %s\n", filename);
                level = config_level::DEFAULT;
                break;
            }
            if (std::strcmp(name, system.name) == 0)
            {
                osd_printf_verbose("Applying configuration for system %s from controller configuration file %s\n", name,
                                   filename);
                level = config_level::SYSTEM;
                break;
            }
            if (std::strcmp(name, srcfile) == 0)
            {
                osd_printf_verbose("Applying configuration for source file %s from controller configuration file %s\n",
                                   name, filename);
                level = config_level::SOURCE;
                break;
            }
            // The entry may also name the parent or the parent's parent. If c is a clone of b and
            // b a clone of a, an entry for b matches in the first step and one for a in the
            // second; the search goes no further up. A negative index means there is no parent.
            int const parent = driver_list::clone(system);
            if (parent < 0)
                continue;
            game_driver const *matched = &driver_list::driver(std::size_t(parent));
            if (std::strcmp(name, matched->name) != 0)
            {
                int const grandparent = driver_list::clone(std::size_t(parent));
                if (grandparent < 0)
                    continue;
                matched = &driver_list::driver(std::size_t(grandparent));
                if (std::strcmp(name, matched->name) != 0)
                    continue;
            }
            osd_printf_verbose("Applying configuration for parent/BIOS %s from controller configuration file %s\n",
                               name, filename);
            // The level follows from the driver that matched, not from the number of steps, so a
            // BIOS root that is the direct parent still gives BIOS.
            level = (matched->flags & machine_flags::IS_BIOS_ROOT) ? config_level::BIOS : config_level::PARENT;
            break;
        }

        default:
            break;
        }

        for (auto &[nodename, handler] : m_typelist)
        {
            // A handler is called even when the entry lacks its element, and then gets a null
            // node. Every load handler must therefore accept null.
            if (!handler.load.isnull())
                handler.load(which_type, level, systemnode->get_child(nodename.c_str()));
        }
        ++count;

        // A controller file is never written back, so its unhandled elements are not kept.
        if (which_type == config_type::DEFAULT)
            save_unhandled(m_unhandled_default, *systemnode);
        else if (which_type == config_type::SYSTEM)
            save_unhandled(m_unhandled_system, *systemnode);
    }
    return count > 0;
}

void configuration_manager::save_unhandled(std::unique_ptr<util::xml::file> &tree,
                                           util::xml::data_node const &systemnode)
{
    for (util::xml::data_node const *child = systemnode.get_first_child(); child; child = child->get_next())
    {
        char const *const name = child->get_name();
        // An element with a handler is left out, since the handler writes its own current version.
        // Keeping it here too would put it in the file twice.
        if (!name || m_typelist.find(std::string_view(name)) != m_typelist.end())
            continue;
        // The tree is created at the first unhandled element, so a null tree means there is
        // nothing to restore.
        if (!tree)
            tree = util::xml::file::create();
        if (tree)
            child->copy_into(*tree);
    }
}

void configuration_manager::restore_unhandled(util::xml::file const &tree, util::xml::data_node &systemnode)
{
    for (util::xml::data_node const *child = tree.get_first_child(); child; child = child->get_next())
        child->copy_into(systemnode);
}

void configuration_manager::save_settings()
{
    for (auto &[name, handler] : m_typelist)
        if (!handler.save.isnull())
            handler.save(config_type::INIT, nullptr);

    save_file("default.cfg", config_type::DEFAULT);
    save_file(m_machine.basename() + ".cfg", config_type::SYSTEM);

    for (auto &[name, handler] : m_typelist)
        if (!handler.save.isnull())
            handler.save(config_type::FINAL, nullptr);
}

void configuration_manager::save_file(std::string const &name, config_type which_type)
{
    // The new contents replace the old file only once they are completely written.
    atomic_output_file file(m_machine.options().value("cfg_directory"));
    // A true result is an error. The save of this file then ends without touching the old one, and
    // save_settings carries on with the next.
    if (file.open(name))
        return;
    if (!save_xml(file.file(), which_type))
    {
        file.discard();
        osd_printf_warning("Error writing configuration file %s\n", name);
        return;
    }

    unusable_file *const unusable = unusable_for(which_type);
    if (unusable && unusable->unusable && !unusable->path.empty())
    {
        std::error_code ec;
        std::filesystem::path const target(file.fullpath());
        // A copy is needed only if this save would overwrite the very file that failed to load;
        // that one may have been found in another directory. equivalent compares the files
        // themselves, so two spellings of one path still match. With ec given, an error counts as
        // no match instead of throwing.
        if (std::filesystem::is_regular_file(target, ec) && std::filesystem::equivalent(target, unusable->path, ec))
        {
            // A copy rather than a move: should the replacement fail, the old file is still in place.
            bool replacing;
            std::string const kept = unusable_file_backup(file.fullpath(), replacing);
            // Takes what the backup path adds to the full path and appends it to the short name
            // for the message: "cfg/default.cfg" kept as "cfg/default.cfg.x" is reported as
            // "default.cfg.x". This relies on the backup path starting with the full path.
            std::string const backup = name + kept.substr(std::strlen(file.fullpath()));
            std::filesystem::copy_file(target, kept, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec)
            {
                // Without a copy aside the old file must stay as it is.
                file.discard();
                osd_printf_warning("Error writing configuration file %s\n", name);
                return;
            }
            osd_printf_warning("Keeping unusable configuration file %s as %s%s\n", name, backup,
                               replacing ? " (replacing the newest kept copy)" : "");
        }
        // Cleared so that a second save in the same run does not copy aside the file written by
        // this one.
        unusable->unusable = false;
    }

    if (file.commit())
    {
        file.discard();
        osd_printf_warning("Error writing configuration file %s\n", name);
    }
}

bool configuration_manager::save_xml(util::core_file &file, config_type which_type)
{
    util::xml::file::ptr const root = util::xml::file::create();
    if (!root)
        return false;
    util::xml::data_node *const confignode = root->add_child("zelkconfig", nullptr);
    if (!confignode)
        return false;
    confignode->set_attribute_int("version", CONFIG_VERSION);
    util::xml::data_node *const systemnode = confignode->add_child("system", nullptr);
    if (!systemnode)
        return false;
    systemnode->set_attribute("name", (which_type == config_type::DEFAULT) ? "default" : m_machine.system().name);

    // Handlers under one name fill one element; an element left empty is not written.
    util::xml::data_node *current = nullptr;
    std::string_view currentname;
    for (auto &[name, handler] : m_typelist)
    {
        // The multimap keeps equal names next to each other, so comparing with the previous name
        // is enough to share an element. currentname views the key inside the map, which stays put
        // during the loop.
        if (!current || currentname != name)
        {
            current = systemnode->add_child(name.c_str(), nullptr);
            currentname = name;
            if (!current)
                continue;
        }
        if (!handler.save.isnull())
            handler.save(which_type, current);
        // Checked after each handler, not once per name. If the first of two handlers writes
        // nothing, the element is deleted and the second gets a new one; if only the second writes
        // nothing, the first one's content keeps the element.
        if (is_empty_element(*current))
        {
            current->delete_node();
            current = nullptr;
        }
    }

    // Restored elements follow those of the handlers, so unclaimed elements move to the end of the
    // system entry.
    if (which_type == config_type::DEFAULT && m_unhandled_default)
        restore_unhandled(*m_unhandled_default, *systemnode);
    else if (which_type == config_type::SYSTEM && m_unhandled_system)
        restore_unhandled(*m_unhandled_system, *systemnode);

    // write gives a true value on failure, while this method returns true on success.
    return !root->write(file);
}
