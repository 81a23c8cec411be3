#include "devcb.h"

#include "emumem.h"
#include "machine.h"
#include "mconfig.h"

devcb_base::devcb_base(device_t &owner) : m_owner(owner)
{
    owner.register_callback(*this);
}

namespace emu::detail
{

device_t &devcb_configuring_device(device_t &owner) noexcept
{
    device_t *const current = owner.mconfig().current_device();
    return current ? *current : owner;
}

ioport_port &devcb_find_ioport(device_t &base, std::string const &tag, bool write)
{
    ioport_port *const port = base.ioport(tag);
    if (!port)
    {
        if (write)
            throw emu_fatalerror("Write callback bound to non-existent I/O port %s of device %s (%s)\n", tag, base.tag(),
                                 base.name());
        throw emu_fatalerror("Read callback bound to non-existent I/O port %s of device %s (%s)\n", tag, base.tag(),
                             base.name());
    }
    return *port;
}

memory_bank &devcb_find_membank(device_t &base, std::string const &tag)
{
    memory_bank *const bank = base.membank(tag);
    if (!bank)
        throw emu_fatalerror("Write callback bound to non-existent memory bank %s of device %s (%s)\n", tag, base.tag(),
                             base.name());
    return *bank;
}

void devcb_set_bank_entry(memory_bank &bank, int entry)
{
    bank.set_entry(entry);
}

void devcb_check_delegate_tag(device_t &base, char const *tag, char const *name, bool write)
{
    // Only the tag is checked: a device of the wrong class shows when the delegate resolves.
    if (!tag || base.subdevice(tag))
        return;
    if (write)
        osd_printf_error("Write callback bound to non-existent object tag %s (%s)\n", base.subtag(tag), name ? name : "");
    else
        osd_printf_error("Read callback bound to non-existent object tag %s (%s)\n", base.subtag(tag), name ? name : "");
}

void devcb_empty_delegate(device_t &owner, bool write)
{
    // An empty delegate would leave the adapter nothing to call.
    if (write)
        throw emu_fatalerror("Write callback bound to empty delegate on device %s\n", owner.tag());
    throw emu_fatalerror("Read callback bound to empty delegate on device %s\n", owner.tag());
}

void devcb_log(device_t &device, std::string const &message)
{
    // The context costs a little on every firing; the line is formatted only for listeners.
    std::string const context = device.machine().describe_context();
    device.logerror("%s: %s\n", context, message);
}

output_manager::output_item &devcb_find_output(device_t &device, std::string const &name)
{
    return device.machine().output().find_or_create_item(name, 0);
}

} // namespace emu::detail
