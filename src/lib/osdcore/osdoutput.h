// Output channels: every message for the user or for diagnosis goes to the listener on top
// of one process-wide stack of listeners.
#ifndef ZELK_LIB_OSDCORE_OSDOUTPUT_H
#define ZELK_LIB_OSDCORE_OSDOUTPUT_H

#include "lib/util/strformat.h"

#include <atomic>
#include <ostream>

enum osd_output_channel
{
    OSD_OUTPUT_CHANNEL_ERROR,
    OSD_OUTPUT_CHANNEL_WARNING,
    OSD_OUTPUT_CHANNEL_INFO,
    OSD_OUTPUT_CHANNEL_DEBUG,
    OSD_OUTPUT_CHANNEL_VERBOSE,
    OSD_OUTPUT_CHANNEL_LOG,
    OSD_OUTPUT_CHANNEL_COUNT
};

// A listener. It may hand a message on to the listener below it with chain_output.
class osd_output
{
public:
    osd_output() = default;
    osd_output(osd_output const &) = delete;
    osd_output &operator=(osd_output const &) = delete;
    virtual ~osd_output() = default;

    virtual void output_callback(osd_output_channel channel,
                                 util::detail::format_argument_pack<std::ostream> const &args) = 0;

    // At most ten listeners: a further push is ignored and leaves the listener's link alone.
    // True when the listener went on top.
    static bool push(osd_output *delegate) noexcept;
    // Removes the listener from wherever it stands; the one above is relinked past it.
    static void pop(osd_output *delegate) noexcept;

protected:
    osd_output *chain() const noexcept { return m_chain.load(std::memory_order_acquire); }
    void chain_output(osd_output_channel channel, util::detail::format_argument_pack<std::ostream> const &args) const
    {
        if (osd_output *const below = chain())
            below->output_callback(channel, args);
    }

private:
    std::atomic<osd_output *> m_chain = nullptr;
};

// Hand a message to the top listener on the given channel; dropped when the stack is empty.
void osd_vprintf_error(util::detail::format_argument_pack<std::ostream> const &args);
void osd_vprintf_warning(util::detail::format_argument_pack<std::ostream> const &args);
void osd_vprintf_info(util::detail::format_argument_pack<std::ostream> const &args);
void osd_vprintf_verbose(util::detail::format_argument_pack<std::ostream> const &args);
void osd_vprintf_debug(util::detail::format_argument_pack<std::ostream> const &args);

template <typename Format, typename... Params> void osd_printf_error(Format const &fmt, Params const &...args)
{
    osd_vprintf_error(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

template <typename Format, typename... Params> void osd_printf_warning(Format const &fmt, Params const &...args)
{
    osd_vprintf_warning(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

template <typename Format, typename... Params> void osd_printf_info(Format const &fmt, Params const &...args)
{
    osd_vprintf_info(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

template <typename Format, typename... Params> void osd_printf_verbose(Format const &fmt, Params const &...args)
{
    osd_vprintf_verbose(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
}

// The console writer: error and warning to std::cerr, info and log to std::cout, verbose to
// std::cout only when verbose is set, debug nowhere. A dropped channel is never formatted.
void osd_write_console(osd_output_channel channel, util::detail::format_argument_pack<std::ostream> const &args,
                       bool verbose);

#endif
