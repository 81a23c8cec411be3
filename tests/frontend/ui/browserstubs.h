// A browser base whose browser-supplied members do nothing: for tests of what the two browsers
// share.
#ifndef ZELK_TESTS_FRONTEND_UI_BROWSERSTUBS_H
#define ZELK_TESTS_FRONTEND_UI_BROWSERSTUBS_H

#include "frontend/ui/selmenu.h"

#include <string>

namespace zelk::test
{

// A test can construct this and drive menu_select_launch directly: populate() adds no items and
// handle() acts on no event, so what a test observes comes from the base class.
class stub_launch : public ui::menu_select_launch
{
public:
    stub_launch(zelk_ui_manager &ui, render_container &container, bool software = false)
        : menu_select_launch(ui, container, software)
    {
    }

protected:
    void populate() override {}
    void handle(event const *) override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }
    void inkey_export() override {}
    // Delegates instead of returning a constant, so the value handed back belongs to the collapsed
    // panel drawn in the given rectangle.
    float draw_left_panel(float x1, float y1, float x2, float y2) override
    {
        return draw_collapsed_left_panel(x1, y1, x2, y2);
    }
    void get_selection(ui_software_info const *&software, ui_system_info const *&system) const override
    {
        // Both outputs are written, so a caller reads null for "no selection" and not an
        // uninitialised pointer.
        software = nullptr;
        system = nullptr;
    }
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override
    {
        line0.clear();
        line1.clear();
        line2.clear();
    }
    std::string make_software_description(ui_software_info const &, ui_system_info const *) const override
    {
        return std::string();
    }
    void filter_selected() override {}
};

} // namespace zelk::test

#endif
