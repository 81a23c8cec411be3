#include "validity.h"

#include "strformat.h"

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
