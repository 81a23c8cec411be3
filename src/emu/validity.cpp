#include "validity.h"

#include "corestr.h"
#include "device.h"
#include "emucore.h"
#include "drivenum.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "mconfig.h"
#include "filename.h"
#include "strformat.h"

#include <sstream>
#include <string_view>

// Systems are configured from default values only, never from the user's command line.
validity_checker::validity_checker() : m_own_options(std::make_unique<emu_options>()) {}

validity_checker::validity_checker(emu_options &options, bool quick)
    : m_own_options(std::make_unique<emu_options>()), m_quick(quick), m_verbose(options.int_value("verbose") != 0)
{
}

void validity_checker::validate_begin()
{
    osd_output::push(this);
    // Counts and one-time checks span one run of the checker, across all its systems.
    m_errors = 0;
    m_warnings = 0;
    m_checked_keys.clear();
    m_ioport_set.clear();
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

std::string validity_checker::prefixed(util::detail::format_argument_pack<std::ostream> const &args) const
{
    std::ostringstream out;
    out << m_prefix;
    build_output_prefix(out);
    out << util::string_format(args);
    return std::move(out).str();
}

void validity_checker::build_output_prefix(std::ostream &out) const
{
    if (m_device_in_check && m_device_in_check->owner())
        util::stream_format(out, "%s device '%s': ", m_device_in_check->name(), m_device_in_check->tag() + 1);
}

template <typename... Params>
void validity_checker::output_via_next(osd_output_channel channel, char const *format, Params const &...args)
{
    chain_output(channel, util::detail::bind_format_arguments<std::ostream>(format, args...));
}

void validity_checker::output_indented_errors(std::string &text, char const *header)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    strreplace(text, "\n", "\n   ");
    output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "%s:\n   %s\n", header, text);
}

void validity_checker::output_callback(osd_output_channel channel,
                                       util::detail::format_argument_pack<std::ostream> const &args)
{
    switch (channel)
    {
    case OSD_OUTPUT_CHANNEL_ERROR:
        ++m_errors;
        m_error_text.append(prefixed(args));
        break;
    case OSD_OUTPUT_CHANNEL_WARNING:
        ++m_warnings;
        m_warning_text.append(prefixed(args));
        break;
    case OSD_OUTPUT_CHANNEL_VERBOSE:
        if (m_verbose)
            m_verbose_text.append(prefixed(args));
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

void validity_checker::validate_one(game_driver const &driver)
{
    std::string const source(core_filename_extract_base(driver.type.source()));
    if (m_verbose)
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Validating driver %s (%s)...\n", driver.name, source);

    m_prefix.clear();
    m_device_in_check = nullptr;
    m_ioport_set.clear();
    m_checking_card = false;
    int const errors_before = m_errors;
    int const warnings_before = m_warnings;
    m_error_text.clear();
    m_warning_text.clear();
    m_verbose_text.clear();

    try
    {
        machine_config const config(driver, *m_own_options);
        for (device_t const &device : device_enumerator(const_cast<device_t &>(config.root_device())))
        {
            m_device_in_check = &device;
            device.validity_check(*this);
        }
        m_device_in_check = nullptr;
    }
    catch (emu_fatalerror const &error)
    {
        m_device_in_check = nullptr;
        osd_printf_error("Fatal error %s", error.what());
    }

    int const errors = m_errors - errors_before;
    int const warnings = m_warnings - warnings_before;
    if (errors || warnings || !m_verbose_text.empty())
    {
        if (!m_verbose)
            output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Driver %s (file %s): ", driver.name, source);
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "%d errors, %d warnings\n", errors, warnings);
        if (errors)
            output_indented_errors(m_error_text, "Errors");
        if (warnings)
            output_indented_errors(m_warning_text, "Warnings");
        if (!m_verbose_text.empty())
            output_indented_errors(m_verbose_text, "Messages");
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "\n");
    }

    m_device_in_check = nullptr;
    m_ioport_set.clear();
    m_checking_card = false;
}

bool validity_checker::check_shared_source(game_driver const &driver)
{
    validate_begin();
    int const errors_before = m_errors;
    std::string_view const source = driver.type.source();
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &other = driver_list::driver(i);
        if (std::string_view(other.type.source()) == source)
            validate_one(other);
    }
    validate_end();
    return m_errors == errors_before;
}

bool validity_checker::check_all_matching(char const *pattern)
{
    validate_begin();
    bool matched = false;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &driver = driver_list::driver(i);
        if (!driver_list::matches(pattern, driver.name))
            continue;
        matched = true;
        validate_one(driver);
    }
    validate_end();

    if (pattern && !matched)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", pattern);
    return m_errors == 0 && m_warnings == 0;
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
