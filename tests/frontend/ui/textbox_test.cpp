// The scrolling text view: when the text is laid out, how keys and the wheel move it, and how
// each draw brings the position back into range.
#include "frontend/ui/textbox.h"

#include "menurig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>
#include <string>

using namespace zelk::test;

namespace
{

// A view of numbered lines ("line 0", or with bars line i as i + 1 x's, so a drawn row tells its
// line by its glyph count); it counts the layouts it builds and can hold its window to a given
// number of lines (a fraction more, so rounding never decides).
class numbered_view : public ui::menu_textbox
{
public:
    numbered_view(zelk_ui_manager &ui, render_container &container, int count, bool shrink)
        : ui::menu_textbox(ui, container), m_count(count), m_shrink(shrink)
    {
        set_proc_flags(PF_CUSTOMNAV);
    }

    int builds = 0;
    bool bars = false;
    float window = 0.0f; // 0: as the metrics give; else the window's height in lines

    void set_count(int count)
    {
        m_count = count;
        reset_layout();
    }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        ui::menu_textbox::recompute_metrics(width, height, aspect);
        if (window != 0.0f)
            set_custom_space(0.0f, 1.0f - 2.0f * m_border_y - 2.0f * m_line_h - window * m_line_h);
    }
    void populate() override {}
    void handle(event const *ev) override
    {
        if (ev)
            handle_key(ev->key);
    }
    void populate_text(std::optional<ui::text_layout> &layout, float &width, int &lines) override
    {
        if (!layout || layout->width() != width)
            ++builds;
        fill_layout(layout, width, lines,
                    [this]
                    {
                        std::string text;
                        for (int i = 0; i < m_count; ++i)
                            text += (bars ? std::string(std::size_t(i + 1), 'x') : "line " + std::to_string(i)) +
                                    (i + 1 < m_count ? "\n" : "");
                        return text;
                    });
        if (!m_shrink)
            lines = INT_MAX;
    }

private:
    int m_count;
    bool m_shrink;
};

numbered_view &open_view(ui_machine &m, int count, bool shrink = true, float window = 0.0f, bool bars = false)
{
    auto view = std::make_unique<numbered_view>(m.ui(), m.container(), count, shrink);
    view->window = window;
    view->bars = bars;
    return show_menu(m, std::move(view));
}

TEST(TextView, AShortTextFitsItsBoxAndEndKeepsItAtTheTop)
{
    for (bool shrink : {true, false})
    {
        ui_machine m;
        numbered_view &view = open_view(m, 3, shrink);
        EXPECT_EQ(view.visible_lines(), 3) << shrink;
        m.press(ITEM_ID_END);
        EXPECT_EQ(view.first_line(), 0) << "END on a text shorter than the window";
        m.press(ITEM_ID_DOWN);
        EXPECT_EQ(view.first_line(), 0);
    }
}

TEST(TextView, KeysAndWheelScrollWithinTheText)
{
    ui_machine m;
    numbered_view &view = open_view(m, 40, true, 10.5f);
    ASSERT_EQ(view.visible_lines(), 10);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(view.first_line(), 1) << "line 1 under the up arrow, line 2 first drawn";
    m.press(ITEM_ID_END);
    EXPECT_EQ(view.first_line(), 30);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(view.first_line(), 30) << "clamped by the draw";
    m.press(ITEM_ID_HOME);
    EXPECT_EQ(view.first_line(), 0);
    m.press(ITEM_ID_UP);
    EXPECT_EQ(view.first_line(), 0);
    m.machine().ui_input().push_mouse_wheel_event(m.machine().render().ui_target(), 0, 0, -120, 3);
    m.frame();
    EXPECT_EQ(view.first_line(), 3) << "the wheel turned down three lines";
}

TEST(TextView, TheArrowsHideTheLinesBehindThem)
{
    ui_machine m;
    numbered_view &view = open_view(m, 40, true, 10.5f, true);
    ASSERT_EQ(view.visible_lines(), 10);
    int const back_row = int(std::string("Return to Previous Menu").size());
    // At the top: lines 0 to 8, the down arrow in the last slot.
    EXPECT_EQ(glyph_rows(m.container()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, back_row}));
    // Scrolled to line 1: line 1 lies under the up arrow, lines 2 to 9 are drawn.
    m.press(ITEM_ID_DOWN);
    ASSERT_EQ(view.first_line(), 1);
    EXPECT_EQ(glyph_rows(m.container()), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, back_row}));
    // At the end: no down arrow, the last line drawn.
    m.press(ITEM_ID_END);
    EXPECT_EQ(glyph_rows(m.container()), (std::vector<int>{32, 33, 34, 35, 36, 37, 38, 39, 40, back_row}));
}

TEST(TextView, PagesMoveAtLeastOneLineWhateverTheWindow)
{
    struct page_case
    {
        float window;
        int step;
    };
    page_case const cases[] = {{2.5f, 1}, {3.5f, 1}, {4.5f, 1}, {10.5f, 7}};
    for (page_case const &c : cases)
    {
        ui_machine m;
        numbered_view &view = open_view(m, 40, true, c.window);
        for (int i = 0; i < 5; ++i)
            m.press(ITEM_ID_DOWN);
        ASSERT_EQ(view.first_line(), 5) << c.window;
        m.press(ITEM_ID_PGDN);
        EXPECT_EQ(view.first_line(), 5 + c.step) << "window " << c.window;
        m.press(ITEM_ID_PGUP);
        m.press(ITEM_ID_PGUP);
        EXPECT_EQ(view.first_line(), std::max(5 - c.step, 0)) << "window " << c.window;
    }
}

TEST(TextView, TheLayoutIsBuiltOnceAndAgainOnlyWhenAskedOrResized)
{
    ui_machine m;
    numbered_view &view = open_view(m, 40, true, 10.5f);
    for (int i = 0; i < 100; ++i)
        m.frame();
    EXPECT_EQ(view.builds, 1) << "100 frames of an unchanged view";

    for (int i = 0; i < 20; ++i)
        m.press(ITEM_ID_DOWN);
    ASSERT_EQ(view.first_line(), 20);
    render_target &target = *m.machine().render().ui_target();
    target.set_bounds(target.width() / 2, target.height());
    m.frame();
    EXPECT_EQ(view.builds, 2) << "a resize lays the text out again";
    EXPECT_EQ(view.first_line(), 20) << "and keeps the position";

    view.set_count(25);
    m.frame();
    EXPECT_EQ(view.builds, 3);
    EXPECT_EQ(view.first_line(), 0) << "a new text starts at the top";
    for (int i = 0; i < 30; ++i)
        m.press(ITEM_ID_DOWN);
    EXPECT_EQ(view.first_line(), 25 - view.visible_lines());
}

TEST(TextView, AWindowWithoutRoomStillShowsOneLine)
{
    for (float window : {0.4f, -3.0f})
    {
        ui_machine m;
        numbered_view &view = open_view(m, 10, true, window);
        EXPECT_EQ(view.visible_lines(), 1) << window;
        m.press(ITEM_ID_PGDN);
        EXPECT_EQ(view.first_line(), 1) << window;
    }
}

} // namespace
