// The inputs the user set to act as toggles, with their latched state, grouped by device.
#ifndef ZELK_FRONTEND_UI_INPUTTOGGLE_H
#define ZELK_FRONTEND_UI_INPUTTOGGLE_H

#include "menu.h"

#include "emu/ioport.h"

#include <functional>
#include <vector>

namespace ui
{

class menu_input_toggles : public menu
{
public:
    menu_input_toggles(zelk_ui_manager &ui, render_container &container);

protected:
    using field_ref = std::reference_wrapper<ioport_field>;

    void populate() override;
    void handle(event const *ev) override;
    void menu_activated() override;

    std::vector<field_ref> m_toggle_fields;

private:
    void jump_group(field_ref const &current, bool next);
};

} // namespace ui

#endif
