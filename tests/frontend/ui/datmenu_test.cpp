// The external data view over callbacks a plug-in script registers: tabs for a system and for a
// software item, the text's justification directives, tab keys and clicks, and the main menu's
// row, which depends on the plug-in's answer.
#include "frontend/ui/datmenu.h"
#include "frontend/ui/mainmenu.h"
#include "frontend/ui/pluginmenu.h"
#include "frontend/ui/swlistinfo.h"

#include "frontend/luaengine.h"
#include "frontend/zelkmgr.h"

#include "menutest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "emu/emuopts.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// A plug-in answering for the running system (key "") with two tabs and for "soft,list" with one.
constexpr char PLUGIN[] = R"(
emu.register_callback(function(key)
    if key == "" then return {"History", "Info", 7} end
    if key == "soft,list" then return {"Notes"} end
    return nil
end, "data_list")
emu.register_callback(function(index) return index == 0 and "r1" or 42 end, "data_version")
emu.register_callback(function(index)
    return ({[0] = string.rep("a line of history\n", 200), [1] = {}})[index]
end, "data")
)";

// Holds the options and the OSD object that the machine manager is created on. The tests build
// their ui_machine as a local, so it is gone before the fixture's destructor takes the manager
// down.
class DatView : public ::testing::Test
{
protected:
    // The members are declared further down but are already constructed when this body runs, and
    // they are still alive while the destructor body calls destroy().
    DatView() { zelk_machine_manager::instance(m_options, m_osd); }
    ~DatView() override { zelk_machine_manager::destroy(); }

    // Call it before the view or main menu is shown, so that the callbacks are registered by the
    // time the plug-in is asked. The assertion ends just this helper when the script fails; the
    // calling test goes on.
    void load(ui_machine &m, char const *script = PLUGIN)
    {
        lua_engine &engine = ui::ui_lua_engine(m.ui());
        engine.initialize();
        ASSERT_TRUE(engine.run_string(script, "=plugin"));
    }
    template <typename Menu> Menu &show(ui_machine &m, std::unique_ptr<Menu> &&menu)
    {
        return show_menu(m, std::move(menu));
    }

    emu_options m_options;
    test_osd_interface m_osd;
};

// Packs a tab into one comparable string, label/plug-in index/revision: "History/0/r1" is the tab
// History with index 0 and revision "r1", and a trailing slash means an empty revision.
std::vector<std::string> labels(ui::menu_dats_view const &view)
{
    std::vector<std::string> result;
    for (auto const &tab : view.tabs())
        result.push_back(tab.tab_label + "/" + std::to_string(tab.plugin_index) + "/" + tab.revision_text);
    return result;
}

TEST_F(DatView, SystemTabsRevisionsAndKeys)
{
    ui_machine m;
    load(m);
    // The null software selects the running system. Of the plug-in's three names the number 7
    // gives no tab, and data_version answers 42 for index 1, which leaves the revision of Info
    // empty.
    auto &view = show(m, std::make_unique<ui::menu_dats_view>(m.ui(), m.container(), nullptr));
    // Non-string names are skipped; a revision that is not a string is empty.
    EXPECT_EQ(labels(view), (std::vector<std::string>{"History/0/r1", "Info/1/"}));
    EXPECT_EQ(view.proc_flags(), ui::menu::PF_LRALWAYS | ui::menu::PF_CUSTOMNAV);

    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(view.current_tab(), 0) << "nothing left of the first tab";
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(view.current_tab(), 1);
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(view.current_tab(), 1) << "nothing right of the last tab";
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(view.current_tab(), 0);
}

TEST_F(DatView, ClickingTheCurrentTabKeepsTheScrollAnotherStartsAtTheTop)
{
    ui_machine m;
    load(m);
    auto &view = show(m, std::make_unique<ui::menu_dats_view>(m.ui(), m.container(), nullptr));
    render_target *const target = m.machine().render().ui_target();
    // Finds a pixel of each tab by moving the pointer over the window.
    int hit_x[2] = {-1, -1}, hit_y[2] = {-1, -1};
    // Scans in steps of 2 down and 4 across and stops at the first hit on the second tab. The
    // first tab must therefore be met earlier in the scan, further left or higher up, which the
    // two assertions below confirm.
    for (int y = 0; y < int(target->height()) && hit_x[1] < 0; y += 2)
        for (int x = 0; x < int(target->width()) && hit_x[1] < 0; x += 4)
        {
            m.machine().ui_input().push_mouse_move_event(target, x, y);
            m.frame();
            // The view reports its tabs as negative hover indices: -960 becomes tab 0 and -959
            // becomes tab 1. Other values fall outside the two and are ignored.
            int const tab = view.hover_index() + 960;
            if ((tab == 0 || tab == 1) && hit_x[tab] < 0)
                hit_x[tab] = x, hit_y[tab] = y;
        }
    ASSERT_GE(hit_x[0], 0);
    ASSERT_GE(hit_x[1], 0) << "the second tab is on screen";
    // The pointer move gets a frame of its own, so the view has the tab under the pointer before
    // the button goes down.
    auto const click = [&](int tab)
    {
        m.machine().ui_input().push_mouse_move_event(target, hit_x[tab], hit_y[tab]);
        m.frame();
        m.machine().ui_input().push_mouse_down_event(target, hit_x[tab], hit_y[tab]);
        m.frame();
        m.frame();
    };
    // The current tab keeps its scroll position; another one starts from its first line.
    for (int i = 0; i < 5; ++i)
        m.press(ITEM_ID_DOWN);
    // The History text has 200 lines, so five presses can scroll it. Without a position above 0
    // the checks below could not tell a kept scroll from a reset one.
    int const scrolled = view.first_line();
    ASSERT_GT(scrolled, 0);
    click(0);
    EXPECT_EQ(view.current_tab(), 0);
    EXPECT_EQ(view.first_line(), scrolled);
    click(1);
    EXPECT_EQ(view.current_tab(), 1);
    EXPECT_EQ(view.first_line(), 0);
}

TEST_F(DatView, SoftwareTabsAfterTheListInformation)
{
    ui_machine m;
    load(m);
    // Short name "soft" and list "list" make up the key "soft,list", for which the plug-in offers
    // the single tab Notes.
    ui_software_info software(driver_uiplain);
    software.shortname = "soft";
    software.listname = "list";
    software.infotext = "Usage text";
    auto &with_info = show(m, std::make_unique<ui::menu_dats_view>(m.ui(), m.container(), software));
    // The information text takes the first place and Notes carries index 1. The script gives "r1"
    // for index 0 alone, so the revision was requested with 0, the position in the plug-in's own
    // list.
    EXPECT_EQ(labels(with_info), (std::vector<std::string>{"Software List Info/0/", "Notes/1/r1"}));
    // Takes the first view off the stack before the second is shown; with_info is not used after
    // this.
    ui::menu::get_global_state(m.ui()).stack_reset();

    // Without information text its tab disappears, yet Notes keeps index 1 and does not move down
    // to 0.
    software.infotext.clear();
    auto &without = show(m, std::make_unique<ui::menu_dats_view>(m.ui(), m.container(), software));
    EXPECT_EQ(labels(without), (std::vector<std::string>{"Notes/1/r1"})) << "still asked for with index 0";
}

TEST_F(DatView, APluginThatFailsLeavesNoTabs)
{
    ui_machine m;
    load(m, R"(emu.register_callback(function() error("broken") end, "data_list"))");
    // The capture starts before the view is shown, because the callback raises its error while the
    // view collects its tabs.
    output_capture capture;
    auto &view = show(m, std::make_unique<ui::menu_dats_view>(m.ui(), m.container(), nullptr));
    EXPECT_TRUE(view.tabs().empty());
    EXPECT_NE(capture.errors().find("[LUA ERROR] in call_plugin: "), std::string::npos);
    // With an empty tab list there is no tab to move to. These two calls have no expectation of
    // their own: they pass when the key and the next drawing are survived.
    m.press(ITEM_ID_RIGHT);
    m.frame();
}

// The x extents of the glyphs a layout of the text emits, in order.
std::vector<std::pair<float, float>> glyphs(ui_machine &m, std::string const &text)
{
    // The layout is 1.0 wide and starts at x 0, so the extents returned can be read as fractions
    // of its width.
    ui::text_layout layout(m.ui().get_font(), 0.02f, 0.04f, 1.0f, ui::text_layout::text_justify::LEFT,
                           ui::text_layout::word_wrapping::WORD);
    ui::menu_dats_view::add_info_text(layout, text, rgb_t(0xffffffff));
    render_container &container = m.container();
    // Drops what earlier frames or an earlier call drew; otherwise those glyphs would be counted
    // with the new ones.
    container.empty();
    layout.emit(container, 0.0f, 0.0f);
    std::vector<std::pair<float, float>> result;
    // Items without the character flag are passed over, so the result has one entry for each drawn
    // glyph.
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        if (item->internal() & render_container::INTERNAL_FLAG_CHAR)
            result.emplace_back(item->bounds().x0, item->bounds().x1);
    return result;
}

TEST_F(DatView, JustificationDirectives)
{
    ui_machine m;
    // The bounds apply to the left edge of the first glyph and the right edge of the last one,
    // which is enough to tell left, centred, right and two-column text apart.
    struct directive_case
    {
        char const *text;
        std::size_t glyph_count;
        float first_left_at_least, first_left_at_most;
        float last_right_at_least;
    };
    // The counts show whether a directive was drawn: "#j" as plain text adds two glyphs to the
    // three of "abc", giving 5, and "left", a space and "right" give 4 + 1 + 5 = 10.
    directive_case const cases[] = {
        {"abc", 3, 0.0f, 0.01f, 0.0f},
        {"#jc\nabc", 3, 0.4f, 0.5f, 0.0f},              // centred, directive hidden
        {"#jr\nabc", 3, 0.9f, 1.0f, 0.99f},             // right
        {"#j\nabc", 5, 0.0f, 0.01f, 0.0f},              // first line too short: shown as text
        {"#j2\nleft\tright\n", 10, 0.0f, 0.01f, 0.99f}, // two columns, a space between
        {"#jx\nabc", 3, 0.0f, 0.01f, 0.0f},             // any other letter: left
    };
    for (directive_case const &c : cases)
    {
        auto const g = glyphs(m, c.text);
        // Must stop the test on a mismatch, as front() and back() below need a glyph to be there.
        ASSERT_EQ(g.size(), c.glyph_count) << c.text;
        EXPECT_GE(g.front().first, c.first_left_at_least) << c.text;
        EXPECT_LE(g.front().first, c.first_left_at_most) << c.text;
        EXPECT_GE(g.back().second, c.last_right_at_least) << c.text;
    }
}

TEST_F(DatView, MainMenuOffersTheViewOnlyWhenThePluginAnswersWithNames)
{
    auto const rows = [](ui::menu const &menu)
    {
        std::vector<std::string> result;
        for (ui::menu_item const &item : menu.items())
            result.push_back(item.text());
        return result;
    };
    {
        // This machine has no script loaded, so nothing answers for the data view. The block ends
        // its life before the second machine is built.
        ui_machine m;
        m.rig().set_phase(machine_phase::RUNNING);
        m.ui().show_menu();
        m.frame();
        auto *const main = dynamic_cast<ui::menu_main *>(ui::menu::get_global_state(m.ui()).top());
        ASSERT_NE(main, nullptr);
        auto const r = rows(*main);
        EXPECT_EQ(std::find(r.begin(), r.end(), "External DAT View"), r.end());
    }
    ui_machine m;
    load(m);
    m.rig().set_phase(machine_phase::RUNNING);
    m.ui().show_menu();
    m.frame();
    m.frame();
    auto *const main = dynamic_cast<ui::menu_main *>(ui::menu::get_global_state(m.ui()).top());
    ASSERT_NE(main, nullptr);
    auto const r = rows(*main);
    auto const found = std::find(r.begin(), r.end(), "External DAT View");
    // The iterator is turned into a row number below, and the loop would never reach the row if it
    // were missing.
    ASSERT_NE(found, r.end());
    // rows() copies the items one for one, so the offset in r is also the menu's selection index.
    while (main->selected_index() != int(found - r.begin()))
        m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_dats_view *>(ui::menu::get_global_state(m.ui()).top()), nullptr);
}

} // namespace
