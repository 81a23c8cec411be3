/*
 * Defines small test systems whose screens show either a 320 x 240 picture read from a file or a
 * computed palette pattern. A system record's creator builds the root state, whose configuration
 * method adds the screens; their update methods then draw the pixels and, at the bottom of the
 * picture, call a process-wide hook with the machine and a running frame count. Separately, a
 * caller holding a machine can ask for extra quads or lines in the UI container, and the system's
 * short name decides which are added. Pixels, textures and the count live in the state object, so
 * they start afresh with a new machine.
 */
#include "windowsystems.h"

#include "runsystems.h"

#include "emu/emupal.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/romentry.h"
#include "emu/screen.h"

#include "lib/util/bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace zelk::test
{

// Returns a reference to a function-local static, so callers install a hook by assigning to the
// result. It is constructed on first use, which makes it usable during static initialisation, and
// it starts empty, so the update methods test it before calling.
std::function<void(running_machine &, std::uint64_t)> &window_frame_hook()
{
    static std::function<void(running_machine &, std::uint64_t)> s_hook;
    return s_hook;
}

namespace
{

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 240;

class window_state : public run_state
{
public:
    using run_state::run_state;

    void single(machine_config &config) { add_screen(config, "screen"); }
    // No screen: the render target shows its "No screens attached" view.
    void screenless(machine_config &) {}
    // A 256-pen palette screen: pen (3x + 5y) & 255, pen i lit as (i, 255 - i, 7i).
    void indexed(machine_config &config)
    {
        // The palette's 256 entries match the mask of 0xff in the update method. The screen refers
        // to this device by its tag below, so the two strings must stay equal.
        auto &palette = dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0));
        palette.set_format(palette_device::XRGB_888, 256);
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, "screen", this, 0), this));
        screen.set_screen_update(*this, &window_state::screen_update_ind16, "window_state::screen_update_ind16");
        screen.set_size(PICTURE_WIDTH, PICTURE_HEIGHT);
        screen.set_visarea(0, PICTURE_WIDTH - 1, 0, PICTURE_HEIGHT - 1);
        screen.set_refresh_hz(60);
        screen.set_palette("palette");
    }
    void dual(machine_config &config)
    {
        add_screen(config, "screen");
        add_screen(config, "screen2");
    }

    // Draws the part of the picture inside the clip rectangle. Rows are PICTURE_WIDTH apart in
    // m_picture, so (5, 2) reads element 2 * 320 + 5 = 645; a clip rectangle beyond 320 x 240
    // would read past the vector.
    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        load_picture();
        for (int y = cliprect.top(); y <= cliprect.bottom(); ++y)
            for (int x = cliprect.left(); x <= cliprect.right(); ++x)
                *bitmap.pix(y, x) = m_picture[std::size_t(y) * PICTURE_WIDTH + x];
        // A frame may be drawn in several bands, so it counts when a band reaches the bottom
        // visible row, 239. The tag test keeps the second screen of a two-screen system from
        // counting the same frame twice.
        if (std::strcmp(screen.tag(), ":screen") == 0 && cliprect.bottom() == screen.visible_area().bottom())
        {
            // The counter advances inside the call, so frames drawn without a hook are not counted
            // and the first hooked frame is number 1.
            if (auto const &hook = window_frame_hook())
                hook(machine(), ++m_frames);
        }
        return 0;
    }

    u32 screen_update_ind16(screen_device &screen, bitmap_ind16 &bitmap, rectangle const &cliprect)
    {
        // Pens are set at the first update, when the palette device is running, and the flag keeps
        // later frames from setting them again. The u8 cast wraps blue: pen 100 becomes (100, 155,
        // 188), as 700 - 512 = 188.
        if (!m_pens_set)
        {
            auto &palette = dynamic_cast<palette_device &>(*subdevice("palette"));
            for (u32 pen = 0; pen < 256; ++pen)
                palette.set_pen_color(pen, rgb_t(u8(pen), u8(255 - pen), u8(pen * 7)));
            m_pens_set = true;
        }
        // The index wraps at 256: x = 100, y = 0 gives 300 & 255 = pen 44.
        for (int y = cliprect.top(); y <= cliprect.bottom(); ++y)
            for (int x = cliprect.left(); x <= cliprect.right(); ++x)
                *bitmap.pix(y, x) = u16((3 * x + 5 * y) & 0xff);
        if (cliprect.bottom() == screen.visible_area().bottom())
        {
            if (auto const &hook = window_frame_hook())
                hook(machine(), ++m_frames);
        }
        return 0;
    }

    // Systems sharing one configuration are told apart here by short name; a name that matches
    // neither string adds nothing. The items are added again on each call.
    void add_ui_items()
    {
        if (std::strcmp(machine().system().name, "winformats") == 0)
            add_format_quads();
        else if (std::strcmp(machine().system().name, "winlines") == 0)
            add_line_items();
    }

private:
    // UI quads over the picture, in pixels of a 640 x 480 window: YUY16 64 x 32 at (8, 8) and
    // 63 x 32 at (80, 8), an ARGB32 ramp 256 x 16 at (8, 48) (white, alpha = x), and an RGB32
    // texture 64 x 32 whose top bytes are 0 at (8, 72), alpha-blended over a red quad.
    void add_format_quads()
    {
        render_manager &render = machine().render();
        // The first texture pointer doubles as the flag for one-time setup, so later calls reuse
        // the textures and just add quads. The bitmaps are members and so outlast this call along
        // with the textures made from them.
        if (!m_yuy_wide)
        {
            m_yuy_bitmaps[0].allocate(64, 32);
            // With an odd width, each row ends on an even word, x = 62, which carries Cb without
            // the Cr that would complete the pair.
            m_yuy_bitmaps[1].allocate(63, 32);
            for (bitmap_yuy16 &bitmap : m_yuy_bitmaps)
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < bitmap.width(); ++x)
                    {
                        // Y on a ramp, Cb on even words, Cr on odd ones.
                        u16 const luma = u16(16 + (x * 3 + y * 5) % 220);
                        // Luma stays within 16 to 235 and chroma within 64 to 200, so neither
                        // spills into the other byte. Pixel (1, 2) has luma 16 + 13 = 29 and
                        // chroma 64 + 8 = 72, stored as 0x1d48.
                        u16 const chroma = u16((x & 1) ? 64 + y * 4 : 200 - x * 2);
                        *bitmap.pix(y, x) = u16(luma << 8 | (chroma & 0xff));
                    }
            m_ramp.allocate(256, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 256; ++x)
                    *m_ramp.pix(y, x) = u32(x) << 24 | 0xffffffu;
            // The channel maxima are 252, 248 and 188, so no carry reaches a neighbouring channel
            // or the zero top byte.
            m_opaque.allocate(64, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 64; ++x)
                    *m_opaque.pix(y, x) = u32(x * 4) << 16 | u32(y * 8) << 8 | u32((x + y) * 2);
            m_yuy_wide = render.texture_alloc();
            m_yuy_wide->set_bitmap(m_yuy_bitmaps[0], m_yuy_bitmaps[0].cliprect(), TEXFORMAT_YUY16);
            m_yuy_odd = render.texture_alloc();
            m_yuy_odd->set_bitmap(m_yuy_bitmaps[1], m_yuy_bitmaps[1].cliprect(), TEXFORMAT_YUY16);
            m_ramp_texture = render.texture_alloc();
            m_ramp_texture->set_bitmap(m_ramp, m_ramp.cliprect(), TEXFORMAT_ARGB32);
            m_opaque_texture = render.texture_alloc();
            m_opaque_texture->set_bitmap(m_opaque, m_opaque.cliprect(), TEXFORMAT_RGB32);
        }
        render_container &ui = render.ui_container();
        // Turns window pixels into the container's 0 to 1 range: the ramp at (8, 48), 256 x 16,
        // spans 0.0125 to 0.4125 across and 0.1 to about 0.133 down.
        auto quad = [&ui](float x, float y, float w, float h, rgb_t colour, render_texture *texture)
        {
            ui.add_quad(x / 640.0f, y / 480.0f, (x + w) / 640.0f, (y + h) / 480.0f, colour, texture,
                        PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
        };
        quad(8, 8, 64, 32, rgb_t::white(), m_yuy_wide);
        quad(80, 8, 63, 32, rgb_t::white(), m_yuy_odd);
        quad(8, 48, 256, 16, rgb_t::white(), m_ramp_texture);
        // Red must come before the RGB32 quad on the same rectangle: if a renderer took the zero
        // top bytes as alpha, the red would show through.
        quad(8, 72, 64, 32, rgb_t(0xff, 0xff, 0, 0), nullptr);
        quad(8, 72, 64, 32, rgb_t::white(), m_opaque_texture);
    }

    // UI lines over the picture, in pixels of a 640 x 480 window, in this order: a point, a line
    // (alpha, width 2), a line with additive blending (width 5), an untextured quad, a line
    // with blend mode 5, a point with blend mode 5, and a last alpha line (width 3).
    void add_line_items()
    {
        render_container &ui = machine().render().ui_container();
        auto line = [&ui](float x0, float y0, float x1, float y1, float width, rgb_t colour, u32 blend)
        {
            // Widths are in the container's units, scaled by its smaller side.
            ui.add_line(x0 / 640.0f, y0 / 480.0f, x1 / 640.0f, y1 / 480.0f, width / 480.0f, colour,
                        PRIMFLAG_BLENDMODE(blend));
        };
        // Equal end points make this a point. The four-argument rgb_t takes alpha first, so the
        // colour is opaque yellow.
        line(100, 100, 100, 100, 3, rgb_t(0xff, 0xff, 0xff, 0), BLENDMODE_ALPHA);
        line(20, 200, 300, 200, 2, rgb_t(0xff, 0xff, 0xff, 0), BLENDMODE_ALPHA);
        line(20, 220, 300, 260, 5, rgb_t(0x80, 0, 0xff, 0xff), BLENDMODE_ADD);
        ui.add_quad(320 / 640.0f, 200 / 480.0f, 400 / 640.0f, 260 / 480.0f, rgb_t(0xff, 0, 0xff, 0), nullptr,
                    PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
        line(20, 300, 300, 300, 1, rgb_t(0xff, 0xff, 0, 0), 5);
        line(120, 320, 120, 320, 1, rgb_t(0xff, 0xff, 0, 0), 5);
        line(20, 340, 300, 360, 3, rgb_t(0xff, 0, 0, 0xff), BLENDMODE_ALPHA);
    }

    // Both screen sizes come from the picture constants because screen_update indexes the picture
    // by them. The visible area's bounds are inclusive, hence the - 1.
    void add_screen(machine_config &config, char const *tag)
    {
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, tag, this, 0), this));
        screen.set_screen_update(*this, &window_state::screen_update, "window_state::screen_update");
        screen.set_size(PICTURE_WIDTH, PICTURE_HEIGHT);
        screen.set_visarea(0, PICTURE_WIDTH - 1, 0, PICTURE_HEIGHT - 1);
        screen.set_refresh_hz(60);
    }

    // Read once; a short or missing file leaves the rest black.
    void load_picture()
    {
        if (!m_picture.empty())
            return;
        // Filling the vector before looking for the file also marks the load as done, so a missing
        // variable or file is not tried again on later frames.
        m_picture.assign(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT, 0xff000000u);
        char const *const name = std::getenv("ZELK_PICTURE");
        if (!name)
            return;
        std::ifstream file(name, std::ios::binary);
        // Unsigned bytes matter: a signed 0xff would widen to a u32 with its high bits set and
        // corrupt the other channels.
        std::vector<unsigned char> const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A pixel needs all three of its bytes: a 10-byte file fills three pixels and its last
        // byte is ignored, as are bytes past the full 230400.
        for (std::size_t i = 0; i < m_picture.size() && i * 3 + 2 < bytes.size(); ++i)
            m_picture[i] = 0xff000000u | u32(bytes[i * 3]) << 16 | u32(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }

    std::vector<u32> m_picture;
    std::uint64_t m_frames = 0;
    bool m_pens_set = false;
    bitmap_yuy16 m_yuy_bitmaps[2];
    bitmap_argb32 m_ramp;
    bitmap_rgb32 m_opaque;
    render_texture *m_yuy_wide = nullptr;
    render_texture *m_yuy_odd = nullptr;
    render_texture *m_ramp_texture = nullptr;
    render_texture *m_opaque_texture = nullptr;
};

tiny_rom_entry const no_roms[] = {rom_end()};

// Taking the configuration method as a template argument yields a plain function pointer, which a
// constant system record can hold.
template <void (window_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<window_state, Config>;

} // namespace

// The pointer form of the cast gives null for a machine whose root is another driver, which makes
// the call harmless there.
void add_window_ui_items(running_machine &machine)
{
    if (auto *const state = dynamic_cast<window_state *>(&machine.root_device()))
        state->add_ui_items();
}

} // namespace zelk::test

using zelk::test::creator;
using zelk::test::window_state;

// Name becomes the device type, the driver variable and the short name string. Renaming winformats
// or winlines therefore also needs the strings in add_ui_items changed, or their items silently
// vanish.
#define WINDOW_SYSTEM(Name, FullName, Config, Flags)                                                                   \
    DEFINE_DRIVER_TYPE(WINDOW_##Name##_TYPE, window_state, #Name, FullName);                                           \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        WINDOW_##Name##_TYPE, "0", "2024", "Test", creator<&window_state::Config>, nullptr, nullptr,                   \
            zelk::test::no_roms, nullptr, nullptr, machine_flags::NO_SOUND_HW | (Flags), #Name                         \
    }

WINDOW_SYSTEM(winpic, "Window Picture", single, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(windual, "Window Two Screens", dual, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winind16, "Window Palette", indexed, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winformats, "Window Formats", single, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winlines, "Window Lines", single, machine_flags::TYPE_ARCADE);
// The screen stays 320 x 240 as in winpic; the orientation flag in the record is what differs.
WINDOW_SYSTEM(winswap, "Window Swapped", single, machine_flags::TYPE_ARCADE | machine_flags::ROT90);
// With no screen there is no update method to run, so the frame hook is not called for this
// system.
WINDOW_SYSTEM(winnoscreen, "Window Without Screen", screenless, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winrot270, "Window Turned Back", single, machine_flags::TYPE_ARCADE | machine_flags::ROT270);
