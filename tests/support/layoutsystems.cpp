/*
 * Wraps a two-screen rig with extra devices, starts it, and builds layout files from XML strings
 * against its device tree. The constructor fixes the order: devices are added while the rig is
 * configured, then ports are made, devices start and port settings are loaded. Parsed documents
 * stay in a list owned by the machine object.
 */
#include "layoutsystems.h"

#include "emu/config.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/screen.h"

#include "emu/ioport.h"
#include "memtestdevice.h"

#include <stdexcept>

namespace zelk::test
{

namespace
{

emu::detail::device_type_impl_base const LAYOUT_LAMP_DEVICE(std::type_identity<layout_lamp_device>(),
                                                            "layout_lamp_device", "Layout Lamp Device", __FILE__);

// "in": 0x01 active low, 0x02 active high; "dsw": a 2-bit switch at 0x0c (default 0x0c) that
// exists only while bit 0 of "cfg" is clear.
void layout_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // "cfg" starts at 0x00, so (cfg & 0x01) == 0x00 holds and "dsw" is present until a test
    // switches "cfg" on.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .port_alloc("dsw")
        .field_alloc(IPT_DIPSWITCH, 0x0c, 0x0c, "Level")
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x00)
        .setting_alloc(0x00, "Low")
        .setting_alloc(0x0c, "High")
        .port_alloc("cfg")
        .onoff_alloc("Switch", 0x00, 0x01, "SW1:1");
}

void add_layout_devices(machine_config &config, device_t &owner)
{
    // The token makes the owner the parent of the devices added below and must stay alive while
    // they are added.
    auto const token = config.begin_configuration(owner);
    auto &dev = dynamic_cast<memory_test_device &>(*config.device_add("dev", MEMORY_TEST_DEVICE, 0));
    dev.m_ports = layout_ports;
    config.device_add("lamp", LAYOUT_LAMP_DEVICE, 0);
    device_t &board = *config.device_add("board", MEMORY_TEST_DEVICE, 0);
    // From here the board is the parent, which is why the screen tags become "board:lcd" and
    // "board:lcd2".
    auto const inner = config.begin_configuration(board);
    auto &lcd = add_plain_screen(config, "lcd");
    lcd.set_size(256, 224).set_visarea(0, 255, 0, 223);
    add_plain_screen(config, "lcd2");
}

} // namespace

layout_machine::layout_machine() : m_rig(screen_system::DUAL, configured(add_layout_devices, false))
{
    // Ports are made and readable as the machine's own start leaves them.
    machine().ioport().initialize();
    m_rig.start();
    machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
}

device_t &layout_machine::root() noexcept
{
    return machine().root_device();
}

layout_lamp_device::layout_lamp_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, LAYOUT_LAMP_DEVICE, tag, owner, clock)
{
}

layout_lamp_device &layout_machine::lamp()
{
    return dynamic_cast<layout_lamp_device &>(*root().subdevice("lamp"));
}

device_t &layout_machine::board()
{
    return *root().subdevice("board");
}

util::xml::data_node const &layout_machine::document(std::string const &text)
{
    // Stored before the check, so a failed parse leaves a null entry behind; later calls look only
    // at the entry they add themselves.
    m_docs.push_back(util::xml::file::string_read(text.c_str(), nullptr));
    if (!m_docs.back())
        throw std::runtime_error("fixture is not XML: " + text);
    return *m_docs.back();
}

std::unique_ptr<layout_file> layout_machine::file(std::string const &text, device_t *device)
{
    // A null device selects the root.
    return std::make_unique<layout_file>(device ? *device : root(), document(text), nullptr, nullptr);
}

std::string layout_machine::file_error(std::string const &text)
{
    try
    {
        // The built file is dropped at once. Only emu_fatalerror is caught, so the runtime_error
        // for text that is not XML still reaches the test.
        file(text);
    }
    catch (emu_fatalerror const &err)
    {
        return err.what();
    }
    return "(no error)";
}

} // namespace zelk::test
