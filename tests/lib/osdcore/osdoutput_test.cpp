/*
 * Checks the stack of output listeners: how push and pop link them, how many fit, which channel
 * each print function uses and how the console writer routes them. A message enters at the top
 * listener and goes further down only if that listener passes it on. The stack holds plain
 * pointers and outlives a single test, so each test pops its listeners before they are destroyed.
 */
#include "lib/osdcore/osdoutput.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace
{

// Records what reaches it and optionally passes it on down the stack.
class recorder : public osd_output
{
public:
    explicit recorder(bool pass_on = false) : m_pass_on(pass_on) {}

    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        channels.push_back(channel);
        // Messages are appended without a separator, so "e" followed by "w" reads "ew".
        text += util::string_format(args);
        // Without this call the message ends here and listeners further down do not see it.
        if (m_pass_on)
            chain_output(channel, args);
    }

    // Shows a test the link to the next listener down, which is null at the bottom of the stack.
    osd_output *below() const { return chain(); }

    std::vector<osd_output_channel> channels;
    std::string text;

private:
    bool m_pass_on;
};

// Counts how often it is formatted.
struct counting_argument
{
    // A pointer, so copies of the argument made on the way to the formatter still share one
    // counter.
    int *count;
};

std::ostream &operator<<(std::ostream &s, counting_argument const &arg)
{
    ++*arg.count;
    return s << "counted";
}

// Redirects std::cout and std::cerr into strings for the object's lifetime.
class console_redirect
{
public:
    console_redirect() : m_out(std::cout.rdbuf(m_outtext.rdbuf())), m_err(std::cerr.rdbuf(m_errtext.rdbuf())) {}
    ~console_redirect()
    {
        // The old buffers go back before the string streams die. Otherwise the console streams
        // would be left pointing at destroyed buffers.
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }
    std::string out() const { return m_outtext.str(); }
    std::string err() const { return m_errtext.str(); }

private:
    // Members are initialised in the order of declaration, so the string streams must stay in
    // front of the saved pointers, whose initialisers already use the streams' buffers.
    std::ostringstream m_outtext, m_errtext;
    std::streambuf *m_out, *m_err;
};

class console_listener : public osd_output
{
public:
    // Read for each message, so a test can change it while the listener is on the stack.
    bool verbose = false;
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        osd_write_console(channel, args, verbose);
    }
};

} // namespace

TEST(OsdOutput, PopFromBelowRelinksTheListenerAbove)
{
    recorder a(true), b(true);
    {
        // The capture ends with this block, which leaves the stack empty for the second half of
        // the test.
        zelk::test::output_capture bottom;
        osd_output::push(&a);
        osd_output::push(&b);
        EXPECT_EQ(b.below(), &a);
        osd_output::pop(&a);
        EXPECT_EQ(b.below(), &bottom) << "B must now skip A";
        // Both recorders pass messages on, so the empty text in the first shows that it was
        // skipped, not that the message stopped early.
        osd_printf_info("x=%d\n", 5);
        EXPECT_EQ(b.text, "x=5\n");
        EXPECT_EQ(a.text, "");
        EXPECT_EQ(bottom.info(), "x=5\n");
        osd_output::pop(&b);
    }

    // A at the bottom: B's link becomes null.
    recorder c, d;
    osd_output::push(&c);
    osd_output::push(&d);
    osd_output::pop(&c);
    EXPECT_EQ(d.below(), nullptr);
    osd_output::pop(&d);
}

TEST(OsdOutput, EleventhPushIsIgnored)
{
    // The stack keeps addresses, so each recorder lives in its own allocation and stays put when
    // the vector grows.
    std::vector<std::unique_ptr<recorder>> listeners;
    listeners.push_back(std::make_unique<recorder>());
    osd_output::push(listeners.back().get());

    // Give the eleventh listener a link of its own first: a pop leaves the link as it was.
    recorder eleventh;
    osd_output::push(&eleventh);
    osd_output::pop(&eleventh);
    ASSERT_EQ(eleventh.below(), listeners.front().get());

    // Nine more join the first, which makes ten.
    for (int i = 1; i < 10; ++i)
    {
        listeners.push_back(std::make_unique<recorder>());
        osd_output::push(listeners.back().get());
    }
    osd_output::push(&eleventh);
    // The old link leads to the bottom listener. Had the ignored push linked it anew, it would now
    // point to the tenth.
    EXPECT_EQ(eleventh.below(), listeners.front().get()) << "an ignored push must not relink";
    osd_printf_error("lost?");
    EXPECT_TRUE(eleventh.channels.empty());
    EXPECT_EQ(listeners.back()->text, "lost?");
    osd_output::pop(&eleventh); // not on the stack: nothing changes
    osd_printf_error("!");
    EXPECT_EQ(listeners.back()->text, "lost?!");
    // Every listener is popped, from the top down, before the vector deletes it.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        osd_output::pop(it->get());
}

TEST(OsdOutput, EntryFunctionsUseTheirChannels)
{
    recorder r;
    osd_output::push(&r);
    osd_printf_error("e");
    osd_printf_warning("w");
    osd_printf_info("i");
    osd_printf_verbose("v");
    osd_vprintf_debug(util::detail::bind_format_arguments<std::ostream>("d"));
    osd_output::pop(&r);
    std::vector<osd_output_channel> const expected{OSD_OUTPUT_CHANNEL_ERROR, OSD_OUTPUT_CHANNEL_WARNING,
                                                   OSD_OUTPUT_CHANNEL_INFO, OSD_OUTPUT_CHANNEL_VERBOSE,
                                                   OSD_OUTPUT_CHANNEL_DEBUG};
    EXPECT_EQ(r.channels, expected);
    EXPECT_EQ(r.text, "ewivd");

    // Nothing on the stack: dropped without harm.
    osd_printf_error("nobody listens");
}

TEST(OsdOutput, ConsoleWriterRoutesChannels)
{
    console_listener console;
    console_redirect redirect;
    osd_output::push(&console);
    osd_printf_error("E%d;", 1);
    osd_printf_warning("W;");
    osd_printf_info("I;");
    osd_printf_verbose("V1;");
    osd_vprintf_debug(util::detail::bind_format_arguments<std::ostream>("D;"));
    osd_write_console(OSD_OUTPUT_CHANNEL_LOG, util::detail::bind_format_arguments<std::ostream>("L;"), false);
    console.verbose = true;
    osd_printf_verbose("V2;");
    osd_output::pop(&console);
    // Errors and warnings go to the error stream and the rest to standard output. V1 and D are
    // missing because verbose was false when they came, while V2 came after the switch.
    EXPECT_EQ(redirect.err(), "E1;W;");
    EXPECT_EQ(redirect.out(), "I;L;V2;");
}

TEST(OsdOutput, DroppedChannelFormatsNothing)
{
    console_listener console;
    console_redirect redirect;
    int count = 0;
    osd_output::push(&console);
    osd_printf_verbose("%s", counting_argument{&count});
    osd_vprintf_debug(util::detail::bind_format_arguments<std::ostream>("%s", counting_argument{&count}));
    // Formatting waits until something writes the message, so for a dropped channel the argument's
    // operator is not called.
    EXPECT_EQ(count, 0);
    osd_printf_info("%s", counting_argument{&count});
    osd_output::pop(&console);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(redirect.out(), "counted");
}

TEST(OsdOutput, NullStringDoesNotSilenceLaterMessages)
{
    console_listener console;
    console_redirect redirect;
    osd_output::push(&console);
    char const *missing = nullptr;
    osd_printf_error("before %s after", missing);
    osd_printf_error("|next");
    osd_output::pop(&console);
    // The text after the null string is lost. If the stream kept the error state that the null
    // string causes, the second message would vanish as well.
    EXPECT_EQ(redirect.err(), "before |next");
}
