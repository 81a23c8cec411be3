#include "cheatopt.h"

#include "utils.h"

#include "frontend/cheat.h"

#include "emu/ioport.h"
#include "emu/machine.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include <string>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

enum : std::uintptr_t
{
    RESET_ALL = 1,
    RELOAD_ALL = 2
};

} // namespace

menu_cheat::menu_cheat(zelk_ui_manager &ui, render_container &container, cheat_manager *cheats)
    : menu(ui, container), m_cheats(cheats)
{
    set_proc_flags(PF_LRREPEAT);
}

menu_cheat::~menu_cheat() = default;

void menu_cheat::populate()
{
    if (!m_cheats || m_cheats->entries().empty())
        return;
    for (auto const &entry : m_cheats->entries())
    {
        std::string text, state;
        u32 flags = 0;
        entry->menu_text(text, state, flags);
        if (text == "---")
            item_append(menu_item_type::separator, flags);
        else
            item_append(std::move(text), std::move(state), flags, entry.get());
    }
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Reset All")), 0, item_ref(RESET_ALL));
    item_append(std::string(lang_translate("Reload All")), 0, item_ref(RELOAD_ALL));
}

void menu_cheat::handle(event const *ev)
{
    if (!ev || !ev->item_ref || !m_cheats)
        return;
    machine().popup_clear();
    std::uintptr_t const ref = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    bool changed = false;
    if (ref == RESET_ALL || ref == RELOAD_ALL)
    {
        if (ev->key != IPT_UI_SELECT)
            return;
        for (auto const &entry : m_cheats->entries())
            changed = entry->select_default_state() || changed;
        if (ref == RELOAD_ALL)
        {
            m_cheats->reload();
            reset(reset_options::keep_ref);
            machine().popup_message(lang_translate("All cheats reloaded"));
        }
    }
    else
    {
        cheat_entry &entry = *static_cast<cheat_entry *>(ev->item_ref);
        switch (ev->key)
        {
        case IPT_UI_SELECT:
            changed = entry.activate();
            break;
        case IPT_UI_CLEAR:
            changed = entry.select_default_state();
            break;
        case IPT_UI_LEFT:
            changed = entry.select_previous_state();
            break;
        case IPT_UI_RIGHT:
            changed = entry.select_next_state();
            break;
        case IPT_UI_DISPLAY_COMMENT:
        case IPT_UI_UP:
        case IPT_UI_DOWN:
            if (!entry.comment().empty())
                machine().popup_message(util::string_format(lang_translate("Cheat Comment:\n%s"), entry.comment()));
            break;
        default:
            break;
        }
    }
    if (changed)
        reset(reset_options::keep_ref);
}

} // namespace ui
