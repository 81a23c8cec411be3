// Sound Options: output on or off, the compressor, the sample rate and external samples, edited
// as copies and written back on leaving, each only when the user changed it here.
#ifndef ZELK_FRONTEND_UI_SNDMENU_H
#define ZELK_FRONTEND_UI_SNDMENU_H

#include "menu.h"

#include <array>
#include <cstdint>

namespace ui
{

class menu_sound_options : public menu
{
public:
    static constexpr std::array<int, 4> m_sound_rate = {11025, 22050, 44100, 48000};

    menu_sound_options(zelk_ui_manager &ui, render_container &container);
    ~menu_sound_options() override;

protected:
    void menu_dismissed() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    std::uint16_t m_rate_index = 2;
    int m_sample_rate = 0;
    bool m_samples = true;
    bool m_sound = true;
    bool m_compressor = true;
    // What construction found, so that leaving writes only what was changed here.
    bool m_sound_on_entry = true;
    bool m_rate_changed = false;
};

} // namespace ui

#endif
