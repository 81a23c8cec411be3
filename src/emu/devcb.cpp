/*
 * Resolves the targets that device callbacks are bound to, such as I/O ports, memory banks,
 * outputs and input lines, and carries out some of their actions. Tags are looked up relative to a
 * base device. The lookups for ports, banks and input lines throw a fatal error when the target is
 * missing, so their callers get a usable reference. The two check functions apply similar tests
 * but only print an error and return, so that one bad binding does not stop the rest from being
 * examined.
 */
#include "devcb.h"

#include "diexec.h"
#include "emu/memory/emumem.h"
#include "machine.h"
#include "mconfig.h"

// Registers itself with its owner during construction, when no derived part exists yet;
// register_callback can rely on the base part alone.
devcb_base::devcb_base(device_t &owner) : m_owner(owner)
{
    owner.register_callback(*this);
}

namespace emu::detail
{

// The device being configured at the moment, or the owner when the machine configuration has no
// current one.
device_t &devcb_configuring_device(device_t &owner) noexcept
{
    device_t *const current = owner.mconfig().current_device();
    return current ? *current : owner;
}

// The write flag only chooses the wording of the error; the lookup is the same for both
// directions.
ioport_port &devcb_find_ioport(device_t &base, std::string const &tag, bool write)
{
    ioport_port *const port = base.ioport(tag);
    if (!port)
    {
        if (write)
            throw emu_fatalerror("Write callback bound to non-existent I/O port %s of device %s (%s)\n", tag,
                                 base.tag(), base.name());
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
    // The entry is passed on as given, with no range check here.
    bank.set_entry(entry);
}

// A null tag passes without a message, and a null name is printed as empty text.
void devcb_check_delegate_tag(device_t &base, char const *tag, char const *name, bool write)
{
    // Only the tag is checked: a device of the wrong class shows when the delegate resolves.
    if (!tag || base.subdevice(tag))
        return;
    if (write)
        osd_printf_error("Write callback bound to non-existent object tag %s (%s)\n", base.subtag(tag),
                         name ? name : "");
    else
        osd_printf_error("Read callback bound to non-existent object tag %s (%s)\n", base.subtag(tag),
                         name ? name : "");
}

// Does not return: both paths throw.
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

// Creates the item with the value 0 if the name is new, so a misspelt name yields a fresh output
// and not an error.
output_manager::output_item &devcb_find_output(device_t &device, std::string const &name)
{
    return device.machine().output().find_or_create_item(name, 0);
}

namespace
{

// The interface an input-line binding names, or null with the reason in error.
device_execute_interface *execute_target(device_t &base, char const *tag, device_execute_interface *exec,
                                         std::string &error)
{
    // An interface given directly wins, and the tag is then not looked at.
    if (exec)
        return exec;
    device_t *const device = base.subdevice(tag ? tag : "");
    if (!device)
    {
        error = util::string_format("Write callback bound to non-existent object tag %s\n", tag ? tag : "");
        return nullptr;
    }
    // The device exists but may have no execute interface; that gets its own message, so the two
    // mistakes can be told apart.
    if (!device->interfaces().execute())
    {
        error = util::string_format(
            "Write callback bound to device %s (%s) that does not implement device_execute_interface\n", device->tag(),
            device->name());
        return nullptr;
    }
    return device->interfaces().execute();
}

// Lines are indices into the interface's fixed table.
bool line_exists(int line) noexcept
{
    return line >= 0 && line < INPUT_LINE_COUNT;
}

} // anonymous namespace

// The target is settled before the line is tested, because the message about a bad line names the
// device found.
device_execute_interface &devcb_find_execute(device_t &base, char const *tag, device_execute_interface *exec, int line)
{
    std::string error;
    device_execute_interface *const found = execute_target(base, tag, exec, error);
    if (!found)
        throw emu_fatalerror("%s", error);
    if (!line_exists(line))
        throw emu_fatalerror("device '%s': input line %d does not exist\n", found->device().tag(), line);
    return *found;
}

// Makes the same tests as devcb_find_execute but prints the first failure instead of throwing.
void devcb_check_execute(device_t &base, char const *tag, device_execute_interface *exec, int line)
{
    std::string error;
    device_execute_interface *const found = execute_target(base, tag, exec, error);
    if (!found)
        osd_printf_error("%s", error);
    else if (!line_exists(line))
        osd_printf_error("device '%s': input line %d does not exist\n", found->device().tag(), line);
}

// Does not repeat the line test made by devcb_find_execute; the line number goes through as given.
void devcb_set_input_line(device_execute_interface &exec, int line, int state)
{
    exec.set_input_line(line, state);
}

device_t &devcb_execute_device(device_execute_interface &exec) noexcept
{
    return exec.device();
}

} // namespace emu::detail
