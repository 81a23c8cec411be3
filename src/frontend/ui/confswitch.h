// The DIP switch and machine configuration menus: the enabled fields of one type grouped by
// device, stepped through their settings; the DIP switch menu also draws the switch banks and
// flips a switch when its nub is clicked.
#ifndef ZELK_FRONTEND_UI_CONFSWITCH_H
#define ZELK_FRONTEND_UI_CONFSWITCH_H

#include "menu.h"

#include "emu/ioport.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class device_t;

namespace ui
{

// The heading of a device's group of rows: "%1$s [root%2$s]", or "[root%1$s]" for the root.
std::string device_group_heading(device_t const &device);
// The arrows of a field's row that steps through its settings.
u32 setting_arrows(ioport_field const &field);
// The current setting's name, empty for none.
std::string setting_text(ioport_field const &field);

// The separator and "Reset System" row that ends the machine settings menus, and its action:
// select schedules a hard reset. True when the event was on that row.
inline void *const RESET_SYSTEM_REF = reinterpret_cast<void *>(std::uintptr_t(1));
void append_reset_system(menu &menu);
bool handle_reset_system(menu::event const &ev, running_machine &machine);

class menu_confswitch : public menu
{
public:
    menu_confswitch(zelk_ui_manager &ui, render_container &container, ioport_type type);

protected:
    struct field_descriptor
    {
        explicit field_descriptor(ioport_field &f) : field(f) {}
        std::reference_wrapper<ioport_field> field;
    };

    struct switch_group_descriptor
    {
        struct switch_entry
        {
            ioport_field *field = nullptr;
            ioport_value bit = 0;
        };

        switch_group_descriptor(ioport_field const &field, ioport_diplocation const &loc) noexcept;
        bool matches(ioport_field const &field, ioport_diplocation const &loc) const noexcept;
        // The number of the highest switch in use (0 when none is).
        unsigned switch_count() const noexcept;

        char const *name;
        device_t *owner;
        std::array<switch_entry, 32> switches{};
        u32 used = 0;
        u32 state = 0;
    };

    void populate() override;
    void handle(event const *ev) override;
    void menu_activated() override;

    void find_fields();
    // A location that drives a switch of a bank: numbered 1 to 32 and within the field's mask.
    static bool location_drives_switch(ioport_field const &field, std::size_t index) noexcept;

    std::vector<field_descriptor> m_field_list;
    std::vector<switch_group_descriptor> m_groups;
    unsigned m_active_groups = 0;

private:
    switch_group_descriptor *find_group(ioport_field const &field, ioport_diplocation const &loc) noexcept;
    void next_group();
    void previous_group();

    ioport_type const m_field_type;
};

class menu_settings_dip_switches : public menu_confswitch
{
public:
    menu_settings_dip_switches(zelk_ui_manager &ui, render_container &container);

protected:
    void populate() override;
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    bool custom_mouse_down() override;

    float bottom_space() const noexcept;

    std::vector<float> m_group_top;
    unsigned m_visible_groups = 0;
    float m_cell_width = 0.0f;
    float m_nub_width = 0.0f;
    float m_first_nub_x = 0.0f;
    float m_travel_height = 0.0f;
};

class menu_settings_machine_config : public menu_confswitch
{
public:
    menu_settings_machine_config(zelk_ui_manager &ui, render_container &container);
};

} // namespace ui

#endif
