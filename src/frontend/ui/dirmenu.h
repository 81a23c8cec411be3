// Configure Folders: the search-path options of the emulator and the UI, each shown with its
// folders, which are added or changed by browsing the host's folders, or removed.
#ifndef ZELK_FRONTEND_UI_DIRMENU_H
#define ZELK_FRONTEND_UI_DIRMENU_H

#include "menu.h"

namespace ui
{

class menu_directory : public menu
{
public:
    menu_directory(zelk_ui_manager &ui, render_container &container);
    // Saves ui.ini and has the system browser rebuild.
    ~menu_directory() override;

protected:
    void populate() override;
    void handle(event const *ev) override;
};

} // namespace ui

#endif
