// What the menu tests share: pushing a menu over a UI test machine and reading its rows.
#ifndef ZELK_TESTS_FRONTEND_UI_MENUTEST_H
#define ZELK_TESTS_FRONTEND_UI_MENUTEST_H

#include "menu.h"

#include "uirig.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// Pushes the menu and shows the menus; two frames, so that keys count from the next press on.
template <typename Menu> Menu &show_menu(ui_machine &m, std::unique_ptr<Menu> &&menu)
{
    Menu &result = *menu;
    ui::menu::get_global_state(m.ui()).stack_push(std::move(menu));
    m.ui().show_menu();
    m.frame();
    m.frame();
    return result;
}

// Empties the stack, so that every menu on it is destroyed.
inline void close_menus(ui_machine &m)
{
    ui::menu::get_global_state(m.ui()).stack_reset();
    m.frame();
}

// Each row's text, with " | " and its sub-text when it has one.
inline std::vector<std::string> menu_rows(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        result.push_back(item.subtext().empty() ? item.text() : item.text() + " | " + item.subtext());
    return result;
}

} // namespace zelk::test

#endif
