// The Macintosh drive: sixteen one-bit registers addressed by three phase lines and the head
// select, commands executed on the strobe's rising edge, status read on the write-protect line,
// and a speed that follows the head through five zones (or stays fixed in MFM mode).
#include "floppy.h"

#include "emu/machine.h"

namespace
{

char const *const REGISTER_NAMES[16] = {"DirNext",     "StepOn",    "MotorOn", "EjectOff",  "DirPrev", "StepOff",
                                        "MotorOff",    "EjectOn",   "-",       "MFMModeOn", "-",       "-",
                                        "DskchgClear", "GCRModeOn", "-",       "-"};

} // namespace

mac_floppy_device::mac_floppy_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                                     u32 clock)
    : floppy_image_device(mconfig, type, tag, owner, clock)
{
}

void mac_floppy_device::device_start()
{
    floppy_image_device::device_start();
    save_item(m_reg, "m_reg");
    save_item(m_strb, "m_strb");
}

void mac_floppy_device::device_reset()
{
    floppy_image_device::device_reset();
    m_reg = 0;
    m_strb = false;
    // Depends on the flag the concrete type's constructor has set, so a mode chosen by command
    // doesn't survive a reset.
    m_mfm_mode = m_mfm_capable;
}

// Deliberately without effect: the motor obeys registers 2 and 6, whose commands call the base
// class's mon_w by its qualified name. An unqualified call there would end in this empty body.
void mac_floppy_device::mon_w(int state)
{
    (void)state;
}

// Acts only on state 0 with the motor running, m_mon being 0 when it runs. Repeated calls do
// nothing, as the first sets m_mon to 1.
void mac_floppy_device::tfsel_w(int state)
{
    if (state == 0 && m_mon == 0)
    {
        m_mon = 1;
        motor_stop();
        start_motor_sound(false);
    }
}

bool mac_floppy_device::writing_disabled() const
{
    return m_wpt != 0;
}

// Bits 0 to 2 are the address, bit 3 the strobe. With m_actual_ss set, phases 9 gives register 1 +
// 8 = 9, and a strobe that was low runs the MFM command. The address is stored even without an
// edge, since wpt_r uses it.
void mac_floppy_device::seek_phase_w(int phases)
{
    int const r = (phases & 7) | (m_actual_ss ? 8 : 0);
    m_reg = u8(r);
    bool const previous = m_strb;
    m_strb = (phases >> 3) & 1;
    if (!m_strb || previous)
        return;

    switch (r)
    {
    case 0:
        logerror("cmd step dir +1\n");
        m_dir = 0;
        break;
    case 1:
        logerror("cmd step on\n");
        stp_w(0);
        stp_w(1);
        break;
    case 2:
        logerror("cmd motor on\n");
        floppy_image_device::mon_w(0);
        break;
    case 3:
        logerror("cmd end eject\n");
        break;
    case 4:
        logerror("cmd step dir -1\n");
        m_dir = 1;
        break;
    case 6:
        logerror("cmd motor off\n");
        floppy_image_device::mon_w(1);
        break;
    case 7:
        logerror("cmd start eject\n");
        unload();
        break;
    case 9:
        logerror("cmd mfm on\n");
        if (m_mfm_capable)
        {
            m_mfm_mode = true;
            // The head hasn't moved, but the speed depends on the mode too and must be chosen
            // again.
            track_changed();
        }
        break;
    case 12:
        logerror("cmd clear dskchg\n");
        m_dskchg = 1;
        break;
    case 13:
        logerror("cmd gcr on\n");
        m_mfm_mode = false;
        track_changed();
        break;
    default:
        logerror("cmd reg %x %s\n", r, REGISTER_NAMES[r]);
        break;
    }
}

int mac_floppy_device::wpt_r()
{
    int const r = (m_reg & 7) | (m_actual_ss ? 8 : 0);
    // The head select may have changed since the last seek_phase_w, so its bit is taken afresh: a
    // stored 4 becomes 12 once m_actual_ss is set.
    m_reg = u8(r);
    switch (r)
    {
    case 0:
        return m_dir ? 1 : 0;
    case 1:
        return 1;
    case 2:
        return m_mon ? 1 : 0;
    case 3:
        return m_dskchg ? 0 : 1;
    case 4:
    case 12:
        if (!m_mfm_capable)
            return 0;
        if (!m_image || m_mon)
            return 1;
        return m_idx ? 0 : 1;
    case 5:
        return m_mfm_capable ? 1 : 0;
    case 6:
        return m_sides == 2 ? 1 : 0;
    case 7:
        return 0;
    case 8:
        return m_image ? 0 : 1;
    case 9:
        return m_wpt ? 0 : 1;
    case 10:
        return m_cyl ? 1 : 0;
    case 11:
    {
        // The tachometer: 60 pulses a revolution, each 20,000 positions long.
        if (!m_image || m_mon || m_revolution_start_time.is_never())
            return 0;
        attotime base;
        // The pitch is a sixtieth of a turn of 200,000,000 positions, rounded up. Position
        // 3,340,000 leaves 6,666 and reads 1; position 3,360,000 leaves 26,666 and reads 0.
        return (find_position(base, machine().time()) % 3'333'334) < 20'000 ? 1 : 0;
    }
    case 13:
        return m_mfm_mode ? 1 : 0;
    case 14:
        return m_ready ? 1 : 0;
    default:
        return is_2m() ? 1 : 0;
    }
}

// Zones are 16 cylinders wide and speed up towards the hub: cylinder 15 gets 394 rpm, 16 gets 429,
// and 64 onwards 590.
void mac_floppy_device::track_changed()
{
    float rpm;
    if (m_mfm_mode)
        rpm = is_2m() ? 600 : 300;
    else if (m_cyl <= 15)
        rpm = 394;
    else if (m_cyl <= 31)
        rpm = 429;
    else if (m_cyl <= 47)
        rpm = 472;
    else if (m_cyl <= 63)
        rpm = 525;
    else
        rpm = 590;
    set_rpm(rpm);
}
