// The drive types: each sets its form factor, tracks, sides and speed, appends its accepted
// variants in order and sets its flags; the Macintosh types also whether they have an MFM mode
// and how they answer is_2m.
#include "floppy.h"

namespace
{

// Bare local names for the floppy_image variant codes, used in the lists below. The values stay
// floppy_image's own, so a change there reaches each list here.
constexpr u32 SSSD = floppy_image::SSSD;
constexpr u32 SSDD = floppy_image::SSDD;
constexpr u32 SSQD = floppy_image::SSQD;
constexpr u32 DSSD = floppy_image::DSSD;
constexpr u32 DSDD = floppy_image::DSDD;
constexpr u32 DSQD = floppy_image::DSQD;
constexpr u32 DSHD = floppy_image::DSHD;
constexpr u32 DSED = floppy_image::DSED;

} // namespace

// Takes the settings that the types below share, in one call. What it has no parameter for, such
// as m_motor_always_on or m_cyl, is set by the caller after it returns. The whole-number speeds
// passed below, such as 300 or 394, convert to float exactly.
void floppy_image_device::characteristics(u32 form_factor, int tracks, int sides, float rpm,
                                          std::initializer_list<u32> variants)
{
    m_form_factor = form_factor;
    m_tracks = tracks;
    // Also read at run time: the Macintosh drive's wpt_r answers 1 on register 6 only when this is
    // exactly 2, so a type given 2 here presents itself to the system as double-sided.
    m_sides = sides;
    set_rpm(rpm);
    // Appends without clearing, so the written order is kept and whatever the list already holds
    // stays in front. Running setup_characteristics twice on one device would list its variants
    // twice: {SSDD, DSDD} would become SSDD, DSDD, SSDD, DSDD.
    m_variants.insert(m_variants.end(), variants);
}

// Like the other constructors here, this one hands the base class its own device type and leaves
// the geometry to setup_characteristics, so tracks, sides and variants must not be relied on
// before that has run.
floppy_3_ssdd::floppy_3_ssdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_3_SSDD, tag, owner, clock)
{
}

floppy_3_ssdd::~floppy_3_ssdd() = default;

void floppy_3_ssdd::setup_characteristics()
{
    // At 300 rpm one turn lasts 60 / 300 s, or 200 ms. With one side, only a single-sided code is
    // listed.
    characteristics(floppy_image::FORM_3IN, 42, 1, 300, {SSDD});
}

floppy_3_dsdd::floppy_3_dsdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_3_DSDD, tag, owner, clock)
{
}

floppy_3_dsdd::~floppy_3_dsdd() = default;

void floppy_3_dsdd::setup_characteristics()
{
    // The second side adds DSDD but keeps SSDD, so the variant floppy_3_ssdd accepts is accepted
    // here too.
    characteristics(floppy_image::FORM_3IN, 42, 2, 300, {SSDD, DSDD});
}

floppy_35_ssdd::floppy_35_ssdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_35_SSDD, tag, owner, clock)
{
}

floppy_35_ssdd::~floppy_35_ssdd() = default;

void floppy_35_ssdd::setup_characteristics()
{
    // Lowest rung of the generic 3.5-inch types: floppy_35_dd, floppy_35_hd and floppy_35_ed each
    // append one code to the list of the type before. Dropping a code from one of them would break
    // the rule that each accepts whatever the lower ones accept.
    characteristics(floppy_image::FORM_3_5IN, 84, 1, 300, {SSSD, SSDD});
}

floppy_35_dd::floppy_35_dd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_35_DD, tag, owner, clock)
{
}

floppy_35_dd::~floppy_35_dd() = default;

void floppy_35_dd::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 84, 2, 300, {SSSD, SSDD, DSDD});
}

floppy_35_hd::floppy_35_hd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_35_HD, tag, owner, clock)
{
}

floppy_35_hd::~floppy_35_hd() = default;

void floppy_35_hd::setup_characteristics()
{
    // Form factor, tracks, sides and speed equal those of floppy_35_dd; only the added DSHD
    // separates the two setups.
    characteristics(floppy_image::FORM_3_5IN, 84, 2, 300, {SSSD, SSDD, DSDD, DSHD});
}

floppy_35_ed::floppy_35_ed(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_35_ED, tag, owner, clock)
{
}

floppy_35_ed::~floppy_35_ed() = default;

void floppy_35_ed::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 84, 2, 300, {SSSD, SSDD, DSDD, DSHD, DSED});
}

floppy_525_sssd_35t::floppy_525_sssd_35t(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SSSD_35T, tag, owner, clock)
{
}

floppy_525_sssd_35t::~floppy_525_sssd_35t() = default;

void floppy_525_sssd_35t::setup_characteristics()
{
    // The track count is the only setting that differs from floppy_525_sssd, which has 42.
    characteristics(floppy_image::FORM_5_25IN, 35, 1, 300, {SSSD});
}

floppy_525_sd_35t::floppy_525_sd_35t(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SD_35T, tag, owner, clock)
{
}

floppy_525_sd_35t::~floppy_525_sd_35t() = default;

void floppy_525_sd_35t::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 35, 2, 300, {SSSD, DSSD});
}

floppy_525_vtech::floppy_525_vtech(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_VTECH, tag, owner, clock)
{
    // Sets a limit of 64 microseconds: the first argument is whole seconds, the second the
    // fraction in attoseconds. At this type's 85 rpm that time covers the same angle as about 18
    // microseconds at 300 rpm (64 * 85 / 300), so the limit and the speed belong together.
    m_silence_limit = attotime(0, 64 * ATTOSECONDS_PER_MICROSECOND);
}

floppy_525_vtech::~floppy_525_vtech() = default;

void floppy_525_vtech::setup_characteristics()
{
    // The slowest drive here: one turn at 85 rpm takes about 706 ms, some 3.5 times the 200 ms of
    // a 300 rpm type.
    characteristics(floppy_image::FORM_5_25IN, 40, 1, 85, {SSSD});
}

floppy_525_sssd::floppy_525_sssd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SSSD, tag, owner, clock)
{
}

floppy_525_sssd::~floppy_525_sssd() = default;

void floppy_525_sssd::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 42, 1, 300, {SSSD});
}

floppy_525_sd::floppy_525_sd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SD, tag, owner, clock)
{
}

floppy_525_sd::~floppy_525_sd() = default;

void floppy_525_sd::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 42, 2, 300, {SSSD});
}

floppy_525_ssdd::floppy_525_ssdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SSDD, tag, owner, clock)
{
}

floppy_525_ssdd::~floppy_525_ssdd() = default;

void floppy_525_ssdd::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 42, 1, 300, {SSSD, SSDD});
}

floppy_525_dd::floppy_525_dd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_DD, tag, owner, clock)
{
}

floppy_525_dd::~floppy_525_dd() = default;

void floppy_525_dd::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 42, 2, 300, {SSSD, SSDD, DSDD});
}

floppy_525_ssqd::floppy_525_ssqd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_SSQD, tag, owner, clock)
{
}

floppy_525_ssqd::~floppy_525_ssqd() = default;

void floppy_525_ssqd::setup_characteristics()
{
    // Twice the 42 tracks of floppy_525_ssdd on the same single side, with SSQD added. SSSD and
    // SSDD remain listed, so the higher track count doesn't exclude the lower densities.
    characteristics(floppy_image::FORM_5_25IN, 84, 1, 300, {SSSD, SSDD, SSQD});
}

floppy_525_qd::floppy_525_qd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_QD, tag, owner, clock)
{
}

floppy_525_qd::~floppy_525_qd() = default;

void floppy_525_qd::setup_characteristics()
{
    // Covers three densities on one side, then the same three on both, so the single-sided codes
    // come first in m_variants.
    characteristics(floppy_image::FORM_5_25IN, 84, 2, 300, {SSSD, SSDD, SSQD, DSSD, DSDD, DSQD});
}

floppy_525_hd::floppy_525_hd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_525_HD, tag, owner, clock)
{
}

floppy_525_hd::~floppy_525_hd() = default;

void floppy_525_hd::setup_characteristics()
{
    // Turns at 360 rpm, not 300, so a revolution takes about 167 ms instead of 200. A track that
    // yields 250 kbit/s at 300 rpm therefore yields 300 kbit/s here (250 * 360 / 300), which
    // matters when lower-density variants are read in this drive.
    characteristics(floppy_image::FORM_5_25IN, 84, 2, 360, {SSSD, SSDD, SSQD, DSDD, DSQD, DSHD});
}

floppy_8_sssd::floppy_8_sssd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_8_SSSD, tag, owner, clock)
{
}

floppy_8_sssd::~floppy_8_sssd() = default;

void floppy_8_sssd::setup_characteristics()
{
    characteristics(floppy_image::FORM_8IN, 77, 1, 360, {SSSD});
    // Set by each 8-inch type here, ibm_6360 included, and by none of the smaller drives. It isn't
    // part of characteristics, so a new 8-inch type has to set it itself.
    m_motor_always_on = true;
}

floppy_8_dssd::floppy_8_dssd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_8_DSSD, tag, owner, clock)
{
}

floppy_8_dssd::~floppy_8_dssd() = default;

void floppy_8_dssd::setup_characteristics()
{
    characteristics(floppy_image::FORM_8IN, 77, 2, 360, {SSSD, DSSD});
    m_motor_always_on = true;
}

floppy_8_ssdd::floppy_8_ssdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_8_SSDD, tag, owner, clock)
{
}

floppy_8_ssdd::~floppy_8_ssdd() = default;

void floppy_8_ssdd::setup_characteristics()
{
    characteristics(floppy_image::FORM_8IN, 77, 1, 360, {SSSD, SSDD});
    m_motor_always_on = true;
}

floppy_8_dsdd::floppy_8_dsdd(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, FLOPPY_8_DSDD, tag, owner, clock)
{
}

floppy_8_dsdd::~floppy_8_dsdd() = default;

void floppy_8_dsdd::setup_characteristics()
{
    characteristics(floppy_image::FORM_8IN, 77, 2, 360, {SSSD, SSDD, DSDD});
    m_motor_always_on = true;
}

epson_smd_165::epson_smd_165(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, EPSON_SMD_165, tag, owner, clock)
{
}

epson_smd_165::~epson_smd_165() = default;

void epson_smd_165::setup_characteristics()
{
    // Has 40 tracks where the generic 3.5-inch types have 84, and lists single density only, so it
    // can't be replaced by one of those types without changing what it accepts.
    characteristics(floppy_image::FORM_3_5IN, 40, 2, 300, {SSSD, DSSD});
}

epson_sd_320::epson_sd_320(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, EPSON_SD_320, tag, owner, clock)
{
}

epson_sd_320::~epson_sd_320() = default;

void epson_sd_320::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 40, 2, 300, {SSSD, SSDD, DSDD});
}

epson_sd_321::epson_sd_321(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, EPSON_SD_321, tag, owner, clock)
{
}

epson_sd_321::~epson_sd_321() = default;

void epson_sd_321::setup_characteristics()
{
    // Same settings as epson_sd_320; the two differ only in the device type passed by their
    // constructors. Nothing is shared, so a change to one has to be repeated in the other if they
    // are to stay equal.
    characteristics(floppy_image::FORM_5_25IN, 40, 2, 300, {SSSD, SSDD, DSDD});
}

pana_ju_363::pana_ju_363(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, PANA_JU_363, tag, owner, clock)
{
}

pana_ju_363::~pana_ju_363() = default;

void pana_ju_363::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 84, 2, 300, {SSSD, SSDD, DSDD});
    // The one setting that separates this drive from floppy_35_dd, whose geometry, speed and
    // variants are identical. The three sony types set it as well.
    m_dskchg_cleared_at_insertion = true;
}

sony_oa_d31v::sony_oa_d31v(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, SONY_OA_D31V, tag, owner, clock)
{
}

sony_oa_d31v::~sony_oa_d31v() = default;

void sony_oa_d31v::setup_characteristics()
{
    // 600 rpm halves the turn to 100 ms, so the same track passes the head at twice the bit rate
    // it has at 300 rpm. The 70 tracks are this model's own; the other two sony types have 80.
    characteristics(floppy_image::FORM_3_5IN, 70, 1, 600, {SSSD, SSDD});
    m_dskchg_cleared_at_insertion = true;
}

sony_oa_d32w::sony_oa_d32w(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, SONY_OA_D32W, tag, owner, clock)
{
}

sony_oa_d32w::~sony_oa_d32w() = default;

void sony_oa_d32w::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 80, 2, 600, {SSSD, SSDD, DSDD});
    m_dskchg_cleared_at_insertion = true;
}

sony_oa_d32v::sony_oa_d32v(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, SONY_OA_D32V, tag, owner, clock)
{
}

sony_oa_d32v::~sony_oa_d32v() = default;

void sony_oa_d32v::setup_characteristics()
{
    // Matches sony_oa_d32w with one side instead of two, hence no DSDD.
    characteristics(floppy_image::FORM_3_5IN, 80, 1, 600, {SSSD, SSDD});
    m_dskchg_cleared_at_insertion = true;
}

teac_fd_30a::teac_fd_30a(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, TEAC_FD_30A, tag, owner, clock)
{
}

teac_fd_30a::~teac_fd_30a() = default;

void teac_fd_30a::setup_characteristics()
{
    // Two tracks fewer than the generic floppy_3_ssdd, otherwise the same settings.
    characteristics(floppy_image::FORM_3IN, 40, 1, 300, {SSDD});
}

teac_fd_55e::teac_fd_55e(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, TEAC_FD_55E, tag, owner, clock)
{
}

teac_fd_55e::~teac_fd_55e() = default;

void teac_fd_55e::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 80, 1, 300, {SSSD, SSDD, SSQD});
}

teac_fd_55f::teac_fd_55f(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, TEAC_FD_55F, tag, owner, clock)
{
}

teac_fd_55f::~teac_fd_55f() = default;

void teac_fd_55f::setup_characteristics()
{
    // Same variants in the same order as floppy_525_qd, but with 80 tracks instead of 84.
    characteristics(floppy_image::FORM_5_25IN, 80, 2, 300, {SSSD, SSDD, SSQD, DSSD, DSDD, DSQD});
}

teac_fd_55g::teac_fd_55g(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, TEAC_FD_55G, tag, owner, clock)
{
}

teac_fd_55g::~teac_fd_55g() = default;

void teac_fd_55g::setup_characteristics()
{
    // Shares its 77 tracks and 360 rpm with the 8-inch types, while the variants are those of
    // floppy_525_hd.
    characteristics(floppy_image::FORM_5_25IN, 77, 2, 360, {SSSD, SSDD, SSQD, DSDD, DSQD, DSHD});
}

alps_3255190x::alps_3255190x(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, ALPS_3255190X, tag, owner, clock)
{
}

alps_3255190x::~alps_3255190x() = default;

void alps_3255190x::setup_characteristics()
{
    characteristics(floppy_image::FORM_5_25IN, 84, 1, 300, {SSSD});
    // Places the head at cylinder 34 during setup, inside the 84 tracks given above, so the drive
    // doesn't begin at cylinder 0.
    m_cyl = 34;
}

ibm_6360::ibm_6360(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : floppy_image_device(mconfig, IBM_6360, tag, owner, clock)
{
}

ibm_6360::~ibm_6360() = default;

void ibm_6360::setup_characteristics()
{
    // Repeats the settings of floppy_8_sssd, including the motor flag below, under a device type
    // of its own.
    characteristics(floppy_image::FORM_8IN, 77, 1, 360, {SSSD});
    m_motor_always_on = true;
}

oa_d34v_device::oa_d34v_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : mac_floppy_device(mconfig, OAD34V, tag, owner, clock)
{
    // device_reset copies this into m_mfm_mode, so the drive comes out of reset in GCR mode. It
    // also makes seek_phase_w ignore the MFM command and wpt_r answer 0 on registers 4, 5 and 12.
    m_mfm_capable = false;
}

oa_d34v_device::~oa_d34v_device() = default;

void oa_d34v_device::setup_characteristics()
{
    // 394 rpm is the speed track_changed picks for cylinders 0 to 15 in GCR mode, so the setting
    // suits a head at the outer edge; later calls of track_changed replace it.
    characteristics(floppy_image::FORM_3_5IN, 80, 1, 394, {SSDD});
}

bool oa_d34v_device::is_2m() const
{
    return false;
}

mfd51w_device::mfd51w_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : mac_floppy_device(mconfig, MFD51W, tag, owner, clock)
{
    m_mfm_capable = false;
}

mfd51w_device::~mfd51w_device() = default;

void mfd51w_device::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 80, 2, 394, {SSDD, DSDD});
}

// Constant, whatever disk is inserted. Without MFM mode the speed choice in track_changed doesn't
// consult it, leaving status register 15 as its use in the Macintosh drive.
bool mfd51w_device::is_2m() const
{
    return true;
}

mfd75w_device::mfd75w_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : mac_floppy_device(mconfig, MFD75W, tag, owner, clock)
{
    // Makes MFM the mode after each reset; the system has to issue the GCR command to get the
    // zoned speeds.
    m_mfm_capable = true;
}

mfd75w_device::~mfd75w_device() = default;

void mfd75w_device::setup_characteristics()
{
    characteristics(floppy_image::FORM_3_5IN, 80, 2, 300, {SSDD, DSDD, DSHD});
}

// Depends on the disk, unlike the other two types: an SSDD or DSDD image gives true, a DSHD image
// or an empty drive false. In MFM mode track_changed turns that into 600 or 300 rpm.
bool mfd75w_device::is_2m() const
{
    u32 const variant = get_variant();
    // The variant counts only when an image is present; m_image is tested first, so an empty drive
    // gives false whatever get_variant returned.
    return m_image && (variant == floppy_image::DSDD || variant == floppy_image::SSDD);
}
