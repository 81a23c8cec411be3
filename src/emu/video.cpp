#include "video.h"

#include "emuinfo.h"
#include "machine.h"

#include "osdoutput.h"

video_manager::video_manager(running_machine &machine) : m_machine(machine)
{
}

void video_manager::frame_update(bool from_debugger)
{
    (void)from_debugger;
    emulator_info::periodic_check();
    emulator_info::draw_user_interface(m_machine);
    emulator_info::frame_hook();
    m_machine.call_notifiers(MACHINE_NOTIFY_FRAME);
}

void video_manager::begin_recording(char const *name, movie_recording_format format)
{
    osd_printf_warning("Movie recording is not available yet: %s %s is not written\n",
                       format == movie_recording_format::MNG ? "MNG" : "AVI", name ? name : "");
}
