/*
 * Draws a window's primitive list in software and copies the picture to the window through SDL.
 * Once create has found that the window has a surface, each draw settles a pending resize, makes
 * sure the pixel buffer is large enough, rasterises the list into it under the list's lock and
 * blits the result. The buffer is owned here, while m_source is an SDL surface that merely points
 * into it, so the surface has to go before the memory does and is made again when the frame's
 * shape changes.
 */
#include "drawgdi.h"

#include "window.h"

#include "lib/osdcore/osdoutput.h"
#include "emu/render/renderprim.h"
#include "emu/render/rendersw.h"

#include <SDL.h>

#include <cstring>

namespace
{

using gdi_software = software_renderer<u32, 0, 0, 0, 16, 8, 0>;

} // namespace

renderer_gdi::~renderer_gdi()
{
    if (m_source)
        SDL_FreeSurface(m_source);
}

int renderer_gdi::create()
{
    std::shared_ptr<osd_window> const window = assert_window();
    SDL_Window *const platform = window->platform_window();
    if (!platform || !SDL_GetWindowSurface(platform))
    {
        osd_printf_verbose("gdi: %s\n", platform ? SDL_GetError() : "no window");
        return 1;
    }
    return 0;
}

render_primitive_list *renderer_gdi::get_primitives()
{
    return osd_renderer_sized_primitives(*this);
}

int renderer_gdi::draw(int)
{
    std::shared_ptr<osd_window> const window = assert_window();
    if (window->sizing_state() == osd_window::RESIZE_PENDING)
        window->set_sizing_state(osd_window::RESIZE_NONE);

    osd_dim const size = window->get_size();
    int const width = size.width;
    int const height = size.height;
    if (width <= 0 || height <= 0)
        return 0;
    // A width of 641 gives (641 + 3) & ~3 = 644 pixels, so 2576 bytes a row.
    int const pitch = (width + 3) & ~3;
    std::size_t const needed = std::size_t(height) * std::size_t(pitch) * 4;
    if (needed > m_buffer_size)
    {
        if (m_source)
            SDL_FreeSurface(m_source);
        m_source = nullptr;
        m_buffer.reset();
        // Zeroed before the allocation: if that throws, an empty buffer and a size of 0 still
        // agree.
        m_buffer_size = 0;
        m_buffer = std::make_unique<std::uint8_t[]>(needed * 2);
        m_buffer_size = needed * 2;
    }

    if (render_primitive_list *const list = window->primitives())
    {
        render_list_lock const lock(*list);
        gdi_software::draw_primitive_list(*list, reinterpret_cast<u32 *>(m_buffer.get()), width, height, pitch);
    }

    // SDL keeps the size and pitch given at creation, so a smaller frame that fits the old buffer
    // still needs a new surface.
    if (m_source && (m_source_width != width || m_source_height != height || m_pitch != pitch))
    {
        SDL_FreeSurface(m_source);
        m_source = nullptr;
    }
    m_pitch = pitch;
    if (!m_source)
    {
        m_source =
            SDL_CreateRGBSurfaceWithFormatFrom(m_buffer.get(), width, height, 32, pitch * 4, SDL_PIXELFORMAT_RGB888);
        if (!m_source)
            return 0;
        SDL_SetSurfaceBlendMode(m_source, SDL_BLENDMODE_NONE);
        m_source_width = width;
        m_source_height = height;
    }

    // The surface is fetched every frame: SDL replaces it after a resize.
    SDL_Window *const platform = window->draw_context() ? window->draw_context() : window->platform_window();
    SDL_Surface *const surface = platform ? SDL_GetWindowSurface(platform) : nullptr;
    if (!surface)
        return 0;
    SDL_Rect source_rect{0, 0, width, height};
    SDL_Rect dest_rect{0, 0, width, height};
    SDL_BlitSurface(m_source, &source_rect, surface, &dest_rect);
    SDL_UpdateWindowSurface(platform);
    return 0;
}
