// The slider controls: one row per slider, adjusted with left and right, and a bar panel along
// the bottom of the screen for the selected one. Opened by the on-screen-display key it runs
// menuless: the rows stay hidden and the last slider used is remembered between openings.
#ifndef ZELK_FRONTEND_UI_SLIDERS_H
#define ZELK_FRONTEND_UI_SLIDERS_H

#include "menu.h"

namespace ui
{

class menu_sliders : public menu
{
public:
    menu_sliders(zelk_ui_manager &ui, render_container &container, bool menuless_mode = false);

    bool hidden() const noexcept { return m_hidden; }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void menu_activated() override;
    void menu_deactivated() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void *&remembered() const;

    bool m_menuless_mode;
    bool m_hidden;
};

} // namespace ui

#endif
