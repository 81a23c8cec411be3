// Analog input adjustments: key speed, centring speed, reversal and sensitivity of each enabled
// analog field, with a bar per field showing its live position. The menu can hide its rows and
// leave only the bars and a prompt.
#ifndef ZELK_FRONTEND_UI_ANALOGIPT_H
#define ZELK_FRONTEND_UI_ANALOGIPT_H

#include "menu.h"

#include "emu/ioport.h"

#include <functional>
#include <string>
#include <vector>

namespace ui
{

class menu_analog : public menu
{
public:
    menu_analog(zelk_ui_manager &ui, render_container &container);

protected:
    enum
    {
        ADJUST_KEY_SPEED = 0,
        ADJUST_CENTRE_SPEED,
        ADJUST_REVERSE,
        ADJUST_SENSITIVITY
    };

    struct item_data
    {
        item_data(ioport_field &f, int k, int def, int minimum, int maximum) noexcept
            : field(f), kind(k), default_value(def), min_value(minimum), max_value(maximum)
        {
        }

        std::reference_wrapper<ioport_field> field;
        int kind;
        int default_value;
        int min_value;
        int max_value;
        int current = -1;
    };

    struct field_data
    {
        explicit field_data(ioport_field &f) noexcept;

        std::reference_wrapper<ioport_field> field;
        float range;
        float neutral;
        float origin;
        u8 shift;
        bool show_neutral;
    };

    void populate() override;
    void handle(event const *ev) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void menu_activated() override;

    void find_fields();
    std::string item_text(int kind, int value) const;

    std::vector<item_data> m_item_list;
    std::vector<field_data> m_field_list;
    std::string m_prompt;
    int m_visible_rows = 0;
    int m_first_row = 0;
    bool m_hidden = false;

private:
    static u32 item_flags(item_data const &data) noexcept;
    void jump_group(item_data &entry, bool next);
};

} // namespace ui

#endif
