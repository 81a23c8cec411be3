/*
 * Emulates floppy drives from media to signal lines: formats are registered at configuration, the
 * best-scoring one turns an image file into an in-memory floppy_image, and the controller's motor,
 * step and phase calls act on that copy. The motor, step, ready, write-protect and two-sided lines
 * are active low, so a stored 1 or true mostly means idle. Writes gather in memory under
 * m_image_dirty; commit_image puts them back into the file when the motor stops, on unload or when
 * the output format changes. The connector must hand its format callback and sound switch to the
 * drive, and setup_characteristics must run, before the format list is built. Whatever moves the
 * head, stops the motor or swaps the disk also clears the flux cache.
 */
#include "floppy.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/memory/memdelegate.h"
#include "emu/mconfig.h"
#include "emu/save.h"
#include "emu/schedule.h"
#include "emu/screen.h"
#include "emu/softlist_dev.h"
#include "emu/speaker.h"

#include "formats/cqm_dsk.h"
#include "formats/d88_dsk.h"
#include "formats/dfi_dsk.h"
#include "formats/dsk_dsk.h"
#include "formats/fs_unformatted.h"
#include "formats/hxchfe.h"
#include "formats/imageutl.h"
#include "formats/imd_dsk.h"
#include "formats/ipf_dsk.h"
#include "formats/mfm_hd.h"
#include "formats/pc_dsk.h"
#include "formats/qdx_dsk.h"
#include "formats/td0_dsk.h"
#include "lib/util/ioprocs.h"
#include "lib/util/ioprocsfilter.h"
#include "lib/util/zippath.h"
#include "lib/osdcore/osdoutput.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

// The 38 device types of the floppy unit, in their registration order: one file keeps the order.
#define ZELK_FLOPPY_RECORD(Type, Class, ShortName, FullName)                                                           \
    emu::detail::device_type_impl<Class> const Type##_device_type_record(ShortName, FullName,                          \
                                                                         "src/devices/imagedev/floppy");               \
    emu::detail::device_type_impl_base const &Type = Type##_device_type_record;

ZELK_FLOPPY_RECORD(FLOPPY_CONNECTOR, floppy_connector, "floppy_connector", "Floppy drive connector abstraction")
ZELK_FLOPPY_RECORD(FLOPPY_3_SSDD, floppy_3_ssdd, "floppy_3_ssdd", "3\" single-sided floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_3_DSDD, floppy_3_dsdd, "floppy_3_dsdd", "3\" double-sided floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_35_SSDD, floppy_35_ssdd, "floppy_35_ssdd", "3.5\" single-sided double density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_35_DD, floppy_35_dd, "floppy_35_dd", "3.5\" double density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_35_HD, floppy_35_hd, "floppy_35_hd", "3.5\" high density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_35_ED, floppy_35_ed, "floppy_35_ed", "3.5\" extended density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SSSD_35T, floppy_525_sssd_35t, "floppy_525_sssd_35t",
                   "5.25\" single-sided single density 35-track floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SD_35T, floppy_525_sd_35t, "floppy_525_sd_35t",
                   "5.25\" double-sided single density 35-track floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_VTECH, floppy_525_vtech, "floppy_525_vtech",
                   "5.25\" single-sided single density VTECH floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SSSD, floppy_525_sssd, "floppy_525_sssd",
                   "5.25\" single-sided single density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SD, floppy_525_sd, "floppy_525_sd", "5.25\" single density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SSDD, floppy_525_ssdd, "floppy_525_ssdd",
                   "5.25\" single-sided double density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_DD, floppy_525_dd, "floppy_525_dd", "5.25\" double density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_SSQD, floppy_525_ssqd, "floppy_525_ssqd", "5.25\" single-sided quad density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_QD, floppy_525_qd, "floppy_525_qd", "5.25\" quad density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_525_HD, floppy_525_hd, "floppy_525_hd", "5.25\" high density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_8_SSSD, floppy_8_sssd, "floppy_8_sssd", "8\" single-sided single density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_8_DSSD, floppy_8_dssd, "floppy_8_dssd", "8\" double-sided single density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_8_SSDD, floppy_8_ssdd, "floppy_8_ssdd", "8\" single-sided double density floppy drive")
ZELK_FLOPPY_RECORD(FLOPPY_8_DSDD, floppy_8_dsdd, "floppy_8_dsdd", "8\" double-sided double density floppy drive")
ZELK_FLOPPY_RECORD(EPSON_SMD_165, epson_smd_165, "epson_smd_165", "EPSON SMD-165 Floppy Disk Drive")
ZELK_FLOPPY_RECORD(EPSON_SD_320, epson_sd_320, "epson_sd_320", "EPSON SD-320 Mini-Floppy Disk Drive")
ZELK_FLOPPY_RECORD(EPSON_SD_321, epson_sd_321, "epson_sd_321", "EPSON SD-321 Mini-Floppy Disk Drive")
ZELK_FLOPPY_RECORD(PANA_JU_363, pana_ju_363, "pana_ju_363", "Panasonic JU-363 Flexible Disk Drive")
ZELK_FLOPPY_RECORD(SONY_OA_D31V, sony_oa_d31v, "sony_oa_d31v", "Sony OA-D31V Micro Floppydisk Drive")
ZELK_FLOPPY_RECORD(SONY_OA_D32W, sony_oa_d32w, "sony_oa_d32w", "Sony OA-D32W Micro Floppydisk Drive")
ZELK_FLOPPY_RECORD(SONY_OA_D32V, sony_oa_d32v, "sony_oa_d32v", "Sony OA-D32V Micro Floppydisk Drive")
ZELK_FLOPPY_RECORD(TEAC_FD_30A, teac_fd_30a, "teac_fd_30a", "TEAC FD-30A FDD")
ZELK_FLOPPY_RECORD(TEAC_FD_55E, teac_fd_55e, "teac_fd_55e", "TEAC FD-55E FDD")
ZELK_FLOPPY_RECORD(TEAC_FD_55F, teac_fd_55f, "teac_fd_55f", "TEAC FD-55F FDD")
ZELK_FLOPPY_RECORD(TEAC_FD_55G, teac_fd_55g, "teac_fd_55g", "TEAC FD-55G FDD")
ZELK_FLOPPY_RECORD(ALPS_3255190X, alps_3255190x, "alps_3255190x", "ALPS 32551901/32551902 Floppy Drive")
ZELK_FLOPPY_RECORD(IBM_6360, ibm_6360, "ibm_6360", "IBM 6360 8\" single-sided single density floppy drive")
ZELK_FLOPPY_RECORD(OAD34V, oa_d34v_device, "oa_d34v", "Apple/Sony 3.5 SD (400K GCR)")
ZELK_FLOPPY_RECORD(MFD51W, mfd51w_device, "mfd51w", "Apple/Sony 3.5 DD (400/800K GCR)")
ZELK_FLOPPY_RECORD(MFD75W, mfd75w_device, "mfd75w", "Apple/Sony 3.5 HD (Superdrive)")
ZELK_FLOPPY_RECORD(FLOPPYSOUND, floppy_sound_device, "flopsnd", "Floppy sound")

#undef ZELK_FLOPPY_RECORD

// --- format registration ---

format_registration::format_registration()
{
    // These entries go in before a drive's callback adds its own, so they head the list. Order
    // matters: identification keeps the earlier format on equal scores.
    formats.push_back(&FLOPPY_QDX_FORMAT);
    formats.push_back(&FLOPPY_DFI_FORMAT);
    fs_managers.push_back(&fs::UNFORMATTED);
}

void format_registration::add_fm_containers()
{
    add(FLOPPY_HFE_FORMAT);
    add(FLOPPY_MFM_FORMAT);
    add(FLOPPY_TD0_FORMAT);
    add(FLOPPY_IMD_FORMAT);
}

void format_registration::add_mfm_containers()
{
    add(FLOPPY_HFE_FORMAT);
    add(FLOPPY_MFM_FORMAT);
    add(FLOPPY_TD0_FORMAT);
    add(FLOPPY_IMD_FORMAT);
    add(FLOPPY_D88_FORMAT);
    add(FLOPPY_CQM_FORMAT);
    add(FLOPPY_DSK_FORMAT);
}

// Builds on the MFM set, so a PC drive ends up with eleven formats: two from the constructor,
// seven MFM containers and these two.
void format_registration::add_pc_formats()
{
    add_mfm_containers();
    add(FLOPPY_PC_FORMAT);
    add(FLOPPY_IPF_FORMAT);
}

// Only the address is stored, so the format object must outlive each drive that uses the list.
// Duplicates are not filtered out.
void format_registration::add(floppy_image_format_t const &format)
{
    formats.push_back(&format);
}

void format_registration::add(fs::manager_t const &manager)
{
    fs_managers.push_back(&manager);
}

void floppy_image_device::default_fm_floppy_formats(format_registration &fr)
{
    fr.add_fm_containers();
}

void floppy_image_device::default_mfm_floppy_formats(format_registration &fr)
{
    fr.add_mfm_containers();
}

void floppy_image_device::default_pc_floppy_formats(format_registration &fr)
{
    fr.add_pc_formats();
}

// --- the connector ---

floppy_connector::floppy_connector(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, FLOPPY_CONNECTOR, tag, owner, clock), device_slot_interface(mconfig, *this)
{
}

floppy_connector::~floppy_connector() = default;

// Null when the slot is empty or holds a card that is not a floppy drive, so callers must test the
// result.
floppy_image_device *floppy_connector::get_device() const
{
    return dynamic_cast<floppy_image_device *>(get_card_device());
}

void floppy_connector::device_config_complete()
{
    if (floppy_image_device *const drive = get_device())
    {
        drive->set_formats(m_registration_function);
        drive->set_sound_enabled(m_sound_enabled);
    }
}

// --- the drive: configuration and start ---

floppy_image_device::fs_enum::fs_enum(floppy_image_device &fid)
    : floppy_enumerator(fid.m_form_factor, fid.m_variants), m_fid(fid)
{
}

// The entry takes whichever manager register_formats put in m_manager just before enumerating. The
// key is 0 because init_fs reads it only for entries without a type.
void floppy_image_device::fs_enum::add_format(floppy_image_format_t const &type, u32 image_size, char const *name,
                                              char const *description)
{
    m_fid.m_fs_list.push_back({m_manager, &type, image_size, name, 0, description});
}

// A null type marks the entry as raw: init_fs then skips the file system route and lays out the
// disk from the key alone.
void floppy_image_device::fs_enum::add_raw(char const *name, u32 key, char const *description)
{
    m_fid.m_fs_list.push_back({nullptr, nullptr, 0, name, key, description});
}

floppy_image_device::floppy_image_device(machine_config const &mconfig, device_type type, char const *tag,
                                         device_t *owner, u32 clock)
    : device_t(mconfig, type, tag, owner, clock), device_image_interface(mconfig, *this)
{
}

floppy_image_device::~floppy_image_device() = default;

software_list_loader const &floppy_image_device::get_software_list_loader() const
{
    return image_software_list_loader::s_instance;
}

void floppy_image_device::device_config_complete()
{
    // The defaults are set before setup_characteristics so that a drive model can override them;
    // the other way round they would wipe its choices. Formats come last because the enumerator is
    // built from the form factor and variants.
    m_motor_always_on = false;
    m_dskchg_cleared_at_insertion = false;
    m_rpm = 0;
    setup_characteristics();
    register_formats();
}

// Without a callback the drive still knows the formats that the registration constructor adds. The
// list order set here is also the order in which call_load, call_create and identify try the
// formats.
void floppy_image_device::register_formats()
{
    format_registration registration;
    if (m_registration_function)
        m_registration_function(registration);

    m_format_list = registration.formats;
    // Cutting the string to nothing first lets a second run rebuild the extensions instead of
    // adding to the old ones.
    m_extension_list[0] = '\0';
    for (floppy_image_format_t const *format : m_format_list)
    {
        add_format(format->name(), format->description(), format->extensions(), "");
        image_specify_extension(m_extension_list, sizeof(m_extension_list), format->extensions());
    }

    fs_enum enumerator(*this);
    for (fs::manager_t const *manager : registration.fs_managers)
    {
        // Has to be set before enumerate_f, since add_format copies it into each entry it is
        // called for.
        enumerator.m_manager = manager;
        manager->enumerate_f(enumerator);
    }
}

void floppy_image_device::device_add_mconfig(machine_config &config)
{
    dynamic_cast<speaker_device &>(*config.device_add("flopsndout", SPEAKER, 0)).front_center();
    dynamic_cast<floppy_sound_device &>(*config.device_add("floppysound", FLOPPYSOUND, 44100))
        .add_route(ALL_OUTPUTS, "flopsndout", 0.5);
    if (m_flux_screen)
        set_flux_screen(true);
}

// Turning the screen off clears just the flag; a screen already added stays. The test for the
// "flux" subdevice makes repeated calls add one screen, which matters because device_add_mconfig
// calls this again when the flag is already set.
void floppy_image_device::set_flux_screen(bool enabled)
{
    m_flux_screen = enabled;
    if (!enabled || subdevice("flux"))
        return;
    // A slot option's callback runs after this device's configuration: the screen joins then.
    machine_config &config = const_cast<machine_config &>(mconfig());
    // The token is a named variable so that it lives to the end of the function, across the
    // device_add call and the screen's setup.
    auto const token = config.begin_configuration(*this);
    auto &screen = dynamic_cast<screen_device &>(*config.device_add("flux", SCREEN, 0));
    screen.set_type(SCREEN_TYPE_RASTER);
    screen.set_size(501, 1002);
    screen.set_visarea_full();
    // Square pixels: the discs stay round.
    screen.set_native_aspect(501, 1002);
    screen.set_refresh_hz(60);
    screen.set_vblank_time(0);
    screen.set_screen_update(*this, &floppy_image_device::flux_screen_update,
                             "floppy_image_device::flux_screen_update");
}

void floppy_image_device::device_start()
{
    // The connector's tag "0", "1" ... is the drive's number.
    m_drive_number = 0;
    if (device_t const *const connector = owner())
    {
        std::string_view const text = connector->basetag();
        int number = 0;
        auto const [end, err] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole tag has to be a non-negative number: "1" gives drive 1, while "1a" stops the
        // parse early and "-1" is negative, so both fall back to drive 0.
        if (err == std::errc() && end == text.data() + text.size() && number >= 0)
            m_drive_number = number;
        else
            logerror("The tag '%s' of the drive's connector is not a decimal number: drive number 0\n", text);
    }

    m_subcyl = 0;
    m_dskchg = exists() ? 1 : 0;
    // Step and motor start at 1, their idle level. Otherwise the first real low level would look
    // like no change to stp_w and mon_w and be ignored.
    m_stp = 1;
    m_mon = 1;
    m_ss = 0;
    m_actual_ss = 0;
    // No drive number is negative, so -1 means that nothing is selected and the activity light
    // stays off.
    m_ds = -1;
    m_idx = 0;
    m_wpt = 0;
    // Allocated before any motor change, as motor_stop and get_pos use the timer without testing
    // it.
    m_index_timer =
        machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(floppy_image_device::index_resync), this));
    m_image_dirty = false;
    // True is the inactive level of the line: the drive is not ready. A usable drive has m_ready
    // false.
    m_ready = true;
    m_ready_counter = 0;
    m_phases = 0;
    // Stays null when sound is off, which is why users of the sound device test the pointer as
    // well as the flag.
    m_sound_out = m_sound_enabled ? subdevice<floppy_sound_device>("floppysound") : nullptr;
    m_flux_screen_device = subdevice<screen_device>("flux");
    if (m_flux_screen_device)
        flux_image_prepare();

    save_item(m_dir, "dir");
    save_item(m_stp, "stp");
    save_item(m_wtg, "wtg");
    save_item(m_mon, "mon");
    save_item(m_ss, "ss");
    save_item(m_actual_ss, "actual_ss");
    save_item(m_ds, "ds");
    save_item(m_idx, "idx");
    save_item(m_wpt, "wpt");
    save_item(m_rdy, "rdy");
    save_item(m_dskchg, "dskchg");
    save_item(m_ready, "ready");
    save_item(m_rpm, "rpm");
    save_item(m_angular_speed, "angular_speed");
    save_item(m_revolution_start_time, "revolution_start_time");
    save_item(m_rev_time, "rev_time");
    save_item(m_revolution_count, "revolution_count");
    save_item(m_cyl, "cyl");
    save_item(m_subcyl, "subcyl");
    save_item(m_cache_start_time, "cache_start_time");
    save_item(m_cache_end_time, "cache_end_time");
    save_item(m_cache_index, "cache_index");
    save_item(m_cache_entry, "cache_entry");
    save_item(m_cache_weak, "cache_weak");
    save_item(m_image_dirty, "image_dirty");
    save_item(m_ready_counter, "ready_counter");
    save_item(m_phases, "phases");

    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(&state); },
                                                                   "floppy_image_device::check_load"));
}

// Looks at the incoming values, not at the drive's current ones, and returns a message to refuse
// the state or an empty string to accept it. With 80 tracks, cylinders 0 to 79 pass and 80 is
// refused. An item whose value cannot be obtained is skipped.
std::string floppy_image_device::check_load(void const *incoming_state) const
{
    int value = 0;
    if (floppy_incoming_value(incoming_state, m_cyl, value) && (value < 0 || value >= m_tracks))
        return util::string_format("Floppy drive '%s': cylinder %d outside 0 to %d in saved state", tag(), value,
                                   m_tracks - 1);
    if (floppy_incoming_value(incoming_state, m_subcyl, value) && (value < 0 || value > 3))
        return util::string_format("Floppy drive '%s': sub-cylinder %d outside 0 to 3 in saved state", tag(), value);
    if (floppy_incoming_value(incoming_state, m_ss, value) && value < 0)
        return util::string_format("Floppy drive '%s': negative head %d in saved state", tag(), value);
    double speed = 0;
    // Written as a negated range test so that a NaN is refused too: each comparison with NaN is
    // false, and the negation turns that into an error.
    if (floppy_incoming_value(incoming_state, m_angular_speed, speed) && !(speed > 1 && speed < 1e12))
        return util::string_format("Floppy drive '%s': invalid angular speed in saved state", tag());
    return {};
}

void floppy_image_device::device_reset()
{
    // Sound can only be switched off here: once the samples are found missing, the flag stays
    // false through later resets.
    if (m_sound_enabled)
        m_sound_enabled = m_sound_out && m_sound_out->samples_loaded();
    m_revolution_count = 0;
    // The motor line is set directly, without mon_w, so a reset neither commits the image nor
    // plays a sound. It also lets the mon_w(0) below count as a change; with m_mon still 0 that
    // call would return at once and an always-on drive would not spin up.
    m_mon = 1;
    m_revolution_start_time = attotime::never;
    if (!m_ready)
    {
        m_ready = true;
        if (!m_led_cb.isnull())
            m_led_cb(this, 0);
        if (!m_ready_cb.isnull())
            m_ready_cb(this, 1);
    }
    if (m_motor_always_on && m_image)
        mon_w(0);
    cache_clear();
}

void floppy_image_device::device_post_load()
{
    // Where the noise of the restored interval starts follows from the interval; the next cell
    // is searched again.
    cache_weakness_setup();
    m_cache_next_index = -1;
}

// --- media ---

image_init_result floppy_image_device::call_load()
{
    util::random_read::ptr io = util::random_read_fill(image_core_file_checked(), 0xff);
    if (!io)
    {
        seterror(std::errc::not_enough_memory, nullptr);
        return image_init_result::FAIL;
    }
    if (m_format_list.empty())
    {
        seterror(image_error::INVALID_IMAGE, "Unable to identify the image format");
        return image_init_result::FAIL;
    }

    // A score of 0 means the format rejects the data, and the extension bonus is added only to a
    // nonzero score, so a file name alone cannot select a format. If two formats both score 50 and
    // the second matches the extension, the second wins; with no match the first one does.
    int best = 0;
    floppy_image_format_t const *chosen = nullptr;
    for (floppy_image_format_t const *format : m_format_list)
    {
        int score = format->identify(*io, m_form_factor, m_variants);
        if (score && format->extension_matches(basename()))
            score += floppy_image_format_t::SCORE_EXTENSION;
        if (score > best)
        {
            best = score;
            chosen = format;
        }
    }
    if (!chosen)
    {
        seterror(image_error::INVALID_IMAGE, "Unable to identify the image format");
        return image_init_result::FAIL;
    }

    // The image gets the drive's geometry, not the file's, and the format then fills it in. On
    // failure it is dropped again, because the other methods take a non-null m_image to mean that
    // a disk is in the drive.
    m_image = std::make_unique<floppy_image>(m_tracks, m_sides, m_form_factor);
    bool loaded;
    try
    {
        loaded = chosen->load(*io, m_form_factor, m_variants, m_image.get());
    }
    catch (std::exception const &)
    {
        // An impossible layout from the toolbox is a failed load like any other.
        loaded = false;
    }
    if (!loaded)
    {
        seterror(image_error::UNSUPPORTED, "Incompatible image format or corrupted data");
        m_image.reset();
        return image_init_result::FAIL;
    }

    m_image_dirty = false;
    m_changes_dropped = false;
    // A read-only file gets no output format, which makes commit_image return before it writes
    // anything.
    m_output_format = is_readonly() ? nullptr : chosen;
    init_floppy_load(!is_readonly());
    // The load callback runs once the drive's state is complete, and its result becomes the result
    // of the load.
    return m_load_cb.isnull() ? image_init_result::PASS : m_load_cb(this);
}

// Starts from a blank image and picks the format for later saves. The first format that can save
// and matches the file's extension wins and ends the search. Failing that, the one named "qdx" is
// used if it can save, wherever it stands in the list; failing both, nothing is written back.
image_init_result floppy_image_device::call_create(int format_type, util::option_resolution *format_options)
{
    (void)format_type;
    (void)format_options;
    m_image = std::make_unique<floppy_image>(m_tracks, m_sides, m_form_factor);
    m_output_format = nullptr;
    for (floppy_image_format_t const *format : m_format_list)
    {
        if (!format->supports_save())
            continue;
        if (format->extension_matches(basename()))
        {
            m_output_format = format;
            break;
        }
        if (!std::strcmp(format->name(), "qdx"))
            m_output_format = format;
    }
    init_floppy_load(true);
    return image_init_result::PASS;
}

void floppy_image_device::init_floppy_load(bool writable)
{
    cache_clear();
    // If the motor line is already active, the revolution starts at the moment of insertion;
    // otherwise there is no rotation until mon_w starts it. This has to be settled before
    // index_resync runs.
    m_revolution_start_time = m_mon ? attotime::never : machine().time();
    m_revolution_count = 0;
    index_resync(0);

    // Write-protect is reported as 1 first and then at its real level, so with a writable disk the
    // listener sees the line go 1 then 0, an edge it can take as an insertion. A protected disk
    // reports 1 twice.
    m_wpt = 1;
    if (!m_wpt_cb.isnull())
        m_wpt_cb(this, 1);
    m_wpt = (!writable || is_readonly()) ? 1 : 0;
    if (!m_wpt_cb.isnull())
        m_wpt_cb(this, m_wpt);

    // An always-on drive starts spinning now. In other drives a motor that is already running gets
    // the same ready counter as a fresh start in mon_w, so a disk swapped under a turning motor is
    // handled like a spin-up.
    if (m_motor_always_on)
        mon_w(0);
    else if (!m_mon)
        m_ready_counter = 2;
    // Drives without this trait keep the disk-change line at 0 after insertion until the head is
    // stepped; see stp_w and seek_phase_w.
    if (m_dskchg_cleared_at_insertion)
        m_dskchg = 1;
    flux_image_compute_all();
}

// Pending writes are committed while the image still exists, and the image is released before the
// callbacks and the motor stop. The mon_w(1) at the end therefore finds nothing dirty to save.
void floppy_image_device::call_unload()
{
    cache_clear();
    m_dskchg = 0;
    if (m_image)
    {
        if (m_image_dirty)
            commit_image();
        // Writes that a format cannot save were dropped at each commit: the user is told once.
        if (m_changes_dropped)
            osd_printf_warning("Changes to '%s' are not saved: format %s cannot be written\n",
                               filename() ? filename() : "", m_output_format->name());
        m_changes_dropped = false;
        m_image.reset();
    }
    // The line goes to 1 and then rests at 0, the level of a drive with no disk in the way.
    m_wpt = 1;
    if (!m_wpt_cb.isnull())
        m_wpt_cb(this, 1);
    m_wpt = 0;
    if (!m_wpt_cb.isnull())
        m_wpt_cb(this, 0);
    if (!m_unload_cb.isnull())
        m_unload_cb(this);
    if (m_motor_always_on)
        mon_w(1);
    // Covers drives whose motor is not always on: their motor line is left as it is, but without a
    // disk they cannot be ready.
    set_ready(true);
}

void floppy_image_device::commit_image()
{
    // Sticky until unload, and set only when there really were changes and the chosen format
    // cannot save. A missing output format does not count as a dropped change.
    m_changes_dropped = m_changes_dropped || (m_image_dirty && m_output_format && !m_output_format->supports_save());
    // Cleared before the save is tried, so a failed save is reported once instead of at every
    // motor stop; the next write marks the image again.
    m_image_dirty = false;
    if (!m_output_format || !m_output_format->supports_save() || !m_image)
        return;

    // The save goes to memory first, then to a temporary beside the image that replaces it once
    // whole: a failed write (a full disk) keeps the image as it was.
    std::vector<u8> bytes;
    util::random_read_write::ptr memory = util::random_read_write_fill(util::vector_read_write(bytes), 0xff);
    if (!memory)
    {
        machine().popmessage("Error, out of memory");
        return;
    }
    bool saved;
    try
    {
        saved = m_output_format->save(*memory, m_variants, m_image.get());
    }
    catch (std::exception const &)
    {
        saved = false;
    }
    // The stream that wraps the byte vector is released before the bytes are used.
    memory.reset();
    if (!saved)
    {
        machine().popmessage("Error, unable to save image in format %s", m_output_format->name());
        return;
    }

    if (std::error_condition const err =
            replace_file_contents(filename() ? filename() : "", bytes.data(), bytes.size()))
    {
        // At exit the pop-up is never seen: the console has it too.
        machine().popmessage("Error, unable to write image: %s", err.message());
        osd_printf_error("Error, unable to write image '%s': %s\n", filename() ? filename() : "", err.message());
    }
}

// Commits at once even if nothing has changed, so an existing image is written in the new format
// straight away. A null format turns saving off.
void floppy_image_device::setup_write(floppy_image_format_t const *output_format)
{
    m_output_format = output_format;
    if (m_image)
        commit_image();
}

// Scores a file as call_load does, but without the extension bonus and without touching the
// mounted disk. Null means either that the file could not be read, when an error is set, or that
// no format recognised it, when none is.
floppy_image_format_t const *floppy_image_device::identify(std::string const &filename)
{
    util::core_file::ptr fd;
    std::string revised_path;
    if (std::error_condition const err = util::zippath_fopen(filename, OPEN_FLAG_READ, fd, revised_path))
    {
        seterror(err, nullptr);
        return nullptr;
    }
    util::random_read::ptr io = util::random_read_fill(std::move(fd), 0xff);
    if (!io)
    {
        seterror(std::errc::not_enough_memory, nullptr);
        return nullptr;
    }
    int best = 0;
    floppy_image_format_t const *chosen = nullptr;
    for (floppy_image_format_t const *format : m_format_list)
    {
        int const score = format->identify(*io, m_form_factor, m_variants);
        if (score > best)
        {
            best = score;
            chosen = format;
        }
    }
    return chosen;
}

// There are two routes. With a type, a zero-filled flat image is formatted by the file system
// manager in memory and then converted to tracks by that type; with no manager the zeros are
// converted as they are. Without a type, the track layout comes from the key.
void floppy_image_device::init_fs(fs_info const *fs, fs::meta_data const &meta)
{
    if (!fs || !m_image)
        return;
    if (fs->m_type)
    {
        std::vector<u8> bytes(fs->m_image_size, 0);
        fs::fsblk_vec_t blockdev(bytes);
        if (fs->m_manager)
        {
            // Lives only inside this block, so the file system object is gone before the bytes are
            // read back below.
            std::unique_ptr<fs::filesystem_t> const mounted = fs->m_manager->mount(blockdev);
            if (mounted)
                mounted->format(meta);
        }
        util::random_read::ptr const io = util::ram_read(bytes.data(), bytes.size(), 0xff);
        if (io)
        {
            try
            {
                fs->m_type->load(*io, floppy_image::FORM_UNKNOWN, m_variants, m_image.get());
            }
            catch (std::exception const &)
            {
            }
        }
    }
    else
        fs::unformatted_image::format(fs->m_key, m_image.get());
    // Marks the fresh contents for saving at the next motor stop or unload.
    m_image_dirty = true;
    flux_image_compute_all();
}

// --- lines ---

void floppy_image_device::start_motor_sound(bool running)
{
    if (m_sound_enabled && m_sound_out)
        m_sound_out->motor(running, exists());
}

// Level 0 runs the motor. The level is recorded even with no disk present, so that
// init_floppy_load can start the rotation when one is inserted; until then the call takes the
// motor_stop path. Repeating the same level does nothing.
void floppy_image_device::mon_w(int state)
{
    if (state == m_mon)
        return;
    m_mon = state;
    if (!state && m_image)
    {
        // The start time must be set before index_resync, as the index position is counted from
        // it.
        m_revolution_start_time = machine().time();
        cache_clear();
        if (m_motor_always_on)
            set_ready(false);
        else
            m_ready_counter = 2;
        index_resync(0);
    }
    else
        motor_stop();
    start_motor_sound(state == 0);
}

void floppy_image_device::motor_stop()
{
    // This is where writes normally reach the file during a session: the image is saved each time
    // the motor stops, not on each write.
    if (m_image_dirty)
        commit_image();
    // Set before the timer is armed, so that the immediate index_resync finds the disk at rest.
    // With this value time_next_index also answers never.
    m_revolution_start_time = attotime::never;
    cache_clear();
    m_index_timer->adjust(attotime::zero);
    set_ready(true);
}

void floppy_image_device::tfsel_w(int state)
{
    (void)state;
}

// The head moves on the change from 1 to 0; the return to 1 just re-arms the line. A nonzero m_dir
// moves towards cylinder 0. At either end the head stays put, with no sound and no track_changed
// call: with 80 tracks, a step inwards from 79 leaves it at 79.
void floppy_image_device::stp_w(int state)
{
    if (state == m_stp)
        return;
    cache_clear();
    m_stp = state;
    if (state)
    {
        m_subcyl = 0;
        return;
    }
    int const old = m_cyl;
    if (m_dir)
    {
        if (m_cyl)
            --m_cyl;
    }
    else if (m_cyl < m_tracks - 1)
        ++m_cyl;
    if (m_cyl != old)
    {
        if (m_sound_enabled && m_sound_out)
            m_sound_out->step(m_cyl * 5 / m_tracks);
        track_changed();
    }
    // A step pulse with a disk present raises the disk-change line even if the head was against
    // its stop.
    if (exists() && !m_dskchg_cleared_at_insertion && !m_dskchg)
        m_dskchg = 1;
    m_subcyl = 0;
}

void floppy_image_device::seek_phase_w(int phases)
{
    // Stored before any early return, because wpt_r and writing_disabled read bit 1 of it even
    // when the head does not move.
    m_phases = phases;
    // One energised phase pulls to an even quarter position, two adjacent ones to the odd one
    // between them; anything else holds nothing.
    static constexpr int TARGETS[16] = {-1, 0, 2, 1, 4, -1, 3, -1, 6, 7, -1, -1, 5, -1, -1, -1};
    int const target = (phases & ~15) ? -1 : TARGETS[phases];
    if (target < 0)
        return;
    // Positions count quarter tracks, and the phase pattern repeats every eight of them, or two
    // cylinders. Cylinder 10 is position 40: phase value 2 has target 2 and pulls to 42, then
    // value 4 pulls to 44, which is cylinder 11.
    int const position = m_cyl * 4 + m_subcyl;
    // A target exactly four quarters away is equally far in both directions, so the head does not
    // move.
    if (((target - position) & 7) == 4)
        return;
    // Places the target in the current group of eight and then shifts it to the nearest repeat.
    // From position 47 with target 0 the first guess is 40, more than four below, so it becomes
    // 48: one quarter forward instead of seven back.
    int candidate = target + (position & ~7);
    if (candidate < position - 4)
        candidate += 8;
    else if (candidate > position + 4)
        candidate -= 8;
    // The last stop is the whole last cylinder, without quarters beyond it: with 80 tracks the
    // limit is 316, cylinder 79.
    candidate = std::clamp(candidate, 0, std::max(m_tracks * 4 - 4, 0));
    m_cyl = candidate / 4;
    m_subcyl = candidate % 4;
    cache_clear();
    if (candidate != position && m_sound_enabled && m_sound_out)
        m_sound_out->step(m_cyl * 5 / std::max(m_tracks, 1));
    if (exists() && !m_dskchg_cleared_at_insertion && !m_dskchg)
        m_dskchg = 1;
}

// Callbacks fire only on a change. False means ready, so the light is on only when the drive is
// ready and selected.
void floppy_image_device::set_ready(bool state)
{
    if (state == m_ready)
        return;
    m_ready = state;
    if (!m_led_cb.isnull())
        m_led_cb(this, (!state && m_ds == m_drive_number) ? 1 : 0);
    if (!m_ready_cb.isnull())
        m_ready_cb(this, m_ready);
}

// An active phase bit 1 reads as write-protected even with a writable disk. writing_disabled
// applies the same condition, and the two must stay in step.
int floppy_image_device::wpt_r()
{
    return m_wpt ? 1 : (m_phases >> 1) & 1;
}

bool floppy_image_device::writing_disabled() const
{
    return m_wpt || ((m_phases >> 1) & 1);
}

// Answers from the image's contents, not from the drive's number of heads: a disk recorded on one
// side gives 1 even in a double-sided drive. Two sides, or no disk, give 0.
int floppy_image_device::twosid_r() const
{
    if (!m_image)
        return 0;
    int tracks = 0, heads = 0;
    m_image->get_actual_geometry(tracks, heads);
    return heads == 1 ? 1 : 0;
}

// Recomputes the light without a ready change, for when the selection in m_ds changes; set_ready
// covers the other half of the condition.
void floppy_image_device::check_led()
{
    if (!m_led_cb.isnull())
        m_led_cb(this, (m_ds == m_drive_number && !m_ready) ? 1 : 0);
}

double floppy_image_device::get_pos() const
{
    return m_index_timer->elapsed().as_double();
}

// Never while the disk is at rest; otherwise one revolution after the current one began, such as
// 0.2 seconds later at 300 rpm.
attotime floppy_image_device::time_next_index() const
{
    if (m_revolution_start_time.is_never())
        return attotime::never;
    return m_revolution_start_time + m_rev_time;
}

// Does nothing here. stp_w calls it after a real change of cylinder; seek_phase_w does not.
void floppy_image_device::track_changed() {}
