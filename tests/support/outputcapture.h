// An output listener that records every message it is handed, for asserting messages byte for byte.
#ifndef ZELK_TESTS_SUPPORT_OUTPUTCAPTURE_H
#define ZELK_TESTS_SUPPORT_OUTPUTCAPTURE_H

#include "lib/osdcore/osdoutput.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test
{

class output_capture : public osd_output
{
public:
    // Pushes itself on the output stack; pops itself on destruction.
    output_capture();
    ~output_capture() override;

    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override;

    // Everything received on one channel, concatenated.
    std::string const &text(osd_output_channel channel) const { return m_text[channel]; }
    std::string const &errors() const { return text(OSD_OUTPUT_CHANNEL_ERROR); }
    std::string const &warnings() const { return text(OSD_OUTPUT_CHANNEL_WARNING); }
    std::string const &info() const { return text(OSD_OUTPUT_CHANNEL_INFO); }
    std::string const &verbose() const { return text(OSD_OUTPUT_CHANNEL_VERBOSE); }

    // Every message in the order received.
    std::vector<std::pair<osd_output_channel, std::string>> const &messages() const { return m_messages; }

    void clear();

private:
    std::array<std::string, OSD_OUTPUT_CHANNEL_COUNT> m_text;
    std::vector<std::pair<osd_output_channel, std::string>> m_messages;
};

} // namespace zelk::test

#endif
