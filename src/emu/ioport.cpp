/*
 * Turns host input into the port values that emulated devices read, and keeps the definitions,
 * user settings and recordings behind them. Device constructors drive the configurer to build
 * ports and fields; initialize() then gives each field live state, binds callbacks and conditions,
 * and registers loading and saving of settings. Every running frame refreshes joysticks, default
 * bits, pressed bits and analog accumulators, passes them through playback and recording, and
 * reports changes to write callbacks. A port read combines that stored state with dynamic
 * callbacks and interpolated analog positions. Reads throw until the final configuration step
 * declares the ports readable.
 */
#include "ioport.h"

#include "device.h"
#include "emucore.h"
#include "fileio.h"
#include "input.h"
#include "inputdev.h"
#include "machine.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "bookkeeping.h"
#include "emuopts.h"
#include "uimain.h"
#include "lib/util/ioprocs.h"
#include "lib/util/xmlfile.h"
#include "dislot.h"
#include "emuinfo.h"
#include "gamedrv.h"
#include "natkeyboard.h"
#include "lib/util/ioprocsfilter.h"
#include "systime.h"
#include "video.h"

#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <ctime>
#include <type_traits>

#include <sys/stat.h>

namespace
{

// "%p" becomes the player's label, "%%" a single "%"; any other escape stays as it is.
std::string substitute_player(std::string_view name, u8 player)
{
    // Players are stored from 0 and shown from 1, so "%p Button 2" for player 0 becomes "P1 Button
    // 2". A lone "%" at the end of the text has no escape letter and is copied as it stands.
    std::string result;
    for (std::size_t pos = 0; pos < name.size(); ++pos)
    {
        char const ch = name[pos];
        if (ch != '%' || pos + 1 >= name.size())
        {
            result += ch;
            continue;
        }
        // The letter after "%" is consumed together with it, so "%%p" gives the text "%p" and not
        // a label: the second "%" cannot start another escape.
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
    // The scan works on a copy of the pointer; text and value change only on success. A caller can
    // therefore go on at text right after the number, as token_to_input_type does to find the
    // comma. Characters after the digits are not looked at.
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
        // Testing after each digit keeps the sum far from overflowing, however long the number is.
        // The bound is one above INT_MAX because the sign is not applied yet: "-2147483648" has to
        // pass here, while "2147483648" passes here and fails the range test below.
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

// The span between two instants in whole nanoseconds, within one second either way; "never"
// counts as a second.
s64 clamped_nsec(attotime const &now, attotime const &then) noexcept
{
    constexpr s64 limit = 1'000'000'000;
    if (now.is_never())
        return limit;
    // The smaller time is taken from the larger, so the span is not negative and, when its seconds
    // are 0, its attoseconds are the whole span. A sixtieth of a second comes out as 16666666 ns.
    // The bound of one second also limits the products that frame_interpolate forms from this
    // value.
    if (now >= then)
    {
        attotime const span = now - then;
        return span.seconds() >= 1 ? limit : span.attoseconds() / ATTOSECONDS_PER_NANOSECOND;
    }
    attotime const span = then - now;
    return span.seconds() >= 1 ? -limit : -(span.attoseconds() / ATTOSECONDS_PER_NANOSECOND);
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

// The form for controls with keys in two directions. The decrement sequence comes before the
// increment one in the arguments, the reverse of the order in seqtypestrings; swapping them
// compiles and reverses the control.
input_type_entry::input_type_entry(ioport_type type, ioport_group group, int player, char const *token,
                                   char const *name, osd::input_seq const &standard, osd::input_seq const &decrement,
                                   osd::input_seq const &increment) noexcept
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

// init_port_types() calls this after the host has customised the table, so what the host put into
// the default sequences takes effect, and a change it made to the current sequences alone is
// overwritten.
void input_type_entry::restore_default_seq() noexcept
{
    m_seq = m_defseq;
}

// Only the current sequences change here, not the defaults. During a controller load this is
// enough, because load_config() copies the current sequences over the defaults at its end.
void input_type_entry::replace_code(input_code oldcode, input_code newcode) noexcept
{
    for (osd::input_seq &seq : m_seq)
        seq.replace(oldcode, newcode);
}

// The pointers are kept, not the text, so both strings must outlive the entry. A token set after
// init_port_types() has built its sorted token index is not found by token_to_input_type(), since
// the index is not rebuilt.
void input_type_entry::configure_osd(char const *token, char const *name) noexcept
{
    m_token = token;
    m_name = name;
}

//**************************************************************************
//  conditions, settings, DIP locations
//**************************************************************************

bool ioport_condition::eval() const
{
    // This test comes before the port is touched, because initialize() leaves the port pointer
    // alone for a condition that has no tag.
    if (m_condition == ALWAYS)
        return true;
    // The value is masked but not shifted, so the value to compare with must sit in the mask's own
    // position: with mask 0x30 the second choice is 0x10, not 1. The read goes through the full
    // port read, which is how a condition can lead from one port into another.
    ioport_value const value = m_port->read() & m_mask;
    switch (m_condition)
    {
    case EQUALS:
        return value == m_value;
    case NOTEQUALS:
        return value != m_value;
    case GREATERTHAN:
        return value > m_value;
    case NOTGREATERTHAN:
        return value <= m_value;
    case LESSTHAN:
        return value < m_value;
    case NOTLESSTHAN:
        return value >= m_value;
    default:
        return true;
    }
}

// The tag is resolved relative to the device given. The port must already be defined by then,
// which is why live state is made after the definitions of all devices have run.
void ioport_condition::initialize(device_t &device)
{
    if (!m_tag)
        return;
    m_port = device.ioport(m_tag);
    // Evaluating would dereference the missing port.
    if (!m_port)
        throw emu_fatalerror("Condition referencing non-existent ioport tag '%s'\n", m_tag);
}

// Conditions are compared by the text of their tags, not by port. collapse_fields() needs the
// comparison while the definitions are still being built, when no condition has been bound to its
// port yet.
bool ioport_condition::operator==(ioport_condition const &rhs) const noexcept
{
    if (m_condition != rhs.m_condition || m_mask != rhs.m_mask || m_value != rhs.m_value)
        return false;
    if (!m_tag || !rhs.m_tag)
        return m_tag == rhs.m_tag;
    return std::strcmp(m_tag, rhs.m_tag) == 0;
}

ioport_setting::ioport_setting(ioport_field &field, ioport_value value, char const *name) noexcept
    : m_field(field), m_value(value), m_name(name)
{
}

//**************************************************************************
//  ioport_field
//**************************************************************************

ioport_field_live::ioport_field_live(ioport_field &field)
    : value(field.defvalue()), toggle(field.toggle()), joydir(digital_joystick::JOYDIR_COUNT)
{
    // The unresolved sequence is copied, so a field without its own codes keeps the "default" mark
    // instead of a copy of the type's codes. seq() then looks the codes up on each call, and a
    // later change in the type table still reaches this field.
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        seq[seqtype] = field.defseq_unresolved(input_seq_type(seqtype));

    // The analog state lives in the port's list and the field keeps its address, so that container
    // must not move its elements when it grows. The port's own live state has to exist first, as
    // ioport_port::init_live_state() sees to.
    if (field.is_analog())
        analog = &field.port().live().analoglist.emplace_back(field);
    if (field.is_digital_joystick())
    {
        // Joystick types come in groups of four directions, so the quotient picks the stick and
        // add_axis() takes the remainder for the direction. A type 6 above IPT_JOYSTICK_UP belongs
        // to stick 1, direction 2. Fields of the same player and stick share one object, which is
        // what lets opposite directions cancel.
        joystick = &field.manager().digjoystick(field.player(), (field.type() - IPT_JOYSTICK_UP) / 4);
        joydir = joystick->add_axis(field);
    }

    // Unnamed keyboard keys are called by their characters.
    if (field.type_class() == INPUT_CLASS_KEYBOARD && !field.specific_name())
    {
        // One name per shift state, up to the first state without characters, each padded to two
        // columns and followed by a space. A key with 'a' and 'A' becomes "a  A" after trimming.
        // The text is built once and kept, and ioport_field::name() prefers it to the other names.
        std::string generated;
        for (int which = 0; which < 4; ++which)
        {
            if (field.keyboard_codes(which).empty())
                break;
            generated += util::string_format("%-*s ", 2, field.key_name(which));
        }
        name = std::string(strtrimspace(generated));
        if (name.empty())
            name = "Unnamed Key";
    }
}

// The field's sequences start with the "default" mark, which means "use the type's". The default
// value is cut to the mask here, so later code can shift and combine it without masking again.
ioport_field::ioport_field(ioport_port &port, ioport_type type, ioport_value defvalue, ioport_value maskbits,
                           char const *name)
    : m_port(port), m_modcount(port.modcount()), m_mask(maskbits), m_defvalue(defvalue & maskbits), m_type(type),
      m_name(name), m_read(port.device()), m_write(port.device()), m_max(maskbits), m_crosshair_mapper(port.device())
{
    for (osd::input_seq &seq : m_seq)
        seq.set_default();

    // A device may replace the defaults of its switches: the list ends at a null tag, the mask
    // must match exactly, and the last match wins because the loop does not stop. These types also
    // become toggles, so their state lives in the live value and reaches the port through the
    // default bits and not as a pressed key.
    if (type == IPT_DIPSWITCH || type == IPT_CONFIG)
    {
        device_t &device = port.device();
        if (port_default_override const *overrides = device.port_default_overrides())
            for (; overrides->tag; ++overrides)
                if (overrides->mask == m_mask && device.subtag(overrides->tag) == port.tag())
                    m_defvalue = overrides->defvalue & m_mask;
        m_flags |= FIELD_FLAG_TOGGLE;
    }
}

ioport_field::~ioport_field() = default;

device_t &ioport_field::device() const noexcept
{
    return m_port.device();
}

ioport_manager &ioport_field::manager() const
{
    return m_port.manager();
}

running_machine &ioport_field::machine() const
{
    return m_port.machine();
}

// The first name found wins: the one generated for a keyboard key, then the one in the definition,
// then the one from the type table. In the player groups the definition's name may contain "%p"
// too.
std::string ioport_field::name() const
{
    if (m_live && !m_live->name.empty())
        return m_live->name;
    ioport_manager const &ports = manager();
    if (m_name)
    {
        ioport_group const group = ports.type_group(m_type, m_player);
        if (group >= IPG_PLAYER1 && group <= IPG_PLAYER10)
            return substitute_player(m_name, m_player);
        return m_name;
    }
    return ports.type_name(m_type, m_player);
}

// The search goes from the user's sequence to the field's own and then to the type table, and
// passes on only at the "default" mark. An empty sequence is not a default: it ends the search, so
// a control the user has cleared stays without input.
osd::input_seq const &ioport_field::seq(input_seq_type seqtype) const noexcept
{
    if (m_live && !m_live->seq[seqtype].is_default())
        return m_live->seq[seqtype];
    return defseq(seqtype);
}

osd::input_seq const &ioport_field::defseq(input_seq_type seqtype) const noexcept
{
    if (!m_seq[seqtype].is_default())
        return m_seq[seqtype];
    return m_port.device().machine().ioport().type_seq(m_type, m_player, seqtype);
}

// The order of the tests matters. Keypad and keyboard types are listed under IPG_OTHER, so testing
// that group first would class keys as miscellaneous, and the names that the live state generates
// for keyboard keys would no longer be made.
ioport_type_class ioport_field::type_class() const noexcept
{
    ioport_group const group = m_port.device().machine().ioport().type_group(m_type, m_player);
    if (group >= IPG_PLAYER1 && group <= IPG_PLAYER10)
        return INPUT_CLASS_CONTROLLER;
    if (m_type == IPT_KEYPAD || m_type == IPT_KEYBOARD)
        return INPUT_CLASS_KEYBOARD;
    if (m_type == IPT_CONFIG)
        return INPUT_CLASS_CONFIG;
    if (m_type == IPT_DIPSWITCH)
        return INPUT_CLASS_DIPSWITCH;
    if (group == IPG_OTHER || (group == IPG_INVALID && m_name))
        return INPUT_CLASS_MISC;
    return INPUT_CLASS_INTERNAL;
}

// Setting values are stored in the mask's position, so they compare directly with the live value.
// "INVALID" also comes back when the matching setting exists but its condition disables it at the
// moment.
char const *ioport_field::setting_name() const
{
    ioport_value const value = m_live->value;
    for (ioport_setting const &setting : m_settinglist)
        if (setting.enabled() && setting.value() == value)
            return setting.name();
    return "INVALID";
}

// Only the first enabled setting is compared. A live value that matches no setting therefore
// counts as having a previous one, and select_previous_setting() then moves to the first enabled
// setting.
bool ioport_field::has_previous_setting() const
{
    for (ioport_setting const &setting : m_settinglist)
        if (setting.enabled())
            return setting.value() != m_live->value;
    return false;
}

// The loop remembers the last enabled setting before the match. With settings 0, 1, 2 and the
// value 2, it stops with 1 remembered. With the value 0 nothing precedes the match, so the loop
// runs on to the end and remembers 2, which makes the selection wrap round.
void ioport_field::select_previous_setting()
{
    ioport_setting const *last = nullptr;
    bool found_match = false;
    for (ioport_setting const &setting : m_settinglist)
    {
        if (!setting.enabled())
            continue;
        if (setting.value() == m_live->value)
        {
            found_match = true;
            if (last)
                break;
        }
        last = &setting;
    }

    // Nothing matched: the first enabled setting.
    if (!found_match)
    {
        for (ioport_setting const &setting : m_settinglist)
            if (setting.enabled())
            {
                m_live->value = setting.value();
                return;
            }
        return;
    }
    m_live->value = last->value();
}

// True only when an enabled setting follows the current one. select_next_setting() does not depend
// on this answer: past the last setting it wraps to the first.
bool ioport_field::has_next_setting() const
{
    bool found = false;
    for (ioport_setting const &setting : m_settinglist)
    {
        if (!setting.enabled())
            continue;
        if (found)
            return true;
        if (setting.value() == m_live->value)
            found = true;
    }
    return false;
}

// The first enabled setting is kept as the fallback. It serves both when the current value is the
// last in the list and when it matches nothing; if no setting is enabled, the value stays
// unchanged.
void ioport_field::select_next_setting()
{
    ioport_setting const *first = nullptr;
    ioport_setting const *next = nullptr;
    bool found = false;
    for (ioport_setting const &setting : m_settinglist)
    {
        if (!setting.enabled())
            continue;
        if (!first)
            first = &setting;
        if (found)
        {
            next = &setting;
            break;
        }
        if (setting.value() == m_live->value)
            found = true;
    }
    if (next)
        m_live->value = next->value();
    else if (first)
        m_live->value = first->value();
}

// The sequences are read through seq(), so they are the ones in force and not the "default" mark.
// Handing them back unchanged to set_user_settings() stores them as the field's own, after which
// the field no longer follows changes to its type.
void ioport_field::get_user_settings(user_settings &settings) const
{
    settings = user_settings();
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        settings.seq[seqtype] = seq(input_seq_type(seqtype));
    if (m_live)
        settings.cfg = m_live->cfg;
    if (!m_settinglist.empty() || m_type == IPT_ADJUSTER)
        settings.value = m_live->value;
    if (analog_field const *const analog = m_live->analog)
    {
        settings.sensitivity = analog->sensitivity();
        settings.delta = analog->delta();
        settings.centerdelta = analog->centerdelta();
        settings.reverse = analog->reverse();
    }
    settings.toggle = m_live->toggle;
}

// A sequence marked as default makes the field follow its definition again. The sensitivity goes
// through its setter because the accumulator limits are derived from it; the other analog values
// have nothing derived from them and are stored directly.
void ioport_field::set_user_settings(user_settings const &settings)
{
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
    {
        if (settings.seq[seqtype].is_default())
            m_live->seq[seqtype].set_default();
        else
            m_live->seq[seqtype] = settings.seq[seqtype];
        m_live->cfg[seqtype] = settings.cfg[seqtype];
    }
    if (!m_settinglist.empty() || m_type == IPT_ADJUSTER)
        m_live->value = settings.value;
    if (analog_field *const analog = m_live->analog)
    {
        analog->set_sensitivity(settings.sensitivity);
        analog->m_delta = settings.delta;
        analog->m_centerdelta = settings.centerdelta;
        analog->m_reverse = settings.reverse;
    }
    m_live->toggle = settings.toggle;
}

// On an analog field this overrides the position until clear_value(), in the field's own units
// without the mask's shift. On a digital field any value but 0 presses it, and the press is seen
// at the next frame update.
void ioport_field::set_value(ioport_value value)
{
    if (is_analog() && m_live && m_live->analog)
        m_live->analog->set_value(s32(value));
    else
        m_digital_value = value != 0;
}

void ioport_field::clear_value()
{
    if (is_analog() && m_live && m_live->analog)
        m_live->analog->clear_value();
    else
        m_digital_value = false;
}

// Scale and offset are applied to the fraction of the analog range, and the mapper, if there is
// one, gets the result. With scale -1 and offset 0, a fraction of 0.25 gives -1 * (0.25 - 1) =
// 0.75, so the result stays within 0 to 1 while it runs backwards.
float ioport_field::crosshair_read() const
{
    if (!m_live || !m_live->analog)
        return 0.0f;
    float const fraction = m_live->analog->crosshair_read();
    // A negative scale mirrors the axis.
    float const position =
        m_crosshair_scale * ((m_crosshair_scale < 0.0f) ? fraction - 1.0f : fraction) + m_crosshair_offset;
    return m_crosshair_mapper.isnull() ? position : m_crosshair_mapper(position);
}

// The index is the shift state, 0 to 3, filled in the order of the field_add_char() calls. The
// second character counts only if the first is present.
std::vector<char32_t> ioport_field::keyboard_codes(int which) const
{
    if (which < 0 || which >= 4)
        throw emu_fatalerror("Tried to access keyboard_code with out-of-range index %d\n", which);
    std::vector<char32_t> result;
    if (m_chars[which][0])
    {
        result.push_back(m_chars[which][0]);
        if (m_chars[which][1])
            result.push_back(m_chars[which][1]);
    }
    return result;
}

std::string ioport_field::key_name(int which) const
{
    std::vector<char32_t> const codes = keyboard_codes(which);
    return key_name(codes.empty() ? char32_t(0) : codes[0]);
}

std::string ioport_field::key_name(char32_t ch)
{
    struct key_entry
    {
        char32_t code;
        char const *name;
    };
    // Keys without a character get codes that start at UCHAR_ZELKKEY_BEGIN and follow the host
    // item ids, so one lookup can serve characters and special keys alike.
    static constexpr auto KEY = [](input_item_id id) constexpr
    {
        return char32_t(u32(UCHAR_ZELKKEY_BEGIN) + u32(id));
    };
    static constexpr key_entry NAMES[] = {
        {8, "Backspace"},
        {9, "Tab"},
        {12, "Clear"},
        {13, "Enter"},
        {27, "Esc"},
        {32, "Space"},
        {UCHAR_SHIFT_1, "Shift"},
        {UCHAR_SHIFT_2, "Ctrl"},
        {KEY(ITEM_ID_ESC), "Esc"},
        {KEY(ITEM_ID_INSERT), "Insert"},
        {KEY(ITEM_ID_DEL), "Delete"},
        {KEY(ITEM_ID_HOME), "Home"},
        {KEY(ITEM_ID_END), "End"},
        {KEY(ITEM_ID_PGUP), "Page Up"},
        {KEY(ITEM_ID_PGDN), "Page Down"},
        {KEY(ITEM_ID_LEFT), "Cursor Left"},
        {KEY(ITEM_ID_RIGHT), "Cursor Right"},
        {KEY(ITEM_ID_UP), "Cursor Up"},
        {KEY(ITEM_ID_DOWN), "Cursor Down"},
        {KEY(ITEM_ID_SLASH_PAD), "Keypad /"},
        {KEY(ITEM_ID_ASTERISK), "Keypad *"},
        {KEY(ITEM_ID_MINUS_PAD), "Keypad -"},
        {KEY(ITEM_ID_PLUS_PAD), "Keypad +"},
        {KEY(ITEM_ID_DEL_PAD), "Keypad ."},
        {KEY(ITEM_ID_ENTER_PAD), "Keypad Enter"},
        {KEY(ITEM_ID_BS_PAD), "Keypad Backspace"},
        {KEY(ITEM_ID_TAB_PAD), "Keypad Tab"},
        {KEY(ITEM_ID_00_PAD), "Keypad 00"},
        {KEY(ITEM_ID_000_PAD), "Keypad 000"},
        {KEY(ITEM_ID_COMMA_PAD), "Keypad ,"},
        {KEY(ITEM_ID_EQUALS_PAD), "Keypad ="},
        {KEY(ITEM_ID_PRTSCR), "Print Screen"},
        {KEY(ITEM_ID_PAUSE), "Pause"},
        {KEY(ITEM_ID_LSHIFT), "Left Shift"},
        {KEY(ITEM_ID_RSHIFT), "Right Shift"},
        {KEY(ITEM_ID_LCONTROL), "Left Ctrl"},
        {KEY(ITEM_ID_RCONTROL), "Right Ctrl"},
        {KEY(ITEM_ID_LALT), "Left Alt"},
        {KEY(ITEM_ID_RALT), "Right Alt"},
        {KEY(ITEM_ID_SCRLOCK), "Scroll Lock"},
        {KEY(ITEM_ID_NUMLOCK), "Num Lock"},
        {KEY(ITEM_ID_CAPSLOCK), "Caps Lock"},
        {KEY(ITEM_ID_LWIN), "Left Win"},
        {KEY(ITEM_ID_RWIN), "Right Win"},
        {KEY(ITEM_ID_MENU), "Menu"},
        {KEY(ITEM_ID_CANCEL), "Break"},
    };
    // The table is searched before the character itself is tried. Otherwise the space would give a
    // blank name, and the special codes would be handed to the UTF-8 conversion.
    for (key_entry const &entry : NAMES)
        if (entry.code == ch)
            return entry.name;
    // The function and keypad digit names are computed from the distance to the first key of the
    // run, which relies on these item ids being consecutive and in order.
    if (ch >= KEY(ITEM_ID_F1) && ch <= KEY(ITEM_ID_F20))
        return util::string_format("F%d", int(ch - KEY(ITEM_ID_F1)) + 1);
    if (ch >= KEY(ITEM_ID_0_PAD) && ch <= KEY(ITEM_ID_9_PAD))
        return util::string_format("Keypad %d", int(ch - KEY(ITEM_ID_0_PAD)));
    if (ch > 0x7f || (ch >= 0x20 && ch < 0x7f))
        if (std::string utf8 = utf8_from_uchar(ch); !utf8.empty())
            return utf8;
    return "???";
}

// Reads a comma-separated list of switch positions, one for each bit of the mask. A name before a
// colon carries on to the entries after it, and "!" marks an inverted switch: "SW1:1,2,!3" gives
// SW1 positions 1, 2 and 3, the last one inverted, and fits a mask with three bits such as 0x07. A
// null location leaves the present list alone. Problems are added to the error text and parsing
// goes on.
void ioport_field::expand_diplocation(char const *location, std::string &errorbuf)
{
    if (!location)
        return;
    m_diploclist.clear();

    std::string_view const text(location);
    std::string name;
    bool named = false;
    bool reported_missing = false;
    std::size_t entries = 0;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t const comma = text.find(',', pos);
        std::string_view entry =
            text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        pos = comma == std::string_view::npos ? text.size() : comma + 1;
        ++entries;

        std::size_t const colon = entry.find(':');
        if (colon != std::string_view::npos)
        {
            name = std::string(entry.substr(0, colon));
            named = true;
            entry.remove_prefix(colon + 1);
        }
        else if (!named)
        {
            if (!reported_missing)
                errorbuf.append(util::string_format("Switch location '%s' missing switch name!\n", location));
            reported_missing = true;
            name = "UNK";
            named = true;
        }

        bool invert = false;
        if (!entry.empty() && entry.front() == '!')
        {
            invert = true;
            entry.remove_prefix(1);
        }

        // A number that does not read is reported, and the entry is still added with -1 narrowed
        // to 255, so the entries behind it keep their places in the list.
        int number = -1;
        std::string const digits(entry);
        char const *scan = digits.c_str();
        if (!scan_int(scan, number))
        {
            errorbuf.append(util::string_format("Switch location '%s' has invalid format!\n", location));
            number = -1;
        }
        m_diploclist.emplace_back(name, u8(number), invert);
    }

    if (std::size_t(std::popcount(m_mask)) != entries)
        errorbuf.append(
            util::string_format("Switch location '%s' does not describe enough bits for mask %X\n", location, m_mask));
}

//**************************************************************************
//  digital_joystick
//**************************************************************************

digital_joystick::direction_t digital_joystick::add_axis(ioport_field &field)
{
    // The remainder is also the bit number that frame_update() sets for this direction, so the
    // order of the joystick types, the direction values and the bit constants must agree.
    direction_t const direction = direction_t((field.type() - IPT_JOYSTICK_UP) % 4);
    auto &list = m_field[direction];
    list.insert(list.begin(), std::ref(field));
    return direction;
}

// Any field of a direction can press it, since the results are combined with OR. The sequences are
// tested here independently of the fields' own update, because a field needs the state of the
// whole stick to decide whether its direction counts.
void digital_joystick::frame_update(input_manager &input)
{
    u8 pressed = 0;
    for (int direction = 0; direction < JOYDIR_COUNT; ++direction)
        for (ioport_field &field : m_field[direction])
            if (input.seq_pressed(field.seq(SEQ_TYPE_STANDARD)))
                pressed |= u8(1 << direction);
    apply(pressed);
}

void digital_joystick::apply(u8 pressed) noexcept
{
    // The previous state is the one left after opposite directions were cancelled, not the raw
    // keys, so the change test below compares like with like.
    m_previous = m_current;
    m_current = pressed;

    // Opposite directions cancel.
    if ((m_current & (UP_BIT | DOWN_BIT)) == (UP_BIT | DOWN_BIT))
        m_current &= u8(~(UP_BIT | DOWN_BIT));
    if ((m_current & (LEFT_BIT | RIGHT_BIT)) == (LEFT_BIT | RIGHT_BIT))
        m_current &= u8(~(LEFT_BIT | RIGHT_BIT));

    // The 4-way choice must survive while a diagonal is held. Without this return the next frame
    // would find both directions in the previous state as well, and removing those bits would
    // leave no direction at all.
    if (m_current == m_previous)
        return;
    auto const diagonal = [](u8 bits) { return (bits & (UP_BIT | DOWN_BIT)) && (bits & (LEFT_BIT | RIGHT_BIT)); };
    // With right held and up then added, the previous state holds right, so only up remains. When
    // both arrive in one frame from the centre, nothing is removed at first, the result is still
    // diagonal, and the second test drops the vertical part.
    m_current4way = m_current;
    // The direction just added wins; from the centre, the horizontal one.
    if (diagonal(m_current4way))
        m_current4way &= u8(~m_previous);
    if (diagonal(m_current4way))
        m_current4way &= u8(~(UP_BIT | DOWN_BIT));
}

//**************************************************************************
//  ioport_port
//**************************************************************************

ioport_port::ioport_port(device_t &owner, std::string tag) : m_device(owner), m_tag(std::move(tag)) {}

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

ioport_manager &ioport_port::manager() const
{
    return machine().ioport();
}

// The port takes ownership, and the reference stays usable until collapse_fields() removes the
// field. Overlapping masks are not checked here: that is left to collapse_fields(), which relies
// on the fields being in the order of their definition.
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

// A field that shares any bit with the mask matches, and the first enabled one in list order is
// taken. Since enabling may depend on a condition that reads a port, a port with conditional
// fields can be asked only once ports are readable.
ioport_field *ioport_port::field(ioport_value mask) const
{
    for (ioport_field *field = first_field(); field; field = field->next())
        if ((field->mask() & mask) && field->enabled())
            return field;
    return nullptr;
}

// Takes the raw list apart and rebuilds it sorted by mask and free of overlaps that cannot
// coexist. It runs again for ports already processed whenever another device adds its definitions,
// so it has to accept its own result as input.
void ioport_port::collapse_fields(std::string &errorbuf)
{
    // Detach the list, then insert the fields again in their order.
    std::vector<std::unique_ptr<ioport_field>> detached;
    detached.reserve(m_fieldcount);
    while (m_fieldlist)
    {
        std::unique_ptr<ioport_field> next = std::move(m_fieldlist->m_next);
        detached.push_back(std::move(m_fieldlist));
        m_fieldlist = std::move(next);
    }
    m_fieldtail = nullptr;
    m_fieldcount = 0;

    // Bits used twice are an error only within one round of definitions. port_modify() raises the
    // count that new fields copy, so a field from a modification may replace earlier bits without
    // a message.
    ioport_value disallowed = 0;
    int lastmodcount = -1;
    for (std::unique_ptr<ioport_field> &field : detached)
    {
        if (field->modcount() != lastmodcount)
            disallowed = 0;
        lastmodcount = field->modcount();
        insert_field(std::move(field), disallowed, errorbuf);
    }
}

void ioport_port::insert_field(std::unique_ptr<ioport_field> &&newfield, ioport_value &disallowedbits,
                               std::string &errorbuf)
{
    // Conditional fields take no part in the duplicate check, since several of them may describe
    // the same bits for different states of the machine.
    if (newfield->condition().none())
    {
        if (newfield->mask() & disallowedbits)
            errorbuf.append(util::string_format("INPUT_TOKEN_FIELD specifies duplicate port bits (port=%s mask=%X)\n",
                                                m_tag, newfield->mask()));
        disallowedbits |= newfield->mask();
    }

    // Overlapping fields go, unless both have conditions and those differ.
    std::unique_ptr<ioport_field> *link = &m_fieldlist;
    ioport_field *previous = nullptr;
    while (*link)
    {
        ioport_field &field = **link;
        if ((field.mask() & newfield->mask()) &&
            (newfield->condition().none() || field.condition().none() || field.condition() == newfield->condition()))
        {
            // The node is held in a local owner while its successor moves into the link, so the
            // rest of the list does not go with it. If the removed field was the tail, the tail
            // falls back to the field before it, or to null in an empty list; otherwise
            // append_field() would later write through a dead pointer.
            std::unique_ptr<ioport_field> removed = std::move(*link);
            *link = std::move(removed->m_next);
            --m_fieldcount;
            if (m_fieldtail == removed.get())
                m_fieldtail = previous;
        }
        else
        {
            previous = &field;
            link = &field.m_next;
        }
    }

    // Before the first field whose whole mask exceeds the new field's lowest bit.
    ioport_value const lowbit = newfield->mask() & (~newfield->mask() + 1);
    // The masks are compared with the lowest set bit of the new one. A new mask 0x0c has the
    // lowest bit 0x04, so it goes behind 0x01 and 0x02 and in front of 0x30.
    link = &m_fieldlist;
    previous = nullptr;
    while (*link && (*link)->mask() <= lowbit)
    {
        previous = link->get();
        link = &(*link)->m_next;
    }
    ioport_field *const inserted = newfield.get();
    inserted->m_next = std::move(*link);
    *link = std::move(newfield);
    if (!inserted->m_next)
        m_fieldtail = inserted;
    ++m_fieldcount;
    (void)previous;
}

// The port's live object is made before the fields', because the constructor of an analog field's
// state adds itself to the list in it. The lists of dynamic and analog fields spare the later
// reads and writes a walk over all fields.
void ioport_port::init_live_state()
{
    m_live = std::make_unique<ioport_port_live>(manager());
    for (ioport_field *field = first_field(); field; field = field->next())
    {
        if (field->has_dynamic_read())
            m_live->readlist.emplace_back(*field);
        if (field->has_dynamic_write())
            m_live->writelist.emplace_back(*field);
        field->init_live_state();
    }

    // A callback or analog field whose condition reads its own port would read it again without end.
    auto const check = [this](ioport_field const &field)
    {
        if (field.condition().port() == this)
            throw emu_fatalerror("Condition of field reads its own port (port=%s mask=%X)\n", m_tag, field.mask());
    };
    for (dynamic_field const &dynamic : m_live->readlist)
        check(dynamic.field());
    for (analog_field const &analog : m_live->analoglist)
        check(analog.field());
    // Such a port needs no callback, no interpolation and no condition at the time of a read, so
    // read() can return two stored values combined. The flag is taken after the lists are complete
    // and is not computed again.
    m_live->plain = m_live->readlist.empty() && m_live->analoglist.empty();
}

ioport_value ioport_port::read() const
{
    if (!m_live || !m_live->manager.safe_to_read()) [[unlikely]]
        throw emu_fatalerror("Input ports cannot be read at init time!");
    // The digital part holds a 1 for each pressed bit, whatever the level the hardware uses; the
    // XOR with the defaults turns that into the port's levels. With the default 0xff and bit 0
    // pressed, the result is 0xff ^ 0x01 = 0xfe.
    ioport_value result = m_live->digital;
    // Ports of plain fields cannot reach another port while read.
    if (m_live->plain) [[likely]]
        return result ^ m_live->defvalue;

    // Conditions across ports may form a cycle: stop at the second visit.
    if (m_reading)
        throw emu_fatalerror("Input port '%s' read again while it is being read\n", m_tag);
    // The flag is cleared by a local object when the function is left, also when a callback or a
    // nested read throws. If it stayed set, the next read of this port would be taken for a cycle.
    m_reading = true;
    struct clear_flag
    {
        bool &flag;
        ~clear_flag() { flag = false; }
    } const guard{m_reading};
    // The order decides what the defaults act on. Callback values are put in before the XOR, so a
    // default bit of 1 inverts them; analog values replace their bits after it and are not
    // affected.
    for (dynamic_field &dynamic : m_live->readlist)
        dynamic.read(result);
    result ^= m_live->defvalue;
    for (analog_field &analog : m_live->analoglist)
        analog.read(result);
    return result;
}

// Bits outside the write mask keep their earlier output value. Only output fields are served here,
// at the time of the write; the other fields with a write callback are served once a frame from
// the port's read value. The XOR with the default gives an active-low output its logical state.
void ioport_port::write(ioport_value data, ioport_value mem_mask)
{
    m_live->outputvalue = (data & mem_mask) | (m_live->outputvalue & ~mem_mask);
    for (dynamic_field &dynamic : m_live->writelist)
        if (dynamic.field().type() == IPT_OUTPUT)
            dynamic.write(m_live->outputvalue ^ dynamic.field().defvalue());
}

// Rebuilds the default bits from the live values of the enabled fields. With flush the bits start
// from 0, so a field that has been disabled leaves nothing behind; without it, bits not covered by
// an enabled field keep their value from the pass before.
void ioport_port::update_defvalue(bool flush)
{
    if (flush)
        m_live->defvalue = 0;
    for (ioport_field *field = first_field(); field; field = field->next())
        if (field->enabled())
            m_live->defvalue = (m_live->defvalue & ~field->mask()) | (field->live().value & field->mask());
}

// The pressed bits are collected anew each frame: a field only sets its bits, and letting go of a
// key works because the sum starts from 0.
void ioport_port::frame_update()
{
    m_live->digital = 0;
    for (ioport_field *field = first_field(); field; field = field->next())
        field->frame_update(m_live->digital);
}

//**************************************************************************
//  live fields
//**************************************************************************

// A mask of 0 has no lowest bit: such a field shifts by 0 and contributes nothing.
dynamic_field::dynamic_field(ioport_field &field)
    : m_field(field), m_shift(field.mask() ? u8(std::countr_zero(field.mask())) : 0),
      m_oldval(field.defvalue() >> m_shift)
{
}

// A callback delivers its value aligned to bit 0. With mask 0xf0 the shift is 4, so a returned 0x5
// becomes 0x50, and bits beyond the mask are cut off. A disabled field leaves the bits as they are
// and does not call back.
void dynamic_field::read(ioport_value &result)
{
    ioport_field &field = m_field;
    if (!field.enabled())
        return;
    ioport_value const newval = field.m_read();
    m_oldval = newval;
    result = (result & ~field.mask()) | ((newval << m_shift) & field.mask());
}

// The callback runs only when the field's own bits change. The first comparison is with the
// default value, so a first write equal to the default is not reported. The new value is stored
// before the call, so a write from inside the callback compares with the current state.
void dynamic_field::write(ioport_value value)
{
    ioport_field &field = m_field;
    if (!field.enabled() || !field.mask())
        return;
    ioport_value const newval = (value & field.mask()) >> m_shift;
    if (newval != m_oldval)
    {
        ioport_value const oldval = m_oldval;
        m_oldval = newval;
        field.m_write(field, field.m_write_param, oldval, newval);
    }
}

//**************************************************************************
//  analog fields
//**************************************************************************

namespace
{

// Scale factors are fixed-point numbers with 24 fraction bits, so this is 1.0 and a shift right by
// 24 returns to whole units.
constexpr s64 FACTOR_ONE = s64(1) << 24;

constexpr s32 saturate(s64 value) noexcept
{
    return s32(std::clamp<s64>(value, INT32_MIN, INT32_MAX));
}

// The factor that maps a span of a units onto b; 0 for an empty span.
constexpr s64 make_factor(s64 a, s64 b) noexcept
{
    return b ? s64((__int128(a) * FACTOR_ONE) / b) : 0;
}

// Both divisions truncate toward zero; the wide product only where 64 bits overflow.
constexpr s64 apply_factor(s64 value, s64 factor) noexcept
{
    // A shift alone rounds down, so a negative product first gets the largest fraction added. Half
    // of -1 is -2^23 as a product; with 2^24 - 1 added it shifts to 0, where the plain shift would
    // give -1. This way positions on both sides of the centre shrink evenly.
    s64 product;
    if (!__builtin_mul_overflow(value, factor, &product)) [[likely]]
        return (product + (product < 0 ? FACTOR_ONE - 1 : 0)) >> 24;
    return s64((__int128(value) * factor) / FACTOR_ONE);
}

// The reciprocal of a factor, in the same format, since 2^48 is 1.0 squared. The factor for 1/512
// is 2^15, its reciprocal is 2^33, and that multiplies by 512. It converts key steps given in
// field units into accumulator units.
constexpr s64 key_factor(s64 factor) noexcept
{
    return factor ? (s64(1) << 48) / factor : 0;
}

} // namespace

// Two scales meet here. The m_adj values are in the field's units, shifted down to bit 0; the
// accumulator and its limits are in host units, from -65536 to 65536 for absolute controls and 512
// per step for relative ones. The constructor works out the factors between them from the field's
// type, range and default, and throws for a type it does not know.
analog_field::analog_field(ioport_field &field)
    : m_field(field), m_shift(field.mask() ? u8(std::countr_zero(field.mask())) : 0),
      m_adjdefvalue(s32(field.defvalue() & field.mask()) >> m_shift),
      m_adjmin(s32(field.minval() & field.mask()) >> m_shift), m_adjmax(s32(field.maxval() & field.mask()) >> m_shift),
      m_adjoverride(m_adjdefvalue), m_sensitivity(std::max<s32>(field.sensitivity(), 1)),
      m_reverse(field.analog_reverse()), m_delta(field.delta()), m_centerdelta(field.centerdelta()),
      m_minimum(INPUT_ABSOLUTE_MIN), m_maximum(INPUT_ABSOLUTE_MAX)
{
    // A field with no span reads its default: nothing scales, nothing wraps.
    bool zero_span = m_adjmin == m_adjmax;
    bool positional = false;
    switch (field.type())
    {
    // Pedals rest at the low end of their travel and not in the middle, so both the centre and the
    // starting position are put there. Everything else about them is the same as for sticks and
    // paddles, hence the fall-through.
    case IPT_PEDAL:
    case IPT_PEDAL2:
    case IPT_PEDAL3:
        m_center = INPUT_ABSOLUTE_MIN;
        m_accum = apply_inverse_sensitivity(m_center);
        [[fallthrough]];
    case IPT_AD_STICK_X:
    case IPT_AD_STICK_Y:
    case IPT_AD_STICK_Z:
    case IPT_PADDLE:
    case IPT_PADDLE_V:
        m_absolute = true;
        m_autocenter = true;
        m_interpolate = !field.analog_reset();
        break;
    case IPT_LIGHTGUN_X:
    case IPT_LIGHTGUN_Y:
        m_absolute = true;
        break;
    case IPT_POSITIONAL:
    case IPT_POSITIONAL_V:
    {
        // The maximum is the number of positions, neither masked nor shifted.
        s32 const positions = s32(field.maxval());
        positional = true;
        zero_span = positions < 1;
        // Maps the whole host travel, 131072 units, onto the number of positions. For 8 positions
        // the factor is 8 * 2^24 / 131072 = 1024: after 65536 is added, a raw value of -65536
        // gives position 0 and a raw value of 0 gives 65536 * 1024 / 2^24 = 4.
        m_positionalscale = make_factor(positions, 131072);
        m_adjmin = 0;
        m_adjmax = saturate(s64(positions) - 1);
        m_wraps = field.analog_wraps();
        break;
    }
    case IPT_DIAL:
    case IPT_DIAL_V:
    case IPT_TRACKBALL_X:
    case IPT_TRACKBALL_Y:
    case IPT_MOUSE_X:
    case IPT_MOUSE_Y:
        m_wraps = true;
        m_interpolate = !field.analog_reset();
        break;
    default:
        throw emu_fatalerror("Unknown analog port type -- don't know if it is absolute or not\n");
    }
    // Wrapping takes a remainder by the span, so a field without a span must not wrap. This has to
    // happen before the next test, which lets a positional control return to its centre exactly
    // when it does not wrap.
    if (zero_span)
        m_wraps = false;
    if (positional)
        m_autocenter = !m_wraps;

    if (m_absolute)
    {
        // With the default at one end, a single slope covers the full travel. A range of 0 to 255
        // with the default 0 gives 255 * 2^24 / 131072 = 32640; apply_settings() first moves the
        // position up by 65536, so -65536 reads 0 and 65536 reads 255. With the default at the
        // top, the result is counted down from the maximum.
        if (m_adjdefvalue == m_adjmin || m_adjdefvalue == m_adjmax)
        {
            m_single_scale = true;
            m_default_at_max = m_adjdefvalue == m_adjmax && m_adjdefvalue != m_adjmin;
            m_scalepos = m_scaleneg = make_factor(s64(m_adjmax) - m_adjmin, 131072);
            m_reverse_val = 65536;
        }
        else
        {
            // With the default inside the range, each side gets its own slope, so that both ends
            // are reached exactly. For 0 to 255 with the default 128, the upper half maps 65536
            // onto 127 units and the lower half maps it onto 128.
            m_scalepos = make_factor(s64(m_adjmax) - m_adjdefvalue, 65536);
            m_scaleneg = make_factor(s64(m_adjdefvalue) - m_adjmin, 65536);
            // A minimum above the maximum is a signed range in two's complement.
            if (m_adjmin > m_adjmax)
                m_scaleneg = -m_scaleneg;
        }
    }
    else
    {
        // Here too a minimum above the maximum stands for a signed range: 0x80 with the maximum
        // 0x7f becomes -128.
        if (m_adjmin > m_adjmax)
            m_adjmin = saturate(-s64(m_adjmin));
        if (m_wraps)
        {
            // For a wrapping range the maximum becomes exclusive, so that the difference of the
            // limits is the number of values: 0 to 255 turns into 0 to 256. Without this, a full
            // turn would be one step short and the highest value would not occur.
            m_adjmax = saturate(s64(m_adjmax) + 1);
            // A range that wraps onto itself has no span either.
            if (m_adjmax == m_adjmin)
            {
                zero_span = true;
                m_wraps = false;
            }
        }
        // The limits are distances from the default, at 512 units per step. A wrapping range 0 to
        // 255 with the default 128 runs from -65536 to 65536 in the accumulator.
        m_minimum = saturate((s64(m_adjmin) - m_adjdefvalue) * INPUT_RELATIVE_PER_PIXEL);
        m_maximum = saturate((s64(m_adjmax) - m_adjdefvalue) * INPUT_RELATIVE_PER_PIXEL);
        m_scalepos = m_scaleneg = make_factor(1, INPUT_RELATIVE_PER_PIXEL);
        // Reversing subtracts the position from the sum of the limits. A wrapping range has an
        // exclusive maximum, so a little is taken off: for 0 to 255 with the default 0, the sum is
        // 131072, and 131072 - 512 = 130560 sends position 0 to step 255.
        if (!field.analog_reset())
            m_reverse_val =
                saturate(s64(m_maximum) + m_minimum - (m_wraps ? (positional ? 1 : INPUT_RELATIVE_PER_PIXEL) : 0));
    }
    // The key factors are reciprocals of the scales and are derived before a field without a span
    // has its factors cleared. With all of them at 0, keys and host axes cannot move such a field
    // away from its default.
    m_keyscalepos = key_factor(m_scalepos);
    m_keyscaleneg = key_factor(m_scaleneg);
    if (zero_span)
        m_scalepos = m_scaleneg = m_keyscalepos = m_keyscaleneg = m_positionalscale = 0;
    // This comes last because it derives the accumulator's clamps from the limits set above. The
    // constructor has already stored the value itself, since the starting position of a pedal
    // depends on it.
    set_sensitivity(m_sensitivity);
}

void analog_field::set_sensitivity(s32 sensitivity) noexcept
{
    // Every conversion divides by it.
    m_sensitivity = std::max<s32>(sensitivity, 1);
    // The clamps apply to the accumulator before the sensitivity does. At 50 percent a limit of
    // 65536 becomes 131072, so the control has to travel twice as far but still reaches its end.
    // Code that changes the sensitivity must come through here, or the clamps go stale.
    m_clamp_max = apply_inverse_sensitivity(m_maximum);
    m_clamp_min = apply_inverse_sensitivity(m_minimum);
}

ioport_manager &analog_field::manager() const
{
    return m_field.manager();
}

s32 analog_field::apply_inverse_sensitivity(s32 value) const
{
    return saturate(s64(value) * 100 / m_sensitivity);
}

s32 analog_field::apply_sensitivity(s32 value) const
{
    s64 const product = s64(value) * m_sensitivity;
    // Below 2^50 the double quotient lies nearer to the exact one than to any other half, so the
    // integer form rounds alike.
    constexpr s64 exact = s64(1) << 50;
    // Adding or subtracting half of the divisor rounds to the nearest value, with halves going
    // away from 0, as std::round does. At 50 percent a value of 3 gives (150 + 50) / 100 = 2, and
    // -3 gives -2.
    if (product < exact && product > -exact) [[likely]]
        return saturate((product + (product < 0 ? -50 : 50)) / 100);
    double const scaled = std::round(double(product) / 100.0);
    return saturate(s64(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX))));
}

s32 analog_field::apply_min_max(s32 value) const
{
    if (value > m_clamp_max)
        return m_clamp_max;
    if (value < m_clamp_min)
        return m_clamp_min;
    return value;
}

// Turns an accumulator position into the field's value: clamp, sensitivity, reversal or offset,
// scale, default, wrap. It changes no state, so read() can call it for any interpolated position
// and crosshair_read() for the current one.
s32 analog_field::apply_settings(s32 value) const
{
    if (!m_wraps)
        value = apply_min_max(value);
    s64 result = apply_sensitivity(value);
    // For a single-slope field, reversal already contains the upward offset: 65536 minus a
    // position of -65536 is 131072, the full travel. So the offset is added only when the field is
    // not reversed.
    if (m_reverse)
        result = m_reverse_val - result;
    else if (m_single_scale)
        result += 65536;
    result = apply_factor(result, result < 0 ? m_scaleneg : m_scalepos);
    result = m_default_at_max ? m_adjmax - result : result + m_adjdefvalue;
    if (m_wraps)
    {
        // The remainder keeps the sign of the offset, so a negative one is counted back from the
        // exclusive maximum. With limits 0 and 256, a result of 260 becomes 4 and a result of -3
        // becomes 253.
        s64 const offset = result - m_adjmin;
        s64 const span = s64(m_adjmax) - m_adjmin;
        // The narrow division where both fit (a span of −1 only in the wide one: INT_MIN % −1 traps).
        s64 const remainder =
            (offset == s32(offset) && span > 0 && span == s32(span)) ? s32(offset) % s32(span) : offset % span;
        result = remainder + (remainder < 0 ? m_adjmax : m_adjmin);
    }
    return saturate(result);
}

// Moves the accumulator by one frame. A changed absolute axis sets the position and skips the keys
// for that frame; mouse movement and key steps are added up; released keys let a centring control
// drift back. An absolute axis on a relative field works as a speed: full deflection adds 65536 /
// 8 = 8192 a frame, which is 16 steps at sensitivity 100.
void analog_field::frame_update(running_machine &machine)
{
    bool const reset = m_field.analog_reset();
    input_manager &input = machine.input();
    // The function returns from several places, and the accumulator has to be brought back into
    // range after each of them, so a local object does it on the way out.
    struct rebase_after
    {
        analog_field &field;
        ~rebase_after() { field.rebase(); }
    } const guard{*this};

    if (!m_wraps)
        m_accum = apply_min_max(m_accum);
    // The position before this frame's movement is the start for interpolation: read() moves from
    // here to the new accumulator during the time until the next frame.
    m_previous = m_accum;

    input_item_class itemclass;
    s32 const rawvalue = input.seq_axis_value(m_field.seq(SEQ_TYPE_STANDARD), itemclass);
    s64 delta = 0;
    if (itemclass == ITEM_CLASS_ABSOLUTE)
    {
        // A changed absolute host value sets the position outright.
        if (m_absolute)
        {
            // Only a change of the host value counts. While the stick rests, the value is ignored
            // and keys can move the control, which they could not if the stick set the position
            // each frame. Clearing the digital flag keeps the automatic centring away from a
            // position the stick has set.
            if (rawvalue != m_previousanalog)
            {
                m_previousanalog = rawvalue;
                m_accum = apply_inverse_sensitivity(rawvalue);
                m_lastdigital = false;
                return;
            }
        }
        else if (m_positionalscale != 0)
        {
            if (rawvalue != m_previousanalog)
            {
                // For a control with 8 positions, the default 0 and no wrap, a raw value of 65536
                // gives 8 * 512 = 4096, which the minimum with the limit cuts to 3584, position 7.
                // A control that resets each frame has no position to keep and takes the raw value
                // directly.
                m_previousanalog = rawvalue;
                if (reset)
                    m_accum = apply_inverse_sensitivity(rawvalue);
                else
                {
                    // Every position over the axis' travel; the top end does not roll over.
                    s64 const position = apply_factor(s64(rawvalue) + 65536, m_positionalscale);
                    s64 const target = std::min<s64>(position * INPUT_RELATIVE_PER_PIXEL + m_minimum, m_maximum);
                    m_accum = apply_inverse_sensitivity(saturate(target));
                }
                m_lastdigital = false;
                return;
            }
        }
        else if (rawvalue != 0)
        {
            // A deflected stick moves a relative control at a speed.
            m_accum = saturate(rawvalue / 8 + (reset ? 0 : s64(m_accum)));
            m_lastdigital = false;
            return;
        }
    }
    else if (itemclass == ITEM_CLASS_RELATIVE && rawvalue != 0)
    {
        delta = rawvalue;
        m_lastdigital = false;
    }

    // Key speeds are given in field units, so they are converted with the factor of the side the
    // control is on. On a relative field a key delta of 10 becomes 10 * 512 = 5120 accumulator
    // units, before the sensitivity is applied at read time.
    s64 const keyscale = (m_accum >= 0) ? m_keyscalepos : m_keyscaleneg;
    bool keypressed = false;
    if (input.seq_pressed(m_field.seq(SEQ_TYPE_DECREMENT)))
    {
        keypressed = true;
        // With a key delta of 0, a key moves the control by one unit per press and not per frame:
        // the digital flag, set below and cleared after release, blocks repeats while the key is
        // held.
        if (m_delta != 0)
            delta -= apply_factor(m_delta, keyscale);
        else if (!m_lastdigital)
            delta -= apply_factor(1, keyscale);
        m_lastdigital = true;
    }
    if (input.seq_pressed(m_field.seq(SEQ_TYPE_INCREMENT)))
    {
        keypressed = true;
        if (m_delta != 0)
            delta += apply_factor(m_delta, keyscale);
        else if (!m_lastdigital)
            delta += apply_factor(1, keyscale);
        m_lastdigital = true;
    }
    // A control that resets starts each frame from 0, so its accumulator holds one frame's
    // movement; the others add the movement to their position. The saturation keeps the sum within
    // 32 bits before the clamp of the next frame.
    m_accum = saturate(delta + (reset ? 0 : s64(m_accum)));

    // Centring starts only after keys have moved the control and been released, and goes on from
    // frame to frame because the flag stays set until the centre has been passed. A control placed
    // by a host axis stays where it is.
    if (m_autocenter && m_lastdigital && !keypressed)
    {
        s32 const center = apply_inverse_sensitivity(m_center);
        if (m_accum >= center)
        {
            // The return speed is in field units too. A step that would pass the centre stops on
            // it and clears the flag, so the control does not swing about the centre. With a
            // centring speed of 0 the control stays where the keys left it.
            s64 const moved = m_accum - apply_factor(m_centerdelta, m_keyscalepos);
            if (moved < center)
            {
                m_accum = center;
                m_lastdigital = false;
            }
            else
                m_accum = saturate(moved);
        }
        else
        {
            s64 const moved = m_accum + apply_factor(m_centerdelta, m_keyscaleneg);
            if (moved > center)
            {
                m_accum = center;
                m_lastdigital = false;
            }
            else
                m_accum = saturate(moved);
        }
    }
    // Without centring nothing else would clear the flag after a key is let go, and a control with
    // a key delta of 0 would then move just once.
    if (!m_autocenter && !keypressed)
        m_lastdigital = false;
}

void analog_field::rebase()
{
    // A wrapping control has no clamp, so turning it one way for long enough would drive the
    // accumulator into saturation. Above 2^30 in either direction it is brought back to about
    // 2^29.
    constexpr s64 limit = s64(1) << 30;
    constexpr s64 floor = s64(1) << 29;
    if (!m_wraps || (m_accum <= limit && m_accum >= -limit))
        return;
    // A whole number of the field's periods at this sensitivity changes no value read from it.
    s64 const period = (s64(m_adjmax) - m_adjmin) * INPUT_RELATIVE_PER_PIXEL * 100 / std::gcd(100, m_sensitivity);
    // A usable period fits into the gap between the two bounds, 2^29, at least twice, so the step
    // below is not 0. For a span of 256 at sensitivity 50 the period is 256 * 512 * 100 / 50 =
    // 262144, which the sensitivity turns into 131072, exactly 256 steps.
    if (period <= 0 || period > (s64(1) << 28))
        return;
    s64 const magnitude = m_accum < 0 ? -s64(m_accum) : s64(m_accum);
    // The previous position moves by the same amount, because interpolation works on the distance
    // between the two. If only one moved, a read in mid-frame would sweep across the whole step.
    s64 const step = ((magnitude - floor) / period) * period * (m_accum < 0 ? -1 : 1);
    m_accum = saturate(m_accum - step);
    m_previous = saturate(m_previous - step);
}

void analog_field::read(ioport_value &result)
{
    if (!m_field.enabled())
        return;
    ioport_value value;
    // An override is used as it is: interpolation, sensitivity, remapping and inversion are all
    // skipped, and just the shift and the mask apply.
    if (m_use_adjoverride)
        value = ioport_value(m_adjoverride);
    else
    {
        s32 position = m_accum;
        // A read between two frames gives a position in between, so a game that samples a dial
        // several times a frame sees steady movement. Controls that reset are not interpolated,
        // since their accumulator is a movement and not a position.
        if (m_interpolate)
            position = m_field.port().live().manager.frame_interpolate(m_previous, m_accum);
        s32 adjusted = apply_settings(position);
        if (ioport_value const *const table = m_field.remap_table())
        {
            // Tables cover the field's values: the index stays within its range and its bits.
            if (m_adjmin <= m_adjmax)
                adjusted = std::clamp(adjusted, m_adjmin, m_adjmax);
            value = table[ioport_value(adjusted) & (m_field.mask() >> m_shift)];
        }
        else
            value = ioport_value(adjusted);
        // Inversion comes after the remap table, so a table lists the values before inversion. The
        // bits above the field that this sets are removed by the mask below.
        if (m_field.analog_invert())
            value = ~value;
    }
    result = (result & ~m_field.mask()) | ((value << m_shift) & m_field.mask());
}

float analog_field::crosshair_read() const
{
    // The second division below needs a range with a span. A field without one reports the start
    // of its range.
    if (m_adjmax == m_adjmin || (m_scalepos == 0 && m_scaleneg == 0))
        return 0.0f;
    // Gives the current position as a fraction of the range, without interpolation: 128 in a range
    // of 0 to 255 is about 0.5. The mask brings the result back to the bits the port would show.
    s64 const value = apply_settings(m_accum) & s32(m_field.mask() >> m_shift);
    return float(value - m_adjmin) / float(s64(m_adjmax) - m_adjmin);
}

// The value is in field units and is limited to the range on entry, since read() passes it on
// without clamping it again. It stays in force until clear_value(), while the accumulator goes on
// moving underneath.
void analog_field::set_value(s32 value)
{
    m_use_adjoverride = true;
    m_adjoverride = (value < m_adjmin) ? m_adjmin : std::min(value, m_adjmax);
}

void analog_field::clear_value()
{
    m_use_adjoverride = false;
    m_adjoverride = m_adjdefvalue;
}

void ioport_field::init_live_state()
{
    // Delegates bind once; a bad target fails with the delegate's own error.
    m_read.resolve();
    m_write.resolve();
    m_crosshair_mapper.resolve();

    // The state is made before the conditions are bound. Making it also enters the field into the
    // port's analog list and the shared joystick, so this method must run once for each field.
    m_live = std::make_unique<ioport_field_live>(*this);
    m_condition.initialize(device());
    for (ioport_setting &setting : m_settinglist)
        setting.condition().initialize(setting.field().device());
}

void ioport_field::frame_update(ioport_value &result)
{
    // A field whose condition fails adds nothing and its key state is not tracked. If the key is
    // already held when the field becomes enabled, that can count as a fresh press.
    if (!enabled())
        return;
    // Analog fields contribute through their accumulator at read time and set no digital bits.
    // They are updated before the menu test, so they keep moving while a menu is open.
    if (m_live->analog)
    {
        m_live->analog->frame_update(machine());
        return;
    }

    running_machine &mach = machine();
    // With a menu open, key presses belong to the menu: the field sets no bits and the port sees
    // it as released.
    if (ui_manager *const ui = mach.ui(); ui && ui->is_menu_active())
        return;

    // While the field is locked out, host keys are ignored and only a press made through
    // set_value() passes. Impulses, toggles and coin handling are skipped as well.
    if (m_live->lockout)
    {
        if (m_digital_value)
            result |= m_mask;
        return;
    }

    // The comparison with the last state finds the frame in which the key goes down. Impulses and
    // toggles act on that edge alone; otherwise a held key would step a setting each frame.
    bool curstate = m_digital_value || mach.input().seq_pressed(seq(SEQ_TYPE_STANDARD));
    bool const changed = curstate != m_live->last;
    m_live->last = curstate;

    // The option has three cases: below 0 it turns impulses off for every field, 0 leaves each
    // field its own length, and above 0 it replaces the length for coin inputs and for fields that
    // already have one.
    int effective = m_impulse;
    int const option = mach.options().coin_impulse();
    if (option < 0)
        effective = 0;
    else if (option > 0 && (is_coin() || m_impulse))
        effective = option;
    // The countdown is a u8: a longer impulse would wrap to nothing.
    effective = std::clamp(effective, 0, 255);

    if (changed && curstate)
    {
        // An impulse still running is not restarted by another press, so the length of the pulse
        // the machine sees does not depend on how fast the key is tapped.
        if (effective && m_live->impulse == 0)
            m_live->impulse = u8(effective);
        if (m_live->toggle)
        {
            if (m_settinglist.empty())
                m_live->value ^= m_mask;
            else
                select_next_setting();
        }
    }

    // The field reads as pressed for exactly the impulse's length. With 2, the press sets the
    // counter to 2, two frames report the key and count down to 0, and the third reports it
    // released even if it is still held.
    if (effective)
    {
        curstate = m_live->impulse != 0;
        if (curstate)
            --m_live->impulse;
    }

    // The state of a toggle is in its live value, which reaches the port through the default bits
    // at the next frame. Setting the digital bit as well would flip it a second time for as long
    // as the key is held.
    if (m_live->toggle)
        curstate = false;

    // A direction counts only if the stick as a whole allows it: a 4-way stick gives one direction
    // at a time, the others lose just opposite pairs. Presses made through set_value() and 16-way
    // sticks bypass this, and the option can switch it off.
    if (curstate && !m_digital_value && m_live->joystick && m_way != 16 && !mach.options().joystick_contradictory())
    {
        u8 const bits = (m_way == 4) ? m_live->joystick->current4way() : m_live->joystick->current();
        if (!(bits & (1 << m_live->joydir)))
            curstate = false;
    }

    // Runs after the impulse and so can also suppress a coin pulse under way. If the coin_lockout
    // option is 0, the coin passes despite the lockout and, in verbose mode, a message says so.
    if (curstate && is_coin() && mach.bookkeeping().coin_lockout_get_state(m_type - IPT_COIN1))
    {
        bool const verbose = mach.options().int_value(emu_options::OPTION_VERBOSE) != 0;
        ui_manager *const ui = mach.ui();
        if (mach.options().int_value("coin_lockout") != 0)
        {
            if (verbose && ui)
                ui->popup_time_string(3, util::string_format("Coinlock disabled %s.", name()));
            curstate = false;
        }
        else if (verbose && ui)
            ui->popup_time_string(3, util::string_format("Coinlock disabled, but broken through %s.", name()));
    }

    if (curstate)
        result |= m_mask;
}

//**************************************************************************
//  definitions
//**************************************************************************

void ioport_list::append(device_t &device, std::string &errorbuf)
{
    ioport_constructor const constructor = device.input_ports();
    if (!constructor)
        return;
    errorbuf.clear();
    (*constructor)(device, *this, errorbuf);
    // A device can modify the ports of others, so every port in the list is collapsed again and
    // not only those it has just added.
    for (auto &entry : *this)
        entry.second->collapse_fields(errorbuf);
}

// The configurer works as a cursor over a current port, field and setting. Starting a port clears
// the other two and starting a field clears the setting, so each call in a definition applies to
// what was begun last.
ioport_configurer::ioport_configurer(device_t &owner, ioport_list &portlist, std::string &errorbuf) noexcept
    : m_owner(owner), m_portlist(portlist), m_errorbuf(errorbuf)
{
}

// Common texts are passed as small integers disguised as pointers: 1 to 121 select a row, counted
// from 1, so 1 is "Off" and 2 is "On". Any other pointer, null included, is returned unchanged.
// The order of the rows is part of the definition: a row added in the middle would rename all
// behind it.
char const *ioport_configurer::string_from_token(char const *string) noexcept
{
    static constexpr char const *DEFAULT_STRINGS[] = {
        "Off",
        "On",
        "No",
        "Yes",
        "Lives",
        "Bonus Life",
        "Difficulty",
        "Demo Sounds",
        "Coinage",
        "Coin A",
        "Coin B",
        "9 Coins/1 Credit",
        "8 Coins/1 Credit",
        "7 Coins/1 Credit",
        "6 Coins/1 Credit",
        "5 Coins/1 Credit",
        "4 Coins/1 Credit",
        "3 Coins/1 Credit",
        "8 Coins/3 Credits",
        "4 Coins/2 Credits",
        "5 Coins/2 Credits",
        "2 Coins/1 Credit",
        "5 Coins/3 Credits",
        "3 Coins/2 Credits",
        "4 Coins/3 Credits",
        "4 Coins/4 Credits",
        "3 Coins/3 Credits",
        "2 Coins/2 Credits",
        "1 Coin/1 Credit",
        "3 Coins/5 Credits",
        "4 Coins/5 Credits",
        "3 Coins/4 Credits",
        "2 Coins/3 Credits",
        "4 Coins/7 Credits",
        "2 Coins/4 Credits",
        "1 Coin/2 Credits",
        "2 Coins/5 Credits",
        "2 Coins/6 Credits",
        "1 Coin/3 Credits",
        "2 Coins/7 Credits",
        "2 Coins/8 Credits",
        "1 Coin/4 Credits",
        "1 Coin/5 Credits",
        "1 Coin/6 Credits",
        "1 Coin/7 Credits",
        "1 Coin/8 Credits",
        "1 Coin/9 Credits",
        "Free Play",
        "Cabinet",
        "Upright",
        "Cocktail",
        "Flip Screen",
        "Service Mode",
        "Pause",
        "Test",
        "Tilt",
        "Version",
        "Region",
        "International",
        "Japan",
        "USA",
        "Europe",
        "Asia",
        "China",
        "Hong Kong",
        "Korea",
        "Southeast Asia",
        "Taiwan",
        "World",
        "Language",
        "English",
        "Japanese",
        "Chinese",
        "French",
        "German",
        "Italian",
        "Korean",
        "Spanish",
        "Very Easy",
        "Easiest",
        "Easier",
        "Easy",
        "Medium Easy",
        "Normal",
        "Medium",
        "Medium Hard",
        "Hard",
        "Harder",
        "Hardest",
        "Very Hard",
        "Medium Difficult",
        "Difficult",
        "Very Difficult",
        "Very Low",
        "Low",
        "High",
        "Higher",
        "Highest",
        "Very High",
        "Players",
        "Controls",
        "Dual",
        "Single",
        "Game Time",
        "Continue Price",
        "Controller",
        "Light Gun",
        "Joystick",
        "Trackball",
        "Continues",
        "Allow Continue",
        "Level Select",
        "Infinite",
        "Stereo",
        "Mono",
        "Unused",
        "Unknown",
        "Standard",
        "Reverse",
        "Alternate",
        "None",
    };
    static_assert(std::size(DEFAULT_STRINGS) == 121);
    std::uintptr_t const id = reinterpret_cast<std::uintptr_t>(string);
    if (id >= 1 && id <= std::size(DEFAULT_STRINGS))
        return DEFAULT_STRINGS[id - 1];
    return string;
}

ioport_field &ioport_configurer::current_field(char const *operation) const
{
    // Definitions run on listing threads too: an error, never a null dereference.
    if (!m_curfield)
        throw emu_fatalerror("%s called with no active field\n", operation);
    return *m_curfield;
}

// The tag is made relative to the owning device, and one already in the list throws. The port gets
// its copy of the tag first, because the call that adds the port to the list moves the tag away.
ioport_configurer &ioport_configurer::port_alloc(char const *tag)
{
    std::string fulltag = m_owner.subtag(tag);
    if (m_portlist.find(fulltag) != m_portlist.end())
        throw tag_add_exception(fulltag);
    auto port = std::make_unique<ioport_port>(m_owner, fulltag);
    m_curport = m_portlist.emplace(std::move(fulltag), std::move(port)).first->second.get();
    m_curfield = nullptr;
    m_cursetting = nullptr;
    return *this;
}

ioport_configurer &ioport_configurer::port_modify(char const *tag)
{
    std::string const fulltag = m_owner.subtag(tag);
    auto const found = m_portlist.find(fulltag);
    if (found == m_portlist.end())
        throw emu_fatalerror("Requested to modify nonexistent port '%s'", fulltag);
    m_curport = found->second.get();
    // Fields copy this count when they are made. That is how collapse_fields() tells a deliberate
    // replacement of bits from an accidental duplicate.
    ++m_curport->m_modcount;
    m_curfield = nullptr;
    m_cursetting = nullptr;
    return *this;
}

ioport_configurer &ioport_configurer::field_alloc(ioport_type type, ioport_value defval, ioport_value mask,
                                                  char const *name)
{
    if (!m_curport)
        throw emu_fatalerror("alloc_field called with no active port (mask=%X defval=%X)\n", mask, defval);
    // The active mask collects the bits that have a purpose; unused and unknown fields still
    // occupy their bits in the list but are left out of it.
    if (type != IPT_UNUSED && type != IPT_UNKNOWN)
        m_curport->m_active |= mask;
    m_curfield = &m_curport->append_field(
        std::make_unique<ioport_field>(*m_curport, type, defval, mask, string_from_token(name)));
    m_cursetting = nullptr;
    return *this;
}

ioport_configurer &ioport_configurer::field_add_code(input_seq_type which, input_code code)
{
    current_field("field_add_code").m_seq[which] |= code;
    return *this;
}

// Each call fills the next free shift state: the first gives the plain characters, the second the
// shifted ones, up to four. A slot counts as free while its first character is 0, so a call with
// no characters or a leading 0 leaves it free for the next one. A fifth set throws, with the
// characters listed by number.
ioport_configurer &ioport_configurer::field_add_char(std::initializer_list<char32_t> charlist)
{
    ioport_field &field = current_field("field_add_char");
    for (auto &state : field.m_chars)
    {
        if (state[0] == 0)
        {
            auto it = charlist.begin();
            state[0] = charlist.size() > 0 ? *it++ : 0;
            state[1] = charlist.size() > 1 ? *it : 0;
            return *this;
        }
    }
    std::string text;
    for (char32_t ch : charlist)
    {
        if (!text.empty())
            text += ',';
        text += std::to_string(u32(ch));
    }
    throw emu_fatalerror("PORT_CHAR(%s) could not be added - maximum amount exceeded\n", text);
}

// The condition goes to the setting added last, if there is one, and otherwise to the field. A
// condition meant for the whole field therefore has to come before its first setting.
ioport_configurer &ioport_configurer::set_condition(ioport_condition::condition_t condition, char const *tag,
                                                    ioport_value mask, ioport_value value)
{
    ioport_condition &target = m_cursetting ? m_cursetting->condition() : current_field("set_condition").condition();
    target.set(condition, tag, mask, value);
    return *this;
}

ioport_configurer &ioport_configurer::setting_alloc(ioport_value value, char const *name)
{
    if (!m_curfield)
        throw emu_fatalerror("alloc_setting called with no active field (value=%X name=%s)\n", value,
                             name ? string_from_token(name) : "(null)");
    m_curfield->m_settinglist.emplace_back(*m_curfield, value & m_curfield->mask(), string_from_token(name));
    m_cursetting = &m_curfield->m_settinglist.back();
    return *this;
}

// Defines a two-way switch whose default means "Off": with mask 0x01 and the default 1, "Off" is 1
// and "On" is 0. The setting cursor is cleared at the end, so a condition that follows applies to
// the switch and not to its "On" setting.
ioport_configurer &ioport_configurer::onoff_alloc(char const *name, ioport_value defval, ioport_value mask,
                                                  char const *diplocation)
{
    field_alloc(IPT_DIPSWITCH, defval, mask, name);
    if (diplocation)
        m_curfield->expand_diplocation(diplocation, m_errorbuf);
    setting_alloc(defval & mask, string_from_token(reinterpret_cast<char const *>(std::uintptr_t(1))));
    setting_alloc(~defval & mask, string_from_token(reinterpret_cast<char const *>(std::uintptr_t(2))));
    m_cursetting = nullptr;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_name(char const *name)
{
    current_field("field_set_name").m_name = string_from_token(name);
    return *this;
}

ioport_configurer &ioport_configurer::field_set_player(u8 player)
{
    current_field("field_set_player").m_player = player;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_flags(u32 flags)
{
    current_field("field_set_flags").m_flags |= flags;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_impulse(u8 impulse)
{
    current_field("field_set_impulse").m_impulse = impulse;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_way(u8 way)
{
    current_field("field_set_way").m_way = way;
    return *this;
}

// Both limits are given in the mask's position, as the analog state shifts them down itself. The
// positional types are the exception: their maximum is a plain count of positions.
ioport_configurer &ioport_configurer::field_set_min_max(ioport_value minval, ioport_value maxval)
{
    ioport_field &field = current_field("field_set_min_max");
    field.m_min = minval;
    field.m_max = maxval;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_sensitivity(s32 sensitivity)
{
    current_field("field_set_sensitivity").m_sensitivity = sensitivity;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_delta(s32 delta)
{
    current_field("field_set_delta").m_delta = delta;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_centerdelta(s32 centerdelta)
{
    current_field("field_set_centerdelta").m_centerdelta = centerdelta;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_crosshair(crosshair_axis_t axis, float altaxis, float scale,
                                                          float offset)
{
    ioport_field &field = current_field("field_set_crosshair");
    field.m_crosshair_axis = axis;
    field.m_crosshair_altaxis = altaxis;
    field.m_crosshair_scale = scale;
    field.m_crosshair_offset = offset;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_crossmapper(ioport_field_crossmap_delegate &&mapper)
{
    current_field("field_set_crossmapper").m_crosshair_mapper = std::move(mapper);
    return *this;
}

ioport_configurer &ioport_configurer::field_set_full_turn_count(u16 count)
{
    current_field("field_set_full_turn_count").m_full_turn_count = count;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_remap_table(ioport_value const *table)
{
    current_field("field_set_remap_table").m_remap_table = table;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_dynamic_read(ioport_field_read_delegate &&delegate)
{
    current_field("field_set_dynamic_read").m_read = std::move(delegate);
    return *this;
}

// The parameter is stored with the field and handed back on each change, so one callback can serve
// several fields.
ioport_configurer &ioport_configurer::field_set_dynamic_write(ioport_field_write_delegate &&delegate, u32 param)
{
    ioport_field &field = current_field("field_set_dynamic_write");
    field.m_write = std::move(delegate);
    field.m_write_param = param;
    return *this;
}

ioport_configurer &ioport_configurer::field_set_diplocation(char const *location)
{
    current_field("field_set_diplocation").expand_diplocation(location, m_errorbuf);
    return *this;
}

// The texts are indexed by sequence type and written into the settings files. Their order must
// follow the enumeration, and a changed word would make sequences already saved unreadable.
char const *const ioport_manager::seqtypestrings[SEQ_TYPE_TOTAL] = {"standard", "increment", "decrement"};

ioport_manager::ioport_manager(running_machine &machine) : m_machine(machine) {}

ioport_manager::~ioport_manager() = default;

ioport_port *ioport_manager::port(std::string const &tag) const
{
    auto const found = m_portlist.find(tag);
    return found != m_portlist.end() ? found->second.get() : nullptr;
}

// Builds everything the ports need and returns the start time of a recording being played back, or
// 0 if there is none. The steps depend on each other: types before definitions, definitions of all
// devices before live state, and live state before settings and recordings.
s64 ioport_manager::initialize()
{
    m_machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&ioport_manager::exit, this));
    m_machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(&ioport_manager::frame_update_callback, this));
    init_port_types();

    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        // Errors in a definition are printed and the machine still starts; only problems reported
        // by an exception stop it.
        std::string errors;
        m_portlist.append(device, errors);
        if (!errors.empty())
            osd_printf_error("Input port errors:\n%s", errors);
    }
    // Several devices with players must not share them: each device's players follow the last.
    int offset = 0;
    // The highest player of each device is taken before the shift, and the next device starts
    // behind it. If the first device has players 0 and 1, player 0 of the second becomes 2. This
    // relies on the type table, which decides what a controller is.
    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        int players = 0;
        for (auto &entry : m_portlist)
        {
            if (&entry.second->device() != &device)
                continue;
            for (ioport_field *field = entry.second->first_field(); field; field = field->next())
            {
                if (field->type_class() != INPUT_CLASS_CONTROLLER)
                    continue;
                players = std::max(players, field->player() + 1);
                field->set_player(u8(field->player() + offset));
            }
        }
        offset += players;
    }

    // All ports exist and players have their final numbers by now. Conditions may name a port of
    // any device, and the shared joysticks are looked up by player number, so doing this earlier
    // would fail or join the wrong directions.
    for (auto &entry : m_portlist)
        entry.second->init_live_state();

    init_autoselect_devices({IPT_AD_STICK_X, IPT_AD_STICK_Y, IPT_AD_STICK_Z}, "adstick_device", "analog joystick");
    init_autoselect_devices({IPT_PADDLE, IPT_PADDLE_V}, "paddle_device", "paddle");
    init_autoselect_devices({IPT_PEDAL, IPT_PEDAL2, IPT_PEDAL3}, "pedal_device", "pedal");
    init_autoselect_devices({IPT_LIGHTGUN_X, IPT_LIGHTGUN_Y}, "lightgun_device", "lightgun");
    init_autoselect_devices({IPT_POSITIONAL, IPT_POSITIONAL_V}, "positional_device", "positional");
    init_autoselect_devices({IPT_DIAL, IPT_DIAL_V}, "dial_device", "dial");
    init_autoselect_devices({IPT_TRACKBALL_X, IPT_TRACKBALL_Y}, "trackball_device", "trackball");
    init_autoselect_devices({IPT_MOUSE_X, IPT_MOUSE_Y}, "mouse_device", "mouse");

    // A rotated 4-way stick asks for the map that favours the diagonals' nearer direction.
    char const *const joystick_map = m_machine.options().value(emu_options::OPTION_JOYSTICK_MAP);
    if (!joystick_map || !*joystick_map || !std::strcmp(joystick_map, "auto"))
    {
        auto &joysticks = static_cast<input_class_joystick &>(m_machine.input().device_class(DEVICE_CLASS_JOYSTICK));
        for (auto &entry : m_portlist)
            for (ioport_field *field = entry.second->first_field(); field; field = field->next())
                if (field->live().joystick && field->rotated())
                {
                    joysticks.set_global_joystick_map(input_class_joystick::map_4way_diagonal);
                    break;
                }
    }

    m_machine.configuration().config_register("input",
                                              configuration_manager::load_delegate(&ioport_manager::load_config, this),
                                              configuration_manager::save_delegate(&ioport_manager::save_config, this));

    // Playback is opened first, because recording takes over its start time and has to recognise
    // its file.
    s64 const basetime = playback_init();
    record_init();
    return basetime;
}

// Enables the chosen host device class only if the machine has a control of one of the given
// types, so a mouse is not taken over for a game without one. An unknown option value falls back
// to the keyboard with an error message; an empty one or "none" leaves things as they are.
void ioport_manager::init_autoselect_devices(std::initializer_list<ioport_type> types, char const *option,
                                             char const *ananame)
{
    char const *const value = m_machine.options().value(option);
    if (!value || !*value || !std::strcmp(value, "none"))
        return;

    input_manager &input = m_machine.input();
    input_class *chosen = nullptr;
    for (input_device_class devclass :
         {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_MOUSE, DEVICE_CLASS_LIGHTGUN, DEVICE_CLASS_JOYSTICK})
        if (!std::strcmp(value, input.device_class(devclass).name()))
        {
            chosen = &input.device_class(devclass);
            break;
        }
    if (!chosen)
    {
        osd_printf_error("Invalid %s value %s; reverting to keyboard\n", option, value);
        chosen = &input.device_class(DEVICE_CLASS_KEYBOARD);
    }
    if (chosen->enabled())
        return;

    for (auto &entry : m_portlist)
        for (ioport_field *field = entry.second->first_field(); field; field = field->next())
            if (std::find(types.begin(), types.end(), field->type()) != types.end())
            {
                osd_printf_verbose("Input: Autoenabling %s due to presence of a %s\n", chosen->name(), ananame);
                chosen->enable();
                break;
            }
}

// Both calls do nothing without an open stream, so leaving the machine is harmless whether or not
// something was played back or recorded.
void ioport_manager::exit()
{
    playback_end();
    record_end();
}

namespace
{

constexpr char INP_MAGIC[8] = {'Z', 'E', 'L', 'K', 'I', 'N', 'P', 0};
// The header holds the mark in bytes 0 to 7, the start time from 8, the version in 16 and 17, the
// machine's name in 12 bytes from 20 and the program's name in 32 bytes from 32. The compressed
// data follows it.
constexpr std::size_t INP_HEADER_SIZE = 64;

// The "Created" text; empty when the time cannot be converted.
std::string inp_created_text(s64 basetime)
{
    // Both conversions have to work, although only the local one is printed: playback_init() takes
    // an empty text to mean a time no clock can be set to.
    std::time_t const when = std::time_t(basetime);
    std::tm local{};
    std::tm utc{};
    if (!localtime_r(&when, &local) || !gmtime_r(&when, &utc))
        return {};
    static constexpr char const *DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr char const *MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11)
        return {};
    // The same text as ctime in the C locale, for any year the calendar gives.
    return util::string_format("%s %s %2d %02d:%02d:%02d %d\n", DAYS[local.tm_wday], MONTHS[local.tm_mon],
                               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                               (long long)local.tm_year + 1900);
}

} // namespace

template <typename T> void ioport_manager::playback_read(T &result)
{
    static_assert(std::is_trivially_copyable_v<T>);
    // Once playback has ended, each read gives 0. Callers that act on a value therefore have to
    // check the stream after reading, as playback_frame() does.
    if (!m_playback_stream)
    {
        result = T(0);
        return;
    }
    // Values come from a block of inflated data, refilled when it runs short.
    if (m_playback_length - m_playback_position < sizeof(T))
    {
        // The bytes left over belong to a value that crosses the end of the block. They are moved
        // to the front and the block is filled behind them, so the value ends up in one piece. The
        // loop copes with reads that deliver less than was asked for.
        std::size_t const kept = m_playback_length - m_playback_position;
        std::memmove(m_playback_buffer.data(), m_playback_buffer.data() + m_playback_position, kept);
        m_playback_position = 0;
        m_playback_length = kept;
        while (m_playback_length < sizeof(T))
        {
            std::size_t actual = 0;
            std::error_condition const err = m_playback_stream->read(
                m_playback_buffer.data() + m_playback_length, m_playback_buffer.size() - m_playback_length, actual);
            m_playback_length += actual;
            if (err || actual == 0)
                break;
        }
        if (m_playback_length < sizeof(T))
        {
            playback_end("End of file");
            result = T(0);
            return;
        }
    }
    u8 const *const bytes = m_playback_buffer.data() + m_playback_position;
    m_playback_position += sizeof(T);
    if constexpr (std::is_same_v<T, bool>)
        result = bytes[0] != 0; // any other byte reads as true
    else
        std::memcpy(&result, bytes, sizeof(T));
}

template <typename T> void ioport_manager::record_write(T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (!m_record_stream)
        return;
    // The block is written out when the next value does not fit. If that fails, the recording ends
    // with a message and the emulation goes on.
    if (m_record_length + sizeof(T) > m_record_buffer.size() && !record_flush())
    {
        record_end("Out of space");
        return;
    }
    u8 *const bytes = m_record_buffer.data() + m_record_length;
    if constexpr (std::is_same_v<T, bool>)
        bytes[0] = value ? 1 : 0;
    else
        std::memcpy(bytes, &value, sizeof(T));
    m_record_length += sizeof(T);
}

bool ioport_manager::record_flush()
{
    // The length is cleared before the write is tried. After a failure record_end() flushes once
    // more, and the same data must not be written a second time.
    std::size_t const length = m_record_length;
    m_record_length = 0;
    if (length == 0)
        return true;
    std::size_t actual = 0;
    std::error_condition const err = m_record_stream->write(m_record_buffer.data(), length, actual);
    return !err && actual == length;
}

s64 ioport_manager::playback_init()
{
    char const *const filename = m_machine.options().value("playback");
    if (!filename || !*filename)
        return 0;

    m_playback_file = std::make_unique<emu_file>(m_machine.options().value("input_directory"), OPEN_FLAG_READ);
    if (std::error_condition const err = m_playback_file->open(filename))
    {
        m_playback_file.reset();
        if (err == std::errc::no_such_file_or_directory)
            throw emu_fatalerror("Input file %s not found\n", filename);
        throw emu_fatalerror("Failed to open file %s for playback (%s:%d %s)\n", filename, err.category().name(),
                             err.value(), err.message());
    }

    u8 header[INP_HEADER_SIZE];
    if (m_playback_file->read(header, sizeof(header)) != sizeof(header))
    {
        m_playback_file.reset();
        throw emu_fatalerror("Input file is corrupt or invalid (missing header)\n");
    }
    if (std::memcmp(header, INP_MAGIC, sizeof(INP_MAGIC)))
    {
        m_playback_file.reset();
        throw emu_fatalerror("Input file invalid or in an older, unsupported format\n");
    }
    // Only the major version has to match; the minor one is printed and otherwise ignored.
    if (header[16] != 3)
    {
        m_playback_file.reset();
        throw emu_fatalerror("Input file format version mismatch\n");
    }

    // The time is stored with its lowest byte first and put together byte by byte from the top, so
    // the file reads the same whatever the byte order of the host.
    u64 rawtime = 0;
    for (int i = 7; i >= 0; --i)
        rawtime = (rawtime << 8) | header[8 + i];
    s64 basetime = s64(rawtime);

    osd_printf_info("Input file: %s\n", filename);
    osd_printf_info("INP version %u.%u\n", unsigned(header[16]), unsigned(header[17]));
    std::string const created = inp_created_text(basetime);
    if (created.empty())
    {
        // Not a time the machine's clocks can start from: the host's stays.
        osd_printf_info("Created (invalid time)\n\n");
        basetime = 0;
    }
    else
    {
        osd_printf_info("Created %s\n", created);
    }
    // Names that fill their space have no NUL at the end, so the length is limited here and for
    // the machine's name below.
    char const *const appname = reinterpret_cast<char const *>(header + 32);
    osd_printf_info("Recorded using %s\n", std::string(appname, strnlen(appname, 32)));

    char const *const sysname = reinterpret_cast<char const *>(header + 20);
    std::string const recorded(sysname, strnlen(sysname, 12));
    // A recording of another machine is only pointed out, not refused; playback stops later if the
    // frame times do not agree.
    if (recorded != m_machine.system().name)
        osd_printf_info("Input file is for machine '%s', not for current machine '%s'\n", recorded,
                        m_machine.system().name);

    m_playback_stream = util::zlib_read(static_cast<util::core_file &>(*m_playback_file), 16386);
    m_playback_buffer.resize(16386);
    m_playback_position = m_playback_length = 0;
    if (!m_playback_stream)
    {
        m_playback_file.reset();
        throw emu_fatalerror("Input file is corrupt or invalid (missing header)\n");
    }
    // Device and inode identify the file itself and not its name, so record_init() also recognises
    // it under another path or through a link.
    m_playback_base_time = basetime;
    if (struct stat played; ::stat(m_playback_file->fullpath(), &played) == 0)
        m_playback_identity.emplace(played.st_dev, played.st_ino);
    return basetime;
}

void ioport_manager::record_init()
{
    char const *const filename = m_machine.options().value("record");
    if (!filename || !*filename)
        return;

    m_record_file = std::make_unique<emu_file>(m_machine.options().value("input_directory"),
                                               OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);

    // Opening truncates: the file being played back is refused before that.
    if (m_playback_file && m_playback_identity)
    {
        path_iterator paths(m_machine.options().value("input_directory"));
        std::string folder;
        while (paths.next(folder))
        {
            std::string candidate = folder;
            if (!candidate.empty() && candidate.back() != '/')
                candidate += '/';
            candidate += filename;
            struct stat existing;
            if (::stat(candidate.c_str(), &existing) == 0 && existing.st_dev == m_playback_identity->first &&
                existing.st_ino == m_playback_identity->second)
            {
                m_record_file.reset();
                throw emu_fatalerror("Input file %s is being played back and cannot be recorded over\n", filename);
            }
        }
    }

    if (std::error_condition const err = m_record_file->open(filename))
    {
        m_record_file.reset();
        throw emu_fatalerror("ioport_manager::record_init: Failed to open file for recording (%s:%d %s)",
                             err.category().name(), err.value(), err.message());
    }

    // A re-recording starts from the played file's time, which the machine takes over later.
    s64 basetime = m_playback_stream ? m_playback_base_time : 0;
    // Without a recording to follow, or with one whose time was invalid, the recording starts from
    // the machine's own base time.
    if (basetime == 0)
    {
        system_time systime;
        m_machine.base_datetime(systime);
        basetime = s64(systime.time);
    }

    u8 header[INP_HEADER_SIZE] = {};
    std::memcpy(header, INP_MAGIC, sizeof(INP_MAGIC));
    for (int i = 0; i < 8; ++i)
        header[8 + i] = u8(u64(basetime) >> (8 * i));
    header[16] = 3;
    header[17] = 0;
    // Cut without a NUL at 12 and 32 bytes.
    std::string_view const sysname(m_machine.system().name);
    std::memcpy(header + 20, sysname.data(), std::min<std::size_t>(sysname.size(), 12));
    std::string const appname =
        util::string_format("%s %s", emulator_info::get_appname(), emulator_info::get_build_version());
    std::memcpy(header + 32, appname.data(), std::min<std::size_t>(appname.size(), 32));

    if (m_record_file->write(header, sizeof(header)) != sizeof(header))
    {
        // record_end() returns at once when there is no stream, so a failure before the stream
        // exists needs the helper that closes just the file.
        record_end_without_stream("Out of space");
        return;
    }
    m_record_stream = util::zlib_write(static_cast<util::core_file &>(*m_record_file), 6, 16384);
    m_record_buffer.resize(16384);
    m_record_length = 0;
    if (m_record_stream)
    {
        // The deflater's state is made now, not in the middle of a run.
        u8 const none = 0;
        std::size_t actual = 0;
        (void)m_record_stream->write(&none, 0, actual);
    }
    if (!m_record_stream)
        record_end_without_stream("Out of space");
}

void ioport_manager::playback_end(char const *message)
{
    if (!m_playback_stream)
        return;
    // The stream reads from the file and so goes first. Its absence is what marks playback as
    // over, which makes further calls return at the top.
    m_playback_stream.reset();
    m_playback_file.reset();

    if (message)
        m_machine.popup_message(util::string_format("Playback Ended\nReason: %s", message));
    if (m_playback_accumulated_speed != 0 && m_playback_accumulated_frames != 0)
        m_playback_accumulated_speed /= m_playback_accumulated_frames;
    osd_printf_info("Total playback frames: %d\n", int(m_playback_accumulated_frames));
    // Speeds are recorded with 1048576 standing for full speed, and the multiplication and shift
    // turn that into percent: 1048576 * 200 / 2^21 = 100. The division above is skipped when no
    // frame was played.
    osd_printf_info("Average recorded speed: %d%%\n", int((m_playback_accumulated_speed * 200 + 1) >> 21));

    if (m_machine.options().int_value("exit_after_playback"))
    {
        osd_printf_info("Exiting ZELK now...\n");
        m_machine.schedule_exit();
    }
}

void ioport_manager::record_end_without_stream(char const *message)
{
    m_record_file.reset();
    if (message)
        m_machine.popup_message(util::string_format("Recording Ended\nReason: %s", message));
}

void ioport_manager::record_end(char const *message)
{
    if (!m_record_stream)
        return;
    // Finished and flushed before closing, so a cut file never looks complete.
    std::error_condition err =
        record_flush() ? std::error_condition() : make_error_condition(std::errc::no_space_on_device);
    if (!err)
        err = m_record_stream->finalize();
    m_record_stream.reset();
    if (!err)
    {
        util::core_file &file = *m_record_file;
        err = file.flush();
    }
    if (err)
        osd_printf_error("Error finishing input recording %s (%s:%d %s)\n", m_record_file->filename(),
                         err.category().name(), err.value(), err.message());
    m_record_file.reset();
    if (message)
        m_machine.popup_message(util::string_format("Recording Ended\nReason: %s", message));
}

namespace
{

// One value of a frame or port record, in memory order.
template <typename T> u8 const *take(u8 const *bytes, T &value) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        value = bytes[0] != 0; // any other byte reads as true
    else
        std::memcpy(&value, bytes, sizeof(T));
    return bytes + sizeof(T);
}

} // namespace

// Hands out the next bytes of the block without copying, or null if the block holds fewer; in that
// case nothing is consumed and the caller can start again value by value. The pointer is good only
// until the next playback_read(), which may move the block's contents.
u8 const *ioport_manager::playback_span(std::size_t length) noexcept
{
    if (m_playback_length - m_playback_position < length)
        return nullptr;
    u8 const *const bytes = m_playback_buffer.data() + m_playback_position;
    m_playback_position += length;
    return bytes;
}

void ioport_manager::playback_frame(attotime const &curtime)
{
    if (!m_playback_stream)
        return;
    s32 seconds;
    s64 attoseconds;
    // A whole record already inflated is taken at once; otherwise value by value, so a record
    // cut by the end of the data gives what it holds.
    if (u8 const *bytes = playback_span(sizeof(seconds) + sizeof(attoseconds) + sizeof(u32)))
    {
        u32 speed;
        take(take(take(bytes, seconds), attoseconds), speed);
        // Playback is valid only while each frame falls on exactly the recorded time. Any
        // difference means the machine has taken another course, and the inputs would arrive at
        // the wrong moments.
        if (seconds != curtime.seconds() || attoseconds != curtime.attoseconds())
        {
            playback_end("Out of sync");
            return;
        }
        m_playback_accumulated_speed += speed;
        ++m_playback_accumulated_frames;
        return;
    }
    playback_read(seconds);
    playback_read(attoseconds);
    if (m_playback_stream && (seconds != curtime.seconds() || attoseconds != curtime.attoseconds()))
        playback_end("Out of sync");
    if (!m_playback_stream)
        return;
    u32 speed;
    playback_read(speed);
    if (!m_playback_stream)
        return;
    m_playback_accumulated_speed += speed;
    ++m_playback_accumulated_frames;
}

// Writes the time and speed in the order and sizes that playback_frame() reads. The fields are
// written one by one, so no padding gets between them, and both methods have to change together.
void ioport_manager::record_frame(attotime const &curtime)
{
    if (!m_record_stream)
        return;
    record_write(s32(curtime.seconds()));
    record_write(s64(curtime.attoseconds()));
    // Clamped before the conversion: an unthrottled run can pass 4096 times full speed.
    double const scaled = m_machine.video().speed_percent() * 1048576.0;
    u32 speed = 0;
    if (scaled >= 4294967295.0)
        speed = 0xffffffffu;
    else if (scaled > 0.0) // NaN fails both
        speed = u32(scaled);
    record_write(speed);
}

// Replaces what the host input has just produced for this port with the recorded values, so it
// must run after the port's frame update. An analog entry takes 13 bytes: three 32-bit numbers and
// one byte for the direction.
void ioport_manager::playback_port(ioport_port &port)
{
    if (!m_playback_stream)
        return;
    ioport_port_live &live = port.live();
    constexpr std::size_t ANALOG_BYTES = 3 * sizeof(s32) + 1;
    if (u8 const *bytes = playback_span(2 * sizeof(ioport_value) + ANALOG_BYTES * live.analoglist.size()))
    {
        bytes = take(take(bytes, live.defvalue), live.digital);
        for (analog_field &analog : live.analoglist)
        {
            s32 sensitivity;
            bytes = take(take(take(take(bytes, analog.m_accum), analog.m_previous), sensitivity), analog.m_reverse);
            if (sensitivity != analog.m_sensitivity) // the clamps follow it
                analog.set_sensitivity(sensitivity);
        }
        return;
    }
    playback_read(live.defvalue);
    playback_read(live.digital);
    for (analog_field &analog : live.analoglist)
    {
        s32 sensitivity;
        bool reverse;
        playback_read(analog.m_accum);
        playback_read(analog.m_previous);
        playback_read(sensitivity);
        playback_read(reverse);
        analog.set_sensitivity(sensitivity); // at least 1, also from a damaged file
        analog.m_reverse = reverse;
    }
}

// Writes what playback_port() reads, in the same order. The number of analog fields is not stored,
// so a recording fits only a machine whose ports have the same layout.
void ioport_manager::record_port(ioport_port &port)
{
    if (!m_record_stream)
        return;
    ioport_port_live const &live = port.live();
    record_write(live.defvalue);
    record_write(live.digital);
    for (analog_field const &analog : live.analoglist)
    {
        record_write(analog.m_accum);
        record_write(analog.m_previous);
        record_write(analog.m_sensitivity);
        record_write(analog.m_reverse);
    }
}

bool ioport_manager::save_this_input_field_type(ioport_type type) noexcept
{
    return type < IPT_UNUSED || type > IPT_PORT;
}

// Halfway through a frame, with the old value 0 and the new one 512, the result is 256. Without a
// measured frame length the new value is returned, which also avoids dividing by 0. As the elapsed
// time is limited to one second, the product stays below 2^32 * 10^9 and fits 64 bits.
s32 ioport_manager::frame_interpolate(s32 oldval, s32 newval) const
{
    if (m_last_delta_nsec == 0)
        return newval;
    s64 const elapsed = clamped_nsec(m_machine.time(), m_last_frame_time);
    return s32(s64(oldval) + elapsed * (s64(newval) - oldval) / m_last_delta_nsec);
}

// Creates the stick at the first request. The live fields keep the address of what is returned, so
// the container must not move its elements when more sticks are added.
digital_joystick &ioport_manager::digjoystick(int player, int number)
{
    for (digital_joystick &joystick : m_joystick_list)
        if (joystick.player() == player && joystick.number() == number)
            return joystick;
    return m_joystick_list.emplace_back(player, number);
}

bool ioport_manager::type_class_present(ioport_type_class inputclass) const
{
    for (auto const &entry : m_portlist)
        for (ioport_field *field = entry.second->first_field(); field; field = field->next())
            if (field->type_class() == inputclass)
                return true;
    return false;
}

int ioport_manager::count_players() const
{
    // The count is the highest player number plus one, so gaps are included: players 0 and 3 alone
    // give 4.
    int maxplayer = 0;
    for (auto const &entry : m_portlist)
        for (ioport_field *field = entry.second->first_field(); field; field = field->next())
            if (field->type_class() == INPUT_CLASS_CONTROLLER)
                maxplayer = std::max(maxplayer, field->player() + 1);
    return maxplayer;
}

void ioport_manager::frame_update_callback()
{
    // A frame drawn while the machine is paused or not yet running changes no input and is neither
    // played back nor recorded, which keeps recordings independent of pauses.
    if (m_machine.phase() == machine_phase::RUNNING && !m_machine.paused())
        frame_update();
}

void ioport_manager::frame_update()
{
    attotime const curtime = m_machine.time();
    playback_frame(curtime);
    record_frame(curtime);
    // The frame length is measured before the stored time moves on. Together they are what
    // frame_interpolate() uses until the next frame.
    m_last_delta_nsec = clamped_nsec(curtime, m_last_frame_time);
    m_last_frame_time = curtime;

    for (digital_joystick &joystick : m_joystick_list)
        joystick.frame_update(m_machine.input());
    // Two passes, because the fields that count in one port may depend on the value of another.
    // The first rebuilds the default bits of all ports from scratch; the second evaluates the
    // conditions again with every port filled in.
    for (auto &entry : m_portlist)
        entry.second->update_defvalue(true);
    for (auto &entry : m_portlist)
        entry.second->update_defvalue(false);
    for (auto &entry : m_portlist)
    {
        ioport_port &port = *entry.second;
        // Per port the order is fixed: host input, then playback over it, then recording, so that
        // a recording made during playback contains the played values. The final read feeds the
        // write callbacks. Ports further down the list still hold the pressed bits of the last
        // frame at this point.
        port.frame_update();
        playback_port(port);
        record_port(port);
        ioport_value const value = port.read();
        for (dynamic_field &dynamic : port.live().writelist)
            if (dynamic.field().type() != IPT_OUTPUT)
                dynamic.write(value);
    }
}

namespace
{

// An unsigned 32-bit attribute; absent, malformed or out of range gives the default.
ioport_value attribute_u32(util::xml::data_node const &node, char const *name, ioport_value defvalue)
{
    // The fallback passed to the lookup lies outside the accepted range, so a missing attribute
    // and one out of range take the same way to the default.
    long long const value = node.get_attribute_int(name, LLONG_MIN);
    return (value < 0 || value > 0xffffffffLL) ? defvalue : ioport_value(value);
}

s32 attribute_s32(util::xml::data_node const &node, char const *name, s32 defvalue)
{
    long long const value = node.get_attribute_int(name, LLONG_MIN);
    return (value < INT_MIN || value > INT_MAX) ? defvalue : s32(value);
}

// "yes" or "no"; anything else, or nothing, is neither.
int attribute_yesno(util::xml::data_node const &node, char const *name)
{
    char const *const text = node.get_attribute_string(name, nullptr);
    if (!text)
        return -1;
    if (!std::strcmp(text, "yes"))
        return 1;
    if (!std::strcmp(text, "no"))
        return 0;
    return -1;
}

} // namespace

// Three cases: the code put in beforehand means the file said nothing, an empty sequence means the
// user cleared the control, and anything else counts only if some of it can be used on this host.
// So a sequence for an absent joystick does not leave the control without its default.
bool ioport_manager::seq_applies(osd::input_seq const &seq) const
{
    if (seq[0] == input_code())
        return false;
    return seq.empty() || !m_machine.input().seq_clean(seq).empty();
}

void ioport_manager::load_config(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode)
{
    // The last call, after all settings are in. Only from here on may ports be read, and a first
    // frame update gives them proper values before a device asks.
    if (cfg_type == config_type::FINAL)
    {
        m_safe_to_read = true;
        frame_update();
        return;
    }
    if (!parentnode)
        return;

    if (cfg_type == config_type::CONTROLLER)
    {
        // Code replacements act on the type table before the port entries are read, so an explicit
        // entry in the same file has the last word.
        load_remap_table(*parentnode);
        std::map<std::string, std::string> deviceid_map;
        for (util::xml::data_node const *mapdevice = parentnode->get_child("mapdevice"); mapdevice;
             mapdevice = mapdevice->get_next_sibling("mapdevice"))
        {
            char const *const devicename = mapdevice->get_attribute_string("device", nullptr);
            char const *const controllername = mapdevice->get_attribute_string("controller", nullptr);
            if (devicename && controllername)
                deviceid_map.emplace(devicename, controllername); // the first for a device stays
        }
        if (!deviceid_map.empty())
            m_machine.input().map_device_to_controller(deviceid_map);
    }

    for (util::xml::data_node const *portnode = parentnode->get_child("port"); portnode;
         portnode = portnode->get_next_sibling("port"))
    {
        int player;
        ioport_type const type = token_to_input_type(portnode->get_attribute_string("type", ""), player);

        std::array<std::pair<osd::input_seq, std::string>, SEQ_TYPE_TOTAL> newseqs;
        // Each sequence starts with a mark for "not given", which seq_applies() recognises. An
        // empty sequence could not serve as the mark, since it means "no input".
        for (auto &pair : newseqs)
            pair.first = osd::input_seq(input_code());
        for (util::xml::data_node const *seqnode = portnode->get_child("newseq"); seqnode;
             seqnode = seqnode->get_next_sibling("newseq"))
        {
            input_seq_type const seqtype = token_to_seq_type(seqnode->get_attribute_string("type", ""));
            char const *const text = seqnode->get_value();
            if (seqtype == SEQ_TYPE_INVALID || !text || !*text)
                continue;
            auto &pair = newseqs[seqtype];
            if (!std::strcmp(text, "NONE"))
                pair.first.reset();
            else
                m_machine.input().seq_from_tokens(pair.first, text);
            // The text is kept to be written back when the settings are saved. For a controller
            // file it is left out; otherwise its contents would end up in the user's own settings.
            if (cfg_type != config_type::CONTROLLER)
                pair.second = text;
        }

        if (cfg_type == config_type::SYSTEM)
            load_system_config(*portnode, type, player, newseqs);
        else if (cfg_type == config_type::CONTROLLER && cfg_level != config_level::DEFAULT)
            load_controller_config(*portnode, type, player, newseqs);
        else
            load_default_config(type, player, newseqs);
    }

    if (cfg_type == config_type::CONTROLLER)
    {
        // What the controller file set is the new default.
        for (input_type_entry &entry : m_typelist)
            for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
                entry.defseq(input_seq_type(seqtype)) = entry.seq(input_seq_type(seqtype));
    }
    if (cfg_type == config_type::SYSTEM)
        load_keyboard_enables(*parentnode);
}

void ioport_manager::load_remap_table(util::xml::data_node const &parentnode)
{
    std::vector<std::pair<input_code, input_code>> remaps;
    for (util::xml::data_node const *remapnode = parentnode.get_child("remap"); remapnode;
         remapnode = remapnode->get_next_sibling("remap"))
    {
        input_code const origcode = m_machine.input().code_from_token(remapnode->get_attribute_string("origcode", ""));
        input_code const newcode = m_machine.input().code_from_token(remapnode->get_attribute_string("newcode", ""));
        if (origcode != input_code() && newcode != input_code())
            remaps.emplace_back(origcode, newcode);
    }
    // The replacements are applied one after another, so the order in the file matters: A to B
    // followed by B to C turns A into C, and two entries cannot exchange a pair of codes.
    for (auto const &[origcode, newcode] : remaps)
        for (input_type_entry &entry : m_typelist)
            entry.replace_code(origcode, newcode);
}

bool ioport_manager::load_default_config(int type, int player, seq_pairs const &newseqs)
{
    // The table holds one row per type and player, so the index finds the first; numbers
    // outside it are looked for row by row.
    input_type_entry *row = (type >= 0 && player >= 0) ? entry(ioport_type(type), player) : nullptr;
    for (auto it = m_typelist.begin(); !row && it != m_typelist.end(); ++it)
        if (int(it->type()) == type && it->player() == player)
            row = &*it;
    if (!row)
        return false;
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
    {
        // The text is stored even if the sequence does not apply on this host. A user who starts
        // once without the joystick therefore does not lose its assignments at the next save.
        if (seq_applies(newseqs[seqtype].first))
            row->set_seq(input_seq_type(seqtype), newseqs[seqtype].first);
        row->cfg(input_seq_type(seqtype)) = newseqs[seqtype].second;
    }
    return true;
}

// An entry belongs to a field only if tag, type, player, mask and the default bits all agree. If a
// definition has changed since the file was written, the entry is passed over, and its value is
// not applied to a switch with another meaning.
ioport_field *ioport_manager::find_config_field(util::xml::data_node const &portnode, int type, int player) const
{
    char const *const tag = portnode.get_attribute_string("tag", nullptr);
    ioport_value const mask = attribute_u32(portnode, "mask", 0);
    ioport_value const defvalue = attribute_u32(portnode, "defvalue", 0);
    if (!tag || mask == 0)
        return nullptr;
    ioport_port *const target = port(tag);
    if (!target)
        return nullptr;
    for (ioport_field *field = target->first_field(); field; field = field->next())
        if (int(field->type()) == type && field->player() == player && field->mask() == mask &&
            ((field->defvalue() ^ defvalue) & mask) == 0)
            return field;
    return nullptr;
}

bool ioport_manager::load_controller_config(util::xml::data_node const &portnode, int type, int player,
                                            seq_pairs const &newseqs)
{
    // An entry without a tag speaks about a type in general and changes the type table; one with a
    // tag is meant for a single field.
    if (!portnode.get_attribute_string("tag", nullptr))
        return load_default_config(type, player, newseqs);
    ioport_field *const field = find_config_field(portnode, type, player);
    if (!field)
        return false;
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
    {
        if (!seq_applies(newseqs[seqtype].first))
            continue;
        // Sequence and toggle are set in the live state and in the definition alike. They count as
        // defaults from then on, and the comparison in save_game_inputs() does not take the toggle
        // for a change made by the user.
        field->live().seq[seqtype] = newseqs[seqtype].first;
        field->set_defseq(input_seq_type(seqtype), newseqs[seqtype].first);
    }
    if (!field->live().analog)
    {
        int const toggle = attribute_yesno(portnode, "toggle");
        if (toggle >= 0)
        {
            field->live().toggle = toggle != 0;
            field->set_toggle_flag(toggle != 0);
        }
    }
    return true;
}

void ioport_manager::load_system_config(util::xml::data_node const &portnode, int type, int player,
                                        seq_pairs const &newseqs)
{
    char const *const tag = portnode.get_attribute_string("tag", nullptr);
    if (!tag || attribute_u32(portnode, "mask", 0) == 0)
        return;
    if (port(tag))
    {
        ioport_field *const field = find_config_field(portnode, type, player);
        if (!field)
            return;
        ioport_field_live &live = field->live();
        for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        {
            if (seq_applies(newseqs[seqtype].first))
                live.seq[seqtype] = newseqs[seqtype].first;
            live.cfg[seqtype] = newseqs[seqtype].second;
        }
        if (live.analog)
        {
            analog_field &analog = *live.analog;
            // Attributes missing from the file take the definition's values, as the save leaves
            // out whatever equals them. The sensitivity goes through its setter, which keeps it at
            // 1 or above.
            analog.m_delta = attribute_s32(portnode, "keydelta", field->delta());
            analog.m_centerdelta = attribute_s32(portnode, "centerdelta", field->centerdelta());
            analog.set_sensitivity(attribute_s32(portnode, "sensitivity", field->sensitivity()));
            if (int const reverse = attribute_yesno(portnode, "reverse"); reverse >= 0)
                analog.m_reverse = reverse != 0;
        }
        else
        {
            live.value = attribute_u32(portnode, "value", field->defvalue());
            if (int const toggle = attribute_yesno(portnode, "toggle"); toggle >= 0)
                live.toggle = toggle != 0;
        }
        return;
    }

    // A port of a slot card that is not inserted: kept when the slot offers that card.
    std::string_view const fulltag(tag);
    std::size_t const portcut = fulltag.rfind(':');
    if (portcut == std::string_view::npos || portcut == 0)
        return;
    std::string owner(fulltag.substr(0, portcut));
    // The owner exists but has no such port, so the entry is out of date and is dropped.
    if (m_machine.root_device().subdevice(owner))
        return;
    // Walks up the tag until a device is found. For ":bus:card:sub:DSW" the owner is
    // ":bus:card:sub"; ":bus:card" does not exist either, so the next round tries the slot ":bus"
    // with the card "card". The entry is kept if that slot offers such a card.
    std::size_t cardend = owner.size();
    while (true)
    {
        std::size_t const cut = owner.rfind(':', cardend - 1);
        if (cut == std::string::npos || cut == 0)
            return;
        std::string const slottag = owner.substr(0, cut);
        std::string const cardname = owner.substr(cut + 1, cardend - cut - 1);
        device_t *const slotdev = m_machine.root_device().subdevice(slottag);
        if (!slotdev)
        {
            cardend = cut;
            continue;
        }
        device_slot_interface const *const slot = dynamic_cast<device_slot_interface const *>(slotdev);
        if (!slot || !slot->option(cardname.c_str()))
            return;
        if (!m_deselected_card_config)
            m_deselected_card_config = util::xml::file::create();
        portnode.copy_into(*m_deselected_card_config);
        return;
    }
}

// Applies the stored on and off states of the keyboards and sees to it that one with keys is
// usable. If the file names none of the present keyboards, their states stay as they are.
void ioport_manager::load_keyboard_enables(util::xml::data_node const &parentnode)
{
    natural_keyboard &natkbd = m_machine.natkeyboard();
    std::size_t const count = natkbd.keyboard_count();
    std::vector<bool> mentioned;
    bool keyboard_enabled = false;
    bool missing_enabled = false;
    for (util::xml::data_node const *kbdnode = parentnode.get_child("keyboard"); kbdnode;
         kbdnode = kbdnode->get_next_sibling("keyboard"))
    {
        char const *const tag = kbdnode->get_attribute_string("tag", nullptr);
        s32 const enabled = attribute_s32(*kbdnode, "enabled", -1);
        if (!tag || enabled < 0)
            continue;
        bool found = false;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (std::strcmp(natkbd.keyboard_device(i)->tag(), tag))
                continue;
            found = true;
            // The list gets its size at the first match, so an empty list later means that no
            // entry fitted a present keyboard.
            if (mentioned.empty())
                mentioned.resize(count, false);
            mentioned[i] = true;
            natkbd.set_keyboard_enabled(i, enabled != 0);
            if (enabled && natkbd.keyboard_has_keyboard_fields(i))
                keyboard_enabled = true;
            break;
        }
        if (!found && enabled)
            missing_enabled = true;
    }
    if (mentioned.empty())
        return;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!natkbd.keyboard_has_keyboard_fields(i))
            continue;
        // The keyboard the user had switched on is gone, so the first one with keys takes its
        // place, even if the file has it switched off. Keyboards the file does not mention are
        // switched off once another is on, so two do not answer the same typing.
        if (!keyboard_enabled && missing_enabled)
        {
            natkbd.set_keyboard_enabled(i, true);
            keyboard_enabled = true;
        }
        else if (!mentioned[i])
        {
            if (keyboard_enabled)
            {
                natkbd.set_keyboard_enabled(i, false);
            }
            else
            {
                natkbd.set_keyboard_enabled(i, true);
                keyboard_enabled = true;
            }
        }
    }
}

void ioport_manager::save_config(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (!parentnode)
        return;
    // Controller files are read but not written, so a save of any other kind leaves the node
    // untouched.
    if (cfg_type == config_type::DEFAULT)
        save_default_inputs(*parentnode);
    else if (cfg_type == config_type::SYSTEM)
        save_game_inputs(*parentnode);
}

// Writes the stored texts and not the sequences themselves, so codes unknown to this host survive,
// and a sequence the user did not set leaves no trace.
void ioport_manager::save_sequences(util::xml::data_node &portnode, std::array<std::string, SEQ_TYPE_TOTAL> const &cfg)
{
    for (int seqtype = 0; seqtype < SEQ_TYPE_TOTAL; ++seqtype)
        if (!cfg[seqtype].empty())
            if (util::xml::data_node *const seqnode = portnode.add_child("newseq", cfg[seqtype].c_str()))
                seqnode->set_attribute("type", seqtypestrings[seqtype]);
}

void ioport_manager::save_default_inputs(util::xml::data_node &parentnode)
{
    for (input_type_entry const &entry : m_typelist)
    {
        if (!save_this_input_field_type(entry.type()))
            continue;
        std::array<std::string, SEQ_TYPE_TOTAL> const cfg{entry.cfg(SEQ_TYPE_STANDARD), entry.cfg(SEQ_TYPE_INCREMENT),
                                                          entry.cfg(SEQ_TYPE_DECREMENT)};
        if (cfg[0].empty() && cfg[1].empty() && cfg[2].empty())
            continue;
        util::xml::data_node *const portnode = parentnode.add_child("port", nullptr);
        if (!portnode)
            continue;
        portnode->set_attribute("type", input_type_to_token(entry.type(), entry.player()).c_str());
        save_sequences(*portnode, cfg);
    }
}

void ioport_manager::save_game_inputs(util::xml::data_node &parentnode)
{
    natural_keyboard const &natkbd = m_machine.natkeyboard();
    for (std::size_t i = 0; i < natkbd.keyboard_count(); ++i)
    {
        util::xml::data_node *const kbdnode = parentnode.add_child("keyboard", nullptr);
        if (!kbdnode)
            continue;
        kbdnode->set_attribute("tag", natkbd.keyboard_device(i)->tag());
        kbdnode->set_attribute_int("enabled", natkbd.keyboard_enabled(i) ? 1 : 0);
    }

    for (auto const &entry : m_portlist)
    {
        for (ioport_field *field = entry.second->first_field(); field; field = field->next())
        {
            if (!save_this_input_field_type(field->type()) || !field->has_live())
                continue;
            // Compares the live state with the definition and writes only the differences. A field
            // the user has not touched stays out of the file and follows its definition if that
            // changes.
            ioport_field_live const &live = field->live();
            bool const analog = type_is_analog(field->type()) && live.analog;
            bool changed = !live.cfg[0].empty() || !live.cfg[1].empty() || !live.cfg[2].empty();
            bool delta_changed = false, centerdelta_changed = false, sensitivity_changed = false;
            bool reverse_changed = false, value_changed = false, toggle_changed = false;
            if (analog)
            {
                analog_field const &state = *live.analog;
                delta_changed = state.delta() != field->delta();
                centerdelta_changed = state.centerdelta() != field->centerdelta();
                sensitivity_changed = state.sensitivity() != field->sensitivity();
                reverse_changed = state.reverse() != field->analog_reverse();
            }
            else
            {
                value_changed = ((live.value ^ field->defvalue()) & field->mask()) != 0;
                toggle_changed = live.toggle != field->toggle();
            }
            changed = changed || delta_changed || centerdelta_changed || sensitivity_changed || reverse_changed ||
                      value_changed || toggle_changed;
            if (!changed)
                continue;

            util::xml::data_node *const portnode = parentnode.add_child("port", nullptr);
            if (!portnode)
                continue;
            // These four attributes are the key by which find_config_field() finds the field
            // again, so they are written in full even when a single value has changed.
            portnode->set_attribute("tag", entry.second->tag().c_str());
            portnode->set_attribute("type", input_type_to_token(field->type(), field->player()).c_str());
            portnode->set_attribute_int("mask", field->mask());
            portnode->set_attribute_int("defvalue", field->defvalue() & field->mask());
            save_sequences(*portnode, live.cfg);
            if (analog)
            {
                analog_field const &state = *live.analog;
                if (delta_changed)
                    portnode->set_attribute_int("keydelta", state.delta());
                if (centerdelta_changed)
                    portnode->set_attribute_int("centerdelta", state.centerdelta());
                if (sensitivity_changed)
                    portnode->set_attribute_int("sensitivity", state.sensitivity());
                if (reverse_changed)
                    portnode->set_attribute("reverse", state.reverse() ? "yes" : "no");
            }
            else
            {
                if (value_changed)
                    portnode->set_attribute_int("value", live.value & field->mask());
                if (toggle_changed)
                    portnode->set_attribute("toggle", live.toggle ? "yes" : "no");
            }
        }
    }

    // Puts back the entries load_system_config() set aside for cards not inserted now. Without
    // this, one run without the card would erase its settings.
    if (m_deselected_card_config)
        for (util::xml::data_node const *child = m_deselected_card_config->get_first_child(); child;
             child = child->get_next())
            child->copy_into(parentnode);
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

    // The host sees the finished table before the lookups below are built, so its changes are
    // found by type and by token. A row added beyond the reserved space moves the table, but no
    // pointer into it exists yet.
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
    m_token_index.clear();
    m_token_index.reserve(m_typelist.size());
    for (input_type_entry const &entry : m_typelist)
        if (entry.token())
            m_token_index.emplace_back(entry.token(), &entry);
    // Equal tokens keep the table's order (their rows are in one array), with no sort buffer.
    std::sort(m_token_index.begin(), m_token_index.end(),
              [](auto const &a, auto const &b)
              { return a.first != b.first ? a.first < b.first : a.second < b.second; });
}

std::string ioport_manager::type_name(ioport_type type, u8 player) const
{
    if (input_type_entry const *const row = entry(type, player); row && row->raw_name())
        if (std::string name = row->name(); !name.empty())
            return name;
    return std::string(util::lang_translate("input-name", std::string_view("???")));
}

// A type without a row is written with its numbers, for example "TYPE_OTHER(700,2)", which
// token_to_input_type() can read back.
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
    // The two numbers are read in sequence, with the pointer moving past the first one to the
    // comma; the closing bracket is not checked. If either number does not read, the text is
    // looked up as an ordinary token instead.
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
    std::string_view const wanted(token);
    // The index is sorted by token, which the binary search needs. It stops at the first of
    // several equal tokens. An unknown token gives player 0 and IPT_UNKNOWN, with no error.
    auto const found = std::lower_bound(m_token_index.begin(), m_token_index.end(), wanted,
                                        [](auto const &row, std::string_view key) { return row.first < key; });
    if (found != m_token_index.end() && found->first == wanted)
    {
        player = found->second->player();
        return found->second->type();
    }
    player = 0;
    return IPT_UNKNOWN;
}

// The case of the letters does not matter when reading. A null token is not caught here;
// load_config() passes an empty text when the attribute is missing.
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

// Returns a reference into the table, so later changes by set_type_seq() show through it. Unknown
// types and invalid sequence types share one empty sequence, which reads as no input.
osd::input_seq const &ioport_manager::type_seq(ioport_type type, int player, input_seq_type seqtype) const noexcept
{
    input_type_entry const *const row = entry(type, player);
    if (!row || seqtype < SEQ_TYPE_STANDARD || seqtype >= SEQ_TYPE_TOTAL)
        return osd::input_seq::empty_seq;
    return row->seq(seqtype);
}

// A default sequence restores the entry and clears its text, so nothing is saved for it. An empty
// one is stored as "NONE", the word load_config() turns back into an empty sequence; without it, a
// cleared control would have its default again at the next start.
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
