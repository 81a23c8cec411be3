#include "validity.h"

#include "device.h"
#include "drivenum.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "mconfig.h"
#include "strformat.h"

#include <string_view>

validity_checker::validity_checker() = default;

validity_checker::validity_checker(emu_options &options, bool quick)
    : m_quick(quick), m_verbose(options.int_value("verbose") != 0)
{
}

void validity_checker::validate_begin()
{
    osd_output::push(this);
}

void validity_checker::validate_end()
{
    osd_output::pop(this);
}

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
    case OSD_OUTPUT_CHANNEL_VERBOSE:
        if (m_verbose)
            m_verbose_text.append(m_prefix).append(util::string_format(args));
        else
            chain_output(channel, args);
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

bool validity_checker::check_shared_source(game_driver const &driver, emu_options &options)
{
    int const errors_before = m_errors;
    std::string_view const source = driver.type.source();
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &other = driver_list::driver(i);
        if (std::string_view(other.type.source()) != source)
            continue;
        machine_config config(other, options);
        for (device_t &device : device_enumerator(config.root_device()))
        {
            std::string const prefix = util::string_format("%s '%s'", device.name(), device.tag());
            m_error_text.clear();
            m_warning_text.clear();
            {
                item_scope scope(*this, prefix);
                device.validity_check(*this);
            }
            if (!m_error_text.empty())
                osd_printf_error("Driver %s (file %s): %s", other.name, source, m_error_text);
        }
    }
    return m_errors == errors_before;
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
