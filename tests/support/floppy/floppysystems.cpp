/*
 * Exercises emulated floppy drives from a test device and assembles the machines around them.
 * Unless idle, the controller starts a 250 us timer at reset; its tick counts drive 0's flux and,
 * depending on the head mode, steps the head, watches keys or reads tracks. A second timer at
 * 44,100 Hz paces the sound phases. Drive 0's index pulse closes each revolution's count and
 * starts or ends writes, so tick only raises a flag and the write waits for the index. Results
 * leave through machine outputs and counters.
 */
#include "floppysystems.h"

#include "testfloppyformats.h"

#include "tests/support/imagedevices.h"

#include "formats/flopimg.h"

#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/memory/memdelegate.h"
#include "emu/mconfig.h"
#include "emu/output.h"
#include "emu/schedule.h"
#include "lib/util/hashing.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cstdio>

DEFINE_DEVICE_TYPE(FLOPPY_TEST_CONTROLLER, zelk::test::floppy_test_controller, "floppy_test_controller",
                   "Floppy Test Controller")

using zelk::test::floppy_test_state;
// All four systems share one state class; the member function named in FLOPPY_SYSTEM below decides
// which devices each gets.
DEFINE_DRIVER_TYPE(FLOPTEST_TYPE, floppy_test_state, "floptest", "Floppy Test System");
DEFINE_DRIVER_TYPE(FLOPTEST8_TYPE, floppy_test_state, "floptest8", "Floppy Test System With An 8-inch Drive");
DEFINE_DRIVER_TYPE(FLOPCART_TYPE, floppy_test_state, "flopcart", "Floppy Test System With A Cartridge Slot");
DEFINE_DRIVER_TYPE(FLOPMAC_TYPE, floppy_test_state, "flopmac", "Floppy Test System With A Macintosh Drive");

namespace zelk::test
{

namespace
{

constexpr attotime TICK = attotime(0, 250 * ATTOSECONDS_PER_MICROSECOND);
// Equals 80 ticks exactly, so a step paced by tick falls due on a tick without rounding.
constexpr attotime SWEEP_STEP = attotime(0, 20 * ATTOSECONDS_PER_MILLISECOND);
constexpr attotime PATTERN_SPACING = attotime(0, 4 * ATTOSECONDS_PER_MICROSECOND);

// Bit 0 is Right and bit 1 is Left; the KEYS case of tick tests the same two bits.
void head_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("HEAD").field_alloc(IPT_JOYSTICK_RIGHT, 0x00, 0x01).field_alloc(IPT_JOYSTICK_LEFT, 0x00, 0x02);
}

// Starts a connector with the test formats alone; floptest_devices then gives connector "0" a
// longer list. The reference cast throws if the device is not a connector.
floppy_connector &add_connector(machine_config &config, char const *tag)
{
    auto &connector = dynamic_cast<floppy_connector &>(*config.device_add(tag, FLOPPY_CONNECTOR, 0));
    connector.set_formats(&floppy_test_state::test_formats);
    return connector;
}

} // namespace

floppy_test_controller::floppy_test_controller(machine_config const &mconfig, char const *tag, device_t *owner,
                                               u32 clock)
    : device_t(mconfig, FLOPPY_TEST_CONTROLLER, tag, owner, clock)
{
}

ioport_constructor floppy_test_controller::device_input_ports() const
{
    return &head_ports;
}

// Any nonzero number means connector "1". The result is null when the system has no such
// connector, as floptest8 has no "1", so callers test it before use.
floppy_image_device *floppy_test_controller::drive(int number) const
{
    auto *const connector = machine().root_device().subdevice<floppy_connector>(number ? "1" : "0");
    return connector ? connector->get_device() : nullptr;
}

// Timers are only allocated here; device_reset arms them. The index callback goes to drive 0
// alone, so counts and writes concern that drive.
void floppy_test_controller::device_start()
{
    m_timer = machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(floppy_test_controller::tick), this));
    m_sample_timer =
        machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(floppy_test_controller::sample_tick), this));
    if (floppy_image_device *const d = drive(0))
        d->setup_index_pulse_cb(floppy_image_device::index_pulse_cb(&floppy_test_controller::index_pulse, this));
}

void floppy_test_controller::device_reset()
{
    // Leaving before the timers are armed is what keeps an idle controller off the motor, select
    // and step lines.
    if (mode() == head_mode::IDLE)
        return;
    for (int n = 0; n < 2; ++n)
        if (floppy_image_device *const d = drive(n))
        {
            // Drive 0 is given select number 0 and drive 1 gets -1. The motor line is active low,
            // so writing 0 turns the motor on.
            d->ds_w(n == 0 ? 0 : -1);
            d->mon_w(0);
        }
    // Flux counting and step spacing both start from the reset, so the first paced step comes 20
    // ms later. Step totals and finished counts are not cleared.
    m_read_time = machine().time();
    m_last_step = machine().time();
    m_timer->adjust(TICK, 0, TICK);
    if (mode() == head_mode::SOUND_PHASES)
    {
        m_sample = 0;
        m_sample_timer->adjust(attotime::from_hz(44100), 0, attotime::from_hz(44100));
    }
}

void floppy_test_controller::sample_tick(s32 param)
{
    (void)param;
    ++m_sample;
    floppy_image_device *const d = drive(0);
    if (!d)
        return;
    for (phase const &p : SOUND_PHASES)
    {
        // A step is due when the samples since the phase began divide evenly by its spacing. The
        // first phase starts at 1.0 s, sample 44100, with spacing 50, so it steps at 44100, 44150,
        // 44200 and so on, about 1.1 ms apart.
        if (m_sample < u64(p.start * 44100) || m_sample >= u64(p.end * 44100) ||
            (m_sample - u64(p.start * 44100)) % u64(p.spacing) != 0)
            continue;
        // Direction 0 moves inwards and 1 outwards. It changes only at the two end cylinders, so
        // between them the head keeps going the way it went.
        if (d->get_cyl() >= d->get_tracks() - 1)
            m_direction = 1;
        else if (d->get_cyl() == 0)
            m_direction = 0;
        step_once(m_direction);
    }
}

void floppy_test_controller::index_pulse(floppy_image_device *d, int state)
{
    // The callback comes for both edges of the pulse; using one of them gives a single count per
    // revolution.
    if (!state)
        return;
    // m_count is as fresh as the last tick, so flux since then goes to the next revolution. The
    // first entry covers only the time from reset to the first index.
    m_counts.push_back(m_count);
    machine().output().set_value("flux0_count", m_count);
    m_count = 0;

    // A write begun at the previous index has now had its full revolution. This is tested first,
    // so a new request waits for a later index instead of overlapping it. Both the pattern and the
    // formatted track report their end through m_pattern_written.
    if (m_writing)
    {
        m_writing = false;
        m_pattern_written = true;
    }
    else if (m_track_pending)
    {
        m_track_pending = false;
        write_track(d);
    }
    else if (m_write_pending)
    {
        // One revolution of transitions 4 us apart, from this index to the next.
        m_write_pending = false;
        attotime const start = machine().time();
        // Ending one spacing early keeps the write clear of the next index. With a 200 ms
        // revolution the transitions run from 2 us to 199,994 us in steps of 4 us, 49,999 in all.
        attotime const end = start + d->rev_time() - PATTERN_SPACING;
        std::vector<attotime> transitions;
        for (attotime t = start + PATTERN_SPACING / 2; t < end; t += PATTERN_SPACING)
            transitions.push_back(t);
        d->set_write_splice(start);
        d->write_flux(start, end, int(transitions.size()), transitions.data());
        m_writing = true;
    }
}

// Reformats track 40, head 0 in place. It must be called at an index pulse, because the current
// time is taken as the start of the track.
void floppy_test_controller::write_track(floppy_image_device *d)
{
    using fmt = floppy_image_format_t;
    constexpr int TRACK = 40, CELLS = 200000, SECTORS = 18;
    floppy_image *const disk = d->disk();
    if (!disk)
        return;
    fmt::sector_list sectors =
        fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(TRACK, 0, 1000, disk));
    std::vector<fmt::desc_pc_sector> descs;
    for (int n = 1; n <= SECTORS; ++n)
    {
        // The sector list is indexed by sector number, so slot 0 is passed over. If one of the 18
        // sectors is missing or not 512 bytes long, nothing is written, m_pattern_written is not
        // set, and tick does not ask again.
        if (std::size_t(n) >= sectors.size() || sectors[std::size_t(n)].size() != 512)
            return;
        std::fill(sectors[std::size_t(n)].begin(), sectors[std::size_t(n)].end(), s_track_pattern);
        // Size code 2 stands for 128 << 2 = 512 bytes. The descriptor keeps a bare pointer into
        // sectors, which must therefore stay alive and unresized until the track is built.
        descs.push_back({u8(TRACK), 0, u8(n), 2, 512, sectors[std::size_t(n)].data(), false, false});
    }
    // The cells of the track as a controller formatting it sends them: built in a scratch image,
    // replayed from this index over one revolution.
    floppy_image scratch(84, 2, floppy_image::FORM_3_5IN);
    fmt::build_pc_track_mfm(TRACK, 0, &scratch, CELLS, SECTORS, descs.data(), 108, 80, 50, 22);
    attotime const start = machine().time();
    attotime const revolution = d->rev_time();
    // Each cell's position is a fraction of REVOLUTION and is scaled to the drive's real turn:
    // with a 200 ms revolution, a cell halfway round lands 100 ms after start. The mask removes
    // the type bits first.
    std::vector<attotime> transitions;
    for (u32 cell : scratch.get_buffer(TRACK, 0))
        transitions.push_back(start +
                              attotime::from_double(revolution.as_double() * (cell & floppy_image::CELL_TIME_MASK) /
                                                    floppy_image::REVOLUTION));
    d->set_write_splice(start);
    // The span ends a cell short of the next index, as the pattern's does: it must not reach
    // the position of its own start again.
    d->write_flux(start, start + revolution - PATTERN_SPACING / 8, int(transitions.size()), transitions.data());
    m_writing = true;
}

// Decodes the track under the current head and side. It asks the drive for transitions at times
// still ahead, so the whole revolution is read within one call and the caller may step or change
// sides straight afterwards.
void floppy_test_controller::read_track(floppy_image_device *d)
{
    using fmt = floppy_image_format_t;
    // One revolution from the next index, as positions in a scratch track.
    attotime const start = d->time_next_index();
    attotime const revolution = d->rev_time();
    floppy_image scratch(1, 1, floppy_image::FORM_3_5IN);
    std::vector<u32> &cells = scratch.get_buffer(0, 0);
    // The reverse of the scaling in write_track: a transition 50 ms into a 200 ms turn is stored
    // at a quarter of REVOLUTION.
    for (attotime t = d->get_next_transition(start); t < start + revolution; t = d->get_next_transition(t))
        cells.push_back(floppy_image::CELL_FLUX |
                        u32((t - start).as_double() / revolution.as_double() * floppy_image::REVOLUTION));

    // High density first, then double density (a CPC drive's 105,000 cells among it).
    fmt::sector_list best;
    int found = 0;
    for (int cell_size : {1000, 1200, 1905, 2000})
    {
        fmt::sector_list sectors =
            fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(0, 0, cell_size, &scratch));
        int const count = int(std::count_if(sectors.begin(), sectors.end(), [](auto const &s) { return !s.empty(); }));
        // Strictly more sectors are needed to replace the best result, so on a tie the earlier
        // cell size wins.
        if (count > found)
        {
            found = count;
            best = std::move(sectors);
        }
    }
    // Sectors are taken by number, so their physical order on the track does not alter the CRC. A
    // track without sectors still publishes a count of 0.
    util::crc32_creator crc;
    for (std::vector<u8> const &sector : best)
        if (!sector.empty())
            crc.append(sector.data(), u32(sector.size()));
    // Cylinder 5, side 1 gives the prefix "read_t05_h1_".
    std::string const name = util::string_format("read_t%02d_h%d_", d->get_cyl(), d->ss_r());
    machine().output().set_value(name + "sectors", found);
    // Outputs are signed, so a CRC of 0x80000000 or more appears negative; converting it back to
    // u32 restores it.
    machine().output().set_value(name + "crc", s32(u32(crc.finish())));
}

// Sets the direction before pulsing the step line low and high, so the pulse already sees it.
// m_steps counts pulses sent, even where the head is at its end and cannot move.
void floppy_test_controller::step_once(int direction)
{
    floppy_image_device *const d = drive(0);
    if (!d)
        return;
    d->dir_w(direction);
    d->stp_w(0);
    d->stp_w(1);
    ++m_steps;
}

void floppy_test_controller::tick(s32 param)
{
    (void)param;
    floppy_image_device *const d = drive(0);
    if (!d)
        return;
    attotime const now = machine().time();

    // The flux read since the last tick.
    for (attotime t = d->get_next_transition(m_read_time); t <= now; t = d->get_next_transition(t))
        ++m_count;
    // Counting is finished before the switch below may move the head, so flux up to now is
    // credited to the track it was read from.
    m_read_time = now;

    switch (mode())
    {
    case head_mode::SWEEP:
        if (now - m_last_step >= SWEEP_STEP)
        {
            m_last_step = now;
            if (d->get_cyl() >= d->get_tracks() - 1)
                m_direction = 1;
            else if (d->get_cyl() == 0)
                m_direction = 0;
            step_once(m_direction);
        }
        break;
    case head_mode::KEYS:
    {
        u32 const keys = ioport("HEAD")->read();
        // Steps come from changes, not levels: going from 0 to 1 steps inwards once, and holding
        // the key reads 1 again and stops here.
        if (keys == m_keys)
            break;
        if ((keys & 1) && !(m_keys & 1))
            step_once(0);
        if ((keys & 2) && !(m_keys & 2))
            step_once(1);
        m_keys = keys;
        // What a window test waits for before its next key: each press and release seen, read from
        // the output it is printed to as soon as it changes.
        machine().output().set_value("head_keys", s32(keys));
        machine().output().set_value("head_steps", m_steps);
        std::fflush(stdout);
        break;
    }
    case head_mode::WRITE_TRACK:
        // Walks inwards to cylinder 40, 800 ms from cylinder 0, then raises m_track_pending once.
        // index_pulse does the writing at the next index, and m_track_requested prevents a second
        // request.
        if (d->get_cyl() < 40 && now - m_last_step >= SWEEP_STEP)
        {
            m_last_step = now;
            step_once(0);
        }
        else if (d->get_cyl() == 40 && !m_track_requested)
            m_track_requested = m_track_pending = true;
        break;
    case head_mode::READ_TRACKS:
        // Reads first and moves afterwards: side 0, side 1, then side 0 of the next cylinder. An
        // 80-cylinder, two-sided drive takes 160 reads, 3.2 s at 20 ms each. A single-sided drive
        // goes straight to the next cylinder.
        if (!m_tracks_read && now - m_last_step >= SWEEP_STEP)
        {
            m_last_step = now;
            read_track(d);
            if (!d->ss_r() && d->get_sides() > 1)
                d->ss_w(1);
            else if (d->get_cyl() + 1 < d->get_tracks())
            {
                d->ss_w(0);
                step_once(0);
            }
            else
                m_tracks_read = true;
        }
        break;
    // The sound phases step from sample_tick, which has the finer clock; here they need only the
    // flux count above.
    case head_mode::SOUND_PHASES:
    case head_mode::STILL:
    case head_mode::IDLE:
        break;
    }
}

floppy_test_state::floppy_test_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void floppy_test_state::test_formats(format_registration &fr)
{
    fr.add(FLOPPY_TFA_FORMAT);
    fr.add(FLOPPY_TFB_FORMAT);
}

void floppy_test_state::pc_and_test_formats(format_registration &fr)
{
    floppy_image_device::default_pc_floppy_formats(fr);
    test_formats(fr);
}

void floppy_test_state::floptest(machine_config &config)
{
    floptest_devices(config);
}

// Shared by floptest and flopcart; returning the controller lets the caller fix its mode.
floppy_test_controller &floppy_test_state::floptest_devices(machine_config &config)
{
    floppy_connector &first = add_connector(config, "0");
    first.set_formats(&floppy_test_state::pc_and_test_formats);
    // The flux screen is switched on for this drive option alone; the other options of the slot
    // leave it as it is.
    first.option_add("35hd", FLOPPY_35_HD)
        .machine_config([](device_t *card) { dynamic_cast<floppy_image_device &>(*card).set_flux_screen(true); });
    first.option_add("35dd", FLOPPY_35_DD);
    first.option_add("525dd", FLOPPY_525_DD);
    first.set_default_option("35hd");
    first.set_sound_enabled(true);

    floppy_connector &second = add_connector(config, "1");
    second.option_add("525dd", FLOPPY_525_DD);
    second.option_add("35hd", FLOPPY_35_HD);
    second.set_default_option("525dd");

    return dynamic_cast<floppy_test_controller &>(*config.device_add("ctrl", FLOPPY_TEST_CONTROLLER, 0));
}

void floppy_test_state::flopcart(machine_config &config)
{
    // A mode set on the controller itself takes precedence over the shared s_mode, so this system
    // stays still whatever the probe chose.
    floptest_devices(config).set_mode(floppy_test_controller::head_mode::STILL);
    dynamic_cast<test_image_device &>(*config.device_add("cart", TEST_IMAGE_DEVICE, 0))
        .set_access(true, false, false)
        .set_names("cartridge", "cart");
}

void floppy_test_state::floptest8(machine_config &config)
{
    floppy_connector &connector = add_connector(config, "0");
    connector.option_add("8dsdd", FLOPPY_8_DSDD);
    connector.option_add("8sssd", FLOPPY_8_SSSD);
    connector.set_default_option("8dsdd");
    config.device_add("ctrl", FLOPPY_TEST_CONTROLLER, 0);
}

// No controller is added, so the timers, outputs and head modes above play no part in this system.
void floppy_test_state::flopmac(machine_config &config)
{
    floppy_connector &connector = add_connector(config, "0");
    connector.option_add("mfd75w", MFD75W);
    connector.option_add("mfd51w", MFD51W);
    connector.option_add("oa_d34v", OAD34V);
    connector.set_default_option("mfd75w");
}

} // namespace zelk::test

// Name forms both the variable driver_Name and the system's name string, and Config must be a
// member of floppy_test_state. The extern declarations in the header give these const objects
// external linkage, so a new system needs one there too.
#define FLOPPY_SYSTEM(Name, Type, Config)                                                                              \
    game_driver const driver_##Name = {                                                                                \
        Type,                                                                                                          \
        "0",                                                                                                           \
        "2024",                                                                                                        \
        "zelk",                                                                                                        \
        &emu::detail::driver_machine_creator<zelk::test::floppy_test_state, &zelk::test::floppy_test_state::Config>,   \
        nullptr,                                                                                                       \
        &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,                                 \
        nullptr,                                                                                                       \
        nullptr,                                                                                                       \
        nullptr,                                                                                                       \
        machine_flags::ROT0 | machine_flags::SUPPORTS_SAVE,                                                            \
        #Name};

FLOPPY_SYSTEM(floptest, FLOPTEST_TYPE, floptest)
FLOPPY_SYSTEM(floptest8, FLOPTEST8_TYPE, floptest8)
FLOPPY_SYSTEM(flopcart, FLOPCART_TYPE, flopcart)
FLOPPY_SYSTEM(flopmac, FLOPMAC_TYPE, flopmac)
