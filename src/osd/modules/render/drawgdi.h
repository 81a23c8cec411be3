// The software window renderer: the target's primitives rasterised into a 32-bit buffer and
// copied, unscaled, into the window's SDL surface once a frame. The buffer's rows are padded
// to a multiple of four pixels; it grows to twice what a frame needs and never shrinks, so
// resizing a window does not allocate every frame.
#ifndef ZELK_OSD_MODULES_RENDER_DRAWGDI_H
#define ZELK_OSD_MODULES_RENDER_DRAWGDI_H

#include "renderer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct SDL_Surface;

class renderer_gdi : public osd_renderer
{
public:
    explicit renderer_gdi(std::shared_ptr<osd_window> const &window) : osd_renderer(window, 0) {}
    ~renderer_gdi() override;

    // 1, after the verbose "gdi: %s\n" with SDL's reason, when the window has no surface.
    int create() override;
    render_primitive_list *get_primitives() override;
    bool draws_only_its_list() const override { return true; }
    int draw(int update) override;

    std::uint8_t const *buffer() const noexcept { return m_buffer.get(); }
    std::size_t buffer_size() const noexcept { return m_buffer_size; }
    // The pitch of the last frame, in pixels.
    int pitch() const noexcept { return m_pitch; }

private:
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_buffer_size = 0;
    int m_pitch = 0;
    // Over the buffer; made again when the buffer or the frame size changes.
    SDL_Surface *m_source = nullptr;
    int m_source_width = 0;
    int m_source_height = 0;
};

#endif
