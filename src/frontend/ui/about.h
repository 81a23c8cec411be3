// The about view: the program's name, version, data model and source revision in a box above the
// scrolling text of its legal notices and those of the libraries it is built with.
#ifndef ZELK_FRONTEND_UI_ABOUT_H
#define ZELK_FRONTEND_UI_ABOUT_H

#include "textbox.h"

#include <string>
#include <vector>

namespace ui
{

class menu_about : public menu_textbox
{
public:
    menu_about(zelk_ui_manager &ui, render_container &container);
    ~menu_about() override;

    std::vector<std::string> const &header() const noexcept { return m_header; }
    // The notices, one line each, ending with a null pointer.
    static char const *const *notices() noexcept;

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override;
    void handle(event const *ev) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;

private:
    std::vector<std::string> m_header;
};

} // namespace ui

#endif
