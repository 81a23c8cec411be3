// The system browser's data: availability from the available-systems file and from the ROM
// folders, the custom filter file, and the search ranking judged by a python3-jellyfish model.
#include "frontend/ui/auditmenu.h"
#include "frontend/ui/confmachine.h"
#include "frontend/ui/optsmenu.h"
#include "frontend/ui/selgame.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"

#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;
using ui::system_list;

// A system browser with test bodies for what the browsers complete.
class test_game : public ui::menu_select_game
{
public:
    test_game(zelk_ui_manager &ui, render_container &container) : menu_select_game(ui, container) {}

    using menu_select_game::build_available_list;
    using menu_select_game::load_available_machines;
    using menu_select_game::load_custom_filters;
    using menu_select_game::populate_search;

    std::string &search() { return m_search; }
    unsigned searched_fields() const { return m_searched_fields; }
    std::vector<std::string> ranked(std::size_t count) const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < std::min(count, m_search_list.size()); ++i)
            names.push_back(m_search_list[i].second.get().driver->name);
        return names;
    }
    std::vector<double> scores() const
    {
        std::vector<double> result;
        for (search_entry const &entry : m_search_list)
            result.push_back(entry.first);
        return result;
    }

protected:
    void populate() override {}
    void handle(event const *) override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }
};

class SystemBrowser : public ::testing::Test
{
protected:
    SystemBrowser() : m_list(system_list::instance())
    {
        m_list.reset_cache();
        fs::create_directories(m_ui.path());
        fs::create_directories(m_roms.path());
    }
    ~SystemBrowser() override
    {
        m_list.reset_cache();
        m_list.set_build_hook(nullptr);
    }

    // A started machine whose UI options point at this test's folders.
    std::unique_ptr<ui_machine> machine(char const *hide_romless = "1")
    {
        ui_machine::settings how;
        std::string const roms = m_roms.str();
        how.options = [roms](emu_options &options) { options.set_value("rompath", roms, OPTION_PRIORITY_CMDLINE); };
        auto m = std::make_unique<ui_machine>(how);
        m->ui().options().set_value("ui_path", m_ui.str(), OPTION_PRIORITY_CMDLINE);
        m->ui().options().set_value("hide_romless", hide_romless, OPTION_PRIORITY_CMDLINE);
        m->ui().options().set_value("icons_directory", m_ui.str(), OPTION_PRIORITY_CMDLINE);
        return m;
    }

    std::set<std::string> available()
    {
        std::set<std::string> names;
        for (ui_system_info const &info : m_list.sorted_list())
            if (info.available)
                names.insert(info.driver->name);
        return names;
    }

    void touch(fs::path const &path) { std::ofstream(path) << "x"; }

    system_list &m_list;
    temp_folder m_ui;
    temp_folder m_roms;
};

TEST_F(SystemBrowser, AvailableSystemsFileOfThisVersionIsReadAndAnotherIgnored)
{
    std::string const path = (m_ui.path() / (std::string(emulator_info::get_configname()) + "_avail.ini")).string();
    auto const write = [&path](std::string const &version, std::string const &names)
    {
        // The audit menu's form: BOM, CR LF, four header lines, one name a line.
        command_result const made = run_command(
            std::string(ZELK_PYTHON3) + " -c " +
            shell_quote(
                "import sys\n"
                "names = sys.argv[3].split(',')\n"
                "text = '#\\n# UI INFO ' + sys.argv[2] + '\\n#\\n\\n' + ''.join(n + '\\n' for n in names)\n"
                "open(sys.argv[1], 'wb').write(b'\\xef\\xbb\\xbf' + text.replace('\\n', '\\r\\n').encode())\n") +
            " " + shell_quote(path) + " " + shell_quote(version) + " " + shell_quote(names));
        ASSERT_EQ(made.status, 0) << made.out;
    };
    std::string const version = emulator_info::get_bare_build_version();
    touch(m_roms.path() / "uikbd.zip");
    // A line longer than the reader's buffer is read in pieces, none of them a system.
    write(version, "uiplain,  uidips  ," + std::string(300, 'x') + ",# uiinfo,,uiplain,notasystem,[Section],uicpus");
    auto m = machine();
    test_game game(m->ui(), m->container());
    EXPECT_EQ(available(), (std::set<std::string>{"uiplain", "uidips"}));

    write(version + "x", "uiplain");
    EXPECT_FALSE(game.load_available_machines());
    EXPECT_EQ(available(), (std::set<std::string>{"uiplain", "uidips"})) << "nothing marked";
    test_game scanning(m->ui(), m->container());
    EXPECT_EQ(available(), (std::set<std::string>{"uikbd"})) << "the folder scan instead";
}

TEST_F(SystemBrowser, TheRomFolderScanAndSystemsThatNeedNoFilesOfTheirOwn)
{
    touch(m_roms.path() / "UIPLAIN.ZIP");
    fs::create_directories(m_roms.path() / "uidips");
    touch(m_roms.path() / "uikbd.part.7z");
    touch(m_roms.path() / "uiinfox.zip");
    touch(m_roms.path() / "uiroms");
    {
        auto m = machine("1");
        test_game game(m->ui(), m->container());
        EXPECT_EQ(available(), (std::set<std::string>{"uiplain", "uidips", "uikbd", "uiroms"}));
    }

    // Without hide_romless: systems without a required dumped ROM, and clones whose every such
    // ROM the present parent has too.
    fs::remove_all(m_roms.path());
    fs::create_directories(m_roms.path());
    touch(m_roms.path() / "uiroms.zip");
    auto m = machine("0");
    test_game game(m->ui(), m->container());
    std::set<std::string> const shown = available();
    for (char const *name : {"uiroms", "uiromsame", "uiromopt", "uiromnodump", "uiplain", "uiclonek"})
        EXPECT_EQ(shown.count(name), 1u) << name;
    for (char const *name : {"uiromown", "___empty"})
        EXPECT_EQ(shown.count(name), 0u) << name;

    fs::remove(m_roms.path() / "uiroms.zip");
    game.build_available_list();
    std::set<std::string> const without_parent = available();
    EXPECT_EQ(without_parent.count("uiromsame"), 0u);
    EXPECT_EQ(without_parent.count("uiroms"), 0u);
    EXPECT_EQ(without_parent.count("uiromopt"), 1u);
}

TEST_F(SystemBrowser, TheCustomFilterFileReplacesTheStoredCustomFilter)
{
    std::ofstream(m_ui.path() / (std::string("custom_") + emulator_info::get_configname() + "_filter.ini"),
                  std::ios::binary)
        << "\xEF\xBB\xBF"
           "Custom Filter = 2\r\n  Working = 1\r\n  Clones = 1\r\n";
    auto m = machine();
    test_game game(m->ui(), m->container());
    ui::machine_filter_data &data = m_list.filter_data();
    EXPECT_EQ(data.get_current_filter_type(), ui::machine_filter::ALL) << "the current type stays";
    ui::machine_filter *const custom = data.get_filter(ui::machine_filter::CUSTOM);
    ASSERT_NE(custom, nullptr);
    ui_system_info const working_clone(driver_uiclonek, 0, false);
    ui_system_info const broken_clone(driver_uiclone, 0, false); // not working (a clone of the BIOS)
    ui_system_info const parent(driver_uiplain, 0, false);
    EXPECT_TRUE(custom->apply(working_clone));
    EXPECT_FALSE(custom->apply(broken_clone));
    EXPECT_FALSE(custom->apply(parent));
}

// The scores as a python3-jellyfish model gives them: 1 - Jaro-Winkler over the keys ready, the
// minimum, the short name step replacing, the early stop at 0. Known difference: jellyfish
// rounds half the out-of-order matches down, the ranking keeps the half; the model checks
// jellyfish with the rounding and scores without it.
// Readings are given by short name; a system named by the names file also has its default
// description as a key.
std::map<std::string, double> jellyfish_scores(std::string const &search,
                                               std::vector<ui_system_info const *> const &systems, unsigned fields,
                                               std::map<std::string, std::string> const &readings = {})
{
    std::ostringstream table;
    for (ui_system_info const *info : systems)
    {
        auto const reading = readings.find(info->driver->name);
        std::string const fullname = info->driver->type.fullname();
        table << info->driver->name << '\t' << info->description << '\t'
              << (info->driver->manufacturer ? info->driver->manufacturer : "") << '\t'
              << (reading != readings.end() ? reading->second : "") << '\t'
              << ((!readings.empty() && info->description != fullname) ? fullname : "") << '\n';
    }
    std::string const script = R"(
import sys
sys.path.insert(0, sys.argv[3])
from jaro_model import key, d
search, fields = sys.argv[1], int(sys.argv[2])
s = key(search)
rows = []
for line in sys.stdin.read().splitlines():
    name, desc, manuf, reading, default = line.split('\t')
    score = 1.0
    steps = []
    if reading:
        steps += [(0, key(reading)), (0, key(manuf + ' ' + reading))]
    steps += [(16, key(desc)), (32, key(manuf + ' ' + desc))]
    if default:
        steps += [(64, key(default)), (64 | 128, key(manuf + ' ' + default))]
    if fields & 8:
        score = d(s, key(name))
    if score > 0:
        for bits, k in steps:
            if fields & bits == bits:
                score = min(score, d(s, k))
                if score == 0: break
    rows.append((score, name))
print('\n'.join('%s %.17g' % (n, score) for score, n in rows))
)";
    fs::path const input = fs::temp_directory_path() / ("zelk_rank_" + std::to_string(::getpid()));
    std::ofstream(input) << table.str();
    command_result const ranked =
        run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " + shell_quote(search) + " " +
                    std::to_string(fields) + " " ZELK_SOURCE_DIR "/tests/tools < " + shell_quote(input.string()));
    fs::remove(input);
    EXPECT_EQ(ranked.status, 0) << ranked.out;
    std::map<std::string, double> scores;
    std::istringstream lines(ranked.out);
    std::string name;
    double score = 0;
    while (lines >> name >> score)
        scores[name] = score;
    return scores;
}

// The browser's ranking equals the model's scores (to rounding; near ties may fall either way
// between the two implementations) and is sorted by them.
void expect_model_ranking(test_game const &game, std::map<std::string, double> const &model)
{
    std::vector<std::string> const names = game.ranked(model.size());
    std::vector<double> const scores = game.scores();
    ASSERT_EQ(names.size(), model.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        auto const expected = model.find(names[i]);
        ASSERT_NE(expected, model.end()) << names[i];
        EXPECT_NEAR(scores[i], expected->second, 1e-9) << names[i];
        if (i)
        {
            EXPECT_LE(scores[i - 1], scores[i]) << names[i];
        }
    }
}

TEST_F(SystemBrowser, RankingFollowsTheJellyfishModelAndUsesOnlyReadyKeys)
{
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool release = false;
    m_list.set_build_hook(
        [&](unsigned bit)
        {
            if (bit == system_list::AVAIL_SEARCH_DESCRIPTION)
            {
                std::unique_lock<std::mutex> lock(gate_mutex);
                gate.wait(lock, [&] { return release; });
            }
        });
    auto m = machine();
    test_game game(m->ui(), m->container());
    m_list.wait_available(system_list::AVAIL_SEARCH_SHORTNAME);
    std::vector<ui_system_info const *> systems;
    for (ui_system_info const &info : m_list.sorted_list())
        systems.push_back(&info);

    // Only the short names are ready: "clone" ranks on them alone.
    game.search() = "UI Clone";
    game.populate_search();
    EXPECT_EQ(game.searched_fields(), unsigned(system_list::AVAIL_SEARCH_SHORTNAME));
    expect_model_ranking(game, jellyfish_scores("UI Clone", systems, system_list::AVAIL_SEARCH_SHORTNAME));
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    m_list.wait_available(system_list::AVAIL_ALL);

    // Then all the keys; "UI Clone" is now a perfect match of a description.
    game.populate_search();
    unsigned const all = system_list::AVAIL_SEARCH_SHORTNAME | system_list::AVAIL_SEARCH_DESCRIPTION |
                         system_list::AVAIL_SEARCH_MANUF_DESCRIPTION | system_list::AVAIL_SEARCH_DEFAULT_DESCRIPTION |
                         system_list::AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION;
    EXPECT_EQ(game.searched_fields(), all);
    EXPECT_EQ(game.ranked(1), std::vector<std::string>{"uiclone"});
    EXPECT_EQ(game.scores().front(), 0.0);

    // A short name in other letters scores 0; equal scores keep the previous search's order.
    game.search() = "UIKBD";
    game.populate_search();
    EXPECT_EQ(game.ranked(1), std::vector<std::string>{"uikbd"});
    EXPECT_EQ(game.scores().front(), 0.0);
    std::vector<std::string> const first = game.ranked(systems.size());
    game.search() = std::string(300, 'q'); // nothing like any name: every score 1
    game.populate_search();
    EXPECT_EQ(game.ranked(systems.size()), first) << "a stable sort from the previous order";
    for (double score : game.scores())
        EXPECT_EQ(score, 1.0);
}

TEST_F(SystemBrowser, RankingWithReadingsFollowsTheJellyfishModel)
{
    std::map<std::string, std::string> const readings = {
        {"uiplain", "purein"}, {"uikbd", "kiiboodo"}, {"uiclone", "kuroon"}, {"uidips", "dippu suitchi"}};
    {
        std::ofstream names(m_ui.path() / "names.lst", std::ios::binary);
        names << "uiplain\tPlain Board\tpurein\nuikbd\tKeyboard Board\tkiiboodo\nuiclone\tClone Board\tkuroon\n"
                 "uidips\tSwitch Board\tdippu suitchi\nuiinfo\tInformation Board\n";
    }
    auto m = machine();
    m_list.reset_cache();
    m->ui().options().set_value("historypath", m_ui.str(), OPTION_PRIORITY_CMDLINE);
    m->ui().options().set_value("system_names", "names.lst", OPTION_PRIORITY_CMDLINE);
    test_game game(m->ui(), m->container());
    m_list.wait_available(system_list::AVAIL_ALL);
    std::vector<ui_system_info const *> systems;
    for (ui_system_info const &info : m_list.sorted_list())
        systems.push_back(&info);
    for (char const *search : {"kuro", "Board", "dippu", "UI Plain", "informat"})
    {
        SCOPED_TRACE(search);
        game.search() = search;
        game.populate_search();
        expect_model_ranking(game, jellyfish_scores(search, systems, game.searched_fields(), readings));
    }
    game.search() = "purein";
    game.populate_search();
    EXPECT_EQ(game.ranked(1), std::vector<std::string>{"uiplain"}) << "a reading matches";
    EXPECT_EQ(game.scores().front(), 0.0);
}

} // namespace

namespace
{

// The browser as the program's chooser: typing ranks, Enter audits, the error box takes the
// next key, cancel clears the search and then ends the run.
TEST_F(SystemBrowser, ChooserSearchAuditErrorAndCancel)
{
    auto m = machine();
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    EXPECT_TRUE(m->machine().paused());
    m->frame();
    auto &state = ui::menu::get_global_state(m->ui());
    auto *browser = dynamic_cast<ui::menu_select_game *>(state.top());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->is_special_main_menu());
    std::vector<std::string> texts;
    for (ui::menu_item const &item : browser->items())
        texts.push_back(item.text());
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"General Settings", "System Settings"}));

    for (char ch : std::string("uiroms"))
        m->machine().ui_input().push_char_event(m->machine().render().ui_target(), char32_t(ch));
    for (int i = 0; i < 8; ++i)
        m->frame();
    EXPECT_EQ(browser->search_text(), "uiroms");
    ASSERT_NE(browser->selected_item(), nullptr);
    EXPECT_EQ(browser->selected_item()->text(), "UI ROMs") << "the exact short name first";
    std::string line0, line1, line2;
    browser->make_topbox_text(line0, line1, line2);
    EXPECT_EQ(line1, "Search: uiroms_");

    m->press(ITEM_ID_ENTER);
    EXPECT_TRUE(browser->showing_error()) << "no ROMs";
    EXPECT_FALSE(m->machine().hard_reset_pending());
    m->machine().ui_input().push_char_event(m->machine().render().ui_target(), U' ');
    m->frame();
    m->frame(); // keys count again once seen released after the reset
    EXPECT_FALSE(browser->showing_error());
    EXPECT_EQ(browser->search_text(), "uiroms") << "the dismissing key does nothing else";

    m->press(ITEM_ID_ESC);
    EXPECT_EQ(browser->search_text(), "");
    ASSERT_NE(browser->selected_item(), nullptr);
    EXPECT_EQ(browser->selected_item()->text(), "UI ROMs") << "the selection is kept";
    EXPECT_FALSE(m->machine().exit_pending());
    m->press(ITEM_ID_ESC);
    EXPECT_TRUE(m->machine().exit_pending());
}

// The settings entries below the list open the general settings and the configuration of the
// system selected last.
TEST_F(SystemBrowser, SettingsEntriesOpenTheirMenus)
{
    auto m = machine();
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    auto &state = ui::menu::get_global_state(m->ui());
    ui::menu *const browser = state.top();
    ASSERT_NE(browser, nullptr);
    // The focus key moves from the list to the settings entries, remembering the system.
    m->press(ITEM_ID_TAB);
    ASSERT_NE(browser->selected_item(), nullptr);
    EXPECT_EQ(browser->selected_item()->text(), "General Settings");
    m->press(ITEM_ID_DOWN);
    ASSERT_NE(browser->selected_item(), nullptr);
    EXPECT_EQ(browser->selected_item()->text(), "System Settings");
    m->press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_machine_configure *>(state.top()), nullptr);
    m->press(ITEM_ID_ESC);
    ASSERT_EQ(state.top(), browser);
    m->press(ITEM_ID_UP);
    EXPECT_EQ(browser->selected_item()->text(), "General Settings");
    m->press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_game_options *>(state.top()), nullptr);
}

// Typed text stops at 255 bytes, never inside a character; backspace takes whole characters.
TEST_F(SystemBrowser, SearchTextStopsAt255Bytes)
{
    auto m = machine();
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    auto *browser = dynamic_cast<ui::menu_select_game *>(ui::menu::get_global_state(m->ui()).top());
    ASSERT_NE(browser, nullptr);
    render_target *const target = m->machine().render().ui_target();
    auto const type = [&](std::u32string const &text)
    {
        // The event queue holds a few dozen events: a frame takes one character.
        for (char32_t ch : text)
        {
            m->machine().ui_input().push_char_event(target, ch);
            m->frame();
        }
        m->frame();
    };
    type(std::u32string(254, U'a') + U"\u00e9" + U"b" + U"\x01");
    EXPECT_EQ(browser->search_text(), std::string(254, 'a') + "b")
        << "the two-byte character does not fit, the control character is refused";
    type(U"c\bd");
    EXPECT_EQ(browser->search_text(), std::string(254, 'a') + "d");
    type(std::u32string(254, U'\b') + U"\u00e9");
    EXPECT_EQ(browser->search_text(), "a\xc3\xa9");
    type(U"\b");
    EXPECT_EQ(browser->search_text(), "a") << "backspace takes the whole character";
}

// The toolbar's audit button opens the media audit; a filter row clicked makes its filter
// current and the list follows it; F1 opens the audit too.
TEST_F(SystemBrowser, ToolbarAuditAndFilterRowClicks)
{
    auto m = machine();
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    auto &state = ui::menu::get_global_state(m->ui());
    auto *browser = dynamic_cast<ui::menu_select_game *>(state.top());
    ASSERT_NE(browser, nullptr);
    render_target *const target = m->machine().render().ui_target();
    // The pixel where the browser reports the hover code, scanning a column or a row.
    auto const find = [&](int code, bool column, int fixed) -> std::pair<int, int>
    {
        int const limit = column ? target->height() : target->width();
        for (int i = 0; i < limit; ++i)
        {
            int const x = column ? fixed : i, y = column ? i : fixed;
            m->machine().ui_input().push_mouse_move_event(target, x, y);
            m->frame();
            if (browser->hover_index() == code)
                return {x, y};
        }
        return {-1, -1};
    };
    auto const click = [&](std::pair<int, int> at)
    {
        m->machine().ui_input().push_mouse_down_event(target, at.first, at.second);
        m->frame();
    };

    std::pair<int, int> const row =
        find(ui::menu_select_launch::HOVER_FILTER_BASE + ui::machine_filter::NOT_WORKING, true, target->width() / 30);
    ASSERT_GE(row.first, 0);
    click(row);
    m->frame();
    ASSERT_EQ(state.top(), browser);
    EXPECT_EQ(m_list.filter_data().get_current_filter_type(), ui::machine_filter::NOT_WORKING);
    std::vector<std::string> names;
    for (ui::menu_item const &item : browser->items())
        names.push_back(item.text());
    EXPECT_NE(std::find(names.begin(), names.end(), "UI Not Working"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "UI Plain"), names.end());

    // The audit button: a row of the toolbar, found across the screen's width.
    std::pair<int, int> button{-1, -1};
    for (int y = 0; y < target->height() / 4 && button.first < 0; y += 2)
        for (int x = 0; x < target->width() && button.first < 0; x += 2)
        {
            m->machine().ui_input().push_mouse_move_event(target, x, y);
            m->frame();
            if (browser->hover_index() == ui::menu_select_launch::HOVER_TOOLBAR_AUDIT)
                button = {x, y};
        }
    ASSERT_GE(button.first, 0);
    click(button);
    m->frame();
    EXPECT_NE(dynamic_cast<ui::menu_audit *>(state.top()), nullptr);
    m->press(ITEM_ID_ESC);
    ASSERT_EQ(state.top(), browser);
    m->press(ITEM_ID_F1);
    EXPECT_NE(dynamic_cast<ui::menu_audit *>(state.top()), nullptr);
}

// The keyboard road to a filter: the focus key twice reaches the filter panel, Down and Enter
// choose "Available", and the list follows.
TEST_F(SystemBrowser, FocusKeysChooseAFilter)
{
    auto m = machine();
    ui::menu_select_game::force_game_select(m->ui(), m->container());
    m->frame();
    auto *browser = dynamic_cast<ui::menu_select_game *>(ui::menu::get_global_state(m->ui()).top());
    ASSERT_NE(browser, nullptr);
    m->press(ITEM_ID_TAB);
    EXPECT_EQ(browser->selected_item()->text(), "General Settings");
    m->press(ITEM_ID_TAB);
    EXPECT_EQ(browser->focus(), ui::menu_select_launch::LEFT_PANEL);
    m->press(ITEM_ID_UP);
    m->press(ITEM_ID_DOWN);
    m->press(ITEM_ID_ENTER);
    m->frame();
    EXPECT_EQ(m_list.filter_data().get_current_filter_type(), ui::machine_filter::AVAILABLE);
    for (ui::menu_item const &item : browser->items())
    {
        if (std::uintptr_t(item.ref()) > 3)
        {
            EXPECT_TRUE(static_cast<ui_system_info const *>(item.ref())->available) << item.text();
        }
    }
}

} // namespace
