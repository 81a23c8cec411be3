// Layout scopes, parameters and generators, attribute readers, groups and state steps.
#include "emu/render/layoutenv.h"

#include "emu/machine.h"

#include "lib/util/xmlfile.h"

#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;
using emu::render::detail::view_environment;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::shell_quote;

// Throws a type that syntax_error_of does not catch, so a mistyped fixture stops the test instead
// of passing for a layout error.
util::xml::file::ptr parse(std::string const &text)
{
    util::xml::file::ptr doc = util::xml::file::string_read(text.c_str(), nullptr);
    if (!doc)
        throw std::runtime_error("fixture is not XML: " + text);
    return doc;
}

std::string syntax_error_of(auto &&action)
{
    try
    {
        action();
    }
    catch (layout_syntax_error const &err)
    {
        return err.what();
    }
    return "(no error)";
}

// The root environment sits on a dual-screen machine. Nodes handed out by node() belong to
// documents kept in m_docs, so references to them hold until the test ends.
class LayoutEnv : public ::testing::Test
{
protected:
    LayoutEnv() : m_rig(screen_system::DUAL), m_root(m_rig.machine().root_device(), nullptr, nullptr) {}

    // Defines each "param" child of the fixture's root in env.
    void define(layout_environment &env, std::string const &params)
    {
        // A document has one root element, so the loose param nodes are wrapped in a p element.
        // They are set in the order written, which counts when one value refers to another
        // parameter.
        m_docs.push_back(parse("<p>" + params + "</p>"));
        for (auto const *node = m_docs.back()->get_child("p")->get_child("param"); node;
             node = node->get_next_sibling("param"))
            env.set_parameter(*node);
    }

    util::xml::data_node const &node(std::string const &text)
    {
        m_docs.push_back(parse(text));
        return *m_docs.back()->get_first_child();
    }

    screen_machine m_rig;
    layout_environment m_root;
    std::vector<util::xml::file::ptr> m_docs;
};

TEST_F(LayoutEnv, Expansion)
{
    // The value of ab is expanded when it is set, so y has to come before it; ab then holds "55".
    // The empty name is a parameter too, and "~~" refers to it.
    define(m_root, R"(<param name="y" value="5"/><param name="" value="E"/><param name="ab" value="~y~~y~"/>)");
    // A reference that names no parameter leaves its opening tilde as text, and its closing tilde
    // may open the next one: in "~x~y~" there is no x, so "~x" stays and "~y~" turns into 5.
    struct row
    {
        char const *in, *out;
    } const rows[] = {
        {"a~b", "a~b"},         {"~x", "~x"},     {"~x y~", "~x y~"}, {"~x~y~", "~x5"},     {"~~", "E"},
        {"no refs", "no refs"}, {"[~y~]", "[5]"}, {"~ab~", "55"},     {"~y~~y~~y~", "555"}, {"~y-~y~", "~y-5"},
    };
    for (row const &r : rows)
        EXPECT_EQ(m_root.expand(r.in), r.out) << r.in;

    // Unchanged text is returned as the input itself.
    std::string_view const plain = "a~b";
    // Comparing data pointers shows that no copy was made, so such a result lives no longer than
    // the text passed in.
    EXPECT_EQ(m_root.expand(plain).data(), plain.data());
    // Substituted text is not rescanned.
    define(m_root, R"(<param name="t" value="~"/><param name="u" value="y"/>)");
    EXPECT_EQ(m_root.expand("~t~~u~~t~"), "~y~");
}

TEST_F(LayoutEnv, ShadowingAndPredefinedVariables)
{
    EXPECT_EQ(m_root.expand("~devicetag~"), ":");
    define(m_root, R"(<param name="devicetag" value="mine"/><param name="v" value="outer"/>)");
    EXPECT_EQ(m_root.expand("~devicetag~"), "mine"); // redefined after the first lookup
    {
        // Definitions land in the scope they are made on. The inner v hides the outer one and goes
        // away with the block.
        layout_environment inner(m_root);
        define(inner, R"(<param name="v" value="inner"/>)");
        EXPECT_EQ(inner.expand("~v~"), "inner");
    }
    EXPECT_EQ(m_root.expand("~v~"), "outer");

    // Redefined before the first lookup.
    layout_environment fresh(m_rig.machine().root_device(), nullptr, nullptr);
    define(fresh, R"(<param name="devicetag" value="early"/>)");
    EXPECT_EQ(fresh.expand("~devicetag~ ~deviceshortname~"),
              std::string("early ") + m_rig.machine().root_device().shortname());

    // Both screens of the machine, 320 x 240 with a 4:3 physical aspect.
    EXPECT_EQ(m_root.expand("~scr0width~x~scr0height~ ~scr0nativexaspect~:~scr0nativeyaspect~"), "320x240 4:3");
    EXPECT_EQ(m_root.expand("~scr1physicalxaspect~:~scr1physicalyaspect~ ~scr1width~"), "4:3 320");
    EXPECT_EQ(m_root.expand("~scr2width~"), "~scr2width~");
}

// Runs a repeat body of "param" nodes for the given number of passes and returns the
// expansion of text at each pass.
std::vector<std::string> passes(layout_environment &root, util::xml::data_node const &body, int count, char const *text)
{
    std::vector<std::string> result;
    // One scope serves all the passes, because the generators keep their current value in it.
    layout_environment scope(root);
    for (int i = 0; i < count; ++i)
    {
        // The same nodes are applied again in each pass; the flag marks the first one, where
        // generators are created. Later passes leave the generators' values alone and redefine the
        // plain parameters from them.
        for (auto const *p = body.get_child("param"); p; p = p->get_next_sibling("param"))
            scope.set_repeat_parameter(*p, i == 0);
        // expand can return a view of text it does not own, so the result is copied into a string
        // before the scope is stepped. Stepping last lets the first pass show the start value.
        result.emplace_back(scope.expand(text));
        scope.increment_parameters();
    }
    return result;
}

TEST_F(LayoutEnv, Generators)
{
    // The first pass shows the start text as written, even "0x10" or "junk"; later ones show the
    // computed number, with "junk" counting as 0. A step adds the increment, drops the fraction if
    // there is a shift, then shifts: 1.5 + 1 = 2.5 is cut to 2 and shifted to 4; then 4 + 1 = 5
    // gives 10. In "0x1e" the e is a hex digit, so the increment is 30, while "#1e3" is read as
    // the integer 1.
    struct row
    {
        char const *params;
        std::vector<std::string> expected;
    } const rows[] = {
        {R"(<param name="i" start="1.5" increment="1"/>)", {"1.5", "2.5", "3.5"}},
        {R"(<param name="i" start="0" increment="0.5"/>)", {"0", "0.5", "1", "1.5"}},
        {R"(<param name="i" start="1.5" increment="1" lshift="1"/>)", {"1.5", "4", "10"}},
        {R"(<param name="i" start="1" increment="0" lshift="1"/>)", {"1", "2", "4", "8"}},
        {R"(<param name="i" start="256" rshift="1"/>)", {"256", "128", "64"}},
        {R"(<param name="i" start="0x10" increment="1"/>)", {"0x10", "17", "18"}},
        {R"(<param name="i" start="0" increment="0x10"/>)", {"0", "16", "32"}},
        {R"(<param name="i" start="0" increment="0x1e"/>)", {"0", "30", "60"}},
        {R"(<param name="i" start="0" increment="#1e3"/>)", {"0", "1", "2"}},
        {R"(<param name="i" start="0" increment="#5"/>)", {"0", "5", "10"}},
        {R"(<param name="i" start="0" increment="1.0"/>)", {"0", "1", "2"}},
        {R"(<param name="i" start="2.5" increment="0.0"/>)", {"2.5", "2.5", "2.5"}},
        {R"(<param name="i" start="#7" increment="2"/>)", {"#7", "9", "11"}},
        {R"(<param name="i" start="junk" increment="2"/>)", {"junk", "2", "4"}},
        {R"(<param name="i" start="junk" increment="0.5"/>)", {"junk", "0.5", "1"}},
        // Shifts of 64 or more and wrapping additions.
        {R"(<param name="i" start="1" lshift="64"/>)", {"1", "0", "0"}},
        {R"(<param name="i" start="-8" rshift="70"/>)", {"-8", "-1", "-1"}},
        {R"(<param name="i" start="9223372036854775807" increment="1"/>)",
         {"9223372036854775807", "-9223372036854775808"}},
        // Plain parameters are redefined from the generators in every pass.
        {R"(<param name="i" start="1" increment="1"/><param name="j" value="~i~~i~"/>)", {"11", "22", "33"}},
    };
    for (row const &r : rows)
    {
        auto const &body = node("<r>" + std::string(r.params) + "</r>");
        std::string const text = std::string(r.params).find("\"j\"") != std::string::npos ? "~j~" : "~i~";
        EXPECT_EQ(passes(m_root, body, int(r.expected.size()), text.c_str()), r.expected) << r.params;
    }
}

TEST_F(LayoutEnv, ParameterErrors)
{
    // repeat selects the setter, as start is refused for a plain parameter and accepted in a
    // repeat. Where a row has two nodes, the first is valid and the second raises the message.
    struct row
    {
        char const *params;
        bool repeat;
        char const *message;
    } const rows[] = {
        {R"(<param value="1"/>)", false, "parameter lacks name attribute"},
        {R"(<param name="a"/>)", false, "parameter lacks value attribute"},
        {R"(<param name="a" start="1"/>)", false,
         "start/increment/lshift/rshift attributes are only allowed for repeat parameters"},
        {R"(<param name="a" value="1" rshift="1"/>)", false,
         "start/increment/lshift/rshift attributes are only allowed for repeat parameters"},
        {R"(<param start="1"/>)", true, "parameter lacks name attribute"},
        {R"(<param name="a" start="1" value="2"/>)", true,
         "start attribute may not be used in combination with value attribute"},
        {R"(<param name="a" start="1" lshift="-1"/>)", true, "lshift/rshift attributes must be non-negative integers"},
        {R"(<param name="a" start="1" rshift="x"/>)", true, "lshift/rshift attributes must be non-negative integers"},
        {R"(<param name="a" start="1" increment="abc"/>)", true, "increment attribute must be a number"},
        {R"(<param name="a" start="1" increment=""/>)", true, "increment attribute must be a number"},
        {R"(<param name="a" start="1"/><param name="a" start="2"/>)", true,
         "generator parameters must be defined exactly once per scope"},
        {R"(<param name="a" start="1"/><param name="a" value="2"/>)", true,
         "generator parameters must be defined exactly once per scope"},
        {R"(<param name="a" increment="1"/>)", true, "increment/lshift/rshift attributes require start attribute"},
        {R"(<param name="a"/>)", true, "parameter lacks value attribute"},
    };
    for (row const &r : rows)
    {
        auto const &body = node("<r>" + std::string(r.params) + "</r>");
        // A fresh scope for each row, since most rows use the name a and a leftover generator
        // would raise the duplicate error instead.
        layout_environment scope(m_root);
        EXPECT_EQ(syntax_error_of(
                      [&]
                      {
                          for (auto const *p = body.get_child("param"); p; p = p->get_next_sibling("param"))
                          {
                              if (r.repeat)
                                  scope.set_repeat_parameter(*p, true);
                              else
                                  scope.set_parameter(*p);
                          }
                      }),
                  r.message)
            << r.params;
    }
}

TEST_F(LayoutEnv, VisibilityToggles)
{
    view_environment view(m_root, "Main");
    EXPECT_EQ(view.expand("~devicetag~"), ":");
    {
        // Passing true claims the next free bit and adds it to the parent's mask; false just
        // inherits. So a gets 1, group keeps 1, and b gets 1 | 2 = 3.
        view_environment a(view, true);
        EXPECT_EQ(a.visibility_mask(), 1u);
        view_environment group(a, false);
        EXPECT_EQ(group.visibility_mask(), 1u);
        view_environment b(group, true);
        EXPECT_EQ(b.visibility_mask(), 3u);
    }
    // Bits taken inside the nested scopes are not handed out again.
    view_environment next(view, true);
    // Bits 0 and 1 stay spent although their scopes are gone, so this one gets bit 2. Its mask is
    // 4 alone, as view itself has no bits.
    EXPECT_EQ(next.visibility_mask(), 4u);

    // 32 toggles load; the 33rd fails.
    view_environment chain(m_root, "Deep");
    // A second view counts from bit 0 again, which leaves all 32 bits for the chain. Scopes are
    // held by pointer because each is built on the one before, which must stay put while the
    // vector grows.
    std::vector<std::unique_ptr<view_environment>> nested;
    view_environment *last = &chain;
    for (int i = 0; i < 32; ++i)
    {
        nested.push_back(std::make_unique<view_environment>(*last, true));
        last = nested.back().get();
    }
    EXPECT_EQ(last->visibility_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(syntax_error_of([&] { view_environment over(*last, true); }),
              "view 'Deep' contains too many visibility toggles");
    // Removed from the back so that a scope goes before the parent it was built on; the vector's
    // own destructor promises no such order.
    while (!nested.empty())
        nested.pop_back();
}

TEST_F(LayoutEnv, IntegerSyntax)
{
    // -7 is the default passed in below, so it marks a refused text. Reading stops at the first
    // character that does not fit, so "12px" gives 12, but with no digit at all the default is
    // used. Hexadecimal may fill 32 bits, so $FFFFFFFF is -1, while decimal has to lie in the
    // range of int: 2147483648 is refused and -2147483648 accepted.
    struct row
    {
        char const *text;
        int expected;
    } const rows[] = {
        {"$ff", 255},
        {"0xFF", 255},
        {"0Xff", 255},
        {"#255", 255},
        {"255", 255},
        {"0x", -7},
        {"x10", -7},
        {"", -7},
        {"$FFFFFFFF", -1},
        {"4294967296", -7},
        {"$100000000", -7},
        {"12px", 12},
        {"0x1g", 1},
        {"-12", -12},
        {"#-3", -3},
        {"2147483648", -7},
        {"-2147483648", -2147483647 - 1},
        {"$-1", -7},
    };
    for (row const &r : rows)
        EXPECT_EQ(layout_environment::parse_int(r.text, -7), r.expected) << r.text;
}

TEST_F(LayoutEnv, AttributeGetters)
{
    define(m_root, R"(<param name="n" value="0x10"/>)");
    auto const &n = node(
        R"(<n i="~n~" f="0x10" f2="2.5e1x" e="" t="true" y="yes" o="no" one="1" upper="TRUE" h="0x10" z="0" s="~n~"/>)");
    // "~n~" turns into "0x10" before it is read, hence 16. An empty attribute is treated like a
    // missing one.
    EXPECT_EQ(m_root.get_attribute_int(n, "i", 3), 16);
    EXPECT_EQ(m_root.get_attribute_int(n, "e", 3), 3);
    EXPECT_EQ(m_root.get_attribute_int(n, "absent", 3), 3);
    // Floats have no hexadecimal form here: reading "0x10" stops at the x and gives 0, not the
    // default. In "2.5e1x" the exponent counts and the trailing x is ignored.
    EXPECT_EQ(m_root.get_attribute_float(n, "f", 3.0f), 0.0f);
    EXPECT_EQ(m_root.get_attribute_float(n, "f2", 3.0f), 25.0f);
    EXPECT_EQ(m_root.get_attribute_float(n, "e", 3.0f), 3.0f);
    for (char const *name : {"t", "y", "one", "h"})
        EXPECT_TRUE(m_root.get_attribute_bool(n, name, false)) << name;
    for (char const *name : {"o", "z", "upper", "e"})
        EXPECT_FALSE(m_root.get_attribute_bool(n, name, false)) << name;
    // "TRUE" is not recognised, so the default decides: false in the loop above, true here.
    EXPECT_TRUE(m_root.get_attribute_bool(n, "upper", true));
    EXPECT_EQ(m_root.get_attribute_string(n, "s", "d"), "0x10");
    // For strings an empty attribute is a value, unlike for numbers, where it gives the default.
    EXPECT_EQ(m_root.get_attribute_string(n, "e", "d"), "");
    EXPECT_EQ(m_root.get_attribute_string(n, "absent", "~n~"), "~n~"); // the default is not expanded
}

TEST_F(LayoutEnv, BoundsColorsAndOrientation)
{
    // The axes are read separately. left selects the edge form, so x and width beside it are
    // ignored and x1 falls back to 1; right without left is ignored in favour of x and width. xc
    // is the centre: 0.5 with width 0.5 spans 0.25 to 0.75.
    struct bounds_row
    {
        char const *node;
        render_bounds expected;
    } const bounds_rows[] = {
        {R"(<b x="0.25" y="0.25" width="0.5" height="0.5"/>)", {0.25f, 0.25f, 0.75f, 0.75f}},
        {R"(<b xc="0.5" width="0.5" yc="1" height="2"/>)", {0.25f, 0.0f, 0.75f, 2.0f}},
        {R"(<b/>)", {0.0f, 0.0f, 1.0f, 1.0f}},
        {R"(<b left="-1" x="5" width="9" top="2" bottom="3"/>)", {-1.0f, 2.0f, 1.0f, 3.0f}},
        {R"(<b right="5" x="0.5" width="0"/>)", {0.5f, 0.0f, 0.5f, 1.0f}},
    };
    for (bounds_row const &r : bounds_rows)
    {
        render_bounds b;
        m_root.parse_bounds(&node(r.node), b);
        EXPECT_EQ(b.x0, r.expected.x0) << r.node;
        EXPECT_EQ(b.y0, r.expected.y0) << r.node;
        EXPECT_EQ(b.x1, r.expected.x1) << r.node;
        EXPECT_EQ(b.y1, r.expected.y1) << r.node;
    }
    render_bounds b;
    m_root.parse_bounds(nullptr, b);
    EXPECT_EQ(b.x1, 1.0f);

    render_color const c = m_root.parse_color(&node(R"(<c red="0.5" alpha="0.25"/>)"));
    EXPECT_EQ(c.a, 0.25f);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(m_root.parse_color(nullptr).b, 1.0f);

    // A left of 2 meets the default right edge of 1, which puts the edges in the wrong order, and
    // 3e38 + 3e38 overflows a float to infinity. Bounds messages print the x pair, then the y
    // pair; colour messages end with alpha.
    struct error_row
    {
        char const *node;
        char const *message;
    } const errors[] = {
        {R"(<bounds left="2"/>)", "illegal bounds (2.000000-1.000000)-(0.000000-1.000000)"},
        {R"(<bounds x="3e38" width="3e38"/>)",
         "bounds are not finite (300000000549775575777803994281145270272.000000-inf)-(0.000000-1.000000)"},
        {R"(<color red="1.5"/>)", "illegal RGBA color 1.500000,1.000000,1.000000,1.000000"},
        {R"(<color alpha="-0.1"/>)", "illegal RGBA color 1.000000,1.000000,1.000000,-0.100000"},
        {R"(<orientation rotate="45"/>)", "invalid rotate attribute 45"},
    };
    for (error_row const &r : errors)
    {
        auto const &n = node(r.node);
        EXPECT_EQ(syntax_error_of(
                      [&]
                      {
                          render_bounds out;
                          if (!std::strcmp(n.get_name(), "bounds"))
                              m_root.parse_bounds(&n, out);
                          else if (!std::strcmp(n.get_name(), "color"))
                              m_root.parse_color(&n);
                          else
                              m_root.parse_orientation(&n);
                      }),
                  r.message)
            << r.node;
    }

    // The result is a set of bits: 1 for flipx, 2 for flipy, 4 for swapxy. The rotation gives the
    // starting bits and the attributes toggle them: 90 is 5, and swapxy leaves 5 ^ 4 = 1; 180 is
    // 3, and both flips leave 0. $5A is 90 in hexadecimal.
    struct orient_row
    {
        char const *node;
        int expected;
    } const orients[] = {
        {R"(<o rotate="90"/>)", 5},
        {R"(<o rotate="180"/>)", 3},
        {R"(<o rotate="270"/>)", 6},
        {R"(<o rotate="$5A"/>)", 5},
        {R"(<o rotate="90" swapxy="yes"/>)", 1},
        {R"(<o rotate="180" flipx="true" flipy="1"/>)", 0},
        {R"(<o swapxy="TRUE"/>)", 0},
        {R"(<o flipy="yes"/>)", 2},
        {R"(<o/>)", 0},
    };
    for (orient_row const &r : orients)
        EXPECT_EQ(m_root.parse_orientation(&node(r.node)), r.expected) << r.node;
    EXPECT_EQ(m_root.parse_orientation(nullptr), 0);
}

// Python judges the number texts: '%g' for doubles, exact 64-bit integers for the rest.
TEST(LayoutGenerators, MatchPython)
{
    ZELK_REQUIRE_TOOL("python3");
    auto const table = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                   shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/layout_number_cases.py"));
    ASSERT_EQ(table.status, 0);
    std::istringstream lines(table.out);
    std::string line;
    int floats = 0, ints = 0, mismatches = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "float")
        {
            std::string hex, expected;
            fields >> hex >> expected;
            double const value = std::strtod(hex.c_str(), nullptr);
            // An entry that starts at 0 and is stepped once holds the increment itself, so its
            // text shows how the class formats that double. Without the step it would show the
            // start text "0".
            layout_environment::entry e("v", "0", value, 0);
            e.increment();
            // ++mismatches runs just for a wrong text, so the counter holds all failures while the
            // log stops after ten; both kinds of line share that limit.
            if (e.get_text() != expected && ++mismatches <= 10)
                ADD_FAILURE() << hex << ": got " << e.get_text() << ", Python " << expected;
            ++floats;
        }
        else if (kind == "int")
        {
            std::string start;
            long long increment;
            int shift;
            fields >> start >> increment >> shift;
            layout_environment::entry e("v", start, s64(increment), shift);
            if (e.get_text() != start && ++mismatches <= 10)
                ADD_FAILURE() << start << ": first pass shows " << e.get_text();
            for (int pass = 0; pass < 3; ++pass)
            {
                std::string expected;
                fields >> expected;
                e.increment();
                if (e.get_text() != expected && ++mismatches <= 10)
                    ADD_FAILURE() << line << ": pass " << pass + 1 << " got " << e.get_text();
            }
            ++ints;
        }
    }
    // Exact counts make the test fail if the script's output is cut short or its lines are not
    // recognised; without them an empty table would pass.
    EXPECT_EQ(floats, 10000);
    EXPECT_EQ(ints, 2000);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
