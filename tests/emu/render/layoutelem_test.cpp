// Layout elements: the registry, state folding and texture slots, the component base (state
// selection, bounds and colour steps, pixel rectangles) and the shared drawing operations.
#include "emu/render/layoutcomp.h"
#include "emu/render/layoutelem.h"

#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "lib/util/xmlfile.h"

#include "tests/support/screensystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;
using zelk::test::screen_machine;
using zelk::test::screen_system;

// Elements are built from XML snippets against one environment on a dual-screen machine. The nodes
// belong to documents held in m_docs, so references to them last as long as the fixture, and
// element() sees the parameters a test has already set in m_env.
class LayoutElement : public ::testing::Test
{
protected:
    // m_env takes the root device of m_rig's machine, so m_rig has to stay declared above m_env:
    // members are initialised in declaration order.
    LayoutElement() : m_rig(screen_system::DUAL), m_env(m_rig.machine().root_device(), nullptr, nullptr) {}

    util::xml::data_node const &node(std::string const &text)
    {
        m_docs.push_back(util::xml::file::string_read(text.c_str(), nullptr));
        if (!m_docs.back())
            throw std::runtime_error("fixture is not XML: " + text);
        return *m_docs.back()->get_first_child();
    }

    std::unique_ptr<layout_element> element(std::string const &text)
    {
        return std::make_unique<layout_element>(m_env, node(text));
    }

    std::string error_of(std::string const &text)
    {
        try
        {
            element(text);
        }
        catch (layout_syntax_error const &err)
        {
            return err.what();
        }
        return "(no error)";
    }

    // The element's picture of a state at a size, as its texture's scaler draws it.
    bitmap_argb32 picture(layout_element &elem, int state, s32 width, s32 height)
    {
        bitmap_argb32 dest(width, height);
        // Components blend over what is already in the bitmap, so it starts transparent; a pixel
        // that no component covers then reads back as 0.
        dest.fill(0);
        elem.draw_folded(dest, int(elem.fold_state(state)));
        return dest;
    }

    screen_machine m_rig;
    layout_environment m_env;
    std::vector<util::xml::file::ptr> m_docs;
};

TEST_F(LayoutElement, RegistryAndErrors)
{
    EXPECT_EQ(error_of("<element><rect/><circle/></element>"), "unknown element component circle");
    EXPECT_EQ(error_of(R"(<element><rect><bounds state="1" x="0" y="0" width="1" height="1"/>)"
                       R"(<bounds state="1" x="0" y="0" width="2" height="1"/></rect></element>)"),
              "rect component has duplicate bounds for state");
    // The second colour has no state attribute and still clashes with state 0, so a missing state
    // counts as 0.
    EXPECT_EQ(error_of(R"(<element><disk><color state="0" red="1"/><color red="0"/></disk></element>)"),
              "disk component has duplicate color for state");
    // Together with the count of 11 below, this list covers the whole table: a new component needs
    // its name here, its place in name order in s_make_component and a higher count.
    for (char const *name : {"image", "text", "simplecounter", "reel", "led7seg", "led14seg", "led14segsc", "led16seg",
                             "led16segsc", "rect", "disk"})
        EXPECT_NE(layout_element::find_component_maker(name), nullptr) << name;
    EXPECT_EQ(layout_element::find_component_maker("Rect"), nullptr);
    EXPECT_EQ(layout_element::find_component_maker(""), nullptr);
    EXPECT_TRUE(std::is_sorted(std::begin(layout_element::s_make_component), std::end(layout_element::s_make_component),
                               [](auto const &a, auto const &b) { return a.name < b.name; }));
    EXPECT_EQ(std::size(layout_element::s_make_component), 11u);
}

TEST_F(LayoutElement, DefaultStateAndEmptyElement)
{
    auto const plain = element("<element/>");
    EXPECT_EQ(plain->default_state(), -1);
    EXPECT_EQ(plain->state_mask(), 0u);
    EXPECT_FALSE(plain->fold_high());
    EXPECT_EQ(plain->fold_state(12345), 0u);
    bitmap_argb32 const pic = picture(*plain, 3, 4, 4);
    for (s32 y = 0; y < 4; ++y)
        for (s32 x = 0; x < 4; ++x)
            EXPECT_EQ(pic.pix(y)[x], 0u);

    // defstate is expanded before it is read, so "~d~" becomes 7. A text that is no number, such
    // as "x", leaves the same -1 as a missing attribute.
    m_env.set_parameter(node(R"(<param name="d" value="7"/>)"));
    EXPECT_EQ(element(R"(<element defstate="~d~"/>)")->default_state(), 7);
    EXPECT_EQ(element(R"(<element defstate="x"/>)")->default_state(), -1);
}

// Masks and slots: which slot each state folds to, and which components it draws.
TEST_F(LayoutElement, StateFolding)
{
    // States 0 and 1 need one bit, so the mask is 1. A state with bits outside the mask keeps its
    // low bits and gains mask + 1: 5 gives (5 & 1) + 2 = 3, and -2 gives 0 + 2 = 2. State 5 thus
    // stays apart from state 1 and draws nothing.
    auto const two = element(R"(<element><rect state="0"><color red="1" green="0" blue="0"/></rect>)"
                             R"(<rect state="1"><color red="0" green="1" blue="0"/></rect></element>)");
    EXPECT_EQ(two->state_mask(), 1u);
    EXPECT_TRUE(two->fold_high());
    EXPECT_EQ(two->fold_state(5), 3u);
    EXPECT_EQ(two->fold_state(1), 1u);
    EXPECT_EQ(two->fold_state(-2), 2u);
    EXPECT_EQ(picture(*two, 5, 2, 2).pix(0)[0], 0u);
    EXPECT_EQ(picture(*two, 1, 2, 2).pix(0)[0], 0xff00ff00u);
    EXPECT_EQ(picture(*two, 0, 2, 2).pix(1)[1], 0xffff0000u);

    // "statemask" alone: drawn when every mask bit is set.
    auto const masked = element(R"(<element><rect statemask="2"/></element>)");
    // 6 and 7 exceed this element's mask of 3, so folding has to preserve bit 1 for them; 4 has
    // that bit clear and stays blank.
    for (int state : {2, 3, 6, 7})
        EXPECT_EQ(picture(*masked, state, 1, 1).pix(0)[0], 0xffffffffu) << state;
    for (int state : {0, 1, 4})
        EXPECT_EQ(picture(*masked, state, 1, 1).pix(0)[0], 0u) << state;

    // States whose components' values are negative or huge need no table up front.
    for (char const *state : {"-1", "1073741824"})
    {
        auto const big = element(std::string(R"(<element><rect state=")") + state + R"("/></element>)");
        // Textures appear on request: none after loading, then one for each of the two states
        // asked for.
        EXPECT_EQ(big->texture_count(), 0u);
        EXPECT_NE(big->state_texture(std::stoi(state)), nullptr);
        EXPECT_NE(big->state_texture(0), nullptr);
        EXPECT_EQ(big->texture_count(), 2u);
        EXPECT_EQ(picture(*big, std::stoi(state), 1, 1).pix(0)[0], 0xffffffffu);
        EXPECT_EQ(picture(*big, 0, 1, 1).pix(0)[0], 0u);
    }
}

TEST_F(LayoutElement, StateWrap)
{
    // The mask is the smallest run of low one bits that covers the values an element tests: 4
    // needs three bits and gives 7, a colour step at 10 gives 15, and -1 takes all 32 bits. A
    // plain rect does not depend on the state and gives 0.
    struct row
    {
        char const *xml;
        u32 mask;
    };
    row const rows[] = {
        {R"(<element><rect state="1"/></element>)", 1},
        {R"(<element><rect/></element>)", 0},
        {R"(<element><rect statemask="2"/></element>)", 3},
        {R"(<element><led7seg/></element>)", 255},
        {R"(<element><simplecounter/></element>)", 1023},
        {R"(<element><rect state="-1"/></element>)", 0xffffffffu},
        {R"(<element><rect><color state="0" red="1"/><color state="10" red="0"/></rect></element>)", 15},
        {R"(<element><rect state="4"/><rect state="0"/></element>)", 7},
    };
    for (row const &r : rows)
        EXPECT_EQ(element(r.xml)->state_mask(), r.mask) << r.xml;
}

// Steps at 0 and 10: halfway at 5, the last beyond, the first before; through the element
// (mask 15, folding) state 20 uses slot 20 and -3 slot 29, both past the last step.
TEST_F(LayoutElement, BoundsAndColourSteps)
{
    // The two bounds span 0 to 20, so normalising divides by 20. State 5 lies halfway between the
    // steps: x runs from 5 to 15, which becomes 0.25 to 0.75.
    auto const elem =
        element(R"(<element><rect><bounds state="0" x="0" y="0" width="10" height="10"/>)"
                R"(<bounds state="10" x="10" y="10" width="10" height="10"/>)"
                R"(<color state="0" red="0" green="0" blue="0"/><color state="10" red="1" green="1" blue="1"/>)"
                R"(</rect></element>)");
    auto const &comp = *elem->components().front();
    render_bounds const half = comp.bounds(5);
    EXPECT_FLOAT_EQ(half.x0, 0.25f);
    EXPECT_FLOAT_EQ(half.x1, 0.75f);
    EXPECT_FLOAT_EQ(comp.bounds(20).x0, 0.5f);
    EXPECT_FLOAT_EQ(comp.bounds(-3).x0, 0.0f);
    EXPECT_FLOAT_EQ(comp.color(5).r, 0.5f);
    EXPECT_EQ(elem->state_mask(), 15u);
    EXPECT_EQ(elem->fold_state(20), 20u);
    EXPECT_EQ(elem->fold_state(-3), 29u);
    // At 20 pixels the last step fills pixels 10 to 19 both ways, in white. Pixel 9 stays blank,
    // and state -3 shows the same square although comp.bounds(-3) above gives the first step.
    bitmap_argb32 const a = picture(*elem, 20, 20, 20);
    bitmap_argb32 const b = picture(*elem, -3, 20, 20);
    EXPECT_EQ(a.pix(19)[19], 0xffffffffu);
    EXPECT_EQ(a.pix(9)[9], 0u);
    EXPECT_EQ(b.pix(10)[10], 0xffffffffu);
}

TEST_F(LayoutElement, PixelRectangle)
{
    // Edges are scaled and rounded to the nearest pixel, then the far edge drops by one because
    // the rectangle is inclusive: 0.25 * 10 = 2.5 rounds to 3, and 0.75 * 10 = 7.5 rounds to 8 and
    // gives 7. In the last row both edges round to 5, which leaves max below min.
    struct row
    {
        render_bounds b;
        s32 size;
        rectangle expect;
    };
    row const rows[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 10, {0, 9, 0, 9}},
        {{0.25f, 0.0f, 0.75f, 0.5f}, 10, {3, 7, 0, 4}},
        {{0.5f, 0.5f, 0.52f, 0.52f}, 10, {5, 4, 5, 4}}, // empty
    };
    for (row const &r : rows)
    {
        rectangle const got = layout_element::component::pixel_rect(r.b, r.size, r.size);
        EXPECT_EQ(got.min_x, r.expect.min_x);
        EXPECT_EQ(got.max_x, r.expect.max_x);
        EXPECT_EQ(got.min_y, r.expect.min_y);
        EXPECT_EQ(got.max_y, r.expect.max_y);
    }
}

// The union is normalised into the unit square; a zero extent keeps scale 1, and bounds too
// far apart for a float still normalise to finite values.
TEST_F(LayoutElement, Normalisation)
{
    // The union runs from 10 to 30 in x and from 20 to 30 in y. The second rectangle starts at 15,
    // so its x0 is (15 - 10) / 20 = 0.25.
    auto const elem = element(R"(<element><rect><bounds x="10" y="20" width="10" height="5"/></rect>)"
                              R"(<rect><bounds x="15" y="20" width="15" height="10"/></rect></element>)");
    render_bounds const b = elem->components()[1]->bounds(0);
    EXPECT_FLOAT_EQ(b.x0, 0.25f);
    EXPECT_FLOAT_EQ(b.x1, 1.0f);
    EXPECT_FLOAT_EQ(b.y1, 1.0f);

    // y still maps 2 to 6 onto 0 to 1, while both x edges fall on pixel 0. That is an empty
    // rectangle, so the left column stays blank.
    auto const flat = element(R"(<element><rect><bounds x="3" y="2" width="0" height="4"/></rect></element>)");
    render_bounds const f = flat->components()[0]->bounds(0);
    EXPECT_FLOAT_EQ(f.x0, 0.0f);
    EXPECT_FLOAT_EQ(f.x1, 0.0f);
    EXPECT_FLOAT_EQ(f.y1, 1.0f);
    EXPECT_EQ(picture(*flat, 0, 8, 8).pix(4)[0], 0u);

    // The union spans 6e38, more than a float holds, so an extent computed as a float would be
    // infinite. The second left edge lies 5e38 from the start, hence 5 / 6.
    auto const wide = element(R"(<element><rect><bounds x="-3e38" y="0" width="1e38" height="1"/></rect>)"
                              R"(<rect><bounds x="2e38" y="0" width="1e38" height="1"/></rect></element>)");
    render_bounds const w = wide->components()[1]->bounds(0);
    EXPECT_NEAR(w.x0, 5.0f / 6.0f, 1e-6);
    EXPECT_NEAR(w.x1, 1.0f, 1e-6);
}

TEST_F(LayoutElement, RectBlend)
{
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127 (7f) and 0.25 gives 63 (3f).
    // White at alpha 127 over opaque black gives 255 * 127 / 255 = 127 in each colour channel.
    struct row
    {
        char const *color;
        u32 under;
        u32 expect;
    };
    row const rows[] = {
        {R"(red="1" green="0.5" blue="0.25")", 0x00000000, 0xffff7f3f},
        {R"(red="1" green="0.5" blue="0.25" alpha="0")", 0x12345678, 0x12345678},
        // A = 127 over transparency keeps the colour with that alpha.
        {R"(red="1" green="0.5" blue="0.25" alpha="0.5")", 0x00000000, 0x7fff7f3f},
        // Over an opaque pixel: alpha 255 and the over-blend.
        {R"(red="1" green="1" blue="1" alpha="0.5")", 0xff000000, 0xff7f7f7f},
        // Below 1/255: nothing (no division by zero over transparency).
        {R"(red="1" green="1" blue="1" alpha="0.001")", 0x00000000, 0x00000000},
    };
    for (row const &r : rows)
    {
        auto const elem = element(std::string("<element><rect><color ") + r.color + "/></rect></element>");
        bitmap_argb32 dest(3, 3);
        dest.fill(r.under);
        elem->draw_folded(dest, 0);
        EXPECT_EQ(dest.pix(1)[1], r.expect) << r.color;
    }
}

// The texture of a state draws through element_scale, and goes back to the pool with the element.
TEST_F(LayoutElement, TexturesThroughTheScaler)
{
    render_manager &render = m_rig.render();
    // The checks compare with this starting count, as other textures may already be live. The
    // inner block destroys the element before the last check.
    u32 const live = render.live_textures();
    {
        auto const elem = element(R"(<element><rect state="1"><color red="0" green="0" blue="1"/></rect></element>)");
        // Asking twice for state 1 must give back one texture, and state 0 needs its own, hence
        // two more live ones and not three.
        render_texture *const tex = elem->state_texture(1);
        EXPECT_EQ(elem->state_texture(1), tex);
        EXPECT_NE(elem->state_texture(0), tex);
        EXPECT_EQ(render.live_textures(), live + 2);
        ASSERT_EQ(tex->scaler(), &layout_element::element_scale);

        render_primitive_list list;
        render_texinfo info;
        tex->get_scaled(4, 3, info, list);
        ASSERT_NE(info.base, nullptr);
        EXPECT_EQ(info.width, 4u);
        EXPECT_EQ(info.height, 3u);
        EXPECT_EQ(static_cast<u32 const *>(info.base)[0], 0xff0000ffu);
        // get_scaled was handed this list, so it is emptied before the block ends and the element
        // gives up its textures.
        list.release_all();
    }
    EXPECT_EQ(render.live_textures(), live);
}

TEST_F(LayoutElement, ApplySkew)
{
    bitmap_argb32 canvas(290, 400);
    canvas.fill(0);
    for (s32 y = 0; y < 400; ++y)
        canvas.pix(y)[0] = 0xffffffff;
    // The shift shrinks from 40 at the top row to nothing at the bottom: row 200 of 400 moves by
    // 40 * 200 / 400 = 20. Pixels vacated on the left become transparent, as row 0 shows.
    layout_element::component::apply_skew(canvas, 40);
    EXPECT_EQ(canvas.pix(0)[40], 0xffffffffu);
    EXPECT_EQ(canvas.pix(0)[0], 0u);
    EXPECT_EQ(canvas.pix(399)[0], 0xffffffffu);
    EXPECT_EQ(canvas.pix(200)[20], 0xffffffffu);
}

} // namespace
