// What the menu tests share: pushing a menu over a UI test machine and reading its rows.
#ifndef ZELK_TESTS_FRONTEND_UI_MENUTEST_H
#define ZELK_TESTS_FRONTEND_UI_MENUTEST_H

#include "menu.h"

#include "uirig.h"

#include "render.h"
#include "rendfont.h"

#include <map>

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

// The characters the next frame draws, in order: printable ASCII as itself, a blank as a
// space, anything else as "?".
inline std::string drawn_text(ui_machine &m)
{
    m.frame();
    render_font &font = m.ui().get_font();
    std::map<render_texture *, char> glyphs;
    for (char ch = 0x21; ch < 0x7f; ++ch)
        if (render_texture *const texture = font.get_char(char32_t(u8(ch))).texture)
            glyphs.emplace(texture, ch);
    std::string text;
    for (render_container::item const *item = m.container().items().first(); item; item = item->next())
    {
        if (!(item->internal() & render_container::INTERNAL_FLAG_CHAR))
            continue;
        auto const found = glyphs.find(item->texture());
        text += !item->texture() ? ' ' : found != glyphs.end() ? found->second : '?';
    }
    return text;
}

} // namespace zelk::test

#endif
