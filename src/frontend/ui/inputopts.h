// Input settings of a running system: the assignment, adjustment, keyboard and device menus
// that make sense for it; and the choice between natural and emulated keyboard input, with the
// emulated keyboards the natural keyboard drives.
#ifndef ZELK_FRONTEND_UI_INPUTOPTS_H
#define ZELK_FRONTEND_UI_INPUTOPTS_H

#include "menu.h"

namespace ui
{

class menu_input_options : public menu
{
public:
    menu_input_options(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override;
    void handle(event const *ev) override;
};

class menu_keyboard_mode : public menu
{
public:
    menu_keyboard_mode(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override;
    void handle(event const *ev) override;
};

} // namespace ui

#endif
