// View items: attribute defaults, the failure table in its order, screens by index and tag,
// bounds and colour steps, tag resolution, the default sources and the callback setters.
#include "emu/render/layout.h"

#include "emu/emucore.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/screen.h"

#include "tests/support/layoutsystems.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using zelk::test::layout_machine;
using zelk::test::layout_text;

// "e" gives no defstate and reads as state -1 when nothing drives it; "lamp" starts at 3.
constexpr char ELEMENTS[] = "<element name=\"e\"><rect/></element>"
                            "<element name=\"lamp\" defstate=\"3\"><rect/></element>";

// Flattens the edges in the order x0, y0, x1, y1, so that one EXPECT_EQ compares the whole box and
// prints it on a mismatch. The comparison is exact, unlike EXPECT_FLOAT_EQ.
std::vector<float> corners(render_bounds const &b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

// Wraps one XML node in a view, loads it as a layout file on the rig and hands back the parsed
// item or the error text. The machine and its outputs last for a whole test, so a value set for
// one item is still there when the next item binds to the same name. Items come back unresolved:
// ports are bound by resolve_tags, which the tests call themselves.
class LayoutItem : public ::testing::Test
{
protected:
    // The first item of a one-item view.
    layout_view_item &item(std::string const &node)
    {
        // The inner parentheses build a std::string first; ELEMENTS plus a literal would add two
        // pointers and not compile. The file is stored because the reference returned below points
        // into it, and a growing vector moves the unique_ptrs, not the files they own.
        m_files.push_back(m_rig.file(layout_text(ELEMENTS + ("<view name=\"v\">" + node + "</view>"))));
        // The node must load and leave an item, since front() on an empty list is undefined
        // behaviour. Views that get dropped are therefore tested without this helper.
        return m_files.back()->views().front().items().front();
    }

    std::string error(std::string const &node)
    {
        return m_rig.file_error(layout_text(ELEMENTS + ("<view name=\"v\">" + node + "</view>")));
    }

    // Declared before the files so that it is destroyed after them: their items point at the rig's
    // screens.
    layout_machine m_rig;
    std::vector<std::unique_ptr<layout_file>> m_files;
};

// Without a blend attribute the item's type picks the mode, and a given name overrides it, except
// on the backdrop row. A plain screen stays at -1, outside the values 0 to 3 that the other rows
// give.
TEST_F(LayoutItem, BlendModes)
{
    struct row
    {
        char const *node;
        int blend;
    };
    row const rows[] = {
        {"<screen index=\"0\"/>", -1},
        {"<overlay element=\"e\"/>", 2},
        {"<element ref=\"e\"/>", 1},
        {"<backdrop element=\"e\" blend=\"alpha\"/>", 3}, // a lone backdrop adds
        {"<bezel element=\"e\"/>", 1},
        {"<cpanel element=\"e\"/>", 1},
        {"<marquee element=\"e\"/>", 1},
        {"<element ref=\"e\" blend=\"none\"/>", 0},
        {"<element ref=\"e\" blend=\"multiply\"/>", 2},
        {"<screen index=\"0\" blend=\"add\"/>", 3},
    };
    for (row const &r : rows)
        EXPECT_EQ(item(r.node).blend_mode(), r.blend) << r.node;
    // Mode names are matched with case: "Add" fails where "add" gives 3.
    EXPECT_EQ(error("<element ref=\"e\" blend=\"Add\"/>"), "Error parsing XML layout: unknown blend mode Add");
    // Not expanded: the reference is the text.
    EXPECT_EQ(error("<param name=\"m\" value=\"add\"/><element ref=\"e\" blend=\"~m~\"/>"),
              "Error parsing XML layout: unknown blend mode ~m~");
}

// Each faulty node reports the first failure in the order of the checks.
TEST_F(LayoutItem, FailureTableInOrder)
{
    struct row
    {
        char const *node;
        char const *message;
    };
    // The first three element rows carry two faults each, so the message shows which check runs
    // first: a missing element before the blend mode, duplicate colours before the blend mode, the
    // blend mode before duplicate bounds. A scroll mask of 0 leaves the range 0 to 0, hence the 0
    // in its message. The last row loads because 3e38 is below the float maximum of about 3.4e38
    // and adding a width of 1 does not change it.
    row const rows[] = {
        {"<element ref=\"missing\" blend=\"x\"/>", "unable to find element missing"},
        {"<element ref=\"e\" blend=\"x\"><color state=\"1\"/><color state=\"1\"/></element>",
         "element item has duplicate color for state"},
        {"<element ref=\"e\" blend=\"x\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/><bounds x=\"0\" y=\"0\" "
         "width=\"1\" height=\"1\"/></element>",
         "unknown blend mode x"},
        {"<bezel element=\"e\"><bounds state=\"2\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/><bounds state=\"2\" "
         "x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></bezel>",
         "bezel item has duplicate bounds for state"},
        {"<element/>", "item of type element requires an element tag"},
        {"<overlay ref=\"e\"/>", "item of type overlay requires an element tag"},
        {"<element ref=\"e\"><xscroll mask=\"0\"/></element>", "item X scroll minimum and maximum both equal to 0"},
        {"<element ref=\"e\"><yscroll min=\"7\" max=\"7\"/></element>",
         "item Y scroll minimum and maximum both equal to 7"},
        {"<element ref=\"e\"><bounds x=\"3e38\" y=\"0\" width=\"1\" height=\"1\"/></element>", nullptr},
    };
    for (row const &r : rows)
    {
        if (r.message)
            EXPECT_EQ(error(r.node), std::string("Error parsing XML layout: ") + r.message) << r.node;
        else
            EXPECT_EQ(error(r.node), "(no error)") << r.node;
    }
    // Screen items skip the scroll range test.
    EXPECT_EQ(item("<screen index=\"0\"><xscroll mask=\"0\"/></screen>").screen(), &m_rig.screen());
    // A transform that overflows the bounds is refused.
    EXPECT_EQ(m_rig.file_error(layout_text(
                  ELEMENTS + std::string("<group name=\"g\"><bounds x=\"0\" y=\"0\" width=\"1e-30\" height=\"1\"/>"
                                         "<element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"
                                         "</element></group><view name=\"v\"><group ref=\"g\"><bounds x=\"0\" y=\"0\" "
                                         "width=\"3e38\" height=\"1\"/></group></view>"))),
              "Error parsing XML layout: element item has bounds that are not finite");
}

TEST_F(LayoutItem, ScreensByIndexAndTag)
{
    EXPECT_EQ(item("<screen index=\"1\"/>").screen(), &m_rig.screen("screen2"));
    EXPECT_EQ(item("<screen index=\"2\"/>").screen(), &m_rig.screen("board:lcd"));
    // A tag takes precedence over the index. The last row of the table below shows the reverse
    // case: a bad tag fails even beside the valid index 0.
    EXPECT_EQ(item("<screen index=\"7\" tag=\"screen2\"/>").screen(), &m_rig.screen("screen2"));
    EXPECT_EQ(item("<element ref=\"e\" index=\"1\"/>").screen(), &m_rig.screen("screen2"));
    // A missing screen leaves an element item with null, whereas a screen item in the same case
    // loses its whole view.
    EXPECT_EQ(item("<element ref=\"e\" index=\"9\"/>").screen(), nullptr);
    // Relative to the layout's device.
    auto const file = m_rig.file(layout_text("<view name=\"v\"><screen tag=\"lcd\"/></view>"), &m_rig.board());
    EXPECT_EQ(file->views().front().items().front().screen(), &m_rig.screen("board:lcd"));

    // A view naming a missing screen is dropped; with no view left the file is empty.
    struct row
    {
        char const *node;
        char const *warning;
    };
    // With neither attribute the index defaults to -1, which the first warning shows. The tag
    // "dev" is the prefix of the rig's ports, but names no screen.
    row const rows[] = {
        {"<screen/>", "invalid screen index -1"},
        {"<screen index=\"4\"/>", "invalid screen index 4"},
        {"<screen tag=\"dev\"/>", "invalid screen tag 'dev'"},
        {"<screen index=\"0\" tag=\"nowhere\"/>", "invalid screen tag 'nowhere'"},
    };
    zelk::test::output_capture capture;
    for (row const &r : rows)
    {
        // The load itself succeeds and returns a file, so the failure shows only in the empty view
        // list and the warning. The capture is cleared after each row to keep the comparison
        // exact.
        auto const dropped = m_rig.file(layout_text(std::string("<view name=\"v\">") + r.node + "</view>"));
        EXPECT_TRUE(dropped->views().empty()) << r.node;
        EXPECT_EQ(capture.warnings(), std::string("Error instantiating layout view v: ") + r.warning + "\n");
        capture.clear();
    }
}

TEST_F(LayoutItem, BoundsAndColourSteps)
{
    // Without bounds, 0,0-1,1 in view units even inside a scaled, rotated group.
    auto const file = m_rig.file(layout_text(
        ELEMENTS +
        std::string("<group name=\"g\"><element ref=\"e\" id=\"plain\"/>"
                    "<element ref=\"e\" id=\"moved\"><bounds x=\"0\" y=\"0\" width=\"2\" height=\"1\"/></element>"
                    "</group><view name=\"v\"><group ref=\"g\"><orientation rotate=\"90\"/>"
                    "<bounds x=\"10\" y=\"10\" width=\"4\" height=\"8\"/></group></view>")));
    layout_view &v = file->views().front();
    EXPECT_EQ(corners(v.get_item("plain")->raw_bounds().front().bounds), (std::vector<float>{0, 0, 1, 1}));
    // This item has bounds of its own, so the group's transform applies to it. A rotation by 90
    // degrees can swap edges; the checks ask that they come out ordered, not where they lie.
    render_bounds const moved = v.get_item("moved")->raw_bounds().front().bounds;
    EXPECT_LE(moved.x0, moved.x1);
    EXPECT_LE(moved.y0, moved.y1);

    // The bounds steps are written with state 10 before state 0, yet the values expected below run
    // by state, so the order in the layout must not matter.
    layout_view_item &anim = item("<element ref=\"e\"><animate name=\"a\"/>"
                                  "<bounds state=\"10\" x=\"10\" y=\"0\" width=\"1\" height=\"1\"/>"
                                  "<bounds state=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"
                                  "<color state=\"0\" alpha=\"0\"/><color state=\"10\" alpha=\"1\"/></element>");
    anim.resolve_tags();
    EXPECT_TRUE(anim.bounds_animated());
    EXPECT_TRUE(anim.color_animated());
    struct row
    {
        int state;
        float x0;
        float alpha;
    };
    // Normalised over the union 0-11: x0 = state / 11 between the steps, clamped outside.
    for (row const r :
         {row{-5, 0.0f, 0.0f}, row{5, 5.0f / 11, 0.5f}, row{10, 10.0f / 11, 1.0f}, row{99, 10.0f / 11, 1.0f}})
    {
        m_rig.machine().output().set_value("a", r.state);
        EXPECT_FLOAT_EQ(anim.bounds().x0, r.x0) << r.state;
        // Alpha runs from 0 at state 0 to 1 at state 10, so state 5 gives 0.5.
        EXPECT_FLOAT_EQ(anim.color().a, r.alpha) << r.state;
    }
}

TEST_F(LayoutItem, ScrollSizesAndPositions)
{
    struct size_row
    {
        char const *child;
        float size;
    };
    // Sizes are held to the range 0.01 to 1: 0 becomes 0.01 and 5 becomes 1. Without a scroll
    // child the size is 1.
    for (size_row const r : {size_row{"", 1.0f}, size_row{"<xscroll size=\"0\"/>", 0.01f},
                             size_row{"<xscroll size=\"5\"/>", 1.0f}, size_row{"<xscroll size=\"0.25\"/>", 0.25f}})
    {
        layout_view_item &i = item(std::string("<element ref=\"e\">") + r.child + "</element>");
        i.resolve_tags();
        EXPECT_FLOAT_EQ(i.scroll_size_x(), r.size) << r.child;
    }

    struct pos_row
    {
        char const *attrs;
        s32 raw;
        float position;
    };
    // The position is (value - min) / (max - min), and wrap adds one step to the divisor, away
    // from zero. With mask 0x0f00 the raw 0x0800 shifts down to 8 in a range of 0 to 15, giving 8
    // / 15, or 8 / 16 with wrap. A range from 10 down to 0 works with negative numbers: (4 - 10) /
    // (0 - 10) = 0.6. In the 2^32 row, 0x40000000 is a quarter of the range.
    pos_row const rows[] = {
        {"mask=\"0x0f00\"", 0x0800, 8.0f / 15},
        {"mask=\"0x0f00\" wrap=\"yes\"", 0x0800, 8.0f / 16},
        {"min=\"10\" max=\"0\"", 4, -6.0f / -10},
        {"min=\"10\" max=\"0\" wrap=\"yes\"", 4, -6.0f / -11},
        // The default mask with wrap: the range has 2^32 steps, not 0.
        {"wrap=\"yes\"", 0x40000000, 0.25f},
        {"wrap=\"yes\" min=\"-1\" max=\"0\"", 0, 1.0f / -4294967296.0f},
        {"", -1, 1.0f}, // n and d both 0xffffffff read as signed
    };
    for (pos_row const &r : rows)
    {
        layout_view_item &i = item(std::string("<element ref=\"e\"><xscroll name=\"sx\" ") + r.attrs + "/></element>");
        m_rig.machine().output().set_value("sx", r.raw);
        i.resolve_tags();
        float const p = i.scroll_pos_x();
        // A divisor of zero would show here as infinity or NaN. The next check allows a few units
        // in the last place, so even the tiny 1 / -2^32 is not confused with 0.
        EXPECT_TRUE(std::isfinite(p)) << r.attrs;
        EXPECT_FLOAT_EQ(p, r.position) << r.attrs;
    }

    // Setters: sizes clamp, positions do not.
    layout_view_item &i = item("<element ref=\"e\"/>");
    i.resolve_tags();
    i.set_scroll_size_y(0.001f);
    i.set_scroll_pos_y(-3.5f);
    EXPECT_FLOAT_EQ(i.scroll_size_y(), 0.01f);
    // NaN compares false with any number, so the way a clamp is written decides whether it slips
    // through. It has to end at the minimum.
    i.set_scroll_size_x(std::nanf(""));
    EXPECT_FLOAT_EQ(i.scroll_size_x(), 0.01f);
    EXPECT_FLOAT_EQ(i.scroll_pos_y(), -3.5f);
}

TEST_F(LayoutItem, ResolveTagsOutputsAndPorts)
{
    output_manager &outputs = m_rig.machine().output();
    // The state output takes the element's default state; subscribers hear only a change.
    static int heard;
    // A lambda without captures can use a static but not an ordinary local. The static outlives
    // the test, so a repeated run in one process has to start from 0 again.
    heard = 0;
    // Set to the element's default of 3 before the notifier is attached, so that resolve_tags
    // writes the same value and no change is reported.
    outputs.set_value("lamp0", 3);
    outputs.set_notifier(
        "lamp0", [](char const *, s32, void *) { ++heard; }, nullptr);
    layout_view_item &same = item("<element ref=\"lamp\" name=\"lamp0\"/>");
    same.resolve_tags();
    EXPECT_EQ(heard, 0);
    layout_view_item &lamp = item("<element ref=\"lamp\" name=\"lamp1\"/>");
    lamp.resolve_tags();
    EXPECT_EQ(outputs.get_value("lamp1"), 3);
    outputs.set_value("lamp1", 9);
    EXPECT_EQ(lamp.element_state(), 9);
    // Driven by the device that publishes it.
    layout_view_item &driven = item("<element ref=\"e\" name=\"lamp0\"/>");
    driven.resolve_tags();
    m_rig.lamp().set(6);
    EXPECT_EQ(driven.element_state(), 6);

    // Click-through: cleared by a bound port unless given; a missing port leaves it.
    struct click_row
    {
        char const *attrs;
        bool before, after, has_input;
    };
    click_row const clicks[] = {
        {"inputtag=\"dev:in\" inputmask=\"0x01\"", true, false, true},
        {"inputtag=\"dev:in\" inputmask=\"0x01\" clickthrough=\"yes\"", true, true, true},
        {"inputtag=\"dev:none\" inputmask=\"0x01\"", true, true, false},
        {"clickthrough=\"no\"", false, false, false},
    };
    for (click_row const &r : clicks)
    {
        layout_view_item &i = item(std::string("<element ref=\"e\" ") + r.attrs + "/>");
        // Read before the port is bound: click-through starts as true unless the attribute says
        // no.
        EXPECT_EQ(i.clickthrough(), r.before) << r.attrs;
        i.resolve_tags();
        EXPECT_EQ(i.clickthrough(), r.after) << r.attrs;
        EXPECT_EQ(i.has_input(), r.has_input) << r.attrs;
    }

    // States from ports: the plain field (at its default: 0), the raw masked value, the
    // conditional switch (looked up per query), and the output winning over the port.
    struct state_row
    {
        char const *attrs;
        int state;
    };
    // For dsw the bits under 0x0c are both set, and the raw value shifts down to 3; the same
    // switch read as a field gives 0 at its default setting. The lamp9 item has both an output and
    // a port whose raw value is 1, but its output starts from the element's -1 and decides.
    state_row const states[] = {
        {"inputtag=\"dev:in\" inputmask=\"0x01\"", 0},
        {"inputtag=\"dev:dsw\" inputmask=\"0x0c\" inputraw=\"yes\"", 3},
        {"inputtag=\"dev:dsw\" inputmask=\"0x0c\"", 0},
        {"inputtag=\"dev:none\" inputmask=\"0x0c\"", -1},                               // the element's default state
        {"name=\"lamp9\" inputtag=\"dev:in\" inputmask=\"0x01\" inputraw=\"yes\"", -1}, // not the port's 1
    };
    for (state_row const &r : states)
    {
        layout_view_item &i = item(std::string("<element ref=\"e\" ") + r.attrs + "/>");
        i.resolve_tags();
        EXPECT_EQ(i.element_state(), r.state) << r.attrs;
        EXPECT_EQ(i.animation_state(), r.state) << r.attrs << " animates by its element state";
    }
    // The conditional switch: active once its setting leaves the default, and absent (state 0)
    // while its condition fails; the lookup happens on every query.
    layout_view_item &dsw = item("<element ref=\"e\" inputtag=\"dev:dsw\" inputmask=\"0x0c\"/>");
    dsw.resolve_tags();
    ioport_field &level = *m_rig.machine().ioport().port(":dev:dsw")->first_field();
    ioport_field &cfg = *m_rig.machine().ioport().port(":dev:cfg")->first_field();
    // Has to run between a changed setting and the query that depends on it. Both ports are
    // refreshed because the setting of cfg decides whether the field in dsw applies.
    auto const settle = [&]
    {
        for (char const *tag : {":dev:dsw", ":dev:cfg"})
            m_rig.machine().ioport().port(tag)->update_defvalue(true);
    };
    level.select_previous_setting();
    settle();
    EXPECT_EQ(dsw.element_state(), 1);
    cfg.select_next_setting();
    settle();
    EXPECT_EQ(dsw.element_state(), 0);
    // The switch kept its changed setting while the condition failed, so state 1 returns without
    // touching dsw again.
    cfg.select_previous_setting();
    settle();
    EXPECT_EQ(dsw.element_state(), 1);

    auto const [port, mask] =
        item("<element ref=\"e\" inputtag=\"dev:dsw\" inputmask=\"0x0c\"/>").input_port_and_mask();
    EXPECT_EQ(port, nullptr) << "not bound before resolve_tags";
    EXPECT_EQ(mask, 0x0cu);

    // Animation by its own output, masked and shifted.
    layout_view_item &anim = item("<element ref=\"e\"><animate name=\"an\" mask=\"0xf0\"/></element>");
    outputs.set_value("an", 0x5a);
    anim.resolve_tags();
    // 0x5a masked with 0xf0 is 0x50, shifted down by four bits to 5.
    EXPECT_EQ(anim.animation_state(), 5);
}

TEST_F(LayoutItem, CallbackSettersRestoreDefaults)
{
    layout_view_item &i = item("<element ref=\"e\"/>");
    i.resolve_tags();
    // Without an output or a port the item uses this stored state. It differs from the element's
    // -1, so the checks below can tell a restored source from a reset one.
    i.set_state(5);
    i.set_element_state_callback(delegate<int()>([] { return 42; }));
    EXPECT_EQ(i.element_state(), 42);
    i.set_element_state_callback(delegate<int()>());
    EXPECT_EQ(i.element_state(), 5);

    i.set_animation_state_callback(delegate<int()>([] { return 7; }));
    EXPECT_EQ(i.animation_state(), 7);
    i.set_animation_state_callback(delegate<int()>());
    EXPECT_EQ(i.animation_state(), 5);

    i.set_bounds_callback(delegate<render_bounds()>([] { return render_bounds{1, 2, 3, 4}; }));
    // The callback's box is returned as it is, not normalised to the view.
    EXPECT_EQ(corners(i.bounds()), (std::vector<float>{1, 2, 3, 4}));
    i.set_bounds_callback(delegate<render_bounds()>());
    EXPECT_EQ(corners(i.bounds()), (std::vector<float>{0, 0, 1, 1}));

    i.set_color_callback(delegate<render_color()>([] { return render_color{0.5f, 0, 0, 0}; }));
    EXPECT_EQ(i.color().a, 0.5f);
    i.set_color_callback(delegate<render_color()>());
    EXPECT_EQ(i.color().a, 1.0f);

    // Each setter installs a callback and clears it at once. Were clearing to fail, the size and
    // position checks below would read 0.125 instead of the defaults 1 and 0.
    for (auto setter : {&layout_view_item::set_scroll_size_x_callback, &layout_view_item::set_scroll_size_y_callback,
                        &layout_view_item::set_scroll_pos_x_callback, &layout_view_item::set_scroll_pos_y_callback})
    {
        (i.*setter)(delegate<float()>([] { return 0.125f; }));
        (i.*setter)(delegate<float()>());
    }
    i.set_scroll_size_x_callback(delegate<float()>([] { return 0.125f; }));
    EXPECT_EQ(i.scroll_size_x(), 0.125f);
    EXPECT_EQ(i.scroll_size_y(), 1.0f);
    EXPECT_EQ(i.scroll_pos_x(), 0.0f);
    EXPECT_EQ(i.scroll_pos_y(), 0.0f);

    // resolve_tags replaces what a script installed.
    i.set_element_state_callback(delegate<int()>([] { return 42; }));
    i.resolve_tags();
    // The state stored by set_state survives a second resolve_tags.
    EXPECT_EQ(i.element_state(), 5);

    // An output-driven item follows its output live, around a script's callback and after it.
    output_manager &outputs = m_rig.machine().output();
    layout_view_item &lamp = item("<element ref=\"e\" name=\"cblamp\"/>");
    lamp.resolve_tags();
    outputs.set_value("cblamp", 9);
    EXPECT_EQ(lamp.element_state(), 9);
    lamp.set_element_state_callback(delegate<int()>([] { return 42; }));
    EXPECT_EQ(lamp.element_state(), 42);
    lamp.set_element_state_callback(delegate<int()>());
    // The output moves from 9 to 3 after the callback is gone, so a source that had merely kept
    // the old value would fail.
    outputs.set_value("cblamp", 3);
    EXPECT_EQ(lamp.element_state(), 3);
}

} // namespace
