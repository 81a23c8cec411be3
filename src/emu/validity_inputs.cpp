// The validity checker's checks of input ports: tags, fields, analog settings, DIP switch
// settings, conditions and natural-keyboard characters.
#include "validity.h"

#include "validityutil.h"

#include "device.h"
#include "ioport.h"

#include "lib/util/unicode.h"

#include <bit>
#include <string>
#include <string_view>

namespace
{

constexpr u64 INDEX_OFF = 1, INDEX_ON = 2, INDEX_NO = 3, INDEX_YES = 4, INDEX_DEMO_SOUNDS = 8;
constexpr u64 INDEX_COINAGE_FIRST = 12, INDEX_COINAGE_LAST = 47;
constexpr u64 INDEX_UPRIGHT = 50, INDEX_COCKTAIL = 51, INDEX_FLIP_SCREEN = 52;

constexpr bool is_coinage(u64 index) noexcept
{
    return index >= INDEX_COINAGE_FIRST && index <= INDEX_COINAGE_LAST;
}

} // namespace

u64 validity_checker::default_string_index(char const *name) const
{
    if (!name)
        return 0;
    auto const found = m_default_strings.find(name);
    return found != m_default_strings.end() ? found->second : 0;
}

void validity_checker::validate_inputs(device_t &root)
{
    for (device_t &device : device_enumerator(root))
    {
        if (!device.input_ports())
            continue;

        m_device_in_check = &device;
        ioport_list portlist;
        std::string errorbuf;
        portlist.append(device, errorbuf);
        if (!errorbuf.empty())
            osd_printf_error("I/O port error during construction:\n%s\n", errorbuf);

        // A port tag may stand once in the whole system.
        for (auto const &[tag, port] : portlist)
            if (!m_port_tags.insert(tag).second)
                osd_printf_error("Multiple I/O ports with the same tag '%s' defined\n", tag);

        for (auto const &[tag, port] : portlist)
        {
            m_port_in_check = tag.c_str();

            static constexpr std::string_view validchars =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:^$";
            for (char const c : tag)
            {
                if (c == ' ')
                {
                    osd_printf_error("Tag '%s' contains spaces\n", tag);
                    break;
                }
                if (validchars.find(c) == std::string_view::npos)
                {
                    osd_printf_error("Tag '%s' contains invalid character '%c'\n", tag, c);
                    break;
                }
            }

            for (ioport_field const *field = port->first_field(); field; field = field->next())
            {
                ioport_type const type = field->type();
                if (field->is_analog())
                    validate_analog_input_field(*field);
                if (type == IPT_INVALID)
                    osd_printf_error("Field has an invalid type (0); use IPT_OTHER instead\n");
                if (type == IPT_SPECIAL)
                    osd_printf_error("Field has an invalid type IPT_SPECIAL\n");
                if (type == IPT_DIPSWITCH)
                {
                    if (!field->specific_name())
                        osd_printf_error("DIP switch has no specific name\n");
                    validate_dip_settings(*field);
                }
                if (type == IPT_CONFIG && !field->specific_name())
                    osd_printf_error("Config switch has no specific name\n");

                if (char const *const name = field->specific_name())
                {
                    if (!*name)
                        osd_printf_error("Field name is an empty string\n");
                    else
                    {
                        if (std::string_view(name).back() == ' ')
                            osd_printf_error("Field '%s' has trailing spaces\n", name);
                        if (!utf8_is_valid_string(name))
                            osd_printf_error("Field '%s' has invalid characters\n", name);
                    }
                }

                if (!field->condition().none())
                    validate_condition(field->condition(), device);
                for (ioport_setting const &setting : field->settings())
                    if (!setting.condition().none())
                        validate_condition(setting.condition(), device);

                for (int which = 0; which < 4; ++which)
                    for (char32_t const code : field->keyboard_codes(which))
                        if (!uchar_isvalid(code))
                            osd_printf_error("Field '%s' has non-character U+%04X in PORT_CHAR(%d)\n",
                                             validity::printable(field->specific_name()), u32(code), u32(code));
            }
            m_port_in_check = nullptr;
        }
        m_device_in_check = nullptr;
    }
}

void validity_checker::validate_analog_input_field(ioport_field const &field)
{
    u32 const mask = field.mask();
    u32 const defvalue = field.defvalue();
    u32 const minval = field.minval();
    u32 const maxval = field.maxval();
    ioport_type const type = field.type();

    if (field.sensitivity() == 0)
        osd_printf_error("Analog port with zero sensitivity\n");
    if (defvalue & ~mask)
        osd_printf_error("Analog port with a default value (%X) out of the bitmask range (%X)\n", defvalue, mask);

    if (type == IPT_POSITIONAL || type == IPT_POSITIONAL_V)
    {
        // The positions the mask can hold.
        u64 const span = mask ? (u64(mask) >> std::countr_zero(mask)) + 1 : 1;
        if (span < maxval)
            osd_printf_error("Analog port with a positional port size bigger then the mask size\n");
    }
    else if (type >= IPT_AD_STICK_X && type <= IPT_LIGHTGUN_Y)
    {
        // A minimum above the maximum is a range that wraps through the sign.
        s64 value = s32(defvalue);
        s64 const low = s32(minval), high = s32(maxval);
        s64 lower = low;
        if (low > high)
        {
            lower = -low;
            if (value > high)
                value = -value;
        }
        if (value < lower || value > high)
            osd_printf_error("Analog port with a default value (%X) out of PORT_MINMAX range (%X-%X)\n", defvalue,
                             minval, maxval);
        if ((minval & ~mask) || (maxval & ~mask))
            osd_printf_error("Analog port with a PORT_MINMAX (%X-%X) value out of the bitmask range (%X)\n", minval,
                             maxval, mask);
        if (field.analog_reset())
            osd_printf_error("Absolute analog port using PORT_RESET\n");
        if (field.analog_wraps())
            osd_printf_error("Absolute analog port using PORT_WRAPS\n");
    }
    else
    {
        if (minval != 0 || maxval != mask)
            osd_printf_error("Relative port using PORT_MINMAX\n");
        if (defvalue != 0)
            osd_printf_error("Relative port using non-0 default value\n");
        if (field.analog_wraps())
            osd_printf_error("Relative port using PORT_WRAPS\n");
    }
}

void validity_checker::validate_dip_settings(ioport_field const &field)
{
    // The special switches are known by the shared string itself, not by an equal text.
    char const *const name = field.specific_name();
    bool const demo_sounds = name && name == validity::default_string(INDEX_DEMO_SOUNDS);
    bool const flip_screen = name && name == validity::default_string(INDEX_FLIP_SCREEN);
    char const *const field_name = validity::printable(name);
    bool coin_error = false;
    bool coin_seen[INDEX_COINAGE_LAST + 1] = {};

    std::vector<ioport_setting> const &settings = field.settings();
    for (std::size_t s = 0; s < settings.size(); ++s)
    {
        ioport_setting const &setting = settings[s];
        char const *const setting_name = validity::printable(setting.name());
        u64 const index = default_string_index(setting.name());
        if (index && setting.name() != validity::default_string(index))
            osd_printf_error("Must use DEF_STR( %s )\n", setting_name);

        if (is_coinage(index))
            coin_seen[index] = true;
        else if (demo_sounds && index == INDEX_ON && setting.value() != field.defvalue())
            osd_printf_error("Demo Sounds must default to On\n");

        if (demo_sounds && (index == INDEX_NO || index == INDEX_YES))
            osd_printf_error("Demo Sounds option must be Off/On, not %s\n", setting_name);
        if (flip_screen && (index == INDEX_NO || index == INDEX_YES))
            osd_printf_error("Flip Screen option must be Off/On, not %s\n", setting_name);

        if (s + 1 < settings.size())
        {
            ioport_setting const &next = settings[s + 1];
            u64 const next_index = default_string_index(next.name());
            if (index == INDEX_ON && next_index == INDEX_OFF)
                osd_printf_error("%s option must have Off/On options in the order: Off, On\n", field_name);
            else if (index == INDEX_YES && next_index == INDEX_NO)
                osd_printf_error("%s option must have Yes/No options in the order: No, Yes\n", field_name);
            else if (index == INDEX_COCKTAIL && next_index == INDEX_UPRIGHT)
                osd_printf_error("%s option must have Upright/Cocktail options in the order: Upright, Cocktail\n",
                                 field_name);
            else if (is_coinage(index) && is_coinage(next_index) && index >= next_index &&
                     setting.condition() == next.condition())
            {
                osd_printf_error("%s option has unsorted coinage %s > %s\n", field_name, setting_name,
                                 validity::printable(next.name()));
                coin_error = true;
            }
        }
    }

    // A hint for whoever fixes the table: neither counted nor collected.
    if (coin_error)
    {
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "   Note proper coin sort order should be:\n");
        for (u64 index = INDEX_COINAGE_FIRST; index <= INDEX_COINAGE_LAST; ++index)
            if (coin_seen[index])
                output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "      %s\n", validity::default_string(index));
    }
}

void validity_checker::validate_condition(ioport_condition const &condition, device_t &device)
{
    std::string_view const tag = validity::text(condition.tag());
    if (!port_tag_exists(device.subtag(tag)))
        osd_printf_error("Condition referencing non-existent ioport tag '%s'\n", tag);
}
