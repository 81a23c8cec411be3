// Named bgfx textures and what chain passes sample: a provider yields a texture handle with its
// size, and is either a plain texture (here) or a render target (target.h).
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_TEXTURE_H
#define ZELK_OSD_MODULES_RENDER_BGFX_TEXTURE_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>
#include <string>

class bgfx_texture_handle_provider
{
public:
    virtual ~bgfx_texture_handle_provider() = default;

    virtual bgfx::TextureHandle texture() const = 0;
    virtual bool is_target() const = 0;
    virtual std::uint16_t width() const = 0;
    virtual std::uint16_t height() const = 0;
    virtual std::uint16_t rowpixels() const = 0;
    virtual int width_div_factor() const = 0;
    virtual int width_mul_factor() const = 0;
};

class bgfx_texture : public bgfx_texture_handle_provider
{
public:
    // Exactly width x height, from data or zeros.
    bgfx_texture(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width, std::uint16_t height,
                 std::uint32_t flags, void const *data);
    // From a memory block of emulated data (rows of rowpixels source pixels, pitch bytes apart).
    bgfx_texture(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width, std::uint16_t height,
                 bgfx::Memory const *data, std::uint32_t flags, std::uint16_t pitch, std::uint16_t rowpixels,
                 int width_div_factor, int width_mul_factor);
    ~bgfx_texture() override;
    bgfx_texture(bgfx_texture const &) = delete;
    bgfx_texture &operator=(bgfx_texture const &) = delete;

    bgfx::TextureHandle texture() const override { return m_texture; }
    bool is_target() const override { return false; }
    std::uint16_t width() const override { return m_width; }
    std::uint16_t height() const override { return m_height; }
    std::uint16_t rowpixels() const override { return std::uint16_t(m_rowpixels); }
    int width_div_factor() const override { return m_width_div_factor; }
    int width_mul_factor() const override { return m_width_mul_factor; }

    std::string const &name() const noexcept { return m_name; }
    bgfx::TextureFormat::Enum format() const noexcept { return m_format; }

    void update(bgfx::Memory const *data, std::uint16_t pitch = 0xffff);

private:
    std::string m_name;
    bgfx::TextureFormat::Enum m_format;
    std::uint16_t m_width;
    std::uint16_t m_height;
    std::uint32_t m_rowpixels;
    int m_width_div_factor = 1;
    int m_width_mul_factor = 1;
    bgfx::TextureHandle m_texture;
};

#endif
