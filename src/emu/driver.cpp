/*
 * Gives a system its root device and carries the system's record through configuration, start and
 * reset. The constructor derives the search path from the parent chain in the driver table, and
 * the ROM list, machine configuration and input ports are read from the same record when asked
 * for. Start waits for the other devices, runs the record's init function and then the start
 * hooks. A callback set beforehand takes the place of the matching virtual hook. The flip setters
 * keep one state byte per axis and pass the combined bits to the tilemaps.
 */
#include "driver.h"

#include "diexec.h"
#include "drivenum.h"
#include "emucore.h"
#include "gamedrv.h"
#include "image.h"
#include "machine.h"
#include "mconfig.h"
#include "tilemap.h"

#include <cstring>
#include <set>

driver_device::driver_device(machine_config const &mconfig, device_type type, char const *tag)
    : device_t(mconfig, type, tag, nullptr, 0), m_system(&mconfig.gamedrv())
{
    // The system's own name goes in before the table lookup, so that a system missing from the
    // table still has a path of one entry.
    m_searchpath.emplace_back(m_system->name);
    // A system that is not in the list has no parent chain.
    int const self = driver_list::find(*m_system);
    if (self < 0)
        return;
    std::set<game_driver const *> visited;
    // The system counts as visited from the outset, so a chain that leads back to it is caught. If
    // a has parent b and b has parent a, b is inserted, the second insert of a fails and the
    // constructor throws instead of walking for ever.
    visited.insert(&driver_list::driver(self));
    // A parent name that is null or not in the table gives -1, which ends the walk.
    for (int parent = driver_list::find(driver_list::driver(self).parent); parent >= 0;
         parent = driver_list::find(driver_list::driver(parent).parent))
    {
        game_driver const &driver = driver_list::driver(parent);
        if (!visited.insert(&driver).second)
            throw emu_fatalerror("driver_device(%s): parent/clone relationships form a loop", m_system->name);
        m_searchpath.emplace_back(driver.name);
    }
}

driver_device::~driver_device() = default;

void driver_device::static_set_callback(device_t &device, callback_type type, driver_callback_delegate callback)
{
    // A later callback of the same type replaces the earlier one, and at() throws
    // std::out_of_range for a type beyond the three slots.
    downcast_driver(device).m_driver_callbacks.at(type) = std::move(callback);
}

driver_device &driver_device::downcast_driver(device_t &device)
{
    auto *const driver = dynamic_cast<driver_device *>(&device);
    if (!driver)
        throw emu_fatalerror("Device '%s' is not a driver device\n", device.tag());
    return *driver;
}

tiny_rom_entry const *driver_device::device_rom_region() const
{
    return m_system->rom;
}

void driver_device::device_add_mconfig(machine_config &config)
{
    if (m_system->machine_creator)
        m_system->machine_creator(config, *this);
}

ioport_constructor driver_device::device_input_ports() const
{
    return m_system->ipt;
}

void driver_device::device_start()
{
    // Every other device first: the system's start hooks may use any of them.
    for (device_t &device : device_enumerator(*this))
    {
        // This device is still starting, so it must not wait for itself. The throw comes before
        // any hook has run, so a repeated start does not run hooks twice.
        if (&device != this && !device.started())
            throw device_missing_dependencies();
    }

    // Runs ahead of every start hook, so the hooks can rely on what it set up.
    if (m_system->driver_init)
        m_system->driver_init(*this);

    postdevice_init();

    driver_start();
    // The callback runs instead of machine_start, not in addition to it; driver_start and
    // sound_start have no such slot.
    if (!m_driver_callbacks[START_MACHINE].isnull())
        m_driver_callbacks[START_MACHINE]();
    else
        machine_start();
    sound_start();
    if (!m_driver_callbacks[START_VIDEO].isnull())
        m_driver_callbacks[START_VIDEO]();
    else
        video_start();

    save_item(m_flip_screen_x, "m_flip_screen_x");
    save_item(m_flip_screen_y, "m_flip_screen_y");
}

void driver_device::device_reset_after_children()
{
    driver_reset();
    if (!m_driver_callbacks[RESET_MACHINE].isnull())
        m_driver_callbacks[RESET_MACHINE]();
    else
        machine_reset();
    sound_reset();
    video_reset();
}

void driver_device::postdevice_init()
{
    machine().image().postdevice_init();
}

void driver_device::driver_start() {}

void driver_device::machine_start() {}

void driver_device::sound_start() {}

void driver_device::video_start() {}

void driver_device::driver_reset() {}

void driver_device::machine_reset() {}

void driver_device::sound_reset() {}

void driver_device::video_reset() {}

void driver_device::flip_screen_set(int on)
{
    // With all bits set for on, either axis can be masked to its own attribute bit: 0x1 for x, 0x2
    // for y.
    u8 const value = on ? 0xff : 0x00;
    if (m_flip_screen_x != value || m_flip_screen_y != value)
    {
        m_flip_screen_x = m_flip_screen_y = value;
        set_global_flip(on ? 0x3 : 0x0);
    }
}

void driver_device::flip_screen_x_set(int on)
{
    u8 const value = on ? 0xff : 0x00;
    if (m_flip_screen_x == value)
        return;
    m_flip_screen_x = value;
    // The other axis is merged in because the call sets both at once. With y on and x being turned
    // on, 0xff & 0x2 gives 0x2, and 0x1 makes it 0x3.
    set_global_flip((m_flip_screen_y & 0x2) | (on ? 0x1 : 0x0));
}

void driver_device::flip_screen_y_set(int on)
{
    u8 const value = on ? 0xff : 0x00;
    if (m_flip_screen_y == value)
        return;
    m_flip_screen_y = value;
    set_global_flip((m_flip_screen_x & 0x1) | (on ? 0x2 : 0x0));
}

void driver_device::updateflip()
{
    // Sends the stored state again even when nothing changed, which the setters do not do.
    set_global_flip((m_flip_screen_x & 0x1) | (m_flip_screen_y & 0x2));
}

void driver_device::set_global_flip(int attributes)
{
    machine().tilemap().set_flip_all(u32(attributes));
}

//-------------------------------------------------
// interrupt functions
//-------------------------------------------------

namespace
{

device_execute_interface &execute_of(device_t &device)
{
    device_execute_interface *const exec = device.interfaces().execute();
    if (!exec)
        throw emu_fatalerror("device '%s': interrupt function on a device that does not execute\n", device.tag());
    return *exec;
}

} // namespace

void driver_device::nmi_line_pulse(device_t &device)
{
    execute_of(device).pulse_input_line(LINE_NMI, attotime::zero);
}

void driver_device::nmi_line_assert(device_t &device)
{
    execute_of(device).set_input_line(LINE_NMI, LINE_ASSERT);
}

#define ZELK_IRQ_LINE_FUNCTIONS(n)                                                                                     \
    void driver_device::irq##n##_line_hold(device_t &device)                                                           \
    {                                                                                                                  \
        execute_of(device).set_input_line(n, LINE_HOLD);                                                               \
    }                                                                                                                  \
    void driver_device::irq##n##_line_assert(device_t &device)                                                         \
    {                                                                                                                  \
        execute_of(device).set_input_line(n, LINE_ASSERT);                                                             \
    }

ZELK_IRQ_LINE_FUNCTIONS(0)
ZELK_IRQ_LINE_FUNCTIONS(1)
ZELK_IRQ_LINE_FUNCTIONS(2)
ZELK_IRQ_LINE_FUNCTIONS(3)
ZELK_IRQ_LINE_FUNCTIONS(4)
ZELK_IRQ_LINE_FUNCTIONS(5)
ZELK_IRQ_LINE_FUNCTIONS(6)
ZELK_IRQ_LINE_FUNCTIONS(7)

#undef ZELK_IRQ_LINE_FUNCTIONS
