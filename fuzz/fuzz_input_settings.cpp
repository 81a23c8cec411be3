// The "input" node of configuration files: arbitrary bytes are read as an XML document whose
// "input" element is loaded at the controller (levels 0 and 4), default and system passes on a
// machine with keyboards, a slot, DIP switches and analog fields, then saved at the default and
// system passes into fresh nodes. Every element either applies or is ignored.
#include "fuzzsupport.h"

#include "emu/config.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"

#include "tests/support/inputtestmodule.h"
#include "tests/emu/memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testmachine.h"

#include "lib/util/xmlfile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{

// A machine built on first use, with one device of mixed ports, two identical keyboards and a
// slot, serves the whole process. A run parses its bytes as XML, finds an input element, loads it
// through four passes, advances the ports by one frame and saves the settings into new documents.
// Saved ports must name a type, and analog fields must keep a usable sensitivity. The ioport
// manager is shared, so settings loaded by one run can be the starting point of the next.
constexpr input_code key(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

// The fields of a port use separate bits: in IN0 the buttons take 0x01 and 0x02, the DIP switch
// 0x0c and the key 0x10, while in ANA the paddle has the low byte and the dial the high byte. The
// Lives mask allows four values, but only 0x00, 0x04 and 0x08 have a setting, so 0x0c is a value
// without a name.
void settings_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("IN0")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_A))
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x0c, "Lives")
        .setting_alloc(0x00, "1")
        .setting_alloc(0x04, "2")
        .setting_alloc(0x08, "3")
        .field_alloc(IPT_KEYBOARD, 0, 0x10, "Q")
        .field_add_char({'q'})
        .port_alloc("ANA")
        .field_alloc(IPT_PADDLE, 0x80, 0x00ff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_alloc(IPT_DIAL, 0x00, 0xff00)
        .field_set_sensitivity(25);
}

// Used for both kbd and kbd2, so two devices offer the same port name, keys and characters and
// differ only by device tag.
void keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("k")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "W")
        .field_add_char({'w'})
        .field_alloc(IPT_KEYPAD, 0, 0x02, "7")
        .field_add_char({'7'});
}

struct fuzz_rig
{
    zelk::test::test_machine machine{zelk::test::mem_rig_system, {}, zelk::test::test_machine::sound::WITHOUT};
    zelk::test::input_test_module module;

    fuzz_rig()
    {
        machine_config &config = machine.config();
        auto add = [&](char const *tag, ioport_constructor ports)
        {
            // The token lives only inside this lambda, so it is gone before config_complete() runs
            // on the new device.
            device_t *const device = [&]
            {
                auto const token = config.begin_configuration(config.root_device());
                return config.device_add(tag, zelk::test::MEMORY_TEST_DEVICE, 0);
            }();
            device->config_complete();
            dynamic_cast<zelk::test::memory_test_device &>(*device).m_ports = ports;
        };
        add("dev", settings_ports);
        add("kbd", keyboard_ports);
        add("kbd2", keyboard_ports);
        {
            auto const token = config.begin_configuration(config.root_device());
            zelk::test::test_slot_device::add(config, "slot", nullptr).config_complete();
        }
        // The devices above were added after the machine was constructed and have no running
        // machine yet; those already attached are skipped.
        for (device_t &device : device_enumerator(config.root_device()))
            if (!device.has_running_machine())
                device.set_machine(machine.machine());
        for (input_device_class devclass : {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_JOYSTICK})
            module.add_standard_items(
                module.add_device(machine.machine().input(), devclass, "Fuzz device", "PID_0001"));
        // The order matters: ports are built first, the natural keyboard is then rebuilt over
        // them, and the final settings pass, which needs no node, leaves the ports ready to be
        // read before the first frame_update().
        machine.machine().ioport().initialize();
        machine.rebuild_natkeyboard();
        machine.machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    }
};

fuzz_rig &rig()
{
    static std::unique_ptr<fuzz_rig> const s_rig = std::make_unique<fuzz_rig>();
    return *s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    fuzz_rig &r = rig();
    zelk::fuzz::capture().clear();
    std::string const text(reinterpret_cast<char const *>(data), size);
    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
    if (!doc)
        return 0;
    util::xml::data_node const *input = doc->get_child("input");
    // The element may be at the top level, as in <input/>, or one level down in the first
    // top-level element, as in <a><input/></a>. Anything deeper is not found and the run ends.
    if (!input)
        if (util::xml::data_node const *const root = doc->get_first_child())
            input = root->get_child("input");
    if (!input)
        return 0;

    ioport_manager &ioport = r.machine.machine().ioport();
    // All four passes read the same element, so each later pass works on whatever the earlier ones
    // have already changed.
    ioport.load_config(config_type::CONTROLLER, config_level::DEFAULT, input);
    ioport.load_config(config_type::CONTROLLER, config_level::SYSTEM, input);
    ioport.load_config(config_type::DEFAULT, config_level::DEFAULT, input);
    ioport.load_config(config_type::SYSTEM, config_level::SYSTEM, input);
    ioport.frame_update();

    for (config_type type : {config_type::DEFAULT, config_type::SYSTEM})
    {
        util::xml::file::ptr const out = util::xml::file::create();
        util::xml::data_node *const node = out->add_child("input", nullptr);
        ioport.save_config(type, node);
        // The null default tells a missing attribute from an empty one: type="" passes this check.
        for (util::xml::data_node const *port = node->get_child("port"); port; port = port->get_next_sibling("port"))
            if (!port->get_attribute_string("type", nullptr))
                zelk::fuzz::contract_broken("a saved port element without a type");
    }
    // live().analog is null for digital fields, so only fields such as the paddle and dial are
    // checked. They start at 50 and 25, and no loaded value may take them below 1.
    for (auto const &port : ioport.ports())
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
            if (field->live().analog && field->live().analog->sensitivity() < 1)
                zelk::fuzz::contract_broken("a sensitivity below 1");
    return 0;
}
