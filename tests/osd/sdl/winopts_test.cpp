/*
 * Compares the option set built by windows_options with two golden files, then drives its command
 * line parser. describe_rows turns the live entries back into the tab-separated form of the rows
 * file, and names_of_golden_rows reads the names out of that same file, so one golden text serves
 * both the table tests and the parser tests. The remaining tests feed accepted and rejected values
 * to parse_command_line at priority 151 and check values, bounds and warning texts. No state is
 * shared between tests, as each builds its own option sets. A changed row in the option tables
 * therefore needs the golden files and the row counts changed with it.
 */
#include "osd/sdl/winopts.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using ot = core_options::option_type;

std::string golden(char const *name)
{
    std::string const text = read_file(std::string(ZELK_OSD_SDL_TEST_DATA) + "/" + name);
    // Reports an empty text by file name here. The check is not fatal, so the caller still goes on
    // to its own comparison.
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

char const *type_name(ot type)
{
    switch (type)
    {
    case ot::INVALID:
        return "invalid";
    case ot::HEADER:
        return "header";
    case ot::COMMAND:
        return "command";
    case ot::BOOLEAN:
        return "boolean";
    case ot::INTEGER:
        return "integer";
    case ot::FLOAT:
        return "float";
    case ot::STRING:
        return "string";
    case ot::PATH:
        return "path";
    case ot::MULTIPATH:
        return "multipath";
    }
    // Reached for a value outside the enumerators. The question mark then shows up as a mismatch
    // with the golden rows.
    return "?";
}

// A simple entry always reports a range; one given in the row has both bounds non-empty.
bool has_row_range(core_options::entry const &entry)
{
    return *entry.minimum() && *entry.maximum();
}

// The names a row gave an entry: a boolean's own names alternate with the "no" forms the
// engine adds, which are left out here.
std::vector<std::string> row_names(core_options::entry const &entry)
{
    // Relies on a boolean's names being stored in pairs, the given name at an even index and its
    // "no" form right after it. Names a, noa, b, nob come back as a, b.
    std::vector<std::string> names;
    auto const &all = entry.names();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        if (entry.type() == ot::BOOLEAN && (i % 2))
        {
            // The skipped name is checked here because it never reaches the described text, where
            // a wrong one would go unnoticed.
            EXPECT_EQ(all[i], "no" + all[i - 1]);
            continue;
        }
        names.push_back(all[i]);
    }
    return names;
}

// One line per entry, as the rows were written: type, names with range, default, description.
std::string describe_rows(core_options const &options)
{
    std::string text;
    for (auto const &entry : options.entries())
    {
        text += type_name(entry->type());
        text += '\t';
        if (entry->type() != ot::HEADER)
        {
            std::string name;
            for (auto const &piece : row_names(*entry))
                name += (name.empty() ? "" : ";") + piece;
            if (has_row_range(*entry))
                name += std::string("(") + entry->minimum() + "-" + entry->maximum() + ")";
            text += name + '\t' + entry->default_value();
        }
        else
        {
            // A header has neither name nor default, but its tabs are still written, so the
            // description stays in the fourth column of each row.
            text += '\t';
        }
        text += '\t';
        text += entry->description() ? entry->description() : "";
        text += '\n';
    }
    return text;
}

// Needed because these slots cannot be tried as a dash and a name. names_of_golden_rows leaves out
// the same rows by their "<UNADORNED" prefix; if the two filters disagreed, the set comparison at
// the end of the leading-dash test would fail.
bool is_plain_word_slot(std::string const &name)
{
    for (auto const *slot : core_options::s_option_unadorned)
        if (name == slot)
            return true;
    return false;
}

// Every name the golden rows give, with the "no" forms of booleans; the plain-word slots aside.
std::set<std::string> names_of_golden_rows()
{
    std::set<std::string> names;
    std::istringstream rows(golden("windows_options_rows.txt"));
    for (std::string line; std::getline(rows, line);)
    {
        // Cuts the row at its first tab, then the rest at "(" or the next tab, which drops range,
        // default and description. A row starting "integer", tab, "priority(-15-1)" yields
        // priority. A header's second column is empty, so the text is empty and the row is
        // skipped.
        std::string const type = line.substr(0, line.find('\t'));
        std::string text = line.substr(type.size() + 1);
        text = text.substr(0, text.find_first_of("(\t"));
        if (text.empty() || text.starts_with("<UNADORNED"))
            continue;
        std::istringstream pieces(text);
        for (std::string name; std::getline(pieces, name, ';');)
        {
            names.insert(name);
            if (type == "boolean")
                names.insert("no" + name);
        }
    }
    return names;
}

TEST(WindowsOptions, IniTextOfAFreshSetMatchesTheGoldenFile)
{
    windows_options const options;
    EXPECT_EQ(options.output_ini(), golden("windows_options.ini"));
}

TEST(WindowsOptions, RowsMatchTheGoldenFile)
{
    // Types, aliases, ranges, defaults and descriptions (trailing blanks included), in order.
    windows_options const options;
    EXPECT_EQ(describe_rows(options), golden("windows_options_rows.txt"));
    // The sum of the three tables' rows, 360, headers included. It has to be changed together with
    // the tables.
    EXPECT_EQ(options.entries().size(), 160u + 101u + 99u);
    EXPECT_EQ(options.support(), emu_options::SUPPORT_FULL);
}

TEST(WindowsOptions, HostTablesTaughtToAnotherSetGiveTheSameOptions)
{
    // Starts from the general options and adds the host's rows by hand. The outcome must equal a
    // windows_options in entries, order and ini text.
    emu_options options(emu_options::SUPPORT_GENERAL);
    osd_setup_osd_specific_emu_options(options);
    EXPECT_EQ(describe_rows(options), golden("windows_options_rows.txt"));
    EXPECT_EQ(options.output_ini(), golden("windows_options.ini"));

    // Rows never replace: a set that knows them already keeps its entries and values. Only
    // header rows come again, and a header with nothing under it is never written.
    windows_options twice;
    twice.set_value("priority", "-3", 151);
    auto const before = twice.get_entry("priority");
    // A copy of the pointers, since the set grows below. Comparing shared pointers compares
    // identity, so the later check proves that the very same entry objects are still at the front,
    // not merely equal ones.
    std::vector<core_options::entry::shared_ptr> const entries_before = twice.entries();
    osd_setup_osd_specific_emu_options(twice);
    auto const &entries_after = twice.entries();
    // The 360 entries from before plus 23 repeated headers, 383 in all. This is fatal because the
    // comparison below reads as many elements from the new list as the old one had.
    ASSERT_EQ(entries_after.size(), 360u + 15u + 8u);
    EXPECT_TRUE(std::equal(entries_before.begin(), entries_before.end(), entries_after.begin()));
    for (std::size_t i = entries_before.size(); i < entries_after.size(); ++i)
        EXPECT_EQ(entries_after[i]->type(), ot::HEADER);
    EXPECT_EQ(twice.get_entry("priority"), before);
    EXPECT_STREQ(twice.value("priority"), "-3");
}

TEST(WindowsOptions, EveryNameIsAcceptedWithALeadingDash)
{
    // One set serves all the names, so each parse follows the ones before it. That is why an empty
    // command is expected after an ordinary option: a command from an earlier parse must not
    // linger.
    windows_options options;
    std::set<std::string> tried;
    for (auto const &entry : options.entries())
    {
        auto const &names = entry->names();
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            std::string const &name = names[i];
            if (is_plain_word_slot(name))
                continue;
            SCOPED_TRACE(name);
            std::vector<std::string> args{"zelk", "-" + name};
            std::string expected;
            switch (entry->type())
            {
            case ot::BOOLEAN:
                // An odd index is the "no" form, which has to store 0. The plain name stores 1.
                expected = (i % 2) ? "0" : "1";
                break;
            case ot::INTEGER:
                // The maximum is certain to be accepted where a row has a range; without one an
                // arbitrary number will do.
                expected = has_row_range(*entry) ? entry->maximum() : "7";
                break;
            case ot::FLOAT:
                expected = has_row_range(*entry) ? entry->maximum() : "0.5";
                break;
            case ot::COMMAND:
                break;
            default:
                expected = "x" + name;
                break;
            }
            // Booleans and commands stand alone on the command line. The other types take the next
            // argument as their value.
            if (entry->type() != ot::BOOLEAN && entry->type() != ot::COMMAND)
                args.push_back(expected);

            ASSERT_NO_THROW(options.parse_command_line(args, 151));
            if (entry->type() == ot::COMMAND)
            {
                EXPECT_EQ(options.command(), entry->name());
            }
            else
            {
                EXPECT_EQ(options.command(), "");
                EXPECT_EQ(options.value(entry->name()), expected);
                EXPECT_EQ(entry->priority(), 151);
            }
            tried.insert(name);
        }
    }
    // Every long and short name of the three tables, and the "no" forms of the booleans.
    EXPECT_EQ(tried, names_of_golden_rows());
    EXPECT_EQ(options.command_arguments().size(), 0u);
}

TEST(WindowsOptions, RangesGivenInTheNamesBoundTheValues)
{
    // A "-" right after "(" is a sign, so negative minimums hold as written.
    struct
    {
        // The first two values lie on the bounds and must be accepted, which shows that both ends
        // are inclusive. The other two lie just outside and must be refused.
        char const *name;
        char const *lowest, *highest, *below, *above;
    } const cases[] = {
        {"priority", "-15", "1", "-16", "2"},
        {"distortion", "-1.0", "1.0", "-1.5", "1.01"},
        {"fs_dist", "-1.0", "1.0", "-1.01", "1.5"},
        {"fs_shadwou", "-1.0", "1.0", "-2", "2"},
        {"cubic_distortion", "-1.0", "1.0", "-1.01", "1.01"},
        {"numscreens", "1", "4", "0", "5"},
        {"prescale", "1", "8", "0", "9"},
        {"audio_latency", "0", "5", "-1", "6"},
        {"pa_latency", "0", "0.25", "-0.01", "0.26"},
        {"fsg", "0.1", "3.0", "0.05", "3.01"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        windows_options options;
        auto const entry = options.get_entry(c.name);
        ASSERT_TRUE(entry);
        // Copied into a string because the entry's own text changes with the values set below.
        std::string const original = entry->value();
        for (char const *good : {c.lowest, c.highest})
        {
            EXPECT_NO_THROW(options.parse_command_line({"zelk", std::string("-") + c.name, good}, 151));
            EXPECT_STREQ(entry->value(), good);
        }
        // Lets the rejected values start from the original value. Otherwise the entry would still
        // hold the highest value accepted just above.
        entry->revert(255, 0);
        for (char const *bad : {c.below, c.above})
        {
            EXPECT_THROW(options.parse_command_line({"zelk", std::string("-") + c.name, bad}, 151),
                         options_warning_exception);
            EXPECT_EQ(entry->value(), original);
        }
    }
}

TEST(WindowsOptions, OutOfRangeWarningsNameBothBounds)
{
    // The third case passes fs_dist but expects distortion in the message: a warning gives the
    // entry's first name, not the alias typed. Float bounds are printed with six decimals, while
    // the value reverted to keeps its text from the row.
    struct
    {
        std::vector<std::string> args;
        char const *message;
    } const cases[] = {
        {{"zelk", "-priority", "5"},
         "Out-of-range integer value for priority: \"5\" (must be between -15 and 1, inclusive); reverting to 0\n"},
        {{"zelk", "-priority", "-16"},
         "Out-of-range integer value for priority: \"-16\" (must be between -15 and 1, inclusive); reverting to 0\n"},
        {{"zelk", "-fs_dist", "-1.5"},
         "Out-of-range float value for distortion: \"-1.5\" (must be between "
         "-1.000000 and 1.000000, inclusive); reverting to 0.0\n"},
    };
    for (auto const &c : cases)
    {
        windows_options options;
        try
        {
            options.parse_command_line(c.args, 151);
            // Reached when the parser accepted the value. An exception of another type is not
            // caught below and fails the test by itself.
            ADD_FAILURE() << "no warning for " << c.args[1] << " " << c.args[2];
        }
        catch (options_warning_exception const &warning)
        {
            EXPECT_EQ(warning.message(), c.message);
        }
    }
}

} // namespace
