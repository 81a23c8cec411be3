#include "ioport.h"

#include "device.h"
#include "emucore.h"
#include "machine.h"
#include "osdoutput.h"

#include <bit>

ioport_field::ioport_field(ioport_port &port, ioport_type type, ioport_value defvalue, ioport_value maskbits,
                           char const *name)
    : m_port(port), m_modcount(port.modcount()), m_mask(maskbits), m_defvalue(defvalue & maskbits), m_type(type),
      m_name(name), m_write(port.device())
{
}

device_t &ioport_field::device() const noexcept
{
    return m_port.device();
}

ioport_port::ioport_port(device_t &owner, std::string tag) : m_device(owner), m_tag(std::move(tag))
{
}

// Fields one by one: a long list must not unwind through a chain of destructors.
ioport_port::~ioport_port()
{
    while (m_fieldlist)
        m_fieldlist = std::move(m_fieldlist->m_next);
}

running_machine &ioport_port::machine() const
{
    return m_device.machine();
}

ioport_field &ioport_port::append_field(std::unique_ptr<ioport_field> &&field)
{
    ioport_field *const added = field.get();
    if (m_fieldtail)
        m_fieldtail->m_next = std::move(field);
    else
        m_fieldlist = std::move(field);
    m_fieldtail = added;
    ++m_fieldcount;
    return *added;
}

void ioport_port::init_live_state()
{
    m_outputvalue = 0;
    m_writelist.clear();
    for (ioport_field *field = first_field(); field; field = field->next())
    {
        if (!field->has_dynamic_write())
            continue;
        field->m_write.resolve();
        // A field without bits has no lowest bit to shift down to.
        u8 const shift = field->mask() ? u8(std::countr_zero(field->mask())) : 0;
        m_writelist.push_back(dynamic_field{field, shift, ioport_value(field->defvalue() >> shift)});
    }
}

ioport_value ioport_port::read() const noexcept
{
    ioport_value result = 0;
    for (ioport_field *field = first_field(); field; field = field->next())
        result = (result & ~field->mask()) | field->defvalue();
    return result;
}

void ioport_port::write(ioport_value data, ioport_value mem_mask)
{
    m_outputvalue = (data & mem_mask) | (m_outputvalue & ~mem_mask);
    for (dynamic_field &dynamic : m_writelist)
    {
        ioport_field &field = *dynamic.field;
        if (field.type() != IPT_OUTPUT)
            continue;
        ioport_value const newval = ((m_outputvalue ^ field.defvalue()) & field.mask()) >> dynamic.shift;
        if (newval != dynamic.oldval)
        {
            ioport_value const oldval = dynamic.oldval;
            dynamic.oldval = newval;
            field.m_write(field, field.write_param(), oldval, newval);
        }
    }
}

void ioport_list::append(device_t &device, std::string &errorbuf)
{
    ioport_constructor const constructor = device.input_ports();
    if (!constructor)
        return;
    errorbuf.clear();
    (*constructor)(device, *this, errorbuf);
}

ioport_configurer::ioport_configurer(device_t &owner, ioport_list &portlist, std::string &errorbuf) noexcept
    : m_owner(owner), m_portlist(portlist), m_errorbuf(errorbuf)
{
}

ioport_configurer &ioport_configurer::port_alloc(char const *tag)
{
    std::string fulltag = m_owner.subtag(tag);
    if (m_portlist.find(fulltag) != m_portlist.end())
        throw tag_add_exception(fulltag);
    auto port = std::make_unique<ioport_port>(m_owner, fulltag);
    m_curport = m_portlist.emplace(std::move(fulltag), std::move(port)).first->second.get();
    m_curfield = nullptr;
    return *this;
}

ioport_configurer &ioport_configurer::field_alloc(ioport_type type, ioport_value defval, ioport_value mask,
                                                  char const *name)
{
    if (!m_curport)
        throw emu_fatalerror("alloc_field called with no active port (mask=%X defval=%X)\n", mask, defval);
    if (type != IPT_UNUSED && type != IPT_UNKNOWN)
        m_curport->m_active |= mask;
    m_curfield = &m_curport->append_field(std::make_unique<ioport_field>(*m_curport, type, defval, mask, name));
    return *this;
}

ioport_configurer &ioport_configurer::field_set_dynamic_write(ioport_field_write_delegate &&delegate, u32 param)
{
    if (!m_curfield)
        throw emu_fatalerror("field_set_dynamic_write called with no active field\n");
    m_curfield->m_write = std::move(delegate);
    m_curfield->m_write_param = param;
    return *this;
}

ioport_manager::ioport_manager(running_machine &machine) : m_machine(machine)
{
}

ioport_manager::~ioport_manager() = default;

ioport_port *ioport_manager::port(std::string const &tag) const
{
    auto const found = m_portlist.find(tag);
    return found != m_portlist.end() ? found->second.get() : nullptr;
}

void ioport_manager::initialize()
{
    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        std::string errors;
        m_portlist.append(device, errors);
        if (!errors.empty())
            osd_printf_error("Input port errors:\n%s", errors);
    }
    for (auto &entry : m_portlist)
        entry.second->init_live_state();
}

// A device's port lookup, relative to its tag; null before the machine exists.
ioport_port *device_t::ioport(std::string_view tag) const
{
    return has_running_machine() ? machine().ioport().port(subtag(tag)) : nullptr;
}
