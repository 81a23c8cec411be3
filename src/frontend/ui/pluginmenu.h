// Menus that Lua plug-ins register: the list of them, and one plug-in's menu, whose rows come
// from its populate function and whose user actions go to its event function by name.
#ifndef ZELK_FRONTEND_UI_PLUGINMENU_H
#define ZELK_FRONTEND_UI_PLUGINMENU_H

#include "menu.h"

#include <cstdint>
#include <string>
#include <vector>

class lua_engine;

namespace ui
{

class menu_plugin : public menu
{
public:
    menu_plugin(zelk_ui_manager &ui, render_container &container);

    // Opens a plug-in's menu in place of every menu shown, and pauses the machine.
    static void show_menu(zelk_ui_manager &ui, render_container &container, std::string const &name);

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    std::vector<std::string> const &m_menu_names;
};

class menu_plugin_opt : public menu
{
public:
    menu_plugin_opt(zelk_ui_manager &ui, render_container &container, std::string_view name);

    std::string const &menu_name() const noexcept { return m_menu_name; }
    bool idle_calls() const noexcept { return m_idle_calls; }

protected:
    bool custom_ui_cancel() override { return true; }
    void populate() override;
    void handle(event const *ev) override;

private:
    void select_row_number(int row, std::uintptr_t count);

    std::string m_menu_name;
    bool m_idle_calls = false;
};

// The Lua engine of the UI's machine manager.
lua_engine &ui_lua_engine(zelk_ui_manager &ui);
// The same, or null when the interface runs without a machine manager.
lua_engine *find_ui_lua_engine(zelk_ui_manager &ui);

} // namespace ui

#endif
