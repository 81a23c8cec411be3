// Group bounds and placement transforms, and the state steps of components and items.
#include "emu/render/layoutenv.h"

#include "emu/machine.h"

#include "lib/util/xmlfile.h"

#include "tests/support/screensystems.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{

using emu::render::detail::bounds_step;
using emu::render::detail::color_step;
using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;
using zelk::test::screen_machine;
using zelk::test::screen_system;

// The groups of a document, as the layout file collects them.
class LayoutGroup : public ::testing::Test
{
protected:
    // m_env is built from the root device of m_rig, so m_rig must be declared first: members are
    // constructed in the order of their declaration and destroyed in reverse.
    LayoutGroup() : m_rig(screen_system::DUAL), m_env(m_rig.machine().root_device(), nullptr, nullptr) {}

    // Parses the fragment under a bare root element and indexes its groups by name. No layout file
    // is involved, so the root needs no version. A failed ASSERT in here leaves only this helper,
    // not the test that called it. Of two groups with the same name, emplace would keep the first.
    void load(std::string const &text)
    {
        m_doc = util::xml::file::string_read(("<zelklayout>" + text + "</zelklayout>").c_str(), nullptr);
        ASSERT_TRUE(m_doc);
        m_groups.clear();
        for (auto const *g = m_doc->get_child("zelklayout")->get_child("group"); g; g = g->get_next_sibling("group"))
            m_groups.emplace(g->get_attribute_string("name", ""), layout_group(*g));
    }

    // Looks the group up with at(), so a misspelled name throws instead of creating an entry. All
    // calls share m_env, and bounds already resolved stay cached in the groups between calls.
    render_bounds resolve(char const *name)
    {
        layout_group &group = m_groups.at(name);
        group.resolve_bounds(m_env, m_groups);
        return group.get_bounds();
    }

    // Turns a syntax error into its text. If nothing is thrown, the placeholder makes the
    // comparison fail with a readable message. Other exceptions pass through to GoogleTest.
    std::string error_of(char const *name)
    {
        try
        {
            resolve(name);
        }
        catch (layout_syntax_error const &err)
        {
            return err.what();
        }
        return "(no error)";
    }

    screen_machine m_rig;
    layout_environment m_env;
    util::xml::file::ptr m_doc;
    layout_group::group_map m_groups;
};

void expect_bounds(render_bounds const &b, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(b.x0, x0);
    EXPECT_FLOAT_EQ(b.y0, y0);
    EXPECT_FLOAT_EQ(b.x1, x1);
    EXPECT_FLOAT_EQ(b.y1, y1);
}

TEST_F(LayoutGroup, BoundsOfItems)
{
    load(
        R"(<group name="u"><element><bounds x="0" y="0" width="2" height="1"/></element>)"
        R"(<screen><bounds left="1" top="1" right="3" bottom="4"/></screen></group>)"
        R"(<group name="b"><element><bounds x="9" y="9"/></element><bounds x="5" y="6" width="1" height="2"/>)"
        R"(<element><bounds x="100" y="100"/></element></group>)"
        R"(<group name="steps"><element><bounds state="0" x="0" y="0"/><color/><bounds state="1" x="2" y="2"/></element></group>)"
        R"(<group name="none"/>)"
        R"(<group name="ref"><group ref="u"><orientation rotate="90"/></group></group>)"
        R"(<group name="own"><group ref="missing"><bounds x="7" y="7"/></group></group>)"
        R"(<group name="rep"><repeat count="3"><param name="x" start="0" increment="10"/>)"
        R"(<element><bounds x="~x~" y="0"/></element></repeat></group>)"
        R"(<group name="coll"><collection name=""><element><bounds x="-1" y="-1"/></element></collection></group>)");
    // The union of the element at 0, 0 to 2, 1 and the screen at 1, 1 to 3, 4.
    expect_bounds(resolve("u"), 0, 0, 3, 4);
    // The group's own bounds win over its items, whether these come before or after: 5 + 1 = 6 and
    // 6 + 2 = 8, while the elements at 9 and 100 have no effect.
    expect_bounds(resolve("b"), 5, 6, 6, 8);
    // Every state of an item counts, not just the first. The boxes at 0, 0 and 2, 2 have the
    // default size of 1 by 1, so together they reach 3, 3.
    expect_bounds(resolve("steps"), 0, 0, 3, 3);
    // A group without items gets the unit square rather than an empty box.
    expect_bounds(resolve("none"), 0, 0, 1, 1);
    expect_bounds(resolve("ref"), 0, 0, 4, 3); // width and height swapped
    // The reference has bounds of its own, so the size of the group it names is not needed, and
    // the missing group raises no error.
    expect_bounds(resolve("own"), 7, 7, 8, 8);
    // The passes place unit squares at x = 0, 10 and 20, so the right edge is 20 + 1 = 21.
    expect_bounds(resolve("rep"), 0, 0, 21, 1);
    // An empty collection name is accepted. The Errors test shows that leaving the attribute out
    // is not.
    expect_bounds(resolve("coll"), -1, -1, 0, 0);
}

TEST_F(LayoutGroup, Errors)
{
    load(R"(<group name="A"><group ref="B"/></group><group name="B"><group ref="A"/></group>)"
         R"(<group name="e1"><group/></group><group name="e2"><group ref="nope"/></group>)"
         R"(<group name="e3"><repeat count="0"/></group><group name="e4"><repeat count="x"/></group>)"
         R"(<group name="e5"><collection/></group><group name="e6"><frame/></group>)"
         R"(<group name="e7"><param name="p"/></group>)");
    // The message lists the whole path, with the group that closes the cycle at both ends.
    EXPECT_EQ(error_of("A"), "recursively nested groups  A B A");
    EXPECT_EQ(error_of("e1"), "nested group must have non-empty ref attribute");
    EXPECT_EQ(error_of("e2"), "unable to find group nope");
    EXPECT_EQ(error_of("e3"), "repeat must have positive integer count attribute");
    EXPECT_EQ(error_of("e4"), "repeat must have positive integer count attribute");
    EXPECT_EQ(error_of("e5"), "collection must have name attribute");
    EXPECT_EQ(error_of("e6"), "unknown group element frame");
    EXPECT_EQ(error_of("e7"), "parameter lacks value attribute");
}

TEST_F(LayoutGroup, HostileNestingAndWork)
{
    // A chain of 100,000 group references stops at the nesting limit.
    std::string chain;
    // The last link names g100000, which does not exist here. Were the nesting limit not applied
    // on the way down, the error would be about a group that cannot be found.
    for (int i = 0; i < 100000; ++i)
        chain += "<group name=\"g" + std::to_string(i) + "\"><group ref=\"g" + std::to_string(i + 1) + "\"/></group>";
    load(chain);
    EXPECT_EQ(error_of("g0"), "layout nests groups, repeats and collections more than 256 levels deep");

    // 300 nested collections.
    std::string nest = "<group name=\"n\">";
    for (int i = 0; i < 300; ++i)
        nest += "<collection name=\"c\">";
    for (int i = 0; i < 300; ++i)
        nest += "</collection>";
    load(nest + "</group>");
    EXPECT_EQ(error_of("n"), "layout nests groups, repeats and collections more than 256 levels deep");

    // Multiplying repeats and a huge empty one stop at the step limit, quickly.
    auto const start = std::chrono::steady_clock::now();
    load(R"(<group name="r"><repeat count="10000"><repeat count="10000"><repeat count="10000">)"
         R"(<element/></repeat></repeat></repeat></group>)"
         R"(<group name="e"><repeat count="2147483647"/></group>)");
    EXPECT_EQ(error_of("r"), "layout is too complex to build (more than 1048576 steps)");
    // Resolving "r" has already driven m_env to its step limit. A new environment makes sure that
    // the empty repeat in "e" reaches the limit through its own passes. error_of works with m_env,
    // hence the try block written out below.
    layout_environment fresh(m_rig.machine().root_device(), nullptr, nullptr);
    layout_group &e = m_groups.at("e");
    try
    {
        e.resolve_bounds(fresh, m_groups);
        // Not fatal, so the time check below still runs.
        ADD_FAILURE() << "no error";
    }
    catch (layout_syntax_error const &err)
    {
        EXPECT_STREQ(err.what(), "layout is too complex to build (more than 1048576 steps)");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(LayoutGroup, ParametersUnresolveGroups)
{
    // B's width follows the parameter w of the scope it is used in.
    load(R"(<group name="B"><element><bounds x="0" y="0" width="~w~" height="1"/></element></group>)"
         R"(<group name="refthenparam"><param name="w" value="2"/><group ref="B"/><param name="w" value="5"/></group>)"
         R"(<group name="paramthenref"><param name="w" value="3"/><group ref="B"/></group>)");
    // B is measured while w is 2. The later change to 5 must not reach back to the reference
    // already placed.
    expect_bounds(resolve("refthenparam"), 0, 0, 2, 1);
    // The "param" after the reference unresolved every group; this one is resolved again when
    // its walk ends.
    EXPECT_FALSE(m_groups.at("B").bounds_resolved());
    EXPECT_TRUE(m_groups.at("refthenparam").bounds_resolved());

    // B is used again with w at 3 and must be measured afresh. A cached width from the group
    // before would give 2.
    expect_bounds(resolve("paramthenref"), 0, 0, 3, 1);
    // Every group but this one is unresolved when the body ends.
    EXPECT_TRUE(m_groups.at("paramthenref").bounds_resolved());
    EXPECT_FALSE(m_groups.at("B").bounds_resolved());
    // Forces a new walk of this group. It meets B with w at 2 again, so the width must return to 2
    // and not stay at the 3 of the last use.
    m_groups.at("refthenparam").set_bounds_unresolved();
    expect_bounds(resolve("refthenparam"), 0, 0, 2, 1);
}

TEST_F(LayoutGroup, Transforms)
{
    load(R"(<group name="g"><element><bounds x="0" y="0" width="2" height="1"/></element></group>)"
         R"(<group name="flat"><element><bounds x="0" y="0" width="0" height="1"/></element></group>)");
    // Transforms are worked out from the group's resolved bounds, so this must come before any
    // make_transform call.
    resolve("g");
    layout_group const &g = m_groups.at("g");
    using T = layout_group::transform;
    // The 2 by 1 group goes into a 4 by 2 box at 10, 10, giving a scale of 2 on both axes and an
    // offset of 10 in the third column.
    T const a = g.make_transform(0, render_bounds{10, 10, 14, 12});
    EXPECT_EQ(a, (T{{{2, 0, 10}, {0, 2, 10}, {0, 0, 1}}}));
    // Here a point x, y goes to 1 - y, x. Corner 0, 0 lands on 1, 0 and corner 2, 1 on 0, 2, so
    // the turned group exactly fills the 1 by 2 box.
    T const b = g.make_transform(5, render_bounds{0, 0, 1, 2});
    EXPECT_EQ(b, (T{{{0, -1, 1}, {1, 0, 0}, {0, 0, 1}}}));

    // In place: turned within its own box, then the enclosing transform.
    T const shift{{{1, 0, 100}, {0, 1, 200}, {0, 0, 1}}};
    T const c = g.make_transform(5, shift);
    // The enclosing transform is the left factor, so it applies last: the group is turned first
    // and then moved by 100, 200. Swapping the factors would turn the offset as well.
    T const expected = layout_group::multiply(shift, g.make_transform(5, render_bounds{0, 0, 1, 2}));
    EXPECT_EQ(c, expected);
    EXPECT_EQ(g.make_transform(0, render_bounds{10, 10, 14, 12}, shift), layout_group::multiply(shift, a));

    // A group of zero width collapses onto the destination's origin.
    resolve("flat");
    T const d = m_groups.at("flat").make_transform(0, render_bounds{10, 10, 14, 12});
    // The x scale is set to 0 instead of being divided by the zero width. The y axis is unaffected
    // and still scales by 2 / 1.
    EXPECT_EQ(d[0][0], 0.0f);
    EXPECT_EQ(d[0][2], 10.0f);
    EXPECT_EQ(d[1][1], 2.0f);
}

TEST_F(LayoutGroup, StateSteps)
{
    // The steps are out of order on purpose: state 10 comes before state 0. A step without a state
    // attribute has state 0, so the third bounds and the third colour each repeat a state already
    // present.
    m_doc = util::xml::file::string_read(
        R"(<e><bounds state="10" x="1" y="0"/><bounds x="0" y="0"/><bounds state="0" x="5"/>)"
        R"(<color state="4" red="0"/><color red="1" alpha="0.5"/><color red="0.5"/>)"
        R"(<color state="-1" red="2"/></e>)",
        nullptr);
    ASSERT_TRUE(m_doc);
    auto const *e = m_doc->get_child("e");
    std::vector<bounds_step> bounds;
    std::vector<color_step> colors;
    auto const *b = e->get_child("bounds");
    EXPECT_TRUE(add_bounds_step(m_env, bounds, *b));
    EXPECT_TRUE(add_bounds_step(m_env, bounds, *b->get_next_sibling("bounds")));
    // A second step for the same state is refused with false and not stored, so the first one
    // stands.
    EXPECT_FALSE(add_bounds_step(m_env, bounds, *b->get_next_sibling("bounds")->get_next_sibling("bounds")));
    ASSERT_EQ(bounds.size(), 2u);
    // Interpolation uses the stored deltas, so they have to be computed once all the steps are in.
    set_bounds_deltas(bounds);
    struct row
    {
        // Between the steps x0 runs from 0 at state 0 to 1 at state 10, so state 5 gives 0.5.
        // States outside that range, such as -3 and 20, hold the value of the nearest step.
        int state;
        float x0;
    } const rows[] = {{5, 0.5f}, {-3, 0.0f}, {10, 1.0f}, {20, 1.0f}, {0, 0.0f}};
    for (row const &r : rows)
        EXPECT_FLOAT_EQ(interpolate_bounds(bounds, r.state).x0, r.x0) << r.state;

    // Mapped into another space: the deltas follow.
    normalize_bounds(bounds, 100, 0, 0, 0, 10, 1);
    // The new x0 is 100 + 0.5 * 10 = 105. With the old deltas it would be 100.5.
    EXPECT_FLOAT_EQ(interpolate_bounds(bounds, 5).x0, 105.0f);

    auto const *c = e->get_child("color");
    EXPECT_TRUE(add_color_step(m_env, colors, *c));
    EXPECT_TRUE(add_color_step(m_env, colors, *c->get_next_sibling("color")));
    EXPECT_FALSE(add_color_step(m_env, colors, *c->get_next_sibling("color")->get_next_sibling("color")));
    try
    {
        add_color_step(
            m_env, colors,
            *e->get_child("color")->get_next_sibling("color")->get_next_sibling("color")->get_next_sibling("color"));
        ADD_FAILURE() << "no error";
    }
    catch (layout_syntax_error const &err)
    {
        EXPECT_STREQ(err.what(), "illegal RGBA color 2.000000,1.000000,1.000000,1.000000");
    }
    ASSERT_EQ(colors.size(), 2u); // the colour is parsed before it is inserted
    set_color_deltas(colors);
    // State 2 is halfway between the steps at 0 and 4. Red goes from 1 to 0 and gives 0.5; alpha
    // goes from 0.5 to the default of 1 and gives 0.75.
    render_color const mid = interpolate_color(colors, 2);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 0.75f);

    // Empty lists get the default step; extreme states keep finite deltas.
    std::vector<bounds_step> nob;
    std::vector<color_step> noc;
    set_bounds_deltas(nob);
    set_color_deltas(noc);
    ASSERT_EQ(nob.size(), 1u);
    expect_bounds(nob[0].bounds, 0, 0, 1, 1);
    ASSERT_EQ(noc.size(), 1u);
    EXPECT_EQ(noc[0].color.a, 1.0f);
    EXPECT_EQ(noc[0].color.g, 1.0f);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied. The two states are 2^32 - 1 apart, which is more than an int can
    // hold.
    std::vector<color_step> wide{{-2147483647 - 1, {0, 0, 0, 0}, {}}, {2147483647, {1, 1, 1, 1}, {}}};
    set_color_deltas(wide);
    EXPECT_NEAR(interpolate_color(wide, 0).r, 0.5f, 1e-6);
}

} // namespace
