/*
 * Mounts the images named in the options on the machine's devices at start and writes the mounted
 * names back to the options at exit. The constructor starts the loads and registers the
 * "image_directories" configuration section; postdevice_init must follow, as it finishes the loads
 * and hooks unload_all to the machine's exit. The options object is the state both ends share: it
 * is read on construction, refreshed by options_extract and saved by write_config. Working
 * directories travel separately, through config_load and config_save.
 */
#include "image.h"

#include "config.h"
#include "diimage.h"
#include "drivenum.h"
#include "emucore.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "mconfig.h"
#include "softlist.h"

#include "lib/util/corestr.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/xmlfile.h"
#include "lib/util/zippath.h"

#include <set>

// Throws emu_fatalerror at the first device whose named image can be neither loaded nor created;
// devices without a name in their option are passed over.
image_manager::image_manager(running_machine &machine) : m_machine(machine)
{
    // The machine of an option set alone has no devices to mount on.
    if (!machine.has_config())
        return;

    emu_options &options = machine.options();
    for (device_image_interface &image :
         device_interface_enumerator<device_image_interface>(machine.config().root_device()))
    {
        if (!image.user_loadable())
            continue;

        ::image_option const *const option = options.find_image_option(image.instance_name());
        std::string const image_name = option ? option->value() : std::string();
        if (image_name.empty())
            continue;

        image_init_result result = image_init_result::FAIL;
        // Three attempts in order, ending at the first PASS: software list item, plain file, new
        // image. A value that parses as a software name but fails to load as one is still tried as
        // a file name. Creation comes last, so an image that loads is not replaced by a blank one.
        if (software_name_parse(image_name))
            result = image.load_software(image_name);
        if (result != image_init_result::PASS)
            result = image.load(image_name);
        if (result != image_init_result::PASS && image.support_command_line_image_creation())
            result = image.create(image_name);

        if (result != image_init_result::PASS)
        {
            // Copied before unload, so the message does not depend on what the device keeps
            // afterwards.
            std::string const image_err(image.error());
            image.unload();
            // Emptied before the options are written, so the saved file does not name the failing
            // image again at the next start.
            options.image_option(image.instance_name()).specify(std::string(), true);
            if (options.int_value("writeconfig"))
                write_config(options, nullptr, &machine.system());
            throw emu_fatalerror(EMU_ERR_DEVICE, "Device %s load (-%s %s) failed: %s", image.device().name(),
                                 image.instance_name(), image_name, image_err);
        }
    }

    configuration_manager::load_delegate load(&image_manager::config_load, nullptr);
    configuration_manager::save_delegate save(&image_manager::config_save, nullptr);
    // The delegates were made without an object, so they must be bound to this manager before they
    // are handed over.
    load.late_bind(*this);
    save.late_bind(*this);
    machine.configuration().config_register("image_directories", std::move(load), std::move(save));
}

void image_manager::postdevice_init()
{
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
    {
        if (image.finish_load() != image_init_result::PASS)
        {
            std::string const image_err(image.error());
            // The exit notifier is not registered yet at this point, so the images already mounted
            // are released here by hand.
            unload_all();
            throw emu_fatalerror(EMU_ERR_DEVICE, "Device %s load failed: %s", image.device().name(), image_err);
        }
    }
    machine().add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&image_manager::unload_all, this));
}

void image_manager::unload_all()
{
    // Must come before the loop: the names are read from the mounted images, and unloading first
    // would record empty ones.
    options_extract();
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
        image.unload();
}

void image_manager::options_extract()
{
    emu_options &options = machine().options();
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
    {
        if (image.is_reset_on_load())
        {
            // Such a device keeps what the next start is to mount unless it has nothing pending.
            ::image_option const *const option = options.find_image_option(image.instance_name());
            // Gets past this test only when the option still names an image while the device holds
            // none and is not loading one across a reset. image_opt then stays empty and the
            // leftover name is cleared below.
            if (image.exists() || image.is_reset_and_loading() || !option || option->value().empty())
                continue;
        }

        // Stays empty for a device with nothing mounted, so an image removed during the run also
        // disappears from its option.
        std::string image_opt;
        if (image.exists())
        {
            if (image.loaded_through_softlist())
            {
                // List "a", software "b" and part "cart" give "a:b:cart"; without a named part the
                // result is "a:b".
                software_part const *const part = image.part_entry();
                image_opt = part && !part->name().empty()
                                ? util::string_format("%s:%s:%s", image.software_list_name(),
                                                      image.full_software_name(), part->name())
                                : util::string_format("%s:%s", image.software_list_name(), image.full_software_name());
            }
            else
                image_opt = image.filename();
        }

        if (options.get_entry(image.instance_name()))
        {
            ::image_option *const option = options.find_image_option(image.instance_name());
            if (option)
                option->specify(std::move(image_opt), true);
        }
    }

    if (options.int_value("writeconfig"))
        write_config(options, nullptr, &machine().system());
}

// Returns 0 on success and 1 on failure. A driver takes precedence over the file name: a driver
// named "abc" writes "abc.ini" and filename is ignored.
int image_manager::write_config(emu_options &options, char const *filename, game_driver const *gamedrv)
{
    std::string name = gamedrv ? util::string_format("%s.ini", gamedrv->name) : std::string(filename ? filename : "");
    // Written beside the old file and renamed over it, so a failed write keeps the old one.
    atomic_output_file file(options.value(emu_options::OPTION_INIPATH));
    if (file.open(name))
        return 1;
    std::string const text = options.output_ini(nullptr);
    std::size_t actual = 0;
    // A short write counts as a failure too; returning before the commit leaves the old file in
    // place.
    if (file.file().write(text.data(), text.size(), actual) || actual != text.size())
        return 1;
    return file.commit() ? 1 : 0;
}

// Looks for subdir in working_dir without regard to case and steps into it. working_dir changes
// only when the result is true, so a caller can try another name from the same place.
bool image_manager::try_change_working_directory(std::string &working_dir, std::string const &subdir)
{
    osd::directory::ptr const directory = osd::directory::open(working_dir);
    if (!directory)
        return false;
    osd::directory::entry const *entry;
    while ((entry = directory->read()) != nullptr)
    {
        if (!core_stricmp(subdir, entry->name))
        {
            if (entry->type != osd::directory::entry::entry_type::DIR)
                return false;
            // Joined with the name as listed: host file names are case-sensitive.
            working_dir = util::zippath_combine(working_dir, entry->name);
            return true;
        }
    }
    return false;
}

std::string image_manager::setup_working_directory()
{
    std::string working_directory(machine().options().value("swpath"));
    // Only the first folder of the search path counts: "a;b" gives "a".
    std::string::size_type const semi = working_directory.find(';');
    if (semi != std::string::npos)
        working_directory.resize(semi);

    if (working_directory.empty() || !osd::directory::open(working_directory))
    {
        osd_get_full_path(working_directory, ".");
        // Without a usable search path the start is "software" below the current directory; if
        // that is missing too, the current directory itself is returned and no system folder is
        // looked for.
        if (!try_change_working_directory(working_directory, "software"))
            return working_directory;
    }

    // The system's own folder, else that of the system it is compatible with, and so on.
    std::set<game_driver const *> visited;
    game_driver const *gamedrv = &machine().system();
    // The set stops a loop of compatible systems: if A names B and B names A, both are tried once
    // and the second visit to A ends the search.
    while (gamedrv && visited.insert(gamedrv).second && !try_change_working_directory(working_directory, gamedrv->name))
    {
        int const index = gamedrv->compatible_with ? driver_list::find(gamedrv->compatible_with) : -1;
        gamedrv = index >= 0 ? &driver_list::driver(std::size_t(index)) : nullptr;
    }
    return working_directory;
}

void image_manager::config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode)
{
    (void)cfg_level;
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    for (util::xml::data_node const *node = parentnode->get_child("device"); node;
         node = node->get_next_sibling("device"))
    {
        char const *const dev_instance = node->get_attribute_string("instance", nullptr);
        if (!dev_instance || !*dev_instance)
            continue;
        for (device_image_interface &image :
             device_interface_enumerator<device_image_interface>(machine().root_device()))
        {
            // Entries are matched by instance name, so one for a device this machine lacks has no
            // effect.
            if (image.instance_name() == dev_instance)
            {
                char const *const working_directory = node->get_attribute_string("directory", nullptr);
                if (working_directory)
                    image.set_working_directory(working_directory);
            }
        }
    }
}

void image_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM)
        return;
    // Writes a node for each image device, mounted or not, with the two attributes config_load
    // reads back.
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
    {
        util::xml::data_node *const node = parentnode->add_child("device", nullptr);
        if (node)
        {
            node->set_attribute("instance", image.instance_name().c_str());
            node->set_attribute("directory", image.working_directory().c_str());
        }
    }
}
