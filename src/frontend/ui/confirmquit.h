// The box that asks before ending the run, while the "confirm_quit" option is on.
#ifndef ZELK_FRONTEND_UI_CONFIRMQUIT_H
#define ZELK_FRONTEND_UI_CONFIRMQUIT_H

#include "menu.h"

namespace ui
{

class menu_confirm_quit : public autopause_menu
{
public:
    menu_confirm_quit(zelk_ui_manager &ui, render_container &container);

protected:
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override {}
    void handle(event const *ev) override;
};

} // namespace ui

#endif
