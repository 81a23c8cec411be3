/*
 * Keeps the initial backup flag; defaults, reading and writing belong to the derived device.
 */
#include "dinvram.h"

device_nvram_interface::device_nvram_interface(machine_config const &mconfig, device_t &device, bool backup_enabled)
    : device_interface(device, "nvram"), m_backup_enabled(backup_enabled)
{
    (void)mconfig;
}

device_nvram_interface::~device_nvram_interface() = default;
