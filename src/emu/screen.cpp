/*
 * Turns the scheduler's time into a beam position, draws the lines the beam has passed into one of
 * two buffers, and hands the changed buffer to the renderer as a texture. configure derives the
 * line and pixel times; positions are then measured from m_vblank_start_time, when the beam leaves
 * the last visible line. Timers drive each frame through vblank_begin, vblank_end,
 * first_scanline_tick and, if wanted, scanline_tick. Drawing moves m_last_partial_scan and
 * m_partial_scan_x forward, and update_quads swaps the buffers. Until device_start has made the
 * timers, configure only stores settings.
 */
#include "screen.h"

#include "dipalette.h"
#include "emucore.h"
#include "gamedrv.h"
#include "emuopts.h"
#include "machine.h"
#include "mconfig.h"
#include "emu/render/render.h"
#include "output.h"
#include "schedule.h"
#include "screensvg.h"
#include "video.h"

#include "fileio.h"
#include "emu/render/rendutil.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/png.h"
#include "lib/util/strformat.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <numeric>

DEFINE_DEVICE_TYPE(SCREEN, screen_device, "screen", "Video Screen")

int screen_device::m_id_counter = 0;

// The index comes from a counter shared by the screens of the process and is taken atomically, so
// screens constructed on different threads still get different numbers. device_start builds the
// texture ids from it.
screen_device::screen_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SCREEN, tag, owner, clock), m_update_ind16(*this), m_update_rgb32(*this), m_vblank_out(*this),
      m_scanline_out(*this), m_palette(*this, finder_base::DUMMY_TAG), m_svg_region(*this, finder_base::DUMMY_TAG),
      m_screen_index(std::atomic_ref<int>(m_id_counter).fetch_add(1)),
      m_frame_period(DEFAULT_FRAME_PERIOD.attoseconds())
{
}

void screen_device::svg_output_notifier(char const *name, s32 value, void *param)
{
    auto &screen = *static_cast<screen_device *>(param);
    if (screen.m_svg)
        screen.m_svg->output_change(name, value);
}

screen_device::~screen_device()
{
    destroy_scan_bitmaps();
}

//-------------------------------------------------------------------------------------------------
// Configuration and lifecycle
//-------------------------------------------------------------------------------------------------

void screen_device::device_config_complete()
{
    // When the system swaps the axes, the screen's own two low bits, one per axis, must trade
    // places before the two orientations are combined: an own value of 1 becomes 2, and only then
    // is the system's value xored in.
    u32 const system = mconfig().gamedrv().flags & machine_flags::MASK_ORIENTATION;
    if (system & ORIENTATION_SWAP_XY)
        m_orientation = (m_orientation & ~u32(3)) | ((m_orientation & 1) << 1) | ((m_orientation >> 1) & 1);
    m_orientation ^= system;
}

void screen_device::device_validity_check(validity_checker &valid) const
{
    (void)valid;
    if (m_width < 1 || m_height < 1)
        osd_printf_error("Invalid display dimensions\n");

    if (m_screen_type != SCREEN_TYPE_VECTOR && m_screen_type != SCREEN_TYPE_SVG)
    {
        if (m_visarea.max_x < m_visarea.min_x || m_visarea.max_y < m_visarea.min_y || m_visarea.max_x >= m_width ||
            m_visarea.max_y >= m_height)
            osd_printf_error("Invalid display area\n");
        if (m_update_ind16.isnull() && m_update_rgb32.isnull())
            osd_printf_error("Missing SCREEN_UPDATE function\n");
    }
    else if (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH)
    {
        osd_printf_error("Non-raster display cannot have a variable width\n");
    }

    // The period is in attoseconds, so a longer period means a slower screen: more than one second
    // is below 1Hz.
    if (m_refresh_period == 0 || m_refresh_period > ATTOSECONDS_PER_SECOND)
        osd_printf_error("Invalid (under 1Hz) refresh rate\n");

    bool const configured = std::strcmp(m_palette.finder_tag(), finder_base::DUMMY_TAG) != 0;
    auto const find_palette = [this]() -> device_palette_interface *
    {
        // The tag is looked up in the device tree directly, so the check does not depend on the
        // finder having been resolved. A device that exists but has no palette interface counts as
        // missing too.
        auto const [base, tag] = m_palette.finder_target();
        device_t *const found = base.subdevice(tag);
        device_palette_interface *intf = nullptr;
        if (found)
            found->interface(intf);
        return intf;
    };
    if (!m_update_ind16.isnull())
    {
        if (!configured)
        {
            osd_printf_error("Screen does not have palette defined\n");
            // Without a configured tag there is nothing left to look up.
            return;
        }
        if (!find_palette())
            osd_printf_error("Screen references non-existent palette tag %s\n", m_palette.finder_tag());
    }
    else if (configured)
    {
        if (!find_palette())
            osd_printf_error("Screen references non-existent palette tag %s\n", m_palette.finder_tag());
        osd_printf_warning("Screen does not need palette defined\n");
    }
}

void screen_device::device_resolve_objects()
{
    // The callbacks name their devices by tag; the tree is complete now.
    if (!m_update_ind16.isnull())
        m_update_ind16.resolve();
    if (!m_update_rgb32.isnull())
        m_update_rgb32.resolve();
    m_vblank_out.resolve_safe();
    // The scanline output is only set up when something is bound to it.
    m_scanline_out.resolve();
    // The bound callback decides the palette's format: indexed if an ind16 callback exists,
    // otherwise RGB32. device_start picks the format of the buffers by the same test, so the two
    // agree.
    if (m_palette.found())
        m_palette->set_format(m_update_ind16.isnull() ? BITMAP_FORMAT_RGB32 : BITMAP_FORMAT_IND16);
}

void screen_device::device_start()
{
    // Thrown before anything is allocated or registered, so an attempt to start the screen later
    // begins from a clean slate.
    if (m_palette.found() && !m_palette->device().started())
        throw device_missing_dependencies();

    if (m_screen_type == SCREEN_TYPE_SVG)
    {
        if (!m_svg_region.found())
            throw emu_fatalerror("%s: SVG region \"%s\" does not exist\n", tag(), m_svg_region.finder_tag());
        m_svg = std::make_unique<svg_renderer>(*this, *m_svg_region);
        // Once per screen: the notifier finds whatever renderer the screen holds at the time.
        if (!m_svg_notifier)
        {
            machine().output().set_global_notifier(&screen_device::svg_output_notifier, this);
            m_svg_notifier = true;
        }
    }

    // Both buffers, then the priority bitmap, follow the screen's size.
    bool const indexed = !m_update_ind16.isnull();
    for (screen_bitmap &buffer : m_bitmap)
    {
        buffer.set_format(indexed ? BITMAP_FORMAT_IND16 : BITMAP_FORMAT_RGB32,
                          indexed ? TEXFORMAT_PALETTE16 : TEXFORMAT_RGB32);
        buffer.reset();
    }
    register_screen_bitmap(m_bitmap[0].live());
    register_screen_bitmap(m_bitmap[1].live());
    register_screen_bitmap(m_priority_bitmap);

    render_manager &render = machine().render();
    for (int i = 0; i < 2; ++i)
    {
        m_texture[i] = render.texture_alloc();
        // The screen's index sits from bit 57 up and the buffer number in bit 0, so the two
        // textures of a screen differ: screen 2 gives 2 << 57 for its first buffer and that value
        // plus 1 for its second.
        m_texture[i]->set_id((u64(m_screen_index) << 57) | u64(i));
    }

    // The settings are read, changed and written back as a whole, so that those not configured
    // here keep their values.
    render_container::user_settings settings = m_container->get_user_settings();
    settings.xoffset = m_xoffset;
    settings.yoffset = m_yoffset;
    settings.xscale = m_xscale;
    settings.yscale = m_yscale;
    m_container->set_user_settings(settings);

    // The timers must exist before configure is called below: it takes a null m_vblank_begin_timer
    // to mean that the screen has not started, and would then store the size and period without
    // computing timings or resizing bitmaps.
    device_scheduler &scheduler = machine().scheduler();
    m_vblank_begin_timer = scheduler.timer_alloc(
        timer_expired_delegate(&screen_device::vblank_begin, "screen_device::vblank_begin", this));
    m_vblank_end_timer =
        scheduler.timer_alloc(timer_expired_delegate(&screen_device::vblank_end, "screen_device::vblank_end", this));
    m_scanline0_timer = scheduler.timer_alloc(
        timer_expired_delegate(&screen_device::first_scanline_tick, "screen_device::first_scanline_tick", this));
    // Made only if a line is to be drawn or announced as the beam reaches it; elsewhere a null
    // m_scanline_timer means there is no work per line.
    if ((m_video_attributes & VIDEO_UPDATE_EACH_SCANLINE) || has_scanline_out())
        m_scanline_timer = scheduler.timer_alloc(
            timer_expired_delegate(&screen_device::scanline_tick, "screen_device::scanline_tick", this));

    // configure merely logs and ignores a bad geometry, which at run time leaves the previous one
    // in force. At start there is no previous one with timings, so a bad geometry has to stop the
    // machine here.
    if (!geometry_valid(m_width, m_height, m_visarea, m_refresh_period))
        throw emu_fatalerror(EMU_ERR_FATALERROR,
                             "Screen '%s': invalid screen configuration %dx%d, visible area %d-%d/%d-%d, frame period "
                             "%d as\n",
                             tag(), m_width, m_height, m_visarea.min_x, m_visarea.max_x, m_visarea.min_y,
                             m_visarea.max_y, m_refresh_period);
    configure(m_width, m_height, m_visarea, m_refresh_period);

    if (machine().options().int_value("burnin") != 0)
        allocate_burnin();
    char const *const effect = machine().options().value("effect");
    if (effect && *effect && std::strcmp(effect, "none") != 0)
        load_effect_overlay(effect);

    // The machine's time zero is the start of a vertical blank, so the beam begins just below the
    // visible area. The end time needs m_vblank_period, which configure has just computed.
    m_vblank_start_time = attotime::zero;
    m_vblank_end_time = attotime(0, m_vblank_period);

    // From the first visible line: the timer visits visible lines only, from its first frame on.
    if (m_scanline_timer)
        m_scanline_timer->adjust(time_until_pos(m_visarea.min_y, 0), m_visarea.min_y);

    // check_incoming_state finds incoming values by the addresses of these members. A member it
    // reads has to be saved here, or it would silently check the current value instead.
    save_item(m_width, "m_width");
    save_item(m_height, "m_height");
    save_item(m_visarea.min_x, "m_visarea.min_x");
    save_item(m_visarea.min_y, "m_visarea.min_y");
    save_item(m_visarea.max_x, "m_visarea.max_x");
    save_item(m_visarea.max_y, "m_visarea.max_y");
    save_item(m_last_partial_scan, "m_last_partial_scan");
    save_item(m_frame_period, "m_frame_period");
    save_item(m_brightness, "m_brightness");
    save_item(m_scantime, "m_scantime");
    save_item(m_pixeltime, "m_pixeltime");
    save_item(m_vblank_period, "m_vblank_period");
    save_item(m_vblank_start_time, "m_vblank_start_time");
    save_item(m_vblank_end_time, "m_vblank_end_time");
    save_item(m_frame_number, "m_frame_number");
    machine().save().register_load_check(save_manager::load_check_delegate(
        &screen_device::check_incoming_state, "screen_device::check_incoming_state", this));

    if (m_vblank_time_given && machine().allow_logging())
    {
        logerror("%s: Deprecated legacy Old Style screen configured (MCFG_SCREEN_VBLANK_TIME), please use "
                 "MCFG_SCREEN_RAW_PARAMS instead.\n",
                 tag());
    }

    // Only the first screen in the device tree calls frame_update from its blanking events, so a
    // machine with several screens does not advance its video frame once for each of them.
    m_is_first_screen = screen_device_enumerator(machine().root_device()).first() == this;
}

void screen_device::device_reset()
{
    // Full brightness: update_quads subtracts 255 minus this value from the colour components,
    // which is then nothing.
    m_brightness = 255;
}

void screen_device::device_stop()
{
    render_manager &render = machine().render();
    for (render_texture *&texture : m_texture)
    {
        render.texture_free(texture);
        // Cleared so that realloc_screen_bitmaps, which skips null textures, cannot touch a freed
        // one.
        texture = nullptr;
    }
    finalize_burnin();
}

void screen_device::device_post_load()
{
    // The load writes the size and visible area straight into the members, bypassing configure, so
    // the bitmaps and textures have to be brought to the new size here. The timings are loaded as
    // well and need no recomputing.
    realloc_screen_bitmaps();
}

// Runs the geometry rules over the values about to be loaded, without changing the screen. An
// empty string accepts the state; any other text is the reason for refusing it.
std::string screen_device::check_incoming_state(save_manager::incoming_state const &state) const
{
    auto const read = [&state](auto const &item)
    {
        // An item the state does not hold keeps its present value, so the check covers the mixture
        // that would be in force after the load.
        std::remove_cvref_t<decltype(item)> value = item;
        if (void const *const incoming = state.incoming(&item))
            std::memcpy(&value, incoming, sizeof(value));
        return value;
    };
    rectangle const visarea(read(m_visarea.min_x), read(m_visarea.max_x), read(m_visarea.min_y), read(m_visarea.max_y));
    // vpos and hpos divide by the line and pixel times, so zero there must be refused. A blanking
    // period of zero is legal: vblank_begin then calls vblank_end directly.
    bool const valid = geometry_valid(read(m_width), read(m_height), visarea, read(m_frame_period)) &&
                       read(m_scantime) >= 1 && read(m_pixeltime) >= 1 && read(m_vblank_period) >= 0;
    return valid ? std::string() : std::string("saved state holds an invalid screen configuration");
}

//-------------------------------------------------------------------------------------------------
// Geometry and timing
//-------------------------------------------------------------------------------------------------

bool screen_device::geometry_valid(int width, int height, rectangle const &visarea, attoseconds_t period) const noexcept
{
    // The corner at max_x, max_y may lie outside width and height, since the effective size grows
    // to hold it; negative minimums are refused because they would index before the bitmap.
    if (width < 1 || height < 1 || visarea.empty() || visarea.min_x < 0 || visarea.min_y < 0)
        return false;
    s64 const base_width = (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH) ? std::max(m_largest_width, width) : width;
    s64 const eff_width = std::max<s64>(s64(visarea.max_x) + 1, base_width);
    s64 const eff_height = std::max<s64>(s64(visarea.max_y) + 1, height);
    // The product is formed in 64 bits and held to INT_MAX, which also keeps the 32-bit width *
    // height in configure from overflowing.
    if (eff_width * eff_height > INT_MAX)
        return false;
    // At least one attosecond per pixel, so that m_pixeltime does not round down to zero. A
    // 320x240 screen has 76800 pixels and needs a period of at least 76800 as.
    return period >= s64(width) * s64(height);
}

// Width the buffers need, which can exceed the configured one: a width of 256 with a visible area
// reaching x = 319 gives 320. With variable line widths the largest width so far counts, so
// narrowing the screen in mid-frame does not shrink the buffer under wider lines.
int screen_device::effective_width() const noexcept
{
    int const base = (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH) ? m_largest_width : m_width;
    return std::max(m_visarea.max_x + 1, base);
}

int screen_device::effective_height() const noexcept
{
    return std::max(m_visarea.max_y + 1, m_height);
}

int screen_device::scanline_width() const noexcept
{
    return std::max(m_visarea.max_x + 1, m_largest_width);
}

attotime screen_device::machine_time() const
{
    return machine().time();
}

// Attoseconds since the last vertical blank began, the common origin of vpos, hpos and
// time_until_pos. A time of never is passed on as it is, without the subtraction.
attoseconds_t screen_device::beam_delta() const
{
    attotime const now = machine_time();
    return attoseconds_within_second(now.is_never() ? attotime::never : now - m_vblank_start_time);
}

void screen_device::configure(int width, int height, rectangle const &visarea, attoseconds_t frame_period)
{
    // A refused change leaves every member as it was, so the screen runs on with its previous
    // geometry.
    if (!geometry_valid(width, height, visarea, frame_period))
    {
        logerror("ignoring invalid screen configuration %dx%d, visible area %d-%d/%d-%d, frame period %d as\n", width,
                 height, visarea.min_x, visarea.max_x, visarea.min_y, visarea.max_y, frame_period);
        return;
    }

    m_width = width;
    m_largest_width = std::max(m_largest_width, width);
    m_height = height;
    m_visarea = visarea;
    // Before start this is configuration: the start applies it.
    if (!m_vblank_begin_timer)
    {
        m_refresh_period = frame_period;
        return;
    }

    // Comes after the new size and visible area are stored, because the effective sizes are
    // computed from them.
    realloc_screen_bitmaps();

    m_frame_period = frame_period;
    // Integer division rounds these down. With a period of 10^16 as (10 ms) and 400x250 pixels, a
    // line takes 4 * 10^13 as and a pixel 10^11 as; a visible area of 240 lines leaves 10 for
    // blanking, or 4 * 10^14 as.
    m_scantime = frame_period / height;
    m_pixeltime = frame_period / s64(s32(width * height));

    if (m_vblank_time_given)
        m_vblank_period = m_given_vblank_time;
    else
        m_vblank_period = m_scantime * s32(height - (visarea.max_y + 1 - visarea.min_y));

    // The time since the last blank is held against the new period. If a shorter frame is already
    // over, its blank has been missed and begins at once; waiting for the position would skip to a
    // later frame.
    if (beam_delta() < m_frame_period)
        m_vblank_begin_timer->adjust(time_until_pos(m_visarea.max_y + 1, 0));
    else
        vblank_begin(0);

    if (vpos() == 0)
    {
        m_last_partial_scan = 0;
        m_partial_scan_x = 0;
        m_partial_updates = 0;
    }

    m_scanline0_timer->adjust(time_until_pos(0, 0));

    machine().video().update_refresh_speed();
}

void screen_device::set_visible_area(int min_x, int max_x, int min_y, int max_y)
{
    configure(m_width, m_height, rectangle(min_x, max_x, min_y, max_y), m_frame_period);
}

// Declares the present moment to be the given beam position by moving the blank's times into the
// past. With 250 lines, of which 0-239 are visible, reset_origin(100, 0) puts the end of the blank
// 100 lines back and its start 110 lines back; vpos then gives (110 + 240) % 250 = 100.
void screen_device::reset_origin(int beamy, int beamx)
{
    // The beam runs from start on.
    if (!m_vblank_begin_timer)
        return;
    attotime const now = machine_time();
    if (now.is_never())
    {
        m_vblank_start_time = m_vblank_end_time = attotime::never;
    }
    else
    {
        attoseconds_t const back = s64(beamy) * m_scantime + s64(beamx) * m_pixeltime;
        m_vblank_end_time = now - attotime(0, back);
        m_vblank_start_time = m_vblank_end_time - attotime(0, m_vblank_period);
    }

    if (beamy == 0 && beamx == 0)
    {
        m_last_partial_scan = 0;
        m_partial_scan_x = 0;
        m_partial_updates = 0;
    }

    m_scanline0_timer->adjust(time_until_pos(0, 0));

    if (beamy == (m_visarea.max_y + 1) % m_height && beamx == 0)
        vblank_begin(0);
    else
        m_vblank_begin_timer->adjust(time_until_pos(m_visarea.max_y + 1, 0));
}

// Counts whole lines since the blank began and shifts them by the line it began on: with 250 lines
// and max_y 239, ten lines later gives (10 + 240) % 250 = 0. The half pixel added first lets a
// time that rounding left just short of a line count as that line.
int screen_device::vpos() const
{
    s32 const q = s32((beam_delta() + m_pixeltime / 2) / m_scantime);
    return (q + m_visarea.max_y + 1) % m_height;
}

// What remains after the whole lines, in pixels, with the same half-pixel rounding as vpos so that
// both place a given moment on the same line.
int screen_device::hpos() const
{
    attoseconds_t const t = beam_delta() + m_pixeltime / 2;
    s32 const q = s32(t / m_scantime);
    return int((t - s64(q) * m_scantime) / m_pixeltime);
}

// Time to the next visit of a position, strictly more than zero. A timer callback can therefore
// re-arm itself for the position it fired at and get the following frame.
attotime screen_device::time_until_pos(int vpos, int hpos) const
{
    attoseconds_t const delta = beam_delta();
    s32 const scan = (m_height + vpos - m_visarea.max_y - 1) % m_height;
    attoseconds_t target = s64(hpos) * m_pixeltime + s64(scan) * m_scantime;
    // Within half a pixel of the target, or past it, the position counts as reached, which matches
    // the rounding in vpos and hpos.
    if (delta + m_pixeltime / 2 >= target)
        target += m_frame_period;
    // The whole frames still needed in one step, so that no period can make this spin.
    if (delta >= target)
        target += ((delta - target) / m_frame_period + 1) * m_frame_period;
    return attotime(0, target - delta);
}

attotime screen_device::time_until_vblank_end() const
{
    attotime target = m_vblank_end_time;
    // Once the blank has ended, the answer is the end of the next one, a frame later. At the very
    // moment of the end it is also a whole frame.
    if (machine_time() >= target)
        target += attotime(0, m_frame_period);
    return target - machine_time();
}

std::pair<unsigned, unsigned> screen_device::physical_aspect() const
{
    u32 x = m_aspect_x;
    u32 y = m_aspect_y;
    // Both values at all ones ask for the shape of the visible area, with square pixels. If either
    // is zero, the screen type decides instead: 4:3, or the visible area for LCD and SVG.
    bool from_area = x == ~u32(0) && y == ~u32(0);
    if (x == 0 || y == 0)
    {
        switch (m_screen_type)
        {
        case SCREEN_TYPE_RASTER:
        case SCREEN_TYPE_VECTOR:
            x = 4;
            y = 3;
            break;
        case SCREEN_TYPE_LCD:
        case SCREEN_TYPE_SVG:
            from_area = true;
            break;
        default:
            throw emu_fatalerror("%s: invalid screen type configured\n", tag());
        }
    }
    if (from_area)
    {
        x = u32(m_visarea.max_x + 1 - m_visarea.min_x);
        y = u32(m_visarea.max_y + 1 - m_visarea.min_y);
        // An empty area is answered here, because the divisor of 0 and 0 is 0 and the division
        // below would fail. Otherwise 256x224 has the divisor 32 and gives 8:7.
        if (x == 0)
            return y != 0 ? std::pair<unsigned, unsigned>(0, 1) : std::pair<unsigned, unsigned>(0, 0);
        if (y == 0)
            return {1, 0};
    }
    u32 const divisor = std::gcd(x, y);
    return {x / divisor, y / divisor};
}

//-------------------------------------------------------------------------------------------------
// VBLANK and scanline events
//-------------------------------------------------------------------------------------------------

void screen_device::register_vblank_callback(vblank_notify_callback vblank_callback)
{
    for (auto const &existing : m_vblank_callbacks)
    {
        if (*existing == vblank_callback)
            return;
    }
    // Each callback has its own allocation, so its address holds when the vector grows.
    // call_vblank_callbacks relies on this: a callback that registers another may make the vector
    // move while it is still running.
    m_vblank_callbacks.push_back(std::make_unique<vblank_notify_callback>(std::move(vblank_callback)));
}

void screen_device::call_vblank_callbacks(bool vblank_state)
{
    // By index: a callback may register another one.
    for (std::size_t i = 0; i < m_vblank_callbacks.size(); ++i)
        (*m_vblank_callbacks[i])(*this, vblank_state);
}

// Runs from its timer, but also directly from configure and reset_origin when the blank is due at
// once. The start time is set first because the waits computed below are measured from it.
void screen_device::vblank_begin(s32 param)
{
    (void)param;
    attotime const now = machine_time();
    m_vblank_start_time = now;
    m_vblank_end_time = now + attotime(0, m_vblank_period);

    if (m_is_first_screen && !(m_video_attributes & VIDEO_FRAME_UPDATE_AT_VBLANK_END))
        machine().video().frame_update(false);

    call_vblank_callbacks(true);
    m_vblank_out(1);

    // The beam is now exactly at this position, so the wait comes out as one whole frame period.
    m_vblank_begin_timer->adjust(time_until_pos(m_visarea.max_y + 1, 0));

    // With no blanking time the end is now, and time_until_vblank_end would answer with the end a
    // frame later, so vblank_end is called directly.
    if (m_vblank_period != 0)
        m_vblank_end_timer->adjust(time_until_vblank_end());
    else
        vblank_end(0);
}

void screen_device::vblank_end(s32 param)
{
    (void)param;
    call_vblank_callbacks(false);
    m_vblank_out(0);
    if (m_is_first_screen && (m_video_attributes & VIDEO_FRAME_UPDATE_AT_VBLANK_END))
        machine().video().frame_update(false);
    // Counted last: the callbacks for the end of the blank still see the number of the frame that
    // is finishing.
    ++m_frame_number;
}

void screen_device::first_scanline_tick(s32 param)
{
    (void)param;
    reset_partial_updates();
    if ((m_video_attributes & VIDEO_PER_SCANLINE_WIDTH) && !m_line_bitmaps[m_cur_bitmap].empty())
        pre_update_scanline(0);
}

// The parameter is the line the beam has just reached. Its bitmap gets the current width before it
// is drawn, and the output is called after the drawing, so what a handler changes shows from a
// later line on.
void screen_device::scanline_tick(s32 param)
{
    int const scanline = param;
    if (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH)
        pre_update_scanline(scanline);
    if (m_video_attributes & VIDEO_UPDATE_EACH_SCANLINE)
        update_partial(scanline);
    if (has_scanline_out())
        m_scanline_out(u32(scanline));
    int next = scanline + 1;
    if (next > m_visarea.max_y)
        next = m_visarea.min_y;
    m_scanline_timer->adjust(time_until_pos(next, 0), next);
}

//-------------------------------------------------------------------------------------------------
// Partial updates
//-------------------------------------------------------------------------------------------------

bool screen_device::may_draw() const
{
    if (m_video_attributes & VIDEO_UPDATE_EVEN_WHEN_HIDDEN)
        return true;
    return !machine().video().skip_this_frame() && machine().render().is_live(*this);
}

bool screen_device::live_bitmap_ok()
{
    if (m_bitmap[m_cur_bitmap].valid())
        return true;
    // Drawing may ask for the bitmap many times a frame, so the failure is logged once; the flag
    // is cleared when the bitmaps are reallocated.
    if (!m_reported_bad_bitmap)
    {
        m_reported_bad_bitmap = true;
        logerror("%s: screen bitmap %dx%d could not be allocated; nothing is drawn\n", tag(), effective_width(),
                 effective_height());
    }
    return false;
}

// Null for a line outside the buffer's list, so callers can pass a position without checking it;
// they must test the result.
bitmap_t *screen_device::scan_bitmap(int buffer, int y) const noexcept
{
    auto const &lines = m_line_bitmaps[buffer];
    return (y >= 0 && std::size_t(y) < lines.size()) ? lines[y].get() : nullptr;
}

// Draws one clip into the current buffer by the SVG renderer or the bound callback and returns its
// flags. A missing callback gives 0, which the callers take as a change.
u32 screen_device::draw(rectangle const &clip)
{
    ++m_partial_updates;
    bitmap_t *target = &m_bitmap[m_cur_bitmap].live();
    // Each line has a one-row bitmap of its own here, so the clip must cover a single line. It
    // keeps its real y, although the target holds only that row. A line without a usable bitmap
    // counts as unchanged.
    if (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH)
    {
        pre_update_scanline(clip.min_y);
        target = scan_bitmap(m_cur_bitmap, clip.min_y);
        if (!target || !target->valid())
            return UPDATE_UNCHANGED;
    }
    if (m_svg && m_bitmap[m_cur_bitmap].format() == BITMAP_FORMAT_RGB32)
        return u32(m_svg->render(*this, static_cast<bitmap_rgb32 &>(*target), clip));
    if (m_bitmap[m_cur_bitmap].format() == BITMAP_FORMAT_RGB32)
        return m_update_rgb32.isnull() ? 0 : m_update_rgb32(*this, static_cast<bitmap_rgb32 &>(*target), clip);
    return m_update_ind16.isnull() ? 0 : m_update_ind16(*this, static_cast<bitmap_ind16 &>(*target), clip);
}

bool screen_device::update_partial(int scanline)
{
    // A line already drawn is the common call: answered before the costlier checks.
    if (scanline < m_last_partial_scan || !may_draw() || !live_bitmap_ok())
        return false;

    rectangle clip = m_visarea;
    clip.max_y = std::min(clip.max_y, scanline);
    clip.min_y = std::max(clip.min_y, m_last_partial_scan);
    if (clip.max_y < clip.min_y)
        return false;

    u32 flags = 0;
    if (!(m_video_attributes & VIDEO_PER_SCANLINE_WIDTH))
    {
        flags = draw(clip);
    }
    else
    {
        for (int y = clip.min_y; y <= clip.max_y; ++y)
            flags |= draw(rectangle(clip.min_x, clip.max_x, y, y));
    }

    // A line that update_now had drawn in part was drawn again from its left edge, so the column
    // within it is void.
    m_partial_scan_x = 0;
    m_last_partial_scan = scanline + 1;
    if (!(flags & UPDATE_UNCHANGED))
        m_changed = true;
    return true;
}

void screen_device::update_now()
{
    if (!may_draw() || !live_bitmap_ok())
        return;

    int const v = vpos();
    int const h = hpos();
    int last = m_last_partial_scan;
    int hp = m_partial_scan_x;
    // The lines up to the beam are already drawn, perhaps by update_partial for a line ahead of
    // it; going on would move the progress backwards.
    if (last > v)
        return;
    if (last == v && h == hp)
        return;

    if (last < v)
    {
        if (hp > 0)
        {
            rectangle clip = m_visarea;
            clip.min_y = std::max(clip.min_y, last);
            clip.max_y = std::min(clip.max_y, last);
            clip.min_x = std::max(clip.min_x, hp);
            if (!clip.empty() && !(draw(clip) & UPDATE_UNCHANGED))
                m_changed = true;
            // The rest of the started line is done, so the beam's own line below has to begin at
            // the left edge and not at the old column.
            hp = 0;
            m_partial_scan_x = 0;
            ++last;
            m_last_partial_scan = last;
            if (last < v)
                update_partial(v - 1);
        }
        else
        {
            update_partial(v - 1);
        }
    }

    if (h > 0)
    {
        rectangle clip = m_visarea;
        clip.min_y = std::max(clip.min_y, v);
        clip.max_y = std::min(clip.max_y, v);
        clip.min_x = std::max(clip.min_x, hp);
        clip.max_x = std::min(clip.max_x, h - 1);
        if (!clip.empty() && !(draw(clip) & UPDATE_UNCHANGED))
            m_changed = true;
    }

    m_last_partial_scan = v;
    m_partial_scan_x = h;
}

void screen_device::reset_partial_updates()
{
    m_last_partial_scan = 0;
    m_partial_scan_x = 0;
    m_partial_updates = 0;
    if (m_scanline0_timer)
        m_scanline0_timer->adjust(time_until_pos(0, 0));
}

// Brings one line of the current buffer to the present width just before it is drawn. A change of
// width thus takes effect line by line, and lines already drawn keep theirs until they are drawn
// again.
void screen_device::pre_update_scanline(int y)
{
    auto &widths = m_line_widths[m_cur_bitmap];
    if (y < 0 || std::size_t(y) >= widths.size())
        return;
    int const width = scanline_width();
    if (widths[y] != width)
    {
        m_line_bitmaps[m_cur_bitmap][y]->resize(width, 1);
        widths[y] = width;
    }
}

//-------------------------------------------------------------------------------------------------
// Screen bitmaps
//-------------------------------------------------------------------------------------------------

void screen_device::register_screen_bitmap(bitmap_t &bitmap)
{
    // Only the pointer is kept, so the bitmap has to outlive the list. The size set here is the
    // configured one; realloc_screen_bitmaps later brings it to the effective size.
    m_screen_bitmaps.push_back(&bitmap);
    bitmap.allocate(m_width, m_height);
    if (m_palette.found())
        bitmap.set_palette(m_palette->palette());
}

void screen_device::realloc_screen_bitmaps()
{
    if (m_screen_type == SCREEN_TYPE_VECTOR)
        return;

    int const width = effective_width();
    int const height = effective_height();
    for (bitmap_t *bitmap : m_screen_bitmaps)
        bitmap->resize(width, height);
    // A bitmap that failed to allocate is reported again at its next use.
    m_reported_bad_bitmap = false;

    if (m_palette.found())
    {
        for (screen_bitmap &buffer : m_bitmap)
            buffer.live().set_palette(m_palette->palette());
    }

    // The textures are pointed at the bitmaps again because a resize can change both the pixel
    // memory and the visible area they were given.
    for (int i = 0; i < 2; ++i)
    {
        if (m_texture[i])
            m_texture[i]->set_bitmap(m_bitmap[i].live(), m_visarea, m_bitmap[i].texformat());
    }

    allocate_scan_bitmaps();
}

void screen_device::allocate_scan_bitmaps()
{
    if (!(m_video_attributes & VIDEO_PER_SCANLINE_WIDTH))
        return;
    std::size_t const lines = std::size_t(effective_height());
    int const width = scanline_width();
    bool const indexed = !m_update_ind16.isnull();
    for (int buffer = 0; buffer < 2; ++buffer)
    {
        auto &bitmaps = m_line_bitmaps[buffer];
        auto &widths = m_line_widths[buffer];
        // Bitmaps and widths grow and shrink together, so that one index serves both;
        // pre_update_scanline checks only the widths. Existing lines are not resized here, since
        // that function does it at their next use.
        while (bitmaps.size() < lines)
        {
            if (indexed)
                bitmaps.push_back(std::make_unique<bitmap_ind16>(width, 1));
            else
                bitmaps.push_back(std::make_unique<bitmap_rgb32>(width, 1));
            widths.push_back(width);
        }
        // The minimum lets this only shorten the list: growing it by resize would add null
        // bitmaps.
        bitmaps.resize(std::min(bitmaps.size(), lines));
        widths.resize(bitmaps.size());
    }
}

void screen_device::destroy_scan_bitmaps() noexcept
{
    for (int buffer = 0; buffer < 2; ++buffer)
    {
        m_line_bitmaps[buffer].clear();
        m_line_widths[buffer].clear();
    }
}

void screen_device::create_composited_bitmap()
{
    // Into the buffer about to be handed over, from the scanlines drawn for it.
    bitmap_t &dest = m_bitmap[m_cur_bitmap].live();
    if (!dest.valid())
        return;
    int const width = std::min(scanline_width(), dest.width());
    int const rows = std::min<int>(dest.height(), int(m_line_bitmaps[m_cur_bitmap].size()));
    bool const indexed = m_bitmap[m_cur_bitmap].format() == BITMAP_FORMAT_IND16;
    for (int y = 0; y < rows; ++y)
    {
        bitmap_t const &source = *m_line_bitmaps[m_cur_bitmap][y];
        if (!source.valid())
            continue;
        s64 const step = (s64(m_line_widths[m_cur_bitmap][y]) * 32768) / scanline_width();
        auto const copy = [&](auto *dst, auto const *src)
        {
            for (int x = 0; x < width; ++x)
                dst[x] = src[(s64(x) * step) >> 15];
        };
        if (indexed)
            copy(static_cast<bitmap_ind16 &>(dest).pix(y), static_cast<bitmap_ind16 const &>(source).pix(0));
        else
            copy(static_cast<bitmap_rgb32 &>(dest).pix(y), static_cast<bitmap_rgb32 const &>(source).pix(0));
    }
}

// Colour at a position in the buffer now being drawn, not the one last handed to the renderer. A
// position outside the bitmap, or a pen beyond the palette, gives 0.
rgb_t screen_device::pixel(s32 x, s32 y)
{
    screen_bitmap &buffer = m_bitmap[m_cur_bitmap];
    bitmap_t const *source = &buffer.live();
    if (!source->valid() || x < 0 || y < 0 || x >= source->width() || y >= source->height())
        return rgb_t(0);
    s32 row = y;
    if (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH)
    {
        // Checked against the scanline's own bitmap, whose width may be below the screen's.
        source = scan_bitmap(m_cur_bitmap, y);
        if (!source || !source->valid() || x >= source->width())
            return rgb_t(0);
        row = 0;
    }
    switch (buffer.format())
    {
    case BITMAP_FORMAT_IND16:
    {
        u16 const pen = *static_cast<bitmap_ind16 const &>(*source).pix(row, x);
        // The bitmap's own palette goes first; the screen's palette device serves only a bitmap
        // without one.
        palette_t const *const palette = source->palette()   ? source->palette()
                                         : m_palette.found() ? m_palette->palette()
                                                             : nullptr;
        return (palette && pen < palette->max_index()) ? palette->entry_adjusted_color(pen) : rgb_t(0);
    }
    case BITMAP_FORMAT_RGB32:
        return rgb_t(*static_cast<bitmap_rgb32 const &>(*source).pix(row, x));
    default:
        return rgb_t(0);
    }
}

// Copies the visible area row by row without gaps, so 320x240 needs room for 76800 entries. If the
// room is too small or the bitmap unusable it returns false and writes nothing.
bool screen_device::pixels(u32 *buffer, std::size_t count)
{
    if (!buffer || !m_bitmap[m_cur_bitmap].valid())
        return false;
    std::size_t const needed = std::size_t(m_visarea.width()) * std::size_t(m_visarea.height());
    if (count < needed)
        return false;
    for (int y = m_visarea.min_y; y <= m_visarea.max_y; ++y)
        for (int x = m_visarea.min_x; x <= m_visarea.max_x; ++x)
            *buffer++ = pixel(x, y);
    return true;
}

bool screen_device::update_quads()
{
    if (machine().render().is_live(*this) && m_screen_type != SCREEN_TYPE_VECTOR &&
        !(m_video_attributes & VIDEO_SELF_DRAWN))
    {
        if (!machine().video().skip_this_frame() && m_changed)
        {
            if (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH)
                create_composited_bitmap();
            // The drawn buffer becomes the shown texture and drawing moves on to the other one.
            // When nothing changed or the frame is skipped there is no swap, and the quad below
            // shows the last texture again.
            m_texture[m_cur_bitmap]->set_bitmap(m_bitmap[m_cur_bitmap].live(), m_visarea,
                                                m_bitmap[m_cur_bitmap].texformat());
            m_cur_texture = m_cur_bitmap;
            m_cur_bitmap = 1 - m_cur_bitmap;
        }

        // Dimming subtracts the same amount from each component and stops at zero: a brightness of
        // 200 takes off 55, so 100 becomes 45 and 40 becomes 0. Alpha is left alone.
        int const dim = 255 - m_brightness;
        auto const dimmed = [dim](u8 component) { return u8(std::max(0, int(component) - dim)); };
        rgb_t const color(m_color.a(), dimmed(m_color.r()), dimmed(m_color.g()), dimmed(m_color.b()));
        m_container->empty();
        m_container->add_quad(0.0f, 0.0f, 1.0f, 1.0f, color, m_texture[m_cur_texture],
                              (BLENDMODE_NONE << PRIMFLAG_BLENDMODE_SHIFT) | PRIMFLAG_SCREENTEX);
    }
    // The flag is cleared even when no quad was made, so that each call reports only the changes
    // since the one before.
    bool const changed = m_changed;
    m_changed = false;
    return changed;
}

//-------------------------------------------------------------------------------------------------
// Burn-in and overlay
//-------------------------------------------------------------------------------------------------

void screen_device::allocate_burnin()
{
    // Numbers of 0 or below count as not given.
    int width = 0, height = 0;
    char const *const snapsize = machine().options().value(emu_options::OPTION_SNAPSIZE);
    if (!snapsize || std::sscanf(snapsize, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        width = height = 300;
    m_burnin_sums.allocate(width, height);
    if (!m_burnin_sums.valid())
    {
        osd_printf_warning("Burn-in for screen '%s' is off: its %dx%d accumulator cannot be allocated\n", tag(), width,
                           height);
        return;
    }
    // update_burnin only ever adds to the sums, so they must start at zero.
    m_burnin_sums.fill(0);
}

void screen_device::update_burnin()
{
    if (!m_burnin_sums.valid())
        return;
    bitmap_t const &source = m_bitmap[m_cur_texture].live();
    if (!source.valid())
        return;

    // Positions in 16.16 and 64 bits; the jitter as the unsigned 32-bit arithmetic gives it.
    s64 const srcwidth = source.width(), srcheight = source.height();
    s32 const dstwidth = m_burnin_sums.width(), dstheight = m_burnin_sums.height();
    // Source pixels per accumulator cell: 640 pixels over 300 cells give 41943040 / 300 = 139810,
    // about 2.13. Each call starts at a random offset below one step, so repeated calls sample
    // different pixels of a cell, and the last sample still falls inside the source.
    s64 const xstep = (srcwidth << 16) / dstwidth;
    s64 const ystep = (srcheight << 16) / dstheight;
    u32 const xrand = u32(m_burnin_random());
    u32 const yrand = u32(m_burnin_random());
    s64 const xstart = (u32(xstep) * (xrand % 32767u)) / 32767u;
    s64 const ystart = (u32(ystep) * (yrand % 32767u)) / 32767u;

    bool const per_line = (m_video_attributes & VIDEO_PER_SCANLINE_WIDTH) != 0;
    bool const indexed = m_bitmap[m_cur_texture].format() == BITMAP_FORMAT_IND16;
    palette_t const *const palette = indexed ? (source.palette()    ? source.palette()
                                                : m_palette.found() ? m_palette->palette()
                                                                    : nullptr)
                                             : nullptr;
    rgb_t const *const colors = palette ? palette->adjusted_colors() : nullptr;
    u32 const colour_count = palette ? palette->max_index() : 0;

    auto const brightness = [](rgb_t colour) noexcept { return u64(colour.r()) + colour.g() + colour.b(); };
    for (s32 y = 0; y < dstheight; ++y)
    {
        s32 const srcy = s32((ystart + y * ystep) >> 16);
        bitmap_t const *row_source = &source;
        s32 row = srcy;
        s64 row_width = srcwidth;
        if (per_line)
        {
            row_source = scan_bitmap(m_cur_bitmap, srcy);
            if (!row_source || !row_source->valid())
                continue;
            row = 0;
            row_width = row_source->width();
        }
        u64 *const dest = m_burnin_sums.pix(y);
        if (indexed)
        {
            u16 const *const src = static_cast<bitmap_ind16 const &>(*row_source).pix(row);
            for (s32 x = 0; x < dstwidth; ++x)
            {
                s64 const srcx = (xstart + x * xstep) >> 16;
                // A line of its own can be narrower than the screen; the cells beyond its end add
                // nothing.
                if (srcx >= row_width)
                    break;
                u16 const pen = src[srcx];
                // Without a palette the count is 0, so this test also keeps the null colour table
                // from being read.
                if (pen < colour_count)
                    dest[x] += brightness(colors[pen]);
            }
        }
        else
        {
            u32 const *const src = static_cast<bitmap_rgb32 const &>(*row_source).pix(row);
            s64 srcx = xstart;
            for (s32 x = 0; x < dstwidth; ++x, srcx += xstep)
            {
                if ((srcx >> 16) >= row_width)
                    break;
                u32 const pixel = src[srcx >> 16];
                dest[x] += ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            }
        }
    }
}

void screen_device::finalize_burnin()
{
    if (!m_burnin_sums.valid())
        return;

    // The visible area's share of the accumulator.
    s64 const bw = m_burnin_sums.width(), bh = m_burnin_sums.height();
    // The size of the picture: with an accumulator 300 wide, a screen width of 400 and a visible
    // area from 0 to 319, it is 300 * 319 / 400 - 0 + 1 = 240.
    s64 const width = bw * m_visarea.max_x / m_width - bw * m_visarea.min_x / m_width + 1;
    s64 const height = bh * m_visarea.max_y / m_height - bh * m_visarea.min_y / m_height + 1;
    if (width <= 0 || height <= 0)
        return;
    s64 const xstep = (bw << 16) / width;
    s64 const ystep = (bh << 16) / height;

    u64 maxval = 0, minval = ~u64(0);
    for (s32 y = 0; y < s32(bh); ++y)
    {
        u64 const *const row = m_burnin_sums.pix(y);
        for (s32 x = 0; x < s32(bw); ++x)
        {
            maxval = std::max(maxval, row[x]);
            minval = std::min(minval, row[x]);
        }
    }
    // Equal sums, as when nothing was ever added, hold no picture, and the scaling below would
    // divide by zero.
    if (maxval == minval)
        return;

    std::string const name = util::string_format("%s/burnin-%s.png", machine().basename(), tag() + 1);
    bitmap_argb32 finalmap{s32(width), s32(height)};
    if (!finalmap.valid())
    {
        std::error_condition const err = std::errc::not_enough_memory;
        osd_printf_error("Error generating PNG for burn-in image %s (%s:%d %s)\n", name, err.category().name(),
                         err.value(), err.message());
        return;
    }
    for (s32 y = 0; y < s32(height); ++y)
    {
        u64 const *const src = m_burnin_sums.pix(s32((y * ystep) >> 16));
        u32 *const dst = finalmap.pix(y);
        for (s32 x = 0; x < s32(width); ++x)
        {
            u64 const value = src[(x * xstep) >> 16];
            // Inverted: the cell that was lit most comes out black and the one lit least white.
            // With sums from 200 to 1000, a value of 400 gives 600 * 255 / 800 = 191. The
            // multiplication copies the grey into all three components.
            u32 const grey = u32(((maxval - value) * 255 / (maxval - minval)) & 0xff);
            dst[x] = 0xff000000u | grey * 0x010101u;
        }
    }

    emu_file file(machine().options().value(emu_options::OPTION_SNAPSHOT_DIRECTORY),
                  OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    std::error_condition err = file.open(name);
    if (err)
    {
        osd_printf_error("Error creating burn-in image %s, %s:%d %s\n", name, err.category().name(), err.value(),
                         err.message());
        return;
    }

    // From here a step runs only if those before it succeeded, and err keeps the first failure.
    // Freeing the text and closing the file happen either way, before the failure is reported.
    util::png_info info;
    err = info.add_text("Software", video_manager::software_text());
    if (!err)
        err = info.add_text("System", machine().video().system_text());
    util::core_file &core = file;
    if (!err)
        err = util::png_write_bitmap(core, &info, finalmap, 0, nullptr);
    // Flushed before closing so that a late write error still reaches err.
    if (!err)
        err = core.flush();
    info.free_data();
    file.close();
    if (err)
        osd_printf_error("Error generating PNG for burn-in image %s (%s:%d %s)\n", name, err.category().name(),
                         err.value(), err.message());
}

void screen_device::load_effect_overlay(char const *filename)
{
    std::string name = filename ? filename : "";
    // An extension is replaced and a bare name gets one: "grid.bmp" and "grid" both become
    // "grid.png".
    std::string::size_type const dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    name += ".png";

    // Emptied first, because the valid() test below is the only sign of success. It covers both a
    // file that does not open and one that does not decode, and an earlier overlay must not pass
    // for the new one.
    m_overlay.reset();
    emu_file file(machine().options().value(emu_options::OPTION_ARTPATH), OPEN_FLAG_READ);
    // open returns an error condition, so a false value means the file is open.
    if (!file.open(name))
    {
        render_load_png(m_overlay, file, false);
        file.close();
    }

    if (m_overlay.valid())
        m_container->set_overlay(&m_overlay);
    else
        osd_printf_warning("Unable to load effect PNG file '%s'\n", name);
}
