// The host input devices the input system knows, by class, and a view of one device's items
// with their live values, the selected item's code token and a bar for axes.
#ifndef ZELK_FRONTEND_UI_INPUTDEVICES_H
#define ZELK_FRONTEND_UI_INPUTDEVICES_H

#include "menu.h"

namespace ui
{

class menu_input_devices : public menu
{
public:
    menu_input_devices(zelk_ui_manager &ui, render_container &container);

protected:
    void populate() override;
    void handle(event const *ev) override;
};

} // namespace ui

#endif
