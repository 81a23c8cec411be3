// Floppy drives: the image device of one drive, the connector a system plugs a drive type into,
// the drive's mechanical sounds, the Macintosh register-driven drive and the 36 drive types.
//
// A drive owns the disk in it (a floppy_image) from a load or create until unload, and writes it
// back through an output format only when that format can save: the bytes are saved into memory
// first, and the file is truncated and rewritten only when the save succeeded. It spins the disk
// against the scheduler's time: an index timer gives the index pulse, and get_next_transition
// serves a controller the flux under the head by time from a one-interval cache, with noise
// drawn from a hash in unformatted, damaged or silent stretches. write_flux splices written
// transitions into the track, keeping damaged zones.
//
// The disk's cells come from files through formats: tracks may be empty, hold one cell, be
// unsorted or hold positions past the revolution. Every search clamps positions below
// 200,000,000, every walk is bounded, a head outside the disk reads an empty track, and a write
// leaves the track sorted. States are checked before anything is restored.
#ifndef ZELK_DEVICES_IMAGEDEV_FLOPPY_H
#define ZELK_DEVICES_IMAGEDEV_FLOPPY_H

#include "emu/diimage.h"
#include "emu/dislot.h"
#include "devices/sound/samples/samples.h"

#include "formats/flopimg.h"
#include "formats/fsmgr.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class emu_timer;
class floppy_image_device;
class floppy_sound_device;
class screen_device;
class bitmap_rgb32;
class rectangle;

// The formats and file-system managers a system gives one drive; it starts with the qdx and dfi
// formats and the blank disks of the unformatted manager.
class format_registration
{
public:
    format_registration();

    // Kept even when already present: the earlier copy wins ties.
    void add(floppy_image_format_t const &format);
    void add(fs::manager_t const &manager);

    // The standard lists: hfe, mfm, td0, imd; those and d88, cqm, dsk; those and pc, ipf.
    void add_fm_containers();
    void add_mfm_containers();
    void add_pc_formats();

    std::vector<floppy_image_format_t const *> formats;
    std::vector<fs::manager_t const *> fs_managers;
};

using floppy_formats_function = std::function<void(format_registration &)>;

// The incoming value of one saved item of the drive or its sounds, for their load checks; false,
// leaving `value`, when the state has none.
template <typename T> bool floppy_incoming_value(void const *incoming_state, T const &item, T &value)
{
    void const *const bytes = static_cast<save_manager::incoming_state const *>(incoming_state)->incoming(&item);
    if (bytes)
        std::memcpy(&value, bytes, sizeof(T));
    return bytes != nullptr;
}

// --- floppy.cpp, floppyflux.cpp, floppyscreen.cpp ---

class floppy_image_device : public device_t, public device_image_interface
{
public:
    using load_cb = delegate<image_init_result(floppy_image_device *)>;
    using unload_cb = delegate<void(floppy_image_device *)>;
    using index_pulse_cb = delegate<void(floppy_image_device *, int)>;
    using ready_cb = delegate<void(floppy_image_device *, int)>;
    using wpt_cb = delegate<void(floppy_image_device *, int)>;
    using led_cb = delegate<void(floppy_image_device *, int)>;

    // One way to create a disk: a file system laid onto a byte image and loaded back through a
    // format, or a raw blank disk stamped by key (no manager, no format).
    struct fs_info
    {
        fs::manager_t const *m_manager;
        floppy_image_format_t const *m_type;
        u32 m_image_size;
        char const *m_name;
        u32 m_key;
        char const *m_description;
    };

    // The drive's enumerator of the choices its managers offer.
    class fs_enum : public fs::manager_t::floppy_enumerator
    {
    public:
        explicit fs_enum(floppy_image_device &fid);
        void add_raw(char const *name, u32 key, char const *description) override;
        void add_format(floppy_image_format_t const &type, u32 image_size, char const *name,
                        char const *description) override;

        fs::manager_t const *m_manager = nullptr;

    private:
        floppy_image_device &m_fid;
    };

    ~floppy_image_device() override;

    // Registration functions for systems to hand their connectors.
    static void default_fm_floppy_formats(format_registration &fr);
    static void default_mfm_floppy_formats(format_registration &fr);
    static void default_pc_floppy_formats(format_registration &fr);

    // Configuration.
    void set_formats(floppy_formats_function formats) { m_registration_function = std::move(formats); }
    void set_sound_enabled(bool enabled) noexcept { m_sound_enabled = enabled; }
    // Adds the "flux" screen; a system sets it through the slot option's configuration callback.
    void set_flux_screen(bool enabled);
    void set_rpm(float rpm);
    void setup_load_cb(load_cb cb) { m_load_cb = std::move(cb); }
    void setup_unload_cb(unload_cb cb) { m_unload_cb = std::move(cb); }
    void setup_index_pulse_cb(index_pulse_cb cb) { m_index_cb = std::move(cb); }
    void setup_ready_cb(ready_cb cb) { m_ready_cb = std::move(cb); }
    void setup_wpt_cb(wpt_cb cb) { m_wpt_cb = std::move(cb); }
    void setup_led_cb(led_cb cb) { m_led_cb = std::move(cb); }

    // Media.
    std::vector<floppy_image_format_t const *> const &get_formats() const noexcept { return m_format_list; }
    std::vector<fs_info> const &get_fs_list() const noexcept { return m_fs_list; }
    floppy_image_format_t const *identify(std::string const &filename);
    void setup_write(floppy_image_format_t const *output_format);
    void init_fs(fs_info const *fs, fs::meta_data const &meta);
    u32 get_form_factor() const noexcept { return m_form_factor; }
    u32 get_variant() const noexcept { return m_image ? m_image->get_variant() : 0; }
    // The disk in the drive, or null.
    floppy_image *disk() const noexcept { return m_image.get(); }
    floppy_image_format_t const *output_format() const noexcept { return m_output_format; }
    char const *extension_list() const noexcept { return m_extension_list; }
    std::vector<u32> const &variants() const noexcept { return m_variants; }

    // The image interface.
    image_init_result call_load() override;
    void call_unload() override;
    image_init_result call_create(int format_type, util::option_resolution *format_options) override;
    char const *image_interface() const noexcept override = 0;
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return true; }
    bool is_creatable() const noexcept override { return true; }
    bool is_reset_on_load() const noexcept override { return false; }
    bool keeps_changes() const noexcept override
    {
        return !is_readonly() && m_output_format && m_output_format->supports_save();
    }
    char const *file_extensions() const noexcept override { return m_extension_list; }
    char const *image_type_name() const noexcept override { return "floppydisk"; }
    char const *image_brief_type_name() const noexcept override { return "flop"; }

    // Lines.
    virtual void mon_w(int state);
    virtual void tfsel_w(int state);
    virtual int wpt_r();
    virtual bool writing_disabled() const;
    virtual void seek_phase_w(int phases);
    software_list_loader const &get_software_list_loader() const override;
    virtual void track_changed();
    virtual void setup_characteristics() = 0;

    void stp_w(int state);
    void dir_w(int state) noexcept { m_dir = state; }
    // Both the head used and the head-select line.
    void ss_w(int state) noexcept { m_ss = m_actual_ss = state; }
    void actual_ss_w(int state) noexcept { m_actual_ss = state; }
    void ds_w(int state) noexcept { m_ds = state; }
    void wtg_w(int state) noexcept { m_wtg = state; }
    bool ready_r() const noexcept { return m_ready; }
    int twosid_r() const;
    int idx_r() const noexcept { return m_idx; }
    int dskchg_r() const noexcept { return m_dskchg; }
    int mon_r() const noexcept { return m_mon; }
    int dir_r() const noexcept { return m_dir; }
    int ss_r() const noexcept { return m_ss; }
    int get_cyl() const noexcept { return m_cyl; }
    int get_subcyl() const noexcept { return m_subcyl; }
    int get_tracks() const noexcept { return m_tracks; }
    int get_sides() const noexcept { return m_sides; }
    float get_rpm() const noexcept { return m_rpm; }
    attotime rev_time() const noexcept { return m_rev_time; }
    double angular_speed() const noexcept { return m_angular_speed; }
    bool motor_always_on() const noexcept { return m_motor_always_on; }
    bool dskchg_cleared_at_insertion() const noexcept { return m_dskchg_cleared_at_insertion; }
    attotime silence_limit() const noexcept { return m_silence_limit; }
    u32 revolution_count() const noexcept { return m_revolution_count; }
    bool image_dirty() const noexcept { return m_image_dirty; }
    int drive_number() const noexcept { return m_drive_number; }
    bool sound_enabled() const noexcept { return m_sound_enabled; }
    void check_led();
    double get_pos() const;
    attotime time_next_index() const;

    // Flux (floppyflux.cpp).
    attotime get_next_transition(attotime const &after);
    void write_flux(attotime const &start, attotime const &end, int count, attotime const *transitions);
    void set_write_splice(attotime const &when);
    static u32 hash32(u32 a) noexcept;
    // The last cell at or before the position by a halving search (cell 0 never compared);
    // -1 for no cells. Cells out of order still give an index inside the list.
    static int find_index(u32 position, std::vector<u32> const &cells);

    // The flux screen (floppyscreen.cpp).
    u32 flux_screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);

protected:
    floppy_image_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);

    void device_config_complete() override;
    void device_add_mconfig(machine_config &config) override;
    void device_start() override;
    void device_reset() override;
    void device_post_load() override;

    // What a drive type's setup_characteristics sets.
    void characteristics(u32 form_factor, int tracks, int sides, float rpm, std::initializer_list<u32> variants);
    void commit_image();
    void init_floppy_load(bool writable);
    void register_formats();
    void set_ready(bool state);
    void cache_clear();
    void index_resync(s32 param);
    u32 find_position(attotime &base, attotime const &when) const;
    attotime position_to_time(attotime const &base, int position) const;
    void start_motor_sound(bool running);

    // The flux screen's tables (floppyscreen.cpp).
    void flux_image_prepare();
    void flux_image_compute_for_track(int track, int head);
    void flux_image_compute_all();
    int flux_combined_track() const;

    // Characteristics, set by the drive type.
    u32 m_form_factor = 0;
    int m_tracks = 0;
    int m_sides = 0;
    float m_rpm = 0;
    std::vector<u32> m_variants;
    bool m_motor_always_on = false;
    bool m_dskchg_cleared_at_insertion = false;
    attotime m_silence_limit = attotime(0, 16'000'000'000'000);

    // Lines and mechanics.
    int m_drive_number = 0;
    int m_dir = 0;
    int m_stp = 1;
    int m_wtg = 0;
    int m_mon = 1;
    int m_ss = 0;
    int m_actual_ss = 0;
    int m_ds = -1;
    int m_phases = 0;
    int m_idx = 0;
    int m_wpt = 0;
    int m_rdy = 0;
    int m_dskchg = 0;
    bool m_ready = true;
    int m_ready_counter = 0;
    int m_cyl = 0;
    int m_subcyl = 0;

    // Rotation (floppyflux.cpp).
    attotime m_rev_time = attotime::never;
    double m_angular_speed = 0;
    attotime m_revolution_start_time = attotime::never;
    u32 m_revolution_count = 0;
    emu_timer *m_index_timer = nullptr;
    attotime m_cache_start_time;
    attotime m_cache_end_time;
    attotime m_noise_start = attotime::never;
    int m_cache_index = 0;
    u32 m_cache_entry = 0;
    bool m_cache_weak = false;
    // Not saved: where the cell after the cached interval is, so that reading on steps one cell
    // instead of searching; -1 when unknown. Valid only while the cached end is still the one it
    // was made for (a loaded state restores another).
    std::vector<u32> const *m_cache_track = nullptr;
    int m_cache_next_index = -1;
    attotime m_cache_next_base;
    attotime m_cache_next_end;

    // Media.
    std::unique_ptr<floppy_image> m_image;
    floppy_image_format_t const *m_output_format = nullptr;
    bool m_image_dirty = false;
    // A commit dropped writes its format cannot save (told at unload).
    bool m_changes_dropped = false;
    std::vector<floppy_image_format_t const *> m_format_list;
    char m_extension_list[256] = {};
    std::vector<fs_info> m_fs_list;
    floppy_formats_function m_registration_function;

    load_cb m_load_cb;
    unload_cb m_unload_cb;
    index_pulse_cb m_index_cb;
    ready_cb m_ready_cb;
    wpt_cb m_wpt_cb;
    led_cb m_led_cb;

    bool m_sound_enabled = false;
    floppy_sound_device *m_sound_out = nullptr;

private:
    struct wspan
    {
        int start;
        int end;
        std::vector<int> positions;
    };

    // The cells under the head; an empty list when the head is outside the disk.
    std::vector<u32> const &track_under_head() const;
    std::vector<u32> *writable_track();
    void cache_fill(attotime const &when);
    void cache_fill_index(std::vector<u32> const &cells, int &index, attotime &base);
    void cache_weakness_setup();
    static void wspan_split_on_wrap(std::vector<wspan> &spans);
    static void wspan_remove_damaged(std::vector<wspan> &spans, std::vector<u32> const &cells);
    static void wspan_write(std::vector<wspan> const &spans, std::vector<u32> &cells);
    void motor_stop();
    bool rotation_valid() const noexcept;
    std::string check_load(void const *incoming_state) const;

    struct flux_pixel
    {
        s32 position;
        u16 radius;
        // Wider than a byte: a quarter-track disk has more than 256 combined tracks.
        u16 track_id;
        u8 shade;
    };
    struct flux_track
    {
        std::vector<flux_pixel *> pixels[2];
        s32 half_width;
        u8 cylinder;
        u8 quarter;
    };

    bool m_flux_screen = false;
    int m_flux_resolution = -1;
    std::vector<flux_pixel> m_flux_pixel_map;
    std::vector<flux_track> m_flux_track_map;
    screen_device *m_flux_screen_device = nullptr;

    friend class mac_floppy_device;
};

// --- floppy.cpp ---

class floppy_connector : public device_t, public device_slot_interface
{
public:
    floppy_connector(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~floppy_connector() override;

    void set_formats(floppy_formats_function formats) { m_registration_function = std::move(formats); }
    void set_sound_enabled(bool enabled) noexcept { m_sound_enabled = enabled; }
    floppy_image_device *get_device() const;

protected:
    void device_config_complete() override;
    void device_start() override {}

private:
    floppy_formats_function m_registration_function;
    bool m_sound_enabled = false;
};

// --- floppysound.cpp ---

class floppy_sound_device : public samples_device
{
public:
    floppy_sound_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    void motor(bool running, bool with_disk);
    void step(int zone);
    bool samples_loaded() const noexcept { return m_loaded; }

    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

    // The voices, for tests and the debugger.
    int spin_playback_sample() const noexcept { return m_spin_playback_sample; }
    int step_playback_sample() const noexcept { return m_step_playback_sample; }
    int seek_playback_sample() const noexcept { return m_seek_playback_sample; }
    int step_samplepos() const noexcept { return m_step_samplepos; }
    int spin_samplepos() const noexcept { return m_spin_samplepos; }
    double seek_pitch() const noexcept { return m_seek_pitch; }
    double seek_samplepos() const noexcept { return m_seek_samplepos; }
    int seek_sound_timeout() const noexcept { return m_seek_sound_timeout; }
    sound_stream *stream() const noexcept { return m_sound; }

protected:
    void device_start() override;
    void device_reset() override {}
    void device_post_load() override;

private:
    void register_for_save_states();
    std::string check_load(void const *incoming_state) const;
    // The value of a loaded sample at a position, 0 past its end.
    s16 sample_at(int number, int position) const;
    int sample_length(int number) const;

    sound_stream *m_sound = nullptr;
    int m_step_base = 0;
    int m_spin_samples = 0;
    int m_step_samples = 0;
    int m_zones = 0;
    int m_spin_samplepos = 0;
    int m_step_samplepos = 0;
    double m_seek_samplepos = 0.0;
    double m_seek_pitch = 1.0;
    int m_seek_sound_timeout = 0;
    int m_spin_playback_sample = -1;
    int m_step_playback_sample = -1;
    int m_seek_playback_sample = -1;
    bool m_motor_on = false;
    bool m_with_disk = false;
    bool m_loaded = false;
    // Whether this run loaded its samples: a state cannot change that.
    bool m_samples_present = false;
};

// --- macfloppy.cpp ---

class mac_floppy_device : public floppy_image_device
{
public:
    char const *image_interface() const noexcept override { return "floppy_3_5"; }

    void mon_w(int state) override;
    void tfsel_w(int state) override;
    int wpt_r() override;
    bool writing_disabled() const override;
    void seek_phase_w(int phases) override;
    void track_changed() override;
    virtual bool is_2m() const = 0;

    u8 reg() const noexcept { return m_reg; }
    bool mfm_mode() const noexcept { return m_mfm_mode; }
    bool mfm_capable() const noexcept { return m_mfm_capable; }

protected:
    mac_floppy_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);

    void device_start() override;
    void device_reset() override;

    u8 m_reg = 0;
    bool m_strb = false;
    bool m_mfm_mode = false;
    bool m_mfm_capable = false;
};

// --- floppytypes.cpp ---

#define ZELK_FLOPPY_TYPE(Class, Interface)                                                                             \
    class Class : public floppy_image_device                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        Class(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);                             \
        ~Class() override;                                                                                             \
        char const *image_interface() const noexcept override { return Interface; }                                    \
                                                                                                                       \
    protected:                                                                                                         \
        void setup_characteristics() override;                                                                         \
    };

ZELK_FLOPPY_TYPE(floppy_3_ssdd, "floppy_3")
ZELK_FLOPPY_TYPE(floppy_3_dsdd, "floppy_3")
ZELK_FLOPPY_TYPE(floppy_35_ssdd, "floppy_3_5")
ZELK_FLOPPY_TYPE(floppy_35_dd, "floppy_3_5")
ZELK_FLOPPY_TYPE(floppy_35_hd, "floppy_3_5")
ZELK_FLOPPY_TYPE(floppy_35_ed, "floppy_3_5")
ZELK_FLOPPY_TYPE(floppy_525_sssd_35t, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_sd_35t, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_vtech, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_sssd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_sd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_ssdd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_dd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_ssqd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_qd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_525_hd, "floppy_5_25")
ZELK_FLOPPY_TYPE(floppy_8_sssd, "floppy_8")
ZELK_FLOPPY_TYPE(floppy_8_dssd, "floppy_8")
ZELK_FLOPPY_TYPE(floppy_8_ssdd, "floppy_8")
ZELK_FLOPPY_TYPE(floppy_8_dsdd, "floppy_8")
ZELK_FLOPPY_TYPE(epson_smd_165, "floppy_3_5")
ZELK_FLOPPY_TYPE(epson_sd_320, "floppy_5_25")
ZELK_FLOPPY_TYPE(epson_sd_321, "floppy_5_25")
ZELK_FLOPPY_TYPE(pana_ju_363, "floppy_3_5")
ZELK_FLOPPY_TYPE(sony_oa_d31v, "floppy_3_5")
ZELK_FLOPPY_TYPE(sony_oa_d32w, "floppy_3_5")
ZELK_FLOPPY_TYPE(sony_oa_d32v, "floppy_3_5")
ZELK_FLOPPY_TYPE(teac_fd_30a, "floppy_3")
ZELK_FLOPPY_TYPE(teac_fd_55e, "floppy_5_25")
ZELK_FLOPPY_TYPE(teac_fd_55f, "floppy_5_25")
ZELK_FLOPPY_TYPE(teac_fd_55g, "floppy_5_25")
ZELK_FLOPPY_TYPE(alps_3255190x, "floppy_5_25")
ZELK_FLOPPY_TYPE(ibm_6360, "floppy_8")

#undef ZELK_FLOPPY_TYPE

#define ZELK_MAC_FLOPPY_TYPE(Class)                                                                                    \
    class Class : public mac_floppy_device                                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        Class(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);                             \
        ~Class() override;                                                                                             \
        bool is_2m() const override;                                                                                   \
                                                                                                                       \
    protected:                                                                                                         \
        void setup_characteristics() override;                                                                         \
    };

ZELK_MAC_FLOPPY_TYPE(oa_d34v_device)
ZELK_MAC_FLOPPY_TYPE(mfd51w_device)
ZELK_MAC_FLOPPY_TYPE(mfd75w_device)

#undef ZELK_MAC_FLOPPY_TYPE

DECLARE_DEVICE_TYPE(FLOPPY_CONNECTOR, floppy_connector)
DECLARE_DEVICE_TYPE(FLOPPY_3_SSDD, floppy_3_ssdd)
DECLARE_DEVICE_TYPE(FLOPPY_3_DSDD, floppy_3_dsdd)
DECLARE_DEVICE_TYPE(FLOPPY_35_SSDD, floppy_35_ssdd)
DECLARE_DEVICE_TYPE(FLOPPY_35_DD, floppy_35_dd)
DECLARE_DEVICE_TYPE(FLOPPY_35_HD, floppy_35_hd)
DECLARE_DEVICE_TYPE(FLOPPY_35_ED, floppy_35_ed)
DECLARE_DEVICE_TYPE(FLOPPY_525_SSSD_35T, floppy_525_sssd_35t)
DECLARE_DEVICE_TYPE(FLOPPY_525_SD_35T, floppy_525_sd_35t)
DECLARE_DEVICE_TYPE(FLOPPY_525_VTECH, floppy_525_vtech)
DECLARE_DEVICE_TYPE(FLOPPY_525_SSSD, floppy_525_sssd)
DECLARE_DEVICE_TYPE(FLOPPY_525_SD, floppy_525_sd)
DECLARE_DEVICE_TYPE(FLOPPY_525_SSDD, floppy_525_ssdd)
DECLARE_DEVICE_TYPE(FLOPPY_525_DD, floppy_525_dd)
DECLARE_DEVICE_TYPE(FLOPPY_525_SSQD, floppy_525_ssqd)
DECLARE_DEVICE_TYPE(FLOPPY_525_QD, floppy_525_qd)
DECLARE_DEVICE_TYPE(FLOPPY_525_HD, floppy_525_hd)
DECLARE_DEVICE_TYPE(FLOPPY_8_SSSD, floppy_8_sssd)
DECLARE_DEVICE_TYPE(FLOPPY_8_DSSD, floppy_8_dssd)
DECLARE_DEVICE_TYPE(FLOPPY_8_SSDD, floppy_8_ssdd)
DECLARE_DEVICE_TYPE(FLOPPY_8_DSDD, floppy_8_dsdd)
DECLARE_DEVICE_TYPE(EPSON_SMD_165, epson_smd_165)
DECLARE_DEVICE_TYPE(EPSON_SD_320, epson_sd_320)
DECLARE_DEVICE_TYPE(EPSON_SD_321, epson_sd_321)
DECLARE_DEVICE_TYPE(PANA_JU_363, pana_ju_363)
DECLARE_DEVICE_TYPE(SONY_OA_D31V, sony_oa_d31v)
DECLARE_DEVICE_TYPE(SONY_OA_D32W, sony_oa_d32w)
DECLARE_DEVICE_TYPE(SONY_OA_D32V, sony_oa_d32v)
DECLARE_DEVICE_TYPE(TEAC_FD_30A, teac_fd_30a)
DECLARE_DEVICE_TYPE(TEAC_FD_55E, teac_fd_55e)
DECLARE_DEVICE_TYPE(TEAC_FD_55F, teac_fd_55f)
DECLARE_DEVICE_TYPE(TEAC_FD_55G, teac_fd_55g)
DECLARE_DEVICE_TYPE(ALPS_3255190X, alps_3255190x)
DECLARE_DEVICE_TYPE(IBM_6360, ibm_6360)
DECLARE_DEVICE_TYPE(OAD34V, oa_d34v_device)
DECLARE_DEVICE_TYPE(MFD51W, mfd51w_device)
DECLARE_DEVICE_TYPE(MFD75W, mfd75w_device)
DECLARE_DEVICE_TYPE(FLOPPYSOUND, floppy_sound_device)

#endif
