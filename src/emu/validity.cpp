// The validity checker's core: the capture of messages, the reports and the entry points.
#include "validity.h"

#include "validityutil.h"

#include "device.h"
#include "drivenum.h"
#include "emucore.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "ioport.h"
#include "mconfig.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <sstream>
#include <string_view>

namespace
{

// Also passed as the format string itself, so it must not contain a percent sign.
constexpr char const STACK_FULL[] = "Validity checker cannot capture output: output stack is full\n";

} // namespace

validity_checker::validity_checker()
    : m_own_options(std::make_unique<emu_options>(emu_options::SUPPORT_FULL)), m_self_tests(default_self_tests())
{
    // The first index of a text wins.
    for (std::uintptr_t index = 1; index <= validity::DEFAULT_STRING_COUNT; ++index)
        if (char const *const text = validity::default_string(index))
            m_default_strings.emplace(text, index);
}

// Only the verbose setting is read from the caller's options. The machine configurations are built
// from the checker's own.
validity_checker::validity_checker(emu_options &options, bool quick) : validity_checker()
{
    m_verbose = options.int_value(emu_options::OPTION_VERBOSE) != 0;
    m_quick_mode = quick;
}

validity_checker::~validity_checker()
{
    // Off the stack wherever it stands, also when a check was left by an exception.
    osd_output::pop(this);
}

// The tests are called without an object. check_all_matching runs them while the checker captures
// output, so an error they print counts as a failure.
std::vector<validity_checker::self_test> validity_checker::default_self_tests()
{
    return {{"validate_inlines", &validity_checker::validate_inlines},
            {"validate_rgb", &validity_checker::validate_rgb},
            {"validate_delegates_mfp", &validity_checker::validate_delegates_mfp},
            {"validate_delegates_latebind", &validity_checker::validate_delegates_latebind},
            {"validate_delegates_functoid", &validity_checker::validate_delegates_functoid}};
}

// On success the caller must call validate_end. On failure nothing is reset, and the counts of an
// earlier run remain.
bool validity_checker::validate_begin()
{
    // A checker that is not on top would see nothing and report success.
    if (!osd_output::push(this))
        return false;
    // Names, descriptions, keys and cards last for the whole run, so entries from one driver are
    // still there for the next. validate_one clears the region and port tags again for each
    // driver.
    m_driver_names.clear();
    m_driver_descriptions.clear();
    m_region_tags.clear();
    m_port_tags.clear();
    m_checked_keys.clear();
    m_checked_cards.clear();
    m_errors = 0;
    m_warnings = 0;
    return true;
}

// The counts are kept, since the entry points work out their result after this call.
void validity_checker::validate_end()
{
    osd_output::pop(this);
}

// The prefix is built when the message arrives, from the device and port in check at that moment,
// and stored as part of the text.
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
    // The root device has no owner and gets no prefix. The first character of the tag is skipped,
    // so :maincpu is shown as maincpu.
    if (m_device_in_check && m_device_in_check->owner())
        util::stream_format(out, "%s device '%s': ", m_device_in_check->name(), m_device_in_check->tag() + 1);
    if (m_port_in_check)
        util::stream_format(out, "ioport '%s': ", m_port_in_check);
}

// Changes the text in place. The last newline goes first, or the replacement would leave a line of
// blanks at the end. Two lines a and b under Errors become the header line followed by both, each
// indented by three spaces.
void validity_checker::output_indented_errors(std::string &text, char const *header)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    strreplace(text, "\n", "\n   ");
    // The checker's own reports go to the next output, because on the error channel they would
    // come back to output_callback and be counted as errors.
    output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "%s:\n   %s\n", header, text);
}

// The counts are differences: with 3 errors before and 5 now, it reports 2. The collected texts
// must have been cleared when the earlier counts were taken, or they would not fit the numbers.
// Verbose text alone is enough for a report with zero counts.
void validity_checker::output_summary(int errors_before, int warnings_before)
{
    int const errors = m_errors - errors_before;
    int const warnings = m_warnings - warnings_before;
    if (!errors && !warnings && m_verbose_text.empty())
        return;
    output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "%d errors, %d warnings\n", errors, warnings);
    if (errors)
        output_indented_errors(m_error_text, "Errors");
    if (warnings)
        output_indented_errors(m_warning_text, "Warnings");
    if (!m_verbose_text.empty())
        output_indented_errors(m_verbose_text, "Messages");
    output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "\n");
}

// Leaves the counts alone, as they add up over the whole run.
void validity_checker::clear_collected() noexcept
{
    m_error_text.clear();
    m_warning_text.clear();
    m_verbose_text.clear();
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
        // Kept for the report, or dropped: never passed on.
        if (m_verbose)
            m_verbose_text.append(prefixed(args));
        break;
    default:
        // Channels that are not collected go on to the next output unchanged.
        chain_output(channel, args);
        break;
    }
}

// Clears the error and warning texts, but neither the verbose text nor the counts. The prefix is
// put before each message captured from here on, and stays set after the scope ends until another
// scope or validate_one replaces it.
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

// Expects the checker to be on the output stack already, and adds to the counts of the run. Only
// fatal errors are caught here; another exception leaves the function before the report.
void validity_checker::validate_one(game_driver const &driver)
{
    std::string const source(validity::source_file(driver.type.source()));
    std::string const name(validity::driver_name(driver));
    if (m_verbose)
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Validating driver %s (%s)...\n", name, source);

    m_prefix.clear();
    m_driver_in_check = &driver;
    m_device_in_check = nullptr;
    m_port_in_check = nullptr;
    m_region_tags.clear();
    m_port_tags.clear();
    m_in_card_check = false;
    // Remembered so that the summary shows this driver's share of the running totals.
    int const errors_before = m_errors;
    int const warnings_before = m_warnings;
    clear_collected();

    try
    {
        machine_config config(driver, *m_own_options);
        device_t &root = config.root_device();
        validate_driver(root);
        validate_roms(root);
        validate_inputs(root);
        validate_devices(config);
    }
    catch (emu_fatalerror const &error)
    {
        // The configuration and its devices were destroyed when the exception left the try block.
        // The pointer must be cleared before the message is printed, because building its prefix
        // would read the device.
        m_device_in_check = nullptr;
        m_port_in_check = nullptr;
        osd_printf_error("Fatal error %s", error.what());
    }

    if (m_errors != errors_before || m_warnings != warnings_before || !m_verbose_text.empty())
    {
        // In verbose mode the validating line has named the system already.
        if (!m_verbose)
            output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Driver %s (file %s): ", name, source);
        output_summary(errors_before, warnings_before);
    }

    // The configuration is gone by now, so no pointer into it may remain for the prefix of a later
    // message.
    m_driver_in_check = nullptr;
    m_device_in_check = nullptr;
    m_port_in_check = nullptr;
    m_region_tags.clear();
    m_port_tags.clear();
    m_in_card_check = false;
}

void validity_checker::check_driver(game_driver const &driver)
{
    if (!validate_begin())
    {
        osd_printf_warning(STACK_FULL);
        return;
    }
    validate_one(driver);
    validate_end();
}

// Warnings do not affect the result, unlike in check_all_matching. If no driver in the list has
// this source, nothing is checked and the result is true.
bool validity_checker::check_shared_source(game_driver const &driver)
{
    if (!validate_begin())
    {
        osd_printf_warning(STACK_FULL);
        return false;
    }
    std::string_view const source = validity::text(driver.type.source());
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &other = driver_list::driver(i);
        // Compares the characters and not the pointers, so equal paths stored at different
        // addresses match.
        if (validity::text(other.type.source()) == source)
            validate_one(other);
    }
    validate_end();
    return m_errors == 0;
}

bool validity_checker::check_all_matching(char const *pattern)
{
    if (!validate_begin())
        throw emu_fatalerror(EMU_ERR_FATALERROR, STACK_FULL);

    // validate_begin resets the counts but not the texts, so leftovers of an earlier run would
    // show up under Core.
    clear_collected();
    for (self_test const &test : m_self_tests)
        test.run();
    if (m_errors || m_warnings || !m_verbose_text.empty())
    {
        // The counts stay: they are part of the result.
        output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Core: ");
        // The counts started at zero in validate_begin, so the totals so far all belong to the
        // self tests.
        output_summary(0, 0);
    }

    bool matched = false;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
    {
        game_driver const &driver = driver_list::driver(i);
        if (!driver_list::matches(pattern, driver.name))
            continue;
        matched = true;
        validate_one(driver);
    }

    // Device types are left out when a pattern limits the run.
    if (!pattern)
        validate_device_types();
    // Comes before the throw below, so the checker is off the output stack when the exception
    // leaves.
    validate_end();

    // A pattern without a match is an error of its own; otherwise a mistyped name could pass as a
    // successful check.
    if (pattern && !matched)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", pattern);
    return m_errors == 0 && m_warnings == 0;
}
