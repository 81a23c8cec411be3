/*
 * Routes formatted messages to the listener on top of a small fixed stack, and offers a console
 * writer that picks the standard stream for a channel. The osd_vprintf functions differ only in
 * the channel they pass on; with an empty stack the message is dropped. Push and pop keep the
 * slots, the top index and each listener's link to the one below it in step. They use release
 * stores, which printing threads pair with acquire loads instead of a lock.
 */
#include "osdoutput.h"

#include <array>
#include <iostream>

namespace
{

constexpr int MAX_LISTENERS = 10;

// Pushes and pops happen on the main thread; printing threads read the top with acquire.
std::array<std::atomic<osd_output *>, MAX_LISTENERS> m_stack{};
// Index of the top listener, -1 while the stack is empty.
std::atomic<int> m_ptr = -1;

void output_to_top(osd_output_channel channel, util::detail::format_argument_pack<std::ostream> const &args)
{
    int const top = m_ptr.load(std::memory_order_acquire);
    if (top < 0)
        return;
    // The index and the slot are read separately, so a pop in between may have emptied the slot;
    // the message is then dropped.
    if (osd_output *const listener = m_stack[top].load(std::memory_order_acquire))
        listener->output_callback(channel, args);
}

} // namespace

bool osd_output::push(osd_output *delegate) noexcept
{
    int const top = m_ptr.load(std::memory_order_relaxed);
    if (!delegate || top >= MAX_LISTENERS - 1)
        return false;
    // The order matters: link, slot, then index. A printing thread that sees the new index thereby
    // also finds the slot filled and the link set.
    delegate->m_chain.store(top >= 0 ? m_stack[top].load(std::memory_order_relaxed) : nullptr,
                            std::memory_order_release);
    m_stack[top + 1].store(delegate, std::memory_order_release);
    m_ptr.store(top + 1, std::memory_order_release);
    return true;
}

// Removes a listener from any depth; one that is not on the stack changes nothing. With A, B, C
// pushed in that order, popping B links C to A, moves C into slot 1, clears slot 2 and lowers the
// index from 2 to 1.
void osd_output::pop(osd_output *delegate) noexcept
{
    int const top = m_ptr.load(std::memory_order_relaxed);
    int found = -1;
    for (int i = 0; i <= top; ++i)
    {
        if (m_stack[i].load(std::memory_order_relaxed) == delegate)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
        return;
    if (found < top)
        m_stack[found + 1]
            .load(std::memory_order_relaxed)
            ->m_chain.store(delegate->m_chain.load(std::memory_order_relaxed), std::memory_order_release);
    for (int i = found; i < top; ++i)
        m_stack[i].store(m_stack[i + 1].load(std::memory_order_relaxed), std::memory_order_release);
    // After the shift the top listener stands in two slots, so the old top slot is cleared before
    // the index drops.
    m_stack[top].store(nullptr, std::memory_order_release);
    m_ptr.store(top - 1, std::memory_order_release);
}

void osd_vprintf_error(util::detail::format_argument_pack<std::ostream> const &args)
{
    output_to_top(OSD_OUTPUT_CHANNEL_ERROR, args);
}

void osd_vprintf_warning(util::detail::format_argument_pack<std::ostream> const &args)
{
    output_to_top(OSD_OUTPUT_CHANNEL_WARNING, args);
}

void osd_vprintf_info(util::detail::format_argument_pack<std::ostream> const &args)
{
    output_to_top(OSD_OUTPUT_CHANNEL_INFO, args);
}

void osd_vprintf_verbose(util::detail::format_argument_pack<std::ostream> const &args)
{
    output_to_top(OSD_OUTPUT_CHANNEL_VERBOSE, args);
}

void osd_vprintf_debug(util::detail::format_argument_pack<std::ostream> const &args)
{
    output_to_top(OSD_OUTPUT_CHANNEL_DEBUG, args);
}

void osd_write_console(osd_output_channel channel, util::detail::format_argument_pack<std::ostream> const &args,
                       bool verbose)
{
    std::ostream *stream = nullptr;
    switch (channel)
    {
    case OSD_OUTPUT_CHANNEL_ERROR:
    case OSD_OUTPUT_CHANNEL_WARNING:
        stream = &std::cerr;
        break;
    case OSD_OUTPUT_CHANNEL_INFO:
    case OSD_OUTPUT_CHANNEL_LOG:
        stream = &std::cout;
        break;
    case OSD_OUTPUT_CHANNEL_VERBOSE:
        if (verbose)
            stream = &std::cout;
        break;
    // Channels without a case of their own, debug among them, are not written at all.
    default:
        break;
    }
    if (!stream)
        return;
    // Never ask the stream's position: on a standard stream that flushes its buffer, and a
    // redirected stream would then write every piece of a message on its own.
    util::detail::format_into<std::ostream>(*stream, args, false);
    // A failed argument (a null string) must not silence every later message.
    stream->clear();
}
