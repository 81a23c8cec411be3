/*
 * Three menus each narrow the choice of media by one step and hand a single answer back through
 * storage the caller owns: a list device, a part with a kind code, or an item's short name. The
 * shared pattern is that populate gives a row a reference to the object it stands for, and handle
 * casts that reference back, writes the answer and pops the menu. Those references point into the
 * software list devices or into m_entries, so the entries must stay where they are while the rows
 * show. The item menu also re-sorts its entries on each populate and matches typed text against
 * the key it is sorted by.
 */
#include "swlist.h"
#include "utils.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <locale>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Stands for the order row, which has no entry behind it. Code that casts a row reference to
// entry_info must rule this value out first.
void *const SWITCH_ORDER_REF = item_ref(1);

bool is_valid_softlist_part_char(char32_t ch)
{
    // The range test has to come first: std::isalnum is undefined for values that do not fit an
    // unsigned char, and ch can be any code point.
    return ch < 128 && std::isalnum(int(ch));
}

bool list_has_fitting_part(software_list_device &swlist, char const *interface)
{
    for (software_info const &swinfo : swlist.get_info())
        for (software_part const &part : swinfo.parts())
            if (part.matches_interface(interface))
                return true;
    return false;
}

} // namespace

menu_software::menu_software(zelk_ui_manager &ui, render_container &container, char const *interface,
                             software_list_device **result)
    : menu(ui, container), m_interface(interface), m_result(result)
{
}

menu_software::~menu_software() = default;

void menu_software::populate()
{
    bool heading = false;
    // Two passes over the same devices put the original lists above the compatible ones, whatever
    // order the devices are enumerated in.
    for (softlist_status const status : {softlist_status::ORIGINAL, softlist_status::COMPATIBLE})
    {
        for (software_list_device &swlist : device_type_enumerator<software_list_device>(machine().root_device()))
        {
            if (swlist.list_status() != status)
                continue;
            // The items are read by get_info just below, so the list is parsed first.
            swlist.parse();
            // A null interface lists nothing here, whereas the other two menus turn null into an
            // empty string and go on matching.
            if (!m_interface || swlist.get_info().empty() || !list_has_fitting_part(swlist, m_interface))
                continue;
            // The heading waits for the first compatible list that passes the tests above, so it
            // does not appear with nothing under it.
            if (status == softlist_status::COMPATIBLE && !heading)
            {
                item_append(std::string(lang_translate("[compatible lists]")), ITEM_DISABLED, nullptr);
                heading = true;
            }
            item_append(std::string(swlist.description()), std::string(), 0, &swlist);
        }
    }
    item_append(menu_item_type::separator);
}

void menu_software::handle(event const *ev)
{
    // The compatible heading carries a null reference, so selecting it leaves the caller's result
    // untouched.
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    *m_result = static_cast<software_list_device *>(ev->item_ref);
    stack_pop();
}

menu_software_parts::menu_software_parts(zelk_ui_manager &ui, render_container &container, software_info const *info,
                                         char const *interface, software_part const **part, bool other_choices,
                                         int &result)
    : menu(ui, container), m_info(info), m_interface(interface ? interface : ""), m_selected_part(part),
      m_other_choices(other_choices), m_result(result)
{
}

menu_software_parts::~menu_software_parts() = default;

void menu_software_parts::populate()
{
    // Rows hold the addresses of these elements. A std::list keeps them fixed while more are
    // appended; a vector could move them as it grows.
    m_entries.clear();
    if (m_other_choices)
    {
        for (auto const &[kind, text] :
             {std::pair{EMPTY_SLOT, "[empty slot]"}, std::pair{FILE_MANAGER, "[file manager]"},
              std::pair{SOFTWARE_LIST, "[software list]"}})
        {
            part_choice &choice = m_entries.emplace_back(part_choice{kind, nullptr});
            item_append(std::string(lang_translate(text)), std::string(), 0, &choice);
        }
    }
    if (m_info)
    {
        for (software_part const &part : m_info->parts())
        {
            if (!part.matches_interface(m_interface))
                continue;
            // The part pointer refers into the software_info given to the constructor, which must
            // therefore outlive the use of the answer.
            part_choice &choice = m_entries.emplace_back(part_choice{PART, &part});
            std::string subtext = part.name();
            // A part without this feature shows its bare name. A part "flop1" whose part_id is
            // "Disk 1" shows as "flop1 (Disk 1)".
            if (char const *const part_id = part.feature("part_id"))
                subtext.append(" (").append(part_id).append(")");
            item_append(std::string(m_info->short_name()), std::move(subtext), 0, &choice);
        }
    }
    item_append(menu_item_type::separator);
}

void menu_software_parts::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    part_choice const &choice = *static_cast<part_choice const *>(ev->item_ref);
    // The kind tells the caller how to read the part: for the three fixed choices the part pointer
    // is written as null.
    m_result = choice.kind;
    *m_selected_part = choice.part;
    stack_pop();
}

menu_software_list::menu_software_list(zelk_ui_manager &ui, render_container &container, software_list_device *swlist,
                                       char const *interface, std::string &result)
    : typeahead_menu(ui, container), m_swlist(swlist), m_interface(interface ? interface : ""), m_result(result)
{
    set_proc_flags(PF_IGNOREPAUSE);
}

menu_software_list::~menu_software_list() = default;

void menu_software_list::append_software_entry(software_info const &swinfo)
{
    for (software_part const &part : swinfo.parts())
    {
        if (part.matches_interface(m_interface) && m_swlist->is_compatible(part) == FILTER_COMPATIBLE)
        {
            m_entries.push_back(
                entry_info{swinfo.short_name(), swinfo.long_name(), wstring_from_utf8(swinfo.long_name())});
            // One fitting part is enough. Returning here keeps an item with several fitting parts
            // from being listed several times.
            return;
        }
    }
}

void menu_software_list::populate()
{
    // Entries gathered by an earlier populate are kept, so switching the order only sorts them
    // again.
    if (m_entries.empty() && m_swlist)
    {
        m_swlist->parse();
        for (software_info const &swinfo : m_swlist->get_info())
            append_software_entry(swinfo);
    }
    // Sorting must come before the rows are appended, since it moves entries between the addresses
    // that the rows refer to.
    if (m_by_short_name)
    {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](entry_info const &a, entry_info const &b) { return a.short_name < b.short_name; });
    }
    else
    {
        std::collate<wchar_t> const &collate = std::use_facet<std::collate<wchar_t>>(std::locale());
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [&collate](entry_info const &a, entry_info const &b)
                         {
                             std::wstring const &x = a.wide_description;
                             std::wstring const &y = b.wide_description;
                             int const order =
                                 collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size());
                             // Equal descriptions fall back to the short name, so two items titled
                             // "Game" with short names "gamea" and "gameb" are listed in that
                             // order.
                             return order ? order < 0 : a.short_name < b.short_name;
                         });
    }
    item_append(std::string(lang_translate("Switch Item Ordering")), std::string(), 0, SWITCH_ORDER_REF);
    for (entry_info &entry : m_entries)
        item_append(std::string(entry.description), std::string(entry.short_name), 0, &entry);
    item_append(menu_item_type::separator);
}

void menu_software_list::handle(event const *ev)
{
    if (!ev)
        return;
    if (ev->key == IPT_UI_SELECT)
    {
        if (ev->item_ref == SWITCH_ORDER_REF)
        {
            m_by_short_name = !m_by_short_name;
            // The typed text was matched against the key of the old order, so it is dropped before
            // the rows are rebuilt.
            clear_search();
            reset(reset_options::keep_ref);
            machine().popup_message(
                std::string(m_by_short_name ? lang_translate("Switched Order: entries now ordered by shortname")
                                            : lang_translate("Switched Order: entries now ordered by description")));
        }
        else if (ev->item_ref)
        {
            m_result = static_cast<entry_info const *>(ev->item_ref)->short_name;
            stack_pop();
        }
        return;
    }
    // The accepted characters follow the active key: ASCII letters and digits for short names,
    // anything printable for descriptions.
    auto const filter = [this](char32_t ch)
    { return m_by_short_name ? is_valid_softlist_part_char(ch) : uchar_is_printable(ch); };
    if (edit_search(*ev, filter))
        update_search(ev->item_ref);
}

void menu_software_list::update_search(void *selectedref)
{
    void *const ref = selected_ref();
    // On the order row there is no current entry, so null is passed on instead of a cast of the
    // marker value.
    entry_info const *const current =
        (selectedref == SWITCH_ORDER_REF || ref == SWITCH_ORDER_REF) ? nullptr : static_cast<entry_info const *>(ref);
    update_search_among(current, m_entries,
                        [this](entry_info const &entry) -> std::string const & { return key_of(entry); });
}

} // namespace ui
