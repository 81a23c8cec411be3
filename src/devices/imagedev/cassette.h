// The tape deck: an image device that mounts a cassette image, keeps a tape position in seconds
// that advances with emulated time while the tape moves, lets the machine read the signal under
// the head (input) or record onto the tape (output), plays the signal through a sound stream and
// shows a status line.
//
// The tape moves when the transport is playing or recording and the motor is on; it is heard only
// when it plays with the motor and the speaker on. Reaching either end while playing stops the
// transport; recording has no end. An unmounted tape has length 0. A dirty tape is saved on
// unload by building the whole file in memory first and then rewriting the image file.
#ifndef ZELK_DEVICES_IMAGEDEV_CASSETTE_H
#define ZELK_DEVICES_IMAGEDEV_CASSETTE_H

#include "emu/diimage.h"
#include "emu/disound.h"

#include "formats/cassimg.h"

#include <optional>
#include <string>
#include <vector>

enum cassette_state : int
{
    TAPE_STOPPED = 0,
    TAPE_PLAY = 1,
    TAPE_RECORD = 2,
    TAPE_MASK_TRANSPORT = 3,
    TAPE_MOTOR_OFF = 4,
    TAPE_MASK_MOTOR = 4,
    TAPE_SPEAKER_OFF = 8,
    TAPE_MASK_SPEAKER = 8
};

class cassette_image_device : public device_t, public device_image_interface, public device_sound_interface
{
public:
    cassette_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);
    ~cassette_image_device() override;

    // Configuration.
    void set_formats(cassette_image::Format const *const *formats) noexcept { m_formats = formats; }
    void set_create_opts(cassette_image::Options const &opts) { m_create_opts = opts; }
    void set_default_state(cassette_state state) noexcept { m_default_state = state; }
    void set_interface(char const *interface) noexcept { m_interface = interface; }
    void set_stereo() noexcept { m_stereo = true; }

    // The image interface.
    image_init_result call_load() override;
    image_init_result call_create(int format_type, util::option_resolution *format_options) override;
    void call_unload() override;
    std::string call_display() override;
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return true; }
    bool is_creatable() const noexcept override { return true; }
    bool is_reset_on_load() const noexcept override { return false; }
    bool support_command_line_image_creation() const noexcept override { return true; }
    bool use_software_list_file_extension_for_filetype() const noexcept override { return true; }
    char const *image_interface() const noexcept override { return m_interface; }
    char const *file_extensions() const noexcept override { return m_extension_list; }
    char const *image_type_name() const noexcept override { return "cassette"; }
    char const *image_brief_type_name() const noexcept override { return "cass"; }
    software_list_loader const &get_software_list_loader() const override;

    // Transport, motor and speaker.
    cassette_state get_state() const noexcept { return m_state; }
    void set_state(cassette_state state) { change_state(state, cassette_state(~0)); }
    // New state = (state & ~mask) | (new & mask); a stop at the end of the tape that bringing the
    // tape up to date causes gives way to the new value.
    void change_state(cassette_state state, cassette_state mask);
    bool is_stopped() const noexcept { return (m_state & TAPE_MASK_TRANSPORT) == TAPE_STOPPED; }
    bool is_playing() const noexcept { return (m_state & TAPE_MASK_TRANSPORT) == TAPE_PLAY; }
    bool is_recording() const noexcept { return (m_state & TAPE_MASK_TRANSPORT) == TAPE_RECORD; }
    bool motor_on() const noexcept { return !(m_state & TAPE_MOTOR_OFF); }
    bool speaker_on() const noexcept { return !(m_state & TAPE_SPEAKER_OFF); }
    void set_motor(bool on) { change_state(on ? TAPE_STOPPED : TAPE_MOTOR_OFF, TAPE_MASK_MOTOR); }
    void set_speaker(bool on) { change_state(on ? TAPE_STOPPED : TAPE_SPEAKER_OFF, TAPE_MASK_SPEAKER); }

    // Position in seconds, unclamped while the tape moves.
    double get_position() const;
    double get_length() const;
    // Origin 0 from the start, 1 from the position, 2 from the end; clamped to the tape.
    void seek(double time, int origin);
    // These apply to the span since the last update as well.
    void set_channel(int channel) noexcept { m_channel = channel; }
    void set_speed(double speed) noexcept;
    void go_forward() noexcept { m_direction = 1; }
    void go_reverse() noexcept { m_direction = -1; }
    int get_channel() const noexcept { return m_channel; }
    double get_speed() const noexcept { return m_speed; }
    int get_direction() const noexcept { return m_direction; }

    // The signal: about -1 to +1.
    double input();
    void output(double value);

    cassette_image *get_image() noexcept { return m_cassette.get(); }
    bool tape_moving() const noexcept { return is_moving(m_state); }

    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

protected:
    void device_config_complete() override;
    void device_start() override;

private:
    static bool is_moving(cassette_state state) noexcept
    {
        return (state & TAPE_MASK_TRANSPORT) && !(state & TAPE_MOTOR_OFF);
    }
    double now() const;
    void update();
    image_init_result internal_load(bool is_create);
    void save_tape();

    cassette_image::ptr m_cassette;
    cassette_state m_state = TAPE_STOPPED;
    double m_position = 0;
    double m_position_time = 0;
    s32 m_value = 0;
    int m_channel = 0;
    double m_speed = 0;
    int m_direction = 0;
    char m_extension_list[256] = {};
    cassette_image::Format const *const *m_formats = cassette_image::cassette_default_formats;
    std::optional<cassette_image::Options> m_create_opts;
    cassette_state m_default_state = TAPE_PLAY;
    char const *m_interface = nullptr;
    bool m_stereo = false;
    std::vector<s16> m_samples;
    sound_stream *m_stream = nullptr;
};

DECLARE_DEVICE_TYPE(CASSETTE, cassette_image_device)

#endif
