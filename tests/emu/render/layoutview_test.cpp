// Layout views: naming, the walk over groups, repeats and collections, the legacy layers and
// their toggles, the drawing orders, the id index, recompute and the callbacks.
#include "emu/render/layout.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "tests/support/layoutsystems.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using zelk::test::layout_machine;
using zelk::test::layout_text;
using zelk::test::output_capture;

constexpr char ELEMENTS[] = "<element name=\"e\"><rect/></element><element name=\"f\"><rect/></element>";

std::vector<float> corners(render_bounds const &b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

// Builds a file with one view around the given content and offers the view's drawing order and
// toggles as plain lists that EXPECT_EQ can compare and print. The view is computed on load with
// its default mask and not zoomed, so bounds can be read at once; tests that need another state
// call recompute. Each call loads a new file, and earlier views stay valid because m_files keeps
// their files.
class LayoutView : public ::testing::Test
{
protected:
    // The single view of a file of the test elements and that view's content.
    layout_view &view(std::string const &content, std::string const &name = "v")
    {
        m_files.push_back(m_rig.file(layout_text(ELEMENTS + ("<view name=\"" + name + "\">" + content + "</view>"))));
        return m_files.back()->views().front();
    }

    std::string error(std::string const &content)
    {
        return m_rig.file_error(layout_text(ELEMENTS + ("<view name=\"v\">" + content + "</view>")));
    }

    // The items in drawing order, each as its id.
    static std::vector<std::string> order(layout_view const &v)
    {
        std::vector<std::string> ids;
        for (layout_view_item const &item : v.items())
            ids.push_back(item.id());
        return ids;
    }

    // Pairs each toggle with its mask in the view's own order. The mask of a nested collection
    // includes the bits of its parents.
    static std::vector<std::pair<std::string, u32>> toggles(layout_view const &v)
    {
        std::vector<std::pair<std::string, u32>> result;
        for (auto const &t : v.toggles())
            result.emplace_back(t.name(), t.mask());
        return result;
    }

    // Outlives the files declared after it, whose items point at its screens.
    layout_machine m_rig;
    std::vector<std::unique_ptr<layout_file>> m_files;
};

TEST_F(LayoutView, Messages)
{
    // One collection more than the 32 bits of a u32 mask can hold; exactly 32 are accepted in
    // CollectionsAndVisibility.
    std::string many;
    for (int i = 0; i < 33; ++i)
        many += "<collection name=\"c" + std::to_string(i) + "\"/>";
    struct row
    {
        std::string content;
        std::string message;
    };
    // Collection names and item ids must be unique in the whole view, not just among siblings: two
    // rows hide the second use inside another collection. Legacy layers make toggles of their own,
    // so they cannot be mixed with collections.
    row const rows[] = {
        {"<widget/>", "unknown view item widget"},
        {"<group/>", "group instantiation must have non-empty ref attribute"},
        {"<group ref=\"nothing\"/>", "unable to find group nothing"},
        {"<repeat/>", "repeat must have positive integer count attribute"},
        {"<repeat count=\"0\"/>", "repeat must have positive integer count attribute"},
        {"<collection/>", "collection must have non-empty name attribute"},
        {"<collection name=\"a\"/><collection name=\"b\"><collection name=\"a\"/></collection>",
         "duplicate collection name 'a'"},
        {"<collection name=\"a\"/><bezel element=\"e\"/>",
         "view contains visibility toggles as well as legacy backdrop, overlay, bezel, cpanel and/or marquee "
         "elements"},
        {"<element ref=\"e\" id=\"x\"/><collection name=\"c\"><element ref=\"f\" id=\"x\"/></collection>",
         "view contains item with duplicate id attribute"},
        {many, "view 'v' contains too many visibility toggles"},
    };
    for (row const &r : rows)
        EXPECT_EQ(error(r.content), "Error parsing XML layout: " + r.message) << r.content;
    // The helper writes a name into its view tag, so the two nameless forms, absent and empty, are
    // spelled out here.
    EXPECT_EQ(m_rig.file_error(layout_text("<view><screen index=\"0\"/></view>")),
              "Error parsing XML layout: view must have non-empty name attribute");
    EXPECT_EQ(m_rig.file_error(layout_text("<view name=\"\"/>")),
              "Error parsing XML layout: view must have non-empty name attribute");
}

TEST_F(LayoutView, NamesAndViewnameParameter)
{
    // The id reads the viewname parameter, which holds the qualified name. At the root device that
    // equals the plain name; for the board below it gains the prefix "board ".
    layout_view &root = view("<element ref=\"e\" id=\"~viewname~\"/>", "Main");
    EXPECT_EQ(root.name(), "Main");
    EXPECT_EQ(root.unqualified_name(), "Main");
    EXPECT_EQ(root.items().front().id(), "Main");

    auto const file = m_rig.file(
        layout_text(ELEMENTS + std::string("<view name=\"Main\"><element ref=\"e\" id=\"~viewname~\"/></view>")),
        &m_rig.board());
    layout_view const &board = file->views().front();
    EXPECT_EQ(board.name(), "board Main");
    EXPECT_EQ(board.unqualified_name(), "Main");
    EXPECT_EQ(board.items().front().id(), "board Main");
}

TEST_F(LayoutView, DrawingOrdersAndLegacyToggles)
{
    output_capture capture;
    // One backdrop: screens and elements first, the backdrop last and additive.
    layout_view &one = view("<backdrop element=\"e\" id=\"b\" blend=\"none\"/><screen index=\"0\" id=\"s\"/>"
                            "<element ref=\"f\" id=\"e\"/><backdrop element=\"e\" id=\"b2\"/>"
                            "<overlay element=\"e\" id=\"o\"/><marquee element=\"e\" id=\"m\"/>"
                            "<bezel element=\"e\" id=\"z\"/><cpanel element=\"e\" id=\"c\"/>",
                            "legacy");
    // This view has two backdrops and an overlay. Layers are drawn as screens and elements,
    // overlays, backdrops, bezels, control panels, marquees, whatever their order in the layout;
    // within a layer the layout's order stays, so s comes before e and b before b2.
    EXPECT_EQ(order(one), (std::vector<std::string>{"s", "e", "o", "b", "b2", "z", "c", "m"}));
    // The backdrop asks for "none", but in this drawing order it is made additive, while the
    // screen keeps -1.
    EXPECT_EQ(one.get_item("b")->blend_mode(), BLENDMODE_ADD);
    EXPECT_EQ(one.get_item("s")->blend_mode(), -1);
    // Toggles follow a fixed order of kinds, one bit each, not the order of the layout, where the
    // marquee comes before the bezel. The default mask of 31 is 1 + 2 + 4 + 8 + 16, so they all
    // start visible.
    EXPECT_EQ(toggles(one),
              (std::vector<std::pair<std::string, u32>>{
                  {"Backdrops", 1}, {"Overlays", 2}, {"Bezels", 4}, {"Control Panels", 8}, {"Marquees", 16}}));
    EXPECT_EQ(one.default_mask(), 31u);
    EXPECT_EQ(one.get_item("o")->visibility_mask(), 2u);
    EXPECT_EQ(one.get_item("m")->visibility_mask(), 16u);
    // One warning for each kind, although there are two backdrops, in the order in which the kinds
    // first appear. This is checked before the views below add warnings of their own.
    EXPECT_EQ(capture.warnings(), "Warning: layout view 'legacy' contains deprecated backdrop element\n"
                                  "Warning: layout view 'legacy' contains deprecated overlay element\n"
                                  "Warning: layout view 'legacy' contains deprecated marquee element\n"
                                  "Warning: layout view 'legacy' contains deprecated bezel element\n"
                                  "Warning: layout view 'legacy' contains deprecated cpanel element\n");

    // Two backdrops and no overlay: backdrops first with their own blend; screens without "blend" add.
    layout_view &two = view("<screen index=\"0\" id=\"s\"/><screen index=\"1\" id=\"t\" blend=\"alpha\"/>"
                            "<backdrop element=\"e\" id=\"b\" blend=\"multiply\"/><backdrop element=\"e\" id=\"b2\"/>");
    EXPECT_EQ(order(two), (std::vector<std::string>{"b", "b2", "s", "t"}));
    EXPECT_EQ(two.get_item("b")->blend_mode(), BLENDMODE_RGB_MULTIPLY);
    // The screens are drawn over the backdrops here, and one without a mode changes from -1 to
    // additive. The other keeps the alpha it was given.
    EXPECT_EQ(two.get_item("s")->blend_mode(), BLENDMODE_ADD);
    EXPECT_EQ(two.get_item("t")->blend_mode(), BLENDMODE_ALPHA);

    layout_view &marquee = view("<backdrop element=\"e\"/><marquee element=\"e\"/>");
    // Bits go only to the kinds that are present, so the marquee gets 2 here instead of the 16 it
    // has in the full view above.
    EXPECT_EQ(toggles(marquee), (std::vector<std::pair<std::string, u32>>{{"Backdrops", 1}, {"Marquees", 2}}));
    EXPECT_EQ(marquee.default_mask(), 3u);
    layout_view &bezel = view("<bezel element=\"e\"/>");
    EXPECT_EQ(toggles(bezel), (std::vector<std::pair<std::string, u32>>{{"Bezels", 1}}));
    EXPECT_EQ(bezel.items().front().visibility_mask(), 1u);
}

TEST_F(LayoutView, CollectionsAndVisibility)
{
    layout_view &v =
        view("<collection name=\"A\"><element ref=\"e\" id=\"a\"/>"
             "<collection name=\"B\" visible=\"no\"><element ref=\"e\" id=\"b\"/></collection></collection>"
             "<collection name=\"C\"><element ref=\"e\" id=\"c\"/></collection>"
             "<element ref=\"f\" id=\"always\"/>");
    // Each collection takes the next free bit and adds those of its parents: A is 1, B is 2 | 1 =
    // 3, C is 4. B starts hidden, so the default mask is 1 | 4 = 5.
    EXPECT_EQ(toggles(v), (std::vector<std::pair<std::string, u32>>{{"A", 1}, {"B", 3}, {"C", 4}}));
    EXPECT_EQ(v.default_mask(), 5u);
    EXPECT_EQ(v.get_item("b")->visibility_mask(), 3u);
    auto const visible = [&v]
    {
        std::vector<std::string> ids;
        for (layout_view_item const &item : v.visible_items())
            ids.push_back(item.id());
        return ids;
    };
    EXPECT_EQ(visible(), (std::vector<std::string>{"a", "c", "always"}));
    // An item is shown when all the bits of its mask are set. With 2, the a item lacks bit 1 and
    // the b item has one of its two bits; the item outside the collections needs none.
    v.recompute(2, false);
    EXPECT_EQ(visible(), (std::vector<std::string>{"always"})) << "B needs both bits";
    v.recompute(3, false);
    EXPECT_EQ(visible(), (std::vector<std::string>{"a", "b", "always"}));

    std::string many;
    for (int i = 0; i < 32; ++i)
        many += "<collection name=\"c" + std::to_string(i) + "\"/>";
    EXPECT_EQ(view(many).default_mask(), 0xffffffffu);
    EXPECT_TRUE(view("<screen index=\"0\"/>").visible_screens().size() == 1);
}

TEST_F(LayoutView, GroupsRepeatsAndArt)
{
    // A group definition places its items; the view's own bounds child counts only at the root.
    auto const file = m_rig.file(layout_text(
        ELEMENTS + std::string("<group name=\"g\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"
                               "<element ref=\"e\" id=\"in\"><bounds x=\"0\" y=\"0\" width=\"0.5\" height=\"1\"/>"
                               "<color green=\"0.5\"/></element></group>"
                               "<view name=\"v\"><group ref=\"g\"><bounds x=\"10\" y=\"10\" width=\"2\" height=\"2\"/>"
                               "<color red=\"0.5\"/></group>"
                               "<repeat count=\"3\"><param name=\"i\" start=\"0\" increment=\"1\"/>"
                               "<screen index=\"~i~\" id=\"s~i~\"><bounds x=\"~i~\" y=\"0\" width=\"1\" height=\"1\"/>"
                               "</screen></repeat></view>"
                               "<view name=\"screens\"><screen index=\"0\"/></view>")));
    layout_view &placed = file->views().front();
    layout_view_item const &in = *placed.get_item("in");
    // The group's unit square is placed in a box of 2 by 2 at 10,10, so the item's width of 0.5
    // becomes 1 and its height of 1 becomes 2.
    EXPECT_EQ(corners(in.raw_bounds().front().bounds), (std::vector<float>{10, 10, 11, 12}));
    render_color const c = in.color_steps().front().color;
    // The colours of group and item multiply channel by channel, and channels left out count as 1:
    // red comes from the group, green from the item.
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));
    // The repeat counts i through 0, 1 and 2, and its last pass names the third screen.
    EXPECT_EQ(placed.get_item("s2")->screen(), &m_rig.screen("board:lcd"));
    EXPECT_TRUE(placed.has_art());
    EXPECT_FALSE(file->views().back().has_art());
    EXPECT_TRUE(placed.has_screen(m_rig.screen("screen2")));
    EXPECT_EQ(placed.get_item(""), nullptr);
    EXPECT_EQ(placed.get_item("none"), nullptr);
}

// A group's bounds are found again wherever a parameter they read may differ; bounds that read
// only the group's own parameters are the same at every use.
TEST_F(LayoutView, GroupBoundsFollowTheParametersWhereUsed)
{
    // The outer repeat uses three groups with r = 0, 1, 2 and w = 1, 2, 3. "dep" reads w itself,
    // "nest" reads it through "inner", and "own" reads only the x of its own repeat. "miss" is
    // used once before and once after the view defines m. No group states its bounds, so they come
    // from the items inside, and r sets the row in which each use is placed.
    auto const file = m_rig.file(layout_text(
        ELEMENTS + std::string("<group name=\"dep\"><element ref=\"e\" id=\"d~r~\"><bounds x=\"0\" y=\"0\" "
                               "width=\"~w~\" height=\"1\"/></element><element ref=\"e\" id=\"k~r~\"><bounds x=\"0\" "
                               "y=\"0\" width=\"1\" height=\"1\"/></element></group>"
                               "<group name=\"own\"><repeat count=\"2\"><param name=\"x\" start=\"0\" increment=\"1\"/>"
                               "<element ref=\"e\" id=\"o~r~_~x~\"><bounds x=\"~x~\" y=\"0\" width=\"1\" height=\"1\"/>"
                               "</element></repeat></group>"
                               "<group name=\"inner\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"~w~\" "
                               "height=\"1\"/></element></group><group name=\"nest\"><group ref=\"inner\"/>"
                               "<element ref=\"e\" id=\"n~r~\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"
                               "</element></group>"
                               "<group name=\"miss\"><element ref=\"e\" id=\"m~m~\"><bounds x=\"0\" y=\"0\" "
                               "width=\"~m~\" height=\"1\"/></element><element ref=\"e\"><bounds x=\"0\" y=\"0\" "
                               "width=\"1\" height=\"1\"/></element></group>"
                               "<view name=\"v\"><repeat count=\"3\"><param name=\"r\" start=\"0\" increment=\"1\"/>"
                               "<param name=\"w\" start=\"1\" increment=\"1\"/>"
                               "<group ref=\"dep\"><bounds x=\"0\" y=\"~r~\" width=\"1\" height=\"1\"/></group>"
                               "<group ref=\"own\"><bounds x=\"0\" y=\"~r~\" width=\"2\" height=\"1\"/></group>"
                               "<group ref=\"nest\"><bounds x=\"0\" y=\"~r~\" width=\"1\" height=\"1\"/></group>"
                               "</repeat>"
                               "<group ref=\"miss\"><bounds x=\"0\" y=\"5\" width=\"1\" height=\"1\"/></group>"
                               "<param name=\"m\" value=\"4\"/>"
                               "<group ref=\"miss\"><bounds x=\"0\" y=\"6\" width=\"1\" height=\"1\"/></group>"
                               "</view>")));
    layout_view &v = file->views().front();
    // The id must exist, since get_item returns null for an unknown one.
    auto const raw = [&v](char const *id) { return corners(v.get_item(id)->raw_bounds().front().bounds); };
    // "dep" spans max(w, 1) with w = 1, 2, 3: its unit item shrinks with every pass.
    EXPECT_EQ(raw("k0"), (std::vector<float>{0, 0, 1, 1}));
    // Here w is 2, so the group is 2 wide and squeezed into a width of 1: the unit item ends at
    // 0.5. Bounds kept from the first pass would leave it at 1.
    EXPECT_EQ(raw("k1"), (std::vector<float>{0, 1, 0.5f, 2}));
    EXPECT_EQ(raw("k2"), (std::vector<float>{0, 2, 1.0f / 3.0f, 3}));
    EXPECT_EQ(raw("d2"), (std::vector<float>{0, 2, 1, 3}));
    // The same through a nested group that reads the parameter.
    EXPECT_EQ(raw("n1"), (std::vector<float>{0, 1, 0.5f, 2}));
    // "inner" is 3 wide in this pass, which widens "nest" to 3 as well and shrinks its unit item
    // to a third.
    EXPECT_EQ(raw("n2"), (std::vector<float>{0, 2, 1.0f / 3.0f, 3}));
    for (int r = 0; r < 3; ++r)
    {
        std::string const id = "o" + std::to_string(r) + "_";
        float const y = float(r);
        // "own" is 2 wide and goes into a box 2 wide, so its items keep their size in each pass
        // and only y moves.
        EXPECT_EQ(raw((id + "0").c_str()), (std::vector<float>{0, y, 1, y + 1})) << r;
        EXPECT_EQ(raw((id + "1").c_str()), (std::vector<float>{1, y, 2, y + 1})) << r;
    }
    // Undefined at the first use ("~m~" is no number: width 1), 4 at the second.
    EXPECT_EQ(raw("m~m~"), (std::vector<float>{0, 5, 1, 6}));
    // With m = 4 this item is as wide as its group and fills the box of width 1. The id shows that
    // the parameter was replaced at this use, while the earlier one kept the text ~m~.
    EXPECT_EQ(raw("m4"), (std::vector<float>{0, 6, 1, 7}));
}

TEST_F(LayoutView, RecomputeBoundsAspectAndEdges)
{
    // Empty: zero bounds and aspect 1; explicit bounds with x1 <= x0 are ignored.
    layout_view &empty = view("<bounds left=\"5\" right=\"5\" top=\"0\" bottom=\"1\"/>");
    // The explicit bounds have left and right both at 5, so they do not count, and no item
    // supplies others.
    EXPECT_EQ(corners(empty.bounds()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(empty.effective_aspect(), 1.0f);

    layout_view &v = view(
        "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>"
        "<element ref=\"e\" id=\"a\" clickthrough=\"no\"><bounds x=\"4\" y=\"0\" width=\"4\" height=\"3\"/></element>"
        "<element ref=\"e\" id=\"b\" clickthrough=\"no\"><bounds x=\"0\" y=\"3\" width=\"4\" height=\"1\"/></element>"
        "<element ref=\"e\" id=\"c\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></element>");
    EXPECT_EQ(corners(v.bounds()), (std::vector<float>{0, 0, 8, 4}));
    EXPECT_FLOAT_EQ(v.effective_aspect(), 2.0f);
    // Only a and b turn click-through off; c keeps the default and the screen is not listed
    // either.
    ASSERT_EQ(v.clickable_items().size(), 2u);
    // The view is 8 by 4, so x from 4 to 8 becomes 0.5 to 1 and y from 0 to 3 becomes 0 to 0.75.
    EXPECT_EQ(corners(v.get_item("a")->bounds()), (std::vector<float>{0.5f, 0, 1, 0.75f}));
    // At equal positions starts come before ends, then by index: b ends at x 0.5 where a starts.
    std::vector<std::tuple<float, bool, unsigned>> xs;
    for (auto const &e : v.clickable_edges_x())
        xs.emplace_back(e.position(), e.is_end(), e.index());
    // The index is the place in clickable_items: a is 0 and spans 0.5 to 1, b is 1 and spans 0 to
    // 0.5. Dividing by 8 is exact in binary, so the shared edge compares equal.
    EXPECT_EQ(xs, (std::vector<std::tuple<float, bool, unsigned>>{
                      {0.0f, false, 1}, {0.5f, false, 0}, {0.5f, true, 1}, {1.0f, true, 0}}));

    // Zoomed to screens: the screen fills the unit square, other items keep their places.
    v.recompute(v.default_mask(), true);
    EXPECT_FLOAT_EQ(v.effective_aspect(), 4.0f / 3.0f);
    EXPECT_EQ(corners(v.visible_screen_items().front().get().bounds()), (std::vector<float>{0, 0, 1, 1}));
    // Measured against the screen of 4 by 3, x from 4 to 8 becomes 1 to 2, so items beside the
    // screen lie outside the unit square.
    EXPECT_EQ(corners(v.get_item("a")->bounds()), (std::vector<float>{1, 0, 2, 1}));

    // Zoomed without a visible screen: as if not zoomed.
    layout_view &art = view("<element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"2\" height=\"1\"/></element>");
    // A mask of 0 still shows the element, as it is in no collection, and its own 2 by 1 box sets
    // the aspect.
    art.recompute(0, true);
    EXPECT_FLOAT_EQ(art.effective_aspect(), 2.0f);
    EXPECT_EQ(corners(art.items().front().bounds()), (std::vector<float>{0, 0, 1, 1}));

    // Zoomed, with screens of no width: that axis keeps the unzoomed form, the other zooms.
    layout_view &thin =
        view("<screen index=\"0\"><bounds x=\"2\" y=\"1\" width=\"0\" height=\"2\"/></screen>"
             "<element ref=\"e\" id=\"e\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"4\"/></element>");
    thin.recompute(thin.default_mask(), true);
    EXPECT_EQ(thin.effective_aspect(), 1.0f);
    // The screen has no width but runs from y 1 to 3. On x the whole view of 0 to 4 maps to 0 to
    // 1; on y the screen's height of 2 counts, giving (0 - 1) / 2 = -0.5 and (4 - 1) / 2 = 1.5.
    EXPECT_EQ(corners(thin.get_item("e")->bounds()), (std::vector<float>{0, -0.5f, 1, 1.5f}));

    // Explicit bounds win; a zero-width view scales by 1.
    layout_view &explicit_bounds = view("<bounds left=\"0\" top=\"0\" right=\"10\" bottom=\"5\"/><element ref=\"e\"/>");
    EXPECT_EQ(corners(explicit_bounds.bounds()), (std::vector<float>{0, 0, 10, 5}));
    // The element has no bounds and takes the unit square, which is 1 / 10 by 1 / 5 of the
    // explicit view.
    EXPECT_EQ(corners(explicit_bounds.items().front().bounds()), (std::vector<float>{0, 0, 0.1f, 0.2f}));
    layout_view &flat = view("<element ref=\"e\"><bounds x=\"3\" y=\"0\" width=\"0\" height=\"2\"/></element>");
    EXPECT_EQ(flat.effective_aspect(), 1.0f);
    // The view starts at x 3, so the offset is taken away and both x edges become 0; nothing is
    // divided by the width of 0.
    EXPECT_EQ(corners(flat.items().front().bounds()), (std::vector<float>{0, 0, 0, 1}));
}

// Bounds spanning more than the float range still normalise to finite values.
TEST_F(LayoutView, HugeSpansStayFinite)
{
    // The items lie about 6e38 apart, while a float ends near 3.4e38, so a width computed as a
    // plain float would be infinite.
    layout_view &v = view("<element ref=\"e\"><bounds x=\"-3e38\" y=\"0\" width=\"1\" height=\"1\"/></element>"
                          "<element ref=\"e\"><bounds x=\"3e38\" y=\"0\" width=\"1\" height=\"1\"/></element>");
    for (layout_view_item const &item : v.items())
    {
        render_bounds const b = item.bounds();
        for (float f : corners(b))
            EXPECT_TRUE(std::isfinite(f)) << f;
    }
    // The plain ratio of about 6e38 to 1 does not fit a float either.
    EXPECT_TRUE(std::isfinite(v.effective_aspect()));
    // A group of zero width collapses onto its destination's origin.
    auto const file = m_rig.file(layout_text(
        ELEMENTS + std::string("<group name=\"flat\"><element ref=\"e\" id=\"in\"><bounds x=\"2\" y=\"0\" "
                               "width=\"0\" height=\"1\"/></element></group><view name=\"v\"><group ref=\"flat\">"
                               "<bounds x=\"5\" y=\"0\" width=\"4\" height=\"2\"/></group></view>")));
    // On y the group still scales, from a height of 1 to 2. On x both edges take the destination's
    // 5, not the item's own 2.
    EXPECT_EQ(corners(file->views().front().get_item("in")->raw_bounds().front().bounds),
              (std::vector<float>{5, 0, 5, 2}));
    EXPECT_NEAR(v.items().back().bounds().x1, 1.0f, 1e-6f);
    // The right edge would be 3e38 + 3e38, beyond the float range, so this single box is refused
    // at parsing, unlike the pair above, whose edges each fit. Searching with rfind from position
    // 0 can match only at the start, so the test fixes the common prefix and leaves the wording
    // after it open.
    EXPECT_EQ(
        m_rig
            .file_error(layout_text(ELEMENTS + std::string("<view name=\"v\"><element ref=\"e\"><bounds x=\"3e38\" "
                                                           "y=\"0\" width=\"3e38\" height=\"1\"/></element></view>")))
            .rfind("Error parsing XML layout: ", 0),
        0u);
}

TEST_F(LayoutView, Callbacks)
{
    layout_view &v = view("<element ref=\"e\" id=\"a\"/>");
    std::vector<std::string> calls;
    // The view was already computed on load, and setting the callback does not run it, so the
    // first entry comes from the recompute below.
    v.set_recomputed_callback(delegate<void()>([&] { calls.push_back("recomputed"); }));
    v.set_preload_callback(delegate<void()>([&] { calls.push_back("preload"); }));
    v.set_prepare_items_callback(delegate<void()>([&] { calls.push_back("prepare"); }));
    v.recompute(0, false);
    v.preload();
    v.prepare_items();
    v.set_recomputed_callback(delegate<void()>());
    // Runs after the callback is cleared and must add no second "recomputed" to the list.
    v.recompute(0, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"recomputed", "preload", "prepare"}));
}

} // namespace
