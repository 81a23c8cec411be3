/*
 * Builds menus out of what Lua scripts return and passes the user's events back to them as words.
 * The list menu pushes a menu_plugin_opt for the name picked. That menu asks the engine for its
 * rows in populate, which also sets the processing flags and whether unnamed events are forwarded;
 * handle then reports an event's name with a row number. Rows are numbered from 1 and the number
 * travels as the item reference, so populate, handle and select_row_number must agree on it. The
 * script's answer can ask for a rebuild, which leads back to populate.
 */
#include "pluginmenu.h"

#include "frontend/zelkmgr.h"

#include "frontend/luaengine.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"

#include <cstdint>
#include <tuple>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Calls the action for each word of a text of words separated by spaces.
template <typename Action> void for_each_word(std::string_view text, Action &&action)
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        // Spaces are skipped before each word, so runs of them yield no empty words: " l  on "
        // gives "l" and then "on".
        std::size_t const start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        action(text.substr(start, end - start));
        pos = end;
    }
}

// Scripts receive these exact words, so changing one breaks the plug-ins that compare against it.
// A key not listed gives the empty string, which handle drops unless idle calls are on.
char const *event_name(int key)
{
    switch (key)
    {
    case IPT_UI_UP:
        return "up";
    case IPT_UI_DOWN:
        return "down";
    case IPT_UI_LEFT:
        return "left";
    case IPT_UI_RIGHT:
        return "right";
    case IPT_UI_SELECT:
        return "select";
    case IPT_UI_CANCEL:
        return "cancel";
    case IPT_UI_DISPLAY_COMMENT:
        return "comment";
    case IPT_UI_CLEAR:
        return "clear";
    case IPT_UI_PREV_GROUP:
        return "prevgroup";
    case IPT_UI_NEXT_GROUP:
        return "nextgroup";
    default:
        return "";
    }
}

} // namespace

lua_engine *find_ui_lua_engine(zelk_ui_manager &ui)
{
    // The machine's own manager, else the program's.
    zelk_machine_manager *manager = dynamic_cast<zelk_machine_manager *>(ui.machine().manager());
    // The cast also gives null for a manager of another type, so both cases fall back to the
    // program-wide instance.
    if (!manager)
        manager = zelk_machine_manager::instance();
    return manager ? &manager->lua() : nullptr;
}

lua_engine &ui_lua_engine(zelk_ui_manager &ui)
{
    lua_engine *const engine = find_ui_lua_engine(ui);
    if (!engine)
        throw emu_fatalerror("The user interface runs without a machine manager\n");
    return *engine;
}

menu_plugin::menu_plugin(zelk_ui_manager &ui, render_container &container)
    : menu(ui, container), m_menu_names(ui_lua_engine(ui).menu())
{
    set_title(lang_translate("Plugin Options"));
}

void menu_plugin::show_menu(zelk_ui_manager &ui, render_container &container, std::string const &name)
{
    global_state &state = get_global_state(ui);
    state.stack_reset();
    state.stack_push(std::make_unique<menu_plugin_opt>(ui, container, name));
    ui.show_menu();
    ui.machine().pause();
}

void menu_plugin::populate()
{
    // Each item's reference is the address of the name itself, which handle reads back. The
    // const_cast only fits the pointer type; nothing here writes through it.
    for (std::string const &name : m_menu_names)
        item_append(std::string(name), 0, const_cast<std::string *>(&name));
    item_append(menu_item_type::separator);
}

void menu_plugin::handle(event const *ev)
{
    // The new menu copies the name into a string of its own, so it does not depend on this list
    // afterwards.
    if (ev && ev->key == IPT_UI_SELECT && ev->item_ref)
        stack_push(
            std::make_unique<menu_plugin_opt>(ui(), container(), *static_cast<std::string const *>(ev->item_ref)));
}

menu_plugin_opt::menu_plugin_opt(zelk_ui_manager &ui, render_container &container, std::string_view name)
    : menu(ui, container), m_menu_name(name)
{
}

// Row 2 of 5 becomes the reference 2, the value populate gave that row; row 0 or 6 becomes the
// menu's own address, which no row carries.
void menu_plugin_opt::select_row_number(int row, std::uintptr_t count)
{
    // Rows are numbered from 1; any other number selects nothing until the next validation.
    if (row >= 1 && std::uintptr_t(row) <= count)
        set_selection(reinterpret_cast<void *>(std::intptr_t(row)));
    else
        set_selection(this);
}

void menu_plugin_opt::populate()
{
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    std::string proc_text;
    std::optional<int> const selection = ui_lua_engine(ui()).menu_populate(m_menu_name, rows, proc_text);

    std::uintptr_t index = 1;
    for (auto &row : rows)
    {
        std::string &text = std::get<0>(row);
        std::string &subtext = std::get<1>(row);
        std::string const &flags_text = std::get<2>(row);
        u32 flags = 0;
        bool enabled = false;
        for_each_word(flags_text,
                      [&](std::string_view word)
                      {
                          if (word == "l")
                              flags |= ITEM_LEFT_ARROW;
                          else if (word == "r")
                              flags |= ITEM_RIGHT_ARROW;
                          else if (word == "lr")
                              flags |= ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW;
                          else if (word == "invert")
                              flags |= ITEM_INVERT;
                          else if (word == "off")
                              flags |= ITEM_DISABLED;
                          else if (word == "heading")
                              flags |= ITEM_HEADING | ITEM_DISABLED;
                          else if (word == "on")
                              enabled = true;
                          else
                              osd_printf_info("menu_plugin_opt: unknown flag '%s' for item %d (%s)\n", word, int(index),
                                              text);
                      });
        // Applied after all words are read, so "on" wins over "off" and "heading" in either order:
        // "heading on" keeps only ITEM_HEADING.
        if (enabled)
            flags &= ~ITEM_DISABLED;
        if (text == "---")
            item_append(menu_item_type::separator);
        else
            item_append(std::move(text), std::move(subtext), flags, reinterpret_cast<void *>(index));
        // A "---" row uses up a number too, so in A, ---, B the last row is number 3, as in the
        // script's own list.
        ++index;
    }
    item_append(menu_item_type::separator);

    // The index is one past the last number by now, so index - 1 is the row count; with no rows it
    // is 0 and no number is accepted.
    if (selection)
        select_row_number(*selection, index - 1);

    u32 proc_flags = 0;
    // Cleared on each build, so a script that no longer returns "idle" or "nokeys" stops getting
    // calls without an event.
    m_idle_calls = false;
    for_each_word(proc_text,
                  [&](std::string_view word)
                  {
                      if (word == "idle")
                          m_idle_calls = true;
                      else if (word == "nokeys")
                      {
                          proc_flags |= PF_NOKEYS;
                          m_idle_calls = true;
                      }
                      else if (word == "lralways")
                          proc_flags |= PF_LRALWAYS;
                      else if (word == "lrrepeat")
                          proc_flags |= PF_LRREPEAT;
                      else if (word == "customnav")
                          proc_flags |= PF_CUSTOMNAV;
                      else if (word == "ignorepause")
                          proc_flags |= PF_IGNOREPAUSE;
                      else
                          osd_printf_info("menu_plugin_opt: unknown processing flag '%s'\n", word);
                  });
    set_proc_flags(proc_flags);
}

void menu_plugin_opt::handle(event const *ev)
{
    std::string name;
    int row = 0;
    if (ev)
    {
        // A typed character is sent as its code in decimal, so "a" arrives as "97"; other keys are
        // sent as words.
        name = (ev->key == IPT_SPECIAL) ? std::to_string(u32(ev->character)) : std::string(event_name(ev->key));
        row = int(reinterpret_cast<std::intptr_t>(ev->item_ref));
        if (name.empty() && !m_idle_calls)
            return;
    }
    else
    {
        if (!m_idle_calls)
            return;
        row = int(reinterpret_cast<std::intptr_t>(selected_ref()));
    }

    auto const [rebuild, selection] = ui_lua_engine(ui()).menu_callback(m_menu_name, row, name);
    // The row count is not known here, so the limit is the largest value and only numbers below 1
    // are turned down.
    if (selection)
        select_row_number(*selection, std::uintptr_t(-1));
    // A rebuild goes before closing, so a script that asks for one on cancel keeps its menu open.
    if (rebuild)
        reset(reset_options::keep_ref);
    else if (ev && ev->key == IPT_UI_CANCEL && global().top() == this)
        stack_pop(); // unless the script already changed the stack
}

} // namespace ui
