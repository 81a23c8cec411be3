// The system browsers' General Settings: the option submenus, input and plug-in menus and
// saving the settings; the full browser's version also picks its system filter and adjusts it.
#ifndef ZELK_FRONTEND_UI_OPTSMENU_H
#define ZELK_FRONTEND_UI_OPTSMENU_H

#include "menu.h"
#include "utils.h"

#include <cstdint>
#include <functional>

namespace ui
{

class menu_simple_game_options : public menu
{
public:
    menu_simple_game_options(zelk_ui_manager &ui, render_container &container, std::function<void()> &&handler);
    // Writes the UI options to ui.ini, then calls the handler.
    ~menu_simple_game_options() override;

protected:
    enum : std::uintptr_t
    {
        VIDEO_OPTIONS = 1001,
        SOUND_OPTIONS,
        MISC_OPTIONS,
        CONTROLLER_OPTIONS,
        INPUT_ASSIGNMENTS,
        ADVANCED_OPTIONS,
        PLUGINS,
        INPUT_DEVICES,
        SAVE_CONFIG,
        FILTER_MENU = 2001,
        FILTER_ADJUST,
        CONF_DIR,
        CUSTOM_UI
    };

    void populate() override;
    void handle(event const *ev) override;
    virtual void handle_item_event(event const &ev);

private:
    std::function<void()> m_handler;
};

class menu_game_options : public menu_simple_game_options
{
public:
    menu_game_options(zelk_ui_manager &ui, render_container &container, machine_filter_data &filter_data,
                      std::function<void()> &&handler);
    // Makes the filter type chosen here the browser's.
    ~menu_game_options() override;

protected:
    void populate() override;
    void handle_item_event(event const &ev) override;

private:
    machine_filter_data &m_filter_data;
    std::uint16_t m_main_filter;
};

} // namespace ui

#endif
