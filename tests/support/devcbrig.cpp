/*
 * Supplies the devices that callback tests bind to: one that owns the callbacks, one that records
 * calls, and one with real ports and a bank. The ports come from device_input_ports when the port
 * list is built, but the bank exists only after device_start, so m_bank is null until then. Output
 * port changes and output notifications end up in plain vectors that a test can compare.
 */
#include "devcbrig.h"

#include "emu/memory/emumem.h"
#include "emu/machine.h"

DEFINE_DEVICE_TYPE(DEVCB_HOLDER, zelk::test::devcb_holder_device, "devcb_holder", "Callback Holder")
DEFINE_DEVICE_TYPE(DEVCB_TARGET, zelk::test::devcb_target_device, "devcb_target", "Callback Target")
DEFINE_DEVICE_TYPE(DEVCB_IO, zelk::test::devcb_io_device, "devcb_io", "Callback Ports and Bank")

namespace zelk::test
{

devcb_holder_device::devcb_holder_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, DEVCB_HOLDER, tag, owner, clock), m_read8(*this), m_read16(*this), m_read32(*this),
      m_read64(*this), m_read_line(*this), m_write8(*this), m_write16(*this), m_write32(*this), m_write64(*this),
      m_write_line(*this)
{
}

devcb_target_device::devcb_target_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, DEVCB_TARGET, tag, owner, clock)
{
}

devcb_io_device::devcb_io_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, DEVCB_IO, tag, owner, clock)
{
}

void devcb_io_device::out_changed(ioport_field &, u32, ioport_value, ioport_value newval)
{
    m_out_values.push_back(newval);
}

ioport_constructor devcb_io_device::device_input_ports() const
{
    return [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
    {
        // The leading colon makes each tag absolute, so the ports sit at the root and not below
        // this device. Each field belongs to the port allocated just before it.
        ioport_configurer(owner, portlist, errorbuf)
            .port_alloc(":DSW")
            .field_alloc(IPT_DIPSWITCH, 0x1234, 0xffff, "Switches")
            .port_alloc(":IN3C")
            .field_alloc(IPT_DIPSWITCH, 0x3c, 0xff, "Byte")
            .port_alloc(":IN32")
            .field_alloc(IPT_DIPSWITCH, 0x89abcdef, 0xffffffff, "Word")
            .port_alloc(":OUT")
            .field_alloc(IPT_OUTPUT, 0, 0xffffffff)
            .field_set_dynamic_write(ioport_field_write_delegate(owner, nullptr, &devcb_io_device::out_changed,
                                                                 "devcb_io_device::out_changed"));
    };
}

void devcb_io_device::device_start()
{
    m_bank = machine().memory().bank_alloc(*this, ":bank");
    // One entry per byte, with a stride of 1: entry 5 starts at m_bank_data[5].
    m_bank->configure_entries(0, int(m_bank_data.size()), m_bank_data.data(), 1);
}

void record_output(char const *name, s32 value, void *param)
{
    // The cast is unchecked, so param must point to a live std::vector<std::string>.
    static_cast<std::vector<std::string> *>(param)->push_back(std::string(name) + "=" + std::to_string(value));
}

} // namespace zelk::test
