// A named render target of one screen: one or two pages, each a colour and a depth texture in
// a frame buffer; passes draw into target() and read texture(), the page not being drawn. The
// back-buffer form wraps a window's own frame buffer and has no textures. A target of zero
// width or height has no bgfx objects until it is built again at a size.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_TARGET_H
#define ZELK_OSD_MODULES_RENDER_BGFX_TARGET_H

#include "texture.h"

#include <array>
#include <cstdint>
#include <string>

class bgfx_target : public bgfx_texture_handle_provider
{
public:
    bgfx_target(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width, std::uint16_t height,
                std::uint32_t style, bool double_buffer, bool filter, std::uint16_t scale, std::uint32_t screen);
    bgfx_target(void *handle, std::uint16_t width, std::uint16_t height);
    ~bgfx_target() override;
    bgfx_target(bgfx_target const &) = delete;
    bgfx_target &operator=(bgfx_target const &) = delete;

    bgfx::FrameBufferHandle target() const;
    bgfx::TextureHandle texture() const override;
    bool is_target() const override { return true; }
    std::uint16_t width() const override { return m_width; }
    std::uint16_t height() const override { return m_height; }
    std::uint16_t rowpixels() const override { return m_width; }
    int width_div_factor() const override { return 1; }
    int width_mul_factor() const override { return 1; }

    void page_flip();

    std::string const &name() const noexcept { return m_name; }
    bgfx::TextureFormat::Enum format() const noexcept { return m_format; }
    bool double_buffered() const noexcept { return m_double_buffer; }
    std::uint32_t style() const noexcept { return m_style; }
    bool filter() const noexcept { return m_filter; }
    std::uint16_t scale() const noexcept { return m_scale; }
    std::uint32_t screen_index() const noexcept { return m_screen; }
    std::uint32_t current_page() const noexcept { return m_current_page; }

    // Flag words of a page's textures.
    static constexpr std::uint64_t DEPTH_FLAGS = 0x100000054A;
    static constexpr std::uint64_t FILTERED_FLAGS = 0x100000028A;
    static constexpr std::uint64_t POINT_FLAGS = 0x100000054A;

private:
    std::string m_name;
    bgfx::TextureFormat::Enum m_format;
    std::array<bgfx::FrameBufferHandle, 2> m_targets{{BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE}};
    std::array<bgfx::TextureHandle, 4> m_textures{
        {BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE}};
    std::uint16_t m_width;
    std::uint16_t m_height;
    bool m_double_buffer;
    std::uint32_t m_style;
    bool m_filter;
    std::uint16_t m_scale;
    std::uint32_t m_screen;
    std::uint32_t m_current_page = 0;
    bool m_initialized = false;
    std::uint32_t m_page_count;
};

#endif
