// Video Options: the render targets to choose from, then one target's view, visibility toggles,
// rotation, zoom to the screen area, scaling and aspect, each applied to the target at once.
#ifndef ZELK_FRONTEND_UI_VIDEOOPT_H
#define ZELK_FRONTEND_UI_VIDEOOPT_H

#include "menu.h"

#include <string_view>

class render_target;

namespace ui
{

class menu_video_targets : public menu
{
public:
    menu_video_targets(zelk_ui_manager &ui, render_container &container);
    ~menu_video_targets() override;

protected:
    void populate() override;
    void handle(event const *ev) override;
};

class menu_video_options : public menu
{
public:
    menu_video_options(zelk_ui_manager &ui, render_container &container, std::string_view title, render_target &target,
                       bool snapshot);
    ~menu_video_options() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    bool lists_views() const;

    render_target &m_target;
    bool m_snapshot;
};

} // namespace ui

#endif
