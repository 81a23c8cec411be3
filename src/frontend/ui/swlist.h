// Media from software lists for the image control menus: the lists that hold software for an
// image device, the items of one list (two orders, type-ahead) and the parts of one item.
#ifndef ZELK_FRONTEND_UI_SWLIST_H
#define ZELK_FRONTEND_UI_SWLIST_H

#include "typeahead.h"

#include <list>
#include <string>
#include <vector>

class software_info;
class software_list_device;
class software_part;

namespace ui
{

class menu_software : public menu
{
public:
    menu_software(zelk_ui_manager &ui, render_container &container, char const *interface,
                  software_list_device **result);
    ~menu_software() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    char const *m_interface;
    software_list_device **m_result;
};

class menu_software_parts : public menu
{
public:
    enum result : int
    {
        EMPTY_SLOT = 0x2000,
        FILE_MANAGER,
        SOFTWARE_LIST,
        PART
    };

    // The result record is the caller's int, -1 until an answer comes.
    menu_software_parts(zelk_ui_manager &ui, render_container &container, software_info const *info,
                        char const *interface, software_part const **part, bool other_choices, int &result);
    ~menu_software_parts() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    struct part_choice
    {
        int kind;
        software_part const *part;
    };

    std::list<part_choice> m_entries;
    software_info const *m_info;
    char const *m_interface;
    software_part const **m_selected_part;
    bool m_other_choices;
    int &m_result;
};

class menu_software_list : public typeahead_menu
{
public:
    struct entry_info
    {
        std::string short_name;
        std::string description;
        std::wstring wide_description; // the collation key, made once
    };

    menu_software_list(zelk_ui_manager &ui, render_container &container, software_list_device *swlist,
                       char const *interface, std::string &result);
    ~menu_software_list() override;

    std::vector<entry_info> const &entries() const noexcept { return m_entries; }
    bool by_short_name() const noexcept { return m_by_short_name; }

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    void append_software_entry(software_info const &swinfo);
    void update_search(void *selectedref);
    std::string const &key_of(entry_info const &entry) const noexcept
    {
        return m_by_short_name ? entry.short_name : entry.description;
    }

    software_list_device *m_swlist;
    char const *m_interface;
    std::string &m_result;
    std::vector<entry_info> m_entries;
    bool m_by_short_name = false;
};

} // namespace ui

#endif
