// The media image devices the user may load, grouped under their owners. Forced open at start-up
// when media the system needs are missing, it then offers to start the system.
#ifndef ZELK_FRONTEND_UI_FILEMNGR_H
#define ZELK_FRONTEND_UI_FILEMNGR_H

#include "menu.h"

#include <string>

class device_image_interface;

namespace ui
{

class menu_file_manager : public menu
{
public:
    menu_file_manager(zelk_ui_manager &ui, render_container &container, char const *warnings);

    static void force_file_manager(zelk_ui_manager &ui, render_container &container, char const *warnings);
    static void fill_image_line(device_image_interface &image, std::string &instance, std::string &filename);

    device_image_interface *selected_device() const noexcept { return m_selected_device; }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override;
    void handle(event const *ev) override;

private:
    device_image_interface *m_selected_device = nullptr;
    std::string m_warnings;
};

} // namespace ui

#endif
