// The slot devices menu: the card in each slot of the system, chosen into the emulator options
// and taking effect at the next hard reset. Every populate lists the slots of a configuration
// built afresh from the options, since a card may bring slots of its own.
#ifndef ZELK_FRONTEND_UI_SLOTOPT_H
#define ZELK_FRONTEND_UI_SLOTOPT_H

#include "menu.h"

#include "emu/dislot.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class machine_config;

namespace ui
{

class menu_slot_devices : public menu
{
public:
    enum step_t
    {
        STEP_FORWARD = 0,
        STEP_BACKWARD
    };

    menu_slot_devices(zelk_ui_manager &ui, render_container &container);
    ~menu_slot_devices() override;

protected:
    void populate() override;
    void handle(event const *ev) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void recompute_metrics(u32 width, u32 height, float aspect) override;

    device_slot_interface::slot_option const *get_current_option(device_slot_interface &slot) const;
    void record_current_options();
    // Applies the first saved choice that differs from its slot's option; false when none did.
    virtual bool try_refresh_current_options();
    void set_slot_device(device_slot_interface &slot, std::string_view value);
    void rotate_slot_device(device_slot_interface &slot, step_t step);

    std::unique_ptr<machine_config> m_config;
    std::unordered_map<std::string, std::string> m_saved_values;
    std::string m_rotation_slot;
    std::vector<std::string> m_rotation_list;
    std::size_t m_rotation_pos = 0;
};

} // namespace ui

#endif
