/*
 * Browses folders and archives and reports the choice through the caller's references. populate()
 * fills m_entries with the special entries, the drives and the listing of m_directory, sorts the
 * listing, and only then builds rows that point into that vector. select_item() either changes
 * m_directory and rebuilds, or stores a result and pops. The path box works across two calls:
 * custom_render() finds the folder under the pointer and custom_mouse_down() opens it.
 */
#include "filesel.h"

#include "lib/util/corestr.h"
#include "emu/diimage.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"
#include "lib/util/zippath.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <numeric>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// The special entries have empty names, so their labels are supplied here; everything else shows
// its own name.
std::string selector_entry_text(menu_file_selector::file_selector_entry const &entry)
{
    switch (entry.type)
    {
    case menu_file_selector::SELECTOR_ENTRY_EMPTY:
        return lang_translate("[empty slot]");
    case menu_file_selector::SELECTOR_ENTRY_CREATE:
        return lang_translate("[create]");
    case menu_file_selector::SELECTOR_ENTRY_SOFTWARE_LIST:
        return lang_translate("[software list]");
    default:
        return entry.name;
    }
}

char const *selector_entry_subtext(menu_file_selector::file_selector_entry_type type)
{
    switch (type)
    {
    case menu_file_selector::SELECTOR_ENTRY_DRIVE:
        return "[DRIVE]";
    case menu_file_selector::SELECTOR_ENTRY_DIRECTORY:
        return "[DIR]";
    case menu_file_selector::SELECTOR_ENTRY_FILE:
        return "[FILE]";
    case menu_file_selector::SELECTOR_ENTRY_OTHER:
        return "[OTHER]";
    default:
        return "";
    }
}

} // namespace

menu_file_selector::menu_file_selector(zelk_ui_manager &ui, render_container &container, device_image_interface *image,
                                       std::string &directory, std::string &file, bool has_empty, bool has_softlist,
                                       bool has_create, int &result)
    : typeahead_menu(ui, container), m_directory(directory), m_file(file), m_has_empty(has_empty),
      m_has_softlist(has_softlist), m_has_create(has_create), m_result(result)
{
    (void)image;
    // Sets the flag for running this menu without regard to pause.
    set_proc_flags(PF_IGNOREPAUSE);
}

menu_file_selector::~menu_file_selector() = default;

// The returned reference holds only until the next append, which may reallocate the vector.
menu_file_selector::file_selector_entry &menu_file_selector::append_entry(file_selector_entry_type type,
                                                                          std::string &&name, std::string &&path)
{
    file_selector_entry &entry = m_entries.emplace_back();
    entry.type = type;
    entry.name = std::move(name);
    entry.path = std::move(path);
    return entry;
}

menu_file_selector::file_selector_entry &
menu_file_selector::append_entry(file_selector_entry_type type, std::string const &name, std::string const &path)
{
    return append_entry(type, std::string(name), std::string(path));
}

// Returns null, adding nothing, for entry types the selector does not show. Otherwise the full
// path is stored now, so that selecting needs only the entry.
menu_file_selector::file_selector_entry *menu_file_selector::append_dirent_entry(osd::directory::entry const &entry)
{
    file_selector_entry_type type;
    switch (entry.type)
    {
    case osd::directory::entry::entry_type::FILE:
        type = SELECTOR_ENTRY_FILE;
        break;
    case osd::directory::entry::entry_type::DIR:
        type = SELECTOR_ENTRY_DIRECTORY;
        break;
    case osd::directory::entry::entry_type::OTHER:
        type = SELECTOR_ENTRY_OTHER;
        break;
    default:
        return nullptr;
    }
    std::string name(entry.name ? entry.name : "");
    std::string path = util::zippath_combine(m_directory, name);
    return &append_entry(type, std::move(name), std::move(path));
}

// The row keeps a pointer to the entry, so this may be called only once m_entries has stopped
// growing and moving.
void menu_file_selector::append_entry_menu_item(file_selector_entry const &entry)
{
    item_append(selector_entry_text(entry), selector_entry_subtext(entry.type), 0,
                const_cast<file_selector_entry *>(&entry));
}

void menu_file_selector::populate()
{
    m_entries.clear();
    util::zippath_directory::ptr directory;
    // The selector shows names and types only: no call to the host per entry where avoidable.
    std::error_condition const err = util::zippath_directory::open(m_directory, directory, osd::directory::fill::types);

    // The candidate is kept as an index until the entries stop moving.
    std::size_t const none = std::numeric_limits<std::size_t>::max();
    std::size_t candidate = none;
    if (m_has_empty)
        append_entry(SELECTOR_ENTRY_EMPTY, std::string(), std::string());
    // A new image can be created only in a real folder that opened; the error is tested before the
    // directory pointer is used.
    if (m_has_create && !err && !directory->is_archive())
        append_entry(SELECTOR_ENTRY_CREATE, std::string(), std::string());
    if (m_has_softlist)
    {
        append_entry(SELECTOR_ENTRY_SOFTWARE_LIST, std::string(), std::string());
        // The software list is the default selection, and being set already it keeps the first
        // listed entry from taking over below.
        candidate = m_entries.size() - 1;
    }
    for (std::string const &volume : osd_get_volume_names())
        append_entry(SELECTOR_ENTRY_DRIVE, volume, volume);
    // Everything from this index on comes from the folder listing; the entries before it keep
    // their order and are not sorted.
    std::size_t const first_listed = m_entries.size();

    // A folder that cannot be opened still leaves the special entries and the drives, so the user
    // can go elsewhere.
    if (err)
    {
        osd_printf_verbose("menu_file_selector::populate: error opening directory '%s' (%s:%d %s)\n", m_directory,
                           err.category().name(), err.value(), err.message());
    }
    else
    {
        while (osd::directory::entry const *dirent = directory->readdir())
        {
            file_selector_entry const *const entry = append_dirent_entry(*dirent);
            if (!entry)
                continue;
            std::size_t const index = m_entries.size() - 1;
            // Without a software list, the default is the first entry read other than the parent,
            // in the host's order, as sorting comes later.
            if (candidate == none && entry->name != "..")
                candidate = index;
            // An entry with the caller's file name, ignoring case, overrides either default.
            if (!core_stricmp(entry->name, m_file))
                candidate = index;
        }
    }

    // The parent entry keeps its place; a root's listing has none, and all of it is sorted.
    std::size_t sort_from = first_listed;
    if (sort_from < m_entries.size() && m_entries[sort_from].name == "..")
        ++sort_from;
    if (m_entries.size() - std::min(sort_from, m_entries.size()) > 1)
    {
        std::size_t const count = m_entries.size() - sort_from;
        // Names are converted once here rather than in every comparison. Sorting then rearranges
        // indices, leaving the entries in place until the order is known.
        std::vector<std::wstring> wide(count);
        for (std::size_t i = 0; i < count; ++i)
            wide[i] = wstring_from_utf8(m_entries[sort_from + i].name);
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Names are ordered by the rules of the program's global locale, not by byte value.
        std::collate<wchar_t> const &collate = std::use_facet<std::collate<wchar_t>>(std::locale());
        std::sort(order.begin(), order.end(),
                  [&wide, &collate](std::size_t a, std::size_t b)
                  {
                      std::wstring const &x = wide[a];
                      std::wstring const &y = wide[b];
                      return collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size()) < 0;
                  });
        std::vector<file_selector_entry> sorted;
        sorted.reserve(count);
        // Kept apart from candidate, which must hold its old index throughout the loop; a changed
        // value could match a second time.
        std::size_t moved_candidate = candidate;
        for (std::size_t i = 0; i < count; ++i)
        {
            // With sort_from 3 and names c, a, b, order becomes 1, 2, 0. If c at index 3 was the
            // candidate, it matches at i = 2 and its new index is 5.
            if (candidate == sort_from + order[i])
                moved_candidate = sort_from + i;
            // Entries go through a second vector because writing them straight back would
            // overwrite ones not yet moved.
            sorted.push_back(std::move(m_entries[sort_from + order[i]]));
        }
        std::move(sorted.begin(), sorted.end(), m_entries.begin() + std::ptrdiff_t(sort_from));
        candidate = moved_candidate;
    }

    // The entries have reached their final places, so pointers to them can now be handed out.
    for (file_selector_entry const &entry : m_entries)
        append_entry_menu_item(entry);
    // No candidate remains when there is no software list and the listing offers nothing but a
    // parent entry or failed to open.
    if (candidate != none)
        set_selection(&m_entries[candidate]);
}

void menu_file_selector::select_item(file_selector_entry const &entry)
{
    switch (entry.type)
    {
    case SELECTOR_ENTRY_EMPTY:
        m_result = SELECTOR_RESULT_EMPTY;
        stack_pop();
        break;
    case SELECTOR_ENTRY_CREATE:
        m_result = SELECTOR_RESULT_CREATE;
        stack_pop();
        break;
    case SELECTOR_ENTRY_SOFTWARE_LIST:
        m_result = SELECTOR_RESULT_SOFTWARE_LIST;
        stack_pop();
        break;
    case SELECTOR_ENTRY_DRIVE:
    case SELECTOR_ENTRY_DIRECTORY:
    {
        // The folder is opened as a trial, and m_directory changes only on success. A failure
        // shows a message and leaves the present listing usable.
        util::zippath_directory::ptr directory;
        if (!util::zippath_directory::open(entry.path, directory, osd::directory::fill::types))
        {
            // The path is copied before the reset, since rebuilding clears the vector that holds
            // this entry.
            m_directory = entry.path;
            reset(reset_options::first_item);
        }
        else
        {
            ui().popup_time_string(1, util::string_format(lang_translate("Error accessing %s"), entry.path));
        }
        break;
    }
    case SELECTOR_ENTRY_FILE:
        // The caller receives the full path here, not just the name.
        m_file = entry.path;
        m_result = SELECTOR_RESULT_FILE;
        stack_pop();
        break;
    case SELECTOR_ENTRY_OTHER:
        // The menu stays open with no result stored, so another entry can be picked.
        ui().popup_time_string(3, osd::not_regular_message(entry.path));
        break;
    }
}

void menu_file_selector::handle(event const *ev)
{
    if (!ev)
        return;
    if (ev->key == IPT_UI_SELECT)
    {
        if (ev->item_ref)
        {
            select_item(*static_cast<file_selector_entry const *>(ev->item_ref));
            // Text typed for the old listing would have no meaning in a newly opened folder.
            clear_search();
        }
    }
    else if (edit_search(*ev, uchar_is_printable))
        update_search();
}

// Matches on entry names, so the labels of the special entries cannot be found by typing.
void menu_file_selector::update_search()
{
    update_search_among(static_cast<file_selector_entry const *>(selected_ref()), m_entries,
                        [](file_selector_entry const &entry) -> std::string const & { return entry.name; });
}

void menu_file_selector::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // The space above the rows holds the path box drawn by custom_render().
    set_custom_space(m_line_h + 3.0f * m_border_y, 0.0f);
}

void menu_file_selector::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                       float y2)
{
    (void)selectedref;
    (void)bottom;
    (void)x2;
    (void)y2;
    text_layout layout = create_layout(1.0f, text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD);
    layout.add_text(m_directory, text_layout::char_style{rgb_t(0xffffffff), rgb_t(0), 1.0f});
    float bx1, by1, bx2, by2;
    extra_text_position(x1, x2, y1, top, layout, -1, bx1, by1, bx2, by2);
    ui().draw_outlined_box(container(), bx1, by1, bx2, by2, ui().colors().background_color());
    // The text starts one border inside the box. The same origin is used for the hit test and for
    // drawing, so the highlight falls on the component under the pointer.
    float const ox = bx1 + m_border_x;
    float const oy = by1 + m_border_y;

    // Worked out afresh on each drawing, so a click cannot use a folder the pointer has since
    // left.
    m_path_target.clear();
    std::size_t start = 0;
    std::size_t span = 0;
    if (m_pointer_hit && layout.hit_test(m_pointer_x - ox, m_pointer_y - oy, start, span) && m_directory[start] != '/')
    {
        // Widens the character hit to its whole component. In "/mnt/roms/disk/", a hit at 6 finds
        // slashes at 4 and 9, highlights 5 to 8 and gives the target "/mnt/roms/". A start of 0 is
        // handled apart because start - 1 would wrap.
        std::size_t const before = start ? m_directory.rfind('/', start - 1) : std::string::npos;
        std::size_t const first = (before == std::string::npos) ? 0 : before + 1;
        std::size_t const after = m_directory.find('/', start + span);
        std::size_t const end = (after == std::string::npos) ? m_directory.size() : after;
        layout.restyle(first, end - first, ui().colors().mouseover_color(), ui().colors().mouseover_bg_color());
        // A last component with no slash after it is highlighted but gives no target.
        if (after != std::string::npos)
            m_path_target = m_directory.substr(0, after + 1);
    }
    // Drawing comes last so that it includes the restyled component.
    layout.emit(container(), ox, oy);
}

// Relies on the target left by the latest custom_render(). False means the click was not on a
// folder of the path and nothing was changed.
bool menu_file_selector::custom_mouse_down()
{
    if (m_path_target.empty())
        return false;
    m_directory = m_path_target;
    reset(reset_options::first_item);
    return true;
}

} // namespace ui
