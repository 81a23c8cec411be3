#include "zelkui.h"

#include "emuopts.h"
#include "machine.h"
#include "video.h"

void zelk_ui_manager::popup_time_string(int seconds, std::string message)
{
    m_popup_seconds = seconds;
    m_popup_text = std::move(message);
}

void zelk_ui_manager::set_startup_text(char const *text, bool force)
{
    (void)force;
    m_startup_text = text ? text : "";
}

void zelk_ui_manager::initialize(running_machine &machine)
{
    machine.video().set_throttled(machine.options().int_value("throttle") != 0);
}
