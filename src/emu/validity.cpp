#include "validity.h"

#include "strformat.h"

#include <string_view>

validity_checker::validity_checker() = default;

validity_checker::~validity_checker()
{
    // Off the stack wherever it stands, also when a scope was left by an exception.
    osd_output::pop(this);
}

void validity_checker::output_callback(osd_output_channel channel,
                                       util::detail::format_argument_pack<std::ostream> const &args)
{
    switch (channel)
    {
    case OSD_OUTPUT_CHANNEL_ERROR:
        ++m_errors;
        m_error_text.append(m_prefix).append(util::string_format(args));
        break;
    case OSD_OUTPUT_CHANNEL_WARNING:
        ++m_warnings;
        m_warning_text.append(m_prefix).append(util::string_format(args));
        break;
    default:
        chain_output(channel, args);
        break;
    }
}

validity_checker::item_scope::item_scope(validity_checker &checker, std::string prefix) : m_checker(checker)
{
    m_checker.m_prefix = std::move(prefix);
    m_checker.m_error_text.clear();
    m_checker.m_warning_text.clear();
    osd_output::push(&m_checker);
}

validity_checker::item_scope::~item_scope()
{
    osd_output::pop(&m_checker);
}

void validity_checker::validate_tag(char const *tag)
{
    std::string_view const full(tag ? tag : "");
    if (full.empty())
    {
        osd_printf_error("Found 0-length tag\n");
        return;
    }

    // The reserved names are those of the last element.
    std::string_view name = full;
    if (std::string_view::size_type const pos = name.find_last_of(":^"); pos != std::string_view::npos)
        name.remove_prefix(pos + 1);
    for (char const *generic : {"main", "audio", "sound", "left", "right"})
        if (name == generic)
        {
            osd_printf_error("Invalid generic tag '%s' used\n", full);
            return;
        }

    for (char const c : full)
        if (c >= 'A' && c <= 'Z')
        {
            osd_printf_error("Tag '%s' contains upper-case characters\n", full);
            return;
        }
    if (full.find(' ') != std::string_view::npos)
    {
        osd_printf_error("Tag '%s' contains spaces\n", full);
        return;
    }
    static constexpr std::string_view validchars = "abcdefghijklmnopqrstuvwxyz0123456789_.:^$";
    for (char const c : full)
        if (validchars.find(c) == std::string_view::npos)
        {
            osd_printf_error("Tag '%s' contains invalid character '%c'\n", full, c);
            return;
        }

    if (name.size() < 1)
        osd_printf_error("Tag '%s' is too short (must be at least %d characters)\n", full, 1);
}
