// One frame of the render system as a host shows it: the ROT270 test system's 320 x 240 RGB32
// screen quad, 40 characters and 2 rectangles of interface, then the host's target sized to
// 1920 x 1080 builds its list. Shared by the allocation test and the benchmarks.
#ifndef ZELK_TESTS_SUPPORT_RENDERFRAME_H
#define ZELK_TESTS_SUPPORT_RENDERFRAME_H

#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "screensystems.h"
#include "testsystems.h"

#include <memory>

namespace zelk::test
{

class render_frame_rig
{
public:
    render_frame_rig() : m_rig(screen_system::CV1000, rot270()), m_bitmap(320, 240)
    {
        m_rig.run_frames(1);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                m_bitmap.pix(y)[x] = 0xff000000u | u32(x << 16) | u32(y << 8) | u32(x ^ y);
        m_texture = render().texture_alloc();
        m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), TEXFORMAT_RGB32);
        m_font = render().font_alloc(nullptr);
    }
    ~render_frame_rig()
    {
        render().ui_container().empty();
        m_rig.screen().container().empty();
        render().texture_free(m_texture);
    }
    render_frame_rig(render_frame_rig const &) = delete;
    render_frame_rig &operator=(render_frame_rig const &) = delete;

    screen_machine &rig() noexcept { return m_rig; }
    render_manager &render() noexcept { return m_rig.render(); }
    render_target &target() noexcept { return *m_rig.host().targets()[0]; }
    bitmap_rgb32 const &screen_pixels() const noexcept { return m_bitmap; }

    // The containers filled as the screen and the interface fill them, then the list built.
    render_primitive_list &frame()
    {
        render_container &screen = m_rig.screen().container();
        screen.empty();
        screen.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(0xffffffff), m_texture,
                        PRIMFLAG_BLENDMODE(BLENDMODE_NONE) | PRIMFLAG_SCREENTEX);
        render_container &ui = render().ui_container();
        ui.empty();
        ui.add_quad(0.05f, 0.05f, 0.95f, 0.15f, rgb_t(0xc0202040), nullptr, PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
        ui.add_quad(0.05f, 0.85f, 0.95f, 0.95f, rgb_t(0xc0202040), nullptr, PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
        for (int i = 0; i < 40; ++i)
            ui.add_char(0.06f + 0.02f * float(i), 0.07f, 0.05f, 0.75f, rgb_t(0xffffffff), *m_font,
                        char32_t('A' + i % 26));
        render_target &t = target();
        t.set_bounds(1920, 1080, 1.0f);
        return t.get_primitives();
    }

private:
    static screen_machine::settings rot270()
    {
        screen_machine::settings how;
        how.system = &driver_rigrot270;
        return how;
    }

    screen_machine m_rig;
    bitmap_rgb32 m_bitmap;
    render_texture *m_texture = nullptr;
    std::unique_ptr<render_font> m_font;
};

} // namespace zelk::test

#endif
