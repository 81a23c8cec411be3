// The floppy test systems and their controller.
//
// floptest: connector "0" (default floppy_35_hd, sounds on, the drive's flux screen on; the PC
// formats, then the test formats tfa and tfb) and connector "1" (default floppy_525_dd; the test
// formats only), and the test controller ":ctrl". flopcart: floptest with a read-only cartridge
// slot ":cart" (the test image device, .bin and .img files) and its head kept still, so that the
// flux screen holds its picture for window judges. floptest8: an 8-inch drive on "0". flopmac:
// an MFD75W on "0".
//
// The controller turns the motors on at reset and moves drive 0's head: one cylinder every
// 20 ms back and forth (the default), one step a press of the Right (inwards) or Left key of
// its port "HEAD", or three stepping phases for the sound tests. It reads drive 0's flux and
// publishes the transitions of each revolution as the output "flux0_count". Its other modes
// write or read drive 0's tracks as a PC controller would.
#ifndef ZELK_TESTS_SUPPORT_FLOPPY_FLOPPYSYSTEMS_H
#define ZELK_TESTS_SUPPORT_FLOPPY_FLOPPYSYSTEMS_H

#include "emu/driver.h"
#include "devices/imagedev/floppy.h"
#include "emu/gamedrv.h"

#include <optional>
#include <vector>

namespace zelk::test
{

class floppy_test_controller : public device_t
{
public:
    enum class head_mode
    {
        SWEEP,
        KEYS,
        SOUND_PHASES,
        // Motors on and flux read, the head left alone.
        STILL,
        // Nothing at all: the test drives the lines itself.
        IDLE,
        // Steps drive 0 to cylinder 40 and formats track 40, head 0 as a PC high-density track:
        // the sectors read from the disk there, every byte replaced by s_track_pattern.
        WRITE_TRACK,
        // Reads every track and side of drive 0 from cylinder 0 inwards, one revolution of flux
        // each, and publishes the PC MFM sectors found as the outputs "read_tTT_hH_sectors"
        // (how many) and "read_tTT_hH_crc" (the CRC-32 of their data in sector order).
        READ_TRACKS
    };
    static inline u8 s_track_pattern = 0xa5;
    // Chosen before the machine starts; the probe sets it from its own options. A system may
    // fix its own controller's mode instead (set_mode).
    static inline head_mode s_mode = head_mode::SWEEP;

    floppy_test_controller(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    floppy_test_controller &set_mode(head_mode mode) noexcept
    {
        m_own_mode = mode;
        return *this;
    }
    head_mode mode() const noexcept { return m_own_mode.value_or(s_mode); }

    floppy_image_device *drive(int number) const;
    // Writes one revolution of transitions 4 us apart from the next index on.
    void write_pattern() noexcept { m_write_pending = true; }
    bool pattern_written() const noexcept { return m_pattern_written; }

    std::vector<int> const &counts() const noexcept { return m_counts; }
    int steps() const noexcept { return m_steps; }

    // The three stepping phases of the sound tests: start and end in seconds and the step
    // spacing in output samples (44,100 a second).
    struct phase
    {
        double start;
        double end;
        int spacing;
    };
    static constexpr phase SOUND_PHASES[3] = {{1.0, 1.9, 50}, {2.4, 3.3, 300}, {3.8, 5.6, 1200}};

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override;
    void device_reset() override;

private:
    void index_pulse(floppy_image_device *drive, int state);
    void tick(s32 param);
    void sample_tick(s32 param);
    void step_once(int direction);
    void write_track(floppy_image_device *d);
    void read_track(floppy_image_device *d);

    std::optional<head_mode> m_own_mode;
    emu_timer *m_timer = nullptr;
    // One tick an output sample of the drive sounds, for the stepping phases.
    emu_timer *m_sample_timer = nullptr;
    u64 m_sample = 0;
    attotime m_read_time;
    int m_count = 0;
    std::vector<int> m_counts;
    int m_direction = 0;
    int m_steps = 0;
    attotime m_last_step;
    u32 m_keys = 0;
    bool m_write_pending = false;
    bool m_writing = false;
    bool m_pattern_written = false;
    bool m_track_pending = false;
    bool m_track_requested = false;
    bool m_tracks_read = false;
};

class floppy_test_state : public driver_device
{
public:
    floppy_test_state(machine_config const &mconfig, device_type type, char const *tag);

    void floptest(machine_config &config);
    void floptest8(machine_config &config);
    void flopcart(machine_config &config);
    void flopmac(machine_config &config);

    static void test_formats(format_registration &fr);
    // The PC formats, then the test formats.
    static void pc_and_test_formats(format_registration &fr);

private:
    // floptest's drives and controller.
    floppy_test_controller &floptest_devices(machine_config &config);
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(FLOPPY_TEST_CONTROLLER, zelk::test::floppy_test_controller)

extern game_driver const driver_floptest;
extern game_driver const driver_floptest8;
extern game_driver const driver_flopcart;
extern game_driver const driver_flopmac;

#endif
