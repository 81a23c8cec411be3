// The screen device: one emulated display, its geometry, its frame timing and the callback
// that draws its picture.
#ifndef ZELK_EMU_SCREEN_H
#define ZELK_EMU_SCREEN_H

#include "attotime.h"
#include "devcb.h"
#include "devdelegate.h"
#include "devfind.h"
#include "device.h"

#include "bitmap.h"
#include "delegate.h"

#include <memory>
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

class device_palette_interface;
class screen_device;

// Told at the start (true) and the end (false) of each VBLANK.
using vblank_notify_callback = delegate<void(screen_device &, bool)>;
using vblank_state_delegate = vblank_notify_callback;

// Draws into the bitmap within the clip rectangle; returns flags.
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

class screen_device : public device_t
{
public:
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

    // A member of the device that the tag names relative to the device being configured.
    template <class FunctionClass>
    screen_device &set_screen_update(char const *tag,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_rgb32 &, rectangle const &),
                                     char const *name)
    {
        m_update_rgb32 = rgb32_update_callback(*this, nullptr, callback, name);
        m_update_rgb32.set_tag(tag);
        return *this;
    }
    // The same, with the target device given directly.
    template <class FunctionClass>
    screen_device &set_screen_update(FunctionClass &device,
                                     u32 (FunctionClass::*callback)(screen_device &, bitmap_rgb32 &, rectangle const &),
                                     char const *name)
    {
        m_update_rgb32 = rgb32_update_callback(device, nullptr, callback, name);
        return *this;
    }
    screen_device &set_screen_update(rgb32_update_callback callback)
    {
        m_update_rgb32 = std::move(callback);
        return *this;
    }
    // Relative to the device being configured.
    screen_device &set_palette(char const *tag) noexcept
    {
        m_palette.set_tag(tag);
        return *this;
    }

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
    u32 video_attributes() const noexcept { return m_video_attributes; }
    float xoffset() const noexcept { return m_xoffset; }
    float yoffset() const noexcept { return m_yoffset; }
    float xscale() const noexcept { return m_xscale; }
    float yscale() const noexcept { return m_yscale; }
    rgb32_update_callback const &screen_update_rgb32() const noexcept { return m_update_rgb32; }
    int screen_index() const noexcept { return m_screen_index; }
    // The palette found when the machine resolved its objects; null without one.
    device_palette_interface *palette() const noexcept { return m_palette.target(); }
    bool has_palette() const noexcept { return m_palette.found(); }

    // A callback equal to one already registered (same function, same object) is ignored.
    void register_vblank_callback(vblank_notify_callback vblank_callback);

    // Timer callbacks at the start and the end of VBLANK.
    void vblank_begin(s32 param);
    void vblank_end(s32 param);

    // Draws the given area of the bitmap through the update callback; 0 without one.
    u32 update_rgb32(bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        return m_update_rgb32.isnull() ? 0 : m_update_rgb32(*this, bitmap, cliprect);
    }

    // The VBLANK line (1 at VBLANK start, 0 at its end) and the scanline output.
    auto screen_vblank() { return m_vblank_out.bind(); }
    auto scanline() { return m_scanline_out.bind(); }
    bool has_scanline_out() const noexcept { return bool(m_scanline_out); }

    // Calls every registered callback, in registration order: the steps of VBLANK start and
    // end that concern them.
    void call_vblank_callbacks(bool vblank_state);

protected:
    void device_resolve_objects() override;
    void device_start() override;

private:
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
    rgb32_update_callback m_update_rgb32;
    devcb_write_line m_vblank_out;
    devcb_write32 m_scanline_out;
    u32 m_video_attributes = 0;

    int m_width = 100; // the whole raster, blanking included
    int m_height = 100;
    rectangle m_visarea{0, 99, 0, 99};
    int m_screen_index;
    attoseconds_t m_frame_period;
    optional_device<device_palette_interface> m_palette;
    // Owned one by one, so that a callback may register another while they are called.
    std::vector<std::unique_ptr<vblank_notify_callback>> m_vblank_callbacks;
};

DECLARE_DEVICE_TYPE(SCREEN, screen_device)

#endif
