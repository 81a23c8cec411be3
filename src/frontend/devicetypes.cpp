/*
 * Builds single device types inside one lazily made configuration and picks, from a list of
 * patterns, the systems and device types a caller handles. The selection hands out types without
 * building them; a caller passes each to visit, which completes the device and its subdevices,
 * shows it to the visitor and removes it. The configuration is shared by all visits, so the
 * temporary tag must be free again before the next one.
 */
#include "devicetypes.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/gamedrv.h"

#include "lib/util/corestr.h"

namespace
{

game_driver const &empty_system()
{
    int const empty = driver_list::find("___empty");
    if (empty < 0)
        throw emu_fatalerror(EMU_ERR_FATALERROR, "The empty system is not in the driver list\n");
    return driver_list::driver(empty);
}

} // namespace

machine_config &device_type_config::config()
{
    if (!m_config)
        m_config.emplace(empty_system(), m_options);
    return *m_config;
}

void device_type_config::visit(device_type type, std::function<void(device_t &)> const &visitor)
{
    machine_config &config = this->config();
    device_t &root = config.root_device();
    device_t &device = config.add_device(type.create(config, "_tmp", &root, 0), &root);
    // Set up before the device is completed, so that a throw from config_complete removes it as
    // well.
    struct remover
    {
        machine_config &config;
        device_t &root;
        ~remover()
        {
            auto const token = config.begin_configuration(root);
            config.device_remove("_tmp");
        }
    } const remove{config, root};
    if (!device.configured())
        device.config_complete();
    for (device_t &sub : device_enumerator(device))
        if (!sub.configured())
            sub.config_complete();
    visitor(device);
}

void select_by_pattern_list(driver_enumerator &drivlist, std::vector<std::string> const &args,
                            std::function<void(driver_enumerator &)> const &system,
                            std::function<void(device_type)> const &type)
{
    // Two plain names count as wild too: stopping at the first match would leave the second name
    // unvisited.
    bool const iswild = args.size() != 1 || core_iswildstr(args[0]);
    std::vector<bool> matched(args.size(), false);
    auto const included = [&](char const *name)
    {
        bool result = args.empty();
        for (std::size_t i = 0; i < args.size(); ++i)
        {
            if (!core_strwildcmp(args[i], name))
            {
                // Every argument is tried even after a match, because the check at the end needs a
                // mark for each.
                matched[i] = true;
                result = true;
            }
        }
        return result;
    };

    bool first = true;
    drivlist.reset();
    while (drivlist.next())
    {
        if (!included(drivlist.driver().name))
            continue;
        system(drivlist);
        first = false;
        if (!iswild)
            break;
    }

    if (iswild || first)
    {
        for (device_type devtype : registered_device_types)
        {
            if (!included(devtype.shortname()))
                continue;
            type(devtype);
            if (!iswild)
                break;
        }
    }

    for (std::size_t i = 0; i < args.size(); ++i)
        if (!matched[i])
            throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", args[i]);
}
