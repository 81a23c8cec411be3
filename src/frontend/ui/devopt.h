// The device information view: what a slot option's card brings to the system (processors,
// screens, sound, BIOS, switches, inputs, media and slots), learnt by adding the card to the
// running configuration for the time of one text build and removing it again.
#ifndef ZELK_FRONTEND_UI_DEVOPT_H
#define ZELK_FRONTEND_UI_DEVOPT_H

#include "textbox.h"

#include "emu/dislot.h"

#include <string>

namespace ui
{

class menu_device_config : public menu_textbox
{
public:
    menu_device_config(zelk_ui_manager &ui, render_container &container, device_slot_interface *slot,
                       device_slot_interface::slot_option const *option);
    ~menu_device_config() override;

    bool mounted() const noexcept { return m_mounted; }
    // The text for the option, built as the view builds it.
    std::string text();

    // A clock in Hz as the view shows it: the digits with a decimal point before the last three,
    // six or nine and the trailing zeros dropped, and the unit.
    static std::pair<std::string, char const *> clock_text(u32 clock);
    // A frame period as a refresh rate in Hz, to a millionth; "?" below 1 Hz. The card is never
    // started, so its screens give their configured period.
    static std::string refresh_text(attoseconds_t period);

protected:
    void populate() override;
    void handle(event const *ev) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;

private:
    device_slot_interface::slot_option const *m_option;
    bool m_mounted = false;
};

} // namespace ui

#endif
