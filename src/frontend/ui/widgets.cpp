/*
 * Builds the highlight, background and arrow textures once, when the manager is constructed, for
 * callers to fetch by pointer. The first two are filled pixel by pixel into bitmaps the manager
 * keeps; the arrow has no bitmap here and is drawn by render_triangle as a scaler callback. Each
 * bitmap is declared before the texture that uses it, so on destruction the texture is freed
 * first.
 */
#include "widgets.h"

#include "emu/machine.h"
#include "emu/render/render.h"

namespace ui
{

void texture_deleter::operator()(render_texture *texture) const noexcept
{
    if (m_manager)
        m_manager->texture_free(texture);
}

texture_ptr make_texture(render_manager &manager,
                         void (*scaler)(bitmap_argb32 &, bitmap_argb32 &, rectangle const &, void *), void *param)
{
    return texture_ptr(manager.texture_alloc(scaler, param), texture_deleter(manager));
}

widgets_manager::widgets_manager(running_machine &machine)
    : m_hilight_bitmap(std::make_unique<bitmap_argb32>(256, 1)), m_bgrnd_bitmap(std::make_unique<bitmap_argb32>(1, 128))
{
    render_manager &render = machine.render();

    // Fades in over the left 25 columns and out over the right 24.
    for (int x = 0; x < 256; ++x)
    {
        // Integer ramps: column 24 gets 255 * 24 / 25 = 244 and column 25 is opaque; on the right,
        // 231 is still opaque, 232 drops to 234 and 255 reaches 0.
        int const alpha = (x < 25) ? (0xff * x / 25) : (x > 231) ? (0xff * (255 - x) / 25) : 0xff;
        m_hilight_bitmap->pix(0, x)[0] = rgb_t(u8(alpha), 0xff, 0xff, 0xff);
    }
    m_hilight_texture = make_texture(render);
    m_hilight_texture->set_bitmap(*m_hilight_bitmap, m_hilight_bitmap->cliprect(), TEXFORMAT_ARGB32);

    for (int y = 0; y < 128; ++y)
    {
        // Scaled by 128 to stay in integers: green runs from 169 in row 0 to 40 in row 127, blue
        // from 255 to 130.
        int const g = (0xa9 * 128 - 130 * y) / 128;
        int const b = (0xff * 128 - 125 * y) / 128;
        m_bgrnd_bitmap->pix(y, 0)[0] = rgb_t(0xff, 0x00, u8(g), u8(b));
    }
    m_bgrnd_texture = make_texture(render);
    m_bgrnd_texture->set_bitmap(*m_bgrnd_bitmap, m_bgrnd_bitmap->cliprect(), TEXFORMAT_ARGB32);

    m_arrow_texture = make_texture(render, &widgets_manager::render_triangle);
}

void widgets_manager::render_triangle(bitmap_argb32 &dest, bitmap_argb32 &, rectangle const &, void *)
{
    rectangle const &clip = dest.cliprect();
    int const width = dest.width();
    int const height = dest.height();
    if (width <= 0 || height <= 0 || clip.min_x > clip.max_x || clip.min_y > clip.max_y)
        return;
    dest.fill(0, clip);

    int const center = width / 2;
    auto const put = [&](int y, int x, int alpha)
    {
        if (x >= clip.min_x && x <= clip.max_x)
            dest.pix(y, x)[0] = rgb_t(u8(alpha), 0xff, 0xff, 0xff);
    };

    for (int y = clip.min_y; y <= clip.max_y; ++y)
    {
        // The row's coverage in 1/255 pixel, both halves counted.
        int linewidth = ((height / 2) + y * (center - 1)) * 510 / height;
        // A narrow destination gives no coverage at all: the row stays clear.
        if (linewidth <= 0)
            continue;
        if (height < 12)
        {
            // Small arrows get whole pixels only, rounded up to an odd count so the row stays
            // symmetric about the centre: 300 becomes 2 pixels, then 3, so 765.
            int pixels = (linewidth + 254) / 255;
            if ((pixels & 1) == 0)
                ++pixels;
            linewidth = pixels * 255;
        }

        if (linewidth < 0xff)
        {
            put(y, center, linewidth);
            continue;
        }
        put(y, center, 0xff);
        linewidth -= 0xff;
        for (int offset = 1; linewidth > 0; ++offset)
        {
            // Less than two pixels are left, so each side takes half as its alpha: a row of 700
            // leaves 445 after the centre, giving 222 left and right.
            if (linewidth < 0x1fe)
            {
                put(y, center - offset, linewidth / 2);
                put(y, center + offset, linewidth / 2);
                break;
            }
            put(y, center - offset, 0xff);
            put(y, center + offset, 0xff);
            linewidth -= 0x1fe;
            // Past both edges nothing more can land.
            if (center - offset < clip.min_x && center + offset > clip.max_x)
                break;
        }
    }
}

} // namespace ui
