/*
 * Lets the user look at and change the folders the program searches or writes to. A table pairs
 * each label with an option name, and the row's index in it is the ref passed from menu to menu:
 * the list opens one option's view, which opens the browser or the removal list. Those two store
 * the new value at once through store_folders, reset their parent so that it reads the option
 * again, and then pop themselves. Values live in either the UI's options or the emulator's, and
 * the helpers choose between them by name. Destroying the top list saves the UI's options.
 */
#include "dirmenu.h"

#include "uiglobals.h"
#include "uiopts.h"
#include "utils.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "lib/osdcore/osdfile.h"

#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// The label is both the shown text and the translation key, under the "path-option" context; the
// option is the name looked up in the option sets.
struct folder_entry
{
    char const *label;
    char const *option;
};

// The position of a row is its identity: menu_directory shows the rows in this order and uses the
// selected line as the index. Rows can be added or moved freely as long as nothing stores an
// index.
folder_entry const f_folders[] = {{"ROMs", "rompath"},
                                  {"Software Media", "swpath"},
                                  {"Sound Samples", "samplepath"},
                                  {"Artwork", "artpath"},
                                  {"Crosshairs", "crosshairpath"},
                                  {"Cheat Files", "cheatpath"},
                                  {"Plugins", "pluginspath"},
                                  {"UI Translations", "languagepath"},
                                  {"Software Lists", "hashpath"},
                                  {"INIs", "inipath"},
                                  {"UI Settings", "ui_path"},
                                  {"Plugin Data", "homepath"},
                                  {"DATs", "historypath"},
                                  {"Category INIs", "categorypath"},
                                  {"Snapshots", "snapshot_directory"},
                                  {"Icons", "icons_directory"},
                                  {"Control Panels", "cpanels_directory"},
                                  {"Cabinets", "cabinets_directory"},
                                  {"Marquees", "marquees_directory"},
                                  {"PCBs", "pcbs_directory"},
                                  {"Flyers", "flyers_directory"},
                                  {"Title Screens", "titles_directory"},
                                  {"Game Endings", "ends_directory"},
                                  {"Bosses", "bosses_directory"},
                                  {"Artwork Previews", "artwork_preview_directory"},
                                  {"Select", "select_directory"},
                                  {"Game Over Screens", "gameover_directory"},
                                  {"HowTo", "howto_directory"},
                                  {"Logos", "logos_directory"},
                                  {"Scores", "scores_directory"},
                                  {"Versus", "versus_directory"},
                                  {"Covers", "covers_directory"}};

// The ref is not checked here; menu_directory::handle checks it before the first submenu is
// opened.
char const *folder_label(int ref)
{
    return lang_translate("path-option", f_folders[ref].label);
}

// The option set that holds the row's option: the UI's first, then the emulator's.
core_options &options_of(running_machine &machine, zelk_ui_manager &ui, int ref)
{
    // A name known to both sets resolves to the UI's, and store_folders makes the same choice, so
    // reading and writing agree.
    if (ui.options().get_entry(f_folders[ref].option))
        return ui.options();
    return machine.options();
}

bool is_ui_option(zelk_ui_manager &ui, int ref)
{
    return bool(ui.options().get_entry(f_folders[ref].option));
}

std::vector<std::string> split_path(std::string const &value)
{
    std::vector<std::string> result;
    path_iterator path(value);
    std::string folder;
    while (path.next(folder))
        result.push_back(folder);
    return result;
}

// Counterpart of split_path: "a" and "b" give "a;b", and an empty list gives an empty string.
std::string join_path(std::vector<std::string> const &folders)
{
    std::string result;
    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        if (i)
            result += ';';
        result += folders[i];
    }
    return result;
}

// A UI option is set every time; an emulator option only when the value changes, so that one
// left alone keeps its priority.
void store_folders(running_machine &machine, zelk_ui_manager &ui, int ref, std::string const &value)
{
    char const *const name = f_folders[ref].option;
    if (is_ui_option(ui, ref))
        ui.options().set_value(name, value, OPTION_PRIORITY_CMDLINE);
    else
    {
        // A null current value counts as different, so the new value is stored; it must be tested
        // before the comparison with a string.
        char const *const current = machine.options().value(name);
        if (!current || value != current)
            machine.options().set_value(name, value, OPTION_PRIORITY_CMDLINE);
    }
}

std::string option_value(running_machine &machine, zelk_ui_manager &ui, int ref)
{
    // The value can be null, which must not reach the std::string constructor.
    char const *const value = options_of(machine, ui, ref).value(f_folders[ref].option);
    return value ? value : "";
}

//-------------------------------------------------
//  Browsing for a folder
//-------------------------------------------------

class menu_add_change_folder : public menu
{
public:
    // Browsing starts in the current directory, not in the folder the option holds. The option's
    // existing folders are read once here, so that Tab can append to them.
    menu_add_change_folder(zelk_ui_manager &ui, render_container &container, int ref, bool multipath)
        : menu(ui, container), m_ref(ref), m_multipath(multipath)
    {
        // A true result is an error; the browser then starts with an empty path.
        if (osd_get_full_path(m_current_path, "."))
            m_current_path.clear();
        m_folders = split_path(option_value(machine(), ui, ref));
    }
    ~menu_add_change_folder() override = default;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        menu::recompute_metrics(width, height, aspect);
        // The space above holds the two-line box, its borders and a gap of one border; the space
        // below holds one line. These sums must match the boxes drawn in custom_render.
        set_custom_space(2.0f * m_line_h + 3.0f * m_border_y, m_line_h + 3.0f * m_border_y);
    }

    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override
    {
        (void)selectedref;
        // The underscore after the search text serves as its cursor.
        std::string const heading = util::string_format(
            lang_translate(m_multipath ? "Add %1$s Folder - Search: %2$s_" : "Change %1$s Folder - Search: %2$s_"),
            folder_label(m_ref), m_search);
        draw_lines_box({heading, m_current_path}, x1, x2, y1 - top, y1 - m_border_y, rgb_t(0xef0a660a),
                       text_layout::word_wrapping::NEVER);
        draw_lines_below({lang_translate("Press TAB to set")}, x1, x2, y2, bottom, ui().colors().background_color(),
                         text_layout::word_wrapping::TRUNCATE);
    }

    // Claims the cancel key while there is search text, so that handle can clear the text; with no
    // text, cancel keeps its normal meaning.
    bool custom_ui_cancel() override { return !m_search.empty(); }

    // Tab stores the folder, and it is the UI configure key as well. The window posts its
    // character when it takes the key's event, which can be a frame after the key's state was
    // sampled: the key is used up here without hiding the menus, so the character still finds
    // the browser, and the menu below does not see the press as new.
    void handle_keys(u32 flags, int &key) override
    {
        if (exclusive_input_pressed(key, IPT_UI_CONFIGURE, 0))
            return;
        menu::handle_keys(flags, key);
    }

    void populate() override
    {
        // Refs start at 1 because handle ignores an event whose item ref is null.
        std::uintptr_t ref = 1;
        for (std::string const &volume : osd_get_volume_names())
            item_append(std::string(volume), "[DRIVE]", 0, item_ref(ref++));

        std::vector<std::string> names;
        // If the directory can't be opened, the drives are still listed and give a way out.
        if (osd::directory::ptr const listing = osd::directory::open(m_current_path, osd::directory::fill::types))
        {
            // Skips "." but keeps "..", which handle uses to go up a level.
            for (osd::directory::entry const *entry = listing->read(); entry; entry = listing->read())
                if (entry->type == osd::directory::entry::entry_type::DIR && std::string_view(entry->name) != ".")
                    names.emplace_back(entry->name);
        }
        // Names are ordered by collation keys rather than by bytes. Each key is computed once and
        // kept beside its name, so the sort does not work it out again for every comparison.
        wide_collation const collation;
        std::vector<std::pair<std::wstring, std::string>> keyed;
        for (std::string &name : names)
            keyed.emplace_back(collation.sort_key(wstring_from_utf8(name)), std::move(name));
        // Compares the keys alone; names with equal keys keep the order in which the directory
        // gave them.
        std::stable_sort(keyed.begin(), keyed.end(), [](auto const &a, auto const &b) { return a.first < b.first; });
        for (auto &[key, name] : keyed)
            item_append(std::move(name), "[DIR]", 0, item_ref(ref++));
        item_append(menu_item_type::separator);
    }

    void handle(event const *ev) override
    {
        // Typed characters pass through this test as well, so they count only while the selected
        // line has a ref.
        if (!ev || !ev->item_ref)
            return;
        if (ev->key == IPT_UI_SELECT)
        {
            menu_item const &item = *ev->item;
            if (item.text() == "..")
            {
                std::size_t const first = m_current_path.find('/');
                std::size_t const last = m_current_path.rfind('/');
                // Cuts the last part off but keeps a root's slash: "/home/user" becomes "/home",
                // then "/", and "C:/games" becomes "C:/". When first and last are the same slash,
                // it is the root's and stays.
                if (last != std::string::npos)
                    m_current_path.erase(first == last ? last + 1 : last);
            }
            else if (item.subtext() == "[DRIVE]")
                m_current_path = item.text();
            else
            {
                // A root such as "/" or "C:/" already ends in a slash and must not get a second
                // one.
                if (!m_current_path.empty() && m_current_path.back() != '/')
                    m_current_path += '/';
                m_current_path += item.text();
            }
            // The search belonged to the folder just left. The reset comes last because item
            // refers to an entry of the list being replaced.
            m_search.clear();
            reset(reset_options::first_item);
        }
        else if (ev->key == IPT_SPECIAL)
        {
            char32_t const ch = ev->character;
            if (ch == 9)
            {
                // A single-folder option is replaced by the current path; a multipath option gets
                // the path added after its existing folders.
                std::string value = m_current_path;
                if (m_multipath)
                {
                    m_folders.push_back(m_current_path);
                    value = join_path(m_folders);
                }
                store_folders(machine(), ui(), m_ref, value);
                // The parent shows the option's value, so it is reset to read it again, and this
                // has to happen before this menu is popped.
                if (menu *const display = parent())
                    display->reset(reset_options::first_item);
                stack_pop();
            }
            else if (ch == 8 || ch == 127)
            {
                if (!m_search.empty())
                {
                    // Steps back by a whole UTF-8 character, so deleting an "é" removes both of
                    // its bytes and leaves no broken text behind.
                    m_search.erase(
                        std::size_t(utf8_previous_char(m_search.c_str() + m_search.size()) - m_search.c_str()));
                    update_search();
                }
            }
            else if (ch > 31 && uchar_is_printable(ch))
            {
                m_search += utf8_from_uchar(ch);
                update_search();
            }
        }
        else if (ev->key == IPT_UI_PASTE)
        {
            // The pasted text has no length limit, but goes through the same printable test as
            // typed characters.
            if (paste_text(m_search, std::string::npos, uchar_is_printable))
                update_search();
        }
        else if (ev->key == IPT_UI_CANCEL)
            m_search.clear();
    }

private:
    // Moves the selection to the item that shares the longest beginning with the search text,
    // ignoring case. With empty text, or when not even the first character matches, the selection
    // stays where it is.
    void update_search()
    {
        if (m_search.empty())
            return;
        int const count = int(m_items.size());
        if (!count)
            return;
        // Fixed before the loop, since the loop changes m_selected_index as it finds better
        // matches.
        int const start = std::clamp(m_selected_index, 0, count - 1);
        std::size_t best = 0;
        for (int step = 0; step < count; ++step)
        {
            // Wraps round so that each item is looked at once: with 5 items and a start of 3 the
            // order is 3, 4, 0, 1, 2.
            int const index = (start + step) % count;
            menu_item const &item = m_items[index];
            // Lines without a ref, such as the separator, can't be chosen.
            if (!item.ref())
                continue;
            std::size_t score = 0;
            // Tries the full text first and then shorter beginnings, so the first hit is the
            // longest. Searching "gamx" against "games" fails at 4 and scores 3.
            for (std::size_t k = m_search.size(); k > 0; --k)
            {
                if (item.text().size() >= k && !core_strnicmp(item.text().c_str(), m_search.c_str(), k))
                {
                    score = k;
                    break;
                }
            }
            // Must be strictly better, so of equal matches the first from the current selection on
            // wins, and a selection that is still among the best does not jump.
            if (score > best)
            {
                best = score;
                m_selected_index = index;
            }
        }
        // Puts the match near the middle of the visible lines, but does not scroll above the first
        // item.
        m_first_shown = std::max(0, m_selected_index - m_shown_lines / 2);
    }

    int m_ref;
    bool m_multipath;
    std::string m_current_path;
    std::string m_search;
    // The option's folders as they were when the browser opened, without the one being browsed to.
    std::vector<std::string> m_folders;
};

//-------------------------------------------------
//  Removing a folder
//-------------------------------------------------

class menu_remove_folder : public menu
{
public:
    // Takes the folder list at construction; the refs given out in populate are positions in that
    // list.
    menu_remove_folder(zelk_ui_manager &ui, render_container &container, int ref) : menu(ui, container), m_ref(ref)
    {
        set_title(util::string_format(lang_translate("Remove %1$s Folder"), folder_label(ref)));
        m_searchpath = option_value(machine(), ui, ref);
        m_folders = split_path(m_searchpath);
    }
    ~menu_remove_folder() override = default;

protected:
    void populate() override
    {
        std::uintptr_t ref = 1;
        for (std::string const &folder : m_folders)
            item_append(std::string(folder), 0, item_ref(ref++));
        item_append(menu_item_type::separator);
    }

    void handle(event const *ev) override
    {
        if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
            return;
        // Undoes the offset of 1 given in populate. Removal goes by position, so of two equal
        // folders just the chosen one goes: picking ref 2 of "a;b;c" stores "a;c".
        std::size_t const index = reinterpret_cast<std::uintptr_t>(ev->item_ref) - 1;
        if (index < m_folders.size())
            m_folders.erase(m_folders.begin() + std::ptrdiff_t(index));
        store_folders(machine(), ui(), m_ref, join_path(m_folders));
        // Reset before the pop, while parent() can still be reached from this menu.
        if (menu *const display = parent())
            display->reset(reset_options::keep_ref);
        stack_pop();
    }

private:
    int m_ref;
    std::string m_searchpath;
    std::vector<std::string> m_folders;
};

//-------------------------------------------------
//  One option's folders
//-------------------------------------------------

class menu_display_actual : public menu
{
public:
    menu_display_actual(zelk_ui_manager &ui, render_container &container, int ref) : menu(ui, container), m_ref(ref)
    {
        auto const entry = options_of(machine(), ui, ref).get_entry(f_folders[ref].option);
        // The option's declared type decides between a list of folders and a single one, and with
        // it the heading, the items offered and how the browser stores its result.
        m_multipath = entry && entry->type() == core_options::option_type::MULTIPATH;
        m_heading =
            util::string_format(lang_translate(m_multipath ? "%1$s Folders" : "%1$s Folder"), folder_label(ref));
    }
    ~menu_display_actual() override = default;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        menu::recompute_metrics(width, height, aspect);
        // The reserved height depends on the line height and border, so it is worked out again
        // after the base class has updated its metrics.
        reserve_space();
    }

    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override
    {
        (void)selectedref, (void)bottom, (void)y2;
        // The heading box takes one line and two borders. The folder box below starts one border
        // further down and ends one border above the items, which uses up exactly the height asked
        // for in reserve_space.
        float const heading_bottom = y1 - top + m_line_h + 2.0f * m_border_y;
        draw_lines_box({m_heading}, x1, x2, y1 - top, heading_bottom, rgb_t(0xef0a660a),
                       text_layout::word_wrapping::TRUNCATE);
        draw_lines_box(m_folders, x1, x2, y1 - 3.0f * m_border_y - float(m_folders.size()) * m_line_h, y1 - m_border_y,
                       ui().colors().background_color(), text_layout::word_wrapping::TRUNCATE);
    }

    void populate() override
    {
        // Read afresh on each rebuild, since the submenus change the option and then reset this
        // menu.
        m_searchpath = option_value(machine(), ui(), m_ref);
        if (m_multipath)
        {
            m_folders = split_path(m_searchpath);
            item_append(std::string(lang_translate("Add Folder")), 0, item_ref(ADD_CHANGE));
            // Removal is offered from two folders up, so a path list can't be emptied this way.
            if (m_folders.size() > 1)
                item_append(std::string(lang_translate("Remove Folder")), 0, item_ref(REMOVE));
        }
        else
        {
            // The value is kept whole, not split, and gives one line even when it is empty.
            m_folders.assign(1, m_searchpath);
            item_append(std::string(lang_translate("Change Folder")), 0, item_ref(ADD_CHANGE));
        }
        item_append(menu_item_type::separator);
        // The number of folders may have changed, and the box above the items grows with it.
        reserve_space();
    }

    void handle(event const *ev) override
    {
        if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
            return;
        std::uintptr_t const ref = reinterpret_cast<std::uintptr_t>(ev->item_ref);
        if (ref == ADD_CHANGE)
            stack_push(std::make_unique<menu_add_change_folder>(ui(), container(), m_ref, m_multipath));
        else if (ref == REMOVE)
            stack_push(std::make_unique<menu_remove_folder>(ui(), container(), m_ref));
    }

private:
    // Starts at 1 because handle treats a null ref as no item.
    enum : std::uintptr_t
    {
        ADD_CHANGE = 1,
        REMOVE
    };

    // One line for the heading and one for each folder, plus six borders: two around each box and
    // one after each.
    void reserve_space() { set_custom_space(float(m_folders.size() + 1) * m_line_h + 6.0f * m_border_y, 0.0f); }

    int m_ref;
    bool m_multipath = false;
    std::string m_heading;
    std::string m_searchpath;
    std::vector<std::string> m_folders;
};

} // namespace

//-------------------------------------------------
//  The list of folder options
//-------------------------------------------------

menu_directory::menu_directory(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Configure Folders"));
}

// The submenus change the options in memory; the UI's set is saved here, once, when the list goes
// away, and the reset flag is raised with it.
menu_directory::~menu_directory()
{
    ui().save_ui_options();
    ui_globals::reset = true;
}

void menu_directory::populate()
{
    // The ref is the same for every row and serves just as a non-null mark; handle tells the rows
    // apart by their position. No item may therefore be put before them.
    for (folder_entry const &row : f_folders)
        item_append(std::string(lang_translate("path-option", row.label)), 0, this);
    item_append(menu_item_type::separator);
}

void menu_directory::handle(event const *ev)
{
    if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
        return;
    int const ref = selected_index();
    // The separator's index lies past the table, so the range test keeps it and a negative index
    // from opening a view.
    if (ref >= 0 && std::size_t(ref) < std::size(f_folders))
        stack_push(std::make_unique<menu_display_actual>(ui(), container(), ref));
}

} // namespace ui
