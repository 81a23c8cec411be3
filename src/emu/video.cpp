#include "video.h"

#include "emuinfo.h"
#include "emuopts.h"
#include "machine.h"

#include "osdoutput.h"

video_manager::video_manager(running_machine &machine)
    : m_machine(machine), m_speed(u32(machine.options().float_value("speed") * 1000.0f + 0.5f))
{
}

void video_manager::add_sound_to_recording(s16 const *sound, int numsamples)
{
    // No movie recording exists yet to take the frames.
    (void)sound;
    (void)numsamples;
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
