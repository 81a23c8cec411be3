/*
 * Formats each message once, then files it both under its channel's running text and in an ordered
 * list.
 */
#include "outputcapture.h"

namespace zelk::test
{

output_capture::output_capture()
{
    osd_output::push(this);
}

output_capture::~output_capture()
{
    osd_output::pop(this);
}

void output_capture::output_callback(osd_output_channel channel,
                                     util::detail::format_argument_pack<std::ostream> const &args)
{
    std::string text = util::string_format(args);
    // A channel number outside the array skips the per-channel text but still reaches m_messages.
    if (channel >= 0 && channel < OSD_OUTPUT_CHANNEL_COUNT)
        m_text[channel] += text;
    m_messages.emplace_back(channel, std::move(text));
}

void output_capture::clear()
{
    for (auto &t : m_text)
        t.clear();
    m_messages.clear();
}

} // namespace zelk::test
