#include "ioport.h"

#include "device.h"
#include "emucore.h"
#include "input.h"
#include "machine.h"
#include "osdinterface.h"
#include "osdoutput.h"

#include "corestr.h"
#include "language.h"
#include "strformat.h"

#include <bit>
#include <cctype>
#include <climits>
#include <cstring>

namespace
{

// "%p" becomes the player's label, "%%" a single "%"; any other escape stays as it is.
std::string substitute_player(std::string_view name, u8 player)
{
    std::string result;
    for (std::size_t pos = 0; pos < name.size(); ++pos)
    {
        char const ch = name[pos];
        if (ch != '%' || pos + 1 >= name.size())
        {
            result += ch;
            continue;
        }
        char const next = name[++pos];
        if (next == 'p')
            result += util::string_format(std::string(util::lang_translate("input-name", std::string_view("P%1$u"))),
                                          unsigned(player) + 1);
        else if (next == '%')
            result += '%';
        else
            result.append(1, ch).append(1, next);
    }
    return result;
}

// sscanf's "%d" without its undefined overflow: a number outside int's range does not read.
bool scan_int(char const *&text, int &value) noexcept
{
    char const *pos = text;
    while (std::isspace(static_cast<unsigned char>(*pos)))
        ++pos;
    bool negative = false;
    if (*pos == '+' || *pos == '-')
        negative = *pos++ == '-';
    if (*pos < '0' || *pos > '9')
        return false;
    long long result = 0;
    for (; *pos >= '0' && *pos <= '9'; ++pos)
    {
        result = result * 10 + (*pos - '0');
        if (result > s64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = int(result);
    text = pos;
    return true;
}

} // namespace

//**************************************************************************
//  input_type_entry
//**************************************************************************

input_type_entry::input_type_entry(ioport_type type, ioport_group group, int player, char const *token,
                                   char const *name, osd::input_seq const &standard) noexcept
    : m_type(type), m_group(group), m_player(u8(player)), m_token(token), m_name(name)
{
    m_defseq[SEQ_TYPE_STANDARD] = m_seq[SEQ_TYPE_STANDARD] = standard;
}

input_type_entry::input_type_entry(ioport_type type, ioport_group group, int player, char const *token,
                                   char const *name, osd::input_seq const &standard,
                                   osd::input_seq const &decrement, osd::input_seq const &increment) noexcept
    : m_type(type), m_group(group), m_player(u8(player)), m_token(token), m_name(name)
{
    m_defseq[SEQ_TYPE_STANDARD] = m_seq[SEQ_TYPE_STANDARD] = standard;
    m_defseq[SEQ_TYPE_INCREMENT] = m_seq[SEQ_TYPE_INCREMENT] = increment;
    m_defseq[SEQ_TYPE_DECREMENT] = m_seq[SEQ_TYPE_DECREMENT] = decrement;
}

std::string input_type_entry::name() const
{
    if (!m_name)
        return std::string();
    std::string_view const translated = util::lang_translate("input-name", std::string_view(m_name));
    if (m_group >= IPG_PLAYER1 && m_group <= IPG_PLAYER10)
        return substitute_player(translated, m_player);
    return std::string(translated);
}

void input_type_entry::restore_default_seq() noexcept
{
    m_seq = m_defseq;
}

void input_type_entry::replace_code(input_code oldcode, input_code newcode) noexcept
{
    for (osd::input_seq &seq : m_seq)
        seq.replace(oldcode, newcode);
}

void input_type_entry::configure_osd(char const *token, char const *name) noexcept
{
    m_token = token;
    m_name = name;
}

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

char const *const ioport_manager::seqtypestrings[SEQ_TYPE_TOTAL] = {"standard", "increment", "decrement"};

ioport_manager::ioport_manager(running_machine &machine) : m_machine(machine)
{
}

ioport_manager::~ioport_manager() = default;

ioport_port *ioport_manager::port(std::string const &tag) const
{
    auto const found = m_portlist.find(tag);
    return found != m_portlist.end() ? found->second.get() : nullptr;
}

s64 ioport_manager::initialize()
{
    init_port_types();

    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        std::string errors;
        m_portlist.append(device, errors);
        if (!errors.empty())
            osd_printf_error("Input port errors:\n%s", errors);
    }
    for (auto &entry : m_portlist)
        entry.second->init_live_state();
    return 0;
}

void ioport_manager::init_port_types()
{
    using namespace emu::detail;

    // One allocation for the whole table: the index points into it.
    if (m_typelist.capacity() <= 752)
        m_typelist.reserve(753);

    emplace_core_types_p1(m_typelist);
    emplace_core_types_p1_mahjong(m_typelist);
    emplace_core_types_p1_hanafuda(m_typelist);
    emplace_core_types_gamble(m_typelist);
    emplace_core_types_poker(m_typelist);
    emplace_core_types_slot(m_typelist);
    emplace_core_types_p2(m_typelist);
    emplace_core_types_p2_mahjong(m_typelist);
    emplace_core_types_p2_hanafuda(m_typelist);
    emplace_core_types_p3(m_typelist);
    emplace_core_types_p3_mahjong(m_typelist);
    emplace_core_types_p4(m_typelist);
    emplace_core_types_p4_mahjong(m_typelist);
    emplace_core_types_p5(m_typelist);
    emplace_core_types_p6(m_typelist);
    emplace_core_types_p7(m_typelist);
    emplace_core_types_p8(m_typelist);
    emplace_core_types_p9(m_typelist);
    emplace_core_types_p10(m_typelist);
    emplace_core_types_start(m_typelist);
    emplace_core_types_coin(m_typelist);
    emplace_core_types_service(m_typelist);
    emplace_core_types_tilt(m_typelist);
    emplace_core_types_other(m_typelist);
    emplace_core_types_pedal(m_typelist);
    emplace_core_types_pedal2(m_typelist);
    emplace_core_types_pedal3(m_typelist);
    emplace_core_types_paddle(m_typelist);
    emplace_core_types_paddle_v(m_typelist);
    emplace_core_types_positional(m_typelist);
    emplace_core_types_positional_v(m_typelist);
    emplace_core_types_dial(m_typelist);
    emplace_core_types_dial_v(m_typelist);
    emplace_core_types_trackball_x(m_typelist);
    emplace_core_types_trackball_y(m_typelist);
    emplace_core_types_ad_stick_x(m_typelist);
    emplace_core_types_ad_stick_y(m_typelist);
    emplace_core_types_ad_stick_z(m_typelist);
    emplace_core_types_lightgun_x(m_typelist);
    emplace_core_types_lightgun_y(m_typelist);
    emplace_core_types_mouse_x(m_typelist);
    emplace_core_types_mouse_y(m_typelist);
    m_typelist.emplace_back(IPT_KEYPAD, IPG_OTHER, 0, "KEYPAD", "Keypad", osd::input_seq());
    m_typelist.emplace_back(IPT_KEYBOARD, IPG_OTHER, 0, "KEYBOARD", "Keyboard", osd::input_seq());
    emplace_core_types_ui(m_typelist);
    emplace_core_types_osd(m_typelist);
    emplace_core_types_invalid(m_typelist);

    m_machine.osd().customize_input_type_list(m_typelist);

    // A row the host gave a type or player outside the index stays in the list, unindexed.
    for (auto &row : m_type_to_entry)
        row.fill(nullptr);
    for (input_type_entry &entry : m_typelist)
    {
        entry.restore_default_seq();
        if (u32(entry.type()) < IPT_COUNT && entry.player() < MAX_PLAYERS)
            m_type_to_entry[entry.type()][entry.player()] = &entry;
    }
}

std::string ioport_manager::type_name(ioport_type type, u8 player) const
{
    if (input_type_entry const *const row = entry(type, player); row && row->raw_name())
        if (std::string name = row->name(); !name.empty())
            return name;
    return std::string(util::lang_translate("input-name", std::string_view("???")));
}

std::string ioport_manager::input_type_to_token(ioport_type type, int player) const
{
    if (input_type_entry const *const row = entry(type, player))
        return row->token();
    return util::string_format("TYPE_OTHER(%d,%d)", int(type), player);
}

ioport_type ioport_manager::token_to_input_type(char const *token, int &player) const
{
    // The numbered form passes its numbers on unchecked.
    static constexpr char PREFIX[] = "TYPE_OTHER(";
    if (std::strncmp(token, PREFIX, sizeof(PREFIX) - 1) == 0)
    {
        char const *pos = token + sizeof(PREFIX) - 1;
        int type;
        int number;
        if (scan_int(pos, type) && *pos == ',' && scan_int(++pos, number))
        {
            player = number;
            return ioport_type(type);
        }
    }
    for (input_type_entry const &entry : m_typelist)
    {
        if (entry.token() && std::strcmp(entry.token(), token) == 0)
        {
            player = entry.player();
            return entry.type();
        }
    }
    player = 0;
    return IPT_UNKNOWN;
}

input_seq_type ioport_manager::token_to_seq_type(char const *token)
{
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        if (core_stricmp(token, seqtypestrings[seqtype]) == 0)
            return input_seq_type(seqtype);
    return SEQ_TYPE_INVALID;
}

ioport_group ioport_manager::type_group(ioport_type type, int player) const noexcept
{
    input_type_entry const *const row = entry(type, player);
    return row ? row->group() : IPG_INVALID;
}

osd::input_seq const &ioport_manager::type_seq(ioport_type type, int player, input_seq_type seqtype) const noexcept
{
    input_type_entry const *const row = entry(type, player);
    if (!row || seqtype < SEQ_TYPE_STANDARD || seqtype >= SEQ_TYPE_TOTAL)
        return osd::input_seq::empty_seq;
    return row->seq(seqtype);
}

void ioport_manager::set_type_seq(ioport_type type, int player, input_seq_type seqtype, osd::input_seq const &newseq)
{
    input_type_entry *const row = entry(type, player);
    if (!row || seqtype < SEQ_TYPE_STANDARD || seqtype >= SEQ_TYPE_TOTAL)
        return;
    if (newseq.is_default())
    {
        row->set_seq(seqtype, row->defseq(seqtype));
        row->cfg(seqtype).clear();
    }
    else
    {
        row->set_seq(seqtype, newseq);
        row->cfg(seqtype) = newseq.empty() ? std::string("NONE") : m_machine.input().seq_to_tokens(newseq);
    }
}

bool ioport_manager::type_pressed(ioport_type type, int player)
{
    input_type_entry const *const row = entry(type, player);
    return row && m_machine.input().seq_pressed(row->seq(SEQ_TYPE_STANDARD));
}

// A device's port lookup, relative to its tag; null before the machine exists.
ioport_port *device_t::ioport(std::string_view tag) const
{
    return has_running_machine() ? machine().ioport().port(subtag(tag)) : nullptr;
}
