// The screen device: one emulated display, its geometry, its frame timing and the callback
// that draws its picture.
#ifndef ZELK_EMU_SCREEN_H
#define ZELK_EMU_SCREEN_H

#include "attotime.h"
#include "devcb.h"
#include "devdelegate.h"
#include "devfind.h"
#include "device.h"

#include "lib/util/bitmap.h"
#include "lib/util/delegate.h"
#include "emu/render/render.h"
#include "save.h"

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

enum screen_type_enum : u32
{
    SCREEN_TYPE_INVALID = 0,
    SCREEN_TYPE_RASTER,
    SCREEN_TYPE_VECTOR,
    SCREEN_TYPE_LCD,
    SCREEN_TYPE_SVG
};

// Video attribute flags that the screen tests.
constexpr u32 VIDEO_FRAME_UPDATE_AT_VBLANK_END = 0x0004;
constexpr u32 VIDEO_SELF_DRAWN = 0x0008;
constexpr u32 VIDEO_UPDATE_EVEN_WHEN_HIDDEN = 0x0080;
constexpr u32 VIDEO_UPDATE_EACH_SCANLINE = 0x0100;
constexpr u32 VIDEO_PER_SCANLINE_WIDTH = 0x0200;

// Orientation bits of a screen and of a container's contents.
constexpr u32 ORIENTATION_FLIP_X = 0x0001;
constexpr u32 ORIENTATION_FLIP_Y = 0x0002;
constexpr u32 ORIENTATION_SWAP_XY = 0x0004;
constexpr u32 ROT0 = 0;
constexpr u32 ROT90 = ORIENTATION_SWAP_XY | ORIENTATION_FLIP_X;
constexpr u32 ROT180 = ORIENTATION_FLIP_X | ORIENTATION_FLIP_Y;
constexpr u32 ROT270 = ORIENTATION_SWAP_XY | ORIENTATION_FLIP_Y;

// Orientation a placed under orientation b: b's swap exchanges a's flips first.
constexpr int orientation_combine(int a, int b) noexcept
{
    if (b & ORIENTATION_SWAP_XY)
        a = (a & ~3) | ((a & 1) << 1) | ((a & 2) >> 1);
    return a ^ b;
}

constexpr int orientation_invert(int o) noexcept
{
    if (o & ORIENTATION_SWAP_XY)
        o = (o & ~3) | ((o & 1) << 1) | ((o & 2) >> 1);
    return o;
}

// Bit 0 of an update callback's result: nothing in the drawn area changed.
constexpr u32 UPDATE_UNCHANGED = 0x0001;

class device_palette_interface;
class emu_timer;
class render_container;
class render_manager;
class render_texture;
class screen_device;

namespace zelk::test
{
class screen_access;
}

// Told at the start (true) and the end (false) of each VBLANK.
using vblank_notify_callback = delegate<void(screen_device &, bool)>;
using vblank_state_delegate = vblank_notify_callback;

// Draw into the bitmap within the clip rectangle; return flags (UPDATE_UNCHANGED).
using ind16_update_callback = emu::device_delegate<u32(screen_device &, bitmap_ind16 &, rectangle const &)>;
using rgb32_update_callback = emu::device_delegate<u32(screen_device &, bitmap_rgb32 &, rectangle const &)>;

// A whole number of hertz divides exactly; a fractional one goes through double.
constexpr attoseconds_t HZ_TO_ATTOSECONDS(u32 hz) noexcept
{
    return ATTOSECONDS_PER_SECOND / hz;
}
constexpr attoseconds_t HZ_TO_ATTOSECONDS(double hz) noexcept
{
    return attoseconds_t(double(ATTOSECONDS_PER_SECOND) / hz);
}

// One of a screen's two alternating buffers: the bitmap of the format its update callback
// draws, and the texture format the render system shows it with.
class screen_bitmap
{
public:
    screen_bitmap() noexcept = default;

    void set_format(bitmap_format format, texture_format texformat) noexcept
    {
        m_format = format;
        m_texformat = texformat;
        m_live = format == BITMAP_FORMAT_IND16 ? static_cast<bitmap_t *>(&m_ind16) : &m_rgb32;
    }
    bitmap_format format() const noexcept { return m_format; }
    texture_format texformat() const noexcept { return m_texformat; }
    bitmap_t &live() noexcept { return *m_live; }
    bitmap_t const &live() const noexcept { return *m_live; }
    bitmap_ind16 &as_ind16() noexcept { return m_ind16; }
    bitmap_rgb32 &as_rgb32() noexcept { return m_rgb32; }
    bool valid() const noexcept { return m_live->valid(); }
    void reset() noexcept
    {
        m_ind16.reset();
        m_rgb32.reset();
    }

private:
    bitmap_format m_format = BITMAP_FORMAT_RGB32;
    texture_format m_texformat = TEXFORMAT_RGB32;
    bitmap_ind16 m_ind16;
    bitmap_rgb32 m_rgb32;
    bitmap_t *m_live = &m_rgb32;
};

// The screen: the machine's beam clock and the collector of one display's picture.
//
// Timing: a frame starts at VBLANK start, scanline visarea.max_y + 1 (modulo the height); every
// beam position comes from the attoseconds since then. Geometry that an emulated program
// derives from its registers is checked before use: configure() and set_visible_area() refuse
// an empty or overflowing raster, an empty visible area and a period shorter than one
// attosecond per pixel, keeping the old geometry (a log line says so); at start the same check
// is fatal. Loaded states are checked the same way before anything is restored.
//
// Drawing: partial updates draw the scanlines not yet drawn this frame into the current
// buffer through the update callback; once per frame update_quads() hands a changed buffer to
// its texture and swaps buffers, so the render system shows one while the next is drawn.
class screen_device : public device_t
{
    friend class render_manager;
    friend class zelk::test::screen_access;

public:
    // The drawing of an SVG screen, lit by the machine's outputs (screensvg.cpp).
    class svg_renderer;

    // 1/60 s.
    static constexpr attotime DEFAULT_FRAME_PERIOD = attotime(0, 16'666'666'666'666'666);

    screen_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~screen_device() override;

    // Configuration.
    screen_device &set_type(screen_type_enum type) noexcept
    {
        m_screen_type = type;
        return *this;
    }
    screen_device &set_orientation(u32 orientation) noexcept
    {
        m_orientation = orientation;
        return *this;
    }
    screen_device &set_native_aspect(u32 x, u32 y) noexcept
    {
        m_aspect_x = x;
        m_aspect_y = y;
        return *this;
    }
    screen_device &set_refresh(attoseconds_t period) noexcept
    {
        m_refresh_period = period;
        return *this;
    }
    screen_device &set_refresh_hz(u32 hz) noexcept { return set_refresh(HZ_TO_ATTOSECONDS(hz)); }
    screen_device &set_refresh_hz(double hz) noexcept { return set_refresh(HZ_TO_ATTOSECONDS(hz)); }
    screen_device &set_refresh_hz(int hz) noexcept { return set_refresh_hz(u32(hz)); }
    // The old form: the VBLANK duration given directly instead of following from the raster.
    screen_device &set_vblank_time(attoseconds_t time) noexcept
    {
        m_given_vblank_time = time;
        m_vblank_time_given = true;
        return *this;
    }
    screen_device &set_size(int width, int height) noexcept
    {
        m_width = width;
        m_height = height;
        return *this;
    }
    screen_device &set_visarea(s32 minx, s32 maxx, s32 miny, s32 maxy) noexcept
    {
        m_visarea.set(minx, maxx, miny, maxy);
        return *this;
    }
    // The whole raster is visible.
    screen_device &set_visarea_full() noexcept { return set_visarea(0, m_width - 1, 0, m_height - 1); }
    screen_device &set_video_attributes(u32 flags) noexcept
    {
        m_video_attributes = flags;
        return *this;
    }
    screen_device &set_container_offsets(float x, float y, float xscale, float yscale) noexcept
    {
        m_xoffset = x;
        m_yoffset = y;
        m_xscale = xscale;
        m_yscale = yscale;
        return *this;
    }
    // The SVG document's memory region, relative to the device being configured.
    screen_device &set_svg_region(char const *tag) noexcept
    {
        m_svg_region.set_tag(tag);
        return *this;
    }

    // Setting one kind of update callback clears the other. Tag forms name a device relative
    // to the device being configured.
    template <class FunctionClass>
    screen_device &set_screen_update(char const *tag,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_rgb32 &, rectangle const &),
                                     char const *name)
    {
        m_update_ind16 = ind16_update_callback(*this);
        m_update_rgb32 = rgb32_update_callback(*this, nullptr, callback, name);
        m_update_rgb32.set_tag(tag);
        return *this;
    }
    template <class FunctionClass>
    screen_device &set_screen_update(FunctionClass &device,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_rgb32 &, rectangle const &),
                                     char const *name)
    {
        m_update_ind16 = ind16_update_callback(*this);
        m_update_rgb32 = rgb32_update_callback(device, nullptr, callback, name);
        return *this;
    }
    screen_device &set_screen_update(rgb32_update_callback callback)
    {
        m_update_ind16 = ind16_update_callback(*this);
        m_update_rgb32 = std::move(callback);
        return *this;
    }
    template <class FunctionClass>
    screen_device &set_screen_update(char const *tag,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_ind16 &, rectangle const &),
                                     char const *name)
    {
        m_update_rgb32 = rgb32_update_callback(*this);
        m_update_ind16 = ind16_update_callback(*this, nullptr, callback, name);
        m_update_ind16.set_tag(tag);
        return *this;
    }
    template <class FunctionClass>
    screen_device &set_screen_update(FunctionClass &device,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_ind16 &, rectangle const &),
                                     char const *name)
    {
        m_update_rgb32 = rgb32_update_callback(*this);
        m_update_ind16 = ind16_update_callback(device, nullptr, callback, name);
        return *this;
    }
    screen_device &set_screen_update(ind16_update_callback callback)
    {
        m_update_rgb32 = rgb32_update_callback(*this);
        m_update_ind16 = std::move(callback);
        return *this;
    }
    // Relative to the device being configured.
    screen_device &set_palette(char const *tag) noexcept
    {
        m_palette.set_tag(tag);
        return *this;
    }

    // Accessors.
    screen_type_enum screen_type() const noexcept { return m_screen_type; }
    u32 orientation() const noexcept { return m_orientation; }
    u32 aspect_x() const noexcept { return m_aspect_x; }
    u32 aspect_y() const noexcept { return m_aspect_y; }
    attoseconds_t refresh_attoseconds() const noexcept { return m_refresh_period; }
    bool vblank_time_given() const noexcept { return m_vblank_time_given; }
    attoseconds_t given_vblank_time() const noexcept { return m_given_vblank_time; }
    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    rectangle const &visible_area() const noexcept { return m_visarea; }
    attoseconds_t frame_period() const noexcept { return m_frame_period; }
    attoseconds_t scan_period() const noexcept { return m_scantime; }
    attoseconds_t pixel_period() const noexcept { return m_pixeltime; }
    attoseconds_t vblank_period() const noexcept { return m_vblank_period; }
    u32 video_attributes() const noexcept { return m_video_attributes; }
    float xoffset() const noexcept { return m_xoffset; }
    float yoffset() const noexcept { return m_yoffset; }
    float xscale() const noexcept { return m_xscale; }
    float yscale() const noexcept { return m_yscale; }
    rgb32_update_callback const &screen_update_rgb32() const noexcept { return m_update_rgb32; }
    ind16_update_callback const &screen_update_ind16() const noexcept { return m_update_ind16; }
    int screen_index() const noexcept { return m_screen_index; }
    int largest_width() const noexcept { return m_largest_width; }
    // The palette found when the machine resolved its objects; null without one.
    device_palette_interface *palette() const noexcept { return m_palette.target(); }
    bool has_palette() const noexcept { return m_palette.found(); }
    render_container &container() const noexcept { return *m_container; }
    bool has_container() const noexcept { return m_container != nullptr; }
    u64 frame_number() const noexcept { return m_frame_number; }
    int partial_updates() const noexcept { return m_partial_updates; }
    int last_partial_scan() const noexcept { return m_last_partial_scan; }
    int partial_scan_x() const noexcept { return m_partial_scan_x; }
    bitmap_ind8 &priority() noexcept { return m_priority_bitmap; }
    rgb_t color() const noexcept { return m_color; }
    void set_color(rgb_t color) noexcept { m_color = color; }
    u8 brightness() const noexcept { return m_brightness; }
    void set_brightness(u8 brightness) noexcept { m_brightness = brightness; }
    bool is_first_screen() const noexcept { return m_is_first_screen; }
    attotime vblank_start_time() const noexcept { return m_vblank_start_time; }
    attotime vblank_end_time() const noexcept { return m_vblank_end_time; }
    // The buffer being drawn, for tests and tools that read it back.
    screen_bitmap &current_bitmap() noexcept { return m_bitmap[m_cur_bitmap]; }
    render_texture *texture(int index) const noexcept { return m_texture[index & 1]; }
    unsigned current_texture() const noexcept { return m_cur_texture; }

    // Timing. Geometry a program derives from its registers is checked (see above).
    void configure(int width, int height, rectangle const &visarea, attoseconds_t frame_period);
    void set_visible_area(int min_x, int max_x, int min_y, int max_y);
    void reset_origin(int beamy = 0, int beamx = 0);
    int vpos() const;
    int hpos() const;
    // Never zero: at the beam, a whole frame.
    attotime time_until_pos(int vpos, int hpos = 0) const;
    attotime time_until_vblank_start() const { return time_until_pos(m_visarea.max_y + 1); }
    attotime time_until_vblank_end() const;
    bool vblank() const { return machine_time() < m_vblank_end_time; }
    std::pair<unsigned, unsigned> physical_aspect() const;

    // A callback equal to one already registered (same function, same object) is ignored.
    void register_vblank_callback(vblank_notify_callback vblank_callback);

    // Partial updates.
    bool update_partial(int scanline);
    void update_now();
    void reset_partial_updates();
    void pre_update_scanline(int y);
    void update_scan_bitmap_size(int y) { pre_update_scanline(y); }
    // The bitmap follows the screen's size from now on; its owner must outlive the screen.
    void register_screen_bitmap(bitmap_t &bitmap);
    void realloc_screen_bitmaps();
    // A pixel of the buffer being drawn, as a colour (indexed screens: the palette's); 0
    // outside it.
    rgb_t pixel(s32 x, s32 y);
    // The visible area of the buffer being drawn, row after row; nothing is written (false)
    // when count is below its width times its height or there is no picture.
    bool pixels(u32 *buffer, std::size_t count);
    // Hands a changed buffer to its texture and queues the screen quad; returns and clears
    // whether the picture changed.
    bool update_quads();
    // Burn-in ("burnin"): each frame's brightness summed into an accumulator on a jittered grid,
    // written at stop as a grey-scale PNG (brightest black) into "snapshot_directory". The
    // jitter has a generator of its own, so burn-in never changes emulation.
    void update_burnin();
    void finalize_burnin();
    bitmap_ind64 const &burnin_sums() const noexcept { return m_burnin_sums; }
    void set_burnin_seed(u32 seed) { m_burnin_random.seed(seed); }
    // The overlay ("effect"): the PNG of that name, its extension replaced by ".png", from
    // "artpath", laid over the screen.
    void load_effect_overlay(char const *filename);
    bitmap_argb32 const &overlay() const noexcept { return m_overlay; }

    // Timer callbacks.
    void vblank_begin(s32 param);
    void vblank_end(s32 param);
    void first_scanline_tick(s32 param);
    void scanline_tick(s32 param);

    // The VBLANK line (1 at VBLANK start, 0 at its end) and the scanline output.
    auto screen_vblank() { return m_vblank_out.bind(); }
    auto scanline() { return m_scanline_out.bind(); }
    bool has_scanline_out() const noexcept { return bool(m_scanline_out); }

    // Calls every registered callback, in registration order.
    void call_vblank_callbacks(bool vblank_state);

protected:
    void device_config_complete() override;
    void device_validity_check(validity_checker &valid) const override;
    void device_resolve_objects() override;
    void device_start() override;
    void device_reset() override;
    void device_stop() override;
    void device_post_load() override;

private:
    // The checks that configure() and loaded states apply.
    bool geometry_valid(int width, int height, rectangle const &visarea, attoseconds_t period) const noexcept;
    int effective_width() const noexcept;
    int effective_height() const noexcept;
    int scanline_width() const noexcept;
    attotime machine_time() const;
    attoseconds_t beam_delta() const;
    bool may_draw() const;
    bool live_bitmap_ok();
    // Draws clip into the current buffer (with per-scanline widths: scanline clip.min_y).
    u32 draw(rectangle const &clip);
    void allocate_scan_bitmaps();
    void allocate_burnin();
    void destroy_scan_bitmaps() noexcept;
    void create_composited_bitmap();
    bitmap_t *scan_bitmap(int buffer, int y) const noexcept;
    std::string check_incoming_state(save_manager::incoming_state const &state) const;
    void set_container(render_container &container) noexcept { m_container = &container; }

    static int m_id_counter;

    screen_type_enum m_screen_type = SCREEN_TYPE_RASTER;
    u32 m_orientation = 0;
    u32 m_aspect_x = 0; // 0, 0: chosen by the kind; ~0, ~0: square pixels
    u32 m_aspect_y = 0;
    bool m_vblank_time_given = false;
    attoseconds_t m_refresh_period = 0;
    attoseconds_t m_given_vblank_time = 0;
    float m_xoffset = 0.0f;
    float m_yoffset = 0.0f;
    float m_xscale = 1.0f;
    float m_yscale = 1.0f;
    ind16_update_callback m_update_ind16;
    rgb32_update_callback m_update_rgb32;
    devcb_write_line m_vblank_out;
    devcb_write32 m_scanline_out;
    optional_device<device_palette_interface> m_palette;
    u32 m_video_attributes = 0;
    optional_memory_region m_svg_region;
    std::unique_ptr<svg_renderer> m_svg;
    bool m_svg_notifier = false;
    static void svg_output_notifier(char const *name, s32 value, void *param);

    render_container *m_container = nullptr;
    int m_largest_width = 100;
    int m_width = 100; // the whole raster, blanking included
    int m_height = 100;
    rectangle m_visarea{0, 99, 0, 99};
    // Per buffer: each scanline bitmap's width, so that none is read past its end.
    std::vector<int> m_line_widths[2];
    render_texture *m_texture[2] = {nullptr, nullptr};
    screen_bitmap m_bitmap[2];
    std::vector<std::unique_ptr<bitmap_t>> m_line_bitmaps[2];
    bitmap_ind8 m_priority_bitmap;
    u8 m_cur_bitmap = 0;
    u8 m_cur_texture = 0;
    bool m_changed = true;
    int m_last_partial_scan = 0;
    int m_partial_scan_x = 0;
    int m_screen_index;
    rgb_t m_color = rgb_t(0xffffffff);
    u8 m_brightness = 255;
    attoseconds_t m_frame_period;
    attoseconds_t m_scantime = 1;
    attoseconds_t m_pixeltime = 1;
    attoseconds_t m_vblank_period = 0;
    attotime m_vblank_start_time;
    attotime m_vblank_end_time;
    emu_timer *m_vblank_begin_timer = nullptr;
    emu_timer *m_vblank_end_timer = nullptr;
    emu_timer *m_scanline0_timer = nullptr;
    emu_timer *m_scanline_timer = nullptr;
    u64 m_frame_number = 0;
    int m_partial_updates = 0;
    bool m_is_first_screen = false;
    bool m_reported_bad_bitmap = false;
    // Owned one by one, so that a callback may register another while they are called.
    std::vector<std::unique_ptr<vblank_notify_callback>> m_vblank_callbacks;
    std::vector<bitmap_t *> m_screen_bitmaps;
    bitmap_ind64 m_burnin_sums;
    bitmap_argb32 m_overlay;
    std::minstd_rand m_burnin_random{1};
};

DECLARE_DEVICE_TYPE(SCREEN, screen_device)

// Screens by exact type, in device order.
using screen_device_enumerator = device_type_enumerator<screen_device>;

#endif
