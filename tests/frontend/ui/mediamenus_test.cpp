// The media menus: the file selector over folders and archives, the new-image and choice
// questions, the image control flows of a plain image device and of a floppy drive, the software
// list menus, the tape deck and the barcode entry screen, and the main menu's rows for them.
#include "frontend/ui/barcode.h"
#include "frontend/ui/filecreate.h"
#include "frontend/ui/filesel.h"
#include "frontend/ui/filemngr.h"
#include "frontend/ui/imgcntrl.h"
#include "frontend/ui/infomenus.h"
#include "frontend/ui/mainmenu.h"
#include "frontend/ui/swlist.h"
#include "frontend/ui/tapectrl.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/imagedevices.h"
#include "menurig.h"
#include "menutest.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"
#include "tests/support/xvfbclipboard.h"

#include "devices/machine/bcreader/bcreader.h"
#include "devices/imagedev/cassette.h"
#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "devices/imagedev/floppy.h"
#include "emu/softlist_dev.h"
#include "emu/uiinput.h"
#include "lib/util/zippath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace zelk::test;
namespace stdfs = std::filesystem;

namespace
{

// Null when no menu is open, which the tests below use as the sign that a flow has closed. Code
// that dereferences the result needs a menu to be up at that moment.
ui::menu *top(ui_machine &m)
{
    return menu_state(m).top();
}

// Types the characters as the window layer posts them, one frame each.
void type(ui_machine &m, std::u32string_view text)
{
    // The frame after each character lets the menu handle it before the next one arrives, so tests
    // may look at the state between two calls. Backspace travels the same way as the character 8:
    // typing n of them takes n characters off a name or a search.
    for (char32_t ch : text)
    {
        m.machine().ui_input().push_char_event(m.machine().render().ui_target(), ch);
        m.frame();
    }
}

// Declared ahead of its definition beside the floppy tests, because the test of the choice menus
// needs a machine with a drive before that point.
ui_machine_settings with_floppy();

// A key pressed and released, then one more frame: a menu pushed by the press is active then,
// and a key held over a push does not count as pressed.
void hit(ui_machine &m, input_item_id id)
{
    m.press(id);
    m.frame();
}

// Selects the row with the text and presses Return on it.
void choose(ui_machine &m, std::string const &text)
{
    // Fetched once and used up to the press of Return, which may close or replace the menu.
    // Nothing after that key touches the pointer.
    ui::menu *const menu = top(m);
    // A failed ASSERT in a helper leaves the helper alone, not the test that called it. The caller
    // runs on with nothing chosen, so its own expectations must notice that.
    ASSERT_NE(menu, nullptr);
    ui::menu_item const *const row = find_row(*menu, text);
    ASSERT_NE(row, nullptr) << text << " in " << ::testing::PrintToString(menu_rows(*menu));
    for (std::size_t i = 0; i < menu->items().size(); ++i)
        if (&menu->items()[i] == row)
        {
            // By position: several rows may share a null reference.
            while (menu->selected_index() != int(i))
                hit(m, menu->selected_index() < int(i) ? ITEM_ID_DOWN : ITEM_ID_UP);
        }
    // Goes through hit, so one extra frame has passed when choose returns and a menu opened by the
    // choice can be inspected at once with top and rows_of.
    hit(m, ITEM_ID_ENTER);
}

// Sets the selection through the row's reference and presses no key. A reference cannot tell apart
// rows that share one, so this suits rows with a reference of their own; choose walks by position
// for the others. A menu must be open, as top is dereferenced unchecked.
void select_row(ui_machine &m, std::string const &text)
{
    ui::menu_item const *const row = find_row(*top(m), text);
    ASSERT_NE(row, nullptr) << text;
    top(m)->set_selection(row->ref());
}

// Gives one string per row in display order: the text, then " | " and the subtext where there is
// one, with "---" for a separator. With no menu open the result is empty, so comparing against
// expected rows fails instead of crashing.
std::vector<std::string> rows_of(ui_machine &m)
{
    return top(m) ? menu_rows(*top(m)) : std::vector<std::string>{};
}

// Leaves out the subtext, so rows of equal text look alike here. Tests over such rows, like the
// two software items described as "Same", read the subtext of the selected item as well. Needs an
// open menu.
std::string selected_text(ui_machine &m)
{
    ui::menu_item const *const item = top(m)->selected_item();
    return item ? item->text() : std::string();
}

// Creates the parent folders first, so a nested path such as "sub/disk.img" works in an empty
// folder. Tests that care about neither content nor size take the one default byte.
void make_file(std::string const &path, std::string_view data = "x")
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    write_file(path, data);
}

// Collation follows the environment's locale; the tests pin C.UTF-8.
class MediaMenus : public ::testing::Test
{
protected:
    // m_previous copies the global locale before the body replaces it, so the destructor has the
    // right one to put back.
    MediaMenus() : m_previous(std::locale())
    {
        // A named locale set this way also becomes the C library's locale, so collation through
        // either interface follows it. Constructing it throws where the system does not provide
        // C.UTF-8, and the test then fails before its body runs.
        std::locale::global(std::locale("C.UTF-8"));
        // The message text is static and outlives each machine. Without clearing it, a message
        // left by an earlier test could satisfy an expectation in this one.
        zelk_ui_manager::messagebox_poptext.clear();
    }
    // Puts the saved locale back, so tests in the same program that do not use this fixture are
    // not affected by the pinned one.
    ~MediaMenus() override { std::locale::global(m_previous); }

    std::locale m_previous;
    temp_folder m_folder;
};

// Names whose order the collation decides: accents, case, digits and punctuation.
std::vector<std::string> const COLLATED_NAMES{"Zebra", "apple",  "\u00c4pfel", "\u00e9clair", "eclair",
                                              "10",    "9",      "_under",     "-dash",       "a b",
                                              "Apple", "\u00df", "z\u00fcrich"};

// The names as Python's locale.strxfrm orders them under C.UTF-8.
std::vector<std::string> python_sorted(temp_folder const &folder, std::vector<std::string> const &names)
{
    // The list goes into the given folder itself. A test that shows files from the same temporary
    // folder should therefore show a subfolder, as the file selector test does with "list";
    // otherwise "names.txt" could turn up among its rows.
    std::string const list = folder / "names.txt";
    std::string text;
    // Every name ends in a line feed, the last one too. Splitting "a\nb\n" gives "a", "b" and an
    // empty piece, and the script's [:-1] drops that piece; without the final line feed it would
    // drop a real name.
    for (std::string const &name : names)
        text += name + "\n";
    write_file(list, text);
    // The names travel in a file and not as arguments, so spaces and accents need no shell quoting
    // and "-dash" cannot be read as an option. The single quotes around the script keep the shell
    // from touching the double quotes inside it.
    command_result const sorted =
        run_command(std::string(ZELK_PYTHON3) +
                    " -c 'import locale,sys; locale.setlocale(locale.LC_ALL, \"C.UTF-8\"); "
                    "n = open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\n\")[:-1]; "
                    "sys.stdout.write(\"\".join(x + \"\\n\" for x in sorted(n, key=locale.strxfrm)))' " +
                    shell_quote(list));
    std::vector<std::string> result;
    // Cuts the output at each line feed and ignores whatever follows the last one. A run that
    // printed nothing gives an empty vector, which the callers' comparisons with the full set of
    // names then expose.
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = sorted.out.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(sorted.out.substr(start, end - start));
    return result;
}

// The file selector alone, over a folder of the test's own.
class FileSelector : public MediaMenus
{
protected:
    // The three flags decide whether "[empty slot]", "[software list]" and "[create]" are offered.
    // The menu writes its answer into the fixture's members, which outlive it because the machine
    // is a local of the test body.
    ui::menu_file_selector &open(ui_machine &m, bool empty, bool softlist, bool create)
    {
        // No expected result has this value, so finding -1 afterwards shows that the selector
        // closed, or stayed open, without an answer. It also wipes the answer of an earlier open
        // in the same test.
        m_result = -1;
        return show_menu(m, std::make_unique<ui::menu_file_selector>(m.ui(), m.container(), nullptr, m_directory,
                                                                     m_file, empty, softlist, create, m_result));
    }

    // Used in both directions: the folder the selector starts in, and then the folder the user has
    // moved to. A test that opens the selector twice continues from there unless it sets the
    // member again.
    std::string m_directory;
    // On the way in, the file whose row is to be selected if the folder holds it; on the way out,
    // the full path of the chosen file.
    std::string m_file;
    int m_result = -1;
};

TEST_F(FileSelector, SpecialEntriesDrivesThenTheSortedListing)
{
    // Under C.UTF-8 the order is that of the code points: capitals, then the underscore, then
    // small letters. That gives "A.img", "Zed", "_under", "b.img". The folder "c" lands between
    // "b.img" and "d.bin", so folders are sorted in among the files and not grouped.
    for (char const *name : {"b.img", "A.img", "d.bin", "Zed", "_under"})
        make_file(m_folder / name);
    stdfs::create_directory(m_folder.path() / "c");
    m_directory = m_folder.str();
    ui_machine m;
    ui::menu_file_selector &selector = open(m, true, true, true);
    EXPECT_EQ(menu_rows(selector),
              (std::vector<std::string>{"[empty slot]", "[create]", "[software list]", "/ | [DRIVE]", ".. | [DIR]",
                                        "A.img | [FILE]", "Zed | [FILE]", "_under | [FILE]", "b.img | [FILE]",
                                        "c | [DIR]", "d.bin | [FILE]", "Return to Previous Menu"}));
    // Nothing in m_file matches a row yet, so the software list entry is preferred, although other
    // special entries stand above it.
    EXPECT_EQ(selected_text(m), "[software list]");
    EXPECT_NE(selector.proc_flags() & ui::menu::PF_IGNOREPAUSE, 0u);
    close_menus(m);

    // A name differing from the file only in case is the candidate, wherever sorting puts it.
    m_file = "B.IMG";
    open(m, true, true, true);
    // The options are the same as in the first opening, where "[software list]" was selected. A
    // matching file therefore takes precedence over that entry.
    EXPECT_EQ(selected_text(m), "b.img");
    close_menus(m);

    // Neither the software list nor a match: the first entry listed after "..".
    m_file.clear();
    m_directory = m_folder / "c";
    make_file(m_folder / "c/only.img");
    open(m, true, false, false);
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"[empty slot]", "/ | [DRIVE]", ".. | [DIR]", "only.img | [FILE]",
                                                    "Return to Previous Menu"}));
    EXPECT_EQ(selected_text(m), "only.img");
}

TEST_F(FileSelector, TheOrderIsPythonsUnderTheSameLocale)
{
    // The names get a folder of their own, so the list file that python_sorted writes beside it
    // cannot join the rows.
    stdfs::create_directory(m_folder.path() / "list");
    for (std::string const &name : COLLATED_NAMES)
        make_file(m_folder / ("list/" + name));
    m_directory = m_folder / "list";
    ui_machine m;
    open(m, false, false, false);
    std::vector<std::string> listed;
    // Takes the file rows alone, so the drive, the parent folder and the return row stay out of
    // the comparison.
    for (ui::menu_item const &item : top(m)->items())
        if (item.subtext() == "[FILE]")
            listed.push_back(item.text());
    std::vector<std::string> const expected = python_sorted(m_folder, COLLATED_NAMES);
    // Checked before the orders are compared: if the Python run failed, the expected list would be
    // empty, and this line says so more plainly than a mismatch of two lists would.
    ASSERT_EQ(expected.size(), COLLATED_NAMES.size());
    EXPECT_EQ(listed, expected);
}

TEST_F(FileSelector, ChoosingWritesTheResultAndMovesBetweenFolders)
{
    // "sub" gets a file so that moving into it has something to select; "gone" exists just long
    // enough to be listed.
    make_file(m_folder / "sub/disk.img");
    stdfs::create_directory(m_folder.path() / "gone");
    m_directory = m_folder.str();
    ui_machine m;
    open(m, true, false, true);

    // A folder that vanished after listing: the error for a second, nothing moves.
    stdfs::remove(m_folder.path() / "gone");
    choose(m, "gone");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Error accessing " + (m_folder / "gone"));
    // The folder variable must still name the old folder. A selector that stored the new path
    // before opening it would be left showing rows of one folder under the name of another.
    EXPECT_EQ(m_directory, m_folder.str());

    choose(m, "sub");
    // Entering a folder through its row stores the path without a trailing slash. The path box,
    // tested further down, stores one with it.
    EXPECT_EQ(m_directory, m_folder / "sub");
    EXPECT_EQ(selected_text(m), "disk.img");
    choose(m, "disk.img");
    EXPECT_EQ(m_result, ui::menu_file_selector::SELECTOR_RESULT_FILE);
    EXPECT_EQ(m_file, m_folder / "sub/disk.img");
    // Choosing a file closes the selector, and no other menu was below it.
    EXPECT_EQ(top(m), nullptr);

    struct special_case
    {
        char const *row;
        int result;
    };
    // Every special entry closes the selector with its own result code, so each case opens a new
    // one. The selector still starts in "sub", where the earlier choice left m_directory.
    for (special_case const c :
         {special_case{"[empty slot]", ui::menu_file_selector::SELECTOR_RESULT_EMPTY},
          special_case{"[create]", ui::menu_file_selector::SELECTOR_RESULT_CREATE},
          special_case{"[software list]", ui::menu_file_selector::SELECTOR_RESULT_SOFTWARE_LIST}})
    {
        open(m, true, true, true);
        choose(m, c.row);
        EXPECT_EQ(m_result, c.result) << c.row;
    }

    // A folder that cannot be listed: the special entries and drives alone, no "[create]".
    m_directory = m_folder / "missing";
    open(m, true, true, true);
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"[empty slot]", "[software list]", "/ | [DRIVE]", "Return to Previous Menu"}));
}

// FIFOs and devices (behind links too, and named like archives) are listed as what they are
// and never chosen: reading them would stall the machine or never end.
TEST_F(FileSelector, FifosAndDevicesAreListedAsOtherAndNeverChosen)
{
    make_file(m_folder / "disk.img");
    // One pipe has the name of an image and the other that of an archive, so a check that went by
    // the extension would be caught by either. Creating them does not block; opening one for
    // reading with no writer would.
    for (char const *name : {"pipe.img", "fake.zip"})
        ASSERT_EQ(::mkfifo((m_folder / name).c_str(), 0600), 0);
    // /dev/zero never reports an end of file. Going through a link checks that the kind is taken
    // from the target and not from the link itself.
    stdfs::create_symlink("/dev/zero", m_folder.path() / "zero.img");
    m_directory = m_folder.str();
    ui_machine m;
    open(m, false, false, false);
    // "fake.zip" is "[OTHER]" here, whereas a regular file with an archive's extension is listed
    // as "[DIR]" in the archive test below. The kind of file therefore has to be settled before
    // the extension is considered.
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"/ | [DRIVE]", ".. | [DIR]", "disk.img | [FILE]", "fake.zip | [OTHER]",
                                        "pipe.img | [OTHER]", "zero.img | [OTHER]", "Return to Previous Menu"}));
    for (char const *name : {"pipe.img", "zero.img", "fake.zip"})
    {
        choose(m, name);
        // The selector has to refuse without answering: no result, the file named in the message,
        // the same kind of menu still on top and the folder unchanged. The next name in the loop
        // is then chosen from that same selector.
        EXPECT_EQ(m_result, -1) << name;
        EXPECT_EQ(zelk_ui_manager::messagebox_poptext, (m_folder / name) + ": not a regular file");
        EXPECT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr) << name;
        EXPECT_EQ(m_directory, m_folder.str());
    }
}

TEST_F(FileSelector, ThePathBoxOpensTheFolderOfTheComponentUnderThePointer)
{
    stdfs::create_directories(m_folder.path() / "one/two");
    m_directory = m_folder / "one/two";
    // A copy, because the click at the end of the test makes the selector change m_directory while
    // the expected targets are still computed from the original path.
    std::string const shown = m_directory;
    ui_machine m;
    ui::menu_file_selector &selector = open(m, false, false, false);
    render_target &target = *m.machine().render().ui_target();

    // The path is the topmost line of glyphs, one glyph a character.
    m.frame();
    // Nothing exposes where the path is drawn, so the test finds it in the frame's drawing: it
    // collects the rectangles of the items flagged as characters, keeps the topmost line and sorts
    // it from left to right. Entry i is then character i of the path.
    std::vector<render_bounds> glyphs;
    for (render_container::item const *item = m.container().items().first(); item; item = item->next())
        if (item->internal() & render_container::INTERNAL_FLAG_CHAR)
            glyphs.push_back(item->bounds());
    ASSERT_FALSE(glyphs.empty());
    float const top_row =
        std::min_element(glyphs.begin(), glyphs.end(), [](auto const &a, auto const &b) { return a.y0 < b.y0; })->y0;
    // Comparing the floats exactly works because the glyphs of one line are expected to share the
    // same top edge. If they did not, the count checked below would come out short.
    std::erase_if(glyphs, [top_row](render_bounds const &b) { return b.y0 != top_row; });
    std::sort(glyphs.begin(), glyphs.end(), [](auto const &a, auto const &b) { return a.x0 < b.x0; });
    // The indexing below rests on this. The size of the string counts bytes, so a folder whose
    // path held multibyte characters would fail here and not give confusing targets later.
    ASSERT_EQ(glyphs.size(), shown.size());

    // Gives the centre of a glyph in pixels. Bounds are fractions of the target, so a glyph from
    // 0.25 to 0.27 on a target 640 wide has its centre at 0.26 * 640 = 166.4, cut to 166.
    auto const point = [&](std::size_t i)
    {
        render_bounds const &b = glyphs[i];
        return std::pair{s32((b.x0 + b.x1) * 0.5f * float(target.width())),
                         s32((b.y0 + b.y1) * 0.5f * float(target.height()))};
    };
    for (std::size_t i = 0; i < shown.size(); ++i)
    {
        auto const [x, y] = point(i);
        m.machine().ui_input().push_mouse_move_event(&target, x, y);
        m.frame();
        // A separator opens nothing, nor does the last component, the folder shown.
        std::string::size_type const next = shown.find('/', i);
        // For "/a/one/two" and the "n" of "one" at 4, the next separator is at 6 and the target is
        // the first seven characters, "/a/one/". Over "two" no separator follows, so the target is
        // empty, as it is over each "/".
        std::string const expected = (shown[i] == '/' || next == std::string::npos) ? "" : shown.substr(0, next + 1);
        EXPECT_EQ(selector.path_target(), expected) << "over character " << i << " of " << shown;
    }
    // Once the pointer has left the window, no component may stay marked, or a later click could
    // act on a stale target.
    m.machine().ui_input().push_mouse_leave_event(&target);
    m.frame();
    EXPECT_EQ(selector.path_target(), "");

    // A click on "one" opens it.
    auto const [x, y] = point(shown.rfind("one"));
    // The move gets a frame of its own, so the component under the pointer is known before the
    // button goes down. Press and release then arrive together in the next frame.
    m.machine().ui_input().push_mouse_move_event(&target, x, y);
    m.frame();
    m.machine().ui_input().push_mouse_down_event(&target, x, y);
    m.machine().ui_input().push_mouse_up_event(&target, x, y);
    m.frame();
    m.frame();
    // The trailing slash comes from the target, which includes the separator after the component.
    // The reference to the selector stays good, because moving to another folder keeps the same
    // menu and only lists it anew.
    EXPECT_EQ(m_directory, m_folder / "one/");
    EXPECT_NE(find_row(selector, "two"), nullptr);
}

TEST_F(FileSelector, ArchivesByOutsideMakersListAsFolders)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("7zz");
    // The files to pack live outside the listed folder, so the rows hold the archives alone.
    temp_folder source;
    make_file(source / "x.img", "zip member");
    make_file(source / "inner/y.img", "nested");
    // The tools run inside the source folder, which stores the members as "x.img" and
    // "inner/y.img" with no leading path. Packed by absolute path, the archives would open on a
    // chain of parent folders instead.
    ASSERT_EQ(run_command("cd " + shell_quote(source.str()) + " && zip -qr " + shell_quote(m_folder / "a.zip") +
                          " x.img inner")
                  .status,
              0);
    ASSERT_EQ(run_command("cd " + shell_quote(source.str()) + " && 7zz a -bd -bso0 " + shell_quote(m_folder / "b.7z") +
                          " x.img inner")
                  .status,
              0);
    // The extension alone makes this a "[DIR]" row; the content is not looked at until the row is
    // opened.
    make_file(m_folder / "broken.zip", "not an archive at all");
    ui_machine m;
    for (char const *archive : {"a.zip", "b.7z"})
    {
        // The pass before left the selector's folder inside its archive, so the starting folder
        // has to be set again.
        m_directory = m_folder.str();
        open(m, true, false, true);
        EXPECT_EQ(rows_of(m),
                  (std::vector<std::string>{"[empty slot]", "[create]", "/ | [DRIVE]", ".. | [DIR]", "a.zip | [DIR]",
                                            "b.7z | [DIR]", "broken.zip | [DIR]", "Return to Previous Menu"}));
        // One pass is enough for the damaged archive. The comparison goes through std::string
        // because comparing two char pointers would compare addresses and not the text.
        if (archive == std::string("a.zip"))
        {
            // A damaged archive lists as a folder that does not open.
            choose(m, "broken.zip");
            EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Error accessing " + (m_folder / "broken.zip"));
        }
        choose(m, archive);
        EXPECT_EQ(rows_of(m), (std::vector<std::string>{"[empty slot]", "/ | [DRIVE]", ".. | [DIR]", "inner | [DIR]",
                                                        "x.img | [FILE]", "Return to Previous Menu"}))
            << "no [create] inside " << archive;
        choose(m, "x.img");
        ASSERT_EQ(m_result, ui::menu_file_selector::SELECTOR_RESULT_FILE);
        util::core_file::ptr file;
        std::string revised;
        // m_file names a member by a path that runs through the archive, such as "a.zip/x.img"
        // below the folder, which an ordinary open cannot follow. zippath_fopen finds the archive
        // within the path and opens the member. It returns an error condition, so false means
        // success.
        ASSERT_FALSE(util::zippath_fopen(m_file, OPEN_FLAG_READ, file, revised)) << m_file;
        std::string bytes(10, '\0');
        std::size_t actual = 0;
        file->read_at(0, bytes.data(), bytes.size(), actual);
        // The buffer holds the ten bytes of "zip member". Cutting it to the count actually read
        // makes a short read fail the comparison instead of being padded with zero bytes.
        EXPECT_EQ(bytes.substr(0, actual), "zip member") << archive;
    }
}

TEST_F(FileSelector, TypeAheadFindsTheLongestPrefixAndCancelClearsItFirst)
{
    for (char const *name : {"alpha.img", "beta.img", "betamax.img", "Bravo.img", "gamma.img"})
        make_file(m_folder / name);
    // Enough files that the found row lies below the first screen.
    for (int i = 0; i < 60; ++i)
        make_file(m_folder / ("c" + std::to_string(100 + i)));
    m_directory = m_folder.str();
    ui_machine m;
    ui::menu_file_selector &selector = open(m, true, false, false);
    // One row of the script below: the character typed, then the whole search text and the
    // selected row expected after it. The steps build on each other, so their order matters.
    struct step
    {
        char32_t typed;
        char const *search;
        char const *selected;
    };
    // From "alpha.img": "b" moves to the first b in display order ("Bravo.img" sorts before
    // "beta.img" by code point), "e" to the longest prefix, "T" keeps it (case ignored), "x"
    // keeps the best (score 3 for both "beta" entries, earliest wins), backspace keeps it.
    select_row(m, "alpha.img");
    // With "beTa" both "beta.img" and "betamax.img" match four characters and the earlier one
    // stays. The "m" makes five for "betamax.img", which takes the selection. The 8 is a
    // backspace, and the control character 1 at the end must not enter the search.
    step const steps[] = {{U'b', "b", "Bravo.img"},       {U'e', "be", "beta.img"},
                          {U'T', "beT", "beta.img"},      {U'a', "beTa", "beta.img"},
                          {U'm', "beTam", "betamax.img"}, {U'x', "beTamx", "betamax.img"},
                          {8, "beTam", "betamax.img"},    {U'\x01', "beTam", "betamax.img"}};
    for (step const &s : steps)
    {
        type(m, std::u32string(1, s.typed));
        EXPECT_EQ(selector.search(), s.search);
        EXPECT_EQ(selected_text(m), s.selected) << s.search;
        EXPECT_EQ(zelk_ui_manager::messagebox_poptext, s.search);
    }
    // Below the first screen: scrolled so the row stands mid-view.
    type(m, U"\b\b\b\b\bc13");
    // The five backspaces first remove "beTam". "c13" then fits c130 to c139 equally well, and the
    // earliest of them is selected.
    EXPECT_EQ(selected_text(m), "c130");
    m.frame();
    // Half the view is rounded down: with 21 lines shown and row 40 selected, the first line shown
    // is 40 - 10 = 30.
    EXPECT_EQ(selector.first_shown(), selector.selected_index() - selector.shown_lines() / 2);

    // Backspace on an empty search shows nothing.
    type(m, U"\b\b\b");
    EXPECT_EQ(selector.search(), "");
    // A marker text. Were the message merely cleared, an empty message posted by the backspace
    // could not be told from no message at all.
    zelk_ui_manager::messagebox_poptext = "unchanged";
    type(m, U"\b");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "unchanged");

    // Cancel empties the search and stays; a second cancel closes without an answer.
    type(m, U"al");
    hit(m, ITEM_ID_ESC);
    // Compared by address: it must be the very same selector and not a new one opened in its
    // place.
    EXPECT_EQ(top(m), &selector);
    EXPECT_EQ(selector.search(), "");
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(top(m), nullptr);
    EXPECT_EQ(m_result, -1);
}

TEST_F(MediaMenus, NewImageNameProposesEditsAndChecksTheExtension)
{
    ui_machine m;
    std::string directory = m_folder.str();
    // The last path component alone is proposed, so the folder part here need not exist.
    std::string file = "/some/where/disk.img";
    bool accepted = false;
    auto const &create =
        show_menu(m, std::make_unique<ui::menu_file_create>(m.ui(), m.container(), nullptr, directory, file, accepted));
    // The flag was false before the menu was opened, so the menu sets it itself. It counts as
    // accepted from then on, and backing out at the end of the test is what turns it false.
    EXPECT_TRUE(accepted);
    EXPECT_EQ(create.name(), "disk.img") << "the last file's name, extension kept";
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"New Image Name: | disk.img_", "---", "Create", "Return to Previous Menu"}));

    // Typing edits only while the name row is selected; "/" and ":" never enter a name.
    type(m, U"\b\b\b\b");
    type(m, U"a/b:c");
    // Four backspaces reduce "disk.img" to "disk". Of "a/b:c" the two separators are dropped and
    // the letters appended.
    EXPECT_EQ(create.name(), "diskabc");
    hit(m, ITEM_ID_DOWN);
    EXPECT_EQ(selected_text(m), "Create");
    EXPECT_EQ(rows_of(m)[0], "New Image Name: | diskabc") << "no cursor away from the name";
    type(m, U"zz\b");
    EXPECT_EQ(create.name(), "diskabc");
    hit(m, ITEM_ID_UP);

    struct name_case
    {
        std::u32string typed;
        bool accepted;
    };
    // A dot counts as the start of an extension when at least one character follows it. "a." ends
    // in its one dot and is refused; ".a" has one character after it; in "a.b." the first dot is
    // followed by "b." and suffices although the name ends in a dot.
    name_case const cases[] = {{U"abc", false}, {U"a.", false}, {U".a", true}, {U"a.b.", true}, {U"new.img", true}};
    for (name_case const &c : cases)
    {
        // Fetched again in each pass: a refused name leaves the same menu up, while an accepted
        // one closed it and a new menu was shown.
        auto *const current = dynamic_cast<ui::menu_file_create *>(top(m));
        ASSERT_NE(current, nullptr);
        // Clears what the menu holds, either the name refused just before or the last accepted
        // file proposed by a new menu. One backspace per byte is right because the names here are
        // ASCII.
        type(m, std::u32string(current->name().size(), U'\b'));
        type(m, c.typed);
        // Two refusals follow each other, so without this the message of the first could pass for
        // that of the second.
        zelk_ui_manager::messagebox_poptext.clear();
        hit(m, ITEM_ID_ENTER);
        if (c.accepted)
        {
            EXPECT_EQ(top(m), nullptr);
            EXPECT_EQ(file, std::string(c.typed.begin(), c.typed.end()));
            EXPECT_TRUE(accepted);
            // Gives the next case a menu to type into. The one opened after the last case serves
            // the length check below.
            show_menu(
                m, std::make_unique<ui::menu_file_create>(m.ui(), m.container(), nullptr, directory, file, accepted));
        }
        else
        {
            EXPECT_EQ(top(m), current);
            EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Please enter a file extension too");
        }
    }
    // Names stop at 255 bytes however much is typed.
    auto &fresh = *dynamic_cast<ui::menu_file_create *>(top(m));
    // The menu opens with "new.img" proposed, so seven bytes are in use and 248 of the 300
    // characters fit.
    type(m, std::u32string(300, U'n'));
    EXPECT_EQ(fresh.name().size(), ui::menu_file_create::MAX_NAME);
    hit(m, ITEM_ID_ESC);
    EXPECT_FALSE(accepted) << "backing out";
    EXPECT_EQ(file, "new.img") << "the last accepted name stays";
}

TEST_F(MediaMenus, TheChoiceMenusAnswerOnce)
{
    ui_machine m(with_floppy());
    floppy_image_device *drive = nullptr;
    // Takes the first floppy drive found and ignores later ones. The menus tested here need no
    // mounted disk; the drive just supplies real lists of formats and contents.
    for (device_t &device : device_enumerator(m.machine().root_device()))
        if (!drive)
            drive = dynamic_cast<floppy_image_device *>(&device);
    ASSERT_NE(drive, nullptr);

    // Starts as true so that the next check shows the menu itself setting "No" when it opens.
    // Closing it with cancel therefore means "No".
    bool yes = true;
    show_menu(m, std::make_unique<ui::menu_confirm_save_as>(m.ui(), m.container(), &yes));
    EXPECT_FALSE(yes);
    EXPECT_EQ(selected_text(m), "No");
    hit(m, ITEM_ID_ESC);
    EXPECT_FALSE(yes);
    show_menu(m, std::make_unique<ui::menu_confirm_save_as>(m.ui(), m.container(), &yes));
    choose(m, "Yes");
    EXPECT_TRUE(yes);

    struct rw_case
    {
        bool in_place;
        std::vector<std::string> rows;
    };
    rw_case const rw_cases[] = {
        {true,
         {"Select access mode", "Read-only", "Read-write", "Read this image, write to another image",
          "Read this image, write to diff", "Return to Previous Menu"}},
        {false,
         {"Select access mode", "Read-only", "Read this image, write to another image",
          "Read this image, write to diff", "Return to Previous Menu"}},
    };
    for (rw_case const &c : rw_cases)
    {
        int answer = -1;
        show_menu(m, std::make_unique<ui::menu_select_rw>(m.ui(), m.container(), c.in_place, answer));
        EXPECT_EQ(rows_of(m), c.rows);
        EXPECT_EQ(selected_text(m), "Read-only");
        // This row is the fourth in the first case and the third in the second, where "Read-write"
        // is missing. The same answer in both shows that it does not depend on the row's position.
        choose(m, "Read this image, write to another image");
        EXPECT_EQ(answer, ui::menu_select_rw::RW_WRITE_OTHER);
    }

    // The separator stands after the matching formats only when others follow.
    std::vector<floppy_image_format_t const *> const &all = drive->get_formats();
    ASSERT_GE(all.size(), 5u);
    std::vector<floppy_image_format_t const *> const five(all.begin(), all.begin() + 5);
    struct format_case
    {
        // How many formats at the front of the list match the file's extension; the menu relies on
        // the caller having sorted those first.
        int matching;
        // Counted in rows, and the heading is row 0: with two matching formats in rows 1 and 2,
        // the separator is row 3.
        int separator_at; // -1 for none
    };
    for (format_case const c : {format_case{2, 3}, format_case{0, -1}, format_case{5, -1}})
    {
        floppy_image_format_t const *chosen = nullptr;
        show_menu(m, std::make_unique<ui::menu_select_format>(m.ui(), m.container(), five, c.matching, &chosen));
        std::vector<std::string> const rows = rows_of(m);
        // Heading, five formats and the return row make seven; the separator is the eighth.
        ASSERT_EQ(rows.size(), std::size_t(c.separator_at < 0 ? 7 : 8)) << c.matching;
        EXPECT_EQ(rows[0], "Select image format");
        for (std::size_t i = 1; i + 1 < rows.size(); ++i)
            EXPECT_EQ(rows[i] == "---", int(i) == c.separator_at) << c.matching << " row " << i;
        EXPECT_EQ(rows[1], std::string(five[0]->description()) + " | " + five[0]->name());
        // The last format stands below the separator when there is one. Getting exactly that
        // format back shows that the separator does not shift the choice.
        choose(m, five[4]->description());
        EXPECT_EQ(chosen, five[4]);
    }

    // The first contents has a null reference and is chosen like the others.
    std::vector<floppy_image_device::fs_info> const &fs = drive->get_fs_list();
    ASSERT_GE(fs.size(), 2u);
    int contents = -1;
    // The vector holds references into the drive's own list, not copies, so the drive has to
    // outlive the menu. The answer is an index into this vector.
    show_menu(m, std::make_unique<ui::menu_select_floppy_init>(
                     m.ui(), m.container(),
                     std::vector<std::reference_wrapper<floppy_image_device::fs_info const>>{fs[0], fs[1]}, &contents));
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{
                              "Select initial contents", std::string(fs[0].m_description) + " | " + fs[0].m_name,
                              std::string(fs[1].m_description) + " | " + fs[1].m_name, "Return to Previous Menu"}));
    // Row 0 is the heading, so the first selectable row is 1, while the answer for it is 0.
    EXPECT_EQ(top(m)->selected_index(), 1);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(contents, 0);
    // With nothing to offer the menu still opens, and its heading and return row are all it shows.
    show_menu(m, std::make_unique<ui::menu_select_floppy_init>(
                     m.ui(), m.container(), std::vector<std::reference_wrapper<floppy_image_device::fs_info const>>{},
                     &contents));
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"Select initial contents", "Return to Previous Menu"}));
}

// A plain image device of the test's access and interface, below the root as "img".
ui_machine_settings with_image(bool creatable, char const *interface)
{
    ui_machine_settings how;
    // Captured by value because the function runs later, when the machine is built. For the
    // interface this copies the pointer alone, so callers must pass a string that lives that long;
    // the literals used here do.
    how.configure = [creatable, interface](machine_config &config, device_t &owner)
    {
        // Named so that it lives to the end of the function. An unnamed temporary would be gone
        // before the device is added.
        auto const token = config.begin_configuration(owner);
        dynamic_cast<test_image_device &>(*config.device_add("img", TEST_IMAGE_DEVICE, 0))
            .set_access(true, true, creatable)
            .set_interface(interface);
    };
    return how;
}

// For machines configured with an "img" device, which are those of with_image and of
// SoftwareMenus. Casting to a reference makes a device of another type throw instead of yielding
// null.
test_image_device &image_of(ui_machine &m)
{
    return dynamic_cast<test_image_device &>(*m.machine().root_device().subdevice("img"));
}

// Starts the whole flow. The returned menu is the flow itself, which asks through menus it opens
// above it, so the top menu is normally one of those questions and the flow is its parent.
ui::menu_control_device_image &control(ui_machine &m, device_image_interface &image)
{
    return show_menu(m, std::make_unique<ui::menu_control_device_image>(m.ui(), m.container(), image));
}

// Keeps the rows that begin with a bracket. File rows have their bracketed kind after the name and
// do not qualify.
std::vector<std::string> specials(ui_machine &m)
{
    std::vector<std::string> result;
    for (std::string const &row : rows_of(m))
        if (!row.empty() && row.front() == '[')
            result.push_back(row);
    return result;
}

TEST_F(MediaMenus, TheFileSelectorOffersWhatTheDeviceTakes)
{
    struct offer_case
    {
        bool creatable;
        char const *interface;
        std::vector<std::string> rows;
    };
    // The two offers are independent: "[create]" follows the access of the device and "[software
    // list]" its having an interface. "[empty slot]" is there in all four cases.
    offer_case const cases[] = {
        {false, nullptr, {"[empty slot]"}},
        {true, nullptr, {"[empty slot]", "[create]"}},
        {false, "swa", {"[empty slot]", "[software list]"}},
        {true, "swa", {"[empty slot]", "[create]", "[software list]"}},
    };
    for (offer_case const &c : cases)
    {
        // Access and interface are fixed while the machine is configured, so each case builds a
        // machine of its own.
        ui_machine m(with_image(c.creatable, c.interface));
        image_of(m).set_working_directory(m_folder.str());
        control(m, image_of(m));
        EXPECT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
        EXPECT_EQ(specials(m), c.rows) << c.creatable << " " << (c.interface ? c.interface : "none");
    }
}

TEST_F(MediaMenus, TheImageFlowMountsCreatesAndUnloads)
{
    make_file(m_folder / "a.img");
    stdfs::create_directory(m_folder.path() / "dir.img");
    ASSERT_EQ(::mkfifo((m_folder / "pipe.img").c_str(), 0600), 0);
    ui_machine m(with_image(true, nullptr));
    test_image_device &image = image_of(m);
    image.set_working_directory(m_folder.str());

    // Mounting a file pops the flow.
    control(m, image);
    choose(m, "a.img");
    EXPECT_EQ(image.m_loads, 1);
    ASSERT_TRUE(image.exists());
    EXPECT_EQ(std::string(image.filename()), m_folder / "a.img");
    EXPECT_EQ(top(m), nullptr);

    // The next flow starts in the mounted file's folder; "[empty slot]" unloads.
    control(m, image);
    // The trailing slash shows that the folder is the path of the mounted file cut after its last
    // separator.
    EXPECT_EQ(m_folder.str() + "/", dynamic_cast<ui::menu_control_device_image *>(top(m)->parent())->directory());
    choose(m, "[empty slot]");
    EXPECT_EQ(image.m_unloads, 1);
    EXPECT_FALSE(image.exists());

    // Over an existing file: the question, and "No" goes back to the file selector.
    control(m, image);
    choose(m, "[create]");
    ASSERT_NE(dynamic_cast<ui::menu_file_create *>(top(m)), nullptr);
    // Typed without clearing anything, since no file is mounted and no name is proposed yet.
    type(m, U"a.img");
    hit(m, ITEM_ID_ENTER);
    ASSERT_NE(dynamic_cast<ui::menu_confirm_save_as *>(top(m)), nullptr);
    choose(m, "No");
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    EXPECT_EQ(image.m_creates, 0);

    // Over a folder: refused for five seconds, back to the file selector.
    choose(m, "[create]");
    // The flow proposes the name from the attempt before, so each attempt first removes it: five
    // characters for "a.img" here, seven for "dir.img" and eight for "pipe.img" further down.
    type(m, std::u32string(5, U'\b'));
    type(m, U"dir.img");
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Cannot save over directory");
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);

    // A FIFO is neither mounted nor created over: named, back to the file selector.
    choose(m, "pipe.img");
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    choose(m, "[create]");
    type(m, std::u32string(7, U'\b'));
    type(m, U"pipe.img");
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, (m_folder / "pipe.img") + ": not a regular file");
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    // Still the one load from the start of the test: neither choosing the pipe nor naming it as a
    // new image may reach the device.
    EXPECT_EQ(image.m_loads, 1);
    EXPECT_EQ(image.m_creates, 0);

    // Backing out of the name goes back to the file selector too; a new name creates.
    choose(m, "[create]");
    hit(m, ITEM_ID_ESC);
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    choose(m, "[create]");
    type(m, std::u32string(8, U'\b'));
    type(m, U"new.img");
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(image.m_creates, 1);
    EXPECT_EQ(std::string(image.filename()), m_folder / "new.img");
    EXPECT_EQ(top(m), nullptr);

    // Backing out of the file selector closes the flow and changes nothing.
    control(m, image);
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(top(m), nullptr);
    // The one unload is that of "[empty slot]" earlier. Cancelling must leave the newly created
    // image mounted.
    EXPECT_EQ(image.m_unloads, 1);
}

TEST_F(MediaMenus, AVanishedStartingFolderFallsBackToTheCurrentOne)
{
    make_file(m_folder / "sub/x.img");
    ui_machine m(with_image(false, nullptr));
    test_image_device &image = image_of(m);
    // Mounted directly and not through the menus, so that the flow constructed below is the first
    // one to look at the folder.
    ASSERT_EQ(image.load(m_folder / "sub/x.img"), image_init_result::PASS);
    stdfs::remove_all(m_folder.path() / "sub");
    // Constructed without being shown. The starting folder and file are settled by the
    // constructor, before any frame runs.
    ui::menu_control_device_image const flow(m.ui(), m.container(), image);
    std::string current;
    ASSERT_FALSE(osd_get_full_path(current, "."));
    EXPECT_EQ(flow.directory(), current);
    // Only the folder falls back. The file still names the mounted image, although its folder no
    // longer exists.
    EXPECT_EQ(flow.file(), m_folder / "sub/x.img");
}

TEST_F(MediaMenus, TheFileManagerOpensTheImageFlow)
{
    ui_machine m(with_image(false, nullptr));
    image_of(m).set_working_directory(m_folder.str());
    show_menu(m, std::make_unique<ui::menu_file_manager>(m.ui(), m.container(), nullptr));
    // Row 1 is the device's row. choose looks rows up by their text alone, so the part from " | "
    // on is cut off; a row without a subtext would be passed whole.
    choose(m, rows_of(m)[1].substr(0, rows_of(m)[1].find(" | ")));
    auto *const selector = dynamic_cast<ui::menu_file_selector *>(top(m));
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(dynamic_cast<ui::menu_control_device_image *>(selector->parent()), nullptr);
    EXPECT_EQ(dynamic_cast<ui::menu_control_floppy_image *>(selector->parent()), nullptr);
    // A single cancel closes both the file selector and the flow beneath it, which leads back to
    // the file manager.
    hit(m, ITEM_ID_ESC);
    EXPECT_NE(dynamic_cast<ui::menu_file_manager *>(top(m)), nullptr);
    EXPECT_EQ(top(m)->selected_index(), 1) << "the device row stays selected";
}

// A 3.5" high-density drive on the connector "fdc" (the PC formats, then tfa and tfb).
ui_machine_settings with_floppy()
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    {
        auto const token = config.begin_configuration(owner);
        // The drive is an option of the connector and not added by itself. The default option has
        // to be one that was added, so option_add comes first; the machine then starts with the
        // drive in place.
        auto &connector = dynamic_cast<floppy_connector &>(*config.device_add("fdc", FLOPPY_CONNECTOR, 0));
        connector.set_formats(&floppy_test_state::pc_and_test_formats);
        connector.option_add("35hd", FLOPPY_35_HD);
        connector.set_default_option("35hd");
    };
    return how;
}

// Shared helpers for the floppy flow: finding the drive, opening the flow in the test's folder,
// writing a disk image that can be saved back, and hashing a file to show that it was not touched.
class FloppyFlow : public MediaMenus
{
protected:
    static floppy_image_device &drive(ui_machine &m)
    {
        // The drive sits below the connector, so it is searched for by type and not by tag.
        // Throwing when there is none lets the function return a reference; the test framework
        // reports the exception as a failure.
        for (device_t &device : device_enumerator(m.machine().root_device()))
            if (auto *const drive = dynamic_cast<floppy_image_device *>(&device))
                return *drive;
        throw std::logic_error("no drive");
    }

    void open(ui_machine &m)
    {
        // Sets the folder before the flow is built, because the flow takes its starting folder
        // when it is constructed.
        drive(m).set_working_directory(m_folder.str());
        show_menu(m, std::make_unique<ui::menu_control_floppy_image>(m.ui(), m.container(), drive(m)));
    }

    // Writes an image in the tests' own tfa format, one that can be both read and saved, and
    // returns its path. A single buffer gets content, which is enough for the file to be
    // recognised.
    std::string tfa(char const *name)
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        image.get_buffer(0, 0) = {1000, 90'000'000};
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        std::string const path = m_folder / name;
        write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        return path;
    }

    static std::string sha1(std::string const &path)
    {
        // A SHA-1 digest prints as 40 hexadecimal digits ahead of the file name. A failed run
        // gives something shorter, so tests should check the length before trusting that two
        // results are equal.
        return run_command("sha1sum " + shell_quote(path)).out.substr(0, 40);
    }
};

// The information menu tells of a mounted disk whose changes cannot be kept: a format that
// cannot save (a CPC DSK), not one that can (a PC dump).
TEST_F(FloppyFlow, TheInformationMenuMarksDisksWhoseChangesAreLost)
{
    write_file(m_folder / "one.dsk", one_sector_cpc_dsk('\0'));
    write_file(m_folder / "dump.img", std::string(737280, '\0'));
    std::string const mark = "Read-only: changes are not saved";
    for (auto const &[file, marked] : {std::pair{"one.dsk", true}, std::pair{"dump.img", false}})
    {
        ui_machine m(with_floppy());
        ASSERT_EQ(image_init_result::PASS, drive(m).load(m_folder / file)) << file;
        show_menu(m, std::make_unique<ui::menu_image_info>(m.ui(), m.container()));
        std::vector<std::string> const rows = rows_of(m);
        // One comparison covers both directions: the row must be there for the format that cannot
        // save and absent for the one that can.
        EXPECT_EQ(marked, std::find(rows.begin(), rows.end(), mark) != rows.end())
            << file << ": " << ::testing::PrintToString(rows);
    }
}

TEST_F(FloppyFlow, TheAccessModesFollowTheFileAndItsFormat)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const saving = tfa("disk.tfa");
    make_file(m_folder / "flux.dfi", "DFE2"); // a flux dump: read only
    make_file(m_folder / "junk.tfa", "nothing a format knows");
    // Run inside the folder so that the member is stored as plain "disk.tfa" and shows up directly
    // when the archive is opened.
    ASSERT_EQ(run_command("cd " + shell_quote(m_folder.str()) + " && zip -q packed.zip disk.tfa").status, 0);
    ui_machine m(with_floppy());
    floppy_image_device &d = drive(m);
    std::vector<std::string> const all_modes{"Select access mode",
                                             "Read-only",
                                             "Read-write",
                                             "Read this image, write to another image",
                                             "Read this image, write to diff",
                                             "Return to Previous Menu"};
    std::vector<std::string> no_in_place = all_modes;
    // Index 2 is "Read-write", after the heading and "Read-only".
    no_in_place.erase(no_in_place.begin() + 2);

    // Unrecognised: the error and the flow closes.
    open(m);
    choose(m, "junk.tfa");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with "Error: ".
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext.rfind("Error: ", 0), 0u) << zelk_ui_manager::messagebox_poptext;
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext.back(), '\n');
    EXPECT_EQ(top(m), nullptr);
    EXPECT_FALSE(d.exists());

    // A saving format on a writable file: "Read-write", and asking leaves the file untouched.
    auto const size = stdfs::file_size(saving);
    std::string const before = sha1(saving);
    // Two failed hash runs would both give an empty string and compare equal further down, which
    // this rules out.
    ASSERT_EQ(before.size(), 40u);
    open(m);
    choose(m, "disk.tfa");
    EXPECT_EQ(rows_of(m), all_modes);
    // To offer "Read-write" the flow must find out whether the file can be written. Doing so must
    // neither truncate nor alter it, even though no mode has been chosen yet.
    EXPECT_EQ(stdfs::file_size(saving), size);
    EXPECT_EQ(sha1(saving), before);
    // Diffs are refused and nothing is mounted.
    choose(m, "Read this image, write to diff");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Sorry, diffs are not supported yet\n");
    EXPECT_EQ(top(m), nullptr);
    EXPECT_FALSE(d.exists());

    // A format that cannot save, and an archive member: no "Read-write".
    open(m);
    choose(m, "flux.dfi");
    EXPECT_EQ(rows_of(m), no_in_place);
    hit(m, ITEM_ID_ESC);
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr) << "backing out: the files again";
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(top(m), nullptr);
    open(m);
    choose(m, "packed.zip");
    choose(m, "disk.tfa");
    EXPECT_EQ(rows_of(m), no_in_place);
    choose(m, "Read-only");
    EXPECT_EQ(std::string(d.filename()), m_folder / "packed.zip/disk.tfa");
    // Mounted read-only, the drive has no format to write back in; after "Read-write" at the end
    // of the test it has one.
    EXPECT_EQ(d.output_format(), nullptr);
    d.unload();

    // In place: written back in the format that read it.
    open(m);
    choose(m, "disk.tfa");
    choose(m, "Read-write");
    EXPECT_EQ(std::string(d.filename()), saving);
    // Compared by address: the output format has to be the very object that recognised the file,
    // not merely one of the same name.
    EXPECT_EQ(d.output_format(), &FLOPPY_TFA_FORMAT);
}

TEST_F(FloppyFlow, CreatingAsksTheFormatThenTheContents)
{
    ui_machine m(with_floppy());
    floppy_image_device &d = drive(m);
    open(m);
    choose(m, "[create]");
    type(m, U"new.img");
    hit(m, ITEM_ID_ENTER);
    // Saving formats whose extensions match first, then the other saving formats.
    std::vector<std::string> const formats = rows_of(m);
    ASSERT_GE(formats.size(), 3u);
    EXPECT_EQ(formats[0], "Select image format");
    // The expected rows are built from the drive's own format list, so adding a format to the
    // drive does not break the test.
    std::vector<std::string> expected{"Select image format"};
    for (bool const matching : {true, false})
    {
        bool any = false;
        for (floppy_image_format_t const *format : d.get_formats())
            if (format->supports_save() && format->extension_matches("new.img") == matching)
            {
                // The separator goes in once, before the first format of the second group, and
                // only if the first group added something behind the heading. This is the rule
                // that the test of the choice menus checks with fixed counts.
                if (!matching && !any && expected.size() > 1)
                    expected.push_back("---");
                any = true;
                expected.push_back(std::string(format->description()) + " | " + format->name());
            }
    }
    expected.push_back("Return to Previous Menu");
    EXPECT_EQ(formats, expected);
    ui::menu_item const *pc = nullptr;
    // Found by the short name in the subtext, because that identifies the format while its
    // description is just display text.
    for (ui::menu_item const &item : top(m)->items())
        if (item.subtext() == "pc")
            pc = &item;
    ASSERT_NE(pc, nullptr) << "the PC sector dump saves .img";
    choose(m, pc->text());

    // Two blank contents for a 3.5" HD drive: the chooser, the first (a null reference) taken.
    std::vector<std::string> const contents = rows_of(m);
    // The heading, two contents and the return row.
    ASSERT_EQ(contents.size(), 4u) << ::testing::PrintToString(contents);
    EXPECT_EQ(contents[0], "Select initial contents");
    EXPECT_EQ(top(m)->selected_index(), 1);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(top(m), nullptr);
    ASSERT_TRUE(d.exists());
    EXPECT_EQ(std::string(d.filename()), m_folder / "new.img");
    ASSERT_NE(d.output_format(), nullptr);
    EXPECT_STREQ(d.output_format()->name(), "pc");
    d.unload();
    EXPECT_GT(stdfs::file_size(m_folder / "new.img"), 0u) << "written at once in the chosen format";
}

// The first pass picks "old.tfa" and is given up at the access mode; the second creates another
// file. Had the flow kept anything from the first pass, it could mount or overwrite the old image
// instead.
TEST_F(FloppyFlow, AnAbandonedPassNeverLoadsItsFile)
{
    std::string const old = tfa("old.tfa");
    std::string const before = sha1(old);
    ui_machine m(with_floppy());
    floppy_image_device &d = drive(m);
    open(m);
    choose(m, "old.tfa");
    ASSERT_NE(dynamic_cast<ui::menu_select_rw *>(top(m)), nullptr);
    hit(m, ITEM_ID_ESC); // back to the file selector
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    choose(m, "[create]");
    // More backspaces than the proposed name has characters; on an empty name the rest do nothing.
    type(m, std::u32string(20, U'\b'));
    type(m, U"fresh.tfa");
    hit(m, ITEM_ID_ENTER);
    ASSERT_NE(dynamic_cast<ui::menu_select_format *>(top(m)), nullptr);
    choose(m, "Test cell-list floppy image");
    ASSERT_NE(dynamic_cast<ui::menu_select_floppy_init *>(top(m)), nullptr);
    hit(m, ITEM_ID_ENTER);
    ASSERT_TRUE(d.exists());
    EXPECT_EQ(std::string(d.filename()), m_folder / "fresh.tfa");
    // The hash was taken before the flow opened, so it covers both the abandoned pass and the
    // creation.
    EXPECT_EQ(sha1(old), before);
    EXPECT_EQ(d.output_format(), &FLOPPY_TFA_FORMAT);
}

// Software lists below the root of a plain system: "ml1" the original "mlista", "ml2" the
// compatible "mlistb" (nothing fits), "ml3" the compatible "mlistc"; an image device of
// interface "swa". The list files are written along "hashpath".
class SoftwareMenus : public MediaMenus
{
protected:
    SoftwareMenus()
    {
        stdfs::create_directories(m_folder.path() / "hash");
        // Each item serves one case. "zeta" and "alpha" share a description, and "alpha" asks for
        // a ROM file that does not exist. "beta" has two fitting parts around one that does not
        // fit, "nofit" has no fitting part, and "Upper" has a capital short name. The unnamed
        // stream closes at the end of the statement, so the file is complete before the next is
        // written.
        std::ofstream(m_folder.path() / "hash" / "mlista.xml")
            << "<softwarelist name=\"mlista\" description=\"Media A\">\n"
               "<software "
               "name=\"zeta\"><description>Same</description><year>2024</year><publisher>Test</publisher><part "
               "name=\"p1\" interface=\"swa\"/></software>\n"
               "<software "
               "name=\"alpha\"><description>Same</description><year>2024</year><publisher>Test</publisher><part "
               "name=\"p1\" interface=\"swa\">"
               "<dataarea name=\"rom\" size=\"4\"><rom name=\"alpha.bin\" size=\"4\" crc=\"12345678\" "
               "sha1=\"0123456789012345678901234567890123456789\" offset=\"0\"/></dataarea></part></software>\n"
               "<software "
               "name=\"beta\"><description>Another</description><year>2024</year><publisher>Test</publisher><part "
               "name=\"p1\" interface=\"swa\"/>"
               "<part name=\"px\" interface=\"swz\"/>"
               "<part name=\"p2\" interface=\"swa\"><feature name=\"part_id\" value=\"Disk B\"/></part></software>\n"
               "<software name=\"nofit\"><description>Unfit</description><part name=\"p1\" "
               "interface=\"swz\"/></software>\n"
               "<software name=\"Upper\"><description>upper "
               "case</description><year>2024</year><publisher>Test</publisher><part name=\"p1\" "
               "interface=\"swa\"/></software>\n"
               "</softwarelist>\n";
        // Holds software, but none for "swa", so this list must not appear in the menu although it
        // is not empty.
        std::ofstream(m_folder.path() / "hash" / "mlistb.xml")
            << "<softwarelist name=\"mlistb\" description=\"Media B\">\n"
               "<software name=\"other\"><description>Other</description><part name=\"p1\" "
               "interface=\"swz\"/></software>\n"
               "</softwarelist>\n";
        std::ofstream(m_folder.path() / "hash" / "mlistc.xml")
            << "<softwarelist name=\"mlistc\" description=\"Media C\">\n"
               "<software name=\"fits\"><description>Fits</description><part name=\"p1\" "
               "interface=\"swa\"/></software>\n"
               "</softwarelist>\n";
        std::ofstream collated(m_folder.path() / "hash" / "mlistd.xml");
        collated << "<softwarelist name=\"mlistd\" description=\"Media D\">\n";
        // The short names are s0, s1 and so on, and the collated names become the descriptions.
        // They are written as they are, so a name added to COLLATED_NAMES must need no XML
        // escaping.
        for (std::size_t i = 0; i < COLLATED_NAMES.size(); ++i)
            collated << "<software name=\"s" << i << "\"><description>" << COLLATED_NAMES[i]
                     << "</description><part name=\"p1\" interface=\"swa\"/></software>\n";
        collated << "</softwarelist>\n";
    }

    ui_machine_settings settings() const
    {
        ui_machine_settings how;
        // Copied into the options function below, which runs when the machine is built and so does
        // not depend on this local variable.
        std::string const hash = (m_folder.path() / "hash").string();
        how.options = [hash](emu_options &options) { options.set_value("hashpath", hash, OPTION_PRIORITY_CMDLINE); };
        how.configure = [](machine_config &config, device_t &owner)
        {
            auto const token = config.begin_configuration(owner);
            // Adds a list under a tag and returns it for further setup. It holds the configuration
            // by reference, which is fine because it is used within this function alone.
            auto const list = [&config](char const *tag) -> software_list_device &
            { return dynamic_cast<software_list_device &>(*config.device_add(tag, SOFTWARE_LIST, 0)); };
            list("ml1").set_original("mlista");
            list("ml2").set_compatible("mlistb");
            list("ml3").set_compatible("mlistc");
            list("ml4").set_original("mlistd");
            dynamic_cast<test_image_device &>(*config.device_add("img", TEST_IMAGE_DEVICE, 0))
                .set_access(true, false, false)
                .set_interface("swa");
        };
        return how;
    }

    // Takes the tag of the device, such as "ml1", not the name of the list, such as "mlista".
    static software_list_device &list(ui_machine &m, char const *tag)
    {
        return dynamic_cast<software_list_device &>(*m.machine().root_device().subdevice(tag));
    }
};

TEST_F(SoftwareMenus, ListsThenItemsInTwoOrdersThenParts)
{
    ui_machine m(settings());
    software_list_device *chosen = nullptr;
    show_menu(m, std::make_unique<ui::menu_software>(m.ui(), m.container(), "swa", &chosen));
    // The heading stands directly above the first compatible list that holds fitting software.
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"Media A", "Media D", "[compatible lists]", "Media C", "---",
                                                    "Return to Previous Menu"}));
    choose(m, "Media C");
    EXPECT_EQ(chosen, &list(m, "ml3"));
    // With no interface given no list qualifies, not even as a compatible one, and the heading
    // goes as well.
    show_menu(m, std::make_unique<ui::menu_software>(m.ui(), m.container(), nullptr, &chosen));
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"---", "Return to Previous Menu"}));
    close_menus(m);

    // Equal descriptions fall back to the short names; items without a fitting part are left out.
    std::string item;
    auto &items =
        show_menu(m, std::make_unique<ui::menu_software_list>(m.ui(), m.container(), &list(m, "ml1"), "swa", item));
    EXPECT_NE(items.proc_flags() & ui::menu::PF_IGNOREPAUSE, 0u);
    // Sorting is by description: "upper case" comes last because small letters follow capitals in
    // this locale. The two items called "Same" are ordered by "alpha" and "zeta". "nofit" is
    // absent.
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"Switch Item Ordering", "Another | beta", "Same | alpha", "Same | zeta",
                                        "upper case | Upper", "---", "Return to Previous Menu"}));
    type(m, U"sa");
    EXPECT_EQ(selected_text(m), "Same");
    EXPECT_EQ(items.search(), "sa");
    choose(m, "Switch Item Ordering");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Switched Order: entries now ordered by shortname");
    EXPECT_EQ(items.search(), "") << "switching empties the search";
    EXPECT_EQ(selected_text(m), "Switch Item Ordering");
    // By short name the capital of "Upper" puts it ahead of "alpha", "beta" and "zeta".
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"Switch Item Ordering", "upper case | Upper", "Same | alpha", "Another | beta",
                                        "Same | zeta", "---", "Return to Previous Menu"}));
    // By short name only ASCII letters and digits count.
    type(m, U"_\u00e9");
    EXPECT_EQ(items.search(), "");
    type(m, U"z");
    // The search now runs over the short names, which the subtext shows. None of the descriptions
    // begins with a "z".
    EXPECT_EQ(top(m)->selected_item()->subtext(), "zeta");
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(top(m), &items) << "the first cancel clears the search";
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(item, "") << "backing out writes nothing";

    // The parts that fit, with their "part_id"; the other actions when offered.
    software_info const *const beta = list(m, "ml1").find("beta");
    ASSERT_NE(beta, nullptr);
    software_part const *part = nullptr;
    int result = -1;
    show_menu(m, std::make_unique<ui::menu_software_parts>(m.ui(), m.container(), beta, "swa", &part, true, result));
    // Part "px" is left out because its interface differs, although it stands between the two that
    // fit.
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"[empty slot]", "[file manager]", "[software list]", "beta | p1",
                                                    "beta | p2 (Disk B)", "---", "Return to Previous Menu"}));
    choose(m, "[empty slot]");
    EXPECT_EQ(result, ui::menu_software_parts::EMPTY_SLOT);
    // The action is reported through the result alone; the part pointer is left as it was.
    EXPECT_EQ(part, nullptr);
    show_menu(m, std::make_unique<ui::menu_software_parts>(m.ui(), m.container(), beta, "swa", &part, false, result));
    EXPECT_EQ(rows_of(m),
              (std::vector<std::string>{"beta | p1", "beta | p2 (Disk B)", "---", "Return to Previous Menu"}));
    // Without the other actions the first part is selected on opening, so one step down reaches
    // "p2".
    hit(m, ITEM_ID_DOWN);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(result, ui::menu_software_parts::PART);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->name(), "p2");
}

TEST_F(SoftwareMenus, TheDescriptionOrderIsPythonsUnderTheSameLocale)
{
    ui_machine m(settings());
    std::string item;
    show_menu(m, std::make_unique<ui::menu_software_list>(m.ui(), m.container(), &list(m, "ml4"), "swa", item));
    std::vector<std::string> shown;
    // Only software rows have a subtext, the short name. This keeps out the ordering switch, the
    // separator and the return row.
    for (ui::menu_item const &row : top(m)->items())
        if (!row.subtext().empty())
            shown.push_back(row.text());
    EXPECT_EQ(shown, python_sorted(m_folder, COLLATED_NAMES));
}

TEST_F(SoftwareMenus, TheImageFlowThroughTheLists)
{
    ui_machine m(settings());
    test_image_device &image = image_of(m);
    image.set_working_directory(m_folder.str());
    control(m, image);
    choose(m, "[software list]");
    ASSERT_NE(dynamic_cast<ui::menu_software *>(top(m)), nullptr);
    choose(m, "Media A");
    ASSERT_NE(dynamic_cast<ui::menu_software_list *>(top(m)), nullptr);
    // Backing out of the items returns to the lists, and of the lists closes the flow.
    hit(m, ITEM_ID_ESC);
    ASSERT_NE(dynamic_cast<ui::menu_software *>(top(m)), nullptr);
    choose(m, "Media A");

    // Several fitting parts: the part chooser without the other actions; backing out of it
    // offers the items again.
    choose(m, "Another");
    ASSERT_NE(dynamic_cast<ui::menu_software_parts *>(top(m)), nullptr);
    // The first row is a part and not "[empty slot]": coming from the item list, the chooser is
    // opened without the other actions.
    EXPECT_EQ(rows_of(m).front(), "beta | p1");
    hit(m, ITEM_ID_ESC);
    ASSERT_NE(dynamic_cast<ui::menu_software_list *>(top(m)), nullptr);

    // A missing ROM: the message, and the same list's items again.
    select_row(m, "Same");
    // Two rows read "Same" and select_row finds the first of them. The check makes sure that this
    // is "alpha", the item whose ROM is missing.
    ASSERT_EQ(top(m)->selected_item()->subtext(), "alpha");
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext,
              "The software selected is missing one or more required ROM or CHD images.\n"
              "Please acquire the correct files or select a different one.");
    ASSERT_NE(dynamic_cast<ui::menu_software_list *>(top(m)), nullptr);
    // The first cancel leads from the items to the lists, the second closes the flow together with
    // the lists.
    hit(m, ITEM_ID_ESC);
    hit(m, ITEM_ID_ESC);
    EXPECT_EQ(top(m), nullptr);
}

// A mounted software item starts with its part chooser; "[file manager]" leads to the files.
TEST_F(SoftwareMenus, AMountedItemStartsWithItsParts)
{
    ui_machine m(settings());
    test_image_device &image = image_of(m);
    image.set_working_directory(m_folder.str());
    control(m, image);
    choose(m, "[software list]");
    choose(m, "Media A");
    select_row(m, "Same");
    // "zeta" shares its text with "alpha" and cannot be found by it, so the test selects "alpha"
    // and steps down one row.
    hit(m, ITEM_ID_DOWN);
    ASSERT_EQ(top(m)->selected_item()->subtext(), "zeta");
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(top(m), nullptr) << "one fitting part: no part chooser";
    ASSERT_TRUE(image.loaded_through_softlist()) << image.error();
    ASSERT_NE(image.software_entry(), nullptr);
    EXPECT_EQ(image.software_entry()->short_name(), "zeta");
    control(m, image);
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"[empty slot]", "[file manager]", "[software list]", "zeta | p1",
                                                    "---", "Return to Previous Menu"}));
    choose(m, "[file manager]");
    ASSERT_NE(dynamic_cast<ui::menu_file_selector *>(top(m)), nullptr);
    // A software item is not a file in some folder, so the file selector starts in the device's
    // working directory.
    EXPECT_EQ(dynamic_cast<ui::menu_control_device_image *>(top(m)->parent())->directory(), m_folder.str());
}

// Devices below the root of a plain system, by type and tag.
ui_machine_settings with_devices(std::vector<std::pair<device_type, char const *>> devices)
{
    ui_machine_settings how;
    // The vector is copied into the function, which runs after with_devices has returned.
    how.configure = [devices](machine_config &config, device_t &owner)
    {
        auto const token = config.begin_configuration(owner);
        // Devices are added in the order given, which is also the order in which the tape deck
        // counts its cassettes.
        for (auto const &[type, tag] : devices)
            config.device_add(tag, type, 0);
    };
    return how;
}

// Meant for tags directly below the root. A device of another type throws when the reference is
// cast.
template <typename Device> Device &device_of(ui_machine &m, char const *tag)
{
    return dynamic_cast<Device &>(*m.machine().root_device().subdevice(tag));
}

// Masks out the other flags, so tests compare the arrows alone and do not depend on how else a row
// is marked.
u32 flags_of(ui_machine &m, std::size_t row)
{
    return top(m)->items()[row].flags() & (ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
}

// The deck rebuilds its rows after every frame: this keeps them as the frame drew them.
class tape_probe : public ui::menu_tape_control
{
public:
    using ui::menu_tape_control::menu_tape_control;

    // The snapshot of the latest call of handle. Tests read these three members and not the live
    // menu, whose rows may already have been rebuilt for the next frame.
    std::vector<std::string> rows;
    std::vector<u32> arrows;
    // Stays at -1 until a frame has run.
    int selected = -1;

protected:
    void handle(event const *ev) override
    {
        // The snapshot has to come before the call to the base class, which rebuilds the rows. It
        // also means that the effect of a key shows one frame later, which the extra frame in hit
        // provides.
        rows = menu_rows(*this);
        arrows.clear();
        for (ui::menu_item const &item : items())
            arrows.push_back(item.flags() & (ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW));
        selected = selected_index();
        menu_tape_control::handle(ev);
    }
};

void go_to_row(ui_machine &m, tape_probe const &deck, int row)
{
    // The bound keeps a row that cannot be selected from looping for ever; the assertion after the
    // loop then reports it. Rows count from 0 and include the cassette and position rows.
    for (int tries = 0; deck.selected != row && tries < 20; ++tries)
        hit(m, deck.selected < row ? ITEM_ID_DOWN : ITEM_ID_UP);
    ASSERT_EQ(deck.selected, row);
}

TEST_F(MediaMenus, TheTapeDeckFollowsTheCassette)
{
    ZELK_REQUIRE_TOOL("sox");
    std::string const wav = m_folder / "tape.wav";
    // Writes 300 seconds of a tone, which is where the "0300" in the expected rows comes from.
    ASSERT_EQ(run_command("sox -n -r 8000 -b 16 -c 1 " + shell_quote(wav) + " synth 300 sine 440").status, 0);
    ui_machine m(with_devices({{CASSETTE, "cass1"}, {CASSETTE, "cass2"}}));
    cassette_image_device &first = device_of<cassette_image_device>(m, "cass1");
    auto &deck = show_menu(m, std::make_unique<tape_probe>(m.ui(), m.container(), nullptr));
    EXPECT_EQ(*deck.title(), "Tape Control");
    // With no tape loaded the position row and the transport rows are left out.
    EXPECT_EQ(deck.rows,
              (std::vector<std::string>{"Cassette 1 | No Tape Image loaded", "---", "Return to Previous Menu"}));
    // The arrows tell which way the choice can move: to the right alone on the first cassette, to
    // the left alone on the last.
    EXPECT_EQ(deck.arrows[0], ui::menu::ITEM_RIGHT_ARROW);
    hit(m, ITEM_ID_RIGHT);
    EXPECT_EQ(deck.rows[0], "Cassette 2 | No Tape Image loaded");
    EXPECT_EQ(deck.arrows[0], ui::menu::ITEM_LEFT_ARROW);
    hit(m, ITEM_ID_LEFT);

    ASSERT_EQ(first.load(wav), image_init_result::PASS);
    // The mask limits the change to the transport bits, so the motor keeps its setting.
    first.change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
    m.frame();
    EXPECT_EQ(deck.rows,
              (std::vector<std::string>{"Cassette 1 | " + wav, "stopped | 0000/0300", "Pause/Stop", "Play", "Record",
                                        "Rewind", "Fast Forward", "---", "Return to Previous Menu"}));
    EXPECT_EQ(deck.arrows[1], ui::menu::ITEM_RIGHT_ARROW) << "no step back from the start";

    struct tape_case
    {
        // The position in seconds the tape is put at before the key is pressed.
        double at;
        int row; // pressed, or -1 for none
        input_item_id key;
        char const *time;
        u32 arrows;
    };
    u32 const both = ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW;
    // Seconds are cut and not rounded: 12.9 shows as 0012, and one step back gives 11.9, shown as
    // 0011. Return on the position row goes to the start. Rows 5 and 6 are "Rewind" and "Fast
    // Forward". Steps stop at the ends: back from 0.0 stays at 0, and forward from 299.5 stops at
    // 300 instead of reaching 300.5. At either end the arrow pointing outwards disappears.
    tape_case const cases[] = {
        {12.9, -1, ITEM_ID_INVALID, "0012/0300", both},
        {12.9, 1, ITEM_ID_LEFT, "0011/0300", both},
        {12.9, 1, ITEM_ID_ENTER, "0000/0300", ui::menu::ITEM_RIGHT_ARROW},
        {0.0, 1, ITEM_ID_LEFT, "0000/0300", ui::menu::ITEM_RIGHT_ARROW},
        {10.0, 5, ITEM_ID_ENTER, "0000/0300", ui::menu::ITEM_RIGHT_ARROW},
        {290.0, 6, ITEM_ID_ENTER, "0300/0300", ui::menu::ITEM_LEFT_ARROW},
        {299.5, 1, ITEM_ID_RIGHT, "0300/0300", ui::menu::ITEM_LEFT_ARROW},
    };
    for (tape_case const &c : cases)
    {
        // Walking to the row comes first, so the key is the next thing to happen after the tape
        // has been placed.
        if (c.row >= 0)
            go_to_row(m, deck, c.row);
        first.seek(c.at, 0);
        if (c.row >= 0)
            hit(m, c.key);
        m.frame();
        EXPECT_EQ(deck.rows[1], std::string("stopped | ") + c.time) << c.at << " row " << c.row;
        EXPECT_EQ(deck.arrows[1], c.arrows) << c.at << " row " << c.row;
    }

    // Play with the motor off: the state in brackets, the position standing still.
    first.seek(5.0, 0);
    first.set_motor(false);
    go_to_row(m, deck, 3);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(deck.rows[1], "(playing) | 0005/0300");
    EXPECT_EQ(deck.selected, 3) << "rebuilt every frame, the position kept";
    first.set_motor(true);
    m.frame();
    // The frames since the motor came on add up to less than a second, so the display still reads
    // 0005.
    EXPECT_EQ(deck.rows[1], "playing | 0005/0300");
    go_to_row(m, deck, 4);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(first.get_state() & TAPE_MASK_TRANSPORT, TAPE_RECORD);
    // A motor bit of zero means that the motor is on. Pressing "Record" may change the transport
    // bits alone.
    EXPECT_EQ(first.get_state() & TAPE_MASK_MOTOR, 0) << "the motor bit kept";
    go_to_row(m, deck, 2);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(deck.rows[1], "stopped | 0005/0300");

    std::string text;
    int position = -1;
    int length = -1;
    // Called directly for the second cassette, which holds no tape: the function must give zeros
    // instead of reading a length from an image that is not there.
    ui::menu_tape_control::get_time_string(text, &device_of<cassette_image_device>(m, "cass2"), &position, &length);
    EXPECT_EQ(text, "0000/0000");
    EXPECT_EQ(length, 0);
}

TEST_F(MediaMenus, ARecordingOfThreeSecondsIsAThreeSecondWav)
{
    ZELK_REQUIRE_TOOL("soxi");
    std::string const wav = m_folder / "rec.wav";
    ui_machine m(with_devices({{CASSETTE, "cass"}}));
    cassette_image_device &cass = device_of<cassette_image_device>(m, "cass");
    ASSERT_EQ(cass.create(wav), image_init_result::PASS) << cass.error();
    auto &deck = show_menu(m, std::make_unique<tape_probe>(m.ui(), m.container(), nullptr));
    m.frame();
    // The part before " | " is the transport state, which does not matter here, so only the rest
    // is compared.
    EXPECT_EQ(deck.rows[1].substr(deck.rows[1].find(" | ")), " | 0000/0000") << "an empty tape";
    go_to_row(m, deck, 4);
    hit(m, ITEM_ID_ENTER);
    ASSERT_EQ(cass.get_state() & TAPE_MASK_TRANSPORT, TAPE_RECORD);
    cass.change_state(TAPE_STOPPED, TAPE_MASK_MOTOR); // the motor on
    // The end is counted from the machine's own clock, so the recording lasts three emulated
    // seconds however long the test itself takes.
    attotime const start = m.machine().time();
    m.rig().run_until(start + attotime::from_seconds(3));
    go_to_row(m, deck, 2);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(deck.rows[1], "stopped | 0003/0003");
    // The recording must be unloaded before another program measures the file, so that everything
    // has been written out.
    cass.unload();
    command_result const length = run_command("soxi -D " + shell_quote(wav));
    ASSERT_EQ(length.status, 0);
    EXPECT_NEAR(std::stod(length.out), 3.0, 1.0 / 60.0) << length.out;

    // Mounted again: rewound, then playing moves on.
    ASSERT_EQ(cass.load(wav), image_init_result::PASS);
    cass.change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
    go_to_row(m, deck, 5);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(deck.rows[1], "stopped | 0000/0003");
    go_to_row(m, deck, 3);
    hit(m, ITEM_ID_ENTER);
    // The aim is 1.5 seconds, half a second away from the next whole one on either side, so a few
    // frames more or less do not change the 0001 shown.
    m.rig().run_until(m.machine().time() + attotime::from_msec(1500));
    m.frame();
    EXPECT_EQ(deck.rows[1], "playing | 0001/0003");
}

TEST_F(MediaMenus, TheBarcodeReaderTakesDigitsAndSendsWholeCodes)
{
    ui_machine m(with_devices({{BARCODE_READER, "bcr"}}));
    barcode_reader_device &reader = device_of<barcode_reader_device>(m, "bcr");
    auto &menu = show_menu(m, std::make_unique<ui::menu_barcode_reader>(m.ui(), m.container(), nullptr));
    EXPECT_EQ(*menu.title(), "Barcode Reader");
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"Barcode Reader | bcr", "New Barcode:", "Enter Code", "---",
                                                    "Return to Previous Menu"}));
    EXPECT_EQ(flags_of(m, 0), 0u) << "one reader: no arrows, no number";

    type(m, U"12");
    EXPECT_EQ(menu.code(), "") << "typing only on the code row";
    hit(m, ITEM_ID_DOWN);
    type(m, U"12a3-\b4");
    // Of "12a3-" the letter and the dash are ignored, which leaves "123". The backspace takes the
    // 3 and the 4 is appended.
    EXPECT_EQ(menu.code(), "124");
    EXPECT_EQ(rows_of(m)[1], "New Barcode: | 124");
    hit(m, ITEM_ID_DOWN);
    hit(m, ITEM_ID_DEL);
    EXPECT_EQ(menu.code(), "124") << "clear acts on the code row only";
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Barcode length invalid!");
    EXPECT_EQ(menu.code(), "124") << "kept for correction";
    // Asks the device itself, since the message alone would not show whether the digits were
    // passed on.
    EXPECT_EQ(reader.read_code(), 0) << "nothing sent";

    hit(m, ITEM_ID_UP);
    hit(m, ITEM_ID_DEL);
    EXPECT_EQ(menu.code(), "");
    // Twelve digits is the length of a UPC-A code, which becomes a thirteen digit EAN by putting a
    // 0 in front.
    type(m, U"036000291452");
    hit(m, ITEM_ID_DOWN);
    hit(m, ITEM_ID_ENTER);
    EXPECT_EQ(menu.code(), "");
    EXPECT_EQ(rows_of(m)[1], "New Barcode:");
    // Twelve digits are held behind a 0.
    std::string read;
    // The reader hands out one digit per call, so thirteen calls collect the whole code.
    for (int i = 0; i < 13; ++i)
        read += char('0' + reader.read_code());
    EXPECT_EQ(read, "0036000291452");
}

TEST(MediaMainMenu, TapeAndBarcodeRowsStandInTheirPlaces)
{
    ui_machine m(with_devices({{CASSETTE, "cass1"}, {CASSETTE, "cass2"}, {BARCODE_READER, "bcr"}}));
    m.ui().show_menu();
    m.frame();
    m.frame();
    // The rows for tapes and barcodes stand between "File Manager" and "Slider Controls". The two
    // cassettes share a single "Tape Control" row.
    EXPECT_EQ(rows_of(m), (std::vector<std::string>{"Input Settings", "Bookkeeping Info", "System Information",
                                                    "Media Image Information", "File Manager", "Tape Control",
                                                    "Barcode Reader", "Slider Controls", "Video Options", "---",
                                                    "About ZELK", "---", "Select New System", "Close Menu"}));
    choose(m, "Tape Control");
    EXPECT_NE(dynamic_cast<ui::menu_tape_control *>(top(m)), nullptr);
    // Cancel returns to the main menu, from which the next row is chosen.
    hit(m, ITEM_ID_ESC);
    choose(m, "Barcode Reader");
    EXPECT_NE(dynamic_cast<ui::menu_barcode_reader *>(top(m)), nullptr);
}

// Pasting from a real clipboard that xclip owns: an X server of the test's own.
class MediaPaste : public XvfbClipboardTest
{
protected:
    void SetUp() override
    {
        XvfbClipboardTest::SetUp();
        // A skip or a fatal failure in the base class ends that function alone and returns here,
        // so it has to be checked before the setup goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        zelk_ui_manager::messagebox_poptext.clear();
    }
};

TEST_F(MediaPaste, TheBarcodeKeepsDigitsAndTheNameDropsSeparators)
{
    ui_machine m(with_devices({{BARCODE_READER, "bcr"}}));
    auto &reader = show_menu(m, std::make_unique<ui::menu_barcode_reader>(m.ui(), m.container(), nullptr));
    own_clipboard("4006381/333931 EAN");
    press_paste(m);
    EXPECT_EQ(reader.code(), "") << "pasting only on the code row";
    hit(m, ITEM_ID_DOWN);
    press_paste(m);
    // The slash, the space and the letters are dropped, and the thirteen digits close up. The same
    // text pasted on the row above had no effect.
    EXPECT_EQ(reader.code(), "4006381333931");
    EXPECT_EQ(rows_of(m)[1], "New Barcode: | 4006381333931");
    close_menus(m);

    std::string directory = "/tmp";
    std::string file;
    bool accepted = false;
    auto &create =
        show_menu(m, std::make_unique<ui::menu_file_create>(m.ui(), m.container(), nullptr, directory, file, accepted));
    own_clipboard("C:\\games/disk:1.img");
    press_paste(m);
    // The backslash, the slash and both colons are dropped and everything else is kept, which
    // leaves fifteen characters.
    EXPECT_EQ(create.name(), "Cgamesdisk1.img");
    // A long paste stops at the name limit.
    own_clipboard(std::string(10'000, 'x'));
    press_paste(m);
    // The paste is appended to the name already there and cut at the limit, not refused as a
    // whole: 240 of the 10,000 characters fit behind the fifteen.
    EXPECT_EQ(create.name().size(), ui::menu_file_create::MAX_NAME);
    EXPECT_EQ(create.name().substr(0, 15), "Cgamesdisk1.img");
}

TEST_F(MediaPaste, PastingIntoTheFileSelectorSearchMovesTheSelection)
{
    temp_folder folder;
    for (char const *name : {"alpha.img", "beta.img", "betamax.img", "gamma.img"})
        write_file(folder / name, "");
    std::string directory = folder.str();
    std::string file;
    int result = -1;
    // Declared after the variables the menu writes to, so the machine and its menus are destroyed
    // first.
    ui_machine m;
    auto &selector = show_menu(m, std::make_unique<ui::menu_file_selector>(m.ui(), m.container(), nullptr, directory,
                                                                           file, false, false, false, result));
    // A line break in the clipboard is no search character.
    own_clipboard("BETA\nm");
    press_paste(m);
    EXPECT_EQ(selector.search(), "BETAm");
    // "BETAm" matches five characters of "betamax.img" with case ignored but four of "beta.img",
    // so the longer match wins although it is listed later.
    EXPECT_EQ(selected_text(m), "betamax.img");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "BETAm");
    // The line break must not act as the Return key either, which would have chosen the selected
    // file.
    EXPECT_EQ(result, -1) << "pasting chooses nothing";
}

} // namespace
