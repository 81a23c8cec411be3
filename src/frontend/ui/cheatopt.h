// The cheat menu: each loaded cheat with its state, stepped, fired, put back to its default or
// commented, then resetting every cheat and reloading the cheat files.
#ifndef ZELK_FRONTEND_UI_CHEATOPT_H
#define ZELK_FRONTEND_UI_CHEATOPT_H

#include "menu.h"

class cheat_manager;

namespace ui
{

class menu_cheat : public menu
{
public:
    // A null manager lists no cheats.
    menu_cheat(zelk_ui_manager &ui, render_container &container, cheat_manager *cheats);
    ~menu_cheat() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    cheat_manager *m_cheats;
};

} // namespace ui

#endif
