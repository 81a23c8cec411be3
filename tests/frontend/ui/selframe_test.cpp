// The browsers' frame as drawn: the list's rows and scroll arrows, the remembered item, the
// panels around the list, the toolbar, the bottom box's lines and the paused overlay, read from
// the UI container's primitives.
#include "frontend/ui/selmenu.h"
#include "frontend/ui/selpictures.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "lib/util/svg.h"
#include "emu/fileio.h"
#include "emu/render/rendutil.h"
#include "lib/util/corefile.h"

#include "frontend/luaengine.h"
#include "frontend/ui/pluginmenu.h"
#include "frontend/ui/uiglobals.h"
#include "lib/osdcore/osdcore.h"
#include "frontend/zelkmgr.h"

#include "menurig.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
using ui::menu_select_launch;

// A browser over numbered rows, with the settings entries of the special main menu on request.
class frame_browser : public menu_select_launch
{
public:
    // The row count becomes the size of m_rows, converted to an unsigned size, so it must not be
    // negative. Zero gives a list without numbered rows.
    frame_browser(zelk_ui_manager &ui, render_container &container, bool software, int rows, bool extras)
        : menu_select_launch(ui, container, software), m_rows(std::size_t(rows)), m_extras(extras)
    {
    }

    using menu_select_launch::arts_render;
    using menu_select_launch::arts_render_images;
    using menu_select_launch::draw;
    using menu_select_launch::draw_common_arrow;
    using menu_select_launch::general_info;
    using menu_select_launch::infos_render;
    using menu_select_launch::make_infobox_text;
    using menu_select_launch::next_image_view;
    using menu_select_launch::previous_image_view;
    using menu_select_launch::rotate_focus;
    using menu_select_launch::set_pressed;
    // Goes through the virtual recompute_metrics, so the override below runs too and the custom
    // space follows the new line height.
    void recompute(u32 width, u32 height, float aspect) { recompute_metrics(width, height, aspect); }
    using menu_select_launch::set_right_image;
    using menu_select_launch::set_right_panel;

    // Writes the index as given, without a range check or a redraw. The caller keeps it within
    // items() and runs a frame before reading what the list made of it.
    void select(int index) { m_selected_index = index; }
    void fail(char const *text) { set_error(reset_options::keep_ref, text); }
    void *remembered() const { return m_remembered_ref; }
    osd_ticks_t repeat_time() const { return m_repeat_time; }
    bool arrow_pressed() const { return m_arrow_pressed; }
    // A due time of 1 tick lies behind any clock reading the menu will take, so the repeat is due
    // at once and no test has to sleep.
    void expire_repeat() { m_repeat_time = 1; }
    void set_first_shown(int line) { m_first_shown = line; }
    // A row is remembered by the address of its element in m_rows, the same pointer populate gives
    // as the item's reference, so the two compare equal. A negative row clears the memory.
    void remember(int row) { m_remembered_ref = row < 0 ? nullptr : &m_rows[std::size_t(row)]; }
    // Takes a bit mask: 1 hides the left panel, 2 the right one and 3 both, as the focus cases
    // further down use it.
    void hide(std::uint8_t panels) { m_hidden_panels = panels; }
    void focus_on(focus_area area) { m_focus = area; }
    bool image_changed() const { return m_image_changed; }
    void clear_image_changed() { m_image_changed = false; }
    int icon_width() const { return m_icon_width; }
    int icon_height() const { return m_icon_height; }
    float line_h() const { return m_line_h; }
    void *row_ref(int row) { return &m_rows[std::size_t(row)]; }
    // Returned by reference so that a test can write a scroll position past the end of the text
    // and see what drawing turns it into.
    int &info_top_line() { return m_info_top_line; }
    int info_total_lines() const { return m_info_total_lines; }
    int info_visible_lines() const { return m_info_visible_lines; }
    std::string const &info_buffer() const { return m_info_buffer; }
    std::vector<std::string> const &info_items() const { return m_info_items; }

    // What get_selection hands out. Both are borrowed, so the record a test points them at has to
    // live through each call or frame that reads it. With both null nothing is selected.
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    // The lines make_topbox_text returns. The third starts empty, and a test can replace any of
    // them between two frames.
    std::string header[3] = {"Header one", "Header two", ""};

protected:
    // The system browser's space: three header lines and the toolbar above, four lines below.
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        // The base call comes first because the custom space is measured in m_line_h and
        // m_border_y, which belong to the size just passed in. The other order would reserve space
        // for the previous size.
        menu_select_launch::recompute_metrics(width, height, aspect);
        set_custom_space(3.0f * m_line_h + 5.0f * m_border_y, 4.0f * m_line_h + 3.0f * m_border_y);
    }
    void populate() override
    {
        // Odd rows are marked ITEM_INVERT, so a list of more than one row holds both kinds. The
        // reference is the address of the row's own element, which makes each row unique.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            item_append("Row " + std::to_string(i), (i % 2) ? ITEM_INVERT : 0, &m_rows[i]);
        if (m_extras)
        {
            // The separator takes an index like any other item: with 5 rows it is item 5, Settings
            // A is 6 and Settings B is 7.
            item_append(ui::menu_item_type::separator, 0);
            // The small integers 1 and 2 stand in for pointers. They only have to differ from each
            // other and from the address of any row.
            item_append(std::string("Settings A"), 0, reinterpret_cast<void *>(std::uintptr_t(1)));
            item_append(std::string("Settings B"), 0, reinterpret_cast<void *>(std::uintptr_t(2)));
            // Counts the separator as well as the two settings, so 200 rows give 203 items and the
            // last one has index 202.
            m_extra_item_count = 3;
        }
    }
    void handle(event const *ev) override
    {
        // Any event dismisses the error, whatever its kind. The click test relies on this: a click
        // under the error box has to arrive here as an event, or the box would stay.
        if (ev)
            dismiss_error();
        draw_error_text();
    }
    void inkey_export() override {}
    float draw_left_panel(float x1, float y1, float x2, float y2) override
    {
        // The base function is a template over the filter type. It is given AVAILABLE as the
        // current filter and a map that stays empty, so the panel lists the machine filters with
        // none set up.
        return menu_select_launch::draw_left_panel<ui::machine_filter>(ui::machine_filter::AVAILABLE, m_filters, x1, y1,
                                                                       x2, y2);
    }
    void get_selection(ui_software_info const *&sw, ui_system_info const *&sys) const override
    {
        sw = software;
        sys = system;
    }
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override
    {
        line0 = header[0];
        line1 = header[1];
        line2 = header[2];
    }
    std::string make_software_description(ui_software_info const &sw, ui_system_info const *) const override
    {
        return "Item " + sw.shortname;
    }
    // Choosing a filter only records the cursor's row. The list is not filtered, so a test can
    // compare the whole sequence of choices.
    void filter_selected() override { filters_chosen.push_back(m_filter_cursor); }
    render_texture *get_icon_texture(int, void *) override { return nullptr; }

public:
    // The rows chosen, oldest first. It is never cleared, so a repeated or unexpected click shows
    // up as an extra element.
    std::vector<int> filters_chosen;

private:
    // The values are never read; only the addresses of the elements matter, as item references.
    // The vector must not be resized after construction, since that could move the elements and
    // leave the items with stale references.
    std::vector<int> m_rows;
    bool m_extras;
    std::map<ui::machine_filter::type, ui::machine_filter::ptr> m_filters;
};

// A copy of what a drawn quad looked like. Bounds, colour and flags stay readable after the
// container is emptied or redrawn; the texture is just a pointer for comparing.
struct quad
{
    float x0, y0, x1, y1;
    rgb_t color;
    u32 flags;
    render_texture *texture;
};

rgb_t to_rgb(render_color const &c)
{
    // Clamps before scaling so that an out of range component cannot wrap in the cast to u8, and
    // rounds rather than truncates: an alpha of 0.35 is 89.25 and becomes 89, while 0.999 becomes
    // 255.
    auto const byte = [](float v) { return u8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return rgb_t(byte(c.a), byte(c.r), byte(c.g), byte(c.b));
}

// Collects the quads drawn with exactly this texture, in the order they were added. Passing null
// selects the quads without a texture.
std::vector<quad> quads(render_container &container, render_texture *texture)
{
    std::vector<quad> result;
    // Text glyphs are stored as quads too, so those carrying the character flag are left out;
    // otherwise they could be counted among boxes or icons.
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        if (item->type() == render_container::CONTAINER_ITEM_QUAD && item->texture() == texture &&
            !(item->internal() & render_container::INTERNAL_FLAG_CHAR))
            result.push_back({item->bounds().x0, item->bounds().y0, item->bounds().x1, item->bounds().y1,
                              to_rgb(item->color()), item->flags(), item->texture()});
    return result;
}

class BrowserFrame : public ::testing::Test
{
protected:
    BrowserFrame() : m(std::make_unique<ui_machine>()) {}
    ~BrowserFrame() override
    {
        // The machine goes first, while the manager still exists. The member m would otherwise be
        // released only after this body, when the manager is already destroyed.
        m.reset();
        zelk_machine_manager::destroy();
    }

    // Puts a new browser on the menu stack as the special main menu and returns a reference to it.
    // The stack owns the browser, so the reference must not be used after stack_reset; tests that
    // loop fetch a new one on each pass.
    frame_browser &show(bool software, int rows, bool extras)
    {
        auto browser = std::make_unique<frame_browser>(m->ui(), m->container(), software, rows, extras);
        browser->set_special_main_menu(true);
        frame_browser &result = show_menu(*m, std::move(browser));
        return result;
    }
    render_target &target() { return *m->machine().render().ui_target(); }
    ui::menu::global_state &state() { return ui::menu::get_global_state(m->ui()); }
    // The list's scroll arrows (up or down): the dividers' arrows point sideways.
    std::vector<quad> list_arrows()
    {
        std::vector<quad> result;
        // All of the frame's arrows share one texture and differ in orientation flags. A sideways
        // arrow is a quarter turn and has the swap bit set, so its absence leaves up and down.
        for (quad const &q : quads(m->container(), state().arrow_texture()))
            if ((q.flags & ORIENTATION_SWAP_XY) == 0)
                result.push_back(q);
        return result;
    }
    // Points at container coordinates in the UI target's pixels.
    void point(float x, float y)
    {
        // Container coordinates run from 0 to 1 across the target, and the product is truncated to
        // a pixel: 0.5 on a target 641 wide is 320. The frame afterwards handles the event, so
        // hover_index is current when this returns.
        m->machine().ui_input().push_mouse_move_event(&target(), int(x * float(target().width())),
                                                      int(y * float(target().height())));
        m->frame();
    }

    // Declared before m along with m_osd, so both outlive the machine. They are needed only where
    // a test creates the machine manager itself.
    emu_options m_options;
    test_osd_interface m_osd;
    std::unique_ptr<ui_machine> m;
};

// Which rows show, where the arrows replace rows and how many items are visible, for the
// selection in the list, on its last item and on an extra entry with and without a remembered
// item.
TEST_F(BrowserFrame, RowsArrowsAndTheRememberedItem)
{
    // One list state to draw. first_before is the top line before the frame, and up and down say
    // which arrows must then appear.
    struct row_case
    {
        char const *what;
        int rows;
        int select;     // -1: the last extra entry
        int remembered; // -1: none
        int first_before;
        bool up, down;
    };
    // Each row differs from its neighbours in one respect. The last two both select an extra
    // entry, which has no place in the scrolled list, so only a remembered row can pull the list
    // along; without one the top line of 37 has to survive.
    row_case const cases[] = {
        {"fewer rows than lines", 3, 1, -1, 0, false, false},
        {"middle of a long list", 200, 100, -1, 0, true, true},
        {"last item", 200, 199, -1, 0, true, false},
        {"extra entry keeps the remembered item in view", 200, -1, 150, 0, true, true},
        {"extra entry without a remembered item keeps the top line", 200, -1, -1, 37, true, true},
    };
    for (row_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The browser of the previous case must leave the stack first, or the new one would lie on
        // top of it and share its drawing.
        state().stack_reset();
        frame_browser &browser = show(false, c.rows, true);
        // Includes the separator and the two settings, so count - 1 is Settings B: item 202 for
        // 200 rows.
        int const count = int(browser.items().size());
        // These three are set after the menu is shown and before the frame, because the frame
        // works out the visible window from them.
        browser.set_first_shown(c.first_before);
        browser.select(c.select < 0 ? count - 1 : c.select);
        browser.remember(c.remembered);
        m->frame();

        int const lines = browser.shown_lines();
        int const first = browser.first_shown();
        std::vector<quad> const arrows = list_arrows();
        // An arrow takes the place of a row on its line, so each one costs a visible item: 20
        // lines with both arrows show 18 items.
        int const expected_arrows = (c.up ? 1 : 0) + (c.down ? 1 : 0);
        ASSERT_EQ(int(arrows.size()), expected_arrows);
        EXPECT_EQ(browser.shown_items(), lines - expected_arrows);
        if (c.rows == 3)
        {
            EXPECT_EQ(lines, c.rows) << "the lines shrink to the rows";
        }
        // The up arrow stands exactly when rows are hidden above, so a top line other than 0 and
        // the arrow must agree.
        EXPECT_EQ(first != 0, c.up);
        EXPECT_EQ(first + lines != c.rows, c.down);
        // The row that has to stay in view: the selection when it is in the list, otherwise the
        // remembered row. For the fourth case that is row 150, for the last it is -1 and nothing
        // holds the window.
        int const anchor = c.select >= 0 ? c.select : c.remembered;
        if (anchor >= 0)
        {
            // The up arrow covers line first, so the anchor may be first + 1 at the earliest. In
            // the same way a down arrow takes the last line.
            EXPECT_GE(anchor, first + (c.up ? 1 : 0));
            EXPECT_LT(anchor, first + lines - (c.down ? 1 : 0)) << "the anchor is on an item line, not an arrow";
        }
        else
        {
            EXPECT_EQ(first, c.first_before);
        }

        // The selection box: white behind the selected row; mouse-over tinted behind the
        // remembered one.
        std::vector<quad> const boxes = quads(m->container(), state().bgrnd_texture());
        // Both counters add the result of a comparison, one per matching quad, so a box drawn
        // twice fails as surely as a missing one.
        int white = 0, remembered = 0;
        for (quad const &q : boxes)
        {
            // Other quads share the background texture; only those with exactly this flag value
            // are counted as row backgrounds.
            if (q.flags != 0x4100)
                continue;
            white += q.color == rgb_t::white();
            remembered += q.color == m->ui().colors().mouseover_bg_color();
        }
        // One selection in every case, also when it is an extra entry below the list.
        EXPECT_EQ(white, 1);
        EXPECT_EQ(remembered, c.remembered >= 0 ? 1 : 0);
    }
}

// The first row sits on a whole pixel, and the extra entries at the bottom of the box whatever
// the list's length.
TEST_F(BrowserFrame, FirstRowOnAPixelAndExtrasAtTheBottom)
{
    frame_browser &browser = show(false, 3, true);
    browser.select(int(browser.items().size()) - 1);
    m->frame();
    std::vector<quad> const boxes = quads(m->container(), state().bgrnd_texture());
    // A value no drawn box can have, so the check after the loop fails if no white selection box
    // was found.
    float extra_top = -1.0f;
    for (quad const &q : boxes)
        if (q.flags == 0x4100 && q.color == rgb_t::white())
            extra_top = q.y0;
    ASSERT_GE(extra_top, 0.0f);

    // The reference is bound by a lambda because the stack has to be reset before the new browser
    // is shown. From here on the first browser is gone and its reference must not be used.
    frame_browser &longer = [&]() -> frame_browser &
    {
        state().stack_reset();
        return show(false, 300, true);
    }();
    longer.select(int(longer.items().size()) - 1);
    m->frame();
    float long_extra_top = -1.0f;
    for (quad const &q : quads(m->container(), state().bgrnd_texture()))
        if (q.flags == 0x4100 && q.color == rgb_t::white())
            long_extra_top = q.y0;
    // Both browsers select Settings B, one below 3 rows and one below 300. Equal tops show that
    // the entry is placed from the bottom of the box and not from the last row.
    EXPECT_FLOAT_EQ(extra_top, long_extra_top) << "the settings entry does not follow the list's end";

    // Back into the list proper, since the box of an extra entry says nothing about where the rows
    // start.
    longer.select(5);
    m->frame();
    float const height = float(target().height());
    for (quad const &q : quads(m->container(), state().bgrnd_texture()))
        if (q.flags == 0x4100 && q.color == rgb_t::white())
        {
            // The row is L high from a whole pixel; L itself is whole pixels.
            float const row0 = q.y0 - 5.0f * longer.line_h() + float(longer.first_shown()) * longer.line_h();
            EXPECT_NEAR(row0 * height, std::round(row0 * height), 1e-3);
        }
}

// Steps through the artwork views at both ends of their range, then sets view and panel by name.
// The state carries over from one step to the next, so the order of the calls matters.
TEST_F(BrowserFrame, ImageViewsAndRightPanelSetters)
{
    frame_browser &browser = show(false, 3, false);
    browser.set_right_image(std::uint8_t(16));
    // The flag is cleared after the setter so that the next check sees only what the stepping call
    // did.
    browser.clear_image_changed();
    browser.next_image_view();
    // View 16 is the last one. Stepping on neither wraps to 0 nor marks the artwork for loading
    // again.
    EXPECT_EQ(browser.image_view(), 16);
    EXPECT_FALSE(browser.image_changed()) << "no view after Covers";
    EXPECT_STREQ(browser.right_image_config_string(), "cover");
    browser.set_right_image(std::uint8_t(0));
    browser.clear_image_changed();
    browser.previous_image_view();
    // The same at the other end: from 0 there is no step back to 16.
    EXPECT_EQ(browser.image_view(), 0);
    EXPECT_FALSE(browser.image_changed());
    browser.next_image_view();
    EXPECT_EQ(browser.image_view(), 1);
    // Only a step that really changes the view, here from 0 to 1, raises the flag.
    EXPECT_TRUE(browser.image_changed());

    struct name_case
    {
        char const *name;
        int image;
        int panel;
    };
    // Exact names only; an unknown one changes nothing.
    name_case const names[] = {{"marquee", 15, 0}, {"Marquee", 15, 0}, {"info", 15, 1},
                               {"Info", 15, 1},    {"image", 15, 0},   {"snap", 0, 0}};
    for (name_case const &c : names)
    {
        SCOPED_TRACE(c.name);
        browser.clear_image_changed();
        browser.set_right_image(std::string_view(c.name));
        browser.set_right_panel(std::string_view(c.name));
        EXPECT_EQ(browser.image_view(), c.image);
        EXPECT_EQ(browser.right_panel(), c.panel);
        EXPECT_FALSE(browser.image_changed()) << "the name setter leaves the artwork as loaded";
    }
    EXPECT_STREQ(browser.right_panel_config_string(), "image");
    EXPECT_STREQ(browser.right_image_config_string(), "snap");
}

// Under another menu the frame is dimmed by the pause brightness: 0.65 gives alpha 89.
TEST_F(BrowserFrame, PausedOverlay)
{
    frame_browser &browser = show(false, 3, false);
    struct overlay_case
    {
        char const *brightness;
        int alpha;
    };
    // The alpha is the part of the brightness taken away: 1 - 0.65 is 0.35, times 255 is 89.25,
    // rounded to 89. Full brightness still draws the quad, with alpha 0, and zero brightness
    // covers the frame in solid black.
    for (overlay_case const &c : {overlay_case{"0.65", 89}, overlay_case{"1.0", 0}, overlay_case{"0.0", 255}})
    {
        SCOPED_TRACE(c.brightness);
        m->machine().options().set_value("pause_brightness", c.brightness, OPTION_PRIORITY_CMDLINE);
        // The container still holds the items of the last frame. Emptied, it holds only what this
        // one call to draw adds.
        m->container().empty();
        browser.draw(ui::menu::PF_NO_INPUT);
        render_container::item const *last = nullptr;
        // Later items lie over earlier ones, so the overlay has to be the last item to dim
        // everything. Walking to the end finds it whatever the number of items before.
        for (render_container::item const *item = m->container().items().first(); item; item = item->next())
            last = item;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->type(), render_container::CONTAINER_ITEM_QUAD);
        EXPECT_EQ(last->texture(), nullptr);
        EXPECT_EQ(to_rgb(last->color()), rgb_t(u8(c.alpha), 0, 0, 0));
        // The left and bottom edges reach the borders of the container.
        EXPECT_FLOAT_EQ(last->bounds().x0, 0.0f);
        EXPECT_FLOAT_EQ(last->bounds().y1, 1.0f);
    }
}

// Feeds the same size and aspect to the metrics twice, once upright and once turned a quarter, and
// works out the expected icon cell by hand each time.
TEST_F(BrowserFrame, SwappedTargetSwapsTheIconCell)
{
    frame_browser &browser = show(false, 3, false);
    float const aspect = 1.25f;
    browser.recompute(800, 600, aspect);
    // Kept as a copy for the upright case only. After the turn the line height is read again,
    // since recompute may have changed it.
    float const line = browser.line_h();
    // The cell is one line high, and the aspect turns that height into a width. Both products are
    // truncated: 600 pixels at a line height of 0.0425 give 25.5 and so 25.
    EXPECT_EQ(browser.icon_width(), int(800.0f * line * aspect));
    EXPECT_EQ(browser.icon_height(), int(600.0f * line));
    target().set_orientation(ROT90);
    browser.recompute(800, 600, aspect);
    // Turned by 90 degrees the target's axes trade places, so the width now comes from the 600 and
    // the height from the 800.
    EXPECT_EQ(browser.icon_width(), int(600.0f * browser.line_h() * aspect));
    EXPECT_EQ(browser.icon_height(), int(800.0f * browser.line_h()));
    target().set_orientation(ROT0);
}

// The toolbar: four buttons and the exit button for systems at the special main menu, two and
// the back button for software; favourite and information stay grey with nothing to act on.
TEST_F(BrowserFrame, ToolbarButtonsAndTheirHoverCodes)
{
    frame_browser &systems = show(false, 3, true);
    m->frame();
    // The toolbar's textures belong to the machine's session and not to one menu, so this
    // reference also serves for the software browser shown later in the test.
    auto const &cache = m->ui().get_session_data<menu_select_launch, menu_select_launch::cache_wrapper>(m->machine());
    ASSERT_EQ(cache.toolbar_textures().size(), std::size_t(menu_select_launch::TOOLBAR_COUNT));
    // Finds a button by its texture pointer in the current frame. The size of the result tells
    // whether the button is there, and its first element where and in what colour.
    auto const drawn = [&](int icon)
    { return quads(m->container(), cache.toolbar_textures()[std::size_t(icon)].get()); };
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_EXIT).size(), 1u);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_BACK).size(), 0u);
    for (int icon : {0, 1, 2, 3})
        EXPECT_EQ(drawn(icon).size(), 1u) << icon;

    // Buttons spaced one and a half icons apart, the group ending before the back button.
    quad const favorite = drawn(menu_select_launch::TOOLBAR_FAVORITE)[0];
    quad const dats = drawn(menu_select_launch::TOOLBAR_DATS)[0];
    quad const exit = drawn(menu_select_launch::TOOLBAR_EXIT)[0];
    // An icon's width serves as the unit of the spacing checks, which therefore hold at any target
    // size.
    float const w = favorite.x1 - favorite.x0;
    // Favourite is the first of four buttons and information the fourth, so they are three steps
    // of 1.5 widths apart, which makes 4.5.
    EXPECT_NEAR(dats.x0 - favorite.x0, 4.5f * w, 1e-5);
    // At least half an icon stays free between the group and the exit button. The small term only
    // allows for float error.
    EXPECT_LE(dats.x1 + 0.5f * w, exit.x0 + 1e-5);
    EXPECT_EQ(favorite.color, rgb_t(0xffcccccc));

    // Nothing selected in the list (an extra entry) and nothing remembered: grey, no code.
    systems.select(int(systems.items().size()) - 1);
    // The middle of the icon, well away from the edges, so truncation to a pixel cannot move the
    // pointer off it.
    point((favorite.x0 + favorite.x1) * 0.5f, (favorite.y0 + favorite.y1) * 0.5f);
    EXPECT_NE(systems.hover_index(), menu_select_launch::HOVER_TOOLBAR_FAVORITE);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_FAVORITE)[0].color, rgb_t(0xffcccccc));
    // The pointer stays where it is. Only the remembered row is new, and the next frame has to
    // turn the button white and give it its code.
    systems.remember(1);
    m->frame();
    EXPECT_EQ(systems.hover_index(), menu_select_launch::HOVER_TOOLBAR_FAVORITE);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_FAVORITE)[0].color, rgb_t::white());
    quad const audit = drawn(menu_select_launch::TOOLBAR_AUDIT)[0];
    point((audit.x0 + audit.x1) * 0.5f, (audit.y0 + audit.y1) * 0.5f);
    EXPECT_EQ(systems.hover_index(), menu_select_launch::HOVER_TOOLBAR_AUDIT);
    point((exit.x0 + exit.x1) * 0.5f, (exit.y0 + exit.y1) * 0.5f);
    // The exit button reports the code of the back button; the two differ in picture only, so
    // whoever handles the code needs no second case.
    EXPECT_EQ(systems.hover_index(), menu_select_launch::HOVER_TOOLBAR_BACK);

    // Ends the life of the systems browser. Its reference is not used below.
    state().stack_reset();
    auto software = std::make_unique<frame_browser>(m->ui(), m->container(), true, 3, false);
    show_menu(*m, std::move(software));
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_BACK).size(), 1u) << "software always goes back";
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_EXIT).size(), 0u);
    // Of the four buttons a software browser keeps favourite and information; export and audit are
    // gone altogether and not merely grey.
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_EXPORT).size(), 0u);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_AUDIT).size(), 0u);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_FAVORITE).size(), 1u);
    EXPECT_EQ(drawn(menu_select_launch::TOOLBAR_DATS).size(), 1u);
}

// The filter panel's rows share the box when 22 do not fit; the collapsed strip and the
// dividers carry their codes.
TEST_F(BrowserFrame, FilterPanelRowsAndDividers)
{
    frame_browser &browser = show(false, 3, false);
    // Point down the filter panel: every row answers with its own code, top to bottom.
    float const x = 2.0f * browser.border_x() + 0.01f;
    // The codes in the order the pointer meets them, with runs of the same code stored once: 0, 0,
    // 0, 1, 1 becomes 0, 1. A code that came back further down would be stored again and fail the
    // comparison.
    std::vector<int> codes;
    // Steps of two pixels halve the number of frames. A row has to be at least two pixels high to
    // be certain of being met.
    for (int py = 0; py < int(target().height()); py += 2)
    {
        m->machine().ui_input().push_mouse_move_event(&target(), int(x * float(target().width())), py);
        m->frame();
        // Hover codes of the filter rows start at a base. The range check below drops the codes of
        // other targets and whatever is reported where no row lies.
        int const code = browser.hover_index() - menu_select_launch::HOVER_FILTER_BASE;
        if (code >= 0 && code < ui::machine_filter::COUNT && (codes.empty() || codes.back() != code))
            codes.push_back(code);
    }
    // Each filter once and in order, 0 to COUNT - 1, so a row that fell off the bottom of the
    // panel would be missing from the end.
    std::vector<int> expected(ui::machine_filter::COUNT);
    for (int i = 0; i < ui::machine_filter::COUNT; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(codes, expected);

    // Hidden: the list's box starts after a strip from LR to 3 LR.
    browser.hide(menu_select_launch::HIDE_LEFT);
    // The strip runs from one to three border widths, so two is its middle.
    point(2.0f * browser.border_x(), 0.5f);
    EXPECT_EQ(browser.hover_index(), menu_select_launch::HOVER_LEFT_DIVIDER);
    std::vector<quad> const arrows = quads(m->container(), state().arrow_texture());
    bool right_pointing = false;
    // The low three flag bits hold the orientation. With the panel hidden the arrow is turned to
    // ROT90, pointing right to where the panel would open, and it has to end inside the strip.
    for (quad const &q : arrows)
        right_pointing |= (q.flags & 7) == ROT90 && q.x1 < 3.0f * browser.border_x() + 1e-5;
    EXPECT_TRUE(right_pointing);
    point(4.5f * browser.border_x(), 0.5f);
    EXPECT_NE(browser.hover_index(), menu_select_launch::HOVER_LEFT_DIVIDER) << "the list's box begins at 3 LR";

    // The right panel's strip.
    browser.hide(menu_select_launch::HIDE_BOTH);
    // Measured from the right edge this time. Both panels are hidden, so the pointer meets the
    // collapsed strip and not the panel.
    point(1.0f - 1.5f * browser.border_x() - 0.001f, 0.5f);
    EXPECT_EQ(browser.hover_index(), menu_select_launch::HOVER_RIGHT_DIVIDER);
}

// The title arrows: none at the ends of the range, none at all for a range of one, and no code
// where a missing arrow would be.
TEST_F(BrowserFrame, TitleArrowsMissingAtTheEnds)
{
    frame_browser &browser = show(false, 3, false);
    // A position in a range and the arrows it should leave: one to the left for a lower value, one
    // to the right for a higher.
    struct arrow_case
    {
        int current, dmin, dmax;
        bool left, right;
    };
    // At 0 of 0 to 16 only the right arrow is left, at 16 only the left one and at 5 both. In a
    // range from 0 to 0 the position is both ends at once, so neither is drawn.
    arrow_case const cases[] = {
        {0, 0, 16, false, true}, {16, 0, 16, true, false}, {5, 0, 16, true, true}, {0, 0, 0, false, false}};
    float const title = 0.1f;
    float const mid = 0.5f;
    float const y = 0.5f;
    float const g = browser.gutter_width();
    // The width of an arrow: 0.4 of a line high, times the aspect to make it look square on the
    // screen.
    float const side = 0.4f * browser.line_h() * m->machine().render().ui_aspect(&m->container());
    for (arrow_case const &c : cases)
    {
        SCOPED_TRACE(c.current);
        for (bool left : {true, false})
        {
            // The middle of the arrow on this side. A title 0.1 wide around 0.5 spans 0.45 to
            // 0.55, so the left arrow starts one gutter before 0.45 and the right one ends one
            // gutter after 0.55; half an arrow inwards from there is the centre.
            float const px = left ? mid - title / 2 - g + side / 2 : mid + title / 2 + g - side / 2;
            m->machine().ui_input().push_mouse_move_event(
                &target(), int(px * float(target().width())),
                int((y + 0.5f * browser.line_h()) * float(target().height())));
            // The frame takes in the pointer's position. Only then is the container emptied and
            // the arrow code called by itself, so that the arrows counted come from that call
            // alone.
            m->frame();
            m->container().empty();
            browser.draw_common_arrow(mid - 0.2f, y, mid + 0.2f, y, c.current, c.dmin, c.dmax, title);
            std::vector<quad> const arrows = quads(m->container(), state().arrow_texture());
            EXPECT_EQ(int(arrows.size()), int(c.left) + int(c.right));
            bool const shown = left ? c.left : c.right;
            int const code = left ? menu_select_launch::HOVER_TITLE_LEFT : menu_select_launch::HOVER_TITLE_RIGHT;
            // Compares two truths, so it also fails when a code is reported at a place where no
            // arrow was drawn.
            EXPECT_EQ(browser.hover_index() == code, shown) << (left ? "left" : "right");
        }
    }
}

// The bottom box's four lines and colour for software records by support level, systems by
// their flags and parents, and nothing selected.
TEST_F(BrowserFrame, BottomBoxLines)
{
    frame_browser &browser = show(false, 3, false);
    // The list is one shared instance for the whole process, so the test resets it before filling
    // it and again at its end, and no test sees the records of another.
    ui::system_list &list = ui::system_list::instance();
    list.reset_cache();
    list.cache_data(m->ui().options());
    // The list is filled in the background. The sorted list may be read only once this stage has
    // been reached.
    list.wait_available(ui::system_list::AVAIL_SORTED);
    // Returns a pointer into the list's own records, good until the list is reset, or null for an
    // unknown name.
    auto const record = [&list](char const *name) -> ui_system_info const *
    {
        for (ui_system_info const &info : list.sorted_list())
            if (!std::strcmp(info.driver->name, name))
                return &info;
        return nullptr;
    };

    struct software_case
    {
        software_support supported;
        char const *parent;
        char const *parentlong;
        char const *line2;
        char const *line3;
        u32 color;
    };
    // The middle case has a parent but no long name for it, so the line falls back to the short
    // name, par. With a long name that one is shown instead.
    software_case const software[] = {
        {software_support::NO, "", "", "Software is parent", "Supported: No", 0xefb20000},
        {software_support::PARTIAL, "par", "", "Software is clone of: par", "Supported: Partial", 0xefcc7a28},
        {software_support::YES, "par", "Parent Title", "Software is clone of: Parent Title", "Supported: Yes",
         0xef0a660a},
    };
    for (software_case const &c : software)
    {
        SCOPED_TRACE(c.line3);
        // The item lives for one pass of the loop, and the browser holds its address. It is read
        // only by the call further down, and the next pass or the code after the loop sets a new
        // pointer.
        ui_software_info item(driver_uiplain);
        item.startempty = 0;
        item.shortname = "item";
        item.year = "1999";
        item.publisher = "Somebody";
        item.supported = c.supported;
        item.parentname = c.parent;
        item.parentlongname = c.parentlong;
        browser.software = &item;
        browser.system = nullptr;
        std::string lines[4];
        rgb_t color;
        // Starts as true so that the check for false proves the call wrote it.
        bool favorite = true;
        browser.make_infobox_text(lines, color, favorite);
        EXPECT_EQ(lines[0], "Item item");
        EXPECT_EQ(lines[1], "1999, Somebody");
        EXPECT_EQ(lines[2], c.line2);
        EXPECT_EQ(lines[3], c.line3);
        EXPECT_EQ(color, rgb_t(c.color));
        EXPECT_FALSE(favorite);
    }

    struct system_case
    {
        char const *name;
        char const *line1;
        char const *line2;
        char const *line3;
    };
    // The same four lines for systems, where the first holds year and maker. A clone names its
    // parent by title, UI Clone, and not by its short name.
    system_case const systems[] = {
        {"uiclone", "System is parent", "Overall: NOT WORKING", "Graphics: OK, Sound: OK"},
        {"uiclonek", "System is clone of: UI Clone", "Overall: Working", "Graphics: OK, Sound: OK"},
        {"uinosnd", "System is parent", "Overall: Working", "Graphics: OK, Sound: None"},
        {"uisevere", "System is parent", "Overall: Working", "Graphics: OK, Sound: Unimplemented"},
        {"uigfx", "System is parent", "Overall: Working", "Graphics: Imperfect, Sound: None"},
    };
    for (system_case const &c : systems)
    {
        SCOPED_TRACE(c.name);
        ui_system_info const *const info = record(c.name);
        ASSERT_NE(info, nullptr);
        // The software pointer has to be null for the system to be described; the loop above left
        // it at an item that no longer exists.
        browser.software = nullptr;
        browser.system = info;
        std::string lines[4];
        rgb_t color;
        bool favorite = true;
        browser.make_infobox_text(lines, color, favorite);
        EXPECT_EQ(lines[0], std::string(info->driver->year) + ", " + info->driver->manufacturer);
        EXPECT_EQ(lines[1], c.line1);
        EXPECT_EQ(lines[2], c.line2);
        EXPECT_EQ(lines[3], c.line3);
    }

    browser.software = nullptr;
    browser.system = nullptr;
    std::string lines[4];
    rgb_t color;
    bool favorite = true;
    browser.make_infobox_text(lines, color, favorite);
    EXPECT_EQ(lines[0], std::string(emulator_info::get_appname()) + " " + emulator_info::get_build_version());
    std::string const copyright = emulator_info::get_copyright();
    EXPECT_EQ(lines[1] + "\n" + (lines[2].empty() ? "" : lines[2] + "\n") + lines[3], copyright);
    EXPECT_EQ(color, m->ui().colors().background_color());
    EXPECT_FALSE(favorite);
    // Invalidates the pointers record returned; the browser's own was set to null before.
    list.reset_cache();
}

// A header line too wide for the box shrinks all three lines by one factor; the box keeps the
// full width.
TEST_F(BrowserFrame, WideHeaderShrinksEveryLine)
{
    frame_browser &browser = show(false, 3, false);
    // The heights of the characters whose lower edge lies above the given line. Comparing heights
    // avoids any dependence on the text's width or position.
    auto const glyph_heights = [this](float below)
    {
        std::vector<float> heights;
        for (render_container::item const *item = m->container().items().first(); item; item = item->next())
            if ((item->internal() & render_container::INTERNAL_FLAG_CHAR) && item->bounds().y1 < below)
                heights.push_back(item->bounds().y1 - item->bounds().y0);
        return heights;
    };
    // Three line heights from the top edge cover the header text and leave out the list below.
    float const top = browser.line_h() * 3.0f;
    m->frame();
    std::vector<float> const normal = glyph_heights(top);
    // max_element on an empty range returns the end, which must not be dereferenced, so the test
    // stops here if no text was found.
    ASSERT_FALSE(normal.empty());
    // Only the third line is too wide. The other two would fit at full size, which is what makes
    // the equal heights below a real check.
    browser.header[2] = std::string(400, 'W');
    m->frame();
    std::vector<float> const shrunk = glyph_heights(top);
    ASSERT_FALSE(shrunk.empty());
    float const small = *std::max_element(shrunk.begin(), shrunk.end());
    EXPECT_LT(small, 0.5f * *std::max_element(normal.begin(), normal.end()));
    // If the smallest and the largest height agree, every glyph in the header has the same size.
    EXPECT_FLOAT_EQ(*std::min_element(shrunk.begin(), shrunk.end()), small) << "one size for every line";
}

// The toolbar's icons, rasterised and rewritten as ARGB, show their documented colours; the
// no-image picture fills its 256 x 256 bitmap.
TEST_F(BrowserFrame, ToolbarIconsAndNoImagePicture)
{
    show(false, 3, false);
    auto &cache = m->ui().get_session_data<menu_select_launch, menu_select_launch::cache_wrapper>(m->machine());
    std::vector<bitmap_argb32> const &bitmaps = cache.toolbar_bitmaps();
    int const side = bitmaps[0].width();
    // The pixels read below lie at a fifth and at half of the side, so the icon has to be large
    // enough for them to differ.
    ASSERT_GT(side, 4);
    for (bitmap_argb32 const &bitmap : bitmaps)
    {
        EXPECT_EQ(bitmap.width(), side);
        EXPECT_EQ(bitmap.height(), side);
    }
    // pix takes the row first and then the column. At the centre the two are the same.
    auto const centre = [side](bitmap_argb32 const &bitmap) { return rgb_t(bitmap.pix(side / 2, side / 2)[0]); };
    EXPECT_EQ(centre(bitmaps[menu_select_launch::TOOLBAR_FAVORITE]), rgb_t(0xffffef0f));
    EXPECT_EQ(rgb_t(bitmaps[menu_select_launch::TOOLBAR_FAVORITE].pix(0, 0)[0]).a(), 0) << "transparent corner";
    rgb_t const cross = centre(bitmaps[menu_select_launch::TOOLBAR_EXIT]);
    // A bound and not an exact white, because smoothing may tint the pixel. The red square has no
    // green or blue at all, so the two cannot be confused.
    EXPECT_TRUE(cross.g() > 0xd0 && cross.b() > 0xd0) << "the white cross, not the red square";
    // Halfway down and a fifth in from the left: inside the square but beside the cross, where the
    // colour is pure.
    rgb_t const exit_edge = rgb_t(bitmaps[menu_select_launch::TOOLBAR_EXIT].pix(side / 2, side / 5)[0]);
    EXPECT_EQ(exit_edge, rgb_t(0xffff0000)) << "the red square";

    // The same size is not rasterised again.
    std::vector<ui::texture_ptr> const &textures = cache.toolbar_textures();
    // The pointer is remembered only to be compared after another frame at the same size. A new
    // texture would show that the icons were drawn again.
    render_texture *const before = textures[0].get();
    m->frame();
    EXPECT_EQ(cache.toolbar_textures()[0].get(), before);

    bitmap_argb32 const &noimage = cache.no_image_bitmap();
    ASSERT_EQ(noimage.width(), 256);
    ASSERT_EQ(noimage.height(), 256);
    // Row 128, column 20, near the left edge of the picture.
    EXPECT_EQ(rgb_t(noimage.pix(128, 20)[0]), rgb_t(0xff262626)) << "the dark square";
    EXPECT_EQ(rgb_t(noimage.pix(144, 128)[0]), rgb_t(0xffffffff)) << "the camera's lens";
}

// Icons drawn again at another size, smaller then larger, reusing their bitmaps' memory, equal
// icons drawn once at that size by a cache of their own.
TEST_F(BrowserFrame, ToolbarIconsRedrawnAtANewSizeEqualFreshOnes)
{
    show(false, 3, false);
    running_machine &machine = m->machine();
    // cache_toolbar takes its size as fractions of the target, so side / W and side / H ask for a
    // square of side pixels whatever the target's shape.
    float const W = float(target().width()), H = float(target().height());
    menu_select_launch::cache resized(machine);
    // Shrinks, grows back to a size already used and ends on an odd one. Remains of a larger icon
    // would show at 20 and 33, remains of a smaller one at the second 48.
    for (int const side : {48, 20, 48, 33})
    {
        SCOPED_TRACE(side);
        resized.cache_toolbar(machine, float(side) / W, float(side) / H);
        // A new cache on each pass has no earlier bitmap to reuse, so it gives the reference
        // picture.
        menu_select_launch::cache fresh(machine);
        fresh.cache_toolbar(machine, float(side) / W, float(side) / H);
        ASSERT_EQ(resized.toolbar_textures().size(), std::size_t(menu_select_launch::TOOLBAR_COUNT));
        for (int i = 0; i < menu_select_launch::TOOLBAR_COUNT; ++i)
        {
            bitmap_argb32 const &a = resized.toolbar_bitmaps()[std::size_t(i)];
            bitmap_argb32 const &b = fresh.toolbar_bitmaps()[std::size_t(i)];
            ASSERT_EQ(a.width(), side);
            ASSERT_EQ(a.height(), side);
            ASSERT_EQ(b.width(), side);
            int inked = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    ASSERT_EQ(a.pix(y, x)[0], b.pix(y, x)[0]) << "icon " << i << " at " << x << "," << y;
                    // Counts pixels that are not fully transparent. Two blank icons would compare
                    // equal as well, so each icon must have at least one such pixel.
                    inked += rgb_t(a.pix(y, x)[0]).a() != 0;
                }
            EXPECT_GT(inked, 0) << "icon " << i;
        }
    }
}

// The picture fitted into the panel's pixels: the 4:3 correction for snapshots only, enlarging
// on request (never the placeholder), shrinking always, centred.
TEST_F(BrowserFrame, ArtworkFitsThePanel)
{
    frame_browser &browser = show(false, 3, false);
    auto &cache = m->ui().get_session_data<menu_select_launch, menu_select_launch::cache_wrapper>(m->machine());
    float const W = float(target().width());
    float const H = float(target().height());
    float const tb = browser.border_y();
    float const lh = browser.line_h();
    // The panel rectangle whose pixel size is w x h.
    auto const fit = [&](bitmap_argb32 &&picture, int w, int h)
    {
        // The inverse of the layout: margins of 0.02 across, and down the page another 0.02 with
        // three borders and two lines of text. The extra half pixel keeps truncation from losing
        // one, so that 640.5 becomes 640 even if rounding falls slightly short.
        float const x2 = (float(w) + 0.5f) / W + 0.02f;
        float const y2 = (float(h) + 0.5f) / H + 0.02f + 3.0f * tb + 2.0f * lh;
        browser.arts_render_images(std::move(picture), 0.0f, 0.0f, x2, y2);
    };
    auto const solid = [](int w, int h)
    {
        bitmap_argb32 bitmap(w, h);
        bitmap.fill(0xffff0000);
        return bitmap;
    };
    struct fit_case
    {
        char const *what;
        int forced, enlarge, view;
        int width, height; // 0: no picture (the placeholder)
        int panel_w, panel_h;
        int x0, y0, x1, y1; // the drawn picture within the panel
        int slack = 0;      // the placeholder's own transparent edge
    };
    // A 320 x 224 snapshot in 640 x 600: as 4:3 it is 640 x 480 with 60 rows free above and below;
    // enlarged in its own shape it is doubled to 640 x 448 and starts at 76; kept as it is, it
    // starts at 160, 188. The 256 pixel placeholder in 128 x 100 shrinks to 100 x 100 and starts
    // at 14.
    fit_case const cases[] = {
        {"4:3 snapshot", 1, 0, 0, 320, 224, 640, 600, 0, 60, 640, 540},
        {"enlarged", 0, 1, 0, 320, 224, 640, 600, 0, 76, 640, 524},
        {"kept", 0, 0, 0, 320, 224, 640, 600, 160, 188, 480, 412},
        {"no 4:3 for cabinets", 1, 0, 1, 320, 224, 640, 600, 160, 188, 480, 412},
        {"no 4:3 for tall pictures", 1, 0, 0, 300, 300, 640, 600, 170, 150, 470, 450},
        {"shrunk whatever enlarge says", 0, 0, 0, 1280, 1200, 640, 600, 0, 0, 640, 600},
        {"placeholder never enlarged", 0, 1, 0, 0, 0, 640, 600, 192, 172, 448, 428, 2},
        {"placeholder shrunk", 0, 0, 0, 0, 0, 128, 100, 14, 0, 114, 100, 1},
    };
    for (fit_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The options have to be in place before the picture is fitted, since they are read while
        // fitting.
        m->ui().options().set_value("forced4x3", c.forced, OPTION_PRIORITY_CMDLINE);
        m->ui().options().set_value("enlarge_snaps", c.enlarge, OPTION_PRIORITY_CMDLINE);
        browser.set_right_image(std::uint8_t(c.view));
        // Width 0 stands for no picture: an empty bitmap is passed, and the placeholder takes its
        // place.
        fit(c.width ? solid(c.width, c.height) : bitmap_argb32(), c.panel_w, c.panel_h);
        bitmap_argb32 &snapshot = cache.snapshot_bitmap();
        ASSERT_EQ(snapshot.width(), c.panel_w);
        ASSERT_EQ(snapshot.height(), c.panel_h);
        // Starts as an inside-out box, so the first opaque pixel sets all four sides. If nothing
        // was drawn it stays that way and the checks fail.
        int x0 = snapshot.width(), y0 = snapshot.height(), x1 = 0, y1 = 0;
        for (int y = 0; y < snapshot.height(); ++y)
            for (int x = 0; x < snapshot.width(); ++x)
                if (rgb_t(snapshot.pix(y, x)[0]).a())
                {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    // One past the last opaque column, so x1 - x0 is the width, as in the table.
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        // A solid picture must match to the pixel. The placeholder has a transparent edge of its
        // own, so its box is moved inwards by slack and may be one pixel off.
        EXPECT_NEAR(x0, c.x0 + c.slack, c.slack ? 1 : 0);
        EXPECT_NEAR(y0, c.y0 + c.slack, c.slack ? 1 : 0);
        EXPECT_NEAR(x1, c.x1 - c.slack, c.slack ? 1 : 0);
        EXPECT_NEAR(y1, c.y1 - c.slack, c.slack ? 1 : 0);
    }
    // A panel below one pixel shows nothing.
    browser.arts_render_images(solid(8, 8), 0.0f, 0.0f, 0.01f, 0.5f);
    EXPECT_FALSE(cache.snapshot_bitmap().valid());
}

// Artwork by name: the first snapshot, the name, then the parent's unless it is a BIOS root;
// PNG before JPEG before BMP, an undecodable file leading on.
TEST_F(BrowserFrame, ArtworkFilesAndParents)
{
    temp_folder art;
    // Writes a picture of 4 x 2 pixels in one colour with ImageMagick's convert, which must be
    // installed. The assertion inside leaves only the lambda when it fails; the test itself goes
    // on.
    auto const make = [&art](std::string const &name, char const *colour)
    {
        std::filesystem::create_directories((art.path() / name).parent_path());
        command_result const made =
            run_command("convert -size 4x2 xc:" + std::string(colour) + " " +
                        shell_quote((name.ends_with(".bmp") ? "BMP3:" : "") + (art.path() / name).string()));
        ASSERT_EQ(made.status, 0) << made.out;
    };
    make("uibios.png", "red");
    make("uiclone.jpg", "lime");
    make("uiclone/0000.bmp", "blue");
    // Shares its name with the BMP beside it and comes first in the order of formats, so the
    // loader has to give up on it and go on. The temporary stream closes the file at the end of
    // the statement.
    std::ofstream(art.path() / "uiclone/0000.png") << "not a picture";
    make("uiplain.png", "white");
    emu_file file(art.str(), OPEN_FLAG_READ);
    struct load_case
    {
        game_driver const *driver;
        u32 colour; // 0: nothing
    };
    // Each picture has its own colour, so the colour loaded tells which file was found. Blue for
    // both clones is the first snapshot in uiclone's folder, ahead of that system's lime JPEG.
    load_case const cases[] = {
        {&driver_uiclone, 0xff0000ff},  // its first snapshot: the PNG does not decode, the BMP does
        {&driver_uiclonek, 0xff0000ff}, // the parent's first snapshot
        {&driver_uisibling, 0},         // the BIOS root's picture is not used
        {&driver_uiplain, 0xffffffff},
    };
    for (load_case const &c : cases)
    {
        SCOPED_TRACE(c.driver->name);
        bitmap_argb32 bitmap;
        ui::load_driver_image(bitmap, file, *c.driver);
        if (!c.colour)
        {
            EXPECT_FALSE(bitmap.valid());
            continue;
        }
        ASSERT_TRUE(bitmap.valid());
        EXPECT_EQ(rgb_t(bitmap.pix(0, 0)[0]), rgb_t(c.colour));
    }
    // With the BMP gone the folder holds only the broken PNG, so the search has to move on to
    // uiclone.jpg.
    std::filesystem::remove(art.path() / "uiclone/0000.bmp");
    bitmap_argb32 bitmap;
    ui::load_driver_image(bitmap, file, driver_uiclone);
    ASSERT_TRUE(bitmap.valid());
    // JPEG is lossy, so lime is checked by ranges and not by its exact value.
    rgb_t const jpeg(bitmap.pix(0, 0)[0]);
    EXPECT_TRUE(jpeg.g() > 0xf0 && jpeg.r() < 0x10 && jpeg.b() < 0x10) << "then the name, as JPEG";
}

// A software item's picture: the list's folder and the item's name, an empty list giving the
// name alone, then the system's name and part as one folder; names from a downloaded list that
// would leave the folder (a separator, "..", an absolute path) find nothing, even where a
// picture waits at the place they name.
TEST_F(BrowserFrame, SoftwareArtworkJoinsListAndItem)
{
    frame_browser &browser = show(true, 3, false);
    auto &cache = m->ui().get_session_data<menu_select_launch, menu_select_launch::cache_wrapper>(m->machine());
    temp_folder work;
    // The artwork folder is one level down in the temporary one, so that ../outside is a real
    // place that still gets removed with the rest.
    std::filesystem::path const art = work.path() / "snap";
    auto const make = [&art](std::string const &name, char const *colour)
    {
        std::filesystem::path const path = art / name;
        std::filesystem::create_directories(path.parent_path());
        command_result const made =
            run_command("convert -size 4x2 xc:" + std::string(colour) + " " + shell_quote(path.string()));
        ASSERT_EQ(made.status, 0) << made.out;
    };
    make("uilista/two.png", "red");
    make("solo.png", "lime");
    make("uiplainc1/three.png", "blue");
    // The folder is the system's name and the part run together, uiplain and c1. Its two.png must
    // lose to uilista's red one and win for uilistb, which has no folder.
    make("uiplainc1/two.png", "yellow"); // behind the list's own picture
    // Magenta marks the pictures that must never appear. They really exist at the places the bad
    // names lead to, so a placeholder there means the name was refused and not that the file was
    // missing.
    make("../outside/two.png", "magenta");
    make("uilista/sub/two.png", "magenta");
    // A folder whose name ends in a backslash, which is an ordinary character in a POSIX file
    // name.
    make("uilista\\/two.png", "magenta");
    m->machine().options().set_value("snapshot_directory", art.string(), OPTION_PRIORITY_CMDLINE);
    // Enlarged, the tiny picture takes up far more of the panel, so its colour is easy to find at
    // the centre and in the scan below.
    m->ui().options().set_value("enlarge_snaps", true, OPTION_PRIORITY_CMDLINE);
    browser.set_right_image(std::uint8_t(0));

    struct join_case
    {
        std::string list;
        char const *item;
        u32 colour; // 0: the placeholder
    };
    // The first four give a picture, the rest are names that must give none: a parent folder, an
    // absolute path, or a separator of either kind, in the list's name or in the item's.
    join_case const cases[] = {
        {"uilista", "two", 0xffff0000},
        {"", "solo", 0xff00ff00},
        {"uilista", "three", 0xff0000ff}, // not in the list's folder: the system and part's
        {"uilistb", "two", 0xffffff00},
        {"../outside", "two", 0},
        {"..", "outside", 0},
        {(art / "uilista").string(), "two", 0},
        {"uilista/sub", "two", 0},
        {"uilista\\", "two", 0},
        {"uilista", "../solo", 0},
        {"uilista", "sub/two", 0},
    };
    // The browser is handed pointers into this vector, so all items are added before the first
    // address is taken, and the reserved space keeps them from moving.
    std::vector<ui_software_info> items;
    items.reserve(std::size(cases));
    for (join_case const &c : cases)
    {
        ui_software_info &item = items.emplace_back(driver_uiplain);
        item.startempty = 0;
        item.listname = c.list;
        item.shortname = c.item;
        item.part = "c1";
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        join_case const &c = cases[i];
        SCOPED_TRACE(c.list + " : " + c.item);
        browser.software = &items[i];
        browser.system = nullptr;
        // arts_render adds to the container outside a normal frame, so what the previous pass left
        // is removed first.
        m->container().empty();
        browser.arts_render(0.5f, 0.1f, 0.95f, 0.8f);
        bitmap_argb32 &snapshot = cache.snapshot_bitmap();
        ASSERT_TRUE(snapshot.valid());
        int const cx = snapshot.width() / 2, cy = snapshot.height() / 2;
        if (c.colour)
        {
            EXPECT_EQ(rgb_t(snapshot.pix(cy, cx)[0]), rgb_t(c.colour));
            continue;
        }
        // Counts magenta pixels over the whole panel and not just at the centre, so a forbidden
        // picture is noticed wherever it was placed.
        int fixture = 0;
        for (int y = 0; y < snapshot.height(); ++y)
            for (int x = 0; x < snapshot.width(); ++x)
            {
                rgb_t const p(snapshot.pix(y, x)[0]);
                fixture += (p.r() > 0xf0 && p.b() > 0xf0 && p.g() < 0x10) ? 1 : 0;
            }
        EXPECT_EQ(fixture, 0) << "a picture outside the list's folder";
        // The centre has to be the placeholder's own centre. This also covers the item ../solo,
        // which would lead to the lime picture and so pass the magenta count.
        EXPECT_EQ(rgb_t(snapshot.pix(cy, cx)[0]), rgb_t(cache.no_image_bitmap().pix(128, 128)[0])) << "the placeholder";
    }
}

// The rasterised icons are what librsvg's own converter makes of the same documents: the byte
// order rewrite keeps every channel in its place.
TEST_F(BrowserFrame, ToolbarIconsMatchTheOutsideRasteriser)
{
    show(false, 3, false);
    auto &cache = m->ui().get_session_data<menu_select_launch, menu_select_launch::cache_wrapper>(m->machine());
    int const side = cache.toolbar_bitmaps()[0].width();
    ASSERT_GT(side, 4);
    temp_folder work;
    for (int i = 0; i < menu_select_launch::TOOLBAR_COUNT; ++i)
    {
        SCOPED_TRACE(i);
        std::filesystem::path const svg = work.path() / ("icon" + std::to_string(i) + ".svg");
        std::filesystem::path const png = work.path() / ("icon" + std::to_string(i) + ".png");
        // The temporary stream is destroyed at the end of the statement, so the document is
        // complete on disk before the converter starts.
        std::ofstream(svg) << ui::toolbar_icon_svg(i);
        // Needs rsvg-convert on the path. Width and height are both given, so the result has
        // exactly the size of the cached icon.
        command_result const made =
            run_command("rsvg-convert -w " + std::to_string(side) + " -h " + std::to_string(side) + " -o " +
                        shell_quote(png.string()) + " " + shell_quote(svg.string()));
        ASSERT_EQ(made.status, 0) << made.out;
        util::core_file::ptr file;
        // open returns an error condition, which converts to false on success.
        ASSERT_FALSE(util::core_file::open(png.string(), OPEN_FLAG_READ, file));
        bitmap_argb32 theirs;
        ASSERT_TRUE(render_load_png(theirs, *file));
        bitmap_argb32 const &ours = cache.toolbar_bitmaps()[std::size_t(i)];
        ASSERT_EQ(theirs.width(), ours.width());
        ASSERT_EQ(theirs.height(), ours.height());
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                rgb_t const a(ours.pix(y, x)[0]);
                rgb_t const b(theirs.pix(y, x)[0]);
                // Where both pixels are fully transparent their colour cannot be seen and may
                // differ, so they are passed over. If only one is transparent, the alpha
                // difference counts.
                if (!a.a() && !b.a())
                    continue;
                worst = std::max({worst, std::abs(int(a.a()) - int(b.a())), std::abs(int(a.r()) - int(b.r())),
                                  std::abs(int(a.g()) - int(b.g())), std::abs(int(a.b()) - int(b.b()))});
            }
        // Two steps of 255 leave room for rounding between the two paths. Swapped channels would
        // be far beyond that: pure red read as blue differs by 255.
        EXPECT_LE(worst, 2);
    }
}

// The general information text, line by line as the system's flags, parents, features and
// ROM definition give it.
TEST_F(BrowserFrame, GeneralInformationText)
{
    frame_browser &browser = show(false, 3, false);
    std::string text;
    browser.general_info(nullptr, driver_uidiskcab, text);
    // The text is compared whole, so a line that is added, dropped or moved fails here. Name and
    // value are separated by a tab and each line ends with a newline.
    EXPECT_EQ(text, "#j2\nUI Disk Cabinet\t\n\n"
                    "Short Name\tuidiskcab\nYear\t2024\nManufacturer\tTest\nSystem is Parent\t\n"
                    "Overall\tWorking\nGraphics\tOK\nSound\tOK\n"
                    "Mechanical System\tYes\nRequires Artwork\tNo\nRequires Clickable Artwork\tNo\n"
                    "Support Cocktail\tNo\nSystem is BIOS\tNo\nSupport Save\tYes\n"
                    "Screen Orientation\tVertical\nRequires CHD\tYes\n"
                    "Media Audit\tDisabled\nSamples Audit\tDisabled\n");

    ui::system_list &list = ui::system_list::instance();
    list.reset_cache();
    list.cache_data(m->ui().options());
    list.wait_available(ui::system_list::AVAIL_SORTED);
    auto const record = [&list](game_driver const &driver) -> ui_system_info const *
    {
        for (ui_system_info const &info : list.sorted_list())
            if (info.driver == &driver)
                return &info;
        return nullptr;
    };
    // A system, whether its list record is passed along with the driver, and pieces of text that
    // must or must not appear.
    struct info_case
    {
        game_driver const *driver;
        bool with_record;
        std::vector<char const *> present;
        std::vector<char const *> absent;
    };
    // uiclonek comes with and without its record and has to name its parent either way. The uifeat
    // entry is one string over several lines, so it tests their order and that nothing stands
    // between them.
    info_case const cases[] = {
        {&driver_uiclone, true, {"UI Clone\t\n\n", "System is Parent\t\n", "Overall\tNOT WORKING\n"}, {"Clone of"}},
        {&driver_uiclonek, true, {"System is Clone of\tUI Clone\n"}, {}},
        {&driver_uiclonek, false, {"UI Working Clone\t\n\n", "System is Clone of\tUI Clone\n"}, {}},
        {&driver_uiplain, false, {"Requires CHD\tNo\n", "Screen Orientation\tHorizontal\n"}, {"Cocktail", "Keyboard"}},
        {&driver_uikbd, false, {"Keyboard Inputs\tYes\n"}, {}},
        {&driver_uinosnd, false, {"Sound\tNone\n"}, {}},
        {&driver_uisevere, false, {"Sound\tUnimplemented\n"}, {}},
        {&driver_uigfx, false, {"Graphics\tImperfect\n"}, {}},
        // Unemulated timing and printer, imperfect controls: in the table's order.
        {&driver_uifeat, false, {"Controls\tImperfect\nPrinter\tUnimplemented\nTiming\tUnimplemented\nMechanical"}, {}},
    };
    for (info_case const &c : cases)
    {
        SCOPED_TRACE(c.driver->name);
        ui_system_info const *const info = c.with_record ? record(*c.driver) : nullptr;
        if (c.with_record)
        {
            ASSERT_NE(info, nullptr);
        }
        // The same string is passed each time without clearing it. The first text contained
        // Support Cocktail, so the check that uiplain has no Cocktail would also catch text left
        // from an earlier system.
        browser.general_info(info, *c.driver, text);
        for (char const *line : c.present)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (char const *line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line;
    }

    // With the audit on, the system's missing ROMs and its lack of samples.
    m->ui().options().set_value("info_audit_enabled", "1", OPTION_PRIORITY_CMDLINE);
    // The calls before ran with the audit off, where the lines read Disabled. The option alone,
    // without a new browser, has to change them.
    browser.general_info(nullptr, driver_uiroms, text);
    EXPECT_NE(text.find("Media Audit Result\tBAD\nSamples Audit Result\tNone Needed\n"), std::string::npos) << text;
    browser.general_info(nullptr, driver_uiplain, text);
    EXPECT_NE(text.find("Media Audit Result\tOK\nSamples Audit Result\tNone Needed\n"), std::string::npos) << text;
    list.reset_cache();
}

// The information pane: the views a plug-in offers, named as it names them; the text scrolled
// past its end keeps its last page full.
TEST_F(BrowserFrame, InformationPaneViewsAndScrolling)
{
    // The manager has to exist before the script engine is fetched and started. The fixture's
    // destructor destroys it again.
    zelk_machine_manager::instance(m_options, m_osd);
    lua_engine &engine = ui::ui_lua_engine(m->ui());
    engine.initialize();
    // Plays the plug-in's part. The first callback offers views for uiplain, with a number among
    // the names; the second returns 300 lines for view index 0 and a number for any other, so both
    // kinds of unusable value are met.
    ASSERT_TRUE(engine.run_string(R"(
emu.register_callback(function(key)
    if key == "uiplain" then return {"history_view", 5, "Story Info"} end
    return nil
end, "data_list")
emu.register_callback(function(index)
    if index == 0 then return string.rep("line of history\n", 300) end
    return 7
end, "data")
)",
                                  "=plugin"));

    frame_browser &browser = show(false, 3, false);
    ui::system_list &list = ui::system_list::instance();
    list.reset_cache();
    list.cache_data(m->ui().options());
    list.wait_available(ui::system_list::AVAIL_SORTED);
    // Leaves the pointer null if the system is not in the list, which the assertion after the loop
    // catches.
    for (ui_system_info const &info : list.sorted_list())
        if (info.driver == &driver_uiplain)
            browser.system = &info;
    ASSERT_NE(browser.system, nullptr);

    // A view left over from another system; it has to fall back to 0 when a new system is shown.
    ui_globals::curdats_view = 3;
    browser.infos_render(0.6f, 0.1f, 0.95f, 0.9f);
    // The number 5 is skipped and not turned into a name. With the general information as view 0,
    // two names make three views.
    EXPECT_EQ(browser.info_items(), (std::vector<std::string>{"history_view", "Story Info"}));
    EXPECT_EQ(ui_globals::curdats_total, 3);
    EXPECT_EQ(ui_globals::curdats_view, 0) << "a new system starts at its general information";
    EXPECT_EQ(browser.info_buffer().substr(0, 4), "#j2\n");

    // View 1 is the plug-in's first, index 0 for its callback, because view 0 is the built-in
    // text.
    ui_globals::curdats_view = 1;
    // Far past the end. Drawing has to pull it back to the total minus the visible lines: 300
    // lines with 40 visible would give 260.
    browser.info_top_line() = 100000;
    browser.infos_render(0.6f, 0.1f, 0.95f, 0.9f);
    EXPECT_EQ(browser.info_buffer(),
              []
              {
                  std::string s;
                  for (int i = 0; i < 300; ++i)
                      s += "line of history\n";
                  return s;
              }());
    EXPECT_GT(browser.info_visible_lines(), 3);
    EXPECT_EQ(browser.info_top_line(), browser.info_total_lines() - browser.info_visible_lines()) << "last page full";

    // The plug-in's second view, index 1, for which the callback returns the number 7. The pane
    // has to come out empty and must not keep the history text from before.
    ui_globals::curdats_view = 2;
    browser.infos_render(0.6f, 0.1f, 0.95f, 0.9f);
    EXPECT_EQ(browser.info_buffer(), "") << "a result that is not a string";
    // The browser's pointer leads into this list, so it is set to null before anything can draw
    // again.
    list.reset_cache();
    browser.system = nullptr;
    state().stack_reset();
}

// Clicks on the frame's own targets: a filter row chooses its filter, the dividers hide and show
// their panels, a tab switches the right panel; the error box turns a click into nothing else.
TEST_F(BrowserFrame, ClicksOnFiltersDividersAndTabs)
{
    frame_browser &browser = show(false, 3, false);
    // Moves the pointer and runs a frame first, so the target under it is known when the button
    // goes down. The second frame handles the press.
    auto const click = [&](float x, float y)
    {
        point(x, y);
        m->machine().ui_input().push_mouse_down_event(&target(), int(x * float(target().width())),
                                                      int(y * float(target().height())));
        m->frame();
    };
    // The third filter row, found by pointing down the panel.
    float const x = 2.0f * browser.border_x() + 0.01f;
    float row_y = -1.0f;
    // Goes down one pixel at a time and stops at the first that answers for row 2, because the
    // row's height depends on the panel's size.
    for (int py = 0; py < int(target().height()) && row_y < 0.0f; ++py)
    {
        m->machine().ui_input().push_mouse_move_event(&target(), int(x * float(target().width())), py);
        m->frame();
        if (browser.hover_index() == menu_select_launch::HOVER_FILTER_BASE + 2)
            row_y = (float(py) + 0.5f) / float(target().height());
    }
    ASSERT_GE(row_y, 0.0f);
    click(x, row_y);
    // The whole record is compared, so a second choice from the same click would fail too.
    EXPECT_EQ(browser.filters_chosen, std::vector<int>{2});

    // The right divider hides the right panel and shows it again.
    float const right_strip = 1.0f - browser.border_x() - 0.3f + 0.5f * browser.border_x();
    // The divider lies at the left edge of the open panel, which is 0.3 wide inside the border.
    // The sum comes to 0.7 less half a border.
    click(right_strip, 0.5f);
    EXPECT_EQ(browser.hidden_panels(), menu_select_launch::HIDE_RIGHT);
    // After hiding, the divider is a strip at the right edge, so the click that brings the panel
    // back goes to another place than the first.
    click(1.0f - 1.5f * browser.border_x() - 0.001f, 0.5f);
    EXPECT_EQ(browser.hidden_panels(), menu_select_launch::SHOW_ALL);

    // The Info tab: the right half of the panel's first line.
    float tab_y = -1.0f;
    // Searches downwards at 0.95, in the right half of the panel. Tab codes count from a base as
    // the filter rows do, so base + 1 is the second tab, and clicking it selects panel 1.
    for (int py = 0; py < int(target().height()) && tab_y < 0.0f; ++py)
    {
        m->machine().ui_input().push_mouse_move_event(&target(), int(0.95f * float(target().width())), py);
        m->frame();
        if (browser.hover_index() == menu_select_launch::HOVER_TAB_BASE + 1)
            tab_y = (float(py) + 0.5f) / float(target().height());
    }
    ASSERT_GE(tab_y, 0.0f);
    click(0.95f, tab_y);
    EXPECT_EQ(browser.right_panel(), 1);

    // Under the error box a click is taken and does nothing else.
    browser.fail("broken");
    // The same spot chose filter 2 above. The record still holding a single 2 shows that the click
    // did not reach the panel.
    click(x, row_y);
    EXPECT_EQ(browser.filters_chosen, std::vector<int>{2});
    EXPECT_FALSE(browser.showing_error()) << "the event reached handle, which dismissed the box";
}

// The focus round the panels, by the panels shown, the settings entries and where it is now.
TEST_F(BrowserFrame, FocusRotation)
{
    using fa = menu_select_launch::focus_area;
    // The state before a turn of the focus, the direction and what should come of it. The two
    // select fields use negative numbers for positions that depend on the list.
    struct focus_case
    {
        char const *what;
        bool extras;
        std::uint8_t hidden;
        fa from;
        int select; // -1: the first settings entry
        int dir;
        fa to;
        int selected; // -1: the first settings entry; -2: unchanged
    };
    // With everything shown, forward runs from list to settings entries, filters, tabs, content
    // and back to the list; -1 runs the other way. Hidden panels and missing entries are passed
    // over. The entries belong to the same focus area as the list, so only the selected index
    // tells the two apart.
    focus_case const cases[] = {
        {"list to the settings entries", true, 0, fa::MAIN_LIST, 1, 1, fa::MAIN_LIST, -1},
        {"list to the filters without entries", false, 0, fa::MAIN_LIST, 1, 1, fa::LEFT_PANEL, -2},
        {"list to the tabs, filters hidden", false, 1, fa::MAIN_LIST, 1, 1, fa::RIGHT_TABS, -2},
        {"nowhere to go", false, 3, fa::MAIN_LIST, 1, 1, fa::MAIN_LIST, -2},
        {"back from the list to the content", true, 0, fa::MAIN_LIST, 1, -1, fa::RIGHT_CONTENT, -2},
        {"back from the list to the filters, right hidden", true, 2, fa::MAIN_LIST, 1, -1, fa::LEFT_PANEL, -2},
        {"back from the list to the entries, both hidden", true, 3, fa::MAIN_LIST, 1, -1, fa::MAIN_LIST, -1},
        {"entries to the filters", true, 0, fa::MAIN_LIST, -1, 1, fa::LEFT_PANEL, -2},
        {"entries back to the remembered row", true, 0, fa::MAIN_LIST, -1, -1, fa::MAIN_LIST, 2},
        {"filters to the tabs", true, 0, fa::LEFT_PANEL, 1, 1, fa::RIGHT_TABS, -2},
        {"filters to the list, right hidden", true, 2, fa::LEFT_PANEL, 1, 1, fa::MAIN_LIST, 2},
        {"filters back to the entries", true, 0, fa::LEFT_PANEL, 1, -1, fa::MAIN_LIST, -1},
        {"tabs to the content", true, 0, fa::RIGHT_TABS, 1, 1, fa::RIGHT_CONTENT, -2},
        {"tabs back to the entries, filters hidden", true, 1, fa::RIGHT_TABS, 1, -1, fa::MAIN_LIST, -1},
        {"content to the list", false, 0, fa::RIGHT_CONTENT, 1, 1, fa::MAIN_LIST, 2},
        {"content back to the tabs", false, 0, fa::RIGHT_CONTENT, 1, -1, fa::RIGHT_TABS, -2},
    };
    for (focus_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        state().stack_reset();
        frame_browser &browser = show(false, 5, c.extras);
        // Five rows take 0 to 4 and the separator 5, so Settings A is item 6.
        int const first_entry = 6;
        browser.hide(c.hidden);
        browser.select(c.select < 0 ? first_entry : c.select);
        // Row 2 is remembered in every case, so a return to the list is expected to select 2 and
        // not the row selected before.
        browser.remember(2);
        browser.focus_on(c.from);
        int const before = browser.selected_index();
        browser.rotate_focus(c.dir);
        EXPECT_EQ(browser.focus(), c.to);
        // Turns the table's codes into an index: -2 is the selection before the turn, -1 the first
        // settings entry, and anything else is meant as it stands.
        int const expected = c.selected == -2 ? before : c.selected == -1 ? first_entry : c.selected;
        EXPECT_EQ(browser.selected_index(), expected);
    }
}

// A held scroll arrow repeats after half a second, then every quarter second.
TEST_F(BrowserFrame, HeldArrowRepeatTimes)
{
    frame_browser &browser = show(false, 3, false);
    osd_ticks_t const second = osd_ticks_per_second();
    // The clock is read before and after the call, so the due time can be bounded from both sides
    // without knowing the exact moment set_pressed read it.
    osd_ticks_t const before = osd_ticks();
    browser.set_pressed();
    osd_ticks_t const after = osd_ticks();
    EXPECT_TRUE(browser.arrow_pressed());
    // A shift by one halves the ticks per second and a shift by two quarters them.
    EXPECT_GE(browser.repeat_time(), before + (second >> 1));
    EXPECT_LE(browser.repeat_time(), after + (second >> 1));
    osd_ticks_t const before2 = osd_ticks();
    // The arrow already counts as pressed from the first call, and that makes this one choose the
    // shorter delay.
    browser.set_pressed();
    osd_ticks_t const after2 = osd_ticks();
    EXPECT_GE(browser.repeat_time(), before2 + (second >> 2));
    EXPECT_LE(browser.repeat_time(), after2 + (second >> 2));
}

// A click on the list's down arrow pages on and arms the repeat; held, it clicks again once its
// time has come (set in the past here rather than waited for).
TEST_F(BrowserFrame, ScrollArrowClickPagesAndRepeats)
{
    frame_browser &browser = show(false, 200, false);
    std::vector<quad> const arrows = list_arrows();
    ASSERT_EQ(arrows.size(), 1u) << "only the down arrow at the top of the list";
    float const x = (arrows[0].x0 + arrows[0].x1) * 0.5f;
    float const y = (arrows[0].y0 + arrows[0].y1) * 0.5f;
    int const px = int(x * float(target().width())), py = int(y * float(target().height()));
    point(x, y);
    ASSERT_EQ(browser.hover_index(), menu_select_launch::HOVER_LIST_SCROLL_DOWN);
    // Taken before the click, since the expected page is worked out from the lines shown then.
    int const lines = browser.shown_lines();
    m->machine().ui_input().push_mouse_down_event(&target(), px, py);
    m->frame();
    EXPECT_EQ(browser.first_shown(), lines - 2);
    EXPECT_EQ(browser.selected_index(), lines - 1);
    EXPECT_TRUE(browser.arrow_pressed());
    int const first = browser.first_shown();

    // Still held but not yet due: nothing more.
    m->frame();
    // Holding the button must not scroll on every frame; the first repeat is due half a second
    // after the click.
    EXPECT_EQ(browser.first_shown(), first);
    browser.expire_repeat();
    // Only the position after both frames is checked, so it does not matter which of them takes up
    // the repeated click.
    m->frame();
    m->frame();
    EXPECT_GT(browser.first_shown(), first) << "the repeat clicked again";

    // Released: the repeat stops.
    m->machine().ui_input().push_mouse_up_event(&target(), px, py);
    m->frame();
    m->frame();
    EXPECT_FALSE(browser.arrow_pressed());
}

} // namespace
