#include "sound.h"

#include "emuopts.h"
#include "machine.h"

#include "osdoutput.h"

sound_manager::sound_manager(running_machine &machine) : m_machine(machine)
{
}

void sound_manager::mute(bool mute, u8 reason) noexcept
{
    if (mute)
        m_muted |= reason;
    else
        m_muted &= u8(~reason);
}

void sound_manager::start_recording()
{
    char const *const wavfile = m_machine.options().value("wavwrite");
    if (wavfile && *wavfile)
        osd_printf_warning("Sound recording is not available yet: \"wavwrite\" %s is not written\n", wavfile);
}
