// Read-only views of the running machine: its information text, its warnings device by device,
// and what each media image device holds.
#ifndef ZELK_FRONTEND_UI_INFOMENUS_H
#define ZELK_FRONTEND_UI_INFOMENUS_H

#include "textbox.h"

class device_image_interface;

namespace ui
{

class menu_game_info : public menu_textbox
{
public:
    menu_game_info(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override {}
    void handle(event const *ev) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;
};

class menu_warn_info : public menu_textbox
{
public:
    menu_warn_info(zelk_ui_manager &ui, render_container &container);

    // The text the view shows.
    static std::string warning_text(zelk_ui_manager &ui);

protected:
    void populate() override {}
    void handle(event const *ev) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;
};

class menu_image_info : public menu
{
public:
    menu_image_info(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override;
    void handle(event const *ev) override { (void)ev; }

private:
    void image_info(device_image_interface &image);
};

} // namespace ui

#endif
