// The validity checker as a listener on the output stack, its report blocks and its entry points.
#include "emu/validity.h"

#include "tests/emu/validity/fixtures/validityfixtures.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "lib/osdcore/osdoutput.h"

#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// A system whose only device prints what the test gives it.
run_scenario printing(std::vector<std::pair<osd_output_channel, std::string>> messages)
{
    run_scenario scenario;
    scenario.configure = [messages](machine_config &config, device_t &)
    {
        vf_message_device &device = vf_message_device::add(config, "dev");
        for (auto const &[channel, text] : messages)
            device.print(channel, text);
    };
    return scenario;
}

validity_checker::self_test planted_error(char const *text)
{
    return {"planted", [text] { osd_printf_error("%s", text); }};
}

TEST(ValidityChecker, CountsAndCollectsPerItem)
{
    output_capture below;
    validity_checker checker;
    {
        validity_checker::item_scope const scope(checker, "Driver x, device y: ");
        osd_printf_error("first %d\n", 1);
        osd_printf_error("second\n");
        osd_printf_warning("careful\n");
        osd_printf_verbose("dropped\n");
        osd_printf_info("passes through\n");
    }
    EXPECT_EQ(checker.errors(), 2);
    EXPECT_EQ(checker.warnings(), 1);
    EXPECT_EQ(checker.error_text(), "Driver x, device y: first 1\nDriver x, device y: second\n");
    EXPECT_EQ(checker.warning_text(), "Driver x, device y: careful\n");
    EXPECT_EQ(checker.verbose_text(), "");
    EXPECT_EQ(below.errors(), "");
    EXPECT_EQ(below.verbose(), "");
    EXPECT_EQ(below.info(), "passes through\n");

    // Off the stack again: messages reach the listener below.
    osd_printf_error("after\n");
    EXPECT_EQ(checker.errors(), 2);
    EXPECT_EQ(below.errors(), "after\n");

    checker.add_port_tag(":in0");
    EXPECT_TRUE(checker.port_tag_exists(":in0"));
    EXPECT_FALSE(checker.port_tag_exists(":in1"));
    EXPECT_FALSE(checker.in_card_check());
    EXPECT_FALSE(checker.quick_mode());
    EXPECT_TRUE(checker.check_once("list"));
    EXPECT_FALSE(checker.check_once("list"));
}

// Verbose text is kept only in verbose mode and never passed on; info, debug and log pass
// unchanged.
TEST(ValidityChecker, ChannelsDuringASystem)
{
    struct channel_case
    {
        bool verbose;
        char const *report;
    };
    channel_case const cases[] = {
        {false, ""},
        {true, "Validating driver vfscene (vfsystems.cpp)...\n"
               "0 errors, 0 warnings\n"
               "Messages:\n"
               "   VF Message device 'dev': chatter\n"
               "\n"},
    };
    for (channel_case const &c : cases)
    {
        run_scenario_scope const scene(printing({{OSD_OUTPUT_CHANNEL_VERBOSE, "chatter\n"},
                                                 {OSD_OUTPUT_CHANNEL_INFO, "info line\n"},
                                                 {OSD_OUTPUT_CHANNEL_DEBUG, "debug line\n"}}));
        output_capture below;
        validity_checker checker;
        checker.set_verbose(c.verbose);
        ASSERT_TRUE(checker.validate_begin());
        checker.validate_one(driver_vfscene);
        // A log line, which no device check can print, goes the same way.
        checker.output_callback(OSD_OUTPUT_CHANNEL_LOG,
                                util::detail::bind_format_arguments<std::ostream>("log line\n"));
        checker.validate_end();
        EXPECT_EQ(below.errors(), c.report) << c.verbose;
        EXPECT_EQ(below.verbose(), "");
        EXPECT_EQ(below.info(), "info line\n");
        EXPECT_EQ(below.text(OSD_OUTPUT_CHANNEL_DEBUG), "debug line\n");
        EXPECT_EQ(below.text(OSD_OUTPUT_CHANNEL_LOG), "log line\n");
        EXPECT_EQ(checker.errors(), 0);
    }
}

TEST(ValidityChecker, ReportBlockOfOneSystem)
{
    run_scenario_scope const scene(printing({{OSD_OUTPUT_CHANNEL_ERROR, "two\nlines\n"},
                                             {OSD_OUTPUT_CHANNEL_ERROR, "third\n"},
                                             {OSD_OUTPUT_CHANNEL_WARNING, "warned\n"}}));
    output_capture below;
    validity_checker checker;
    checker.check_driver(driver_vfscene);
    EXPECT_EQ(below.errors(), "Driver vfscene (file vfsystems.cpp): 2 errors, 1 warnings\n"
                              "Errors:\n"
                              "   VF Message device 'dev': two\n"
                              "   lines\n"
                              "   VF Message device 'dev': third\n"
                              "Warnings:\n"
                              "   VF Message device 'dev': warned\n"
                              "\n");
    EXPECT_EQ(checker.errors(), 2);
    EXPECT_EQ(checker.warnings(), 1);
}

// A fatal error while a system is built ends that system as one error; the next is checked.
TEST(ValidityChecker, FatalErrorEndsOneSystem)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &, device_t &) { throw emu_fatalerror("no %s\n", "luck"); };
    output_capture below;
    validity_checker checker;
    ASSERT_TRUE(checker.validate_begin());
    {
        run_scenario_scope const scene(scenario);
        checker.validate_one(driver_vfscene);
    }
    checker.validate_one(driver_vfparent);
    checker.validate_end();
    EXPECT_EQ(below.errors(), "Driver vfscene (file vfsystems.cpp): 1 errors, 0 warnings\n"
                              "Errors:\n"
                              "   Fatal error no luck\n"
                              "\n");
}

// The self-tests' summary comes before the systems' blocks and its counts stay in the result.
TEST(ValidityChecker, CoreSummaryFirst)
{
    run_scenario_scope const scene(printing({{OSD_OUTPUT_CHANNEL_WARNING, "warned\n"}}));
    output_capture below;
    emu_options options;
    validity_checker checker(options, false);
    std::vector<std::string> ran;
    checker.set_self_tests({{"first", [&ran] { ran.push_back("first"); }},
                            planted_error("Error testing one\n"),
                            {"last", [&ran] { ran.push_back("last"); }}});
    EXPECT_FALSE(checker.check_all_matching("vfscene"));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(below.errors(), "Core: 1 errors, 0 warnings\n"
                              "Errors:\n"
                              "   Error testing one\n"
                              "\n"
                              "Driver vfscene (file vfsystems.cpp): 0 errors, 1 warnings\n"
                              "Warnings:\n"
                              "   VF Message device 'dev': warned\n"
                              "\n");
    EXPECT_EQ(checker.errors(), 1);
    EXPECT_EQ(checker.warnings(), 1);
}

// Warnings alone fail; a pattern that fits nothing is exit code 5 whatever the self-tests found.
TEST(ValidityChecker, ResultsOfTheFullCheck)
{
    emu_options options;
    {
        run_scenario_scope const scene(printing({{OSD_OUTPUT_CHANNEL_WARNING, "warned\n"}}));
        output_capture below;
        validity_checker checker(options, false);
        checker.set_self_tests({});
        EXPECT_FALSE(checker.check_all_matching("vfscene"));
    }
    {
        output_capture below;
        validity_checker checker(options, false);
        checker.set_self_tests({});
        EXPECT_TRUE(checker.check_all_matching("vfsc?ne"));
        EXPECT_EQ(below.errors(), "");
    }
    for (std::string const &pattern : {std::string("nosuch*"), std::string(100'000, 'x'), std::string("_x*")})
    {
        output_capture below;
        validity_checker checker(options, false);
        bool ran = false;
        checker.set_self_tests({{"ran", [&ran] { ran = true; }}, planted_error("Error testing two\n")});
        try
        {
            checker.check_all_matching(pattern.c_str());
            ADD_FAILURE() << "no exception";
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(error.exit_code(), EMU_ERR_NO_SUCH_SYSTEM);
            EXPECT_EQ(std::string(error.what()), "No matching systems found for '" + pattern + "'");
        }
        EXPECT_TRUE(ran);
        EXPECT_EQ(below.errors().rfind("Core: 1 errors, 0 warnings\n", 0), 0u);
    }
}

// The placeholder is checked only when a pattern that begins with "_" names it.
TEST(ValidityChecker, InternalSystemsOnlyByTheirOwnPattern)
{
    emu_options options;
    options.set_value("verbose", 1, OPTION_PRIORITY_CMDLINE);
    {
        output_capture below;
        validity_checker checker(options, false);
        checker.set_self_tests({});
        EXPECT_TRUE(checker.check_all_matching("___empty"));
        EXPECT_EQ(below.errors(), "Validating driver ___empty (empty)...\n");
    }
    {
        output_capture below;
        validity_checker checker(options, false);
        checker.set_self_tests({});
        checker.check_all_matching("vf*");
        EXPECT_EQ(below.errors().find("___empty"), std::string::npos);
        EXPECT_NE(below.errors().find("Validating driver vfscene (vfsystems.cpp)...\n"), std::string::npos);
        // A pattern never checks the device types.
        EXPECT_EQ(below.errors().find("Validating device "), std::string::npos);
    }
}

// With no room on the output stack nothing would be captured: the checker says so instead of
// reporting success.
TEST(ValidityChecker, FullOutputStack)
{
    class listener : public osd_output
    {
    public:
        void output_callback(osd_output_channel channel,
                             util::detail::format_argument_pack<std::ostream> const &args) override
        {
            texts[channel] += util::string_format(args);
        }
        std::string texts[OSD_OUTPUT_CHANNEL_COUNT];
    };
    std::vector<std::unique_ptr<listener>> listeners;
    while (true)
    {
        listeners.push_back(std::make_unique<listener>());
        if (!osd_output::push(listeners.back().get()))
            break;
    }
    listener &top = *listeners[listeners.size() - 2];

    emu_options options;
    validity_checker quick(options, true);
    run_scenario_scope const scene(printing({{OSD_OUTPUT_CHANNEL_ERROR, "never seen\n"}}));
    EXPECT_FALSE(quick.check_shared_source(driver_vfscene));
    EXPECT_EQ(top.texts[OSD_OUTPUT_CHANNEL_WARNING], "Validity checker cannot capture output: output stack is full\n");
    EXPECT_EQ(top.texts[OSD_OUTPUT_CHANNEL_ERROR], "");

    validity_checker full(options, false);
    try
    {
        full.check_all_matching(nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_EQ(error.exit_code(), EMU_ERR_FATALERROR);
        EXPECT_STREQ(error.what(), "Validity checker cannot capture output: output stack is full\n");
    }
    for (auto const &l : listeners)
        osd_output::pop(l.get());
}

} // namespace
