// Pseudo Terminals: for each device talking to the host through a pseudo terminal, the port it
// sits on and the host's name of the terminal, or that opening it failed.
#ifndef ZELK_FRONTEND_UI_PTYINFO_H
#define ZELK_FRONTEND_UI_PTYINFO_H

#include "menu.h"

namespace ui
{

class menu_pty_info : public menu
{
public:
    menu_pty_info(zelk_ui_manager &ui, render_container &container);
    ~menu_pty_info() override;

protected:
    void populate() override;
    void handle(event const *ev) override;
};

} // namespace ui

#endif
