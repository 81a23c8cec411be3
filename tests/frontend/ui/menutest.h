// More for the menu tests beside menurig.h: emptying the stack and reading the drawn text.
#ifndef ZELK_TESTS_FRONTEND_UI_MENUTEST_H
#define ZELK_TESTS_FRONTEND_UI_MENUTEST_H

#include "frontend/ui/menu.h"
#include "menurig.h"

#include "tests/support/uirig.h"

#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include <map>

#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// Empties the stack, so that every menu on it is destroyed.
inline void close_menus(ui_machine &m)
{
    ui::menu::get_global_state(m.ui()).stack_reset();
    m.frame();
}

// The UI's paste key (Shift+Scroll Lock), then a frame.
inline void press_paste(ui_machine &m)
{
    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_SCRLOCK);
    m.key(ITEM_ID_LSHIFT, false);
    m.frame();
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
