// Helpers for driving one menu on a UI machine: push and show it, read its rows, select a row by
// reference and press keys through the real frame.
#ifndef ZELK_TESTS_FRONTEND_UI_MENURIG_H
#define ZELK_TESTS_FRONTEND_UI_MENURIG_H

#include "frontend/ui/menu.h"

#include "emu/render/render.h"

#include "tests/support/uirig.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

inline ui::menu::global_state &menu_state(ui_machine &m)
{
    return ui::menu::get_global_state(m.ui());
}

// Pushes the menu and shows the menus; two frames, so keys held later count as new presses.
template <typename Menu> Menu &show_menu(ui_machine &m, std::unique_ptr<Menu> &&menu)
{
    Menu &result = *menu;
    menu_state(m).stack_push(std::move(menu));
    m.ui().show_menu();
    m.frame();
    m.frame();
    return result;
}

// "text | subtext", or the text alone.
inline std::vector<std::string> menu_rows(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        result.push_back(item.subtext().empty() ? item.text() : item.text() + " | " + item.subtext());
    return result;
}

inline ui::menu_item const *find_row(ui::menu const &menu, std::string const &text)
{
    for (ui::menu_item const &item : menu.items())
        if (item.text() == text)
            return &item;
    return nullptr;
}

// The glyphs drawn in the container per text row, top to bottom.
inline std::vector<int> glyph_rows(render_container &container)
{
    std::map<float, int> rows;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        if (item->internal() & render_container::INTERNAL_FLAG_CHAR)
            ++rows[item->bounds().y0];
    std::vector<int> counts;
    for (auto const &[y, count] : rows)
        counts.push_back(count);
    return counts;
}

inline ui_machine_settings with_system(game_driver const &driver)
{
    ui_machine_settings how;
    how.system = &driver;
    return how;
}

} // namespace zelk::test

#endif
