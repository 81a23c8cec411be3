#include "lib/util/options.h"

#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ot = core_options::option_type;

// The placeholder program's rows, plus a few of the kinds it lacks.
options_entry const s_test_options[] = {
    {nullptr, nullptr, ot::HEADER, "CORE COMMANDS"},
    {"help;h;?", nullptr, ot::COMMAND, "show help message"},
    {"showconfig;sc", nullptr, ot::COMMAND, "display running parameters"},
    {"listxml;lx", nullptr, ot::COMMAND, "all available info on driver in XML format"},
    {nullptr, nullptr, ot::HEADER, "CORE SEARCH PATH OPTIONS"},
    {"rompath;rp;biospath;bp", "roms", ot::MULTIPATH, "path to ROM sets and hard disk images"},
    {"cfg_directory", "cfg", ot::PATH, "directory to save configurations"},
    {nullptr, nullptr, ot::HEADER, "OSD VIDEO OPTIONS"},
    {"numscreens(1-4)", "1", ot::INTEGER, "number of output screens/windows to create; usually, you want just one"},
    {"window;w", "0", ot::BOOLEAN, "enable window mode; otherwise, full screen mode is assumed"},
    {"readconfig;rc", "1", ot::BOOLEAN, "enable loading of configuration files"},
    {"gamma(0.5-2.0)", "1.0", ot::FLOAT, "gamma correction"},
    {"title", "", ot::STRING, "window title"},
    {nullptr, nullptr, ot::HEADER, "WINDOWS PERFORMANCE OPTIONS"},
    {"priority(-15-1)", "0", ot::INTEGER, "thread priority for the main game thread; range from -15 to 1"},
    {"<UNADORNED0>", nullptr, ot::STRING, nullptr},
    {nullptr, nullptr, ot::INVALID, nullptr}};

struct outcome
{
    enum class kind
    {
        none,
        warning,
        error
    };
    kind what = kind::none;
    std::string message;

    bool operator==(outcome const &) const = default;
};

std::ostream &operator<<(std::ostream &stream, outcome const &o)
{
    static char const *const names[] = {"none", "warning", "error"};
    return stream << names[int(o.what)] << " \"" << o.message << '"';
}

outcome warning(std::string message)
{
    return {outcome::kind::warning, std::move(message)};
}

outcome error(std::string message)
{
    return {outcome::kind::error, std::move(message)};
}

outcome const accepted{};

template <typename Function> outcome run(Function &&function)
{
    try
    {
        function();
        return accepted;
    }
    catch (options_warning_exception const &ex)
    {
        return warning(ex.what());
    }
    catch (options_error_exception const &ex)
    {
        return error(ex.what());
    }
}

using zelk::test::scoped_env;

class OptionsTest : public ::testing::Test
{
protected:
    OptionsTest() { m_opts.add_entries(s_test_options); }

    std::string value(char const *name) const
    {
        char const *const text = m_opts.value(name);
        return text ? text : "(null)";
    }

    core_options m_opts;
};

//**************************************************************************
//  names, ranges and collisions
//**************************************************************************

TEST(Options, NameSyntaxGivesAliasesNoFormsAndRanges)
{
    struct row
    {
        char const *name;
        ot type;
        std::vector<std::string> names;
        char const *minimum, *maximum;
    };
    row const rows[] = {
        {"window;w", ot::BOOLEAN, {"window", "nowindow", "w", "now"}, "", ""},
        {"rompath;rp;biospath;bp", ot::MULTIPATH, {"rompath", "rp", "biospath", "bp"}, "", ""},
        {"numscreens(1-4)", ot::INTEGER, {"numscreens"}, "1", "4"},
        // A dash right after "(" is the minimum's sign.
        {"priority(-15-1)", ot::INTEGER, {"priority"}, "-15", "1"},
        {"distortion;fs_dist(-1.0-1.0)", ot::FLOAT, {"distortion", "fs_dist"}, "-1.0", "1.0"},
        {"offset(-10--5)", ot::INTEGER, {"offset"}, "-10", "-5"},
        // Bounds are trimmed; text after ")" stays part of the name.
        {"gap( 2 -  7 )x;y", ot::STRING, {"gapx", "y"}, "2", "7"},
        {"limit( -10)", ot::INTEGER, {"limit"}, "", "10"},
        // Without a dash or a ")" after it there is no range and the name keeps its text.
        {"odd(5)", ot::INTEGER, {"odd(5)"}, "", ""},
        {"open(1-2", ot::INTEGER, {"open(1-2"}, "", ""},
        {"sign(-3)", ot::INTEGER, {"sign(-3)"}, "", ""},
    };
    for (row const &r : rows)
    {
        core_options opts;
        options_entry const table[] = {{r.name, "0", r.type, "d"}, {nullptr, nullptr, ot::INVALID, nullptr}};
        opts.add_entries(table);
        ASSERT_EQ(opts.entries().size(), 1U) << r.name;
        auto const &e = opts.entries().front();
        EXPECT_EQ(e->names(), r.names) << r.name;
        EXPECT_STREQ(e->minimum(), r.minimum) << r.name;
        EXPECT_STREQ(e->maximum(), r.maximum) << r.name;
        EXPECT_TRUE(e->has_range()) << r.name; // a simple entry always has both texts
        for (auto const &name : r.names)
            EXPECT_EQ(opts.get_entry(name), e) << r.name << " under " << name;
    }
}

TEST_F(OptionsTest, TablesStopAtTheEndRowAndKeepHeaders)
{
    ASSERT_EQ(m_opts.entries().size(), 16U);
    EXPECT_EQ(m_opts.entries()[0]->type(), ot::HEADER);
    EXPECT_TRUE(m_opts.entries()[0]->names().empty());
    EXPECT_EQ(m_opts.entries()[0]->name(), "");
    EXPECT_TRUE(m_opts.header_exists("OSD VIDEO OPTIONS"));
    EXPECT_FALSE(m_opts.header_exists("OSD VIDEO"));
    EXPECT_FALSE(m_opts.header_exists(nullptr));
    m_opts.add_header("LATE");
    EXPECT_TRUE(m_opts.header_exists("LATE"));
    // Every name form leads to the same entry, and names are case-sensitive.
    EXPECT_EQ(m_opts.get_entry("h"), m_opts.get_entry("?"));
    EXPECT_EQ(m_opts.get_entry("now"), m_opts.get_entry("window"));
    EXPECT_FALSE(m_opts.get_entry("Window"));
    EXPECT_FALSE(m_opts.get_entry("nonumscreens")); // only booleans have "no" forms
}

TEST_F(OptionsTest, CollidingRowIsDroppedOrReplacesTheOldEntry)
{
    options_entry const row{"wide;w", "5", ot::INTEGER, "collides through its second name"};
    auto const old = m_opts.get_entry("window");
    auto const count = m_opts.entries().size();

    m_opts.add_entry(row, false);
    EXPECT_EQ(m_opts.entries().size(), count);
    EXPECT_FALSE(m_opts.get_entry("wide"));
    EXPECT_EQ(m_opts.get_entry("w"), old);

    m_opts.add_entry(row, true);
    EXPECT_EQ(m_opts.entries().size(), count);
    EXPECT_EQ(m_opts.entries().back(), m_opts.get_entry("wide"));
    EXPECT_EQ(m_opts.get_entry("w"), m_opts.get_entry("wide"));
    for (char const *name : {"window", "nowindow", "now"})
        EXPECT_FALSE(m_opts.get_entry(name)) << name;
    // A pointer handed out earlier keeps the removed entry alive.
    EXPECT_EQ(old->name(), "window");
    EXPECT_STREQ(old->value(), "0");

    // Overriding also walks through several old entries.
    options_entry const both{"numscreens;title", "x", ot::STRING, nullptr};
    m_opts.add_entry(both, true);
    EXPECT_EQ(m_opts.entries().size(), count - 1);
    EXPECT_EQ(m_opts.get_entry("numscreens"), m_opts.get_entry("title"));
}

TEST_F(OptionsTest, UncheckedAddsLeaveANameWithItsFirstEntry)
{
    auto const first = m_opts.get_entry("title");
    m_opts.add_entry({"title", "second_name"}, "dup", ot::STRING, "other");
    auto const second = m_opts.get_entry("second_name");
    ASSERT_TRUE(second);
    EXPECT_EQ(m_opts.get_entry("title"), first);

    // Removing an entry erases all of its names, whichever entry a name led to.
    m_opts.remove_entry(*second);
    EXPECT_FALSE(m_opts.get_entry("second_name"));
    EXPECT_FALSE(m_opts.get_entry("title"));
    EXPECT_EQ(std::count(m_opts.entries().begin(), m_opts.entries().end(), first), 1);

    // An entry of another set is not touched, and neither are this set's names.
    core_options other;
    other.add_entries(s_test_options);
    auto const count = m_opts.entries().size();
    m_opts.remove_entry(*other.get_entry("numscreens"));
    EXPECT_EQ(m_opts.entries().size(), count);
    EXPECT_TRUE(m_opts.get_entry("numscreens"));
}

//**************************************************************************
//  validation
//**************************************************************************

TEST_F(OptionsTest, ValidationAcceptsOrRefusesWithTheExactMessage)
{
    options_entry const extra[] = {
        {"speed(5-)", "10", ot::INTEGER, nullptr},      {"limit( -10)", "0", ot::INTEGER, nullptr},
        {"weird(x-10)", "0", ot::INTEGER, nullptr},     {"bright(0.1-)", "1.0", ot::FLOAT, nullptr},
        {"contrast( -2.5)", "1.0", ot::FLOAT, nullptr}, {"label(1-2)", "", ot::STRING, nullptr},
        {"broken", "", ot::INVALID, nullptr},           {nullptr, nullptr, ot::INVALID, nullptr}};
    m_opts.add_entries(extra);

    struct row
    {
        char const *name, *value;
        outcome expected;
    };
    row const rows[] = {
        {"numscreens", "4", accepted},
        {"numscreens", "1", accepted},
        {"numscreens", "5",
         warning("Out-of-range integer value for numscreens: \"5\" (must be between 1 and 4, inclusive); reverting to "
                 "1\n")},
        {"numscreens", "0",
         warning("Out-of-range integer value for numscreens: \"0\" (must be between 1 and 4, inclusive); reverting to "
                 "1\n")},
        {"numscreens", "3abc", accepted}, // reading stops at the first character that is not a digit
        {"numscreens", " 3", accepted},
        {"numscreens", "abc", warning("Illegal integer value for numscreens: \"abc\"; reverting to 1\n")},
        {"numscreens", "", warning("Illegal integer value for numscreens: \"\"; reverting to 1\n")},
        {"numscreens", "0x3", // reads as 0
         warning("Out-of-range integer value for numscreens: \"0x3\" (must be between 1 and 4, inclusive); reverting "
                 "to 1\n")},
        // Beyond 32 bits is refused, not wrapped into range.
        {"numscreens", "4294967298", warning("Illegal integer value for numscreens: \"4294967298\"; reverting to 1\n")},
        {"priority", "2147483648", warning("Illegal integer value for priority: \"2147483648\"; reverting to 0\n")},
        {"priority", "-15", accepted},
        {"priority", "1", accepted},
        {"priority", "-20",
         warning("Out-of-range integer value for priority: \"-20\" (must be between -15 and 1, inclusive); reverting "
                 "to 0\n")},
        {"priority", "2",
         warning("Out-of-range integer value for priority: \"2\" (must be between -15 and 1, inclusive); reverting to "
                 "0\n")},
        {"speed", "5", accepted},
        {"speed", "4",
         warning("Out-of-range integer value for speed: \"4\" (must be no less than 5); reverting to 10\n")},
        {"limit", "-100", accepted},
        {"limit", "11",
         warning("Out-of-range integer value for limit: \"11\" (must be no greater than 10); reverting to 0\n")},
        // A bound that does not read as a number is no bound.
        {"weird", "-1000", accepted},
        {"weird", "11",
         warning("Out-of-range integer value for weird: \"11\" (must be no greater than 10); reverting to 0\n")},
        {"window", "1", accepted},
        {"window", "1 ", accepted},
        {"window", " 0", accepted},
        {"window", "1.5", accepted},
        {"window", "2", warning("Illegal boolean value for window: \"2\"; reverting to 0\n")},
        {"window", "-1", warning("Illegal boolean value for window: \"-1\"; reverting to 0\n")},
        {"window", "yes", warning("Illegal boolean value for window: \"yes\"; reverting to 0\n")},
        {"nowindow", "2", warning("Illegal boolean value for window: \"2\"; reverting to 0\n")},
        {"gamma", "0.5", accepted},
        {"gamma", "2", accepted},
        {"gamma", "1,9", accepted},
        {"gamma", "2.5",
         warning("Out-of-range float value for gamma: \"2.5\" (must be between 0.500000 and 2.000000, inclusive); "
                 "reverting to 1.0\n")},
        {"gamma", "nan", warning("Illegal float value for gamma: \"nan\"; reverting to 1.0\n")},
        {"gamma", "1e39", warning("Illegal float value for gamma: \"1e39\"; reverting to 1.0\n")},
        {"bright", "0.05",
         warning("Out-of-range float value for bright: \"0.05\" (must be no less than 0.100000); reverting to 1.0\n")},
        {"contrast", "3",
         warning("Out-of-range float value for contrast: \"3\" (must be no greater than 2.500000); reverting to "
                 "1.0\n")},
        {"label", "anything at all", accepted}, // a string's range is never tested
        {"rompath", "", accepted},
        {"help", "1", error("Attempted to set invalid option help\n")},
        {"broken", "1", error("Attempted to set invalid option broken\n")},
    };
    for (row const &r : rows)
    {
        // Validate against a fresh entry each time so that every message shows the default.
        core_options opts;
        opts.add_entries(s_test_options);
        opts.add_entries(extra);
        auto const e = opts.get_entry(r.name);
        ASSERT_TRUE(e) << r.name;
        std::string const before = e->value() ? e->value() : "(null)";
        EXPECT_EQ(run([&] { e->validate(r.value); }), r.expected) << r.name << " = \"" << r.value << '"';
        EXPECT_EQ(run([&] { opts.set_value(r.name, r.value, 100); }), r.expected) << r.name;
        if (r.expected == accepted)
        {
            EXPECT_STREQ(e->value(), r.value) << r.name;
            EXPECT_EQ(e->priority(), 100) << r.name;
        }
        else
        {
            // A refused value keeps the old value and priority.
            EXPECT_EQ(e->value() ? e->value() : "(null)", before) << r.name;
            EXPECT_EQ(e->priority(), 0) << r.name;
        }
    }
}

TEST_F(OptionsTest, NumbersAreReadWithTheClassicLocaleWhateverTheGlobalOne)
{
    // A locale whose numbers use "," must not change how "1.5" reads.
    struct comma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), new comma));
    m_opts.set_value("gamma", "1.5", 100);
    m_opts.set_value("title", 0.25F, 100);
    std::locale::global(previous);
    EXPECT_EQ(m_opts.float_value("gamma"), 1.5F);
    EXPECT_EQ(value("title"), "0.250000");
}

//**************************************************************************
//  values by name
//**************************************************************************

TEST_F(OptionsTest, ReadingByNameGivesZeroOrNullWhenThereIsNothingToRead)
{
    EXPECT_EQ(m_opts.value("help"), nullptr);
    EXPECT_EQ(m_opts.value("bogus"), nullptr);
    EXPECT_EQ(m_opts.description("bogus"), nullptr);
    EXPECT_STREQ(m_opts.description("rp"), "path to ROM sets and hard disk images");
    EXPECT_EQ(m_opts.int_value("bogus"), 0);
    EXPECT_EQ(m_opts.int_value("help"), 0);
    EXPECT_EQ(m_opts.int_value("rompath"), 0); // "roms" does not read as a number
    EXPECT_EQ(m_opts.float_value("bogus"), 0.0F);
    EXPECT_EQ(m_opts.entries()[0]->value(), nullptr); // a header

    m_opts.set_value("numscreens", "3abc", 100);
    EXPECT_EQ(value("numscreens"), "3abc");
    EXPECT_EQ(m_opts.int_value("numscreens"), 3);
    m_opts.set_value("gamma", 1.25F, 100);
    EXPECT_EQ(value("gamma"), "1.250000");
    EXPECT_EQ(m_opts.float_value("gamma"), 1.25F);
    m_opts.set_value("priority", -7, 100);
    EXPECT_EQ(value("priority"), "-7");
    m_opts.set_value("title", std::string_view("view"), 100);
    EXPECT_EQ(value("title"), "view");
    m_opts.set_value("title", std::string("moved"), 100);
    EXPECT_EQ(value("title"), "moved");
    EXPECT_EQ(m_opts.int_value("title"), 0);
    EXPECT_THROW(m_opts.set_value("title", static_cast<char const *>(nullptr), 100), bool);
}

TEST_F(OptionsTest, ChangesToAnUnknownNameThrowTheErrorException)
{
    outcome const unknown = error("Attempted to set unknown option bogus\n");
    EXPECT_EQ(run([&] { m_opts.set_value("bogus", "1", 100); }), unknown);
    EXPECT_EQ(run([&] { m_opts.set_value("bogus", 1, 100); }), unknown);
    EXPECT_EQ(run([&] { m_opts.set_value("bogus", 1.0F, 100); }), unknown);
    EXPECT_EQ(run([&] { m_opts.set_default_value("bogus", "1"); }), unknown);
    EXPECT_EQ(run([&] { m_opts.set_description("bogus", "text"); }), unknown);
    EXPECT_EQ(run([&] { m_opts.set_value_changed_handler("bogus", [](char const *) {}); }), unknown);
}

TEST_F(OptionsTest, PriorityDecidesWhetherAValueIsStoredButValidationComesFirst)
{
    std::vector<std::string> seen;
    m_opts.set_value_changed_handler("numscreens", [&seen](char const *v) { seen.emplace_back(v); });
    EXPECT_TRUE(seen.empty()); // not called on installation

    m_opts.set_value("numscreens", "3", 151);
    m_opts.set_value("numscreens", "2", 100); // lower: ignored without a word
    EXPECT_EQ(value("numscreens"), "3");
    EXPECT_EQ(m_opts.get_entry("numscreens")->priority(), 151);
    EXPECT_EQ(run([&] { m_opts.set_value("numscreens", "9", 100); }).what, outcome::kind::warning);
    m_opts.set_value("numscreens", "4", 151); // equal: replaces
    EXPECT_EQ(value("numscreens"), "4");
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "4"}));

    // The entry form can force a value past a higher priority.
    auto const e = m_opts.get_entry("numscreens");
    e->set_value("1", 5, true);
    EXPECT_EQ(value("numscreens"), "1");
    EXPECT_EQ(e->priority(), 5);
    EXPECT_EQ(seen.back(), "1");

    // A new handler replaces the old one.
    std::vector<std::string> later;
    m_opts.set_value_changed_handler("numscreens", [&later](char const *v) { later.emplace_back(v); });
    m_opts.set_value("numscreens", "2", 5);
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(later, (std::vector<std::string>{"2"}));
}

TEST_F(OptionsTest, RevertRestoresDefaultsWithinInclusiveBounds)
{
    std::vector<std::string> seen;
    m_opts.set_value_changed_handler("numscreens", [&seen](char const *v) { seen.emplace_back(v); });
    m_opts.set_value("numscreens", "3", 101);
    m_opts.set_value("priority", "-3", 151);
    m_opts.set_value("title", "ini", 110);
    m_opts.set_value("window", "1", 111);
    seen.clear();

    m_opts.revert(110, 0);
    EXPECT_EQ(value("numscreens"), "1");
    EXPECT_EQ(m_opts.get_entry("numscreens")->priority(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
    EXPECT_EQ(value("title"), ""); // the upper bound is inclusive
    EXPECT_EQ(value("window"), "1");
    EXPECT_EQ(value("priority"), "-3");
    EXPECT_EQ(m_opts.get_entry("priority")->priority(), 151);

    m_opts.revert(151, 151); // so is the lower one
    EXPECT_EQ(value("priority"), "0");
    m_opts.revert();
    EXPECT_EQ(value("window"), "0");
}

TEST_F(OptionsTest, NewDefaultReplacesTheValueButKeepsThePriority)
{
    bool called = false;
    m_opts.set_value("numscreens", "3", 151);
    m_opts.set_value_changed_handler("numscreens", [&called](char const *) { called = true; });
    m_opts.set_default_value("numscreens", "2");
    EXPECT_EQ(value("numscreens"), "2");
    EXPECT_EQ(m_opts.get_entry("numscreens")->default_value(), "2");
    EXPECT_EQ(m_opts.get_entry("numscreens")->priority(), 151);
    EXPECT_FALSE(called);
    m_opts.set_value("numscreens", "4", 100);
    EXPECT_EQ(value("numscreens"), "2");
    // A later revert goes back to the new default, not to the table's.
    m_opts.set_value("numscreens", "4", 151);
    m_opts.revert();
    EXPECT_EQ(value("numscreens"), "2");
}

TEST_F(OptionsTest, PathsAreExpandedPieceByPieceKeepingEverySemicolon)
{
    zelk::test::temp_folder dir;
    scoped_env const env("ZELK_TEST_DIR", dir.str());
    options_entry const table[] = {{"searchpath", "roms;$ZELK_TEST_DIR/x;", ot::MULTIPATH, nullptr},
                                   {"singlepath", "${ZELK_TEST_DIR}/y;$ZELK_TEST_DIR", ot::PATH, nullptr},
                                   {"text", "$ZELK_TEST_DIR", ot::STRING, nullptr},
                                   {"empties", ";;", ot::MULTIPATH, nullptr},
                                   {"nothing", "", ot::MULTIPATH, nullptr},
                                   {nullptr, nullptr, ot::INVALID, nullptr}};
    core_options opts;
    opts.add_entries(table);

    auto const search = opts.get_entry("searchpath");
    EXPECT_EQ(std::string(search->value()), "roms;" + dir.str() + "/x;");
    EXPECT_EQ(search->default_value(), "roms;" + dir.str() + "/x;");
    EXPECT_STREQ(search->value_unsubstituted(), "roms;$ZELK_TEST_DIR/x;");
    // A path is one piece: the ";" is an ordinary character in it.
    EXPECT_EQ(std::string(opts.value("singlepath")), dir.str() + "/y;" + dir.str());
    EXPECT_STREQ(opts.value("text"), "$ZELK_TEST_DIR");
    EXPECT_STREQ(opts.value("empties"), ";;");
    EXPECT_STREQ(opts.value("nothing"), "");

    // Setting by name never expands; the entry form does when asked.
    opts.set_value("searchpath", "$ZELK_TEST_DIR;a", 100);
    EXPECT_STREQ(opts.value("searchpath"), "$ZELK_TEST_DIR;a");
    search->set_value("a;$ZELK_TEST_DIR", 100, false, true);
    EXPECT_EQ(std::string(search->value()), "a;" + dir.str());
    EXPECT_STREQ(search->value_unsubstituted(), "a;$ZELK_TEST_DIR");
    // Reverting restores the expanded default.
    opts.revert();
    EXPECT_EQ(std::string(search->value()), "roms;" + dir.str() + "/x;");
}

//**************************************************************************
//  copying between sets
//**************************************************************************

// An entry kind of its own, as other subsystems derive them.
class fixed_entry : public core_options::entry
{
public:
    fixed_entry(char const *name, char const *value) : entry(name), m_value(value ? value : ""), m_null(!value) {}
    char const *value() const noexcept override { return m_null ? nullptr : m_value.c_str(); }

protected:
    void internal_set_value(std::string &&newvalue, bool) override
    {
        m_value = std::move(newvalue);
        m_null = false;
    }

private:
    std::string m_value;
    bool m_null;
};

TEST_F(OptionsTest, CopyTakesValuesAndPrioritiesOfLikeNamedEntries)
{
    core_options other;
    other.add_entries(s_test_options);
    other.set_value("numscreens", "3", 120);
    other.set_value("title", "copied", 50);
    other.set_value("window", "1", 151);
    m_opts.set_value("title", "kept", 60);
    std::vector<std::string> seen;
    m_opts.set_value_changed_handler("numscreens", [&seen](char const *v) { seen.emplace_back(v); });

    m_opts.copy_from(other);
    EXPECT_EQ(value("numscreens"), "3");
    EXPECT_EQ(m_opts.get_entry("numscreens")->priority(), 120);
    EXPECT_EQ(seen, (std::vector<std::string>{"3"}));
    EXPECT_EQ(value("title"), "kept"); // the other set's priority is lower
    EXPECT_EQ(value("window"), "1");
    EXPECT_EQ(value("help"), "(null)");

    // From an entry of another kind: its value(), validated here.
    auto const e = m_opts.get_entry("numscreens");
    e->copy_from(fixed_entry("numscreens", "2"), false); // priority 0 is below 120
    EXPECT_EQ(value("numscreens"), "3");
    e->copy_from(fixed_entry("numscreens", "2"), true);
    EXPECT_EQ(value("numscreens"), "2");
    EXPECT_EQ(e->priority(), 0); // the priority comes along
    EXPECT_EQ(run([&] { e->copy_from(fixed_entry("numscreens", "7"), true); }).what, outcome::kind::warning);
    EXPECT_EQ(value("numscreens"), "2");
    e->set_value("4", 10);
    e->copy_from(fixed_entry("numscreens", nullptr), true); // nothing to copy
    EXPECT_EQ(value("numscreens"), "4");
    EXPECT_EQ(e->priority(), 10);
}

TEST(Options, EntryKindsWithoutADefaultRefuseToChangeIt)
{
    fixed_entry e("fixed", "v");
    EXPECT_THROW(e.set_default_value("x"), bool);
    EXPECT_EQ(e.minimum(), nullptr);
    EXPECT_FALSE(e.has_range());
    EXPECT_STREQ(e.value_unsubstituted(), "v");
    e.revert(1000, -1000); // does nothing
    EXPECT_STREQ(e.value(), "v");
}

//**************************************************************************
//  exceptions
//**************************************************************************

TEST(Options, CollectedConditionsBecomeOneExceptionOfTheirClass)
{
    std::ostringstream messages;
    messages << "one\n"
             << "two 100%\n";
    EXPECT_NO_THROW(core_options::throw_options_exception_if_appropriate(core_options::condition_type::NONE, messages));
    EXPECT_EQ(
        run([&]
            { core_options::throw_options_exception_if_appropriate(core_options::condition_type::WARN, messages); }),
        warning("one\ntwo 100%\n"));
    EXPECT_EQ(
        run([&] { core_options::throw_options_exception_if_appropriate(core_options::condition_type::ERR, messages); }),
        error("one\ntwo 100%\n"));
    EXPECT_THROW(core_options::throw_options_exception_if_appropriate(core_options::condition_type(3), messages), bool);

    // A ready string is taken as it is; a format with arguments is formatted.
    EXPECT_STREQ(options_warning_exception(std::string("50%d")).what(), "50%d");
    EXPECT_STREQ(options_error_exception("%s=%d", "x", 5).what(), "x=5");
    options_exception const &base = options_error_exception("e");
    EXPECT_EQ(base.message(), "e");
}

//**************************************************************************
//  command line
//**************************************************************************

class CommandLineTest : public OptionsTest
{
protected:
    outcome parse(std::vector<std::string> words, bool ignore_unknown = false)
    {
        words.insert(words.begin(), "zelk");
        return run([&] { m_opts.parse_command_line(words, 151, ignore_unknown); });
    }
};

TEST_F(CommandLineTest, WordsSetOptionsOrFailWithTheExactMessage)
{
    struct row
    {
        std::vector<std::string> words;
        outcome expected;
        std::vector<std::pair<char const *, char const *>> values;
        char const *command;
    };
    row const rows[] = {
        {{"-noreadconfig"}, accepted, {{"readconfig", "0"}}, ""},
        {{"-readconfig"}, accepted, {{"readconfig", "1"}}, ""},
        {{"-norc"}, accepted, {{"readconfig", "0"}}, ""},
        {{"-window", "0"}, accepted, {{"window", "1"}, {"<UNADORNED0>", "0"}}, ""},
        {{"-numscreens", "2", "-rp", "a;b", "-title", "-x-"},
         accepted,
         {{"numscreens", "2"}, {"rompath", "a;b"}, {"title", "-x-"}},
         ""},
        {{"game"}, accepted, {{"<UNADORNED0>", "game"}}, ""},
        {{""}, accepted, {{"<UNADORNED0>", ""}}, ""}, // an empty word is a plain word
        {{"-h"}, accepted, {}, "help"},
        {{"-lx"}, accepted, {}, "listxml"}, // the main name is recorded
        {{"-nonumscreens"}, error("Error: unknown option: -nonumscreens\n"), {}, ""},
        {{"-"}, error("Error: unknown option: -\n"), {}, ""},
        {{"-Window"}, error("Error: unknown option: -Window\n"), {}, ""},
        {{"-rompath"}, error("Error: option -rompath expected a parameter\n"), {}, ""},
        {{"-numscreens", "3", "-rp"}, error("Error: option -rp expected a parameter\n"), {{"numscreens", "3"}}, ""},
        {{"-help", "-sc"}, error("Error: multiple commands specified -help and -sc\n"), {}, ""},
        {{"-lx", "-listxml"}, error("Error: multiple commands specified -listxml and -listxml\n"), {}, ""},
        // A second plain word has no slot in this set.
        {{"a", "b"}, error("Error: unknown option: -<UNADORNED1>\n"), {{"<UNADORNED0>", "a"}}, ""},
        // Structural errors stop at once, keeping what was stored before.
        {{"-numscreens", "3", "-bogus", "-numscreens", "4"},
         error("Error: unknown option: -bogus\n"),
         {{"numscreens", "3"}},
         ""},
        // Value problems are collected in order; the good ones are stored.
        {{"-numscreens", "9", "-window", "-priority", "-20", "-gamma", "x"},
         warning("Out-of-range integer value for numscreens: \"9\" (must be between 1 and 4, inclusive); reverting to "
                 "1\nOut-of-range integer value for priority: \"-20\" (must be between -15 and 1, inclusive); "
                 "reverting to 0\nIllegal float value for gamma: \"x\"; reverting to 1.0\n"),
         {{"numscreens", "1"}, {"window", "1"}, {"priority", "0"}, {"gamma", "1.0"}},
         ""},
        // Word 0 is the program's name and never examined.
        {{}, accepted, {{"<UNADORNED0>", ""}}, ""},
    };
    for (row const &r : rows)
    {
        core_options fresh;
        fresh.add_entries(s_test_options);
        std::swap(m_opts, fresh);
        std::string line;
        for (auto const &w : r.words)
            line += " [" + w + "]";
        EXPECT_EQ(parse(r.words), r.expected) << line;
        for (auto const &[name, expected] : r.values)
        {
            char const *const got = m_opts.value(name);
            EXPECT_STREQ(got ? got : "(null)", expected) << line << ": " << name;
        }
        if (r.expected.what != outcome::kind::error)
        {
            EXPECT_EQ(m_opts.command(), r.command) << line;
        }
    }
}

TEST_F(CommandLineTest, ProgramNameIsNeverACommand)
{
    EXPECT_EQ(run([&] { m_opts.parse_command_line({"-help"}, 151, false); }), accepted);
    EXPECT_EQ(m_opts.command(), "");
    EXPECT_EQ(run([&] { m_opts.parse_command_line({}, 151, false); }), accepted);
}

TEST_F(CommandLineTest, RefusedValueOfAnErrorKindMakesTheWholeReportAnError)
{
    options_entry const extra[] = {{"broken", "", ot::INVALID, nullptr}, {nullptr, nullptr, ot::INVALID, nullptr}};
    m_opts.add_entries(extra);
    EXPECT_EQ(parse({"-numscreens", "7", "-broken", "x", "-title", "t"}),
              error("Out-of-range integer value for numscreens: \"7\" (must be between 1 and 4, inclusive); reverting "
                    "to 1\nAttempted to set invalid option broken\n"));
    EXPECT_EQ(value("title"), "t");
}

class counting_options : public core_options
{
public:
    int processed = 0;

protected:
    void command_argument_processed() override { ++processed; }
};

TEST(CommandLine, PlainWordsAroundACommandAreItsArguments)
{
    counting_options opts;
    opts.add_entries(s_test_options);
    std::vector<std::string> const words{"zelk", "before", "-lx", "after", "-numscreens", "2", "-window", "last"};
    opts.parse_command_line(words, 151, false);
    EXPECT_EQ(opts.command(), "listxml");
    EXPECT_EQ(opts.command_arguments(), (std::vector<std::string>{"before", "after", "last"}));
    EXPECT_EQ(opts.processed, 3);
    EXPECT_STREQ(opts.value("numscreens"), "2");
    EXPECT_STREQ(opts.value("window"), "1");
    EXPECT_STREQ(opts.value("<UNADORNED0>"), ""); // no slot was filled

    // Each parse clears the command; the arguments only grow.
    opts.parse_command_line({"zelk", "game"}, 151, false);
    EXPECT_EQ(opts.command(), "");
    EXPECT_STREQ(opts.value("<UNADORNED0>"), "game");
    EXPECT_EQ(opts.command_arguments().size(), 3U);
}

TEST(CommandLine, PlainWordsFillSlotsInOrderAndTheLastSlotTakesTheRest)
{
    core_options opts;
    for (int i = 0; i < core_options::MAX_UNADORNED_OPTIONS; ++i)
        opts.add_entry({core_options::s_option_unadorned[i]}, nullptr, ot::STRING);
    std::vector<std::string> words{"zelk"};
    for (int i = 0; i < 17; ++i)
        words.push_back("w" + std::to_string(i));
    opts.parse_command_line(words, 151, false);
    EXPECT_STREQ(opts.value("<UNADORNED0>"), "w0");
    EXPECT_STREQ(opts.value("<UNADORNED14>"), "w14");
    EXPECT_STREQ(opts.value("<UNADORNED15>"), "w16"); // the seventeenth replaced the sixteenth
    EXPECT_STREQ(core_options::s_option_unadorned[15], "<UNADORNED15>");
}

TEST_F(CommandLineTest, IgnoredUnknownOptionLeavesItsValueAsAPlainWord)
{
    EXPECT_EQ(parse({"-bogus", "3", "-numscreens", "2", "-nonumscreens"}, true), accepted);
    EXPECT_EQ(value("<UNADORNED0>"), "3");
    EXPECT_EQ(value("numscreens"), "2");
}

TEST_F(CommandLineTest, LowerPriorityThanAnEarlierPassIsIgnored)
{
    m_opts.set_value("numscreens", "4", 200);
    EXPECT_EQ(parse({"-numscreens", "2"}), accepted);
    EXPECT_EQ(value("numscreens"), "4");
    // but a bad value is still reported
    EXPECT_EQ(parse({"-numscreens", "x"}), warning("Illegal integer value for numscreens: \"x\"; reverting to 4\n"));
}

TEST(CommandLine, BooleanWhoseOwnNameBeginsWithNoIsNotInvertedWhenGivenPlainly)
{
    options_entry const table[] = {{"nodelay;nd", "0", ot::BOOLEAN, nullptr}, {nullptr, nullptr, ot::INVALID, nullptr}};
    core_options opts;
    opts.add_entries(table);
    opts.parse_command_line({"zelk", "-nodelay"}, 151, false);
    EXPECT_STREQ(opts.value("nodelay"), "1");
    opts.parse_command_line({"zelk", "-nonodelay"}, 151, false);
    EXPECT_STREQ(opts.value("nodelay"), "0");
    opts.parse_command_line({"zelk", "-nd"}, 151, false);
    EXPECT_STREQ(opts.value("nodelay"), "1");
    opts.parse_command_line({"zelk", "-nond"}, 151, false);
    EXPECT_STREQ(opts.value("nodelay"), "0");
}

//**************************************************************************
//  INI and help writers
//**************************************************************************

TEST_F(OptionsTest, IniTextHasHeadersOnlyAboveWrittenOptionsAndNoSlots)
{
    m_opts.set_value("title", "two words", 100);
    m_opts.set_value("<UNADORNED0>", "game", 151);
    EXPECT_EQ(m_opts.output_ini(), "#\n"
                                   "# CORE SEARCH PATH OPTIONS\n"
                                   "#\n"
                                   "rompath                   roms\n"
                                   "cfg_directory             cfg\n"
                                   "\n"
                                   "#\n"
                                   "# OSD VIDEO OPTIONS\n"
                                   "#\n"
                                   "numscreens                1\n"
                                   "window                    0\n"
                                   "readconfig                1\n"
                                   "gamma                     1.0\n"
                                   "title                     \"two words\"\n"
                                   "\n"
                                   "#\n"
                                   "# WINDOWS PERFORMANCE OPTIONS\n"
                                   "#\n"
                                   "priority                  0\n");
}

TEST_F(OptionsTest, IniTextAgainstADiffHoldsOnlyWhatDiffers)
{
    core_options same;
    same.add_entries(s_test_options);
    EXPECT_EQ(m_opts.output_ini(&same), "");

    m_opts.set_value("priority", "-2", 151);
    m_opts.set_value("title", "a\tb", 151); // only a space makes quotes
    EXPECT_EQ(m_opts.output_ini(&same), "#\n"
                                        "# OSD VIDEO OPTIONS\n"
                                        "#\n"
                                        "title                     a\tb\n"
                                        "\n"
                                        "#\n"
                                        "# WINDOWS PERFORMANCE OPTIONS\n"
                                        "#\n"
                                        "priority                  -2\n");

    // An option that diff lacks counts as different.
    core_options partial;
    partial.add_entries(s_test_options);
    partial.remove_entry(*partial.get_entry("gamma"));
    m_opts.set_value("title", "", 151);
    m_opts.set_value("priority", "0", 151);
    EXPECT_EQ(m_opts.output_ini(&partial), "#\n# OSD VIDEO OPTIONS\n#\ngamma                     1.0\n");

    // Unexpanded values are compared and written.
    zelk::test::temp_folder dir;
    scoped_env const env("ZELK_TEST_DIR", dir.str());
    auto const cfg = m_opts.get_entry("cfg_directory");
    cfg->set_value("$ZELK_TEST_DIR/cfg", 100, false, true);
    EXPECT_EQ(std::string(cfg->value()), dir.str() + "/cfg");
    EXPECT_EQ(m_opts.output_ini(&partial), "#\n# CORE SEARCH PATH OPTIONS\n#\ncfg_directory             "
                                           "$ZELK_TEST_DIR/cfg\n\n#\n# OSD VIDEO OPTIONS\n#\ngamma            "
                                           "         1.0\n");
}

TEST_F(OptionsTest, HelpTextListsHeadersAndEveryDescribedEntry)
{
    options_entry const longer[] = {{"a_rather_long_option_name", "", ot::STRING, "runs past its field"},
                                    {nullptr, nullptr, ot::INVALID, nullptr}};
    m_opts.add_entries(longer);
    EXPECT_EQ(m_opts.output_help(),
              "\n#\n# CORE COMMANDS\n#\n"
              "-help                show help message\n"
              "-showconfig          display running parameters\n"
              "-listxml             all available info on driver in XML format\n"
              "\n#\n# CORE SEARCH PATH OPTIONS\n#\n"
              "-rompath             path to ROM sets and hard disk images\n"
              "-cfg_directory       directory to save configurations\n"
              "\n#\n# OSD VIDEO OPTIONS\n#\n"
              "-numscreens          number of output screens/windows to create; usually, you want just one\n"
              "-window              enable window mode; otherwise, full screen mode is assumed\n"
              "-readconfig          enable loading of configuration files\n"
              "-gamma               gamma correction\n"
              "-title               window title\n"
              "\n#\n# WINDOWS PERFORMANCE OPTIONS\n#\n"
              "-priority            thread priority for the main game thread; range from -15 to 1\n"
              "-a_rather_long_option_nameruns past its field\n");
}

//**************************************************************************
//  INI files
//**************************************************************************

class IniFileTest : public OptionsTest
{
protected:
    outcome parse(std::string_view text, int priority = 100, bool ignore_unknown = false)
    {
        std::unique_ptr<util::core_file> file;
        EXPECT_FALSE(util::core_file::open_ram(text.data(), text.size(), OPEN_FLAG_READ, file));
        if (!file)
            return error("no file");
        return run([&] { m_opts.parse_ini_file(*file, priority, ignore_unknown, false); });
    }
};

TEST_F(IniFileTest, LinesSetOptionsOrReportTheExactMessage)
{
    struct row
    {
        std::string text;
        outcome expected;
        std::vector<std::pair<char const *, std::string>> values;
    };
    row const rows[] = {
        {"numscreens 2\n", accepted, {{"numscreens", "2"}}},
        {"  numscreens\t3   # three\n", accepted, {{"numscreens", "3"}}},
        {"# numscreens 4\n\n   \n\t# numscreens 4\n", accepted, {{"numscreens", "1"}}},
        {"numscreens 2", accepted, {{"numscreens", "2"}}}, // a last line without its line end
        {"numscreens 2\r\nwindow 1\rpriority -3\n",
         accepted,
         {{"numscreens", "2"}, {"window", "1"}, {"priority", "-3"}}},
        {"w 1\nrp a;b\n", accepted, {{"window", "1"}, {"rompath", "a;b"}}},
        // The "no" form sets the same entry with the value as written.
        {"nowindow 1\n", accepted, {{"window", "1"}}},
        // A name followed by a comment or by the line end alone sets the empty text.
        {"numscreens # nothing\n", warning("Illegal integer value for numscreens: \"\"; reverting to 1\n"), {}},
        {"numscreens\n", warning("Illegal integer value for numscreens: \"\"; reverting to 1\n"), {}},
        {"title\r\n", accepted, {{"title", ""}}},
        {"title \"a # b\"\n", accepted, {{"title", "a # b"}}},
        {"title a#b\n", accepted, {{"title", "a"}}},
        {"title \"abc\n", accepted, {{"title", "\"abc"}}},
        {"title \"open # not a comment\n", accepted, {{"title", "\"open # not a comment"}}},
        {"title \"\n", accepted, {{"title", "\""}}},
        {"title \"\"\n", accepted, {{"title", ""}}},
        {"title \"a\" b \"c\"\n", accepted, {{"title", "a\" b \"c"}}}, // only the outer pair goes
        {"title  spaced   out \t\n", accepted, {{"title", "spaced   out"}}},
        {"title x\ntitle y\n", accepted, {{"title", "y"}}}, // equal priority replaces
        // A NUL byte ends the line's text; the next line is read as usual.
        {std::string("title ab\0cd\nnumscreens 2\n", 25), accepted, {{"title", "ab"}, {"numscreens", "2"}}},
        {"numscreens", warning("Warning: invalid line in INI: numscreens"), {}},
        {"numscreens 2\n  window", warning("Warning: invalid line in INI:   window"), {{"numscreens", "2"}}},
        {"bogus 1\n", warning("Warning: unknown option in INI: bogus\n"), {}},
        {"bogus 1\nnumscreens 3\nother x\n",
         warning("Warning: unknown option in INI: bogus\nWarning: unknown option in INI: other\n"),
         {{"numscreens", "3"}}},
        {"numscreens 9\nwindow 2\ngamma 1.5\n",
         warning("Out-of-range integer value for numscreens: \"9\" (must be between 1 and 4, inclusive); reverting to "
                 "1\nIllegal boolean value for window: \"2\"; reverting to 0\n"),
         {{"numscreens", "1"}, {"window", "0"}, {"gamma", "1.5"}}},
        // A value that can never be taken makes the report an error; the rest is still applied.
        {"help 1\nbogus 2\ntitle t\n",
         error("Attempted to set invalid option help\nWarning: unknown option in INI: bogus\n"),
         {{"title", "t"}}},
    };
    for (row const &r : rows)
    {
        core_options fresh;
        fresh.add_entries(s_test_options);
        std::swap(m_opts, fresh);
        EXPECT_EQ(parse(r.text), r.expected) << r.text;
        for (auto const &[name, expected] : r.values)
            EXPECT_EQ(value(name), expected) << r.text << ": " << name;
    }
}

TEST_F(IniFileTest, UnknownNamesCanBeIgnored)
{
    EXPECT_EQ(parse("bogus 1\nnumscreens 2\nalso bad\n", 100, true), accepted);
    EXPECT_EQ(value("numscreens"), "2");
}

TEST_F(IniFileTest, LineLongerThanTheBufferIsRefusedAndItsRestNeverReadAsALine)
{
    // The piece that fits ends with text that would be a valid option line of its own.
    std::string const head = "title ";
    std::string const piece = head + std::string(4096 - head.size(), 'x');
    for (std::size_t const rest : {std::size_t(904), std::size_t(100 * 1024)})
    {
        core_options fresh;
        fresh.add_entries(s_test_options);
        std::swap(m_opts, fresh);
        std::string const text = piece + std::string(rest - 13, 'y') + " numscreens 3\nwindow 1\n";
        EXPECT_EQ(parse(text), warning("Warning: invalid line in INI: " + piece)) << rest;
        EXPECT_EQ(value("title"), "");
        EXPECT_EQ(value("numscreens"), "1");
        EXPECT_EQ(value("window"), "1"); // the next line is read as usual
    }

    // The rest of a long line that starts with a line break of its own is still discarded.
    EXPECT_EQ(parse(piece + "numscreens 3\n"), warning("Warning: invalid line in INI: " + piece));
    EXPECT_EQ(value("numscreens"), "1");
    // So is the end of an over-long last line without a line end.
    EXPECT_EQ(parse(piece + "z"), warning("Warning: invalid line in INI: " + piece));
    EXPECT_EQ(value("title"), "");
}

TEST_F(IniFileTest, LinesThatFillTheBufferExactlyAreRead)
{
    // 4095 bytes and the line end: the buffer is full and holds the whole line.
    std::string const fits = std::string(4089, 'a');
    EXPECT_EQ(parse("title " + fits + "\nwindow 1\n"), accepted);
    EXPECT_EQ(value("title"), fits);
    EXPECT_EQ(value("window"), "1");
    // 4096 bytes ending the file.
    std::string const last = std::string(4090, 'b');
    EXPECT_EQ(parse("title " + last), accepted);
    EXPECT_EQ(value("title"), last);
    // A short last line after a longer one: what the longer line left in the buffer is not read.
    EXPECT_EQ(parse("title " + std::string(3000, 'd') + "\nnumscreens"),
              warning("Warning: invalid line in INI: numscreens"));
    EXPECT_EQ(value("title"), std::string(3000, 'd'));
    // A long comment is still a comment.
    EXPECT_EQ(parse("#" + std::string(6000, 'c') + "\nnumscreens 2\n"), accepted);
    EXPECT_EQ(value("numscreens"), "2");
}

TEST_F(IniFileTest, PrioritiesDecideAgainstEarlierPasses)
{
    m_opts.parse_command_line({"zelk", "-numscreens", "3"}, 151, false);
    EXPECT_EQ(parse("numscreens 2\nwindow 1\n", 100), accepted);
    EXPECT_EQ(value("numscreens"), "3");
    EXPECT_EQ(value("window"), "1");
    // A refused text is reported even when it would not have been stored.
    EXPECT_EQ(parse("numscreens x\n", 100), warning("Illegal integer value for numscreens: \"x\"; reverting to 3\n"));
    // Reverting the INI levels keeps the command line.
    m_opts.revert(110, 0);
    EXPECT_EQ(value("numscreens"), "3");
    EXPECT_EQ(value("window"), "0");
}

TEST_F(IniFileTest, PathsAreExpandedWhenReadAndWrittenBackAsGiven)
{
    zelk::test::temp_folder dir;
    scoped_env const env("ZELK_TEST_DIR", dir.str());
    EXPECT_EQ(parse("cfg_directory $ZELK_TEST_DIR/cfg\nrompath \"roms;${ZELK_TEST_DIR}/x;\"\n"), accepted);
    EXPECT_EQ(value("cfg_directory"), dir.str() + "/cfg");
    EXPECT_EQ(value("rompath"), "roms;" + dir.str() + "/x;");
    std::string const ini = m_opts.output_ini();
    EXPECT_NE(ini.find("cfg_directory             $ZELK_TEST_DIR/cfg\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("rompath                   roms;${ZELK_TEST_DIR}/x;\n"), std::string::npos) << ini;
}

class IniFileDiskTest : public zelk::test::TempDirTest
{
};

TEST_F(IniFileDiskTest, WrittenTextReadsBackThroughADiskFile)
{
    core_options written;
    written.add_entries(s_test_options);
    written.set_value("title", "two words # and a hash", 100);
    written.set_value("numscreens", "3", 100);
    written.set_value("window", "1", 100);
    written.set_value("rompath", "a;b;", 100);
    std::string const path = tmp("zelk.ini");
    zelk::test::write_file(path, written.output_ini());

    std::unique_ptr<util::core_file> file;
    ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file));
    core_options read;
    read.add_entries(s_test_options);
    EXPECT_EQ(run([&] { read.parse_ini_file(*file, 100, false, false); }), accepted);
    EXPECT_EQ(read.output_ini(&written), "");
    EXPECT_STREQ(read.value("title"), "two words # and a hash");
}

TEST_F(IniFileDiskTest, ByteOrderMarkAndCrLfLineEndsAreRead)
{
    std::string const path = tmp("bom.ini");
    zelk::test::write_file(path, "\xEF\xBB\xBFnumscreens 2\r\ntitle caf\xC3\xA9\r\n");
    std::unique_ptr<util::core_file> file;
    ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file));
    core_options read;
    read.add_entries(s_test_options);
    EXPECT_EQ(run([&] { read.parse_ini_file(*file, 100, false, false); }), accepted);
    EXPECT_STREQ(read.value("numscreens"), "2");
    EXPECT_STREQ(read.value("title"), "caf\xC3\xA9");
}

} // namespace
