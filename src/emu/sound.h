// The sound system: a device's streams, the views of their buffers that a stream update reads
// and fills, and the manager that mixes, mutes and records a running machine's sound.
#ifndef ZELK_EMU_SOUND_H
#define ZELK_EMU_SOUND_H

#include "coretypes.h"

class running_machine;
class sound_stream;
class read_stream_view;
class write_stream_view;

class sound_manager
{
public:
    // Why the sound is muted; any reason left set keeps it muted.
    static constexpr u8 MUTE_REASON_PAUSE = 0x01;
    static constexpr u8 MUTE_REASON_UI = 0x02;
    static constexpr u8 MUTE_REASON_DEBUGGER = 0x04;
    static constexpr u8 MUTE_REASON_SYSTEM = 0x08;

    explicit sound_manager(running_machine &machine);
    sound_manager(sound_manager const &) = delete;
    sound_manager &operator=(sound_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    void mute(bool mute, u8 reason) noexcept;
    u8 muted() const noexcept { return m_muted; }

    // Starts the "wavwrite" recording; the media writers do not exist yet, so a named file only
    // brings a warning.
    void start_recording();

private:
    running_machine &m_machine;
    u8 m_muted = 0;
};

#endif
