// Launching from the browsers: the BIOS and part menus, the options a launch sets, what it
// remembers, and the texts of a failed media audit.
#include "frontend/ui/selgame.h"
#include "frontend/ui/selmenu.h"
#include "frontend/ui/selsoft.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/uiopts.h"

#include "frontend/audit.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/softlist.h"

#include "lib/util/corefile.h"

#include "tests/support/testsupport.h"
#include "tests/support/swlistsystems.h"
#include "tests/support/uirig.h"

#include "browserstubs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;
using launch = ui::menu_select_launch;
using reselect = ui::menu_select_launch::reselect_last;

// Gives the per-UI state that holds the menu stack. The tests read top() through it to see which
// menu is showing, and a null top means that no menu is left.
ui::menu::global_state &state(ui_machine &m)
{
    return ui::menu::get_global_state(m.ui());
}

// Flattens a menu into one string per entry so that a test can compare whole lists. Separators are
// dropped and a subtext follows a bar, so a part with the text Flop1 and the subtext (Disk A)
// becomes "Flop1|(Disk A)".
std::vector<std::string> texts(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        if (item.type() != ui::menu_item_type::separator)
            result.push_back(item.text() + (item.subtext().empty() ? "" : "|" + item.subtext()));
    return result;
}

// Shows the pushed menus and takes the entry of that text with the select key.
void choose(ui_machine &m, std::string const &text)
{
    // A pushed menu has to be shown and given a frame before its entries and selection can be
    // relied on, so this comes before top() is read.
    m.ui().show_menu();
    m.frame();
    ui::menu *const top = state(m).top();
    ASSERT_NE(top, nullptr);
    // Walks down from the current selection, so an entry above it is not found. The loop also ends
    // when nothing is selected, and Enter is then pressed all the same.
    while (top->selected_item() && top->selected_item()->text() != text)
    {
        int const before = top->selected_index();
        m.press(ITEM_ID_DOWN);
        // If Down leaves the index unchanged the end of the list is reached, and the test fails
        // here instead of looping forever. The assertion leaves only this helper; the calling test
        // carries on with its own checks.
        ASSERT_NE(top->selected_index(), before) << text << " not found";
    }
    m.press(ITEM_ID_ENTER);
}

// Parses list items straight from memory, for tests that need software_info objects without asking
// a machine for them. The object owns the entries, so it must outlive the references that tests
// take into them.
struct parsed_list
{
    explicit parsed_list(std::string const &items)
    {
        // Adds the enclosing element here because ITEMS holds only the software elements. The
        // fixture wraps the same text for its hash file, so the parsed entries match what a
        // machine loads.
        std::string const text = "<softwarelist name=\"lst\" description=\"List\">\n" + items + "</softwarelist>\n";
        util::core_file::ptr file;
        // The open call returns an error condition, which converts to false on success. EXPECT is
        // used because gtest's fatal assertions cannot be used in a constructor.
        EXPECT_FALSE(util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file));
        std::ostringstream errors;
        parse_software_list(*file, "lst.xml", name, description, entries, errors);
        EXPECT_EQ(errors.str(), "");
    }

    std::string name;
    std::string description;
    std::list<software_info> entries;
};

// A browser base with nothing of its own, for the members the browsers share.
class bare_launcher : public stub_launch
{
public:
    // The using declarations below make two members of the base callable from the test bodies,
    // which otherwise reach a browser through key presses.
    bare_launcher(zelk_ui_manager &ui, render_container &container) : stub_launch(ui, container) {}

    using menu_select_launch::get_system_flags;
    using menu_select_launch::select_bios;
};

// A hash folder with the list "uilista" that the system uiswlist takes.
class Launching : public ::testing::Test
{
protected:
    Launching()
    {
        // What a launch remembers is static and would carry over from one test to the next, so it
        // is cleared before each test here and again in the destructor.
        reselect::reset();
        fs::create_directories(m_folder.path() / "hash");
        // The temporary stream closes at the end of this statement, so the file is fully written
        // before a test body creates a machine that reads it.
        std::ofstream(m_folder.path() / "hash" / "uilista.xml")
            << "<softwarelist name=\"uilista\" description=\"List A\">\n"
            << ITEMS << "</softwarelist>\n";
    }
    ~Launching() override { reselect::reset(); }

    ui_machine::settings settings() const
    {
        ui_machine::settings how;
        std::string const hash = (m_folder.path() / "hash").string();
        // The path is captured by value because the lambda is stored in the returned settings and
        // runs after this function's locals are gone.
        how.options = [hash](emu_options &options) { options.set_value("hashpath", hash, OPTION_PRIORITY_CMDLINE); };
        return how;
    }

    // Tests pick entries by position: "item" is first, "two" second and "one" last, so a reorder
    // breaks them. "two" has a repeated flop2, a part with a capital letter and one part of
    // another interface. "one" has two parts but only one for each interface, so it needs no part
    // menu.
    static constexpr char ITEMS[] =
        "<software name=\"item\"><description>Item</description><part name=\"c1\" interface=\"swa\"/>"
        "</software>\n"
        "<software name=\"two\"><description>Two</description>"
        "<part name=\"flop2\" interface=\"swa\"/>"
        "<part name=\"Flop1\" interface=\"swa\"><feature name=\"part_id\" value=\"Disk A\"/></part>"
        "<part name=\"flop2\" interface=\"swa\"><feature name=\"part_id\" value=\"later\"/></part>"
        "<part name=\"other\" interface=\"swb\"/></software>\n"
        "<software name=\"one\"><description>One</description>"
        "<part name=\"flop1\" interface=\"swa\"/><part name=\"c\" interface=\"swb\"/></software>\n";

    temp_folder m_folder;
};

TEST_F(Launching, BiosListsPutTheDefaultFirst)
{
    // Neither BIOS is marked as default, and a region entry sits between them, so the scan has to
    // step over entries of other kinds and go on. The expected list keeps the ROM order.
    static tiny_rom_entry const no_default[] = {rom_system_bios(1, "a", "Alpha"), rom_region("maincpu", 0x100),
                                                rom_system_bios(2, "b", "Beta"), rom_end()};
    static tiny_rom_entry const single[] = {rom_default_bios("a"), rom_system_bios(1, "a", "Alpha"), rom_end()};
    // The drivers are copies of uiplain with only the ROM pointer replaced, which keeps the shared
    // driver_uiplain untouched.
    game_driver two = driver_uiplain;
    two.rom = no_default;
    game_driver one = driver_uiplain;
    one.rom = single;
    game_driver none = driver_uiplain;
    none.rom = nullptr;

    // The number beside each name is the BIOS number less one: rom_system_bios(2, "b", "Beta") is
    // expected as 1. The single-BIOS row shows that the list is still filled when the function
    // returns false, and the null ROM pointer must give an empty list.
    struct row
    {
        game_driver const *driver;
        bool multiple;
        launch::bios_vector expected;
    } const rows[] = {
        {&driver_uibios3, true, {{"Second BIOS (default)", 1}, {"First BIOS", 0}, {"Third BIOS", 2}}},
        {&two, true, {{"Alpha", 0}, {"Beta", 1}}},
        {&one, false, {{"Alpha (default)", 0}}},
        {&none, false, {}},
    };
    for (row const &r : rows)
    {
        // A fresh list for each row keeps entries of the row before out of the comparison.
        launch::bios_vector list;
        EXPECT_EQ(launch::has_multiple_bios(*r.driver, list), r.multiple) << r.driver->name;
        EXPECT_EQ(list, r.expected) << r.driver->name;
    }
}

TEST_F(Launching, BiosMenuLaunchesWithTheChosenBios)
{
    {
        // The first machine lives in its own scope, so its skip_biosmenu setting and its browser
        // are gone before the second machine starts. Here a false return goes with an empty menu
        // stack: no BIOS menu was pushed.
        ui_machine m;
        m.ui().options().set_value("skip_biosmenu", "1", OPTION_PRIORITY_CMDLINE);
        auto owner = std::make_unique<bare_launcher>(m.ui(), m.container());
        EXPECT_FALSE(owner->select_bios(driver_uibios3, false)) << "skipped";
        EXPECT_EQ(state(m).top(), nullptr);
    }
    ui_machine m;
    // The stack takes ownership of the browser below. The launch empties that stack, so the
    // reference must not be used after choose().
    bare_launcher &browser = *new bare_launcher(m.ui(), m.container());
    state(m).stack_push(std::unique_ptr<ui::menu>(&browser));
    EXPECT_FALSE(browser.select_bios(driver_uiplain, false)) << "no BIOS list";
    ASSERT_TRUE(browser.select_bios(driver_uibios3, false));
    m.ui().show_menu();
    m.frame();
    ASSERT_NE(state(m).top(), nullptr);
    EXPECT_EQ(state(m).top()->title().value_or(""), "Select System BIOS");
    // The BIOS entries come with the default first, then the menu's own return entry. The
    // separator does not show because texts() drops it.
    EXPECT_EQ(texts(*state(m).top()), (std::vector<std::string>{"Second BIOS (default)", "First BIOS", "Third BIOS",
                                                                "Return to Previous Menu"}));

    choose(m, "Third BIOS");
    // The option carries the zero-based index as text, not the BIOS name: "Third BIOS" is entry 2
    // in the ROM order, although it is also third in the menu after the default moved up.
    EXPECT_EQ(m.machine().options().value("bios"), std::string("2"));
    EXPECT_STREQ(m.machine().options().system_name(), "uibios3");
    // A launch only sets the options and schedules a hard reset. The machine still running is the
    // old one, which is why its options can be read here.
    EXPECT_TRUE(m.machine().hard_reset_pending());
    EXPECT_EQ(state(m).top(), nullptr) << "the stack is reset";
    EXPECT_TRUE(reselect::s_reselect);
    EXPECT_EQ(reselect::s_driver, "uibios3");
    EXPECT_EQ(reselect::s_software, "");
}

// Covers launch_system directly, without a menu. With a part and a known device, only the device
// option is set. Without a part, or with an unknown device, the software name is set as well.
TEST_F(Launching, SoftwareOptionsAndWhatIsRemembered)
{
    parsed_list const list(ITEMS);
    software_info const &sw = list.entries.front();
    ui_machine::settings const how = settings();

    struct row
    {
        char const *listname;
        char const *instance; // the device option the record names
        bool with_part;
        char const *cart;     // the "cart" option afterwards
        char const *software; // the software name afterwards
        char const *snapname;
        bool launched;
    } const rows[] = {
        {"uilista", "cart", true, "uilista:item:c1", "", "uilista/item", true},
        // The software name reaches the device too, with the item's first fitting part.
        {"uilista", "cart", false, "uilista:item:c1", "uilista:item", "uilista/item", true},
        {"uilista", "nosuchdevice", true, "uilista:item:c1", "uilista:item", "uilista/item", true},
        // A list the system does not have: reported, nothing launched, snapshots untouched.
        {"../up", "cart", false, "", "", "%g/%i", false},
    };
    for (row const &r : rows)
    {
        // Options and a pending reset stay with a machine, so each row gets a new one.
        ui_machine m(how);
        ui_software_info info(sw, sw.parts().front(), driver_uiswlist, r.listname, r.instance, "cartridge");
        std::string const part = "c1";
        // Set beforehand so that the check at the end of the row would notice a launch that clears
        // it.
        reselect::s_reselect = true;
        EXPECT_NO_THROW(launch::launch_system(m.ui(), driver_uiswlist, &info, r.with_part ? &part : nullptr, nullptr))
            << r.listname << " " << r.instance;
        emu_options const &options = m.machine().options();
        // value() may give a null pointer, from which no std::string can be built, so null is
        // compared as an empty text.
        EXPECT_EQ(options.value("cart") ? options.value("cart") : "", std::string(r.cart)) << r.instance;
        EXPECT_EQ(options.software_name(), r.software) << r.instance;
        EXPECT_EQ(options.value("snapname"), std::string(r.snapname)) << r.listname;
        EXPECT_EQ(m.machine().hard_reset_pending(), r.launched) << r.listname;
        EXPECT_EQ(reselect::s_software, r.launched ? "item" : "") << r.listname;
        EXPECT_EQ(reselect::s_swlist, r.launched ? r.listname : "") << r.listname;
        EXPECT_TRUE(reselect::s_reselect) << "a launch leaves it to the callers";
        // The last row expects empty names after a refused launch. Without this reset it would
        // still see "item" and "uilista" from the row before.
        reselect::reset();
    }

    ui_machine m(how);
    // An info built from the driver alone stands for starting without software. It leaves the
    // software name empty and the snapshot pattern at "%g/%i", yet the launch goes ahead, and what
    // is remembered is the "[Start empty]" text that the software browser shows as its first
    // entry.
    ui_software_info const empty(driver_uiswlist);
    launch::launch_system(m.ui(), driver_uiswlist, &empty, nullptr, nullptr);
    EXPECT_EQ(m.machine().options().software_name(), "");
    EXPECT_EQ(m.machine().options().value("snapname"), std::string("%g/%i"));
    EXPECT_EQ(reselect::s_software, "[Start empty]");
    EXPECT_EQ(reselect::s_swlist, "");
    EXPECT_EQ(reselect::s_driver, "uiswlist");
    EXPECT_TRUE(m.machine().hard_reset_pending());
}

TEST(SnapshotNames, JoinedWithThisHostsSeparator)
{
    // An empty list name must not leave a leading separator, and a name that already ends in one
    // must not get a second.
    struct row
    {
        char const *list, *expected;
    } const rows[] = {{"lst", "lst/item"}, {"", "item"}, {"dir/", "dir/item"}};
    for (row const &r : rows)
        EXPECT_EQ(ui::join_path(r.list, "item"), r.expected) << r.list;
    // These names are refused because they are empty, climb out of the folder, are absolute or
    // contain a separator of either kind. The name "..x" below is accepted, so a test for leading
    // dots would be too strict.
    for (char const *bad : {"", "..", "/abs", "a/b", "a\\b"})
        EXPECT_FALSE(ui::safe_path_name(bad)) << bad;
    EXPECT_TRUE(ui::safe_path_name("..x"));
}

TEST_F(Launching, PartMenuOneEntryANameSortedWithoutCase)
{
    parsed_list const list(ITEMS);
    software_info const &two = *std::next(list.entries.begin());
    software_info const &one = list.entries.back();
    ui_machine m(settings());
    ui_software_info const info_two(two, two.parts().front(), driver_uiswlist, "uilista", "cart", "cartridge");
    ui_software_info const info_one(one, one.parts().front(), driver_uiswlist, "uilista", "cart", "cartridge");
    ASSERT_EQ(info_two.interface, "swa");
    // "one" has flop1 for swa and c for swb. The info names swa, which leaves a single candidate,
    // so there is nothing to ask.
    EXPECT_FALSE(launch::select_part(m.ui(), m.container(), one, info_one)) << "one part for the interface";
    m.ui().options().set_value("skip_partsmenu", "1", OPTION_PRIORITY_CMDLINE);
    EXPECT_FALSE(launch::select_part(m.ui(), m.container(), two, info_two)) << "skipped";
    // The same machine is used on, so the skip option has to be turned off again before the menu
    // can appear.
    m.ui().options().set_value("skip_partsmenu", "0", OPTION_PRIORITY_CMDLINE);
    ASSERT_TRUE(launch::select_part(m.ui(), m.container(), two, info_two));
    m.ui().show_menu();
    m.frame();
    ASSERT_NE(state(m).top(), nullptr);
    EXPECT_EQ(state(m).top()->title().value_or(""), "Select Software Package Part");
    // "two" has four parts. The swb part is left out and the two flop2 parts become one entry,
    // which leaves two, sorted although the list names flop2 first. A part_id is shown in brackets
    // as the subtext. The first flop2 has none, so its name is repeated, and the "later" of the
    // second does not appear.
    EXPECT_EQ(texts(*state(m).top()),
              (std::vector<std::string>{"Flop1|(Disk A)", "flop2|flop2", "Return to Previous Menu"}));
    choose(m, "flop2");
    EXPECT_EQ(m.machine().options().value("cart"), std::string("uilista:two:flop2"));
    EXPECT_TRUE(m.machine().hard_reset_pending());
    EXPECT_EQ(state(m).top(), nullptr);
}

TEST_F(Launching, AuditFailureTexts)
{
    temp_folder roms;
    fs::create_directories(roms.path() / "uiromown");
    // Only b.bin exists, with 0x80 bytes, which the audit must report as a wrong length. a.bin is
    // left out on purpose, so one audit gives both kinds of line.
    std::ofstream(roms.path() / "uiromown" / "b.bin", std::ios::binary) << std::string(0x80, 'x');
    ui_machine::settings how;
    std::string const path = roms.str();
    how.options = [path](emu_options &options) { options.set_value("rompath", path, OPTION_PRIORITY_CMDLINE); };
    ui_machine m(how);

    std::string const prompt = "Press any key to continue.";
    std::string const system_text = "Required ROM/disk images for the selected system are missing or incorrect. "
                                    "Please acquire the correct files or select a different system.\n\n";
    // Returns the summary and hands the text back through the reference. The check inside is an
    // EXPECT because a fatal assertion cannot be used in a lambda that returns a value.
    auto const audit = [&m](char const *name, std::string &text)
    {
        driver_enumerator drivers(m.machine().options(), name);
        // The enumerator has to be moved onto the named system before the auditor is built on it.
        EXPECT_TRUE(drivers.next());
        media_auditor auditor(drivers);
        media_auditor::summary const summary = auditor.audit_media("R");
        text = launch::make_system_audit_fail_text(auditor, summary);
        return summary;
    };
    std::string text;
    EXPECT_EQ(audit("uiromown", text), media_auditor::SUMMARY_BAD);
    // Each problem file takes one line, and a blank line comes before the prompt. A fully missing
    // set gets neither. In the optional case below there are no file lines, but the line break
    // before the prompt remains.
    EXPECT_EQ(text, system_text + "a.bin (uiroms) - not found\nb.bin - incorrect length\n\n" + prompt);
    EXPECT_EQ(audit("uiroms", text), media_auditor::SUMMARY_SET_MISSING);
    EXPECT_EQ(text, system_text + prompt) << "nothing found: the prompt alone";
    EXPECT_EQ(audit("uiromopt", text), media_auditor::SUMMARY_BEST_DUMP);
    EXPECT_EQ(text, system_text + "\n" + prompt) << "an optional file missing writes no line";
}

TEST_F(Launching, SystemFlagsComeFromTheStaticInformation)
{
    ui_machine m;
    bare_launcher browser(m.ui(), m.container());
    // The reference is kept so that its address can be compared later. The lookup for uiplain
    // comes in between, so the result for the clone must also stay in place while another system
    // is asked for.
    auto const &clone = browser.get_system_flags(driver_uiclone);
    EXPECT_TRUE(clone.machine_flags & machine_flags::NOT_WORKING);
    EXPECT_FALSE(browser.get_system_flags(driver_uiplain).machine_flags & machine_flags::NOT_WORKING);
    EXPECT_EQ(&browser.get_system_flags(driver_uiclone), &clone) << "cached";
}

} // namespace

namespace
{

// Types into the search of the menu on top and returns the text of the entry then selected, or an
// empty string without a menu or selection. Each char becomes one character event, so the text has
// to be plain ASCII.
std::string typed(ui_machine &m, std::string const &text)
{
    for (char ch : text)
        m.machine().ui_input().push_char_event(m.machine().render().ui_target(), char32_t(ch));
    // Runs two frames more than there are characters, so "two" gets five, to let the menu take in
    // the events before the selection is read.
    for (std::size_t i = 0; i <= text.size() + 1; ++i)
        m.frame();
    ui::menu *const top = state(m).top();
    return (top && top->selected_item()) ? top->selected_item()->text() : std::string();
}

// A system with software opens the software browser; its search ranks by short name, title and
// alternate titles, and a two-part item asks for the part before the launch.
TEST_F(Launching, SoftwareBrowserFromTheSystemBrowser)
{
    // The system list is a single instance shared by the whole process. Its cache is dropped
    // before the machine is made and again after the inner scope has destroyed it, so this test
    // neither uses nor leaves behind a list from another setup.
    ui::system_list::instance().reset_cache();
    {
        ui_machine m(settings());
        ui::menu_select_game::force_game_select(m.ui(), m.container());
        m.frame();
        EXPECT_EQ(typed(m, "uiswlist"), "UI Software Lists");
        m.press(ITEM_ID_ENTER);
        // The cast gives null when another kind of menu is on top. The pointer belongs to the menu
        // stack and stays usable while the part menu lies above it, but not after the launch
        // empties the stack.
        auto *const software = dynamic_cast<ui::menu_select_software *>(state(m).top());
        ASSERT_NE(software, nullptr) << "the software browser opened";
        EXPECT_FALSE(m.machine().hard_reset_pending());
        m.frame();
        std::vector<std::string> const shown = texts(*software);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), "[Start empty]");
        std::string line0, line1, line2;
        software->make_topbox_text(line0, line1, line2);
        EXPECT_EQ(line1, "UI Software Lists - select software");
        // Only the fixed end of the line is checked, so the test does not depend on the package
        // count.
        EXPECT_NE(line0.find(" software packages )"), std::string::npos) << line0;

        // The focus key reaches the filter panel (no settings entries here); Down and Enter make
        // "Available" the filter: no ROM folder holds the items, so none is listed.
        m.press(ITEM_ID_TAB);
        EXPECT_EQ(software->focus(), ui::menu_select_launch::LEFT_PANEL);
        m.press(ITEM_ID_UP);
        m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_ENTER);
        // The new filter shows in the items only after a frame, so the list is read after it here
        // and again below.
        m.frame();
        std::vector<std::string> const available = texts(*software);
        EXPECT_TRUE(std::find(available.begin(), available.end(), "Two|cartridge") == available.end())
            << ::testing::PrintToString(available);
        m.press(ITEM_ID_UP);
        m.press(ITEM_ID_ENTER);
        m.frame();
        std::vector<std::string> const all = texts(*software);
        EXPECT_TRUE(std::find(all.begin(), all.end(), "Two|cartridge") != all.end()) << "back to all";
        // Three presses of the focus key lead from the filter panel round to the main list, where
        // the search and Enter below are meant to act.
        for (int i = 0; i < 3; ++i)
            m.press(ITEM_ID_TAB);
        EXPECT_EQ(software->focus(), ui::menu_select_launch::MAIN_LIST);

        EXPECT_EQ(typed(m, "two"), "Two");
        m.press(ITEM_ID_ENTER);
        ASSERT_NE(state(m).top(), nullptr);
        EXPECT_EQ(state(m).top()->title().value_or(""), "Select Software Package Part");
        choose(m, "Flop1");
        // Flop1 is not the first part in the list file, so this value shows that the part chosen
        // in the menu reaches the launch.
        EXPECT_EQ(m.machine().options().value("cart"), std::string("uilista:two:Flop1"));
        EXPECT_TRUE(m.machine().hard_reset_pending());
    }
    ui::system_list::instance().reset_cache();
}

} // namespace
