// The root menu of the in-machine interface: the machine's menus that make sense for the running
// system, then closing (or, while the machine starts, starting it).
#ifndef ZELK_FRONTEND_UI_MAINMENU_H
#define ZELK_FRONTEND_UI_MAINMENU_H

#include "menu.h"

#include "emu/machine.h"

namespace ui
{

class menu_main : public menu
{
public:
    menu_main(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    machine_phase m_populated_phase;
};

} // namespace ui

#endif
