#include "devicetypes.h"

#include "drivenum.h"
#include "emucore.h"
#include "gamedrv.h"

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

device_type_config::device_type_config(emu_options &options) : m_config(empty_system(), options) {}

void device_type_config::visit(device_type type, std::function<void(device_t &)> const &visitor)
{
    device_t &root = m_config.root_device();
    device_t &device = m_config.add_device(type.create(m_config, "_tmp", &root, 0), &root);
    struct remover
    {
        machine_config &config;
        device_t &root;
        ~remover()
        {
            auto const token = config.begin_configuration(root);
            config.device_remove("_tmp");
        }
    } const remove{m_config, root};
    if (!device.configured())
        device.config_complete();
    for (device_t &sub : device_enumerator(device))
        if (!sub.configured())
            sub.config_complete();
    visitor(device);
}
